// The WMI access layer: connecting, first-object queries, escaping, the
// typed readers, the one writer, text conversions and status names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cnaWMI.h"
#include "wmi_support.h"

using namespace cna;

namespace wmi = platform::wmi;

namespace {

// Runs the access layer against a simulated machine instead of the real service. A test builds a
// testenv::Host, bends it with fault(), and installs it with use() before it connects, so the
// connection meets the bent machine. The first() helper opens a connection of its own and hands
// back just the object, which the typed readers are then tried on. Failure paths are checked by
// giving outputs a marker value beforehand and by levelOf, which runs an action and yields the
// level of the matching log message.
class WmiAccess : public wmitest::WmiTest {
protected:
    // A machine with one port whose properties the faults below bend.
    testenv::Host machine() {
        testenv::Host h;
        h.adapter("SN1").ports(1);
        return h;
    }
    std::string eth0() { return "Tavlek T7320 10GbE CNA, port 0"; }

    WmiObject first(const std::string& wql, const char16_t* ns = kWmiNamespace) {
        WmiConnection connection;
        // Google Test's ASSERT macros need a function returning void, so a failed connection is
        // only recorded here and the query still runs. Callers then have to expect a null object.
        EXPECT_EQ(connection.connect(ns), CNA_STATUS_OK);
        return queryFirstObject(connection.get(), wql.c_str());
    }
};

}  // namespace

TEST_F(WmiAccess, ConnectionsBalanceComOnTheirThread) {
    use(machine());
    // The count is compared with this starting value rather than with zero, so the test doesn't
    // depend on what ran earlier. Both connections are made on one thread, yet each adds its own
    // initialization, hence before + 2, and each disconnect takes one back.
    uint32_t before = wmi::comInitializationCount();
    WmiService* a = nullptr;
    WmiService* b = nullptr;
    ASSERT_EQ(cnaConnectToWMIService(kWmiNamespace, &a), CNA_STATUS_OK);
    ASSERT_EQ(cnaConnectToWMIService(kCimv2Namespace, &b), CNA_STATUS_OK);
    EXPECT_EQ(wmi::comInitializationCount(), before + 2);
    EXPECT_FALSE(cnaDisconnectFromWMIService(a));
    EXPECT_FALSE(cnaDisconnectFromWMIService(b));
    EXPECT_EQ(wmi::comInitializationCount(), before);
    // The return value is inverted from what one might expect: false for a real service, true for
    // null. The count is checked once more because a null disconnect that released COM anyway
    // would unbalance connections still open on the thread.
    EXPECT_TRUE(cnaDisconnectFromWMIService(nullptr));
    EXPECT_TRUE(logged("cnaDisconnectFromWMIService: invalid parameter: pService"));
    EXPECT_EQ(wmi::comInitializationCount(), before);
}

TEST_F(WmiAccess, WithoutAnInstrumentationServiceTheConnectionFails) {
    useNone();
    uint32_t before = wmi::comInitializationCount();
    // A non-null marker shows that the failing call itself clears the output. Starting from null
    // would prove nothing. The pointer is only compared, never dereferenced.
    WmiService* service = reinterpret_cast<WmiService*>(1);
    EXPECT_EQ(cnaConnectToWMIService(kWmiNamespace, &service), CNA_STATUS_WMI_CONNECT_ERROR);
    EXPECT_EQ(service, nullptr);
    EXPECT_EQ(wmi::comInitializationCount(), before);
    // levelOf calls the lambda, so this makes a second failing connection of its own; the one
    // above is not reused.
    EXPECT_EQ(levelOf("ConnectServer returned 0x800706ba; returning",
                      [] {
                          WmiService* s = nullptr;
                          cnaConnectToWMIService(kWmiNamespace, &s);
                      }),
              0);
}

