// The device behind an interface outside demo mode: its PCI location and
// resources from the device manager, and its driver from the network class
// key (the vendor's interfaces) or the device manager (any other).
#include "device/ifResources.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "device/interfaceClassify.h"
#include "device/interfaceSources.h"
#include "device/networkRegistry.h"
#include "device/teamingTool.h"
#include "eventLog.h"
#include "platform/registry.h"
#include "platform/setupapi.h"

namespace cna::device {

namespace {

namespace registry = platform::registry;
namespace setupapi = platform::setupapi;

// A device instance id takes up to 512 bytes.
constexpr size_t kInstanceIdChars = 511;

// The vendor's NIC driver, whatever file it loads.
constexpr char kVendorDriverFile[] = "tvge.sys";

bool startsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The device instance id of the listed interface: 0, 5 when the adapter
// list has no entry of that name whose id can be read, or the list's
// status.
uint32_t findListedDevice(const char* interfaceName, std::string* instanceId) {
    AdapterAddressList list;
    uint32_t status = getEnetAdapterAddresses(&list);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("getEnetAdapterAddresses() failed with status %d", static_cast<int>(status));
        return status;
    }
    for (const auto& entry : list) {
        if (entry.adapterName != interfaceName) continue;
        if (getDeviceInstanceId(entry.adapterName, kInstanceIdChars, instanceId) == CNA_STATUS_OK) return CNA_STATUS_OK;
    }
    return CNA_STATUS_NOT_FOUND;
}

// The present network device with that instance id (case not
// significant): 0 with the list and, when it is there, its index; 14 when
// the list cannot be had.
uint32_t findDevice(uint32_t flags, const std::string& instanceId, std::unique_ptr<setupapi::DeviceList>* list,
                    std::optional<uint32_t>* index) {
    uint32_t result = setupapi::getClassDevs(flags, list);
    if (result != setupapi::kSuccess) {
        LOG_ERROR("SetupDiGetClassDevs() failed with error %d", static_cast<int>(result));
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    std::string id;
    for (uint32_t i = 0; (*list)->enumDevice(i) == setupapi::kSuccess; ++i) {
        if ((*list)->instanceId(i, kInstanceIdChars, &id) == setupapi::kSuccess &&
            strcasecmp(id.c_str(), instanceId.c_str()) == 0) {
            *index = i;
            break;
        }
    }
    return CNA_STATUS_OK;
}

// The allocated configuration, else the boot one.
uint32_t firstConfiguration(const setupapi::DeviceList& list, uint32_t index,
                            std::unique_ptr<setupapi::LogConf>* conf) {
    uint32_t result = list.firstLogConf(index, setupapi::LogConfType::Allocated, conf);
    if (result == setupapi::kCrSuccess) return result;
    return list.firstLogConf(index, setupapi::LogConfType::Boot, conf);
}

// The data of the first resource of a type; what fails is logged, a
// missing interrupt as information only.
bool readResource(const setupapi::LogConf& conf, setupapi::ResourceType type, setupapi::ResourceData* data) {
    std::unique_ptr<setupapi::ResourceDescriptor> descriptor;
    uint32_t result = conf.firstResource(type, &descriptor);
    if (result != setupapi::kCrSuccess) {
        if (type == setupapi::ResourceType::Interrupt)
            LOG_INFO("CM_Get_Next_Res_Des() failed with error %d", static_cast<int>(result));
        else
            LOG_ERROR("CM_Get_Next_Res_Des() failed with error %d", static_cast<int>(result));
        return false;
    }
    result = descriptor->data(data);
    if (result != setupapi::kCrSuccess) {
        LOG_ERROR("CM_Get_Res_Des_Data() failed with error %d", static_cast<int>(result));
        return false;
    }
    return true;
}

void readResources(const setupapi::DeviceList& list, uint32_t index, bool pci, CNA_IF_RESOURCES* out) {
    uint32_t value = 0;
    uint32_t result = list.registryProperty(index, setupapi::Property::BusNumber, &value);
    if (result == setupapi::kSuccess)
        out->busNumber = value;
    else
        LOG_INFO("SetupDiGetDeviceRegistryProperty(SPDRP_BUSNUMBER) failed with error %d", static_cast<int>(result));
    if (pci) {
        result = list.registryProperty(index, setupapi::Property::Address, &value);
        if (result == setupapi::kSuccess) {
            out->deviceNumber = value >> 16;
            out->functionNumber = value & 0xFFFF;
        } else {
            LOG_INFO("SetupDiGetDeviceRegistryProperty(SPDRP_ADDRESS) failed with error %d", static_cast<int>(result));
        }
    }
    std::unique_ptr<setupapi::LogConf> conf;
    result = firstConfiguration(list, index, &conf);
    if (result != setupapi::kCrSuccess) {
        LOG_ERROR("CM_Get_First_Log_Conf() failed with error %d", static_cast<int>(result));
        return;
    }
    setupapi::ResourceData data;
    if (readResource(*conf, setupapi::ResourceType::Interrupt, &data)) out->interrupt = data.interrupt;
    if (readResource(*conf, setupapi::ResourceType::Memory, &data)) {
        out->memoryBase = data.memoryStart;
        out->memoryEnd = data.memoryEnd;
    }
}

// ---- the driver from the registry ---------------------------------------------

// A text of the component's class subkey into a field of `size` bytes:
// 0, or 14 (logged) when it is missing, of another type or too long.
uint32_t readDriverText(const registry::Key& key, const char* valueName, char* field, size_t size) {
    registry::Value value;
    long error = key.queryValue(valueName, size, &value);
    if (error == registry::kMoreData) {
        LOG_ERROR("Registry Entry %s is too long", valueName);
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    if (error != registry::kSuccess) {
        LOG_ERROR("Expected Registry Entry %s was not found", valueName);
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    if (value.type != registry::ValueType::String) {
        LOG_ERROR("Registry Entry %s type incorrect", valueName);
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    copyTextField(field, size, value.text.c_str());
    return CNA_STATUS_OK;
}

// The vendor's interfaces: the class subkey's driver texts, and the
// teaming tool's driver for the teaming driver's interfaces. The record is
// the caller's only when every step succeeds.
uint32_t driverFromRegistry(const char* interfaceName, CNA_IF_DRIVER* out) {
    NetworkRegistry network;
    const NetComponent* component = nullptr;
    uint32_t status = network.findComponent(interfaceName, &component);
    if (status != CNA_STATUS_OK) return status;
    switch (component->componentId.state) {
    case ValueState::Present:
        break;
    case ValueState::Missing:
        LOG_ERROR("Expected Registry Entry ComponentID was not found");
        return CNA_STATUS_NOT_FOUND;
    case ValueState::WrongType:
        LOG_ERROR("Registry Entry ComponentID type incorrect");
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    case ValueState::TooLong:
        LOG_ERROR("Registry Entry ComponentID is too long");
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    ComponentClass kind = classifyComponentId(component->componentId.text.c_str());
    if (!kind.isVendor) return CNA_STATUS_NOT_FOR_INTERFACE;
    std::unique_ptr<registry::Key> key;
    if (registry::openLocalMachineKey(std::string(kNetClassKey) + "\\" + component->subkey, &key) != registry::kSuccess)
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    CNA_IF_DRIVER record = {};
    status = readDriverText(*key, "DriverDesc", record.description, sizeof record.description);
    if (status == CNA_STATUS_OK) status = readDriverText(*key, "ProviderName", record.provider, sizeof record.provider);
    if (status != CNA_STATUS_OK) return status;
    if (kind.isVirtual) {
        TeamDriverInfo team;
        status = tvvtGetDriverInfo(&team);
        if (status != CNA_STATUS_OK) return status;
        copyTextField(record.driverName, sizeof record.driverName, fieldText(team.name, sizeof team.name));
        copyTextField(record.date, sizeof record.date, fieldText(team.date, sizeof team.date));
        copyTextField(record.version, sizeof record.version, fieldText(team.version, sizeof team.version));
    } else {
        copyTextField(record.driverName, sizeof record.driverName, kVendorDriverFile);
        status = readDriverText(*key, "DriverDate", record.date, sizeof record.date);
        if (status == CNA_STATUS_OK)
            status = readDriverText(*key, "DriverVersion", record.version, sizeof record.version);
        if (status != CNA_STATUS_OK) return status;
    }
    *out = record;
    return CNA_STATUS_OK;
}

// ---- the driver from the device manager ---------------------------------------

// The installed driver of the device: its description, provider, date and
// version; the driver file stays unnamed.
uint32_t driverFromDeviceManager(const char* interfaceName, CNA_IF_DRIVER* out) {
    std::string instanceId;
    uint32_t status = findListedDevice(interfaceName, &instanceId);
    if (status != CNA_STATUS_OK) return status;
    std::unique_ptr<setupapi::DeviceList> list;
    std::optional<uint32_t> index;
    status = findDevice(setupapi::kDigcfPresent, instanceId, &list, &index);
    if (status != CNA_STATUS_OK || !index) return status;
    uint32_t result = list->setInstalledDriverOnly(*index);
    if (result != setupapi::kSuccess)
        LOG_ERROR("SetupDiSetDeviceInstallParams() failed with error %d", static_cast<int>(result));
    result = list->buildDriverInfoList(*index);
    if (result != setupapi::kSuccess) {
        LOG_ERROR("SetupDiBuildDriverInfoList() failed with error %d", static_cast<int>(result));
        return CNA_STATUS_OK;
    }
    setupapi::DriverInfo info;
    result = list->enumDriverInfo(*index, 0, &info);
    if (result == setupapi::kNoMoreItems) return CNA_STATUS_OK;
    if (result != setupapi::kSuccess) {
        LOG_ERROR("SetupDiEnumDriverInfo() failed with error %d", static_cast<int>(result));
        return CNA_STATUS_OK;
    }
    CNA_IF_DRIVER record = {};
    copyTextField(record.description, sizeof record.description, info.description);
    copyTextField(record.provider, sizeof record.provider, info.provider);
    std::snprintf(record.date, sizeof record.date, "%2.2u/%2.2u/%4.4u", unsigned{info.month}, unsigned{info.day},
                  unsigned{info.year});
    std::snprintf(record.version, sizeof record.version, "%u.%u.%u.%u", unsigned((info.version >> 48) & 0xFFFF),
                  unsigned((info.version >> 32) & 0xFFFF), unsigned((info.version >> 16) & 0xFFFF),
                  unsigned(info.version & 0xFFFF));
    *out = record;
    return CNA_STATUS_OK;
}

}  // namespace

uint32_t getIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources) {
    std::string instanceId;
    uint32_t status = findListedDevice(interfaceName, &instanceId);
    if (status != CNA_STATUS_OK) return status;
    // Only a PCI device, or one on the host's own bus, has these resources.
    bool pci = startsWithNoCase(instanceId, "PCI\\");
    if (!pci && !startsWithNoCase(instanceId, "HSB\\")) return CNA_STATUS_NOT_FOUND;
    std::unique_ptr<setupapi::DeviceList> list;
    std::optional<uint32_t> index;
    status = findDevice(setupapi::kDigcfPresent | setupapi::kDigcfProfile, instanceId, &list, &index);
    if (status != CNA_STATUS_OK || !index) return status;
    CNA_IF_RESOURCES record = {};
    readResources(*list, *index, pci, &record);
    *resources = record;
    return CNA_STATUS_OK;
}

uint32_t getIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver) {
    if (driverFromRegistry(interfaceName, driver) == CNA_STATUS_OK) return CNA_STATUS_OK;
    return driverFromDeviceManager(interfaceName, driver);
}

}  // namespace cna::device
