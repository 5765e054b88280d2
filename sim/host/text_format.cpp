/*
 * Turns the text of the machine file into tokens, values, numbers and addresses, and turns them
 * back into text. Reading and writing are built as pairs: what quote escapes, readQuoted undoes,
 * and needsQuoting decides when raw text would not survive the trip. The number parsers share one
 * overflow-checked template, and MAC and WWN share one pair of byte templates sized by their array
 * type. Failure is reported by a false return, so callers must test that before they use an
 * output, which may be partly filled. Nothing here keeps state between calls.
 */
#include "host/text_format.h"

#include <arpa/inet.h>

#include <cstdio>

namespace sim::text {
namespace {

// Carriage return is not a blank here: trim strips it at the ends of a text, but splitTokens keeps
// it as part of a token.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Gives -1 for a non-digit, which callers test before they combine digits. parseUnsigned also uses
// it for decimal text and rejects results of 10 and up through its base check.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted token starting at text[*at] == '"'; *at ends after the
// closing quote.
bool readQuoted(std::string_view text, size_t* at, std::string* out, std::string* error) {
    // Works on a copy of the position, so *at moves only when the closing quote is found and stays
    // on the opening quote after a failure.
    size_t i = *at + 1;
    out->clear();
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            *at = i + 1;
            return true;
        }
        if (c != '\\') {
            out->push_back(c);
            ++i;
            continue;
        }
        // A backslash as the last character has nothing to escape. This break leaves the loop, not
        // a switch, and so ends in the unterminated error below.
        if (i + 1 >= text.size()) break;
        char e = text[i + 1];
        switch (e) {
        case '\\':
            out->push_back('\\');
            i += 2;
            break;
        case '"':
            out->push_back('"');
            i += 2;
            break;
        case 'n':
            out->push_back('\n');
            i += 2;
            break;
        case 't':
            out->push_back('\t');
            i += 2;
            break;
        case 'x': {
            // Exactly two hex digits are taken, and a position past the end counts as a bad digit.
            // So \x41b reads as the byte 0x41 followed by an ordinary b, and \x4 at the end of the
            // text is an error.
            int hi = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            int lo = i + 3 < text.size() ? hexDigit(text[i + 3]) : -1;
            if (hi < 0 || lo < 0) {
                *error = "bad \\x escape in a quoted text";
                return false;
            }
            out->push_back(static_cast<char>(hi * 16 + lo));
            i += 4;
            break;
        }
        default:
            *error = std::string("unknown escape \\") + e + " in a quoted text";
            return false;
        }
    }
    *error = "unterminated quoted text";
    return false;
}

// Tells whether raw text would read back differently. With asValue the text is the rest of a line,
// so inner blanks and '=' may stay raw; as a token they force quotes. A backslash alone needs
// none, because escapes are decoded only inside quotes.
bool needsQuoting(std::string_view token, bool asValue) {
    if (token.empty()) return true;
    if (token.front() == '"') return true;
    if (isBlank(token.front()) || isBlank(token.back())) return true;
    for (char c : token) {
        // The cast matters where char is signed: a byte such as 0xC3 would be negative, compare
        // below 0x20 and be quoted as a control character.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return true;
        if (!asValue && (isBlank(c) || c == '=')) return true;
    }
    return false;
}

