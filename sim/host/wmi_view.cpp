/*
 * Builds the simulated WMI tree from a machine's derived state and answers queries on it.
 * WmiView::build runs a WmiBuilder once: it creates the namespaces and classes, adds instances
 * with their faults already applied, and finishes by ordering and indexing each class. Queries and
 * path lookups then only read, handing out shared pointers to the built objects. The one value
 * that still moves with time is Active, which WmiObject::get works out when it is read, so a view
 * need not be rebuilt when an adapter becomes ready. Name lookups ignore case, while string key
 * values in an object path must match exactly.
 */
#include "host/wmi_view.h"

#include <algorithm>

#include "host/text_format.h"

namespace sim {

// Keeps the low 32 bits and reads them as signed, so counters and versions given as larger
// unsigned numbers wrap instead of failing: 4294967295 becomes -1.
WmiValue WmiValue::i4(int64_t value) {
    WmiValue v;
    v.type = kVtI4;
    v.number = static_cast<int32_t>(static_cast<uint32_t>(value));
    return v;
}
WmiValue WmiValue::ui4(uint32_t value) {
    WmiValue v;
    v.type = kVtUi4;
    v.number = value;
    return v;
}
// The mask keeps the number inside 16 bits, matching the type code: 65537 becomes 1.
WmiValue WmiValue::ui2(uint32_t value) {
    WmiValue v;
    v.type = kVtUi2;
    v.number = value & 0xFFFF;
    return v;
}
// Stored as 1 or 0; WmiObject::get relies on nonzero meaning true.
WmiValue WmiValue::boolean(bool value) {
    WmiValue v;
    v.type = kVtBool;
    v.number = value ? 1 : 0;
    return v;
}
WmiValue WmiValue::bstr(std::string value) {
    WmiValue v;
    v.type = kVtBstr;
    v.text = std::move(value);
    return v;
}
WmiValue WmiValue::byteArray(std::vector<uint8_t> value) {
    WmiValue v;
    v.type = kVtArray | kVtUi1;
    v.bytes = std::move(value);
    return v;
}
WmiValue WmiValue::intArray(std::vector<int32_t> value) {
    WmiValue v;
    v.type = kVtArray | kVtI4;
    v.ints = std::move(value);
    return v;
}
// Shares the object rather than copying it. It is const because several holders may see it, so
// applyProperty copies before it edits.
WmiValue WmiValue::embedded(std::shared_ptr<const WmiObject> value) {
    WmiValue v;
    v.type = kVtUnknown;
    v.object = std::move(value);
    return v;
}

// Converts the typed text of a fault into a value, with the factories above doing the narrowing. A
// ui4 given as -1 becomes 4294967295.
WmiValue wmiValueFromTyped(const TypedValue& typed) {
    const std::string& t = typed.type;
    if (t == "i4") return WmiValue::i4(typed.number);
    if (t == "ui4") return WmiValue::ui4(static_cast<uint32_t>(typed.number));
    if (t == "ui2") return WmiValue::ui2(static_cast<uint32_t>(typed.number));
    if (t == "bool") return WmiValue::boolean(typed.number != 0);
    if (t == "bstr") return WmiValue::bstr(typed.text);
    if (t == "u8[]") return WmiValue::byteArray(typed.bytes);
    if (t == "i4[]") {
        std::vector<int32_t> ints;
        for (int64_t n : typed.numbers) ints.push_back(static_cast<int32_t>(static_cast<uint32_t>(n)));
        return WmiValue::intArray(ints);
    }
    return WmiValue{};  // null
}

// Returns a pointer into the property list, or to *scratch when the answer is computed, so the
// result is good only while both live and scratch is not reused. Null means that the property is
// absent, which differs from a property holding a null value.
const WmiValue* WmiObject::get(std::string_view name, int64_t now, WmiValue* scratch) const {
    for (const auto& [key, value] : properties) {
        if (!text::iequals(key, name)) continue;
        // A stored true in Active is reported as false until the adapter is ready. With readyAtMs
        // at 5000, a read at 4999 gives false and one at 5000 the stored true. A negative now
        // means the current clock. A stored false is never raised to true.
        if (dynamicActive && value.type == kVtBool && value.number != 0 && text::iequals(key, "Active") &&
            (neverReady || (now < 0 ? nowMs() : now) < readyAtMs)) {
            *scratch = WmiValue::boolean(false);
            return scratch;
        }
        return &value;
    }
    return nullptr;
}

// Replaces in place, so a property keeps its position and the spelling it was first given; a new
// name goes to the end. Fault overrides therefore do not disturb the property order.
void WmiObject::set(const std::string& name, WmiValue value) {
    for (auto& [key, existing] : properties)
        if (text::iequals(key, name)) {
            existing = std::move(value);
            return;
        }
    properties.emplace_back(name, std::move(value));
}

void WmiObject::remove(std::string_view name) {
    properties.erase(std::remove_if(properties.begin(), properties.end(),
                                    [&](const auto& entry) { return text::iequals(entry.first, name); }),
                     properties.end());
}

// The path form for classes keyed by InstanceName, used for the NDIS objects as well as the
// driver's. The name goes through escapePathValue because it stands between quotes.
std::string npivRelPath(const std::string& className, const std::string& instanceName) {
    return className + ".InstanceName=\"" + escapePathValue(instanceName) + "\"";
}

namespace {

// Drives both the creation of the classes and the instances per interface. A name added here also
// needs its own branch in ndisInstances, or its objects carry only InstanceName and Active.
const char* const kNdisClasses[] = {
    "MSNdis_EnumerateAdapter",       "MSNdis_MediaConnectStatus",       "MSNdis_HardwareStatus",
    "MSNdis_EthernetCurrentAddress", "MSNdis_EthernetPermanentAddress", "MSNdis_VlanIdentifier",
    "MSNdis_ReceiveError",           "MSNdis_TransmitsError",           "MSNdis_VendorDriverVersion",
    "MSNdis_VendorDescription",
};

// Wraps the address in an object of its own, so a fault reaches the bytes with a dotted path such
// as NdisCurrentAddress.Address.
std::shared_ptr<const WmiObject> networkAddress(const MacAddress& mac) {
    auto object = std::make_shared<WmiObject>();
    object->className = "MSNdis_NetworkAddress";
    object->set("Address", WmiValue::byteArray(std::vector<uint8_t>(mac.begin(), mac.end())));
    return object;
}

// Packs up to three dotted parts into one number, a byte each: "6.2.9" gives 0x060209. Each part
// keeps its low 8 bits, so 300 counts as 44, and a fourth part is ignored.
uint32_t packedVersion(const std::string& version) {
    std::vector<uint32_t> parts;
    size_t at = 0;
    // The bound includes the end position, where substr is still valid and gives an empty part.
    // Thus an empty version and the end of "1." both read as 0.
    while (at <= version.size() && parts.size() < 3) {
        size_t dot = version.find('.', at);
        // Starts at 0 because parseU32 leaves it alone on failure, so a part that is not a number
        // counts as 0.
        uint32_t part = 0;
        text::parseU32(version.substr(at, dot == std::string::npos ? std::string::npos : dot - at), &part);
        parts.push_back(part & 0xFF);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    // Missing parts become 0: "7" gives 0x070000.
    parts.resize(3, 0);
    return (parts[0] << 16) | (parts[1] << 8) | parts[2];
}

std::string win32Mac(const MacAddress& mac, bool lowerCase) {
    std::string out = text::formatMac(mac);
    return lowerCase ? out : text::upper(out);
}

}  // namespace

// Fills a WmiView while holding only references to the derivation and host, so it must not outlive
// them; build uses it as a temporary. The order in run matters: classes come before their
// instances, and finishing comes last.
class WmiBuilder {
public:
    WmiBuilder(const Derivation& d, WmiView* view) : d_(d), host_(d.host()), view_(view) {}

