// Linked into the drawing tests: their snapshot times are written in UTC and drawn in the
// local zone, so the zone is fixed to UTC whatever the machine's is.
#include <cstdlib>
#include <ctime>

namespace {
const bool utc = [] {
    setenv("TZ", "UTC0", 1);
    tzset();
    return true;
}();
}  // namespace
