// Teams and VLANs: the prologues, the demo answers and the checks made
// before any teaming command, through the C interface; the VLAN
// differences and the mode numbering directly.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cnaTeams.h"
#include "netzelapi.h"
#include "support/demo_test.h"
#include "support/test_env.h"

using namespace cna;

namespace {

using testenv::allBytes;
using testenv::LogCapture;
using testenv::portKey;

// On the standard machine: eth0 and eth1 stay ports, eth2 becomes a VLAN
// and eth3 a team (adapter 1's two interfaces); eth9 is not there.
std::string kindLines() { return portKey(1, 0, "IsVLAN") + "=1\n" + portKey(1, 1, "IsTeam") + "=1\n"; }

// The record starts zeroed, so the bounded copy below keeps the last byte of each name as its NUL.
// memberCount takes the full size of the list while the copying stops at CNA_TEAM_MAX_MEMBERS, so
// a longer list would leave a count larger than the names held.
CNA_TEAM_CONFIG teamOf(uint32_t mode, std::vector<std::string> members) {
    CNA_TEAM_CONFIG config = {};
    config.teamMode = mode;
    config.memberCount = static_cast<uint32_t>(members.size());
    for (size_t i = 0; i < members.size() && i < CNA_TEAM_MAX_MEMBERS; ++i)
        std::strncpy(config.members[i], members[i].c_str(), sizeof config.members[i] - 1);
    return config;
}

// Takes ints so that a test can write ids beyond the VLAN range. The cast to 16 bits keeps 4096
// and 5000 as they are; an id above 65535 would wrap and test another number than the one written.
std::vector<CNA_VLAN_ENTRY> vlans(std::vector<int> ids) {
    std::vector<CNA_VLAN_ENTRY> entries(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        std::memset(&entries[i], 0, sizeof entries[i]);
        entries[i].vlanId = static_cast<uint16_t>(ids[i]);
    }
    return entries;
}

// detail is handed straight to the export, so the caller must pass a real place for it. The
// entries live only until this function returns.
uint32_t setVlans(const char* name, std::vector<int> ids, uint32_t* detail) {
    auto entries = vlans(ids);
    CNA_VLAN_ENTRY none = {};
    // An empty vector may give a null data pointer, and a null array is an argument error of its
    // own. Passing the address of an unused entry with a count of 0 makes "no VLANs wanted" reach
    // the export as a valid request.
    return cnaSetVLANIDList(name, entries.empty() ? &none : entries.data(), static_cast<uint32_t>(entries.size()),
                            detail);
}

// One call of each export with arguments that pass every prologue check.
struct ExportCall {
    const char* name;
    // A std::function rather than a plain function pointer, because the capabilities call has to
    // carry the port handle it was built with.
    std::function<uint32_t()> call;
};

// The calls run after this function has returned, so all they read and write is static and shared
// between them. config is the input of cnaCreateTeam and also the output of cnaGetTeamConfig: run
// the calls in list order, and call validCalls again for a fresh config before repeating them.
std::vector<ExportCall> validCalls(CNA_HANDLE portHandle) {
    static CNA_TEAM_CONFIG config;
    static char teamName[CNA_TEAM_NAME_SIZE];
    static CNA_TEAM_PROPERTIES properties;
    static CNA_TEAM_CAPABILITIES capabilities;
    static CNA_VLAN_ENTRY* entries;
    static uint32_t count;
    static CNA_INTERFACE list[1];
    static uint32_t detail;
    config = teamOf(CNA_TEAM_MODE_ACTIVE_BACKUP, {"eth0", "eth1"});
    std::strcpy(list[0].name, "eth0");
    // The other flags stay 0 from static initialisation, so this record describes a plain vendor
    // port, neither VLAN nor team.
    list[0].isVendorPort = 1;
    return {
        {"cnaCreateTeam", [] { return cnaCreateTeam(&config, teamName, sizeof teamName); }},
        {"cnaDeleteTeam", [] { return cnaDeleteTeam("eth3"); }},
        {"cnaGetTeamProperties", [] { return cnaGetTeamProperties("eth3", &properties); }},
        {"cnaGetTeamConfig", [] { return cnaGetTeamConfig("eth3", &config); }},
        {"cnaGetTeamCapabilities", [portHandle] { return cnaGetTeamCapabilities(portHandle, &capabilities); }},
        {"cnaGetVLANIDList", [] { return cnaGetVLANIDList("eth0", &entries, &count); }},
        {"cnaGetVLANIDListExistingIFs", [] { return cnaGetVLANIDListExistingIFs("eth0", &entries, &count, list, 1); }},
        {"cnaSetVLANIDList", [] { return setVlans("eth0", {10}, &detail); }},
    };
}

// Loading is left to each test instead of a SetUp, because some need the plain machine or an
// altered machine text rather than the one with a VLAN and a team.
class DemoTeams : public testenv::DemoTest {
protected:
    void loadWithKinds() { load(kindLines()); }
};

}  // namespace

