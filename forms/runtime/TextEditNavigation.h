// Caret moves of the toolbox text-edit record for Home, End and the arrows: shift
// extends the selection, command jumps by words or to the ends of the text. A
// selection anchor (kept for the last record moved in) lets successive shifted moves
// grow and shrink the selection from its moving end.
#pragma once

#include "toolbox/TextEdit.h"

#include <cstdint>
#include <vector>

// Modifier bits of the key event and the key codes moved here.
inline constexpr uint16_t kNavShift = 0x200;
inline constexpr uint16_t kNavCommand = 0x100;
enum : uint8_t {
    kNavHome = 1,
    kNavEnd = 4,
    kNavLeft = 28,
    kNavRight = 29,
    kNavUp = 30,
    kNavDown = 31,
};

// Moves the caret or the selection for the key; keys 5, 11, 12 and 16 are ignored,
// up and down without shift and every other key go to the record itself. Answers the
// record. A null record is ignored.
TbTextEdit* TextEditNavigationKey(uint8_t key, uint16_t modifiers, TbTextEdit* edit);

// One character back or forward, clamped to 0 .. length, never inside a two-byte
// character while the text is double-byte.
int32_t PreviousCharBoundary(int32_t position, const TbTextEdit* edit);
int32_t NextCharBoundary(int32_t position, const TbTextEdit* edit);
// Where the run of word (or non-word) characters before or after the position begins
// or ends, spaces skipped first.
int32_t WordLeft(const TbTextEdit* edit, int32_t position);
int32_t WordRight(const TbTextEdit* edit, int32_t position);
// The word a double click at the position takes: the run of word characters that holds
// the character after the position, or the one before it at a word's end; an empty
// range at the position between two non-word characters.
void WordAround(const TbTextEdit* edit, int32_t position, int32_t* start, int32_t* end);
// The start of the line holding the position, or (wantEnd) the start of the next line
// (the last line start on the last line).
int32_t LineBoundary(const TbTextEdit* edit, int32_t position, bool wantEnd);
// The record's line starts: the layout's lines of a styled record, else the starts
// after each return.
std::vector<int32_t> TextEditLineStarts(const TbTextEdit* edit);

// The record the anchor belongs to is forgotten (it is being disposed).
void ForgetNavigationAnchor(const TbTextEdit* edit);
