// The interface of an open port, on a demo machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cnaInterfaces.h"
#include "netzelapi.h"
#include "support/demo_fixture.h"

namespace {

std::string setKey(std::string text, const std::string& key, const std::string& value) {
    const std::string line = key + "=";
    size_t at = text.compare(0, line.size(), line) == 0 ? 0 : text.find("\n" + line);
    if (at == std::string::npos) return text + line + value + "\n";
    if (at != 0) ++at;
    return text.replace(at, text.find('\n', at) - at, line + value);
}

std::string port(int a, int p, const std::string& suffix) {
    return "host.cna.ethernet.hba." + std::to_string(a) + ".port." + std::to_string(p) + "." + suffix;
}

CNA_MACADDR macOf(const char* hex) {
    CNA_MACADDR mac = {};
    for (int i = 0; i < 6; ++i) mac.bytes[i] = static_cast<uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    return mac;
}

// Adapter 0 port 0 has MAC 000e1e000010 in the fixture; it is given a
// current address, and the other ports are made to look like its team,
// its VLAN and an interface carrying its current address.
std::string machine() {
    std::string t = testenv::demoMachineText(1, 4);
    for (int p = 0; p < 4; ++p) t = setKey(t, port(0, p, "assigned.mac.address"), "0200000000a" + std::to_string(p));
    t = setKey(t, port(0, 0, "assigned.mac.address"), "020000000077");
    return t;
}

}  // namespace

struct PortInterfaceCase {
    const char* what;
    std::string text;
    uint32_t status;
    const char* name;  // of the interface found
};

TEST(GetPortInterface, MatchesByEitherAddressAndSkipsTeamsAndVLANs) {
    std::string base = machine();
    // Port 1 shares port 0's permanent address as a team; port 2 its current one as a VLAN.
    std::string teamAndVlan = setKey(setKey(base, port(0, 1, "mac.address"), "000e1e000010"), port(0, 1, "IsTeam"), "1");
    teamAndVlan = setKey(setKey(teamAndVlan, port(0, 2, "assigned.mac.address"), "020000000077"), port(0, 2, "IsVLAN"), "1");
    // Port 3 carries port 0's current address and is listed after it.
    std::string lastWins = setKey(base, port(0, 3, "assigned.mac.address"), "020000000077");
    const PortInterfaceCase cases[] = {
        {"own permanent address", base, CNA_STATUS_OK, "eth0"},
        {"team and VLAN with its addresses are passed over", teamAndVlan, CNA_STATUS_OK, "eth0"},
        {"the last vendor port carrying an address wins", lastWins, CNA_STATUS_OK, "eth3"},
        {"the port's own record marked as a VLAN does not count",
         setKey(base, port(0, 0, "IsVLAN"), "1"), CNA_STATUS_NOT_FOUND, ""},
    };
    for (const auto& c : cases) {
        testenv::DemoMachine m(c.text);
        ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
        CNA_HANDLE handle = 0;
        ASSERT_EQ(cnaOpenPortByPhysMACAddr(macOf("000e1e000010"), &handle), CNA_STATUS_OK) << c.what;
        CNA_INTERFACE record = {};
        EXPECT_EQ(getPortInterface(handle, &record), c.status) << c.what;
        EXPECT_STREQ(record.name, c.name) << c.what;
        cnaClosePort(handle);
        cnaFreeLibrary();
    }
}

TEST(GetPortInterface, AddressReadFailuresAreReturned) {
    testenv::DemoMachine m(testenv::demoMachineText(1, 1));  // no current address key
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    CNA_HANDLE handle = 0;
    ASSERT_EQ(cnaOpenPortByPhysMACAddr(macOf("000e1e000010"), &handle), CNA_STATUS_OK);
    CNA_INTERFACE record = {};
    EXPECT_EQ(getPortInterface(handle, &record), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(getPortInterface(handle, nullptr), CNA_STATUS_INVALID_PARAMETER);
    cnaClosePort(handle);
    EXPECT_EQ(getPortInterface(handle, &record), CNA_STATUS_INVALID_HANDLE);
}
