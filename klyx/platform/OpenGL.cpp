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

void DrawPixelsRgbFloat(int width, int height, const float* pixels)
{
    glDrawPixels(width, height, GL_RGB, GL_FLOAT, pixels);
}

}  // namespace KLYX::Platform
