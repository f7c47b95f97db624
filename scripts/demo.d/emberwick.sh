# emberwick against a private server on 127.0.0.1: sshd with its own host and client keys,
# Caddy writing a JSON access log, live traffic, and seven days of backfilled history.
# Sourced by scripts/demo.

SITES=(www.demo.test shop.demo.test api.demo.test blog.demo.test static.demo.test)

untrack_pid() {
  local p kept=()
  for p in "${TRACKED_PIDS[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  TRACKED_PIDS=("${kept[@]}")
}

# Starts "$@" in the background, tracked; succeeds once `$ready PID` does, else stops it.
start_tracked() {
  local log=$1 ready=$2
  shift 2
  "$@" >>"$log" 2>&1 &
  local pid=$!
  track_pid "$pid"
  if WAIT_SECONDS=15 wait_for "$ready" "$pid"; then return 0; fi
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  untrack_pid "$pid"
  return 1
}

sshd_ready() { running "$1" && port_open "$SSH_PORT"; }

start_sshd() {
  local d="$WORK/sshd" _
  mkdir -p "$d" "$WORK/home/.ssh"
  chmod 700 "$WORK/home/.ssh"
  ssh-keygen -q -t ed25519 -N '' -C emberwick-demo-host -f "$d/host_ed25519"
  ssh-keygen -q -t ed25519 -N '' -C emberwick-demo-client -f "$WORK/home/.ssh/id_ed25519"
  cp "$WORK/home/.ssh/id_ed25519.pub" "$d/authorized_keys"
  # Debian's sshd needs its privilege-separation directory when it runs as root.
  if [ "$(id -u)" = 0 ]; then mkdir -p /run/sshd; fi
  for _ in 1 2 3 4 5; do
    SSH_PORT=$(unused_port)
    cat >"$d/sshd_config" <<EOF
Port $SSH_PORT
ListenAddress 127.0.0.1
HostKey "$d/host_ed25519"
PidFile "$d/sshd.pid"
AuthorizedKeysFile "$d/authorized_keys"
AllowUsers $DEMO_USER
UsePAM no
StrictModes no
PermitRootLogin yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PrintMotd no
LogLevel ERROR
EOF
    start_tracked "$d/sshd.log" sshd_ready /usr/sbin/sshd -D -e -f "$d/sshd_config" && break
    SSH_PORT=
  done
  [ -n "$SSH_PORT" ] || die "sshd did not start: $(cat "$d/sshd.log")"
  printf '[127.0.0.1]:%s %s\n' "$SSH_PORT" "$(cut -d' ' -f1,2 "$d/host_ed25519.pub")" \
    >"$WORK/home/.ssh/known_hosts"
  # The same log-in that emberwick will make, with OpenSSH's client: key, host key, user.
  ssh -F /dev/null -o BatchMode=yes -o IdentitiesOnly=yes -o StrictHostKeyChecking=yes \
    -o "UserKnownHostsFile=\"$WORK/home/.ssh/known_hosts\"" -o GlobalKnownHostsFile=/dev/null \
    -i "$WORK/home/.ssh/id_ed25519" -p "$SSH_PORT" "$DEMO_USER@127.0.0.1" true </dev/null ||
    die "cannot log in to the demo sshd: $(cat "$d/sshd.log")"
}

caddy_ready() {
  running "$1" &&
    curl -s -o /dev/null --max-time 2 -H 'Host: probe.invalid' "http://127.0.0.1:$HTTP_PORT/"
}

