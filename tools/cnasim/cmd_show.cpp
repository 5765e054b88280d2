// show registry | wmi | interfaces | devices: the views the library reads,
// as text or JSON.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "cnasim.h"
#include "host/derived.h"
#include "host/iphelper_view.h"
#include "host/setupapi_view.h"
#include "host/text_format.h"
#include "host/wmi_methods.h"

namespace cnasim {
namespace {

using nlohmann::json;

// ------------------------------------------------------------ registry

std::string registryPath(std::string path) {
    // Separators are unified first because the prefix test below looks for a backslash.
    // HKLM/SOFTWARE/X becomes HKLM\SOFTWARE\X and then SOFTWARE\X.
    for (char& c : path)
        if (c == '/') c = '\\';
    for (const char* prefix : {"HKEY_LOCAL_MACHINE", "HKLM"}) {
        std::string p = prefix;
        // The prefix must end at a separator or at the end of the path, so HKLMX is left alone.
        // The erase takes the separator too; for a bare HKLM, min(4, 5) limits it to the four
        // characters there are.
        if (sim::text::istartsWith(path, p) && (path.size() == p.size() || path[p.size()] == '\\'))
            path.erase(0, std::min(path.size(), p.size() + 1));
    }
    while (!path.empty() && path.back() == '\\') path.pop_back();
    // An empty path stands for the root key, which showRegistry handles without calling open.
    return path;
}

const char* typeName(sim::RegType type) {
    switch (type) {
    case sim::RegType::Sz:
        return "REG_SZ";
    case sim::RegType::ExpandSz:
        return "REG_EXPAND_SZ";
    case sim::RegType::Dword:
        return "REG_DWORD";
    case sim::RegType::MultiSz:
        return "REG_MULTI_SZ";
    case sim::RegType::Binary:
        return "REG_BINARY";
    default:
        return "REG_NONE";
    }
}

// A Dword is shown twice, in hexadecimal and then in decimal, so 26 ends in (26). Types without a
// case of their own, both string types included, show their text field.
std::string valueText(const sim::RegValue& value) {
    switch (value.type) {
    case sim::RegType::Dword:
        return sim::text::formatHex(value.dword, 8) + " (" + std::to_string(value.dword) + ")";
    case sim::RegType::MultiSz:
        return sim::text::joinTokens(value.texts);
    case sim::RegType::Binary:
        return sim::text::formatHexBytes(value.bytes);
    default:
        return value.text;
    }
}

// Unlike valueText, this keeps a Dword as a number and a MultiSz as an array, so that a reader of
// the JSON need not parse them. Binary data is hexadecimal text in both.
json valueJson(const sim::RegValue& value) {
    json out = {{"name", value.name}, {"type", typeName(value.type)}};
    switch (value.type) {
    case sim::RegType::Dword:
        out["data"] = value.dword;
        break;
    case sim::RegType::MultiSz:
        out["data"] = value.texts;
        break;
    case sim::RegType::Binary:
        out["data"] = sim::text::formatHexBytes(value.bytes);
        break;
    default:
        out["data"] = value.text;
    }
    return out;
}

// The form of subkeys depends on recursive: complete key objects when it is set, plain name
// strings otherwise. Both arrays are present even when they are empty.
json keyJson(const sim::RegKey& key, bool recursive) {
    json values = json::array(), subkeys = json::array();
    for (const auto& value : key.values()) values.push_back(valueJson(value));
    for (const auto& child : key.children()) subkeys.push_back(recursive ? keyJson(*child, true) : json(child->name()));
    json out = {{"name", key.name()}, {"values", values}, {"subkeys", subkeys}};
    // openError is written only when the key has one, so its absence means that no open failure is
    // set on the key. The values and subkeys are listed either way.
    if (key.openError()) out["openError"] = *key.openError();
    return out;
}

// A key that refuses to open is marked in its heading and its contents still follow, because this
// walks the key objects directly and does not go through open.
void printKey(const sim::RegKey& key, const std::string& path, bool recursive) {
    std::cout << path
              << (key.openError() ? "    (opening fails with error " + std::to_string(*key.openError()) + ")" : "")
              << "\n";
    // The first pass finds the longest value name so that the types line up in the second. setw
    // pads but never cuts, so long names stay whole.
    size_t width = 4;
    for (const auto& value : key.values()) width = std::max(width, value.name.size());
    for (const auto& value : key.values())
        std::cout << "    " << std::left << std::setw(static_cast<int>(width))
                  << (value.name.empty() ? "(Default)" : value.name) << "  " << std::setw(14) << typeName(value.type)
                  << valueText(value) << "\n";
    // Without recursion the children appear as names only, with a trailing backslash that tells
    // them from values.
    if (!recursive) {
        for (const auto& child : key.children()) std::cout << "    " << child->name() << "\\\n";
        return;
    }
    for (const auto& child : key.children()) {
        std::cout << "\n";
        // The full path is handed down, so each nested heading can be read, or passed back to the
        // command, without its parents.
        printKey(*child, path + "\\" + child->name(), true);
    }
}

// ------------------------------------------------------------ WMI

const char* vtName(uint16_t type) {
    // Array types are a flag combined with the element type, so each supported combination needs
    // its own case. Everything else is shown as VT_?, and the value printers treat it as null.
    switch (type) {
    case sim::kVtNull:
        return "VT_NULL";
    case sim::kVtI4:
        return "VT_I4";
    case sim::kVtUi4:
        return "VT_UI4";
    case sim::kVtUi2:
        return "VT_UI2";
    case sim::kVtBool:
        return "VT_BOOL";
    case sim::kVtBstr:
        return "VT_BSTR";
    case sim::kVtUnknown:
        return "VT_UNKNOWN";
    case sim::kVtArray | sim::kVtUi1:
        return "VT_ARRAY|VT_UI1";
    case sim::kVtArray | sim::kVtI4:
        return "VT_ARRAY|VT_I4";
    default:
        return "VT_?";
    }
}

// Declared ahead because the two functions call each other: an object holds values, and a
// VT_UNKNOWN value can hold another object.
json objectJson(const sim::WmiObject& object, int64_t now);

// now is passed through unchanged to embedded objects, so that one output describes a single
// moment at every depth.
json wmiValueJson(const sim::WmiValue& value, int64_t now) {
    json out = {{"type", vtName(value.type)}};
    switch (value.type) {
    case sim::kVtI4:
    case sim::kVtUi4:
    case sim::kVtUi2:
        out["value"] = value.number;
        break;
    case sim::kVtBool:
        // Any nonzero number counts as true, which covers the -1 that VARIANT_TRUE stands for as
        // well as 1.
        out["value"] = value.number != 0;
        break;
    case sim::kVtBstr:
        out["value"] = value.text;
        break;
    case sim::kVtUnknown:
        // A VT_UNKNOWN value without an object becomes JSON null, since a default-constructed json
        // is null; the type field still says what it was.
        out["value"] = value.object ? objectJson(*value.object, now) : json();
        break;
    case sim::kVtArray | sim::kVtUi1:
        out["value"] = value.bytes;
        break;
    case sim::kVtArray | sim::kVtI4:
        out["value"] = value.ints;
        break;
    default:
        out["value"] = nullptr;
    }
    return out;
}

json objectJson(const sim::WmiObject& object, int64_t now) {
    json properties = json::object();
    // get may return a pointer to scratch instead of to a stored value, so each result is
    // converted at once, before the next round reuses scratch. The stored value from the loop is
    // not used, because get is what takes the time into account.
    sim::WmiValue scratch;
    for (const auto& [name, stored] : object.properties)
        properties[name] = wmiValueJson(*object.get(name, now, &scratch), now);
    json out = {{"class", object.className}, {"properties", properties}};
    // The path is left out, not set to null, for an object that has none.
    if (object.relPath) out["__RELPATH"] = *object.relPath;
    return out;
}

// Declared ahead for the same mutual recursion as in the JSON functions: printValue calls this for
// embedded objects.
void printObject(std::ostream& out, const sim::WmiObject& object, int64_t now, const std::string& indent);

// Nothing here ends the line. Simple values stay beside their property name, and the caller adds
// the line break.
void printValue(std::ostream& out, const sim::WmiValue& value, int64_t now, const std::string& indent) {
    switch (value.type) {
    case sim::kVtI4:
    case sim::kVtUi4:
    case sim::kVtUi2:
        out << value.number;
        break;
    case sim::kVtBool:
        out << (value.number != 0 ? "true" : "false");
        break;
    case sim::kVtBstr:
        out << '"' << value.text << '"';
        break;
    case sim::kVtArray | sim::kVtUi1:
        out << "[" << sim::text::formatHexBytes(value.bytes) << "]";
        break;
    case sim::kVtArray | sim::kVtI4:
        out << "[";
        for (size_t i = 0; i < value.ints.size(); ++i) out << (i ? " " : "") << value.ints[i];
        out << "]";
        break;
    case sim::kVtUnknown:
        if (!value.object) {
            out << "null";
            break;
        }
        // The class name completes the current line; the object's properties then start on lines
        // of their own at the deeper indent the caller passed in.
        out << value.object->className;
        printObject(out, *value.object, now, indent);
        return;
    default:
        out << "null";
    }
}

// Each property on a line of its own, embedded objects indented below.
void printObject(std::ostream& out, const sim::WmiObject& object, int64_t now, const std::string& indent) {
    // Names are padded to the longest one in this object, and to at least eight characters.
    // Embedded objects work out their own width.
    size_t width = 8;
    for (const auto& entry : object.properties) width = std::max(width, entry.first.size());
    sim::WmiValue scratch;
    for (const auto& [name, stored] : object.properties) {
        const sim::WmiValue& value = *object.get(name, now, &scratch);
        // The line break comes before each property, not after it. A caller can thus print a
        // heading first, and must end the last line itself, as showWmi does.
        out << "\n"
            << indent << std::left << std::setw(static_cast<int>(width)) << name << "  " << std::setw(18)
            << vtName(value.type);
        printValue(out, value, now, indent + "    ");
    }
}

// What the driver's methods that only report answer for an instance, as
// the library calls them (the statistics with room for the widest buffer).
struct MethodResult {
    // Zero means success. A failing call leaves its HRESULT here, and out may then be null, so it
    // has to be tested before use.
    uint32_t status = 0;
    std::shared_ptr<sim::WmiObject> out;
};

std::vector<std::pair<std::string, MethodResult>> methodOutputs(sim::HostStore& store, const sim::Snapshot& snapshot,
                                                                const sim::WmiNamespace& ns, const sim::WmiClass& cls,
                                                                const sim::WmiObject& instance) {
    std::vector<std::pair<std::string, MethodResult>> results;
    // A method is called on an instance through its relative path, so an instance without one
    // gives an empty list.
    if (!instance.relPath) return results;
    for (const auto& method : cls.methods) {
        // Other methods of the class are skipped silently. A method added here is run each time
        // its class is shown, so it must be one that changes nothing.
        if (method.name != "TVGetDCBXParameters" && method.name != "TVGetXGMACStatistics") continue;
        sim::WmiObject in;
        in.className = "__PARAMETERS";
        if (method.name == "TVGetXGMACStatistics") in.set("DataLength", sim::WmiValue::i4(712));
        MethodResult result;
        // A failure is kept as part of the result and does not throw, so one refused method hides
        // neither the other nor the instance's properties.
        result.status = sim::wmiExecMethod(store, snapshot, ns, *instance.relPath, method.name, &in, &result.out);
        results.emplace_back(method.name, result);
    }
    return results;
}

// Forward slashes are accepted, so root/wmi finds root\wmi. The returned reference belongs to the
// view, and the snapshot behind it must stay held while it is used.
const sim::WmiNamespace& namespaceOf(const sim::WmiView& view, std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';
    const sim::WmiNamespace* ns = view.findNamespace(name);
    if (ns == nullptr) throw Failure(kExitUsage, "no namespace '" + name + "' (there are root\\wmi and root\\cimv2)");
    return *ns;
}

// ------------------------------------------------------------ interfaces and devices

std::string macText(const sim::MacAddress& mac) { return sim::text::formatMac(mac); }

// What is asked of d is derived from the state of the whole host: stack membership, slave state,
// link, addresses in use and MTU. The remaining fields are copied from the interface itself.
json interfaceJson(const sim::Derivation& d, const sim::Interface& iface) {
    json out = {{"id", iface.id},
                {"kind", sim::kindName(iface.kind)},
                {"guid", iface.guid},
                {"ndisName", iface.ndisName},
                {"description", iface.description},
                {"friendlyName", iface.friendlyName},
                {"ifIndex", iface.ifIndex},
                {"enabled", iface.enabled},
                {"inIpStack", d.inIpStack(iface)},
                {"slave", d.isSlave(iface)},
                {"operStatus", d.operUp(iface) ? "up" : "down"},
                {"currentMac", macText(d.currentMac(iface))},
                {"permanentMac", macText(d.permanentMac(iface))},
                {"mtu", d.mtu(iface)},
                {"ipv4", iface.ip.v4},
                {"ipv6", iface.ip.v6},
                {"dns", iface.ip.dns}};
    // The port, team and vlan fields appear only for the matching kind, so a reader should test
    // for the field or look at kind first.
    if (iface.kind == sim::InterfaceKind::Port) out["port"] = iface.port;
    if (iface.kind == sim::InterfaceKind::Team)
        out["team"] = {{"id", iface.teamId}, {"type", iface.teamType}, {"members", iface.members}};
    if (iface.kind == sim::InterfaceKind::Vlan) out["vlan"] = {{"id", iface.vlanId}, {"carrier", iface.carrier}};
    return out;
}

json deviceJson(const sim::DeviceEntry& device) {
    json out = {
        {"interface", device.ref}, {"instanceId", device.instanceId}, {"config", sim::configName(device.config)}};
    // Optional resources are left out when unset, so a missing field differs from a zero: bus 0 is
    // written as 0.
    if (device.busNumber) out["bus"] = *device.busNumber;
    // The address packs the device number in the high 16 bits and the function in the low 16.
    // 0x00030001 gives device 3, function 1.
    if (device.address) out["address"] = {{"device", *device.address >> 16}, {"function", *device.address & 0xFFFF}};
    if (device.irq) out["irq"] = *device.irq;
    if (device.memory) out["memory"] = {{"start", device.memory->first}, {"end", device.memory->second}};
    if (device.driver) {
        // A date with a four-digit year takes ten characters and the terminator, for example
        // 2023-04-05, which fits in 16 bytes.
        char date[16];
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", device.driver->year, device.driver->month,
                      device.driver->day);
        // The version is four 16-bit parts in one 64-bit number, highest first. 0x0007000200000005
        // is printed as 7.2.0.5.
        uint64_t v = device.driver->version;
        out["driver"] = {{"description", device.driver->description},
                         {"provider", device.driver->provider},
                         {"date", date},
                         {"version", std::to_string(v >> 48) + "." + std::to_string((v >> 32) & 0xFFFF) + "." +
                                         std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string(v & 0xFFFF)}};
    }
    // The fault fields are added only when a fault is set, so an ordinary device shows none of
    // them.
    if (!device.driverFault.empty()) out["driverFault"] = device.driverFault;
    if (device.irqDataFails) out["irqDataFails"] = true;
    if (device.memoryDataFails) out["memoryDataFails"] = true;
    return out;
}

}  // namespace