TEST_F(WmiAccess, ComAndConnectFailuresGiveTheirStatuses) {
    struct Case {
        std::string fault;
        std::string value;
        uint32_t status;
        std::string message;
    };
    // The rows stop the connection at successive stages: COM initialization, security, creating
    // the locator, and connecting to the namespace. From the second row on, COM is already
    // initialized when the failure comes, so these rows also test that the earlier step is undone.
    const Case cases[] = {
        {"wmi.com", "init-fail", CNA_STATUS_COM_ERROR, "CoInitialize failed with status 0x8000ffff"},
        {"wmi.com", "security-fail", CNA_STATUS_COM_ERROR, "CoInitializeSecurity failed with status 0x8001011a"},
        {"wmi.com", "locator-fail", CNA_STATUS_COM_ERROR, "CoCreateInstance failed with status 0x80040154"},
        {"wmi.connect root\\wmi", "fail:0x8004100E", CNA_STATUS_WMI_CONNECT_ERROR,
         "ConnectServer returned 0x8004100e; returning"},
    };
    for (const auto& c : cases) {
        // A fresh host for each row keeps faults from piling up; otherwise an earlier stage's
        // fault would hide the later ones.
        testenv::Host h = machine();
        h.fault(c.fault, c.value);
        use(h);
        uint32_t before = wmi::comInitializationCount();
        clearLog();
        WmiService* service = nullptr;
        EXPECT_EQ(cnaConnectToWMIService(kWmiNamespace, &service), c.status) << c.value;
        EXPECT_TRUE(logged(c.message)) << log();
        EXPECT_EQ(wmi::comInitializationCount(), before) << c.value;
    }
}

TEST_F(WmiAccess, ABrokenMachineIsNamedInTheLog) {
    std::string dir = testenv::makeTempDir("broken");
    testenv::writeFile(dir + "/machine.txt", "format = 1\n[os]\nmajor = x\n");
    testenv::ScopedHost scope(dir);
    WmiService* service = nullptr;
    EXPECT_EQ(cnaConnectToWMIService(kWmiNamespace, &service), CNA_STATUS_WMI_CONNECT_ERROR);
    EXPECT_TRUE(logged("simulated machine: " + dir + "/machine.txt: line 3: bad value 'x' for 'major'")) << log();
}

TEST_F(WmiAccess, FirstObjectQueriesAndTheirMessages) {
    testenv::Host h = machine();
    // The fault is tied to one class, so the same connection can serve both a failing and a
    // working query.
    h.fault("wmi.query MSNdis_HardwareStatus", "fail");
    use(h);
    WmiConnection connection;
    ASSERT_EQ(connection.connect(kWmiNamespace), CNA_STATUS_OK);
    EXPECT_EQ(queryFirstObject(nullptr, "SELECT * FROM MSNdis_EnumerateAdapter"), nullptr);
    EXPECT_EQ(queryFirstObject(connection.get(), nullptr), nullptr);
    EXPECT_NE(queryFirstObject(connection.get(), "SELECT * FROM MSNdis_EnumerateAdapter"), nullptr);

    const std::string failing = "SELECT * FROM MSNdis_HardwareStatus";
    const std::string empty = "SELECT * FROM MSNdis_VlanIdentifier WHERE InstanceName = 'nobody'";
    const std::string unsupported = "SELECT InstanceName FROM MSNdis_VlanIdentifier";
    auto run = [&](const std::string& wql, bool quiet) {
        return quiet ? queryFirstObjectQuiet(connection.get(), wql.c_str())
                     : queryFirstObject(connection.get(), wql.c_str());
    };
    // The status is printed as a signed decimal: 0x80041001 is 2147749889 unsigned, and minus
    // 4294967296 gives -2147217407. An empty result is not a failed query, so it has its own
    // wording with error=1, the code the status table names WBEM_S_FALSE.
    EXPECT_EQ(levelOf("Query: \"" + failing + "\" failed with error -2147217407", [&] { run(failing, false); }), 3);
    EXPECT_EQ(levelOf("Query: \"" + empty + "\" returned no results (error=1)", [&] { run(empty, false); }), 3);
    EXPECT_EQ(levelOf("Query: \"" + unsupported + "\" failed with error -2147217385", [&] { run(unsupported, false); }),
              3);
    // The loud queries above have already logged "Query:" lines. Without clearing them the search
    // below would find those and say nothing about the quiet variant.
    clearLog();
    EXPECT_EQ(run(failing, true), nullptr);
    EXPECT_EQ(run(empty, true), nullptr);
    EXPECT_EQ(log().find("Query:"), std::string::npos);
}

