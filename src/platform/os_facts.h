// Facts about the operating system that the Parts ask of Windows: its
// version, its system directory and the expansion of %NAME% references.
// With a simulated machine (NETZELAPI_HOST) they are the machine's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cna {

namespace platform::os {

struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
};

// The simulated machine's version; without one 6.1.7601, so that the gates
// at major version 6 pass on Linux.
Version version();

// The simulated machine's system directory (a relative one is taken inside
// the machine directory; the default is its "system" subdirectory);
// without one "/usr/sbin".
std::string systemDirectory();

// Replaces each %NAME% by the variable NAME: the simulated machine's own
// environment first, then the process's. Unknown names stay as written.
// Nothing when the result with its terminator would need more than
// `maxChars` characters.
std::optional<std::string> expandEnvironmentStrings(std::string_view text, size_t maxChars);

}  // namespace platform::os

}  // namespace cna
