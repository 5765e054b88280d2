// The DCBX state in force on a port, as the driver negotiated it with the
// link partner: whether DCBX is operational, and the class of service,
// priority group and bandwidth that FCoE traffic gets. Only real adapters
// negotiate, so demo mode has no answer.
#include <cstring>

#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "globals.h"

namespace cna {

namespace {

uint32_t demoHasNoDcbxState(uint32_t portHandle) {
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    return status != CNA_STATUS_OK ? status : CNA_STATUS_NOT_SUPPORTED;
}

}  // namespace

extern "C" {

CNA_EXPORT uint32_t cnaGetOperDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    LOG_DEBUG("cnaGetOperDCBXEnabled()");
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (enabled == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *enabled = 0;
    if (demoMode()) return demoHasNoDcbxState(portHandle);
    uint32_t status = checkPortPlace(portHandle);
    if (status != CNA_STATUS_OK) return status;
    return REAL_PORT_BACK_END_MISSING("cnaGetOperDCBXEnabled");
}

CNA_EXPORT uint32_t cnaGetOperBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config) {
    LOG_DEBUG("cnaGetOperBandwidthConfig()");
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (config == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(config, 0, sizeof *config);
    if (demoMode()) return demoHasNoDcbxState(portHandle);
    uint32_t status = checkPortPlace(portHandle);
    if (status != CNA_STATUS_OK) return status;
    LOG_DEBUG("cnaGetOperBandwidthConfig() getPortIndex passed");
    return REAL_PORT_BACK_END_MISSING("cnaGetOperBandwidthConfig");
}

}  // extern "C"

}  // namespace cna
