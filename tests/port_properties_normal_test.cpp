// Port identity, link, enable state and the port properties record on a
// simulated machine: the NDIS classes of the port's interface and
// Win32_NetworkAdapter.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// Describes a simulated machine through `host`, starts it, opens ports by names such as "SNA/0"
// and checks what the exported calls report about them. The order matters: adapters, ports and
// addresses are described before start(), while most faults are set afterwards, once the port
// handle is open. Tables of cases call clearFaults() before setFault(), so no case inherits the
// fault of the one before. LogCapture collects messages, because many failures share one status
// and differ only in their text. sameMac() compares the six address bytes alone.
bool sameMac(const CNA_MACADDR& a, const CNA_MACADDR& b) { return std::memcmp(a.bytes, b.bytes, 6) == 0; }

// Parses two digits at a time in base 16, so "02aabbccdd01" becomes 02, aa, bb, cc, dd, 01. The
// text must hold twelve hexadecimal digits; its length is not checked here. Bytes after the sixth
// stay zero from the initializer.
CNA_MACADDR macFromHex(const char* twelveDigits) {
    CNA_MACADDR mac{};
    for (int i = 0; i < 6; ++i)
        mac.bytes[i] = static_cast<uint8_t>(std::stoul(std::string(twelveDigits + 2 * i, 2), nullptr, 16));
    return mac;
}

class PortPropertiesOnHost : public testenv::HostTest {
protected:
    uint8_t enabledOf(CNA_HANDLE port) {
        // 9 is neither answer, so a getter that returns OK without writing its output fails the
        // caller's comparison with 0 or 1. The check below is an EXPECT because the fatal ASSERT
        // form cannot be used in a function that returns a value.
        uint8_t enabled = 9;
        EXPECT_EQ(cnaGetPortEnabled(port, &enabled), CNA_STATUS_OK);
        return enabled;
    }
};

// ---- link and addresses ------------------------------------------------------------

TEST_F(PortPropertiesOnHost, LinkPropertiesFollowTheLink) {
    host.adapter("SNA").ports(2);
    // The four counter values differ, so swapping receive with transmit, or one port with the
    // other, fails the test.
    host.port("SNA/0").errors(7, 9);
    host.port("SNA/1").link(false).errors(3, 4);
    start();
    const struct {
        const char* port;
        uint32_t status, duplex;
        uint64_t speed, rx, tx;
    } cases[] = {
        {"SNA/0", CNA_LINK_STATUS_UP, CNA_DUPLEX_FULL, 10000, 7, 9},
        {"SNA/1", CNA_LINK_STATUS_DOWN, CNA_DUPLEX_UNKNOWN, 0, 3, 4},
    };
    // Losing the link changes status, duplex and speed (10000 becomes 0), but the error counters
    // are still read and flow control still reads as 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        LinkProperties link;
        // The fill makes a field the getter forgets to write show up as 0xEE bytes instead of a
        // believable zero.
        std::memset(&link, 0xEE, sizeof link);
        ASSERT_EQ(cnaGetLinkProperties(openPort(c.port), &link), CNA_STATUS_OK);
        EXPECT_EQ(link.status, c.status);
        EXPECT_EQ(link.duplex, c.duplex);
        EXPECT_EQ(link.speed, c.speed);
        EXPECT_EQ(link.flowControlEnabled, 1);
        EXPECT_EQ(link.receiveErrors, c.rx);
        EXPECT_EQ(link.transmitErrors, c.tx);
    }
}