    void run() {
        // Both namespaces are added before references to them are taken, since a later push_back
        // could move the elements and leave the first reference dangling.
        view_->namespaces_.push_back({"root\\wmi", {}});
        view_->namespaces_.push_back({"root\\cimv2", {}});
        WmiNamespace& wmi = view_->namespaces_[0];
        WmiNamespace& cimv2 = view_->namespaces_[1];
        // Classes are created even if no interface yields an instance, so a query then finds an
        // empty class instead of an unknown one.
        for (const char* name : kNdisClasses) addClass(wmi, name);
        for (const auto& iface : host_.interfaces) ndisInstances(wmi, iface);
        // Without the driver its classes do not exist at all, and a query for them answers
        // kWbemInvalidClass, not an empty result.
        if (host_.fcoeDriver.loaded) {
            addClass(wmi, "TV_FibrePortNPIVAttributes");
            addClass(wmi, "TV_FibrePortNPIVAttributesV2");
            WmiClass& methods = addClass(wmi, "TV_FibrePortNPIVMethods");
            methods.methods = {{"TVGetDCBXParameters", {}}, {"TVGetXGMACStatistics", {"DataLength"}}};
            for (const auto& port : host_.ports) driverInstances(wmi, port);
        }
        WmiClass& adapters = addClass(cimv2, "Win32_NetworkAdapter");
        adapters.methods = {{"Enable", {}}, {"Disable", {}}};
        win32Instances(cimv2);
        // Runs after all instances are in place, because the name index stores positions that a
        // later insertion or reordering would not update.
        for (auto* ns : {&wmi, &cimv2})
            for (auto& [key, cls] : ns->classes) finishClass(cls);
    }

private:
    const Derivation& d_;
    const Host& host_;
    WmiView* view_;

