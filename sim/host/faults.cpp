/*
 * Keeps the set of injected faults, each a key (an area and its arguments) with a text value, and
 * decides which one applies to a query. Key text goes through parseKey, which reduces equal
 * spellings to one key, and then with its value to set, which checks it against the rule table and
 * stores it; checkByHand adds checks against a concrete host. Lookups walk the adjacent keys of
 * one area in entries_ and prefer the match with the fewest wildcards. Tool faults also depend on
 * runs_, the number of matching runs counted so far, which toolKnobs reads and countToolRun
 * advances.
 */
#include "host/faults.h"

#include <algorithm>

#include "host/model.h"
#include "host/text_format.h"

namespace sim {
namespace {

// How an area's value is checked.
enum class ValueRule {
    KeyFault,         // missing | open-fail[:code]
    RegistryValue,    // missing | a registry typed value
    Code,             // a number
    ComFault,         // init-fail | security-fail | locator-fail
    Fail,             // fail[:code]
    ListFault,        // fail[:code] | grow
    QueryFault,       // fail[:code] | no-enumerator | empty
    Order,            // reverse
    Missing,          // missing
    WmiValue,         // missing | a WMI typed value
    Count,            // a number
    Case,             // upper | lower
    MacFrom,          // current | permanent
    DisabledView,     // zero-current | zero-both | absent
    Bool,             // yes | no
    EntryFault,       // missing
    ResourceFault,    // missing | data-fail
    DriverInfoFault,  // none | build-fail | enum-fail | set-params-fail
    RegionFault,      // missing | short:N | long:N | corrupt
    WriteFault,       // fail[:code] | mpi-reset:N | lost
    LayoutFault,      // empty | fail-first | fail-second
    Hex,              // hexadecimal digits
    ToolOutput,       // long | empty | stderr-only
    Text,             // any text on one line
};

constexpr const char* kToolArguments = "<tool> <command> [<argument>] [after:N]";
constexpr std::string_view kAfterPrefix = "after:";
// Must name the same areas as the tool rows of the rule table. parseKey decides by this list
// whether to rewrite the arguments, and toolKnobs walks it to build its answer.
constexpr const char* const kToolAreas[] = {"tool.hang", "tool.output", "tool.answer", "tool.error"};

// "after:N", N decimal.
bool parseAfter(std::string_view token, uint32_t* after) {
    if (token.substr(0, kAfterPrefix.size()) != kAfterPrefix) return false;
    std::string_view digits = token.substr(kAfterPrefix.size());
    // The digit test is needed because parseU32 is also used for 0x numbers, as in
    // parseRegionCode; "after:0x10" is refused here.
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
           text::parseU32(digits, after);
}

// Joins the catalogue entry that callers may see with the check that stays private to this file.
struct AreaRule {
    FaultArea area;
    ValueRule rule;
};

// Built on the first call and kept until the program ends, so pointers into it stay valid. The
// numbers closing a row are the required and the optional argument counts: "2, 2" means two to
// four arguments. The text columns are shown in error messages, so they have to agree with the
// rule beside them.
const std::vector<AreaRule>& rules() {
    static const std::vector<AreaRule> table = {
        {{"registry.key", "<path>", "missing | open-fail[:code]", 1}, ValueRule::KeyFault},
        {{"registry.value", "<path> <name>", "missing | sz:T | expand-sz:T | dword:N | multi-sz:T... | binary:HEX", 2},
         ValueRule::RegistryValue},
        {{"registry.enum-error", "<path> <index>", "<error code>", 2}, ValueRule::Code},
        {{"wmi.com", "", "init-fail | security-fail | locator-fail", 0}, ValueRule::ComFault},
        {{"wmi.connect", "<namespace>", "fail[:hresult]", 1}, ValueRule::Fail},
        {{"wmi.query", "<class>", "fail[:hresult] | no-enumerator | empty", 1}, ValueRule::QueryFault},
        {{"wmi.order", "<class>", "reverse", 1}, ValueRule::Order},
        {{"wmi.instance", "<class> <ref>", "missing", 2}, ValueRule::Missing},
        {{"wmi.property", "<class> <ref> <property>",
          "missing | i4:N | ui4:N | ui2:N | bool:B | bstr:T | u8[]:HEX | i4[]:N... | null", 3},
         ValueRule::WmiValue},
        {{"wmi.relpath", "<class> <ref>", "missing", 2}, ValueRule::Missing},
        {{"wmi.method", "<class> <ref> <method>", "fail[:hresult]", 3}, ValueRule::Fail},
        {{"wmi.out", "<class> <ref> <method> <parameter>", "missing | a WMI typed value", 4}, ValueRule::WmiValue},
        {{"wmi.get-object", "<class>", "fail[:hresult]", 1}, ValueRule::Fail},
        {{"wmi.get-method", "<class> <method>", "fail[:hresult]", 2}, ValueRule::Fail},
        {{"wmi.put", "<class> <method> <parameter>", "fail[:hresult]", 3}, ValueRule::Fail},
        {{"win32.padding", "", "<count>", 0}, ValueRule::Count},
        {{"win32.mac-case", "", "upper | lower", 0}, ValueRule::Case},
        {{"win32.mac-from", "", "current | permanent", 0}, ValueRule::MacFrom},
        {{"ndis.disabled-view", "", "zero-current | zero-both | absent", 0}, ValueRule::DisabledView},
        {{"ndis.never-ready", "<ref>", "yes | no", 1}, ValueRule::Bool},
        {{"iphelper.addresses", "", "fail[:code] | grow", 0}, ValueRule::ListFault},
        {{"iphelper.info", "", "fail[:code] | grow", 0}, ValueRule::ListFault},
        {{"iphelper.short-form", "", "yes | no", 0}, ValueRule::Bool},
        {{"iphelper.entry", "<ref>", "missing", 1}, ValueRule::EntryFault},
        {{"iphelper.oper-status", "<ref>", "<status number>", 1}, ValueRule::Count},
        {{"setupapi.class-devs", "", "fail[:code]", 0}, ValueRule::Fail},
        {{"setupapi.bus", "<ref>", "missing", 1}, ValueRule::Missing},
        {{"setupapi.address", "<ref>", "<number>", 1}, ValueRule::Count},
        {{"setupapi.resource", "<ref> interrupt|memory", "missing | data-fail", 2}, ValueRule::ResourceFault},
        {{"setupapi.driver-info", "<ref>", "none | build-fail | enum-fail | set-params-fail", 1},
         ValueRule::DriverInfoFault},
        {{"zel.open-fail", "<device number>", "fail[:code]", 1}, ValueRule::Fail},
        {{"zel.fail", "node|chip|port|driver|statistics|beacon|nvram|variable|layout|diag <device number>",
          "fail[:code]", 2},
         ValueRule::Fail},
        {{"zel.node-kind", "<adapter>", "<kind number>", 1}, ValueRule::Count},
        {{"zel.region", "<adapter> <code>", "missing | short:N | long:N | corrupt", 2}, ValueRule::RegionFault},
        {{"zel.read-fail", "<adapter> <code>", "fail[:code]", 2}, ValueRule::Fail},
        {{"zel.offset-read-fail", "<adapter> <offset>", "fail[:code]", 2}, ValueRule::Fail},
        {{"tool.error", kToolArguments, "<hex code>", 2, 2}, ValueRule::Hex},
        {{"tool.output", kToolArguments, "long | empty | stderr-only", 2, 2}, ValueRule::ToolOutput},
        {{"tool.hang", kToolArguments, "<milliseconds, 0 for ever>", 2, 2}, ValueRule::Count},
        {{"tool.answer", kToolArguments, "<one line of text>", 2, 2}, ValueRule::Text},
        {{"zel.write-fail", "<adapter> <code>", "fail[:code] | mpi-reset:N | lost", 2}, ValueRule::WriteFault},
        {{"zel.layout", "<adapter>", "empty | fail-first | fail-second", 1}, ValueRule::LayoutFault},
    };
    return table;
}

// Returns null for an unknown area; the match is exact, with no case folding.
const AreaRule* findRule(std::string_view area) {
    for (const auto& rule : rules())
        if (area == rule.area.area) return &rule;
    return nullptr;
}

bool oneOf(const std::string& value, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return value == word; });
}

