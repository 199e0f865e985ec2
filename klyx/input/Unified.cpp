#include "klyx/input/Unified.h"

#include "klyx/base/ErrorLog.h"
#include "klyx/graphics/Window.h"
#include "klyx/input/Keyboard.h"
#include "klyx/input/Mouse.h"

namespace KLYX::Unified {

namespace {

// Both devices are registered here, keyboard first, so that the keyboard's
// frame hook runs before the mouse's whatever order the program image
// initialises the files in.
struct InputRegistration {
    InputRegistration()
    {
        AddMessageListener(Keyboard::MessageListener);
        AddMessageListener(Mouse::MessageListener);
        AddFrameCallback(Keyboard::FrameHook);
        AddFrameCallback(Mouse::FrameHook);
    }
};
InputRegistration registration;

// Each function below needs a case of its own for every new device type.
[[maybe_unused]] const char newDeviceTypeNote[] = "TODO: this type";

}  // namespace

bool IsButtonDown(DeviceType device, uint8_t button)
{
    switch (device) {
    case DeviceType::Keyboard:
        return Keyboard::IsButtonDown(button);
    case DeviceType::Mouse:
        return Mouse::IsButtonDown(button);
    }
    LogError("Unknown device type passed to Unified IsButtonDown.\n");
    return false;
}

std::string GetFriendlyName(DeviceType device, uint8_t button)
{
    switch (device) {
    case DeviceType::Keyboard:
        return Keyboard::GetFriendlyName(button);
    case DeviceType::Mouse:
        return Mouse::GetFriendlyName(button);
    }
    LogError("Unknown device type passed to Unified GetFriendlyName.\n");
    return "??? Unknown Device Type ???";
}

bool WindowTakesInput()
{
    if (!windowExists || !windowActive)
        return false;
    const std::optional<WindowSettings> settings = GetWindowSettings();
    return settings && !settings->minimized;
}

}  // namespace KLYX::Unified
