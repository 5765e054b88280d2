/*
 * Runs two methods of the adapter driver's WMI class on one port and hands back the bytes they
 * return. Both calls first turn the port handle into an NPIV instance name, connect to WMI and
 * look up the object path that execMethod needs. They then check the answer in a fixed order:
 * method status, stated length, byte buffer, and last the count of bytes that really came. The
 * DCBX call decodes its bytes into the typed record and logs it, while the counter call passes its
 * buffer on raw. No state outlives a call, as the connection and the objects are locals of each.
 */
#include "device/portDriverMethods.h"

#include <cstring>
#include <optional>
#include <string>

#include "cnaWMI.h"
#include "device/portInstanceNames.h"
#include "eventLog.h"
#include "netzelapi.h"

namespace cna {

namespace {

namespace wmi = platform::wmi;

constexpr char kMethodsClass[] = "TV_FibrePortNPIVMethods";
// Room for the driver's answer; decodeDcbx reads only the first kDcbxDecodedBytes of it.
constexpr size_t kDcbxBufferBytes = 128;
// The decoded part is 2 + 3 * 16 bytes for the priority groups and 2 + 3 * 4 for flow control, 64
// in all.
constexpr size_t kDcbxDecodedBytes = 64;
// Signed copy of the buffer size for PutPropInt32, so that the room told to the driver follows the
// size of the array.
constexpr int32_t kXgmacRoom = static_cast<int32_t>(kXgmacBufferBytes);

// Low byte first, put together from single bytes so that neither alignment nor host byte order
// matters: 0x34, 0x12 gives 0x1234.
uint16_t le16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// The port's method object and the path its methods run on, with the
// connection that reached them.
struct MethodTarget {
    // Declared first so that it is destroyed last: the object obtained through the connection goes
    // before the connection does.
    WmiConnection connection;
    WmiObject object;
    std::u16string path;
};

// Fills the target step by step, so after a failure it may be half filled and must not be used.
// `logMissingObject` silences only the case of a port without a method object; a failed connection
// or path is logged either way.
uint32_t openMethodTarget(uint32_t portHandle, bool logMissingObject, MethodTarget* target) {
    char instanceName[256] = {};
    uint32_t status = getPortWmiNPIVInstanceName(portHandle, instanceName, sizeof instanceName);
    if (status != CNA_STATUS_OK) return status;
    status = target->connection.connect(kWmiNamespace);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("cnaConnectToWMIService failed with error %lu:%s", static_cast<unsigned long>(status),
                  cnaGetStatusDescription(status));
        return status;
    }
    target->object = queryFirstObject(target->connection.get(), wmiInstanceQuery(kMethodsClass, instanceName).c_str());
    if (!target->object) {
        if (logMissingObject) LOG_ERROR("Error retrieving instance of class TV_FibrePortNPIVMethods");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    wmi::Variant relPath;
    wmi::HResult hr = target->object->get(u"__Relpath", &relPath);
    // The variant's type is checked before its string is used, and an empty path is refused
    // because there would be no object to run the method on.
    if (wmi::failed(hr) || relPath.vt != wmi::VT_BSTR || relPath.bstrVal.empty()) {
        LOG_ERROR("Error retrieving TV_FibrePortNPIVMethods::__Relpath property");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    target->path = relPath.bstrVal;
    return CNA_STATUS_OK;
}

// Takes no length, so the caller must have made sure of 64 bytes. The priority-group header is at
// 0 with its sets at 2, 18 and 34; the flow-control header is at 50 with its sets at 52, 56 and
// 60.
void decodeDcbx(const uint8_t* buffer, DcbxTlvParams* params) {
    params->pgHeader = le16(buffer);
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t* set = buffer + 2 + 16 * i;
        DcbxPgParams& out = params->pg[i];
        out.subHeader = le16(set);
        std::memcpy(out.groupIds, set + 2, sizeof out.groupIds);
        std::memcpy(out.bandwidthPercent, set + 6, sizeof out.bandwidthPercent);
        out.trafficClasses = set[14];
        // The set's sixteenth byte is not taken over, so the record does not depend on what the
        // driver left there.
        out.pad = 0;
    }
    params->pfcHeader = le16(buffer + 50);
    for (size_t j = 0; j < 3; ++j) {
        const uint8_t* set = buffer + 52 + 4 * j;
        DcbxPfcParams& out = params->pfc[j];
        out.subHeader = le16(set);
        out.enabled = set[2];
        out.trafficClasses = set[3];
    }
}

// Splits a header into its 9-bit length and 7-bit type: 0x0430 gives length 48 and type 2.
void logHeader(uint16_t header) {
    LOG_DEBUG("DCBX Parameter Information");
    LOG_DEBUG(" HDR: DCBX Parameter Length: %u, DCBX Parameter Type: %u", header & 0x1FFu, header >> 9);
}

void logDcbx(const DcbxTlvParams& params) {
    logHeader(params.pgHeader);
    for (const DcbxPgParams& set : params.pg) {
        LOG_DEBUG(" SUBHDR: Parameter Type: %u, Pad Byte Present: %u, DCBX Parameter Valid: %u",
                  dcbxParameterType(set.subHeader), dcbxPadPresent(set.subHeader) ? 1u : 0u,
                  dcbxParameterValid(set.subHeader) ? 1u : 0u);
        for (uint32_t p = 0; p < 8; ++p)
            LOG_DEBUG(" Priority Group ID of Priority %u: %u", p, dcbxPriorityGroup(set, p));
        for (uint32_t g = 0; g < 8; ++g) LOG_DEBUG(" Priority Group %u Percentage: %u", g, set.bandwidthPercent[g]);
        LOG_DEBUG(" Number of Traffic Classes Supported: %u", set.trafficClasses);
    }
    logHeader(params.pfcHeader);
    for (const DcbxPfcParams& set : params.pfc) {
        LOG_DEBUG(" HDR: Parameter Type: %u, Pad Byte Present: %u, DCBX Parameter Valid: %u",
                  dcbxParameterType(set.subHeader), dcbxPadPresent(set.subHeader) ? 1u : 0u,
                  dcbxParameterValid(set.subHeader) ? 1u : 0u);
        for (uint32_t p = 0; p < 8; ++p) LOG_DEBUG(" PCF Enabled on Priority %u: %u", p, (set.enabled >> p) & 1u);
        LOG_DEBUG(" Number of Traffic Classes Supported: %u", set.trafficClasses);
    }
}

}  // namespace

// Two priorities share a byte, and the nibble order turns round at priority 4. With groupIds[2] =
// 0x3F, priority 4 is in group 3 (high nibble) and priority 5 in group 15 (low nibble). The mask
// keeps the index within the four bytes.
uint8_t dcbxPriorityGroup(const DcbxPgParams& set, uint32_t priority) {
    uint8_t byte = set.groupIds[(priority & 7) / 2];
    bool lowNibble = priority < 4 ? priority % 2 == 0 : priority % 2 == 1;
    return lowNibble ? byte & 0xF : byte >> 4;
}

uint32_t wmiGetDCBXTLVParams(uint32_t portHandle, DcbxTlvParams* params) {
    if (params == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Cleared before the first step that can fail, and written again only by decodeDcbx after the
    // last check. That is how a failed call leaves zeros.
    std::memset(params, 0, sizeof *params);
    MethodTarget target;
    uint32_t status = openMethodTarget(portHandle, true, &target);
    if (status != CNA_STATUS_OK) return status;
    WmiObject out;
    wmi::HResult hr = target.connection.get()->execMethod(target.path, u"TVGetDCBXParameters", nullptr, &out);
    if (wmi::failed(hr) || !out) {
        LOG_ERROR("Wmi ExecMethod TV_FibrePortNPIVMethods::TVGetDCBXParameters() failed with eror %d",
                  static_cast<int>(hr));
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    int32_t methodStatus = 0;
    if (!GetPropInt32(out, "Status", &methodStatus)) {
        LOG_ERROR("Error retrieving TV_FibrePortNPIVMethods::TVGetDCBXParameters Status response");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    if (methodStatus != 0) {
        LOG_ERROR("TV_FCOEPortNPIVMethods::TVGetDCBXParameters returned error status %d", methodStatus);
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    int32_t length = 0;
    if (!GetPropInt32(out, "DCBXDataLength", &length)) {
        LOG_ERROR("Error retrieving TV_FibrePortNPIVMethods::TVGetDCBXParameters DCBXDataLength parameter");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    // Compared as signed numbers, so a negative length is refused as too small as well.
    if (length < static_cast<int32_t>(kDcbxDecodedBytes)) {
        LOG_ERROR(
            "Error retrieving TV_FibrePortNPIVMethods::TVGetDCBXParameters DCBXDataLength parameter too small "
            "[%u]",
            static_cast<uint32_t>(length));
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    uint8_t buffer[kDcbxBufferBytes] = {};
    size_t copied = 0;
    if (!GetPropByteArray(out, "DCBXDataBuffer", buffer, sizeof buffer, &copied)) {
        LOG_ERROR("Error retrieving TV_FibrePortNPIVMethods::TVGetDCBXParameters DCBXDataBuffer parameter");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    // The length the driver states is only believed as far as bytes came.
    if (copied < kDcbxDecodedBytes) {
        LOG_ERROR("TV_FibrePortNPIVMethods::TVGetDCBXParameters DCBXDataBuffer holds %zu bytes, fewer than %zu", copied,
                  kDcbxDecodedBytes);
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    LOG_DEBUG("Parsing TV_FibrePortNPIVMethods::TVGetDCBXParameters.DCBXDataBuffer");
    decodeDcbx(buffer, params);
    logDcbx(*params);
    return CNA_STATUS_OK;
}

// Unlike the DCBX method this one takes an input parameter. The class object therefore supplies
// the parameter object, DataLength is set in it, and the method then runs on the port's own
// instance path.
uint32_t wmiGetXGMACStatistics(uint32_t portHandle, uint8_t (&buffer)[kXgmacBufferBytes], uint32_t* length) {
    std::memset(buffer, 0, sizeof buffer);
    *length = 0;
    MethodTarget target;
    // A port without the method object fails here without a log line, though with the same status
    // as a failed query.
    uint32_t status = openMethodTarget(portHandle, false, &target);
    if (status != CNA_STATUS_OK) return status;
    WmiService* service = target.connection.get();
    WmiObject classObject;
    wmi::HResult hr = service->getObject(u"TV_FibrePortNPIVMethods", &classObject);
    if (wmi::failed(hr) || !classObject) {
        LOG_ERROR("Error retrieving TV_FibrePortNPIVMethods class object: %x", hr);
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    WmiObject inParams;
    hr = classObject->getMethod(u"TVGetXGMACStatistics", &inParams);
    if (wmi::failed(hr)) {
        LOG_ERROR("Error retrieving TV_FibrePortNPIVMethods::TVGetXGMACStatistics input parameters, %x", hr);
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    if (!PutPropInt32(inParams, "DataLength", kXgmacRoom)) {
        LOG_ERROR("Error setting TV_FibrePortNPIVMethods input parameter DataLength to 1024 bytes");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    WmiObject out;
    hr = service->execMethod(target.path, u"TVGetXGMACStatistics", inParams.get(), &out);
    if (wmi::failed(hr) || !out) {
        LOG_ERROR("Wmi ExecMethod TV_FibrePortNPIVMethods::TVGetXGMACStatistics() failed with eror %d",
                  static_cast<int>(hr));
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    int32_t methodStatus = 0;
    if (!GetPropInt32(out, "Status", &methodStatus)) {
        LOG_ERROR("Error retrieving TV_FibrePortNPIVMethods::TVGetXGMACStatistics Status response");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    // The length and the buffer decide; the status alone is only reported.
    if (methodStatus != 0)
        LOG_ERROR("TV_FCOEPortNPIVMethods::TVGetXGMACStatistics returned error status %d", methodStatus);
    int32_t stated = 0;
    if (!GetPropInt32(out, "XGMACDataLength", &stated)) {
        LOG_ERROR("Error retrieving TV_FibrePortNPIVMethods::TVGetXGMACStatistics XGMACDataLength parameter");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    // A negative length turns into a huge unsigned one and so matches neither accepted length.
    auto statedLength = static_cast<uint32_t>(stated);
    if (statedLength != kXgmacNarrowLength && statedLength != kXgmacWideLength) {
        LOG_ERROR(
            "Error retrieving TV_FibrePortNPIVMethods::TVGetXGMACStatistics unexpected XGMACDataLength "
            "parameter size [%u]",
            statedLength);
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    size_t copied = 0;
    if (!GetPropByteArray(out, "XGMACDataBuffer", buffer, sizeof buffer, &copied)) {
        LOG_ERROR("Error retrieving TV_FibrePortNPIVMethods::TVGetXGMACStatistics XGMACDataBuffer parameter");
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    // The length also tells 32-bit counters from 64-bit ones, so it must match the bytes exactly;
    // 356 stated with 712 delivered is refused. The buffer is cleared again because the copy has
    // already filled it, and `*length` is still 0 at this point.
    if (copied != statedLength) {
        std::memset(buffer, 0, sizeof buffer);
        LOG_ERROR("TV_FibrePortNPIVMethods::TVGetXGMACStatistics XGMACDataBuffer holds %zu bytes, not the %u stated",
                  copied, statedLength);
        return CNA_STATUS_WMI_QUERY_ERROR;
    }
    LOG_DEBUG("Parsing TV_FibrePortNPIVMethods::TVGetXGMACStatistics.XCMACDataBuffer");
    *length = statedLength;
    return CNA_STATUS_OK;
}

}  // namespace cna
