// cnactl: command-line front end of the netzelapi library.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include "commands.h"
#include "context.h"
#include "demo_session.h"
#include "errors.h"
#include "netzelapi.h"
#include "render.h"
#include "words.h"

namespace cnactl {

// The extern gives the constant external linkage, which a namespace-level const would not have by
// itself. It stands outside the unnamed namespace so that it names the shared symbol. The array's
// size is unknown here, so sizeof cannot be used on it.
extern const char kCnactlVersion[];

namespace {

// CLI11 writes into these fields through references while it parses, so the object must outlive
// the parse. An empty string means that the option was not given.
struct GlobalOptions {
    OutputOptions output;
    bool demo = false;
    bool inPlace = false;
    bool verbose = false;
    bool version = false;
    std::string demoFile;
    std::string host;
    std::string logLevel;
    std::string logFile;
};

constexpr char kFooter[] =
    "Ports are named ADAPTER.PORT (0.1), by MAC address, by port WWN or by interface name.\n"
    "Exit status: 0 on success; the library's status code (1-37, see 'cnactl status-codes')\n"
    "when a call fails; 64 for a malformed command line or value; 65 when a port test ran\n"
    "and failed; 66 when the demo data or the machine directory cannot be read or is not\n"
    "one; 69 when the host has no adapter; 70 for an internal error; 74 when the output\n"
    "cannot be written; 75 when a change did not take effect.\n"
    "Without --demo, cnactl works on the host: the simulated machine named by --host or\n"
    "NETZELAPI_HOST. 'cnactl help COMMAND' or 'man cnactl' tells more.";

// "off" is 5, above the error level, so no listed level reaches it. It can be given only as a
// word, since logThreshold() takes no digit past 3.
constexpr CodeWord kLogLevels[] = {{0, "debug"}, {1, "info"}, {2, "warning"}, {3, "error"}, {5, "off"}};

// Positionals that may be left out; every other one is needed.
const std::set<std::string> kOptionalPositionals = {"STATE", "CODE", "COMMAND"};

// Whether `child` takes the positional arguments of its parent before its
// own name. "team create" names no team, so neither its usage line nor its
// hints show the NAME of "team NAME".
bool carriesParentArguments(const CLI::App* parent, const CLI::App* child) {
    // Keys are the parent's name, a space and the child's name; a new command that ignores its
    // parent's arguments has to be added here.
    static const std::set<std::string> kWithoutParentArguments = {"team create", "team delete"};
    return kWithoutParentArguments.count(parent->get_name() + " " + child->get_name()) == 0;
}

// Usage lines that show the arguments of the commands above as well:
// "cnactl port PORT set [OPTIONS] SETTING VALUE...".
class UsageFormatter : public CLI::Formatter {
public:
    // Walks from the root down to `app`, adding each command's name and then its positionals,
    // unless the next command does not take them. For "team create" the NAME of "team" is thus
    // left out.
    std::string make_usage(const CLI::App* app, std::string) const override {
        std::vector<const CLI::App*> chain;
        for (const CLI::App* at = app; at != nullptr; at = at->get_parent()) chain.insert(chain.begin(), at);
        std::string usage = "Usage: cnactl [OPTIONS]";
        // Starts at 1 because the root's name is already in the text.
        for (size_t i = 1; i < chain.size(); ++i) {
            usage += " " + chain[i]->get_name();
            bool last = i + 1 == chain.size();
            if (!last && !carriesParentArguments(chain[i], chain[i + 1])) continue;
            // Only the command whose help is shown gets "[OPTIONS]", and only if it has an option
            // besides --help, which would otherwise put the word on each usage line.
            if (last && app->get_options([](const CLI::Option* o) {
                               return !o->get_positional() && o->get_name() != "--help";
                           }).size() > 0)
                usage += " [OPTIONS]";
            for (const CLI::Option* option :
                 chain[i]->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
                std::string name = option->get_name();
                std::string shown = name + (option->get_items_expected_max() > 1 ? "..." : "");
                bool optional = kOptionalPositionals.count(name) != 0;
                usage += " " + (optional ? "[" + shown + "]" : shown);
            }
        }
        // With an empty filter CLI11 returns the declared subcommands; without an argument it
        // returns those found on the command line.
        if (!app->get_subcommands({}).empty())
            usage += app->get_require_subcommand_min() > 0 ? " COMMAND ..." : " [COMMAND ...]";
        return usage + "\n";
    }
};

// Binds each option to a field of `options` by reference, so the caller must keep that object in
// place until parsing is done.
void addGlobalOptions(CLI::App& app, GlobalOptions& options) {
    app.add_flag("-j,--json", options.output.json,
                 "Print the result as JSON on stdout (a failure as {\"error\": ...})");
    app.add_flag("-p,--pretty", options.output.pretty, "Indent JSON output (with -j)");
    app.add_flag("-v,--verbose", options.verbose, "Name the library call and its status in every failure");
    app.add_flag("--version", options.version, "Print the versions of cnactl and of the library");
    app.add_flag("--demo", options.demo, "Run against the shipped demo machine (a private copy of it)");
    app.add_option("--demo-file", options.demoFile,
                   "Demo data file to use instead of the shipped one (implies --demo)");
    app.add_flag("--in-place", options.inPlace,
                 "With --demo-file: change the file itself, so changes stay for the next run");
    app.add_option("--host", options.host, "Run against the simulated machine in this directory (sets NETZELAPI_HOST)");
    app.add_option("--log-level", options.logLevel,
                   "Library event log threshold: debug, info, warning, error, off or 0-3");
    app.add_option("--log-file", options.logFile, "Library event log destination: a file, or stderr (the default)");
}

int32_t logThreshold(const std::string& text) {
    // Words are tried before digits: "warning" gives 2 and "3" gives 3, while "5" and "10" are
    // refused.
    if (auto code = codeOf(kLogLevels, text)) return static_cast<int32_t>(*code);
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '3') return text[0] - '0';
    throw UsageError("invalid log level '" + escapeText(text) + "': expected " + wordList(kLogLevels) + " or 0-3");
}

// Sets up the library's event log before loading, so the load is logged too.
void applyLogOptions(const GlobalOptions& options, const std::string& capturedLog) {
    // The destination is set before the threshold, so lines let through by a new threshold already
    // go to the chosen file.
    if (!options.logFile.empty())
        check(cnaSetEventLogFile(options.logFile.c_str()), "cnaSetEventLogFile(" + options.logFile + ")",
              "the log file " + escapeText(options.logFile));
    if (!options.logLevel.empty()) {
        int32_t threshold = logThreshold(options.logLevel);
        check(cnaSetEventLogFilter(threshold), "cnaSetEventLogFilter(" + std::to_string(threshold) + ")",
              "the log level");
    }
    // A captured log is a convenience: if either call fails, the run goes on and the context is
    // not told of a log. Threshold 0 lets through everything from debug up.
    if (!capturedLog.empty() && cnaSetEventLogFile(capturedLog.c_str()) == CNA_STATUS_OK &&
        cnaSetEventLogFilter(0) == CNA_STATUS_OK)
        context().capturedLog = capturedLog;
}

// Points the library at the simulated machine in `directory`.
void useHost(const std::string& directory) {
    // Made absolute so that the variable names the same directory wherever the process works
    // later.
    std::string path = absolutePath(directory);
    struct stat info {};
    // A directory counts as a machine only if it holds machine.txt as a regular file. The message
    // shows the full path, but the suggested command repeats the directory as typed.
    if (::stat((path + "/machine.txt").c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw DemoSetupError("no simulated machine in " + escapeText(path) + " (make one with 'cnasim new " +
                             escapeText(directory) + "')");
    ::setenv("NETZELAPI_HOST", path.c_str(), 1);
}

// Ties the library's loaded state to a scope. If loading fails the constructor throws and the
// destructor does not run, so cnaFreeLibrary is called only after a successful load.
class LibrarySession {
public:
    LibrarySession() { check(cnaLoadLibrary(), "cnaLoadLibrary", "loading the library"); }
    ~LibrarySession() { cnaFreeLibrary(); }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;
};

// Follows the subcommands that were parsed, not those declared, down to the deepest. It gives the
// root when none was typed, and after a parse error the command reached so far.
const CLI::App* chosenCommand(const CLI::App& app) {
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    return command;
}

// The command as typed up to `command`, with the arguments of the commands
// above it: "cnactl port 0.0 set", for a hint at its --help.
std::string commandLineOf(const CLI::App* command) {
    std::vector<const CLI::App*> chain;
    for (const CLI::App* at = command; at != nullptr; at = at->get_parent()) chain.insert(chain.begin(), at);
    std::string line = "cnactl";
    for (size_t i = 1; i < chain.size(); ++i) {
        line += " " + chain[i]->get_name();
        // The last command's own arguments are left out, because the result is a prefix for
        // --help. A child that takes no parent arguments hides those as well.
        if (i + 1 == chain.size() || !carriesParentArguments(chain[i], chain[i + 1])) continue;
        for (const CLI::Option* option :
             chain[i]->get_options([](const CLI::Option* o) { return o->get_positional(); })) {
            std::string name = option->get_name();
            // A positional not given yet appears by its placeholder, so the hint may read "cnactl
            // port PORT set" instead of "cnactl port 0.0 set".
            line += " " + (option->count() > 0 ? escapeText(option->results().front()) : name);
        }
    }
    return line;
}

// CLI11's messages, said for the command they concern.
std::string parseMessage(const CLI::ParseError& error, const CLI::App* command) {
    // Recognises CLI11's messages by their English text. A wording that matches none of the
    // patterns is passed on escaped, so a changed text loses only the friendlier phrase.
    std::string what = error.what();
    std::string where = command->get_parent() == nullptr ? std::string() : command->get_name() + ": ";
    std::string extras = "The following arguments were not expected: ";
    // CLI11 words one extra argument and several differently; if the plural form does not fit, the
    // singular is tried.
    if (what.rfind(extras, 0) != 0) extras = "The following argument was not expected: ";
    if (what.rfind(extras, 0) == 0) {
        std::string words = what.substr(extras.size());
        // At the top level a single stray word that is no option must be a mistyped command:
        // "prot" gives "unknown command 'prot'". "--frob" or two words are reported as unexpected
        // arguments.
        if (command->get_parent() == nullptr && words.find(' ') == std::string::npos && words.rfind("-", 0) != 0)
            return "unknown command '" + escapeText(words) + "'";
        return where + "unexpected argument(s): " + escapeText(words);
    }
    // Must precede the " is required" test, which this text also satisfies; it would then read
    // "missing A SUBCOMMAND".
    if (what == "A subcommand is required") return where + "which command? one of its commands is needed";
    const std::string required = " is required";
    // Cuts the suffix off and capitalises the rest, so "port is required" becomes "missing PORT".
    if (what.size() > required.size() && what.compare(what.size() - required.size(), required.size(), required) == 0) {
        std::string name = what.substr(0, what.size() - required.size());
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return where + "missing " + name;
    }
    return where + escapeText(what);
}

// -j given anywhere on the command line, also when parsing failed.
bool jsonAsked(int argc, char** argv) {
    // Scans the raw arguments because a parse that fails may never have set the JSON option, yet
    // its error must still be printed as JSON.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // What follows "--" is positional, so a "-j" there is not the flag.
        if (arg == "--") break;
        if (arg == "--json") return true;
        // Accepts j within a group made only of the global short flags: "-j", "-pj" and "-vjp"
        // count, while "-json" does not because of its other letters.
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg.find('j') != std::string::npos &&
            arg.find_first_not_of("-jpv") == std::string::npos)
            return true;
    }
    return false;
}

// Reports how the program ends: fail() prints a failure and hands back its status, and finish()
// then makes sure that stdout was written. The JSON choice is fixed before parsing, but the indent
// is known only after a successful parse, so a parse error comes out unindented.
class Run {
public:
    explicit Run(bool json) : json_(json) {}

