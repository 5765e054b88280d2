// How command modules plug into cnactl: each module adds its subcommands
// to the CLI11 tree and binds an action to every command that does work.
// After parsing, main runs the action of the deepest command chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "errors.h"
#include "netzelapi.h"
#include "render.h"

namespace cnactl {

using Action = std::function<View()>;

// Something that did not stop the command (for example a port that could
// not be read): reported on stderr after the output, and the exit status
// of the run.
struct Warning {
    int exitCode;
    std::string message;
};

class Commands {
public:
    void bind(CLI::App* command, Action action) { actions_[command] = std::move(action); }
    const Action* actionFor(const CLI::App* command) const;

    void warn(uint32_t status, std::string message) {
        warnings_.push_back({exitCodeForStatus(status), std::move(message)});
    }
    void warnExit(int exitCode, std::string message) { warnings_.push_back({exitCode, std::move(message)}); }
    const std::vector<Warning>& warnings() const { return warnings_; }

    // A field that could not be read for some objects (its place shows "-"):
    // one note per field and reason, naming every object it concerns.
    void noteUnavailable(const std::string& field, const std::string& reason, const std::string& object);
    std::vector<std::string> notes() const;

    // Whether this run works on the demo machine.
    void setDemo(bool demo) { demo_ = demo; }
    bool demo() const { return demo_; }
    // Whether the output is JSON (commands that print before their result
    // do so only in the text form).
    void setJson(bool json) { json_ = json; }
    bool json() const { return json_; }

private:
    std::map<const CLI::App*, Action> actions_;
    std::vector<Warning> warnings_;
    std::vector<std::pair<std::string, std::vector<std::string>>> notes_;
    bool demo_ = false;
    bool json_ = false;
};

// The modules, in the order their commands appear in --help.
void addGeneralCommands(CLI::App& app, Commands& commands);
void addAdapterCommands(CLI::App& app, Commands& commands);
void addPortCommands(CLI::App& app, Commands& commands);
void addInterfaceCommands(CLI::App& app, Commands& commands);
void addTeamCommands(CLI::App& app, Commands& commands);

}  // namespace cnactl
