#include "klyx/base/Router.h"

#include "klyx/base/ErrorLog.h"

#include <algorithm>
#include <cstring>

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

RouterInput::RouterInput() : buffer(new char[bufferSize])
{
    buffered = false;
    StartThread(deliveryThread, DeliveryLoop, this);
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

    uint32_t leftOver = numNonbufferedOutputs;
    if (leftOver != 0) {
        LogError("numNonbufferedOutputs is not 0 on destruction of a RouterInput object it was ",
                 static_cast<int32_t>(leftOver), ", had ", static_cast<int32_t>(sizeBefore),
                 " outputs before destruction and ", static_cast<int32_t>(OutputCount()), " after.\n");
    }

    delete[] buffer;
}

size_t RouterInput::OutputCount()
{
    return outputCount.load();
}

void RouterInput::Output(const char* data, int32_t length)
{
    if (!accepting || length <= 0 || outputCount.load() == 0)
        return;

    MutexLockHolder writing(writeLock);

    if (numNonbufferedOutputs.load() > 0) {
        MutexLockHolder hold(outputsLock);
        for (RouterOutput* output : outputs) {
            if (!output->buffered)
                output->Output(data, length);
        }
    }

    if (outputCount.load() == numNonbufferedOutputs.load())
        return;

    if (!HasDeliveryThread()) {
        // Nobody would ever empty the buffer: hand the bytes over right here.
        SpinLockHolder hold(flushLock);
        DeliverToBuffered(data, length);
        return;
    }

    SpinLockHolder hold(bufferLock);
    int32_t remaining = length;
    int32_t done = 0;
    while (true) {
        int32_t n = std::min(bufferSize - bufferUsed, remaining);
        std::memcpy(buffer + bufferUsed, data + done, static_cast<size_t>(n));
        bufferUsed += n;
        done += n;
        remaining -= n;
        if (remaining == 0) {
            dataReady.Set();
            break;
        }
        bufferFree.Reset();
        hold.Release();
        dataReady.Set();
        bufferFree.Wait(false);
        hold.Acquire();
    }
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
    // Copy out under bufferLock, deliver without it: outputs may take their time.
    std::vector<char> pending;
    {
        SpinLockHolder hold(bufferLock);
        pending.assign(buffer, buffer + bufferUsed);
        bufferUsed = 0;
    }
    if (!pending.empty())
        DeliverToBuffered(pending.data(), static_cast<int32_t>(pending.size()));
}

void RouterInput::DeliveryLoop(Thread& thread, void* parameter)
{
    auto& channel = *static_cast<RouterInput*>(parameter);
    char* spare = new char[bufferSize];
    while (ShouldRun(thread) && !channel.stopping) {
        channel.dataReady.Reset();

        SpinLockHolder flushing(channel.flushLock);
        SpinLockHolder swapping(channel.bufferLock);
        char* taken = channel.buffer;
        int32_t takenLength = channel.bufferUsed;
        channel.buffer = spare;
        channel.bufferUsed = 0;
        channel.bufferFree.Set();
        swapping.Release();

        if (takenLength > 0)
            channel.DeliverToBuffered(taken, takenLength);
        flushing.Release();

        channel.dataReady.Wait(false);
        spare = taken;
    }
    delete[] spare;
}

void RouterInput::AddOutput(RouterOutput* output)
{
    if (!accepting || !output)
        return;
    // The output's list first, as RemoveOutput and the output's destruction do.
    SpinLockHolder holdInputs(output->inputsLock);
    MutexLockHolder hold(outputsLock);
    outputs.push_back(output);
    // Writers read the count first: the kind must be counted before it shows.
    if (!output->buffered)
        numNonbufferedOutputs += 1;
    outputCount = outputs.size();
    output->inputs.push_back(this);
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
    outputCount = outputs.size();
    if (!output->buffered)
        numNonbufferedOutputs -= entries;
}

RouterInput& operator<<(RouterInput& channel, Vary value)
{
    const std::string& text = value.GetString();
    channel.Output(text.data(), static_cast<int32_t>(text.size()));
    return channel;
}

}  // namespace KLYX
