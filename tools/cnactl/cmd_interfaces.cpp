// cnactl interfaces; cnactl interface NAME.
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "commands.h"
#include "errors.h"
#include "netzelapi.h"
#include "parse.h"
#include "words.h"

namespace cnactl {
namespace {

std::string kindOf(const CNA_INTERFACE& record) {
    if (record.isSlave) return "slave";
    if (record.isTeam) return "team";
    if (record.isVLAN) return "vlan";
    if (record.isVendorPort) return "port";
    return "other";
}

std::string hex64(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, value);
    return text;
}

Json rowJson(const CNA_INTERFACE& record) {
    Json row;
    row["name"] = fieldText(record.name);
    row["index"] = record.interfaceIndex;
    row["status"] = wordOf(kInterfaceStatusWords, record.status);
    row["kind"] = kindOf(record);
    row["mac"] = macText(record.currentMacAddress);
    row["permanent_mac"] = macText(record.permanentMacAddress);
    return row;
}

View interfacesView() {
    CNA_INTERFACE* records = nullptr;
    uint32_t count = 0;
    uint32_t status = cnaGetInterfaces(&records, &count);
    std::unique_ptr<CNA_INTERFACE, decltype(&cnaFreeMem)> owned(records, &cnaFreeMem);
    check(status, "cnaGetInterfaces");
    Json rows = Json::array();
    for (uint32_t i = 0; i < count && records != nullptr; ++i) rows.push_back(rowJson(records[i]));
    return {rows, rows.empty() ? "Interfaces" : ""};
}

Json recordJson(const CNA_INTERFACE& record) {
    Json json = rowJson(record);
    json["description"] = fieldText(record.description);
    json["friendly_name"] = fieldText(record.friendlyName);
    json["type"] = wordOf(kInterfaceTypeWords, record.interfaceType);
    json["vendor_port"] = record.isVendorPort != 0;
    json["port_index"] = record.portIndex;
    json["team"] = record.isTeam != 0;
    json["vlan"] = record.isVLAN != 0;
    json["slave"] = record.isSlave != 0;
    json["vlan_id"] = record.vlanId;
    json["max_frame_size_bytes"] = record.maxFrameSize;
    return json;
}

Json addressList(const CNA_IPADDR* addresses, uint32_t count) {
    Json list = Json::array();
    for (uint32_t i = 0; i < count && addresses != nullptr; ++i) list.push_back(ipText(addresses[i]));
    return list;
}

Json ipJson(const std::string& name) {
    CNA_IP_PROPERTIES* block = nullptr;
    uint32_t status = cnaGetIPProperties(name.c_str(), &block);
    std::unique_ptr<CNA_IP_PROPERTIES, decltype(&cnaFreeMem)> owned(block, &cnaFreeMem);
    check(status, "cnaGetIPProperties(" + name + ")");
    Json json;
    json["ipv4_address"] = ipText(block->ipv4Address);
    json["ipv4_mask"] = ipText(block->ipv4Mask);
    json["ipv4_gateway"] = ipText(block->ipv4Gateway);
    json["ipv6_addresses"] = addressList(block->ipv6Addresses, block->ipv6AddressCount);
    json["ipv6_gateway"] = ipText(block->ipv6Gateway);
    json["dhcp_servers"] = addressList(block->dhcpServers, block->dhcpServerCount);
    json["dns_servers"] = addressList(block->dnsServers, block->dnsServerCount);
    json["zone_index"] = fieldText(block->zoneIndex);
    return json;
}

Json resourcesJson(const std::string& name) {
    CNA_IF_RESOURCES resources{};
    check(cnaGetIfResources(name.c_str(), &resources), "cnaGetIfResources(" + name + ")");
    char location[32];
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
    check(cnaGetIfDriver(name.c_str(), &driver), "cnaGetIfDriver(" + name + ")");
    Json json;
    json["name"] = fieldText(driver.driverName);
    json["description"] = fieldText(driver.description);
    json["provider"] = fieldText(driver.provider);
    json["version"] = fieldText(driver.version);
    json["date"] = fieldText(driver.date);
    json["from_demo_data"] = driver.demo != 0;
    return json;
}

// A part of the interface that cannot be read is shown as such; the rest
// of the view still comes.
template <typename Reader>
Json partOrError(Reader reader, const std::string& name) {
    try {
        return reader(name);
    } catch (const StatusError& error) {
        Json json;
        json["status"] = error.status();
        json["error"] = describeStatus(error.status());
        return json;
    }
}

View interfaceView(const std::string& text) {
    std::string name = parseInterfaceName(text);
    CNA_INTERFACE record{};
    check(cnaGetInterface(name.c_str(), &record), "cnaGetInterface(" + name + ")");
    Json json = recordJson(record);
    json["ip"] = partOrError(ipJson, name);
    json["resources"] = partOrError(resourcesJson, name);
    json["driver"] = partOrError(driverJson, name);
    return {json, "Interface " + name};
}

}  // namespace

void addInterfaceCommands(CLI::App& app, Commands& commands) {
    CLI::App* interfaces = app.add_subcommand("interfaces", "List the host's network interfaces (ports, teams, VLANs)");
    commands.bind(interfaces, interfacesView);

    auto name = std::make_shared<std::string>();
    CLI::App* interface = app.add_subcommand("interface", "Show one interface: IP configuration, resources and driver");
    interface->add_option("name", *name, "Interface name, as 'cnactl interfaces' lists it")->required();
    commands.bind(interface, [name] { return interfaceView(*name); });
}

}  // namespace cnactl
