// The DCBX state in force on a port, as the driver negotiated it with the
// link partner: whether DCBX is operational, and the class of service,
// priority group and bandwidth that FCoE traffic gets. Only real adapters
// negotiate, so demo mode has no answer.
#include "demo/portDcbx.h"
#include "device/portDcbx.h"
#include "eventLog.h"
#include "exportCall.h"

namespace cna {

namespace {

// Every call is traced, before anything is checked.
void traceCall(const char* exportName) { LOG_DEBUG("%s()", exportName); }

}  // namespace

}  // namespace cna

// ---- exports ---------------------------------------------------------------

extern "C" {

CNA_EXPORT uint32_t cnaGetOperDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    cna::traceCall("cnaGetOperDCBXEnabled");
    return cna::Export("cnaGetOperDCBXEnabled")
        .require(enabled)
        .clear(enabled)
        .port(portHandle)
        .dispatch(cna::demo::getOperDCBXEnabled, cna::device::getOperDCBXEnabled, portHandle, enabled);
}

CNA_EXPORT uint32_t cnaGetOperBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config) {
    cna::traceCall("cnaGetOperBandwidthConfig");
    return cna::Export("cnaGetOperBandwidthConfig")
        .require(config)
        .clear(config)
        .port(portHandle)
        .dispatch(cna::demo::getOperBandwidthConfig, cna::device::getOperBandwidthConfig, portHandle, config);
}

}  // extern "C"
