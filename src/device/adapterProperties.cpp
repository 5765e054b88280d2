/*
 * Fills one adapter record from several sources in turn: the device library and flash, a count of
 * devices sharing the serial number, the teaming driver, then the NIC driver's WMI classes. The
 * device is read first because it supplies the serial number for the count and the port 0 MAC
 * address that leads to the WMI instance names. A device that does not open ends the work, while a
 * failed node read still lets the teaming fields be filled before its status is returned. Results,
 * failures included, are kept per thread for one export call, so a repeated request gets the same
 * record and status.
 */
#include "device/adapterProperties.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cnaAdapters.h"
#include "cnaWMI.h"
#include "device/adapters.h"
#include "device/deviceCallCache.h"
#include "device/flashRegions.h"
#include "device/portInstanceNames.h"
#include "device/teamingTool.h"
#include "eventLog.h"
#include "netzelapi.h"

namespace cna::device {

namespace {

constexpr char kNotInstalled[] = "Not Installed";
constexpr char kNotAvailable[] = "NA";
constexpr char kDriverFileName[] = "tvge.sys";

// Copies at most maxChars characters and zeroes the rest, so no older text remains behind the new
// one. maxChars must stay below N or the terminator is lost, and text must not point into field,
// which is cleared before the copy.
template <size_t N>
void copyText(char (&field)[N], const char* text, size_t maxChars = N - 1) {
    size_t length = strnlen(text, maxChars);
    std::memset(field, 0, N);
    std::memcpy(field, text, length);
}

// A text field of a device library record, which need not be terminated.
template <size_t Field, size_t N>
void copyRecordText(char (&field)[N], const char (&source)[Field], size_t maxChars) {
    // One byte longer than the source, so a source filled to its last byte still ends in a zero.
    char terminated[Field + 1] = {};
    std::memcpy(terminated, source, Field);
    copyText(field, terminated, maxChars);
}

void fillFromNode(const ZE_NODE_PROPERTY& node, CNA_ADAPTER_PROPERTIES* out) {
    std::memcpy(out->nodeWWN.bytes, node.nodeWwn, sizeof out->nodeWWN.bytes);
    copyRecordText(out->manufacturer, node.manufacturer, 63);
    copyRecordText(out->model, node.model, 31);
    getSerialNumber(node, out->serialNumber);
    copyRecordText(out->optionRomVersion, node.optionRomVersion, 31);
    // Provisional: workOutAdapterProperties later replaces it with the number of devices that
    // carry this serial number.
    out->portCount = node.portCount;
    // Looked up by the serial text in the record, so getSerialNumber has to run before this line.
    out->adapterNumber = getAdapterNumber(out->serialNumber);
    copyRecordText(out->nodeVersion1, node.version1, 31);
    copyRecordText(out->nodeVersion2, node.version2, 31);
    std::snprintf(out->fixedVersion, sizeof out->fixedVersion, "%2.2d.%2.2d.%2.2d.%2.2d", 1, 28, 0, 73);
}

void fillFromChip(const ZE_CHIP_PROPERTY& chip, CNA_ADAPTER_PROPERTIES* out) {
    // Upper-case hexadecimal without a prefix, so 0x7321 becomes "7321".
    std::snprintf(out->hardwareType, sizeof out->hardwareType, "%X", chip.deviceId);
    // A revision other than these two leaves the field as it was.
    if (chip.chipRevision == ZE_CHIP_REVISION_A0) copyText(out->chipRevision, "A0");
    if (chip.chipRevision == ZE_CHIP_REVISION_A1) copyText(out->chipRevision, "A1");
}

// What the device itself reports. 0, CNA_STATUS_INVALID_HANDLE when the
// device does not open (nothing else is read then), or
// CNA_STATUS_SYSTEM_CALL_FAILED when the node record does not read.
uint32_t readDevice(uint32_t deviceNumber, CNA_ADAPTER_PROPERTIES* out, CNA_MACADDR* port0Mac) {
    const platform::DeviceLibrary& library = zelLibrary();
    platform::DeviceHandle device(library);
    uint32_t result = device.open(deviceNumber);
    if (result != ZE_OK) {
        LOG_ERROR("ZEOpenDevice returned error %d:%s", static_cast<int>(result), zelErrorText(result));
        return CNA_STATUS_INVALID_HANDLE;
    }
    // A failed node read is remembered here instead of returned, so the chip, boot code and MAC
    // address reads below still take place.
    uint32_t status = CNA_STATUS_OK;
    ZE_NODE_PROPERTY node{};
    result = library.getNodeProperty(device.get(), &node);
    if (result != ZE_OK) {
        LOG_ERROR("ZEGetHbaDeviceNodeProperty returned error %d:%s", static_cast<int>(result), zelErrorText(result));
        status = CNA_STATUS_SYSTEM_CALL_FAILED;
    } else {
        fillFromNode(node, out);
    }
    ZE_CHIP_PROPERTY chip;
    std::memset(&chip, 0, sizeof chip);
    // A chip record that does not read leaves its two fields alone and does not change the
    // returned status.
    if (library.getChipProperty(device.get(), &chip) == ZE_OK) fillFromChip(chip, out);
    uint32_t boot = cnaGetNicBootVersions(library, device.get(), out->pxeVersion, out->fcodeVersion, out->efiVersion);
    if (boot != CNA_STATUS_OK) {
        LOG_ERROR("cnaGetNicBootVersions() returned error %d:%s", static_cast<int>(boot),
                  cnaGetStatusDescription(boot));
        // Missing boot versions do not fail the call. The size is given by hand because the loop
        // sees plain pointers, so each of the three fields must hold at least 32 characters.
        for (char* text : {out->pxeVersion, out->fcodeVersion, out->efiVersion})
            std::snprintf(text, 32, "%s", kNotAvailable);
    }
    getDevicePhysMacAddr(library, device.get(), 0, port0Mac);
    return status;
}

// Also replaces a chip revision that readDevice has just filled in, so without a driver the record
// shows "NA" there.
void markDriverMissing(CNA_ADAPTER_PROPERTIES* out) {
    copyText(out->driverVersion, kNotInstalled);
    copyText(out->driverName, kNotInstalled);
    copyText(out->driverDescription, kNotInstalled);
    copyText(out->chipRevision, kNotAvailable);
    copyText(out->firmwareVersion, kNotAvailable);
}

// The port's two WMI instance names, through a port opened by the adapter's
// first MAC address.
uint32_t portInstanceNames(const CNA_MACADDR& port0Mac, std::string* ndisName, std::string* npivName) {
    CNA_HANDLE port = 0;
    uint32_t status = cnaOpenPortByPhysMACAddr(port0Mac, &port);
    if (status != CNA_STATUS_OK) return status;
    char ndis[256] = {};
    char npiv[256] = {};
    status = getPortWmiNdisInstanceName(port, ndis, sizeof ndis);
    if (status == CNA_STATUS_OK) status = getPortWmiNPIVInstanceName(port, npiv, sizeof npiv);
    // Closed before the status is looked at, so the port is released whether or not both names
    // were found.
    cnaClosePort(port);
    // The caller's strings are written only when both names are known, never just one of them.
    if (status != CNA_STATUS_OK) return status;
    *ndisName = ndis;
    *npivName = npiv;
    return CNA_STATUS_OK;
}

std::string escapedForWql(const std::string& text) {
    // Room for a backslash before each character plus the terminator: a text of 3 characters gets
    // 7 bytes. Returning through c_str() then drops the unused tail.
    std::string escaped(2 * text.size() + 1, '\0');
    escapeWqlString(text.c_str(), escaped.data(), escaped.size());
    return escaped.c_str();
}

WmiObject queryByInstance(WmiService* service, const char* wmiClass, const std::string& instanceName) {
    // The name is escaped because a quote in it would end the WQL literal early and a backslash
    // would be taken as an escape.
    std::string wql =
        std::string("SELECT * FROM ") + wmiClass + " WHERE InstanceName = '" + escapedForWql(instanceName) + "'";
    return queryFirstObject(service, wql.c_str());
}

// A CIM uint32 comes as VT_UI4 or, as WMI hands most of them out, VT_I4.
bool readUnsigned32(const WmiObject& object, const char* name, uint32_t* value) {
    if (GetPropUInt32(object, name, value)) return true;
    int32_t signedValue = 0;
    // The signed form keeps its bits when converted, so a VT_I4 of -1 becomes 4294967295.
    if (!GetPropInt32(object, name, &signedValue)) return false;
    *value = static_cast<uint32_t>(signedValue);
    return true;
}

void readMpiFirmware(const WmiObject& attributes, CNA_ADAPTER_PROPERTIES* out) {
    std::vector<uint32_t> version;
    if (!GetPropInt32Array(attributes, "MPIFirmwareVersion", &version)) {
        copyText(out->firmwareVersion, kNotAvailable);
        LOG_DEBUG("Unable to retrieve MPIFWVersion");
        return;
    }
    // Both elements are used below, so a shorter array is answered with "NA" instead of being
    // indexed.
    if (version.size() < 2) {
        copyText(out->firmwareVersion, kNotAvailable);
        LOG_DEBUG("Unexpected array size in MPIFWVersion");
        return;
    }
    // The first element is printed whole and the second gives two bytes: {1, 0x0523} becomes
    // "1.05.35".
    std::snprintf(out->firmwareVersion, sizeof out->firmwareVersion, "%d.%2.2d.%2.2d", static_cast<int>(version[0]),
                  static_cast<int>((version[1] >> 8) & 0xFF), static_cast<int>(version[1] & 0xFF));
}

// The driver fields from the NDIS classes and the driver's own class.
uint32_t readDriverDetails(const CNA_MACADDR& port0Mac, CNA_ADAPTER_PROPERTIES* out) {
    std::string ndisName;
    std::string npivName;
    // The instance names come first because the queries below filter by them; without them the
    // driver fields stay untouched.
    uint32_t status = portInstanceNames(port0Mac, &ndisName, &npivName);
    if (status != CNA_STATUS_OK) return status;
    WmiConnection wmi;
    status = wmi.connect(kWmiNamespace);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaConnectToWMIService failed with error %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
        return status;
    }
    if (WmiObject version = queryByInstance(wmi.get(), "MSNdis_VendorDriverVersion", ndisName)) {
        // Three bytes make up the text and the top byte is dropped: 0x00010203 becomes "01.02.03".
        // A missing object or property leaves the field alone and is not an error.
        uint32_t value = 0;
        if (readUnsigned32(version, "NdisVendorDriverVersion", &value))
            std::snprintf(out->driverVersion, sizeof out->driverVersion, "%2.2d.%2.2d.%2.2d",
                          static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                          static_cast<int>(value & 0xFF));
        else
            LOG_DEBUG("Unable to retrieve DriverVersion");
    }
    // Fixed text, written once WMI is connected and not dependent on what the queries find.
    copyText(out->driverName, kDriverFileName);
    if (WmiObject description = queryByInstance(wmi.get(), "MSNdis_VendorDescription", ndisName)) {
        if (!GetPropString(description, "NdisVendorDescription", out->driverDescription, 62))
            LOG_DEBUG("Unable to retrieve DriverDescription");
    }
    if (WmiObject attributes = queryByInstance(wmi.get(), "TV_FibrePortNPIVAttributes", npivName))
        readMpiFirmware(attributes, out);
    return CNA_STATUS_OK;
}

// The record worked out once per export call: opening an adapter's ports
// reads the adapter's properties again for every port, within the same
// call that read them for the list.
struct KeptProperties {
    // Zero means no export call is under way; records are never kept under that number.
    uint64_t call = 0;
    CNA_HANDLE handle = 0;
    uint32_t status = CNA_STATUS_OK;
    CNA_ADAPTER_PROPERTIES record{};
};
// One list per thread, so it needs no lock. It holds an entry for each adapter handle asked about
// during the current call.
thread_local std::vector<KeptProperties> tKept;

uint32_t workOutAdapterProperties(CNA_HANDLE adapterHandle, CNA_ADAPTER_PROPERTIES* out);

}  // namespace

