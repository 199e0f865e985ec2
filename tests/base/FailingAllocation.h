#pragma once
// Makes one allocation of the calling thread fail with std::bad_alloc, as a
// machine out of memory would, and keeps track of the blocks that thread got
// meanwhile, so that a test can see whether everything built before the
// failure was released again.
//
// The base tests replace the global operator new and delete for this (in
// FailingAllocation.cpp); while no FailingAllocation exists they only pass
// through to malloc and free.

namespace TestSupport {

class FailingAllocation {
public:
    // The failAt-th allocation from now on, counting from 1, fails.
    explicit FailingAllocation(int failAt);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // True once the allocation has failed; no other fails after it.
    bool Failed() const;
    // Blocks this thread allocated from construction on that no thread has
    // freed yet.
    int LiveBlocks() const;
};

}  // namespace TestSupport
