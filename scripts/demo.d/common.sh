# Shared by both demos: finding or building the programs, the throwaway work directory,
# the background processes and their clean-up. Sourced by scripts/demo.

say() { printf 'demo: %s\n' "$*" >&2 || true; }
die() { say "$*"; exit 1; }

# The directory holding the program $1: $DEMO_BIN_DIR when set (a build that already
# exists, e.g. the one under test), else the release preset, where only $1 is built now.
program_dir() {
  if [ -n "${DEMO_BIN_DIR:-}" ]; then
    [ -d "$DEMO_BIN_DIR" ] || die "DEMO_BIN_DIR $DEMO_BIN_DIR is not a directory"
    (cd "$DEMO_BIN_DIR" && pwd)
    return
  fi
  say "building $1 (release preset)"
  (cd "$REPO_ROOT" && cmake --preset release >/dev/null && cmake --build --preset release --target "$1" >&2) ||
    die "the release build failed"
  printf '%s\n' "$REPO_ROOT/build/release/bin"
}

# Creates the work directory under $DEMO_TMPDIR (else $TMPDIR, else /tmp) and arranges that
# it and every process registered with track_pid are gone when the demo ends, however it ends.
make_workdir() {
  local parent="${DEMO_TMPDIR:-${TMPDIR:-/tmp}}"
  WORK=$(mktemp -d "$parent/$1.XXXXXX") || die "cannot create a directory in $parent"
  WORK=$(cd "$WORK" && pwd -P)
  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

TRACKED_PIDS=()
CLEANUP_HOOKS=()

track_pid() { TRACKED_PIDS+=("$1"); }
on_cleanup() { CLEANUP_HOOKS+=("$1"); }

PROGRAM_PID=

# Runs the program being shown and returns its exit status. It runs in the background with
# the terminal as its input so that the demo's own traps fire while it runs: a SIGTERM or
# SIGHUP to the demo stops the program too, then everything else.
run_program() {
  "$@" <&0 &
  PROGRAM_PID=$!
  local status=0
  # A trapped signal interrupts the wait and runs its trap before anything below.
  wait "$PROGRAM_PID" || status=$?
  # Reaped: its pid may belong to someone else from now on.
  PROGRAM_PID=
  return "$status"
}

stop_program() {
  [ -n "$PROGRAM_PID" ] || return 0
  kill -TERM "$PROGRAM_PID" 2>/dev/null || true
  wait_gone 30 "$PROGRAM_PID" || kill -KILL "$PROGRAM_PID" 2>/dev/null || true
  wait "$PROGRAM_PID" 2>/dev/null || true
  PROGRAM_PID=
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  stop_program
  stop_tracked
  local hook
  for hook in "${CLEANUP_HOOKS[@]}"; do "$hook" || true; done
  if [ -n "${WORK:-}" ] && [ -d "$WORK" ]; then
    rm -rf -- "$WORK"
    say "removed $WORK"
  fi
  exit "$status"
}

# The process table from /proc (no procps needed): KIDS[ppid] lists the children,
# STATE[pid] is the state letter (Z for a zombie).
declare -A KIDS STATE
scan_processes() {
  KIDS=()
  STATE=()
  local f line rest pid
  for f in /proc/[0-9]*/stat; do
    { read -r line <"$f"; } 2>/dev/null || continue
    pid=${line%% *}
    rest=${line##*) }
    STATE[$pid]=${rest%% *}
    rest=${rest#* }
    KIDS[${rest%% *}]+=" $pid"
  done
}

# The descendants of $1 (not $1 itself) as of the last scan_processes.
descendants() {
  local queue more p
  read -ra queue <<<"${KIDS[$1]:-}"
  while [ ${#queue[@]} -gt 0 ]; do
    p=${queue[0]}
    read -ra more <<<"${KIDS[$p]:-}"
    queue=("${queue[@]:1}" "${more[@]}")
    printf '%s\n' "$p"
  done
}

# Alive and not a zombie.
running() {
  local line
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
  line=${line##*) }
  [ "${line%% *}" != Z ]
}

any_running() {
  local p
  for p in "$@"; do running "$p" && return 0; done
  return 1
}

# Waits up to $1 tenths of a second until none of the other arguments runs.
wait_gone() {
  local tenths=$1 i
  shift
  for ((i = 0; i < tenths; i++)); do
    any_running "$@" || return 0
    sleep 0.1
  done
  return 1
}

# Stops the child $1 and everything below it. Leaves go first, so that each parent is still
# there to reap them (sshd's per-connection processes and the commands they run); then $1
# itself; SIGKILL for whatever is left after that.
stop_tree() {
  local root=$1 round p kid busy leaves rest
  for ((round = 0; round < 5; round++)); do
    scan_processes
    leaves=()
    for p in $(descendants "$root"); do
      [ "${STATE[$p]}" != Z ] || continue
      busy=0
      for kid in ${KIDS[$p]:-}; do [ "${STATE[$kid]}" = Z ] || busy=1; done
      [ "$busy" = 1 ] || leaves+=("$p")
    done
    [ ${#leaves[@]} -gt 0 ] || break
    kill -TERM "${leaves[@]}" 2>/dev/null || true
    wait_gone 10 "${leaves[@]}" || true
  done
  kill -TERM "$root" 2>/dev/null || true
  if ! wait_gone 30 "$root"; then kill -KILL "$root" 2>/dev/null || true; fi
  scan_processes
  mapfile -t rest < <(descendants "$root")
  for p in "${rest[@]}"; do running "$p" && { kill -KILL "$p" 2>/dev/null || true; }; done
  wait "$root" 2>/dev/null || true
}

# Stops the tracked processes, the last started first.
stop_tracked() {
  local i
  for ((i = ${#TRACKED_PIDS[@]} - 1; i >= 0; i--)); do stop_tree "${TRACKED_PIDS[i]}"; done
  TRACKED_PIDS=()
}

# True once something accepts TCP connections on 127.0.0.1:$1.
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A port on 127.0.0.1 that nothing listens on right now.
unused_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    port_open "$port" || break
  done
  printf '%s\n' "$port"
}

# Polls the command "$@" every 0.1 s for up to $WAIT_SECONDS (default 10) seconds.
wait_for() {
  local i
  for ((i = 0; i < ${WAIT_SECONDS:-10} * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
