// What an adapter tells about itself: its properties, its aliases and the
// properties of all its ports.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "addressText.h"
#include "cnaAdapters.h"
#include "cnaDemo.h"
#include "cnaPorts.h"
#include "cnaUtil.h"
#include "demo/adapterProperties.h"
#include "device/adapterProperties.h"
#include "eventLog.h"
#include "exportCall.h"
#include "globals.h"
#include "netzelapi.h"
#include "propertiesKeys.h"

namespace cna {

namespace {

// ---- aliases ------------------------------------------------------------------

bool aliasTooLong(const char* alias) { return strnlen(alias, CNA_ALIAS_MAX_LENGTH + 1) > CNA_ALIAS_MAX_LENGTH; }

// The adapter's number in the properties file. Outside demo mode the handle
// is checked against the devices first. A failed lookup is returned: the
// device number is no number of the file, and an alias stored under it
// would land on another adapter.
uint32_t aliasAdapterNumber(uint32_t adapterHandle, uint32_t* n) {
    if (!demoMode()) {
        uint32_t deviceNumber = 0;
        uint32_t status = getAdapterIndex(adapterHandle, &deviceNumber);
        if (status != CNA_STATUS_OK) return status;
    }
    // An adapter the file does not hold yet is registered by this call, so even reading an alias
    // can write to the file.
    return getDemoAdapterIndex(adapterHandle, n);
}

// The key joins the adapter's number and the address, so each address of an adapter has an alias
// of its own. The buffer holds twelve hexadecimal digits and the terminator.
std::string macAliasKey(uint32_t n, const CNA_MACADDR& mac) {
    char hex[13];
    macAddrToPlainHex(mac, hex, sizeof hex);
    return keys::adapter(n, std::string("mac.address.") + hex + ".alias");
}

// Demo mode reports a missing alias (25); the agent's file outside demo
// mode may simply have none yet, which reads as an empty alias.
uint32_t readAlias(const std::string& key, char* buffer, int32_t bufferSize) {
    bool missingIsEmpty = !demoMode();
    // The exports refuse negative sizes but let 0 through.
    if (bufferSize == 0) {
        // No room even for the terminator: only whether there is an alias.
        char probe[1];
        // The probe takes one character at most, so its text is of no use; only the status is
        // looked at.
        uint32_t status = cnaDemoGetString(nullptr, key, probe, sizeof probe);
        if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND && !missingIsEmpty) return status;
        if (status == CNA_STATUS_ACCESS_DENIED) return status;
        // Outside demo mode a missing alias ends here as well, since even an empty alias needs
        // room for its terminator.
        return CNA_STATUS_BUFFER_TOO_SMALL;
    }
    // The size is at least 1 from here on, so the cast keeps its value and the terminator written
    // below fits.
    uint32_t status = cnaDemoGetString(nullptr, key, buffer, static_cast<uint32_t>(bufferSize));
    if (status == CNA_STATUS_DEMO_PROPERTY_NOT_FOUND && missingIsEmpty) {
        buffer[0] = '\0';
        return CNA_STATUS_OK;
    }
    return status;
}

// Compares the address with the locally administered one, then the physical one, then those of the
// FCoE linkages. A query that fails counts as no match, so the later sources still get their turn.
bool portHasMac(uint32_t portHandle, const CNA_MACADDR& mac) {
    CNA_MACADDR value;
    if (cnaGetLocalAdminAddress(portHandle, &value) == CNA_STATUS_OK && sameMac(value.bytes, mac.bytes)) return true;
    if (cnaGetPhysicalMACAddress(portHandle, &value) == CNA_STATUS_OK && sameMac(value.bytes, mac.bytes)) return true;
    CNA_FCOE_LINKAGE* linkages = nullptr;
    uint32_t count = 0;
    bool found = false;
    if (cnaGetFCoELinkage(portHandle, &linkages, &count) == CNA_STATUS_OK && linkages != nullptr) {
        for (uint32_t i = 0; i < count && !found; ++i) found = sameMac(linkages[i].fcoeMacAddress, mac.bytes);
    }
    // Tested apart from the status, so a list that came with a failure is freed too.
    if (linkages != nullptr) cnaFreeMem(linkages);
    return found;
}

// 0 when the address belongs to one of the adapter's ports, otherwise 5
// (25 for a corrupt port count).
uint32_t isAdapterMACAddr(uint32_t adapterHandle, const CNA_MACADDR& mac) {
    // Asks the port count first, then opens the ports one by one until one of them has the
    // address.
    CNA_ADAPTER_PROPERTIES properties;
    if (cnaGetAdapterProperties(adapterHandle, &properties) != CNA_STATUS_OK) return CNA_STATUS_NOT_FOUND;
    // Bounds the loop below, which would otherwise open as many ports as a corrupt count claims.
    if (demoCountIsAbsurd("portCount", properties.portCount, kDemoMaxPortsPerAdapter))
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    for (uint32_t position = 0; position < properties.portCount; ++position) {
        uint32_t portHandle = 0;
        // A port that does not open is passed over, since another one may still have the address.
        if (cnaOpenPortByAdapter(adapterHandle, position, &portHandle) != CNA_STATUS_OK) continue;
        bool found = portHasMac(portHandle, mac);
        // Closed before the result is looked at, so neither way out of the loop keeps the handle
        // open.
        cnaClosePort(portHandle);
        if (found) return CNA_STATUS_OK;
    }
    return CNA_STATUS_NOT_FOUND;
}

// The number under which the alias of one of the adapter's addresses is
// kept: the address is confirmed on the adapter first.
uint32_t macAliasAdapterNumber(uint32_t adapterHandle, const CNA_MACADDR& mac, uint32_t* n) {
    // This comes first because aliasAdapterNumber may register the adapter in the file; a foreign
    // address is turned away before that can happen.
    uint32_t status = isAdapterMACAddr(adapterHandle, mac);
    if (status != CNA_STATUS_OK) return status;
    return aliasAdapterNumber(adapterHandle, n);
}

// ---- the port list ------------------------------------------------------------

struct PortList {
    // Borrowed from the block that listAdapterPorts holds; this struct does not free it.
    PortProperties* records = nullptr;
    // Both the number of good records and the index of the next free one.
    uint32_t filled = 0;
    // Becomes the answer of listAdapterPorts when no port could be read.
    uint32_t lastFailure = CNA_STATUS_OK;
};

// Adds one port to the list. Failures are noted in the list instead of being returned, so the
// caller's loop goes on to the remaining ports.
void readPort(uint32_t adapterHandle, uint32_t position, PortList* list) {
    uint32_t portHandle = 0;
    uint32_t status = cnaOpenPortByAdapter(adapterHandle, position, &portHandle);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaOpenPortByAdapter( h, %lu ) failed with error %lu:%s", static_cast<unsigned long>(position),
                  static_cast<unsigned long>(status), cnaGetStatusDescription(status));
        list->lastFailure = status;
        return;
    }
    // The record is chosen by the filled count, not by the position, which keeps the list without
    // gaps. If port 1 of 0, 1 and 2 fails, records 0 and 1 hold ports 0 and 2, so an index is not
    // a port position.
    PortProperties* record = &list->records[list->filled];
    status = cnaGetPortProperties(portHandle, record);
    if (status == CNA_STATUS_OK) {
        ++list->filled;
    } else {
        LOG_ERROR("cnaGetPortProperties( h, %lu ) failed with error %lu:%s", static_cast<unsigned long>(position),
                  static_cast<unsigned long>(status), cnaGetStatusDescription(status));
        std::memset(record, 0, sizeof *record);  // the record stays free
        list->lastFailure = status;
    }
    // Reached after a good and a failed read alike, as the open succeeded in both cases.
    cnaClosePort(portHandle);
}

