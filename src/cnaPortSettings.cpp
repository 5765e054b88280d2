// Port settings kept as NIC driver parameters: wake-on-LAN, large and giant
// send offload, header-data split, receive-side scaling, checksum offload,
// jumbo frames and the locally administered address. Demo mode keeps them
// in the properties file.
#include "cnaPortSettings.h"

#include <cstring>
#include <memory>

#include "cnaDemo.h"
#include "propertiesKeys.h"
#include "cnaHandles.h"
#include "cnaPorts.h"
#include "globals.h"

namespace cna {

// ---------------------------------------------------------------- shared helpers

uint32_t checkPortHandleOpen(uint32_t portHandle) {
    return cnaGetHandleRecord<PortData>(HANDLE_KIND_PORT, portHandle, nullptr);
}

uint32_t checkPortPlace(uint32_t portHandle) {
    uint32_t deviceNumber = 0;
    uint32_t portIndex = 0;
    return getPortIndex(portHandle, &deviceNumber, &portIndex);
}

namespace {

// Keys of the driver-parameter settings, below the port's key prefix.
constexpr char kWolEnabled[] = "wol.enabled";
constexpr char kWolWakeupEvents[] = "wol.wakeupEvents";
constexpr char kGiantSendOffload[] = "giantSendOffload";
constexpr char kHeaderDataSplitRead[] = "headerDataSplitEnabled";
constexpr char kHeaderDataSplitWritten[] = "headerDataSplit";
constexpr char kRssEnabled[] = "rssEnabled";
constexpr char kTcpIpv4Checksum[] = "tcp.ipv4.checksumOptions";
constexpr char kTcpIpv6Checksum[] = "tcp.ipv6.checksumOptions";
constexpr char kUdpIpv4Checksum[] = "udp.ipv4.checksumOptions";
constexpr char kUdpIpv6Checksum[] = "udp.ipv6.checksumOptions";
constexpr char kLsoIpv4[] = "ipv4.lsoEnabled";
constexpr char kLsoIpv4V2[] = "ipv4.v2.lsoEnabled";
constexpr char kLsoIpv6V2[] = "ipv6.v2.lsoEnabled";
constexpr char kJumboRxMaxSize[] = "jumbo.rxMaxSize";
constexpr char kJumboTxMaxSize[] = "jumbo.txMaxSize";
constexpr char kJumboRxEnabled[] = "jumbo.rxEnabled";
constexpr char kJumboTxEnabled[] = "jumbo.txEnabled";
constexpr char kAssignedMacAddress[] = "assigned.mac.address";

// The per-protocol checksum entries that demo mode keeps, with their keys.
struct ChecksumEntry {
    uint32_t CNA_CHECKSUM_OFFLOAD_CONFIG::*code;
    CNA_CHECKSUM_OFFLOAD_VALUES CNA_CHECKSUM_OFFLOAD_CAPS::*accepted;
    const char* suffix;
};
constexpr ChecksumEntry kChecksumEntries[] = {
    {&CNA_CHECKSUM_OFFLOAD_CONFIG::tcpIpv4, &CNA_CHECKSUM_OFFLOAD_CAPS::tcpIpv4, kTcpIpv4Checksum},
    {&CNA_CHECKSUM_OFFLOAD_CONFIG::tcpIpv6, &CNA_CHECKSUM_OFFLOAD_CAPS::tcpIpv6, kTcpIpv6Checksum},
    {&CNA_CHECKSUM_OFFLOAD_CONFIG::udpIpv4, &CNA_CHECKSUM_OFFLOAD_CAPS::udpIpv4, kUdpIpv4Checksum},
    {&CNA_CHECKSUM_OFFLOAD_CONFIG::udpIpv6, &CNA_CHECKSUM_OFFLOAD_CAPS::udpIpv6, kUdpIpv6Checksum},
};

uint8_t flagBit(uint32_t flags, uint32_t bit) { return (flags & bit) != 0 ? 1 : 0; }

bool accepts(const CNA_CHECKSUM_OFFLOAD_VALUES& list, uint32_t code) {
    uint32_t count = list.count < 31 ? list.count : 31;
    for (uint32_t i = 0; i < count; ++i)
        if (list.values[i] == code) return true;
    return false;
}

// Every TCP and UDP code must be one the port takes; the general and IPv4
// entries are not tested.
uint32_t checkChecksumCodes(const CNA_CHECKSUM_OFFLOAD_CONFIG& config, const CNA_CHECKSUM_OFFLOAD_CAPS& caps) {
    for (const ChecksumEntry& entry : kChecksumEntries) {
        uint32_t code = config.*entry.code;
        if (!accepts(caps.*entry.accepted, code)) {
            LOG_ERROR("cnaSetChecksumOffloadConfig: option %u for %s is not among the port's capabilities", code,
                      entry.suffix);
            return CNA_STATUS_OUT_OF_RANGE;
        }
    }
    return CNA_STATUS_OK;
}

// Normal operation up to the back end: the handle check, then the answer
// that real adapters cannot be reached yet.
uint32_t realPortSetting(uint32_t status, const char* sourceFile, int32_t line, const char* function) {
    if (status != CNA_STATUS_OK) return status;
    return realPortBackEndMissing(sourceFile, line, function);
}
#define REAL_PORT_SETTING(status, function) realPortSetting(status, __FILE__, __LINE__, function)

}  // namespace

extern "C" {

// ---------------------------------------------------------------- wake-on-LAN

CNA_EXPORT uint32_t cnaGetWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG* config) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (config == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(config, 0, sizeof *config);
    if (!demoMode()) return REAL_PORT_SETTING(checkPortPlace(portHandle), "cnaGetWOLConfig");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoGetBool(nullptr, port.key(kWolEnabled), &config->enabled);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoGetU64(nullptr, port.key(kWolWakeupEvents), &config->wakeupEvents);
}

CNA_EXPORT uint32_t cnaSetWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG config) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortPlace(portHandle), "cnaSetWOLConfig");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoSetBool(nullptr, port.key(kWolEnabled), config.enabled);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoSetU64(nullptr, port.key(kWolWakeupEvents), config.wakeupEvents);
}

