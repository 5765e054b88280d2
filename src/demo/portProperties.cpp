// Demo branches of the port identity, link state, enable state and port
// properties exports. The properties record gathers every getter of the
// port in one call.
#include "demo/portProperties.h"

#include <cstring>
#include <memory>

#include "cnaDemo.h"
#include "cnaInterfaces.h"
#include "cnaPorts.h"
#include "eventLog.h"

namespace cna::demo {

namespace {

using Properties = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

constexpr uint32_t kPortBandwidthMbps = 10000;

uint32_t readDemoMac(uint32_t portHandle, std::string_view suffix, CNA_MACADDR* macAddress) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoGetMAC(nullptr, place.key(suffix), macAddress);
}

// The first key that cannot be read ends the reading; fields read before
// it keep their values.
uint32_t readDemoLink(const DemoPort& place, LinkProperties* link) {
    Properties file(cnaDemoOpenProperties());
    if (!file) return CNA_STATUS_ACCESS_DENIED;
    uint32_t status = cnaDemoGetU64(file.get(), place.key("link.speed"), &link->speed);
    if (status == CNA_STATUS_OK) status = cnaDemoGetU32(file.get(), place.key("link.status"), &link->status);
    if (status == CNA_STATUS_OK) status = cnaDemoGetU32(file.get(), place.key("link.duplex"), &link->duplex);
    if (status == CNA_STATUS_OK)
        status = cnaDemoGetBool(file.get(), place.key("link.flowControlEnabled"), &link->flowControlEnabled);
    return status;
}

// ---- the port properties record ---------------------------------------------

void logSubCallFailure(const char* name, uint32_t status) {
    LOG_ERROR("%s() returned error %lu:%s", name, static_cast<unsigned long>(status), cnaGetStatusDescription(status));
}

// One field from one sub-call. The call fills a scratch copy, so a failing
// call leaves the field as it was (zero).
template <class Field, class Call>
void fillField(const char* name, Field& field, Call call) {
    Field value{};
    uint32_t status = call(&value);
    if (status == CNA_STATUS_OK) {
        std::memcpy(&field, &value, sizeof field);
    } else {
        logSubCallFailure(name, status);
    }
}

void fillAlias(uint32_t portHandle, PortProperties* out) {
    char alias[sizeof out->alias] = {};
    uint32_t status = cnaGetPortAlias(portHandle, alias, static_cast<int32_t>(sizeof alias));
    if (status != CNA_STATUS_OK) {
        logSubCallFailure("cnaGetPortAlias", status);
        return;
    }
    std::memcpy(out->alias, alias, sizeof alias);
    out->alias[sizeof out->alias - 1] = '\0';
}

void fillInterfaceName(uint32_t portHandle, PortProperties* out) {
    CNA_INTERFACE interfaceRecord;
    std::memset(&interfaceRecord, 0, sizeof interfaceRecord);
    uint32_t status = getPortInterface(portHandle, &interfaceRecord);
    if (status != CNA_STATUS_OK) {
        logSubCallFailure("getPortInterface", status);
        return;
    }
    static_assert(sizeof interfaceRecord.name == sizeof out->interfaceName, "same name size");
    std::memcpy(out->interfaceName, interfaceRecord.name, sizeof out->interfaceName);
    out->interfaceName[sizeof out->interfaceName - 1] = '\0';
}

// The settings after the port number, in the order of the record.
void fillSettings(uint32_t h, PortProperties* out) {
    fillField("cnaGetLinkProperties", out->link, [h](LinkProperties* v) { return cnaGetLinkProperties(h, v); });
    fillField("cnaGetJumboFramesConfig", out->jumboFrames,
              [h](CNA_JUMBO_FRAMES_CONFIG* v) { return cnaGetJumboFramesConfig(h, v); });
    fillField("cnaGetLargeSendOffloadEnabled", out->largeSendOffloadEnabled,
              [h](uint32_t* v) { return cnaGetLargeSendOffloadEnabled(h, v); });
    fillField("cnaGetGiantSendOffloadEnabled", out->giantSendOffloadEnabled,
              [h](uint32_t* v) { return cnaGetGiantSendOffloadEnabled(h, v); });
    fillField("cnaGetChecksumOffloadConfig", out->checksumOffload,
              [h](CNA_CHECKSUM_OFFLOAD_CONFIG* v) { return cnaGetChecksumOffloadConfig(h, v, nullptr); });
    fillField("cnaGetRateControlEnabled", out->rateControlEnabled,
              [h](uint8_t* v) { return cnaGetRateControlEnabled(h, v); });
    fillField("cnaGetPromiscuousModeEnabled", out->promiscuousModeEnabled,
              [h](uint8_t* v) { return cnaGetPromiscuousModeEnabled(h, v); });
    fillField("cnaGetRSSModeEnabled", out->rssEnabled, [h](uint8_t* v) { return cnaGetRSSModeEnabled(h, v); });
    fillField("cnaGetHeaderDataSplitEnabled", out->headerDataSplitEnabled,
              [h](uint8_t* v) { return cnaGetHeaderDataSplitEnabled(h, v); });
    fillField("cnaGetInterruptModerationEnabled", out->interruptModerationEnabled,
              [h](uint8_t* v) { return cnaGetInterruptModerationEnabled(h, v); });
    fillField("cnaGetFlowControl", out->flowControl, [h](uint32_t* v) { return cnaGetFlowControl(h, v, nullptr); });
    fillField("cnaGetPriorityFlowControl", out->priorityFlowControl,
              [h](uint32_t* v) { return cnaGetPriorityFlowControl(h, v, nullptr); });
    fillField("cnaGetTxWorkQueueSize", out->txWorkQueueSize, [h](uint32_t* v) { return cnaGetTxWorkQueueSize(h, v); });
    fillField("cnaGetRxCompletionQueueSize", out->rxCompletionQueueSize,
              [h](uint32_t* v) { return cnaGetRxCompletionQueueSize(h, v); });
    fillField("cnaGetWOLConfig", out->wol, [h](CNA_WOL_CONFIG* v) { return cnaGetWOLConfig(h, v); });
}

uint32_t fillPortProperties(uint32_t h, PortProperties* out) {
    uint32_t status = cnaGetLocalAdminAddress(h, &out->currentMacAddr);
    if (status != CNA_STATUS_OK) {
        std::memset(&out->currentMacAddr, 0, sizeof out->currentMacAddr);
        logSubCallFailure("cnaGetLocalAdminAddress", status);
        LOG_ERROR("Error Getting LAA, Possibly This Port is Disabled, with NULL Local/Current MAC Addr");
        return status;
    }
    static const uint8_t kZero[6] = {};
    if (std::memcmp(out->currentMacAddr.bytes, kZero, 6) == 0) {
        LOG_ERROR("Error Getting LAA, Possibly This Port is Disabled, with NULL Local/Current MAC Addr");
        return CNA_STATUS_OK;
    }
    fillField("cnaGetPhysicalMACAddress", out->permanentMacAddr,
              [h](CNA_MACADDR* v) { return cnaGetPhysicalMACAddress(h, v); });
    fillAlias(h, out);
    fillInterfaceName(h, out);
    std::shared_ptr<PortData> record;
    if (cnaGetPortRecord(h, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    out->portNumber = getPortNumber(record->serialNumber, &record->portPhysAddr);
    fillSettings(h, out);
    return CNA_STATUS_OK;
}

}  // namespace

uint32_t getPhysicalMACAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    return readDemoMac(portHandle, "mac.address", macAddress);
}

uint32_t getLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    return readDemoMac(portHandle, "assigned.mac.address", macAddress);
}