// A case returns true once the value fits and breaks when it does not, which leads to the general
// message at the end. Cases that return false themselves have put a more precise message in
// *error. The key's area must be in the table, because the closing message uses findRule's result
// without a null test; checkValue makes sure of that.
bool checkRule(ValueRule rule, const FaultKey& key, const std::string& value, std::string* error) {
    uint32_t number = 0;
    TypedValue typed;
    switch (rule) {
    case ValueRule::KeyFault:
        // Only the presence of a result counts here, so the fallback 0 has no effect: "open-fail"
        // and "open-fail:5" both pass.
        if (value == "missing" || failCode(value, 0, "open-fail")) return true;
        break;
    case ValueRule::RegistryValue:
        if (value == "missing") return true;
        if (!parseTypedValue(value, &typed, error)) return false;
        // parseTypedValue reads registry and WMI types alike, so "ui4:1" parses well and is turned
        // down only here.
        if (isRegistryType(typed.type)) return true;
        *error = "'" + typed.type + "' is not a registry value type";
        return false;
    case ValueRule::Code:
    case ValueRule::Count:
        // Any 32-bit number passes at this stage; the narrower limits of single areas are applied
        // in checkByHand.
        if (text::parseU32(value, &number)) return true;
        break;
    case ValueRule::ComFault:
        if (oneOf(value, {"init-fail", "security-fail", "locator-fail"})) return true;
        break;
    case ValueRule::Fail:
        if (failCode(value, 0)) return true;
        break;
    case ValueRule::ListFault:
        if (value == "grow" || failCode(value, 0)) return true;
        break;
    case ValueRule::QueryFault:
        if (oneOf(value, {"no-enumerator", "empty"}) || failCode(value, 0)) return true;
        break;
    case ValueRule::Order:
        if (value == "reverse") return true;
        break;
    case ValueRule::Missing:
    case ValueRule::EntryFault:
        if (value == "missing") return true;
        break;
    case ValueRule::WmiValue:
        if (value == "missing") return true;
        if (!parseTypedValue(value, &typed, error)) return false;
        // The mirror of the registry case: "dword:1" parses but is refused, while "null" is
        // accepted.
        if (isWmiType(typed.type)) return true;
        *error = "'" + typed.type + "' is not a WMI value type";
        return false;
    case ValueRule::Case:
        if (oneOf(value, {"upper", "lower"})) return true;
        break;
    case ValueRule::MacFrom:
        if (oneOf(value, {"current", "permanent"})) return true;
        break;
    case ValueRule::DisabledView:
        if (oneOf(value, {"zero-current", "zero-both", "absent"})) return true;
        break;
    case ValueRule::Bool: {
        bool flag = false;
        if (text::parseBool(value, &flag)) return true;
        break;
    }
    case ValueRule::ResourceFault:
        // parseKey only counts arguments, so the resource word is checked together with the value.
        // The wildcard "*" is not accepted in this position.
        if (key.args.size() == 2 && key.args[1] != "interrupt" && key.args[1] != "memory") {
            *error = "the resource must be interrupt or memory";
            return false;
        }
        if (oneOf(value, {"missing", "data-fail"})) return true;
        break;
    case ValueRule::DriverInfoFault:
        if (oneOf(value, {"none", "build-fail", "enum-fail", "set-params-fail"})) return true;
        break;
    case ValueRule::LayoutFault:
        if (oneOf(value, {"empty", "fail-first", "fail-second"})) return true;
        break;
    case ValueRule::RegionFault:
        if (oneOf(value, {"missing", "corrupt"})) return true;
        // The substr offsets are the prefix lengths, six for "short:" and five for "long:", and
        // must change with the words.
        if (value.rfind("short:", 0) == 0 && text::parseU32(std::string_view(value).substr(6), &number)) return true;
        if (value.rfind("long:", 0) == 0 && text::parseU32(std::string_view(value).substr(5), &number)) return true;
        break;
    case ValueRule::Hex:
        // Eight digits are as many as 32 bits need. A "0x" prefix fails because x is not in the
        // digit set.
        if (!value.empty() && value.size() <= 8 &&
            value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
            return true;
        break;
    case ValueRule::ToolOutput:
        if (oneOf(value, {"long", "empty", "stderr-only"})) return true;
        break;
    case ValueRule::Text:
        if (!value.empty() && value.find_first_of("\r\n") == std::string::npos) return true;
        break;
    case ValueRule::WriteFault:
        if (failCode(value, 0) || value == "lost") return true;
        if (value.rfind("mpi-reset:", 0) == 0 && text::parseU32(std::string_view(value).substr(10), &number))
            return true;
        break;
    }
    *error = "'" + value + "' is not a value of " + key.area + " (" + findRule(key.area)->area.values + ")";
    return false;
}

// Stops at the first bad token and leaves the numbers before it in the output. The splitter's
// message is dropped, since parseTypedValue words its own for a false result.
bool parseNumbers(const std::string& text, std::vector<int64_t>* numbers) {
    std::vector<std::string> tokens;
    std::string ignored;
    if (!text::splitTokens(text, &tokens, &ignored)) return false;
    for (const auto& token : tokens) {
        int64_t value = 0;
        if (!text::parseI64(token, &value)) return false;
        numbers->push_back(value);
    }
    return true;
}

}  // namespace

