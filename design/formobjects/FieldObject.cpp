// Field objects: their chunk, their older record and their runtime record.
#include "design/formobjects/FieldObject.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"

#include "design/formeditor/FormResource.h"
#include "design/formeditor/FormDialogLists.h"
#include "language/code/FieldReferences.h"
#include "design/formobjects/ObjectPainting.h"
#include "engine/database/Maintenance.h"
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "forms/appearance/VIObj.h"
#include "forms/runtime/FormRecords.h"
#include "framework/services/CacheServices.h"
#include "support/drawing/ObjectColors.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

std::string FieldObject::Label() const
{
    // A stored table number of 0 stands for the form's own table, so the editor's table is put in
    // before the range test. Without an editor a 0 stays 0 and the label is empty.
    int16_t table = fTableNumber;
    if (table == 0 && fEditor)
        table = fEditor->fTable;
    if (table < 1 || fFieldNumber < 1)
        return std::string();
    const int16_t field[3] = { fFieldNumber, table, 0 };
    // FieldFullName gives "[Table]Field", so a name ending in ']' has only the table part and
    // counts as missing.
    const std::string name = FieldFullName(field);
    // Nothing is named for a field its table does not hold.
    return name.empty() || name.back() == ']' ? std::string() : name;
}

namespace {

constexpr uint8_t kBooleanType = 6;
constexpr uint8_t kSubtableType = 7;
constexpr uint8_t kUnplaceableType = 30;

std::string NameOf(const uint8_t* d)
{
    // The name is a length byte followed by its characters. The length is capped at 31, so a
    // larger length byte cannot make the read run further into the descriptor.
    const uint8_t n = std::min<uint8_t>(d[kFdName], 31);
    return std::string(reinterpret_cast<const char*>(d + kFdName + 1), n);
}

void Box(VPainter& painter, int32_t l, int32_t t, int32_t w, int32_t h, uint32_t rgb)
{
    // Both end points of a segment belong to it, hence the -1 on the far edges: a box at 10 with
    // width 5 covers 10 to 14.
    objpaint::Segment(painter, l, t, l + w - 1, t, rgb);
    objpaint::Segment(painter, l, t + h - 1, l + w - 1, t + h - 1, rgb);
    objpaint::Segment(painter, l, t, l, t + h - 1, rgb);
    objpaint::Segment(painter, l + w - 1, t, l + w - 1, t + h - 1, rgb);
}

// Used when the table changes, to choose a field to fall back on and to decide whether the current
// field number can stay.
bool Placeable(uint8_t type) { return type != kSubtableType && type != kUnplaceableType; }

} // namespace

int16_t FieldObject::ShownTable() const
{
    // Unlike fTableNumber itself, this is the table to look fields up in. Code that needs to know
    // whether the object follows the form must test the raw member for 0.
    if (fTableNumber != 0)
        return fTableNumber;
    return fEditor ? fEditor->fTable : int16_t(0);
}

const uint8_t* FieldObject::Descriptor() const
{
    // The descriptor is looked up anew at each call and not kept, so it follows a change of table,
    // field or structure. Callers have to test for null before reading from it.
    const TableEntry* entry = TableEntryOf(ShownTable());
    return entry ? FieldDescriptorAt(entry->fieldArray, fFieldNumber) : nullptr;
}

uint8_t FieldObject::GetDataKind() const
{
    const uint8_t* d = Descriptor();
    // The 0 given for a missing field is also a real type number, so code that must tell the two
    // apart tests Descriptor() as well, as WriteChunks does.
    return d ? d[kFdType] : uint8_t(0);
}

bool FieldObject::IsEnterable() const
{
    const uint8_t* d = Descriptor();
    if (!d || d[kFdType] == kSubtableType)
        return false;
    return (storedbytes::Get<uint16_t>(d + kFdFlags) & kFieldFlagEnterable) != 0;
}

bool FieldObject::GetFormatText(StringPtr out) const
{
    // The output is emptied first, so the caller gets a valid empty string on each path that
    // returns false.
    out[0] = 0;
    if (fFormat[0] == 0)
        return false;
    const uint8_t type = GetDataKind();
    // For these types only a one-byte format is a list number; a longer one yields no text. The
    // third argument picks the family: 0 for type 4, 8 for type 11, 16 for type 10.
    if (type == 4 || type == 10 || type == 11) {
        // The date, time and picture lists the variables use, by the field's type.
        if (fFormat[0] != 1)
            return false;
        // Fields keep the number within their type's family.
        FormatNameText(fFormat, out, type == 4 ? 0 : type == 11 ? 8 : 16);
        return out[0] != 0;
    }
    // The extra byte is the length byte in front of the text.
    std::memcpy(out, fFormat, size_t(fFormat[0]) + 1);
    return true;
}

