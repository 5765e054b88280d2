// Normal branches of the team and VLAN exports: the checks shared with the
// demo branches, then the answer of a branch this build does not have yet.
#include "device/teams.h"

#include "cnaPorts.h"
#include "cnaTeams.h"
#include "exportCall.h"

namespace cna::device {

namespace {

// Interface names are checked after the outputs are cleared, which the
// prologue cannot do: the check opens both branches.
uint32_t missingAfterNameCheck(const char* interfaceName, const char* exportName) {
    uint32_t status = checkInterfaceName(interfaceName);
    if (status != CNA_STATUS_OK) return status;
    return normalBranchMissingAnswer(exportName);
}

}  // namespace

// The size, mode and member checks log what they refuse: they open both branches.
uint32_t createTeam(const CNA_TEAM_CONFIG* config, char* teamName, uint32_t teamNameSize) {
    uint32_t status = checkTeamToCreate(config, teamName, teamNameSize);
    if (status != CNA_STATUS_OK) return status;
    return normalBranchMissingAnswer("cnaCreateTeam");
}

uint32_t getTeamProperties(const char* interfaceName, CNA_TEAM_PROPERTIES*) {
    return missingAfterNameCheck(interfaceName, "cnaGetTeamProperties");
}

uint32_t getTeamConfig(const char* interfaceName, CNA_TEAM_CONFIG*) {
    return missingAfterNameCheck(interfaceName, "cnaGetTeamConfig");
}

// Cleared before the port is resolved; the demo branch leaves the record
// untouched, so the prologue clears nothing.
uint32_t getTeamCapabilities(CNA_HANDLE portHandle, CNA_TEAM_CAPABILITIES* capabilities) {
    *capabilities = {};
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    uint32_t status = getPortIndex(portHandle, &deviceNumber, &portIndex);
    if (status != CNA_STATUS_OK) return status;
    return normalBranchMissingAnswer("cnaGetTeamCapabilities");
}

uint32_t getVLANIDList(const char* interfaceName, CNA_VLAN_ENTRY**, uint32_t*) {
    return missingAfterNameCheck(interfaceName, "cnaGetVLANIDList");
}

uint32_t getVLANIDListExistingIFs(const char* interfaceName, CNA_VLAN_ENTRY**, uint32_t*, const CNA_INTERFACE*,
                                  int32_t) {
    return missingAfterNameCheck(interfaceName, "cnaGetVLANIDListExistingIFs");
}

uint32_t setVLANIDList(const char* interfaceName, const CNA_VLAN_ENTRY*, uint32_t, uint32_t*) {
    return missingAfterNameCheck(interfaceName, "cnaSetVLANIDList");
}

}  // namespace cna::device
