#include "emberwick/internal/sshclient/aggregation_script.hpp"

#include <map>

#include "emberwick/internal/sshclient/shell_quote.hpp"

namespace emberwick::sshclient {
namespace {

// Reduces Caddy JSON access-log lines on standard input to one block of the aggregated-history
// text (see parser/aggregated_history.hpp), one tab-separated record a line:
//   H hour requests bytes duration-sum     C hour status count     D hour bucket count
//   O hour count host   A hour count address   P hour count path   (the busiest of each hour)
//   S hour|- skipped-lines                 E time status method uri host address
//   # inode bytes-read first-hour last-hour   (always last)
// It searches the raw text instead of decoding JSON, so that any awk (mawk, gawk, busybox)
// runs it. Times and durations come in any of Caddy's encodings; D uses the buckets of
// parser::LatencyHistogram. prev names an earlier block of the same file to add to (the live
// log's cache), base the bytes it covered; limit stops reading before a line that would pass
// that many bytes (the live log's length when the load began: its last line may be half
// written). Whole numbers go out through "%.0f": mawk prints integers above 2^31 as "5e+09"
// with print and clamps them with "%d". Contains no single quote: the script puts it between
// single quotes.
constexpr std::string_view kAwkProgram = R"AWK(
function days(y, m, d,   era, yoe, doy) {
    y -= (m <= 2)
    era = int(y / 400)
    yoe = y - era * 400
    doy = int((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1
    return era * 146097 + yoe * 365 + int(yoe / 4) - int(yoe / 100) + doy - 719468
}
function textTime(s,   q, rest, z, frac, key, zs, sign) {
    q = index(s, "\"")
    if (q == 0) return -1
    s = substr(s, 1, q - 1)
    if (substr(s, 5, 1) != "-" || substr(s, 11, 1) != "T" || substr(s, 17, 1) != ":") return -1
    rest = substr(s, 20)
    frac = 0
    if (substr(rest, 1, 1) == ".") {
        z = match(rest, /[Z+-]/)
        if (z == 0) return -1
        frac = ("0" substr(rest, 1, z - 1)) + 0
        rest = substr(rest, z)
    }
    key = substr(s, 1, 13) rest
    if (!(key in hourStart)) {
        zs = 0
        if (rest != "Z") {
            sign = substr(rest, 1, 1) == "-" ? -1 : 1
            gsub(/:/, "", rest)
            if (length(rest) != 5) return -1
            zs = sign * (substr(rest, 2, 2) * 3600 + substr(rest, 4, 2) * 60)
        }
        hourStart[key] = days(substr(s, 1, 4) + 0, substr(s, 6, 2) + 0, substr(s, 9, 2) + 0) * 86400 + substr(s, 12, 2) * 3600 - zs
    }
    return hourStart[key] + substr(s, 15, 2) * 60 + substr(s, 18, 2) + frac
}
function goDuration(s,   q, sign, total, n, u) {
    q = index(s, "\"")
    if (q == 0) return 0
    s = substr(s, 1, q - 1)
    sign = 1
    if (substr(s, 1, 1) == "-") { sign = -1; s = substr(s, 2) }
    total = 0
    while (s != "") {
        if (!match(s, /^[0-9]*\.?[0-9]*/) || RLENGTH == 0) return 0
        n = substr(s, 1, RLENGTH) + 0
        s = substr(s, RLENGTH + 1)
        u = substr(s, 1, 2)
        if (u == "ns") { total += n / 1e9; s = substr(s, 3) }
        else if (u == "us") { total += n / 1e6; s = substr(s, 3) }
        else if (u == "ms") { total += n / 1e3; s = substr(s, 3) }
        else if (substr(s, 1, 3) == "\302\265s" || substr(s, 1, 3) == "\316\274s") { total += n / 1e6; s = substr(s, 4) }
        else if (substr(s, 1, 1) == "s") { total += n; s = substr(s, 2) }
        else if (substr(s, 1, 1) == "m") { total += n * 60; s = substr(s, 2) }
        else if (substr(s, 1, 1) == "h") { total += n * 3600; s = substr(s, 2) }
        else if (s == "" && n == 0) break
        else return 0
    }
    return sign * total
}
function text(key,   p, rest, q, out) {
    p = index($0, key)
    if (p == 0) return ""
    rest = substr($0, p + length(key))
    out = ""
    while ((q = index(rest, "\"")) > 0) {
        out = out substr(rest, 1, q - 1)
        if (substr(out, length(out)) != "\\" || (match(out, /\\+$/) && RLENGTH % 2 == 0)) return out
        out = out "\""
        rest = substr(rest, q + 1)
    }
    return ""
}
function bucketOf(sec,   ns, e, r) {
    ns = sec * 1e9
    if (ns < 1) return 0
    e = int(log(ns) / log(2))
    if (e > 62) return 2016
    r = ns / 2 ^ e
    while (r >= 2) { e++; r /= 2 }
    while (r < 1) { e--; r *= 2 }
    if (e > 62) return 2016
    return 1 + e * 32 + int((r - 1) * 32)
}
# Counts by key of the hour being read go into the arrays by hour and key when the hour
# changes: building a key of hour and text for every line costs more than the counting.
function flush(   k) {
    for (k in hourCodes) { codes[h, k] += hourCodes[k]; delete hourCodes[k] }
    for (k in hourLat) { lat[h, k] += hourLat[k]; delete hourLat[k] }
    keep(hourHosts, 1000, hosts)
    keep(hourIps, 100, ips)
    keep(hourPaths, 100, paths)
}
# Moves the `limit` largest counts of `local` (the hour being read) into `dest` by hour and
# key; of equal counts at the cut, those that awk lists first.
function keep(local, limit, dest,   k, n, ties, v, t, i, j, kept, cut, room) {
    t = 0
    for (k in local) {
        n = local[k]
        if (!(n in ties)) { ties[n] = 0; v[++t] = n }
        ties[n]++
    }
    for (i = 2; i <= t; i++) for (j = i; j > 1 && v[j - 1] < v[j]; j--) { n = v[j]; v[j] = v[j - 1]; v[j - 1] = n }
    kept = 0
    cut = 0
    for (i = 1; i <= t; i++) {
        if (kept + ties[v[i]] > limit) { cut = v[i]; room = limit - kept; break }
        kept += ties[v[i]]
    }
    for (k in local) {
        n = local[k]
        if (cut == 0 || n > cut || (n == cut && room-- > 0)) dest[h, k] += n
        delete local[k]
    }
}
function skip() {
    if (lastHour == "") pending++
    else skipped[lastHour]++
}
function top(counts, limit, tag,   k, parts, h, n, distinct, i, j, v, t, kept) {
    for (k in counts) {
        split(k, parts, SUBSEP)
        h = parts[1]
        n = counts[k]
        if (!((h, n) in ties)) { ties[h, n] = 0; distinct[h] = distinct[h] " " n }
        ties[h, n]++
    }
    for (h in distinct) {
        split(substr(distinct[h], 2), v, " ")
        t = 0
        for (i in v) t++
        for (i = 2; i <= t; i++) for (j = i; j > 1 && v[j - 1] + 0 < v[j] + 0; j--) { n = v[j]; v[j] = v[j - 1]; v[j - 1] = n }
        kept = 0
        cut[h] = 0
        room[h] = 0
        for (i = 1; i <= t; i++) {
            if (kept + ties[h, v[i]] > limit) { cut[h] = v[i]; room[h] = limit - kept; break }
            kept += ties[h, v[i]]
        }
        for (i = 1; i <= t; i++) delete ties[h, v[i]]
    }
    for (k in counts) {
        split(k, parts, SUBSEP)
        h = parts[1]
        n = counts[k]
        if (cut[h] > 0 && n < cut[h]) continue
        if (cut[h] > 0 && n == cut[h]) { if (room[h] <= 0) continue; room[h]-- }
        printf "%s\t%s\t%.0f\t%s\n", tag, h, n, parts[2]
    }
    for (h in cut) { delete cut[h]; delete room[h] }
}
{
    bytes += length($0) + 1
    if (limit != "" && bytes > limit + 0) { bytes -= length($0) + 1; exit }
    if (index($0, "\"msg\":\"handled request\"") == 0) { skip(); next }
    p = index($0, "\"ts\":")
    if (p == 0) { skip(); next }
    if (substr($0, p + 5, 1) == "\"") ts = textTime(substr($0, p + 6, 48))
    else {
        ts = substr($0, p + 5, 30) + 0
        if (ts >= 1e17 || ts <= -1e17) ts /= 1e9
        else if (ts >= 1e11 || ts <= -1e11) ts /= 1e3
    }
    p = index($0, "\"status\":")
    st = p ? substr($0, p + 9, 5) + 0 : 0
    ho = text("\"host\":\"")
    if (ts < 0 || st == 0 || ho == "") { skip(); next }
    p = index($0, "\"size\":")
    sz = p ? substr($0, p + 7, 20) + 0 : 0
    du = 0
    p = index($0, "\"duration\":")
    if (p) {
        v = substr($0, p + 11, 40)
        if (substr(v, 1, 1) == "\"") du = goDuration(substr(v, 2))
        else {
            q = index(v, ",")
            if (q == 0) q = index(v, "}")
            v = substr(v, 1, q - 1)
            du = v + 0
            if (index(v, ".") == 0 && index(v, "e") == 0 && index(v, "E") == 0) du /= 1e9
        }
    }
    ip = text("\"client_ip\":\"")
    if (ip == "") ip = text("\"remote_ip\":\"")
    uri = text("\"uri\":\"")
    q = index(uri, "?")
    path = q ? substr(uri, 1, q - 1) : uri
    hn = int(ts / 3600)
    if (hn != curHour) {
        flush()
        curHour = hn
        h = sprintf("%.0f", hn * 3600)
    }
    if (firstHour == "") firstHour = h
    lastHour = h
    req[h]++
    byt[h] += sz
    dur[h] += du
    hourCodes[st]++
    hourLat[bucketOf(du)]++
    hourHosts[ho]++
    hourIps[ip]++
    hourPaths[path]++
    if (st >= 400) {
        errs[nerr % 100] = sprintf("E\t%.0f\t%.0f\t", int(ts), st) text("\"method\":\"") "\t" uri "\t" ho "\t" ip
        nerr++
    }
}
BEGIN {
    if (prev != "") {
        while ((getline line < prev) > 0) {
            n = split(line, f, "\t")
            if (f[1] == "H" && n >= 5) { req[f[2]] += f[3]; byt[f[2]] += f[4]; dur[f[2]] += f[5] }
            else if (f[1] == "C" && n >= 4) codes[f[2], f[3]] += f[4]
            else if (f[1] == "D" && n >= 4) lat[f[2], f[3]] += f[4]
            else if (f[1] == "O" && n >= 4) hosts[f[2], f[4]] += f[3]
            else if (f[1] == "A" && n >= 4) ips[f[2], f[4]] += f[3]
            else if (f[1] == "P" && n >= 4) paths[f[2], f[4]] += f[3]
            else if (f[1] == "S" && n >= 3) { if (f[2] == "-") pending += f[3]; else skipped[f[2]] += f[3] }
            else if (f[1] == "E") { errs[nerr % 100] = line; nerr++ }
            else if (f[1] == "#" && n >= 5) { firstHour = f[4]; lastHour = f[5] }
        }
        close(prev)
    }
}
END {
    flush()
    if (pending > 0) {
        if (firstHour != "") skipped[firstHour] += pending
        else printf "S\t-\t%.0f\n", pending
    }
    for (h in req) printf "H\t%s\t%.0f\t%.0f\t%.9f\n", h, req[h], byt[h], dur[h]
    for (k in codes) { split(k, parts, SUBSEP); printf "C\t%s\t%s\t%.0f\n", parts[1], parts[2], codes[k] }
    for (k in lat) { split(k, parts, SUBSEP); printf "D\t%s\t%s\t%.0f\n", parts[1], parts[2], lat[k] }
    top(hosts, 1000, "O")
    top(ips, 100, "A")
    top(paths, 100, "P")
    for (h in skipped) printf "S\t%s\t%.0f\n", h, skipped[h]
    for (i = (nerr > 100 ? nerr - 100 : 0); i < nerr; i++) print errs[i % 100]
    printf "#\t%s\t%.0f\t%s\t%s\n", inode, base + bytes, firstHour, lastHour
}
)AWK";

// @@NAME@@ marks the places where values go; every inserted value is already a safe shell
// word. Plain POSIX sh: dash and bash give the same output. The cache directory is used only
// when it is private (a directory, not a symlink, owned by the user, mode 0700 exactly): fixed
// names in a shared /tmp could be planted or symlinked by another user. A cache file's name is
// "v3-" and the hex bytes of the log file's path: one file per path, and a cache of another
// format is never read as this one. A rotated file's block is reused while the cache is newer
// and the inode the same; the live log's block is extended by the bytes written since. Up to
// 8 files are read at once, each worker taking every n-th file; the blocks are
// printed in the sorted order of the files, whatever the order in which they finished. While
// they run, "%<tab>done<tab>found" lines tell how far the load is (at least once a second,
// which also tells the client that the script is alive).
constexpr std::string_view kScript = R"SH(set -f
LC_ALL=C
export LC_ALL
log=@@LOG@@
dir=@@DIR@@
agg() { awk -v inode="$1" -v base="$2" -v limit="$3" -v prev="$4" '@@AWK@@'; }
readlog() { case "$1" in *.gz) gzip -dc -- "$1" 2>/dev/null ;; *) cat -- "$1" 2>/dev/null ;; esac; }
cache=0
d=
uid=$(id -u 2>/dev/null) || uid=
if [ -n "$uid" ]; then
  d=@@CACHEPARENT@@/emberwick-$uid
  [ -e "$d" ] || [ -L "$d" ] || mkdir -m 700 -- "$d" 2>/dev/null
  if [ -n "$(find -- "$d" -prune -type d -user "$uid" -perm 700 2>/dev/null)" ]; then cache=1; fi
fi
if [ "$cache" = 1 ]; then
  find -- "$d/." ! -name . -prune -type f -mtime +8 -exec rm -f -- {} + 2>/dev/null
  find -- "$d/." ! -name . -prune -type d -name 'work.*' -mtime +1 -exec rm -rf -- {} + 2>/dev/null
  work=$(mktemp -d "$d/work.XXXXXX") || exit 1
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/emberwick.XXXXXX") || exit 1
fi
trap 'rm -rf -- "$work"' EXIT
trap 'exit 1' HUP INT TERM
keep() {
  if [ "$cache" = 1 ] && cp -- "$1" "$work/new.$2" 2>/dev/null; then mv -f -- "$work/new.$2" "$3" 2>/dev/null; fi
}
one() {
  f=$1
  n=$2
  out="$work/out.$n"
  set -- $(ls -lnid -- "$f" 2>/dev/null)
  inode=${1:-0}
  size=${6:-0}
  c=
  if [ "$cache" = 1 ]; then c="$d/v3-$(printf '%s' "$f" | od -An -v -tx1 | tr -d ' \n')"; fi
  if [ "$f" -ef "$log" ]; then
    off=0
    prev=
    if [ -n "$c" ] && [ -s "$c" ]; then
      set -- $(tail -n 1 -- "$c")
      if [ "$1" = "#" ] && [ "$2" = "$inode" ] && [ "$3" -le "$size" ] 2>/dev/null; then off=$3; prev=$c; fi
    fi
    tail -c +$((off + 1)) -- "$f" 2>/dev/null | agg "$inode" "$off" $((size - off)) "$prev" > "$out"
  else
    if [ -n "$c" ] && [ -s "$c" ] && [ "$c" -nt "$f" ]; then
      set -- $(tail -n 1 -- "$c")
      if [ "$1" = "#" ] && [ "$2" = "$inode" ]; then cat -- "$c" > "$out"; return; fi
    fi
    readlog "$f" | agg "$inode" 0 "" "" > "$out"
  fi
  [ -n "$c" ] && keep "$out" "$n" "$c"
}
find -- "$dir" @@NAMETEST@@ -type f -mtime -@@MAXAGE@@ 2>/dev/null | sort > "$work/files"
total=$(wc -l < "$work/files")
jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
[ "$jobs" -le @@MAXJOBS@@ ] || jobs=@@MAXJOBS@@
[ "$jobs" -le "$total" ] || jobs=$total
w=0
pids=
while [ "$w" -lt "$jobs" ]; do
  (
    i=0
    while IFS= read -r f; do
      if [ $((i % jobs)) -eq "$w" ]; then
        one "$f" "$i"
        : > "$work/done.$i"
      fi
      i=$((i + 1))
    done < "$work/files"
  ) &
  pids="$pids $!"
  w=$((w + 1))
done
set +f
shown=-1
quiet=0
while :; do
  set -- "$work"/done.*
  if [ -e "$1" ]; then finished=$#; else finished=0; fi
  if [ "$finished" != "$shown" ] || [ "$quiet" -ge 20 ]; then
    printf '%%\t%s\t%s\n' "$finished" "$total"
    shown=$finished
    quiet=0
  fi
  [ "$finished" -ge "$total" ] && break
  alive=0
  for p in $pids; do kill -0 "$p" 2>/dev/null && alive=1; done
  [ "$alive" = 1 ] || break
  sleep 0.05 2>/dev/null || sleep 1
  quiet=$((quiet + 1))
done
set -f
wait
i=0
while [ "$i" -lt "$total" ]; do
  cat -- "$work/out.$i" 2>/dev/null
  i=$((i + 1))
done
)SH";

