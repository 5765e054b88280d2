// Adapters in demo mode: counting, opening, closing, properties, aliases and
// the port list; and their answers outside demo mode.
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ports_support.h"

namespace {

using namespace portstest;

// Every adapter export, with valid arguments or with null for each output.
struct AdapterExport {
    // Shown in failure traces, and also matched by prefix in ForeignHandlesAreInvalid, so changing
    // a name can take an export out of that test.
    const char* name;
    // Exports without a handle argument ignore the first parameter. For the two alias setters,
    // nullOut puts null in place of the text, which is an input.
    std::function<uint32_t(CNA_HANDLE, bool nullOut)> call;
};

// The outputs are static because the lambdas capture nothing and the table outlives the call. All
// entries write to the same few variables, so a result holds only until the next call. An export
// with two outputs has two entries, each making one of them null while the other stays valid.
const std::vector<AdapterExport>& adapterExports() {
    static uint32_t u32;
    static CNA_HANDLE handle;
    static CNA_ADAPTER_PROPERTIES properties;
    static char text[32];
    static PortProperties* ports;
    static const std::vector<AdapterExport> exports = {
        {"cnaGetNumberOfAdapters", [](CNA_HANDLE, bool n) { return cnaGetNumberOfAdapters(n ? nullptr : &u32); }},
        {"cnaOpenAdapter", [](CNA_HANDLE, bool n) { return cnaOpenAdapter(0, n ? nullptr : &handle); }},
        {"cnaOpenAdapterByMACAddr handle",
         [](CNA_HANDLE, bool n) { return cnaOpenAdapterByMACAddr(macOf(0, 0), n ? nullptr : &handle, &u32); }},
        {"cnaOpenAdapterByMACAddr port",
         [](CNA_HANDLE, bool n) { return cnaOpenAdapterByMACAddr(macOf(0, 0), &handle, n ? nullptr : &u32); }},
        {"cnaOpenAdapterByWWN",
         [](CNA_HANDLE, bool n) { return cnaOpenAdapterByWWN(wwnnOf(0), n ? nullptr : &handle); }},
        {"cnaGetAdapterProperties",
         [](CNA_HANDLE h, bool n) { return cnaGetAdapterProperties(h, n ? nullptr : &properties); }},
        {"cnaSetAdapterAlias", [](CNA_HANDLE h, bool n) { return cnaSetAdapterAlias(h, n ? nullptr : "a"); }},
        {"cnaGetAdapterAlias", [](CNA_HANDLE h, bool n) { return cnaGetAdapterAlias(h, n ? nullptr : text, 32); }},
        {"cnaSetAliasByMACAddr",
         [](CNA_HANDLE h, bool n) { return cnaSetAliasByMACAddr(h, macOf(0, 0), n ? nullptr : "a"); }},
        {"cnaGetAliasByMACAddr",
         [](CNA_HANDLE h, bool n) { return cnaGetAliasByMACAddr(h, macOf(0, 0), n ? nullptr : text, 32); }},
        {"cnaGetAdapterPorts count",
         [](CNA_HANDLE h, bool n) { return cnaGetAdapterPorts(h, n ? nullptr : &u32, &ports); }},
        {"cnaGetAdapterPorts array",
         [](CNA_HANDLE h, bool n) { return cnaGetAdapterPorts(h, &u32, n ? nullptr : &ports); }},
    };
    return exports;
}

// Nothing is loaded here, so the handle 1 means nothing. Calls with null outputs must give
// NOT_LOADED as well, which fixes the order: the load check comes before the parameter check.
// cnaCloseAdapter has no output and so is not in the table.
TEST(AdapterPrologue, NotLoadedComesFirst) {
    for (const AdapterExport& e : adapterExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(1, false), CNA_STATUS_NOT_LOADED);
        EXPECT_EQ(e.call(1, true), CNA_STATUS_NOT_LOADED);
    }
    EXPECT_EQ(cnaCloseAdapter(1), CNA_STATUS_NOT_LOADED);
}

// The demo file describes two adapters of two ports each, with serials SN1000 and SN1001 and
// aliases adapter0 and adapter1. Many tests open a handle while the file is whole and only then
// rewrite it, since opening needs keys that the rewrite takes away or changes.
class AdaptersTest : public DemoTest {};

TEST_F(AdaptersTest, NullOutputsAreRefused) {
    load();
    // The handle is good, so the null pointer is the only thing wrong in each call.
    CNA_HANDLE adapter = openAdapter(0);
    for (const AdapterExport& e : adapterExports()) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(adapter, true), CNA_STATUS_INVALID_PARAMETER);
    }
}

