// The port's WMI instance names, cached in its record, and the readiness
// waits built on the NDIS one.
#include "device/portInstanceNames.h"

#include "device/deviceCallCache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "addressText.h"
#include "cnaInterfaces.h"
#include "cnaPorts.h"
#include "cnaWMI.h"
#include "eventLog.h"
#include "platform/clock.h"

namespace cna {

namespace {

namespace wmi = platform::wmi;

// Includes the terminator, so a cached name has at most one character less than this.
constexpr size_t kInstanceNameBytes = sizeof(PortData::WmiNdisInstanceName);
constexpr uint32_t kGuidBytes = 128;
constexpr char kPermanentAddressClass[] = "MSNdis_EthernetPermanentAddress";
constexpr char kNpivAttributesClass[] = "TV_FibrePortNPIVAttributes";

// Used by both the name lookup and the interface wait. There is no sleep after the last poll, so
// each spends up to 99 x 100 ms = 9.9 seconds sleeping.
constexpr uint32_t kReadyPolls = 100;
constexpr uint32_t kReadyPollMilliseconds = 100;
constexpr uint32_t kSettleAfterFailedWaitMilliseconds = 7000;

using NameField = char (PortData::*)[kInstanceNameBytes];

// Returns a copy, so the slow WMI queries run without the record mutex. The bounded length keeps
// the read inside the field even if it has no terminator.
std::string cachedName(const PortData& record, NameField field) {
    std::lock_guard<std::mutex> lock(portRecordMutex());
    return std::string(record.*field, strnlen(record.*field, kInstanceNameBytes - 1));
}

void storeName(PortData& record, NameField field, const std::string& name) {
    std::lock_guard<std::mutex> lock(portRecordMutex());
    // Clearing the whole field first leaves no tail of a longer old name and supplies the
    // terminator, as at most one byte less than the field is copied.
    std::memset(record.*field, 0, kInstanceNameBytes);
    std::memcpy(record.*field, name.data(), std::min(name.size(), kInstanceNameBytes - 1));
}

// The size must be at least 1, since size - 1 would wrap for 0; both getters refuse 0 before they
// get here. A name too long is cut without an error: "Ethernet" into 4 bytes becomes "Eth".
void copyOut(const std::string& name, char* out, uint32_t size) {
    size_t length = std::min<size_t>(name.size(), size - 1);
    std::memcpy(out, name.data(), length);
    out[length] = '\0';
}

// ---- NDIS instance name -------------------------------------------------------

// NdisPermanentAddress.Address, all six bytes; what is missing is logged.
bool readPermanentAddress(const WmiObject& object, uint8_t (&address)[6]) {
    WmiObject inner;
    if (!GetPropObject(object, "NdisPermanentAddress", &inner)) {
        LOG_DEBUG("WMI Property MSNdis_EthernetPermanentAddress::NdisPermanentAddress not found");
        return false;
    }
    size_t copied = 0;
    // A successful call is not enough: a shorter value would leave part of the caller's array
    // unset, so anything but six bytes counts as missing.
    if (!GetPropByteArray(inner, "Address", address, sizeof address, &copied) || copied != sizeof address) {
        LOG_DEBUG("WMI Property MSNdis_EthernetPermanentAddress::NdisPermanentAddress::Address not found");
        return false;
    }
    return true;
}

// The cached name checked: 0 when its instance still carries the port's
// address, 24 when that instance cannot be read, none to search.
std::optional<uint32_t> checkCachedNdisName(WmiService* service, const std::string& cached, const CNA_MACADDR& mac) {
    // No value means "search for it", while a status ends the lookup. An empty name, a failed
    // query and an instance with another address all lead to the search; only an instance whose
    // address cannot be read gives an error.
    if (cached.empty()) return std::nullopt;
    WmiObject object = queryFirstObjectQuiet(service, wmiInstanceQuery(kPermanentAddressClass, cached.c_str()).c_str());
    if (!object) {
        LOG_WARNING("getPortWmiNdisInstanceName() Failed");
        return std::nullopt;
    }
    uint8_t address[6];
    if (!readPermanentAddress(object, address)) return CNA_STATUS_WMI_QUERY_ERROR;
    if (!sameMac(address, mac.bytes)) return std::nullopt;
    LOG_DEBUG("getPortWmiNdisInstanceName() early exit, stored WmiNdisInstanceName is correct");
    return CNA_STATUS_OK;
}

// Whether the NDIS instance is the vendor's own PCI function: teams and
// VLANs over the port carry its permanent address too.
uint32_t isVendorPortInstance(const char* instanceName, bool* vendorPort) {
    // Goes from instance name to GUID to device attributes. A failure on the way is returned as a
    // status and leaves *vendorPort alone, so it is not mistaken for "not the port's own".
    char guid[kGuidBytes] = {};
    uint32_t status = getDeviceGUIDFromNDisInstanceName(instanceName, guid, sizeof guid);
    if (status != CNA_STATUS_OK) return status;
    CNA_DEVICE_ATTR attributes;
    status = getDeviceAttrFromGUID(guid, &attributes);
    if (status != CNA_STATUS_OK) return status;
    *vendorPort = attributes.isVendor != 0 && attributes.isVirtual == 0;
    return CNA_STATUS_OK;
}

// Walks all instances one at a time and takes the first that has the port's address and is its own
// device. The cached name is used only for the log.
uint32_t searchNdisName(WmiService* service, const CNA_MACADDR& mac, const std::string& cached, std::string* found) {
    WmiEnumerator enumerator;
    wmi::HResult hr = wmiExecQuery(service, "SELECT * FROM MSNdis_EthernetPermanentAddress", &enumerator);
    if (wmi::failed(hr)) {
        LOG_WARNING("Query MSNdis_EthernetPermanentAddress failed with error %lu", static_cast<unsigned long>(hr));
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    if (!enumerator) {
        LOG_WARNING("InstanceName not found: %s", cached.c_str());
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    std::vector<WmiObject> objects;
    // Waits without limit for each instance. Any result but kOk ends the walk, and the port then
    // counts as not found.
    while (enumerator->next(wmi::kInfinite, 1, &objects) == wmi::kOk && !objects.empty()) {
        const WmiObject& object = objects.front();
        uint8_t address[6];
        // This runs before the address is compared, so an unreadable instance ends the search even
        // when it belongs to another adapter.
        if (!readPermanentAddress(object, address)) return CNA_STATUS_WMI_QUERY_ERROR;
        if (!sameMac(address, mac.bytes)) continue;
        char instanceName[kInstanceNameBytes] = {};
        if (!GetPropString(object, "InstanceName", instanceName, sizeof instanceName))
            return CNA_STATUS_WMI_QUERY_ERROR;
        bool vendorPort = false;
        uint32_t status = isVendorPortInstance(instanceName, &vendorPort);
        if (status != CNA_STATUS_OK) return status;
        // A team listed ahead of the port matches the address but is virtual, so the walk goes on
        // to the next instance.
        if (vendorPort) {
            *found = instanceName;
            return CNA_STATUS_OK;
        }
    }
    return CNA_STATUS_INVALID_HANDLE;  // no instance of the port's own
}

// ---- NPIV instance name -------------------------------------------------------

bool readWwpn(const WmiObject& object, uint8_t (&wwpn)[8]) {
    // As with the permanent address, only a full eight bytes count, because the callers compare
    // all of them.
    size_t copied = 0;
    if (!GetPropByteArray(object, "WWPN", wwpn, sizeof wwpn, &copied) || copied != sizeof wwpn) {
        LOG_DEBUG("WMI Property TV_FibrePortNPIVAttributes::WWPN not found");
        return false;
    }
    return true;
}

// Runs a query of the NPIV class; 0 with the enumerator, or 24 (logged).
uint32_t queryNpiv(WmiService* service, const std::string& wql, const std::string& cached, bool keyed,
                   WmiEnumerator* enumerator) {
    // The keyed flag changes only the log text. The same failure 0x80041010 is printed as
    // -2147217392 for the keyed query and as 2147749904 for the search.
    wmi::HResult hr = wmiExecQuery(service, wql.c_str(), enumerator);
    if (wmi::failed(hr)) {
        if (keyed)
            LOG_ERROR("Query TV_FibrePortNPIVAttributes failed with error %d", static_cast<int>(hr));
        else
            LOG_ERROR("Query TV_FibrePortNPIVAttributes failed with error %lu", static_cast<unsigned long>(hr));
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    if (!*enumerator) {
        LOG_WARNING("InstanceName not found: %s", cached.c_str());
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    return CNA_STATUS_OK;
}

// The keyed query runs even for an empty cached name, which names no
// instance: it then falls through to the search.
std::optional<uint32_t> checkCachedNpivName(WmiService* service, const std::string& cached, const CNA_WWN& wwpn) {
    WmiEnumerator enumerator;
    uint32_t status =
        queryNpiv(service, wmiInstanceQuery(kNpivAttributesClass, cached.c_str()), cached, true, &enumerator);
    // Unlike the NDIS check, a query that fails here ends the lookup with its status; only an
    // empty result or another port's WWPN leads to the search.
    if (status != CNA_STATUS_OK) return status;
    std::vector<WmiObject> objects;
    if (enumerator->next(wmi::kInfinite, 1, &objects) != wmi::kOk || objects.empty()) return std::nullopt;
    uint8_t read[8];
    if (!readWwpn(objects.front(), read)) return CNA_STATUS_WMI_QUERY_ERROR;
    if (std::memcmp(read, wwpn.bytes, sizeof read) != 0) return std::nullopt;
    LOG_DEBUG("getPortWmiNPIVInstanceName() early exit, stored WmiNPIVInstanceName is correct");
    return CNA_STATUS_OK;
}

// The WWPN alone decides here, with no check of the device behind the instance, and the first
// match wins. An unreadable WWPN ahead of it ends the search with an error.
uint32_t searchNpivName(WmiService* service, const CNA_WWN& wwpn, const std::string& cached, std::string* found) {
    WmiEnumerator enumerator;
    uint32_t status = queryNpiv(service, "SELECT * FROM TV_FibrePortNPIVAttributes", cached, false, &enumerator);
    if (status != CNA_STATUS_OK) return status;
    std::vector<WmiObject> objects;
    while (enumerator->next(wmi::kInfinite, 1, &objects) == wmi::kOk && !objects.empty()) {
        uint8_t read[8];
        if (!readWwpn(objects.front(), read)) return CNA_STATUS_WMI_QUERY_ERROR;
        if (std::memcmp(read, wwpn.bytes, sizeof read) != 0) continue;
        char instanceName[kInstanceNameBytes] = {};
        if (!GetPropString(objects.front(), "InstanceName", instanceName, sizeof instanceName)) {
            LOG_DEBUG("WMI Property TV_FibrePortNPIVAttributes::InstanceName not found");
            return CNA_STATUS_WMI_QUERY_ERROR;
        }
        *found = instanceName;
        return CNA_STATUS_OK;
    }
    return CNA_STATUS_INVALID_HANDLE;  // no instance with the port's WWPN
}

// The scheme both lookups share: the cached name checked, searched for
// when it does not fit, the found one cached and handed out.
template <class Check, class Search>
uint32_t lookUpInstanceName(const PortData& record, NameField field, int connectLogLevel, Check check, Search search,
                            std::string* found) {
    // The cached name is put in *found up front, so a check that confirms it has nothing more to
    // hand out; a search overwrites it on a match. After a failure *found may still hold the
    // unconfirmed name, so callers must look at the status first.
    std::string cached = cachedName(record, field);
    *found = cached;
    // Local to this call, so the connection lasts through both the check and the search, which
    // work on its service pointer.
    WmiConnection connection;
    uint32_t status = connection.connect(kWmiNamespace);
    if (status != CNA_STATUS_OK) {
        // 2 logs a warning and any other value an error. The NDIS lookup passes 2 and the NPIV
        // lookup 3.
        if (connectLogLevel == 2)
            LOG_WARNING("cnaConnectToWMIService failed with error %s", cnaGetStatusDescription(status));
        else
            LOG_ERROR("cnaConnectToWMIService failed with error %s", cnaGetStatusDescription(status));
        return status;
    }
    // Tests whether there is a status, not whether it is 0: an error from the check is returned
    // too, and the search runs only when the check gave no value.
    if (std::optional<uint32_t> checked = check(connection.get(), cached)) return *checked;
    return search(connection.get(), cached, found);
}

}  // namespace

bool isValidWmiInstanceName(const char* name) {
    if (name == nullptr) return false;
    // A length equal to the limit means no terminator was found in that many bytes, so the name
    // could not fit the cached field.
    size_t length = strnlen(name, kInstanceNameBytes);
    if (length == 0 || length >= kInstanceNameBytes) return false;
    for (size_t i = 0; i < length; ++i) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed and would be
        // refused as control characters.
        auto c = static_cast<unsigned char>(name[i]);
        if (c < ' ' || c == 0x7f) return false;
    }
    return true;
}

std::string wmiInstanceQuery(const char* wmiClass, const char* instanceName) {
    // Every character escaped still fits: the names are bounded by the
    // cached fields.
    char escaped[2 * kInstanceNameBytes];
    // An unescaped quote would end the WQL literal early, and a backslash is an escape character
    // in it, so the raw name must not go into the query.
    escapeWqlString(instanceName, escaped, sizeof escaped);
    return std::string("SELECT * FROM ") + wmiClass + " WHERE InstanceName = '" + escaped + "'";
}

namespace {

// The names one export call confirmed: a port's properties ask for them
// once per getter, and one confirmation per call is enough.
struct ConfirmedName {
    // Together with the port and the field this is the key, so one call can hold both the NDIS and
    // the NPIV name of several ports.
    uint64_t call;
    uint32_t portHandle;
    NameField field;
    std::string name;
};
// One list per thread, so it needs no lock, and a name confirmed on one thread is not seen by
// another.
thread_local std::vector<ConfirmedName> tConfirmed;

// The pointer leads into the list and holds only until the next noteConfirmed on this thread, so
// callers copy the name out at once.
const std::string* confirmedInCall(uint32_t portHandle, NameField field) {
    uint64_t call = deviceCallNumber();
    // Call number 0 turns the shortcut off: nothing is found here and noteConfirmed stores
    // nothing, so each lookup asks WMI.
    if (call == 0) return nullptr;
    for (const ConfirmedName& confirmed : tConfirmed)
        if (confirmed.call == call && confirmed.portHandle == portHandle && confirmed.field == field)
            return &confirmed.name;
    return nullptr;
}

void noteConfirmed(uint32_t portHandle, NameField field, const std::string& name) {
    uint64_t call = deviceCallNumber();
    if (call == 0) return;
    // Entries of other calls go before the new one is added, which keeps the list from growing
    // from call to call and drops names that need confirming again.
    std::erase_if(tConfirmed, [call](const ConfirmedName& confirmed) { return confirmed.call != call; });
    tConfirmed.push_back({call, portHandle, field, name});
}

}  // namespace

// Tries the cheapest source first: a name already confirmed in this call, then the cached one
// checked through WMI, then a search by permanent address. The caller's buffer is written only on
// success.
uint32_t getPortWmiNdisInstanceName(uint32_t portHandle, char* name, uint32_t size) {
    if (name == nullptr || size == 0) return CNA_STATUS_INVALID_PARAMETER;
    // Holding the shared pointer keeps the record alive for the whole lookup; the address
    // reference and both lambdas point into it.
    std::shared_ptr<PortData> record;
    if (cnaGetPortRecord(portHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    if (const std::string* confirmed = confirmedInCall(portHandle, &PortData::WmiNdisInstanceName)) {
        copyOut(*confirmed, name, size);
        return CNA_STATUS_OK;
    }
    const CNA_MACADDR& mac = record->portPhysAddr;
    std::string found;
    uint32_t status = lookUpInstanceName(
        *record, &PortData::WmiNdisInstanceName, 2,
        [&](WmiService* service, const std::string& cached) { return checkCachedNdisName(service, cached, mac); },
        [&](WmiService* service, const std::string& cached, std::string* out) {
            uint32_t searched = searchNdisName(service, mac, cached, out);
            // Only a searched name is stored; a cached name that passed its check is already in
            // the record.
            if (searched == CNA_STATUS_OK) storeName(*record, &PortData::WmiNdisInstanceName, *out);
            return searched;
        },
        &found);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getPortWmiNdisInstanceName() portData->portPhysAddr=\"%s\" not found.", cnaMACAddrToStr(mac));
        return status;
    }
    // The full name is noted before copyOut can shorten it, so a later request in the same call
    // with a larger buffer still gets all of it. Failures are not noted, so a retry does a real
    // lookup.
    noteConfirmed(portHandle, &PortData::WmiNdisInstanceName, found);
    copyOut(found, name, size);
    return CNA_STATUS_OK;
}

// Takes the same path as the NDIS getter, but identifies the port by its WWPN and keeps its name
// in a field of its own, so the two cached names never replace each other.
uint32_t getPortWmiNPIVInstanceName(uint32_t portHandle, char* name, uint32_t size) {
    if (name == nullptr || size == 0) return CNA_STATUS_INVALID_PARAMETER;
    std::shared_ptr<PortData> record;
    if (cnaGetPortRecord(portHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    if (const std::string* confirmed = confirmedInCall(portHandle, &PortData::WmiNPIVInstanceName)) {
        copyOut(*confirmed, name, size);
        return CNA_STATUS_OK;
    }
    const CNA_WWN& wwpn = record->wwpn;
    std::string found;
    uint32_t status = lookUpInstanceName(
        *record, &PortData::WmiNPIVInstanceName, 3,
        [&](WmiService* service, const std::string& cached) { return checkCachedNpivName(service, cached, wwpn); },
        [&](WmiService* service, const std::string& cached, std::string* out) {
            uint32_t searched = searchNpivName(service, wwpn, cached, out);
            // As for the NDIS name, a failed search leaves the old cached name in place, and the
            // next lookup checks it again.
            if (searched == CNA_STATUS_OK) storeName(*record, &PortData::WmiNPIVInstanceName, *out);
            return searched;
        },
        &found);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getPortWmiNPIVInstanceName() portData->wwpn=\"%s\" not found.", cnaWWNToStr(wwpn));
        return status;
    }
    noteConfirmed(portHandle, &PortData::WmiNPIVInstanceName, found);
    copyOut(found, name, size);
    return CNA_STATUS_OK;
}

uint32_t waitForPortReadyWithWmiIFInstance(const char* instanceName) {
    for (uint32_t poll = 0; poll < kReadyPolls; ++poll) {
        // Set back to 0 in each round, so values from an earlier poll cannot make a later one look
        // ready.
        uint32_t connectStatus = 0, connectActive = 0, hardwareStatus = 0, hardwareActive = 0;
        // A failed query counts as not ready and is tried again; its status is not returned, and
        // running out of polls gives CNA_STATUS_NOT_AVAILABLE.
        uint32_t status = testNDiConnectStatusFromIFInstanceName(instanceName, &connectStatus, &connectActive,
                                                                 &hardwareStatus, &hardwareActive);
        // Ready means the miniport is up, not that the link is.
        if (status == CNA_STATUS_OK && connectActive == 1 && hardwareActive == 1) {
            // The logged time counts the sleeps only, not the queries: success on the third poll
            // reports 200 ms.
            LOG_DEBUG(
                "**** WaitTime=%d MilliSec ****, testNDiConnectStatusFromIFInstanceName() I/F ready with "
                "GUID=%s [CS=%d;CA1=%d;HWS=%d;CA2=%d]",
                static_cast<int>(poll * kReadyPollMilliseconds), instanceName, static_cast<int>(connectStatus),
                static_cast<int>(connectActive), static_cast<int>(hardwareStatus), static_cast<int>(hardwareActive));
            return CNA_STATUS_OK;
        }
        if (poll + 1 < kReadyPolls) platform::sleepMilliseconds(kReadyPollMilliseconds);
    }
    LOG_WARNING("testNDiConnectStatusFromIFInstanceName() I/F %s not ready after %u polls", instanceName, kReadyPolls);
    return CNA_STATUS_NOT_AVAILABLE;
}

// Waits in two stages, first until the port's NDIS name can be found, then until that interface is
// up. With every poll used and the settling time added, the sleeps alone come to 9.9 + 9.9 + 7 =
// 26.8 seconds, so the caller must be able to block that long.
uint32_t waitForPortReadyWithPortHandle(uint32_t portHandle) {
    // A handle that is no port's never becomes one: no point in waiting.
    std::shared_ptr<PortData> record;
    if (cnaGetPortRecord(portHandle, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    char name[kInstanceNameBytes];
    uint32_t status = CNA_STATUS_INVALID_HANDLE;
    for (uint32_t attempt = 0; attempt < kReadyPolls; ++attempt) {
        std::memset(name, 0, sizeof name);
        // Any failure is retried, a WMI connection error as well as a missing instance, and the
        // status of the last attempt is the one returned.
        status = getPortWmiNdisInstanceName(portHandle, name, sizeof name);
        if (status == CNA_STATUS_OK) break;
        if (attempt + 1 < kReadyPolls) platform::sleepMilliseconds(kReadyPollMilliseconds);
    }
    // Without a name there is no interface to wait for, so this return also skips the settling
    // time.
    if (status != CNA_STATUS_OK) return status;
    status = waitForPortReadyWithWmiIFInstance(name);
    // The extra wait doesn't change the outcome: the interface is not polled again and the failed
    // status is still returned.
    if (status != CNA_STATUS_OK) platform::sleepMilliseconds(kSettleAfterFailedWaitMilliseconds);
    return status;
}

}  // namespace cna
