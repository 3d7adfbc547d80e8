/*
 * Keeps styled, editable text in two ways behind one base. The toolbox editor holds Mac Roman
 * bytes in a TextEdit record owned by a scrolled zone, which turns mouse, keys and menu commands
 * into record calls; the RTF editor holds UTF-16 in a native edit engine that does its own undo
 * and painting. The base adds what both share: loading from resources, a stack of selections, font
 * names and the change notice to the parent. In the zone an edit runs between BeginChange and
 * EndChange for a one-step undo, then the extent is recomputed, the selection scrolled into view
 * and the zone redrawn. The record knows nothing of scrolling, so its rectangles have to be
 * synchronised with the scroll position before it draws or hit-tests. The last part writes and
 * reads a compact styled stream with a font table.
 */
#include "framework/views/VTextEditor.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VText.h"
#include "framework/files/VPtrStream.h"
#include "framework/files/VResourceFile.h"
#include "framework/files/VStream.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VKeyCodes.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr ResType kTextType = "TEXT"_os;
constexpr ResType kStylType = "styl"_os;
constexpr ResType kEHType = "EHxx"_os;
// The largest 16-bit value. It serves as "to the end of the text" in ranges and as the bottom and
// width limit of the record's rectangles, whose coordinates are 16-bit.
constexpr int32_t kWholeEnd = 32767;

// VString positions run from 1 to the length inclusive, unlike the result's, which start at 0.
std::u16string Utf16Of(const VString& s)
{
    std::u16string out;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}

std::string MacOf(const VString& s) { return TbUtf16ToMacRoman(Utf16Of(s)); }

void SetValue(VString& value, const std::u16string& text) { value.FromUniChars(text.data(), 0, int32_t(text.size())); }

// The caller owns the handle and must dispose of it. The copy is skipped when the allocation
// failed or there are no bytes to copy.
Handle NewHandleOf(const std::string& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (h != nullptr && !bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

Handle Duplicate(Handle h)
{
    if (h == nullptr)
        return nullptr;
    // TbHandleDuplicate replaces the handle it is pointed at with the copy, so it works on a local
    // variable. A failed duplication gives null, which the undo code tests for.
    Handle copy = h;
    return TbHandleDuplicate(&copy) == noErr ? copy : nullptr;
}

// Takes the variable by reference and leaves it null, so freeing the same field twice, or one that
// was never filled, does nothing.
void Free(Handle& h)
{
    if (h != nullptr)
        TbHandleDispose(h);
    h = nullptr;
}

// Puts the number together byte by byte, so the result does not depend on the machine's byte order
// or on alignment: 01 2C gives 300 on any host.
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A style table in the toolbox's form from runs whose fields are big-endian (the form
// of 'styl' resources): start, height, ascent, font, face, pad, size, colour.
std::vector<uint8_t> NativeTable(const std::vector<std::array<uint8_t, 20>>& runs)
{
    // A 16-bit run count followed by 20 bytes a run, so three runs take 62 bytes. Bytes not
    // written below stay zero.
    std::vector<uint8_t> t(2 + runs.size() * 20, 0);
    const uint16_t n = uint16_t(runs.size());
    std::memcpy(t.data(), &n, 2);
    for (size_t k = 0; k < runs.size(); ++k) {
        const uint8_t* r = runs[k].data();
        uint8_t* q = t.data() + 2 + k * 20;
        const uint32_t start = Be32(r);
        std::memcpy(q, &start, 4);
        // These offsets are the two-byte fields of a run, and each is turned into native order.
        // The face at offset 10 is a single byte and needs no swapping, so it is copied on its
        // own; the pad byte after it stays zero.
        for (int field : { 4, 6, 8, 12, 14, 16, 18 }) {
            const uint16_t v = Be16(r + field);
            std::memcpy(q + field, &v, 2);
        }
        q[10] = r[10];
    }
    return t;
}

// Besides the exact type, a match of either 16-bit half is enough, so the other two characters of
// the type can be anything.
bool LooksLikeEH(ResType type)
{
    return type == kEHType || (uint32_t(type) >> 16) == 0x4845 || (uint32_t(type) & 0xFFFF) == 0x4845;
}

} // namespace

// ---- VTextEditorImp

VTextEditorImp::VTextEditorImp(VFrame* parent, bool verticalBar, bool horizontalBar, const VRect* rect)
    : VViewScroller(parent, verticalBar, horizontalBar, false, rect)
{
}

VTextEditorImp::~VTextEditorImp() = default;

// The parent hears only of the change from off to on, and only when a notification code is set;
// setting the flag again while it is on stays silent. The flag is stored first, so a parent that
// reads it during the notice sees the new value.
void VTextEditorImp::SetFlag1(bool on)
{
    const bool was = fFlag1;
    fFlag1 = on;
    if (on && !was && fNotifyCode != 0)
        NotifyParent(this, fNotifyCode, 0);
}

// The base stores no text: setting fails, and the handle is null, which GetText below turns into
// an empty value. The two editors override these.
bool VTextEditorImp::SetText(const void*, int32_t, bool) { return false; }

Handle VTextEditorImp::GetTextHandle(bool) { return nullptr; }

// Works through the virtual GetTextHandle, so an editor that can deliver Mac Roman bytes gets this
// for free. The handle belongs to this method and is disposed of after the conversion.
void VTextEditorImp::GetText(VString& value, bool whole)
{
    Handle h = GetTextHandle(whole);
    if (h == nullptr) {
        value.FromUniChars(u"", 0, 0);
        return;
    }
    SetValue(value, TbMacRomanToUtf16(*h, TbHandleGetSize(h)));
    TbHandleDispose(h);
}

void VTextEditorImp::SetColorRefFromParts(uint8_t red, uint8_t green, uint8_t blue)
{
    // A COLORREF has red in its low byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
    SetColorRef(gdi::COLORREF(red) | gdi::COLORREF(green) << 8 | gdi::COLORREF(blue) << 16);
}

void VTextEditorImp::SetColorFromParts(uint8_t red, uint8_t green, uint8_t blue)
{
    SetColor(gdi::COLORREF(red) | gdi::COLORREF(green) << 8 | gdi::COLORREF(blue) << 16);
}

void VTextEditorImp::SetFontByName(const VString& name)
{
    // The font lookup takes a Pascal string, whose length byte can count no more than 255
    // characters, so a longer name is cut to fit the buffer.
    const std::string mac = MacOf(name).substr(0, 255);
    uint8_t p[256];
    p[0] = uint8_t(mac.size());
    std::memcpy(p + 1, mac.data(), mac.size());
    int16_t number = 0;
    TbFontGetNumberByName(p, &number);
    SetFont(number);
}

void VTextEditorImp::GetFontName(VString& value) { value.FromUniChars(u"", 0, 0); }

// Asks the look handler for the font of that kind, using the inherited look if it is positive and
// the current look otherwise. Without a handler, or when it has no such font, MS Sans Serif 8
// plain is used.
void VTextEditorImp::SetLookFont(int32_t kind)
{
    VText name;
    int16_t size = 8;
    bool bold = false, italic = false;
    const int16_t look = GetInheritedLook();
    VLookHandler* handler = look > 0 ? GetLookHandler(look) : GetCurrentLookHandler();
    if (handler == nullptr || !handler->GetFont(TbDefaultDCGet(), kind, &name, &size, &bold, &italic)) {
        // All four values are set again here, so that nothing a refusing handler may have written
        // survives into the fallback.
        name.FromUniCString(u"MS Sans Serif");
        size = 8;
        bold = italic = false;
    }
    // Bold and italic are the only face bits set below, so any other one, such as underline, has
    // to be cleared first.
    SetPlain();
    SetFontByName(name);
    SetFontSize(size);
    SetBold(bold);
    SetItalic(italic);
}

// Selections nest: the two vectors grow and shrink together, and entry k of one belongs to entry k
// of the other.
void VTextEditorImp::PushSelection()
{
    int32_t a = 0, b = 0;
    GetSelection(&a, &b);
    fPushedStarts.push_back(a);
    fPushedEnds.push_back(b);
}

void VTextEditorImp::PopSelection()
{
    // A pop without a matching push leaves the selection alone.
    if (fPushedStarts.empty())
        return;
    const int32_t a = fPushedStarts.back(), b = fPushedEnds.back();
    fPushedStarts.pop_back();
    fPushedEnds.pop_back();
    SetSelection(a, b);
}

void VTextEditorImp::TellChanged()
{
    // Counted before the notice goes out, so a parent that compares the counter sees the change
    // already included.
    ++fChanges;
    NotifyParent(this, kNotifyTextChanged, 0);
}

// Handles plain text, text with a style resource of the same id, and three forms of one combined
// type chosen by its version word. A resource is parsed and its lengths are checked before SetText
// is called, so a malformed one never leaves half its text behind.
bool VTextEditorImp::LoadFromResource(VResourceFile* file, ResType type, int16_t id, bool whole)
{
    // A resource that cannot be read ends in an empty editor and a false result, not in the
    // previous text.
    auto fail = [&] {
        SetText("", 0, true);
        return false;
    };
    if (file == nullptr)
        return fail();
    // Copies the bytes out so that the resource handle can be released at once, whatever the
    // parsing does afterwards. A negative handle size counts as empty.
    auto bytesOf = [&](ResType t, std::vector<uint8_t>& out) {
        Handle h = file->GetResource(t, id);
        if (h == nullptr)
            return false;
        const int32_t n = file->GetHandleSize(h);
        out.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + std::max(0, n));
        file->ReleaseHandle(h);
        return true;
    };
    if (type == kTextType) {
        std::vector<uint8_t> text;
        if (!bytesOf(kTextType, text))
            return fail();
        return SetText(text.data(), int32_t(text.size()), whole);
    }
    if (type == kStylType) {
        std::vector<uint8_t> text, styl;
        if (!bytesOf(kTextType, text) || !bytesOf(kStylType, styl) || styl.size() < 2)
            return fail();
        const size_t count = Be16(styl.data());
        // The count comes from the resource, so it is checked against the real size before the
        // runs are copied: three runs need at least 62 bytes.
        if (styl.size() < 2 + count * 20)
            return fail();
        std::vector<std::array<uint8_t, 20>> runs(count);
        for (size_t k = 0; k < count; ++k)
            std::memcpy(runs[k].data(), styl.data() + 2 + k * 20, 20);
        const std::vector<uint8_t> table = NativeTable(runs);
        if (!SetText(text.data(), int32_t(text.size()), whole))
            return false;
        return SetStyles(table.data(), int32_t(table.size()), false);
    }
    if (!LooksLikeEH(type))
        return fail();
    std::vector<uint8_t> r;
    if (!bytesOf(type, r) || r.size() < 2)
        return fail();
    const uint16_t version = Be16(r.data());
    // Version 0 counts as loaded and leaves the current text as it was.
    if (version == 0)
        return true;
    if (version == 1) {
        // version, text length, the text (even), the entry table's offset from the
        // start, then the run count and runs of (start, entry index); the entries are
        // 18 bytes: a use count and the 16 bytes of a run after its start.
        if (r.size() < 6)
            return fail();
        const uint32_t length = Be32(r.data() + 2);
        // The text is padded to an even length: with 5 bytes of text the table offset is at 6 + 5
        // + 1 = 12, the run count at 16 and the first run at 18. The sum is 64-bit so that a huge
        // length cannot wrap round and pass the check below.
        const uint64_t afterText = 6 + uint64_t(length) + (length & 1);
        if (afterText + 6 > r.size())
            return fail();
        const uint32_t offset = Be32(r.data() + afterText);
        const size_t count = Be16(r.data() + afterText + 4);
        const uint64_t runsAt = afterText + 6;
        if (runsAt + count * 4 > r.size() || offset > r.size())
            return fail();
        std::vector<std::array<uint8_t, 20>> runs(count);
        for (size_t k = 0; k < count; ++k) {
            const uint8_t* run = r.data() + runsAt + k * 4;
            // Entries are 18 bytes apart from the table's start: entry 2 of a table at offset 100
            // begins at 136, and the resource must reach at least 154.
            const uint64_t entry = uint64_t(offset) + uint64_t(Be16(run + 2)) * 18;
            if (entry + 18 > r.size())
                return fail();
            std::array<uint8_t, 20>& e = runs[k];
            e.fill(0);
            // The run's start has two bytes here and four in the table, both high byte first, so
            // it goes into the low half: 01 2C becomes 00 00 01 2C, still 300.
            e[2] = run[0];
            e[3] = run[1];
            // Skips the entry's two-byte use count; the 16 bytes after it have the layout of a run
            // from its height onwards.
            std::memcpy(e.data() + 4, r.data() + entry + 2, 16);
        }
        if (!SetText(r.data() + 6, int32_t(length), whole))
            return false;
        const std::vector<uint8_t> table = NativeTable(runs);
        return SetStyles(table.data(), int32_t(table.size()), false);
    }
    // Version 2 and later: a stream over the resource, its first word the version and
    // 'EH', then 128, the style table as it was in memory, the text, two words and
    // the selection.
    VPtrStream s(r.data(), int32_t(r.size()));
    if (s.OpenReading() != 0)
        return fail();
    // The longs of this form are stored high byte first. The style table is read as raw bytes
    // instead and goes to SetStyles without passing through NativeTable.
    s.SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    const uint32_t tag = uint32_t(s.GetLong());
    const int32_t form = s.GetLong();
    if (((tag >> 16) != 0x4548 && (tag & 0xFFFF) != 0x4548) || form != 128)
        return fail();
    const int32_t styleLength = s.GetLong();
    // The length is compared with what the stream still holds before the buffer is allocated, so a
    // damaged value cannot ask for an enormous block. The text length is treated the same way.
    if (styleLength < 0 || styleLength > s.GetRemaining())
        return fail();
    std::vector<uint8_t> table(static_cast<size_t>(styleLength));
    int32_t got = styleLength;
    if (styleLength > 0 && (s.GetBytes(table.data(), &got) != 0 || got != styleLength))
        return fail();
    if (table.size() >= 2) {
        uint16_t count;
        std::memcpy(&count, table.data(), 2);
        if (table.size() < 2 + size_t(count) * 20)
            return fail();
        // A size written high byte first is read as its low byte.
        for (size_t k = 0; k < count; ++k) {
            uint8_t* q = table.data() + 2 + k * 20;
            // On a little-endian machine a size of 12 stored as 00 0C has its value in the second
            // byte; moving it to the first gives 0C 00, which reads as 12. A size already stored
            // as 0C 00 has a zero second byte and is left alone.
            if (q[13] != 0) {
                q[12] = q[13];
                q[13] = 0;
            }
        }
    }
    const int32_t textLength = s.GetLong();
    if (s.GetError() != 0 || textLength < 0 || textLength > s.GetRemaining())
        return fail();
    std::vector<uint8_t> text(static_cast<size_t>(textLength));
    got = textLength;
    if (textLength > 0 && (s.GetBytes(text.data(), &got) != 0 || got != textLength))
        return fail();
    // Two longs between the text and the selection are read past; they have to be consumed for the
    // selection to be read from the right place.
    s.GetLong();
    s.GetLong();
    // The declarators of one declaration are evaluated from left to right, so the start is read
    // before the end.
    const int32_t selStart = s.GetLong(), selEnd = s.GetLong();
    if (!SetText(text.data(), textLength, whole))
        return false;
    // 22 bytes is the count word plus one run; a smaller table has nothing to apply, and the text
    // then loads without styles.
    if (table.size() >= 22 && !SetStyles(table.data(), int32_t(table.size()), false))
        return false;
    // A resource that runs out after its text still counts as loaded; its selection is then not
    // applied.
    if (s.GetError() == 0)
        SetSelection(selStart, selEnd);
    return true;
}

