/*
 * Owns a host with its derivation and builds each view under its own once_flag, so readers
 * arriving together share one build.
 */
#include "host/snapshot.h"

namespace sim {

// host_ is declared before derivation_, so the derivation is built from the stored host, not the
// moved-from parameter.
Snapshot::Snapshot(Host host) : host_(std::move(host)), derivation_(host_) {}

const RegistryView& Snapshot::registry() const {
    std::call_once(registryOnce_, [this] { registry_ = RegistryView::build(derivation_); });
    return *registry_;
}

const WmiView& Snapshot::wmi() const {
    std::call_once(wmiOnce_, [this] { wmi_ = WmiView::build(derivation_); });
    return *wmi_;
}

const IpHelperView& Snapshot::ipHelper() const {
    std::call_once(ipHelperOnce_, [this] { ipHelper_ = IpHelperView::build(derivation_); });
    return *ipHelper_;
}

const DeviceView& Snapshot::devices() const {
    std::call_once(devicesOnce_, [this] { devices_ = DeviceView::build(derivation_); });
    return *devices_;
}

}  // namespace sim
