/*
 * Puts a rich text engine inside a frame and translates between the two. Points arrive in frame
 * coordinates and DeviceRect gives the offset into the window, where the engine's rectangle lies.
 * Keys, clicks, menu picks and edit commands all end in changes to the engine, followed by an
 * Invalidate where the method asks for a redraw. Plain text crosses the border as UTF-16, and
 * style codes as property indexes. The unfiltered and filtered ways in share fChanged, which
 * SetText clears, so an edit made through SetText must set the flag afterwards.
 */
#include "framework/views/VFrameTextEdit.h"

#include "framework/views/VSpellChecker.h"

#include "framework/core/VFramework.h"
#include "framework/core/VProcessLauncher.h"
#include "framework/core/VText.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VKeyCodes.h"
#include "framework/windows/VScrap.h"
#include "framework/windows/VTracking.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Style code -> property index of the native edit; 0 for visibility.
int32_t IndexOf(uint32_t code)
{
    // Visibility is a member of the native edit and not one of its properties, so it gets the
    // otherwise unused index 0.
    if (code == 0x40000)
        return 0;
    // Bits 0 to 17 give index 1 to 18, and bits 19 to 23 give their own number: 0x40 is bit 6 and
    // gives 7, 0x800000 is bit 23 and gives 23. A code with no bit or several bits set matches
    // nothing and gives -1.
    for (int32_t k = 0; k < 24; ++k)
        if (code == (1u << k))
            return k < 18 ? k + 1 : k;
    return -1;
}

// The string list with the labels of the context menu. Its order must match the case numbers in
// RightMouseDown.
constexpr int16_t kEditMenuList = 541;

std::u16string ToUtf16(const VString& s)
{
    std::u16string out;
    const int32_t n = s.GetLength();
    out.reserve(size_t(n));
    // Characters of a VString count from 1, so the last one is at n itself.
    for (int32_t i = 1; i <= n; ++i)
        out.push_back(s.GetUniCharAt(i));
    return out;
}

// Builds the flags for a new native edit, whose bit numbers match the indexes of IndexOf. So 0x40
// becomes 0x80, 0x20000 becomes 0x40000, and bits 19 to 23 stay where they are. The visibility bit
// 0x40000 is dropped here, and the constructor applies it separately.
uint32_t CreationFlags(uint32_t style)
{
    uint32_t flags = 0;
    for (int k = 0; k <= 16; ++k)
        if (style & (1u << k))
            flags |= 1u << (k + 1);
    if (style & 0x20000)
        flags |= 0x40000;
    flags |= style & 0xF80000;
    return flags;
}

} // namespace

namespace {

// The default link opener. The URL is handed over as an argument of its own, apart from the
// command text, and neither input nor output of the launched program is connected.
void LaunchUrl(const std::string& url)
{
    VProcessLauncher launcher;
    launcher.SetCommandLineFromText("xdg-open");
    VText argument;
    argument.FromBytes(url.data(), 0, int32_t(url.size()), kCharSetUtf8);
    launcher.AddArgument(argument);
    launcher.SetFeedInput(false);
    launcher.SetCaptureOutput(false);
    launcher.Launch();
}

// One opener serves all edits of the program. It is never null, since SetLinkOpener puts LaunchUrl
// back when given null, so OpenLinkAt calls it without a test.
VFrameTextEdit::LinkOpener gLinkOpener = LaunchUrl;

} // namespace

void VFrameTextEdit::SetLinkOpener(LinkOpener opener) { gLinkOpener = opener != nullptr ? opener : LaunchUrl; }

// Opens the link around a character and returns its URL, or returns an empty string when nothing
// was opened: link detection (property 16) is off, the control key is needed but not held, no link
// lies at the index, or the scheme is not accepted.
std::string VFrameTextEdit::OpenLinkAt(int32_t index, bool control)
{
    if (!fNative->GetProperty(16) || (fNative->linkNeedsControl && !control))
        return {};
    int32_t a = 0, b = 0;
    if (!fNative->engine.LinkAt(index, &a, &b))
        return {};
    const std::u16string link = fNative->engine.GetRange(a, b);
    // The URL leaves as UTF-8, whatever its characters.
    VText wide;
    wide.FromUniChars(link.data(), 0, int32_t(link.size()));
    // Three bytes per UTF-16 unit are enough: a single unit takes at most three in UTF-8, and a
    // surrogate pair takes four for its two units. A negative result of ToBytes counts as zero and
    // leaves an empty URL, which then fails the scheme test.
    std::string url(size_t(link.size()) * 3 + 1, '\0');
    url.resize(size_t(std::max(0, wide.ToBytes(url.data(), int32_t(url.size()), kCharSetUtf8))));
    std::string lower;
    for (char c : url.substr(0, 8))
        lower.push_back(char(std::tolower(uint8_t(c))));
    // Only web and mail links leave the program; other schemes and paths are ignored.
    if (lower.compare(0, 7, "http://") != 0 && lower.compare(0, 8, "https://") != 0 &&
        lower.compare(0, 7, "mailto:") != 0)
        return {};
    gLinkOpener(url);
    return url;
}

