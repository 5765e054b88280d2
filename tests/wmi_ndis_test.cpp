// The NDIS queries: GUID and instance name translation, the address and
// VLAN reads, and the connect and hardware status of an instance.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cnaWMI.h"
#include "wmi_support.h"

using namespace cna;

namespace {

// Checks the lookups that start from a device GUID or an instance name, on a simulated adapter
// with two ports and a team with a VLAN on top. Tests change the shared host, or a copy of it when
// they need several machines, and install it with use() before calling. Expected GUIDs and names
// are read from that host's model, so they follow such changes. Reads by GUID first translate it
// to an instance name and then query by that name, so a failure can arise in either half.
class WmiNdis : public wmitest::WmiTest {
protected:
    WmiNdis() {
        // The team has a single member, so its address and link state follow that one port. The
        // tests on team3 rely on this.
        host.adapter("SN1").ports(2);
        host.team(3, 2, {"SN1/1"}).vlan(7);
    }
    // The lookup result is dereferenced without a check, so the id must exist in the host. It
    // reads the model directly and therefore works before use() as well.
    std::string guid(const std::string& id) { return host.model().findInterface(id)->guid; }
    std::string ndis(const std::string& id) { return host.model().findInterface(id)->ndisName; }
    std::string lower(std::string text) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char can hold.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    testenv::Host host;
};

struct Status {
    // The start value 99 is none of the values the tests expect, so an output the call failed to
    // write stands out.
    uint32_t result = 99, connect = 99, connectActive = 99, hardware = 99, hardwareActive = 99;
};

Status status(const std::string& instanceName) {
    Status s;
    s.result = testNDiConnectStatusFromIFInstanceName(instanceName.c_str(), &s.connect, &s.connectActive, &s.hardware,
                                                      &s.hardwareActive);
    return s;
}

}  // namespace

TEST_F(WmiNdis, InstanceNameFromGuidIgnoresCase) {
    use(host);
    char name[256] = {};
    // GUIDs are compared without regard to case. Instance names are not: the reverse lookup
    // further down rejects a lowercased name.
    ASSERT_EQ(getNDisInstanceNameFromDeviceGUID(lower(guid("eth1")).c_str(), name, sizeof name), CNA_STATUS_OK);
    EXPECT_EQ(std::string(name), ndis("eth1"));
    EXPECT_EQ(getNDisInstanceNameFromDeviceGUID("{00000000-0000-0000-0000-000000000000}", name, sizeof name),
              CNA_STATUS_NOT_FOUND);
    ASSERT_EQ(getNDisInstanceNameFromDeviceGUID(guid("team3.7").c_str(), name, sizeof name), CNA_STATUS_OK);
    EXPECT_EQ(std::string(name), "Tavlek Virtual VLAN Adapter");
}

TEST_F(WmiNdis, NameMustFitWithItsTerminator) {
    // Forty characters need 41 bytes. A 40 byte buffer would hold the text but not its terminator,
    // and the call reports this instead of cutting the name, unlike the string property reader.
    const std::string forty(40, 'n');
    host.interface("eth0").ndisName(forty);
    use(host);
    char exact[40];
    EXPECT_EQ(getNDisInstanceNameFromDeviceGUID(guid("eth0").c_str(), exact, sizeof exact),
              CNA_STATUS_BUFFER_TOO_SMALL);
    char roomy[41];
    ASSERT_EQ(getNDisInstanceNameFromDeviceGUID(guid("eth0").c_str(), roomy, sizeof roomy), CNA_STATUS_OK);
    EXPECT_EQ(std::string(roomy), forty);

    // A GUID in braces is 38 characters, 36 inside and two braces, so 39 bytes is the smallest
    // buffer that works and 38 is one too few.
    char guidOut[39];
    EXPECT_EQ(getDeviceGUIDFromNDisInstanceName(forty.c_str(), guidOut, 38), CNA_STATUS_BUFFER_TOO_SMALL);
    ASSERT_EQ(getDeviceGUIDFromNDisInstanceName(forty.c_str(), guidOut, sizeof guidOut), CNA_STATUS_OK);
    EXPECT_EQ(std::string(guidOut), guid("eth0"));
}

