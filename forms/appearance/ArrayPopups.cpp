/*
 * Runs the form controls whose choices are the elements of an array variable. Clicks enter through
 * ClickArrayPopup and keys through PopUpKey; both check the array first, then track a menu, open a
 * modal list window or move the choice directly. Results go back through ChangeVariable, as a new
 * current index or, for a combo box, as element 0, which holds its edit text. The open list works
 * on its own copy of the array and is reached through gList, which also keeps a second list from
 * opening. Rows are numbered from 1, with 0 for no row.
 */
#include "forms/appearance/ArrayPopups.h"

#include "app/ProcessEvents.h"
#include "forms/appearance/AppearanceSupport.h"
#include "forms/appearance/ControlProcedures.h"
#include "forms/appearance/VIObj.h"
#include "forms/appearance/VI_Handler.h"
#include "forms/runtime/ControlDrawing.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/windows/WindowKinds.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/NumberTexts.h"
#include "framework/text/TextCompare.h"
#include "host/SystemColors.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Variables.h"
#include "support/windows/SystemText.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace formrec;

namespace appearance {

namespace {

// The object's array as it stands now (an owned copy), or false with nothing held.
bool ReadArray(VFormObject& o, LanguageValueRecord& out)
{
    // A value of another type is released and the record reset, so callers can clear `out`
    // whichever way this ends.
    if (!o.GetValue(out, nullptr, false) || !IsChoiceArrayType(out.type)) {
        ClearValue(out);
        out = LanguageValueRecord {};
        return false;
    }
    return true;
}

// The variable is read and written back under this same scope number; mixing scopes would store
// the choice in a different variable.
uint8_t ScopeOf(VFormObject_Control& c) { return Byte(c.Record(), kActiveScopeOffset) ? 2 : 1; }

// The variable's own array (shared, not a copy) is changed in place and stored back.
template <typename Change>
bool ChangeVariable(VFormObject_Control& c, Change change)
{
    uint8_t name[32];
    c.GetVariableName(name);
    const uint8_t scope = ScopeOf(c);
    LanguageValueRecord array;
    // An object without a variable name, or whose variable is not a choice array, ends here with
    // nothing changed.
    if (name[0] == 0 || !GetVariable(scope, name, array, 0) || !IsChoiceArrayType(array.type))
        return false;
    // A change that declines, for example because its index is out of range, keeps the variable
    // from being stored at all.
    if (!change(array))
        return false;
    return SetVariable(scope, array, name, 0);
}

bool MakeCurrent(VFormObject_Control& c, int32_t index)
{
    return ChangeVariable(c, [&](LanguageValueRecord& a) {
        if (index < 1 || index > a.ArrayCount())
            return false;
        // The current index is a 16-bit field, so element 40000 would be recorded as 32767 instead
        // of wrapping to a negative number.
        a.Set<int16_t>(kLvArrayCurrent, int16_t(std::min<int32_t>(index, 32767)));
        return true;
    });
}

// A combo box takes the chosen element as its edit text.
bool CopyIntoEditText(VFormObject_Control& c, int32_t index)
{
    // Only a successful store marks the object as modified.
    const bool done = ChangeVariable(c, [&](LanguageValueRecord& a) { return CopyElementToZero(a, index); });
    if (done)
        c.SetModified(true);
    return done;
}

TbWindow* WindowOfControl(VFormObject_Control& c)
{
    // The entry context's window takes precedence over the object's own context; with neither
    // there is no window, and ToGlobal leaves its rectangle unmoved.
    VFormContext* entry = c.EntryContext();
    VFormContext* context = c.Context();
    return entry ? entry->GetToolboxWindow() : context ? context->GetToolboxWindow() : nullptr;
}

// A rectangle of the object's window in global coordinates.
TbRect ToGlobal(VFormObject_Control& c, TbRect r)
{
    // Subtracting the port's origin accounts for a shifted port: with the window at 100 and
    // portRect.left at 30, a local 50 becomes 120.
    if (TbWindow* w = WindowOfControl(c))
        TbRectOffset(&r, int16_t(w->bounds.left - w->port.portRect.left), int16_t(w->bounds.top - w->port.portRect.top));
    return r;
}

int16_t LookNumberOf(VFormObject_Control& c) { return c.ShownLookNumber(); }

bool TitleIsBang(VFormObject_Control& c)
{
    uint8_t title[256];
    c.GetTextP(title);
    return title[0] == 1 && title[1] == '!';
}

uint32_t ObjectOptions(VFormObject_Control& c)
{
    // A record too short to hold the four option bytes reads as no options set.
    Handle h = c.Record();
    if (!h || !*h || TbHandleGetSize(h) < kActiveOptionsOffset + 4)
        return 0;
    return Long(h, kActiveOptionsOffset);
}

// The object drawn through its look, its shown text beside (hilite as given).
void DrawPopupNow(VFormObject_Control& c, int32_t hilite)
{
    if (!TbPortCurrent())
        return;
    uint8_t text[256] = { 0 };
    LanguageValueRecord a;
    if (ReadArray(c, a)) {
        // A combo box shows element 0, its edit text; the others show their current element. An
        // index outside the array leaves the text empty.
        const int32_t shown = c.Subtype() == kCtlComboBox ? 0 : a.ArrayCurrent();
        if (shown >= 0 && shown <= a.ArrayCount())
            ArrayElementText(c, shown, a, text);
    }
    ClearValue(a);
    VIObj o;
    FillInterfaceObject(o, c);
    IObjSource source;
    source.record = c.Record();
    TbRect r = c.GetRectInWindow();
    FitRectToFontHeight(&r, c.FontNumber(), c.FontSize(), c.FontStyle());
    source.windowRect = r;
    source.enabled = !c.IsDisabled();
    source.valueText = text;
    source.formObject = static_cast<VFormObject*>(&c);
    source.formContext = c.Context();
    o.FillFrom(source);
    o.SetFont(c.FontNumber(), c.FontSize(), int16_t(c.FontStyle() & 0x7F));
    o.hilite = hilite;
    o.Draw(LookOfControl(c));
    TbWindowsMarkScreenChanged();
}

RGBColor ColorOf(int32_t index)
{
    const gdi::COLORREF c = gdi::GetSysColor(index);
    // Widens 8 bits to 16 so that the ends match: 0 stays 0 and 0xFF becomes 0xFFFF.
    auto wide = [](uint32_t v) { return uint16_t((v & 0xFF) * 257); };
    return RGBColor { wide(c), wide(c >> 8), wide(c >> 16) };
}

// Two element values alike (texts by their characters).
bool SameElement(const LanguageValue& a, const LanguageValue& b)
{
    if (a.type == kLvText && b.type == kLvText) {
        uint8_t x[256], y[256];
        ValueDisplayText(a, x);
        ValueDisplayText(b, y);
        // The compared bytes include the length byte, so a text and a longer one that begins with
        // it are unlike.
        return std::memcmp(x, y, size_t(x[0]) + 1) == 0;
    }
    return a.type == b.type && !ValuesDiffer(a, b);
}

TypeAheadBuffer& TheTypeAhead()
{
    // One buffer serves the open list and the closed controls, so what was typed into one carries
    // over to the next until the timeout.
    static TypeAheadBuffer buffer;
    return buffer;
}

// ---- The list window

// The list's frame, around its rows inside its window.
constexpr int16_t kListFrame = 1;

// The list while it is open: a copy of the array, the text metrics and the drawing. `first` is the
// element in the top row, while the scroll bar's value is `first - 1`, so code that passes between
// them must shift by one.
struct ListWindow : ScrolledListWindow<ListWindow> {
    VFormObject_Control* object = nullptr;
    LanguageValueRecord array;
    int16_t alignment = 0, ascent = 0, leading = 0, listWidth = 0;
    uint8_t subtype = 0;

