// Normal operation of the ports: the adapter functions of the vendor device
// library turned into port records.
#include "device/portOpen.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "addressText.h"
#include "cnaAdapters.h"
#include "cnaHandles.h"
#include "device/adapters.h"
#include "device/flashRegions.h"
#include "eventLog.h"

namespace cna {

namespace {

// The last number tried, not a count: openByAdapter goes from 0 to 31 inclusive, so 32 device
// numbers.
constexpr uint32_t kLastDeviceNumber = 31;

// Compares up to the terminator or 32 characters, whichever comes first, and with regard to case.
bool sameSerialText(const char* first, const char* second) { return std::strncmp(first, second, 32) == 0; }

void logMacReadFailure(uint32_t status) {
    LOG_DEBUG("getDevicePhysMacAddr() failed with error %lu:%s", static_cast<unsigned long>(status),
              cnaGetStatusDescription(status));
}

// Counts the ports of one adapter after another as the device scan meets
// them: the index starts again at 0 whenever the serial number changes.
class PortCounter {
public:
    // Serials A, A, B give 0, 1, 0. This relies on the functions of one adapter following each
    // other in the scan: A, B, A would give 0, 0, 0. Call it once for every device met, before
    // anything that may skip the device, or the later ports of the adapter get lower indexes.
    uint32_t next(const char* serial) {
        if (!previous_ || *previous_ != serial) {
            previous_ = serial;
            count_ = 0;
        }
        return count_++;
    }

private:
    // Empty until the first call, so the first device starts a new count whatever its serial text
    // is.
    std::optional<std::string> previous_;
    uint32_t count_ = 0;
};

// A port record of a device: identity from the device, place where it was
// found.
uint32_t addDevicePortHandle(const char* serial, uint32_t deviceNumber, uint32_t portIndex,
                             const ZE_PORT_PROPERTY& port0, const CNA_MACADDR& mac, CNA_HANDLE* portHandle) {
    PortData record{};
    // At most size - 1 characters are copied into the zeroed record, so even a serial that fills
    // the field stays terminated.
    std::memcpy(record.serialNumber, serial, strnlen(serial, sizeof record.serialNumber - 1));
    std::memcpy(record.portPhysAddr.bytes, mac.bytes, 6);
    std::memcpy(record.wwpn.bytes, port0.portWwn, sizeof record.wwpn.bytes);
    record.deviceNumber = deviceNumber;
    record.portIndex = portIndex;
    return cnaAddHandleRecord(HANDLE_KIND_PORT, record, portHandle);
}

// Number and index are copied under one lock, so a reader cannot get the number of one place with
// the index of another while storePlace runs.
void readPlace(const PortData& record, uint32_t* deviceNumber, uint32_t* portIndex) {
    std::lock_guard<std::mutex> lock(portRecordMutex());
    *deviceNumber = record.deviceNumber;
    *portIndex = record.portIndex;
}

void storePlace(PortData& record, uint32_t deviceNumber, uint32_t portIndex) {
    std::lock_guard<std::mutex> lock(portRecordMutex());
    record.deviceNumber = deviceNumber;
    record.portIndex = portIndex;
}

// Whether the remembered device no longer carries the port. A device that
// does not open is taken as it is; a failing MAC read is the answer.
uint32_t checkRememberedDevice(const PortData& record, uint32_t deviceNumber, uint32_t portIndex, bool* stale) {
    const platform::DeviceLibrary& library = zelLibrary();
    platform::DeviceHandle device(library);
    *stale = false;
    if (device.open(deviceNumber) != ZE_OK) return CNA_STATUS_OK;
    ZE_NODE_PROPERTY node{};
    // When the node property cannot be read, the serial check is skipped and the MAC address below
    // decides alone.
    if (library.getNodeProperty(device.get(), &node) == ZE_OK) {
        char serial[32];
        getSerialNumber(node, serial);
        // Only adapter functions carry ports: a NIC function that took the
        // number reads the same flash, but is not the port's device.
        *stale = !isCnaDevice(device.get()) || !sameSerialText(serial, record.serialNumber);
    }
    // Return before the MAC read: on a foreign device that read could fail, and its status would
    // make findPortDevice give up instead of searching.
    if (*stale) return CNA_STATUS_OK;
    CNA_MACADDR mac{};
    uint32_t status = getDevicePhysMacAddr(library, device.get(), portIndex, &mac);
    if (status != CNA_STATUS_OK) {
        logMacReadFailure(status);
        return status;
    }
    *stale = !sameMac(mac, record.portPhysAddr);
    return CNA_STATUS_OK;
}

}  // namespace

void numberDevicePorts() {
    PortCounter counter;
    scanCnaDevices([&](const CnaDevice& device) {
        // The index is taken before the MAC read, so a port whose read fails still uses up its
        // place and the ports after it keep theirs.
        uint32_t portIndex = counter.next(device.serial);
        CNA_MACADDR mac{};
        uint32_t status = getDevicePhysMacAddr(zelLibrary(), device.handle, portIndex, &mac);
        if (status != CNA_STATUS_OK) {
            logMacReadFailure(status);
        } else {
            // The returned number is not needed here; the call is made so that the ports get their
            // numbers in device order. A port whose address did not read is passed over.
            getPortNumber(device.serial, &mac);
        }
        return false;
    });
}

// Works on copies of the place, so the record lock is not held during the device accesses. Either
// output pointer may be null, and both are written only on success.
uint32_t findPortDevice(PortData& record, uint32_t* deviceNumber, uint32_t* portIndex) {
    uint32_t storedDevice = 0;
    uint32_t storedIndex = 0;
    readPlace(record, &storedDevice, &storedIndex);
    bool stale = false;
    uint32_t status = checkRememberedDevice(record, storedDevice, storedIndex, &stale);
    if (status != CNA_STATUS_OK) return status;
    // The answer when no device matches and no read fails. A failed read below replaces it, the
    // last one winning, but a match found later still gives CNA_STATUS_OK.
    if (stale) {
        // The port's adapter moved: its devices are searched for the MAC.
        status = CNA_STATUS_INVALID_HANDLE;
        bool found = false;
        uint32_t counter = 0;
        scanCnaDevices([&](const CnaDevice& device) {
            if (!sameSerialText(device.serial, record.serialNumber)) return false;
            // Counts only the functions with this serial, including those whose MAC read fails: if
            // the first of two fails and the second matches, the port's index is 1.
            uint32_t index = counter++;
            CNA_MACADDR mac{};
            uint32_t read = getDevicePhysMacAddr(zelLibrary(), device.handle, index, &mac);
            if (read != CNA_STATUS_OK) {
                logMacReadFailure(read);
                status = read;
                return false;
            }
            if (!sameMac(mac, record.portPhysAddr)) return false;
            storedDevice = device.deviceNumber;
            storedIndex = index;
            found = true;
            return true;
        });
        // A failed search leaves the old place, so the next call searches again.
        if (!found) return status;
        storePlace(record, storedDevice, storedIndex);
    }
    if (deviceNumber != nullptr) *deviceNumber = storedDevice;
    if (portIndex != nullptr) *portIndex = storedIndex;
    return CNA_STATUS_OK;
}

}  // namespace cna

