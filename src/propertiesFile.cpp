/*
 * Cuts the content of a properties file into chunks and pieces, finds and rewrites keys in it, and
 * reads, replaces and locks the file. Both lookups, the index built by ParsedProperties and
 * findByRescan, take their pieces from forEachLookupPiece, which keeps their answers alike;
 * applyRewrite cuts the text by its own rule. The read and write functions take no lock
 * themselves, so a read-modify-write cycle must hold a PropertiesWriteLock from before the read
 * until after the write.
 */
#include "propertiesFile.h"

#include "eventLog.h"
#include "platform/file_store.h"

namespace cna {

namespace props {
namespace {

// Calls f(piece) for the pieces of `text` between runs of "=".
template <typename F>
void forEachPiece(std::string_view text, F&& f) {
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '=') {
            ++at;
            continue;
        }
        // text[at] is not "=" here, so the piece has at least one character: "a==b=" gives "a" and
        // "b", with no empty piece between or after them.
        size_t end = text.find('=', at);
        if (end == std::string_view::npos) end = text.size();
        f(text.substr(at, end - at));
        at = end;
    }
}

// A chunk holds a line feed only as its last character, so the lookup's
// separators "=" and line feed come down to "=" on the text without it.
std::string_view lookupText(std::string_view chunk) {
    std::string_view text = chunkText(chunk);
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

std::string_view withoutTrailingCR(std::string_view value) {
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    return value;
}

// Calls f(piece, value) for every piece of a line in order, with the value
// a lookup of that piece gives in this line.
template <typename F>
void forEachLookupPiece(std::string_view chunk, F&& f) {
    // Each piece is held back until the next one is known, as that next one is its value: "a=b=c"
    // gives (a, b), (b, c) and (c, nothing).
    std::optional<std::string_view> previous;
    forEachPiece(lookupText(chunk), [&](std::string_view piece) {
        // The carriage return is dropped from the value only. As a key the same piece keeps it, so
        // in "a=b\r\n" the value of "a" is "b", while the second piece is found as "b\r".
        if (previous) f(*previous, std::optional<std::string_view>(withoutTrailingCR(piece)));
        previous = piece;
    });
    if (previous) f(*previous, std::optional<std::string_view>());
}

// The rewrite cuts at "=" alone, so the last piece keeps its line feed.
bool rewriteMatches(std::string_view chunk, std::string_view key) {
    // For the key "k" the line "k=1\n" matches, but "k\n" does not, as its only piece is "k\n".
    bool matched = false;
    forEachPiece(chunkText(chunk), [&](std::string_view piece) { matched = matched || piece == key; });
    return matched;
}

std::recursive_mutex gWriteMutex;
// Path of the lock file this thread took last and still holds, empty when there is none; a nested
// PropertiesWriteLock compares against it.
thread_local std::string tHeldLockPath;

}  // namespace

ParsedProperties::ParsedProperties(std::string content) : content_(std::move(content)) {
    // A guess at the number of pieces, 108 for 1600 bytes. Growing later would leave the old
    // bucket arrays in the arena until the parse is destroyed.
    index_.reserve(content_.size() / 16 + 8);
    forEachChunk(content_, [&](std::string_view chunk) {
        forEachLookupPiece(chunk, [&](std::string_view piece, std::optional<std::string_view> value) {
            // try_emplace leaves an existing entry alone, so the first occurrence wins, even when
            // it has no value and a later line gives one.
            index_.try_emplace(piece, value);
        });
    });
}

std::optional<std::string_view> ParsedProperties::find(std::string_view key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> findByRescan(std::string_view content, std::string_view key) {
    std::optional<std::string> result;
    bool decided = false;
    forEachChunk(content, [&](std::string_view chunk) {
        // forEachChunk cannot be stopped early, so the chunks after the decision are passed over
        // here.
        if (decided) return;
        forEachLookupPiece(chunk, [&](std::string_view piece, std::optional<std::string_view> value) {
            if (decided || piece != key) return;
            // A key without a value also ends the search, just as its first entry does in the
            // index.
            if (value) result = std::string(*value);
            decided = true;
        });
    });
    return result;
}

std::string applyRewrite(std::string_view content, std::string_view key, std::string_view value) {
    std::string out;
    // The 3 covers "=", the closing line feed and the one that may have to go before an appended
    // line.
    out.reserve(content.size() + key.size() + value.size() + 3);
    bool replaced = false;
    forEachChunk(content, [&](std::string_view chunk) {
        if (!replaced && rewriteMatches(chunk, key)) {
            out.append(key).append("=").append(value).append("\n");
            replaced = true;
        } else {
            out.append(chunk);
        }
    });
    if (!replaced) {
        // "a=1" without a line feed becomes "a=1\nb=2\n" when b is appended; empty content gets no
        // leading line feed.
        if (!content.empty() && content.back() != '\n') out.append("\n");
        out.append(key).append("=").append(value).append("\n");
    }
    return out;
}

bool readPropertiesFile(const std::string& path, std::string* content) {
    if (platform::readWholeFile(path, content)) return true;
    LOG_ERROR("Failed to read preference file!");
    return false;
}

int writePropertiesFile(const std::string& path, std::string_view content) {
    switch (platform::replaceFileContent(path, content)) {
    case platform::ReplaceResult::Ok:
        return 0;
    case platform::ReplaceResult::TempWriteFailed:
        LOG_ERROR("Failed to write to temp file!");
        return -1;
    case platform::ReplaceResult::TargetWriteFailed:
        LOG_ERROR("Failed to write to preference file!");
        return -1;
    case platform::ReplaceResult::TruncateFailed:
        LOG_ERROR("Failed to truncate preference file %s", path.c_str());
        return -1;
    }
    return -1;
}

// Defined here so that the header needs no platform include.
struct PropertiesWriteLock::FileLock {
    explicit FileLock(const std::string& lockPath) : lock(lockPath) {}
    platform::ExclusiveFileLock lock;
};

// The mutex comes before the file lock and, being released by the member's destructor, goes after
// it. Threads of this process therefore queue on the mutex first.
PropertiesWriteLock::PropertiesWriteLock(const std::string& dataPath) : inProcess_(gWriteMutex) {
    std::string lockPath = platform::resolvedPath(dataPath) + ".lock";
    // fileLock_ stays empty here, which tells the destructor that an outer lock owns the file
    // lock.
    if (lockPath == tHeldLockPath) return;  // this thread already holds it
    fileLock_ = std::make_unique<FileLock>(lockPath);
    if (!fileLock_->lock.held()) LOG_DEBUG("cannot lock %s; only this process is held off", lockPath.c_str());
    previousHeldPath_ = tHeldLockPath;
    tHeldLockPath = lockPath;
}

PropertiesWriteLock::~PropertiesWriteLock() {
    if (fileLock_) {
        tHeldLockPath = previousHeldPath_;
        fileLock_.reset();
    }
}

}  // namespace props

}  // namespace cna
