// The IP Helper lists, the device instance id of an interface, and the
// conversions into the interface records.
#include "device/interfaceSources.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "eventLog.h"
#include "ipv6addr.h"
#include "platform/registry.h"

namespace cna::device {

namespace {

namespace iphelper = platform::iphelper;
namespace registry = platform::registry;

// The first guesses of the two list calls; a list that needs more says so.
constexpr uint32_t kFirstAddressesSize = 368;
constexpr uint32_t kFirstInfoSize = 648;

constexpr char kConnectionsKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002bE10318}";

constexpr uint16_t kAfInet = 2;
constexpr uint16_t kAfInet6 = 10;

// The room the first call asks for is given to the second; a list that
// still does not fit changed between the two and is not taken.
template <class Call>
uint32_t callWithRetry(uint32_t firstSize, Call call) {
    uint32_t size = firstSize;
    uint32_t result = call(&size);
    if (result == iphelper::kBufferOverflow) result = call(&size);
    return result;
}

}  // namespace

uint32_t getEnetAdapterAddresses(AdapterAddressList* list) {
    constexpr uint32_t kFlags = iphelper::kFlagIncludeAllInterfaces | iphelper::kFlagIncludeGateways |
                                iphelper::kFlagIncludePrefix | iphelper::kFlagSkipAnycast |
                                iphelper::kFlagSkipMulticast;
    uint32_t result = callWithRetry(kFirstAddressesSize, [list](uint32_t* size) {
        return iphelper::getAdaptersAddresses(iphelper::kFamilyUnspec, kFlags, size, list->block());
    });
    if (result == iphelper::kSuccess) return CNA_STATUS_OK;
    list->clear();
    LOG_ERROR("GetAdaptersAddresses() call failed with error %d", static_cast<int>(result));
    return CNA_STATUS_SYSTEM_CALL_FAILED;
}

uint32_t getEnetAdapterInfo(AdapterInfoList* list) {
    uint32_t result = callWithRetry(kFirstInfoSize,
                                    [list](uint32_t* size) { return iphelper::getAdaptersInfo(size, list->block()); });
    if (result == iphelper::kSuccess) return CNA_STATUS_OK;
    list->clear();
    LOG_ERROR("GetAdaptersInfo() failed with error %d", static_cast<int>(result));
    return CNA_STATUS_SYSTEM_CALL_FAILED;
}

const iphelper::AdapterAddresses* findAdapterAddresses(const AdapterAddressList& list, std::string_view name) {
    for (const auto& entry : list)
        if (entry.adapterName == name) return &entry;
    return nullptr;
}

uint32_t getDeviceInstanceId(std::string_view interfaceGuid, size_t maxChars, std::string* id) {
    std::unique_ptr<registry::Key> connections;
    if (registry::openLocalMachineKey(kConnectionsKey, &connections) != registry::kSuccess)
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    // A key name holds no backslash, so such a name can name no connection
    // (and never reaches another key).
    if (interfaceGuid.empty() || interfaceGuid.find('\\') != std::string_view::npos) return CNA_STATUS_NOT_FOUND;
    std::unique_ptr<registry::Key> connection;
    long error = connections->openSubKey(interfaceGuid, &connection);
    if (error == registry::kFileNotFound) return CNA_STATUS_NOT_FOUND;
    if (error != registry::kSuccess) return CNA_STATUS_SYSTEM_CALL_FAILED;
    std::unique_ptr<registry::Key> details;
    if (connection->openSubKey("Connection", &details) != registry::kSuccess) return CNA_STATUS_SYSTEM_CALL_FAILED;
    registry::Value value;
    error = details->queryValue("PnpInstanceID", maxChars + 1, &value);
    if (error == registry::kMoreData) return CNA_STATUS_BUFFER_TOO_SMALL;
    if (error != registry::kSuccess ||
        (value.type != registry::ValueType::String && value.type != registry::ValueType::ExpandString))
        return CNA_STATUS_SYSTEM_CALL_FAILED;
    *id = std::string(value.text.c_str());
    return CNA_STATUS_OK;
}

void copyTextField(char* field, size_t size, std::string_view text) {
    if (field == nullptr || size == 0) return;
    std::memset(field, 0, size);
    size_t length = std::min(text.size(), size - 1);
    length = std::min(length, strnlen(text.data(), length));
    if (length < text.size()) {
        // A cut inside a character would leave half of it.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::memcpy(field, text.data(), length);
}

std::string_view fieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

CNA_IPADDR ipRecordOf(const iphelper::SocketAddress& address) {
    CNA_IPADDR record = {};
    if (address.family == kAfInet) {
        std::memcpy(record.address, address.address, 4);
        record.kind = CNA_IPADDR_KIND_IPV4;
    } else if (address.family == kAfInet6) {
        std::memcpy(record.address, address.address, 16);
        record.kind = CNA_IPADDR_KIND_IPV6;
    }
    return record;
}

bool ipRecordOfDotted(std::string_view dotted, CNA_IPADDR* record) {
    *record = {};
    // A dotted quad has at most 15 characters; the parser's 16-byte dotted
    // form is no IPv4 address.
    if (dotted.empty() || dotted.size() > 15) return false;
    std::string text(dotted);
    uint8_t address[16] = {};
    uint8_t kind = 0;
    if (parseIPAddrText(text.c_str(), address, kAddrFamilyIPv4, &kind) != 0 || kind != CNA_IPADDR_KIND_IPV4)
        return false;
    std::memcpy(record->address, address, 4);
    record->kind = CNA_IPADDR_KIND_IPV4;
    return true;
}

}  // namespace cna::device
