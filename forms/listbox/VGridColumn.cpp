/*
 * Implements list box grid columns with their headers, fonts, formats, row colours and cell
 * controls, including copying, saving and loading. Font and format objects are optional, and the
 * GetEffective methods fall back on shared application defaults when a column or header has none.
 * Settings that decide which control a cell shows lead to BuildControl, while RefreshControl
 * catches a later change in the bound variable's kind. Saving has two separate layouts: a plain
 * stream, whose fields must be read in exactly the written order, and IFF chunks, whose remaining
 * length lets trailing groups be absent. A header's sort value is mirrored in a language variable,
 * with a stamp that tells whether the variable has changed since it was last looked at.
 */
#include "forms/listbox/VGridColumn.h"

#include "forms/listbox/VGridControls.h"
#include "forms/listbox/VGridView.h"

#include "forms/lists/ChoiceLists.h"
#include "forms/runtime/StyleSheets.h"
#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/files/VIFFFile.h"
#include "framework/files/VStream.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/Variables.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// ---- Chunk fields, in the writer's order; the first error is kept.

struct ChunkOut {
    // A method makes one of these as a local for one chunk. r takes the result of IFFBeginChunk,
    // the field calls then follow without checks, and IFFEndChunk is called only while r is still
    // 0. After a failure the remaining calls do nothing.
    IFFContext* c;
    int32_t r = 0;

    void Bytes(const void* p, int32_t n)
    {
        if (r == 0)
            r = IFFWriteBytes(c, p, n);
    }
    void U8(uint8_t v) { Bytes(&v, 1); }
    // The value's bytes are passed on as they lie in memory, in the byte order of the running
    // machine.
    void I16(int16_t v) { Bytes(&v, 2); }
    void I32(int32_t v) { Bytes(&v, 4); }
    void Text(const std::u16string& s)
    {
        if (r == 0)
            r = IFFWriteUniString(c, s);
    }
};

// Reads the fields of a chunk; a field is changed only when it was read whole.
struct ChunkIn {
    IFFContext* c;
    int32_t r = 0;

    // Whether an optional group follows.
    bool More() const { return r == 0 && IFFChunkBytesLeft(c) > 0; }
    // The result is true only if this read and those before it worked. A caller can therefore read
    // into a local and adjust the value before storing it, as VGridFont::ReadChunk does with the
    // alignment.
    bool U8(uint8_t& out)
    {
        uint8_t v = 0;
        if (r == 0 && (r = IFFReadBytes(c, &v, 1)) == 0)
            out = v;
        return r == 0;
    }
    bool I16(int16_t& out)
    {
        int16_t v = 0;
        if (r == 0 && (r = IFFReadWords(c, &v, 2)) == 0)
            out = v;
        return r == 0;
    }
    bool I32(int32_t& out)
    {
        int32_t v = 0;
        if (r == 0 && (r = IFFReadLongs(c, &v, 4)) == 0)
            out = v;
        return r == 0;
    }
    bool Text(std::u16string& out, int32_t limit)
    {
        std::u16string v;
        if (r == 0 && (r = IFFReadUniString(c, &v, limit)) == 0)
            out = std::move(v);
        return r == 0;
    }
    void Skip(int32_t n)
    {
        if (r == 0)
            r = IFFSkip(c, n);
    }
};

// ---- Stream texts: the string stream form.

void PutText(VStream* stream, const std::u16string& s)
{
    VText t;
    GridUnitsToString(s, t);
    t.WriteToStream(stream, 0);
}

// Reads one text in the form PutText writes. The stored text is read before it is cut to limit
// units, so the stream position afterwards does not depend on the limit. On an error out keeps its
// old value.
int32_t GetText(VStream* stream, std::u16string& out, int32_t limit)
{
    VText t;
    const int32_t r = t.ReadFromStream(stream, 0);
    // kStringStoredEmpty counts as success and ends in a return of 0. Callers stop at the first
    // nonzero result, so passing it on would leave the fields after an empty text unread.
    if (r != 0 && r != kStringStoredEmpty)
        return r;
    std::u16string units;
    // Character positions start at 1. With a limit of 3 and a text of 5 units, positions 1 to 3
    // are kept.
    const int32_t n = std::min(t.GetLength(), limit);
    for (int32_t i = 1; i <= n; ++i)
        units.push_back(t.GetUniCharAt(i));
    out = std::move(units);
    return 0;
}

std::u16string Units(const VString& s)
{
    std::u16string units;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        units.push_back(s.GetUniCharAt(i));
    return units;
}

// The Pascal name and the scope a header's variable field resolves to.
int32_t ResolveName(const std::u16string& name, int32_t scope, uint8_t* pascal)
{
    VText t;
    GridUnitsToString(name, t);
    return VEngine::ClassifyVariableName(pascal, t, scope);
}

uint8_t ScopeOf(int32_t scope)
{
    // Local and interprocess scopes pass through; every other value, an unset scope included, is
    // looked up as process.
    return scope == kGridScopeLocal || scope == kGridScopeInterprocess ? uint8_t(scope) : uint8_t(kScopeProcess);
}

} // namespace

// ---- Fonts

void VGridFont::CopyParts(const VGridFont& source, int32_t mask)
{
    // Parts outside the mask keep their present values, which is what lets SetFont change a single
    // attribute.
    if (mask & kGridFontStyleSheet)
        styleSheet = source.styleSheet;
    if (mask & kGridFontNumber)
        fontNumber = source.fontNumber;
    if (mask & kGridFontSize)
        size = source.size;
    const struct {
        int32_t part;
        uint8_t bit;
    } bits[] = { { kGridFontBold, 1 }, { kGridFontItalic, 2 }, { kGridFontUnderline, 4 } };
    for (const auto& b : bits)
        if (mask & b.part)
            style = uint8_t((style & ~b.bit) | (source.style & b.bit));
    if (mask & kGridFontColor)
        textColor = source.textColor;
    if (mask & kGridFontAlignment)
        alignment = source.alignment;
}

bool VGridFont::operator==(const VGridFont& other) const
{
    return styleSheet == other.styleSheet && fontNumber == other.fontNumber && size == other.size &&
           style == other.style && alignment == other.alignment && textColor == other.textColor;
}

// Applies the style sheet's font on top of the stored one and returns the mask of parts that
// really changed. A styleSheet of -1 means there is none, and nothing is touched.
int32_t VGridFont::MergeStyleSheet()
{
    if (styleSheet == -1)
        return 0;
    int16_t font = 1, sheetSize = 0;
    uint8_t face = 0;
    GetStyleSheetFont(styleSheet, &font, &sheetSize, &face);
    int32_t changed = 0;
    const struct {
        int32_t part;
        uint8_t bit;
    } bits[] = { { kGridFontBold, 1 }, { kGridFontItalic, 2 }, { kGridFontUnderline, 4 } };
    // Style bits are only added, never removed, while font number and size below are replaced
    // outright. With style 4 and a sheet face of 5 the style becomes 5, and only the bold part is
    // reported.
    for (const auto& b : bits)
        if ((face & b.bit) && !(style & b.bit)) {
            style |= b.bit;
            changed |= b.part;
        }
    if (font != fontNumber) {
        fontNumber = font;
        changed |= kGridFontNumber;
    }
    if (sheetSize != size) {
        size = sheetSize;
        changed |= kGridFontSize;
    }
    return changed;
}

