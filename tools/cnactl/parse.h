// Parsers for the values a user types. Each throws UsageError with a
// message that names the accepted forms, so nothing malformed reaches the
// library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "netzelapi.h"

namespace cnactl {

// 00:00:5e:00:53:01, 00-00-5e-00-53-01 or 00005e005301.
CNA_MACADDR parseMac(std::string_view text);
// The same, refused when it is no station address: all zeros, the
// broadcast address or a multicast address.
CNA_MACADDR parseStationMac(std::string_view text);
// 20:00:00:00:5e:00:53:a0, dashes, or 16 hex digits.
CNA_WWN parseWwn(std::string_view text);
// on/off, yes/no, true/false, enable/disable, 1/0.
bool parseSwitch(std::string_view text, std::string_view what);
// A decimal (or 0x hexadecimal) number within [min, max].
uint64_t parseNumber(std::string_view text, uint64_t min, uint64_t max, std::string_view what);
// CNA_VLAN_ID_MIN to CNA_VLAN_ID_MAX.
uint16_t parseVlanId(std::string_view text);
// 1 to 31 bytes, none of them "=", a line break or a control character:
// the alias is stored as one line of the properties file.
std::string parseAlias(std::string_view text);
// A Linux interface name: 1 to 15 characters, no "/", no blanks, not "."
// or "..".
std::string parseInterfaceName(std::string_view text);
// An interface name as the library knows it: a Linux name, or on a host a
// GUID in braces; up to 127 characters without "/", blanks or control
// characters.
std::string parseInterfaceArgument(std::string_view text);

// Dotted IPv4 text into four bytes in network order.
bool parseIpv4Address(std::string_view text, uint8_t* bytes);

// Which port a command means.
struct PortSpec {
    enum class Kind { Position, Mac, Wwn, InterfaceName };
    Kind kind = Kind::Position;
    uint32_t adapter = 0;
    uint32_t port = 0;
    CNA_MACADDR mac{};
    CNA_WWN wwn{};
    std::string interfaceName;
    std::string text;  // as typed, for messages
};

// A.P (adapter and port number), a MAC address (also as 12 hex digits), a
// port WWN (also as 16), or an interface name.
PortSpec parsePortSpec(std::string_view text);

// Which adapter a command means.
struct AdapterSpec {
    enum class Kind { Position, Mac, Wwn };
    Kind kind = Kind::Position;
    uint32_t position = 0;
    CNA_MACADDR mac{};
    CNA_WWN wwn{};
    std::string text;
};

// An adapter number, a MAC address of one of its ports, or its node WWN.
AdapterSpec parseAdapterSpec(std::string_view text);

}  // namespace cnactl
