/*
 * Keeps one machine file per directory and hands out shared, immutable snapshots of it. Readers go
 * through current(), which reparses only when the file's identity has changed. Writers hold an
 * exclusive lock file while they read, change, validate and replace the model, so concurrent
 * updates do not lose each other's work. Replacement goes through an atomic rename with a strictly
 * later modification time, which is what lets cached readers notice it.
 */
#include "host/store.h"

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "host/flash_image.h"
#include "host/model_io.h"
#include "hostio/files.h"

namespace sim {

namespace {

// Parses of the machine file into a reader's snapshot, in this copy of the
// simulator code; for measurements.
std::atomic<uint64_t> gSnapshotParses{0};

}  // namespace

// Relaxed order is enough, since the counter guards no other data.
uint64_t HostStore::snapshotParseCount() { return gSnapshotParses.load(std::memory_order_relaxed); }

namespace {

// A failed step that set no errno must not read "Success".
std::string errnoText(int error) { return error != 0 ? std::strerror(error) : "the step failed without a reason"; }

bool laterThan(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Writes `text` beside `target` and renames it over. `previous` is the
// replaced file's state (null when there is none): its mode is kept, and
// the new file's modification time is made strictly later than its own.
StoreResult commitText(const std::string& target, const std::string& text, const struct stat* previous) {
    mode_t mode = previous != nullptr ? (previous->st_mode & 0777) : 0644;
    hostio::Replacement replaced = hostio::replaceAtomically(target, text, mode, [&](int fd) {
        // Sets the mode explicitly because the umask can take bits away from the mode given at
        // creation.
        if (::fchmod(fd, mode) != 0) return false;
        struct stat mine {};
        // Nothing to adjust without a previous file or when the clock has already moved on; a
        // failed fstat does not stop the write either.
        if (previous == nullptr || ::fstat(fd, &mine) != 0 || laterThan(mine.st_mtim, previous->st_mtim)) return true;
        struct timespec times[2];
        // Leaves the access time alone; only the modification time is set.
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = previous->st_mtim;
        // One nanosecond past the old time, with a carry: 999999999 becomes 0 in the next second.
        if (++times[1].tv_nsec >= 1000000000L) {
            times[1].tv_nsec = 0;
            ++times[1].tv_sec;
        }
        return ::futimens(fd, times) == 0;
    });
    if (replaced.failed == hostio::Replacement::Step::CreateTemp)
        return {StoreStatus::WriteFailed, "cannot create " + replaced.tempPath + ": " + errnoText(replaced.error)};
    if (!replaced.ok()) return {StoreStatus::WriteFailed, "cannot write " + target + ": " + errnoText(replaced.error)};
    return {};
}

// False with the reason when `path` is no directory and cannot be made one.
bool makeDirectories(const std::string& path, std::string* reason) {
    if (path.empty()) {
        *reason = "no directory named";
        return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        *reason = path + " is a file, not a directory";
        return false;
    }
    std::string parent = hostio::parentDirectory(path);
    // Makes the parents first, by recursion that ends at an existing directory, at "." or "/", or
    // where a path is its own parent.
    if (parent != path && parent != "." && parent != "/" && !makeDirectories(parent, reason)) return false;
    // EEXIST is accepted because another process may have made the directory since the stat above.
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    *reason = path + ": " + errnoText(errno);
    return false;
}

// Tells a missing directory from a directory without a model file, so the caller can report which
// one it is.
StoreResult missing(const std::string& directory, const std::string& model) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {StoreStatus::NoDirectory, "the machine directory " + directory + " does not exist"};
    return {StoreStatus::NoMachine, directory + " holds no machine (" + model + " is missing)"};
}

}  // namespace

HostStore::HostStore(std::string directory) : directory_(std::move(directory)) {}

std::string HostStore::modelPath() const { return directory_ + "/" + kModelFileName; }
std::string HostStore::lockPath() const { return directory_ + "/" + kLockFileName; }

StoreResult HostStore::current(std::shared_ptr<const Snapshot>* snapshot) {
    std::lock_guard<std::mutex> guard(mutex_);
    struct stat info {};
    if (::stat(modelPath().c_str(), &info) != 0) {
        cached_ = false;
        if (errno == ENOENT || errno == ENOTDIR) return missing(directory_, modelPath());
        return {StoreStatus::Unreadable, "cannot read " + modelPath() + ": " + errnoText(errno)};
    }
    // Device and inode change when a new file is renamed into place; size and both times also
    // reveal an edit made within the same file.
    Identity now{static_cast<unsigned long long>(info.st_dev),
                 static_cast<unsigned long long>(info.st_ino),
                 static_cast<unsigned long long>(info.st_size),
                 info.st_mtim.tv_sec,
                 info.st_mtim.tv_nsec,
                 info.st_ctim.tv_sec,
                 info.st_ctim.tv_nsec};
    // A hit repeats a cached parse failure too, with a null snapshot, so a malformed file is not
    // parsed again until it changes.
    if (cached_ && now == cachedIdentity_) {
        *snapshot = cachedSnapshot_;
        return cachedFailure_;
    }
    return load(snapshot);
}

// Runs with mutex_ held by current(), since it rewrites the cache fields.
StoreResult HostStore::load(std::shared_ptr<const Snapshot>* snapshot) {
    hostio::UniqueFd fd(::open(modelPath().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        cached_ = false;
        if (errno == ENOENT) return missing(directory_, modelPath());
        return {StoreStatus::Unreadable, "cannot open " + modelPath() + ": " + errnoText(errno)};
    }
    struct stat info {};
    std::string text;
    // The identity is taken from the open descriptor, not from the stat in current(), so it
    // belongs to the very file whose text is read even if a rename came in between.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !hostio::readWholeFile(fd.get(), &text, kMaxModelBytes)) {
        cached_ = false;
        return {StoreStatus::Unreadable, "cannot read " + modelPath() + " (not a readable file of at most 16 MiB)"};
    }
    cachedIdentity_ = {static_cast<unsigned long long>(info.st_dev),
                       static_cast<unsigned long long>(info.st_ino),
                       static_cast<unsigned long long>(info.st_size),
                       info.st_mtim.tv_sec,
                       info.st_mtim.tv_nsec,
                       info.st_ctim.tv_sec,
                       info.st_ctim.tv_nsec};
    // Set before parsing, so that a malformed result is cached as well; failures to open or read
    // are not, and are tried again on the next call.
    cached_ = true;
    Host host;
    std::string error;
    gSnapshotParses.fetch_add(1, std::memory_order_relaxed);
    if (!readModel(text, &host, &error)) {
        cachedSnapshot_.reset();
        cachedFailure_ = {StoreStatus::Malformed, modelPath() + ": " + error};
    } else {
        // Readers still holding the earlier snapshot keep it alive through their own shared_ptr.
        cachedSnapshot_ = std::make_shared<const Snapshot>(std::move(host));
        cachedFailure_ = {};
    }
    *snapshot = cachedSnapshot_;
    return cachedFailure_;
}

// The file lock is held from the read to the rename. mutex_ is taken only at the end, so readers
// in this process are not held up while the change runs.
StoreResult HostStore::update(const Change& change) {
    hostio::ExclusiveFileLock lock(lockPath());
    if (!lock.held()) {
        struct stat info {};
        if (::stat(directory_.c_str(), &info) != 0) return missing(directory_, modelPath());
        return {StoreStatus::LockFailed, "cannot lock " + lockPath() + ": " + errnoText(lock.error())};
    }
    hostio::UniqueFd fd(::open(modelPath().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return missing(directory_, modelPath());
    struct stat previous {};
    std::string text;
    if (::fstat(fd.get(), &previous) != 0 || !hostio::readWholeFile(fd.get(), &text, kMaxModelBytes))
        return {StoreStatus::Unreadable, "cannot read " + modelPath() + " (not a readable file of at most 16 MiB)"};
    Host host;
    std::string reason;
    // A file that does not read is never overwritten: the change is refused.
    if (!readModel(text, &host, &reason)) return {StoreStatus::Malformed, modelPath() + ": " + reason};
    if (!change(host, &reason)) return {StoreStatus::Refused, reason};
    // Raised after the change and before validation, so the check covers exactly what is written.
    host.generation = host.generation + 1;
    if (!validateModel(host, &reason)) return {StoreStatus::Refused, reason};
    StoreResult result = commitText(modelPath(), writeModel(host), &previous);
    std::lock_guard<std::mutex> guard(mutex_);
    // Drops the cache even when the write failed; the next current() then reads the file afresh.
    cached_ = false;
    return result;
}

StoreResult HostStore::create(const std::string& directory, const Host& host, bool replace) {
    std::string reason;
    // Checked first, so that an invalid model leaves nothing on disk. The directory must then
    // exist before the lock, whose file lies inside it.
    if (!validateModel(host, &reason)) return {StoreStatus::Refused, reason};
    if (std::string why; !makeDirectories(directory, &why))
        return {StoreStatus::WriteFailed, "cannot create the directory " + directory + ": " + why};
    hostio::ExclusiveFileLock lock(directory + "/" + kLockFileName);
    if (!lock.held()) return {StoreStatus::LockFailed, "cannot lock " + directory + "/" + kLockFileName};
    std::string model = directory + "/" + kModelFileName;
    struct stat previous {};
    // Looked up under the lock, so two creators cannot both find the place empty.
    bool exists = ::stat(model.c_str(), &previous) == 0;
    if (exists && !replace) return {StoreStatus::Exists, directory + " already holds a machine"};
    Host copy = host;
    if (exists) {
        // Keep the generation rising across a replacement, for readers that
        // compare it.
        std::string old;
        hostio::UniqueFd fd(::open(model.c_str(), O_RDONLY | O_CLOEXEC));
        Host oldHost;
        std::string ignored;
        // With a new host at generation 1 and an old file at 7, the copy gets 8. An old file that
        // cannot be read or parsed does not prevent the replacement; the host's own generation is
        // then used.
        if (fd.valid() && hostio::readWholeFile(fd.get(), &old, kMaxModelBytes) && readModel(old, &oldHost, &ignored))
            copy.generation = std::max(copy.generation, oldHost.generation + 1);
    }
    // Names are settled before the model is written, so the file and the flash images made below
    // use the same ones.
    for (Adapter& adapter : copy.adapters)
        if (adapter.flashImage.empty()) adapter.flashImage = flashFileName(adapter);
    StoreResult result = commitText(model, writeModel(copy), exists ? &previous : nullptr);
    if (!result.ok()) return result;
    // The adapters' flash is made with the machine; a replaced machine gets
    // fresh flash, since its adapters may be others.
    return generateMissingFlash(directory, copy, true);
}

// Takes no lock itself; callers that need one can run it inside withMachineLock().
StoreResult replaceFileAtomically(const std::string& path, const std::string& bytes) {
    struct stat previous {};
    bool exists = ::stat(path.c_str(), &previous) == 0;
    return commitText(path, bytes, exists ? &previous : nullptr);
}

StoreResult withMachineLock(const std::string& directory, const std::function<StoreResult()>& work) {
    hostio::ExclusiveFileLock lock(directory + "/" + kLockFileName);
    if (!lock.held()) return {StoreStatus::LockFailed, "cannot lock " + directory + "/" + kLockFileName};
    // The lock is released only after work() has returned.
    return work();
}

// Gives the whole process one store, and so one cache, per directory string. Two spellings of the
// same directory get separate stores. Entries are not removed, so a store lives until the process
// ends.
std::shared_ptr<HostStore> storeFor(const std::string& directory) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<HostStore>> stores;
    std::lock_guard<std::mutex> guard(mutex);
    auto& store = stores[directory];
    if (!store) store = std::make_shared<HostStore>(directory);
    return store;
}

}  // namespace sim