VFrameTextEdit::VFrameTextEdit(VFrame* parent, uint32_t style, const VRect& bounds, const VPoint* margins)
    : VFrame(parent, bounds)
{
    fNative = std::make_unique<NativeTextEdit>(DeviceRect(), CreationFlags(style), margins ? margins->x : 0,
        margins ? margins->y : 0);
    // CreationFlags leaves visibility out, so it has to be set here.
    fNative->visible = (style & 0x40000) != 0;
    // The callback gets this frame back as its datum. The frame owns the native edit, so the
    // pointer holds as long as the edit does.
    fNative->SetDropCallback(&OnNativeDrop, this);
    SetFocusable(true);
}

// Keeps a copy of the dropped bytes. A null pointer or a negative length gives an empty drop.
void VFrameTextEditDropInfo::SetData(const void* bytes, int32_t length, int32_t kind)
{
    length = bytes != nullptr ? std::max(0, length) : 0;
    const auto* b = static_cast<const uint8_t*>(bytes);
    fData.assign(b, b + length);
    // Two zero bytes end the copy, enough for both 8-bit and 16-bit text. They are not counted in
    // fLength.
    fData.push_back(0);
    fData.push_back(0);
    fLength = length;
    fKind = kind;
}

// Converts the drop to text by its kind. An unknown kind, or rich text that cannot be read, leaves
// the caller's string as it was.
void VFrameTextEditDropInfo::GetText(VString& text) const
{
    std::u16string t;
    if (fKind == 3 || fKind == 4) {
        const auto* p = reinterpret_cast<const char*>(fData.data());
        t = gdi::AnsiToUtf16(p, int32_t(strnlen(p, size_t(fLength))));
    } else if (fKind == 2) {
        // Units are read low byte first, up to a zero unit or the end. The bound i + 1 < fLength
        // drops an odd last byte: of 5 bytes, two units are read.
        for (int32_t i = 0; i + 1 < fLength; i += 2) {
            const char16_t c = char16_t(fData[size_t(i)] | fData[size_t(i) + 1] << 8);
            if (c == 0)
                break;
            t.push_back(c);
        }
    } else if (fKind == 1) {
        // A temporary native edit parses the rich text, and its engine then yields the plain
        // characters. The length limit is raised first so that a long drop fits.
        NativeTextEdit reader(gdi::RECT { 0, 0, 100, 20 }, 0x200000 | 0x2, 0, 0);
        reader.engine.SetMaxLength(0x7FFFFFFF);
        if (!reader.StreamInRtf(std::string(reinterpret_cast<const char*>(fData.data()), size_t(fLength))))
            return;
        t = reader.engine.Text();
    } else {
        return;
    }
    text.FromUniChars(t.data(), 0, int32_t(t.size()));
}

// Returns the handler that was set before, so a caller can put it back later.
VFrameTextEditDropHandler VFrameTextEdit::SetDropHandler(VFrameTextEditDropHandler handler, void* data)
{
    if (!fNative)
        return nullptr;
    VFrameTextEditDropHandler previous = fDropHandler;
    fDropHandler = handler;
    fDropData = data;
    return previous;
}

// Called by the native edit for a drop. It packs the data and the character index under the drop
// point for the frame's handler and returns the handler's answer, or 0 when there is no data or no
// handler.
int32_t VFrameTextEdit::OnNativeDrop(void* datum, const host::TextHostDrop& drop)
{
    auto* self = static_cast<VFrameTextEdit*>(datum);
    if (drop.data == nullptr)
        return 0;
    VFrameTextEditDropInfo info;
    // The host's plain text is ANSI (3), its rich text kind 1.
    info.SetData(drop.data, drop.length, drop.kind == 2 ? 1 : 3);
    // The drop point counts from the client rectangle's corner, while the engine looks up
    // characters in the coordinates of that rectangle, so the corner is added.
    const gdi::RECT client = self->fNative->Host().TxGetClientRect();
    info.SetPosition(self->fNative->engine.CharFromPoint(client.left + drop.x, client.top + drop.y));
    return self->fDropHandler != nullptr ? self->fDropHandler(self, info, self->fDropData) : 0;
}

// Hands a drop to the native edit as if the host had delivered it, with the point given in frame
// coordinates. The frame counts as changed only when the drop was taken.
bool VFrameTextEdit::DropData(const void* data, int32_t size, int32_t kind, const VPoint& at)
{
    const gdi::RECT r = DeviceRect();
    fNative->Move(r);
    const bool dropped = fNative->DeliverDrop(data, size, kind, r.left + at.x, r.top + at.y);
    if (dropped) {
        fChanged = true;
        Invalidate(kInvalDeferred);
    }
    return dropped;
}

VFrameTextEdit::~VFrameTextEdit() = default;

