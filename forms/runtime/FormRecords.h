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
// Shapes (kinds 2 rectangle, 3 rounded rectangle, 4 oval, 6 line): 58 filled byte,
//   59 hairline byte, 60 pen width, 62 pen height (negative: a special frame style), 64
//   8-byte fill pattern, 72 8-byte frame pattern (starting 01 02 03 04: no frame), 80
//   appearance reference (0: none), 84 colour pair (foreground code in the high word,
//   background code in the low word; 0: black on white), 88 three 32-bit appearance
//   values handed to the interface object. A line is never filled: its byte 58 is its
//   direction (0 top-left to bottom-right, else bottom-left to top-right).
// Static text (5) and group box (20): 68 8-byte background pattern (first word -1:
//   the object's colours on white), 76 colour pair, 80 text handle, 84 appearance.
// Picture (10) and library picture (21): 58 transparent byte, 60 placement (0 scaled, 1
//   centred, 2 tiled), 62 picture handle, 66 library picture id, 68 its name (Pascal, 32),
//   100 a picture's unique number.
// Group (18): 58 appearance reference. Matrix (19): the shape fields to 72 frame
//   pattern, 80 appearance, 84 two palette indexes of the fill, 88 rows, 90 columns.
// Field (kind 1), beside the above: 64 justification, 65 style, 66 font size, 68
//   foreground, 72 background, 76 frame style, 94 format text (Pascal, 256), 350 entry
//   properties handle, 358 first visible line, 360 modified, 361 editor option, 362
//   three tip numbers, 368 keyboard layout, 372 focusable, 373 tab stop, 374
//   transparent, 375 frame flag.
// Active object (kind 9), beside the above: 68 automatic action, 69 justification, 70
//   style, 71 modified, 72 font size, 74 foreground, 78 background, 82 frame style,
//   132 title or format (Pascal, 256), 388 entry properties handle, 392 first visible
//   line, 394 name kind, 395 editor option, 396 list reference or radio group, 400 three
//   tip numbers, 406 keyboard layout, 410 look number (0: the current look), 412
//   focusable, 413 tab stop, 414 transparent, 416 default strings (a string-list
//   handle, 0: none), 420 32-bit options, 424 and 426 two 16-bit values the dialogs
//   set (a shorter record has them 0).
// Entry properties (a handle): 0 choice list (-1 none), 2 has-choice-list, 3 vertical
//   scroll bar, 4 enabled, 5 default value (Pascal, 256), 261 horizontal scroll bar, 262
//   multiple selection, 263 entry filter (Pascal, 256); 519 bytes. A longer block
//   holds two typed bounds, the lower at 519 and the upper at 529: a 16-bit kind (0
//   none, 1 number, 4 date, 11 time) and 8 bytes (a double, or the three 16-bit words
//   of a date).
// Form record, after the page table (at 160 + 8 x (page count + 1), see
//   EditorFieldsOffset): the window title (Pascal, 32), the size object's name (32),
//   six sizes (minimum and maximum width and height, width, height), fixed width,
//   fixed height, apply form size, form value, look (0: the current look),
//   inherited table, inherited form name (32).
// Scrollable area (kind 9, subtype 6), after the drag slot (the record grows to hold
//   them when the area is made; a shorter record has them 0): 432 the next area of its
//   group (a record handle, 0 none), 436 the line height (16-bit, 0: from the font).
//   The group's scroll bar belongs to the area whose entry properties ask for a
//   vertical bar.
// Plug-in area (kind 9, subtypes 10 and 11): its title (132) names its routine; a
//   first character 0xFE gives it by number instead (the routine number below). After
//   the drag slot (grown likewise): 432 routine number (16-bit, the routine's index
//   among every plug-in's, from 1), 434 active, 435 selected (the delivery filter's
//   bytes), 436 selected state (16-bit, 1 after event 21, 0 after 22), 438 the last
//   page the area was told (16-bit), 440 the kept result (32-bit), 444 the private
//   data (a handle the area owns, 0 none), 448 and 449 the two option bytes, 450 the
//   where.v option byte, 451 hidden by the area (no update is sent), 452 and 456 the
//   two option longs, 460 the table number slot (16-bit), 462 the area answered its
//   initialisation with 1 in the second byte of message.
// List box (kind 22): 9 the byte of the settings 216 and 217, 11 the list-row setting
//   (466), 58 variable (Pascal, 32), 90 its kind (1 process, 2 interprocess), 92 method
//   number, 94 8-byte event set, 102 appearance (32-bit), 106 the description handle
//   (the view's stream, an id of the handle table), 110 the running column script
//   reference (0 when built); 116 bytes. Name, rectangle and flags are the common ones.
// Subform (kind 11): 60 field number (a subtable field; negative: a related table's
//   number), 62 form name (Pascal, 32), 94 option word (0x4000 printed at its records'
//   height, 0x2000 a page that cuts its records off resumes them on the next; 0x1000
//   its records may be entered, 0x0800 Tab enters it, 0x0400 and 0x0200 horizontal
//   and vertical scroll bars, 0x0100 its records may be deleted; 0x8000 printed cut
//   to its frame; read only from records long enough to hold it), 96 action A (0,
//   12 or 30), 97 action B (0 or 14), 98 selection mode (32-bit: 0 none, 1 one
//   line, 2 several), 102 frame style (32-bit, the appearance), 106 the detail
//   form's name (Pascal, 32); 142 bytes.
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
inline constexpr int32_t kListBoxSettingsOffset = 9;
inline constexpr int32_t kListBoxSetting466Offset = 11;
inline constexpr int32_t kListBoxVariableOffset = 58;
inline constexpr int32_t kListBoxScopeOffset = 90;
inline constexpr int32_t kListBoxMethodOffset = 92;
inline constexpr int32_t kListBoxEventsOffset = 94;
inline constexpr int32_t kListBoxAppearanceOffset = 102;
inline constexpr int32_t kListBoxDescriptionOffset = 106;
inline constexpr int32_t kListBoxScriptRefOffset = 110;
inline constexpr int32_t kListBoxRecordSize = 116;
inline constexpr int32_t kSubformFieldOffset = 60;
inline constexpr int32_t kSubformNameOffset = 62;
inline constexpr int32_t kSubformOptionsOffset = 94;
inline constexpr uint16_t kSubformVariableHeight = 0x4000;
inline constexpr uint16_t kSubformContinue = 0x2000;
// Actions A and B (a byte each), the selection mode (32-bit), the frame style (32-bit)
// and the name of the detail form a record of the subform opens in (Pascal, 32).
inline constexpr int32_t kSubformOptionBytesOffset = 96;
inline constexpr int32_t kSubformSelectionModeOffset = 98;
inline constexpr int32_t kSubformFrameOffset = 102;
inline constexpr int32_t kSubformDetailNameOffset = 106;
inline constexpr int32_t kSubformRecordSize = 142;