    // A failure: its message on stderr, and with -j the error object on
    // stdout; the exit status.
    int fail(int exitCode, const std::string& message, const std::string& hint = {}) {
        // The hint is a command line without --help, which is added here. The JSON error carries
        // the same full text as stderr.
        std::string text = hint.empty() ? message : message + "; try '" + hint + " --help'";
        std::cerr << "cnactl: " << text << "\n";
        if (json_) std::cout << dumpJson(errorJson(exitCode, text), pretty_) << '\n';
        return exitCode;
    }
    void setPretty(bool pretty) { pretty_ = pretty; }
    bool json() const { return json_; }
    bool pretty() const { return pretty_; }

    // Everything printed reached stdout, or the run fails as coreutils do.
    int finish(int exitCode) {
        // Cleared so that an error left by an earlier call is not taken for the reason of a failed
        // write.
        errno = 0;
        std::cout.flush();
        // The stream is flushed before the C buffer it may write through. ferror also catches a
        // write that failed earlier, when the last flush had nothing left to do.
        if (std::cout.fail() || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
            int error = outputError() != 0 ? outputError() : errno;
            std::cerr << "cnactl: write error: "
                      << (error != 0 ? std::strerror(error) : "the output could not be written") << "\n";
            // Replaces whatever status was passed in, including that of a failure already
            // reported.
            return kExitOutput;
        }
        return exitCode;
    }

private:
    bool json_;
    bool pretty_ = false;
};

// Runs one command: checks option combinations, picks demo data or host, sets up the log, loads
// the library and only then calls the action. Failures other than a change not applied leave as
// exceptions for main() to turn into an exit status. The result goes to stdout before notes and
// warnings go to stderr.
int runCommand(const GlobalOptions& given, Commands& commands, const Action& action) {
    // A copy, because the log file's path may be rewritten below.
    GlobalOptions options = given;
    if (options.output.pretty && !options.output.json) throw UsageError("-p indents JSON output: give it with -j");
    if (options.inPlace && options.demoFile.empty()) throw UsageError("--in-place needs --demo-file PATH");
    context().verbose = options.verbose;
    // The log is captured only if the user set neither its level nor its file; otherwise his
    // settings must stand.
    bool captureLog = options.logLevel.empty() && options.logFile.empty();
    // Declared before the library session on purpose: locals are destroyed in reverse order, so
    // the library is freed while the demo data still exists.
    std::optional<DemoSession> demo;
    if (options.demo || !options.demoFile.empty()) {
        if (!options.host.empty()) throw UsageError("--host and --demo exclude each other");
        std::string source = options.demoFile.empty() ? findShippedDemoFile() : options.demoFile;
        if (source.empty())
            throw DemoSetupError("no demo data found next to cnactl (demo/agent.properties); give --demo-file PATH");
        // The session changes directory; a relative log path must keep
        // naming the file the user meant.
        if (!options.logFile.empty() && options.logFile != "stderr") options.logFile = absolutePath(options.logFile);
        demo.emplace(source, options.inPlace, captureLog);
        context().demo = true;
        context().demoData = demo->dataFile();
    } else {
        // Without --demo the library can still be switched into demo mode from outside. The run
        // goes on, but the user is warned that the answers are not the host's.
        context().strayDemoSwitch = strayDemoSwitch();
        if (!context().strayDemoSwitch.empty()) {
            context().strayDemoData = defaultDemoDataFile();
            std::cerr << "cnactl: warning: " << escapeText(context().strayDemoSwitch)
                      << " switches the library into demo mode (host.demomode=1): its answers come from "
                      << escapeText(context().strayDemoData) << ", not from the host\n";
        }
    }
    if (!options.host.empty()) useHost(options.host);
    // A stray switch counts as demo mode too, since the answers then come from demo data.
    commands.setDemo(demo.has_value() || !context().strayDemoSwitch.empty());
    commands.setJson(options.output.json);
    applyLogOptions(options, demo ? demo->logFile() : std::string());
    LibrarySession library;
    int exitCode = 0;
    // Caught here and not in main(), because the view the error carries is still printed to stdout
    // in text mode. With -j the error object holds the requested and the effective value instead.
    try {
        View view = action();
        emit(std::cout, view, options.output);
    } catch (const NotAppliedError& error) {
        if (options.output.json) {
            Json json = errorJson(kExitNotApplied, error.what());
            json["error"]["asked"] = error.asked();
            json["error"]["in_force"] = error.inForce();
            std::cout << dumpJson(json, options.output.pretty) << '\n';
        } else {
            emit(std::cout, error.shown(), options.output);
        }
        std::cerr << "cnactl: " << error.what() << '\n';
        return kExitNotApplied;
    }
    for (const auto& note : commands.notes()) std::cerr << "cnactl: note: " << escapeText(note) << '\n';
    for (const auto& warning : commands.warnings()) {
        std::cerr << "cnactl: warning: " << warning.message << '\n';
        // The first warning with a nonzero status decides: statuses 0, 65 and 75 give 65. All
        // warnings are printed regardless.
        if (exitCode == 0) exitCode = warning.exitCode;
    }
    return exitCode;
}

// `cnactl help [COMMAND...]`: the help of that command.
int helpFor(CLI::App& app, const std::vector<std::string>& words, Run& run) {
    // Descends one level for each word, starting at the root, so without words the general help is
    // printed.
    CLI::App* target = &app;
    for (const auto& word : words) {
        CLI::App* next = nullptr;
        for (CLI::App* sub : target->get_subcommands({}))
            if (sub->get_name() == word) next = sub;
        // For "help port frob" this says "no command 'frob' below 'port'"; at the top level the
        // last part is dropped.
        if (next == nullptr)
            return run.fail(kExitUsage,
                            "help: no command '" + escapeText(word) + "'" +
                                (target == &app ? "" : " below '" + target->get_name() + "'"),
                            "cnactl");
        target = next;
    }
    std::cout << target->help();
    return run.finish(0);
}

int versionText(Run& run) {
    // Starts empty so that a library that cannot be loaded still lets cnactl print its own
    // version, with nothing after "library".
    char library[64] = "";
    if (cnaLoadLibrary() == CNA_STATUS_OK) {
        cnaGetVersion(library, sizeof library);
        cnaFreeLibrary();
    }
    std::cout << "cnactl " << kCnactlVersion << " (netzelapi library " << library << ")\n";
    return run.finish(0);
}

}  // namespace
}  // namespace cnactl

