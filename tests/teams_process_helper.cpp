// A program of its own that changes teams through the C interface, for the
// tests that need several processes at once, or one killed in the middle:
//   teams_process_helper churn ROUNDS VLAN_BASE MEMBER...
//       ROUNDS times: make a team of the members, give it VLAN
//       VLAN_BASE + 2r and then VLAN_BASE + 2r + 1, and (but in the last
//       round) delete it again; the last team's name goes to stdout
//   teams_process_helper create MEMBER...     a team, its name to stdout
//   teams_process_helper delete TEAM
// Exits with 0 when every call succeeded, else with 1 after naming the call
// that failed and its status on stderr (2 for a command line it does not know).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netzelapi.h"

namespace {

bool succeeded(const char* call, uint32_t status) {
    if (status == CNA_STATUS_OK) return true;
    std::fprintf(stderr, "teams_process_helper: %s failed with %u (%s)\n", call, status,
                 cnaGetStatusDescription(status));
    return false;
}

bool createTeam(const std::vector<std::string>& members, std::string* name) {
    CNA_TEAM_CONFIG config = {};
    config.teamMode = CNA_TEAM_MODE_ACTIVE_BACKUP;
    config.memberCount = static_cast<uint32_t>(members.size());
    for (size_t i = 0; i < members.size() && i < CNA_TEAM_MAX_MEMBERS; ++i)
        std::snprintf(config.members[i], sizeof config.members[i], "%s", members[i].c_str());
    char buffer[CNA_TEAM_NAME_SIZE] = {};
    if (!succeeded("cnaCreateTeam", cnaCreateTeam(&config, buffer, sizeof buffer))) return false;
    *name = buffer;
    return true;
}

bool setVlan(const std::string& name, uint16_t vlanId) {
    CNA_VLAN_ENTRY wanted = {};
    wanted.vlanId = vlanId;
    uint32_t detail = 0;
    return succeeded("cnaSetVLANIDList", cnaSetVLANIDList(name.c_str(), &wanted, 1, &detail));
}

bool churn(int rounds, int vlanBase, const std::vector<std::string>& members) {
    std::string name;
    for (int round = 0; round < rounds; ++round) {
        if (!createTeam(members, &name)) return false;
        if (!setVlan(name, static_cast<uint16_t>(vlanBase + 2 * round))) return false;
        if (!setVlan(name, static_cast<uint16_t>(vlanBase + 2 * round + 1))) return false;
        if (round + 1 < rounds && !succeeded("cnaDeleteTeam", cnaDeleteTeam(name.c_str()))) return false;
    }
    std::printf("%s\n", name.c_str());
    return true;
}

int run(const std::vector<std::string>& args) {
    if (args.size() >= 4 && args[0] == "churn")
        return churn(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), {args.begin() + 3, args.end()}) ? 0 : 1;
    if (args.size() >= 2 && args[0] == "create") {
        std::string name;
        if (!createTeam({args.begin() + 1, args.end()}, &name)) return 1;
        std::printf("%s\n", name.c_str());
        return 0;
    }
    if (args.size() == 2 && args[0] == "delete")
        return succeeded("cnaDeleteTeam", cnaDeleteTeam(args[1].c_str())) ? 0 : 1;
    std::fprintf(stderr,
                 "usage: teams_process_helper churn ROUNDS VLAN_BASE MEMBER... | create MEMBER... | delete TEAM\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!succeeded("cnaLoadLibrary", cnaLoadLibrary())) return 1;
    int code = run(args);
    cnaFreeLibrary();
    return code;
}
