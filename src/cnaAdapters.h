// Adapters: the record behind an adapter handle, the process-wide adapter
// number table, and the lookups that map an adapter handle back to the
// device (normal operation) or to its adapter number in the properties
// file (demo mode, and the alias keys in every mode).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace cna {

// Payload of an adapter handle (HANDLE_KIND_ADAPTER).
struct AdapterRecord {
    char serialNumber[32];       // at most 31 characters, NUL-terminated
    uint32_t demoAdapterNumber;  // adapter number in the properties file
    uint32_t deviceNumber;       // device of the adapter's first function
};
static_assert(sizeof(AdapterRecord) == 40, "adapter record is 40 bytes");

// The place fields of a record change after it is issued, possibly on two
// threads at once: read and write them through these.
uint32_t storedDeviceNumber(const AdapterRecord& record);
void storeDeviceNumber(AdapterRecord& record, uint32_t deviceNumber);

// Assigns adapter numbers once per process (demo mode: from the
// properties file). CNA_STATUS_OK, CNA_STATUS_ACCESS_DENIED when the file cannot be opened (the pass is tried
// again later), or the count getter's status.
uint32_t initAdapterNumbers();

// The adapter number of a serial number, stable for the life of the
// process; 0 when gProcessLock cannot be taken.
uint32_t getAdapterNumber(const char* serialNumber);

// Normal operation: the device number of an adapter handle, re-found by
// serial number when the devices were renumbered. CNA_STATUS_OK or CNA_STATUS_INVALID_HANDLE.
uint32_t getAdapterIndex(uint32_t adapterHandle, uint32_t* deviceNumber);

// The adapter's number in the properties file; registers the adapter there
// when it is missing. CNA_STATUS_OK, CNA_STATUS_INVALID_HANDLE, CNA_STATUS_ACCESS_DENIED,
// CNA_STATUS_DEMO_PROPERTY_NOT_FOUND or a write status.
uint32_t getDemoAdapterIndex(uint32_t adapterHandle, uint32_t* demoAdapterNumber);

// ---- shared by the adapter and port modules ------------------------------

struct AgentProperties;

// A new adapter handle on the adapter with that serial and demo number.
uint32_t addDemoAdapterHandle(const char* serial, uint32_t demoAdapterNumber, uint32_t* adapterHandle);

// The adapter's "port.0.serial" in the properties file.
uint32_t readAdapterSerial(AgentProperties* properties, uint32_t adapter, char (&serial)[32]);

// Counts read from the properties file bound loops and allocations. A count
// above `limit` means a corrupt file: logged at level 3, true.
bool demoCountIsAbsurd(const char* key, uint32_t count, uint32_t limit);

// "host.cna.ethernet.hba.count" and an adapter's "port.count": 0, the
// getter's status, or 25 for an absurd count (logged). *missing, when
// given, tells a missing key from the other failures.
uint32_t demoReadAdapterCount(AgentProperties* properties, uint32_t* count, bool* missing = nullptr);
uint32_t demoReadPortCount(AgentProperties* properties, uint32_t adapter, uint32_t* count, bool* missing = nullptr);

// Any other count of the file, bounded by `limit`, with the same answers.
uint32_t readBoundedCount(AgentProperties* properties, const std::string& key, uint32_t limit, uint32_t* count,
                          bool* missing);

// Every port of the file in file order: the adapters of the adapter count
// and the ports of each, handed to `visit` until it answers true. An
// adapter without a port count has none. 0, or the adapter count's status,
// or 25 for an absurd port count.
using DemoPortVisitor = std::function<bool(uint32_t adapter, uint32_t port)>;
uint32_t forEachDemoPort(AgentProperties* properties, const DemoPortVisitor& visit);

// The record of an adapter handle, kept alive while it is used. CNA_STATUS_OK or CNA_STATUS_INVALID_HANDLE.
uint32_t cnaGetAdapterRecord(uint32_t adapterHandle, std::shared_ptr<AdapterRecord>* record);

}  // namespace cna