    WmiClass& addClass(WmiNamespace& ns, const std::string& name) {
        // The key is lower case for findClass, while cls.name keeps the given spelling, which
        // fault keys and answers use.
        WmiClass& cls = ns.classes[text::lower(name)];
        cls.name = name;
        // The fault is only noted here. WmiView::query acts on it, so the instances are still
        // built and stay reachable by object path.
        if (const std::string* fault = host_.faults.findExact("wmi.query", {name})) cls.queryFault = *fault;
        return cls;
    }

    // How a disabled interface shows up: "absent" drops its objects, "zero-current" clears only
    // the current address, and any other text clears the permanent address as well.
    std::string disabledView() const {
        const std::string* fault = host_.faults.findExact("ndis.disabled-view");
        return fault != nullptr ? *fault : "zero-current";
    }

    // Adds one object per NDIS class for an interface. The values are worked out once before the
    // loop, so the objects of one interface agree with each other.
    void ndisInstances(WmiNamespace& ns, const Interface& iface) {
        if (iface.kind == InterfaceKind::Loopback) return;
        const std::string view = disabledView();
        if (!iface.enabled && view == "absent") return;
        const std::vector<std::string> refs = d_.refs(iface);
        MacAddress current = iface.enabled ? d_.currentMac(iface) : MacAddress{};
        MacAddress permanent = iface.enabled || view == "zero-current" ? d_.permanentMac(iface) : MacAddress{};
        auto ports = d_.carrierPorts(iface);
        const Port* first = ports.empty() ? nullptr : ports.front();
        // Driver facts depend on the kind: a physical port takes them from the adapter driver,
        // teams and VLANs from the teaming driver, and the rest from the interface's own record.
        // Only the port's version is already packed; the others are text that packedVersion
        // converts.
        bool vendorPort = iface.kind == InterfaceKind::Port;
        bool teamed = iface.kind == InterfaceKind::Team || iface.kind == InterfaceKind::Vlan;
        uint32_t version = vendorPort ? host_.nicDriver.ndisVersion
                                      : packedVersion(teamed ? host_.teamDriver.version : iface.driver.version);
        std::string description = vendorPort ? host_.nicDriver.description
                                  : teamed   ? host_.teamDriver.description
                                             : iface.driver.description;

        for (const char* className : kNdisClasses) {
            auto object = ndisBase(className, iface);
            std::string name = className;
            if (name == "MSNdis_EnumerateAdapter")
                object->set("DeviceName", WmiValue::bstr("\\DEVICE\\" + text::upper(iface.guid)));
            // 0 stands for connected and 1 for disconnected, so the value is the reverse of
            // operUp.
            if (name == "MSNdis_MediaConnectStatus")
                object->set("NdisMediaConnectStatus", WmiValue::i4(d_.operUp(iface) ? 0 : 1));
            if (name == "MSNdis_HardwareStatus") object->set("NdisHardwareStatus", WmiValue::i4(0));
            if (name == "MSNdis_EthernetCurrentAddress")
                object->set("NdisCurrentAddress", WmiValue::embedded(networkAddress(current)));
            if (name == "MSNdis_EthernetPermanentAddress")
                object->set("NdisPermanentAddress", WmiValue::embedded(networkAddress(permanent)));
            if (name == "MSNdis_VlanIdentifier") object->set("NdisVlanId", WmiValue::i4(d_.vlanId(iface)));
            // Error counters come from the first carrier port, and only for a port interface. A
            // team reports 0 even when its member ports have errors.
            if (name == "MSNdis_ReceiveError")
                object->set("NdisReceiveError", WmiValue::i4(first != nullptr && vendorPort ? first->rxErrors : 0));
            if (name == "MSNdis_TransmitsError")
                object->set("NdisTransmitsError", WmiValue::i4(first != nullptr && vendorPort ? first->txErrors : 0));
            if (name == "MSNdis_VendorDriverVersion") object->set("NdisVendorDriverVersion", WmiValue::i4(version));
            if (name == "MSNdis_VendorDescription") object->set("NdisVendorDescription", WmiValue::bstr(description));
            // Files the object after its values are set, since the faults applied in add would
            // otherwise be overwritten here.
            add(ns, object, refs);
        }
    }

