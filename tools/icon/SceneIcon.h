#pragma once
// The game's icon: the table as the game's first frame shows it, traced by the
// game's own renderer.
//
// Threads: any thread; it traces a scene and a frame of its own.
#include "tools/icon/Picture.h"

#include <cstdint>

namespace Icons {

// The square frame of side `size`, every pixel traced serially by the scalar
// tracer, with the 8-bit values that the game's pixel transfer makes of it.
Picture TraceSceneIcon(uint32_t size);

}  // namespace Icons
