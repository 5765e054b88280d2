// Text forms of the library's values for output: addresses, and words for
// the codes the interface defines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "netzelapi.h"
#include "render.h"

namespace cnactl {

// A text field of a record, up to its NUL or its end.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field, length);
}

// Text from the data or the command line, safe to print on a terminal:
// control characters, a backslash and bytes that are not UTF-8 are written
// as \n, \t, \\ or \xHH; printable UTF-8 stays as it is.
std::string escapeText(std::string_view text);
// The number of characters of UTF-8 text (a stray byte counts as one).
size_t characterCount(std::string_view text);

// A text field of a record as JSON: null when the field is empty (the host
// does not report it).
template <size_t N>
Json textOrNull(const char (&field)[N]);

std::string macText(const CNA_MACADDR& mac);  // 00:00:5e:00:53:00
std::string wwnText(const CNA_WWN& wwn);      // 20:00:00:00:5e:00:53:a0
std::string ipText(const CNA_IPADDR& ip);     // empty for kind 0
bool isZero(const CNA_MACADDR& mac);

// A code and its word.
struct CodeWord {
    uint32_t code;
    std::string_view word;
};

// The word of a code, or "unknown(N)".
std::string wordOf(std::span<const CodeWord> table, uint32_t code);
// The code of a word (case-insensitive), if the table has it.
std::optional<uint32_t> codeOf(std::span<const CodeWord> table, std::string_view word);
// "off, default, rx, tx, rxtx": for messages that list the accepted words.
std::string wordList(std::span<const CodeWord> table);

// Offload option codes (checksum offload, flow control).
extern const std::span<const CodeWord> kOffloadWords;
extern const std::span<const CodeWord> kPauseWords;  // flow control
extern const std::span<const CodeWord> kLinkStatusWords;
extern const std::span<const CodeWord> kDuplexWords;
extern const std::span<const CodeWord> kInterfaceStatusWords;
extern const std::span<const CodeWord> kBeaconWords;
extern const std::span<const CodeWord> kInterfaceTypeWords;

extern const std::span<const CodeWord> kWakeupEventWords;  // bits of the wake-up events
// The names of the set bits of `bits` (unknown bits as "bit-N").
Json bitWords(std::span<const CodeWord> table, uint64_t bits);

// The macro name of a status code without its prefix ("NOT_FOUND"), or
// empty for a code the header does not define.
std::string_view statusName(uint32_t status);
constexpr uint32_t kHighestStatus = CNA_STATUS_NIC_TOOL_WRITE_ERROR;

template <size_t N>
Json textOrNull(const char (&field)[N]) {
    std::string text = fieldText(field);
    return text.empty() ? Json() : Json(text);
}

}  // namespace cnactl
