// Text appended to a file that other writers may append to as well (the
// event log), and the standard error stream as the other destination.
#pragma once

#include <string>
#include <string_view>

namespace cna {

namespace platform {

// Appends `text` to the file at `path`, created with mode 0640 (less the
// umask) when missing. The text goes out in one write, so the lines of
// concurrent writers never interleave. False when the file cannot be opened
// or not all of `text` was written.
bool appendToFile(const std::string& path, std::string_view text);

// Writes `line` and a line end to the standard error stream.
void writeStandardErrorLine(std::string_view line);

}  // namespace platform

}  // namespace cna