// Writes the area first and then the arguments, the order in which parseKey reads them.
std::string FaultKey::text() const {
    std::vector<std::string> tokens{area};
    tokens.insert(tokens.end(), args.begin(), args.end());
    return text::joinTokens(tokens);
}

// Copies just the public half of each row, once, in table order. The lambda lets the static vector
// be const and still be filled by a loop.
const std::vector<FaultArea>& faultCatalogue() {
    static const std::vector<FaultArea> catalogue = [] {
        std::vector<FaultArea> out;
        for (const auto& rule : rules()) out.push_back(rule.area);
        return out;
    }();
    return catalogue;
}

namespace {

// A region code: two hex digits after 0x (either case), or decimal.
bool parseRegionCode(const std::string& text, uint32_t* code) {
    // A bare "0x" is too short for this branch and fails the decimal test below. "0x46" gives 70,
    // and "0x100" is refused for its length.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return text.size() <= 4 && text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos &&
               text::parseU32(text, code);
    // The code is written before its range is tested, so after a false result it may hold a larger
    // number, such as 256.
    return text.find_first_not_of("0123456789") == std::string::npos && text::parseU32(text, code) && *code <= 0xFF;
}

// Both ends belong to the range: with 1 to 4095, the value 4095 passes and 4096 does not. Text
// that is no number gets the same message as a number out of range.
bool inRange(const std::string& value, uint32_t low, uint32_t high, const std::string& what, std::string* error) {
    uint32_t number = 0;
    if (text::parseU32(value, &number) && number >= low && number <= high) return true;
    *error = "'" + value + "' is not a " + what + " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    return false;
}

// An adapter answers to its id and to its serial. "*" passes even when the host has no adapters.
bool namesAdapter(const Host& host, const std::string& ref) {
    if (ref == "*") return true;
    for (const Adapter& adapter : host.adapters)
        if (adapter.id == ref || adapter.serial == ref) return true;
    return false;
}

// A port can be meant by either of its two device numbers, and the comparison is by value, not by
// text.
bool namesDevice(const Host& host, const std::string& ref) {
    if (ref == "*") return true;
    uint32_t number = 0;
    if (!text::parseU32(ref, &number)) return false;
    for (const Port& port : host.ports)
        if (port.deviceNumber == number || port.nicDeviceNumber == number) return true;
    return false;
}

// A knob's argument names what the command is given: a port's ethX, a
// VLAN id, a team number, a driver parameter.
bool checkToolArgument(const Host& host, const ToolSelector& selector, std::string* error) {
    // With a wildcard tool or command the kind of argument is not known, so the argument passes
    // unchecked.
    if (selector.tool == "*" || selector.command == "*") return true;
    const char* what = toolArgumentOf(selector.tool, selector.command);
    const std::string& argument = selector.argument;
    if (what == nullptr) {
        *error = "'" + selector.command + "' of " + selector.tool + " takes no argument in a knob";
        return false;
    }
    // Copied into a string so that the comparisons below compare text and not pointers.
    std::string kind = what;
    // Run before inRange, whose parseU32 also serves 0x numbers; "0x2" must not pass as a team
    // number.
    if ((kind == "VLAN id" || kind == "team number") && argument.find_first_not_of("0123456789") != std::string::npos) {
        *error = "'" + argument + "' is not a " + kind + " as the tool is given it (decimal digits)";
        return false;
    }
    if (kind == "VLAN id") return inRange(argument, 1, 4095, "VLAN id", error);
    if (kind == "team number") return inRange(argument, 0, UINT32_MAX, "team number", error);
    if (kind == "ethX") {
        for (const Port& port : host.ports)
            if (port.ethName == argument) return true;
        *error = "no port '" + argument + "' in the machine (ethX as the tools name the ports)";
        return false;
    }
    // What remains is a driver parameter, whose name is accepted as it stands.
    return true;
}

// The result goes inside the parentheses of an error message, hence a phrase instead of an empty
// string when there are no adapters.
std::string adapterList(const Host& host) {
    std::string list;
    for (const Adapter& adapter : host.adapters) list += (list.empty() ? "" : ", ") + adapter.id;
    return list.empty() ? "the machine has none" : list;
}

}  // namespace

