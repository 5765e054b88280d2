#include "eventLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "exportCall.h"
#include "netzelapi.h"
#include "platform/append_file.h"
#include "platform/clock.h"
#include "tvThreads.h"

namespace cna {

namespace {

constexpr size_t kLineSize = 1024;
constexpr size_t kFileNameSize = 128;

std::atomic<int32_t> gEventLogFilter{5};

// The file name is read by every writer without gProcessLock (a writer may
// run inside a gProcessLock section of another thread), so it has a small
// mutex of its own that nothing else is ever taken under.
std::mutex gEventLogNameMutex;
char gEventLogFileName[kFileNameSize] = "";

std::string currentLogFileName() {
    std::lock_guard<std::mutex> guard(gEventLogNameMutex);
    return gEventLogFileName;
}

void storeLogFileName(const char* name) {
    std::lock_guard<std::mutex> guard(gEventLogNameMutex);
    std::snprintf(gEventLogFileName, sizeof gEventLogFileName, "%s", name);
}

bool sendsToStandardError(const std::string& name) { return name.empty() || name == "stderr"; }

const char* baseName(const char* path) {
    if (path == nullptr) return "";
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

void timeStamp(char* out, size_t size) {
    platform::TimeOfDay now = platform::localTimeOfDay();
    std::snprintf(out, size, "%02d:%02d:%02d.%03d", now.hour, now.minute, now.second, now.millisecond);
}

// Writes one finished line. A destination that cannot be opened loses the
// message without any report.
void outputLine(const char* line) {
    std::string name = currentLogFileName();
    if (sendsToStandardError(name)) {
        platform::writeStandardErrorLine(line);
        return;
    }
    platform::appendToFile(name, std::string(line) + "\n");
}

// The message is formatted first and then placed as a plain argument, so
// a '%' in a path or in an already formatted message is never re-read.
void writeLine(const char* sourceName, int32_t line, const char* message) {
    char stamp[32];
    timeStamp(stamp, sizeof stamp);
    char text[kLineSize];
    std::snprintf(text, sizeof text, "%s:%s(%04d):%s", stamp, sourceName, static_cast<int>(line), message);
    outputLine(text);
}

void vlogAt(int32_t level, const char* sourceName, int32_t line, const char* format, va_list args) {
    if (gEventLogFilter.load(std::memory_order_relaxed) > level) return;
    char message[kLineSize];
    std::vsnprintf(message, sizeof message, format, args);
    writeLine(sourceName, line, message);
}

void numericLevelMessage(const char* entryName, int32_t level, const char* format, va_list args) {
    int32_t writerLevel = 0;
    bool known = true;
    switch (level) {
    case 1:
        writerLevel = 1;
        break;
    case 2:
        writerLevel = 2;
        break;
    case 3:
        writerLevel = 3;
        break;
    case 100:
        writerLevel = 0;
        break;
    default:
        known = false;
        break;
    }
    if (gEventLogFilter.load(std::memory_order_relaxed) > writerLevel) return;
    char message[kLineSize];
    std::vsnprintf(message, sizeof message, format, args);
    std::string source = known ? entryName : std::string(entryName) + " ?";
    writeLine(source.c_str(), level, message);
}

}  // namespace

bool logLevelEnabled(int32_t level) { return gEventLogFilter.load(std::memory_order_relaxed) <= level; }

#define DEFINE_LEVEL_WRITER(name, level)                                       \
    void name(const char* sourceFile, int32_t line, const char* format, ...) { \
        if (gEventLogFilter.load(std::memory_order_relaxed) > (level)) return; \
        va_list args;                                                          \
        va_start(args, format);                                                \
        vlogAt((level), baseName(sourceFile), line, format, args);             \
        va_end(args);                                                          \
    }

DEFINE_LEVEL_WRITER(logDebug, 0)
DEFINE_LEVEL_WRITER(logInfo, 1)
DEFINE_LEVEL_WRITER(logWarning, 2)
DEFINE_LEVEL_WRITER(logError, 3)

void CoreLogMessage(int32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    numericLevelMessage("CoreLogMessage", level, format, args);
    va_end(args);
}

void UtilLogMessage(int32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    numericLevelMessage("UtilLogMessage", level, format, args);
    va_end(args);
}

namespace {

// The bodies of the log exports. The log is set up before cnaLoadLibrary,
// so that loading is logged too: none of them asks for a loaded library.

uint32_t setEventLogFilter(int32_t filter) {
    ProcessLockGuard lock;
    if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
    gEventLogFilter.store(filter);
    return CNA_STATUS_OK;
}

uint32_t getEventLogFilter(int32_t* filter) {
    ProcessLockGuard lock;
    if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
    *filter = gEventLogFilter.load();
    return CNA_STATUS_OK;
}

// The new file gets a banner without a line end; the first message
// continues that line.
uint32_t setEventLogFile(const char* fileName) {
    ProcessLockGuard lock;
    if (!lock.owns()) return CNA_STATUS_MUTEX_ERROR;
    if (std::strcmp(fileName, "stderr") == 0) {
        storeLogFileName(fileName);
        return CNA_STATUS_OK;
    }
    if (std::strlen(fileName) >= kFileNameSize) return CNA_STATUS_BUFFER_TOO_SMALL;
    char banner[kFileNameSize + 32];
    std::snprintf(banner, sizeof banner, "netZELAPI log file set to %s", fileName);
    if (!platform::appendToFile(fileName, banner)) return CNA_STATUS_ACCESS_DENIED;
    storeLogFileName(fileName);
    return CNA_STATUS_OK;
}

// Without the process lock the buffer is left as it is, and still the
// answer is CNA_STATUS_OK.
uint32_t getEventLogFileName(char* buffer, int32_t bufferSize) {
    ProcessLockGuard lock;
    if (!lock.owns()) return CNA_STATUS_OK;
    std::snprintf(buffer, static_cast<size_t>(bufferSize), "%s", currentLogFileName().c_str());
    return CNA_STATUS_OK;
}

}  // namespace

}  // namespace cna

// ---- exports ---------------------------------------------------------------

extern "C" {

CNA_EXPORT uint32_t cnaSetEventLogFilter(int32_t filter) {
    return cna::Export("cnaSetEventLogFilter").withoutLoadedCheck().run(cna::setEventLogFilter, filter);
}

CNA_EXPORT uint32_t cnaGetEventLogFilter(int32_t* filter) {
    return cna::Export("cnaGetEventLogFilter").withoutLoadedCheck().require(filter).run(cna::getEventLogFilter, filter);
}

CNA_EXPORT uint32_t cnaSetEventLogFile(const char* fileName) {
    return cna::Export("cnaSetEventLogFile").withoutLoadedCheck().require(fileName).run(cna::setEventLogFile, fileName);
}

CNA_EXPORT uint32_t cnaGetEventLogFileName(char* buffer, int32_t bufferSize) {
    return cna::Export("cnaGetEventLogFileName")
        .withoutLoadedCheck()
        .require(buffer)
        .requireThat(bufferSize > 0)
        .run(cna::getEventLogFileName, buffer, bufferSize);
}

}  // extern "C"