TEST_F(AdaptersTest, ForeignHandlesAreInvalid) {
    load();
    CNA_HANDLE port = openPort(0, 0);
    for (const AdapterExport& e : adapterExports()) {
        // Both prefixes are 13 characters long. The filter keeps the properties, alias and port
        // list exports, and passes over the opens and the count, which take no handle, along with
        // the two alias exports that go by MAC address.
        if (std::strncmp(e.name, "cnaGetAdapter", 13) != 0 && std::strncmp(e.name, "cnaSetAdapter", 13) != 0) continue;
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(kBogusHandle, false), CNA_STATUS_INVALID_HANDLE);
        EXPECT_EQ(e.call(port, false), CNA_STATUS_INVALID_HANDLE) << "a port handle is no adapter handle";
    }
}

TEST_F(AdaptersTest, CountComesFromTheFile) {
    load();
    uint32_t count = 0;
    EXPECT_EQ(cnaGetNumberOfAdapters(&count), CNA_STATUS_OK);
    EXPECT_EQ(count, 2u);
    // The count is read again at each call, and a hexadecimal value is accepted. No third adapter
    // has to exist for the 3 to be reported.
    rewrite(withValue(content(), kCountKey, "0x3"));
    EXPECT_EQ(cnaGetNumberOfAdapters(&count), CNA_STATUS_OK);
    EXPECT_EQ(count, 3u);
    rewrite(withoutKeys(content(), {kCountKey}));
    // A missing count is an error of its own and is not taken as zero adapters.
    EXPECT_EQ(cnaGetNumberOfAdapters(&count), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
}

TEST_F(AdaptersTest, MissingFileGivesAccessDenied) {
    // The library is loaded while the file exists; taking the file away afterwards shows that
    // these calls open it anew and don't answer from memory.
    load();
    ::unlink(machine_->path().c_str());
    uint32_t count = 0;
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaGetNumberOfAdapters(&count), CNA_STATUS_ACCESS_DENIED);
    EXPECT_EQ(cnaOpenAdapter(0, &handle), CNA_STATUS_ACCESS_DENIED);
}

TEST_F(AdaptersTest, OpenByPositionUpToTheCount) {
    load();
    for (uint32_t position : {0u, 1u}) {
        CNA_HANDLE handle = openAdapter(position);
        CNA_ADAPTER_PROPERTIES properties;
        ASSERT_EQ(cnaGetAdapterProperties(handle, &properties), CNA_STATUS_OK);
        EXPECT_STREQ(properties.serialNumber, serialOf(position).c_str());
        // In the demo file an adapter's number is its position, because the serials are numbered
        // in file order.
        EXPECT_EQ(properties.adapterNumber, position);
    }
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenAdapter(2, &handle), CNA_STATUS_OUT_OF_RANGE);
    // The largest position would slip through a check on position + 1, since that sum wraps to 0.
    EXPECT_EQ(cnaOpenAdapter(0xFFFFFFFFu, &handle), CNA_STATUS_OUT_OF_RANGE);
}

TEST_F(AdaptersTest, OpenByPositionNeedsTheSerial) {
    load();
    // Port 1 of adapter 1 keeps its serial, yet the open fails: the serial is taken from port 0.
    // Adapter 0 is not affected.
    rewrite(withoutKeys(content(), {portKey(1, 0, "serial")}));
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenAdapter(1, &handle), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(cnaOpenAdapter(0, &handle), CNA_STATUS_OK);
}

