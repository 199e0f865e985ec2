// Test helper for the icon's files, which ImageMagick decodes in between:
//   icon_reference png-samples <directory>
//       writes sample pictures as <name>.png with the game's PNG writer and
//       their pixels as <name>.rgb (raw bytes, top row first)
//   icon_reference compare ((frame | close-up) <pixels.rgb> <size>)...
//       succeeds when each file's raw pixels are what it is said to be at
//       size x size: the game's first frame as the scalar tracer draws it, or
//       the close-up of the small icons, the crop of the close-up scene's frame
//       that the icon tool names, cut out of the whole frame as the scalar
//       tracer draws it and averaged down. One run for every file: under an
//       emulator each start costs seconds.
// Names are taken relative to the working directory, which a program under
// an emulator reads as the native one does.
#include "game/render/PacketTracer.h"
#include "game/render/Render.h"
#include "tools/icon/Downscale.h"
#include "tools/icon/PngWriter.h"
#include "tools/icon/SceneIcon.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Every byte value in every channel, with neighbours that differ.
Icons::Picture Pattern(uint32_t width, uint32_t height)
{
    Icons::Picture picture{width, height, std::vector<uint8_t>(size_t{3} * width * height)};
    for (size_t i = 0; i < picture.rgb.size(); ++i)
        picture.rgb[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return picture;
}

int WritePngSamples(const std::string& directory)
{
    struct Sample {
        const char* name;
        uint32_t width;
        uint32_t height;
    };
    // Odd and one-pixel widths; image data (a filter byte and 3 bytes per
    // pixel per row) of exactly one full deflate block of 65535 bytes, of one
    // byte more, and of several blocks.
    const Sample samples[] = {
        {"one_pixel", 1, 1}, {"odd_width", 7, 5},         {"one_column", 1, 300},
        {"one_row", 301, 1}, {"one_full_block", 28, 771}, {"one_byte_more", 85, 256},
        {"three_blocks", 255, 257},
    };
    for (const Sample& sample : samples) {
        const Icons::Picture picture = Pattern(sample.width, sample.height);
        const std::string base = directory + "/" + sample.name;
        if (!WriteBytes(base + ".png", Icons::EncodePng(picture)) || !WriteBytes(base + ".rgb", picture.rgb)) {
            std::cerr << "cannot write " << base << "\n";
            return 1;
        }
    }
    return 0;
}

// The scene's frame as the game's first frame (parity 1) shows it, traced by
// the game's own range loop with the scalar tracer; red, green and blue, the
// top row first.
std::vector<uint8_t> ScalarFrame(const Scene& scene, uint32_t size)
{
    UsePixelTracer("scalar");
    FrameImage image;
    ResizeImage(image, size, size);
    image.parity = 1;
    const FrameTrace frame{scene, image};
    TracePixelRange(0, size * size, AsUserValue(frame));
    std::vector<uint8_t> rgb(size_t{3} * size * size);
    for (uint32_t row = 0; row < size; ++row) {
        const uint8_t* in = image.pixels + size_t{bytesPerPixel} * (size - 1 - row) * size;
        uint8_t* out = &rgb[size_t{3} * row * size];
        for (uint32_t column = 0; column < size; ++column, in += bytesPerPixel) {
            *out++ = in[redByte];
            *out++ = in[greenByte];
            *out++ = in[blueByte];
        }
    }
    return rgb;
}

// The close-up of the small icons at size x size: its crop cut out of the
// whole frame, then averaged down.
std::vector<uint8_t> CloseUp(const std::vector<uint8_t>& frame, uint32_t size)
{
    const Icons::FrameCrop& crop = Icons::closeUp;
    Icons::Picture cut{crop.side, crop.side, {}};
    const uint32_t top = crop.frameSize - crop.bottom - crop.side;  // the crop's top row, counted from the top
    for (uint32_t row = top; row < top + crop.side; ++row) {
        const auto start = frame.begin() + static_cast<ptrdiff_t>(3 * (size_t{row} * crop.frameSize + crop.left));
        cut.rgb.insert(cut.rgb.end(), start, start + 3 * crop.side);
    }
    const std::optional<Icons::Picture> icon = Icons::DownscaleByArea(cut, size, size);
    return icon ? icon->rgb : std::vector<uint8_t>{};
}

// Success when the file holds exactly the expected pixels of a size x size picture.
int ComparePixels(const std::string& path, const std::vector<uint8_t>& expected, uint32_t size)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> decoded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (decoded.size() != expected.size()) {
        std::cerr << path << " holds " << decoded.size() << " bytes, a " << size << " x " << size << " picture "
                  << expected.size() << "\n";
        return 1;
    }
    size_t differing = 0;
    for (size_t pixel = 0; pixel < expected.size() / 3; ++pixel) {
        if (!std::equal(&expected[3 * pixel], &expected[3 * pixel + 3], &decoded[3 * pixel])) {
            if (differing++ == 0)
                std::cerr << "first differing pixel: column " << pixel % size << ", row " << pixel / size
                          << " from the top\n";
        }
    }
    std::cout << path << ": " << differing << " of " << expected.size() / 3 << " pixels differ\n";
    return differing == 0 ? 0 : 1;
}

std::optional<uint32_t> ParseSize(const char* text)
{
    const unsigned long size = std::strtoul(text, nullptr, 10);
    if (size == 0 || size > 4096)
        return std::nullopt;
    return static_cast<uint32_t>(size);
}

int Compare(int count, char** triples)
{
    std::vector<uint8_t> closeUpFrame;  // traced once, for the first close-up
    int result = 0;
    for (int i = 0; i < count; i += 3) {
        const std::string kind = triples[i];
        const std::optional<uint32_t> size = ParseSize(triples[i + 2]);
        if (!size || (kind != "frame" && kind != "close-up") || (kind == "close-up" && *size > Icons::closeUp.side))
            return 2;
        std::vector<uint8_t> expected;
        if (kind == "frame") {
            expected = ScalarFrame(Scene{}, *size);
        } else {
            if (closeUpFrame.empty())
                closeUpFrame = ScalarFrame(Icons::CloseUpScene(), Icons::closeUp.frameSize);
            expected = CloseUp(closeUpFrame, *size);
        }
        if (ComparePixels(triples[i + 1], expected, *size) != 0)
            result = 1;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "png-samples" && argc == 3)
        return WritePngSamples(argv[2]);
    if (command == "compare" && argc >= 5 && (argc - 2) % 3 == 0) {
        const int result = Compare(argc - 2, argv + 2);
        if (result != 2)
            return result;
    }
    std::cerr << "usage: icon_reference png-samples DIRECTORY | compare ((frame | close-up) PIXELS.rgb SIZE)...\n";
    return 2;
}
