/*
 * Answers the WMI interfaces from a simulated machine. A locator checks the machine and namespace
 * and hands out a connection; the connection looks the machine up again on each call and wraps
 * what it finds in objects and enumerators. Those keep the snapshot they came from, so their reads
 * stay consistent even if the machine changes later. Values cross between the simulation's narrow
 * form and the UTF-16 VARIANT form through toVariant and fromVariant. COM set-up is tracked by a
 * per-thread count and a process-wide security flag.
 */
#include "platform/wmi.h"

#include <atomic>
#include <exception>
#include <map>

#include "host/text_format.h"
#include "host/wmi_methods.h"
#include "platform/guarded_call.h"
#include "platform/simulated_host.h"
#include "platform/text_codec.h"

namespace cna {

namespace platform::wmi {
namespace {

// Successful comInitialize calls of this thread not yet balanced by comUninitialize.
thread_local uint32_t tComCount = 0;

// Runs an interface method's body through guardedCall with kWbemOutOfMemory as the fallback
// status. Being noexcept, it lets no exception reach the caller, who expects only status codes.
template <typename Body>
HResult guarded(Body body) noexcept {
    return guardedCall(static_cast<HResult>(kWbemOutOfMemory), body);
}

// Shared by all threads and never reset, so security can be set once per process.
std::atomic<bool> gSecuritySet{false};

// Text with an unpaired surrogate becomes an empty string, so callers go on with an empty name
// instead of an error.
std::string narrow(std::u16string_view text) {
    std::string out;
    if (!wideToNarrow(text, &out)) return {};
    return out;
}

// The fallback maps each byte to the code unit of the same value: a lone byte 0xE9 becomes U+00E9.
std::u16string wide(const std::string& text) {
    std::u16string out;
    if (narrowToWide(text, &out)) return out;
    // A model text that is not UTF-8 still reads, byte for byte.
    out.clear();
    for (unsigned char c : text) out.push_back(c);
    return out;
}

// The fault set for the COM steps, read from the current machine.
std::string comFault() {
    simhost::HostAccess host = simhost::currentHost();
    if (!host.snapshot) return {};
    const std::string* fault = host.snapshot->host().faults.findExact("wmi.com");
    return fault != nullptr ? *fault : std::string();
}

// Declared ahead because the two depend on each other: SimObject::get calls toVariant, which
// builds a SimObject for a nested object.
class SimObject;
Variant toVariant(const std::shared_ptr<const sim::Snapshot>& snapshot, const std::string& ns,
                  const sim::WmiValue& value);
sim::WmiValue fromVariant(const Variant& value);

// An object of the simulated repository. Writes (Put) stay in this copy,
// as they do on Windows until the object is handed to a call.
class SimObject : public Object {
public:
    SimObject(std::shared_ptr<const sim::Snapshot> snapshot, std::string ns, sim::WmiObjectPtr base)
        : snapshot_(std::move(snapshot)), ns_(std::move(ns)), base_(std::move(base)) {}

    HResult get(std::u16string_view name, Variant* value) const override {
        return guarded([&]() -> HResult {
            std::string key = narrow(name);
            // Answered from the base object before the writes are searched, so a put cannot change
            // the path a caller reads.
            if (sim::text::iequals(key, "__RELPATH")) {
                if (!base_->relPath) return kWbemNotFound;
                Variant out;
                out.vt = VT_BSTR;
                out.bstrVal = wide(*base_->relPath);
                *value = std::move(out);
                return kOk;
            }
            // Written values hide the base object's, so a get after a put returns what was put.
            // Names match without regard to case.
            for (const auto& [written, variant] : puts_)
                if (sim::text::iequals(written, key)) {
                    *value = variant;
                    return kOk;
                }
            // Storage offered to the lookup; it must stay alive until the found value has been
            // converted below.
            sim::WmiValue scratch;
            const sim::WmiValue* found = base_->get(key, -1, &scratch);
            if (found == nullptr) return kWbemNotFound;
            *value = toVariant(snapshot_, ns_, *found);
            return kOk;
        });
    }

    HResult put(std::u16string_view name, const Variant& value) override {
        return guarded([&]() -> HResult {
            std::string key = narrow(name);
            sim::WmiValue scratch;
            // Only a property the base object already has can be written; put does not add new
            // ones. The existence check comes first, so an unknown name gives kWbemNotFound even
            // if a failure is configured for it.
            if (base_->get(key, 0, &scratch) == nullptr) return kWbemNotFound;
            for (const auto& [property, code] : base_->putFailures)
                if (sim::text::iequals(property, key)) return code;
            // Recorded only after both checks, so a refused write leaves the earlier value
            // readable.
            puts_[key] = value;
            return kOk;
        });
    }

