// The interface list and the lookup by name, through the C interface, on a
// demo machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/test_env.h"

namespace {

using testenv::allZero;
using testenv::portKey;
using testenv::withoutKeys;
using testenv::withValue;

// The count starts at a number that is no real result, and the vector is built from whatever the
// call leaves behind. The helper therefore relies on the call setting both outputs even when it
// fails, as CountsShapeTheList checks for bad counts. A caller that passes no status sees a
// failure just as an empty list.
std::vector<CNA_INTERFACE> list(uint32_t* status = nullptr) {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 12345;
    uint32_t result = cnaGetInterfaces(&records, &count);
    if (status) *status = result;
    std::vector<CNA_INTERFACE> out(records, records + count);
    if (records) cnaFreeMem(records);
    return out;
}

// All eight bytes are printed, the last two behind a dot. An expected text such as
// "020000aabbcc.0000" thus also checks that the bytes after the address are zero.
std::string mac(const CNA_MACADDR& m) {
    char text[32];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x%02x%02x.%02x%02x", m.bytes[0], m.bytes[1], m.bytes[2],
                  m.bytes[3], m.bytes[4], m.bytes[5], m.bytes[6], m.bytes[7]);
    return text;
}

// Both fixtures take everything from DemoTest; the two names merely sort the tests by the function
// they exercise.
class GetInterface : public testenv::DemoTest {};
class GetInterfaces : public testenv::DemoTest {};

}  // namespace

// ------------------------------------------------------------ prologue

TEST_F(GetInterfaces, PointersAreTestedBeforeTheLoadedFlag) {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;
    // Nothing is loaded yet, so getting "invalid parameter" here and not "not loaded" is what
    // fixes the order of the two checks. With good pointers the loaded flag decides.
    EXPECT_EQ(cnaGetInterfaces(nullptr, &count), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetInterfaces(&records, nullptr), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetInterfaces(&records, &count), CNA_STATUS_NOT_LOADED);
    loadText(testenv::demoMachineText(1, 1));
    EXPECT_EQ(cnaGetInterfaces(nullptr, &count), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetInterfaces(&records, nullptr), CNA_STATUS_INVALID_PARAMETER);
}

