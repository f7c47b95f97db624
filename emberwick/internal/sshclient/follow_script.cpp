#include "emberwick/internal/sshclient/follow_script.hpp"

#include "emberwick/internal/sshclient/shell_quote.hpp"

namespace emberwick::sshclient {
namespace {

// The file is opened once as descriptor 3 and followed through /dev/fd, so that the inode told
// is the one read even when the log is rotated at that moment; tail -f keeps to that file,
// and the loop tells when the log's name has moved on to another one. A freed inode number
// is soon given to a new file: the checksum of the first 64 bytes tells the two apart.
// Whatever the login shell's start-up files print comes before the script's first line on
// both streams; the client passes over it up to the `@script` marker.
// clang-format off
constexpr std::string_view kBody = R"sh(printf '@script\n'; printf '@script\n' >&2
inode() { i=$(ls -diL -- "$1" 2>/dev/null) || return 0; i=${i#"${i%%[! ]*}"}; printf '%s' "${i%% *}"; }
sig() { s=$(head -c 64 -- "$1" 2>/dev/null | cksum); set -- $s; [ "$2" != 64 ] || printf '%s' "$1"; }
same() { [ "$(inode "$1")" = "$ino" ] && { [ -z "$sig" ] || [ "$(sig "$1")" = "$sig" ]; }; }
start=end
if [ -n "$ino" ]; then
  start=$off
  if ! same "$p"; then
    old=$(find "$d/." ! -name . -prune -type f -inum "$ino" 2>/dev/null | head -n 1)
    if [ -n "$old" ] && same "$old"; then
      rest=$(($(wc -c < "$old") - off))
      [ "$rest" -ge 0 ] || rest=0
      printf '@rest %s %s %s\n' "$ino" "$off" "$rest"
      tail -c +$((off + 1)) -- "$old" | head -c "$rest"
    else
      printf '@gone %s %s\n' "$ino" "$off"
    fi
    start=0
  fi
fi
said=
until { command exec 3< "$p"; } 2>/dev/null; do
  m=$(tail -c 1 -- "$p" 2>&1 >/dev/null)
  [ -n "$m" ] || m="cannot open $p"
  [ "$m" = "$said" ] || { printf '%s\n' "$m" >&2; said=$m; }
  sleep 1
done
[ -z "$said" ] || echo '@following' >&2
f=/dev/fd/3
cur=$(inode "$f")
size=$(($(wc -c < "$f")))
if [ "$start" = end ]; then start=$size; elif [ "$cur" != "$ino" ] || [ "$start" -gt "$size" ]; then start=0; fi
known=$(sig "$f")
printf '@file %s %s %s\n' "$cur" "$start" "$known"
tail -c +$((start + 1)) -f -- "$f" &
t=$!
while kill -0 "$t" 2>/dev/null; do
  sleep 1
  [ -n "$known" ] || { known=$(sig "$f"); [ -z "$known" ] || printf '@signature %s\n' "$known" >&2; }
  if [ "$(inode "$p")" != "$cur" ]; then
    printf '@rotated %s\n' "$(($(wc -c < "$f")))" >&2
    wait "$t"
  fi
done
)sh";
// clang-format on

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

std::string followScript(std::string_view logPath, const std::optional<LogPosition>& from) {
    const std::string path = remotePath(logPath);
    std::string script = "p=" + shellQuote(path) + " d=" + shellQuote(directoryOf(path));
    script += " ino=" + shellQuote(from ? from->inode : "") + " off=" + std::to_string(from ? from->offset : 0);
    script += " sig=" + shellQuote(from ? from->signature : "") + "\n";
    return endsWithTheSession(script + std::string(kBody));
}

}  // namespace emberwick::sshclient
