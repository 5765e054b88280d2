// The IP Helper's two adapter lists: the adapter-address list
// (GetAdaptersAddresses) and the older adapter-information list
// (GetAdaptersInfo), with the fields the library reads. Both follow the
// Windows calling pattern: the caller says how much room it has, and a list
// that does not fit answers kBufferOverflow with the size it needs, so that
// the caller's allocate-and-retry step is real. The Linux backend answers
// from the simulated machine; without one both lists are empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostio/windows_codes.h"

namespace cna {

namespace platform::iphelper {

// Win32 error codes: kSuccess, kBufferOverflow, and kInvalidData when the
// simulated machine cannot be read.
using namespace hostio::win::error;

constexpr uint32_t kFamilyUnspec = 0;
constexpr uint32_t kFlagSkipAnycast = 0x0002;
constexpr uint32_t kFlagSkipMulticast = 0x0004;
constexpr uint32_t kFlagIncludePrefix = 0x0010;
constexpr uint32_t kFlagIncludeGateways = 0x0080;
constexpr uint32_t kFlagIncludeAllInterfaces = 0x0100;

// Entry flags.
constexpr uint32_t kIpv4Enabled = 0x0080;
constexpr uint32_t kIpv6Enabled = 0x0100;

// Operational status (kOperUp, kOperDown, kOperTesting), interface types
// (kTypeEthernet, kTypeSoftwareLoopback) and the length field of the long
// entry form (kLongFormLength).
using namespace hostio::win::iphelper;

// Length field of the short entry form older systems give: no gateways and
// no DHCP servers are filled.
constexpr uint32_t kShortFormLimit = 364;

struct SocketAddress {
    uint16_t family = 0;  // 0 none, 2 AF_INET, 10 AF_INET6
    uint8_t address[16] = {};
};

struct UnicastAddress {
    SocketAddress address;
    uint8_t prefixLength = 0;
};

struct AdapterAddresses {
    uint32_t length = kLongFormLength;
    uint32_t ifIndex = 0;
    std::string adapterName;
    std::u16string description;
    std::u16string friendlyName;
    std::vector<uint8_t> physicalAddress;
    uint32_t flags = 0;
    uint32_t mtu = 0;
    uint32_t ifType = kTypeEthernet;
    uint32_t operStatus = kOperUp;
    uint32_t ipv6IfIndex = 0;
    uint32_t zoneIndices[16] = {};  // by scope; [1] interface, [2] link
    std::vector<UnicastAddress> unicast;
    std::vector<SocketAddress> dnsServers;
    std::vector<SocketAddress> gateways;  // long form only
    SocketAddress dhcpv4Server;           // long form only
    SocketAddress dhcpv6Server;
};

struct AddressString {
    std::string ipAddress;  // dotted text
    std::string ipMask;
};

struct AdapterInfo {
    std::string adapterName;
    std::string description;
    std::vector<uint8_t> address;
    uint32_t index = 0;
    uint32_t type = kTypeEthernet;
    bool dhcpEnabled = false;
    std::vector<AddressString> ipAddressList;
    std::vector<AddressString> gatewayList;
    std::vector<AddressString> dhcpServer;
};

// `*bufferSize` is the room the caller has; on kBufferOverflow it holds the
// room needed. Any other failure is a Win32 error code.
uint32_t getAdaptersAddresses(uint32_t family, uint32_t flags, uint32_t* bufferSize,
                              std::vector<AdapterAddresses>* adapters);
uint32_t getAdaptersInfo(uint32_t* bufferSize, std::vector<AdapterInfo>* adapters);

// The same, with the list handed over as an unchangeable block the caller
// shares instead of a copy of its own (empty on failure).
using AdapterAddressesBlock = std::shared_ptr<const std::vector<AdapterAddresses>>;
using AdapterInfoBlock = std::shared_ptr<const std::vector<AdapterInfo>>;
uint32_t getAdaptersAddresses(uint32_t family, uint32_t flags, uint32_t* bufferSize, AdapterAddressesBlock* adapters);
uint32_t getAdaptersInfo(uint32_t* bufferSize, AdapterInfoBlock* adapters);

}  // namespace platform::iphelper

}  // namespace cna