void FieldObject::InitDefaults()
{
    EditableObject::InitDefaults();
    // The type comes from the table and field numbers, so these have to be set before this call
    // for a text field to get its defaults.
    if (GetDataKind() == 2) {
        fTextOption = 1;
        SetAttributeOptionA(true);
    }
}

void FieldObject::GetNaturalSize(int16_t* width, int16_t* height) const
{
    const int16_t line = std::max<int16_t>(GetLineHeight(), 1);
    *width = std::max<int16_t>(int16_t(fBounds.right - fBounds.left), 100);
    *height = std::max<int16_t>(int16_t(fBounds.bottom - fBounds.top), line);
}

void FieldObject::ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const
{
    LayoutObject::ConstrainSize(width, height, flags);
    // Only the low byte of the flags asks for the fit; with it at zero the height stays as the
    // base class left it.
    if ((flags & 0xFF) == 0)
        return;
    const int16_t line = GetLineHeight();
    // The division rounds down to whole lines: with a line of 16, a height of 50 becomes 48, and a
    // height of 10 becomes 16 because at least one line is kept.
    if (line > 0)
        *height = int16_t(std::max<int32_t>(*height / line, 1) * line);
}

int32_t FieldObject::IsPropertyApplicable(int32_t id) const
{
    const int32_t base = EditableObject::IsPropertyApplicable(id);
    // Any answer but 1 from the base class is final. The tests below can only narrow a property
    // the base class accepts, not bring back one it turned down.
    if (base != 1)
        return base;
    const uint8_t type = GetDataKind();
    switch (id) {
    case 174: case 175:
        if (type != kBooleanType)
            return 0;
        return CountPropertyItems() < 2 ? -1 : 1;
    case 252: return type == kBooleanType ? 1 : 0;
    case 270: return IsEnterable() ? 1 : -1;
    default: return DataKindApplicability(id);
    }
}

bool FieldObject::GetProperty(int32_t id, LayoutPropertyValue* v)
{
    switch (id) {
    case 240: {
        const int16_t form = fEditor ? fEditor->fTable : int16_t(0);
        // On a form with a table the value is the real table number, with a stored 0 shown as the
        // form's table. On a form without one the value is shifted by one, so 0 reads as 1 and
        // table 3 as 4.
        v->number = form > 0 ? (fTableNumber == 0 ? form : fTableNumber) : fTableNumber + 1;
        return true;
    }
    case 251: {
        const uint8_t* d = Descriptor();
        const std::string name = d ? NameOf(d) : std::string();
        v->text.assign(name.begin(), name.end());
        v->number = fFieldNumber;
        return true;
    }
    case 252: v->number = CountPropertyItems() < 2 ? 1 : 2; return true;
    default: return EditableObject::GetProperty(id, v);
    }
}

