// The objects of a form that carry data at run time (fields, variables): their text
// attributes, display format, entry settings, script flags, method and tip, the
// common head of their chunks and the 'SATT' chunk of their entry settings.
#pragma once

#include "design/formobjects/LayoutObject.h"
#include "forms/runtime/FormRecords.h"
#include "toolbox/Memory.h"

#include <cstdint>
#include <string>

class VWindow;
#include <vector>

// A minimum or maximum of the entry settings.
struct EntryBound {
    enum : uint8_t { kReal = 1, kDate = 4, kNone = 5, kTime = 11 };
    uint8_t kind = kNone;
    uint8_t pad = 0;
    // A real or a time as a double; a date as three 16-bit values (day, month, year).
    uint8_t value[10] {};
    double Real() const;
    void SetReal(double v);
};
static_assert(sizeof(EntryBound) == 12);

// The entry settings of an editable object, kept in a handle the object owns.
struct EntryAttributes {
    int16_t choiceList = -1;
    uint8_t choiceListSet = 0;
    uint8_t optionA = 0;
    int16_t requiredList = -1;
    uint8_t optionB = 0;
    uint8_t optionC = 0;  // runtime copies: vertical scroll bar
    int16_t excludedList = -1;
    EntryBound maximum;
    EntryBound minimum;
    uint8_t enterable = 1;
    uint8_t optionD = 0;
    uint8_t defaultValue[32] {};  // Pascal, at most 30
    uint8_t optionE = 0;  // runtime copies: horizontal scroll bar
    uint8_t optionF = 0;
    uint8_t entryFilter[256] {};  // Pascal
};

// A new record of defaults in a handle, null when out of memory.
Handle NewEntryAttributes();
inline EntryAttributes* AttributesOf(Handle h)
{
    return h && *h && TbHandleGetSize(h) >= int32_t(sizeof(EntryAttributes)) ? reinterpret_cast<EntryAttributes*>(*h)
                                                                               : nullptr;
}
// Whether every value that counts is its default (options A, D and F do not count).
bool IsDefaultEntryAttributes(const EntryAttributes& a);
// 'SATT': written before the main chunk; read into a new record (null on failure
// with the IFF code in `result`).
int32_t WriteObjectAttributesChunk(IFFContext* context, const EntryAttributes& a);
Handle ReadObjectAttributesChunk(IFFContext* context, int32_t* result);

// The default script flags of a new (flag) or older object: the form runtime's default
// event set of the kind.
uint64_t DefaultObjectFlags64(int32_t subKind, bool flag);

// A bound as text (empty for none) and back: a text with the time separator is a
// time, else a valid date, else a finite number, anything else none.
void EntryBoundToText(const EntryBound& bound, StringPtr out);
void TextToEntryBound(ConstStringPtr text, EntryBound* bound);

// The line height (ascent + descent + leading + 1) of a font, size and style.
int16_t MeasureLineHeight(int16_t font, int16_t size, int16_t style);

// The runtime's entry-properties block made from the entry settings (the layout of
// forms/runtime/FormRecords.h), null without settings or memory.
Handle MakeRuntimeEntryProperties(Handle attributes, bool verticalBar, bool horizontalBar);

// A copy of a stored flavour table in a running record's handle slot (the record grows
// to hold it; an empty table stores nothing).
void PutDragSettingsInRecord(Handle record, int32_t offset, const std::vector<uint8_t>& block);

// One property value as the property list gets and sets it: a number or a text;
// `mixed` answers that the selected objects differ; `toggle` is the property list's
// toggle key held while setting.
struct LayoutPropertyValue {
    int32_t number = 0;
    std::u16string text;
    bool mixed = false;
    bool toggle = false;
    bool operator==(const LayoutPropertyValue& o) const { return number == o.number && text == o.text; }
};

class EditableObject : public LayoutObject {
public:
    explicit EditableObject(LayoutEditor* editor);
    EditableObject(const EditableObject& other);
    ~EditableObject() override;