// Reads the properties for the port count, allocates that many records and fills them through
// readPort. The reported count goes out separately from the filled one, so the log can show it
// even when the list is refused.
uint32_t listAdapterPorts(uint32_t adapterHandle, uint32_t* portCount, PortProperties** ports, uint32_t* listed) {
    CNA_ADAPTER_PROPERTIES properties;
    uint32_t status = cnaGetAdapterProperties(adapterHandle, &properties);
    if (status != CNA_STATUS_OK) return status;
    *listed = properties.portCount;
    if (demoCountIsAbsurd("portCount", properties.portCount, kDemoMaxPortsPerAdapter))
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    // No ports is a success: the caller keeps the cleared count and pointer from the export.
    if (properties.portCount == 0) return CNA_STATUS_OK;
    CallerBlock<PortProperties> records = allocateCallerRecords<PortProperties>(properties.portCount);
    if (!records) return CNA_STATUS_NO_MEMORY;
    PortList list;
    list.records = records.get();
    for (uint32_t position = 0; position < properties.portCount; ++position) readPort(adapterHandle, position, &list);
    // With at least one port listed and none filled, each attempt has failed, so the last failure
    // is a real error status. The caller's outputs are still untouched.
    if (list.filled == 0) return list.lastFailure;
    *ports = records.release();
    *portCount = list.filled;
    // With 4 ports listed and 3 read, the caller gets a count of 3 and the partial status; the
    // block still has room for 4 records.
    return list.filled == properties.portCount ? CNA_STATUS_OK : CNA_STATUS_PARTIAL_RESULTS;
}

uint32_t setAdapterAlias(CNA_HANDLE adapterHandle, const char* alias) {
    // Checked before the lookup, so a text that is refused cannot cause a registration in the
    // file.
    if (aliasTooLong(alias)) return CNA_STATUS_OUT_OF_RANGE;
    uint32_t n = 0;
    uint32_t status = aliasAdapterNumber(adapterHandle, &n);
    if (status != CNA_STATUS_OK) return status;
    // The demo file's adapters carry the key already; the agent's file gets
    // it on first use.
    uint8_t create = demoMode() ? 0 : 1;
    return cnaDemoSetString(nullptr, keys::adapter(n, "hba.alias"), alias, create);
}