bool FieldObject::SetProperty(int32_t id, const LayoutPropertyValue& v, bool* refreshList, bool* redraw)
{
    switch (id) {
    case 240: {
        const int16_t form = fEditor ? fEditor->fTable : int16_t(0);
        // This reverses the numbering used in GetProperty. Choosing the form's own table stores 0,
        // so the object goes on following the form; without a form table, 4 is stored as 3.
        const int16_t table = form > 0 ? (v.number == form ? int16_t(0) : int16_t(v.number)) : int16_t(v.number - 1);
        const int16_t real = table == 0 ? form : table;
        const TableEntry* entry = TableEntryOf(real);
        Handle fields = entry ? entry->fieldArray : nullptr;
        int16_t first = 0;
        // The search for a usable field comes before any change, so a refused table leaves the
        // object as it was.
        for (int16_t f = 1; f <= FieldArrayCount(fields) && first == 0; ++f)
            if (Placeable(FieldArrayType(fields, f)))
                first = f;
        if (first == 0) {
            // A table without a field that can be placed is refused.
            if (fEditor)
                fEditor->Beep();
            return false;
        }
        // The table is stored before the field, so the calls made by SetFieldNumber already see
        // the new table. The old field number is kept when the new table has a placeable field
        // there; otherwise the first placeable one is taken.
        SetTableNumber(table);
        if (fFieldNumber < 1 || fFieldNumber > FieldArrayCount(fields) || !Placeable(FieldArrayType(fields, fFieldNumber)))
            SetFieldNumber(first);
        *refreshList = *redraw = true;
        return true;
    }
    case 251: {
        const TableEntry* entry = TableEntryOf(ShownTable());
        Handle fields = entry ? entry->fieldArray : nullptr;
        // GetProperty fills the text from the bytes of the name, so it is turned back into bytes
        // here to compare equal with NameOf.
        const std::string wanted(v.text.begin(), v.text.end());
        for (int16_t f = 1; f <= FieldArrayCount(fields); ++f) {
            const uint8_t* d = FieldDescriptorAt(fields, f);
            // The match is exact, on names cut to 31 bytes, and the first field that matches wins.
            if (!d || NameOf(d) != wanted)
                continue;
            // GetDataKind follows fFieldNumber, so the old type must be read before SetFieldNumber
            // changes it.
            const uint8_t before = GetDataKind();
            SetFieldNumber(f);
            const uint8_t after = GetDataKind();
            if (after != before) {
                // The display format follows the field's new type.
                const bool wasCoded = before == 3 || before == 4 || before == 6 || before == 11;
                // A format is dropped only when it belonged to one of the coded types: going from
                // type 4 to 1 clears it, while going from 1 to 8 keeps the text.
                if ((after == 0 || after == 1 || after == 8 || after == 9) && wasCoded)
                    SetDisplayFormat("");
                else if (after == 3 || after == 4 || after == 11)
                    SetBuiltInFormatCode(0);
                else if (after == kBooleanType)
                    SetDisplayFormat(wanted);
            }
            *refreshList = *redraw = true;
            return true;
        }
        return false;
    }
    case 252: {
        const uint8_t* d = Descriptor();
        if (v.number == 2) {
            // The two titles come from the string list and are joined by a semicolon, so the
            // display format holds one item for each value.
            uint8_t yes[256] = { 0 }, no[256] = { 0 };
            TbStringListGetItem(yes, 1060, 15);
            TbStringListGetItem(no, 1060, 16);
            SetDisplayFormat(std::string(reinterpret_cast<char*>(yes + 1), yes[0]) + ";" +
                             std::string(reinterpret_cast<char*>(no + 1), no[0]));
        } else {
            // A single title is the field's own name, or an empty format when the field is not in
            // its table.
            SetDisplayFormat(d ? NameOf(d) : std::string());
        }
        *refreshList = *redraw = true;
        return true;
    }
    default: return EditableObject::SetProperty(id, v, refreshList, redraw);
    }
}

