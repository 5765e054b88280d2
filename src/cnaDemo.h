// The properties file "agent.properties": location, lookup, rewrite, the
// typed accessors every demo branch uses, and the demo switch.
//
// Every accessor takes an optional open properties handle (null: the file
// is opened for this one access) and a key. Statuses: CNA_STATUS_OK, CNA_STATUS_ACCESS_DENIED when no handle
// was given and the file cannot be opened, 25 when the key is missing (or,
// for setters, when the rewrite fails), and the ones the table of each
// accessor adds (2 for a cut string).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "netzelapi.h"
#include "propertiesCallScope.h"

namespace cna {

// An open properties file. Reads through one handle share one parse of
// the file, taken at its first read; a write through it updates that parse
// with the file, so the handle sees its own writes after the file was
// replaced. Inside a PropertiesCallScope, cnaDemoOpenProperties hands out
// handles on the scope's snapshot.
struct AgentProperties;

// Where the data file is. NETZELAPI_PROPERTIES_FILE, when set and not
// empty, names it directly; it stands in for the executable directory, so
// tests and "cnactl --demo" can point the library at a file of their own.
// Otherwise it is gExecutableDirectory + "/agent.properties". Outside demo
// mode the management agent's service entry may name the agent's file
// instead (the text before "tvremote.exe" in its ImagePath).
std::string agentPropertiesPath();

AgentProperties* cnaDemoOpenProperties();
AgentProperties* cnaDemoOpenFile(const char* path);
void cnaDemoCloseProperties(AgentProperties* properties);

// Closes the handle at the end of a scope.
struct AgentPropertiesCloser {
    void operator()(AgentProperties* properties) const { cnaDemoCloseProperties(properties); }
};

// Raw lookup: the value text, or nothing when the key is missing or has no
// value. Raw rewrite: 0 or -1.
std::optional<std::string> cnaDemoFindProperty(AgentProperties* properties, std::string_view key);
int cnaDemoWriteProperty(AgentProperties* properties, std::string_view key, std::string_view value);

// Each getter clears its output first; a null output (or a zero-sized
// buffer) gives CNA_STATUS_INVALID_PARAMETER. A MAC address must be exactly 12 hex digits and a world
// wide name 16; any other text gives CNA_STATUS_DEMO_PROPERTY_NOT_FOUND with the format log line.
uint32_t cnaDemoGetString(AgentProperties* properties, const std::string& key, char* buffer, uint32_t bufferSize);
uint32_t cnaDemoGetU32(AgentProperties* properties, const std::string& key, uint32_t* value);
uint32_t cnaDemoGetU64(AgentProperties* properties, const std::string& key, uint64_t* value);
uint32_t cnaDemoGetBool(AgentProperties* properties, const std::string& key, uint8_t* value);
uint32_t cnaDemoGetMAC(AgentProperties* properties, const std::string& key, CNA_MACADDR* value);
uint32_t cnaDemoGetWWN(AgentProperties* properties, const std::string& key, CNA_WWN* value);
uint32_t cnaDemoGetIPAddr(AgentProperties* properties, const std::string& key, CNA_IPADDR* value);

// Stored texts may not hold NUL, CR, LF or "=": they would add lines to the
// file or make the value unreadable (CNA_STATUS_OUT_OF_RANGE). A setter takes the write
// lock, reads the file as it is now, decides there whether the key exists,
// and replaces the file whole; the result becomes the handle's (or the
// call's) view of the file.
uint32_t cnaDemoSetString(AgentProperties* properties, const std::string& key, const char* text, uint8_t create);
// A text write to a key that must be there already (25 otherwise, logged).
// For both text setters a key stored empty ("key=") is there.
uint32_t cnaDemoSetExistingString(AgentProperties* properties, const std::string& key, const char* text);
uint32_t cnaDemoSetU32(AgentProperties* properties, const std::string& key, uint32_t value, uint8_t create);
uint32_t cnaDemoSetU64(AgentProperties* properties, const std::string& key, uint64_t value);
uint32_t cnaDemoSetBool(AgentProperties* properties, const std::string& key, uint8_t value);
uint32_t cnaDemoSetMAC(AgentProperties* properties, const std::string& key, const CNA_MACADDR* value, uint8_t create);

// Sets gDemoMode from "host.demomode" of the file "agent.properties" in the
// current directory. Only a regular file owned by the effective user or
// root, and not writable by group or others, is honoured: whoever can drop
// a file in a management process's working directory must not be able to
// turn every answer into a fake one.
void cnaDemoLoad();

// Turns the per-call snapshot on (the default) or off. Off, every lookup
// reads the file again and scans it from its start for the key, as a plain
// stream reader does: without a handle the file is opened afresh, through a
// handle it is read again from the handle's open file (or, after a write
// through it, the handle's own view is scanned). For measurements.
void cnaDemoSetSnapshotEnabled(bool enabled);

// How often the data file was read, in all threads: once when a handle or a
// call's snapshot takes its view of the file, once per scanning lookup (a
// file opened for one access, or any lookup with the snapshot off), once per
// write (its read under the lock). For tests and measurements.
uint64_t cnaDemoFileReadCount();

namespace props {
class PropertiesWriteLock;
}

// Holds off other writers of the data file (threads of this process and
// other processes using this library) for a read-modify-write of several
// keys. It refreshes the calling thread's snapshot, and the given handle's
// parse, so the reads inside it see the file as it is under the lock. Every
// single setter takes the same lock by itself; it is re-entrant.
class AgentPropertiesLock {
public:
    explicit AgentPropertiesLock(AgentProperties* properties = nullptr);
    ~AgentPropertiesLock();
    AgentPropertiesLock(const AgentPropertiesLock&) = delete;
    AgentPropertiesLock& operator=(const AgentPropertiesLock&) = delete;

private:
    std::unique_ptr<props::PropertiesWriteLock> lock_;
};

// Sanity bounds for counts read from the file: larger counts mean a
// corrupt file (logged at level 3, status 25).
constexpr uint32_t kDemoMaxAdapters = 1024;
constexpr uint32_t kDemoMaxPortsPerAdapter = 256;
constexpr uint32_t kDemoMaxListEntries = 4096;

}  // namespace cna
