// The drawing of the decorative objects of a form: rectangles, rounded rectangles,
// ovals, lines, static text, pictures, groups, group boxes and matrices. Each routine
// reads its object's record (FormRecords.h) at the object's rectangle in window
// coordinates and draws into the current port; an object with an appearance reference
// goes through an interface object first.
#pragma once

#include "forms/runtime/InterfaceObjects.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

class VFormObject;

// The picture comment of line widths, and its two pairs.
inline constexpr int16_t kLineWidthComment = 182;

// Draws an object of a static kind; false for another kind.
bool DrawStaticObject(VFormObject& object);

void DrawRectObject(VFormObject& object);
void DrawRoundRectObject(VFormObject& object);
void DrawOvalObject(VFormObject& object);
void DrawStaticTextObject(VFormObject& object);
// The table whose current record an object's texts show: its form's (0 without one).
int16_t FormTableOf(const VFormObject& object);
void DrawLineObject(VFormObject& object);
void DrawPictureObject(VFormObject& object);
void DrawGroupObject(VFormObject& object, int16_t argument);
void DrawMatrixObject(VFormObject& object);
void DrawGroupBoxObject(VFormObject& object);

// Saves the port's colours in the out records and sets the object's colour pair.
void SetObjectFillColors(VFormObject& object, RGBColor* fore, RGBColor* back);
void BuildShapeInterfaceObject(Handle record, const TbRect& rect, IObjDrawRequest* object, int16_t kind);
void BeginHairline();
void EndHairline();
// A line between opposite corners of the rectangle, the far end pulled in by the pen.
void StrokeLineObject(const TbRect& rect, int16_t penWidth, int16_t penHeight, uint8_t direction);
// While a form is printed, a rectangle lower than one line of the font moves up to one
// line above its bottom.
void FitRectToFontHeight(TbRect* rect, int16_t font, int16_t size, uint8_t style);
// A picture's frame from its header, and a picture drawn in a rectangle: placement 0
// scaled to it, 1 centred at its own size, 2 tiled, 3 at its own size from the top left.
TbRect PictureFrameOf(Handle picture);
void DrawPicturePlaced(Handle picture, const TbRect& rect, int16_t placement);
// The picture a reference names: kind ':' 'PICT' id of the resource chain (the
// program's own files among them), '?' 'PICT' id of the structure; with `mask` also
// the 'MASK' id of the same place. Copies, the caller's. Both places give the header
// in host order, so the copies draw alike. False (nothing loaded) for another kind, a
// missing picture or one shorter than its header.
bool LoadPictureReference(char kind, int16_t id, Handle* picture, Handle* mask);
// A copy of a picture (at least its size word and frame); null for none.
Handle CopyPictureHandle(Handle h);
// Whether a form is being printed now.
bool PrintingForm();
