/*
 * Runs styled text-edit records on top of host::TextEngine, which holds the text, style runs and
 * layout. Most operations first call Pull, which brings the engine in line with the record's
 * handle and selection, and those that depend on geometry then call Place to set its view and
 * scroll. After a change of the text, Changed resets the undo direction and the caret and calls
 * Push, which writes the engine's text and selection back to the record. Characters and Mac Roman
 * bytes correspond one to one, so offsets mean the same on both sides. Style changes need no Push,
 * as the record does not mirror styles.
 */
#include "toolbox/TextEditStyled.h"
#include "toolbox/TextEditStyledRecord.h"

#include "host/TextEngine.h"
#include "toolbox/Events.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Ticks.h"
#include "toolbox/TextEditInsert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

constexpr ResType kTextType = "TEXT"_os;
constexpr ResType kStylType = "styl"_os;
// A point size drawn as that many pixels: the engine's twips are 1/1440 inch at 96 dpi.
constexpr int32_t kTwipsPerPoint = 15;

// Turns a toolbox style into an engine format; StyleOf is its counterpart.
host::CharFormat FormatOf(const TbTextStyle& s)
{
    host::CharFormat f;
    f.tbFont = s.font;
    // The font's own name, which the device layer maps to a face as it does for the
    // framework's editors: a text in entry looks as the form showed it.
    uint8_t name[256] = {};
    TbFontGetName(s.font, name);
    // TbFontGetName fills in a Pascal string: the first byte is the length and the characters
    // follow it. A length of 0 falls back to TbFontGetFace.
    f.face = name[0] ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : TbFontGetFace(s.font);
    // A size of 0 or less stands for 12 points, which gives 12 * 15 = 180 twips.
    f.twips = std::clamp<int32_t>(s.size <= 0 ? 12 : s.size, 1, 32767) * kTwipsPerPoint;
    f.bold = (s.face & 1) != 0;
    f.italic = (s.face & 2) != 0;
    f.underline = (s.face & 4) != 0;
    // The style bits in 0x78 have no flag of their own in the engine format; carrying them in
    // tbFace lets StyleOf give them back.
    f.tbFace = uint8_t(s.face & 0x78);
    f.autoColor = false;
    // A COLORREF holds red in its low byte, then green, then blue, and takes the high byte of each
    // 16-bit channel. Full red, 0xFFFF, gives 0x0000FF.
    f.color = gdi::COLORREF(s.red >> 8) | gdi::COLORREF(s.green >> 8) << 8 | gdi::COLORREF(s.blue >> 8) << 16;
    return f;
}

TbTextStyle StyleOf(const host::CharFormat& f)
{
    TbTextStyle s;
    s.font = f.tbFont < 0 ? 0 : f.tbFont;
    s.face = uint8_t((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) | (f.tbFace & 0x78));
    // Adding half a point first rounds to the nearest size: 187 twips give 12 points and 188 give
    // 13.
    s.size = int16_t(std::clamp<int32_t>((f.twips + kTwipsPerPoint / 2) / kTwipsPerPoint, 1, 32767));
    if (!f.autoColor) {
        // Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF
        // becomes 0xFFFF, and FormatOf's shift by 8 gets the same byte back. With an automatic
        // colour the fields keep their defaults.
        s.red = uint16_t((f.color & 0xFF) * 257);
        s.green = uint16_t((f.color >> 8 & 0xFF) * 257);
        s.blue = uint16_t((f.color >> 16 & 0xFF) * 257);
    }
    return s;
}

// Searches the upper half of Mac Roman for the character. One without a Mac Roman byte becomes
// '?', so each UTF-16 unit still gives exactly one byte and offsets stay aligned.
uint8_t MacByteOf(char16_t c)
{
    if (c < 0x80)
        return uint8_t(c);
    for (int k = 0; k < 128; ++k)
        if (kMacRomanHighToUnicode[k] == c)
            return uint8_t(0x80 + k);
    return uint8_t('?');
}

int32_t HandleLength(const TbTextEdit* edit) { return edit->text != nullptr ? TbHandleGetSize(edit->text) : 0; }

