/*
 * Turns the window's mouse messages into state that the game reads once they are pumped. FrameHook
 * must run before the frame's messages, because it clears the moves and wheel count that
 * MessageListener then gathers. Held buttons and the pointer position carry over from frame to
 * frame.
 */
#include "klyx/input/Mouse.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/graphics/Window.h"
#include "klyx/input/ButtonStates.h"
#include "klyx/input/Unified.h"

namespace KLYX::Mouse {

namespace {

// Indexed by MouseButton.
const char* const buttonNames[] = {
    "??? Unknown Mouse Button ???", "Left Mouse Button",  "Right Mouse Button", "Middle Mouse Button",
    "Ext Mouse Button 0",           "Ext Mouse Button 1", "Ext Mouse Button 2", "Ext Mouse Button 3",
    "Ext Mouse Button 4",           "Ext Mouse Button 5", "Ext Mouse Button 6", "Ext Mouse Button 7",
    "Ext Mouse Button 8",           "Ext Mouse Button 9",
};
// Follows from the table, so a name added there is accepted by GetFriendlyName at once.
const MouseButton buttonCount = sizeof buttonNames / sizeof buttonNames[0];

struct ButtonMessages {
    uint32_t down;
    uint32_t up;
    MouseButton button;
};
// Buttons with messages of their own; the extended ones share a pair and carry their number in the
// parameter.
const ButtonMessages fixedButtons[] = {
    {WindowMessage::LeftButtonDown, WindowMessage::LeftButtonUp, 1},
    {WindowMessage::RightButtonDown, WindowMessage::RightButtonUp, 2},
    {WindowMessage::MiddleButtonDown, WindowMessage::MiddleButtonUp, 3},
};
const MouseButton firstExtendedButton = 4;

ButtonStates buttons;
MousePosition position;
std::vector<MousePosition> moves;
int32_t wheelNotches = 0;

// Number 1 becomes button 4, "Ext Mouse Button 0", and number 2 becomes button 5. Other numbers
// give 0, the entry for an unknown button.
MouseButton ExtendedButton(uintptr_t first)
{
    const uint16_t number = HighWord(first);  // 1 or 2
    return number == 1 || number == 2 ? static_cast<MouseButton>(firstExtendedButton + number - 1) : 0;
}

// Needs an existing window, whose height turns the row round: at a height of 600, row 200 gives y
// 400.
void MovePointer(intptr_t second)
{
    // The system counts rows from the top; the framework counts y up from the bottom.
    const int16_t row = static_cast<int16_t>(HighWord(static_cast<uintptr_t>(second)));
    // Read as signed, since a pointer left of or above the client area has negative coordinates.
    position.x = static_cast<int16_t>(LowWord(static_cast<uintptr_t>(second)));
    position.y = static_cast<int16_t>(GetWindowSettings()->height - row);
    moves.push_back(position);
}

}  // namespace

bool IsButtonDown(MouseButton button)
{
    return buttons.IsDown(button);
}

std::string GetFriendlyName(MouseButton button)
{
    // Button 0 passes this test and gets the unknown name without a log entry.
    if (button < buttonCount)
        return buttonNames[button];
    LogError("Invalid value passed to Mouse GetFriendlyName: ", static_cast<int32_t>(button), "\n");
    return buttonNames[0];
}

const std::vector<MouseButton>& ButtonsDown()
{
    return buttons.Down();
}

const std::vector<MouseButton>& ButtonsDownLastFrame()
{
    return buttons.DownLastFrame();
}

const std::vector<MouseButton>& ButtonsPressed()
{
    return buttons.Pressed();
}

MousePosition Position()
{
    return position;
}

const std::vector<MousePosition>& Moves()
{
    return moves;
}

int32_t WheelNotches()
{
    return wheelNotches;
}

bool MessageListener(WindowHandle, uint32_t message, uintptr_t first, intptr_t second)
{
    // Releases missed here are made good by StartFrame, which lets go of everything while the
    // window takes no input.
    if (!Unified::WindowTakesInput())
        return false;
    switch (message) {
    case WindowMessage::MouseMove:
        MovePointer(second);
        return true;
    // The high word is signed, so turning the wheel the other way lowers the count. Several
    // messages in one frame add up.
    case WindowMessage::MouseWheel:
        // Integer division: a partial turn counts as none.
        wheelNotches += static_cast<int16_t>(HighWord(first)) / WheelStep;
        return true;
    case WindowMessage::ExtendedButtonDown:
        buttons.Press(ExtendedButton(first));
        return true;
    case WindowMessage::ExtendedButtonUp:
        buttons.Release(ExtendedButton(first));
        return true;
    default:
        break;
    }
    // Reached only by messages the switch does not know; one that matches no row is left to the
    // default handling.
    for (const ButtonMessages& fixed : fixedButtons) {
        if (message == fixed.down) {
            buttons.Press(fixed.button);
            return true;
        }
        if (message == fixed.up) {
            buttons.Release(fixed.button);
            return true;
        }
    }
    return false;
}

void FrameHook()
{
    // Moves the held buttons into last frame's list before new presses arrive.
    buttons.StartFrame(Unified::WindowTakesInput());
    moves.clear();
    wheelNotches = 0;
}

}  // namespace KLYX::Mouse
