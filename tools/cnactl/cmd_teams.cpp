// cnactl teams; cnactl team NAME | team create MODE MEMBER... | team delete NAME;
// cnactl vlans NAME [set ID... | set none].
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "handles.h"
#include "netzelapi.h"
#include "parse.h"
#include "tool_progress.h"
#include "words.h"

namespace cnactl {
namespace {

// The modes a team can be created with, by the words a user types.
constexpr CodeWord kCreatableModes[] = {{CNA_TEAM_MODE_ACTIVE_BACKUP, "active-backup"},
                                        {CNA_TEAM_MODE_ACTIVE_BACKUP, "failover"},
                                        {CNA_TEAM_MODE_BALANCE_TLB, "balance-tlb"},
                                        {CNA_TEAM_MODE_BALANCE_TLB, "tlb"}};

constexpr char kChangeFooter[] =
    "The change runs the teaming tool tvvt.exe, and the driver settles for some seconds after each step;\n"
    "each step is shown on stderr (on a terminal as one rewritten line).";

// The count comes from the library's record, so it is capped at the array's size: a larger count
// cannot lead the loop past the last slot.
Json memberList(const char (*members)[CNA_TEAM_NAME_SIZE], uint32_t count) {
    Json list = Json::array();
    for (uint32_t i = 0; i < count && i < CNA_TEAM_MAX_MEMBERS; ++i) list.push_back(fieldText(members[i]));
    return list;
}

// The host's interfaces, for the messages that say what a name is.
std::vector<CNA_INTERFACE> interfaceRecords() {
    // Any failure gives an empty list, because the callers use it only to look something up and
    // then report that nothing matched. teamsView needs the real error and so makes the call
    // itself.
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetInterfaces(&records, &count);
    std::unique_ptr<CNA_INTERFACE, decltype(&cnaFreeMem)> owned(records, &cnaFreeMem);
    std::vector<CNA_INTERFACE> list;
    // The records are copied out while `owned` still holds the library's buffer, which is freed on
    // return.
    if (status == CNA_STATUS_OK && records != nullptr) list.assign(records, records + count);
    return list;
}

// Every failure looks like a missing interface to the callers, whatever the status was.
std::optional<CNA_INTERFACE> interfaceRecord(const std::string& name) {
    CNA_INTERFACE record{};
    if (cnaGetInterface(name.c_str(), &record) != CNA_STATUS_OK) return std::nullopt;
    return record;
}

// The order decides when several flags are set: a record flagged as both team and VLAN is called a
// team. A record with no flag set, such as an empty one, falls through to the last answer.
std::string kindOf(const CNA_INTERFACE& record) {
    if (record.isTeam) return "a team";
    if (record.isVLAN) return "a VLAN";
    if (record.isVendorPort) return "a port";
    return "an interface of another maker";
}

std::string noInterface(const std::string& name) {
    return "no interface " + escapeText(name) + " (see 'cnactl interfaces')";
}

// What an interface that is no team is, for the message that says so.
std::string notATeam(const std::string& name) {
    // Two cases need different words: a name nobody has, and a name that belongs to something
    // else. For a port the result reads "NAME is a port, not a team".
    std::optional<CNA_INTERFACE> record = interfaceRecord(name);
    if (!record) return "no team " + escapeText(name) + " (see 'cnactl teams')";
    return escapeText(name) + " is " + kindOf(*record) + ", not a team (see 'cnactl teams')";
}

// The team that has `member` among its members, if any.
std::optional<std::string> teamOf(const std::string& member) {
    // Searches from the team side: each team's properties are read and its member names compared
    // with `member`. That takes one library call per team, so it is used only when an error
    // message is being built.
    for (const CNA_INTERFACE& record : interfaceRecords()) {
        // A VLAN on top of a team can carry the team flag too; it is passed over so that the team
        // itself is named.
        if (!record.isTeam || record.isVLAN) continue;
        CNA_TEAM_PROPERTIES team{};
        // A team that cannot be read is skipped, since an error here would hide the one being
        // explained.
        if (cnaGetTeamProperties(record.name, &team) != CNA_STATUS_OK) continue;
        for (uint32_t i = 0; i < team.memberCount && i < CNA_TEAM_MAX_MEMBERS; ++i)
            if (fieldText(team.members[i]) == member) return fieldText(record.name);
    }
    return std::nullopt;
}

// Whether the library finds the teaming tool; every team and VLAN change
// runs it, and without it they fail as if a name were not found.
bool teamingToolMissing() {
    char path[1024];
    // Only the status matters; the path is fetched because the call needs somewhere to put it.
    return cnaGetDriverUtilPath("tvvt.exe", path, sizeof path) != CNA_STATUS_OK;
}

// The library runs a tool only from a file and directory that nobody but
// root or the user can change, and says which it refused only in its log.
std::string toolMissingMessage(const std::string& subject) {
    const char* host = std::getenv("NETZELAPI_HOST");
    // The addition appears only when the variable is set and not empty, so an empty value counts
    // as unset.
    std::string where = host != nullptr && *host != '\0' ? " (system/ of a simulated machine)" : "";
    return subject + ": the teaming tool tvvt.exe cannot be run: it is not in the host's system directory" + where +
           ", or someone other than root or you may change it there; install the teaming driver's tools (mode 0755)";
}

// A failed change, said for what the user can do about it. `answer` is
// what the teaming tool answered, when it refused.
[[noreturn]] void changeFailed(uint32_t status, const std::string& call, const std::string& subject,
                               const std::string& answer) {
    // The not-found status has two possible causes, a missing name and a missing tool, so the tool
    // is looked for before it is blamed. Callers deal with the missing name first, because this
    // function would give only the general message for it.
    if (status == CNA_STATUS_NOT_FOUND && teamingToolMissing())
        throw StatusError(status, call, "", toolMissingMessage(subject));
    // The tool's own words are used only if it gave some; an empty answer falls through to the
    // general message for the status.
    if (status == CNA_STATUS_SYSTEM_CALL_FAILED && !answer.empty())
        throw StatusError(status, call, "", subject + ": the teaming tool refused: " + answer);
    throw StatusError(status, call, subject);
}

// Shared by the list, the single view and the view after creation, so a team has the same base
// fields in all three.
Json teamJson(const CNA_TEAM_PROPERTIES& properties) {
    Json json;
    json["name"] = fieldText(properties.name);
    json["status"] = wordOf(kInterfaceStatusWords, properties.status);
    json["mode"] = cnaTeamModeToStr(properties.teamMode);
    json["mac"] = macText(properties.macAddress);
    json["members"] = memberList(properties.members, properties.memberCount);
    return json;
}

CNA_TEAM_PROPERTIES readTeam(const std::string& name) {
    CNA_TEAM_PROPERTIES properties{};
    uint32_t status = cnaGetTeamProperties(name.c_str(), &properties);
    // These three statuses all mean that the name does not stand for a team, and they get a
    // message saying what it is instead. Other failures go to check, which keeps the library's own
    // reason.
    if (status == CNA_STATUS_NOT_FOR_INTERFACE || status == CNA_STATUS_NOT_FOR_PORT_TYPE ||
        status == CNA_STATUS_NOT_FOUND)
        throw StatusError(status, "cnaGetTeamProperties(" + name + ")", "", notATeam(name));
    check(status, "cnaGetTeamProperties(" + name + ")", "team " + escapeText(name));
    return properties;
}

Json vlanList(const std::string& name) {
    CNA_VLAN_ENTRY* entries = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetVLANIDList(name.c_str(), &entries, &count);
    // Owned before the status tests, since each of them can leave by an exception.
    std::unique_ptr<CNA_VLAN_ENTRY, decltype(&cnaFreeMem)> owned(entries, &cnaFreeMem);
    std::string call = "cnaGetVLANIDList(" + name + ")";
    if (status == CNA_STATUS_NOT_FOUND) throw StatusError(status, call, "", noInterface(name));
    // The interface exists but keeps no VLANs, so the message says what kind it is. If its record
    // cannot be read at this point, an empty one stands in and kindOf answers "an interface of
    // another maker".
    if (status == CNA_STATUS_NOT_FOR_INTERFACE)
        throw StatusError(status, call, "",
                          escapeText(name) + " is " + kindOf(interfaceRecord(name).value_or(CNA_INTERFACE{})) +
                              ": VLANs are kept on this maker's ports and teams (see 'cnactl interfaces')");
    check(status, call, "interface " + escapeText(name) + ": VLANs");
    Json rows = Json::array();
    // An interface without VLANs gives an empty array, which is a normal result.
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
    // Failing to list the interfaces is an error here; otherwise it would look like a host without
    // teams.
    check(status, "cnaGetInterfaces", "the network interfaces");
    Json rows = Json::array();
    for (uint32_t i = 0; i < count && records != nullptr; ++i) {
        // Teams are picked out of the general interface list. VLANs that sit on a team are left
        // out, so they are not listed as teams of their own.
        if (!records[i].isTeam || records[i].isVLAN) continue;
        // readTeam throws if a team cannot be read, so one such team ends the whole listing.
        rows.push_back(teamJson(readTeam(fieldText(records[i].name))));
    }
    return {rows, rows.empty() ? "Teams" : ""};
}

// Joins three readings: properties, configuration and VLANs. The properties come first, so a name
// that is no team fails with readTeam's message before the other two calls are made.
View teamView(const std::string& text) {
    std::string name = parseInterfaceArgument(text);
    CNA_TEAM_PROPERTIES properties = readTeam(name);
    Json json = teamJson(properties);
    // Stays null unless the mode is active-backup, so the key is present for each team.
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
    // Both spellings of a mode give the same code: "failover" and "active-backup" each return
    // CNA_TEAM_MODE_ACTIVE_BACKUP. Modes outside the table are refused even if an existing team
    // can have them.
    if (auto mode = codeOf(kCreatableModes, text)) return *mode;
    throw UsageError("invalid team mode '" + escapeText(text) +
                     "': a team is created as active-backup (failover) or balance-tlb (tlb)");
}

// A port's interface is named by its interface name, or as a port is
// anywhere else (0.1, a MAC address, a WWN): interface names on a host are
// long.
std::string portInterface(const std::string& text) {
    // An existing interface with exactly this name wins before the text is read as a port, so a
    // name that happens to look like a port form still means the interface.
    if (interfaceRecord(text)) return text;
    PortSpec selector;
    try {
        // Text that is no valid port form is not refused yet: it may be an interface name that is
        // not there. It is then returned as a name, and the library call that follows reports it
        // as missing.
        selector = parsePortSpec(text);
    } catch (const UsageError&) {
        return parseInterfaceArgument(text);
    }
    if (selector.kind == PortSpec::Kind::InterfaceName) return parseInterfaceArgument(text);
    // From here the text names a port, and its interface has to be found. The burnt-in MAC links
    // the two: it is read from the port and compared with the permanent MAC of each interface.
    PortHandle port(selector);
    CNA_MACADDR mac{};
    check(cnaGetPhysicalMACAddress(port.get(), &mac), "cnaGetPhysicalMACAddress(" + port.name() + ")",
          port.label() + ": MAC address");
    // Teams and VLANs are ruled out by their flags, so a match on the MAC alone cannot return one
    // of them in place of the port's own interface.
    for (const CNA_INTERFACE& record : interfaceRecords())
        if (record.isVendorPort && !record.isTeam && !record.isVLAN && sameMac(record.permanentMacAddress, mac))
            return fieldText(record.name);
    throw StatusError(CNA_STATUS_NOT_FOUND, "cnaGetInterfaces", "",
                      port.label() + " has no network interface (see 'cnactl interfaces')");
}

// Why the library refused a member: the first member that is not a free
// port of this maker.
std::string refusedMember(const std::vector<std::string>& members) {
    // The library's status does not say which member was at fault, so each is examined again in
    // the order given and the first with a visible problem is reported.
    for (const std::string& member : members) {
        std::string name = escapeText(member);
        std::optional<CNA_INTERFACE> record = interfaceRecord(member);
        // The tests go from general to specific: existence, then kind, then maker, and last
        // whether the port is free. Each relies on the earlier ones having passed.
        if (!record)
            return "member " + name +
                   ": no such interface (name members by interface name or as ADAPTER.PORT; see 'cnactl interfaces')";
        if (record->isTeam || record->isVLAN)
            return "member " + name + " is " + kindOf(*record) + ": a team is made of ports (see 'cnactl interfaces')";
        if (!record->isVendorPort)
            return "member " + name +
                   " is an interface of another maker: a team is made of this maker's ports (see 'cnactl ports')";
        // The flag says that something is built on the port, not what. If a team lists the port,
        // that team is named; otherwise the port is taken to carry VLANs, and the message gives
        // the command that removes them.
        if (record->isSlave) {
            if (std::optional<std::string> team = teamOf(member))
                return "member " + name + " is in team " + escapeText(*team) +
                       ": delete that team first ('cnactl team delete " + escapeText(*team) +
                       "') or choose a free port";
            return "member " + name + " carries VLANs: remove them first ('cnactl vlans " + name +
                   " set none') or choose a free port";
        }
    }
    // Empty means that no member shows a reason, and the caller has to find another explanation.
    return {};
}

// Arguments are checked before any hardware is opened: mode, number of members, repeated words.
// Only then are the words resolved to interfaces and the change started.
View createView(const std::string& modeText, const std::vector<std::string>& words) {
    if (modeText.empty()) throw UsageError("team create: missing MODE (active-backup or balance-tlb) and MEMBER names");
    CNA_TEAM_CONFIG config{};
    config.teamMode = parseTeamMode(modeText);
    if (words.empty() || words.size() > CNA_TEAM_MAX_MEMBERS)
        throw UsageError("a team has 1 to " + std::to_string(CNA_TEAM_MAX_MEMBERS) + " members, " +
                         std::to_string(words.size()) + " given");
    // Duplicates are looked for twice. This pass compares the words as typed and needs no lookup.
    std::set<std::string> typed;
    for (const auto& word : words)
        if (!typed.insert(word).second) throw UsageError("member '" + escapeText(word) + "' is given twice");
    std::vector<std::string> members;
    std::set<std::string> seen;
    for (const auto& word : words) {
        std::string name = portInterface(word);
        // The second pass compares resolved names, because two different words can mean one port:
        // "0.1" and that port's interface name differ as text but give the same `name`. The
        // message shows both forms.
        if (!seen.insert(name).second)
            throw UsageError("member '" + escapeText(word) + "' is given twice (as " + escapeText(name) + ")");
        // memberCount serves as the next free slot and ends up as the number of members. The copy
        // writes no terminator; the zeros from the initialization of `config` supply it.
        std::copy(name.begin(), name.end(), config.members[config.memberCount++]);
        members.push_back(name);
    }
    char teamName[CNA_TEAM_NAME_SIZE] = "";
    uint32_t status = 0;
    std::string answer;
    {
        // The progress display covers just this call. finish() comes before the answer is fetched,
        // and the block closes before any error is raised, so a message does not mix with the step
        // line.
        ToolProgress progress("creating the team", teamingToolStep);
        status = cnaCreateTeam(&config, teamName, sizeof teamName);
        progress.finish();
        answer = progress.lastAnswer();
    }
    // Either status can mean a bad member or, for not-found, a missing tool. Members are examined
    // only if the tool is there; with the tool missing and a not-found status, `why` stays empty
    // and changeFailed gives the message about the tool.
    if (status == CNA_STATUS_NOT_FOUND || status == CNA_STATUS_NOT_FOR_INTERFACE) {
        std::string why = teamingToolMissing() ? std::string() : refusedMember(members);
        if (status == CNA_STATUS_NOT_FOR_INTERFACE && why.empty())
            why = "a member is not known to the teaming tool (see 'cnactl interfaces')";
        if (!why.empty()) throw StatusError(status, "cnaCreateTeam", "", "creating the team: " + why);
    }
    if (status != CNA_STATUS_OK) changeFailed(status, "cnaCreateTeam", "creating the team", answer);
    // The library chose the name and returned it in `teamName`. The team is read back under it, so
    // the view shows what exists and not what was requested.
    Json json = teamJson(readTeam(teamName));
    Json shown = json;
    shown.erase("name");
    return {json, "Created team " + escapeText(teamName), shown};
}

View deleteView(const std::string& text) {
    std::string name = parseInterfaceArgument(text);
    uint32_t status = 0;
    std::string answer;
    {
        ToolProgress progress("deleting team " + escapeText(name), teamingToolStep);
        status = cnaDeleteTeam(name.c_str());
        progress.finish();
        answer = progress.lastAnswer();
    }
    // Not-found is ambiguous here as well. If the name has no interface, or the tool is present,
    // the name is to blame and notATeam explains it. Only an existing interface together with a
    // missing tool is left for changeFailed.
    std::string call = "cnaDeleteTeam(" + name + ")";
    // A name that is not there fails before the tool is looked for.
    if (status == CNA_STATUS_NOT_FOR_INTERFACE || status == CNA_STATUS_NOT_FOR_PORT_TYPE ||
        (status == CNA_STATUS_NOT_FOUND && (!interfaceRecord(name) || !teamingToolMissing())))
        throw StatusError(status, call, "", notATeam(name));
    if (status != CNA_STATUS_OK) changeFailed(status, call, "deleting team " + escapeText(name), answer);
    Json json;
    json["deleted"] = name;
    return {json, ""};
}

View vlansView(const std::string& text) {
    // Accepts a port as 0.1 as well as an interface name, and the output gives the resolved name,
    // so the user sees which interface was meant.
    std::string name = portInterface(text);
    Json json;
    json["interface"] = name;
    json["vlans"] = vlanList(name);
    return {json, ""};
}

// "none" empties the list; otherwise the IDs are checked here, so that a
// malformed list never reaches the teaming driver.
std::vector<CNA_VLAN_ENTRY> wantedVlans(const std::vector<std::string>& words) {
    std::vector<CNA_VLAN_ENTRY> wanted;
    // Only "none" by itself empties the list. Next to other words it is handled as an ID like the
    // rest.
    if (words.size() == 1 && words.front() == "none") return wanted;
    // "10 20", "10,20" and "10, 20" are the same list.
    std::vector<std::string> ids;
    // Words are split at commas and empty pieces dropped. For "10,20" the first comma is at 2,
    // giving "10" and start 3; no further comma is found, so the end, 5, is used, giving "20" and
    // start 6, which ends the loop. In "10," the piece after the comma is empty and is ignored.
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
    // Reached when the words held nothing but commas or were empty. This must be an error: an
    // empty result would mean removing all VLANs.
    if (ids.empty()) throw UsageError("no VLAN ID given: give IDs, or none to remove them all");
    // Counts the pieces before they are parsed, so a list that is too long is refused for its
    // length even if it holds invalid or repeated IDs.
    if (ids.size() > CNA_VLAN_MAX_PER_PORT)
        throw UsageError("at most " + std::to_string(CNA_VLAN_MAX_PER_PORT) + " VLANs per interface, " +
                         std::to_string(ids.size()) + " given");
    std::set<uint16_t> seen;
    for (const auto& id : ids) {
        CNA_VLAN_ENTRY entry{};
        entry.vlanId = parseVlanId(id);
        // Compares the parsed numbers, not the text, so two spellings of one ID would count as the
        // same.
        if (!seen.insert(entry.vlanId).second) throw UsageError("VLAN ID " + escapeText(id) + " is given twice");
        wanted.push_back(entry);
    }
    return wanted;
}

// Replaces the interface's whole VLAN list, then turns a failure into a message that fits the kind
// of interface. The specific cases come first and changeFailed is the last resort.
View setVlansView(const std::string& text, const std::vector<std::string>& ids) {
    std::string name = portInterface(text);
    std::vector<CNA_VLAN_ENTRY> wanted = wantedVlans(ids);
    uint32_t detail = 0;
    // Stands in when the list is empty, so the library gets a valid pointer along with a count of
    // 0.
    CNA_VLAN_ENTRY none{};
    uint32_t status = 0;
    std::string answer;
    {
        ToolProgress progress("setting the VLANs of " + escapeText(name), teamingToolStep);
        status = cnaSetVLANIDList(name.c_str(), wanted.empty() ? &none : wanted.data(),
                                  static_cast<uint32_t>(wanted.size()), &detail);
        progress.finish();
        answer = progress.lastAnswer();
    }
    // `detail` is filled by the library call, so this text can only be put together afterwards.
    std::string call = "cnaSetVLANIDList(" + name + ", detail " + std::to_string(detail) + ")";
    std::string subject = "interface " + escapeText(name) + ": setting the VLANs";
    std::optional<CNA_INTERFACE> record;
    // The record is needed only to explain a failure, so a successful change saves the lookup. The
    // tests below must allow for it being empty.
    if (status != CNA_STATUS_OK) record = interfaceRecord(name);
    // Same reasoning as for deleting a team: the name is blamed unless the interface is known to
    // exist and the tool is missing.
    if (status == CNA_STATUS_NOT_FOUND && (!record || !teamingToolMissing()))
        throw StatusError(status, call, "", noInterface(name));
    // Out of range is explained as too many VLANs only for a team. For a port, the status goes on
    // to changeFailed and its general message.
    if (status == CNA_STATUS_OUT_OF_RANGE && record && record->isTeam)
        throw StatusError(status, call, "",
                          subject + ": a team carries one VLAN at most, " + std::to_string(wanted.size()) + " given");
    // One status covers three situations, told apart by the record: a VLAN, an interface of
    // another maker, or a port unknown to the tool. The last is what remains once the first two
    // are ruled out.
    if (status == CNA_STATUS_NOT_FOR_INTERFACE && record) {
        if (record->isVLAN)
            throw StatusError(status, call, "", subject + ": it is a VLAN; set the VLANs of the port or team it is on");
        if (!record->isVendorPort)
            throw StatusError(status, call, "",
                              subject +
                                  ": it is an interface of another maker; VLANs are kept on this maker's "
                                  "ports and teams");
        throw StatusError(status, call, "", subject + ": the teaming tool does not know this port");
    }
    // Applies to a port that something is built on, and only if a team really lists it. If teamOf
    // finds none, the tool's refusal is reported by changeFailed below.
    if (status == CNA_STATUS_SYSTEM_CALL_FAILED && record && record->isSlave && !record->isTeam) {
        // The driver takes no VLAN on a port it has bound into a team.
        if (std::optional<std::string> team = teamOf(name))
            throw StatusError(status, call, "",
                              subject + ": the port is in team " + escapeText(*team) +
                                  "; set the VLANs of the team instead" + (answer.empty() ? "" : " (" + answer + ")"));
    }
    if (status != CNA_STATUS_OK) changeFailed(status, call, subject, answer);
    // The list is read again from the library, so the output shows what is now in force. `name` is
    // already an interface name, and portInterface returns it unchanged.
    return vlansView(name);
}

// Holds the words for all team and VLAN commands. `name` takes NAME, TEAM or INTERFACE, and
// `values` takes members or VLAN IDs, depending on which command is parsed.
struct TeamArguments {
    std::string name;
    std::string mode;
    std::vector<std::string> values;
};

}  // namespace

void addTeamCommands(CLI::App& app, Commands& commands) {
    // Shared with the callbacks, which run after this function has returned and read what parsing
    // stored.
    auto args = std::make_shared<TeamArguments>();
    CLI::App* teams = app.add_subcommand("teams", "List the teams");
    commands.bind(teams, teamsView);

    CLI::App* team = app.add_subcommand("team", "Show a team: mode, members, active member and VLANs");
    team->add_option("NAME", args->name, "Team interface name");
    // NAME is not marked as required, because `team create` is given without one. Its absence is
    // therefore noticed here, when `team` itself runs.
    commands.bind(team, [args] {
        if (args->name.empty()) throw UsageError("which team? give its interface name (see 'cnactl teams')");
        return teamView(args->name);
    });
    CLI::App* create = team->add_subcommand("create", "Create a team of MODE from 1 to 8 member ports");
    create->add_option("MODE", args->mode, "active-backup (failover) or balance-tlb (tlb)");
    create->add_option("MEMBER", args->values, "The member ports (1 to 8): interface names, or ports as ADAPTER.PORT");
    create->footer(kChangeFooter);
    commands.bind(create, [args] { return createView(args->mode, args->values); });
    CLI::App* remove = team->add_subcommand("delete", "Delete a team; its members are free ports again");
    remove->add_option("TEAM", args->name, "Team interface name");
    remove->footer(kChangeFooter);
    // TEAM is stored in the same field as the NAME of `team`, so an empty field means that neither
    // was given.
    commands.bind(remove, [args] {
        if (args->name.empty()) throw UsageError("team delete: missing TEAM (the team's interface name)");
        return deleteView(args->name);
    });

    CLI::App* vlans = app.add_subcommand("vlans", "Show the VLANs of a port or team interface");
    vlans->add_option("INTERFACE", args->name, "A port or team interface name, or a port as ADAPTER.PORT");
    commands.bind(vlans, [args] {
        if (args->name.empty()) throw UsageError("vlans: missing INTERFACE (a port or team interface name)");
        return vlansView(args->name);
    });
    // INTERFACE belongs to the parent `vlans` and comes before `set`, while the IDs belong to
    // `set`. That is why this callback checks both.
    CLI::App* set = vlans->add_subcommand("set", "Make the interface's VLANs exactly these (or none)");
    set->add_option("ID", args->values,
                    "VLAN IDs " + std::to_string(CNA_VLAN_ID_MIN) + "-" + std::to_string(CNA_VLAN_ID_MAX) +
                        " as separate words (at most " + std::to_string(CNA_VLAN_MAX_PER_PORT) +
                        "; one on a team), or none");
    set->footer(kChangeFooter);
    commands.bind(set, [args] {
        if (args->name.empty()) throw UsageError("vlans set: missing INTERFACE");
        // Leaving out the IDs is refused instead of being read as an empty list; removing all
        // VLANs takes the explicit word "none".
        if (args->values.empty()) throw UsageError("vlans set: missing ID... (VLAN IDs, or none to remove them all)");
        return setVlansView(args->name, args->values);
    });
}

}  // namespace cnactl
