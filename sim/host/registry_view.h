// The local-machine registry hive of the simulated machine, derived from
// the model: the agent's service entry, the NIC and teaming drivers'
// service keys, the PCI enumeration, the network class and connection keys,
// and the teaming driver's parameters. Names are compared without regard to
// case, as Windows does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/derived.h"
#include "hostio/windows_codes.h"

namespace sim {

// Win32 error codes the registry answers with.
constexpr uint32_t kRegOk = hostio::win::error::kSuccess;
constexpr uint32_t kRegFileNotFound = hostio::win::error::kFileNotFound;
constexpr uint32_t kRegAccessDenied = hostio::win::error::kAccessDenied;
constexpr uint32_t kRegInvalidParameter = hostio::win::error::kInvalidParameter;
constexpr uint32_t kRegMoreData = hostio::win::error::kMoreData;
constexpr uint32_t kRegNoMoreItems = hostio::win::error::kNoMoreItems;
constexpr uint32_t kRegBadDb = hostio::win::error::kBadDatabase;  // the machine file cannot be read

constexpr const char* kNetClassGuid = "{4D36E972-E325-11CE-BFC1-08002bE10318}";

using RegType = hostio::win::RegistryValueType;

struct RegValue {
    std::string name;
    RegType type = RegType::None;
    std::string text;                // Sz, ExpandSz
    uint32_t dword = 0;              // Dword
    std::vector<std::string> texts;  // MultiSz
    std::vector<uint8_t> bytes;      // Binary

    // Bytes the value takes in a narrow-text query, terminators included.
    size_t byteSize() const;
};

class RegKey {
public:
    explicit RegKey(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    const std::vector<RegValue>& values() const { return values_; }
    const std::vector<std::unique_ptr<RegKey>>& children() const { return children_; }
    const RegKey* child(std::string_view name) const;
    const RegValue* value(std::string_view name) const;
    std::optional<uint32_t> openError() const { return openError_; }
    // The error an enumeration at `index` meets by a fault, if any.
    std::optional<uint32_t> enumError(uint32_t index) const;

    RegKey& ensureChild(const std::string& name);
    void removeChild(std::string_view name);
    void setValue(RegValue value);
    void removeValue(std::string_view name);
    void setOpenError(uint32_t code) { openError_ = code; }
    void setEnumError(uint32_t index, uint32_t code) { enumErrors_[index] = code; }

private:
    std::string name_;
    std::vector<RegValue> values_;
    std::vector<std::unique_ptr<RegKey>> children_;
    std::unordered_map<std::string, size_t> childIndex_;  // lower-case name → position
    std::optional<uint32_t> openError_;
    std::map<uint32_t, uint32_t> enumErrors_;
};

// Splits a key path at its backslashes. False for an empty path, an empty
// component (a doubled, leading or trailing backslash), a NUL or a
// component longer than 255 characters.
bool splitRegistryPath(std::string_view path, std::vector<std::string_view>* parts);

class RegistryView {
public:
    static std::unique_ptr<RegistryView> build(const Derivation& derivation);

    // Opens `path` below the hive: kRegOk with the key, kRegFileNotFound,
    // kRegInvalidParameter for a malformed path, or a fault's open error.
    uint32_t open(std::string_view path, const RegKey** key) const;
    const RegKey& root() const { return root_; }

private:
    RegKey root_{"HKEY_LOCAL_MACHINE"};
};

}  // namespace sim
