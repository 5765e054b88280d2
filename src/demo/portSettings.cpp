// Demo branches of the driver-parameter port settings: the properties file
// keeps every setting as keys of the port.
#include "demo/portSettings.h"

#include <cstddef>
#include <string>

#include "cnaDemo.h"
#include "cnaPortSettings.h"

namespace cna::demo {

namespace {

// Keys of the driver-parameter settings, below the port's key prefix.
constexpr char kGiantSendOffload[] = "giantSendOffload";
constexpr char kHeaderDataSplitRead[] = "headerDataSplitEnabled";
constexpr char kHeaderDataSplitWritten[] = "headerDataSplit";
constexpr char kRssEnabled[] = "rssEnabled";
constexpr char kAssignedMacAddress[] = "assigned.mac.address";

// One value of a setting record kept under its own key: exactly one of the
// field pointers is set, and it picks the accessor.
template <class Record>
struct StoredField {
    const char* suffix;
    uint32_t Record::*number = nullptr;
    uint64_t Record::*wide = nullptr;
    uint8_t Record::*flag = nullptr;
};

constexpr StoredField<CNA_WOL_CONFIG> kWolFields[] = {
    {.suffix = "wol.enabled", .flag = &CNA_WOL_CONFIG::enabled},
    {.suffix = "wol.wakeupEvents", .wide = &CNA_WOL_CONFIG::wakeupEvents},
};

constexpr StoredField<CNA_JUMBO_FRAMES_CONFIG> kJumboFields[] = {
    {.suffix = "jumbo.rxMaxSize", .number = &CNA_JUMBO_FRAMES_CONFIG::rxMaxSize},
    {.suffix = "jumbo.txMaxSize", .number = &CNA_JUMBO_FRAMES_CONFIG::txMaxSize},
    {.suffix = "jumbo.rxEnabled", .flag = &CNA_JUMBO_FRAMES_CONFIG::rxEnabled},
    {.suffix = "jumbo.txEnabled", .flag = &CNA_JUMBO_FRAMES_CONFIG::txEnabled},
};

// Demo mode keeps TCP segmentation version 1 over IPv4 and version 2 over
// IPv6. "ipv4.v2.lsoEnabled" is written from the version 1 bit as well, as
// demo files have always carried it, and never read.
struct LsoKey {
    const char* suffix;
    uint32_t bit;
    bool read;
};
constexpr LsoKey kLsoKeys[] = {
    {"ipv4.lsoEnabled", CNA_OFFLOAD_FLAG_TSO_V1_IPV4, true},
    {"ipv4.v2.lsoEnabled", CNA_OFFLOAD_FLAG_TSO_V1_IPV4, false},
    {"ipv6.v2.lsoEnabled", CNA_OFFLOAD_FLAG_TSO_V2_IPV6, true},
};

// The fields in table order; a key that does not read stops there, and the
// fields read before it keep their values.
template <class Record, size_t N>
uint32_t readFields(const DemoPort& port, const StoredField<Record> (&fields)[N], Record* record) {
    for (const StoredField<Record>& field : fields) {
        std::string key = port.key(field.suffix);
        uint32_t status = field.number ? cnaDemoGetU32(nullptr, key, &(record->*field.number))
                          : field.wide ? cnaDemoGetU64(nullptr, key, &(record->*field.wide))
                                       : cnaDemoGetBool(nullptr, key, &(record->*field.flag));
        if (status != CNA_STATUS_OK) return status;
    }
    return CNA_STATUS_OK;
}

template <class Record, size_t N>
uint32_t writeFields(const DemoPort& port, const StoredField<Record> (&fields)[N], const Record& record) {
    for (const StoredField<Record>& field : fields) {
        std::string key = port.key(field.suffix);
        uint32_t status = field.number ? cnaDemoSetU32(nullptr, key, record.*field.number, 0)
                          : field.wide ? cnaDemoSetU64(nullptr, key, record.*field.wide)
                                       : cnaDemoSetBool(nullptr, key, record.*field.flag);
        if (status != CNA_STATUS_OK) return status;
    }
    return CNA_STATUS_OK;
}

uint8_t flagBit(uint32_t flags, uint32_t bit) { return (flags & bit) != 0 ? 1 : 0; }

}  // namespace

uint32_t withoutDemoForm(uint32_t portHandle) {
    return onDemoPort(portHandle, [](const DemoPort&) -> uint32_t { return CNA_STATUS_NOT_SUPPORTED; });
}

// ---------------------------------------------------------------- wake-on-LAN

uint32_t getWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG* config) {
    return onDemoPort(portHandle, [&](const DemoPort& port) { return readFields(port, kWolFields, config); });
}

uint32_t setWOLConfig(CNA_HANDLE portHandle, CNA_WOL_CONFIG config) {
    return onDemoPort(portHandle, [&](const DemoPort& port) { return writeFields(port, kWolFields, config); });
}

// ---------------------------------------------------------------- giant send offload

