// The interface list and the lookup by name, through the C interface, on a
// demo machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "support/demo_fixture.h"
#include "support/test_env.h"

namespace {

// Replaces the first line "key=..." of `text`, or appends "key=value".
std::string setKey(std::string text, const std::string& key, const std::string& value) {
    const std::string line = key + "=";
    size_t at = text.compare(0, line.size(), line) == 0 ? 0 : text.find("\n" + line);
    if (at == std::string::npos) return text + line + value + "\n";
    if (at != 0) ++at;
    return text.replace(at, text.find('\n', at) - at, line + value);
}

std::string dropKey(std::string text, const std::string& key) {
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return text;
    size_t end = text.find('\n', at + 1);
    return text.erase(at, end - at);
}

std::string port(int a, int p, const std::string& suffix) {
    return "host.cna.ethernet.hba." + std::to_string(a) + ".port." + std::to_string(p) + "." + suffix;
}

std::vector<CNA_INTERFACE> list(uint32_t* status = nullptr) {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 12345;
    uint32_t result = cnaGetInterfaces(&records, &count);
    if (status) *status = result;
    std::vector<CNA_INTERFACE> out(records, records + count);
    if (records) cnaFreeMem(records);
    return out;
}

std::string mac(const CNA_MACADDR& m) {
    char text[32];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x.%02x%02x", m.bytes[0], m.bytes[1], m.bytes[2],
                  m.bytes[3], m.bytes[4], m.bytes[5], m.bytes[6], m.bytes[7]);
    return text;
}

bool allZero(const void* data, size_t size) {
    auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

}  // namespace

// ------------------------------------------------------------ prologue

