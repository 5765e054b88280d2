// Ports: the record behind a port handle, the port number table and the
// lookups every port function resolves its handle through.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "device/portMac.h"  // the flash MAC entry the port records start from
#include "netzelapi.h"

namespace cna {

// Payload of a port handle (HANDLE_KIND_PORT). Zero-filled before its
// fields are set, so the cached instance names start empty.
struct PortData {
    char serialNumber[32];          // adapter serial, at most 31 characters
    CNA_MACADDR portPhysAddr;       // permanent MAC, last two bytes zero
    CNA_WWN wwpn;                   // port WWN of the FCoE function
    uint32_t demoAdapterNumber;     // demo mode: adapter number in the file
    uint32_t demoPortNumber;        // demo mode: port number in the file
    uint32_t deviceNumber;          // normal mode: device number (0..31)
    uint32_t portIndex;             // normal mode: index on the adapter
    char WmiNdisInstanceName[256];  // cached, empty until resolved
    char WmiNPIVInstanceName[256];  // cached, empty until resolved
};
static_assert(sizeof(PortData) == 576, "port record is 576 bytes");

// A port's place in the properties file: its adapter and port numbers.
struct DemoPort {
    uint32_t adapter = 0;
    uint32_t port = 0;
    std::string key(std::string_view suffix) const;  // host.cna.ethernet.hba.<a>.port.<p>.<suffix>
};

// One-time numbering pass run by every port open. CNA_STATUS_OK, CNA_STATUS_ACCESS_DENIED (tried again next
// time) or the count getter's status.
uint32_t initPortNumbers();

// Per-adapter port number of (serial, MAC), stable for the life of the
// process; 0 when gProcessLock cannot be taken.
uint32_t getPortNumber(const char* serialNumber, const CNA_MACADDR* macAddress);

// Normal operation: the device number and port index of a port handle,
// re-found when the devices were renumbered. CNA_STATUS_OK, CNA_STATUS_INVALID_HANDLE or a MAC read status.
uint32_t getPortIndex(uint32_t portHandle, uint32_t* deviceNumber, uint32_t* portIndex);

// Demo mode: the adapter and port numbers of a port handle in the
// properties file; enters the port into the file when it is missing.
// CNA_STATUS_OK, CNA_STATUS_INVALID_HANDLE, CNA_STATUS_ACCESS_DENIED, CNA_STATUS_DEMO_PROPERTY_NOT_FOUND or a write
// status.
uint32_t getDemoPortIndex(uint32_t portHandle, uint32_t* demoAdapterNumber, uint32_t* demoPortNumber);

// Demo mode: the port's place in the properties file (getDemoPortIndex);
// CNA_STATUS_OK, CNA_STATUS_INVALID_HANDLE, CNA_STATUS_ACCESS_DENIED, CNA_STATUS_DEMO_PROPERTY_NOT_FOUND or a write
// status.
uint32_t resolveDemoPort(uint32_t portHandle, DemoPort* port);

// The properties of the adapter that a port is opened on by its index, with
// the index checked against the adapter's port count: 0, the properties'
// status, or CNA_STATUS_NOT_FOUND for an index past the last port.
uint32_t adapterPropertiesForPort(uint32_t adapterHandle, uint32_t portIndex, CNA_ADAPTER_PROPERTIES* properties);

// The port's index on its adapter (normal) or its demo port number (demo).
// On failure *portIndex is left alone.
uint32_t getPortIndexOfHandle(uint32_t portHandle, uint32_t* portIndex);

// The record of a port handle, kept alive while it is used (a close on
// another thread only drops the registry's reference). CNA_STATUS_OK or CNA_STATUS_INVALID_HANDLE.
uint32_t cnaGetPortRecord(uint32_t portHandle, std::shared_ptr<PortData>* record);

// Guards the fields of port records that change after the open: the place
// fields (demo numbers, device number, port index) and the two cached
// instance names. The identity fields never change and need no lock.
std::mutex& portRecordMutex();

// The operating system test of the parameter masks and the offload
// settings ("major version 6 or higher"); always passed on Linux.
bool osSupportsExtendedOffloads();

// The checksum offload capability lists: `overall` into the overall list,
// `others` into each per-protocol list. Entries past a list's count are
// left as they are.
void fillChecksumCapabilities(CNA_CHECKSUM_OFFLOAD_CAPS* caps, std::initializer_list<uint32_t> overall,
                              std::initializer_list<uint32_t> others);

// The port properties record from the port's own getters, once the branch
// has resolved the handle: 0 (failing getters are logged and leave their
// fields zero), the current address read's failure, or 10 when the record
// went away meanwhile.
uint32_t fillPortProperties(uint32_t portHandle, PortProperties* properties);

}  // namespace cna
