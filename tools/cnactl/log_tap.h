// What the library logs while a change runs, read back by cnactl: the
// library tells some things (a driver's answer, the tool commands it runs)
// only in its event log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cnactl {

// The event log's levels.
constexpr int32_t kLogInfoLevel = 1;
constexpr int32_t kLogErrorLevel = 3;

// While it lives, the event log's lines of `level` and above (0 debug, 1
// info, 2 warning, 3 error) can be read back as they are written.
//
// A user who logs nothing gets the log sent to a private file at that
// level for the tap's life; his settings come back afterwards. A user who
// logs to a file keeps his settings, and the tap follows his file from
// its end: it then sees what he asked for, which may be less than
// `level`. A user who logs to standard error sees the lines there, and
// the tap sees nothing.
class LogTap {
public:
    explicit LogTap(int32_t level);
    ~LogTap();
    LogTap(const LogTap&) = delete;
    LogTap& operator=(const LogTap&) = delete;

    // Whether lines of the tap's level can be read back.
    bool seesLevel() const { return seesLevel_; }

    // The whole lines written since the last call (since the tap began for
    // the first). A line still being written waits for the next call.
    std::vector<std::string> newLines();

    // Gives the user's log settings back now and removes the private file;
    // the tap reads nothing more.
    void restore();

private:
    int32_t savedFilter_ = 5;
    std::string savedFile_;
    std::string path_;
    uint64_t offset_ = 0;
    bool tapped_ = false;  // the private file is in use
    bool seesLevel_ = false;
};

}  // namespace cnactl
