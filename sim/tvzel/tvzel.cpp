// libtvzel.so: the adapter maker's device library, simulated over the
// machine NETZELAPI_HOST names. Each port of the machine is one FCoE
// function, numbered by its device number, and may show a NIC function too.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <type_traits>

#include "device_access.h"
#include "host/store.h"
#include "tvzel_api.h"

// C linkage and default visibility let a program find an operation by its plain name at run time.
// The operations that fill a record for a handle share one path: arguments that need no device are
// checked first, then the body runs inside guarded, resolves the handle into a Device for this
// call alone, and copies from its snapshot or flash regions.
#define TVZEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using tvzel::Device;

// An exception must not leave an extern "C" function for a caller that may not be C++, so whatever
// the body throws, such as std::bad_alloc, becomes a status. A record the body had begun to fill
// keeps what was written before the throw.
template <typename F>
uint32_t guarded(F&& body) {
    try {
        return body();
    } catch (...) {
        return ZE_STATUS_DEVICE_FAILED;
    }
}

// Going through "%s" keeps percent signs in the text literal. A text that is too long is cut to
// size - 1 characters and still terminated: with size 4, "1.2.3" becomes "1.2".
void copyText(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

// The device a handle names, unless the call is given a fault.
uint32_t deviceFor(uint32_t handle, const char* what, Device* device) {
    // Resolving comes first because the fault lookup needs the device, so a bad handle is reported
    // before a fault set for the call. A fault value other than ZE_OK ends the call as its result.
    uint32_t status = tvzel::resolve(handle, device);
    if (status != ZE_OK) return status;
    return tvzel::callFault(*device, what).value_or(ZE_OK);
}

// Major and minor of the boot image of `codeType` in a chain.
bool bootVersion(std::span<const uint8_t> chain, uint8_t codeType, uint8_t* major, uint8_t* minor) {
    // Walks the images front to back. Each starts with 55 AA and holds at 0x18 the little-endian
    // offset of its PCIR structure, counted from the start of that image and not of the chain.
    // *major and *minor are written only when a matching image is found.
    size_t at = 0;
    // An image needs 0x1A bytes for the pointer at 0x18 and 0x19 to be readable. The guard ends
    // the walk after 16 images, however long the chain is.
    for (int guard = 0; guard < 16 && at + 0x1A <= chain.size(); ++guard) {
        if (chain[at] != 0x55 || chain[at + 1] != 0xAA) return false;
        size_t pcir = at + (chain[at + 0x18] | chain[at + 0x19] << 8);
        // The highest field read below is at pcir + 0x15, hence 0x16 bytes. The size test must
        // stand before memcmp, which would otherwise read past the span.
        if (pcir + 0x16 > chain.size() || std::memcmp(&chain[pcir], "PCIR", 4) != 0) return false;
        if (chain[pcir + 0x14] == codeType) {
            *major = chain[pcir + 0x13];
            *minor = chain[pcir + 0x12];
            return true;
        }
        // Bit 7 of the indicator byte marks the last image, so whatever follows it in the region
        // is not looked at.
        if (chain[pcir + 0x15] & 0x80) return false;
        // The length counts units of 512 bytes: the bytes 80 00 give 128 units, so the next image
        // starts 65536 bytes further on. A length of zero would keep the walk on the same image,
        // hence the return below.
        size_t length = 512u * (chain[pcir + 0x10] | chain[pcir + 0x11] << 8);
        if (length == 0) return false;
        at += length;
    }
    return false;
}

// Sets nothing unless major and minor are both there; a missing third number stays 0, so "5.02"
// gives 5, 2 and 0. The flag is or-ed in, so the caller must have cleared the record before.
void firmwareNumbers(const std::string& text, ZE_NODE_PROPERTY* node) {
    unsigned a = 0, b = 0, c = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u", &a, &b, &c) >= 2) {
        node->firmwareMajor = static_cast<uint8_t>(a);
        node->firmwareMinor = static_cast<uint8_t>(b);
        node->firmwareSub = static_cast<uint8_t>(c);
        node->versionValid |= ZE_VERSION_FIRMWARE;
    }
}