namespace cna::device {

namespace {

uint32_t openByAdapter(CNA_HANDLE adapterHandle, uint32_t portIndex, CNA_HANDLE* portHandle) {
    uint32_t deviceNumber = 0;
    // The number is not used further; the call serves to end the open with its status when the
    // adapter handle has no device index.
    uint32_t status = getAdapterIndex(adapterHandle, &deviceNumber);
    if (status != CNA_STATUS_OK) return status;
    CNA_ADAPTER_PROPERTIES properties;
    status = adapterPropertiesForPort(adapterHandle, portIndex, &properties);
    if (status != CNA_STATUS_OK) return status;
    const platform::DeviceLibrary& library = zelLibrary();
    // Keeps a failed MAC read as the final answer, so the caller can tell an unreadable port from
    // an absent one.
    uint32_t retained = CNA_STATUS_OK;
    uint32_t counter = 0;
    for (uint32_t number = 0; number <= kLastDeviceNumber; ++number) {
        platform::DeviceHandle device(library);
        uint32_t result = device.open(number);
        if (result != ZE_OK) {
            LOG_DEBUG("ZEOpenDevice(%d) failed with error %d:%s", static_cast<int>(number), static_cast<int>(result),
                      zelErrorText(result));
            continue;
        }
        ZE_NODE_PROPERTY node{};
        result = library.getNodeProperty(device.get(), &node);
        if (result != ZE_OK) {
            LOG_DEBUG("ZEGetHbaDeviceNodeProperty( %d ) failed with error %d:%s", static_cast<int>(device.get()),
                      static_cast<int>(result), zelErrorText(result));
            continue;
        }
        char serial[32];
        getSerialNumber(node, serial);
        if (!isCnaDevice(device.get()) || !sameSerialText(serial, properties.serialNumber)) continue;
        // Only functions of the wanted adapter reach this count. For portIndex 1 the first takes 0
        // and is skipped, the second takes 1. The count never repeats a value, so once that
        // function fails, no later one can take its place and the loop ends with an error.
        uint32_t index = counter++;
        if (index != portIndex) continue;
        ZE_PORT_PROPERTY port0{};
        // A failure here is not retained, so the open ends with CNA_STATUS_NOT_FOUND.
        if (library.getPortProperty(device.get(), 0, &port0) != ZE_OK) continue;
        CNA_MACADDR mac{};
        status = getDevicePhysMacAddr(library, device.get(), index, &mac);
        if (status != CNA_STATUS_OK) {
            logMacReadFailure(status);
            retained = status;
            continue;
        }
        return addDevicePortHandle(serial, number, index, port0, mac, portHandle);
    }
    return retained != CNA_STATUS_OK ? retained : CNA_STATUS_NOT_FOUND;
}

// The port of the first adapter function that `matches` (given the
// function's port record of port 0), with its MAC address read for its
// index on the adapter.
template <class Matches>
uint32_t openFirstMatching(Matches matches, CNA_HANDLE* portHandle) {
    // Stays the answer when the scan ends without a match. `matches` gives no value to go on to
    // the next function, CNA_STATUS_OK to open this one, or another status to stop with that
    // failure.
    uint32_t status = CNA_STATUS_NOT_FOUND;
    PortCounter counter;
    scanCnaDevices([&](const CnaDevice& device) {
        uint32_t index = counter.next(device.serial);
        ZE_PORT_PROPERTY port0{};
        if (zelLibrary().getPortProperty(device.handle, 0, &port0) != ZE_OK) return false;
        CNA_MACADDR mac{};
        // `matches` has to fill `mac` before it answers CNA_STATUS_OK, because the address goes
        // into the new record.
        std::optional<uint32_t> answer = matches(device, index, port0, &mac);
        if (!answer) return false;
        status = *answer == CNA_STATUS_OK
                     ? addDevicePortHandle(device.serial, device.deviceNumber, index, port0, mac, portHandle)
                     : *answer;
        return true;
    });
    return status;
}

}  // namespace

// The ports are numbered before the open, as in the other two opens; a failure there ends the call
// before any device is tried.
uint32_t openPortByAdapter(CNA_HANDLE adapterHandle, uint32_t portIndex, CNA_HANDLE* portHandle) {
    uint32_t status = initPortNumbers();
    if (status != CNA_STATUS_OK) return status;
    return openByAdapter(adapterHandle, portIndex, portHandle);
}

uint32_t openPortByPhysMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* portHandle) {
    uint32_t status = initPortNumbers();
    if (status != CNA_STATUS_OK) return status;
    return openFirstMatching(
        [&](const CnaDevice& device, uint32_t index, const ZE_PORT_PROPERTY&,
            CNA_MACADDR* mac) -> std::optional<uint32_t> {
            uint32_t read = getDevicePhysMacAddr(zelLibrary(), device.handle, index, mac);
            if (read != CNA_STATUS_OK) {
                logMacReadFailure(read);
                // An unreadable address does not end the search, since another function may still
                // carry the wanted one. If none does, the caller gets CNA_STATUS_NOT_FOUND, not
                // the read failure.
                return std::nullopt;
            }
            if (!sameMac(*mac, macAddress)) return std::nullopt;
            return CNA_STATUS_OK;
        },
        portHandle);
}

