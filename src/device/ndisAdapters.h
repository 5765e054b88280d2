// The NDIS view of the host's interfaces for one call: the NDIS instance of
// each interface GUID, its current and permanent MAC addresses and its VLAN
// id. Each NDIS class is enumerated once, over one WMI connection, the
// first time an answer needs it; the answers are those of the shared NDIS
// queries keyed by device GUID (getNDisInstanceNameFromDeviceGUID and its
// siblings), with their statuses and log lines, at the cost of a lookup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cnaWMI.h"

namespace cna::device {

class NdisAdapters {
public:
    // The NDIS instance name of the interface: 0; 2 when it has 256
    // characters or more; 5 when no instance has the GUID; 24 when the
    // enumeration fails; or the connection's status.
    uint32_t instanceName(std::string_view guid, std::string* name);

    // Six address bytes into `address`, left as they were when the object
    // lacks them; 24 when the interface has no object of the class.
    uint32_t currentAddress(std::string_view guid, uint8_t* address);
    uint32_t permanentAddress(std::string_view guid, uint8_t* address);

    // The low 16 bits of NdisVlanId, left as it was when that does not read.
    uint32_t vlanId(std::string_view guid, uint16_t* vlanId);

private:
    // The objects of one NDIS class by lower-case instance name (the first
    // of a name), or the status of the enumeration.
    struct ClassObjects {
        bool loaded = false;
        uint32_t status = 0;
        std::unordered_map<std::string, WmiObject> byInstanceName;
    };
    struct Adapter {
        std::string instanceName;
        uint32_t status = 0;  // 0, or 2 for a name that does not fit
    };

    uint32_t connect();
    uint32_t loadAdapters();
    const ClassObjects& objectsOf(const char* className, ClassObjects* objects);
    uint32_t objectOf(std::string_view guid, const char* className, ClassObjects* objects, WmiObject* object);
    uint32_t readAddress(std::string_view guid, const char* className, const char* embedded, ClassObjects* objects,
                         uint8_t* address);

    WmiConnection connection_;
    bool connectTried_ = false;
    uint32_t connectStatus_ = 0;

    bool adaptersLoaded_ = false;
    uint32_t adaptersStatus_ = 0;
    // The enumeration ended at an object it could not read: GUIDs not met
    // before it are answered with 24.
    bool adaptersCut_ = false;
    std::unordered_map<std::string, Adapter> adapterByGuid_;  // lower case

    ClassObjects current_;
    ClassObjects permanent_;
    ClassObjects vlans_;
};

}  // namespace cna::device