TEST_F(WmiNdis, GuidFromInstanceNameMatchesExactly) {
    use(host);
    char out[64];
    ASSERT_EQ(getDeviceGUIDFromNDisInstanceName(ndis("eth1").c_str(), out, sizeof out), CNA_STATUS_OK);
    EXPECT_EQ(std::string(out), guid("eth1"));
    EXPECT_EQ(getDeviceGUIDFromNDisInstanceName(lower(ndis("eth1")).c_str(), out, sizeof out), CNA_STATUS_NOT_FOUND);
}

TEST_F(WmiNdis, EnumerationFailuresAndTheirMessages) {
    struct Case {
        std::string fault, value;
        uint32_t status;
        std::string message;
        int level;
    };
    // All these failures end the lookup, but their log levels differ: 3 for a failed query or
    // connection, 2 for a missing enumerator, 0 for an unreadable property. A property of the
    // wrong type, as in the InstanceName row, is handled like a missing one. The query error is
    // printed unsigned here, 2147749889, where the first-object queries print the same status as a
    // negative number.
    const Case cases[] = {
        {"wmi.query MSNdis_EnumerateAdapter", "fail", CNA_STATUS_WMI_QUERY_ERROR,
         "Query MSNdis_EnumerateAdapter failed with error 2147749889", 3},
        {"wmi.query MSNdis_EnumerateAdapter", "no-enumerator", CNA_STATUS_WMI_QUERY_ERROR, "Invalid Enumerator", 2},
        {"wmi.property MSNdis_EnumerateAdapter * DeviceName", "missing", CNA_STATUS_WMI_QUERY_ERROR,
         "Error retrieving MSNdis_EnumerateAdapter::DeviceName property", 0},
        {"wmi.property MSNdis_EnumerateAdapter * InstanceName", "i4:1", CNA_STATUS_WMI_QUERY_ERROR,
         "Error retrieving MSNdis_EnumerateAdapter::InstanceName property", 0},
        {"wmi.connect root\\wmi", "fail", CNA_STATUS_WMI_CONNECT_ERROR, "cnaConnectToWMIService failed with error 23",
         3},
    };
    for (const auto& c : cases) {
        testenv::Host h = host;
        h.fault(c.fault, c.value);
        use(h);
        char name[256];
        const std::string target = guid("eth0");
        EXPECT_EQ(getNDisInstanceNameFromDeviceGUID(target.c_str(), name, sizeof name), c.status) << c.fault;
        // The lookup runs a second time inside levelOf; the call above checks the status only.
        EXPECT_EQ(levelOf(c.message, [&] { getNDisInstanceNameFromDeviceGUID(target.c_str(), name, sizeof name); }),
                  c.level)
            << c.fault;
    }
}

