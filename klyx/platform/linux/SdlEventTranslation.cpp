/*
 * Turns one SDL event into zero or more window messages, handed to the sink at once and in order.
 * The public function at the end drops events of other windows and passes the rest to a translator
 * for their kind. Typed characters come by two routes: control characters from the key press
 * itself, all other text from SDL's text input events. No state is kept between events, so repeat,
 * modifier and lock information is taken from each event.
 */
#include "klyx/platform/linux/SdlEventTranslation.h"

#include "klyx/platform/WindowMessages.h"
#include "klyx/platform/linux/SdlKeyTable.h"

namespace KLYX::Platform {

namespace {

// Windows types these control characters from the keys themselves; SDL's text
// input leaves them out.
struct ControlCharacterKey {
    SDL_Scancode scancode;
    uint8_t character;
};
const ControlCharacterKey controlCharacterKeys[] = {
    {SDL_SCANCODE_RETURN, '\r'}, {SDL_SCANCODE_KP_ENTER, '\r'}, {SDL_SCANCODE_BACKSPACE, '\b'},
    {SDL_SCANCODE_TAB, '\t'},    {SDL_SCANCODE_ESCAPE, '\x1B'},
};

struct ButtonMessages {
    Uint8 sdlButton;
    uint32_t down;
    uint32_t up;
    uintptr_t first;  // the extended buttons' number, in the high word
};
const ButtonMessages buttonMessages[] = {
    {SDL_BUTTON_LEFT, WindowMessage::LeftButtonDown, WindowMessage::LeftButtonUp, 0},
    {SDL_BUTTON_RIGHT, WindowMessage::RightButtonDown, WindowMessage::RightButtonUp, 0},
    {SDL_BUTTON_MIDDLE, WindowMessage::MiddleButtonDown, WindowMessage::MiddleButtonUp, 0},
    {SDL_BUTTON_X1, WindowMessage::ExtendedButtonDown, WindowMessage::ExtendedButtonUp, PackWords(0, 1)},
    {SDL_BUTTON_X2, WindowMessage::ExtendedButtonDown, WindowMessage::ExtendedButtonUp, PackWords(0, 2)},
};

const uint32_t oneKeystroke = 1;  // the repeat count, low word of a key message's second parameter

void TranslateWindowEvent(const SDL_WindowEvent& event, SDL_Window* window, MessageSink deliver)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        deliver(WindowMessage::Close, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The width goes in the low word and the height in the high word: 800 x 600 packs as 600 *
        // 65536 + 800. SDL sends this event for resizes by the user and by the program alike; its
        // separate resized event falls to the default, so a change is not delivered twice.
        deliver(WindowMessage::Size, 0, PackWords(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        deliver(WindowMessage::Activate, ActivateState::Active, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        deliver(WindowMessage::Activate, ActivateState::Inactive, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // As on Windows: the command, then a client area of nothing.
        deliver(WindowMessage::SysCommand, SystemCommand::Minimize, 0);
        deliver(WindowMessage::Size, 0, PackWords(0, 0));
        break;
    case SDL_WINDOWEVENT_RESTORED: {
        int width = 0;
        int height = 0;
        // The restored event carries no size, so the window is asked. The Size message is needed
        // to replace the 0 x 0 delivered on minimizing.
        SDL_GetWindowSize(window, &width, &height);
        deliver(WindowMessage::SysCommand, SystemCommand::Restore, 0);
        deliver(WindowMessage::Size, 0, PackWords(width, height));
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        deliver(WindowMessage::Paint, 0, 0);
        break;
    default:
        break;
    }
}

// Windows sends the system-key messages for F10, which opens the menu, and for
// keys pressed or released while Alt is held without Control, Alt's own
// release included.
bool IsSystemKey(const SDL_Keysym& key)
{
    if (key.scancode == SDL_SCANCODE_F10)
        return true;
    const bool altKey = key.scancode == SDL_SCANCODE_LALT || key.scancode == SDL_SCANCODE_RALT;
    // Alt's own modifier bit can already be cleared when its release is reported, hence the test
    // of the key itself. Control held along with Alt makes the key an ordinary one; F10 has
    // returned before that test.
    return ((key.mod & KMOD_ALT) || altKey) && !(key.mod & KMOD_CTRL);
}

void TranslateKeyEvent(const SDL_KeyboardEvent& event, MessageSink deliver)
{
    const MessageKey key = VirtualKeyOf(event.keysym.scancode, (event.keysym.mod & KMOD_NUM) != 0);
    // A key missing from the table delivers nothing, not even a control character.
    if (key.code == 0)
        return;
    const bool down = event.type == SDL_KEYDOWN;
    uint32_t flags = oneKeystroke;
    if (key.extended)
        flags |= KeyFlag::Extended;
    // A first press carries neither state flag, an auto-repeated press only PreviouslyDown, and a
    // release both PreviouslyDown and Released.
    if (!down || event.repeat)
        flags |= KeyFlag::PreviouslyDown;
    if (!down)
        flags |= KeyFlag::Released;

    const bool system = IsSystemKey(event.keysym);
    uint32_t message = down ? WindowMessage::KeyDown : WindowMessage::KeyUp;
    if (system)
        message = down ? WindowMessage::SysKeyDown : WindowMessage::SysKeyUp;
    deliver(message, key.code, static_cast<intptr_t>(flags));

    // Only ordinary presses, repeats included, go on to a character, and it follows its key
    // message. Alt+Enter therefore gives SysKeyDown without a '\r'.
    if (!down || system)
        return;
    for (const ControlCharacterKey& control : controlCharacterKeys) {
        if (control.scancode == event.keysym.scancode)
            deliver(WindowMessage::Char, control.character, static_cast<intptr_t>(flags));
    }
}

void TranslateText(const SDL_TextInputEvent& event, MessageSink deliver)
{
    // SDL's text is UTF-8 and goes out one byte per message, so "é" arrives as two Char messages,
    // 0xC3 and 0xA9. The cast to an unsigned byte keeps those from being sign-extended into huge
    // values.
    for (const char* byte = event.text; *byte; ++byte)
        deliver(WindowMessage::Char, static_cast<uint8_t>(*byte), oneKeystroke);
}

void TranslateButton(const SDL_MouseButtonEvent& event, MessageSink deliver)
{
    for (const ButtonMessages& button : buttonMessages) {
        if (button.sdlButton == event.button) {
            const uint32_t message = event.type == SDL_MOUSEBUTTONDOWN ? button.down : button.up;
            deliver(message, button.first, PackWords(event.x, event.y));
        }
    }
}

void TranslateWheel(const SDL_MouseWheelEvent& event, MessageSink deliver)
{
    // A flipped direction means the system has reversed the scrolling, so negating gives back the
    // wheel's physical movement. The delta travels in the high word: y = -2 becomes -2 * WheelStep
    // there.
    int delta = WheelStep * event.y;
    if (event.direction == SDL_MOUSEWHEEL_FLIPPED)
        delta = -delta;
    deliver(WindowMessage::MouseWheel, PackWords(0, delta), 0);
}

}  // namespace

void TranslateSdlEvent(const SDL_Event& event, SDL_Window* window, MessageSink deliver)
{
    if (!window)
        return;
    switch (event.type) {
    // A quit request names no window, so there is no id to compare. SDL by default also raises it
    // after the last window's close event, so the receiver should expect that Close can come
    // twice.
    case SDL_QUIT:
        deliver(WindowMessage::Close, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == SDL_GetWindowID(window))
            TranslateWindowEvent(event.window, window, deliver);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event.key.windowID == SDL_GetWindowID(window))
            TranslateKeyEvent(event.key, deliver);
        break;
    case SDL_TEXTINPUT:
        if (event.text.windowID == SDL_GetWindowID(window))
            TranslateText(event.text, deliver);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.windowID == SDL_GetWindowID(window))
            deliver(WindowMessage::MouseMove, 0, PackWords(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID == SDL_GetWindowID(window))
            TranslateButton(event.button, deliver);
        break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.windowID == SDL_GetWindowID(window))
            TranslateWheel(event.wheel, deliver);
        break;
    default:
        break;
    }
}

}  // namespace KLYX::Platform
