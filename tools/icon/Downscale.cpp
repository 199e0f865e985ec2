#include "tools/icon/Downscale.h"

#include "klyx/base/ErrorLog.h"

#include <algorithm>
#include <string>

namespace Icons {

namespace {

struct Coverage {
    uint32_t first = 0;            // the first source pixel under the new one
    std::vector<uint64_t> weights;  // of it and the ones after it
};

// Along one axis, the source pixels that each of the `to` new pixels covers and
// by how much. Measured in 1/to of a source pixel, so that every weight is a
// whole number and the weights of one new pixel add up to `from`.
std::vector<Coverage> AxisCoverage(uint32_t from, uint32_t to)
{
    std::vector<Coverage> axis(to);
    for (uint64_t target = 0; target < to; ++target) {
        const uint64_t start = target * from;  // the new pixel spans [start, end)
        const uint64_t end = start + from;
        Coverage& coverage = axis[target];
        coverage.first = static_cast<uint32_t>(start / to);
        for (uint64_t source = coverage.first; source * to < end; ++source) {
            const uint64_t overlap = std::min(end, (source + 1) * to) - std::max(start, source * to);
            coverage.weights.push_back(overlap);
        }
    }
    return axis;
}

}  // namespace

std::optional<Picture> DownscaleByArea(const Picture& source, uint32_t width, uint32_t height)
{
    if (!IsWellFormed(source) || width == 0 || height == 0 || width > source.width || height > source.height) {
        KLYX::LogError("Cannot scale a ", std::to_string(source.width), " x ", std::to_string(source.height),
                       " picture down to ", std::to_string(width), " x ", std::to_string(height), ".\n");
        return std::nullopt;
    }
    const std::vector<Coverage> columns = AxisCoverage(source.width, width);
    const std::vector<Coverage> rows = AxisCoverage(source.height, height);
    const uint64_t total = uint64_t{source.width} * source.height;

    Picture result{width, height, std::vector<uint8_t>(size_t{3} * width * height)};
    uint8_t* out = result.rgb.data();
    for (const Coverage& row : rows) {
        for (const Coverage& column : columns) {
            uint64_t sums[3] = {0, 0, 0};
            for (size_t dy = 0; dy < row.weights.size(); ++dy) {
                const uint8_t* in = &source.rgb[3 * ((size_t{row.first} + dy) * source.width + column.first)];
                for (size_t dx = 0; dx < column.weights.size(); ++dx, in += 3) {
                    const uint64_t weight = row.weights[dy] * column.weights[dx];
                    for (int c = 0; c < 3; ++c)
                        sums[c] += weight * in[c];
                }
            }
            for (uint64_t sum : sums)
                *out++ = static_cast<uint8_t>((sum + total / 2) / total);
        }
    }
    return result;
}

}  // namespace Icons
