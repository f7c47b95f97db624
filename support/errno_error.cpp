#include <cstring>

#include "support/result.hpp"

namespace support {

Error errno_error(int errnum) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(errnum, buf, sizeof buf);
    return Error(text);
}

}  // namespace support