void showRegistry(const std::string& dir, const std::string& keyPath, bool recursive, const Output& output) {
    auto snapshot = loadMachine(dir);
    std::string path = registryPath(keyPath);
    // The root is the starting value and remains the key shown when the path is empty; open is
    // called only for a real path.
    const sim::RegKey* key = &snapshot->registry().root();
    if (!path.empty()) {
        uint32_t status = snapshot->registry().open(path, &key);
        // The two refusals have different exit codes: a malformed path is a usage error, while a
        // well-formed path to no key is reported as not found.
        if (status == sim::kRegInvalidParameter) throw Failure(kExitUsage, "'" + keyPath + "' is not a key path");
        if (status == sim::kRegFileNotFound) throw Failure(kExitNotFound, "no key HKEY_LOCAL_MACHINE\\" + path);
        if (status != sim::kRegOk) {
            // A fault makes the key refuse the library; show it anyway.
            std::vector<std::string_view> parts;
            // The parts are views, not copies, so path must not change until the walk is done.
            sim::splitRegistryPath(path, &parts);
            key = &snapshot->registry().root();
            // child is not tested for null. The walk relies on the two checks above having ruled
            // out a malformed path and a missing key. keyJson or printKey then reports the open
            // error beside the contents.
            for (auto part : parts) key = key->child(part);
        }
    }
    if (output.json) {
        json out = keyJson(*key, recursive);
        // The root name is put back in its long form whatever the user typed, so HKLM\X and X both
        // report HKEY_LOCAL_MACHINE\X.
        out["path"] = path.empty() ? "HKEY_LOCAL_MACHINE" : "HKEY_LOCAL_MACHINE\\" + path;
        printJson(out, output);
        return;
    }
    printKey(*key, path.empty() ? "HKEY_LOCAL_MACHINE" : "HKEY_LOCAL_MACHINE\\" + path, recursive);
}

