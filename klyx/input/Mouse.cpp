#include "klyx/input/Mouse.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/graphics/Window.h"
#include "klyx/input/Unified.h"

#include <algorithm>

namespace KLYX::Mouse {

namespace {

// Indexed by MouseButton.
const char* const buttonNames[] = {
    "??? Unknown Mouse Button ???", "Left Mouse Button",  "Right Mouse Button", "Middle Mouse Button",
    "Ext Mouse Button 0",           "Ext Mouse Button 1", "Ext Mouse Button 2", "Ext Mouse Button 3",
    "Ext Mouse Button 4",           "Ext Mouse Button 5", "Ext Mouse Button 6", "Ext Mouse Button 7",
    "Ext Mouse Button 8",           "Ext Mouse Button 9",
};
const MouseButton buttonCount = sizeof buttonNames / sizeof buttonNames[0];

struct ButtonMessages {
    uint32_t down;
    uint32_t up;
    MouseButton button;
};
const ButtonMessages fixedButtons[] = {
    {WindowMessage::LeftButtonDown, WindowMessage::LeftButtonUp, 1},
    {WindowMessage::RightButtonDown, WindowMessage::RightButtonUp, 2},
    {WindowMessage::MiddleButtonDown, WindowMessage::MiddleButtonUp, 3},
};
const MouseButton firstExtendedButton = 4;
const int32_t wheelUnitsPerNotch = 120;

std::vector<MouseButton> buttonsDown;
std::vector<MouseButton> buttonsDownLastFrame;
std::vector<MouseButton> buttonsPressed;
MousePosition position;
std::vector<MousePosition> moves;
int32_t wheelNotches = 0;

bool Contains(const std::vector<MouseButton>& buttons, MouseButton button)
{
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

int16_t LowWord(uintptr_t value)
{
    return static_cast<int16_t>(value & 0xFFFF);
}

int16_t HighWord(uintptr_t value)
{
    return static_cast<int16_t>((value >> 16) & 0xFFFF);
}

MouseButton ExtendedButton(uintptr_t first)
{
    const int16_t number = HighWord(first);  // 1 or 2
    return number == 1 || number == 2 ? static_cast<MouseButton>(firstExtendedButton + number - 1) : 0;
}

void MovePointer(intptr_t second)
{
    // The system counts rows from the top; the framework counts y up from the bottom.
    const int16_t row = HighWord(static_cast<uintptr_t>(second));
    position.x = LowWord(static_cast<uintptr_t>(second));
    position.y = static_cast<int16_t>(GetWindowSettings()->height - row);
    moves.push_back(position);
}

void PressButton(MouseButton button)
{
    if (Contains(buttonsDown, button))
        return;
    if (!Contains(buttonsDownLastFrame, button) && !Contains(buttonsPressed, button))
        buttonsPressed.push_back(button);
    buttonsDown.push_back(button);
}

void ReleaseButton(MouseButton button)
{
    std::erase(buttonsDown, button);
}

}  // namespace

bool IsButtonDown(MouseButton button)
{
    return Contains(buttonsDown, button);
}

std::string GetFriendlyName(MouseButton button)
{
    if (button < buttonCount)
        return buttonNames[button];
    LogError("Invalid value passed to Mouse GetFriendlyName: ", static_cast<int32_t>(button), "\n");
    return buttonNames[0];
}

const std::vector<MouseButton>& ButtonsDown()
{
    return buttonsDown;
}

const std::vector<MouseButton>& ButtonsDownLastFrame()
{
    return buttonsDownLastFrame;
}

const std::vector<MouseButton>& ButtonsPressed()
{
    return buttonsPressed;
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
    if (!Unified::WindowTakesInput())
        return false;
    switch (message) {
    case WindowMessage::MouseMove:
        MovePointer(second);
        return true;
    case WindowMessage::MouseWheel:
        // Integer division: a partial turn counts as none.
        wheelNotches += HighWord(first) / wheelUnitsPerNotch;
        return true;
    case WindowMessage::ExtendedButtonDown:
        PressButton(ExtendedButton(first));
        return true;
    case WindowMessage::ExtendedButtonUp:
        ReleaseButton(ExtendedButton(first));
        return true;
    default:
        break;
    }
    for (const ButtonMessages& fixed : fixedButtons) {
        if (message == fixed.down) {
            PressButton(fixed.button);
            return true;
        }
        if (message == fixed.up) {
            ReleaseButton(fixed.button);
            return true;
        }
    }
    return false;
}

void FrameHook()
{
    buttonsDownLastFrame = buttonsDown;
    buttonsPressed.clear();
    moves.clear();
    wheelNotches = 0;
    // Button-ups sent while the window does not take input never arrive here.
    if (!Unified::WindowTakesInput())
        buttonsDown.clear();
}

}  // namespace KLYX::Mouse
