// The two ways a command fails: the library refused (a status code), or
// the command line was wrong before the library was asked anything.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace cnactl {

// A library call returned a status other than CNA_STATUS_OK.
class StatusError : public std::runtime_error {
public:
    StatusError(uint32_t status, std::string call);
    uint32_t status() const { return status_; }
    const std::string& call() const { return call_; }

private:
    uint32_t status_;
    std::string call_;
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

// Throws StatusError unless status is CNA_STATUS_OK. `call` names the call
// for the message, for example "cnaOpenAdapter(3)".
void check(uint32_t status, const std::string& call);

// "<description> (status N)".
std::string describeStatus(uint32_t status);

// Exit statuses. A library failure exits with its status (at most 125), so
// a script can tell "not found" from "not supported"; the codes below lie
// above every library status.
constexpr int kExitUsage = 64;       // malformed command line or value
constexpr int kExitTestFailed = 65;  // a port test ran and ended failed
constexpr int kExitNoInput = 66;   // demo data file or machine directory missing or unreadable
constexpr int kExitUnavailable = 69;  // no adapter on the host
constexpr int kExitSoftware = 70;  // unexpected internal failure
int exitCodeForStatus(uint32_t status);

}  // namespace cnactl
