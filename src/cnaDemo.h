// The properties file "agent.properties": location, lookup, rewrite, the
// typed accessors every demo branch uses, and the demo switch.
//
// Every accessor takes an optional open properties handle (null: the file
// is opened for this one access) and a key. Statuses: 0, 12 when no handle
// was given and the file cannot be opened, 25 when the key is missing (or,
// for setters, when the rewrite fails), and the ones the table of each
// accessor adds (2 for a cut string).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "netzelapi.h"

// An open properties file.
struct DemoProperties;

DemoProperties* cnaDemoOpenProperties();
DemoProperties* cnaDemoOpenFile(const char* path);
void cnaDemoCloseProperties(DemoProperties* properties);

// Closes the handle at the end of a scope.
struct DemoPropertiesCloser {
    void operator()(DemoProperties* properties) const { cnaDemoCloseProperties(properties); }
};

// Raw lookup: the value text, or nothing when the key is missing or has no
// value. Raw rewrite: 0 or -1.
std::optional<std::string> cnaDemoFindProperty(DemoProperties* properties, std::string_view key);
int cnaDemoWriteProperty(DemoProperties* properties, std::string_view key, std::string_view value);

uint32_t cnaDemoGetString(DemoProperties* properties, const std::string& key, char* buffer, uint32_t bufferSize);
uint32_t cnaDemoGetU32(DemoProperties* properties, const std::string& key, uint32_t* value);
uint32_t cnaDemoGetU64(DemoProperties* properties, const std::string& key, uint64_t* value);
uint32_t cnaDemoGetBool(DemoProperties* properties, const std::string& key, uint8_t* value);
uint32_t cnaDemoGetMAC(DemoProperties* properties, const std::string& key, CNA_MACADDR* value);
uint32_t cnaDemoGetWWN(DemoProperties* properties, const std::string& key, CNA_WWN* value);
uint32_t cnaDemoGetIPAddr(DemoProperties* properties, const std::string& key, CNA_IPADDR* value);

// Stored texts may not hold NUL, CR, LF or "=": they would add lines to the
// file or make the value unreadable (status 9).
uint32_t cnaDemoSetString(DemoProperties* properties, const std::string& key, const char* text, uint8_t create);
uint32_t cnaDemoSetU32(DemoProperties* properties, const std::string& key, uint32_t value, uint8_t create);
uint32_t cnaDemoSetU64(DemoProperties* properties, const std::string& key, uint64_t value);
uint32_t cnaDemoSetBool(DemoProperties* properties, const std::string& key, uint8_t value);
uint32_t cnaDemoSetMAC(DemoProperties* properties, const std::string& key, const CNA_MACADDR* value, uint8_t create);

// Sets gDemoMode from "host.demomode" of the file in the current directory.
void cnaDemoLoad();

// Key builders for the grammar "host.cna.ethernet.hba.<a>.…".
std::string demoAdapterKey(uint32_t adapter, std::string_view suffix);             // host.cna.ethernet.hba.<a>.<suffix>
std::string demoPortKey(uint32_t adapter, uint32_t port, std::string_view suffix);  // host.cna.ethernet.hba.<a>.port.<p>.<suffix>
std::string demoFcPortKey(uint32_t adapter, uint32_t port, std::string_view suffix);  // host.cna.fc.hba.<a>.port.<p>.<suffix>

// One snapshot of the file per export call. An export that touches the
// properties file opens a DemoCallScope first; every accessor reached from
// inside it (nested exports included) reads one parse of the file, and
// writes update the file and the snapshot together. The snapshot ends with
// the outermost scope, so the next call sees the file as it is then.
// Snapshots belong to one thread.
class DemoCallScope {
public:
    DemoCallScope();
    ~DemoCallScope();
    DemoCallScope(const DemoCallScope&) = delete;
    DemoCallScope& operator=(const DemoCallScope&) = delete;
};

// Sanity bounds for counts read from the file: larger counts mean a
// corrupt file (logged at level 3, status 25).
constexpr uint32_t kDemoMaxAdapters = 1024;
constexpr uint32_t kDemoMaxPortsPerAdapter = 256;
constexpr uint32_t kDemoMaxListEntries = 4096;
