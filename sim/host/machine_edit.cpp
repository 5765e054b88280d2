/*
 * Adds adapters, ports, teams, VLANs and other interfaces to a Host and gives them their
 * identities. The next... and unique... helpers scan what the host already holds and pick the
 * first free value, but reserve nothing, so an object has to be inserted before the next one is
 * numbered. The same calls in the same order on the same host therefore give the same names. The
 * add functions fill a local object first, insert it last and return a reference into one of the
 * host's vectors, which a later insertion into that vector can invalidate.
 */
#include "host/machine_edit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "host/text_format.h"

namespace sim {
namespace {

// The separate declaration carries the attribute that lets the compiler check the arguments
// against the pattern.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    // Longer results are cut to 255 characters without notice, so patterns must stay within that.
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

// Twelve upper-case digits without separators, which is exactly the length of a GUID's last group.
std::string macHex(const MacAddress& mac) {
    return format("%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

// The next free "NNNN" of the teaming driver's root devices.
std::string nextRootDevice(const Host& host) {
    std::set<std::string> used;
    for (const auto& iface : host.interfaces) {
        size_t slash = iface.pnpInstanceId.rfind('\\');
        // Only instance ids under this root prefix count, so the numbers of other devices do not
        // block a value. With 0000 and 0002 in use the result is 0001.
        if (text::istartsWith(iface.pnpInstanceId, "ROOT\\TV_VTIDMP\\") && slash != std::string::npos)
            used.insert(iface.pnpInstanceId.substr(slash + 1));
    }
    for (uint32_t n = 0;; ++n)
        if (used.count(format("%04u", n)) == 0) return format("%04u", n);
}

// Shared last step for teams and VLANs. The caller sets id, kind, GUID and friendly name; the rest
// is assigned here while the new interface is still outside the host, so the searches cannot find
// it.
Interface& addVirtual(Host& host, Interface iface, const std::string& ndisBase) {
    iface.ndisName = uniqueNdisName(host, ndisBase);
    iface.description = iface.ndisName;
    iface.ifIndex = nextIfIndex(host);
    // One number serves as both the IPv4 and the IPv6 index.
    iface.ipv6IfIndex = iface.ifIndex;
    iface.classSubkey = nextClassSubkey(host);
    iface.componentId = "tv_vtidmp";
    iface.pnpInstanceId = "ROOT\\TV_VTIDMP\\" + nextRootDevice(host);
    iface.win32DeviceId = nextWin32DeviceId(host);
    iface.pci.config = ConfigKind::None;
    host.interfaces.push_back(std::move(iface));
    return host.interfaces.back();
}

}  // namespace

uint32_t nextIfIndex(const Host& host) {
    std::set<uint32_t> used;
    for (const auto& iface : host.interfaces) {
        used.insert(iface.ifIndex);
        // The two indexes of an interface may differ, so both count as used. With 1, 2 and 4 taken
        // the result is 3; a gap left by a removed interface is filled again.
        used.insert(iface.ipv6IfIndex);
    }
    uint32_t index = 2;
    while (used.count(index) != 0) ++index;
    return index;
}

std::string nextClassSubkey(const Host& host) {
    std::set<std::string> used;
    for (const auto& iface : host.interfaces) used.insert(iface.classSubkey);
    // Counting starts at 1, so 0000 is never handed out. An empty subkey in the set does no harm,
    // as it equals no formatted number.
    for (uint32_t n = 1;; ++n)
        if (used.count(format("%04u", n)) == 0) return format("%04u", n);
}

std::string nextWin32DeviceId(const Host& host) {
    std::set<std::string> used;
    for (const auto& iface : host.interfaces) used.insert(iface.win32DeviceId);
    // Compared as text, so a stored id with leading zeros would not block the plain number.
    for (uint32_t n = 1;; ++n)
        if (used.count(std::to_string(n)) == 0) return std::to_string(n);
}

uint32_t nextDeviceNumber(const Host& host) {
    std::set<uint32_t> used;
    for (const auto& port : host.ports) {
        used.insert(port.deviceNumber);
        // A port can occupy two numbers when its NIC function is shown too. If the only port has
        // device number 0 and NIC number 1, the next number is 2.
        if (port.nicDeviceNumber) used.insert(*port.nicDeviceNumber);
    }
    uint32_t number = 0;
    while (used.count(number) != 0) ++number;
    return number;
}

std::string uniqueNdisName(const Host& host, const std::string& base) {
    // The comparison is exact and covers ndisName only. If the base and its #3 are taken, the
    // result is the base with #2.
    auto taken = [&](const std::string& name) {
        return std::any_of(host.interfaces.begin(), host.interfaces.end(),
                           [&](const Interface& iface) { return iface.ndisName == name; });
    };
    if (!taken(base)) return base;
    for (uint32_t n = 2;; ++n)
        if (!taken(base + " #" + std::to_string(n))) return base + " #" + std::to_string(n);
}

// As unique as the address itself. MAC 00:00:5e:00:53:11 gives
// {5EA70001-0000-0000-0000-00005E005311}.
std::string portGuid(const MacAddress& mac) { return "{5EA70001-0000-0000-0000-" + macHex(mac) + "}"; }

std::string teamGuid(uint32_t teamId, uint32_t vlanId, uint32_t portIfIndex) {
    // The masks keep each field at four digits, so only the low 16 bits of an id tell GUIDs apart.
    // VLAN 100 on team 1 gives {5EA70000-0001-0064-0000-000000000000}; on a port with index 3 it
    // gives {5EA70000-0000-0064-0000-000000000003}.
    return format("{5EA70000-%04X-%04X-0000-00000000%04X}", teamId & 0xFFFF, vlanId & 0xFFFF, portIfIndex & 0xFFFF);
}

// The serial doubles as the adapter id and must be new to the host, because addPort takes the
// first adapter with that id.
Adapter& addAdapter(Host& host, const std::string& serial, uint32_t portCount) {
    const uint32_t k = static_cast<uint32_t>(host.adapters.size());
    Adapter adapter;
    adapter.id = serial;
    adapter.serial = serial;
    // Adapters are 16 apart: the second (k = 1) ends in b0 and the sixth (k = 5) in f0. For k = 6
    // the sum is 256, which no longer fits in a byte, hence the other scheme below.
    adapter.nodeWwn = {0x20, 0x00, 0x00, 0x00, 0x5e, 0x00, 0x53, static_cast<uint8_t>(0xa0 + 16 * k)};
    if (k >= 6)
        adapter.nodeWwn = {0x20, 0x00, 0x02, 0x5e, 0xa7, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k), 0};
    adapter.optionRomVersion = "3.11.04";
    adapter.firmwareVersion = "5.02.09";
    adapter.nodeVersion1 = "5.02.09";
    adapter.nodeVersion2 = "3.11.04";
    // The remainder keeps the bus number between 3 and 252.
    adapter.pciBus = 3 + k % 250;
    // The adapter must be in the host before its ports are added, since addPort looks it up there.
    // addPort leaves the adapters vector alone, so back() is still this adapter at the end.
    host.adapters.push_back(adapter);
    for (uint32_t p = 0; p < portCount; ++p) addPort(host, serial);
    return host.adapters.back();
}

Port& addPort(Host& host, const std::string& adapterId) {
    uint32_t k = 0;
    while (k < host.adapters.size() && host.adapters[k].id != adapterId) ++k;
    // An unknown adapter id leaves k at the size of the vector, and at() then throws
    // std::out_of_range before anything has changed.
    const Adapter& adapter = host.adapters.at(k);
    // The new index is the number of ports the adapter already has, which relies on their indexes
    // running from 0 without gaps.
    const uint32_t p = static_cast<uint32_t>(host.portsOf(adapterId).size());
    Port port;
    port.adapterId = adapterId;
    port.index = p;
    port.deviceNumber = nextDeviceNumber(host);
    // The limits keep the last byte in range and each adapter within its own 16 values. The
    // highest case, k = 5 and p = 14, gives MAC byte 0x5e and WWPN byte 0xff. The port WWPNs start
    // one above the adapter's node value.
    if (k < 6 && p < 15) {
        port.mac = {0x00, 0x00, 0x5e, 0x00, 0x53, static_cast<uint8_t>(16 * k + p)};
        port.wwpn = {0x10, 0x00, 0x00, 0x00, 0x5e, 0x00, 0x53, static_cast<uint8_t>(0xa0 + 16 * k + p + 1)};
    } else {
        // Beyond the documentation range: locally administered, unique per adapter and port.
        port.mac = {0x02, 0x5e, 0xa7, static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k), static_cast<uint8_t>(p)};
        port.wwpn = {0x10,
                     0x00,
                     0x02,
                     0x5e,
                     0xa7,
                     static_cast<uint8_t>(k >> 8),
                     static_cast<uint8_t>(k),
                     static_cast<uint8_t>(p + 1)};
    }
    port.fcoeMac = {0x0e, 0xfc, 0x00, 0x01, static_cast<uint8_t>(k), static_cast<uint8_t>(p)};
    port.fcoeVlan = 1002;
    // The FCoE function's name ends in p * 8 + 1 and the NIC function's, further down, in p * 8:
    // for port 1 these are 0009 and 0008. The _0 suffix belongs to the WMI instance name only.
    port.npivInstance = format("PCI\\VEN_1D6A&DEV_7321&SUBSYS_%04X%04X&REV_%02X\\4&5EA7%04X&0&00%02X_0", adapter.ssdid,
                               adapter.ssvid, adapter.chipRevision, adapter.pciBus, p * 8 + 1);
    port.ethName = "eth" + std::to_string(port.deviceNumber);