// Every query runs; a missing object fails the record, its fields stay.
TEST_F(PortPropertiesOnHost, AMissingNdisObjectFailsTheLinkRecord) {
    host.adapter("SNA").ports(1);
    host.port("SNA/0").errors(7, 9);
    start();
    // The handle is opened before any fault is set, so the faults act on the link queries and not
    // on opening the port.
    CNA_HANDLE port = openPort("SNA/0");
    const struct {
        const char* knob;
        const char* message;
        // In each case only the field fed by the missing object is zero. Without the receive
        // object, for example, rx is 0 while status stays 1 and tx stays 9.
        uint32_t linkStatus;
        uint64_t rx, tx;
    } cases[] = {
        {"wmi.instance MSNdis_ReceiveError SNA/0", "Error retrieving MSNdis_ReceiveError property", 1, 0, 9},
        {"wmi.instance MSNdis_TransmitsError SNA/0", "Error retrieving MSNdis_TransmitsError property", 1, 7, 0},
        {"wmi.instance MSNdis_MediaConnectStatus SNA/0", "Error retrieving MSNdis_MediaConnectStatus property", 0, 7,
         9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        clearFaults();
        setFault(c.knob, "missing");
        LogCapture log;
        LinkProperties link{};
        EXPECT_EQ(cnaGetLinkProperties(port, &link), CNA_STATUS_WMI_QUERY_ERROR);
        EXPECT_TRUE(log.has(c.message));
        EXPECT_EQ(link.status, c.linkStatus);
        EXPECT_EQ(link.receiveErrors, c.rx);
        EXPECT_EQ(link.transmitErrors, c.tx);
    }
    clearFaults();
    // A missing property is milder than a missing object: it is logged and its counter reads 0,
    // yet the call returns OK. The transmit counter, read from its own object, still gives 9.
    setFault("wmi.property MSNdis_ReceiveError * NdisReceiveError", "missing");
    LogCapture log;
    LinkProperties link{};
    EXPECT_EQ(cnaGetLinkProperties(port, &link), CNA_STATUS_OK);
    EXPECT_TRUE(log.has("Unable to retrieve NdisReceiveError"));
    EXPECT_EQ(link.receiveErrors, 0u);
    EXPECT_EQ(link.transmitErrors, 9u);
}

TEST_F(PortPropertiesOnHost, TheCurrentAddressIsTheLocallyAdministeredOne) {
    host.adapter("SNA").ports(2);
    host.port("SNA/1").laa("02aabbccdd01");
    start();
    const struct {
        const char* port;
        // SNA/0 has no locally administered address, so its current address is expected to equal
        // its physical one. SNA/1 shows the two apart.
        CNA_MACADDR current;
    } cases[] = {{"SNA/0", macOf("SNA/0")}, {"SNA/1", macFromHex("02aabbccdd01")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        CNA_HANDLE port = openPort(c.port);
        CNA_MACADDR current{}, physical{};
        ASSERT_EQ(cnaGetLocalAdminAddress(port, &current), CNA_STATUS_OK);
        EXPECT_TRUE(sameMac(current, c.current));
        ASSERT_EQ(cnaGetPhysicalMACAddress(port, &physical), CNA_STATUS_OK);
        // The physical address must not follow the override: for SNA/1 it is still the port's own
        // address, not 02aabbccdd01.
        EXPECT_TRUE(sameMac(physical, macOf(c.port)));
    }
}

TEST_F(PortPropertiesOnHost, CurrentAddressFaultsGiveTheirMessages) {
    host.adapter("SNA").ports(1);
    start();
    CNA_HANDLE port = openPort("SNA/0");
    const struct {
        const char* knob;
        const char* value;
        const char* message;
    } cases[] = {
        {"wmi.instance MSNdis_EthernetCurrentAddress SNA/0", "missing",
         "Error retrieving MSNdis_EthernetCurrentAddress property"},
        {"wmi.property MSNdis_EthernetCurrentAddress * NdisCurrentAddress", "missing",
         "Error retrieving MSNdis_EthernetCurrentAddress::NdisCurrentAddress property"},
        {"wmi.property MSNdis_EthernetCurrentAddress * NdisCurrentAddress.Address", "u8[]:0211",
         "Error retrieving MSNdis_EthernetCurrentAddress::NdisCurrentAddress::Address property"},
    };
    // The cases go one level deeper each time: the instance is missing, then the property holding
    // the address object, then the byte array inside is one the getter does not accept. All three
    // share a status, so only the message tells which level failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knob);
        clearFaults();
        setFault(c.knob, c.value);
        LogCapture log;
        CNA_MACADDR mac{};
        EXPECT_EQ(cnaGetLocalAdminAddress(port, &mac), CNA_STATUS_WMI_QUERY_ERROR);
        EXPECT_TRUE(log.has(c.message));
    }
}

// ---- enable state ---------------------------------------------------------------------

TEST_F(PortPropertiesOnHost, APortIsDisabledAndEnabledAgain) {
    host.adapter("SNA").ports(2);
    start();
    CNA_HANDLE port = openPort("SNA/1");
    EXPECT_EQ(enabledOf(port), 1);
    ASSERT_EQ(cnaSetPortEnabled(port, 0), CNA_STATUS_OK);
    EXPECT_EQ(enabledOf(port), 0);
    // Both ports belong to one adapter, so this catches a lookup that stops at the adapter instead
    // of the port.
    EXPECT_EQ(enabledOf(openPort("SNA/0")), 1) << "the other port is left alone";
    CNA_MACADDR current{};
    ASSERT_EQ(cnaGetLocalAdminAddress(port, &current), CNA_STATUS_OK);
    EXPECT_TRUE(sameMac(current, CNA_MACADDR{})) << "a disabled interface has no current address";

    // Asking for the state it is in calls no method.
    setFault("wmi.method Win32_NetworkAdapter * Disable", "fail");
    EXPECT_EQ(cnaSetPortEnabled(port, 0), CNA_STATUS_OK);
    // Any nonzero value enables, not just 1. The fault on Disable is still set but does not
    // matter, since this call goes the other way.
    ASSERT_EQ(cnaSetPortEnabled(port, 7), CNA_STATUS_OK);
    EXPECT_EQ(enabledOf(port), 1);
    // The port is enabled again, so the same request that succeeded three lines up now has to call
    // Disable and meets the fault.
    EXPECT_EQ(cnaSetPortEnabled(port, 0), CNA_STATUS_WMI_QUERY_ERROR);
    clearFaults();
    // Here the method call goes through but reports 5 in its ReturnValue. That must count as a
    // failure too, otherwise the caller would be told OK while the port is still enabled.
    setFault("wmi.out Win32_NetworkAdapter * Disable ReturnValue", "ui4:5");
    EXPECT_EQ(cnaSetPortEnabled(port, 0), CNA_STATUS_WMI_QUERY_ERROR);
    EXPECT_EQ(enabledOf(port), 1);
}

// Win32_NetworkAdapter shows the address the interface uses now.
TEST_F(PortPropertiesOnHost, APortWithALocallyAdministeredAddressIsFoundByIt) {
    host.adapter("SNA").ports(1);
    // With this override the address in use differs from the permanent one, so a lookup by the
    // permanent address alone would not find the adapter.
    host.port("SNA/0").laa("02aabbccdd00");
    start();
    CNA_HANDLE port = openPort("SNA/0");
    LogCapture log;
    EXPECT_EQ(enabledOf(port), 1);
    EXPECT_TRUE(log.has("found by its current address 02:aa:bb:cc:dd:00"));
    ASSERT_EQ(cnaSetPortEnabled(port, 0), CNA_STATUS_OK);
    // Reads the state from the simulated machine itself, so the setter is not judged only by the
    // getter that shares its lookup.
    EXPECT_FALSE(testenv::loadHost(dir_).findInterface(host.port("SNA/0").id())->enabled);

    // Disabled, it shows no current address: its interface is found by the
    // GUID of its NDIS instance, and it can be read and enabled again.
    EXPECT_EQ(enabledOf(port), 0);
    EXPECT_TRUE(log.has("found by its interface {"));
    ASSERT_EQ(cnaSetPortEnabled(port, 1), CNA_STATUS_OK);
    EXPECT_EQ(enabledOf(port), 1);
    CNA_MACADDR current{};
    ASSERT_EQ(cnaGetLocalAdminAddress(port, &current), CNA_STATUS_OK);
    // The locally administered address outlives being disabled and enabled again.
    EXPECT_EQ(cnaMACAddrToStr(current), std::string("02:aa:bb:cc:dd:00"));
}

TEST_F(PortPropertiesOnHost, TheAdapterShowsTheAddressInEitherCase) {
    host.adapter("SNA").ports(1);
    start();
    CNA_HANDLE port = openPort("SNA/0");
    // The address is matched as text, and the letters a to f can come in either case, so the
    // comparison must ignore case.
    for (const char* letters : {"upper", "lower"}) {
        SCOPED_TRACE(letters);
        clearFaults();
        setFault("win32.mac-case", letters);
        EXPECT_EQ(enabledOf(port), 1);
    }
}

TEST_F(PortPropertiesOnHost, EnableStateFaultsGiveTheirStatuses) {
    host.adapter("SNA").ports(1);
    start();
    CNA_HANDLE port = openPort("SNA/0");
    const struct {
        const char* knob;
        const char* value;
        uint32_t status;
        const char* message;
    } cases[] = {
        {"wmi.connect root\\cimv2", "fail", CNA_STATUS_WMI_CONNECT_ERROR, "cnaConnectToWMIService failed with error"},
        {"wmi.query Win32_NetworkAdapter", "fail", CNA_STATUS_WMI_QUERY_ERROR, "Query Win32_NetworkAdapter failed"},
        {"wmi.query Win32_NetworkAdapter", "no-enumerator", CNA_STATUS_WMI_QUERY_ERROR, "No adapters found"},
        {"wmi.query Win32_NetworkAdapter", "empty", CNA_STATUS_WMI_QUERY_ERROR, ""},
        {"win32.padding", "32", CNA_STATUS_WMI_QUERY_ERROR, ""},  // only the first 32 are looked at
        {"wmi.property Win32_NetworkAdapter * MACAddress", "missing", CNA_STATUS_WMI_QUERY_ERROR, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + " = " + c.value);
        clearFaults();
        setFault(c.knob, c.value);
        LogCapture log;
        uint8_t enabled = 9;
        // Getter and setter have to find the same adapter first, so each fault gives both the same
        // status. The setter fails before it changes anything, which is why the port still reads
        // as enabled after the loop.
        EXPECT_EQ(cnaGetPortEnabled(port, &enabled), c.status);
        EXPECT_EQ(cnaSetPortEnabled(port, 0), c.status);
        EXPECT_TRUE(log.has(c.message));
    }
    clearFaults();
    // 31 other adapters put the port's own at position 32, the last one examined. The case with 32
    // above pushes it to position 33, where it is not found.
    setFault("win32.padding", "31");
    EXPECT_EQ(enabledOf(port), 1) << "the 32nd adapter is still looked at";
}

// NetEnabled first, then StatusInfo (3 is enabled).
TEST_F(PortPropertiesOnHost, TheStateFallsBackToStatusInfo) {
    host.adapter("SNA").ports(1);
    // Set on the machine before it starts, so NetEnabled is missing for the whole test and each
    // state read has to use StatusInfo.
    host.fault("wmi.property Win32_NetworkAdapter * NetEnabled", "missing");
    start();
    CNA_HANDLE port = openPort("SNA/0");
    EXPECT_EQ(enabledOf(port), 1);
    ASSERT_EQ(cnaSetPortEnabled(port, 0), CNA_STATUS_OK);
    EXPECT_EQ(enabledOf(port), 0);
    // Added without clearing the first fault, so both sources of the state are now gone.
    setFault("wmi.property Win32_NetworkAdapter * StatusInfo", "missing");
    LogCapture log;
    uint8_t enabled = 9;
    EXPECT_EQ(cnaGetPortEnabled(port, &enabled), CNA_STATUS_WMI_QUERY_ERROR);
    // The setter compares the present state with the wanted one before acting, so it cannot go on
    // when the state is unreadable.
    EXPECT_EQ(cnaSetPortEnabled(port, 1), CNA_STATUS_WMI_QUERY_ERROR);
    EXPECT_TRUE(log.has("Error retrieving Win32_NetworkAdapter::StatusInfo property"));
}

// ---- the properties record --------------------------------------------------------------

TEST_F(PortPropertiesOnHost, ThePropertiesRecordGathersWhatThePortTells) {
    host.adapter("SNA").ports(2);
    // The second adapter shows that port numbers start again at 0 on each adapter: SNB/0 is number
    // 0, not 2.
    host.adapter("SNB").ports(2);
    host.port("SNB/0").laa("02aabbccdd10").link(false);
    start();
    const struct {
        const char* port;
        uint32_t number;
    } ports[] = {{"SNA/0", 0}, {"SNA/1", 1}, {"SNB/0", 0}, {"SNB/1", 1}};
    for (const auto& p : ports) {
        SCOPED_TRACE(p.port);
        PortProperties r;
        std::memset(&r, 0xEE, sizeof r);
        LogCapture log;
        ASSERT_EQ(cnaGetPortProperties(openPort(p.port), &r), CNA_STATUS_OK);
        EXPECT_TRUE(sameMac(r.permanentMacAddr, macOf(p.port)));
        EXPECT_EQ(r.portNumber, p.number);
        EXPECT_EQ(r.link.flowControlEnabled, 1);
        // The driver parameters and the flash-kept settings are the port's;
        // the settings only demo mode keeps are not.
        EXPECT_EQ(r.jumboFrames.rxMaxSize, 1514u);
        EXPECT_EQ(r.largeSendOffloadEnabled, 0xFu);
        EXPECT_EQ(r.checksumOffload.tcpIpv6, CNA_OFFLOAD_OPTION_RX_TX);
        EXPECT_EQ(r.rssEnabled, 1);
        EXPECT_EQ(r.flowControl, CNA_OFFLOAD_OPTION_OFF);
        EXPECT_EQ(r.priorityFlowControl, CNA_OFFLOAD_OPTION_RX_TX);
        // A getter that fails is logged and the record still returns OK. A caller therefore cannot
        // tell from the status alone that rate control was not read.
        EXPECT_TRUE(log.has("cnaGetRateControlEnabled() returned error 29:"));
        EXPECT_FALSE(log.has("cnaGetWOLConfig() returned error"));
    }
    PortProperties r;
    ASSERT_EQ(cnaGetPortProperties(openPort("SNB/0"), &r), CNA_STATUS_OK);
    // The loop found this port's permanent address unchanged, so the record keeps the two
    // addresses apart.
    EXPECT_TRUE(sameMac(r.currentMacAddr, macFromHex("02aabbccdd10")));
    EXPECT_EQ(r.link.status, CNA_LINK_STATUS_DOWN);
}

// The current address of a disabled interface reads as zero: the record is
// empty apart from it, and the answer is OK.
TEST_F(PortPropertiesOnHost, ADisabledPortHasAnEmptyRecord) {
    host.adapter("SNA").ports(1);
    host.port("SNA/0").enabled(false);
    start();
    LogCapture log;
    PortProperties r;
    std::memset(&r, 0xEE, sizeof r);
    ASSERT_EQ(cnaGetPortProperties(openPort("SNA/0"), &r), CNA_STATUS_OK);
    EXPECT_TRUE(log.has("Error Getting LAA, Possibly This Port is Disabled, with NULL Local/Current MAC Addr"));
    PortProperties zero;
    // The comparison below covers the whole structure including padding, so both sides need every
    // byte defined; that is why memset is used.
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);

    // Without a current address at all the record fails with it.
    setFault("ndis.disabled-view", "absent");
    // Drops the messages of the first call, so the next check can only be met by the second one.
    log.clear();
    // A current address of zero gave OK with an empty record; an address that cannot be read makes
    // the whole call fail.
    EXPECT_EQ(cnaGetPortProperties(openPort("SNA/0"), &r), CNA_STATUS_INVALID_HANDLE);
    EXPECT_TRUE(log.has("cnaGetLocalAdminAddress() returned error 10:"));
}

