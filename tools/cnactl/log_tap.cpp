#include "log_tap.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "netzelapi.h"

namespace cnactl {
namespace {

bool toStderr(const std::string& file) { return file.empty() || file == "stderr"; }

std::string privateLogPath() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/cnactl-log-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

}  // namespace

LogTap::LogTap(int32_t level) {
    int32_t filter = 5;
    char file[1024] = {};
    if (cnaGetEventLogFilter(&filter) != CNA_STATUS_OK ||
        cnaGetEventLogFileName(file, static_cast<int32_t>(sizeof file)) != CNA_STATUS_OK)
        return;
    savedFilter_ = filter;
    savedFile_ = file;
    // A threshold above the error level writes nothing at all.
    if (filter > kLogErrorLevel) {
        // Nothing of the user's is written, so nothing of his is lost.
        path_ = privateLogPath();
        if (path_.empty()) return;
        if (cnaSetEventLogFile(path_.c_str()) != CNA_STATUS_OK) {
            ::unlink(path_.c_str());
            path_.clear();
            return;
        }
        tapped_ = true;
        seesLevel_ = true;
        cnaSetEventLogFilter(level);
        // The library's banner opens the file without a line end; the first
        // line read back carries it in front of the first message.
    } else if (!toStderr(savedFile_)) {
        path_ = savedFile_;
        seesLevel_ = filter <= level;
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        if (in) offset_ = static_cast<uint64_t>(in.tellg());
    }
}

LogTap::~LogTap() { restore(); }

std::vector<std::string> LogTap::newLines() {
    std::vector<std::string> lines;
    if (path_.empty()) return lines;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return lines;
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', at)) {
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    offset_ += at;
    return lines;
}

void LogTap::restore() {
    if (!tapped_) {
        path_.clear();
        return;
    }
    tapped_ = false;
    cnaSetEventLogFilter(savedFilter_);
    // An empty name, the starting state, is standard error too; the library
    // takes only a name it can open or "stderr".
    cnaSetEventLogFile(toStderr(savedFile_) ? "stderr" : savedFile_.c_str());
    ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace cnactl