    bool Selectable(int32_t n)
    {
        // Refuses 0 as well as separators, so the answer of RowAt can be passed in without a check
        // of its own.
        return n >= 1 && n <= count && !IsSeparatorElement(*object, array, n);
    }
    // The element under a local point, 0 outside the rows.
    int32_t RowAt(TbPoint p) const
    {
        p.h = int16_t(p.h - kListFrame);
        p.v = int16_t(p.v - kListFrame);
        // listWidth leaves out the scroll bar, so a point on the bar is outside the rows.
        if (p.h < 0 || p.h >= listWidth || p.v < 0 || p.v >= rows * itemHeight)
            return 0;
        // With first 5 and rows 16 high, a point 39 below the frame's inner edge is in the third
        // row: 5 + 39 / 16 = 7. Blank space after the last element gives 0.
        const int32_t n = first + p.v / itemHeight;
        return n <= count ? n : 0;
    }
    TbRect RowRect(int32_t n) const
    {
        // The reverse of RowAt: with first 5 and rows 16 high, element 7 starts at 1 + 2 * 16 =
        // 33.
        const int32_t top = kListFrame + (n - first) * itemHeight;
        return TbRect { int16_t(top), kListFrame, int16_t(top + itemHeight), int16_t(kListFrame + listWidth) };
    }
    // The one-pixel frame around the rows and the scroll bar, in the window frame's
    // colour, so that the list stands out from what it covers.
    void DrawFrame()
    {
        TbPenReset();
        TbForeColorSet(ColorOf(gdi::COLOR_WINDOWFRAME));
        TbRectFrame(window->port.portRect);
    }
    void DrawRow(int32_t n)
    {
        // Elements scrolled out of view are passed over, so a caller may ask for a row without
        // knowing whether it shows.
        if (n < first || n >= first + rows || n > count)
            return;
        const TbRect r = RowRect(n);
        uint8_t text[256];
        ArrayElementText(*object, n, array, text);
        TbPenReset();
        TbBackColorSet(ColorOf(gdi::COLOR_WINDOW));
        TbRectErase(r);
        // A lone '-' is drawn as a rule across the row and leaves before the highlight code, in
        // keeping with Selectable, which refuses it.
        if (text[0] == 1 && text[1] == '-') {
            TbForeColorSet(ColorOf(gdi::COLOR_WINDOWTEXT));
            const int16_t middle = int16_t((r.top + r.bottom) / 2);
            TbPenSetLocation(r.left, middle);
            TbLineDrawToPoint(int16_t(r.right - 1), middle);
            return;
        }
        if (n == highlighted) {
            TbBackColorSet(ColorOf(gdi::COLOR_HIGHLIGHT));
            TbRectErase(r);
            TbForeColorSet(ColorOf(gdi::COLOR_HIGHLIGHTTEXT));
            // The pen is reset after the grey frame so that its pattern does not reach later
            // drawing.
            if (subtype == kCtlPopupMenu) {
                TbPenSetPattern(kTbPatGray);
                TbRectFrame(r);
                TbPenReset();
            }
        } else {
            TbForeColorSet(ColorOf(gdi::COLOR_WINDOWTEXT));
        }
        // Two pixels are kept free on each side. In a room of 100, a text 60 wide moves right by
        // 40 for alignment 9 and by 20 for alignment 11.
        const int16_t room = int16_t(r.right - r.left - 4);
        int16_t width = TbTextMeasurePascal(text);
        int16_t h = int16_t(r.left + 2);
        // A text too wide is shortened a byte at a time at its end and starts at the left margin
        // whatever the alignment.
        if (width > room) {
            // Cut to the room, from the left.
            while (text[0] > 0 && TbTextMeasurePascal(text) > room)
                --text[0];
            width = TbTextMeasurePascal(text);
        } else if (alignment == 9) {
            h = int16_t(h + room - width);
        } else if (alignment == 11) {
            h = int16_t(h + (room - width) / 2);
        }
        TbTextSetMode(kTbSrcOr);
        // The pen goes to the baseline: the leading lies above the text, then the ascent.
        TbPenSetLocation(h, int16_t(r.top + ascent + leading));
        TbTextDrawPascal(text);
    }
    void DrawAll()
    {
        for (int32_t n = first; n < first + rows && n <= count; ++n)
            DrawRow(n);
        // Clears what earlier drawing left under the last element. With first 3, 5 rows and 6
        // elements, rows 1 to 4 hold elements 3 to 6 and the fifth is erased.
        if (rows * itemHeight > 0 && first + rows - 1 > count) {
            TbBackColorSet(ColorOf(gdi::COLOR_WINDOW));
            TbRectErase(TbRect { int16_t(kListFrame + (count - first + 1) * itemHeight), kListFrame,
                int16_t(kListFrame + rows * itemHeight), int16_t(kListFrame + listWidth) });
        }
        if (scrollBar)
            TbControlDraw(scrollBar);
        DrawFrame();
        TbWindowsMarkScreenChanged();
    }
    // ScrollTo takes the scroll bar's zero-based value. A delta of one moves a single row; a
    // larger one moves a page less one row, so one row stays in sight: with first 11 and 10 rows,
    // a delta of 3 asks for value 1, which puts element 2 on top.
    void Wheel(int16_t delta)
    {
        if (delta == 1)
            ScrollTo(first - 2);
        else if (delta > 1)
            ScrollTo(first - 1 - std::max<int32_t>(1, rows - 1));
        else if (delta == -1)
            ScrollTo(first);
        else if (delta < -1)
            ScrollTo(first - 1 + std::max<int32_t>(1, rows - 1));
    }
    TbPoint Local(TbPoint global) const
    {
        return TbPoint { int16_t(global.v - window->bounds.top), int16_t(global.h - window->bounds.left) };
    }
};

// Points at the object owned by the running OpenListWindow, so it has to be null again before that
// function returns.
ListWindow* gList = nullptr;

// The toolbox calls this while the button is held in the bar, passing just the control and the
// part; the list itself comes from gList.
void ListBarAction(TbControl*, int16_t part)
{
    if (gList)
        gList->ScrollAction(part, 8);
}

} // namespace

// ---- Layout and elements

ListWindowGeometry LayoutListWindow(const TbRect& objectRect, int32_t count, int16_t itemHeight, int16_t widest,
    const TbRect& desktop)
{
    ListWindowGeometry g;
    // At least 1, because the row count below is a division by it.
    g.itemHeight = std::max<int16_t>(1, itemHeight);
    g.rows = std::min<int32_t>(kListWindowRowPixels / g.itemHeight, std::max<int32_t>(0, count));
    if (g.rows < 1) {
        g.rows = 0;
        // With no rows the bounds stay unset; callers have to test `rows` before using them.
        return g;
    }
    g.scrollBar = count > g.rows;
    // The highest scroll value puts the last element in the bottom row: 50 elements in 20 rows
    // give 30, and value 30 shows elements 31 to 50.
    g.maximum = g.scrollBar ? count - g.rows : 0;
    const int32_t height = g.rows * g.itemHeight;
    // The list is as wide as the object less 2, or as its widest text plus the 4 pixels of margin
    // that DrawRow keeps. A scroll bar adds its width to the text's need, not to the object's
    // width.
    int32_t width = std::max<int32_t>(objectRect.right - objectRect.left - 2, widest + 4);
    if (g.scrollBar)
        width = std::max<int32_t>(width, widest + 4 + kListScrollBarWidth);
    auto clamp16 = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); };
    int32_t top = objectRect.bottom;
    // Opens below the object unless that would cross the desktop's bottom. For an object from 680
    // to 700 and a list 160 high on a desktop 800 high, 860 is too low, so the top becomes 520.
    if (top + height > desktop.bottom)
        top = objectRect.top - height;
    const int32_t left = objectRect.left + 1;
    g.bounds = TbRect { clamp16(top), clamp16(left), clamp16(top + height), clamp16(left + width) };
    return g;
}

