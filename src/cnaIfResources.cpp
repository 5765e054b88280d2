// The hardware and the driver behind a network interface.

#include "cnaDemo.h"
#include "propertiesKeys.h"
#include "cnaInterfaces.h"
#include "eventLog.h"
#include "exportGuard.h"
#include "globals.h"
#include "netzelapi.h"

namespace cna {

namespace {

// The getters clear their output first, so a missing key leaves its field zero.
uint32_t getDemoIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources) {
    return readDemoInterfacePort(interfaceName, [resources](AgentProperties* file, uint32_t adapter, uint32_t port) {
        cnaDemoGetU64(file, keys::port(adapter, port, "MemoryAddrBase"), &resources->memoryBase);
        cnaDemoGetU64(file, keys::port(adapter, port, "MemoryAddrEnd"), &resources->memoryEnd);
        cnaDemoGetU32(file, keys::port(adapter, port, "IRQ"), &resources->interrupt);
        cnaDemoGetU32(file, keys::port(adapter, port, "BusNo"), &resources->busNumber);
        cnaDemoGetU32(file, keys::port(adapter, port, "DeviceNo"), &resources->deviceNumber);
        cnaDemoGetU32(file, keys::port(adapter, port, "FunctionNo"), &resources->functionNumber);
        return CNA_STATUS_OK;
    });
}

// The port's own "DriverVersion", else the adapter-wide one kept under
// port 0, else nothing.
void readDemoDriverVersion(AgentProperties* file, uint32_t adapter, uint32_t port, CNA_IF_DRIVER* driver) {
    uint32_t status = cnaDemoGetString(file, keys::port(adapter, port, "DriverVersion"), driver->version,
                                       sizeof driver->version);
    if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND && port != 0) {
        cnaDemoGetString(file, keys::port(adapter, 0, "DriverVersion"), driver->version, sizeof driver->version);
    }
}

// Texts too long for their fields are kept cut to the field.
uint32_t getDemoIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver) {
    return readDemoInterfacePort(interfaceName, [driver](AgentProperties* file, uint32_t adapter, uint32_t port) {
        cnaDemoGetString(file, keys::port(adapter, port, "DriverProvider"), driver->provider,
                         sizeof driver->provider);
        cnaDemoGetString(file, keys::port(adapter, port, "DriverName"), driver->description,
                         sizeof driver->description);
        cnaDemoGetString(file, keys::port(adapter, port, "Date"), driver->date, sizeof driver->date);
        readDemoDriverVersion(file, adapter, port, driver);
        driver->demo = 1;
        return CNA_STATUS_OK;
    });
}

// Both getters share their checks and their answer outside demo mode.
template <class Record>
uint32_t getInterfaceRecord(const char* interfaceName, Record* record, uint32_t (*demoGetter)(const char*, Record*),
                            const char* unavailable) {
    uint32_t status = beginInterfaceRecordGetter(interfaceName, record, sizeof *record);
    if (status != CNA_STATUS_OK) return status;
    if (demoMode()) return demoGetter(interfaceName, record);
    LOG_ERROR("%s", unavailable);
    return CNA_STATUS_NOT_SUPPORTED;
}

}  // namespace

extern "C" {

CNA_EXPORT uint32_t cnaGetIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources) {
    return guardedWithSnapshot([&] {
        return getInterfaceRecord(interfaceName, resources, getDemoIfResources,
                                  "cnaGetIfResources: interface resources are not available outside demo mode");
    });
}

CNA_EXPORT uint32_t cnaGetIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver) {
    return guardedWithSnapshot([&] {
        return getInterfaceRecord(interfaceName, driver, getDemoIfDriver,
                                  "cnaGetIfDriver: driver details are not available outside demo mode");
    });
}

}  // extern "C"

}  // namespace cna
