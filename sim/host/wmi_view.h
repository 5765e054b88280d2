// The WMI repository of the simulated machine, derived from the model: the
// NDIS classes and the adapter driver's classes in root\wmi, and
// Win32_NetworkAdapter in root\cimv2. Every property carries its VARIANT
// type explicitly, so a fault can give a property the wrong one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/derived.h"
#include "host/wbem.h"
#include "host/wql.h"

namespace sim {

struct WmiObject;

struct WmiValue {
    uint16_t type = kVtNull;
    int64_t number = 0;                       // I4, UI4, UI2, BOOL (0 or 1)
    std::string text;                         // BSTR (UTF-8)
    std::vector<uint8_t> bytes;               // ARRAY | UI1
    std::vector<int32_t> ints;                // ARRAY | I4
    std::shared_ptr<const WmiObject> object;  // UNKNOWN (an embedded object)

    static WmiValue i4(int64_t value);
    static WmiValue ui4(uint32_t value);
    static WmiValue ui2(uint32_t value);
    static WmiValue boolean(bool value);
    static WmiValue bstr(std::string value);
    static WmiValue byteArray(std::vector<uint8_t> value);
    static WmiValue intArray(std::vector<int32_t> value);
    static WmiValue embedded(std::shared_ptr<const WmiObject> value);
};

// A typed value of a fault ("i4:5", "null") as a WMI value.
WmiValue wmiValueFromTyped(const TypedValue& typed);

struct WmiObject {
    std::string className;
    std::vector<std::pair<std::string, WmiValue>> properties;
    std::optional<std::string> relPath;  // __RELPATH; absent for class and parameter objects
    std::string ref;                     // the model id it was derived from
    bool isClass = false;
    // "Active" reads false while the interface restarts.
    bool dynamicActive = false;
    int64_t readyAtMs = 0;
    bool neverReady = false;
    std::map<std::string, uint32_t> putFailures;  // property → the code Put fails with

    // The property, case-blind; "Active" as of `now` (negative: the clock's
    // time, read only when it matters). Null when missing.
    const WmiValue* get(std::string_view name, int64_t now, WmiValue* scratch) const;
    void set(const std::string& name, WmiValue value);
    void remove(std::string_view name);
};

using WmiObjectPtr = std::shared_ptr<const WmiObject>;

struct WmiMethod {
    std::string name;
    std::vector<std::string> inParameters;
};

struct WmiClass {
    std::string name;
    std::vector<WmiObjectPtr> instances;
    std::unordered_map<std::string, size_t> byInstanceName;  // lower-case → position
    std::vector<WmiMethod> methods;
    std::string queryFault;  // "fail[:code]", "no-enumerator", "empty" or ""
};

struct WmiNamespace {
    std::string name;
    std::map<std::string, WmiClass> classes;  // by lower-case name
};

// What a query gives: a status, and on success either no enumerator or the
// objects it yields.
struct WmiQueryResult {
    uint32_t status = kWbemOk;
    bool enumerator = true;
    std::vector<WmiObjectPtr> objects;
};

class WmiView {
public:
    static std::unique_ptr<WmiView> build(const Derivation& derivation);

    const WmiNamespace* findNamespace(std::string_view name) const;  // "root\wmi", case-blind
    const WmiClass* findClass(const WmiNamespace& ns, std::string_view name) const;
    const std::vector<WmiNamespace>& namespaces() const { return namespaces_; }

    WmiQueryResult query(const WmiNamespace& ns, const WqlQuery& query) const;
    // The instance an object path names (by its keys), or null.
    WmiObjectPtr instanceAt(const WmiNamespace& ns, const ObjectPath& path) const;

private:
    std::vector<WmiNamespace> namespaces_;
    friend class WmiBuilder;
};

// The class an instance of a port's driver classes carries in __RELPATH.
std::string npivRelPath(const std::string& className, const std::string& instanceName);

}  // namespace sim
