// Normal operation of the ports: ports found among the adapter functions of
// the vendor device library, the numbering pass over them, and the record
// of a port whose device was renumbered found again.
#pragma once

#include <cstdint>
#include <vector>

#include "cnaPorts.h"
#include "netzelapi.h"

namespace cna {

// The normal half of initPortNumbers: a port number for every port of
// every adapter, in device order.
void numberDevicePorts();

// The normal half of getPortIndex, for a port record: the remembered
// device is checked, and the adapter's devices searched when it no longer
// carries the port. CNA_STATUS_OK, CNA_STATUS_INVALID_HANDLE, or a MAC read status.
uint32_t findPortDevice(PortData& record, uint32_t* deviceNumber, uint32_t* portIndex);

}  // namespace cna

namespace cna::device {

uint32_t openPortByAdapter(CNA_HANDLE adapterHandle, uint32_t portIndex, CNA_HANDLE* portHandle);
uint32_t openPortByPhysMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* portHandle);
uint32_t openPortByPortWWN(CNA_WWN portWWN, CNA_HANDLE* portHandle);

// Where the open by MAC address finds each port: the adapter functions in
// device order whose port record and MAC address read, with the index the
// open gives the port on its adapter. The first place of an address is the
// one the open takes. One device scan, for callers that number many ports.
struct PortPlace {
    CNA_MACADDR mac;
    uint32_t portIndex;
};
std::vector<PortPlace> listPortPlaces();

}  // namespace cna::device