TEST_F(WmiAccess, EscapingKeepsOneWqlString) {
    struct Case {
        std::string text;
        size_t size;
        std::string expected;
    };
    // Size counts the terminator. The text a\b escapes to four characters, so five bytes hold it
    // all; four bytes hold a, the backslash pair and the terminator; three bytes leave no room for
    // the pair, and only a remains. Half a pair must never be written, since a lone backslash at
    // the end would escape the closing quote of the WQL string.
    const Case cases[] = {
        {"a\\b", 4, "a\\\\"},                           // the b no longer fits
        {"a\\b", 3, "a"},                               // the doubled backslash does not fit whole
        {"a\\b", 5, "a\\\\b"}, {"it's", 10, "it\\'s"},  // a quote cannot end the string early
        {"x'", 3, "x"},        {"plain", 1, ""},       {"", 8, ""},
    };
    for (const auto& c : cases) {
        // The filler makes the loop below meaningful: everything after the text must be zeroed,
        // not just the one terminating byte.
        std::vector<char> out(c.size, 'Z');
        EXPECT_EQ(std::string(escapeWqlString(c.text.c_str(), out.data(), out.size())), c.expected)
            << c.text << " into " << c.size;
        for (size_t i = c.expected.size(); i < out.size(); ++i) EXPECT_EQ(out[i], '\0');
    }
    EXPECT_EQ(escapeWqlString("x", nullptr, 4), nullptr);
}