void FieldObject::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    // The sums are made in 32 bits, so bounds plus scroll offset cannot wrap around as 16-bit
    // values would.
    const int32_t l = fBounds.left + dh, t = fBounds.top + dv;
    const int32_t w = int32_t(fBounds.right) - fBounds.left, h = int32_t(fBounds.bottom) - fBounds.top;
    if (w <= 0 || h <= 0)
        return;
    const uint32_t gray = gdi::RGB(0x80, 0x80, 0x80), black = gdi::RGB(0, 0, 0), white = gdi::RGB(255, 255, 255);
    const bool boolean = GetDataKind() == kBooleanType;
    if (!fTransparent && !boolean)
        objpaint::Segment(painter, l, t, l + w - 1, t + h - 1, white);
    std::string label = Label();
    int32_t textLeft = l + 2, textWidth = w - 4;
    if (boolean) {
        // A check box titled by the display format's first item (the label in the
        // editor's name mode; a list reference resolved in its value mode).
        const int32_t mode = fEditor ? fEditor->displayItemMode : 0;
        if (mode != 2) {
            uint8_t title[256] = { 0 };
            GetPropertyItem(title, 1);
            // The length test comes first, so a title that is only ":" is shown as it is and not
            // resolved as a list reference.
            if (mode == 1 && title[0] > 1 && title[1] == ':')
                ResolveIndexedStringRef(title);
            label.assign(reinterpret_cast<const char*>(title + 1), title[0]);
        }
        // The look's boolean: a check box, or two radio buttons for a "yes;no" title.
        appearance::VIObj control;
        control.Record().kind = 4;
        // If the look cannot be prepared or drawn, control falls through to the plain box below,
        // so the field still appears.
        if (PrepareLookObject(control, appearance::kClassBoolean, TbRect { int16_t(t), int16_t(l), int16_t(t + h),
                int16_t(l + w) })) {
            // The length byte holds at most 255, and the copy uses that capped length, so it stays
            // within the 256-byte buffer.
            uint8_t title[256] = { uint8_t(std::min<size_t>(label.size(), 255)) };
            std::memcpy(title + 1, label.data(), title[0]);
            control.SetTitle(title);
            int16_t font = 1, size = 9, style = 0;
            ShownFont(&font, &size, &style);
            control.SetFont(font, size, int16_t(style & 0x7F));
            if (objpaint::DrawLookObject(painter, control))
                return;
        }
        // The mark is at most 12 and shrinks with a small object. With a height of 20 it is 12 and
        // starts 4 below the top; with a height of 8 it is 8 and starts at the top.
        const int32_t mark = std::min<int32_t>(12, std::min(w, h));
        const int32_t top = t + (h - mark) / 2;
        objpaint::Segment(painter, l + 1, top + 1, l + mark - 2, top + mark - 2, white);
        Box(painter, l, top, mark, mark, black);
        textLeft = l + mark + 4;
        textWidth = w - mark - 4;
    } else {
        // The entry area's frame: the look's for an object with an appearance.
        appearance::VIObj area;
        area.Record().kind = 0;
        // The tests run left to right and stop at the first that is true: no appearance, a look
        // that cannot be prepared, or one that cannot be drawn each lead to the gray box.
        if (fAppearance == 0 ||
            !PrepareLookObject(area, appearance::kClassBordered,
                TbRect { int16_t(t), int16_t(l), int16_t(t + h), int16_t(l + w) }) ||
            !objpaint::DrawLookObject(painter, area))
            Box(painter, l, t, w, h, gray);
    }
    // An object 30 wide or less shows no bar. Otherwise the bar takes 15 from the text: a width of
    // 100 leaves 81 of the 96.
    if (fVerticalBar && w > 30) {
        const int32_t bar = 15;
        objpaint::Segment(painter, l + w - bar + 1, t + 1, l + w - 2, t + h - 2, gdi::RGB(0xDD, 0xDD, 0xDD));
        Box(painter, l + w - bar, t, bar, h, black);
        textWidth -= bar;
    }
    // This return must stay ahead of SaveClip, so that each saved clip is matched by a
    // RestoreClip.
    if (label.empty() || textWidth <= 0)
        return;
    painter.SaveClip(false);
    painter.SetClipRect(VRect(l, t, w, h), true);
    int16_t font = 1, size = 9, style = 0;
    ShownFont(&font, &size, &style);
    objpaint::UseFont(painter, font, size, style);
    painter.SetTextRGBColor(objpaint::ColorRGB(fForeColor, false));
    VStr<300> text;
    text.AppendEncodedBytes(label.data(), int32_t(label.size()), kCharSetMac);
    const int16_t mode = painter.SetTextMode(1);
    if (boolean)
        painter.DrawTextInBox(text, 0, 1, VRect(textLeft, t, textWidth, h), true);
    else
        painter.DrawTextRect(text, 0, 0, VRect(textLeft, t + 1, textWidth, h - 1), false);
    // The text mode, clip and text color are put back because the painter goes on to draw other
    // objects.
    painter.SetTextMode(mode);
    painter.RestoreClip();
    painter.SetTextRGB(0, 0, 0);
}

void FieldObject::SetTableNumber(int16_t table)
{
    // The number is stored first, so whatever the two calls below reach sees the new table.
    fTableNumber = table;
    RefreshMethodTitle();
    if (fEditor)
        fEditor->NoteObjectChanged(false);
}

void FieldObject::SetFieldNumber(int16_t field)
{
    fFieldNumber = field;
    RefreshMethodTitle();
    if (fEditor)
        fEditor->NoteObjectChanged(false);
}