// An unknown tool gets the empty list, and so does "*"; a caller that accepts the wildcard has to
// ask for both tools itself. The lists are static, so the returned reference may be kept.
const std::vector<std::string>& toolCommands(const std::string& tool) {
    static const std::vector<std::string> nic = {"list", "read", "write", "blinkOn", "blinkOff", "loopback"};
    static const std::vector<std::string> teaming = {"list-adapters", "list-teams", "version",       "create",
                                                     "add",           "delete",     "team-vlan-add", "team-vlan-remove",
                                                     "vlan-add",      "vlan-remove"};
    static const std::vector<std::string> none;
    return tool == "tvnic" ? nic : tool == "tvvt" ? teaming : none;
}

// The returned words are more than message text: checkToolArgument chooses its check by comparing
// against them, so a changed wording must be changed there too. Null means that the command takes
// no argument.
const char* toolArgumentOf(const std::string& tool, const std::string& command) {
    if (tool == "tvnic") {
        if (command == "read" || command == "write") return "driver parameter";
        if (command == "blinkOn" || command == "blinkOff" || command == "loopback") return "ethX";
        return nullptr;
    }
    if (tool == "tvvt") {
        if (command == "create" || command == "add") return "ethX";
        if (command == "delete") return "team number";
        if (command == "team-vlan-add" || command == "team-vlan-remove" || command == "vlan-add" ||
            command == "vlan-remove")
            return "VLAN id";
    }
    return nullptr;
}

bool isToolArea(std::string_view area) {
    return std::any_of(std::begin(kToolAreas), std::end(kToolAreas), [&](const char* a) { return area == a; });
}

// Splits a tool key into its parts. "tvvt add eth2 after:3" gives argument eth2 and after 3; "tvvt
// add after:3" leaves the argument empty, which selects any argument. Without an after:N word,
// after stays 0. For a key of another area, or with fewer than two arguments, it returns false and
// leaves the selector alone.
bool toolSelector(const FaultKey& key, ToolSelector* selector) {
    if (!isToolArea(key.area) || key.args.size() < 2) return false;
    *selector = ToolSelector{key.args[0], key.args[1], {}, 0};
    size_t end = key.args.size();
    // The last word is tried as after:N first, and lowering end keeps it from being taken as the
    // argument below.
    if (end > 2 && parseAfter(key.args[end - 1], &selector->after)) --end;
    if (end > 2) selector->argument = key.args[2];
    return true;
}

