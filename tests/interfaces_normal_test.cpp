// Network interfaces on a simulated machine: the IP stack's interfaces
// joined with the network class key and the teaming driver's registry
// parameters, the interfaces only the registry knows, slaves, port indexes,
// the lookups by name, and the opens by interface name.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/faults.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// The three paths go as they stand into fault addresses such as "registry.value <path> <value>",
// and the class key is also part of an expected log line. A change of spelling here therefore
// changes both what is faulted and what is looked for in the log.
const std::string kClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";
const std::string kTeamsKey = "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Teams";
const std::string kAdaptersKey = "SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Adapters";

// The comparison stops after six bytes, so a difference in the two bytes behind them in
// CNA_MACADDR does not show here.
bool sameMac(const CNA_MACADDR& a, const CNA_MACADDR& b) { return std::memcmp(a.bytes, b.bytes, 6) == 0; }

// Two hex digits make one byte: "020000000099" becomes 02 00 00 00 00 99, and the rest of the
// structure stays zero. A string that ends before the sixth pair makes substr or stoul throw, so
// no half-filled address comes back.
CNA_MACADDR macFromHex(const std::string& hex) {
    CNA_MACADDR mac{};
    for (int i = 0; i < 6; ++i) mac.bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return mac;
}

// The tests describe the machine through `host`, call start(), and then read it with list() or the
// C functions. Once the machine runs, it is altered through setFault() and change(), and a new
// list() call shows the effect. Records are named by interface GUID, which is why the helpers and
// stored fields deal in GUIDs.
class InterfacesOnHost : public testenv::HostTest {
protected:
    // The list, by name; the order is checked where it matters.
    std::vector<CNA_INTERFACE> list() {
        // Null and zero are the fallback for a failed call: the range built from them is empty, so
        // the tests go on with an empty vector. The status is checked with EXPECT because gtest's
        // ASSERT macros cannot be used in a function that returns a value.
        CNA_INTERFACE* records = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(cnaGetInterfaces(&records, &count), CNA_STATUS_OK);
        // The records are copied out before the block goes back to the library, so the tests can
        // hold on to them without freeing anything.
        std::vector<CNA_INTERFACE> out(records, records + count);
        if (records != nullptr) cnaFreeMem(records);
        return out;
    }

    // The record of that name (a zero one when it is not listed).
    static const CNA_INTERFACE* find(const std::vector<CNA_INTERFACE>& records, const std::string& name) {
        // Handing out a zero record instead of null lets callers read fields straight from the
        // result. An absent interface then shows as failed expectations, not as a crash. It is
        // static because its address outlives the call.
        static const CNA_INTERFACE kNone = {};
        const CNA_INTERFACE* found = nullptr;
        // The scan goes on after a match, since stopping at the first would hide an interface
        // listed twice. The pointer returned leads into the caller's vector and is good as long as
        // that vector is left unchanged.
        for (const auto& r : records) {
            if (name != r.name) continue;
            EXPECT_EQ(found, nullptr) << name << " listed twice";
            found = &r;
        }
        EXPECT_NE(found, nullptr) << name << " not listed";
        return found != nullptr ? found : &kNone;
    }

    // The port's own instance key below the network class key, built from the subkey name in the
    // model. Tests use it to fault one port's class entry and leave the others alone.
    std::string classKeyOf(const std::string& portId) {
        return kClassKey + "\\" + host.port(portId).model().classSubkey;
    }

    // SN1 with ports 0 and 1 teamed, VLAN 10 on the team; SN2/0 with VLAN 20
    // on it, SN2/1 alone in team 2; and another maker's adapter.
    void teamsAndVlans() {
        // Two stacks of different height come out of this: SN1's ports lie under a team that
        // itself lies under a VLAN, while SN2 has one port directly under a VLAN and one directly
        // under a team. The GUIDs are kept because the records are looked up by them.
        host.adapter("SN1").ports(2);
        host.adapter("SN2").ports(2);
        testenv::InterfaceRef team = host.team(1, 2, {"SN1/0", "SN1/1"});
        team1 = team.guid();
        vlan10 = team.vlan(10).guid();
        vlan20 = host.port("SN2/0").vlan(20).guid();
        team2 = host.team(2, 3, {"SN2/1"}).guid();
        foreign = host.foreign("f0", "Other Vendor NIC", "00:1b:21:00:00:01").guid();
    }