    HResult clone(std::shared_ptr<Object>* copy) const override {
        return guarded([&]() -> HResult {
            auto object = std::make_shared<SimObject>(snapshot_, ns_, base_);
            // The copy gets its own map of writes, so a later put on either object does not show
            // in the other.
            object->puts_ = puts_;
            *copy = object;
            return kOk;
        });
    }

    HResult getMethod(std::u16string_view name, std::shared_ptr<Object>* inParams) const override {
        return guarded([&]() -> HResult {
            // Method definitions are looked up in the object's own snapshot, not in the machine as
            // it is now.
            const sim::WmiNamespace* ns = snapshot_->wmi().findNamespace(ns_);
            if (ns == nullptr) return kWbemFailed;
            std::shared_ptr<sim::WmiObject> params;
            HResult status = sim::wmiGetMethod(*snapshot_, *ns, *base_, narrow(name), &params);
            if (status != kOk) return status;
            // A method without input parameters is a success with a null object, so callers must
            // test the pointer as well as the status.
            if (params->properties.empty())
                inParams->reset();
            else
                *inParams = std::make_shared<SimObject>(snapshot_, ns_, params);
            return kOk;
        });
    }

    // The object as the simulated machine takes it, writes included.
    std::shared_ptr<sim::WmiObject> materialize() const {
        // Writes are applied to a fresh copy, leaving the base object, which clones and other
        // wrappers may share, unchanged.
        auto copy = std::make_shared<sim::WmiObject>(*base_);
        for (const auto& [key, variant] : puts_) copy->set(key, fromVariant(variant));
        return copy;
    }

private:
    std::shared_ptr<const sim::Snapshot> snapshot_;
    std::string ns_;
    sim::WmiObjectPtr base_;
    std::map<std::string, Variant> puts_;
};

// The type tag is copied first, for unlisted types too; those keep the payload fields at their
// defaults. Integers are narrowed to the width their tag names, so exactly one field is meaningful
// for each listed type.
Variant toVariant(const std::shared_ptr<const sim::Snapshot>& snapshot, const std::string& ns,
                  const sim::WmiValue& value) {
    Variant out;
    out.vt = value.type;
    switch (value.type) {
    case VT_I4:
        out.lVal = static_cast<int32_t>(value.number);
        break;
    case VT_UI4:
        out.ulVal = static_cast<uint32_t>(value.number);
        break;
    case VT_UI2:
        out.uiVal = static_cast<uint16_t>(value.number);
        break;
    case VT_BOOL:
        out.boolVal = value.number != 0;
        break;
    case VT_BSTR:
        out.bstrVal = wide(value.text);
        break;
    case VT_UNKNOWN:
        // A missing nested object leaves punkVal null while vt still says VT_UNKNOWN, so readers
        // must check the pointer.
        if (value.object) out.punkVal = std::make_shared<SimObject>(snapshot, ns, value.object);
        break;
    case VT_ARRAY | VT_UI1: {
        auto array = std::make_shared<SafeArray>();
        array->elementType = VT_UI1;
        array->bytes = value.bytes;
        out.parray = array;
        break;
    }
    case VT_ARRAY | VT_I4: {
        auto array = std::make_shared<SafeArray>();
        array->elementType = VT_I4;
        array->ints = value.ints;
        out.parray = array;
        break;
    }
    default:
        break;
    }
    return out;
}

// The reverse of toVariant for numbers, booleans, texts and arrays. Any other type, VT_UNKNOWN
// included, gives a default WmiValue.
sim::WmiValue fromVariant(const Variant& value) {
    switch (value.vt) {
    case VT_I4:
        return sim::WmiValue::i4(value.lVal);
    case VT_UI4:
        return sim::WmiValue::ui4(value.ulVal);
    case VT_UI2:
        return sim::WmiValue::ui2(value.uiVal);
    case VT_BOOL:
        return sim::WmiValue::boolean(value.boolVal);
    case VT_BSTR:
        return sim::WmiValue::bstr(narrow(value.bstrVal));
    case VT_ARRAY | VT_UI1:
        // An array type with no array attached is taken as an empty array.
        return sim::WmiValue::byteArray(value.parray ? value.parray->bytes : std::vector<uint8_t>());
    case VT_ARRAY | VT_I4:
        return sim::WmiValue::intArray(value.parray ? value.parray->ints : std::vector<int32_t>());
    default:
        return sim::WmiValue{};
    }
}

// A forward-only cursor over a result list fixed when the query ran. Objects are wrapped only as
// they are fetched.
class SimEnumerator : public Enumerator {
public:
    SimEnumerator(std::shared_ptr<const sim::Snapshot> snapshot, std::string ns, std::vector<sim::WmiObjectPtr> objects)
        : snapshot_(std::move(snapshot)), ns_(std::move(ns)), objects_(std::move(objects)) {}