    bool IsEditable() const override { return true; }
    // The bounds with the scroll bars the object shows outside them.
    void GetOuterRect(TbRect* rect) const override;
    // The property list's questions: whether the property applies (1 yes, 0 not listed,
    // -1 not now), its value (false: not this object's) and a new value (false: not
    // taken; the flags ask for a refreshed list and a redraw). Choices are 1-based
    // positions; `toggle` on an event property sets or clears all 64 events.
    virtual int32_t IsPropertyApplicable(int32_t id) const;
    virtual bool GetProperty(int32_t id, LayoutPropertyValue* value);
    virtual bool SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw);
    virtual bool GetFlagProperty(int32_t id) const { return id == 180 && fFlag180 != 0; }
    virtual void SetFlagProperty(int32_t id, bool on)
    {
        if (id == 180)
            fFlag180 = on ? 1 : 0;
    }
    // The boolean properties (227, 238, 247-250, 260, 270-272, 436, 462, 515, 516).
    virtual uint8_t GetBoolProperty(int32_t id) const;
    virtual void SetBoolProperty(int32_t id, bool on);
    // Fields ask their field; variables are always enterable.
    virtual bool IsEnterable() const { return true; }
    // The language type of the object's data: the field's type, the variable's kind.
    virtual uint8_t GetDataKind() const { return 0; }
    // The kind's display of its format: the display format unless the kind says more.
    virtual bool GetFormatText(StringPtr out) const;
    // Plain variables and fields whose text is measured in lines.
    virtual bool IsTextBox() const { return false; }

    // Text attributes; a change of size or style sheet keeps the number of whole lines
    // and the pixels below the last.
    // Font, size, text attributes and style sheet end with `RefitHeight`: the bounds'
    // height passed through `ConstrainSize`.
    void SetFont(int16_t font);
    void SetSize(int16_t points);
    void SetTextAttributes(int16_t font, int16_t justification, int16_t size, int16_t style);
    void RefitHeight();
    // The base scaling; without a style sheet the point size scales too.
    void ScaleBy(int16_t percent, bool flag) override;
    // Editable objects fill with white unless transparent.
    bool GetFillPattern(uint8_t pattern[8], bool* filled) const;
    void SetFillPattern(bool filled) { fTransparent = filled ? 0 : 1; }
    void SetStyle(int16_t bits, int16_t mask) { fStyle = int16_t(bits | (fStyle & ~mask)); }
    void SetStyleSheet(int16_t id);
    // The port font's line height of the object (its style sheet's when it has one).
    int16_t GetLineHeight() const;
    // The font, size and style the object is drawn in: its style sheet's (its own style
    // bits added) when it has one, else its own.
    void ShownFont(int16_t* font, int16_t* size, int16_t* style) const;

    // Entry settings (each writer creates the record when missing; without memory it
    // does nothing). The readers without a record give lists -1, enterable 1, options 0.
    void SetEntryFilter(ConstStringPtr text);
    bool GetEntryFilter(StringPtr out) const;
    void SetChoiceList(int16_t n);
    void SetRequiredList(int16_t n);
    void SetExcludedList(int16_t n);
    int16_t GetChoiceList() const;
    int16_t GetRequiredList() const;
    int16_t GetExcludedList() const;
    void SetDefaultValueText(ConstStringPtr text);
    bool GetDefaultValueText(StringPtr out) const;
    void SetMinimumText(ConstStringPtr text);
    void SetMaximumText(ConstStringPtr text);
    bool GetMinimumText(StringPtr out) const;
    bool GetMaximumText(StringPtr out) const;
    void SetEnterableByte(bool on);
    bool GetEnterableByte() const;
    void SetAttributeOptionA(bool on);
    void SetAttributeOptionB(bool on);
    void SetAttributeOptionF(bool on);
    void InitDefaults() override;
    // The tip number; its two display settings come from the structure's tips (both 0
    // for none or a tip the structure lacks).
    void SetTipId(int16_t id);
    // What the object's data is called: a field's name, a variable's name; the object's
    // own name here.
    virtual std::u16string GetSourceName() const;
    // The title of the object's method window: item 9 of 'STR#' 36 and the source
    // name; empty without a method.
    std::u16string MethodTitle() const;
    void ShowMethodTitle(VWindow& window) const;
    // The method's window, when it is open, retitled after the source name changed.
    void RefreshMethodTitle() const;
    // The object's method resource number when it has one, else 0.
    int32_t GetObjectMethodReference() const { return fMethodNumber != 0 ? fMethodNumber : 0; }
    // The badges drawn at (x, y) (painter coordinates) one after the other, by the
    // marker options: 1 the method (440), 2 the tip (430), 4 the entry order
    // (`entryOrder` >= 1: 443 + its digits, the number over it), 128 the entry filter
    // (442); 64 the style sheet (439) at the top right on its own.
    void DrawMarkers(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t options, int32_t entryOrder) const;
    int16_t GetMethodNumber() const override { return fMethodNumber; }
    void SetMethodNumber(int16_t n) override { fMethodNumber = n; }
    void RenumberFonts(const std::vector<std::pair<int16_t, int16_t>>& map) override;

    // A template's text attributes, entry flags, tip, events, display format, dialect
    // and transparency; never its method nor its entry settings.
    virtual void TakeTemplateAttributes(const EditableObject& source);

    // Takes the handle (frees the old one when it differs), then drops a record of
    // defaults.
    void SetAttributes(Handle h);
    Handle Attributes() const { return fAttributes; }
    // The record, created when missing (null without memory).
    EntryAttributes* EditAttributes();
    void DropDefaultEntryAttributes();

    // The display format as a ';'-separated list, items from 1.
    void GetPropertyItem(StringPtr out, int n) const;
    int CountPropertyItems() const;
    int32_t GetPropertyItemNumber(int n) const;
    void SetPropertyItem(ConstStringPtr text, int n, int count);
    void SetPropertyItemNumber(int32_t value, int n, int count);
    void SetDisplayFormat(const std::string& s);
    std::string DisplayFormat() const { return std::string(reinterpret_cast<const char*>(fFormat + 1), fFormat[0]); }

    // The built-in formats: a one-character display format whose code the kind
    // chooses; -1 (0 for pictures) when the format is not one of them.
    virtual void SetPictureFormatNumber(int16_t n) = 0;
    virtual void SetTimeFormatNumber(int16_t n) = 0;
    virtual void SetDateFormatNumber(int16_t n) = 0;
    virtual int16_t GetPictureFormatNumber() const = 0;
    virtual int16_t GetTimeFormatNumber() const = 0;
    virtual int16_t GetDateFormatNumber() const = 0;
    // The code of a one-character format below 32, else -1.
    int16_t BuiltInFormatCode() const { return fFormat[0] == 1 && fFormat[1] < 32 ? fFormat[1] : int16_t(-1); }
    void SetBuiltInFormatCode(int16_t code) { SetDisplayFormat(std::string(1, char(code))); }

    uint64_t ScriptFlags() const { return uint64_t(fScriptFlags[0]) | (uint64_t(fScriptFlags[1]) << 32); }
    void SetScriptFlags(uint64_t v)
    {
        fScriptFlags[0] = uint32_t(v);
        fScriptFlags[1] = uint32_t(v >> 32);
    }

    int16_t fFont = 0;
    int16_t fStyle = 0;
    int16_t fSize = 0;
    int16_t fJustification = 0;
    int16_t fStyleSheet = -1;
    int16_t fLineHeight = 0;
    uint8_t fTextOption = 0;
    uint8_t fEntryA = 1, fEntryB = 1, fEntryC = 0, fEntryD = 0;
    uint8_t fVerticalBar = 0;
    uint8_t fEntryE = 1;
    uint8_t fHorizontalBar = 0;
    uint8_t fEntryF = 0, fEntryG = 0;
    int16_t fMethodNumber = 0;
    int16_t fReserved = 0;
    int16_t fTipId = 0, fTipA = 0, fTipB = 0;
    int32_t fRuntimeLink = 0;
    uint32_t fScriptFlags[2] {};
    uint8_t fFormat[256] {};
    int32_t fDialect = 0;
    uint8_t fTransparent = 0;
    // The drag settings: a stored flavour table (empty: none), written as 'DrDp' after
    // the object's main chunk and put in the running record's drag slot.
    std::vector<uint8_t> fDragSettings;

