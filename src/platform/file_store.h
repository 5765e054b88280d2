// Small whole files that several processes read and rewrite: reading one
// whole, replacing its content so that a crash leaves either the old or the
// new file, and an exclusive lock held on a sibling lock file.
#pragma once

#include <string>
#include <string_view>

namespace cna {

namespace platform {

// A file descriptor closed when the object goes away.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Opens an existing file for reading and writing; *error gets errno on
// failure. `noFollow` refuses a symbolic link as the last component.
UniqueFd openExistingReadWrite(const std::string& path, bool noFollow, int* error);

// The whole content of an open file, read from its start.
bool readWholeFile(int fd, std::string* content);

// The whole content of the file at `path` (opened read-only).
bool readWholeFile(const std::string& path, std::string* content);

// True when the open file is a regular file owned by the effective user or
// by root that neither its group nor others can write.
bool isPrivateRegularFile(int fd);

enum class ReplaceResult {
    Ok,
    TempWriteFailed,    // the new content could not be written aside
    TargetWriteFailed,  // the file itself could not be replaced or overwritten
    TruncateFailed,     // overwritten in place, but not cut to the new length
};

// Replaces the content of the existing file at `path` (a symbolic link is
// followed to its target). The new content goes to a temporary file in the
// same directory that takes the old file's owner, group and mode, is synced,
// and is renamed over the old file; the directory is synced after. When no
// temporary file can be made there (a directory we may not write), or the
// old owner cannot be kept, the file is overwritten in place and then cut
// to the new length; it is never cut to zero first.
ReplaceResult replaceFileContent(const std::string& path, std::string_view content);

// The path with symbolic links resolved; the path itself when it cannot be
// resolved.
std::string resolvedPath(const std::string& path);

// An exclusive flock on `lockPath` (created if missing), held for the
// object's lifetime. held() is false when the lock file cannot be opened.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const std::string& lockPath);
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    bool held() const { return fd_.valid(); }

private:
    UniqueFd fd_;
};

}  // namespace platform

}  // namespace cna
