// The adapter driver's own WMI methods of a port (TV_FibrePortNPIVMethods,
// keyed by the port's NPIV instance name): the DCBX parameter sets and the
// 10-gigabit MAC counters, each handed out as a byte buffer whose layout is
// a wire format between the driver and this library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cna {

// One priority-group parameter set: the sub-header (bits 0-1 parameter
// type, bit 2 pad byte present, bit 3 valid), the priority group of each
// priority in nibbles (priorities 0-3 lower priority in the low nibble, 4-7
// in the high one), the bandwidth percentage of each group, and the number
// of traffic classes.
struct DcbxPgParams {
    uint16_t subHeader;
    uint8_t groupIds[4];
    uint8_t bandwidthPercent[8];
    uint8_t trafficClasses;
    uint8_t pad;
};

// One priority-flow-control set: the sub-header, the priorities with flow
// control on (bit p for priority p) and the number of traffic classes.
struct DcbxPfcParams {
    uint16_t subHeader;
    uint8_t enabled;
    uint8_t trafficClasses;
};

// The first 64 bytes of the driver's DCBX buffer, 16-bit fields in host
// order, pad bytes zero. The headers hold the DCBX parameter length in
// bits 0-8 and its type in bits 9-15.
struct DcbxTlvParams {
    uint16_t pgHeader;
    DcbxPgParams pg[3];
    uint16_t pfcHeader;
    DcbxPfcParams pfc[3];
};
static_assert(sizeof(DcbxTlvParams) == 64, "the DCBX parameter record is 64 bytes");

// Sub-header fields.
constexpr uint32_t dcbxParameterType(uint16_t subHeader) { return subHeader & 0x3u; }
constexpr bool dcbxPadPresent(uint16_t subHeader) { return (subHeader & 0x4u) != 0; }
constexpr bool dcbxParameterValid(uint16_t subHeader) { return (subHeader & 0x8u) != 0; }

// The priority group of `priority` (0 to 7) in a priority-group set.
uint8_t dcbxPriorityGroup(const DcbxPgParams& set, uint32_t priority);

// The port's DCBX parameter sets. 0; 1 for no record; the NPIV instance
// name's or the connection's status; CNA_STATUS_WMI_QUERY_ERROR when the
// method call, its status, its length or its buffer fails. The record
// stays zero-filled on every failure.
uint32_t wmiGetDCBXTLVParams(uint32_t portHandle, DcbxTlvParams* params);

constexpr size_t kXgmacBufferBytes = 1024;
constexpr uint32_t kXgmacCounterCount = 89;
constexpr uint32_t kXgmacWideLength = 712;    // 89 counters of 64 bits
constexpr uint32_t kXgmacNarrowLength = 356;  // 89 counters of 32 bits

// The port's raw counter buffer and its length, 356 or 712. Statuses as
// for the DCBX sets; a non-zero method status alone is logged and the
// buffer still taken.
uint32_t wmiGetXGMACStatistics(uint32_t portHandle, uint8_t (&buffer)[kXgmacBufferBytes], uint32_t* length);

}  // namespace cna
