// The mouse module fed with pointer, button and wheel messages, in a window
// that takes input.
#include "klyx/input/Mouse.h"

#include "input/InputTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace KLYX {
namespace {

using InputTestSupport::NextFrame;
using InputTestSupport::SetActive;
using Buttons = std::vector<MouseButton>;

// Rows are counted down from the top of the client area, as window messages give them. Tests that
// expect a position must therefore turn the row around: row 390 in the 400-row window is y 10.
intptr_t PackPosition(int x, int row)
{
    return static_cast<intptr_t>(PackWords(x, row));
}

uintptr_t PackWheel(int delta)
{
    // The turn of the wheel travels in the high word of the first argument. The low word stays 0.
    return PackWords(0, delta);
}

class MouseTest : public InputTestSupport::InputTest {
protected:
    // Calls the module's listener directly, without the window procedure, and returns whether the
    // listener consumed the message.
    static bool Send(uint32_t message, uintptr_t first = 0, intptr_t second = 0)
    {
        return Mouse::MessageListener(GetWindowHandle(), message, first, second);
    }
};

// Buttons

TEST_F(MouseTest, HeldButtonIsPressedInItsFirstFrameOnly)
{
    EXPECT_TRUE(Send(WindowMessage::LeftButtonDown));
    // The braces make a list with the single element 1, not a list of one default button.
    EXPECT_EQ(Mouse::ButtonsDown(), Buttons{1});
    EXPECT_EQ(Mouse::ButtonsPressed(), Buttons{1});
    EXPECT_TRUE(Mouse::IsButtonDown(1));

    // A second down without an up changes nothing.
    EXPECT_TRUE(Send(WindowMessage::LeftButtonDown));
    EXPECT_EQ(Mouse::ButtonsDown(), Buttons{1});
    EXPECT_EQ(Mouse::ButtonsPressed(), Buttons{1});

    NextFrame();
    EXPECT_EQ(Mouse::ButtonsDown(), Buttons{1});
    // The frame step copies what is held into the last-frame list and empties the pressed list,
    // while the button itself stays down.
    EXPECT_EQ(Mouse::ButtonsDownLastFrame(), Buttons{1});
    EXPECT_TRUE(Mouse::ButtonsPressed().empty());

    EXPECT_TRUE(Send(WindowMessage::LeftButtonUp));
    EXPECT_TRUE(Mouse::ButtonsDown().empty());
    EXPECT_FALSE(Mouse::IsButtonDown(1));
}

TEST_F(MouseTest, ClickBetweenTwoFramesIsPressedButNotDown)
{
    Send(WindowMessage::RightButtonDown);
    Send(WindowMessage::RightButtonUp);
    Send(WindowMessage::RightButtonDown);
    Send(WindowMessage::RightButtonUp);
    // Both clicks fall into one frame, yet button 2 is listed once. The press outlives the release
    // until the next frame, so a quick click isn't lost to code that looks once a frame.
    EXPECT_EQ(Mouse::ButtonsPressed(), Buttons{2});
    EXPECT_TRUE(Mouse::ButtonsDown().empty());
    NextFrame();
    EXPECT_TRUE(Mouse::ButtonsPressed().empty());
}

TEST_F(MouseTest, EachButtonMessageNamesItsButton)
{
    struct Case {
        uint32_t down;
        uint32_t up;
        uintptr_t first;
        MouseButton expected;
    };
    // Both side buttons share one message pair, and the high word of the first argument tells them
    // apart: 1 gives button 4 and 2 gives button 5. An index of 0 or 3 names neither, and such a
    // message is still consumed but recorded as button 0.
    const std::vector<Case> cases = {
        {WindowMessage::LeftButtonDown, WindowMessage::LeftButtonUp, 0, 1},
        {WindowMessage::RightButtonDown, WindowMessage::RightButtonUp, 0, 2},
        {WindowMessage::MiddleButtonDown, WindowMessage::MiddleButtonUp, 0, 3},
        {WindowMessage::ExtendedButtonDown, WindowMessage::ExtendedButtonUp, PackWords(0, 1), 4},
        {WindowMessage::ExtendedButtonDown, WindowMessage::ExtendedButtonUp, PackWords(0, 2), 5},
        {WindowMessage::ExtendedButtonDown, WindowMessage::ExtendedButtonUp, PackWords(0, 3), 0},
        {WindowMessage::ExtendedButtonDown, WindowMessage::ExtendedButtonUp, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Send(c.down, c.first));
        EXPECT_EQ(Mouse::ButtonsDown(), Buttons{c.expected}) << int(c.expected);
        EXPECT_TRUE(Send(c.up, c.first));
        // The up message has to carry the same index as the down message, or the wrong button
        // would be taken off the list.
        EXPECT_TRUE(Mouse::ButtonsDown().empty()) << int(c.expected);
        NextFrame();
    }
}

TEST_F(MouseTest, ButtonsDownKeepTheOrderTheyWentDownIn)
{
    Send(WindowMessage::MiddleButtonDown);
    Send(WindowMessage::LeftButtonDown);
    Send(WindowMessage::ExtendedButtonDown, PackWords(0, 2));
    // The list is in order of pressing, not sorted by number: middle is 3, left is 1 and the
    // second side button is 5. Releasing one from the middle closes the gap and leaves the others
    // in order.
    EXPECT_EQ(Mouse::ButtonsDown(), (Buttons{3, 1, 5}));
    Send(WindowMessage::LeftButtonUp);
    EXPECT_EQ(Mouse::ButtonsDown(), (Buttons{3, 5}));
}

// Pointer and wheel

TEST_F(MouseTest, MovesAreKeptForOneFrameAndThePositionStays)
{
    EXPECT_TRUE(Send(WindowMessage::MouseMove, 0, PackPosition(10, 390)));
    EXPECT_TRUE(Send(WindowMessage::MouseMove, 0, PackPosition(20, 380)));
    EXPECT_TRUE(Send(WindowMessage::MouseMove, 0, PackPosition(30, 370)));
    // Each move is kept, oldest first, with y = 400 - row: rows 390, 380 and 370 become 10, 20 and
    // 30.
    const std::vector<MousePosition> expected = {{10, 10}, {20, 20}, {30, 30}};
    EXPECT_EQ(Mouse::Moves(), expected);
    EXPECT_EQ(Mouse::Position(), (MousePosition{30, 30}));

    NextFrame();
    EXPECT_TRUE(Mouse::Moves().empty());
    EXPECT_EQ(Mouse::Position(), (MousePosition{30, 30}));
}

TEST_F(MouseTest, PositionCountsRowsUpFromTheBottom)
{
    struct Case {
        int x;
        int row;
        MousePosition expected;
    };
    // With y = clientHeight - row, y runs from 1 to 400 inside the window, not from 0 to 399. Row
    // 410 lies below the window and gives 400 - 410 = -10, so coordinates must stay signed and
    // must not be clamped.
    const std::vector<Case> cases = {
        {0, InputTestSupport::clientHeight - 1, {0, 1}},  // bottom row
        {399, 0, {399, 400}},                              // top row
        {-5, 410, {-5, -10}},                               // outside, while the pointer is captured
    };
    for (const Case& c : cases) {
        Send(WindowMessage::MouseMove, 0, PackPosition(c.x, c.row));
        EXPECT_EQ(Mouse::Position(), c.expected) << c.x << ", " << c.row;
    }
}

TEST_F(MouseTest, WheelCountsWholeNotchesForOneFrame)
{
    struct Case {
        std::vector<int> deltas;
        int32_t expectedNotches;
    };
    // Each message is divided by 120 on its own and rounded toward zero, and no remainder is
    // carried over. So {60, 60} gives 0 + 0 = 0 although the sum is a full notch, {120, 360, -120}
    // gives 1 + 3 - 1 = 3, and {-180} gives -1, not -2.
    const std::vector<Case> cases = {
        {{240}, 2}, {{-240}, -2}, {{60}, 0}, {{-60}, 0}, {{60, 60}, 0}, {{120, 360, -120}, 3}, {{-180}, -1},
    };
    for (const Case& c : cases) {
        for (int delta : c.deltas)
            EXPECT_TRUE(Send(WindowMessage::MouseWheel, PackWheel(delta)));
        EXPECT_EQ(Mouse::WheelNotches(), c.expectedNotches) << c.deltas.front();
        NextFrame();
        EXPECT_EQ(Mouse::WheelNotches(), 0);
    }
}

TEST_F(MouseTest, OtherMessagesAreNotConsumed)
{
    // The listener must return false for messages that aren't the mouse's, so that its caller can
    // tell they are still unhandled.
    EXPECT_FALSE(Send(WindowMessage::KeyDown, VirtualKey::W, 1));
    EXPECT_FALSE(Send(WindowMessage::Paint));
    EXPECT_TRUE(Mouse::ButtonsDown().empty());
}

// When input is taken

TEST_F(MouseTest, ButtonsAreLetGoWhenTheWindowStopsTakingInputAndMessagesAreIgnoredMeanwhile)
{
    // Each way of losing input is tried on the same running window, so every round has to end with
    // input taken again before the next one presses the button.
    for (const InputTestSupport::InputGateCase& gate : InputTestSupport::inputGateCases) {
        Send(WindowMessage::LeftButtonDown);
        Send(WindowMessage::MouseMove, 0, PackPosition(5, 395));
        gate.stop();
        ASSERT_FALSE(Unified::WindowTakesInput()) << gate.what;
        // Held buttons are let go by the frame step, not by the loss of input itself.
        NextFrame();
        EXPECT_TRUE(Mouse::ButtonsDown().empty()) << gate.what;

        EXPECT_FALSE(Send(WindowMessage::RightButtonDown)) << gate.what;
        EXPECT_FALSE(Send(WindowMessage::MouseMove, 0, PackPosition(50, 50))) << gate.what;
        EXPECT_FALSE(Send(WindowMessage::MouseWheel, PackWheel(WheelStep))) << gate.what;
        EXPECT_TRUE(Mouse::ButtonsDown().empty()) << gate.what;
        EXPECT_TRUE(Mouse::Moves().empty()) << gate.what;
        EXPECT_EQ(Mouse::WheelNotches(), 0) << gate.what;
        // The last position survives: (5, 395) was y 5, and the ignored move to row 50 would have
        // made it (50, 350).
        EXPECT_EQ(Mouse::Position(), (MousePosition{5, 5})) << gate.what;

        // The left button is released while the window is away.
        gate.resume();
        ASSERT_TRUE(Unified::WindowTakesInput()) << gate.what;
        NextFrame();
        // Getting input back must not revive the old press, since the up message never reached the
        // module.
        EXPECT_FALSE(Mouse::IsButtonDown(1)) << gate.what;
    }
}

TEST_F(MouseTest, DeactivationTakesEffectAtTheNextFrame)
{
    Send(WindowMessage::LeftButtonDown);
    SetActive(false);
    EXPECT_EQ(Mouse::ButtonsDown(), Buttons{1});
    NextFrame();
    // The last-frame list still holds the button, so the forced release looks like an ordinary one
    // to code that compares the two lists.
    EXPECT_EQ(Mouse::ButtonsDownLastFrame(), Buttons{1});
    EXPECT_TRUE(Mouse::ButtonsDown().empty());
}

// Names

TEST_F(MouseTest, EveryButtonHasItsNameAndOtherCodesAreReported)
{
    // The index in this list is the button code, so the order matters: 0 is the unknown button, 1
    // to 3 are the main buttons and 4 to 13 the extended ones.
    const std::vector<std::string> names = {
        "??? Unknown Mouse Button ???", "Left Mouse Button",  "Right Mouse Button", "Middle Mouse Button",
        "Ext Mouse Button 0",           "Ext Mouse Button 1", "Ext Mouse Button 2", "Ext Mouse Button 3",
        "Ext Mouse Button 4",           "Ext Mouse Button 5", "Ext Mouse Button 6", "Ext Mouse Button 7",
        "Ext Mouse Button 8",           "Ext Mouse Button 9",
    };
    TestSupport::ErrorLogCapture log;
    for (size_t button = 0; button < names.size(); ++button)
        EXPECT_EQ(Mouse::GetFriendlyName(MouseButton(button)), names[button]);
    // Code 0 has the same text as an invalid code but is a valid value, so asking for its name
    // logs nothing.
    EXPECT_EQ(log.Text(), "");

    // 14 is the first code past the list.
    EXPECT_EQ(Mouse::GetFriendlyName(14), "??? Unknown Mouse Button ???");
    EXPECT_EQ(Mouse::GetFriendlyName(255), "??? Unknown Mouse Button ???");
    EXPECT_EQ(log.Text(),
              "Invalid value passed to Mouse GetFriendlyName: 14\nInvalid value passed to Mouse GetFriendlyName: 255\n");
}

// Through the window

TEST_F(MouseTest, WindowDeliversMouseMessagesAndItsPumpStartsTheFrame)
{
    EXPECT_EQ(WindowProc(GetWindowHandle(), WindowMessage::LeftButtonDown, 0, PackPosition(1, 1)), 0);
    WindowProc(GetWindowHandle(), WindowMessage::MouseWheel, PackWheel(WheelStep), 0);
    EXPECT_EQ(Mouse::ButtonsPressed(), Buttons{1});
    EXPECT_EQ(Mouse::WheelNotches(), 1);

    // Pumping the window runs the mouse's frame step, so callers of the pump need no separate call
    // for it.
    PumpWindow();
    EXPECT_EQ(Mouse::ButtonsDownLastFrame(), Buttons{1});
    EXPECT_TRUE(Mouse::ButtonsPressed().empty());
    EXPECT_EQ(Mouse::WheelNotches(), 0);
}

}  // namespace
}  // namespace KLYX