std::vector<PortPlace> listPortPlaces() {
    std::vector<PortPlace> places;
    PortCounter counter;
    scanCnaDevices([&](const CnaDevice& device) {
        // Counted and filtered in the same order as openFirstMatching, so the indexes agree with
        // those an open by MAC address gives. Keep the two in step.
        uint32_t index = counter.next(device.serial);
        ZE_PORT_PROPERTY port0{};
        if (zelLibrary().getPortProperty(device.handle, 0, &port0) != ZE_OK) return false;
        CNA_MACADDR mac{};
        uint32_t read = getDevicePhysMacAddr(zelLibrary(), device.handle, index, &mac);
        if (read != CNA_STATUS_OK) {
            logMacReadFailure(read);
            return false;
        }
        places.push_back({mac, index});
        return false;
    });
    return places;
}

// A port WWN names one function only: when its MAC address cannot be read,
// that failure is the answer.
uint32_t openPortByPortWWN(CNA_WWN portWWN, CNA_HANDLE* portHandle) {
    uint32_t status = initPortNumbers();
    if (status != CNA_STATUS_OK) return status;
    return openFirstMatching(
        [&](const CnaDevice& device, uint32_t index, const ZE_PORT_PROPERTY& port0,
            CNA_MACADDR* mac) -> std::optional<uint32_t> {
            // The WWN is compared before the MAC address is read, so a failing read on some other
            // function cannot end the search.
            if (std::memcmp(port0.portWwn, portWWN.bytes, sizeof portWWN.bytes) != 0) return std::nullopt;
            uint32_t read = getDevicePhysMacAddr(zelLibrary(), device.handle, index, mac);
            if (read != CNA_STATUS_OK) logMacReadFailure(read);
            // Even a failure status is a present value in the optional, so the scan stops here
            // either way.
            return read;
        },
        portHandle);
}

}  // namespace cna::device
