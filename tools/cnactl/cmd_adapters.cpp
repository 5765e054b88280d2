// cnactl adapters; cnactl adapter N [alias [set TEXT | clear] | mac-alias MAC [set TEXT | clear]].
#include <memory>
#include <optional>

#include "commands.h"
#include "demo_session.h"
#include "errors.h"
#include "flash_command.h"
#include "handles.h"
#include "netzelapi.h"
#include "parse.h"
#include "port_commands.h"
#include "port_json.h"
#include "port_table.h"
#include "words.h"

namespace cnactl {
namespace {

// A part that cannot be read shows why; the rest still comes.
template <typename Reader>
Json partOf(Reader reader) {
    // Only StatusError is turned into a value here; an exception of another type still leaves
    // through the caller. The reader runs inside the try, so callers have to pass the failing call
    // as a lambda rather than its result.
    try {
        return reader();
    } catch (const StatusError& error) {
        return partError(error);
    }
}

// A missing alias becomes JSON null, not an empty string; the text views below test for that null
// to print "none".
Json aliasJson(const std::optional<std::string>& alias) { return alias ? Json(*alias) : Json(); }

// Builds one row of the adapter list. The handle is opened outside the try, so a failure to open
// it leaves the function instead of becoming the row's "error"; only a failed properties() call is
// kept in the row.
Json adapterRow(uint32_t position) {
    AdapterHandle adapter(position);
    Json row;
    row["adapter"] = position;
    // The keys are set to null first so that an adapter whose properties cannot be read still has
    // the same columns as the others.
    for (const char* key : {"model", "serial", "ports", "firmware", "driver", "node_wwn"}) row[key] = Json();
    // The failure is held back instead of being stored at once, because the alias still has to be
    // read and put in front of it.
    std::optional<StatusError> failure;
    try {
        // If properties() throws, none of the assignments below run, so all six keys stay null
        // together.
        const CNA_ADAPTER_PROPERTIES& properties = adapter.properties();
        row["model"] = textOrNull(properties.model);
        row["serial"] = textOrNull(properties.serialNumber);
        row["ports"] = properties.portCount;
        row["firmware"] = textOrNull(properties.firmwareVersion);
        row["driver"] = textOrNull(properties.driverVersion);
        row["node_wwn"] = wwnText(properties.nodeWWN);
    } catch (const StatusError& error) {
        failure = error;
    }
    // The alias has its own error handling: a failure here puts the error in the "alias" column
    // and sets no "error" key, so adaptersView() does not count the row as unreadable.
    row["alias"] = partOf([&] { return aliasJson(adapterAlias(adapter.get(), adapter.label() + ": alias")); });
    // A row that could not be read keeps its place, the reason last.
    if (failure) row["error"] = partError(*failure);
    return row;
}

// Lists positions 0 to count - 1, one row each, and gathers the rows with an "error" key into a
// single warning. With adapters 1 and 3 unreadable, the text ends in "adapter 1 (reason); adapter
// 3 (reason)".
View adaptersView(Commands& commands) {
    Json rows = Json::array();
    uint32_t count = hostAdapterCount(commands.demo());
    std::string unreadable;
    for (uint32_t position = 0; position < count; ++position) {
        rows.push_back(adapterRow(position));
        // This relies on partError() giving an object with a text under "message";
        // get<std::string>() throws on a value of another type.
        if (rows.back().contains("error"))
            unreadable += (unreadable.empty() ? "" : "; ") + std::string("adapter ") + std::to_string(position) + " (" +
                          rows.back()["error"]["message"].get<std::string>() + ")";
    }
    // The warning comes once, after the loop, and the rows are still returned, so partial results
    // do not hide the adapters that could be read.
    if (!unreadable.empty())
        commands.warn(CNA_STATUS_PARTIAL_RESULTS,
                      "partial results (status 30): the properties of some adapters could not be read: " + unreadable);
    // Only an empty list is given a title; with rows the title stays empty.
    return {rows, count == 0 ? "Adapters" : ""};
}

// Regroups the flat library record: identity at the top level, with "driver", "versions" and
// "team_driver" as nested objects. adapterView() merges the result into its own object with
// update(), which overwrites equal keys, so a key added here must not be "adapter" or "alias".
Json propertiesJson(const CNA_ADAPTER_PROPERTIES& p) {
    Json json;
    json["manufacturer"] = textOrNull(p.manufacturer);
    json["model"] = textOrNull(p.model);
    json["serial_number"] = textOrNull(p.serialNumber);
    json["node_wwn"] = wwnText(p.nodeWWN);
    json["port_count"] = p.portCount;
    json["hardware_type"] = textOrNull(p.hardwareType);
    json["chip_revision"] = textOrNull(p.chipRevision);
    Json driver;
    driver["name"] = textOrNull(p.driverName);
    driver["description"] = textOrNull(p.driverDescription);
    driver["version"] = textOrNull(p.driverVersion);
    json["driver"] = driver;
    Json versions;
    versions["firmware"] = textOrNull(p.firmwareVersion);
    versions["option_rom"] = textOrNull(p.optionRomVersion);
    versions["pxe"] = textOrNull(p.pxeVersion);
    versions["fcode"] = textOrNull(p.fcodeVersion);
    versions["efi"] = textOrNull(p.efiVersion);
    versions["node_1"] = textOrNull(p.nodeVersion1);
    versions["node_2"] = textOrNull(p.nodeVersion2);
    versions["fixed"] = textOrNull(p.fixedVersion);
    json["versions"] = versions;
    Json team;
    team["name"] = textOrNull(p.teamDriverName);
    team["version"] = textOrNull(p.teamDriverVersion);
    team["date"] = textOrNull(p.teamDriverDate);
    json["team_driver"] = team;
    return json;
}

// Reads alias, properties and ports through one handle. A failure of the alias or of the
// properties is recorded in its own place and the view goes on; the port table is not wrapped that
// way, so an exception from it ends the view.
View adapterView(const AdapterSpec& selector, Commands& commands) {
    AdapterHandle adapter(selector);
    Json json;
    json["adapter"] = adapter.position();
    json["alias"] = partOf([&] { return aliasJson(adapterAlias(adapter.get(), adapter.label() + ": alias")); });
    try {
        // The argument is built completely before update() merges it, so a throwing properties()
        // leaves no half-filled fields behind. On success the fields sit at the top level and
        // there is no "properties" key; that key exists only to carry the error.
        json.update(propertiesJson(adapter.properties()));
    } catch (const StatusError& error) {
        json["properties"] = partError(error);
    }
    PortTable table(commands);
    table.addAdapter(adapter, true);
    json["ports"] = table.finish();
    // The text form is a copy without the adapter number, which the title already shows; the JSON
    // keeps it.
    Json text = json;
    text.erase("adapter");
    return {json, "Adapter " + std::to_string(adapter.position()), text};
}

// `newAlias`: nothing to show the alias, an empty text to clear it.
View aliasView(const AdapterSpec& selector, const std::optional<std::string>& newAlias) {
    AdapterHandle adapter(selector);
    // No value skips the write altogether, while an empty text is still sent to the library. The
    // two must not be merged into one "empty" case, or showing the alias would clear it.
    if (newAlias)
        check(cnaSetAdapterAlias(adapter.get(), newAlias->c_str()), "cnaSetAdapterAlias(" + escapeText(*newAlias) + ")",
              adapter.label() + ": alias");
    Json json;
    json["adapter"] = adapter.position();
    // The alias is read back after the write, so the view shows what the library now reports and
    // not the text that was asked for.
    json["alias"] = aliasJson(adapterAlias(adapter.get(), adapter.label() + ": alias"));
    Json text = json;
    if (text["alias"].is_null()) text["alias"] = "none";
    View shown{json, "", text};
    // The expected value has to be in the form aliasJson() produces: 'alias set lab' expects
    // "lab", and 'alias clear' expects null because a missing alias is shown as null.
    if (newAlias)
        requireApplied(adapter.label(), "alias", newAlias->empty() ? Json() : Json(*newAlias), json["alias"], {},
                       shown);
    return shown;
}

// Follows the same steps as aliasView() for one MAC address: optional write, read back, compare.
// Whether the address belongs to the adapter is not tested here but left to the library calls;
// `subject` names both adapter and MAC for the messages of each step.
View macAliasView(const AdapterSpec& selector, const CNA_MACADDR& mac, const std::optional<std::string>& newAlias) {
    AdapterHandle adapter(selector);
    std::string subject = adapter.label() + ": alias of " + macText(mac);
    if (newAlias)
        check(cnaSetAliasByMACAddr(adapter.get(), mac, newAlias->c_str()),
              "cnaSetAliasByMACAddr(" + macText(mac) + ", " + escapeText(*newAlias) + ")", subject);
    Json json;
    json["adapter"] = adapter.position();
    json["mac"] = macText(mac);
    json["alias"] = aliasJson(macAlias(adapter.get(), mac, subject));
    Json text = json;
    if (text["alias"].is_null()) text["alias"] = "none";
    View shown{json, "", text};
    if (newAlias)
        requireApplied(subject, "alias", newAlias->empty() ? Json() : Json(*newAlias), json["alias"], {}, shown);
    return shown;
}

// What `adapter N ...` was given on the command line.
struct AdapterArguments {
    std::string adapter;
    std::string mac;
    // Filled by both 'alias set' and 'mac-alias set'. It holds the text as typed; the handlers
    // pass it through parseAlias() before use.
    std::string newAlias;
    FlashRequest flash;

