// cnasim: the simulated machine behind netzelapi's normal mode. It creates
// a machine directory, shows the views the library reads from it (registry,
// WMI, interfaces, devices, IP Helper, device library) and sets or clears
// its fault knobs.
#include <cctype>
#include <iostream>

#include <CLI/CLI.hpp>

#include "cnasim.h"

namespace {

// Turns the command line into one call of a cnasim function and its outcome into an exit status.
// main first declares the commands, binding their options to local variables, then lets CLI11
// parse into those variables, and only then tests which command was chosen and runs it. The
// helpers before main serve the parse errors: they find the command the user was in and reword
// CLI11's message for it. Commands report failure by throwing, so reaching the end means success,
// provided the output could be written.
constexpr char kFooter[] =
    "A machine lives in a directory (machine.txt, human-readable; see docs/simulated-machine.md\n"
    "and 'man cnasim'). Point the library at it with NETZELAPI_HOST (cnasim env DIR prints the line).\n"
    "Exit status: 0 success; 1 the machine has no such key, class, adapter or region; 64 malformed\n"
    "command line; 65 malformed machine or fault value; 66 no machine in the directory; 70 internal\n"
    "error; 73 the machine cannot be written.";

// CLI11's messages, said for the command they concern.
std::string parseMessage(const CLI::ParseError& error) {
    // The tests below match CLI11's English wording exactly. A message they do not know, or one
    // whose wording changes, is passed on as it is.
    std::string what = error.what();
    // This has to come before the suffix test: the message also ends in " is required" and would
    // come out as "missing A subcommand".
    if (what == "A subcommand is required") return "which command? one is needed";
    const std::string required = " is required";
    // "DIR is required" becomes "missing DIR". The size test keeps the start position given to
    // compare from wrapping below zero on shorter messages.
    if (what.size() > required.size() && what.compare(what.size() - required.size(), required.size(), required) == 0)
        return "missing " + what.substr(0, what.size() - required.size());
    for (const char* extras :
         {"The following arguments were not expected: ", "The following argument was not expected: "})
        if (what.rfind(extras, 0) == 0) return "unexpected argument(s): " + what.substr(std::string(extras).size());
    return what;
}

// Climbs from the command to the root and puts each parent's name in front, so the zel command
// gives "cnasim show zel".
std::string commandPath(const CLI::App* command) {
    std::string path;
    for (; command != nullptr; command = command->get_parent())
        path = command->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

// Without arguments, get_subcommands returns the commands found on the line, not all that are
// defined. Following the first at each level ends at the innermost one, or at the root if none was
// recognised.
const CLI::App* chosenCommand(const CLI::App& app) {
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"cnasim - create, inspect and break simulated machines for netzelapi", "cnasim"};
    app.footer(kFooter);
    app.require_subcommand(1);
    // Lets an option that a subcommand does not know be tried on its parent, which is how -j works
    // after the command too. Subcommands take this setting over when they are added, so it has to
    // stand before them.
    app.fallthrough();
    cnasim::Output output;
    app.add_flag("-j,--json", output.json, "Print JSON instead of text (before or after the command)");
    app.add_flag("-p,--pretty", output.pretty, "Indent the JSON");
    // Several commands bind their DIR to this one variable. They can share it because the root
    // accepts exactly one command per run.
    std::string dir;

    cnasim::NewOptions created;
    auto* make = app.add_subcommand("new", "Create a machine in DIR: 2 adapters x 2 ports as in the demo data");
    make->add_option("DIR", created.dir, "Machine directory (created when missing)")->required();
    make->add_flag("-f,--force", created.force, "Replace a machine that is already there");
    auto* empty = make->add_flag("--empty", created.empty, "Only the loopback and the drivers: no adapters");
    auto* adapterCount = make->add_option("--adapters", created.adapters, "Number of adapters, 0 to 64 (default 2)")
                             ->check(CLI::Range(0u, 64u));
    auto* portCount = make->add_option("--ports", created.ports, "Ports per adapter, 1 to 16 (default 2)")
                          ->check(CLI::Range(1u, 16u));
    // The exclusion holds in both directions, so --empty is refused together with either count,
    // whichever comes first on the line.
    empty->excludes(adapterCount)->excludes(portCount);

    auto* env = app.add_subcommand("env", "Print the shell line that points netzelapi at DIR");
    env->add_option("DIR", dir, "Machine directory")->required();

    auto* checkCommand = app.add_subcommand("check", "Read the machine in DIR and report every problem it has");
    checkCommand->add_option("DIR", dir, "Machine directory")->required();

    auto* show = app.add_subcommand("show", "Print a view derived from the machine in DIR");
    show->add_option("DIR", dir, "Machine directory")->required();
    show->require_subcommand(1);
    // KEYPATH and CLASS are not marked as required, so the functions behind them must expect an
    // empty string.
    std::string keyPath, ns, className;
    bool recursive = false;
    auto* registry = show->add_subcommand("registry", "A registry key below HKEY_LOCAL_MACHINE: values and subkeys");
    registry->add_option("KEYPATH", keyPath, "e.g. 'SYSTEM\\CurrentControlSet\\Services\\TVGENet' (/ works too)");
    registry->add_flag("-r,--recursive", recursive, "Print the subkeys' contents too");
    auto* wmiView = show->add_subcommand("wmi", "The classes of a WMI namespace, or the instances of one class");
    wmiView->add_option("NAMESPACE", ns, "root\\wmi or root\\cimv2 (root/wmi works too)")->required();
    wmiView->add_option("CLASS", className, "e.g. MSNdis_EnumerateAdapter; all classes when left out");
    auto* interfaces = show->add_subcommand("interfaces", "The network interfaces with what the IP stack sees of them");
    auto* devices = show->add_subcommand("devices", "The device manager's network devices: bus, resources, driver");
    auto* iphelper =
        show->add_subcommand("iphelper", "The IP Helper's two adapter lists: addresses, gateways, DHCP, DNS");
    auto* zel =
        show->add_subcommand("zel", "What the device library shows: devices, records, flash layout, MAC regions");
    auto* machine = show->add_subcommand("machine", "The machine file itself");

    cnasim::FlashOptions flash;
    // Unlike show and fault, this command does not require a subcommand: DIR and ADAPTER alone are
    // valid and print the layout.
    auto* flashCommand = app.add_subcommand("flash", "Show, read or patch an adapter's flash (checksums resealed)");
    flashCommand->add_option("DIR", flash.dir, "Machine directory")->required();
    flashCommand->add_option("ADAPTER", flash.adapter, "The adapter's id or serial")->required();
    // read and patch fill the same FlashOptions. Numbers are kept as text here and parsed by the
    // command itself, so that flashRead can tell an offset or length left out, which is empty,
    // from a given 0.
    auto* flashRead = flashCommand->add_subcommand("read", "Print the bytes of one region");
    flashRead->add_option("CODE", flash.code, "Region code: 0x46 or decimal")->required();
    flashRead->add_option("--offset", flash.offset, "First byte, from the region's start (default 0)");
    flashRead->add_option("--length", flash.length, "Bytes to print (default: to the end of the region, at most 4096)");
    auto* flashPatch = flashCommand->add_subcommand("patch", "Change bytes of one region and reseal its checksums");
    flashPatch->add_option("CODE", flash.code, "Region code: 0x46 or decimal")->required();
    flashPatch->add_option("OFFSET", flash.offset, "Offset of the first byte in the region")->required();
    flashPatch->add_option("BYTES", flash.bytes, "The new bytes in hex: '0a 0b 0c' or 0a0b0c")->required();
    flashPatch->add_flag("--raw", flash.raw, "Leave the checksums as they are (to make a corrupt region)");

    auto* fault = app.add_subcommand("fault", "List, set or clear the fault knobs of the machine in DIR");
    fault->add_option("DIR", dir, "Machine directory")->required();
    fault->require_subcommand(1);
    std::vector<std::string> words;
    bool all = false;
    auto* list = fault->add_subcommand("list", "The knobs set now");
    auto* areas = fault->add_subcommand("areas", "Every knob there is, with its arguments and values");
    auto* set =
        fault->add_subcommand("set", "Set a knob: AREA ARG... VALUE, e.g. 'wmi.query MSNdis_VlanIdentifier empty'");
    // At least two words, an area and a value, with no upper limit because the number of arguments
    // in between varies.
    set->add_option("WORDS", words, "The knob's area and arguments, then its value")->required()->expected(2, -1);
    auto* clear = fault->add_subcommand("clear", "Clear a knob: AREA ARG..., or --all (a knob not set is fine)");
    // Not marked as required, because --all takes its place; the check that one of the two was
    // given is made when the command runs.
    clear->add_option("WORDS", words, "The knob's area and arguments");
    clear->add_flag("--all", all, "Clear every knob");

    cnasim::ImageOptions imaged;
    auto* image =
        app.add_subcommand("image", "Write a multi-boot image file made for an adapter of the machine in DIR");
    image->add_option("DIR", imaged.dir, "Machine directory")->required();
    image->add_option("ADAPTER", imaged.adapter, "The adapter's name or serial")->required();
    image->add_option("FILE", imaged.file, "The image file to write")->required();
    image->add_option("--image-version", imaged.version, "The image's version, such as 2.1.0");

    try {
        // The two help requests are thrown as exceptions derived from ParseError, so they must be
        // caught before it, or --help would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // The root's help passes on to the command that was chosen, so 'cnasim show --help'
        // describes show and not the whole program.
        std::cout << app.help();
        return cnasim::kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return cnasim::kExitOk;
    } catch (const CLI::ParseError& e) {
        const CLI::App* command = chosenCommand(app);
        std::string message = parseMessage(e);
        // A first word that is no command leaves the root without one.
        auto known = [&](const std::string& word) {
            // The empty filter asks for every command defined, where the call without arguments
            // would return just those found on the line.
            for (const CLI::App* sub : app.get_subcommands({}))
                if (sub->get_name() == word) return true;
            return false;
        };
        // Only a first word that is neither an option nor a command is reported this way: 'cnasim
        // shwo DIR' gives "unknown command 'shwo'". The argc test must come before argv[1] is
        // looked at.
        if (command == &app && argc > 1 && argv[1][0] != '-' && !known(argv[1]))
            message = "unknown command '" + std::string(argv[1]) + "'";
        // Seven is the length of "cnasim ", so "cnasim show zel" is shortened to "show zel: ". The
        // root's path has only six characters and substr would throw on it, so the root is tested
        // first. Renaming the program means changing this number.
        std::cerr << "cnasim: " << (command == &app ? std::string() : commandPath(command).substr(7) + ": ") << message
                  << "; try '" << commandPath(command) << " --help'\n";
        return cnasim::kExitUsage;
    }
    // Indenting has a meaning only for JSON, so --pretty alone asks for JSON as well. This is done
    // before any command receives the output settings.
    if (output.pretty && !output.json) output.json = true;

    try {
        // A command tests true if it appeared on the line. show and fault have no test of their
        // own, since each requires a subcommand and that one is tested here.
        if (*make) cnasim::runNew(created);
        if (*env) cnasim::runEnv(dir);
        if (*checkCommand) cnasim::runCheck(dir, output);
        if (*registry) cnasim::showRegistry(dir, keyPath, recursive, output);
        if (*wmiView) cnasim::showWmi(dir, ns, className, output);
        if (*interfaces) cnasim::showInterfaces(dir, output);
        if (*devices) cnasim::showDevices(dir, output);
        if (*iphelper) cnasim::showIpHelper(dir, output);
        if (*zel) cnasim::showZel(dir, output);
        if (*machine) cnasim::showMachine(dir);
        if (*image) cnasim::runImage(imaged);
        if (*flashCommand) {
            if (*flashRead)
                cnasim::flashRead(flash, output);
            else if (*flashPatch)
                cnasim::flashPatch(flash);
            else
                cnasim::flashLayout(flash, output);
        }
        if (*list) cnasim::faultList(dir, output);
        if (*areas) cnasim::faultAreas(output);
        if (*set) cnasim::faultSet(dir, words);
        if (*clear) {
            // True when both or neither were given: with no words and no --all both sides are
            // false, and with words and --all both are true. Either way the request is refused
            // before the machine is touched.
            if (all == !words.empty()) throw cnasim::Failure(cnasim::kExitUsage, "give a knob to clear, or --all");
            cnasim::faultClear(dir, words, all);
        }
    } catch (const cnasim::Failure& failure) {
        std::cerr << "cnasim: " << failure.what() << "\n";
        return failure.status();
    } catch (const std::exception& e) {
        std::cerr << "cnasim: internal error: " << e.what() << "\n";
        return cnasim::kExitSoftware;
    }
    // Output may still sit in the buffer, where a full disk has not been noticed yet. Flushing
    // before the test brings the error out while the exit status can still report it.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "cnasim: write error\n";
        return 74;
    }
    return cnasim::kExitOk;
}
