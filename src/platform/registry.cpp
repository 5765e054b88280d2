/*
 * Answers registry reads from the simulated machine's parsed tree, with Win32 error codes as
 * results. openLocalMachineKey takes the current snapshot and resolves the path in it. The key it
 * hands out holds that snapshot, and openSubKey passes it on to the keys below, so one chain of
 * keys reads one state of the machine. readText and the pointer-returning overload reduce the
 * codes to a result or nothing.
 */
#include "platform/registry.h"

#include <exception>

#include "host/registry_view.h"
#include "platform/guarded_call.h"
#include "platform/os_facts.h"
#include "platform/simulated_host.h"

namespace cna {

namespace platform::registry {
namespace {

template <typename Body>
long guardedCall(Body body) noexcept {
    return platform::guardedCall(static_cast<long>(kOutOfMemory), body);
}

// A key of the simulated registry; it keeps the snapshot it came from.
class SimulatedKey : public Key {
public:
    SimulatedKey(std::shared_ptr<const sim::Snapshot> snapshot, const sim::RegKey* key)
        : snapshot_(std::move(snapshot)), key_(key) {}

    // The value is assembled in a local and moved out last, so *value is untouched when the call
    // fails. With maxBytes 8, a value of 9 bytes gives kMoreData; with 0 the size check is
    // skipped.
    long queryValue(std::string_view valueName, size_t maxBytes, Value* value) const override {
        return guardedCall([&]() -> long {
            const sim::RegValue* found = key_->value(valueName);
            if (found == nullptr) return kFileNotFound;
            if (maxBytes != 0 && found->byteSize() > maxBytes) return kMoreData;
            Value out;
            out.type = found->type;
            out.text = found->text;
            out.number = found->dword;
            out.texts = found->texts;
            out.bytes = found->bytes;
            *value = std::move(out);
            return kSuccess;
        });
    }

    long enumSubKey(uint32_t index, size_t maxChars, std::string* name) const override {
        return guardedCall([&]() -> long {
            // An error set for this index is reported before the range check, so it also wins for
            // an index past the last subkey.
            if (auto error = key_->enumError(index)) return static_cast<long>(*error);
            const auto& children = key_->children();
            if (index >= children.size()) return kNoMoreItems;
            const std::string& childName = children[index]->name();
            // A name of exactly maxChars characters still fits. Unlike in queryValue, 0 is no
            // exemption here.
            if (childName.size() > maxChars) return kMoreData;
            *name = childName;
            return kSuccess;
        });
    }

    long openSubKey(std::string_view path, std::unique_ptr<Key>* key) const override {
        return guardedCall([&]() -> long {
            std::vector<std::string_view> parts;
            if (!sim::splitRegistryPath(path, &parts)) return kInvalidParameter;
            const sim::RegKey* at = key_;
            for (auto part : parts) {
                at = at->child(part);
                if (at == nullptr) return kFileNotFound;
            }
            // Only the key at the end of the path is asked for its open error; keys passed on the
            // way are merely looked up. A missing part gives kFileNotFound first.
            if (auto error = at->openError()) return static_cast<long>(*error);
            *key = std::make_unique<SimulatedKey>(snapshot_, at);
            return kSuccess;
        });
    }

private:
    // Shared ownership keeps the tree alive that key_ points into, so a key stays usable after its
    // parent is gone.
    std::shared_ptr<const sim::Snapshot> snapshot_;
    const sim::RegKey* key_;
};

}  // namespace

std::optional<TextValue> Key::readText(std::string_view valueName, size_t maxBytes) const {
    Value value;
    // Every failure, kMoreData included, looks the same to the caller as a missing value.
    if (queryValue(valueName, maxBytes, &value) != kSuccess) return std::nullopt;
    if (value.type != ValueType::String && value.type != ValueType::ExpandString) return std::nullopt;
    return TextValue{value.type, value.text};
}

long openLocalMachineKey(std::string_view path, std::unique_ptr<Key>* key) {
    try {
        simhost::HostAccess host = simhost::currentHost();
        // No simulated machine reads as an empty registry, while one that cannot be read is
        // reported as an error.
        if (host.state == simhost::HostState::Absent) return kFileNotFound;
        if (host.state == simhost::HostState::Broken) return kBadDatabase;
        const sim::RegKey* found = nullptr;
        uint32_t status = host.snapshot->registry().open(path, &found);
        if (status != kSuccess) return static_cast<long>(status);
        *key = std::make_unique<SimulatedKey>(host.snapshot, found);
        return kSuccess;
    } catch (const std::exception&) {
        return kBadDatabase;
    }
}

std::unique_ptr<Key> openLocalMachineKey(std::string_view path) {
    std::unique_ptr<Key> key;
    if (openLocalMachineKey(path, &key) != kSuccess) return nullptr;
    return key;
}

std::optional<std::string> expandEnvironment(std::string_view text, size_t maxChars) {
    return os::expandEnvironmentStrings(text, maxChars);
}

}  // namespace platform::registry

}  // namespace cna
