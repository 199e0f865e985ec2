#pragma once
// The inside of the keyboard, for its tests: the reader of the whole-keyboard
// snapshot that every frame takes.
//
// Threads: main thread only, like the keyboard.
#include "klyx/input/Keyboard.h"

#include <cstdint>

namespace KLYX {
namespace Keyboard {

// Reads the whole keyboard, one byte per virtual-key code with KeyHeldBit set
// while the key is held; false when it cannot be read.
// Platform::ReadKeyboardState unless a test has put a stand-in in its place.
using SnapshotReader = bool (*)(uint8_t state[256]);

// Puts reader in place for every later frame; returns the one it replaces,
// which the test puts back when it is done.
SnapshotReader ReplaceSnapshotReaderForTests(SnapshotReader reader);

}  // namespace Keyboard
}  // namespace KLYX