    // ADAPTER is not marked as required to CLI11, so a missing number arrives here as an empty
    // text and gets this message. Parsing is put off until a handler runs.
    AdapterSpec requireSpec() const {
        if (adapter.empty()) throw UsageError("which adapter? give its number, such as 'cnactl adapter 0'");
        return parseAdapterSpec(adapter);
    }
};

// CLI11 writes the parsed options into the fields of `args` after this function has returned. The
// handlers therefore capture the shared pointer by value, which keeps the fields alive, and read
// them only when called.
void addAliasCommands(CLI::App* adapter, Commands& commands, const std::shared_ptr<AdapterArguments>& args) {
    CLI::App* alias = adapter->add_subcommand("alias", "Show the adapter's alias");
    commands.bind(alias, [args] { return aliasView(args->requireSpec(), std::nullopt); });
    CLI::App* set = alias->add_subcommand("set", "Give the adapter an alias (1 to 31 bytes)");
    CLI::Option* text = set->add_option("TEXT", args->newAlias, "The new alias");
    commands.bind(set, [args, text] {
        // count() tells a missing TEXT from an empty one: 'alias set' stops here, while 'alias set
        // ""' goes on to parseAlias().
        if (text->count() == 0) throw UsageError("alias set: missing TEXT (to remove the alias: 'alias clear')");
        return aliasView(args->requireSpec(), parseAlias(args->newAlias));
    });
    CLI::App* clear = alias->add_subcommand("clear", "Remove the adapter's alias");
    // Clearing hands over an empty string directly, which aliasView() takes as the request to
    // remove the alias; parseAlias() is only for typed text.
    commands.bind(clear, [args] { return aliasView(args->requireSpec(), std::string()); });

    CLI::App* macAliasCommand =
        adapter->add_subcommand("mac-alias", "Show the alias of one of the adapter's MAC addresses");
    macAliasCommand->add_option("MAC", args->mac, "A MAC address of the adapter, such as 00:00:5e:00:53:00");
    // Shared by show, set and clear. MAC is an option of 'mac-alias' itself, so it is read from
    // the same field whichever of the three runs, and it is parsed only at that moment.
    auto mac = [args] {
        if (args->mac.empty()) throw UsageError("mac-alias: missing MAC (a MAC address of the adapter)");
        return parseMac(args->mac);
    };
    commands.bind(macAliasCommand, [args, mac] { return macAliasView(args->requireSpec(), mac(), std::nullopt); });
    CLI::App* macSet = macAliasCommand->add_subcommand("set", "Give the MAC address an alias (1 to 31 bytes)");
    CLI::Option* macText = macSet->add_option("TEXT", args->newAlias, "The new alias");
    commands.bind(macSet, [args, mac, macText] {
        if (macText->count() == 0) throw UsageError("mac-alias set: missing TEXT (to remove the alias: 'clear')");
        return macAliasView(args->requireSpec(), mac(), parseAlias(args->newAlias));
    });
    CLI::App* macClear = macAliasCommand->add_subcommand("clear", "Remove the alias of the MAC address");
    commands.bind(macClear, [args, mac] { return macAliasView(args->requireSpec(), mac(), std::string()); });
}

}  // namespace

// The handlers keep a reference to `commands`, so that object has to outlive them.
void addAdapterCommands(CLI::App& app, Commands& commands) {
    CLI::App* adapters = app.add_subcommand("adapters", "List the adapters");
    commands.bind(adapters, [&commands] { return adaptersView(commands); });

    // One argument object serves 'adapter' and all its subcommands: for 'adapter 0 alias set lab'
    // the parent option fills `adapter` and the nested one fills `newAlias`, and the handler finds
    // both together.
    auto args = std::make_shared<AdapterArguments>();
    CLI::App* adapter = app.add_subcommand("adapter", "Show one adapter: properties, alias and ports");
    adapter->add_option("ADAPTER", args->adapter,
                        "Adapter number from 0 (see 'cnactl adapters'), a MAC address of one of its ports, "
                        "or its node WWN");
    commands.bind(adapter, [args, &commands] { return adapterView(args->requireSpec(), commands); });
    addAliasCommands(adapter, commands, args);

    CLI::App* flash = adapter->add_subcommand(
        "flash",
        "Check a multi-boot image file, show it with the adapter's versions, and write it to the adapter's flash");
    // Unlike ADAPTER, the image is required by CLI11 itself, so the handler does not run without
    // it.
    flash->add_option("image", args->flash.image, "The image file")->required();
    flash->add_flag("--dry-run", args->flash.dryRun, "Check the image for the adapter and stop: nothing is written");
    flash->add_flag("-y,--yes", args->flash.yes, "Ask no question before writing");
    commands.bind(flash, [args, &commands] { return flashView(args->requireSpec(), args->flash, commands); });
}

}  // namespace cnactl