    // The timeout is ignored because all results are already in memory.
    HResult next(uint32_t, uint32_t count, std::vector<std::shared_ptr<Object>>* objects) override {
        return guarded([&]() -> HResult {
            objects->clear();
            while (objects->size() < count && at_ < objects_.size())
                objects->push_back(std::make_shared<SimObject>(snapshot_, ns_, objects_[at_++]));
            // With five objects and a count of 2, the calls return 2, 2 and 1 objects with kOk,
            // kOk and kFalse. A further call returns none, again with kFalse. The final partial
            // batch therefore holds objects that must be processed before stopping.
            return objects->size() == count ? kOk : kFalse;
        });
    }

private:
    std::shared_ptr<const sim::Snapshot> snapshot_;
    std::string ns_;
    std::vector<sim::WmiObjectPtr> objects_;
    size_t at_ = 0;
};

// "\\.\root\wmi" and "root\wmi" name the same namespace.
std::string namespaceName(std::u16string_view text) {
    std::string name = narrow(text);
    // The search at position 0 makes this a prefix test, and the four characters removed are two
    // backslashes, a dot and a backslash. Names without the prefix pass through unchanged.
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    return name;
}

// Holds only the namespace name, no snapshot. Every call goes through open() first, so a machine
// or namespace that disappears after connecting shows up as a failure of the next call.
class SimServices : public Services {
public:
    explicit SimServices(std::string ns) : ns_(std::move(ns)) {}

    HResult execQuery(std::u16string_view language, std::u16string_view query, int32_t,
                      std::unique_ptr<Enumerator>* enumerator) override {
        return guarded([&]() -> HResult {
            enumerator->reset();
            const sim::WmiNamespace* ns = nullptr;
            simhost::HostAccess host;
            // Opened before the query is parsed, so an absent machine is reported ahead of a
            // syntax error in the query.
            if (HResult status = open(&host, &ns); status != kOk) return status;
            sim::WqlQuery parsed;
            std::string reason;
            if (HResult status = sim::parseWql(narrow(language), narrow(query), &parsed, &reason); status != kOk)
                return status;
            sim::WmiQueryResult result = host.snapshot->wmi().query(*ns, parsed);
            if (result.status != kOk) return result.status;
            // A query can succeed without an enumerator; the pointer then stays null from the
            // reset above although the status is kOk.
            if (result.enumerator)
                *enumerator = std::make_unique<SimEnumerator>(host.snapshot, ns_, std::move(result.objects));
            return kOk;
        });
    }

    HResult getObject(std::u16string_view path, std::shared_ptr<Object>* object) override {
        return guarded([&]() -> HResult {
            const sim::WmiNamespace* ns = nullptr;
            simhost::HostAccess host;
            if (HResult status = open(&host, &ns); status != kOk) return status;
            sim::WmiObjectPtr found;
            HResult status = sim::wmiGetObject(*host.snapshot, *ns, narrow(path), &found);
            if (status != kOk) return status;
            *object = std::make_shared<SimObject>(host.snapshot, ns_, found);
            return kOk;
        });
    }

    HResult execMethod(std::u16string_view path, std::u16string_view method, const Object* inParams,
                       std::shared_ptr<Object>* outParams) override {
        return guarded([&]() -> HResult {
            const sim::WmiNamespace* ns = nullptr;
            simhost::HostAccess host;
            if (HResult status = open(&host, &ns); status != kOk) return status;
            std::shared_ptr<sim::WmiObject> in;
            if (inParams != nullptr) {
                // Only objects of this backend can be turned into simulation input, so any other
                // implementation of Object is refused. A null inParams is allowed and reaches the
                // method as null.
                const auto* simulated = dynamic_cast<const SimObject*>(inParams);
                if (simulated == nullptr) return kWbemInvalidParameter;
                in = simulated->materialize();
            }
            std::shared_ptr<sim::WmiObject> out;
            HResult status =
                sim::wmiExecMethod(*host.store, *host.snapshot, *ns, narrow(path), narrow(method), in.get(), &out);
            if (status != kOk) return status;
            // The result is wrapped with the snapshot taken before the call. A caller that wants
            // to see the method's effect on the machine has to query again.
            if (outParams != nullptr) *outParams = std::make_shared<SimObject>(host.snapshot, ns_, out);
            return kOk;
        });
    }

private:
    std::string ns_;

