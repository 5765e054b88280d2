// What the normal branches of the interface exports read besides the
// registry and WMI: the IP Helper's two adapter lists, taken whole once per
// call, the device instance id of an interface from the network
// connections key, and the text and address conversions into the
// interface records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "netzelapi.h"
#include "platform/iphelper.h"

namespace cna::device {

// An IP Helper list as the call handed it over (shared, never changed);
// empty until it is filled.
template <class Entry>
class IpHelperList {
public:
    using Block = std::shared_ptr<const std::vector<Entry>>;
    const Entry* begin() const { return block_ ? block_->data() : nullptr; }
    const Entry* end() const { return block_ ? block_->data() + block_->size() : nullptr; }
    size_t size() const { return block_ ? block_->size() : 0; }
    Block* block() { return &block_; }
    void clear() { block_.reset(); }

private:
    Block block_;
};
using AdapterAddressList = IpHelperList<platform::iphelper::AdapterAddresses>;
using AdapterInfoList = IpHelperList<platform::iphelper::AdapterInfo>;

// The adapter-address list of every address family, with gateways and
// prefixes: 0, or CNA_STATUS_SYSTEM_CALL_FAILED when the call fails (also
// when the list outgrows the room it asked for between the two calls).
// Failures are logged.
uint32_t getEnetAdapterAddresses(AdapterAddressList* list);

// The adapter-information list, the same way.
uint32_t getEnetAdapterInfo(AdapterInfoList* list);

// The entry whose adapter name equals `name` exactly, or null.
const platform::iphelper::AdapterAddresses* findAdapterAddresses(const AdapterAddressList& list, std::string_view name);

// The device instance id of an interface ("PCI\VEN_..."), from the
// "PnpInstanceID" of its network connection: 0; 5 when no connection has
// that name; 2 when the id does not fit `maxChars` characters; 14 when the
// connections key cannot be opened, or the connection's key or value is
// missing.
uint32_t getDeviceInstanceId(std::string_view interfaceGuid, size_t maxChars, std::string* id);

// Copies `text` into a fixed text field of `size` bytes, zero-filled first
// and cut to size - 1 bytes, never inside a UTF-8 character.
void copyTextField(char* field, size_t size, std::string_view text);

// The text of a fixed field (up to its first NUL, at most its size).
std::string_view fieldText(const char* field, size_t size);

// ASCII lower case, for names that are compared without regard to case.
std::string lowerCase(std::string_view text);

// A socket address as an IP address record: IPv4 in the first four bytes
// (kind 1), IPv6 (kind 2); any other family leaves the record zero.
CNA_IPADDR ipRecordOf(const platform::iphelper::SocketAddress& address);

// A dotted IPv4 text as a kind-1 record; false (record zero) when it is
// not one.
bool ipRecordOfDotted(std::string_view dotted, CNA_IPADDR* record);

}  // namespace cna::device
