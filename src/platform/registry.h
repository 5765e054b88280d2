// Read-only access to the system's service registry (local machine hive).
// Linux has no such registry: the backend reads the simulated machine named
// by NETZELAPI_HOST, and without one it finds no key, so every caller keeps
// its default. Key and value names are compared without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostio/windows_codes.h"

namespace cna {

namespace platform::registry {

// The Win32 error codes the registry calls answer with: kSuccess,
// kFileNotFound (no such key or value), kAccessDenied, kInvalidParameter (a
// malformed path), kMoreData (the value does not fit the size given),
// kNoMoreItems (enumeration past the last subkey) and kBadDatabase (the
// simulated machine cannot be read).
using namespace hostio::win::error;

using ValueType = hostio::win::RegistryValueType;

struct TextValue {
    ValueType type = ValueType::String;
    std::string text;
};

struct Value {
    ValueType type = ValueType::None;
    std::string text;                // String, ExpandString
    uint32_t number = 0;             // Dword
    std::vector<std::string> texts;  // MultiString
    std::vector<uint8_t> bytes;      // Binary
};

// The longest subkey name an enumeration hands out (without terminator).
constexpr size_t kMaxKeyNameLength = 255;

// An open key. Closed when the object goes away; it keeps answering from
// the machine as it was when the key was opened.
class Key {
public:
    virtual ~Key() = default;

    // Reads one value of at most `maxBytes` bytes, terminators included (0:
    // no limit). kSuccess, kFileNotFound, or kMoreData when it is larger.
    virtual long queryValue(std::string_view valueName, size_t maxBytes, Value* value) const = 0;

    // The name of the subkey at `index` (0 first): kSuccess, kNoMoreItems
    // past the last one, or another error; kMoreData when the name has
    // more than `maxChars` characters.
    virtual long enumSubKey(uint32_t index, size_t maxChars, std::string* name) const = 0;

    // Opens a key below this one (a backslash-separated relative path).
    virtual long openSubKey(std::string_view path, std::unique_ptr<Key>* key) const = 0;

    // A REG_SZ or REG_EXPAND_SZ value of at most `maxBytes` bytes (its
    // terminator included); nothing when the value is missing, of another
    // type or too large.
    std::optional<TextValue> readText(std::string_view valueName, size_t maxBytes) const;
};

// Opens `path` (backslash-separated, below the local machine hive) for
// reading: kSuccess with the key, kFileNotFound, kInvalidParameter for a
// malformed path, kAccessDenied, or kBadDatabase when the simulated machine
// cannot be read.
long openLocalMachineKey(std::string_view path, std::unique_ptr<Key>* key);

// The same, null when the key cannot be opened for any reason.
std::unique_ptr<Key> openLocalMachineKey(std::string_view path);

// Replaces each %NAME% by the environment variable NAME (unknown names stay
// as written). The simulated machine's own environment is looked at first,
// then the process's. Nothing when the result with its terminator would
// need more than `maxChars` characters.
std::optional<std::string> expandEnvironment(std::string_view text, size_t maxChars);

}  // namespace platform::registry

}  // namespace cna
