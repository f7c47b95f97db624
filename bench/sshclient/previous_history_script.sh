set -e
agg() { awk -v cutoff=0 -v bucket=3600 '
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
'; }
readlog() { case "$1" in *.gz) zcat "$1" 2>/dev/null ;; *) cat "$1" 2>/dev/null ;; esac; }
cache=0
uid=$(id -u 2>/dev/null) || uid=
if [ -n "$uid" ]; then
  d=@@CACHEPARENT@@/emberwick-$uid
  [ -e "$d" ] || [ -L "$d" ] || mkdir -m 700 "$d" 2>/dev/null || true
  if [ -d "$d" ] && [ ! -L "$d" ] && [ -O "$d" ]; then cache=1; fi
fi
if [ "$cache" = 1 ]; then find "$d" -maxdepth 1 -name 'emberwick_*' -mtime +8 -delete 2>/dev/null || true; fi
while IFS= read -r f; do
  if [ "$f" = @@LOG@@ ]; then
    inode=$(stat -c %i "$f" 2>/dev/null) || inode=0
    lines=$(wc -l 2>/dev/null < "$f") || lines=0
    if [ "$cache" = 1 ]; then
      c="$d"/emberwick_@@KEY@@.cache
      m="$d"/emberwick_@@KEY@@.marker
      oi=
      ol=
      if [ -s "$c" ] && [ -s "$m" ]; then read -r oi ol < "$m" || true; fi
      if [ -n "$oi" ] && [ "$inode" = "$oi" ] && [ "$lines" -ge "$ol" ] 2>/dev/null; then
        cat "$c"
        if [ "$lines" -gt "$ol" ]; then tail -n +$((ol + 1)) "$f" | agg; fi
      else
        head -n "$lines" "$f" | agg > "$c"
        printf '%s %s\n' "$inode" "$lines" > "$m"
        cat "$c"
      fi
    else
      readlog "$f" | agg
    fi
  elif [ "$cache" = 1 ]; then
    c="$d"/emberwick_$(printf '%s' "$f" | tr -c 'A-Za-z0-9' '_').cache
    if [ -s "$c" ] && [ "$c" -nt "$f" ]; then
      cat "$c"
    else
      t=$(mktemp "$d"/emberwick.XXXXXX 2>/dev/null) || t="$d"/emberwick_tmp.$$
      if readlog "$f" | agg > "$t" && mv "$t" "$c" 2>/dev/null; then cat "$c"; else cat "$t" 2>/dev/null; fi
    fi
  else
    readlog "$f" | agg
  fi
done < <(find @@DIR@@ @@NAMETEST@@ -type f -mtime -@@MAXAGE@@ 2>/dev/null | sort)
