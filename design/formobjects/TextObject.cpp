// Static texts and group boxes: their chunk, older record and runtime record.
#include "design/formobjects/TextObject.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "forms/appearance/VIObj.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/StyleSheets.h"
#include "forms/windows/TextReferences.h"
#include "framework/text/IndexedStrings.h"
#include "support/drawing/ObjectColors.h"
#include "design/formobjects/ObjectPainting.h"
#include "framework/core/VString.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Without an editor the text attributes keep their initial values; InitDefaults is what supplies a
// fallback font and a first text.
TextObject::TextObject(LayoutEditor* editor) : LayoutObject(editor)
{
    if (editor) {
        fFont = editor->fDefaultText.font;
        fSize = editor->fDefaultText.size;
        fJustification = editor->fDefaultText.justification;
        fStyle = editor->fDefaultText.style;
    }
}

// The text is copied into a handle of its own, because the destructor disposes of fText and two
// objects sharing one handle would dispose of it twice.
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
    // While this base part is being constructed the object is not yet a GroupBoxObj, so the cast
    // in SetText gives null and the title mark is left to the derived class.
    if (o.fText && *o.fText)
        SetText(*o.fText, TbHandleGetSize(o.fText));
}

TextObject::~TextObject()
{
    // fText is null when there was no text or when MakeRuntimeRecord has passed the handle on.
    if (fText)
        TbHandleDispose(fText);
}