// ---- The zone's offscreen world, shared by all zones.

namespace {
// One buffer serves every zone, since a zone fills and copies it within a single draw. It grows
// when a larger zone needs it and is never shrunk, only released as a whole.
TbPort* gZoneWorld = nullptr;
int32_t gZoneWorldWidth = 0, gZoneWorldHeight = 0;

TbPort* ZoneWorld(int32_t width, int32_t height)
{
    if (gZoneWorld != nullptr && gZoneWorldWidth >= width && gZoneWorldHeight >= height)
        return gZoneWorld;
    // Each side keeps its larger value, so a wide zone and a tall one do not force a new buffer in
    // turn: 300 by 100 followed by 200 by 400 gives 300 by 400. This must come before the release,
    // which sets the stored sizes to zero.
    width = std::max(width, gZoneWorldWidth);
    height = std::max(height, gZoneWorldHeight);
    ReleaseTextZoneOffscreen();
    TbPort* world = nullptr;
    PortSetter keep;
    // Rectangle coordinates are 16-bit, hence the limit of 32767 on both sides. If the allocation
    // fails the old buffer is already gone and the stored sizes are zero, so the next draw simply
    // tries again.
    if (TbOffscreenNew(&world, 32, TbRect { 0, 0, int16_t(std::min(height, 32767)), int16_t(std::min(width, 32767)) }, 0) !=
        noErr)
        return nullptr;
    gZoneWorld = world;
    gZoneWorldWidth = width;
    gZoneWorldHeight = height;
    return world;
}
} // namespace

// True only when this call turned the caret on or off, which lets the idle code skip redrawing
// while nothing visible has changed.
bool BlinkRecordCaret(TbTextEdit* record)
{
    const bool was = TbTextEditCaretShown(record);
    TbTextEditBlinkCaret(record);
    return TbTextEditCaretShown(record) != was;
}

// Can be called at any time between draws, and more than once; the next draw allocates a new
// buffer.
void ReleaseTextZoneOffscreen()
{
    if (gZoneWorld != nullptr)
        TbOffscreenDispose(gZoneWorld);
    gZoneWorld = nullptr;
    gZoneWorldWidth = gZoneWorldHeight = 0;
}

// ---- VAsiTextZone

using Zone = VAsiTextEditor::VAsiTextZone;

Zone::VAsiTextZone(VAsiTextEditor* editor, const VRect& rect) : VScrolledView(editor, rect), fEditor(editor)
{
    // Rectangles are given as top, left, bottom, right. The text is inset by one pixel from the
    // frame, so a zone 100 wide has its text from 1 to 98, and the destination's bottom is as low
    // as it can be so that the text has room to grow.
    const TbRect dest { 1, 1, int16_t(kWholeEnd), int16_t(GetWidth() - 2) };
    const TbRect view { 1, 1, int16_t(GetHeight() - 2), int16_t(GetWidth() - 2) };
    // Without a toolbox window there is no port to set up and no focus to take, so the record is
    // merely created.
    TbWindow* window = GetToolboxWindow();
    if (window != nullptr) {
        PortSetter setter(&window->port);
        TbTextSetFont(0);
        TbTextSetSize(12);
        TbTextSetStyle(0);
        fRecord = TbTextEditCreateStyled(dest, view);
        TbTextEditRecalc(fRecord);
        TbTextEditSelectRange(fRecord, 1, 1);
        TbTextEditFocusOff(fRecord);
        SetFocusable(true);
    } else {
        fRecord = TbTextEditCreateStyled(dest, view);
        TbTextEditSelectRange(fRecord, 1, 1);
    }
}

// The zone owns the record and all four undo handles, any of which may be null.
Zone::~VAsiTextZone()
{
    TbTextEditFree(fRecord);
    Free(fUndoText);
    Free(fUndoStyles);
    Free(fPendingText);
    Free(fPendingStyles);
}

