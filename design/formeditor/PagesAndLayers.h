// Inserting and deleting the pages of a form with their undo records, and the layers:
// the values the layer palette shows and takes back, moving the selection to a layer
// and selecting a layer's objects.
#pragma once

#include "design/formeditor/UndoCommands.h"

#include "design/formeditor/FormResource.h"
#include "host/DialogProvider.h"

#include <cstdint>
#include <string>

inline constexpr int16_t kDeletePageAction = 19;
inline constexpr int16_t kInsertPageAction = 34;

// The layer palette's variables for layers 0 to 9 ("fe_calquev1" ... by layer + 1):
// visible, selectable, the current-layer radio button, whether the layer holds a
// selected object, its name; `notModifiable` is "p50".
struct LayerPaletteValues {
    bool visible[kLayerCount] {};
    bool selectable[kLayerCount] {};
    bool current[kLayerCount] {};
    bool holdsSelection[kLayerCount] {};
    std::string names[kLayerCount];
    bool notModifiable = false;
};
// Before the palette opens: every layer visible and selectable, nothing else.
void LayerPaletteOnPreOpen(LayerPaletteValues& values);
// The editor's layer table into the palette.
void LayerPaletteOnOpen(const LayoutEditor& editor, LayerPaletteValues& values);
// The palette back into the editor; true when something changed.
bool ApplyLayerPalette(LayoutEditor& editor, const LayerPaletteValues& values);

inline constexpr const char* kLayerPaletteForm = "layer_palette";
// The palette's variables by name ("1" and "0" for the flags) and back.
DialogVariables LayerPaletteVariables(const LayerPaletteValues& values);
void ReadLayerPaletteVariables(const DialogVariables& variables, LayerPaletteValues& values);
// Form > Layer Palette: the palette shown with the editor's layers; accepted, its values
// go into the editor. False when it was cancelled.
bool RunLayerPalette(LayoutEditor& editor);
// The palette's buttons that act and show the palette again.
inline constexpr const char* kMoveToLayerButton = "fe_move2layer";
inline constexpr const char* kSelectLayerButton = "fe_select_layer";
// One answer of the palette into the editor: the flags, the one current layer (the one
// newly chosen, else the one kept) and that layer's name.
void TakeLayerPaletteAnswer(LayoutEditor& editor, LayerPaletteValues& values, const DialogVariables& variables);
