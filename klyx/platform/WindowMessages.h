#pragma once
// The framework's window vocabulary. The numbers are those of the Windows
// messages, so that the Windows backend passes them through unchanged and
// other backends translate their events into them.
//
// Threads: constants and pure functions; any thread.
#include "klyx/platform/KeyTable.h"

#include <cstdint>

namespace KLYX {

using WindowHandle = void*;

namespace WindowMessage {
constexpr uint32_t Destroy = 0x0002;
constexpr uint32_t Size = 0x0005;
constexpr uint32_t Activate = 0x0006;
constexpr uint32_t Paint = 0x000F;
constexpr uint32_t Close = 0x0010;
constexpr uint32_t Quit = 0x0012;
constexpr uint32_t KeyDown = 0x0100;
constexpr uint32_t KeyUp = 0x0101;
constexpr uint32_t Char = 0x0102;
constexpr uint32_t SysKeyDown = 0x0104;
constexpr uint32_t SysKeyUp = 0x0105;
constexpr uint32_t SysCommand = 0x0112;
constexpr uint32_t MouseMove = 0x0200;
constexpr uint32_t LeftButtonDown = 0x0201;
constexpr uint32_t LeftButtonUp = 0x0202;
constexpr uint32_t RightButtonDown = 0x0204;
constexpr uint32_t RightButtonUp = 0x0205;
constexpr uint32_t MiddleButtonDown = 0x0207;
constexpr uint32_t MiddleButtonUp = 0x0208;
constexpr uint32_t MouseWheel = 0x020A;
// The extended (side) buttons; the high 16 bits of the first parameter hold
// the button number, 1 or 2.
constexpr uint32_t ExtendedButtonDown = 0x020B;
constexpr uint32_t ExtendedButtonUp = 0x020C;
}  // namespace WindowMessage

// Command codes of a SysCommand message (first parameter).
namespace SystemCommand {
constexpr uintptr_t Minimize = 0xF020;
constexpr uintptr_t VerticalScroll = 0xF070;
constexpr uintptr_t HorizontalScroll = 0xF080;
constexpr uintptr_t MouseMenu = 0xF090;
constexpr uintptr_t KeyMenu = 0xF100;
constexpr uintptr_t Restore = 0xF120;
constexpr uintptr_t ScreenSaver = 0xF140;
constexpr uintptr_t HotKey = 0xF150;
constexpr uintptr_t MonitorPower = 0xF170;
constexpr uintptr_t ContextHelp = 0xF180;
}  // namespace SystemCommand

// Activate message, low 16 bits of the first parameter.
namespace ActivateState {
constexpr uintptr_t Inactive = 0;
constexpr uintptr_t Active = 1;
constexpr uintptr_t ClickActive = 2;
}  // namespace ActivateState

// Bits of the second parameter of the key messages (the low 16 bits hold the
// repeat count).
namespace KeyFlag {
constexpr uint32_t Extended = 1u << 24;        // a key of the enhanced keyboard: dedicated arrows, right Ctrl...
constexpr uint32_t PreviouslyDown = 1u << 30;  // set for auto-repeat and for every key-up
constexpr uint32_t Released = 1u << 31;
}  // namespace KeyFlag

// Windows' virtual-key codes, which the key messages carry in their first
// parameter and the keyboard snapshot is indexed by; the rows of KeyTable.h.
namespace VirtualKey {
#define KLYX_VIRTUAL_KEY_OF_GAME_KEY(key, keyCode, name, virtualKey, virtualKeyCode, scancode, extended) \
    virtualKey = virtualKeyCode,
#define KLYX_VIRTUAL_KEY(virtualKey, virtualKeyCode, scancode, extended) virtualKey = virtualKeyCode,
enum : uint8_t { KLYX_KEY_TABLE(KLYX_VIRTUAL_KEY_OF_GAME_KEY, KLYX_VIRTUAL_KEY) };
#undef KLYX_VIRTUAL_KEY_OF_GAME_KEY
#undef KLYX_VIRTUAL_KEY
}  // namespace VirtualKey

// The bit of a virtual key's byte in a keyboard snapshot that is set while the
// key is held.
constexpr uint8_t KeyHeldBit = 0x80;

// With Num Lock off the keypad's digits and point report the navigation keys
// printed on them, without the Extended flag that the dedicated navigation
// keys carry.
struct KeypadNavigationKey {
    uint8_t keypadKey;
    uint8_t navigationKey;
};
constexpr KeypadNavigationKey keypadNavigationKeys[] = {
    {VirtualKey::Numpad0, VirtualKey::Insert},   {VirtualKey::Numpad1, VirtualKey::End},
    {VirtualKey::Numpad2, VirtualKey::Down},     {VirtualKey::Numpad3, VirtualKey::PageDown},
    {VirtualKey::Numpad4, VirtualKey::Left},     {VirtualKey::Numpad5, VirtualKey::Clear},
    {VirtualKey::Numpad6, VirtualKey::Right},    {VirtualKey::Numpad7, VirtualKey::Home},
    {VirtualKey::Numpad8, VirtualKey::Up},       {VirtualKey::Numpad9, VirtualKey::PageUp},
    {VirtualKey::NumpadPoint, VirtualKey::Delete},
};

// Positions, sizes, wheel turns and side-button numbers travel as two 16-bit
// words of one parameter, the first value in the low word. Coordinates and
// wheel turns are signed: read them back through int16_t.
constexpr uintptr_t PackWords(int32_t low, int32_t high)
{
    return static_cast<uintptr_t>(static_cast<uint16_t>(high)) << 16 | static_cast<uint16_t>(low);
}

constexpr uint16_t LowWord(uintptr_t parameter)
{
    return static_cast<uint16_t>(parameter & 0xFFFF);
}

constexpr uint16_t HighWord(uintptr_t parameter)
{
    return static_cast<uint16_t>((parameter >> 16) & 0xFFFF);
}

// A wheel turn's delta for one notch; finer wheels send parts of it.
constexpr int32_t WheelStep = 120;

// Window style bits.
namespace WindowStyle {
constexpr uint32_t Popup = 0x80000000u;
constexpr uint32_t SystemMenu = 0x00080000u;
constexpr uint32_t SizingFrame = 0x00040000u;
constexpr uint32_t MinimizeBox = 0x00020000u;
constexpr uint32_t MaximizeBox = 0x00010000u;
}  // namespace WindowStyle

}  // namespace KLYX