// The view rectangle stays fixed in the frame while the destination moves against the scrolling:
// with a vertical scroll of 40 the text's top is at -39, with a horizontal one of 16 its left edge
// is at -15. Call it after every scroll or resize and before asking the record about positions.
// The lower limit of 1 keeps the view rectangle of a tiny zone from turning inside out.
void Zone::SyncRects()
{
    if (fRecord == nullptr)
        return;
    const int32_t sx = GetScrollX(), sy = GetScrollY();
    const TbRect view { 1, 1, int16_t(std::max(1, GetHeight() - 2)), int16_t(std::max(1, GetWidth() - 2)) };
    const TbRect dest { int16_t(1 - sy), int16_t(1 - sx), int16_t(kWholeEnd), int16_t(std::max(1, GetWidth() - 2) - sx) };
    TbTextEditSetRects(fRecord, dest, view);
}

// Takes a snapshot of the state before an edit. Calls may nest: only the outermost one takes the
// snapshot, so several edits inside it are undone as one. Every call needs its EndChange, also
// with undo disabled, when only the depth is counted. The result tells whether a complete snapshot
// is held.
bool Zone::BeginChange(bool styleOnly)
{
    if (!fUndoEnabled) {
        ++fChangeDepth;
        return false;
    }
    if (fChangeDepth == 0) {
        Free(fPendingText);
        Free(fPendingStyles);
        fPendingStart = fRecord->selStart;
        fPendingEnd = fRecord->selEnd;
        fPendingStyleOnly = styleOnly;
        // A pure style change saves just the styles of the selection, so it may touch nothing
        // outside it. Any other change saves the whole text with all its styles.
        if (styleOnly) {
            fPendingStyles = TbTextEditGetStyleTable(fRecord, fRecord->selStart, fRecord->selEnd);
        } else {
            fPendingStyles = TbTextEditGetStyleTable(fRecord, 0, kWholeEnd);
            fPendingText = Duplicate(fRecord->text);
        }
    }
    ++fChangeDepth;
    return fPendingStyles != nullptr && (styleOnly || fPendingText != nullptr);
}

// Only the outermost call acts on the snapshot. Committing makes it the undo state in place of the
// previous one; not committing discards it and leaves the previous undo state usable.
void Zone::EndChange(bool commit)
{
    if (fChangeDepth == 1 && fUndoEnabled) {
        if (commit && fPendingStyles != nullptr && (fPendingStyleOnly || fPendingText != nullptr)) {
            if (!fPendingStyleOnly) {
                Free(fUndoText);
                fUndoText = fPendingText;
                // The handle now belongs to the undo state. The pending field must be cleared, or
                // the Free calls below would dispose of the handle just handed over.
                fPendingText = nullptr;
            }
            Free(fUndoStyles);
            fUndoStyles = fPendingStyles;
            fPendingStyles = nullptr;
            fUndoStyleOnly = fPendingStyleOnly;
            fUndoStart = fPendingStart;
            fUndoEnd = fPendingEnd;
        }
        Free(fPendingText);
        Free(fPendingStyles);
        fRedoSide = false;
    }
    if (fChangeDepth > 0)
        --fChangeDepth;
}

// A style table is needed for both kinds of undo, the saved text only when the text itself was
// changed.
bool Zone::CanUndoChange() const { return fUndoStyles != nullptr && (fUndoText != nullptr || fUndoStyleOnly); }

void Zone::EmptyUndo()
{
    Free(fUndoText);
    Free(fUndoStyles);
    fUndoStyleOnly = false;
}

// Exchanges the record's state with the saved one, so calling it again redoes the change: after
// "ab" became "abc", the first call brings back "ab" and keeps "abc", and the second brings back
// "abc".
void Zone::UndoChange()
{
    if (!CanUndoChange())
        return;
    const int32_t curStart = fRecord->selStart, curEnd = fRecord->selEnd;
    if (fUndoStyleOnly) {
        Handle taken = TbTextEditGetStyleTable(fRecord, fUndoStart, fUndoEnd);
        TbTextEditApplyStyleTable(fRecord, fUndoStart, fUndoEnd, *fUndoStyles, TbHandleGetSize(fUndoStyles));
        Free(fUndoStyles);
        fUndoStyles = taken;
    } else {
        // The current text and styles have to be taken before anything is replaced, since they
        // become the next undo state.
        Handle takenText = Duplicate(fRecord->text);
        Handle takenStyles = TbTextEditGetStyleTable(fRecord, 0, kWholeEnd);
        TbTextEditReplaceText(fRecord, *fUndoText, TbHandleGetSize(fUndoText));
        // Styles go on after the text, because their ranges refer to the restored text and not to
        // the one it replaces.
        TbTextEditApplyStyleTable(fRecord, 0, kWholeEnd, *fUndoStyles, TbHandleGetSize(fUndoStyles));
        Free(fUndoText);
        Free(fUndoStyles);
        fUndoText = takenText;
        fUndoStyles = takenStyles;
    }
    TbTextEditSelectRange(fRecord, fUndoStart, fUndoEnd);
    fUndoStart = curStart;
    fUndoEnd = curEnd;
    fRedoSide = !fRedoSide;
}

int32_t Zone::GetLength(bool whole) const
{
    return whole ? TbTextEditLength(fRecord) : fRecord->selEnd - fRecord->selStart;
}

// The length that stays once new text takes the selection's place, used for the size limit: 100
// bytes with 10 selected leave 90.
int32_t Zone::LengthWithoutSelection() const { return TbTextEditLength(fRecord) - (fRecord->selEnd - fRecord->selStart); }

// Sums the edit possibilities as bits: 16 is always there, 32 needs some text, 64 also needs part
// of it to be unselected, 4 and 8 need a selection, 1 and 2 an undo state. "hello" with two
// letters selected and nothing to undo gives 16 + 32 + 64 + 4 + 8 = 124.
int32_t Zone::GetEditFlags() const
{
    int32_t flags = 16;
    const int32_t n = TbTextEditLength(fRecord);
    if (n > 0) {
        flags |= 32;
        if (fRecord->selStart > 0 || fRecord->selEnd < n)
            flags |= 64;
    }
    if (fRecord->selStart != fRecord->selEnd)
        flags |= 4 | 8;
    if (CanUndoChange())
        flags |= 1 | 2;
    return flags;
}

int32_t Zone::LineHeightAt(bool top)
{
    SyncRects();
    // Measures the line five pixels inside the top or bottom edge, which is the line next to the
    // text about to scroll in. Where the record reports no height, 20 pixels stand in, so that
    // scrolling still moves.
    const int32_t y = top ? fRecord->viewRect.top + 5 : fRecord->viewRect.bottom - 5;
    const int32_t h = TbTextEditLineHeightAt(fRecord, y);
    return h > 0 ? h : 20;
}

void Zone::SetBackgroundColor(gdi::COLORREF color)
{
    // Multiplying by 257 spreads 8 bits over 16 so that both ends fit exactly: 0xFF becomes 0xFFFF
    // and 0x80 becomes 0x8080. Taking the high byte in the getter gives back the same value.
    fBackground[0] = uint16_t((color & 0xFF) * 257);
    fBackground[1] = uint16_t((color >> 8 & 0xFF) * 257);
    fBackground[2] = uint16_t((color >> 16 & 0xFF) * 257);
}

gdi::COLORREF Zone::GetBackgroundColor() const
{
    return gdi::COLORREF(fBackground[0] >> 8) | gdi::COLORREF(fBackground[1] >> 8) << 8 |
        gdi::COLORREF(fBackground[2] >> 8) << 16;
}

// Must run after any change of text, style or size. It measures the lines again and passes the
// resulting extent to the scrolled view.
void Zone::UpdateContentSize()
{
    SyncRects();
    TbTextEditRecalc(fRecord);
    // The content is never lower than the zone and never higher than the 16-bit limit: in a zone
    // 200 high, text of 50 gives 200 and text of 500 gives 502, two pixels being the margin.
    const int32_t height = std::clamp(TbTextEditTextHeight(fRecord) + 2, std::min(GetHeight(), kWholeEnd), kWholeEnd);
    auto* scroller = dynamic_cast<VViewScroller*>(GetParent());
    // With a horizontal bar the content is as wide as the coordinates allow; without one it has
    // the zone's own width, so there is nothing to scroll sideways.
    const int32_t width = scroller != nullptr && scroller->HasHorizontalBar() ? kWholeEnd : GetWidth();
    if (height != GetExtentHeight() || width != GetExtentWidth())
        SetExtent(width, height, true, 0);
}

// Lets the record work out the scrolling and then carries the result over to the view. Automatic
// scrolling is on just for this call.
void Zone::ScrollToSelection()
{
    SyncRects();
    const int16_t before = fRecord->destRect.top;
    TbTextEditSetAutoScroll(fRecord, true);
    TbTextEditShowSelection(fRecord);
    TbTextEditSetAutoScroll(fRecord, false);
    if (fRecord->destRect.top != before) {
        // The reverse of the formula in SyncRects: a destination top of -59 means a scroll
        // position of 60. The rectangles are then set again from the position the view really has.
        ScrollTo(GetScrollX(), 1 - fRecord->destRect.top, false, 0);
        SyncRects();
        NotifyParent(this, kNotifyExtentChanged, 0);
    }
}

int32_t Zone::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
    const int32_t r = VScrolledView::SetPosition(x, y, redraw);
    SyncRects();
    return r;
}

void Zone::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    // An unchanged size returns early and spares measuring the whole text again.
    if (width == GetWidth() && height == GetHeight())
        return;
    VScrolledView::SetSize(width, height, redraw);
    SyncRects();
    UpdateContentSize();
}

