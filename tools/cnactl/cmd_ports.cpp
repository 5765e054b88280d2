// cnactl ports; cnactl port P [enable | disable | alias [set TEXT | clear]].
#include <memory>
#include <optional>

#include "errors.h"
#include "handles.h"
#include "netzelapi.h"
#include "port_commands.h"
#include "port_json.h"
#include "port_table.h"
#include "words.h"

namespace cnactl {
namespace {

// Adapters are visited by position, 0 to count - 1, and all add their rows to one table. An
// exception from any of them ends the listing.
View portsView(Commands& commands) {
    uint32_t count = hostAdapterCount(commands.demo());
    PortTable table(commands);
    for (uint32_t position = 0; position < count; ++position) {
        AdapterHandle adapter(position);
        table.addAdapter(adapter, false);
    }
    Json rows = table.finish();
    // The title is given only for an empty list, where there are no rows to speak for themselves.
    return {rows, rows.empty() ? "Ports" : ""};
}

// Used both to show the state in portView and to read it back after a change in enableView. A
// failed read throws; portView turns that into an error entry through partOf, whereas enableView
// lets it end the command.
bool readEnabled(const PortHandle& port) {
    uint8_t enabled = 0;
    check(cnaGetPortEnabled(port.get(), &enabled), "cnaGetPortEnabled(" + port.name() + ")",
          port.label() + ": enable state");
    return enabled != 0;
}

// A part of the port that cannot be read shows why; the rest still comes.
template <typename Reader>
Json partOf(Reader reader) {
    // Only StatusError is turned into a value. Other exceptions, such as a UsageError, still end
    // the command.
    try {
        return reader();
    } catch (const StatusError& error) {
        return partError(error);
    }
}

Json placeJson(const PortHandle& port) {
    Json json;
    json["port"] = port.name();
    // A port without a known adapter number or index gets null here, so the keys are present in
    // either case.
    json["adapter"] = port.adapter() ? Json(*port.adapter()) : Json();
    json["index"] = port.index() ? Json(*port.index()) : Json();
    return json;
}

// The text form leaves out what the header already says.
Json withoutPlace(Json json) {
    for (const char* key : {"port", "adapter", "index"}) json.erase(key);
    return json;
}

// Reads the port piece by piece, each piece through partOf, so one failing call costs one field
// and not the whole view. Only opening the port itself must succeed.
View portView(const PortSpec& selector) {
    PortHandle port(selector);
    const CNA_HANDLE handle = port.get();
    const std::string& name = port.name();
    Json json = placeJson(port);
    // Null until one of the two sources further down supplies a name. If neither does, the key is
    // still in the output.
    json["interface"] = Json();
    json["alias"] = partOf([&]() -> Json {
        auto alias = portAlias(handle, port.label() + ": alias");
        return alias ? Json(*alias) : Json();
    });
    json["permanent_mac"] = partOf([&]() -> Json {
        CNA_MACADDR mac{};
        check(cnaGetPhysicalMACAddress(handle, &mac), "cnaGetPhysicalMACAddress(" + name + ")",
              port.label() + ": MAC address");
        return macText(mac);
    });
    // Also a placeholder: it is filled from the driver settings, or else from the interface list.
    json["current_mac"] = Json();
    json["enabled"] = partOf([&]() -> Json { return readEnabled(port); });
    json["bandwidth_mbps"] = partOf([&]() -> Json {
        uint32_t bandwidth = 0;
        check(cnaGetPortBandwidth(handle, &bandwidth), "cnaGetPortBandwidth(" + name + ")",
              port.label() + ": bandwidth");
        return bandwidth;
    });
    json["link"] = partOf([&]() -> Json {
        LinkProperties link{};
        check(cnaGetLinkProperties(handle, &link), "cnaGetLinkProperties(" + name + ")", port.label() + ": link state");
        return linkJson(link);
    });
    PortProperties properties{};
    uint32_t status = 0;
    {
        // The note lives for this block only, so it ends as soon as the settings call returns and
        // before anything else is done with the result.
        WaitNote note("reading driver settings of " + name);
        status = cnaGetPortProperties(handle, &properties);
    }
    // One call supplies three things here: the interface name, the current MAC and the settings.
    // When it fails, the first two can still be found another way, but the settings cannot.
    if (status == CNA_STATUS_OK) {
        json["interface"] = textOrNull(properties.interfaceName);
        json["current_mac"] = macText(properties.currentMacAddr);
        json["settings"] = portSettingsJson(properties);
    } else {
        // The fallback matches the port to a host interface by its permanent MAC. Failures on this
        // path are silent: the two fields just stay null, and the settings entry reports the
        // original error.
        InterfaceList interfaces;
        CNA_MACADDR mac{};
        const CNA_INTERFACE* record = nullptr;
        if (interfaces.ok() && cnaGetPhysicalMACAddress(handle, &mac) == CNA_STATUS_OK)
            record = interfaces.byPermanentMac(mac);
        if (record != nullptr) {
            json["interface"] = textOrNull(record->name);
            json["current_mac"] = macText(record->currentMacAddress);
        }
        // The error is built but not thrown; partError turns it into the value of this key, so the
        // rest of the view is still returned.
        json["settings"] =
            partError(StatusError(status, "cnaGetPortProperties(" + name + ")", port.label() + ": settings"));
    }
    return {json, "Port " + name, withoutPlace(json)};
}

// Sets the state, then reads it back, so the view reports what the port says and not what was
// asked for.
View enableView(const PortSpec& selector, bool enable) {
    PortHandle port(selector);
    check(cnaSetPortEnabled(port.get(), enable ? 1 : 0),
          std::string("cnaSetPortEnabled(") + port.name() + ", " + (enable ? "1" : "0") + ")",
          port.label() + ": " + (enable ? "enabling" : "disabling"));
    Json json;
    json["port"] = port.name();
    json["enabled"] = readEnabled(port);
    View shown{json, ""};
    // Compares the wanted state with the one read back. The finished view is passed along, so it
    // has to be built before this call.
    requireApplied(port.label(), "enabled", enable, json["enabled"], {}, shown);
    return shown;
}

// `newAlias`: nothing to show the alias, an empty text to clear it.
View aliasView(const PortSpec& selector, const std::optional<std::string>& newAlias) {
    // Showing, setting and clearing share this path: the write is skipped when there is no new
    // alias, and the alias is read from the port in each case.
    PortHandle port(selector);
    if (newAlias)
        check(cnaSetPortAlias(port.get(), newAlias->c_str()), "cnaSetPortAlias(" + escapeText(*newAlias) + ")",
              port.label() + ": alias");
    auto alias = portAlias(port.get(), port.label() + ": alias");
    Json json;
    json["port"] = port.name();
    json["alias"] = alias ? Json(*alias) : Json();
    Json text = json;
    // JSON keeps null for a missing alias; only the text form gets a word. An alias that is
    // literally "none" therefore looks the same in text but differs in JSON.
    if (!alias) text["alias"] = "none";
    View shown{json, "", text};
    // A cleared alias reads back as null and not as "", so an empty request is compared as null.
    // Setting "lab" expects "lab"; clearing expects null.
    if (newAlias)
        requireApplied(port.label(), "alias", newAlias->empty() ? Json() : Json(*newAlias), json["alias"], {}, shown);
    return shown;
}

}  // namespace

void addPortCommands(CLI::App& app, Commands& commands) {
    CLI::App* ports = app.add_subcommand("ports", "List the ports of all adapters");
    // The callback keeps a reference to `commands`, which therefore has to outlive the bound
    // callbacks.
    commands.bind(ports, [&commands] { return portsView(commands); });

    // One argument object serves `port` and all its subcommands, because PORT is given ahead of
    // the subcommand word. It is shared so that it lives until a callback runs.
    auto args = std::make_shared<PortArguments>();
    CLI::App* port = app.add_subcommand("port", "Show one port: identity, link, enable state and settings");
    port->add_option("PORT", args->selector,
                     "ADAPTER.PORT (0.1), MAC address (burnt-in or current), port WWN or interface name");
    commands.bind(port, [args] { return portView(args->requireSpec()); });

    CLI::App* enable = port->add_subcommand("enable", "Enable the port's network interface");
    commands.bind(enable, [args] { return enableView(args->requireSpec(), true); });
    CLI::App* disable = port->add_subcommand("disable", "Disable the port's network interface");
    commands.bind(disable, [args] { return enableView(args->requireSpec(), false); });

    auto newAlias = std::make_shared<std::string>();
    CLI::App* alias = port->add_subcommand("alias", "Show the port's alias");
    commands.bind(alias, [args] { return aliasView(args->requireSpec(), std::nullopt); });
    CLI::App* set = alias->add_subcommand("set", "Give the port an alias (1 to 31 bytes)");
    CLI::Option* text = set->add_option("TEXT", *newAlias, "The new alias");
    // The option's count is tested instead of the string, because a missing TEXT and an empty one
    // both leave `newAlias` empty. Only the missing one gets this message; an empty text goes on
    // to parseAlias.
    commands.bind(set, [args, newAlias, text] {
        if (text->count() == 0) throw UsageError("alias set: missing TEXT (to remove the alias: 'alias clear')");
        return aliasView(args->requireSpec(), parseAlias(*newAlias));
    });
    CLI::App* clear = alias->add_subcommand("clear", "Remove the port's alias");
    // An empty string, not nullopt: nullopt would merely show the alias.
    commands.bind(clear, [args] { return aliasView(args->requireSpec(), std::string()); });

    // These add their subcommands under the same `port` and read PORT from the same `args`.
    addPortSettingCommands(port, commands, args);
    addPortStatusCommands(port, commands, args);
    addPortDiagnosticCommands(port, commands, args);
}

}  // namespace cnactl
