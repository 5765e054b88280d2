// Adapters: the adapter number table, the handle lookups, and the exports
// that count, open and close adapters.
#include "cnaAdapters.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "cnaDemo.h"
#include "cnaHandles.h"
#include "demo/adapters.h"
#include "device/adapters.h"
#include "eventLog.h"
#include "exportCall.h"
#include "globals.h"
#include "netzelapi.h"
#include "propertiesKeys.h"
#include "tvThreads.h"

namespace cna {

namespace {

using Properties = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

const std::string& kAdapterCountKey = keys::kAdapterCount;

// Ties a serial number to the number handed out for it, for as long as the process runs.
struct AdapterNumberEntry {
    uint32_t number;
    // Up to 31 characters; copySerial cuts longer ones and fills the rest with zeros.
    char serialNumber[32];
};

// Guarded by gProcessLock; never shrinks.
constexpr size_t kAdapterTableSize = 32;
AdapterNumberEntry gAdapterTable[kAdapterTableSize];
// Entries below this count are valid; new ones are appended at it.
size_t gAdapterTableCount = 0;
// The next candidate, not a promise: getAdapterNumber first moves it past numbers already in the
// table.
uint32_t gNextAdapterNumber = 0;

// Set once the numbering pass has run. Two first callers at the same time
// may both run it; getAdapterNumber makes the second pass a no-op.
std::atomic<bool> gAdapterNumbersDone{false};

// The place fields of adapter records (demoAdapterNumber, deviceNumber)
// change after the record is issued, possibly on two threads at once.
std::mutex gAdapterPlaceMutex;

uint32_t storedDemoNumber(const AdapterRecord& record) {
    std::lock_guard<std::mutex> lock(gAdapterPlaceMutex);
    return record.demoAdapterNumber;
}

// The mutex covers just the assignment, so it is not held during any access to the properties
// file.
void storeDemoNumber(AdapterRecord& record, uint32_t number) {
    std::lock_guard<std::mutex> lock(gAdapterPlaceMutex);
    record.demoAdapterNumber = number;
}

}  // namespace

// Returns a copy taken under the mutex. Reading the field directly would race with
// storeDeviceNumber on another thread.
uint32_t storedDeviceNumber(const AdapterRecord& record) {
    std::lock_guard<std::mutex> lock(gAdapterPlaceMutex);
    return record.deviceNumber;
}

void storeDeviceNumber(AdapterRecord& record, uint32_t deviceNumber) {
    std::lock_guard<std::mutex> lock(gAdapterPlaceMutex);
    record.deviceNumber = deviceNumber;
}

namespace {

// The limit of 32 is the size of the serial arrays, so the comparison stays inside them even
// without a terminator.
bool sameSerial(const char* first, const char* second) { return std::strncmp(first, second, 32) == 0; }

void copySerial(char (&target)[32], const char* serial) {
    // Keeps the last byte free: a serial of 40 characters is cut to 31, and the zero fill always
    // leaves a terminator.
    size_t length = strnlen(serial, sizeof target - 1);
    std::memcpy(target, serial, length);
    std::memset(target + length, 0, sizeof target - length);
}

// ---- getDemoAdapterIndex -------------------------------------------------

struct AdapterSearch {
    // Tells whether the answer below means anything; 0 is a valid adapter number.
    bool matched = false;
    uint32_t answer = 0;
    uint32_t nextFree = 0;  // highest adapter with a serial, plus one
};

// Looks for the serial on each port of each counted adapter. It does not stop at a match, because
// nextFree needs the highest adapter with a serial: with serials on adapters 0 and 2 of 3 it ends
// as 3, even if adapter 0 matched.
uint32_t searchDemoAdapters(AgentProperties* properties, const char* serialNumber, uint32_t count,
                            AdapterSearch* search) {
    for (uint32_t adapter = 0; adapter < count; ++adapter) {
        uint32_t ports = 0;
        bool missing = false;
        uint32_t status = demoReadPortCount(properties, adapter, &ports, &missing);
        // An adapter without a port count is still searched, on two assumed ports, so that its
        // serials are not overlooked.
        if (missing) {
            ports = 2;
        } else if (status != CNA_STATUS_OK) {
            return status;
        }
        for (uint32_t port = 0; port < ports; ++port) {
            char serial[32];
            status = cnaDemoGetString(properties, keys::port(adapter, port, "serial"), serial, sizeof serial);
            // A port without a serial is a gap, not an error; other failures end the search, since
            // a half-read file could lead to a second registration.
            if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND) continue;
            if (status != CNA_STATUS_OK) return status;
            search->nextFree = adapter + 1;
            // The first match wins when a serial appears more than once.
            if (!search->matched && sameSerial(serial, serialNumber)) {
                search->matched = true;
                search->answer = adapter;
            }
        }
    }
    return CNA_STATUS_OK;
}

// An adapter the file does not know yet goes under the next free number.
uint32_t registerDemoAdapter(AgentProperties* properties, const char* serialNumber, uint32_t number) {
    // If the serial cannot be written after this, the number has no serial and the next search
    // does not count it as taken, so it is offered again.
    uint32_t status = cnaDemoSetU32(properties, keys::adapter(number, "port.count"), 1, 1);
    if (status != CNA_STATUS_OK) return status;
    // Port 0 is where readAdapterSerial looks, so the next lookup confirms the number without a
    // search.
    return cnaDemoSetString(properties, keys::port(number, 0, "serial"), serialNumber, 1);
}

// Finds the adapter by serial or adds it, then brings the stored adapter count into line. The
// caller holds the properties lock, because the search result must still be true when the writes
// follow.
uint32_t findOrRegisterDemoAdapter(AgentProperties* properties, AdapterRecord& record, uint32_t* number) {
    uint32_t count = 0;
    bool countMissing = false;
    uint32_t status = demoReadAdapterCount(properties, &count, &countMissing);
    // Only a count that is absent lets the file start from zero. A corrupt count gives the same
    // status without this flag, and the function returns before writing anything.
    if (countMissing) {
        count = 0;
    } else if (status != CNA_STATUS_OK) {
        return status;
    }
    AdapterSearch search;
    status = searchDemoAdapters(properties, record.serialNumber, count, &search);
    if (status != CNA_STATUS_OK) return status;

    // The adapter count the file should have. After a match it can be lower than the stored one: a
    // count of 4 with serials on 0 and 1 only is written back as 2.
    uint32_t found = search.nextFree;
    if (!search.matched) {
        search.answer = search.nextFree;
        status = registerDemoAdapter(properties, record.serialNumber, search.answer);
        if (status != CNA_STATUS_OK) return status;
        found = search.answer + 1;
    }
    // Remembered so that the next getDemoAdapterIndex can try this number before it searches.
    storeDemoNumber(record, search.answer);
    *number = search.answer;
    // A missing count is taken as the table's 32 for this comparison.
    uint32_t storedCount = countMissing ? 32 : count;
    // With the count missing, the search covers no adapters and the new one gets number 0. So 1 is
    // compared with 32, and the key is created with the value 1.
    if (found != storedCount) status = cnaDemoSetU32(properties, kAdapterCountKey, found, 1);
    return status;
}

}  // namespace