void TextObject::InitDefaults()
{
    // -1 stands for no style sheet; the object's own font, size and style then count.
    fStyleSheet = -1;
    if (fEditor) {
        fFont = fEditor->fDefaultText.font;
        fSize = fEditor->fDefaultText.size;
        fJustification = fEditor->fDefaultText.justification;
        fStyle = fEditor->fDefaultText.style;
    } else {
        // The same font 1 and size 9 that the drawing code starts from before it asks for the
        // shown font.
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

// Replaces the text with a copy of the bytes. The copy is finished before the old handle goes, so
// the bytes may come from the object's own text, and when memory runs out the old text stays.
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
    // A title set through here no longer counts as the default one, and from then on
    // GroupBoxObj::ConstrainSize keeps the box wide enough for it.
    if (auto* box = dynamic_cast<GroupBoxObj*>(this))
        box->fDefaultTitle = 0;
    return noErr;
}

std::string TextObject::Text() const
{
    // Gives a copy, which stays valid when the text is replaced; a missing handle reads as the
    // empty string.
    return fText && *fText ? std::string(*fText, size_t(TbHandleGetSize(fText))) : std::string();
}

void TextObject::RenumberFonts(const std::vector<std::pair<int16_t, int16_t>>& map)
{
    // With a style sheet the font number is the sheet's affair and is left alone.
    if (fStyleSheet != -1)
        return;
    for (const auto& [from, to] : map)
        if (from == fFont) {
            // Leaving at the first match keeps one renumbering from feeding the next: with 3 to 5
            // and 5 to 7 in the map, font 3 becomes 5 and not 7.
            fFont = to;
            return;
        }
}

// The two ids have to be those RegisterTextObjects registers, or a written object finds no reader.
OSType TextObject::ChunkId() const
{
    return GetKind() == kLayoutKindGroupBox ? MakeOSType('G', 'R', 'P', 'B') : MakeOSType('T', 'E', 'X', 'T');
}

int32_t TextObject::WriteChunks(FormChunkState* state, IFFContext* c)
{
    // The attributes go out ahead of the object's chunk. They are not repeated inside it, and
    // ReadChunk gets them back from the state.
    int32_t r = WriteTextAttributes(false, fFont, fSize, fStyle, fJustification, fStyleSheet, c);
    // The write passed as argument has already run when go looks at r; go keeps the first error,
    // it does not stop the later writes.
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    go(IFFBeginChunk(c, ChunkId(), kIFFSizeUnknown));
    go(IFFWriteBytes(c, &fBounds, 8));
    go(IFFWriteBytes(c, fFillPattern, 8));
    go(IFFWrite8(c, fFilled));
    // The length goes before the bytes and is written as 0 for a missing text, so the reader finds
    // the next field in either case.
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
    // The chunk holds no font information. These values come from the reading state, so the
    // attributes that belong to this text must have been read before its chunk.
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
    // Unsigned and compared in 64 bits, so a length of 0xFFFFFFFF counts as about four thousand
    // million and is refused, not taken for -1.
    uint32_t n = 0;
    if (r == 0)
        r = IFFReadLongs(c, &n, 4);
    if (r != 0)
        return r;
    // The text's length is bounded by the chunk before anything is allocated.
    if (int64_t(n) > ChunkBytesLeft(c))
        return kIFFShortChunk;
    // The text is read into a new handle first; until that succeeds the object keeps the one it
    // has.
    Handle text = TbHandleNew(int32_t(n));
    if (!text)
        return kFormOutOfMemory;
    if (n > 0 && (r = IFFReadBytes(c, *text, int32_t(n))) != 0) {
        TbHandleDispose(text);
        return r;
    }
    // The handle is replaced directly and not through SetText, so reading does not alter a group
    // box's fDefaultTitle.
    if (fText)
        TbHandleDispose(fText);
    fText = text;
    // A chunk may end after the text or after one of the groups that follow. Such an end returns r
    // as 0, and the fields that were not there keep their values.
    auto more = [&] { return ChunkBytesLeft(c) > 0; };
    if (!more() || (r = ReadName(c)) != 0 || !more())
        return r;
    if ((r = IFFReadBytes(c, &fResizeFlags, 1)) != 0 || !more())
        return r;
    if ((r = IFFReadLongs(c, &fForeColor, 4)) != 0 || (r = IFFReadLongs(c, &fBackColor, 4)) != 0 || !more())
        return r;
    // The look and the appearance belong together: no end of chunk is accepted between them.
    int32_t look = 0;
    if ((r = IFFReadLongs(c, &look, 4)) != 0 || (r = IFFReadWords(c, &fAppearance, 2)) != 0)
        return r;
    fLookNumber = int16_t(look & 0xFFFF);
    uint8_t* tail[4] = { &fLayer, &fSetting466, &fFlag180, &fThemed };
    // Running out of bytes leaves r at 0 and the remaining settings untouched; a failed read
    // leaves its error in r for the final return.
    for (uint8_t* b : tail)
        if (!more() || (r = IFFReadBytes(c, b, 1)) != 0)
            break;
    if (fLayer > 9)
        fLayer = 0;
    // A text keeps its number of lines when its style sheet's line height changed
    // since the form was written.
    if (fStyleSheet != -1 && GetKind() == kLayoutKindText) {
        // The height is scaled by the ratio of the line heights: 48 high with a stored line of 12
        // is four lines, and with a line of 15 now it becomes 60. The division is made in double,
        // so a part of a line is scaled too. A stored height of 0 or less skips this.
        const int16_t now = StyleSheetLineHeight(fStyleSheet), stored = s->text.lineHeight;
        if (stored > 0 && now >= 0)
            fBounds.bottom = int16_t(fBounds.top + int32_t(double(fBounds.bottom - fBounds.top) / stored * now));
        RefitHeight();
    }
    return r;
}

namespace {

// ":list,item" is a reference to an item of a string list.
bool ResolveStringReference(const std::string& text, std::string* out)
{
    // Whenever the answer is false the output string is left as it was, and the caller goes on
    // with the plain text.
    if (text.size() < 2 || text[0] != ':')
        return false;
    const size_t comma = text.find(',');
    if (comma == std::string::npos || comma + 1 >= text.size())
        return false;
    char* end = nullptr;
    const long list = std::strtol(text.c_str() + 1, &end, 10);
    // The number has to end exactly at the comma: ":120,3" passes, ":12a,3" does not.
    if (end != text.c_str() + comma)
        return false;
    const long item = std::strtol(text.c_str() + comma + 1, &end, 10);
    // Nothing may follow the item number, and items count from 1. The list may be negative but has
    // to fit in 16 bits, since both numbers are narrowed for the lookup.
    if (*end != 0 || list < -32768 || list > 32767 || item < 1 || item > 32767)
        return false;
    uint8_t s[256] = { 0 };
    GetIndexedString(s, int16_t(list), int16_t(item));
    *out = std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    return true;
}

} // namespace

// Makes the runtime's record of the text or group box. Unless the text is a string reference, its
// handle moves into the record and this object is left without text, so anything that still needs
// the text must come before this call.
Handle TextObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = NewRecord(GetKind() == kLayoutKindGroupBox ? kKindGroupBox : kKindStaticText, 100);
    if (!h)
        return nullptr;
    SetByte(h, kTextBackFlagOffset, fFilled);
    int16_t font = fFont, size = fSize, style = fStyle;
    // The style sheet is resolved here; the record gets the resulting font, size and style.
    ShownFont(&font, &size, &style);
    SetWord(h, kTextFontOffset, font);
    SetWord(h, kTextSizeOffset, size);
    SetByte(h, kTextStyleOffset, uint8_t(style));
    SetWord(h, kTextJustOffset, fJustification);
    std::memcpy(*h + kTextBackPatternOffset, fFillPattern, 8);
    // The text colour's code goes into the upper 16 bits and the back colour's into the lower:
    // codes 1 and 2 give 0x00010002. The casts to uint16_t keep a negative code from spreading
    // into the other half.
    const uint32_t pair = (uint32_t(uint16_t(RuntimeColorCode(fForeColor, false))) << 16) |
                          uint16_t(RuntimeColorCode(fBackColor, true));
    SetLong(h, kTextColorsOffset, pair);
    // An appearance draws the text through the look.
    SetLong(h, kTextAppearanceOffset, uint32_t(fAppearance > 0 ? fAppearance : 0));
    std::string resolved;
    const std::string text = Text();
    // For a reference the record gets a new handle with the string it stands for, and the object
    // keeps its own text. When that handle cannot be made, no text handle is set in the record.
    if (ResolveStringReference(text.substr(0, 255), &resolved)) {
        Handle t = TbHandleNew(int32_t(resolved.size()));
        if (t) {
            std::memcpy(*t, resolved.data(), resolved.size());
            SetLong(h, kTextHandleOffset, TbHandleTo32(t));
        }
    } else if (fText) {
        // The text goes over to the record.
        SetLong(h, kTextHandleOffset, TbHandleTo32(fText));
        // The record owns the handle now; without this line the destructor would dispose of it
        // under the record.
        fText = nullptr;
    }
    return h;
}

