// The IP Helper's two adapter lists of the simulated machine, derived from
// the model: the adapter-address list (every interface the IP stack sees,
// and the loopback) and the older adapter-information list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/derived.h"
#include "hostio/windows_codes.h"

namespace sim {

// Length fields of the two forms of an adapter-address entry.
constexpr uint32_t kAddressEntryLongLength = hostio::win::iphelper::kLongFormLength;
constexpr uint32_t kAddressEntryShortLength = 144;

using hostio::win::iphelper::kOperDown;
using hostio::win::iphelper::kOperUp;

struct IpAddress {
    int family = 0;  // 4 or 6
    uint8_t bytes[16] = {};
    uint32_t prefix = 0;
};

struct IpAddressEntry {
    uint32_t length = kAddressEntryLongLength;
    uint32_t ifIndex = 0;
    std::string adapterName;
    std::string description;
    std::string friendlyName;
    std::vector<uint8_t> physicalAddress;
    bool ipv4Enabled = true;
    bool ipv6Enabled = true;
    uint32_t mtu = 0;
    uint32_t ifType = hostio::win::iphelper::kTypeEthernet;
    uint32_t operStatus = kOperUp;
    uint32_t ipv6IfIndex = 0;
    std::vector<IpAddress> unicast;
    std::vector<IpAddress> dns;
    std::vector<IpAddress> gateways;  // the long form only
    IpAddress dhcp4;                  // family 0 when none
    IpAddress dhcp6;
    bool dhcpEnabled = false;
};

struct IpInfoEntry {
    std::string adapterName;
    std::string description;
    std::vector<uint8_t> address;
    uint32_t index = 0;
    uint32_t type = hostio::win::iphelper::kTypeEthernet;
    bool dhcpEnabled = false;
    std::vector<std::pair<std::string, std::string>> ipAddresses;  // dotted address and mask
    std::vector<std::string> gateways;
    std::vector<std::string> dhcpServers;
};

class IpHelperView {
public:
    static std::unique_ptr<IpHelperView> build(const Derivation& derivation);

    uint32_t addressesFailure = 0;  // a Win32 error the address list call fails with
    uint32_t infoFailure = 0;
    // The list grows between any two calls: each call needs more room than
    // it was given.
    bool addressesGrow = false;
    bool infoGrow = false;
    std::vector<IpAddressEntry> addresses;
    std::vector<IpInfoEntry> info;
};

}  // namespace sim