bool IsSeparatorElement(VFormObject& o, const LanguageValue& array, int32_t index)
{
    uint8_t text[256];
    // An element whose text cannot be read does not count as a separator.
    return ArrayElementText(o, index, array, text) && text[0] == 1 && text[1] == '-';
}

// Steps over separators. In "A", "-", "B", going forward from 1 gives 3, and going forward from 3
// finds nothing and gives 3 again.
int32_t NeighbourSelectable(VFormObject& o, const LanguageValue& array, int32_t from, int32_t direction)
{
    const int32_t count = array.ArrayCount();
    for (int32_t n = from + direction; n >= 1 && n <= count; n += direction)
        if (!IsSeparatorElement(o, array, n))
            return n;
    // The fallback can itself be a separator, or 0 for an empty array, so callers test the answer
    // before they use it.
    return std::clamp<int32_t>(from, count > 0 ? 1 : 0, std::max<int32_t>(count, 0));
}

void TypeAheadBuffer::Add(uint8_t character, uint32_t now)
{
    // The unsigned difference stays right when the tick counter wraps past its end.
    if (now - last_ > kTypeAheadTimeoutTicks)
        text_[0] = 0;
    // A full buffer drops the character, yet the time is still noted, so continued typing keeps
    // the old text alive.
    if (text_[0] < kTypeAheadLength)
        text_[++text_[0]] = character;
    last_ = now;
}