int32_t TextObject::ReadOldRecord(const uint8_t* p, int32_t length)
{
    constexpr int32_t kFixed = 30;
    if (length < kFixed)
        return kFixed;
    // Copied byte by byte because the record may start at an address that is not aligned for a
    // 16-bit read.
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
    // Read as unsigned, so stored lengths from 32768 to 65535 do not come out negative.
    const int32_t n = uint16_t(word(28));
    // The text is padded to an even length: 5 characters take 6 bytes, and the record uses 36. The
    // sum is checked against the length before the text is read.
    const int32_t padded = (n + 1) & ~1;
    if (kFixed + padded > length)
        return -1;
    if (SetText(p + kFixed, n) != noErr)
        return -1;
    // The old record has a pattern but no fill mark, so the pattern is taken as shown.
    fFilled = 1;
    return kFixed + padded;
}

// ---- Measuring and drawing

namespace {

// Where this is used the same colour is passed for both sides of the pattern, so the area comes
// out in that one colour.
constexpr uint8_t kWhitePattern[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };

// The text's characters (the 8-bit set of the form) as the painter's string.
class Shown {
public:
    // The buffer has a unit for each character and two to spare. The painter's string is built on
    // that buffer, so it can be used as long as this object lives, which for a temporary means
    // until the end of the call it is passed to.
    explicit Shown(const std::string& text)
        : fUnits(text.size() + 2), fString(fUnits.data(), int32_t(text.size()), true)
    {
        fString.AppendEncodedBytes(text.data(), int32_t(text.size()), kCharSetMac);
    }
    operator const VUniString&() const { return fString; }

private:
    // Has to stay declared before fString: members are constructed in this order, and fString is
    // given the address of this buffer.
    std::vector<char16_t> fUnits;
    VStrInMem fString;
};

} // namespace

namespace {

// Measuring and drawing both set their font through here, so the measured width and line height
// fit what is drawn.
void UseShownFont(VPainter& painter, const TextObject& o)
{
    int16_t font = 1, size = 9, style = 0;
    o.ShownFont(&font, &size, &style);
    objpaint::UseFont(painter, font, size, style);
}

} // namespace

// A style sheet's font and size replace the object's own, but its face is combined with fStyle: a
// face of 1 and a style of 2 show as 3. When the sheet cannot be found, the object's own values
// stand.
void TextObject::ShownFont(int16_t* font, int16_t* size, int16_t* style) const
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

