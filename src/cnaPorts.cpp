// Ports: the port number table and the handle lookups every port function
// goes through.
#include "cnaPorts.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "addressText.h"
#include "cnaAdapters.h"
#include "cnaDemo.h"
#include "cnaHandles.h"
#include "device/portOpen.h"
#include "eventLog.h"
#include "globals.h"
#include "netzelapi.h"
#include "propertiesKeys.h"
#include "tvThreads.h"

namespace cna {

namespace {

using Properties = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

// One port that has been given a number. Serial and address together identify the port; the number
// is unique only among entries with the same serial, so two adapters can each have a port 0.
struct PortNumberEntry {
    uint32_t number;
    CNA_MACADDR macAddress;
    // Holds 31 characters and the terminator.
    char serialNumber[32];
};

// Guarded by gProcessLock; never cleared.
constexpr size_t kPortTableSize = 128;
// Only the first gPortTableCount entries are valid. As entries are not removed, a port in the
// table keeps its number while the process runs.
PortNumberEntry gPortTable[kPortTableSize];
size_t gPortTableCount = 0;

// Set once the numbering pass has run. Two first opens at the same time
// may both run it; getPortNumber makes the second pass find the first's
// entries.
std::atomic<bool> gPortNumbersDone{false};

// One mutex for the changeable place fields of all port records, which threads share through
// shared_ptr.
std::mutex gPortRecordMutex;

// Stops after 32 characters, the size of the serial buffers, so a serial that fills its buffer
// without a terminator is not read past its end.
bool sameSerial(const char* first, const char* second) { return std::strncmp(first, second, 32) == 0; }

// Copies all three fields under one lock, so that the adapter and port belong to the same store
// and not to two different ones.
DemoPort storedDemoPlace(const PortData& record, uint32_t* portIndex) {
    std::lock_guard<std::mutex> lock(gPortRecordMutex);
    *portIndex = record.portIndex;
    return DemoPort{record.demoAdapterNumber, record.demoPortNumber};
}

void storeDemoPlace(PortData& record, DemoPort place) {
    std::lock_guard<std::mutex> lock(gPortRecordMutex);
    record.demoAdapterNumber = place.adapter;
    record.demoPortNumber = place.port;
}

// ---- the search of getDemoPortIndex ---------------------------------------

struct DemoPortScan {
    // The other members depend on the flags: highestAdapter means something only with anyPort,
    // adapter and lastPort only with adapterSeen, and place only with found.
    bool anyPort = false;  // some port has both a serial and a MAC
    uint32_t highestAdapter = 0;
    bool adapterSeen = false;  // a port carries the record's serial
    uint32_t adapter = 0;
    uint32_t lastPort = 0;
    bool found = false;
    DemoPort place;
};

// Adds one port of the file to the running result. The scan must go through adapters and ports in
// rising order, because highestAdapter and lastPort are simply overwritten by the latest port.
void scanDemoPort(AgentProperties* properties, const PortData& record, uint32_t adapter, uint32_t port,
                  DemoPortScan* scan) {
    char serial[32];
    uint32_t status = cnaDemoGetString(properties, keys::port(adapter, port, "serial"), serial, sizeof serial);
    // A serial too long for the buffer does not rule the port out; only other errors do.
    if (status != CNA_STATUS_OK && status != CNA_STATUS_BUFFER_TOO_SMALL) return;
    CNA_MACADDR mac;
    // A port without a readable address counts for nothing, so an adapter with only such ports
    // does not raise highestAdapter.
    if (cnaDemoGetMAC(properties, keys::port(adapter, port, "mac.address"), &mac) != CNA_STATUS_OK) {
        LOG_DEBUG("Bad properties file, macaddr is missing for port");
        return;
    }
    scan->anyPort = true;
    scan->highestAdapter = adapter;
    if (!sameSerial(serial, record.serialNumber)) return;
    scan->adapterSeen = true;
    scan->adapter = adapter;
    scan->lastPort = port;
    // The walk goes on: a later match replaces an earlier one.
    if (sameMac(mac, record.portPhysAddr)) {
        scan->found = true;
        scan->place = DemoPort{adapter, port};
    }
}

uint32_t scanDemoPorts(AgentProperties* properties, const PortData& record, bool* countMissing, uint32_t* count,
                       DemoPortScan* scan) {
    // The missing flag is tested before the status, so an absent count means an empty walk and not
    // a failure. The caller then writes the key.
    uint32_t status = demoReadAdapterCount(properties, count, countMissing);
    if (*countMissing) {
        *count = 0;
    } else if (status != CNA_STATUS_OK) {
        return status;
    }
    for (uint32_t adapter = 0; adapter < *count; ++adapter) {
        uint32_t ports = 0;
        bool portsMissing = false;
        status = demoReadPortCount(properties, adapter, &ports, &portsMissing);
        if (portsMissing) {
            // An adapter without a stored port count is walked as if it had two ports.
            ports = 2;
        } else if (status != CNA_STATUS_OK) {
            return status;
        }
        for (uint32_t port = 0; port < ports; ++port) scanDemoPort(properties, record, adapter, port, scan);
    }
    return CNA_STATUS_OK;
}

// Puts the record's port into the file under its adapter, at the record's
// port index, and raises the adapter's port count to cover it.
uint32_t enterDemoPort(AgentProperties* properties, const PortData& record, uint32_t portIndex, uint32_t adapter,
                       uint32_t portCount) {
    // The writes stop at the first failure and earlier ones stay. A raised count without a serial
    // does no harm to the scan, which passes over a port lacking either key.
    uint32_t status = cnaDemoSetU32(properties, keys::adapter(adapter, "port.count"), portCount, 1);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoSetString(properties, keys::port(adapter, portIndex, "serial"), record.serialNumber, 1);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoSetMAC(properties, keys::port(adapter, portIndex, "mac.address"), &record.portPhysAddr, 1);
}

// Finds the record's port in the file or adds it, correcting the adapter count on the way. The
// caller must hold the properties lock, since the scan and the writes that depend on it have to be
// one step.
uint32_t findOrEnterDemoPort(AgentProperties* properties, PortData& record, uint32_t portIndex, DemoPort* place) {
    bool countMissing = false;
    uint32_t storedCount = 0;
    DemoPortScan scan;
    uint32_t status = scanDemoPorts(properties, record, &countMissing, &storedCount, &scan);
    if (status != CNA_STATUS_OK) return status;

    bool newAdapter = !scan.adapterSeen;
    uint32_t adapter = scan.adapter;
    // A new adapter goes after the highest one with a complete port: with ports under adapters 0
    // and 1 it becomes 2, and with none at all it becomes 0.
    if (newAdapter) adapter = scan.anyPort ? scan.highestAdapter + 1 : 0;
    if (scan.found) {
        // Stored before the count is written, so the record keeps the place found even if that
        // write fails.
        storeDemoPlace(record, scan.place);
        *place = scan.place;
    }
    // The count follows the highest adapter in use, not the stored value. With highest index 1 and
    // a known serial it is 2; a new adapter at index 2 makes it 3.
    uint32_t adapterCount = newAdapter ? adapter + 1 : scan.highestAdapter + 1;
    if (countMissing || adapterCount != storedCount) {
        status = cnaDemoSetU32(properties, keys::kAdapterCount, adapterCount, 1);
        if (status != CNA_STATUS_OK) return status;
    }
    if (scan.found) return CNA_STATUS_OK;

    // The count must cover both the ports seen and the new one. Last port 0 with index 1 gives 2,
    // while last port 3 with index 1 keeps 4.
    uint32_t portCount = (newAdapter ? portIndex : std::max(scan.lastPort, portIndex)) + 1;
    status = enterDemoPort(properties, record, portIndex, adapter, portCount);
    if (status != CNA_STATUS_OK) return status;
    *place = DemoPort{adapter, portIndex};
    // Remembered only once all the writes have succeeded; after a failure the next lookup searches
    // again.
    storeDemoPlace(record, *place);
    return CNA_STATUS_OK;
}

}  // namespace

// ---- records ----------------------------------------------------------------

uint32_t cnaGetPortRecord(uint32_t portHandle, std::shared_ptr<PortData>* record) {
    // Every failure of the registry becomes the one status that port callers expect. The shared
    // pointer keeps the record alive for the caller.
    if (cnaGetHandleRecord(HANDLE_KIND_PORT, portHandle, record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    return CNA_STATUS_OK;
}

// For code elsewhere that touches the same record fields, which must take this very mutex.
std::mutex& portRecordMutex() { return gPortRecordMutex; }

std::string DemoPort::key(std::string_view suffix) const { return keys::port(adapter, port, suffix); }

bool osSupportsExtendedOffloads() { return true; }

namespace {

// Replaces the list by restarting its count; old values beyond the new count remain and must be
// ignored. No bound is tested, so the values given must fit the array.
void setValues(CNA_CHECKSUM_OFFLOAD_VALUES* list, std::initializer_list<uint32_t> values) {
    list->count = 0;
    for (uint32_t value : values) list->values[list->count++] = value;
}

}  // namespace

void fillChecksumCapabilities(CNA_CHECKSUM_OFFLOAD_CAPS* caps, std::initializer_list<uint32_t> overall,
                              std::initializer_list<uint32_t> others) {
    // The overall list has its own values, while the five per-protocol lists share one set.
    setValues(&caps->overall, overall);
    for (CNA_CHECKSUM_OFFLOAD_VALUES* list :
         {&caps->ipv4Checksum, &caps->tcpIpv4, &caps->tcpIpv6, &caps->udpIpv4, &caps->udpIpv6})
        setValues(list, others);
}

// ---- port numbers -----------------------------------------------------------

uint32_t getPortNumber(const char* serialNumber, const CNA_MACADDR* macAddress) {
    // Returns the number of a known port or gives a new one. The lock spans the search and the
    // append; otherwise two threads could give the same number to two ports of one adapter.
    ProcessLockGuard lock;
    // Without the lock the table may not be read. The 0 returned is also a valid port number, so
    // callers cannot tell the cases apart.
    if (!lock.owns()) return 0;
    for (size_t i = 0; i < gPortTableCount; ++i) {
        const PortNumberEntry& entry = gPortTable[i];
        if (std::strcmp(entry.serialNumber, serialNumber) == 0 && sameMac(entry.macAddress, *macAddress))
            return entry.number;
    }
    // The smallest number that no port of this adapter holds yet.
    uint32_t candidate = 0;
    // The scan starts again after each step, because an earlier entry may hold the new candidate.
    // If this serial has 0 and 1, the candidate goes from 0 to 1 to 2, and a last pass without a
    // match ends the loop. Entries with other serials are ignored.
    for (bool taken = true; taken;) {
        taken = false;
        for (size_t i = 0; i < gPortTableCount; ++i) {
            if (gPortTable[i].number == candidate && std::strcmp(gPortTable[i].serialNumber, serialNumber) == 0) {
                ++candidate;
                taken = true;
                break;
            }
        }
    }
    // With a full table the number is still returned, but it is not kept.
    if (gPortTableCount < kPortTableSize) {
        PortNumberEntry& entry = gPortTable[gPortTableCount++];
        entry.number = candidate;
        entry.macAddress = *macAddress;
        // strncpy adds no terminator when it runs out of room, so the last byte is set separately.
        std::strncpy(entry.serialNumber, serialNumber, sizeof entry.serialNumber - 1);
        entry.serialNumber[sizeof entry.serialNumber - 1] = '\0';
    }
    return candidate;
}

// Numbers the known ports ahead of use, so that numbers follow the order of the walk and not the
// order in which ports are opened.
uint32_t initPortNumbers() {
    if (gPortNumbersDone.load()) return CNA_STATUS_OK;
    if (!demoMode()) {
        numberDevicePorts();
        gPortNumbersDone.store(true);
        return CNA_STATUS_OK;
    }
    Properties properties(cnaDemoOpenProperties());
    if (!properties) return CNA_STATUS_ACCESS_DENIED;  // the next open tries again
    uint32_t count = 0;
    uint32_t status = demoReadAdapterCount(properties.get(), &count);
    for (uint32_t adapter = 0; status == CNA_STATUS_OK && adapter < count; ++adapter) {
        char serial[32];
        uint32_t ports = 0;
        // The serial of port 0 stands for the whole adapter. If it cannot be read, the adapter is
        // passed over and the walk goes on.
        if (cnaDemoGetString(properties.get(), keys::port(adapter, 0, "serial"), serial, sizeof serial) !=
            CNA_STATUS_OK)
            continue;
        if (demoReadPortCount(properties.get(), adapter, &ports) != CNA_STATUS_OK) continue;
        for (uint32_t port = 0; port < ports; ++port) {
            CNA_MACADDR mac;
            if (cnaDemoGetMAC(properties.get(), keys::port(adapter, port, "mac.address"), &mac) == CNA_STATUS_OK)
                getPortNumber(serial, &mac);
        }
    }
    // Set even if the adapter count could not be read, so later calls do not walk the file again.
    // Ports left out get their number when getPortNumber first meets them.
    gPortNumbersDone.store(true);
    return status;
}

// ---- handle lookups ---------------------------------------------------------

uint32_t getPortIndex(uint32_t portHandle, uint32_t* deviceNumber, uint32_t* portIndex) {
    std::shared_ptr<PortData> record;
    if (cnaGetPortRecord(portHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    return findPortDevice(*record, deviceNumber, portIndex);
}

// Tries the place remembered in the record first and searches the file only if that place no
// longer holds the port. The handle is checked before the file is opened, so a bad handle is
// reported as such even without a file.
uint32_t getDemoPortIndex(uint32_t portHandle, uint32_t* demoAdapterNumber, uint32_t* demoPortNumber) {
    std::shared_ptr<PortData> record;
    if (cnaGetPortRecord(portHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    Properties properties(cnaDemoOpenProperties());
    if (!properties) return CNA_STATUS_ACCESS_DENIED;

    uint32_t portIndex = 0;
    DemoPort place = storedDemoPlace(*record, &portIndex);
    CNA_MACADDR mac;
    // The file can change between calls, so the remembered place is trusted only while its address
    // still matches the record.
    bool stillThere = cnaDemoGetMAC(properties.get(), place.key("mac.address"), &mac) == CNA_STATUS_OK &&
                      sameMac(mac, record->portPhysAddr);
    if (!stillThere) {
        // The search may enter the port: no other writer in between.
        AgentPropertiesLock lock(properties.get());
        uint32_t status = findOrEnterDemoPort(properties.get(), *record, portIndex, &place);
        if (status != CNA_STATUS_OK) return status;
    }
    // Either output may be null. On failure neither is written.
    if (demoAdapterNumber) *demoAdapterNumber = place.adapter;
    if (demoPortNumber) *demoPortNumber = place.port;
    return CNA_STATUS_OK;
}

uint32_t resolveDemoPort(uint32_t portHandle, DemoPort* port) {
    return getDemoPortIndex(portHandle, &port->adapter, &port->port);
}

uint32_t getPortIndexOfHandle(uint32_t portHandle, uint32_t* portIndex) {
    uint32_t first = 0;
    uint32_t second = 0;
    // Both lookups give the adapter or device first and the port second; only the second is
    // wanted. A null portIndex makes this a plain check of the handle.
    uint32_t status =
        demoMode() ? getDemoPortIndex(portHandle, &first, &second) : getPortIndex(portHandle, &first, &second);
    if (status == CNA_STATUS_OK && portIndex) *portIndex = second;
    return status;
}

uint32_t adapterPropertiesForPort(uint32_t adapterHandle, uint32_t portIndex, CNA_ADAPTER_PROPERTIES* properties) {
    uint32_t status = cnaGetAdapterProperties(adapterHandle, properties);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("cnaGetAdapterProperties() failed with error %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
        return status;
    }
    // Indexes start at zero: with a portCount of 2, indexes 0 and 1 pass and 2 is not found. The
    // properties stay filled in that case.
    if (portIndex >= properties->portCount) {
        LOG_DEBUG("cnaOpenPortByAdapter() index %u does not match portcount %u", portIndex, properties->portCount);
        return CNA_STATUS_NOT_FOUND;
    }
    return CNA_STATUS_OK;
}

}  // namespace cna
