# bash completion for emberwick

# Host names from ~/.ssh/known_hosts (hashed entries cannot be read back, marker lines name
# authorities or revoked keys, not hosts), then the host aliases of ~/.ssh/config. Patterns
# with wildcards or negations are not names.
_emberwick_hosts() {
    local names name list
    if [[ -r ~/.ssh/known_hosts ]]; then
        while read -r names _; do
            case $names in '' | '#'* | '|'* | '@'*) continue ;; esac
            IFS=, read -ra list <<<"$names"
            for name in "${list[@]}"; do
                [[ $name == \[*\]:* ]] && name=${name#\[} && name=${name%%\]*}
                [[ $name == *[*?!]* ]] || printf '%s\n' "$name"
            done
        done <~/.ssh/known_hosts
    fi
    _emberwick_aliases
}

_emberwick_aliases() {
    local keyword rest alias list
    [[ -r ~/.ssh/config ]] || return
    while read -r keyword rest; do
        # "Host a b" and "Host=a b"; keywords are case-insensitive.
        if [[ $keyword == *=* ]]; then
            rest="${keyword#*=} $rest"
            keyword=${keyword%%=*}
        fi
        [[ ${keyword,,} == host ]] || continue
        read -ra list <<<"$rest"
        for alias in "${list[@]}"; do
            [[ $alias == *[*?!]* ]] || printf '%s\n' "$alias"
        done
    done <~/.ssh/config
}

# Adds each line of standard input that starts with $2 to COMPREPLY, behind the prefix $1
# (compgen -W would expand what it is given).
_emberwick_add_matching() {
    local line
    while read -r line; do
        [[ $line == "$2"* ]] && COMPREPLY+=("$1$line")
    done
}

_emberwick() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--key=FILE" reaches us as three words, "=" among them.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    local i command=
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == ssh ]] && command=ssh && break
    done
    COMPREPLY=()

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '-h --help -V --version' -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W 'ssh' -- "$cur")
        fi
        return
    fi

    case $prev in
        -i | --key)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        -p | --port | -l | --log) return ;;
    esac
    # bash splits "root@we" into the words "root" "@" "we", while the text a reply replaces is
    # "@we" (readline keeps "@" with the word after it).
    if [[ $cur == @ ]]; then
        _emberwick_add_matching "@" "" < <(_emberwick_hosts | sort -u)
    elif [[ $prev == @ ]]; then
        _emberwick_add_matching "@" "$cur" < <(_emberwick_hosts | sort -u)
    elif [[ $cur == *@* ]]; then
        _emberwick_add_matching "${cur%%@*}@" "${cur#*@}" < <(_emberwick_hosts | sort -u)
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-p --port -l --log -i --key --no-ssh-config -h --help' -- "$cur")
    else
        _emberwick_add_matching "" "$cur" < <(_emberwick_aliases | sort -u)
    fi
}
complete -F _emberwick emberwick
