// The common part of fields and variables: entry settings, display format, the head
// of their chunks and what their runtime records share.
#include "design/formobjects/EditableObject.h"

#include "design/explorer/HelpTips.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/formobjects/LayoutFrame.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/formobjects/ObjectPainting.h"
#include "framework/core/VString.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/VWindow.h"
#include "toolbox/Resources.h"
#include "design/formobjects/PropertyTables.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/formats/DateFormats.h"
#include "framework/text/IndexedStrings.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Fonts.h"
#include "toolbox/Ports.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "framework/core/VByteOrder.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// ---- Bounds

double EntryBound::Real() const
{
    // The eight value bytes are copied rather than reached through a cast pointer, because the
    // byte array need not be aligned for a double and may hold a date instead.
    double v;
    std::memcpy(&v, value, 8);
    return v;
}

void EntryBound::SetReal(double v) { std::memcpy(value, &v, 8); }

// A sub-kind outside 0 to 255 is looked up as 0, so the narrowing to one byte cannot wrap: 257
// would otherwise be taken for sub-kind 1.
uint64_t DefaultObjectFlags64(int32_t subKind, bool flag)
{
    return DefaultObjectEventSet(uint8_t(subKind < 0 || subKind > 255 ? 0 : subKind), flag);
}

// ---- Entry settings

Handle NewEntryAttributes()
{
    // The settings object is built in place inside the zeroed block, since zero bytes alone are
    // not its default state: a default block has list numbers of -1 and an enterable byte of 1.
    // The caller owns the handle; it is null when memory runs out.
    Handle h = TbHandleNewZeroed(int32_t(sizeof(EntryAttributes)));
    if (h)
        new (*h) EntryAttributes();
    return h;
}

// The values compared here are those the getters answer when there is no block (-1 for a list,
// empty texts, enterable), so DropDefaultEntryAttributes can free such a block. Changing a default
// means changing it here and in the getters together.
bool IsDefaultEntryAttributes(const EntryAttributes& a)
{
    return a.choiceList == -1 && a.requiredList == -1 && a.excludedList == -1 && a.choiceListSet == 0 &&
           a.optionB == 0 && a.optionC == 0 && a.optionE == 0 && a.defaultValue[0] == 0 && a.entryFilter[0] == 0 &&
           a.minimum.kind == EntryBound::kNone && a.maximum.kind == EntryBound::kNone && a.enterable == 1;
}

namespace {

// A bound takes 12 bytes in the file: the kind, a zero byte and ten bytes of value. Numbers and
// times are widened from the 8-byte double in memory to an 80-bit extended, which fills the ten
// bytes; other kinds go out as they lie in memory.
int32_t WriteBound(IFFContext* c, const EntryBound& b)
{
    uint8_t bytes[12] = { b.kind, 0 };
    if (b.kind == EntryBound::kReal || b.kind == EntryBound::kTime)
        DoubleToExtended80(b.Real(), bytes + 2);
    else
        std::memcpy(bytes + 2, b.value, 10);
    return IFFWriteBytes(c, bytes, 12);
}

// Mirror of WriteBound. On an error the value is left unset although the kind may already have
// been replaced, so the caller has to give up the whole record.
int32_t ReadBound(IFFContext* c, EntryBound* b)
{
    // Two bytes are read at once, the kind and the filler byte that follows it in the structure.
    int32_t r = IFFReadBytes(c, &b->kind, 2);
    if (r != 0)
        return r;
    uint8_t value[10];
    if (b->kind == EntryBound::kDate) {
        // A date is three 16-bit values, swapped with the file.
        if ((r = IFFReadWords(c, value, 6)) == 0)
            r = IFFReadBytes(c, value + 6, 4);
        if (r == 0)
            std::memcpy(b->value, value, 10);
        return r;
    }
    if ((r = IFFReadBytes(c, value, 10)) != 0)
        return r;
    // The extended value is narrowed back to a double, so a number keeps double precision across
    // writing and reading.
    if (b->kind == EntryBound::kReal || b->kind == EntryBound::kTime) {
        double v = 0;
        Extended80ToDouble(value, &v);
        b->SetReal(v);
    }
    else
        std::memcpy(b->value, value, 10);
    return 0;
}

} // namespace

// Writes the fields in the order in which ReadObjectAttributesChunk takes them; the two must
// change together. The maximum goes before the minimum.
int32_t WriteObjectAttributesChunk(IFFContext* c, const EntryAttributes& a)
{
    int32_t r = IFFBeginChunk(c, MakeOSType('S', 'A', 'T', 'T'), kIFFSizeUnknown);
    // Keeps the first error. The plain write calls passed to it still run after a failure, as
    // arguments are evaluated first, while the bounds test r themselves because they consist of
    // several steps.
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    go(IFFWrite16(c, a.choiceList));
    go(IFFWrite8(c, a.choiceListSet));
    go(IFFWrite8(c, a.optionA));
    go(IFFWrite16(c, a.requiredList));
    go(IFFWrite8(c, a.optionB));
    go(IFFWrite8(c, a.optionC));
    go(IFFWrite16(c, a.excludedList));
    go(r == 0 ? WriteBound(c, a.maximum) : r);
    go(r == 0 ? WriteBound(c, a.minimum) : r);
    go(IFFWrite8(c, a.enterable));
    go(IFFWrite8(c, a.optionD));
    go(IFFWritePStringExact(c, a.defaultValue));
    go(IFFWritePStringExact(c, a.entryFilter));
    go(IFFWrite8(c, a.optionF));
    // The filter's length byte is written once more to close the record. It gives the reader the
    // two remaining bytes it asks for before it takes optionF.
    go(IFFWrite8(c, a.entryFilter[0]));
    go(IFFEndChunk(c));
    return r;
}