// Changes the sheet and keeps a text's number of lines by resizing its bounds. The old line height
// has to be taken before fStyleSheet changes, since GetLineHeight measures with the current sheet.
void TextObject::SetStyleSheet(int16_t number)
{
    int16_t before = fLineHeight;
    // The stored line height is used when there was a sheet; otherwise, or when none is stored, it
    // is measured afresh.
    if (fStyleSheet == -1 || before <= 0)
        GetLineHeight(&before, nullptr);
    fStyleSheet = number;
    if (number != -1) {
        int16_t f = 1, sz = 0;
        uint8_t face = 0;
        if (GetStyleSheetFont(number, &f, &sz, &face)) {
            // The sheet's values are also put into the object's own fields, so the text looks the
            // same when the sheet is later taken away.
            fFont = f;
            fSize = sz;
            fStyle = face;
        }
        const int16_t after = StyleSheetLineHeight(number);
        if (GetKind() == kLayoutKindText && before > 0 && after > 0) {
            const int32_t height = int32_t(fBounds.bottom) - fBounds.top;
            // Whole lines are converted and the rest is added unchanged: 50 high with lines of 12
            // is 4 lines and 2 over, and with lines of 15 it becomes 62.
            fBounds.bottom = int16_t(fBounds.top + after * (height / before) + height % before);
        }
    }
    RefitHeight();
}

void TextObject::SetTextAttributes(int16_t font, int16_t justification, int16_t size, int16_t style)
{
    fFont = font;
    fJustification = justification;
    fSize = size;
    fStyle = style;
    // The sheet is dropped because ShownFont would otherwise go on giving its font and size in
    // place of those just set.
    fStyleSheet = -1;
    RefitHeight();
}

std::string TextObject::ShownText() const
{
    const std::string text = Text();
    // Mode 1 shows what references stand for; in other modes, or without an editor, the text
    // appears as it is stored.
    if (!fEditor || fEditor->displayItemMode != 1)
        return text;
    std::string resolved;
    if (ResolveStringReference(text.substr(0, 255), &resolved))
        return resolved;
    return ShownFormText(text.data(), text.size(), fEditor->fTable);
}

// The height of one line in the shown font, with 1 added; the ascent includes the leading. An
// ascent of 9, a descent of 2 and a leading of 1 give 13 and 10. Either pointer may be null.
void TextObject::GetLineHeight(int16_t* height, int16_t* ascent) const
{
    VComputingPainter painter;
    UseShownFont(painter, *this);
    const int32_t a = painter.GetFontAscent(), d = painter.GetFontDescent(), l = painter.GetFontLeading();
    if (height)
        *height = int16_t(a + d + l + 1);
    if (ascent)
        *ascent = int16_t(a + l);
}

// Measures the line height again and stores it in fLineHeight. The bounds are not changed; callers
// that want to keep the number of lines adjust them first.
void TextObject::RefitHeight()
{
    int16_t height = 0;
    GetLineHeight(&height, nullptr);
    fLineHeight = height;
}

// The size without wrapping: the widest line between returns, and the number of lines times the
// line height.
void TextObject::GetNaturalSize(int16_t* width, int16_t* height) const
{
    int16_t line = 0;
    GetLineHeight(&line, nullptr);
    VComputingPainter painter;
    UseShownFont(painter, *this);
    const std::string text = Text();
    int32_t widest = 0, lines = 0;
    size_t from = 0;
    // The body runs once even for an empty text. A return at the very end counts as one more,
    // empty line: "A" followed by a return gives two lines.
    do {
        size_t end = text.find('\r', from);
        if (end == std::string::npos)
            end = text.size();
        // Adding 0.999 rounds up, so 40.2 becomes 41 and the last character is not cut off.
        widest = std::max<int32_t>(widest, int32_t(painter.GetTextWidth(Shown(text.substr(from, end - from))) + 0.999));
        ++lines;
        from = end + 1;
    } while (from <= text.size() && from > 0 && from - 1 < text.size());
    *width = int16_t(widest);
    *height = int16_t(std::max<int32_t>(lines, 1) * line);
}

void TextObject::ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const
{
    *width = std::max<int16_t>(*width, 1);
    *height = std::max<int16_t>(*height, 1);
    // When the low byte of the flags is set, the height goes down to whole lines, but not below
    // one: with lines of 13, 30 becomes 26 and 5 becomes 13.
    if ((flags & 0xFF) != 0) {
        int16_t line = 0;
        GetLineHeight(&line, nullptr);
        if (line > 0)
            *height = int16_t(std::max<int32_t>(*height / line, 1) * line);
    }
}

