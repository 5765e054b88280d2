// Whether a file or directory may be trusted with what the library takes
// from it (a setting, a lock, a program it runs with the caller's rights):
// only the effective user or root can have put it there or changed it. That
// is, it is owned by the effective user or by root, and neither its group
// nor others can write it.
#pragma once

#include <string>

namespace cna {

namespace platform {

// The open file is a regular file that only the effective user or root can
// have written.
bool isPrivateRegularFile(int fd);

// `path` is a directory itself (not a symbolic link to one) in which only
// the effective user or root can add, remove or rename entries.
bool isTrustedDirectory(const std::string& path);

// Why the program at `path` must not be run, in words, or null when it may:
// it must be an absolute path that resolves to a regular executable file
// that only the effective user or root can have written, in a directory
// where only they can replace it.
const char* untrustedProgramReason(const char* path);

}  // namespace platform

}  // namespace cna
