// The readiness waits: the same in both modes, and answered without a
// loaded library too.
#include "device/portInstanceNames.h"
#include "exportCall.h"
#include "netzelapi.h"

extern "C" {

CNA_EXPORT uint32_t waitForPortReadyWithPortHandle(CNA_HANDLE portHandle) {
    return cna::Export("waitForPortReadyWithPortHandle")
        .withoutLoadedCheck()
        .run(cna::waitForPortReadyWithPortHandle, portHandle);
}

// The name goes into WMI queries: only a name that can be an instance's.
CNA_EXPORT uint32_t waitForPortReadyWithWmiIFInstance(const char* instanceName) {
    return cna::Export("waitForPortReadyWithWmiIFInstance")
        .withoutLoadedCheck()
        .require(instanceName)
        .inRange(cna::isValidWmiInstanceName(instanceName))
        .run(cna::waitForPortReadyWithWmiIFInstance, instanceName);
}

}  // extern "C"