void DrawRecordOffscreen(VPainter& painter, TbTextEdit* record, int32_t w, int32_t h, gdi::COLORREF back, int32_t dx,
    int32_t dy)
{
    if (record == nullptr || w <= 0 || h <= 0)
        return;
    TbPort* world = ZoneWorld(w, h);
    gdi::HDC target = painter.GetDC();
    if (world == nullptr || target == nullptr)
        return;
    // The record draws into its own port, so it is pointed at the offscreen one for the drawing
    // and set back at the end. Do not add a return in between, or the record would keep the shared
    // buffer as its port.
    TbPort* savedPort = record->port;
    record->port = world;
    {
        PortSetter setter(world);
        world->backColor = RGBColor { uint16_t((back & 0xFF) * 257), uint16_t((back >> 8 & 0xFF) * 257),
            uint16_t((back >> 16 & 0xFF) * 257) };
        gdi::HDC dc = TbPortGetDC();
        // The buffer may be larger than this zone and still holds what the last zone drew, so the
        // part about to be copied is filled with the background first.
        gdi::RECT all { 0, 0, w, h };
        gdi::HBRUSH brush = gdi::CreateSolidBrush(back);
        gdi::FillRect(dc, &all, brush);
        gdi::DeleteObject(brush);
        TbTextEditDraw(record);
        int32_t ox = 0, oy = 0;
        painter.GetOrigin(&ox, &oy);
        // The finished picture reaches the screen in one copy, so the erased background is never
        // seen there. The painter's origin plus the given offset says where it goes.
        gdi::BitBlt(target, ox + dx, oy + dy, w, h, dc, 0, 0, gdi::SRCCOPY);
    }
    record->port = savedPort;
}

void Zone::Draw(VPainter& painter)
{
    if (!IsShown() || fRecord == nullptr)
        return;
    fPendingScrollX = fPendingScrollY = 0;
    SyncRects();
    // The painter's origin is the content's; the frame sits at the scroll position.
    DrawRecordOffscreen(painter, fRecord, GetWidth(), GetHeight(), GetBackgroundColor(), GetScrollX(), GetScrollY());
}

// Called back by the toolbox while the mouse tracks a selection. It scrolls the zone when the
// pointer has left the frame, one line up or down or 16 pixels sideways, and hands the record a
// fresh mouse position.
bool Zone::ClickLoop(TbTextEdit* edit, void* context, TbPoint* mouse)
{
    auto* zone = static_cast<Zone*>(context);
    int32_t x = 0, y = 0;
    zone->GetMouseLocal(&x, &y);
    // The mouse position comes relative to the content, while the record works in frame
    // coordinates, so the scroll offsets are taken off.
    x -= zone->GetScrollX();
    y -= zone->GetScrollY();
    const int32_t line = zone->LineHeightAt(y < 0);
    if (y >= zone->GetHeight() && zone->GetScrollY() + zone->GetHeight() < zone->GetExtentHeight()) {
        zone->ScrollTo(zone->GetScrollX(), zone->GetScrollY() + line, false, 0);
        zone->NotifyParent(zone, kNotifyExtentChanged, 0);
    } else if (y < 0 && zone->GetScrollY() > 0) {
        zone->ScrollTo(zone->GetScrollX(), zone->GetScrollY() - line, false, 0);
        zone->NotifyParent(zone, kNotifyExtentChanged, 0);
    } else if (x >= zone->GetWidth() || x < 0) {
        zone->ScrollTo(zone->GetScrollX() + (x < 0 ? -16 : 16), zone->GetScrollY(), false, 0);
    }
    // After scrolling, the record must have its rectangles in the new place before it turns the
    // mouse position into a text offset.
    zone->SyncRects();
    (void)edit;
    // Toolbox points have 16-bit coordinates; without the limits a position far outside could wrap
    // to the opposite side.
    mouse->h = int16_t(std::clamp(x, -32768, 32767));
    mouse->v = int16_t(std::clamp(y, -32768, 32767));
    return true;
}

bool Zone::MouseDown(VClic& click)
{
    if (!IsShown() || !IsEnabled())
        return false;
    if (!IsFocused() && IsFocusable())
        RequestFocus();
    SyncRects();
    // A toolbox point takes the vertical coordinate first. As in ClickLoop, the scroll position is
    // removed to get from the content to the frame.
    const TbPoint p { int16_t(click.y - GetScrollY()), int16_t(click.x - GetScrollX()) };
    TbTextEditMouseDown(fRecord, p, click.IsShift(), &ClickLoop, this);
    fAnchor = fRecord->selStart;
    Invalidate(kInvalImmediate);
    return true;
}

// Builds the menu from a string list resource and runs the chosen command through Notify, like a
// command from outside. The click counts as handled even when the list is absent or empty.
bool Zone::RightMouseDown(VClic& click)
{
    if (!fEditor->IsEnabled())
        return false;
    std::vector<std::string> items;
    if (Handle list = TbResourceGet("STR#"_os, 540)) {
        const auto* p = reinterpret_cast<const uint8_t*>(*list);
        const int32_t size = TbHandleGetSize(list);
        const int32_t count = size >= 2 ? Be16(p) : 0;
        int32_t at = 2;
        // A string list is a big-endian count followed by strings that start with their length
        // byte; a three-letter item at offset 2 puts the next at 6. The loop ends at the first
        // string that would run past the resource, even if the count promises more.
        for (int32_t k = 0; k < count && at < size && at + 1 + p[at] <= size; ++k) {
            items.emplace_back(reinterpret_cast<const char*>(p + at + 1), p[at]);
            at += 1 + p[at];
        }
    }
    if (items.empty())
        return true;
    // Turns the menu position into a command code: the first item gives 1, undo, the second 3,
    // cut, and the sixth 7, select all. Code 2 has no item of its own. Choices beyond the sixth
    // item are ignored.
    static const int32_t kCodes[] = { 1, 3, 4, 5, 6, 7 };
    const int32_t chosen = PopUpTextMenu(items, click, 0);
    if (chosen >= 1 && chosen <= 6)
        Notify(this, kCodes[chosen - 1], 0);
    return true;
}

// A positive count moves towards the start of the text, so the height is taken from the top line,
// and from the bottom line otherwise. Two notches up over lines of 14 pixels lower the scroll
// position by 28.
void Zone::MouseWheel(const VWheelEvent& event)
{
    const int32_t count = event.click.GetWheelCount();
    const int32_t line = LineHeightAt(count > 0);
    ScrollTo(GetScrollX(), GetScrollY() - count * line, false, 0);
    NotifyParent(this, kNotifyExtentChanged, 0);
    SyncRects();
    Invalidate(kInvalImmediate);
}

// The order matters: the extent has to grow before the view can scroll to a line that was just
// added, and the redraw comes last to show the final position.
void Zone::AfterEdit()
{
    UpdateContentSize();
    ScrollToSelection();
    Invalidate(kInvalImmediate);
}

// Each byte is a change of its own, so undo takes back the last typed byte and not a whole word.
void Zone::TypeByte(uint8_t byte)
{
    BeginChange(false);
    TbTextEditTypeChar(fRecord, byte);
    EndChange(true);
    fEditor->TellChanged();
}

// Gives 0 when the key was used and 1 when it was not. The page keys and refused characters return
// early; the others end in AfterEdit.
int32_t Zone::KeyDown(const TbEventRecord& event)
{
    if (!IsFocused() || !IsShown() || fRecord == nullptr)
        return 1;
    SyncRects();
    const int32_t code = EventKeyCode(event);
    const bool shift = (event.modifiers & kModifierShift) != 0;
    const int32_t n = TbTextEditLength(fRecord);
    int32_t a = fRecord->selStart, b = fRecord->selEnd;
    // The moving end of a selection made with Shift: the one away from the anchor.
    const int32_t moving = fAnchorAtEnd ? a : b;
    auto select = [&](int32_t to) {
        if (shift) {
            // A selection without length starts its anchor at the caret. With 3 to 7 selected and
            // the anchor at 3, going to 6 selects 3 to 6, while going to 0 selects 0 to 3 and
            // moves the anchor to the end.
            const int32_t anchor = a == b ? a : (fAnchorAtEnd ? b : a);
            fAnchorAtEnd = to < anchor;
            TbTextEditSelectRange(fRecord, std::min(anchor, to), std::max(anchor, to));
        } else {
            fAnchorAtEnd = false;
            TbTextEditSelectRange(fRecord, to, to);
        }
    };
    switch (code) {
    case kKeyHome: select(0); break;
    case kKeyEnd: select(n); break;
    case kKeyPageUp:
    case kKeyPageDown: return HandleScrollKey(event) ? 0 : 1;
    case kKeyLeft:
        // Without Shift an existing selection collapses to its start and the caret goes no
        // further; a bare caret moves back by one character. The right arrow does the same towards
        // the end.
        select(shift ? TbTextEditPrevChar(fRecord, a == b ? a : moving) : (a == b ? TbTextEditPrevChar(fRecord, a) : a));
        break;
    case kKeyRight:
        select(shift ? TbTextEditNextChar(fRecord, a == b ? b : moving) : (a == b ? TbTextEditNextChar(fRecord, b) : b));
        break;
    case kKeyUp:
    case kKeyDown: {
        const int32_t anchor = a == b ? a : (fAnchorAtEnd ? b : a);
        // The record moves a caret by lines itself when it is sent character 30 or 31, so the
        // selection is first collapsed to its moving end. With Shift it is built again from the
        // remembered anchor to where the caret arrived.
        TbTextEditSelectRange(fRecord, moving, moving);
        TbTextEditTypeChar(fRecord, code == kKeyUp ? 30 : 31);
        if (shift) {
            const int32_t to = fRecord->selStart;
            fAnchorAtEnd = to < anchor;
            TbTextEditSelectRange(fRecord, std::min(anchor, to), std::max(anchor, to));
        }
        break;
    }
    case kKeyBackspace: TypeByte(8); break;
    case kKeyDelete:
        // The snapshot is taken before the next character is selected, so undo brings back the
        // caret and not that helper selection. At the end of the text there is no next character
        // to select.
        BeginChange(false);
        if (a == b && b < n)
            TbTextEditSelectRange(fRecord, a, TbTextEditNextChar(fRecord, a));
        TbTextEditDeleteSelection(fRecord);
        EndChange(true);
        fEditor->TellChanged();
        break;
    default: {
        uint8_t byte = uint8_t(event.message & 0xFF);
        if (code == kKeyTab)
            byte = 9;
        else if (code == kKeyReturn || code == kKeyEnter)
            byte = 13;
        // The selection will be replaced, so it does not count towards the limit. Control
        // characters other than tab and return would be stored as text, so they are refused with a
        // beep.
        if (LengthWithoutSelection() + 1 > kTextEditorMaxBytes || (byte < 32 && byte != 9 && byte != 13)) {
            TbBeep(0);
            return 1;
        }
        TypeByte(byte);
        break;
    }
    }
    AfterEdit();
    return 0;
}