TEST_F(WmiNdis, ADeviceNameTooShortForAGuidMatchesNothing) {
    // The device name becomes \DEV, four characters, too short to contain a GUID. Such an entry is
    // passed over without ending the enumeration, which is why eth1 is still found below.
    host.fault("wmi.property MSNdis_EnumerateAdapter eth0 DeviceName", "bstr:\\DEV");
    use(host);
    char name[256];
    EXPECT_EQ(getNDisInstanceNameFromDeviceGUID("", name, sizeof name), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(getDeviceGUIDFromNDisInstanceName(ndis("eth0").c_str(), name, sizeof name), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(getNDisInstanceNameFromDeviceGUID(guid("eth1").c_str(), name, sizeof name), CNA_STATUS_OK);
}

TEST_F(WmiNdis, AddressesByGuid) {
    // A locally administered address replaces only the current address. The permanent one must
    // still be the burnt-in address, so the two reads give different bytes for the same port.
    host.port("SN1/0").laa("020000000001");
    use(host);
    uint8_t current[6] = {}, permanent[6] = {};
    ASSERT_EQ(getNDisCurrentAddressFromDeviceGUID(guid("eth0").c_str(), current), CNA_STATUS_OK);
    ASSERT_EQ(getNDisPermanentAddressFromDeviceGUID(guid("eth0").c_str(), permanent), CNA_STATUS_OK);
    const uint8_t laa[6] = {0x02, 0, 0, 0, 0, 0x01};
    const uint8_t burnt[6] = {0x00, 0x00, 0x5e, 0x00, 0x53, 0x00};
    EXPECT_EQ(std::memcmp(current, laa, 6), 0);
    EXPECT_EQ(std::memcmp(permanent, burnt, 6), 0);

    // A team shows its first member's burnt-in address.
    ASSERT_EQ(getNDisPermanentAddressFromDeviceGUID(guid("team3").c_str(), permanent), CNA_STATUS_OK);
    EXPECT_EQ(permanent[5], 0x01);

    uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
    // The unknown GUID fails while being translated to an instance name, so the address is never
    // queried and the buffer keeps its content.
    EXPECT_EQ(levelOf("getNDisInstanceNameFromDeviceGUID failed with error 5:",
                      [&] { getNDisCurrentAddressFromDeviceGUID("{nobody}", untouched); }),
              0);
    EXPECT_EQ(untouched[0], 9);
}

TEST_F(WmiNdis, MissingAddressObjectOrPropertyTable) {
    struct Case {
        std::string fault, value;
        uint32_t status;
        bool permanent;
    };
    // Only a missing address object is an error. When the object exists but its address can't be
    // read, at either level of nesting or because of a wrong type, the call still returns
    // CNA_STATUS_OK and writes nothing. A caller who needs to tell these apart must fill the
    // buffer with a known value first.
    const Case cases[] = {
        {"wmi.instance MSNdis_EthernetCurrentAddress eth0", "missing", CNA_STATUS_WMI_QUERY_ERROR, false},
        {"wmi.instance MSNdis_EthernetPermanentAddress eth0", "missing", CNA_STATUS_WMI_QUERY_ERROR, true},
        {"wmi.property MSNdis_EthernetCurrentAddress eth0 NdisCurrentAddress", "missing", CNA_STATUS_OK, false},
        {"wmi.property MSNdis_EthernetCurrentAddress eth0 NdisCurrentAddress.Address", "missing", CNA_STATUS_OK, false},
        {"wmi.property MSNdis_EthernetPermanentAddress eth0 NdisPermanentAddress", "bstr:x", CNA_STATUS_OK, true},
    };
    for (const auto& c : cases) {
        testenv::Host h = host;
        h.fault(c.fault, c.value);
        use(h);
        clearLog();
        uint8_t address[6] = {9, 9, 9, 9, 9, 9};
        const std::string target = guid("eth0");
        uint32_t result = c.permanent ? getNDisPermanentAddressFromDeviceGUID(target.c_str(), address)
                                      : getNDisCurrentAddressFromDeviceGUID(target.c_str(), address);
        EXPECT_EQ(result, c.status) << c.fault;
        EXPECT_EQ(address[0], 9) << c.fault << ": the address stays as it was";
        if (c.status != CNA_STATUS_OK) {
            std::string cls = c.permanent ? "MSNdis_EthernetPermanentAddress" : "MSNdis_EthernetCurrentAddress";
            EXPECT_TRUE(logged("Error retrieving " + cls + " object for " + target)) << log();
        }
    }
}

TEST_F(WmiNdis, VlanIdentifier) {
    use(host);
    uint16_t vlan = 0;
    ASSERT_EQ(getNDisVlanIdFromDeviceGUID(guid("team3.7").c_str(), &vlan), CNA_STATUS_OK);
    EXPECT_EQ(vlan, 7);

    testenv::Host noObject = host;
    noObject.fault("wmi.instance MSNdis_VlanIdentifier eth0", "missing");
    use(noObject);
    // This marker serves both machines: the missing object and, further down, the missing property
    // must each leave 99 in place, though the first returns an error and the second CNA_STATUS_OK.
    vlan = 99;
    EXPECT_EQ(getNDisVlanIdFromDeviceGUID(guid("eth0").c_str(), &vlan), CNA_STATUS_WMI_QUERY_ERROR);
    EXPECT_EQ(vlan, 99);

    testenv::Host noProperty = host;
    noProperty.fault("wmi.property MSNdis_VlanIdentifier eth0 NdisVlanId", "missing");
    // The value is wider than the 16-bit output. 0x10005 loses its upper half and comes out as 5,
    // with no error.
    noProperty.fault("wmi.property MSNdis_VlanIdentifier eth1 NdisVlanId", "i4:0x10005");
    use(noProperty);
    EXPECT_EQ(getNDisVlanIdFromDeviceGUID(guid("eth0").c_str(), &vlan), CNA_STATUS_OK);
    EXPECT_EQ(vlan, 99);
    EXPECT_EQ(levelOf("Error retrieving MSNdis_VlanIdentifier::NdisVlanId property",
                      [&] { getNDisVlanIdFromDeviceGUID(guid("eth0").c_str(), &vlan); }),
              0);
    ASSERT_EQ(getNDisVlanIdFromDeviceGUID(guid("eth1").c_str(), &vlan), CNA_STATUS_OK);
    EXPECT_EQ(vlan, 5) << "the low 16 bits";
}

TEST_F(WmiNdis, ConnectStatusOfAReadyAndADownPort) {
    host.port("SN1/1").link(false);
    use(host);
    Status up = status(ndis("eth0"));
    EXPECT_EQ(up.result, CNA_STATUS_OK);
    // Zero means connected here and 1 means not, as the port without a link shows below. The
    // active flags run the other way, with 1 for active.
    EXPECT_EQ(up.connect, 0u);
    EXPECT_EQ(up.connectActive, 1u);
    EXPECT_EQ(up.hardware, 0u);
    EXPECT_EQ(up.hardwareActive, 1u);
    EXPECT_EQ(
        levelOf(
            "****InstanceName = 'Tavlek T7320 10GbE CNA, port 0';  connStatus=0, connAlive=1, hwStatus=0, hwAlive=1",
            [&] { status(ndis("eth0")); }),
        1);
    Status down = status(ndis("team3"));  // its only member has no link
    EXPECT_EQ(down.result, CNA_STATUS_OK);
    EXPECT_EQ(down.connect, 1u);
}

TEST_F(WmiNdis, ConnectStatusWithoutItsObjects) {
    struct Case {
        std::string fault, value;
        uint32_t result;
        bool summary;
    };
    // The media object, its connect status and the hardware object are required: without one of
    // them the call stops before its summary line. The Active flag and the hardware status value
    // are optional and only keep their start values. A failed connection returns an error too, yet
    // still logs the summary.
    const Case cases[] = {
        {"wmi.instance MSNdis_MediaConnectStatus eth0", "missing", CNA_STATUS_WMI_QUERY_ERROR, false},
        {"wmi.property MSNdis_MediaConnectStatus eth0 NdisMediaConnectStatus", "missing", CNA_STATUS_WMI_QUERY_ERROR,
         false},
        {"wmi.instance MSNdis_HardwareStatus eth0", "missing", CNA_STATUS_WMI_QUERY_ERROR, false},
        {"wmi.property MSNdis_MediaConnectStatus eth0 Active", "missing", CNA_STATUS_OK, true},
        {"wmi.property MSNdis_HardwareStatus eth0 NdisHardwareStatus", "missing", CNA_STATUS_OK, true},
        {"wmi.connect root\\wmi", "fail", CNA_STATUS_WMI_CONNECT_ERROR, true},
    };
    for (const auto& c : cases) {
        testenv::Host h = host;
        h.fault(c.fault, c.value);
        use(h);
        clearLog();
        Status s = status(ndis("eth0"));
        EXPECT_EQ(s.result, c.result) << c.fault;
        EXPECT_EQ(logged("****InstanceName ="), c.summary) << c.fault;
    }
    testenv::Host h = host;
    h.fault("wmi.property MSNdis_MediaConnectStatus eth0 Active", "missing");
    h.fault("wmi.property MSNdis_HardwareStatus eth0 NdisHardwareStatus", "missing");
    use(h);
    EXPECT_EQ(levelOf("Unable to retrieve MSNdis_MediaConnectStatus::Active", [&] { status(ndis("eth0")); }), 0);
    // Both optional properties are missing, so connectActive stays 0 and hardware stays 1. The
    // hardware object's own Active flag is still readable and gives 1.
    Status s = status(ndis("eth0"));
    EXPECT_EQ(s.connectActive, 0u);
    EXPECT_EQ(s.hardware, 1u) << "stays at its start value";
    EXPECT_EQ(s.hardwareActive, 1u);

    testenv::Host failing = host;
    failing.fault("wmi.connect root\\wmi", "fail");
    use(failing);
    s = status(ndis("eth0"));
    // Even when no connection is made the outputs are written: 1, 0, 1, 0 in place of the 99s, so
    // a caller sees a pessimistic state rather than leftovers.
    EXPECT_EQ(s.connect, 1u);
    EXPECT_EQ(s.connectActive, 0u);
    EXPECT_EQ(s.hardware, 1u);
    EXPECT_EQ(s.hardwareActive, 0u);
}

TEST_F(WmiNdis, NamesWithBackslashesAndQuotesAreFoundByEveryQuery) {
    // The name holds both characters that WQL treats specially. Each query that puts it in a WHERE
    // clause has to escape it, or the quote would end the string early and the instance would not
    // be found.
    const std::string odd = "PCI\\VEN_1D6A\\it's #1";
    host.interface("eth0").ndisName(odd);
    use(host);
    Status s = status(odd);
    EXPECT_EQ(s.result, CNA_STATUS_OK);
    EXPECT_EQ(s.connectActive, 1u);
    EXPECT_EQ(s.hardwareActive, 1u);
    uint8_t address[6] = {};
    EXPECT_EQ(getNDisCurrentAddressFromDeviceGUID(guid("eth0").c_str(), address), CNA_STATUS_OK);
    EXPECT_EQ(address[4], 0x53);
    // Starting from 1 shows that the 0 below was really written by the call.
    uint16_t vlan = 1;
    EXPECT_EQ(getNDisVlanIdFromDeviceGUID(guid("eth0").c_str(), &vlan), CNA_STATUS_OK);
    EXPECT_EQ(vlan, 0);
}

TEST_F(WmiNdis, ARestartingPortIsNotActive) {
    host.port("SN1/0").restartingFor(600000);
    use(host);
    Status s = status(ndis("eth0"));
    // A restarting port is no error: the objects can be queried and only the two active flags drop
    // to 0.
    EXPECT_EQ(s.result, CNA_STATUS_OK);
    EXPECT_EQ(s.connectActive, 0u);
    EXPECT_EQ(s.hardwareActive, 0u);
    // The installed machine is edited in place, without another use(). The status must therefore
    // be read afresh on each call and not kept from the previous one.
    testenv::updateHost(dir(), [](sim::Host& h) { h.ports[0].readyAtMs = 0; });
    EXPECT_EQ(status(ndis("eth0")).connectActive, 1u) << "seen at the next call";
}

TEST_F(WmiNdis, EveryConnectionIsClosedOnEveryPath) {
    use(host);
    uint32_t before = platform::wmi::comInitializationCount();
    char name[8];
    uint8_t address[6];
    uint16_t vlan;
    // The results are ignored, because only the way out matters. These calls leave by different
    // routes: a name that doesn't fit eight bytes, an unknown GUID, a normal VLAN read and an
    // unknown instance. A route that skipped the disconnect would leave the count above its start.
    getNDisInstanceNameFromDeviceGUID(guid("eth0").c_str(), name, sizeof name);
    getNDisCurrentAddressFromDeviceGUID("{nobody}", address);
    getNDisVlanIdFromDeviceGUID(guid("eth0").c_str(), &vlan);
    status("nobody");
    EXPECT_EQ(platform::wmi::comInitializationCount(), before);
}
