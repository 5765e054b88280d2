// The small pieces of the machine file's text format: tokens, quoting,
// numbers, addresses and case-blind comparison. Shared by the model reader,
// the writer and the fault overlay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/model.h"

namespace sim::text {

// Splits on blanks; a token may be quoted with "..." and the escapes
// \\ \" \n \t \xHH. False with a reason on an unterminated quote or a bad
// escape.
bool splitTokens(std::string_view text, std::vector<std::string>* tokens, std::string* error);

// A token as written: raw when it needs no quoting, else quoted.
std::string quoteToken(std::string_view token);
std::string joinTokens(const std::vector<std::string>& tokens);

// A value: the rest of the line, raw, unless it starts with a quote, in
// which case it is one quoted token. Values that raw writing would change
// (blanks at either end, control characters, a leading quote, empty) are
// written quoted.
bool parseValue(std::string_view raw, std::string* value, std::string* error);
std::string formatValue(std::string_view value);

std::string_view trim(std::string_view text);

bool parseBool(std::string_view text, bool* value);
bool parseU32(std::string_view text, uint32_t* value);  // decimal or 0x hex
bool parseU64(std::string_view text, uint64_t* value);
bool parseI64(std::string_view text, int64_t* value);
bool parseMac(std::string_view text, MacAddress* mac);  // xx:xx:xx:xx:xx:xx, xx-xx-.. or 12 hex digits
bool parseWwn(std::string_view text, Wwn* wwn);
bool parseHexBytes(std::string_view text, std::vector<uint8_t>* bytes);  // "00 1b 21" or "001b21"

std::string formatBool(bool value);
std::string formatHex(uint64_t value, int digits = 0);  // 0x..., upper case
std::string formatMac(const MacAddress& mac);           // lower case with colons
std::string formatWwn(const Wwn& wwn);
std::string formatHexBytes(const std::vector<uint8_t>& bytes);

// ASCII-only case folding: Windows compares registry and WMI names without
// regard to case, and every name here is ASCII.
char lowerAscii(char c);
std::string lower(std::string_view text);
std::string upper(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
bool istartsWith(std::string_view text, std::string_view prefix);

// An IPv4 or IPv6 address text, optionally with "/prefix".
struct IpText {
    int family = 0;  // 4 or 6
    uint8_t bytes[16] = {};
    uint32_t prefix = 0;
};
bool parseIp(std::string_view text, IpText* out);

}  // namespace sim::text
