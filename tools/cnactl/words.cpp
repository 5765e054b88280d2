/*
 * Translates between the library's numbers and the text a user reads or types. Small code tables
 * serve both directions: wordOf and bitWords go from number to word, codeOf from word to number,
 * and wordList lists the words for messages. The status names are instead an array indexed by the
 * code itself. escapeText and characterCount share one UTF-8 check, so they agree on what is a
 * character and what is a stray byte.
 */
#include "words.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace cnactl {
namespace {

constexpr CodeWord kOffload[] = {{1, "off"}, {2, "default"}, {3, "rx"}, {4, "tx"}, {5, "rxtx"}};
// Flow control uses the offload codes, but a user thinks of it as on or off.
constexpr CodeWord kPause[] = {{1, "off"}, {2, "default"}, {3, "rx"}, {4, "tx"}, {5, "on"}};
constexpr CodeWord kLinkStatus[] = {{1, "up"}, {2, "down"}};
// Links of these adapters are always full duplex; 1 is what a link that is
// down reports.
constexpr CodeWord kDuplex[] = {{1, "unknown"}, {3, "full"}};
constexpr CodeWord kInterfaceStatus[] = {{1, "up"}, {2, "down"}, {3, "testing"}};
constexpr CodeWord kBeacon[] = {{1, "on"}, {2, "off"}};
// Interface type numbers as the operating system reports them (the IANA
// ifType values).
constexpr CodeWord kInterfaceType[] = {{6, "ethernet"},  {24, "loopback"}, {53, "virtual"},
                                       {71, "wireless"}, {131, "tunnel"},  {135, "vlan"}};

// Bits of the wake-up events as the driver's WOLOPTION takes them.
constexpr CodeWord kWakeupEvents[] = {{1, "magic-packet"}, {2, "pattern-match"}};

// The position is the status code, so the order must follow the codes in netzelapi.h; a new name
// goes at the place of its number.
constexpr std::string_view kStatusNames[] = {
    "OK",
    "INVALID_PARAMETER",
    "BUFFER_TOO_SMALL",
    "NOT_SUPPORTED_BY_OS",
    "NOT_VENDOR_PORT",
    "NOT_FOUND",
    "MULTIPLE_MATCHES",
    "NOT_FOR_INTERFACE",
    "NOT_FOR_PORT_TYPE",
    "OUT_OF_RANGE",
    "INVALID_HANDLE",
    "NOT_LOADED",
    "ACCESS_DENIED",
    "NO_MEMORY",
    "SYSTEM_CALL_FAILED",
    "LINK_DOWN",
    "ATOMIC_OPERATION",
    "BUSY",
    "OUT_OF_RESOURCES",
    "NOT_AVAILABLE",
    "CONFIG_CONFLICT",
    "MUTEX_ERROR",
    "COM_ERROR",
    "WMI_CONNECT_ERROR",
    "WMI_QUERY_ERROR",
    "DEMO_PROPERTY_NOT_FOUND",
    "FLASH_READ_ERROR",
    "FLASH_WRITE_ERROR",
    "FLASH_DATA_INVALID",
    "NOT_SUPPORTED",
    "PARTIAL_RESULTS",
    "DRIVER_NOT_INSTALLED",
    "IMAGE_MISMATCH",
    "IMAGE_CORRUPT",
    "DCBX_DISABLED",
    "NIC_TOOL_NOT_FOUND",
    "NIC_TOOL_PARAM_ERROR",
    "NIC_TOOL_WRITE_ERROR",
};
// Catches a missing or surplus name, but not two names in the wrong order.
static_assert(std::size(kStatusNames) == kHighestStatus + 1, "one name for every status code");

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, which a plain char above
               // 0x7F can be; hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string hexBytes(const uint8_t* bytes, size_t count) {
    std::string text;
    // Room for two digits, a colon and the NUL; the last byte is written without a colon.
    char pair[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, i + 1 < count ? "%02x:" : "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

}  // namespace

// The header's extern declarations give these const objects external linkage; without them they
// would be local to this file.
const std::span<const CodeWord> kOffloadWords{kOffload};
const std::span<const CodeWord> kPauseWords{kPause};
const std::span<const CodeWord> kLinkStatusWords{kLinkStatus};
const std::span<const CodeWord> kDuplexWords{kDuplex};
const std::span<const CodeWord> kInterfaceStatusWords{kInterfaceStatus};
const std::span<const CodeWord> kBeaconWords{kBeacon};
const std::span<const CodeWord> kInterfaceTypeWords{kInterfaceType};
const std::span<const CodeWord> kWakeupEventWords{kWakeupEvents};

// Words come out in bit order, lowest first, whatever the order of the table. With
// kWakeupEventWords, 5 has bits 0 and 2 set and gives "magic-packet" and "bit-2". An entry is
// found only if its code is a single bit.
Json bitWords(std::span<const CodeWord> table, uint64_t bits) {
    Json words = Json::array();
    for (unsigned bit = 0; bit < 64; ++bit) {
        uint64_t mask = uint64_t{1} << bit;
        if ((bits & mask) == 0) continue;
        bool named = false;
        for (const auto& entry : table)
            if (entry.code == mask) {
                words.push_back(std::string(entry.word));
                named = true;
            }
        if (!named) words.push_back("bit-" + std::to_string(bit));
    }
    return words;
}

namespace {

// The length of the UTF-8 sequence starting at text[at], or 0 when the
// bytes there are not one.
size_t sequenceLength(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // The high bits of the lead byte give the length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3 and
    // 11110xxx 4. A byte that can only continue a sequence, 0x80 to 0xBF, gives 0. `at` must lie
    // inside the text.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
    // within bounds.
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    if (length == 2 && lead < 0xC2) return 0;  // overlong
    return length;
}

}  // namespace

std::string escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char hex[8];
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        size_t length = sequenceLength(text, at);
        // C1 controls (U+0080 to U+009F) are two bytes: C2 80 to C2 9F.
        bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        // A whole multi-byte character is copied unchanged; its bytes must not reach the
        // single-byte branches, which would write each as \xHH.
        if (length > 1 && !c1) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        if (c1) {
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(text[at + 1]));
            out += hex;
            at += 2;
            continue;
        }
        // Doubling the backslash keeps a typed "\n" (two characters) apart from a real newline in
        // the output.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c >= 0x7f) {
            // Besides the control characters this takes DEL and bytes that belong to no valid
            // sequence, so FF becomes \xff.
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
        ++at;
    }
    return out;
}

