// Network interfaces: the interface list, its classification and the
// single lookups by name and by port.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cnaDemo.h"
#include "propertiesKeys.h"
#include "cnaInterfaces.h"
#include "cnaUtil.h"
#include "eventLog.h"
#include "exportGuard.h"
#include "globals.h"
#include "netzelapi.h"

namespace cna {

namespace {

constexpr size_t kMaxInterfaceNameLength = sizeof(CNA_INTERFACE::name) - 1;

using PropertiesPtr = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

bool startsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text == '\0') return false;
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
            return false;
        }
    }
    return true;
}

// One record from the keys of a demo port. The getters clear their output
// before they look, so a missing key leaves its field zero; a text that is
// too long is kept cut to its field.
void readDemoInterface(AgentProperties* properties, uint32_t adapter, uint32_t port, CNA_INTERFACE* record) {
    cnaDemoGetMAC(properties, keys::port(adapter, port, "assigned.mac.address"), &record->currentMacAddress);
    cnaDemoGetMAC(properties, keys::port(adapter, port, "mac.address"), &record->permanentMacAddress);
    cnaDemoGetString(properties, keys::port(adapter, port, "Name"), record->name, sizeof record->name);
    cnaDemoGetString(properties, keys::port(adapter, port, "Description"), record->description,
                     sizeof record->description);
    cnaDemoGetString(properties, keys::port(adapter, port, "port.alias"), record->friendlyName,
                     sizeof record->friendlyName);
    cnaDemoGetU32(properties, keys::port(adapter, port, "ifindex"), &record->interfaceIndex);
    cnaDemoGetU32(properties, keys::port(adapter, port, "Status"), &record->status);
    cnaDemoGetU32(properties, keys::port(adapter, port, "IfType"), &record->interfaceType);
    record->portIndex = port;
    record->isVendorPort = 1;
    cnaDemoGetBool(properties, keys::port(adapter, port, "IsTeam"), &record->isTeam);
    cnaDemoGetBool(properties, keys::port(adapter, port, "IsVLAN"), &record->isVLAN);
    cnaDemoGetBool(properties, keys::port(adapter, port, "IsSlave"), &record->isSlave);
}

struct DemoPortPlace {
    uint32_t adapter;
    uint32_t port;
};

// Every (adapter, port) of the file in file order, handed to `visit` until
// it answers true; an adapter without a port count is skipped. 0, the
// adapter count's status, or 25 for a corrupt count.
template <class Visit>
uint32_t walkDemoPorts(AgentProperties* properties, Visit visit) {
    uint32_t adapterCount = 0;
    uint32_t status = readDemoAdapterCount(properties, &adapterCount);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t adapter = 0; adapter < adapterCount; ++adapter) {
        uint32_t portCount = 0;
        bool corrupt = false;
        if (readDemoPortCount(properties, adapter, &portCount, &corrupt) != CNA_STATUS_OK) {
            if (corrupt) return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
            continue;
        }
        for (uint32_t port = 0; port < portCount; ++port) {
            if (visit(adapter, port)) return CNA_STATUS_OK;
        }
    }
    return CNA_STATUS_OK;
}

// Every (adapter, port) of the file, in file order. The fill pass walks this
// list, so it can never write more records than were counted.
uint32_t listDemoPorts(AgentProperties* properties, std::vector<DemoPortPlace>* places) {
    return walkDemoPorts(properties, [places](uint32_t adapter, uint32_t port) {
        places->push_back({adapter, port});
        return false;
    });
}

uint32_t getDemoInterfaces(CNA_INTERFACE** interfaces, uint32_t* count) {
    PropertiesPtr properties(cnaDemoOpenProperties());
    if (!properties) return CNA_STATUS_OK;  // no file: an empty list
    std::vector<DemoPortPlace> places;
    uint32_t status = listDemoPorts(properties.get(), &places);
    if (status != CNA_STATUS_OK) return status;
    if (places.empty()) return CNA_STATUS_OK;

    auto* records = static_cast<CNA_INTERFACE*>(CoreMallocZeroed(places.size() * sizeof(CNA_INTERFACE)));
    if (records == nullptr) return CNA_STATUS_NO_MEMORY;
    for (size_t i = 0; i < places.size(); ++i) {
        readDemoInterface(properties.get(), places[i].adapter, places[i].port, &records[i]);
    }
    std::stable_sort(records, records + places.size(), [](const CNA_INTERFACE& a, const CNA_INTERFACE& b) {
        return a.interfaceIndex < b.interfaceIndex;
    });
    *interfaces = records;
    *count = static_cast<uint32_t>(places.size());
    return CNA_STATUS_OK;
}