    std::shared_ptr<WmiObject> ndisBase(const std::string& className, const Interface& iface) const {
        auto object = std::make_shared<WmiObject>();
        object->className = className;
        object->ref = iface.id;
        object->set("InstanceName", WmiValue::bstr(iface.ndisName));
        // Stores whether the interface is enabled; the two readiness fields below let get hold
        // back a true until the time has come.
        object->set("Active", WmiValue::boolean(iface.enabled));
        object->relPath = npivRelPath(className, iface.ndisName);
        object->dynamicActive = true;
        object->readyAtMs = d_.readyAt(iface);
        // Asks for readiness at the latest possible time: not ready even then means never. A
        // disabled interface is left out because its Active is false already.
        object->neverReady = !d_.ready(iface, INT64_MAX) && iface.enabled;
        return object;
    }

    void driverInstances(WmiNamespace& ns, const Port& port) {
        const Adapter* adapter = host_.findAdapter(port.adapterId);
        // A fault can name the port by its id or instance name, or through the interface on top of
        // it if there is one.
        std::vector<std::string> refs{port.id(), port.npivInstance};
        if (const Interface* iface = host_.interfaceOfPort(port.id())) refs.push_back(iface->id);
        for (const char* className :
             {"TV_FibrePortNPIVAttributes", "TV_FibrePortNPIVAttributesV2", "TV_FibrePortNPIVMethods"}) {
            auto object = std::make_shared<WmiObject>();
            object->className = className;
            object->ref = port.id();
            object->set("InstanceName", WmiValue::bstr(port.npivInstance));
            object->set("Active", WmiValue::boolean(true));
            object->relPath = npivRelPath(className, port.npivInstance);
            std::string name = className;
            if (name == "TV_FibrePortNPIVAttributes") {
                object->set("WWPN", WmiValue::byteArray(std::vector<uint8_t>(port.wwpn.begin(), port.wwpn.end())));
                // The fallback pair used when the port's adapter is not found, so the property is
                // present either way.
                std::vector<int32_t> mpi{5, 0x0209};
                if (adapter != nullptr) mpi = {adapter->mpiFirmware[0], adapter->mpiFirmware[1]};
                object->set("MPIFirmwareVersion", WmiValue::intArray(mpi));
            }
            if (name == "TV_FibrePortNPIVAttributesV2") object->set("VLANID", WmiValue::ui2(port.fcoeVlan));
            add(ns, object, refs);
        }
    }

