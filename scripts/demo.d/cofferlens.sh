# cofferlens on a throwaway restic repository: a few snapshots of a small generated tree from
# two hosts, one env file for it. Sourced by scripts/demo.

# A small home-directory-like tree with nested directories and non-ASCII names.
write_tree() {
  local root=$1
  mkdir -p "$root/home/ann/Documents/Berichte 2026" "$root/home/ann/Fotos/Urlaub in Åre" \
    "$root/home/ann/Música" "$root/home/ann/日本語" "$root/home/ann/.config/editor" \
    "$root/home/bob/src/pipeline/tests" "$root/etc/caddy"
  printf '# Notes\n\n- renew certificates\n- rotate backup keys\n' >"$root/home/ann/Documents/notes.md"
  printf 'Quartal 3: alles im Plan.\n' >"$root/home/ann/Documents/Berichte 2026/Q3 Bericht.txt"
  head -c 180000 /dev/urandom >"$root/home/ann/Fotos/Urlaub in Åre/strand-001.jpg"
  head -c 240000 /dev/urandom >"$root/home/ann/Fotos/Urlaub in Åre/fjäll-002.jpg"
  head -c 1600000 /dev/urandom >"$root/home/ann/Música/canción de cuna.flac"
  printf 'バックアップの確認\n' >"$root/home/ann/日本語/メモ.txt"
  printf '{"theme": "dark", "tab_width": 4}\n' >"$root/home/ann/.config/editor/settings.json"
  printf 'int main(void) { return 0; }\n' >"$root/home/bob/src/pipeline/main.c"
  printf 'test: main.c\n\tcc -o /dev/null main.c\n' >"$root/home/bob/src/pipeline/Makefile"
  printf 'assert true\n' >"$root/home/bob/src/pipeline/tests/smoke.sh"
  printf 'example.org {\n  reverse_proxy 127.0.0.1:8080\n}\n' >"$root/etc/caddy/Caddyfile"
}

# restic backup of the given paths (relative to the data directory) as host $1 with the
# comma-separated tags $2, dated $3 seconds ago.
snapshot() {
  local host=$1 tags=$2 age=$3
  shift 3
  (cd "$WORK/data" && restic backup --quiet --host "$host" --tag "$tags" \
    --time "$(date -d "@$(($(date +%s) - age))" '+%Y-%m-%d %H:%M:%S')" "$@" >/dev/null) ||
    die "restic backup failed"
}

make_repository() {
  export RESTIC_REPOSITORY="$WORK/repo" RESTIC_CACHE_DIR="$WORK/restic-cache"
  RESTIC_PASSWORD=$(head -c 18 /dev/urandom | base64)
  export RESTIC_PASSWORD
  restic init --quiet >/dev/null || die "restic init failed"

  write_tree "$WORK/data"
  snapshot nas daily $((6 * 86400)) home
  snapshot laptop manual $((5 * 86400)) home/bob etc
  printf -- '- check the new disk\n' >>"$WORK/data/home/ann/Documents/notes.md"
  head -c 150000 /dev/urandom >"$WORK/data/home/ann/Fotos/Urlaub in Åre/sjö-003.jpg"
  snapshot nas daily $((2 * 86400)) home
  printf 'int helper(void) { return 1; }\n' >"$WORK/data/home/bob/src/pipeline/helper.c"
  snapshot laptop manual,before-upgrade $((26 * 3600)) home/bob etc
  rm "$WORK/data/home/ann/Fotos/Urlaub in Åre/strand-001.jpg"
  snapshot nas daily,weekly $((3 * 3600)) home
}

write_env_dir() {
  mkdir -p "$WORK/env"
  {
    printf '# throwaway repository of the cofferlens demo\n'
    printf 'export RESTIC_REPOSITORY="%s"\n' "$RESTIC_REPOSITORY"
    printf 'RESTIC_PASSWORD="%s"\n' "$RESTIC_PASSWORD"
    printf 'RESTIC_CACHE_DIR="%s"\n' "$RESTIC_CACHE_DIR"
  } >"$WORK/env/.demo"
  chmod 600 "$WORK/env/.demo"
  unset RESTIC_REPOSITORY RESTIC_PASSWORD RESTIC_CACHE_DIR
}

demo_cofferlens() {
  local bin
  bin=$(program_dir cofferlens)
  [ -x "$bin/cofferlens" ] || die "no cofferlens in $bin"
  make_workdir cofferlens-demo
  say "creating a restic repository in $WORK"
  make_repository
  write_env_dir
  # Restores with the default target (~/restic-restore-ID) land in the work directory too.
  mkdir -p "$WORK/home"
  say "starting cofferlens (q quits; restores go to $WORK/home and are removed at exit)"
  HOME="$WORK/home" run_program "$bin/cofferlens" --env-dir "$WORK/env"
}