// NVRAM region 1: "NVR1", a u16 count at 4, then entries of u16 variable,
// u16 length 4, u32 value from offset 8. Region 2 holds the port's MACs.
void nvramRegion1(const Device& device, uint8_t* out) {
    // The high bytes of the count (offset 5) and of each entry's length (entry + 3) are not
    // written here, so the buffer must be cleared beforehand, as ZEGetNVRam does.
    std::memcpy(out, "NVR1", 4);
    const uint32_t values[][2] = {
        {1, device.adapter->chipRevision},
        {127, device.adapter->ssvid},
        {128, device.adapter->ssdid},
        {129, static_cast<uint32_t>(device.snapshot->host().portsOf(device.adapter->id).size())}};
    out[4] = static_cast<uint8_t>(std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) {
        // The last entry, variable 129, starts at 8 + 8 * 3 = 32 with the bytes 81 00 04 00, and
        // its port count lies at 36.
        uint8_t* entry = out + 8 + 8 * i;
        entry[0] = static_cast<uint8_t>(values[i][0]);
        entry[1] = static_cast<uint8_t>(values[i][0] >> 8);
        entry[2] = 4;
        std::memcpy(entry + 4, &values[i][1], 4);
    }
}

void nvramRegion2(const Device& device, uint8_t* out) {
    std::memcpy(out, "NVR2", 4);
    std::memcpy(out + 8, device.port->mac.data(), 6);
    std::memcpy(out + 16, device.port->wwpn.data(), 8);
}

// The version texts of the node record. A region written since the flash
// was made carries its own version in its image header, and the node
// reports that one; an unchanged flash agrees with the model.
struct NodeVersions {
    std::string version1, version2, optionRom, firmware;
};

// Starts from the model's texts and replaces them in pairs: region 0x01 decides version1 and
// firmware, region 0x2E version2 and optionRom. A region that cannot be read, or whose header
// yields an empty version, leaves the model's texts, so a flash fault does not make the node query
// fail.
NodeVersions nodeVersions(const Device& d) {
    const sim::Adapter& a = *d.adapter;
    NodeVersions v{a.nodeVersion1, a.nodeVersion2, a.optionRomVersion, a.firmwareVersion};
    tvzel::RegionView region;
    if (tvzel::readRegion(d, 0x01, &region) == ZE_OK) {
        std::string flash = sim::firmwareHeaderVersion(region.bytes.data(), region.bytes.size());
        // The comparison is with firmwareVersion, which the adapter holds apart from nodeVersion1:
        // while the flash agrees with the model, version1 keeps its own text even if that differs.
        if (!flash.empty() && flash != a.firmwareVersion) v.version1 = v.firmware = flash;
    }
    if (tvzel::readRegion(d, 0x2E, &region) == ZE_OK) {
        std::string flash = sim::bootHeaderVersion(region.bytes.data(), region.bytes.size());
        if (!flash.empty() && flash != a.optionRomVersion) v.version2 = v.optionRom = flash;
    }
    return v;
}

// Returns string literals, so the pointer must not be freed and stays valid while the library is
// loaded. A status outside the list, which a fault value can produce, gets the default text.
const char* errorText(uint32_t status) {
    switch (status) {
    case ZE_OK:
        return "Success";
    case ZE_STATUS_INVALID_PARAMETER:
        return "Invalid parameter";
    case ZE_STATUS_NO_DEVICE:
        return "No such device";
    case ZE_STATUS_INVALID_HANDLE:
        return "Invalid device handle";
    case ZE_STATUS_NO_PORT:
        return "No such port";
    case ZE_STATUS_BUFFER_TOO_SMALL:
        return "Buffer size does not fit the region";
    case ZE_STATUS_NO_REGION:
        return "No such flash region";
    case ZE_STATUS_READ_FAILED:
        return "Flash read failed";
    case ZE_STATUS_WRITE_FAILED:
        return "Flash write failed";
    case ZE_STATUS_NO_MACHINE:
        return "Device access unavailable";
    case ZE_STATUS_DEVICE_FAILED:
        return "Device request failed";
    case ZE_STATUS_TOO_MANY_HANDLES:
        return "Too many open devices";
    case ZE_STATUS_MPI_RESETTING:
        return "Management processor is resetting, retry";
    default:
        return "Unknown error";
    }
}

}  // namespace

namespace {

std::atomic<uint64_t> gDeviceOpens{0};

}  // namespace

