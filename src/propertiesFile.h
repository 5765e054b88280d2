// The rules of the properties file "agent.properties": how its lines are
// cut into pieces, how a key is looked up, how a key is rewritten, and the
// locked, crash-safe replacement of the file.
//
// Lines are read in chunks of at most 1023 characters, each ending after a
// line feed or at that limit, so a longer line counts as several lines. A
// chunk's text ends at its first NUL byte, as a C string would.
//
// Lookup: the text is cut into pieces at runs of "=" and line feeds (no
// empty pieces). In the first line holding a piece equal to the key, the
// value is the piece after it, with one trailing carriage return removed; a
// key with no piece after it has no value, which reads as missing.
//
// Rewrite: the first line that, cut at runs of "=" alone, holds a piece
// equal to the key becomes "key=value\n"; without such a line, that line is
// appended, after a line feed when the file's last line lacked one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cna {

namespace props {

constexpr size_t kChunkChars = 1023;

// Calls f(chunk) for every chunk of `content`, in order; the chunk keeps its
// line feed and any bytes after a NUL.
template <typename F>
void forEachChunk(std::string_view content, F&& f) {
    // The line feed is looked for within the chunk only: a search to the end
    // of the content would make a long line cost its length once per chunk.
    size_t at = 0;
    while (at < content.size()) {
        std::string_view window = content.substr(at, kChunkChars);
        size_t feed = window.find('\n');
        size_t length = feed == std::string_view::npos ? window.size() : feed + 1;
        f(content.substr(at, length));
        at += length;
    }
}

// The part of a chunk that the piece rules look at: up to its first NUL.
inline std::string_view chunkText(std::string_view chunk) {
    size_t nul = chunk.find('\0');
    return nul == std::string_view::npos ? chunk : chunk.substr(0, nul);
}

// One parse of a file's content with an index from every piece to the value
// of its first occurrence, so a lookup costs one hash probe.
class ParsedProperties {
public:
    explicit ParsedProperties(std::string content);
    ParsedProperties(const ParsedProperties&) = delete;
    ParsedProperties& operator=(const ParsedProperties&) = delete;

    // The value, or nothing when the key is missing or has no value.
    std::optional<std::string_view> find(std::string_view key) const;
    // Whether the key is there at all, with a value or without one.
    bool contains(std::string_view key) const { return index_.find(key) != index_.end(); }
    const std::string& content() const { return content_; }

private:
    // The index holds views into content_, which never changes; its nodes
    // come from one arena released with the parse.
    std::string content_;
    std::pmr::monotonic_buffer_resource arena_;
    std::pmr::unordered_map<std::string_view, std::optional<std::string_view>> index_{&arena_};
};

using ParsedPtr = std::shared_ptr<const ParsedProperties>;

// The same lookup done by walking the content from its start, piece by
// piece; the reference for the index and the baseline of the benchmarks.
std::optional<std::string> findByRescan(std::string_view content, std::string_view key);

// The content after rewriting `key` to `value`.
std::string applyRewrite(std::string_view content, std::string_view key, std::string_view value);

// The file's content; logs "Failed to read preference file!" on failure.
bool readPropertiesFile(const std::string& path, std::string* content);

// Replaces the file's content crash-safely; 0, or -1 after logging why.
int writePropertiesFile(const std::string& path, std::string_view content);

// Serialises read-modify-write cycles on one properties file: a mutex of
// this process and an exclusive flock on the sibling "<file>.lock" (the file
// itself is replaced by rename, so it cannot carry the lock). Re-entrant on
// one thread. Other programs that write the file without this lock are not
// held off.
class PropertiesWriteLock {
public:
    explicit PropertiesWriteLock(const std::string& dataPath);
    ~PropertiesWriteLock();
    PropertiesWriteLock(const PropertiesWriteLock&) = delete;
    PropertiesWriteLock& operator=(const PropertiesWriteLock&) = delete;

private:
    std::unique_lock<std::recursive_mutex> inProcess_;
    struct FileLock;
    std::unique_ptr<FileLock> fileLock_;
    std::string previousHeldPath_;
};

}  // namespace props

}  // namespace cna
