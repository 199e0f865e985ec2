#include "klyx/base/ErrorLog.h"
#include "klyx/base/Router.h"
#include "klyx/base/RouterOutputStdout.h"

#include "base/FailingAllocation.h"
#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using KLYX::LogError;
using KLYX::RouterInput;
using KLYX::RouterOutput;
using KLYX::RouterOutputStdout;
using TestSupport::CaptureOutput;
using TestSupport::ErrorLogCapture;
using TestSupport::RefusedThreads;
using TestSupport::Runner;
using TestSupport::WaitUntil;

namespace {

constexpr int32_t bufferSize = RouterInput::bufferSize;

void Write(RouterInput& channel, const std::string& text)
{
    channel.Output(text.data(), static_cast<int32_t>(text.size()));
}

// Bytes that show any loss, repetition or reordering.
std::string Pattern(size_t length)
{
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('!' + (i * 7 + i / 251) % 90);
    return text;
}

bool WaitForText(CaptureOutput& output, const std::string& expected)
{
    return WaitUntil([&] { return output.Size() >= expected.size(); }) && output.Text() == expected;
}

// Sends standard output into a string while it exists.
class StdoutCapture {
public:
    StdoutCapture() : previous(std::cout.rdbuf(text.rdbuf())) {}
    ~StdoutCapture() { std::cout.rdbuf(previous); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    std::string Text() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* previous;
};

// Several threads write records "<thread,index,length>" followed by length
// copies of the thread's letter, while another thread keeps flushing. Every
// output must receive each record whole and each thread's records in order.
class ConcurrentWriters {
public:
    static constexpr int threadCount = 4;
    static constexpr int writesPerThread = 24;

    static void Write(RouterInput& channel)
    {
        const size_t lengths[] = {1, 300, 5000, 2 * bufferSize + 100};
        std::atomic<bool> writing{true};
        Runner flusher([&] {
            while (writing.load()) {
                channel.Flush();
                std::this_thread::yield();
            }
        });
        {
            std::vector<std::unique_ptr<Runner>> writers;
            for (int t = 0; t < threadCount; ++t) {
                writers.push_back(std::make_unique<Runner>([&, t] {
                    for (int i = 0; i < writesPerThread; ++i) {
                        const size_t length = lengths[i % 4];
                        std::string record = "<" + std::to_string(t) + "," + std::to_string(i) + "," +
                                             std::to_string(length) + ">";
                        record.append(length, static_cast<char>('a' + t));
                        ConcurrentWriters::WriteRecord(channel, record);
                    }
                }));
            }
        }
        writing = false;
    }

    // Empty when the text holds every record whole and in each thread's order.
    static std::string Check(const std::string& text)
    {
        int next[threadCount] = {};
        size_t at = 0;
        while (at < text.size()) {
            const size_t close = text.find('>', at);
            if (text[at] != '<' || close == std::string::npos)
                return "no record starts at byte " + std::to_string(at);
            int t = -1;
            int i = -1;
            size_t length = 0;
            std::istringstream header(text.substr(at + 1, close - at - 1));
            char comma1 = 0;
            char comma2 = 0;
            header >> t >> comma1 >> i >> comma2 >> length;
            if (!header || comma1 != ',' || comma2 != ',' || t < 0 || t >= threadCount)
                return "bad record header at byte " + std::to_string(at);
            if (i != next[t])
                return "thread " + std::to_string(t) + " record " + std::to_string(i) + " where " +
                       std::to_string(next[t]) + " was due";
            next[t] += 1;
            const size_t body = close + 1;
            if (text.size() - body < length ||
                text.find_first_not_of(static_cast<char>('a' + t), body) < body + length)
                return "record body of thread " + std::to_string(t) + " broken at byte " + std::to_string(body);
            at = body + length;
        }
        for (int t = 0; t < threadCount; ++t) {
            if (next[t] != writesPerThread)
                return "thread " + std::to_string(t) + " has " + std::to_string(next[t]) + " records";
        }
        return "";
    }

private:
    static void WriteRecord(RouterInput& channel, const std::string& record)
    {
        channel.Output(record.data(), static_cast<int32_t>(record.size()));
    }
};

// A buffered output that holds the delivery thread in its first Output call
// until the gate opens, so that the channel's buffer can be filled up.
class StallingOutput : public CaptureOutput {
public:
    void Output(const char* data, int32_t length) override
    {
        if (!stalled.exchange(true))
            gate.Wait();
        CaptureOutput::Output(data, length);
    }