// The engine answers for a styled record; the handle and the selection fields mirror
// it. A caller that changed the handle or the fields directly is followed here.
void Pull(TbTextEdit* edit)
{
    host::TextEngine& e = *edit->styled;
    const int32_t n = HandleLength(edit);
    // The texts are compared as Mac Roman, so a character that Push had to write as '?' counts as
    // equal and does not cause the engine's text to be set again.
    bool same = n == e.Length();
    for (int32_t i = 0; same && i < n; ++i)
        same = MacByteOf(e.Text()[size_t(i)]) == uint8_t((*edit->text)[i]);
    if (!same)
        e.SetText(TbMacRomanToUtf16(n > 0 ? *edit->text : nullptr, n), true);
    // The ends are ordered and clamped in locals against the engine's length, which by now equals
    // that of the handle.
    int32_t a = std::clamp(std::min(edit->selStart, edit->selEnd), 0, e.Length());
    int32_t b = std::clamp(std::max(edit->selStart, edit->selEnd), 0, e.Length());
    if (a != e.SelStart() || b != e.SelEnd())
        e.SetSelection(a, b);
}

// Writes the engine's text and selection back to the record, creating the handle if there is none.
// The size is read back after the resize because that is how a lack of memory shows; in that case
// the selection fields keep their old values.
OSErr Push(TbTextEdit* edit)
{
    host::TextEngine& e = *edit->styled;
    const std::string bytes = TbUtf16ToMacRoman(e.Text());
    if (edit->text == nullptr) {
        edit->text = TbHandleNew(0);
        if (edit->text == nullptr)
            return memFullErr;
    }
    TbHandleSetSize(edit->text, int32_t(bytes.size()));
    if (TbHandleGetSize(edit->text) != int32_t(bytes.size()))
        return memFullErr;
    if (!bytes.empty())
        std::memcpy(*edit->text, bytes.data(), bytes.size());
    edit->selStart = e.SelStart();
    edit->selEnd = e.SelEnd();
    return noErr;
}

// Gives the engine a view whose width comes from destRect, where lines wrap, and whose height
// comes from viewRect, the part shown. The scroll is the distance by which the text starts above
// the view: with viewRect.top 10 and destRect.top -30 it is 40.
void Place(TbTextEdit* edit)
{
    host::TextEngine& e = *edit->styled;
    e.SetView(gdi::RECT { edit->destRect.left, edit->viewRect.top, edit->destRect.right, edit->viewRect.bottom });
    e.SetScroll(edit->viewRect.top - edit->destRect.top);
}

bool Styled(const TbTextEdit* edit) { return edit != nullptr && edit->styled != nullptr; }

// A change made: the next undo undoes it.
OSErr Changed(TbTextEdit* edit)
{
    edit->undone = false;
    // Typing shows the caret at once and starts its period again.
    edit->styled->caretOn = true;
    edit->caretTicks = TbTicksGet();
    // The result of Push goes back to the caller, so a mirror that could not be resized is
    // reported as memFullErr.
    return Push(edit);
}

// memcpy reads the value in the machine's byte order at an address that need not be even; Put16 is
// the matching write.
uint16_t Get16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

} // namespace

// Gives one UTF-16 unit for each byte, which is what lets byte offsets serve as character offsets.
// A length of 0 or less gives an empty string and does not touch the pointer.
std::u16string TbMacRomanToUtf16(const void* bytes, int32_t length)
{
    std::u16string out;
    const auto* b = static_cast<const uint8_t*>(bytes);
    out.reserve(size_t(std::max(0, length)));
    for (int32_t i = 0; i < length; ++i)
        out.push_back(b[i] >= 0x80 ? kMacRomanHighToUnicode[b[i] - 0x80] : char16_t(b[i]));
    return out;
}

std::string TbUtf16ToMacRoman(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(char(MacByteOf(c)));
    return out;
}

TbTextEdit* TbTextEditCreateStyled(const TbRect& dest, const TbRect& view)
{
    TbTextEdit* edit = TbTextEditNew(nullptr, 0);
    if (edit == nullptr)
        return nullptr;
    auto* engine = new (std::nothrow) host::TextEngine;
    if (engine == nullptr) {
        // `styled` is still null here, so TbTextEditDispose releases just the text handle and the
        // record.
        TbTextEditDispose(edit);
        return nullptr;
    }
    engine->multiLine = true;
    engine->wordWrap = true;
    engine->wantReturn = true;
    engine->leftMargin = engine->rightMargin = 0;
    // The engine's own limit is lifted because the record's maxBytes governs, tested by
    // TbStyledTypeBytes and TbTextEditPaste.
    engine->SetMaxLength(INT32_MAX);
    edit->styled = engine;
    edit->port = TbPortCurrent();
    // The first characters typed take the current port's font, face, size and colour, with a port
    // size of 0 meaning 12. Without a port the defaults of TbTextStyle apply.
    TbTextStyle s;
    if (edit->port != nullptr) {
        s.font = edit->port->textFont;
        s.face = edit->port->textFace;
        s.size = edit->port->textSize == 0 ? 12 : edit->port->textSize;
        s.red = edit->port->foreColor.red;
        s.green = edit->port->foreColor.green;
        s.blue = edit->port->foreColor.blue;
    }
    engine->InsertionFormat() = FormatOf(s);
    edit->destRect = dest;
    edit->viewRect = view;
    Place(edit);
    return edit;
}