TEST_F(AdaptersTest, OpenByMacMatchesPermanentAndAssignedAddresses) {
    // The extra line gives port 1 of adapter 0 an assigned address besides its permanent one, and
    // the third case finds the port by it.
    load(portKey(0, 1, "assigned.mac.address") + "=02aabbccddee\n");
    // The fourth case is the address of adapter 1, port 1, with 0x55 and 0x66 in the structure's
    // last two bytes; it still matches, as these are not compared. The last case differs from the
    // assigned address in the sixth byte alone, 0xef for 0xee, and must not match.
    struct Case {
        CNA_MACADDR mac;
        uint32_t status;
        const char* serial;
        uint32_t port;
    } cases[] = {
        {macOf(0, 0), CNA_STATUS_OK, "SN1000", 0},
        {macOf(1, 1), CNA_STATUS_OK, "SN1001", 1},
        {CNA_MACADDR{{0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0, 0}}, CNA_STATUS_OK, "SN1000", 1},
        {CNA_MACADDR{{0x00, 0x0e, 0x1e, 0x01, 0x01, 0x21, 0x55, 0x66}}, CNA_STATUS_OK, "SN1001", 1},  // 6 bytes count
        {CNA_MACADDR{{0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xef, 0, 0}}, CNA_STATUS_NOT_FOUND, "", 0},
    };
    for (const Case& c : cases) {
        CNA_HANDLE handle = 0;
        // 0xEE is no port of these adapters, so a call that left the output alone would show.
        uint32_t port = 0xEE;
        ASSERT_EQ(cnaOpenAdapterByMACAddr(c.mac, &handle, &port), c.status);
        // For an address that is not found only the status is checked, not the outputs.
        if (c.status != CNA_STATUS_OK) continue;
        EXPECT_EQ(port, c.port);
        CNA_ADAPTER_PROPERTIES properties;
        ASSERT_EQ(cnaGetAdapterProperties(handle, &properties), CNA_STATUS_OK);
        EXPECT_STREQ(properties.serialNumber, c.serial);
    }
}

