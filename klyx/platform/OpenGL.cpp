#include "klyx/platform/OpenGL.h"

// The system's OpenGL header needs the Windows declarations on Windows.
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

namespace KLYX::Platform {

namespace {

// GL_BGRA of OpenGL 1.2, which is GL_BGRA_EXT of the extension; Windows'
// header, of OpenGL 1.1, may name neither.
constexpr GLenum bgra = 0x80E1;

}  // namespace

void SetViewport(int width, int height)
{
    glViewport(0, 0, width, height);
}

void DrawPixels(int width, int height, PixelFormat format, const void* buffer, bool leadingPixel)
{
    // Mesa keeps a copy of every image drawn from client memory that starts at
    // its first pixel, to recognise a repeated image; a frame that never
    // repeats then costs a frame-sized allocation and copy more. Skipping a
    // leading pixel draws the same pixels without that.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, leadingPixel ? 1 : 0);
    switch (format) {
    case PixelFormat::RgbFloat:
        glDrawPixels(width, height, GL_RGB, GL_FLOAT, buffer);
        break;
    case PixelFormat::Rgba8:
        glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
        break;
    case PixelFormat::Bgra8:
        glDrawPixels(width, height, bgra, GL_UNSIGNED_BYTE, buffer);
        break;
    }
}

}  // namespace KLYX::Platform
