/*
 * Checks the byte count by division before multiplying, because the 64-bit product of huge sides
 * could wrap around.
 */
#include "tools/icon/Picture.h"

namespace Icons {

bool IsWellFormed(const Picture& picture)
{
    return picture.width > 0 && picture.height > 0 &&
           picture.rgb.size() / 3 / picture.width == picture.height &&
           picture.rgb.size() == uint64_t{3} * picture.width * picture.height;
}

}  // namespace Icons