void VGridFont::SetFontName(const VString& name)
{
    uint8_t pascal[256] = {};
    name.ToPString(pascal, 255, kCharSetMac);
    int16_t number = 0;
    TbFontGetNumberByName(pascal, &number);
    fontNumber = number;
}

void VGridFont::GetFontName(VString& out) const
{
    uint8_t pascal[256] = {};
    TbFontGetName(fontNumber, pascal);
    out.FromMacPString(pascal);
}

int32_t VGridFont::WriteToStream(VStream* stream, int32_t)
{
    // The fields have no tags or lengths, so ReadFromStream must take them in this same order and
    // with the same widths.
    stream->PutWord(styleSheet);
    stream->PutWord(fontNumber);
    stream->PutWord(size);
    stream->PutByte(style);
    stream->PutLong(alignment);
    stream->PutLong(textColor);
    return stream->GetError();
}

int32_t VGridFont::ReadFromStream(VStream* stream, int32_t)
{
    // Reading goes into a local font, so a stream that fails part way leaves this one as it was.
    VGridFont f;
    stream->ReadWord(f.styleSheet);
    stream->ReadWord(f.fontNumber);
    stream->ReadWord(f.size);
    stream->ReadByte(f.style);
    stream->ReadLong(f.alignment);
    stream->ReadLong(f.textColor);
    if (stream->GetError() == 0) {
        CopyParts(f, kGridAllParts);
        // CopyParts moves only the three style bits it knows; this assignment brings over the
        // whole byte.
        style = f.style;
    }
    return stream->GetError();
}

int32_t VGridFont::WriteChunk(IFFContext* context) const
{
    ChunkOut o { context };
    o.r = IFFBeginChunk(context, kGridFontTag, kIFFSizeUnknown);
    o.I16(styleSheet);
    o.I16(fontNumber);
    o.I16(size);
    o.U8(style);
    // One byte here, but a long in the stream form, so the two layouts cannot share a reader.
    o.U8(uint8_t(alignment));
    o.I32(textColor);
    if (o.r == 0)
        o.r = IFFEndChunk(context);
    return o.r;
}

int32_t VGridFont::ReadChunk(IFFContext* context)
{
    ChunkIn in { context };
    uint8_t align = uint8_t(alignment);
    in.I16(styleSheet);
    in.I16(fontNumber);
    in.I16(size);
    in.U8(style);
    // Alignments run from 0 to 3, and a stored value above that falls back to 0: 2 stays 2, 7
    // becomes 0. A failed read keeps the present alignment.
    if (in.U8(align))
        alignment = align > 3 ? 0 : align;
    in.I32(textColor);
    return in.r;
}

// ---- Row colours

void VGridColor::CopyParts(const VGridColor& source, int32_t mask)
{
    // Mask bit 1 selects the even colour and bit 2 the odd one, so 3 copies both.
    if (mask & 1)
        evenColor = source.evenColor;
    if (mask & 2)
        oddColor = source.oddColor;
}

int32_t VGridColor::WriteToStream(VStream* stream, int32_t)
{
    stream->PutLong(evenColor);
    stream->PutLong(oddColor);
    return stream->GetError();
}

int32_t VGridColor::ReadFromStream(VStream* stream, int32_t)
{
    // Both colours are taken or neither is. The locals start from the present values and are
    // stored only once the stream reports no error.
    int32_t even = evenColor, odd = oddColor;
    stream->ReadLong(even);
    stream->ReadLong(odd);
    if (stream->GetError() == 0)
        evenColor = even, oddColor = odd;
    return stream->GetError();
}

int32_t VGridColor::WriteChunk(IFFContext* context) const
{
    ChunkOut o { context };
    o.r = IFFBeginChunk(context, kGridColorTag, kIFFSizeUnknown);
    o.I32(evenColor);
    o.I32(oddColor);
    if (o.r == 0)
        o.r = IFFEndChunk(context);
    return o.r;
}

int32_t VGridColor::ReadChunk(IFFContext* context)
{
    ChunkIn in { context };
    // Here each colour is stored as soon as it is read, so an error on the second leaves the first
    // already changed.
    in.I32(evenColor);
    in.I32(oddColor);
    return in.r;
}

// ---- Display formats

void VGridFormat::CopyParts(const VGridFormat& source, int32_t mask)
{
    if (mask & kGridFormatText)
        textFormat = source.textFormat;
    if (mask & kGridFormatNumber)
        numberFormat = source.numberFormat;
    if (mask & kGridFormatDate)
        dateFormat = source.dateFormat;
    if (mask & kGridFormatTime)
        timeFormat = source.timeFormat;
    if (mask & kGridFormatPicture)
        pictureFormat = source.pictureFormat;
    if (mask & kGridFormatBoolean)
        booleanDisplay = source.booleanDisplay;
    if (mask & kGridFormatTrue)
        trueText = source.trueText;
    if (mask & kGridFormatFalse)
        falseText = source.falseText;
    if (mask & kGridFormatCheckTitle)
        checkBoxTitle = source.checkBoxTitle;
}

bool VGridFormat::operator==(const VGridFormat& o) const
{
    return textFormat == o.textFormat && numberFormat == o.numberFormat && dateFormat == o.dateFormat &&
           timeFormat == o.timeFormat && pictureFormat == o.pictureFormat && booleanDisplay == o.booleanDisplay &&
           trueText == o.trueText && falseText == o.falseText && checkBoxTitle == o.checkBoxTitle;
}

int32_t VGridFormat::WriteToStream(VStream* stream, int32_t)
{
    PutText(stream, textFormat);
    PutText(stream, numberFormat);
    stream->PutByte(dateFormat);
    stream->PutByte(timeFormat);
    stream->PutByte(pictureFormat);
    stream->PutByte(booleanDisplay);
    PutText(stream, trueText);
    PutText(stream, falseText);
    PutText(stream, checkBoxTitle);
    return stream->GetError();
}

