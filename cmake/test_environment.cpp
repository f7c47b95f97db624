// Linked into every test binary: exports where the sources and the build are, so tests find
// the built programs and scripts also when run directly rather than through ctest.
#include <cstdlib>

namespace {
const bool exported = [] {
    setenv("PROJECT_SOURCE_DIR", TEST_PROJECT_SOURCE_DIR, 0);
    setenv("PROJECT_BINARY_DIR", TEST_PROJECT_BINARY_DIR, 0);
    return true;
}();
}  // namespace
