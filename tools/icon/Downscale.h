#pragma once
// Makes a picture smaller by area averaging: each new pixel is the mean of the
// part of the old picture it covers, every old pixel weighted by how much of
// it falls inside. Unlike tracing at the small size, which takes one sample
// per pixel, this keeps thin shapes visible and their edges smooth.
#include "tools/icon/Picture.h"

#include <cstdint>
#include <optional>

namespace Icons {

// The picture at width x height, neither larger than the source's; none, with
// a message to ErrorLog, for a source that is not well formed or a size out of
// that range. Exact in integers, rounded half up.
std::optional<Picture> DownscaleByArea(const Picture& source, uint32_t width, uint32_t height);

}  // namespace Icons