uint32_t getGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags) {
    return onDemoPort(portHandle,
                      [&](const DemoPort& port) { return cnaDemoGetU32(nullptr, port.key(kGiantSendOffload), flags); });
}

uint32_t setGiantSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags) {
    return onDemoPort(portHandle, [&](const DemoPort& port) {
        return cnaDemoSetU32(nullptr, port.key(kGiantSendOffload), flags, 0);
    });
}

// ---------------------------------------------------------------- header-data split

uint32_t getHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return onDemoPort(portHandle, [&](const DemoPort& port) {
        return cnaDemoGetBool(nullptr, port.key(kHeaderDataSplitRead), enabled);
    });
}

// The setter writes a key of its own, which the getter never reads: demo
// files carry both.
uint32_t setHeaderDataSplitEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return onDemoPort(portHandle, [&](const DemoPort& port) {
        return cnaDemoSetBool(nullptr, port.key(kHeaderDataSplitWritten), enable);
    });
}

// ---------------------------------------------------------------- receive-side scaling

uint32_t getRSSModeEnabled(CNA_HANDLE portHandle, uint8_t* enabled) {
    return onDemoPort(portHandle,
                      [&](const DemoPort& port) { return cnaDemoGetBool(nullptr, port.key(kRssEnabled), enabled); });
}

uint32_t setRSSModeEnabled(CNA_HANDLE portHandle, uint8_t enable) {
    return onDemoPort(portHandle,
                      [&](const DemoPort& port) { return cnaDemoSetBool(nullptr, port.key(kRssEnabled), enable); });
}

// ---------------------------------------------------------------- checksum offload

// The effective record follows the entries read so far even after a
// failed read.
uint32_t getChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG* config,
                                  CNA_CHECKSUM_OFFLOAD_CONFIG* effective) {
    return onDemoPort(portHandle, [&](const DemoPort& port) -> uint32_t {
        uint32_t status = CNA_STATUS_OK;
        for (const ChecksumEntry& entry : kChecksumEntries) {
            status = cnaDemoGetU32(nullptr, port.key(entry.suffix), &(config->*entry.code));
            if (status != CNA_STATUS_OK) break;
        }
        if (effective != nullptr) {
            for (const ChecksumEntry& entry : kChecksumEntries)
                effective->*entry.code = effectiveOptionCode(config->*entry.code);
        }
        return status;
    });
}

uint32_t setChecksumOffloadConfig(CNA_HANDLE portHandle, CNA_CHECKSUM_OFFLOAD_CONFIG config) {
    uint32_t status = checkChecksumCodes(portHandle, config);
    if (status != CNA_STATUS_OK) return status;
    return onDemoPort(portHandle, [&](const DemoPort& port) -> uint32_t {
        for (const ChecksumEntry& entry : kChecksumEntries) {
            uint32_t written = cnaDemoSetU32(nullptr, port.key(entry.suffix), config.*entry.code, 0);
            if (written != CNA_STATUS_OK) return written;
        }
        return CNA_STATUS_OK;
    });
}

// ---------------------------------------------------------------- large send offload

// The bits are set only when both keys read.
uint32_t getLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t* flags) {
    return onDemoPort(portHandle, [&](const DemoPort& port) -> uint32_t {
        uint32_t found = 0;
        for (const LsoKey& lso : kLsoKeys) {
            if (!lso.read) continue;
            uint8_t enabled = 0;
            uint32_t status = cnaDemoGetBool(nullptr, port.key(lso.suffix), &enabled);
            if (status != CNA_STATUS_OK) return status;
            if (enabled) found |= lso.bit;
        }
        *flags = found;
        return CNA_STATUS_OK;
    });
}

uint32_t setLargeSendOffloadEnabled(CNA_HANDLE portHandle, uint32_t flags) {
    return onDemoPort(portHandle, [&](const DemoPort& port) -> uint32_t {
        for (const LsoKey& lso : kLsoKeys) {
            uint32_t status = cnaDemoSetBool(nullptr, port.key(lso.suffix), flagBit(flags, lso.bit));
            if (status != CNA_STATUS_OK) return status;
        }
        return CNA_STATUS_OK;
    });
}

// ---------------------------------------------------------------- jumbo frames

uint32_t getJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG* config) {
    return onDemoPort(portHandle, [&](const DemoPort& port) { return readFields(port, kJumboFields, config); });
}

uint32_t setJumboFramesConfig(CNA_HANDLE portHandle, CNA_JUMBO_FRAMES_CONFIG config) {
    return onDemoPort(portHandle, [&](const DemoPort& port) { return writeFields(port, kJumboFields, config); });
}

// ---------------------------------------------------------------- locally administered address

// Any six bytes are taken, all zeros included (they clear the address).
uint32_t setLocalAdminAddress(CNA_HANDLE portHandle, CNA_MACADDR address) {
    return onDemoPort(portHandle, [&](const DemoPort& port) {
        return cnaDemoSetMAC(nullptr, port.key(kAssignedMacAddress), &address, 0);
    });
}

}  // namespace cna::demo