void showWmi(const std::string& dir, const std::string& nsName, const std::string& className, const Output& output) {
    auto snapshot = loadMachine(dir);
    const sim::WmiView& view = snapshot->wmi();
    const sim::WmiNamespace& ns = namespaceOf(view, nsName);
    // The clock is read once and shared by every object below, so time-dependent values of
    // different instances agree with each other.
    const int64_t now = sim::nowMs();
    // Without a class name the command lists the namespace. The list is built as JSON in both
    // modes, and the text form reads it back, so the two cannot differ in content.
    if (className.empty()) {
        json classes = json::array();
        for (const auto& [key, cls] : ns.classes) {
            json methods = json::array();
            for (const auto& method : cls.methods) methods.push_back(method.name);
            classes.push_back({{"class", cls.name}, {"instances", cls.instances.size()}, {"methods", methods}});
        }
        if (output.json) return printJson({{"namespace", ns.name}, {"classes", classes}}, output);
        std::cout << ns.name << "\n";
        for (const auto& c : classes) {
            std::cout << "    " << std::left << std::setw(34) << c["class"].get<std::string>() << std::setw(4)
                      << c["instances"].get<size_t>() << "instance(s)";
            for (const auto& m : c["methods"]) std::cout << "  " << m.get<std::string>() << "()";
            std::cout << "\n";
        }
        return;
    }
    const sim::WmiClass* cls = view.findClass(ns, className);
    if (cls == nullptr) throw Failure(kExitNotFound, "no class " + className + " in " + ns.name);
    // Running methods needs a store as well as the snapshot, so it is opened only on this branch;
    // the class list above does without it.
    auto store = sim::storeFor(dir);
    if (output.json) {
        json instances = json::array();
        for (const auto& instance : cls->instances) {
            json item = objectJson(*instance, now);
            json methods = json::object();
            for (const auto& [name, result] : methodOutputs(*store, *snapshot, ns, *cls, *instance)) {
                json entry = {{"hresult", result.status}};
                // Only the properties of the output object are kept; its class name is dropped.
                // out is absent when the method returned no object.
                if (result.out) entry["out"] = objectJson(*result.out, now)["properties"];
                methods[name] = entry;
            }
            // Instances for which no method was run have no methods field, instead of an empty
            // one.
            if (!methods.empty()) item["methods"] = methods;
            instances.push_back(item);
        }
        json out = {{"namespace", ns.name}, {"class", cls->name}, {"instances", instances}};
        // A query fault is reported beside the instances and does not replace them, so the user
        // sees both what the class holds and what a query would answer.
        if (!cls->queryFault.empty()) out["queryFault"] = cls->queryFault;
        return printJson(out, output);
    }
    std::cout << ns.name << ":" << cls->name << ", " << cls->instances.size() << " instance(s)"
              << (cls->queryFault.empty() ? "" : "; queries answer: " + cls->queryFault) << "\n";
    for (size_t i = 0; i < cls->instances.size(); ++i) {
        const auto& instance = *cls->instances[i];
        std::cout << "\n[" << i << "] " << instance.relPath.value_or("(no __RELPATH)");
        printObject(std::cout, instance, now, "    ");
        for (const auto& [name, result] : methodOutputs(*store, *snapshot, ns, *cls, instance)) {
            std::cout << "\n    " << name << "() answers";
            // A zero status is not printed, so a line without an HRESULT means that the call
            // succeeded.
            if (result.status != 0) std::cout << " HRESULT " << sim::text::formatHex(result.status, 8);
            if (result.out) printObject(std::cout, *result.out, now, "        ");
        }
        // Ends the line that printObject or the method heading left open.
        std::cout << "\n";
    }
}

