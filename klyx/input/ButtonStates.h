#pragma once
// Which buttons of one device are held, were held at the start of the frame,
// and went down during it. Keys and mouse buttons follow the same rules: a
// button is pressed in a frame when it goes down and was not held at the
// frame's start, however often it is tapped in between.
//
// Threads: not synchronised; each device's states live on the window's thread.
#include <cstdint>
#include <vector>

namespace KLYX {

class ButtonStates {
public:
    using Button = uint8_t;

    bool IsDown(Button button) const;
    // In the order they went down, each once.
    const std::vector<Button>& Down() const { return down; }
    const std::vector<Button>& DownLastFrame() const { return downLastFrame; }
    const std::vector<Button>& Pressed() const { return pressed; }

    // A button already held stays as it is: auto-repeat and a second down
    // without an up change nothing.
    void Press(Button button);
    void Release(Button button);

    // Releases whose messages never arrive, because they come while the window
    // takes no input, are made up for by letting go of everything.
    void StartFrame(bool windowTakesInput);

private:
    std::vector<Button> down;
    std::vector<Button> downLastFrame;
    std::vector<Button> pressed;
};

}  // namespace KLYX
