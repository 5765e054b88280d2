// cnactl ports; cnactl port P [enable | disable | alias [set TEXT]].
#include <memory>
#include <optional>

#include "errors.h"
#include "handles.h"
#include "netzelapi.h"
#include "port_commands.h"
#include "port_json.h"
#include "words.h"

namespace cnactl {
namespace {

void appendAdapterPorts(uint32_t position, Json& rows, Commands& commands) {
    AdapterHandle adapter(position);
    bool partial = false;
    for (const auto& port : readAdapterPorts(adapter, &partial))
        rows.push_back(portRowJson(std::to_string(position) + "." + std::to_string(port.portNumber), port));
    if (partial) commands.warnPartial(position);
}

View portsView(Commands& commands) {
    Json rows = Json::array();
    uint32_t count = hostAdapterCount(commands.demo());
    for (uint32_t position = 0; position < count; ++position) appendAdapterPorts(position, rows, commands);
    return {rows, rows.empty() ? "Ports" : ""};
}

bool readEnabled(const PortHandle& port) {
    uint8_t enabled = 0;
    check(cnaGetPortEnabled(port.get(), &enabled), "cnaGetPortEnabled(" + port.name() + ")");
    return enabled != 0;
}

View portView(const PortSpec& selector) {
    PortHandle port(selector);
    PortProperties properties{};
    check(cnaGetPortProperties(port.get(), &properties), "cnaGetPortProperties(" + port.name() + ")");
    uint32_t bandwidth = 0;
    check(cnaGetPortBandwidth(port.get(), &bandwidth), "cnaGetPortBandwidth(" + port.name() + ")");
    Json json;
    json["port"] = port.name();
    json["port_number"] = properties.portNumber;
    json["interface"] = fieldText(properties.interfaceName);
    json["alias"] = fieldText(properties.alias);
    json["permanent_mac"] = macText(properties.permanentMacAddr);
    json["current_mac"] = macText(properties.currentMacAddr);
    json["enabled"] = readEnabled(port);
    json["bandwidth_mbps"] = bandwidth;
    json["link"] = linkJson(properties.link);
    json["settings"] = portSettingsJson(properties);
    return {json, "Port " + port.name()};
}

View enableView(const PortSpec& selector, bool enable) {
    PortHandle port(selector);
    check(cnaSetPortEnabled(port.get(), enable ? 1 : 0),
          std::string("cnaSetPortEnabled(") + port.name() + ", " + (enable ? "1" : "0") + ")");
    Json json;
    json["port"] = port.name();
    json["enabled"] = readEnabled(port);
    return {json, ""};
}

View aliasView(const PortSpec& selector, const std::optional<std::string>& newAlias) {
    PortHandle port(selector);
    if (newAlias) check(cnaSetPortAlias(port.get(), newAlias->c_str()), "cnaSetPortAlias(" + *newAlias + ")");
    Json json;
    json["port"] = port.name();
    json["alias"] = portAlias(port.get());
    return {json, ""};
}

}  // namespace

void addPortCommands(CLI::App& app, Commands& commands) {
    CLI::App* ports = app.add_subcommand("ports", "List the ports of all adapters");
    commands.bind(ports, [&commands] { return portsView(commands); });

    auto args = std::make_shared<PortArguments>();
    CLI::App* port = app.add_subcommand("port", "Show one port: identity, link, enable state and settings");
    port->add_option("port", args->selector, "ADAPTER.PORT (0.1), MAC address, port WWN or interface name");
    commands.bind(port, [args] { return portView(args->requireSpec()); });

    CLI::App* enable = port->add_subcommand("enable", "Enable the port's network interface");
    commands.bind(enable, [args] { return enableView(args->requireSpec(), true); });
    CLI::App* disable = port->add_subcommand("disable", "Disable the port's network interface");
    commands.bind(disable, [args] { return enableView(args->requireSpec(), false); });

    auto newAlias = std::make_shared<std::string>();
    CLI::App* alias = port->add_subcommand("alias", "Show the port's alias");
    commands.bind(alias, [args] { return aliasView(args->requireSpec(), std::nullopt); });
    CLI::App* set = alias->add_subcommand("set", "Give the port an alias (at most 31 characters)");
    set->add_option("alias", *newAlias, "The new alias")->required();
    commands.bind(set, [args, newAlias] { return aliasView(args->requireSpec(), parseAlias(*newAlias)); });

    addPortSettingCommands(port, commands, args);
    addPortStatusCommands(port, commands, args);
    addPortDiagnosticCommands(port, commands, args);
}

}  // namespace cnactl