write_site() {
  local www="$WORK/caddy/www"
  mkdir -p "$www/static"
  head -c 61000 /dev/urandom | base64 >"$www/static/app.js"
  head -c 8200 /dev/urandom | base64 >"$www/static/style.css"
  head -c 250000 /dev/urandom >"$www/static/hero.jpg"
  cat >"$WORK/caddy/Caddyfile" <<EOF
{
  admin off
  auto_https off
  http_port $HTTP_PORT
  storage file_system "$WORK/caddy/storage"
}
# Site addresses carry no port (http_port above): with one, Caddy 2.6 logs to stdout.
$(printf 'http://%s, ' "${SITES[@]}" | sed 's/, $//') {
  bind 127.0.0.1
  log {
    output file "$LOG_PATH" {
      roll_disabled
    }
    format json
  }
  root * "$www"
  handle /old-page {
    redir * / 301
  }
  handle /admin* {
    respond "forbidden" 403
  }
  handle /checkout {
    respond "upstream failed" 500
  }
  handle /maintenance {
    respond "down for maintenance" 503
  }
  handle /api/* {
    respond \`{"items":[{"id":7,"name":"lamp"},{"id":42,"name":"chair"}]}\` 200
  }
  handle /static/* {
    file_server
  }
  handle /products* {
    respond "$(head -c 3000 /dev/zero | tr '\0' 'p')" 200
  }
  handle /blog/* {
    respond "$(head -c 12000 /dev/zero | tr '\0' 'b')" 200
  }
  handle / {
    respond "welcome" 200
  }
  handle {
    respond "not found" 404
  }
}
EOF
}

start_caddy() {
  local d="$WORK/caddy" _
  mkdir -p "$d/data" "$d/config"
  for _ in 1 2 3 4 5; do
    HTTP_PORT=$(unused_port)
    write_site
    HOME="$d" XDG_DATA_HOME="$d/data" XDG_CONFIG_HOME="$d/config" \
      start_tracked "$d/caddy.out" caddy_ready caddy run --adapter caddyfile --config "$d/Caddyfile" && break
    HTTP_PORT=
  done
  [ -n "$HTTP_PORT" ] || die "caddy did not start: $(tail -n 5 "$d/caddy.out")"
}

# Caddy appends to the live log, so it can hold the last hours before Caddy starts; older
# days sit in the rotated files beside it, as a log rotation leaves them.
backfill_history() {
  local now dir=${LOG_PATH%/*}
  now=$(date +%s)
  history_lines() {
    awk -v from="$1" -v to="$2" -v seed="$3" \
      -v outage_from=$((now - 50 * 3600)) -v outage_to=$((now - 48 * 3600)) \
      -v scan_from=$((now - 5 * 3600)) -v scan_to=$((now - 4 * 3600)) \
      -f "$DEMO_LIB/history.awk"
  }
  local rotated_at=$((now - 3 * 86400 - 1800)) previous_at=$((now - 20 * 3600))
  local gz
  gz="$dir/access-$(date -u -d "@$rotated_at" +%Y-%m-%dT%H-%M-%S).000.log.gz"
  history_lines $((now - 7 * 86400 + 600)) "$rotated_at" 1 | gzip >"$gz"
  touch -d "@$rotated_at" "$gz"
  history_lines "$rotated_at" "$previous_at" 2 >"$dir/access.log.1"
  touch -d "@$previous_at" "$dir/access.log.1"
  history_lines "$previous_at" $((now - 60)) 3 >"$LOG_PATH"
}

start_traffic() {
  # A session of its own, so that the loop and every curl it started stop together.
  setsid "$DEMO_LIB/traffic" "$HTTP_PORT" "$$" >/dev/null 2>&1 &
  track_pid $!
}

# The history script keeps per-file caches on the server (this machine): drop the ones made
# for this demo's logs. Their names hold the hex bytes of the log paths, all inside $WORK.
forget_server_cache() {
  local hex
  hex=$(printf '%s' "$WORK/caddy/log/" | od -An -v -tx1 | tr -d ' \n')
  rm -f -- "/tmp/emberwick-$(id -u)"/v*-"$hex"*
}

demo_emberwick() {
  local bin
  bin=$(program_dir emberwick)
  [ -x "$bin/emberwick" ] || die "no emberwick in $bin"
  DEMO_USER=$(id -un)
  make_workdir emberwick-demo
  on_cleanup forget_server_cache
  LOG_PATH="$WORK/caddy/log/access.log"
  mkdir -p "${LOG_PATH%/*}"
  say "writing seven days of history into ${LOG_PATH%/*}"
  backfill_history
  say "starting sshd and Caddy on 127.0.0.1 (work directory $WORK)"
  start_sshd
  start_caddy
  start_traffic
  say "starting emberwick on port $SSH_PORT (keys 1-4 switch tabs, q quits)"
  run_program env -u SSH_AUTH_SOCK HOME="$WORK/home" \
    "$bin/emberwick" ssh "$DEMO_USER@127.0.0.1" -p "$SSH_PORT" -l "$LOG_PATH"
}