uint32_t getAdapterAlias(CNA_HANDLE adapterHandle, char* buffer, int32_t bufferSize) {
    uint32_t n = 0;
    uint32_t status = aliasAdapterNumber(adapterHandle, &n);
    if (status != CNA_STATUS_OK) return status;
    // The same key that setAdapterAlias writes; the two have to change together.
    return readAlias(keys::adapter(n, "hba.alias"), buffer, bufferSize);
}

uint32_t setAliasByMACAddr(CNA_HANDLE adapterHandle, CNA_MACADDR macAddress, const char* alias) {
    if (aliasTooLong(alias)) return CNA_STATUS_OUT_OF_RANGE;
    uint32_t n = 0;
    uint32_t status = macAliasAdapterNumber(adapterHandle, macAddress, &n);
    if (status != CNA_STATUS_OK) return status;
    // The key is created in demo mode too, unlike the adapter's own alias, because it depends on
    // the address given.
    return cnaDemoSetString(nullptr, macAliasKey(n, macAddress), alias, 1);
}

uint32_t getAliasByMACAddr(CNA_HANDLE adapterHandle, CNA_MACADDR macAddress, char* buffer, int32_t bufferSize) {
    uint32_t n = 0;
    uint32_t status = macAliasAdapterNumber(adapterHandle, macAddress, &n);
    if (status != CNA_STATUS_OK) return status;
    // The address goes through the same confirmation as on writing, so an alias cannot be read
    // through an adapter that does not have the address.
    return readAlias(macAliasKey(n, macAddress), buffer, bufferSize);
}

uint32_t getAdapterPorts(CNA_HANDLE adapterHandle, uint32_t* portCount, PortProperties** ports) {
    uint32_t listed = 0;
    // The wrapper exists for the message: whichever way the listing ends, its count and status are
    // logged at one place.
    uint32_t status = listAdapterPorts(adapterHandle, portCount, ports, &listed);
    LOG_DEBUG("cnaGetAdapterPorts(adapterHandle=%d), PortCount==EthernetPortCount=%d, status=%d",
              static_cast<int>(adapterHandle), static_cast<int>(listed), static_cast<int>(status));
    return status;
}

}  // namespace

}  // namespace cna

extern "C" {

CNA_EXPORT uint32_t cnaGetAdapterProperties(CNA_HANDLE adapterHandle, CNA_ADAPTER_PROPERTIES* properties) {
    return cna::Export("cnaGetAdapterProperties")
        .require(properties)
        .clear(properties)
        .dispatch(cna::demo::getAdapterProperties, cna::device::getAdapterProperties, adapterHandle, properties);
}

CNA_EXPORT uint32_t cnaSetAdapterAlias(CNA_HANDLE adapterHandle, const char* alias) {
    // One routine serves both modes here, as setAdapterAlias asks for the mode itself.
    return cna::Export("cnaSetAdapterAlias").require(alias).run(cna::setAdapterAlias, adapterHandle, alias);
}

CNA_EXPORT uint32_t cnaGetAdapterAlias(CNA_HANDLE adapterHandle, char* buffer, int32_t bufferSize) {
    // A size of 0 is allowed because readAlias has an answer for it; a negative one would turn
    // into a huge unsigned size there.
    return cna::Export("cnaGetAdapterAlias")
        .require(buffer)
        .requireThat(bufferSize >= 0)
        .run(cna::getAdapterAlias, adapterHandle, buffer, bufferSize);
}

CNA_EXPORT uint32_t cnaSetAliasByMACAddr(CNA_HANDLE adapterHandle, CNA_MACADDR macAddress, const char* alias) {
    return cna::Export("cnaSetAliasByMACAddr")
        .require(alias)
        .run(cna::setAliasByMACAddr, adapterHandle, macAddress, alias);
}

CNA_EXPORT uint32_t cnaGetAliasByMACAddr(CNA_HANDLE adapterHandle, CNA_MACADDR macAddress, char* buffer,
                                         int32_t bufferSize) {
    return cna::Export("cnaGetAliasByMACAddr")
        .require(buffer)
        .requireThat(bufferSize >= 0)
        .run(cna::getAliasByMACAddr, adapterHandle, macAddress, buffer, bufferSize);
}

// Built on the adapter properties and the port exports, so it answers in
// whatever mode those do.
CNA_EXPORT uint32_t cnaGetAdapterPorts(CNA_HANDLE adapterHandle, uint32_t* portCount, PortProperties** ports) {
    // Both outputs are cleared up front, which the early returns of listAdapterPorts count on. On
    // success or partial success the block of records passes to the caller.
    return cna::Export("cnaGetAdapterPorts")
        .require(portCount, ports)
        .clear(portCount)
        .clear(ports)
        .run(cna::getAdapterPorts, adapterHandle, portCount, ports);
}

}  // extern "C"
