// The properties file as the rest of the library sees it: location,
// handles, the per-call snapshot, the typed accessors, the key builders and
// the demo switch. The file rules themselves live in propertiesFile.
#include "cnaDemo.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "eventLog.h"
#include "globals.h"
#include "ipv6addr.h"
#include "platform/file_store.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "propertiesFile.h"

namespace cna {

namespace {

constexpr char kFileName[] = "agent.properties";
constexpr char kAgentServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\TVManagementAgentJava";
constexpr char kAgentProgram[] = "tvremote.exe";
constexpr size_t kRegistryTextBytes = 1024;
constexpr size_t kIPAddrTextChars = 255;

// Every read of the data file for lookups or for a rewrite; see
// cnaDemoFileReadCount.
std::atomic<uint64_t> gFileReads{0};

// The parse of the content last read or written. Every call still reads
// the file; only when the bytes are the very same is the parse they had
// taken again, so an unchanged file is not indexed anew at every call.
class LastParse {
public:
    props::ParsedPtr parseOf(const std::string& path, std::string content) {
        props::ParsedPtr last = get(path);
        if (last && last->content() == content) return last;
        auto fresh = std::make_shared<const props::ParsedProperties>(std::move(content));
        remember(path, fresh);
        return fresh;
    }
    void remember(const std::string& path, props::ParsedPtr parsed) {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
        parsed_ = std::move(parsed);
    }

private:
    props::ParsedPtr get(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return path_ == path ? parsed_ : nullptr;
    }
    std::mutex mutex_;
    std::string path_;
    props::ParsedPtr parsed_;
};

// Never destroyed: a worker thread may still read at exit.
LastParse& lastParse() {
    static LastParse& last = *new LastParse;
    return last;
}

}  // namespace

// One parse of one file, shared by a call's snapshot and the handles opened
// inside that call. The open stream is read at the first lookup; after a
// write (the file was replaced) or a refresh, the file is read by its path.
struct PropertiesView {
    PropertiesView(std::string filePath, platform::UniqueFd openFile)
        : path(std::move(filePath)), fd(std::move(openFile)) {}

    const std::string path;
    std::mutex mutex;
    platform::UniqueFd fd;
    props::ParsedPtr parsed;

    props::ParsedPtr current() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!parsed) load();
        return parsed;
    }
    void adopt(props::ParsedPtr next) {
        std::lock_guard<std::mutex> lock(mutex);
        parsed = std::move(next);
    }
    void refresh() {
        std::lock_guard<std::mutex> lock(mutex);
        parsed.reset();
        fd = platform::UniqueFd();
    }

    // The file as it is now. A read error ends the search: what could not
    // be read holds no key.
    std::string readContent() const {
        gFileReads.fetch_add(1, std::memory_order_relaxed);
        std::string content;
        bool ok = fd.valid() ? platform::readWholeFile(fd.get(), &content) : platform::readWholeFile(path, &content);
        if (!ok) {
            LOG_DEBUG("errno %d reading file %s", errno, path.c_str());
            content.clear();
        }
        return content;
    }

    // The lookup of a plain stream reader: the file read again and walked
    // from its start up to the key. A parse taken by a write is the
    // handle's view of the file, so it is walked instead.
    std::optional<std::string> scan(std::string_view key) {
        props::ParsedPtr held;
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = parsed;
        }
        if (held) return props::findByRescan(held->content(), key);
        return props::findByRescan(readContent(), key);
    }

private:
    void load() { parsed = lastParse().parseOf(path, readContent()); }
};

struct AgentProperties {
    std::shared_ptr<PropertiesView> view;
};

