// The simulated machine: one coherent description of a host with the
// vendor's converged network adapters. Every view the library reads (the
// registry, WMI, the IP Helper lists, the SetupAPI devices) is derived from
// this model; nothing in a view is stored on its own.
//
// Identities (GUIDs, interface indexes, class subkeys, instance names,
// device numbers) are written into the model when an object is created and
// never recomputed, so that names cached by a caller stay valid.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/faults.h"

namespace sim {

// Version of the text format this build reads and writes. A file with a
// higher number was written by a newer version and is refused.
constexpr uint32_t kFormatVersion = 1;

using MacAddress = std::array<uint8_t, 6>;
using Wwn = std::array<uint8_t, 8>;

struct OsInfo {
    uint32_t major = 6;
    uint32_t minor = 1;
    uint32_t build = 7601;
    std::string systemDir;                           // empty: the machine directory
    std::map<std::string, std::string> environment;  // for %NAME% expansion, before the process's own
};

// The management agent's service entry (its ImagePath locates the agent's
// properties file).
struct AgentService {
    bool present = false;
    bool expandable = false;  // REG_EXPAND_SZ instead of REG_SZ
    std::string imagePath;
};

struct NicDriver {
    bool installed = true;  // the service key exists
    bool bound = true;      // the PCI functions carry Class "Net"
    uint32_t ndisVersion = 0x020411;
    std::string description = "Tavlek 10GbE CNA NIC driver";
    std::string provider = "Tavlek";
    std::string date = "2025-11-04";  // YYYY-MM-DD
    std::string version = "2.4.17.0";
};

struct FcoeDriver {
    bool loaded = true;  // the driver's own WMI classes exist
};

struct TeamDriver {
    bool installed = true;
    std::string description = "Tavlek Virtual Team Adapter";
    std::string provider = "Tavlek";
    std::string date = "2025-11-04";
    std::string version = "1.6.3.0";
};

// One priority-group set and one priority-flow-control set of the DCBX
// parameters the driver reports for a port.
struct DcbxPgSet {
    uint32_t type = 2;
    bool valid = true;
    bool pad = false;
    std::array<uint8_t, 8> groups{};     // priority group of priority 0..7
    std::array<uint8_t, 8> bandwidth{};  // percentage of group 0..7
    uint32_t trafficClasses = 8;
};

struct DcbxPfcSet {
    uint32_t type = 2;
    bool valid = true;
    bool pad = false;
    uint8_t enabled = 0x08;  // bit p: flow control on for priority p
    uint32_t trafficClasses = 8;
};

struct DcbxState {
    uint32_t pgLength = 46;
    uint32_t pgType = 2;
    uint32_t pfcLength = 12;
    uint32_t pfcType = 3;
    std::array<DcbxPgSet, 3> pg;
    std::array<DcbxPfcSet, 3> pfc;
};

DcbxState defaultDcbx();

constexpr size_t kXgmacCounters = 89;

// The driver parameters of a port as the driver installs them.
std::map<std::string, std::string> defaultDriverParams();

struct Port {
    std::string adapterId;
    uint32_t index = 0;         // position on the adapter
    uint32_t deviceNumber = 0;  // the FCoE function's number in the device library
    // The port's NIC function in the device library, when the library shows
    // it (its chip record gives 0x7320, so discovery passes over it).
    std::optional<uint32_t> nicDeviceNumber;
    bool nodeReadable = true;  // false: the FCoE function's node record does not read
    MacAddress mac{};          // burnt-in (permanent) address
    Wwn wwpn{};
    MacAddress fcoeMac{};
    uint32_t fcoeVlan = 0;
    std::string npivInstance;  // instance name of the driver's WMI classes
    std::string ethName;       // the NIC utility's and the teaming tool's name
    bool linkUp = true;
    int64_t readyAtMs = 0;  // restarting until this time (CLOCK_REALTIME ms)
    uint32_t rxErrors = 0;
    uint32_t txErrors = 0;
    bool beacon = false;        // the port's identify light, switched by the NIC utility
    uint32_t loopbackRuns = 0;  // diagnostic loopback runs of the NIC utility
    std::map<std::string, std::string> params = defaultDriverParams();  // driver parameters by name
    DcbxState dcbx = defaultDcbx();
    uint32_t xgmacWidth = 712;                     // 712 (64-bit) or 356 (32-bit)
    std::array<uint64_t, kXgmacCounters> xgmac{};  // by the driver's counter index

