// Teams and VLANs on a simulated machine, through the teaming tool: teams
// made and deleted, described, VLANs listed and changed, the refusals that
// come before any tool command, and the rollbacks after a failed step.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cnaInterfaces.h"
#include "cnaSubProc.h"
#include "cnaWMI.h"
#include "device/teamingTool.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/host_test.h"

namespace {

using testenv::LogCapture;

// Each test describes its machine through `host`, calls start(), and then drives the library with
// GUID strings as interface names. The helpers that fetch lists copy what they need and hand the
// array back with cnaFreeMem(), so the tests hold plain values and have nothing to release.
class TeamsOnHost : public testenv::HostTest {
protected:
    // In the expected tool commands further down, SN1/0, SN1/1 and SN1/2 appear as eth0, eth1 and
    // eth2.
    void fourPorts() { host.adapter("SN1").ports(4); }
    std::string guidOf(const std::string& portId) { return host.port(portId).guid(); }

    static CNA_TEAM_CONFIG teamOf(uint32_t mode, const std::vector<std::string>& members) {
        CNA_TEAM_CONFIG config = {};
        config.teamMode = mode;
        // The count is passed on unclipped while the loop stops at the size of the array. Nine
        // members therefore give memberCount 9 with the names that fit, and the library is left to
        // refuse the count.
        config.memberCount = static_cast<uint32_t>(members.size());
        for (size_t i = 0; i < members.size() && i < CNA_TEAM_MAX_MEMBERS; ++i)
            std::snprintf(config.members[i], sizeof config.members[i], "%s", members[i].c_str());
        return config;
    }

    uint32_t create(const std::vector<std::string>& members, std::string* name,
                    uint32_t mode = CNA_TEAM_MODE_ACTIVE_BACKUP) {
        CNA_TEAM_CONFIG config = teamOf(mode, members);
        // Starts out non-empty, so that an empty name after a failed creation proves the library
        // cleared the buffer.
        char buffer[CNA_TEAM_NAME_SIZE] = "stale";
        uint32_t status = cnaCreateTeam(&config, buffer, sizeof buffer);
        *name = buffer;
        return status;
    }

    static CNA_DEVICE_ATTR attributesOf(const std::string& name) {
        CNA_DEVICE_ATTR attributes = {};
        // EXPECT is used because ASSERT can't be used in a function that returns a value. After a
        // failure the test goes on with whatever the call left in the zeroed record.
        EXPECT_EQ(cna::getDeviceAttrFromGUID(name.c_str(), &attributes), CNA_STATUS_OK) << name;
        return attributes;
    }

    static std::vector<uint16_t> vlansOf(const std::string& name) {
        CNA_VLAN_ENTRY* entries = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(cnaGetVLANIDList(name.c_str(), &entries, &count), CNA_STATUS_OK);
        std::vector<uint16_t> ids;
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(entries[i].existingInterface, CNA_VLAN_EXISTING_INTERFACE);
            ids.push_back(entries[i].vlanId);
        }
        cnaFreeMem(entries);
        return ids;
    }

    static uint32_t setVlans(const std::string& name, const std::vector<uint16_t>& ids, uint32_t* detail) {
        // An empty vector's data() may be null, and a null list is refused as an invalid
        // parameter. One spare element keeps the pointer valid while the count passed below stays
        // 0, which asks for the removal of all VLANs.
        std::vector<CNA_VLAN_ENTRY> wanted(std::max<size_t>(ids.size(), 1));  // no entries is still a list
        for (size_t i = 0; i < ids.size(); ++i) wanted[i].vlanId = ids[i];
        return cnaSetVLANIDList(name.c_str(), wanted.data(), static_cast<uint32_t>(ids.size()), detail);
    }

    // The change commands run since `log` began, as the tool was given
    // them after its path ("eth0 -a -r 10", "-t -d 1 2").
    static std::vector<std::string> steps(const LogCapture& log) {
        std::vector<std::string> out;
        const std::string text = log.text();
        const std::string marker = "executing - ";
        // Takes the commands in log order. From a line holding "executing - ", then a path, then
        // "tvvt.exe eth0 -a -r 10", it keeps "eth0 -a -r 10"; 9 is the length of "tvvt.exe " with
        // its space.
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
            size_t tool = text.find("tvvt.exe ", at);
            size_t end = text.find('\n', at);
            // The search for the tool isn't bounded by the line, so a marker line of another
            // program finds the tool further down. Comparing with the line end drops that hit,
            // which would otherwise be counted twice.
            if (tool == std::string::npos || tool > end) continue;
            out.push_back(text.substr(tool + 9, end - tool - 9));
        }
        return out;
    }

    // For comparisons after a rollback, where a VLAN that was removed and added again may come
    // back at another place in the list.
    static std::vector<uint16_t> sortedVlansOf(const std::string& name) {
        std::vector<uint16_t> ids = vlansOf(name);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Stops at the first team in the library's list and returns an empty string if there is none.
    // The tests that call it build exactly one team.
    static std::string firstTeam() {
        CNA_INTERFACE* list = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(cnaGetInterfaces(&list, &count), CNA_STATUS_OK);
        std::string team;
        for (uint32_t i = 0; i < count && team.empty(); ++i)
            if (list[i].isTeam) team = list[i].name;
        cnaFreeMem(list);
        return team;
    }

    bool isSlave(const std::string& portId) {
        CNA_INTERFACE record;
        EXPECT_EQ(cnaGetInterface(guidOf(portId).c_str(), &record), CNA_STATUS_OK);
        return record.isSlave != 0;
    }

    // Counts what the library lists, not what `host` describes, so teams made or deleted after
    // start() are reflected.
    static size_t teamCount() {
        CNA_INTERFACE* list = nullptr;
        uint32_t count = 0;
        EXPECT_EQ(cnaGetInterfaces(&list, &count), CNA_STATUS_OK);
        size_t teams = 0;
        for (uint32_t i = 0; i < count; ++i) teams += list[i].isTeam ? 1 : 0;
        cnaFreeMem(list);
        return teams;
    }
};

