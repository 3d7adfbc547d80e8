/*
 * Reads, writes, measures and draws an included subform in the form editor, and turns it into the
 * record the form runtime works from. Data comes in through ReadChunk, which also covers the
 * earlier layout, or through ReadOldRecord, and goes out through WriteChunks or MakeRuntimeRecord.
 * Measuring and drawing share a preview of the list form that GetPreview builds on first use and
 * keeps in fPreview. Code that changes the table, a form name or the auto size has to free that
 * preview before it calls ApplyAutoSize, or the bounds follow the old form.
 */
#include "design/formobjects/SubformObject.h"

#include "design/formeditor/FormPictures.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/formobjects/ObjectPainting.h"
#include "forms/appearance/VIObj.h"
#include "design/formobjects/EditableObject.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/Maintenance.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/services/CacheServices.h"
#include "framework/services/StorageServices.h"
#include "support/resources/FormResources.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr OSType kSubformChunk = MakeOSType('M', 'U', 'L', 'T');
// The layout this program wrote before: read, never written.
constexpr OSType kEarlierSubformChunk = MakeOSType('S', 'U', 'B', 'F');
constexpr ResType kFormType = MakeOSType('F', 'O', '7', 'Q');
// GetOuterRect and Draw share this number, so the vertical bar painted to the right of the bounds
// lies within the outer rectangle.
constexpr int16_t kScrollBarSize = 16;

// Copies a Pascal string into a 32-byte field: a length byte and at most 31 characters. The field
// is cleared first, so a null name gives the empty name and nothing of a longer earlier name stays
// behind. For the same reason the source must not be the destination itself.
void CopyName(uint8_t out[32], ConstStringPtr name)
{
    std::memset(out, 0, 32);
    if (!name)
        return;
    const uint8_t n = name[0] > 31 ? 31 : name[0];
    out[0] = n;
    std::memcpy(out + 1, name + 1, n);
}

// The same field from UTF-16 text: a unit below 256 becomes one byte, a higher one '?'. A text of
// 40 units is stored as its first 31 with a length byte of 31.
void CopyName(uint8_t out[32], const std::u16string& text)
{
    std::memset(out, 0, 32);
    const size_t n = std::min<size_t>(text.size(), 31);
    out[0] = uint8_t(n);
    for (size_t i = 0; i < n; ++i)
        out[i + 1] = text[i] < 256 ? uint8_t(text[i]) : uint8_t('?');
}

std::u16string TextOf(const uint8_t name[32])
{
    // Each byte widens to the unit of the same value, which undoes CopyName for characters below
    // 256.
    return std::u16string(name + 1, name + 1 + name[0]);
}

// A table's form list entry of that name, null when none.
const uint8_t* FormEntry(int16_t table, ConstStringPtr name)
{
    // Takes a plain positive table number; a caller holding a negated related table has to turn
    // the sign first, as GetPreview does.
    if (table <= 0 || !name || name[0] == 0)
        return nullptr;
    const int16_t index = FindTableFormByName(table, name);
    return index > 0 ? FormListEntry(TheFormResourceServices().TableFormList(table), index) : nullptr;
}

// The width a stored form draws at: the right edge of its rightmost object; 0 when
// the form cannot be read.
int16_t StoredFormWidth(int16_t formId)
{
    // A list form may hold a subform that sizes itself by the same form.
    static int depth = 0;
    // An inner call made while a form is being read gives 0. GetPreview and GetNaturalSize take
    // that as an unknown width and use the current bounds, so the recursion ends there.
    if (depth > 0)
        return 0;
    // The destructor counts back down on each return below, including those after a failed read; a
    // depth left above 0 would make later calls give 0.
    struct Nesting {
        Nesting() { ++depth; }
        ~Nesting() { --depth; }
    } nesting;
    Handle stored = gStorageServices.PseudoGetResource(kFormType, formId);
    if (!stored)
        return 0;
    int32_t result = 0;
    Handle form = ReadFormForRuntime(stored, false, &result);
    if (!form)
        return 0;
    // Starting from 0 means a form without objects also gives 0, the same answer as an unreadable
    // one.
    int16_t right = 0;
    formrec::ForEachObject(form, [&](Handle object, int32_t) {
        right = std::max(right, formrec::Rect(object).right);
        return true;
    });
    DisposeFormRecord(form);
    return right;
}

} // namespace

