// The shipped demo machine: two adapters with two ports each, carrying
// every key the library's demo branches read, with values that agree with
// each other.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cnactl_runner.h"
#include "support/test_env.h"

namespace {

// The expected shape of the demo machine. The loops below build the key names from these two
// numbers, so adding an adapter or a port to the demo data means changing them too.
constexpr int kAdapters = 2;
constexpr int kPorts = 2;

// The key grammar of the properties file, by where a key lives.
const char* const kAdapterKeys[] = {"hba.alias", "hba.FirmwareVersion", "hba.OptionRomVersion", "port.count"};
// Values of the whole adapter that are looked up under its port 0. Some also appear in the port
// list, which does no harm because expected keys are kept in a set. "beacon", "DriverDescription"
// and "DriverVersion" appear only here, so the same key under port 1 would be reported as outside
// the grammar.
const char* const kAdapterWidePort0Keys[] = {
    "serial", "beacon", "Name", "DriverName", "DriverDescription", "DriverProvider", "DriverVersion"};
// Required under every port and written relative to the port's prefix. Lookups are case-sensitive,
// so "name" and "Name" are two separate keys and both must be present.
const char* const kPortKeys[] = {"serial",
                                 "name",
                                 "Name",
                                 "Description",
                                 "Status",
                                 "IfType",
                                 "ifindex",
                                 "mac.address",
                                 "assigned.mac.address",
                                 "port.alias",
                                 "DriverName",
                                 "DriverProvider",
                                 "Date",
                                 "IsTeam",
                                 "IsVLAN",
                                 "IsSlave",
                                 "BusNo",
                                 "DeviceNo",
                                 "FunctionNo",
                                 "IRQ",
                                 "MemoryAddrBase",
                                 "MemoryAddrEnd",
                                 "if.ipv4.address",
                                 "if.ipv4.mask",
                                 "if.ipv4.gateway",
                                 "if.ipv6.IPv6AddressCount",
                                 "if.ipv6.gateway",
                                 "if.DHCPServerCount",
                                 "if.DNSServerCount",
                                 "link.status",
                                 "link.speed",
                                 "link.duplex",
                                 "link.flowControlEnabled",
                                 "flowControl",
                                 "flowControlEnabled",
                                 "priorityFlowControl",
                                 "giantSendOffload",
                                 "headerDataSplit",
                                 "headerDataSplitEnabled",
                                 "interruptModerationEnabled",
                                 "ipv4.lsoEnabled",
                                 "ipv4.v2.lsoEnabled",
                                 "ipv6.v2.lsoEnabled",
                                 "jumbo.rxEnabled",
                                 "jumbo.rxMaxSize",
                                 "jumbo.txEnabled",
                                 "jumbo.txMaxSize",
                                 "promiscuousModeEnabled",
                                 "rateControlEnabled",
                                 "rssEnabled",
                                 "rxCompletionQueueSize",
                                 "txWorkQueueSize",
                                 "tcp.ipv4.checksumOptions",
                                 "tcp.ipv6.checksumOptions",
                                 "udp.ipv4.checksumOptions",
                                 "udp.ipv6.checksumOptions",
                                 "wol.enabled",
                                 "wol.wakeupEvents"};
// Lists: the count key and the pattern of its entries.
const std::pair<const char*, const char*> kPortLists[] = {{"if.ipv6.IPv6AddressCount", "if.ipv6.address."},
                                                          {"if.DHCPServerCount", "if.dhcp.server."},
                                                          {"if.DNSServerCount", "if.dns.server."}};
// The counters follow the port prefix and "stats.gmac.", and both ports of both adapters must
// carry the full set.
const char* const kStatistics[] = {"rxAlignError",
                                   "rxBroadcastPkts",
                                   "rxControlPkts",
                                   "rxDropEvents",
                                   "rxFCSerrorPkts",
                                   "rxInternalMACError",
                                   "rxJabberPkts",
                                   "rxLengthError",
                                   "rxMulticastPkts",
                                   "rxOctets",
                                   "rxOctetsOK",
                                   "rxOversizePkts",
                                   "rxPausePkts",
                                   "rxPkts",
                                   "rxPkts64Octets",
                                   "rxPkts65to127Octets",
                                   "rxPkts128to255Octets",
                                   "rxPkts256to511Octets",
                                   "rxPkts512to1023Octets",
                                   "rxPkts1024to1518Octets",
                                   "rxPkts1519toMaxOctets",
                                   "rxPktsOK",
                                   "rxSymbolError",
                                   "rxUndersizeFCSerrorPkts",
                                   "rxUndersizePkts",
                                   "rxUnicastPkts",
                                   "txBroadcastPkts",
                                   "txControlPkts",
                                   "txMulticastPkts",
                                   "txOctets",
                                   "txOversizePkts",
                                   "txPausePkts",
                                   "txPkts",
                                   "txPkts64Octets",
                                   "txPkts65to127Octets",
                                   "txPkts128to255Octets",
                                   "txPkts256to511Octets",
                                   "txPkts512to1023Octets",
                                   "txPkts1024to1518Octets",
                                   "txPkts1519toMaxOctets",
                                   "txUndersizePkts",
                                   "txUnicastPkts"};
// A subset of the port keys whose values must be true, false, 0 or 1. A new switch has to be added
// to the port list as well, or its key is reported as unknown.
const char* const kBooleanKeys[] = {"link.flowControlEnabled",
                                    "headerDataSplitEnabled",
                                    "interruptModerationEnabled",
                                    "ipv4.lsoEnabled",
                                    "ipv4.v2.lsoEnabled",
                                    "ipv6.v2.lsoEnabled",
                                    "jumbo.rxEnabled",
                                    "jumbo.txEnabled",
                                    "promiscuousModeEnabled",
                                    "rateControlEnabled",
                                    "rssEnabled",
                                    "wol.enabled",
                                    "IsTeam",
                                    "IsVLAN",
                                    "IsSlave"};
const char* const kChecksumKeys[] = {"tcp.ipv4.checksumOptions", "tcp.ipv6.checksumOptions", "udp.ipv4.checksumOptions",
                                     "udp.ipv6.checksumOptions"};

// The three prefix builders end in a dot, so a key can be appended directly: port(1, 0) + "serial"
// is "host.cna.ethernet.hba.1.port.0.serial".
std::string hba(int a) { return "host.cna.ethernet.hba." + std::to_string(a) + "."; }
std::string port(int a, int p) { return hba(a) + "port." + std::to_string(p) + "."; }
// The Fibre Channel names live under a root of their own, not below the Ethernet port.
std::string fcPort(int a, int p) { return "host.cna.fc.hba." + std::to_string(a) + ".port." + std::to_string(p) + "."; }

// Loads the properties into a map and records which keys a test has asked for. GoogleTest creates
// a new fixture object for each test, so the keys recorded by one test do not count for another.
class DemoData : public ::testing::Test {
protected:
    // The ASSERT checks stop the loading at the first malformed line, and GoogleTest then skips
    // the test body, so no test runs on half-read data.
    void SetUp() override {
        std::istringstream lines(testenv::readFile(cnactltest::sourceDemoFile()));
        std::string line;
        while (std::getline(lines, line)) {
            // Remembered separately because the map sorts its keys and loses the order of the
            // lines.
            if (firstLine_.empty()) firstLine_ = line;
            // Only the first equals sign separates, so a value may contain more of them. A blank
            // line or a comment has none and fails the next check.
            size_t equals = line.find('=');
            ASSERT_NE(equals, std::string::npos) << line;
            std::string key = line.substr(0, equals);
            // emplace keeps the old entry and reports false when the key exists. Without this
            // check the second of two equal keys would vanish silently.
            ASSERT_TRUE(values_.emplace(key, line.substr(equals + 1)).second) << "duplicate key " << key;
            // Catches blanks around the separator: "a = b" would give the key "a " and no lookup
            // would find it. Blanks in the value are allowed.
            ASSERT_EQ(key.find(' '), std::string::npos) << line;
        }
    }