int32_t VGridFormat::ReadFromStream(VStream* stream, int32_t)
{
    // The first error is kept in r and turns the later reads into no-ops, but fields read before
    // it keep their new values. A caller that wants all or nothing reads into a fresh object, as
    // VGridColumn::ReadFromStream does.
    int32_t r = 0;
    auto text = [&](std::u16string& s) {
        if (r == 0)
            r = GetText(stream, s, kGridFormatTextLimit);
    };
    auto byte = [&](uint8_t& b) {
        if (r == 0)
            r = stream->ReadByte(b);
    };
    text(textFormat);
    text(numberFormat);
    byte(dateFormat);
    byte(timeFormat);
    byte(pictureFormat);
    byte(booleanDisplay);
    text(trueText);
    text(falseText);
    text(checkBoxTitle);
    return r;
}

int32_t VGridFormat::WriteChunk(IFFContext* context) const
{
    ChunkOut o { context };
    o.r = IFFBeginChunk(context, kGridFormatTag, kIFFSizeUnknown);
    o.Text(textFormat);
    o.Text(numberFormat);
    o.U8(dateFormat);
    o.U8(timeFormat);
    o.U8(pictureFormat);
    o.U8(booleanDisplay);
    o.Text(trueText);
    o.Text(falseText);
    o.Text(checkBoxTitle);
    if (o.r == 0)
        o.r = IFFEndChunk(context);
    return o.r;
}

int32_t VGridFormat::ReadChunk(IFFContext* context)
{
    ChunkIn in { context };
    in.Text(textFormat, kGridFormatTextLimit);
    in.Text(numberFormat, kGridFormatTextLimit);
    in.U8(dateFormat);
    in.U8(timeFormat);
    in.U8(pictureFormat);
    in.U8(booleanDisplay);
    in.Text(trueText, kGridFormatTextLimit);
    in.Text(falseText, kGridFormatTextLimit);
    // The check box title may be absent. A chunk that ends after the false text is valid and
    // leaves the present title alone.
    if (in.More())
        in.Text(checkBoxTitle, kGridFormatTextLimit);
    return in.r;
}

// ---- The application's defaults

VGridFont& GridDefaultColumnFont()
{
    // One object is shared by every column without a font of its own. It is returned by reference,
    // so a change made through it shows up the next time such a column asks for its effective
    // font.
    static VGridFont font;
    return font;
}

VGridFont& GridDefaultHeaderFont()
{
    static VGridFont font;
    return font;
}

VGridFormat& GridDefaultColumnFormat()
{
    static VGridFormat format;
    return format;
}

void ReplaceGridDefaultFonts(const VGridFont& font)
{
    // Columns and headers that already own a font are not affected, since they never look at the
    // defaults.
    GridDefaultColumnFont().CopyParts(font, kGridAllParts);
    GridDefaultHeaderFont().CopyParts(font, kGridAllParts);
}

// ---- Headers

VGridHeader::VGridHeader(VGridColumn* column, const std::u16string& title) : fColumn(column) { SetTitle(title); }

VGridHeader::VGridHeader(VGridColumn* column, const VGridHeader& source) : fColumn(column)
{
    CopyFrom(source);
    // CopyFrom leaves the name out, so copying onto an existing header keeps that header's name;
    // only a header constructed as a copy takes the source's.
    fName = source.fName;
}

VGridHeader::~VGridHeader() { ClearContents(); }

void VGridHeader::ClearContents()
{
    // Without a font of its own the header falls back on the default header font. The pointer is
    // cleared after the picture handle is disposed of, so a second call, such as the destructor's
    // after a read, does not dispose of it twice.
    fFont.reset();
    if (fPicture) {
        TbHandleDispose(fPicture);
        fPicture = nullptr;
    }
}

void VGridHeader::CopyFrom(const VGridHeader& source)
{
    // The copy is bound to the source's own header variable, name and scope together.
    fHeaderVariable = source.fHeaderVariable;
    fHeaderScope = source.fHeaderScope;
    fTitle = source.fTitle;
    VGridFont font;
    // Copies the font the source shows with, not just one it owns. The copy thus always gets its
    // own font, and later changes to the defaults no longer reach it.
    source.GetEffectiveFont(font);
    fFont = std::make_unique<VGridFont>(font);
    // Only the description of the picture is copied, not the fPicture handle. Each header disposes
    // of its own handle, so a shared one would be disposed of twice.
    fPictureSource = source.fPictureSource;
    fPictureReference = source.fPictureReference;
    fPictureScope = source.fPictureScope;
    fPicturePosition = source.fPicturePosition;
    fDisplayState = source.fDisplayState;
    fTip = source.fTip;
    fTipList = source.fTipList;
    fTipItem = source.fTipItem;
    ++fChangeCount;
}

void VGridHeader::GetEffectiveFont(VGridFont& out) const
{
    out.CopyParts(fFont ? *fFont : GridDefaultHeaderFont(), kGridAllParts);
}

void VGridHeader::SetFont(const VGridFont& font, int32_t mask)
{
    // The object is made on the first change. Parts outside the mask then hold VGridFont's initial
    // values, not those of the default header font.
    if (!fFont)
        fFont = std::make_unique<VGridFont>();
    fFont->CopyParts(font, mask);
}

void VGridHeader::ParseVariable(std::u16string& name, int32_t& scope, const VString& given, int32_t givenScope)
{
    uint8_t pascal[256] = {};
    // Without a given scope, the name's own spelling decides it through ClassifyVariableName, and
    // the name is stored as that call returns it. With a given scope the text is stored as it
    // stands, cut to kGridNameLimit.
    if (givenScope == kGridScopeNotGiven) {
        scope = VEngine::ClassifyVariableName(pascal, given, givenScope);
        name = GridPascalToUnits(pascal);
    } else {
        name = Units(given).substr(0, kGridNameLimit);
        scope = givenScope;
    }
}

void VGridHeader::SetHeaderVariableName(const VString& name, int32_t scope)
{
    ParseVariable(fHeaderVariable, fHeaderScope, name, scope);
}

void VGridHeader::GetHeaderVariableName(VString& out) const
{
    // The name is stored without its interprocess mark, so the mark is put back for display: Sort
    // with interprocess scope is returned as <>Sort.
    std::u16string shown = fHeaderScope == kGridScopeInterprocess ? u"<>" + fHeaderVariable : fHeaderVariable;
    GridUnitsToString(shown, out);
}

// Gives the name in the Pascal form the variable calls need. False means there is no usable
// variable, either because the name is unset or because it resolves to nothing; a scope not given
// is treated as process.
bool VGridHeader::HeaderVariable(uint8_t* pascal) const
{
    if (fHeaderVariable.empty())
        return false;
    ResolveName(fHeaderVariable, fHeaderScope == kGridScopeNotGiven ? kGridScopeProcess : fHeaderScope, pascal);
    return pascal[0] != 0;
}

