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
    for (uint32_t i = 0; i < count && i < CNA_TEAM_MAX_MEMBERS; ++i) list.push_back(fieldText(members[i]));
    return list;
}

// What an interface that is no team is, for the message that says so.
std::string notATeam(const std::string& name) {
    CNA_INTERFACE record{};
    if (cnaGetInterface(name.c_str(), &record) != CNA_STATUS_OK)
        return "no interface " + escapeText(name) + " (see 'cnactl teams')";
    std::string kind = record.isVLAN ? "a VLAN" : record.isVendorPort ? "a port" : "an interface of another maker";
    return escapeText(name) + " is " + kind + ", not a team";
}

CNA_TEAM_PROPERTIES readTeam(const std::string& name) {
    CNA_TEAM_PROPERTIES properties{};
    uint32_t status = cnaGetTeamProperties(name.c_str(), &properties);
    if (status == CNA_STATUS_NOT_FOR_INTERFACE || status == CNA_STATUS_NOT_FOR_PORT_TYPE ||
        status == CNA_STATUS_NOT_FOUND)
        throw StatusError(status, "cnaGetTeamProperties(" + name + ")", "", notATeam(name));
    check(status, "cnaGetTeamProperties(" + name + ")", "team " + escapeText(name));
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
    if (status == CNA_STATUS_NOT_FOUND)
        throw StatusError(status, "cnaGetVLANIDList(" + name + ")", "", "no interface " + escapeText(name));
    check(status, "cnaGetVLANIDList(" + name + ")", "interface " + escapeText(name) + ": VLANs");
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
    check(status, "cnaGetInterfaces", "the network interfaces");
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
    json["active_member"] = Json();
    CNA_TEAM_CONFIG config{};
    check(cnaGetTeamConfig(name.c_str(), &config), "cnaGetTeamConfig(" + name + ")",
          "team " + escapeText(name) + ": configuration");
    if (config.teamMode == CNA_TEAM_MODE_ACTIVE_BACKUP) json["active_member"] = fieldText(config.activeMember);
    json["vlans"] = vlanList(name);
    Json shown = json;
    shown.erase("name");
    return {json, "Team " + escapeText(name), shown};
}

uint32_t parseTeamMode(const std::string& text) {
    if (auto mode = codeOf(kCreatableModes, text)) return *mode;
    throw UsageError("invalid team mode '" + escapeText(text) +
                     "': a team is created as active-backup (failover) or balance-tlb (tlb)");
}

View createView(const std::string& modeText, const std::vector<std::string>& members) {
    if (modeText.empty()) throw UsageError("team create: missing MODE (active-backup or balance-tlb) and MEMBER names");
    CNA_TEAM_CONFIG config{};
    config.teamMode = parseTeamMode(modeText);
    if (members.empty() || members.size() > CNA_TEAM_MAX_MEMBERS)
        throw UsageError("a team has 1 to " + std::to_string(CNA_TEAM_MAX_MEMBERS) + " members, " +
                         std::to_string(members.size()) + " given");
    std::set<std::string> seen;
    for (const auto& member : members) {
        std::string name = parseInterfaceName(member);
        if (!seen.insert(name).second) throw UsageError("member '" + escapeText(name) + "' is given twice");
        std::copy(name.begin(), name.end(), config.members[config.memberCount++]);
    }
    char teamName[CNA_TEAM_NAME_SIZE] = "";
    check(cnaCreateTeam(&config, teamName, sizeof teamName), "cnaCreateTeam", "creating the team");
    Json json = teamJson(readTeam(teamName));
    Json shown = json;
    shown.erase("name");
    return {json, "Created team " + escapeText(teamName), shown};
}

View deleteView(const std::string& text) {
    std::string name = parseInterfaceName(text);
    uint32_t status = cnaDeleteTeam(name.c_str());
    if (status == CNA_STATUS_NOT_FOR_INTERFACE || status == CNA_STATUS_NOT_FOR_PORT_TYPE ||
        status == CNA_STATUS_NOT_FOUND)
        throw StatusError(status, "cnaDeleteTeam(" + name + ")", "", notATeam(name));
    check(status, "cnaDeleteTeam(" + name + ")", "deleting team " + escapeText(name));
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
std::vector<CNA_VLAN_ENTRY> wantedVlans(const std::vector<std::string>& words) {
    std::vector<CNA_VLAN_ENTRY> wanted;
    if (words.size() == 1 && words.front() == "none") return wanted;
    // "10 20", "10,20" and "10, 20" are the same list.
    std::vector<std::string> ids;
    for (const auto& word : words) {
        size_t start = 0;
        while (start <= word.size()) {
            size_t comma = word.find(',', start);
            if (comma == std::string::npos) comma = word.size();
            std::string id = word.substr(start, comma - start);
            if (!id.empty()) ids.push_back(id);
            start = comma + 1;
        }
    }
    if (ids.empty()) throw UsageError("no VLAN ID given: give IDs, or none to remove them all");
    if (ids.size() > CNA_VLAN_MAX_PER_PORT)
        throw UsageError("at most " + std::to_string(CNA_VLAN_MAX_PER_PORT) + " VLANs per interface, " +
                         std::to_string(ids.size()) + " given");
    std::set<uint16_t> seen;
    for (const auto& id : ids) {
        CNA_VLAN_ENTRY entry{};
        entry.vlanId = parseVlanId(id);
        if (!seen.insert(entry.vlanId).second) throw UsageError("VLAN ID " + escapeText(id) + " is given twice");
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
    check(status, "cnaSetVLANIDList(" + name + ", detail " + std::to_string(detail) + ")",
          "interface " + escapeText(name) + ": setting the VLANs");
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
    team->add_option("NAME", args->name, "Team interface name");
    commands.bind(team, [args] {
        if (args->name.empty()) throw UsageError("which team? give its interface name, such as 'cnactl team team1'");
        return teamView(args->name);
    });
    CLI::App* create = team->add_subcommand("create", "Create a team from vendor ports: MODE MEMBER...");
    create->add_option("MODE", args->mode, "active-backup (failover) or balance-tlb (tlb)");
    create->add_option("MEMBER", args->values, "Interface names of the member ports (1 to 8)");
    commands.bind(create, [args] { return createView(args->mode, args->values); });
    CLI::App* remove = team->add_subcommand("delete", "Delete a team");
    remove->add_option("TEAM", args->name, "Team interface name");
    commands.bind(remove, [args] {
        if (args->name.empty()) throw UsageError("team delete: missing TEAM (the team's interface name)");
        return deleteView(args->name);
    });

    CLI::App* vlans = app.add_subcommand("vlans", "Show the VLANs of a port or team interface");
    vlans->add_option("INTERFACE", args->name, "Interface name");
    commands.bind(vlans, [args] {
        if (args->name.empty()) throw UsageError("vlans: missing INTERFACE (a port or team interface name)");
        return vlansView(args->name);
    });
    CLI::App* set = vlans->add_subcommand("set", "Make the interface's VLANs exactly these (or none)");
    set->add_option("ID", args->values,
                    "VLAN IDs " + std::to_string(CNA_VLAN_ID_MIN) + "-" + std::to_string(CNA_VLAN_ID_MAX) +
                        " as separate words (at most " + std::to_string(CNA_VLAN_MAX_PER_PORT) +
                        "; one on a team), or none");
    commands.bind(set, [args] {
        if (args->name.empty()) throw UsageError("vlans set: missing INTERFACE");
        if (args->values.empty()) throw UsageError("vlans set: missing ID... (VLAN IDs, or none to remove them all)");
        return setVlansView(args->name, args->values);
    });
}

}  // namespace cnactl
