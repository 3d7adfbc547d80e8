// What the framework asks of the control appearance ("looks"): the current look's
// colour for a standard-colour index, and the colours of a drawn object. The look
// handlers install themselves here when they become current; with none installed
// the framework falls back to its own colour table.
#pragma once

#include <cstdint>

class VLookHandler;

// The current look's colour operation: true and 0xRRGGBB in `rgb` when it has a
// colour for the index.
using LookStandardColorProc = bool (*)(int32_t index, int32_t* rgb);
// Null while no look handler is current.
inline LookStandardColorProc gLookStandardColorProc = nullptr;

// True, with the colour, when a look handler is current and answers the index.
inline bool LookStandardColor(int32_t index, int32_t* rgb)
{
    return gLookStandardColorProc != nullptr && gLookStandardColorProc(index, rgb);
}

// Sets the colours of a drawn object; a negative index means the look's standard
// colour for that role. Served by the looks once they exist.
using SetObjectColorsProc = void (*)(int32_t foreground, int32_t background, VLookHandler* look, int32_t kind);
inline SetObjectColorsProc gSetObjectColorsProc = nullptr;

inline void SetObjectColors(int32_t foreground, int32_t background, VLookHandler* look, int32_t kind)
{
    if (gSetObjectColorsProc != nullptr)
        gSetObjectColorsProc(foreground, background, look, kind);
}
