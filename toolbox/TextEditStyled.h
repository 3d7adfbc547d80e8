// The styled text-edit record: the toolbox face of the styled-text engine. Text is Mac
// Roman (one byte per character), styles are font numbers, face bits, sizes in points
// and 16-bit colour parts; a style table is the record's exchange form of runs.
//
// Style table (native byte order, as the record's handles hold it): a 16-bit count,
// then per run 20 bytes: 32-bit start, 16-bit line height, 16-bit ascent, 16-bit font,
// face byte, a pad byte, 16-bit size, red, green and blue as 16-bit parts.
#pragma once

#include "toolbox/TextEdit.h"

#include <cstdint>
#include <string>

struct TbTextStyle {
    int16_t font = 0;
    uint8_t face = 0; // bold 1, italic 2, underline 4, outline 8, shadow 16, condense 32, extend 64
    int16_t size = 12;
    uint16_t red = 0, green = 0, blue = 0;
};

// Which parts of a style a change sets (they combine).
enum : int16_t {
    kTbStyleFont = 1,
    kTbStyleFace = 2,
    kTbStyleSize = 4,
    kTbStyleColor = 8,
    kTbStyleAll = 15,
    kTbStyleAddSize = 16, // the size is added to each character's own
    kTbStyleToggle = 32,  // with kTbStyleFace: the bits are turned off when the whole range has them, else on
};

inline constexpr int32_t kTbStyleRunBytes = 20;

// A styled record over the current port, in its text font, size and face. dest is
// where the text is laid out, view the part shown (local coordinates of the port).
TbTextEdit* TbTextEditCreateStyled(const TbRect& dest, const TbRect& view);
// Frees a record of either kind.
void TbTextEditFree(TbTextEdit* edit);
bool TbTextEditIsStyled(const TbTextEdit* edit);

void TbTextEditSetRects(TbTextEdit* edit, const TbRect& dest, const TbRect& view);
// Lays the text out again at the destination's width.
void TbTextEditRecalc(TbTextEdit* edit);
// The height of all lines together.
int32_t TbTextEditTextHeight(TbTextEdit* edit);
// The height of the line at local y; 0 when no line is there.
int32_t TbTextEditLineHeightAt(TbTextEdit* edit, int32_t y);
int32_t TbTextEditLength(const TbTextEdit* edit);

// Selection (clamped, ordered); the selection at creation is 0, 0.
void TbTextEditSelectRange(TbTextEdit* edit, int32_t start, int32_t end);
void TbTextEditFocusOn(TbTextEdit* edit);
void TbTextEditFocusOff(TbTextEdit* edit);
// Turns the caret on or off once kTbCaretTicks have passed since it last changed.
inline constexpr uint32_t kTbCaretTicks = 32;
// With blinking off the caret stays shown (a user setting; it also lets a screen
// settle while a field has the focus).
void TbSetCaretBlinks(bool blinks);
bool TbCaretBlinks();
void TbTextEditBlinkCaret(TbTextEdit* edit);
bool TbTextEditCaretShown(const TbTextEdit* edit);

// The whole text replaced (in the style at the start), the selection at 0.
OSErr TbTextEditReplaceText(TbTextEdit* edit, const void* bytes, int32_t length);
// The selection replaced, the caret after the bytes; no limit here (callers keep theirs).
OSErr TbTextEditInsertAtSelection(TbTextEdit* edit, const void* bytes, int32_t length);
void TbTextEditDeleteSelection(TbTextEdit* edit);
// A typed byte: 8 deletes back, 28..31 move the caret (left, right, up, down), other
// bytes replace the selection.
OSErr TbTextEditTypeChar(TbTextEdit* edit, uint8_t character);
// The next and the previous character position (single-byte text: one byte).
int32_t TbTextEditNextChar(const TbTextEdit* edit, int32_t position);
int32_t TbTextEditPrevChar(const TbTextEdit* edit, int32_t position);

// Alignment of the whole text: 0 or -2 left, 1 centre, -1 right.
void TbTextEditAlign(TbTextEdit* edit, int16_t just);
int16_t TbTextEditGetAlign(TbTextEdit* edit);

// The style of the selection changed as mode says.
void TbTextEditApplyStyle(TbTextEdit* edit, int16_t mode, const TbTextStyle& style);
// Which of the mode's parts are the same over the whole selection (the style of the
// character before an empty selection); those parts in *style. True when all are.
bool TbTextEditContinuousStyle(TbTextEdit* edit, int16_t* mode, TbTextStyle* style);
// The style table of [start, end) as a new handle (starts relative to start).
Handle TbTextEditGetStyleTable(TbTextEdit* edit, int32_t start, int32_t end);
// Applies a style table to [start, end): each run from its start (relative to start)
// to the next one's. A table shorter than its count says is refused: -50.
OSErr TbTextEditApplyStyleTable(TbTextEdit* edit, int32_t start, int32_t end, const void* table, int32_t size);

// Scrolls so that the selection's moving end is in the view; the destination moves.
void TbTextEditShowSelection(TbTextEdit* edit);
// Scrolls the text by dh, dv pixels (the destination moves).
void TbTextEditScroll(TbTextEdit* edit, int32_t dh, int32_t dv);

// Draws the text, its selection and caret within the view into the record's port.
void TbTextEditDraw(TbTextEdit* edit);
// A click at a local point: the caret placed (extend: the selection grown); while the
// mouse stays down the selection follows it. The tracker is called each round with
// the mouse in the port's local coordinates, may move it into the record's, and
// ends the tracking by answering false.
using TbTextEditClickLoop = bool (*)(TbTextEdit* edit, void* context, TbPoint* mouse);
void TbTextEditMouseDown(TbTextEdit* edit, TbPoint point, bool extend, TbTextEditClickLoop loop = nullptr,
    void* context = nullptr);
// The character at a local point, and the local point (top of the line) of a character.
int32_t TbTextEditOffsetAt(TbTextEdit* edit, TbPoint point);
TbPoint TbTextEditPointAt(TbTextEdit* edit, int32_t offset);

// Styled scrap: the clipboard's 'TEXT' over the selection, with 'styl' runs when the
// clipboard has them. The limit is the caller's.
OSErr TbTextEditStyledPaste(TbTextEdit* edit);

// Mac Roman <-> the engine's UTF-16 (a character Mac Roman has not becomes '?').
std::u16string TbMacRomanToUtf16(const void* bytes, int32_t length);
std::string TbUtf16ToMacRoman(const std::u16string& text);
