/*
 * Turns an adapter or port selector into an open library handle with a printable position, and
 * closes the handle when its object dies. Opening by number first compares the number with the
 * count the library reports, so that the error can list the numbers there are. Opening by an
 * address or interface name asks the library directly and works out the position afterwards, from
 * the adapter's properties or by walking the ports of the adapters. A lookup that finds nothing
 * ends in a StatusError with CNA_STATUS_NOT_FOUND, whichever status the library used for it. The
 * interface list is a copied snapshot, and the alias functions share one reader.
 */
#include "handles.h"

#include <cstdlib>
#include <cstring>

#include <array>
#include <memory>

#include "words.h"

namespace cnactl {
namespace {

// Reads an alias through one of the three alias getters. A missing alias
// is not an error for a user: the demo file answers "property not found".
template <typename Getter>
std::optional<std::string> readAlias(Getter getter, const std::string& call, const std::string& subject) {
    // Zeroed, so a getter that reports success without writing leaves an empty string, which
    // counts as no alias below.
    std::array<char, 64> buffer{};
    uint32_t status = getter(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND) return std::nullopt;
    check(status, call, subject);
    if (buffer[0] == '\0') return std::nullopt;
    return std::string(buffer.data());
}

// Needs a count of at least 1, as count - 1 would wrap around at 0; the caller words that case
// itself. Prefix "0." with count 2 gives "0.0-0.1", with count 1 just "0.0".
std::string numbersText(const std::string& prefix, uint32_t count) {
    if (count == 1) return prefix + "0";
    return prefix + "0-" + prefix + std::to_string(count - 1);
}

// "adapters: 0-1", for a message about a number past the last adapter.
std::string adapterNumbers(uint32_t count) {
    // Zero comes first because count - 1 below is unsigned and would turn into 4294967295.
    if (count == 0) return "the host has no adapter";
    if (count == 1) return "adapters: 0";
    return "adapters: 0-" + std::to_string(count - 1);
}

// Limit on the ports that locate() tries on one adapter, whatever port count its properties
// report.
constexpr uint32_t kMostPorts = 64;

}  // namespace

bool sameMac(const CNA_MACADDR& a, const CNA_MACADDR& b) { return std::memcmp(a.bytes, b.bytes, 6) == 0; }

uint32_t adapterCount() {
    uint32_t count = 0;
    check(cnaGetNumberOfAdapters(&count), "cnaGetNumberOfAdapters", "the number of adapters");
    return count;
}

uint32_t hostAdapterCount(bool demo) {
    uint32_t count = adapterCount();
    // In demo mode zero adapters is an ordinary answer, so only a run against a host goes on to
    // the errors.
    if (count != 0 || demo) return count;
    // useHost() in main.cpp stores --host in this variable, so the message names the right
    // directory for either way of giving it.
    const char* host = std::getenv("NETZELAPI_HOST");
    if (host == nullptr || *host == '\0')
        throw NoAdaptersError(
            "no adapter found: no simulated machine is named (give --host DIR or set NETZELAPI_HOST; "
            "'cnasim new DIR' makes one)");
    throw NoAdaptersError(std::string("no adapter found on the machine in ") + escapeText(host));
}

AdapterHandle::AdapterHandle(uint32_t position) : position_(position) {
    uint32_t count = adapterCount();
    std::string call = "cnaOpenAdapter(" + std::to_string(position) + ")";
    // Checked before the open, so the message can show the valid range: position 2 with count 2
    // gives "no adapter 2 (adapters: 0-1)".
    if (position >= count)
        throw StatusError(CNA_STATUS_NOT_FOUND, call, "",
                          "no adapter " + std::to_string(position) + " (" + adapterNumbers(count) + ")");
    // The library may still refuse a number that passed the count. Both of its refusals become the
    // same not-found error, so a caller sees one status for a missing adapter.
    uint32_t status = cnaOpenAdapter(position, &handle_);
    if (status == CNA_STATUS_OUT_OF_RANGE || status == CNA_STATUS_NOT_FOUND)
        throw StatusError(CNA_STATUS_NOT_FOUND, call, "",
                          "no adapter " + std::to_string(position) + " (" + adapterNumbers(count) + ")");
    check(status, call, label());
}

// For a selector by address, position_ holds only a provisional value until the properties have
// been read.
AdapterHandle::AdapterHandle(const AdapterSpec& selector) : position_(selector.position) {
    if (selector.kind == AdapterSpec::Kind::Position) {
        AdapterHandle opened(selector.position);
        // Takes the open handle out of the temporary, which is left with 0. Without the swap its
        // destructor would close the handle this object is about to keep.
        std::swap(handle_, opened.handle_);
        return;
    }
    uint32_t portNumber = 0;
    uint32_t status = 0;
    std::string call, missing;
    if (selector.kind == AdapterSpec::Kind::Mac) {
        status = cnaOpenAdapterByMACAddr(selector.mac, &handle_, &portNumber);
        call = "cnaOpenAdapterByMACAddr(" + macText(selector.mac) + ")";
        missing = "no adapter has a port with MAC address " + macText(selector.mac);
    } else {
        status = cnaOpenAdapterByWWN(selector.wwn, &handle_);
        call = "cnaOpenAdapterByWWN(" + wwnText(selector.wwn) + ")";
        missing = "no adapter has the node WWN " + wwnText(selector.wwn);
    }
    // Tested before check() so that the message names the address that was looked for.
    if (status == CNA_STATUS_NOT_FOUND) throw StatusError(status, call, "", missing);
    check(status, call, "adapter " + escapeText(selector.text));
    // The destructor does not run for an object whose constructor throws, so a failed read must
    // close the handle here. A successful read stays cached for later properties() calls.
    try {
        position_ = properties().adapterNumber;
    } catch (...) {
        cnaCloseAdapter(handle_);
        throw;
    }
}

AdapterHandle::~AdapterHandle() { cnaCloseAdapter(handle_); }

// Keeps either outcome of the first read: later calls return the same record or throw the same
// error without asking the library again. The reference is valid as long as this object lives.
const CNA_ADAPTER_PROPERTIES& AdapterHandle::properties() const {
    if (properties_) return *properties_;
    if (failure_) throw *failure_;
    CNA_ADAPTER_PROPERTIES read{};
    uint32_t status = cnaGetAdapterProperties(handle_, &read);
    if (status != CNA_STATUS_OK) {
        failure_.emplace(status, "cnaGetAdapterProperties(" + std::to_string(position_) + ")",
                         label() + ": properties");
        throw *failure_;
    }
    properties_ = read;
    return *properties_;
}

// Swallows the StatusError, but it stays in failure_, so a later properties() call still reports
// it.
std::optional<uint32_t> AdapterHandle::portCount() const {
    try {
        return properties().portCount;
    } catch (const StatusError&) {
        return std::nullopt;
    }
}

PortHandle::PortHandle(const AdapterHandle& adapter, uint32_t index) { openByPosition(adapter, index); }

void PortHandle::openByPosition(const AdapterHandle& adapter, uint32_t index) {
    // Name and place are set before any call that can fail, because label() builds the error
    // messages from them.
    name_ = std::to_string(adapter.position()) + "." + std::to_string(index);
    adapter_ = adapter.position();
    index_ = index;
    std::string call = "cnaOpenPortByAdapter(" + name_ + ")";
    std::optional<uint32_t> count = adapter.portCount();
    // Ending of the not-found messages: " (adapter 0 has ports 0.0-0.1)" for two ports, or " on
    // adapter 0" when the count could not be read.
    std::string known =
        count ? " (" + adapter.label() + " has " +
                    (*count == 0 ? std::string("no port")
                                 : "ports " + numbersText(std::to_string(adapter.position()) + ".", *count)) +
                    ")"
              : std::string(" on ") + adapter.label();
    // Without a count there is no range to test against, and the library alone decides whether the
    // index exists.
    if (count && index >= *count) throw StatusError(CNA_STATUS_NOT_FOUND, call, "", "no port " + name_ + known);
    uint32_t status = cnaOpenPortByAdapter(adapter.get(), index, &handle_);
    if (status == CNA_STATUS_NOT_FOUND || status == CNA_STATUS_OUT_OF_RANGE)
        throw StatusError(CNA_STATUS_NOT_FOUND, call, "", "no port " + name_ + known);
    check(status, call, label());
}

// The name starts as the typed text, which is what messages show until openByPosition() or
// locate() replaces it with ADAPTER.PORT.
PortHandle::PortHandle(const PortSpec& selector) : name_(escapeText(selector.text)) {
    uint32_t status = 0;
    std::string call;
    std::string missing;
    switch (selector.kind) {
    case PortSpec::Kind::Position: {
        // This adapter is closed when the case returns, so the port handle outlives the adapter
        // handle it was opened from.
        AdapterHandle adapter(selector.adapter);
        openByPosition(adapter, selector.port);
        return;
    }
    case PortSpec::Kind::Mac: {
        call = "cnaOpenPortByPhysMACAddr(" + macText(selector.mac) + ")";
        status = cnaOpenPortByPhysMACAddr(selector.mac, &handle_);
        if (status == CNA_STATUS_NOT_FOUND) {
            // Not a burnt-in address: the address a port's interface
            // uses now (a locally administered one) names it too.
            InterfaceList interfaces;
            // An unreadable list is treated like one without a match: status stays
            // CNA_STATUS_NOT_FOUND and the original address is reported.
            const CNA_INTERFACE* record = interfaces.ok() ? interfaces.byCurrentMac(selector.mac) : nullptr;
            if (record != nullptr) {
                std::string interface = fieldText(record->name);
                // From here on the second attempt is the one that counts, so an error names this
                // call.
                call = "cnaOpenPortByIfName(" + interface + ")";
                status = cnaOpenPortByIfName(interface.c_str(), &handle_);
            }
        }
        missing = "no port has the MAC address " + macText(selector.mac);
        break;
    }
    case PortSpec::Kind::Wwn:
        call = "cnaOpenPortByPortWWN(" + wwnText(selector.wwn) + ")";
        status = cnaOpenPortByPortWWN(selector.wwn, &handle_);
        missing = "no port has the WWN " + wwnText(selector.wwn);
        break;
    case PortSpec::Kind::InterfaceName: {
        call = "cnaOpenPortByIfName(" + selector.interfaceName + ")";
        status = cnaOpenPortByIfName(selector.interfaceName.c_str(), &handle_);
        std::string name = escapeText(selector.interfaceName);
        missing = "no interface " + name;
        // Either refusal may concern an interface that exists but is no port. Asking for its
        // record lets the message say what it is; if that fails too, the "no interface" wording
        // stays. Both cases end with the not-found status.
        if (status == CNA_STATUS_NOT_FOUND || status == CNA_STATUS_NOT_VENDOR_PORT) {
            CNA_INTERFACE record{};
            if (cnaGetInterface(selector.interfaceName.c_str(), &record) == CNA_STATUS_OK) {
                std::string kind = record.isTeam   ? "a team"
                                   : record.isVLAN ? "a VLAN"
                                                   : "an interface of another maker";
                missing = name + " is " + kind + ", not a port";
            }
            status = CNA_STATUS_NOT_FOUND;
        }
        break;
    }
    }
    if (status == CNA_STATUS_NOT_FOUND) throw StatusError(status, call, "", missing);
    check(status, call, label());
    // Comes after check() because it needs the open handle.
    locate();
}

// The canonical name of a port opened by an address: the place whose
// burnt-in address is the same.
void PortHandle::locate() {
    CNA_MACADDR mine{};
    // Failures in here are not errors: the port is open and usable, and merely keeps the name the
    // user typed.
    if (cnaGetPhysicalMACAddress(handle_, &mine) != CNA_STATUS_OK) return;
    uint32_t count = 0;
    if (cnaGetNumberOfAdapters(&count) != CNA_STATUS_OK) return;
    for (uint32_t a = 0; a < count; ++a) {
        CNA_HANDLE adapter = 0;
        if (cnaOpenAdapter(a, &adapter) != CNA_STATUS_OK) continue;
        CNA_ADAPTER_PROPERTIES properties{};
        // Unreadable properties count as no ports, so the loop is skipped and the adapter is still
        // closed below.
        uint32_t ports = cnaGetAdapterProperties(adapter, &properties) == CNA_STATUS_OK ? properties.portCount : 0;
        for (uint32_t p = 0; p < ports && p < kMostPorts; ++p) {
            CNA_HANDLE port = 0;
            if (cnaOpenPortByAdapter(adapter, p, &port) != CNA_STATUS_OK) continue;
            CNA_MACADDR mac{};
            bool same = cnaGetPhysicalMACAddress(port, &mac) == CNA_STATUS_OK && sameMac(mac, mine);
            // Closed before the result is looked at, so that a match and a mismatch both release
            // the port.
            cnaClosePort(port);
            if (!same) continue;
            cnaCloseAdapter(adapter);
            name_ = std::to_string(a) + "." + std::to_string(p);
            adapter_ = a;
            index_ = p;
            return;
        }
        cnaCloseAdapter(adapter);
    }
}

PortHandle::~PortHandle() { cnaClosePort(handle_); }

InterfaceList::InterfaceList() {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetInterfaces(&records, &count);
    // Takes ownership before the status is looked at, so the array is freed on every way out.
    // unique_ptr does not call its deleter for a null pointer.
    std::unique_ptr<CNA_INTERFACE, decltype(&cnaFreeMem)> owned(records, &cnaFreeMem);
    if (status != CNA_STATUS_OK) {
        // Stored instead of thrown, so callers can go on without interface names. They must see
        // ok() return false before using failure(), which dereferences the optional.
        failure_.emplace(status, "cnaGetInterfaces", "the network interfaces");
        return;
    }
    if (records != nullptr) records_.assign(records, records + count);
}

// The result points into this list and must not be used after the list is gone. Null means no
// vendor port has the address; other interfaces with the same address are passed over.
const CNA_INTERFACE* InterfaceList::byPermanentMac(const CNA_MACADDR& mac) const {
    for (const auto& record : records_)
        if (record.isVendorPort && sameMac(record.permanentMacAddress, mac)) return &record;
    return nullptr;
}

const CNA_INTERFACE* InterfaceList::byCurrentMac(const CNA_MACADDR& mac) const {
    for (const auto& record : records_)
        if (record.isVendorPort && sameMac(record.currentMacAddress, mac)) return &record;
    return nullptr;
}

std::optional<std::string> adapterAlias(CNA_HANDLE adapter, const std::string& subject) {
    return readAlias([adapter](char* buffer, int32_t size) { return cnaGetAdapterAlias(adapter, buffer, size); },
                     "cnaGetAdapterAlias", subject);
}

std::optional<std::string> macAlias(CNA_HANDLE adapter, const CNA_MACADDR& mac, const std::string& subject) {
    // Capturing mac by reference is enough because readAlias calls the getter before it returns.
    return readAlias(
        [adapter, &mac](char* buffer, int32_t size) { return cnaGetAliasByMACAddr(adapter, mac, buffer, size); },
        "cnaGetAliasByMACAddr(" + macText(mac) + ")", subject);
}

std::optional<std::string> portAlias(CNA_HANDLE port, const std::string& subject) {
    return readAlias([port](char* buffer, int32_t size) { return cnaGetPortAlias(port, buffer, size); },
                     "cnaGetPortAlias", subject);
}

}  // namespace cnactl