    TestSupport::Gate gate;

private:
    std::atomic<bool> stalled{false};
};

// Lines "<letter><number>" written by several threads, a letter per thread,
// numbered from 0 in each. Empty when every thread's lines arrived whole, in
// order and none missing.
std::string CheckNumberedLines(const std::string& text, const std::vector<int>& linesPerThread)
{
    const int threads = static_cast<int>(linesPerThread.size());
    std::vector<int> next(linesPerThread.size(), 0);
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos)
            return "a line is cut off at byte " + std::to_string(at);
        const int t = text[at] - 'a';
        const int number = std::atoi(text.substr(at + 1, end - at - 1).c_str());
        if (t < 0 || t >= threads)
            return "no line starts at byte " + std::to_string(at);
        if (number != next[t])
            return "thread " + std::to_string(t) + " line " + std::to_string(number) + " where " +
                   std::to_string(next[t]) + " was due";
        next[t] = number + 1;
        at = end + 1;
    }
    for (int t = 0; t < threads; ++t) {
        if (next[t] != linesPerThread[t])
            return "thread " + std::to_string(t) + " has " + std::to_string(next[t]) + " of " +
                   std::to_string(linesPerThread[t]) + " lines";
    }
    return "";
}

}  // namespace

// --- Delivery to outputs ---

TEST(RouterTests, NonBufferedOutputGetsEachWriteWholeBeforeOutputReturns)
{
    RouterInput channel;
    CaptureOutput direct(false);
    channel.AddOutput(&direct);
    EXPECT_FALSE(direct.IsBuffered());
    EXPECT_EQ(channel.OutputCount(), 1u);

    Write(channel, "hello");
    EXPECT_EQ(direct.Text(), "hello");

    const std::string large = Pattern(3 * bufferSize + 17);
    Write(channel, large);
    EXPECT_EQ(direct.Text(), "hello" + large);

    channel << "score " << 42 << "\n";
    EXPECT_EQ(direct.Text(), "hello" + large + "score 42\n");

    const auto calls = direct.Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[1].length, static_cast<int32_t>(large.size()));
    for (const auto& call : calls)
        EXPECT_EQ(call.thread, std::this_thread::get_id());
}

TEST(RouterTests, BufferedOutputGetsWritesFromTheDeliveryThread)
{
    RouterInput channel;
    ASSERT_TRUE(channel.HasDeliveryThread());
    CaptureOutput buffered;
    EXPECT_TRUE(buffered.IsBuffered());
    channel.AddOutput(&buffered);

    Write(channel, "hello ");
    Write(channel, "world");
    EXPECT_TRUE(WaitForText(buffered, "hello world"));
    for (const auto& call : buffered.Calls())
        EXPECT_NE(call.thread, std::this_thread::get_id());
}

