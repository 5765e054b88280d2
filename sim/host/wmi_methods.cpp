/*
 * Answers the object, method and execute calls of the simulated WMI from a snapshot of the
 * machine. Each call resolves its class, and where needed the instance or method, then lets a
 * matching fault replace the answer before the normal result is built. Driver methods compute
 * their output from the port in the snapshot, while Enable and Disable go through the store, since
 * a snapshot is read-only. A caller's output pointer is set only when the call returns kWbemOk; a
 * driver method's own failure travels inside the output object instead.
 */
#include "host/wmi_methods.h"

#include <algorithm>

#include "host/driver_buffers.h"
#include "host/text_format.h"

namespace sim {
namespace {

// Matches without regard to case and returns the class's own entry. Callers go on with the
// spelling in that entry for fault lookups and exact comparisons. The pointer refers into the
// snapshot's class.
const WmiMethod* findMethod(const WmiClass& cls, std::string_view name) {
    for (const auto& method : cls.methods)
        if (text::iequals(method.name, name)) return &method;
    return nullptr;
}

// The ids a fault's <ref> may name for an instance.
std::vector<std::string> objectRefs(const Snapshot& snapshot, const WmiObject& object) {
    // An object's ref is a port id or an interface id, depending on its class. The two lookups
    // below extend the list from either one, so a fault can also name the port's interface or the
    // interface's GUID.
    std::vector<std::string> refs{object.ref};
    WmiValue scratch;
    for (const char* key : {"InstanceName", "DeviceID"})
        if (const WmiValue* value = object.get(key, 0, &scratch); value != nullptr && value->type == kVtBstr)
            refs.push_back(value->text);
    if (const Interface* iface = snapshot.host().interfaceOfPort(object.ref)) refs.push_back(iface->id);
    if (const Interface* iface = snapshot.host().findInterface(object.ref)) refs.push_back(iface->guid);
    return refs;
}

std::shared_ptr<WmiObject> parameters() {
    auto object = std::make_shared<WmiObject>();
    object->className = "__PARAMETERS";
    return object;
}

// The length comes from the constant, not from the encoded vector, so encodeDcbx and
// kDcbxBufferBytes have to be kept in step.
void dcbxOutputs(const Port& port, WmiObject* out) {
    out->set("Status", WmiValue::i4(0));
    out->set("DCBXDataLength", WmiValue::i4(static_cast<int64_t>(kDcbxBufferBytes)));
    out->set("DCBXDataBuffer", WmiValue::byteArray(encodeDcbx(port.dcbx)));
}

// Follows the driver's size negotiation: the caller states its room in DataLength and learns the
// needed size if that is too small. With 712 bytes needed and 356 offered, Status is 234 and the
// length 712, without a buffer. These outcomes are driver statuses, so the WMI call around them
// still succeeds.
void xgmacOutputs(const Port& port, const WmiObject* in, WmiObject* out) {
    WmiValue scratch;
    const WmiValue* room = in != nullptr ? in->get("DataLength", 0, &scratch) : nullptr;
    const int64_t needed = port.xgmacWidth == 356 ? 356 : 712;
    // Only the i4 type counts. The null value that wmiGetMethod puts into a fresh parameter object
    // ends here too, so a caller that never fills in DataLength gets status 87.
    if (room == nullptr || room->type != kVtI4) {
        out->set("Status", WmiValue::i4(kDriverStatusInvalidParameter));
        out->set("XGMACDataLength", WmiValue::i4(0));
        return;
    }
    if (room->number < needed) {
        out->set("Status", WmiValue::i4(kDriverStatusBufferTooSmall));
        out->set("XGMACDataLength", WmiValue::i4(needed));
        return;
    }
    out->set("Status", WmiValue::i4(0));
    out->set("XGMACDataLength", WmiValue::i4(needed));
    out->set("XGMACDataBuffer", WmiValue::byteArray(encodeXgmac(port)));
}

// Overrides output parameters after the method has filled them. The key's arguments are class,
// ref, method and parameter, with "*" standing for any ref. Matching entries are applied in turn,
// so a later one overrides an earlier one for the same parameter.
void applyOutFaults(const Faults& faults, const std::string& className, const std::vector<std::string>& refs,
                    const std::string& method, WmiObject* out) {
    for (const auto& [key, value] : faults.entries()) {
        if (key.area != "wmi.out" || key.args[0] != className || !text::iequals(key.args[2], method)) continue;
        if (key.args[1] != "*" && std::find(refs.begin(), refs.end(), key.args[1]) == refs.end()) continue;
        if (value == "missing") {
            out->remove(key.args[3]);
            continue;
        }
        TypedValue typed;
        std::string ignored;
        // A value that does not parse leaves the parameter as the method set it.
        if (parseTypedValue(value, &typed, &ignored)) out->set(key.args[3], wmiValueFromTyped(typed));
    }
}

uint32_t setEnabled(HostStore& store, const std::string& interfaceId, bool enabled) {
    StoreResult result = store.update([&](Host& host, std::string* reason) {
        // Looks the interface up again by id, because the change runs on the newest machine, which
        // another process may have altered since the caller's snapshot was taken.
        Interface* iface = host.findInterface(interfaceId);
        if (iface == nullptr) {
            *reason = "the interface " + interfaceId + " is gone";
            return false;
        }
        iface->enabled = enabled;
        return true;
    });
    // Any store failure, from the lock to the write, becomes the same WMI code; the store's
    // message is dropped.
    return result.ok() ? kWbemOk : kWbemFailed;
}

}  // namespace

uint32_t wmiGetObject(const Snapshot& snapshot, const WmiNamespace& ns, std::string_view path, WmiObjectPtr* out) {
    ObjectPath parsed;
    std::string reason;
    if (uint32_t status = parseObjectPath(path, &parsed, &reason); status != kWbemOk) return status;
    const WmiClass* cls = snapshot.wmi().findClass(ns, parsed.className);
    if (cls == nullptr) return kWbemNotFound;
    // Checked before the keys are looked at, so the fault hits the class object and its instances
    // alike. A fault text that yields no code still fails the call, with kWbemFailed.
    if (const std::string* fault = snapshot.host().faults.findExact("wmi.get-object", {cls->name}))
        return failCode(*fault, kWbemFailed).value_or(kWbemFailed);
    if (!parsed.keys.empty()) {
        WmiObjectPtr instance = snapshot.wmi().instanceAt(ns, parsed);
        if (!instance) return kWbemNotFound;
        *out = instance;
        return kWbemOk;
    }
    auto object = std::make_shared<WmiObject>();
    object->className = cls->name;
    // This mark is what wmiGetMethod requires; without it the object is treated as an instance and
    // refused.
    object->isClass = true;
    *out = object;
    return kWbemOk;
}

uint32_t wmiGetMethod(const Snapshot& snapshot, const WmiNamespace& ns, const WmiObject& classObject,
                      std::string_view method, std::shared_ptr<WmiObject>* inParams) {
    const WmiClass* cls = snapshot.wmi().findClass(ns, classObject.className);
    if (cls == nullptr || !classObject.isClass) return kWbemInvalidMethod;
    const WmiMethod* found = findMethod(*cls, method);
    if (found == nullptr) return kWbemNotFound;
    const Faults& faults = snapshot.host().faults;
    if (const std::string* fault = faults.findExact("wmi.get-method", {cls->name, found->name}))
        return failCode(*fault, kWbemFailed).value_or(kWbemFailed);
    auto object = parameters();
    for (const auto& name : found->inParameters) {
        // Sets each parameter to null instead of leaving it out, so the object lists the names the
        // method accepts.
        object->set(name, WmiValue{});
        // A put fault is stored on the object under the parameter's name rather than returned, so
        // GetMethod itself still succeeds.
        if (const std::string* fault = faults.findExact("wmi.put", {cls->name, found->name, name}))
            object->putFailures[name] = failCode(*fault, kWbemFailed).value_or(kWbemFailed);
    }
    *inParams = object;
    return kWbemOk;
}

uint32_t wmiExecMethod(HostStore& store, const Snapshot& snapshot, const WmiNamespace& ns, std::string_view path,
                       std::string_view method, const WmiObject* inParams, std::shared_ptr<WmiObject>* outParams) {
    ObjectPath parsed;
    std::string reason;
    if (uint32_t status = parseObjectPath(path, &parsed, &reason); status != kWbemOk) return status;
    const WmiClass* cls = snapshot.wmi().findClass(ns, parsed.className);
    if (cls == nullptr) return kWbemInvalidClass;
    const WmiMethod* found = findMethod(*cls, method);
    if (found == nullptr) return kWbemInvalidMethod;
    // A path without keys finds no instance, so executing a method on the bare class gives
    // kWbemNotFound.
    WmiObjectPtr instance = snapshot.wmi().instanceAt(ns, parsed);
    if (!instance) return kWbemNotFound;
    const Host& host = snapshot.host();
    const std::vector<std::string> refs = objectRefs(snapshot, *instance);
    if (const std::string* fault = host.faults.find("wmi.method", {{cls->name}, refs, {found->name}}))
        return failCode(*fault, kWbemFailed).value_or(kWbemFailed);

    auto out = parameters();
    // The class's spelling, not the caller's, so the exact comparisons below hold for a method
    // asked for in any case.
    const std::string name = found->name;
    if (name == "TVGetDCBXParameters" || name == "TVGetXGMACStatistics") {
        const Port* port = host.findPort(instance->ref);
        if (port == nullptr) return kWbemNotFound;
        if (name == "TVGetDCBXParameters")
            dcbxOutputs(*port, out.get());
        else
            xgmacOutputs(*port, inParams, out.get());
        applyOutFaults(host.faults, cls->name, refs, name, out.get());
    } else {
        // Success is written first so that faults can replace or remove it; the object is then
        // read back to decide whether the machine changes. A fault that sets ReturnValue to 5
        // therefore also keeps the interface as it was.
        out->set("ReturnValue", WmiValue::ui4(0));
        applyOutFaults(host.faults, cls->name, refs, name, out.get());
        WmiValue scratch;
        const WmiValue* result = out->get("ReturnValue", 0, &scratch);
        bool succeeded = result != nullptr && result->type == kVtUi4 && result->number == 0;
        // Only a method that reports success changes the machine.
        if (succeeded && host.findInterface(instance->ref) != nullptr) {
            // The commit comes before the output is handed over, so a failed write returns its
            // code and no output object. The snapshot passed in keeps showing the old state.
            if (uint32_t status = setEnabled(store, instance->ref, name == "Enable"); status != kWbemOk) return status;
        }
    }
    *outParams = out;
    return kWbemOk;
}

}  // namespace sim
