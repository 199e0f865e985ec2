#include "game/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {

// Plain data only: read inside operator new, where nothing may allocate.
thread_local uint64_t allocations = 0;

void* Allocate(std::size_t size)
{
    ++allocations;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* AllocateOrNull(std::size_t size) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// Every form, so that none is left to a sanitizer's own allocator, which
// would see a block from one freed by the other.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace TestSupport {

AllocationCount::AllocationCount() : start(allocations) {}

uint64_t AllocationCount::Allocations() const
{
    return allocations - start;
}

}  // namespace TestSupport
