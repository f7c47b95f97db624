#include "cofferlens/src/main/full_screen.hpp"

namespace cofferlens::main {

support::Result<std::unique_ptr<termkit::core::TtyBackend>> open_full_screen() {
    termkit::core::TtyOptions options;
    options.enter = std::string(enter_full_screen);
    options.exit = std::string(leave_full_screen);
    options.restore_termios_first = true;
    options.bracketed_paste = false;  // only while a prompt is open
    return termkit::core::TtyBackend::open(std::move(options));
}

}  // namespace cofferlens::main
