/*
 * Builds the two adapter lists as a snapshot of the model. IpHelperView::build hands an empty view
 * to a short-lived Builder, whose run first reads the list-wide faults, then picks and sorts the
 * interfaces once, and finally turns each into an address entry and, where it qualifies, an info
 * entry. Because both lists come from the same sorted selection, they agree in order and in which
 * interfaces were left out. Address texts go through the small parsing helpers at the top, and a
 * text that does not parse is dropped rather than reported.
 */
#include "host/iphelper_view.h"

#include <algorithm>
#include <cstdio>

#include "host/text_format.h"

namespace sim {
namespace {

constexpr uint32_t kGenFailure = 31;  // ERROR_GEN_FAILURE

// Family 0 in the result means the text did not parse. The callers rely on that mark, since there
// is no other error report.
IpAddress toAddress(const std::string& textAddress) {
    IpAddress out;
    text::IpText ip;
    if (!text::parseIp(textAddress, &ip)) return out;
    out.family = ip.family;
    std::copy(std::begin(ip.bytes), std::end(ip.bytes), out.bytes);
    out.prefix = ip.prefix;
    return out;
}

// Keeps the order of the texts and any duplicates; the result is shorter than the input when some
// texts do not parse.
std::vector<IpAddress> toAddresses(const std::vector<std::string>& texts) {
    std::vector<IpAddress> out;
    for (const auto& t : texts) {
        IpAddress address = toAddress(t);
        if (address.family != 0) out.push_back(address);
    }
    return out;
}

std::string dotted(const uint8_t* bytes) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return buffer;
}

std::string maskText(uint32_t prefix) {
    // Expects a prefix from 0 to 32. Zero needs its own case because shifting a 32-bit value by 32
    // is undefined. A prefix of 20 shifts by 12 and gives 0xFFFFF000, which prints as
    // 255.255.240.0.
    uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    uint8_t bytes[4] = {static_cast<uint8_t>(mask >> 24), static_cast<uint8_t>(mask >> 16),
                        static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask)};
    return dotted(bytes);
}

// Holds references to the derivation and its host and a plain pointer to the view, and owns none
// of them, so all three must outlive it.
class Builder {
public:
    Builder(const Derivation& d, IpHelperView* view) : d_(d), host_(d.host()), view_(view) {}

    void run() {
        const Faults& faults = host_.faults;
        if (const std::string* f = faults.findExact("iphelper.addresses")) {
            view_->addressesGrow = *f == "grow";
            // Zero stands for no failure, and it is what remains when failCode yields no value.
            view_->addressesFailure = failCode(*f, kGenFailure).value_or(0);
        }
        if (const std::string* f = faults.findExact("iphelper.info")) {
            view_->infoGrow = *f == "grow";
            view_->infoFailure = failCode(*f, kGenFailure).value_or(0);
        }
        // Systems before major version 6 get the short form; the default 6.1 gets the long one.
        // The fault can set the form regardless of the version.
        bool shortForm = host_.os.major < 6;
        if (const std::string* f = faults.findExact("iphelper.short-form")) text::parseBool(*f, &shortForm);

        std::vector<const Interface*> listed;
        for (const auto& iface : host_.interfaces) {
            bool loopback = iface.kind == InterfaceKind::Loopback;
            // The loopback is listed without asking the derivation; the other kinds must be in the
            // IP stack.
            if (!loopback && !d_.inIpStack(iface)) continue;
            const std::vector<std::vector<std::string>> at{d_.refs(iface)};
            // An interface dropped here disappears from both lists, since both are filled from the
            // same selection.
            if (const std::string* f = faults.find("iphelper.entry", at); f != nullptr && *f == "missing") continue;
            listed.push_back(&iface);
        }
        // A stable sort keeps interfaces with equal indexes in model order, so the output is the
        // same on each run.
        std::stable_sort(listed.begin(), listed.end(),
                         [](const Interface* a, const Interface* b) { return a->ifIndex < b->ifIndex; });
        for (const Interface* iface : listed) {
            view_->addresses.push_back(addressEntry(*iface, shortForm));
            // The older list carries IPv4 data only, so it skips interfaces with IPv4 off, and the
            // loopback as well.
            if (iface->kind != InterfaceKind::Loopback && iface->ipv4) view_->info.push_back(infoEntry(*iface));
        }
    }

private:
    const Derivation& d_;
    const Host& host_;
    IpHelperView* view_;