// Builds a subform in place of another object. The table and both form names keep their empty
// initial values, and InitDefaults comes last to set the options, actions and selection that the
// source has no counterpart for.
SubFormObject::SubFormObject(const LayoutObject& source, int32_t) : LayoutObject(source.fEditor)
{
    fBounds = source.fBounds;
    uint8_t name[32];
    source.GetName(name);
    SetName(name);
    fAppearance = source.fAppearance;
    fLookNumber = source.fLookNumber;
    fResizeFlags = source.fResizeFlags;
    fSetting466 = source.fSetting466;
    fFlag180 = source.fFlag180;
    Themes().CopyFrom(source.Themes());
    InitDefaults();
}

void SubFormObject::InitDefaults()
{
    // 0x5F00 is kDeletes, kVerticalBar, kHorizontalBar, kTab, kEnters and kPrintVariable together.
    // The bits are added to those already set, so kPrintResumes and kPrintCut are not cleared
    // here.
    fFlags = uint16_t(fFlags | 0x5F00);
    fActionA = 12;
    fActionB = 0;
    fSelectionValue = 2;
}

// ---- Stored form

int32_t SubFormObject::ReadChunk(FormChunkState*, IFFContext* c)
{
    // The factory registered for 'SUBF' sets this mark, because both layouts arrive through this
    // one virtual method.
    if (fEarlierChunk)
        return ReadEarlierChunk(c);
    int32_t look = 0;
    int16_t words[3] = {};
    // Each read runs while r is still 0, so the first error ends the sequence and is returned.
    // Bounds, name and form names go straight into the object and may already be changed by then.
    int32_t r = IFFReadWords(c, &fBounds, 8);
    if (r == 0)
        r = ReadName(c);
    if (r == 0)
        r = IFFReadLongs(c, &look, 4);
    if (r == 0)
        r = IFFReadWords(c, words, 6);
    // The detail form comes before the list form here; the earlier layout and the old record have
    // them the other way round.
    if (r == 0)
        r = IFFReadPStringCut(c, fDetailForm, 31);
    if (r == 0)
        r = IFFReadPStringCut(c, fListForm, 31);
    if (r != 0)
        return r;
    fLookNumber = int16_t(look);
    fAppearance = words[0];
    fFlags = uint16_t(words[1]);
    fTable = words[2];
    // A table the structure does not have is its first one; a subtable field the
    // form's table does not have (where the editor knows the table) its first field.
    const int16_t tables = gCacheServices.TableCount();
    if (tables > 0 && fTable < -tables)
        fTable = 1;
    const int16_t formTable = fEditor ? fEditor->Table() : int16_t(0);
    const int16_t fields = formTable > 0 ? gCacheServices.FieldCount(formTable) : int16_t(0);
    // A related table's number is negative and so does not meet this test. With 12 fields, 12 is
    // kept and 13 becomes 1; a count of 0 leaves the number as it is.
    if (fields > 0 && fTable > fields)
        fTable = 1;
    // A chunk may end before any of these bytes; the settings it lacks keep their current values.
    uint8_t* settings[4] = { &fResizeFlags, &fAutoSize, &fLayer, &fSetting466 };
    for (uint8_t* field : settings)
        if (r == 0 && ChunkBytesLeft(c) > 0)
            r = IFFReadBytes(c, field, 1);
    if (r != 0)
        return r;
    if (ChunkBytesLeft(c) <= 0) {
        // An older subform: its entry options become the actions and the selection.
        const uint16_t old = fFlags;
        // The old bits are read from the copy, because 0x1D00 clears kDeletes, kHorizontalBar,
        // kTab and kEnters, whose positions the older options used with another meaning.
        fFlags = uint16_t(fFlags & ~0x1D00);
        fActionB = 0;
        // For example, old options 0x1800 give Tab and entry with actions 12 and 14, while 0x0800
        // alone gives Tab and entry with both actions 0.
        if (old & 0x0800) {
            fFlags = uint16_t(fFlags | 0x1800);
            const bool enters = (old & 0x1000) != 0;
            fActionA = enters ? 12 : 0;
            fActionB = enters ? 14 : 0;
            fSelectionValue = 0;
        } else if (old & 0x0400) {
            // Old options 0x1400 come here and give action 30 and selection 1; kTab and kEnters
            // stay cleared.
            fActionA = (old & 0x1000) ? 30 : 0;
            fSelectionValue = 1;
        } else {
            fActionA = 0;
            fSelectionValue = 0;
        }
    } else {
        // Bytes the chunk does not have stay 0, which means no action and selection 0.
        uint8_t bytes[3] = {};
        for (uint8_t& b : bytes)
            if (r == 0 && ChunkBytesLeft(c) > 0)
                r = IFFReadBytes(c, &b, 1);
        if (r == 0 && ChunkBytesLeft(c) > 0)
            r = IFFReadBytes(c, &fFlag180, 1);
        if (r == 0 && ChunkBytesLeft(c) > 0)
            r = IFFReadBytes(c, &fThemed, 1);
        if (r != 0)
            return r;
        // Action values outside the known ones fall back to the usual one: for action A 30 stays
        // 30 and 7 becomes 12, for action B 7 becomes 14.
        fActionA = bytes[0] == 0 || bytes[0] == 12 || bytes[0] == 30 ? bytes[0] : uint8_t(12);
        fActionB = bytes[1] == 0 || bytes[1] == 14 ? bytes[1] : uint8_t(14);
        fSelectionValue = bytes[2];
    }
    if (fLayer > 9)
        fLayer = 0;
    // After this layout is read the vertical bar is on, whatever the stored flags say.
    fFlags = uint16_t(fFlags | kVerticalBar);
    // Comes last because the natural size depends on the bounds, the table and the form names read
    // above.
    ApplyAutoSize();
    return 0;
}

