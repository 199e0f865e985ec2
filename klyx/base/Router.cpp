#include "klyx/base/Router.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/platform/Clock.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace KLYX {

// --- RouterOutput ---

RouterOutput::~RouterOutput()
{
    DetachFromAllInputs();
}

void RouterOutput::Output(const char*, int32_t length)
{
    LogError("Data is being written to a base class version of RouterOutput.  This indicates that either a derived "
             "class did not implement Output, or that the derived class has been destructed already, but something "
             "tried to write output to it.  Data len=",
             length, "\n");
}

void RouterOutput::Flush()
{
    SpinLockHolder hold(inputsLock);
    for (RouterInput* input : inputs)
        input->Flush();
}

std::vector<RouterInput*> RouterOutput::Inputs()
{
    SpinLockHolder hold(inputsLock);
    return inputs;
}

void RouterOutput::DetachFromAllInputs()
{
    SpinLockHolder hold(inputsLock);
    for (RouterInput* input : inputs)
        input->Detach(this);
    inputs.clear();
}

// --- RouterInput ---

namespace {

// Counts a writer in for as long as it is inside Output.
class WriterPresence {
public:
    explicit WriterPresence(std::atomic<int32_t>& count) : writers(count) { writers.fetch_add(1); }
    ~WriterPresence() { writers.fetch_sub(1); }
    WriterPresence(const WriterPresence&) = delete;
    WriterPresence& operator=(const WriterPresence&) = delete;

private:
    std::atomic<int32_t>& writers;
};

}  // namespace

RouterInput::RouterInput() : buffer(new char[bufferSize]), spare(new char[bufferSize])
{
    buffered = false;
    deliveryThreadStarted = StartThread(deliveryThread, DeliveryLoop, this).record != nullptr;
    accepting = true;
}

RouterInput::~RouterInput()
{
    // Upstream channels stop writing into this one before anything is torn down.
    DetachFromAllInputs();
    accepting = false;
    stopping = true;
    dataReady.Set();
    DestroyThread(deliveryThread);

    // A writer waiting for room would wait for the delivery thread for ever.
    // It resets bufferFree before it looks at `stopping`, so this Set cannot
    // come too early for it; woken, it hands its bytes over itself.
    bufferFree.Set();
    // Writers that came in before `accepting` fell use the locks, events and
    // buffers: nothing goes before the last of them has left.
    while (activeWriters.load() != 0)
        Platform::SleepMilliseconds(1);

    {
        SpinLockHolder hold(flushLock);
        DeliverPending();
    }

    size_t sizeBefore = OutputCount();
    while (true) {
        RouterOutput* first;
        {
            MutexLockHolder hold(outputsLock);
            if (outputs.empty())
                break;
            first = outputs.front();
        }
        RemoveOutput(first);
    }

    uint32_t leftOver = tally.load().numNonbufferedOutputs;
    if (leftOver != 0) {
        LogError("numNonbufferedOutputs is not 0 on destruction of a RouterInput object it was ",
                 static_cast<int32_t>(leftOver), ", had ", static_cast<int32_t>(sizeBefore),
                 " outputs before destruction and ", static_cast<int32_t>(OutputCount()), " after.\n");
    }
}

size_t RouterInput::OutputCount()
{
    return tally.load().outputs;
}

void RouterInput::Output(const char* data, int32_t length)
{
    if (length <= 0)
        return;
    // Counted in before `accepting` is read, while the destructor clears
    // `accepting` before it counts: either it waits for this writer, or this
    // writer sees that the channel is going.
    WriterPresence present(activeWriters);
    if (!accepting || tally.load().outputs == 0)
        return;

    MutexLockHolder writing(writeLock);
    const OutputTally now = tally.load();
    if (now.numNonbufferedOutputs > 0) {
        MutexLockHolder hold(outputsLock);
        for (RouterOutput* output : outputs) {
            if (!output->buffered)
                output->Output(data, length);
        }
    }
    if (now.outputs > now.numNonbufferedOutputs)
        WriteToBuffer(data, length);
}