    // Checks that a key exists and marks it as expected in one step, which is why some callers
    // ignore the result. A missing key is a non-fatal failure and yields a reference to a static
    // empty string, so the test can go on and report further missing keys.
    const std::string& value(const std::string& key) {
        static const std::string none;
        auto found = values_.find(key);
        EXPECT_NE(found, values_.end()) << "missing " << key;
        expected_.insert(key);
        return found == values_.end() ? none : found->second;
    }

    // Base 0 lets the text choose its base: "0x10" is 16, but "010" is octal 8. std::stoul throws
    // on a text without a number, so a missing numeric key ends the test after value() has
    // reported it.
    unsigned long number(const std::string& key) { return std::stoul(value(key), nullptr, 0); }

    std::string firstLine_;
    std::map<std::string, std::string> values_;
    std::set<std::string> expected_;  // keys the grammar accounts for
};

// The whole text must match, with exactly the given number of digits, so separators and capital
// letters are refused.
bool isHex(const std::string& text, size_t digits) {
    return std::regex_match(text, std::regex("[0-9a-f]{" + std::to_string(digits) + "}"));
}

// Sixteen bytes are enough for either family, and only the result of the conversion counts.
// inet_pton returns 1 for a valid address and takes no prefix length, so "fe80::1/64" is refused.
bool isAddress(const std::string& text) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, text.c_str(), bytes) == 1 || inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

