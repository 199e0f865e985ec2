#include "klyx/platform/linux/SdlEventTranslation.h"

#include "klyx/graphics/WindowMessages.h"

namespace KLYX::Platform {

namespace {

intptr_t PackSize(int width, int height)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(height) & 0xFFFF) << 16 |
                                 (static_cast<uint32_t>(width) & 0xFFFF));
}

void TranslateWindowEvent(const SDL_WindowEvent& event, SDL_Window* window, MessageSink deliver)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        deliver(WindowMessage::Close, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        deliver(WindowMessage::Size, 0, PackSize(event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        deliver(WindowMessage::Activate, ActivateState::Active, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        deliver(WindowMessage::Activate, ActivateState::Inactive, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // As on Windows: the command, then a client area of nothing.
        deliver(WindowMessage::SysCommand, SystemCommand::Minimize, 0);
        deliver(WindowMessage::Size, 0, PackSize(0, 0));
        break;
    case SDL_WINDOWEVENT_RESTORED: {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        deliver(WindowMessage::SysCommand, SystemCommand::Restore, 0);
        deliver(WindowMessage::Size, 0, PackSize(width, height));
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        deliver(WindowMessage::Paint, 0, 0);
        break;
    default:
        break;
    }
}

}  // namespace

void TranslateSdlEvent(const SDL_Event& event, SDL_Window* window, MessageSink deliver)
{
    if (!window)
        return;
    switch (event.type) {
    case SDL_QUIT:
        deliver(WindowMessage::Close, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == SDL_GetWindowID(window))
            TranslateWindowEvent(event.window, window, deliver);
        break;
    default:
        break;
    }
}

}  // namespace KLYX::Platform