    std::string id() const { return adapterId + "/" + std::to_string(index); }
};

struct Adapter {
    std::string id;  // the name used in the file; the serial unless set apart
    std::string serial;
    std::string manufacturer = "Tavlek";
    std::string model = "T7320";
    Wwn nodeWwn{};
    std::string nodeVersion1;
    std::string nodeVersion2;
    std::string optionRomVersion;
    std::string firmwareVersion;
    uint32_t chipRevision = 2;
    uint32_t ssvid = 0x1D6A;
    uint32_t ssdid = 0x0C31;
    std::array<int32_t, 2> mpiFirmware{5, 0x0209};
    uint32_t pciBus = 0;
    // Reserved for the device library: the NVRAM and flash images, as
    // file names inside the machine directory (empty: none yet).
    std::string nvramImage;
    std::string flashImage;
};

enum class InterfaceKind { Port, Team, Vlan, Foreign, Loopback };

enum class ConfigKind { Allocated, Boot, None };

struct PciInfo {
    uint32_t bus = 0;
    uint32_t device = 0;
    uint32_t function = 0;
    uint32_t irq = 0;
    uint64_t memBase = 0;
    uint64_t memEnd = 0;
    ConfigKind config = ConfigKind::Allocated;
};

// Driver information of a device as the device manager lists it; empty
// fields take the values of the driver that serves the interface.
struct DriverInfo {
    std::string description;
    std::string provider;
    std::string date;     // YYYY-MM-DD
    std::string version;  // a.b.c.d
};

// Address texts as written in the file ("192.0.2.10/24", "fe80::1/64").
struct IpConfig {
    std::vector<std::string> v4;
    std::vector<std::string> gateways4;
    std::vector<std::string> v6;
    std::vector<std::string> gateways6;
    std::vector<std::string> dns;
    bool dhcp = false;
    std::string dhcp4;
    std::string dhcp6;
    std::optional<std::vector<std::string>> infoDhcp;  // the older list's texts; default from dhcp4
};

// The operating system's view of a port, team, VLAN, foreign adapter or
// loopback: one network interface.
struct Interface {
    std::string id;  // the name used in the file
    InterfaceKind kind = InterfaceKind::Port;
    std::string guid;  // the adapter name, "{...}"
    // kind Port
    std::string port;  // "<adapter id>/<index>"
    // kind Team
    uint32_t teamId = 0;
    uint32_t teamType = 2;
    std::vector<std::string> members;  // port ids
    std::string active;                // port id; empty: the first member
    // kind Vlan
    uint32_t vlanId = 0;
    std::string carrier;  // interface id of the team or port it lies on
    // kind Foreign and Loopback
    MacAddress mac{};
    uint32_t mtu = 1500;
    bool linkUp = true;

    std::string ndisName;
    std::string description;
    std::string friendlyName;
    uint32_t ifIndex = 0;
    uint32_t ipv6IfIndex = 0;
    bool ipv4 = true;
    bool ipv6 = true;
    uint32_t ifType = 6;
    bool enabled = true;
    std::optional<bool> inIpStack;  // unset: derived
    std::string classSubkey;        // "NNNN"; empty: no network class entry
    std::string componentId;
    std::string pnpInstanceId;
    std::string win32DeviceId;
    uint32_t physAddrLen = 6;
    PciInfo pci;
    DriverInfo driver;
    IpConfig ip;
};

struct Host {
    uint64_t generation = 0;  // counts the committed changes
    OsInfo os;
    AgentService agent;
    NicDriver nicDriver;
    FcoeDriver fcoeDriver;
    TeamDriver teamDriver;
    std::vector<Adapter> adapters;
    std::vector<Port> ports;  // grouped by adapter, in index order
    std::vector<Interface> interfaces;
    Faults faults;

    const Adapter* findAdapter(const std::string& id) const;
    const Port* findPort(const std::string& id) const;
    Port* findPort(const std::string& id);
    const Interface* findInterface(const std::string& id) const;
    Interface* findInterface(const std::string& id);
    const Interface* findInterfaceByGuid(const std::string& guid) const;  // without regard to case
    const Interface* interfaceOfPort(const std::string& portId) const;
    Interface* interfaceOfPort(const std::string& portId);
    std::vector<const Port*> portsOf(const std::string& adapterId) const;
};

const char* kindName(InterfaceKind kind);
std::optional<InterfaceKind> kindFromName(const std::string& name);
const char* configName(ConfigKind kind);
std::optional<ConfigKind> configFromName(const std::string& name);

}  // namespace sim