// Not an operation of the device library: what the simulated one counts,
// for measurements (device opens, and parses of the machine file by this
// library's own reader).
TVZEL_EXPORT void tvzelSimCounters(uint64_t* deviceOpens, uint64_t* machineParses) {
    if (deviceOpens != nullptr) *deviceOpens = gDeviceOpens.load(std::memory_order_relaxed);
    if (machineParses != nullptr) *machineParses = sim::HostStore::snapshotParseCount();
}

TVZEL_EXPORT uint32_t ZEOpenDevice(uint32_t deviceNumber, ZE_HANDLE* handle) {
    if (handle == nullptr) return ZE_STATUS_INVALID_PARAMETER;
    // Counted before the attempt, so an open that fails counts too. Relaxed order is enough
    // because the count guards no other data.
    gDeviceOpens.fetch_add(1, std::memory_order_relaxed);
    return guarded([&] { return tvzel::openDevice(deviceNumber, handle); });
}

TVZEL_EXPORT uint32_t ZECloseDevice(ZE_HANDLE handle) {
    return guarded([&] { return tvzel::closeDevice(handle); });
}

TVZEL_EXPORT const char* ZEGetErrorString(uint32_t status) { return errorText(status); }

TVZEL_EXPORT uint32_t ZEGetHbaDeviceNodeProperty(ZE_HANDLE handle, ZE_NODE_PROPERTY* node) {
    if (node == nullptr) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "node", &d)) return status;
        // An unreadable node blocks only the FCoE function; a NIC handle of the same port still
        // gets the record.
        if (!d.nic && !d.port->nodeReadable) return ZE_STATUS_DEVICE_FAILED;
        // The code below depends on this clearing: version flags are or-ed in, the serial is
        // copied without a terminator, and version numbers that are not found stay 0.
        std::memset(node, 0, sizeof *node);
        const sim::Adapter& a = *d.adapter;
        std::memcpy(node->nodeWwn, a.nodeWwn.data(), 8);
        copyText(node->manufacturer, sizeof node->manufacturer, a.manufacturer);
        copyText(node->model, sizeof node->model, a.model);
        // The serial fills its 32 bytes without a terminator when it is that long.
        std::memcpy(node->serialNumber, a.serial.data(), std::min(a.serial.size(), sizeof node->serialNumber));
        // Taken once, so that the version texts and the numbers parsed from the firmware text
        // further down agree.
        const NodeVersions versions = nodeVersions(d);
        copyText(node->version1, sizeof node->version1, versions.version1);
        copyText(node->version2, sizeof node->version2, versions.version2);
        copyText(node->optionRomVersion, sizeof node->optionRomVersion, versions.optionRom);
        copyText(node->firmwareVersion, sizeof node->firmwareVersion, versions.firmware);
        node->portCount = static_cast<uint32_t>(d.snapshot->host().portsOf(a.id).size());
        node->nodeKind = ZE_NODE_KIND_PHYSICAL;
        // The override is looked up with the adapter's id and serial. Base 0 lets strtoul take
        // decimal and 0x forms, so "16" and "0x10" both give 16.
        if (const std::string* kind = d.faults().find("zel.node-kind", {{a.id, a.serial}}))
            node->nodeKind = static_cast<uint32_t>(std::strtoul(kind->c_str(), nullptr, 0));
        firmwareNumbers(versions.firmware, node);
        tvzel::RegionView boot;
        // Code type 3 is the EFI image. The valid flag is set only when the read and the walk both
        // succeed, which lets a caller tell version 0.0 from no image.
        if (tvzel::readRegion(d, 0x2E, &boot) == ZE_OK && bootVersion(boot.bytes, 3, &node->efiMajor, &node->efiMinor))
            node->versionValid |= ZE_VERSION_EFI;
        if (tvzel::readRegion(d, 0x07, &boot) == ZE_OK &&
            bootVersion(boot.bytes, 1, &node->fcodeMajor, &node->fcodeMinor))
            node->versionValid |= ZE_VERSION_FCODE;
        return ZE_OK;
    });
}

TVZEL_EXPORT uint32_t ZEGetHbaDevicePortProperty(ZE_HANDLE handle, uint32_t port, ZE_PORT_PROPERTY* record) {
    if (record == nullptr) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "port", &d)) return status;
        // A function carries one port: its own.
        if (port != 0) return ZE_STATUS_NO_PORT;
        std::memset(record, 0, sizeof *record);
        std::memcpy(record->portWwn, d.port->wwpn.data(), 8);
        std::memcpy(record->fcoeMac, d.port->fcoeMac.data(), 6);
        record->portIndex = d.port->index;
        record->linkUp = d.port->linkUp ? 1 : 0;
        record->fcoeVlan = d.port->fcoeVlan;
        return ZE_OK;
    });
}

