// The plain record's operations on a styled record: TextEdit.cpp hands them over here.
#pragma once

#include "toolbox/TextEdit.h"

// Adds the selection's 'styl' runs to the clipboard after its 'TEXT'.
OSErr TbStyledCopy(TbTextEdit* edit);
// Removes the selection (after the copy of a cut).
OSErr TbStyledCut(TbTextEdit* edit);
// Typing within the record's limit (beep and -1 beyond it).
OSErr TbStyledTypeBytes(TbTextEdit* edit, const void* bytes, int32_t length);
// Undo, and a second undo redoes.
bool TbStyledUndo(TbTextEdit* edit);
void TbStyledDispose(TbTextEdit* edit);
