// Opening and closing ports, and the parameter support masks.
#include <cstring>

#include "cnaHandles.h"
#include "cnaInterfaces.h"
#include "cnaPorts.h"
#include "demo/portOpen.h"
#include "device/portOpen.h"
#include "exportCall.h"
#include "netzelapi.h"

namespace cna {

namespace {

// The interface record of that name, from the interface list.
uint32_t findInterfaceByName(const char* interfaceName, CNA_INTERFACE* found) {
    CNA_INTERFACE* interfaces = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetInterfaces(&interfaces, &count);
    if (status != CNA_STATUS_OK) return status;
    status = CNA_STATUS_NOT_FOUND;
    for (uint32_t i = 0; interfaces != nullptr && i < count; ++i) {
        if (std::strcmp(interfaces[i].name, interfaceName) == 0) {
            *found = interfaces[i];
            status = CNA_STATUS_OK;
            break;
        }
    }
    if (interfaces != nullptr) cnaFreeMem(interfaces);
    return status;
}

// Built on the interface list and the open by MAC address, so it takes
// whatever mode those two work in.
uint32_t openPortByIfName(const char* interfaceName, CNA_HANDLE* portHandle) {
    uint32_t status = initPortNumbers();
    if (status != CNA_STATUS_OK) return status;
    CNA_INTERFACE found;
    status = findInterfaceByName(interfaceName, &found);
    if (status != CNA_STATUS_OK) return status;
    if (!found.isVendorPort) return CNA_STATUS_NOT_VENDOR_PORT;
    if (found.isTeam || found.isVLAN) return CNA_STATUS_NOT_FOR_PORT_TYPE;
    uint32_t first = cnaOpenPortByPhysMACAddr(found.permanentMacAddress, portHandle);
    if (first == CNA_STATUS_OK) return CNA_STATUS_OK;
    if (cnaOpenPortByPhysMACAddr(found.currentMacAddress, portHandle) == CNA_STATUS_OK) return CNA_STATUS_OK;
    return first;
}

// The handle check has seen a port; the removal checks the kind again in
// its own locked step, so a number closed and issued again in between is
// never taken for this one.
uint32_t closePort(CNA_HANDLE portHandle) { return cnaRemoveHandleOfKind(HANDLE_KIND_PORT, portHandle); }

// The masks depend on the operating system only; the handle is not looked at.
uint32_t getCNAParamSupportInfo(CNA_HANDLE portHandle, CNA_PARAM_SUPPORT_INFO* supportInfo) {
    (void)portHandle;
    uint32_t mask = osSupportsExtendedOffloads() ? 0x19FFFu : 0x19403u;
    supportInfo->paramMask1 = mask;
    supportInfo->paramMask2 = mask;
    return CNA_STATUS_OK;
}

}  // namespace

}  // namespace cna

// ---- exports ---------------------------------------------------------------

extern "C" {

CNA_EXPORT uint32_t cnaOpenPortByAdapter(CNA_HANDLE adapterHandle, uint32_t portIndex, CNA_HANDLE* portHandle) {
    return cna::Export("cnaOpenPortByAdapter")
        .require(portHandle)
        .dispatch(cna::demo::openPortByAdapter, cna::device::openPortByAdapter, adapterHandle, portIndex, portHandle);
}

CNA_EXPORT uint32_t cnaOpenPortByPhysMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* portHandle) {
    return cna::Export("cnaOpenPortByPhysMACAddr")
        .require(portHandle)
        .dispatch(cna::demo::openPortByPhysMACAddr, cna::device::openPortByPhysMACAddr, macAddress, portHandle);
}

CNA_EXPORT uint32_t cnaOpenPortByPortWWN(CNA_WWN portWWN, CNA_HANDLE* portHandle) {
    return cna::Export("cnaOpenPortByPortWWN")
        .require(portHandle)
        .dispatch(cna::demo::openPortByPortWWN, cna::device::openPortByPortWWN, portWWN, portHandle);
}

// A name that cannot be an interface's is refused before any lookup.
CNA_EXPORT uint32_t cnaOpenPortByIfName(const char* interfaceName, CNA_HANDLE* portHandle) {
    return cna::Export("cnaOpenPortByIfName")
        .require(portHandle, interfaceName)
        .inRange(cna::isValidInterfaceName(interfaceName))
        .run(cna::openPortByIfName, interfaceName, portHandle);
}

CNA_EXPORT uint32_t cnaClosePort(CNA_HANDLE portHandle) {
    return cna::Export("cnaClosePort").port(portHandle).run(cna::closePort, portHandle);
}

CNA_EXPORT uint32_t cnaGetCNAParamSupportInfo(CNA_HANDLE portHandle, CNA_PARAM_SUPPORT_INFO* supportInfo) {
    return cna::Export("cnaGetCNAParamSupportInfo")
        .withoutLoadedCheck()
        .require(supportInfo)
        .clear(supportInfo)
        .run(cna::getCNAParamSupportInfo, portHandle, supportInfo);
}

}  // extern "C"
