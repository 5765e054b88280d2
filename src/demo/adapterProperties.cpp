/*
 * Fills the property record of one demo adapter. The handle is resolved twice: to an index that
 * selects the keys in the properties file, and to an adapter record that supplies the serial
 * number. A failure in these steps or in opening the file returns before anything is written to
 * the output.
 */
#include "demo/adapterProperties.h"

#include <cstring>
#include <memory>

#include "cnaAdapters.h"
#include "cnaDemo.h"
#include "propertiesKeys.h"

namespace cna::demo {

namespace {

using Properties = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

}  // namespace

// Missing keys leave their fields empty and do not fail the call.
uint32_t getAdapterProperties(CNA_HANDLE adapterHandle, CNA_ADAPTER_PROPERTIES* out) {
    uint32_t n = 0;
    uint32_t status = getDemoAdapterIndex(adapterHandle, &n);
    if (status != CNA_STATUS_OK) return status;
    std::shared_ptr<AdapterRecord> record;
    if (cnaGetAdapterRecord(adapterHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    AgentProperties* f = file.get();
    // Port 0 stands for the whole adapter here: the node WWN and the model and driver texts come
    // from its keys, whichever ports the adapter has.
    cnaDemoGetWWN(f, keys::fcPort(n, 0, "wwnn"), &out->nodeWWN);
    cnaDemoGetString(f, keys::port(n, 0, "DriverProvider"), out->manufacturer, sizeof out->manufacturer);
    cnaDemoGetString(f, keys::port(n, 0, "Name"), out->model, sizeof out->model);
    std::memcpy(out->serialNumber, record->serialNumber, sizeof out->serialNumber);
    // The copy takes the whole field, so a serial number that fills it loses its last character to
    // the terminator. getAdapterNumber below reads this field and must stay after both steps.
    out->serialNumber[sizeof out->serialNumber - 1] = '\0';
    // The demo description is read as 32 bytes, like the other demo texts.
    cnaDemoGetString(f, keys::port(n, 0, "DriverDescription"), out->driverDescription, 32);
    cnaDemoGetString(f, keys::port(n, 0, "DriverName"), out->driverName, sizeof out->driverName);
    cnaDemoGetString(f, keys::port(n, 0, "DriverVersion"), out->driverVersion, sizeof out->driverVersion);
    cnaDemoGetString(f, keys::adapter(n, "hba.FirmwareVersion"), out->firmwareVersion, sizeof out->firmwareVersion);
    cnaDemoGetString(f, keys::adapter(n, "hba.OptionRomVersion"), out->optionRomVersion, sizeof out->optionRomVersion);
    cnaDemoGetU32(f, keys::adapter(n, "port.count"), &out->portCount);
    out->adapterNumber = getAdapterNumber(out->serialNumber);
    return CNA_STATUS_OK;
}

}  // namespace cna::demo
