// Port identity, link state, enable state, and the port properties record
// that gathers all of a port's settings in one call.
#include <cstring>
#include <memory>

#include "cnaInterfaces.h"
#include "cnaPorts.h"
#include "demo/portProperties.h"
#include "device/portProperties.h"
#include "eventLog.h"
#include "exportCall.h"
#include "netzelapi.h"

namespace cna {

namespace {

// The cast to unsigned long matches the %lu conversion, since uint32_t need not be that type.
void logSubCallFailure(const char* name, uint32_t status) {
    LOG_ERROR("%s() returned error %lu:%s", name, static_cast<unsigned long>(status), cnaGetStatusDescription(status));
}

// One field from one sub-call. The call fills a scratch copy, so a failing
// call leaves the field as it was (zero).
template <class Field, class Call>
void fillField(const char* name, Field& field, Call call) {
    // The scratch value has exactly the field's type, so the pointer parameter of each lambda must
    // match the record's field. It starts zeroed because a call may succeed and still leave parts
    // alone: cnaGetChecksumOffloadConfig does not touch the general and IPv4 entries in demo mode,
    // and they must read as zero here.
    Field value{};
    uint32_t status = call(&value);
    if (status == CNA_STATUS_OK) {
        // A plain byte copy, so Field must stay a trivially copyable type.
        std::memcpy(&field, &value, sizeof field);
    } else {
        // The failure ends here in the log. The caller is not told, and the remaining fields are
        // still filled.
        logSubCallFailure(name, status);
    }
}

// Works like fillField, but the alias call also needs the buffer size and the text needs a sure
// end. On failure out->alias is left as it was.
void fillAlias(uint32_t portHandle, PortProperties* out) {
    char alias[sizeof out->alias] = {};
    uint32_t status = cnaGetPortAlias(portHandle, alias, static_cast<int32_t>(sizeof alias));
    if (status != CNA_STATUS_OK) {
        logSubCallFailure("cnaGetPortAlias", status);
        return;
    }
    std::memcpy(out->alias, alias, sizeof alias);
    // The last byte is forced to zero, so the text ends inside the field whatever the call wrote.
    // An alias that filled the whole field loses its last character.
    out->alias[sizeof out->alias - 1] = '\0';
}

// Takes just the name out of the port's interface record. A port without a readable interface is
// logged and keeps the name it had, without failing the properties call.
void fillInterfaceName(uint32_t portHandle, PortProperties* out) {
    CNA_INTERFACE interfaceRecord;
    std::memset(&interfaceRecord, 0, sizeof interfaceRecord);
    uint32_t status = getPortInterface(portHandle, &interfaceRecord);
    if (status != CNA_STATUS_OK) {
        logSubCallFailure("getPortInterface", status);
        return;
    }
    // The copy below is sized by the destination. If the two arrays ever differed, it could read
    // past the source or cut the name short, so a mismatch stops the build.
    static_assert(sizeof interfaceRecord.name == sizeof out->interfaceName, "same name size");
    std::memcpy(out->interfaceName, interfaceRecord.name, sizeof out->interfaceName);
    out->interfaceName[sizeof out->interfaceName - 1] = '\0';
}

// The settings after the port number, in the order of the record.
void fillSettings(uint32_t h, PortProperties* out) {
    // Each setting stands alone: one that fails is logged and the next is still read, so the order
    // carries no dependency. The string is written by hand and has to name the export called in
    // the lambda, or the log misleads.
    fillField("cnaGetLinkProperties", out->link, [h](LinkProperties* v) { return cnaGetLinkProperties(h, v); });
    fillField("cnaGetJumboFramesConfig", out->jumboFrames,
              [h](CNA_JUMBO_FRAMES_CONFIG* v) { return cnaGetJumboFramesConfig(h, v); });
    fillField("cnaGetLargeSendOffloadEnabled", out->largeSendOffloadEnabled,
              [h](uint32_t* v) { return cnaGetLargeSendOffloadEnabled(h, v); });
    fillField("cnaGetGiantSendOffloadEnabled", out->giantSendOffloadEnabled,
              [h](uint32_t* v) { return cnaGetGiantSendOffloadEnabled(h, v); });
    // The null argument is the effective configuration, which the export does not require. The
    // record holds only the configured codes.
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

}  // namespace

// The current address decides how far this goes. An error from that call is returned, a zero
// address ends the work early with success, and any other address leads on to the remaining
// fields. Fields that are not reached keep what the caller had in them, so the record must come in
// cleared, as cnaGetPortProperties does.
uint32_t fillPortProperties(uint32_t h, PortProperties* out) {
    uint32_t status = cnaGetLocalAdminAddress(h, &out->currentMacAddr);
    if (status != CNA_STATUS_OK) {
        // cnaGetLocalAdminAddress has no clear step and writes straight into the record here, so
        // the address is zeroed to keep a failed call from leaving partial bytes.
        std::memset(&out->currentMacAddr, 0, sizeof out->currentMacAddr);
        logSubCallFailure("cnaGetLocalAdminAddress", status);
        LOG_ERROR("Error Getting LAA, Possibly This Port is Disabled, with NULL Local/Current MAC Addr");
        return status;
    }
    static const uint8_t kZero[6] = {};
    // An all-zero address with a good status is taken as a disabled port and is not an error to
    // the caller. CNA_STATUS_OK therefore does not prove that the other fields were filled; a zero
    // currentMacAddr tells the two cases apart.
    if (std::memcmp(out->currentMacAddr.bytes, kZero, 6) == 0) {
        LOG_ERROR("Error Getting LAA, Possibly This Port is Disabled, with NULL Local/Current MAC Addr");
        return CNA_STATUS_OK;
    }
    fillField("cnaGetPhysicalMACAddress", out->permanentMacAddr,
              [h](CNA_MACADDR* v) { return cnaGetPhysicalMACAddress(h, v); });
    fillAlias(h, out);
    fillInterfaceName(h, out);
    std::shared_ptr<PortData> record;
    // Unlike the sub-calls above, a handle that no longer resolves ends the whole call, and the
    // fields filled so far stay in the record.
    if (cnaGetPortRecord(h, &record) != CNA_STATUS_OK) return CNA_STATUS_INVALID_HANDLE;
    // The number is looked up by the address in the port's record, not by currentMacAddr, so
    // setting a local address does not by itself give the port a new number. A port not seen
    // before is numbered by this call.
    out->portNumber = getPortNumber(record->serialNumber, &record->portPhysAddr);
    fillSettings(h, out);
    return CNA_STATUS_OK;
}

}  // namespace cna

// ---- exports ---------------------------------------------------------------

// None names the handle for the prologue: each branch resolves it through
// its own lookup (the properties file, or the devices), whose answer for a
// handle that is no port's is the same.
extern "C" {

CNA_EXPORT uint32_t cnaGetPhysicalMACAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    return cna::Export("cnaGetPhysicalMACAddress")
        .require(macAddress)
        .dispatch(cna::demo::getPhysicalMACAddress, cna::device::getPhysicalMACAddress, portHandle, macAddress);
}

CNA_EXPORT uint32_t cnaGetLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR* macAddress) {
    return cna::Export("cnaGetLocalAdminAddress")
        .require(macAddress)
        .dispatch(cna::demo::getLocalAdminAddress, cna::device::getLocalAdminAddress, portHandle, macAddress);
}

