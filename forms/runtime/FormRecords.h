// The loaded form and object records as the form runtime reads them, and the walks
// over a form's page chains. The records are built by LoadFormResource
// (support/resources/FormResources.h, which owns the form record's header); this file
// fixes where the runtime finds the fields of an object record until the form
// editor's own record layout replaces it. Every reader checks the handle's size first:
// a field that lies past the record reads as 0.
//
// Form record (kind 17, host order, 4-byte handle slots):
//   8    1  kind 17
//   58   2  page count n (pages 1..n; page 0 is the background page)
//   120  8  enabled form events (bit e = event e)
//   128  4  appearance handler (an id; 0: the look's default)
//   160  8 per page 0..n: first object record, second slot (not read here)
//
// Object record (every kind):
//   0    4  next record of the page chain (handle; 0 ends the chain)
//   4    4  runtime object (an id of the form runtime's table; 0: none)
//   8    1  kind (1 field, 2-6 shapes and static text, 9 active object, 10 picture,
//           11 subform, 18 group, 19 matrix, 20 group box, 21 picture, 22 list box)
//   9    1  list-row option (0 every row, 1, 2)
//   10   2  flags (value 2: hidden)
//   12   2, 14 2  inherited table and form (method code reads them)
//   16  32  object name (Pascal, at most 31 characters)
//   48   8  rectangle: top, left, bottom, right (form coordinates)
//   56   1  border kind
//   57   1  resizing flags
// Field (kind 1): 60 table number, 62 field number, 80 method number, 82 8-byte event
//   set, 90 script code, 92 font number.
// Active object (kind 9): 60 subtype, 61 variable scope (non-zero: interprocess),
//   62 shortcut character (0: none), 64 shortcut modifiers, 66 shortcut key code,
//   86 method number, 88 8-byte event set, 96 variable name (Pascal, 32), 128 script
//   code, 130 font number.
// Static text (kind 5) and group box (kind 20): 58 background or fill byte, 60 font
//   number, 62 size, 64 style, 66 alignment. Shapes (kinds 2-4): 58 fill byte.
// List box (kind 22): 92 method number, 94 8-byte event set.
// Subform (kind 11): 60 field number, 62 form name (Pascal, 32).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace formrec {

inline constexpr int32_t kNextOffset = 0;
inline constexpr int32_t kRuntimeObjectOffset = 4;
inline constexpr int32_t kKindOffset = 8;
inline constexpr int32_t kListRowOptionOffset = 9;
inline constexpr int32_t kFlagsOffset = 10;
inline constexpr int32_t kNameOffset = 16;
inline constexpr int32_t kRectOffset = 48;
inline constexpr int32_t kBorderOffset = 56;
inline constexpr int32_t kObjectHeaderSize = 58;

inline constexpr int32_t kFieldTableOffset = 60;
inline constexpr int32_t kFieldNumberOffset = 62;
inline constexpr int32_t kFieldMethodOffset = 80;
inline constexpr int32_t kFieldEventsOffset = 82;
inline constexpr int32_t kActiveSubtypeOffset = 60;
inline constexpr int32_t kActiveScopeOffset = 61;
inline constexpr int32_t kActiveMethodOffset = 86;
inline constexpr int32_t kActiveEventsOffset = 88;
inline constexpr int32_t kActiveVariableOffset = 96;
inline constexpr int32_t kActiveShortcutCharOffset = 62;
inline constexpr int32_t kActiveShortcutModifiersOffset = 64;
inline constexpr int32_t kActiveShortcutKeyCodeOffset = 66;
// The subtype of the default button.
inline constexpr uint8_t kSubtypeDefaultButton = 28;
inline constexpr int32_t kListBoxMethodOffset = 92;
inline constexpr int32_t kListBoxEventsOffset = 94;
inline constexpr int32_t kSubformFieldOffset = 60;
inline constexpr int32_t kSubformNameOffset = 62;

inline constexpr int32_t kFillOffset = 58;
inline constexpr int32_t kFieldFontOffset = 92;
inline constexpr int32_t kActiveFontOffset = 130;
inline constexpr int32_t kTextFontOffset = 60;

inline constexpr int32_t kFormEventsOffset = 120;
inline constexpr int32_t kFormHandlerOffset = 128;

inline constexpr uint16_t kHiddenFlag = 2;

inline constexpr uint8_t kKindField = 1;
inline constexpr uint8_t kKindActive = 9;
inline constexpr uint8_t kKindSubform = 11;
inline constexpr uint8_t kKindForm = 17;
inline constexpr uint8_t kKindListBox = 22;

// Reads of a record; 0 (or an empty name) when the field lies past the handle.
int32_t Size(Handle h);
uint8_t Byte(Handle h, int32_t offset);
int16_t Word(Handle h, int32_t offset);
uint32_t Long(Handle h, int32_t offset);
uint64_t Events(Handle h, int32_t offset);
void SetLong(Handle h, int32_t offset, uint32_t value);
void SetWord(Handle h, int32_t offset, int16_t value);
void SetByte(Handle h, int32_t offset, uint8_t value);
void SetEvents(Handle h, int32_t offset, uint64_t value);
// A Pascal name of at most 31 characters (out: 32 bytes).
void Name(Handle h, int32_t offset, StringPtr out);
void SetName(Handle h, int32_t offset, ConstStringPtr name);

uint8_t Kind(Handle h);
Handle Next(Handle object);
void SetNext(Handle object, Handle next);
TbRect Rect(Handle object);

bool IsForm(Handle h);
int16_t PageCount(Handle form);
// The first object record of page p's own chain (0 <= p <= page count), else null.
Handle PageFirst(Handle form, int32_t page);
void SetPageFirst(Handle form, int32_t page, Handle first);

// The last record of page p's own chain: the walk from its first record stops at a
// record whose link is null or leads to the first record of another page (the
// background page's last link is the one GetFormPage sets).
Handle PageLast(Handle form, int32_t page);

// Every object of every page (background page first, each page's own chain in
// order) with its page; the walk stops early when visit answers false.
void ForEachObject(Handle form, const std::function<bool(Handle object, int32_t page)>& visit);

// Whether the form record and every chain hold together: the page table within the
// record, every chain of valid handles large enough for their kind, no record on two
// chains or twice on one. A form that fails is refused by the loader.
bool IsSoundForm(Handle form);

// The offset of the font number of a text-bearing object, 0 for kinds without one.
int32_t FontOffset(uint8_t kind);

// Frees a loaded form: every object record of every chain (after `releaseObject` saw
// it, for its runtime object), then the form record. Damaged chains are freed as far
// as they hold.
void FreeForm(Handle form, const std::function<void(Handle object)>& releaseObject);

} // namespace formrec
