// The interface of an open port, on a demo machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cnaInterfaces.h"
#include "netzelapi.h"
#include "support/demo_test.h"

using namespace cna;

namespace {

using testenv::portKey;
using testenv::withValue;

CNA_MACADDR macOf(const char* hex) {
    CNA_MACADDR mac = {};
    for (int i = 0; i < 6; ++i)
        mac.bytes[i] = static_cast<uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16));
    return mac;
}

// Adapter 0 port 0 has MAC 000e1e000010 in the fixture; it is given a
// current address, and the other ports are made to look like its team,
// its VLAN and an interface carrying its current address.
std::string machine() {
    std::string t = testenv::demoMachineText(1, 4);
    for (int p = 0; p < 4; ++p)
        t = withValue(t, portKey(0, p, "assigned.mac.address"), "0200000000a" + std::to_string(p));
    t = withValue(t, portKey(0, 0, "assigned.mac.address"), "020000000077");
    return t;
}

class GetPortInterface : public testenv::DemoTest {};

}  // namespace

struct PortInterfaceCase {
    const char* what;
    std::string text;
    uint32_t status;
    const char* name;  // of the interface found
};

TEST_F(GetPortInterface, MatchesByEitherAddressAndSkipsTeamsAndVLANs) {
    std::string base = machine();
    // Port 1 shares port 0's permanent address as a team; port 2 its current one as a VLAN.
    std::string teamAndVlan = withValue(base, portKey(0, 1, "mac.address"), "000e1e000010");
    teamAndVlan = withValue(teamAndVlan, portKey(0, 1, "IsTeam"), "1");
    teamAndVlan = withValue(teamAndVlan, portKey(0, 2, "assigned.mac.address"), "020000000077");
    teamAndVlan = withValue(teamAndVlan, portKey(0, 2, "IsVLAN"), "1");
    // Port 3 carries port 0's current address and is listed after it.
    std::string lastWins = withValue(base, portKey(0, 3, "assigned.mac.address"), "020000000077");
    const PortInterfaceCase cases[] = {
        {"own permanent address", base, CNA_STATUS_OK, "eth0"},
        {"team and VLAN with its addresses are passed over", teamAndVlan, CNA_STATUS_OK, "eth0"},
        {"the last vendor port carrying an address wins", lastWins, CNA_STATUS_OK, "eth3"},
        {"the port's own record marked as a VLAN does not count", withValue(base, portKey(0, 0, "IsVLAN"), "1"),
         CNA_STATUS_NOT_FOUND, ""},
    };
    for (const auto& c : cases) {
        loadText(c.text);
        CNA_HANDLE handle = 0;
        ASSERT_EQ(cnaOpenPortByPhysMACAddr(macOf("000e1e000010"), &handle), CNA_STATUS_OK) << c.what;
        CNA_INTERFACE record = {};
        EXPECT_EQ(getPortInterface(handle, &record), c.status) << c.what;
        EXPECT_STREQ(record.name, c.name) << c.what;
        cnaClosePort(handle);
        cnaFreeLibrary();
    }
}

TEST_F(GetPortInterface, AddressReadFailuresAreReturned) {
    loadText(testenv::demoMachineText(1, 1));  // no current address key
    CNA_HANDLE handle = 0;
    ASSERT_EQ(cnaOpenPortByPhysMACAddr(macOf("000e1e000010"), &handle), CNA_STATUS_OK);
    CNA_INTERFACE record = {};
    EXPECT_EQ(getPortInterface(handle, &record), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(getPortInterface(handle, nullptr), CNA_STATUS_INVALID_PARAMETER);
    cnaClosePort(handle);
    EXPECT_EQ(getPortInterface(handle, &record), CNA_STATUS_INVALID_HANDLE);
}
