// The IP properties of an interface on a simulated machine: the two IP
// Helper lists merged into one block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// An unset record (kind 0) becomes "-", so a test can tell it from an address that is set but
// zero, which prints as 0.0.0.0.
std::string text(const CNA_IPADDR& address) {
    if (address.kind == 0) return "-";
    return cnaIPAddrToStr(address);
}

std::vector<std::string> texts(const CNA_IPADDR* records, uint32_t count) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(text(records[i]));
    return out;
}

// Gives the place right behind the header as a record pointer, so the offset of an array can be
// counted in records: adding 2 skips two addresses, not two bytes.
const CNA_IPADDR* arraysOf(const CNA_IP_PROPERTIES* block) {
    return reinterpret_cast<const CNA_IPADDR*>(reinterpret_cast<const char*>(block) + sizeof(CNA_IP_PROPERTIES));
}

class IPPropertiesOnHost : public testenv::HostTest {
protected:
    // The block of an interface; empty when the call fails.
    std::unique_ptr<CNA_IP_PROPERTIES, decltype(&cnaFreeMem)> block(const std::string& name, uint32_t status) {
        // The fixture's own address serves as a non-null marker that is never read through. If a
        // failing call left the pointer alone, the null check below would catch it.
        CNA_IP_PROPERTIES* raw = reinterpret_cast<CNA_IP_PROPERTIES*>(this);
        EXPECT_EQ(cnaGetIPProperties(name.c_str(), &raw), status);
        if (status != CNA_STATUS_OK) {
            EXPECT_EQ(raw, nullptr);
            // A failed EXPECT does not stop the test, so the marker is dropped here; otherwise the
            // returned owner would hand the fixture's address to cnaFreeMem.
            raw = nullptr;
        }
        return {raw, &cnaFreeMem};
    }
};

TEST_F(IPPropertiesOnHost, TheBlockMergesBothAdapterLists) {
    host.adapter("SN1").ports(1);
    host.port("SN1/0")
        .ipv4("192.0.2.7/24", "192.0.2.1")
        .ipv4("198.51.100.8/25")
        .ipv6("2001:db8::7/64", "fe80::1")
        .ipv6("2001:db8::8/64")
        .dns("192.0.2.53")
        .dns("2001:db8::53")
        .dns("198.51.100.53")
        .dhcp("192.0.2.67", "2001:db8::67");
    start();
    auto b = block(host.port("SN1/0").guid(), CNA_STATUS_OK);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(text(b->ipv4Address), "192.0.2.7");  // the first IPv4 address only
    EXPECT_EQ(b->ipv4Address.kind, CNA_IPADDR_KIND_IPV4);
    EXPECT_EQ(text(b->ipv4Mask), "255.255.255.0");  // its mask, from the older list
    EXPECT_EQ(text(b->ipv4Gateway), "192.0.2.1");
    EXPECT_EQ(text(b->ipv6Gateway), "fe80::1");
    EXPECT_EQ(b->ipv6Gateway.kind, CNA_IPADDR_KIND_IPV6);
    EXPECT_EQ(texts(b->ipv6Addresses, b->ipv6AddressCount), (std::vector<std::string>{"2001:db8::7", "2001:db8::8"}));
    EXPECT_EQ(texts(b->dhcpServers, b->dhcpServerCount), (std::vector<std::string>{"192.0.2.67", "2001:db8::67"}));
    EXPECT_EQ(texts(b->dnsServers, b->dnsServerCount),
              (std::vector<std::string>{"192.0.2.53", "2001:db8::53", "198.51.100.53"}));
    // One block: the header, then the IPv6, DHCP and DNS records.
    EXPECT_EQ(b->totalSize, sizeof(CNA_IP_PROPERTIES) + 7 * sizeof(CNA_IPADDR));
    EXPECT_EQ(b->ipv6Addresses, arraysOf(b.get()));
    // Two IPv6 records come first, so DHCP starts at record 2; two DHCP records put DNS at record
    // 4, and its three records end the block at record 7, the figure in the size check.
    EXPECT_EQ(b->dhcpServers, arraysOf(b.get()) + 2);
    EXPECT_EQ(b->dnsServers, arraysOf(b.get()) + 4);
    // The address was configured as /64, but the record carries the address alone and leaves the
    // prefix length at 0.
    EXPECT_EQ(b->ipv6Addresses[0].prefixLength, 0);
    EXPECT_EQ(std::string(b->zoneIndex), std::to_string(host.port("SN1/0").model().ifIndex));
    EXPECT_EQ(b->reserved + b->reserved2, 0u);
}