namespace {

using HandlePtr = std::unique_ptr<AgentProperties, AgentPropertiesCloser>;

// ---------------------------------------------------------------- snapshot

struct ThreadSnapshot {
    int depth = 0;
    std::shared_ptr<PropertiesView> view;
};

thread_local ThreadSnapshot tSnapshot;
std::atomic<bool> gSnapshotEnabled{true};

bool snapshotActive() { return tSnapshot.depth > 0 && gSnapshotEnabled.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------- location

std::optional<std::string> agentServicePropertiesPath() {
    auto key = platform::registry::openLocalMachineKey(kAgentServiceKey);
    if (!key) return std::nullopt;
    auto value = key->readText("ImagePath", kRegistryTextBytes);
    if (!value) return std::nullopt;
    std::string text = value->text;
    if (value->type == platform::registry::ValueType::ExpandString) {
        auto expanded = platform::registry::expandEnvironment(text, kRegistryTextBytes);
        if (!expanded) return std::nullopt;
        text = *expanded;
    }
    size_t at = text.find(kAgentProgram);
    if (at == std::string::npos) return std::nullopt;
    return text.substr(0, at) + kFileName;
}

HandlePtr openView(const std::string& path, bool noFollow) {
    int error = 0;
    platform::UniqueFd fd = platform::openExistingReadWrite(path, noFollow, &error);
    if (!fd.valid()) {
        LOG_DEBUG("errno %d opening file %s", error, path.c_str());
        return nullptr;
    }
    return HandlePtr(new AgentProperties{std::make_shared<PropertiesView>(path, std::move(fd))});
}

// ---------------------------------------------------------------- access

// A looked-up value and what keeps its text alive.
struct Lookup {
    props::ParsedPtr parsed;
    std::optional<std::string_view> indexed;  // points into `parsed`
    std::optional<std::string> scanned;

    std::optional<std::string_view> value() const {
        if (scanned) return std::string_view(*scanned);
        return indexed;
    }
};

// The view an accessor works on: the caller's handle, the call's snapshot,
// or the file opened for this one access.
class Source {
public:
    explicit Source(AgentProperties* handle) {
        if (handle != nullptr) {
            view_ = handle->view.get();
        } else if (snapshotActive() && tSnapshot.view) {
            view_ = tSnapshot.view.get();
        } else {
            opened_.reset(cnaDemoOpenProperties());
            if (opened_) view_ = opened_->view.get();
            // Inside a call the file just opened became the call's snapshot.
            oneAccess_ = opened_ && !snapshotActive();
        }
    }
    bool valid() const { return view_ != nullptr; }
    PropertiesView& view() const { return *view_; }

    // A file opened for one access is scanned from its start up to the key;
    // indexing it would cost more than the one lookup it serves. With the
    // snapshot switched off, handles scan for every key as well.
    Lookup find(std::string_view key) const {
        Lookup found;
        if (oneAccess_ || !gSnapshotEnabled.load(std::memory_order_relaxed)) {
            found.scanned = view_->scan(key);
        } else {
            found.parsed = view_->current();
            found.indexed = found.parsed->find(key);
        }
        return found;
    }

private:
    HandlePtr opened_;
    PropertiesView* view_ = nullptr;
    bool oneAccess_ = false;
};

void logMissing(const std::string& key) { LOG_DEBUG("Property %s was not found", key.c_str()); }

// Calls use(value) with the key's value; 12 without a file, 25 when the
// key is missing (logged when `log` is set).
template <typename Use>
uint32_t withValue(AgentProperties* handle, const std::string& key, bool log, Use&& use) {
    Source source(handle);
    if (!source.valid()) return CNA_STATUS_ACCESS_DENIED;
    Lookup found = source.find(key);
    std::optional<std::string_view> value = found.value();
    if (!value) {
        if (log) logMissing(key);
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    }
    return use(*value);
}

// KeyMustBePresent also takes a key written without a value ("key="), which
// a lookup reads as missing: a text stored empty must stay replaceable.
enum class WriteMode { Always, KeyMustExist, KeyMustBePresent };
enum class WriteResult { Written, KeyMissing, Failed };

// The read-modify-write of one key under the file lock, on the file as it
// is now; the result becomes the view's parse.
WriteResult writeThrough(PropertiesView& view, std::string_view key, std::string_view value, WriteMode mode) {
    props::PropertiesWriteLock lock(view.path);
    std::string content;
    gFileReads.fetch_add(1, std::memory_order_relaxed);
    if (!props::readPropertiesFile(view.path, &content)) return WriteResult::Failed;
    props::ParsedPtr fresh = lastParse().parseOf(view.path, std::move(content));
    bool missing = mode == WriteMode::KeyMustExist       ? !fresh->find(key)
                   : mode == WriteMode::KeyMustBePresent ? !fresh->contains(key)
                                                         : false;
    if (missing) {
        view.adopt(std::move(fresh));
        return WriteResult::KeyMissing;
    }
    std::string next = props::applyRewrite(fresh->content(), key, value);
    if (props::writePropertiesFile(view.path, next) != 0) {
        view.adopt(std::move(fresh));
        return WriteResult::Failed;
    }
    auto written = std::make_shared<const props::ParsedProperties>(std::move(next));
    lastParse().remember(view.path, written);
    // A handle of its own written inside a call: the call's snapshot of the
    // same file must not keep the old value.
    if (snapshotActive() && tSnapshot.view && tSnapshot.view.get() != &view && tSnapshot.view->path == view.path)
        tSnapshot.view->adopt(written);
    view.adopt(std::move(written));
    return WriteResult::Written;
}

enum class StoreMode { Create, MustExist, SkipIfMissing };

uint32_t storeValue(AgentProperties* handle, const std::string& key, std::string_view text, StoreMode mode,
                    WriteMode existing = WriteMode::KeyMustExist) {
    Source source(handle);
    if (!source.valid()) return CNA_STATUS_ACCESS_DENIED;
    WriteMode writeMode = mode == StoreMode::Create ? WriteMode::Always : existing;
    switch (writeThrough(source.view(), key, text, writeMode)) {
    case WriteResult::Written:
        return CNA_STATUS_OK;
    case WriteResult::KeyMissing:
        if (mode == StoreMode::SkipIfMissing) return CNA_STATUS_OK;
        logMissing(key);
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    case WriteResult::Failed:
        break;
    }
    return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
}

// A stored text must stay one value on one line.
bool storableText(std::string_view text) {
    return text.find_first_of(std::string_view("\0\r\n=", 4)) == std::string_view::npos;
}

// ---------------------------------------------------------------- conversions

// strtoul with base 0 of an unsigned long `bits` wide: leading blanks and a
// sign are taken, conversion stops at the first character that does not
// fit, too large a magnitude saturates, and a minus negates modulo 2^bits.
uint64_t parseUnsignedAuto(std::string_view value, unsigned bits) {
    const uint64_t max = bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
    std::string text(value);
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    errno = 0;
    unsigned long long magnitude = std::strtoull(p, nullptr, 0);
    if (errno == ERANGE || magnitude > max) return max;
    return negative ? (~static_cast<uint64_t>(magnitude) + 1) & max : magnitude;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly 2 * count hex digits into bytes[0..count).
bool parseHexBytes(std::string_view text, uint8_t* bytes, size_t count) {
    if (text.size() != 2 * count) return false;
    for (size_t i = 0; i < count; ++i) {
        int high = hexDigit(text[2 * i]);
        int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

std::string hexBytes(const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

// A MAC address or world wide name: only the exact hex form is taken; any
// other text is refused rather than read as garbage bytes.
uint32_t getHexValue(AgentProperties* handle, const std::string& key, uint8_t* bytes, size_t count,
                     const char* pattern) {
    std::memset(bytes, 0, 8);
    return withValue(handle, key, true, [&](std::string_view value) -> uint32_t {
        if (parseHexBytes(value, bytes, count)) return CNA_STATUS_OK;
        std::memset(bytes, 0, 8);
        std::string text(value);
        LOG_DEBUG("Property %s value \"%s\" does not match format: \"%s\"", key.c_str(), text.c_str(), pattern);
        return CNA_STATUS_DEMO_PROPERTY_NOT_FOUND;
    });
}

}  // namespace

// ---------------------------------------------------------------- raw operations

std::string agentPropertiesPath() {
    std::string path;
    std::string overridden = platform::environmentVariable("NETZELAPI_PROPERTIES_FILE").value_or("");
    if (!overridden.empty()) {
        path = overridden;
    } else if (gExecutableDirectory[0] != '\0') {
        path = std::string(gExecutableDirectory) + "/" + kFileName;
    }
    if (!demoMode()) {
        if (auto agent = agentServicePropertiesPath()) path = *agent;
    }
    return path;
}

AgentProperties* cnaDemoOpenFile(const char* path) {
    if (path == nullptr) return nullptr;
    return openView(path, false).release();
}

AgentProperties* cnaDemoOpenProperties() {
    if (snapshotActive() && tSnapshot.view) return new AgentProperties{tSnapshot.view};
    std::string path = agentPropertiesPath();
    HandlePtr handle = openView(path, false);
    if (!handle) {
        LOG_DEBUG("Failed to open preference file (%s)", path.c_str());
        return nullptr;
    }
    if (snapshotActive()) tSnapshot.view = handle->view;
    return handle.release();
}

void cnaDemoCloseProperties(AgentProperties* properties) { delete properties; }

std::optional<std::string> cnaDemoFindProperty(AgentProperties* properties, std::string_view key) {
    Source source(properties);
    if (!source.valid()) return std::nullopt;
    Lookup found = source.find(key);
    if (auto value = found.value()) return std::string(*value);
    return std::nullopt;
}

int cnaDemoWriteProperty(AgentProperties* properties, std::string_view key, std::string_view value) {
    Source source(properties);
    if (!source.valid()) return -1;
    return writeThrough(source.view(), key, value, WriteMode::Always) == WriteResult::Written ? 0 : -1;
}

// ---------------------------------------------------------------- getters

uint32_t cnaDemoGetString(AgentProperties* properties, const std::string& key, char* buffer, uint32_t bufferSize) {
    if (buffer == nullptr || bufferSize == 0) return CNA_STATUS_INVALID_PARAMETER;
    buffer[0] = '\0';
    return withValue(properties, key, true, [&](std::string_view value) -> uint32_t {
        if (value.size() >= bufferSize) {
            LOG_DEBUG("Property %s value too large for %d char buffer", key.c_str(), static_cast<int>(bufferSize));
            std::memcpy(buffer, value.data(), bufferSize - 1);
            buffer[bufferSize - 1] = '\0';
            return CNA_STATUS_BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, value.data(), value.size());
        buffer[value.size()] = '\0';
        return CNA_STATUS_OK;
    });
}

uint32_t cnaDemoGetU32(AgentProperties* properties, const std::string& key, uint32_t* value) {
    if (value == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *value = 0;
    return withValue(properties, key, true, [&](std::string_view text) -> uint32_t {
        *value = static_cast<uint32_t>(parseUnsignedAuto(text, 32));
        return CNA_STATUS_OK;
    });
}

uint32_t cnaDemoGetU64(AgentProperties* properties, const std::string& key, uint64_t* value) {
    if (value == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *value = 0;
    return withValue(properties, key, true, [&](std::string_view text) -> uint32_t {
        *value = parseUnsignedAuto(text, 64);
        return CNA_STATUS_OK;
    });
}

uint32_t cnaDemoGetBool(AgentProperties* properties, const std::string& key, uint8_t* value) {
    if (value == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *value = 0;
    return withValue(properties, key, true, [&](std::string_view view) -> uint32_t {
        std::string text(view);
        if (strcasecmp(text.c_str(), "true") == 0) {
            *value = 1;
        } else if (strcasecmp(text.c_str(), "false") == 0) {
            *value = 0;
        } else {
            *value = std::strtoll(text.c_str(), nullptr, 10) != 0 ? 1 : 0;
        }
        return CNA_STATUS_OK;
    });
}

uint32_t cnaDemoGetMAC(AgentProperties* properties, const std::string& key, CNA_MACADDR* value) {
    if (value == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return getHexValue(properties, key, value->bytes, 6, "xxxxxxxxxxxx");
}

uint32_t cnaDemoGetWWN(AgentProperties* properties, const std::string& key, CNA_WWN* value) {
    if (value == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return getHexValue(properties, key, value->bytes, 8, "xxxxxxxxxxxxxxxx");
}

uint32_t cnaDemoGetIPAddr(AgentProperties* properties, const std::string& key, CNA_IPADDR* value) {
    if (value == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(value, 0, sizeof *value);
    return withValue(properties, key, false, [&](std::string_view view) -> uint32_t {
        std::string text(view.substr(0, kIPAddrTextChars));
        uint8_t kind = 0;
        parseIPAddrText(text.c_str(), value->address, kAddrFamilyAny, &kind);
        value->kind = kind;
        return CNA_STATUS_OK;
    });
}

// ---------------------------------------------------------------- setters

uint32_t cnaDemoSetString(AgentProperties* properties, const std::string& key, const char* text, uint8_t create) {
    if (text == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    if (!storableText(text)) {
        LOG_DEBUG("Property %s: refused a value holding CR, LF or \"=\"", key.c_str());
        return CNA_STATUS_OUT_OF_RANGE;
    }
    return storeValue(properties, key, text, create ? StoreMode::Create : StoreMode::SkipIfMissing,
                      WriteMode::KeyMustBePresent);
}

uint32_t cnaDemoSetExistingString(AgentProperties* properties, const std::string& key, const char* text) {
    if (text == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    if (!storableText(text)) {
        LOG_DEBUG("Property %s: refused a value holding CR, LF or \"=\"", key.c_str());
        return CNA_STATUS_OUT_OF_RANGE;
    }
    return storeValue(properties, key, text, StoreMode::MustExist, WriteMode::KeyMustBePresent);
}

uint32_t cnaDemoSetU32(AgentProperties* properties, const std::string& key, uint32_t value, uint8_t create) {
    return storeValue(properties, key, std::to_string(value), create ? StoreMode::Create : StoreMode::MustExist);
}

uint32_t cnaDemoSetU64(AgentProperties* properties, const std::string& key, uint64_t value) {
    return storeValue(properties, key, std::to_string(value), StoreMode::MustExist);
}

uint32_t cnaDemoSetBool(AgentProperties* properties, const std::string& key, uint8_t value) {
    return storeValue(properties, key, std::to_string(static_cast<unsigned>(value)), StoreMode::MustExist);
}

uint32_t cnaDemoSetMAC(AgentProperties* properties, const std::string& key, const CNA_MACADDR* value, uint8_t create) {
    if (value == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    return storeValue(properties, key, hexBytes(value->bytes, 6), create ? StoreMode::Create : StoreMode::MustExist);
}

// ---------------------------------------------------------------- demo switch

void cnaDemoLoad() {
    gDemoMode.store(0, std::memory_order_release);
    HandlePtr handle = openView(kFileName, true);
    if (!handle) {
        LOG_ERROR("Failed to open preference file %s", kFileName);
        return;
    }
    if (!platform::isPrivateRegularFile(handle->view->fd.get())) {
        LOG_WARNING(
            "Ignoring %s in the current directory: not a regular file of this user or root, or writable by others",
            kFileName);
        return;
    }
    std::optional<std::string> value = cnaDemoFindProperty(handle.get(), "host.demomode");
    if (value && *value == "1") {
        gDemoMode.store(1, std::memory_order_release);
        LOG_INFO("demo mode on");
    }
}

// ---------------------------------------------------------------- scope and lock

PropertiesCallScope::PropertiesCallScope() { ++tSnapshot.depth; }

PropertiesCallScope::~PropertiesCallScope() {
    if (--tSnapshot.depth == 0) tSnapshot.view.reset();
}

void cnaDemoSetSnapshotEnabled(bool enabled) { gSnapshotEnabled.store(enabled, std::memory_order_relaxed); }

uint64_t cnaDemoFileReadCount() { return gFileReads.load(std::memory_order_relaxed); }

AgentPropertiesLock::AgentPropertiesLock(AgentProperties* properties) {
    std::string path = properties != nullptr                  ? properties->view->path
                       : (snapshotActive() && tSnapshot.view) ? tSnapshot.view->path
                                                              : agentPropertiesPath();
    lock_ = std::make_unique<props::PropertiesWriteLock>(path);
    if (properties != nullptr) properties->view->refresh();
    if (snapshotActive() && tSnapshot.view) tSnapshot.view->refresh();
}

AgentPropertiesLock::~AgentPropertiesLock() = default;

}  // namespace cna
