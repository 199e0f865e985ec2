// The window module on a real display (a virtual one in the test runs).
#include "game/render/Render.h"
#include "klyx/graphics/Window.h"
#include "klyx/platform/WindowSystem.h"
#include "klyx/platform/WindowSystemQueries.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KLYX {
namespace {

struct SeenMessage {
    uint32_t message;
    uintptr_t first;
};

std::vector<SeenMessage> seenByFirst;
std::vector<SeenMessage> seenBySecond;
// What FirstListener returns, so a test decides whether a message counts as answered. SetUp puts
// it back to false, which lets the default handling run.
bool firstListenerAnswers = false;
int frameCallbackCalls = 0;

// Records before it answers, so a test can check that a message arrived whatever the answer was.
bool FirstListener(WindowHandle, uint32_t message, uintptr_t first, intptr_t)
{
    seenByFirst.push_back({message, first});
    return firstListenerAnswers;
}

// Never claims a message. What it records while FirstListener answers true therefore shows that
// dispatch goes on to the later listeners.
bool SecondListener(WindowHandle, uint32_t message, uintptr_t first, intptr_t)
{
    seenBySecond.push_back({message, first});
    return false;
}

void CountFrame()
{
    ++frameCallbackCalls;
}

// The lists are never emptied, so these are registered once for the process.
void RegisterHooksOnce()
{
    static bool registered = false;
    // SetUp comes here before every test. Registering again would run CountFrame several times per
    // pump and break the exact counts the pump tests expect.
    if (!registered) {
        AddMessageListener(FirstListener);
        AddMessageListener(SecondListener);
        AddFrameCallback(CountFrame);
        registered = true;
    }
}

// The base from which the tests change one thing at a time. The title matters beyond the caption:
// the window class expected for it is KLYX_Lumivolley.
WindowSettings GameSettings(bool minimized)
{
    WindowSettings settings;
    settings.width = 400;
    settings.height = 400;
    settings.title = "Lumivolley";
    settings.minimized = minimized;
    return settings;
}

// Looks for the exact pair anywhere in the record, which reaches back to SetUp. Messages that
// arrived while the window opened are therefore searched too.
bool Seen(const std::vector<SeenMessage>& seen, uint32_t message, uintptr_t first)
{
    for (const SeenMessage& m : seen) {
        if (m.message == message && m.first == first)
            return true;
    }
    return false;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterHooksOnce();
        seenByFirst.clear();
        seenBySecond.clear();
        firstListenerAnswers = false;
        frameCallbackCalls = 0;
    }

    // Runs after a fatal failure in the test body as well, so a window left open there does not
    // reach the next test.
    void TearDown() override { ShutdownWindow(); }

    // The game's own way of opening its window: minimised, then restored.
    void OpenGameWindow()
    {
        ASSERT_TRUE(ApplyWindowSettings(GameSettings(true)));
        ASSERT_TRUE(ApplyWindowSettings(GameSettings(false)));
    }

    intptr_t Send(uint32_t message, uintptr_t first = 0, intptr_t second = 0)
    {
        // Calls the window procedure directly instead of posting to a queue, so the message has
        // been handled, and its result is known, when this returns. The handle is fetched anew
        // each time because a test may close the window and open another.
        return WindowProc(GetWindowHandle(), message, first, second);
    }
};

TEST_F(WindowTest, GameWindowOpensWithItsClassNameAndClientSizeAndNoMessages)
{
    // The capture starts before the window opens, since the messages of opening itself are what
    // must be absent at the end.
    TestSupport::ErrorLogCapture log;
    OpenGameWindow();

    EXPECT_TRUE(windowExists);
    EXPECT_TRUE(windowActive);
    EXPECT_EQ(WindowClassName(), "KLYX_Lumivolley");
    // The class name is asked of the module first and of the system here, so a name that was
    // stored but not used for the real window would show up.
    EXPECT_EQ(Platform::QueryWindowClassName(GetWindowHandle()), "KLYX_Lumivolley");
    EXPECT_EQ(Platform::QueryWindowTitle(GetWindowHandle()), "Lumivolley");
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(Platform::QueryClientSize(GetWindowHandle(), width, height));
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 400);

    std::optional<WindowSettings> settings = GetWindowSettings();
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->width, 400);
    EXPECT_EQ(settings->height, 400);
    EXPECT_FALSE(settings->minimized);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(WindowTest, TitleChangeRenamesTheWindowButNotItsClass)
{
    OpenGameWindow();
    WindowSettings renamed = GameSettings(false);
    renamed.title = "Lumivolley - match point";
    ASSERT_TRUE(ApplyWindowSettings(renamed));

    EXPECT_EQ(Platform::QueryWindowTitle(GetWindowHandle()), "Lumivolley - match point");
    // The class keeps the name from the first title, although the title has changed since.
    EXPECT_EQ(Platform::QueryWindowClassName(GetWindowHandle()), "KLYX_Lumivolley");
    EXPECT_EQ(GetWindowSettings()->width, 400);
}