// Returns a new block that the caller owns, or null with a non-zero code in *result. A half-read
// block is disposed, so settings are never handed over in part.
Handle ReadObjectAttributesChunk(IFFContext* c, int32_t* result)
{
    Handle h = NewEntryAttributes();
    if (!h) {
        *result = kFormOutOfMemory;
        return nullptr;
    }
    EntryAttributes& a = *reinterpret_cast<EntryAttributes*>(*h);
    // The last argument is a count of bytes, not words. The byte fields are read in pairs straight
    // into the structure, so choiceListSet and optionA, optionB and optionC, and enterable and
    // optionD must stay next to each other.
    int32_t r = IFFReadWords(c, &a.choiceList, 2);
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    go(IFFReadBytes(c, &a.choiceListSet, 2));
    go(IFFReadWords(c, &a.requiredList, 2));
    go(IFFReadBytes(c, &a.optionB, 2));
    go(IFFReadWords(c, &a.excludedList, 2));
    go(r == 0 ? ReadBound(c, &a.maximum) : r);
    go(r == 0 ? ReadBound(c, &a.minimum) : r);
    go(IFFReadBytes(c, &a.enterable, 2));
    // The default value holds at most 30 characters and the filter 255; a longer string in the
    // file is cut to fit its field.
    go(r == 0 ? IFFReadPStringCut(c, a.defaultValue, 30) : r);
    go(r == 0 ? IFFReadPStringCut(c, a.entryFilter, 255) : r);
    // Older records end after the filter.
    if (r == 0 && ChunkBytesLeft(c) >= 2)
        go(IFFReadBytes(c, &a.optionF, 1));
    *result = r;
    if (r != 0) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

// Flattens the entry settings and the two scroll bar switches into the block that the runtime
// record refers to. Null means either that there is nothing to say or that memory ran out. The
// caller owns the result.
Handle MakeRuntimeEntryProperties(Handle attributes, bool verticalBar, bool horizontalBar)
{
    const EntryAttributes* a = AttributesOf(attributes);
    if (!a && !verticalBar && !horizontalBar)
        return nullptr;
    using namespace formrec;
    Handle h = TbHandleNewZeroed(kEntryPropertiesSize);
    if (!h)
        return nullptr;
    // An object with a scroll bar but no settings of its own still needs a block, which is then
    // filled from default settings.
    EntryAttributes defaults;
    if (!a)
        a = &defaults;
    // A list number counts only when choiceListSet says so; otherwise the runtime block gets -1,
    // the same answer GetChoiceList gives.
    SetWord(h, kEntryChoiceListOffset, a->choiceListSet ? a->choiceList : int16_t(-1));
    SetByte(h, kEntryHasChoiceListOffset, a->choiceListSet);
    SetByte(h, kEntryVerticalBarOffset, verticalBar ? 1 : a->optionC);
    SetByte(h, kEntryEnabledOffset, a->enterable);
    // At most 30 characters are copied and the length byte is then rewritten to match. A length of
    // 40 would copy 31 bytes, the length byte and 30 characters, and the stored length becomes 30.
    std::memcpy(*h + kEntryDefaultOffset, a->defaultValue, size_t(a->defaultValue[0] > 30 ? 30 : a->defaultValue[0]) + 1);
    (*h)[kEntryDefaultOffset] = char(a->defaultValue[0] > 30 ? 30 : a->defaultValue[0]);
    SetByte(h, kEntryHorizontalBarOffset, horizontalBar ? 1 : a->optionE);
    std::memcpy(*h + kEntryFilterOffset, a->entryFilter, size_t(a->entryFilter[0]) + 1);
    // The limits follow in the longer block: a 16-bit kind (1 number, 4 date, 11
    // time; 0 none) and its 8 bytes.
    auto limited = [](const EntryBound& b) {
        return b.kind == EntryBound::kReal || b.kind == EntryBound::kDate || b.kind == EntryBound::kTime;
    };
    if (limited(a->minimum) || limited(a->maximum)) {
        // Growing the block may move it, so *h is fetched again for the writes below. If it cannot
        // grow, the whole block is given up rather than passed on without its limits.
        TbHandleSetSize(h, kEntryPropertiesWithBounds);
        if (TbMemErrorGet() != noErr || TbHandleGetSize(h) < kEntryPropertiesWithBounds) {
            TbHandleDispose(h);
            return nullptr;
        }
        // The added part is cleared first, so when just one of the two limits is set the other
        // reads as kind 0, no limit.
        std::memset(*h + kEntryPropertiesSize, 0, size_t(kEntryPropertiesWithBounds - kEntryPropertiesSize));
        for (const auto& [bound, at] : { std::pair<const EntryBound*, int32_t> { &a->minimum, kEntryLowerBoundOffset },
                                         std::pair<const EntryBound*, int32_t> { &a->maximum, kEntryUpperBoundOffset } }) {
            if (!limited(*bound))
                continue;
            // The one-byte kind is widened to 16 bits before it is copied, because the runtime
            // block stores two bytes there.
            const int16_t kind = bound->kind;
            std::memcpy(*h + at, &kind, 2);
            std::memcpy(*h + at + 2, bound->value, 8);
        }
    }
    return h;
}

// Zero or a negative count is a successful no-op, and a count beyond the end of the chunk is
// refused before anything is skipped. The bytes are added to bytesDone here, after a successful
// skip, to keep the chunk's accounting in step.
int32_t IFFSkipBytes(IFFContext* c, int32_t n)
{
    if (n <= 0)
        return 0;
    if (n > ChunkBytesLeft(c))
        return kIFFShortChunk;
    const int32_t r = IFFSkip(c, n);
    if (r == 0)
        c->bytesDone += n;
    return r;
}

// ---- EditableObject

EditableObject::EditableObject(LayoutEditor* editor) : LayoutObject(editor) {}

// The copy starts without a method (number 0) but keeps the tip, format and drag settings. The
// attributes handle must not be shared, since both destructors would dispose of it; the body
// therefore makes a second block, and without memory for it the copy simply has none.
EditableObject::EditableObject(const EditableObject& o)
    : LayoutObject(o),
      fFont(o.fFont),
      fStyle(o.fStyle),
      fSize(o.fSize),
      fJustification(o.fJustification),
      fStyleSheet(o.fStyleSheet),
      fLineHeight(o.fLineHeight),
      fTextOption(o.fTextOption),
      fEntryA(o.fEntryA),
      fEntryB(o.fEntryB),
      fEntryC(o.fEntryC),
      fEntryD(o.fEntryD),
      fVerticalBar(o.fVerticalBar),
      fEntryE(o.fEntryE),
      fHorizontalBar(o.fHorizontalBar),
      fEntryF(o.fEntryF),
      fEntryG(o.fEntryG),
      fMethodNumber(0),
      fReserved(o.fReserved),
      fTipId(o.fTipId),
      fTipA(o.fTipA),
      fTipB(o.fTipB),
      fDialect(o.fDialect),
      fTransparent(o.fTransparent),
      fDragSettings(o.fDragSettings)
{
    std::memcpy(fScriptFlags, o.fScriptFlags, sizeof fScriptFlags);
    std::memcpy(fFormat, o.fFormat, sizeof fFormat);
    // The copy's entry settings are its own.
    if (const EntryAttributes* a = AttributesOf(o.fAttributes))
        if ((fAttributes = NewEntryAttributes()) != nullptr)
            *reinterpret_cast<EntryAttributes*>(*fAttributes) = *a;
}

EditableObject::~EditableObject()
{
    if (fAttributes)
        TbHandleDispose(fAttributes);
}

// Takes font and colours from the editor's current defaults. Without an editor, fixed text values
// are used and the colours stay as they were. A style sheet of -1 means that the object's own
// font, size and style apply.
void EditableObject::InitDefaults()
{
    fStyleSheet = -1;
    if (fEditor) {
        const TextAttributes& t = fEditor->fDefaultText;
        fFont = t.font;
        fSize = t.size;
        fJustification = t.justification;
        fStyle = t.style;
        fForeColor = fEditor->fDefaultDrawing.foreColor;
        fBackColor = fEditor->fDefaultDrawing.backColor;
    } else {
        fFont = 1;
        fSize = 9;
        fJustification = 0;
        fStyle = 0;
    }
}

// Copies look and behaviour from a template object. The entry settings block, the drag settings,
// the method number and the colours are not touched here and keep this object's values.
void EditableObject::TakeTemplateAttributes(const EditableObject& o)
{
    fFont = o.fFont;
    fStyle = o.fStyle;
    fSize = o.fSize;
    fJustification = o.fJustification;
    fStyleSheet = o.fStyleSheet;
    fLineHeight = o.fLineHeight;
    fTextOption = o.fTextOption;
    fEntryA = o.fEntryA;
    fEntryB = o.fEntryB;
    fEntryC = o.fEntryC;
    fEntryD = o.fEntryD;
    fVerticalBar = o.fVerticalBar;
    fEntryE = o.fEntryE;
    fHorizontalBar = o.fHorizontalBar;
    fEntryF = o.fEntryF;
    fEntryG = o.fEntryG;
    fReserved = o.fReserved;
    fTipId = o.fTipId;
    fTipA = o.fTipA;
    fTipB = o.fTipB;
    std::memcpy(fScriptFlags, o.fScriptFlags, sizeof fScriptFlags);
    std::memcpy(fFormat, o.fFormat, sizeof fFormat);
    fDialect = o.fDialect;
    fTransparent = o.fTransparent;
    fRuntimeLink = 0;
}

// The scroll bars lie outside the object's bounds: the vertical one widens the outer rectangle to
// the right, the horizontal one extends it downwards.
void EditableObject::GetOuterRect(TbRect* rect) const
{
    LayoutObject::GetOuterRect(rect);
    if (fVerticalBar)
        rect->right = int16_t(rect->right + VScrollBarWidth());
    if (fHorizontalBar)
        rect->bottom = int16_t(rect->bottom + VScrollBarWidth());
}

// Stops at the first match so that a new number is not mapped again: with the pairs 3 to 5 and 5
// to 8, font 3 becomes 5 and not 8. An object with a style sheet is skipped, as its font comes
// from the sheet.
void EditableObject::RenumberFonts(const std::vector<std::pair<int16_t, int16_t>>& map)
{
    if (fStyleSheet != -1)
        return;
    for (const auto& [from, to] : map)
        if (from == fFont) {
            fFont = to;
            return;
        }
}

// Takes ownership of h. Passing the handle already held is allowed and does not free it first.
// Because a block with default settings is dropped at once, the caller must not use h afterwards.
void EditableObject::SetAttributes(Handle h)
{
    if (h != fAttributes && fAttributes)
        TbHandleDispose(fAttributes);
    fAttributes = h;
    DropDefaultEntryAttributes();
}

// Creates the block on first use, so the result is null only when none could be made. Setters that
// go through here can leave a default block behind, which is why SetProperty and SetBoolProperty
// finish with DropDefaultEntryAttributes.
EntryAttributes* EditableObject::EditAttributes()
{
    if (!fAttributes)
        fAttributes = NewEntryAttributes();
    return AttributesOf(fAttributes);
}

void EditableObject::DropDefaultEntryAttributes()
{
    const EntryAttributes* a = AttributesOf(fAttributes);
    if (fAttributes && (!a || IsDefaultEntryAttributes(*a))) {
        TbHandleDispose(fAttributes);
        fAttributes = nullptr;
    }
}

namespace {

// Cuts a Pascal string at its semicolons. Empty items are kept, so "a;;b" gives three items and
// "a;" gives two, but an empty string gives no items at all.
std::vector<std::string> SplitItems(const uint8_t* format)
{
    std::vector<std::string> items;
    if (format[0] == 0)
        return items;
    std::string s(reinterpret_cast<const char*>(format + 1), format[0]);
    size_t from = 0;
    for (;;) {
        const size_t at = s.find(';', from);
        items.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    return items;
}

} // namespace

// Stores the text as a Pascal string, cut at 255 bytes because the length has one byte. The buffer
// is cleared first, so nothing of a longer old format remains behind the new one.
void EditableObject::SetDisplayFormat(const std::string& s)
{
    const size_t n = s.size() > 255 ? 255 : s.size();
    std::memset(fFormat, 0, sizeof fFormat);
    fFormat[0] = uint8_t(n);
    std::memcpy(fFormat + 1, s.data(), n);
}

// Items count from 1. An n out of range gives an empty string, which callers cannot tell from an
// item that is present but empty.
void EditableObject::GetPropertyItem(StringPtr out, int n) const
{
    out[0] = 0;
    const auto items = SplitItems(fFormat);
    if (n < 1 || size_t(n) > items.size())
        return;
    const std::string& item = items[size_t(n - 1)];
    out[0] = uint8_t(item.size());
    std::memcpy(out + 1, item.data(), item.size());
}

int EditableObject::CountPropertyItems() const { return int(SplitItems(fFormat).size()); }

// Gives -1 when the item is missing, empty or not a whole decimal number, so "12x" is -1 and not
// 12. As -1 has its bits set, callers that test bits must first rule out a negative result.
int32_t EditableObject::GetPropertyItemNumber(int n) const
{
    uint8_t item[256];
    GetPropertyItem(item, n);
    if (item[0] == 0)
        return -1;
    std::string s(reinterpret_cast<const char*>(item + 1), item[0]);
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    return end && *end == 0 ? int32_t(v) : -1;
}

// Rebuilds the format with item n replaced. The result has max(n, min(present, count)) items, so
// surplus items are dropped and gaps are filled with "0". Setting item 4 of "3;5" to "7" with a
// count of 5 gives "3;5;0;7"; an empty text is itself stored as "0".
void EditableObject::SetPropertyItem(ConstStringPtr text, int n, int count)
{
    if (n < 1)
        return;
    const auto items = SplitItems(fFormat);
    const int current = int(items.size());
    const int d = std::max(n, std::min(current, count));
    std::string out;
    for (int i = 1; i <= d; ++i) {
        std::string item = i == n ? std::string(reinterpret_cast<const char*>(text + 1), text[0])
                                  : (i <= current ? items[size_t(i - 1)] : std::string());
        if (item.empty())
            item = "0";
        if (i > 1)
            out += ';';
        out += item;
    }
    SetDisplayFormat(out);
}

void EditableObject::SetPropertyItemNumber(int32_t value, int n, int count)
{
    const std::string s = std::to_string(value);
    uint8_t text[32] = { uint8_t(s.size()) };
    std::memcpy(text + 1, s.data(), s.size());
    SetPropertyItem(text, n, count);
}

// Writes the drawing, text and entry attribute chunks, then opens the object's own chunk and
// writes its common head. That chunk is left open for the caller to add to and end. The attributes
// must come first, since ReadCommonChunk takes them from the state gathered before the object's
// chunk.
int32_t EditableObject::WriteCommonChunks(FormChunkState* state, IFFContext* c, OSType id)
{
    DrawingAttributes d = state ? state->drawing : DrawingAttributes {};
    d.foreColor = fForeColor;
    d.backColor = fBackColor;
    int32_t r = WriteDrawingAttributes(false, d, c);
    if (r == 0)
        r = WriteTextAttributes(false, fFont, fSize, fStyle, fJustification, fStyleSheet, c);
    if (r == 0)
        if (const EntryAttributes* a = AttributesOf(fAttributes))
            r = WriteObjectAttributesChunk(c, *a);
    if (r == 0)
        r = IFFBeginChunk(c, id, kIFFSizeUnknown);
    if (r == 0)
        r = IFFWriteBytes(c, &fBounds, 8);
    const uint8_t bytes[2] = { fTextOption, fEntryE };
    if (r == 0)
        r = IFFWriteBytes(c, bytes, 2);
    const int16_t words[3] = { fReserved, fTipId, fMethodNumber };
    if (r == 0)
        r = IFFWriteBytes(c, words, 6);
    if (r == 0)
        r = IFFWritePStringExact(c, fFormat);
    // The length byte plus an even number of characters is odd, so a zero evens it out: 4
    // characters take 1 + 4 + 1 = 6 bytes, while 5 characters need no filler.
    if (r == 0 && (fFormat[0] & 1) == 0)
        r = IFFWrite8(c, 0);
    AddFontToTable(state, fFont);
    return r;
}

// Reads what WriteCommonChunks wrote. Font, colours and entry settings come from the state that
// the preceding chunks left behind, and just the head is read from the chunk itself.
int32_t EditableObject::ReadCommonChunk(FormChunkState* s, IFFContext* c)
{
    // The pending block changes hands: clearing the state's pointer keeps the next object from
    // taking, and later freeing, the same handle.
    if (s->pendingAttributes) {
        SetAttributes(s->pendingAttributes);
        s->pendingAttributes = nullptr;
    }
    fFont = s->text.font;
    fSize = s->text.size;
    fJustification = s->text.justification;
    fStyle = s->text.style;
    fStyleSheet = s->text.styleSheet;
    fLineHeight = s->text.lineHeight;
    fForeColor = s->drawing.foreColor;
    fBackColor = s->drawing.backColor;
    int16_t head[4];
    int32_t r = IFFReadWords(c, &fBounds, 8);
    if (r == 0)
        r = IFFReadBytes(c, head, 2);
    if (r == 0)
        r = IFFReadWords(c, head + 1, 6);
    if (r != 0)
        return r;
    // The first two bytes were read without swapping and are two separate byte fields, whereas the
    // three words after them follow the file's byte order.
    std::memcpy(&fTextOption, head, 1);
    std::memcpy(&fEntryE, reinterpret_cast<uint8_t*>(head) + 1, 1);
    fReserved = head[1];
    fTipId = head[2];
    fMethodNumber = head[3];
    fTipA = fTipB = 0;
    uint8_t length = 0;
    if ((r = IFFReadBytes(c, &length, 1)) != 0)
        return r;
    std::memset(fFormat, 0, sizeof fFormat);
    if ((r = IFFReadBytes(c, fFormat + 1, length)) != 0)
        return r;
    // The length is stored after the characters have arrived, so a failed read leaves an empty
    // format instead of a length without its text.
    fFormat[0] = length;
    if ((length & 1) == 0)
        r = IFFSkipBytes(c, 1);
    return r;
}

// Packs four switches into one byte, fEntryA in the lowest bit. With fEntryA and fEntryC set the
// byte is 1 + 4 = 5.
int32_t EditableObject::WriteEntryFlags(IFFContext* c) const
{
    const uint8_t b = uint8_t((fEntryA ? 1 : 0) | (fEntryB ? 2 : 0) | (fEntryC ? 4 : 0) | (fEntryD ? 8 : 0));
    return IFFWrite8(c, b);
}

// A chunk that ends here is valid: the switches keep the values they have and the result is 0.
int32_t EditableObject::ReadEntryFlags(IFFContext* c)
{
    if (ChunkBytesLeft(c) <= 0)
        return 0;
    uint8_t b = 0;
    const int32_t r = IFFReadBytes(c, &b, 1);
    if (r == 0) {
        fEntryA = b & 1;
        fEntryB = (b >> 1) & 1;
        fEntryC = (b >> 2) & 1;
        fEntryD = (b >> 3) & 1;
    }
    return r;
}

int32_t EditableObject::WriteDragSettings(IFFContext* c) const
{
    if (fDragSettings.empty())
        return 0;
    return IFFPutChunk(c, MakeOSType('D', 'r', 'D', 'p'), int32_t(fDragSettings.size()), fDragSettings.data());
}

// Puts a copy of the settings into a handle and stores that handle's 32-bit value at the given
// offset of the record, which owns it from then on. Empty settings leave the record untouched.
void PutDragSettingsInRecord(Handle record, int32_t offset, const std::vector<uint8_t>& fDragSettings)
{
    if (fDragSettings.empty() || !record)
        return;
    if (formrec::Size(record) < offset + 4) {
        TbHandleSetSize(record, offset + 4);
        if (formrec::Size(record) < offset + 4)
            return;
        // The new slot is cleared before it is read below; otherwise leftover bytes could be taken
        // for an old handle and disposed.
        formrec::SetLong(record, offset, 0);
    }
    if (Handle old = formrec::HandleInRecord(record, offset, 0))
        TbHandleDispose(old);
    Handle h = TbHandleNew(int32_t(fDragSettings.size()));
    if (!h) {
        // The old handle is already gone, so the slot must be zeroed to keep the record from
        // referring to freed memory.
        formrec::SetLong(record, offset, 0);
        return;
    }
    std::memcpy(*h, fDragSettings.data(), fDragSettings.size());
    formrec::SetLong(record, offset, TbHandleTo32(h));
}

// Packs the tip's two reference numbers into one long, fTipA in the high half: 200 and 3 give 200
// * 65536 + 3 = 13107203. If the tip id or either number is 0 the long is 0, which ReadTipSettings
// ignores.
int32_t EditableObject::WriteTipSettings(IFFContext* c) const
{
    const uint32_t v = fTipId != 0 && fTipA != 0 && fTipB != 0 ? (uint32_t(uint16_t(fTipA)) << 16) | uint16_t(fTipB) : 0;
    return IFFWrite32(c, int32_t(v));
}

int32_t EditableObject::ReadTipSettings(IFFContext* c)
{
    if (ChunkBytesLeft(c) <= 0)
        return 0;
    uint32_t v = 0;
    const int32_t r = IFFReadLongs(c, &v, 4);
    // Stored settings count only for the program's own forms; others come from the
    // tips store when the tip is set.
    if (r == 0 && v != 0 && TheFormResourceServices().InternalDialogMode()) {
        fTipA = int16_t(v >> 16);
        fTipB = int16_t(v & 0xFFFF);
    }
    return r;
}

// Reads the optional fields after the head. A chunk may end after most of them, which is success
// with the remaining fields left at their reset or earlier values. *goesOn becomes true only when
// everything here was read and more bytes follow; *flagsRead is set but not cleared, so the caller
// initialises it.
int32_t EditableObject::ReadCommonTail(IFFContext* c, bool* flagsRead, bool* goesOn)
{
    *goesOn = false;
    auto more = [&] { return ChunkBytesLeft(c) > 0; };
    fLookNumber = 0;
    fAppearance = 0;
    fScriptFlags[0] = fScriptFlags[1] = 0;
    if (!more())
        return 0;
    int32_t r = 0;
    int32_t look = 0;
    if ((r = IFFReadLongs(c, &look, 4)) != 0 || (r = IFFReadWords(c, &fAppearance, 2)) != 0)
        return r;
    // The look takes four bytes in the file but its low 16 bits are what counts, so a stored
    // 0xFFFFFFFF becomes -1.
    fLookNumber = int16_t(look & 0xFFFF);
    if (!more() || (r = ReadName(c)) != 0 || !more())
        return r;
    // Only the first of the two flag longs is read here; the second stays at the 0 set above.
    if ((r = IFFReadLongs(c, &fScriptFlags[0], 4)) != 0)
        return r;
    *flagsRead = true;
    if ((r = ReadEntryFlags(c)) != 0 || !more() || (r = IFFReadBytes(c, &fResizeFlags, 1)) != 0 || !more())
        return r;
    if ((r = IFFReadBytes(c, &fVerticalBar, 1)) != 0 || (r = ReadTipSettings(c)) != 0 || !more())
        return r;
    if ((r = IFFReadBytes(c, &fTransparent, 1)) != 0 || !more() || (r = IFFReadLongs(c, &fDialect, 4)) != 0 ||
        !more())
        return r;
    *goesOn = true;
    return 0;
}

// Writes the shared settings into a runtime record whose layout is given by the offsets, so one
// routine serves records of different shapes.
void EditableObject::FillControlRecord(Handle h, const formrec::ControlOffsets& at) const
{
    using namespace formrec;
    SetByte(h, at.justification, uint8_t(fJustification));
    SetByte(h, at.style, uint8_t(fStyle));
    SetWord(h, at.fontSize, fSize);
    SetByte(h, at.editorOption, fTextOption);
    const int16_t tips[3] = { fTipId, fTipA, fTipB };
    // The tip numbers are copied only when all six bytes lie inside the record.
    if (at.tips + 6 <= Size(h))
        std::memcpy(*h + at.tips, tips, 6);
    SetByte(h, at.focusable, fEntryA);
    SetByte(h, at.tabStop, fEntryB);
    SetLong(h, at.frameStyle, uint32_t(fAppearance > 0 ? fAppearance : 0));
    const int32_t n = at.text + 256 <= Size(h) ? fFormat[0] : 0;
    std::memcpy(*h + at.text, fFormat, size_t(n) + 1);
    // The new block's handle goes into the record as a 32-bit value. When there is no block, the
    // field keeps what it had.
    if (Handle props = MakeRuntimeEntryProperties(fAttributes, fVerticalBar != 0, fHorizontalBar != 0))
        SetLong(h, at.entryProperties, TbHandleTo32(props));
}

// ---- Bounds as text

namespace {

std::string StringOf(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void PutPascal(StringPtr out, const std::string& s, size_t capacity = 255)
{
    const size_t n = s.size() > capacity ? capacity : s.size();
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s.data(), n);
}

// Falls back to a colon when the string list has no separator, so that the search in
// TextToEntryBound is not made with an empty string, which would be found in any text.
std::string TimeSeparator()
{
    uint8_t s[256] = { 0 };
    GetIndexedString(s, 149, 7);
    return s[0] ? StringOf(s) : std::string(":");
}

// Widens each byte to one unit of the same value; this is no character set conversion. Bytes8
// reverses it exactly, so a byte of 0x8E becomes 0x008E and comes back as 0x8E.
std::u16string Units(const std::string& s)
{
    std::u16string u;
    for (unsigned char c : s)
        u.push_back(char16_t(c));
    return u;
}

// Units above 255 have no byte to go to and become question marks. The result stops at the
// capacity, which fits the length byte of a Pascal string.
std::string Bytes8(const std::u16string& u, size_t capacity = 255)
{
    std::string s;
    for (char16_t c : u) {
        if (s.size() >= capacity)
            break;
        s.push_back(char(c < 256 ? c : '?'));
    }
    return s;
}

} // namespace

// An empty text stands for no bound, and also for a number that is not finite, a zero or
// out-of-range time and a date whose year is 0.
void EntryBoundToText(const EntryBound& b, StringPtr out)
{
    out[0] = 0;
    switch (b.kind) {
    case EntryBound::kReal: {
        const double v = b.Real();
        if (!std::isfinite(v))
            return;
        char text[64];
        // Fifteen significant digits show a stored 0.1 as "0.1" without the rounding tail of the
        // binary value.
        std::snprintf(text, sizeof text, "%.15g", v);
        PutPascal(out, text);
        return;
    }
    case EntryBound::kTime: {
        const double v = b.Real();
        // The range test comes before the cast, since converting a double that does not fit an
        // int32_t is undefined.
        if (v != 0 && std::isfinite(v) && std::fabs(v) < 2147483647.0)
            TimeToString(int32_t(v), out, 0);
        return;
    }
    case EntryBound::kDate: {
        DateRecord d;
        std::memcpy(&d, b.value, sizeof d);
        if (d.year != 0)
            DateToString(d, out, 0);
        return;
    }
    default: return;
    }
}

// The kind is worked out from the text: a time separator anywhere makes it a time, then a valid
// calendar date is tried, and a number last. Text that is none of these leaves the freshly reset
// bound, so the former bound is lost either way.
void TextToEntryBound(ConstStringPtr text, EntryBound* b)
{
    *b = EntryBound {};
    const std::string s = StringOf(text);
    if (s.empty())
        return;
    if (s.find(TimeSeparator()) != std::string::npos) {
        int32_t seconds = 0;
        StringToTime(text, &seconds);
        b->kind = EntryBound::kTime;
        b->SetReal(double(seconds));
        return;
    }
    DateRecord d;
    StringToDate(text, &d);
    if (d.year != 0 && IsValidCalendarDate(d)) {
        b->kind = EntryBound::kDate;
        std::memcpy(b->value, &d, sizeof d);
        return;
    }
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The number must use up the whole text: "12.5" is accepted, "12.5 kg" is not. Overflow to
    // infinity is refused as well.
    if (end && end != s.c_str() && *end == 0 && std::isfinite(v)) {
        b->kind = EntryBound::kReal;
        b->SetReal(v);
    }
}

// Measures in the current port when it has a surface, otherwise in a small temporary one. The
// height is ascent, descent and leading plus one, so 9, 2 and 1 give 13.
int16_t MeasureLineHeight(int16_t font, int16_t size, int16_t style)
{
    TbPort* port = TbPortCurrent();
    TbPort scratch;
    const bool own = !port || !port->surface;
    if (own)
        TbPortOpenSized(&scratch, 8, 8);
    TbPort* measured = own ? &scratch : port;
    // The text settings are saved because the measuring changes them in a port that others may be
    // drawing in; they are put back as soon as the metrics are known.
    const int16_t oldFont = measured->textFont, oldSize = measured->textSize;
    const uint8_t oldFace = measured->textFace;
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(uint8_t(style));
    TbFontInfo info;
    TbFontGetMetrics(&info);
    TbTextSetFont(oldFont);
    TbTextSetSize(oldSize);
    TbTextSetStyle(oldFace);
    if (own) {
        // The temporary port is local to this function, so the former port is made current again
        // before it goes out of scope.
        TbPortClose(&scratch);
        TbPortSetCurrent(port);
    }
    return int16_t(info.ascent + info.descent + info.leading + 1);
}

// ---- Text attributes

int16_t EditableObject::GetLineHeight() const
{
    return fStyleSheet != -1 ? StyleSheetLineHeight(fStyleSheet) : MeasureLineHeight(fFont, fSize, fStyle);
}

void EditableObject::SetFont(int16_t font)
{
    fFont = font;
    fStyleSheet = -1;
    RefitHeight();
}

// With a style sheet the font and size are the sheet's, while the face combines the sheet's bits
// with the object's own. If the sheet cannot be found, the object's own values stand.
void EditableObject::ShownFont(int16_t* font, int16_t* size, int16_t* style) const
{
    *font = fFont;
    *size = fSize;
    *style = fStyle;
    int16_t f = 1, sz = 0;
    uint8_t face = 0;
    if (fStyleSheet != -1 && GetStyleSheetFont(fStyleSheet, &f, &sz, &face)) {
        *font = f;
        *size = sz;
        *style = int16_t(face | fStyle);
    }
}

void EditableObject::SetTextAttributes(int16_t font, int16_t justification, int16_t size, int16_t style)
{
    fFont = font;
    fJustification = justification;
    fSize = size;
    fStyle = style;
    // The style sheet has to be cleared before the height is measured, because GetLineHeight would
    // otherwise answer for the sheet and not for the new font.
    fStyleSheet = -1;
    fLineHeight = GetLineHeight();
    RefitHeight();
}

// Lets ConstrainSize adjust the present size and applies just the height, by moving the bottom
// edge; top, left and right stay where they are.
void EditableObject::RefitHeight()
{
    int16_t width = int16_t(fBounds.right - fBounds.left), height = int16_t(fBounds.bottom - fBounds.top);
    ConstrainSize(&width, &height);
    fBounds.bottom = int16_t(fBounds.top + height);
}

void EditableObject::ScaleBy(int16_t percent, bool flag)
{
    LayoutObject::ScaleBy(percent, flag);
    if (fStyleSheet == -1 && percent > 0) {
        // The product is computed in 32 bits and rounded down: size 9 at 150 percent is 1350 / 100
        // = 13. The lower limit keeps a strong reduction from reaching size 0, as 9 at 10 percent
        // would.
        fSize = int16_t(std::clamp<int32_t>(int32_t(fSize) * percent / 100, 1, 0x7FFF));
        fLineHeight = GetLineHeight();
    }
}

bool EditableObject::GetFillPattern(uint8_t pattern[8], bool* filled) const
{
    std::memset(pattern, 0, 8);
    *filled = fTransparent == 0;
    return true;
}

// Both reference numbers are cleared before the lookup, so a tip that the manager does not know
// keeps no numbers from the tip before it.
void EditableObject::SetTipId(int16_t id)
{
    fTipId = id;
    fTipA = fTipB = 0;
    if (id == 0)
        return;
    if (DesignTipsManager* tips = TheDesignTipsManager()) {
        int16_t list = 0, item = 0;
        if (tips->GetTipStringReference(id, &list, &item)) {
            fTipA = list;
            fTipB = item;
        }
    }
}

std::u16string EditableObject::GetSourceName() const
{
    return Units(std::string(reinterpret_cast<const char*>(fName + 1), std::min<uint8_t>(fName[0], 31)));
}

// The title is a prefix from the string list followed by the object's name. It is empty when the
// object has no method, and ShowMethodTitle then leaves the window's title alone.
std::u16string EditableObject::MethodTitle() const
{
    if (fMethodNumber == 0)
        return std::u16string();
    uint8_t head[256] = { 0 };
    TbStringListGetItem(head, 36, 9);
    return Units(StringOf(head)) + GetSourceName();
}

void EditableObject::ShowMethodTitle(VWindow& window) const
{
    const std::u16string title = MethodTitle();
    if (title.empty())
        return;
    VStr<255> text;
    text.FromUniChars(title.data(), 0, int32_t(std::min<size_t>(title.size(), 255)));
    window.SetText(text);
}

void EditableObject::RefreshMethodTitle() const
{
    if (fMethodNumber == 0)
        return;
    if (MethodEditor* window = FindMethodEditor(fMethodNumber))
        ShowMethodTitle(*window);
}

// Draws picture id at the given place and reports its width. False means that nothing was drawn
// and *width is unchanged, so callers advance just after a success.
bool objpaint::DrawBadge(VPainter& painter, int16_t id, int32_t x, int32_t y, int32_t* width)
{
    Handle h = TbPictureLoad(id);
    const int32_t size = h && *h ? TbHandleGetSize(h) : 0;
    // A picture's size word and frame rectangle take 10 bytes by themselves, so a block no longer
    // than that has nothing to draw. A null handle counts as size 0.
    if (size <= 10)
        return false;
    VPicture picture(*h, size, kImagePict);
    picture.x = x;
    picture.y = y;
    picture.width = picture.width > 0 ? picture.width : kObjectMarkerSize;
    picture.height = picture.height > 0 ? picture.height : kObjectMarkerSize;
    painter.DrawPicture(picture, 1.0);
    *width = picture.width;
    return true;
}

bool objpaint::DrawEntryOrderBadge(VPainter& painter, int32_t x, int32_t y, int32_t number, int32_t* width)
{
    if (number < 1)
        return false;
    const std::string digits = std::to_string(number);
    int32_t w = 0;
    // The background is chosen by the number of digits, from 444 for one digit to 447 for four or
    // more; 12 gets picture 445.
    if (!DrawBadge(painter, int16_t(443 + std::min<size_t>(digits.size(), 4)), x, y, &w))
        return false;
    VStr<16> text;
    text.AppendEncodedBytes(digits.data(), int32_t(digits.size()), kCharSetMac);
    UseFont(painter, 1, 9, 0);
    painter.SetTextRGB(255, 255, 255);
    const int16_t mode = painter.SetTextMode(1);
    painter.DrawTextInBox(text, 1, 1, VRect(x, y, w, kObjectMarkerSize), false);
    painter.SetTextMode(mode);
    // The text mode is put back to what it was, but the colour is set to black whatever it was
    // before.
    painter.SetTextRGB(0, 0, 0);
    *width = w;
    return true;
}

// Each option bit allows one marker, drawn when the object also has the matching setting. The
// markers line up from the left in a fixed order, one unit apart, and one whose picture cannot be
// drawn takes no space.
void EditableObject::DrawMarkers(VPainter& painter, int32_t x, int32_t y, int32_t width, int32_t options,
                                 int32_t entryOrder) const
{
    auto badge = [&](int16_t id, int32_t at, int32_t* drawnWidth) { return objpaint::DrawBadge(painter, id, at, y, drawnWidth); };
    int32_t at = x, w = 0;
    if ((options & 1) && fMethodNumber != 0 && badge(440, at, &w))
        at += w + 1;
    if ((options & 2) && fTipId != 0 && badge(430, at, &w))
        at += w + 1;
    if ((options & 4) && objpaint::DrawEntryOrderBadge(painter, at, y, entryOrder, &w))
        at += w + 1;
    uint8_t filter[256] = { 0 };
    if ((options & 128) && GetEntryFilter(filter) && badge(442, at, &w))
        at += w + 1;
    // The style sheet marker sits at the right end instead. In an object narrower than the marker
    // it starts at the left edge, where it may cover others.
    if ((options & 64) && fStyleSheet != -1)
        badge(439, x + std::max<int32_t>(width - kObjectMarkerSize, 0), &w);
}

void EditableObject::SetSize(int16_t points)
{
    // The old line height must be taken before the size and style sheet change, as it tells how
    // many lines the box holds now.
    const int16_t e = GetLineHeight();
    fSize = points;
    fStyleSheet = -1;
    const int16_t h = GetLineHeight();
    const int32_t d = fBounds.bottom - fBounds.top;
    // Keeps the number of whole lines and the leftover space: a box 40 high with lines going from
    // 12 to 15 holds 3 lines and 4 over, so it becomes 3 * 15 + 4 = 49.
    if (e > 0 && d > 0)
        fBounds.bottom = int16_t(fBounds.top + (d / e) * h + d % e);
    fLineHeight = h;
    RefitHeight();
}

void EditableObject::SetStyleSheet(int16_t id)
{
    // Without a former sheet the current line height is measured from the object's own font,
    // before that is overwritten. With one, the height stored when it was set is used.
    if (fStyleSheet == -1)
        fLineHeight = GetLineHeight();
    fStyleSheet = id;
    int16_t font = 1, size = 0;
    uint8_t face = 0;
    // The sheet's font values are copied into the object too, so it keeps that look when the sheet
    // is later detached.
    if (GetStyleSheetFont(id, &font, &size, &face)) {
        fFont = font;
        fSize = size;
        fStyle = face;
    }
    const int16_t h = StyleSheetLineHeight(id);
    const int16_t e = fLineHeight;
    // Only text boxes are resized by lines: 30 high with lines going from 12 to 14 gives 2 * 14 +
    // 6 = 34. The test of e also guards the division.
    if (h != e && IsTextBox() && e > 0) {
        const int32_t d = fBounds.bottom - fBounds.top;
        fBounds.bottom = int16_t(fBounds.top + h * (d / e) + d % e);
    }
    fLineHeight = h;
    RefitHeight();
}

// ---- Entry settings accessors

void EditableObject::SetEntryFilter(ConstStringPtr text)
{
    // Copies the length byte and the text. The getter does the same in reverse, so its output
    // buffer needs room for 256 bytes.
    if (EntryAttributes* a = EditAttributes())
        std::memcpy(a->entryFilter, text, size_t(text[0]) + 1);
}

bool EditableObject::GetEntryFilter(StringPtr out) const
{
    out[0] = 0;
    const EntryAttributes* a = AttributesOf(fAttributes);
    if (!a || a->entryFilter[0] == 0)
        return false;
    std::memcpy(out, a->entryFilter, size_t(a->entryFilter[0]) + 1);
    return true;
}

void EditableObject::SetChoiceList(int16_t n)
{
    if (EntryAttributes* a = EditAttributes()) {
        // The number and its switch are set together, because GetChoiceList and the runtime block
        // ignore the number while the switch is 0.
        a->choiceList = n;
        a->choiceListSet = n != -1 ? 1 : 0;
    }
}

void EditableObject::SetRequiredList(int16_t n)
{
    if (EntryAttributes* a = EditAttributes())
        a->requiredList = n;
}

void EditableObject::SetExcludedList(int16_t n)
{
    if (EntryAttributes* a = EditAttributes())
        a->excludedList = n;
}

int16_t EditableObject::GetChoiceList() const
{
    const EntryAttributes* a = AttributesOf(fAttributes);
    return a && a->choiceListSet ? a->choiceList : int16_t(-1);
}

int16_t EditableObject::GetRequiredList() const
{
    const EntryAttributes* a = AttributesOf(fAttributes);
    return a ? a->requiredList : int16_t(-1);
}

int16_t EditableObject::GetExcludedList() const
{
    const EntryAttributes* a = AttributesOf(fAttributes);
    return a ? a->excludedList : int16_t(-1);
}

void EditableObject::SetDefaultValueText(ConstStringPtr text)
{
    if (EntryAttributes* a = EditAttributes()) {
        std::memset(a->defaultValue, 0, sizeof a->defaultValue);
        // Cut to 30 characters, the limit that reading the chunk and building the runtime block
        // also apply.
        PutPascal(a->defaultValue, StringOf(text), 30);
    }
}

bool EditableObject::GetDefaultValueText(StringPtr out) const
{
    out[0] = 0;
    const EntryAttributes* a = AttributesOf(fAttributes);
    if (!a || a->defaultValue[0] == 0)
        return false;
    PutPascal(out, StringOf(a->defaultValue), 30);
    return true;
}

void EditableObject::SetMinimumText(ConstStringPtr text)
{
    if (EntryAttributes* a = EditAttributes())
        TextToEntryBound(text, &a->minimum);
}

void EditableObject::SetMaximumText(ConstStringPtr text)
{
    if (EntryAttributes* a = EditAttributes())
        TextToEntryBound(text, &a->maximum);
}

// The result tells whether there is text to show, so a bound that EntryBoundToText renders as
// empty counts as none.
bool EditableObject::GetMinimumText(StringPtr out) const
{
    out[0] = 0;
    if (const EntryAttributes* a = AttributesOf(fAttributes))
        EntryBoundToText(a->minimum, out);
    return out[0] != 0;
}

bool EditableObject::GetMaximumText(StringPtr out) const
{
    out[0] = 0;
    if (const EntryAttributes* a = AttributesOf(fAttributes))
        EntryBoundToText(a->maximum, out);
    return out[0] != 0;
}

void EditableObject::SetEnterableByte(bool on)
{
    if (EntryAttributes* a = EditAttributes())
        a->enterable = on ? 1 : 0;
}

bool EditableObject::GetEnterableByte() const
{
    const EntryAttributes* a = AttributesOf(fAttributes);
    // No settings block means enterable, in agreement with the default of 1.
    return !a || a->enterable != 0;
}

void EditableObject::SetAttributeOptionA(bool on)
{
    if (EntryAttributes* a = EditAttributes())
        a->optionA = on ? 1 : 0;
    // The option is kept in two places, the settings block and the object itself, and they go to
    // different chunks of the file. Both have to be set together.
    fTextOption = on ? 1 : 0;
}

void EditableObject::SetAttributeOptionB(bool on)
{
    if (EntryAttributes* a = EditAttributes())
        a->optionB = on ? 1 : 0;
}

void EditableObject::SetAttributeOptionF(bool on)
{
    if (EntryAttributes* a = EditAttributes())
        a->optionF = on ? 1 : 0;
}

// ---- Properties

bool EditableObject::GetFormatText(StringPtr out) const
{
    std::memcpy(out, fFormat, size_t(fFormat[0]) + 1);
    return fFormat[0] != 0;
}

uint8_t EditableObject::GetBoolProperty(int32_t id) const
{
    const int16_t kind = GetClassKind();
    switch (id) {
    case 227:
        if (kind == 18)
            return (GetPropertyItemNumber(4) & 64) != 0 ? 1 : 0;
        if (kind == 29)
            return (GetPropertyItemNumber(6) & 64) != 0 ? 1 : 0;
        return fTransparent;
    case 238: return fVerticalBar;
    case 247: return fEntryA;
    case 248: return fEntryB;
    case 249: return fEntryC;
    case 250: return fEntryD;
    // The byte is stored inverted with respect to the property; SetBoolProperty inverts it again
    // on the way in.
    case 260: return fEntryE ? 0 : 1;
    case 270: return GetEnterableByte() ? 1 : 0;
    case 271: { const EntryAttributes* a = AttributesOf(fAttributes); return a ? a->optionB : 0; }
    case 272: { const EntryAttributes* a = AttributesOf(fAttributes); return a ? a->optionA : 0; }
    case 436: return fHorizontalBar;
    case 462: { const EntryAttributes* a = AttributesOf(fAttributes); return a ? a->optionF : 0; }
    case 515: return fEntryF;
    case 516: return fEntryG;
    default: return 0;
    }
}

// Unknown ids return without doing anything. The others end by dropping a settings block that has
// gone back to its defaults.
void EditableObject::SetBoolProperty(int32_t id, bool on)
{
    const uint8_t b = on ? 1 : 0;
    const int16_t kind = GetClassKind();
    switch (id) {
    case 227:
        if (kind == 18) {
            int32_t v = GetPropertyItemNumber(4);
            // A missing item reads as -1, with its bits set, so it is taken as 0 before bits are
            // changed.
            v = v < 0 ? 0 : v;
            // Switches bit 64 and clears bits 4 and 8 in either case. A value of 5 switched on
            // becomes 69 and then 65; switched off it becomes 1.
            v = (on ? v | 64 : v & ~64) & ~12;
            SetPropertyItemNumber(v, 4, 5);
        } else if (kind == 29) {
            SetPropertyItemNumber(on ? 64 : 0, 6, 6);
        } else {
            fTransparent = b;
        }
        break;
    // A scroll bar excludes transparency, so switching one on clears it. DataKindApplicability
    // follows the same rule for property 227.
    case 238: fVerticalBar = b; if (on) fTransparent = 0; break;
    case 247: fEntryA = b; break;
    case 248: fEntryB = b; break;
    case 249: fEntryC = b; break;
    case 250: fEntryD = b; break;
    case 260: fEntryE = on ? 0 : 1; break;
    case 270:
        SetEnterableByte(on);
        // Kinds that have no property 247 of their own let fEntryA follow the enterable setting.
        if (!KindHasProperty(kind, 247))
            fEntryA = b;
        break;
    case 271: SetAttributeOptionB(on); break;
    case 272: SetAttributeOptionA(on); break;
    case 436: fHorizontalBar = b; if (on) fTransparent = 0; break;
    case 462: SetAttributeOptionF(on); break;
    case 515: fEntryF = b; break;
    case 516: fEntryG = b; break;
    default: return;
    }
    DropDefaultEntryAttributes();
}

int32_t EditableObject::IsPropertyApplicable(int32_t id) const
{
    switch (id) {
    case 221: return 0;
    case 222: return fTransparent ? -1 : 1;
    case 248:
        // Where a kind has property 270, that setting alone decides. Otherwise fEntryA must be on
        // and the object enterable.
        if (KindHasProperty(GetClassKind(), 270))
            return GetEnterableByte() ? 1 : -1;
        return fEntryA && IsEnterable() ? 1 : -1;
    case 517: return 1;
    default: return 1;
    }
}

// Answers 1, 0 or -1 for a property from the kind of object, the kind of data and the present
// settings. The format items are read just for the kinds that use them and are 0 for the rest.
int32_t EditableObject::DataKindApplicability(int32_t id) const
{
    const int16_t k = GetClassKind();
    const uint8_t d = GetDataKind();
    const bool bevel = k == 15 || k == 21 || k == 23;
    const bool range = k >= 32 && k <= 34;
    const int32_t item5 = range ? GetPropertyItemNumber(5) : 0;
    const int32_t item7 = bevel ? GetPropertyItemNumber(7) : 0;
    const bool enterable = IsEnterable() && GetEnterableByte();
    switch (id) {
    case 170: return d == 0 ? 1 : -1;
    case 171:
        if (range)
            return item5 > 0 && (item5 & 2) ? 1 : -1;
        return d == 1 || d == 8 || d == 9 ? 1 : 0;
    case 172: return d == 4 ? 1 : -1;
    case 173: return d == 11 ? 1 : -1;
    case 176: return d == 3 ? 1 : -1;
    case 227:
        if (d == 2)
            return fVerticalBar || fHorizontalBar ? -1 : 1;
        if (d == 3)
            return k == 29 ? 1 : -1;
        return 1;
    case 230: case 231: case 232: case 233: case 234: case 235: case 236: case 237:
        if (range)
            return item5 > 0 && (item5 & 2) ? 1 : -1;
        if (d == 3 || d == 5 || d == 7 || d == 10 || d >= 12)
            return 0;
        return id == 236 && k == 28 && fLookNumber == 4 ? -1 : 1;
    case 238: case 436: return d == 2 ? 1 : -1;
    case 242: return bevel && item7 == 1 ? -1 : 1;
    case 260: {
        if (d == 2)
            return 1;
        if (d == 3) {
            const int16_t f = GetPictureFormatNumber();
            return f == 1 || f == 3 || f == 4 ? 1 : -1;
        }
        return 0;
    }
    case 272:
        if (d != 0 && d != 2)
            return 0;
        return enterable ? 1 : -1;
    case 271: case 273: case 274: case 275: case 276: case 277: case 278: case 279: {
        if (d == 3 || d == 5 || d == 6)
            return 0;
        // For these kinds property 277 applies even when the object is not enterable, so the test
        // has to precede the next one.
        if (id == 277 && (k == 25 || k == 27 || k == 28 || k == 30 || k == 31))
            return 1;
        if (!enterable)
            return -1;
        return (id == 275 || id == 276) && (d == 0 || d == 2) ? -1 : 1;
    }
    case 408: return bevel ? (GetPropertyItemNumber(11) != 0 ? 1 : -1) : 0;
    case 409: case 500: return bevel ? 1 : 0;
    case 499: case 501: case 502: case 503: case 504: case 505: case 506: case 507: case 508: case 509:
        if (!bevel)
            return 0;
        if (item7 == 1)
            return -1;
        // Within this group 503, 504 and those from 507 up also need item 7 to be 4. With item 7
        // at 2, property 505 gives 1 and 507 gives -1.
        if ((id == 503 || id == 504 || id >= 507) && item7 != 4)
            return -1;
        return 1;
    case 513:
        if (!bevel)
            return -1;
        return item7 == 1 || item7 == 2 || item7 == 4 || item7 == 5 || item7 == 6 ? -1 : 1;
    case 515: case 516: return 0;
    default: return 1;
    }
}

bool EditableObject::GetProperty(int32_t id, LayoutPropertyValue* v)
{
    uint8_t text[256] = { 0 };
    auto setText = [&](ConstStringPtr p) { v->text = Units(StringOf(p)); };
    const int16_t kind = GetClassKind();
    // Ids 370 to 414 are bits of the script flags, counted from 370, so 377 is bit 7. The three
    // ids left out reach the switch and are reported as unknown.
    if (id >= 370 && id <= 414 && id != 372 && id != 379 && id != 410) {
        v->number = (ScriptFlags() >> (id - 370)) & 1 ? 1 : 0;
        return true;
    }
    switch (id) {
    case 170: case 202: case 242:
        GetFormatText(text);
        setText(text);
        return true;
    case 171:
        if (kind >= 32 && kind <= 34)
            GetPropertyItem(text, 6);
        else
            GetFormatText(text);
        setText(text);
        return true;
    // Looks 0 and 7 are choices 1 and 3, and whatever else is shown as choice 2. Choosing 2 stores
    // look 6, so setting it again can replace another look.
    case 181: v->number = fLookNumber == 0 ? 1 : fLookNumber == 7 ? 3 : 2; return true;
    // Choice 1 is look 0, choice 2 is look -1, and the looks from 1 up follow two places later:
    // look 3 is choice 5. SetProperty undoes exactly this shift.
    case 220: v->number = fLookNumber == 0 ? 1 : fLookNumber == -1 ? 2 : fLookNumber + 2; return true;
    case 172: v->number = GetDateFormatNumber(); return true;
    case 173: v->number = GetTimeFormatNumber(); return true;
    case 176: v->number = GetPictureFormatNumber(); return true;
    case 174: case 175:
        GetPropertyItem(text, id - 173);
        setText(text);
        return true;
    case 230: v->number = fStyleSheet; return true;
    case 232: v->number = fSize; return true;
    case 233: v->number = (fStyle & 1) ? 1 : 0; return true;
    case 234: v->number = (fStyle & 2) ? 1 : 0; return true;
    case 235: v->number = (fStyle & 4) ? 1 : 0; return true;
    case 237: case 420:
        // Turns the justification code into a choice from 1 to 4, with 1 for codes that are not
        // listed. The table in SetProperty is the inverse.
        v->number = fJustification == 8 ? 2 : fJustification == 11 ? 3 : fJustification == 9 ? 4 : 1;
        return true;
    case 246: v->number = fTipId; return true;
    case 231: {
        uint8_t name[256] = { 0 };
        TbFontGetName(fFont, name);
        v->number = fFont;
        setText(name);
        return true;
    }
    case 227: case 238: case 247: case 248: case 249: case 250: case 260: case 271: case 272: case 436: case 462:
    case 515: case 516:
        v->number = GetBoolProperty(id);
        return true;
    case 270: v->number = GetBoolProperty(270); return true;
    case 273: GetEntryFilter(text); setText(text); return true;
    case 274: GetDefaultValueText(text); setText(text); return true;
    case 275: GetMinimumText(text); setText(text); return true;
    case 276: GetMaximumText(text); setText(text); return true;
    case 277: v->number = GetChoiceList(); return true;
    case 278: v->number = GetRequiredList(); return true;
    case 279: v->number = GetExcludedList(); return true;
    case 283: {
        const auto& codes = DialectCodes();
        // The value is the code's position counted from 1; a code that is not in the list shows as
        // the first.
        v->number = 1;
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == fDialect)
                v->number = int32_t(i + 1);
        return true;
    }
    default: return false;
    }
}

// Returns false for an unknown id or an invalid look and then leaves *refreshList and *redraw
// unwritten, so the caller must not rely on them. Otherwise they tell whether the property list
// must be shown anew and the object redrawn.
bool EditableObject::SetProperty(int32_t id, const LayoutPropertyValue& v, bool* refreshList, bool* redraw)
{
    uint8_t text[256] = { 0 };
    PutPascal(text, Bytes8(v.text));
    const int16_t kind = GetClassKind();
    bool L = false, R = false;
    if (id >= 370 && id <= 414) {
        if (v.toggle) {
            // A toggle switches the whole flag set on or off, and the list is refreshed since its
            // other rows change too.
            SetScriptFlags(v.number == 1 ? ~uint64_t(0) : 0);
            L = true;
        } else {
            // The 1 must be 64 bits wide before the shift, as id 414 is bit 44.
            const uint64_t bit = uint64_t(1) << (id - 370);
            SetScriptFlags(v.number == 1 ? ScriptFlags() | bit : ScriptFlags() & ~bit);
        }
        *refreshList = L;
        *redraw = false;
        return true;
    }
    switch (id) {
    case 170: case 202: case 242:
        // In these kinds the text is just the first of up to 12 format items, so the others must
        // be kept; elsewhere it is the whole format.
        if (kind == 15 || kind == 21 || kind == 23)
            SetPropertyItem(text, 1, 12);
        else
            SetDisplayFormat(StringOf(text));
        R = true;
        L = id == 202;
        break;
    case 171:
        if (kind >= 32 && kind <= 34) {
            SetPropertyItem(text, 6, 6);
            L = true;
        } else {
            SetDisplayFormat(StringOf(text));
        }
        R = true;
        break;
    case 181: {
        static const int16_t looks[4] = { 0, 0, 6, 7 };
        if (v.number < 1 || v.number > 3)
            return false;
        SetLook(looks[v.number]);
        R = true;
        L = kind == 14;
        break;
    }
    case 220:
        if (v.number < 1)
            return false;
        SetLook(int16_t(v.number == 1 ? 0 : v.number == 2 ? -1 : v.number - 2));
        R = true;
        L = kind == 14;
        break;
    case 172: SetDateFormatNumber(int16_t(v.number)); R = true; break;
    case 173: SetTimeFormatNumber(int16_t(v.number)); R = true; break;
    case 176: SetPictureFormatNumber(int16_t(v.number)); L = true; break;
    case 174: case 175: SetPropertyItem(text, id - 173, 2); R = true; break;
    case 227: SetBoolProperty(227, v.number == 1); L = R = true; break;
    case 232:
        // Read before SetSize, which detaches the style sheet; the list needs refreshing only if
        // there was one to detach. The font case below keeps the same order.
        L = fStyleSheet != -1;
        SetSize(int16_t(v.number));
        R = true;
        break;
    case 233: case 234: case 235: {
        const int16_t bit = int16_t(id == 233 ? 1 : id == 234 ? 2 : 4);
        // The second argument names the one bit to change, so the other style bits stay as they
        // are.
        SetStyle(v.number == 1 ? bit : 0, bit);
        R = true;
        break;
    }
    case 237: case 420: {
        static const int16_t codes[5] = { 0, 0, 8, 11, 9 };
        fJustification = v.number >= 1 && v.number <= 4 ? codes[v.number] : 0;
        R = true;
        break;
    }
    case 238: case 436: SetBoolProperty(id, v.number == 1); L = R = true; break;
    case 247: SetBoolProperty(247, v.number == 1); L = true; break;
    case 248: case 249: case 250: case 271: case 272: case 462: case 515: case 516:
        SetBoolProperty(id, v.number == 1);
        break;
    case 260: SetBoolProperty(260, v.number != 0); break;
    case 231: {
        // The font by its name; an unknown name is the system font's.
        int16_t number = 0;
        TbFontGetNumberByName(text, &number);
        L = fStyleSheet != -1;
        SetFont(number);
        R = true;
        break;
    }
    // The value is a position among the tips rather than a tip id; 0 or less removes the tip.
    case 246: SetTipId(v.number > 0 ? TipNumberAtPosition(v.number) : int16_t(0)); break;
    case 230:
        // Positions start at 2 for the first style sheet, which is index 0. Choice 1 changes
        // nothing in the object.
        if (v.number > 1)
            SetStyleSheet(StyleSheetIdAt(v.number - 2));
        L = R = true;
        break;
    case 277: case 278: case 279: {
        // Choice 1 stands for no list, so choice 2 is the first list. A list number that is not
        // positive is also stored as -1.
        const int16_t n = v.number > 1 ? ChoiceListNumberAt(int16_t(v.number - 1)) : int16_t(-1);
        const int16_t list = n > 0 ? n : int16_t(-1);
        if (id == 277)
            SetChoiceList(list);
        else if (id == 278)
            SetRequiredList(list);
        else
            SetExcludedList(list);
        DropDefaultEntryAttributes();
        break;
    }
    case 270: SetBoolProperty(270, v.number == 1); L = true; break;
    case 273: SetEntryFilter(text); DropDefaultEntryAttributes(); break;
    case 274: SetDefaultValueText(text); DropDefaultEntryAttributes(); break;
    case 275: SetMinimumText(text); DropDefaultEntryAttributes(); break;
    case 276: SetMaximumText(text); DropDefaultEntryAttributes(); break;
    case 283: {
        const auto& codes = DialectCodes();
        // A position outside the list is ignored and the present dialect stays, though the call
        // still succeeds.
        if (v.number >= 1 && size_t(v.number) <= codes.size())
            fDialect = codes[size_t(v.number - 1)];
        break;
    }
    default: return false;
    }
    *refreshList = L;
    *redraw = R;
    return true;
}
