/*
 * Rewrites a file through a temporary one and a rename, with overwriting in place as the fallback.
 * replaceFileContent resolves links, records the old attributes, lets takeOverAttributes apply
 * them before the rename, and picks the result from the step that failed.
 */
#include "platform/file_store.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace cna {

namespace platform {
namespace {

ReplaceResult overwriteInPlace(const std::string& target, std::string_view content) {
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid() || !hostio::writeAll(fd.get(), content)) return ReplaceResult::TargetWriteFailed;
    // Cutting comes after writing: 10 bytes over an old 25 leave a tail of 15, removed here.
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
    // The mode is set after the owner because fchown may clear the set-user-ID and set-group-ID
    // bits.
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool isDirectoryPermissionError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

UniqueFd openExistingReadWrite(const std::string& path, bool noFollow, int* error) {
    int flags = O_RDWR | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && error != nullptr) *error = errno;
    return UniqueFd(fd);
}

std::string resolvedPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return path;
    return buffer;
}

ReplaceResult replaceFileContent(const std::string& path, std::string_view content) {
    // Renaming over a symbolic link would replace the link itself, so the work is done on its
    // target.
    std::string target = resolvedPath(path);
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return ReplaceResult::TargetWriteFailed;

    using Step = hostio::Replacement::Step;
    hostio::Replacement replaced =
        hostio::replaceAtomically(target, content, 0600, [&](int fd) { return takeOverAttributes(fd, old); });
    switch (replaced.failed) {
    case Step::Done:
        return ReplaceResult::Ok;
    case Step::CreateTemp:
        // A directory that refuses new entries may still hold a writable file. Other errors, such
        // as a full disk, leave the old content untouched.
        if (isDirectoryPermissionError(replaced.error)) return overwriteInPlace(target, content);
        return ReplaceResult::TempWriteFailed;
    case Step::WriteTemp:
        return ReplaceResult::TempWriteFailed;
    case Step::Prepare:
        // The target is still the old file here, and overwriting keeps its owner.
        return overwriteInPlace(target, content);
    case Step::Rename:
        return ReplaceResult::TargetWriteFailed;
    }
    return ReplaceResult::TargetWriteFailed;
}

}  // namespace platform

}  // namespace cna