// A port with index 1 on an adapter of two ports shows function 1 through its FCoE handle and 1 +
// 2 = 3 through its NIC handle. The record is not cleared first, so a field without an assignment
// here would keep the caller's bytes.
TVZEL_EXPORT uint32_t ZEGetHbaDeviceChipProperty(ZE_HANDLE handle, ZE_CHIP_PROPERTY* chip) {
    if (chip == nullptr) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "chip", &d)) return status;
        chip->deviceId = d.nic ? 0x7320 : 0x7321;
        chip->vendorId = 0x1D6A;
        chip->chipRevision = d.adapter->chipRevision;
        chip->subsystemVendorId = static_cast<uint16_t>(d.adapter->ssvid);
        chip->subsystemDeviceId = static_cast<uint16_t>(d.adapter->ssdid);
        chip->pciBus = d.adapter->pciBus;
        chip->pciDevice = 0;
        // The NIC functions follow the FCoE functions on the bus.
        chip->pciFunction =
            d.port->index + (d.nic ? static_cast<uint32_t>(d.snapshot->host().portsOf(d.adapter->id).size()) : 0);
        return ZE_OK;
    });
}

TVZEL_EXPORT uint32_t ZEGetHbaDeviceDriverProperty(ZE_HANDLE handle, ZE_DRIVER_PROPERTY* driver) {
    if (driver == nullptr) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "driver", &d)) return status;
        std::memset(driver, 0, sizeof *driver);
        // The driver belongs to the host and not to an adapter or port; the handle serves only to
        // reach the snapshot and for the fault lookup.
        const sim::NicDriver& nic = d.snapshot->host().nicDriver;
        copyText(driver->name, sizeof driver->name, nic.description);
        copyText(driver->version, sizeof driver->version, nic.version);
        copyText(driver->date, sizeof driver->date, nic.date);
        driver->ndisVersion = nic.ndisVersion;
        return ZE_OK;
    });
}

TVZEL_EXPORT uint32_t ZEGetStatistics(ZE_HANDLE handle, ZE_STATISTICS* statistics) {
    if (statistics == nullptr) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "statistics", &d)) return status;
        std::memset(statistics, 0, sizeof *statistics);
        // The meaning of xgmac lies in its index order: sent frames, received frames, sent bytes,
        // received bytes.
        statistics->txFrames = d.port->xgmac[0];
        statistics->rxFrames = d.port->xgmac[1];
        statistics->txBytes = d.port->xgmac[2];
        statistics->rxBytes = d.port->xgmac[3];
        statistics->rxErrors = d.port->rxErrors;
        statistics->txErrors = d.port->txErrors;
        return ZE_OK;
    });
}

TVZEL_EXPORT uint32_t ZEGetBeaconControl(ZE_HANDLE handle, ZE_BEACON_CONTROL* beacon) {
    if (beacon == nullptr) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "beacon", &d)) return status;
        std::memset(beacon, 0, sizeof *beacon);
        // The identify light the NIC utility's blink commands switch.
        beacon->state = d.port->beacon ? 1u : 0u;
        return ZE_OK;
    });
}

TVZEL_EXPORT uint32_t ZEGetNVRam(ZE_HANDLE handle, uint32_t instance, uint32_t region, void* buffer, uint32_t size) {
    // A buffer larger than ZE_NVRAM_SIZE is accepted, but only its first ZE_NVRAM_SIZE bytes are
    // written.
    if (buffer == nullptr || instance != 0 || size < ZE_NVRAM_SIZE) return ZE_STATUS_INVALID_PARAMETER;
    if (region != ZE_NVRAM_REGION_1 && region != ZE_NVRAM_REGION_2) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "nvram", &d)) return status;
        auto* out = static_cast<uint8_t*>(buffer);
        // Both region writers skip bytes that are meant to be zero and depend on this clearing.
        std::memset(out, 0, ZE_NVRAM_SIZE);
        if (region == ZE_NVRAM_REGION_1)
            nvramRegion1(d, out);
        else
            nvramRegion2(d, out);
        return ZE_OK;
    });
}

