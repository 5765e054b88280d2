/*
 * Answers the two adapter-list queries from the simulated machine's current snapshot. Each query
 * passes through answer(), which settles a broken or absent machine and then hands the lists
 * converted by convertedOf() to a lambda that checks the caller's room. The converted lists are
 * cached for one snapshot at a time under a mutex and shared as constant blocks. The vector
 * overloads call the block ones and copy the result.
 */
#include "platform/iphelper.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "host/iphelper_view.h"
#include "platform/simulated_host.h"
#include "platform/text_codec.h"

namespace cna {

namespace platform::iphelper {
namespace {

// The room each entry takes in the caller's buffer, as Windows lays it out
// (the fixed part plus the texts and address records behind it).
constexpr uint32_t kInfoEntrySize = 704;
constexpr uint32_t kAddressRecordSize = 64;
// What a list that keeps growing needs beyond the room it was given.
constexpr uint32_t kGrowth = kInfoEntrySize;

// If the conversion is refused, the text is widened one byte per character, so an odd name still
// shows up instead of failing the list.
std::u16string wide(const std::string& text) {
    std::u16string out;
    if (!narrowToWide(text, &out)) out.assign(text.begin(), text.end());
    return out;
}

// Family 0 stays an all-zero address, meaning none. Family 4 becomes 2 with 4 bytes copied; any
// other becomes 10 with 16 bytes.
SocketAddress socketAddress(const sim::IpAddress& ip) {
    SocketAddress out;
    if (ip.family == 0) return out;
    out.family = ip.family == 4 ? 2 : 10;
    std::memcpy(out.address, ip.bytes, ip.family == 4 ? 4 : 16);
    return out;
}

AdapterAddresses toEntry(const sim::IpAddressEntry& in) {
    AdapterAddresses out;
    out.length = in.length;
    out.ifIndex = in.ifIndex;
    out.adapterName = in.adapterName;
    out.description = wide(in.description);
    out.friendlyName = wide(in.friendlyName);
    out.physicalAddress = in.physicalAddress;
    out.flags = (in.ipv4Enabled ? kIpv4Enabled : 0) | (in.ipv6Enabled ? kIpv6Enabled : 0);
    out.mtu = in.mtu;
    out.ifType = in.ifType;
    out.operStatus = in.operStatus;
    out.ipv6IfIndex = in.ipv6IfIndex;
    // An interface scope and a link scope both cover a single interface, so its IPv6 index serves
    // for both.
    out.zoneIndices[1] = in.ipv6IfIndex;
    out.zoneIndices[2] = in.ipv6IfIndex;
    for (const auto& a : in.unicast) out.unicast.push_back({socketAddress(a), static_cast<uint8_t>(a.prefix)});
    for (const auto& a : in.dns) out.dnsServers.push_back(socketAddress(a));
    // Below this length the gateways stay empty and both DHCP servers keep family 0, as in the
    // short entry form.
    if (in.length >= kShortFormLimit) {
        for (const auto& a : in.gateways) out.gateways.push_back(socketAddress(a));
        out.dhcpv4Server = socketAddress(in.dhcp4);
        out.dhcpv6Server = socketAddress(in.dhcp6);
    }
    return out;
}

// Estimates the entry's room. The 2 extra records stand for the DHCP servers, counted even when
// unset, and wide texts take 2 bytes per character plus a terminator. With length 400, one unicast
// address, one DNS server and names of 10, 5 and 4 characters: 4 * 64 = 256 for records, 11 + 22 =
// 33 for texts rounded up to 40, 696 in total.
uint32_t entrySize(const AdapterAddresses& entry) {
    size_t records = entry.unicast.size() + entry.dnsServers.size() + entry.gateways.size() + 2;
    size_t texts = entry.adapterName.size() + 1 + 2 * (entry.description.size() + entry.friendlyName.size() + 2);
    return static_cast<uint32_t>(entry.length + records * kAddressRecordSize + (texts + 7) / 8 * 8);
}

AdapterInfo toInfo(const sim::IpInfoEntry& in) {
    AdapterInfo out;
    out.adapterName = in.adapterName;
    out.description = in.description;
    out.address = in.address;
    out.index = in.index;
    out.type = in.type;
    out.dhcpEnabled = in.dhcpEnabled;
    for (const auto& [address, mask] : in.ipAddresses) out.ipAddressList.push_back({address, mask});
    // Gateways and DHCP servers have no mask, so that text is left empty.
    for (const auto& gateway : in.gateways) out.gatewayList.push_back({gateway, ""});
    for (const auto& server : in.dhcpServers) out.dhcpServer.push_back({server, ""});
    return out;
}

// Both lists of one snapshot of the machine, converted once: a snapshot
// never changes, and callers ask for the lists twice per call (the sizing
// call and the filling one), many calls in a row.
struct Converted {
    std::shared_ptr<const sim::Snapshot> snapshot;  // keeps the view it was made from
    AdapterAddressesBlock addresses;
    uint32_t addressesSize = 0;
    AdapterInfoBlock info;
    uint32_t infoSize = 0;
};

// Builds both lists and their sizes together. The vectors are filled first and only then published
// through pointers to const, so callers can share them without a lock.
std::shared_ptr<const Converted> convert(const std::shared_ptr<const sim::Snapshot>& snapshot) {
    auto out = std::make_shared<Converted>();
    out->snapshot = snapshot;
    const sim::IpHelperView& view = snapshot->ipHelper();
    auto addresses = std::make_shared<std::vector<AdapterAddresses>>();
    addresses->reserve(view.addresses.size());
    for (const auto& entry : view.addresses) {
        addresses->push_back(toEntry(entry));
        out->addressesSize += entrySize(addresses->back());
    }
    auto info = std::make_shared<std::vector<AdapterInfo>>();
    info->reserve(view.info.size());
    for (const auto& entry : view.info) info->push_back(toInfo(entry));
    // Each entry counts the same here, whatever its texts: three adapters need 3 * 704 = 2112
    // bytes.
    out->infoSize = static_cast<uint32_t>(view.info.size()) * kInfoEntrySize;
    out->addresses = std::move(addresses);
    out->info = std::move(info);
    return out;
}

// Guards gConverted, the conversion of the snapshot seen last.
std::mutex gConvertedMutex;
std::shared_ptr<const Converted> gConverted;

std::shared_ptr<const Converted> convertedOf(const std::shared_ptr<const sim::Snapshot>& snapshot) {
    std::lock_guard<std::mutex> lock(gConvertedMutex);
    // Comparing pointers is enough because the cached entry keeps its snapshot alive, so a new
    // snapshot cannot turn up at the same address. Converting under the lock makes threads that
    // arrive together share one conversion. A caller still holding the replaced lists keeps them
    // through its own pointer.
    if (!gConverted || gConverted->snapshot != snapshot) gConverted = convert(snapshot);
    return gConverted;
}

// Common frame of both queries. With no machine it succeeds without calling `fill`, so the block
// stays null and `*bufferSize` untouched. Exceptions derived from std::exception become
// kNotEnoughMemory.
template <typename Fill>
uint32_t answer(uint32_t* bufferSize, Fill fill) {
    try {
        simhost::HostAccess host = simhost::currentHost();
        if (host.state == simhost::HostState::Broken) return kInvalidData;
        if (host.state == simhost::HostState::Absent) return kSuccess;  // an empty list
        // The temporary pointer from convertedOf lives until this whole expression ends, which
        // keeps the list reference valid inside `fill`.
        return fill(host.snapshot->ipHelper(), *convertedOf(host.snapshot), bufferSize);
    } catch (const std::exception&) {
        return kNotEnoughMemory;
    }
}

}  // namespace

// Family and flags are accepted but not used: the same list comes back for each combination.
uint32_t getAdaptersAddresses(uint32_t, uint32_t, uint32_t* bufferSize, AdapterAddressesBlock* adapters) {
    adapters->reset();
    return answer(bufferSize, [&](const sim::IpHelperView& view, const Converted& lists, uint32_t* size) -> uint32_t {
        // A failure set in the machine's view comes before the size check, so it is returned
        // whatever room the caller has.
        if (view.addressesFailure != 0) return view.addressesFailure;
        uint32_t needed = lists.addressesSize;
        if (view.addressesGrow) needed = std::max(needed, *size) + kGrowth;
        if (needed > *size) {
            *size = needed;
            return kBufferOverflow;
        }
        *adapters = lists.addresses;
        return kSuccess;
    });
}

uint32_t getAdaptersInfo(uint32_t* bufferSize, AdapterInfoBlock* adapters) {
    adapters->reset();
    return answer(bufferSize, [&](const sim::IpHelperView& view, const Converted& lists, uint32_t* size) -> uint32_t {
        if (view.infoFailure != 0) return view.infoFailure;
        uint32_t needed = lists.infoSize;
        // Plays a list that grows between calls: the need is put 704 bytes above the room offered.
        // With a list of 2112, a caller offering 2112 is told 2816, and on retrying with 2816 is
        // told 3520, so its retry loop must have an end.
        if (view.infoGrow) needed = std::max(needed, *size) + kGrowth;
        if (needed > *size) {
            *size = needed;
            return kBufferOverflow;
        }
        *adapters = lists.info;
        return kSuccess;
    });
}

uint32_t getAdaptersAddresses(uint32_t family, uint32_t flags, uint32_t* bufferSize,
                              std::vector<AdapterAddresses>* adapters) {
    adapters->clear();
    AdapterAddressesBlock block;
    uint32_t result = getAdaptersAddresses(family, flags, bufferSize, &block);
    // The block is null on success when no machine is simulated; the vector then stays empty.
    if (result == kSuccess && block) *adapters = *block;
    return result;
}

uint32_t getAdaptersInfo(uint32_t* bufferSize, std::vector<AdapterInfo>* adapters) {
    adapters->clear();
    AdapterInfoBlock block;
    uint32_t result = getAdaptersInfo(bufferSize, &block);
    if (result == kSuccess && block) *adapters = *block;
    return result;
}

}  // namespace platform::iphelper

}  // namespace cna
