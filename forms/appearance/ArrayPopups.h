// Pop-up menus, pop-up lists and drop-down lists (subtypes 5, 21, 26) and combo boxes
// (25) over an array variable of reals, integers, longs, dates, texts or strings:
// choosing an element makes it the array's current element; a combo box copies it into
// element 0, its edit text. Any other variable makes these procedures do nothing.
//
// The list opens as the toolbox pop-up menu 990 (at most 255 items) or as the list
// window "Combo 7Q", a borderless window under (or, near the desktop's bottom, over)
// the object that draws, scrolls and tracks its rows itself. One list window is open at
// a time. An element whose text is "-" is a separator: a line, never selectable.
// Points are in the object's window coordinates with the window's port current.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Ticks.h"
#include "toolbox/Types.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TbControl;
struct TbEventRecord;
struct TbMenu;
struct TbWindow;
class VFormObject;
class VFormObject_Control;

namespace appearance {

inline constexpr int16_t kArrayMenuId = 990;
inline constexpr int32_t kArrayMenuItemLimit = 255;
// The list shows at most this many pixels of rows.
inline constexpr int32_t kListWindowRowPixels = 120;
inline constexpr int16_t kListScrollBarWidth = 16;
inline constexpr uint32_t kTypeAheadTimeoutTicks = 45;
inline constexpr int32_t kTypeAheadLength = 10;
// Bit of the object's options: the up and down arrows open the list.
inline constexpr uint32_t kOptionArrowsOpenList = 0x20000;

// Where the list window goes: `rows` visible rows (0: no list), a scroll bar with
// `maximum` when there are more elements than rows; the window's content in global
// coordinates. objectRect is the object in global coordinates, `widest` the widest
// element text.
struct ListWindowGeometry {
    int32_t rows = 0;
    int16_t itemHeight = 1;
    bool scrollBar = false;
    int32_t maximum = 0;
    TbRect bounds { 0, 0, 0, 0 };
};
ListWindowGeometry LayoutListWindow(const TbRect& objectRect, int32_t count, int16_t itemHeight, int16_t widest,
    const TbRect& desktop);

// The rows' height: ascent + descent + leading of the object's font, at least 1.
int16_t ListItemHeight(VFormObject_Control& object);

// Element texts of the object's array ("-" a separator).
bool IsSeparatorElement(VFormObject& object, const LanguageValue& array, int32_t index);
// The first selectable element from `from` + direction on (direction -1 or 1), kept in
// 1..count; `from` itself when there is none that way.
int32_t NeighbourSelectable(VFormObject& object, const LanguageValue& array, int32_t from, int32_t direction);

// Typed characters of the type-ahead: a key more than 45 ticks after the last one
// starts over; at most 10 characters are kept.
class TypeAheadBuffer {
public:
    void Add(uint8_t character, uint32_t now);
    void Clear() { text_[0] = 0; }
    ConstStringPtr Text() const { return text_; }

private:
    uint8_t text_[kTypeAheadLength + 1] = { 0 };
    uint32_t last_ = 0;
};
// The element whose text comes first in name order among those that do not sort
// before `typed` (separators left out); 0 when none.
int32_t TypeAheadElement(VFormObject& object, const LanguageValue& array, ConstStringPtr typed);

// The pop-up menu of the array: menu 990 with one item per element up to 255 (a space
// for an empty text), in the object's style, the current element checked. The caller
// disposes it; null when memory is short.
TbMenu* MakeArrayMenu(VFormObject_Control& object, const LanguageValue& array);
// Pops the menu up at the object (or at `at`, window coordinates) and makes a chosen
// element current; true when one was chosen.
bool PopUpArrayMenu(VFormObject_Control& object, const TbRect* at = nullptr);
// Opens the list window and tracks it until a choice, Escape, a click outside or its
// deactivation; true when the value changed.
bool OpenListWindow(VFormObject_Control& object);
// The list window open now, null when none (tests read its place and rows).
struct ListWindowView {
    TbWindow* window = nullptr;
    TbControl* scrollBar = nullptr;
    int32_t first = 1, highlighted = 0, rows = 0;
    int16_t itemHeight = 1;
};
const ListWindowView* OpenListWindowView();

// What the list windows share beyond their view: the count of rows, the highlight and
// the scrolling by the bar, throttled to the ticks given since the last scroll. The
// window draws its rows itself (`DrawRow`, `DrawAll`).
template <class Window> struct ScrolledListWindow : ListWindowView {
    int32_t count = 0;
    uint32_t lastScroll = 0;
    bool scrolledOnce = false;

    void Highlight(int32_t n)
    {
        if (n == highlighted)
            return;
        const int32_t old = highlighted;
        highlighted = n;
        Self().DrawRow(old);
        Self().DrawRow(n);
        TbWindowsMarkScreenChanged();
    }
    int32_t Maximum() const { return std::max<int32_t>(0, count - rows); }
    void ScrollTo(int32_t value)
    {
        value = std::clamp<int32_t>(value, 0, Maximum());
        if (value + 1 == first)
            return;
        first = value + 1;
        if (scrollBar)
            TbControlSetValue(scrollBar, value);
        Self().DrawAll();
    }
    void ScrollIntoView(int32_t n)
    {
        if (n < first)
            ScrollTo(n - 1);
        else if (n >= first + rows)
            ScrollTo(n - rows);
    }
    // The arrows a row up or down, the page parts a page less a row.
    void ScrollAction(int16_t part, uint32_t wait)
    {
        const uint32_t now = TbTicksGet();
        if (scrolledOnce && now - lastScroll < wait)
            return;
        scrolledOnce = true;
        lastScroll = now;
        const int32_t page = std::max<int32_t>(1, rows - 1);
        const int32_t value = first - 1;
        switch (part) {
        case kTbPartUpArrow: ScrollTo(value - 1); break;
        case kTbPartDownArrow: ScrollTo(value + 1); break;
        case kTbPartPageUp: ScrollTo(value - page); break;
        case kTbPartPageDown: ScrollTo(value + page); break;
        default: break;
        }
    }

private:
    Window& Self() { return static_cast<Window&>(*this); }
};

// A key on a closed pop-up or combo box (key down, auto-key, or the wheel): true when
// handled.
bool PopUpKey(VFormObject_Control& object, const TbEventRecord& event);
void SelectPreviousItem(VFormObject_Control& object);
void SelectNextItem(VFormObject_Control& object);
// The arrow strip at the object's right: its last 16 pixels, 25 for a combo box in
// looks 4 and 5.
bool IsInDropDownArrow(VFormObject_Control& object, TbPoint point);
// Element `index` into element 0 (a text's characters duplicated, a string cut to the
// element size); false when the array has no such element.
bool CopyElementToZero(LanguageValue& array, int32_t index);
// The edited text of a combo box into element 0 of its array, converted to the
// element type (a text or string keeps the characters `allowed` holds, a 32-byte set
// indexed by character, all when null, at most 255; a string is cut to its element
// size - 1). The object is marked modified when element 0 changed; true then.
bool SetComboFromText(const uint8_t* text, int32_t length, VFormObject_Control& object, const uint8_t* allowed);

// The click procedure of subtypes 5, 21, 25 and 26: -1 when the click is not theirs
// (a combo box's edit part), else whether it counts.
int16_t ClickArrayPopup(VFormObject_Control& object, TbPoint point);


// ---- The list window over an item list

// What a key does while an item list is open (the caller's key rule decides).
enum class ListKeyAction {
    kMove,         // the list takes it: arrows, page keys, Home, End, or type-ahead
    kChoose,       // closes it with the highlighted item chosen
    kCancel,       // closes it with nothing chosen
    kCloseAndPass, // closes it with nothing chosen; the key goes on to the caller
    kIgnore,       // nothing happens
};
// How an item list opens: its texts, the cell it belongs to (global coordinates), the
// item highlighted first (1-based, 0 none), the rows' height (at least 1) and the font.
struct ItemListRequest {
    const std::vector<std::u16string>* items = nullptr;
    TbRect cell { 0, 0, 0, 0 };
    int32_t current = 0;
    int16_t itemHeight = 17;
    int16_t fontNumber = 1, fontSize = 9;
    uint8_t fontStyle = 0;
    // Unset: Return and Enter choose, Escape cancels, Tab closes and passes, the rest moves.
    std::function<ListKeyAction(const TbEventRecord& key)> keyRule;
};
struct ItemListChoice {
    int32_t item = 0;        // the item chosen, 0 for none
    bool cancelled = false;  // Escape, a click outside, the list's deactivation
    bool opened = false;     // false: no list (no items, another list open, no window)
    bool keyPassed = false;  // a key closed the list and goes on (in `key`)
    TbEventRecord key {};
};
// The list window "Combo 7Q" over the items, placed as LayoutListWindow places it for
// the cell; one list window is open at a time. Tracks it as OpenListWindow does.
ItemListChoice OpenListWindow(const ItemListRequest& request);

} // namespace appearance
