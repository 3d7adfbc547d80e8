// The text-edit record of the toolbox layer: the text in a handle and the selection,
// with cutting and copying to the clipboard scrap, typing and pasting within the
// record's limit of 32,700 bytes, and its one-step undo.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

namespace host {
class TextEngine;
}
struct TbPort;

struct TbTextEdit {
    Handle text = nullptr;     // Mac Roman bytes, owned by the record
    int32_t selStart = 0;      // selection [selStart, selEnd), in bytes
    int32_t selEnd = 0;
    Handle privateScrap = nullptr; // the record's own last cut or copy, owned
    bool autoScroll = false;   // scroll to follow the selection while dragging
    // The state before the last change; undo swaps it with the present, so a second
    // undo gives the changed state back.
    Handle undoText = nullptr;
    int32_t undoSelStart = 0, undoSelEnd = 0;
    // A styled record (TbTextEditCreateStyled) keeps its text, runs and layout in the
    // styled-text engine; `text` and the selection mirror it in Mac Roman.
    host::TextEngine* styled = nullptr;
    TbRect destRect { 0, 0, 0, 0 }; // where the text is laid out (its width wraps)
    TbRect viewRect { 0, 0, 0, 0 }; // the part shown
    TbPort* port = nullptr;         // where it draws; the current port at creation
    bool active = false;            // shows the caret and the selection
    bool undone = false;            // the last undo has not been followed by a change
    uint32_t caretTicks = 0;        // when the caret last changed
    // The most bytes typing and pasting let the text hold (kTbTextEditMaxBytes unless
    // the record's owner allows more).
    int32_t maxBytes = 32700;
};

// The most bytes a record's text holds by default.
inline constexpr int32_t kTbTextEditMaxBytes = 32700;

TbTextEdit* TbTextEditNew(const void* bytes, int32_t length);
void TbTextEditDispose(TbTextEdit* edit);
// Clamps and orders the selection to the text.
void TbTextEditSetSelection(TbTextEdit* edit, int32_t start, int32_t end);
// Turns automatic scrolling on or off; a null record is ignored.
void TbTextEditSetAutoScroll(TbTextEdit* edit, bool on);

// Copy puts the selected bytes into the clipboard scrap as 'TEXT' (after clearing it)
// and keeps them as the record's own scrap; cut also removes them from the text and
// leaves an empty selection at the cut. An empty selection changes nothing.
// Answer: 0, -108 when memory runs out (nothing changed), -50 for a null record.
OSErr TbTextEditCopyToClipboard(TbTextEdit* edit);
OSErr TbTextEditCutToClipboard(TbTextEdit* edit);
// Hands the record's own scrap to the clipboard scrap as 'TEXT'. 0 when there is
// nothing to hand over.
OSErr TbTextEditScrapExport(TbTextEdit* edit);

// Typing or pasting: replaces the selection by the bytes, the caret after them, as
// one undo step (TbTextEditInsert has no limit and no undo). A text that would pass
// the limit is left as it is, with a beep: -1. 0 when done, -108 when memory runs out.
OSErr TbTextEditTypeBytes(TbTextEdit* edit, const void* bytes, int32_t length);
// A typed Mac Roman character: backspace (8) removes the selection or the byte before
// the caret, other control bytes below 32 except Return and Tab are ignored.
OSErr TbTextEditKey(TbTextEdit* edit, uint8_t character);
// The clipboard's 'TEXT' over the selection; an over-limit paste does nothing.
OSErr TbTextEditPaste(TbTextEdit* edit);
// Swaps the text with the state before the last change; false when there is none.
bool TbTextEditUndo(TbTextEdit* edit);
