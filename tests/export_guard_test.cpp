// Every export runs inside the exception guard: with the allocator failing,
// one export of each module answers CNA_STATUS_NO_MEMORY instead of letting
// std::bad_alloc cross the C interface, and what it had taken is released
// (the AddressSanitizer build checks for leaks).
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "netzelapi.h"
#include "support/demo_test.h"

namespace {

// Replaces the global allocator of the test program so that one flag can make allocation fail on
// demand. The operator new forms all go through allocate, which reads the flag, and the delete
// forms go to free. The test first opens its handles and builds a table of calls while allocation
// works. Then it raises the flag around one call at a time through a FailingAllocator, and
// compares the status once the flag is down again. A last call with working allocation shows that
// the adapter handle is still usable.
std::atomic<bool> gFailAllocations{false};

}  // namespace

// Every form of the global allocator, on malloc and free, so that the
// sanitizers see one allocator throughout.
namespace {

// A size of 0 becomes 1 because operator new must return a usable pointer, while malloc(0) may
// return null, which would be taken for exhaustion here.
void* allocate(std::size_t size, std::size_t alignment = alignof(std::max_align_t)) {
    // Relaxed order is enough, since the flag publishes no other data.
    if (gFailAllocations.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (size == 0) size = 1;
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 give 163 / 64 * 64 = 128.
    void* block = alignment <= alignof(std::max_align_t)
                      ? std::malloc(size)
                      : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
// The nothrow forms must report failure as null. Without the catch, the bad_alloc from allocate
// would hit noexcept and end the process.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
// Memory from malloc and from aligned_alloc is both released by free, so the delete forms can
// ignore size and alignment.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

// Fails every allocation of the library while alive.
class FailingAllocator {
public:
    // The flag acts on the whole process, GoogleTest included, so the guarded scope should hold
    // nothing but the call under test.
    FailingAllocator() { gFailAllocations.store(true); }
    // Runs during unwinding too, so an exception that escapes the call still leaves a working
    // allocator. It clears the flag instead of restoring it, so these objects must not be nested.
    ~FailingAllocator() { gFailAllocations.store(false); }
};

struct GuardedExport {
    const char* module;
    // Receives both handles; an entry uses the one it needs, or neither.
    std::function<uint32_t(CNA_HANDLE adapter, CNA_HANDLE port)> call;
};

class ExportGuard : public testenv::DemoTest {};

TEST_F(ExportGuard, AnExportOfEveryModuleAnswersNoMemory) {
    load();
    CNA_HANDLE adapter = openAdapter(0);
    CNA_HANDLE port = openPort(0, 0);
    // Static, so that the lambdas can name these objects without a capture. Their contents are not
    // compared, which lets several calls share count and flag.
    static CNA_ADAPTER_PROPERTIES adapterProperties;
    static PortProperties portProperties;
    static CNA_WOL_CONFIG wol;
    static CNA_JUMBO_FRAMES_CONFIG jumbo;
    static CNA_BANDWIDTH_CONFIG bandwidth;
    static XgmacStatistics statistics;
    static CNA_INTERFACE* interfaces;
    static CNA_IP_PROPERTIES* ip;
    static CNA_IF_RESOURCES resources;
    static CNA_TEAM_PROPERTIES team;
    static CNA_VLAN_ENTRY* vlans;
    static uint32_t count;
    static uint8_t flag;
    static char text[64];
    // Built before the flag is raised, because filling the vector allocates.
    const std::vector<GuardedExport> exports = {
        {"adapters", [](CNA_HANDLE, CNA_HANDLE) { return cnaGetNumberOfAdapters(&count); }},
        {"adapter properties", [](CNA_HANDLE a, CNA_HANDLE) { return cnaGetAdapterProperties(a, &adapterProperties); }},
        {"port open",
         [](CNA_HANDLE a, CNA_HANDLE) {
             CNA_HANDLE opened = 0;
             return cnaOpenPortByAdapter(a, 1, &opened);
         }},
        {"port properties", [](CNA_HANDLE, CNA_HANDLE p) { return cnaGetPortProperties(p, &portProperties); }},
        {"driver settings", [](CNA_HANDLE, CNA_HANDLE p) { return cnaGetJumboFramesConfig(p, &jumbo); }},
        {"driver settings (set)", [](CNA_HANDLE, CNA_HANDLE p) { return cnaSetWOLConfig(p, wol); }},
        {"flash settings", [](CNA_HANDLE, CNA_HANDLE p) { return cnaGetBandwidthConfig(p, &bandwidth); }},
        {"demo settings", [](CNA_HANDLE, CNA_HANDLE p) { return cnaGetPromiscuousModeEnabled(p, &flag); }},
        {"statistics", [](CNA_HANDLE, CNA_HANDLE p) { return cnaGetXGMACStatistics(p, &statistics); }},
        {"dcbx", [](CNA_HANDLE, CNA_HANDLE p) { return cnaGetOperDCBXEnabled(p, &flag); }},
        {"interfaces", [](CNA_HANDLE, CNA_HANDLE) { return cnaGetInterfaces(&interfaces, &count); }},
        {"ip properties", [](CNA_HANDLE, CNA_HANDLE) { return cnaGetIPProperties("{LOWER}", &ip); }},
        {"interface resources", [](CNA_HANDLE, CNA_HANDLE) { return cnaGetIfResources("{LOWER}", &resources); }},
        {"teams", [](CNA_HANDLE, CNA_HANDLE) { return cnaGetTeamProperties("team0", &team); }},
        {"vlans", [](CNA_HANDLE, CNA_HANDLE) { return cnaGetVLANIDList("team0", &vlans, &count); }},
        {"diagnostics", [](CNA_HANDLE, CNA_HANDLE p) { return cnaGetPortBeaconStatus(p, &count); }},
        {"port alias", [](CNA_HANDLE, CNA_HANDLE p) { return cnaGetPortAlias(p, text, sizeof text); }},
        {"adapter alias", [](CNA_HANDLE a, CNA_HANDLE) { return cnaSetAdapterAlias(a, "guarded"); }},
    };
    for (const GuardedExport& e : exports) {
        SCOPED_TRACE(e.module);
        // Declared outside the inner block so that the comparison runs after the flag is cleared;
        // a failing EXPECT_EQ builds a message and needs memory itself.
        uint32_t status = 0;
        {
            FailingAllocator failing;
            status = e.call(adapter, port);
        }
        EXPECT_EQ(status, CNA_STATUS_NO_MEMORY);
    }
    // The library is whole afterwards.
    EXPECT_EQ(cnaGetAdapterProperties(adapter, &adapterProperties), CNA_STATUS_OK);
}

}  // namespace
