/*
 * Brackets a tool run in the machine's journal: the constructor appends a begin line and the
 * destructor an end line. The stored path ties the two together, because it stays empty unless the
 * journal passes the write check, and then neither line is attempted.
 */
#include "tool_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace simtool {

ToolJournal::ToolJournal(const std::string& tool, const std::vector<std::string>& args) {
    const char* dir = std::getenv("NETZELAPI_HOST");
    if (dir == nullptr || *dir == '\0') return;
    std::string path = std::string(dir) + "/" + kToolJournalName;
    if (::access(path.c_str(), W_OK) != 0) return;
    path_ = path;
    std::string line = "begin " + tool;
    for (const auto& arg : args) line += " " + arg;
    append(line);
}

ToolJournal::~ToolJournal() {
    if (!path_.empty()) append("end");
}

void ToolJournal::append(const std::string& text) const {
    // Never created here: a machine without the file keeps no record.
    int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    std::string line = std::to_string(::getppid()) + " " + std::to_string(::getpid()) + " " + text + "\n";
    // A failed write leaves a gap in the journal but does not change the tool's answer.
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

}  // namespace simtool
