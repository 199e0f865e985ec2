#pragma once
// The game's icon for its window: the traced icon in the sizes that a desktop
// shows beside a window (16 to 64 pixels), the small ones the close-up.
// Made at build time by the icon tool (tools/icon) and compiled into the
// program alone: the test programs, which link the rest of the game, lack it.
//
// Threads: any thread; constant pictures.
#include "klyx/graphics/Window.h"

#include <span>

std::span<const KLYX::WindowIcon> GameIconPictures();
