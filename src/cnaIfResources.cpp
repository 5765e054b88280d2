// The hardware and the driver behind a network interface.
#include "cnaInterfaces.h"
#include "demo/ifResources.h"
#include "device/ifResources.h"
#include "exportCall.h"
#include "netzelapi.h"

extern "C" {

// A name that cannot be an interface's leaves the record cleared.
CNA_EXPORT uint32_t cnaGetIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources) {
    return cna::Export("cnaGetIfResources")
        .require(interfaceName, resources)
        .clear(resources)
        .inRangeAfterClear(cna::isValidInterfaceName(interfaceName))
        .dispatch(cna::demo::getIfResources, cna::device::getIfResources, interfaceName, resources);
}

CNA_EXPORT uint32_t cnaGetIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver) {
    return cna::Export("cnaGetIfDriver")
        .require(interfaceName, driver)
        .clear(driver)
        .inRangeAfterClear(cna::isValidInterfaceName(interfaceName))
        .dispatch(cna::demo::getIfDriver, cna::device::getIfDriver, interfaceName, driver);
}

}  // extern "C"
