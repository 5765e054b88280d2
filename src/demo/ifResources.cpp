// Demo branches of the interface resource and driver exports.
#include "demo/ifResources.h"

#include "cnaDemo.h"
#include "cnaPortSettings.h"
#include "demo/interfaces.h"
#include "propertiesKeys.h"

namespace cna::demo {

namespace {

// The port's own "DriverVersion", else the adapter-wide one kept under
// port 0, else nothing.
void readDriverVersion(AgentProperties* file, const DemoPort& place, CNA_IF_DRIVER* driver) {
    uint32_t status = cnaDemoGetString(file, place.key("DriverVersion"), driver->version, sizeof driver->version);
    if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND && place.port != 0) {
        cnaDemoGetString(file, keys::port(place.adapter, 0, "DriverVersion"), driver->version, sizeof driver->version);
    }
}

}  // namespace

// The getters clear their output first, so a missing key leaves its field zero.
uint32_t getIfResources(const char* interfaceName, CNA_IF_RESOURCES* resources) {
    return readInterfacePort(interfaceName, [resources](AgentProperties* file, const DemoPort& place) {
        cnaDemoGetU64(file, place.key("MemoryAddrBase"), &resources->memoryBase);
        cnaDemoGetU64(file, place.key("MemoryAddrEnd"), &resources->memoryEnd);
        cnaDemoGetU32(file, place.key("IRQ"), &resources->interrupt);
        cnaDemoGetU32(file, place.key("BusNo"), &resources->busNumber);
        cnaDemoGetU32(file, place.key("DeviceNo"), &resources->deviceNumber);
        cnaDemoGetU32(file, place.key("FunctionNo"), &resources->functionNumber);
        return CNA_STATUS_OK;
    });
}

// Texts too long for their fields are kept cut to the field.
uint32_t getIfDriver(const char* interfaceName, CNA_IF_DRIVER* driver) {
    return readInterfacePort(interfaceName, [driver](AgentProperties* file, const DemoPort& place) {
        cnaDemoGetString(file, place.key("DriverProvider"), driver->provider, sizeof driver->provider);
        cnaDemoGetString(file, place.key("DriverName"), driver->description, sizeof driver->description);
        cnaDemoGetString(file, place.key("Date"), driver->date, sizeof driver->date);
        readDriverVersion(file, place, driver);
        driver->demo = 1;
        return CNA_STATUS_OK;
    });
}

}  // namespace cna::demo