    // The machine as it is now: a connection never answers from an older one.
    HResult open(simhost::HostAccess* host, const sim::WmiNamespace** ns) const {
        *host = simhost::currentHost();
        // The state is tested before the snapshot is dereferenced. The namespace found afterwards
        // belongs to that snapshot, so the caller must keep its HostAccess alive while using it.
        if (host->state == simhost::HostState::Absent) return kServerUnavailable;
        if (host->state == simhost::HostState::Broken) return kWbemInitializationFailure;
        *ns = host->snapshot->wmi().findNamespace(ns_);
        return *ns != nullptr ? kOk : kWbemInvalidNamespace;
    }
};

class SimLocator : public Locator {
public:
    HResult connectServer(std::u16string_view wmiNamespace, std::unique_ptr<Services>* services) override {
        return guarded([&]() -> HResult {
            services->reset();
            simhost::HostAccess host = simhost::currentHost();
            if (host.state == simhost::HostState::Absent) return kServerUnavailable;
            if (host.state == simhost::HostState::Broken) return kWbemInitializationFailure;
            std::string name = namespaceName(wmiNamespace);
            // Configured connection faults are searched before the namespace itself, so a fault
            // also applies to a name the machine does not have. A fault value that yields no
            // status code counts as kWbemFailed.
            for (const auto& [key, value] : host.snapshot->host().faults.entries())
                if (key.area == "wmi.connect" && sim::text::iequals(key.args[0], name))
                    return sim::failCode(value, kWbemFailed).value_or(kWbemFailed);
            if (host.snapshot->wmi().findNamespace(name) == nullptr) return kWbemInvalidNamespace;
            *services = std::make_unique<SimServices>(name);
            return kOk;
        });
    }
};

}  // namespace

// Dimensions are numbered from 1, so 0 is refused, and an array with zero dimensions refuses every
// request.
HResult safeArrayGetLBound(const SafeArray& array, uint32_t dimension, int32_t* bound) {
    if (dimension < 1 || dimension > array.dimensions) return kBadIndex;
    *bound = array.lowerBound;
    return kOk;
}

// The upper bound is the last valid index, not the count: three elements from lower bound 0 give
// 2, and an empty array gives -1. Callers get the length as upper minus lower plus 1.
HResult safeArrayGetUBound(const SafeArray& array, uint32_t dimension, int32_t* bound) {
    if (dimension < 1 || dimension > array.dimensions) return kBadIndex;
    *bound = array.lowerBound + static_cast<int32_t>(array.count()) - 1;
    return kOk;
}

// The pointer refers to the array's own storage, so it is usable only while the array lives and
// its elements are not resized. The caller must read elementType to know the element width.
HResult safeArrayAccessData(const SafeArray& array, const void** data) {
    if (array.elementType == VT_I4)
        *data = array.ints.empty() ? nullptr : array.ints.data();
    else
        *data = array.bytes.empty() ? nullptr : array.bytes.data();
    return kOk;
}

HResult comInitialize() {
    try {
        // Tested before the count changes, so a failed initialization leaves nothing to balance.
        if (comFault() == "init-fail") return kUnexpected;
    } catch (const std::exception&) {
        return kUnexpected;
    }
    // The old count decides the result: 0 gives kOk, anything higher gives kFalse. Both add one,
    // so both need a comUninitialize.
    return tComCount++ == 0 ? kOk : kFalse;
}

// A surplus call is ignored; without the test the unsigned count would wrap to a huge value and
// the next comInitialize would return kFalse.
void comUninitialize() {
    if (tComCount > 0) --tComCount;
}

uint32_t comInitializationCount() { return tComCount; }

HResult comInitializeSecurity(int32_t, uint32_t, uint32_t, uint32_t) {
    try {
        // A configured failure returns before the flag is set, so a later call can still be the
        // first to succeed.
        if (comFault() == "security-fail") return kNoGoodSecurityPackages;
    } catch (const std::exception&) {
        return kInvalidArg;
    }
    // The exchange sets and reads the flag in one step, so of several threads calling at once
    // exactly one gets kOk.
    return gSecuritySet.exchange(true) ? kTooLate : kOk;
}

// The locator is assigned only on success; a fault or an exception leaves the caller's pointer as
// it was.
HResult createLocator(uint32_t, std::unique_ptr<Locator>* locator) {
    try {
        if (comFault() == "locator-fail") return kClassNotRegistered;
        *locator = std::make_unique<SimLocator>();
        return kOk;
    } catch (const std::exception&) {
        return kClassNotRegistered;
    }
}

// Accepts any settings without storing them, so calls on the connection behave the same with or
// without it.
HResult setProxyBlanket(Services&, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return kOk; }

}  // namespace platform::wmi

}  // namespace cna
