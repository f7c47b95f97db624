#compdef cofferlens
# zsh completion for cofferlens

_arguments \
  '--env-dir=[directory of the restic env files]:env directory:_directories' \
  '--select[show the env file picker even with one env file]' \
  '(- :)'{-h,--help}'[print the help and exit]' \
  '(- :)'{-V,--version}'[print the name and version and exit]'
