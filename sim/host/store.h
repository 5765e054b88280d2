// The machine directory: the machine file, its lock file, and the rules by
// which several processes share them.
//
// - A change is a read-modify-write under an exclusive lock on the lock
//   file; the new text goes to a temporary file in the same directory and
//   is renamed over the machine file, so a reader sees the old machine or
//   the new one, never half of either.
// - Readers take no lock: they read whichever file the name points at.
// - A process keeps the last snapshot it parsed and reuses it while the
//   file's identity (device, inode, size, modification time) is unchanged.
//   Every commit gives the file a new identity (a new inode, and a
//   modification time strictly later than the one before), so one stat per
//   call is enough to never serve a stale machine.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/snapshot.h"

namespace sim {

constexpr const char* kModelFileName = "machine.txt";
constexpr const char* kLockFileName = "machine.lock";

enum class StoreStatus {
    Ok,
    NoDirectory,  // the machine directory does not exist
    NoMachine,    // the directory holds no machine file
    Unreadable,   // the file cannot be read
    Malformed,    // the file is not a valid machine (or from a newer version)
    LockFailed,
    WriteFailed,
    Refused,  // the change itself declined (its reason in the message)
    Exists,   // create: the directory already holds a machine
};

struct StoreResult {
    StoreStatus status = StoreStatus::Ok;
    std::string message;
    bool ok() const { return status == StoreStatus::Ok; }
};

class HostStore {
public:
    explicit HostStore(std::string directory);
    HostStore(const HostStore&) = delete;
    HostStore& operator=(const HostStore&) = delete;

    const std::string& directory() const { return directory_; }
    std::string modelPath() const;
    std::string lockPath() const;

    // The machine as committed now.
    StoreResult current(std::shared_ptr<const Snapshot>* snapshot);

    // Applies `change` to the newest machine and commits the result as one
    // step. `change` returns false (with a reason) to leave the machine as
    // it was. The generation counter goes up by one per commit.
    using Change = std::function<bool(Host& host, std::string* reason)>;
    StoreResult update(const Change& change);

    // Writes a new machine into `directory`, creating the directory if
    // needed. An existing machine is kept unless `replace`.
    static StoreResult create(const std::string& directory, const Host& host, bool replace);

    // How often a reader parsed the machine file (all stores of this copy
    // of the simulator); for measurements.
    static uint64_t snapshotParseCount();

private:
    struct Identity {
        unsigned long long device = 0, inode = 0, size = 0;
        long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        bool operator==(const Identity& o) const {
            return device == o.device && inode == o.inode && size == o.size && mtimeSec == o.mtimeSec &&
                   mtimeNsec == o.mtimeNsec && ctimeSec == o.ctimeSec && ctimeNsec == o.ctimeNsec;
        }
    };

    std::string directory_;
    std::mutex mutex_;
    bool cached_ = false;
    Identity cachedIdentity_;
    std::shared_ptr<const Snapshot> cachedSnapshot_;
    StoreResult cachedFailure_;

    StoreResult load(std::shared_ptr<const Snapshot>* snapshot);
};

// Writes `bytes` to `path` through a temporary file in the same directory
// that is synced and renamed over it: a reader sees the old file or the new.
StoreResult replaceFileAtomically(const std::string& path, const std::string& bytes);

// Runs `work` while holding the exclusive lock of the machine in `directory`.
StoreResult withMachineLock(const std::string& directory, const std::function<StoreResult()>& work);

// The store of a directory, shared by every thread of the process.
std::shared_ptr<HostStore> storeFor(const std::string& directory);

}  // namespace sim
