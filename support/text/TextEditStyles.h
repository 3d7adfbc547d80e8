// Typed insertion into text-edit records, and the style runs of styled text-edit
// records.
//
// The style record of a styled text (a handle; host byte order, in memory only):
//   offset  0  int16   run count n
//   offset  2  int16   style count
//   offset  4  uint32  the style table's handle (32-bit handle value)
//   offset  8  uint32  the line-height table's handle (unused here, kept)
//   offset 12  int32   reference constant (kept)
//   offset 16  uint32  the typing-style handle (unused here, kept)
//   offset 20  n + 1 runs: int16 start offset, int16 style index; the last one starts
//              at the text's length and closes the run before it (its index is 0)
// The style table: one 18-byte entry per style:
//   0 int16 reference count (the runs that use it), 2 int16 line height,
//   4 int16 ascent, 6 int16 font number, 8 uint8 face, 9 pad, 10 int16 size,
//   12 three uint16 colour components (red, green, blue)
#pragma once

#include "toolbox/TextEdit.h"
#include "toolbox/Types.h"

#include <cstdint>

// --- Typed insertion -------------------------------------------------------------

// Inserts clipboard data of `kind` at the record's selection: 'TEXT' as plain text.
// The plain record keeps no styles, so 'styl' changes nothing and answers 0.
// Other kinds: -102; -50 for a null record or data; -108 when memory runs out.
OSErr InsertTypedText(TbTextEdit* edit, ResType kind, const void* data, int32_t length);

// --- Text-edit styles -------------------------------------------------------------

constexpr int32_t kStyleRecordHeaderSize = 20;
constexpr int32_t kStyleEntrySize = 18;
// Room the record gets while runs are being split.
constexpr int32_t kStyleRecordSplitSlack = 32020;

// A style as given to SetTextStyleRange and kept as the typing style.
struct TextStyle {
    int16_t font = 0;
    uint8_t face = 0;
    int16_t size = 0;
    RGBColor colour = {0, 0, 0};
};

// The mode bits of SetTextStyleRange.
enum : int16_t {
    kStyleFont = 1,
    kStyleFace = 2,
    kStyleSize = 4,
    kStyleColour = 8,
    kStyleAddSize = 16,
    kStyleToggleFace = 32,
};

// The part of a styled text-edit record that styles touch.
struct StyledTextRecord {
    int16_t selStart = 0;
    int16_t selEnd = 0;
    int16_t textLength = 0;
    Handle styles = nullptr;      // the style record above
    TextStyle typingStyle;        // what the next typed characters get
    bool typingStyleSet = false;
};

// A style's line height and ascent. Text measurement belongs to the text layer,
// which installs this; until then a font is taken to be as tall as its size with a
// quarter more for the line.
using TextStyleMeasure = void (*)(const TextStyle& style, int16_t* lineHeight, int16_t* ascent);
TextStyleMeasure SetTextStyleMeasure(TextStyleMeasure measure);

// A style record of one run and one style for a text of `length` characters; null
// when memory is short. The caller disposes it and its table (DisposeStyleRecord).
Handle NewStyleRecord(int16_t length, const TextStyle& style);
void DisposeStyleRecord(Handle record);

// Applies `style` by `mode` to the selection's characters; an empty selection sets
// the typing style instead. memFullErr when the record cannot grow (it is left as it
// was), paramErr for a record or selection that does not hold together. Redrawing is
// the text engine's: `redraw` is passed on to it and ignored here.
OSErr SetTextStyleRange(int16_t mode, const TextStyle& style, bool redraw, StyledTextRecord* record);

// The style of the character at `offset` (the run that holds it), for callers and
// tests; false outside the text or for a damaged record.
bool StyleAtOffset(Handle styleRecord, int16_t offset, TextStyle* style);