uint32_t getInterfacesChecked(CNA_INTERFACE** interfaces, uint32_t* count) {
    if (interfaces == nullptr || count == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    *interfaces = nullptr;
    *count = 0;
    if (demoMode()) return getDemoInterfaces(interfaces, count);
    LOG_ERROR("cnaGetInterfaces: the interface list is not available outside demo mode");
    return CNA_STATUS_NOT_SUPPORTED;
}

// The interface list of one call, released with it.
struct InterfaceList {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;

    InterfaceList() = default;
    InterfaceList(const InterfaceList&) = delete;
    InterfaceList& operator=(const InterfaceList&) = delete;
    ~InterfaceList() { std::free(records); }
};

uint32_t getInterfaceChecked(const char* interfaceName, CNA_INTERFACE* interfaceRecord) {
    uint32_t status = beginInterfaceRecordGetter(interfaceName, interfaceRecord, sizeof *interfaceRecord);
    if (status != CNA_STATUS_OK) return status;

    InterfaceList list;
    status = getInterfacesChecked(&list.records, &list.count);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t i = 0; i < list.count; ++i) {
        if (std::strcmp(list.records[i].name, interfaceName) == 0) {
            *interfaceRecord = list.records[i];
            return CNA_STATUS_OK;
        }
    }
    return CNA_STATUS_NOT_FOUND;
}

bool sameAddress(const CNA_MACADDR& a, const CNA_MACADDR& b) { return std::memcmp(a.bytes, b.bytes, 6) == 0; }

// Of the interfaces that carry the port's addresses, only a vendor port
// that is neither team nor VLAN is the port's own; the last one listed wins.
uint32_t findPortInterface(uint32_t portHandle, CNA_INTERFACE* interfaceRecord) {
    CNA_MACADDR physical = {};
    CNA_MACADDR current = {};
    uint32_t status = cnaGetPhysicalMACAddress(portHandle, &physical);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getPortInterface: cnaGetPhysicalMACAddress() failed with error %u", status);
        return status;
    }
    status = cnaGetLocalAdminAddress(portHandle, &current);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getPortInterface: cnaGetLocalAdminAddress() failed with error %u", status);
        return status;
    }
    InterfaceList list;
    status = getInterfacesChecked(&list.records, &list.count);
    if (status != CNA_STATUS_OK) return status;
    status = CNA_STATUS_NOT_FOUND;
    for (uint32_t i = 0; i < list.count; ++i) {
        const CNA_INTERFACE& r = list.records[i];
        bool carries = sameAddress(r.permanentMacAddress, physical) || sameAddress(r.currentMacAddress, current);
        if (carries && r.isVendorPort && !r.isTeam && !r.isVLAN) {
            *interfaceRecord = r;
            status = CNA_STATUS_OK;
        }
    }
    return status;
}

}  // namespace

// ------------------------------------------------------------ helpers

bool isValidInterfaceName(const char* name) {
    if (name == nullptr) return false;
    size_t length = strnlen(name, kMaxInterfaceNameLength + 1);
    if (length == 0 || length > kMaxInterfaceNameLength) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c == 0x7f || c == '/') return false;
    }
    return true;
}

uint32_t beginInterfaceRecordGetter(const char* interfaceName, void* record, size_t recordSize) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (interfaceName == nullptr || record == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(record, 0, recordSize);
    if (!isValidInterfaceName(interfaceName)) return CNA_STATUS_OUT_OF_RANGE;
    return CNA_STATUS_OK;
}

ComponentClass classifyComponentId(const char* componentId) {
    if (componentId == nullptr) return {1, 0};
    if (startsWithNoCase(componentId, "pci")) return {0, startsWithNoCase(componentId, "pci\\ven_1d6a") ? 1u : 0u};
    if (startsWithNoCase(componentId, "TVVTIDP") || startsWithNoCase(componentId, "tv_vtidmp")) return {1, 1};
    return {1, 0};
}