// Finds the element that sorts first among those not sorting before the typed text, so the array
// need not be sorted. With Pear, Apple and Plum, typing "Pi" gives Plum. If all elements sort
// before the text, the answer is 0.
int32_t TypeAheadElement(VFormObject& o, const LanguageValue& array, ConstStringPtr typed)
{
    if (!typed || typed[0] == 0)
        return 0;
    int32_t best = 0;
    uint8_t bestText[256] = { 0 };
    const int32_t count = array.ArrayCount();
    for (int32_t n = 1; n <= count; ++n) {
        uint8_t text[256];
        if (!ArrayElementText(o, n, array, text) || (text[0] == 1 && text[1] == '-'))
            continue;
        // 2: the first sorts before the second.
        if (CompareObjectNames(text, typed) == 2)
            continue;
        // The comparison is strict, so of equal elements the one with the lowest index is kept.
        if (best == 0 || CompareObjectNames(text, bestText) == 2) {
            best = n;
            std::memcpy(bestText, text, size_t(text[0]) + 1);
        }
    }
    return best;
}

int16_t ListItemHeight(VFormObject_Control& c)
{
    // Measuring needs the object's font set in the current port; the saver puts the port's own
    // settings back on return.
    FontSaver font(true);
    TbTextSetFont(c.FontNumber());
    TbTextSetSize(c.FontPixelSize());
    TbTextSetStyle(uint8_t(c.FontStyle() & 0x7F));
    TbFontInfo fi {};
    TbFontGetMetrics(&fi);
    return int16_t(std::max<int32_t>(1, fi.ascent + fi.descent + fi.leading));
}

// ---- The pop-up menu

TbMenu* MakeArrayMenu(VFormObject_Control& c, const LanguageValue& array)
{
    static const uint8_t kNoTitle[1] = { 0 };
    TbMenu* menu = TbMenuNew(kArrayMenuId, kNoTitle);
    if (!menu)
        return nullptr;
    const int32_t count = std::min<int32_t>(array.ArrayCount(), kArrayMenuItemLimit);
    static const uint8_t kPlaceholder[2] = { 1, ' ' };
    const uint8_t style = uint8_t(c.FontStyle() & 0x7F);
    for (int32_t n = 1; n <= count; ++n) {
        uint8_t text[256];
        ArrayElementText(c, n, array, text);
        // The item is made with a placeholder and given its text separately. Empty elements keep
        // the placeholder, so item n stays element n, which PopUpArrayMenu relies on when it reads
        // the answer.
        TbMenuAppend(menu, kPlaceholder);
        const int16_t item = TbMenuItemCount(menu);
        TbMenuItemSetText(menu, item, text[0] ? text : kPlaceholder);
        TbMenuItemSetStyle(menu, item, style);
        if (text[0] == 1 && text[1] == '-')
            TbMenuItemDisable(menu, item);
    }
    const int32_t current = std::min<int32_t>({ int32_t(array.ArrayCurrent()), count, 999 });
    if (current >= 1)
        TbMenuItemCheck(menu, int16_t(current), true);
    return menu;
}

bool PopUpArrayMenu(VFormObject_Control& c, const TbRect* at)
{
    if (c.IsDisabled())
        return false;
    LanguageValueRecord a;
    if (!ReadArray(c, a))
        return false;
    TbMenu* menu = MakeArrayMenu(c, a);
    const int32_t count = std::min<int32_t>(a.ArrayCount(), kArrayMenuItemLimit);
    const int32_t current = std::min<int32_t>({ int32_t(a.ArrayCurrent()), count, 999 });
    ClearValue(a);
    if (!menu)
        return false;
    // Tracking needs global coordinates. `at` lets a caller hang the menu from part of the object,
    // as ClickArrayPopup does with a combo box's arrow strip.
    const TbRect place = ToGlobal(c, at ? *at : c.GetRectInWindow());
    const int32_t answer = TbMenuPopUpTrack(menu, place.top, place.left, int16_t(std::max<int32_t>(current, 1)));
    TbMenuDispose(menu);
    // The answer packs the menu id in the high word and the item in the low word. An item counts
    // only with this menu's id and within the elements the menu was built from, so an answer of 0
    // is no choice.
    const int32_t item = answer & 0xFFFF;
    const bool chosen = (answer >> 16) == kArrayMenuId && item >= 1 && item <= count;
    if (chosen)
        MakeCurrent(c, item);
    c.InvalidateBounds(false);
    // Tells that an item was picked, not that anything changed: picking the current element again
    // is true as well.
    return chosen;
}

