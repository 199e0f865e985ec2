#pragma once
// Runs a work item for every index below n on the worker pool and returns when
// all are done. The indices are claimed in ranges through one atomic cursor:
// a quarter of each processor's share at a time, then, once the cursor has
// passed four fifths of n, ranges that halve with every claim, so that the
// workers finish together. Every index is run exactly once.
//
// The calling thread runs none itself while the pool has workers for it;
// without a pool (the framework not started), or when no worker can be had,
// it runs them itself.
//
// Threads: call from one thread at a time (the main thread): all calls share
// one completion event. The work item runs on the pool's workers (or on the
// calling thread, as above), several at once, for distinct indices.
#include <cstdint>

namespace KLYX {

using WorkItem = void (*)(uint32_t index, uintptr_t userValue);
using RangeWorkItem = void (*)(uint32_t start, uint32_t end, uintptr_t userValue);

void ParallelFor(uint32_t n, WorkItem item, uintptr_t userValue = 0);

// The same, handing each claimed range start .. end - 1 (never empty) to the
// work item whole, so that it can work on several indices at once.
void ParallelForRanges(uint32_t n, RangeWorkItem item, uintptr_t userValue = 0);

}  // namespace KLYX
