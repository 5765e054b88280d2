// The library's WMI access: connecting and disconnecting on a namespace,
// taking the first object of a WQL query, typed property reads and one
// integer write, WQL escaping, text conversions and WBEM status names; and
// the NDIS queries shared by the port, interface and team modules.
//
// Connections are short-lived: an operation connects, queries and
// disconnects on the calling thread. Nothing is cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wmi.h"

namespace cna {

using WmiService = platform::wmi::Services;
using WmiObject = std::shared_ptr<platform::wmi::Object>;
using WmiEnumerator = std::unique_ptr<platform::wmi::Enumerator>;

inline constexpr const char16_t* kWmiNamespace = u"root\\wmi";
inline constexpr const char16_t* kCimv2Namespace = u"root\\cimv2";

// Flags of every query: return immediately, forward only.
inline constexpr int32_t kWqlQueryFlags = platform::wmi::kFlagReturnImmediately | platform::wmi::kFlagForwardOnly;

// ------------------------------------------------------------ connection

// OK, CNA_STATUS_COM_ERROR (22) or CNA_STATUS_WMI_CONNECT_ERROR (23).
uint32_t cnaConnectToWMIService(const char16_t* wmiNamespace, WmiService** service);

// Connections made so far in this process, for measurements.
uint64_t wmiConnectionCount();

// False when the connection was released, true when the pointer was null.
bool cnaDisconnectFromWMIService(WmiService* service);

// Owns a connection for one operation and disconnects on every path.
class WmiConnection {
public:
    WmiConnection() = default;
    ~WmiConnection() { disconnect(); }
    WmiConnection(const WmiConnection&) = delete;
    WmiConnection& operator=(const WmiConnection&) = delete;

    uint32_t connect(const char16_t* wmiNamespace) { return cnaConnectToWMIService(wmiNamespace, &service_); }
    void disconnect() {
        if (service_ != nullptr) cnaDisconnectFromWMIService(service_);
        service_ = nullptr;
    }
    WmiService* get() const { return service_; }

private:
    WmiService* service_ = nullptr;
};

// ------------------------------------------------------------ queries

// Runs a WQL text with the query flags; the result code, and the
// enumerator (possibly none) on success.
platform::wmi::HResult wmiExecQuery(WmiService* service, const char* wql, WmiEnumerator* enumerator);

// The first object of the query, or none; failures logged at level 3.
WmiObject queryFirstObject(WmiService* service, const char* wql);
// The same without logging.
WmiObject queryFirstObjectQuiet(WmiService* service, const char* wql);

// Copies `text` into `out` (zero-filled first, at most size - 1 characters)
// with every backslash and every single quote preceded by a backslash, so
// that the result stays one WQL string between single quotes. An escaped
// character is written whole or not at all. Returns `out`.
char* escapeWqlString(const char* text, char* out, size_t size);

// ------------------------------------------------------------ properties
// Each reader returns true when the value had exactly the accepted type
// and was stored; on false the out place is left as it was.

bool GetPropObject(const WmiObject& object, const char* name, WmiObject* out);             // VT_UNKNOWN
bool GetPropString(const WmiObject& object, const char* name, char* buffer, size_t size);  // VT_BSTR
// VT_ARRAY | VT_UI1: the smaller of the element count and `size` bytes
// copied; `copied` (optional) receives how many.
bool GetPropByteArray(const WmiObject& object, const char* name, uint8_t* buffer, size_t size,
                      size_t* copied = nullptr);
bool GetPropInt32Array(const WmiObject& object, const char* name, std::vector<uint32_t>* values);  // VT_ARRAY|VT_I4
bool GetPropBool(const WmiObject& object, const char* name, uint8_t* value);                       // VT_BOOL
bool GetPropUInt32(const WmiObject& object, const char* name, uint32_t* value);                    // VT_UI4
bool GetPropInt16(const WmiObject& object, const char* name, uint16_t* value);                     // VT_UI2, logged
bool GetPropInt32(const WmiObject& object, const char* name, int32_t* value);                      // VT_I4, logged

// Stores a VT_I4; a failure is logged at level 3.
bool PutPropInt32(const WmiObject& object, const char* name, int32_t value);

// ------------------------------------------------------------ texts

// Narrow text (UTF-8) to UTF-16 and back; none when the text does not
// convert.
std::optional<std::u16string> toWideString(const char* text);
std::optional<std::string> toNarrowString(const char16_t* text);

// The WBEMSTATUS name of a code; "0x%08X" for a code without a name, in a
// buffer of the calling thread that the next such call overwrites.
const char16_t* wbemStatusName(uint32_t code);

// ------------------------------------------------------------ NDIS queries

uint32_t getNDisInstanceNameFromDeviceGUID(const char* deviceGuid, char* instanceName, uint32_t size);
uint32_t getDeviceGUIDFromNDisInstanceName(const char* instanceName, char* deviceGuid, uint32_t size);
uint32_t getNDisCurrentAddressFromDeviceGUID(const char* deviceGuid, uint8_t address[6]);
uint32_t getNDisPermanentAddressFromDeviceGUID(const char* deviceGuid, uint8_t address[6]);
uint32_t getNDisVlanIdFromDeviceGUID(const char* deviceGuid, uint16_t* vlanId);
uint32_t testNDiConnectStatusFromIFInstanceName(const char* instanceName, uint32_t* connectStatus,
                                                uint32_t* connectActive, uint32_t* hardwareStatus,
                                                uint32_t* hardwareActive);

}  // namespace cna