// ---- The list window

const ListWindowView* OpenListWindowView() { return gList; }

bool OpenListWindow(VFormObject_Control& c)
{
    if (c.IsDisabled() || gList)
        return false;
    // Noted before the list's window exists, so that this window can be selected again after the
    // list closes.
    TbWindow* focus = TbWindowGetFront();
    auto list = std::make_unique<ListWindow>();
    ListWindow& L = *list;
    L.object = &c;
    L.subtype = c.Subtype();
    // Nothing has been drawn or opened yet, so this exit has nothing to undo.
    if (!ReadArray(c, L.array))
        return false;
    // The count belongs to the copy. Events handled while the list is open may change the
    // variable, which is why MakeCurrent and CopyElementToZero test the index again against the
    // array as it then stands.
    L.count = L.array.ArrayCount();
    const bool combo = L.subtype == kCtlComboBox;
    const int32_t before = L.array.ArrayCurrent();
    DrawPopupNow(c, kHilitePressed);

    // The items in the type the object draws on screen: its points at 96 to the inch.
    FontSaver font(true);
    TbTextSetFont(c.FontNumber());
    TbTextSetSize(c.FontPixelSize());
    TbTextSetStyle(uint8_t(c.FontStyle() & 0x7F));
    TbFontInfo fi {};
    TbFontGetMetrics(&fi);
    L.ascent = fi.ascent;
    L.leading = fi.leading;
    L.alignment = c.Justification();
    // Default alignment turns into 9, drawn at the right edge, on a right-to-left system.
    if (L.alignment == 0 && SystemIsRightToLeft())
        L.alignment = 9;
    int16_t widest = 0;
    for (int32_t n = 1; n <= L.count; ++n) {
        uint8_t text[256];
        ArrayElementText(c, n, L.array, text);
        widest = std::max<int16_t>(widest, TbTextMeasurePascal(text));
    }
    const ListWindowGeometry g = LayoutListWindow(ToGlobal(c, c.GetRectInWindow()), L.count,
        int16_t(fi.ascent + fi.descent + fi.leading), widest, TbDesktopRect());
    // Restored before the list's window is opened: the saver works only while the port it captured
    // is current.
    font.Restore();
    // Exits from here on go through `finish`, which frees the array copy and has the object
    // redrawn, so its pressed state does not linger.
    auto finish = [&](bool changed) {
        ClearValue(L.array);
        c.InvalidateBounds(false);
        return changed;
    };
    if (g.rows < 1) {
        DrawPopupNow(c, kHiliteNormal);
        return finish(false);
    }
    L.rows = g.rows;
    L.itemHeight = g.itemHeight;
    L.listWidth = int16_t(g.bounds.right - g.bounds.left - (g.scrollBar ? kListScrollBarWidth : 0));
    // A combo box opens with no row highlighted; the others start from the current element, or
    // from none if that index lies outside the array.
    L.highlighted = combo ? 0 : (before >= 1 && before <= L.count ? before : 0);
    static const uint8_t kTitle[] = { 8, 'C', 'o', 'm', 'b', 'o', ' ', '7', 'Q' };
    TbRect framed = g.bounds;
    // The layout covers rows and scroll bar; the window grows by one pixel on each side to hold
    // the frame, which is why local row positions start at kListFrame.
    TbRectInset(&framed, -kListFrame, -kListFrame);
    L.window = NewAppWindow(framed, false, kTitle, true, 2, 0, nullptr, -1, false, 0);
    if (!L.window) {
        DrawPopupNow(c, kHiliteNormal);
        return finish(false);
    }
    gList = &L;
    // Puts the highlighted row at the top where the range allows it. With 50 elements in 20 rows,
    // element 35 asks for 34, gets 30, and the list starts at 31. No highlight gives 0.
    const int32_t start = std::clamp<int32_t>(L.highlighted - 1, 0, g.maximum);
    L.first = start + 1;
    {
        PortSetter port(&L.window->port);
        if (g.scrollBar) {
            const TbRect bar { kListFrame, int16_t(kListFrame + L.listWidth), int16_t(kListFrame + g.rows * g.itemHeight),
                int16_t(kListFrame + L.listWidth + kListScrollBarWidth) };
            static const uint8_t kNone[1] = { 0 };
            L.scrollBar = TbControlNew(L.window, bar, kNone, true, start, 0, g.maximum, kTbScrollBar, 0);
            TbControlSetViewSize(L.scrollBar, g.rows);
        }
        // The font was set in another port for measuring; the new window's port needs it too, or
        // the rows would not fit the layout.
        TbTextSetFont(c.FontNumber());
        TbTextSetSize(c.FontPixelSize());
        TbTextSetStyle(uint8_t(c.FontStyle() & 0x7F));
        L.DrawAll();

        bool chosen = false, escaped = false;
        TbPoint at { 0, 0 };
        if (TbButtonStillDown()) {
            // Held from the opening click: a drag over the rows, released to choose.
            bool entered = false;
            while (ReadMouseAndButtonAt(&L.window->port, &at)) {
                const int32_t n = L.RowAt(at);
                // Until the pointer has been over a row, the drag has no effect. A plain click
                // that opens the list therefore leaves it open for a second click.
                if (n > 0)
                    entered = true;
                if (!entered)
                    continue;
                // During a drag the highlight goes out over separators and outside the rows,
                // unlike the idle tracking below, which keeps the last row.
                L.Highlight(L.Selectable(n) ? n : 0);
                const int32_t top = kListFrame, height = kListFrame + L.rows * L.itemHeight;
                if (at.v < top)
                    L.ScrollAction(kTbPartUpArrow, at.v < top - 20 ? 4 : 8);
                else if (at.v >= height)
                    L.ScrollAction(kTbPartDownArrow, at.v >= height + 20 ? 4 : 8);
            }
            if (entered) {
                // Releasing on a selectable row chooses it; releasing anywhere else, once a row
                // was entered, cancels.
                const int32_t n = L.RowAt(at);
                chosen = L.Selectable(n);
                if (chosen)
                    L.highlighted = n;
                escaped = !chosen;
            }
        }
        bool done = chosen || escaped;
        while (!done) {
            TbEventRecord e {};
            const bool got = NextProcessEvent(kEveryEvent, &e, 1) == 257 && e.what != kEventNull;
            // Handling an event can close the list's window, so this is tested before the window
            // is used again.
            if (!gList || !TbWindowIsListed(L.window)) {
                escaped = true;
                break;
            }
            if (!got) {
                // Nothing could ever come: the list closes as cancelled.
                if (!TbEventsGetSource() && TbEventCount() == 0) {
                    escaped = true;
                    break;
                }
                TbPoint global;
                TbMouseGetGlobal(&global);
                const int32_t n = L.RowAt(L.Local(global));
                // The highlight follows the pointer between events but stays put over separators
                // and outside the rows, so a row reached by keys is not lost.
                if (L.Selectable(n))
                    L.Highlight(n);
                continue;
            }
            switch (e.what) {
            case kEventMouseDown: {
                // A press outside ends the loop as neither chosen nor escaped; the test after the
                // loop settles what it means.
                if (!TbPointInRect(e.where, L.window->bounds)) {
                    done = true;
                    break;
                }
                const TbPoint p = L.Local(e.where);
                // The bar is tested before the rows, as RowAt answers 0 for points on it.
                if (L.scrollBar && TbPointInRect(p, L.scrollBar->rect)) {
                    const int16_t part = TbControlTestPart(L.scrollBar, p);
                    if (part == kTbPartThumb) {
                        // The thumb is tracked without an action procedure, and the list scrolls
                        // once to the value it ends on. The other parts scroll at once and then
                        // repeat through ListBarAction while held.
                        TbControlTrack(L.scrollBar, p, kTbNoAction);
                        L.ScrollTo(TbControlGetValue(L.scrollBar));
                    } else if (part != kTbPartNone) {
                        L.scrolledOnce = false;
                        L.ScrollAction(part, 8);
                        TbControlTrack(L.scrollBar, p, ListBarAction);
                    }
                    break;
                }
                const int32_t n = L.RowAt(p);
                if (L.Selectable(n)) {
                    L.Highlight(n);
                    chosen = done = true;
                }
                break;
            }
            case kEventKeyDown:
            case kEventAutoKey: {
                const uint8_t key = uint8_t(e.message & 0xFF);
                if (key == 3 || key == 13) {
                    // With no row highlighted this ends the loop without a choice, and the pointer
                    // test below then fails too, since 0 is not selectable.
                    chosen = L.Selectable(L.highlighted);
                    done = true;
                } else if (key == 27) {
                    escaped = done = true;
                } else if (key >= 28 && key <= 31) {
                    const int32_t from = L.highlighted;
                    // Codes 28 and 30 step back, 29 and 31 step forward.
                    const int32_t n = NeighbourSelectable(c, L.array, from, key == 28 || key == 30 ? -1 : 1);
                    if (L.Selectable(n)) {
                        L.Highlight(n);
                        L.ScrollIntoView(n);
                    }
                } else if (key != 8 && key != 127) {
                    // The event's own time is preferred, so keys that waited in the queue are
                    // still judged by when they were struck; the clock stands in when it is 0.
                    TheTypeAhead().Add(key, e.when ? e.when : TbTicksGet());
                    const int32_t n = TypeAheadElement(c, L.array, TheTypeAhead().Text());
                    if (n > 0) {
                        L.Highlight(n);
                        L.ScrollIntoView(n);
                    }
                }
                break;
            }
            case kEventUpdate:
                if (TbWindowFromId(e.message) == L.window)
                    L.DrawAll();
                break;
            case kEventActivate:
                // Losing activation cancels the list, so it does not stay open behind another
                // window.
                if (TbWindowFromId(e.message) == L.window && !(e.modifiers & kModifierActive))
                    escaped = done = true;
                break;
            case kEventOperatingSystem:
                if ((e.message >> 24) == (kOsWheelMessage >> 24))
                    L.Wheel(int16_t(e.message & 0xFFFF));
                break;
            default: break;
            }
        }
        if (!chosen && !escaped) {
            // Ended without a choice: the highlighted element counts while the mouse is
            // over the object.
            TbPoint global;
            TbMouseGetGlobal(&global);
            // Reached after a press outside the list or a Return with nothing selectable. A second
            // click on the object itself thus accepts the highlighted row, while a click elsewhere
            // changes nothing.
            chosen = TbPointInRect(global, ToGlobal(c, c.GetRectInWindow())) && L.Selectable(L.highlighted);
        }
        // Cleared before the controls go, so that ListBarAction finds no list from here on.
        gList = nullptr;
        // The window may already be gone if an event closed it, and must not be disposed twice.
        // Its controls are disposed while it still exists.
        if (TbWindowIsListed(L.window)) {
            TbControlDisposeAll(L.window);
            TbWindowDispose(L.window);
        }
        L.window = nullptr;
        L.scrollBar = nullptr;
        TbWindowsMarkScreenChanged();
        if (focus && focus != TbWindowGetFront() && TbWindowIsListed(focus))
            TbWindowSelect(focus);

        bool changed = false;
        // A combo box copies the choice into its edit text even if the same element was current,
        // because that text may have been edited since. The others store only a different element.
        if (chosen && combo) {
            changed = CopyIntoEditText(c, L.highlighted);
        } else if (chosen && L.highlighted != before) {
            changed = MakeCurrent(c, L.highlighted);
        }
        return finish(changed);
    }
}

