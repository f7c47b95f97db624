#pragma once
// restic's time texts (RFC 3339 with nanoseconds and an offset) as instants.

#include <cstdint>
#include <optional>
#include <string_view>

namespace cofferlens::restic {

// "2024-05-01T12:34:56.123456789+02:00" (or "…Z") as whole seconds since the Unix epoch, UTC;
// fractions are dropped. Nothing for any other text.
std::optional<std::int64_t> unix_seconds(std::string_view text);

}  // namespace cofferlens::restic
