// Network interfaces: the helpers behind the interface list, the IP
// properties and the interface resources that other modules use too
// (ports, teams, port tests).
#pragma once

#include <cstddef>
#include <cstdint>

#include "netzelapi.h"

namespace cna {

// Interface names reach queries and paths, so only names that can be an
// interface's name are taken: 1 to 127 characters (they must fit the
// record's name field), printable and without blanks, no "/", and not
// "." or "..". Callers answer CNA_STATUS_OUT_OF_RANGE for others.
bool isValidInterfaceName(const char* name);

// The checks that open a getter filling a record for an interface name, in
// their order: the library loaded (11), both pointers given (1), the record
// cleared, the name valid (9). 0 when the getter goes on.
uint32_t beginInterfaceRecordGetter(const char* interfaceName, void* record, size_t recordSize);

// The interface of an open vendor port: the last listed vendor port, not a
// team or VLAN, whose permanent address equals the port's physical address
// or whose current address equals the port's current address.
// CNA_STATUS_OK, CNA_STATUS_NOT_FOUND (no such interface), or the status of the address reads or of the
// enumeration.
uint32_t getPortInterface(uint32_t portHandle, CNA_INTERFACE* interfaceRecord);

// What the host's configuration says about an interface GUID. The record is
// cleared first. 1 for a null argument, 5 when no network component has that
// GUID, 14 for a registry failure.
uint32_t getDeviceAttrFromGUID(const char* interfaceGuid, CNA_DEVICE_ATTR* attributes);

}  // namespace cna
