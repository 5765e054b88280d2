/*
 * Judges files and directories by owner and write bits, with ownershipFault as the shared rule.
 * The two predicates reduce its answer to a bool, while untrustedProgramReason passes its text on,
 * null meaning no objection.
 */
#include "platform/file_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace cna {

namespace platform {
namespace {

// Owned by root or by us, and writable by nobody else.
const char* ownershipFault(const struct stat& info) {
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) return "not owned by root or the effective user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by group or others";
    return nullptr;
}

}  // namespace

bool isPrivateRegularFile(int fd) {
    struct stat info {};
    // Asking the descriptor ties the answer to the file already open, even if its path is renamed
    // meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ownershipFault(info) == nullptr;
}

bool isTrustedDirectory(const std::string& path) {
    struct stat info {};
    // lstat does not follow a final link, so a link to a directory fails S_ISDIR.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return ownershipFault(info) == nullptr;
}

const char* untrustedProgramReason(const char* path) {
    if (path[0] != '/') return "not an absolute path";
    char real[PATH_MAX];
    if (::realpath(path, real) == nullptr) return "cannot be resolved";
    struct stat file {};
    if (::stat(real, &file) != 0 || !S_ISREG(file.st_mode)) return "not a regular file";
    if ((file.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return "not executable";
    if (const char* fault = ownershipFault(file)) return fault;
    char* slash = std::strrchr(real, '/');
    // "/bin/x" is cut to "/bin", but "/x" must keep its slash, since stat fails on an empty path.
    if (slash == real)
        slash[1] = '\0';
    else
        *slash = '\0';
    struct stat directory {};
    if (::stat(real, &directory) != 0 || !S_ISDIR(directory.st_mode)) return "its directory cannot be read";
    return ownershipFault(directory);
}

}  // namespace platform

}  // namespace cna