// Works in both directions: the lookups fail for a key that is missing, and the loop at the end
// fails for a key that no lookup has marked.
TEST_F(DemoData, CarriesEveryKeyOfTheGrammarAndNothingElse) {
    EXPECT_EQ(firstLine_, "host.demomode=1");
    // Marked by hand, because the check above reads the stored first line and does not go through
    // value().
    expected_.insert("host.demomode");
    EXPECT_EQ(number("host.cna.ethernet.hba.count"), static_cast<unsigned long>(kAdapters));
    // Captures the adapter number and the twelve digits of the MAC, both of which are needed
    // below.
    const std::regex macAlias(R"(host\.cna\.ethernet\.hba\.(\d+)\.mac\.address\.([0-9a-f]{12})\.alias)");
    for (int a = 0; a < kAdapters; ++a) {
        for (const char* key : kAdapterKeys) value(hba(a) + key);
        EXPECT_EQ(number(hba(a) + "port.count"), static_cast<unsigned long>(kPorts));
        for (const char* key : kAdapterWidePort0Keys) value(port(a, 0) + key);
        std::set<std::string> macs;
        for (int p = 0; p < kPorts; ++p) {
            for (const char* key : kPortKeys) value(port(a, p) + key);
            for (const char* name : kStatistics) value(port(a, p) + "stats.gmac." + name);
            for (const auto& [countKey, entry] : kPortLists) {
                // Entries are numbered from 0 to count - 1. With a count of 2, entries 0 and 1
                // must exist and hold addresses, and entry 2 must not exist.
                unsigned long count = number(port(a, p) + countKey);
                EXPECT_GE(count, 1u) << port(a, p) << countKey << ": every list has an entry";
                for (unsigned long i = 0; i < count; ++i)
                    EXPECT_TRUE(isAddress(value(port(a, p) + entry + std::to_string(i))));
                // Asks the map directly, since value() would report the absent key as missing and
                // mark it as expected.
                EXPECT_EQ(values_.count(port(a, p) + entry + std::to_string(count)), 0u) << "entry past the count";
            }
            value(fcPort(a, p) + "wwnn");
            value(fcPort(a, p) + "wwpn");
            // Collected while walking the ports, so the set is complete before the aliases are
            // checked against it.
            macs.insert(value(port(a, p) + "mac.address"));
        }
        // At least one MAC alias per adapter, keyed by a MAC of its own ports.
        int aliases = 0;
        // An alias key contains a MAC address, so it cannot come from a fixed list and the whole
        // map is searched for the pattern.
        for (const auto& [key, text] : values_) {
            std::smatch match;
            // Aliases of the other adapter are left to that adapter's own round. An alias with an
            // adapter number beyond the expected ones is never marked, so the last loop reports
            // it.
            if (!std::regex_match(key, match, macAlias) || std::stoi(match[1]) != a) continue;
            EXPECT_TRUE(macs.count(match[2])) << key << " names a MAC of another adapter";
            expected_.insert(key);
            ++aliases;
        }
        EXPECT_GE(aliases, 1) << "adapter " << a;
    }
    for (const auto& [key, text] : values_) EXPECT_TRUE(expected_.count(key)) << "key outside the grammar: " << key;
}

