// Static texts and group boxes: their chunk, older record and runtime record.
#include "design/formobjects/TextObject.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "forms/runtime/FormRecords.h"
#include "framework/text/IndexedStrings.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Memory.h"

#include <cstdlib>
#include <cstring>
#include <string>

TextObject::TextObject(LayoutEditor* editor) : LayoutObject(editor)
{
    if (editor) {
        fFont = editor->fDefaultText.font;
        fSize = editor->fDefaultText.size;
        fJustification = editor->fDefaultText.justification;
        fStyle = editor->fDefaultText.style;
    }
}

TextObject::TextObject(const TextObject& o)
    : LayoutObject(o),
      fFont(o.fFont),
      fSize(o.fSize),
      fJustification(o.fJustification),
      fStyle(o.fStyle),
      fStyleSheet(o.fStyleSheet),
      fLineHeight(o.fLineHeight),
      fFilled(o.fFilled),
      fOutlineShown(o.fOutlineShown)
{
    std::memcpy(fFillPattern, o.fFillPattern, 8);
    if (o.fText && *o.fText)
        SetText(*o.fText, TbHandleGetSize(o.fText));
}

TextObject::~TextObject()
{
    if (fText)
        TbHandleDispose(fText);
}

void TextObject::InitDefaults()
{
    fStyleSheet = -1;
    if (fEditor) {
        fFont = fEditor->fDefaultText.font;
        fSize = fEditor->fDefaultText.size;
        fJustification = fEditor->fDefaultText.justification;
        fStyle = fEditor->fDefaultText.style;
    } else {
        fFont = 1;
        fSize = 9;
        fJustification = 0;
        fStyle = 0;
    }
    std::memset(fFillPattern, 0, 8);
    fFilled = 0;
    uint8_t text[256] = { 0 };
    GetIndexedString(text, 675, 57);
    SetTextFromString(text);
}

OSErr TextObject::SetText(const void* bytes, int32_t length)
{
    Handle h = TbHandleNew(length);
    if (!h)
        return memFullErr;
    if (length > 0)
        std::memcpy(*h, bytes, size_t(length));
    if (fText)
        TbHandleDispose(fText);
    fText = h;
    if (auto* box = dynamic_cast<GroupBoxObj*>(this))
        box->fDefaultTitle = 0;
    return noErr;
}

std::string TextObject::Text() const
{
    return fText && *fText ? std::string(*fText, size_t(TbHandleGetSize(fText))) : std::string();
}

void TextObject::RenumberFonts(const std::vector<std::pair<int16_t, int16_t>>& map)
{
    if (fStyleSheet != -1)
        return;
    for (const auto& [from, to] : map)
        if (from == fFont) {
            fFont = to;
            return;
        }
}

OSType TextObject::ChunkId() const
{
    return GetKind() == kLayoutKindGroupBox ? MakeOSType('G', 'R', 'P', 'B') : MakeOSType('T', 'E', 'X', 'T');
}

int32_t TextObject::WriteChunks(FormChunkState* state, IFFContext* c)
{
    int32_t r = WriteTextAttributes(false, fFont, fSize, fStyle, fJustification, fStyleSheet, c);
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    go(IFFBeginChunk(c, ChunkId(), kIFFSizeUnknown));
    go(IFFWriteBytes(c, &fBounds, 8));
    go(IFFWriteBytes(c, fFillPattern, 8));
    go(IFFWrite8(c, fFilled));
    const int32_t n = fText && *fText ? TbHandleGetSize(fText) : 0;
    go(IFFWrite32(c, n));
    if (n > 0)
        go(IFFWriteBytes(c, *fText, n));
    go(WriteName(c));
    go(IFFWrite8(c, fResizeFlags));
    go(IFFWrite32(c, fForeColor));
    go(IFFWrite32(c, fBackColor));
    go(IFFWrite32(c, fLookNumber));
    go(IFFWrite16(c, fAppearance));
    const uint8_t tail[4] = { fLayer, fSetting466, fFlag180, fThemed };
    go(IFFWriteBytes(c, tail, 4));
    go(IFFEndChunk(c));
    AddFontToTable(state, fFont);
    return r;
}