void TbTextEditFree(TbTextEdit* edit) { TbTextEditDispose(edit); }

bool TbTextEditIsStyled(const TbTextEdit* edit) { return Styled(edit); }

void TbTextEditSetRects(TbTextEdit* edit, const TbRect& dest, const TbRect& view)
{
    if (edit == nullptr)
        return;
    edit->destRect = dest;
    edit->viewRect = view;
    if (Styled(edit))
        Place(edit);
}

// Lays the text out afresh, after a direct change to the handle, the selection or the rectangles
// has been taken over.
void TbTextEditRecalc(TbTextEdit* edit)
{
    if (!Styled(edit))
        return;
    Pull(edit);
    Place(edit);
    edit->styled->Layout();
}

int32_t TbTextEditTextHeight(TbTextEdit* edit)
{
    if (!Styled(edit))
        return 0;
    Pull(edit);
    Place(edit);
    return edit->styled->NaturalHeight();
}

int32_t TbTextEditLineHeightAt(TbTextEdit* edit, int32_t y)
{
    if (!Styled(edit))
        return 0;
    Pull(edit);
    Place(edit);
    // Line positions count from the top of the text, not of the port. With destRect.top at 20, y
    // 50 becomes 30, which falls in a line with top 24 and height 16. A y above the first line or
    // below the last answers 0.
    const int32_t ly = y - edit->destRect.top;
    for (const host::TextLine& l : edit->styled->Lines())
        if (ly >= l.top && ly < l.top + l.height)
            return l.height;
    return 0;
}

int32_t TbTextEditLength(const TbTextEdit* edit) { return edit != nullptr ? HandleLength(edit) : 0; }

void TbTextEditSelectRange(TbTextEdit* edit, int32_t start, int32_t end)
{
    if (edit == nullptr)
        return;
    // The fields are clamped and ordered first, and Pull then carries them to the engine.
    TbTextEditSetSelection(edit, start, end);
    if (Styled(edit))
        Pull(edit);
}

void TbTextEditFocusOn(TbTextEdit* edit)
{
    if (edit == nullptr)
        return;
    edit->active = true;
    // Starting the period now lets the caret stay visible for a full period after the focus
    // arrives.
    edit->caretTicks = TbTicksGet();
    if (Styled(edit)) {
        edit->styled->focused = true;
        edit->styled->caretOn = true;
    }
}

void TbTextEditFocusOff(TbTextEdit* edit)
{
    if (edit == nullptr)
        return;
    edit->active = false;
    if (Styled(edit))
        edit->styled->focused = false;
}

namespace {
// One setting for all records.
bool sCaretBlinks = true;
}

void TbSetCaretBlinks(bool blinks) { sCaretBlinks = blinks; }

bool TbCaretBlinks() { return sCaretBlinks; }

void TbTextEditBlinkCaret(TbTextEdit* edit)
{
    if (!Styled(edit) || !edit->active)
        return;
    if (!sCaretBlinks) {
        // With blinking off the caret is forced on, since the setting may have changed while it
        // was in its hidden half.
        edit->styled->caretOn = true;
        return;
    }
    const uint32_t now = TbTicksGet();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ticks. However late the call comes, the caret changes state just once.
    if (now - edit->caretTicks < kTbCaretTicks)
        return;
    edit->caretTicks = now;
    edit->styled->caretOn = !edit->styled->caretOn;
}

// The caret shows only in an active styled record, in the visible half of its period, and with
// nothing selected.
bool TbTextEditCaretShown(const TbTextEdit* edit)
{
    return Styled(edit) && edit->active && edit->styled->caretOn && !edit->styled->HasSelection();
}

