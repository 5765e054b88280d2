// cnasim: the simulated machine behind netzelapi's normal mode. It creates
// a machine directory, shows the views the library reads from it (registry,
// WMI, interfaces, devices) and sets or clears its fault knobs.
#include <iostream>

#include <CLI/CLI.hpp>

#include "cnasim.h"

namespace {

constexpr char kFooter[] =
    "A machine lives in a directory (machine.txt, human-readable; see docs/simulated-machine.md).\n"
    "Point the library at it with NETZELAPI_HOST (cnasim env DIR prints the line).\n"
    "Exit status: 0 success; 64 malformed command line; 65 malformed machine or fault;\n"
    "66 no machine in the directory; 73 the machine cannot be written.";

void addOutputFlags(CLI::App* command, cnasim::Output& output) {
    command->add_flag("-j,--json", output.json, "Print JSON instead of text");
    command->add_flag("-p,--pretty", output.pretty, "Indent the JSON");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"cnasim - create, inspect and break simulated machines for netzelapi", "cnasim"};
    app.footer(kFooter);
    app.require_subcommand(1);
    cnasim::Output output;
    std::string dir;

    cnasim::NewOptions created;
    auto* make = app.add_subcommand("new", "Create a machine in DIR: 2 adapters x 2 ports as in the demo data");
    make->add_option("DIR", created.dir, "Machine directory (created when missing)")->required();
    make->add_flag("-f,--force", created.force, "Replace a machine that is already there");
    make->add_flag("--empty", created.empty, "Only the loopback and the drivers: no adapters");
    make->add_option("--adapters", created.adapters, "Number of adapters (default 2)")->check(CLI::Range(0u, 64u));
    make->add_option("--ports", created.ports, "Ports per adapter (default 2)")->check(CLI::Range(1u, 16u));

    auto* env = app.add_subcommand("env", "Print the shell line that points netzelapi at DIR");
    env->add_option("DIR", dir, "Machine directory")->required();

    auto* checkCommand = app.add_subcommand("check", "Read the machine in DIR and report whether it is valid");
    checkCommand->add_option("DIR", dir, "Machine directory")->required();
    addOutputFlags(checkCommand, output);

    auto* show = app.add_subcommand("show", "Print a view derived from the machine in DIR");
    show->add_option("DIR", dir, "Machine directory")->required();
    show->require_subcommand(1);
    addOutputFlags(show, output);
    std::string keyPath, ns, className;
    bool recursive = false;
    auto* registry = show->add_subcommand("registry", "A registry key below HKEY_LOCAL_MACHINE: values and subkeys");
    registry->add_option("KEYPATH", keyPath, "e.g. 'SYSTEM\\CurrentControlSet\\Services\\TVGENet' (/ works too)");
    registry->add_flag("-r,--recursive", recursive, "Print the subkeys' contents too");
    addOutputFlags(registry, output);
    auto* wmiView = show->add_subcommand("wmi", "The classes of a WMI namespace, or the instances of one class");
    wmiView->add_option("NAMESPACE", ns, "root\\wmi or root\\cimv2 (root/wmi works too)")->required();
    wmiView->add_option("CLASS", className, "e.g. MSNdis_EnumerateAdapter; all classes when left out");
    addOutputFlags(wmiView, output);
    auto* interfaces = show->add_subcommand("interfaces", "The network interfaces with what the IP stack sees of them");
    addOutputFlags(interfaces, output);
    auto* devices = show->add_subcommand("devices", "The device manager's network devices: bus, resources, driver");
    addOutputFlags(devices, output);
    auto* machine = show->add_subcommand("machine", "The machine file itself");

    auto* fault = app.add_subcommand("fault", "List, set or clear the fault knobs of the machine in DIR");
    fault->add_option("DIR", dir, "Machine directory")->required();
    fault->require_subcommand(1);
    std::vector<std::string> words;
    bool all = false;
    auto* list = fault->add_subcommand("list", "The knobs set now");
    addOutputFlags(list, output);
    auto* areas = fault->add_subcommand("areas", "Every knob there is, with its arguments and values");
    addOutputFlags(areas, output);
    auto* set = fault->add_subcommand("set", "Set a knob: AREA ARG... VALUE, e.g. 'wmi.query MSNdis_VlanIdentifier empty'");
    set->add_option("WORDS", words, "The knob's area and arguments, then its value")->required()->expected(2, -1);
    auto* clear = fault->add_subcommand("clear", "Clear a knob: AREA ARG..., or --all");
    clear->add_option("WORDS", words, "The knob's area and arguments");
    clear->add_flag("--all", all, "Clear every knob");

    cnasim::ImageOptions imaged;
    auto* image = app.add_subcommand("image", "Write a multi-boot image file made for an adapter of the machine in DIR");
    image->add_option("DIR", imaged.dir, "Machine directory")->required();
    image->add_option("ADAPTER", imaged.adapter, "The adapter's name or serial")->required();
    image->add_option("FILE", imaged.file, "The image file to write")->required();
    image->add_option("--image-version", imaged.version, "The image's version, such as 2.1.0");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e);
        return status == 0 ? cnasim::kExitOk : cnasim::kExitUsage;
    }

    try {
        if (*make) cnasim::runNew(created);
        if (*env) cnasim::runEnv(dir);
        if (*checkCommand) cnasim::runCheck(dir, output);
        if (*registry) cnasim::showRegistry(dir, keyPath, recursive, output);
        if (*wmiView) cnasim::showWmi(dir, ns, className, output);
        if (*interfaces) cnasim::showInterfaces(dir, output);
        if (*devices) cnasim::showDevices(dir, output);
        if (*machine) cnasim::showMachine(dir);
        if (*image) cnasim::runImage(imaged);
        if (*list) cnasim::faultList(dir, output);
        if (*areas) cnasim::faultAreas(output);
        if (*set) cnasim::faultSet(dir, words);
        if (*clear) {
            if (all == !words.empty()) throw cnasim::Failure(cnasim::kExitUsage, "give a knob to clear, or --all");
            cnasim::faultClear(dir, words, all);
        }
    } catch (const cnasim::Failure& failure) {
        std::cerr << "cnasim: " << failure.what() << "\n";
        return failure.status();
    } catch (const std::exception& e) {
        std::cerr << "cnasim: " << e.what() << "\n";
        return 70;
    }
    return cnasim::kExitOk;
}