TEST_F(DemoData, ValuesAgreeWithEachOther) {
    // Sets drop duplicates, so their sizes at the end show whether the values were distinct.
    std::set<std::string> macs, wwpns, names, serials, wwnns;
    std::set<unsigned long> ifindexes;
    for (int a = 0; a < kAdapters; ++a) {
        // Port 0 supplies the reference for the serial and the node name, and the port loop
        // compares every port with it.
        const std::string serial = value(port(a, 0) + "serial");
        const std::string wwnn = value(fcPort(a, 0) + "wwnn");
        serials.insert(serial);
        wwnns.insert(wwnn);
        EXPECT_TRUE(isHex(wwnn, 16)) << wwnn;
        // The limit counts characters without the terminator.
        EXPECT_LE(value(port(a, 0) + "DriverDescription").size(), 31u) << "fits the adapter record's field";
        for (int p = 0; p < kPorts; ++p) {
            const std::string at = port(a, p);
            EXPECT_EQ(value(at + "serial"), serial) << "one serial per adapter, under every port";
            EXPECT_EQ(value(fcPort(a, p) + "wwnn"), wwnn) << "one node name per adapter";
            const std::string mac = value(at + "mac.address");
            // Twelve plain lowercase digits, without the colons used in displayed addresses.
            EXPECT_TRUE(isHex(mac, 12)) << mac;
            EXPECT_TRUE(isHex(value(at + "assigned.mac.address"), 12));
            EXPECT_TRUE(isHex(value(fcPort(a, p) + "wwpn"), 16));
            macs.insert(mac);
            wwpns.insert(value(fcPort(a, p) + "wwpn"));
            // The interface enumeration reads "Name", the IP and driver
            // lookups "name": both name the same interface.
            EXPECT_EQ(value(at + "name"), value(at + "Name"));
            // A Linux interface name has at most 15 characters plus the terminator.
            EXPECT_LE(value(at + "name").size(), 15u);
            names.insert(value(at + "name"));
            ifindexes.insert(number(at + "ifindex"));
            // Port 0 must be function 0 and port 1 function 1 of its adapter.
            EXPECT_EQ(number(at + "FunctionNo"), static_cast<unsigned long>(p));
            // Strictly less, so an empty memory range fails.
            EXPECT_LT(number(at + "MemoryAddrBase"), number(at + "MemoryAddrEnd"));
            for (const char* key : kBooleanKeys)
                EXPECT_TRUE(std::regex_match(value(at + key), std::regex("true|false|0|1"))) << at << key;
            for (const char* key : kChecksumKeys) {
                unsigned long code = number(at + key);
                EXPECT_TRUE(code >= 1 && code <= 5) << at << key;
            }
            for (const char* key : {"if.ipv4.address", "if.ipv4.mask", "if.ipv4.gateway", "if.ipv6.gateway"})
                EXPECT_TRUE(isAddress(value(at + key))) << at << key;
            // The status decides the next two values: 1 requires speed 10000 and duplex 3, while 2
            // requires speed 0 and duplex 1. Changing the status in the demo data therefore means
            // changing all three.
            unsigned long status = number(at + "link.status");
            EXPECT_TRUE(status == 1 || status == 2);
            EXPECT_EQ(number(at + "link.speed"), status == 1 ? 10000ul : 0ul);
            EXPECT_EQ(number(at + "link.duplex"), status == 1 ? 3ul : 1ul);
            // Counters add up.
            auto stat = [&](const char* name) { return std::stoull(value(at + "stats.gmac." + name)); };
            // The counters are read as decimal unsigned long long values, so large octet totals
            // fit and a leading zero does not mean octal, unlike in number().
            EXPECT_EQ(stat("txPkts"), stat("txUnicastPkts") + stat("txMulticastPkts") + stat("txBroadcastPkts"));
            // The three kinds add up to the good packets, not to rxPkts. That total may be larger,
            // and the next check only requires that it is not smaller.
            EXPECT_EQ(stat("rxPktsOK"), stat("rxUnicastPkts") + stat("rxMulticastPkts") + stat("rxBroadcastPkts"));
            EXPECT_LE(stat("rxPktsOK"), stat("rxPkts"));
            EXPECT_LE(stat("rxOctetsOK"), stat("rxOctets"));
            // The size classes do not overlap, so a sent packet falls into exactly one and their
            // sum must equal the total. Raising one class in the demo data means raising txPkts,
            // and with it one of the unicast, multicast or broadcast counters.
            EXPECT_EQ(stat("txPkts"), stat("txPkts64Octets") + stat("txPkts65to127Octets") +
                                          stat("txPkts128to255Octets") + stat("txPkts256to511Octets") +
                                          stat("txPkts512to1023Octets") + stat("txPkts1024to1518Octets") +
                                          stat("txPkts1519toMaxOctets"));
        }
    }
    // Two adapters with two ports need four different values, and one repeated MAC would leave
    // only three in the set. Serials and node names are shared by the ports of an adapter, so two
    // of each are expected.
    EXPECT_EQ(macs.size(), static_cast<size_t>(kAdapters * kPorts));
    EXPECT_EQ(wwpns.size(), static_cast<size_t>(kAdapters * kPorts));
    EXPECT_EQ(names.size(), static_cast<size_t>(kAdapters * kPorts));
    EXPECT_EQ(ifindexes.size(), static_cast<size_t>(kAdapters * kPorts));
    EXPECT_EQ(serials.size(), static_cast<size_t>(kAdapters));
    EXPECT_EQ(wwnns.size(), static_cast<size_t>(kAdapters));
}

}  // namespace