// ---- Keys

namespace {

void MoveCurrent(VFormObject_Control& c, int32_t direction)
{
    LanguageValueRecord a;
    if (!ReadArray(c, a))
        return;
    const int32_t from = a.ArrayCurrent();
    // An index outside the array is first brought next to it, so that a step lands on an element:
    // with 5 elements, current 9 going back becomes 6 and then 5, and current 0 going forward
    // gives 1.
    int32_t n = NeighbourSelectable(c, a, std::clamp<int32_t>(from, 0, a.ArrayCount() + 1), direction);
    if (n < 1 && a.ArrayCount() > 0)
        n = 1;
    // NeighbourSelectable hands back its start when nothing selectable lies that way; a separator
    // obtained like this must not become current.
    const bool separator = IsSeparatorElement(c, a, n);
    ClearValue(a);
    if (n < 1 || n == from || separator)
        return;
    // In a combo box the new current element has to be copied to element 0 as well, since that is
    // what it shows.
    if (MakeCurrent(c, n) && c.Subtype() == kCtlComboBox)
        CopyIntoEditText(c, n);
    c.InvalidateBounds(false);
}

} // namespace

void SelectPreviousItem(VFormObject_Control& c) { MoveCurrent(c, -1); }
void SelectNextItem(VFormObject_Control& c) { MoveCurrent(c, 1); }

