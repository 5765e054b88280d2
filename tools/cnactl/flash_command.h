// cnactl adapter N flash IMAGE [--dry-run] [-y]: the image checked and
// shown with the adapter's current versions, then (when confirmed) written
// with a progress display, then the versions before and after.
#pragma once

#include <string>

#include "commands.h"
#include "parse.h"

namespace cnactl {

struct FlashRequest {
    std::string image;
    bool dryRun = false;  // stop after the check
    bool yes = false;     // ask no question
};

View flashView(const AdapterSpec& selector, const FlashRequest& request, Commands& commands);

}  // namespace cnactl
