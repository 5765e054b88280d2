// Small whole files that several processes share: reading one whole,
// writing all of a text, an exclusive lock held on a lock file, and the
// replacement of a file that leaves its readers either the old content or
// the new one, never a mix.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hostio/unique_fd.h"

namespace hostio {

// The content of an open file, read from its start. Reading stops once more
// than `limit` bytes came (the caller refuses such a file by its size).
bool readWholeFile(int fd, std::string* content, size_t limit = SIZE_MAX);

// The whole content of the file at `path` (opened read-only).
bool readWholeFile(const std::string& path, std::string* content);

// Writes all of `data` at the file's offset.
bool writeAll(int fd, std::string_view data);

// The directory part of `path`: "." when it has none, "/" for the root.
std::string parentDirectory(const std::string& path);

// Makes the directory's entries (a rename into it) durable.
void syncDirectory(const std::string& directory);

// An exclusive flock on `lockPath` (created if missing), held for the
// object's lifetime. held() is false when the lock file cannot be opened or
// locked; error() then holds the errno.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const std::string& lockPath);
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    bool held() const { return fd_.valid(); }
    int error() const { return error_; }

private:
    UniqueFd fd_;
    int error_ = 0;
};

// How a replacement went: the step that failed (Done when none), its errno,
// and the temporary file it made (removed again after a failure).
struct Replacement {
    enum class Step { Done, CreateTemp, WriteTemp, Prepare, Rename };
    Step failed = Step::Done;
    int error = 0;
    std::string tempPath;
    bool ok() const { return failed == Step::Done; }
};

// Replaces the file at `target` in one step for its readers: `content` goes
// to a new file beside it, created with `mode`; `prepare` may then adjust
// the open new file (its owner, mode or times; false fails the step); the
// new file is synced and renamed over `target`, and the directory synced.
// After a failure `target` is as it was.
using PrepareReplacement = std::function<bool(int fd)>;
Replacement replaceAtomically(const std::string& target, std::string_view content, mode_t mode,
                              const PrepareReplacement& prepare);

}  // namespace hostio