TEST_F(AdaptersTest, OpenByMacStopsAtAnAdapterWithoutSerialOrPortCount) {
    load();
    const std::string base = content();
    CNA_HANDLE handle = 0;
    uint32_t port = 0;
    rewrite(withoutKeys(base, {portKey(0, 0, "serial")}));
    // The address belongs to adapter 1, but the search goes through the adapters in order and
    // meets the gap in adapter 0 first. It gives up there instead of moving on.
    EXPECT_EQ(cnaOpenAdapterByMACAddr(macOf(1, 0), &handle, &port), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    // Starting again from base puts the serial back, so that only the port count is missing.
    rewrite(withoutKeys(base, {hbaKey(0, "port.count")}));
    EXPECT_EQ(cnaOpenAdapterByMACAddr(macOf(1, 0), &handle, &port), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    rewrite(base);
    // With the whole file the same address is found, so the two failures above came from the
    // missing keys.
    EXPECT_EQ(cnaOpenAdapterByMACAddr(macOf(1, 0), &handle, &port), CNA_STATUS_OK);
}

TEST_F(AdaptersTest, OpenByNodeWwn) {
    load();
    CNA_HANDLE handle = 0;
    ASSERT_EQ(cnaOpenAdapterByWWN(wwnnOf(1), &handle), CNA_STATUS_OK);
    CNA_ADAPTER_PROPERTIES properties;
    ASSERT_EQ(cnaGetAdapterProperties(handle, &properties), CNA_STATUS_OK);
    EXPECT_STREQ(properties.serialNumber, "SN1001");
    CNA_WWN other = wwnnOf(1);
    other.bytes[7] = 1;  // all eight bytes count
    EXPECT_EQ(cnaOpenAdapterByWWN(other, &handle), CNA_STATUS_NOT_FOUND);
    rewrite(withoutKeys(content(), {portKey(1, 0, "serial")}));
    // The node WWN is still in the file, so the status is that of the missing serial and not
    // NOT_FOUND.
    EXPECT_EQ(cnaOpenAdapterByWWN(wwnnOf(1), &handle), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
}

TEST_F(AdaptersTest, CloseChecksTheKind) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    CNA_HANDLE port = openPort(0, 0);
    EXPECT_EQ(cnaCloseAdapter(port), CNA_STATUS_INVALID_HANDLE);
    // The refused close must leave the port handle usable, and this close proves it.
    EXPECT_EQ(cnaClosePort(port), CNA_STATUS_OK) << "the port stayed open";
    EXPECT_EQ(cnaCloseAdapter(adapter), CNA_STATUS_OK);
    EXPECT_EQ(cnaCloseAdapter(adapter), CNA_STATUS_INVALID_HANDLE);
}

TEST_F(AdaptersTest, ClosingAnAdapterLeavesItsPortsOpen) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    CNA_HANDLE port = 0;
    // The port handle stands on its own once opened: after its adapter is closed it still answers
    // with the address of adapter 0, port 1.
    ASSERT_EQ(cnaOpenPortByAdapter(adapter, 1, &port), CNA_STATUS_OK);
    ASSERT_EQ(cnaCloseAdapter(adapter), CNA_STATUS_OK);
    CNA_MACADDR mac;
    EXPECT_EQ(cnaGetPhysicalMACAddress(port, &mac), CNA_STATUS_OK);
    EXPECT_TRUE(sameMac(mac, macOf(0, 1)));
}

// The demo column of the adapter properties record.
TEST_F(AdaptersTest, PropertiesComeFromTheFile) {
    // Longer than the 32-byte read: such a text is cut to 31 characters and a terminator without
    // an error. A serial that is too long is treated differently and fails the search.
    const std::string description(40, 'd');
    load(portKey(1, 0, "DriverProvider") + "=Maker Inc.\n" + portKey(1, 0, "DriverDescription") + "=" + description +
         "\n" + portKey(1, 0, "DriverName") + "=tvge\n" + portKey(1, 0, "DriverVersion") + "=1.2.3\n");
    CNA_HANDLE adapter = openAdapter(1);
    CNA_ADAPTER_PROPERTIES p;
    // The record starts as 0xEE throughout, so the empty strings and zero reserved bytes checked
    // below must have been written by the call.
    std::memset(&p, 0xEE, sizeof p);
    ASSERT_EQ(cnaGetAdapterProperties(adapter, &p), CNA_STATUS_OK);
    EXPECT_EQ(std::memcmp(p.nodeWWN.bytes, wwnnOf(1).bytes, 8), 0);
    EXPECT_STREQ(p.manufacturer, "Maker Inc.");
    EXPECT_STREQ(p.model, "eth2");
    EXPECT_STREQ(p.serialNumber, "SN1001");
    EXPECT_EQ(std::string(p.driverDescription), description.substr(0, 31)) << "read into 32 bytes";
    EXPECT_STREQ(p.driverName, "tvge");
    EXPECT_STREQ(p.driverVersion, "1.2.3");
    EXPECT_STREQ(p.firmwareVersion, "2.1.1");
    EXPECT_STREQ(p.optionRomVersion, "5.0.1");
    EXPECT_EQ(p.portCount, 2u);
    EXPECT_EQ(p.adapterNumber, 1u);
    // The demo file gives no value for these fields; they must still come back as empty strings.
    for (const char* empty :
         {p.pxeVersion, p.fcodeVersion, p.efiVersion, p.hardwareType, p.chipRevision, p.nodeVersion1, p.nodeVersion2,
          p.fixedVersion, p.teamDriverVersion, p.teamDriverName, p.teamDriverDate})
        EXPECT_STREQ(empty, "");
    for (uint8_t byte : p.reserved) EXPECT_EQ(byte, 0);
}

TEST_F(AdaptersTest, MissingPropertyKeysLeaveFieldsEmpty) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    // The handle is opened first and the serials stay in the file, so the adapter is still found.
    // For the keys removed here a gap only empties its field, or makes the port count 0, and the
    // call returns OK.
    rewrite(withoutKeys(content(), {fcKey(0, 0, "wwnn"), portKey(0, 0, "Name"), hbaKey(0, "hba.FirmwareVersion"),
                                    hbaKey(0, "hba.OptionRomVersion"), hbaKey(0, "port.count")}));
    CNA_ADAPTER_PROPERTIES p;
    ASSERT_EQ(cnaGetAdapterProperties(adapter, &p), CNA_STATUS_OK);
    EXPECT_EQ(std::memcmp(p.nodeWWN.bytes, CNA_WWN{}.bytes, 8), 0);
    EXPECT_STREQ(p.model, "");
    EXPECT_STREQ(p.firmwareVersion, "");
    EXPECT_STREQ(p.optionRomVersion, "");
    EXPECT_EQ(p.portCount, 0u);
    EXPECT_STREQ(p.serialNumber, "SN1000") << "the serial is the adapter record's";
}

// The handle's adapter is looked up by serial number when the file moved
// it, and entered into the file when the file does not know it.
TEST_F(AdaptersTest, FileWithoutAdaptersGetsTheAdapterEntered) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    // Now the file has neither a count nor an adapter. The serial comes from the handle's own
    // record, and the entry is made by a call that otherwise only reads.
    rewrite("host.demomode=1\nhost.other=1\n");
    CNA_ADAPTER_PROPERTIES p;
    ASSERT_EQ(cnaGetAdapterProperties(adapter, &p), CNA_STATUS_OK);
    EXPECT_EQ(value(kCountKey), "1");
    // The adapter had two ports before, but it is entered with one, so the port count in the
    // record is 1 as well.
    EXPECT_EQ(value(hbaKey(0, "port.count")), "1");
    EXPECT_EQ(value(portKey(0, 0, "serial")), "SN1000");
    EXPECT_EQ(p.portCount, 1u);
    EXPECT_EQ(value("host.other"), "1");
}

