// show registry | wmi | interfaces | devices: the views the library reads,
// as text or JSON.
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "cnasim.h"
#include "host/derived.h"
#include "host/text_format.h"

namespace cnasim {
namespace {

using nlohmann::json;

// ------------------------------------------------------------ registry

std::string registryPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    for (const char* prefix : {"HKEY_LOCAL_MACHINE", "HKLM"}) {
        std::string p = prefix;
        if (sim::text::istartsWith(path, p) && (path.size() == p.size() || path[p.size()] == '\\'))
            path.erase(0, std::min(path.size(), p.size() + 1));
    }
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

const char* typeName(sim::RegType type) {
    switch (type) {
    case sim::RegType::Sz: return "REG_SZ";
    case sim::RegType::ExpandSz: return "REG_EXPAND_SZ";
    case sim::RegType::Dword: return "REG_DWORD";
    case sim::RegType::MultiSz: return "REG_MULTI_SZ";
    case sim::RegType::Binary: return "REG_BINARY";
    default: return "REG_NONE";
    }
}

std::string valueText(const sim::RegValue& value) {
    switch (value.type) {
    case sim::RegType::Dword: return sim::text::formatHex(value.dword, 8) + " (" + std::to_string(value.dword) + ")";
    case sim::RegType::MultiSz: return sim::text::joinTokens(value.texts);
    case sim::RegType::Binary: return sim::text::formatHexBytes(value.bytes);
    default: return value.text;
    }
}

json valueJson(const sim::RegValue& value) {
    json out = {{"name", value.name}, {"type", typeName(value.type)}};
    switch (value.type) {
    case sim::RegType::Dword: out["data"] = value.dword; break;
    case sim::RegType::MultiSz: out["data"] = value.texts; break;
    case sim::RegType::Binary: out["data"] = sim::text::formatHexBytes(value.bytes); break;
    default: out["data"] = value.text;
    }
    return out;
}

json keyJson(const sim::RegKey& key, bool recursive) {
    json values = json::array(), subkeys = json::array();
    for (const auto& value : key.values()) values.push_back(valueJson(value));
    for (const auto& child : key.children())
        subkeys.push_back(recursive ? keyJson(*child, true) : json(child->name()));
    json out = {{"name", key.name()}, {"values", values}, {"subkeys", subkeys}};
    if (key.openError()) out["openError"] = *key.openError();
    return out;
}

void printKey(const sim::RegKey& key, const std::string& path, bool recursive) {
    std::cout << path << (key.openError() ? "    (opening fails with error " + std::to_string(*key.openError()) + ")" : "")
              << "\n";
    size_t width = 4;
    for (const auto& value : key.values()) width = std::max(width, value.name.size());
    for (const auto& value : key.values())
        std::cout << "    " << std::left << std::setw(static_cast<int>(width)) << (value.name.empty() ? "(Default)" : value.name)
                  << "  " << std::setw(14) << typeName(value.type) << valueText(value) << "\n";
    if (!recursive) {
        for (const auto& child : key.children()) std::cout << "    " << child->name() << "\\\n";
        return;
    }
    for (const auto& child : key.children()) {
        std::cout << "\n";
        printKey(*child, path + "\\" + child->name(), true);
    }
}

// ------------------------------------------------------------ WMI

const char* vtName(uint16_t type) {
    switch (type) {
    case sim::kVtNull: return "VT_NULL";
    case sim::kVtI4: return "VT_I4";
    case sim::kVtUi4: return "VT_UI4";
    case sim::kVtUi2: return "VT_UI2";
    case sim::kVtBool: return "VT_BOOL";
    case sim::kVtBstr: return "VT_BSTR";
    case sim::kVtUnknown: return "VT_UNKNOWN";
    case sim::kVtArray | sim::kVtUi1: return "VT_ARRAY|VT_UI1";
    case sim::kVtArray | sim::kVtI4: return "VT_ARRAY|VT_I4";
    default: return "VT_?";
    }
}

json objectJson(const sim::WmiObject& object, int64_t now);

json wmiValueJson(const sim::WmiValue& value, int64_t now) {
    json out = {{"type", vtName(value.type)}};
    switch (value.type) {
    case sim::kVtI4:
    case sim::kVtUi4:
    case sim::kVtUi2: out["value"] = value.number; break;
    case sim::kVtBool: out["value"] = value.number != 0; break;
    case sim::kVtBstr: out["value"] = value.text; break;
    case sim::kVtUnknown: out["value"] = value.object ? objectJson(*value.object, now) : json(); break;
    case sim::kVtArray | sim::kVtUi1: out["value"] = value.bytes; break;
    case sim::kVtArray | sim::kVtI4: out["value"] = value.ints; break;
    default: out["value"] = nullptr;
    }
    return out;
}

json objectJson(const sim::WmiObject& object, int64_t now) {
    json properties = json::object();
    sim::WmiValue scratch;
    for (const auto& [name, stored] : object.properties)
        properties[name] = wmiValueJson(*object.get(name, now, &scratch), now);
    json out = {{"class", object.className}, {"properties", properties}};
    if (object.relPath) out["__RELPATH"] = *object.relPath;
    return out;
}

void printObject(std::ostream& out, const sim::WmiObject& object, int64_t now, const std::string& indent);

void printValue(std::ostream& out, const sim::WmiValue& value, int64_t now, const std::string& indent) {
    switch (value.type) {
    case sim::kVtI4:
    case sim::kVtUi4:
    case sim::kVtUi2: out << value.number; break;
    case sim::kVtBool: out << (value.number != 0 ? "true" : "false"); break;
    case sim::kVtBstr: out << '"' << value.text << '"'; break;
    case sim::kVtArray | sim::kVtUi1: out << "[" << sim::text::formatHexBytes(value.bytes) << "]"; break;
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
        out << value.object->className;
        printObject(out, *value.object, now, indent);
        return;
    default: out << "null";
    }
}

// Each property on a line of its own, embedded objects indented below.
void printObject(std::ostream& out, const sim::WmiObject& object, int64_t now, const std::string& indent) {
    size_t width = 8;
    for (const auto& entry : object.properties) width = std::max(width, entry.first.size());
    sim::WmiValue scratch;
    for (const auto& [name, stored] : object.properties) {
        const sim::WmiValue& value = *object.get(name, now, &scratch);
        out << "\n" << indent << std::left << std::setw(static_cast<int>(width)) << name << "  " << std::setw(18)
            << vtName(value.type);
        printValue(out, value, now, indent + "    ");
    }
}

const sim::WmiNamespace& namespaceOf(const sim::WmiView& view, std::string name) {
    for (char& c : name)
        if (c == '/') c = '\\';
    const sim::WmiNamespace* ns = view.findNamespace(name);
    if (ns == nullptr) throw Failure(kExitUsage, "no namespace '" + name + "' (there are root\\wmi and root\\cimv2)");
    return *ns;
}

// ------------------------------------------------------------ interfaces and devices

std::string macText(const sim::MacAddress& mac) { return sim::text::formatMac(mac); }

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
    if (iface.kind == sim::InterfaceKind::Port) out["port"] = iface.port;
    if (iface.kind == sim::InterfaceKind::Team) out["team"] = {{"id", iface.teamId}, {"type", iface.teamType}, {"members", iface.members}};
    if (iface.kind == sim::InterfaceKind::Vlan) out["vlan"] = {{"id", iface.vlanId}, {"carrier", iface.carrier}};
    return out;
}

json deviceJson(const sim::DeviceEntry& device) {
    json out = {{"interface", device.ref}, {"instanceId", device.instanceId}, {"config", sim::configName(device.config)}};
    if (device.busNumber) out["bus"] = *device.busNumber;
    if (device.address) out["address"] = {{"device", *device.address >> 16}, {"function", *device.address & 0xFFFF}};
    if (device.irq) out["irq"] = *device.irq;
    if (device.memory) out["memory"] = {{"start", device.memory->first}, {"end", device.memory->second}};
    if (device.driver) {
        char date[16];
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", device.driver->year, device.driver->month, device.driver->day);
        uint64_t v = device.driver->version;
        out["driver"] = {{"description", device.driver->description},
                         {"provider", device.driver->provider},
                         {"date", date},
                         {"version", std::to_string(v >> 48) + "." + std::to_string((v >> 32) & 0xFFFF) + "." +
                                         std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string(v & 0xFFFF)}};
    }
    if (!device.driverFault.empty()) out["driverFault"] = device.driverFault;
    return out;
}

}  // namespace

