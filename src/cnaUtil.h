// Memory and file helpers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cna {

void* CoreMalloc(size_t byteCount);
void* CoreMallocZeroed(size_t byteCount);
void CoreFree(void* block);

// 0 with the size, 1 when the file cannot be opened, CNA_STATUS_NO_MEMORY
// when its end cannot be found.
uint32_t getFileSize(const char* path, uint64_t* size);

// Copies `text` into a caller's buffer cut to size - 1; returns
// CNA_STATUS_BUFFER_TOO_SMALL when it had to cut.
uint32_t copyToBuffer(const char* text, char* buffer, size_t bufferSize);

}  // namespace cna
