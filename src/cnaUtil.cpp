/*
 * Allocates and frees the library's memory blocks, measures files and copies text into fixed
 * buffers. The zeroing allocation goes through the plain one, so both answer a request for zero
 * bytes with a warning and null. Blocks come from malloc, and CoreFree returns them with free.
 */
#include "cnaUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eventLog.h"
#include "netzelapi.h"

namespace cna {

void* CoreMalloc(size_t byteCount) {
    if (byteCount == 0) {
        LOG_WARNING("CoreMalloc: Attempted to allocate ZERO bytes - returning NULL...");
        return nullptr;
    }
    return std::malloc(byteCount);
}

void* CoreMallocZeroed(size_t byteCount) {
    void* block = CoreMalloc(byteCount);
    if (block != nullptr) std::memset(block, 0, byteCount);
    return block;
}

void CoreFree(void* block) {
    if (block == nullptr) {
        LOG_WARNING("CoreFree: Attempted to free NULL pointer...");
        return;
    }
    std::free(block);
}

uint32_t getFileSize(const char* path, uint64_t* size) {
    if (path == nullptr || size == nullptr) return 1;
    FILE* file = std::fopen(path, "rbe");
    if (file == nullptr) return 1;
    // Stands until the end is found, so a failed seek or a negative ftell leaves *size untouched.
    uint32_t status = CNA_STATUS_NO_MEMORY;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long end = std::ftell(file);
        if (end >= 0) {
            *size = static_cast<uint64_t>(end);
            LOG_DEBUG("getFileSize: File size=%llu", static_cast<unsigned long long>(end));
            status = CNA_STATUS_OK;
        }
    }
    std::fclose(file);
    return status;
}

uint32_t copyToBuffer(const char* text, char* buffer, size_t bufferSize) {
    if (buffer == nullptr || bufferSize == 0) return CNA_STATUS_INVALID_PARAMETER;
    size_t length = std::strlen(text);
    // Strictly less, to leave room for the terminator: "abcd" fits a buffer of 5, while a buffer
    // of 4 gets "abc" and CNA_STATUS_BUFFER_TOO_SMALL.
    if (length < bufferSize) {
        std::memcpy(buffer, text, length + 1);
        return CNA_STATUS_OK;
    }
    std::memcpy(buffer, text, bufferSize - 1);
    buffer[bufferSize - 1] = '\0';
    return CNA_STATUS_BUFFER_TOO_SMALL;
}

}  // namespace cna