void showRegistry(const std::string& dir, const std::string& keyPath, bool recursive, const Output& output) {
    auto snapshot = loadMachine(dir);
    std::string path = registryPath(keyPath);
    const sim::RegKey* key = &snapshot->registry().root();
    if (!path.empty()) {
        uint32_t status = snapshot->registry().open(path, &key);
        if (status == sim::kRegInvalidParameter) throw Failure(kExitUsage, "'" + keyPath + "' is not a key path");
        if (status == sim::kRegFileNotFound) throw Failure(kExitNoInput, "no key HKEY_LOCAL_MACHINE\\" + path);
        if (status != sim::kRegOk) {
            // A fault makes the key refuse the library; show it anyway.
            std::vector<std::string_view> parts;
            sim::splitRegistryPath(path, &parts);
            key = &snapshot->registry().root();
            for (auto part : parts) key = key->child(part);
        }
    }
    if (output.json) {
        json out = keyJson(*key, recursive);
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
    const int64_t now = sim::nowMs();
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
    if (cls == nullptr) throw Failure(kExitNoInput, "no class " + className + " in " + ns.name);
    if (output.json) {
        json instances = json::array();
        for (const auto& instance : cls->instances) instances.push_back(objectJson(*instance, now));
        json out = {{"namespace", ns.name}, {"class", cls->name}, {"instances", instances}};
        if (!cls->queryFault.empty()) out["queryFault"] = cls->queryFault;
        return printJson(out, output);
    }
    std::cout << ns.name << ":" << cls->name << ", " << cls->instances.size() << " instance(s)"
              << (cls->queryFault.empty() ? "" : "; queries answer: " + cls->queryFault) << "\n";
    for (size_t i = 0; i < cls->instances.size(); ++i) {
        const auto& instance = *cls->instances[i];
        std::cout << "\n[" << i << "] " << instance.relPath.value_or("(no __RELPATH)");
        printObject(std::cout, instance, now, "    ");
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
    std::cout << std::left << std::setw(12) << "ID" << std::setw(9) << "KIND" << std::setw(7) << "INDEX" << std::setw(6)
              << "OPER" << std::setw(10) << "IP STACK" << std::setw(19) << "CURRENT MAC" << std::setw(6) << "MTU"
              << "NDIS NAME\n";
    for (const auto& iface : host.interfaces) {
        std::string stack = d.inIpStack(iface) ? "yes" : (d.isSlave(iface) ? "slave" : "no");
        if (!iface.enabled) stack = "disabled";
        std::cout << std::setw(12) << iface.id << std::setw(9) << sim::kindName(iface.kind) << std::setw(7)
                  << iface.ifIndex << std::setw(6) << (d.operUp(iface) ? "up" : "down") << std::setw(10) << stack
                  << std::setw(19) << macText(d.currentMac(iface)) << std::setw(6) << d.mtu(iface)
                  << (iface.ndisName.empty() ? "-" : iface.ndisName) << "\n";
        std::cout << std::setw(12) << "" << "guid  " << iface.guid << "   \"" << iface.friendlyName << "\"\n";
        for (const auto& address : iface.ip.v4) std::cout << std::setw(12) << "" << "inet  " << address << "\n";
        for (const auto& address : iface.ip.v6) std::cout << std::setw(12) << "" << "inet6 " << address << "\n";
    }
}

void showDevices(const std::string& dir, const Output& output) {
    auto snapshot = loadMachine(dir);
    const sim::DeviceView& view = snapshot->devices();
    json list = json::array();
    for (const auto& device : view.devices) list.push_back(deviceJson(device));
    if (output.json) {
        json out = {{"devices", list}};
        if (view.classDevsFailure != 0) out["classDevsFailure"] = view.classDevsFailure;
        return printJson(out, output);
    }
    if (view.classDevsFailure != 0) std::cout << "(the device list fails with error " << view.classDevsFailure << ")\n";
    for (const auto& device : list) {
        std::cout << device["instanceId"].get<std::string>() << "  (" << device["interface"].get<std::string>() << ")\n";
        if (device.contains("bus"))
            std::cout << "    bus " << device["bus"] << ", device " << device["address"]["device"] << ", function "
                      << device["address"]["function"] << "\n";
        std::cout << "    configuration: " << device["config"].get<std::string>();
        if (device.contains("irq")) std::cout << ", interrupt " << device["irq"];
        if (device.contains("memory"))
            std::cout << ", memory " << sim::text::formatHex(device["memory"]["start"].get<uint64_t>(), 8) << "-"
                      << sim::text::formatHex(device["memory"]["end"].get<uint64_t>(), 8);
        std::cout << "\n";
        if (device.contains("driver"))
            std::cout << "    driver: " << device["driver"]["description"].get<std::string>() << ", "
                      << device["driver"]["provider"].get<std::string>() << ", "
                      << device["driver"]["date"].get<std::string>() << ", "
                      << device["driver"]["version"].get<std::string>() << "\n";
    }
}

}  // namespace cnasim
