// Network interfaces: the interface list and the lookup by name, the
// interface name rule, and the interface of an open port.
#include "cnaInterfaces.h"

#include <cstring>

#include "addressText.h"
#include "cnaUtil.h"
#include "demo/interfaces.h"
#include "device/interfaces.h"
#include "device/networkRegistry.h"
#include "eventLog.h"
#include "exportCall.h"
#include "globals.h"
#include "netzelapi.h"

namespace cna {

namespace {

// One byte of the name field is kept for the terminator, so a 128-byte field allows 127
// characters.
constexpr size_t kMaxInterfaceNameLength = sizeof(CNA_INTERFACE::name) - 1;

// Of the interfaces that carry the port's addresses, only a vendor port
// that is neither team nor VLAN is the port's own; the last one listed wins.
uint32_t findPortInterface(uint32_t portHandle, CNA_INTERFACE* interfaceRecord) {
    CNA_MACADDR physical = {};
    CNA_MACADDR current = {};
    // Both addresses are read before the list is fetched, so a failed read returns with no block
    // to release and *interfaceRecord untouched.
    uint32_t status = cnaGetPhysicalMACAddress(portHandle, &physical);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getPortInterface: cnaGetPhysicalMACAddress() failed with error %u", status);
        return status;
    }
    status = cnaGetLocalAdminAddress(portHandle, &current);
    if (status != CNA_STATUS_OK) {
        LOG_DEBUG("getPortInterface: cnaGetLocalAdminAddress() failed with error %u", status);
        return status;
    }
    CNA_INTERFACE* listed = nullptr;
    uint32_t count = 0;
    status = cnaGetInterfaces(&listed, &count);
    // The block gets its owner before the status is checked, so the early return and the normal
    // one both leave it to `records`.
    CallerBlock<CNA_INTERFACE> records(listed);
    if (status != CNA_STATUS_OK) return status;
    status = CNA_STATUS_NOT_FOUND;
    for (uint32_t i = 0; i < count; ++i) {
        const CNA_INTERFACE& r = records.get()[i];
        // Like is compared with like, permanent with physical and current with current; one match
        // is enough.
        bool carries = sameMac(r.permanentMacAddress, physical) || sameMac(r.currentMacAddress, current);
        // There is no break: if entries 1 and 3 both qualify, entry 3 overwrites entry 1.
        if (carries && r.isVendorPort && !r.isTeam && !r.isVLAN) {
            *interfaceRecord = r;
            status = CNA_STATUS_OK;
        }
    }
    return status;
}

}  // namespace

bool isValidInterfaceName(const char* name) {
    if (name == nullptr) return false;
    // The scan stops one past the limit, so an overlong or unterminated name yields 128 and is
    // refused without reading further.
    size_t length = strnlen(name, kMaxInterfaceNameLength + 1);
    if (length == 0 || length > kMaxInterfaceNameLength) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the blank test; as
        // unsigned they pass, so non-ASCII names are accepted.
        auto c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c == 0x7f || c == '/') return false;
    }
    return true;
}

uint32_t beginInterfaceRecordGetter(const char* interfaceName, void* record, size_t recordSize) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (interfaceName == nullptr || record == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // The clear sits between the checks: a refused name leaves a zeroed record, while the two
    // returns above leave it untouched. recordSize must not exceed the caller's record.
    std::memset(record, 0, recordSize);
    if (!isValidInterfaceName(interfaceName)) return CNA_STATUS_OUT_OF_RANGE;
    return CNA_STATUS_OK;
}

uint32_t getPortInterface(uint32_t portHandle, CNA_INTERFACE* interfaceRecord) {
    if (interfaceRecord == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return findPortInterface(portHandle, interfaceRecord);
}

uint32_t getDeviceAttrFromGUID(const char* interfaceGuid, CNA_DEVICE_ATTR* attributes) {
    if (interfaceGuid == nullptr || attributes == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // The registry object lives for this one call and is built only after both pointers are
    // checked.
    device::NetworkRegistry registry;
    return registry.attributesOf(interfaceGuid, attributes);
}

}  // namespace cna

// ---- exports ---------------------------------------------------------------

extern "C" {

CNA_EXPORT uint32_t cnaGetInterfaces(CNA_INTERFACE** interfaces, uint32_t* count) {
    // A null pointer is reported even when the library is not loaded; cnaGetInterface keeps the
    // default order instead.
    return cna::Export("cnaGetInterfaces")
        .require(interfaces, count)
        .argumentsBeforeLoaded()
        .clear(interfaces)
        .clear(count)
        .dispatch(cna::demo::getInterfaces, cna::device::getInterfaces, interfaces, count);
}

// A name that cannot be an interface's leaves the record cleared.
CNA_EXPORT uint32_t cnaGetInterface(const char* interfaceName, CNA_INTERFACE* interfaceRecord) {
    // The name test is evaluated as a plain argument even when the name is null, so
    // isValidInterfaceName has to accept null itself.
    return cna::Export("cnaGetInterface")
        .require(interfaceName, interfaceRecord)
        .clear(interfaceRecord)
        .inRangeAfterClear(cna::isValidInterfaceName(interfaceName))
        .dispatch(cna::demo::getInterface, cna::device::getInterface, interfaceName, interfaceRecord);
}

}  // extern "C"
