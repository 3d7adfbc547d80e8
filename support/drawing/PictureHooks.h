// Two replacements of the current port's bits routine, installed around the drawing of
// a picture and removed after it: the transparent hook draws every image in the
// transparent mode (the back colour is the key colour, left undrawn), and the
// light-grey hook draws light grey (0xC000 in each component) as the lighter mean of
// light grey and white. The light-grey hook changes a copy of the image for the
// draw, never the image itself: a cached or shared picture draws as it is elsewhere.
#pragma once

#include "toolbox/Ports.h"

#include <cstdint>

struct PictureHookInstallation {
    TbPort* port = nullptr;
    // The port's bits routine before the hook (null when the port had no routines
    // record of its own and was given the hook's).
    decltype(TbDrawingRoutines::bits) previousBits = nullptr;
    // The port had a routines record of its own (whose bits routine may be null, the
    // standard one).
    bool hadRoutines = false;
};

void InstallTransparentHook(PictureHookInstallation& installation);
void InstallLightGreyHook(PictureHookInstallation& installation);
void RemoveDrawingHook(PictureHookInstallation& installation);

// The port the hooks never change (the program's process-wide reference port; null:
// none).
TbPort*& PictureHookReferencePort();

// A 32-bit pixel (0xAARRGGBB) whose red, green and blue agree with light grey in
// their top four bits becomes the mean of light grey and white; true when changed.
bool LightenLightGreyPixel(uint32_t& pixel);
// A colour-table entry that rounds to light grey (to the nearest 4096) becomes white.
bool LightenLightGreyEntry(RGBColor& colour);
