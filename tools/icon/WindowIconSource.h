#pragma once
// The window's icon as C++ source, compiled into the game: the pictures'
// pixels as byte arrays, four bytes a pixel (red, green, blue and alpha,
// opaque), and GameIconPictures (game/GameIcon.h) that lists them.
#include "tools/icon/Picture.h"

#include <string>
#include <vector>

namespace Icons {

// The whole source file, the pictures in the order given; empty, with a
// message to ErrorLog, when there is none or one is not well formed.
std::string WindowIconSource(const std::vector<Picture>& pictures);

}  // namespace Icons