TEST(RouterTests, FlushDeliversPendingBytesBeforeItReturns)
{
    struct Case {
        const char* name;
        void (*flush)(RouterInput& channel, CaptureOutput& output);
    };
    const Case cases[] = {
        {"channel flush", [](RouterInput& channel, CaptureOutput&) { channel.Flush(); }},
        {"output flush", [](RouterInput&, CaptureOutput& output) { output.Flush(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouterInput channel;
        CaptureOutput buffered;
        channel.AddOutput(&buffered);
        std::string expected;
        for (int i = 0; i < 50; ++i) {
            const std::string line = "line " + std::to_string(i) + "\n";
            Write(channel, line);
            expected += line;
        }
        c.flush(channel, buffered);
        EXPECT_EQ(buffered.Text(), expected);
    }
}

TEST(RouterTests, LargeWriteReachesBufferedOutputWholeInBufferSizedPieces)
{
    RouterInput channel;
    CaptureOutput buffered;
    CaptureOutput direct(false);
    channel.AddOutput(&buffered);
    channel.AddOutput(&direct);

    const std::string large = Pattern(2 * bufferSize + 5000);
    Write(channel, large);
    EXPECT_EQ(direct.Text(), large);
    EXPECT_EQ(direct.Calls().size(), 1u);

    EXPECT_TRUE(WaitForText(buffered, large));
    const auto calls = buffered.Calls();
    EXPECT_GE(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_GT(call.length, 0);
        EXPECT_LE(call.length, bufferSize);
    }
}

TEST(RouterTests, WritesFromSeveralThreadsArriveWholeAndInEachThreadsOrder)
{
    struct Case {
        const char* name;
        bool refuseDeliveryThread;
    };
    const Case cases[] = {{"delivery thread", false}, {"no delivery thread", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RouterInput> channel;
        {
            ErrorLogCapture errors;
            RefusedThreads refused;
            if (!c.refuseDeliveryThread)
                refused.Restore();
            channel = std::make_unique<RouterInput>();
        }
        EXPECT_EQ(channel->HasDeliveryThread(), !c.refuseDeliveryThread);
        CaptureOutput buffered;
        CaptureOutput direct(false);
        channel->AddOutput(&buffered);
        channel->AddOutput(&direct);

        ConcurrentWriters::Write(*channel);
        channel->Flush();
        EXPECT_EQ(ConcurrentWriters::Check(direct.Text()), "");
        EXPECT_EQ(ConcurrentWriters::Check(buffered.Text()), "");
        if (!c.refuseDeliveryThread) {
            for (const auto& call : buffered.Calls())
                EXPECT_LE(call.length, bufferSize);
        }
        channel.reset();
    }
}

// --- What is not delivered ---

TEST(RouterTests, TextWrittenWithNoOutputsIsDropped)
{
    RouterInput channel;
    Write(channel, "lost");
    CaptureOutput buffered;
    CaptureOutput direct(false);
    channel.AddOutput(&buffered);
    channel.AddOutput(&direct);
    channel.Flush();
    EXPECT_EQ(buffered.Text(), "");
    EXPECT_EQ(direct.Text(), "");

    Write(channel, "kept");
    channel.Flush();
    EXPECT_EQ(buffered.Text(), "kept");
    EXPECT_EQ(direct.Text(), "kept");
}

TEST(RouterTests, ZeroLengthWritesDoNothing)
{
    RouterInput channel;
    CaptureOutput buffered;
    CaptureOutput direct(false);
    channel.AddOutput(&buffered);
    channel.AddOutput(&direct);

    channel.Output("ignored", 0);
    channel.Output(nullptr, 0);
    channel << "";
    channel.Flush();
    EXPECT_TRUE(buffered.Calls().empty());
    EXPECT_TRUE(direct.Calls().empty());
}

// Bytes that went into the buffer would reach an output attached after the
// write whenever the delivery thread had not taken them yet; a large write
// would also have to wait for room.
TEST(RouterTests, OnlyNonBufferedOutputsLeaveTheBufferEmpty)
{
    RouterInput channel;
    CaptureOutput direct(false);
    channel.AddOutput(&direct);

    std::string expected;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const std::string text = round % 5 == 4 ? Pattern(3 * bufferSize + 1) : "round " + std::to_string(round);
        Write(channel, text);
        expected += text;

        CaptureOutput late;
        channel.AddOutput(&late);
        channel.Flush();
        EXPECT_EQ(late.Size(), 0u);
        channel.RemoveOutput(&late);
    }
    EXPECT_EQ(direct.Text(), expected);
}

// --- Chains, removal and destruction ---

TEST(RouterTests, ChainedChannelReceivesSynchronouslyAndPassesOnByItsOwnRules)
{
    RouterInput upstream;
    RouterInput downstream;
    CaptureOutput direct(false);
    CaptureOutput buffered;
    upstream.AddOutput(&downstream);
    downstream.AddOutput(&direct);
    downstream.AddOutput(&buffered);
    EXPECT_FALSE(downstream.IsBuffered());
    EXPECT_EQ(downstream.Inputs(), std::vector<RouterInput*>{&upstream});

    Write(upstream, "through");
    EXPECT_EQ(direct.Text(), "through");
    EXPECT_TRUE(WaitForText(buffered, "through"));

    Write(upstream, " and flushed");
    buffered.Flush();
    EXPECT_EQ(buffered.Text(), "through and flushed");
}

// A writer upstream holds the upstream channel's output list while it waits
// for room in the downstream buffer; flushing the downstream channel meanwhile
// must not keep the downstream delivery thread from making that room.
TEST(RouterTests, FlushingAChainedChannelDuringLargeWritesUpstreamCompletes)
{
    RouterInput upstream;
    RouterInput channel;
    CaptureOutput upstreamBuffered;
    CaptureOutput buffered;
    upstream.AddOutput(&upstreamBuffered);
    upstream.AddOutput(&channel);
    channel.AddOutput(&buffered);

    // The writing is bounded in rounds and in time, so that a slow machine
    // simply writes less.
    const std::string large = Pattern(2 * bufferSize + 100);
    const auto stopWriting = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int rounds = 0;
    std::atomic<bool> writing{true};
    Runner flusher([&] {
        while (writing.load())
            channel.Flush();
    });
    {
        Runner writer([&] {
            for (; rounds < 200 && std::chrono::steady_clock::now() < stopWriting; ++rounds) {
                Write(upstream, "small");
                Write(upstream, large);
            }
        });
        EXPECT_TRUE(writer.FinishesWithin());
    }
    writing = false;
    flusher.Join();

    std::string expected;
    for (int i = 0; i < rounds; ++i)
        expected += "small" + large;
    buffered.Flush();
    upstreamBuffered.Flush();
    EXPECT_TRUE(buffered.Text() == expected);
    EXPECT_TRUE(upstreamBuffered.Text() == expected);
}

TEST(RouterTests, DeletingStdoutOutputDeliversPendingTextThenDetaches)
{
    StdoutCapture stdoutText;
    RouterInput channel;
    auto* output = new RouterOutputStdout;
    channel.AddOutput(output);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        Write(channel, line);
        expected += line;
    }
    delete output;
    EXPECT_EQ(stdoutText.Text(), expected);
    EXPECT_EQ(channel.OutputCount(), 0u);

    Write(channel, "dropped");
    CaptureOutput late;
    channel.AddOutput(&late);
    channel.Flush();
    EXPECT_EQ(late.Text(), "");
    EXPECT_EQ(stdoutText.Text(), expected);
}

TEST(RouterTests, DeletingAChannelDeliversPendingBytesAndLeavesOutputsDetached)
{
    ErrorLogCapture errors;
    CaptureOutput buffered;
    CaptureOutput direct(false);
    RouterInput downstream;
    auto* channel = new RouterInput;
    channel->AddOutput(&buffered);
    channel->AddOutput(&direct);
    channel->AddOutput(&downstream);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        Write(*channel, line);
        expected += line;
    }
    delete channel;

    EXPECT_EQ(buffered.Text(), expected);
    EXPECT_EQ(direct.Text(), expected);
    EXPECT_TRUE(buffered.Inputs().empty());
    EXPECT_TRUE(direct.Inputs().empty());
    EXPECT_TRUE(downstream.Inputs().empty());
    EXPECT_EQ(errors.Text(), "");

    // The outputs live on and serve other channels.
    RouterInput next;
    next.AddOutput(&buffered);
    Write(next, "again");
    next.Flush();
    EXPECT_EQ(buffered.Text(), expected + "again");
}

TEST(RouterTests, RemovedOutputReceivesNothingMore)
{
    RouterInput channel;
    CaptureOutput buffered;
    CaptureOutput direct(false);
    channel.AddOutput(&buffered);
    channel.AddOutput(&direct);
    Write(channel, "before");

    channel.RemoveOutput(&buffered);
    channel.RemoveOutput(&direct);
    EXPECT_EQ(channel.OutputCount(), 0u);
    EXPECT_TRUE(buffered.Inputs().empty());
    EXPECT_TRUE(direct.Inputs().empty());

    Write(channel, "after");
    channel.Flush();
    EXPECT_EQ(direct.Text(), "before");
    EXPECT_EQ(buffered.Text().find("after"), std::string::npos);
}

// Outputs that stay attached receive every write while another output is
// attached and detached again and again. A write is decided buffered or not
// from the channel's counts of outputs, which an attach or detach changes
// together; one read half-way through would drop the write for the buffered
// outputs. The window is narrow, so the writers keep at it for a while.
TEST(RouterTests, AttachingAndDetachingWhileOthersWriteLosesNoWriteForTheOutputsThatStay)
{
    struct Case {
        const char* name;
        bool churnBuffered;
    };
    const Case cases[] = {{"non-buffered output comes and goes", false}, {"buffered output comes and goes", true}};
    const int writerCount = 2;
    const int mostLines = 1000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouterInput channel;
        CaptureOutput stayingBuffered;
        CaptureOutput stayingDirect(false);
        CaptureOutput churning(c.churnBuffered);
        channel.AddOutput(&stayingBuffered);
        channel.AddOutput(&stayingDirect);

        const auto stopWriting = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        std::vector<int> written(writerCount, 0);
        std::atomic<int> writing{writerCount};
        std::atomic<int> attachments{0};
        Runner churner([&] {
            while (writing.load() > 0) {
                channel.AddOutput(&churning);
                channel.RemoveOutput(&churning);
                attachments += 1;
            }
        });
        {
            std::vector<std::unique_ptr<Runner>> writers;
            for (int t = 0; t < writerCount; ++t) {
                writers.push_back(std::make_unique<Runner>([&, t] {
                    int i = 0;
                    for (; i < mostLines && (i % 1024 != 0 || std::chrono::steady_clock::now() < stopWriting); ++i)
                        Write(channel, static_cast<char>('a' + t) + std::to_string(i) + "\n");
                    written[t] = i;
                    writing -= 1;
                }));
            }
        }
        churner.Join();
        channel.Flush();

        EXPECT_GT(attachments.load(), 0);
        EXPECT_EQ(CheckNumberedLines(stayingBuffered.Text(), written), "");
        EXPECT_EQ(CheckNumberedLines(stayingDirect.Text(), written), "");
        // Pieces of a write that waited for room in the buffer may fall on
        // either side of a detach, so the output that came and went is only
        // held to what was written.
        EXPECT_LE(churning.Size(), stayingDirect.Size());
        EXPECT_EQ(channel.OutputCount(), 2u);
    }
}