// The frame's rectangle in window coordinates. Methods that pass points to the engine add its left
// and top, and subtract them again from points that come back.
gdi::RECT VFrameTextEdit::DeviceRect() const
{
    int32_t x = 0, y = 0;
    GetWindowOrigin(&x, &y);
    return gdi::RECT { x, y, x + GetWidth(), y + GetHeight() };
}

int32_t VFrameTextEdit::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
    const int32_t r = VFrame::SetPosition(x, y, redraw);
    if (fNative)
        fNative->Move(DeviceRect());
    return r;
}

void VFrameTextEdit::SetSize(int32_t width, int32_t height, int16_t redraw)
{
    VFrame::SetSize(width, height, redraw);
    if (fNative)
        fNative->Move(DeviceRect());
}

// A scrolling parent shifts the frame in the window without a call to SetPosition, so the native
// edit is moved here too.
void VFrameTextEdit::UpdateWindowOrigin(bool parentScrolled)
{
    VFrame::UpdateWindowOrigin(parentScrolled);
    if (fNative)
        fNative->Move(DeviceRect());
}

void VFrameTextEdit::Draw(VPainter& painter)
{
    if (!fNative->visible)
        return;
    // The rectangle comes from the painter's origin, not from DeviceRect, so the text lands where
    // this painter is drawing.
    int32_t ox = 0, oy = 0;
    painter.GetOrigin(&ox, &oy);
    fNative->Paint(painter.GetDC(), gdi::RECT { ox, oy, ox + GetWidth(), oy + GetHeight() });
}

// Draws the text into any rectangle, through the painter or, when it is null, through the current
// port. The engine is the live one of the field, so zoom, view, scroll and focus are borrowed for
// the drawing and put back after it. Without a device context it returns before anything is
// touched.
void VFrameTextEdit::DrawInto(VPainter* painter, const VRect& source, bool highResolution)
{
    gdi::RECT r { source.x, source.y, source.x + source.width, source.y + source.height };
    gdi::HDC dc = nullptr;
    if (painter != nullptr) {
        int32_t ox = 0, oy = 0;
        painter->GetOrigin(&ox, &oy);
        r = gdi::RECT { r.left + ox, r.top + oy, r.right + ox, r.bottom + oy };
        dc = painter->GetDC();
    } else {
        dc = TbPortGetDC();
    }
    if (dc == nullptr)
        return;
    host::TextEngine& e = fNative->engine;
    const gdi::RECT savedView = e.View();
    const int32_t savedScroll = e.Scroll(), savedScrollX = e.ScrollX();
    const bool savedFocus = fNative->focused;
    int32_t zoomNum = 1, zoomDen = 1;
    e.GetZoom(&zoomNum, &zoomDen);
    fNative->focused = false; // no caret or selection on paper
    if (painter == nullptr && highResolution) {
        // The rectangle in the device's pixels; the text at the device's resolution
        // (the engine lays out at 96 per inch).
        const int32_t px = std::max(1, gdi::GetDeviceCaps(dc, gdi::LOGPIXELSX));
        const int32_t py = std::max(1, gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY));
        // Framework units are 72 to the inch. At 600 dots per inch a width of 144 units becomes
        // 144 * 600 / 72 = 1200 pixels, and the zoom of 600/96 enlarges the text to match.
        r = gdi::RECT { r.left * px / 72, r.top * py / 72, r.right * px / 72, r.bottom * py / 72 };
        e.SetZoom(py, 96);
    }
    // Drawing starts at the top left of the text, however far the field is scrolled.
    e.SetScroll(0);
    e.SetScrollX(0);
    fNative->Paint(dc, r);
    e.SetZoom(zoomNum, zoomDen);
    e.SetView(savedView);
    e.SetScroll(savedScroll);
    e.SetScrollX(savedScrollX);
    fNative->focused = savedFocus;
    if (painter == nullptr)
        TbOrd4403();
}

// Finds where the text goes in a cell. The view is set to the cell first because the natural
// height depends on the width the lines are laid out in.
VRect VFrameTextEdit::ComputeCellTextRect(const VRect& rect, int32_t verticalAlignment)
{
    host::TextEngine& e = fNative->engine;
    e.SetView(gdi::RECT { rect.x, rect.y, rect.x + std::max(0, rect.width), rect.y + std::max(0, rect.height) });
    const int32_t h = e.NaturalHeight();
    int32_t top = rect.y;
    // 1 centres, 2 puts the text at the bottom, and other values keep it at the top. A text 16
    // high in a cell 40 high starts 12 or 24 below the cell's top. A taller text gets a top above
    // the cell, which DrawTextInCell clips.
    if (verticalAlignment == 1)
        top = rect.y + (rect.height - h) / 2;
    else if (verticalAlignment == 2)
        top = rect.y + rect.height - h;
    return VRect(rect.x, top, rect.width, h);
}

void VFrameTextEdit::DrawTextInCell(VPainter& painter, const VString& text, int32_t verticalAlignment,
    const VRect& rect, int32_t)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    // Text that is already in the engine is not set again, as SetText would also clear fChanged
    // and invalidate the frame.
    if (fNative->engine.Text() != ToUtf16(text))
        SetText(text, false);
    const VRect r = ComputeCellTextRect(rect, verticalAlignment);
    // The text is cut to the rectangle, also when it is taller.
    painter.SaveClip(false);
    painter.SetClipRect(rect, true);
    DrawInto(&painter, r, false);
    painter.RestoreClip();
}