bool VGridHeader::GetHeaderVariableRef(uint8_t* record) const
{
    // Fills a fixed record: 1 in byte 0, scope in byte 1, a Pascal name of at most 31 characters
    // from byte 2, and a 4-byte index of -1 at byte 34. The record must have room for
    // kGridVariableRefSize bytes. Without a header variable the name is empty, and the result is
    // still true.
    std::memset(record, 0, kGridVariableRefSize);
    uint8_t pascal[256] = {};
    HeaderVariable(pascal);
    record[0] = 1;
    record[1] = uint8_t(fHeaderScope);
    // Length byte plus 31 characters fill bytes 2 to 33, so a longer name would run into the index
    // at 34.
    record[2] = std::min<uint8_t>(pascal[0], 31);
    std::memcpy(record + 3, pascal + 1, record[2]);
    const int32_t index = -1;
    std::memcpy(record + 34, &index, 4);
    return true;
}

void VGridHeader::SetSortValue(int32_t value, bool notify)
{
    if (value == fSortValue)
        return;
    // The header's own value is set before the variable is looked up, so it holds even when there
    // is no variable or its type is not numeric.
    fSortValue = value;
    uint8_t name[256] = {};
    if (!HeaderVariable(name))
        return;
    const uint8_t scope = ScopeOf(fHeaderScope);
    LanguageValueRecord v;
    uint32_t stamp = 0;
    // A missing or undefined variable is not created here; RefreshSortValue and EnsureVariable do
    // that.
    if (!GetVariableByName(nullptr, scope, name, v, nullptr, nullptr, &stamp) || v.type == kLvUndefined)
        return;
    // The value is stored in the type the variable already has, so sorting does not change the
    // type of a real or integer variable. Other types are left untouched.
    switch (v.type) {
    case kLvReal: v.Set<double>(kLvPayload, value); break;
    case kLvInteger: v.Set<int16_t>(kLvPayload, int16_t(value)); break;
    case kLvLong: v.Set<int32_t>(kLvPayload, value); break;
    default: return;
    }
    SetVariableByName(nullptr, scope, name, v);
    // Reads the variable back for the stamp its new value got. With that stamp remembered,
    // RefreshSortValue does not take the header's own write for a change made elsewhere.
    if (notify && GetVariableByName(nullptr, scope, name, v, nullptr, nullptr, &stamp))
        fStamp = stamp;
}

// Brings the sort value up to date from the variable and returns true when the variable's stamp
// differs from the last one seen. Comparing stamps also catches a write that stored the same
// number again.
bool VGridHeader::RefreshSortValue()
{
    uint8_t name[256] = {};
    if (!HeaderVariable(name))
        return false;
    const uint8_t scope = ScopeOf(fHeaderScope);
    LanguageValueRecord v;
    uint32_t stamp = 0;
    // A variable that does not exist yet is created as a long. Its creation is not reported as a
    // change, and fSortValue stays as it is.
    if (!GetVariableByName(nullptr, scope, name, v, nullptr, nullptr, &stamp) || v.type == kLvUndefined) {
        LanguageValueRecord zero;
        zero.type = kLvLong;
        SetVariableByName(nullptr, scope, name, zero);
        return false;
    }
    if (int64_t(stamp) == fStamp)
        return false;
    switch (v.type) {
    // Clamping comes before rounding so that the result fits 32 bits: 2.6 gives 3, and
    // 3000000000.0 gives 2147483647.
    case kLvReal: fSortValue = int32_t(std::lround(std::clamp(v.Real(), -2147483648.0, 2147483647.0))); break;
    case kLvInteger: fSortValue = v.Integer(); break;
    case kLvLong: fSortValue = v.Long(); break;
    default: break;
    }
    fStamp = stamp;
    return true;
}

void VGridHeader::EnsureVariable()
{
    // Variables are created here only when the code runs interpreted; in compiled mode the method
    // does nothing.
    if (RunningCompiledCode())
        return;
    uint8_t name[256] = {};
    LanguageValueRecord v;
    if (HeaderVariable(name) && !GetVariableByName(nullptr, ScopeOf(fHeaderScope), name, v)) {
        LanguageValueRecord zero;
        zero.type = kLvLong;
        SetVariableByName(nullptr, ScopeOf(fHeaderScope), name, zero);
    }
    // A picture reference names a variable only when the source is 1. With any other source its
    // text must not be turned into a variable.
    if (fPictureSource == 1 && !fPictureReference.empty() && fPictureScope != kGridScopeNotGiven) {
        ResolveName(fPictureReference, fPictureScope, name);
        if (name[0] != 0 && !GetVariableByName(nullptr, ScopeOf(fPictureScope), name, v)) {
            LanguageValueRecord empty;
            empty.type = kLvPicture;
            SetVariableByName(nullptr, ScopeOf(fPictureScope), name, empty);
        }
    }
}

void VGridHeader::SetPictureSource(uint8_t source)
{
    if (source == fPictureSource)
        return;
    // Source 1 keeps name and scope apart, while the other sources hold one text. On leaving 1 the
    // interprocess mark goes back into the text: Logo with interprocess scope becomes <>Logo, so a
    // return to 1 can work out the scope again.
    if (fPictureSource == 1) {
        if (fPictureScope == kGridScopeInterprocess)
            fPictureReference = (u"<>" + fPictureReference).substr(0, kGridNameLimit);
        fPictureScope = kGridScopeNotGiven;
    }
    fPictureSource = source;
    // The text kept until now is taken as a variable name and split into name and scope. This has
    // to follow the step above, which leaves the text in its joined form.
    if (source == 1) {
        VText t;
        GridUnitsToString(fPictureReference, t);
        ParseVariable(fPictureReference, fPictureScope, t, kGridScopeNotGiven);
    }
    ++fChangeCount;
}

void VGridHeader::SetPictureReference(const VString& reference)
{
    // The meaning of the text depends on the source in force at this moment, so set the source
    // before the reference.
    if (fPictureSource == 1)
        ParseVariable(fPictureReference, fPictureScope, reference, kGridScopeNotGiven);
    else
        fPictureReference = Units(reference).substr(0, kGridNameLimit);
    ++fChangeCount;
}

void VGridHeader::SetPictureReference(const VString& reference, int32_t scope)
{
    // The scope matters only for source 1; for the others it is ignored and fPictureScope stays
    // unchanged.
    if (fPictureSource == 1)
        ParseVariable(fPictureReference, fPictureScope, reference, scope);
    else
        fPictureReference = Units(reference).substr(0, kGridNameLimit);
    ++fChangeCount;
}

void VGridHeader::SetTipId(int16_t tip)
{
    // The tips store comes with the explorer; until then no tip names a list item.
    fTip = tip;
    fTipList = 0;
    fTipItem = 0;
}