// Looks the variable up in a region 1 buffer such as ZEGetNVRam fills, not in the device; the
// handle only supplies a status and the fault lookup. No size is passed, so the buffer must hold
// ZE_NVRAM_SIZE bytes.
TVZEL_EXPORT uint32_t ZEGetVariableValue(ZE_HANDLE handle, const void* nvramRegion1, uint32_t variable,
                                         uint32_t* value) {
    if (nvramRegion1 == nullptr || value == nullptr) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "variable", &d)) return status;
        const auto* in = static_cast<const uint8_t*>(nvramRegion1);
        if (std::memcmp(in, "NVR1", 4) != 0) return ZE_STATUS_INVALID_PARAMETER;
        uint32_t count = in[4] | in[5] << 8;
        // The count comes from the caller's buffer and can be as high as 65535, so the second test
        // keeps each whole entry within ZE_NVRAM_SIZE.
        for (uint32_t i = 0; i < count && 8 + 8 * (i + 1) <= ZE_NVRAM_SIZE; ++i) {
            const uint8_t* entry = in + 8 + 8 * i;
            // The first match wins: variable 129 as written by nvramRegion1 matches at i = 3,
            // offset 32. When nothing matches, *value is left untouched.
            if (static_cast<uint32_t>(entry[0] | entry[1] << 8) != variable) continue;
            std::memcpy(value, entry + 4, 4);
            return ZE_OK;
        }
        return ZE_STATUS_INVALID_PARAMETER;
    });
}

TVZEL_EXPORT uint32_t ZEGetOptionRomLayout(ZE_HANDLE handle, uint32_t instance, ZE_OPTION_ROM_LAYOUT* layout) {
    if (layout == nullptr || instance != 0) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "layout", &d)) return status;
        std::vector<sim::FlashRegion> regions;
        if (uint32_t status = tvzel::regionList(d, &regions)) return status;
        // count is read as the room in entries before it is overwritten with the number of
        // regions. With room for 4 and 10 regions, 4 entries are filled, count becomes 10 and the
        // status is still ZE_OK, so the caller must compare the two.
        const uint32_t capacity = layout->count;
        for (size_t i = 0; i < regions.size() && i < capacity; ++i)
            layout->entries[i] = ZE_OPTION_ROM_ENTRY{regions[i].code, regions[i].length};
        layout->count = static_cast<uint32_t>(regions.size());
        return ZE_OK;
    });
}

TVZEL_EXPORT uint32_t ZEGetOptionRomEx(ZE_HANDLE handle, uint32_t instance, void* buffer, uint32_t size,
                                       uint32_t regionCode) {
    // Codes above 0xFF are refused because the cast below would fold them onto another region:
    // 0x146 would read 0x46.
    if (buffer == nullptr || size == 0 || instance != 0 || regionCode > 0xFF) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = tvzel::resolve(handle, &d)) return status;
        // The view must live until the copy is done, since its bytes point into the image or the
        // altered copy it holds.
        tvzel::RegionView view;
        if (uint32_t status = tvzel::readRegion(d, static_cast<uint8_t>(regionCode), &view)) return status;
        // Room beyond the region is cleared; a smaller buffer gets the start.
        size_t copied = std::min<size_t>(size, view.bytes.size());
        std::memcpy(buffer, view.bytes.data(), copied);
        std::memset(static_cast<uint8_t*>(buffer) + copied, 0, size - copied);
        return ZE_OK;
    });
}

TVZEL_EXPORT uint32_t ZEGetOptionRomOffset(ZE_HANDLE handle, uint32_t instance, void* buffer, uint32_t size,
                                           uint32_t flashOffset) {
    if (buffer == nullptr || size == 0 || instance != 0) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = tvzel::resolve(handle, &d)) return status;
        // No range check is made here: offset and size go on as given, and the status of
        // readOffset is the result.
        return tvzel::readOffset(d, flashOffset, size, static_cast<uint8_t*>(buffer));
    });
}

TVZEL_EXPORT uint32_t ZEUpdateOptionRomEx2(ZE_HANDLE handle, uint32_t instance, const void* buffer, uint32_t size,
                                           uint32_t regionCode) {
    if (buffer == nullptr || size == 0 || instance != 0 || regionCode > 0xFF) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = tvzel::resolve(handle, &d)) return status;
        // The size is not compared with the region here; the status of writeRegion is the result.
        return tvzel::writeRegion(d, static_cast<uint8_t>(regionCode), static_cast<const uint8_t*>(buffer), size);
    });
}