// checkValue comes first because it settles the argument count, which makes indexing args[0] and
// args[1] below valid for the areas concerned. Nothing is stored here, and set by itself applies
// only the checkValue part, so a caller that wants the host checks has to call this as well.
bool Faults::checkByHand(const Host& host, const FaultKey& key, const std::string& value, std::string* error) {
    if (!checkValue(key, value, error)) return false;
    const std::string& area = key.area;
    const auto& args = key.args;
    uint32_t number = 0;
    // The two excluded areas name a device number instead of an adapter and are checked against
    // the ports further down.
    if (area.rfind("zel.", 0) == 0 && area != "zel.open-fail" && area != "zel.fail" && !namesAdapter(host, args[0])) {
        *error = "no adapter '" + args[0] + "' in the machine (adapters: " + adapterList(host) + ", or *)";
        return false;
    }
    // The code itself is not used afterwards; parsing it only proves the spelling.
    if ((area == "zel.region" || area == "zel.read-fail" || area == "zel.write-fail") && args[1] != "*" &&
        !parseRegionCode(args[1], &number)) {
        *error = "'" + args[1] + "' is not a region code (two hex digits as 0x46, or decimal 0-255)";
        return false;
    }
    // The highest offset accepted is 0x3FFFFF, the last byte of 4 MiB.
    if (area == "zel.offset-read-fail" && args[1] != "*" && !inRange(args[1], 0, 0x3FFFFF, "flash offset", error))
        return false;
    if (area == "zel.open-fail" || area == "zel.fail") {
        // The device number is the last argument in both areas: the only one of zel.open-fail, the
        // second of zel.fail.
        const std::string& device = args.back();
        if (!namesDevice(host, device)) {
            *error = "no device number '" + device + "' in the machine";
            return false;
        }
    }
    if (area == "zel.fail") {
        // Has to agree with the operations listed in the zel.fail row, plus the wildcard.
        static const char* const kOperations[] = {"node",  "chip",     "port",   "driver", "statistics", "beacon",
                                                  "nvram", "variable", "layout", "diag",   "*"};
        if (std::none_of(std::begin(kOperations), std::end(kOperations), [&](const char* o) { return args[0] == o; })) {
            *error = "'" + args[0] + "' is no operation of the device library (" + findRule(area)->area.arguments + ")";
            return false;
        }
    }
    if (area.rfind("tool.", 0) == 0) {
        const std::string& tool = args[0];
        if (tool != "tvnic" && tool != "tvvt" && tool != "*") {
            *error = "no tool '" + tool + "': the tools are tvnic and tvvt";
            return false;
        }
        ToolSelector selector;
        // The result can be ignored: checkValue has accepted the key as a tool area with at least
        // two arguments.
        toolSelector(key, &selector);
        const std::string& command = selector.command;
        // parseKey has already split "read:P" and "write:P" for tvnic and "*", so in a key it
        // produced, a remaining colon belongs to some other command or tool.
        if (command.find(':') != std::string::npos) {
            *error = "only tvnic's read and write name a parameter (read:JumboPacket, write:JumboPacket)";
            return false;
        }
        // For the tool "*", a command may come from either list: commands then holds tvnic's and
        // other holds tvvt's. For a named tool only its own list counts.
        const auto& commands = toolCommands(tool == "*" ? "tvnic" : tool);
        const auto& other = toolCommands("tvvt");
        bool known = command == "*" || std::find(commands.begin(), commands.end(), command) != commands.end() ||
                     (tool == "*" && std::find(other.begin(), other.end(), command) != other.end());
        if (!known) {
            std::string list;
            for (const auto& c : commands) list += (list.empty() ? "" : ", ") + c;
            *error = "'" + command + "' is no command of " + tool + " (" + list + ")";
            return false;
        }
        if (!selector.argument.empty() && !checkToolArgument(host, selector, error)) return false;
        if (selector.after > 1000000) {
            *error = "after:" + std::to_string(selector.after) + " is more runs than a test makes (at most 1000000)";
            return false;
        }
    }
    // From here on the value is known to be a well-formed number where the area takes one, and
    // only its range is left to test. The limit for tool.hang, 86400000 ms, is 24 hours.
    if (area == "win32.padding") return inRange(value, 0, 64, "padding count", error);
    if (area == "iphelper.oper-status") return inRange(value, 1, 7, "operational status", error);
    if (area == "zel.node-kind") return inRange(value, 0, 255, "node kind", error);
    if (area == "tool.hang") return inRange(value, 0, 86400000, "time in milliseconds", error);
    if (area == "zel.region" && value.rfind("short:", 0) == 0)
        return inRange(value.substr(6), 0, 0x80000, "region length", error);
    // The prefix is ten characters long. A count of 0 is refused, 1 to 1000 pass.
    if (area == "zel.write-fail" && value.rfind("mpi-reset:", 0) == 0)
        return inRange(value.substr(10), 1, 1000, "count of writes", error);
    return true;
}

