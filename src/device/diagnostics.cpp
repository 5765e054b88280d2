// Normal branches of the port test, beacon and diagnostic loopback exports.
#include "device/diagnostics.h"

#include <string>
#include <string_view>
#include <vector>

#include "cnaDiagnostics.h"
#include "cnaPorts.h"
#include "cnaSubProc.h"
#include "device/adapters.h"
#include "device/nicTool.h"
#include "eventLog.h"
#include "exportCall.h"
#include "platform/device_library.h"

namespace cna::device {

namespace {

constexpr size_t kToolPathBytes = 1024;
constexpr int32_t kInstanceNameBytes = 32;
// The utility prints its banner first: a run without it never reached it.
constexpr std::string_view kNicToolBanner = "Tavlek Nic Utility";

uint32_t resolvePort(CNA_HANDLE portHandle) {
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    return getPortIndex(portHandle, &deviceNumber, &portIndex);
}

bool hasBanner(std::string_view output) {
    return scanToolOutput(output, [](std::string_view line) { return line.substr(0, kNicToolBanner.size()) == kNicToolBanner; });
}

}  // namespace

// The settings are refused before the port is looked at.
uint32_t startPortTest(CNA_HANDLE portHandle, CNA_TEST_CONFIG testCfg, CNA_HANDLE*) {
    uint32_t status = checkPortTestConfig(testCfg);
    if (status != CNA_STATUS_OK) return status;
    status = resolvePort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    return normalBranchMissingAnswer("cnaStartPortTest");
}

// The adapter does not tell its beacon state.
uint32_t getPortBeaconStatus(CNA_HANDLE portHandle, uint32_t*) {
    uint32_t status = resolvePort(portHandle);
    return status != CNA_STATUS_OK ? status : CNA_STATUS_NOT_SUPPORTED;
}

// The NIC utility switches the port's identify light. Its answer says no
// more than that it ran: its banner is the only sign looked for.
uint32_t setPortBeaconStatus(CNA_HANDLE portHandle, uint32_t state) {
    uint32_t status = resolvePort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    char instanceName[kInstanceNameBytes] = {};
    status = getPortTVNICInstanceName(portHandle, instanceName, kInstanceNameBytes);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getPortTVNICInstanceName() returned error %u", status);
        return status;
    }
    char path[kToolPathBytes] = {};
    status = getDriverUtilPath(kNicTool, path, sizeof path);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaSetPortBeaconStatus: error finding file tvnic.exe");
        return status;
    }
    const std::vector<std::string> argv{path, instanceName, "-diag",
                                        state == CNA_BEACON_ON ? "--blinkOn" : "--blinkOff"};
    std::string output;
    ToolProcessInfo info;
    status = executeCommand(argv, &output, &info);
    // A tool that never started left nothing to read; one that was killed
    // or hung is the runner's failure, whatever it printed before.
    if (info.processId == 0) {
        LOG_ERROR("cnaSetPortBeaconStatus: %s could not be started", kNicTool);
        return CNA_STATUS_ACCESS_DENIED;
    }
    if (status != CNA_STATUS_OK) return status;
    return hasBanner(output) ? CNA_STATUS_OK : CNA_STATUS_NIC_TOOL_NOT_FOUND;
}

// The parameters and the result record belong to the device library: they
// go through as they are, neither read nor checked here.
uint32_t runDiagLoopback(CNA_HANDLE portHandle, uint16_t parameter1, uint32_t parameter2, uint16_t parameter3,
                         uint32_t parameter4, uint16_t parameter5, uint16_t parameter6, void* result) {
    // Logged when refused, so not a prologue check; it comes before the handle.
    uint32_t status = checkLoopbackResult(result);
    if (status != CNA_STATUS_OK) return status;
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    status = getPortIndex(portHandle, &deviceNumber, &portIndex);
    if (status != CNA_STATUS_OK) return status;
    const platform::DeviceLibrary& library = zelLibrary();
    platform::DeviceHandle device(library);
    if (device.open(deviceNumber) != ZE_OK) return CNA_STATUS_SYSTEM_CALL_FAILED;
    if (library.runDiagLoopback == nullptr) return CNA_STATUS_SYSTEM_CALL_FAILED;
    uint32_t zelStatus = library.runDiagLoopback(device.get(), 0, parameter1, parameter2, parameter3, parameter4,
                                                 parameter5, parameter6,
                                                 static_cast<ZE_DIAG_LOOPBACK_RESULT*>(result));
    if (zelStatus != ZE_OK) {
        LOG_ERROR("ZERunDiagLoopback() returned error %u %s", zelStatus, zelErrorText(zelStatus));
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    return CNA_STATUS_OK;
}

}  // namespace cna::device
