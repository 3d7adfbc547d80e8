// The SDL library, opened only when a window is to be shown. A run without a display
// (a server, a headless run, the tests' children) never maps it and the fifty
// libraries it brings (X11, Wayland, sound), some 4 MB kept resident for nothing.
// The declarations come from SDL's own header; the entries are found by name.
#pragma once

#include <SDL.h>

#include <string>

// Every entry the host uses (SDL_BlitSurface is the header's name of UpperBlit).
#define SEVENQ_SDL_ENTRIES(X)                                                                                         \
    X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(WasInit) X(GetError) X(GetTicks) X(GetNumVideoDisplays)           \
    X(GetDisplayUsableBounds) X(CreateWindow) X(DestroyWindow) X(GetWindowPosition) X(GetWindowSize)                 \
    X(GetWindowFlags) X(SetWindowTitle) X(ShowWindow) X(HideWindow) X(RestoreWindow) X(RaiseWindow)                  \
    X(SetTextInputRect) X(GetWindowSurface) X(CreateRGBSurfaceWithFormatFrom) X(SetSurfaceBlendMode) X(UpperBlit)    \
    X(FreeSurface) X(UpdateWindowSurface) X(WaitEventTimeout) X(PollEvent) X(free) X(SetClipboardText)               \
    X(HasClipboardText) X(GetClipboardText) X(CreateCursor) X(SetCursor) X(FreeCursor) X(RegisterEvents)           \
    X(PushEvent) X(OpenAudioDevice) X(CloseAudioDevice) X(PauseAudioDevice) X(QueueAudio) X(GetQueuedAudioSize)     \
    X(ClearQueuedAudio) X(LoadWAV_RW) X(RWFromFile) X(FreeWAV)

struct SdlLibrary {
#define SEVENQ_SDL_FIELD(name) decltype(&::SDL_##name) name = nullptr;
    SEVENQ_SDL_ENTRIES(SEVENQ_SDL_FIELD)
#undef SEVENQ_SDL_FIELD
};

// Opens the library and finds every entry, once; null when the library or one of the
// entries is missing (`why` then says which).
const SdlLibrary* HostOpenSdl(std::string* why = nullptr);
// The library once opened; null before HostOpenSdl, or when it could not be opened.
const SdlLibrary* HostSdl();
// The opened library, for code that runs only while a window is shown (the display
// is then not headless, which it is whenever the library could not be opened).
inline const SdlLibrary& Sdl() { return *HostSdl(); }
