/*
 * Answers device library calls from a per-thread cache that lasts as long as the outermost
 * DeviceCallScope. deviceLibraryInCall hands out a table of wrappers, which reach the real library
 * through tCall.real, serve repeated opens and record reads from tCall, and pass the rest on.
 * Writes and the loopback diagnostic drop a device's cached reads before they run. When the
 * outermost scope ends, closeAll closes the devices and resets tCall.real to null, so the table
 * must be used only inside a scope, on the thread that obtained it there.
 */
#include "device/deviceCallCache.h"

#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace cna {

namespace {

// A record with the status its read returned, so a failed read is replayed with the same status
// instead of being tried again.
template <class Record>
struct Read {
    uint32_t status = ZE_OK;
    Record record{};
};

struct Bytes {
    uint32_t status = ZE_OK;
    std::vector<uint8_t> bytes;
};

// What one call read of one open device.
struct DeviceReads {
    std::optional<Read<ZE_NODE_PROPERTY>> node;
    std::optional<Read<ZE_CHIP_PROPERTY>> chip;
    std::map<uint32_t, Read<ZE_PORT_PROPERTY>> ports;
    std::map<uint32_t, Bytes> layouts;                       // by the capacity asked for
    std::map<std::pair<uint32_t, uint32_t>, Bytes> regions;  // by region code and size
};

struct OpenDevice {
    uint32_t status = ZE_OK;
    ZE_HANDLE handle = 0;
};

struct CallState {
    int depth = 0;
    uint64_t number = 0;
    // Borrowed, not owned. Null until the call first asks for a library, and null again after
    // closeAll.
    const platform::DeviceLibrary* real = nullptr;
    std::map<uint32_t, OpenDevice> opens;    // by device number
    std::map<ZE_HANDLE, DeviceReads> reads;  // by the handle of an open
};

// Being per thread, the cache needs no lock, and one thread never sees handles another has opened.
thread_local CallState tCall;
std::atomic<const platform::DeviceLibrary*> gCachingTable{nullptr};

// The opens hold one entry per device number, so a handle is closed once however many callers
// opened it. A null real means that no library was used in this call and nothing was opened.
void closeAll() {
    if (tCall.real != nullptr)
        for (auto& [number, device] : tCall.opens)
            if (device.status == ZE_OK) tCall.real->closeDevice(device.handle);
    tCall.opens.clear();
    tCall.reads.clear();
    tCall.real = nullptr;
}

// Only handles that this call's opens handed out are cached; any other is
// passed through as it is.
DeviceReads* readsOf(ZE_HANDLE handle) {
    auto found = tCall.reads.find(handle);
    return found == tCall.reads.end() ? nullptr : &found->second;
}

// Empties the entry but keeps it in the map. Erasing it would make closeDevice take the handle for
// a foreign one and close it at once, and closeAll would then close it a second time.
void forget(ZE_HANDLE handle) {
    if (DeviceReads* reads = readsOf(handle)) *reads = DeviceReads{};
}

uint32_t openDevice(uint32_t number, ZE_HANDLE* handle) {
    auto found = tCall.opens.find(number);
    // Failures are kept too: if device 5 does not open, later opens of 5 in this call return the
    // same status without another try, and *handle stays untouched.
    if (found == tCall.opens.end()) {
        OpenDevice device;
        device.status = tCall.real->openDevice(number, &device.handle);
        found = tCall.opens.emplace(number, device).first;
        // The empty entry marks the handle as one of this call's own, which is what readsOf looks
        // for.
        if (device.status == ZE_OK) tCall.reads[device.handle];
    }
    if (found->second.status == ZE_OK) *handle = found->second.handle;
    return found->second.status;
}

// Closed when the call ends.
uint32_t closeDevice(ZE_HANDLE handle) {
    // Several callers may share this handle, so a close is only acknowledged; really closing it
    // would leave the others with a dead handle.
    if (readsOf(handle) != nullptr) return ZE_OK;
    return tCall.real->closeDevice(handle);
}

const char* errorString(uint32_t status) { return tCall.real->getErrorString(status); }

template <class Record, class Call>
uint32_t cachedRecord(std::optional<Read<Record>>& slot, Record* out, Call call) {
    if (!slot) {
        Read<Record> read;
        std::memcpy(&read.record, out, sizeof read.record);  // the caller's cleared record goes in
        read.status = call(&read.record);
        slot = read;
    }
    // Runs after a fresh read as well as on a hit, whatever the status, so both leave the caller
    // with the same bytes.
    std::memcpy(out, &slot->record, sizeof *out);
    return slot->status;
}

uint32_t nodeProperty(ZE_HANDLE handle, ZE_NODE_PROPERTY* node) {
    DeviceReads* reads = readsOf(handle);
    if (reads == nullptr || node == nullptr) return tCall.real->getNodeProperty(handle, node);
    return cachedRecord(reads->node, node, [&](ZE_NODE_PROPERTY* r) { return tCall.real->getNodeProperty(handle, r); });
}

uint32_t chipProperty(ZE_HANDLE handle, ZE_CHIP_PROPERTY* chip) {
    DeviceReads* reads = readsOf(handle);
    if (reads == nullptr || chip == nullptr) return tCall.real->getChipProperty(handle, chip);
    return cachedRecord(reads->chip, chip, [&](ZE_CHIP_PROPERTY* r) { return tCall.real->getChipProperty(handle, r); });
}

uint32_t portProperty(ZE_HANDLE handle, uint32_t port, ZE_PORT_PROPERTY* record) {
    DeviceReads* reads = readsOf(handle);
    if (reads == nullptr || record == nullptr) return tCall.real->getPortProperty(handle, port, record);
    // Works on a copy of the map entry, empty when this port has not been read, and stores it back
    // below.
    std::optional<Read<ZE_PORT_PROPERTY>> slot;
    if (auto found = reads->ports.find(port); found != reads->ports.end()) slot = found->second;
    uint32_t status =
        cachedRecord(slot, record, [&](ZE_PORT_PROPERTY* r) { return tCall.real->getPortProperty(handle, port, r); });
    reads->ports[port] = *slot;
    return status;
}

uint32_t optionRomLayout(ZE_HANDLE handle, uint32_t instance, ZE_OPTION_ROM_LAYOUT* layout) {
    DeviceReads* reads = readsOf(handle);
    if (reads == nullptr || layout == nullptr || instance != 0)
        return tCall.real->getOptionRomLayout(handle, instance, layout);
    // Taken before the library call, which may overwrite count. It sizes the caller's buffer: a
    // capacity of 10 means two 32-bit words plus 10 entries. Since it is also the cache key, a
    // later hit copies exactly as much as that caller's buffer holds.
    uint32_t capacity = layout->count;
    size_t bytes = 2 * sizeof(uint32_t) + static_cast<size_t>(capacity) * sizeof(ZE_OPTION_ROM_ENTRY);
    auto found = reads->layouts.find(capacity);
    if (found == reads->layouts.end()) {
        uint32_t status = tCall.real->getOptionRomLayout(handle, instance, layout);
        Bytes copy{status, std::vector<uint8_t>(bytes)};
        std::memcpy(copy.bytes.data(), layout, bytes);
        reads->layouts.emplace(capacity, std::move(copy));
        return status;
    }
    std::memcpy(layout, found->second.bytes.data(), bytes);
    return found->second.status;
}

// Large regions (the boot code) are read once per call anyway; a copy kept
// of them would only cost.
constexpr uint32_t kLargestKeptRegion = 64 * 1024;

uint32_t optionRomEx(ZE_HANDLE handle, uint32_t instance, void* buffer, uint32_t size, uint32_t regionCode) {
    DeviceReads* reads = readsOf(handle);
    // A size of exactly 65536 is still kept; 65537 goes straight to the library on each call.
    // Instances other than 0 are not cached, because the key does not carry the instance.
    if (reads == nullptr || buffer == nullptr || instance != 0 || size > kLargestKeptRegion)
        return tCall.real->getOptionRomEx(handle, instance, buffer, size, regionCode);
    auto key = std::make_pair(regionCode, size);
    auto found = reads->regions.find(key);
    if (found == reads->regions.end()) {
        uint32_t status = tCall.real->getOptionRomEx(handle, instance, buffer, size, regionCode);
        Bytes copy{status, std::vector<uint8_t>(static_cast<const uint8_t*>(buffer),
                                                static_cast<const uint8_t*>(buffer) + size)};
        reads->regions.emplace(key, std::move(copy));
        return status;
    }
    std::memcpy(buffer, found->second.bytes.data(), size);
    return found->second.status;
}

// Everything else is passed through; the writes and the diagnostics forget
// what was read of the device, as they may change it.
uint32_t updateOptionRomEx2(ZE_HANDLE handle, uint32_t instance, const void* buffer, uint32_t size, uint32_t code) {
    // Forgotten before the write and whatever its outcome, since a failed write may have changed
    // part of the flash.
    forget(handle);
    return tCall.real->updateOptionRomEx2(handle, instance, buffer, size, code);
}

uint32_t runDiagLoopback(ZE_HANDLE handle, uint32_t instance, uint16_t pattern, uint32_t frameCount, uint16_t frameSize,
                         uint32_t timeoutMs, uint16_t mode, uint16_t flags, ZE_DIAG_LOOPBACK_RESULT* result) {
    forget(handle);
    return tCall.real->runDiagLoopback(handle, instance, pattern, frameCount, frameSize, timeoutMs, mode, flags,
                                       result);
}

uint32_t driverProperty(ZE_HANDLE h, ZE_DRIVER_PROPERTY* d) { return tCall.real->getDriverProperty(h, d); }
uint32_t statistics(ZE_HANDLE h, ZE_STATISTICS* s) { return tCall.real->getStatistics(h, s); }
uint32_t beaconControl(ZE_HANDLE h, ZE_BEACON_CONTROL* b) { return tCall.real->getBeaconControl(h, b); }
uint32_t nvram(ZE_HANDLE h, uint32_t i, uint32_t r, void* b, uint32_t s) { return tCall.real->getNVRam(h, i, r, b, s); }
uint32_t variableValue(ZE_HANDLE h, const void* n, uint32_t v, uint32_t* out) {
    return tCall.real->getVariableValue(h, n, v, out);
}
uint32_t optionRomOffset(ZE_HANDLE h, uint32_t i, void* b, uint32_t s, uint32_t o) {
    return tCall.real->getOptionRomOffset(h, i, b, s, o);
}

uint32_t appUpdateOptionRom(ZE_HANDLE handle, uint32_t instance, const void* buffer, uint32_t size, uint32_t code) {
    forget(handle);
    // Looked up in the real library on each call, as this optional function is not one of the
    // table entries replaced in cachingTable.
    ZE_UPDATE_OPTION_ROM_FN write = platform::appUpdateOptionRomEx(*tCall.real);
    return write != nullptr ? write(handle, instance, buffer, size, code) : ZE_STATUS_INVALID_PARAMETER;
}

platform::DeviceLibrary cachingTable(const platform::DeviceLibrary& real) {
    // Starting from a copy keeps the members that are not replaced below. The wrappers hold no
    // library pointer of their own but use tCall.real, so one table can serve all threads.
    platform::DeviceLibrary table = real;
    table.openDevice = openDevice;
    table.closeDevice = closeDevice;
    table.getErrorString = errorString;
    table.getNodeProperty = nodeProperty;
    table.getPortProperty = portProperty;
    table.getChipProperty = chipProperty;
    table.getDriverProperty = driverProperty;
    table.getStatistics = statistics;
    table.getBeaconControl = beaconControl;
    table.getNVRam = nvram;
    table.getVariableValue = variableValue;
    table.getOptionRomLayout = optionRomLayout;
    table.getOptionRomEx = optionRomEx;
    table.getOptionRomOffset = optionRomOffset;
    table.updateOptionRomEx2 = updateOptionRomEx2;
    table.runDiagLoopback = runDiagLoopback;
    return table;
}

}  // namespace

