// Normal branches of the port test, beacon and diagnostic loopback exports.
#include "device/diagnostics.h"

#include "cnaDiagnostics.h"
#include "cnaPorts.h"
#include "exportCall.h"

namespace cna::device {

namespace {

uint32_t resolvePort(CNA_HANDLE portHandle) {
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    return getPortIndex(portHandle, &deviceNumber, &portIndex);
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

// The parameters go to the device library as they are.
uint32_t runDiagLoopback(CNA_HANDLE portHandle, uint16_t, uint32_t, uint16_t, uint32_t, uint16_t, uint16_t,
                         void* result) {
    // Logged when refused, so not a prologue check; it comes before the handle.
    uint32_t status = checkLoopbackResult(result);
    if (status != CNA_STATUS_OK) return status;
    status = resolvePort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    return normalBranchMissingAnswer("cnaRunDiagLoopback");
}

}  // namespace cna::device
