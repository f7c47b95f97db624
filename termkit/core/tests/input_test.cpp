// TtyInput on a real pseudo-terminal: bytes from the master side become events, the ESC
// deadline resolves a lone Esc, a Waker interrupts the wait, and a cursor report is picked out
// of other input without losing it.

#include "termkit/core/input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace termkit::core {
namespace {

using namespace std::chrono_literals;

// Opens a pseudo-terminal pair and closes both ends when the test leaves its scope. The slave
// plays the terminal device the program reads, and the master plays the person and the screen.
struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        // O_NOCTTY keeps the pair from becoming the controlling terminal of the test process. The
        // slave can be opened only after grantpt and unlockpt.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        termios t{};
        tcgetattr(slave, &t);
        // Without raw mode the terminal driver would hold bytes back until a newline and echo them
        // to the master.
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        winsize ws{};
        ws.ws_col = 77;
        ws.ws_row = 21;
        ioctl(slave, TIOCSWINSZ, &ws);
    }
    ~Pty() {
        close(slave);
        close(master);
    }
    void type(std::string_view bytes) const {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Blocks until the slave side has written something, and may return only part of it.
    std::string read_output() const {
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
    }
};

// The result of wait has two layers: the outer one fails on an error and the inner one is empty
// when no event came. Both must hold here.
Event next(TtyInput& input) {
    auto e = input.wait(2s);
    EXPECT_TRUE(e && *e);
    return e && *e ? **e : Event{};
}

TEST(TtyInputTest, DecodesTypedBytesAndResolvesALoneEscAfterTheDeadline) {
    Pty pty;
    auto input = TtyInput::create(pty.slave, pty.slave);
    ASSERT_TRUE(input);
    pty.type("q\x1b[B");
    EXPECT_EQ(next(*input), Event(char_key('q')));
    EXPECT_EQ(next(*input), Event(key(KeyCode::Down)));
    pty.type("\x1b");
    EXPECT_EQ(next(*input), Event(key(KeyCode::Esc)));
    auto none = input->wait(30ms);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

TEST(TtyInputTest, WakerInterruptsTheWait) {
    Pty pty;
    auto input = TtyInput::create(pty.slave, pty.slave);
    ASSERT_TRUE(input);
    Waker waker = input->waker();
    auto start = std::chrono::steady_clock::now();
    std::thread other([waker] {
        std::this_thread::sleep_for(50ms);
        waker.wake();
    });
    // The 30 s limit is far above the 10 s checked below, so a wait that merely ran out would fail
    // the test.
    auto woken = input->wait(30s);
    other.join();
    ASSERT_TRUE(woken);
    EXPECT_FALSE(*woken);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(TtyInputTest, CursorReportIsTakenOutAndOtherInputKept) {
    Pty pty;
    auto input = TtyInput::create(pty.slave, pty.slave);
    ASSERT_TRUE(input);
    std::thread terminal([&] {
        // Answer the request as a terminal would, with a key press on either side.
        std::string request;
        while (request.find("\x1b[6n") == std::string::npos) request += pty.read_output();
        // Row 5 and column 10 become x 9 and y 4. The a comes before the report and the b after
        // it, and both must still be delivered in that order.
        pty.type("a\x1b[5;10Rb");
    });
    auto position = input->query_cursor(pty.slave, 2s);
    // Joined before the first ASSERT, since returning with a running thread object would end the
    // whole process.
    terminal.join();
    ASSERT_TRUE(position);
    EXPECT_EQ(*position, (Position{9, 4}));
    EXPECT_EQ(next(*input), Event(char_key('a')));
    EXPECT_EQ(next(*input), Event(char_key('b')));
}

TEST(TtyInputTest, NoReplyMeansNoPosition) {
    Pty pty;
    auto input = TtyInput::create(pty.slave, pty.slave);
    ASSERT_TRUE(input);
    // Silence isn't an error: the call succeeds and the position inside is empty.
    auto position = input->query_cursor(pty.slave, 100ms);
    ASSERT_TRUE(position);
    EXPECT_FALSE(*position);
    EXPECT_EQ(terminal_size(pty.slave), (Size{77, 21}));
}

TEST(TtyInputTest, EndOfInputIsAnError) {
    Pty pty;
    auto input = TtyInput::create(pty.slave, pty.slave);
    ASSERT_TRUE(input);
    close(pty.master);
    // The master is already closed, so its field gets a fresh descriptor. The destructor then
    // closes that one and not a number that may by now belong to something else.
    pty.master = open("/dev/null", O_RDONLY);
    auto e = input->wait(2s);
    EXPECT_FALSE(e);
}

}  // namespace
}  // namespace termkit::core