    IpAddressEntry addressEntry(const Interface& iface, bool shortForm) const {
        IpAddressEntry entry;
        entry.length = shortForm ? kAddressEntryShortLength : kAddressEntryLongLength;
        entry.ifIndex = iface.ipv4 ? iface.ifIndex : 0;
        entry.adapterName = iface.guid;
        entry.description = iface.description;
        entry.friendlyName = iface.friendlyName;
        MacAddress mac = d_.currentMac(iface);
        // The resize further down also shortens: a length of 0 leaves no bytes, 8 adds two zero
        // bytes, and anything above 32 is cut to 32.
        entry.physicalAddress.assign(mac.begin(), mac.end());
        // A longer hardware address is padded; only its first six bytes are
        // the MAC address.
        entry.physicalAddress.resize(std::min<uint32_t>(iface.physAddrLen, 32), 0);
        entry.ipv4Enabled = iface.ipv4;
        entry.ipv6Enabled = iface.ipv6;
        entry.mtu = d_.mtu(iface);
        entry.ifType =
            iface.kind == InterfaceKind::Loopback ? hostio::win::iphelper::kTypeSoftwareLoopback : iface.ifType;
        entry.operStatus = d_.operUp(iface) ? kOperUp : kOperDown;
        uint32_t status = 0;
        // Only a fault text that parses as a number replaces the status; otherwise the derived up
        // or down state stays.
        if (const std::string* f = host_.faults.find("iphelper.oper-status", {d_.refs(iface)});
            f != nullptr && text::parseU32(*f, &status))
            entry.operStatus = status;
        // Zero means IPv6 is off. When it is on without an index of its own, the general index
        // serves: ipv6IfIndex 0 with ifIndex 5 gives 5.
        entry.ipv6IfIndex = iface.ipv6 ? (iface.ipv6IfIndex != 0 ? iface.ipv6IfIndex : iface.ifIndex) : 0;
        if (iface.ipv4) {
            for (auto& a : toAddresses(iface.ip.v4)) entry.unicast.push_back(a);
        }
        if (iface.ipv6) {
            for (auto& a : toAddresses(iface.ip.v6)) entry.unicast.push_back(a);
        }
        entry.dns = toAddresses(iface.ip.dns);
        entry.dhcpEnabled = iface.ip.dhcp;
        // The short form leaves the gateways empty and both DHCP servers at family 0.
        if (!shortForm) {
            if (iface.ipv4) entry.gateways = toAddresses(iface.ip.gateways4);
            if (iface.ipv6)
                for (auto& a : toAddresses(iface.ip.gateways6)) entry.gateways.push_back(a);
            if (iface.ip.dhcp && !iface.ip.dhcp4.empty()) entry.dhcp4 = toAddress(iface.ip.dhcp4);
            if (iface.ip.dhcp && !iface.ip.dhcp6.empty()) entry.dhcp6 = toAddress(iface.ip.dhcp6);
        }
        return entry;
    }

    IpInfoEntry infoEntry(const Interface& iface) const {
        IpInfoEntry entry;
        entry.adapterName = iface.guid;
        entry.description = iface.description;
        MacAddress mac = d_.currentMac(iface);
        entry.address.assign(mac.begin(), mac.end());
        entry.index = iface.ifIndex;
        entry.type = iface.ifType;
        entry.dhcpEnabled = iface.ip.dhcp;
        for (const auto& a : toAddresses(iface.ip.v4))
            entry.ipAddresses.emplace_back(dotted(a.bytes), maskText(a.prefix));
        // The address and gateway lists get an all-zero entry when nothing parsed, so neither is
        // ever empty.
        if (entry.ipAddresses.empty()) entry.ipAddresses.emplace_back("0.0.0.0", "0.0.0.0");
        for (const auto& a : toAddresses(iface.ip.gateways4)) entry.gateways.push_back(dotted(a.bytes));
        if (entry.gateways.empty()) entry.gateways.push_back("0.0.0.0");
        // A set infoDhcp wins even if its list is empty. Its texts, like dhcp4 below, are passed
        // on as written, without parsing.
        if (iface.ip.infoDhcp) {
            entry.dhcpServers = *iface.ip.infoDhcp;
        } else if (iface.ip.dhcp && !iface.ip.dhcp4.empty()) {
            entry.dhcpServers.push_back(iface.ip.dhcp4);
        } else {
            entry.dhcpServers.push_back("");
        }
        return entry;
    }
};

}  // namespace

std::unique_ptr<IpHelperView> IpHelperView::build(const Derivation& derivation) {
    auto view = std::make_unique<IpHelperView>();
    // The entries hold copies of the model's strings, so the finished view does not depend on the
    // Builder, and later changes to the host do not show in it.
    Builder(derivation, view.get()).run();
    return view;
}

}  // namespace sim
