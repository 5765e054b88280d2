// The IP configuration of one interface outside demo mode, merged from the
// IP Helper's two adapter lists and handed out as one block.
#include "device/ipProperties.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "cnaUtil.h"
#include "device/interfaceSources.h"
#include "eventLog.h"

namespace cna::device {

namespace {

namespace iphelper = platform::iphelper;

constexpr uint16_t kAfInet = 2;
constexpr uint16_t kAfInet6 = 10;

struct Gathered {
    CNA_IP_PROPERTIES header = {};
    std::vector<CNA_IPADDR> ipv6Addresses;
    std::vector<CNA_IPADDR> dhcpServers;
    std::vector<CNA_IPADDR> dnsServers;
};

// The first IPv4 address and every IPv6 address, the DNS servers and the
// zone index; the gateways and DHCP servers only from the long entry form.
void takeAddresses(const iphelper::AdapterAddresses& entry, Gathered* g) {
    bool haveIpv4 = false;
    for (const auto& unicast : entry.unicast) {
        if (unicast.address.family == kAfInet && !haveIpv4) {
            g->header.ipv4Address = ipRecordOf(unicast.address);
            haveIpv4 = true;
        } else if (unicast.address.family == kAfInet6) {
            g->ipv6Addresses.push_back(ipRecordOf(unicast.address));
        }
    }
    for (const auto& server : entry.dnsServers) g->dnsServers.push_back(ipRecordOf(server));
    std::snprintf(g->header.zoneIndex, sizeof g->header.zoneIndex, "%u", entry.zoneIndices[1]);
    if (entry.length < iphelper::kShortFormLimit) return;
    bool haveIpv4Gateway = false;
    bool haveIpv6Gateway = false;
    for (const auto& gateway : entry.gateways) {
        if (gateway.family == kAfInet && !haveIpv4Gateway) {
            g->header.ipv4Gateway = ipRecordOf(gateway);
            haveIpv4Gateway = true;
        } else if (gateway.family == kAfInet6 && !haveIpv6Gateway) {
            g->header.ipv6Gateway = ipRecordOf(gateway);
            haveIpv6Gateway = true;
        }
    }
    if (entry.dhcpv4Server.family != 0) g->dhcpServers.push_back(ipRecordOf(entry.dhcpv4Server));
    if (entry.dhcpv6Server.family != 0) g->dhcpServers.push_back(ipRecordOf(entry.dhcpv6Server));
}

// A dotted text of the older list as an IPv4 record; one that is no
// address leaves the record as it was.
void replaceWithDotted(std::string_view dotted, const char* what, CNA_IPADDR* record) {
    CNA_IPADDR parsed;
    if (ipRecordOfDotted(dotted, &parsed)) {
        *record = parsed;
        return;
    }
    std::string text(dotted.substr(0, 64));
    LOG_WARNING("cnaGetIPProperties: %s \"%s\" is not an IPv4 address", what, text.c_str());
}

bool isPlaceholderServer(std::string_view text) {
    return text.empty() || text == "255.255.255.255" || text == "0.0.0.0";
}

// The IPv4 mask and gateway, and the DHCP servers when the newer list had
// none for a DHCP interface.
void takeInfo(const iphelper::AdapterInfo& info, Gathered* g) {
    if (!info.ipAddressList.empty()) replaceWithDotted(info.ipAddressList.front().ipMask, "mask", &g->header.ipv4Mask);
    if (!info.gatewayList.empty())
        replaceWithDotted(info.gatewayList.front().ipAddress, "gateway", &g->header.ipv4Gateway);
    if (!info.dhcpEnabled || !g->dhcpServers.empty()) return;
    std::vector<CNA_IPADDR> servers;
    for (const auto& server : info.dhcpServer) {
        if (isPlaceholderServer(server.ipAddress)) continue;
        CNA_IPADDR record;
        if (ipRecordOfDotted(server.ipAddress, &record)) servers.push_back(record);
    }
    g->dhcpServers = std::move(servers);
}

// The header and the three arrays in one block, in the order IPv6
// addresses, DHCP servers, DNS servers.
uint32_t handOut(const Gathered& g, CNA_IP_PROPERTIES** properties) {
    size_t records = g.ipv6Addresses.size() + g.dhcpServers.size() + g.dnsServers.size();
    size_t size = sizeof(CNA_IP_PROPERTIES) + records * sizeof(CNA_IPADDR);
    if (records > (UINT32_MAX - sizeof(CNA_IP_PROPERTIES)) / sizeof(CNA_IPADDR)) return CNA_STATUS_NO_MEMORY;
    CallerBlock<CNA_IP_PROPERTIES> block(static_cast<CNA_IP_PROPERTIES*>(CoreMallocZeroed(size)));
    if (!block) return CNA_STATUS_NO_MEMORY;
    *block = g.header;
    auto* arrays =
        reinterpret_cast<CNA_IPADDR*>(reinterpret_cast<unsigned char*>(block.get()) + sizeof(CNA_IP_PROPERTIES));
    block->totalSize = static_cast<uint32_t>(size);
    block->ipv6AddressCount = static_cast<uint32_t>(g.ipv6Addresses.size());
    block->dhcpServerCount = static_cast<uint32_t>(g.dhcpServers.size());
    block->dnsServerCount = static_cast<uint32_t>(g.dnsServers.size());
    block->ipv6Addresses = arrays;
    block->dhcpServers = arrays + g.ipv6Addresses.size();
    block->dnsServers = block->dhcpServers + g.dhcpServers.size();
    auto copy = [](const std::vector<CNA_IPADDR>& from, CNA_IPADDR* to) {
        if (!from.empty()) std::memcpy(to, from.data(), from.size() * sizeof(CNA_IPADDR));
    };
    copy(g.ipv6Addresses, block->ipv6Addresses);
    copy(g.dhcpServers, block->dhcpServers);
    copy(g.dnsServers, block->dnsServers);
    *properties = block.release();
    return CNA_STATUS_OK;
}

}  // namespace

uint32_t getIPProperties(const char* interfaceName, CNA_IP_PROPERTIES** properties) {
    Gathered gathered;
    {
        AdapterAddressList list;
        uint32_t status = getEnetAdapterAddresses(&list);
        if (status != CNA_STATUS_OK) {
            LOG_ERROR("getEnetAdapterAddresses() failed with status %d", static_cast<int>(status));
            return status;
        }
        if (const auto* entry = findAdapterAddresses(list, interfaceName)) takeAddresses(*entry, &gathered);
    }
    AdapterInfoList info;
    uint32_t status = getEnetAdapterInfo(&info);
    if (status != CNA_STATUS_OK) return status;
    for (const auto& entry : info) {
        if (entry.adapterName == interfaceName) {
            takeInfo(entry, &gathered);
            break;
        }
    }
    return handOut(gathered, properties);
}

}  // namespace cna::device