    // Filled by teamsAndVlans() and empty in a test that does not call it.
    std::string team1, vlan10, vlan20, team2, foreign;
};

// ---- the list ----------------------------------------------------------------

TEST_F(InterfacesOnHost, EveryInterfaceOfTheIpStackButTheLoopbackInIndexOrder) {
    host.adapter("SN1").ports(2);
    host.foreign("f0", "Other Vendor NIC", "00:1b:21:00:00:01");
    // The first port gets the index expected to be the highest, so the order of the list has to
    // differ from the order in which the machine was described.
    host.port("SN1/0").ifIndex(9);
    start();
    std::vector<CNA_INTERFACE> records = list();
    ASSERT_EQ(records.size(), 3u);
    // Strictly less, so two interfaces sharing an index fail here as well as a wrong order.
    for (size_t i = 1; i < records.size(); ++i) EXPECT_LT(records[i - 1].interfaceIndex, records[i].interfaceIndex);
    EXPECT_EQ(records.back().interfaceIndex, 9u);
    const struct {
        std::string id;
        uint8_t vendor;
        uint32_t portIndex;
    } expected[] = {{"SN1/0", 1, 0}, {"SN1/1", 1, 1}, {"f0", 0, 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        // The other maker's adapter is reached by its label and the ports by adapter and port
        // number; both lead to the same kind of model, which supplies the expected texts and
        // index.
        const sim::Interface& model = e.id == "f0" ? host.interface("f0").model() : host.port(e.id).model();
        const CNA_INTERFACE* r = find(records, model.guid);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->isVendorPort, e.vendor);
        EXPECT_EQ(r->portIndex, e.portIndex);
        EXPECT_EQ(r->description, model.description);
        EXPECT_EQ(r->friendlyName, model.friendlyName);
        EXPECT_EQ(r->interfaceIndex, model.ifIndex);
        EXPECT_EQ(r->interfaceType, 6u);
        EXPECT_EQ(r->status, CNA_INTERFACE_STATUS_UP);
        EXPECT_EQ(r->maxFrameSize, 1514u);
        EXPECT_FALSE(r->isTeam || r->isVLAN || r->isSlave);
        EXPECT_TRUE(sameMac(r->currentMacAddress, r->permanentMacAddress));
    }
    // The loop compared the two addresses of a record with each other only. This ties one of them
    // to the port it belongs to.
    EXPECT_TRUE(sameMac(find(records, host.port("SN1/1").guid())->permanentMacAddress, macOf("SN1/1")));
}

// Four ports and a foreign adapter take one deviation each, so a single list shows them side by
// side: a jumbo frame size, a lost link, a forced operational status, a missing IPv4 side and an
// unusual MTU.
TEST_F(InterfacesOnHost, FrameSizeStatusAndIndexComeFromTheAdapterList) {
    host.adapter("SN1").ports(4);
    host.port("SN1/0").jumbo(9014);
    host.port("SN1/1").link(false);
    host.fault("iphelper.oper-status " + host.port("SN1/2").guid(), "3");
    // With IPv4 off the adapter entry has IPv4 index 0. The record must then carry the IPv6 index,
    // 40, and be sorted by it, otherwise the port would end up at the front with the interfaces
    // that have no index.
    host.port("SN1/3").model().ipv4 = false;
    host.port("SN1/3").model().ipv6IfIndex = 40;
    host.foreign("f0", "Other Vendor NIC", "00:1b:21:00:00:01").model().mtu = 1463;
    start();
    LogCapture log;
    std::vector<CNA_INTERFACE> records = list();
    EXPECT_EQ(find(records, host.port("SN1/0").guid())->maxFrameSize, 9014u);
    EXPECT_EQ(find(records, host.port("SN1/1").guid())->status, CNA_INTERFACE_STATUS_DOWN);
    EXPECT_EQ(find(records, host.port("SN1/2").guid())->status, CNA_INTERFACE_STATUS_TESTING);
    const CNA_INTERFACE* ipv6Only = find(records, host.port("SN1/3").guid());
    EXPECT_EQ(ipv6Only->interfaceIndex, 40u);
    EXPECT_EQ(records.back().name, host.port("SN1/3").guid());  // sorted by the index it reports
    EXPECT_TRUE(log.has("IPv4Disabled, ignoring ifindex 0, using v6ifindex 40"));
    // The number set as the model's MTU comes back unchanged, 1463 in and 1463 out: nothing is
    // added for a frame header on the way.
    EXPECT_EQ(find(records, host.interface("f0").guid())->maxFrameSize, 1463u);
}