// A writer that waits for room in a full buffer while the channel is destroyed
// is woken, hands its bytes over itself, and has left before the channel frees
// what it uses.
TEST(RouterTests, DestroyingAChannelReleasesAWriterWaitingForRoom)
{
    ErrorLogCapture errors;
    StallingOutput slow;
    auto* channel = new RouterInput;
    ASSERT_TRUE(channel->HasDeliveryThread());
    channel->AddOutput(&slow);

    // The delivery thread takes the first write and stalls in the output.
    Write(*channel, "first");
    ASSERT_TRUE(slow.gate.WaitForArrivals(1));
    const std::string large = Pattern(2 * bufferSize + 100);
    Runner writer([&] { Write(*channel, large); });
    EXPECT_TRUE(writer.StaysBlocked());

    // The destruction waits for the stalled delivery thread, which ends
    // without making room once it sees the channel going.
    Runner destroyer([&] { delete channel; });
    EXPECT_TRUE(destroyer.StaysBlocked());
    slow.gate.Open();

    EXPECT_TRUE(writer.FinishesWithin());
    EXPECT_TRUE(destroyer.FinishesWithin());
    writer.Join();
    destroyer.Join();
    EXPECT_TRUE(slow.Text() == "first" + large) << slow.Size() << " bytes";
    EXPECT_TRUE(slow.Inputs().empty());
    EXPECT_EQ(errors.Text(), "");
}