// True means the key is used up; false leaves it to the caller, such as a combo box's editor.
bool PopUpKey(VFormObject_Control& c, const TbEventRecord& event)
{
    if (c.IsField() || c.IsDisabled())
        return false;
    const uint8_t s = c.Subtype();
    if (s != kCtlPopupList && s != kCtlDropDown && s != kCtlPopupMenu && s != kCtlComboBox)
        return false;
    uint8_t key = 0;
    if (event.what == kEventKeyDown || event.what == kEventAutoKey) {
        key = uint8_t(event.message & 0xFF);
    } else if (event.what == kEventOperatingSystem && (event.message >> 24) == (kOsWheelMessage >> 24)) {
        const int16_t delta = int16_t(event.message & 0xFFFF);
        // The wheel is turned into the arrow codes 30 and 31 and from here on acts like those
        // keys, whatever the size of its delta.
        key = delta > 0 ? 30 : delta < 0 ? 31 : 0;
    }
    if (key == 0)
        return false;
    LanguageValueRecord probe;
    const bool usable = ReadArray(c, probe);
    ClearValue(probe);
    if (!usable)
        return false;
    const int16_t look = LookNumberOf(c);
    // With the option set, codes 30 and 31 open the list instead of moving the choice, except in
    // looks 1, 4 and 5. The key is used up even if the list ends without a change.
    if ((key == 30 || key == 31) && (ObjectOptions(c) & kOptionArrowsOpenList) && look != 1 && look != 4 &&
        look != 5) {
        OpenListWindow(c);
        return true;
    }
    if (key >= 28 && key <= 31) {
        MoveCurrent(c, key == 28 || key == 30 ? -1 : 1);
        return true;
    }
    // These two keys have no use on a choice; they are taken here so that they do not enter the
    // type-ahead text. This applies to a combo box too.
    if (key == 8 || key == 127)
        return true;
    // A combo box's other keys are its editor's.
    if (s == kCtlComboBox)
        return false;
    TheTypeAhead().Add(key, event.when ? event.when : TbTicksGet());
    LanguageValueRecord a;
    if (!ReadArray(c, a))
        return true;
    const int32_t n = TypeAheadElement(c, a, TheTypeAhead().Text());
    const int32_t from = a.ArrayCurrent();
    ClearValue(a);
    // The object is redrawn only when the typed text leads to a different element and that element
    // was stored.
    if (n > 0 && n != from && MakeCurrent(c, n))
        c.InvalidateBounds(false);
    return true;
}

