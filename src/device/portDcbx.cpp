// What DCBX negotiated on a port, from the driver's parameter sets: a set
// counts when its valid bit is set and it names traffic classes, and of
// several sets of one type the last one counts. DCBX is operational when a
// priority-group set of type 0 and a flow-control set of type 1 count; the
// sets of type 2 are the ones in force now.
#include "device/portDcbx.h"

#include <cstring>

#include "cnaPortSettings.h"
#include "device/portDriverMethods.h"
#include "eventLog.h"

namespace cna::device {

namespace {

constexpr uint32_t kPgParameters = 0;
constexpr uint32_t kPfcParameters = 1;
constexpr uint32_t kCurrentParameters = 2;
constexpr uint8_t kStrictPriorityGroup = 15;
constexpr uint8_t kHighestGroup = 7;
constexpr uint32_t kBandwidthFlag1Bit = 18;
constexpr uint32_t kBandwidthFlag2Bit = 17;

template <class Set>
const Set* lastUsable(const Set (&sets)[3], uint32_t type) {
    const Set* found = nullptr;
    for (const Set& set : sets)
        if (dcbxParameterValid(set.subHeader) && set.trafficClasses != 0 && dcbxParameterType(set.subHeader) == type)
            found = &set;
    return found;
}

// The two bandwidth flags: from the configured DCBX parameter block while
// DCBX is operational, else from the configured bandwidth settings. The
// first failure's status, with a second one logged.
uint32_t fillBandwidthFlags(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config) {
    uint8_t operational = 0;
    uint32_t check = ::cnaGetOperDCBXEnabled(portHandle, &operational);
    uint32_t read = CNA_STATUS_OK;
    if (check == CNA_STATUS_OK && operational != 0) {
        uint8_t block[kDcbxParamBlockSize];
        read = readPortDcbxParamBlock(portHandle, block);
        if (read == CNA_STATUS_OK) {
            uint32_t word = static_cast<uint32_t>(block[0]) | static_cast<uint32_t>(block[1]) << 8 |
                            static_cast<uint32_t>(block[2]) << 16 | static_cast<uint32_t>(block[3]) << 24;
            config->bandwidthFlag1 = (word >> kBandwidthFlag1Bit) & 1u;
            config->bandwidthFlag2 = (word >> kBandwidthFlag2Bit) & 1u;
        }
    } else {
        CNA_BANDWIDTH_CONFIG configured{};
        read = ::cnaGetBandwidthConfig(portHandle, &configured);
        if (read == CNA_STATUS_OK) {
            config->bandwidthFlag1 = configured.bandwidthFlag1 != 0 ? 1 : 0;
            config->bandwidthFlag2 = configured.bandwidthFlag2 != 0 ? 1 : 0;
        }
    }
    if (check != CNA_STATUS_OK) {
        if (read != CNA_STATUS_OK)
            LOG_ERROR("cnaGetOperBandwidthConfig: the configured bandwidth flags did not read either: %u:%s", read,
                      cnaGetStatusDescription(read));
        return check;
    }
    return read;
}

}  // namespace

uint32_t getOperDCBXEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    uint32_t status = checkPortPlace(portHandle);
    if (status != CNA_STATUS_OK) return status;
    DcbxTlvParams params;
    status = wmiGetDCBXTLVParams(portHandle, &params);
    if (status != CNA_STATUS_OK) {
        LOG_INFO("wmiGetDCBXTLVParams() failed with error %d%s", static_cast<int>(status),
                 cnaGetStatusDescription(status));
        return status;
    }
    bool operational =
        lastUsable(params.pg, kPgParameters) != nullptr && lastUsable(params.pfc, kPfcParameters) != nullptr;
    *enabled = operational ? 1 : 0;
    return CNA_STATUS_OK;
}

uint32_t getOperBandwidthConfig(CNA_HANDLE portHandle, CNA_BANDWIDTH_CONFIG* config) {
    uint32_t status = checkPortPlace(portHandle);
    if (status != CNA_STATUS_OK) return status;
    LOG_DEBUG("cnaGetOperBandwidthConfig() getPortIndex passed");
    DcbxTlvParams params;
    status = wmiGetDCBXTLVParams(portHandle, &params);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("wmiGetDCBXTLVParams() failed with error %d%s", static_cast<int>(status),
                  cnaGetStatusDescription(status));
        return status;
    }
    const DcbxPgParams* groups = lastUsable(params.pg, kCurrentParameters);
    const DcbxPfcParams* flowControl = lastUsable(params.pfc, kCurrentParameters);
    if (groups == nullptr || flowControl == nullptr) {
        LOG_DEBUG("Valid CURRENT TLV parameter not found.");
        return CNA_STATUS_DCBX_DISABLED;
    }
    uint8_t classOfService = 0;
    bool pfcFound = false;
    for (uint8_t priority = 0; priority < 8 && !pfcFound; ++priority) {
        if ((flowControl->enabled >> priority) & 1u) {
            classOfService = priority;
            pfcFound = true;
        }
    }
    uint8_t fcoeGroup = dcbxPriorityGroup(*groups, classOfService);
    if (fcoeGroup > kHighestGroup) {
        LOG_ERROR("Invalid fcoeGroupID %u", fcoeGroup);
        return CNA_STATUS_DCBX_DISABLED;
    }
    bool strict = false;
    for (uint32_t priority = 0; priority < 8; ++priority)
        if (dcbxPriorityGroup(*groups, priority) == kStrictPriorityGroup) strict = true;
    config->strictPriority = strict ? 1 : 0;
    config->fcoeClassOfService = classOfService;
    config->fcoePriorityGroupId = fcoeGroup;
    config->fcoeBandwidthPercent = groups->bandwidthPercent[fcoeGroup];
    config->fcoePfcEnabled = pfcFound ? 1 : 0;
    config->lanPriorityGroupId = dcbxPriorityGroup(*groups, classOfService == 0 ? 1 : 0);
    return fillBandwidthFlags(portHandle, config);
}

}  // namespace cna::device