// ---- shared helpers --------------------------------------------------------

uint32_t addDemoAdapterHandle(const char* serial, uint32_t demoAdapterNumber, uint32_t* adapterHandle) {
    // The serial is what later lookups go by; the number is only a first guess that
    // getDemoAdapterIndex checks against the file.
    AdapterRecord record{};
    copySerial(record.serialNumber, serial);
    record.demoAdapterNumber = demoAdapterNumber;
    return cnaAddHandleRecord(HANDLE_KIND_ADAPTER, record, adapterHandle);
}

// The serial of port 0 stands for the whole adapter here, whereas searchDemoAdapters looks at the
// other ports as well.
uint32_t readAdapterSerial(AgentProperties* properties, uint32_t adapter, char (&serial)[32]) {
    return cnaDemoGetString(properties, keys::port(adapter, 0, "serial"), serial, sizeof serial);
}

bool demoCountIsAbsurd(const char* key, uint32_t count, uint32_t limit) {
    // The limit itself is still accepted.
    if (count <= limit) return false;
    LOG_ERROR("Bad properties file, %s=%u is more than %u", key, count, limit);
    return true;
}

// Reads a count that will drive a loop. A caller that passes `missing` can tell an absent key from
// a corrupt value, which share one status.
uint32_t readBoundedCount(AgentProperties* properties, const std::string& key, uint32_t limit, uint32_t* count,
                          bool* missing) {
    if (missing) *missing = false;
    uint32_t status = cnaDemoGetU32(properties, key, count);
    if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND && missing) *missing = true;
    if (status != CNA_STATUS_OK) return status;
    // The count goes back to 0, so a caller that loops in spite of the status does nothing. The
    // flag stays false, because the key is there.
    if (demoCountIsAbsurd(key.c_str(), *count, limit)) {
        *count = 0;
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    }
    return CNA_STATUS_OK;
}

