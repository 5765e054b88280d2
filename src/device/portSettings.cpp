// Normal branches of the driver-parameter port settings. Every value is a
// driver parameter read or written through the NIC utility under the
// port's utility name; the values are texts whose forms the driver fixes.
#include "device/portSettings.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cnaPortSettings.h"
#include "cnaPorts.h"
#include "device/nicTool.h"
#include "eventLog.h"
#include "platform/os_facts.h"

namespace cna::device {

namespace {

constexpr size_t kNameBytes = 256;
constexpr size_t kValueBytes = 256;
// A size must exceed this to count as jumbo. The setter's "9014" therefore reads back as enabled,
// while "1514" itself reads back as disabled.
constexpr long kStandardFrameBytes = 1514;
constexpr char kStandardFrame[] = "1514";
constexpr char kJumboFrame[] = "9014";
constexpr uint64_t kWakeupEventsMask = 0x3;

constexpr char kWolOption[] = "WOLOPTION";
constexpr char kLsoSupport[] = "LargeSendOffloadSupport";
constexpr char kTsoV1Ipv4[] = "TCPSegmentOffloadV1IPv4";
constexpr char kTsoV2Ipv4[] = "TCPSegmentOffloadV2IPv4";
constexpr char kTsoV2Ipv6[] = "TCPSegmentOffloadV2IPv6";
constexpr char kHeaderDataSplit[] = "HeaderdataSplit";
constexpr char kRss[] = "ReceiveSideScaling";
constexpr char kChecksumSupport[] = "CheckSumOffloadSupport";
constexpr char kJumboPacket[] = "JumboPacket";
constexpr char kLocalAdminAddress[] = "LocallyAdministeredAddress";

// The per-protocol checksum parameters and the record entries they carry.
struct ChecksumParam {
    const char* name;
    // A pointer to member, so one loop can read or write each entry of whichever record it is
    // applied to.
    uint32_t CNA_CHECKSUM_OFFLOAD_CONFIG::*entry;
};
// The order matters. The getter returns the status of the last row read, and the setter stops at
// the first row whose write fails, leaving the later rows as they were.
constexpr ChecksumParam kChecksumParams[] = {
    {"IPv4ChecksumOffload", &CNA_CHECKSUM_OFFLOAD_CONFIG::ipv4},
    {"TCPChecksumOffloadIPv4", &CNA_CHECKSUM_OFFLOAD_CONFIG::tcpIpv4},
    {"TCPChecksumOffloadIPv6", &CNA_CHECKSUM_OFFLOAD_CONFIG::tcpIpv6},
    {"UDPChecksumOffloadIPv4", &CNA_CHECKSUM_OFFLOAD_CONFIG::udpIpv4},
    {"UDPChecksumOffloadIPv6", &CNA_CHECKSUM_OFFLOAD_CONFIG::udpIpv6},
};

// The segmentation switches and the flag bits they carry.
struct OffloadParam {
    const char* name;
    // The flag that stands for this parameter in the callers' mask. It is ORed in on a read and
    // tested on a write.
    uint32_t bit;
};
constexpr OffloadParam kLargeSendParams[] = {
    {kTsoV1Ipv4, CNA_OFFLOAD_FLAG_TSO_V1_IPV4},
    {kTsoV2Ipv4, CNA_OFFLOAD_FLAG_TSO_V2_IPV4},
    {kTsoV2Ipv6, CNA_OFFLOAD_FLAG_TSO_V2_IPV6},
};
// Both parameters also appear in kLargeSendParams, so the giant send and large send settings share
// driver state. Writing large send flags without the V2 bits also turns giant send off, and
// writing giant send flags changes what the large send getter reports.
constexpr OffloadParam kGiantSendParams[] = {
    {kTsoV2Ipv4, CNA_OFFLOAD_FLAG_TSO_V2_IPV4},
    {kTsoV2Ipv6, CNA_OFFLOAD_FLAG_TSO_V2_IPV6},
};

// Text that does not start with a number gives 0, so the switches read through here treat it as
// off. Digits followed by other text still count: "1 on" gives 1.
long decimalValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

const char* switchText(bool on) { return on ? "1" : "0"; }

uint32_t osMajorVersion() { return platform::os::version().major; }

// The port's utility name, after its place on the adapter is confirmed
// where the getter asks for that.
uint32_t portToolName(uint32_t portHandle, bool confirmPlace, char (&name)[kNameBytes], const char* exportName) {
    // The place is checked before the name is looked up, so a port that fails the check returns
    // that status and leaves the name buffer untouched.
    if (confirmPlace) {
        uint32_t status = checkPortPlace(portHandle);
        if (status != CNA_STATUS_OK) return status;
    }
    // The name is passed as a reference to the array, so sizeof gives the full 256 bytes and not
    // the size of a pointer.
    uint32_t status = getPortTVNICInstanceName(portHandle, name, sizeof name);
    if (status != CNA_STATUS_OK) LOG_ERROR("%s: getPortTVNICInstanceName() returned error %u", exportName, status);
    return status;
}

uint32_t readParam(const char* toolName, const char* param, std::string* value, const char* exportName) {
    // The value goes through a local buffer, so the caller's string changes only when the read
    // succeeds.
    char text[kValueBytes] = {};
    uint32_t status = tvnicReadWParamVal(toolName, param, text, sizeof text);
    if (status != CNA_STATUS_OK) {
        LOG_ERROR("%s: tvnicReadWParamVal(%s) returned error %u", exportName, param, status);
        return status;
    }
    *value = text;
    return CNA_STATUS_OK;
}

// Writes take the port handle itself, while reads take the utility name. That is why the setters
// here never call portToolName.
uint32_t writeParam(uint32_t portHandle, const char* param, const char* value, const char* logName) {
    uint32_t status = tvnicWriteWParamVal(portHandle, param, value);
    if (status != CNA_STATUS_OK) LOG_ERROR("%s: tvnicWriteWParamVal(%s) returned error %u", logName, param, status);
    return status;
}

// Reads the switches in order, setting the bit of each that is on; the
// first failing read ends the reading.
template <size_t N>
uint32_t readSwitches(const char* toolName, const OffloadParam (&params)[N], uint32_t* flags, const char* exportName) {
    // Bits are only added, never cleared, so the caller must start from a known value. With "1",
    // "0" and "1" for the three large send parameters, the V1 IPv4 and V2 IPv6 bits are added.
    // Bits found before a failing read stay set.
    for (const OffloadParam& param : params) {
        std::string value;
        uint32_t status = readParam(toolName, param.name, &value, exportName);
        if (status != CNA_STATUS_OK) return status;
        if (decimalValue(value) != 0) *flags |= param.bit;
    }
    return CNA_STATUS_OK;
}

// Writes each parameter of the table, "1" where its bit is set and "0" where it is not. The flags
// are thus the whole wanted state and not a list of changes. The first failure ends the loop with
// the earlier writes in place.
template <size_t N>
uint32_t writeSwitches(uint32_t portHandle, const OffloadParam (&params)[N], uint32_t flags, const char* logName) {
    for (const OffloadParam& param : params) {
        uint32_t status = writeParam(portHandle, param.name, switchText((flags & param.bit) != 0), logName);
        if (status != CNA_STATUS_OK) return status;
    }
    return CNA_STATUS_OK;
}

// Driver values 0 off, 1 transmit, 2 receive, 3 both.
uint32_t ipv4DriverValue(uint32_t code) {
    switch (code) {
    case CNA_OFFLOAD_OPTION_OFF:
        return 0;
    case CNA_OFFLOAD_OPTION_RX:
        return 2;
    case CNA_OFFLOAD_OPTION_TX:
        return 1;
    // An IPv4 code other than off, receive or transmit turns both directions on. The TCP and UDP
    // mapping below does the reverse and sends an unlisted code to 0.
    default:
        return 3;
    }
}

uint32_t protocolDriverValue(uint32_t code) {
    switch (code) {
    case CNA_OFFLOAD_OPTION_RX:
        return 2;
    case CNA_OFFLOAD_OPTION_TX:
        return 1;
    case CNA_OFFLOAD_OPTION_RX_TX:
        return 3;
    // Off arrives here together with codes that are not listed, so an unlisted code disables the
    // offload.
    default:
        return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- wake-on-LAN

// The driver keeps only the wake-up events; the enabled byte stays 0.
uint32_t getWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG* config) {
    char name[kNameBytes] = {};
    uint32_t status = portToolName(portHandle, true, name, "cnaGetWOLConfig");
    if (status != CNA_STATUS_OK) return status;
    std::string value;
    status = readParam(name, kWolOption, &value, "cnaGetWOLConfig");
    if (status != CNA_STATUS_OK) return status;
    long events = decimalValue(value);
    // Only 1 to 3 are passed on. A larger number, a negative one or text that is no number reports
    // no wake-up events.
    config->wakeupEvents = events >= 1 && events <= 3 ? static_cast<uint64_t>(events) : 0;
    return CNA_STATUS_OK;
}

uint32_t setWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG config) {
    // The place is checked before the lock is taken, so a port that fails the check never reaches
    // the lock or the driver.
    uint32_t status = checkPortPlace(portHandle);
    if (status != CNA_STATUS_OK) return status;
    PortWriteLock lock(portHandle);
    // Bits above the lowest two are dropped without an error: 6 becomes "2", and 4 becomes "0",
    // which writes no events at all. The text is decimal because the getter parses it that way.
    std::string value = std::to_string(config.wakeupEvents & kWakeupEventsMask);
    return writeParam(portHandle, kWolOption, value.c_str(), "cnaSetWOLConfig");
}

// ---------------------------------------------------------------- giant send offload

uint32_t getGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags) {
    // The host is checked before the handle, so on an older system even a bad handle gives the
    // not-supported status.
    if (!osSupportsExtendedOffloads()) {
        LOG_ERROR(
            "cnaGetGiantSendOffloadEnabled: tvnicReadWParamVal(TCPSegmentOffloadV2IPv4|TCPSegmentOffloadV2IPv6) "
            "Not supported for this OS version %u",
            osMajorVersion());
        return CNA_STATUS_NOT_SUPPORTED;
    }
    char name[kNameBytes] = {};
    uint32_t status = portToolName(portHandle, true, name, "cnaGetGiantSendOffloadEnabled");
    if (status != CNA_STATUS_OK) return status;
    // The bits are ORed into the caller's value, and a failed second read leaves the first
    // parameter's bit there.
    return readSwitches(name, kGiantSendParams, flags, "cnaGetGiantSendOffloadEnabled");
}

// The first failing write ends the call; the parameters written before it
// stay written.
uint32_t setGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags) {
    if (!osSupportsExtendedOffloads()) {
        LOG_ERROR("cnaSetGiantSendOffloadEnabled: Not supported for this OS version %u", osMajorVersion());
        return CNA_STATUS_NOT_SUPPORTED;
    }
    // The lock object lives until the function returns, so both parameter writes fall within it.
    PortWriteLock lock(portHandle);
    return writeSwitches(portHandle, kGiantSendParams, flags, "cnaSetGiantSendOffloadEnabled");
}

