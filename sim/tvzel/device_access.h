// The simulated device library's view of the machine: open device handles,
// the device each names, and the adapter's flash with the fault overlay
// applied. Internal to libtvzel.so.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/flash_image.h"
#include "host/snapshot.h"

namespace tvzel {

// What an open handle names: the port (the FCoE function) by its identity,
// so a renumbering of devices does not move a handle to another function.
struct DeviceRef {
    std::string directory;
    std::string portId;
    uint32_t deviceNumber = 0;
    bool nic = false;  // the port's NIC function rather than its FCoE function
};

// The machine now and the device a handle names in it.
struct Device {
    std::shared_ptr<const sim::Snapshot> snapshot;
    const sim::Port* port = nullptr;
    const sim::Adapter* adapter = nullptr;
    uint32_t deviceNumber = 0;
    bool nic = false;
    std::string directory;
    const sim::Faults& faults() const { return snapshot->host().faults; }
};

uint32_t openDevice(uint32_t deviceNumber, uint32_t* handle);
uint32_t closeDevice(uint32_t handle);
uint32_t resolve(uint32_t handle, Device* device);

// A fault of `area` given for this device (`zel.fail <what> <devno>`).
std::optional<uint32_t> callFault(const Device& device, const char* what);

// Region access with the overlay applied. `fault` gets the region fault
// value, if any.
// A region as the device shows it (short or corrupt): a view into the
// flash image it was read from, or into its own altered copy.
struct RegionView {
    sim::FlashRegion region;
    std::shared_ptr<const std::vector<uint8_t>> image;
    std::vector<uint8_t> altered;
    std::span<const uint8_t> bytes;
};
uint32_t regionList(const Device& device, std::vector<sim::FlashRegion>* regions);
uint32_t readRegion(const Device& device, uint8_t code, RegionView* view);
uint32_t readOffset(const Device& device, uint32_t offset, uint32_t size, uint8_t* out);
uint32_t writeRegion(const Device& device, uint8_t code, const uint8_t* data, uint32_t size);

// Fault argument forms: region codes as 0x46, offsets as 0x200000; both
// also in decimal.
std::vector<std::string> numberForms(uint32_t value, int hexDigits);

}  // namespace tvzel
