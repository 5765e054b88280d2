// The IP properties block of an interface, through the C interface, on a
// demo machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/test_env.h"

namespace {

using testenv::portKey;
using testenv::withoutKeys;
using testenv::withValue;

// Adapter 1, port 0 ("eth2") with a full IP configuration.
std::string configured() {
    std::string text = testenv::demoMachineText(2, 2);
    const std::pair<const char*, const char*> keys[] = {
        {"if.ipv4.address", "192.168.10.5"},
        {"if.ipv4.mask", "255.255.255.0"},
        {"if.ipv4.gateway", "192.168.10.1"},
        {"if.ipv6.gateway", "fe80::1"},
        {"if.ipv6.IPv6AddressCount", "2"},
        {"if.ipv6.address.0", "2001:db8::5"},
        {"if.ipv6.address.1", "fe80::20e:1eff:fe01:10"},
        {"if.DHCPServerCount", "1"},
        {"if.dhcp.server.0", "192.168.10.2"},
        {"if.DNSServerCount", "3"},
        {"if.dns.server.0", "8.8.8.8"},
        {"if.dns.server.1", "2001:4860:4860::8888"},
        {"if.dns.server.2", "9.9.9.9"},
    };
    // Each pass works on the text the pass before produced, so all keys end up in one machine
    // text. Other tests start from it and change single keys.
    for (const auto& [suffix, value] : keys) text = withValue(text, portKey(1, 0, suffix), value);
    return text;
}

// The bytes go in as written, first number first, and everything else stays zero. That lets a
// whole record be compared with memcmp, unused bytes and prefix length included.
CNA_IPADDR v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    CNA_IPADDR ip = {};
    ip.address[0] = a;
    ip.address[1] = b;
    ip.address[2] = c;
    ip.address[3] = d;
    ip.kind = CNA_IPADDR_KIND_IPV4;
    return ip;
}

std::string text(const CNA_IPADDR& ip) { return ip.kind == 0 ? "<none>" : cnaIPAddrToStr(ip); }

// Stricter than a look at kind: a record with kind 0 but leftover address bytes does not pass.
bool isZero(const CNA_IPADDR& ip) {
    static const CNA_IPADDR zero = {};
    return std::memcmp(&ip, &zero, sizeof ip) == 0;
}

const CNA_IPADDR* pastHeader(const CNA_IP_PROPERTIES* block) {
    return reinterpret_cast<const CNA_IPADDR*>(reinterpret_cast<const char*>(block) + sizeof(CNA_IP_PROPERTIES));
}

class GetIPProperties : public testenv::DemoTest {};

}  // namespace

// ------------------------------------------------------------ prologue

TEST_F(GetIPProperties, ArgumentsAreTestedBeforeTheLoadedFlag) {
    // Nothing is loaded here. The null arguments still give INVALID_PARAMETER, so they are looked
    // at first; only the third call, with both arguments good, gets as far as NOT_LOADED.
    CNA_IP_PROPERTIES* block = nullptr;
    EXPECT_EQ(cnaGetIPProperties(nullptr, &block), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetIPProperties("eth0", nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetIPProperties("eth0", &block), CNA_STATUS_NOT_LOADED);
}

TEST_F(GetIPProperties, NamesThatCannotBeInterfaceNamesAreRefused) {
    loadText(testenv::demoMachineText(1, 1));
    const std::string tooLong(128, 'a');
    for (const char* name : {"", ".", "..", "../etc", "a b", tooLong.c_str()}) {
        // Starting from a non-null marker shows that the call itself clears the pointer on
        // refusal. The status is OUT_OF_RANGE rather than NOT_FOUND because the name is judged by
        // its form, not by whether a port has it.
        CNA_IP_PROPERTIES* block = reinterpret_cast<CNA_IP_PROPERTIES*>(machine_.get());
        EXPECT_EQ(cnaGetIPProperties(name, &block), CNA_STATUS_OUT_OF_RANGE) << name;
        EXPECT_EQ(block, nullptr);
    }
}

// Without a simulated machine neither adapter list knows the name: an
// empty block.
TEST_F(GetIPProperties, OutsideDemoModeAnUnknownInterfaceHasAnEmptyBlock) {
    // The library still loads with demo mode off, and the call then takes the adapter-list path:
    // an unknown name is no error there, while the demo path answers NOT_FOUND.
    loadText("host.demomode=0\n");
    CNA_IP_PROPERTIES* block = reinterpret_cast<CNA_IP_PROPERTIES*>(machine_.get());
    ASSERT_EQ(cnaGetIPProperties("eth0", &block), CNA_STATUS_OK);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->totalSize, sizeof(CNA_IP_PROPERTIES));
    EXPECT_EQ(block->ipv6AddressCount + block->dhcpServerCount + block->dnsServerCount, 0u);
    cnaFreeMem(block);
}