TEST_F(TeamsOnHost, ATeamIsMadeDescribedAndDeleted) {
    fourPorts();
    start();
    std::string team;
    ASSERT_EQ(create({guidOf("SN1/0"), guidOf("SN1/1")}, &team), CNA_STATUS_OK);
    ASSERT_FALSE(team.empty());
    CNA_DEVICE_ATTR attributes = attributesOf(team);
    // Number 1 is the smallest free one on a machine without teams, and type 2 is what
    // active-backup mode turns into. The same pair ends the tool command "eth0 -t -c 1 2".
    EXPECT_EQ(attributes.teamId, 1u);
    EXPECT_EQ(attributes.teamType, 2u);

    CNA_TEAM_PROPERTIES properties;
    ASSERT_EQ(cnaGetTeamProperties(team.c_str(), &properties), CNA_STATUS_OK);
    EXPECT_STREQ(properties.name, team.c_str());
    EXPECT_EQ(properties.memberCount, 2u);
    EXPECT_EQ(properties.teamMode, CNA_TEAM_MODE_ACTIVE_BACKUP);
    EXPECT_EQ(properties.teamFlag, 1u);
    // Members come back in the order they were given to the creation, the first one being the port
    // the team was created on.
    EXPECT_STREQ(properties.members[0], guidOf("SN1/0").c_str());
    EXPECT_STREQ(properties.members[1], guidOf("SN1/1").c_str());

    CNA_TEAM_CONFIG config;
    ASSERT_EQ(cnaGetTeamConfig(team.c_str(), &config), CNA_STATUS_OK);
    EXPECT_EQ(config.memberCount, 2u);
    EXPECT_STRNE(config.activeMember, "");

    CNA_INTERFACE record;
    ASSERT_EQ(cnaGetInterface(guidOf("SN1/1").c_str(), &record), CNA_STATUS_OK);
    EXPECT_TRUE(record.isSlave);

    // The new team is an interface in every view at once: the IP stack, its
    // NDIS instance and its driver.
    CNA_IP_PROPERTIES* ip = nullptr;
    EXPECT_EQ(cnaGetIPProperties(team.c_str(), &ip), CNA_STATUS_OK);
    cnaFreeMem(ip);
    char instanceName[256] = {};
    EXPECT_EQ(cna::getNDisInstanceNameFromDeviceGUID(team.c_str(), instanceName, sizeof instanceName), CNA_STATUS_OK);
    CNA_IF_DRIVER driver;
    EXPECT_EQ(cnaGetIfDriver(team.c_str(), &driver), CNA_STATUS_OK);

    ASSERT_EQ(cnaDeleteTeam(team.c_str()), CNA_STATUS_OK);
    // Deletion has to show in the same views as creation: no team is listed, the former member is
    // free again, and neither lookup knows the team's name any more.
    EXPECT_EQ(teamCount(), 0u);
    ASSERT_EQ(cnaGetInterface(guidOf("SN1/1").c_str(), &record), CNA_STATUS_OK);
    EXPECT_FALSE(record.isSlave);
    EXPECT_EQ(cnaGetInterface(team.c_str(), &record), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(cna::getNDisInstanceNameFromDeviceGUID(team.c_str(), instanceName, sizeof instanceName),
              CNA_STATUS_NOT_FOUND);
    // The port exists but isn't a team, so the answer differs from the NOT_FOUND that an unknown
    // name gets.
    EXPECT_EQ(cnaDeleteTeam(guidOf("SN1/1").c_str()), CNA_STATUS_NOT_FOR_INTERFACE);
}

TEST_F(TeamsOnHost, ANewTeamTakesTheSmallestFreeNumber) {
    fourPorts();
    // Numbers 1 and 3 are taken, so the new team has to fill the gap at 2 instead of continuing
    // with 4. The second argument is the team type; 3 is also what the TLB mode requested below
    // must produce.
    host.team(1, 2, {"SN1/0"});
    host.team(3, 3, {"SN1/1"});
    start();
    std::string team;
    ASSERT_EQ(create({guidOf("SN1/2")}, &team, CNA_TEAM_MODE_BALANCE_TLB), CNA_STATUS_OK);
    EXPECT_EQ(attributesOf(team).teamId, 2u);
    EXPECT_EQ(attributesOf(team).teamType, 3u);
}

TEST_F(TeamsOnHost, BadMembersAreRefusedBeforeAnyToolCommand) {
    fourPorts();
    host.team(1, 2, {"SN1/0"});
    // The VLAN and the other maker's interface have to be added before start(), which saves the
    // machine. Their GUIDs are kept here for the table below.
    std::string vlan = host.port("SN1/3").vlan(7).guid();
    std::string foreign = host.foreign("other", "Other maker NIC", "02:00:00:00:00:99").guid();
    start();
    std::string teamGuid;
    {
        CNA_INTERFACE* list = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(cnaGetInterfaces(&list, &count), CNA_STATUS_OK);
        for (uint32_t i = 0; i < count; ++i)
            if (list[i].isTeam) teamGuid = list[i].name;
        cnaFreeMem(list);
    }
    // These nine entries are repeats as well. Expecting OUT_OF_RANGE for them, and CONFIG_CONFLICT
    // for two equal members, pins down that the count is checked before duplicates.
    const std::vector<std::string> nine(9, guidOf("SN1/1"));
    struct Case {
        const char* what;
        std::vector<std::string> members;
        uint32_t status;
    } cases[] = {
        {"more than 8 members", nine, CNA_STATUS_OUT_OF_RANGE},
        {"a member in a team", {guidOf("SN1/0")}, CNA_STATUS_NOT_FOR_INTERFACE},
        {"a team", {teamGuid}, CNA_STATUS_NOT_FOR_INTERFACE},
        {"a VLAN", {vlan}, CNA_STATUS_NOT_FOR_INTERFACE},
        {"not a vendor port", {foreign}, CNA_STATUS_NOT_FOR_INTERFACE},
        {"no such interface", {"{00000000-0000-0000-0000-000000000000}"}, CNA_STATUS_NOT_FOUND},
        {"a member twice", {guidOf("SN1/1"), guidOf("SN1/1")}, CNA_STATUS_CONFIG_CONFLICT},
    };
    for (const auto& c : cases) {
        // The count keeps growing from case to case, so each one measures from its own starting
        // value.
        uint64_t runs = cna::toolRunCount();
        std::string name;
        EXPECT_EQ(create(c.members, &name), c.status) << c.what;
        EXPECT_EQ(name, "") << c.what;
        // Only the tool's adapter list is read.
        EXPECT_LE(cna::toolRunCount() - runs, 1u) << c.what;
    }
    // The team built into the machine is the one left, so none of the refused calls created
    // another.
    EXPECT_EQ(teamCount(), 1u);
}

TEST_F(TeamsOnHost, AFailedAppendDeletesTheTeamAgain) {
    fourPorts();
    // The first member goes in with the create command and the later ones are appended, so it
    // takes a second member for this fault to strike. The value is read as hexadecimal: "57" turns
    // up as 0x57 in the log line checked below.
    host.fault("tool.error tvvt add", "57");
    start();
    LogCapture log;
    std::string team;
    EXPECT_EQ(create({guidOf("SN1/0"), guidOf("SN1/1")}, &team), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_EQ(team, "");
    EXPECT_EQ(teamCount(), 0u);
    EXPECT_TRUE(log.has("tvvtAppendTeamMember: Error Response was 0x57"));
}

TEST_F(TeamsOnHost, AToolThatFailsOrSaysNothingMakesNoTeam) {
    for (auto [knob, value] : {std::pair<const char*, const char*>{"tool.error tvvt create", "B7"},
                               {"tool.output tvvt create", "empty"},
                               {"tool.output tvvt create", "stderr-only"}}) {
        SCOPED_TRACE(std::string(knob) + " " + value);
        // A fresh Host drops the fault of the previous round, which would otherwise be saved again
        // along with the new one.
        host = testenv::Host();
        fourPorts();
        host.fault(knob, value);
        start();
        std::string team;
        EXPECT_EQ(create({guidOf("SN1/0")}, &team), CNA_STATUS_SYSTEM_CALL_FAILED);
        EXPECT_EQ(team, "");
        // No team may remain, whether the tool reported an error, printed nothing or wrote to
        // standard error only.
        EXPECT_EQ(teamCount(), 0u);
        // start() loads the library in each round, so each round also unloads it before the next
        // machine takes over.
        cnaFreeLibrary();
    }
}

TEST_F(TeamsOnHost, TeamPropertiesOfAPortAreRefused) {
    fourPorts();
    start();
    CNA_TEAM_PROPERTIES properties;
    // Asking for team properties of a port has a status of its own; cnaDeleteTeam() answers
    // NOT_FOR_INTERFACE for the same kind of name.
    EXPECT_EQ(cnaGetTeamProperties(guidOf("SN1/0").c_str(), &properties), CNA_STATUS_NOT_FOR_PORT_TYPE);
}

TEST_F(TeamsOnHost, CapabilitiesOfAPortTheToolKnows) {
    fourPorts();
    start();
    CNA_HANDLE adapter = 0;
    CNA_HANDLE port = 0;
    ASSERT_EQ(cnaOpenAdapter(0, &adapter), CNA_STATUS_OK);
    ASSERT_EQ(cnaOpenPortByAdapter(adapter, 0, &port), CNA_STATUS_OK);
    // Left uninitialised on purpose of the check below: words 2 to 30 can be relied on to be 0
    // just if the call writes the whole array.
    CNA_TEAM_CAPABILITIES capabilities;
    ASSERT_EQ(cnaGetTeamCapabilities(port, &capabilities), CNA_STATUS_OK);
    EXPECT_EQ(capabilities.words[0], 1u);
    EXPECT_EQ(capabilities.words[1], 2u);
    EXPECT_EQ(capabilities.words[31], 2u);
    for (int i = 2; i < 31; ++i) EXPECT_EQ(capabilities.words[i], 0u) << i;
}

// ------------------------------------------------------------ VLANs

TEST_F(TeamsOnHost, VlansOfAPortAreChangedRemovalsFirst) {
    fourPorts();
    start();
    const std::string port = guidOf("SN1/0");
    // A non-zero start value shows that the 0 expected afterwards was written by the call.
    uint32_t detail = 9;
    ASSERT_EQ(setVlans(port, {10, 20}, &detail), CNA_STATUS_OK);
    EXPECT_EQ(detail, 0u);
    EXPECT_EQ(vlansOf(port), (std::vector<uint16_t>{10, 20}));

    // Capturing begins after the first change, so the commands that added 10 and 20 can't be
    // mistaken for those of the second one.
    LogCapture log;
    // From {10, 20} to {20, 30} the difference is one removal, 10, and one add, 30. The positions
    // of the two commands in the log prove that the removal ran first.
    ASSERT_EQ(setVlans(port, {20, 30}, &detail), CNA_STATUS_OK);
    std::string text = log.text();
    size_t removed = text.find("-a -r 10");
    size_t added = text.find("-a -a 30");
    ASSERT_NE(removed, std::string::npos);
    ASSERT_NE(added, std::string::npos);
    EXPECT_LT(removed, added);
    std::vector<uint16_t> now = vlansOf(port);
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<uint16_t>{20, 30}));

    // The same ids in another order are no difference, so the call succeeds without starting the
    // tool even once.
    uint64_t runs = cna::toolRunCount();
    EXPECT_EQ(setVlans(port, {30, 20}, &detail), CNA_STATUS_OK);
    EXPECT_EQ(cna::toolRunCount(), runs);
}