// The earlier layout: bounds, table, flags, the two action bytes, selection and frame
// (32-bit), the list and detail forms, then the name and the common tail.
int32_t SubFormObject::ReadEarlierChunk(IFFContext* c)
{
    int32_t r = IFFReadWords(c, &fBounds, 8);
    int16_t words[2] = {};
    uint8_t actions[2] = {};
    int32_t longs[2] = {};
    if (r == 0)
        r = IFFReadWords(c, words, 4);
    if (r == 0)
        r = IFFReadBytes(c, actions, 2);
    if (r == 0)
        r = IFFReadLongs(c, longs, 8);
    if (r == 0)
        r = IFFReadPStringCut(c, fListForm, 31);
    if (r == 0)
        r = IFFReadPStringCut(c, fDetailForm, 31);
    if (r != 0)
        return r;
    // The values held in locals reach the object once all the reads before have succeeded.
    fTable = words[0];
    fFlags = uint16_t(words[1]);
    fActionA = actions[0];
    fActionB = actions[1];
    fSelectionValue = longs[0];
    // From here the object holds the same fields as one read from the current layout, and a
    // further ReadChunk would expect that layout.
    fEarlierChunk = 0;
    // When the chunk ends here r is still 0, so a chunk without a name counts as read.
    if (ChunkBytesLeft(c) <= 0 || (r = ReadName(c)) != 0)
        return r;
    r = ReadCommonTail(c);
    // The frame style was kept apart from the appearance.
    if (r == 0 && fAppearance == 0)
        fAppearance = int16_t(longs[1]);
    return r;
}