// ---------------------------------------------------------------- giant send offload

CNA_EXPORT uint32_t cnaGetGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (flags == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *flags = 0;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortPlace(portHandle), "cnaGetGiantSendOffloadEnabled");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoGetU32(nullptr, port.key(kGiantSendOffload), flags);
}

CNA_EXPORT uint32_t cnaSetGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortHandleOpen(portHandle), "cnaSetGiantSendOffloadEnabled");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoSetU32(nullptr, port.key(kGiantSendOffload), flags, 0);
}

// ---------------------------------------------------------------- header-data split

CNA_EXPORT uint32_t cnaGetHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (enabled == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *enabled = 0;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortPlace(portHandle), "cnaGetHeaderDataSplitEnabled");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoGetBool(nullptr, port.key(kHeaderDataSplitRead), enabled);
}

// The demo setter writes a key of its own, which the getter never reads:
// demo files carry both.
CNA_EXPORT uint32_t cnaSetHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortHandleOpen(portHandle), "cnaSetHeaderDataSplitEnabled");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoSetBool(nullptr, port.key(kHeaderDataSplitWritten), enable);
}

// ---------------------------------------------------------------- receive-side scaling

// The output is not cleared up front: a handle that does not resolve
// leaves it as the caller had it.
CNA_EXPORT uint32_t cnaGetRSSModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (enabled == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortHandleOpen(portHandle), "cnaGetRSSModeEnabled");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoGetBool(nullptr, port.key(kRssEnabled), enabled);
}

CNA_EXPORT uint32_t cnaSetRSSModeEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortHandleOpen(portHandle), "cnaSetRSSModeEnabled");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoSetBool(nullptr, port.key(kRssEnabled), enable);
}

// ---------------------------------------------------------------- checksum offload

// Neither record is cleared: demo mode keeps only the TCP and UDP entries,
// and the general and IPv4 entries stay as the caller had them. The
// effective record follows the entries read so far even after a failed read.
CNA_EXPORT uint32_t cnaGetChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG* config,
                                                CNA_CHECKSUM_OFFLOAD_CONFIG* effective) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (config == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortPlace(portHandle), "cnaGetChecksumOffloadConfig");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    for (const ChecksumEntry& entry : kChecksumEntries) {
        status = cnaDemoGetU32(nullptr, port.key(entry.suffix), &(config->*entry.code));
        if (status != CNA_STATUS_OK) break;
    }
    if (effective != nullptr) {
        for (const ChecksumEntry& entry : kChecksumEntries)
            effective->*entry.code = effectiveOptionCode(config->*entry.code);
    }
    return status;
}