int32_t VGridHeader::WriteToStream(VStream* stream, int32_t)
{
    PutText(stream, fName);
    PutText(stream, fHeaderVariable);
    stream->PutByte(uint8_t(fHeaderScope));
    PutText(stream, fTitle);
    // A presence byte tells the reader whether a font follows. Without a font the header keeps
    // using the default one after loading.
    stream->PutByte(fFont ? 1 : 0);
    if (fFont)
        fFont->WriteToStream(stream, 0);
    stream->PutByte(fPictureSource);
    PutText(stream, fPictureReference);
    stream->PutByte(uint8_t(fPictureScope));
    stream->PutByte(fPicturePosition);
    stream->PutWord(fTip);
    stream->PutWord(fTipList);
    stream->PutWord(fTipItem);
    return stream->GetError();
}

int32_t VGridHeader::ReadFromStream(VStream* stream, int32_t)
{
    // The font and the picture handle go before the first read, so a font byte of 0 really means
    // none, and no old picture remains beside a new reference.
    ClearContents();
    ++fChangeCount;
    int32_t r = 0;
    auto text = [&](std::u16string& s) {
        if (r == 0)
            r = GetText(stream, s, kGridNameLimit);
    };
    auto byte = [&](uint8_t& b) {
        if (r == 0)
            r = stream->ReadByte(b);
    };
    auto word = [&](int16_t& w) {
        if (r == 0)
            r = stream->ReadWord(w);
    };
    // The locals start from the present scopes because they are assigned back even after a failed
    // read, which then puts the same values back.
    uint8_t scope = uint8_t(fHeaderScope), hasFont = 0, pictureScope = uint8_t(fPictureScope);
    text(fName);
    text(fHeaderVariable);
    byte(scope);
    fHeaderScope = scope;
    text(fTitle);
    byte(hasFont);
    if (r == 0 && hasFont == 1) {
        auto font = std::make_unique<VGridFont>();
        if ((r = font->ReadFromStream(stream, 0)) == 0) {
            // The style sheet may differ from the one in force when the font was saved, so its
            // current settings are merged in before the font is used.
            font->MergeStyleSheet();
            fFont = std::move(font);
        }
    }
    byte(fPictureSource);
    text(fPictureReference);
    byte(pictureScope);
    fPictureScope = pictureScope;
    byte(fPicturePosition);
    word(fTip);
    word(fTipList);
    word(fTipItem);
    return r;
}

int32_t VGridHeader::WriteChunk(IFFContext* context) const
{
    ChunkOut o { context };
    o.r = IFFBeginChunk(context, kGridHeaderTag, kIFFSizeUnknown);
    o.Text(fName);
    o.Text(fHeaderVariable);
    o.U8(uint8_t(fHeaderScope));
    o.Text(fTitle);
    // The header's font is not part of this chunk. The reader takes this byte as reserved, and it
    // has to stay to keep the following fields in place.
    o.U8(0);
    // The position comes before the picture source here but after the picture scope in the stream
    // form.
    o.U8(fPicturePosition);
    o.U8(fPictureSource);
    o.Text(fPictureReference);
    o.U8(uint8_t(fPictureScope));
    o.I16(fTip);
    o.I16(fTipList);
    o.I16(fTipItem);
    if (o.r == 0)
        o.r = IFFEndChunk(context);
    return o.r;
}

int32_t VGridHeader::ReadChunk(IFFContext* context)
{
    ClearContents();
    ++fChangeCount;
    ChunkIn in { context };
    uint8_t scope = 0, reserved = 0;
    in.Text(fName, kGridNameLimit);
    in.Text(fHeaderVariable, kGridNameLimit);
    // Only process and interprocess scopes are accepted from a chunk; any other value becomes
    // process.
    if (in.U8(scope))
        fHeaderScope = scope == kGridScopeProcess || scope == kGridScopeInterprocess ? scope : decltype(scope)(kGridScopeProcess);
    in.Text(fTitle, kGridNameLimit);
    in.U8(reserved);
    in.U8(fPicturePosition);
    // The picture group and the tip group may each be missing, and a shorter chunk leaves those
    // members at their present values. A new group can only go at the end, behind its own More
    // test.
    if (in.More()) {
        uint8_t pictureScope = uint8_t(fPictureScope);
        in.U8(fPictureSource);
        in.Text(fPictureReference, kGridNameLimit);
        if (in.U8(pictureScope))
            fPictureScope = pictureScope;
    }
    if (in.More()) {
        in.I16(fTip);
        in.I16(fTipList);
        in.I16(fTipItem);
    }
    return in.r;
}

// ---- Columns

VGridColumn::VGridColumn(int16_t width) : VCellColumn(width) { }

VGridColumn::VGridColumn(const VGridColumn& source) : VCellColumn(source.size) { CopyFrom(source); }

VGridColumn::~VGridColumn() { DeleteParts(); }

// Drops everything the column owns, leaving plain settings such as widths and list numbers. The
// destructor uses it, and both readers call it first.
void VGridColumn::DeleteParts()
{
    SetHeaderCell(nullptr);
    fFont.reset();
    fFormat.reset();
    fData.reset();
    fControl.reset();
    fChoiceArray.reset();
    fDrawingEditor.reset();
}

void VGridColumn::CopyFrom(const VGridColumn& source)
{
    fFont.reset();
    fData.reset();
    fControl.reset();
    visible = source.visible;
    size = source.size;
    minSize = source.minSize;
    maxSize = source.maxSize;
    // Only a binding to a variable is carried over; with any other kind of data the copy ends up
    // unbound.
    if (source.fData && source.fData->IsVariableBinding()) {
        auto data = std::make_unique<VGridVarData>();
        data->CopyFrom(*source.fData);
        fData = std::move(data);
    }
    VGridFont font;
    // As with headers, the copy gets its own font and format, filled from the defaults if need be,
    // and no longer follows later changes to them.
    source.GetEffectiveFont(font);
    fFont = std::make_unique<VGridFont>(font);
    VGridFormat format;
    source.GetEffectiveFormat(format);
    fFormat = std::make_unique<VGridFormat>(format);
    fResizable = source.fResizable;
    fEnterable = source.fEnterable;
    // If the source has no header, the target keeps the one it has.
    if (source.GetHeader()) {
        if (!GetHeader())
            SetHeader(new VGridHeader(this));
        GetHeader()->CopyFrom(*source.GetHeader());
    }
    fRowColors = source.fRowColors;
    fEntryFilter = source.fEntryFilter;
    fChoiceList = source.fChoiceList;
    fRequiredList = source.fRequiredList;
    fExcludedList = source.fExcludedList;
    fVisible = source.fVisible;
    fShowControls = source.fShowControls;
    fEvents[0] = source.fEvents[0];
    fEvents[1] = source.fEvents[1];
    fSaveAsReference = source.fSaveAsReference;
    fChoiceArray.reset();
    if (source.fChoiceArray)
        fChoiceArray = std::make_unique<std::vector<std::u16string>>(*source.fChoiceArray);
    fNumericDisplay = source.fNumericDisplay;
    // The method is not taken along, and neither is the column's name.
    fMethodNumber = 0;
    // Comes last because BuildControl reads the data, format, lists, numeric display and enterable
    // flag set above.
    if (fShowControls)
        BuildControl();
}

