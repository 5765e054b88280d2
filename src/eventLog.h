// The event log: four level writers, two numeric-level entries and the
// settings behind the log exports.
#pragma once

#include <cstdint>
#include <string>

namespace cna {

#define CNA_PRINTF(fmtIndex, argIndex) __attribute__((format(printf, fmtIndex, argIndex)))

void logDebug(const char* sourceFile, int32_t line, const char* format, ...) CNA_PRINTF(3, 4);
void logInfo(const char* sourceFile, int32_t line, const char* format, ...) CNA_PRINTF(3, 4);
void logWarning(const char* sourceFile, int32_t line, const char* format, ...) CNA_PRINTF(3, 4);
void logError(const char* sourceFile, int32_t line, const char* format, ...) CNA_PRINTF(3, 4);

// Entries of the flash code that carry the level as a number: 1, 2 and 3
// map to their writers, 100 to debug, anything else to debug with the
// source name marked " ?".
void CoreLogMessage(int32_t level, const char* format, ...) CNA_PRINTF(2, 3);
void UtilLogMessage(int32_t level, const char* format, ...) CNA_PRINTF(2, 3);

// True when a message of `level` would be written; lets callers skip work
// that only feeds the log.
bool logLevelEnabled(int32_t level);

#define LOG_DEBUG(...) logDebug(__FILE__, __LINE__, __VA_ARGS__)
#define LOG_INFO(...) logInfo(__FILE__, __LINE__, __VA_ARGS__)
#define LOG_WARNING(...) logWarning(__FILE__, __LINE__, __VA_ARGS__)
#define LOG_ERROR(...) logError(__FILE__, __LINE__, __VA_ARGS__)

}  // namespace cna
