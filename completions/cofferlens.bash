# bash completion for cofferlens

_cofferlens() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--env-dir=DIR" reaches us as three words, "=" among them.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()
    if [[ $prev == --env-dir ]]; then
        compopt -o filenames 2>/dev/null
        local dir
        while read -r dir; do
            # A hidden-name prefix also matches . and .., which are never what is meant.
            [[ $dir == . || $dir == .. || $dir == */. || $dir == */.. ]] || COMPREPLY+=("$dir")
        done < <(compgen -d -- "$cur")
        return
    fi
    mapfile -t COMPREPLY < <(compgen -W '--env-dir --select -h --help -V --version' -- "$cur")
}
complete -F _cofferlens cofferlens