TEST_F(GetInterface, LoadedFlagIsTestedBeforeTheArguments) {
    CNA_INTERFACE record;
    // The order is the reverse of cnaGetInterfaces: two null arguments still give "not loaded",
    // and they are reported as invalid once a machine is loaded.
    EXPECT_EQ(cnaGetInterface(nullptr, nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetInterface("eth0", &record), CNA_STATUS_NOT_LOADED);
    loadText(testenv::demoMachineText(1, 1));
    EXPECT_EQ(cnaGetInterface(nullptr, &record), CNA_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(cnaGetInterface("eth0", nullptr), CNA_STATUS_INVALID_PARAMETER);
}

TEST_F(GetInterface, NamesThatCannotBeInterfaceNamesAreRefused) {
    loadText(testenv::demoMachineText(1, 1));
    // One character too many: LongestValidNameIsFound shows that 127 are accepted.
    const std::string tooLong(128, 'a');
    const char* names[] = {"", ".", "..", "eth0/../x", "eth 0", "eth0\n", "\teth0", tooLong.c_str()};
    for (const char* name : names) {
        CNA_INTERFACE record;
        // The record is filled with a pattern first, so the zero check shows that a refused name
        // clears the output too.
        std::memset(&record, 0xab, sizeof record);
        EXPECT_EQ(cnaGetInterface(name, &record), CNA_STATUS_OUT_OF_RANGE) << '"' << name << '"';
        EXPECT_TRUE(allZero(&record, sizeof record)) << name;
    }
}

// ------------------------------------------------------------ outside demo mode

// Without a simulated machine the host has no interfaces.
TEST_F(GetInterfaces, OutsideDemoModeAHostWithoutInterfacesListsNone) {
    loadText("host.demomode=0\n");
    // The address stands for any pointer that is not null. It is not read, and the call has to
    // replace it with null.
    CNA_INTERFACE* records = reinterpret_cast<CNA_INTERFACE*>(machine_.get());
    uint32_t count = 7;
    EXPECT_EQ(cnaGetInterfaces(&records, &count), CNA_STATUS_OK);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
    CNA_INTERFACE record;
    EXPECT_EQ(cnaGetInterface("eth0", &record), CNA_STATUS_NOT_FOUND);
}

// ------------------------------------------------------------ demo list

TEST_F(GetInterfaces, DemoRecordTakesEachFieldFromItsKey) {
    std::string text = testenv::demoMachineText(1, 2);
    // "Name" and "name" are separate keys, as case counts. The record must take the first, and the
    // second is there to be ignored.
    text = withValue(text, portKey(0, 1, "Name"), "{5C1D-GUID}");
    text = withValue(text, portKey(0, 1, "name"), "other-name");
    text = withValue(text, portKey(0, 1, "assigned.mac.address"), "020000aabbcc");
    text = withValue(text, portKey(0, 1, "mac.address"), "000e1e010203");
    text = withValue(text, portKey(0, 1, "Description"), "CNA port 1");
    text = withValue(text, portKey(0, 1, "port.alias"), "Local Area Connection with a long name");
    // Hex is accepted for the index: 0x11 is 17, which puts this port behind port 0 with its index
    // 2.
    text = withValue(text, portKey(0, 1, "ifindex"), "0x11");
    text = withValue(text, portKey(0, 1, "Status"), "3");
    text = withValue(text, portKey(0, 1, "IfType"), "6");
    // The three flags cover the spellings of a truth value: a word in capitals, a word in small
    // letters, and a number other than 1 that must still be stored as 1.
    text = withValue(text, portKey(0, 1, "IsTeam"), "TRUE");
    text = withValue(text, portKey(0, 1, "IsVLAN"), "false");
    text = withValue(text, portKey(0, 1, "IsSlave"), "2");
    loadText(text);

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
    // No key set above feeds the frame size or the VLAN id, so they stay zero in a demo record, as
    // do the reserved bytes.
    EXPECT_EQ(r.maxFrameSize, 0u);
    EXPECT_EQ(r.vlanId, 0);
    EXPECT_TRUE(allZero(r.reserved, sizeof r.reserved));
}

TEST_F(GetInterfaces, MissingKeysLeaveZeroFields) {
    // Adapter 0 claims a third port that has no keys at all.
    std::string text = withValue(testenv::demoMachineText(1, 2), "host.cna.ethernet.hba.0.port.count", "3");
    // The list goes by the port count and not by the keys present, so the third port gets a record
    // with nothing to fill it from.
    loadText(text);
    auto records = list();
    ASSERT_EQ(records.size(), 3u);
    const CNA_INTERFACE& empty = records[0];  // ifindex 0 sorts first
    EXPECT_EQ(empty.portIndex, 2u);
    EXPECT_EQ(empty.isVendorPort, 1);
    // Comparing the whole record with a zero one, apart from the port index and vendor mark,
    // catches any other field that is set, including ones the test does not name.
    CNA_INTERFACE expected = {};
    expected.portIndex = 2;
    expected.isVendorPort = 1;
    EXPECT_EQ(std::memcmp(&empty, &expected, sizeof expected), 0);
}

TEST_F(GetInterfaces, SortedByInterfaceIndexAcrossAdapters) {
    std::string text = testenv::demoMachineText(2, 2);
    // Rows are adapters and columns are ports, so eth0 to eth3 get 40, 3, 12 and 7. Sorted, that
    // is 3, 7, 12, 40, or eth1, eth3, eth2, eth0: the two adapters interleave, which sorting
    // within one adapter could not produce.
    const char* indexes[2][2] = {{"40", "3"}, {"12", "7"}};
    for (int a = 0; a < 2; ++a)
        for (int p = 0; p < 2; ++p) text = withValue(text, portKey(a, p, "ifindex"), indexes[a][p]);
    loadText(text);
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

TEST_F(GetInterfaces, CountsShapeTheList) {
    struct Case {
        const char* what;
        std::string text;
        uint32_t status;
        size_t count;
    };
    // An adapter count of 0 is a valid empty machine, but a missing count is an error; a missing
    // port count merely drops that adapter, leaving 2 of 4. Counts beyond the limit fail instead
    // of being cut, and 4294967295, the largest 32-bit value, is there because adding 1 to it
    // gives 0. In the last case 2 ports on the first adapter and 256 on the second make 258.
    std::string two = testenv::demoMachineText(2, 2);
    const Case cases[] = {
        {"two adapters of two", two, CNA_STATUS_OK, 4},
        {"adapter without a port count adds nothing", withoutKeys(two, {"host.cna.ethernet.hba.0.port.count"}),
         CNA_STATUS_OK, 2},
        {"zero ports give an empty list",
         withValue(withValue(two, "host.cna.ethernet.hba.0.port.count", "0"), "host.cna.ethernet.hba.1.port.count",
                   "0"),
         CNA_STATUS_OK, 0},
        {"adapter count missing", withoutKeys(two, {"host.cna.ethernet.hba.count"}), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND,
         0},
        {"adapter count 0", withValue(two, "host.cna.ethernet.hba.count", "0"), CNA_STATUS_OK, 0},
        {"absurd adapter count", withValue(two, "host.cna.ethernet.hba.count", "5000"),
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0},
        {"adapter count that wraps", withValue(two, "host.cna.ethernet.hba.count", "4294967295"),
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0},
        {"absurd port count", withValue(two, "host.cna.ethernet.hba.1.port.count", "1000000"),
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND, 0},
        {"largest sane counts are fine", withValue(two, "host.cna.ethernet.hba.1.port.count", "256"), CNA_STATUS_OK,
         258},
    };
    for (const auto& c : cases) {
        loadText(c.text);
        CNA_INTERFACE* records = reinterpret_cast<CNA_INTERFACE*>(machine_.get());
        uint32_t count = 99;
        EXPECT_EQ(cnaGetInterfaces(&records, &count), c.status) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        // The pointer must be null exactly when the count is 0, for successful and failed calls
        // alike.
        EXPECT_EQ(records == nullptr, c.count == 0) << c.what;
        if (records) cnaFreeMem(records);
        // Unloading here lets the next round load its own text from a fresh start.
        cnaFreeLibrary();
    }
}

TEST_F(GetInterfaces, WithoutAPropertiesFileTheListIsEmpty) {
    loadText(testenv::demoMachineText(2, 2));
    // The file goes away after loading. The call then succeeds with an empty list, unlike a file
    // that is present but lacks the adapter count.
    ASSERT_EQ(::unlink(machine_->path().c_str()), 0);
    CNA_INTERFACE* records = reinterpret_cast<CNA_INTERFACE*>(machine_.get());
    uint32_t count = 99;
    EXPECT_EQ(cnaGetInterfaces(&records, &count), CNA_STATUS_OK);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(GetInterfaces, EachCallSeesTheFileAsItIsThen) {
    loadText(testenv::demoMachineText(1, 2));
    EXPECT_EQ(list().size(), 2u);
    // The library is not reloaded in between, so the smaller count can reach the second call only
    // if the file is read again.
    rewrite(withValue(content(), "host.cna.ethernet.hba.0.port.count", "1"));
    EXPECT_EQ(list().size(), 1u);
}

// ------------------------------------------------------------ lookup by name

TEST_F(GetInterface, FindsTheRecordByItsExactName) {
    std::string text = testenv::demoMachineText(2, 2);
    text = withValue(text, portKey(1, 0, "Name"), "{AB-CD}");
    text = withValue(text, portKey(1, 0, "Description"), "second adapter");
    loadText(text);

    CNA_INTERFACE record;
    ASSERT_EQ(cnaGetInterface("{AB-CD}", &record), CNA_STATUS_OK);
    EXPECT_STREQ(record.description, "second adapter");
    EXPECT_EQ(record.portIndex, 0u);
    // The demo text numbers its interfaces from 2, so the third port, the first one of adapter 1,
    // has index 4.
    EXPECT_EQ(record.interfaceIndex, 4u);

    struct Case {
        const char* name;
        uint32_t status;
    };
    // The names that must fail are near misses: another case, a shorter beginning, a longer name
    // and the old name of the renamed port. A lookup by prefix or without regard to case would
    // find some of them.
    const Case cases[] = {{"eth3", CNA_STATUS_OK},         {"{ab-cd}", CNA_STATUS_NOT_FOUND},
                          {"ETH3", CNA_STATUS_NOT_FOUND},  {"eth", CNA_STATUS_NOT_FOUND},
                          {"eth33", CNA_STATUS_NOT_FOUND}, {"eth2", CNA_STATUS_NOT_FOUND}};  // eth2 was renamed
    for (const auto& c : cases) {
        // Refilled in each round, so neither the previous result nor an untouched record can pass
        // for a correct one.
        std::memset(&record, 0xab, sizeof record);
        EXPECT_EQ(cnaGetInterface(c.name, &record), c.status) << c.name;
        if (c.status == CNA_STATUS_OK) {
            EXPECT_STREQ(record.name, c.name);
        } else {
            EXPECT_TRUE(allZero(&record, sizeof record)) << c.name;
        }
    }
}

TEST_F(GetInterface, TheFirstOfTwoEqualNamesInListOrderWins) {
    std::string text = testenv::demoMachineText(1, 2);
    text = withValue(text, portKey(0, 0, "Name"), "dup");
    text = withValue(text, portKey(0, 1, "Name"), "dup");
    // The indexes run against the port order. Port 1 with index 5 is listed before port 0 with
    // index 9, so a lookup in port order would return the wrong one.
    text = withValue(text, portKey(0, 0, "ifindex"), "9");
    text = withValue(text, portKey(0, 1, "ifindex"), "5");
    loadText(text);
    CNA_INTERFACE record;
    ASSERT_EQ(cnaGetInterface("dup", &record), CNA_STATUS_OK);
    EXPECT_EQ(record.interfaceIndex, 5u);  // the list is sorted by index
    EXPECT_EQ(record.portIndex, 1u);
}

TEST_F(GetInterface, EnumerationFailureIsReturned) {
    loadText(withoutKeys(testenv::demoMachineText(1, 2), {"host.cna.ethernet.hba.count"}));
    CNA_INTERFACE record;
    // The status of the failed enumeration comes through as it is and is not turned into "not
    // found".
    EXPECT_EQ(cnaGetInterface("eth0", &record), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
}

TEST_F(GetInterface, LongestValidNameIsFound) {
    // With its terminator this name takes 128 bytes; the comparison below shows that it comes back
    // uncut.
    const std::string name(127, 'n');
    loadText(withValue(testenv::demoMachineText(1, 1), portKey(0, 0, "Name"), name));
    CNA_INTERFACE record;
    ASSERT_EQ(cnaGetInterface(name.c_str(), &record), CNA_STATUS_OK);
    EXPECT_EQ(std::string(record.name), name);
}
