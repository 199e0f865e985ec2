#pragma once
// A window that takes input, with the framework running (the key names exist
// from start-up to shutdown), and a stand-in for the keyboard snapshot, which
// a test cannot fill by pressing keys.
#include "klyx/graphics/Window.h"
#include "klyx/input/Keyboard.h"
#include "klyx/input/KeyboardInternal.h"
#include "klyx/input/Mouse.h"
#include "klyx/input/Unified.h"

#include "base/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace InputTestSupport {

constexpr int32_t clientHeight = 400;

// The keyboard snapshot the keyboard reads while a test runs.
struct FakeKeyboardState {
    static inline uint8_t state[256] = {};
    static inline bool readable = true;

    static bool Read(uint8_t out[256])
    {
        if (!readable)
            return false;
        std::copy(state, state + 256, out);
        return true;
    }

    static void Clear()
    {
        std::fill(state, state + 256, 0);
        readable = true;
    }

    static void Hold(uint8_t virtualKey) { state[virtualKey] = KLYX::KeyHeldBit; }
    static void Release(uint8_t virtualKey) { state[virtualKey] = 0; }
};

inline bool OpenWindow(bool minimized)
{
    KLYX::WindowSettings settings;
    settings.width = 400;
    settings.height = clientHeight;
    settings.title = "Input";
    settings.minimized = minimized;
    return KLYX::ApplyWindowSettings(settings);
}

inline void SetActive(bool active)
{
    KLYX::WindowProc(KLYX::GetWindowHandle(), KLYX::WindowMessage::Activate,
                     active ? KLYX::ActivateState::Active : KLYX::ActivateState::Inactive, 0);
}

// What the window's pump does at the start of a frame, without taking the
// system's own messages.
inline void NextFrame()
{
    KLYX::Keyboard::FrameHook();
    KLYX::Mouse::FrameHook();
}

// The ways the window stops taking input, and how it takes it up again.
// Another program's window on the same display may take the focus whenever
// messages are pumped, so the window is activated after every pump.
struct InputGateCase {
    const char* what;
    void (*stop)();
    void (*resume)();
};

inline void ReopenActive()
{
    ASSERT_TRUE(OpenWindow(false));
    SetActive(true);
}

inline const InputGateCase inputGateCases[] = {
    {"deactivated", [] { SetActive(false); }, [] { SetActive(true); }},
    {"minimised", [] { ASSERT_TRUE(OpenWindow(true)); }, ReopenActive},
    {"closed", [] { KLYX::ShutdownWindow(); }, ReopenActive},
};

// Opening a window takes seconds under Wine, so one window and one run of the
// framework serve a whole suite; each test starts with nothing held.
class InputTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        KLYX::FrameworkInit();
        previousReader = KLYX::Keyboard::ReplaceSnapshotReaderForTests(FakeKeyboardState::Read);
    }

    static void TearDownTestSuite()
    {
        KLYX::FrameworkShutdown();  // closes the window too
        NextFrame();                // lets go of every key and button
        KLYX::Keyboard::ReplaceSnapshotReaderForTests(previousReader);
    }

    void SetUp() override
    {
        FakeKeyboardState::Clear();
        ASSERT_TRUE(OpenWindow(false));  // again, when a test closed or minimised it
        // Whatever an earlier test left held is let go while the window is
        // inactive; the second frame starts with nothing down last frame either.
        SetActive(false);
        NextFrame();
        SetActive(true);
        NextFrame();
        ASSERT_TRUE(KLYX::Unified::WindowTakesInput());
    }

private:
    static inline KLYX::Keyboard::SnapshotReader previousReader = nullptr;
};

}  // namespace InputTestSupport
