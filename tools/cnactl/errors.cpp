/*
 * Turns library statuses into messages, exceptions, exit codes and JSON. A call's status goes
 * through check, which throws a StatusError whose text reasonOf chooses from the status and the
 * shared RunContext. The text is fixed when the exception is built, so the context's demo, verbose
 * and log fields must be set before the failing call is checked. exitCodeForStatus and exitName
 * then map a status to what the shell and the JSON error object show.
 */
#include "errors.h"

#include <algorithm>
#include <fstream>

#include "context.h"
#include "netzelapi.h"
#include "words.h"

namespace cnactl {
namespace {

// The key a demo lookup missed, from the library's captured event log: its
// accessors log "Property KEY was not found" and "Property KEY value "V"
// does not match format: "P"" at debug level.
constexpr std::string_view kValueMark = " value \"";
// Spans the value's closing quote and the pattern's opening one, so what follows it is the pattern
// with its own closing quote.
constexpr std::string_view kFormatMark = "\" does not match format: \"";

// Reads the log to its end and lets later matches replace earlier ones, so the last missed key is
// reported. Returns empty when no log is captured or no line matches, and reasonOf then uses a
// general sentence.
std::string missingDemoKey() {
    const std::string& path = context().capturedLog;
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    std::string line, found;
    while (std::getline(in, line)) {
        size_t at = line.find("Property ");
        if (at == std::string::npos) continue;
        // 9 is the length of "Property ", so rest begins with the key.
        std::string rest = line.substr(at + 9);
        size_t blank = rest.find(' ');
        if (blank == std::string::npos) continue;
        std::string key = rest.substr(0, blank);
        std::string tail = rest.substr(blank);
        if (tail == " was not found") {
            found = "the demo data has no key " + escapeText(key);
        } else if (tail.rfind(kValueMark, 0) == 0) {
            size_t close = tail.find(kFormatMark, kValueMark.size());
            if (close == std::string::npos) continue;
            std::string value = tail.substr(kValueMark.size(), close - kValueMark.size());
            std::string pattern = tail.substr(close + kFormatMark.size());
            // The closing quote is still part of pattern, so 17 means a pattern of 16 characters.
            std::string form =
                pattern.size() == 17 ? "the 16 hex digits of a world wide name" : "the 12 hex digits of a MAC address";
            found = "the demo data's key " + escapeText(key) + " holds \"" + escapeText(value) + "\", not " + form;
        }
    }
    return found;
}

// Lowers a capital only when no second capital follows: "Link down" becomes "link down", while
// "DCBX off" keeps its acronym.
std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z')))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string accessDeniedReason() {
    const RunContext& run = context();
    // Tested before run.demo so that a stray switch file is named along with the ways to get rid
    // of its effect.
    if (!run.strayDemoSwitch.empty())
        return run.strayDemoSwitch + " switches the library into demo mode, and its demo data " +
               (run.strayDemoData.empty() ? std::string("file") : run.strayDemoData) +
               " cannot be opened; run cnactl in another directory, remove host.demomode=1 from " +
               run.strayDemoSwitch + ", or give --demo";
    if (run.demo) return "the demo data file " + run.demoData + " cannot be opened";
    return "access denied";
}

}  // namespace

// The same status can read differently from run to run, because several cases consult context().
std::string reasonOf(uint32_t status) {
    switch (status) {
    case CNA_STATUS_NOT_SUPPORTED:
        if (!context().strayDemoSwitch.empty() || context().demo) return "not available in demo mode";
        return "not built for this host";
    case CNA_STATUS_DEMO_PROPERTY_NOT_FOUND: {
        std::string key = missingDemoKey();
        return key.empty() ? "the demo data lacks a value this needs" : key;
    }
    case CNA_STATUS_ACCESS_DENIED:
        return accessDeniedReason();
    case CNA_STATUS_NOT_FOUND:
        return "not found";
    case CNA_STATUS_OUT_OF_RANGE:
        return "the value is out of the range the port takes";
    case CNA_STATUS_PARTIAL_RESULTS:
        return "only some of it could be read";
    case CNA_STATUS_DCBX_DISABLED:
        return "DCBX is switched off on this port";
    case CNA_STATUS_LINK_DOWN:
        return "the link is down";
    default:
        return lowerFirst(cnaGetStatusDescription(status));
    }
}

// The base class needs its finished text before any member exists, hence the lambda. It also runs
// before call is moved into call_, so it can still read it. A given message replaces subject and
// reason, but the verbose suffix is added either way.
StatusError::StatusError(uint32_t status, std::string call, std::string subject, std::string message)
    : std::runtime_error([&] {
          std::string text = message.empty() ? subject + ": " + reasonOf(status) : message;
          if (context().verbose)
              text += " [" + call + ": status " + std::to_string(status) + " " + std::string(statusName(status)) + "]";
          return text;
      }()),
      status_(status),
      call_(std::move(call)),
      reason_(message.empty() ? reasonOf(status) : message) {}

void check(uint32_t status, const std::string& call, const std::string& subject) {
    if (status != CNA_STATUS_OK) throw StatusError(status, call, subject);
}

// The call doubles as the subject, so the message starts with the call's name.
void check(uint32_t status, const std::string& call) { check(status, call, call); }

std::string describeStatus(uint32_t status) {
    return std::string(cnaGetStatusDescription(status)) + " (status " + std::to_string(status) + ")";
}

// The minimum is taken while the value is still unsigned, so a huge status becomes 125 and not a
// negative number: 300 gives 125, 5 stays 5. Shells give 126 and above meanings of their own.
int exitCodeForStatus(uint32_t status) { return static_cast<int>(std::min<uint32_t>(status, 125)); }

std::string exitName(int exitCode) {
    switch (exitCode) {
    case kExitUsage:
        return "USAGE";
    case kExitTestFailed:
        return "TEST_FAILED";
    case kExitNoInput:
        return "NO_INPUT";
    case kExitUnavailable:
        return "NO_ADAPTER";
    case kExitSoftware:
        return "INTERNAL";
    case kExitOutput:
        return "OUTPUT";
    case kExitNotApplied:
        return "NOT_APPLIED";
    default: {
        // A negative code skips the library lookup and falls through to the number, so -1 becomes
        // "STATUS_-1".
        std::string_view name = exitCode >= 0 ? statusName(static_cast<uint32_t>(exitCode)) : std::string_view();
        return name.empty() ? "STATUS_" + std::to_string(exitCode) : std::string(name);
    }
    }
}

Json errorJson(int exitCode, const std::string& message) {
    Json error;
    error["status"] = exitCode;
    error["name"] = exitName(exitCode);
    error["message"] = message;
    Json json;
    json["error"] = error;
    return json;
}

// Carries the raw status, not the exit code capped at 125, and the reason without the subject or
// the verbose suffix.
Json partError(const StatusError& error) {
    Json json;
    json["status"] = error.status();
    json["name"] = std::string(statusName(error.status()));
    json["message"] = error.reason();
    return json;
}

}  // namespace cnactl
