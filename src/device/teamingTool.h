// Commands of the teaming tool, tvvt.exe, run through the command runner.
#pragma once

#include <cstdint>

namespace cna {

// The teaming driver as the tool reports it; texts of at most 31
// characters, the date with "/" between its parts.
struct TeamDriverInfo {
    char name[32];
    char date[32];
    char version[32];
};

// "tvvt.exe -v": 0 (fields whose line is missing stay empty),
// CNA_STATUS_INVALID_PARAMETER for a null record, the tool search's status,
// or the run's.
uint32_t tvvtGetDriverInfo(TeamDriverInfo* info);

}  // namespace cna