TEST_F(IPPropertiesOnHost, WithoutIPv6TheArrayIsEmptyAndPointsPastTheHeader) {
    host.adapter("SN1").ports(1);
    host.port("SN1/0").ipv4("192.0.2.7/24");
    host.port("SN1/0").model().ipv6 = false;
    start();
    auto b = block(host.port("SN1/0").guid(), CNA_STATUS_OK);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ipv6AddressCount, 0u);
    // A count of 0 does not mean a null array: the pointer equals the end of the block, so a
    // reader must go by the count before touching a record.
    EXPECT_EQ(b->ipv6Addresses, arraysOf(b.get()));
    EXPECT_EQ(b->ipv6Gateway.kind, 0);
    // The older list names no gateway as 0.0.0.0, and that is what it gives.
    EXPECT_EQ(b->ipv4Gateway.kind, CNA_IPADDR_KIND_IPV4);
    EXPECT_EQ(text(b->ipv4Gateway), "0.0.0.0");
    EXPECT_EQ(b->totalSize, sizeof(CNA_IP_PROPERTIES));
}

// Older systems give the short entries: the gateways and DHCP servers come
// from the adapter-information list, its placeholders left out.
TEST_F(IPPropertiesOnHost, ShortEntriesTakeTheDhcpServersFromTheOlderList) {
    host.adapter("SN1").ports(1);
    host.os(5, 2);
    host.port("SN1/0").ipv4("192.0.2.7/24", "192.0.2.1").ipv6("2001:db8::7/64", "fe80::1").dhcp("192.0.2.67");
    host.port("SN1/0").model().ip.infoDhcp =
        std::vector<std::string>{"0.0.0.0", "255.255.255.255", "", "192.0.2.67", "192.0.2.68"};
    start();
    auto b = block(host.port("SN1/0").guid(), CNA_STATUS_OK);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(texts(b->dhcpServers, b->dhcpServerCount), (std::vector<std::string>{"192.0.2.67", "192.0.2.68"}));
    EXPECT_EQ(text(b->ipv4Gateway), "192.0.2.1");
    // The fe80::1 gateway configured above is not reported with the short entries, while the IPv6
    // address itself still is.
    EXPECT_EQ(b->ipv6Gateway.kind, 0);
    EXPECT_EQ(b->ipv6AddressCount, 1u);
}

// A name neither list knows (an unknown one, or a slave out of the IP
// stack) gives an empty block.
TEST_F(IPPropertiesOnHost, AnInterfaceNeitherListKnowsHasAnEmptyBlock) {
    host.adapter("SN1").ports(2);
    host.team(1, 2, {"SN1/0", "SN1/1"});
    host.port("SN1/0").ipv4("192.0.2.7/24");
    start();
    for (const std::string& name : {std::string("{5EA70001-0000-0000-0000-0000000000FF}"), host.port("SN1/0").guid()}) {
        SCOPED_TRACE(name);
        auto b = block(name, CNA_STATUS_OK);
        ASSERT_NE(b, nullptr);
        // The comparison covers the whole header, so zone index, counts, address records and
        // reserved fields all have to be zero. The three pointers depend on where the block lies
        // and are therefore taken from it.
        CNA_IP_PROPERTIES expected = {};
        expected.totalSize = sizeof(CNA_IP_PROPERTIES);
        expected.ipv6Addresses = expected.dhcpServers = expected.dnsServers =
            const_cast<CNA_IPADDR*>(arraysOf(b.get()));
        EXPECT_EQ(std::memcmp(b.get(), &expected, sizeof expected), 0);
    }
}

TEST_F(IPPropertiesOnHost, AListThatCannotBeHadHandsOutNoBlock) {
    host.adapter("SN1").ports(1);
    host.port("SN1/0").ipv4("192.0.2.7/24");
    start();
    const struct {
        const char* address;
        const char* value;
        const char* logged;
    } cases[] = {
        {"iphelper.addresses", "fail", "getEnetAdapterAddresses() failed with status 14"},
        {"iphelper.addresses", "grow", "GetAdaptersAddresses() call failed with error 111"},
        {"iphelper.info", "fail:1168", "GetAdaptersInfo() failed with error 1168"},
        {"iphelper.info", "grow", "GetAdaptersInfo() failed with error 111"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.value);
        setFault(c.address, c.value);
        LogCapture log;
        block(host.port("SN1/0").guid(), CNA_STATUS_SYSTEM_CALL_FAILED);
        EXPECT_TRUE(log.has(c.logged));
        // Each fault is removed before the next case, and the library is not reloaded, so the last
        // call also shows that a failed list leaves nothing behind that spoils later calls.
        change([](sim::Host& machine) { machine.faults.clearAll(); });
    }
    EXPECT_NE(block(host.port("SN1/0").guid(), CNA_STATUS_OK), nullptr);
}

}  // namespace