TEST_F(WindowTest, ATitleDuringPlayReachesTheSystemWholeAndKeepsTheClass)
{
    OpenGameWindow();
    // UTF-8 beyond any ANSI code page: the dash, a name in another script.
    const std::string title = "Lumivolley \u2014 Zo\u00eb 3 : 5 \u5f20\u4f1f";
    SetWindowTitle(title);

    EXPECT_EQ(Platform::QueryWindowTitle(GetWindowHandle()), title);
    // The stored settings must take the new title as well, not just the system's window.
    EXPECT_EQ(GetWindowSettings()->title, title);
    EXPECT_EQ(Platform::QueryWindowClassName(GetWindowHandle()), "KLYX_Lumivolley");
    EXPECT_EQ(GetWindowSettings()->width, 400);
}

TEST_F(WindowTest, FullscreenChangeIsReportedOnEveryCallThatMakesIt)
{
    OpenGameWindow();
    // Started after opening, so the log holds only what the three calls below write.
    TestSupport::ErrorLogCapture log;
    WindowSettings settings = GameSettings(false);
    settings.fullscreen = true;
    ASSERT_TRUE(ApplyWindowSettings(settings));
    ASSERT_TRUE(ApplyWindowSettings(settings));  // no change this time
    settings.fullscreen = false;
    ASSERT_TRUE(ApplyWindowSettings(settings));

    // Three calls but two lines: turning fullscreen on and turning it off each report once, and
    // the repeated call in between adds nothing.
    EXPECT_EQ(log.Text(), "TODO: Handle FullScreen change.\nTODO: Handle FullScreen change.\n");
}

TEST_F(WindowTest, IconNeedsAWindowAndPicturesWhoseBytesFitTheirSizes)
{
    const std::vector<uint8_t> bytes(16, 0xFF);
    // A picture needs width x height x 4 bytes: 2 x 2 takes all 16, 1 x 1 takes the first 4.
    const std::vector<WindowIcon> fitting = {{2, 2, bytes}, {1, 1, std::span(bytes).first(4)}};
    EXPECT_FALSE(SetWindowIcon(fitting));  // no window yet
    OpenGameWindow();
    TestSupport::ErrorLogCapture quiet;
    EXPECT_TRUE(SetWindowIcon(fitting));
    EXPECT_EQ(quiet.Text(), "");

    struct Case {
        const char* name;
        std::vector<WindowIcon> pictures;
        const char* reason;
    };
    // Each case breaks the four-bytes-per-pixel rule or has no picture at all. 2 x 2 needs 16
    // bytes and gets 15; 2 x 1 needs 8 and gets 16. The last case starts with a picture that fits,
    // so checking just the first one would not be enough, and the message must name the 1 x 1
    // picture.
    const std::vector<Case> cases = {
        {"none", {}, "A window icon needs at least one picture.\n"},
        {"bytes_missing", {{2, 2, std::span(bytes).first(15)}},
         "A window icon of 2 x 2 pixels cannot have 15 bytes.\n"},
        {"bytes_left_over", {{2, 1, bytes}}, "A window icon of 2 x 1 pixels cannot have 16 bytes.\n"},
        {"no_width", {{0, 2, bytes}}, "A window icon of 0 x 2 pixels cannot have 16 bytes.\n"},
        {"negative_height", {{2, -2, bytes}}, "A window icon of 2 x -2 pixels cannot have 16 bytes.\n"},
        {"second_does_not_fit", {{2, 2, bytes}, {1, 1, bytes}},
         "A window icon of 1 x 1 pixels cannot have 16 bytes.\n"},
    };
    for (const Case& c : cases) {
        // A fresh capture per case keeps one case's message out of the next comparison.
        TestSupport::ErrorLogCapture log;
        EXPECT_FALSE(SetWindowIcon(c.pictures)) << c.name;
        EXPECT_EQ(log.Text(), c.reason) << c.name;
    }
}

