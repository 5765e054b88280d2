// Library lifecycle: attach and detach, load and unload, version, memory
// release and the status texts.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cnaDemo.h"
#include "cnaUtil.h"
#include "eventLog.h"
#include "exportCall.h"
#include "globals.h"
#include "netzelapi.h"
#include "platform/system.h"
#include "tvThreads.h"

namespace cna {

std::atomic<uint32_t> gLibraryLoaded{0};
std::atomic<uint32_t> gDemoMode{0};
char gSystemDirectory[256] = "";
char gExecutableDirectory[256] = "";

namespace {

constexpr char kVersion[] = "00.00.61";
constexpr int32_t kPresenceLockNumber = 122;

const char* const kStatusTexts[] = {
    "No Error",
    "Function parameter check failed, ie: null target pointer",
    "Data is too large to fit into supplied buffer.",
    "Function is not supported by the Operation System",
    "Function not available for a non-tavlek port",
    "The requested object was not found",
    "Multiple objects match a request for a single object",
    "Function does not apply to the specified interface",
    "Function does not apply to the type of the specified ethernet port.",
    "Function parameter is out of specified range",
    "No open object found with matching handle",
    "Library must be Loaded before any other functions are called",
    "User or process does not have rights to open file, or invalid path",
    "Memory Allocation Error",
    "System call failed",
    "Link must be UP for operation to succeed",
    "Atomic operation may not be interrupted prior to completion or failure",
    "Device or Component is performing a mutually exclusive operation at this time",
    "Out of system or API resources such as file or adapter handles",
    "Object is not available for retrieval at this time",
    "Parameters in a configuration structure conflict with each other",
    "Error gaining or releasing mutex",
    "Windows COM error",
    "Error connecting to WMI or CIM based mgmt interface",
    "Error retrieving WMI or CIM attribute from system",
    "DEMO Mode: property not found in DEMO file",
    "Error reading from flash on device",
    "Error writing to flash on device",
    "Invalid or unexpected data found in flash",
    "Function is not supported by this hardware/driver/api stack",
    "GetAdapterPorts returned partial results",
    "Required driver is not installed on system",
    "The flash update image does not match the adapter",
    "The flash update image is corrupt",
    "No current TLV configuration found, DCBX disabled",
    "Unable to find and execute file tvnic.exe",
    "Unable to read a tvnic -wparam value",
};
constexpr uint32_t kStatusTextCount = sizeof kStatusTexts / sizeof kStatusTexts[0];
static_assert(kStatusTextCount == 37, "one text for each of the codes 0 to 36");

// The directory of a path: everything before its last separator, unless a
// drive colon comes first when scanning back from the end.
void cutFileName(char* path) {
    for (size_t i = std::strlen(path); i > 0; --i) {
        char c = path[i - 1];
        if (c == ':') return;
        path[i - 1] = '\0';
        if (c == '/' || c == '\\') return;
    }
}

void recordDirectories() {
    std::snprintf(gSystemDirectory, sizeof gSystemDirectory, "%s", platform::systemDirectory().c_str());
    std::snprintf(gExecutableDirectory, sizeof gExecutableDirectory, "%s", platform::executablePath().c_str());
    cutFileName(gExecutableDirectory);
}

// The process lock never goes away: a worker thread that outlives detach
// must still find a valid lock, so its storage is never destroyed.
TvLock* createProcessLock() {
    TvLock* lock = nullptr;
    tvCreateLock(&lock, 0);
    return lock;
}

__attribute__((constructor)) void processAttach() {
    if (tvCreateLock(&gPresenceMutex, kPresenceLockNumber) != 1)
        LOG_ERROR("cannot create %s; presence is not shown", tvLockName(kPresenceLockNumber).c_str());
    gProcessLock = createProcessLock();
    if (gProcessLock == nullptr) std::abort();  // out of memory before main: nothing can work
}

__attribute__((destructor)) void processDetach() {
    tvDestroyLock(gPresenceMutex);
    gPresenceMutex = nullptr;
}

uint32_t loadLibrary() {
    LOG_DEBUG("cnaLoadLibrary()");
    ProcessLockGuard lock;
    if (!lock.owns()) return CNA_STATUS_OK;
    if (libraryLoaded()) return CNA_STATUS_OK;
    // The directories are written once, before the loaded flag publishes
    // them; threads read them without the lock.
    static bool directoriesRecorded = false;
    if (!directoriesRecorded) {
        recordDirectories();
        directoriesRecorded = true;
    }
    LOG_DEBUG("cnaLoadLibrary()");
    cnaDemoLoad();
    gLibraryLoaded.store(1, std::memory_order_release);
    return CNA_STATUS_OK;
}

uint32_t freeLibrary() {
    ProcessLockGuard lock;
    if (lock.owns()) gLibraryLoaded.store(0, std::memory_order_release);
    return CNA_STATUS_OK;
}

uint32_t copyVersion(char* buffer, uint32_t bufferSize) { return copyToBuffer(kVersion, buffer, bufferSize); }

uint32_t freeCallerBlock(void* block) {
    std::free(block);
    return CNA_STATUS_OK;
}

const char* statusDescription(uint32_t status) {
    if (status < kStatusTextCount) return kStatusTexts[status];
    return "Undefined error";
}

}  // namespace

// Exposed for tests of the directory rule.
void cnaCutFileName(char* path) { cutFileName(path); }

}  // namespace cna

extern "C" {

// No loaded check: this is the call that loads.
CNA_EXPORT uint32_t cnaLoadLibrary(void) {
    return cna::Export("cnaLoadLibrary").withoutLoadedCheck().run(cna::loadLibrary);
}

// No loaded check: freeing a library that is not loaded is harmless.
CNA_EXPORT uint32_t cnaFreeLibrary(void) {
    return cna::Export("cnaFreeLibrary").withoutLoadedCheck().run(cna::freeLibrary);
}

CNA_EXPORT uint32_t cnaGetVersion(char* buffer, uint32_t bufferSize) {
    return cna::Export("cnaGetVersion")
        .require(buffer)
        .requireThat(bufferSize != 0)
        .run(cna::copyVersion, buffer, bufferSize);
}

// No loaded check: a block handed out before cnaFreeLibrary is still freed after it.
CNA_EXPORT uint32_t cnaFreeMem(void* block) {
    return cna::Export("cnaFreeMem").withoutLoadedCheck().run(cna::freeCallerBlock, block);
}

// No loaded check: the texts are constant.
CNA_EXPORT const char* cnaGetStatusDescription(uint32_t status) { return cna::statusDescription(status); }

}  // extern "C"
