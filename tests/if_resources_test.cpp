// Interface resources and driver details, through the C interface, on a
// demo machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/test_env.h"

namespace {

using testenv::allZero;
using testenv::portKey;
using testenv::withoutKeys;
using testenv::withValue;

// Both exports share one prologue and one port search; each case runs
// against both.
struct Export {
    const char* name;
    // Common signature for both exports. The lambdas in the table capture nothing, so they convert
    // to plain function pointers, and they cast the record back to its real type.
    uint32_t (*call)(const char* interfaceName, void* record);
    // Size of this export's own record. The tests pass a buffer sized for CNA_IF_DRIVER, and only
    // this many bytes of it are expected to be cleared.
    size_t size;
};
const Export kExports[] = {
    {"cnaGetIfResources",
     [](const char* n, void* r) { return cnaGetIfResources(n, static_cast<CNA_IF_RESOURCES*>(r)); },
     sizeof(CNA_IF_RESOURCES)},
    {"cnaGetIfDriver", [](const char* n, void* r) { return cnaGetIfDriver(n, static_cast<CNA_IF_DRIVER*>(r)); },
     sizeof(CNA_IF_DRIVER)},
};

class GetIfDriver : public testenv::DemoTest {};
class GetIfResources : public testenv::DemoTest {};
class IfResourcesAndDriver : public testenv::DemoTest {};

}  // namespace

// ------------------------------------------------------------ prologue

TEST_F(IfResourcesAndDriver, LoadedFlagIsTestedBeforeTheArguments) {
    // One raw buffer serves both exports, so it takes the size of the driver record and an
    // alignment that suits the 64-bit fields of the resource record.
    alignas(8) unsigned char record[sizeof(CNA_IF_DRIVER)];
    for (const auto& e : kExports) {
        // Null arguments would be an invalid parameter on a loaded library; getting
        // CNA_STATUS_NOT_LOADED instead shows which test comes first.
        EXPECT_EQ(e.call(nullptr, nullptr), CNA_STATUS_NOT_LOADED) << e.name;
        EXPECT_EQ(e.call("eth0", record), CNA_STATUS_NOT_LOADED) << e.name;
    }
    loadText(testenv::demoMachineText(1, 1));
    for (const auto& e : kExports) {
        EXPECT_EQ(e.call(nullptr, record), CNA_STATUS_INVALID_PARAMETER) << e.name;
        EXPECT_EQ(e.call("eth0", nullptr), CNA_STATUS_INVALID_PARAMETER) << e.name;
    }
}

// Three kinds of failure, each with its own status: a name of the wrong form is out of range, a
// count that is missing or absurd is a property not found, and a well-formed name that matches no
// port is not found. The record ends up zeroed in all of them.
TEST_F(IfResourcesAndDriver, FailuresLeaveTheRecordCleared) {
    struct Case {
        const char* what;
        std::string text;
        const char* name;
        uint32_t status;
    };
    std::string base = testenv::demoMachineText(2, 2);
    // Port 1 of adapter 1 is eth3, the name used by the bad-count cases. It gets real values so
    // that a partly filled record could not pass for a cleared one.
    base = withValue(base, portKey(1, 1, "IRQ"), "42");
    base = withValue(base, portKey(1, 1, "DriverProvider"), "Maker");
    // One character over the limit of 127. The table keeps only the pointer from c_str(), so the
    // string has to outlive it.
    const std::string tooLong(128, 'x');
    const Case cases[] = {
        {"no port has the name", base, "eth7", CNA_STATUS_NOT_FOUND},
        {"the name key differs in case", base, "ETH3", CNA_STATUS_NOT_FOUND},
        {"empty name", base, "", CNA_STATUS_OUT_OF_RANGE},
        {"name with a slash", base, "eth3/..", CNA_STATUS_OUT_OF_RANGE},
        {"dot dot", base, "..", CNA_STATUS_OUT_OF_RANGE},
        {"name with a blank", base, "eth 3", CNA_STATUS_OUT_OF_RANGE},
        {"name too long", base, tooLong.c_str(), CNA_STATUS_OUT_OF_RANGE},
        {"adapter count missing", withoutKeys(base, {"host.cna.ethernet.hba.count"}), "eth3",
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND},
        {"absurd adapter count", withValue(base, "host.cna.ethernet.hba.count", "4294967295"), "eth3",
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND},
        {"absurd port count", withValue(base, "host.cna.ethernet.hba.0.port.count", "70000"), "eth3",
         CNA_STATUS_DEMO_PROPERTY_NOT_FOUND},
    };
    for (const auto& c : cases) {
        loadText(c.text);
        for (const auto& e : kExports) {
            alignas(8) unsigned char record[sizeof(CNA_IF_DRIVER)];
            std::memset(record, 0xab, sizeof record);
            EXPECT_EQ(e.call(c.name, record), c.status) << e.name << ": " << c.what;
            EXPECT_TRUE(allZero(record, e.size)) << e.name << ": " << c.what;
        }
        // Unloads the library so that the next case loads its own text from a fresh start.
        cnaFreeLibrary();
    }
}

