// Byte-order templates: numbered descriptions of stored layouts, walked to convert a
// buffer between the machine's byte order and the other one. They are read once at
// start from "ByteSwap.txt" in the folder "7Q Extensions" of the program folder.
//
// The file's language, one entry a line (lines end with CR, LF, CR LF or LF CR; empty
// lines are skipped; words are separated by blanks, tabs, "[" and "]", and a word
// written in brackets is a count):
//
//   Name number          starts template `number` (a first word that is no keyword)
//   skip [n]             kind 1: skip n bytes (1)
//   short [n] | short N  kind 2: reverse n 16-bit values; with a name, one named value
//   long [n]  | long N   kind 3: the same for 32-bit values
//   pstring              kind 4: skip a length byte and that many bytes
//   bytes n              kind 5: skip n bytes
//   repeatby N T         kind 6: walk template T as often as the value of the earlier
//                        entry N of the same parent says
//   repeat n T           kind 7: walk template T n times
//   end                  kind 8: end of the template
//   extended [n]         kind 11: skip n 10-byte reals, not converted
//   switch N             kind 12: walk the case whose value equals N's value
//   case v               kind 13: a group of entries up to "endcase"
//   endswitch, endcase   kinds 14, 15
//   align2               kind 16: skip a byte at an odd offset
//   align4               kind 17: skip (offset mod 4) bytes
//
// Names are compared with case ignored. A template named by a repeat must be defined
// earlier in the file. A number defined twice takes the later template; the earlier
// one stays alive for the templates that repeat it.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// The keyword texts, by kind (1-based); kinds 9 and 10 are internal and have none.
// They come from string list 10132 of the open resource files; the built-in words
// stand in for a missing list or item.
constexpr int16_t kByteSwapKeywordListId = 10132;
const char* ByteSwapKeyword(int16_t kind);
// Takes the keywords from the items of that list (items 1 to 17; empty items keep the
// built-in word). The table is read with these from then on.
void SetByteSwapKeywords(const std::vector<std::string>& items);
// Reads the keywords from string list 10132 of the open resource files.
void LoadByteSwapKeywords();

constexpr OSErr kByteSwapOverrunErr = -193;
// Parse errors of "ByteSwap.txt" (the line is in the debug log).
constexpr OSErr kByteSwapSyntaxErr = -194;

// The swap direction a file passes: -1 for a file in the machine's order (nothing is
// converted), 0 for a file of the other order.
constexpr int32_t kSwapNative = -1;
constexpr int32_t kSwapOther = 0;

// Takes the keywords from string list 10132 (when present), then reads "ByteSwap.txt"
// from "7Q Extensions" in the program folder. 0 when the whole
// file was read; otherwise the file or parse error (a missing file leaves the table
// empty, templates read before a parse error stay).
OSErr LoadByteSwapTemplates();
// The same from a given file (tests, tools).
OSErr LoadByteSwapTemplatesFrom(const std::string& path);
// The same from text in memory.
OSErr ParseByteSwapTemplates(const char* text, size_t length);
// Empties the table.
void UnloadByteSwapTemplates();
// The folder the templates are read from; empty means the program folder's
// "7Q Extensions". Tests point it elsewhere.
void SetByteSwapFolder(const std::string& folder);
// The extensions folder's name inside the program's resource folder, where the
// templates are when no folder was set ("7Q Extensions" until the start tells it).
void SetByteSwapExtensionsName(const std::string& name);

struct ByteSwapNode;
// The template with that number, or null.
const ByteSwapNode* GetByteSwapTemplate(int16_t number);
// The highest template number loaded.
int16_t CountByteSwapTemplates();

// Converts `buffer` from the other order into the machine's. Length -1 means unbounded
// (only for buffers built in memory; data from files always pass their length).
// Nothing happens for direction -1, a number out of range or an empty slot (0). When
// the layout needs bytes past `length`: -193 and the byte-order error flag is set;
// what lay inside the buffer is converted. `walked` (optional) gets the bytes covered.
OSErr SwapByTemplate(int16_t number, void* buffer, int32_t direction, int32_t* walked, int32_t length);
// The same walk from the machine's order into the other order.
OSErr SwapBackByTemplate(int16_t number, void* buffer, int32_t direction, int32_t* walked, int32_t length);

// The byte-order error flag: set by an overrun, read and cleared by the conversion by
// resource type.
bool ByteSwapErrorFlag();
void SetByteSwapErrorFlag(bool on);