// A hardware address longer than six bytes is no MAC address: the NDIS
// current address is taken instead.
TEST_F(InterfacesOnHost, ALongHardwareAddressGivesWayToTheNdisCurrentAddress) {
    host.adapter("SN1").ports(2);
    host.port("SN1/0").model().physAddrLen = 8;
    // Both ports get the same NDIS answer although just SN1/0 has the long address. SN1/1 is the
    // control: its six-byte address must win over the NDIS one, which shows that the NDIS value is
    // a fallback and not the first choice.
    for (const char* port : {"SN1/0", "SN1/1"})
        host.fault(
            "wmi.property MSNdis_EthernetCurrentAddress " + host.port(port).guid() + " NdisCurrentAddress.Address",
            "u8[]:020000000099");
    start();
    std::vector<CNA_INTERFACE> records = list();
    EXPECT_TRUE(sameMac(find(records, host.port("SN1/0").guid())->currentMacAddress, macFromHex("020000000099")));
    EXPECT_TRUE(sameMac(find(records, host.port("SN1/1").guid())->currentMacAddress, macOf("SN1/1")));
}

// ---- teams, VLANs and slaves ------------------------------------------------------

TEST_F(InterfacesOnHost, TeamsVlansAndTheSlavesUnderThem) {
    teamsAndVlans();
    start();
    std::vector<CNA_INTERFACE> records = list();
    EXPECT_EQ(records.size(), 9u);  // 4 ports, 2 teams, 2 VLANs and the other maker's adapter
    // The flags and numbers are compared with the record as they are; inIpStack says whether its
    // interface index must be nonzero.
    struct Expected {
        std::string name;
        uint8_t team, vlan, slave;
        uint16_t vlanId;
        uint32_t status;
        uint32_t portIndex;
        bool inIpStack;
    };
    // Just the top of each stack is in the IP stack: VLAN 10, VLAN 20 and team 2, to which the
    // foreign adapter adds a fourth. The other five, team 1 and the four ports, come from the
    // registry with index 0 and status down, and 4 + 5 gives the nine records. Team 1 is both a
    // team and a slave because VLAN 10 sits on it, whereas team 2 has nothing above it.
    const Expected expected[] = {
        {vlan10, 0, 1, 0, 10, CNA_INTERFACE_STATUS_UP, 0, true},
        {team1, 1, 0, 1, 0, CNA_INTERFACE_STATUS_DOWN, 0, false},  // under VLAN 10
        {host.port("SN1/0").guid(), 0, 0, 1, 0, CNA_INTERFACE_STATUS_DOWN, 0, false},
        {host.port("SN1/1").guid(), 0, 0, 1, 0, CNA_INTERFACE_STATUS_DOWN, 1, false},
        {vlan20, 0, 1, 0, 20, CNA_INTERFACE_STATUS_UP, 0, true},
        {host.port("SN2/0").guid(), 0, 0, 1, 0, CNA_INTERFACE_STATUS_DOWN, 0, false},
        {team2, 1, 0, 0, 0, CNA_INTERFACE_STATUS_UP, 0, true},
        {host.port("SN2/1").guid(), 0, 0, 1, 0, CNA_INTERFACE_STATUS_DOWN, 1, false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const CNA_INTERFACE* r = find(records, e.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->isVendorPort, 1);
        EXPECT_EQ(r->isTeam, e.team);
        EXPECT_EQ(r->isVLAN, e.vlan);
        EXPECT_EQ(r->isSlave, e.slave);
        EXPECT_EQ(r->vlanId, e.vlanId);
        EXPECT_EQ(r->status, e.status);
        EXPECT_EQ(r->portIndex, e.portIndex);
        // What only the registry knows has no interface index of its own.
        EXPECT_EQ(r->interfaceIndex != 0, e.inIpStack);
    }
    // The registry-only interfaces come first, then the IP stack's by index.
    EXPECT_EQ(records.front().interfaceIndex, 0u);
    EXPECT_EQ(records.back().name, foreign);
    // A port out of the IP stack is described by its NDIS instance, a team
    // by its teaming device, and shows the addresses of its first VLAN.
    EXPECT_EQ(find(records, host.port("SN1/1").guid())->description, host.port("SN1/1").ndisName());
    // Team 1 has no entry in the IP stack, so its description and both addresses have to be put
    // together from other sources. SN1/0, whose address is expected, is its first member.
    const CNA_INTERFACE* team = find(records, team1);
    EXPECT_STREQ(team->description, "Tavlek Team 1");
    EXPECT_TRUE(sameMac(team->permanentMacAddress, macOf("SN1/0")));
    EXPECT_TRUE(sameMac(team->currentMacAddress, macOf("SN1/0")));
    EXPECT_TRUE(sameMac(find(records, vlan20)->permanentMacAddress, macOf("SN2/0")));
}

// A team shows the burnt-in address of the member whose current address it
// uses, carried up from that member.
TEST_F(InterfacesOnHost, ATeamShowsTheBurntInAddressOfItsActiveMember) {
    host.adapter("SN1").ports(2);
    testenv::InterfaceRef team = host.team(1, 2, {"SN1/0", "SN1/1"});
    // The active member is moved off the first one on purpose. With SN1/0 active, the address NDIS
    // reports and the one carried up from the member would be the same, and the test could not
    // tell which was used.
    team.model().active = "SN1/1";
    start();
    LogCapture log;
    std::vector<CNA_INTERFACE> records = list();
    const CNA_INTERFACE* r = find(records, team.guid());
    EXPECT_TRUE(sameMac(r->currentMacAddress, macOf("SN1/1")));
    EXPECT_TRUE(sameMac(r->permanentMacAddress, macOf("SN1/1")));  // NDIS says the first member's
    EXPECT_TRUE(log.has("***Converting to slave Port I/F=" + host.port("SN1/1").guid()));
}

// The disabled port is listed in both halves; what changes is its class. While NDIS still knows an
// address it is a plain vendor port, and once both addresses read as zero it loses the vendor mark
// and can no longer be opened by name.
TEST_F(InterfacesOnHost, AVendorInterfaceOnlyTheRegistryKnowsWithoutAddressesIsPassedOver) {
    host.adapter("SN1").ports(2);
    host.port("SN1/1").enabled(false);
    start();
    // A disabled port keeps its burnt-in address in NDIS: it is still a port.
    std::vector<CNA_INTERFACE> records = list();
    const CNA_INTERFACE* r = find(records, host.port("SN1/1").guid());
    EXPECT_EQ(r->isVendorPort, 1);
    // Or-ing the flags gives 0 when all three are clear. The second half uses & instead, which
    // gives 1 when all three are set.
    EXPECT_EQ(r->isTeam | r->isVLAN | r->isSlave, 0);
    EXPECT_EQ(r->status, CNA_INTERFACE_STATUS_DOWN);
    EXPECT_EQ(r->portIndex, 1u);
    EXPECT_TRUE(sameMac(r->permanentMacAddress, macOf("SN1/1")));

    setFault("ndis.disabled-view", "zero-both");
    LogCapture log;
    records = list();
    // The vector has been assigned anew, so the pointer found before must not be used any more and
    // the record is looked up again.
    r = find(records, host.port("SN1/1").guid());
    EXPECT_EQ(r->isVendorPort, 0);
    EXPECT_EQ(r->isTeam & r->isVLAN & r->isSlave, 1);
    EXPECT_TRUE(log.has("appendRegistrySlaveInterfaces(): ***Set to NON-TAVLEK, I/F is DISABLED (NULL MACs) guid=" +
                        host.port("SN1/1").guid()));
    // The port exists and is listed, yet the open is refused, because it goes by the vendor mark
    // that the zero addresses took away.
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenPortByIfName(r->name, &handle), CNA_STATUS_NOT_VENDOR_PORT);
}