// ------------------------------------------------------------ prologues

TEST(TeamsPrologue, EveryExportAnswersNotLoadedFirst) {
    // No library is loaded here, so even the made-up port handle 1 must not be looked at. This
    // test relies on every other test in the same process having freed the library.
    for (const auto& e : validCalls(1)) EXPECT_EQ(e.call(), CNA_STATUS_NOT_LOADED) << e.name;
    // These null arguments would answer CNA_STATUS_INVALID_PARAMETER on a loaded library. Getting
    // CNA_STATUS_NOT_LOADED instead shows that the load check comes before the argument checks.
    EXPECT_EQ(cnaCreateTeam(nullptr, nullptr, 0), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaDeleteTeam(nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetTeamProperties(nullptr, nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetTeamConfig(nullptr, nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetTeamCapabilities(1, nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetVLANIDList(nullptr, nullptr, nullptr), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaGetVLANIDListExistingIFs(nullptr, nullptr, nullptr, nullptr, 0), CNA_STATUS_NOT_LOADED);
    EXPECT_EQ(cnaSetVLANIDList(nullptr, nullptr, 0, nullptr), CNA_STATUS_NOT_LOADED);
}

TEST_F(DemoTeams, MissingArgumentsAnswerInvalidParameter) {
    loadWithKinds();
    CNA_TEAM_CONFIG config = teamOf(CNA_TEAM_MODE_ACTIVE_BACKUP, {"eth0"});
    char name[CNA_TEAM_NAME_SIZE];
    CNA_TEAM_PROPERTIES properties;
    CNA_VLAN_ENTRY* entries = nullptr;
    uint32_t count = 0;
    CNA_INTERFACE list[1] = {};
    // The VLAN id stays 0, which is itself out of range. The set cases below must still answer
    // CNA_STATUS_INVALID_PARAMETER, so the null checks have to run before the ids are examined.
    CNA_VLAN_ENTRY wanted = {};
    uint32_t detail = 0;
    // The calls run while the array is being initialised, from top to bottom, and only their
    // results are stored. Every export has therefore been called before the first expectation is
    // checked.
    struct Case {
        const char* what;
        uint32_t status;
    } cases[] = {
        {"create: no record", cnaCreateTeam(nullptr, name, sizeof name)},
        {"create: no name buffer", cnaCreateTeam(&config, nullptr, sizeof name)},
        {"delete: no name", cnaDeleteTeam(nullptr)},
        {"properties: no name", cnaGetTeamProperties(nullptr, &properties)},
        {"properties: no record", cnaGetTeamProperties("eth3", nullptr)},
        {"config: no name", cnaGetTeamConfig(nullptr, &config)},
        {"config: no record", cnaGetTeamConfig("eth3", nullptr)},
        {"capabilities: no record", cnaGetTeamCapabilities(1, nullptr)},
        {"list: no name", cnaGetVLANIDList(nullptr, &entries, &count)},
        {"list: no array place", cnaGetVLANIDList("eth0", nullptr, &count)},
        {"list: no count place", cnaGetVLANIDList("eth0", &entries, nullptr)},
        {"existing: no name", cnaGetVLANIDListExistingIFs(nullptr, &entries, &count, list, 1)},
        {"existing: no array place", cnaGetVLANIDListExistingIFs("eth0", nullptr, &count, list, 1)},
        {"existing: no count place", cnaGetVLANIDListExistingIFs("eth0", &entries, nullptr, list, 1)},
        {"existing: no list", cnaGetVLANIDListExistingIFs("eth0", &entries, &count, nullptr, 1)},
        {"existing: list count 0", cnaGetVLANIDListExistingIFs("eth0", &entries, &count, list, 0)},
        {"existing: negative list count", cnaGetVLANIDListExistingIFs("eth0", &entries, &count, list, -1)},
        {"set: no name", cnaSetVLANIDList(nullptr, &wanted, 1, &detail)},
        {"set: no array", cnaSetVLANIDList("eth0", nullptr, 1, &detail)},
        {"set: no detail place", cnaSetVLANIDList("eth0", &wanted, 1, nullptr)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, CNA_STATUS_INVALID_PARAMETER) << c.what;
}

TEST_F(DemoTeams, NamesThatCannotBeInterfaceNamesAreOutOfRange) {
    loadWithKinds();
    // As many characters as a name field has bytes, which leaves no room for the terminating NUL.
    const std::string tooLong(CNA_TEAM_NAME_SIZE, 'a');
    for (const char* name : {"", "a/b", "..", "eth 0", tooLong.c_str()}) {
        CNA_TEAM_PROPERTIES properties;
        CNA_TEAM_CONFIG config;
        CNA_VLAN_ENTRY* entries = nullptr;
        uint32_t count = 0;
        uint32_t detail = 0;
        // The one record has an empty name, which the empty string from the list above would
        // equal. CNA_STATUS_OUT_OF_RANGE for that call shows that the name is checked before the
        // caller's records are searched.
        CNA_INTERFACE list[1] = {};
        EXPECT_EQ(cnaDeleteTeam(name), CNA_STATUS_OUT_OF_RANGE) << name;
        EXPECT_EQ(cnaGetTeamProperties(name, &properties), CNA_STATUS_OUT_OF_RANGE) << name;
        EXPECT_EQ(cnaGetTeamConfig(name, &config), CNA_STATUS_OUT_OF_RANGE) << name;
        EXPECT_EQ(cnaGetVLANIDList(name, &entries, &count), CNA_STATUS_OUT_OF_RANGE) << name;
        EXPECT_EQ(cnaGetVLANIDListExistingIFs(name, &entries, &count, list, 1), CNA_STATUS_OUT_OF_RANGE) << name;
        EXPECT_EQ(setVlans(name, {10}, &detail), CNA_STATUS_OUT_OF_RANGE) << name;
    }
}

// Outside demo mode on a machine without the teaming driver's tool or
// interfaces: nothing answers as a missing branch, and the handle and
// argument checks still come first.
TEST(TeamsOutsideDemo, AnswerFromTheHostAfterThePrologue) {
    // Declared before the library is loaded, so that loading happens with the fresh directory as
    // the current one.
    testenv::ScopedCwd cwd(testenv::makeTempDir("normal"));
    ASSERT_EQ(cnaLoadLibrary(), CNA_STATUS_OK);
    LogCapture log;
    for (const auto& e : validCalls(1)) {
        uint32_t status = e.call();
        // Only the one forbidden status is excluded, because the real answer depends on the
        // machine running the test, for instance on whether it has an eth0.
        EXPECT_NE(status, CNA_STATUS_NOT_SUPPORTED) << e.name;
        // A port handle that was never opened is still refused as a handle.
        if (std::string(e.name) == "cnaGetTeamCapabilities") {
            EXPECT_EQ(status, CNA_STATUS_INVALID_HANDLE) << e.name;
        }
    }
    EXPECT_FALSE(log.has("not supported outside demo mode"));
    // The argument checks still come first.
    uint32_t detail = 0;
    EXPECT_EQ(setVlans("a/b", {10}, &detail), CNA_STATUS_OUT_OF_RANGE);
    // The member list is valid and only the mode is wrong, so the refusal comes from the mode
    // check and not from what the host has.
    CNA_TEAM_CONFIG config = teamOf(CNA_TEAM_MODE_BALANCE_RR, {"eth0"});
    char name[CNA_TEAM_NAME_SIZE];
    EXPECT_EQ(cnaCreateTeam(&config, name, sizeof name), CNA_STATUS_OUT_OF_RANGE);
    // Without this the library would stay loaded for later tests in the process, and those
    // expecting CNA_STATUS_NOT_LOADED would fail.
    cnaFreeLibrary();
}

// ------------------------------------------------------------ creating and deleting

TEST_F(DemoTeams, CreateTeamRefusesItsArgumentsBeforeAnyTeamingCommand) {
    loadWithKinds();
    LogCapture log;
    const std::string unterminated(CNA_TEAM_NAME_SIZE, 'x');
    struct Case {
        const char* what;
        CNA_TEAM_CONFIG config;
        uint32_t nameSize;
        uint32_t status;
        const char* logged;
    };
    // Modes 1 and 5 are absent from the refused modes because they are the two that can be
    // created; they serve as the valid mode in the rows that test something else. Each row breaks
    // one rule, so the status and the logged text can be tied to that rule.
    std::vector<Case> cases = {
        {"name buffer of 127", teamOf(1, {"eth0"}), 127, CNA_STATUS_OUT_OF_RANGE, "IfNameSize too small"},
        {"mode 0", teamOf(0, {"eth0"}), 128, CNA_STATUS_OUT_OF_RANGE, "cnaCreateTeam: invalid team mode: 0=BALANCE_RR"},
        {"mode 2", teamOf(2, {"eth0"}), 128, CNA_STATUS_OUT_OF_RANGE, "invalid team mode: 2="},
        {"mode 3", teamOf(3, {"eth0"}), 128, CNA_STATUS_OUT_OF_RANGE, "invalid team mode: 3="},
        {"mode 4", teamOf(4, {"eth0"}), 128, CNA_STATUS_OUT_OF_RANGE, "invalid team mode: 4="},
        {"mode 6", teamOf(6, {"eth0"}), 128, CNA_STATUS_OUT_OF_RANGE, "invalid team mode: 6="},
        {"mode 7", teamOf(7, {"eth0"}), 128, CNA_STATUS_OUT_OF_RANGE, "invalid team mode: 7="},
        {"no members", teamOf(1, {}), 128, CNA_STATUS_OUT_OF_RANGE, "cnaCreateTeam: too few members: 0"},
        {"nine members", teamOf(5, {"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7"}), 128, CNA_STATUS_OUT_OF_RANGE,
         "too many members: 9"},
        {"a member without its NUL", teamOf(1, {"eth0", "eth1"}), 128, CNA_STATUS_OUT_OF_RANGE, "member 1"},
        {"an empty member", teamOf(1, {"eth0", ""}), 128, CNA_STATUS_OUT_OF_RANGE, "member 1"},
    };
    // This row and the next are patched by position, so a row inserted above them means changing
    // both indexes. The record has room for eight names only; the ninth member exists just in the
    // count, which must be refused before a ninth name is read.
    cases[8].config.memberCount = 9;
    // Overwrites the whole field of the second member, its last byte included, so no NUL is left
    // in it. The log counts members from 0, hence "member 1".
    std::memcpy(cases[9].config.members[1], unterminated.data(), unterminated.size());
    for (auto& c : cases) {
        char name[256];
        // The filler shows whether the export wrote to the buffer. With a size of 127 the first
        // byte must still be 'Z'; with 128 it must be NUL even though the mode or the members are
        // refused afterwards.
        std::memset(name, 'Z', sizeof name);
        EXPECT_EQ(cnaCreateTeam(&c.config, name, c.nameSize), c.status) << c.what;
        EXPECT_TRUE(log.has(c.logged)) << c.what;
        // The buffer is emptied once its size is known to be enough.
        EXPECT_EQ(name[0], c.nameSize < 128 ? 'Z' : '\0') << c.what;
    }
    // A create with valid arguments does log a line with these words in demo mode, so their
    // absence shows that every row was turned away before the tool was tried.
    EXPECT_FALSE(log.has("teaming tool"));
}

TEST_F(DemoTeams, CreateTeamWithValidArgumentsStopsAtTheTeamingTool) {
    loadWithKinds();
    LogCapture log;
    std::string before = content();
    for (uint32_t mode : {CNA_TEAM_MODE_ACTIVE_BACKUP, CNA_TEAM_MODE_BALANCE_TLB}) {
        CNA_TEAM_CONFIG config = teamOf(mode, {"eth0", "eth1"});
        // Starts with old text to show that a failed create leaves an empty name, not whatever the
        // caller had there.
        char name[CNA_TEAM_NAME_SIZE] = "old";
        EXPECT_EQ(cnaCreateTeam(&config, name, sizeof name), CNA_STATUS_NOT_SUPPORTED) << mode;
        EXPECT_STREQ(name, "");
    }
    EXPECT_TRUE(log.has("cnaCreateTeam: demo mode has no teaming tool"));
    EXPECT_TRUE(log.has("cnaCreateTeam: tvvtGetAllAdapters failed with error : 29"));
    // The missing tool has to be reported as such, by the two lines above, and not by a general
    // refusal of the export.
    EXPECT_FALSE(log.has("outside demo mode"));
    // The demo machine's text is compared before and after, so a create that fails at the tool may
    // not have recorded a team on the way.
    EXPECT_EQ(content(), before);
}

// The interface list does call eth3 a team, yet that is not enough to delete it: the team's record
// is looked up first, and its absence decides the answer.
TEST_F(DemoTeams, DeleteTeamNeedsTheTeamingDriversRecord) {
    loadWithKinds();
    LogCapture log;
    // The demo machine has no teaming driver: nothing knows the team.
    EXPECT_EQ(cnaDeleteTeam("eth3"), CNA_STATUS_NOT_FOUND);
    EXPECT_TRUE(log.has("cnaDeleteTeam: failed to get team characteristics from registry"));
}

// ------------------------------------------------------------ describing teams

TEST_F(DemoTeams, TeamPropertiesAndConfigByInterfaceKind) {
    loadWithKinds();
    struct Case {
        const char* name;
        uint32_t status;
    } cases[] = {
        {"eth0", CNA_STATUS_NOT_FOR_PORT_TYPE},                                  // a port is not a team
        {"eth2", CNA_STATUS_NOT_FOR_PORT_TYPE},                                  // nor is a VLAN
        {"eth9", CNA_STATUS_NOT_FOUND},         {"ETH3", CNA_STATUS_NOT_FOUND},  // case counts
        {"eth3", CNA_STATUS_NOT_FOUND},  // a team: its members are the teaming driver's to tell
    };
    for (const auto& c : cases) {
        CNA_TEAM_PROPERTIES properties;
        // Both records are filled with a non-zero pattern so that clearing can be seen. On each
        // failure here the whole record must come back zeroed, also for eth3, which is a team but
        // whose members cannot be read.
        std::memset(&properties, 0xAB, sizeof properties);
        EXPECT_EQ(cnaGetTeamProperties(c.name, &properties), c.status) << c.name;
        EXPECT_TRUE(allBytes(&properties, sizeof properties, 0)) << c.name;
        CNA_TEAM_CONFIG config;
        std::memset(&config, 0xAB, sizeof config);
        EXPECT_EQ(cnaGetTeamConfig(c.name, &config), c.status) << c.name;
        EXPECT_TRUE(allBytes(&config, sizeof config, 0)) << c.name;
    }
}

TEST_F(DemoTeams, TeamConfigLogsTheFailedPropertiesLookup) {
    loadWithKinds();
    LogCapture log;
    CNA_TEAM_CONFIG config;
    // cnaGetTeamConfig gets its data through cnaGetTeamProperties. One failed call therefore logs
    // twice, first the inner reason and then the outer line with the inner status, and that status
    // is returned unchanged.
    EXPECT_EQ(cnaGetTeamConfig("eth0", &config), CNA_STATUS_NOT_FOR_PORT_TYPE);
    EXPECT_TRUE(log.has("cnaGetTeamProperties: eth0 is not a team"));
    EXPECT_TRUE(log.has("cnaGetTeamConfig: cnaGetTeamProperties(eth0) failed with error 8"));
    EXPECT_EQ(cnaGetTeamConfig("eth9", &config), CNA_STATUS_NOT_FOUND);
    EXPECT_TRUE(log.has("cnaGetTeamProperties: Team interface not found: eth9"));
}

// The handle is checked before demo mode is considered: only the open port gets as far as
// CNA_STATUS_NOT_SUPPORTED. An adapter handle is valid elsewhere but is of the wrong kind here, so
// it counts as invalid just like 0 or an unknown number.
TEST_F(DemoTeams, TeamCapabilitiesAreNotSupportedInDemoMode) {
    loadWithKinds();
    CNA_HANDLE portHandle = openPortByAdapter(1, 0);
    CNA_HANDLE adapterHandle = 0;
    ASSERT_EQ(cnaOpenAdapter(0, &adapterHandle), CNA_STATUS_OK);
    struct Case {
        const char* what;
        CNA_HANDLE handle;
        uint32_t status;
    } cases[] = {
        {"an open port", portHandle, CNA_STATUS_NOT_SUPPORTED},
        {"an adapter handle", adapterHandle, CNA_STATUS_INVALID_HANDLE},
        {"no handle", 0, CNA_STATUS_INVALID_HANDLE},
        {"a number never issued", 4242, CNA_STATUS_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        CNA_TEAM_CAPABILITIES capabilities;
        std::memset(&capabilities, 0xAB, sizeof capabilities);
        EXPECT_EQ(cnaGetTeamCapabilities(c.handle, &capabilities), c.status) << c.what;
        // Unlike the team properties and config records, this one is not cleared on failure; the
        // pattern must survive in every byte.
        EXPECT_TRUE(allBytes(&capabilities, sizeof capabilities, 0xAB)) << c.what;  // untouched
    }
}

// ------------------------------------------------------------ VLAN lists

TEST_F(DemoTeams, VlanListOfAPortWithoutVlansIsEmpty) {
    load();
    // An impossible pointer and a count of 77 stand for leftovers in the caller's variables. Both
    // must be overwritten even when there is nothing to list, and since the array is then null
    // there is nothing to free.
    CNA_VLAN_ENTRY* entries = reinterpret_cast<CNA_VLAN_ENTRY*>(0x1);
    uint32_t count = 77;
    EXPECT_EQ(cnaGetVLANIDList("eth0", &entries, &count), CNA_STATUS_OK);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(DemoTeams, VlanListByInterfaceKind) {
    loadWithKinds();
    LogCapture log;
    struct Case {
        const char* name;
        uint32_t status;
    } cases[] = {
        {"eth0", CNA_STATUS_OK},  // the VLAN eth2 cannot be classified, so it is passed over
        {"eth3", CNA_STATUS_OK},
        {"eth2", CNA_STATUS_OK},  // a VLAN lists itself once its VLAN id is known
        {"eth9", CNA_STATUS_NOT_FOUND},
    };
    // The outputs are reset for the missing interface too, so a caller that ignores the status
    // still sees an empty list.
    for (const auto& c : cases) {
        CNA_VLAN_ENTRY* entries = reinterpret_cast<CNA_VLAN_ENTRY*>(0x1);
        uint32_t count = 77;
        EXPECT_EQ(cnaGetVLANIDList(c.name, &entries, &count), c.status) << c.name;
        EXPECT_EQ(entries, nullptr) << c.name;
        EXPECT_EQ(count, 0u) << c.name;
    }
    EXPECT_TRUE(log.has("cnaGetVLANIDList: failed to get vlan characteristics from registry"));
    EXPECT_TRUE(log.has("cnaGetVLANIDList: VLAN interface eth2 Is An VLAN IF ***"));
    EXPECT_TRUE(log.has("cnaGetVLANIDList: cnaGetInterface(eth9) failed with error 5"));
}

TEST_F(DemoTeams, VlanListFailsWithTheInterfaceList) {
    std::string text = testenv::demoMachineText(1, 1);
    // If the count line were no longer in the demo text, find would give npos and erase would
    // throw, so the test cannot pass on an unaltered machine.
    text.erase(text.find("host.cna.ethernet.hba.count=1\n"), std::strlen("host.cna.ethernet.hba.count=1\n"));
    loadText(text);
    LogCapture log;
    CNA_VLAN_ENTRY* entries = nullptr;
    uint32_t count = 0;
    // The status of the failed interface enumeration is passed on as it is, and not turned into
    // "not found" for eth0.
    EXPECT_EQ(cnaGetVLANIDList("eth0", &entries, &count), CNA_STATUS_DEMO_PROPERTY_NOT_FOUND);
    EXPECT_TRUE(log.has("cnaGetVLANIDList: call to cnaGetInterfaces() failed with 25"));
}

TEST_F(DemoTeams, VlanListFromTheCallersInterfaces) {
    loadWithKinds();
    // The demo machine has no interfaces with these names; the answers have to come from the
    // records given. Zeroing leaves "{other}" without the vendor flag, which is what gets it
    // refused although its name is found.
    CNA_INTERFACE list[3] = {};
    std::strcpy(list[0].name, "{port}");
    list[0].isVendorPort = 1;
    std::strcpy(list[1].name, "{other}");
    std::strcpy(list[2].name, "{vlan}");
    list[2].isVendorPort = 1;
    list[2].isVLAN = 1;
    struct Case {
        const char* name;
        uint32_t status;
    } cases[] = {
        {"{port}", CNA_STATUS_OK},
        {"{vlan}", CNA_STATUS_OK},
        {"{other}", CNA_STATUS_NOT_FOR_INTERFACE},  // not the vendor's
        {"{gone}", CNA_STATUS_NOT_FOUND},
    };
    for (const auto& c : cases) {
        CNA_VLAN_ENTRY* entries = reinterpret_cast<CNA_VLAN_ENTRY*>(0x1);
        uint32_t count = 77;
        EXPECT_EQ(cnaGetVLANIDListExistingIFs(c.name, &entries, &count, list, 3), c.status) << c.name;
        EXPECT_EQ(entries, nullptr) << c.name;
        EXPECT_EQ(count, 0u) << c.name;
    }
    // Only the given count of records is looked at.
    CNA_VLAN_ENTRY* entries = nullptr;
    uint32_t count = 0;
    // "{vlan}" is the third record, so with a count of 2 the search ends before it and the name is
    // unknown.
    EXPECT_EQ(cnaGetVLANIDListExistingIFs("{vlan}", &entries, &count, list, 2), CNA_STATUS_NOT_FOUND);
    // A record whose name fills its field without a NUL never matches.
    std::memset(list[0].name, 'n', sizeof list[0].name);
    EXPECT_EQ(cnaGetVLANIDListExistingIFs("{other}", &entries, &count, list, 3), CNA_STATUS_NOT_FOR_INTERFACE);
}

// ------------------------------------------------------------ setting VLANs

TEST_F(DemoTeams, SetVlanListChecksInTheirOrder) {
    // The rows fix the order of the checks: interface and its kind, then the number of ids, then
    // the ids one by one. So 5000 on the VLAN eth2 is refused for the interface, and nine zeros on
    // a port are refused for their number, with detail 1, where the first bad id would have given
    // 0.
    loadWithKinds();
    struct Case {
        const char* what;
        const char* name;
        std::vector<int> ids;
        uint32_t status;
        // For a refused id this is its index in the list. In 5, 7, 5 the repeat sits at index 2.
        // In 5, 5, 5000 each id is checked for range and repetition before the next, so the repeat
        // at index 1 is reported and 5000 is never reached. Too many ids give 1 on a port and 0 on
        // a team.
        uint32_t detail;
    } cases[] = {
        {"4096 first", "eth0", {4096, 10}, CNA_STATUS_OUT_OF_RANGE, 0},
        {"5000", "eth0", {5000}, CNA_STATUS_OUT_OF_RANGE, 0},
        {"0 second", "eth0", {10, 0}, CNA_STATUS_OUT_OF_RANGE, 1},
        {"5, 7 and 5", "eth0", {5, 7, 5}, CNA_STATUS_CONFIG_CONFLICT, 2},
        {"a duplicate before a bad id", "eth0", {5, 5, 5000}, CNA_STATUS_CONFIG_CONFLICT, 1},
        {"nine on a port", "eth0", {1, 2, 3, 4, 5, 6, 7, 8, 9}, CNA_STATUS_OUT_OF_RANGE, 1},
        {"nine bad ones on a port", "eth0", {0, 0, 0, 0, 0, 0, 0, 0, 0}, CNA_STATUS_OUT_OF_RANGE, 1},
        {"two on a team", "eth3", {10, 20}, CNA_STATUS_OUT_OF_RANGE, 0},
        {"nine on a team", "eth3", {1, 2, 3, 4, 5, 6, 7, 8, 9}, CNA_STATUS_OUT_OF_RANGE, 0},
        {"a bad id on a team", "eth3", {5000}, CNA_STATUS_OUT_OF_RANGE, 0},
        {"a VLAN on a VLAN", "eth2", {5000}, CNA_STATUS_NOT_FOR_INTERFACE, 0},
        {"no such interface", "eth9", {10}, CNA_STATUS_NOT_FOUND, 0},
        {"nothing wanted, nothing there", "eth0", {}, CNA_STATUS_OK, 0},
        {"nothing wanted on a team", "eth3", {}, CNA_STATUS_OK, 0},
    };
    std::string before = content();
    for (const auto& c : cases) {
        // 99 is not a value any row expects, so a detail left unwritten shows up, also for the
        // rows that succeed or find no interface.
        uint32_t detail = 99;
        EXPECT_EQ(setVlans(c.name, c.ids, &detail), c.status) << c.what;
        EXPECT_EQ(detail, c.detail) << c.what;
    }
    // Neither the refused lists nor the empty ones, which ask for no change, may alter the demo
    // machine.
    EXPECT_EQ(content(), before);
}

// Only the log text is checked here; the status and detail of the same refusals belong to the test
// before.
TEST_F(DemoTeams, SetVlanListLogsWhatItRefuses) {
    loadWithKinds();
    LogCapture log;
    uint32_t detail = 0;
    setVlans("eth0", {5000}, &detail);
    EXPECT_TRUE(log.has("cnaSetVLANIDList: VLAN_ID [5000] must be in range 1..4095"));
    setVlans("eth0", {5, 7, 5}, &detail);
    EXPECT_TRUE(log.has("cnaSetVLANIDList: Duplicate VLAN_ID's found"));
    setVlans("eth0", {1, 2, 3, 4, 5, 6, 7, 8, 9}, &detail);
    EXPECT_TRUE(log.has("cnaSetVLANIDList: Only 8 vlans may be applied to a team"));
    setVlans("eth3", {1, 2}, &detail);
    EXPECT_TRUE(log.has("cnaSetVLANIDList: Only 1 vlan may be applied to a team"));
    setVlans("eth2", {1}, &detail);
    EXPECT_TRUE(log.has("cnaSetVLANIDList: cannot configure a vlan for a vlan"));
    setVlans("eth9", {1}, &detail);
    EXPECT_TRUE(log.has("cnaSetVLANIDList: call to cnaGetInterface() failed with error 5"));
}

TEST_F(DemoTeams, SetVlanListWithChangesNeedsTheTeamingTool) {
    loadWithKinds();
    LogCapture log;
    // The port rows sit on the limits: 1 and 4095 are the lowest and highest ids allowed, and
    // eight is the most a port may have. They pass every check and fail only at the tool. The team
    // row fails earlier, because the team's record is read before the tool is used.
    struct Case {
        const char* name;
        std::vector<int> ids;
        uint32_t status;
        const char* logged;
    } cases[] = {
        {"eth0", {1, 4095}, CNA_STATUS_NOT_SUPPORTED, "cnaSetVLANIDList: tvvtGetAllAdapters failed with error : 29"},
        {"eth0",
         {1, 2, 3, 4, 5, 6, 7, 8},
         CNA_STATUS_NOT_SUPPORTED,
         "cnaSetVLANIDList: tvvtGetAllAdapters failed with error : 29"},
        // The demo machine has no teaming driver to know the team.
        {"eth3", {10}, CNA_STATUS_NOT_FOUND, "Error 5 retrieving team info from Registry"},
    };
    std::string before = content();
    for (const auto& c : cases) {
        uint32_t detail = 99;
        EXPECT_EQ(setVlans(c.name, c.ids, &detail), c.status) << c.name;
        EXPECT_EQ(detail, 0u) << c.name;
        EXPECT_TRUE(log.has(c.logged)) << c.name;
    }
    EXPECT_EQ(content(), before);
}

// ------------------------------------------------------------ internal rules

TEST(VlanChanges, RemovalsInCurrentOrderAdditionsInWantedOrder) {
    // Ids in both lists are left alone: from 10, 20 to 20, 30 only 10 is removed and 30 added. The
    // same ids in another order are no change at all. Neither result is sorted, so 7, 5, 9 is
    // added in just that order.
    struct Case {
        std::vector<uint16_t> current, wanted, toRemove, toAdd;
    } cases[] = {
        {{10, 20}, {20, 30}, {10}, {30}},
        {{10, 20}, {20, 10}, {}, {}},
        {{}, {7, 5, 9}, {}, {7, 5, 9}},
        {{30, 10, 20}, {}, {30, 10, 20}, {}},
        // A current list may hold more than a caller may ask for.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {12}},
    };
    for (const auto& c : cases) {
        VlanChanges changes = computeVlanChanges(c.current, c.wanted);
        EXPECT_EQ(changes.toRemove, c.toRemove);
        EXPECT_EQ(changes.toAdd, c.toAdd);
        // empty() must be true only when both lists are, since a removal alone or an addition
        // alone is still work to do.
        EXPECT_EQ(changes.empty(), c.toRemove.empty() && c.toAdd.empty());
    }
}

TEST(TeamModes, OnlyActiveBackupAndTransmitLoadBalancingHaveATeamType) {
    // Runs over all modes from 0 to 7, so a mode newly given a type by mistake is caught. A type
    // of 0 means that the mode has none; the two usable modes map to 2 and 3, not to their own
    // numbers.
    for (uint32_t mode = 0; mode < 8; ++mode) {
        uint32_t type = teamTypeFromMode(mode);
        if (mode == CNA_TEAM_MODE_ACTIVE_BACKUP)
            EXPECT_EQ(type, 2u);
        else if (mode == CNA_TEAM_MODE_BALANCE_TLB)
            EXPECT_EQ(type, 3u);
        else
            EXPECT_EQ(type, 0u) << mode;
    }
    EXPECT_EQ(teamModeFromType(2), CNA_TEAM_MODE_ACTIVE_BACKUP);
    EXPECT_EQ(teamModeFromType(3), CNA_TEAM_MODE_BALANCE_TLB);
    // An unknown type gives mode 0, which is also the number of BALANCE_RR. The two cannot be told
    // apart by the result, but that mode has no team type, so no known type maps to it.
    for (uint32_t type : {0u, 1u, 4u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(teamModeFromType(type), 0u) << type;
}

// Callers exchange these records as raw memory, so a field that moves breaks programs built
// against the same header earlier. The sums follow the arrays of eight names of 128 bytes: in the
// config record they start at 8, so activeMember is at 8 + 1024 = 1032 and reserved one name
// later, at 1160.
TEST(TeamRecords, FieldsSitWhereTheLayoutPutsThem) {
    EXPECT_EQ(offsetof(CNA_TEAM_CONFIG, members), 8u);
    EXPECT_EQ(offsetof(CNA_TEAM_CONFIG, activeMember), 8u + 8 * 128);
    EXPECT_EQ(offsetof(CNA_TEAM_CONFIG, reserved), 8u + 9 * 128);
    EXPECT_EQ(offsetof(CNA_TEAM_PROPERTIES, status), 128u);
    EXPECT_EQ(offsetof(CNA_TEAM_PROPERTIES, macAddress), 132u);
    EXPECT_EQ(offsetof(CNA_TEAM_PROPERTIES, members), 140u);
    // The eight names starting at 140 end at 1164, where the count follows; teamFlag comes 8 bytes
    // after that, at 1172.
    EXPECT_EQ(offsetof(CNA_TEAM_PROPERTIES, memberCount), 140u + 8 * 128);
    EXPECT_EQ(offsetof(CNA_TEAM_PROPERTIES, teamFlag), 140u + 8 * 128 + 8);
    EXPECT_EQ(offsetof(CNA_VLAN_ENTRY, vlanId), 128u);
    // An odd offset, so this field directly follows single bytes and has no alignment padding
    // before it; widening a field between vlanId and this one would move it.
    EXPECT_EQ(offsetof(CNA_VLAN_ENTRY, existingInterface), 131u);
}
