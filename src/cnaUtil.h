// Memory and file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cna {

void* CoreMalloc(size_t byteCount);
void* CoreMallocZeroed(size_t byteCount);
void CoreFree(void* block);

// A block for the caller, owned until it is handed over with release(); the
// caller frees it with cnaFreeMem. Records are zero-filled.
struct CoreFreeDeleter {
    void operator()(void* block) const { CoreFree(block); }
};
template <class Record>
using CallerBlock = std::unique_ptr<Record, CoreFreeDeleter>;

// `count` zeroed records, or an empty block when the memory is not there
// (or the byte count would overflow).
template <class Record>
CallerBlock<Record> allocateCallerRecords(size_t count) {
    if (count != 0 && sizeof(Record) > SIZE_MAX / count) return CallerBlock<Record>();
    return CallerBlock<Record>(static_cast<Record*>(CoreMallocZeroed(count * sizeof(Record))));
}

// 0 with the size, 1 when the file cannot be opened, CNA_STATUS_NO_MEMORY
// when its end cannot be found.
uint32_t getFileSize(const char* path, uint64_t* size);

// Copies `text` into a caller's buffer cut to size - 1; returns
// CNA_STATUS_BUFFER_TOO_SMALL when it had to cut.
uint32_t copyToBuffer(const char* text, char* buffer, size_t bufferSize);

}  // namespace cna
