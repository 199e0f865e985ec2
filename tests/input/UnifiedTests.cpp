// Asking about either device through the unified layer.
#include "klyx/input/Unified.h"

#include "input/InputTestSupport.h"

#include <gtest/gtest.h>

namespace KLYX {
namespace {

using UnifiedTest = InputTestSupport::InputTest;

// A value that is neither the keyboard nor the mouse, made by a cast to reach the error branches.
const DeviceType unknownDevice = static_cast<DeviceType>(2);

TEST_F(UnifiedTest, ButtonsAreAskedOfTheirOwnDevice)
{
    Keyboard::MessageListener(GetWindowHandle(), WindowMessage::KeyDown, VirtualKey::A, 1);
    Mouse::MessageListener(GetWindowHandle(), WindowMessage::LeftButtonDown, 0, 0);  // button 1

    // Key and button codes overlap as plain numbers, so the device type decides what a code means.
    // With A and the left button held, each code is found on its own device and must not be found
    // on the other.
    EXPECT_TRUE(Unified::IsButtonDown(DeviceType::Keyboard, Key::A));
    EXPECT_FALSE(Unified::IsButtonDown(DeviceType::Mouse, Key::A));
    EXPECT_TRUE(Unified::IsButtonDown(DeviceType::Mouse, 1));
    EXPECT_FALSE(Unified::IsButtonDown(DeviceType::Keyboard, 1));
}

TEST_F(UnifiedTest, NamesComeFromTheirOwnDevice)
{
    // Code 3 has no name on the keyboard but is the middle button on the mouse, so a mix-up of the
    // devices would show in the text.
    EXPECT_EQ(Unified::GetFriendlyName(DeviceType::Keyboard, 3), "??? Unknown ???");
    EXPECT_EQ(Unified::GetFriendlyName(DeviceType::Mouse, 3), "Middle Mouse Button");
    EXPECT_EQ(Unified::GetFriendlyName(DeviceType::Keyboard, Key::PageUp), "Page Up");
    EXPECT_EQ(Unified::GetFriendlyName(DeviceType::Mouse, Key::PageUp), "??? Unknown Mouse Button ???");
}

TEST_F(UnifiedTest, UnknownDeviceTypeIsReported)
{
    Keyboard::MessageListener(GetWindowHandle(), WindowMessage::KeyDown, VirtualKey::A, 1);
    TestSupport::ErrorLogCapture log;
    // A is held here, so the false answer comes from the unknown device type and not from an idle
    // key.
    EXPECT_FALSE(Unified::IsButtonDown(unknownDevice, Key::A));
    EXPECT_EQ(log.Text(), "Unknown device type passed to Unified IsButtonDown.\n");
    EXPECT_EQ(Unified::GetFriendlyName(unknownDevice, Key::A), "??? Unknown Device Type ???");
    // The captured log accumulates, so the first line is expected again.
    EXPECT_EQ(log.Text(),
              "Unknown device type passed to Unified IsButtonDown.\n"
              "Unknown device type passed to Unified GetFriendlyName.\n");
}

}  // namespace
}  // namespace KLYX