// ---------------------------------------------------------------- header-data split

uint32_t getHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    if (!osSupportsExtendedOffloads()) {
        LOG_ERROR(
            "cnaGetHeaderDataSplitEnabled: tvnicReadWParamVal(HeaderdataSplit) Not supported for this OS "
            "version %u",
            osMajorVersion());
        return CNA_STATUS_NOT_SUPPORTED;
    }
    char name[kNameBytes] = {};
    uint32_t status = portToolName(portHandle, true, name, "cnaGetHeaderDataSplitEnabled");
    if (status != CNA_STATUS_OK) return status;
    std::string value;
    status = readParam(name, kHeaderDataSplit, &value, "cnaGetHeaderDataSplitEnabled");
    // The output is assigned only after this check, so a failed read leaves the caller's byte
    // alone. Any nonzero number then reads as 1.
    if (status != CNA_STATUS_OK) return status;
    *enabled = decimalValue(value) != 0 ? 1 : 0;
    return CNA_STATUS_OK;
}

uint32_t setHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    if (!osSupportsExtendedOffloads()) return CNA_STATUS_NOT_SUPPORTED;
    PortWriteLock lock(portHandle);
    // Any nonzero byte is written as "1", so the driver receives just the two switch texts.
    return writeParam(portHandle, kHeaderDataSplit, switchText(enable != 0), "cnaSetHeaderDataSplitEnabled");
}