// ------------------------------------------------------------ demo block

TEST_F(GetIPProperties, DemoBlockHoldsHeaderAndThreeArraysInOrder) {
    loadText(configured());
    CNA_IP_PROPERTIES* block = nullptr;
    ASSERT_EQ(cnaGetIPProperties("eth2", &block), CNA_STATUS_OK);
    ASSERT_NE(block, nullptr);

    // Two IPv6 addresses, one DHCP server and three DNS servers make 6 records. With no gaps
    // between the arrays, IPv6 holds records 0 and 1, DHCP record 2, and DNS records 3 to 5.
    EXPECT_EQ(block->totalSize, sizeof(CNA_IP_PROPERTIES) + 6 * sizeof(CNA_IPADDR));
    EXPECT_EQ(block->reserved, 0u);
    EXPECT_EQ(block->reserved2, 0u);
    const CNA_IPADDR address = v4(192, 168, 10, 5);
    EXPECT_EQ(std::memcmp(&block->ipv4Address, &address, sizeof address), 0);
    EXPECT_EQ(text(block->ipv4Mask), "255.255.255.0");
    EXPECT_EQ(text(block->ipv4Gateway), "192.168.10.1");
    EXPECT_EQ(block->ipv6Gateway.kind, CNA_IPADDR_KIND_IPV6);
    // fe80::1 written out is fe 80, thirteen zero bytes and 01, so bytes 0 and 15 show that the
    // address is stored first byte first.
    EXPECT_EQ(block->ipv6Gateway.address[0], 0xfe);
    EXPECT_EQ(block->ipv6Gateway.address[15], 0x01);
    EXPECT_STREQ(block->zoneIndex, "");

    ASSERT_EQ(block->ipv6AddressCount, 2u);
    ASSERT_EQ(block->dhcpServerCount, 1u);
    ASSERT_EQ(block->dnsServerCount, 3u);
    EXPECT_EQ(block->ipv6Addresses, pastHeader(block));
    EXPECT_EQ(block->dhcpServers, block->ipv6Addresses + 2);
    EXPECT_EQ(block->dnsServers, block->dhcpServers + 1);

    EXPECT_EQ(block->ipv6Addresses[0].kind, CNA_IPADDR_KIND_IPV6);
    EXPECT_EQ(block->ipv6Addresses[0].address[1], 0x01);  // 2001:db8::5
    EXPECT_EQ(block->ipv6Addresses[0].address[15], 0x05);
    EXPECT_EQ(block->ipv6Addresses[1].address[0], 0xfe);
    EXPECT_EQ(text(block->dhcpServers[0]), "192.168.10.2");
    EXPECT_EQ(text(block->dnsServers[0]), "8.8.8.8");
    EXPECT_EQ(block->dnsServers[1].kind, CNA_IPADDR_KIND_IPV6);
    EXPECT_EQ(text(block->dnsServers[2]), "9.9.9.9");
    EXPECT_EQ(cnaFreeMem(block), CNA_STATUS_OK);
}

