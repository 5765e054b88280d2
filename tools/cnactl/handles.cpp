#include "handles.h"

#include <cstdlib>

#include <array>
#include <memory>

#include "errors.h"
#include "words.h"

namespace cnactl {
namespace {

// Reads an alias through one of the three alias getters. A missing alias
// is not an error for a user: the demo file answers "property not found".
template <typename Getter>
std::string readAlias(Getter getter, const std::string& call) {
    std::array<char, 64> buffer{};
    uint32_t status = getter(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND) return {};
    check(status, call);
    return buffer.data();
}

}  // namespace

uint32_t adapterCount() {
    uint32_t count = 0;
    check(cnaGetNumberOfAdapters(&count), "cnaGetNumberOfAdapters");
    return count;
}

uint32_t hostAdapterCount(bool demo) {
    uint32_t count = adapterCount();
    if (count != 0 || demo) return count;
    const char* host = std::getenv("NETZELAPI_HOST");
    if (host == nullptr || *host == '\0')
        throw NoAdaptersError(
            "no adapter found: no simulated machine is named (give --host DIR or set NETZELAPI_HOST; "
            "'cnasim new DIR' makes one)");
    throw NoAdaptersError(std::string("no adapter found on the machine in ") + host);
}

AdapterHandle::AdapterHandle(uint32_t position) : position_(position) {
    check(cnaOpenAdapter(position, &handle_), "cnaOpenAdapter(" + std::to_string(position) + ")");
}

AdapterHandle::AdapterHandle(const AdapterSpec& selector) : position_(selector.position) {
    uint32_t portNumber = 0;
    switch (selector.kind) {
        case AdapterSpec::Kind::Position:
            check(cnaOpenAdapter(selector.position, &handle_), "cnaOpenAdapter(" + selector.text + ")");
            return;
        case AdapterSpec::Kind::Mac:
            check(cnaOpenAdapterByMACAddr(selector.mac, &handle_, &portNumber),
                  "cnaOpenAdapterByMACAddr(" + macText(selector.mac) + ")");
            break;
        case AdapterSpec::Kind::Wwn:
            check(cnaOpenAdapterByWWN(selector.wwn, &handle_), "cnaOpenAdapterByWWN(" + wwnText(selector.wwn) + ")");
            break;
    }
    CNA_ADAPTER_PROPERTIES properties{};
    uint32_t status = cnaGetAdapterProperties(handle_, &properties);
    if (status != CNA_STATUS_OK) {
        cnaCloseAdapter(handle_);
        throw StatusError(status, "cnaGetAdapterProperties(" + selector.text + ")");
    }
    position_ = properties.adapterNumber;
}

AdapterHandle::~AdapterHandle() { cnaCloseAdapter(handle_); }

PortHandle::PortHandle(const PortSpec& selector) : name_(selector.text) {
    switch (selector.kind) {
        case PortSpec::Kind::Position: {
            AdapterHandle adapter(selector.adapter);
            check(cnaOpenPortByAdapter(adapter.get(), selector.port, &handle_),
                  "cnaOpenPortByAdapter(" + selector.text + ")");
            name_ = std::to_string(selector.adapter) + "." + std::to_string(selector.port);
            break;
        }
        case PortSpec::Kind::Mac:
            check(cnaOpenPortByPhysMACAddr(selector.mac, &handle_), "cnaOpenPortByPhysMACAddr(" + macText(selector.mac) + ")");
            break;
        case PortSpec::Kind::Wwn:
            check(cnaOpenPortByPortWWN(selector.wwn, &handle_), "cnaOpenPortByPortWWN(" + wwnText(selector.wwn) + ")");
            break;
        case PortSpec::Kind::InterfaceName:
            check(cnaOpenPortByIfName(selector.interfaceName.c_str(), &handle_),
                  "cnaOpenPortByIfName(" + selector.interfaceName + ")");
            break;
    }
}

PortHandle::~PortHandle() { cnaClosePort(handle_); }

std::vector<PortProperties> readAdapterPorts(const AdapterHandle& adapter, bool* partial) {
    uint32_t count = 0;
    PortProperties* ports = nullptr;
    uint32_t status = cnaGetAdapterPorts(adapter.get(), &count, &ports);
    std::unique_ptr<PortProperties, decltype(&cnaFreeMem)> owned(ports, &cnaFreeMem);
    *partial = status == CNA_STATUS_PARTIAL_RESULTS;
    if (!*partial) check(status, "cnaGetAdapterPorts(" + std::to_string(adapter.position()) + ")");
    if (ports == nullptr) return {};
    return std::vector<PortProperties>(ports, ports + count);
}

std::string adapterAlias(CNA_HANDLE adapter) {
    return readAlias([adapter](char* buffer, int32_t size) { return cnaGetAdapterAlias(adapter, buffer, size); },
                     "cnaGetAdapterAlias");
}

std::string macAlias(CNA_HANDLE adapter, const CNA_MACADDR& mac) {
    return readAlias(
        [adapter, &mac](char* buffer, int32_t size) { return cnaGetAliasByMACAddr(adapter, mac, buffer, size); },
        "cnaGetAliasByMACAddr(" + macText(mac) + ")");
}

std::string portAlias(CNA_HANDLE port) {
    return readAlias([port](char* buffer, int32_t size) { return cnaGetPortAlias(port, buffer, size); },
                     "cnaGetPortAlias");
}

}  // namespace cnactl
