// The two WMI instance names of a port, and the waits for its interface to
// come up again after a change of its driver settings or teams.
//
// The NDIS instance name (the key of the NDIS classes) is found by the
// port's permanent MAC address, the instance name of the driver's own port
// classes by the port WWN. Both are cached in the port record, checked
// against WMI at every use and searched for again when they no longer fit.
// The lookups query WMI in either mode.
#pragma once

#include <cstdint>
#include <string>

#include "netzelapi.h"

namespace cna {

// The port's NDIS instance name into `name` (at most size - 1 characters,
// terminated). 0; 1 for no buffer; 10 when the handle is not a port's or
// no vendor PCI function carries the port's address; 24 when a query fails
// or a property of a matching instance cannot be read; or the status of
// the connection, the GUID lookup or the classification.
uint32_t getPortWmiNdisInstanceName(uint32_t portHandle, char* name, uint32_t size);

// The port's instance name in the driver's TV_FibrePortNPIVAttributes and
// TV_FibrePortNPIVMethods classes, with the same answers, keyed by WWPN.
uint32_t getPortWmiNPIVInstanceName(uint32_t portHandle, char* name, uint32_t size);

// An instance name taken into a WQL text: 1 to 255 characters (the size of
// the record's cached names) without control characters.
bool isValidWmiInstanceName(const char* name);

// "SELECT * FROM <wmiClass> WHERE InstanceName = '<name>'", the name
// escaped for WQL.
std::string wmiInstanceQuery(const char* wmiClass, const char* instanceName);

// Polls the NDIS state of the interface, 100 ms apart, until both of its
// NDIS instances exist and are active (the miniport is up; the link need
// not be). 0, or CNA_STATUS_NOT_AVAILABLE after 100 polls.
uint32_t waitForPortReadyWithWmiIFInstance(const char* instanceName);

// Waits for the port's NDIS instance name (up to 100 lookups 100 ms apart),
// then for its interface; a failed wait is followed by 7 seconds more.
// 10 at once for a handle that is not a port's.
uint32_t waitForPortReadyWithPortHandle(uint32_t portHandle);

}  // namespace cna