int32_t VFrameTextEdit::KeyDown(const TbEventRecord& key)
{
    const char ch = char(key.message & 0xFF);
    // With command or control down, the key is a shortcut and never reaches the native edit as
    // typing, not even when its letter has no case below.
    if (key.modifiers & (kModifierCommand | kModifierControl)) {
        switch (ShortcutLetter(key)) {
        case 'x': Cut(); break;
        case 'c': Copy(); break;
        case 'v': Paste(); break;
        case 'z': Undo(); break;
        case 'y': Redo(); break;
        case 'a': SelectAll(); break;
        default: break;
        }
        Invalidate(kInvalImmediate);
        return 0;
    }
    fNative->DeliverKey(key);
    // Home, End, Page Up, Page Down and the arrows only move the caret. Any other key marks the
    // frame as changed, without comparing the text.
    switch (ch) {
    case 1: case 4: case 11: case 12: case 28: case 29: case 30: case 31: break;
    default: fChanged = true; break;
    }
    Invalidate(kInvalImmediate);
    return 0;
}

// Handles the whole click, including the drag, and returns only after the button is up.
bool VFrameTextEdit::MouseDown(VClic& click)
{
    if (!IsFocused())
        RequestFocus();
    const gdi::RECT r = DeviceRect();
    fNative->Move(r);
    // From here on points are in window coordinates, the frame's corner plus the local position.
    fNative->DeliverClick(r.left + click.x, r.top + click.y, click.IsShift(), click.GetClickCount());
    bool dragged = false;
    while (MouseStillDown()) {
        int32_t x, y;
        GetMouseLocal(&x, &y);
        fNative->DeliverDrag(r.left + x, r.top + y);
        // Stays true once a selection was seen during the drag, so dragging back to the start does
        // not count as a plain click.
        dragged = dragged || fNative->engine.HasSelection();
    }
    // A link opens on release, and only for a click without drag or shift, so that link text can
    // still be selected. The index comes from the point of the press.
    if (!dragged && !click.IsShift() && fNative->GetProperty(16))
        OpenLinkAt(fNative->engine.CharFromPoint(r.left + click.x, r.top + click.y), click.IsControl());
    Invalidate(kInvalImmediate);
    return true;
}

// Shows the edit menu and runs the chosen command. A disabled frame returns false; otherwise the
// click counts as handled, even if the labels are missing and no menu appears.
bool VFrameTextEdit::RightMouseDown(VClic& click)
{
    if (!IsEnabled())
        return false;
    if (!IsFocused())
        RequestFocus();
    std::vector<std::string> items;
    if (Handle list = TbResourceGet("STR#"_os, kEditMenuList)) {
        const auto* p = reinterpret_cast<const uint8_t*>(*list);
        const int32_t size = TbHandleGetSize(list);
        // The list starts with a count of two bytes, high byte first. Each string follows as a
        // length byte and its characters.
        const int32_t count = size >= 2 ? int32_t(p[0] << 8 | p[1]) : 0;
        int32_t at = 2;
        // The loop ends at the count or at the first string that would run past the resource. With
        // the bytes 0, 2, 4, "Undo", 3, "Cut", the strings start at 2 and 7.
        for (int32_t k = 0; k < count && at < size && at + 1 + p[at] <= size; ++k) {
            items.emplace_back(reinterpret_cast<const char*>(p + at + 1), p[at]);
            at += 1 + p[at];
        }
    }
    if (items.empty())
        return true;
    switch (PopUpTextMenu(items, click, 0)) {
    case 1: Undo(); break;
    case 2: Cut(); break;
    case 3: Copy(); break;
    case 4: Paste(); break;
    case 5:
        // Clear removes the selection without touching the scrap.
        if (!fNative->engine.readOnly && fNative->engine.HasSelection()) {
            fNative->engine.ReplaceSelection(std::u16string());
            fChanged = true;
        }
        break;
    case 6: SelectAll(); break;
    case 7: CheckSpelling(); break;
    default: break;
    }
    Invalidate(kInvalImmediate);
    return true;
}

void VFrameTextEdit::SetFocused()
{
    VFrame::SetFocused();
    // Transparency (property 7) is off while the field has the focus. The old value is kept so
    // that LoseFocus turns it on again only where it was on.
    fSavedTransparent = fNative->GetProperty(7);
    if (fSavedTransparent)
        fNative->SetProperty(7, 0);
    fNative->focused = true;
    Invalidate(kInvalImmediate);
}

void VFrameTextEdit::LoseFocus(VFrame* newFocus)
{
    VFrame::LoseFocus(newFocus);
    if (fSavedTransparent)
        fNative->SetProperty(7, 1);
    fNative->focused = false;
    Invalidate(kInvalImmediate);
}

