#include "klyx/platform/OpenGL.h"

// The system's OpenGL header needs the Windows declarations on Windows.
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

namespace KLYX::Platform {

void SetViewport(int width, int height)
{
    glViewport(0, 0, width, height);
}

void DrawPixelsRgbFloat(int width, int height, const float* buffer, bool leadingPixel)
{
    // Mesa keeps a copy of every image drawn from client memory that starts at
    // its first pixel, to recognise a repeated image; a frame that never
    // repeats then costs a frame-sized allocation and copy more. Skipping a
    // leading pixel draws the same pixels without that.
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, leadingPixel ? 1 : 0);
    glDrawPixels(width, height, GL_RGB, GL_FLOAT, buffer);
}

}  // namespace KLYX::Platform