#ifndef TVZEL_WITHOUT_APP_UPDATE
// The same write under a second name. A build with TVZEL_WITHOUT_APP_UPDATE defined lacks the
// symbol, so a caller that looks it up at run time must be ready not to find it.
TVZEL_EXPORT uint32_t ZEAppUpdateOptionRomEx(ZE_HANDLE handle, uint32_t instance, const void* buffer, uint32_t size,
                                             uint32_t regionCode) {
    return ZEUpdateOptionRomEx2(handle, instance, buffer, size, regionCode);
}
#endif

// No frames are moved: the result follows from frameCount and the link state alone.
TVZEL_EXPORT uint32_t ZERunDiagLoopback(ZE_HANDLE handle, uint32_t instance, uint16_t pattern, uint32_t frameCount,
                                        uint16_t frameSize, uint32_t timeoutMs, uint16_t mode, uint16_t flags,
                                        ZE_DIAG_LOOPBACK_RESULT* result) {
    (void)pattern, (void)frameSize, (void)timeoutMs, (void)mode, (void)flags;
    if (result == nullptr || instance != 0) return ZE_STATUS_INVALID_PARAMETER;
    return guarded([&] {
        Device d;
        if (uint32_t status = deviceFor(handle, "diag", &d)) return status;
        std::memset(result, 0, sizeof *result);
        // With frameCount 100 and no link, 100 are sent, 0 received, errors is 100 and status is
        // 1. The call still returns ZE_OK: the outcome of the test is in the record.
        result->framesSent = frameCount;
        // The loopback is internal to the adapter, but a port without link
        // has its MAC held in reset and returns nothing.
        result->framesReceived = d.port->linkUp ? frameCount : 0;
        result->status = d.port->linkUp ? 0 : 1;
        result->errors = frameCount - result->framesReceived;
        return ZE_OK;
    });
}

// The operations have the types the loader resolves them as.
static_assert(std::is_same_v<decltype(&ZEOpenDevice), ZE_OPEN_DEVICE_FN>);
// Changing a signature above without its matching function type stops the build here, instead of
// letting a call go through a pointer of the wrong type.
static_assert(std::is_same_v<decltype(&ZECloseDevice), ZE_CLOSE_DEVICE_FN>);
static_assert(std::is_same_v<decltype(&ZEGetErrorString), ZE_GET_ERROR_STRING_FN>);
static_assert(std::is_same_v<decltype(&ZEGetHbaDeviceNodeProperty), ZE_GET_NODE_PROPERTY_FN>);
static_assert(std::is_same_v<decltype(&ZEGetHbaDevicePortProperty), ZE_GET_PORT_PROPERTY_FN>);
static_assert(std::is_same_v<decltype(&ZEGetHbaDeviceChipProperty), ZE_GET_CHIP_PROPERTY_FN>);
static_assert(std::is_same_v<decltype(&ZEGetHbaDeviceDriverProperty), ZE_GET_DRIVER_PROPERTY_FN>);
static_assert(std::is_same_v<decltype(&ZEGetStatistics), ZE_GET_STATISTICS_FN>);
static_assert(std::is_same_v<decltype(&ZEGetBeaconControl), ZE_GET_BEACON_CONTROL_FN>);
static_assert(std::is_same_v<decltype(&ZEGetNVRam), ZE_GET_NVRAM_FN>);
static_assert(std::is_same_v<decltype(&ZEGetVariableValue), ZE_GET_VARIABLE_VALUE_FN>);
static_assert(std::is_same_v<decltype(&ZEGetOptionRomLayout), ZE_GET_OPTION_ROM_LAYOUT_FN>);
static_assert(std::is_same_v<decltype(&ZEGetOptionRomEx), ZE_GET_OPTION_ROM_EX_FN>);
static_assert(std::is_same_v<decltype(&ZEGetOptionRomOffset), ZE_GET_OPTION_ROM_OFFSET_FN>);
static_assert(std::is_same_v<decltype(&ZEUpdateOptionRomEx2), ZE_UPDATE_OPTION_ROM_FN>);
static_assert(std::is_same_v<decltype(&ZERunDiagLoopback), ZE_RUN_DIAG_LOOPBACK_FN>);
