// cnactl adapters; cnactl adapter N [alias [set TEXT] | mac-alias MAC [set TEXT]].
#include <memory>
#include <optional>

#include "commands.h"
#include "demo_session.h"
#include "errors.h"
#include "flash_command.h"
#include "handles.h"
#include "netzelapi.h"
#include "parse.h"
#include "port_json.h"
#include "words.h"

namespace cnactl {
namespace {

CNA_ADAPTER_PROPERTIES readProperties(const AdapterHandle& adapter) {
    CNA_ADAPTER_PROPERTIES properties{};
    check(cnaGetAdapterProperties(adapter.get(), &properties),
          "cnaGetAdapterProperties(" + std::to_string(adapter.position()) + ")");
    return properties;
}

// The adapter's ports, as cnaGetAdapterPorts reports them. Partial results
// are shown and reported as a warning.
Json portTable(const AdapterHandle& adapter, Commands& commands) {
    bool partial = false;
    Json rows = Json::array();
    for (const auto& port : readAdapterPorts(adapter, &partial)) {
        Json row = portRowJson(std::to_string(adapter.position()) + "." + std::to_string(port.portNumber), port);
        row["mac_alias"] = macAlias(adapter.get(), port.permanentMacAddr);
        rows.push_back(row);
    }
    if (partial) commands.warnPartial(adapter.position());
    return rows;
}

Json adapterRow(uint32_t position) {
    AdapterHandle adapter(position);
    CNA_ADAPTER_PROPERTIES properties = readProperties(adapter);
    Json row;
    row["adapter"] = position;
    row["model"] = fieldText(properties.model);
    row["serial"] = fieldText(properties.serialNumber);
    row["ports"] = properties.portCount;
    row["firmware"] = fieldText(properties.firmwareVersion);
    row["driver"] = fieldText(properties.driverVersion);
    row["node_wwn"] = wwnText(properties.nodeWWN);
    row["alias"] = adapterAlias(adapter.get());
    return row;
}

View adaptersView(const Commands& commands) {
    Json rows = Json::array();
    uint32_t count = hostAdapterCount(commands.demo());
    for (uint32_t position = 0; position < count; ++position) rows.push_back(adapterRow(position));
    return {rows, count == 0 ? "Adapters" : ""};
}

Json propertiesJson(const CNA_ADAPTER_PROPERTIES& p) {
    Json json;
    json["manufacturer"] = fieldText(p.manufacturer);
    json["model"] = fieldText(p.model);
    json["serial_number"] = fieldText(p.serialNumber);
    json["node_wwn"] = wwnText(p.nodeWWN);
    json["port_count"] = p.portCount;
    json["adapter_number"] = p.adapterNumber;
    json["hardware_type"] = fieldText(p.hardwareType);
    json["chip_revision"] = fieldText(p.chipRevision);
    Json driver;
    driver["name"] = fieldText(p.driverName);
    driver["description"] = fieldText(p.driverDescription);
    driver["version"] = fieldText(p.driverVersion);
    json["driver"] = driver;
    Json versions;
    versions["firmware"] = fieldText(p.firmwareVersion);
    versions["option_rom"] = fieldText(p.optionRomVersion);
    versions["pxe"] = fieldText(p.pxeVersion);
    versions["fcode"] = fieldText(p.fcodeVersion);
    versions["efi"] = fieldText(p.efiVersion);
    versions["node_1"] = fieldText(p.nodeVersion1);
    versions["node_2"] = fieldText(p.nodeVersion2);
    versions["fixed"] = fieldText(p.fixedVersion);
    json["versions"] = versions;
    Json team;
    team["name"] = fieldText(p.teamDriverName);
    team["version"] = fieldText(p.teamDriverVersion);
    team["date"] = fieldText(p.teamDriverDate);
    json["team_driver"] = team;
    return json;
}

View adapterView(const AdapterSpec& selector, Commands& commands) {
    AdapterHandle adapter(selector);
    CNA_ADAPTER_PROPERTIES properties = readProperties(adapter);
    Json json;
    json["adapter"] = adapter.position();
    json["alias"] = adapterAlias(adapter.get());
    json.update(propertiesJson(properties));
    json["ports"] = portTable(adapter, commands);
    return {json, "Adapter " + std::to_string(adapter.position())};
}

View aliasView(const AdapterSpec& selector, const std::optional<std::string>& newAlias) {
    AdapterHandle adapter(selector);
    if (newAlias)
        check(cnaSetAdapterAlias(adapter.get(), newAlias->c_str()), "cnaSetAdapterAlias(" + *newAlias + ")");
    Json json;
    json["adapter"] = adapter.position();
    json["alias"] = adapterAlias(adapter.get());
    return {json, ""};
}

View macAliasView(const AdapterSpec& selector, const CNA_MACADDR& mac, const std::optional<std::string>& newAlias) {
    AdapterHandle adapter(selector);
    if (newAlias)
        check(cnaSetAliasByMACAddr(adapter.get(), mac, newAlias->c_str()),
              "cnaSetAliasByMACAddr(" + macText(mac) + ", " + *newAlias + ")");
    Json json;
    json["adapter"] = adapter.position();
    json["mac"] = macText(mac);
    json["alias"] = macAlias(adapter.get(), mac);
    return {json, ""};
}

// What `adapter N ...` was given on the command line.
struct AdapterArguments {
    std::string adapter;
    std::string mac;
    std::string newAlias;
    FlashRequest flash;