uint32_t getPortBandwidth(CNA_HANDLE portHandle, uint32_t* bandwidth) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    *bandwidth = kPortBandwidthMbps;
    return CNA_STATUS_OK;
}

uint32_t getLinkProperties(CNA_HANDLE portHandle, LinkProperties* link) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    return readDemoLink(place, link);
}

uint32_t getChecksumOffloadCapabilities(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CAPS* capabilities) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    fillChecksumCapabilities(capabilities, {1, 5}, {1, 2, 3, 4, 5});
    return CNA_STATUS_OK;
}

uint32_t getPortEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    uint32_t value = 0;
    status = cnaDemoGetU32(nullptr, place.key("Status"), &value);
    if (status != CNA_STATUS_OK) return status;
    // 1 enabled; 2 and 3 disabled; any other value is no answer.
    if (value == 1) {
        *enabled = 1;
    } else if (value == 2 || value == 3) {
        *enabled = 0;
    } else {
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    }
    return CNA_STATUS_OK;
}

uint32_t setPortEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoSetU32(nullptr, place.key("Status"), enable ? 1 : 2, 0);
}

uint32_t getPortProperties(CNA_HANDLE portHandle, PortProperties* properties) {
    DemoPort place;
    uint32_t status = resolveDemoPort(portHandle, &place);
    if (status != CNA_STATUS_OK) return status;
    return fillPortProperties(portHandle, properties);
}

}  // namespace cna::demo
