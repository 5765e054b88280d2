// Pieces the port setting modules (driver parameters, flash-kept settings,
// DCBX state, statistics, demo-only settings) share with each other and
// with the port properties record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cnaPorts.h"  // DemoPort, resolveDemoPort
#include "eventLog.h"
#include "netzelapi.h"

namespace cna {

// The form of an option code as it takes effect: the default code stands
// for receive and transmit.
constexpr uint32_t effectiveOptionCode(uint32_t code) {
    return code == CNA_OFFLOAD_OPTION_DEFAULT ? CNA_OFFLOAD_OPTION_RX_TX : code;
}

// Normal operation, the handle checks that come before the back end:
// the registry alone (CNA_STATUS_OK or CNA_STATUS_INVALID_HANDLE), or the full place check (getPortIndex).
uint32_t checkPortHandleOpen(uint32_t portHandle);
uint32_t checkPortPlace(uint32_t portHandle);

// The port's configured DCBX parameter block, for the operational
// bandwidth state. Clears the block first; demo mode keeps none
// (CNA_STATUS_NOT_SUPPORTED).
constexpr size_t kDcbxParamBlockSize = 52;
uint32_t readPortDcbxParamBlock(uint32_t portHandle, uint8_t (&block)[kDcbxParamBlockSize]);

// The per-protocol checksum entries: the record field, the capability list
// its code must be among, and the key demo mode keeps it under.
struct ChecksumEntry {
    uint32_t CNA_CHECKSUM_OFFLOAD_CONFIG::*code;
    CNA_CHECKSUM_OFFLOAD_VALUES CNA_CHECKSUM_OFFLOAD_CAPS::*accepted;
    const char* suffix;
};
inline constexpr ChecksumEntry kChecksumEntries[] = {
    {&CNA_CHECKSUM_OFFLOAD_CONFIG::tcpIpv4, &CNA_CHECKSUM_OFFLOAD_CAPS::tcpIpv4, "tcp.ipv4.checksumOptions"},
    {&CNA_CHECKSUM_OFFLOAD_CONFIG::tcpIpv6, &CNA_CHECKSUM_OFFLOAD_CAPS::tcpIpv6, "tcp.ipv6.checksumOptions"},
    {&CNA_CHECKSUM_OFFLOAD_CONFIG::udpIpv4, &CNA_CHECKSUM_OFFLOAD_CAPS::udpIpv4, "udp.ipv4.checksumOptions"},
    {&CNA_CHECKSUM_OFFLOAD_CONFIG::udpIpv6, &CNA_CHECKSUM_OFFLOAD_CAPS::udpIpv6, "udp.ipv6.checksumOptions"},
};

// The checksum codes against the port's capabilities (which in demo mode
// resolve the handle first): CNA_STATUS_OK, CNA_STATUS_OUT_OF_RANGE, or the
// capability query's status. Both branches of cnaSetChecksumOffloadConfig
// start with it.
uint32_t checkChecksumCodes(uint32_t portHandle, const CNA_CHECKSUM_OFFLOAD_CONFIG& config);

// The key of the port alias, below the port's key prefix, in every mode.
inline constexpr char kPortAlias[] = "port.alias";

}  // namespace cna
