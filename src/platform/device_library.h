// The vendor device library (libtvzel.so), loaded at run time by name.
//
// Search order: the executable's directory, the system directory, then the
// dynamic linker's normal search. A library found once stays loaded for the
// life of the process (its operations may be in use on other threads). When
// none is found the host simply has no devices: every operation answers
// ZE_STATUS_NO_DEVICE and no device opens.
//
// The optional entry ZEAppUpdateOptionRomEx is not part of the table: it is
// looked up by name at each use (appUpdateOptionRomEx).
#pragma once

#include <cstdint>
#include <string>

#include "platform/tvzel_api.h"

namespace cna {

namespace platform {

struct DeviceLibrary {
    std::string path;  // where it was loaded from; empty: not found
    ZE_OPEN_DEVICE_FN openDevice;
    ZE_CLOSE_DEVICE_FN closeDevice;
    ZE_GET_ERROR_STRING_FN getErrorString;
    ZE_GET_NODE_PROPERTY_FN getNodeProperty;
    ZE_GET_PORT_PROPERTY_FN getPortProperty;
    ZE_GET_CHIP_PROPERTY_FN getChipProperty;
    ZE_GET_DRIVER_PROPERTY_FN getDriverProperty;
    ZE_GET_STATISTICS_FN getStatistics;
    ZE_GET_BEACON_CONTROL_FN getBeaconControl;
    ZE_GET_NVRAM_FN getNVRam;
    ZE_GET_VARIABLE_VALUE_FN getVariableValue;
    ZE_GET_OPTION_ROM_LAYOUT_FN getOptionRomLayout;
    ZE_GET_OPTION_ROM_EX_FN getOptionRomEx;
    ZE_GET_OPTION_ROM_OFFSET_FN getOptionRomOffset;
    ZE_UPDATE_OPTION_ROM_FN updateOptionRomEx2;
    ZE_RUN_DIAG_LOOPBACK_FN runDiagLoopback;
    void* module = nullptr;  // the dlopen handle; null for the empty table

    bool present() const { return module != nullptr; }
};

// The device library for these directories (empty ones are skipped). Never
// null: without a library, the table of an empty host. `problem`, when
// given, receives why a candidate that exists could not be used.
const DeviceLibrary& deviceLibrary(const std::string& executableDirectory, const std::string& systemDirectory,
                                   std::string* problem = nullptr);

// The optional entry of a loaded library, looked up now; null when the
// library has none (or none is loaded).
ZE_UPDATE_OPTION_ROM_FN appUpdateOptionRomEx(const DeviceLibrary& library);

// A device opened through the library, closed when the object goes.
class DeviceHandle {
public:
    explicit DeviceHandle(const DeviceLibrary& library) : library_(library) {}
    ~DeviceHandle() { close(); }
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;

    uint32_t open(uint32_t deviceNumber);
    void close();
    bool isOpen() const { return open_; }
    ZE_HANDLE get() const { return handle_; }

private:
    const DeviceLibrary& library_;
    ZE_HANDLE handle_ = 0;
    bool open_ = false;
};

}  // namespace platform

}  // namespace cna