void VGridColumn::GetEffectiveFont(VGridFont& out) const
{
    out.CopyParts(fFont ? *fFont : GridDefaultColumnFont(), kGridAllParts);
}

void VGridColumn::GetEffectiveFormat(VGridFormat& out) const
{
    // -1 has all bits set, so every part is copied.
    out.CopyParts(fFormat ? *fFormat : GridDefaultColumnFormat(), -1);
}

void VGridColumn::SetFont(const VGridFont& font, int32_t mask)
{
    if (!fFont)
        fFont = std::make_unique<VGridFont>();
    fFont->CopyParts(font, mask);
    // An existing control gets the full effective font, not just the masked parts, and need not be
    // rebuilt.
    if (fControl) {
        VGridFont effective;
        GetEffectiveFont(effective);
        fControl->SetFont(effective);
    }
}

void VGridColumn::SetFormat(const VGridFormat& format, int32_t mask)
{
    if (!fFormat)
        fFormat = std::make_unique<VGridFormat>();
    fFormat->CopyParts(format, mask);
    // These parts decide the type of a Boolean control or the texts in it, so the control is built
    // again. Other format parts do not affect it.
    const int32_t booleanParts = kGridFormatBoolean | kGridFormatTrue | kGridFormatFalse | kGridFormatCheckTitle;
    if (fShowControls && (mask & booleanParts) != 0)
        BuildControl();
}

void VGridColumn::SetData(VGridData* data, bool adopt)
{
    // The old data is deleted first, so data must not be the object the column already holds.
    fData.reset();
    if (!data)
        return;
    if (adopt) {
        // With adopt the column becomes the owner of any kind of data. Otherwise a variable
        // binding is copied, other kinds leave the column unbound, and the caller still owns the
        // object.
        fData.reset(data);
    } else if (data->IsVariableBinding()) {
        auto copy = std::make_unique<VGridVarData>();
        copy->CopyFrom(*data);
        fData = std::move(copy);
    }
}

VGridVarData* VGridColumn::GetVarData() const
{
    // The cast relies on IsVariableBinding being true only for VGridVarData objects.
    return fData && fData->IsVariableBinding() ? static_cast<VGridVarData*>(fData.get()) : nullptr;
}

VRect VGridColumn::DropDownRect(const VRect& cell)
{
    constexpr int32_t kArrow = VGridDropDown::kSize;
    // The arrow sits in the bottom right corner, 2 pixels in from the cell's edges. For a cell at
    // 0,0 of 100 by 20 the inset is 96 by 16 at 2,2, so the arrow's right edge is at 98 and its
    // bottom at 18. It keeps its full size even in a smaller cell.
    const VRect inset(cell.x + 2, cell.y + 2, std::max(0, cell.width - 4), std::max(0, cell.height - 4));
    return VRect(inset.x + inset.width - kArrow, inset.y + inset.height - kArrow, kArrow, kArrow);
}

VRect VGridColumn::CheckBoxRect(const VRect& cell)
{
    constexpr int32_t kBox = VGridCheckBox::kSize;
    const VRect inset(cell.x + 2, cell.y + 2, std::max(0, cell.width - 4), std::max(0, cell.height - 4));
    // Same inset, but at the left: in a 100 by 20 cell at 0,0 the box starts at x 2 and ends at y
    // 18.
    return VRect(inset.x, inset.y + inset.height - kBox, kBox, kBox);
}

void VGridColumn::RefreshControl()
{
    if (!fShowControls)
        return;
    // The kind of the bound variable can change without any setter being called. Comparing
    // signatures finds this and avoids a rebuild when nothing relevant has changed.
    if (ControlSignature() != fControlBuiltFor)
        BuildControl();
}

int32_t VGridColumn::ControlSignature() const
{
    VGridVarData* data = GetVarData();
    // -1 stands for a column not bound to a variable, for which BuildControl makes no control.
    if (data == nullptr)
        return -1;
    const int32_t display = fFormat ? fFormat->booleanDisplay : GridDefaultColumnFormat().booleanDisplay;
    // Packs what decides the type of control into one number: kind 6, numeric display 2 and
    // Boolean display 1 give 1536 + 32 + 1 = 1569. Titles, lists and fonts are not in it, so their
    // setters have to update the control themselves.
    return (data->GetValueKind() << 8) | (fNumericDisplay << 4) | (display & 0xF);
}

void VGridColumn::BuildControl()
{
    fControl.reset();
    VGridVarData* data = GetVarData();
    // Recorded even if no control comes out of it, for want of data or a list. Otherwise
    // RefreshControl would try again on every call.
    fControlBuiltFor = ControlSignature();
    if (!data)
        return;
    VGridFormat format;
    GetEffectiveFormat(format);
    const int32_t kind = data->GetValueKind();
    auto checkBox = [&](bool threeState) {
        fControl = std::make_unique<VGridCheckBoxView>(threeState);
        fControl->SetTitle(format.checkBoxTitle);
        VGridFont font;
        GetEffectiveFont(font);
        fControl->SetFont(font);
    };
    if (kind == kValueBoolean) {
        if (format.booleanDisplay == 2) {
            checkBox(false);
        } else {
            fControl = std::make_unique<VGridDropDownView>();
            // The true text is item 0 and the false text item 1.
            fControl->SetItems({ format.trueText, format.falseText });
        }
    } else {
        const bool number = kind == kValueWord || kind == kValueLong || kind == kValueReal || kind == kValueLong8;
        // Numeric display 2 shows a number as a three-state check box, while Boolean columns get
        // the two-state one. Other numbers get a drop-down, provided there is something to fill it
        // with.
        if (number && fNumericDisplay == 2)
            checkBox(true);
        else if (number || kind == kValueHour || kind == kValueDate || kind == kValueString || kind == kValuePicture)
            RebuildDropDown();
    }
    if (fControl) {
        // RebuildDropDown may have left fControl empty, hence the test before the new control is
        // tied to the column and its enterable state.
        fControl->SetColumn(this);
        fControl->SetEnabled(fEnterable != 0);
    }
}

void VGridColumn::RebuildDropDown()
{
    fControl.reset();
    std::vector<std::u16string> items;
    // The array comes first, then the required list, then the choice list. With required list 5
    // and choice list 3 the items come from 5; with none of the three the column has no control.
    if (fChoiceArray) {
        items = *fChoiceArray;
    } else {
        const int16_t id = fRequiredList != -1 ? fRequiredList : fChoiceList;
        if (id == -1)
            return;
        LoadChoiceListItems(id, items);
    }
    fControl = std::make_unique<VGridDropDownView>();
    fControl->SetItems(items);
    VGridFont font;
    GetEffectiveFont(font);
    fControl->SetFont(font);
}

