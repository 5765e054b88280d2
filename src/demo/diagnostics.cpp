// Demo branches of the port test, beacon and diagnostic loopback exports.
#include "demo/diagnostics.h"

#include "cnaDemo.h"
#include "cnaDiagnostics.h"
#include "cnaPorts.h"
#include "propertiesKeys.h"

namespace cna::demo {

namespace {

// A port operation demo mode does not offer: the port is still resolved
// in the properties file, and its failure wins.
uint32_t portOperationNotOffered(CNA_HANDLE portHandle) {
    uint32_t adapter = 0;
    uint32_t port = 0;
    uint32_t status = getDemoPortIndex(portHandle, &adapter, &port);
    return status != CNA_STATUS_OK ? status : CNA_STATUS_NOT_SUPPORTED;
}

}  // namespace

// Not even the test settings or the port are looked at.
uint32_t startPortTest(CNA_HANDLE, CNA_TEST_CONFIG, CNA_HANDLE*) { return CNA_STATUS_NOT_SUPPORTED; }

// One beacon per adapter, kept under port 0.
uint32_t getPortBeaconStatus(CNA_HANDLE portHandle, uint32_t* state) {
    uint32_t adapter = 0;
    uint32_t port = 0;
    uint32_t status = getDemoPortIndex(portHandle, &adapter, &port);
    if (status != CNA_STATUS_OK) return status;
    uint32_t value = 0;
    status = cnaDemoGetU32(nullptr, keys::port(adapter, 0, "beacon"), &value);
    if (status != CNA_STATUS_OK) return status;
    *state = value != 0 ? CNA_BEACON_ON : CNA_BEACON_OFF;
    return CNA_STATUS_OK;
}

uint32_t setPortBeaconStatus(CNA_HANDLE portHandle, uint32_t) { return portOperationNotOffered(portHandle); }

uint32_t runDiagLoopback(CNA_HANDLE portHandle, uint16_t, uint32_t, uint16_t, uint32_t, uint16_t, uint16_t,
                         void* result) {
    // Logged when refused, so not a prologue check; it comes before the handle.
    uint32_t status = checkLoopbackResult(result);
    if (status != CNA_STATUS_OK) return status;
    return portOperationNotOffered(portHandle);
}

}  // namespace cna::demo
