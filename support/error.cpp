/*
 * Builds, walks and prints a chain of errors in which each link holds its own message and a shared
 * pointer to the immutable error beneath it; both printed forms take their order from causes().
 */
#include "support/error.hpp"

#include <cstring>

namespace support {

Error::Error(std::string message) : message_(std::move(message)) {}

// The cause moves into a new shared object, so copying this error later adds a reference and does
// not duplicate the chain.
Error::Error(std::string message, Error cause)
    : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

std::vector<std::string> Error::causes() const {
    std::vector<std::string> out;
    for (const Error* e = cause(); e != nullptr; e = e->cause()) out.push_back(e->message());
    return out;
}

std::string Error::one_line() const {
    std::string out = message_;
    for (const auto& c : causes()) {
        out += ": ";
        out += c;
    }
    return out;
}

std::string Error::report() const {
    std::string out = "Error: " + message_ + "\n";
    const auto list = causes();
    if (list.empty()) return out;
    out += "\nCaused by:\n";
    if (list.size() == 1) return out + "    " + list.front() + "\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += "    " + std::to_string(i) + ": " + list[i] + "\n";
    }
    return out;
}

Error wrap(std::string context, Error cause) { return Error(std::move(context), std::move(cause)); }

Error errno_error(int errnum) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(errnum, buf, sizeof buf);
    // Error takes a std::string, so the text is copied out before buf goes out of scope.
    return Error(text);
}

}  // namespace support