inline constexpr int32_t kFillOffset = 58;
inline constexpr int32_t kFieldFontOffset = 92;
inline constexpr int32_t kActiveFontOffset = 130;
inline constexpr int32_t kTextFontOffset = 60;

// Shapes, texts, pictures, groups and matrices.
inline constexpr int32_t kShapeFilledOffset = 58;
inline constexpr int32_t kShapeHairlineOffset = 59;
inline constexpr int32_t kLineDirectionOffset = 58;
inline constexpr int32_t kShapePenWidthOffset = 60;
inline constexpr int32_t kShapePenHeightOffset = 62;
inline constexpr int32_t kShapeFillPatternOffset = 64;
inline constexpr int32_t kShapeFramePatternOffset = 72;
inline constexpr int32_t kShapeAppearanceOffset = 80;
inline constexpr int32_t kShapeColorsOffset = 84;
inline constexpr int32_t kShapeAppearanceDataOffset = 88;
inline constexpr int32_t kTextBackFlagOffset = 58;
inline constexpr int32_t kTextSizeOffset = 62;
inline constexpr int32_t kTextStyleOffset = 64;
inline constexpr int32_t kTextJustOffset = 66;
inline constexpr int32_t kTextBackPatternOffset = 68;
inline constexpr int32_t kTextColorsOffset = 76;
inline constexpr int32_t kTextHandleOffset = 80;
inline constexpr int32_t kTextAppearanceOffset = 84;
inline constexpr int32_t kPictureTransparentOffset = 58;
inline constexpr int32_t kPicturePlacementOffset = 60;
inline constexpr int32_t kPictureHandleOffset = 62;
inline constexpr int32_t kLibraryPictureIdOffset = 66;
inline constexpr int32_t kLibraryPictureNameOffset = 68;
// A picture's own number among the pictures of generated pages (32-bit, after the name
// slot of the library pictures).
inline constexpr int32_t kPictureUniqueIdOffset = 100;
inline constexpr int32_t kGroupAppearanceOffset = 58;
inline constexpr int32_t kMatrixFillColorsOffset = 84;
inline constexpr int32_t kMatrixRowsOffset = 88;
inline constexpr int32_t kMatrixColumnsOffset = 90;