TEST_F(WmiAccess, StringReaderCutsToTheBuffer) {
    testenv::Host h = machine();
    const std::string long200(200, 'd');
    // A fault value names a type and then the content, so this replaces the property with a 200
    // character string.
    h.fault("wmi.property MSNdis_VendorDescription * NdisVendorDescription", "bstr:" + long200);
    h.fault("wmi.property MSNdis_VendorDescription * NdisVendorDriverVersion", "bstr:not a number");
    use(h);
    WmiObject object = first("SELECT * FROM MSNdis_VendorDescription");
    ASSERT_NE(object, nullptr);
    char big[256];
    ASSERT_TRUE(GetPropString(object, "NdisVendorDescription", big, sizeof big));
    EXPECT_EQ(std::string(big), long200);
    // Cutting counts as success: 16 bytes take 15 characters and the terminator, and the result is
    // still true. A caller can't learn from the return value that text was lost.
    char small[16];
    ASSERT_TRUE(GetPropString(object, "NdisVendorDescription", small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(15, 'd'));
    char untouched[8] = "keep";
    EXPECT_FALSE(GetPropString(object, "Active", untouched, sizeof untouched)) << "a boolean is not text";
    EXPECT_FALSE(GetPropString(object, "NoSuchProperty", untouched, sizeof untouched));
    EXPECT_STREQ(untouched, "keep");
    int32_t number = 7;
    // Text in place of a number is refused, and the output keeps its earlier value.
    EXPECT_FALSE(GetPropInt32(object, "NdisVendorDriverVersion", &number));
    EXPECT_EQ(number, 7);
}

TEST_F(WmiAccess, ByteArrayReaderCopiesWhatFits) {
    testenv::Host h = machine();
    h.fault("wmi.property TV_FibrePortNPIVAttributes * WWPN", "u8[]:01 02 03 04 05 06 07 08");
    h.fault("wmi.property TV_FibrePortNPIVAttributes * MPIFirmwareVersion", "i4[]:");
    h.fault("wmi.property TV_FibrePortNPIVAttributesV2 * InstanceName", "u8[]:");
    use(h);
    WmiObject object = first("SELECT * FROM TV_FibrePortNPIVAttributes");
    ASSERT_NE(object, nullptr);
    uint8_t six[6] = {};
    size_t copied = 0;
    // The source has eight bytes and the buffer six, so copied reports 6, the amount written and
    // not the length of the array.
    ASSERT_TRUE(GetPropByteArray(object, "WWPN", six, sizeof six, &copied));
    EXPECT_EQ(copied, 6u);
    EXPECT_EQ(six[5], 6);
    uint8_t keep[2] = {9, 9};
    EXPECT_FALSE(GetPropByteArray(object, "InstanceName", keep, sizeof keep)) << "text is no byte array";
    EXPECT_FALSE(GetPropByteArray(object, "MPIFirmwareVersion", keep, sizeof keep)) << "nor is a 32-bit array";
    EXPECT_EQ(keep[0], 9);
    // Empty arrays are treated differently by the two readers. The 32-bit reader returns false and
    // leaves the vector holding 42, while the byte reader further down succeeds with a copied
    // count of 0.
    std::vector<uint32_t> values{42};
    EXPECT_FALSE(GetPropInt32Array(object, "MPIFirmwareVersion", &values)) << "an empty array gives nothing";
    EXPECT_EQ(values, std::vector<uint32_t>{42});
    WmiObject v2 = first("SELECT * FROM TV_FibrePortNPIVAttributesV2");
    ASSERT_TRUE(GetPropByteArray(v2, "InstanceName", keep, sizeof keep, &copied));
    EXPECT_EQ(copied, 0u) << "an empty array copies nothing";
}

TEST_F(WmiAccess, TypedReadersAcceptOnlyTheirType) {
    use(machine());
    WmiObject npiv = first("SELECT * FROM TV_FibrePortNPIVAttributes");
    std::vector<uint32_t> firmware;
    ASSERT_TRUE(GetPropInt32Array(npiv, "MPIFirmwareVersion", &firmware));
    EXPECT_EQ(firmware, (std::vector<uint32_t>{5, 0x0209}));
    WmiObject v2 = first("SELECT * FROM TV_FibrePortNPIVAttributesV2");
    uint16_t vlan = 0;
    ASSERT_TRUE(GetPropInt16(v2, "VLANID", &vlan));
    EXPECT_EQ(vlan, 1002);

    WmiObject media = first("SELECT * FROM MSNdis_MediaConnectStatus");
    uint8_t active = 7;
    ASSERT_TRUE(GetPropBool(media, "Active", &active));
    EXPECT_EQ(active, 1);
    uint8_t untouched = 7;
    // This property is a signed 32-bit integer, which is variant type 3. The boolean, unsigned and
    // 16-bit readers all refuse it instead of converting, even where the value would fit.
    EXPECT_FALSE(GetPropBool(media, "NdisMediaConnectStatus", &untouched));
    EXPECT_EQ(untouched, 7);
    uint32_t unsignedValue = 7;
    EXPECT_FALSE(GetPropUInt32(media, "NdisMediaConnectStatus", &unsignedValue));
    EXPECT_EQ(unsignedValue, 7u);

    uint16_t narrow = 7;
    EXPECT_EQ(levelOf("GetPropInt16() error - unexpected val type: 3",
                      [&] { EXPECT_FALSE(GetPropInt16(media, "NdisMediaConnectStatus", &narrow)); }),
              3);
    EXPECT_EQ(narrow, 7);
    int32_t wideValue = 7;
    EXPECT_EQ(levelOf("GetPropInt32() error - unexpected val type: 11",
                      [&] { EXPECT_FALSE(GetPropInt32(media, "Active", &wideValue)); }),
              3);
    // A property that doesn't exist fails in Get(), before any type check, so it has another
    // message than a wrong type. The number is 0x80041002 as a signed decimal, named
    // WBEM_E_NOT_FOUND in the status table.
    EXPECT_EQ(levelOf("GetPropInt32() error - Get() operation failed with error: -2147217406",
                      [&] { EXPECT_FALSE(GetPropInt32(media, "Missing", &wideValue)); }),
              3);
    EXPECT_EQ(levelOf("GetPropInt16() error - Get() operation failed with error: -2147217406",
                      [&] { EXPECT_FALSE(GetPropInt16(media, "Missing", &narrow)); }),
              3);
    EXPECT_EQ(wideValue, 7);

    WmiObject current = first("SELECT * FROM MSNdis_EthernetCurrentAddress");
    // The address is not a direct property of the instance. It sits in an embedded object, which
    // has to be fetched first and then read like any other object.
    WmiObject embedded;
    ASSERT_TRUE(GetPropObject(current, "NdisCurrentAddress", &embedded));
    uint8_t mac[6] = {};
    EXPECT_TRUE(GetPropByteArray(embedded, "Address", mac, sizeof mac));
    EXPECT_EQ(mac[4], 0x53);
    WmiObject none;
    EXPECT_FALSE(GetPropObject(current, "InstanceName", &none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(WmiAccess, PutFailsIntoTheLogNeverOntoStandardOutput) {
    testenv::Host h = machine();
    h.fault("wmi.put TV_FibrePortNPIVMethods TVGetXGMACStatistics DataLength", "fail");
    use(h);
    WmiConnection connection;
    ASSERT_EQ(connection.connect(kWmiNamespace), CNA_STATUS_OK);
    WmiObject cls, in;
    // Parameters are written to an object obtained in two steps: the class definition first, then
    // the method's input object from it.
    ASSERT_EQ(connection.get()->getObject(u"TV_FibrePortNPIVMethods", &cls), wmi::kOk);
    ASSERT_EQ(cls->getMethod(u"TVGetXGMACStatistics", &in), wmi::kOk);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(PutPropInt32(in, "DataLength", 1024));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(logged("\n ErrorString: WBEM_E_FAILED, Unable to Put DataLength\n")) << log();
    // The put is repeated here because levelOf needs to run the action itself. That is harmless,
    // as it fails again.
    EXPECT_EQ(levelOf("Unable to Put DataLength", [&] { PutPropInt32(in, "DataLength", 1024); }), 3);
    EXPECT_FALSE(PutPropInt32(in, "NoSuchParameter", 1));
    EXPECT_FALSE(PutPropInt32(nullptr, "DataLength", 1));

    // The faulted machine is replaced, and class and input object are fetched again through a
    // connection opened afterwards. Reading the value back proves that the put stored it rather
    // than merely returning true.
    use(machine());
    WmiConnection fresh;
    ASSERT_EQ(fresh.connect(kWmiNamespace), CNA_STATUS_OK);
    ASSERT_EQ(fresh.get()->getObject(u"TV_FibrePortNPIVMethods", &cls), wmi::kOk);
    ASSERT_EQ(cls->getMethod(u"TVGetXGMACStatistics", &in), wmi::kOk);
    ASSERT_TRUE(PutPropInt32(in, "DataLength", 1024));
    int32_t back = 0;
    ASSERT_TRUE(GetPropInt32(in, "DataLength", &back));
    EXPECT_EQ(back, 1024);
}

TEST_F(WmiAccess, TextConversions) {
    // The fallback "?" turns a failed conversion into a plain mismatch, so the test reports it
    // instead of reading an empty optional.
    EXPECT_EQ(toWideString("a\xc3\xa9z").value_or(u"?"), u"a\u00e9z");
    EXPECT_EQ(toNarrowString(u"a\u00e9z").value_or("?"), "a\xc3\xa9z");
    // This character lies outside the 16-bit range: two UTF-16 units, a surrogate pair, must be
    // joined into one four-byte UTF-8 sequence.
    EXPECT_EQ(toNarrowString(u"\U0001F600").value_or("?"), "\xf0\x9f\x98\x80");
    EXPECT_EQ(toWideString("").value_or(u"?"), u"");
    EXPECT_FALSE(toWideString("\xff\xfe"));
    EXPECT_FALSE(toWideString("\xc0\xaf"));  // an overlong slash
    // A high surrogate followed directly by the terminator has no partner and so no UTF-8 form.
    // The conversion fails instead of putting in a replacement character.
    const char16_t lone[] = {0xD800, 0};
    EXPECT_FALSE(toNarrowString(lone));
    EXPECT_FALSE(toWideString(nullptr));
    EXPECT_FALSE(toNarrowString(nullptr));
}

TEST_F(WmiAccess, StatusNamesCoverTheWholeTable) {
    EXPECT_EQ(std::u16string(wbemStatusName(0x80041002)), u"WBEM_E_NOT_FOUND");
    EXPECT_EQ(std::u16string(wbemStatusName(0)), u"WBEM_NO_ERROR/WBEM_S_NO_ERROR/WBEM_S_SAME");
    EXPECT_EQ(std::u16string(wbemStatusName(1)), u"WBEM_S_FALSE");
    EXPECT_EQ(std::u16string(wbemStatusName(0x40006)), u"WBEM_OPERATION_CANCELLED");
    EXPECT_EQ(std::u16string(wbemStatusName(0x8004103A)), u"WBEM_E_INVALID_OBJECT_PATH");
    EXPECT_EQ(std::u16string(wbemStatusName(0x80042002)), u"WBEMESS_E_REGISTRATION_TOO_PRECISE");
    // Codes without a name come back as hexadecimal text padded to eight digits, so 0x40009 gives
    // 0x00040009.
    EXPECT_EQ(std::u16string(wbemStatusName(0x80041100)), u"0x80041100");
    EXPECT_EQ(std::u16string(wbemStatusName(0x40009)), u"0x00040009");
    // Four single codes, eight from 0x40001 and 58 from 0x80041001 make 70 codes in all. Searching
    // backwards from position 0 matches only at the very start, and the fallback text begins with
    // 0x, so any gap in the table fails the test.
    std::vector<uint32_t> named{0, 1, 0x80042001, 0x80042002};
    for (uint32_t c = 0x40001; c <= 0x40008; ++c) named.push_back(c);
    for (uint32_t c = 0x80041001; c <= 0x8004103A; ++c) named.push_back(c);
    for (uint32_t code : named) {
        std::u16string name = wbemStatusName(code);
        EXPECT_NE(name.rfind(u"WBEM", 0), std::u16string::npos) << std::hex << code;
    }
}
