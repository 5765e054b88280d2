// The `port P ...` command tree: `port` owns the port argument, and
// each module adds its subcommands below it.
#pragma once

#include <memory>
#include <string>

#include "commands.h"
#include "errors.h"
#include "parse.h"

namespace cnactl {

struct PortArguments {
    std::string selector;

    PortSpec requireSpec() const {
        if (selector.empty()) throw UsageError("which port? give it as ADAPTER.PORT, such as 'cnactl port 0.1'");
        return parsePortSpec(selector);
    }
};

using SharedPortArguments = std::shared_ptr<PortArguments>;

void addPortSettingCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args);
void addPortStatusCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args);
void addPortDiagnosticCommands(CLI::App* port, Commands& commands, const SharedPortArguments& args);

// While it lives, a note on a terminal's stderr of what cnactl waits for
// ("reading driver settings of 0.0 ..."); erased when the wait is over.
// Nothing is written when stderr is not a terminal.
class WaitNote {
public:
    explicit WaitNote(const std::string& text);
    ~WaitNote();
    WaitNote(const WaitNote&) = delete;
    WaitNote& operator=(const WaitNote&) = delete;

private:
    size_t length_ = 0;
};

// The setting read back after a change, compared with what was asked: a
// difference throws NotAppliedError, which names both and the reason when
// it is known.
void requireApplied(const std::string& subject, const std::string& what, const Json& asked, const Json& inForce,
                    std::string_view reason, View shown);

}  // namespace cnactl
