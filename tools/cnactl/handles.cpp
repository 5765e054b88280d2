#include "handles.h"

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

AdapterHandle::AdapterHandle(uint32_t position) : position_(position) {
    check(cnaOpenAdapter(position, &handle_), "cnaOpenAdapter(" + std::to_string(position) + ")");
}

AdapterHandle::AdapterHandle(const AdapterSpec& spec) : position_(spec.position) {
    uint32_t portNumber = 0;
    switch (spec.kind) {
        case AdapterSpec::Kind::Position:
            check(cnaOpenAdapter(spec.position, &handle_), "cnaOpenAdapter(" + spec.text + ")");
            return;
        case AdapterSpec::Kind::Mac:
            check(cnaOpenAdapterByMACAddr(spec.mac, &handle_, &portNumber),
                  "cnaOpenAdapterByMACAddr(" + macText(spec.mac) + ")");
            break;
        case AdapterSpec::Kind::Wwn:
            check(cnaOpenAdapterByWWN(spec.wwn, &handle_), "cnaOpenAdapterByWWN(" + wwnText(spec.wwn) + ")");
            break;
    }
    CNA_ADAPTER_PROPERTIES properties{};
    uint32_t status = cnaGetAdapterProperties(handle_, &properties);
    if (status != CNA_STATUS_OK) {
        cnaCloseAdapter(handle_);
        throw StatusError(status, "cnaGetAdapterProperties(" + spec.text + ")");
    }
    position_ = properties.adapterNumber;
}

AdapterHandle::~AdapterHandle() { cnaCloseAdapter(handle_); }

PortHandle::PortHandle(const PortSpec& spec) : name_(spec.text) {
    switch (spec.kind) {
        case PortSpec::Kind::Position: {
            AdapterHandle adapter(spec.adapter);
            check(cnaOpenPortByAdapter(adapter.get(), spec.port, &handle_),
                  "cnaOpenPortByAdapter(" + spec.text + ")");
            name_ = std::to_string(spec.adapter) + "." + std::to_string(spec.port);
            break;
        }
        case PortSpec::Kind::Mac:
            check(cnaOpenPortByPhysMACAddr(spec.mac, &handle_), "cnaOpenPortByPhysMACAddr(" + macText(spec.mac) + ")");
            break;
        case PortSpec::Kind::Wwn:
            check(cnaOpenPortByPortWWN(spec.wwn, &handle_), "cnaOpenPortByPortWWN(" + wwnText(spec.wwn) + ")");
            break;
        case PortSpec::Kind::InterfaceName:
            check(cnaOpenPortByIfName(spec.interfaceName.c_str(), &handle_),
                  "cnaOpenPortByIfName(" + spec.interfaceName + ")");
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