namespace {

// A knob of a WMI namespace is the same whichever way the name is spelled:
// "root/wmi", "root\wmi" and "ROOT\WMI" name one namespace.
std::string namespaceSpelling(std::string name) {
    // Lookups compare arguments as exact text, so a query must use this same form, lower case with
    // backslashes: "ROOT/WMI" is stored as "root\wmi".
    for (char& c : name) c = c == '/' ? '\\' : text::lowerAscii(c);
    return name;
}

// <tool> <command> [<argument>] [after:N], written one way: tvnic's
// "read:P" becomes "read P", an argument "*" and "after:0" are left out.
bool canonicalToolArgs(std::vector<std::string>* args, std::string* error) {
    // The list must hold the tool and the command, or begin() + 2 would pass its end; parseKey has
    // counted them. The caller's list is replaced only on success.
    std::vector<std::string> rest(args->begin() + 2, args->end());
    uint32_t after = 0;
    // A last word that starts like a run count must be a valid one. Otherwise "after:x" would slip
    // through as an ordinary argument.
    if (!rest.empty() && rest.back().rfind(kAfterPrefix, 0) == 0) {
        if (!parseAfter(rest.back(), &after)) {
            *error = "'" + rest.back() + "' is not a run count (after:N, N a decimal number)";
            return false;
        }
        rest.pop_back();
    }
    // The valid count has been removed by now, so a word with this prefix stands in the wrong
    // place, as in "after:2 eth0".
    for (const auto& word : rest) {
        if (word.rfind(kAfterPrefix, 0) == 0) {
            *error = "after:N comes last";
            return false;
        }
    }
    // parseKey's count lets four arguments through, which would allow two words without an
    // after:N.
    if (rest.size() > 1) {
        *error = "a tool knob names at most one argument before after:N";
        return false;
    }
    std::string command = (*args)[1];
    std::string argument = rest.empty() ? std::string() : rest[0];
    const std::string& tool = (*args)[0];
    size_t colon = command.find(':');
    // The part before the colon must equal the whole word, so "reads:P" is not split. For tvvt the
    // colon stays in the command.
    if (colon != std::string::npos && (tool == "tvnic" || tool == "*") &&
        (command.compare(0, colon, "read") == 0 || command.compare(0, colon, "write") == 0)) {
        if (!argument.empty()) {
            *error = "'" + command + "' names its parameter already";
            return false;
        }
        // The parameter has to be copied out before resize cuts it off. "read:JumboPacket" becomes
        // command "read" and argument "JumboPacket"; "read:*" ends as plain "read".
        argument = command.substr(colon + 1);
        command.resize(colon);
    }
    // An empty argument is what selects and wildcardsOf treat as the wildcard.
    if (argument == "*") argument.clear();
    // tool refers into *args, so it is copied here, before the list is overwritten.
    std::vector<std::string> canonical{tool, command};
    if (!argument.empty()) canonical.push_back(argument);
    // The number is written afresh, which also drops leading zeros: "after:007" becomes "after:7".
    if (after != 0) canonical.push_back(std::string(kAfterPrefix) + std::to_string(after));
    *args = std::move(canonical);
    return true;
}

}  // namespace

// Reads an address without its value, which checkValue and set look at. The key is left alone when
// the area or the argument count is wrong, but a later failure in the tool arguments leaves it
// partly filled, so it should be used only after a true result.
bool Faults::parseKey(std::string_view text, FaultKey* key, std::string* error) {
    std::vector<std::string> tokens;
    if (!text::splitTokens(text, &tokens, error)) return false;
    if (tokens.empty()) {
        *error = "empty fault address";
        return false;
    }
    const AreaRule* rule = findRule(tokens[0]);
    if (rule == nullptr) {
        *error = "unknown fault area '" + tokens[0] + "'";
        return false;
    }
    size_t given = tokens.size() - 1;
    // Counted before any rewriting, so "tvnic read:P after:2" counts as three arguments, although
    // it ends as four.
    if (given < rule->area.argumentCount || given > rule->area.argumentCount + rule->area.optionalArguments) {
        std::string count = std::to_string(rule->area.argumentCount);
        if (rule->area.optionalArguments != 0)
            count += " to " + std::to_string(rule->area.argumentCount + rule->area.optionalArguments);
        *error = tokens[0] + " takes " + count + " argument(s): " + rule->area.arguments;
        return false;
    }
    key->area = tokens[0];
    key->args.assign(tokens.begin() + 1, tokens.end());
    // entries_ finds keys by their content. Without these rewrites, a knob set under one spelling
    // could not be cleared or replaced under another.
    if (isToolArea(key->area)) return canonicalToolArgs(&key->args, error);
    if (key->area == "wmi.connect") key->args[0] = namespaceSpelling(key->args[0]);
    return true;
}

// Repeats the area and count tests of parseKey, because a FaultKey can also be filled in directly.
// checkRule relies on the area being known.
bool Faults::checkValue(const FaultKey& key, const std::string& value, std::string* error) {
    const AreaRule* rule = findRule(key.area);
    if (rule == nullptr || key.args.size() < rule->area.argumentCount ||
        key.args.size() > rule->area.argumentCount + rule->area.optionalArguments) {
        *error = "unknown fault address '" + key.text() + "'";
        return false;
    }
    return checkRule(rule->rule, key, value, error);
}