    Interface iface;
    iface.id = port.ethName;
    iface.kind = InterfaceKind::Port;
    iface.port = port.id();
    // The MAC and the Ethernet name must be set before this block, as the interface takes its GUID
    // and id from them.
    iface.guid = portGuid(port.mac);
    iface.ndisName = uniqueNdisName(host, "Tavlek " + adapter.model + " 10GbE CNA, port " + std::to_string(p));
    iface.description = iface.ndisName;
    iface.friendlyName = "Local Area Connection " + std::to_string(port.deviceNumber + 1);
    iface.ifIndex = nextIfIndex(host);
    iface.ipv6IfIndex = iface.ifIndex;
    iface.classSubkey = nextClassSubkey(host);
    iface.componentId = text::lower(format("PCI\\VEN_1D6A&DEV_7320&SUBSYS_%04X%04X", adapter.ssdid, adapter.ssvid));
    iface.pnpInstanceId = format("PCI\\VEN_1D6A&DEV_7320&SUBSYS_%04X%04X&REV_%02X\\4&5EA7%04X&0&00%02X", adapter.ssdid,
                                 adapter.ssvid, adapter.chipRevision, adapter.pciBus, p * 8);
    iface.win32DeviceId = nextWin32DeviceId(host);
    iface.pci.bus = adapter.pciBus;
    iface.pci.device = 0;
    iface.pci.function = p;
    iface.pci.irq = 40 + 2 * k + p;
    // Each port takes 512 KB, and each adapter starts 2 MB below the one before. For k = 1 and p =
    // 1 the range is 0xf7a80000 to 0xf7afffff, the end being the last address inside it.
    iface.pci.memBase = 0xf7c00000ULL - 0x200000ULL * k + 0x80000ULL * p;
    iface.pci.memEnd = iface.pci.memBase + 0x7ffff;

