// The device library as one export call sees it. Within the outermost
// export call, a device is opened once and its records (node, chip, port
// records, the flash layout and regions) are read once: the nested lookups
// of a composite call (an adapter's ports, a port's properties) all resolve
// the same devices, and each would otherwise open and read them again. The
// devices are closed and the reads forgotten when the call ends, so the next
// call sees the devices as they are then. A write through the library
// forgets what was read of that device.
#pragma once

#include "platform/device_library.h"

namespace cna {

// Opened by the export shape around every export call; nests.
class DeviceCallScope {
public:
    DeviceCallScope();
    ~DeviceCallScope();
    DeviceCallScope(const DeviceCallScope&) = delete;
    DeviceCallScope& operator=(const DeviceCallScope&) = delete;
};

// A number of the outermost export call running on this thread, different
// for every call; 0 outside a call. Lets a composite call keep an answer it
// worked out for the rest of that call.
uint64_t deviceCallNumber();

// The table to use for `library` on this thread: inside a call scope the
// caching one (for a library that is present), otherwise `library` itself.
const platform::DeviceLibrary& deviceLibraryInCall(const platform::DeviceLibrary& library);

// The optional region write of `library`, forgetting what the call read of
// the device it writes; null when the library has none.
ZE_UPDATE_OPTION_ROM_FN appUpdateOptionRomInCall(const platform::DeviceLibrary& library);

}  // namespace cna