// An interface missing from one source is taken from the other, once.
TEST_F(InterfacesOnHost, AnInterfaceTheAdapterListLeavesOutIsTakenFromTheRegistryOnce) {
    host.adapter("SN1").ports(2);
    // SN1/0 vanishes from the adapter list but keeps its registry entries. Two records in all mean
    // that it was added back once and that SN1/1, which both sources know, was not doubled.
    host.fault("iphelper.entry " + host.port("SN1/0").guid(), "missing");
    start();
    std::vector<CNA_INTERFACE> records = list();
    ASSERT_EQ(records.size(), 2u);
    const CNA_INTERFACE* r = find(records, host.port("SN1/0").guid());
    // An index of 0 marks the record as coming from the registry. The port index is right all the
    // same, so it does not depend on the adapter list.
    EXPECT_EQ(r->interfaceIndex, 0u);
    EXPECT_EQ(r->portIndex, 0u);
    EXPECT_EQ(find(records, host.port("SN1/1").guid())->portIndex, 1u);

    // A class key without the interface leaves it unclassified, not gone.
    setFault("registry.key " + classKeyOf("SN1/1"), "missing");
    LogCapture log;
    records = list();
    // SN1/1 is still in the adapter list, so it keeps its record; without class attributes nothing
    // identifies it as a vendor port.
    EXPECT_EQ(find(records, host.port("SN1/1").guid())->isVendorPort, 0);
    EXPECT_TRUE(log.has("cnaGetInterfaces: getDeviceAttrFromGUID(" + host.port("SN1/1").guid() + ") failed"));
}