void Zone::LoseFocus(VFrame* newFocus)
{
    TbTextEditFocusOff(fRecord);
    VScrolledView::LoseFocus(newFocus);
    Invalidate(kInvalImmediate);
}

void Zone::SetFocused()
{
    TbTextEditFocusOn(fRecord);
    VScrolledView::SetFocused();
    Invalidate(kInvalImmediate);
}

// Keeps the selection over the time the window is inactive: it is stored when the focused zone is
// deactivated and put back before the record takes the focus again. A zone without the focus has
// nothing to restore.
void Zone::SetActive(bool active)
{
    if (IsFocused()) {
        if (active) {
            TbTextEditSelectRange(fRecord, fSavedStart, fSavedEnd);
            TbTextEditFocusOn(fRecord);
        } else {
            TbTextEditFocusOff(fRecord);
            fSavedStart = int16_t(fRecord->selStart);
            fSavedEnd = int16_t(fRecord->selEnd);
        }
    }
    VScrolledView::SetActive(active);
}

void Zone::IdleAll(int32_t arg)
{
    if (IsFocused() && IsShown() && BlinkRecordCaret(fRecord))
        Invalidate(kInvalImmediate);
    VScrolledView::IdleAll(arg);
}

// Runs the edit commands 1 to 7 and hands all other codes to the base class. Copy and select all
// leave the text as it is, so the editor reports no change for them.
bool Zone::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if (code < 1 || code > 7)
        return VScrolledView::Notify(sender, code, data);
    bool changed = true;
    switch (code) {
    case 3:
        BeginChange(false);
        TbTextEditCutToClipboard(fRecord);
        EndChange(true);
        break;
    case 4:
        TbTextEditCopyToClipboard(fRecord);
        changed = false;
        break;
    case 5: {
        // With no handle to fill, the scrap call delivers just the size, so an empty scrap or one
        // that would pass the limit is turned down before a snapshot is taken.
        const int32_t size = TbScrapGet(nullptr, kTextType, nullptr);
        if (size <= 0 || size + LengthWithoutSelection() > kTextEditorMaxBytes)
            return true;
        BeginChange(false);
        TbTextEditStyledPaste(fRecord);
        EndChange(true);
        TbTextEditRecalc(fRecord);
        break;
    }
    case 6:
        BeginChange(false);
        if (fRecord->selStart == fRecord->selEnd)
            TbTextEditSelectRange(fRecord, fRecord->selStart, TbTextEditNextChar(fRecord, fRecord->selStart));
        TbTextEditDeleteSelection(fRecord);
        EndChange(true);
        break;
    case 7:
        TbTextEditSelectRange(fRecord, 0, kWholeEnd);
        changed = false;
        break;
    // Codes 1 and 2 both come here: since UndoChange swaps states, the same call undoes and
    // redoes.
    default: UndoChange(); break;
    }
    if (changed)
        fEditor->TellChanged();
    AfterEdit();
    return true;
}

// ---- VAsiTextEditor

VAsiTextEditor::VAsiTextEditor(VFrame* parent, bool verticalBar, bool horizontalBar, const VRect* rect)
    : VTextEditorImp(parent, verticalBar, horizontalBar, rect)
{
    fFlag1 = true;
    fFlag2 = true;
    fFlag3 = false;
    // The zone covers the whole editor and becomes its scrolled view; the record with the text
    // lives in the zone, and the editor's methods reach it through GetRecord.
    fZone = new VAsiTextZone(this, VRect(0, 0, GetWidth(), GetHeight()));
    SetScrolledView(fZone, true);
    fZone->UpdateContentSize();
}

VAsiTextEditor::~VAsiTextEditor() = default;

TbTextEdit* VAsiTextEditor::GetRecord() const { return fZone->GetRecord(); }

// Replaces the whole text or just the selection. The limit is checked first, so a refused text
// leaves everything as it was. No undo snapshot is taken here and the parent gets no change
// notice, unlike with the user's edits.
bool VAsiTextEditor::SetText(const void* text, int32_t length, bool whole)
{
    TbTextEdit* r = GetRecord();
    const int32_t result = whole ? length : fZone->LengthWithoutSelection() + length;
    if (length < 0 || result > kTextEditorMaxBytes) {
        TbBeep(0);
        return false;
    }
    if (whole) {
        TbTextEditReplaceText(r, text, length);
        fZone->ScrollTo(0, 0, false, 0);
    } else {
        TbTextEditDeleteSelection(r);
        TbTextEditInsertAtSelection(r, text, length);
    }
    fZone->UpdateContentSize();
    fZone->Invalidate(kInvalDeferred);
    return true;
}

// Returns a new handle that the caller must dispose of, or null when memory ran out. Without a
// selection, asking for the selected part gives an empty one.
Handle VAsiTextEditor::GetTextHandle(bool whole)
{
    TbTextEdit* r = GetRecord();
    const int32_t a = whole ? 0 : r->selStart, b = whole ? TbTextEditLength(r) : r->selEnd;
    Handle h = TbHandleNew(b - a);
    if (h != nullptr && b > a)
        std::memcpy(*h, *r->text + a, size_t(b - a));
    return h;
}

void VAsiTextEditor::Clear(bool whole)
{
    TbTextEdit* r = GetRecord();
    // Comes before the select-all below, so that undo brings back the selection the user had.
    fZone->BeginChange(false);
    if (whole)
        TbTextEditSelectRange(r, 0, kWholeEnd);
    TbTextEditDeleteSelection(r);
    if (whole)
        fZone->ScrollTo(0, 0, false, 0);
    fZone->EndChange(true);
    fZone->UpdateContentSize();
    TellChanged();
    fZone->Invalidate(kInvalDeferred);
}

int32_t VAsiTextEditor::GetTextLength(bool whole) { return fZone->GetLength(whole); }

void VAsiTextEditor::SetAlignment(int32_t alignment)
{
    // Turns the editor's 0, 1 and 2 (left, centre, right) into the toolbox's -2, 1 and -1. The
    // toolbox's 0 means the script's default direction, which is why left cannot be passed on
    // unchanged.
    const int16_t just = alignment == 0 ? -2 : alignment == 1 ? 1 : alignment == 2 ? -1 : int16_t(alignment);
    TbTextEditAlign(GetRecord(), just);
    fZone->Invalidate(kInvalDeferred);
}

// The common path of the style setters: the mode names the fields of the style that count, and the
// others are ignored. The text stays, so a style-only snapshot is enough. A new font or size can
// change the line heights, so the lines are measured again before the extent is set and the
// selection shown.
void VAsiTextEditor::Restyle(int16_t mode, const TbTextStyle& style)
{
    fZone->BeginChange(true);
    TbTextEditApplyStyle(GetRecord(), mode, style);
    fZone->EndChange(true);
    TbTextEditRecalc(GetRecord());
    fZone->UpdateContentSize();
    fZone->ScrollToSelection();
    if (fZone->IsShown())
        fZone->Invalidate(kInvalDeferred);
    TellChanged();
}

void VAsiTextEditor::SetFont(int16_t font)
{
    int16_t mode = kTbStyleFont;
    TbTextStyle s;
    // When the whole selection already has this font, nothing is done, which avoids an empty undo
    // step and a needless change notice. The size and colour setters do the same.
    if (TbTextEditContinuousStyle(GetRecord(), &mode, &s) && s.font == font)
        return;
    s.font = font;
    Restyle(kTbStyleFont, s);
}

void VAsiTextEditor::SetFontSize(int16_t size)
{
    int16_t mode = kTbStyleSize;
    TbTextStyle s;
    if (TbTextEditContinuousStyle(GetRecord(), &mode, &s) && s.size == size)
        return;
    s.size = size;
    Restyle(kTbStyleSize, s);
}

void VAsiTextEditor::SetFaceBit(uint8_t bit, bool on)
{
    int16_t mode = kTbStyleFace;
    TbTextStyle s;
    TbTextEditContinuousStyle(GetRecord(), &mode, &s);
    const bool all = (s.face & bit) != 0;
    if (all == on)
        return;
    ToggleFace(bit);
    // A mixed range toggles on first; turning it off takes a second toggle.
    if (!on)
        ToggleFace(bit);
}

void VAsiTextEditor::ToggleFace(uint8_t bit)
{
    TbTextStyle s;
    s.face = bit;
    Restyle(kTbStyleFace | kTbStyleToggle, s);
}

void VAsiTextEditor::SetPlain()
{
    TbTextStyle s;
    s.face = 0;
    // Without the toggle flag the face is replaced and not combined, so all its bits are cleared
    // at once.
    Restyle(kTbStyleFace, s);
}

// Sets the background of the zone, while SetColor below sets the colour of the selected text.
void VAsiTextEditor::SetColorRef(gdi::COLORREF color)
{
    fZone->SetBackgroundColor(color);
    fZone->Invalidate(kInvalDeferred);
}

void VAsiTextEditor::SetColor(gdi::COLORREF color)
{
    TbTextStyle s;
    int16_t mode = kTbStyleColor;
    // The record keeps 16 bits for each part of a colour, so the new colour is widened in the same
    // way before the two are compared.
    const uint16_t r = uint16_t((color & 0xFF) * 257), g = uint16_t((color >> 8 & 0xFF) * 257),
                   b = uint16_t((color >> 16 & 0xFF) * 257);
    if (TbTextEditContinuousStyle(GetRecord(), &mode, &s) && s.red == r && s.green == g && s.blue == b)
        return;
    s.red = r;
    s.green = g;
    s.blue = b;
    Restyle(kTbStyleColor, s);
}

void VAsiTextEditor::SetLookFont(int32_t kind)
{
    // The base method calls several setters, each with a change of its own. This outer pair makes
    // them nested, so the new font is taken back with one undo.
    fZone->BeginChange(true);
    VTextEditorImp::SetLookFont(kind);
    fZone->EndChange(true);
}

