// Small whole files that several processes read and rewrite: reading one
// whole, replacing its content so that a crash leaves either the old or the
// new file, and an exclusive lock held on a sibling lock file.
#pragma once

#include <string>
#include <string_view>

#include "hostio/files.h"
#include "hostio/unique_fd.h"
#include "platform/file_trust.h"

namespace cna {

namespace platform {

// A file descriptor closed when the object goes away.
using UniqueFd = hostio::UniqueFd;

// Opens an existing file for reading and writing; *error gets errno on
// failure. `noFollow` refuses a symbolic link as the last component.
UniqueFd openExistingReadWrite(const std::string& path, bool noFollow, int* error);

// readWholeFile(fd, content): the whole content of an open file, read from
// its start; readWholeFile(path, content): of the file at `path`.
using hostio::readWholeFile;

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

// An exclusive flock on a lock file (created if missing), held for the
// object's lifetime; held() is false when the lock file cannot be opened.
using ExclusiveFileLock = hostio::ExclusiveFileLock;

}  // namespace platform

}  // namespace cna
