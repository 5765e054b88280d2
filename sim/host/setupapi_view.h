// The device manager's network-class devices of the simulated machine,
// derived from the model: one per interface with a device instance id,
// present whether or not the interface is enabled, with its bus location,
// logical configurations and driver information.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/derived.h"

namespace sim {

struct DeviceDriverInfo {
    std::string description;
    std::string provider;
    uint32_t year = 0, month = 0, day = 0;
    uint64_t version = 0;  // a.b.c.d, 16 bits each, a highest
};

struct DeviceEntry {
    std::string ref;  // the interface id
    std::string instanceId;
    std::optional<uint32_t> busNumber;
    std::optional<uint32_t> address;  // device << 16 | function
    ConfigKind config = ConfigKind::Allocated;
    std::optional<uint32_t> irq;
    bool irqDataFails = false;
    std::optional<std::pair<uint64_t, uint64_t>> memory;  // start, end
    bool memoryDataFails = false;
    std::optional<DeviceDriverInfo> driver;  // none: no compatible driver
    std::string driverFault;                 // "", "build-fail", "enum-fail", "set-params-fail"
};

class DeviceView {
public:
    static std::unique_ptr<DeviceView> build(const Derivation& derivation);

    uint32_t classDevsFailure = 0;  // a Win32 error the device list fails with
    std::vector<DeviceEntry> devices;
};

}  // namespace sim