TEST(GetInterfaces, PointersAreTestedBeforeTheLoadedFlag) {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(cnaGetInterfaces(nullptr, &count), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetInterfaces(&records, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetInterfaces(&records, &count), CNA_STATUS_NOT_LOADED);
    testenv::DemoMachine m(testenv::demoMachineText(1, 1));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_EQ(cnaGetInterfaces(nullptr, &count), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetInterfaces(&records, nullptr), CNA_STATUS_INVALID_PARAMETER);
}

TEST(GetInterface, LoadedFlagIsTestedBeforeTheArguments) {
    CNA_INTERFACE record;
    EXPECT_EQ(cnaGetInterface(nullptr, nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetInterface("eth0", &record), CNA_STATUS_NOT_LOADED);
    testenv::DemoMachine m(testenv::demoMachineText(1, 1));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_EQ(cnaGetInterface(nullptr, &record), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetInterface("eth0", nullptr), CNA_STATUS_INVALID_PARAMETER);
}

TEST(GetInterface, NamesThatCannotBeInterfaceNamesAreRefused) {
    testenv::DemoMachine m(testenv::demoMachineText(1, 1));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    const std::string tooLong(128, 'a');
    const char* names[] = {"", ".", "..", "eth0/../x", "eth 0", "eth0\n", "\teth0", tooLong.c_str()};
    for (const char* name : names) {
        CNA_INTERFACE record;
        std::memset(&record, 0xab, sizeof record);
        EXPECT_EQ(cnaGetInterface(name, &record), CNA_STATUS_OUT_OF_RANGE) << '"' << name << '"';
        EXPECT_TRUE(allZero(&record, sizeof record)) << name;
    }
}

// ------------------------------------------------------------ outside demo mode

TEST(GetInterfaces, OutsideDemoModeNotSupportedWithAnErrorLine) {
    testenv::DemoMachine m("host.demomode=0\n");
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    std::string logPath = m.dir() + "/log.txt";
    ASSERT_EQ(cnaSetEventLogFile(logPath.c_str()), CNA_STATUS_OK);
    ASSERT_EQ(cnaSetEventLogFilter(3), CNA_STATUS_OK);

    CNA_INTERFACE* records = reinterpret_cast<CNA_INTERFACE*>(&m);
    uint32_t count = 7;
    EXPECT_EQ(cnaGetInterfaces(&records, &count), CNA_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
    CNA_INTERFACE record;
    EXPECT_EQ(cnaGetInterface("eth0", &record), CNA_STATUS_NOT_SUPPORTED);
    EXPECT_NE(testenv::readFile(logPath).find("cnaGetInterfaces"), std::string::npos);
}

// ------------------------------------------------------------ demo list

TEST(GetInterfaces, DemoRecordTakesEachFieldFromItsKey) {
    std::string text = testenv::demoMachineText(1, 2);
    text = setKey(text, port(0, 1, "Name"), "{5C1D-GUID}");
    text = setKey(text, port(0, 1, "name"), "other-name");
    text = setKey(text, port(0, 1, "assigned.mac.address"), "020000aabbcc");
    text = setKey(text, port(0, 1, "mac.address"), "000e1e010203");
    text = setKey(text, port(0, 1, "Description"), "CNA port 1");
    text = setKey(text, port(0, 1, "port.alias"), "Local Area Connection with a long name");
    text = setKey(text, port(0, 1, "ifindex"), "0x11");
    text = setKey(text, port(0, 1, "Status"), "3");
    text = setKey(text, port(0, 1, "IfType"), "6");
    text = setKey(text, port(0, 1, "IsTeam"), "TRUE");
    text = setKey(text, port(0, 1, "IsVLAN"), "false");
    text = setKey(text, port(0, 1, "IsSlave"), "2");
    testenv::DemoMachine m(text);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);

    uint32_t status = 99;
    auto records = list(&status);
    ASSERT_EQ(status, CNA_STATUS_OK);
    ASSERT_EQ(records.size(), 2u);
    const CNA_INTERFACE& r = records[1];  // ifindex 17 sorts after 2
    EXPECT_EQ(mac(r.currentMacAddress), "020000aabbcc.0000");
    EXPECT_EQ(mac(r.permanentMacAddress), "000e1e010203.0000");
    EXPECT_STREQ(r.name, "{5C1D-GUID}");
    EXPECT_STREQ(r.description, "CNA port 1");
    EXPECT_STREQ(r.friendlyName, "Local Area Connection with a lo");  // cut to 31
    EXPECT_EQ(r.interfaceIndex, 17u);
    EXPECT_EQ(r.status, CNA_INTERFACE_STATUS_TESTING);
    EXPECT_EQ(r.interfaceType, 6u);
    EXPECT_EQ(r.portIndex, 1u);
    EXPECT_EQ(r.isVendorPort, 1);
    EXPECT_EQ(r.isTeam, 1);
    EXPECT_EQ(r.isVLAN, 0);
    EXPECT_EQ(r.isSlave, 1);
    EXPECT_EQ(r.maxFrameSize, 0u);
    EXPECT_EQ(r.vlanId, 0);
    EXPECT_TRUE(allZero(r.reserved, sizeof r.reserved));
}

TEST(GetInterfaces, MissingKeysLeaveZeroFields) {
    // Adapter 0 claims a third port that has no keys at all.
    std::string text = setKey(testenv::demoMachineText(1, 2), "host.cna.ethernet.hba.0.port.count", "3");
    testenv::DemoMachine m(text);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    auto records = list();
    ASSERT_EQ(records.size(), 3u);
    const CNA_INTERFACE& empty = records[0];  // ifindex 0 sorts first
    EXPECT_EQ(empty.portIndex, 2u);
    EXPECT_EQ(empty.isVendorPort, 1);
    CNA_INTERFACE expected = {};
    expected.portIndex = 2;
    expected.isVendorPort = 1;
    EXPECT_EQ(std::memcmp(&empty, &expected, sizeof expected), 0);
}

TEST(GetInterfaces, SortedByInterfaceIndexAcrossAdapters) {
    std::string text = testenv::demoMachineText(2, 2);
    const char* indexes[2][2] = {{"40", "3"}, {"12", "7"}};
    for (int a = 0; a < 2; ++a)
        for (int p = 0; p < 2; ++p) text = setKey(text, port(a, p, "ifindex"), indexes[a][p]);
    testenv::DemoMachine m(text);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    auto records = list();
    ASSERT_EQ(records.size(), 4u);
    std::vector<uint32_t> order;
    std::vector<std::string> names;
    for (const auto& r : records) {
        order.push_back(r.interfaceIndex);
        names.push_back(r.name);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 7, 12, 40}));
    EXPECT_EQ(names, (std::vector<std::string>{"eth1", "eth3", "eth2", "eth0"}));
}

TEST(GetInterfaces, CountsShapeTheList) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t status;
        size_t count;
    };
    std::string two = testenv::demoMachineText(2, 2);
    const Case cases[] = {
        {"two adapters of two", two, CNA_STATUS_OK, 4},
        {"adapter without a port count adds nothing", dropKey(two, "host.cna.ethernet.hba.0.port.count"),
         CNA_STATUS_OK, 2},
        {"zero ports give an empty list", setKey(setKey(two, "host.cna.ethernet.hba.0.port.count", "0"),
                                                 "host.cna.ethernet.hba.1.port.count", "0"),
         CNA_STATUS_OK, 0},
        {"adapter count missing", dropKey(two, "host.cna.ethernet.hba.count"), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0},
        {"adapter count 0", setKey(two, "host.cna.ethernet.hba.count", "0"), CNA_STATUS_OK, 0},
        {"absurd adapter count", setKey(two, "host.cna.ethernet.hba.count", "5000"),
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0},
        {"adapter count that wraps", setKey(two, "host.cna.ethernet.hba.count", "4294967295"),
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0},
        {"absurd port count", setKey(two, "host.cna.ethernet.hba.1.port.count", "1000000"),
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0},
        {"largest sane counts are fine", setKey(two, "host.cna.ethernet.hba.1.port.count", "256"), CNA_STATUS_OK,
         258},
    };
    for (const auto& c : cases) {
        testenv::DemoMachine m(c.text);
        ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
        CNA_INTERFACE* records = reinterpret_cast<CNA_INTERFACE*>(&m);
        uint32_t count = 99;
        EXPECT_EQ(cnaGetInterfaces(&records, &count), c.status) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(records == nullptr, c.count == 0) << c.what;
        if (records) cnaFreeMem(records);
        cnaFreeLibrary();
    }
}