// Writes the current layout whichever one the object was read from. The order has to match
// ReadChunk field for field, as nothing in the chunk names the fields.
int32_t SubFormObject::WriteChunks(FormChunkState*, IFFContext* c)
{
    int32_t r = IFFBeginChunk(c, kSubformChunk, kIFFSizeUnknown);
    // The argument is evaluated before go is entered, so later writes are still called after an
    // error; go keeps the first error code for the result.
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    go(IFFWriteBytes(c, &fBounds, 8));
    go(WriteName(c));
    go(IFFWrite32(c, int32_t(fLookNumber)));
    go(IFFWrite16(c, fAppearance));
    go(IFFWrite16(c, int16_t(fFlags)));
    go(IFFWrite16(c, fTable));
    go(IFFWritePStringExact(c, fDetailForm));
    go(IFFWritePStringExact(c, fListForm));
    // The bytes after the first four are what tells ReadChunk that this is not an older subform,
    // so they must be written even when they are 0. The selection goes out as its low byte: values
    // from 0 to 255 come back unchanged.
    const uint8_t tail[9] = { fResizeFlags, fAutoSize, fLayer, fSetting466, fActionA, fActionB,
        uint8_t(fSelectionValue & 0xFF), fFlag180, fThemed };
    go(IFFWriteBytes(c, tail, 9));
    go(IFFEndChunk(c));
    return r;
}

// Fixed places: bounds at 0, flags at 8, table at 10, list form at 12, detail form at 30, which
// makes 48 bytes. A shorter record is refused before the object is touched.
int32_t SubFormObject::ReadOldRecord(const uint8_t* p, int32_t length)
{
    constexpr int32_t kSize = 48;
    if (length < kSize)
        return -1;
    std::memcpy(&fBounds, p, 8);
    std::memcpy(&fFlags, p + 8, 2);
    std::memcpy(&fTable, p + 10, 2);
    uint8_t name[32];
    std::memcpy(name, p + 12, 18);
    // The stored name has 18 bytes, a length and 17 characters. Limiting the length keeps CopyName
    // from reading the part of the local buffer that was not filled.
    name[0] = std::min<uint8_t>(name[0], 17);
    CopyName(fListForm, name);
    std::memcpy(name, p + 30, 18);
    name[0] = std::min<uint8_t>(name[0], 17);
    CopyName(fDetailForm, name);
    fActionA = fActionB = 0;
    fSelectionValue = 0;
    return kSize;
}

Handle SubFormObject::MakeRuntimeRecord()
{
    using namespace formrec;
    // Auto size may change the bounds, so it runs before the record is made.
    ApplyAutoSize();
    Handle h = NewRecord(kKindSubform, kSubformRecordSize);
    if (h == nullptr)
        return nullptr;
    SetWord(h, kSubformFieldOffset, fTable);
    // The qualifier is needed: inside this class a bare SetName finds the member function that
    // sets the object's own name.
    formrec::SetName(h, kSubformNameOffset, fListForm);
    SetWord(h, kSubformOptionsOffset, int16_t(fFlags));
    SetByte(h, kSubformOptionBytesOffset, fActionA);
    SetByte(h, kSubformOptionBytesOffset + 1, fActionB);
    SetLong(h, kSubformSelectionModeOffset, uint32_t(fSelectionValue));
    // The cast through int32_t keeps the sign of the 16-bit appearance in the 32-bit field.
    SetLong(h, kSubformFrameOffset, uint32_t(int32_t(fAppearance)));
    formrec::SetName(h, kSubformDetailNameOffset, fDetailForm);
    return h;
}

// ---- Geometry

void SubFormObject::GetOuterRect(TbRect* rect) const
{
    LayoutObject::GetOuterRect(rect);
    rect->right = int16_t(rect->right + kScrollBarSize);
}

