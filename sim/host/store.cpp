#include "host/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>

#include "host/flash_image.h"
#include "host/model_io.h"

namespace sim {
namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string errnoText(int error) { return std::strerror(error); }

bool readAll(int fd, std::string* out, size_t limit) {
    out->clear();
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(chunk, static_cast<size_t>(n));
        if (out->size() > limit) return true;  // the caller refuses it by size
    }
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool laterThan(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Holds an exclusive flock on the lock file for its lifetime.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644)) {
        if (!fd_.valid()) {
            error_ = errno;
            return;
        }
        int rc;
        do {
            rc = ::flock(fd_.get(), LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        held_ = rc == 0;
        if (!held_) error_ = errno;
    }
    bool held() const { return held_; }
    int error() const { return error_; }

private:
    Fd fd_;
    bool held_ = false;
    int error_ = 0;
};

std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes `text` beside `target` and renames it over. `previous` is the
// replaced file's state (null when there is none): its mode is kept, and
// the new file's modification time is made strictly later than its own.
StoreResult commitText(const std::string& target, const std::string& text, const struct stat* previous) {
    static std::atomic<unsigned> counter{0};
    std::string temp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    mode_t mode = previous != nullptr ? (previous->st_mode & 0777) : 0644;
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd.valid()) return {StoreStatus::WriteFailed, "cannot create " + temp + ": " + errnoText(errno)};
    bool ok = writeAll(fd.get(), text) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
    struct stat mine {};
    if (ok && previous != nullptr && ::fstat(fd.get(), &mine) == 0 && !laterThan(mine.st_mtim, previous->st_mtim)) {
        struct timespec times[2];
        times[0].tv_nsec = UTIME_OMIT;
        times[1] = previous->st_mtim;
        if (++times[1].tv_nsec >= 1000000000L) {
            times[1].tv_nsec = 0;
            ++times[1].tv_sec;
        }
        ok = ::futimens(fd.get(), times) == 0;
    }
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return {StoreStatus::WriteFailed, "cannot write " + target + ": " + errnoText(error)};
    }
    Fd dir(::open(parentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return {};
}

bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    std::string parent = parentOf(path);
    if (parent != path && parent != "." && parent != "/" && !makeDirectories(parent)) return false;
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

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
    Identity now{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                 static_cast<unsigned long long>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                 info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
    if (cached_ && now == cachedIdentity_) {
        *snapshot = cachedSnapshot_;
        return cachedFailure_;
    }
    return load(snapshot);
}

StoreResult HostStore::load(std::shared_ptr<const Snapshot>* snapshot) {
    Fd fd(::open(modelPath().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        cached_ = false;
        if (errno == ENOENT) return missing(directory_, modelPath());
        return {StoreStatus::Unreadable, "cannot open " + modelPath() + ": " + errnoText(errno)};
    }
    struct stat info {};
    std::string text;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || !readAll(fd.get(), &text, kMaxModelBytes)) {
        cached_ = false;
        return {StoreStatus::Unreadable, "cannot read " + modelPath()};
    }
    cachedIdentity_ = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                       static_cast<unsigned long long>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec,
                       info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
    cached_ = true;
    Host host;
    std::string error;
    if (!readModel(text, &host, &error)) {
        cachedSnapshot_.reset();
        cachedFailure_ = {StoreStatus::Malformed, modelPath() + ": " + error};
    } else {
        cachedSnapshot_ = std::make_shared<const Snapshot>(std::move(host));
        cachedFailure_ = {};
    }
    *snapshot = cachedSnapshot_;
    return cachedFailure_;
}

StoreResult HostStore::update(const Change& change) {
    ExclusiveLock lock(lockPath());
    if (!lock.held()) {
        struct stat info {};
        if (::stat(directory_.c_str(), &info) != 0) return missing(directory_, modelPath());
        return {StoreStatus::LockFailed, "cannot lock " + lockPath() + ": " + errnoText(lock.error())};
    }
    Fd fd(::open(modelPath().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return missing(directory_, modelPath());
    struct stat previous {};
    std::string text;
    if (::fstat(fd.get(), &previous) != 0 || !readAll(fd.get(), &text, kMaxModelBytes))
        return {StoreStatus::Unreadable, "cannot read " + modelPath()};
    Host host;
    std::string reason;
    // A file that does not read is never overwritten: the change is refused.
    if (!readModel(text, &host, &reason)) return {StoreStatus::Malformed, modelPath() + ": " + reason};
    if (!change(host, &reason)) return {StoreStatus::Refused, reason};
    host.generation = host.generation + 1;
    if (!validateModel(host, &reason)) return {StoreStatus::Refused, reason};
    StoreResult result = commitText(modelPath(), writeModel(host), &previous);
    std::lock_guard<std::mutex> guard(mutex_);
    cached_ = false;
    return result;
}

StoreResult HostStore::create(const std::string& directory, const Host& host, bool replace) {
    std::string reason;
    if (!validateModel(host, &reason)) return {StoreStatus::Refused, reason};
    if (!makeDirectories(directory))
        return {StoreStatus::WriteFailed, "cannot create the directory " + directory + ": " + errnoText(errno)};
    ExclusiveLock lock(directory + "/" + kLockFileName);
    if (!lock.held()) return {StoreStatus::LockFailed, "cannot lock " + directory + "/" + kLockFileName};
    std::string model = directory + "/" + kModelFileName;
    struct stat previous {};
    bool exists = ::stat(model.c_str(), &previous) == 0;
    if (exists && !replace) return {StoreStatus::Exists, directory + " already holds a machine"};
    Host copy = host;
    if (exists) {
        // Keep the generation rising across a replacement, for readers that
        // compare it.
        std::string old;
        Fd fd(::open(model.c_str(), O_RDONLY | O_CLOEXEC));
        Host oldHost;
        std::string ignored;
        if (fd.valid() && readAll(fd.get(), &old, kMaxModelBytes) && readModel(old, &oldHost, &ignored))
            copy.generation = std::max(copy.generation, oldHost.generation + 1);
    }
    for (Adapter& adapter : copy.adapters)
        if (adapter.flashImage.empty()) adapter.flashImage = flashFileName(adapter);
    StoreResult result = commitText(model, writeModel(copy), exists ? &previous : nullptr);
    if (!result.ok()) return result;
    // The adapters' flash is made with the machine; a replaced machine gets
    // fresh flash, since its adapters may be others.
    return generateMissingFlash(directory, copy, true);
}

StoreResult replaceFileAtomically(const std::string& path, const std::string& bytes) {
    struct stat previous {};
    bool exists = ::stat(path.c_str(), &previous) == 0;
    return commitText(path, bytes, exists ? &previous : nullptr);
}

StoreResult withMachineLock(const std::string& directory, const std::function<StoreResult()>& work) {
    ExclusiveLock lock(directory + "/" + kLockFileName);
    if (!lock.held()) return {StoreStatus::LockFailed, "cannot lock " + directory + "/" + kLockFileName};
    return work();
}

std::shared_ptr<HostStore> storeFor(const std::string& directory) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<HostStore>> stores;
    std::lock_guard<std::mutex> guard(mutex);
    auto& store = stores[directory];
    if (!store) store = std::make_shared<HostStore>(directory);
    return store;
}

}  // namespace sim