// The caret is held on at each idle call, not toggled.
void VFrameTextEdit::Idle(int32_t) { fNative->engine.caretOn = true; }

int32_t VFrameTextEdit::GetText(VString& value, int32_t start, int32_t end)
{
    const std::u16string t = fNative->engine.GetRange(start, end);
    value.FromUniChars(t.data(), 0, int32_t(t.size()));
    return value.GetLength();
}

// Replaces the selection or the whole text and counts as setting, not editing: fChanged is false
// afterwards. Callers that make an edit through it set the flag again after the call.
void VFrameTextEdit::SetText(const VString& value, bool replaceSelection)
{
    const std::u16string t = ToUtf16(value);
    if (replaceSelection)
        fNative->engine.ReplaceSelection(t);
    else
        fNative->engine.SetText(t, true);
    fChanged = false;
    Invalidate(kInvalDeferred);
}

void VFrameTextEdit::SetTextFromMacBytes(const void* bytes, int32_t length, bool replaceSelection)
{
    std::u16string t;
    const auto* b = static_cast<const uint8_t*>(bytes);
    // Bytes below 0x80 are ASCII and pass unchanged. Higher ones index the Mac Roman table from
    // 0x80, so byte 0x8E reads entry 14.
    for (int32_t i = 0; i < length; ++i)
        t.push_back(b[i] >= 0x80 ? kMacRomanHighToUnicode[b[i] - 0x80] : char16_t(b[i]));
    VText v;
    v.FromUniChars(t.data(), 0, int32_t(t.size()));
    SetText(v, replaceSelection);
}

bool VFrameTextEdit::Copy()
{
    // A password never reaches the scrap.
    host::TextEngine& e = fNative->engine;
    if (e.password || !e.HasSelection() || gClipScrap == nullptr)
        return false;
    const std::u16string t = e.GetRange(e.SelStart(), e.SelEnd());
    VText v;
    v.FromUniChars(t.data(), 0, int32_t(t.size()));
    // Clearing comes after the tests, so a refused copy leaves the scrap as it was. It comes
    // before PutText, so no older contents stay beside the new text.
    gClipScrap->Clear();
    return gClipScrap->PutText(v);
}

bool VFrameTextEdit::Cut()
{
    host::TextEngine& e = fNative->engine;
    // Text is removed only once Copy has succeeded. A password field therefore refuses Cut as
    // well.
    if (e.readOnly || !Copy())
        return false;
    e.ReplaceSelection(u"");
    fChanged = true;
    return true;
}

bool VFrameTextEdit::Paste()
{
    host::TextEngine& e = fNative->engine;
    if (e.readOnly || gClipScrap == nullptr)
        return false;
    gClipScrap->Refresh();
    VText v;
    if (!gClipScrap->GetTextInto(v))
        return false;
    std::u16string t = ToUtf16(v);
    // A field of one line loses its line breaks instead of refusing the text: "a", return, "b" is
    // pasted as "ab".
    if (!e.multiLine)
        t.erase(std::remove_if(t.begin(), t.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }), t.end());
    // A filtered field takes the text as it would take it typed, or not at all.
    if (fFilter != nullptr) {
        // Any result but 0 means the filter refused the text. On this path fChanged is not set
        // here.
        if (fFilter->PasteText(t, *this) != 0) {
            TbBeep(0);
            return false;
        }
    } else {
        e.ReplaceSelection(t);
        fChanged = true;
    }
    e.ScrollToCaret();
    return true;
}

void VFrameTextEdit::GetWholeText(VString& text) const
{
    const std::u16string t = GetWholeText();
    text.FromUniChars(t.data(), 0, int32_t(t.size()));
}

void VFrameTextEdit::SetFilteredText(VInputFilter* filter, const VString& value)
{
    if (filter != nullptr)
        filter->SetFrameText(value, *this);
    else
        SetText(value, false);
}

void VFrameTextEdit::GetFilteredText(VInputFilter* filter, VString& value)
{
    if (filter != nullptr)
        filter->GetFrameText(value, *this);
    else
        GetWholeText(value);
}

// Ordinary keys go to the filter. Command and control keys go to KeyDown even when there is a
// filter, so the shortcuts keep working, and a paste made that way still passes through fFilter.
int32_t VFrameTextEdit::FilteredKeyDown(VInputFilter* filter, const TbEventRecord& key)
{
    if (filter != nullptr && !(key.modifiers & (kModifierCommand | kModifierControl)))
        return filter->HandleKey(key, *this);
    KeyDown(key);
    return 0;
}

// Runs a command by its number. False means an unknown code or a command that reported failure.
bool VFrameTextEdit::RunEditCommand(int32_t code)
{
    switch (code) {
    case 1: return Undo();
    case 2: return Redo();
    case 3: return Cut();
    case 4: return Copy();
    case 5: return Paste();
    case 6: {
        VStr<1> none;
        // Setting an empty string over the selection clears it. SetText also clears fChanged, so
        // the flag is set on the next line.
        SetText(none, true);
        SetChanged(true);
        return true;
    }
    case 7: SelectAll(); return true;
    default: return false;
    }
}

