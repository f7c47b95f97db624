#include "emberwick/internal/sshclient/aggregation_script.hpp"

#include <map>

#include "emberwick/internal/sshclient/shell_quote.hpp"

namespace emberwick::sshclient {
namespace {

// Reduces Caddy JSON access-log lines to one block of the aggregated-history text. Searches
// raw text instead of decoding JSON: it has to run on any awk (mawk, gawk, busybox).
// Whole numbers go out through "%.0f": mawk prints integers above 2^31 as "5e+09" with print
// and clamps them with "%d", which would lose byte counts and, after 2038, merge buckets.
// Contains no single quote: the script puts it between single quotes.
constexpr std::string_view kAwkProgram = R"AWK(
function text(key, skip,   p, rest, q) {
    p = index($0, key)
    if (p == 0) return "?"
    rest = substr($0, p + skip)
    q = index(rest, "\"")
    if (q == 0) return "?"
    return substr(rest, 1, q - 1)
}
index($0, "\"msg\":\"handled request\"") == 0 { next }
{
    p = index($0, "\"ts\":")
    if (p == 0) next
    ts = substr($0, p + 5, 20) + 0
    p = index($0, "\"status\":"); st = p ? substr($0, p + 9, 5) + 0 : 0
    p = index($0, "\"size\":"); sz = p ? substr($0, p + 7, 15) + 0 : 0
    p = index($0, "\"duration\":"); du = p ? substr($0, p + 11, 14) + 0 : 0
    ho = text("\"host\":\"", 8)
    ip = text("\"remote_ip\":\"", 13)
    uri = text("\"uri\":\"", 7)
    meth = text("\"method\":\"", 10)
    if (ts < cutoff) next
    b = sprintf("%.0f", int(ts / bucket) * bucket)
    req[b]++
    byt[b] += sz
    if (st >= 500) c5[b]++
    else if (st >= 400) c4[b]++
    else if (st >= 300) c3[b]++
    else if (st >= 200) c2[b]++
    hosts[ho]++
    ips[ip]++
    total++
    tbytes += sz
    tdur += du
    if (st >= 400) {
        errs[nerr % 100] = sprintf("%.0f\t%.0f\t", int(ts), st) meth "\t" uri "\t" ho "\t" ip
        nerr++
    }
}
END {
    print "BUCKETS"
    for (b in req) printf "%s %.0f %.0f %.0f %.0f %.0f %.0f\n", b, req[b], byt[b], c2[b], c3[b], c4[b], c5[b]
    print "HOSTS"
    for (h in hosts) printf "%.0f %s\n", hosts[h], h
    print "IPS"
    for (k = 0; k < 50; k++) {
        best = -1
        for (a in ips) if (ips[a] > best) { best = ips[a]; top = a }
        if (best < 0) break
        printf "%.0f %s\n", best, top
        delete ips[top]
    }
    print "ERRORS"
    for (i = (nerr > 100 ? nerr - 100 : 0); i < nerr; i++) print errs[i % 100]
    print "TOTALS"
    printf "%.0f %.0f ", total, tbytes
    print tdur + 0
}
)AWK";

// @@NAME@@ marks the places where values go; every inserted value is already a safe shell
// word. The cache directory is used only when it is private (a directory, not a symlink,
// owned by the user, mode 0700 exactly): fixed names in a shared /tmp could be planted or
// symlinked by another user. A cache file's name is "v2-" and the hex bytes of the log file's
// path: one file per path, and a cache of another format is never read as this one.
constexpr std::string_view kScript = R"SH(set -e
agg() { awk -v cutoff=0 -v bucket=3600 '@@AWK@@'; }
readlog() { case "$1" in *.gz) zcat -- "$1" 2>/dev/null ;; *) cat -- "$1" 2>/dev/null ;; esac; }
cachename() { printf '%s/v2-%s' "$d" "$(printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n')"; }
cache=0
uid=$(id -u 2>/dev/null) || uid=
if [ -n "$uid" ]; then
  d=@@CACHEPARENT@@/emberwick-$uid
  [ -e "$d" ] || [ -L "$d" ] || mkdir -m 700 -- "$d" 2>/dev/null || true
  if [ -n "$(find -- "$d" -prune -type d -user "$uid" -perm 700 2>/dev/null)" ]; then cache=1; fi
fi
if [ "$cache" = 1 ]; then find -- "$d/." ! -name . -prune -type f -mtime +8 -exec rm -f -- {} + 2>/dev/null || true; fi
while IFS= read -r f; do
  if [ "$cache" = 1 ]; then n=$(cachename "$f"); fi
  if [ "$f" = @@LOG@@ ]; then
    inode=$(stat -c %i -- "$f" 2>/dev/null) || inode=0
    lines=$(wc -l 2>/dev/null < "$f") || lines=0
    if [ "$cache" = 1 ]; then
      c="$n".cache
      m="$n".marker
      oi=
      ol=
      if [ -s "$c" ] && [ -s "$m" ]; then read -r oi ol < "$m" || true; fi
      if [ -n "$oi" ] && [ "$inode" = "$oi" ] && [ "$lines" -ge "$ol" ] 2>/dev/null; then
        cat -- "$c"
        if [ "$lines" -gt "$ol" ]; then tail -n +$((ol + 1)) -- "$f" | agg; fi
      elif head -n "$lines" -- "$f" | agg > "$c" 2>/dev/null; then
        printf '%s %s\n' "$inode" "$lines" > "$m"
        cat -- "$c"
      else
        rm -f -- "$c" "$m"
        head -n "$lines" -- "$f" | agg
      fi
    else
      readlog "$f" | agg
    fi
  elif [ "$cache" = 1 ]; then
    c="$n".cache
    if [ -s "$c" ] && [ "$c" -nt "$f" ]; then
      cat -- "$c"
    else
      t=$(mktemp "$d"/tmp.XXXXXX 2>/dev/null) || t="$d"/tmp.$$
      if readlog "$f" | agg > "$t" && mv -- "$t" "$c" 2>/dev/null; then cat -- "$c"; else cat -- "$t" 2>/dev/null; rm -f -- "$t"; fi
    fi
  else
    readlog "$f" | agg
  fi
done < <(find -- @@DIR@@ @@NAMETEST@@ -type f -mtime -@@MAXAGE@@ 2>/dev/null | sort)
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
                               {"MAXAGE", std::to_string(days + 1)},
                           });
}

}  // namespace emberwick::sshclient
