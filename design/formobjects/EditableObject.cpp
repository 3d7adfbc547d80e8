// The common part of fields and variables: entry settings, display format, the head
// of their chunks and what their runtime records share.
#include "design/formobjects/EditableObject.h"

#include "design/formeditor/FormResource.h"
#include "forms/runtime/FormRecords.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

// ---- Bounds and extended reals

double EntryBound::Real() const
{
    double v;
    std::memcpy(&v, value, 8);
    return v;
}

void EntryBound::SetReal(double v) { std::memcpy(value, &v, 8); }

void DoubleToExtended(double v, uint8_t out[10])
{
    std::memset(out, 0, 10);
    if (v == 0 && !std::signbit(v))
        return;
    uint16_t sign = std::signbit(v) ? 0x8000 : 0;
    v = std::fabs(v);
    uint16_t exponent = 0;
    uint64_t mantissa = 0;
    if (std::isinf(v)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (std::isnan(v)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (v != 0) {
        int e = 0;
        const double f = std::frexp(v, &e); // v = f * 2^e, 0.5 <= f < 1
        exponent = uint16_t(e - 1 + 16383);
        mantissa = uint64_t(std::ldexp(f, 64));
    }
    exponent |= sign;
    out[0] = uint8_t(exponent >> 8);
    out[1] = uint8_t(exponent);
    for (int i = 0; i < 8; ++i)
        out[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
}

double ExtendedToDouble(const uint8_t in[10])
{
    const uint16_t se = uint16_t((in[0] << 8) | in[1]);
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | in[2 + i];
    const bool negative = (se & 0x8000) != 0;
    const int exponent = se & 0x7FFF;
    double v;
    if (exponent == 0 && mantissa == 0)
        v = 0;
    else if (exponent == 0x7FFF)
        v = (mantissa << 1) == 0 ? HUGE_VAL : NAN;
    else
        v = std::ldexp(double(mantissa), exponent - 16383 - 63);
    return negative ? -v : v;
}

// ---- Entry settings

Handle NewEntryAttributes()
{
    Handle h = TbHandleNewZeroed(int32_t(sizeof(EntryAttributes)));
    if (h)
        new (*h) EntryAttributes();
    return h;
}

bool IsDefaultEntryAttributes(const EntryAttributes& a)
{
    return a.choiceList == -1 && a.requiredList == -1 && a.excludedList == -1 && a.choiceListSet == 0 &&
           a.optionB == 0 && a.optionC == 0 && a.optionE == 0 && a.defaultValue[0] == 0 && a.entryFilter[0] == 0 &&
           a.minimum.kind == EntryBound::kNone && a.maximum.kind == EntryBound::kNone && a.enterable == 1;
}

namespace {

int32_t WriteBound(IFFContext* c, const EntryBound& b)
{
    uint8_t bytes[12] = { b.kind, 0 };
    if (b.kind == EntryBound::kReal || b.kind == EntryBound::kTime)
        DoubleToExtended(b.Real(), bytes + 2);
    else
        std::memcpy(bytes + 2, b.value, 10);
    return IFFWriteBytes(c, bytes, 12);
}

int32_t ReadBound(IFFContext* c, EntryBound* b)
{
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
    if (b->kind == EntryBound::kReal || b->kind == EntryBound::kTime)
        b->SetReal(ExtendedToDouble(value));
    else
        std::memcpy(b->value, value, 10);
    return 0;
}

} // namespace

int32_t WriteObjectAttributesChunk(IFFContext* c, const EntryAttributes& a)
{
    int32_t r = IFFBeginChunk(c, MakeOSType('S', 'A', 'T', 'T'), kIFFSizeUnknown);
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
    go(IFFWrite8(c, a.entryFilter[0]));
    go(IFFEndChunk(c));
    return r;
}

Handle ReadObjectAttributesChunk(IFFContext* c, int32_t* result)
{
    Handle h = NewEntryAttributes();
    if (!h) {
        *result = kFormOutOfMemory;
        return nullptr;
    }
    EntryAttributes& a = *reinterpret_cast<EntryAttributes*>(*h);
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

Handle MakeRuntimeEntryProperties(Handle attributes, bool verticalBar, bool horizontalBar)
{
    const EntryAttributes* a = AttributesOf(attributes);
    if (!a && !verticalBar && !horizontalBar)
        return nullptr;
    using namespace formrec;
    Handle h = TbHandleNewZeroed(kEntryPropertiesSize);
    if (!h)
        return nullptr;
    EntryAttributes defaults;
    if (!a)
        a = &defaults;
    SetWord(h, kEntryChoiceListOffset, a->choiceListSet ? a->choiceList : int16_t(-1));
    SetByte(h, kEntryHasChoiceListOffset, a->choiceListSet);
    SetByte(h, kEntryVerticalBarOffset, verticalBar ? 1 : a->optionC);
    SetByte(h, kEntryEnabledOffset, a->enterable);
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
        TbHandleSetSize(h, kEntryPropertiesWithBounds);
        if (TbMemErrorGet() != noErr || TbHandleGetSize(h) < kEntryPropertiesWithBounds) {
            TbHandleDispose(h);
            return nullptr;
        }
        std::memset(*h + kEntryPropertiesSize, 0, size_t(kEntryPropertiesWithBounds - kEntryPropertiesSize));
        for (const auto& [bound, at] : { std::pair<const EntryBound*, int32_t> { &a->minimum, kEntryLowerBoundOffset },
                                         std::pair<const EntryBound*, int32_t> { &a->maximum, kEntryUpperBoundOffset } }) {
            if (!limited(*bound))
                continue;
            const int16_t kind = bound->kind;
            std::memcpy(*h + at, &kind, 2);
            std::memcpy(*h + at + 2, bound->value, 8);
        }
    }
    return h;
}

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

void EditableObject::SetAttributes(Handle h)
{
    if (h != fAttributes && fAttributes)
        TbHandleDispose(fAttributes);
    fAttributes = h;
    DropDefaultEntryAttributes();
}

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

void EditableObject::SetDisplayFormat(const std::string& s)
{
    const size_t n = s.size() > 255 ? 255 : s.size();
    std::memset(fFormat, 0, sizeof fFormat);
    fFormat[0] = uint8_t(n);
    std::memcpy(fFormat + 1, s.data(), n);
}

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
    if (r == 0 && (fFormat[0] & 1) == 0)
        r = IFFWrite8(c, 0);
    AddFontToTable(state, fFont);
    return r;
}

int32_t EditableObject::ReadCommonChunk(FormChunkState* s, IFFContext* c)
{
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
    fFormat[0] = length;
    if ((length & 1) == 0)
        r = IFFSkipBytes(c, 1);
    return r;
}

int32_t EditableObject::WriteEntryFlags(IFFContext* c) const
{
    const uint8_t b = uint8_t((fEntryA ? 1 : 0) | (fEntryB ? 2 : 0) | (fEntryC ? 4 : 0) | (fEntryD ? 8 : 0));
    return IFFWrite8(c, b);
}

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

void PutDragSettingsInRecord(Handle record, int32_t offset, const std::vector<uint8_t>& fDragSettings)
{
    if (fDragSettings.empty() || !record)
        return;
    if (formrec::Size(record) < offset + 4) {
        TbHandleSetSize(record, offset + 4);
        if (formrec::Size(record) < offset + 4)
            return;
        formrec::SetLong(record, offset, 0);
    }
    if (Handle old = formrec::HandleInRecord(record, offset, 0))
        TbHandleDispose(old);
    Handle h = TbHandleNew(int32_t(fDragSettings.size()));
    if (!h) {
        formrec::SetLong(record, offset, 0);
        return;
    }
    std::memcpy(*h, fDragSettings.data(), fDragSettings.size());
    formrec::SetLong(record, offset, TbHandleTo32(h));
}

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
    fLookNumber = int16_t(look & 0xFFFF);
    if (!more() || (r = ReadName(c)) != 0 || !more())
        return r;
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

void EditableObject::FillControlRecord(Handle h, const formrec::ControlOffsets& at) const
{
    using namespace formrec;
    SetByte(h, at.justification, uint8_t(fJustification));
    SetByte(h, at.style, uint8_t(fStyle));
    SetWord(h, at.fontSize, fSize);
    SetByte(h, at.editorOption, fTextOption);
    const int16_t tips[3] = { fTipId, fTipA, fTipB };
    if (at.tips + 6 <= Size(h))
        std::memcpy(*h + at.tips, tips, 6);
    SetByte(h, at.focusable, fEntryA);
    SetByte(h, at.tabStop, fEntryB);
    SetLong(h, at.frameStyle, uint32_t(fAppearance > 0 ? fAppearance : 0));
    const int32_t n = at.text + 256 <= Size(h) ? fFormat[0] : 0;
    std::memcpy(*h + at.text, fFormat, size_t(n) + 1);
    if (Handle props = MakeRuntimeEntryProperties(fAttributes, fVerticalBar != 0, fHorizontalBar != 0))
        SetLong(h, at.entryProperties, TbHandleTo32(props));
}