// With auto size the requested size is replaced altogether by the natural one. Otherwise 25 by 20
// is the least: a request of 10 by 50 becomes 25 by 50.
void SubFormObject::ConstrainSize(int16_t* width, int16_t* height, int16_t) const
{
    if (fAutoSize) {
        GetNaturalSize(width, height);
        return;
    }
    *width = std::max<int16_t>(*width, 25);
    *height = std::max<int16_t>(*height, 20);
}

const SubFormObject::Preview& SubFormObject::GetPreview() const
{
    if (fPreview.built)
        return fPreview;
    fPreview = Preview {};
    // Set before the lookup, so a form that is not found is remembered too and not searched for at
    // each drawing. Only FreePreview makes the next call look again.
    fPreview.built = true;
    // Without a list form the detail form stands in for it.
    const uint8_t* name = fListForm[0] ? fListForm : fDetailForm;
    // A related table's forms are its own; a subtable field's are in the list of the
    // table the form belongs to.
    const int16_t table = fTable < 0 ? int16_t(-fTable) : fTable > 0 && fEditor ? fEditor->Table() : int16_t(0);
    const uint8_t* entry = table > 0 ? FormEntry(table, name) : nullptr;
    if (!entry)
        return fPreview;
    int16_t block[4] = {};
    std::memcpy(block, entry + kFormEntryListBlockOffset, sizeof block);
    fPreview.headerLine = block[1];
    fPreview.detailLine = block[2];
    int16_t id = 0;
    std::memcpy(&id, entry + kFormEntryIdOffset, 2);
    fPreview.width = StoredFormWidth(id);
    // The picture is as wide as the form and as tall as the subform shows it.
    const int16_t w = fPreview.width > 0 ? fPreview.width : int16_t(fBounds.right - fBounds.left);
    // At least as tall as the detail line, so a low subform's picture still holds the header and
    // one row.
    const int16_t h = std::max<int16_t>(int16_t(fBounds.bottom - fBounds.top), fPreview.detailLine);
    if (w > 0 && h > 0)
        fPreview.picture.reset(MakeFormPicture(table, 0, w, h, -1, id));
    return fPreview;
}

void SubFormObject::GetNaturalSize(int16_t* width, int16_t* height) const
{
    int32_t h = fBounds.bottom - fBounds.top;
    *width = int16_t(fBounds.right - fBounds.left);
    *height = int16_t(h);
    const Preview& p = GetPreview();
    const int32_t c = p.headerLine, d = p.detailLine;
    // An empty or missing preview has both lines at 0. The test keeps the current height then and
    // also keeps the division below from dividing by zero.
    if (d > c) {
        // Worked through with a header line of 20, a detail line of 40 and a height of 90: the
        // maximum of 90, 79 and 40 is 90, and 20 + (70 / 20) * 20 gives 80, the header and three
        // whole rows. With a height of 30 the 79 wins and the result is 60. Including the detail
        // line guarantees one row.
        h = std::max({ h, d - c + 59, d });
        h = c + (h - c) / (d - c) * (d - c);
        *height = int16_t(std::min<int32_t>(h, 32000));
    }
    if (p.width > 0)
        *width = p.width;
}

void SubFormObject::ApplyAutoSize()
{
    if (!fAutoSize)
        return;
    int16_t w = 0, h = 0;
    GetNaturalSize(&w, &h);
    TbRect b = fBounds;
    // The sum is made in 32 bits and limited before it is narrowed: a left edge of 31000 and a
    // width of 2000 give 32000.
    b.right = int16_t(std::min<int32_t>(32000, b.left + w));
    b.bottom = int16_t(std::min<int32_t>(32000, b.top + h));
    SetBounds(b);
}

void SubFormObject::SetTableNumber(int16_t table)
{
    fTable = table;
    // Freed before the auto size is applied; otherwise the size would come from the former table's
    // form.
    FreePreview();
    ApplyAutoSize();
}

void SubFormObject::SetDetailFormName(ConstStringPtr name)
{
    CopyName(fDetailForm, name);
    FreePreview();
    ApplyAutoSize();
}