CNA_EXPORT uint32_t cnaGetPortBandwidth(CNA_HANDLE portHandle, uint32_t* bandwidth) {
    return cna::Export("cnaGetPortBandwidth")
        .require(bandwidth)
        .dispatch(cna::demo::getPortBandwidth, cna::device::getPortBandwidth, portHandle, bandwidth);
}

CNA_EXPORT uint32_t cnaGetLinkProperties(CNA_HANDLE portHandle, LinkProperties* link) {
    return cna::Export("cnaGetLinkProperties")
        .require(link)
        .clear(link)
        .dispatch(cna::demo::getLinkProperties, cna::device::getLinkProperties, portHandle, link);
}

// checkChecksumCodes tests new TCP and UDP codes against these lists, so a code missing here is
// refused when the configuration is set.
CNA_EXPORT uint32_t cnaGetChecksumOffloadCapabilities(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CAPS* capabilities) {
    return cna::Export("cnaGetChecksumOffloadCapabilities")
        .require(capabilities)
        .dispatch(cna::demo::getChecksumOffloadCapabilities, cna::device::getChecksumOffloadCapabilities, portHandle,
                  capabilities);
}

CNA_EXPORT uint32_t cnaGetPortEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return cna::Export("cnaGetPortEnabled")
        .require(enabled)
        .dispatch(cna::demo::getPortEnabled, cna::device::getPortEnabled, portHandle, enabled);
}

CNA_EXPORT uint32_t cnaSetPortEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return cna::Export("cnaSetPortEnabled")
        .dispatch(cna::demo::setPortEnabled, cna::device::setPortEnabled, portHandle, enable);
}

// The clear step matters: fillPortProperties leaves unread fields untouched and relies on them
// being zero already.
CNA_EXPORT uint32_t cnaGetPortProperties(CNA_HANDLE portHandle, PortProperties* properties) {
    return cna::Export("cnaGetPortProperties")
        .require(properties)
        .clear(properties)
        .dispatch(cna::demo::getPortProperties, cna::device::getPortProperties, portHandle, properties);
}

}  // extern "C"