// Fields and active objects: where each kind keeps the control's settings.
struct ControlOffsets {
    int32_t justification, style, fontSize, fore, back, frameStyle, text, entryProperties, firstLine, modified,
        editorOption, tips, keyboardLayout, focusable, tabStop, transparent;
};
inline constexpr ControlOffsets kFieldControl { 64, 65, 66, 68, 72, 76, 94, 350, 358, 360, 361, 362, 368, 372, 373,
    374 };
inline constexpr ControlOffsets kActiveControl { 69, 70, 72, 74, 78, 82, 132, 388, 392, 71, 395, 400, 406, 412, 413,
    414 };
inline constexpr int32_t kFieldFrameFlagOffset = 375;
inline constexpr int32_t kActiveActionOffset = 68;
inline constexpr int32_t kActiveNameKindOffset = 394;
inline constexpr int32_t kActiveGroupOffset = 396;
inline constexpr int32_t kActiveLookOffset = 410;
inline constexpr int32_t kActiveDefaultStringsOffset = 416;
inline constexpr int32_t kControlRecordMinimum = 420;
// The 32-bit options of an active object, after the fields above: a shorter record
// has none (0).
inline constexpr int32_t kActiveOptionsOffset = 420;
// The two 16-bit values that follow the options.
inline constexpr int32_t kActivePairOffset = 424;
inline constexpr int32_t kActiveRecordWithPair = 428;
// The drag settings' handle slot of a field and of an active object (a record grows to
// hold it; a shorter record has none).
inline constexpr int32_t kFieldDragSlot = 376;
inline constexpr int32_t kActiveDragSlot = 428;
// Scrollable areas (subtype 6) and plug-in areas (10, 11), after the drag slot.
inline constexpr int32_t kArrayNextOffset = 432;
inline constexpr int32_t kArrayLineHeightOffset = 436;
inline constexpr int32_t kArrayRecordSize = 440;
inline constexpr int32_t kAreaRoutineNumberOffset = 432;
inline constexpr int32_t kAreaActiveOffset = 434;
inline constexpr int32_t kAreaSelectedOffset = 435;
inline constexpr int32_t kAreaSelectedStateOffset = 436;
inline constexpr int32_t kAreaLastPageOffset = 438;
inline constexpr int32_t kAreaResultOffset = 440;
inline constexpr int32_t kAreaPrivateDataOffset = 444;
inline constexpr int32_t kAreaOptionByte1Offset = 448;
inline constexpr int32_t kAreaOptionByte2Offset = 449;
inline constexpr int32_t kAreaWhereVOptionOffset = 450;
inline constexpr int32_t kAreaHiddenOffset = 451;
inline constexpr int32_t kAreaOptionLong1Offset = 452;
inline constexpr int32_t kAreaOptionLong2Offset = 456;
inline constexpr int32_t kAreaTableOffset = 460;
inline constexpr int32_t kAreaInitFlagOffset = 462;
inline constexpr int32_t kAreaRecordSize = 464;
// The settings of a variable's control that follow every other slot (a shorter record
// has none: all 0): its sub-subtype, the entry flags E, F and G, the grouping byte,
// the transient byte, option K and the scroll-bar byte.
inline constexpr int32_t kActiveSubSubtypeOffset = 464;
inline constexpr int32_t kActiveEntryFlagEOffset = 468;
inline constexpr int32_t kActiveEntryFlagFOffset = 469;
inline constexpr int32_t kActiveEntryFlagGOffset = 470;
inline constexpr int32_t kActiveGroupingOffset = 471;
inline constexpr int32_t kActiveTransientOffset = 472;
inline constexpr int32_t kActiveOptionKOffset = 473;
inline constexpr int32_t kActiveScrollBarOffset = 474;
inline constexpr int32_t kActiveRecordWithSettings = 476;
struct ActiveSettings {
    int32_t subSubtype = 0;
    uint8_t entryE = 0, entryF = 0, entryG = 0, grouping = 0, transient = 0, optionK = 0, scrollBar = 0;
};
// A first character of the routine name that gives the routine by number.
inline constexpr uint8_t kAreaRoutineByNumber = 0xFE;

