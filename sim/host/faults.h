// The fault overlay of the simulated machine: sparse entries, keyed by the
// address of something in a derived view, that replace what the model would
// give there. The views apply the overlay last, so a fault never changes
// the model itself and removing it restores the coherent answer.
//
// An address is an area and its arguments, written as tokens:
//   wmi.property MSNdis_VlanIdentifier eth0 NdisVlanId = missing
// The catalogue below lists every area, its arguments and its values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct Host;

struct FaultKey {
    std::string area;
    std::vector<std::string> args;

    bool operator<(const FaultKey& other) const { return area != other.area ? area < other.area : args < other.args; }
    bool operator==(const FaultKey& other) const { return area == other.area && args == other.args; }
    std::string text() const;  // the address as written in the file
};

// A typed value given by a fault, for the registry ("dword:5") or WMI
// ("i4:5", "u8[]:00 1b 21").
struct TypedValue {
    std::string type;  // "sz", "expand-sz", "dword", "multi-sz", "binary", "i4", "ui4", "ui2", "bool", "bstr", "u8[]",
                       // "i4[]", "null"
    int64_t number = 0;
    std::string text;
    std::vector<uint8_t> bytes;
    std::vector<int64_t> numbers;
    std::vector<std::string> texts;
};

struct FaultArea {
    const char* area;
    const char* arguments;  // for help texts, e.g. "<class> <ref> <property>"
    const char* values;     // for help texts
    size_t argumentCount;
    size_t optionalArguments = 0;  // that many more may follow
};

// One run of a driver tool as the tool.* knobs see it: the tool, the
// command's knob name, and the one argument a knob may name ("" when the
// command has none).
struct ToolRunRef {
    std::string tool;
    std::string command;
    std::string argument;
};

// What the address of a tool.* knob selects:
//   <tool> <command> [<argument>] [after:N]
// The knob takes effect from the (N+1)th run it matches on.
struct ToolSelector {
    std::string tool;
    std::string command;
    std::string argument;  // "" for any
    uint32_t after = 0;
};
bool isToolArea(std::string_view area);
// The selector of a key that parseKey gave; false for other areas.
bool toolSelector(const FaultKey& key, ToolSelector* selector);

// Every area the views understand.
const std::vector<FaultArea>& faultCatalogue();

class Faults {
public:
    // Parses "area arg..." into a key; checks the area and its arity.
    static bool parseKey(std::string_view text, FaultKey* key, std::string* error);
    // Checks that `value` is one the area accepts.
    static bool checkValue(const FaultKey& key, const std::string& value, std::string* error);
    // The stricter check of a knob set by hand (cnasim): the arguments name
    // things that exist in `host` (an adapter, a device number, a tool and
    // its command), region codes and offsets are numbers of the flash, and
    // counts lie in a sensible range. Machine files are not held to it.
    static bool checkByHand(const Host& host, const FaultKey& key, const std::string& value, std::string* error);

    // Setting a knob again starts its run count afresh.
    bool set(const FaultKey& key, const std::string& value, std::string* error);
    bool clear(const FaultKey& key);
    void clearAll() {
        entries_.clear();
        runs_.clear();
    }
    bool empty() const { return entries_.empty(); }
    // Whether any entry of `area` is set: a cheap test before the
    // candidates of a lookup are built.
    bool hasArea(std::string_view area) const;
    const std::map<FaultKey, std::string>& entries() const { return entries_; }

    // The value of the most specific entry of `area` whose every argument
    // equals "*" or one of the candidates of its position; null when none.
    const std::string* find(std::string_view area, const std::vector<std::vector<std::string>>& candidates) const;
    // Shorthand for areas whose arguments are given exactly.
    const std::string* findExact(std::string_view area, const std::vector<std::string>& args = {}) const;

    // The tool.* knobs that take effect for `run`, by area ("tool.error"
    // -> its value): of the knobs whose address matches and whose start run
    // has come, the one with the fewest wildcards (then the latest start).
    std::map<std::string, std::string> toolKnobs(const ToolRunRef& run) const;
    // Whether `run` matches a knob whose effect waits for a run count: the
    // run must then be counted, under the machine's lock.
    bool countsToolRun(const ToolRunRef& run) const;
    // Counts `run` for every such knob it matches.
    void countToolRun(const ToolRunRef& run);
    // The matching runs counted so far, by knob (only knobs with after:N).
    const std::map<FaultKey, uint32_t>& runCounts() const { return runs_; }
    bool setRunCount(const FaultKey& key, uint32_t count, std::string* error);

private:
    std::map<FaultKey, std::string> entries_;
    std::map<FaultKey, uint32_t> runs_;
};

// The commands of the driver tools as the tool.* knobs name them.
const std::vector<std::string>& toolCommands(const std::string& tool);
// What a knob's <argument> names for a command of a tool ("VLAN id",
// "ethX", ...); null when the command takes no argument in a knob.
const char* toolArgumentOf(const std::string& tool, const std::string& command);

// "fail" or "fail:<code>" (decimal or 0x hex): the code, or `fallback`;
// nothing when the value is not of that form. `word` replaces "fail".
std::optional<uint32_t> failCode(const std::string& value, uint32_t fallback, std::string_view word = "fail");

// Parses a typed value ("dword:5", "bstr:some text", "u8[]:00 11"); false
// with a reason when it is not one.
bool parseTypedValue(const std::string& value, TypedValue* out, std::string* error);
bool isRegistryType(const std::string& type);
bool isWmiType(const std::string& type);

}  // namespace sim
