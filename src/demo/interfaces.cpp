// Demo branches of the interface exports: every port of the properties
// file is an interface, listed in the order of its interface index.
#include "demo/interfaces.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "cnaAdapters.h"
#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "cnaUtil.h"
#include "propertiesKeys.h"

namespace cna::demo {

namespace {

using Properties = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

// One record from the keys of a demo port. The getters clear their output
// before they look, so a missing key leaves its field zero; a text that is
// too long is kept cut to its field.
void readInterface(AgentProperties* properties, const DemoPort& place, CNA_INTERFACE* record) {
    cnaDemoGetMAC(properties, place.key("assigned.mac.address"), &record->currentMacAddress);
    cnaDemoGetMAC(properties, place.key("mac.address"), &record->permanentMacAddress);
    cnaDemoGetString(properties, place.key("Name"), record->name, sizeof record->name);
    cnaDemoGetString(properties, place.key("Description"), record->description, sizeof record->description);
    cnaDemoGetString(properties, place.key("port.alias"), record->friendlyName, sizeof record->friendlyName);
    cnaDemoGetU32(properties, place.key("ifindex"), &record->interfaceIndex);
    cnaDemoGetU32(properties, place.key("Status"), &record->status);
    cnaDemoGetU32(properties, place.key("IfType"), &record->interfaceType);
    record->portIndex = place.port;
    record->isVendorPort = 1;
    cnaDemoGetBool(properties, place.key("IsTeam"), &record->isTeam);
    cnaDemoGetBool(properties, place.key("IsVLAN"), &record->isVLAN);
    cnaDemoGetBool(properties, place.key("IsSlave"), &record->isSlave);
}

// Every port of the file, in file order. The fill pass walks this list, so
// it can never write more records than were counted.
uint32_t listPorts(AgentProperties* properties, std::vector<DemoPort>* places) {
    return forEachDemoPort(properties, [places](uint32_t adapter, uint32_t port) {
        places->push_back({adapter, port});
        return false;
    });
}

uint32_t findPortByInterfaceName(AgentProperties* properties, const char* interfaceName, DemoPort* place) {
    bool found = false;
    uint32_t status = forEachDemoPort(properties, [&](uint32_t adapter, uint32_t port) {
        char name[sizeof(CNA_INTERFACE::name)] = {};
        // A name cut to the buffer is not the port's name, so it never matches.
        if (cnaDemoGetString(properties, keys::port(adapter, port, "name"), name, sizeof name) != CNA_STATUS_OK) {
            return false;
        }
        if (std::strcmp(name, interfaceName) != 0) return false;
        *place = {adapter, port};
        found = true;
        return true;
    });
    if (status != CNA_STATUS_OK) return status;
    return found ? CNA_STATUS_OK : CNA_STATUS_NOT_FOUND;
}

}  // namespace

uint32_t getInterfaces(CNA_INTERFACE** interfaces, uint32_t* count) {
    Properties properties(cnaDemoOpenProperties());
    if (!properties) return CNA_STATUS_OK;  // no file: an empty list
    std::vector<DemoPort> places;
    uint32_t status = listPorts(properties.get(), &places);
    if (status != CNA_STATUS_OK) return status;
    if (places.empty()) return CNA_STATUS_OK;

    CallerBlock<CNA_INTERFACE> records = allocateCallerRecords<CNA_INTERFACE>(places.size());
    if (!records) return CNA_STATUS_NO_MEMORY;
    for (size_t i = 0; i < places.size(); ++i) readInterface(properties.get(), places[i], &records.get()[i]);
    std::stable_sort(records.get(), records.get() + places.size(), [](const CNA_INTERFACE& a, const CNA_INTERFACE& b) {
        return a.interfaceIndex < b.interfaceIndex;
    });
    *interfaces = records.release();
    *count = static_cast<uint32_t>(places.size());
    return CNA_STATUS_OK;
}

uint32_t getInterface(const char* interfaceName, CNA_INTERFACE* interfaceRecord) {
    CNA_INTERFACE* listed = nullptr;
    uint32_t count = 0;
    uint32_t status = getInterfaces(&listed, &count);
    CallerBlock<CNA_INTERFACE> records(listed);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(records.get()[i].name, interfaceName) == 0) {
            *interfaceRecord = records.get()[i];
            return CNA_STATUS_OK;
        }
    }
    return CNA_STATUS_NOT_FOUND;
}

uint32_t readInterfacePort(const char* interfaceName, const InterfacePortReader& read) {
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    DemoPort place;
    uint32_t status = findPortByInterfaceName(file.get(), interfaceName, &place);
    if (status != CNA_STATUS_OK) return status;
    return read(file.get(), place);
}

}  // namespace cna::demo
