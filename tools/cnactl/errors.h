// How a command fails: the library refused (a status code), the command
// line was wrong before the library was asked anything, a change did not
// take effect, or the output could not be written. Each failure carries a
// message for the person at the terminal; the library call and its status
// are added with -v.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "render.h"

namespace cnactl {

// A library call returned a status other than CNA_STATUS_OK.
class StatusError : public std::runtime_error {
public:
    // `subject` names what was asked for ("port 0.0: DCBX state"); the
    // reason is derived from the status. A non-empty `message` replaces the
    // whole text ("no adapter 2 (adapters: 0-1)").
    StatusError(uint32_t status, std::string call, std::string subject, std::string message = {});
    uint32_t status() const { return status_; }
    const std::string& call() const { return call_; }
    // The reason alone, without the subject: "not available in demo mode".
    const std::string& reason() const { return reason_; }

private:
    uint32_t status_;
    std::string call_;
    std::string reason_;
};

// A value on the command line that cnactl refuses before calling the
// library; the message names the accepted forms.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The host has no adapter at all: there is nothing to list or open.
class NoAdaptersError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A setter succeeded, but the value read back is not the one asked for.
class NotAppliedError : public std::runtime_error {
public:
    NotAppliedError(const std::string& message, Json asked, Json inForce, View shown)
        : std::runtime_error(message),
          asked_(std::move(asked)),
          inForce_(std::move(inForce)),
          shown_(std::move(shown)) {}
    const Json& asked() const { return asked_; }
    const Json& inForce() const { return inForce_; }
    // The value read back, as the command shows it in text.
    const View& shown() const { return shown_; }

private:
    Json asked_;
    Json inForce_;
    View shown_;
};

// Throws StatusError unless status is CNA_STATUS_OK. `call` names the
// library call ("cnaOpenAdapter(3)"), `subject` what the person asked for.
void check(uint32_t status, const std::string& call, const std::string& subject);
// The same where the call is all there is to name.
void check(uint32_t status, const std::string& call);

// The reason a status gives, in words for the person at the terminal.
std::string reasonOf(uint32_t status);

// "<description> (status N)": the library's own text of a status.
std::string describeStatus(uint32_t status);

// Exit statuses. A library failure exits with its status (at most 125), so
// a script can tell "not found" from "not supported"; the codes below lie
// above every library status.
constexpr int kExitUsage = 64;        // malformed command line or value
constexpr int kExitTestFailed = 65;   // a port test ran and ended failed
constexpr int kExitNoInput = 66;      // demo data file or machine directory missing, unreadable or not one
constexpr int kExitUnavailable = 69;  // no adapter on the host
constexpr int kExitSoftware = 70;     // unexpected internal failure
constexpr int kExitOutput = 74;       // the output could not be written
constexpr int kExitNotApplied = 75;   // a setter succeeded but the value read back differs
int exitCodeForStatus(uint32_t status);
// The name of an exit status in the JSON error object: the library's
// status name, or USAGE, TEST_FAILED, NO_INPUT, NO_ADAPTER, INTERNAL,
// OUTPUT, NOT_APPLIED.
std::string exitName(int exitCode);

// The JSON error object: {"error": {"status": N, "name": "...", "message": "..."}}.
Json errorJson(int exitCode, const std::string& message);
// The same shape for one part of a view that could not be read.
Json partError(const StatusError& error);

}  // namespace cnactl
