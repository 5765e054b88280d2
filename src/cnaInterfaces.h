// Network interfaces: the helpers behind the interface list, the IP
// properties and the interface resources that other modules use too
// (ports, teams, port tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "netzelapi.h"

namespace cna {

struct AgentProperties;

// Interface names reach queries and paths, so only names that can be an
// interface's name are taken: 1 to 127 characters (they must fit the
// record's name field), printable and without blanks, no "/", and not
// "." or "..". Callers answer CNA_STATUS_OUT_OF_RANGE (9) for others.
bool isValidInterfaceName(const char* name);

// The checks that open a getter filling a record for an interface name, in
// their order: the library loaded (11), both pointers given (1), the record
// cleared, the name valid (9). 0 when the getter goes on.
uint32_t beginInterfaceRecordGetter(const char* interfaceName, void* record, size_t recordSize);

// The interface of an open vendor port: the last listed vendor port, not a
// team or VLAN, whose permanent address equals the port's physical address
// or whose current address equals the port's current address.
// 0, 5 (no such interface), or the status of the address reads or of the
// enumeration.
uint32_t getPortInterface(uint32_t portHandle, CNA_INTERFACE* interfaceRecord);

// What the host's configuration says about an interface GUID. The record is
// cleared first. 1 for a null argument, 5 when no network component has that
// GUID, 14 for a registry failure.
uint32_t getDeviceAttrFromGUID(const char* interfaceGuid, CNA_DEVICE_ATTR* attributes);

// Classification of a network component by its component id (case is not
// significant): PCI functions of the vendor are vendor and physical, the
// teaming driver's devices vendor and virtual, other PCI functions physical,
// anything else virtual.
struct ComponentClass {
    uint32_t isVirtual;
    uint32_t isVendor;
};
ComponentClass classifyComponentId(const char* componentId);

// Frame size reported for an MTU: MTUs just below the two usual frame sizes
// (by less than 50) are rounded up to them.
uint32_t maxFrameSizeFromMtu(uint32_t mtu);

// A list of distinct names that keeps the first `limit` names and counts
// the distinct names it had to drop, so that the caller can log them.
class BoundedNameList {
public:
    explicit BoundedNameList(size_t limit) : limit_(limit) {}
    // False when the name was already there or had to be dropped.
    bool add(const std::string& name);
    bool contains(const std::string& name) const;
    const std::vector<std::string>& names() const { return names_; }
    size_t dropped() const { return dropped_.size(); }

private:
    size_t limit_;
    std::vector<std::string> names_;
    std::vector<std::string> dropped_;
};

// Demo mode: the adapter and port whose "name" key equals interfaceName
// exactly. Walks the adapters of "host.cna.ethernet.hba.count" (its status
// when missing) and their ports; an adapter without a port count is
// skipped. 0, 5 when no port has that name, 25 for a corrupt count.
uint32_t findDemoPortByInterfaceName(AgentProperties* properties, const char* interfaceName,
                                     uint32_t* adapter, uint32_t* port);

// Demo mode: opens the properties file (12 when it cannot be opened), finds
// the port of that interface name in it (findDemoPortByInterfaceName's
// statuses) and hands the open file and the port's numbers to `read`, whose
// status is the answer.
using DemoInterfacePortReader = std::function<uint32_t(AgentProperties* file, uint32_t adapter, uint32_t port)>;
uint32_t readDemoInterfacePort(const char* interfaceName, const DemoInterfacePortReader& read);

// Demo mode: the count under `key`. 0; the getter's status, with *corrupt
// false; 25 with *corrupt true (logged at level 3) when it is above `limit`.
uint32_t readDemoBoundedCount(AgentProperties* properties, const std::string& key, uint32_t limit, uint32_t* count,
                              bool* corrupt);

// Demo mode: the adapter count, bounded (25 with a level-3 log when it is
// absurd), or the getter's status.
uint32_t readDemoAdapterCount(AgentProperties* properties, uint32_t* count);

// Demo mode: an adapter's port count. 0; 25 when the key is missing, with
// *corrupt false; 25 with *corrupt true (logged at level 3) when the count
// is absurd.
uint32_t readDemoPortCount(AgentProperties* properties, uint32_t adapter, uint32_t* count, bool* corrupt);

}  // namespace cna