void VGridColumn::SetShowControls(bool on)
{
    if ((fShowControls != 0) == on)
        return;
    fShowControls = on ? 1 : 0;
    fControl.reset();
    // A column not yet bound to a variable just remembers the flag; RefreshControl can build the
    // control once there is data.
    if (on && GetVarData())
        BuildControl();
}

void VGridColumn::SetChoiceList(int16_t id)
{
    fChoiceList = id;
    // A required list or an array takes precedence over the choice list, so while one is set the
    // new number is only stored.
    if (fShowControls && fRequiredList == -1 && !fChoiceArray)
        BuildControl();
}

void VGridColumn::SetRequiredList(int16_t id)
{
    if (fChoiceArray && fRequiredList != -1)
        return;
    // A real list replaces the array, whereas -1 only removes the list.
    if (id != -1)
        fChoiceArray.reset();
    fRequiredList = id;
    if (fShowControls)
        BuildControl();
}

void VGridColumn::SetChoiceArray(std::vector<std::u16string>* items, bool adopt)
{
    std::unique_ptr<std::vector<std::u16string>> taken;
    // With adopt the vector must have been made with new, as the column deletes it later;
    // otherwise the caller keeps it and the column takes a copy.
    if (items)
        taken = adopt ? std::unique_ptr<std::vector<std::u16string>>(items)
                      : std::make_unique<std::vector<std::u16string>>(*items);
    // Only an array with items displaces the required list; null or an empty array leaves the list
    // number as it was.
    if (taken && !taken->empty())
        fRequiredList = -1;
    fChoiceArray = std::move(taken);
    if (fShowControls)
        BuildControl();
}

void VGridColumn::SetEnterable(bool on)
{
    fEnterable = on ? 1 : 0;
    if (fControl)
        fControl->SetEnabled(on);
}

bool VGridColumn::IsTextEditable()
{
    VGridVarData* data = GetVarData();
    if (!data)
        return false;
    const int32_t kind = data->GetValueKind();
    // A required list or an array limits the user to picking an item, so typing is off. A plain
    // choice list only offers values and does not prevent typing.
    return kind != kValueBoolean && kind != kValuePicture && fRequiredList == -1 && !fChoiceArray &&
           fNumericDisplay != 2;
}

bool VGridColumn::IsEnterableColumn()
{
    // Boolean columns count as enterable here although IsTextEditable refuses them, since they are
    // changed through their control rather than by typing.
    return visible != 0 && fEnterable != 0 && fData && fData->GetValueKind() != kValuePicture;
}

void VGridColumn::EnsureVariables()
{
    if (GetHeader())
        GetHeader()->EnsureVariable();
    if (VGridVarData* data = GetVarData())
        data->EnsureVariable();
}

int32_t VGridColumn::WriteToStream(VStream* stream, int32_t)
{
    // ReadFromStream depends on this exact order. The choice array and the show-controls flag are
    // not stored.
    PutText(stream, fName);
    stream->PutWord(size);
    stream->PutWord(minSize);
    stream->PutWord(maxSize);
    stream->PutByte(fVisible);
    stream->PutByte(fResizable);
    stream->PutByte(fEnterable);
    PutText(stream, fEntryFilter);
    stream->PutWord(fChoiceList);
    stream->PutWord(fRequiredList);
    stream->PutWord(fExcludedList);
    // The byte length of the event set comes first, so a reader can cope with a set of another
    // size.
    stream->PutLong(8);
    stream->PutLong(int32_t(fEvents[0]));
    stream->PutLong(int32_t(fEvents[1]));
    stream->PutWord(fMethodNumber);
    // Header, data, font and format each follow a presence byte, so an absent part costs one byte
    // and stays absent after loading.
    stream->PutByte(GetHeader() ? 1 : 0);
    if (GetHeader())
        GetHeader()->WriteToStream(stream, 0);
    stream->PutByte(fData ? 1 : 0);
    if (fData)
        fData->WriteToStream(stream, 0);
    stream->PutByte(fFont ? 1 : 0);
    if (fFont)
        fFont->WriteToStream(stream, 0);
    stream->PutByte(fFormat ? 1 : 0);
    if (fFormat)
        fFormat->WriteToStream(stream, 0);
    fRowColors.WriteToStream(stream, 0);
    stream->PutByte(fNumericDisplay);
    return stream->GetError();
}

int32_t VGridColumn::ReadFromStream(VStream* stream, int32_t)
{
    // Parts whose presence byte is 0 are not assigned below, so the old ones have to be gone
    // already.
    DeleteParts();
    int32_t r = 0;
    auto text = [&](std::u16string& s, int32_t limit) {
        if (r == 0)
            r = GetText(stream, s, limit);
    };
    auto byte = [&](uint8_t& b) {
        if (r == 0)
            r = stream->ReadByte(b);
    };
    auto word = [&](int16_t& w) {
        if (r == 0)
            r = stream->ReadWord(w);
    };
    text(fName, kGridNameLimit);
    word(size);
    word(minSize);
    word(maxSize);
    byte(fVisible);
    byte(fResizable);
    byte(fEnterable);
    text(fEntryFilter, kGridFilterLimit);
    word(fChoiceList);
    word(fRequiredList);
    word(fExcludedList);
    int32_t length = 0;
    if (r == 0 && (r = stream->ReadLong(length)) == 0) {
        // The set holds 8 bytes; a longer stored one is skipped past.
        if (length < 0)
            return kFileDamaged;
        uint8_t bytes[8] = {};
        // A stored length of 12 reads 8 bytes and moves on by 4. A length of 3 reads 3 and leaves
        // the other five zero.
        int32_t n = std::min(length, 8);
        // GetBytes takes the wanted count in got and returns the count it read, so a short read is
        // noticed even when no error is given.
        int32_t got = n;
        if ((r = stream->GetBytes(bytes, &got)) == 0 && got == n && length > 8)
            r = stream->SetPosBy(length - 8);
        if (r == 0 && got != n)
            r = kFileEndOfData;
        if (r == 0) {
            std::memcpy(fEvents, bytes, 8);
            // The set was read as raw bytes, so its two longs are swapped here if the stream's
            // byte order differs. A shorter set is kept as it came.
            if (stream->NeedsSwap() && n == 8) {
                fEvents[0] = __builtin_bswap32(fEvents[0]);
                fEvents[1] = __builtin_bswap32(fEvents[1]);
            }
        }
    }
    word(fMethodNumber);
    uint8_t present = 0;
    byte(present);
    if (r == 0 && present == 1) {
        auto* h = new VGridHeader(this);
        // The column takes the header before it is read, so after an error the partly read header
        // still has an owner.
        SetHeader(h);
        r = h->ReadFromStream(stream, 0);
    }
    present = 0;
    byte(present);
    if (r == 0 && present == 1) {
        int32_t tag = 0;
        if ((r = stream->ReadLong(tag)) == 0 && uint32_t(tag) == kGridVarDataTag) {
            auto data = std::make_unique<VGridVarData>();
            r = data->ReadFromStream(stream, 0);
            fData = std::move(data);
        }
    }
    present = 0;
    byte(present);
    if (r == 0 && present == 1) {
        auto font = std::make_unique<VGridFont>();
        if ((r = font->ReadFromStream(stream, 0)) == 0) {
            font->MergeStyleSheet();
            fFont = std::move(font);
        }
    }
    present = 0;
    byte(present);
    if (r == 0 && present == 1) {
        auto format = std::make_unique<VGridFormat>();
        if ((r = format->ReadFromStream(stream, 0)) == 0)
            fFormat = std::move(format);
    }
    if (r == 0)
        r = fRowColors.ReadFromStream(stream, 0);
    byte(fNumericDisplay);
    return r;
}

