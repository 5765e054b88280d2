// Commands of the teaming tool, tvvt.exe, run through the command runner.
//
// Every command is an argument vector; the tool's answers are read from
// its captured output. The tool knows ports by its own names (ethX).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "netzelapi.h"

namespace cna {

// The teaming driver as the tool reports it; texts of at most 31
// characters, the date with "/" between its parts.
struct TeamDriverInfo {
    char name[32];
    char date[32];
    char version[32];
};

// One port of the tool's adapter list: its ethX name and the address the
// tool shows for it.
struct TeamToolAdapter {
    char name[32];
    CNA_MACADDR macAddress;
};

// The tool's kind of a team: 2 for team type 2 (active-backup), 1 for team
// type 3 (transmit load balancing).
constexpr uint16_t kTeamKindActiveBackup = 2;
constexpr uint16_t kTeamKindTransmitLoadBalancing = 1;
constexpr size_t kTeamToolMaxMembers = 32;

struct TeamToolTeam {
    uint32_t teamNumber;
    uint16_t teamKind;
    uint16_t teamSize;     // as the tool reports it
    uint32_t memberCount;  // names kept in members
    char members[kTeamToolMaxMembers][64];
};

// "tvvt.exe -v": 0 (fields whose line is missing stay empty),
// CNA_STATUS_INVALID_PARAMETER for a null record, the tool search's status,
// or the run's.
uint32_t tvvtGetDriverInfo(TeamDriverInfo* info);

// "tvvt.exe -l -n": the adapters the tool lists, in its order. A line whose
// name does not fit the record, or whose address does not parse, is left
// out. CNA_STATUS_OK, CNA_STATUS_INVALID_PARAMETER for a null list, the search's status or the run's.
uint32_t getAllAdapters(std::vector<TeamToolAdapter>* adapters);

// "tvvt.exe -l -t": the teams the tool lists, in its order; a team of
// another type is left out. 0 (also with no team), 1, the search's status
// or the run's.
uint32_t getAllTeams(std::vector<TeamToolTeam>* teams);

// The port's ethX name: the tool adapter whose address is the port's
// physical address or, else, its current one. 0; 1 for a null buffer; 9
// for a buffer below 6 bytes; 10 for a handle that is not an open port's;
// 5 when the tool does not list the port; 2 when the name does not fit.
uint32_t getPortTVVTInstanceName(uint32_t portHandle, char* name, int32_t size);

// Change commands: 0 when the tool answered no error, 1 for a null ethX,
// the search's status, the run's (CNA_STATUS_SYSTEM_CALL_FAILED), or CNA_STATUS_SYSTEM_CALL_FAILED for an "Error
// <code>" answer with a nonzero or unreadable code, or no answer at all.
uint32_t tvvtCreateTeam(uint32_t teamNumber, uint32_t teamType, const char* ethName);
uint32_t tvvtAppendTeamMember(uint32_t teamNumber, uint32_t teamType, const char* ethName);
uint32_t tvvtDeleteTeam(uint32_t teamNumber, uint32_t teamType);
uint32_t tvvtAddVLANIDToTeam(uint32_t teamNumber, uint32_t teamType, uint32_t vlanId);
uint32_t tvvtRemoveVLANIDFromTeam(uint32_t teamNumber, uint32_t teamType, uint32_t vlanId);
uint32_t tvvtAddVLANIDToAdapter(const char* ethName, uint32_t vlanId);
uint32_t tvvtRemoveVLANIDFromAdapter(const char* ethName, uint32_t vlanId);

// The reading of a change command's answer: 0 for no "Error " line or the
// code 0; 14 for another code or text after "Error " that is not one; 14
// for an empty answer.
uint32_t teamToolChangeAnswer(const char* operation, std::string_view output);

// Parsers of the two lists, for a captured answer.
void parseTeamToolAdapters(std::string_view output, std::vector<TeamToolAdapter>* adapters);
void parseTeamToolTeams(std::string_view output, std::vector<TeamToolTeam>* teams);

}  // namespace cna
