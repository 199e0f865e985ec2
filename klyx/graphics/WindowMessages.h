#pragma once
// The framework's window vocabulary. The numbers are those of the Windows
// messages, so that the Windows backend passes them through unchanged and
// other backends translate their events into them.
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

// Window style bits.
namespace WindowStyle {
constexpr uint32_t Popup = 0x80000000u;
constexpr uint32_t SystemMenu = 0x00080000u;
constexpr uint32_t SizingFrame = 0x00040000u;
constexpr uint32_t MinimizeBox = 0x00020000u;
constexpr uint32_t MaximizeBox = 0x00010000u;
}  // namespace WindowStyle

}  // namespace KLYX