TEST_F(IfResourcesAndDriver, UnreadablePropertiesFileIsAccessDenied) {
    loadText(testenv::demoMachineText(1, 1));
    // The file goes away after a successful load, and the calls then fail: the exports read the
    // properties at the time of the call and not from a copy made while loading.
    ASSERT_EQ(::unlink(machine_->path().c_str()), 0);
    alignas(8) unsigned char record[sizeof(CNA_IF_DRIVER)];
    for (const auto& e : kExports) EXPECT_EQ(e.call("eth0", record), CNA_STATUS_ACCESS_DENIED) << e.name;
}

// Without a simulated machine no interface is known.
TEST_F(IfResourcesAndDriver, OutsideDemoModeAnUnknownInterfaceIsNotFound) {
    loadText("host.demomode=0\n");
    for (const auto& e : kExports) {
        alignas(8) unsigned char record[sizeof(CNA_IF_DRIVER)];
        std::memset(record, 0xab, sizeof record);
        EXPECT_EQ(e.call("eth0", record), CNA_STATUS_NOT_FOUND) << e.name;
        EXPECT_TRUE(allZero(record, e.size)) << e.name;
    }
}

// ------------------------------------------------------------ resources

TEST_F(GetIfResources, DemoReadsTheSixKeysOfTheNamedPort) {
    std::string t = testenv::demoMachineText(2, 2);
    // Numbers are accepted in both notations: those with 0x are hexadecimal, so 0x81 is bus 129,
    // and the others are decimal.
    t = withValue(t, portKey(1, 1, "MemoryAddrBase"), "0xfe00000000");
    t = withValue(t, portKey(1, 1, "MemoryAddrEnd"), "1090921758719");  // 0xfe0000ffff, decimal
    t = withValue(t, portKey(1, 1, "IRQ"), "42");
    t = withValue(t, portKey(1, 1, "BusNo"), "0x81");
    t = withValue(t, portKey(1, 1, "DeviceNo"), "3");
    t = withValue(t, portKey(1, 1, "FunctionNo"), "1");
    // If the search stopped at the wrong port of the adapter, the interrupt would read 7 instead
    // of 42.
    t = withValue(t, portKey(1, 0, "IRQ"), "7");  // another port
    loadText(t);
    CNA_IF_RESOURCES r;
    ASSERT_EQ(cnaGetIfResources("eth3", &r), CNA_STATUS_OK);
    EXPECT_EQ(r.memoryBase, 0xfe00000000ull);
    EXPECT_EQ(r.memoryEnd, 0xfe0000ffffull);
    EXPECT_EQ(r.interrupt, 42u);
    EXPECT_EQ(r.busNumber, 0x81u);
    EXPECT_EQ(r.deviceNumber, 3u);
    EXPECT_EQ(r.functionNumber, 1u);
}

TEST_F(GetIfResources, MissingKeysLeaveZeroFieldsAndTheNameKeyIsLowerCase) {
    std::string t = testenv::demoMachineText(1, 2);
    // Both spellings are present on the same port with different values, so the two lookups below
    // show which of them is matched.
    t = withValue(t, portKey(0, 1, "name"), "{lower}");
    t = withValue(t, portKey(0, 1, "Name"), "{upper}");
    t = withValue(t, portKey(0, 1, "IRQ"), "5");
    loadText(t);
    CNA_IF_RESOURCES r;
    std::memset(&r, 0xab, sizeof r);
    ASSERT_EQ(cnaGetIfResources("{lower}", &r), CNA_STATUS_OK);
    // Only the interrupt was given. Comparing whole records shows that the other fields were set
    // to zero over the 0xab fill and that a missing key is no error.
    CNA_IF_RESOURCES expected = {};
    expected.interrupt = 5;
    EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
    EXPECT_EQ(cnaGetIfResources("{upper}", &r), CNA_STATUS_NOT_FOUND);
}

// ------------------------------------------------------------ driver