    AdapterSpec requireSpec() const {
        if (adapter.empty()) throw UsageError("which adapter? give its number, such as 'cnactl adapter 0'");
        return parseAdapterSpec(adapter);
    }
};

void addAliasCommands(CLI::App* adapter, Commands& commands, const std::shared_ptr<AdapterArguments>& args) {
    CLI::App* alias = adapter->add_subcommand("alias", "Show the adapter's alias");
    commands.bind(alias, [args] { return aliasView(args->requireSpec(), std::nullopt); });
    CLI::App* set = alias->add_subcommand("set", "Give the adapter an alias (at most 31 characters)");
    set->add_option("alias", args->newAlias, "The new alias")->required();
    commands.bind(set, [args] { return aliasView(args->requireSpec(), parseAlias(args->newAlias)); });

    CLI::App* macAliasCommand = adapter->add_subcommand("mac-alias", "Show the alias of one of the adapter's MAC addresses");
    macAliasCommand->add_option("mac", args->mac, "A MAC address of the adapter, such as 00:00:5e:00:53:00")->required();
    commands.bind(macAliasCommand,
                  [args] { return macAliasView(args->requireSpec(), parseMac(args->mac), std::nullopt); });
    CLI::App* macSet = macAliasCommand->add_subcommand("set", "Give the MAC address an alias (at most 31 characters)");
    macSet->add_option("alias", args->newAlias, "The new alias")->required();
    commands.bind(macSet, [args] {
        return macAliasView(args->requireSpec(), parseMac(args->mac), parseAlias(args->newAlias));
    });
}

}  // namespace

void addAdapterCommands(CLI::App& app, Commands& commands) {
    CLI::App* adapters = app.add_subcommand("adapters", "List the adapters");
    commands.bind(adapters, [&commands] { return adaptersView(commands); });

    auto args = std::make_shared<AdapterArguments>();
    CLI::App* adapter = app.add_subcommand("adapter", "Show one adapter: properties, alias and ports");
    adapter->add_option("adapter", args->adapter,
                        "Adapter number from 0 (see 'cnactl adapters'), a MAC address of one of its ports, "
                        "or its node WWN");
    commands.bind(adapter, [args, &commands] { return adapterView(args->requireSpec(), commands); });
    addAliasCommands(adapter, commands, args);

    CLI::App* flash = adapter->add_subcommand(
        "flash", "Check a multi-boot image file, show it with the adapter's versions, and write it to the adapter's flash");
    flash->add_option("image", args->flash.image, "The image file")->required();
    flash->add_flag("--dry-run", args->flash.dryRun, "Check the image for the adapter and stop: nothing is written");
    flash->add_flag("-y,--yes", args->flash.yes, "Ask no question before writing");
    commands.bind(flash, [args, &commands] { return flashView(args->requireSpec(), args->flash, commands); });
}

}  // namespace cnactl
