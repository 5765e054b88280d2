// The WBEM status codes and VARIANT type codes the simulated WMI answers
// with: the published numbers, so that a caller sees what it would see from
// the real service.
#pragma once

#include <cstdint>

namespace sim {

constexpr uint32_t kWbemOk = 0;
constexpr uint32_t kWbemFalse = 1;  // WBEM_S_FALSE: fewer objects than asked for
constexpr uint32_t kWbemFailed = 0x80041001;
constexpr uint32_t kWbemNotFound = 0x80041002;
constexpr uint32_t kWbemTypeMismatch = 0x80041005;
constexpr uint32_t kWbemInvalidParameter = 0x80041008;
constexpr uint32_t kWbemNotSupported = 0x8004100C;
constexpr uint32_t kWbemInvalidNamespace = 0x8004100E;
constexpr uint32_t kWbemInvalidClass = 0x80041010;
constexpr uint32_t kWbemInitializationFailure = 0x80041014;
constexpr uint32_t kWbemInvalidQuery = 0x80041017;
constexpr uint32_t kWbemInvalidQueryType = 0x80041018;
constexpr uint32_t kWbemInvalidMethod = 0x8004102E;
constexpr uint32_t kWbemInvalidObjectPath = 0x8004103A;
constexpr uint32_t kRpcServerUnavailable = 0x800706BA;  // no instrumentation service on the host
constexpr uint32_t kClassNotRegistered = 0x80040154;
constexpr uint32_t kComUnexpected = 0x8000FFFF;
constexpr uint32_t kRpcNoGoodSecurityPackages = 0x8001011A;

constexpr uint16_t kVtEmpty = 0;
constexpr uint16_t kVtNull = 1;
constexpr uint16_t kVtI4 = 3;
constexpr uint16_t kVtBstr = 8;
constexpr uint16_t kVtBool = 11;
constexpr uint16_t kVtUnknown = 13;
constexpr uint16_t kVtUi1 = 17;
constexpr uint16_t kVtUi2 = 18;
constexpr uint16_t kVtUi4 = 19;
constexpr uint16_t kVtArray = 0x2000;

}  // namespace sim
