/*
 * Keeps three lists in press order: StartFrame takes the snapshot, then Press and Release apply
 * the frame's messages to it.
 */
#include "klyx/input/ButtonStates.h"

#include <algorithm>

namespace KLYX {

namespace {

bool Contains(const std::vector<ButtonStates::Button>& buttons, ButtonStates::Button button)
{
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

}  // namespace

bool ButtonStates::IsDown(Button button) const
{
    return Contains(down, button);
}

void ButtonStates::Press(Button button)
{
    if (Contains(down, button))
        return;
    // A button held at the start, released and pressed again returns to down but not to pressed.
    if (!Contains(downLastFrame, button) && !Contains(pressed, button))
        pressed.push_back(button);
    down.push_back(button);
}

void ButtonStates::Release(Button button)
{
    std::erase(down, button);
}

void ButtonStates::StartFrame(bool windowTakesInput)
{
    // Copied before down is emptied, so buttons let go for lack of input still count as held last
    // frame.
    downLastFrame = down;
    pressed.clear();
    if (!windowTakesInput)
        down.clear();
}

}  // namespace KLYX
