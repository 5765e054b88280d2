/*
 * Turns the text of command-line arguments into typed values and throws UsageError, quoting the
 * text, when no accepted form fits. The low-level readers parseHexBytes and parseDecimal report
 * failure by their bool result instead, so parseAdapterSpec and parsePortSpec can try one form
 * after another on the same text. In those two the first form that fits sets the kind, so the
 * order of the attempts decides how ambiguous text is read. parseIpv4Address also returns false
 * rather than throwing and leaves the message to its caller. No state is kept between calls.
 */
#include "parse.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

#include "errors.h"
#include "words.h"

namespace cnactl {
namespace {

constexpr char kMacForms[] = "six bytes as 00:00:5e:00:53:01, 00-00-5e-00-53-01 or 00005e005301";
constexpr char kWwnForms[] = "eight bytes as 20:00:00:00:5e:00:53:a0, 20-00-00-00-5e-00-53-a0 or 200000005e0053a0";

std::string quoted(std::string_view text) { return "'" + escapeText(text) + "'"; }

// Returns 0 to 15, or -1 for a character that is no hex digit. 'C' becomes 'c' and gives 2 + 10 =
// 12.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads `count` bytes written as pairs of hex digits, either all joined or
// all separated by the same ':' or '-'. False on anything else.
bool parseHexBytes(std::string_view text, uint8_t* out, size_t count) {
    // The length alone picks the form: six bytes are 12 characters joined or 17 separated, eight
    // bytes are 16 or 23. This check also guarantees that every index used below lies inside the
    // text. The two lengths differ for any count above 1.
    const bool joined = text.size() == count * 2;
    const bool separated = text.size() == count * 3 - 1;
    if (!joined && !separated) return false;
    // The first separator sets the one all later gaps must repeat, so 00:00-5e:00:53:01 is refused
    // at its second gap.
    const char separator = separated ? text[2] : '\0';
    if (separated && separator != ':' && separator != '-') return false;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        if (separated && i > 0) {
            if (text[at] != separator) return false;
            ++at;
        }
        int high = hexValue(text[at]);
        int low = hexValue(text[at + 1]);
        if (high < 0 || low < 0) return false;
        // The pair "5e" gives 5 * 16 + 14 = 94. Bytes are stored as they are read, so after a
        // false result the first ones may already be overwritten.
        out[i] = static_cast<uint8_t>(high * 16 + low);
        at += 2;
    }
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, and a plain char
               // from UTF-8 text can be negative, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Nine digits give at most 999999999, which fits uint32_t. The limit also keeps 12 or 16 joined
// digits from being taken for a number, so they stay available as a MAC address or WWN. Text such
// as "12x" returns false but has already written 12 to *value.
bool parseDecimal(std::string_view text, uint32_t* value) {
    if (text.empty() || text.size() > 9) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // from_chars stops at the first character it can't use without calling that an error, so the
    // end must be checked as well.
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

CNA_MACADDR parseMac(std::string_view text) {
    CNA_MACADDR mac{};
    if (!parseHexBytes(text, mac.bytes, 6))
        throw UsageError("invalid MAC address " + quoted(text) + ": expected " + kMacForms);
    return mac;
}

// Checks the form first through parseMac, then the meaning of the address.
CNA_MACADDR parseStationMac(std::string_view text) {
    CNA_MACADDR mac = parseMac(text);
    if (std::all_of(mac.bytes, mac.bytes + 6, [](uint8_t b) { return b == 0; }))
        throw UsageError("invalid MAC address " + quoted(text) + ": all zeros is no station address");
    // This must precede the multicast test: ff:ff:ff:ff:ff:ff has an odd first byte too and would
    // otherwise get the multicast message.
    if (std::all_of(mac.bytes, mac.bytes + 6, [](uint8_t b) { return b == 0xff; }))
        throw UsageError("invalid MAC address " + quoted(text) + ": the broadcast address is no station address");
    // The lowest bit of the first byte is the group bit of an Ethernet address: 01 & 1 is 1 and is
    // refused, while 02 & 1 is 0 and passes.
    if ((mac.bytes[0] & 1) != 0)
        throw UsageError("invalid MAC address " + quoted(text) +
                         ": a multicast address (the first byte is odd) is no station address");
    return mac;
}

CNA_WWN parseWwn(std::string_view text) {
    CNA_WWN wwn{};
    if (!parseHexBytes(text, wwn.bytes, 8))
        throw UsageError("invalid world wide name " + quoted(text) + ": expected " + kWwnForms);
    return wwn;
}

// Matches whole words in any letter case. Other text, the empty one and "2" included, throws
// instead of counting as off; `what` only names the setting in that message.
bool parseSwitch(std::string_view text, std::string_view what) {
    for (std::string_view on : {"on", "yes", "true", "enable", "enabled", "1"})
        if (equalsIgnoringCase(text, on)) return true;
    for (std::string_view off : {"off", "no", "false", "disable", "disabled", "0"})
        if (equalsIgnoringCase(text, off)) return false;
    throw UsageError("invalid value " + quoted(text) + " for " + std::string(what) + ": expected on or off");
}

uint64_t parseNumber(std::string_view text, uint64_t min, uint64_t max, std::string_view what) {
    uint64_t value = 0;
    int base = 10;
    std::string_view digits = text;
    // from_chars doesn't accept a 0x prefix itself, so it is cut off here. A bare "0x" is too
    // short for this branch, is read as decimal, stops at the x and is refused. A leading zero
    // doesn't mean octal: "010" is 10.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Overflow beyond 64 bits arrives as an error from from_chars, a sign or a blank in front as
    // no match, and trailing text as an early end. Both limits are inclusive.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < min || value > max) {
        throw UsageError("invalid " + std::string(what) + " " + quoted(text) + ": expected a number from " +
                         std::to_string(min) + " to " + std::to_string(max));
    }
    return value;
}

uint16_t parseVlanId(std::string_view text) {
    // The cast loses nothing as long as CNA_VLAN_ID_MAX fits 16 bits, because parseNumber has
    // already enforced the range.
    return static_cast<uint16_t>(parseNumber(text, CNA_VLAN_ID_MIN, CNA_VLAN_ID_MAX, "VLAN ID"));
}

std::string parseAlias(std::string_view text) {
    if (text.empty())
        throw UsageError("an empty alias is not stored: give the alias text, or use 'alias clear' to remove the alias");
    for (char c : text) {
        // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
        // negative there and count as control characters.
        if (c == '=' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            throw UsageError("invalid alias " + quoted(text) +
                             ": an alias is at most 31 bytes without '=', line breaks or control characters");
    }
    // The limit counts bytes, not characters. Twenty two-byte letters are 20 characters but 40
    // bytes, so the second message gives both numbers; otherwise the refusal would look wrong to
    // the user.
    if (text.size() > CNA_ALIAS_MAX_LENGTH) {
        size_t characters = characterCount(text);
        if (characters == text.size())
            throw UsageError("alias too long (" + std::to_string(characters) + " characters): at most " +
                             std::to_string(CNA_ALIAS_MAX_LENGTH) + " are accepted");
        throw UsageError("alias too long (" + std::to_string(characters) + " characters, " +
                         std::to_string(text.size()) + " bytes in UTF-8): at most " +
                         std::to_string(CNA_ALIAS_MAX_LENGTH) + " bytes are accepted");
    }
    return std::string(text);
}

std::string parseInterfaceName(std::string_view text) {
    bool valid =
        !text.empty() && text.size() <= 15 && text != "." && text != ".." &&
        std::none_of(text.begin(), text.end(), [](char c) {
            return c == '/' || std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20;
        });
    // Text of more than 15 bytes may look short enough when it holds multi-byte characters, so
    // this case is told apart to explain the limit in bytes.
    if (!valid && text.size() > 15 && characterCount(text) != text.size())
        throw UsageError("invalid interface name " + quoted(text) + ": " + std::to_string(text.size()) +
                         " bytes in UTF-8; a name is 1 to 15 bytes without '/' or blanks, such as enp3s0f0");
    if (!valid)
        throw UsageError("invalid interface name " + quoted(text) +
                         ": expected 1 to 15 characters without '/' or blanks, such as enp3s0f0");
    return std::string(text);
}

std::string parseInterfaceArgument(std::string_view text) {
    // Short text takes the Linux rules, which also refuse the empty name, "." and "..". Longer
    // text can be none of these, so the test below leaves them out.
    if (text.size() <= 15) return parseInterfaceName(text);
    bool valid =
        text.size() <= 127 && std::none_of(text.begin(), text.end(), [](char c) {
            return c == '/' || std::isspace(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) < 0x20;
        });
    if (!valid)
        throw UsageError("invalid interface name '" + std::string(text) +
                         "': expected 1 to 127 characters without '/' or blanks, such as enp3s0f0");
    return std::string(text);
}

bool parseIpv4Address(std::string_view text, uint8_t* bytes) {
    // inet_pton needs a terminated string, which a string_view doesn't promise. It returns 1 only
    // on success and writes four bytes, so `bytes` must have room for them.
    std::string copy(text);
    return ::inet_pton(AF_INET, copy.c_str(), bytes) == 1;
}

AdapterSpec parseAdapterSpec(std::string_view text) {
    AdapterSpec selector;
    selector.text = std::string(text);
    // A number needs no kind set, since Position is the default of AdapterSpec.
    if (parseDecimal(text, &selector.position)) return selector;
    // Failed attempts may leave partial bytes in mac or wwn, so a reader of the result must use
    // just the field that kind names.
    if ((text.size() == 17 || text.size() == 12) && parseHexBytes(text, selector.mac.bytes, 6)) {
        selector.kind = AdapterSpec::Kind::Mac;
        return selector;
    }
    if ((text.size() == 23 || text.size() == 16) && parseHexBytes(text, selector.wwn.bytes, 8)) {
        selector.kind = AdapterSpec::Kind::Wwn;
        return selector;
    }
    throw UsageError("invalid adapter " + quoted(text) +
                     "': expected its number (0), a MAC address of one of its ports (00:00:5e:00:53:00) "
                     "or its node WWN (20:00:00:00:5e:00:53:a0)");
}

PortSpec parsePortSpec(std::string_view text) {
    PortSpec selector;
    selector.text = std::string(text);
    size_t dot = text.find('.');
    // "0.1" splits into adapter 0 and port 1. "0.1.2" fails because the part after the first point
    // is "1.2", and "eth0.100" fails on its first part and can still become an interface name.
    if (dot != std::string_view::npos && parseDecimal(text.substr(0, dot), &selector.adapter) &&
        parseDecimal(text.substr(dot + 1), &selector.port)) {
        selector.kind = PortSpec::Kind::Position;
        return selector;
    }
    // Tried before the interface name, so a name made of exactly 12 hex digits is read as a MAC
    // address.
    if ((text.size() == 17 || text.size() == 12) && parseHexBytes(text, selector.mac.bytes, 6)) {
        selector.kind = PortSpec::Kind::Mac;
        return selector;
    }
    if ((text.size() == 23 || text.size() == 16) && parseHexBytes(text, selector.wwn.bytes, 8)) {
        selector.kind = PortSpec::Kind::Wwn;
        return selector;
    }
    // Text with colons, or only digits and points, was meant as an address
    // or a position, never as an interface name.
    bool meantAsAddress = text.find(':') != std::string_view::npos || std::all_of(text.begin(), text.end(), [](char c) {
                              return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-';
                          });
    // Without this test a mistyped position such as "0.1.2" would pass parseInterfaceName and be
    // looked up as an interface. Empty text counts as an address here, because all_of is true for
    // an empty range.
    if (!meantAsAddress) {
        // The more specific error is dropped on purpose: the one thrown below lists every form a
        // port can take.
        try {
            selector.interfaceName = parseInterfaceName(text);
            selector.kind = PortSpec::Kind::InterfaceName;
            return selector;
        } catch (const UsageError&) {
        }
    }
    throw UsageError("invalid port " + quoted(text) +
                     ": expected ADAPTER.PORT (such as 0.1), a MAC address (00:00:5e:00:53:01 or 00005e005301), "
                     "a port WWN (10:00:00:00:5e:00:53:a1) or an interface name (enp3s0f0)");
}

}  // namespace cnactl
