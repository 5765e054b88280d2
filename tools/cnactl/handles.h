// Open adapters and ports for the length of one command; the handle is
// closed when the object goes out of scope. A port is named in messages
// and headers by its canonical ADAPTER.PORT, whichever way it was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "netzelapi.h"
#include "parse.h"

namespace cnactl {

uint32_t adapterCount();
// The same for the listing commands: outside demo mode a host without any
// adapter is an error (NoAdaptersError) that says where cnactl looked.
uint32_t hostAdapterCount(bool demo);

class AdapterHandle {
public:
    // By number; a number past the last adapter is refused with the
    // numbers there are.
    explicit AdapterHandle(uint32_t position);
    explicit AdapterHandle(const AdapterSpec& selector);
    ~AdapterHandle();
    AdapterHandle(const AdapterHandle&) = delete;
    AdapterHandle& operator=(const AdapterHandle&) = delete;

    CNA_HANDLE get() const { return handle_; }
    // The adapter's number, also when it was opened by an address.
    uint32_t position() const { return position_; }
    std::string label() const { return "adapter " + std::to_string(position_); }

    // cnaGetAdapterProperties, read once; throws StatusError.
    const CNA_ADAPTER_PROPERTIES& properties() const;
    // The port count, or nothing when the properties cannot be read.
    std::optional<uint32_t> portCount() const;

private:
    CNA_HANDLE handle_ = 0;
    uint32_t position_ = 0;
    mutable std::optional<CNA_ADAPTER_PROPERTIES> properties_;
    mutable std::optional<StatusError> failure_;
};

class PortHandle {
public:
    explicit PortHandle(const PortSpec& selector);
    // The port at `index` of an open adapter.
    PortHandle(const AdapterHandle& adapter, uint32_t index);
    ~PortHandle();
    PortHandle(const PortHandle&) = delete;
    PortHandle& operator=(const PortHandle&) = delete;

    CNA_HANDLE get() const { return handle_; }
    // "0.1"; as the user typed it when its place cannot be found.
    const std::string& name() const { return name_; }
    // "port 0.1", for messages.
    std::string label() const { return "port " + name_; }
    // Its adapter and index, when known.
    std::optional<uint32_t> adapter() const { return adapter_; }
    std::optional<uint32_t> index() const { return index_; }

private:
    void openByPosition(const AdapterHandle& adapter, uint32_t index);
    void locate();

    CNA_HANDLE handle_ = 0;
    std::string name_;
    std::optional<uint32_t> adapter_;
    std::optional<uint32_t> index_;
};

// The host's network interfaces (cnaGetInterfaces), read once, for the
// interface names and current addresses of the port tables.
class InterfaceList {
public:
    InterfaceList();
    bool ok() const { return !failure_; }
    const StatusError& failure() const { return *failure_; }
    const CNA_INTERFACE* byPermanentMac(const CNA_MACADDR& mac) const;
    const CNA_INTERFACE* byCurrentMac(const CNA_MACADDR& mac) const;

private:
    std::vector<CNA_INTERFACE> records_;
    std::optional<StatusError> failure_;
};

// The alias, or nothing when none is stored. Throws StatusError.
std::optional<std::string> adapterAlias(CNA_HANDLE adapter, const std::string& subject);
std::optional<std::string> macAlias(CNA_HANDLE adapter, const CNA_MACADDR& mac, const std::string& subject);
std::optional<std::string> portAlias(CNA_HANDLE port, const std::string& subject);

bool sameMac(const CNA_MACADDR& a, const CNA_MACADDR& b);

}  // namespace cnactl