int32_t TextObject::ReadChunk(FormChunkState* s, IFFContext* c)
{
    fFont = s->text.font;
    fSize = s->text.size;
    fJustification = s->text.justification;
    fStyle = s->text.style;
    fStyleSheet = s->text.styleSheet;
    fLineHeight = s->text.lineHeight;
    int32_t r = IFFReadWords(c, &fBounds, 8);
    if (r == 0)
        r = IFFReadBytes(c, fFillPattern, 8);
    if (r == 0)
        r = IFFReadBytes(c, &fFilled, 1);
    uint32_t n = 0;
    if (r == 0)
        r = IFFReadLongs(c, &n, 4);
    if (r != 0)
        return r;
    // The text's length is bounded by the chunk before anything is allocated.
    if (int64_t(n) > ChunkBytesLeft(c))
        return kIFFShortChunk;
    Handle text = TbHandleNew(int32_t(n));
    if (!text)
        return kFormOutOfMemory;
    if (n > 0 && (r = IFFReadBytes(c, *text, int32_t(n))) != 0) {
        TbHandleDispose(text);
        return r;
    }
    if (fText)
        TbHandleDispose(fText);
    fText = text;
    auto more = [&] { return ChunkBytesLeft(c) > 0; };
    if (!more() || (r = ReadName(c)) != 0 || !more())
        return r;
    if ((r = IFFReadBytes(c, &fResizeFlags, 1)) != 0 || !more())
        return r;
    if ((r = IFFReadLongs(c, &fForeColor, 4)) != 0 || (r = IFFReadLongs(c, &fBackColor, 4)) != 0 || !more())
        return r;
    int32_t look = 0;
    if ((r = IFFReadLongs(c, &look, 4)) != 0 || (r = IFFReadWords(c, &fAppearance, 2)) != 0)
        return r;
    fLookNumber = int16_t(look & 0xFFFF);
    uint8_t* tail[4] = { &fLayer, &fSetting466, &fFlag180, &fThemed };
    for (uint8_t* b : tail)
        if (!more() || (r = IFFReadBytes(c, b, 1)) != 0)
            break;
    if (fLayer > 9)
        fLayer = 0;
    return r;
}

namespace {

// ":list,item" is a reference to an item of a string list.
bool ResolveStringReference(const std::string& text, std::string* out)
{
    if (text.size() < 2 || text[0] != ':')
        return false;
    const size_t comma = text.find(',');
    if (comma == std::string::npos || comma + 1 >= text.size())
        return false;
    char* end = nullptr;
    const long list = std::strtol(text.c_str() + 1, &end, 10);
    if (end != text.c_str() + comma)
        return false;
    const long item = std::strtol(text.c_str() + comma + 1, &end, 10);
    if (*end != 0 || list < -32768 || list > 32767 || item < 1 || item > 32767)
        return false;
    uint8_t s[256] = { 0 };
    GetIndexedString(s, int16_t(list), int16_t(item));
    *out = std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    return true;
}

} // namespace

Handle TextObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = NewRecord(GetKind() == kLayoutKindGroupBox ? kKindGroupBox : kKindStaticText, 100);
    if (!h)
        return nullptr;
    SetByte(h, kTextBackFlagOffset, fFilled);
    SetWord(h, kTextFontOffset, fFont);
    SetWord(h, kTextSizeOffset, fSize);
    SetByte(h, kTextStyleOffset, uint8_t(fStyle));
    SetWord(h, kTextJustOffset, fJustification);
    std::memcpy(*h + kTextBackPatternOffset, fFillPattern, 8);
    const uint32_t pair = (uint32_t(uint16_t(RuntimeColorCode(fForeColor, false))) << 16) |
                          uint16_t(RuntimeColorCode(fBackColor, true));
    SetLong(h, kTextColorsOffset, pair);
    // An appearance draws the text through the look.
    SetLong(h, kTextAppearanceOffset, uint32_t(fAppearance > 0 ? fAppearance : 0));
    std::string resolved;
    const std::string text = Text();
    if (ResolveStringReference(text.substr(0, 255), &resolved)) {
        Handle t = TbHandleNew(int32_t(resolved.size()));
        if (t) {
            std::memcpy(*t, resolved.data(), resolved.size());
            SetLong(h, kTextHandleOffset, TbHandleTo32(t));
        }
    } else if (fText) {
        // The text goes over to the record.
        SetLong(h, kTextHandleOffset, TbHandleTo32(fText));
        fText = nullptr;
    }
    return h;
}

int32_t TextObject::ReadOldRecord(const uint8_t* p, int32_t length)
{
    constexpr int32_t kFixed = 30;
    if (length < kFixed)
        return kFixed;
    auto word = [&](int32_t at) {
        int16_t v;
        std::memcpy(&v, p + at, 2);
        return v;
    };
    std::memcpy(&fBounds, p, 8);
    std::memcpy(fFillPattern, p + 8, 8);
    fStyle = word(16);
    fFont = word(18);
    fSize = word(20);
    fJustification = word(22);
    int32_t fore = 0, back = 0;
    ColorPairByIndex(word(24), word(26), &fore, &back);
    fForeColor = fore;
    fBackColor = back;
    const int32_t n = uint16_t(word(28));
    const int32_t padded = (n + 1) & ~1;
    if (kFixed + padded > length)
        return -1;
    if (SetText(p + kFixed, n) != noErr)
        return -1;
    fFilled = 1;
    return kFixed + padded;
}

void RegisterTextObjects()
{
    RegisterObjectChunk(MakeOSType('T', 'E', 'X', 'T'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) TextObject(e);
    });
    RegisterObjectChunk(MakeOSType('G', 'R', 'P', 'B'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) GroupBoxObj(e);
    });
}
