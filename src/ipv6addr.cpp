/*
 * Turns address text into 16 bytes in network order. A dotted text of four or sixteen numbers is
 * tried first where the family hint allows it, then the IPv6 notation. The IPv6 path runs in
 * stages: alphabet and length, shape of separators and tokens, place of an embedded IPv4 tail,
 * then conversion. Later stages lean on what the earlier ones refused, so their order matters. A
 * failing IPv6 stage returns its code and leaves its text in a per-thread buffer, which both entry
 * points clear on entry.
 */
#include "ipv6addr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "eventLog.h"

namespace cna {

namespace {

constexpr size_t kErrorTextSize = 256;
constexpr size_t kMaxDottedLength = 255;
constexpr size_t kMaxIPv6Length = 127;
// Eight groups plus a prefix length, which countTokens counts as a token of its own.
constexpr long kMaxTokens = 9;
constexpr int kGroupCount = 8;

// Detail of the calling thread's last failed IPv6 parse; only the log and
// the tests read it.
thread_local char gIPv6ParseError[kErrorTextSize];

// Result codes of the IPv6 checks.
constexpr int kOk = 0;
// Covers a null or empty text and also one longer than kMaxIPv6Length.
constexpr int kErrNoText = 1;
constexpr int kErrBadChar = 2;
constexpr int kErrTooManyTokens = 4;
constexpr int kErrNoTokens = 5;
constexpr int kErrPattern = 6;
constexpr int kErrDotCount = 7;
constexpr int kErrDotLocation = 8;
// Shared by a text without any colon, a wrong token count and a wrong group count; only the
// recorded text tells them apart.
constexpr int kErrTokenCount = 15;
constexpr int kErrGroup = 101;

void clearError() { gIPv6ParseError[0] = '\0'; }

int recordError(int code, const char* format, ...) CNA_PRINTF(2, 3);
// Hands the code back so that a check can record its text and fail in one return statement. Text
// that does not fit the buffer is cut, still terminated.
int recordError(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(gIPv6ParseError, sizeof gIPv6ParseError, format, args);
    va_end(args);
    return code;
}

bool isDecimal(char c) { return c >= '0' && c <= '9'; }

// The value of a hex digit, or -1, which checkCharacters uses as its alphabet test. The plain
// range comparisons do not depend on the locale and accept negative char values, which the ctype
// functions do not.
int hexValue(char c) {
    if (isDecimal(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSeparator(char c) { return c == ':' || c == '.' || c == '/'; }

// ---------------------------------------------------------------- dotted

// One piece of a dotted text: 1 to 3 decimal digits, 0 to 255. The digit
// cap keeps a long run from wrapping into a small value.
bool dottedPiece(std::string_view piece, uint8_t* byte) {
    if (piece.empty() || piece.size() > 3) return false;
    unsigned value = 0;
    for (char c : piece) {
        if (!isDecimal(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return false;
    *byte = static_cast<uint8_t>(value);
    return true;
}

// Four or sixteen dotted numbers; no error text.
bool parseDotted(const char* text, uint8_t out[16]) {
    if (text == nullptr) return false;
    // Looks one byte past the limit, so a text of 256 or more characters shows up as too long
    // without being scanned to its end.
    std::string_view rest(text, strnlen(text, kMaxDottedLength + 1));
    if (rest.size() > kMaxDottedLength) return false;
    uint8_t bytes[16] = {};
    size_t count = 0;
    for (;;) {
        size_t point = rest.find('.');
        // The count is tested first, so a seventeenth number is refused before its slot is
        // addressed. A leading, trailing or doubled point yields an empty piece, which dottedPiece
        // refuses.
        if (count == sizeof bytes || !dottedPiece(rest.substr(0, point), &bytes[count])) return false;
        ++count;
        if (point == std::string_view::npos) break;
        rest.remove_prefix(point + 1);
    }
    if (count != 4 && count != 16) return false;
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}

// ---------------------------------------------------------------- IPv6 checks

size_t countOccurrences(std::string_view text, std::string_view pattern) {
    size_t count = 0;
    // Matches do not overlap: ":::" holds "::" once, which is why hasBadPattern looks for ":::"
    // separately.
    for (size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + pattern.size()))
        ++count;
    return count;
}

// Pieces between separators, empty ones not counted.
long countTokens(std::string_view text) {
    // A token starts at a non-separator that follows a separator or the start of the text, so
    // "fe80::1/64" has three.
    long tokens = 0;
    bool inToken = false;
    for (char c : text) {
        bool separator = isSeparator(c);
        if (!separator && !inToken) ++tokens;
        inToken = !separator;
    }
    return tokens;
}

// A second "::" would leave the length of both gaps undetermined, so only one is accepted.
bool hasBadPattern(std::string_view text) {
    return countOccurrences(text, "::") >= 2 || countOccurrences(text, "/") >= 2 ||
           text.find("..") != std::string_view::npos || text.find(":::") != std::string_view::npos ||
           text.find(":.") != std::string_view::npos || text.find(".:") != std::string_view::npos;
}

// The three points of an embedded IPv4 part must be the last three
// separators, and a prefix cannot follow it.
bool dotsWellPlaced(std::string_view text) {
    if (text.find('/') != std::string_view::npos) return false;
    int seen = 0;
    for (size_t i = text.size(); i-- > 0 && seen < 3;) {
        if (!isSeparator(text[i])) continue;
        if (text[i] != '.') return false;
        ++seen;
    }
    return seen == 3;
}

// ---------------------------------------------------------------- conversion

// Groups of one side of "::". Counts every group but stores only what fits,
// so an over-long list is refused by its count, never written out of bounds.
struct GroupList {
    uint16_t value[kGroupCount] = {};
    int count = 0;

    void add(uint16_t group) {
        if (count < kGroupCount) value[count] = group;
        ++count;
    }
};

// `beforeGap` affects the wording only. The token is a view into a longer text with no terminator
// of its own, hence the explicit length; it comes from a text of at most 127 characters, so it
// fits whole.
int groupError(std::string_view token, bool beforeGap) {
    char shown[kMaxIPv6Length + 1];
    std::snprintf(shown, sizeof shown, "%.*s", static_cast<int>(token.size()), token.data());
    if (beforeGap)
        return recordError(kErrGroup,
                           "Suspected token \"%s\" for IPv6 address string; Maybe problem with mixed notation", shown);
    return recordError(kErrGroup, "Suspected token \"%s\" for IPv6 address string", shown);
}

// 1 to 4 hex digits of either case.
int hexGroup(std::string_view token, bool beforeGap, uint16_t* group) {
    // Four digits at most keep the value within 0xffff, so the narrowing below loses nothing.
    if (token.empty() || token.size() > 4) return groupError(token, beforeGap);
    unsigned value = 0;
    for (char c : token) {
        int digit = hexValue(c);
        if (digit < 0) return groupError(token, beforeGap);
        value = value * 16 + static_cast<unsigned>(digit);
    }
    *group = static_cast<uint16_t>(value);
    return kOk;
}

int splitGroups(std::string_view part, bool beforeGap, GroupList* groups) {
    // An empty side is valid, as the left of "::1" or the right of "fe80::". An empty piece within
    // a side is not: the single leading colon of ":1" reaches hexGroup as an empty token and
    // fails.
    if (part.empty()) return kOk;
    for (;;) {
        size_t colon = part.find(':');
        uint16_t group = 0;
        int code = hexGroup(part.substr(0, colon), beforeGap, &group);
        if (code != kOk) return code;
        groups->add(group);
        if (colon == std::string_view::npos) return kOk;
        part.remove_prefix(colon + 1);
    }
}

// An embedded IPv4 part: four decimal numbers, giving two groups.
int dottedQuadGroups(std::string_view quad, bool beforeGap, GroupList* groups) {
    const std::string_view whole = quad;
    uint8_t bytes[4] = {};
    for (int i = 0; i < 4; ++i) {
        size_t point = quad.find('.');
        std::string_view piece = quad.substr(0, point);
        if (piece.empty()) return groupError(whole, beforeGap);
        unsigned value = 0;
        for (char c : piece) {
            if (!isDecimal(c))
                return recordError(kErrGroup, "Unexpected char %c 0x%02x in decima string of IPv6 address", c,
                                   static_cast<unsigned char>(c));
            // Stops accumulating once past 255, so a long digit run cannot overflow: "99999" stays
            // at 999, which is the number the error then shows.
            if (value <= 255) value = value * 10 + static_cast<unsigned>(c - '0');
        }
        // The length test also refuses padded numbers such as "0001", whose value alone would
        // pass.
        if (value > 255 || piece.size() > 3)
            return recordError(kErrGroup, "Unexpected valule %d of IPv4 address. Expecting 0-255",
                               static_cast<int>(value));
        bytes[i] = static_cast<uint8_t>(value);
        quad.remove_prefix(point == std::string_view::npos ? quad.size() : point + 1);
    }
    groups->add(static_cast<uint16_t>((bytes[0] << 8) | bytes[1]));
    groups->add(static_cast<uint16_t>((bytes[2] << 8) | bytes[3]));
    return kOk;
}

// Splits off an embedded IPv4 part at the last ":"; the colon goes with it
// unless it belongs to "::".
void splitDottedTail(std::string_view text, std::string_view* head, std::string_view* quad) {
    size_t lastColon = text.rfind(':');
    if (lastColon == std::string_view::npos) {
        *head = {};
        *quad = text;
        return;
    }
    *quad = text.substr(lastColon + 1);
    bool gapBefore = lastColon > 0 && text[lastColon - 1] == ':';
    *head = text.substr(0, gapBefore ? lastColon + 1 : lastColon);
}

int checkGroupCount(long groups, bool hasGap) {
    // With a gap at most seven groups may be written, so "::" stands for at least one zero group.
    if (hasGap && groups > kGroupCount - 1)
        return recordError(kErrTokenCount, "Suspected number of groups %ld for IPv6 address string; Expecting 0-7",
                           groups);
    if (!hasGap && groups != kGroupCount)
        return recordError(kErrTokenCount, "Suspected number of groups %ld for IPv6 address string; Expecting 8",
                           groups);
    return kOk;
}

// Collects the groups on either side of "::" and puts them at the two ends of the address, the
// zeros between them being the gap. `out` is written only on success.
int convertIPv6(std::string_view text, bool dotted, uint8_t out[16]) {
    text = text.substr(0, text.find('/'));  // the prefix length is not kept
    std::string_view quad;
    if (dotted) splitDottedTail(text, &text, &quad);
    size_t gap = text.find("::");
    bool hasGap = gap != std::string_view::npos;
    GroupList before;
    GroupList after;
    int code = splitGroups(text.substr(0, gap), true, &before);
    if (code == kOk && hasGap) code = splitGroups(text.substr(gap + 2), false, &after);
    if (code == kOk && dotted) code = dottedQuadGroups(quad, !hasGap, hasGap ? &after : &before);
    // Must come before the copying below: a GroupList may count more groups than it stores, and
    // this bound keeps both loops inside the arrays and the two sides from overlapping.
    if (code == kOk) code = checkGroupCount(before.count + after.count, hasGap);
    if (code != kOk) return code;
    uint8_t bytes[16] = {};
    for (int i = 0; i < before.count; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(before.value[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(before.value[i]);
    }
    int first = kGroupCount - after.count;
    for (int i = 0; i < after.count; ++i) {
        bytes[2 * (first + i)] = static_cast<uint8_t>(after.value[i] >> 8);
        bytes[2 * (first + i) + 1] = static_cast<uint8_t>(after.value[i]);
    }
    std::memcpy(out, bytes, sizeof bytes);
    return kOk;
}

// Presence, length and alphabet of the text.
int checkCharacters(const char* text, std::string_view* view) {
    if (text == nullptr || text[0] == '\0') return recordError(kErrNoText, "String NULL of IPv6 address string");
    size_t length = strnlen(text, kMaxIPv6Length + 1);
    if (length > kMaxIPv6Length) {
        // The full length is needed only for the message; the scan relies on the text being
        // terminated.
        length += std::strlen(text + length);
        return recordError(kErrNoText, "String of IPv6 address string is too long (%ld>%ld", static_cast<long>(length),
                           static_cast<long>(kMaxIPv6Length));
    }
    *view = std::string_view(text, length);
    for (char c : *view)
        if (hexValue(c) < 0 && !isSeparator(c))
            return recordError(kErrBadChar, "Unexpected char %c (0x%02x) as part of IPv6 address string", c,
                               static_cast<unsigned char>(c));
    return kOk;
}

// The shape of the separators and tokens. *allZero is set
// for a text of separators around "::", which needs no conversion.
int checkShape(std::string_view text, bool* allZero) {
    long tokens = countTokens(text);
    bool hasGap = text.find("::") != std::string_view::npos;
    size_t slashes = countOccurrences(text, "/");
    if (tokens > kMaxTokens)
        return recordError(kErrTooManyTokens, "Suspected number %ld of tokens of IPv6 address string; expecting 0-9",
                           tokens);
    // Answered before the colon and pattern tests, so "::" never reaches the conversion.
    if (tokens == 0) {
        if (hasGap) {
            *allZero = true;
            return kOk;
        }
        return recordError(kErrNoTokens, "Suspected number %ld of tokens of IPv6 address string; expecting 1-9",
                           tokens);
    }
    if (text.find(':') == std::string_view::npos)
        return recordError(kErrTokenCount, "Unable to find : in IPv6 address string");
    if (hasBadPattern(text))
        return recordError(kErrPattern, "Suspected IPv6 address string; Unexpected pattern of tokenizing characters");
    // Without a gap the number of tokens is fixed: eight groups, or nine with a prefix length.
    // With a gap it may vary, and checkGroupCount sets the limit after conversion.
    if (!hasGap && slashes == 0 && tokens != 8)
        return recordError(kErrTokenCount, "Suspected number of tokens %ld for IPv6 address string; Expecting 8",
                           tokens);
    if (!hasGap && slashes == 1 && tokens != 9)
        return recordError(kErrTokenCount, "Suspected number of tokens %ld for IPv6 address string; Expecting 9",
                           tokens);
    long dots = static_cast<long>(countOccurrences(text, "."));
    if (dots != 0 && dots != 3)
        return recordError(kErrDotCount, "Suspected number of dots %ld IPv6 address string; Expecting 0 or 3", dots);
    return kOk;
}

// Runs the stages in order and stops at the first failure, returning its code with the error text
// recorded. `out` is written only on success.
int ipv6Attempt(const char* text, uint8_t out[16]) {
    std::string_view view;
    int code = checkCharacters(text, &view);
    if (code != kOk) return code;
    bool allZero = false;
    code = checkShape(view, &allZero);
    if (code != kOk) return code;
    if (allZero) {
        std::memset(out, 0, 16);
        return kOk;
    }
    // The location of an embedded IPv4 part is checked before its
    // conversion, which relies on it being the tail of the text.
    bool dotted = view.find('.') != std::string_view::npos;
    if (dotted && !dotsWellPlaced(view))
        return recordError(kErrDotLocation, "Suspected location of dots for IPv6 address string");
    return convertIPv6(view, dotted, out);
}

}  // namespace

// Returns 0 or the code of the failed check. A non-null `address` is written in either case, with
// zeros on failure. Nothing is logged here.
int parseIPv6AddrText(const char* text, uint8_t address[16]) {
    clearError();
    uint8_t parsed[16] = {};
    int code = ipv6Attempt(text, parsed);
    if (address != nullptr) std::memcpy(address, parsed, sizeof parsed);
    return code;
}

// Points into the calling thread's buffer, so the text lasts only until that thread's next parse;
// it is empty after a successful one.
const char* lastIPv6ParseError() { return gIPv6ParseError; }

// Returns 0 or 1 rather than the detailed code. `kind` receives 1 for a dotted text, of four or
// sixteen numbers, 2 for IPv6 and 0 on failure; both output pointers may be null. With a hint of
// any family, a refused dotted text such as "1.2.3" goes on to the IPv6 checks, so the logged
// error is about its missing colon. With the IPv4 hint a failure logs nothing.
int parseIPAddrText(const char* text, uint8_t address[16], int familyHint, uint8_t* kind) {
    clearError();
    uint8_t parsed[16] = {};
    uint8_t found = 0;
    bool tryDotted = familyHint == kAddrFamilyAny || familyHint == kAddrFamilyIPv4;
    bool tryIPv6 = familyHint == kAddrFamilyAny || familyHint == kAddrFamilyIPv6;
    if (tryDotted && parseDotted(text, parsed)) {
        found = 1;
    } else if (tryIPv6) {
        std::memset(parsed, 0, sizeof parsed);
        if (ipv6Attempt(text, parsed) == kOk)
            found = 2;
        else if (gIPv6ParseError[0] != '\0')
            LOG_ERROR("%s", gIPv6ParseError);
    }
    if (found == 0) std::memset(parsed, 0, sizeof parsed);
    if (address != nullptr) std::memcpy(address, parsed, sizeof parsed);
    if (kind != nullptr) *kind = found;
    return found != 0 ? 0 : 1;
}

}  // namespace cna
