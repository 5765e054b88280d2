#include "platform/file_store.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace cna {

namespace platform {
namespace {

bool writeAll(int fd, std::string_view content, off_t offset) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::pwrite(fd, content.data() + done, content.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new file next to `target`, exclusively created; *error holds errno.
UniqueFd createTempNextTo(const std::string& target, std::string* tempPath, int* error) {
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
        int fd = ::open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return UniqueFd(fd);
        *error = errno;
        if (errno != EEXIST) break;
    }
    return UniqueFd();
}

void syncDirectory(const std::string& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

ReplaceResult overwriteInPlace(const std::string& target, std::string_view content) {
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid() || !writeAll(fd.get(), content, 0)) return ReplaceResult::TargetWriteFailed;
    if (::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0) return ReplaceResult::TruncateFailed;
    if (::fsync(fd.get()) != 0) return ReplaceResult::TargetWriteFailed;
    return ReplaceResult::Ok;
}

// Gives the temporary file the old file's owner, group and mode; false
// when the owner cannot be kept (we are not allowed to give it away).
bool takeOverAttributes(int fd, const struct stat& old) {
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return false;
    if ((mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool isDirectoryPermissionError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd openExistingReadWrite(const std::string& path, bool noFollow, int* error) {
    int flags = O_RDWR | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && error != nullptr) *error = errno;
    return UniqueFd(fd);
}

bool readWholeFile(int fd, std::string* content) {
    content->clear();
    char chunk[65536];
    off_t offset = 0;
    for (;;) {
        ssize_t n = ::pread(fd, chunk, sizeof chunk, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content->append(chunk, static_cast<size_t>(n));
        offset += n;
    }
}

bool readWholeFile(const std::string& path, std::string* content) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.valid() && readWholeFile(fd.get(), content);
}

bool isPrivateRegularFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return path;
    return buffer;
}

ReplaceResult replaceFileContent(const std::string& path, std::string_view content) {
    std::string target = resolvedPath(path);
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return ReplaceResult::TargetWriteFailed;

    std::string tempPath;
    int error = 0;
    UniqueFd temp = createTempNextTo(target, &tempPath, &error);
    if (!temp.valid()) {
        if (isDirectoryPermissionError(error)) return overwriteInPlace(target, content);
        return ReplaceResult::TempWriteFailed;
    }
    if (!writeAll(temp.get(), content, 0) || ::fsync(temp.get()) != 0) {
        ::unlink(tempPath.c_str());
        return ReplaceResult::TempWriteFailed;
    }
    if (!takeOverAttributes(temp.get(), old)) {
        ::unlink(tempPath.c_str());
        return overwriteInPlace(target, content);
    }
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return ReplaceResult::TargetWriteFailed;
    }
    syncDirectory(directoryOf(target));
    return ReplaceResult::Ok;
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath) {
    // Read-only is enough for flock, so a lock file made by another user
    // still serves everyone who can read it.
    UniqueFd fd(::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) return;
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) fd_ = std::move(fd);
}

}  // namespace platform

}  // namespace cna