// Replaces the whole text, without testing maxBytes. In a plain record this is an insertion over a
// selection of everything, after which the caret goes to the start.
OSErr TbTextEditReplaceText(TbTextEdit* edit, const void* bytes, int32_t length)
{
    if (edit == nullptr || length < 0 || (length > 0 && bytes == nullptr))
        return paramErr;
    if (!Styled(edit)) {
        TbTextEditSetSelection(edit, 0, HandleLength(edit));
        OSErr err = TbTextEditInsert(edit, bytes, length);
        TbTextEditSetSelection(edit, 0, 0);
        return err;
    }
    Pull(edit);
    host::TextEngine& e = *edit->styled;
    // The first character's format is taken over as the insertion format while the old text is
    // still there to read it from. An empty text has no such character and keeps the insertion
    // format it had.
    if (e.Length() > 0)
        e.InsertionFormat() = e.FormatAt(0);
    e.SetText(TbMacRomanToUtf16(bytes, length), true);
    return Changed(edit);
}

// Replaces the selection without testing maxBytes. This function and TbTextEditInsert pass a
// record to each other by kind, the plain ones there and the styled ones here, so neither call
// comes back.
OSErr TbTextEditInsertAtSelection(TbTextEdit* edit, const void* bytes, int32_t length)
{
    if (edit == nullptr || length < 0 || (length > 0 && bytes == nullptr))
        return paramErr;
    if (!Styled(edit))
        return TbTextEditInsert(edit, bytes, length);
    Pull(edit);
    edit->styled->ReplaceSelection(TbMacRomanToUtf16(bytes, length));
    return Changed(edit);
}

void TbTextEditDeleteSelection(TbTextEdit* edit)
{
    if (edit == nullptr)
        return;
    if (!Styled(edit)) {
        // Inserting zero bytes over the selection is the deletion.
        TbTextEditInsert(edit, nullptr, 0);
        return;
    }
    Pull(edit);
    // With nothing selected Changed is not called, so an undo that could still be redone stays
    // that way.
    if (edit->styled->HasSelection()) {
        edit->styled->ReplaceSelection(u"");
        Changed(edit);
    }
}

OSErr TbTextEditTypeChar(TbTextEdit* edit, uint8_t character)
{
    if (edit == nullptr)
        return paramErr;
    if (!Styled(edit))
        return TbTextEditKey(edit, character);
    Pull(edit);
    Place(edit);
    host::TextEngine& e = *edit->styled;
    // Codes 28 to 31 are the Mac's arrow characters. They end in Push and not in Changed, so
    // moving the caret does not reset `undone`.
    if (character >= 28 && character <= 31) {
        e.Key(char16_t(character), 0, false, false);
        return Push(edit);
    }
    if (character == 8) {
        if (e.HasSelection())
            e.ReplaceSelection(u"");
        else if (e.SelStart() > 0)
            e.Replace(e.SelStart() - 1, e.SelStart(), u"");
        else
            return noErr;
        return Changed(edit);
    }
    if (character < 32 && character != 13 && character != 9)
        return noErr;
    e.ReplaceSelection(TbMacRomanToUtf16(&character, 1));
    return Changed(edit);
}

// One character is one byte here, so the step is always 1, stopped at the end of the text.
int32_t TbTextEditNextChar(const TbTextEdit* edit, int32_t position)
{
    return std::min(position + 1, TbTextEditLength(edit));
}

int32_t TbTextEditPrevChar(const TbTextEdit*, int32_t position) { return std::max(position - 1, 0); }

// Takes 1 for centred and -1 for right, and treats other values as left. The alignment is set for
// the whole text whatever is selected, so TbTextEditGetAlign can read it at offset 0.
void TbTextEditAlign(TbTextEdit* edit, int16_t just)
{
    if (!Styled(edit))
        return;
    Pull(edit);
    const uint8_t a = just == 1 ? host::kAlignCenter : just == -1 ? host::kAlignRight : host::kAlignLeft;
    edit->styled->SetAlignment(0, edit->styled->Length(), a);
}

int16_t TbTextEditGetAlign(TbTextEdit* edit)
{
    if (!Styled(edit))
        return 0;
    const uint8_t a = edit->styled->AlignmentAt(0);
    return a == host::kAlignCenter ? 1 : a == host::kAlignRight ? -1 : 0;
}

