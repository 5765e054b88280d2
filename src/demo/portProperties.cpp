// Demo branches of the port identity, link state, enable state and port
// properties exports.
#include "demo/portProperties.h"

#include <memory>

#include "cnaDemo.h"
#include "cnaPorts.h"

namespace cna::demo {

namespace {

using Properties = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

// The same figure, 10 Gbit/s, for every demo port that resolves. It is not read from the file, so
// it can differ from the port's "link.speed" key.
constexpr uint32_t kPortBandwidthMbps = 10000;

uint32_t readDemoMac(uint32_t portHandle, std::string_view suffix, CNA_MACADDR* macAddress) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoGetMAC(nullptr, place.key(suffix), macAddress);
}

// The first key that cannot be read ends the reading; fields read before
// it keep their values.
uint32_t readDemoLink(const DemoPort& place, LinkProperties* link) {
    // One open file serves all four reads, and the smart pointer closes it on every return path.
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t status = cnaDemoGetU64(file.get(), place.key("link.speed"), &link->speed);
    if (status == CNA_STATUS_OK) status = cnaDemoGetU32(file.get(), place.key("link.status"), &link->status);
    if (status == CNA_STATUS_OK) status = cnaDemoGetU32(file.get(), place.key("link.duplex"), &link->duplex);
    if (status == CNA_STATUS_OK)
        status = cnaDemoGetBool(file.get(), place.key("link.flowControlEnabled"), &link->flowControlEnabled);
    return status;
}

}  // namespace

uint32_t getPhysicalMACAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    return readDemoMac(portHandle, "mac.address", macAddress);
}

uint32_t getLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    // This is the key that setLocalAdminAddress in portSettings.cpp writes, so an address set
    // there is read back here; "mac.address" is not affected by it.
    return readDemoMac(portHandle, "assigned.mac.address", macAddress);
}

uint32_t getPortBandwidth(CNA_HANDLE portHandle, uint32_t* bandwidth) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    *bandwidth = kPortBandwidthMbps;
    return CNA_STATUS_OK;
}

uint32_t getLinkProperties(CNA_HANDLE portHandle, LinkProperties* link) {
    DemoPort place;
    // The handle is resolved before the file is opened, so a bad handle is reported ahead of
    // CNA_STATUS_ACCESS_DENIED.
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    return readDemoLink(place, link);
}

uint32_t getChecksumOffloadCapabilities(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CAPS* capabilities) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    // The lists are constants shared by all demo ports; the handle only decides whether the call
    // succeeds.
    fillChecksumCapabilities(capabilities, {1, 5}, {1, 2, 3, 4, 5});
    return CNA_STATUS_OK;
}

uint32_t getPortEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    uint32_t value = 0;
    status = cnaDemoGetU32(nullptr, place.key("Status"), &value);
    if (status != CNA_STATUS_OK) return status;
    // 1 enabled; 2 and 3 disabled; any other value is no answer.
    if (value == 1) {
        *enabled = 1;
    } else if (value == 2 || value == 3) {
        *enabled = 0;
    } else {
        // The key was read but its number has no meaning here: a stored 3 gives *enabled = 0,
        // while a stored 0 or 4 ends here and leaves *enabled as it was.
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    }
    return CNA_STATUS_OK;
}

uint32_t setPortEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    // Any nonzero byte counts as enable, so 7 is stored as 1. Disabling stores 2, which also
    // replaces an earlier 3; getPortEnabled reads both as disabled.
    return cnaDemoSetU32(nullptr, place.key("Status"), enable ? 1 : 2, 0);
}

uint32_t getPortProperties(CNA_HANDLE portHandle, PortProperties* properties) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    // The resolved place is not used further: resolving only makes sure the handle leads to a demo
    // port before fillPortProperties, which takes the handle itself, is called.
    return fillPortProperties(portHandle, properties);
}

}  // namespace cna::demo
