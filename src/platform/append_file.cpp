/*
 * Opens, appends and closes within one call, so no descriptor outlives it.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "hostio/unique_fd.h"

namespace cna {

namespace platform {

bool appendToFile(const std::string& path, std::string_view text) {
    hostio::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640));
    if (!fd.valid()) return false;
    // A failed write yields -1 and a short one a smaller count; either differs from the size.
    return ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void writeStandardErrorLine(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace platform

}  // namespace cna