void SubFormObject::SetListFormName(ConstStringPtr name)
{
    CopyName(fListForm, name);
    FreePreview();
    ApplyAutoSize();
}

void SubFormObject::SetAutoSize(bool on)
{
    // Switching it off leaves the bounds at the size last applied.
    fAutoSize = on ? 1 : 0;
    FreePreview();
    ApplyAutoSize();
}

void SubFormObject::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    const int32_t left = int32_t(fBounds.left) + dh, top = int32_t(fBounds.top) + dv;
    const int32_t width = std::max(1, fBounds.right - fBounds.left), height = std::max(1, fBounds.bottom - fBounds.top);
    const Preview& p = GetPreview();
    if (p.picture) {
        // The list form's picture at the top left, clipped to the subform.
        VPicture picture(new VPictData(*p.picture));
        // The picture keeps its own size and is not stretched to the bounds; the clip cuts off
        // what sticks out.
        picture.x = left;
        picture.y = top;
        picture.width = p.picture->GetWidth();
        picture.height = p.picture->GetHeight();
        painter.SaveClip(false);
        painter.SetClipRect(VRect(left, top, width, height), true);
        painter.DrawPicture(picture, 1.0);
        painter.RestoreClip();
    }
    // With an appearance the look's entry-area frame stands for the plain one.
    appearance::VIObj frame;
    frame.Record().kind = 11;
    // The plain black frame is drawn in three cases: no appearance, a look that cannot be
    // prepared, or a look that does not draw.
    if (fAppearance == 0 ||
        !PrepareLookObject(frame, appearance::kClassBordered,
            TbRect { int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width) }) ||
        !objpaint::DrawLookObject(painter, frame)) {
        painter.SetLineRGB(0, 0, 0);
        painter.FrameRect(left, top, width, height);
    }
    // The list form's rows: the header and one line per row of the detail band.
    if (!p.picture && p.detailLine > p.headerLine) {
        painter.SetLineRGB(160, 160, 160);
        // The condition above makes the step positive, without which this loop would not end. With
        // a header line of 20, a detail line of 35 and a height of 70 the lines fall at 20, 35, 50
        // and 65.
        for (int32_t y = p.headerLine; y < height; y += p.detailLine - p.headerLine)
            painter.FrameRect(left, top + y, width, 1);
    }
    painter.SetFillRGB(224, 224, 224);
    if (fFlags & kVerticalBar)
        painter.PaintRect(left + width, top, kScrollBarSize, height);
    if (fFlags & kHorizontalBar)
        painter.PaintRect(left, top + height, width, kScrollBarSize);
}

// ---- Properties

int32_t SubFormObject::IsPropertyApplicable(int32_t id) const
{
    if (id == 221)
        return 0;
    // Action B is offered while it is set (this structure's level keeps it otherwise).
    if (id == 347)
        return fActionB != 0 ? 1 : 0;
    return 1;
}

bool SubFormObject::GetProperty(int32_t id, LayoutPropertyValue* v) const
{
    switch (id) {
    case 247: v->number = (fFlags & kTab) ? 1 : 0; return true;
    // With neither kPrintVariable nor kPrintCut set the answer is 3, whether or not kPrintResumes
    // is set.
    case 261: v->number = (fFlags & kPrintVariable) ? 1 : (fFlags & kPrintCut) ? 2 : 3; return true;
    case 340: {
        // The table as text: a related table's name, or the subtable field's full name.
        v->number = fTable;
        v->text.clear();
        std::string name;
        if (fTable < 0) {
            Str255 table = { 0 };
            EngineTableName(int16_t(-fTable), table);
            name.assign(reinterpret_cast<const char*>(table + 1), table[0]);
        } else if (fTable > 0 && fEditor && fEditor->Table() > 0) {
            const int16_t field[3] = { fTable, fEditor->Table(), 0 };
            name = FieldFullName(field);
        }
        // Going through unsigned char keeps bytes from 128 up from turning into negative values
        // before they are widened.
        for (unsigned char c : name)
            v->text.push_back(char16_t(c));
        return true;
    }
    case 341: v->text = TextOf(fListForm); return true;
    case 342: v->text = TextOf(fDetailForm); return true;
    case 343: v->number = fAutoSize; return true;
    // The list counts from 1, the field from 0; SetProperty takes the 1 off again.
    case 344: v->number = fSelectionValue + 1; return true;
    case 345: v->number = (fFlags & kEnters) ? 1 : 0; return true;
    case 346: v->number = fActionA == 12 ? 2 : fActionA == 30 ? 3 : 1; return true;
    case 347: v->number = fActionB == 14 ? 2 : 1; return true;
    case 348: v->number = (fFlags & kDeletes) ? 1 : 0; return true;
    case 436: v->number = (fFlags & kHorizontalBar) ? 1 : 0; return true;
    default: return false;
    }
}

