// The texts the simulated WMI evaluates: WQL queries and object paths.
// Only the forms the library uses are accepted; anything else is refused
// with a query or path error rather than guessed at.
//
//   SELECT * FROM <Class>
//   SELECT * FROM <Class> WHERE InstanceName = '<text>'
//
// Keywords are compared without regard to case, blanks may come in runs,
// and inside the quotes \\ stands for a backslash and \' for a quote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

struct WqlQuery {
    std::string className;
    bool keyed = false;
    std::string instanceName;  // when keyed, unescaped
};

// kWbemOk, kWbemInvalidQueryType (a language other than WQL) or
// kWbemInvalidQuery, with a reason.
uint32_t parseWql(std::string_view language, std::string_view query, WqlQuery* out, std::string* reason);

// Class.Key="value",Key2=123 — or a bare class name for a class object.
struct ObjectPath {
    std::string className;
    std::vector<std::pair<std::string, std::string>> keys;  // values unescaped
};

// kWbemOk or kWbemInvalidObjectPath, with a reason.
uint32_t parseObjectPath(std::string_view path, ObjectPath* out, std::string* reason);

// A value for the double quotes of an object path: backslash and double
// quote escaped with a backslash.
std::string escapePathValue(std::string_view value);

}  // namespace sim
