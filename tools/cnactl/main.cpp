// cnactl: command-line front end of the netzelapi library.
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include "commands.h"
#include "demo_session.h"
#include "errors.h"
#include "netzelapi.h"
#include "render.h"
#include "words.h"

namespace cnactl {
namespace {

struct GlobalOptions {
    OutputOptions output;
    bool demo = false;
    std::string demoFile;
    std::string host;
    std::string logLevel;
    std::string logFile;
};

constexpr char kFooter[] =
    "Ports are named ADAPTER.PORT (0.1), by MAC address, by port WWN or by interface name.\n"
    "Exit status: 0 on success; the library's status code (1-37, see 'cnactl status-codes')\n"
    "when a call fails; 64 for a malformed command line or value; 65 when a port test ran\n"
    "and failed; 66 when the demo data or the machine directory cannot be read; 69 when the\n"
    "host has no adapter; 70 for an internal error.\n"
    "Without --demo, cnactl works on the host: the simulated machine named by --host or\n"
    "NETZELAPI_HOST.";

constexpr CodeWord kLogLevels[] = {{0, "debug"}, {1, "info"}, {2, "warning"}, {3, "error"}, {5, "off"}};

void addGlobalOptions(CLI::App& app, GlobalOptions& options) {
    app.add_flag("-j,--json", options.output.json, "Print the result as JSON on stdout");
    app.add_flag("-p,--pretty", options.output.pretty, "Indent JSON output");
    app.add_flag("--demo", options.demo, "Run against the shipped demo machine (a private copy of it)");
    app.add_option("--demo-file", options.demoFile, "Demo data file to copy instead of the shipped one (implies --demo)");
    app.add_option("--host", options.host, "Run against the simulated machine in this directory (sets NETZELAPI_HOST)");
    app.add_option("--log-level", options.logLevel, "Library event log threshold: debug, info, warning, error, off or 0-3");
    app.add_option("--log-file", options.logFile, "Library event log destination: a file, or stderr (the default)");
}

int32_t logThreshold(const std::string& text) {
    if (auto code = codeOf(kLogLevels, text)) return static_cast<int32_t>(*code);
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '3') return text[0] - '0';
    throw UsageError("invalid log level '" + text + "': expected " + wordList(kLogLevels) + " or 0-3");
}

// Sets up the library's event log before loading, so the load is logged too.
void applyLogOptions(const GlobalOptions& options) {
    if (!options.logFile.empty())
        check(cnaSetEventLogFile(options.logFile.c_str()), "cnaSetEventLogFile(" + options.logFile + ")");
    if (!options.logLevel.empty()) {
        int32_t threshold = logThreshold(options.logLevel);
        check(cnaSetEventLogFilter(threshold), "cnaSetEventLogFilter(" + std::to_string(threshold) + ")");
    }
}

// Points the library at the simulated machine in `directory`.
void useHost(const std::string& directory) {
    std::string path = absolutePath(directory);
    struct stat info {};
    if (::stat((path + "/machine.txt").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw DemoSetupError("no simulated machine in " + path + " (make one with 'cnasim new " + directory + "')");
    ::setenv("NETZELAPI_HOST", path.c_str(), 1);
}

class LibrarySession {
public:
    LibrarySession() { check(cnaLoadLibrary(), "cnaLoadLibrary"); }
    ~LibrarySession() { cnaFreeLibrary(); }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;
};

const CLI::App* chosenCommand(const CLI::App& app) {
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    return command;
}

std::string commandPath(const CLI::App* command) {
    std::string path;
    for (; command != nullptr; command = command->get_parent()) path = command->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

int usageFailure(const std::string& message, const std::string& helpCommand) {
    std::cerr << "cnactl: " << message << "\nTry '" << helpCommand << " --help'.\n";
    return kExitUsage;
}

int run(const GlobalOptions& given, Commands& commands, const Action& action) {
    GlobalOptions options = given;
    std::optional<DemoSession> demo;
    if (options.demo || !options.demoFile.empty()) {
        std::string source = options.demoFile.empty() ? findShippedDemoFile() : options.demoFile;
        if (source.empty())
            throw DemoSetupError("no demo data found next to cnactl (demo/agent.properties); give --demo-file PATH");
        // The session changes directory; a relative log path must keep
        // naming the file the user meant.
        if (!options.logFile.empty() && options.logFile != "stderr") options.logFile = absolutePath(options.logFile);
        demo.emplace(source);
    }
    if (!options.host.empty()) {
        if (demo) throw UsageError("--host and --demo exclude each other");
        useHost(options.host);
    }
    commands.setDemo(demo.has_value());
    commands.setJson(options.output.json);
    applyLogOptions(options);
    LibrarySession library;
    View view = action();
    emit(std::cout, view, options.output);
    int exitCode = 0;
    for (const auto& warning : commands.warnings()) {
        std::cerr << "cnactl: warning: " << warning.message << '\n';
        if (exitCode == 0) exitCode = warning.exitCode;
    }
    return exitCode;
}

}  // namespace
}  // namespace cnactl

int main(int argc, char** argv) {
    using namespace cnactl;
    rememberStartDirectory();
    CLI::App app{"cnactl - show and change the Ethernet functions of converged network adapters", "cnactl"};
    app.fallthrough();
    app.require_subcommand(0, 1);
    GlobalOptions options;
    addGlobalOptions(app, options);
    Commands commands;
    addGeneralCommands(app, commands);
    addAdapterCommands(app, commands);
    addPortCommands(app, commands);
    addInterfaceCommands(app, commands);
    addTeamCommands(app, commands);
    // Set last: subcommands created before it do not repeat it.
    app.footer(kFooter);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::ParseError& error) {
        return usageFailure(error.what(), commandPath(chosenCommand(app)));
    }

    const CLI::App* command = chosenCommand(app);
    const Action* action = commands.actionFor(command);
    if (action == nullptr) {
        std::cerr << command->help();
        return kExitUsage;
    }
    try {
        return run(options, commands, *action);
    } catch (const StatusError& error) {
        std::cerr << "cnactl: " << error.what() << '\n';
        return exitCodeForStatus(error.status());
    } catch (const UsageError& error) {
        return usageFailure(error.what(), commandPath(command));
    } catch (const NoAdaptersError& error) {
        std::cerr << "cnactl: " << error.what() << '\n';
        return kExitUnavailable;
    } catch (const DemoSetupError& error) {
        std::cerr << "cnactl: " << error.what() << '\n';
        return kExitNoInput;
    } catch (const std::exception& error) {
        std::cerr << "cnactl: internal error: " << error.what() << '\n';
        return kExitSoftware;
    }
}