std::u16string FieldObject::GetSourceName() const
{
    const TableEntry* entry = TableEntryOf(ShownTable());
    uint8_t name[256] = { 0 };
    // The buffer starts as an empty string, so a missing table or a field number below 1 gives an
    // empty name.
    if (entry && entry->fieldArray && fFieldNumber >= 1)
        FieldArrayFieldName(entry->fieldArray, fFieldNumber, name);
    std::u16string text;
    // Each byte becomes one UTF-16 unit of the same value, without a character set conversion.
    for (int i = 1; i <= name[0]; ++i)
        text.push_back(char16_t(name[i]));
    return text;
}

FieldObject::FieldObject(LayoutEditor* editor) : EditableObject(editor)
{
    SetScriptFlags(DefaultObjectFlags64(0, true));
}

int32_t FieldObject::WriteChunks(FormChunkState* state, IFFContext* c)
{
    // The chunk gets the table actually shown, so a stored 0 is written as the form's table
    // number. The member itself is not changed.
    int16_t table = fTableNumber;
    if (table == 0 && fEditor)
        table = fEditor->fTable;
    // Only texts and pictures may go without entry flag E.
    if (const uint8_t type = GetDataKind(); Descriptor() && type != 2 && type != 3)
        fEntryE = 1;
    int32_t r = WriteCommonChunks(state, c, MakeOSType('F', 'I', 'L', 'D'));
    // Keeps the first error. The argument is evaluated before the call, so later writes are still
    // attempted, but their results cannot hide the first failure.
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    // ReadChunk takes these values in this same order, so a new value can only be added at the
    // end, together with its reading there. The 0 byte is read back as option[0].
    go(IFFWrite16(c, fFieldNumber));
    go(IFFWrite16(c, table));
    go(IFFWrite8(c, 0));
    go(IFFWrite8(c, fFieldOption));
    go(IFFWrite32(c, fLookNumber));
    go(IFFWrite16(c, fAppearance));
    go(WriteName(c));
    go(IFFWrite32(c, int32_t(fScriptFlags[0])));
    go(WriteEntryFlags(c));
    go(IFFWrite8(c, fResizeFlags));
    go(IFFWrite8(c, fVerticalBar));
    go(WriteTipSettings(c));
    go(IFFWrite8(c, fTransparent));
    go(IFFWrite32(c, fDialect));
    go(IFFWrite8(c, fHorizontalBar));
    go(IFFWrite8(c, fLayer));
    // The byte count goes ahead of the flags because ReadScriptFlags reads it to know how much to
    // take and how much to skip.
    go(IFFWrite32(c, 8));
    go(IFFWriteBytes(c, fScriptFlags, 8));
    const uint8_t tail[5] = { fSetting466, fFlag180, fThemed, fEntryF, fEntryG };
    go(IFFWriteBytes(c, tail, 5));
    go(IFFEndChunk(c));
    // The drag settings come after IFFEndChunk, so they lie outside the 'FILD' chunk.
    go(WriteDragSettings(c));
    return r;
}

namespace {

// Reads the script-flag bytes of the chunk: a count, then that many bytes, of which
// the first eight are the two words.
int32_t ReadScriptFlags(IFFContext* c, uint32_t flags[2])
{
    uint32_t count = 0;
    int32_t r = IFFReadLongs(c, &count, 4);
    if (r != 0)
        return r;
    // The comparison is made in 64 bits, so a count above the signed 32-bit range is refused
    // instead of turning negative.
    if (int64_t(count) > ChunkBytesLeft(c))
        return kIFFShortChunk;
    // Only whole 4-byte words are kept, at most two: a count of 6 keeps 4 and skips 2, a count of
    // 12 keeps 8 and skips 4. The skip leaves the stream at the byte after the flags.
    const int32_t kept = count < 8 ? int32_t(count) & ~3 : 8;
    if (kept > 0 && (r = IFFReadLongs(c, flags, kept)) != 0)
        return r;
    return IFFSkipBytes(c, int32_t(count) - kept);
}

} // namespace

