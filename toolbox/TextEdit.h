// The least text-edit record of the toolbox layer: the text in a handle and the
// selection, with cutting and copying to the clipboard scrap. Editing, drawing and
// the caret come with the text-editing layer; this is what the clipboard calls need.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TbTextEdit {
    Handle text = nullptr;     // Mac Roman bytes, owned by the record
    int32_t selStart = 0;      // selection [selStart, selEnd), in bytes
    int32_t selEnd = 0;
    Handle privateScrap = nullptr; // the record's own last cut or copy, owned
    bool autoScroll = false;   // scroll to follow the selection while dragging
};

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