    // Ports stay grouped by adapter, in adapter order.
    auto position = [&](const std::string& id) {
        for (size_t i = 0; i < host.adapters.size(); ++i)
            if (host.adapters[i].id == id) return i;
        return host.adapters.size();
    };
    // Stops at the first port of a later adapter. With two adapters of two ports each, a new port
    // on the first goes to position 2. A port whose adapter is unknown ranks behind all adapters.
    auto at = host.ports.begin();
    while (at != host.ports.end() && position(at->adapterId) <= k) ++at;
    // Insertion can move the whole vector, so the iterator is taken anew before it is returned as
    // a reference.
    at = host.ports.insert(at, port);
    host.interfaces.push_back(iface);
    return *at;
}

Interface& addTeam(Host& host, uint32_t teamId, uint32_t teamType, const std::vector<std::string>& memberPorts) {
    Interface iface;
    iface.id = "team" + std::to_string(teamId);
    iface.kind = InterfaceKind::Team;
    iface.guid = teamGuid(teamId, 0, 0);
    iface.teamId = teamId;
    iface.teamType = teamType;
    // Only the port ids are stored; they are not looked up, and the members' own interfaces are
    // not changed here.
    iface.members = memberPorts;
    iface.friendlyName = "Team " + std::to_string(teamId);
    return addVirtual(host, iface, "Tavlek Virtual Team Adapter");
}

Interface& addVlan(Host& host, const std::string& carrierId, uint32_t vlanId) {
    const Interface* carrier = host.findInterface(carrierId);
    Interface iface;
    iface.id = carrierId + "." + std::to_string(vlanId);
    iface.kind = InterfaceKind::Vlan;
    iface.vlanId = vlanId;
    iface.carrier = carrierId;
    bool onTeam = carrier != nullptr && carrier->kind == InterfaceKind::Team;
    // The carrier decides which GUID field is filled: a team gives its id, any other carrier its
    // interface index. If the carrier is not found, both fields are 0 and the VLAN is still added.
    // The pointer must be used before addVirtual, whose insertion can move the interfaces.
    iface.guid = teamGuid(onTeam ? carrier->teamId : 0, vlanId, onTeam || carrier == nullptr ? 0 : carrier->ifIndex);
    iface.friendlyName = "VLAN " + std::to_string(vlanId);
    return addVirtual(host, iface, "Tavlek Virtual VLAN Adapter");
}

// The GUID is built from the MAC, and the friendly name and instance id end in the given id, so
// both arguments have to differ between foreign adapters. The PCI location and driver data are the
// same for each one.
Interface& addForeign(Host& host, const std::string& id, const std::string& description, const MacAddress& mac) {
    Interface iface;
    iface.id = id;
    iface.kind = InterfaceKind::Foreign;
    iface.guid = "{F0E10000-0000-0000-0000-" + macHex(mac) + "}";
    iface.mac = mac;
    iface.ndisName = uniqueNdisName(host, description);
    iface.description = iface.ndisName;
    iface.friendlyName = "Local Area Connection " + id;
    iface.ifIndex = nextIfIndex(host);
    iface.ipv6IfIndex = iface.ifIndex;
    iface.classSubkey = nextClassSubkey(host);
    iface.componentId = "pci\\ven_8086&dev_10d3&subsys_a01f8086";
    iface.pnpInstanceId = "PCI\\VEN_8086&DEV_10D3&SUBSYS_A01F8086&REV_00\\3&11583659&0&C8" + id;
    iface.win32DeviceId = nextWin32DeviceId(host);
    iface.pci = {7, 0, 0, 16, 0xf7e00000ULL, 0xf7e1ffffULL, ConfigKind::Allocated};
    iface.driver = {"Other Vendor Gigabit Network Connection", "Other Vendor", "2023-03-01", "12.18.9.7"};
    host.interfaces.push_back(iface);
    return host.interfaces.back();
}

// All identities are constants and are not checked against the host, so call this once per
// machine. Index 1 cannot clash with nextIfIndex, which starts at 2. The class subkey stays empty,
// as the loopback has no network class entry.
Interface& addLoopback(Host& host) {
    Interface iface;
    iface.id = "loopback";
    iface.kind = InterfaceKind::Loopback;
    iface.guid = "{5EA7FFFF-0000-0000-0000-000000000001}";
    iface.ndisName.clear();
    iface.description = "Software Loopback Interface 1";
    iface.friendlyName = "Loopback Pseudo-Interface 1";
    iface.ifIndex = 1;
    iface.ipv6IfIndex = 1;
    iface.ifType = 24;
    iface.pci.config = ConfigKind::None;
    iface.ip.v4 = {"127.0.0.1/8"};
    iface.ip.v6 = {"::1/128"};
    host.interfaces.push_back(iface);
    return host.interfaces.back();
}

}  // namespace sim
