// Colour palettes tied to windows. A window may carry a palette (a 'pltt' handle its
// owner keeps and disposes of); activating the window makes its palette the active
// one, and a caller may select a palette itself (a plug-in putting back the palette
// of the document it returns to). On this display every colour is drawn as it is
// asked for, so the active palette changes no pixel: it says which colours the
// front window's owner chose, for whoever asks.
#pragma once

#include "toolbox/Types.h"

struct TbWindow;

// The window's palette; null takes the window's away. A disposed window loses its own.
void TbPaletteSetWindow(const TbWindow* window, Handle palette);
// The window's palette, null when it has none.
Handle TbPaletteOfWindow(const TbWindow* window);
// The window's palette becomes the active one; a window without one changes nothing.
void TbPaletteActivate(const TbWindow* window);
// The palette becomes the active one (null: none).
void TbPaletteSelect(Handle palette);
// The active palette, null when none was activated or selected.
Handle TbPaletteActive();
// A palette about to be disposed of leaves every window and the active slot.
void TbPaletteForget(Handle palette);