int main(int argc, char** argv) {
    using namespace cnactl;
    // Has to come first, while the process is still in the directory the user started it from; a
    // demo session changes it.
    rememberStartDirectory();
    CLI::App app{"cnactl - show and change the Ethernet functions of converged network adapters", "cnactl"};
    // Set before the subcommands are added, because CLI11 copies the formatter and the fallthrough
    // setting to a subcommand when it is created. Fallthrough is what lets global options follow
    // the command's name.
    app.formatter(std::make_shared<UsageFormatter>());
    app.fallthrough();
    // Zero is allowed so that --version works alone; a missing command is dealt with after
    // parsing.
    app.require_subcommand(0, 1);
    GlobalOptions options;
    addGlobalOptions(app, options);
    Commands commands;
    auto helpWords = std::make_shared<std::vector<std::string>>();
    CLI::App* help = app.add_subcommand("help", "Show the help of a command: cnactl help port set");
    help->add_option("COMMAND", *helpWords, "The command, as its words");
    addGeneralCommands(app, commands);
    addAdapterCommands(app, commands);
    addPortCommands(app, commands);
    addInterfaceCommands(app, commands);
    addTeamCommands(app, commands);
    // Set last: subcommands created before it do not repeat it.
    app.footer(kFooter);

    Run run(jsonAsked(argc, argv));
    try {
        // Both help requests derive from ParseError in CLI11, so their handlers must stand before
        // the general one or help would be reported as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CLI11 passes the request on to the subcommand that was parsed, so "cnactl port --help"
        // prints the help of port.
        std::cout << app.help();
        return run.finish(0);
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return run.finish(0);
    } catch (const CLI::ParseError& error) {
        const CLI::App* command = chosenCommand(app);
        return run.finish(run.fail(kExitUsage, parseMessage(error, command), commandLineOf(command)));
    }
    run.setPretty(options.output.pretty);
    // Tested before the command is looked at, so --version wins over any command given with it.
    if (options.version) return versionText(run);

    const CLI::App* command = chosenCommand(app);
    // Answered from the declared commands alone, without loading the library or opening a demo
    // session.
    if (command == help) return helpFor(app, *helpWords, run);
    const Action* action = commands.actionFor(command);
    // No action means that the command only groups others, or that none was typed at all.
    if (action == nullptr) {
        if (command == &app) {
            std::cerr << app.help();
            // Without -j the help on stderr is the whole message; with -j an error object is added
            // so that stdout still holds JSON.
            return run.finish(run.json() ? run.fail(kExitUsage, "no command given") : kExitUsage);
        }
        // Skipping 7 characters drops "cnactl " from the line, so "cnactl port 0.0" gives "port
        // 0.0: which command?".
        return run.finish(run.fail(kExitUsage,
                                   commandLineOf(command).substr(7) + ": which command? one of its commands is needed",
                                   commandLineOf(command)));
    }
    // When a handler runs, the stack of runCommand() is already unwound, so the library and the
    // demo session are closed before the message is printed.
    try {
        return run.finish(runCommand(options, commands, *action));
    } catch (const StatusError& error) {
        return run.finish(run.fail(exitCodeForStatus(error.status()), error.what()));
    } catch (const UsageError& error) {
        // Only a usage error gets the --help hint, as the other failures do not come from how the
        // command was typed.
        return run.finish(run.fail(kExitUsage, error.what(), commandLineOf(command)));
    } catch (const NoAdaptersError& error) {
        return run.finish(run.fail(kExitUnavailable, error.what()));
    } catch (const DemoSetupError& error) {
        return run.finish(run.fail(kExitNoInput, error.what()));
    } catch (const std::exception& error) {
        return run.finish(run.fail(kExitSoftware, std::string("internal error: ") + error.what()));
    }
}
