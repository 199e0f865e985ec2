// Test helper for the window tests under a virtual X display:
//   window_probe reference <width> <height> <parity> <out.ppm>
//       traces the initial scene as the game's first frames show it
//   window_probe compare <screenshot.ppm> <width> <height>
//       succeeds when the screenshot shows a frame of either parity
//   window_probe pixel <screenshot.ppm> <x> <y>
//       prints the red, green and blue of one pixel (y counted from the top)
//   window_probe text-matches <screenshot.ppm> <reference.ppm> <left> <top> <width> <height>
//       succeeds when the text in the rectangle (a panel of the start screen,
//       y counted from the top) lies where the reference's does: the light
//       behind the panel moves, so only its bright pixels, the text, count
//   window_probe close <window id>
//       asks the window to close, as a window manager's close button does
//   window_probe icon <window id> <prefix>
//       writes each picture of the window's icon (_NET_WM_ICON) as
//       <prefix><width>x<height>.rgba (red, green, blue, alpha; top row
//       first) and prints its size as <width>x<height>; fails when the window
//       has no icon
#include "game/render/Render.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // top row first
};

// Traced serially; the frame's own bytes, which the pixel transfer copies.
Picture TraceInitialScene(int width, int height, int parity)
{
    const Scene scene;
    FrameImage image;
    ResizeImage(image, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    image.parity = parity;
    const FrameTrace frame{scene, image};
    for (uint32_t i = 0; i < static_cast<uint32_t>(width * height); ++i)
        TracePixel(frame, i);

    Picture picture{width, height, std::vector<unsigned char>(static_cast<size_t>(width) * height * 3)};
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const uint8_t* pixel = image.pixels + bytesPerPixel * (static_cast<size_t>(row) * width + column);
            unsigned char* out = &picture.rgb[3 * (static_cast<size_t>(height - 1 - row) * width + column)];
            out[0] = pixel[redByte];
            out[1] = pixel[greenByte];
            out[2] = pixel[blueByte];
        }
    }
    return picture;
}

bool ReadPpm(const std::string& path, Picture& picture)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0)
        return false;
    in.get();
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return static_cast<size_t>(in.gcount()) == picture.rgb.size();
}

bool WritePpm(const std::string& path, const Picture& picture)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return static_cast<bool>(out);
}

// Pixels differing in some channel: the frame's bytes reach the window as
// they are.
size_t CountDifferences(const Picture& a, const Picture& b)
{
    size_t differences = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        if (!std::equal(a.rgb.begin() + static_cast<std::ptrdiff_t>(i), a.rgb.begin() + static_cast<std::ptrdiff_t>(i + 3),
                        b.rgb.begin() + static_cast<std::ptrdiff_t>(i)))
            ++differences;
    }
    return differences;
}

int Compare(const std::string& path, int width, int height)
{
    Picture shot;
    if (!ReadPpm(path, shot)) {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }
    if (shot.width != width || shot.height != height) {
        std::cerr << "screenshot is " << shot.width << "x" << shot.height << ", expected " << width << "x" << height
                  << "\n";
        return 1;
    }
    size_t best = shot.rgb.size();
    for (int parity = 0; parity < 2; ++parity) {
        size_t differences = CountDifferences(shot, TraceInitialScene(width, height, parity));
        std::cout << "parity " << parity << ": " << differences << " pixels differ\n";
        best = std::min(best, differences);
    }
    return best == 0 ? 0 : 1;
}

// Text on the start screen's panels is far brighter than the darkened table
// behind it, whatever the light does there.
bool IsTextPixel(const Picture& picture, int x, int y)
{
    const unsigned char* pixel = &picture.rgb[3 * (static_cast<size_t>(y) * picture.width + x)];
    return 30 * pixel[0] + 59 * pixel[1] + 11 * pixel[2] >= 150 * 100;
}