// ---------------------------------------------------------------- receive-side scaling

// The port's place is not confirmed first, and a failed read leaves the
// output as the caller had it.
uint32_t getRSSModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    char name[kNameBytes] = {};
    uint32_t status = portToolName(portHandle, false, name, "cnaGetRSSModeEnabled");
    if (status != CNA_STATUS_OK) return status;
    std::string value;
    status = readParam(name, kRss, &value, "cnaGetRSSModeEnabled");
    // The comparison below accepts the text "1" alone. A value such as "2" reads as off here,
    // whereas the switches parsed by decimalValue would take it as on.
    if (status != CNA_STATUS_OK) return status;
    *enabled = strcasecmp(value.c_str(), "1") == 0 ? 1 : 0;
    return CNA_STATUS_OK;
}

uint32_t setRSSModeEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    PortWriteLock lock(portHandle);
    return writeParam(portHandle, kRss, switchText(enable != 0), "cnaSetRSSModeEnabled");
}

// ---------------------------------------------------------------- checksum offload

// Every per-protocol read runs whatever the others gave; the last one's
// status is the answer. The effective record takes only the general
// entry: the driver's values are never the default code.
uint32_t getChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG* config,
                                  CNA_CHECKSUM_OFFLOAD_CONFIG* effective) {
    char name[kNameBytes] = {};
    uint32_t status = portToolName(portHandle, true, name, "cnaGetChecksumOffloadConfig");
    if (status != CNA_STATUS_OK) return status;
    std::string value;
    status = readParam(name, kChecksumSupport, &value, "cnaGetChecksumOffloadConfig");
    if (status != CNA_STATUS_OK) return status;
    // Case does not matter here, so "Enable" counts as on. Any other text counts as off.
    uint32_t general = strcasecmp(value.c_str(), "ENABLE") == 0 ? CNA_OFFLOAD_OPTION_RX_TX : CNA_OFFLOAD_OPTION_OFF;
    // Without the extended offloads there are no per-protocol reads, so the general switch stands
    // for all six entries, and the effective record becomes a full copy.
    if (!osSupportsExtendedOffloads()) {
        *config = {general, general, general, general, general, general};
        if (effective != nullptr) *effective = *config;
        return CNA_STATUS_OK;
    }
    config->general = general;
    // The effective record is optional and may be null; the config record is written without such
    // a test and must be valid.
    if (effective != nullptr) effective->general = general;
    for (const ChecksumParam& param : kChecksumParams)
        status = readTxRXParamValue(name, param.name, &(config->*param.entry));
    return status;
}

