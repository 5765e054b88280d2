// Windows Management Instrumentation as the library uses it: COM set-up, a
// connection on a namespace, WQL queries whose objects come one at a time
// or in a batch, typed property reads and one write, class objects, method
// input parameters and method calls. It mirrors the COM interfaces closely
// (status codes, VARIANT types, UTF-16 texts) so that the library's WMI
// code reads like its Windows original. The Linux backend answers from the
// simulated machine named by NETZELAPI_HOST; without one there is no
// instrumentation service and every connection fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostio/windows_codes.h"

namespace cna {

namespace platform::wmi {

using HResult = uint32_t;

// The status codes (kOk, kFalse, kWbemNotFound, ...) and the VARIANT types
// (VT_EMPTY ... VT_ARRAY), with the numbers Windows publishes.
using namespace hostio::win::com;

constexpr bool failed(HResult result) { return (result & 0x80000000u) != 0; }

constexpr int32_t kFlagReturnImmediately = 0x10;
constexpr int32_t kFlagForwardOnly = 0x20;
constexpr uint32_t kInfinite = 0xFFFFFFFF;

// COM's security and context constants, as the connection passes them.
constexpr uint32_t kAuthnLevelDefault = 0;
constexpr uint32_t kAuthnLevelCall = 3;
constexpr uint32_t kImpLevelImpersonate = 3;
constexpr uint32_t kAuthnWinNt = 10;
constexpr uint32_t kAuthzNone = 0;
constexpr uint32_t kEoacNone = 0;
constexpr uint32_t kClsctxAll = 0x15;  // in-process, local and remote server

class Object;

// A one-dimensional SAFEARRAY of 8-bit or 32-bit elements.
struct SafeArray {
    uint16_t elementType = VT_UI1;
    int32_t lowerBound = 0;
    uint32_t dimensions = 1;     // 0: the bounds cannot be read
    std::vector<uint8_t> bytes;  // VT_UI1 elements
    std::vector<int32_t> ints;   // VT_I4 elements
    size_t count() const { return elementType == VT_I4 ? ints.size() : bytes.size(); }
};

// SafeArrayGetLBound / SafeArrayGetUBound of dimension `dimension`.
HResult safeArrayGetLBound(const SafeArray& array, uint32_t dimension, int32_t* bound);
HResult safeArrayGetUBound(const SafeArray& array, uint32_t dimension, int32_t* bound);
// SafeArrayAccessData: the first element; null for an empty array.
HResult safeArrayAccessData(const SafeArray& array, const void** data);

// A VARIANT. Default-constructed it is VT_EMPTY (VariantInit); clear()
// is VariantClear.
struct Variant {
    uint16_t vt = VT_EMPTY;
    int32_t lVal = 0;                         // VT_I4
    uint32_t ulVal = 0;                       // VT_UI4
    uint16_t uiVal = 0;                       // VT_UI2
    bool boolVal = false;                     // VT_BOOL
    std::u16string bstrVal;                   // VT_BSTR
    std::shared_ptr<Object> punkVal;          // VT_UNKNOWN
    std::shared_ptr<const SafeArray> parray;  // VT_ARRAY | element type

    void clear() { *this = Variant(); }
};

// IWbemClassObject.
class Object {
public:
    virtual ~Object() = default;
    virtual HResult get(std::u16string_view name, Variant* value) const = 0;
    virtual HResult put(std::u16string_view name, const Variant& value) = 0;
    virtual HResult clone(std::shared_ptr<Object>* copy) const = 0;
    // On a class object: the method's input-parameter object (null when the
    // method takes none).
    virtual HResult getMethod(std::u16string_view name, std::shared_ptr<Object>* inParams) const = 0;
};

// IEnumWbemClassObject, forward only.
class Enumerator {
public:
    virtual ~Enumerator() = default;
    // Up to `count` objects. kOk when all came, kFalse when fewer (none
    // left), a failure code otherwise.
    virtual HResult next(uint32_t timeout, uint32_t count, std::vector<std::shared_ptr<Object>>* objects) = 0;
};

// IWbemServices: a connection on one namespace.
class Services {
public:
    virtual ~Services() = default;
    virtual HResult execQuery(std::u16string_view language, std::u16string_view query, int32_t flags,
                              std::unique_ptr<Enumerator>* enumerator) = 0;
    virtual HResult getObject(std::u16string_view path, std::shared_ptr<Object>* object) = 0;
    virtual HResult execMethod(std::u16string_view path, std::u16string_view method, const Object* inParams,
                               std::shared_ptr<Object>* outParams) = 0;
};

// IWbemLocator.
class Locator {
public:
    virtual ~Locator() = default;
    virtual HResult connectServer(std::u16string_view wmiNamespace, std::unique_ptr<Services>* services) = 0;
};

// CoInitialize for the calling thread: kOk the first time, kFalse when the
// thread has it already (each success counts and must be balanced).
HResult comInitialize();
void comUninitialize();
// How many unbalanced comInitialize successes the calling thread holds.
uint32_t comInitializationCount();

// CoInitializeSecurity for the process: kOk for the first caller, kTooLate
// afterwards.
HResult comInitializeSecurity(int32_t authServices, uint32_t authnLevel, uint32_t impLevel, uint32_t capabilities);

// CoCreateInstance(CLSID_WbemLocator, IID_IWbemLocator).
HResult createLocator(uint32_t context, std::unique_ptr<Locator>* locator);

// CoSetProxyBlanket on a connection.
HResult setProxyBlanket(Services& services, uint32_t authnService, uint32_t authzService, uint32_t authnLevel,
                        uint32_t impLevel, uint32_t capabilities);

}  // namespace platform::wmi

}  // namespace cna
