/*
 * Reads memory and processor load from the remote /proc with two commands in turn, returning the
 * error of the first that fails.
 */
#include "emberwick/internal/sshclient/client.hpp"
#include "emberwick/internal/sshclient/host_load.hpp"

namespace emberwick::sshclient {

support::Result<HostLoad> Client::SysStats() {
    auto meminfo = RunCommand("cat /proc/meminfo");
    if (!meminfo.status) return support::fail(meminfo.status.error());
    const auto memory = parseMeminfo(meminfo.output);
    // Counters in /proc/stat add up since boot, so current load needs two readings.
    auto stat = RunCommand("cat /proc/stat; sleep 0.5; cat /proc/stat");
    if (!stat.status) return support::fail(stat.status.error());
    return HostLoad{.CPU = parseCPUStat(stat.output), .MemUsedMB = memory.usedMB, .MemTotalMB = memory.totalMB};
}

}  // namespace emberwick::sshclient
