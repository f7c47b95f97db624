#include "emberwick/internal/parser/quick_decode.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "emberwick/internal/parser/caddy_encodings.hpp"

namespace emberwick::parser {
namespace {

// Containers nested deeper than this (below the request's fields) go to the full parser,
// which allows 1024 levels.
constexpr int kMaxDepth = 64;

// Integers of up to 18 digits fit a signed 64-bit integer whatever they are.
constexpr std::ptrdiff_t kPlainIntegerDigits = 18;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What may follow a number or a literal for every JSON parser to take it as ended.
bool endsScalar(char c) { return c == ',' || c == '}' || c == ']' || isSpace(c); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Four hex digits from D800 to DFFF: one half of a surrogate pair.
bool isSurrogate(const char* hex) { return (hex[0] == 'd' || hex[0] == 'D') && !(hex[1] >= '0' && hex[1] <= '7'); }

const char* skipDigits(const char* p) {
    while (isDigit(*p)) ++p;
    return p;
}

struct Number {
    bool integer = false;  // no fraction and no exponent
    std::int64_t whole = 0;
    double real = 0;  // the value for either kind
};

// The shape of a number at `p`: where it ends (nullptr when it is no plain number), whether it
// is an integer and how many digits its integer part has.
const char* scanNumber(const char* p, bool& integer, std::ptrdiff_t& integerDigits, bool& exponent) {
    const char* const start = p;
    if (*p == '-') ++p;
    const char* const digits = p;
    p = *p == '0' ? p + 1 : skipDigits(p);
    integerDigits = p - digits;
    // -0 is left to the full parser, so that a plain integer never has a sign of its own.
    if (integerDigits == 0 || isDigit(*p) || (*start == '-' && *digits == '0')) return nullptr;
    integer = true;
    exponent = false;
    if (*p == '.') {
        integer = false;
        if (!isDigit(*++p)) return nullptr;
        p = skipDigits(p);
    }
    if (*p == 'e' || *p == 'E') {
        integer = false;
        exponent = true;
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!isDigit(*p)) return nullptr;
        p = skipDigits(p);
    }
    return endsScalar(*p) ? p : nullptr;
}

class Walker {
public:
    Walker(std::string_view text, const std::uint32_t* tokens, std::uint32_t count)
        : text_(text.data()), end_(text.data() + text.size()), tokens_(tokens), count_(count) {
        findBackslash(text_);
    }

    QuickVerdict decode(LogEntry& out) {
        const bool walked = fields([&](std::string_view key) { return entryField(key, out); });
        if (!walked) return verdict_;
        if (next_ != count_) return QuickVerdict::Undecided;  // text after the object
        if (out.Request.Host.empty() || out.Status == 0) return QuickVerdict::Rejected;
        return QuickVerdict::Decoded;
    }

private:
    const char* at(std::uint32_t token) const { return text_ + tokens_[token]; }
    char current() const { return *at(next_); }

    // Each step returns false when the line is decided or undecided; it then leaves the
    // verdict in verdict_ (Undecided unless a field has the wrong type).
    bool reject() {
        verdict_ = QuickVerdict::Rejected;
        return false;
    }

    void findBackslash(const char* from) {
        const void* found = std::memchr(from, '\\', static_cast<std::size_t>(end_ - from));
        backslash_ = found ? static_cast<const char*>(found) : end_;
    }

    // The string token at `token` (its opening quote) is valid; `escaped` when it holds an
    // escape. Backslashes stand only in strings, and strings are met in order, so a string
    // holds one exactly when the next backslash comes before the next token.
    bool checkString(std::uint32_t token, bool& escaped) {
        if (token + 1 >= count_) return false;  // a string cannot end the object
        const char* const next = at(token + 1);
        escaped = backslash_ < next;
        if (!escaped) return true;
        if (backslash_ < at(token)) return false;  // a backslash outside any string
        return checkEscapes(closingQuote(token));
    }

    // Between a string's closing quote and the next token there is only white space.
    const char* closingQuote(std::uint32_t token) const {
        const char* close = at(token + 1);
        while (isSpace(close[-1])) --close;
        return close - 1;
    }

    // The escapes from backslash_ up to `close`: the two-character ones and \u of a code point
    // outside the surrogates (surrogate pairs are left to the full parser).
    bool checkEscapes(const char* close) {
        while (backslash_ < close) {
            const char* p = backslash_;
            switch (p[1]) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't': p += 2; break;
                case 'u':
                    if (close - p < 6 || !isHex(p[2]) || !isHex(p[3]) || !isHex(p[4]) || !isHex(p[5]) ||
                        isSurrogate(p + 2))
                        return false;
                    p += 6;
                    break;
                default: return false;
            }
            if (p > close) return false;
            findBackslash(p);
        }
        return true;
    }

