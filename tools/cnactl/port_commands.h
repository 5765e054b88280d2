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

}  // namespace cnactl
