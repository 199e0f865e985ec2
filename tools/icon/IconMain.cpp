// Traces the game's icon and writes it in the forms that desktops take:
//   trace_icons <directory> <size>...
// writes <directory>/<size>x<size>.png for every size (1 to 256),
// <directory>/lumivolley.ico with the sizes Windows shows (16, 32, 48, 256),
// and <directory>/GameIcon.cpp, the pixels of the sizes a desktop shows beside
// a window (16 to 64), which the game gives its window.
// The whole frame is traced once at 256 x 256 and the close-up of the small
// sizes once at 192 x 192; every size is averaged down from one of them, which
// smooths its edges as a one-ray-per-pixel trace could not.
#include "tools/icon/IconFile.h"
#include "tools/icon/PngWriter.h"
#include "tools/icon/SceneIcon.h"
#include "tools/icon/WindowIconSource.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/RouterOutputStdout.h"
#include "klyx/base/StartupRegistry.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

const uint32_t windowsIconSizes[] = {16, 32, 48, 256};
const uint32_t windowIconSizes[] = {16, 24, 32, 48, 64};

std::optional<uint32_t> ParseSize(const std::string& text)
{
    char* end = nullptr;
    const unsigned long size = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || size == 0 || size > Icons::largestIconSize)
        return std::nullopt;
    return static_cast<uint32_t>(size);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return false;  // the encoder has said why
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        KLYX::LogError("Cannot write ", path, ".\n");
        return false;
    }
    return true;
}

std::optional<std::vector<Icons::Picture>> AtSizes(const Icons::IconMasters& masters,
                                                   std::span<const uint32_t> sizes)
{
    std::vector<Icons::Picture> pictures;
    for (uint32_t size : sizes) {
        std::optional<Icons::Picture> picture = Icons::IconAtSize(masters, size);
        if (!picture)
            return std::nullopt;
        pictures.push_back(std::move(*picture));
    }
    return pictures;
}

bool WriteIcons(const std::string& directory, const std::vector<uint32_t>& pngSizes)
{
    const Icons::IconMasters masters = Icons::TraceIconMasters();
    for (uint32_t size : pngSizes) {
        std::optional<Icons::Picture> picture = Icons::IconAtSize(masters, size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
        if (!picture || !WriteBytes(directory + "/" + name, Icons::EncodePng(*picture)))
            return false;
    }
    const std::optional<std::vector<Icons::Picture>> windowsIcon = AtSizes(masters, windowsIconSizes);
    if (!windowsIcon || !WriteBytes(directory + "/lumivolley.ico", Icons::EncodeIco(*windowsIcon)))
        return false;
    const std::optional<std::vector<Icons::Picture>> windowIcon = AtSizes(masters, windowIconSizes);
    if (!windowIcon)
        return false;
    const std::string source = Icons::WindowIconSource(*windowIcon);
    return WriteBytes(directory + "/GameIcon.cpp", std::vector<uint8_t>(source.begin(), source.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: trace_icons <directory> <size>...\n";
        return 2;
    }
    std::vector<uint32_t> sizes;
    for (int i = 2; i < argc; ++i) {
        std::optional<uint32_t> size = ParseSize(argv[i]);
        if (!size) {
            std::cerr << "trace_icons: not a size from 1 to " << Icons::largestIconSize << ": \"" << argv[i] << "\"\n";
            return 2;
        }
        sizes.push_back(*size);
    }

    KLYX::FrameworkInit();
    auto* console = new KLYX::RouterOutputStdout;
    if (KLYX::ErrorLog)
        KLYX::ErrorLog->AddOutput(console);
    const bool written = WriteIcons(argv[1], sizes);
    delete console;
    KLYX::FrameworkShutdown();
    return written ? 0 : 1;
}