    // Builds the Win32_NetworkAdapter objects: first optional filler adapters, then the machine's
    // own interfaces. The faults read here shape the whole class, while those for single instances
    // are applied in add.
    void win32Instances(WmiNamespace& ns) {
        const std::string* padding = host_.faults.findExact("win32.padding");
        const std::string* macCase = host_.faults.findExact("win32.mac-case");
        const std::string* macFrom = host_.faults.findExact("win32.mac-from");
        bool lowerCase = macCase != nullptr && *macCase == "lower";
        bool permanent = macFrom != nullptr && *macFrom == "permanent";
        uint32_t count = 0;
        // If the text is not a number, count stays 0 and no filler is made. The loop stops at 4096
        // whatever the text asks for.
        if (padding != nullptr) text::parseU32(*padding, &count);
        for (uint32_t i = 0; i < count && i < 4096; ++i) {
            // The index fills the last two bytes, so each filler has its own address: number 258
            // ends in 01:02.
            MacAddress mac{0x00, 0x15, 0x5D, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
            auto object = win32Object(std::to_string(1000 + i), win32Mac(mac, lowerCase), true);
            object->set("Name", WmiValue::bstr("Virtual Ethernet Adapter #" + std::to_string(i + 1)));
            // This ref belongs to no interface in the host's list, so it merely gives faults a
            // name for the filler, such as padding0 for the first.
            object->ref = "padding" + std::to_string(i);
            add(ns, object, {object->ref});
        }
        for (const auto& iface : host_.interfaces) {
            // An interface without a device id has no key to build a path from, so it gets no
            // object here, though its NDIS objects still exist.
            if (iface.kind == InterfaceKind::Loopback || iface.win32DeviceId.empty()) continue;
            // The address is reported for disabled interfaces too, unlike the NDIS view, which
            // zeroes the current one.
            MacAddress mac = permanent ? d_.permanentMac(iface) : d_.currentMac(iface);
            auto object = win32Object(iface.win32DeviceId, win32Mac(mac, lowerCase), iface.enabled);
            object->ref = iface.id;
            object->set("Name", WmiValue::bstr(iface.description));
            object->set("Description", WmiValue::bstr(iface.description));
            object->set("NetConnectionID", WmiValue::bstr(iface.friendlyName));
            object->set("GUID", WmiValue::bstr(iface.guid));
            object->set("InterfaceIndex", WmiValue::ui4(iface.ifIndex));
            object->set("PNPDeviceID", WmiValue::bstr(iface.pnpInstanceId));
            std::vector<std::string> refs = d_.refs(iface);
            // Adds the DeviceID to the usual names, so a fault can pick an adapter by the key
            // shown in its path.
            refs.push_back(iface.win32DeviceId);
            add(ns, object, refs);
        }
    }

    static std::shared_ptr<WmiObject> win32Object(const std::string& deviceId, const std::string& mac, bool enabled) {
        auto object = std::make_shared<WmiObject>();
        object->className = "Win32_NetworkAdapter";
        object->set("CreationClassName", WmiValue::bstr("Win32_NetworkAdapter"));
        object->set("DeviceID", WmiValue::bstr(deviceId));
        object->set("MACAddress", WmiValue::bstr(mac));
        object->set("NetEnabled", WmiValue::boolean(enabled));
        // In this WMI class 3 means enabled and 4 disabled, so StatusInfo always agrees with
        // NetEnabled until a fault changes one of them.
        object->set("StatusInfo", WmiValue::ui2(enabled ? 3 : 4));
        object->relPath = "Win32_NetworkAdapter.DeviceID=\"" + escapePathValue(deviceId) + "\"";
        return object;
    }

    // Applies the instance, property and path faults, then files the object.
    void add(WmiNamespace& ns, const std::shared_ptr<WmiObject>& object, const std::vector<std::string>& refs) {
        // Indexing would create a missing class without a name or query fault, so addClass has to
        // run for the class first.
        WmiClass& cls = ns.classes[text::lower(object->className)];
        // One list of alternatives per key argument: the class name, then any of the instance's
        // refs.
        const std::vector<std::vector<std::string>> at{{object->className}, refs};
        if (const std::string* fault = host_.faults.find("wmi.instance", at); fault != nullptr && *fault == "missing")
            return;
        // The mere presence of this fault removes the path; its text is not looked at.
        if (host_.faults.find("wmi.relpath", at) != nullptr) object->relPath.reset();
        // Property faults change what later lookups see: the name index and object paths are
        // matched against the altered values. The object's own path was built before and keeps the
        // original name.
        for (const auto& [key, value] : host_.faults.entries()) {
            if (key.area != "wmi.property" || key.args[0] != object->className) continue;
            if (key.args[1] != "*" && std::find(refs.begin(), refs.end(), key.args[1]) == refs.end()) continue;
            // A more specific entry for the same property wins.
            const std::string* chosen = host_.faults.find("wmi.property", {{object->className}, refs, {key.args[2]}});
            // Compares addresses, not texts, to ask whether this very entry is the one find
            // prefers. If both "*" and an interface id set the same property, the "*" entry is
            // passed over when its turn comes, so the order of entries does not matter.
            if (chosen == &value) applyProperty(*object, key.args[2], value);
        }
        cls.instances.push_back(object);
    }

    // Sets or removes one property, following a dotted path into embedded objects one level per
    // call. An outer name that is absent or not an embedded object leaves everything as it is, as
    // does a value that does not parse.
    static void applyProperty(WmiObject& object, const std::string& path, const std::string& value) {
        size_t dot = path.find('.');
        if (dot != std::string::npos) {
            WmiValue scratch;
            const WmiValue* outer = object.get(path.substr(0, dot), 0, &scratch);
            if (outer == nullptr || outer->type != kVtUnknown || !outer->object) return;
            // Edits a copy and puts it back in place of the old one, because the embedded object
            // is const and may be shared.
            auto inner = std::make_shared<WmiObject>(*outer->object);
            applyProperty(*inner, path.substr(dot + 1), value);
            object.set(path.substr(0, dot), WmiValue::embedded(inner));
            return;
        }
        if (value == "missing") {
            object.remove(path);
            return;
        }
        TypedValue typed;
        std::string ignored;
        if (parseTypedValue(value, &typed, &ignored)) object.set(path, wmiValueFromTyped(typed));
    }

    void finishClass(WmiClass& cls) {
        // Reversal has to precede the indexing below, as it changes every position.
        if (const std::string* order = host_.faults.findExact("wmi.order", {cls.name}); order && *order == "reverse")
            std::reverse(cls.instances.begin(), cls.instances.end());
        cls.byInstanceName.clear();
        WmiValue scratch;
        // Walks backwards so that the lowest position is written last and stays: with the same
        // name at 0 and 2, the index ends up holding 0. Query depends on this to start at the
        // first match. An empty class skips the loop.
        for (size_t i = cls.instances.size(); i-- > 0;) {
            const WmiValue* name = cls.instances[i]->get("InstanceName", 0, &scratch);
            // Instances whose InstanceName is missing or not a string get no entry, so a keyed
            // query cannot find them, though an unkeyed one returns them.
            if (name != nullptr && name->type == kVtBstr) cls.byInstanceName[text::lower(name->text)] = i;
        }
    }
};

std::unique_ptr<WmiView> WmiView::build(const Derivation& derivation) {
    auto view = std::make_unique<WmiView>();
    WmiBuilder(derivation, view.get()).run();
    return view;
}

const WmiNamespace* WmiView::findNamespace(std::string_view name) const {
    for (const auto& ns : namespaces_)
        if (text::iequals(ns.name, name)) return &ns;
    return nullptr;
}

const WmiClass* WmiView::findClass(const WmiNamespace& ns, std::string_view name) const {
    auto it = ns.classes.find(text::lower(name));
    return it == ns.classes.end() ? nullptr : &it->second;
}

// Answers in a fixed order: unknown class, forced error code, the two worded faults, then the real
// instances. An instance name that matches nothing is not an error; it gives an empty list.
WmiQueryResult WmiView::query(const WmiNamespace& ns, const WqlQuery& q) const {
    WmiQueryResult result;
    const WmiClass* cls = findClass(ns, q.className);
    if (cls == nullptr) {
        result.status = kWbemInvalidClass;
        return result;
    }
    // Fault texts that carry no code go on to the word checks below, and a word not known there
    // leaves the query working normally.
    if (auto code = failCode(cls->queryFault, kWbemFailed)) {
        result.status = *code;
        return result;
    }
    if (cls->queryFault == "no-enumerator") {
        // Reports that no enumerator was handed out, which the caller can tell from a successful
        // query with no rows.
        result.enumerator = false;
        return result;
    }
    if (cls->queryFault == "empty") return result;
    if (!q.keyed) {
        result.objects = cls->instances;
        return result;
    }
    // WQL compares strings without regard to case; a name shared by several
    // instances gives all of them.
    auto it = cls->byInstanceName.find(text::lower(q.instanceName));
    if (it == cls->byInstanceName.end()) return result;
    WmiValue scratch;
    // The index gives only the first position, so the rest of the class is scanned for further
    // instances of that name; nothing before it can match.
    for (size_t i = it->second; i < cls->instances.size(); ++i) {
        const WmiValue* name = cls->instances[i]->get("InstanceName", 0, &scratch);
        if (name != nullptr && name->type == kVtBstr && text::iequals(name->text, q.instanceName))
            result.objects.push_back(cls->instances[i]);
    }
    return result;
}

// Finds the first instance for which all keys of the path match. Without keys it returns null,
// since a bare class name picks no instance and an empty key list would match the first one.
WmiObjectPtr WmiView::instanceAt(const WmiNamespace& ns, const ObjectPath& path) const {
    const WmiClass* cls = findClass(ns, path.className);
    if (cls == nullptr || path.keys.empty()) return nullptr;
    WmiValue scratch;
    for (const auto& instance : cls->instances) {
        bool all = std::all_of(path.keys.begin(), path.keys.end(), [&](const auto& key) {
            // The key's name is matched without regard to case by get, but a string value below
            // must be equal to the letter, unlike in query.
            const WmiValue* value = instance->get(key.first, 0, &scratch);
            if (value == nullptr) return false;
            if (value->type == kVtBstr) return value->text == key.second;
            // Other types are compared as decimal text, so a ui4 of 12 matches the key 12 but not
            // 0x0C or 012.
            return std::to_string(value->number) == key.second;
        });
        if (all) return instance;
    }
    return nullptr;
}

}  // namespace sim
