#pragma once
// Result<T>: the value or the Error that prevented it.

#include <expected>
#include <string>

#include "support/error.hpp"

namespace support {

template <typename T>
using Result = std::expected<T, Error>;

// `return fail("bad thing");` in a function returning Result<T>.
inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace support