// Replaces an earlier value of the same key and forgets its run count, so an after:N knob starts
// counting from zero again. A refused value changes neither.
bool Faults::set(const FaultKey& key, const std::string& value, std::string* error) {
    if (!checkValue(key, value, error)) return false;
    entries_[key] = value;
    runs_.erase(key);
    return true;
}

// The count goes with the knob, so runs_ keeps nothing for a key that is no longer set. Returns
// whether the knob was there.
bool Faults::clear(const FaultKey& key) {
    runs_.erase(key);
    return entries_.erase(key) > 0;
}

namespace {

// Tool and command use "*" as their wildcard, the argument uses the empty string. The after count
// is not considered here; callers test it themselves.
bool selects(const ToolSelector& selector, const ToolRunRef& run) {
    return (selector.tool == "*" || selector.tool == run.tool) &&
           (selector.command == "*" || selector.command == run.command) &&
           (selector.argument.empty() || selector.argument == run.argument);
}

// From 0 to 3, where fewer means more specific: "tvnic read" scores 1, "tvnic read JumboPacket"
// scores 0.
size_t wildcardsOf(const ToolSelector& selector) {
    return (selector.tool == "*" ? 1 : 0) + (selector.command == "*" ? 1 : 0) + (selector.argument.empty() ? 1 : 0);
}

}  // namespace

// Picks at most one value per tool area for the run; an area without a match is missing from the
// result. It changes no counters, so the caller should ask first and call countToolRun afterwards,
// otherwise after:N would take effect one run early.
std::map<std::string, std::string> Faults::toolKnobs(const ToolRunRef& run) const {
    std::map<std::string, std::string> knobs;
    for (const char* area : kToolAreas) {
        const std::string* best = nullptr;
        ToolSelector bestSelector;
        // The key with no arguments is where the area begins in the map's order, and the walk ends
        // at the first key of another area.
        for (auto it = entries_.lower_bound(FaultKey{area, {}}); it != entries_.end() && it->first.area == area; ++it) {
            ToolSelector selector;
            if (!toolSelector(it->first, &selector) || !selects(selector, run)) continue;
            auto counted = runs_.find(it->first);
            uint32_t seen = counted == runs_.end() ? 0 : counted->second;
            // seen is the number of matching runs already counted. With after:2 the first two runs
            // see 0 and 1 and are passed over, and the third sees 2 and gets the knob.
            if (seen < selector.after) continue;
            // Fewer wildcards win, then the larger after, so a later stage takes over from an
            // earlier one: with "tvvt add" and "tvvt add after:2" both set, the third run gets the
            // second knob. On a full tie the first in map order stays.
            bool better = best == nullptr || wildcardsOf(selector) < wildcardsOf(bestSelector) ||
                          (wildcardsOf(selector) == wildcardsOf(bestSelector) && selector.after > bestSelector.after);
            if (better) {
                best = &it->second;
                bestSelector = selector;
            }
        }
        if (best != nullptr) knobs[area] = *best;
    }
    return knobs;
}

// True when countToolRun would find a knob to count for this run. Knobs without after:N do not
// matter, as they apply from the start.
bool Faults::countsToolRun(const ToolRunRef& run) const {
    for (const auto& [key, value] : entries_) {
        ToolSelector selector;
        if (toolSelector(key, &selector) && selector.after != 0 && selects(selector, run)) return true;
    }
    return false;
}

// Counts the run for each matching after:N knob, including those toolKnobs passed over; a waiting
// knob could otherwise never reach its threshold. A knob's counter appears with its first matching
// run.
void Faults::countToolRun(const ToolRunRef& run) {
    for (const auto& [key, value] : entries_) {
        ToolSelector selector;
        if (!toolSelector(key, &selector) || selector.after == 0 || !selects(selector, run)) continue;
        uint32_t& seen = runs_[key];
        // Stops at the maximum, because wrapping to 0 would switch a knob that had come into
        // effect off again.
        if (seen != UINT32_MAX) ++seen;
    }
}

// Puts back a count obtained elsewhere. The knob must be set first: an unknown key is refused, and
// a later set would erase the count. Any 32-bit count is taken, also one beyond the knob's
// threshold.
bool Faults::setRunCount(const FaultKey& key, uint32_t count, std::string* error) {
    ToolSelector selector;
    if (entries_.count(key) == 0 || !toolSelector(key, &selector) || selector.after == 0) {
        *error = "a run count for '" + key.text() + "', which is no tool knob with after:N set above";
        return false;
    }
    runs_[key] = count;
    return true;
}

// If the area has any key, the first one not below the empty-argument key belongs to it, so a
// single lookup answers.
bool Faults::hasArea(std::string_view area) const {
    auto it = entries_.lower_bound(FaultKey{std::string(area), {}});
    return it != entries_.end() && it->first.area == area;
}

