// Port identity, link state, enable state, and the port properties record
// that gathers all of a port's settings in one call.
#include "demo/portProperties.h"
#include "device/portProperties.h"
#include "exportCall.h"
#include "netzelapi.h"

// ---- exports ---------------------------------------------------------------

// Outside demo mode none of these looks at the handle, so none names it for
// the prologue: the demo branches resolve it through the file themselves.
extern "C" {

CNA_EXPORT uint32_t cnaGetPhysicalMACAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    return cna::Export("cnaGetPhysicalMACAddress")
        .require(macAddress)
        .dispatch(cna::demo::getPhysicalMACAddress, cna::normalBranchMissing, portHandle, macAddress);
}

CNA_EXPORT uint32_t cnaGetLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    return cna::Export("cnaGetLocalAdminAddress")
        .require(macAddress)
        .dispatch(cna::demo::getLocalAdminAddress, cna::normalBranchMissing, portHandle, macAddress);
}

CNA_EXPORT uint32_t cnaGetPortBandwidth(CNA_HANDLE portHandle, uint32_t* bandwidth) {
    return cna::Export("cnaGetPortBandwidth")
        .require(bandwidth)
        .dispatch(cna::demo::getPortBandwidth, cna::normalBranchMissing, portHandle, bandwidth);
}

CNA_EXPORT uint32_t cnaGetLinkProperties(CNA_HANDLE portHandle, LinkProperties* link) {
    return cna::Export("cnaGetLinkProperties")
        .require(link)
        .clear(link)
        .dispatch(cna::demo::getLinkProperties, cna::normalBranchMissing, portHandle, link);
}

CNA_EXPORT uint32_t cnaGetChecksumOffloadCapabilities(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CAPS* capabilities) {
    return cna::Export("cnaGetChecksumOffloadCapabilities")
        .require(capabilities)
        .dispatch(cna::demo::getChecksumOffloadCapabilities, cna::device::getChecksumOffloadCapabilities, portHandle,
                  capabilities);
}

CNA_EXPORT uint32_t cnaGetPortEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return cna::Export("cnaGetPortEnabled")
        .require(enabled)
        .dispatch(cna::demo::getPortEnabled, cna::normalBranchMissing, portHandle, enabled);
}

CNA_EXPORT uint32_t cnaSetPortEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return cna::Export("cnaSetPortEnabled")
        .dispatch(cna::demo::setPortEnabled, cna::normalBranchMissing, portHandle, enable);
}

CNA_EXPORT uint32_t cnaGetPortProperties(CNA_HANDLE portHandle, PortProperties* properties) {
    return cna::Export("cnaGetPortProperties")
        .require(properties)
        .clear(properties)
        .dispatch(cna::demo::getPortProperties, cna::normalBranchMissing, portHandle, properties);
}

}  // extern "C"