std::string fillIn(std::string_view text, const std::map<std::string_view, std::string>& values) {
    std::string out;
    out.reserve(text.size() + 4096);
    while (true) {
        const auto open = text.find("@@");
        if (open == std::string_view::npos) break;
        const auto close = text.find("@@", open + 2);
        out.append(text.substr(0, open));
        out += values.at(text.substr(open + 2, close - open - 2));
        text.remove_prefix(close + 2);
    }
    out.append(text);
    return out;
}

}  // namespace

LogLocation splitLogPath(std::string_view logPath) {
    std::string_view dir = "/";
    std::string_view base = logPath;
    if (const auto slash = logPath.rfind('/'); slash != std::string_view::npos) {
        if (slash > 0) dir = logPath.substr(0, slash);
        base = logPath.substr(slash + 1);
    }
    const auto dot = base.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > 0;
    return LogLocation{
        .dir = std::string(dir),
        .base = std::string(base),
        .stem = std::string(hasExtension ? base.substr(0, dot) : base),
        .ext = std::string(hasExtension ? base.substr(dot) : std::string_view()),
    };
}

std::string nameTest(const LogLocation& location) {
    const std::string base = globEscape(location.base);
    const std::string stem = globEscape(location.stem);
    const std::string ext = globEscape(location.ext);
    return "\\( -name " + shellQuote(base) + " -o -name " + shellQuote(base + ".*") + " -o -name " +
           shellQuote(stem + "-*" + ext) + " -o -name " + shellQuote(stem + "-*" + ext + ".gz") + " \\)";
}

std::string aggregationScript(std::string_view logPath, std::int64_t days, std::string_view cacheParent) {
    const std::string path = remotePath(logPath);
    const LogLocation location = splitLogPath(path);
    return fillIn(kScript, {
                               {"AWK", std::string(kAwkProgram)},
                               {"CACHEPARENT", shellQuote(cacheParent)},
                               {"LOG", shellQuote(path)},
                               {"DIR", shellQuote(location.dir)},
                               {"NAMETEST", nameTest(location)},
                               {"MAXJOBS", "8"},
                               {"MAXAGE", std::to_string(days + 1)},
                           });
}

}  // namespace emberwick::sshclient