CNA_EXPORT uint32_t cnaSetChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG config) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    PropertiesCallScope scope;
    CNA_CHECKSUM_OFFLOAD_CAPS caps{};
    uint32_t status = cnaGetChecksumOffloadCapabilities(portHandle, &caps);
    if (status != CNA_STATUS_OK) return status;
    status = checkChecksumCodes(config, caps);
    if (status != CNA_STATUS_OK) return status;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortHandleOpen(portHandle), "cnaSetChecksumOffloadConfig");
    DemoPort port;
    status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    for (const ChecksumEntry& entry : kChecksumEntries) {
        status = cnaDemoSetU32(nullptr, port.key(entry.suffix), config.*entry.code, 0);
        if (status != CNA_STATUS_OK) return status;
    }
    return CNA_STATUS_OK;
}

// ---------------------------------------------------------------- large send offload

// Demo mode keeps TCP segmentation version 1 over IPv4 and version 2 over
// IPv6; the bits are set only when both keys read.
CNA_EXPORT uint32_t cnaGetLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (flags == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *flags = 0;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortPlace(portHandle), "cnaGetLargeSendOffloadEnabled");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    uint8_t ipv4 = 0;
    uint8_t ipv6 = 0;
    status = cnaDemoGetBool(nullptr, port.key(kLsoIpv4), &ipv4);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoGetBool(nullptr, port.key(kLsoIpv6V2), &ipv6);
    if (status != CNA_STATUS_OK) return status;
    *flags = (ipv4 ? CNA_OFFLOAD_FLAG_TSO_V1_IPV4 : 0u) | (ipv6 ? CNA_OFFLOAD_FLAG_TSO_V2_IPV6 : 0u);
    return CNA_STATUS_OK;
}

// "ipv4.v2.lsoEnabled" follows the version 1 bit as well: demo files have
// always carried it that way.
CNA_EXPORT uint32_t cnaSetLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortHandleOpen(portHandle), "cnaSetLargeSendOffloadEnabled");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    const struct {
        const char* suffix;
        uint32_t bit;
    } writes[] = {
        {kLsoIpv4, CNA_OFFLOAD_FLAG_TSO_V1_IPV4},
        {kLsoIpv4V2, CNA_OFFLOAD_FLAG_TSO_V1_IPV4},
        {kLsoIpv6V2, CNA_OFFLOAD_FLAG_TSO_V2_IPV6},
    };
    for (const auto& write : writes) {
        status = cnaDemoSetBool(nullptr, port.key(write.suffix), flagBit(flags, write.bit));
        if (status != CNA_STATUS_OK) return status;
    }
    return CNA_STATUS_OK;
}

// ---------------------------------------------------------------- jumbo frames

CNA_EXPORT uint32_t cnaGetJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG* config) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (config == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(config, 0, sizeof *config);
    if (!demoMode()) return REAL_PORT_SETTING(checkPortHandleOpen(portHandle), "cnaGetJumboFramesConfig");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoGetU32(nullptr, port.key(kJumboRxMaxSize), &config->rxMaxSize);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoGetU32(nullptr, port.key(kJumboTxMaxSize), &config->txMaxSize);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoGetBool(nullptr, port.key(kJumboRxEnabled), &config->rxEnabled);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoGetBool(nullptr, port.key(kJumboTxEnabled), &config->txEnabled);
}

CNA_EXPORT uint32_t cnaSetJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG config) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortHandleOpen(portHandle), "cnaSetJumboFramesConfig");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoSetU32(nullptr, port.key(kJumboRxMaxSize), config.rxMaxSize, 0);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoSetU32(nullptr, port.key(kJumboTxMaxSize), config.txMaxSize, 0);
    if (status != CNA_STATUS_OK) return status;
    status = cnaDemoSetBool(nullptr, port.key(kJumboRxEnabled), config.rxEnabled);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoSetBool(nullptr, port.key(kJumboTxEnabled), config.txEnabled);
}

// ---------------------------------------------------------------- locally administered address

// Any six bytes are taken, all zeros included (they clear the address).
CNA_EXPORT uint32_t cnaSetLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR address) {
    if (!libraryLoaded()) return CNA_STATUS_NOT_LOADED;
    if (!demoMode()) return REAL_PORT_SETTING(checkPortHandleOpen(portHandle), "cnaSetLocalAdminAddress");
    PropertiesCallScope scope;
    DemoPort port;
    uint32_t status = resolveDemoPort(portHandle, &port);
    if (status != CNA_STATUS_OK) return status;
    return cnaDemoSetMAC(nullptr, port.key(kAssignedMacAddress), &address, 0);
}

}  // extern "C"

}  // namespace cna
