#include "device/teamingTool.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "cnaSubProc.h"
#include "eventLog.h"
#include "netzelapi.h"

namespace cna {

namespace {

constexpr char kTeamingTool[] = "tvvt.exe";

template <size_t N>
void copyField(char (&field)[N], std::string_view text) {
    size_t length = std::min(text.size(), N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), length);
}

}  // namespace

uint32_t tvvtGetDriverInfo(TeamDriverInfo* info) {
    LOG_INFO("tvvtGetDriverInfo()");
    if (info == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(info, 0, sizeof *info);
    char path[1024];
    uint32_t status = getDriverUtilPath(kTeamingTool, path, sizeof path);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("tvvtGetDriverInfo: error finding file %s", kTeamingTool);
        return status;
    }
    std::string output;
    status = executeCommand({path, "-v"}, &output);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("executeCommand \"%s -v\" failed with error %u", path, status);
        return status;
    }
    scanToolOutput(output, [info](std::string_view line) {
        constexpr std::string_view kName = "Driver Name: ";
        constexpr std::string_view kDate = "Driver Date: ";
        constexpr std::string_view kVersion = "Driver Version: ";
        if (line.substr(0, kName.size()) == kName) {
            copyField(info->name, line.substr(kName.size()));
        } else if (line.substr(0, kDate.size()) == kDate) {
            copyField(info->date, line.substr(kDate.size()));
            std::replace(std::begin(info->date), std::end(info->date), '-', '/');
        } else if (line.substr(0, kVersion.size()) == kVersion) {
            copyField(info->version, line.substr(kVersion.size()));
        }
        return false;
    });
    return CNA_STATUS_OK;
}

}  // namespace cna
