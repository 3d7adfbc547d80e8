// The SDL clipboard when SDL's video is running, else a text in memory.
#include "host/Clipboard.h"

#include "host/Display.h"
#include "host/SdlLibrary.h"

#include <cerrno>

namespace {

std::string& MemoryText()
{
    static std::string text;
    return text;
}

} // namespace

bool HostClipboardIsSystem()
{
    // The order matters: Sdl() is reached only when the display has started and is not headless.
    return HostDisplayIsStarted() && !HostDisplayIsHeadless() && Sdl().WasInit(SDL_INIT_VIDEO) != 0;
}

int HostClipboardSetText(const std::string& utf8)
{
    if (!HostClipboardIsSystem()) {
        MemoryText() = utf8;
        return 0;
    }
    return Sdl().SetClipboardText(utf8.c_str()) == 0 ? 0 : EIO;
}

bool HostClipboardGetText(std::string& utf8)
{
    utf8.clear();
    if (!HostClipboardIsSystem()) {
        utf8 = MemoryText();
        return !utf8.empty();
    }
    if (!Sdl().HasClipboardText())
        return false;
    // SDL allocates this copy, so it goes back through SDL's own free once the string has taken
    // the bytes.
    char* text = Sdl().GetClipboardText();
    if (text == nullptr)
        return false;
    utf8 = text;
    Sdl().free(text);
    // SDL answers a failed read with an empty string, which counts as no text here.
    return !utf8.empty();
}

void HostClipboardResetMemory() { MemoryText().clear(); }
