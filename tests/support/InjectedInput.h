// Mouse and key input for tests, handed to the display as SDL delivers it (InjectEvent),
// so that it goes through the same translation as a person's.
#pragma once

#include "host/Display.h"

#include <SDL.h>

#include <cstring>

namespace testsupport {

// A press (SDL_MOUSEBUTTONDOWN) or a release (SDL_MOUSEBUTTONUP) at (x, y).
inline void InjectButton(uint32_t type, int x, int y, uint8_t button = SDL_BUTTON_LEFT)
{
    SDL_Event e {};
    e.button.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    InjectEvent(e);
}

inline void InjectClick(int x, int y)
{
    InjectButton(SDL_MOUSEBUTTONDOWN, x, y);
    InjectButton(SDL_MOUSEBUTTONUP, x, y);
}

// The pointer moved to (x, y) with the buttons of `state` (SDL_BUTTON_LMASK...) down.
inline void InjectMotion(int x, int y, uint32_t state = 0)
{
    SDL_Event e {};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    InjectEvent(e);
}

// A key going down (SDL_KEYDOWN) or up (SDL_KEYUP); a key down may type `text` after it.
inline void InjectKey(uint32_t type, SDL_Keycode sym, const char* text = nullptr)
{
    SDL_Event e {};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    InjectEvent(e);
    if (text != nullptr) {
        SDL_Event t {};
        t.text.type = SDL_TEXTINPUT;
        std::strncpy(t.text.text, text, sizeof t.text.text - 1);
        InjectEvent(t);
    }
}

// A key pressed and released with the control key held (Ctrl-Q: the program quits).
inline void InjectControlKey(SDL_Keycode sym)
{
    InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    InjectKey(SDL_KEYDOWN, sym);
    InjectKey(SDL_KEYUP, sym);
    InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

} // namespace testsupport
