// Demo branches of the adapter exports: counting and opening the adapters
// of the properties file.
#include "demo/adapters.h"

#include <cstring>
#include <memory>

#include "addressText.h"
#include "cnaAdapters.h"
#include "cnaDemo.h"
#include "eventLog.h"
#include "propertiesKeys.h"

namespace cna::demo {

namespace {

using Properties = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

// What every open does before its search: the adapter numbers, and the
// file opened (12 when it cannot be).
template <class Search>
uint32_t openWith(Search search) {
    // The numbers come first, so when they fail the file is not opened and the search does not
    // run.
    uint32_t status = initAdapterNumbers();
    if (status != CNA_STATUS_OK) return status;
    Properties properties(cnaDemoOpenProperties());
    if (!properties) return CNA_STATUS_ACCESS_DENIED;
    // The search only borrows the file, which is closed when this function returns, so it must not
    // keep the pointer.
    return search(properties.get());
}

// Positions count from 0: with two adapters in the file, 0 and 1 can be opened and 2 gives
// CNA_STATUS_OUT_OF_RANGE.
uint32_t openByPosition(AgentProperties* properties, uint32_t adapterPosition, uint32_t* adapterHandle) {
    uint32_t count = 0;
    uint32_t status = cnaDemoGetU32(properties, keys::kAdapterCount, &count);
    if (status != CNA_STATUS_OK) return status;
    if (adapterPosition >= count) return CNA_STATUS_OUT_OF_RANGE;
    char serial[32];
    status = readAdapterSerial(properties, adapterPosition, serial);
    if (status != CNA_STATUS_OK) return status;
    return addDemoAdapterHandle(serial, adapterPosition, adapterHandle);
}

// Walks adapters and their ports in file order and stops at the first port whose own or assigned
// address matches. The handle is the adapter's; the port is reported by its index within that
// adapter, counted from 0.
uint32_t openByMac(AgentProperties* properties, const CNA_MACADDR& macAddress, uint32_t* adapterHandle,
                   uint32_t* portNumber) {
    uint32_t count = 0;
    uint32_t status = demoReadAdapterCount(properties, &count);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t adapter = 0; adapter < count; ++adapter) {
        char serial[32];
        // Read before the ports are compared, so an adapter whose serial number or port count
        // cannot be read ends the whole search, even if a later adapter has the address.
        status = readAdapterSerial(properties, adapter, serial);
        if (status != CNA_STATUS_OK) return status;
        uint32_t ports = 0;
        status = demoReadPortCount(properties, adapter, &ports);
        if (status != CNA_STATUS_OK) return status;
        for (uint32_t port = 0; port < ports; ++port) {
            for (const char* suffix : {"mac.address", "assigned.mac.address"}) {
                CNA_MACADDR value;
                // A failed read skips just this key; the port's other address and the remaining
                // ports are still tried.
                if (cnaDemoGetMAC(properties, keys::port(adapter, port, suffix), &value) != CNA_STATUS_OK) continue;
                if (!sameMac(value, macAddress)) continue;
                status = addDemoAdapterHandle(serial, adapter, adapterHandle);
                // Written only once the handle exists, so a failed call leaves the caller's port
                // number as it was.
                if (status == CNA_STATUS_OK) *portNumber = port;
                return status;
            }
        }
    }
    return CNA_STATUS_NOT_FOUND;
}

// Compares the node WWN kept under port 0 of each adapter. Unlike the MAC search, it reads the
// serial number only after a match, so an unreadable one on another adapter does not stop it.
uint32_t openByWwn(AgentProperties* properties, const CNA_WWN& nodeWWN, uint32_t* adapterHandle) {
    uint32_t count = 0;
    uint32_t status = demoReadAdapterCount(properties, &count);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t adapter = 0; adapter < count; ++adapter) {
        CNA_WWN value;
        if (cnaDemoGetWWN(properties, keys::fcPort(adapter, 0, "wwnn"), &value) != CNA_STATUS_OK) continue;
        if (std::memcmp(value.bytes, nodeWWN.bytes, sizeof value.bytes) != 0) continue;
        char serial[32];
        status = readAdapterSerial(properties, adapter, serial);
        if (status != CNA_STATUS_OK) return status;
        return addDemoAdapterHandle(serial, adapter, adapterHandle);
    }
    return CNA_STATUS_NOT_FOUND;
}

}  // namespace

// Opens no file of its own and passes null for it. The getter's status is the answer, so a failed
// read of the count fails the call.
uint32_t getNumberOfAdapters(uint32_t* adapterCount) {
    LOG_DEBUG("cnaGetNumberOfAdapters()");
    uint32_t status = initAdapterNumbers();
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoGetU32(nullptr, keys::kAdapterCount, adapterCount);
}

uint32_t openAdapter(uint32_t adapterPosition, CNA_HANDLE* adapterHandle) {
    // Capturing by reference is sound because openWith runs the search before it returns and does
    // not store it.
    return openWith(
        [&](AgentProperties* properties) { return openByPosition(properties, adapterPosition, adapterHandle); });
}

uint32_t openAdapterByMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* adapterHandle, uint32_t* portNumber) {
    return openWith(
        [&](AgentProperties* properties) { return openByMac(properties, macAddress, adapterHandle, portNumber); });
}

uint32_t openAdapterByWWN(CNA_WWN nodeWWN, CNA_HANDLE* adapterHandle) {
    return openWith([&](AgentProperties* properties) { return openByWwn(properties, nodeWWN, adapterHandle); });
}

}  // namespace cna::demo
