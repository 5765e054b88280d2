// The two byte buffers the adapter driver hands out through its WMI
// methods, produced from a port of the model: the DCBX parameter sets and
// the 10-gigabit MAC counters. Their layouts are a wire format between the
// driver and the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/model.h"

namespace sim {

constexpr size_t kDcbxBufferBytes = 64;

// 64 bytes: the priority-group header and three sets from offset 0, the
// flow-control header and three sets from offset 50, 16-bit fields in
// little-endian order.
std::vector<uint8_t> encodeDcbx(const DcbxState& state);

// 89 counters in the driver's order, little-endian, 8 bytes each for a
// width of 712 and 4 bytes each (the low halves) for 356.
std::vector<uint8_t> encodeXgmac(const Port& port);

// The statistics name under which a driver counter is written in the
// machine file ("txPkts"), or null for the driver's unnamed counters
// (written "counter<N>").
const char* xgmacCounterName(size_t driverIndex);
std::optional<size_t> xgmacCounterIndex(std::string_view name);

}  // namespace sim
