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
// the registry alone (0 or 10), or the full place check (getPortIndex).
uint32_t checkPortHandleOpen(uint32_t portHandle);
uint32_t checkPortPlace(uint32_t portHandle);

// Real adapters are reached through the device library, WMI and the NIC
// tool. Operations whose back end is not wired in yet log that at level 3
// and answer CNA_STATUS_NOT_SUPPORTED.
inline uint32_t realPortBackEndMissing(const char* sourceFile, int32_t line, const char* function) {
    logError(sourceFile, line, "%s(): not available for real adapters in this build", function);
    return CNA_STATUS_NOT_SUPPORTED;
}
#define REAL_PORT_BACK_END_MISSING(function) realPortBackEndMissing(__FILE__, __LINE__, function)

// The port's configured DCBX parameter block, for the operational
// bandwidth state. Clears the block first; demo mode keeps none (29).
constexpr size_t kDcbxParamBlockSize = 52;
uint32_t readPortDcbxParamBlock(uint32_t portHandle, uint8_t (&block)[kDcbxParamBlockSize]);

}  // namespace cna
