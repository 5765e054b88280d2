/*
 * Reads queries and object paths in one left-to-right pass and escapes values for use in a path.
 * Both parsers drive a Scanner over the caller's text, and the first step that fails to match
 * becomes a status code with a reason. Each result is built in a local and copied out only on
 * success, so a refused text leaves the caller's output as it was.
 */
#include "host/wql.h"

#include "host/text_format.h"
#include "host/wbem.h"

namespace sim {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// Holds a view and not a copy, so the text must outlive the scanner. at_ never passes the end of
// the text, which keeps the subtraction in keyword from wrapping around.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Consumes blanks; true when at least one was there.
    bool blanks() {
        size_t start = at_;
        while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
        return at_ > start;
    }
    bool done() const { return at_ == text_.size(); }

    // Matches whole words and moves at_ only on a match: SELECT is found in "SELECT*" but not in
    // "SELECTED", where the next character continues the name.
    bool keyword(std::string_view word) {
        if (text_.size() - at_ < word.size() || !text::iequals(text_.substr(at_, word.size()), word)) return false;
        size_t end = at_ + word.size();
        if (end < text_.size() && isIdentChar(text_[end])) return false;
        at_ = end;
        return true;
    }

    bool symbol(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    bool identifier(std::string* out) {
        if (at_ >= text_.size() || !isIdentStart(text_[at_])) return false;
        size_t start = at_;
        while (at_ < text_.size() && isIdentChar(text_[at_])) ++at_;
        out->assign(text_.substr(start, at_ - start));
        return true;
    }

    bool peek(char c) const { return at_ < text_.size() && text_[at_] == c; }

    // A run of letters, digits and underscores (a number or a name).
    bool bare(std::string* out) {
        size_t start = at_;
        while (at_ < text_.size() && isIdentChar(text_[at_])) ++at_;
        out->assign(text_.substr(start, at_ - start));
        return at_ > start;
    }

    // A literal between `quote` characters. `escapes` lists the characters
    // a backslash may escape.
    bool quoted(char quote, std::string_view escapes, std::string* out, std::string* reason) {
        // Without an opening quote this fails and leaves reason alone, so the caller supplies the
        // message; the later failures set their own.
        if (!symbol(quote)) return false;
        out->clear();
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == quote) return true;
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            // A backslash as the last character has nothing to escape, so the literal counts as
            // unterminated.
            if (at_ >= text_.size()) break;
            char escaped = text_[at_++];
            if (escapes.find(escaped) == std::string_view::npos) {
                *reason = std::string("backslash before '") + escaped + "' in a string";
                return false;
            }
            out->push_back(escaped);
        }
        *reason = "unterminated string";
        return false;
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// Keeps the more exact reason that quoted may have set; why is the fallback.
uint32_t invalid(std::string* reason, const char* why) {
    if (reason->empty()) *reason = why;
    return kWbemInvalidQuery;
}

}  // namespace

uint32_t parseWql(std::string_view language, std::string_view query, WqlQuery* out, std::string* reason) {
    reason->clear();
    if (!text::iequals(language, "WQL")) {
        *reason = "only WQL is understood";
        return kWbemInvalidQueryType;
    }
    Scanner s(query);
    WqlQuery result;
    s.blanks();
    if (!s.keyword("SELECT")) return invalid(reason, "the query must begin with SELECT");
    // Blanks are optional here, so "SELECT* FROM Foo" passes, while "SELECT *FROM Foo" is refused
    // because one is required after the star.
    s.blanks();
    if (!s.symbol('*')) return invalid(reason, "only SELECT * is understood");
    if (!s.blanks() || !s.keyword("FROM")) return invalid(reason, "expected FROM");
    if (!s.blanks() || !s.identifier(&result.className)) return invalid(reason, "expected a class name");
    // Trailing blanks are consumed before the end test, so a query that ends in blanks is still
    // the plain form.
    bool blank = s.blanks();
    if (!s.done()) {
        if (!blank || !s.keyword("WHERE")) return invalid(reason, "expected WHERE or the end of the query");
        s.blanks();
        std::string property;
        if (!s.identifier(&property) || !text::iequals(property, "InstanceName"))
            return invalid(reason, "only InstanceName can be tested");
        s.blanks();
        if (!s.symbol('=')) return invalid(reason, "only = is understood");
        s.blanks();
        // The literal 'it\'s' yields it's, while a backslash before a letter is refused and not
        // kept as text.
        if (!s.quoted('\'', "\\'\"", &result.instanceName, reason))
            return invalid(reason, "expected a string in single quotes");
        result.keyed = true;
        s.blanks();
        if (!s.done()) return invalid(reason, "text after the end of the query");
    }
    *out = result;
    return kWbemOk;
}

uint32_t parseObjectPath(std::string_view path, ObjectPath* out, std::string* reason) {
    reason->clear();
    Scanner s(path);
    ObjectPath result;
    // Blanks are not skipped anywhere in a path, unlike in a query: Foo.A=1, B=2 fails at the
    // blank before B.
    if (!s.identifier(&result.className)) {
        *reason = "an object path begins with a class name";
        return kWbemInvalidObjectPath;
    }
    if (s.done()) {
        *out = result;
        return kWbemOk;
    }
    if (!s.symbol('.')) {
        *reason = "expected '.' after the class name";
        return kWbemInvalidObjectPath;
    }
    do {
        std::string key, value;
        if (!s.identifier(&key) || !s.symbol('=')) {
            *reason = "expected Key=value";
            return kWbemInvalidObjectPath;
        }
        // A bare value ends at the first character that is not a letter, digit or underscore, so
        // A=-1 is refused as empty. Foo.A="x\"y",B=12 gives the pairs A with x"y and B with 12.
        bool ok = s.peek('"') ? s.quoted('"', "\\\"", &value, reason) : s.bare(&value);
        if (!ok) {
            if (reason->empty()) *reason = "expected a quoted value or a number";
            return kWbemInvalidObjectPath;
        }
        // Pairs keep their order and repeated keys are not merged. A comma must be followed by
        // another pair, so a trailing one is an error.
        result.keys.emplace_back(key, value);
    } while (s.symbol(','));
    if (!s.done()) {
        *reason = "text after the last key";
        return kWbemInvalidObjectPath;
    }
    *out = result;
    return kWbemOk;
}

// Undoes what quoted does for a path: a"b becomes a\"b here and reads back as a"b. The surrounding
// quotes are left to the caller.
std::string escapePathValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace sim