void showInterfaces(const std::string& dir, const Output& output) {
    auto snapshot = loadMachine(dir);
    const sim::Derivation& d = snapshot->derivation();
    const sim::Host& host = snapshot->host();
    if (output.json) {
        json list = json::array();
        for (const auto& iface : host.interfaces) list.push_back(interfaceJson(d, iface));
        return printJson({{"interfaces", list}}, output);
    }
    // std::left stays in force for the rows below, but setw applies to one item only, so each row
    // repeats these widths. Change a column in both places.
    std::cout << std::left << std::setw(12) << "ID" << std::setw(9) << "KIND" << std::setw(7) << "INDEX" << std::setw(6)
              << "OPER" << std::setw(10) << "IP STACK" << std::setw(19) << "CURRENT MAC" << std::setw(6) << "MTU"
              << "NDIS NAME\n";
    for (const auto& iface : host.interfaces) {
        // An interface outside the IP stack is shown as slave when it is one, else as no. Disabled
        // is tested last and overrides all three, whatever the derivation says.
        std::string stack = d.inIpStack(iface) ? "yes" : (d.isSlave(iface) ? "slave" : "no");
        if (!iface.enabled) stack = "disabled";
        std::cout << std::setw(12) << iface.id << std::setw(9) << sim::kindName(iface.kind) << std::setw(7)
                  << iface.ifIndex << std::setw(6) << (d.operUp(iface) ? "up" : "down") << std::setw(10) << stack
                  << std::setw(19) << macText(d.currentMac(iface)) << std::setw(6) << d.mtu(iface)
                  << (iface.ndisName.empty() ? "-" : iface.ndisName) << "\n";
        // The empty padded field is as wide as the ID column, so the details line up under KIND.
        std::cout << std::setw(12) << ""
                  << "guid  " << iface.guid << "   \"" << iface.friendlyName << "\"\n";
        for (const auto& address : iface.ip.v4)
            std::cout << std::setw(12) << ""
                      << "inet  " << address << "\n";
        for (const auto& address : iface.ip.v6)
            std::cout << std::setw(12) << ""
                      << "inet6 " << address << "\n";
    }
}