uint32_t demoReadAdapterCount(AgentProperties* properties, uint32_t* count, bool* missing) {
    return readBoundedCount(properties, kAdapterCountKey, kDemoMaxAdapters, count, missing);
}

uint32_t demoReadPortCount(AgentProperties* properties, uint32_t adapter, uint32_t* count, bool* missing) {
    return readBoundedCount(properties, keys::adapter(adapter, "port.count"), kDemoMaxPortsPerAdapter, count, missing);
}

// Calls the visitor for the ports in file order until it returns true. Both a stop and a complete
// walk return OK, so the visitor has to record what it found.
uint32_t forEachDemoPort(AgentProperties* properties, const DemoPortVisitor& visit) {
    uint32_t adapterCount = 0;
    uint32_t status = demoReadAdapterCount(properties, &adapterCount);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t adapter = 0; adapter < adapterCount; ++adapter) {
        uint32_t portCount = 0;
        bool missing = false;
        status = demoReadPortCount(properties, adapter, &portCount, &missing);
        // No port count means no ports to visit here; searchDemoAdapters assumes two in the same
        // case.
        if (missing) continue;
        if (status != CNA_STATUS_OK) return status;
        for (uint32_t port = 0; port < portCount; ++port) {
            if (visit(adapter, port)) return CNA_STATUS_OK;
        }
    }
    return CNA_STATUS_OK;
}

uint32_t cnaGetAdapterRecord(uint32_t adapterHandle, std::shared_ptr<AdapterRecord>* record) {
    if (cnaGetHandleRecord(HANDLE_KIND_ADAPTER, adapterHandle, record) != CNA_STATUS_OK)
        return CNA_STATUS_INVALID_HANDLE;
    return CNA_STATUS_OK;
}

// ---- adapter numbers -------------------------------------------------------

uint32_t getAdapterNumber(const char* serialNumber) {
    // Covers the search and the insertion together, so two threads cannot add the same serial
    // twice or share a new number.
    ProcessLockGuard lock;
    if (!lock.owns()) return 0;
    for (size_t i = 0; i < gAdapterTableCount; ++i)
        if (std::strcmp(gAdapterTable[i].serialNumber, serialNumber) == 0) return gAdapterTable[i].number;
    // The scan starts over after each step, since an entry already passed may hold the new
    // candidate. With the numbers 1, 0 in the table and candidate 0, the second entry moves it to
    // 1, and only the next scan sees that 1 is taken and moves it to 2.
    for (bool used = true; used;) {
        used = false;
        for (size_t i = 0; i < gAdapterTableCount; ++i) {
            if (gAdapterTable[i].number == gNextAdapterNumber) {
                ++gNextAdapterNumber;
                used = true;
                break;
            }
        }
    }
    uint32_t number = gNextAdapterNumber;
    // A full table hands this same number to every further newcomer.
    if (gAdapterTableCount < kAdapterTableSize) {
        AdapterNumberEntry& entry = gAdapterTable[gAdapterTableCount++];
        entry.number = number;
        copySerial(entry.serialNumber, serialNumber);
        ++gNextAdapterNumber;
    }
    return number;
}

// Gives the known adapters their numbers in the order in which they are listed, before other
// callers ask in an order of their own.
uint32_t initAdapterNumbers() {
    if (gAdapterNumbersDone.load()) return CNA_STATUS_OK;
    if (!demoMode()) {
        numberDeviceAdapters();
        gAdapterNumbersDone.store(true);
        return CNA_STATUS_OK;
    }
    Properties properties(cnaDemoOpenProperties());
    if (!properties) return CNA_STATUS_ACCESS_DENIED;  // tried again next time
    uint32_t count = 0;
    uint32_t status = demoReadAdapterCount(properties.get(), &count);
    if (status == CNA_STATUS_OK) {
        for (uint32_t adapter = 0; adapter < count; ++adapter) {
            char serial[32];
            // An adapter whose serial cannot be read gets no number in this pass, and the others
            // still do.
            if (readAdapterSerial(properties.get(), adapter, serial) == CNA_STATUS_OK) getAdapterNumber(serial);
        }
    }
    // Set after a failed count read too, so that failure is returned by this call and later calls
    // report success. A file that did not open never gets here.
    gAdapterNumbersDone.store(true);
    return status;
}