// The entry-properties block.
inline constexpr int32_t kEntryChoiceListOffset = 0;
inline constexpr int32_t kEntryHasChoiceListOffset = 2;
inline constexpr int32_t kEntryVerticalBarOffset = 3;
inline constexpr int32_t kEntryEnabledOffset = 4;
inline constexpr int32_t kEntryDefaultOffset = 5;
inline constexpr int32_t kEntryHorizontalBarOffset = 261;
inline constexpr int32_t kEntryMultipleOffset = 262;
inline constexpr int32_t kEntryFilterOffset = 263;
inline constexpr int32_t kEntryPropertiesSize = 519;
inline constexpr int32_t kEntryLowerBoundOffset = 519;
inline constexpr int32_t kEntryUpperBoundOffset = 529;
inline constexpr int32_t kEntryPropertiesWithBounds = 539;

inline constexpr int32_t kFormEventsOffset = 120;
inline constexpr int32_t kFormHandlerOffset = 128;

inline constexpr uint16_t kHiddenFlag = 2;

inline constexpr uint8_t kKindField = 1;
inline constexpr uint8_t kKindActive = 9;
inline constexpr uint8_t kKindSubform = 11;
inline constexpr uint8_t kKindForm = 17;
inline constexpr uint8_t kKindRect = 2;
inline constexpr uint8_t kKindRoundRect = 3;
inline constexpr uint8_t kKindOval = 4;
inline constexpr uint8_t kKindStaticText = 5;
inline constexpr uint8_t kKindLine = 6;
inline constexpr uint8_t kKindPicture = 10;
inline constexpr uint8_t kKindGroup = 18;
inline constexpr uint8_t kKindMatrix = 19;
inline constexpr uint8_t kKindGroupBox = 20;
inline constexpr uint8_t kKindLibraryPicture = 21;
inline constexpr uint8_t kKindListBox = 22;

// The form's own settings that the form editor's reader stores with the record.
struct EditorFields {
    uint8_t windowTitle[32];
    uint8_t sizeObjectName[32];
    int16_t sizes[6];
    uint8_t fixedWidth, fixedHeight, applyFormSize, formValue;
    int16_t look;
    int16_t inheritedTable;
    uint8_t inheritedFormName[32];
};
static_assert(sizeof(EditorFields) == 116);
inline constexpr int32_t kEditorFieldsSize = int32_t(sizeof(EditorFields));
inline constexpr int32_t EditorFieldsOffset(int32_t pageCount) { return 160 + 8 * (pageCount + 1); }
// False (and all zero) when the record has no room for them.
bool GetEditorFields(Handle form, EditorFields* out);
void SetEditorFields(Handle form, const EditorFields& fields);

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
// The settings of an active object's record (all 0 for a shorter one).
inline ActiveSettings ReadActiveSettings(Handle h)
{
    ActiveSettings a;
    if (!h || !*h || Size(h) < kActiveRecordWithSettings)
        return a;
    a.subSubtype = int32_t(Long(h, kActiveSubSubtypeOffset));
    a.entryE = Byte(h, kActiveEntryFlagEOffset);
    a.entryF = Byte(h, kActiveEntryFlagFOffset);
    a.entryG = Byte(h, kActiveEntryFlagGOffset);
    a.grouping = Byte(h, kActiveGroupingOffset);
    a.transient = Byte(h, kActiveTransientOffset);
    a.optionK = Byte(h, kActiveOptionKOffset);
    a.scrollBar = Byte(h, kActiveScrollBarOffset);
    return a;
}
// The handle a record keeps in the 32-bit slot at `offset` (pictures, texts, entry
// properties), null when the slot holds none, no live handle, the record itself or a
// handle of fewer than `minimumSize` bytes: a damaged record is never read through.
Handle HandleInRecord(Handle record, int32_t offset, int32_t minimumSize);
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
// record, every chain of valid handles holding an object's kind and large enough for
// it, never the form record itself, no record on two chains or twice on one. A form
// that fails is refused by the loader.
bool IsSoundForm(Handle form);

// The offset of the font number of a text-bearing object, 0 for kinds without one.
int32_t FontOffset(uint8_t kind);

// Grows a record to `size` bytes, the new ones zero; false (the record as it was) when
// it cannot grow. A record already that long is left alone.
bool GrowRecord(Handle h, int32_t size);

// Frees one object record with the handles it owns: the entry properties of fields
// and active objects, the default strings of active objects, the private data of
// plug-in areas, the text of static texts and group boxes (each only while it is a
// live handle other than the record).
void DisposeObjectRecord(Handle object);

// Frees a loaded form: every object record of every chain (after `releaseObject` saw
// it, for its runtime object), then the form record. Damaged chains are freed as far
// as they hold: a chain ends before a record the form cannot own (the form record
// itself, a handle that holds no object's kind), which is left alone.
void FreeForm(Handle form, const std::function<void(Handle object)>& releaseObject);

} // namespace formrec