TEST_F(GetIfDriver, DemoReadsProviderNameAndDateAndSetsTheDemoFlag) {
    std::string t = testenv::demoMachineText(1, 2);
    t = withValue(t, portKey(0, 1, "DriverProvider"), "Example Networks");
    t = withValue(t, portKey(0, 1, "DriverName"), "CNA 10GbE NIC driver");
    t = withValue(t, portKey(0, 1, "Date"), "05/14/2009");
    t = withValue(t, portKey(0, 1, "DriverVersion"), "2.101.374.0");
    loadText(t);
    CNA_IF_DRIVER d;
    std::memset(&d, 0xab, sizeof d);
    ASSERT_EQ(cnaGetIfDriver("eth1", &d), CNA_STATUS_OK);
    EXPECT_STREQ(d.provider, "Example Networks");
    // The DriverName key goes into the description; driverName itself stays empty on a demo
    // machine.
    EXPECT_STREQ(d.description, "CNA 10GbE NIC driver");
    EXPECT_STREQ(d.driverName, "");
    EXPECT_STREQ(d.date, "05/14/2009");
    EXPECT_STREQ(d.version, "2.101.374.0");
    // Set to 1 for a demo machine, so a caller can tell these details from those of a real driver.
    EXPECT_EQ(d.demo, 1);
    EXPECT_TRUE(allZero(d.reserved, sizeof d.reserved));
}

TEST_F(GetIfDriver, VersionFallsBackToTheAdapterWideKeyThenStaysEmpty) {
    struct Case {
        const char* what;
        const char* portVersion;     // port 1's own key, or null
        const char* adapterVersion;  // port 0's key, or null
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"own key wins", "3.0.0.1", "2.0.0.0", "eth1", "3.0.0.1"},
        {"adapter-wide key under port 0", nullptr, "2.0.0.0", "eth1", "2.0.0.0"},
        {"neither key: empty, not the driver name", nullptr, nullptr, "eth1", ""},
        {"port 0 itself without the key", nullptr, nullptr, "eth0", ""},
    };
    for (const auto& c : cases) {
        std::string t = testenv::demoMachineText(1, 2);
        // Both ports have a driver name, so a version wrongly taken from that key would show up as
        // text where an empty string is expected.
        t = withValue(t, portKey(0, 1, "DriverName"), "CNA driver");
        t = withValue(t, portKey(0, 0, "DriverName"), "CNA driver");
        // A null means the key is not written at all, which is what triggers the next step of the
        // search.
        if (c.portVersion) t = withValue(t, portKey(0, 1, "DriverVersion"), c.portVersion);
        if (c.adapterVersion) t = withValue(t, portKey(0, 0, "DriverVersion"), c.adapterVersion);
        loadText(t);
        CNA_IF_DRIVER d;
        ASSERT_EQ(cnaGetIfDriver(c.name, &d), CNA_STATUS_OK) << c.what;
        EXPECT_STREQ(d.version, c.expected) << c.what;
        cnaFreeLibrary();
    }
}

TEST_F(GetIfDriver, LongTextsAreCutToTheirFieldsAndMissingOnesStayEmpty) {
    // Each text is longer than its field can hold, the date by a single character: 32 where 31 fit
    // beside the terminator.
    const std::string provider(40, 'p');
    const std::string name(300, 'n');
    const std::string date(32, 'd');
    std::string t = testenv::demoMachineText(1, 1);
    t = withValue(t, portKey(0, 0, "DriverProvider"), provider);
    t = withValue(t, portKey(0, 0, "DriverName"), name);
    t = withValue(t, portKey(0, 0, "Date"), date);
    loadText(t);
    CNA_IF_DRIVER d;
    ASSERT_EQ(cnaGetIfDriver("eth0", &d), CNA_STATUS_OK);
    // The constructor stops at the first zero byte, so the match proves both the cut at 31
    // characters and that the field is terminated.
    EXPECT_EQ(std::string(d.provider), provider.substr(0, 31));
    EXPECT_EQ(std::string(d.description), name.substr(0, 255));
    EXPECT_EQ(std::string(d.date), date.substr(0, 31));
    EXPECT_STREQ(d.version, "");

    // The properties change while the library stays loaded and the same record is used again, so
    // the long texts of the first call must be gone after the second.
    rewrite(testenv::demoMachineText(1, 1));
    ASSERT_EQ(cnaGetIfDriver("eth0", &d), CNA_STATUS_OK);
    EXPECT_STREQ(d.provider, "");
    EXPECT_STREQ(d.description, "");
    EXPECT_STREQ(d.date, "");
    EXPECT_EQ(d.demo, 1);
}