void TextObject::SetSize(int16_t points)
{
    int16_t before = 0, after = 0;
    // Measured before the size and the sheet change, as the same call gives the new height
    // afterwards.
    GetLineHeight(&before, nullptr);
    fSize = points;
    fStyleSheet = -1;
    GetLineHeight(&after, nullptr);
    if (GetKind() == kLayoutKindText && before > 0) {
        const int32_t height = int32_t(fBounds.bottom) - fBounds.top;
        // 41 high with lines of 13 is 3 lines and 2 over; with lines of 16 it becomes 50.
        fBounds.bottom = int16_t(fBounds.top + (height / before) * after + height % before);
    }
    RefitHeight();
}

void TextObject::ScaleBy(int16_t percent, bool flag)
{
    LayoutObject::ScaleBy(percent, flag);
    // A style sheet's size is not scaled. Otherwise the result is cut to a whole number and is at
    // least 1: size 9 at 150 percent becomes 13.
    if (fStyleSheet == -1)
        fSize = int16_t(std::max<int32_t>(int32_t(fSize) * percent / 100, 1));
}

void TextObject::SetFont(int16_t number)
{
    // Removed so that the new number takes effect; ShownFont prefers the sheet's font while there
    // is one.
    fStyleSheet = -1;
    fFont = number;
    RefitHeight();
}

// Draws from back to front: the look's area, the fill, the text and last the grey outline. The
// offsets move the drawing, not the stored bounds.
void TextObject::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    const TbRect r { int16_t(fBounds.top + dv), int16_t(fBounds.left + dh), int16_t(fBounds.bottom + dv),
        int16_t(fBounds.right + dh) };
    const int32_t w = int32_t(r.right) - r.left, h = int32_t(r.bottom) - r.top;
    const uint32_t fore = objpaint::ColorRGB(fForeColor, false), back = objpaint::ColorRGB(fBackColor, true);
    if (fAppearance != 0) {
        // The look's area behind the text.
        appearance::VIObj area;
        area.Record().kind = 5;
        // A look that cannot be prepared is passed over; fill and text are drawn all the same.
        if (PrepareLookObject(area, appearance::kClassBordered, r))
            objpaint::DrawLookObject(painter, area);
    }
    if (fFilled) {
        // A solid fill takes the object's back colour: the pattern's 1 bits would be
        // the text's own colour.
        const bool solid = fFillPattern[0] == 0xFF && fFillPattern[1] == 0xFF && fFillPattern[2] == 0xFF &&
                           fFillPattern[3] == 0xFF;
        if (solid)
            objpaint::PaintPattern(painter, r.left, r.top, w, h, kWhitePattern, back, back);
        else
            objpaint::PaintPattern(painter, r.left, r.top, w, h, fFillPattern, fore, back);
    }
    const std::string text = ShownText();
    // Without text or outline nothing needs the clip. Text and outline are drawn inside it, so a
    // text too long for its bounds does not run over its neighbours.
    if (!text.empty() || fOutlineShown) {
        painter.SaveClip(false);
        painter.SetClipRect(VRect(r.left, r.top, w, h), true);
        if (!text.empty()) {
            UseShownFont(painter, *this);
            painter.SetTextRGBColor(fore);
            const int16_t mode = painter.SetTextMode(1);
            // Code 9 becomes the painter's 2 and code 11 its 1; other codes, 8 and 10 included,
            // are drawn with 0.
            const int16_t just = fJustification == 9 ? 2 : fJustification == 11 ? 1 : 0;
            painter.DrawTextRect(Shown(text), just, 0, VRect(r.left, r.top, w, h), true);
            painter.SetTextMode(mode);
        }
        if (fOutlineShown) {
            painter.SetLineRGB(0x80, 0x80, 0x80);
            painter.SetLineSize(1);
            painter.FrameRect(r.left, r.top, w, h);
        }
        painter.RestoreClip();
    }
    // Text and line colour go back to black for whatever uses the painter next.
    painter.SetTextRGB(0, 0, 0);
    painter.SetLineRGB(0, 0, 0);
}

