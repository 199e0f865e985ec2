#include "klyx/base/StartupRegistry.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/base/Router.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace KLYX;

// The registry is process-wide and keeps every entry for the life of the
// process, together with the framework's own modules. Each test therefore
// takes callbacks that were never registered before and compares only the
// calls of those.

namespace {

struct Call {
    int id;
    bool errorLogExisted;
};

std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

template <int Id>
void Record()
{
    Calls().push_back({Id, ErrorLog != nullptr});
}

struct Callback {
    int id;
    StartupCallback function;
};

template <int... Ids>
std::vector<Callback> MakeSupply(std::integer_sequence<int, Ids...>)
{
    return {Callback{Ids, Record<Ids>}...};
}

// Enough distinct callbacks for every test of this file, run many times over
// in one process.
Callback NewCallback()
{
    static const std::vector<Callback> supply = MakeSupply(std::make_integer_sequence<int, 2048>());
    static size_t next = 0;
    if (next == supply.size())
        throw std::runtime_error("no unused start-up callbacks left");
    return supply[next++];
}

std::vector<Callback> NewCallbacks(size_t count)
{
    std::vector<Callback> callbacks;
    for (size_t i = 0; i < count; ++i)
        callbacks.push_back(NewCallback());
    return callbacks;
}

// The ids of the calls made to any of `callbacks`, in call order.
std::vector<int> CallsAmong(const std::vector<Callback>& callbacks)
{
    std::vector<int> ids;
    for (const Call& call : Calls()) {
        for (const Callback& callback : callbacks) {
            if (call.id == callback.id)
                ids.push_back(call.id);
        }
    }
    return ids;
}

std::vector<int> Ids(const std::vector<Callback>& callbacks)
{
    std::vector<int> ids;
    for (const Callback& callback : callbacks)
        ids.push_back(callback.id);
    return ids;
}

// Whether ErrorLog existed at the one call made to `callback`.
bool ErrorLogExistedAt(const Callback& callback)
{
    for (const Call& call : Calls()) {
        if (call.id == callback.id)
            return call.errorLogExisted;
    }
    ADD_FAILURE() << "callback " << callback.id << " was not called";
    return false;
}

// Collects everything written to a channel, in the writer's thread.
class CaptureOutput : public RouterOutput {
public:
    CaptureOutput() { buffered = false; }
    ~CaptureOutput() override { DetachFromAllInputs(); }

    void Output(const char* data, int32_t length) override { text.append(data, static_cast<size_t>(length)); }

    std::string text;
};

class StartupRegistryTests : public testing::Test {
protected:
    void SetUp() override { Calls().clear(); }

    // Leaves the framework shut down even when a test stops early.
    void TearDown() override
    {
        if (initialized)
            Shutdown();
    }

    void Init()
    {
        FrameworkInit();
        initialized = true;
    }

    void Shutdown()
    {
        FrameworkShutdown();
        initialized = false;
    }

    bool initialized = false;
};

}  // namespace

TEST_F(StartupRegistryTests, StartsByAscendingAndStopsByDescendingPriority)
{
    const Callback first = NewCallback();
    const Callback second = NewCallback();
    const Callback third = NewCallback();
    const std::vector<Callback> all = {first, second, third};
    for (const Callback& callback : all) {
        const int32_t priority = callback.id == second.id ? -5 : 10;
        AddStartupCallback(callback.function, priority);
        AddShutdownCallback(callback.function, priority);
    }

    // A second cycle sorts again and must keep the same order.
    for (int cycle = 0; cycle < 2; ++cycle) {
        Calls().clear();
        Init();
        EXPECT_EQ(CallsAmong(all), Ids({second, first, third})) << "cycle " << cycle;

        Calls().clear();
        Shutdown();
        EXPECT_EQ(CallsAmong(all), Ids({third, first, second})) << "cycle " << cycle;
    }
}

TEST_F(StartupRegistryTests, ManyEqualPrioritiesKeepRegistrationOrder)
{
    // Enough entries that an unstable sort would mix equal priorities.
    const std::vector<Callback> all = NewCallbacks(60);
    for (size_t i = 0; i < all.size(); ++i) {
        AddStartupCallback(all[i].function, static_cast<int32_t>(i % 3));
        AddShutdownCallback(all[i].function, static_cast<int32_t>(i % 3));
    }

    std::vector<int> expectedStarts;
    for (size_t priority = 0; priority < 3; ++priority) {
        for (size_t i = 0; i < all.size(); ++i) {
            if (i % 3 == priority)
                expectedStarts.push_back(all[i].id);
        }
    }
    const std::vector<int> expectedStops(expectedStarts.rbegin(), expectedStarts.rend());

    Init();
    EXPECT_EQ(CallsAmong(all), expectedStarts);
    Calls().clear();
    Shutdown();
    EXPECT_EQ(CallsAmong(all), expectedStops);
}

