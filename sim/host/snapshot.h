// One committed version of the simulated machine, with the views derived
// from it. A snapshot never changes; the views are derived on first use and
// then shared by every reader of that version.
#pragma once

#include <memory>
#include <mutex>

#include "host/derived.h"
#include "host/iphelper_view.h"
#include "host/model.h"
#include "host/registry_view.h"
#include "host/setupapi_view.h"
#include "host/wmi_view.h"

namespace sim {

class Snapshot {
public:
    explicit Snapshot(Host host);
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    const Host& host() const { return host_; }
    const Derivation& derivation() const { return derivation_; }
    const RegistryView& registry() const;
    const WmiView& wmi() const;
    const IpHelperView& ipHelper() const;
    const DeviceView& devices() const;

private:
    Host host_;
    Derivation derivation_;
    mutable std::once_flag registryOnce_, wmiOnce_, ipHelperOnce_, devicesOnce_;
    mutable std::unique_ptr<RegistryView> registry_;
    mutable std::unique_ptr<WmiView> wmi_;
    mutable std::unique_ptr<IpHelperView> ipHelper_;
    mutable std::unique_ptr<DeviceView> devices_;
};

}  // namespace sim
