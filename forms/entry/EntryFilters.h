// Entry filters: the short text of a field's or variable's entry properties that fixes
// which characters may be typed and, optionally, a mask of fixed characters with entry
// positions. The text is compiled once into a filter handle; typing, pasting and
// setting text then follow it in both editors of an entry area (the native frame edit
// through VEntryFilter, the toolbox text-edit record through the FilteredTextEdit
// routines), and the entered characters are taken back without the fixed ones.
//
// Filter text: "!" c makes c the placeholder; "&" or "~" (upper-casing) and a class
// ("9" digits, "A" capitals, "a" letters, "@" digits and letters, a double-quoted
// list of characters and ranges x-y separated by ";") choose the characters allowed
// from there on; each run of "#" is a group of entry positions; any other run of
// characters is fixed. A text beginning with "|" names a filter of the structure's
// list ('ST7Q' 0). Without any group the filter only restricts the character set.
//
// Compiled filter (a handle in host order, owned by whoever compiled it):
//   0 2 group count   2 2 current entry position (masked) or maximum length (else, 0 none)
//   4 ... groups of 42 bytes: 0 kind (0 entry, 1 fixed), 2 first, 4 last (-1 both for
//   the character-set group), 6 placeholder, 7 upper case, 8 the 256 allowed bits;
//   then the mask as a Pascal string (empty unless masked).
#pragma once

#include "framework/views/VInputFilter.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/TextEdit.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

inline constexpr int32_t kFilterHeaderSize = 4;
inline constexpr int32_t kFilterGroupSize = 42;
// Above this many characters a character-set filter refuses more (no maximum set).
inline constexpr int32_t kFilteredTextMost = 32699;

struct EntryFilterGroup {
    uint8_t kind = 0; // 0 entry positions, 1 fixed characters
    int16_t first = -1, last = -1;
    uint8_t placeholder = '_';
    bool upper = false;
    uint8_t allowed[32] = {};
    bool Allows(uint8_t c) const { return (allowed[c >> 3] >> (c & 7)) & 1; }
};

// The text of a filter reference: a text beginning with "|" is replaced by the text of
// the structure's filter of that name (empty when none); other texts are copied.
void ResolveNamedFilter(ConstStringPtr text, StringPtr out);
// Compiles the filter text of an entry-properties block (none when the block is
// missing or shorter than its fields) or a given text. Never null unless memory ran
// out; 0 groups for an empty text. `mask` (256 bytes, may be null) gets the initial
// text of a masked filter, empty otherwise.
Handle CompileEntryFilter(Handle entryProperties, StringPtr mask);
Handle CompileEntryFilterText(ConstStringPtr text, StringPtr mask);

int16_t FilterGroupCount(Handle filter);
bool GetFilterGroup(Handle filter, int16_t index, EntryFilterGroup& group);
// At least one group, and not the single character-set group.
bool IsMaskedFilter(Handle filter);
bool IsCharacterSetFilter(Handle filter);
int16_t FilterPosition(Handle filter);
void SetFilterPosition(Handle filter, int16_t value);
// The mask of a compiled masked filter: placeholders and fixed characters; empty for
// other filters.
std::string FilterMask(Handle filter);
// The number of entry positions; -1 for no filter or a character-set filter.
int16_t CountEntryPositions(Handle filter);
// The characters at the entry positions, in order (placeholders of untyped positions
// included); without a masked filter the whole text.
std::string StripFilterLiterals(const std::string& text, Handle filter);
// `text` written into `current` (the mask when it does not fit the mask) at the entry
// positions, each character that the position's group allows (upper-cased by its
// switch); *caret gets the first entry position, or -1 when there is none.
std::string MergeIntoMask(const std::string& current, const std::string& text, Handle filter, int32_t* caret);

// One key of an entry area against a filter, on the area's text and selection.
struct FilterEditState {
    std::string text; // the program's character set
    int32_t start = 0, end = 0;
};
enum FilterKeyOutcome : int16_t {
    kFilterKeyHandled = 1, // done here (or ignored)
    kFilterKeyLeft = 2,    // the key left the masked positions
    kFilterKeyPass = 3,    // *pass goes to the editor
    kFilterKeyRefused = 4, // refused with the beep
};
int16_t ApplyFilterKey(Handle filter, uint8_t key, FilterEditState& state, uint8_t* pass);
// A caret placed by a click or activation moved into the masked positions: kept in an
// entry group, else to the next entry group's first position, else to the last entry
// position (the text end without entry groups). One character is selected there.
void PlaceCaretInMask(Handle filter, FilterEditState& state);