protected:
    // The applicability rules by data kind that fields and variables share: 1 shown, -1
    // shown disabled, 0 hidden (ids without a rule: 1).
    int32_t DataKindApplicability(int32_t id) const;
    // The running 'DRAW', 'FONT' and 'SATT' chunks, then the main chunk opened with
    // the common head and the display format; the kind appends its fields and closes.
    int32_t WriteCommonChunks(FormChunkState* state, IFFContext* context, OSType id);
    // The common head of a main chunk, with the running attributes and a pending
    // 'SATT' record of the state.
    int32_t ReadCommonChunk(FormChunkState* state, IFFContext* context);
    int32_t WriteEntryFlags(IFFContext* context) const;
    int32_t ReadEntryFlags(IFFContext* context);
    int32_t WriteTipSettings(IFFContext* context) const;
    int32_t WriteDragSettings(IFFContext* context) const;
    void FillDragSlot(Handle record, int32_t offset) const { PutDragSettingsInRecord(record, offset, fDragSettings); }
    int32_t ReadTipSettings(IFFContext* context);
    // The fields every editable kind writes after its own, up to the dialect, each read
    // only while the chunk has bytes left: 0 with *goesOn when more of the chunk
    // follows, or the error.
    int32_t ReadCommonTail(IFFContext* context, bool* flagsRead, bool* goesOn);
    // The runtime record's text, entry, tip and look fields shared by fields and
    // variables (the offsets of `at`).
    void FillControlRecord(Handle record, const formrec::ControlOffsets& at) const;

private:
    Handle fAttributes = nullptr;
};

// Skips `n` bytes of the open chunk.
int32_t IFFSkipBytes(IFFContext* context, int32_t n);
