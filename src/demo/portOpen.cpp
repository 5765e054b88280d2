// Demo branches of the port opens: finding a port in the properties file
// by its adapter and index, its MAC address or its port WWN.
#include "demo/portOpen.h"

#include <cstring>
#include <memory>

#include "addressText.h"
#include "cnaAdapters.h"
#include "cnaDemo.h"
#include "cnaHandles.h"
#include "cnaPorts.h"
#include "eventLog.h"
#include "propertiesKeys.h"

namespace cna::demo {

namespace {

using Properties = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

// A demo port's record: identity from the file, place as found there.
uint32_t addDemoPortHandle(const char* serial, const CNA_MACADDR& mac, const CNA_WWN& wwpn, DemoPort place,
                           uint32_t* portHandle) {
    // The zero fill is needed by the copy below: strncpy writes at most size - 1 bytes, so the
    // last byte of serialNumber stays 0 and a longer serial is cut but still terminated.
    PortData record{};
    std::strncpy(record.serialNumber, serial, sizeof record.serialNumber - 1);
    record.portPhysAddr = mac;
    // The address is the first six bytes. Callers pass a local that was not initialised before
    // cnaDemoGetMAC, so bytes 6 and 7 are cleared to keep the record independent of what they
    // held.
    std::memset(record.portPhysAddr.bytes + 6, 0, 2);
    record.wwpn = wwpn;
    record.demoAdapterNumber = place.adapter;
    record.demoPortNumber = place.port;
    // The port's index on its adapter is its port number: a port that has
    // to be entered into the file again lands in its own slot, instead of
    // overwriting port 0's serial and address.
    record.portIndex = place.port;
    return cnaAddHandleRecord(HANDLE_KIND_PORT, record, portHandle);
}

// What every open does before its search: the port numbers.
template <class Open>
uint32_t withPortNumbers(Open open) {
    uint32_t status = initPortNumbers();
    if (status != CNA_STATUS_OK) return status;
    return open();
}

// The place is known before the file is opened, so a key that cannot be read is the answer of the
// call itself, while the two searches below pass over such a port.
uint32_t openByAdapter(uint32_t adapterHandle, uint32_t portIndex, uint32_t* portHandle) {
    uint32_t adapter = 0;
    uint32_t status = getDemoAdapterIndex(adapterHandle, &adapter);
    if (status != CNA_STATUS_OK) return status;
    CNA_ADAPTER_PROPERTIES properties;
    status = adapterPropertiesForPort(adapterHandle, portIndex, &properties);
    if (status != CNA_STATUS_OK) return status;
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    // The same zero-based pair feeds two key builders: DemoPort::key for the MAC address and
    // keys::fcPort for the port WWN. Both must get the same numbers, or the record would mix two
    // ports.
    const DemoPort place{adapter, portIndex};
    CNA_MACADDR mac;
    status = cnaDemoGetMAC(file.get(), place.key("mac.address"), &mac);
    if (status != CNA_STATUS_OK) return status;
    CNA_WWN wwpn;
    status = cnaDemoGetWWN(file.get(), keys::fcPort(adapter, portIndex, "wwpn"), &wwpn);
    if (status != CNA_STATUS_OK) return status;
    return addDemoPortHandle(properties.serialNumber, mac, wwpn, place, portHandle);
}

// Walks adapters and their ports in index order and opens the first match, so a duplicated address
// resolves to the lowest adapter, then the lowest port. An unreadable adapter or port count ends
// the search with that status.
uint32_t openByMac(const CNA_MACADDR& wanted, uint32_t* portHandle) {
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t count = 0;
    uint32_t status = demoReadAdapterCount(file.get(), &count);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t adapter = 0; adapter < count; ++adapter) {
        uint32_t ports = 0;
        status = demoReadPortCount(file.get(), adapter, &ports);
        if (status != CNA_STATUS_OK) return status;
        for (uint32_t port = 0; port < ports; ++port) {
            const DemoPort place{adapter, port};
            CNA_MACADDR mac;
            CNA_WWN wwpn;
            if (cnaDemoGetMAC(file.get(), place.key("mac.address"), &mac) != CNA_STATUS_OK) continue;
            // The WWN is read before the MAC addresses are compared because the record needs both:
            // a port whose MAC matches but whose WWN does not read is skipped, and the search may
            // end in CNA_STATUS_NOT_FOUND.
            if (cnaDemoGetWWN(file.get(), keys::fcPort(adapter, port, "wwpn"), &wwpn) != CNA_STATUS_OK) continue;
            if (!sameMac(mac, wanted)) continue;
            char serial[32];
            // Read only after a match, so an unreadable serial matters only on the adapter that
            // holds the wanted port.
            status = readAdapterSerial(file.get(), adapter, serial);
            if (status != CNA_STATUS_OK) return status;
            return addDemoPortHandle(serial, mac, wwpn, place, portHandle);
        }
    }
    return CNA_STATUS_NOT_FOUND;
}

uint32_t openByWwn(const CNA_WWN& wanted, uint32_t* portHandle) {
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t count = 0;
    uint32_t status = demoReadAdapterCount(file.get(), &count);
    if (status != CNA_STATUS_OK) return status;
    for (uint32_t adapter = 0; adapter < count; ++adapter) {
        char serial[32];
        // Here the serial is read before the ports are looked at, unlike in openByMac. If adapter
        // 0 has no readable serial and the wanted port is on adapter 1, this search returns
        // adapter 0's error, while openByMac would go on to adapter 1.
        status = readAdapterSerial(file.get(), adapter, serial);
        if (status != CNA_STATUS_OK) return status;
        uint32_t ports = 0;
        status = demoReadPortCount(file.get(), adapter, &ports);
        if (status != CNA_STATUS_OK) return status;
        for (uint32_t port = 0; port < ports; ++port) {
            const DemoPort place{adapter, port};
            CNA_WWN wwpn;
            if (cnaDemoGetWWN(file.get(), keys::fcPort(adapter, port, "wwpn"), &wwpn) != CNA_STATUS_OK) continue;
            if (!sameWwn(wwpn, wanted)) continue;
            CNA_MACADDR mac;
            // A matching WWN without a readable MAC address does not end the search; a later port
            // with the same WWN can still be opened.
            if (cnaDemoGetMAC(file.get(), place.key("mac.address"), &mac) != CNA_STATUS_OK) continue;
            return addDemoPortHandle(serial, mac, wwpn, place, portHandle);
        }
    }
    // Also the answer when the file lists no adapters, or only adapters without ports.
    return CNA_STATUS_NOT_FOUND;
}

}  // namespace

uint32_t openPortByAdapter(CNA_HANDLE adapterHandle, uint32_t portIndex, CNA_HANDLE* portHandle) {
    // Capturing by reference is sound because withPortNumbers runs the lambda before it returns
    // and does not keep it.
    return withPortNumbers([&] { return openByAdapter(adapterHandle, portIndex, portHandle); });
}

uint32_t openPortByPhysMACAddr(CNA_MACADDR macAddress, CNA_HANDLE* portHandle) {
    return withPortNumbers([&] { return openByMac(macAddress, portHandle); });
}

uint32_t openPortByPortWWN(CNA_WWN portWWN, CNA_HANDLE* portHandle) {
    return withPortNumbers([&] { return openByWwn(portWWN, portHandle); });
}

}  // namespace cna::demo
