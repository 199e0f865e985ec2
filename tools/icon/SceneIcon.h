#pragma once
// The game's icon: the table as the game's first frame shows it, traced by the
// game's own renderer. The smallest sizes show a close-up instead: in the
// whole table at 16 pixels the ball and the paddles would be a pixel or two
// each, and no square crop of the frame holds both paddles larger (they
// stand at its left and right edges). The close-up is the moment the ball
// comes off the left paddle, a crop of the frame as a larger window shows it.
//
// Threads: any thread; it traces a scene and a frame of its own.
#include "game/render/Scene.h"
#include "tools/icon/Picture.h"

#include <cstdint>
#include <optional>

namespace Icons {

// The sizes up to this one are made from the close-up, larger ones from the
// whole frame, which is traced at the largest size.
constexpr uint32_t largestCloseUpSize = 32;
constexpr uint32_t largestIconSize = 256;

// A square crop of a square frame, in the frame's pixels: rows counted from
// the bottom, as the frame counts them.
struct FrameCrop {
    uint32_t frameSize = 0;
    uint32_t left = 0;
    uint32_t bottom = 0;
    uint32_t side = 0;
};

// The close-up: 4 of the table's 15 units across, from the left edge of the
// frame, around the middle of the table's height. A side of 192 pixels is a
// whole multiple of 16, 24 and 32, so each small size averages whole blocks.
constexpr FrameCrop closeUp{720, 0, 264, 192};

// The table as the game's first frame shows it, with the ball where the
// close-up shows it: just off the left paddle, a little above its middle.
Scene CloseUpScene();

// The crop of the scene's frame (the game's first, of parity 1), every pixel
// traced serially by the scalar tracer, with the 8-bit values that the
// game's pixel transfer makes of it. The crop must lie inside the frame.
Picture TraceFrameCrop(const Scene& scene, const FrameCrop& crop);

// The square frame of side `size`, the whole of the game's first frame.
Picture TraceSceneIcon(uint32_t size);

// The close-up, closeUp.side pixels square.
Picture TraceCloseUp();

// What every size of the icon is averaged down from.
struct IconMasters {
    Picture wholeFrame;  // TraceSceneIcon(largestIconSize)
    Picture closeUp;     // TraceCloseUp()
};
IconMasters TraceIconMasters();

// The icon at size x size, 1 to largestIconSize: from the close-up up to
// largestCloseUpSize, from the whole frame above. None, with a message to
// ErrorLog, for another size.
std::optional<Picture> IconAtSize(const IconMasters& masters, uint32_t size);

}  // namespace Icons
