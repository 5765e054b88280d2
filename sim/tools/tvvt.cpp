// The VLAN and teaming utility of a simulated machine.
//   tvvt.exe -l -n                 adapters bound to the teaming driver
//   tvvt.exe -l -t                 teams
//   tvvt.exe -v                    driver details
//   tvvt.exe ethX -t -c N T        create team N of type T with ethX
//   tvvt.exe ethX -t -a N T        add ethX to team N
//   tvvt.exe -t -d N T             delete team N and its VLANs
//   tvvt.exe -t -v|-k N T V        add / remove VLAN V on team N
//   tvvt.exe ethX -a -a|-r V       add / remove VLAN V on port ethX
// Each change is one transaction on the machine, so every view sees it at
// once. A refused command answers "Error <hex code>".
#include <algorithm>

#include "host/machine_edit.h"
#include "tool_common.h"
#include "tool_journal.h"

namespace {

using simtool::ToolRun;

// Checked when a port is added; a new team starts with a single member.
constexpr size_t kMaxMembers = 8;

// Length and fixed words decide together, since "-a" has two meanings: "ethX -t -a N T" has five
// arguments and adds a team member, "ethX -a -a V" has four and adds a VLAN. The match also
// guarantees the positions that knobArgument and change() index without a check of their own.
std::string commandName(const std::vector<std::string>& a) {
    if (a.size() == 2 && a[0] == "-l" && a[1] == "-n") return "list-adapters";
    if (a.size() == 2 && a[0] == "-l" && a[1] == "-t") return "list-teams";
    if (a.size() == 1 && a[0] == "-v") return "version";
    if (a.size() == 5 && a[1] == "-t" && a[2] == "-c") return "create";
    if (a.size() == 5 && a[1] == "-t" && a[2] == "-a") return "add";
    if (a.size() == 4 && a[0] == "-t" && a[1] == "-d") return "delete";
    if (a.size() == 5 && a[0] == "-t" && a[1] == "-v") return "team-vlan-add";
    if (a.size() == 5 && a[0] == "-t" && a[1] == "-k") return "team-vlan-remove";
    if (a.size() == 4 && a[1] == "-a" && a[2] == "-a") return "vlan-add";
    if (a.size() == 4 && a[1] == "-a" && a[2] == "-r") return "vlan-remove";
    return {};
}

// What a fault knob may name of a command: the port of a create or an
// append, the team of a delete, the VLAN id of a VLAN change.
std::string knobArgument(const std::string& command, const std::vector<std::string>& a) {
    if (command == "create" || command == "add") return a[0];
    if (command == "delete") return a[2];
    if (command == "team-vlan-add" || command == "team-vlan-remove") return a[4];
    if (command == "vlan-add" || command == "vlan-remove") return a[3];
    return {};
}

// A refusal, with the code the tool answers.
bool refuse(std::string* why, const char* code, const std::string& text) {
    *why = std::string(code) + " " + text;
    // Returning false lets a check refuse and leave in one statement. The caller change() puts
    // "Error " in front, so code "B7" with "team id in use" is answered as "Error B7 team id in
    // use".
    return false;
}

// Both numbers must match: a team with id 1 and type 2 is not found as 1 and 3. The result points
// into host.interfaces, so it must not be used after an interface has been added or removed.
sim::Interface* findTeam(sim::Host& host, uint32_t id, uint32_t type) {
    for (auto& iface : host.interfaces)
        if (iface.kind == sim::InterfaceKind::Team && iface.teamId == id && iface.teamType == type) return &iface;
    return nullptr;
}

// Ignores the type, unlike findTeam, which keeps ids unique across types: while team 1 of type 2
// exists, creating team 1 of type 3 is refused.
bool teamIdUsed(const sim::Host& host, uint32_t id) {
    return std::any_of(host.interfaces.begin(), host.interfaces.end(),
                       [&](const sim::Interface& i) { return i.kind == sim::InterfaceKind::Team && i.teamId == id; });
}

// A port that no team or VLAN lies on.
bool portIsFree(const sim::Host& host, const sim::Port& port) {
    const sim::Interface* iface = host.interfaceOfPort(port.id());
    // A port without an interface counts as not free, so createTeam and addMember refuse it with
    // code AA.
    if (iface == nullptr) return false;
    sim::Derivation d(host);
    return !d.isSlave(*iface);
}

// The carrier is an interface id, not a tool name such as eth2. The same VLAN id may therefore
// exist once on each of several carriers.
const sim::Interface* vlanOn(const sim::Host& host, const std::string& carrier, uint32_t vlan) {
    for (const auto& iface : host.interfaces)
        if (iface.kind == sim::InterfaceKind::Vlan && iface.carrier == carrier && iface.vlanId == vlan) return &iface;
    return nullptr;
}

// Erasing moves the remaining interfaces, which invalidates pointers and references into the list.
// The predicate runs during that move, so it must compare against copies, not against fields of an
// element in the list.
void removeInterfaces(sim::Host& host, const std::function<bool(const sim::Interface&)>& which) {
    host.interfaces.erase(std::remove_if(host.interfaces.begin(), host.interfaces.end(), which), host.interfaces.end());
}

void restartPorts(sim::Host& host, const std::vector<std::string>& portIds) {
    // Computed once, so the ports given in one call become ready at the same moment. An id without
    // a port is skipped.
    int64_t readyAt = sim::nowMs() + simtool::scaledMs(simtool::kRestartMs);
    for (const auto& id : portIds)
        if (sim::Port* port = host.findPort(id)) port->readyAtMs = readyAt;
}

// The numbers of a command line, all of which must be decimal.
bool numbers(const std::vector<std::string>& args, size_t from, std::vector<uint32_t>* out) {
    for (size_t i = from; i < args.size(); ++i) {
        uint32_t v = 0;
        if (!simtool::parseNumber(args[i], &v)) return false;
        out->push_back(v);
    }
    return true;
}

// Every refusal comes before the first change to the host. The order of the checks decides the
// answer when several apply: a bad type on a port that is already bound answers 57, not AA.
bool createTeam(sim::Host& host, const std::string& eth, uint32_t id, uint32_t type, std::string* why) {
    const sim::Port* port = simtool::portByEthName(host, eth);
    if (port == nullptr) return refuse(why, "2", "no adapter " + eth);
    if (type != 2 && type != 3) return refuse(why, "57", "team type must be 2 or 3");
    if (teamIdUsed(host, id)) return refuse(why, "B7", "team id in use");
    if (!portIsFree(host, *port)) return refuse(why, "AA", eth + " is already bound");
    // Copied first, because port points into the host that addTeam is about to change.
    std::string portId = port->id();
    sim::addTeam(host, id, type, {portId});
    restartPorts(host, {portId});
    return true;
}

bool addMember(sim::Host& host, const std::string& eth, uint32_t id, uint32_t type, std::string* why) {
    const sim::Port* port = simtool::portByEthName(host, eth);
    if (port == nullptr) return refuse(why, "2", "no adapter " + eth);
    // Tested before the port's state, so a missing team answers 490 even if the port is bound
    // elsewhere.
    if (findTeam(host, id, type) == nullptr) return refuse(why, "490", "no such team");
    if (!portIsFree(host, *port)) return refuse(why, "AA", eth + " is already bound");
    std::string portId = port->id();
    sim::Interface* team = findTeam(host, id, type);
    // With seven members the eighth is accepted; with eight the next is refused.
    if (team->members.size() >= kMaxMembers) return refuse(why, "57", "team is full");
    team->members.push_back(portId);
    restartPorts(host, {portId});
    return true;
}

bool deleteTeam(sim::Host& host, uint32_t id, uint32_t type, std::string* why) {
    sim::Interface* team = findTeam(host, id, type);
    if (team == nullptr) return refuse(why, "490", "no such team");
    // The id and the member list are copied because the removal below destroys the team they
    // belong to, while the predicate and the restart still need them.
    std::string teamIface = team->id;
    std::vector<std::string> members = team->members;
    // The team and the VLANs it carries go in one pass, so no VLAN is left naming a carrier that
    // is gone.
    removeInterfaces(host, [&](const sim::Interface& i) {
        return i.id == teamIface || (i.kind == sim::InterfaceKind::Vlan && i.carrier == teamIface);
    });
    restartPorts(host, members);
    return true;
}

// Shared by team and port VLANs; the caller has already turned its target into a carrier interface
// id. Adding a VLAN twice answers B7 and removing an absent one answers 490, so neither request
// passes silently.
bool changeVlan(sim::Host& host, const std::string& carrier, uint32_t vlan, bool add, std::string* why) {
    if (vlan < 1 || vlan > 4095) return refuse(why, "57", "VLAN id out of range");
    bool present = vlanOn(host, carrier, vlan) != nullptr;
    if (add && present) return refuse(why, "B7", "VLAN exists");
    if (!add && !present) return refuse(why, "490", "no such VLAN");
    if (add)
        sim::addVlan(host, carrier, vlan);
    else
        removeInterfaces(host, [&](const sim::Interface& i) {
            return i.kind == sim::InterfaceKind::Vlan && i.carrier == carrier && i.vlanId == vlan;
        });
    return true;
}

bool teamVlan(sim::Host& host, uint32_t id, uint32_t type, uint32_t vlan, bool add, std::string* why) {
    sim::Interface* team = findTeam(host, id, type);
    if (team == nullptr) return refuse(why, "490", "no such team");
    // The id is passed as a copy because changeVlan holds it by reference while it adds or removes
    // interfaces, which can move or overwrite the team's own string.
    return changeVlan(host, std::string(team->id), vlan, add, why);
}

bool portVlan(sim::Host& host, const std::string& eth, uint32_t vlan, bool add, std::string* why) {
    const sim::Port* port = simtool::portByEthName(host, eth);
    if (port == nullptr) return refuse(why, "2", "no adapter " + eth);
    const sim::Interface* iface = host.interfaceOfPort(port->id());
    if (iface == nullptr) return refuse(why, "2", "no interface for " + eth);
    sim::Derivation d(host);
    const sim::Interface* team = d.teamOf(*port);
    // A team member is refused, so a VLAN for that port has to go on its team through the "-t -v"
    // form.
    if (team != nullptr) return refuse(why, "AA", eth + " is a team member");
    return changeVlan(host, std::string(iface->id), vlan, add, why);
}

int listAdapters(ToolRun& run) {
    sim::Derivation d(run.host());
    for (const auto& port : run.host().ports)
        run.line(port.ethName + " Mac Addr: " + simtool::hexMac(d.currentMac(port), " "));
    return run.finish(0);
}

// Falls back to the port id when the port no longer exists, so the member line still has as many
// entries as the printed team size.
std::string ethNameOf(const sim::Host& host, const std::string& portId) {
    const sim::Port* port = host.findPort(portId);
    return port != nullptr ? port->ethName : portId;
}

int listTeams(ToolRun& run) {
    for (const auto& iface : run.host().interfaces) {
        if (iface.kind != sim::InterfaceKind::Team) continue;
        run.line("Team Id: " + std::to_string(iface.teamId) + "\tTeam Type: " + std::to_string(iface.teamType) +
                 "\tTeam Size: " + std::to_string(iface.members.size()));
        std::string members = "Adapter(s):  ";
        // Two blanks separate the names: members eth2 and eth3 give "Adapter(s):  eth2  eth3".
        for (size_t i = 0; i < iface.members.size(); ++i)
            members += (i == 0 ? "" : "  ") + ethNameOf(run.host(), iface.members[i]);
        run.line(members);
    }
    return run.finish(0);
}

int version(ToolRun& run) {
    const sim::TeamDriver& driver = run.host().teamDriver;
    // A missing driver is an error answer with exit code 1, not an empty description.
    if (!driver.installed) {
        run.line("Error 2: the teaming driver is not installed");
        return run.finish(1);
    }
    run.line("Driver Name: " + driver.description);
    run.line("Driver Date: " + driver.date);
    run.line("Driver Version: " + driver.version);
    return run.finish(0);
}

// Parses the numbers before any transaction starts, then runs the command inside one. With the
// port first, numbers begin at index 3: "eth2 -t -c 5 3" gives n = {5, 3}, and "eth2 -a -a 100"
// gives {100}. Otherwise they begin at 2: "-t -v 5 3 100" gives {5, 3, 100}. The lengths checked
// by commandName guarantee the entries of n used below.
int change(ToolRun& run, const std::string& command, const std::vector<std::string>& a) {
    bool portFirst = command == "create" || command == "add" || command == "vlan-add" || command == "vlan-remove";
    std::vector<uint32_t> n;
    if (!numbers(a, portFirst ? 3 : 2, &n)) {
        run.line("Error 57 bad number");
        return run.finish(1);
    }
    const std::string eth = portFirst ? a[0] : std::string();
    std::string reason;
    bool ok = run.change(
        [&](sim::Host& host, std::string* why) {
            if (command == "create") return createTeam(host, eth, n[0], n[1], why);
            if (command == "add") return addMember(host, eth, n[0], n[1], why);
            if (command == "delete") return deleteTeam(host, n[0], n[1], why);
            if (command == "team-vlan-add") return teamVlan(host, n[0], n[1], n[2], true, why);
            if (command == "team-vlan-remove") return teamVlan(host, n[0], n[1], n[2], false, why);
            // What remains is vlan-add or vlan-remove; the comparison becomes the add flag.
            return portVlan(host, eth, n[0], command == "vlan-add", why);
        },
        &reason);
    if (!ok) {
        run.line("Error " + reason);
        return run.finish(1);
    }
    run.line("Command completed.");
    return run.finish(0);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Constructed before the run, so its end line is written after the run has finished and been
    // destroyed.
    simtool::ToolJournal journal("tvvt", args);
    std::string command = commandName(args);
    ToolRun run("tvvt", command, knobArgument(command, args));
    std::string reason;
    if (command.empty()) {
        run.line(
            "Usage: tvvt.exe -l -n | -l -t | -v | ethX -t -c|-a N T | -t -d N T | -t -v|-k N T V | "
            "ethX -a -a|-r V");
        return run.finish(2);
    }
    if (!run.open(&reason)) {
        run.line("Error 1F " + reason);
        return run.finish(1);
    }
    int code = 0;
    // Comes after open() because the knobs belong to the machine, and before any command so that a
    // fault can replace the work. On false the exit code is returned as it stands.
    if (!run.preflight(&code)) return code;
    if (command == "list-adapters") return listAdapters(run);
    if (command == "list-teams") return listTeams(run);
    if (command == "version") return version(run);
    return change(run, command, args);
}