// The filter of a native entry editor. It owns the compiled filter it made, or borrows
// one compiled elsewhere. HandleKey answers 1 handled or 2 when the key left the masked
// positions (also kept in LastResult).
class VEntryFilter : public VInputFilter {
public:
    VEntryFilter() = default;
    explicit VEntryFilter(ConstStringPtr filterText) { SetEntryFilter(filterText); }
    ~VEntryFilter() override;
    VEntryFilter(const VEntryFilter&) = delete;
    VEntryFilter& operator=(const VEntryFilter&) = delete;

    // Frees the owned filter and compiles the text (empty: no filter of its own).
    void SetEntryFilter(ConstStringPtr filterText);
    void SetFilter(Handle compiled);
    Handle GetFilter() const { return filter_; }
    const std::string& Mask() const { return mask_; }
    int16_t LastResult() const { return lastResult_; }
    // The next text set tells `flag` whether it went through a mask (1) or not (0);
    // then the flag is forgotten.
    void ReportNextText(uint8_t* flag) { report_ = flag; }

    void SetFrameText(const VString& value, VInputFilterFrame& frame) override;
    void GetFrameText(VString& value, VInputFilterFrame& frame) override;
    const std::u16string* GetTemplate() const override { return maskUtf16_.empty() ? nullptr : &maskUtf16_; }
    bool AcceptChar(char16_t& character, int32_t position) const override;
    int32_t HandleKey(const TbEventRecord& key, VInputFilterFrame& frame) override;
    int32_t PasteText(const std::u16string& text, VInputFilterFrame& frame) override;
    void HandleClick(VClic& click, VInputFilterFrame& frame) override;
    // The caret placed into the masked positions after the editor was activated.
    void Activated(VInputFilterFrame& frame);
    void FrameActivated(VInputFilterFrame& frame) override { Activated(frame); }

private:
    void Free();
    Handle filter_ = nullptr;
    bool owns_ = false;
    std::string mask_;
    std::u16string maskUtf16_;
    int16_t lastResult_ = 0;
    uint8_t* report_ = nullptr;
};

// A toolbox text-edit record for an entry area in the current port: the port takes the
// font, size and style; the text is laid out in the area moved up by the scroll offset
// and shown in the area; it starts inactive, aligned right on a right-to-left
// double-byte system, else with the default alignment. Null when memory ran out.
// (The option byte and the owner are kept by the caller.)
TbTextEdit* NewClassicEntryEditor(const TbRect& area, int16_t font, int16_t size, uint8_t style, int16_t scrollOffset);

// The toolbox text-edit record of an entry area, filtered.
// A key (with its modifiers); navigation keys without a masked filter move the caret
// (TextEditNavigationKey). 1 when the key left the masked positions, else 0.
int16_t FilteredTextEditKey(uint8_t key, TbTextEdit* edit, uint16_t modifiers, Handle filter);
// The text put in through the mask (or as given without one); with `placeCaret` and no
// mask: a text lower than two lines selects all, else the caret goes to the start
// when the text overflows the area and to the end otherwise.
void ApplyFilterToTextEdit(const void* text, int32_t length, TbTextEdit* edit, Handle filter, bool placeCaret);
void FilteredTextEditClick(TbPoint point, bool extend, TbTextEdit* edit, Handle filter);
// The caret of a record placed by a click moved onto the mask's entry positions.
void PlaceTextEditCaretInMask(TbTextEdit* edit, Handle filter);
// The clipboard's text: nothing with a masked filter, only the allowed characters
// with a character-set filter, all of it without a filter. True when text went in.
bool FilteredTextEditPaste(TbTextEdit* edit, Handle filter);

// The text a value shows in an entry area: reals in the number format, texts as they
// are, dates in display kind 4 (7 when the filter has exactly 8 entry positions),
// booleans as the true and false words, integers, longs and eight-byte integers as
// decimal numbers, times in kind 1, array elements at the current index (nothing
// outside 0..count); other values nothing.
std::string EntryAreaText(const LanguageValue& value, Handle filter);
// The value shown in the record: through the mask, or replacing the text (when the
// length changed a caret goes to the end and a selection becomes the whole text).
void ShowValueInEntryArea(const LanguageValue& value, Handle filter, TbTextEdit* edit);
// The value of an object record's variable or field, shown through the filter of its
// own entry properties. Nothing for a record without a runtime object.
void ShowObjectValue(Handle objectRecord, TbTextEdit* edit);
// The field the object record names, read from the record buffer of `table`; picture
// and boolean fields are not shown this way; without a buffer the area is emptied.
void ShowFieldValue(int16_t table, Handle recordBuffer, Handle objectRecord, TbTextEdit* edit);
