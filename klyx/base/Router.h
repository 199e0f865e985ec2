#pragma once
// Text routing. A RouterInput is a channel that bytes are written into; it
// passes every write on to the RouterOutputs attached to it:
//  - a non-buffered output synchronously, in the writer's thread, before the
//    write returns;
//  - a buffered output through the channel's 8192-byte buffer, from the
//    channel's delivery thread (or from Flush; while the channel is being
//    destroyed, also from a writer that found the buffer full).
// Every output receives the bytes of one Output call contiguously and in call
// order. A RouterInput is itself a non-buffered output, so channels chain.
// Outputs are not owned; each side keeps a list of the other.
//
// Threads: every member of both classes from any thread. A channel calls an
// output's Output on the threads named above, one call at a time per channel.
// Destroy a channel only once no thread can reach it any more.
#include "klyx/base/Event.h"
#include "klyx/base/MutexLock.h"
#include "klyx/base/SpinLock.h"
#include "klyx/base/Thread.h"
#include "klyx/base/Vary.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace KLYX {

class RouterInput;

class RouterOutput {
public:
    RouterOutput() = default;
    virtual ~RouterOutput();  // detaches from every channel
    RouterOutput(const RouterOutput&) = delete;
    RouterOutput& operator=(const RouterOutput&) = delete;

    // The base version drops the bytes and writes a warning to ErrorLog.
    virtual void Output(const char* data, int32_t length);
    // Asks every channel this output is attached to to deliver what it holds.
    virtual void Flush();

    bool IsBuffered() const { return buffered; }
    std::vector<RouterInput*> Inputs();

protected:
    // Derived destructors call this first, so that no channel can reach an
    // output whose derived part is being destroyed.
    void DetachFromAllInputs();

    bool buffered = true;

private:
    friend class RouterInput;
    SpinLock inputsLock;
    std::vector<RouterInput*> inputs;
};

class RouterInput : public RouterOutput {
public:
    static constexpr int32_t bufferSize = 8192;

    // Propagates an allocation failure, with whatever was built released.
    RouterInput();
    // Stops the delivery thread, lets writers still inside Output finish
    // (handing their bytes over themselves), delivers what is pending and
    // detaches all outputs.
    ~RouterInput() override;

    void Output(const char* data, int32_t length) override;
    void Flush() override;

    // Attaching the same output twice makes it receive everything twice.
    void AddOutput(RouterOutput* output);
    void RemoveOutput(RouterOutput* output);

    size_t OutputCount();
    bool HasDeliveryThread() const { return deliveryThreadStarted; }

private:
    friend class RouterOutput;

    // How many outputs are attached and how many of them are non-buffered.
    // Kept in one atomic word: a writer decides from both whether a write is
    // buffered, and must never see one updated and not the other.
    // Eight bytes on an eight-byte boundary, so that every compiler keeps the
    // atomic lock-free instead of calling out to a locking library.
    struct alignas(8) OutputTally {
        uint32_t outputs = 0;
        uint32_t numNonbufferedOutputs = 0;
    };

    static void DeliveryLoop(Thread& thread, void* parameter);
    void WriteToBuffer(const char* data, int32_t length);
    void DeliverToBuffered(const char* data, int32_t length);  // caller holds flushLock
    void DeliverPending();                                      // caller holds flushLock
    void Detach(RouterOutput* output);

    std::vector<RouterOutput*> outputs;
    MutexLock outputsLock;
    Thread deliveryThread;
    bool deliveryThreadStarted = false;
    std::atomic<bool> stopping{false};
    Event dataReady;
    Event bufferFree;
    // Pending text for buffered outputs (under bufferLock), and the array it
    // trades places with on every delivery (under flushLock).
    std::unique_ptr<char[]> buffer;
    std::unique_ptr<char[]> spare;
    int32_t bufferUsed = 0;
    SpinLock bufferLock;
    MutexLock writeLock;
    SpinLock flushLock;
    std::atomic<OutputTally> tally{OutputTally{}};
    // Writers inside Output; the destructor waits until none is left.
    std::atomic<int32_t> activeWriters{0};
    std::atomic<bool> accepting{false};
};

// Writes the text form of the value as one Output call; returns the channel so
// that writes chain. A chain is several calls and may interleave with other
// threads' writes.
RouterInput& operator<<(RouterInput& channel, Vary value);

}  // namespace KLYX
