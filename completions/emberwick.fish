# fish completion for emberwick

# Host names from ~/.ssh/known_hosts (hashed entries cannot be read back, marker lines name
# authorities or revoked keys, not hosts). Patterns with wildcards or negations are not names.
function __emberwick_known_hosts
    test -r ~/.ssh/known_hosts; or return
    string match -rv '^\s*([#|@]|$)' <~/.ssh/known_hosts | string replace -r '\s.*' '' | string split , \
        | string replace -r '^\[(.*)\]:\d+$' '$1' | string match -rv '[*?!]'
end

# The host aliases of ~/.ssh/config ("Host a b" or "Host=a b", any case).
function __emberwick_aliases
    test -r ~/.ssh/config; or return
    string match -ri --entire '^\s*host(?:\s*=\s*|\s+)\S' <~/.ssh/config | string replace -ri '^\s*host(?:\s*=\s*|\s+)' '' \
        | string split -n ' ' | string match -rv '[*?!]'
end

# user@host takes the known hosts and the aliases after the @; a bare word is an alias.
function __emberwick_targets
    set -l token (commandline -ct)
    if string match -q '*@*' -- $token
        set -l user (string replace -r '@.*' '' -- $token)
        begin
            __emberwick_known_hosts
            __emberwick_aliases
        end | sort -u | string replace -r '^' "$user@"
    else
        __emberwick_aliases | sort -u
    end
end

complete -c emberwick -f
complete -c emberwick -n __fish_use_subcommand -a ssh -d 'Connect to a server and monitor its Caddy log'
complete -c emberwick -n __fish_use_subcommand -s h -l help -d 'Print the help and exit'
complete -c emberwick -n __fish_use_subcommand -s V -l version -d 'Print the name and version and exit'
complete -c emberwick -n '__fish_seen_subcommand_from ssh' -s p -l port -x -d 'SSH port'
complete -c emberwick -n '__fish_seen_subcommand_from ssh' -s l -l log -x -d 'Caddy access log on the server'
complete -c emberwick -n '__fish_seen_subcommand_from ssh' -s i -l key -r -F -d 'SSH private key file'
complete -c emberwick -n '__fish_seen_subcommand_from ssh' -l no-ssh-config -d 'Do not read ~/.ssh/config'
complete -c emberwick -n '__fish_seen_subcommand_from ssh' -s h -l help -d 'Print the help and exit'
complete -c emberwick -n '__fish_seen_subcommand_from ssh' -a '(__emberwick_targets)'