TEST_F(StartupRegistryTests, RegistrationObjectAddsOnlyTheCallbacksGiven)
{
    const Callback both = NewCallback();
    const Callback startOnly = NewCallback();
    const Callback stopOnly = NewCallback();
    const std::vector<Callback> all = {both, startOnly, stopOnly};
    StartupRegistration bothRegistration(both.function, both.function, 7);
    StartupRegistration startOnlyRegistration(startOnly.function, nullptr, 8);
    StartupRegistration stopOnlyRegistration(nullptr, stopOnly.function, 6);

    Init();
    EXPECT_EQ(CallsAmong(all), Ids({both, startOnly}));
    Calls().clear();
    Shutdown();
    EXPECT_EQ(CallsAmong(all), Ids({both, stopOnly}));
}

TEST_F(StartupRegistryTests, CallbacksRunAroundTheErrorLogByPriority)
{
    // ErrorLog is created at start-up priority -1000 and destroyed at shutdown
    // priority -1000.
    const Callback earlyStart = NewCallback();
    const Callback lateStart = NewCallback();
    const Callback earlyStop = NewCallback();
    const Callback lateStop = NewCallback();
    AddStartupCallback(earlyStart.function, -1500);
    AddStartupCallback(lateStart.function, -500);
    AddShutdownCallback(earlyStop.function, -500);
    AddShutdownCallback(lateStop.function, -1500);

    Init();
    EXPECT_FALSE(ErrorLogExistedAt(earlyStart));
    EXPECT_TRUE(ErrorLogExistedAt(lateStart));
    Calls().clear();
    Shutdown();
    EXPECT_TRUE(ErrorLogExistedAt(earlyStop));
    EXPECT_FALSE(ErrorLogExistedAt(lateStop));
    EXPECT_EQ(ErrorLog, nullptr);
}

TEST_F(StartupRegistryTests, SecondInitIsReportedAndRunsNothing)
{
    const Callback start = NewCallback();
    const Callback stop = NewCallback();
    AddStartupCallback(start.function, 0);
    AddShutdownCallback(stop.function, 0);

    Init();
    ASSERT_NE(ErrorLog, nullptr);
    RouterInput* firstErrorLog = ErrorLog;
    {
        CaptureOutput capture;
        ErrorLog->AddOutput(&capture);
        Calls().clear();
        FrameworkInit();
        EXPECT_EQ(capture.text, "Framework is being initialized, but is already initialized.  Ignoring.\n");
        EXPECT_TRUE(CallsAmong({start, stop}).empty());
        // The framework's own modules did not start again either.
        EXPECT_EQ(ErrorLog, firstErrorLog);
    }

    // One shutdown still ends it.
    Calls().clear();
    Shutdown();
    EXPECT_EQ(CallsAmong({start, stop}), Ids({stop}));
}

TEST_F(StartupRegistryTests, ShutdownWhenNotInitializedIsReportedAndRunsNothing)
{
    const Callback start = NewCallback();
    const Callback stop = NewCallback();
    AddStartupCallback(start.function, 0);
    AddShutdownCallback(stop.function, 0);

    // Without ErrorLog nothing can be reported, and nothing runs.
    ASSERT_EQ(ErrorLog, nullptr);
    FrameworkShutdown();
    EXPECT_TRUE(CallsAmong({start, stop}).empty());
    EXPECT_EQ(ErrorLog, nullptr);

    // With a channel in place of ErrorLog the message arrives there.
    RouterInput channel;
    CaptureOutput capture;
    channel.AddOutput(&capture);
    ErrorLog = &channel;
    FrameworkShutdown();
    ErrorLog = nullptr;
    EXPECT_EQ(capture.text, "Framework is being shutdown, but is already shutdown.  Ignoring.\n");
    EXPECT_TRUE(CallsAmong({start, stop}).empty());
    channel.RemoveOutput(&capture);

    // The ignored shutdowns leave the next cycle intact.
    Init();
    Shutdown();
    EXPECT_EQ(CallsAmong({start, stop}), Ids({start, stop}));
}

TEST_F(StartupRegistryTests, ShutdownEntryAddedAfterInitRunsInItsPlace)
{
    const Callback low = NewCallback();
    const Callback middle = NewCallback();
    const Callback high = NewCallback();
    AddShutdownCallback(low.function, 0);
    AddShutdownCallback(high.function, 20);

    Init();
    AddShutdownCallback(middle.function, 10);
    Shutdown();
    EXPECT_EQ(CallsAmong({low, middle, high}), Ids({high, middle, low}));
}

TEST_F(StartupRegistryTests, StartupEntryAddedAfterInitWaitsForTheNextInit)
{
    const Callback low = NewCallback();
    const Callback middle = NewCallback();
    const Callback high = NewCallback();
    const std::vector<Callback> all = {low, middle, high};
    AddStartupCallback(low.function, 0);
    AddStartupCallback(high.function, 20);

    Init();
    AddStartupCallback(middle.function, 10);
    EXPECT_EQ(CallsAmong(all), Ids({low, high}));
    Shutdown();

    Calls().clear();
    Init();
    EXPECT_EQ(CallsAmong(all), Ids({low, middle, high}));
    Shutdown();
}
