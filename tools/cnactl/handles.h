// Open adapters and ports for the length of one command; the handle is
// closed when the object goes out of scope.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "parse.h"

namespace cnactl {

uint32_t adapterCount();
// The same for the listing commands: outside demo mode a host without any
// adapter is an error (NoAdaptersError) that says where cnactl looked.
uint32_t hostAdapterCount(bool demo);

class AdapterHandle {
public:
    explicit AdapterHandle(uint32_t position);
    explicit AdapterHandle(const AdapterSpec& selector);
    ~AdapterHandle();
    AdapterHandle(const AdapterHandle&) = delete;
    AdapterHandle& operator=(const AdapterHandle&) = delete;

    CNA_HANDLE get() const { return handle_; }
    // The adapter's number, also when it was opened by an address.
    uint32_t position() const { return position_; }

private:
    CNA_HANDLE handle_ = 0;
    uint32_t position_ = 0;
};

class PortHandle {
public:
    explicit PortHandle(const PortSpec& selector);
    ~PortHandle();
    PortHandle(const PortHandle&) = delete;
    PortHandle& operator=(const PortHandle&) = delete;

    CNA_HANDLE get() const { return handle_; }
    // How the user named the port: "0.1", a MAC address, ...
    const std::string& name() const { return name_; }

private:
    CNA_HANDLE handle_ = 0;
    std::string name_;
};

// The adapter's port records from cnaGetAdapterPorts. Partial results are
// returned, with *partial set, rather than thrown.
std::vector<PortProperties> readAdapterPorts(const AdapterHandle& adapter, bool* partial);

// The adapter alias, or empty when none is stored.
std::string adapterAlias(CNA_HANDLE adapter);
// The alias of a MAC address of the adapter, or empty when none is stored.
std::string macAlias(CNA_HANDLE adapter, const CNA_MACADDR& mac);
// The port alias, or empty when none is stored.
std::string portAlias(CNA_HANDLE port);

}  // namespace cnactl