TEST_F(WindowTest, ClientSizeChangeReachesTheSystem)
{
    OpenGameWindow();
    WindowSettings settings = GameSettings(false);
    settings.width = 300;
    settings.height = 200;
    ASSERT_TRUE(ApplyWindowSettings(settings));

    int32_t width = 0;
    int32_t height = 0;
    // Asks the system for the client area, because the stored settings would show 300 x 200 even
    // if the real window had not been resized.
    ASSERT_TRUE(Platform::QueryClientSize(GetWindowHandle(), width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
}

TEST_F(WindowTest, SizeMessagesFollowTheClientAreaAndNeverGoBelowOnePixel)
{
    OpenGameWindow();
    struct Case {
        int32_t width;
        int32_t height;
        int32_t expectedWidth;
        int32_t expectedHeight;
    };
    // Each axis is raised to 1 on its own: 0 x 300 becomes 1 x 300, not 1 x 1. The settings are
    // read back after every message, so each case has to overwrite the size left by the one
    // before.
    for (const Case& c : std::vector<Case>{{640, 480, 640, 480}, {0, 0, 1, 1}, {0, 300, 1, 300}, {250, 0, 250, 1}}) {
        EXPECT_EQ(Send(WindowMessage::Size, 0, static_cast<intptr_t>(PackWords(c.width, c.height))), 0);
        EXPECT_EQ(GetWindowSettings()->width, c.expectedWidth);
        EXPECT_EQ(GetWindowSettings()->height, c.expectedHeight);
    }
    // Size messages are handled without telling the listeners. The record also covers the opening
    // of the window, so none with this first value may have come through then either.
    EXPECT_FALSE(Seen(seenByFirst, WindowMessage::Size, 0));
}

// The layout Windows gives a position, size or wheel turn, which every
// backend and listener packs and reads through these helpers.
TEST(MessageWordsTest, FirstValueGoesInTheLowWordAndSignedValuesReadBackThroughInt16)
{
    struct Case {
        int32_t low;
        int32_t high;
        uintptr_t packed;
    };
    // Negative values are cut to their low 16 bits: -120 becomes 0xFF88, which in the high word
    // gives 0xFF880000. A negative low value must not spill upwards, so -1 with 0 gives 0x0000FFFF
    // and not all ones.
    const std::vector<Case> cases = {
        {3, 7, 0x00070003},
        {-1, 0, 0x0000FFFF},
        {0, -120, 0xFF880000},
        {-32768, 32767, 0x7FFF8000},
        {0x12345, 0x1FFFF, 0xFFFF2345},  // bits past 16 are dropped
    };
    for (const Case& c : cases) {
        const uintptr_t packed = PackWords(c.low, c.high);
        EXPECT_EQ(packed, c.packed) << c.low << ", " << c.high;
        // The helpers read words back without a sign, so -1 comes back as 65535.
        EXPECT_EQ(LowWord(packed), c.low & 0xFFFF) << c.low;
        EXPECT_EQ(HighWord(packed), c.high & 0xFFFF) << c.high;
        // The cast to int16_t restores the sign: 0xFF88 reads as -120 again.
        EXPECT_EQ(static_cast<int16_t>(HighWord(packed)), static_cast<int16_t>(c.high)) << c.high;
    }
}

TEST_F(WindowTest, ActivationFollowsTheActivateMessage)
{
    OpenGameWindow();
    Send(WindowMessage::Activate, ActivateState::Inactive);
    EXPECT_FALSE(windowActive);
    Send(WindowMessage::Activate, ActivateState::Active);
    EXPECT_TRUE(windowActive);
    // Deactivates first, so that the true below can come only from ClickActive and is not left
    // over from Active.
    Send(WindowMessage::Activate, ActivateState::Inactive);
    Send(WindowMessage::Activate, ActivateState::ClickActive);
    EXPECT_TRUE(windowActive);
    EXPECT_FALSE(Seen(seenByFirst, WindowMessage::Activate, ActivateState::Active));

    // A minimised window losing activation: the high word is set, the state
    // stays, and the listeners see the message.
    const uintptr_t minimisedInactive = 0x10000;
    Send(WindowMessage::Activate, minimisedInactive);
    // Still true from the ClickActive message above. Had the handler looked at the low word alone,
    // which is 0 here, the window would have become inactive.
    EXPECT_TRUE(windowActive);
    EXPECT_TRUE(Seen(seenByFirst, WindowMessage::Activate, minimisedInactive));
}

TEST_F(WindowTest, SystemCommandsAreSwallowedOrTrackedAndPassedOn)
{
    OpenGameWindow();
    // The last entry is KeyMenu with a low bit set. The system uses the low four bits of a command
    // itself, so a command must be recognised with them present.
    const uintptr_t swallowed[] = {SystemCommand::VerticalScroll, SystemCommand::HorizontalScroll,
                                   SystemCommand::MouseMenu,      SystemCommand::KeyMenu,
                                   SystemCommand::ScreenSaver,    SystemCommand::HotKey,
                                   SystemCommand::MonitorPower,   SystemCommand::ContextHelp,
                                   SystemCommand::KeyMenu | 0x2};
    for (uintptr_t command : swallowed) {
        EXPECT_EQ(Send(WindowMessage::SysCommand, command), 0);
        EXPECT_FALSE(Seen(seenByFirst, WindowMessage::SysCommand, command)) << std::hex << command;
    }

    // Listeners answer for minimise and restore, so the system does not act on them here.
    firstListenerAnswers = true;
    Send(WindowMessage::SysCommand, SystemCommand::Minimize);
    EXPECT_TRUE(GetWindowSettings()->minimized);
    // The second listener sees the command although the first has already answered it, and the
    // minimized flag is updated in spite of that answer.
    EXPECT_TRUE(Seen(seenBySecond, WindowMessage::SysCommand, SystemCommand::Minimize));
    Send(WindowMessage::SysCommand, SystemCommand::Restore);
    EXPECT_FALSE(GetWindowSettings()->minimized);
    EXPECT_TRUE(Seen(seenBySecond, WindowMessage::SysCommand, SystemCommand::Restore));
}

TEST_F(WindowTest, PaintIsAcknowledgedWithoutListeners)
{
    OpenGameWindow();
    EXPECT_EQ(Send(WindowMessage::Paint), 0);
    EXPECT_FALSE(Seen(seenByFirst, WindowMessage::Paint, 0));
}

TEST_F(WindowTest, ListenerAnsweringCloseKeepsTheWindowButEveryListenerSeesIt)
{
    OpenGameWindow();
    firstListenerAnswers = true;
    // The answer of the first listener holds back the default handling, which would destroy the
    // window.
    EXPECT_EQ(Send(WindowMessage::Close), 0);
    EXPECT_TRUE(windowExists);
    EXPECT_TRUE(Seen(seenBySecond, WindowMessage::Close, 0));
}

TEST_F(WindowTest, ClosingEndsThePumpAndLeavesNothingBehind)
{
    OpenGameWindow();
    // SetUp left firstListenerAnswers false, so no listener claims this message.
    Send(WindowMessage::Close);  // the default handling destroys the window
    EXPECT_FALSE(windowExists);
    EXPECT_FALSE(windowActive);
    EXPECT_FALSE(GetWindowSettings().has_value());
    EXPECT_EQ(GetWindowHandle(), nullptr);

    // Clears frames counted earlier, so that the zero below speaks for this pump alone.
    frameCallbackCalls = 0;
    PumpWindow();  // nothing left to pump
    EXPECT_EQ(frameCallbackCalls, 0);
    ShutdownWindow();  // harmless a second time, and the class is surely gone now
    // The class name is empty once the window is shut down. That lets the next window take its
    // class from its own title instead of keeping the old one.
    EXPECT_EQ(WindowClassName(), "");

    // A new window can be made afterwards, under the class name of its title.
    WindowSettings settings = GameSettings(false);
    settings.title = "Second";
    ASSERT_TRUE(ApplyWindowSettings(settings));
    EXPECT_EQ(Platform::QueryWindowClassName(GetWindowHandle()), "KLYX_Second");
}

TEST_F(WindowTest, PumpRunsFrameCallbacksOnlyWhileAWindowExists)
{
    PumpWindow();
    EXPECT_EQ(frameCallbackCalls, 0);
    OpenGameWindow();
    // Drops whatever opening the window may have counted; the two pumps below must then give
    // exactly one call each.
    frameCallbackCalls = 0;
    PumpWindow();
    PumpWindow();
    EXPECT_EQ(frameCallbackCalls, 2);
}

TEST_F(WindowTest, FramesFollowTheClientSizeDownToOnePixel)
{
    OpenGameWindow();
    struct Case {
        int32_t width;
        int32_t height;
        uint32_t expectedBytes;
        bool keepsImage;
    };
    // The order matters, since each case starts from the image the previous one left. A size of 0
    // x 0 is raised to 1 x 1 and so needs 4 bytes. 200 x 800 and 800 x 200 both have 160000
    // pixels, or 640000 bytes, so the last case must reuse the same buffer although the shape
    // changed.
    const std::vector<Case> cases = {
        {400, 400, 400 * 400 * 4, false},
        {400, 400, 400 * 400 * 4, true},
        {0, 0, 4, false},  // minimised
        {0, 0, 4, true},
        {200, 800, 400 * 400 * 4, false},
        {800, 200, 400 * 400 * 4, true},  // same pixel count
    };
    const Scene scene;
    FrameImage image;
    for (const Case& c : cases) {
        Send(WindowMessage::Size, 0, static_cast<intptr_t>(PackWords(c.width, c.height)));
        const uint8_t* before = image.pixels;
        RenderFrame(scene, image);
        EXPECT_EQ(image.bytes, c.expectedBytes) << c.width << "x" << c.height;
        // The pointer is compared only where the buffer must be kept. After a reallocation the
        // allocator may hand out the same address again, so a difference cannot be demanded.
        if (c.keepsImage) {
            EXPECT_EQ(image.pixels, before) << c.width << "x" << c.height;
        }
    }
}

}  // namespace
}  // namespace KLYX