namespace {

// The new format of a character of format f under a style change.
host::CharFormat Restyled(host::CharFormat f, int16_t mode, const TbTextStyle& s, bool toggleOff)
{
    const host::CharFormat t = FormatOf(s);
    if (mode & kTbStyleFont) {
        f.tbFont = t.tbFont;
        f.face = t.face;
    }
    if (mode & kTbStyleFace) {
        // Toggling touches just the bits named in s.face and leaves the others. Without the toggle
        // flag the whole face is replaced, so bits missing from s.face are cleared.
        if (mode & kTbStyleToggle) {
            const bool on = !toggleOff;
            if (s.face & 1)
                f.bold = on;
            if (s.face & 2)
                f.italic = on;
            if (s.face & 4)
                f.underline = on;
            f.tbFace = on ? uint8_t(f.tbFace | (s.face & 0x78)) : uint8_t(f.tbFace & ~(s.face & 0x78));
        } else {
            f.bold = t.bold;
            f.italic = t.italic;
            f.underline = t.underline;
            f.tbFace = t.tbFace;
        }
    }
    // Here s.size is a difference and may be negative: 12 points with -2 give 180 - 30 = 150
    // twips, which is 10 points. The result stays at 1 point or more. This mode wins when the
    // plain size mode is set as well.
    if (mode & kTbStyleAddSize)
        f.twips = std::clamp<int32_t>(f.twips + s.size * kTwipsPerPoint, kTwipsPerPoint, 32767 * kTwipsPerPoint);
    else if (mode & kTbStyleSize)
        f.twips = t.twips;
    if (mode & kTbStyleColor) {
        f.autoColor = false;
        f.color = t.color;
    }
    return f;
}

// Restyles [a, b) run by run, so attributes the mode leaves out keep their differences. A toggle
// switches the bits off only if the whole range already has them: over a bold and a plain run, the
// first bold toggle makes both bold and the next makes both plain.
void ApplyRange(host::TextEngine& e, int32_t a, int32_t b, int16_t mode, const TbTextStyle& s)
{
    bool allHave = true;
    const uint8_t bits = s.face;
    auto has = [&](const host::CharFormat& f) { return (StyleOf(f).face & bits) == bits; };
    // A caret has no characters to restyle, so the change goes to the format of what is typed
    // next.
    if (a == b) {
        allHave = has(e.InsertionFormat());
        e.InsertionFormat() = Restyled(e.InsertionFormat(), mode, s, allHave);
        return;
    }
    // This is a copy, because SetFormat changes formats while the loop below is still going
    // through the runs.
    const std::vector<host::TextRun> runs = e.Runs();
    // The first pass must see every run of the range before the second changes one, or the toggle
    // would switch direction halfway.
    for (const host::TextRun& r : runs)
        if (r.start < b && r.start + r.length > a && !has(r.format))
            allHave = false;
    for (const host::TextRun& r : runs) {
        // Cuts the run to the range: for 2..8 over runs 0..5 and 5..10, the pieces are 2..5 and
        // 5..8.
        const int32_t x = std::max(a, r.start), y = std::min(b, r.start + r.length);
        if (x < y)
            e.SetFormat(x, y, Restyled(r.format, mode, s, allHave), host::kFmtAll);
    }
}

} // namespace

void TbTextEditApplyStyle(TbTextEdit* edit, int16_t mode, const TbTextStyle& style)
{
    if (!Styled(edit))
        return;
    Pull(edit);
    host::TextEngine& e = *edit->styled;
    // The undo point is set before the formats change, so undo finds the old ones.
    e.PushUndo();
    ApplyRange(e, e.SelStart(), e.SelEnd(), mode, style);
    edit->undone = false;
}

// On entry `mode` names the attributes asked about; on return it keeps those that are the same
// throughout the selection, and their values are in `style`. The answer is true when all those
// asked about are the same. Fields of other attributes are left untouched, apart from the face.
bool TbTextEditContinuousStyle(TbTextEdit* edit, int16_t* mode, TbTextStyle* style)
{
    if (!Styled(edit) || mode == nullptr || style == nullptr)
        return false;
    Pull(edit);
    host::TextEngine& e = *edit->styled;
    const int32_t a = e.SelStart(), b = e.SelEnd();
    std::vector<TbTextStyle> seen;
    // At a caret there is one style to report, that of the next typed character.
    if (a == b)
        seen.push_back(StyleOf(a > 0 && e.InsertionFormat() == e.FormatAt(a - 1) ? e.FormatAt(a - 1) : e.InsertionFormat()));
    else
        for (const host::TextRun& r : e.Runs())
            if (r.start < b && r.start + r.length > a)
                seen.push_back(StyleOf(r.format));
    const TbTextStyle first = seen.front();
    int16_t same = *mode & kTbStyleAll;
    uint8_t faceBits = first.face;
    for (const TbTextStyle& s : seen) {
        if (s.font != first.font)
            same &= ~kTbStyleFont;
        if (s.size != first.size)
            same &= ~kTbStyleSize;
        if (s.red != first.red || s.green != first.green || s.blue != first.blue)
            same &= ~kTbStyleColor;
        // Gathers the bits common to all runs: bold and italic (3) next to bold (1) leave 1,
        // although the face no longer counts as the same.
        faceBits &= s.face;
        if (s.face != first.face)
            same &= ~kTbStyleFace;
    }
    // Must be worked out before `*mode` is overwritten below, as it needs the attributes first
    // asked for.
    const bool all = same == (*mode & kTbStyleAll);
    if (same & kTbStyleFont)
        style->font = first.font;
    if (same & kTbStyleSize)
        style->size = first.size;
    if (same & kTbStyleColor) {
        style->red = first.red;
        style->green = first.green;
        style->blue = first.blue;
    }
    // The face answers the bits every character has.
    if (*mode & kTbStyleFace)
        style->face = faceBits;
    *mode = same;
    return all;
}