    // The string at the cursor without its quotes, when it holds no escape (unescaping is the
    // full parser's).
    bool plainString(std::string_view& body) {
        bool escaped = false;
        if (current() != '"' || !checkString(next_, escaped) || escaped) return false;
        const char* const start = at(next_) + 1;
        body = std::string_view(start, static_cast<std::size_t>(closingQuote(next_) - start));
        ++next_;
        return true;
    }

    bool literal(const char* at, std::string_view word) const {
        return std::memcmp(at, word.data(), word.size()) == 0 && endsScalar(at[word.size()]);
    }

    // A scalar that is not a string: a literal or a number of the plain kind.
    bool checkScalar(const char* p) const {
        switch (*p) {
            case 't': return literal(p, "true");
            case 'f': return literal(p, "false");
            case 'n': return literal(p, "null");
            default: {
                bool integer = false;
                bool exponent = false;
                std::ptrdiff_t integerDigits = 0;
                const char* const end = scanNumber(p, integer, integerDigits, exponent);
                if (end == nullptr) return false;
                if (integer) return integerDigits <= kPlainIntegerDigits;
                // Without an exponent a number of few digits is finite and no denormal.
                if (!exponent && integerDigits <= kPlainIntegerDigits && end - p <= 40) return true;
                double value = 0;
                const auto [stop, error] = std::from_chars(p, end, value);
                return error == std::errc{} && stop == end && std::isfinite(value);
            }
        }
    }

    bool number(Number& out) {
        const char* const start = at(next_);
        bool exponent = false;
        std::ptrdiff_t integerDigits = 0;
        const char* const end = scanNumber(start, out.integer, integerDigits, exponent);
        if (end == nullptr) return false;
        if (out.integer) {
            if (integerDigits > kPlainIntegerDigits) return false;
            std::from_chars(start, end, out.whole);
            out.real = static_cast<double>(out.whole);
        } else {
            const auto [stop, error] = std::from_chars(start, end, out.real);
            if (error != std::errc{} || stop != end || !std::isfinite(out.real)) return false;
        }
        ++next_;
        return true;
    }

    // Any value at the cursor, checked and thrown away. Containers are walked without
    // recursion: `open` holds one bit per level, set for an object.
    bool skip() {
        std::uint64_t open = 0;
        int depth = 0;
        std::uint32_t i = next_;
        // Kept in registers: the checks below write members.
        const char* const text = text_;
        const std::uint32_t* const tokens = tokens_;
        const std::uint32_t count = count_;
        const auto at = [&](std::uint32_t token) { return text + tokens[token]; };
        char c = *at(i);
        // At a value: token i.
        for (;;) {
            bool escaped = false;
            switch (c) {
                case '{':
                    if (++depth > kMaxDepth || ++i >= count) return false;
                    open = open << 1 | 1;
                    c = *at(i);
                    if (c == '}') goto closed;
                    goto key;
                case '[':
                    if (++depth > kMaxDepth || ++i >= count) return false;
                    open <<= 1;
                    c = *at(i);
                    if (c == ']') goto closed;
                    continue;  // the first element
                case '"':
                    if (!checkString(i, escaped)) return false;
                    break;
                default:
                    if (!checkScalar(at(i))) return false;
                    break;
            }
            // After a value: token i is its last.
        after:
            if (depth == 0) {
                next_ = i + 1;
                return true;
            }
            if (++i >= count) return false;
            c = *at(i);
            if (c == ',') {
                if (++i >= count) return false;
                c = *at(i);
                if (open & 1) goto key;
                continue;  // the next element
            }
            if (c != ((open & 1) ? '}' : ']')) return false;
        closed:
            open >>= 1;
            --depth;
            goto after;
        key:
            // Token i should be a key, then a colon and the value.
            if (c != '"' || !checkString(i, escaped) || i + 2 >= count || *at(i + 1) != ':') return false;
            i += 2;
            c = *at(i);
            // Most values of a request line are headers: an array of one string.
            if (c == '[' && i + 3 < count && *at(i + 1) == '"' && *at(i + 2) == ']') {
                if (!checkString(i + 1, escaped)) return false;
                i += 2;  // at the bracket that ends the value
                goto after;
            }
        }
    }