uint32_t getAdapterProperties(CNA_HANDLE adapterHandle, CNA_ADAPTER_PROPERTIES* out) {
    uint64_t call = deviceCallNumber();
    if (call != 0) {
        for (const KeptProperties& kept : tKept) {
            // The call number must match as well as the handle, because entries of an earlier call
            // stay in the list until the next store.
            if (kept.call != call || kept.handle != adapterHandle) continue;
            *out = kept.record;
            return kept.status;
        }
    }
    uint32_t status = workOutAdapterProperties(adapterHandle, out);
    if (call != 0) {
        // Keeps the list from growing: when call 8 stores its first record, the entries left from
        // call 7 go.
        std::erase_if(tKept, [call](const KeptProperties& kept) { return kept.call != call; });
        // A failure is kept too, with the fields filled before it, so asking again within the call
        // does not go back to the device.
        tKept.push_back({call, adapterHandle, status, *out});
    }
    return status;
}

namespace {

uint32_t workOutAdapterProperties(CNA_HANDLE adapterHandle, CNA_ADAPTER_PROPERTIES* out) {
    uint32_t deviceNumber = 0;
    uint32_t status = getAdapterIndex(adapterHandle, &deviceNumber);
    if (status != CNA_STATUS_OK) return status;
    CNA_MACADDR port0Mac{};
    status = readDevice(deviceNumber, out, &port0Mac);
    if (status == CNA_STATUS_INVALID_HANDLE) return status;
    // Counts devices by serial number: two devices that share it give a port count of 2.
    out->portCount = countAdapterFunctions(out->serialNumber);
    TeamDriverInfo teamDriver;
    // Without an answer from the teaming driver its three fields are left as they were, and the
    // call goes on.
    if (tvvtGetDriverInfo(&teamDriver) == CNA_STATUS_OK) {
        copyText(out->teamDriverVersion, teamDriver.version);
        copyText(out->teamDriverName, teamDriver.name);
        copyText(out->teamDriverDate, teamDriver.date);
    }
    if (status != CNA_STATUS_OK) return status;
    // Asked before WMI is tried. A missing driver gets its own status, but the device fields
    // already read stay in the record.
    if (!isNicDriverInstalled()) {
        markDriverMissing(out);
        return CNA_STATUS_DRIVER_NOT_INSTALLED;
    }
    return readDriverDetails(port0Mac, out);
}

}  // namespace

}  // namespace cna::device