// Builds the 'styl' table for a range: a 2-byte run count, then one record per run with its offset
// from `start`, line height, ascent, font, face, size and colour. The caller owns the handle. Null
// means a plain record or no memory.
Handle TbTextEditGetStyleTable(TbTextEdit* edit, int32_t start, int32_t end)
{
    if (!Styled(edit))
        return nullptr;
    Pull(edit);
    Place(edit);
    host::TextEngine& e = *edit->styled;
    const int32_t n = e.Length();
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    struct Run {
        int32_t at;
        host::CharFormat f;
    };
    std::vector<Run> runs;
    for (const host::TextRun& r : e.Runs()) {
        const int32_t x = std::max(start, r.start), y = std::min(end, r.start + r.length);
        if (x < y)
            runs.push_back(Run { x, r.format });
    }
    // An empty range still gets one run, so the table always describes at least one style.
    if (runs.empty())
        runs.push_back(Run { start, start < n ? e.FormatAt(start) : e.InsertionFormat() });
    Handle h = TbHandleNew(int32_t(2 + runs.size() * kTbStyleRunBytes));
    if (h == nullptr)
        return nullptr;
    auto* p = reinterpret_cast<uint8_t*>(*h);
    Put16(p, uint16_t(runs.size()));
    const auto& lines = e.Lines();
    for (size_t k = 0; k < runs.size(); ++k) {
        uint8_t* q = p + 2 + k * kTbStyleRunBytes;
        // Clearing first gives a fixed value to the bytes no field fills, such as byte 11 after
        // the one-byte face.
        std::memset(q, 0, kTbStyleRunBytes);
        // Offsets are relative to the range, so the table fits wherever the text is pasted: a run
        // at 14 in a range from 10 is stored as 4.
        const int32_t rel = runs[k].at - start;
        std::memcpy(q, &rel, 4);
        const host::TextLine& l = lines[size_t(e.LineOf(runs[k].at))];
        Put16(q + 4, uint16_t(l.height));
        Put16(q + 6, uint16_t(l.ascent));
        const TbTextStyle s = StyleOf(runs[k].f);
        Put16(q + 8, uint16_t(s.font));
        q[10] = s.face;
        Put16(q + 12, uint16_t(s.size));
        Put16(q + 14, s.red);
        Put16(q + 16, s.green);
        Put16(q + 18, s.blue);
    }
    return h;
}

OSErr TbTextEditApplyStyleTable(TbTextEdit* edit, int32_t start, int32_t end, const void* table, int32_t size)
{
    if (!Styled(edit) || table == nullptr || size < 2)
        return paramErr;
    const auto* p = static_cast<const uint8_t*>(table);
    const int32_t count = Get16(p);
    // The table may come from the clipboard, so its count is checked against its size before a run
    // is read, and before an undo point is made for a table that is refused.
    if (size < 2 + count * kTbStyleRunBytes)
        return paramErr;
    Pull(edit);
    host::TextEngine& e = *edit->styled;
    const int32_t n = e.Length();
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    e.PushUndo();
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* q = p + 2 + k * kTbStyleRunBytes;
        int32_t from = 0, to = 0;
        std::memcpy(&from, q, 4);
        // A run reaches to where the next begins, and the last one to the end of the range.
        // Applied to 10..20, runs at 0 and 4 cover 10..14 and 14..20.
        if (k + 1 < count)
            std::memcpy(&to, q + kTbStyleRunBytes, 4);
        // The offset is added in 64 bits, so a large value from the table cannot overflow before
        // it is clamped into the range.
        const int64_t a = std::clamp<int64_t>(int64_t(start) + from, start, end);
        const int64_t b = k + 1 < count ? std::clamp<int64_t>(int64_t(start) + to, a, end) : end;
        TbTextStyle s;
        s.font = int16_t(Get16(q + 8));
        s.face = q[10];
        s.size = int16_t(Get16(q + 12));
        s.red = Get16(q + 14);
        s.green = Get16(q + 16);
        s.blue = Get16(q + 18);
        if (a < b)
            e.SetFormat(int32_t(a), int32_t(b), FormatOf(s), host::kFmtAll);
        else if (a == start && start == end)
            e.InsertionFormat() = FormatOf(s);
    }
    edit->undone = false;
    return noErr;
}

