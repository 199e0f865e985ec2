#pragma once
// SDL events in the framework's window vocabulary. Past this point nobody
// sees an SDL value.
#include <SDL2/SDL.h>

#include <cstdint>

namespace KLYX::Platform {

using MessageSink = void (*)(uint32_t message, uintptr_t first, intptr_t second);

// Delivers the messages that stand for one SDL event of `window` (none for
// events of other windows or of no interest).
void TranslateSdlEvent(const SDL_Event& event, SDL_Window* window, MessageSink deliver);

}  // namespace KLYX::Platform
