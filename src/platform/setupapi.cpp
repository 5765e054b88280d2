/*
 * Plays a machine's network devices from the simulated snapshot. getClassDevs copies the device
 * entries into a list, which callers walk by index until kNoMoreItems. Driver details need
 * buildDriverInfoList before enumDriverInfo. Resources are reached in three steps: firstLogConf,
 * firstResource, then data. List calls answer with Win32 codes, but firstLogConf and everything
 * below it use configuration manager codes. Faults configured for a device surface at the step
 * they belong to.
 */
#include "platform/setupapi.h"

#include <exception>
#include <vector>

#include "host/setupapi_view.h"
#include "platform/guarded_call.h"
#include "platform/simulated_host.h"

namespace cna {

namespace platform::setupapi {
namespace {

template <typename Body>
uint32_t guardedCall(Body body) noexcept {
    return platform::guardedCall(kNotEnoughMemory, body);
}

// A descriptor that can be found yet fail to be read: the fails flag only takes effect in data(),
// after firstResource has already succeeded.
class SimResource : public ResourceDescriptor {
public:
    SimResource(ResourceData data, bool fails) : data_(data), fails_(fails) {}
    uint32_t data(ResourceData* out) const override {
        return guardedCall([&]() -> uint32_t {
            if (fails_) return kCrFailure;
            *out = data_;
            return kCrSuccess;
        });
    }

private:
    ResourceData data_;
    bool fails_;
};

// Holds its own copy of the device entry, so it may outlive the list that made it.
class SimLogConf : public LogConf {
public:
    explicit SimLogConf(const sim::DeviceEntry& device) : device_(device) {}

    uint32_t firstResource(ResourceType type, std::unique_ptr<ResourceDescriptor>* descriptor) const override {
        return guardedCall([&]() -> uint32_t {
            // Only the fields of the requested type are filled in. A memory descriptor keeps
            // interrupt at 0, and an interrupt descriptor keeps both memory bounds at 0.
            ResourceData data;
            if (type == ResourceType::Interrupt && device_.irq) {
                data.interrupt = *device_.irq;
                *descriptor = std::make_unique<SimResource>(data, device_.irqDataFails);
                return kCrSuccess;
            }
            if (type == ResourceType::Memory && device_.memory) {
                data.memoryStart = device_.memory->first;
                data.memoryEnd = device_.memory->second;
                *descriptor = std::make_unique<SimResource>(data, device_.memoryDataFails);
                return kCrSuccess;
            }
            // Reached when the device has no resource of the requested type, so callers can tell
            // that from a descriptor whose data fails.
            return kCrNoMoreResDes;
        });
    }

private:
    sim::DeviceEntry device_;
};

class SimDeviceList : public DeviceList {
public:
    // built_ takes its size from the member devices_, not from the moved-from parameter. This
    // relies on devices_ being declared before built_, since members are initialized in
    // declaration order.
    explicit SimDeviceList(std::vector<sim::DeviceEntry> devices)
        : devices_(std::move(devices)), built_(devices_.size(), false) {}

    uint32_t enumDevice(uint32_t index) const override { return index < devices_.size() ? kSuccess : kNoMoreItems; }

    uint32_t instanceId(uint32_t index, size_t maxChars, std::string* id) const override {
        return guardedCall([&]() -> uint32_t {
            if (index >= devices_.size()) return kNoMoreItems;
            if (devices_[index].instanceId.size() > maxChars) return kInsufficientBuffer;
            *id = devices_[index].instanceId;
            return kSuccess;
        });
    }

    uint32_t registryProperty(uint32_t index, Property property, uint32_t* value) const override {
        return guardedCall([&]() -> uint32_t {
            if (index >= devices_.size()) return kNoMoreItems;
            const auto& device = devices_[index];
            // Any property other than BusNumber is answered with the address. One the device does
            // not set gives kInvalidData, so a stored 0 remains a valid answer.
            const auto& item = property == Property::BusNumber ? device.busNumber : device.address;
            if (!item) return kInvalidData;
            *value = *item;
            return kSuccess;
        });
    }

