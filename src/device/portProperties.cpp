// Normal branches of the port identity, link, enable state and port
// properties exports. Every branch but the checksum capabilities confirms
// the port on its adapter first (getPortIndex).
#include "device/portProperties.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressText.h"
#include "cnaPorts.h"
#include "cnaWMI.h"
#include "device/portInstanceNames.h"
#include "eventLog.h"

namespace cna::device {

namespace {

namespace wmi = platform::wmi;

constexpr uint32_t kPortBandwidthMbps = 10000;
constexpr uint64_t kLinkSpeedUpMbps = 10000;
constexpr int32_t kNdisMediaConnected = 0;
constexpr uint32_t kWin32AdapterBatch = 32;
constexpr uint16_t kStatusInfoEnabled = 3;
constexpr size_t kWin32MacTextBytes = 32;
constexpr size_t kDeviceIdBytes = 256;
constexpr size_t kGuidTextBytes = 64;

uint32_t confirmPort(uint32_t portHandle) {
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    return getPortIndex(portHandle, &deviceNumber, &portIndex);
}

// The port's NDIS instance name and a connection to read its objects with.
uint32_t openPortNdisInstance(uint32_t portHandle, char (&instanceName)[256], WmiConnection* connection) {
    uint32_t status = getPortWmiNdisInstanceName(portHandle, instanceName, sizeof instanceName);
    if (status != CNA_STATUS_OK) return status;
    status = connection->connect(kWmiNamespace);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaConnectToWMIService failed with error %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
    }
    return status;
}

WmiObject queryPortObject(WmiService* service, const char* wmiClass, const char* instanceName) {
    return queryFirstObject(service, wmiInstanceQuery(wmiClass, instanceName).c_str());
}

// The NDIS current address of the port's interface: the locally
// administered address when one is set, the permanent one otherwise.
uint32_t readCurrentAddress(uint32_t portHandle, CNA_MACADDR* macAddress) {
    char instanceName[256] = {};
    WmiConnection connection;
    uint32_t status = openPortNdisInstance(portHandle, instanceName, &connection);
    if (status != CNA_STATUS_OK) return status;
    WmiObject object = queryPortObject(connection.get(), "MSNdis_EthernetCurrentAddress", instanceName);
    if (!object) {
        LOG_ERROR("Error retrieving MSNdis_EthernetCurrentAddress property");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    WmiObject inner;
    if (!GetPropObject(object, "NdisCurrentAddress", &inner)) {
        LOG_ERROR("Error retrieving MSNdis_EthernetCurrentAddress::NdisCurrentAddress property");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    uint8_t address[6] = {};
    size_t copied = 0;
    if (!GetPropByteArray(inner, "Address", address, sizeof address, &copied) || copied != sizeof address) {
        LOG_ERROR("Error retrieving MSNdis_EthernetCurrentAddress::NdisCurrentAddress::Address property");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    std::memcpy(macAddress->bytes, address, sizeof address);
    return CNA_STATUS_OK;
}

// One NDIS error counter: a missing object fails the record, a missing
// value only leaves the counter 0.
uint32_t readErrorCounter(WmiService* service, const char* wmiClass, const char* property, const char* instanceName,
                          uint64_t* counter) {
    WmiObject object = queryPortObject(service, wmiClass, instanceName);
    if (!object) {
        LOG_ERROR("Error retrieving %s property", wmiClass);
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    int32_t value = 0;
    if (GetPropInt32(object, property, &value)) {
        *counter = static_cast<uint32_t>(value);
    } else {
        LOG_DEBUG("Unable to retrieve %s", property);
    }
    return CNA_STATUS_OK;
}

// ---- Win32_NetworkAdapter -----------------------------------------------------

// The first batch of the host's network adapters; only these are looked at.
uint32_t firstAdapterBatch(WmiConnection* connection, std::vector<WmiObject>* batch) {
    uint32_t status = connection->connect(kCimv2Namespace);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaConnectToWMIService failed with error %s", cnaGetStatusDescription(status));
        return status;
    }
    WmiEnumerator enumerator;
    wmi::HResult hr = wmiExecQuery(connection->get(), "SELECT * FROM Win32_NetworkAdapter", &enumerator);
    if (wmi::failed(hr)) {
        LOG_ERROR("Query Win32_NetworkAdapter failed with error %d", static_cast<int>(hr));
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    if (!enumerator) {
        LOG_WARNING("No adapters found");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    hr = enumerator->next(wmi::kInfinite, kWin32AdapterBatch, batch);
    if (wmi::failed(hr) || batch->empty()) return CNA_STATUS_WMI_QUERY_ERROR;
    return CNA_STATUS_OK;
}

// The adapters of the batch that show `mac` (compared without regard to case).
std::vector<WmiObject> adaptersShowing(const std::vector<WmiObject>& batch, const CNA_MACADDR& mac) {
    const std::string wanted = cnaMACAddrToStr(mac);
    std::vector<WmiObject> found;
    for (const WmiObject& adapter : batch) {
        char text[kWin32MacTextBytes] = {};
        if (GetPropString(adapter, "MACAddress", text, sizeof text) && strcasecmp(text, wanted.c_str()) == 0)
            found.push_back(adapter);
    }
    return found;
}

// The adapters of the batch whose GUID is `guid` (compared without regard
// to case).
std::vector<WmiObject> adaptersWithGuid(const std::vector<WmiObject>& batch, const char* guid) {
    std::vector<WmiObject> found;
    for (const WmiObject& adapter : batch) {
        char text[kGuidTextBytes] = {};
        if (GetPropString(adapter, "GUID", text, sizeof text) && strcasecmp(text, guid) == 0) found.push_back(adapter);
    }
    return found;
}

// A disabled interface shows no current address; the port's NDIS instance
// stays, and its device name carries the interface's GUID.
uint32_t portAdaptersByGuid(uint32_t portHandle, const std::string& physical, const std::vector<WmiObject>& batch,
                            std::vector<WmiObject>* found) {
    char instanceName[256] = {};
    char guid[kGuidTextBytes] = {};
    if (getPortWmiNdisInstanceName(portHandle, instanceName, sizeof instanceName) != CNA_STATUS_OK ||
        getDeviceGUIDFromNDisInstanceName(instanceName, guid, sizeof guid) != CNA_STATUS_OK)
        return CNA_STATUS_WMI_QUERY_ERROR;
    *found = adaptersWithGuid(batch, guid);
    if (found->empty()) return CNA_STATUS_WMI_QUERY_ERROR;
    LOG_DEBUG("Win32_NetworkAdapter of port %s found by its interface %s", physical.c_str(), guid);
    return CNA_STATUS_OK;
}

// The adapters of the port's interface. Win32_NetworkAdapter shows the
// address the interface uses now, so a port with a locally administered
// address is found by that one when its physical address shows nowhere,
// and by its interface's GUID when it is disabled and shows no address.
uint32_t portAdapters(uint32_t portHandle, const PortData& record, const std::vector<WmiObject>& batch,
                      std::vector<WmiObject>* found) {
    const std::string physical = cnaMACAddrToStr(record.portPhysAddr);
    *found = adaptersShowing(batch, record.portPhysAddr);
    if (!found->empty()) {
        LOG_DEBUG("Win32_NetworkAdapter of port %s found by its physical address", physical.c_str());
        return CNA_STATUS_OK;
    }
    CNA_MACADDR current{};
    static const uint8_t kZero[6] = {};
    if (readCurrentAddress(portHandle, &current) != CNA_STATUS_OK || std::memcmp(current.bytes, kZero, 6) == 0)
        return portAdaptersByGuid(portHandle, physical, batch, found);
    if (sameMac(current, record.portPhysAddr)) return CNA_STATUS_WMI_QUERY_ERROR;
    *found = adaptersShowing(batch, current);
    if (found->empty()) return CNA_STATUS_WMI_QUERY_ERROR;
    LOG_DEBUG("Win32_NetworkAdapter of port %s found by its current address %s", physical.c_str(),
              cnaMACAddrToStr(current));
    return CNA_STATUS_OK;
}

// 0 with the adapter's state, or 24 when neither NetEnabled nor StatusInfo
// can be read.
uint32_t adapterEnabled(const WmiObject& adapter, uint8_t* enabled) {
    uint8_t netEnabled = 0;
    if (GetPropBool(adapter, "NetEnabled", &netEnabled)) {
        *enabled = netEnabled;
        return CNA_STATUS_OK;
    }
    uint16_t statusInfo = 0;
    if (GetPropInt16(adapter, "StatusInfo", &statusInfo)) {
        *enabled = statusInfo == kStatusInfoEnabled ? 1 : 0;
        return CNA_STATUS_OK;
    }
    LOG_ERROR("Error retrieving Win32_NetworkAdapter::StatusInfo property");
    return CNA_STATUS_WMI_QUERY_ERROR;
}

// An object path value: backslashes and double quotes escaped.
std::string escapedForPath(const char* value) {
    std::string out;
    for (const char* at = value; *at != '\0'; ++at) {
        if (*at == '\\' || *at == '"') out.push_back('\\');
        out.push_back(*at);
    }
    return out;
}

uint32_t callEnableMethod(WmiService* service, const WmiObject& adapter, bool enable) {
    char deviceId[kDeviceIdBytes] = {};
    if (!GetPropString(adapter, "DeviceID", deviceId, sizeof deviceId)) return CNA_STATUS_WMI_QUERY_ERROR;
    std::string path =
        "Win32_NetworkAdapter.CreationClassName=\"Win32_NetworkAdapter\",DeviceID=\"" + escapedForPath(deviceId) + "\"";
    std::optional<std::u16string> widePath = toWideString(path.c_str());
    if (!widePath) return CNA_STATUS_WMI_QUERY_ERROR;
    WmiObject outParams;
    wmi::HResult hr = service->execMethod(*widePath, enable ? u"Enable" : u"Disable", nullptr, &outParams);
    if (wmi::failed(hr) || !outParams) return CNA_STATUS_WMI_QUERY_ERROR;
    uint32_t returnValue = 0xFFFFFFFF;
    if (!GetPropUInt32(outParams, "ReturnValue", &returnValue) || returnValue != 0) return CNA_STATUS_WMI_QUERY_ERROR;
    return CNA_STATUS_OK;
}

}  // namespace

uint32_t getPhysicalMACAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    uint32_t status = confirmPort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    std::shared_ptr<PortData> record;
    if (cnaGetPortRecord(portHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    *macAddress = record->portPhysAddr;
    return CNA_STATUS_OK;
}

uint32_t getLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    uint32_t status = confirmPort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    return readCurrentAddress(portHandle, macAddress);
}

uint32_t getPortBandwidth(CNA_HANDLE portHandle, uint32_t* bandwidth) {
    uint32_t status = confirmPort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    *bandwidth = kPortBandwidthMbps;
    return CNA_STATUS_OK;
}

// All three queries run whatever the earlier ones gave.
uint32_t getLinkProperties(CNA_HANDLE portHandle, LinkProperties* link) {
    uint32_t status = confirmPort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    char instanceName[256] = {};
    WmiConnection connection;
    status = openPortNdisInstance(portHandle, instanceName, &connection);
    if (status != CNA_STATUS_OK) return status;

    uint32_t result = CNA_STATUS_OK;
    WmiObject media = queryPortObject(connection.get(), "MSNdis_MediaConnectStatus", instanceName);
    int32_t connect = 0;
    if (!media) {
        LOG_ERROR("Error retrieving MSNdis_MediaConnectStatus property");
        result = CNA_STATUS_WMI_QUERY_ERROR;
    } else if (!GetPropInt32(media, "NdisMediaConnectStatus", &connect)) {
        LOG_ERROR("Error retrieving MSNdis_MediaConnectStatus::NdisMediaConnectStatus property");
        result = CNA_STATUS_WMI_QUERY_ERROR;
    } else {
        bool up = connect == kNdisMediaConnected;
        link->status = up ? CNA_LINK_STATUS_UP : CNA_LINK_STATUS_DOWN;
        link->duplex = up ? CNA_DUPLEX_FULL : CNA_DUPLEX_UNKNOWN;
        link->speed = up ? kLinkSpeedUpMbps : 0;
        link->flowControlEnabled = 1;
    }
    if (uint32_t read = readErrorCounter(connection.get(), "MSNdis_ReceiveError", "NdisReceiveError", instanceName,
                                         &link->receiveErrors))
        result = read;
    if (uint32_t read = readErrorCounter(connection.get(), "MSNdis_TransmitsError", "NdisTransmitsError", instanceName,
                                         &link->transmitErrors))
        result = read;
    return result;
}

// The answer depends on the operating system only, so the handle is not
// looked at.
uint32_t getChecksumOffloadCapabilities(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CAPS* capabilities) {
    (void)portHandle;
    if (osSupportsExtendedOffloads()) {
        fillChecksumCapabilities(capabilities, {1, 3, 4, 5}, {1, 3, 4, 5});
    } else {
        fillChecksumCapabilities(capabilities, {1, 5}, {1, 5});
    }
    return CNA_STATUS_OK;
}

namespace {

// The Win32_NetworkAdapter entries of a confirmed port, on `connection`.
uint32_t findPortAdapters(CNA_HANDLE portHandle, WmiConnection* connection, std::vector<WmiObject>* adapters) {
    uint32_t status = confirmPort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    std::shared_ptr<PortData> record;
    if (cnaGetPortRecord(portHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    std::vector<WmiObject> batch;
    status = firstAdapterBatch(connection, &batch);
    if (status != CNA_STATUS_OK) return status;
    return portAdapters(portHandle, *record, batch, adapters);
}

}  // namespace

// Every adapter of the port is read; the last one decides.
uint32_t getPortEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    WmiConnection connection;
    std::vector<WmiObject> adapters;
    uint32_t status = findPortAdapters(portHandle, &connection, &adapters);
    if (status != CNA_STATUS_OK) return status;
    for (const WmiObject& adapter : adapters) {
        uint8_t state = 0;
        if (adapterEnabled(adapter, &state) == CNA_STATUS_OK) {
            *enabled = state;
        } else {
            status = CNA_STATUS_WMI_QUERY_ERROR;
        }
    }
    return status;
}

// The first adapter of the port is switched, and only when its state
// differs.
uint32_t setPortEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    WmiConnection connection;
    std::vector<WmiObject> adapters;
    uint32_t status = findPortAdapters(portHandle, &connection, &adapters);
    if (status != CNA_STATUS_OK) return status;
    uint8_t current = 0;
    status = adapterEnabled(adapters.front(), &current);
    if (status != CNA_STATUS_OK) return status;
    bool wanted = enable != 0;
    if (wanted == (current != 0)) return CNA_STATUS_OK;
    return callEnableMethod(connection.get(), adapters.front(), wanted);
}

uint32_t getPortProperties(CNA_HANDLE portHandle, PortProperties* properties) {
    uint32_t status = confirmPort(portHandle);
    if (status != CNA_STATUS_OK) return status;
    return fillPortProperties(portHandle, properties);
}

}  // namespace cna::device