int32_t VGridColumn::WriteChunk(IFFContext* context, int16_t width) const
{
    ChunkOut o { context };
    o.r = IFFBeginChunk(context, kGridColumnTag, kIFFSizeUnknown);
    o.Text(fName);
    o.U8(fVisible);
    // The width comes from the caller, so it can differ from the column's current size. Header,
    // data, font and format are not written in this chunk.
    o.I16(width);
    o.I16(minSize);
    o.I16(maxSize);
    o.U8(fResizable);
    o.U8(fEnterable);
    o.Text(fEntryFilter);
    o.I16(fChoiceList);
    o.I16(fRequiredList);
    o.I16(fExcludedList);
    o.I32(8);
    o.Bytes(fEvents, 8);
    o.I16(fMethodNumber);
    o.U8(fNumericDisplay);
    if (o.r == 0)
        o.r = IFFEndChunk(context);
    return o.r;
}

int32_t VGridColumn::ReadChunk(IFFContext* context)
{
    DeleteParts();
    ChunkIn in { context };
    in.Text(fName, kGridNameLimit);
    in.U8(fVisible);
    in.I16(size);
    in.I16(minSize);
    in.I16(maxSize);
    in.U8(fResizable);
    in.U8(fEnterable);
    // A chunk may end after the enterable flag, after the excluded list or after the method
    // number; what is missing keeps its present value.
    if (in.More()) {
        in.Text(fEntryFilter, kGridFilterLimit);
        in.I16(fChoiceList);
        in.I16(fRequiredList);
        in.I16(fExcludedList);
    }
    if (in.More()) {
        int32_t length = 0;
        if (in.I32(length)) {
            // At most the 8 bytes of the set are taken; a length that cannot lie in
            // the chunk is damage.
            if (length < 0 || length > IFFChunkBytesLeft(context))
                return kIFFBadFile;
            const int32_t n = std::min(length, 8);
            uint32_t words[2] = { 0, 0 };
            // A full set is read as two longs. A shorter one is read as bytes into zeroed words,
            // so events beyond its end come out as off.
            if (n == 8) {
                if ((in.r = IFFReadLongs(context, words, 8)) == 0)
                    fEvents[0] = words[0], fEvents[1] = words[1];
            } else if ((in.r = IFFReadBytes(context, words, n)) == 0) {
                std::memcpy(fEvents, words, 8);
            }
            // Steps over the part of a longer set that does not fit: for a length of 12, the last
            // 4 bytes. The method number behind it is then read from the right place.
            in.Skip(length - n);
        }
        in.I16(fMethodNumber);
    }
    if (in.More())
        in.U8(fNumericDisplay);
    return in.r;
}

// Refreshes the data of all columns and returns the smallest row count, since a row must exist in
// each bound column: counts of 10 and 7 give 7. Null and unbound columns are passed over, and with
// no bound column the result is 0.
int32_t RefreshGridRowCount(const std::vector<VGridColumn*>& columns, bool* changed)
{
    bool any = false, bound = false;
    int32_t rows = 0;
    for (VGridColumn* c : columns) {
        VGridData* data = c ? c->GetData() : nullptr;
        if (!data)
            continue;
        // This form of "or" always makes the call, so every column is refreshed even after one has
        // reported a change.
        any |= data->RefreshRowCount();
        // The bound flag marks the first count, because 0 is also a valid count and could not
        // serve as a starting mark.
        rows = bound ? std::min(rows, data->GetRowCount()) : data->GetRowCount();
        bound = true;
    }
    if (changed)
        *changed = any;
    return rows;
}

// ---- Choice lists

void LoadChoiceListItems(int16_t listId, std::vector<std::u16string>& out)
{
    out.clear();
    if (listId == -1)
        return;
    ChoiceList list;
    // An error is ignored if some items were read all the same; only an error with no items leaves
    // the result empty.
    if (ReadChoiceList(listId, list) != 0 && list.items.empty())
        return;
    for (const ChoiceItem& item : list.items) {
        VText t;
        // Item texts are stored in the Mac character set and are converted to UTF-16 units here.
        t.FromBytes(item.text.data(), 0, int32_t(item.text.size()), kCharSetMac);
        out.push_back(Units(t));
    }
}

bool FindChoiceItemRef(int16_t listId, const std::u16string& text, int32_t* ref)
{
    if (listId == -1)
        return false;
    ChoiceList list;
    if (ReadChoiceList(listId, list) != 0 && list.items.empty())
        return false;
    VText wanted;
    GridUnitsToString(text, wanted);
    uint8_t a[256] = {};
    // The comparison takes Mac Pascal strings, so both sides are cut to 255 bytes, and texts that
    // differ only beyond that count as equal.
    wanted.ToPString(a, 255, kCharSetMac);
    for (const ChoiceItem& item : list.items) {
        uint8_t b[256] = {};
        b[0] = uint8_t(std::min<size_t>(item.text.size(), 255));
        std::memcpy(b + 1, item.text.data(), b[0]);
        // The first matching item wins if a text occurs more than once. When nothing matches, ref
        // is left unchanged.
        if (CompareObjectNames(a, b) == 0) {
            *ref = item.ref;
            return true;
        }
    }
    return false;
}

bool GetChoiceItemText(int16_t listId, int32_t ref, std::u16string& out)
{
    // Cleared at the start, so a false result always comes with an empty text. If several items
    // share a reference number, the first one is used.
    out.clear();
    if (listId == -1)
        return false;
    ChoiceList list;
    if (ReadChoiceList(listId, list) != 0 && list.items.empty())
        return false;
    for (const ChoiceItem& item : list.items)
        if (item.ref == ref) {
            VText t;
            t.FromBytes(item.text.data(), 0, int32_t(item.text.size()), kCharSetMac);
            out = Units(t);
            return true;
        }
    return false;
}
