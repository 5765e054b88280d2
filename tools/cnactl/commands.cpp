#include "commands.h"

namespace cnactl {

const Action* Commands::actionFor(const CLI::App* command) const {
    auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : &found->second;
}

}  // namespace cnactl