TEST_F(GetIPProperties, MatchesTheLowerCaseNameKeyOnly) {
    std::string t = configured();
    // "name" and "Name" are separate keys, and both are set so that reading the wrong one would
    // show. The last call below adds that the value is compared with case: {lower} does not find
    // {LOWER}.
    t = withValue(t, portKey(1, 0, "name"), "{LOWER}");
    t = withValue(t, portKey(1, 0, "Name"), "{UPPER}");
    loadText(t);
    CNA_IP_PROPERTIES* block = nullptr;
    ASSERT_EQ(cnaGetIPProperties("{LOWER}", &block), CNA_STATUS_OK);
    EXPECT_EQ(block->dnsServerCount, 3u);
    cnaFreeMem(block);
    block = reinterpret_cast<CNA_IP_PROPERTIES*>(machine_.get());
    EXPECT_EQ(cnaGetIPProperties("{UPPER}", &block), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(cnaGetIPProperties("{lower}", &block), CNA_STATUS_NOT_FOUND);
}

TEST_F(GetIPProperties, MissingKeysGiveZeroRecordsAndCounts) {
    loadText(testenv::demoMachineText(1, 1));
    CNA_IP_PROPERTIES* block = nullptr;
    ASSERT_EQ(cnaGetIPProperties("eth0", &block), CNA_STATUS_OK);
    EXPECT_EQ(block->totalSize, sizeof(CNA_IP_PROPERTIES));
    EXPECT_TRUE(isZero(block->ipv4Address) && isZero(block->ipv4Mask) && isZero(block->ipv4Gateway) &&
                isZero(block->ipv6Gateway));
    EXPECT_EQ(block->ipv6AddressCount + block->dhcpServerCount + block->dnsServerCount, 0u);
    // Empty arrays point just past the header.
    EXPECT_EQ(block->ipv6Addresses, pastHeader(block));
    EXPECT_EQ(block->dhcpServers, pastHeader(block));
    EXPECT_EQ(block->dnsServers, pastHeader(block));
    cnaFreeMem(block);
}

TEST_F(GetIPProperties, CountWithMissingEntriesGivesZeroRecords) {
    std::string t = testenv::demoMachineText(1, 1);
    t = withValue(t, portKey(0, 0, "if.DNSServerCount"), "2");
    t = withValue(t, portKey(0, 0, "if.dns.server.0"), "10.0.0.53");
    t = withValue(t, portKey(0, 0, "if.ipv6.IPv6AddressCount"), "1");
    t = withValue(t, portKey(0, 0, "if.ipv6.address.0"), "not-an-address");
    loadText(t);
    CNA_IP_PROPERTIES* block = nullptr;
    ASSERT_EQ(cnaGetIPProperties("eth0", &block), CNA_STATUS_OK);
    // The count decides the size of the array, not the entries found. The absent second DNS server
    // and the unreadable IPv6 text each keep a zeroed record, so record i still belongs to key i,
    // and the block holds 2 + 1 = 3 records.
    ASSERT_EQ(block->dnsServerCount, 2u);
    EXPECT_EQ(text(block->dnsServers[0]), "10.0.0.53");
    EXPECT_TRUE(isZero(block->dnsServers[1]));
    ASSERT_EQ(block->ipv6AddressCount, 1u);
    EXPECT_EQ(block->ipv6Addresses[0].kind, CNA_IPADDR_KIND_NONE);
    EXPECT_EQ(block->totalSize, sizeof(CNA_IP_PROPERTIES) + 3 * sizeof(CNA_IPADDR));
    cnaFreeMem(block);
}

TEST_F(GetIPProperties, FailuresHandOutNoBlock) {
    struct Case {
        const char* what;
        std::string text;
        const char* name;
        uint32_t status;
    };
    std::string base = configured();
    // Each case departs in one point from a call that would succeed. A count beyond the accepted
    // limit gets the same status as a missing adapter count: 5000 DHCP servers fail, while
    // LargestSaneListsAreHandedOut passes with 4096 DNS servers.
    const Case cases[] = {
        {"no port has the name", base, "eth9", CNA_STATUS_NOT_FOUND},
        {"adapter count missing", withoutKeys(base, {"host.cna.ethernet.hba.count"}), "eth2",
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND},
        {"absurd adapter count", withValue(base, "host.cna.ethernet.hba.count", "100000"), "eth2",
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND},
        {"absurd port count", withValue(base, "host.cna.ethernet.hba.0.port.count", "4294967295"), "eth2",
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND},
        {"absurd IPv6 count", withValue(base, portKey(1, 0, "if.ipv6.IPv6AddressCount"), "4294967295"), "eth2",
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND},
        {"absurd DHCP count", withValue(base, portKey(1, 0, "if.DHCPServerCount"), "5000"), "eth2",
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND},
        {"absurd DNS count", withValue(base, portKey(1, 0, "if.DNSServerCount"), "0x7fffffff"), "eth2",
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND},
    };
    for (const auto& c : cases) {
        loadText(c.text);
        CNA_IP_PROPERTIES* block = reinterpret_cast<CNA_IP_PROPERTIES*>(machine_.get());
        EXPECT_EQ(cnaGetIPProperties(c.name, &block), c.status) << c.what;
        EXPECT_EQ(block, nullptr) << c.what;
        // The library is unloaded after each case so that the next loadText begins from the
        // unloaded state with its own text.
        cnaFreeLibrary();
    }
}

TEST_F(GetIPProperties, LargestSaneListsAreHandedOut) {
    // Only the last of the 4096 entries is given a value, so the check on record 4095 shows that
    // the full range is read and that the gaps before it do no harm.
    std::string t = withValue(testenv::demoMachineText(1, 1), portKey(0, 0, "if.DNSServerCount"), "4096");
    t = withValue(t, portKey(0, 0, "if.dns.server.4095"), "1.2.3.4");
    loadText(t);
    CNA_IP_PROPERTIES* block = nullptr;
    ASSERT_EQ(cnaGetIPProperties("eth0", &block), CNA_STATUS_OK);
    EXPECT_EQ(block->totalSize, sizeof(CNA_IP_PROPERTIES) + 4096 * sizeof(CNA_IPADDR));
    EXPECT_EQ(text(block->dnsServers[4095]), "1.2.3.4");
    cnaFreeMem(block);
}

TEST_F(GetIPProperties, AdapterWithoutPortCountIsSkippedAndSearchGoesOn) {
    // Adapter 0 loses its port count, so its ports are passed over and eth0 is not found, yet eth2
    // on adapter 1 is. An absurd port count on the same adapter is treated differently: it ends
    // the search with an error, as FailuresHandOutNoBlock shows.
    loadText(withoutKeys(configured(), {"host.cna.ethernet.hba.0.port.count"}));
    CNA_IP_PROPERTIES* block = nullptr;
    EXPECT_EQ(cnaGetIPProperties("eth0", &block), CNA_STATUS_NOT_FOUND);
    ASSERT_EQ(cnaGetIPProperties("eth2", &block), CNA_STATUS_OK);
    EXPECT_EQ(block->dnsServerCount, 3u);
    cnaFreeMem(block);
}

TEST_F(GetIPProperties, TheFirstPortWithTheNameAnswers) {
    std::string t = configured();
    // Both ports of adapter 1 now answer to eth2 but differ in their DNS count. Getting 3 and not
    // 1 means that port 0 is tried before port 1 and that the search stops at the first match.
    t = withValue(t, portKey(1, 1, "name"), "eth2");
    t = withValue(t, portKey(1, 1, "if.DNSServerCount"), "1");
    loadText(t);
    CNA_IP_PROPERTIES* block = nullptr;
    ASSERT_EQ(cnaGetIPProperties("eth2", &block), CNA_STATUS_OK);
    EXPECT_EQ(block->dnsServerCount, 3u);
    cnaFreeMem(block);
}

TEST_F(GetIPProperties, UnreadablePropertiesFileIsAccessDenied) {
    loadText(configured());
    // The file goes away only after a successful load, so ACCESS_DENIED shows that the call reads
    // the file again instead of relying on what the load saw.
    ASSERT_EQ(::unlink(machine_->path().c_str()), 0);
    CNA_IP_PROPERTIES* block = reinterpret_cast<CNA_IP_PROPERTIES*>(machine_.get());
    EXPECT_EQ(cnaGetIPProperties("eth2", &block), CNA_STATUS_ACCESS_DENIED);
    EXPECT_EQ(block, nullptr);
}