bool VFrameTextEdit::Undo()
{
    fChanged = true;
    return fNative->engine.Undo();
}

bool VFrameTextEdit::Redo()
{
    fChanged = true;
    return fNative->engine.Redo();
}

void VFrameTextEdit::ClearText()
{
    fNative->engine.SetText(u"", true);
    fChanged = true;
}

// Inserts at a position by first collapsing the selection there, so nothing is replaced. If the
// filter refuses the text, the caret stays at the new position.
void VFrameTextEdit::InsertTextAt(const VString& value, int32_t position)
{
    fNative->engine.SetSelection(position, position);
    // A filtered field takes inserted text as it takes pasted text.
    if (fFilter != nullptr) {
        if (fFilter->PasteText(ToUtf16(value), *this) == 0)
            fNative->textChanged = true;
        return;
    }
    SetText(value, true);
    // Must follow SetText, which has just cleared the flag.
    fChanged = true;
    fNative->textChanged = true;
}

int32_t VFrameTextEdit::HasStyle(uint32_t code) const
{
    // This code is fixed: it always reads as on, and SetStyle ignores it.
    if (code == 0x2000)
        return 1;
    const int32_t index = IndexOf(code);
    if (index < 0)
        return 0;
    if (index == 0)
        return fNative->visible;
    return fNative->GetProperty(index);
}

// Visibility returns 0, and a code that is fixed or unknown returns 1 with nothing changed. For
// other codes the native edit's own result is passed on.
int32_t VFrameTextEdit::SetStyle(uint32_t code, bool on)
{
    if (code == 0x2000)
        return 1;
    const int32_t index = IndexOf(code);
    if (index < 0)
        return 1;
    if (index == 0) {
        fNative->visible = on;
        Invalidate(kInvalDeferred);
        return 0;
    }
    const int32_t r = fNative->SetProperty(index, on);
    Invalidate(kInvalDeferred);
    return r;
}

// Collects the codes in the form SetStyles takes. Bit 13 (0x2000) is always set in the result, and
// bit 18 reflects visibility.
uint32_t VFrameTextEdit::GetStyles() const
{
    uint32_t set = 0;
    for (int k = 0; k < 24; ++k)
        if (HasStyle(1u << k))
            set |= 1u << k;
    return set;
}

void VFrameTextEdit::SetStyles(uint32_t styles)
{
    // Holds each index from 1 to 18 once, in an order of its own, so the bits are not applied from
    // low to high. Visibility follows, then 19 to 23, which puts 0x800000 last.
    static const int32_t kOrder[] = { 1, 10, 2, 4, 8, 6, 7, 9, 11, 12, 13, 16, 18, 17, 15, 3, 5, 14 };
    for (int32_t index : kOrder) {
        const uint32_t code = 1u << (index - 1);
        SetStyle(code, (styles & code) != 0);
    }
    SetStyle(0x40000, (styles & 0x40000) != 0);
    for (int32_t index = 19; index <= 23; ++index) {
        const uint32_t code = 1u << index;
        SetStyle(code, (styles & code) != 0);
    }
}

// The shared end of the character format setters. The mask names the members of the format that
// count. Scope 0 is the whole text and 1 the selection; any other scope changes nothing and
// returns 0.
int32_t VFrameTextEdit::Format(const host::CharFormat& f, uint32_t mask, int32_t scope)
{
    host::TextEngine& e = fNative->engine;
    if (scope == 0) {
        e.SetFormat(0, -1, f, mask);
        // The empty range behind the last character gets the format too. In an empty field it is
        // the only place there is.
        e.SetFormat(e.Length(), e.Length(), f, mask);
    } else if (scope == 1) {
        e.SetFormat(e.SelStart(), e.SelEnd(), f, mask);
    } else {
        return 0;
    }
    Invalidate(kInvalDeferred);
    return 1;
}

int32_t VFrameTextEdit::SetFontFace(const char* face, int32_t scope)
{
    if (scope != 0 && scope != 1)
        return 0;
    const int32_t r = fNative->SetFormat(face, -1, -1, scope == 1);
    Invalidate(kInvalDeferred);
    return r;
}

int32_t VFrameTextEdit::SetFontByNumber(int16_t number, int32_t scope)
{
    if (scope != 0 && scope != 1)
        return 0;
    uint8_t name[256] {};
    TbFontGetName(number, name);
    // Font 102 stands for password display. Choosing it turns property 10 on, and choosing another
    // font turns it off if it was on.
    const bool password = number == 102;
    if (password || fNative->GetProperty(10))
        fNative->SetProperty(10, password);
    // The name is a Pascal string with its length in the first byte. An unknown font returns 1,
    // but the password property has been updated by then.
    if (name[0] == 0)
        return 1;
    const std::string face(reinterpret_cast<const char*>(name + 1), name[0]);
    return SetFontFace(face.c_str(), scope);
}