// Gives 0 when the selection holds more than one font. The size getter falls back to 8 in the same
// case.
void VAsiTextEditor::GetFontNumber(int16_t* font)
{
    int16_t mode = kTbStyleFont;
    TbTextStyle s;
    *font = TbTextEditContinuousStyle(GetRecord(), &mode, &s) ? s.font : 0;
}

void VAsiTextEditor::GetFontName(VString& value)
{
    int16_t font = 0;
    GetFontNumber(&font);
    uint8_t name[256] = { 0 };
    TbFontGetName(font, name);
    // The name is a Pascal string: its first byte is the length, and the characters follow from
    // the second on.
    SetValue(value, TbMacRomanToUtf16(name + 1, name[0]));
}

void VAsiTextEditor::GetFace(int16_t* face)
{
    int16_t mode = kTbStyleFace;
    TbTextStyle s;
    TbTextEditContinuousStyle(GetRecord(), &mode, &s);
    *face = s.face;
}

void VAsiTextEditor::GetFontSize(int16_t* size)
{
    int16_t mode = kTbStyleSize;
    TbTextStyle s;
    *size = TbTextEditContinuousStyle(GetRecord(), &mode, &s) ? s.size : 8;
}

void VAsiTextEditor::GetColor(gdi::COLORREF* color)
{
    int16_t mode = kTbStyleColor;
    TbTextStyle s;
    TbTextEditContinuousStyle(GetRecord(), &mode, &s);
    *color = gdi::COLORREF(s.red >> 8) | gdi::COLORREF(s.green >> 8) << 8 | gdi::COLORREF(s.blue >> 8) << 16;
}

// Copies the selection's style into the numbered commands so that menus and controls can show it.
// The size travels as 600 plus its value: 12 points set command 542 to 612.
void VAsiTextEditor::UpdateStyleCommands()
{
    VText name;
    GetFontName(name);
    SetCommandString(541, name, true);
    int16_t face = 0, size = 0;
    GetFace(&face);
    GetFontSize(&size);
    SetCommandLong(545, (face & 1) != 0, true);
    SetCommandLong(546, (face & 2) != 0, true);
    SetCommandLong(547, (face & 4) != 0, true);
    SetCommandLong(542, 600 + size, true);
    gdi::COLORREF color = 0;
    GetColor(&color);
    SetCommandLong(544, int32_t(color), true);
}

void VAsiTextEditor::SetSelection(int32_t start, int32_t end)
{
    TbTextEdit* r = GetRecord();
    const int32_t n = TbTextEditLength(r);
    start = std::max(0, start);
    // An end beyond the text is cut back, so callers can pass a large number for "to the end": 5
    // to 32767 in a text of 20 bytes selects 5 to 20.
    end = std::min(end, n);
    if (fZone->IsFocused() && fZone->IsShown()) {
        // A zone that has the focus lets the record show the new selection. Otherwise just the two
        // offsets are stored and nothing is drawn; a reversed range is then ignored.
        TbTextEditSelectRange(r, start, end);
    } else if (end >= start) {
        r->selStart = start;
        r->selEnd = end;
    }
}

void VAsiTextEditor::GetSelection(int32_t* start, int32_t* end)
{
    *start = GetRecord()->selStart;
    *end = GetRecord()->selEnd;
}

void VAsiTextEditor::ShowSelection() { fZone->ScrollToSelection(); }

// Searches byte by byte, so upper and lower case differ, and gives the offset from 0 or -1 when
// nothing is found: "an" in "banana" is found at 3 when the search starts at 2. A search text over
// 255 characters is refused.
int32_t VAsiTextEditor::FindAt(int32_t position, const VString& text, bool select)
{
    if (text.GetLength() > 255)
        return -1;
    const std::string needle = MacOf(text);
    TbTextEdit* r = GetRecord();
    const std::string hay(*r->text, size_t(TbTextEditLength(r)));
    // A start exactly at the end is accepted, although only an empty search text can match there.
    if (position < 0 || position > int32_t(hay.size()))
        return -1;
    const size_t at = hay.find(needle, size_t(position));
    if (at == std::string::npos)
        return -1;
    if (select)
        SetSelection(int32_t(at), int32_t(at + needle.size()));
    return int32_t(at);
}

// Position -1 means the current selection, and the count is then not used; count -1 means as many
// bytes as the new text has. The range is cut to the text: position 8 and count 5 in 10 bytes
// replace 8 to 10. A result over the limit changes nothing.
bool VAsiTextEditor::ReplaceSelection(int32_t position, int32_t count, const VString& text)
{
    TbTextEdit* r = GetRecord();
    const std::string bytes = MacOf(text);
    const int32_t n = TbTextEditLength(r);
    const int32_t len = count == -1 ? int32_t(bytes.size()) : count;
    const int32_t a = position == -1 ? r->selStart : std::clamp(position, 0, n);
    const int32_t b = position == -1 ? r->selEnd : std::clamp(a + std::max(0, len), a, n);
    if (n - (b - a) + int32_t(bytes.size()) > kTextEditorMaxBytes)
        return false;
    fZone->BeginChange(false);
    const int32_t keptStart = r->selStart, keptEnd = r->selEnd;
    TbTextEditSelectRange(r, a, b);
    TbTextEditInsertAtSelection(r, bytes.data(), int32_t(bytes.size()));
    // When the caller named a position, the user's selection is put back to the same offsets;
    // otherwise the caret stays where the insertion left it.
    if (position != -1)
        TbTextEditSelectRange(r, keptStart, keptEnd);
    fZone->EndChange(true);
    fZone->UpdateContentSize();
    TellChanged();
    fZone->Invalidate(kInvalDeferred);
    return true;
}

void VAsiTextEditor::EmptyUndo() { fZone->EmptyUndo(); }

// The same call as Undo: the zone holds one state and swaps it, so what was just undone comes
// back.
void VAsiTextEditor::Redo() { fZone->UndoChange(); }

void VAsiTextEditor::Undo()
{
    fZone->UndoChange();
    fZone->UpdateContentSize();
    fZone->Invalidate(kInvalDeferred);
}

bool VAsiTextEditor::CanUndo() const { return fZone->CanUndoChange(); }

bool VAsiTextEditor::SetStyles(const void* styles, int32_t length, bool asScrap)
{
    (void)asScrap; // a scrap and a table have one form here: both cover the whole text
    if (styles == nullptr || length < 2)
        return false;
    // Applies to the whole text, so a full snapshot is taken, not the style-only kind that covers
    // just the selection.
    fZone->BeginChange(false);
    TbTextEdit* r = GetRecord();
    const int32_t a = r->selStart, b = r->selEnd;
    const OSErr err = TbTextEditApplyStyleTable(r, 0, kWholeEnd, styles, length);
    TbTextEditSelectRange(r, a, b);
    // If the table is refused, the snapshot is dropped and the earlier undo state stays available.
    fZone->EndChange(err == noErr);
    TbTextEditRecalc(r);
    fZone->UpdateContentSize();
    fZone->Invalidate(kInvalDeferred);
    return err == noErr;
}

// The handle is newly made for the caller, who has to dispose of it.
Handle VAsiTextEditor::GetStyles() { return TbTextEditGetStyleTable(GetRecord(), 0, kWholeEnd); }

// ---- VRTFTextEditor

VRTFTextEditor::VRTFTextEditor(VFrame* parent, bool verticalBar, bool horizontalBar, const VRect* rect)
    : VTextEditorImp(parent, false, false, rect)
{
    uint32_t flags = 0x40000 | (1u << 3); // enabled, multi-line
    // The base class is told to build no scroll bars; the native edit gets them through these
    // style bits instead. With both, the flags come to 0x40188.
    if (horizontalBar)
        flags |= 1u << 8;
    if (verticalBar)
        flags |= 1u << 7;
    fEdit = std::make_unique<NativeTextEdit>(DeviceRect(), flags, 1, 1);
    fEdit->engine.multiLine = true;
    fEdit->engine.wantReturn = true;
    fEdit->visible = true;
    fFontNames = std::make_unique<VArrayString>();
    SetFocusable(true);
}

VRTFTextEditor::~VRTFTextEditor() = default;

// The native edit works in window coordinates: a frame of 300 by 100 at 10, 20 gives the rectangle
// 10, 20, 310, 120.
gdi::RECT VRTFTextEditor::DeviceRect() const
{
    int32_t x = 0, y = 0;
    GetWindowOrigin(&x, &y);
    return gdi::RECT { x, y, x + GetWidth(), y + GetHeight() };
}

bool VRTFTextEditor::SetText(const void* text, int32_t length, bool whole)
{
    if (length < 0 || (length > 0 && text == nullptr))
        return false;
    host::TextEngine& e = fEdit->engine;
    // An end of -1 stands for the end of the text, so this selects everything and the replacement
    // below swaps the whole text.
    if (whole)
        e.SetSelection(0, -1);
    e.ReplaceSelection(gdi::AnsiToUtf16(static_cast<const char*>(text), length));
    Invalidate(kInvalDeferred);
    return true;
}

bool VRTFTextEditor::SetTextFromString(const VString& text, bool whole)
{
    const std::u16string wide = Utf16Of(text);
    host::TextEngine& e = fEdit->engine;
    if (whole)
        e.SetSelection(0, -1);
    e.ReplaceSelection(wide);
    Invalidate(kInvalDeferred);
    return true;
}

Handle VRTFTextEditor::GetTextHandle(bool whole)
{
    // Read as it stands: the undo history and the selection stay.
    host::TextEngine& e = fEdit->engine;
    const std::u16string t = whole ? e.Text() : e.GetRange(e.SelStart(), e.SelEnd());
    return NewHandleOf(TbUtf16ToMacRoman(t));
}

void VRTFTextEditor::GetText(VString& value, bool whole)
{
    host::TextEngine& e = fEdit->engine;
    SetValue(value, whole ? e.Text() : e.GetRange(e.SelStart(), e.SelEnd()));
}