TEST_F(TeamsOnHost, WantedVlanListsThatAreRefused) {
    fourPorts();
    host.team(1, 2, {"SN1/1"});
    start();
    std::string team;
    {
        CNA_INTERFACE* list = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(cnaGetInterfaces(&list, &count), CNA_STATUS_OK);
        for (uint32_t i = 0; i < count; ++i)
            if (list[i].isTeam) team = list[i].name;
        cnaFreeMem(list);
    }
    const std::string port = guidOf("SN1/0");
    struct Case {
        const char* what;
        std::string name;
        std::vector<uint16_t> ids;
        uint32_t status;
        // Mostly the index of the offending entry: in {5, 7, 5} the second 5 at index 2, in {5, 0}
        // the zero at index 1. Too many entries on a port give a special value instead, while two
        // entries on a team give 0.
        uint32_t detail;
    } cases[] = {
        {"a repeat", port, {5, 7, 5}, CNA_STATUS_CONFIG_CONFLICT, 2},
        {"4096 first", port, {4096, 5}, CNA_STATUS_OUT_OF_RANGE, 0},
        {"0 second", port, {5, 0}, CNA_STATUS_OUT_OF_RANGE, 1},
        {"nine", port, {1, 2, 3, 4, 5, 6, 7, 8, 9}, CNA_STATUS_OUT_OF_RANGE, CNA_VLAN_DETAIL_TOO_MANY_ENTRIES},
        {"two on a team", team, {5, 6}, CNA_STATUS_OUT_OF_RANGE, 0},
    };
    uint64_t runs = cna::toolRunCount();
    for (const auto& c : cases) {
        // Neither a valid index here nor an expected result, so a call that leaves the detail
        // untouched fails the comparison.
        uint32_t detail = 99;
        EXPECT_EQ(setVlans(c.name, c.ids, &detail), c.status) << c.what;
        EXPECT_EQ(detail, c.detail) << c.what;
    }
    // All five lists are refused without the tool being started, not even to read something.
    EXPECT_EQ(cna::toolRunCount(), runs);

    uint32_t detail = 0;
    // A single id passes on the same team that refused {5, 6}, so the limit of a wanted list for a
    // team is one entry.
    ASSERT_EQ(setVlans(team, {5}, &detail), CNA_STATUS_OK);
    EXPECT_EQ(vlansOf(team), (std::vector<uint16_t>{5}));
    // No list at all is refused; a list of no entries takes every VLAN off.
    EXPECT_EQ(cnaSetVLANIDList(team.c_str(), nullptr, 0, &detail), CNA_STATUS_INVALID_PARAMETER);
    CNA_VLAN_ENTRY none[1] = {};
    ASSERT_EQ(cnaSetVLANIDList(team.c_str(), none, 0, &detail), CNA_STATUS_OK);
    EXPECT_TRUE(vlansOf(team).empty());
}