// ---- what the registry says, and what it fails to say ---------------------------

TEST_F(InterfacesOnHost, RegistryValuesMissingOrOfTheWrongTypeAreLoggedAndTakenAsAbsent) {
    // The third port stays outside the team, so its ComponentID can be spoiled without touching
    // the team or its members.
    host.adapter("SN1").ports(3);
    std::string team = host.team(1, 2, {"SN1/0", "SN1/1"}).guid();
    start();
    // One registry value, the fault put on it, the log text expected and a check on the list read
    // under that fault. The path and value name are joined into the fault address in the loop.
    struct Case {
        std::string path, value, setting, logged;
        std::function<void(const std::vector<CNA_INTERFACE>&)> check;
    };
    // The checks show how much hangs on each value. Without a usable ComponentID a port is no
    // vendor port, and without TeamId a team is no team. A bad TeamType leaves the team flag set,
    // and a bad value under a member's adapter key leaves it a slave. The lambdas capture by
    // reference, so `team` must live as long as the table.
    const Case cases[] = {
        {classKeyOf("SN1/2"), "ComponentID", "dword:7", "Registry Entry ComponentID type incorrect",
         [&](const std::vector<CNA_INTERFACE>& r) { EXPECT_EQ(find(r, host.port("SN1/2").guid())->isVendorPort, 0); }},
        {classKeyOf("SN1/2"), "ComponentID", "missing", "Expected Registry Entry ComponentID was not found",
         [&](const std::vector<CNA_INTERFACE>& r) { EXPECT_EQ(find(r, host.port("SN1/2").guid())->isVendorPort, 0); }},
        {classKeyOf("SN1/2"), "ComponentID", "sz:pci\\ven_1d6a" + std::string(300, 'x'),
         "Registry Entry ComponentID is too long",
         [&](const std::vector<CNA_INTERFACE>& r) { EXPECT_EQ(find(r, host.port("SN1/2").guid())->isVendorPort, 0); }},
        // A member whose GUID does not fit is never shown with a cut name.
        {classKeyOf("SN1/1"), "NetCfgInstanceId", "sz:{" + std::string(200, 'A') + "}", "",
         [&](const std::vector<CNA_INTERFACE>& r) {
             // The healthy machine has four records, three ports and the team. The GUID put in is
             // 202 characters long, so the member is dropped and three remain; the loop below
             // makes sure that no record holds a shortened piece of it.
             EXPECT_EQ(r.size(), 3u);
             for (const auto& record : r) EXPECT_EQ(std::string(record.name).find("AAAA"), std::string::npos);
         }},
        {kTeamsKey + "\\" + team, "TeamId", "missing", "Expected Registry Entry TeamId was not found",
         [&](const std::vector<CNA_INTERFACE>& r) { EXPECT_EQ(find(r, team)->isTeam, 0); }},
        {kTeamsKey + "\\" + team, "TeamType", "sz:2", "Registry Entry TeamType type incorrect",
         [&](const std::vector<CNA_INTERFACE>& r) { EXPECT_EQ(find(r, team)->isTeam, 1); }},
        {kTeamsKey + "\\" + team, "VlanId", "binary:00", "Registry Entry VlanId type incorrect",
         [&](const std::vector<CNA_INTERFACE>& r) { EXPECT_EQ(find(r, team)->isVLAN, 0); }},
        {kAdaptersKey + "\\" + host.port("SN1/1").guid(), "TeamId", "sz:1", "Registry Entry TeamId type incorrect",
         // Still a member through the teaming driver's adapter list.
         [&](const std::vector<CNA_INTERFACE>& r) { EXPECT_EQ(find(r, host.port("SN1/1").guid())->isSlave, 1); }},
        {kAdaptersKey + "\\" + host.port("SN1/1").guid(), "MiniportBindingList", "dword:1",
         "Registry Entry MiniportBindingList type incorrect",
         [&](const std::vector<CNA_INTERFACE>& r) { EXPECT_EQ(find(r, host.port("SN1/1").guid())->isSlave, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value + " " + c.setting);
        // The same string sets the fault and, parsed back into a key, clears it at the end of the
        // round.
        std::string address = "registry.value " + c.path + " " + c.value;
        setFault(address, c.setting);
        LogCapture log;
        std::vector<CNA_INTERFACE> records = list();
        EXPECT_TRUE(log.has(c.logged)) << c.logged;
        c.check(records);
        // Several cases fault the same value and all expect the rest of the machine to be healthy,
        // so the fault must go before the next round.
        change([&](sim::Host& machine) {
            sim::FaultKey key;
            std::string error;
            // ASSERT leaves the lambda, not the test: when the address does not parse, the
            // half-made key is not used for clearing.
            ASSERT_TRUE(sim::Faults::parseKey(address, &key, &error));
            machine.faults.clear(key);
        });
    }
}

// The attribute record keeps 32 members and the teaming driver's adapter
// list 64; what is dropped is logged.
TEST_F(InterfacesOnHost, MemberListsStopAtTheirSizes) {
    host.adapter("SN1").ports(1);
    std::string team = host.team(1, 2, {"SN1/0"}).guid();
    // With SN1/0 these make 71 members of team 1. The attribute record keeps 32, so 71 - 32 = 39
    // are reported as not kept, and the adapter list reads 64, so 71 - 64 = 7 are reported as not
    // read. Changing the loop count changes both numbers in the log lines below.
    for (int i = 0; i < 70; ++i) {
        char guid[64];
        std::snprintf(guid, sizeof guid, "{0BAD0000-0000-0000-0000-%012d}", i);
        host.fault("registry.value " + kAdaptersKey + "\\" + guid + " TeamId", "dword:1");
    }
    start();
    LogCapture log;
    std::vector<CNA_INTERFACE> records = list();
    // The port and the team are all that is listed: the made-up members fill the member lists but
    // produce no records.
    EXPECT_EQ(records.size(), 2u);
    EXPECT_TRUE(log.has("getDeviceAttrFromGUID(" + team + "): 39 member interfaces not kept"));
    EXPECT_TRUE(log.has("getTeamAdapterList: 7 member adapters beyond the first 64 not read"));
    // The real member must keep its slave mark even though the lists overflow.
    EXPECT_EQ(find(records, host.port("SN1/0").guid())->isSlave, 1);
}

TEST_F(InterfacesOnHost, SourcesThatFail) {
    host.adapter("SN1").ports(2);
    start();
    struct Case {
        const char* what;
        std::string address, value;
        uint32_t status;
        std::vector<std::string> logged;
    };
    // The first four cases fail the whole call, the last three cost some detail but still give
    // both ports. The class key is on both sides: a key that exists but cannot be opened or
    // enumerated is an error, while a key that is absent leaves the ports unclassified and the
    // call succeeds.
    const Case cases[] = {
        {"the adapter list fails",
         "iphelper.addresses",
         "fail",
         CNA_STATUS_SYSTEM_CALL_FAILED,
         {"GetAdaptersAddresses() call failed with error 31", "getEnetAdapterAddresses() failed with status 14"}},
        {"the adapter list grows between the calls",
         "iphelper.addresses",
         "grow",
         CNA_STATUS_SYSTEM_CALL_FAILED,
         {"GetAdaptersAddresses() call failed with error 111"}},
        {"the network class key does not open",
         "registry.key " + kClassKey,
         "open-fail",
         CNA_STATUS_SYSTEM_CALL_FAILED,
         {"appendRegistrySlaveInterfaces: RegOpenKeyEx(" + kClassKey + ") failed"}},
        {"the network class key cannot be enumerated",
         "registry.enum-error " + kClassKey + " 1",
         "31",
         CNA_STATUS_SYSTEM_CALL_FAILED,
         {"appendRegistrySlaveInterfaces: RegOpenKeyEx"}},
        {"no network class key",
         "registry.key " + kClassKey,
         "missing",
         CNA_STATUS_OK,
         {"getDeviceAttrFromGUID(" + host.port("SN1/0").guid() + ") failed"}},
        {"no WMI", "wmi.connect root\\wmi", "fail", CNA_STATUS_OK, {"cnaConnectToWMIService failed with error 23"}},
        {"no NDIS permanent addresses",
         "wmi.query MSNdis_EthernetPermanentAddress",
         "fail",
         CNA_STATUS_OK,
         {"Error retrieving MSNdis_EthernetPermanentAddress object for " + host.port("SN1/0").guid()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setFault(c.address, c.value);
        LogCapture log;
        // Neither start value is a valid result, so the checks on the failing cases prove that the
        // call itself resets both outputs to null and zero.
        CNA_INTERFACE* records = reinterpret_cast<CNA_INTERFACE*>(0x1);
        uint32_t count = 77;
        EXPECT_EQ(cnaGetInterfaces(&records, &count), c.status);
        if (c.status == CNA_STATUS_OK) {
            EXPECT_EQ(count, 2u);
            cnaFreeMem(records);
        } else {
            EXPECT_EQ(records, nullptr);
            EXPECT_EQ(count, 0u);
        }
        for (const auto& line : c.logged) EXPECT_TRUE(log.has(line)) << line;
        // Replacing the whole fault set is enough here, because this test sets no faults before
        // the loop that would have to survive.
        change([&](sim::Host& machine) { machine.faults = sim::Faults(); });
    }
}

// ---- lookups by name --------------------------------------------------------

TEST_F(InterfacesOnHost, OneInterfaceByItsExactName) {
    teamsAndVlans();
    start();
    const std::string port = host.port("SN1/1").guid();
    std::string lower = port;
    // tolower is undefined for negative values, hence the cast to unsigned char. The lookup below
    // needs a GUID with at least one capital letter, or the lowered name would be the same name.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CNA_INTERFACE record;
    ASSERT_EQ(cnaGetInterface(port.c_str(), &record), CNA_STATUS_OK);
    EXPECT_EQ(record.name, port);
    EXPECT_EQ(record.portIndex, 1u);
    EXPECT_EQ(record.isSlave, 1);
    // The fill pattern makes it visible that a failed lookup clears the record; the comparison
    // with a zero record covers its whole size.
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(cnaGetInterface(lower.c_str(), &record), CNA_STATUS_NOT_FOUND);
    const CNA_INTERFACE zero = {};
    EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);
    EXPECT_EQ(cnaGetInterface("{5EA70001-0000-0000-0000-0000000000FF}", &record), CNA_STATUS_NOT_FOUND);
    // Backslashes and dots inside a name pass the name check, and the name simply matches no
    // record. The line feed in the next call is refused by the check itself, with a different
    // status.
    EXPECT_EQ(cnaGetInterface("{x}\\..\\0001", &record), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(cnaGetInterface("{x}\n", &record), CNA_STATUS_OUT_OF_RANGE);
}

TEST_F(InterfacesOnHost, APortOpensByTheNameOfItsOwnInterfaceOnly) {
    teamsAndVlans();
    start();
    struct Case {
        std::string name;
        uint32_t status;
        std::string port;  // opened
    };
    // The refusals are graded: a team or VLAN of this vendor is the wrong kind of interface, the
    // foreign adapter is no vendor port, and an unknown GUID is not found at all.
    const Case cases[] = {
        {host.port("SN2/1").guid(), CNA_STATUS_OK, "SN2/1"},  // a team member, known from the registry
        {host.port("SN1/0").guid(), CNA_STATUS_OK, "SN1/0"},
        {team1, CNA_STATUS_NOT_FOR_PORT_TYPE, ""},
        {vlan20, CNA_STATUS_NOT_FOR_PORT_TYPE, ""},
        {foreign, CNA_STATUS_NOT_VENDOR_PORT, ""},
        {"{5EA70001-0000-0000-0000-0000000000FF}", CNA_STATUS_NOT_FOUND, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CNA_HANDLE handle = 0;
        ASSERT_EQ(cnaOpenPortByIfName(c.name.c_str(), &handle), c.status);
        // A refused open leaves nothing to query or close.
        if (c.status != CNA_STATUS_OK) continue;
        CNA_MACADDR mac{};
        EXPECT_EQ(cnaGetPhysicalMACAddress(handle, &mac), CNA_STATUS_OK);
        EXPECT_TRUE(sameMac(mac, macOf(c.port)));
        // The port's own interface is its record's, not the team's over it.
        PortProperties properties;
        ASSERT_EQ(cnaGetPortProperties(handle, &properties), CNA_STATUS_OK);
        EXPECT_EQ(properties.interfaceName, c.name);
        EXPECT_EQ(cnaClosePort(handle), CNA_STATUS_OK);
    }
}

// The NDIS instance of a port is its own PCI function's: VLANs and teams
// over it carry its permanent address too.
TEST_F(InterfacesOnHost, ThePortsNdisInstanceIsNeverAVlansOrATeams) {
    host.adapter("SN1").ports(1);
    host.port("SN1/0").vlan(5);
    // The VLAN shares the port's permanent address, so two NDIS instances answer to it. Reversing
    // the order of the answers keeps a search that just takes the first match from passing by
    // luck.
    host.fault("wmi.order MSNdis_EthernetPermanentAddress", "reverse");
    start();
    CNA_HANDLE handle = 0;
    ASSERT_EQ(cnaOpenPortByPhysMACAddr(macOf("SN1/0"), &handle), CNA_STATUS_OK);
    EXPECT_EQ(waitForPortReadyWithPortHandle(handle), CNA_STATUS_OK);
    // The capture starts after the first wait, so the line looked for must come from the second
    // one.
    LogCapture log;
    EXPECT_EQ(waitForPortReadyWithPortHandle(handle), CNA_STATUS_OK);
    // The blank at the end closes the name, so a longer instance name that begins with the same
    // text does not match.
    EXPECT_TRUE(log.has("I/F ready with GUID=" + host.port("SN1/0").ndisName() + " "));
}

// Without a simulated machine the host has no interfaces at all.
TEST(InterfacesWithoutHost, AnEmptyList) {
    testenv::ScopedHost none("");
    // This test has no fixture, so it loads and frees the library itself.
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 7;
    EXPECT_EQ(cnaGetInterfaces(&records, &count), CNA_STATUS_OK);
    EXPECT_EQ(records, nullptr);
    EXPECT_EQ(count, 0u);
    CNA_INTERFACE record;
    EXPECT_EQ(cnaGetInterface("eth0", &record), CNA_STATUS_NOT_FOUND);
    CNA_HANDLE handle = 0;
    EXPECT_EQ(cnaOpenPortByIfName("eth0", &handle), CNA_STATUS_NOT_FOUND);
    cnaFreeLibrary();
}

}  // namespace