void showDevices(const std::string& dir, const Output& output) {
    auto snapshot = loadMachine(dir);
    const sim::DeviceView& view = snapshot->devices();
    json list = json::array();
    for (const auto& device : view.devices) list.push_back(deviceJson(device));
    if (output.json) {
        json out = {{"devices", list}};
        // The failure code accompanies the device list, since the view still holds the devices
        // that a failing call would not deliver.
        if (view.classDevsFailure != 0) out["classDevsFailure"] = view.classDevsFailure;
        return printJson(out, output);
    }
    if (view.classDevsFailure != 0) std::cout << "(the device list fails with error " << view.classDevsFailure << ")\n";
    for (const auto& device : view.devices) {
        std::cout << device.instanceId << "  (" << device.ref << ")\n";
        // Each field on its own, so that a fault on one leaves the others.
        bool pci = sim::text::istartsWith(device.instanceId, "PCI\\");
        std::cout << "    bus: "
                  << (device.busNumber ? std::to_string(*device.busNumber)
                                       : std::string(pci ? "does not read" : "none (not a PCI device)"));
        if (device.address)
            std::cout << ", device " << (*device.address >> 16) << ", function " << (*device.address & 0xFFFF);
        else
            std::cout << ", no address";
        std::cout << "\n    configuration: " << sim::configName(device.config);
        // The number is printed even when irqDataFails is set, with a note, so the configured
        // value stays visible. Memory ranges are treated the same way.
        if (device.irq)
            std::cout << ", interrupt " << *device.irq << (device.irqDataFails ? " (its data does not read)" : "");
        else
            std::cout << ", no interrupt";
        if (device.memory)
            std::cout << ", memory " << sim::text::formatHex(device.memory->first, 8) << "-"
                      << sim::text::formatHex(device.memory->second, 8)
                      << (device.memoryDataFails ? " (its data does not read)" : "");
        else
            std::cout << ", no memory range";
        std::cout << "\n";
        if (device.driver) {
            // The driver part is taken from deviceJson so that the date and the unpacked version
            // read the same in both output forms.
            json driver = deviceJson(device)["driver"];
            std::cout << "    driver: " << driver["description"].get<std::string>() << ", "
                      << driver["provider"].get<std::string>() << ", " << driver["date"].get<std::string>() << ", "
                      << driver["version"].get<std::string>();
            if (!device.driverFault.empty()) std::cout << " (the driver list: " << device.driverFault << ")";
            std::cout << "\n";
        } else {
            std::cout << "    driver: none\n";
        }
    }
}

