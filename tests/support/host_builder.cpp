/*
 * Builds a simulated machine in memory, saves it to a directory and points the library at it. The
 * refs hold a Host pointer and an id and write straight into that Host's model, so the Host must
 * outlive them and stay where it is. Nothing reaches the disk before save(); later builder calls
 * change only the memory until the next save. ScopedHost then selects the directory through the
 * environment, and updateHost() and loadHost() work on the saved machine, not on the builder.
 */
#include "support/host_builder.h"

#include <filesystem>

#include <cstdlib>
#include <stdexcept>

#include "host/derived.h"
#include "host/driver_buffers.h"
#include "host/machine_edit.h"
#include "host/model_io.h"
#include "host/store.h"
#include "host/text_format.h"
#include "support/test_env.h"

namespace testenv {
namespace {

// Turns unreadable text into an exception, so a typing error in a test stops it at the builder
// call instead of leaving a zero address in the model.
sim::MacAddress macFrom(const std::string& text) {
    sim::MacAddress mac{};
    if (!sim::text::parseMac(text, &mac)) throw std::invalid_argument("bad MAC address " + text);
    return mac;
}

}  // namespace

// ------------------------------------------------------------ interfaces

sim::Interface& InterfaceRef::model() const {
    // Looked up by id on each call instead of keeping a pointer, so the ref still works after
    // other calls have added to the model.
    sim::Interface* iface = host_->model().findInterface(id_);
    if (iface == nullptr) throw std::logic_error("no interface " + id_);
    return *iface;
}

InterfaceRef& InterfaceRef::enabled(bool on) {
    model().enabled = on;
    return *this;
}
InterfaceRef& InterfaceRef::ndisName(const std::string& name) {
    model().ndisName = name;
    return *this;
}
InterfaceRef& InterfaceRef::guid(const std::string& guid) {
    model().guid = guid;
    return *this;
}
InterfaceRef& InterfaceRef::description(const std::string& text) {
    model().description = text;
    return *this;
}
InterfaceRef& InterfaceRef::friendlyName(const std::string& text) {
    model().friendlyName = text;
    return *this;
}
InterfaceRef& InterfaceRef::ifIndex(uint32_t index) {
    // Both indexes get the same number; a test that needs them to differ sets ipv6IfIndex through
    // model().
    model().ifIndex = index;
    model().ipv6IfIndex = index;
    return *this;
}
InterfaceRef& InterfaceRef::ipv4(const std::string& address, const std::string& gateway) {
    // Addresses add up: two calls leave two addresses on the interface. An empty gateway adds no
    // entry to the gateway list.
    model().ip.v4.push_back(address);
    if (!gateway.empty()) model().ip.gateways4.push_back(gateway);
    return *this;
}
InterfaceRef& InterfaceRef::ipv6(const std::string& address, const std::string& gateway) {
    model().ip.v6.push_back(address);
    if (!gateway.empty()) model().ip.gateways6.push_back(gateway);
    return *this;
}
InterfaceRef& InterfaceRef::dns(const std::string& address) {
    model().ip.dns.push_back(address);
    return *this;
}
InterfaceRef& InterfaceRef::dhcp(const std::string& server4, const std::string& server6) {
    model().ip.dhcp = true;
    model().ip.dhcp4 = server4;
    // Both servers are set on each call, so leaving out server6 clears one given before.
    model().ip.dhcp6 = server6;
    return *this;
}
InterfaceRef& InterfaceRef::inIpStack(bool on) {
    model().inIpStack = on;
    return *this;
}
InterfaceRef InterfaceRef::vlan(uint32_t vlanId) {
    // The result refers to the new VLAN, so calls chained after vlan(10) change the VLAN and not
    // the interface below it.
    return InterfaceRef(host_, sim::addVlan(host_->model(), id_, vlanId).id);
}

// ------------------------------------------------------------ ports

namespace {
std::string interfaceIdOf(Host* host, const std::string& portId) {
    const sim::Interface* iface = host->model().interfaceOfPort(portId);
    if (iface == nullptr) throw std::logic_error("no port " + portId);
    return iface->id;
}
}  // namespace

// The base class is initialised before portId_, so interfaceIdOf() still reads the full id before
// it is moved away. It throws for an unknown port, so no PortRef exists without an interface.
PortRef::PortRef(Host* host, std::string portId)
    : InterfaceRef(host, interfaceIdOf(host, portId)), portId_(std::move(portId)) {}

sim::Port& PortRef::port() const {
    sim::Port* p = host_->model().findPort(portId_);
    if (p == nullptr) throw std::logic_error("no port " + portId_);
    return *p;
}

// Port setters return PortRef, but the inherited ones return InterfaceRef. In a chain the port
// settings therefore come first: link(false).ipv4(...) compiles, ipv4(...).link(false) does not.
PortRef& PortRef::mac(const std::string& text) {
    port().mac = macFrom(text);
    return *this;
}
PortRef& PortRef::wwpn(const std::string& text) {
    if (!sim::text::parseWwn(text, &port().wwpn)) throw std::invalid_argument("bad WWN " + text);
    return *this;
}
PortRef& PortRef::link(bool up) {
    port().linkUp = up;
    return *this;
}
PortRef& PortRef::param(const std::string& name, const std::string& value) {
    port().params[name] = value;
    return *this;
}
PortRef& PortRef::npivInstance(const std::string& name) {
    port().npivInstance = name;
    return *this;
}
PortRef& PortRef::errors(uint32_t rx, uint32_t tx) {
    port().rxErrors = rx;
    port().txErrors = tx;
    return *this;
}
PortRef& PortRef::counter(const std::string& name, uint64_t value) {
    // The name is resolved before anything is written, so an unknown counter throws and leaves the
    // others as they were.
    auto index = sim::xgmacCounterIndex(name);
    if (!index) throw std::invalid_argument("no counter " + name);
    port().xgmac[*index] = value;
    return *this;
}
PortRef& PortRef::xgmacWidth(uint32_t width) {
    port().xgmacWidth = width;
    return *this;
}
PortRef& PortRef::dcbx(const std::function<void(sim::DcbxState&)>& edit) {
    edit(port().dcbx);
    return *this;
}
PortRef& PortRef::restartingFor(int64_t milliseconds) {
    // Stored as a point in time counted from this call, not from save() or the loading of the
    // library: at 5000 ms, restartingFor(2000) stores 7000. Time spent on further setup shortens
    // the wait that the test sees.
    port().readyAtMs = sim::nowMs() + milliseconds;
    return *this;
}

PortRef& PortRef::nodeReadable(bool readable) {
    port().nodeReadable = readable;
    return *this;
}

// ------------------------------------------------------------ adapters

sim::Adapter& AdapterRef::adapter() const {
    for (auto& a : host_->model().adapters)
        if (a.id == id_) return a;
    throw std::logic_error("no adapter " + id_);
}

// Only adds: an adapter with 2 ports gets two more from ports(4) and stays unchanged with
// ports(1).
AdapterRef& AdapterRef::ports(uint32_t count) {
    while (host_->model().portsOf(id_).size() < count) sim::addPort(host_->model(), id_);
    return *this;
}
// Index 1 of adapter "SN1" becomes "SN1/1". PortRef throws when that port has not been added yet,
// so ports() comes first.
PortRef AdapterRef::port(uint32_t index) { return PortRef(host_, id_ + "/" + std::to_string(index)); }
AdapterRef& AdapterRef::serial(const std::string& serial) {
    // Changes the serial field alone; id_ stays, so this ref and its port() go on using the id the
    // adapter was created with.
    adapter().serial = serial;
    return *this;
}
AdapterRef& AdapterRef::model(const std::string& model) {
    adapter().model = model;
    return *this;
}
AdapterRef& AdapterRef::mpiFirmware(int32_t a0, int32_t a1) {
    adapter().mpiFirmware = {a0, a1};
    return *this;
}
AdapterRef& AdapterRef::nicFunctions() {
    for (const sim::Port* p : host_->model().portsOf(id_)) {
        // portsOf() gives read-only ports, so each one is fetched again by id to be changed.
        sim::Port* port = host_->model().findPort(p->id());
        // Ports that have a number keep it, so a second call only serves ports added since. The
        // next number is asked for port by port, because the one just stored is no longer free.
        if (!port->nicDeviceNumber) port->nicDeviceNumber = sim::nextDeviceNumber(host_->model());
    }
    return *this;
}

// ------------------------------------------------------------ host

Host::Host() { sim::addLoopback(model_); }

Host Host::defaults() {
    Host host;
    // Replaces the whole model, including the loopback that the constructor added.
    host.model_ = sim::defaultMachine();
    return host;
}

AdapterRef Host::adapter(const std::string& serial) {
    // A known serial returns a ref to the existing adapter, so a test can name the same adapter
    // repeatedly without making a second one.
    if (model_.findAdapter(serial) == nullptr) sim::addAdapter(model_, serial, 0);
    return AdapterRef(this, serial);
}

PortRef Host::port(const std::string& portId) { return PortRef(this, portId); }
InterfaceRef Host::interface(const std::string& id) {
    // Checked here so that a wrong id fails at this call and not at the first setter used on the
    // ref.
    if (model_.findInterface(id) == nullptr) throw std::logic_error("no interface " + id);
    return InterfaceRef(this, id);
}

InterfaceRef Host::team(uint32_t teamId, uint32_t teamType, const std::vector<std::string>& memberPorts) {
    return InterfaceRef(this, sim::addTeam(model_, teamId, teamType, memberPorts).id);
}

InterfaceRef Host::foreign(const std::string& id, const std::string& description, const std::string& mac) {
    return InterfaceRef(this, sim::addForeign(model_, id, description, macFrom(mac)).id);
}

Host& Host::os(uint32_t major, uint32_t minor) {
    model_.os.major = major;
    model_.os.minor = minor;
    return *this;
}

Host& Host::agentService(const std::string& imagePath, bool expandable) {
    model_.agent = {true, expandable, imagePath};
    return *this;
}

Host& Host::nicDriver(bool installed, bool bound) {
    model_.nicDriver.installed = installed;
    model_.nicDriver.bound = bound;
    return *this;
}

Host& Host::fcoeDriver(bool loaded) {
    model_.fcoeDriver.loaded = loaded;
    return *this;
}

Host& Host::fault(const std::string& address, const std::string& value) {
    sim::FaultKey key;
    std::string error;
    // The value is set only if the address could be parsed; whichever step fails leaves its reason
    // in `error` for the message.
    if (!sim::Faults::parseKey(address, &key, &error) || !model_.faults.set(key, value, &error))
        throw std::invalid_argument("bad fault '" + address + " = " + value + "': " + error);
    return *this;
}

std::string Host::save() const {
    std::string dir = makeTempDir("host");
    save(dir);
    return dir;
}

void Host::save(const std::string& directory) const {
    sim::StoreResult result = sim::HostStore::create(directory, model_, true);
    if (!result.ok()) throw std::runtime_error("cannot save the machine: " + result.message);
    installDeviceLibrary(directory);
}

void Host::installDeviceLibrary(const std::string& directory) const {
    namespace fs = std::filesystem;
    // An empty name means "system", and a relative one is placed under the machine's directory:
    // "win/sys" becomes directory + "/win/sys". An absolute path is used as it stands, outside the
    // machine's directory.
    std::string system = model_.os.systemDir.empty() ? "system" : model_.os.systemDir;
    if (system.front() != '/') system = directory + "/" + system;
    fs::create_directories(system);
    // Sets mode 0755 explicitly, since the mode that create_directories() gives depends on the
    // umask.
    fs::permissions(system, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
#ifdef TESTENV_TVZEL_LIBRARY
    // Without overwrite_existing, copy_file() would throw when a machine is saved again into the
    // same directory.
    fs::copy_file(TESTENV_TVZEL_LIBRARY, system + "/libtvzel.so", fs::copy_options::overwrite_existing);
#endif
#ifdef TESTENV_TOOL_DIR
    for (const char* tool : {"tvnic.exe", "tvvt.exe"})
        fs::copy_file(std::string(TESTENV_TOOL_DIR) + "/" + tool, system + "/" + tool,
                      fs::copy_options::overwrite_existing);
#endif
}

// ------------------------------------------------------------ environment

ScopedHost::ScopedHost(const std::string& directory) {
    const char* old = std::getenv("NETZELAPI_HOST");
    // Kept apart from old_, because a variable set to an empty string must come back as set, not
    // as unset.
    hadOld_ = old != nullptr;
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv
    // below.
    if (hadOld_) old_ = old;
    if (directory.empty())
        ::unsetenv("NETZELAPI_HOST");
    else
        ::setenv("NETZELAPI_HOST", directory.c_str(), 1);
}

// Puts back what this scope found, so nested scopes must end in reverse order for the first value
// to return.
ScopedHost::~ScopedHost() {
    if (hadOld_)
        ::setenv("NETZELAPI_HOST", old_.c_str(), 1);
    else
        ::unsetenv("NETZELAPI_HOST");
}

// Changes the saved directory alone; the testenv::Host that wrote it keeps its old model, and
// saving that again would not carry this change.
void updateHost(const std::string& directory, const std::function<void(sim::Host&)>& change) {
    sim::HostStore store(directory);
    sim::StoreResult result = store.update([&](sim::Host& host, std::string*) {
        change(host);
        return true;
    });
    if (!result.ok()) throw std::runtime_error("cannot change the machine: " + result.message);
}

sim::Host loadHost(const std::string& directory) {
    sim::HostStore store(directory);
    std::shared_ptr<const sim::Snapshot> snapshot;
    sim::StoreResult result = store.current(&snapshot);
    if (!result.ok()) throw std::runtime_error("cannot read the machine: " + result.message);
    // Returned by value, so the caller's host outlives the snapshot and does not follow later
    // changes to the directory.
    return snapshot->host();
}

}  // namespace testenv
