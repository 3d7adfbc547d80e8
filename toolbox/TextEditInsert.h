// Inserting bytes into the least text-edit record (typing and pasting).
#pragma once

#include "toolbox/TextEdit.h"

// Replaces the selection with `length` bytes and leaves an empty selection after
// them. Answer: 0, -108 when memory runs out (nothing changed), -50 for a null
// record, a negative length or null bytes with a length.
OSErr TbTextEditInsert(TbTextEdit* edit, const void* bytes, int32_t length);