uint32_t getAdapterIndex(uint32_t adapterHandle, uint32_t* deviceNumber) {
    std::shared_ptr<AdapterRecord> record;
    if (cnaGetAdapterRecord(adapterHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    // The shared pointer keeps the record alive during the device search even if another thread
    // closes the handle.
    return findAdapterDevice(adapterHandle, *record, deviceNumber);
}

// Tries the number stored in the record first and searches the file only when that number no
// longer fits. The search can register the adapter, so a successful call may have changed the
// file.
uint32_t getDemoAdapterIndex(uint32_t adapterHandle, uint32_t* demoAdapterNumber) {
    if (demoAdapterNumber == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::shared_ptr<AdapterRecord> record;
    if (cnaGetAdapterRecord(adapterHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    Properties properties(cnaDemoOpenProperties());
    if (!properties) return CNA_STATUS_ACCESS_DENIED;

    uint32_t stored = storedDemoNumber(*record);
    char serial[32];
    // The stored number may be a mere default, or the file may have changed since, so it counts
    // only if the file still has this serial under it.
    if (readAdapterSerial(properties.get(), stored, serial) == CNA_STATUS_OK &&
        sameSerial(serial, record->serialNumber)) {
        *demoAdapterNumber = stored;
        return CNA_STATUS_OK;
    }
    // The search may register the adapter: no other writer in between.
    AgentPropertiesLock lock(properties.get());
    // Starts again from the file's current content now that the lock is held. The lock was
    // declared after the properties and is therefore released before they are closed.
    return findOrRegisterDemoAdapter(properties.get(), *record, demoAdapterNumber);
}

}  // namespace cna

// ---- exports ---------------------------------------------------------------

extern "C" {

// The same shape serves the open calls below: pointers are required first, then the demo or device
// routine gets identical arguments.
CNA_EXPORT uint32_t cnaGetNumberOfAdapters(uint32_t* adapterCount) {
    return cna::Export("cnaGetNumberOfAdapters")
        .require(adapterCount)
        .dispatch(cna::demo::getNumberOfAdapters, cna::device::getNumberOfAdapters, adapterCount);
}

CNA_EXPORT uint32_t cnaOpenAdapter(uint32_t adapterPosition, CNA_HANDLE* adapterHandle) {
    return cna::Export("cnaOpenAdapter")
        .require(adapterHandle)
        .dispatch(cna::demo::openAdapter, cna::device::openAdapter, adapterPosition, adapterHandle);
}

CNA_EXPORT uint32_t cnaOpenAdapterByMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* adapterHandle, uint32_t* portNumber) {
    return cna::Export("cnaOpenAdapterByMACAddr")
        .require(adapterHandle, portNumber)
        .dispatch(cna::demo::openAdapterByMACAddr, cna::device::openAdapterByMACAddr, macAddress, adapterHandle,
                  portNumber);
}

CNA_EXPORT uint32_t cnaOpenAdapterByWWN(CNA_WWN nodeWWN, CNA_HANDLE* adapterHandle) {
    return cna::Export("cnaOpenAdapterByWWN")
        .require(adapterHandle)
        .dispatch(cna::demo::openAdapterByWWN, cna::device::openAdapterByWWN, nodeWWN, adapterHandle);
}

// Any lookup failure, the wrong kind included, reads as an invalid handle;
// the removal checks the kind again in the same locked step.
CNA_EXPORT uint32_t cnaCloseAdapter(CNA_HANDLE adapterHandle) {
    return cna::Export("cnaCloseAdapter")
        .run(
            [](CNA_HANDLE handle) -> uint32_t {
                // This gives up the table's hold on the record; a thread that already fetched it
                // through cnaGetAdapterRecord keeps it until it is done.
                if (cna::cnaRemoveHandleOfKind(cna::HANDLE_KIND_ADAPTER, handle) != CNA_STATUS_OK)
                    return CNA_STATUS_INVALID_HANDLE;
                return CNA_STATUS_OK;
            },
            adapterHandle);
}

}  // extern "C"