TEST_F(AdaptersTest, SearchRewritesACountThatIsTooHigh) {
    load();
    CNA_HANDLE adapter = openAdapter(1);  // SN1001
    // Adapters 0 and 1 swapped, and a count of 3 with nothing under 2.
    std::string text = "host.demomode=1\nhost.cna.ethernet.hba.count=3\n";
    for (int a = 0; a < 2; ++a) {
        text += hbaKey(a, "port.count") + "=2\n";
        // 1 - a crosses the serials: adapter 0 gets SN1001 and adapter 1 gets SN1000. The handle,
        // opened for SN1001 as adapter 1, must now lead to adapter 0.
        for (int p = 0; p < 2; ++p) text += portKey(a, p, "serial") + "=" + serialOf(1 - a) + "\n";
    }
    // Only adapter 0 has an alias, so reading "moved" proves that the handle was looked up anew.
    text += hbaKey(0, "hba.alias") + "=moved\n";
    rewrite(text);
    char alias[32];
    ASSERT_EQ(cnaGetAdapterAlias(adapter, alias, sizeof alias), CNA_STATUS_OK);
    EXPECT_STREQ(alias, "moved");
    // The search found serials under 0 and 1 and none under 2, so it lowers the count from 3 to 2.
    EXPECT_EQ(value(kCountKey), "2");
}

TEST_F(AdaptersTest, UnknownSerialIsEnteredUnderTheNextFreeNumber) {
    load();
    CNA_HANDLE adapter = openAdapter(1);
    // Both ports of adapter 1 have to change; SN1001 left on either one would still be found by
    // the search. Now it is nowhere in the file and is entered as adapter 2, the old count, which
    // then becomes 3.
    rewrite(withValue(withValue(content(), portKey(1, 0, "serial"), "SN9"), portKey(1, 1, "serial"), "SN9"));
    CNA_ADAPTER_PROPERTIES p;
    ASSERT_EQ(cnaGetAdapterProperties(adapter, &p), CNA_STATUS_OK);
    EXPECT_EQ(value(kCountKey), "3");
    EXPECT_EQ(value(hbaKey(2, "port.count")), "1");
    EXPECT_EQ(value(portKey(2, 0, "serial")), "SN1001");
    EXPECT_EQ(p.portCount, 1u);
}

TEST_F(AdaptersTest, SearchTakesTwoPortsWhenThePortCountIsMissing) {
    load();
    CNA_HANDLE adapter = openAdapter(1);
    // The adapter's serial is now only on port 1 of adapter 0, which has no
    // port count; adapter 1 has no serials left.
    std::string text =
        withoutKeys(content(), {hbaKey(0, "port.count"), portKey(1, 0, "serial"), portKey(1, 1, "serial")});
    // With no port count the search still looks at ports 0 and 1, so it finds the serial on port 1
    // of adapter 0. The handle, opened for adapter 1, then reads the alias of adapter 0.
    rewrite(withValue(text, portKey(0, 1, "serial"), "SN1001"));
    char alias[32];
    ASSERT_EQ(cnaGetAdapterAlias(adapter, alias, sizeof alias), CNA_STATUS_OK);
    EXPECT_STREQ(alias, "adapter0");
    EXPECT_FALSE(has(hbaKey(0, "port.count"))) << "found, nothing entered";
    EXPECT_EQ(value(portKey(0, 0, "serial")), "SN1000");
    EXPECT_EQ(value(kCountKey), "1") << "only adapter 0 has serials";
}

