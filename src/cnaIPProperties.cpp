// The IP configuration of one network interface, handed out as one block.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cnaDemo.h"
#include "propertiesKeys.h"
#include "cnaInterfaces.h"
#include "cnaUtil.h"
#include "eventLog.h"
#include "exportGuard.h"
#include "globals.h"
#include "netzelapi.h"

namespace cna {

namespace {

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

struct DemoListCounts {
    uint32_t ipv6Addresses = 0;
    uint32_t dhcpServers = 0;
    uint32_t dnsServers = 0;
};

// A missing count reads as 0; an absurd one means a corrupt file.
uint32_t readDemoListCount(AgentProperties* properties, uint32_t adapter, uint32_t port, const char* suffix,
                           uint32_t* count) {
    uint32_t value = 0;
    bool corrupt = false;
    readDemoBoundedCount(properties, keys::port(adapter, port, suffix), kDemoMaxListEntries, &value, &corrupt);
    if (corrupt) return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    *count = value;
    return CNA_STATUS_OK;
}

uint32_t readDemoListCounts(AgentProperties* properties, uint32_t adapter, uint32_t port, DemoListCounts* counts) {
    uint32_t status = readDemoListCount(properties, adapter, port, "if.ipv6.IPv6AddressCount", &counts->ipv6Addresses);
    if (status == CNA_STATUS_OK) {
        status = readDemoListCount(properties, adapter, port, "if.DHCPServerCount", &counts->dhcpServers);
    }
    if (status == CNA_STATUS_OK) {
        status = readDemoListCount(properties, adapter, port, "if.DNSServerCount", &counts->dnsServers);
    }
    return status;
}

// Records of one list; a missing entry stays a zero record.
void readDemoList(AgentProperties* properties, uint32_t adapter, uint32_t port, const char* prefix, uint32_t count,
                  CNA_IPADDR* records) {
    for (uint32_t i = 0; i < count; ++i) {
        cnaDemoGetIPAddr(properties, keys::port(adapter, port, prefix + std::to_string(i)), &records[i]);
    }
}

// The header and the three arrays in one block; the arrays follow the header
// in the order IPv6 addresses, DHCP servers, DNS servers.
CNA_IP_PROPERTIES* allocateBlock(const DemoListCounts& counts) {
    size_t records = size_t{counts.ipv6Addresses} + counts.dhcpServers + counts.dnsServers;
    size_t size = sizeof(CNA_IP_PROPERTIES) + records * sizeof(CNA_IPADDR);
    auto* block = static_cast<CNA_IP_PROPERTIES*>(CoreMallocZeroed(size));
    if (block == nullptr) return nullptr;
    auto* arrays = reinterpret_cast<CNA_IPADDR*>(reinterpret_cast<unsigned char*>(block) + sizeof(CNA_IP_PROPERTIES));
    block->totalSize = static_cast<uint32_t>(size);
    block->ipv6AddressCount = counts.ipv6Addresses;
    block->dhcpServerCount = counts.dhcpServers;
    block->dnsServerCount = counts.dnsServers;
    block->ipv6Addresses = arrays;
    block->dhcpServers = arrays + counts.ipv6Addresses;
    block->dnsServers = arrays + counts.ipv6Addresses + counts.dhcpServers;
    return block;
}

uint32_t readDemoIPProperties(AgentProperties* file, uint32_t adapter, uint32_t port, CNA_IP_PROPERTIES** properties) {
    CNA_IP_PROPERTIES header = {};
    cnaDemoGetIPAddr(file, keys::port(adapter, port, "if.ipv4.address"), &header.ipv4Address);
    cnaDemoGetIPAddr(file, keys::port(adapter, port, "if.ipv4.mask"), &header.ipv4Mask);
    cnaDemoGetIPAddr(file, keys::port(adapter, port, "if.ipv4.gateway"), &header.ipv4Gateway);
    cnaDemoGetIPAddr(file, keys::port(adapter, port, "if.ipv6.gateway"), &header.ipv6Gateway);
    DemoListCounts counts;
    uint32_t status = readDemoListCounts(file, adapter, port, &counts);
    if (status != CNA_STATUS_OK) return status;

    std::unique_ptr<CNA_IP_PROPERTIES, FreeBlock> block(allocateBlock(counts));
    if (!block) return CNA_STATUS_NO_MEMORY;
    block->ipv4Address = header.ipv4Address;
    block->ipv4Mask = header.ipv4Mask;
    block->ipv4Gateway = header.ipv4Gateway;
    block->ipv6Gateway = header.ipv6Gateway;
    readDemoList(file, adapter, port, "if.ipv6.address.", counts.ipv6Addresses, block->ipv6Addresses);
    readDemoList(file, adapter, port, "if.dhcp.server.", counts.dhcpServers, block->dhcpServers);
    readDemoList(file, adapter, port, "if.dns.server.", counts.dnsServers, block->dnsServers);
    *properties = block.release();
    return CNA_STATUS_OK;
}

uint32_t getDemoIPProperties(const char* interfaceName, CNA_IP_PROPERTIES** properties) {
    return readDemoInterfacePort(interfaceName, [properties](AgentProperties* file, uint32_t adapter, uint32_t port) {
        return readDemoIPProperties(file, adapter, port, properties);
    });
}

uint32_t getIPPropertiesChecked(const char* interfaceName, CNA_IP_PROPERTIES** properties) {
    if (interfaceName == nullptr || properties == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    *properties = nullptr;
    if (!isValidInterfaceName(interfaceName)) return CNA_STATUS_OUT_OF_RANGE;
    if (demoMode()) return getDemoIPProperties(interfaceName, properties);
    LOG_ERROR("cnaGetIPProperties: IP properties are not available outside demo mode");
    return CNA_STATUS_NOT_SUPPORTED;
}

}  // namespace

extern "C" {

CNA_EXPORT uint32_t cnaGetIPProperties(const char* interfaceName, CNA_IP_PROPERTIES** properties) {
    return guardedWithSnapshot([&] { return getIPPropertiesChecked(interfaceName, properties); });
}

}  // extern "C"

}  // namespace cna