int32_t FieldObject::ReadChunk(FormChunkState* s, IFFContext* c)
{
    int32_t r = ReadCommonChunk(s, c);
    if (r != 0)
        return r;
    uint8_t option[2];
    if ((r = IFFReadWords(c, &fFieldNumber, 2)) != 0 || (r = IFFReadWords(c, &fTableNumber, 2)) != 0 ||
        (r = IFFReadBytes(c, option, 2)) != 0)
        return r;
    fFieldOption = option[1];
    bool flagsRead = false;
    bool goesOn = false;
    r = ReadCommonTail(c, &flagsRead, &goesOn);
    auto more = [&] { return ChunkBytesLeft(c) > 0; };
    // The block runs once and serves as a target for break. A chunk that ends early leaves r at 0
    // and the remaining members at their earlier values, so short chunks are read without an
    // error.
    do {
        if (r != 0 || !goesOn)
            break;
        if ((r = IFFReadBytes(c, &fHorizontalBar, 1)) != 0 || !more() || (r = IFFReadBytes(c, &fLayer, 1)) != 0 ||
            !more())
            break;
        if ((r = ReadScriptFlags(c, fScriptFlags)) != 0)
            break;
        uint8_t* tail[5] = { &fSetting466, &fFlag180, &fThemed, &fEntryF, &fEntryG };
        // This break leaves only the inner loop; a read error is still caught by the test of r
        // after the block.
        for (uint8_t* b : tail)
            if (!more() || (r = IFFReadBytes(c, b, 1)) != 0)
                break;
    } while (false);
    if (r != 0)
        return r;
    if (fLayer > 9)
        fLayer = 0;
    // A chunk without script flags gets defaults, and its first option byte decides which ones.
    if (!flagsRead)
        SetScriptFlags(DefaultObjectFlags64(0, option[0] != 0));
    if (fVerticalBar || fHorizontalBar)
        fTransparent = 0;
    const int16_t formTable = fEditor ? fEditor->fTable : 0;
    const int16_t tables = gCacheServices.TableCount();
    // With a table count of 0 nothing can be checked and the numbers stay. With 5 tables, a stored
    // table 8 becomes the form's table, and a field number past that table's last becomes 1.
    if (tables > 0 && fTableNumber > tables) {
        fTableNumber = formTable;
        if (fTableNumber > 0 && fFieldNumber > gCacheServices.FieldCount(fTableNumber))
            fFieldNumber = 1;
    }
    if (fTableNumber == 0)
        fTableNumber = formTable;
    return 0;
}

void FieldObject::SetVersion(int16_t v)
{
    // Version 0 or below sets both flags. Versions 1 and 2 copy the first flag to the second, and
    // from 3 on both stay as read.
    if (v <= 0)
        fEntryA = fEntryB = 1;
    if (v < 3)
        fEntryB = fEntryA;
}

Handle FieldObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = NewRecord(kKindField, kControlRecordMinimum);
    if (!h)
        return nullptr;
    SetWord(h, kFieldTableOffset, fTableNumber);
    SetWord(h, kFieldNumberOffset, fFieldNumber);
    SetWord(h, kFieldMethodOffset, fMethodNumber);
    SetEvents(h, kFieldEventsOffset, ScriptFlags());
    SetWord(h, 90, int16_t(fDialect));
    SetWord(h, kFieldFontOffset, fFont);
    // The writes to kFieldControl further down come after this call, so their values replace
    // whatever it put in the same slots.
    FillControlRecord(h, kFieldControl);
    // A valid field's ":list,item" format reaches the runtime as the item's text.
    if (fFormat[0] > 1 && fFormat[1] == ':' && Descriptor() && kFieldControl.text + 256 <= TbHandleGetSize(h)) {
        // The reference is expanded in a copy, so the object itself keeps its ":list,item" format.
        uint8_t expanded[256];
        std::memcpy(expanded, fFormat, size_t(fFormat[0]) + 1);
        ResolveIndexedStringRef(expanded);
        // The handle is dereferenced only now, after the expansion, so a block moved in the
        // meantime does no harm.
        std::memcpy(*h + kFieldControl.text, expanded, size_t(expanded[0]) + 1);
    }
    SetLong(h, kFieldControl.fore, uint32_t(fForeColor));
    // A background of -2 marks a transparent field. The byte below is stricter and is set only
    // when neither scroll bar is shown.
    SetLong(h, kFieldControl.back, uint32_t(fTransparent ? -2 : fBackColor));
    SetByte(h, kFieldControl.transparent, fTransparent && !fVerticalBar && !fHorizontalBar ? 1 : 0);
    SetByte(h, kFieldFrameFlagOffset, fAppearance > 0 ? 1 : 0);
    FillDragSlot(h, kFieldDragSlot);
    return h;
}