uint32_t setChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG config) {
    // The codes are checked against the host's capabilities before the
    // handle is looked at.
    uint32_t status = checkChecksumCodes(portHandle, config);
    if (status != CNA_STATUS_OK) return status;
    status = checkPortHandleOpen(portHandle);
    if (status != CNA_STATUS_OK) return status;
    // Both checks come before the lock, so a rejected code or a closed handle changes nothing in
    // the driver.
    PortWriteLock lock(portHandle);
    // The general entry is reduced to a switch: receive only, transmit only and both are all
    // written as "ENABLE". The directions survive only in the per-protocol parameters.
    status = writeParam(portHandle, kChecksumSupport, config.general == CNA_OFFLOAD_OPTION_OFF ? "DISABLE" : "ENABLE",
                        "cnaSetChecksumOffloadConfig");
    // On a host without the extended offloads the call ends here, and the per-protocol codes have
    // no effect on the driver.
    if (status != CNA_STATUS_OK || !osSupportsExtendedOffloads()) return status;
    for (const ChecksumParam& param : kChecksumParams) {
        uint32_t code = config.*param.entry;
        // The table entry itself tells which mapping applies. The receive-only code becomes 2 in
        // either one; they part on codes they do not list, 3 for IPv4 and 0 for the rest.
        uint32_t driverValue =
            param.entry == &CNA_CHECKSUM_OFFLOAD_CONFIG::ipv4 ? ipv4DriverValue(code) : protocolDriverValue(code);
        status = writeParam(portHandle, param.name, std::to_string(driverValue).c_str(), "cnaSetChecksumOffloadConfig");
        if (status != CNA_STATUS_OK) return status;
    }
    return CNA_STATUS_OK;
}

