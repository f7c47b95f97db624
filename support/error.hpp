#pragma once
// A failure as a value: a short message and an optional chain of causes.

#include <memory>
#include <string>
#include <vector>

namespace support {

class Error {
public:
    explicit Error(std::string message);
    Error(std::string message, Error cause);

    const std::string& message() const { return message_; }
    // The error this one wraps, or nullptr.
    const Error* cause() const { return cause_.get(); }
    // Messages of all wrapped errors, outermost first (this error's own message excluded).
    std::vector<std::string> causes() const;

    // "context: cause: deeper cause" — the form used in status lines and wrapped messages.
    std::string one_line() const;
    // The exit report: "Error: msg", then (if there are causes) a blank line, "Caused by:" and
    // the causes indented by four spaces; several causes are numbered from 0. Ends with '\n'.
    std::string report() const;

private:
    std::string message_;
    std::shared_ptr<const Error> cause_;  // shared: errors are copied freely between threads
};

// Adds context to an error while keeping it as the cause.
Error wrap(std::string context, Error cause);

// An Error carrying the text of an errno value, e.g. "No such file or directory".
Error errno_error(int errnum);

}  // namespace support