void VRTFTextEditor::Clear(bool whole)
{
    host::TextEngine& e = fEdit->engine;
    if (whole)
        e.SetSelection(0, -1);
    e.ReplaceSelection(u"");
    Invalidate(kInvalDeferred);
}

int32_t VRTFTextEditor::GetTextLength(bool whole)
{
    host::TextEngine& e = fEdit->engine;
    return whole ? e.Length() : e.SelEnd() - e.SelStart();
}

void VRTFTextEditor::SetAlignment(int32_t alignment)
{
    // Any value other than 1, 2 or 3 is treated as left.
    const uint8_t a = alignment == 1 ? host::kAlignCenter : alignment == 2 ? host::kAlignRight
        : alignment == 3                                             ? host::kAlignJustify
                                                                     : host::kAlignLeft;
    host::TextEngine& e = fEdit->engine;
    e.SetAlignment(e.SelStart(), e.SelEnd(), a);
    Invalidate(kInvalDeferred);
}

// Applies to the selection just those fields of the format that the mask names, so callers fill in
// one field and leave the rest at its default. The undo state has to be saved before the
// formatting.
void VRTFTextEditor::Format(const host::CharFormat& f, uint32_t mask)
{
    host::TextEngine& e = fEdit->engine;
    e.PushUndo();
    e.SetFormat(e.SelStart(), e.SelEnd(), f, mask);
    Invalidate(kInvalDeferred);
}

void VRTFTextEditor::SetFont(int16_t font)
{
    uint8_t name[256] = { 0 };
    TbFontGetName(font, name);
    host::CharFormat f;
    f.face = std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    Format(f, host::kFmtFace);
}

void VRTFTextEditor::SetFontSize(int16_t size)
{
    host::CharFormat f;
    // The engine measures in twips, 1440 to the inch: at 72 points per inch, size 12 becomes 240.
    // GetFontSize calculates the other way.
    f.twips = int32_t(size) * 1440 / fPointsPerInch;
    Format(f, host::kFmtSize);
}

// The pointer to member picks which flag of the format to set, so bold, italic and underline share
// one body; the mask must name the same flag.
void VRTFTextEditor::FormatStyle(bool host::CharFormat::*style, uint32_t mask, bool on)
{
    host::CharFormat f;
    f.*style = on;
    Format(f, mask);
}

void VRTFTextEditor::FormatTbFaceBit(uint8_t bit, bool on)
{
    host::TextEngine& e = fEdit->engine;
    // Outline (8) and shadow (16) share one byte that is written as a whole, so it starts from the
    // format at the selection's start to keep the other bit: turning shadow on over outline gives
    // 24.
    host::CharFormat f = e.FormatAt(e.SelStart());
    f.tbFace = uint8_t(on ? f.tbFace | bit : f.tbFace & ~bit);
    Format(f, host::kFmtTbFace);
}

void VRTFTextEditor::SetBold(bool on) { FormatStyle(&host::CharFormat::bold, host::kFmtBold, on); }
void VRTFTextEditor::SetItalic(bool on) { FormatStyle(&host::CharFormat::italic, host::kFmtItalic, on); }
void VRTFTextEditor::SetUnderline(bool on) { FormatStyle(&host::CharFormat::underline, host::kFmtUnderline, on); }
void VRTFTextEditor::SetOutline(bool on) { FormatTbFaceBit(8, on); }
void VRTFTextEditor::SetShadow(bool on) { FormatTbFaceBit(16, on); }

void VRTFTextEditor::SetColor(gdi::COLORREF color)
{
    host::CharFormat f;
    // With automatic colour on, the stored colour does not count, as GetColor shows by returning
    // 0, so it must be switched off here.
    f.autoColor = false;
    f.color = color & 0xFFFFFF;
    Format(f, host::kFmtColor);
}

void VRTFTextEditor::GetFontName(VString& value)
{
    host::TextEngine& e = fEdit->engine;
    const std::string face = e.FormatAt(e.SelStart()).face;
    SetValue(value, gdi::AnsiToUtf16(face.data(), int32_t(face.size())));
}

// Describes the start of the selection only, in the toolbox's face bits: bold and underline
// together give 5.
void VRTFTextEditor::GetFace(int16_t* face)
{
    host::TextEngine& e = fEdit->engine;
    const host::CharFormat f = e.FormatAt(e.SelStart());
    *face = int16_t((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0) | (f.tbFace & (8 | 16)));
}

void VRTFTextEditor::GetFontSize(int16_t* size)
{
    host::TextEngine& e = fEdit->engine;
    *size = int16_t(e.FormatAt(e.SelStart()).twips * fPointsPerInch / 1440);
}

void VRTFTextEditor::GetColor(gdi::COLORREF* color)
{
    host::TextEngine& e = fEdit->engine;
    const host::CharFormat f = e.FormatAt(e.SelStart());
    *color = f.autoColor ? 0 : f.color;
}

void VRTFTextEditor::SetSelection(int32_t start, int32_t end)
{
    // The largest 32-bit value means "to the end" for the caller, while the engine expects -1 for
    // it.
    fEdit->engine.SetSelection(std::max(0, start), end >= 0x7FFFFFFF ? -1 : end);
}

void VRTFTextEditor::GetSelection(int32_t* start, int32_t* end)
{
    *start = fEdit->engine.SelStart();
    *end = fEdit->engine.SelEnd();
}

void VRTFTextEditor::ShowSelection()
{
    fEdit->engine.hideSelection = false;
    fEdit->engine.ScrollToCaret();
}

int32_t VRTFTextEditor::FindAt(int32_t, const VString&, bool) { return 1; }

bool VRTFTextEditor::ReplaceSelection(int32_t position, int32_t count, const VString& text)
{
    host::TextEngine& e = fEdit->engine;
    const std::u16string wide = Utf16Of(text);
    // Selects the named range first, so the engine has a single way to replace text. With position
    // -1 the current selection is used and the count ignored.
    if (position != -1)
        e.SetSelection(position, position + (count == -1 ? int32_t(wide.size()) : count));
    e.ReplaceSelection(wide);
    Invalidate(kInvalDeferred);
    return true;
}

void VRTFTextEditor::EmptyUndo() { fEdit->engine.ClearUndo(); }
void VRTFTextEditor::Redo() { fEdit->engine.Redo(); }
void VRTFTextEditor::Undo() { fEdit->engine.Undo(); }
// Also true when there is only something to redo, which matches the toolbox editor, where one
// state serves both directions.
bool VRTFTextEditor::CanUndo() const { return fEdit->engine.CanUndo() || fEdit->engine.CanRedo(); }

bool VRTFTextEditor::SetStyles(const void* styles, int32_t length, bool)
{
    // The runs of a toolbox style table over the whole text.
    if (styles == nullptr || length < 2)
        return false;
    const auto* p = static_cast<const uint8_t*>(styles);
    uint16_t count;
    std::memcpy(&count, p, 2);
    // The count is read from the table, so the length has to cover all its runs before any of them
    // is touched.
    if (length < 2 + int32_t(count) * 20)
        return false;
    host::TextEngine& e = fEdit->engine;
    // Saved once before the loop, so all the runs are undone together.
    e.PushUndo();
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* q = p + 2 + k * 20;
        // A run reaches to the start of the next one, and the last to the end of the text: starts
        // 0, 5 and 9 in 12 characters give 0 to 5, 5 to 9 and 9 to 12. The fields are copied with
        // memcpy because the table need not be aligned.
        int32_t from = 0, to = e.Length();
        std::memcpy(&from, q, 4);
        if (k + 1 < count)
            std::memcpy(&to, q + 20, 4);
        int16_t font, size;
        uint16_t rgb[3];
        std::memcpy(&font, q + 8, 2);
        std::memcpy(&size, q + 12, 2);
        std::memcpy(rgb, q + 14, 6);
        host::CharFormat f;
        uint8_t name[256] = { 0 };
        TbFontGetName(font, name);
        f.face = std::string(reinterpret_cast<const char*>(name + 1), name[0]);
        f.twips = std::max<int32_t>(1, size) * 1440 / fPointsPerInch;
        f.bold = (q[10] & 1) != 0;
        f.italic = (q[10] & 2) != 0;
        f.underline = (q[10] & 4) != 0;
        f.tbFace = uint8_t(q[10] & (8 | 16));
        f.autoColor = false;
        f.color = gdi::COLORREF(rgb[0] >> 8) | gdi::COLORREF(rgb[1] >> 8) << 8 | gdi::COLORREF(rgb[2] >> 8) << 16;
        // Starts beyond the text or out of order are pulled in and become empty ranges, which the
        // test below skips.
        from = std::clamp(from, 0, e.Length());
        to = std::clamp(to, from, e.Length());
        if (from < to)
            e.SetFormat(from, to, f, host::kFmtFace | host::kFmtSize | host::kFmtBold | host::kFmtItalic |
                    host::kFmtUnderline | host::kFmtTbFace | host::kFmtColor);
    }
    Invalidate(kInvalDeferred);
    return true;
}

void VRTFTextEditor::Draw(VPainter& painter)
{
    if (!IsShown())
        return;
    int32_t ox = 0, oy = 0;
    painter.GetOrigin(&ox, &oy);
    fEdit->Paint(painter.GetDC(), gdi::RECT { ox, oy, ox + GetWidth(), oy + GetHeight() });
}

int32_t VRTFTextEditor::KeyDown(const TbEventRecord& event)
{
    const int32_t code = EventKeyCode(event);
    if (code == kKeyReturn || code == kKeyEnter) {
        TbEventRecord r = event;
        // Both keys get the character 13 in the low byte, so Enter breaks the line just as Return
        // does. The event is copied because the caller's is constant.
        r.message = (r.message & ~0xFFu) | 13;
        fEdit->DeliverKey(r);
    } else {
        fEdit->DeliverKey(event);
    }
    TellChanged();
    Invalidate(kInvalImmediate);
    return 0;
}