int32_t FieldObject::ReadOldRecord(const uint8_t* p, int32_t length)
{
    constexpr int32_t kFixed = 28;
    if (length < kFixed)
        return kFixed;
    // Copying the two bytes avoids a misaligned read, as the record may start at any address.
    auto word = [&](int32_t at) {
        int16_t v;
        std::memcpy(&v, p + at, 2);
        return v;
    };
    std::memcpy(&fBounds, p, 8);
    fStyle = word(8);
    fFont = word(10);
    fSize = word(12);
    fFieldNumber = word(14);
    fTextOption = p[16];
    // The table number takes a single byte here, so it ranges from 0 to 255.
    fTableNumber = int16_t(p[17]);
    fJustification = word(18);
    fEntryE = p[20];
    int32_t fore = 0, back = 0;
    ColorPairByIndex(word(22), word(24), &fore, &back);
    fForeColor = fore;
    fBackColor = back;
    fMethodNumber = word(26);
    int32_t used = kFixed;
    if (used >= length)
        return -1;
    // The display format, padded to an even length.
    const uint8_t n = p[used];
    if (used + 1 + n > length)
        return -1;
    std::memset(fFormat, 0, sizeof fFormat);
    fFormat[0] = n;
    std::memcpy(fFormat + 1, p + used + 1, n);
    // A one-byte format from 16 to 31 loses its high bits, so 18 becomes 2. Other lengths and
    // values stay as read.
    if (n == 1 && fFormat[1] >= 16 && fFormat[1] <= 31)
        fFormat[1] &= 0x0F;
    // The length byte and the text together are made even: a text of 3 takes 4 bytes, a text of 4
    // takes 6 with its pad byte.
    used += 1 + n + ((n & 1) == 0 ? 1 : 0);
    // An optional tip id after the marker -2.
    if (used + 4 <= length && word(used) == -2) {
        fTipId = word(used + 2);
        used += 4;
    }
    SetScriptFlags(DefaultObjectFlags64(0, false));
    // The pad byte may be absent at the end of the record. With a length of 33 and a text of 4,
    // used reaches 34 and 33 is returned.
    return used > length ? length : used;
}

void RegisterFieldObject()
{
    RegisterObjectChunk(MakeOSType('F', 'I', 'L', 'D'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) FieldObject(e);
    });
}

DefaultFieldChoice ChooseDefaultField(int16_t kind, int16_t fromTable, int16_t tableCount, const FieldTypeSource& source)
{
    const FieldTypeSource typeOf = source ? source : [](int16_t table, int16_t field) -> uint8_t {
        const TableEntry* entry = TableEntryOf(table);
        // A missing table answers 0xFF at its first field, so the scan simply moves on to the next
        // table.
        return entry ? FieldArrayType(entry->fieldArray, field) : uint8_t(0xFF);
    };
    auto never = [](uint8_t t) { return t == 3 || t == 7 || t == 30; };
    bool haveFallback = false;
    DefaultFieldChoice fallback;
    auto scan = [&](int16_t first, const std::function<bool(uint8_t)>& takes, DefaultFieldChoice* out) {
        for (int16_t t = first < 1 ? int16_t(1) : first; t <= tableCount; ++t)
            for (int16_t f = 1; f < 32767; ++f) {
                const uint8_t type = typeOf(t, f);
                if (type == 0xFF)
                    break;
                if (never(type))
                    continue;
                // The first field allowed is remembered once for both passes, so the second pass
                // does not replace what the first one saw.
                if (!haveFallback) {
                    fallback = { t, f };
                    haveFallback = true;
                }
                if (takes(type)) {
                    *out = { t, f };
                    return true;
                }
            }
        return false;
    };
    DefaultFieldChoice chosen;
    // Kinds 3, 7 and 30 cannot match here because their fields are skipped before the test, so
    // such a request ends with the fallback.
    if (scan(fromTable, [&](uint8_t t) { return kind == 5 || t == kind; }, &chosen))
        return chosen;
    const bool alpha = kind == 0 || kind == 2, number = kind == 1 || kind == 8 || kind == 9;
    // For kind 8, a structure without any field of type 8 from the starting table on can still
    // give a field of type 1, now searched from table 1.
    if ((alpha || number) && scan(1, [&](uint8_t t) {
            return alpha ? (t == 0 || t == 2) : (t == 1 || t == 8 || t == 9);
        }, &chosen))
        return chosen;
    return haveFallback ? fallback : DefaultFieldChoice {};
}