void TbTextEditShowSelection(TbTextEdit* edit)
{
    if (!Styled(edit))
        return;
    Pull(edit);
    Place(edit);
    host::TextEngine& e = *edit->styled;
    const int32_t before = e.Scroll();
    e.ScrollToCaret();
    // destRect moves by as much as the engine scrolled. If the scroll goes from 0 to 30, dv is
    // -30, and the next Place computes 30 again; without this it would put the old scroll position
    // back.
    const int32_t dv = before - e.Scroll();
    edit->destRect.top = int16_t(edit->destRect.top + dv);
    edit->destRect.bottom = int16_t(std::clamp<int32_t>(edit->destRect.bottom + dv, INT16_MIN, INT16_MAX));
}

// Moves the text by (dh, dv) by shifting destRect; viewRect stays, so a negative dv shows text
// further down. Nothing is drawn here.
void TbTextEditScroll(TbTextEdit* edit, int32_t dh, int32_t dv)
{
    if (edit == nullptr)
        return;
    edit->destRect.left = int16_t(edit->destRect.left + dh);
    edit->destRect.right = int16_t(edit->destRect.right + dh);
    edit->destRect.top = int16_t(edit->destRect.top + dv);
    edit->destRect.bottom = int16_t(std::clamp<int32_t>(edit->destRect.bottom + dv, INT16_MIN, INT16_MAX));
    if (Styled(edit))
        Place(edit);
}

void TbTextEditDraw(TbTextEdit* edit)
{
    if (!Styled(edit) || edit->port == nullptr)
        return;
    Pull(edit);
    Place(edit);
    // The record's port is made current before the device context is fetched, so the drawing goes
    // to that port.
    PortSetter setter(edit->port);
    gdi::HDC dc = TbPortGetDC();
    if (dc == nullptr)
        return;
    host::TextEngine& e = *edit->styled;
    e.focused = edit->active;
    e.hideSelection = true;
    // The engine's own setting is put back after the drawing, so a port with erasing suppressed
    // affects just this call.
    const bool wasTransparent = e.transparent;
    e.transparent = wasTransparent || edit->port->eraseSuppressed;
    e.backColor = gdi::COLORREF(edit->port->backColor.red >> 8) | gdi::COLORREF(edit->port->backColor.green >> 8) << 8 |
        gdi::COLORREF(edit->port->backColor.blue >> 8) << 16;
    e.Draw(dc);
    e.transparent = wasTransparent;
    TbOrd4403();
}

int32_t TbTextEditOffsetAt(TbTextEdit* edit, TbPoint point)
{
    if (!Styled(edit))
        return 0;
    Pull(edit);
    Place(edit);
    return edit->styled->CharFromPoint(point.h, point.v);
}

TbPoint TbTextEditPointAt(TbTextEdit* edit, int32_t offset)
{
    if (!Styled(edit))
        return TbPoint { 0, 0 };
    Pull(edit);
    Place(edit);
    const gdi::POINT p = edit->styled->PointFromChar(offset);
    // TbPoint takes the vertical coordinate first, hence y before x.
    return TbPoint { int16_t(p.y), int16_t(p.x) };
}

