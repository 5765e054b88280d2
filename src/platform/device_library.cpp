/*
 * Turns a shared library found at run time into a table of function pointers and opens devices
 * through it. deviceLibrary tries its candidates in order under gMutex; loadLocked returns a
 * cached table or opens the library and has resolveAll fill a new one. When nothing loads, kEmpty
 * takes its place, so callers can call through the table without a null check. DeviceHandle keeps
 * a reference to its table, which holds because entries of gLoaded are not removed.
 */
#include "platform/device_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>

namespace cna {

namespace platform {
namespace {

// The empty host's answers.
uint32_t noOpen(uint32_t, ZE_HANDLE*) { return ZE_STATUS_NO_DEVICE; }
// noOpen hands out no handle, so whatever arrives here is an invalid handle rather than a missing
// device.
uint32_t noClose(ZE_HANDLE) { return ZE_STATUS_INVALID_HANDLE; }
const char* noErrorString(uint32_t) { return "device library not found"; }
uint32_t noNode(ZE_HANDLE, ZE_NODE_PROPERTY*) { return ZE_STATUS_NO_DEVICE; }
uint32_t noPort(ZE_HANDLE, uint32_t, ZE_PORT_PROPERTY*) { return ZE_STATUS_NO_DEVICE; }
uint32_t noChip(ZE_HANDLE, ZE_CHIP_PROPERTY*) { return ZE_STATUS_NO_DEVICE; }
uint32_t noDriver(ZE_HANDLE, ZE_DRIVER_PROPERTY*) { return ZE_STATUS_NO_DEVICE; }
uint32_t noStatistics(ZE_HANDLE, ZE_STATISTICS*) { return ZE_STATUS_NO_DEVICE; }
uint32_t noBeacon(ZE_HANDLE, ZE_BEACON_CONTROL*) { return ZE_STATUS_NO_DEVICE; }
uint32_t noNVRam(ZE_HANDLE, uint32_t, uint32_t, void*, uint32_t) { return ZE_STATUS_NO_DEVICE; }
uint32_t noVariable(ZE_HANDLE, const void*, uint32_t, uint32_t*) { return ZE_STATUS_NO_DEVICE; }
uint32_t noLayout(ZE_HANDLE, uint32_t, ZE_OPTION_ROM_LAYOUT*) { return ZE_STATUS_NO_DEVICE; }
uint32_t noRead(ZE_HANDLE, uint32_t, void*, uint32_t, uint32_t) { return ZE_STATUS_NO_DEVICE; }
uint32_t noWrite(ZE_HANDLE, uint32_t, const void*, uint32_t, uint32_t) { return ZE_STATUS_NO_DEVICE; }
uint32_t noLoopback(ZE_HANDLE, uint32_t, uint16_t, uint32_t, uint16_t, uint32_t, uint16_t, uint16_t,
                    ZE_DIAG_LOOPBACK_RESULT*) {
    return ZE_STATUS_NO_DEVICE;
}

// Filled by position, so the entries must follow the field order of DeviceLibrary. noRead stands
// twice, for getOptionRomEx and getOptionRomOffset, and the null module makes present() false.
const DeviceLibrary kEmpty{"",       noOpen,   noClose,      noErrorString, noNode,     noPort,
                           noChip,   noDriver, noStatistics, noBeacon,      noNVRam,    noVariable,
                           noLayout, noRead,   noRead,       noWrite,       noLoopback, nullptr};

// T comes from the table field, and the compiler cannot check it against the symbol: name and
// field must be paired by hand.
template <typename T>
bool resolve(void* module, const char* name, T* out) {
    *out = reinterpret_cast<T>(::dlsym(module, name));
    return *out != nullptr;
}

// Every imported operation must be there; a library that lacks one is not
// used (the optional entry is not among them).
bool resolveAll(void* module, DeviceLibrary* lib) {
    // The chain stops at the first missing name and leaves the later fields unfilled, so a table
    // that fails here must be dropped.
    return resolve(module, "ZEOpenDevice", &lib->openDevice) && resolve(module, "ZECloseDevice", &lib->closeDevice) &&
           resolve(module, "ZEGetErrorString", &lib->getErrorString) &&
           resolve(module, "ZEGetHbaDeviceNodeProperty", &lib->getNodeProperty) &&
           resolve(module, "ZEGetHbaDevicePortProperty", &lib->getPortProperty) &&
           resolve(module, "ZEGetHbaDeviceChipProperty", &lib->getChipProperty) &&
           resolve(module, "ZEGetHbaDeviceDriverProperty", &lib->getDriverProperty) &&
           resolve(module, "ZEGetStatistics", &lib->getStatistics) &&
           resolve(module, "ZEGetBeaconControl", &lib->getBeaconControl) &&
           resolve(module, "ZEGetNVRam", &lib->getNVRam) &&
           resolve(module, "ZEGetVariableValue", &lib->getVariableValue) &&
           resolve(module, "ZEGetOptionRomLayout", &lib->getOptionRomLayout) &&
           resolve(module, "ZEGetOptionRomEx", &lib->getOptionRomEx) &&
           resolve(module, "ZEGetOptionRomOffset", &lib->getOptionRomOffset) &&
           resolve(module, "ZEUpdateOptionRomEx2", &lib->updateOptionRomEx2) &&
           resolve(module, "ZERunDiagLoopback", &lib->runDiagLoopback);
}

// Guards gLoaded and is held across the whole search, so two threads cannot load the same name at
// once.
std::mutex gMutex;
// Loaded libraries by the name they were opened with; kept for the life of
// the process.
std::map<std::string, std::unique_ptr<DeviceLibrary>> gLoaded;

bool isFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The caller holds gMutex. Only successes are cached; a name that failed is tried afresh at the
// next call.
const DeviceLibrary* loadLocked(const std::string& name, std::string* problem) {
    auto found = gLoaded.find(name);
    if (found != gLoaded.end()) return found->second.get();
    // RTLD_NOW makes an unresolved function symbol fail here instead of at a later device call;
    // RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded later.
    void* module = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        if (problem != nullptr) {
            // dlerror clears its message when read, so it is called once and the result kept.
            const char* why = ::dlerror();
            *problem = why != nullptr ? why : ("cannot load " + name);
        }
        return nullptr;
    }
    auto lib = std::make_unique<DeviceLibrary>();
    if (!resolveAll(module, lib.get())) {
        if (problem != nullptr) *problem = name + " lacks an operation of the device library";
        ::dlclose(module);
        return nullptr;
    }
    lib->module = module;
    lib->path = name;
    return gLoaded.emplace(name, std::move(lib)).first->second.get();
}

}  // namespace

const DeviceLibrary& deviceLibrary(const std::string& executableDirectory, const std::string& systemDirectory,
                                   std::string* problem) {
    std::lock_guard<std::mutex> guard(gMutex);
    for (const std::string* dir : {&executableDirectory, &systemDirectory}) {
        if (dir->empty()) continue;
        std::string candidate = *dir + "/" + TVZEL_LIBRARY_NAME;
        // An absent file is skipped without touching `problem`; only a candidate that exists can
        // report one. The text may stay set on success, as when the first directory's copy fails
        // and the second's loads.
        if (!isFile(candidate)) continue;
        if (const DeviceLibrary* lib = loadLocked(candidate, problem)) return *lib;
    }
    // The normal search: a bare name lets the dynamic linker look.
    std::string ignored;
    // Finding nothing here is the normal case of a host without devices, so the message goes to
    // `ignored` and a reason from the directories above survives.
    if (const DeviceLibrary* lib = loadLocked(TVZEL_LIBRARY_NAME, &ignored)) return *lib;
    return kEmpty;
}

ZE_UPDATE_OPTION_ROM_FN appUpdateOptionRomEx(const DeviceLibrary& library) {
    // A null handle can mean the default search scope to dlsym, which would look through the whole
    // process instead of this library.
    if (library.module == nullptr) return nullptr;
    return reinterpret_cast<ZE_UPDATE_OPTION_ROM_FN>(::dlsym(library.module, ZE_APP_UPDATE_OPTION_ROM_EX_NAME));
}

uint32_t DeviceHandle::open(uint32_t deviceNumber) {
    // Reopening first gives back the device held so far, whose handle would otherwise be
    // overwritten.
    close();
    uint32_t status = library_.openDevice(deviceNumber, &handle_);
    // open_ alone tells whether handle_ is usable: close() leaves the old handle value in place.
    open_ = status == ZE_OK;
    return status;
}

void DeviceHandle::close() {
    if (!open_) return;
    library_.closeDevice(handle_);
    open_ = false;
}

}  // namespace platform

}  // namespace cna