TEST_F(AdaptersTest, SearchStopsAtAnUnreadableSerial) {
    load();
    CNA_HANDLE adapter = openAdapter(1);
    // SN9 on port 0 means adapter 1 no longer matches the handle, which starts a search. The 40
    // characters on port 1 of adapter 0 don't fit the serial buffer, and the search ends there
    // with that error. It never reaches port 1 of adapter 1, which still has SN1001, and it enters
    // nothing, so the file stays as it was.
    const std::string before =
        withValue(withValue(content(), portKey(1, 0, "serial"), "SN9"), portKey(0, 1, "serial"), std::string(40, 's'));
    rewrite(before);
    CNA_ADAPTER_PROPERTIES p;
    EXPECT_EQ(cnaGetAdapterProperties(adapter, &p), CNA_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(content(), before);
}

TEST_F(AdaptersTest, AliasesReadAndWriteTheAdaptersKey) {
    load();
    CNA_HANDLE adapter = openAdapter(1);
    char alias[32];
    ASSERT_EQ(cnaGetAdapterAlias(adapter, alias, sizeof alias), CNA_STATUS_OK);
    EXPECT_STREQ(alias, "adapter1");
    // 31 characters and the terminator just fill the 32-byte alias.
    const std::string longest(31, 'x');
    ASSERT_EQ(cnaSetAdapterAlias(adapter, longest.c_str()), CNA_STATUS_OK);
    EXPECT_EQ(value(hbaKey(1, "hba.alias")), longest);
    // Writing one adapter's alias must not touch the other's.
    EXPECT_EQ(value(hbaKey(0, "hba.alias")), "adapter0");
    ASSERT_EQ(cnaGetAdapterAlias(adapter, alias, sizeof alias), CNA_STATUS_OK);
    EXPECT_EQ(std::string(alias), longest);
}

TEST_F(AdaptersTest, AnEmptyAdapterAliasCanBeReplaced) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    // An empty alias must keep its key in the file. In demo mode a missing alias key is not
    // created, so if the key were dropped here, the second set would write nothing.
    ASSERT_EQ(cnaSetAdapterAlias(adapter, ""), CNA_STATUS_OK);
    ASSERT_EQ(cnaSetAdapterAlias(adapter, "again"), CNA_STATUS_OK);
    EXPECT_EQ(value(hbaKey(0, "hba.alias")), "again");
}

TEST_F(AdaptersTest, AliasTextsThatAreRefused) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    const std::string before = content();
    // The first text is one character too long. The others hold characters that have a meaning in
    // the file: a line break would begin a new entry, here one that switches demo mode off, and
    // '=' separates a key from its value. Both alias setters refuse them before anything is
    // written.
    for (const std::string& text :
         {std::string(32, 'x'), std::string("a\nhost.demomode=0"), std::string("a\rb"), std::string("a=b")}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cnaSetAdapterAlias(adapter, text.c_str()), CNA_STATUS_OUT_OF_RANGE);
        EXPECT_EQ(cnaSetAliasByMACAddr(adapter, macOf(0, 0), text.c_str()), CNA_STATUS_OUT_OF_RANGE);
    }
    EXPECT_EQ(content(), before);
}

TEST_F(AdaptersTest, DemoAliasKeyIsNeverCreated) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    rewrite(withoutKeys(content(), {hbaKey(0, "hba.alias")}));
    const std::string before = content();
    // The set returns OK although it writes nothing, so the status alone does not tell whether the
    // alias was stored.
    EXPECT_EQ(cnaSetAdapterAlias(adapter, "new"), CNA_STATUS_OK);
    EXPECT_EQ(content(), before);
    char alias[32] = "old";
    EXPECT_EQ(cnaGetAdapterAlias(adapter, alias, sizeof alias), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    // The failing read still empties the buffer, so "old" cannot be taken for the alias.
    EXPECT_STREQ(alias, "");
}