    uint32_t setInstalledDriverOnly(uint32_t index) override {
        return guardedCall([&]() -> uint32_t {
            if (index >= devices_.size()) return kNoMoreItems;
            // Reports the configured fault and changes no state; the driver list is the same
            // whether or not this was called.
            return devices_[index].driverFault == "set-params-fail" ? kInvalidData : kSuccess;
        });
    }

    uint32_t buildDriverInfoList(uint32_t index) override {
        return guardedCall([&]() -> uint32_t {
            if (index >= devices_.size()) return kNoMoreItems;
            if (devices_[index].driverFault == "build-fail") return kInvalidData;
            // Opens the gate in enumDriverInfo for this device only; building again is harmless.
            built_[index] = true;
            return kSuccess;
        });
    }

    uint32_t enumDriverInfo(uint32_t index, uint32_t member, DriverInfo* info) const override {
        return guardedCall([&]() -> uint32_t {
            if (index >= devices_.size()) return kNoMoreItems;
            const auto& device = devices_[index];
            // This fault is checked before the built flag, so it shows even when no list was
            // built.
            if (device.driverFault == "enum-fail") return kInvalidData;
            // A device has at most one driver: member 0 succeeds and member 1 ends the
            // enumeration. A list not yet built looks like an empty one.
            if (!built_[index] || !device.driver || member > 0) return kNoMoreItems;
            info->description = device.driver->description;
            info->provider = device.driver->provider;
            info->year = static_cast<uint16_t>(device.driver->year);
            info->month = static_cast<uint16_t>(device.driver->month);
            info->day = static_cast<uint16_t>(device.driver->day);
            info->version = device.driver->version;
            return kSuccess;
        });
    }

    uint32_t firstLogConf(uint32_t index, LogConfType type, std::unique_ptr<LogConf>* conf) const override {
        return guardedCall([&]() -> uint32_t {
            // A bad index is kCrFailure here, not kNoMoreItems, because this call answers with
            // configuration manager codes.
            if (index >= devices_.size()) return kCrFailure;
            const auto& device = devices_[index];
            // The device's config holds a single kind, so at most one of the two types matches. A
            // Boot device asked for Allocated gives kCrNoMoreLogConf.
            bool present = (type == LogConfType::Allocated && device.config == sim::ConfigKind::Allocated) ||
                           (type == LogConfType::Boot && device.config == sim::ConfigKind::Boot);
            if (!present) return kCrNoMoreLogConf;
            *conf = std::make_unique<SimLogConf>(device);
            return kCrSuccess;
        });
    }

private:
    // Both vectors have the same length and share the device index, so one range check covers
    // both.
    std::vector<sim::DeviceEntry> devices_;
    std::vector<bool> built_;
};

}  // namespace

// The flags do not influence the result. Without a simulated machine the call succeeds with an
// empty list, whose enumDevice(0) is kNoMoreItems.
uint32_t getClassDevs(uint32_t, std::unique_ptr<DeviceList>* list) {
    try {
        simhost::HostAccess host = simhost::currentHost();
        if (host.state == simhost::HostState::Broken) return kInvalidData;
        if (host.state == simhost::HostState::Absent) {
            *list = std::make_unique<SimDeviceList>(std::vector<sim::DeviceEntry>());
            return kSuccess;
        }
        const sim::DeviceView& view = host.snapshot->devices();
        // A non-zero code configured for the machine is returned as it stands, and *list is left
        // alone.
        if (view.classDevsFailure != 0) return view.classDevsFailure;
        *list = std::make_unique<SimDeviceList>(view.devices);
        return kSuccess;
    } catch (const std::exception&) {
        return kNotEnoughMemory;
    }
}

}  // namespace platform::setupapi

}  // namespace cna