bool TextObject::GetProperty(int32_t id, LayoutPropertyValue* value) const
{
    switch (id) {
    // 1 stands for no fill, so the patterns follow one place later: index 3 is reported as 4, and
    // SetProperty takes the 1 off again.
    case 223: value->number = fFilled ? objpaint::PatternIndex(fFillPattern) + 1 : 1; return true;
    case 231: {
        Str255 name = { 0 };
        // Reports the object's own font, which can differ from the shown one when a style sheet is
        // set.
        TbFontGetName(fFont, name);
        value->number = fFont;
        value->text.assign(name + 1, name + 1 + name[0]);
        return true;
    }
    case 232: value->number = fSize; return true;
    case 233: value->number = (fStyle & 1) ? 1 : 0; return true;
    case 234: value->number = (fStyle & 2) ? 1 : 0; return true;
    case 235: value->number = (fStyle & 4) ? 1 : 0; return true;
    case 237:
        // Codes 8 and 10 both read as 2. SetProperty writes 8 for it, so a 10 does not survive
        // being set again.
        value->number = fJustification == 8 || fJustification == 10 ? 2 : fJustification == 11 ? 3
            : fJustification == 9 ? 4 : 1;
        return true;
    default: return false;
    }
}

bool TextObject::SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw)
{
    switch (id) {
    case 223:
        if (value.number > 1) {
            fFilled = 1;
            objpaint::PatternAt(int16_t(value.number - 1), fFillPattern);
        } else {
            fFilled = 0;
        }
        break;
    case 231: {
        // The font by its name; an unknown name is the system font's.
        Str255 name = { 0 };
        // The name is built as a Pascal string: at most 255 characters count, and those outside
        // the 8-bit range become '?'.
        for (char16_t u : value.text)
            if (name[0] < 255)
                name[++name[0]] = u < 0x100 ? uint8_t(u) : uint8_t('?');
        int16_t number = 0;
        TbFontGetNumberByName(name, &number);
        SetFont(number);
        break;
    }
    case 232:
        // The limits keep the cast to 16 bits from changing the number; a refused size leaves the
        // text as it was.
        if (value.number <= 0 || value.number > 0x7FFF)
            return false;
        SetSize(int16_t(value.number));
        break;
    case 233: case 234: case 235: {
        // Ids 233, 234 and 235 give the bits 1, 2 and 4, the same that GetProperty tests.
        const int16_t bit = int16_t(1 << (id - 233));
        SetStyle(value.number == 1 ? bit : int16_t(0), bit);
        break;
    }
    case 237: {
        // Indexed by the property's value from 1 to 4; the entry at 0 just fills the place, since
        // the range check refuses 0.
        static const int16_t codes[5] = { 0, 0, 8, 11, 9 };
        if (value.number < 1 || value.number > 4)
            return false;
        fJustification = codes[value.number];
        break;
    }
    default:
        return false;
    }
    if (redraw)
        *redraw = true;
    return true;
}

// ---- Group boxes

int16_t GroupBoxObj::TitleWidth() const
{
    VComputingPainter painter;
    UseShownFont(painter, *this);
    // Rounded up like the lines in TextObject::GetNaturalSize. It measures the stored text, which
    // is also what Draw shows as the title.
    return int16_t(painter.GetTextWidth(Shown(Text())) + 0.999);
}

// The strip of one line at the top of the box, 7 in from either side; the drawn title keeps the
// same margins.
void GroupBoxObj::GetTitleRect(TbRect* rect) const
{
    int16_t line = 0;
    GetLineHeight(&line, nullptr);
    *rect = TbRect { fBounds.top, int16_t(fBounds.left + 7), int16_t(fBounds.top + line), int16_t(fBounds.right - 7) };
}

// Does not go below the current size: a title 80 wide asks for 95, but a box of 200 stays 200.
void GroupBoxObj::GetNaturalSize(int16_t* width, int16_t* height) const
{
    int16_t line = 0;
    GetLineHeight(&line, nullptr);
    *width = std::max<int16_t>(int16_t(TitleWidth() + 15), int16_t(fBounds.right - fBounds.left));
    *height = std::max<int16_t>(line, int16_t(fBounds.bottom - fBounds.top));
}

void GroupBoxObj::ConstrainSize(int16_t* width, int16_t* height, int16_t) const
{
    int16_t line = 0;
    GetLineHeight(&line, nullptr);
    *width = std::max<int16_t>(*width, 1);
    *height = std::max<int16_t>(*height, int16_t(line + 5));
    // The default title does not widen the box. One that was set needs its width and the two
    // margins of 7, so 80 asks for at least 94.
    if (!fDefaultTitle && !Text().empty())
        *width = std::max<int16_t>(*width, int16_t(TitleWidth() + 14));
}