// Size 0 means 12, and sizes are held between 1 and 1638. So 0 gives 12 * 20 = 240 twips, and the
// largest gives 32760.
int32_t VFrameTextEdit::SetFontSize(int32_t size, int32_t scope)
{
    host::CharFormat f;
    // Framework units are 72 to the inch: points, 20 twips each.
    f.twips = std::clamp(size == 0 ? 12 : size, 1, 1638) * 20;
    return Format(f, host::kFmtSize, scope);
}

int32_t VFrameTextEdit::SetCharSet(uint8_t charset, int32_t scope)
{
    host::CharFormat f;
    f.charset = charset;
    return Format(f, host::kFmtCharset, scope);
}

int32_t VFrameTextEdit::SetBold(bool on, int32_t scope)
{
    host::CharFormat f;
    f.bold = on;
    return Format(f, host::kFmtBold, scope);
}

int32_t VFrameTextEdit::SetItalic(bool on, int32_t scope)
{
    host::CharFormat f;
    f.italic = on;
    return Format(f, host::kFmtItalic, scope);
}

int32_t VFrameTextEdit::SetUnderline(bool on, int32_t scope)
{
    host::CharFormat f;
    f.underline = on;
    return Format(f, host::kFmtUnderline, scope);
}

int32_t VFrameTextEdit::SetStrikeOut(bool on, int32_t scope)
{
    host::CharFormat f;
    f.strike = on;
    return Format(f, host::kFmtStrike, scope);
}

int32_t VFrameTextEdit::SetTextColorRef(gdi::COLORREF color, int32_t scope)
{
    host::CharFormat f;
    // Automatic colour must be switched off for the given colour to count. SetAutoTextColor sends
    // an untouched format under the same mask instead.
    f.autoColor = false;
    f.color = color & 0xFFFFFF;
    return Format(f, host::kFmtColor, scope);
}

int32_t VFrameTextEdit::SetTextColor(uint16_t red, uint16_t green, uint16_t blue, int32_t scope)
{
    // Dividing by 257 maps 16-bit components onto 8 bits exactly at both ends: 65535 gives 255 and
    // 0 gives 0.
    return SetTextColorRef(gdi::RGB(uint8_t(red / 257), uint8_t(green / 257), uint8_t(blue / 257)), scope);
}

int32_t VFrameTextEdit::SetAutoTextColor(int32_t scope)
{
    host::CharFormat f;
    return Format(f, host::kFmtColor, scope);
}

int32_t VFrameTextEdit::SetTextBackColorRef(gdi::COLORREF color, int32_t scope)
{
    host::CharFormat f;
    f.hasBack = true;
    f.back = color & 0xFFFFFF;
    return Format(f, host::kFmtBack, scope);
}

void VFrameTextEdit::SetBackColorRef(gdi::COLORREF color)
{
    fNative->engine.backColor = color & 0xFFFFFF;
    Invalidate(kInvalDeferred);
}

// Takes 1 left, 2 right and 3 centre; everything else becomes 0, which the engine also shows as
// left. A call for the whole text returns early when the value equals the cached one.
void VFrameTextEdit::SetAlignment(int32_t alignment, bool selectionOnly)
{
    if (alignment < 1 || alignment > 3)
        alignment = 0;
    if (!selectionOnly && alignment == fAlignmentCache)
        return;
    host::TextEngine& e = fNative->engine;
    // The engine counts 0 left, 1 right, 2 centre.
    const uint8_t engine = alignment == 2 ? 1 : alignment == 3 ? 2 : 0;
    if (selectionOnly)
        e.SetAlignment(e.SelStart(), e.SelEnd(), engine);
    else
        e.SetAlignment(0, -1, engine);
    // After a change to the selection alone the cache no longer describes the whole text. With -1
    // the next call for the whole text cannot be skipped.
    fAlignmentCache = selectionOnly ? -1 : alignment;
    Invalidate(kInvalDeferred);
}

int32_t VFrameTextEdit::GetAlignment() const
{
    const host::TextEngine& e = fNative->engine;
    switch (e.AlignmentOfRange(e.SelStart(), e.SelEnd())) {
    // The engine has one value for left, so the cache tells an explicit 1 from the default 0.
    case 0: return fAlignmentCache == 1 ? 1 : 0;
    case 1: return 2;
    case 2: return 3;
    case 3: return 0;
    default: return 4;
    }
}

void VFrameTextEdit::GetSelection(int32_t* start, int32_t* end) const
{
    if (start)
        *start = fNative->engine.SelStart();
    if (end)
        *end = fNative->engine.SelEnd();
}

void VFrameTextEdit::SetSelection(int32_t start, int32_t end)
{
    fNative->engine.SetSelection(start, end);
    Invalidate(kInvalDeferred);
}

int32_t VFrameTextEdit::CharFromPoint(int32_t x, int32_t y)
{
    const gdi::RECT r = DeviceRect();
    // The engine may last have been placed elsewhere, so it is moved to the frame's present
    // rectangle before it looks up the point.
    fNative->Move(r);
    return fNative->engine.CharFromPoint(r.left + x, r.top + y);
}