TEST_F(TeamsOnHost, AVlanInterfaceListsItself) {
    fourPorts();
    std::string vlan = host.port("SN1/2").vlan(42).guid();
    start();
    CNA_VLAN_ENTRY* entries = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(cnaGetVLANIDList(vlan.c_str(), &entries, &count), CNA_STATUS_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(entries[0].name, vlan.c_str());
    EXPECT_EQ(entries[0].vlanId, 42u);
    cnaFreeMem(entries);
    uint32_t detail = 0;
    // VLANs are changed through the port or team that carries them; a VLAN interface can be listed
    // but refuses a wanted list.
    EXPECT_EQ(setVlans(vlan, {3}, &detail), CNA_STATUS_NOT_FOR_INTERFACE);
}

TEST_F(TeamsOnHost, AFailedVlanAddRemovesWhatWasAdded) {
    fourPorts();
    // The knob names no VLAN id, so it applies to whichever id is added. The single add below is
    // then the step that fails, and the port has to end up without VLANs.
    host.fault("tool.error tvvt vlan-add", "B7");
    start();
    uint32_t detail = 0;
    EXPECT_EQ(setVlans(guidOf("SN1/0"), {10}, &detail), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_TRUE(vlansOf(guidOf("SN1/0")).empty());
}

// ------------------------------------------------------------ rollbacks, one step failing at a time

using Knobs = std::vector<std::pair<std::string, std::string>>;

// One rollback scenario, used for ports and for teams: the machine starts with `current`, is asked
// for `wanted` while `knobs` are set, and must run exactly `steps` and end with `after`.
struct VlanRollback {
    const char* what;
    std::vector<uint16_t> current;
    std::vector<uint16_t> wanted;
    // A knob ending in an id strikes that VLAN's command alone, "after:1" lets one matching
    // command through first, and a knob with neither strikes each matching command, those of the
    // rollback included.
    Knobs knobs;
    std::vector<std::string> steps;  // the forward steps, then the rollback
    std::vector<uint16_t> after;     // sorted
};

// A failed step stops the change; what was removed is added again and
// what was added is removed again, also when one of those steps fails
// itself. The status is always the failed forward step's.
TEST_F(TeamsOnHost, VlanChangesOfAPortAreRolledBack) {
    // In the second case 10 goes off, 20 and 30 go on, and 40 fails. The rollback takes 20 and 30
    // off, then adds 10 back, each group in its forward order. In the third, adding 10 back fails
    // but 20 is still tried, leaving {20}. The standard-error cases show that a failed step which
    // took effect is undone too: VLAN 20 is removed again there, but not in the case where the
    // tool answered nothing and made nothing.
    const VlanRollback cases[] = {
        {"a remove fails after one went through",
         {10, 20, 30},
         {40},
         {{"tool.error tvvt vlan-remove after:1", "490"}},
         {"eth0 -a -r 10", "eth0 -a -r 20", "eth0 -a -a 10"},
         {10, 20, 30}},
        {"an add fails after two went through",
         {10},
         {20, 30, 40},
         {{"tool.error tvvt vlan-add 40", "B7"}},
         {"eth0 -a -r 10", "eth0 -a -a 20", "eth0 -a -a 30", "eth0 -a -a 40", "eth0 -a -r 20", "eth0 -a -r 30",
          "eth0 -a -a 10"},
         {10}},
        {"a rollback step fails as well",
         {10, 20},
         {30},
         {{"tool.error tvvt vlan-add 30", "B7"}, {"tool.error tvvt vlan-add 10", "57"}},
         {"eth0 -a -r 10", "eth0 -a -r 20", "eth0 -a -a 30", "eth0 -a -a 10", "eth0 -a -a 20"},
         {20}},
        {"an add answers on standard error only, and was made",
         {},
         {10, 20},
         {{"tool.output tvvt vlan-add 20", "stderr-only"}},
         {"eth0 -a -a 10", "eth0 -a -a 20", "eth0 -a -r 10", "eth0 -a -r 20"},
         {}},
        {"an add answers nothing, and was not made",
         {},
         {10, 20},
         {{"tool.output tvvt vlan-add 20", "empty"}},
         {"eth0 -a -a 10", "eth0 -a -a 20", "eth0 -a -r 10"},
         {}},
        {"a remove answers on standard error only, and was made",
         {10, 20},
         {},
         {{"tool.output tvvt vlan-remove 20", "stderr-only"}},
         {"eth0 -a -r 10", "eth0 -a -r 20", "eth0 -a -a 10", "eth0 -a -a 20"},
         {10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host = testenv::Host();
        fourPorts();
        // The starting VLANs are part of the saved machine, so they cause no tool commands and
        // don't appear among the steps.
        for (uint16_t id : c.current) host.port("SN1/0").vlan(id);
        for (const auto& [knob, value] : c.knobs) host.fault(knob, value);
        start();
        LogCapture log;
        uint32_t detail = 99;
        EXPECT_EQ(setVlans(guidOf("SN1/0"), c.wanted, &detail), CNA_STATUS_SYSTEM_CALL_FAILED);
        // The whole sequence is compared, so an extra, missing or reordered command fails the case
        // even if the VLANs end up right.
        EXPECT_EQ(steps(log), c.steps);
        EXPECT_EQ(sortedVlansOf(guidOf("SN1/0")), c.after);
        cnaFreeLibrary();
    }
}

TEST_F(TeamsOnHost, VlanChangesOfATeamAreRolledBack) {
    // Team commands carry the team number and type before the id: "-t -k 1 2 10" takes VLAN 10 off
    // team 1 of type 2, and "-t -v 1 2 10" puts it on. In the last case the knob has no id, so
    // after the add of 30 fails, both attempts to restore 10 and 20 fail as well. Both are still
    // made, and the team is left without VLANs.
    const VlanRollback cases[] = {
        {"a remove fails after one went through",
         {10, 20},
         {30},
         {{"tool.error tvvt team-vlan-remove 20", "490"}},
         {"-t -k 1 2 10", "-t -k 1 2 20", "-t -v 1 2 10"},
         {10, 20}},
        {"the add fails after the removes",
         {10, 20},
         {30},
         {{"tool.error tvvt team-vlan-add 30", "B7"}},
         {"-t -k 1 2 10", "-t -k 1 2 20", "-t -v 1 2 30", "-t -v 1 2 10", "-t -v 1 2 20"},
         {10, 20}},
        {"a rollback step fails as well",
         {10, 20},
         {30},
         {{"tool.error tvvt team-vlan-add", "57"}},
         {"-t -k 1 2 10", "-t -k 1 2 20", "-t -v 1 2 30", "-t -v 1 2 10", "-t -v 1 2 20"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host = testenv::Host();
        fourPorts();
        auto team = host.team(1, 2, {"SN1/1", "SN1/2"});
        // Placing two VLANs on the team here is possible although a wanted list for a team may
        // hold one, which is why each case can have two removals to undo.
        for (uint16_t id : c.current) team.vlan(id);
        for (const auto& [knob, value] : c.knobs) host.fault(knob, value);
        start();
        const std::string name = firstTeam();
        LogCapture log;
        uint32_t detail = 99;
        EXPECT_EQ(setVlans(name, c.wanted, &detail), CNA_STATUS_SYSTEM_CALL_FAILED);
        EXPECT_EQ(steps(log), c.steps);
        EXPECT_EQ(sortedVlansOf(name), c.after);
        // Undoing VLAN changes must leave the membership alone, so both ports are still in the
        // team.
        CNA_TEAM_PROPERTIES properties;
        ASSERT_EQ(cnaGetTeamProperties(name.c_str(), &properties), CNA_STATUS_OK);
        EXPECT_EQ(properties.memberCount, 2u);
        cnaFreeLibrary();
    }
}

// A creation that fails after the team was made deletes it again and
// empties the name; only a failing delete can leave the team behind, and
// the status still names the failure.
TEST_F(TeamsOnHost, ACreationThatFailsIsRolledBack) {
    struct Case {
        const char* what;
        Knobs knobs;
        std::vector<std::string> members;
        // The status of the step that failed first, not of the rollback: it stays
        // SYSTEM_CALL_FAILED when the delete fails too, and is NOT_FOUND when the tool succeeded
        // but the new interface couldn't be looked up.
        uint32_t status;
        // Three members give one create and two appends: "eth0 -t -c 1 2", "eth1 -t -a 1 2", "eth2
        // -t -a 1 2". With "after:1" the append of eth1 passes and that of eth2 fails, so "-t -d 1
        // 2" follows. In the registry case the new team's TeamId reads as 9, so a search for team
        // 1 finds nothing and the finished team is deleted.
        std::vector<std::string> steps;
        // It is 1 just for the case whose delete fails as well; the other rollbacks leave no team.
        size_t teamsAfter;
        const char* logged;
    } cases[] = {
        {"the second append fails",
         {{"tool.error tvvt add after:1", "57"}},
         {"SN1/0", "SN1/1", "SN1/2"},
         CNA_STATUS_SYSTEM_CALL_FAILED,
         {"eth0 -t -c 1 2", "eth1 -t -a 1 2", "eth2 -t -a 1 2", "-t -d 1 2"},
         0,
         "tvvtAppendTeamMember( 1, 2, eth2 ) failed with error 14"},
        {"the append answers on standard error only",
         {{"tool.output tvvt add", "stderr-only"}},
         {"SN1/0", "SN1/1"},
         CNA_STATUS_SYSTEM_CALL_FAILED,
         {"eth0 -t -c 1 2", "eth1 -t -a 1 2", "-t -d 1 2"},
         0,
         "tvvtAppendTeamMember: no answer"},
        {"the rollback's delete fails as well",
         {{"tool.error tvvt add eth2", "57"}, {"tool.error tvvt delete 1", "490"}},
         {"SN1/0", "SN1/1", "SN1/2"},
         CNA_STATUS_SYSTEM_CALL_FAILED,
         {"eth0 -t -c 1 2", "eth1 -t -a 1 2", "eth2 -t -a 1 2", "-t -d 1 2"},
         1,
         "rollback with tvvtDeleteTeam( 1, 2 ) failed"},
        {"the new team's interface is never found",
         {{"registry.value SYSTEM\\CurrentControlSet\\Services\\TVVTIDP\\Parameters\\Teams\\"
           "{5EA70000-0001-0000-0000-000000000000} TeamId",
           "dword:9"}},
         {"SN1/0"},
         CNA_STATUS_NOT_FOUND,
         {"eth0 -t -c 1 2", "-t -d 1 2"},
         0,
         "tvvtDeleteTeam()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host = testenv::Host();
        fourPorts();
        for (const auto& [knob, value] : c.knobs) host.fault(knob, value);
        start();
        std::vector<std::string> members;
        for (const auto& port : c.members) members.push_back(guidOf(port));
        LogCapture log;
        std::string name;
        EXPECT_EQ(create(members, &name), c.status);
        // The name is empty even in the case where the team itself stays behind, so a caller can't
        // take it for a success.
        EXPECT_EQ(name, "");
        EXPECT_EQ(steps(log), c.steps);
        EXPECT_TRUE(log.has(c.logged)) << c.logged;
        // Faults are taken off the saved machine before the outcome is read, because the false
        // TeamId could otherwise affect what the library reports about teams and members.
        change([](sim::Host& h) { h.faults.clearAll(); });
        EXPECT_EQ(teamCount(), c.teamsAfter);
        // A team that stayed behind may still hold its ports, so their release is checked after a
        // complete rollback alone.
        if (c.teamsAfter == 0) {
            for (const auto& port : c.members) EXPECT_FALSE(isSlave(port)) << port;
        }
        cnaFreeLibrary();
    }
}

// The runner's time-out ends a hanging tool; nothing is left of the step.
TEST_F(TeamsOnHost, AHangingToolIsBoundedByTheRunnersTimeOut) {
    ::setenv("NETZELAPI_TIME_SCALE", "0.001", 1);  // read once per process: the time-out is 300 ms
    fourPorts();
    host.port("SN1/1").vlan(10);
    host.fault("tool.hang tvvt create", "0");
    // The knob is limited to id 20. Going from {10} to {20}, the removal of 10 runs, the add of 20
    // hangs until the time-out, and the rollback can still add 10 back, which the check of the
    // VLAN list relies on.
    host.fault("tool.hang tvvt vlan-add 20", "0");
    start();
    auto begin = std::chrono::steady_clock::now();
    std::string name;
    EXPECT_EQ(create({guidOf("SN1/0")}, &name), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_EQ(name, "");
    EXPECT_EQ(teamCount(), 0u);
    uint32_t detail = 0;
    EXPECT_EQ(setVlans(guidOf("SN1/1"), {20}, &detail), CNA_STATUS_SYSTEM_CALL_FAILED);
    EXPECT_EQ(vlansOf(guidOf("SN1/1")), (std::vector<uint16_t>{10}));
    // Two hanging commands at 300 ms each come to about 0.6 s. The bound of 20 s leaves plenty of
    // room for a slow machine and still lies far below one unscaled time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
}

// Without the teaming tool in the system directory nothing is changed and
// every change says the tool was not found.
TEST_F(TeamsOnHost, WithoutTheToolNothingChanges) {
    fourPorts();
    host.team(1, 2, {"SN1/1"}).vlan(10);
    start();
    // Removed after start(), so the library is already loaded when the tool disappears. remove()
    // returns false for a file that wasn't there, so the assertion also confirms the path.
    ASSERT_TRUE(std::filesystem::remove(dir_ + "/system/tvvt.exe"));
    const std::string team = firstTeam();
    LogCapture log;
    std::string name;
    EXPECT_EQ(create({guidOf("SN1/0")}, &name), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(name, "");
    uint32_t detail = 0;
    EXPECT_EQ(setVlans(guidOf("SN1/0"), {20}, &detail), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(setVlans(team, {20}, &detail), CNA_STATUS_NOT_FOUND);
    EXPECT_EQ(cnaDeleteTeam(team.c_str()), CNA_STATUS_NOT_FOUND);
    // The creation stops while reading the adapter list, before it gets to a create command; the
    // deletion reports the missing file under its own name.
    EXPECT_TRUE(log.has("getAllAdapters: error finding file tvvt.exe"));
    EXPECT_TRUE(log.has("tvvtDeleteTeam: error finding file tvvt.exe"));
    // A missing tool is noticed before a command is logged as executing, so no step shows up at
    // all.
    EXPECT_TRUE(steps(log).empty());
    // Listing teams and VLANs works without the tool, which lets the test confirm that the
    // original team and its VLAN 10 are untouched.
    EXPECT_EQ(teamCount(), 1u);
    EXPECT_EQ(vlansOf(team), (std::vector<uint16_t>{10}));
    EXPECT_TRUE(vlansOf(guidOf("SN1/0")).empty());
}

TEST_F(TeamsOnHost, TwoCreationsAtOnceGetTwoNumbers) {
    fourPorts();
    start();
    std::string first, second;
    uint32_t a = 99, b = 99;
    // Both calls begin on a machine without teams, so both could pick 1 as the smallest free
    // number if choosing and creating weren't kept together. Different ports are used so that
    // neither call is refused because its member is already in a team.
    std::thread one([&] { a = create({guidOf("SN1/0")}, &first); });
    std::thread two([&] { b = create({guidOf("SN1/1")}, &second); });
    // Each thread writes its own status and name, and joining both makes those values visible here
    // before they are compared.
    one.join();
    two.join();
    ASSERT_EQ(a, CNA_STATUS_OK);
    ASSERT_EQ(b, CNA_STATUS_OK);
    EXPECT_NE(attributesOf(first).teamId, attributesOf(second).teamId);
    EXPECT_EQ(teamCount(), 2u);
}

}  // namespace

// ------------------------------------------------------------ the tool's answers

namespace {

TEST(TeamingToolAnswers, ErrorLinesOfAChange) {
    struct Case {
        const char* output;
        // "Error 0" counts as success and "Error 1A" as failure. "Error: something" is no failure
        // when "Command completed." follows, whereas "Error cannot create team" is one. Empty
        // output fails as well, so silence from the tool isn't taken for success.
        uint32_t status;
    } cases[] = {
        {"Error 0\n", CNA_STATUS_OK},
        {"Error 1A\n", CNA_STATUS_SYSTEM_CALL_FAILED},
        {"Error: something\nCommand completed.\n", CNA_STATUS_OK},
        {"Error cannot create team\n", CNA_STATUS_SYSTEM_CALL_FAILED},
        {"Command completed.\r\n", CNA_STATUS_OK},
        {"", CNA_STATUS_SYSTEM_CALL_FAILED},
    };
    for (const auto& c : cases) EXPECT_EQ(cna::teamToolChangeAnswer("test", c.output), c.status) << c.output;
}

TEST(TeamingToolAnswers, TeamLines) {
    std::vector<cna::TeamToolTeam> teams;
    cna::parseTeamToolTeams(
        "Team Id: 1\tTeam Type: 2\tTeam Size: 2\nAdapter(s):  eth0  eth1\n"
        "Team Id: 2 Team Type: 2 Team Size: 1\nAdapter(s):  eth2\n"
        "Team Id: 3\tTeam Type: 4\tTeam Size: 1\nAdapter(s):  eth3\n"
        "Team Id: 4\tTeam Type: 3\tTeam Size: 1\nno members here\n"
        "Team Id: 5\tTeam Type: 3\tTeam Size: 1\nAdapter(s):  eth5\n",
        &teams);
    // Teams 1 and 5 remain of the five. Entry 2 has spaces where the others have tabs, entry 3 has
    // type 4, and entry 4 lacks its adapter line; each is dropped. Team 5 still being read shows
    // that a bad entry doesn't take the following one with it.
    ASSERT_EQ(teams.size(), 2u);
    EXPECT_EQ(teams[0].teamNumber, 1u);
    EXPECT_EQ(teams[0].teamKind, cna::kTeamKindActiveBackup);
    ASSERT_EQ(teams[0].memberCount, 2u);
    EXPECT_STREQ(teams[0].members[0], "eth0");
    EXPECT_STREQ(teams[0].members[1], "eth1");
    EXPECT_EQ(teams[1].teamNumber, 5u);
    EXPECT_EQ(teams[1].teamKind, cna::kTeamKindTransmitLoadBalancing);
}

TEST(TeamingToolAnswers, AdapterLines) {
    std::vector<cna::TeamToolAdapter> adapters;
    // 43 characters long. Its line has a complete address, so the name is what gets it dropped; it
    // isn't shortened, which could make it look like a different adapter.
    const std::string longName = "eth" + std::string(40, '9');
    cna::parseTeamToolAdapters(
        "eth2 Mac Addr: 00 0e 1e 12 34 56\n"
        "eth3 Mac Addr: 00 0e 1e\n"
        "eth4 no address\n" +
            longName + " Mac Addr: 00 0e 1e 12 34 57\n",
        &adapters);
    // Just eth2 has a usable name and six address bytes: eth3 stops after three and eth4 has none.
    // Lines that don't fit are skipped without ending the parsing.
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_STREQ(adapters[0].name, "eth2");
    const uint8_t expected[6] = {0x00, 0x0e, 0x1e, 0x12, 0x34, 0x56};
    EXPECT_EQ(std::memcmp(adapters[0].macAddress.bytes, expected, 6), 0);
}

}  // namespace