TEST(GetInterfaces, WithoutAPropertiesFileTheListIsEmpty) {
    testenv::DemoMachine m(testenv::demoMachineText(2, 2));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    ASSERT_EQ(::unlink(m.path().c_str()), 0);
    CNA_INTERFACE* records = reinterpret_cast<CNA_INTERFACE*>(&m);
    uint32_t count = 99;
    EXPECT_EQ(cnaGetInterfaces(&records, &count), CNA_STATUS_OK);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST(GetInterfaces, EachCallSeesTheFileAsItIsThen) {
    testenv::DemoMachine m(testenv::demoMachineText(1, 2));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    EXPECT_EQ(list().size(), 2u);
    m.rewrite(setKey(m.content(), "host.cna.ethernet.hba.0.port.count", "1"));
    EXPECT_EQ(list().size(), 1u);
}

// ------------------------------------------------------------ lookup by name

TEST(GetInterface, FindsTheRecordByItsExactName) {
    std::string text = testenv::demoMachineText(2, 2);
    text = setKey(text, port(1, 0, "Name"), "{AB-CD}");
    text = setKey(text, port(1, 0, "Description"), "second adapter");
    testenv::DemoMachine m(text);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);

    CNA_INTERFACE record;
    ASSERT_EQ(cnaGetInterface("{AB-CD}", &record), CNA_STATUS_OK);
    EXPECT_STREQ(record.description, "second adapter");
    EXPECT_EQ(record.portIndex, 0u);
    EXPECT_EQ(record.interfaceIndex, 4u);

    struct Case {
        const char* name;
        uint32_t status;
    };
    const Case cases[] = {{"eth3", CNA_STATUS_OK},       {"{ab-cd}", CNA_STATUS_NOT_FOUND},
                          {"ETH3", CNA_STATUS_NOT_FOUND}, {"eth", CNA_STATUS_NOT_FOUND},
                          {"eth33", CNA_STATUS_NOT_FOUND}, {"eth2", CNA_STATUS_NOT_FOUND}};  // eth2 was renamed
    for (const auto& c : cases) {
        std::memset(&record, 0xab, sizeof record);
        EXPECT_EQ(cnaGetInterface(c.name, &record), c.status) << c.name;
        if (c.status == CNA_STATUS_OK) {
            EXPECT_STREQ(record.name, c.name);
        } else {
            EXPECT_TRUE(allZero(&record, sizeof record)) << c.name;
        }
    }
}

TEST(GetInterface, TheFirstOfTwoEqualNamesInListOrderWins) {
    std::string text = testenv::demoMachineText(1, 2);
    text = setKey(text, port(0, 0, "Name"), "dup");
    text = setKey(text, port(0, 1, "Name"), "dup");
    text = setKey(text, port(0, 0, "ifindex"), "9");
    text = setKey(text, port(0, 1, "ifindex"), "5");
    testenv::DemoMachine m(text);
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    CNA_INTERFACE record;
    ASSERT_EQ(cnaGetInterface("dup", &record), CNA_STATUS_OK);
    EXPECT_EQ(record.interfaceIndex, 5u);  // the list is sorted by index
    EXPECT_EQ(record.portIndex, 1u);
}

TEST(GetInterface, EnumerationFailureIsReturned) {
    testenv::DemoMachine m(dropKey(testenv::demoMachineText(1, 2), "host.cna.ethernet.hba.count"));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    CNA_INTERFACE record;
    EXPECT_EQ(cnaGetInterface("eth0", &record), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
}

TEST(GetInterface, LongestValidNameIsFound) {
    const std::string name(127, 'n');
    testenv::DemoMachine m(setKey(testenv::demoMachineText(1, 1), port(0, 0, "Name"), name));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    CNA_INTERFACE record;
    ASSERT_EQ(cnaGetInterface(name.c_str(), &record), CNA_STATUS_OK);
    EXPECT_EQ(std::string(record.name), name);
}