void RouterInput::WriteToBuffer(const char* data, int32_t length)
{
    if (!deliveryThreadStarted) {
        // Nobody would ever empty the buffer: hand the bytes over right here.
        SpinLockHolder hold(flushLock);
        DeliverToBuffered(data, length);
        return;
    }

    SpinLockHolder hold(bufferLock);
    int32_t done = 0;
    while (true) {
        const int32_t n = std::min(bufferSize - bufferUsed, length - done);
        std::memcpy(buffer.get() + bufferUsed, data + done, static_cast<size_t>(n));
        bufferUsed += n;
        done += n;
        if (done == length) {
            dataReady.Set();
            return;
        }
        // Full. Reset before looking at `stopping`: a destructor that sets it
        // afterwards also sets bufferFree afterwards, so the Wait ends.
        bufferFree.Reset();
        if (stopping)
            break;
        hold.Release();
        dataReady.Set();
        bufferFree.Wait(false);
        hold.Acquire();
    }

    // The delivery thread is going and will make no more room: deliver what
    // is pending, then the rest of this write, in that order.
    hold.Release();
    SpinLockHolder flushing(flushLock);
    DeliverPending();
    DeliverToBuffered(data + done, length - done);
}

void RouterInput::Flush()
{
    // Channels feeding this one first, and without flushLock: waiting for
    // theirs while holding ours would keep our delivery thread from making
    // room for a writer that holds their output list.
    RouterOutput::Flush();
    SpinLockHolder hold(flushLock);
    DeliverPending();
}

void RouterInput::DeliverToBuffered(const char* data, int32_t length)
{
    MutexLockHolder hold(outputsLock);
    for (RouterOutput* output : outputs) {
        if (output->buffered)
            output->Output(data, length);
    }
}

void RouterInput::DeliverPending()
{
    // The pending bytes trade places with the spare array under bufferLock and
    // are delivered without it: outputs may take their time. The spare is only
    // touched under flushLock, which the caller holds.
    int32_t takenLength = 0;
    {
        SpinLockHolder hold(bufferLock);
        std::swap(buffer, spare);
        takenLength = bufferUsed;
        bufferUsed = 0;
        bufferFree.Set();
    }
    if (takenLength > 0)
        DeliverToBuffered(spare.get(), takenLength);
}

void RouterInput::DeliveryLoop(Thread& thread, void* parameter)
{
    auto& channel = *static_cast<RouterInput*>(parameter);
    while (true) {
        // Reset before looking at the stop flags: a Set that lands after the
        // look, the destructor's or a writer's, then ends the Wait below.
        channel.dataReady.Reset();
        if (!ShouldRun(thread) || channel.stopping)
            return;
        {
            SpinLockHolder flushing(channel.flushLock);
            channel.DeliverPending();
        }
        channel.dataReady.Wait(false);
    }
}

void RouterInput::AddOutput(RouterOutput* output)
{
    if (!accepting || !output)
        return;
    // The output's list first, as RemoveOutput and the output's destruction do.
    SpinLockHolder holdInputs(output->inputsLock);
    MutexLockHolder hold(outputsLock);
    outputs.push_back(output);
    output->inputs.push_back(this);
    OutputTally counted = tally.load();
    counted.outputs = static_cast<uint32_t>(outputs.size());
    if (!output->buffered)
        counted.numNonbufferedOutputs += 1;
    tally.store(counted);
}

void RouterInput::RemoveOutput(RouterOutput* output)
{
    SpinLockHolder hold(output->inputsLock);
    Detach(output);
    auto& inputs = output->inputs;
    inputs.erase(std::remove(inputs.begin(), inputs.end(), this), inputs.end());
}

void RouterInput::Detach(RouterOutput* output)
{
    SpinLockHolder flushing(flushLock);
    MutexLockHolder hold(outputsLock);
    auto found = std::remove(outputs.begin(), outputs.end(), output);
    if (found == outputs.end())
        return;
    auto entries = static_cast<uint32_t>(outputs.end() - found);
    outputs.erase(found, outputs.end());
    OutputTally counted = tally.load();
    counted.outputs = static_cast<uint32_t>(outputs.size());
    if (!output->buffered)
        counted.numNonbufferedOutputs -= entries;
    tally.store(counted);
}

RouterInput& operator<<(RouterInput& channel, Vary value)
{
    const std::string& text = value.GetString();
    channel.Output(text.data(), static_cast<int32_t>(text.size()));
    return channel;
}

}  // namespace KLYX
