// cnactl teams; cnactl team NAME | team create MODE MEMBER... | team delete NAME;
// cnactl vlans NAME [set ID... | set none].
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "commands.h"
#include "errors.h"
#include "netzelapi.h"
#include "parse.h"
#include "words.h"

namespace cnactl {
namespace {

// The modes a team can be created with, by the words a user types.
constexpr CodeWord kCreatableModes[] = {{CNA_TEAM_MODE_ACTIVE_BACKUP, "active-backup"},
                                        {CNA_TEAM_MODE_ACTIVE_BACKUP, "failover"},
                                        {CNA_TEAM_MODE_BALANCE_TLB, "balance-tlb"},
                                        {CNA_TEAM_MODE_BALANCE_TLB, "tlb"}};

Json memberList(const char (*members)[CNA_TEAM_NAME_SIZE], uint32_t count) {
    Json list = Json::array();
    for (uint32_t i = 0; i < count && i < CNA_TEAM_MAX_MEMBERS; ++i)
        list.push_back(fieldText(members[i]));
    return list;
}

CNA_TEAM_PROPERTIES readTeam(const std::string& name) {
    CNA_TEAM_PROPERTIES properties{};
    check(cnaGetTeamProperties(name.c_str(), &properties), "cnaGetTeamProperties(" + name + ")");
    return properties;
}

Json teamJson(const CNA_TEAM_PROPERTIES& properties) {
    Json json;
    json["name"] = fieldText(properties.name);
    json["status"] = wordOf(kInterfaceStatusWords, properties.status);
    json["mode"] = cnaTeamModeToStr(properties.teamMode);
    json["mac"] = macText(properties.macAddress);
    json["members"] = memberList(properties.members, properties.memberCount);
    return json;
}

Json vlanList(const std::string& name) {
    CNA_VLAN_ENTRY* entries = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetVLANIDList(name.c_str(), &entries, &count);
    std::unique_ptr<CNA_VLAN_ENTRY, decltype(&cnaFreeMem)> owned(entries, &cnaFreeMem);
    check(status, "cnaGetVLANIDList(" + name + ")");
    Json rows = Json::array();
    for (uint32_t i = 0; i < count && entries != nullptr; ++i) {
        Json row;
        row["vlan_id"] = entries[i].vlanId;
        row["interface"] = fieldText(entries[i].name);
        rows.push_back(row);
    }
    return rows;
}

View teamsView() {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetInterfaces(&records, &count);
    std::unique_ptr<CNA_INTERFACE, decltype(&cnaFreeMem)> owned(records, &cnaFreeMem);
    check(status, "cnaGetInterfaces");
    Json rows = Json::array();
    for (uint32_t i = 0; i < count && records != nullptr; ++i) {
        if (!records[i].isTeam || records[i].isVLAN) continue;
        rows.push_back(teamJson(readTeam(fieldText(records[i].name))));
    }
    return {rows, rows.empty() ? "Teams" : ""};
}

View teamView(const std::string& text) {
    std::string name = parseInterfaceName(text);
    CNA_TEAM_PROPERTIES properties = readTeam(name);
    Json json = teamJson(properties);
    CNA_TEAM_CONFIG config{};
    check(cnaGetTeamConfig(name.c_str(), &config), "cnaGetTeamConfig(" + name + ")");
    if (config.teamMode == CNA_TEAM_MODE_ACTIVE_BACKUP)
        json["active_member"] = fieldText(config.activeMember);
    json["vlans"] = vlanList(name);
    return {json, "Team " + name};
}

uint32_t parseTeamMode(const std::string& text) {
    if (auto mode = codeOf(kCreatableModes, text)) return *mode;
    throw UsageError("invalid team mode '" + text + "': a team is created as active-backup (failover) or balance-tlb (tlb)");
}

View createView(const std::string& modeText, const std::vector<std::string>& members) {
    CNA_TEAM_CONFIG config{};
    config.teamMode = parseTeamMode(modeText);
    if (members.empty() || members.size() > CNA_TEAM_MAX_MEMBERS)
        throw UsageError("a team has 1 to " + std::to_string(CNA_TEAM_MAX_MEMBERS) + " members, " +
                         std::to_string(members.size()) + " given");
    std::set<std::string> seen;
    for (const auto& member : members) {
        std::string name = parseInterfaceName(member);
        if (!seen.insert(name).second) throw UsageError("member '" + name + "' is given twice");
        std::copy(name.begin(), name.end(), config.members[config.memberCount++]);
    }
    char teamName[CNA_TEAM_NAME_SIZE] = "";
    check(cnaCreateTeam(&config, teamName, sizeof teamName), "cnaCreateTeam");
    return {teamJson(readTeam(teamName)), "Created team " + std::string(teamName)};
}

View deleteView(const std::string& text) {
    std::string name = parseInterfaceName(text);
    check(cnaDeleteTeam(name.c_str()), "cnaDeleteTeam(" + name + ")");
    Json json;
    json["deleted"] = name;
    return {json, ""};
}

View vlansView(const std::string& text) {
    std::string name = parseInterfaceName(text);
    Json json;
    json["interface"] = name;
    json["vlans"] = vlanList(name);
    return {json, ""};
}

// "none" empties the list; otherwise the IDs are checked here, so that a
// malformed list never reaches the teaming driver.
std::vector<CNA_VLAN_ENTRY> wantedVlans(const std::vector<std::string>& ids) {
    std::vector<CNA_VLAN_ENTRY> wanted;
    if (ids.size() == 1 && ids.front() == "none") return wanted;
    if (ids.size() > CNA_VLAN_MAX_PER_PORT)
        throw UsageError("at most " + std::to_string(CNA_VLAN_MAX_PER_PORT) + " VLANs per interface, " +
                         std::to_string(ids.size()) + " given");
    std::set<uint16_t> seen;
    for (const auto& id : ids) {
        CNA_VLAN_ENTRY entry{};
        entry.vlanId = parseVlanId(id);
        if (!seen.insert(entry.vlanId).second) throw UsageError("VLAN ID " + id + " is given twice");
        wanted.push_back(entry);
    }
    return wanted;
}

View setVlansView(const std::string& text, const std::vector<std::string>& ids) {
    std::string name = parseInterfaceName(text);
    std::vector<CNA_VLAN_ENTRY> wanted = wantedVlans(ids);
    uint32_t detail = 0;
    CNA_VLAN_ENTRY none{};
    uint32_t status = cnaSetVLANIDList(name.c_str(), wanted.empty() ? &none : wanted.data(),
                                       static_cast<uint32_t>(wanted.size()), &detail);
    check(status, "cnaSetVLANIDList(" + name + ", detail " + std::to_string(detail) + ")");
    return vlansView(name);
}

struct TeamArguments {
    std::string name;
    std::string mode;
    std::vector<std::string> values;
};

}  // namespace

void addTeamCommands(CLI::App& app, Commands& commands) {
    auto args = std::make_shared<TeamArguments>();
    CLI::App* teams = app.add_subcommand("teams", "List the teams");
    commands.bind(teams, teamsView);

    CLI::App* team = app.add_subcommand("team", "Show a team: mode, members, active member and VLANs");
    team->add_option("name", args->name, "Team interface name");
    commands.bind(team, [args] {
        if (args->name.empty()) throw UsageError("which team? give its interface name, such as 'cnactl team team1'");
        return teamView(args->name);
    });
    CLI::App* create = team->add_subcommand("create", "Create a team from vendor ports");
    create->add_option("mode", args->mode, "active-backup (failover) or balance-tlb (tlb)")->required();
    create->add_option("members", args->values, "Interface names of the member ports (1 to 8)")->required();
    commands.bind(create, [args] { return createView(args->mode, args->values); });
    CLI::App* remove = team->add_subcommand("delete", "Delete a team");
    remove->add_option("team", args->name, "Team interface name")->required();
    commands.bind(remove, [args] { return deleteView(args->name); });

    CLI::App* vlans = app.add_subcommand("vlans", "Show the VLANs of a port or team interface");
    vlans->add_option("interface", args->name, "Interface name")->required();
    commands.bind(vlans, [args] { return vlansView(args->name); });
    CLI::App* set = vlans->add_subcommand("set", "Make the interface's VLANs exactly these (or none)");
    set->add_option("ids", args->values,
                    "VLAN IDs " + std::to_string(CNA_VLAN_ID_MIN) + "-" + std::to_string(CNA_VLAN_ID_MAX) +
                        " (at most " + std::to_string(CNA_VLAN_MAX_PER_PORT) + "; one on a team), or none")
        ->required();
    commands.bind(set, [args] { return setVlansView(args->name, args->values); });
}

}  // namespace cnactl