bool VRTFTextEditor::MouseDown(VClic& click)
{
    if (!IsFocused())
        RequestFocus();
    const gdi::RECT r = DeviceRect();
    // The native edit keeps its own rectangle, so it is brought up to date before the click is
    // tested against it. The click is moved to the same window coordinates: 5, 7 in an editor at
    // 10, 20 becomes 15, 27.
    fEdit->Move(r);
    fEdit->DeliverClick(r.left + click.x, r.top + click.y, click.IsShift(), click.GetClickCount());
    Invalidate(kInvalImmediate);
    return true;
}

void VRTFTextEditor::SetFocused()
{
    VTextEditorImp::SetFocused();
    // The native edit and its engine each hold a focus flag, and the two have to agree; LoseFocus
    // clears both.
    fEdit->focused = true;
    fEdit->engine.focused = true;
}

void VRTFTextEditor::LoseFocus(VFrame* newFocus)
{
    VTextEditorImp::LoseFocus(newFocus);
    fEdit->focused = false;
    fEdit->engine.focused = false;
}

void VRTFTextEditor::AddFontName(const VString& name)
{
    // FindString counts from 1, so a positive result means the name is already in the list and is
    // not added again.
    if (fFontNames->FindString(name, 1, true, 0) > 0)
        return;
    fFontNames->AppendString(name);
}

// Goes through the runs in text order and adds each face the first time it appears. WriteTo stores
// positions in this list, so the list has to be written with the text.
void VRTFTextEditor::CollectFontNames(VArrayString& names)
{
    for (const host::TextRun& r : fEdit->engine.Runs()) {
        VText face;
        SetValue(face, gdi::AnsiToUtf16(r.format.face.data(), int32_t(r.format.face.size())));
        if (names.FindString(face, 1, true, 0) <= 0)
            names.AppendString(face);
    }
}

// ---- The own styled stream

namespace {
enum : uint8_t { kCodeBold = 0, kCodeItalic = 1, kCodeUnderline = 4, kCodeFace = 7, kCodeSize = 8, kCodeOffset = 9 };
// The reader closes a piece after this many characters even when the format does not change, which
// bounds the size of a single piece.
constexpr int32_t kRunCapacity = 256;

// A format record is a zero word, a code byte and a long, 7 bytes in all. A character is written
// as a zero byte and the character itself, so a reader taking two bytes at a time knows a record
// by its second byte being zero.
void PutRecord(VStream* s, uint8_t code, int32_t value)
{
    s->PutWord(0);
    s->PutByte(code);
    s->PutLong(value);
}
} // namespace

// Writes either RTF or the own form: a header with two longs to be filled in later, the font
// table, then the characters with a format record wherever the format changes.
bool VRTFTextEditor::WriteTo(VStream* stream, bool asRtf)
{
    if (stream == nullptr)
        return false;
    host::TextEngine& e = fEdit->engine;
    if (asRtf) {
        const std::string rtf = e.WriteRtf();
        stream->PutBytes(rtf.data(), int32_t(rtf.size()));
        return stream->GetError() == 0;
    }
    fFontNames = std::make_unique<VArrayString>();
    CollectFontNames(*fFontNames);
    stream->PutByte(0);
    stream->PutWord(0x7F7E);
    // The end and the table length are not known yet, so zeros hold their place and are
    // overwritten once the text is out.
    const int32_t placeholders = stream->GetPos();
    stream->PutLong(0);
    stream->PutLong(0);
    const int32_t tableStart = stream->GetPos();
    stream->PutWord(0x7631);
    fFontNames->WriteToStream(stream, 0);
    const int32_t tableLength = stream->GetPos() - tableStart;
    bool bold = false, italic = false, underline = false;
    // No real font index or height is -1, so the first character written always has its font and
    // size recorded before it.
    int32_t face = -1, height = -1;
    const std::u16string& text = e.Text();
    for (int32_t i = 0; i < e.Length(); ++i) {
        // Converts one UTF-16 unit at a time to one byte; a unit with no result becomes a question
        // mark.
        const std::string ansi = gdi::Utf16ToAnsi(&text[size_t(i)], 1);
        const uint8_t byte = ansi.empty() ? uint8_t('?') : uint8_t(ansi[0]);
        if (byte == 0)
            continue; // a zero byte would read as a format record
        const host::CharFormat f = e.FormatAt(i);
        if (f.bold != bold)
            PutRecord(stream, kCodeBold, bold = f.bold);
        if (f.italic != italic)
            PutRecord(stream, kCodeItalic, italic = f.italic);
        if (f.underline != underline)
            PutRecord(stream, kCodeUnderline, underline = f.underline);
        VText name;
        SetValue(name, gdi::AnsiToUtf16(f.face.data(), int32_t(f.face.size())));
        const int32_t index = fFontNames->FindString(name, 1, true, 0);
        if (index != face)
            PutRecord(stream, kCodeFace, face = index);
        const int32_t h = f.twips * fPointsPerInch / 1440;
        if (h != height)
            PutRecord(stream, kCodeSize, height = h);
        stream->PutByte(0);
        stream->PutByte(byte);
    }
    const int32_t end = stream->GetPos();
    stream->SetPos(placeholders);
    // This is a position in the stream and not a length, so the block has to be read from the same
    // offset at which it was written.
    stream->PutLong(end);
    stream->PutLong(tableLength);
    // Returns behind the block, so that whatever the caller writes next does not overwrite it.
    stream->SetPos(end);
    return stream->GetError() == 0;
}

bool VRTFTextEditor::ReadFrom(VStream* stream, bool asRtf)
{
    if (stream == nullptr)
        return false;
    host::TextEngine& e = fEdit->engine;
    if (asRtf) {
        const int64_t left = stream->GetRemaining();
        // Nothing to read, or more than 64 MB, is refused before the buffer is allocated.
        if (left <= 0 || left > 64 * 1024 * 1024)
            return false;
        std::string rtf(size_t(left), '\0');
        int32_t got = int32_t(left);
        // An error counts only when no bytes came at all; a short read is cut to what arrived and
        // still parsed.
        if (stream->GetBytes(rtf.data(), &got) != 0 && got <= 0)
            return false;
        rtf.resize(size_t(got));
        const bool ok = e.ReadRtf(rtf, false);
        Invalidate(kInvalDeferred);
        return ok;
    }
    const int32_t start = stream->GetPos();
    const int32_t size = stream->GetSize();
    // Puts the stream back to where it started, so the caller can try another form. The text is
    // untouched at that point, because it changes only after everything has been read.
    auto refuse = [&] {
        stream->SetPos(start);
        return false;
    };
    if (stream->GetByte() != 0 || stream->GetError() != 0)
        return refuse();
    if (uint16_t(stream->GetWord()) != 0x7F7E)
        return refuse();
    const int32_t end = stream->GetLong();
    const int32_t tableLength = stream->GetLong();
    const int32_t tableStart = stream->GetPos();
    // The table must lie within the stream, and the text must end within it and not before the
    // table does. The sum is 64-bit so that a large table length cannot overflow.
    if (stream->GetError() != 0 || tableLength < 2 || int64_t(tableStart) + tableLength > size || end > size ||
        end < tableStart + tableLength)
        return refuse();
    if (uint16_t(stream->GetWord()) != 0x7631)
        return refuse();
    auto names = std::make_unique<VArrayString>();
    // The table has to take up exactly the length the header states; otherwise the characters
    // would be read from the wrong place.
    if (names->ReadFromStream(stream, 0) != 0 || stream->GetPos() != tableStart + tableLength)
        return refuse();
    // Characters that share one format, collected first and put into the engine only when the
    // whole block has proved readable.
    struct Piece {
        std::u16string text;
        host::CharFormat format;
    };
    std::vector<Piece> pieces;
    host::CharFormat f = e.InsertionFormat();
    std::string run;
    // Uses the format as it is now, so it has to be called before a record changes it.
    auto flush = [&] {
        if (!run.empty())
            pieces.push_back(Piece { gdi::AnsiToUtf16(run.data(), int32_t(run.size())), f });
        run.clear();
    };
    while (stream->GetPos() < end) {
        const uint8_t b0 = stream->GetByte(), b1 = stream->GetByte();
        // Both kinds of item begin with a zero byte, so anything else means the data is out of
        // step.
        if (stream->GetError() != 0 || b0 != 0)
            return refuse();
        if (b1 != 0) {
            run.push_back(char(b1));
            if (int32_t(run.size()) == kRunCapacity)
                flush();
            continue;
        }
        flush();
        const uint8_t code = stream->GetByte();
        const int32_t value = stream->GetLong();
        if (stream->GetError() != 0)
            return refuse();
        switch (code) {
        case kCodeBold: f.bold = value != 0; break;
        case kCodeItalic: f.italic = value != 0; break;
        case kCodeUnderline: f.underline = value != 0; break;
        case kCodeFace:
            if (VString* name = names->StringAt(value)) {
                // The face name is limited to 31 characters. An index that is not in the table
                // leaves the previous face in force.
                std::u16string wide = Utf16Of(*name).substr(0, 31);
                f.face = gdi::Utf16ToAnsi(wide.data(), int32_t(wide.size()));
            }
            break;
        // The limits keep a damaged size from overflowing the multiplication: 2,000,000 times 1440
        // no longer fits in 32 bits.
        case kCodeSize: f.twips = std::clamp(value, 1, 1638) * 1440 / fPointsPerInch; break;
        case kCodeOffset: break; // the engine has no raised or lowered text
        default: break;
        }
    }
    flush();
    // The last item may have run past the end, so the position must match it exactly.
    if (stream->GetPos() != end)
        return refuse();
    for (const Piece& p : pieces) {
        // The pieces go after the text already present, which is kept. Replace tells how much was
        // inserted, and exactly that range gets the piece's format.
        const int32_t at = e.Length();
        const int32_t put = e.Replace(at, at, p.text);
        if (put > 0)
            e.SetFormat(at, at + put, p.format,
                host::kFmtFace | host::kFmtSize | host::kFmtBold | host::kFmtItalic | host::kFmtUnderline);
    }
    // The font table is taken over only after success, so a refused stream leaves the old one in
    // place.
    fFontNames = std::move(names);
    Invalidate(kInvalDeferred);
    return true;
}
