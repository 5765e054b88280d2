// Normal operation of the adapters: devices of the vendor device library
// turned into adapters.
#include "device/adapters.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "addressText.h"
#include "cnaHandles.h"
#include "device/deviceCallCache.h"
#include "device/flashRegions.h"
#include "eventLog.h"
#include "globals.h"
#include "platform/registry.h"

namespace cna {

namespace {

constexpr uint16_t kCnaDeviceId = 0x7321;
// Inclusive, so locateFunctionRun tries 256 device numbers, 0 to 255.
constexpr uint32_t kSiblingScanLast = 255;
constexpr char kInitialSerial[] = "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ";  // 31 letters: matches no adapter
constexpr char kNicServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\TVGENet";
constexpr char kPciEnumKey[] = "SYSTEM\\CurrentControlSet\\Enum\\PCI";
// Used as a prefix, since the key names under Enum\PCI carry subsystem and revision parts after
// it. It holds a different device ID from kCnaDeviceId, which is compared with the chip record of
// the device library.
constexpr char kNicFunctionPrefix[] = "VEN_1D6A&DEV_7320";
constexpr size_t kPciKeyNameChars = 128;

// Compares up to the first terminator or 32 characters, so a field filled to its end without a
// terminator can be passed.
bool sameSerialText(const char* first, const char* second) { return std::strncmp(first, second, 32) == 0; }

// Keeps at most 31 characters and zeroes the rest, so the target ends in a zero even when the
// serial text is longer.
void copySerialText(char (&target)[32], const char* serial) {
    size_t length = strnlen(serial, sizeof target - 1);
    std::memcpy(target, serial, length);
    std::memset(target + length, 0, sizeof target - length);
}

// The serial number is what identifies the adapter; the device number is only a starting point
// that findAdapterDevice checks again on use.
uint32_t addDeviceAdapterHandle(const char* serial, uint32_t deviceNumber, uint32_t* adapterHandle) {
    AdapterRecord record{};
    copySerialText(record.serialNumber, serial);
    record.deviceNumber = deviceNumber;
    return cnaAddHandleRecord(HANDLE_KIND_ADAPTER, record, adapterHandle);
}

std::string portWwnText(ZE_HANDLE device, uint32_t port) {
    ZE_PORT_PROPERTY record{};
    // The text only goes into a log line, so a failed read is shown as a word and not reported as
    // an error.
    if (zelLibrary().getPortProperty(device, port, &record) != ZE_OK) return "NO_HBA_PORT";
    CNA_WWN wwn{};
    std::memcpy(wwn.bytes, record.portWwn, sizeof wwn.bytes);
    return cnaWWNToStr(wwn);
}

std::string flashMacText(ZE_HANDLE device, uint32_t port) {
    CNA_MACADDR mac{};
    getDevicePhysMacAddr(zelLibrary(), device, port, &mac);
    return cnaMACAddrToStr(mac);
}

// The casts matter: where char is signed, a byte above 0x7F would reach toupper as a negative
// number, which it does not accept.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// An instance of the NIC function whose device class is the network class.
bool hasNetInstance(const platform::registry::Key& function) {
    std::string instance;
    for (uint32_t index = 0; function.enumSubKey(index, kPciKeyNameChars, &instance) == platform::registry::kSuccess;
         ++index) {
        std::unique_ptr<platform::registry::Key> key;
        // An instance that does not open, or has no Class value, is passed over and the search
        // goes on with the next one.
        if (function.openSubKey(instance, &key) != platform::registry::kSuccess) continue;
        platform::registry::Value value;
        if (key->queryValue("Class", 0, &value) != platform::registry::kSuccess) continue;
        // Matches at position 0 only and with exact case, so "Net" and "NetService" pass but "net"
        // does not.
        if (value.type == platform::registry::ValueType::String && value.text.rfind("Net", 0) == 0) return true;
    }
    return false;
}

// The adapter's position and function count for the flash-update record:
// the run of devices from 0 up to 255 that carry the same serial number.
uint32_t locateFunctionRun(ZelDevice* device) {
    const platform::DeviceLibrary& library = zelLibrary();
    bool inRun = false;
    uint32_t count = 0;
    for (uint32_t number = 0; number <= kSiblingScanLast; ++number) {
        platform::DeviceHandle sibling(library);
        // Numbers that do not open or have no readable node record are skipped without ending the
        // run, so gaps between functions do no harm.
        if (sibling.open(number) != ZE_OK) continue;
        ZE_NODE_PROPERTY node{};
        if (library.getNodeProperty(sibling.get(), &node) != ZE_OK) continue;
        if (!sameSerialText(node.serialNumber, device->node.serialNumber)) {
            // The first other serial number after the run has begun ends it; devices further on
            // are not counted.
            if (inRun) break;
            continue;
        }
        inRun = true;
        // Raised before the position is taken, so positions start at 1 and 0 can mean not found.
        // With serial A at number 0 and B at 2 and 3, the device at 3 gets position 2 of 2.
        ++count;
        ZE_PORT_PROPERTY port{};
        bool samePort = library.getPortProperty(sibling.get(), 0, &port) == ZE_OK &&
                        std::memcmp(port.portWwn, device->port0.portWwn, 8) == 0;
        // Serial number, port 0 name and node name must all agree, and the first such device sets
        // the position.
        if (device->functionPosition == 0 && samePort && std::memcmp(node.nodeWwn, device->node.nodeWwn, 8) == 0)
            device->functionPosition = count;
    }
    device->functionCount = count;
    // The count is already stored at this point; only a missing position makes the call fail.
    if (device->functionPosition != 0) return CNA_STATUS_OK;
    LOG_INFO("Failed to find 1 or more devices with matching serialno");
    return CNA_STATUS_SYSTEM_CALL_FAILED;
}

}  // namespace

const platform::DeviceLibrary& zelLibrary() {
    // A library once loaded stays loaded; until one is found, every use
    // looks again, so a library installed later is taken up.
    static std::atomic<const platform::DeviceLibrary*> loaded{nullptr};
    // Pairs with the release store below: a thread that sees the pointer also sees the library's
    // finished loading.
    const platform::DeviceLibrary* library = loaded.load(std::memory_order_acquire);
    if (library == nullptr) {
        library = &platform::deviceLibrary(gExecutableDirectory, gSystemDirectory);
        // A library that is not present is still handed on to the caller, but not remembered.
        if (library->present()) loaded.store(library, std::memory_order_release);
    }
    return deviceLibraryInCall(*library);
}

const char* zelErrorText(uint32_t status) {
    const platform::DeviceLibrary& library = zelLibrary();
    // The entry point is tested before use and a null text becomes an empty one, so callers can
    // pass the result directly to a %s format.
    const char* text = library.getErrorString ? library.getErrorString(status) : nullptr;
    return text != nullptr ? text : "";
}

bool isCnaDevice(ZE_HANDLE device) {
    ZE_CHIP_PROPERTY chip;
    std::memset(&chip, 0, sizeof chip);
    // A chip record that does not read counts as no match, not as an error.
    return zelLibrary().getChipProperty(device, &chip) == ZE_OK && chip.deviceId == kCnaDeviceId;
}

void getSerialNumber(const ZE_NODE_PROPERTY& node, char (&serial)[32]) {
    // Reads at most 31 characters, because the source may lack a terminator and the target needs
    // room for its own.
    size_t length = strnlen(node.serialNumber, 31);
    for (size_t i = 0; i < length; ++i) {
        // One unprintable character rejects the whole text; no part of the serial number is kept.
        if (!std::isprint(static_cast<unsigned char>(node.serialNumber[i]))) {
            copySerialText(serial, "invalid sn");
            return;
        }
    }
    std::memset(serial, 0, sizeof serial);
    std::memcpy(serial, node.serialNumber, length);
}

// Visits matching devices in rising device number, lastDevice included, until visit returns true.
// The CnaDevice lives for one pass of the loop, so visit must copy what it wants to keep.
void scanCnaDevices(const std::function<bool(const CnaDevice&)>& visit, uint32_t lastDevice) {
    const platform::DeviceLibrary& library = zelLibrary();
    for (uint32_t number = 0; number <= lastDevice; ++number) {
        platform::DeviceHandle device(library);
        // A number that does not open is skipped and does not end the scan, as later numbers may
        // still be in use.
        if (device.open(number) != ZE_OK) continue;
        CnaDevice found;
        found.deviceNumber = number;
        found.handle = device.get();
        if (library.getNodeProperty(device.get(), &found.node) != ZE_OK) continue;
        if (!isCnaDevice(device.get())) continue;
        getSerialNumber(found.node, found.serial);
        if (visit(found)) return;
    }
}

void numberDeviceAdapters() {
    scanCnaDevices([](const CnaDevice& device) {
        uint32_t number = getAdapterNumber(device.serial);
        std::string mac0 = flashMacText(device.handle, 0);
        std::string mac1 = flashMacText(device.handle, 1);
        std::string pwwn0 = portWwnText(device.handle, 0);
        std::string pwwn1 = portWwnText(device.handle, 1);
        // One character longer than the 32 copied, so a model name that fills its field is still
        // terminated for the log.
        char model[33] = {};
        std::memcpy(model, device.node.model, 32);
        LOG_DEBUG("ADAPTER: %u portcount=%u, sn=%s, mac0=%s, mac1=%s, pwwn0=%s, pwwn1=%s, model=%s", number,
                  device.node.portCount, device.serial, mac0.c_str(), mac1.c_str(), pwwn0.c_str(), pwwn1.c_str(),
                  model);
        return false;
    });
}

// Finds the device by serial number, because the stored device number may no longer lead to the
// same adapter. The stored number is tried first and the full scan runs only if it fails. If the
// record says 2 but its serial number is now at 4, the record is changed to 4 and 4 is returned.
uint32_t findAdapterDevice(uint32_t adapterHandle, AdapterRecord& record, uint32_t* deviceNumber) {
    const platform::DeviceLibrary& library = zelLibrary();
    uint32_t stored = storedDeviceNumber(record);
    bool still = false;
    {
        // The inner block ends this handle's life before the scan below opens the devices again.
        platform::DeviceHandle device(library);
        ZE_NODE_PROPERTY node{};
        if (device.open(stored) == ZE_OK && library.getNodeProperty(device.get(), &node) == ZE_OK &&
            isCnaDevice(device.get())) {
            char serial[32];
            getSerialNumber(node, serial);
            still = sameSerialText(serial, record.serialNumber);
        }
    }
    if (!still) {
        LOG_DEBUG("getAdapterIndex - index not found, look one up");
        bool found = false;
        scanCnaDevices([&](const CnaDevice& device) {
            if (!sameSerialText(device.serial, record.serialNumber)) return false;
            // Written back to the record so that the next lookup succeeds at the first try.
            storeDeviceNumber(record, device.deviceNumber);
            stored = device.deviceNumber;
            found = true;
            return true;
        });
        // The record keeps its old device number when no device carries the serial number.
        if (!found) return CNA_STATUS_INVALID_HANDLE;
    }
    // Callers that only want to know whether the adapter is still there may pass null.
    if (deviceNumber != nullptr) *deviceNumber = stored;
    LOG_DEBUG("getAdapterIndex( %u, %s ) returns index: %u", adapterHandle, record.serialNumber, stored);
    return CNA_STATUS_OK;
}

bool isNicDriverInstalled() {
    // The service key alone does not prove an installed driver: a PCI function with an instance of
    // the network class must be found as well.
    if (!platform::registry::openLocalMachineKey(kNicServiceKey)) return false;
    std::unique_ptr<platform::registry::Key> pci;
    if (platform::registry::openLocalMachineKey(kPciEnumKey, &pci) != platform::registry::kSuccess) return false;
    std::string name;
    // The loop has no upper bound of its own; it ends when the enumeration runs out, fails or
    // finds a match.
    for (uint32_t index = 0;; ++index) {
        long error = pci->enumSubKey(index, kPciKeyNameChars, &name);
        if (error == platform::registry::kNoMoreItems) return false;
        if (error == platform::registry::kMoreData) continue;  // too long for a function of ours
        if (error != platform::registry::kSuccess) {
            LOG_DEBUG("RegEnumKeyEx(%s, %d ) failed with error %ld", kPciEnumKey, static_cast<int>(index), error);
            return false;
        }
        // Only keys with the function's ID go on to be opened, which keeps the instance search to
        // a few keys.
        if (!startsWithNoCase(name, kNicFunctionPrefix)) continue;
        std::unique_ptr<platform::registry::Key> function;
        if (pci->openSubKey(name, &function) != platform::registry::kSuccess) continue;
        if (hasNetInstance(*function)) return true;
    }
}

ZelDevice::~ZelDevice() { close(); }

// May be called repeatedly: the flag turns a second call into nothing, so the failure paths of
// loadZELDevice and the destructor can both use it.
void ZelDevice::close() {
    if (!open) return;
    zelLibrary().closeDevice(deviceHandle);
    open = false;
}

uint32_t loadZELDevice(uint32_t adapterHandle, ZelDevice* device) {
    // A fresh record: closes a device left open by an earlier load.
    std::destroy_at(device);
    // The object is destroyed and built again in place, so the caller must pass a constructed
    // ZelDevice, not raw memory.
    std::construct_at(device);
    uint32_t status = getAdapterIndex(adapterHandle, &device->deviceNumber);
    if (status != CNA_STATUS_OK) return status;
    const platform::DeviceLibrary& library = zelLibrary();
    uint32_t result = library.openDevice(device->deviceNumber, &device->deviceHandle);
    if (result != ZE_OK) {
        LOG_ERROR("ZEOpenDevice( %u ) failed (0x%x) (%s)", device->deviceNumber, result, zelErrorText(result));
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    // Set only after the open succeeded, so close() never hands the library a handle it did not
    // give out. From here on, each failure return has to close the device first.
    device->open = true;
    ZE_HANDLE handle = device->deviceHandle;
    std::memset(&device->chip, 0, sizeof device->chip);
    if ((result = library.getChipProperty(handle, &device->chip)) != ZE_OK) {
        LOG_ERROR("ZEGetHbaDeviceChipProperty failed (0x%x) (%s)", result, zelErrorText(result));
        device->close();
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    }
    // Pairs a required read with the name used in its log line, so the three share one failure
    // path.
    struct Read {
        const char* name;
        std::function<uint32_t()> call;
    };
    const Read reads[] = {
        {"ZEGetHbaDeviceDriverProperty", [&] { return library.getDriverProperty(handle, &device->driver); }},
        {"ZEGetHbaDeviceNodeProperty", [&] { return library.getNodeProperty(handle, &device->node); }},
        {"ZEGetHbaDevicePortProperty", [&] { return library.getPortProperty(handle, 0, &device->port0); }},
    };
    for (const Read& read : reads) {
        if ((result = read.call()) != ZE_OK) {
            LOG_INFO("%s failed (0x%x) (%s)", read.name, result, zelErrorText(result));
            device->close();
            return CNA_STATUS_SYSTEM_CALL_FAILED;
        }
    }
    ZE_BEACON_CONTROL beacon{};
    // The beacon state and the statistics are optional: a failure is logged and the load
    // continues.
    if ((result = library.getBeaconControl(handle, &beacon)) != ZE_OK)
        LOG_INFO("ZEGetBeaconControl failed (0x%x) (%s)", result, zelErrorText(result));
    else
        device->beaconState = beacon.state;
    if ((result = library.getStatistics(handle, &device->statistics)) != ZE_OK)
        LOG_INFO("ZEGetStatistics failed (0x%x) (%s)", result, zelErrorText(result));
    // Both regions are required, region 2 being read first. Each buffer has to hold ZE_NVRAM_SIZE
    // bytes.
    for (auto [region, buffer] :
         {std::pair{ZE_NVRAM_REGION_2, device->nvramRegion2}, std::pair{ZE_NVRAM_REGION_1, device->nvramRegion1}}) {
        if ((result = library.getNVRam(handle, 0, region, buffer, ZE_NVRAM_SIZE)) != ZE_OK) {
            LOG_INFO("ZEGetNVRam failed (0x%x) (%s)", result, zelErrorText(result));
            device->close();
            return CNA_STATUS_SYSTEM_CALL_FAILED;
        }
    }
    // Has to come after the reads above, since it compares other devices with the node and port 0
    // records filled there.
    status = locateFunctionRun(device);
    if (status != CNA_STATUS_OK) device->close();
    return status;
}

// Goes through all devices without stopping, so functions that are not next to each other are
// counted too, unlike in locateFunctionRun.
uint32_t countAdapterFunctions(const char* serial) {
    uint32_t count = 0;
    scanCnaDevices([&](const CnaDevice& device) {
        if (sameSerialText(device.serial, serial)) ++count;
        return false;
    });
    return count;
}

}  // namespace cna

namespace cna::device {

uint32_t getNumberOfAdapters(uint32_t* adapterCount) {
    LOG_DEBUG("cnaGetNumberOfAdapters()");
    uint32_t status = initAdapterNumbers();
    if (status != CNA_STATUS_OK) return status;
    // Holds each serial number once, in the order found. For devices with serials A, A, B, A the
    // second is skipped, the last is logged as a duplicate, and the count is 2.
    std::vector<std::string> counted;
    // Starting with a text that is not empty lets a first device with an empty serial number count
    // as new.
    std::string previous = kInitialSerial;
    scanCnaDevices([&](const CnaDevice& device) {
        // Neighbouring functions of one adapter leave here, before the list is searched.
        if (previous == device.serial) return false;
        char model[33] = {};
        std::memcpy(model, device.node.model, 32);
        size_t match = 0;
        while (match < counted.size() && counted[match] != device.serial) ++match;
        if (match < counted.size()) {
            LOG_DEBUG("Duplicate Adapter(thisDevIndex=%d, matchDevIndex=%d) serialNo = \"%s\", model=%s",
                      static_cast<int>(device.deviceNumber), static_cast<int>(match), device.serial, model);
        } else {
            LOG_DEBUG("New Adapter(devIndex=%d) serialNoChange from \"%s\" to \"%s\", model=%s",
                      static_cast<int>(device.deviceNumber), previous.c_str(), device.serial, model);
            // At most 32 adapters are counted; a further one is logged as new but not added.
            if (counted.size() < 32) counted.emplace_back(device.serial);
        }
        previous = device.serial;
        return false;
    });
    *adapterCount = static_cast<uint32_t>(counted.size());
    return CNA_STATUS_OK;
}

uint32_t openAdapter(uint32_t adapterPosition, CNA_HANDLE* adapterHandle) {
    uint32_t status = initAdapterNumbers();
    if (status != CNA_STATUS_OK) return status;
    std::string previous;
    // Tells "no device seen yet" apart from a device whose serial number is empty.
    bool first = true;
    uint32_t position = 0;
    // Remains the answer if the scan ends before reaching the wanted position.
    status = CNA_STATUS_OUT_OF_RANGE;
    scanCnaDevices([&](const CnaDevice& device) {
        if (!first && previous == device.serial) return false;
        // The position moves on only when the serial number changes from one device to the next:
        // A, A, B puts A at 0 and B at 1, and the first device of each is the one opened.
        if (!first) ++position;
        first = false;
        previous = device.serial;
        if (position != adapterPosition) return false;
        status = addDeviceAdapterHandle(device.serial, device.deviceNumber, adapterHandle);
        // The scan stops even if the handle could not be added; that status is what the caller
        // gets.
        return true;
    });
    return status;
}

uint32_t openAdapterByMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* adapterHandle, uint32_t* portNumber) {
    uint32_t status = initAdapterNumbers();
    if (status != CNA_STATUS_OK) return status;
    std::string previous;
    uint32_t portPosition = 0;
    status = CNA_STATUS_NOT_FOUND;
    scanCnaDevices([&](const CnaDevice& device) {
        // The port number is the device's place among neighbours with the same serial number: A,
        // A, B gives ports 0, 1, 0.
        if (previous != device.serial) portPosition = 0;
        previous = device.serial;
        // Counted before the address is read, so a device whose read fails still uses up its
        // number and the next one is not shifted.
        uint32_t port = portPosition++;
        CNA_MACADDR mac{};
        if (getDevicePhysMacAddr(zelLibrary(), device.handle, port, &mac) != CNA_STATUS_OK) return false;
        if (!sameMac(mac, macAddress)) return false;
        status = addDeviceAdapterHandle(device.serial, device.deviceNumber, adapterHandle);
        // The caller's port number is written only together with a valid handle.
        if (status == CNA_STATUS_OK) *portNumber = port;
        return true;
    });
    return status;
}

uint32_t openAdapterByWWN(CNA_WWN nodeWWN, CNA_HANDLE* adapterHandle) {
    uint32_t status = initAdapterNumbers();
    if (status != CNA_STATUS_OK) return status;
    status = CNA_STATUS_NOT_FOUND;
    scanCnaDevices([&](const CnaDevice& device) {
        // Compares the raw bytes of the node name; the first device that matches is taken and the
        // scan ends.
        if (std::memcmp(device.node.nodeWwn, nodeWWN.bytes, sizeof nodeWWN.bytes) != 0) return false;
        status = addDeviceAdapterHandle(device.serial, device.deviceNumber, adapterHandle);
        return true;
    });
    return status;
}

}  // namespace cna::device
