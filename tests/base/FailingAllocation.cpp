#include "base/FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Plain data only: the state is read inside operator new, where nothing may
// allocate.
struct ThreadState {
    bool armed = false;
    bool failed = false;
    int countdown = 0;
};
thread_local ThreadState state;

// The blocks allocated while armed. A block may be freed by another thread
// (a thread's start record, for one), so the table is shared.
constexpr int tableSize = 256;
std::mutex tableLock;
void* table[tableSize];
std::atomic<int> recorded{0};
std::atomic<bool> tableOverflowed{false};

void Record(void* block)
{
    std::lock_guard<std::mutex> hold(tableLock);
    for (void*& slot : table) {
        if (!slot) {
            slot = block;
            recorded += 1;
            return;
        }
    }
    tableOverflowed = true;
}

void Forget(void* block)
{
    if (recorded.load() == 0)
        return;
    std::lock_guard<std::mutex> hold(tableLock);
    for (void*& slot : table) {
        if (slot == block) {
            slot = nullptr;
            recorded -= 1;
            return;
        }
    }
}

}  // namespace

namespace {

void* Allocate(std::size_t size)
{
    if (state.armed && --state.countdown == 0) {
        state.armed = false;
        state.failed = true;
        throw std::bad_alloc();
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    if (state.armed)
        Record(block);
    return block;
}

void* AllocateOrNull(std::size_t size) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void Free(void* block) noexcept
{
    if (!block)
        return;
    Forget(block);
    std::free(block);
}

}  // namespace

// Every form, so that none is left to a sanitizer's own allocator, which
// would see a block from one freed by the other.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }

namespace TestSupport {

FailingAllocation::FailingAllocation(int failAt)
{
    std::lock_guard<std::mutex> hold(tableLock);
    for (void*& slot : table)
        slot = nullptr;
    recorded = 0;
    tableOverflowed = false;
    state.failed = false;
    state.countdown = failAt;
    state.armed = failAt > 0;
}

FailingAllocation::~FailingAllocation()
{
    state.armed = false;
}

bool FailingAllocation::Failed() const
{
    return state.failed;
}

int FailingAllocation::LiveBlocks() const
{
    return tableOverflowed.load() ? tableSize + 1 : recorded.load();
}

}  // namespace TestSupport
