// cnactl interfaces; cnactl interface NAME.
#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "netzelapi.h"
#include "parse.h"
#include "words.h"

namespace cnactl {
namespace {

// An Ethernet frame is the packet and a 14-byte header.
constexpr uint32_t kEthernetHeaderBytes = 14;

// A disabled interface only the registry knows carries every flag but the
// vendor's, so that nothing takes it for a port.
std::string kindOf(const CNA_INTERFACE& record) {
    // This test has to come first: such a record also has the team flag and would otherwise be
    // called "team". Likewise team and VLAN are tested before the vendor's flag, so one that
    // carries it too is not listed as "port".
    if (!record.isVendorPort && record.isTeam && record.isVLAN && record.isSlave) return "disabled";
    if (record.isTeam) return "team";
    if (record.isVLAN) return "vlan";
    if (record.isVendorPort) return "port";
    return "other";
}

// Prints without leading zeros, so 240 gives "0xf0". The longest value needs 19 bytes with its
// terminator.
std::string hex64(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

bool sameMac(const CNA_MACADDR& a, const CNA_MACADDR& b) { return std::memcmp(a.bytes, b.bytes, 6) == 0; }

// What a team or VLAN sits on. A team's members come from the team
// functions when they answer; otherwise, like a VLAN's carrier, they are
// the interfaces whose burnt-in address it shows (a team the member whose
// address it uses now), a team preferred under a VLAN.
Json sitsOn(const CNA_INTERFACE& record, const CNA_INTERFACE* records, uint32_t count) {
    // Null says that the question does not apply to this interface; an empty array says that it is
    // a team or VLAN but nothing was found below it.
    if (!record.isTeam && !record.isVLAN) return nullptr;
    Json names = Json::array();
    if (record.isTeam) {
        CNA_TEAM_PROPERTIES team{};
        // An answer from the team function is final, even with no members. Only a failed call goes
        // on to the comparison of addresses.
        if (cnaGetTeamProperties(record.name, &team) == CNA_STATUS_OK) {
            for (uint32_t i = 0; i < team.memberCount && i < CNA_TEAM_MAX_MEMBERS; ++i)
                names.push_back(fieldText(team.members[i]));
            return names;
        }
    }
    std::vector<const CNA_INTERFACE*> below;
    for (uint32_t i = 0; i < count; ++i) {
        const CNA_INTERFACE& other = records[i];
        // The record is recognised by its address in memory, so callers must pass an element of
        // `records` and not a copy, or it would be listed as sitting on itself. VLANs are never
        // taken as carriers, and a team is never placed on another team.
        if (&other == &record || other.isVLAN || (record.isTeam && other.isTeam)) continue;
        if (sameMac(other.permanentMacAddress, record.permanentMacAddress)) below.push_back(&other);
    }
    // A VLAN lies on one interface: its team when it has one.
    if (record.isVLAN && below.size() > 1) {
        auto team = std::find_if(below.begin(), below.end(), [](const CNA_INTERFACE* r) { return r->isTeam != 0; });
        if (team != below.end()) below = {*team};
    }
    for (const CNA_INTERFACE* r : below) names.push_back(fieldText(r->name));
    return names;
}

// The fields common to the list and to the view of one interface; recordJson() starts from this
// row and adds the rest, so a key added here appears in both.
Json rowJson(const CNA_INTERFACE& record) {
    Json row;
    row["name"] = fieldText(record.name);
    row["index"] = record.interfaceIndex;
    row["status"] = wordOf(kInterfaceStatusWords, record.status);
    row["kind"] = kindOf(record);
    row["slave"] = record.isSlave != 0;
    row["mac"] = macText(record.currentMacAddress);
    row["permanent_mac"] = macText(record.permanentMacAddress);
    return row;
}

View interfacesView() {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetInterfaces(&records, &count);
    // Ownership is taken before the status is tested, so the block is freed on every way out, an
    // exception included. A null pointer is left alone, as unique_ptr does not call its deleter
    // for one.
    std::unique_ptr<CNA_INTERFACE, decltype(&cnaFreeMem)> owned(records, &cnaFreeMem);
    check(status, "cnaGetInterfaces", "the network interfaces");
    Json rows = Json::array();
    for (uint32_t i = 0; i < count && records != nullptr; ++i) {
        Json row = rowJson(records[i]);
        // The whole array goes along, because what a team or VLAN sits on is found by comparing it
        // with the other interfaces.
        row["on"] = sitsOn(records[i], records, count);
        rows.push_back(row);
    }
    return {rows, rows.empty() ? "Interfaces" : ""};
}

Json recordJson(const CNA_INTERFACE& record) {
    Json json = rowJson(record);
    json["description"] = textOrNull(record.description);
    json["friendly_name"] = textOrNull(record.friendlyName);
    json["type"] = wordOf(kInterfaceTypeWords, record.interfaceType);
    json["vendor_port"] = record.isVendorPort != 0;
    json["port_index"] = record.portIndex;
    json["team"] = record.isTeam != 0;
    json["vlan"] = record.isVLAN != 0;
    json["slave"] = record.isSlave != 0;
    // The field is shown only for a VLAN; elsewhere it is null, whatever number the record holds.
    json["vlan_id"] = record.isVLAN ? Json(record.vlanId) : Json();
    // 0: the source does not report a frame size.
    json["max_frame_size_bytes"] = record.maxFrameSize != 0 ? Json(record.maxFrameSize) : Json();
    // A frame of 1514 bytes gives an MTU of 1500. The comparison guards the unsigned subtraction,
    // which would wrap to a huge number for sizes below 14; sizes up to 14 give null.
    json["mtu"] =
        record.maxFrameSize > kEthernetHeaderBytes ? Json(record.maxFrameSize - kEthernetHeaderBytes) : Json();
    return json;
}

// A null pointer or a count of 0 gives an empty array, not null, so readers of the JSON can loop
// over it without a test.
Json addressList(const CNA_IPADDR* addresses, uint32_t count) {
    Json list = Json::array();
    for (uint32_t i = 0; i < count && addresses != nullptr; ++i) list.push_back(ipText(addresses[i]));
    return list;
}

Json ipOrNull(const CNA_IPADDR& address) {
    std::string text = ipText(address);
    return text.empty() ? Json() : Json(text);
}

// The length of a contiguous IPv4 mask, or nothing for another mask.
std::optional<int> prefixLength(const CNA_IPADDR& mask) {
    if (mask.kind != CNA_IPADDR_KIND_IPV4) return std::nullopt;
    uint32_t bits = static_cast<uint32_t>(mask.address[0]) << 24 | static_cast<uint32_t>(mask.address[1]) << 16 |
                    static_cast<uint32_t>(mask.address[2]) << 8 | mask.address[3];
    int length = std::countl_one(bits);
    if (length < 32 && (bits << length) != 0) return std::nullopt;
    return length;
}

// Reads the IP settings of one interface. The address lists lie behind pointers in the returned
// block, so everything is turned into JSON before `owned` frees it at the end.
Json ipJson(const std::string& name) {
    CNA_IP_PROPERTIES* block = nullptr;
    uint32_t status = cnaGetIPProperties(name.c_str(), &block);
    std::unique_ptr<CNA_IP_PROPERTIES, decltype(&cnaFreeMem)> owned(block, &cnaFreeMem);
    // The status has to be tested before the first use of `block`, which starts as null.
    check(status, "cnaGetIPProperties(" + name + ")", "interface " + escapeText(name) + ": IP configuration");
    Json json;
    json["ipv4_address"] = ipOrNull(block->ipv4Address);
    json["ipv4_mask"] = ipOrNull(block->ipv4Mask);
    std::optional<int> prefix = prefixLength(block->ipv4Mask);
    // The test is on the optional and not on the number, since a length of 0 is a valid result and
    // must not turn into null.
    json["ipv4_prefix_length"] = prefix ? Json(*prefix) : Json();
    json["ipv4_gateway"] = ipOrNull(block->ipv4Gateway);
    json["ipv6_addresses"] = addressList(block->ipv6Addresses, block->ipv6AddressCount);
    json["ipv6_gateway"] = ipOrNull(block->ipv6Gateway);
    json["dhcp_servers"] = addressList(block->dhcpServers, block->dhcpServerCount);
    json["dns_servers"] = addressList(block->dnsServers, block->dnsServerCount);
    json["zone_index"] = textOrNull(block->zoneIndex);
    return json;
}

// Text: the IPv4 address with its prefix length, as `ip` prints it.
Json ipTextForm(Json json) {
    // Returned unchanged without a prefix length or an address, which covers the error object
    // partOrError() may have put here. A mask that is not contiguous therefore stays visible in
    // the text as a mask.
    if (!json.is_object() || !json.contains("ipv4_prefix_length") || json["ipv4_prefix_length"].is_null() ||
        json["ipv4_address"].is_null())
        return json;
    Json text;
    for (const auto& [key, value] : json.items()) {
        if (key == "ipv4_mask" || key == "ipv4_prefix_length") continue;
        text[key] = key == "ipv4_address"
                        ? Json(value.get<std::string>() + "/" + std::to_string(json["ipv4_prefix_length"].get<int>()))
                        : value;
    }
    return text;
}

Json resourcesJson(const std::string& name) {
    CNA_IF_RESOURCES resources{};
    check(cnaGetIfResources(name.c_str(), &resources), "cnaGetIfResources(" + name + ")",
          "interface " + escapeText(name) + ": PCI resources");
    char location[32];
    // Writes the usual PCI notation in hexadecimal: bus 3, device 0, function 1 give "03:00.1".
    // The same three numbers also follow as plain JSON numbers.
    std::snprintf(location, sizeof location, "%02x:%02x.%x", resources.busNumber, resources.deviceNumber,
                  resources.functionNumber);
    Json json;
    json["pci_location"] = location;
    json["bus"] = resources.busNumber;
    json["device"] = resources.deviceNumber;
    json["function"] = resources.functionNumber;
    json["irq"] = resources.interrupt;
    json["memory_base"] = hex64(resources.memoryBase);
    json["memory_end"] = hex64(resources.memoryEnd);
    return json;
}

Json driverJson(const std::string& name) {
    CNA_IF_DRIVER driver{};
    check(cnaGetIfDriver(name.c_str(), &driver), "cnaGetIfDriver(" + name + ")",
          "interface " + escapeText(name) + ": driver");
    Json json;
    json["name"] = textOrNull(driver.driverName);
    json["description"] = textOrNull(driver.description);
    json["provider"] = textOrNull(driver.provider);
    json["version"] = textOrNull(driver.version);
    json["date"] = textOrNull(driver.date);
    json["from_demo_data"] = driver.demo != 0;
    return json;
}

// A part of the interface that cannot be read is shown as such; the rest
// of the view still comes.
template <typename Reader>
Json partOrError(Reader reader, const std::string& name) {
    // Each reader takes the interface name and reports failure by throwing StatusError, so a
    // failed IP query does not keep resources and driver from being read. Other exceptions pass
    // through.
    try {
        return reader(name);
    } catch (const StatusError& error) {
        return partError(error);
    }
}

// The interface record itself is required: failing to read it ends the command. The IP, resources
// and driver parts are optional and each may be replaced by its error.
View interfaceView(const std::string& text) {
    if (text.empty()) throw UsageError("interface: missing NAME (see 'cnactl interfaces')");
    std::string name = parseInterfaceArgument(text);
    CNA_INTERFACE record{};
    uint32_t status = cnaGetInterface(name.c_str(), &record);
    // An unknown name is picked out before the general check so that its message can point to the
    // list of interfaces.
    if (status == CNA_STATUS_NOT_FOUND)
        throw StatusError(status, "cnaGetInterface(" + name + ")", "",
                          "no interface " + escapeText(name) + " (see 'cnactl interfaces')");
    check(status, "cnaGetInterface(" + name + ")", "interface " + escapeText(name));
    Json json = recordJson(record);
    json["ip"] = partOrError(ipJson, name);
    json["resources"] = partOrError(resourcesJson, name);
    json["driver"] = partOrError(driverJson, name);
    // The text form is a changed copy: the name moves to the title, and the frame size goes
    // because "mtu" already tells it less the header. The JSON keeps both.
    Json shown = json;
    shown.erase("name");
    shown.erase("max_frame_size_bytes");
    shown["ip"] = ipTextForm(json["ip"]);
    return {json, "Interface " + escapeText(name), shown};
}

}  // namespace

void addInterfaceCommands(CLI::App& app, Commands& commands) {
    CLI::App* interfaces = app.add_subcommand(
        "interfaces", "List the host's network interfaces (ports, teams, VLANs; ON: what a team or VLAN sits on)");
    commands.bind(interfaces, interfacesView);

    // NAME is not marked as required, so leaving it out reaches interfaceView() as an empty text
    // and gets the message there. The shared pointer keeps the string alive for CLI11, which fills
    // it after this function has returned.
    auto name = std::make_shared<std::string>();
    CLI::App* interface = app.add_subcommand("interface", "Show one interface: IP configuration, resources and driver");
    interface->add_option("NAME", *name, "Interface name, as 'cnactl interfaces' lists it");
    commands.bind(interface, [name] { return interfaceView(*name); });
}

}  // namespace cnactl
