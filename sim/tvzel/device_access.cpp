/*
 * Gives callers numbered handles to the functions of a simulated machine and reads or writes their
 * adapters' flash. Opening stores ids, not pointers; resolve looks them up in a current snapshot
 * at each use and fills the Device that the region and offset functions take. Those functions
 * consult the machine's fault entries before they touch the flash. Reads go through a process-wide
 * cache keyed by file path, while writes read and replace the file under the machine lock. The
 * handle table, the cache and the fault counters are shared by all threads, under three mutexes.
 */
#include "device_access.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>

#include "host/flash_image.h"
#include "host/store.h"
#include "tvzel_api.h"

namespace tvzel {
namespace {

constexpr size_t kMaxHandles = 4096;

std::mutex gHandlesMutex;
std::map<uint32_t, DeviceRef> gHandles;
// The next number to try, not necessarily a free one: openDevice skips zero and, after a wrap,
// numbers still in use.
uint32_t gNextHandle = 1;

// Management-processor resets answered so far, per machine, adapter and
// region (the knob counts the attempts of this process).
std::mutex gResetsMutex;
std::map<std::tuple<std::string, std::string, uint8_t>, uint32_t> gResets;
// Also guarded by gResetsMutex. Counts calls per directory and adapter, and moves only while a
// layout fault other than "empty" is set.
std::map<std::pair<std::string, std::string>, uint32_t> gLayoutCalls;

std::string machineDirectory() {
    const char* value = std::getenv("NETZELAPI_HOST");
    if (value == nullptr || *value == '\0') return {};
    // Trailing slashes are dropped because the directory is part of the counter keys: "/m/" and
    // "/m" must count as one machine. A lone "/" is kept.
    std::string dir(value);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

uint32_t currentMachine(const std::string& dir, std::shared_ptr<const sim::Snapshot>* snapshot) {
    if (dir.empty()) return ZE_STATUS_NO_DEVICE;
    sim::StoreResult result = sim::storeFor(dir)->current(snapshot);
    // Success needs a snapshot as well as a good result, so callers may dereference it after
    // ZE_OK.
    return result.ok() && *snapshot ? ZE_OK : ZE_STATUS_NO_MACHINE;
}

// The port whose FCoE or NIC function carries the number; `nic` tells which.
const sim::Port* portByNumber(const sim::Host& host, uint32_t deviceNumber, bool* nic) {
    // A port without a NIC number never matches on that side, as an empty optional equals no
    // number. The flag is rewritten for each port, so it means something only when a port is
    // returned.
    for (const sim::Port& port : host.ports) {
        *nic = port.nicDeviceNumber == deviceNumber;
        if (port.deviceNumber == deviceNumber || *nic) return &port;
    }
    return nullptr;
}

// A fault of `area` for the candidates; the candidates are only built when
// the area has an entry at all.
using Candidates = std::vector<std::vector<std::string>>;

const std::string* findFault(const Device& device, std::string_view area,
                             const std::function<Candidates()>& candidates) {
    if (!device.faults().hasArea(area)) return nullptr;
    return device.faults().find(area, candidates());
}

// Two groups in a fixed order: the names of the adapter, then the spellings of the number.
std::vector<std::vector<std::string>> adapterCodeCandidates(const Device& device, uint32_t value, int digits) {
    return {{device.adapter->id, device.adapter->serial}, numberForms(value, digits)};
}

const std::string* regionFault(const Device& device, uint8_t code) {
    return findFault(device, "zel.region", [&] { return adapterCodeCandidates(device, code, 2); });
}

using FlashImage = std::shared_ptr<const std::vector<uint8_t>>;

// The flash files read so far, kept while the file is the same one: every
// write replaces the file (a new inode and a later time), so a changed
// flash is read again at its next use, and an unchanged one costs a stat.
struct CachedFlash {
    struct stat identity {};
    FlashImage image;
};
std::mutex gFlashMutex;
std::map<std::string, CachedFlash> gFlashCache;

// The inode alone is not enough, since a file system may reuse the number after a replacement.
// Size and both times, down to the nanosecond, must agree too.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

FlashImage cachedFlash(const Device& device) {
    std::string path = sim::flashPath(device.directory, *device.adapter);
    // Taken before the file is read. If the file is replaced in between, the new bytes are stored
    // under the old identity, the next call sees a difference and reads again. Taken afterwards,
    // old bytes could be kept as current.
    struct stat identity {};
    if (::stat(path.c_str(), &identity) != 0) return nullptr;
    {
        // Not held during the file read, so two threads may load the same flash at once and the
        // later one fills the entry. Images already handed out stay alive through their shared
        // pointer.
        std::lock_guard<std::mutex> guard(gFlashMutex);
        auto found = gFlashCache.find(path);
        if (found != gFlashCache.end() && sameFile(found->second.identity, identity)) return found->second.image;
    }
    auto image = std::make_shared<std::vector<uint8_t>>();
    if (!sim::readFlash(device.directory, *device.adapter, image.get())) return nullptr;
    std::lock_guard<std::mutex> guard(gFlashMutex);
    gFlashCache[path] = {identity, image};
    return image;
}

// The adapter's flash, generated first if the machine has none for it yet
// (a machine written by hand or extended after it was made).
uint32_t loadFlash(const Device& device, FlashImage* flash) {
    if ((*flash = cachedFlash(device))) return ZE_OK;
    sim::StoreResult result = sim::withMachineLock(device.directory, [&]() -> sim::StoreResult {
        std::vector<uint8_t> existing;
        // Checked again under the lock: another process may have created the flash since the first
        // look, and generating it now would overwrite that process's writes.
        if (sim::readFlash(device.directory, *device.adapter, &existing)) return {};
        return sim::writeFlash(device.directory, *device.adapter,
                               sim::generateFlash(device.snapshot->host(), *device.adapter));
    });
    if (!result.ok()) return ZE_STATUS_READ_FAILED;
    return (*flash = cachedFlash(device)) ? ZE_OK : ZE_STATUS_READ_FAILED;
}

// The region as the overlay shows it; false when it is missing. A region
// listed longer than it is (`listed`: for the layout) reads as itself.
bool applyRegionFault(const Device& device, sim::FlashRegion* region, bool listed) {
    const std::string* fault = regionFault(device, region->code);
    if (fault == nullptr) return true;
    if (*fault == "missing") return false;
    if (fault->rfind("short:", 0) == 0) {
        // Base 0 accepts decimal and 0x forms. "short:0x40" cuts a region of 128 bytes to 64 and
        // leaves one of 32 alone, so this fault never lengthens a region.
        uint32_t length = static_cast<uint32_t>(std::strtoul(fault->c_str() + 6, nullptr, 0));
        if (length < region->length) region->length = length;
    }
    // Applied for the layout alone. In readRegion a longer length would let the byte range run
    // past the region.
    if (listed && fault->rfind("long:", 0) == 0) {
        uint32_t length = static_cast<uint32_t>(std::strtoul(fault->c_str() + 5, nullptr, 0));
        if (length > region->length) region->length = length;
    }
    return true;
}

}  // namespace

// The spellings under which a fault entry may name a number: 0x4a with two digits gives "0x4a",
// "0x4A" and "74". The digit count is a minimum width, so larger values are not cut.
std::vector<std::string> numberForms(uint32_t value, int hexDigits) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%0*x", hexDigits, value);
    char upper[16];
    std::snprintf(upper, sizeof upper, "0x%0*X", hexDigits, value);
    return {hex, upper, std::to_string(value)};
}

uint32_t openDevice(uint32_t deviceNumber, uint32_t* handle) {
    std::string dir = machineDirectory();
    std::shared_ptr<const sim::Snapshot> snapshot;
    uint32_t status = currentMachine(dir, &snapshot);
    if (status != ZE_OK) return status;
    const sim::Host& host = snapshot->host();
    // Asked before the port lookup, so the fault also answers for a number that no port carries.
    if (const std::string* fault = host.faults.find("zel.open-fail", {{std::to_string(deviceNumber)}}))
        return sim::failCode(*fault, ZE_STATUS_DEVICE_FAILED).value_or(ZE_STATUS_DEVICE_FAILED);
    bool nic = false;
    const sim::Port* port = portByNumber(host, deviceNumber, &nic);
    if (port == nullptr || host.findAdapter(port->adapterId) == nullptr) return ZE_STATUS_NO_DEVICE;
    std::lock_guard<std::mutex> guard(gHandlesMutex);
    // The limit also ensures that the search below ends, because fewer than 4096 numbers are taken
    // when it starts.
    if (gHandles.size() >= kMaxHandles) return ZE_STATUS_TOO_MANY_HANDLES;
    while (gNextHandle == 0 || gHandles.count(gNextHandle) != 0) ++gNextHandle;
    *handle = gNextHandle++;
    // Ids are kept instead of pointers, since the snapshot they would point into is released on
    // return.
    gHandles[*handle] = DeviceRef{dir, port->id(), deviceNumber, nic};
    return ZE_OK;
}

uint32_t closeDevice(uint32_t handle) {
    std::lock_guard<std::mutex> guard(gHandlesMutex);
    // Erasing reports whether the handle existed, so closing it twice answers invalid handle the
    // second time.
    return gHandles.erase(handle) != 0 ? ZE_OK : ZE_STATUS_INVALID_HANDLE;
}

// Turns a handle into the machine's present state. The port and adapter pointers refer to
// device->snapshot, so they are valid only while the caller keeps that snapshot.
uint32_t resolve(uint32_t handle, Device* device) {
    DeviceRef ref;
    {
        // Held just long enough to copy the entry; loading the snapshot does not block other
        // handles.
        std::lock_guard<std::mutex> guard(gHandlesMutex);
        auto it = gHandles.find(handle);
        if (it == gHandles.end()) return ZE_STATUS_INVALID_HANDLE;
        ref = it->second;
    }
    uint32_t status = currentMachine(ref.directory, &device->snapshot);
    if (status != ZE_OK) return status;
    device->directory = ref.directory;
    device->port = device->snapshot->host().findPort(ref.portId);
    if (device->port == nullptr) return ZE_STATUS_NO_DEVICE;  // the function went away while open
    device->adapter = device->snapshot->host().findAdapter(device->port->adapterId);
    if (device->adapter == nullptr) return ZE_STATUS_NO_DEVICE;
    device->nic = ref.nic;
    if (ref.nic && !device->port->nicDeviceNumber) return ZE_STATUS_NO_DEVICE;
    // Taken from the current port, so after a renumbering it can differ from the number the handle
    // was opened with. callFault matches this one.
    device->deviceNumber = ref.nic ? *device->port->nicDeviceNumber : device->port->deviceNumber;
    return ZE_OK;
}

// An empty result means the call goes on; otherwise the caller gets the status to answer. A fault
// text without a code of its own yields ZE_STATUS_DEVICE_FAILED.
std::optional<uint32_t> callFault(const Device& device, const char* what) {
    const std::string* fault = findFault(device, "zel.fail", [&] {
        return Candidates{{what}, {std::to_string(device.deviceNumber)}};
    });
    if (fault == nullptr) return std::nullopt;
    return sim::failCode(*fault, ZE_STATUS_DEVICE_FAILED).value_or(ZE_STATUS_DEVICE_FAILED);
}

uint32_t regionList(const Device& device, std::vector<sim::FlashRegion>* regions) {
    regions->clear();
    if (const std::string* fault = findFault(device, "zel.layout", [&] {
            return Candidates{{device.adapter->id, device.adapter->serial}};
        })) {
        if (*fault == "empty") return ZE_OK;
        // The first or the second layout call of this process for the adapter fails.
        std::lock_guard<std::mutex> guard(gResetsMutex);
        // A new entry starts at zero, so the first call counts as 1. With "fail-second" the first
        // call lists the regions, the second fails and the third lists them again.
        uint32_t call = ++gLayoutCalls[{device.directory, device.adapter->id}];
        if ((*fault == "fail-first" && call == 1) || (*fault == "fail-second" && call == 2))
            return ZE_STATUS_DEVICE_FAILED;
    }
    FlashImage flash;
    uint32_t status = loadFlash(device, &flash);
    if (status != ZE_OK) return status;
    // Each region is handled as a copy, so a length changed by a fault does not reach the flash
    // image.
    for (sim::FlashRegion region : sim::flashRegions(*flash))
        if (applyRegionFault(device, &region, true)) regions->push_back(region);
    return ZE_OK;
}

uint32_t readRegion(const Device& device, uint8_t code, RegionView* view) {
    if (const std::string* fault =
            findFault(device, "zel.read-fail", [&] { return adapterCodeCandidates(device, code, 2); }))
        return sim::failCode(*fault, ZE_STATUS_READ_FAILED).value_or(ZE_STATUS_READ_FAILED);
    FlashImage flash;
    uint32_t status = loadFlash(device, &flash);
    if (status != ZE_OK) return status;
    std::optional<sim::FlashRegion> region = sim::findRegion(*flash, code);
    if (!region) return ZE_STATUS_NO_REGION;
    view->region = *region;
    if (!applyRegionFault(device, &view->region, false)) return ZE_STATUS_NO_REGION;
    // Keeps the image alive for the byte range below, even if another thread replaces the cache
    // entry meanwhile.
    view->image = flash;
    view->bytes = std::span<const uint8_t>(flash->data() + view->region.offset, view->region.length);
    const std::string* fault = regionFault(device, code);
    if (fault != nullptr && *fault == "corrupt") {
        // Every 16-bit word changes, so each checksum, signature and count
        // in the region is broken.
        view->altered.assign(view->bytes.begin(), view->bytes.end());
        // Works on a private copy because the cached image is shared. XOR with a non-zero constant
        // is certain to change each byte it touches, and gives the same result on every read.
        for (size_t i = 0; i < view->altered.size(); i += 2) view->altered[i] ^= 0xA5;
        view->bytes = view->altered;
    }
    return ZE_OK;
}

// Reads raw flash by position, so region faults such as "missing" or "corrupt" do not show here.
uint32_t readOffset(const Device& device, uint32_t offset, uint32_t size, uint8_t* out) {
    if (const std::string* fault =
            findFault(device, "zel.offset-read-fail", [&] { return adapterCodeCandidates(device, offset, 1); }))
        return sim::failCode(*fault, ZE_STATUS_READ_FAILED).value_or(ZE_STATUS_READ_FAILED);
    // Written as a subtraction because offset + size can wrap: 16 + 0xFFFFFFF8 gives 8 in 32 bits
    // and would pass. The first test keeps the subtraction from going below zero. A size of zero
    // at the very end is accepted.
    if (offset > sim::kFlashSize || size > sim::kFlashSize - offset) return ZE_STATUS_INVALID_PARAMETER;
    FlashImage flash;
    uint32_t status = loadFlash(device, &flash);
    if (status != ZE_OK) return status;
    std::memcpy(out, flash->data() + offset, size);
    return ZE_OK;
}

uint32_t writeRegion(const Device& device, uint8_t code, const uint8_t* data, uint32_t size) {
    if (const std::string* fault =
            findFault(device, "zel.write-fail", [&] { return adapterCodeCandidates(device, code, 2); })) {
        if (fault->rfind("mpi-reset:", 0) == 0) {
            uint32_t resets = static_cast<uint32_t>(std::strtoul(fault->c_str() + 10, nullptr, 0));
            std::lock_guard<std::mutex> guard(gResetsMutex);
            // Counted per region: with "mpi-reset:2" the first two writes answer resetting, and
            // the third falls through and is stored.
            uint32_t& answered = gResets[{device.directory, device.adapter->id, code}];
            if (answered < resets) {
                ++answered;
                return ZE_STATUS_MPI_RESETTING;
            }
        } else if (*fault == "lost") {
            return ZE_OK;  // answered, never stored
        } else {
            return sim::failCode(*fault, ZE_STATUS_WRITE_FAILED).value_or(ZE_STATUS_WRITE_FAILED);
        }
    }
    const std::string* regionState = regionFault(device, code);
    if (regionState != nullptr && *regionState == "missing") return ZE_STATUS_NO_REGION;
    // Carries a refusal out of the locked step, whose own result reports store failures.
    uint32_t status = ZE_OK;
    sim::StoreResult result = sim::withMachineLock(device.directory, [&]() -> sim::StoreResult {
        std::vector<uint8_t> flash;
        // Read from the file under the lock, not from the cache, because the whole flash is
        // written back and a stale copy would undo another process's change.
        if (!sim::readFlash(device.directory, *device.adapter, &flash))
            flash = sim::generateFlash(device.snapshot->host(), *device.adapter);
        std::optional<sim::FlashRegion> region = sim::findRegion(flash, code);
        if (!region) {
            status = ZE_STATUS_NO_REGION;
            return {};
        }
        // Measured against the region's real length; a "short:" fault does not limit writes.
        // Shorter data replaces the start of the region and leaves the rest.
        if (size > region->length) {
            status = ZE_STATUS_BUFFER_TOO_SMALL;
            return {};
        }
        std::memcpy(flash.data() + region->offset, data, size);
        return sim::writeFlash(device.directory, *device.adapter, flash);
    });
    // A store failure is reported first; otherwise the status set inside the lock is the answer.
    if (!result.ok()) return ZE_STATUS_WRITE_FAILED;
    return status;
}

}  // namespace tvzel