// Inverse of readQuoted. The backslash and the quote must be escaped, or the reader would end
// early or decode an escape that was never meant. Bytes from 0x80 up pass unchanged, so UTF-8 text
// stays readable.
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7f) {
            // Two digits are always written, as readQuoted demands: byte 0x07 becomes \x07, four
            // characters and the terminator.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
            out += buffer;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

// Parses decimal or 0x hex into an unsigned type T without wrapping. Signs, inner blanks and empty
// text are refused, and *value is written only on success.
template <typename T>
bool parseUnsigned(std::string_view text, T* value) {
    text = trim(text);
    if (text.empty()) return false;
    int base = 10;
    // The length must exceed 2, so a bare "0x" stays decimal and fails at the x instead of passing
    // as a number without digits.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    unsigned long long result = 0;
    const unsigned long long limit = static_cast<unsigned long long>(static_cast<T>(-1));
    for (char c : text) {
        int digit = hexDigit(c);
        if (digit < 0 || digit >= base) return false;
        // Tests before multiplying, so result cannot wrap. For 32 bits, 4294967295 passes: before
        // its last digit result is 429496729, and (4294967295 - 5) / 10 is the same. For
        // 4294967296 the bound drops to 429496728 and the text is refused.
        if (result > (limit - static_cast<unsigned>(digit)) / static_cast<unsigned>(base)) return false;
        result = result * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    *value = static_cast<T>(result);
    return true;
}

// Reads N bytes in one of two layouts told apart by length alone: six bytes take 17 characters
// with separators or 12 without. A bad digit late in the text returns false after earlier bytes
// were already stored in *out.
template <size_t N>
bool parseAddressBytes(std::string_view text, std::array<uint8_t, N>* out) {
    text = trim(text);
    std::vector<uint8_t> bytes;
    bool separated = text.size() == N * 3 - 1;
    if (separated) {
        // The first separator sets the rule for the rest, so a text that mixes ':' and '-' is
        // refused.
        char separator = text[2];
        if (separator != ':' && separator != '-') return false;
        for (size_t i = 0; i < N; ++i) {
            int hi = hexDigit(text[i * 3]);
            int lo = hexDigit(text[i * 3 + 1]);
            if (hi < 0 || lo < 0) return false;
            if (i + 1 < N && text[i * 3 + 2] != separator) return false;
            (*out)[i] = static_cast<uint8_t>(hi * 16 + lo);
        }
        return true;
    }
    if (text.size() != N * 2) return false;
    for (size_t i = 0; i < N; ++i) {
        int hi = hexDigit(text[i * 2]);
        int lo = hexDigit(text[i * 2 + 1]);
        if (hi < 0 || lo < 0) return false;
        (*out)[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

template <size_t N>
std::string formatAddressBytes(const std::array<uint8_t, N>& bytes) {
    std::string out;
    // Room for a colon, two digits and the terminator, the longest piece written per byte.
    char buffer[4];
    for (size_t i = 0; i < N; ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ":%02x", bytes[i]);
        out += buffer;
    }
    return out;
}

}  // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Blanks separate tokens and runs of them yield nothing, so an empty token has to be written as
// "". A quote is special only at the start of a token: ab"c is one plain token of four characters.
// On failure the tokens read so far remain in the list.
bool splitTokens(std::string_view text, std::vector<std::string>* tokens, std::string* error) {
    tokens->clear();
    size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        std::string token;
        if (text[i] == '"') {
            if (!readQuoted(text, &i, &token, error)) return false;
            // Without this check "a"b would silently become two tokens, although no blank divides
            // them.
            if (i < text.size() && !isBlank(text[i])) {
                *error = "a quoted text must be followed by a blank";
                return false;
            }
        } else {
            size_t end = i;
            while (end < text.size() && !isBlank(text[end])) ++end;
            token.assign(text.substr(i, end - i));
            i = end;
        }
        tokens->push_back(std::move(token));
    }
    return true;
}

std::string quoteToken(std::string_view token) {
    return needsQuoting(token, false) ? quote(token) : std::string(token);
}

std::string joinTokens(const std::vector<std::string>& tokens) {
    std::string out;
    for (const auto& token : tokens) {
        // Testing out for emptiness is enough to place the blanks, since even an empty token is
        // written as two quote characters.
        if (!out.empty()) out.push_back(' ');
        out += quoteToken(token);
    }
    return out;
}

// Without a leading quote the trimmed text is the value as it stands, backslashes included, and an
// empty text is a valid empty value. With one, the closing quote must be the last character.
bool parseValue(std::string_view raw, std::string* value, std::string* error) {
    raw = trim(raw);
    if (raw.empty() || raw.front() != '"') {
        value->assign(raw);
        return true;
    }
    size_t at = 0;
    if (!readQuoted(raw, &at, value, error)) return false;
    if (at != raw.size()) {
        *error = "text after a quoted value";
        return false;
    }
    return true;
}

std::string formatValue(std::string_view value) {
    return needsQuoting(value, true) ? quote(value) : std::string(value);
}

bool parseBool(std::string_view text, bool* value) {
    text = trim(text);
    if (iequals(text, "yes") || iequals(text, "true") || iequals(text, "on") || text == "1") {
        *value = true;
        return true;
    }
    if (iequals(text, "no") || iequals(text, "false") || iequals(text, "off") || text == "0") {
        *value = false;
        return true;
    }
    return false;
}

bool parseU32(std::string_view text, uint32_t* value) { return parseUnsigned(text, value); }
bool parseU64(std::string_view text, uint64_t* value) { return parseUnsigned(text, value); }

bool parseI64(std::string_view text, int64_t* value) {
    text = trim(text);
    // The sign is taken off first and the rest read as an unsigned magnitude, so hex works with a
    // sign too: -0x10 gives -16.
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    uint64_t magnitude = 0;
    if (!parseUnsigned(text, &magnitude)) return false;
    if (negative) {
        // The negative range reaches one further than the positive one. Magnitude
        // 9223372036854775808 is allowed only with a minus and is mapped straight to INT64_MIN,
        // because it has no positive int64_t form to negate.
        if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
        *value = magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
    } else {
        if (magnitude > static_cast<uint64_t>(INT64_MAX)) return false;
        *value = static_cast<int64_t>(magnitude);
    }
    return true;
}

bool parseMac(std::string_view text, MacAddress* mac) { return parseAddressBytes(text, mac); }
bool parseWwn(std::string_view text, Wwn* wwn) { return parseAddressBytes(text, wwn); }

bool parseHexBytes(std::string_view text, std::vector<uint8_t>* bytes) {
    bytes->clear();
    // Holds the first digit of a byte until its second arrives; -1 means that no byte is open.
    int pending = -1;
    for (char c : text) {
        if (isBlank(c) || c == ':' || c == ',') {
            // A separator may not split a byte: "00 1b" and "001b" both give two bytes, but "0
            // 01b" fails here.
            if (pending >= 0) return false;
            continue;
        }
        int digit = hexDigit(c);
        if (digit < 0) return false;
        if (pending < 0) {
            pending = digit;
        } else {
            bytes->push_back(static_cast<uint8_t>(pending * 16 + digit));
            pending = -1;
        }
    }
    // A digit left over means an odd count. Empty text passes and gives no bytes.
    return pending < 0;
}

std::string formatBool(bool value) { return value ? "yes" : "no"; }

std::string formatHex(uint64_t value, int digits) {
    char buffer[24];
    // digits is a minimum width filled with zeros, not a limit: 0x1F with 4 digits gives 0x001F,
    // and longer values are written in full.
    std::snprintf(buffer, sizeof buffer, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return buffer;
}

std::string formatMac(const MacAddress& mac) { return formatAddressBytes(mac); }
std::string formatWwn(const Wwn& wwn) { return formatAddressBytes(wwn); }

std::string formatHexBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buffer[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : " %02x", bytes[i]);
        out += buffer;
    }
    return out;
}

// Compares explicit ranges instead of calling tolower, so the result does not depend on the
// process locale and bytes above 0x7F are left alone.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

bool istartsWith(std::string_view text, std::string_view prefix) {
    // The size test comes first so that the cut piece has the prefix's full length. An empty
    // prefix matches any text.
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// Splits off an optional prefix length, then tries IPv4 before IPv6. The result is built in a
// local, so *out stays untouched on failure.
bool parseIp(std::string_view text, IpText* out) {
    text = trim(text);
    std::string address(text);
    std::optional<uint32_t> prefix;
    size_t slash = address.find('/');
    if (slash != std::string::npos) {
        uint32_t value = 0;
        if (!parseU32(std::string_view(address).substr(slash + 1), &value)) return false;
        prefix = value;
        address.resize(slash);
    }
    IpText result;
    if (::inet_pton(AF_INET, address.c_str(), result.bytes) == 1) {
        result.family = 4;
        // Without a prefix the address stands for a single host: 32 bits here, 128 for IPv6. The
        // limit depends on the family, so it can be checked only once the family is known.
        result.prefix = prefix.value_or(32);
        if (result.prefix > 32) return false;
    } else if (::inet_pton(AF_INET6, address.c_str(), result.bytes) == 1) {
        result.family = 6;
        result.prefix = prefix.value_or(128);
        if (result.prefix > 128) return false;
    } else {
        return false;
    }
    *out = result;
    return true;
}

}  // namespace sim::text