int TextMatches(const std::string& shotPath, const std::string& referencePath, int left, int top, int width,
                int height)
{
    Picture shot;
    Picture reference;
    if (!ReadPpm(shotPath, shot) || !ReadPpm(referencePath, reference)) {
        std::cerr << "cannot read " << shotPath << " or " << referencePath << "\n";
        return 1;
    }
    if (shot.width != reference.width || shot.height != reference.height || left < 0 || top < 0 || width <= 0 ||
        height <= 0 || left + width > shot.width || top + height > shot.height) {
        std::cerr << "screenshot " << shot.width << "x" << shot.height << ", reference " << reference.width << "x"
                  << reference.height << ": the rectangle does not fit both\n";
        return 1;
    }
    size_t referenceText = 0;
    size_t mismatches = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            const bool inReference = IsTextPixel(reference, x, y);
            referenceText += inReference;
            mismatches += inReference != IsTextPixel(shot, x, y);
        }
    }
    std::cout << referenceText << " text pixels in the reference, " << mismatches << " differ\n";
    // A reference without text would prove nothing; a tenth of the text may
    // differ by a level across the brightness threshold.
    return referenceText >= 200 && mismatches * 10 <= referenceText ? 0 : 1;
}

int PrintPixel(const std::string& path, int x, int y)
{
    Picture shot;
    if (!ReadPpm(path, shot) || x < 0 || y < 0 || x >= shot.width || y >= shot.height) {
        std::cerr << "no pixel " << x << "," << y << " in " << path << "\n";
        return 1;
    }
    const unsigned char* pixel = &shot.rgb[3 * (static_cast<size_t>(y) * shot.width + x)];
    std::cout << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]) << "\n";
    return 0;
}

int Close(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "no display\n";
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}

// The property's items, each in a long as Xlib hands out 32-bit items: per
// picture its width, its height and a pixel per item, alpha in the high byte,
// then red, green and blue.
int WriteIcon(unsigned long window, const std::string& prefix)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::cerr << "no display\n";
        return 1;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const long mostItems = 1 << 24;
    const int status = XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, mostItems,
                                          False, XA_CARDINAL, &type, &format, &count, &left, &data);
    int result = 0;
    if (status != Success || type != XA_CARDINAL || format != 32 || count == 0) {
        std::cerr << "the window has no icon\n";
        result = 1;
    }
    const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long at = 0; result == 0 && at < count;) {
        const unsigned long width = count - at >= 2 ? items[at] : 0;
        const unsigned long height = count - at >= 2 ? items[at + 1] : 0;
        at += 2;
        if (width == 0 || height == 0 || width > 4096 || height > 4096 || width * height > count - at) {
            std::cerr << "the icon's items end in the middle of a picture\n";
            result = 1;
            break;
        }
        std::vector<unsigned char> rgba;
        for (unsigned long pixel = 0; pixel < width * height; ++pixel) {
            const unsigned long argb = items[at + pixel];
            rgba.insert(rgba.end(), {static_cast<unsigned char>(argb >> 16), static_cast<unsigned char>(argb >> 8),
                                     static_cast<unsigned char>(argb), static_cast<unsigned char>(argb >> 24)});
        }
        at += width * height;
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        std::ofstream out(prefix + size + ".rgba", std::ios::binary);
        out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
        if (!out) {
            std::cerr << "cannot write " << prefix << size << ".rgba\n";
            result = 1;
        }
        std::cout << size << "\n";
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "reference" && argc == 6) {
        Picture picture = TraceInitialScene(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
        return WritePpm(argv[5], picture) ? 0 : 1;
    }
    if (command == "compare" && argc == 5)
        return Compare(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "pixel" && argc == 5)
        return PrintPixel(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "text-matches" && argc == 8)
        return TextMatches(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                           std::atoi(argv[7]));
    if (command == "close" && argc == 3)
        return Close(std::strtoul(argv[2], nullptr, 0));
    if (command == "icon" && argc == 4)
        return WriteIcon(std::strtoul(argv[2], nullptr, 0), argv[3]);
    std::cerr << "usage: window_probe reference W H PARITY OUT | compare SHOT W H | text-matches SHOT REF L T W H | "
                 "pixel SHOT X Y | close WINDOW | "
                 "icon WINDOW PREFIX\n";
    return 2;
}