VPoint VFrameTextEdit::PointFromChar(int32_t index)
{
    const gdi::RECT r = DeviceRect();
    fNative->Move(r);
    const gdi::POINT p = fNative->engine.PointFromChar(index);
    return VPoint(p.x - r.left, p.y - r.top);
}

// The width is the frame's own, since the text is laid out within it; only the height comes from
// the text. Either pointer may be null.
void VFrameTextEdit::GetNaturalSize(int32_t* width, int32_t* height)
{
    if (width)
        *width = GetWidth();
    if (height)
        *height = fNative->engine.NaturalHeight();
}

// Fetches text from start for the spelling checker, at most end - start or 32000 units, and
// returns the number of units delivered. A start behind the text gives an empty chunk and 0.
int32_t VFrameTextEdit::GetTextChunk(int32_t start, int32_t end, std::u16string& chunk) const
{
    const std::u16string& t = fNative->engine.Text();
    chunk = start < int32_t(t.size()) ? t.substr(size_t(std::max(0, start))) : std::u16string();
    const size_t limit = size_t(std::min(std::max(0, end - start), 32000));
    if (chunk.size() > limit) {
        // Never inside a character of two units.
        const bool splitsPair = limit > 0 && chunk[limit - 1] >= 0xD800 && chunk[limit - 1] < 0xDC00;
        chunk.resize(splitsPair ? limit - 1 : limit);
        // A chunk that had to be cut ends after its last sentence mark or return, so the checker
        // does not see half a sentence. For "One two. Three" with a limit of 10, "One two. T"
        // shrinks to "One two." and 8 is returned. Without a mark the cut stays at the limit.
        const size_t mark = chunk.find_last_of(u"\r!.?");
        if (mark != std::u16string::npos)
            chunk.resize(mark + 1);
    }
    return int32_t(chunk.size());
}

// Turns style 0x800000 on for the lifetime of this object. The former state is kept, so when two
// are nested the inner one leaves the style on and the outer one restores it. The edit must
// outlive the object; a null edit is accepted and does nothing.
VNoDrawFrameTextEdit::VNoDrawFrameTextEdit(VFrameTextEdit* edit) : fEdit(edit)
{
    if (fEdit == nullptr)
        return;
    fWasOff = fEdit->HasStyle(0x800000) != 0;
    fEdit->SetStyle(0x800000, true);
}

VNoDrawFrameTextEdit::~VNoDrawFrameTextEdit()
{
    if (fEdit != nullptr)
        fEdit->SetStyle(0x800000, fWasOff);
}

namespace {

// The spelling checker's view of a framed edit.
class VFrameTextEditSpellCheckerCom : public VNLSAPISpellCheckerCom {
public:
    explicit VFrameTextEditSpellCheckerCom(VFrameTextEdit& edit) : fEdit(edit) { }
    bool ReplaceRange(const std::u16string& word, int32_t start, int32_t end) override
    {
        // The range is selected first because SetText replaces the selection. The changed flags
        // come last, as SetText clears fChanged.
        fEdit.SetSelection(start, end);
        VText v;
        v.FromUniChars(word.data(), 0, int32_t(word.size()));
        fEdit.SetText(v, true);
        fEdit.SetChanged(true);
        fEdit.GetNative()->textChanged = true;
        return true;
    }
    bool SelectRange(int32_t start, int32_t end) override
    {
        fEdit.SetSelection(start, end);
        fEdit.SetChanged(true);
        fEdit.GetNative()->textChanged = true;
        return true;
    }
    void GetCheckRange(int32_t* start, int32_t* end) override
    {
        *start = 0;
        *end = fEdit.GetNative()->GetTextLength();
    }
    int32_t GetTextChunk(int32_t start, int32_t end, std::u16string& chunk) override
    {
        return fEdit.GetTextChunk(start, end, chunk);
    }
    // Turns style 0x4000 on for the check and remembers the old state for EndCheck, so the two
    // calls must come in pairs.
    void BeginCheck() override
    {
        fSaved = fEdit.HasStyle(0x4000) != 0;
        fEdit.SetStyle(0x4000, true);
    }
    void EndCheck() override { fEdit.SetStyle(0x4000, fSaved); }

private:
    VFrameTextEdit& fEdit;
    bool fSaved = false;
};

} // namespace

void VFrameTextEdit::CheckSpelling()
{
    // Password text is not given to the checker.
    if (fNative->engine.password)
        return;
    // The bridge is declared before the checker that uses it, so it is destroyed after it.
    VFrameTextEditSpellCheckerCom bridge(*this);
    VNLSAPISpellChecker check(bridge);
    check.RunDialog();
}

VFrame* VDropFrameLocatorVFrameTextEdit::FindFrame(intptr_t hwnd, const VPoint& point)
{
    // Only a framed text edit counts as a target. Any other frame at the point gives null, as does
    // finding none.
    return dynamic_cast<VFrameTextEdit*>(VDropFrameLocator::FindFrame(hwnd, point));
}