TEST_F(AdaptersTest, AliasBufferSizes) {
    load();
    CNA_HANDLE adapter = openAdapter(0);  // alias "adapter0"
    // The alias has 8 characters and needs 9 bytes. Size 8 gives the first 7 and a terminator,
    // size 1 only the terminator, and size 0 leaves the buffer alone. A negative size is a bad
    // parameter, not a small buffer.
    struct Case {
        int32_t size;
        uint32_t status;
        const char* text;
    } cases[] = {
        {9, CNA_STATUS_OK, "adapter0"},
        {8, CNA_STATUS_BUFFER_TOO_SMALL, "adapter"},
        {1, CNA_STATUS_BUFFER_TOO_SMALL, ""},
        {0, CNA_STATUS_BUFFER_TOO_SMALL, "untouched"},
        {-1, CNA_STATUS_INVALID_PARAMETER, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[32] = "untouched";
        EXPECT_EQ(cnaGetAdapterAlias(adapter, buffer, c.size), c.status);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST_F(AdaptersTest, AliasByMacBelongsToTheAdaptersAddresses) {
    load(portKey(0, 1, "assigned.mac.address") + "=02aabbccddee\n");
    CNA_HANDLE adapter = openAdapter(0);
    const CNA_MACADDR assigned{{0x02, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0, 0}};
    ASSERT_EQ(cnaSetAliasByMACAddr(adapter, macOf(0, 1), "port one"), CNA_STATUS_OK);
    // The key holds the address as 12 lower-case hex digits without separators, below the
    // adapter's own number.
    EXPECT_EQ(value(hbaKey(0, "mac.address.000e1e000111.alias")), "port one");
    ASSERT_EQ(cnaSetAliasByMACAddr(adapter, assigned, "assigned"), CNA_STATUS_OK);
    // The assigned address was added by this test, so its alias key is created by the set, unlike
    // the adapter's own alias key.
    EXPECT_EQ(value(hbaKey(0, "mac.address.02aabbccddee.alias")), "assigned");
    char alias[32];
    ASSERT_EQ(cnaGetAliasByMACAddr(adapter, macOf(0, 1), alias, sizeof alias), CNA_STATUS_OK);
    EXPECT_STREQ(alias, "port one");
    // The address belongs to the adapter but has no alias, which is a missing property. An address
    // of another adapter is NOT_FOUND, as below, and is refused before anything is written.
    EXPECT_EQ(cnaGetAliasByMACAddr(adapter, macOf(0, 0), alias, sizeof alias), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);

    const std::string before = content();
    EXPECT_EQ(cnaSetAliasByMACAddr(adapter, macOf(1, 0), "other"), CNA_STATUS_NOT_FOUND) << "another adapter's";
    EXPECT_EQ(cnaGetAliasByMACAddr(adapter, macOf(1, 0), alias, sizeof alias), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(content(), before);
}

TEST_F(AdaptersTest, AdapterPortsListsEveryPort) {
    // Each port needs an assigned address, because a port without a current address is left out of
    // the list.
    load(assignedMacLines());
    CNA_HANDLE adapter = openAdapter(1);
    uint32_t count = 0;
    PortProperties* ports = nullptr;
    ASSERT_EQ(cnaGetAdapterPorts(adapter, &count, &ports), CNA_STATUS_OK);
    ASSERT_EQ(count, 2u);
    ASSERT_NE(ports, nullptr);
    for (uint32_t p = 0; p < count; ++p) {
        EXPECT_TRUE(sameMac(ports[p].permanentMacAddr, macOf(1, p)));
        EXPECT_TRUE(sameMac(ports[p].currentMacAddr, assignedMacOf(1, p)));
        EXPECT_EQ(ports[p].portNumber, p);
    }
    // The records follow each other at the stated size.
    EXPECT_EQ(reinterpret_cast<char*>(&ports[1]) - reinterpret_cast<char*>(&ports[0]), 824);
    // The whole array is one allocation of the library's and is freed with a single call.
    EXPECT_EQ(cnaFreeMem(ports), CNA_STATUS_OK);
}

// A port whose properties fail (no current address) stays out of the list.
TEST_F(AdaptersTest, AdapterPortsPacksWhatCouldBeRead) {
    load(portKey(0, 0, "assigned.mac.address") + "=02aabbccdd00\n");  // none for port 1
    LogCapture log;
    CNA_HANDLE adapter = openAdapter(0);
    uint32_t count = 0;
    PortProperties* ports = nullptr;
    ASSERT_EQ(cnaGetAdapterPorts(adapter, &count, &ports), CNA_STATUS_PARTIAL_RESULTS);
    // The count gives the records that were filled, not the ports of the adapter, so a caller can
    // loop up to it after PARTIAL_RESULTS. This array has to be freed too.
    ASSERT_EQ(count, 1u);
    EXPECT_TRUE(sameMac(ports[0].permanentMacAddr, macOf(0, 0)));
    // Port 1 opens, and only reading its properties fails; the log names the step and the port.
    EXPECT_TRUE(log.has("cnaGetPortProperties( h, 1 ) failed with error 25:"));
    EXPECT_TRUE(log.has("cnaGetAdapterPorts(adapterHandle="));
    cnaFreeMem(ports);
}

TEST_F(AdaptersTest, AdapterPortsWithNoPortReadGivesTheLastFailure) {
    load();
    LogCapture log;
    CNA_HANDLE adapter = openAdapter(0);
    // Without its wwpn a port does not even open, so the failure comes one step earlier than with
    // a missing address, and no port is left to list.
    rewrite(withoutKeys(content(), {fcKey(0, 0, "wwpn"), fcKey(0, 1, "wwpn")}));
    uint32_t count = 7;
    // Any pointer that is not null will do: it is never followed, and only shows that the call
    // resets it.
    PortProperties* ports = reinterpret_cast<PortProperties*>(&count);
    EXPECT_EQ(cnaGetAdapterPorts(adapter, &count, &ports), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ports, nullptr);
    // The failure of port 0 does not end the loop; port 1 is tried and logged as well. Error 25 is
    // the number behind the status returned above.
    EXPECT_TRUE(log.has("cnaOpenPortByAdapter( h, 0 ) failed with error 25:"));
    EXPECT_TRUE(log.has("cnaOpenPortByAdapter( h, 1 ) failed with error 25:"));
}

TEST_F(AdaptersTest, AdapterPortsWithoutPorts) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    rewrite(withValue(content(), hbaKey(0, "port.count"), "0"));
    uint32_t count = 7;
    PortProperties* ports = nullptr;
    // No ports is a valid answer and not a failure: OK, a count of 0 and no array to free.
    EXPECT_EQ(cnaGetAdapterPorts(adapter, &count, &ports), CNA_STATUS_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ports, nullptr);
}

// Counts from the file bound loops and allocations: absurd ones mean a
// corrupt file.
TEST_F(AdaptersTest, AbsurdCountsAreACorruptFile) {
    load();
    LogCapture log;
    CNA_HANDLE adapter = openAdapter(0);
    const std::string base = content();
    uint32_t count = 0;
    PortProperties* ports = nullptr;
    // The largest 32-bit value, as a loop limit or an array size, would be ruinous, so it must be
    // refused before it is used as either.
    rewrite(withValue(base, hbaKey(0, "port.count"), "4294967295"));
    EXPECT_EQ(cnaGetAdapterPorts(adapter, &count, &ports), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_EQ(ports, nullptr);
    CNA_HANDLE handle = 0;
    uint32_t port = 0;
    // The address is on adapter 1, but the search passes adapter 0 first and stops at its port
    // count.
    EXPECT_EQ(cnaOpenAdapterByMACAddr(macOf(1, 0), &handle, &port), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    rewrite(withValue(base, kCountKey, "100000"));
    // base puts the port count back, so only the adapter count is wrong. No adapter has this node
    // WWN, so a search that accepted the count would try all 100000.
    EXPECT_EQ(cnaOpenAdapterByWWN(wwnnOf(9), &handle), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_TRUE(log.has("Bad properties file"));
}

// ---- outside demo mode ----------------------------------------------------

class AdaptersNormalModeTest : public NormalModeTest {};

// Without a machine the host has no devices: nothing to count or find, and
// every handle is foreign.
TEST_F(AdaptersNormalModeTest, AHostWithoutDevicesHasNoAdapters) {
    // 7 must be overwritten with 0; having no devices is reported as OK.
    uint32_t count = 7;
    EXPECT_EQ(cnaGetNumberOfAdapters(&count), CNA_STATUS_OK);
    EXPECT_EQ(count, 0u);
    CNA_HANDLE handle = 0;
    uint32_t port = 0;
    EXPECT_EQ(cnaOpenAdapter(0, &handle), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(cnaOpenAdapterByMACAddr(macOf(0, 0), &handle, &port), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(cnaOpenAdapterByWWN(wwnnOf(0), &handle), CNA_STATUS_NOT_FOUND);
    for (const AdapterExport& e : adapterExports()) {
        SCOPED_TRACE(e.name);
        // Both the handle and the pointer are wrong here, and the pointer decides the status:
        // outputs are checked before the handle.
        EXPECT_EQ(e.call(kBogusHandle, true), CNA_STATUS_INVALID_PARAMETER);
    }
}

// The alias exports check the handle against the devices first.
TEST_F(AdaptersNormalModeTest, AliasesCheckTheHandle) {
    char alias[32];
    EXPECT_EQ(cnaSetAdapterAlias(kBogusHandle, "a"), CNA_STATUS_INVALID_HANDLE);
    EXPECT_EQ(cnaGetAdapterAlias(kBogusHandle, alias, sizeof alias), CNA_STATUS_INVALID_HANDLE);
    // The same handle gave INVALID_HANDLE with the text "a", so the length of the text is checked
    // before the handle.
    EXPECT_EQ(cnaSetAdapterAlias(kBogusHandle, std::string(32, 'a').c_str()), CNA_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(cnaCloseAdapter(kBogusHandle), CNA_STATUS_INVALID_HANDLE);
}

}  // namespace
