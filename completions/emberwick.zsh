#compdef emberwick
# zsh completion for emberwick

# Host names from ~/.ssh/known_hosts (hashed entries cannot be read back, marker lines name
# authorities or revoked keys, not hosts). Patterns with wildcards or negations are not names.
_emberwick_known_hosts() {
  local line name
  [[ -r ~/.ssh/known_hosts ]] || return
  while read -r line; do
    line=${line%%[[:space:]]*}
    [[ -z $line || $line == [\#\|@]* ]] && continue
    for name in ${(s:,:)line}; do
      [[ $name == \[*\]:* ]] && name=${${name#\[}%%\]*}
      [[ $name == *[*?!]* ]] || print -r -- $name
    done
  done < ~/.ssh/known_hosts
}

# The host aliases of ~/.ssh/config ("Host a b" or "Host=a b", any case).
_emberwick_aliases() {
  local keyword rest alias
  [[ -r ~/.ssh/config ]] || return
  while read -r keyword rest; do
    if [[ $keyword == *=* ]]; then
      rest="${keyword#*=} $rest"
      keyword=${keyword%%=*}
    fi
    [[ ${(L)keyword} == host ]] || continue
    for alias in ${=rest}; do
      [[ $alias == *[*?!]* ]] || print -r -- $alias
    done
  done < ~/.ssh/config
}

# user@host takes the known hosts and the aliases after the @; a bare word is an alias.
_emberwick_target() {
  local -a hosts
  if compset -P '*@'; then
    hosts=(${(u)${(f)"$(_emberwick_known_hosts; _emberwick_aliases)"}})
    _wanted hosts expl host compadd -a hosts
  else
    hosts=(${(u)${(f)"$(_emberwick_aliases)"}})
    _wanted hosts expl 'host alias' compadd -a hosts
  fi
}

_emberwick() {
  local curcontext=$curcontext state line
  _arguments -C \
    '(- :)'{-h,--help}'[print the help and exit]' \
    '(- :)'{-V,--version}'[print the name and version and exit]' \
    '1: :->command' \
    '*:: :->argument'
  case $state in
    command)
      local -a commands=('ssh:connect to a server and monitor its Caddy access log')
      _describe command commands
      ;;
    argument)
      [[ $line[1] == ssh ]] || return
      _arguments \
        '(-p --port)'{-p+,--port=}'[SSH port]:port' \
        '(-l --log)'{-l+,--log=}'[path of the Caddy access log on the server]:remote path' \
        '(-i --key)'{-i+,--key=}'[SSH private key file]:key file:_files' \
        '--no-ssh-config[do not read ~/.ssh/config]' \
        '(- :)'{-h,--help}'[print the help and exit]' \
        '*:target:_emberwick_target'
      ;;
  esac
}

_emberwick "$@"
