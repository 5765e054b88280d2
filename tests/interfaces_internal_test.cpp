// The interface helpers that other modules build on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cnaInterfaces.h"
#include "device/interfaceClassify.h"
#include "netzelapi.h"

using namespace cna;
using namespace cna::device;

// Runs the interface helpers directly on tables of inputs, without loading the library or
// simulating a machine. The tests share no state and can run in any order. They cover the
// classification of component ids, the frame size for an MTU, the bounded name list, the check of
// interface names and the attribute lookup by GUID.
TEST(ClassifyComponentId, VendorAndVirtualByComponentId) {
    struct Case {
        const char* componentId;
        uint32_t isVirtual;
        uint32_t isVendor;
    };
    // Case is ignored. An id starting with pci is physical and anything else, even null, is
    // virtual. The teaming names count as the vendor's only at the start of the id, so
    // ROOT\TVVTIDP does not.
    const Case cases[] = {
        {"pci\\ven_1d6a&dev_7320", 0, 1},
        {"PCI\\VEN_1D6A&DEV_7320&SUBSYS_00011D6A", 0, 1},
        {"pci\\ven_1d6b&dev_7320", 0, 0},
        {"PCI\\VEN_8086&DEV_10FB", 0, 0},
        {"pci", 0, 0},
        {"TVVTIDP\\TEAM", 1, 1},
        {"tvvtidp", 1, 1},
        {"tv_vtidmp", 1, 1},
        {"TV_VTIDMP\\VLAN_5", 1, 1},
        {"tv_vtid", 1, 0},
        {"ROOT\\TVVTIDP", 1, 0},
        {"ms_loop", 1, 0},
        {"", 1, 0},
        {nullptr, 1, 0},
    };
    for (const auto& c : cases) {
        ComponentClass k = classifyComponentId(c.componentId);
        EXPECT_EQ(k.isVirtual, c.isVirtual) << (c.componentId ? c.componentId : "(null)");
        EXPECT_EQ(k.isVendor, c.isVendor) << (c.componentId ? c.componentId : "(null)");
    }
}

TEST(MaxFrameSize, MtusJustBelowTheUsualFrameSizesRoundUp) {
    // An MTU less than 50 below 1514 or 9014 is raised to that size: 1465 becomes 1514, while 1464
    // stays as it is. Other values pass through, including 0 and the largest.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {1500, 1514}, {1463, 1463}, {1464, 1464}, {1465, 1514}, {1513, 1514},
        {1514, 1514}, {1515, 1515}, {9000, 9014}, {8964, 8964}, {8965, 9014},
        {9014, 9014}, {9015, 9015}, {0, 0},       {576, 576},   {4294967295u, 4294967295u},
    };
    for (const auto& [mtu, frame] : cases) EXPECT_EQ(maxFrameSizeFromMtu(mtu), frame) << mtu;
}

TEST(BoundedNameList, KeepsTheFirstDistinctNamesAndCountsTheDropped) {
    BoundedNameList list(2);
    // The result is true only if the name was stored; a duplicate and a full list both give false.
    EXPECT_TRUE(list.add("{A}"));
    EXPECT_FALSE(list.add("{A}"));  // already there
    EXPECT_TRUE(list.add("{B}"));
    EXPECT_FALSE(list.add("{C}"));
    EXPECT_FALSE(list.add("{D}"));
    EXPECT_FALSE(list.add("{C}"));  // dropped once, counted once
    EXPECT_EQ(list.names(), (std::vector<std::string>{"{A}", "{B}"}));
    // Three calls were refused for lack of room, but only {C} and {D} are counted.
    EXPECT_EQ(list.dropped(), 2u);
    EXPECT_TRUE(list.contains("{B}"));
    EXPECT_FALSE(list.contains("{C}"));
    EXPECT_FALSE(list.contains("{a}"));  // case counts
}

TEST(InterfaceName, OnlyNamesThatCanNameAnInterface) {
    const std::string longest(127, 'g');
    const std::string tooLong(128, 'g');
    struct Case {
        const char* name;
        bool valid;
    };
    // Dots are refused only as the exact names . and .. while a slash, blank or control character
    // is refused in the cases wherever it stands.
    const Case cases[] = {
        {"eth0", true},
        {"{4D36E972-E325-11CE-BFC1-08002BE10318}", true},
        {"a", true},
        {"...", true},
        {longest.c_str(), true},
        {tooLong.c_str(), false},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"/", false},
        {"eth 0", false},
        {"eth0\t", false},
        {"eth0\n", false},
        {"eth0\r", false},
        {"\x7f", false},
        {nullptr, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidInterfaceName(c.name), c.valid) << (c.name ? c.name : "(null)");
}

// Without a simulated machine no network component has the GUID.
TEST(DeviceAttributes, NullArgumentsAndNoConfigurationToRead) {
    CNA_DEVICE_ATTR attributes;
    EXPECT_EQ(getDeviceAttrFromGUID(nullptr, &attributes), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(getDeviceAttrFromGUID("{A}", nullptr), CNA_STATUS_INVALID_PARAMETER);
    // The fill shows that a failed lookup clears the record.
    std::memset(&attributes, 0xab, sizeof attributes);
    EXPECT_EQ(getDeviceAttrFromGUID("{A}", &attributes), CNA_STATUS_NOT_FOUND);
    const CNA_DEVICE_ATTR zero = {};
    EXPECT_EQ(std::memcmp(&attributes, &zero, sizeof zero), 0);
}
