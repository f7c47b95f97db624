# fish completion for cofferlens

complete -c cofferlens -f
complete -c cofferlens -l env-dir -x -a '(__fish_complete_directories (commandline -ct | string replace -r -- "^--env-dir=" ""))' -d 'Directory of the restic env files'
complete -c cofferlens -l select -d 'Show the env file picker even with one env file'
complete -c cofferlens -s h -l help -d 'Print the help and exit'
complete -c cofferlens -s V -l version -d 'Print the name and version and exit'