uint32_t maxFrameSizeFromMtu(uint32_t mtu) {
    if (mtu < 1514 && 1514 - mtu < 50) return 1514;
    if (mtu < 9014 && 9014 - mtu < 50) return 9014;
    return mtu;
}

bool BoundedNameList::add(const std::string& name) {
    if (contains(name)) return false;
    if (names_.size() < limit_) {
        names_.push_back(name);
        return true;
    }
    if (std::find(dropped_.begin(), dropped_.end(), name) == dropped_.end()) dropped_.push_back(name);
    return false;
}

bool BoundedNameList::contains(const std::string& name) const {
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

uint32_t readDemoBoundedCount(AgentProperties* properties, const std::string& key, uint32_t limit, uint32_t* count,
                              bool* corrupt) {
    uint32_t value = 0;
    *corrupt = false;
    uint32_t status = cnaDemoGetU32(properties, key, &value);
    if (status != CNA_STATUS_OK) return status;
    if (value > limit) {
        LOG_ERROR("Corrupt properties file: %s=%u is more than %u", key.c_str(), value, limit);
        *corrupt = true;
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    }
    *count = value;
    return CNA_STATUS_OK;
}

uint32_t readDemoAdapterCount(AgentProperties* properties, uint32_t* count) {
    const std::string& key = keys::kAdapterCount;
    bool corrupt = false;
    return readDemoBoundedCount(properties, key, kDemoMaxAdapters, count, &corrupt);
}

uint32_t readDemoPortCount(AgentProperties* properties, uint32_t adapter, uint32_t* count, bool* corrupt) {
    return readDemoBoundedCount(properties, keys::adapter(adapter, "port.count"), kDemoMaxPortsPerAdapter, count,
                                corrupt);
}

uint32_t findDemoPortByInterfaceName(AgentProperties* properties, const char* interfaceName, uint32_t* adapter,
                                     uint32_t* port) {
    bool found = false;
    uint32_t status = walkDemoPorts(properties, [&](uint32_t a, uint32_t p) {
        char name[sizeof(CNA_INTERFACE::name)] = {};
        // A name cut to the buffer is not the port's name, so it never matches.
        if (cnaDemoGetString(properties, keys::port(a, p, "name"), name, sizeof name) != CNA_STATUS_OK) return false;
        if (std::strcmp(name, interfaceName) != 0) return false;
        *adapter = a;
        *port = p;
        found = true;
        return true;
    });
    if (status != CNA_STATUS_OK) return status;
    return found ? CNA_STATUS_OK : CNA_STATUS_NOT_FOUND;
}

uint32_t readDemoInterfacePort(const char* interfaceName, const DemoInterfacePortReader& read) {
    PropertiesPtr file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t adapter = 0;
    uint32_t port = 0;
    uint32_t status = findDemoPortByInterfaceName(file.get(), interfaceName, &adapter, &port);
    if (status != CNA_STATUS_OK) return status;
    return read(file.get(), adapter, port);
}

uint32_t getPortInterface(uint32_t portHandle, CNA_INTERFACE* interfaceRecord) {
    if (interfaceRecord == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return guardedWithSnapshot([&] { return findPortInterface(portHandle, interfaceRecord); });
}

uint32_t getDeviceAttrFromGUID(const char* interfaceGuid, CNA_DEVICE_ATTR* attributes) {
    if (interfaceGuid == nullptr || attributes == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(attributes, 0, sizeof *attributes);
    LOG_ERROR("getDeviceAttrFromGUID(%s): the network configuration is not available", interfaceGuid);
    return CNA_STATUS_NOT_SUPPORTED;
}

// ------------------------------------------------------------ exports

extern "C" {

CNA_EXPORT uint32_t cnaGetInterfaces(CNA_INTERFACE** interfaces, uint32_t* count) {
    return guardedWithSnapshot([&] { return getInterfacesChecked(interfaces, count); });
}

CNA_EXPORT uint32_t cnaGetInterface(const char* interfaceName, CNA_INTERFACE* interfaceRecord) {
    return guardedWithSnapshot([&] { return getInterfaceChecked(interfaceName, interfaceRecord); });
}

}  // extern "C"

}  // namespace cna
