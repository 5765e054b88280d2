// WMI access and the NDIS queries. Every operation connects on the calling
// thread, queries, and disconnects again on every path; objects and
// enumerators are released (they are owned by smart pointers) before the
// connection goes.
#include "cnaWMI.h"

#include <atomic>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "eventLog.h"
#include "netzelapi.h"
#include "platform/host_status.h"
#include "platform/text_codec.h"

namespace cna {

namespace wmi = platform::wmi;

// ------------------------------------------------------------ connection

namespace {

// Successful connections since the process started; disconnecting does not lower it. Relaxed order
// is enough because no other data is published through the counter.
std::atomic<uint64_t> gWmiConnections{0};

}  // namespace

// Goes through COM initialization, security, locator and server in that order, and each failure
// undoes what came before it. The first three answer CNA_STATUS_COM_ERROR, the server
// CNA_STATUS_WMI_CONNECT_ERROR. *service is null unless the result is CNA_STATUS_OK; then the
// caller owns it and must end it with cnaDisconnectFromWMIService on the same thread, since COM is
// initialized per thread.
uint32_t cnaConnectToWMIService(const char16_t* wmiNamespace, WmiService** service) {
    if (service == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *service = nullptr;
    wmi::HResult hr = wmi::comInitialize();
    // COM was not initialized here, so this exit has nothing to undo; the failure exits further
    // down each call comUninitialize.
    if (hr == wmi::kUnexpected) {
        LOG_DEBUG("CoInitialize failed with status 0x%x", hr);
        return CNA_STATUS_COM_ERROR;
    }
    hr = wmi::comInitializeSecurity(-1, wmi::kAuthnLevelDefault, wmi::kImpLevelImpersonate, wmi::kEoacNone);
    // Security is set once per process, so a later connection can get a result saying it is
    // already set. That one must not stop the connection, which is why these two codes are tested
    // and not failure in general.
    if (hr == wmi::kNoGoodSecurityPackages || hr == wmi::kInvalidArg) {
        LOG_DEBUG("CoInitializeSecurity failed with status 0x%x", hr);
        wmi::comUninitialize();
        return CNA_STATUS_COM_ERROR;
    }
    std::unique_ptr<wmi::Locator> locator;
    hr = wmi::createLocator(wmi::kClsctxAll, &locator);
    if (wmi::failed(hr) || !locator) {
        LOG_DEBUG("CoCreateInstance failed with status 0x%x", hr);
        wmi::comUninitialize();
        return CNA_STATUS_COM_ERROR;
    }
    std::unique_ptr<wmi::Services> connection;
    // A null namespace is passed on as empty text, so the call does not see a null pointer.
    hr = locator->connectServer(wmiNamespace != nullptr ? wmiNamespace : u"", &connection);
    // The locator is a COM object and has done its work; it has to go before the comUninitialize
    // of the failure path below.
    locator.reset();
    if (wmi::failed(hr) || !connection) {
        LOG_DEBUG("ConnectServer returned 0x%x; returning", hr);
        // Say why a simulated machine that is named cannot serve.
        std::string problem = platform::simulatedHostProblem();
        if (!problem.empty()) LOG_ERROR("simulated machine: %s", problem.c_str());
        wmi::comUninitialize();
        return CNA_STATUS_WMI_CONNECT_ERROR;
    }
    // Done before the connection is handed over, so that queries made through it already use
    // call-level authentication and let the server act under the caller's identity.
    wmi::setProxyBlanket(*connection, wmi::kAuthnWinNt, wmi::kAuthzNone, wmi::kAuthnLevelCall,
                         wmi::kImpLevelImpersonate, wmi::kEoacNone);
    *service = connection.release();
    // Counted only here, once nothing can fail any more, so failed attempts do not show in
    // wmiConnectionCount.
    gWmiConnections.fetch_add(1, std::memory_order_relaxed);
    return CNA_STATUS_OK;
}

uint64_t wmiConnectionCount() { return gWmiConnections.load(std::memory_order_relaxed); }

// The result reads the other way round from a success flag: true means there was no service to
// disconnect, false that it was released. COM is left alone for a null service, because a failed
// connect has already balanced its own initialization.
bool cnaDisconnectFromWMIService(WmiService* service) {
    if (service == nullptr) {
        LOG_DEBUG("cnaDisconnectFromWMIService: invalid parameter: pService");
        return true;
    }
    // The service must be deleted while COM is still initialized, so these two calls cannot change
    // places. Objects and enumerators obtained from it have to be gone by now.
    delete service;
    wmi::comUninitialize();
    return false;
}

// ------------------------------------------------------------ queries

wmi::HResult wmiExecQuery(WmiService* service, const char* wql, WmiEnumerator* enumerator) {
    // Emptied first, so that an enumerator left from an earlier query cannot be taken for the
    // result of one that failed.
    enumerator->reset();
    auto text = toWideString(wql);
    if (!text) return wmi::kWbemInvalidParameter;
    // Callers look at result codes only, so a standard exception from the query is turned into a
    // failure code here.
    try {
        return service->execQuery(u"WQL", *text, kWqlQueryFlags, enumerator);
    } catch (const std::exception&) {
        return wmi::kWbemFailed;
    }
}

namespace {

// Runs the query and keeps the first object, dropping the rest with the enumerator. Null stands
// for a bad argument, a failed query and an empty result alike; `quiet` only decides whether the
// last two are logged as errors.
WmiObject firstObject(WmiService* service, const char* wql, bool quiet) {
    if (service == nullptr || wql == nullptr) return nullptr;
    WmiEnumerator enumerator;
    wmi::HResult hr = wmiExecQuery(service, wql, &enumerator);
    if (wmi::failed(hr) || !enumerator) {
        if (!quiet) LOG_ERROR("Query: \"%s\" failed with error %d", wql, static_cast<int>(hr));
        return nullptr;
    }
    std::vector<WmiObject> objects;
    hr = enumerator->next(wmi::kInfinite, 1, &objects);
    // Compared with kOk and not tested with failed(): WMI reports the end of a result set with a
    // success code, which failed() would let through.
    if (hr != wmi::kOk || objects.empty()) {
        if (!quiet) LOG_ERROR("Query: \"%s\" returned no results (error=%d)", wql, static_cast<int>(hr));
        return nullptr;
    }
    return objects.front();
}

// Get with the VARIANT cleared on every path (it is a value here).
wmi::HResult getProperty(const WmiObject& object, const char* name, wmi::Variant* value) {
    if (!object || name == nullptr) return wmi::kWbemInvalidParameter;
    auto wideName = toWideString(name);
    if (!wideName) return wmi::kWbemInvalidParameter;
    try {
        return object->get(*wideName, value);
    } catch (const std::exception&) {
        return wmi::kWbemFailed;
    }
}

// Element count of a one-dimensional array: upper - lower + 1.
bool arrayBounds(const wmi::SafeArray& array, size_t* count) {
    int32_t lower = 0, upper = 0;
    // Dimension numbers of a SAFEARRAY start at 1, so 1 is the first and here the sole dimension
    // asked about.
    if (wmi::failed(wmi::safeArrayGetLBound(array, 1, &lower)) ||
        wmi::failed(wmi::safeArrayGetUBound(array, 1, &upper)))
        return false;
    // Widened before subtracting, because the span of two 32-bit bounds may not fit 32 bits.
    // Bounds 0 and 5 give 6; an empty array with bounds 0 and -1 gives 0.
    long long elements = static_cast<long long>(upper) - lower + 1;
    *count = elements > 0 ? static_cast<size_t>(elements) : 0;
    return true;
}

}  // namespace

WmiObject queryFirstObject(WmiService* service, const char* wql) { return firstObject(service, wql, false); }

// For queries where a missing object is an ordinary answer; the caller still gets null but the
// event log gets no error.
WmiObject queryFirstObjectQuiet(WmiService* service, const char* wql) { return firstObject(service, wql, true); }

// Returns `out` so the call can be used in an expression. Text that does not fit is cut without
// notice, and null text gives an empty string.
char* escapeWqlString(const char* text, char* out, size_t size) {
    if (out == nullptr || size == 0) return out;
    // Clearing the whole buffer supplies the terminator, as the loop below writes characters only
    // and stops before the last byte.
    std::memset(out, 0, size);
    if (text == nullptr) return out;
    size_t used = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        // A quote, like a backslash, would end or bend the WQL string.
        bool escaped = *at == '\\' || *at == '\'';
        size_t needed = escaped ? 2 : 1;
        // A character and its backslash go in together or not at all. With size 4, a'b becomes a\'
        // and stops: 1 + 2 fits the 3 usable bytes, 3 + 1 does not. With size 3 only the a is
        // kept, so no lone backslash can swallow the closing quote of the query.
        if (used + needed > size - 1) break;
        if (escaped) out[used++] = '\\';
        out[used++] = *at;
    }
    return out;
}

// ------------------------------------------------------------ properties

bool GetPropObject(const WmiObject& object, const char* name, WmiObject* out) {
    // The Variant holds the embedded object only for the length of this call; the clone gives the
    // caller one of its own. *out changes only when the clone succeeded.
    wmi::Variant value;
    if (wmi::failed(getProperty(object, name, &value))) return false;
    if (value.vt != wmi::VT_UNKNOWN || !value.punkVal) return false;
    WmiObject copy;
    if (wmi::failed(value.punkVal->clone(&copy)) || !copy) return false;
    *out = copy;
    return true;
}

// Text longer than size - 1 bytes is cut and still answered with true, so a caller cannot tell a
// cut value from a whole one. On false the buffer is left as it was.
bool GetPropString(const WmiObject& object, const char* name, char* buffer, size_t size) {
    wmi::Variant value;
    if (buffer == nullptr || size == 0) return false;
    if (wmi::failed(getProperty(object, name, &value)) || value.vt != wmi::VT_BSTR) return false;
    auto text = toNarrowString(value.bstrVal.c_str());
    if (!text) return false;
    size_t length = std::min(text->size(), size - 1);
    std::memcpy(buffer, text->data(), length);
    buffer[length] = '\0';
    return true;
}

// True means the property is a byte array, not that the buffer was filled: an empty or short array
// also succeeds. *copied tells how many bytes arrived, and bytes beyond them keep their old
// values.
bool GetPropByteArray(const WmiObject& object, const char* name, uint8_t* buffer, size_t size, size_t* copied) {
    wmi::Variant value;
    if (wmi::failed(getProperty(object, name, &value))) return false;
    // Only a byte array is copied byte for byte.
    if (value.vt != (wmi::VT_ARRAY | wmi::VT_UI1) || !value.parray) return false;
    size_t count = 0;
    if (!arrayBounds(*value.parray, &count)) return false;
    const void* data = nullptr;
    wmi::safeArrayAccessData(*value.parray, &data);
    // The smallest of what the bounds claim, what the caller can take and what is really stored.
    // Bounds 0 to 7 claim 8 bytes, so a 6-byte buffer receives the first 6; bounds claiming more
    // than is stored cannot cause a read past the end.
    size_t length = std::min({count, size, value.parray->bytes.size()});
    if (length > 0 && data != nullptr && buffer != nullptr) std::memcpy(buffer, data, length);
    if (copied != nullptr) *copied = data != nullptr && buffer != nullptr ? length : 0;
    return true;
}

// Replaces *values as a whole, and only on success. Unlike GetPropByteArray it refuses an empty
// array, so true promises at least one claimed element.
bool GetPropInt32Array(const WmiObject& object, const char* name, std::vector<uint32_t>* values) {
    wmi::Variant value;
    if (values == nullptr || wmi::failed(getProperty(object, name, &value))) return false;
    if (value.vt != (wmi::VT_ARRAY | wmi::VT_I4) || !value.parray) return false;
    size_t count = 0;
    if (!arrayBounds(*value.parray, &count) || count == 0) return false;
    const void* data = nullptr;
    wmi::safeArrayAccessData(*value.parray, &data);
    if (data == nullptr) return false;
    try {
        // Sized by the smaller of the claimed and the stored count, so the copy below stays inside
        // both vectors.
        std::vector<uint32_t> out(std::min(count, value.parray->ints.size()), 0);
        // Copies bit patterns from signed elements into unsigned ones: an element of -1 arrives as
        // 0xFFFFFFFF.
        std::memcpy(out.data(), data, out.size() * sizeof(uint32_t));
        *values = std::move(out);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Accepts VT_BOOL alone and brings whatever counts as true in the Variant down to exactly 1, so
// callers may compare or store it. Failures are silent and leave *value unchanged.
bool GetPropBool(const WmiObject& object, const char* name, uint8_t* value) {
    wmi::Variant read;
    if (value == nullptr || wmi::failed(getProperty(object, name, &read)) || read.vt != wmi::VT_BOOL) return false;
    *value = read.boolVal ? 1 : 0;
    return true;
}

// The type has to be VT_UI4 exactly. A signed 32-bit property (VT_I4) is refused here without a
// log entry and belongs to GetPropInt32.
bool GetPropUInt32(const WmiObject& object, const char* name, uint32_t* value) {
    wmi::Variant read;
    if (value == nullptr || wmi::failed(getProperty(object, name, &read)) || read.vt != wmi::VT_UI4) return false;
    *value = read.ulVal;
    return true;
}

// Reads an unsigned 16-bit property (VT_UI2) in spite of its name. A failed read and a wrong type
// are both logged as errors, so it suits properties that are expected to exist.
bool GetPropInt16(const WmiObject& object, const char* name, uint16_t* value) {
    wmi::Variant read;
    wmi::HResult hr = getProperty(object, name, &read);
    if (wmi::failed(hr)) {
        LOG_ERROR("GetPropInt16() error - Get() operation failed with error: %d", static_cast<int>(hr));
        return false;
    }
    if (read.vt != wmi::VT_UI2) {
        LOG_ERROR("GetPropInt16() error - unexpected val type: %u", static_cast<unsigned>(read.vt));
        return false;
    }
    // A null `value` is noticed only after the read: the property is still checked and its errors
    // logged, but the answer is false.
    if (value != nullptr) *value = read.uiVal;
    return value != nullptr;
}

// Works like GetPropInt16 for VT_I4, the signed type in which the NDIS numbers of this file are
// read. No other integer type is converted.
bool GetPropInt32(const WmiObject& object, const char* name, int32_t* value) {
    wmi::Variant read;
    wmi::HResult hr = getProperty(object, name, &read);
    if (wmi::failed(hr)) {
        LOG_ERROR("GetPropInt32() error - Get() operation failed with error: %d", static_cast<int>(hr));
        return false;
    }
    if (read.vt != wmi::VT_I4) {
        LOG_ERROR("GetPropInt32() error - unexpected val type: %u", static_cast<unsigned>(read.vt));
        return false;
    }
    if (value != nullptr) *value = read.lVal;
    return value != nullptr;
}

// Sets the value on the object in hand; nothing here sends the object back to the service, which
// is left to the caller.
bool PutPropInt32(const WmiObject& object, const char* name, int32_t value) {
    if (!object || name == nullptr) return false;
    auto wideName = toWideString(name);
    if (!wideName) return false;
    wmi::Variant written;
    written.vt = wmi::VT_I4;
    written.lVal = value;
    wmi::HResult hr;
    try {
        hr = object->put(*wideName, written);
    } catch (const std::exception&) {
        hr = wmi::kWbemFailed;
    }
    if (!wmi::failed(hr)) return true;
    // The library never writes to the caller's standard output: the
    // failure goes to the event log.
    auto status = toNarrowString(wbemStatusName(hr));
    LOG_ERROR("\n ErrorString: %s, Unable to Put %s\n", status ? status->c_str() : "?", name);
    return false;
}

// ------------------------------------------------------------ texts

std::optional<std::u16string> toWideString(const char* text) {
    if (text == nullptr) return std::nullopt;
    std::u16string out;
    if (!platform::narrowToWide(text, &out)) return std::nullopt;
    return out;
}

// The result is a copy, which matters for text from wbemStatusName, whose buffer may be
// overwritten by a later call.
std::optional<std::string> toNarrowString(const char16_t* text) {
    if (text == nullptr) return std::nullopt;
    std::string out;
    if (!platform::wideToNarrow(text, &out)) return std::nullopt;
    return out;
}

namespace {

// One row of the table below; `name` points to a literal and so stays valid for the whole run.
struct WbemName {
    uint32_t code;
    const char16_t* name;
};

// The published WBEMSTATUS names, with the two texts of this library's own
// for 0 and 0x40006.
const WbemName kWbemNames[] = {
    {0x00000000, u"WBEM_NO_ERROR/WBEM_S_NO_ERROR/WBEM_S_SAME"},
    {0x00000001, u"WBEM_S_FALSE"},
    {0x00040001, u"WBEM_S_ALREADY_EXISTS"},
    {0x00040002, u"WBEM_S_RESET_TO_DEFAULT"},
    {0x00040003, u"WBEM_S_DIFFERENT"},
    {0x00040004, u"WBEM_S_TIMEDOUT"},
    {0x00040005, u"WBEM_S_NO_MORE_DATA"},
    {0x00040006, u"WBEM_OPERATION_CANCELLED"},
    {0x00040007, u"WBEM_S_PENDING"},
    {0x00040008, u"WBEM_S_DUPLICATE_OBJECTS"},
    {0x80041001, u"WBEM_E_FAILED"},
    {0x80041002, u"WBEM_E_NOT_FOUND"},
    {0x80041003, u"WBEM_E_ACCESS_DENIED"},
    {0x80041004, u"WBEM_E_PROVIDER_FAILURE"},
    {0x80041005, u"WBEM_E_TYPE_MISMATCH"},
    {0x80041006, u"WBEM_E_OUT_OF_MEMORY"},
    {0x80041007, u"WBEM_E_INVALID_CONTEXT"},
    {0x80041008, u"WBEM_E_INVALID_PARAMETER"},
    {0x80041009, u"WBEM_E_NOT_AVAILABLE"},
    {0x8004100A, u"WBEM_E_CRITICAL_ERROR"},
    {0x8004100B, u"WBEM_E_INVALID_STREAM"},
    {0x8004100C, u"WBEM_E_NOT_SUPPORTED"},
    {0x8004100D, u"WBEM_E_INVALID_SUPERCLASS"},
    {0x8004100E, u"WBEM_E_INVALID_NAMESPACE"},
    {0x8004100F, u"WBEM_E_INVALID_OBJECT"},
    {0x80041010, u"WBEM_E_INVALID_CLASS"},
    {0x80041011, u"WBEM_E_PROVIDER_NOT_FOUND"},
    {0x80041012, u"WBEM_E_INVALID_PROVIDER_REGISTRATION"},
    {0x80041013, u"WBEM_E_PROVIDER_LOAD_FAILURE"},
    {0x80041014, u"WBEM_E_INITIALIZATION_FAILURE"},
    {0x80041015, u"WBEM_E_TRANSPORT_FAILURE"},
    {0x80041016, u"WBEM_E_INVALID_OPERATION"},
    {0x80041017, u"WBEM_E_INVALID_QUERY"},
    {0x80041018, u"WBEM_E_INVALID_QUERY_TYPE"},
    {0x80041019, u"WBEM_E_ALREADY_EXISTS"},
    {0x8004101A, u"WBEM_E_OVERRIDE_NOT_ALLOWED"},
    {0x8004101B, u"WBEM_E_PROPAGATED_QUALIFIER"},
    {0x8004101C, u"WBEM_E_PROPAGATED_PROPERTY"},
    {0x8004101D, u"WBEM_E_UNEXPECTED"},
    {0x8004101E, u"WBEM_E_ILLEGAL_OPERATION"},
    {0x8004101F, u"WBEM_E_CANNOT_BE_KEY"},
    {0x80041020, u"WBEM_E_INCOMPLETE_CLASS"},
    {0x80041021, u"WBEM_E_INVALID_SYNTAX"},
    {0x80041022, u"WBEM_E_NONDECORATED_OBJECT"},
    {0x80041023, u"WBEM_E_READ_ONLY"},
    {0x80041024, u"WBEM_E_PROVIDER_NOT_CAPABLE"},
    {0x80041025, u"WBEM_E_CLASS_HAS_CHILDREN"},
    {0x80041026, u"WBEM_E_CLASS_HAS_INSTANCES"},
    {0x80041027, u"WBEM_E_QUERY_NOT_IMPLEMENTED"},
    {0x80041028, u"WBEM_E_ILLEGAL_NULL"},
    {0x80041029, u"WBEM_E_INVALID_QUALIFIER_TYPE"},
    {0x8004102A, u"WBEM_E_INVALID_PROPERTY_TYPE"},
    {0x8004102B, u"WBEM_E_VALUE_OUT_OF_RANGE"},
    {0x8004102C, u"WBEM_E_CANNOT_BE_SINGLETON"},
    {0x8004102D, u"WBEM_E_INVALID_CIM_TYPE"},
    {0x8004102E, u"WBEM_E_INVALID_METHOD"},
    {0x8004102F, u"WBEM_E_INVALID_METHOD_PARAMETERS"},
    {0x80041030, u"WBEM_E_SYSTEM_PROPERTY"},
    {0x80041031, u"WBEM_E_INVALID_PROPERTY"},
    {0x80041032, u"WBEM_E_CALL_CANCELLED"},
    {0x80041033, u"WBEM_E_SHUTTING_DOWN"},
    {0x80041034, u"WBEM_E_PROPAGATED_METHOD"},
    {0x80041035, u"WBEM_E_UNSUPPORTED_PARAMETER"},
    {0x80041036, u"WBEM_E_MISSING_PARAMETER_ID"},
    {0x80041037, u"WBEM_E_INVALID_PARAMETER_ID"},
    {0x80041038, u"WBEM_E_NONCONSECUTIVE_PARAMETER_IDS"},
    {0x80041039, u"WBEM_E_PARAMETER_ID_ON_RETVAL"},
    {0x8004103A, u"WBEM_E_INVALID_OBJECT_PATH"},
    {0x80042001, u"WBEMESS_E_REGISTRATION_TOO_BROAD"},
    {0x80042002, u"WBEMESS_E_REGISTRATION_TOO_PRECISE"},
};

// The text of an unnamed code; each thread has its own, overwritten by its
// next unnamed code.
thread_local char16_t tUnnamedCode[16];

}  // namespace

// Searches the table from the top and falls back to the code in hexadecimal. A name from the table
// stays valid for good, while the fallback lives in this thread's buffer, so it must be copied to
// be kept or passed to another thread. The result is not null.
const char16_t* wbemStatusName(uint32_t code) {
    for (const auto& entry : kWbemNames)
        if (entry.code == code) return entry.name;
    char digits[16];
    // Ten characters and a terminator, well within 16: 0x80070005, which the table does not hold,
    // becomes "0x80070005".
    std::snprintf(digits, sizeof digits, "0x%08X", code);
    size_t i = 0;
    // Hexadecimal digits are plain ASCII, so widening each char by assignment gives the right
    // UTF-16 unit. The bound keeps one place for the terminator.
    for (; digits[i] != '\0' && i + 1 < sizeof tUnnamedCode / sizeof tUnnamedCode[0]; ++i) tUnnamedCode[i] = digits[i];
    tUnnamedCode[i] = u'\0';
    return tUnnamedCode;
}

// ------------------------------------------------------------ NDIS queries

namespace {

// Room for a device or instance name with its terminator. GetPropString cuts longer ones to 255
// bytes, and keyedQuery sizes its buffer from this value.
constexpr size_t kNdisTextBytes = 256;
constexpr size_t kDeviceNamePrefix = 8;  // "\DEVICE\" before the GUID

// Says which side of the adapter record `key` is compared with; the other side is what gets copied
// out.
enum class AdapterMatch { ByGuid, ByInstanceName };

// Walks MSNdis_EnumerateAdapter until an instance matches `key`, and copies
// out its instance name (by GUID) or its GUID (by instance name).
uint32_t walkEnumerateAdapter(const char* key, AdapterMatch match, char* out, uint32_t size) {
    if (key == nullptr || out == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Declared before the enumerator and the objects because locals are destroyed in reverse
    // order: those have to be released while the connection still exists.
    WmiConnection connection;
    uint32_t status = connection.connect(kWmiNamespace);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaConnectToWMIService failed with error %lu", static_cast<unsigned long>(status));
        return status;
    }
    WmiEnumerator enumerator;
    wmi::HResult hr = wmiExecQuery(connection.get(), "SELECT * FROM MSNdis_EnumerateAdapter", &enumerator);
    if (wmi::failed(hr)) {
        LOG_ERROR("Query MSNdis_EnumerateAdapter failed with error %lu", static_cast<unsigned long>(hr));
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    if (!enumerator) {
        LOG_WARNING("Invalid Enumerator");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    // The status also steers the loop: CNA_STATUS_NOT_FOUND means keep looking, and a match ends
    // the walk whether or not it fits. It is also the answer when the instances run out.
    status = CNA_STATUS_NOT_FOUND;
    std::vector<WmiObject> objects;
    while (status == CNA_STATUS_NOT_FOUND && enumerator->next(wmi::kInfinite, 1, &objects) == wmi::kOk) {
        char deviceName[kNdisTextBytes] = {};
        char instanceName[kNdisTextBytes] = {};
        // An instance lacking either name ends the whole walk with an error, even if a later one
        // would have matched.
        if (!GetPropString(objects.front(), "DeviceName", deviceName, sizeof deviceName)) {
            LOG_DEBUG("Error retrieving MSNdis_EnumerateAdapter::DeviceName property");
            return CNA_STATUS_WMI_QUERY_ERROR;
        }
        if (!GetPropString(objects.front(), "InstanceName", instanceName, sizeof instanceName)) {
            LOG_DEBUG("Error retrieving MSNdis_EnumerateAdapter::InstanceName property");
            return CNA_STATUS_WMI_QUERY_ERROR;
        }
        // A device name too short to carry a GUID names none.
        if (std::strlen(deviceName) < kDeviceNamePrefix) continue;
        const char* guid = deviceName + kDeviceNamePrefix;
        // GUIDs are hexadecimal and may differ in letter case between sources, so case is ignored;
        // instance names must match exactly. The key has to be written just as the text after the
        // prefix is, as nothing is added or stripped.
        bool matches = match == AdapterMatch::ByGuid ? strcasecmp(guid, key) == 0 : std::strcmp(instanceName, key) == 0;
        if (!matches) continue;
        const char* found = match == AdapterMatch::ByGuid ? instanceName : guid;
        // Strictly less, to count the terminator. When the text does not fit, `out` is not touched
        // and the walk stops with CNA_STATUS_BUFFER_TOO_SMALL.
        if (std::strlen(found) < size) {
            std::memcpy(out, found, std::strlen(found) + 1);
            status = CNA_STATUS_OK;
        } else {
            status = CNA_STATUS_BUFFER_TOO_SMALL;
        }
    }
    return status;
}

// Builds the query for one instance by name; `afterFrom` is the space between FROM and the class.
// For MSNdis_VlanIdentifier and the name Port it gives: SELECT * FROM MSNdis_VlanIdentifier WHERE
// InstanceName = 'Port'.
std::string keyedQuery(const char* className, const char* instanceName, const char* afterFrom = " ") {
    // Escaping at most doubles a name: 255 characters become 510 and a terminator, which fits the
    // 512 bytes here.
    char escaped[2 * kNdisTextBytes];
    escapeWqlString(instanceName, escaped, sizeof escaped);
    return std::string("SELECT * FROM") + afterFrom + className + " WHERE InstanceName = '" + escaped + "'";
}

// The NDIS instance name of an interface and a connection to read its
// objects with; logs and returns the first failure.
uint32_t openNdisInstance(const char* deviceGuid, char (&instanceName)[kNdisTextBytes], WmiConnection* connection) {
    uint32_t status = getNDisInstanceNameFromDeviceGUID(deviceGuid, instanceName, sizeof instanceName);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getNDisInstanceNameFromDeviceGUID failed with error %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
        return status;
    }
    status = connection->connect(kWmiNamespace);
    if (status != CNA_STATUS_OK) {
        LOG_WARNING("cnaConnectToWMIService failed with error %lu:%s", static_cast<unsigned long>(status),
                    cnaGetStatusDescription(status));
    }
    return status;
}

// The six bytes of `embedded`."Address" of the first object of `query`.
uint32_t readNdisAddress(const char* deviceGuid, const char* className, const char* embedded, uint8_t address[6]) {
    if (deviceGuid == nullptr || address == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    char instanceName[kNdisTextBytes] = {};
    WmiConnection connection;
    // CNA_STATUS_OK is 0, so the branch is taken for failures only; openNdisInstance has logged
    // them already.
    if (uint32_t status = openNdisInstance(deviceGuid, instanceName, &connection)) return status;
    WmiObject object = queryFirstObject(connection.get(), keyedQuery(className, instanceName).c_str());
    if (!object) {
        LOG_ERROR("Error retrieving %s object for %s", className, deviceGuid);
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    WmiObject inner;
    uint8_t bytes[6] = {};
    size_t copied = 0;
    // Read into a local buffer first, so the caller's address changes only after both steps
    // succeed. The order matters too: `inner` is set by the first call and used by the second.
    if (GetPropObject(object, embedded, &inner) && GetPropByteArray(inner, "Address", bytes, sizeof bytes, &copied))
        std::memcpy(address, bytes, sizeof bytes);
    return CNA_STATUS_OK;
}

}  // namespace

// `size` counts the terminator. On any failure `instanceName` is not written, so a caller must
// look at the status before using it.
uint32_t getNDisInstanceNameFromDeviceGUID(const char* deviceGuid, char* instanceName, uint32_t size) {
    return walkEnumerateAdapter(deviceGuid, AdapterMatch::ByGuid, instanceName, size);
}

// The reverse lookup; the GUID comes back without the device prefix and can be given to the
// functions below as it is.
uint32_t getDeviceGUIDFromNDisInstanceName(const char* instanceName, char* deviceGuid, uint32_t size) {
    return walkEnumerateAdapter(instanceName, AdapterMatch::ByInstanceName, deviceGuid, size);
}

uint32_t getNDisCurrentAddressFromDeviceGUID(const char* deviceGuid, uint8_t address[6]) {
    return readNdisAddress(deviceGuid, "MSNdis_EthernetCurrentAddress", "NdisCurrentAddress", address);
}

uint32_t getNDisPermanentAddressFromDeviceGUID(const char* deviceGuid, uint8_t address[6]) {
    return readNdisAddress(deviceGuid, "MSNdis_EthernetPermanentAddress", "NdisPermanentAddress", address);
}

// A missing object is an error, but an object without a readable id is only logged at debug level:
// *vlanId keeps its value and the status stays CNA_STATUS_OK.
uint32_t getNDisVlanIdFromDeviceGUID(const char* deviceGuid, uint16_t* vlanId) {
    if (deviceGuid == nullptr || vlanId == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    char instanceName[kNdisTextBytes] = {};
    WmiConnection connection;
    if (uint32_t status = openNdisInstance(deviceGuid, instanceName, &connection)) return status;
    WmiObject object = queryFirstObject(connection.get(), keyedQuery("MSNdis_VlanIdentifier", instanceName).c_str());
    if (!object) {
        LOG_ERROR("Error retrieving MSNdis_VlanIdentifier object for %s", deviceGuid);
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    int32_t value = 0;
    // The id arrives as a signed 32-bit number and only its low 16 bits are kept: 0x00010064 gives
    // 100.
    if (GetPropInt32(object, "NdisVlanId", &value))
        *vlanId = static_cast<uint16_t>(value & 0xFFFF);
    else
        LOG_DEBUG("Error retrieving MSNdis_VlanIdentifier::NdisVlanId property");
    return CNA_STATUS_OK;
}

// Takes the instance name itself, so no GUID lookup is needed. The four outputs are set to
// defaults before connecting and replaced one by one, so an error part way leaves the later ones
// at their defaults. A failed connection still reaches the closing log line; a failed query
// returns before it.
uint32_t testNDiConnectStatusFromIFInstanceName(const char* instanceName, uint32_t* connectStatus,
                                                uint32_t* connectActive, uint32_t* hardwareStatus,
                                                uint32_t* hardwareActive) {
    if (instanceName == nullptr || connectStatus == nullptr || connectActive == nullptr || hardwareStatus == nullptr ||
        hardwareActive == nullptr)
        return CNA_STATUS_INVALID_PARAMETER;
    *connectStatus = 1;
    *connectActive = 0;
    *hardwareStatus = 1;
    *hardwareActive = 0;
    WmiConnection connection;
    uint32_t status = connection.connect(kWmiNamespace);
    if (status == CNA_STATUS_OK) {
        WmiObject object =
            queryFirstObjectQuiet(connection.get(), keyedQuery("MSNdis_MediaConnectStatus", instanceName).c_str());
        int32_t value = 0;
        // Without a media status there is no answer to give, so this property is required; the
        // other three fall back to their defaults when they cannot be read.
        if (!object || !GetPropInt32(object, "NdisMediaConnectStatus", &value)) return CNA_STATUS_WMI_QUERY_ERROR;
        *connectStatus = static_cast<uint32_t>(value);

        // Queried again and not reused, so `Active` is read from a fresh object and may reflect a
        // later moment than the status above.
        object = queryFirstObjectQuiet(connection.get(), keyedQuery("MSNdis_MediaConnectStatus", instanceName).c_str());
        if (!object) return CNA_STATUS_WMI_QUERY_ERROR;
        uint8_t active = 0;
        if (GetPropBool(object, "Active", &active))
            *connectActive = active != 0 ? 1 : 0;
        else
            LOG_DEBUG("Unable to retrieve MSNdis_MediaConnectStatus::Active");

        object = queryFirstObject(connection.get(), keyedQuery("MSNdis_HardwareStatus", instanceName).c_str());
        if (!object) return CNA_STATUS_WMI_QUERY_ERROR;
        // An unreadable hardware status is passed over and leaves the default of 1 in place; only
        // a missing object is an error.
        if (GetPropInt32(object, "NdisHardwareStatus", &value)) *hardwareStatus = static_cast<uint32_t>(value);

        // The two spaces only change the query text; WQL treats them like one, so the same object
        // is selected as above.
        object = queryFirstObject(connection.get(), keyedQuery("MSNdis_HardwareStatus", instanceName, "  ").c_str());
        if (!object) return CNA_STATUS_WMI_QUERY_ERROR;
        if (GetPropBool(object, "Active", &active)) *hardwareActive = active != 0 ? 1 : 0;
    }
    LOG_INFO("****InstanceName = '%s';  connStatus=%d, connAlive=%d, hwStatus=%d, hwAlive=%d", instanceName,
             static_cast<int>(*connectStatus), static_cast<int>(*connectActive), static_cast<int>(*hardwareStatus),
             static_cast<int>(*hardwareActive));
    return status;
}

}  // namespace cna