void TbTextEditMouseDown(TbTextEdit* edit, TbPoint point, bool extend, TbTextEditClickLoop loop, void* context)
{
    if (!Styled(edit))
        return;
    Pull(edit);
    Place(edit);
    host::TextEngine& e = *edit->styled;
    e.Click(point.h, point.v, extend, 1);
    // Pushed at once so that the loop function already finds the new selection in the record's
    // fields.
    Push(edit);
    while (TbButtonStillDown()) {
        TbPoint p { 0, 0 };
        // Without a port the mouse is not read, and the point stays at 0, 0 unless the loop
        // function sets it.
        if (edit->port != nullptr) {
            PortSetter setter(edit->port);
            TbMouseGetLocal(&p);
        }
        // The loop function may change the point, and it ends the tracking by answering false.
        if (loop != nullptr && !loop(edit, context, &p))
            break;
        // Placed again on each pass because the loop function may have scrolled the record by
        // moving destRect.
        Place(edit);
        e.DragTo(p.h, p.v);
        Push(edit);
    }
}

OSErr TbTextEditStyledPaste(TbTextEdit* edit)
{
    if (edit == nullptr)
        return paramErr;
    // TbTextEditPaste sends styled records here after testing the limit, and plain ones go there,
    // so the two do not call each other endlessly. The limit is not tested again below.
    if (!Styled(edit))
        return TbTextEditPaste(edit);
    const int32_t size = TbScrapGet(nullptr, kTextType, nullptr);
    if (size <= 0)
        return noErr;
    Handle text = TbHandleNew(0);
    Handle styles = TbHandleNew(0);
    OSErr err = text != nullptr && styles != nullptr ? noErr : memFullErr;
    if (err == noErr && TbScrapGet(text, kTextType, nullptr) == size) {
        Pull(edit);
        // The start is noted before the insertion, which moves the selection behind the new text.
        // The `size` pasted bytes become as many characters, so the styles apply to at..at + size.
        const int32_t at = edit->styled->SelStart();
        err = TbTextEditInsertAtSelection(edit, *text, size);
        const int32_t styl = TbScrapGet(styles, kStylType, nullptr);
        if (err == noErr && styl > 0) {
            // The caret after the pasted text is kept and set again once the styles are on, and
            // Push then writes it to the record.
            const int32_t caret = edit->selStart;
            TbTextEditApplyStyleTable(edit, at, at + size, *styles, styl);
            edit->styled->SetSelection(caret, caret);
            Push(edit);
        }
    }
    if (text != nullptr)
        TbHandleDispose(text);
    if (styles != nullptr)
        TbHandleDispose(styles);
    return err;
}

// ---- The plain record's operations, for a styled record (called from TextEdit.cpp).

OSErr TbStyledCopy(TbTextEdit* edit)
{
    Pull(edit);
    Handle styles = TbTextEditGetStyleTable(edit, edit->selStart, edit->selEnd);
    if (styles == nullptr)
        return memFullErr;
    // Added without clearing the clipboard, since CopySelection has just put the matching 'TEXT'
    // there.
    const OSErr err = TbScrapPut(TbHandleGetSize(styles), kStylType, *styles);
    TbHandleDispose(styles);
    return err;
}

bool TbStyledUndo(TbTextEdit* edit)
{
    Pull(edit);
    host::TextEngine& e = *edit->styled;
    // `undone` turns undo into a two-way switch: the first call undoes, the next one redoes, and a
    // change in between clears the flag so that the next call undoes again.
    const bool done = edit->undone ? e.Redo() : e.Undo();
    // With nothing to undo or redo the flag keeps its value, so the direction is not lost.
    if (!done)
        return false;
    edit->undone = !edit->undone;
    Push(edit);
    return true;
}

OSErr TbStyledTypeBytes(TbTextEdit* edit, const void* bytes, int32_t length)
{
    Pull(edit);
    host::TextEngine& e = *edit->styled;
    // The engine counts characters and maxBytes counts bytes, which agree one to one. The
    // selection is subtracted because it is about to be replaced.
    if (e.Length() - (e.SelEnd() - e.SelStart()) + length > edit->maxBytes) {
        TbBeep(1);
        return -1;
    }
    e.ReplaceSelection(TbMacRomanToUtf16(bytes, length));
    return Changed(edit);
}

// Removes the selection only; TbTextEditCutToClipboard has copied the text and its styles before
// calling it.
OSErr TbStyledCut(TbTextEdit* edit)
{
    Pull(edit);
    host::TextEngine& e = *edit->styled;
    if (e.HasSelection()) {
        e.ReplaceSelection(u"");
        return Changed(edit);
    }
    return noErr;
}

void TbStyledDispose(TbTextEdit* edit)
{
    delete edit->styled;
    // Clearing the pointer makes the record a plain one, so a second call would delete null, which
    // does nothing.
    edit->styled = nullptr;
}