// candidates[i] lists the texts that may stand for argument i, such as the several ids of one
// interface. A key matches when each of its arguments is "*" or found in its list. The result
// points into entries_, so it must not be kept across set or clear; null means no match.
const std::string* Faults::find(std::string_view area, const std::vector<std::vector<std::string>>& candidates) const {
    if (entries_.empty()) return nullptr;
    const std::string* best = nullptr;
    size_t bestWildcards = SIZE_MAX;
    auto it = entries_.lower_bound(FaultKey{std::string(area), {}});
    for (; it != entries_.end() && it->first.area == area; ++it) {
        const auto& args = it->first.args;
        // Also keeps candidates[i] below within bounds.
        if (args.size() != candidates.size()) continue;
        size_t wildcards = 0;
        bool matches = true;
        for (size_t i = 0; i < args.size() && matches; ++i) {
            if (args[i] == "*") {
                ++wildcards;
                continue;
            }
            matches = std::find(candidates[i].begin(), candidates[i].end(), args[i]) != candidates[i].end();
        }
        // With "wmi.instance C *" and "wmi.instance C 7" both set, a query whose candidates
        // include 7 gets the second, at 0 wildcards against 1. The strict comparison keeps the
        // first key on a tie.
        if (matches && wildcards < bestWildcards) {
            best = &it->second;
            bestWildcards = wildcards;
        }
    }
    return best;
}

// Exact refers to the query, which offers one text per argument; a stored "*" still matches it.
const std::string* Faults::findExact(std::string_view area, const std::vector<std::string>& args) const {
    if (entries_.empty()) return nullptr;
    std::vector<std::vector<std::string>> candidates;
    for (const auto& arg : args) candidates.push_back({arg});
    return find(area, candidates);
}

// The bare word gives the fallback and "word:N" gives N, so with fallback 2, "fail" is 2 and
// "fail:5" is 5. Other text gives no value, which callers also use as a plain syntax check.
std::optional<uint32_t> failCode(const std::string& value, uint32_t fallback, std::string_view word) {
    if (value == word) return fallback;
    // The length test refuses "fail:" with nothing behind it and guarantees that the character at
    // word.size() exists.
    if (value.size() <= word.size() + 1 || value.compare(0, word.size(), word) != 0 || value[word.size()] != ':')
        return std::nullopt;
    uint32_t code = 0;
    if (!text::parseU32(std::string_view(value).substr(word.size() + 1), &code)) return std::nullopt;
    return code;
}

// Together with isWmiType this sorts the types that parseTypedValue reads, so a new type has to be
// added there and in one of these two.
bool isRegistryType(const std::string& type) {
    return type == "sz" || type == "expand-sz" || type == "dword" || type == "multi-sz" || type == "binary";
}

bool isWmiType(const std::string& type) {
    return type == "i4" || type == "ui4" || type == "ui2" || type == "bool" || type == "bstr" || type == "u8[]" ||
           type == "i4[]" || type == "null";
}

// The type decides which field carries the value: text for strings, number for integers and
// booleans, texts, bytes or numbers for the lists. The output is reset first, so after a failure
// it holds no remains of an earlier value, though it may hold the type and part of the new one.
bool parseTypedValue(const std::string& value, TypedValue* out, std::string* error) {
    *out = TypedValue{};
    if (value == "null") {
        out->type = "null";
        return true;
    }
    // Only the first colon separates, so a string may contain more: "sz:a:b" is type sz with the
    // text "a:b".
    size_t colon = value.find(':');
    if (colon == std::string::npos) {
        *error = "'" + value + "' is not a typed value (type:value)";
        return false;
    }
    out->type = value.substr(0, colon);
    std::string body = value.substr(colon + 1);
    const std::string& type = out->type;
    bool ok = true;
    if (type == "sz" || type == "expand-sz" || type == "bstr") {
        out->text = body;
    } else if (type == "dword" || type == "ui4" || type == "ui2" || type == "i4") {
        // Read as 64 bits, so that numbers outside a type's range can be detected by the
        // comparisons below.
        ok = text::parseI64(body, &out->number);
        if (ok && type == "dword") ok = out->number >= 0 && out->number <= 0xFFFFFFFFLL;
        if (ok && type == "ui4") ok = out->number >= 0 && out->number <= 0xFFFFFFFFLL;
        if (ok && type == "ui2") ok = out->number >= 0 && out->number <= 0xFFFF;
        // Accepts a 32-bit value in signed or unsigned spelling: "i4:-1" and "i4:4294967295" both
        // pass. The number is kept as written, without conversion to the signed form.
        if (ok && type == "i4") ok = out->number >= INT32_MIN && out->number <= 0xFFFFFFFFLL;
    } else if (type == "bool") {
        bool flag = false;
        ok = text::parseBool(body, &flag);
        out->number = flag ? 1 : 0;
    } else if (type == "multi-sz") {
        // Returns at once on failure, so that the splitter's own message is not overwritten by the
        // general one below.
        ok = text::splitTokens(body, &out->texts, error);
        if (!ok) return false;
    } else if (type == "binary" || type == "u8[]") {
        ok = text::parseHexBytes(body, &out->bytes);
    } else if (type == "i4[]") {
        ok = parseNumbers(body, &out->numbers);
    } else {
        *error = "unknown value type '" + type + "'";
        return false;
    }
    if (!ok) *error = "bad " + type + " value '" + body + "'";
    return ok;
}

}  // namespace sim
