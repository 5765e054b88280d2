// Normal operation of the adapters: the device scan of the vendor device
// library, the numbering pass, the handle resolution, the NIC driver test,
// the flash-update device record, and the normal branches of the adapter
// exports.
#pragma once

#include <cstdint>
#include <functional>

#include "cnaAdapters.h"
#include "netzelapi.h"
#include "platform/device_library.h"

namespace cna {

// The device library of this process (found through the executable and
// system directories), as the current export call sees it (see
// device/deviceCallCache.h).
const platform::DeviceLibrary& zelLibrary();

// The text of a device library status, for log lines.
const char* zelErrorText(uint32_t status);

// True when the chip record of the open device reads and names the FCoE
// function (device ID 0x7321).
bool isCnaDevice(ZE_HANDLE device);

// The node record's serial number, cut to 31 characters; "invalid sn" when
// any of them is not printable.
void getSerialNumber(const ZE_NODE_PROPERTY& node, char (&serial)[32]);

// One adapter function met by the device scan.
struct CnaDevice {
    uint32_t deviceNumber = 0;
    ZE_HANDLE handle = 0;  // open while the visitor runs
    ZE_NODE_PROPERTY node{};
    char serial[32] = {};
};

// Opens the devices 0 to `lastDevice` in turn and hands each adapter
// function (node record readable, isCnaDevice) to `visit`, which returns
// true to end the scan. Devices that do not open are skipped.
void scanCnaDevices(const std::function<bool(const CnaDevice&)>& visit, uint32_t lastDevice = 31);

// The normal half of initAdapterNumbers: numbers every adapter and logs
// its "ADAPTER:" line.
void numberDeviceAdapters();

// The normal half of getAdapterIndex, for an adapter record.
uint32_t findAdapterDevice(uint32_t adapterHandle, AdapterRecord& record, uint32_t* deviceNumber);

// Whether the NIC driver is installed and bound to an adapter function.
bool isNicDriverInstalled();

// The device record the flash update works on. loadZELDevice leaves the
// device open; ZelDevice closes it when it goes.
struct ZelDevice {
    uint32_t reserved = 0;
    ZE_HANDLE deviceHandle = 0;
    uint32_t deviceNumber = 0;
    ZE_CHIP_PROPERTY chip{};
    ZE_DRIVER_PROPERTY driver{};
    ZE_NODE_PROPERTY node{};
    ZE_PORT_PROPERTY port0{};
    ZE_STATISTICS statistics{};
    uint32_t zero[2] = {};
    uint8_t nvramRegion2[ZE_NVRAM_SIZE] = {};
    uint8_t nvramRegion1[ZE_NVRAM_SIZE] = {};
    uint32_t beaconState = 0;
    uint32_t functionCount = 0;
    uint32_t functionPosition = 0;  // from 1
    bool open = false;

    ZelDevice() = default;
    ZelDevice(const ZelDevice&) = delete;
    ZelDevice& operator=(const ZelDevice&) = delete;
    ~ZelDevice();
    void close();
};
uint32_t loadZELDevice(uint32_t adapterHandle, ZelDevice* device);

// The number of adapter functions among devices 0 to 31 with that serial.
uint32_t countAdapterFunctions(const char* serial);

}  // namespace cna

namespace cna::device {

uint32_t getNumberOfAdapters(uint32_t* adapterCount);
uint32_t openAdapter(uint32_t adapterPosition, CNA_HANDLE* adapterHandle);
uint32_t openAdapterByMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* adapterHandle, uint32_t* portNumber);
uint32_t openAdapterByWWN(CNA_WWN nodeWWN, CNA_HANDLE* adapterHandle);

}  // namespace cna::device
