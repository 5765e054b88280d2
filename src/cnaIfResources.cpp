// The hardware and the driver behind a network interface.
#include <cstring>
#include <memory>
#include <new>

#include "cnaDemo.h"
#include "cnaInterfaces.h"
#include "eventLog.h"
#include "globals.h"
#include "netzelapi.h"

namespace {

using PropertiesPtr = std::unique_ptr<DemoProperties, DemoPropertiesCloser>;

// The getters clear their output first, so a missing key leaves its field zero.
uint32_t getDemoIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources) {
    PropertiesPtr file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t adapter = 0;
    uint32_t port = 0;
    uint32_t status = findDemoPortByInterfaceName(file.get(), interfaceName, &adapter, &port);
    if (status != CNA_STATUS_OK) return status;
    cnaDemoGetU64(file.get(), demoPortKey(adapter, port, "MemoryAddrBase"), &resources->memoryBase);
    cnaDemoGetU64(file.get(), demoPortKey(adapter, port, "MemoryAddrEnd"), &resources->memoryEnd);
    cnaDemoGetU32(file.get(), demoPortKey(adapter, port, "IRQ"), &resources->interrupt);
    cnaDemoGetU32(file.get(), demoPortKey(adapter, port, "BusNo"), &resources->busNumber);
    cnaDemoGetU32(file.get(), demoPortKey(adapter, port, "DeviceNo"), &resources->deviceNumber);
    cnaDemoGetU32(file.get(), demoPortKey(adapter, port, "FunctionNo"), &resources->functionNumber);
    return CNA_STATUS_OK;
}

// The port's own "DriverVersion", else the adapter-wide one kept under
// port 0, else nothing.
void readDemoDriverVersion(DemoProperties* file, uint32_t adapter, uint32_t port, CNA_IF_DRIVER* driver) {
    uint32_t status = cnaDemoGetString(file, demoPortKey(adapter, port, "DriverVersion"), driver->version,
                                       sizeof driver->version);
    if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND && port != 0) {
        cnaDemoGetString(file, demoPortKey(adapter, 0, "DriverVersion"), driver->version, sizeof driver->version);
    }
}

// Texts too long for their fields are kept cut to the field.
uint32_t getDemoIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver) {
    PropertiesPtr file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t adapter = 0;
    uint32_t port = 0;
    uint32_t status = findDemoPortByInterfaceName(file.get(), interfaceName, &adapter, &port);
    if (status != CNA_STATUS_OK) return status;
    cnaDemoGetString(file.get(), demoPortKey(adapter, port, "DriverProvider"), driver->provider,
                     sizeof driver->provider);
    cnaDemoGetString(file.get(), demoPortKey(adapter, port, "DriverName"), driver->description,
                     sizeof driver->description);
    cnaDemoGetString(file.get(), demoPortKey(adapter, port, "Date"), driver->date, sizeof driver->date);
    readDemoDriverVersion(file.get(), adapter, port, driver);
    driver->demo = 1;
    return CNA_STATUS_OK;
}

uint32_t getIfResourcesChecked(const char* interfaceName, CNA_IF_RESOURCES* resources) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (interfaceName == nullptr || resources == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(resources, 0, sizeof *resources);
    if (!isValidInterfaceName(interfaceName)) return CNA_STATUS_OUT_OF_RANGE;
    if (demoMode()) return getDemoIfResources(interfaceName, resources);
    LOG_ERROR("cnaGetIfResources: interface resources are not available outside demo mode");
    return CNA_STATUS_NOT_SUPPORTED;
}

uint32_t getIfDriverChecked(const char* interfaceName, CNA_IF_DRIVER* driver) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (interfaceName == nullptr || driver == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(driver, 0, sizeof *driver);
    if (!isValidInterfaceName(interfaceName)) return CNA_STATUS_OUT_OF_RANGE;
    if (demoMode()) return getDemoIfDriver(interfaceName, driver);
    LOG_ERROR("cnaGetIfDriver: driver details are not available outside demo mode");
    return CNA_STATUS_NOT_SUPPORTED;
}

}  // namespace

extern "C" {

CNA_EXPORT uint32_t cnaGetIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources) {
    try {
        DemoCallScope scope;
        return getIfResourcesChecked(interfaceName, resources);
    } catch (const std::bad_alloc&) {
        return CNA_STATUS_NO_MEMORY;
    } catch (...) {
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
}

CNA_EXPORT uint32_t cnaGetIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver) {
    try {
        DemoCallScope scope;
        return getIfDriverChecked(interfaceName, driver);
    } catch (const std::bad_alloc&) {
        return CNA_STATUS_NO_MEMORY;
    } catch (...) {
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
}

}  // extern "C"