size_t characterCount(std::string_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        size_t length = sequenceLength(text, at);
        // A stray byte still moves on by one, or the loop would never end. "é" in UTF-8 is two
        // bytes and counts as 1.
        at += length == 0 ? 1 : length;
    }
    return count;
}

std::string macText(const CNA_MACADDR& mac) { return hexBytes(mac.bytes, 6); }
std::string wwnText(const CNA_WWN& wwn) { return hexBytes(wwn.bytes, 8); }

bool isZero(const CNA_MACADDR& mac) {
    return std::all_of(mac.bytes, mac.bytes + 6, [](uint8_t b) { return b == 0; });
}

std::string ipText(const CNA_IPADDR& ip) {
    // Stays empty for a kind that is neither IPv4 nor IPv6. The IPv6 length is large enough for
    // both forms.
    char text[INET6_ADDRSTRLEN] = "";
    if (ip.kind == CNA_IPADDR_KIND_IPV4) {
        ::inet_ntop(AF_INET, ip.address, text, sizeof text);
    } else if (ip.kind == CNA_IPADDR_KIND_IPV6) {
        ::inet_ntop(AF_INET6, ip.address, text, sizeof text);
    }
    return text;
}

std::string wordOf(std::span<const CodeWord> table, uint32_t code) {
    for (const auto& entry : table)
        if (entry.code == code) return std::string(entry.word);
    return "unknown(" + std::to_string(code) + ")";
}

std::optional<uint32_t> codeOf(std::span<const CodeWord> table, std::string_view word) {
    // The first matching entry wins, so words in a table must differ by more than case.
    for (const auto& entry : table)
        if (equalsIgnoringCase(entry.word, word)) return entry.code;
    return std::nullopt;
}

std::string wordList(std::span<const CodeWord> table) {
    std::string list;
    for (const auto& entry : table) {
        if (!list.empty()) list += ", ";
        list += entry.word;
    }
    return list;
}

std::string_view statusName(uint32_t status) {
    // The bound guards the array index, as codes come from outside this table.
    return status <= kHighestStatus ? kStatusNames[status] : std::string_view();
}

}  // namespace cnactl