void GroupBoxObj::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    // The titled frame: a grey frame from the middle of the title's line, the title
    // over it on the back colour.
    int16_t line = 0, ascent = 0;
    GetLineHeight(&line, &ascent);
    const int32_t l = fBounds.left + dh, t = fBounds.top + dv, rr = fBounds.right + dh, b = fBounds.bottom + dv;
    const uint32_t fore = objpaint::ColorRGB(fForeColor, false), back = objpaint::ColorRGB(fBackColor, true);
    {
        // The look's titled frame, in the object's font, clipped to the bounds.
        appearance::VIObj frame;
        frame.Record().kind = 20;
        const TbRect r { int16_t(t), int16_t(l), int16_t(b), int16_t(rr) };
        // The look draws the whole box when it can. If preparing or drawing it fails, control
        // falls through to the hand-drawn frame below.
        if (PrepareLookObject(frame, appearance::kClassGroupBox, r)) {
            const std::string title = Text();
            // The length of a Pascal string is a single byte, so the look gets at most 255
            // characters of the title.
            uint8_t pascal[256] = { uint8_t(std::min<size_t>(title.size(), 255)) };
            std::memcpy(pascal + 1, title.data(), pascal[0]);
            frame.SetTitle(pascal);
            frame.Record().textAlignment = fJustification;
            int16_t font = 1, size = 9, style = 0;
            ShownFont(&font, &size, &style);
            frame.SetFont(font, size, int16_t(style & 0x7F));
            if (objpaint::DrawLookObject(painter, frame, 0)) {
                if (fOutlineShown) {
                    painter.SetLineRGB(0x80, 0x80, 0x80);
                    painter.FrameRect(l, t, rr - l, b - t);
                }
                painter.SetLineRGB(0, 0, 0);
                return;
            }
        }
    }
    painter.SaveClip(false);
    painter.SetClipRect(VRect(l, t, rr - l, b - t), true);
    // The top line runs through the middle of the title's line. It is drawn across the full width
    // here and covered afterwards by the title's background.
    const int32_t mid = t + line / 2;
    const uint32_t gray = gdi::RGB(0x80, 0x80, 0x80);
    objpaint::Segment(painter, l, mid, rr - 1, mid, gray);
    objpaint::Segment(painter, l, mid, l, b - 1, gray);
    objpaint::Segment(painter, rr - 1, mid, rr - 1, b - 1, gray);
    objpaint::Segment(painter, l, b - 1, rr - 1, b - 1, gray);
    const std::string title = Text();
    if (!title.empty()) {
        // The title gets 4 more than its text, but stays 7 away from both edges: in a box 100 wide
        // it is cut to 86.
        const int32_t width = std::min<int32_t>(TitleWidth() + 4, rr - l - 14);
        // In a box from 0 to 100 with a title 40 wide, code 9 puts it at 53, code 11 at 30 and the
        // others at 7.
        const int32_t x = fJustification == 9 ? rr - 7 - width : fJustification == 11 ? (l + rr - width) / 2 : l + 7;
        objpaint::PaintPattern(painter, x, t, width, line, kWhitePattern, back, back);
        UseShownFont(painter, *this);
        painter.SetTextRGBColor(fore);
        const int16_t mode = painter.SetTextMode(1);
        // The rectangle has already been placed by the justification, so the text is drawn the
        // same way within it for every code.
        painter.DrawTextRect(Shown(title), 1, 0, VRect(x, t, width, line), false);
        painter.SetTextMode(mode);
    }
    if (fOutlineShown) {
        painter.SetLineRGB(0x80, 0x80, 0x80);
        painter.FrameRect(l, t, rr - l, b - t);
    }
    painter.RestoreClip();
    painter.SetTextRGB(0, 0, 0);
    painter.SetLineRGB(0, 0, 0);
}

// Must run before a form with texts or group boxes is read. The factories give null when memory
// runs out, as new is used in its nothrow form.
void RegisterTextObjects()
{
    RegisterObjectChunk(MakeOSType('T', 'E', 'X', 'T'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) TextObject(e);
    });
    RegisterObjectChunk(MakeOSType('G', 'R', 'P', 'B'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) GroupBoxObj(e);
    });
}