// Each allocation made while a channel is built fails in turn. What was built
// before it is released again; the failure reaches the caller, except inside
// the start of the delivery thread, which counts as a refused thread.
TEST(RouterTests, ChannelThatRunsOutOfMemoryWhileBuiltReleasesWhatWasBuilt)
{
    const int mostAllocations = 50;
    int failAt = 1;
    for (; failAt <= mostAllocations; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt));
        bool threw = false;
        bool built = false;
        bool builtWithThread = false;
        bool failed = false;
        int liveBlocks = 0;
        {
            TestSupport::FailingAllocation failing(failAt);
            try {
                RouterInput channel;
                built = true;
                builtWithThread = channel.HasDeliveryThread();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            failed = failing.Failed();
            liveBlocks = failing.LiveBlocks();
        }
        EXPECT_EQ(liveBlocks, 0);
        if (!failed) {
            // Built without meeting the failure: every allocation has had its turn.
            EXPECT_TRUE(built && builtWithThread);
            break;
        }
        EXPECT_TRUE(threw || (built && !builtWithThread));
    }
    EXPECT_GT(failAt, 1);
    EXPECT_LE(failAt, mostAllocations);
}

// --- Without a delivery thread ---

TEST(RouterTests, WithoutDeliveryThreadWritesReachBufferedOutputsInTheWritersThread)
{
    ErrorLogCapture errors;
    std::unique_ptr<RouterInput> channel;
    {
        RefusedThreads refused;
        channel = std::make_unique<RouterInput>();
    }
    EXPECT_FALSE(channel->HasDeliveryThread());
    EXPECT_EQ(errors.Text(), "Win32 CreateThread failed... grah.\n");

    CaptureOutput buffered;
    channel->AddOutput(&buffered);
    const std::string large = Pattern(3 * bufferSize + 10);
    std::thread::id writerThread;
    bool arrivedBeforeReturn = false;
    Runner writer([&] {
        writerThread = std::this_thread::get_id();
        Write(*channel, "small ");
        Write(*channel, large);
        arrivedBeforeReturn = buffered.Text() == "small " + large;
    });
    EXPECT_TRUE(writer.FinishesWithin());
    writer.Join();
    EXPECT_TRUE(arrivedBeforeReturn);
    for (const auto& call : buffered.Calls())
        EXPECT_EQ(call.thread, writerThread);
    channel.reset();
    EXPECT_EQ(errors.Text(), "Win32 CreateThread failed... grah.\n");
}