thread_local uint64_t tCallsStarted = 0;

DeviceCallScope::DeviceCallScope() {
    // Only the outermost scope takes a new number; nested ones keep it. The count is per thread
    // and starts at 1, so 0 stays free to mean "outside a call", but two threads can hold the same
    // number.
    if (tCall.depth++ == 0) tCall.number = ++tCallsStarted;
}

uint64_t deviceCallNumber() { return tCall.depth == 0 ? 0 : tCall.number; }

DeviceCallScope::~DeviceCallScope() {
    if (--tCall.depth == 0) closeAll();
}

const platform::DeviceLibrary& deviceLibraryInCall(const platform::DeviceLibrary& library) {
    if (tCall.depth == 0 || !library.present()) return library;
    // The first library asked for becomes the one this call caches.
    if (tCall.real == nullptr) tCall.real = &library;
    // Any other table is returned as it is. That includes the caching table itself when a caller
    // passes it back in.
    if (tCall.real != &library) return library;
    // One table for the one loaded library, whichever thread builds it first.
    static const platform::DeviceLibrary table = cachingTable(library);
    gCachingTable.store(&table, std::memory_order_release);
    return table;
}

ZE_UPDATE_OPTION_ROM_FN appUpdateOptionRomInCall(const platform::DeviceLibrary& library) {
    ZE_UPDATE_OPTION_ROM_FN write = platform::appUpdateOptionRomEx(library);
    if (write == nullptr || tCall.depth == 0) return write;
    // The caller may pass the caching table instead of the real library. It must not become
    // tCall.real, or the wrappers would call themselves without end; the comparison with
    // gCachingTable prevents that.
    if (&library != gCachingTable.load(std::memory_order_acquire) && tCall.real == nullptr) tCall.real = &library;
    return tCall.real != nullptr ? appUpdateOptionRom : write;
}

}  // namespace cna
