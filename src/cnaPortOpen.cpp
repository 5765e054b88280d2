// Opening and closing ports, and the parameter support masks.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cnaAdapters.h"
#include "exportCall.h"
#include "addressText.h"
#include "cnaDemo.h"
#include "propertiesKeys.h"
#include "cnaHandles.h"
#include "cnaPorts.h"
#include "eventLog.h"
#include "globals.h"
#include "netzelapi.h"

namespace cna {

namespace {

using Properties = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

// A demo port's record: identity from the file, place as found there.
uint32_t addDemoPortHandle(const char* serial, const CNA_MACADDR& mac, const CNA_WWN& wwpn, uint32_t adapter,
                           uint32_t port, uint32_t* portHandle) {
    PortData record{};
    std::strncpy(record.serialNumber, serial, sizeof record.serialNumber - 1);
    record.portPhysAddr = mac;
    std::memset(record.portPhysAddr.bytes + 6, 0, 2);
    record.wwpn = wwpn;
    record.demoAdapterNumber = adapter;
    record.demoPortNumber = port;
    // The port's index on its adapter is its port number: a port that has
    // to be entered into the file again lands in its own slot, instead of
    // overwriting port 0's serial and address.
    record.portIndex = port;
    return cnaAddHandleRecord(HANDLE_KIND_PORT, record, portHandle);
}

uint32_t demoOpenByAdapter(uint32_t adapterHandle, uint32_t portIndex, uint32_t* portHandle) {
    uint32_t adapter = 0;
    uint32_t status = getDemoAdapterIndex(adapterHandle, &adapter);
    if (status != CNA_STATUS_OK) return status;
    CNA_ADAPTER_PROPERTIES properties;
    status = cnaGetAdapterProperties(adapterHandle, &properties);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaGetAdapterProperties() failed with error %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
        return status;
    }
    if (portIndex >= properties.portCount) {
        LOG_DEBUG("cnaOpenPortByAdapter() index %u does not match portcount %u", portIndex, properties.portCount);
        return CNA_STATUS_NOT_FOUND;
    }
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    CNA_MACADDR mac;
    status = cnaDemoGetMAC(file.get(), keys::port(adapter, portIndex, "mac.address"), &mac);
    if (status != CNA_STATUS_OK) return status;
    CNA_WWN wwpn;
    status = cnaDemoGetWWN(file.get(), keys::fcPort(adapter, portIndex, "wwpn"), &wwpn);
    if (status != CNA_STATUS_OK) return status;
    return addDemoPortHandle(properties.serialNumber, mac, wwpn, adapter, portIndex, portHandle);
}

uint32_t demoOpenByMac(const CNA_MACADDR& wanted, uint32_t* portHandle) {
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t count = 0;
    uint32_t status = demoReadAdapterCount(file.get(), &count);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t adapter = 0; adapter < count; ++adapter) {
        uint32_t ports = 0;
        status = demoReadPortCount(file.get(), adapter, &ports);
        if (status != CNA_STATUS_OK) return status;
        for (uint32_t port = 0; port < ports; ++port) {
            CNA_MACADDR mac;
            CNA_WWN wwpn;
            if (cnaDemoGetMAC(file.get(), keys::port(adapter, port, "mac.address"), &mac) != CNA_STATUS_OK) continue;
            if (cnaDemoGetWWN(file.get(), keys::fcPort(adapter, port, "wwpn"), &wwpn) != CNA_STATUS_OK) continue;
            if (!sameMac(mac, wanted)) continue;
            char serial[32];
            status = cnaDemoGetString(file.get(), keys::port(adapter, 0, "serial"), serial, sizeof serial);
            if (status != CNA_STATUS_OK) return status;
            return addDemoPortHandle(serial, mac, wwpn, adapter, port, portHandle);
        }
    }
    return CNA_STATUS_NOT_FOUND;
}

