// Demo branch of the IP properties export: the addresses and the three
// address lists of the interface's port, in one block for the caller.
#include "demo/ipProperties.h"

#include <cstddef>
#include <string>

#include "cnaAdapters.h"
#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "cnaUtil.h"
#include "demo/interfaces.h"

namespace cna::demo {

namespace {

// Read before the block is allocated, because the three counts together fix its size.
struct ListCounts {
    uint32_t ipv6Addresses = 0;
    uint32_t dhcpServers = 0;
    uint32_t dnsServers = 0;
};

// A missing count reads as 0; an absurd one means a corrupt file.
uint32_t readListCount(AgentProperties* properties, const DemoPort& place, const char* suffix, uint32_t* count) {
    // Only an absent key is turned into success. Any other failure, such as a count that
    // readBoundedCount rejects, is passed on and ends the whole call before a block is allocated.
    bool missing = false;
    uint32_t status = readBoundedCount(properties, place.key(suffix), kDemoMaxListEntries, count, &missing);
    return missing ? CNA_STATUS_OK : status;
}

uint32_t readListCounts(AgentProperties* properties, const DemoPort& place, ListCounts* counts) {
    uint32_t status = readListCount(properties, place, "if.ipv6.IPv6AddressCount", &counts->ipv6Addresses);
    if (status == CNA_STATUS_OK) status = readListCount(properties, place, "if.DHCPServerCount", &counts->dhcpServers);
    if (status == CNA_STATUS_OK) status = readListCount(properties, place, "if.DNSServerCount", &counts->dnsServers);
    return status;
}

// Records of one list; a missing entry stays a zero record.
void readList(AgentProperties* properties, const DemoPort& place, const char* prefix, uint32_t count,
              CNA_IPADDR* records) {
    // Entries are numbered from 0: the prefix "if.dns.server." with a count of 2 reads
    // "if.dns.server.0" and "if.dns.server.1". Each lands at its own index, so a missing entry
    // leaves a gap and does not shift the later ones.
    for (uint32_t i = 0; i < count; ++i) {
        cnaDemoGetIPAddr(properties, place.key(prefix + std::to_string(i)), &records[i]);
    }
}

// The header and the three arrays in one block; the arrays follow the header
// in the order IPv6 addresses, DHCP servers, DNS servers.
CallerBlock<CNA_IP_PROPERTIES> allocateBlock(const ListCounts& counts) {
    // The first operand is widened so that the whole sum is done in size_t and not in 32 bits.
    size_t records = size_t{counts.ipv6Addresses} + counts.dhcpServers + counts.dnsServers;
    size_t size = sizeof(CNA_IP_PROPERTIES) + records * sizeof(CNA_IPADDR);
    CallerBlock<CNA_IP_PROPERTIES> block(static_cast<CNA_IP_PROPERTIES*>(CoreMallocZeroed(size)));
    if (!block) return block;
    auto* arrays =
        reinterpret_cast<CNA_IPADDR*>(reinterpret_cast<unsigned char*>(block.get()) + sizeof(CNA_IP_PROPERTIES));
    block->totalSize = static_cast<uint32_t>(size);
    block->ipv6AddressCount = counts.ipv6Addresses;
    block->dhcpServerCount = counts.dhcpServers;
    block->dnsServerCount = counts.dnsServers;
    // With 2 IPv6 addresses, 1 DHCP server and 3 DNS servers the block holds 6 records,
    // dhcpServers starts at record 2 and dnsServers at record 3. An empty list still gets a
    // pointer that is not null, so the counts alone tell whether there is anything to read.
    block->ipv6Addresses = arrays;
    block->dhcpServers = arrays + counts.ipv6Addresses;
    block->dnsServers = arrays + counts.ipv6Addresses + counts.dhcpServers;
    return block;
}

// Reads the fixed addresses and the counts first and allocates afterwards. The caller's pointer is
// set only at the end, when ownership of the block passes to the caller; on failure it stays
// untouched.
uint32_t readIPProperties(AgentProperties* file, const DemoPort& place, CNA_IP_PROPERTIES** properties) {
    CNA_IP_PROPERTIES header = {};
    cnaDemoGetIPAddr(file, place.key("if.ipv4.address"), &header.ipv4Address);
    cnaDemoGetIPAddr(file, place.key("if.ipv4.mask"), &header.ipv4Mask);
    cnaDemoGetIPAddr(file, place.key("if.ipv4.gateway"), &header.ipv4Gateway);
    cnaDemoGetIPAddr(file, place.key("if.ipv6.gateway"), &header.ipv6Gateway);
    ListCounts counts;
    uint32_t status = readListCounts(file, place, &counts);
    if (status != CNA_STATUS_OK) return status;

    CallerBlock<CNA_IP_PROPERTIES> block = allocateBlock(counts);
    if (!block) return CNA_STATUS_NO_MEMORY;
    // Copied field by field, because assigning the whole header would wipe the size, counts and
    // list pointers that allocateBlock has set.
    block->ipv4Address = header.ipv4Address;
    block->ipv4Mask = header.ipv4Mask;
    block->ipv4Gateway = header.ipv4Gateway;
    block->ipv6Gateway = header.ipv6Gateway;
    readList(file, place, "if.ipv6.address.", counts.ipv6Addresses, block->ipv6Addresses);
    readList(file, place, "if.dhcp.server.", counts.dhcpServers, block->dhcpServers);
    readList(file, place, "if.dns.server.", counts.dnsServers, block->dnsServers);
    *properties = block.release();
    return CNA_STATUS_OK;
}

}  // namespace

// The lists lie inside the returned block and their pointers lead into it, so they live exactly as
// long as the block and are not released separately.
uint32_t getIPProperties(const char* interfaceName, CNA_IP_PROPERTIES** properties) {
    return readInterfacePort(interfaceName, [properties](AgentProperties* file, const DemoPort& place) {
        return readIPProperties(file, place, properties);
    });
}

}  // namespace cna::demo
