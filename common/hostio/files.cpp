/*
 * Works on whole files through raw descriptors, retrying reads, writes and lock waits that a
 * signal interrupts. A replacement runs the helpers in a fixed order: a fresh temporary beside the
 * target, the full write, the caller's adjustment, a sync, the rename and a sync of the directory.
 * It takes no lock itself, so a caller that reads, changes and writes back has to hold the lock
 * across the whole sequence.
 */
#include "hostio/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace hostio {
namespace {

// A new file next to `target`, created exclusively; a name another process
// took meanwhile is skipped.
UniqueFd createTempNextTo(const std::string& target, mode_t mode, std::string* tempPath, int* error) {
    // The process id keeps the names of different processes apart, the counter those of threads
    // and successive calls.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
        int fd = ::open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) return UniqueFd(fd);
        *error = errno;
        // Only a taken name is worth another try; after 100 of them the caller gets EEXIST.
        if (errno != EEXIST) break;
    }
    return UniqueFd();
}

}  // namespace

bool readWholeFile(int fd, std::string* content, size_t limit) {
    content->clear();
    char chunk[65536];
    off_t offset = 0;
    for (;;) {
        // Reading at an explicit offset starts at byte 0 wherever the descriptor's position is,
        // and leaves that position alone.
        ssize_t n = ::pread(fd, chunk, sizeof chunk, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content->append(chunk, static_cast<size_t>(n));
        // Still true: with a limit of 100000, a larger file can give 131072 bytes, two full
        // chunks.
        if (content->size() > limit) return true;
        offset += n;
    }
}

bool readWholeFile(const std::string& path, std::string* content) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.valid() && readWholeFile(fd.get(), content);
}

bool writeAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, or the loop could spin without progress.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string parentDirectory(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void syncDirectory(const std::string& directory) {
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath) {
    // Read-only is enough for flock, so a lock file made by another user
    // still serves everyone who can read it.
    UniqueFd fd(::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) {
        error_ = errno;
        return;
    }
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        fd_ = std::move(fd);
    else
        error_ = errno;
}

Replacement replaceAtomically(const std::string& target, std::string_view content, mode_t mode,
                              const PrepareReplacement& prepare) {
    Replacement result;
    UniqueFd temp = createTempNextTo(target, mode, &result.tempPath, &result.error);
    if (!temp.valid()) {
        result.failed = Replacement::Step::CreateTemp;
        return result;
    }
    auto fail = [&](Replacement::Step step) {
        result.failed = step;
        // Saved before the unlink, which may overwrite errno; a `prepare` that returns false
        // should therefore leave its reason there.
        result.error = errno;
        ::unlink(result.tempPath.c_str());
        return result;
    };
    if (!writeAll(temp.get(), content)) return fail(Replacement::Step::WriteTemp);
    if (prepare && !prepare(temp.get())) return fail(Replacement::Step::Prepare);
    // Synced before the rename, so that a crash cannot leave the target's name on content that
    // never reached the disk.
    if (::fsync(temp.get()) != 0) return fail(Replacement::Step::WriteTemp);
    if (::rename(result.tempPath.c_str(), target.c_str()) != 0) return fail(Replacement::Step::Rename);
    syncDirectory(parentDirectory(target));
    return result;
}

}  // namespace hostio