void showIpHelper(const std::string& dir, const Output& output) {
    auto snapshot = loadMachine(dir);
    const sim::IpHelperView& view = snapshot->ipHelper();
    // Family 0 marks an unset address and gives an empty string, which the DHCP lines below test
    // for. Any family other than 0 and 4 is formatted as IPv6.
    auto address = [](const sim::IpAddress& ip, bool withPrefix) -> std::string {
        if (ip.family == 0) return {};
        // The buffer is sized for the longest IPv6 text, so IPv4 fits too. It starts out empty, so
        // a failed conversion gives an empty string and not stray bytes.
        char text[INET6_ADDRSTRLEN] = "";
        ::inet_ntop(ip.family == 4 ? AF_INET : AF_INET6, ip.bytes, text, sizeof text);
        return withPrefix && ip.prefix != 0 ? std::string(text) + "/" + std::to_string(ip.prefix) : std::string(text);
    };
    auto list = [&](const std::vector<sim::IpAddress>& ips, bool withPrefix) {
        json out = json::array();
        for (const auto& ip : ips) out.push_back(address(ip, withPrefix));
        return out;
    };
    json addresses = json::array();
    for (const auto& entry : view.addresses) {
        // The entry's length decides its form. Gateways and DHCP servers are added for the long
        // form only, and the text output below checks that they exist before reading them.
        bool longForm = entry.length == sim::kAddressEntryLongLength;
        json item = {{"ifIndex", entry.ifIndex},
                     {"form", longForm ? "long" : "short"},
                     {"adapterName", entry.adapterName},
                     {"description", entry.description},
                     {"friendlyName", entry.friendlyName},
                     {"physicalAddress", sim::text::formatHexBytes(entry.physicalAddress)},
                     {"mtu", entry.mtu},
                     {"ifType", entry.ifType},
                     {"operStatus", entry.operStatus},
                     {"ipv6IfIndex", entry.ipv6IfIndex},
                     {"unicast", list(entry.unicast, true)},
                     {"dns", list(entry.dns, false)},
                     {"dhcpEnabled", entry.dhcpEnabled}};
        if (longForm) {
            item["gateways"] = list(entry.gateways, false);
            item["dhcp4"] = address(entry.dhcp4, false);
            item["dhcp6"] = address(entry.dhcp6, false);
        }
        addresses.push_back(item);
    }
    json info = json::array();
    for (const auto& entry : view.info) {
        json ips = json::array();
        // Addresses and masks are already text in this older view, so they bypass the address
        // helper.
        for (const auto& [ip, mask] : entry.ipAddresses) ips.push_back({{"address", ip}, {"mask", mask}});
        info.push_back({{"index", entry.index},
                        {"adapterName", entry.adapterName},
                        {"description", entry.description},
                        {"address", sim::text::formatHexBytes(entry.address)},
                        {"type", entry.type},
                        {"dhcpEnabled", entry.dhcpEnabled},
                        {"ipAddresses", ips},
                        {"gateways", entry.gateways},
                        {"dhcpServers", entry.dhcpServers}});
    }
    if (output.json) {
        json out = {{"addresses", addresses}, {"info", info}};
        // Failure codes are added only when nonzero, and the entries are still written, so a
        // simulated failure does not hide the data behind it.
        if (view.addressesFailure != 0) out["addressesFailure"] = view.addressesFailure;
        if (view.infoFailure != 0) out["infoFailure"] = view.infoFailure;
        return printJson(out, output);
    }
    // Joins an array of strings with spaces, or gives a dash for an empty one: two DNS servers
    // print as one line. Each item must be a string, since get throws on another type.
    auto words = [](const json& items) {
        std::string text;
        for (const auto& item : items) text += (text.empty() ? "" : " ") + item.get<std::string>();
        return text.empty() ? std::string("-") : text;
    };
    std::cout << "Adapter addresses"
              << (view.addressesFailure ? " (the call fails with error " + std::to_string(view.addressesFailure) + ")"
                                        : "")
              << ":\n";
    // The text is printed from the JSON built above. Numbers are streamed directly, but strings go
    // through get, because streaming a json string would include its quotes.
    for (const auto& item : addresses) {
        std::cout << "  " << item["ifIndex"] << "  " << item["adapterName"].get<std::string>() << "  "
                  << item["form"].get<std::string>() << " form, oper " << item["operStatus"] << ", mtu " << item["mtu"]
                  << ", \"" << item["friendlyName"].get<std::string>() << "\"\n";
        std::cout << "      unicast   " << words(item["unicast"]) << "\n";
        if (item.contains("gateways")) std::cout << "      gateways  " << words(item["gateways"]) << "\n";
        std::cout << "      dns       " << words(item["dns"]) << "\n";
        std::cout << "      dhcp      " << (item["dhcpEnabled"].get<bool>() ? "on" : "off");
        // Two tests are needed: a short entry has no dhcp4 field at all, while a long one without
        // a server has an empty string.
        if (item.contains("dhcp4") && !item["dhcp4"].get<std::string>().empty())
            std::cout << ", server " << item["dhcp4"].get<std::string>();
        if (item.contains("dhcp6") && !item["dhcp6"].get<std::string>().empty())
            std::cout << ", " << item["dhcp6"].get<std::string>();
        std::cout << "\n";
    }
    std::cout << "Adapter information"
              << (view.infoFailure ? " (the call fails with error " + std::to_string(view.infoFailure) + ")" : "")
              << ":\n";
    // Here the gateways and DHCP servers are present for every entry, as this call has no short
    // form, so they are read without a test.
    for (const auto& item : info) {
        std::cout << "  " << item["index"] << "  " << item["adapterName"].get<std::string>() << "  "
                  << item["address"].get<std::string>() << "\n";
        for (const auto& ip : item["ipAddresses"])
            std::cout << "      ip        " << ip["address"].get<std::string>() << " mask "
                      << ip["mask"].get<std::string>() << "\n";
        std::cout << "      gateways  " << words(item["gateways"]) << "\n";
        std::cout << "      dhcp      " << (item["dhcpEnabled"].get<bool>() ? "on" : "off") << ", servers "
                  << words(item["dhcpServers"]) << "\n";
    }
}

}  // namespace cnasim
