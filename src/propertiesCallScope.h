// The per-call snapshot of the properties file.
#pragma once

namespace cna {

// One snapshot of the file per export call. An export that touches the
// properties file opens a PropertiesCallScope first; every accessor reached from
// inside it (nested exports included) reads one parse of the file, and
// writes update the file and the snapshot together. The snapshot ends with
// the outermost scope, so the next call sees the file as it is then.
// Snapshots belong to one thread.
class PropertiesCallScope {
public:
    PropertiesCallScope();
    ~PropertiesCallScope();
    PropertiesCallScope(const PropertiesCallScope&) = delete;
    PropertiesCallScope& operator=(const PropertiesCallScope&) = delete;
};

}  // namespace cna