    // The fields of the object at the cursor: `field(key)` reads each value (the cursor at
    // it); a key with an escape goes to the full parser, which compares unescaped keys.
    template <typename Field>
    bool fields(Field&& field) {
        if (++next_ >= count_) return false;  // the brace
        if (current() == '}') {
            ++next_;
            return true;
        }
        for (;;) {
            std::string_view key;
            if (!plainString(key) || next_ + 1 >= count_ || current() != ':') return false;
            ++next_;
            if (!field(key) || next_ >= count_) return false;
            const char c = current();
            ++next_;
            if (c == '}') return true;
            if (c != ',' || next_ >= count_) return false;
        }
    }

    // The field readers take their own JSON type or null (which leaves the zero value); any
    // other type rejects the line.

    bool null() {
        if (!literal(at(next_), "null")) return false;
        ++next_;
        return true;
    }

    bool text(std::string& out) {
        std::string_view body;
        switch (current()) {
            case 'n': return null();
            case '"':
                if (!plainString(body)) return false;
                out.assign(body);
                return true;
            default: return reject();
        }
    }

    // A number or null; `isNull` tells which.
    bool numberOrNull(Number& out, bool& isNull) {
        isNull = current() == 'n';
        if (isNull) return null();
        if (current() == '-' || isDigit(current())) return number(out);
        return reject();
    }

    bool integer(std::int64_t& out) {
        Number number;
        bool isNull = false;
        if (!numberOrNull(number, isNull)) return false;
        if (isNull) return true;
        if (!number.integer) return reject();
        out = number.whole;
        return true;
    }

    // A text that `decode` turns into a number (a time or a duration).
    bool encodedText(std::optional<double> (*decode)(std::string_view), double& out) {
        std::string_view body;
        if (!plainString(body)) return false;
        const auto decoded = decode(body);
        if (!decoded) return reject();
        out = *decoded;
        return true;
    }

    // "ts": seconds, milliseconds or nanoseconds as a number, or an ISO 8601 / RFC 3339 text.
    bool timestamp(double& out) {
        if (current() == '"') return encodedText(unixSecondsFromText, out);
        Number number;
        bool isNull = false;
        if (!numberOrNull(number, isNull)) return false;
        if (!isNull) out = unixSecondsFromNumber(number.real);
        return true;
    }

    // "duration": seconds with a fraction, whole nanoseconds, or a Go duration text.
    bool duration(double& out) {
        if (current() == '"') return encodedText(secondsFromGoDuration, out);
        Number number;
        bool isNull = false;
        if (!numberOrNull(number, isNull)) return false;
        if (!isNull) out = number.integer ? number.real / 1e9 : number.real;
        return true;
    }

    bool request(Request& out) {
        if (current() == 'n') return null();
        if (current() != '{') return reject();
        std::string remoteIP;
        std::string clientIP;
        // Every occurrence of a key is read: a repeated key's last value wins.
        const bool walked = fields([&](std::string_view key) {
            if (key == "method") return text(out.Method);
            if (key == "uri") return text(out.URI);
            if (key == "host") return text(out.Host);
            if (key == "proto") return text(out.Proto);
            if (key == "remote_ip") return text(remoteIP);
            if (key == "client_ip") return text(clientIP);
            return skip();
        });
        // Behind trusted proxies Caddy logs the real client as client_ip, the proxy as remote_ip.
        out.RemoteIP = clientIP.empty() ? std::move(remoteIP) : std::move(clientIP);
        return walked;
    }

    bool entryField(std::string_view key, LogEntry& out) {
        if (key == "ts") return timestamp(out.Timestamp);
        if (key == "level") return text(out.Level);
        if (key == "logger") return text(out.Logger);
        if (key == "request") return request(out.Request);
        if (key == "duration") return duration(out.Duration);
        if (key == "size") return integer(out.Size);
        if (key == "status") return integer(out.Status);
        return skip();
    }

    const char* const text_;
    const char* const end_;
    const std::uint32_t* const tokens_;
    const std::uint32_t count_;
    std::uint32_t next_ = 0;           // the token at the cursor
    const char* backslash_ = nullptr;  // the first backslash not yet checked, or end_
    QuickVerdict verdict_ = QuickVerdict::Undecided;
};

}  // namespace

QuickVerdict QuickDecode(std::string_view text, const std::uint32_t* tokens, std::uint32_t count, LogEntry& out) {
    return Walker(text, tokens, count).decode(out);
}

}  // namespace emberwick::parser
