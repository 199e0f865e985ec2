// The framework's hot spots: message building, log writes and task hand-over.
#include "klyx/base/Router.h"
#include "klyx/base/Vary.h"
#include "klyx/base/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

namespace {

// Times small framework operations with Google Benchmark: turning values into text and back,
// writing to a log channel, and handing a task to a pool. Each function prepares its data before
// the state loop, so only the loop body is timed, and passes its conversion results to
// DoNotOptimize where the compiler could otherwise drop the work. The functions share no state.
void VaryIntegerToText(benchmark::State& state)
{
    int32_t value = 0;
    for (auto _ : state) {
        KLYX::Vary number(value++);
        benchmark::DoNotOptimize(number.GetString().size());
    }
}
BENCHMARK(VaryIntegerToText);

void VaryTextToInteger(benchmark::State& state)
{
    const std::string line = " 4523 players";
    for (auto _ : state) {
        // Built inside the loop, so the time covers taking in the text as well as reading the
        // number.
        KLYX::Vary answer(line);
        benchmark::DoNotOptimize(answer.GetInt());
    }
}
BENCHMARK(VaryTextToInteger);

void VaryMessageChain(benchmark::State& state)
{
    for (auto _ : state) {
        KLYX::Vary message;
        message += KLYX::Vary(192);
        message += ".";
        message += KLYX::Vary(168);
        message += ".";
        message += KLYX::Vary(1);
        benchmark::DoNotOptimize(message.GetString().data());
    }
}
BENCHMARK(VaryMessageChain);

// A buffered output that only counts, so the channel's own cost is measured.
class CountingOutput : public KLYX::RouterOutput {
public:
    ~CountingOutput() override
    {
        // Flushed here because virtual calls made from the base destructor would no longer reach
        // this class's Output.
        RouterOutput::Flush();
        DetachFromAllInputs();
    }
    void Output(const char*, int32_t length) override { bytes += length; }
    std::atomic<int64_t> bytes{0};
};

void LogChannelWrite(benchmark::State& state)
{
    const std::string line(static_cast<size_t>(state.range(0)), 'x');
    auto* channel = new KLYX::RouterInput;
    auto* output = new CountingOutput;
    channel->AddOutput(output);
    for (auto _ : state)
        channel->Output(line.data(), static_cast<int32_t>(line.size()));
    // Goes before the output, which must still exist to receive the pending text; this delivery
    // falls outside the timed loop.
    delete channel;  // delivers everything still pending
    delete output;
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LogChannelWrite)->Arg(64)->Arg(1024)->Arg(20000);

void EmptyTask(KLYX::Thread&, void* argument)
{
    static_cast<std::atomic<int>*>(argument)->fetch_add(1, std::memory_order_relaxed);
}

void WorkerPoolDispatchEmptyTask(benchmark::State& state)
{
    KLYX::WorkerPool pool(static_cast<uint32_t>(state.range(0)));
    std::atomic<int> done{0};
    for (auto _ : state) {
        // With no idle worker the iteration starts nothing but still counts towards the average.
        if (KLYX::Worker* worker = KLYX::GetIdleWorker(pool))
            KLYX::StartTask(*worker, EmptyTask, &done);
    }
    // Reports the pool's own count, not the size asked for.
    state.counters["workers"] = pool.WorkerCount();
}
BENCHMARK(WorkerPoolDispatchEmptyTask)->Arg(1)->Arg(4);

}  // namespace
