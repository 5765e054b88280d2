// Process-wide state shared by the modules.
#pragma once

#include <atomic>
#include <cstdint>

namespace cna {

// Written under gProcessLock, read by every export without it.
extern std::atomic<uint32_t> gLibraryLoaded;
extern std::atomic<uint32_t> gDemoMode;

// Written once during the first load, before gLibraryLoaded is published.
extern char gSystemDirectory[256];
extern char gExecutableDirectory[256];

inline bool libraryLoaded() { return gLibraryLoaded.load(std::memory_order_acquire) != 0; }
inline bool demoMode() { return gDemoMode.load(std::memory_order_acquire) != 0; }

}  // namespace cna
