// The published numbers of the Windows interfaces that the simulated
// machine answers with and the library's platform layer hands on: Win32
// error codes, registry value types, COM and WBEM status codes, VARIANT
// types and the IP Helper's interface codes. Both sides take them from
// here, so a number the simulated machine gives is the number the library
// compares with.
#pragma once

#include <cstdint>

namespace hostio::win {

// Win32 error codes (ERROR_*).
namespace error {
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kNotEnoughMemory = 8;
constexpr uint32_t kInvalidData = 13;
constexpr uint32_t kOutOfMemory = 14;
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kBufferOverflow = 111;
constexpr uint32_t kInsufficientBuffer = 122;
constexpr uint32_t kMoreData = 234;
constexpr uint32_t kNoMoreItems = 259;
constexpr uint32_t kBadDatabase = 1009;  // ERROR_BADDB
constexpr uint32_t kNotFound = 1168;
}  // namespace error

// Registry value types (REG_*). The platform layer names them in words, the
// simulated machine's model as Windows spells them; both names are one type.
enum class RegistryValueType : uint32_t {
    None = 0,
    String = 1,        // REG_SZ
    ExpandString = 2,  // REG_EXPAND_SZ
    Binary = 3,        // REG_BINARY
    Dword = 4,         // REG_DWORD
    MultiString = 7,   // REG_MULTI_SZ
    Sz = String,
    ExpandSz = ExpandString,
    MultiSz = MultiString,
};

// COM and WBEM status codes (HRESULTs) and VARIANT types. A code the
// simulated machine names otherwise than the library's platform layer has
// its second name beside the first.
namespace com {

enum Status : uint32_t {
    kOk = 0,  // S_OK, WBEM_S_NO_ERROR
    kWbemOk = kOk,
    kFalse = 1,  // S_FALSE, WBEM_S_FALSE: fewer objects than asked for
    kWbemFalse = kFalse,
    kUnexpected = 0x8000FFFF,  // E_UNEXPECTED
    kComUnexpected = kUnexpected,
    kInvalidArg = 0x80070057,  // E_INVALIDARG
    kTooLate = 0x80010119,     // RPC_E_TOO_LATE: security already set
    kNoGoodSecurityPackages = 0x8001011A,
    kRpcNoGoodSecurityPackages = kNoGoodSecurityPackages,
    kBadIndex = 0x8002000B,            // DISP_E_BADINDEX
    kClassNotRegistered = 0x80040154,  // REGDB_E_CLASSNOTREG
    kServerUnavailable = 0x800706BA,   // RPC_S_SERVER_UNAVAILABLE: no instrumentation service on the host
    kRpcServerUnavailable = kServerUnavailable,
    kWbemFailed = 0x80041001,
    kWbemNotFound = 0x80041002,
    kWbemTypeMismatch = 0x80041005,
    kWbemOutOfMemory = 0x80041006,
    kWbemInvalidParameter = 0x80041008,
    kWbemNotSupported = 0x8004100C,
    kWbemInvalidNamespace = 0x8004100E,
    kWbemInvalidClass = 0x80041010,
    kWbemInitializationFailure = 0x80041014,
    kWbemInvalidQuery = 0x80041017,
    kWbemInvalidQueryType = 0x80041018,
    kWbemInvalidMethod = 0x8004102E,
    kWbemInvalidObjectPath = 0x8004103A,
};

enum VariantType : uint16_t {
    VT_EMPTY = 0,
    kVtEmpty = VT_EMPTY,
    VT_NULL = 1,
    kVtNull = VT_NULL,
    VT_I4 = 3,
    kVtI4 = VT_I4,
    VT_BSTR = 8,
    kVtBstr = VT_BSTR,
    VT_BOOL = 11,
    kVtBool = VT_BOOL,
    VT_UNKNOWN = 13,
    kVtUnknown = VT_UNKNOWN,
    VT_UI1 = 17,
    kVtUi1 = VT_UI1,
    VT_UI2 = 18,
    kVtUi2 = VT_UI2,
    VT_UI4 = 19,
    kVtUi4 = VT_UI4,
    VT_ARRAY = 0x2000,
    kVtArray = VT_ARRAY,
};

}  // namespace com

// The IP Helper's adapter-address entries.
namespace iphelper {
// Operational status (IF_OPER_STATUS).
constexpr uint32_t kOperUp = 1;
constexpr uint32_t kOperDown = 2;
constexpr uint32_t kOperTesting = 3;

// Interface types (IF_TYPE_*).
constexpr uint32_t kTypeEthernet = 6;
constexpr uint32_t kTypeSoftwareLoopback = 24;

// The length field of an entry in its long form (with gateways and DHCP
// servers).
constexpr uint32_t kLongFormLength = 376;
}  // namespace iphelper

}  // namespace hostio::win
