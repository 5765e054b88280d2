// SetupAPI and the configuration manager as the library uses them: the
// present devices of the network class, their device instance ids and
// registry properties, their driver information lists, and their logical
// configurations with the resource descriptors in them. Every list and
// descriptor is an object released when it goes away. The Linux backend
// answers from the simulated machine; without one the list is empty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostio/windows_codes.h"

namespace cna {

namespace platform::setupapi {

// Win32 error codes: kSuccess, kInvalidData, kInsufficientBuffer,
// kNoMoreItems and kNotFound.
using namespace hostio::win::error;

// Configuration manager results.
constexpr uint32_t kCrSuccess = 0x00;
constexpr uint32_t kCrNoMoreLogConf = 0x0E;
constexpr uint32_t kCrNoMoreResDes = 0x0F;
constexpr uint32_t kCrFailure = 0x13;

constexpr uint32_t kDigcfPresent = 0x02;
constexpr uint32_t kDigcfProfile = 0x08;

enum class Property : uint32_t { BusNumber = 0x15, Address = 0x1C };  // SPDRP_*
enum class LogConfType : uint32_t { Allocated = 2, Boot = 3 };        // ALLOC_LOG_CONF, BOOT_LOG_CONF
enum class ResourceType : uint32_t { Memory = 1, Interrupt = 4 };     // ResType_Mem, ResType_IRQ

struct DriverInfo {
    std::string description;
    std::string provider;
    uint16_t year = 0, month = 0, day = 0;  // the driver date
    uint64_t version = 0;                   // four 16-bit parts, the highest first
};

struct ResourceData {
    uint32_t interrupt = 0;    // the allocated interrupt number
    uint64_t memoryStart = 0;  // the allocated range
    uint64_t memoryEnd = 0;
};

class ResourceDescriptor {
public:
    virtual ~ResourceDescriptor() = default;
    // CM_Get_Res_Des_Data.
    virtual uint32_t data(ResourceData* out) const = 0;
};

class LogConf {
public:
    virtual ~LogConf() = default;
    // CM_Get_Next_Res_Des from the configuration itself: the first
    // descriptor of `type`, or kCrNoMoreResDes.
    virtual uint32_t firstResource(ResourceType type, std::unique_ptr<ResourceDescriptor>* descriptor) const = 0;
};

// A device information set (HDEVINFO). Devices are addressed by their index.
class DeviceList {
public:
    virtual ~DeviceList() = default;
    // SetupDiEnumDeviceInfo: kSuccess while `index` names a device, then kNoMoreItems.
    virtual uint32_t enumDevice(uint32_t index) const = 0;
    // The device instance id; kInsufficientBuffer when it has more than
    // `maxChars` characters.
    virtual uint32_t instanceId(uint32_t index, size_t maxChars, std::string* id) const = 0;
    virtual uint32_t registryProperty(uint32_t index, Property property, uint32_t* value) const = 0;
    // SetupDiSetDeviceInstallParams with DI_FLAGSEX_INSTALLEDDRIVER.
    virtual uint32_t setInstalledDriverOnly(uint32_t index) = 0;
    // SetupDiBuildDriverInfoList (compatible drivers).
    virtual uint32_t buildDriverInfoList(uint32_t index) = 0;
    // SetupDiEnumDriverInfo: kSuccess, kNoMoreItems past the last entry.
    virtual uint32_t enumDriverInfo(uint32_t index, uint32_t member, DriverInfo* info) const = 0;
    // CM_Get_First_Log_Conf: kCrSuccess, or kCrNoMoreLogConf when the
    // device has no configuration of that type.
    virtual uint32_t firstLogConf(uint32_t index, LogConfType type, std::unique_ptr<LogConf>* conf) const = 0;
};

// SetupDiGetClassDevs for the network class.
uint32_t getClassDevs(uint32_t flags, std::unique_ptr<DeviceList>* list);

}  // namespace platform::setupapi

}  // namespace cna