bool SubFormObject::SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw)
{
    const int32_t n = value.number;
    auto bit = [&](uint16_t mask, bool on) { fFlags = on ? uint16_t(fFlags | mask) : uint16_t(fFlags & ~mask); };
    switch (id) {
    case 247: bit(kTab, n != 0); break;
    case 261:
        if (n < 1 || n > 3)
            return false;
        // All three print bits are cleared first, so exactly one is set afterwards.
        fFlags = uint16_t(fFlags & ~(kPrintResumes | kPrintVariable | kPrintCut));
        bit(n == 1 ? kPrintVariable : n == 2 ? kPrintCut : kPrintResumes, true);
        break;
    case 340: {
        // A table chosen by name is the one at that place of the form's table list; a
        // number alone is the table itself.
        int32_t table = n;
        if (!value.text.empty()) {
            // The text must still match the entry at that place; a list that has changed since the
            // choice was offered is refused instead of picking a wrong table.
            const auto tables = SubformTables(fEditor ? fEditor->Table() : int16_t(0));
            if (n < 1 || size_t(n) > tables.size() || tables[size_t(n - 1)].second != value.text)
                return false;
            table = tables[size_t(n - 1)].first;
        }
        // The table's form names do not belong to another table.
        fDetailForm[0] = fListForm[0] = 0;
        // The lower limit is -32767 because the number gets negated elsewhere, and 32768 does not
        // fit in 16 bits.
        SetTableNumber(int16_t(std::clamp(table, -32767, 32767)));
        *refreshList = true;
        *redraw = true;
        return true;
    }
    case 341:
    case 342: {
        uint8_t name[32];
        CopyName(name, value.text);
        if (id == 341)
            SetListFormName(name);
        else
            SetDetailFormName(name);
        *redraw = true;
        return true;
    }
    case 343:
        SetAutoSize(n == 1);
        *redraw = true;
        return true;
    case 344: fSelectionValue = n - 1; break;
    case 345: bit(kEnters, n == 1); break;
    case 346: fActionA = n == 2 ? 12 : n == 3 ? 30 : 0; break;
    case 347: fActionB = n == 2 ? 14 : 0; break;
    case 348: bit(kDeletes, n == 1); break;
    // Among the properties that leave the switch by break this is the one Draw shows, hence the
    // test for 436 after it.
    case 436: bit(kHorizontalBar, n != 0); break;
    default: return false;
    }
    *redraw = *redraw || id == 436;
    return true;
}

// Must run before a form with subforms is read. Both factories give null when memory runs out,
// since the nothrow form of new is used.
void RegisterSubformObject()
{
    RegisterObjectChunk(kSubformChunk, [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) SubFormObject(e);
    });
    RegisterObjectChunk(kEarlierSubformChunk, [](LayoutEditor* e) -> LayoutObject* {
        auto* o = new (std::nothrow) SubFormObject(e);
        if (o)
            o->fEarlierChunk = 1;
        return o;
    });
}