bool IsInDropDownArrow(VFormObject_Control& c, TbPoint point)
{
    const TbRect r = c.GetRectInWindow();
    const int16_t look = LookNumberOf(c);
    // The strip is measured from the right edge: with the right at 200, a click counts from 184
    // on, or from 175 for a combo box in look 4 or 5.
    const int16_t strip = c.Subtype() == kCtlComboBox && (look == 4 || look == 5) ? 25 : 16;
    return TbPointInRect(point, r) && point.h >= r.right - strip;
}

bool CopyElementToZero(LanguageValue& array, int32_t index)
{
    // Index 0 is refused, as it is the target of the copy.
    if (!IsChoiceArrayType(array.type) || index < 1 || index > array.ArrayCount())
        return false;
    LanguageValueRecord element;
    GetArrayElement(array, index, 0, true, element);
    const bool done = SetArrayElementAt(array, 0, -1, element);
    ClearValue(element);
    return done;
}

bool SetComboFromText(const uint8_t* text, int32_t length, VFormObject_Control& c, const uint8_t* allowed)
{
    uint8_t kept[256] = { 0 };
    for (int32_t i = 0; text && i < length && kept[0] < 255; ++i)
        if (!allowed || (allowed[text[i] >> 3] & (1 << (text[i] & 7))))
            kept[++kept[0]] = text[i];
    bool changed = false;
    const bool done = ChangeVariable(c, [&](LanguageValueRecord& a) {
        LanguageValueRecord value;
        switch (a.type) {
        case kLvTextArray: value = MakeText(kept + 1, kept[0]); break;
        case kLvStringArray: {
            // The elements hold E bytes: a Pascal string of at most E - 1 characters.
            Handle h = a.DataHandle();
            // The array's data begins with its 16-bit element size. With a size of 11, a typed
            // text of 15 characters is cut to 10, as one byte holds the length.
            const int32_t size = h && *h ? int32_t(*reinterpret_cast<const int16_t*>(*h)) : 0;
            if (size > 0 && kept[0] > size - 1)
                kept[0] = uint8_t(std::max<int32_t>(0, size - 1));
            value = MakeAlpha(kept);
            break;
        }
        case kLvDateArray: {
            DateRecord d {};
            StringToDate(kept, &d);
            value = MakeDate(d.day, d.month, d.year);
            break;
        }
        default: {
            double d = 0;
            PStringToReal(kept, &d, false);
            value = MakeReal(d);
            break;
        }
        }
        // The element is read back before and after storing, and these two values are compared,
        // not the typed text. Text that converts to the value already held leaves the object
        // unmodified.
        LanguageValueRecord old;
        GetArrayElement(a, 0, 0, true, old);
        const bool stored = SetArrayElementAt(a, 0, -1, value);
        LanguageValueRecord now;
        GetArrayElement(a, 0, 0, true, now);
        changed = stored && !SameElement(old, now);
        ClearValue(old);
        ClearValue(now);
        ClearValue(value);
        return stored;
    });
    if (done && changed)
        c.SetModified(true);
    return done && changed;
}

// Returns -1 for a click in a combo box's text part, 1 when a list or menu brought a result, and 0
// otherwise. The text part is tested first, so a disabled combo box also answers -1 there.
int16_t ClickArrayPopup(VFormObject_Control& c, TbPoint point)
{
    const uint8_t s = c.Subtype();
    if (s == kCtlComboBox && !IsInDropDownArrow(c, point))
        return -1;
    if (c.IsDisabled())
        return 0;
    LanguageValueRecord probe;
    const bool usable = ReadArray(c, probe);
    ClearValue(probe);
    if (!usable)
        return 0;
    const int16_t look = LookNumberOf(c);
    if (s == kCtlComboBox) {
        if (look == 4 || look == 5) {
            // The menu comes from the arrow strip.
            TbRect strip = c.GetRectInWindow();
            // Held to the object's left edge, so an object narrower than 25 uses its whole width.
            strip.left = int16_t(std::max<int32_t>(strip.left, strip.right - 25));
            if (!PopUpArrayMenu(c, &strip))
                return 0;
            LanguageValueRecord a;
            int32_t current = 0;
            // PopUpArrayMenu has just made the picked item current in the variable; it is read
            // again here to learn its index for the edit text.
            if (ReadArray(c, a))
                current = a.ArrayCurrent();
            ClearValue(a);
            CopyIntoEditText(c, current);
            c.InvalidateBounds(false);
            return 1;
        }
        return OpenListWindow(c) ? 1 : 0;
    }
    // A drop-down uses the list window, and so does a pop-up menu outside looks 1, 4 and 5. A
    // title of a single "!" overrides both and brings up the menu.
    const bool useList = s == kCtlDropDown || (s == kCtlPopupMenu && look != 1 && look != 4 && look != 5);
    if (useList && !TitleIsBang(c))
        return OpenListWindow(c) ? 1 : 0;
    return PopUpArrayMenu(c) ? 1 : 0;
}

} // namespace appearance