// ---------------------------------------------------------------- large send offload

uint32_t getLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags) {
    char name[kNameBytes] = {};
    uint32_t status = portToolName(portHandle, true, name, "cnaGetLargeSendOffloadEnabled");
    if (status != CNA_STATUS_OK) return status;
    std::string value;
    status = readParam(name, kLsoSupport, &value, "cnaGetLargeSendOffloadEnabled");
    if (status != CNA_STATUS_OK) return status;
    // The switch is matched with its exact case.
    if (value == "ENABLE") *flags |= CNA_OFFLOAD_FLAG_LSO;
    // Older hosts report just the general switch. As in readSwitches, bits the caller passed in
    // are kept.
    if (!osSupportsExtendedOffloads()) return CNA_STATUS_OK;
    return readSwitches(name, kLargeSendParams, flags, "cnaGetLargeSendOffloadEnabled");
}

uint32_t setLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags) {
    // The log lines carry this name, which differs from the function's, so search the log for this
    // text.
    constexpr char kLogName[] = "cnaSetLargeSendOffloadSupport";
    PortWriteLock lock(portHandle);
    uint32_t status =
        writeParam(portHandle, kLsoSupport, (flags & CNA_OFFLOAD_FLAG_LSO) != 0 ? "ENABLE" : "DISABLE", kLogName);
    // A failed general write leaves the segmentation switches untouched. On an older host the
    // status returned here is that of the one write made.
    if (status != CNA_STATUS_OK || !osSupportsExtendedOffloads()) return status;
    return writeSwitches(portHandle, kLargeSendParams, flags, kLogName);
}

// ---------------------------------------------------------------- jumbo frames

// One frame size for both directions; jumbo frames are on above the
// standard Ethernet frame.
uint32_t getJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG* config) {
    char name[kNameBytes] = {};
    uint32_t status = portToolName(portHandle, false, name, "cnaGetJumboFramesConfig");
    if (status != CNA_STATUS_OK) return status;
    std::string value;
    status = readParam(name, kJumboPacket, &value, "cnaGetJumboFramesConfig");
    if (status != CNA_STATUS_OK) return status;
    long size = decimalValue(value);
    // A size that is zero, negative or too large for the 32-bit field is reported as 0 bytes.
    uint32_t bytes = size > 0 && size <= static_cast<long>(UINT32_MAX) ? static_cast<uint32_t>(size) : 0;
    config->rxMaxSize = bytes;
    config->txMaxSize = bytes;
    config->rxEnabled = size > kStandardFrameBytes ? 1 : 0;
    config->txEnabled = config->rxEnabled;
    return CNA_STATUS_OK;
}

// The driver takes two frame sizes only; the record's sizes are not used.
uint32_t setJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG config) {
    PortWriteLock lock(portHandle);
    // The driver holds one size for both directions, so asking for jumbo frames in either one
    // turns them on for both. Standard frames need both bytes at 0.
    bool jumbo = config.rxEnabled != 0 || config.txEnabled != 0;
    return writeParam(portHandle, kJumboPacket, jumbo ? kJumboFrame : kStandardFrame, "cnaSetJumboFramesConfig");
}

// ---------------------------------------------------------------- locally administered address

// Any six bytes are written; all zeros clear the address.
uint32_t setLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR address) {
    // Six bytes make twelve hex digits, and the thirteenth character is the terminator.
    char text[13];
    const uint8_t* b = address.bytes;
    // The precision of 2 pads small bytes with a zero, so each byte always takes two digits: 0x0a
    // becomes "0a". The text is lower case and has no separators.
    std::snprintf(text, sizeof text, "%2.2x%2.2x%2.2x%2.2x%2.2x%2.2x", b[0], b[1], b[2], b[3], b[4], b[5]);
    PortWriteLock lock(portHandle);
    return writeParam(portHandle, kLocalAdminAddress, text, "cnaSetLocalAdminAddress");
}

}  // namespace cna::device