// --- The error log ---

TEST(ErrorLogTests, ExistsWhileTheFrameworkRunsAndDeliversPendingTextAtShutdown)
{
    ASSERT_EQ(KLYX::ErrorLog, nullptr);
    LogError("written before start-up\n");

    CaptureOutput log;
    {
        TestSupport::FrameworkRunning framework;
        ASSERT_NE(KLYX::ErrorLog, nullptr);
        EXPECT_TRUE(KLYX::ErrorLog->HasDeliveryThread());
        KLYX::ErrorLog->AddOutput(&log);

        LogError("Unable to bind to port ", 80, ".\n");
        KLYX::ErrorLog->Flush();
        EXPECT_EQ(log.Text(), "Unable to bind to port 80.\n");

        for (int i = 0; i < 100; ++i)
            LogError("pending ", i, "\n");
        framework.Shutdown();
        EXPECT_EQ(KLYX::ErrorLog, nullptr);
    }
    std::string expected = "Unable to bind to port 80.\n";
    for (int i = 0; i < 100; ++i)
        expected += "pending " + std::to_string(i) + "\n";
    EXPECT_EQ(log.Text(), expected);
    EXPECT_TRUE(log.Inputs().empty());

    LogError("written after shutdown\n");
    EXPECT_EQ(log.Text(), expected);
}
