#pragma once
// One way to ask about any input device's buttons, for code that lets the
// player choose keys or mouse buttons alike. Also the rule both devices follow
// for when input is taken at all.
//
// Threads: main thread only, like the devices it asks.
#include <cstdint>
#include <string>

namespace KLYX {

enum class DeviceType : int32_t { Keyboard = 0, Mouse = 1 };

namespace Unified {

// A KeyCode for the keyboard, a MouseButton for the mouse. False, with a
// message in ErrorLog, for a device type that is neither.
bool IsButtonDown(DeviceType device, uint8_t button);
// "??? Unknown Device Type ???", with a message in ErrorLog, for a device type
// that is neither.
std::string GetFriendlyName(DeviceType device, uint8_t button);

// Input is taken only while the window exists, is active and is not minimised.
bool WindowTakesInput();

}  // namespace Unified
}  // namespace KLYX