// ---- handles and arguments ---------------------------------------------------------------

TEST_F(PortPropertiesOnHost, HandlesAndPointersAreChecked) {
    host.adapter("SNA").ports(1);
    start();
    CNA_HANDLE adapter = 0;
    // An adapter handle is genuine but of the wrong kind, which a check for mere existence would
    // let through.
    ASSERT_EQ(cnaOpenAdapter(0, &adapter), CNA_STATUS_OK);
    CNA_HANDLE port = openPort("SNA/0");
    CNA_MACADDR mac;
    uint32_t u32;
    uint8_t u8;
    LinkProperties link;
    PortProperties properties;
    const struct {
        const char* name;
        // The flag picks a null output pointer or a real one, so one table serves both the pointer
        // and the handle checks.
        std::function<uint32_t(CNA_HANDLE, bool)> call;
    } exports[] = {
        {"cnaGetPhysicalMACAddress",
         [&](CNA_HANDLE h, bool n) { return cnaGetPhysicalMACAddress(h, n ? nullptr : &mac); }},
        {"cnaGetLocalAdminAddress",
         [&](CNA_HANDLE h, bool n) { return cnaGetLocalAdminAddress(h, n ? nullptr : &mac); }},
        {"cnaGetPortBandwidth", [&](CNA_HANDLE h, bool n) { return cnaGetPortBandwidth(h, n ? nullptr : &u32); }},
        {"cnaGetLinkProperties", [&](CNA_HANDLE h, bool n) { return cnaGetLinkProperties(h, n ? nullptr : &link); }},
        {"cnaGetPortEnabled", [&](CNA_HANDLE h, bool n) { return cnaGetPortEnabled(h, n ? nullptr : &u8); }},
        {"cnaGetPortProperties",
         [&](CNA_HANDLE h, bool n) { return cnaGetPortProperties(h, n ? nullptr : &properties); }},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.call(port, true), CNA_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(e.call(adapter, false), CNA_STATUS_INVALID_HANDLE);
        EXPECT_EQ(e.call(0xBADu, false), CNA_STATUS_INVALID_HANDLE);
        // The same call with good arguments succeeds, which shows that the refusals above came
        // from the arguments.
        EXPECT_EQ(e.call(port, false), CNA_STATUS_OK);
    }
    // Tested apart from the table because the setter has no output pointer to pass as null.
    EXPECT_EQ(cnaSetPortEnabled(adapter, 1), CNA_STATUS_INVALID_HANDLE);
}

}  // namespace
