// Traces the game's icon and writes it in the forms that desktops take:
//   trace_icons <directory> <size>...
// writes <directory>/<size>x<size>.png for every size (1 to 256), and
// <directory>/lumivolley.ico with the sizes Windows shows (16, 32, 48, 256).
// The icon is traced once at 256 x 256; smaller sizes are averaged down from
// it, which smooths their edges as a one-ray-per-pixel trace could not.
#include "tools/icon/Downscale.h"
#include "tools/icon/IconFile.h"
#include "tools/icon/PngWriter.h"
#include "tools/icon/SceneIcon.h"
#include "klyx/base/ErrorLog.h"
#include "klyx/base/RouterOutputStdout.h"
#include "klyx/base/StartupRegistry.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const uint32_t masterSize = 256;
const uint32_t windowsIconSizes[] = {16, 32, 48, 256};

std::optional<uint32_t> ParseSize(const std::string& text)
{
    char* end = nullptr;
    const unsigned long size = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || size == 0 || size > masterSize)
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

std::optional<Icons::Picture> AtSize(const Icons::Picture& master, uint32_t size)
{
    if (size == master.width)
        return master;
    return Icons::DownscaleByArea(master, size, size);
}

bool WriteIcons(const std::string& directory, const std::vector<uint32_t>& pngSizes)
{
    const Icons::Picture master = Icons::TraceSceneIcon(masterSize);
    for (uint32_t size : pngSizes) {
        std::optional<Icons::Picture> picture = AtSize(master, size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
        if (!picture || !WriteBytes(directory + "/" + name, Icons::EncodePng(*picture)))
            return false;
    }
    std::vector<Icons::Picture> pictures;
    for (uint32_t size : windowsIconSizes) {
        std::optional<Icons::Picture> picture = AtSize(master, size);
        if (!picture)
            return false;
        pictures.push_back(std::move(*picture));
    }
    return WriteBytes(directory + "/lumivolley.ico", Icons::EncodeIco(pictures));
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
            std::cerr << "trace_icons: not a size from 1 to " << masterSize << ": \"" << argv[i] << "\"\n";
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
