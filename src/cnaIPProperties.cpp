// The IP configuration of one network interface, handed out as one block.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "cnaDemo.h"
#include "cnaInterfaces.h"
#include "cnaUtil.h"
#include "eventLog.h"
#include "globals.h"
#include "netzelapi.h"

namespace {

using PropertiesPtr = std::unique_ptr<DemoProperties, DemoPropertiesCloser>;

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

struct DemoListCounts {
    uint32_t ipv6Addresses = 0;
    uint32_t dhcpServers = 0;
    uint32_t dnsServers = 0;
};

// A missing count reads as 0; an absurd one means a corrupt file.
uint32_t readDemoListCount(DemoProperties* properties, uint32_t adapter, uint32_t port, const char* suffix,
                           uint32_t* count) {
    std::string key = demoPortKey(adapter, port, suffix);
    uint32_t value = 0;
    if (cnaDemoGetU32(properties, key, &value) != CNA_STATUS_OK) value = 0;
    if (value > kDemoMaxListEntries) {
        LOG_ERROR("Corrupt properties file: %s=%u is more than %u", key.c_str(), value, kDemoMaxListEntries);
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    }
    *count = value;
    return CNA_STATUS_OK;
}

uint32_t readDemoListCounts(DemoProperties* properties, uint32_t adapter, uint32_t port, DemoListCounts* counts) {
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
void readDemoList(DemoProperties* properties, uint32_t adapter, uint32_t port, const char* prefix, uint32_t count,
                  CNA_IPADDR* records) {
    for (uint32_t i = 0; i < count; ++i) {
        cnaDemoGetIPAddr(properties, demoPortKey(adapter, port, prefix + std::to_string(i)), &records[i]);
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

uint32_t getDemoIPProperties(const char* interfaceName, CNA_IP_PROPERTIES** properties) {
    PropertiesPtr file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t adapter = 0;
    uint32_t port = 0;
    uint32_t status = findDemoPortByInterfaceName(file.get(), interfaceName, &adapter, &port);
    if (status != CNA_STATUS_OK) return status;

    CNA_IP_PROPERTIES header = {};
    cnaDemoGetIPAddr(file.get(), demoPortKey(adapter, port, "if.ipv4.address"), &header.ipv4Address);
    cnaDemoGetIPAddr(file.get(), demoPortKey(adapter, port, "if.ipv4.mask"), &header.ipv4Mask);
    cnaDemoGetIPAddr(file.get(), demoPortKey(adapter, port, "if.ipv4.gateway"), &header.ipv4Gateway);
    cnaDemoGetIPAddr(file.get(), demoPortKey(adapter, port, "if.ipv6.gateway"), &header.ipv6Gateway);
    DemoListCounts counts;
    status = readDemoListCounts(file.get(), adapter, port, &counts);
    if (status != CNA_STATUS_OK) return status;

    std::unique_ptr<CNA_IP_PROPERTIES, FreeBlock> block(allocateBlock(counts));
    if (!block) return CNA_STATUS_NO_MEMORY;
    block->ipv4Address = header.ipv4Address;
    block->ipv4Mask = header.ipv4Mask;
    block->ipv4Gateway = header.ipv4Gateway;
    block->ipv6Gateway = header.ipv6Gateway;
    readDemoList(file.get(), adapter, port, "if.ipv6.address.", counts.ipv6Addresses, block->ipv6Addresses);
    readDemoList(file.get(), adapter, port, "if.dhcp.server.", counts.dhcpServers, block->dhcpServers);
    readDemoList(file.get(), adapter, port, "if.dns.server.", counts.dnsServers, block->dnsServers);
    *properties = block.release();
    return CNA_STATUS_OK;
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
    try {
        DemoCallScope scope;
        return getIPPropertiesChecked(interfaceName, properties);
    } catch (const std::bad_alloc&) {
        return CNA_STATUS_NO_MEMORY;
    } catch (...) {
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
}

}  // extern "C"
