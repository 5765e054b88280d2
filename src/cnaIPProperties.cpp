// The IP configuration of one network interface, handed out as one block.
#include "cnaInterfaces.h"
#include "demo/ipProperties.h"
#include "device/ipProperties.h"
#include "exportCall.h"
#include "netzelapi.h"

extern "C" {

// Argument errors come before the loaded check; a name that cannot be an
// interface's leaves no block.
CNA_EXPORT uint32_t cnaGetIPProperties(const char* interfaceName, CNA_IP_PROPERTIES** properties) {
    return cna::Export("cnaGetIPProperties")
        .require(interfaceName, properties)
        .argumentsBeforeLoaded()
        .clear(properties)
        .inRangeAfterClear(cna::isValidInterfaceName(interfaceName))
        .dispatch(cna::demo::getIPProperties, cna::device::getIPProperties, interfaceName, properties);
}

}  // extern "C"