uint32_t demoOpenByWwn(const CNA_WWN& wanted, uint32_t* portHandle) {
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t count = 0;
    uint32_t status = demoReadAdapterCount(file.get(), &count);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t adapter = 0; adapter < count; ++adapter) {
        char serial[32];
        status = cnaDemoGetString(file.get(), keys::port(adapter, 0, "serial"), serial, sizeof serial);
        if (status != CNA_STATUS_OK) return status;
        uint32_t ports = 0;
        status = demoReadPortCount(file.get(), adapter, &ports);
        if (status != CNA_STATUS_OK) return status;
        for (uint32_t port = 0; port < ports; ++port) {
            CNA_WWN wwpn;
            if (cnaDemoGetWWN(file.get(), keys::fcPort(adapter, port, "wwpn"), &wwpn) != CNA_STATUS_OK) continue;
            if (std::memcmp(wwpn.bytes, wanted.bytes, sizeof wwpn.bytes) != 0) continue;
            CNA_MACADDR mac;
            if (cnaDemoGetMAC(file.get(), keys::port(adapter, port, "mac.address"), &mac) != CNA_STATUS_OK) continue;
            return addDemoPortHandle(serial, mac, wwpn, adapter, port, portHandle);
        }
    }
    return CNA_STATUS_NOT_FOUND;
}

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

// What every open of a demo port does before its search: the mode, one
// snapshot of the file for the whole open, the port numbers.
template <class Open>
uint32_t openDemoPort(const char* exportName, Open open) {
    if (!demoMode()) return notSupportedOutsideDemo(exportName);
    PropertiesCallScope scope;
    uint32_t status = initPortNumbers();
    if (status != CNA_STATUS_OK) return status;
    return open();
}

}  // namespace

extern "C" {

CNA_EXPORT uint32_t cnaOpenPortByAdapter(CNA_HANDLE adapterHandle, uint32_t portIndex, CNA_HANDLE* portHandle) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (portHandle == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return openDemoPort("cnaOpenPortByAdapter",
                        [&] { return demoOpenByAdapter(adapterHandle, portIndex, portHandle); });
}

CNA_EXPORT uint32_t cnaOpenPortByPhysMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* portHandle) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (portHandle == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return openDemoPort("cnaOpenPortByPhysMACAddr", [&] { return demoOpenByMac(macAddress, portHandle); });
}

CNA_EXPORT uint32_t cnaOpenPortByPortWWN(CNA_WWN portWWN, CNA_HANDLE* portHandle) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (portHandle == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return openDemoPort("cnaOpenPortByPortWWN", [&] { return demoOpenByWwn(portWWN, portHandle); });
}

// Built on the interface list and the open by MAC address, so it takes
// whatever mode those two work in.
CNA_EXPORT uint32_t cnaOpenPortByIfName(const char* interfaceName, CNA_HANDLE* portHandle) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (portHandle == nullptr || interfaceName == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    PropertiesCallScope scope;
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

// The lookup and the removal check the kind; the removal does so again in
// its own locked step, so a number closed and issued again in between is
// never taken for this one.
CNA_EXPORT uint32_t cnaClosePort(CNA_HANDLE portHandle) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (cnaFindHandle(HANDLE_KIND_PORT, portHandle, nullptr) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    return cnaRemoveHandleOfKind(HANDLE_KIND_PORT, portHandle);
}

CNA_EXPORT uint32_t cnaGetCNAParamSupportInfo(CNA_HANDLE portHandle, CNA_PARAM_SUPPORT_INFO* supportInfo) {
    (void)portHandle;
    if (supportInfo == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    supportInfo->paramMask1 = 0;
    supportInfo->paramMask2 = 0;
    uint32_t mask = osSupportsExtendedOffloads() ? 0x19FFFu : 0x19403u;
    supportInfo->paramMask1 = mask;
    supportInfo->paramMask2 = mask;
    return CNA_STATUS_OK;
}

}  // extern "C"

}  // namespace cna
