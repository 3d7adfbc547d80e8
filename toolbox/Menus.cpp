// Menu records, the standard text definition, the current menu list and scripted pop-ups.
#include "toolbox/Menus.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include "host/Display.h"
#include "host/Menus.h"

#include <algorithm>
#include <cstddef>
#include <new>

// A menu list: the menus of a bar in their order, and the submenus their items open.
struct TbMenuList {
    // Pointers only; a list does not own its menus. The same menu may stand in several lists,
    // since TbMenuBarCopy copies the pointers.
    std::vector<TbMenu*> menus;
    std::vector<TbMenu*> submenus;
};

namespace {

// The layer's own list, current when no other is; never freed.
TbMenuList& BaseList()
{
    // Made on the heap and never deleted, so it still exists while other static objects are being
    // destroyed.
    static TbMenuList* list = new TbMenuList;
    return *list;
}

// Every list made and not disposed, the base list first.
std::vector<TbMenuList*>& LiveLists()
{
    static std::vector<TbMenuList*>* lists = new std::vector<TbMenuList*> { &BaseList() };
    return *lists;
}

// Null stands for the base list; TbMenuBarSetCurrent stores null rather than the base list's
// address.
TbMenuList* gCurrentList = nullptr;
int16_t gHighlighted = 0;

TbMenuList& Current() { return gCurrentList ? *gCurrentList : BaseList(); }

std::vector<TbMenu*>& MenuList() { return Current().menus; }
std::vector<TbMenu*>& SubmenuList() { return Current().submenus; }

// What the next TbMenuPopUpTrack is to answer in place of the user. item serves kItem and
// kSubmenuItem, point serves kPoint in screen coordinates, and submenu serves kSubmenuItem.
struct PopUpScript {
    enum Kind { kNone, kItem, kPoint, kSubmenuItem } kind = kNone;
    int16_t item = 0;
    TbPoint point { 0, 0 };
    int16_t submenu = 0;
};
PopUpScript gScript;
uint32_t gPopUpCount = 0;

// Item numbers start at 1, so item 1 is items[0]; a null menu or a number outside 1 .. size gives
// null. The item setters below rely on this for their bounds check. The pointer holds only until
// items grows or shrinks.
TbMenuItem* ItemOf(TbMenu* menu, int16_t item)
{
    if (!menu || item < 1 || item > int32_t(menu->items.size()))
        return nullptr;
    return &menu->items[size_t(item - 1)];
}

const TbMenuItem* ItemOf(const TbMenu* menu, int16_t item)
{
    return ItemOf(const_cast<TbMenu*>(menu), item);
}

std::string FromPascal(ConstStringPtr text)
{
    return text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string();
}

uint8_t StyleOfLetter(uint8_t c)
{
    switch (c) {
    case 'B': return 1;
    case 'I': return 2;
    case 'U': return 4;
    case 'O': return 8;
    case 'S': return 16;
    default: return 0;
    }
}

// One item of an appended text, its metacharacters taken out.
TbMenuItem ParseItem(const std::string& part)
{
    // For example "(Save/S" gives a disabled item with text "Save" and key 'S', and "Cut<B<I"
    // gives style 1 | 2 = 3. A '(' is taken out wherever it stands.
    TbMenuItem item;
    for (size_t i = 0; i < part.size(); ++i) {
        const uint8_t c = uint8_t(part[i]);
        const bool hasNext = i + 1 < part.size();
        if (c == '(') {
            item.enabled = false;
        } else if ((c == '!' || c == '/' || c == '^' || c == '<') && hasNext) {
            // Takes the argument byte as well, so it never reaches the text. A metacharacter that
            // ends the part has no argument and stays in the text: "A/" is kept whole.
            const uint8_t arg = uint8_t(part[++i]);
            if (c == '!')
                item.mark = arg;
            else if (c == '/')
                item.key = arg;
            else if (c == '^')
                item.icon = uint8_t(arg >= '0' ? arg - '0' : 0);
            else
                item.style = uint8_t(item.style | StyleOfLetter(arg));
        } else {
            item.text.push_back(char(c));
        }
    }
    return item;
}

std::vector<TbMenuItem> ParseItems(ConstStringPtr text)
{
    // Null or empty text gives no items, but otherwise each separator ends one: "A;;B" gives
    // three, the middle one with empty text, and "A;" gives two.
    std::vector<TbMenuItem> items;
    if (!text || text[0] == 0)
        return items;
    std::string part;
    // The counter is an int because text[0] can be 255, which a byte counter could never pass.
    for (int i = 1; i <= text[0]; ++i) {
        const char c = char(text[i]);
        if (c == ';' || c == '\r' || c == '\n') {
            items.push_back(ParseItem(part));
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    items.push_back(ParseItem(part));
    return items;
}

TbMenuDefinition DefinitionOf(const TbMenu* menu)
{
    return menu->definition ? menu->definition : TbMenuStandardDefinition;
}

bool IsSeparator(const TbMenuItem& item)
{
    return !item.text.empty() && item.text[0] == '-';
}

int16_t Narrow(int32_t v)
{
    // Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
    // number.
    return int16_t(std::clamp<int32_t>(v, -32768, 32767));
}

} // namespace

TbMenu* TbMenuNew(int16_t id, ConstStringPtr title)
{
    TbMenu* menu = new (std::nothrow) TbMenu;
    if (!menu)
        return nullptr;
    menu->id = id;
    menu->title = FromPascal(title);
    return menu;
}

void TbMenuDispose(TbMenu* menu)
{
    if (!menu)
        return;
    // No list keeps a freed menu, current or not.
    for (TbMenuList* list : LiveLists()) {
        list->menus.erase(std::remove(list->menus.begin(), list->menus.end(), menu), list->menus.end());
        list->submenus.erase(std::remove(list->submenus.begin(), list->submenus.end(), menu), list->submenus.end());
    }
    delete menu;
}

void TbMenuAppend(TbMenu* menu, ConstStringPtr text)
{
    // After the last item however many there are (the insert's "last" stops at 255).
    if (!menu)
        return;
    std::vector<TbMenuItem> items = ParseItems(text);
    menu->items.insert(menu->items.end(), items.begin(), items.end());
}

void TbMenuItemInsert(TbMenu* menu, ConstStringPtr text, int16_t after)
{
    if (!menu)
        return;
    std::vector<TbMenuItem> items = ParseItems(text);
    // Zero or less inserts before the first item; a number past the end appends, so with 5 items
    // an after of 9 becomes 5.
    const size_t at = after <= 0 ? 0 : std::min(size_t(after), menu->items.size());
    menu->items.insert(menu->items.begin() + std::ptrdiff_t(at), items.begin(), items.end());
}

void TbMenuItemDelete(TbMenu* menu, int16_t item)
{
    if (ItemOf(menu, item))
        menu->items.erase(menu->items.begin() + (item - 1));
}

int16_t TbMenuItemCount(const TbMenu* menu)
{
    return menu ? Narrow(int32_t(menu->items.size())) : 0;
}

void TbMenuItemSetText(TbMenu* menu, int16_t item, ConstStringPtr text)
{
    if (TbMenuItem* it = ItemOf(menu, item))
        it->text = FromPascal(text);
}

void TbMenuItemGetText(const TbMenu* menu, int16_t item, StringPtr text)
{
    if (!text)
        return;
    // Emptied first so that a missing item gives an empty string. The caller's buffer needs room
    // for the length byte and up to 255 characters; longer text is cut.
    text[0] = 0;
    if (const TbMenuItem* it = ItemOf(menu, item)) {
        const size_t n = std::min<size_t>(it->text.size(), 255);
        std::copy_n(it->text.data(), n, text + 1);
        text[0] = uint8_t(n);
    }
}

void TbMenuItemEnable(TbMenu* menu, int16_t item)
{
    if (menu && item == 0)
        menu->enabled = true;
    else if (TbMenuItem* it = ItemOf(menu, item))
        it->enabled = true;
}

void TbMenuItemDisable(TbMenu* menu, int16_t item)
{
    // Item 0 means the menu itself. The items keep their own flags, so enabling the menu again
    // brings back the state each had.
    if (menu && item == 0)
        menu->enabled = false;
    else if (TbMenuItem* it = ItemOf(menu, item))
        it->enabled = false;
}

bool TbMenuItemIsEnabled(const TbMenu* menu, int16_t item)
{
    if (!menu || !menu->enabled)
        return false;
    if (item == 0)
        return true;
    const TbMenuItem* it = ItemOf(menu, item);
    return it && it->enabled;
}

void TbMenuItemCheck(TbMenu* menu, int16_t item, bool checked)
{
    TbMenuItemSetMark(menu, item, checked ? kTbMenuCheckMark : 0);
}

void TbMenuItemSetMark(TbMenu* menu, int16_t item, uint8_t mark)
{
    // For an item whose key is kTbMenuKeySubmenu the mark is the id of the submenu it opens, so a
    // new mark makes it open another menu.
    if (TbMenuItem* it = ItemOf(menu, item))
        it->mark = mark;
}

uint8_t TbMenuItemGetMark(const TbMenu* menu, int16_t item)
{
    const TbMenuItem* it = ItemOf(menu, item);
    return it ? it->mark : 0;
}

void TbMenuItemSetKey(TbMenu* menu, int16_t item, uint8_t key)
{
    if (TbMenuItem* it = ItemOf(menu, item))
        it->key = key;
}

uint8_t TbMenuItemGetKey(const TbMenu* menu, int16_t item)
{
    const TbMenuItem* it = ItemOf(menu, item);
    return it ? it->key : 0;
}

void TbMenuItemSetStyle(TbMenu* menu, int16_t item, uint8_t style)
{
    if (TbMenuItem* it = ItemOf(menu, item))
        it->style = style;
}

uint8_t TbMenuItemGetStyle(const TbMenu* menu, int16_t item)
{
    const TbMenuItem* it = ItemOf(menu, item);
    return it ? it->style : 0;
}

void TbMenuSetDefinition(TbMenu* menu, TbMenuDefinition definition)
{
    if (menu)
        menu->definition = definition;
}

void TbMenuSetSize(TbMenu* menu, int16_t width, int16_t height)
{
    if (menu) {
        menu->width = std::max<int16_t>(width, 0);
        menu->height = std::max<int16_t>(height, 0);
    }
}

void TbMenuMeasure(TbMenu* menu)
{
    if (!menu)
        return;
    // The definition reports the size by storing it in the menu, as the standard one does through
    // TbMenuSetSize. The rectangle and item carry nothing here but must not be null, or the
    // standard definition returns at once.
    TbRect rect { 0, 0, 0, 0 };
    int16_t item = 0;
    DefinitionOf(menu)(kTbMenuSizeMsg, menu, &rect, TbPoint { 0, 0 }, &item);
}

void TbMenuDraw(TbMenu* menu, const TbRect& rect, int16_t marked)
{
    if (!menu)
        return;
    TbRect r = rect;
    DefinitionOf(menu)(marked ? kTbMenuDrawMarkedMsg : kTbMenuDrawMsg, menu, &r, TbPoint { 0, 0 }, &marked);
}

int16_t TbMenuChoose(TbMenu* menu, const TbRect& rect, TbPoint point, int16_t current)
{
    if (!menu)
        return 0;
    TbRect r = rect;
    // Starts as the current choice so that a definition can see it; the standard one overwrites it
    // with the item hit, or 0.
    int16_t item = current;
    DefinitionOf(menu)(kTbMenuChooseMsg, menu, &r, point, &item);
    return item;
}

TbRect TbMenuPopUpRect(TbMenu* menu, TbPoint point, int16_t item)
{
    TbRect rect { point.v, point.h, point.v, point.h };
    if (menu)
        DefinitionOf(menu)(kTbMenuPopUpMsg, menu, &rect, point, &item);
    return rect;
}

namespace {

// The rows of an item's small icon (key kTbMenuKeySmallIcon, icon n of the list); false
// when the item has none or the list lacks it.
bool SmallIconRows(const TbMenuItem& item, uint16_t rows[16])
{
    if (item.key != kTbMenuKeySmallIcon || item.icon == 0)
        return false;
    Handle icons = TbResourceGet("SICN"_os, kTbMenuSmallIconList);
    // Each icon is 16 rows of 2 bytes, so icon 3 takes bytes 96 to 127 and the list must be at
    // least 128 bytes long.
    const int32_t at = int32_t(item.icon) * 32;
    if (!icons || !*icons || TbHandleGetSize(icons) < at + 32)
        return false;
    const auto* bits = reinterpret_cast<const uint8_t*>(*icons) + at;
    for (int row = 0; row < 16; ++row)
        rows[row] = uint16_t(bits[2 * row] << 8 | bits[2 * row + 1]);
    return true;
}

bool HasSmallIcons(const TbMenu* menu)
{
    for (const TbMenuItem& item : menu->items)
        if (item.key == kTbMenuKeySmallIcon && item.icon != 0)
            return true;
    return false;
}

// A small icon and the gap after it.
constexpr int32_t kSmallIconWidth = 18;

} // namespace

int16_t TbMenuStandardLineHeight()
{
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int32_t h = int32_t(info.ascent) + info.descent + info.leading;
    // Never zero or negative, since the choose message divides by it; 16 is used when the font
    // gives no usable height.
    return h > 0 ? Narrow(h) : 16;
}

// Answers one message per call: size stores the menu's width and height, draw paints the rows,
// choose writes the item under hitPoint to whichItem, and pop-up writes the menu's place to
// menuRect. The row height is worked out from the current font each time, so measuring, drawing
// and choosing match only while the same font is set.
void TbMenuStandardDefinition(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem)
{
    if (!menu || !menuRect || !whichItem)
        return;
    // Rows with small icons are at least as high as the icons.
    const bool icons = HasSmallIcons(menu);
    // 17 leaves one pixel row between the 16-pixel icons of neighbouring rows. One item with an
    // icon raises every row, because drawing and hit testing use a single height.
    const int16_t lineHeight = icons ? std::max<int16_t>(TbMenuStandardLineHeight(), 17) : TbMenuStandardLineHeight();
    const int32_t count = int32_t(menu->items.size());
    switch (message) {
    case kTbMenuSizeMsg: {
        int32_t width = 0;
        for (const TbMenuItem& item : menu->items) {
            int32_t w = TbTextMeasureBytes(item.text.data(), 0, Narrow(int32_t(item.text.size())));
            if (item.key > 32)
                w += 3 * lineHeight; // room for the key at the right
            if (item.key == kTbMenuKeySmallIcon && item.icon != 0)
                w += kSmallIconWidth;
            width = std::max(width, w);
        }
        // The widest row plus a margin on each side; five rows of 16 give a height of 80. A menu
        // with no items measures 0 by 0.
        TbMenuSetSize(menu, Narrow(count ? width + 2 * kTbMenuTextMargin : 0), Narrow(count * lineHeight));
        break;
    }
    case kTbMenuDrawMsg:
    case kTbMenuDrawMarkedMsg: {
        TbPort* port = TbPortCurrent();
        if (!port)
            return;
        TbRectErase(*menuRect);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        const RGBColor savedFore = port->foreColor;
        for (int32_t i = 0; i < count; ++i) {
            const TbMenuItem& item = menu->items[size_t(i)];
            const int32_t top = menuRect->top + i * lineHeight;
            const bool enabled = menu->enabled && item.enabled;
            TbForeColorSet(enabled ? RGBColor { 0, 0, 0 } : RGBColor { 0x8000, 0x8000, 0x8000 });
            // A separator is only a line through the middle of its row; skipping the rest also
            // keeps it from being inverted when it is the marked item.
            if (IsSeparator(item)) {
                const int16_t v = Narrow(top + lineHeight / 2);
                TbPenSetLocation(menuRect->left, v);
                TbLineDrawToPoint(Narrow(menuRect->right - 1), v);
                continue;
            }
            // Centres the font's line in the row: with a row of 17 and a font of ascent 9, descent
            // 2 and leading 1, the baseline is top + (17 - 12) / 2 + 9 = top + 11.
            const int16_t baseline = Narrow(top + (lineHeight - (info.ascent + info.descent + info.leading)) / 2 + info.ascent);
            // The mark of a submenu item is an id, not a character to draw.
            if (item.mark && item.key != kTbMenuKeySubmenu) {
                TbPenSetLocation(Narrow(menuRect->left + 2), baseline);
                TbTextDrawBytes(&item.mark, 0, 1);
            }
            int32_t textLeft = menuRect->left + kTbMenuTextMargin;
            uint16_t rows[16];
            if (SmallIconRows(item, rows)) {
                // Its set pixels in the item's colour, centred on the row.
                const int32_t iconTop = top + (lineHeight - 16) / 2;
                for (int row = 0; row < 16; ++row)
                    for (int col = 0; col < 16; ++col)
                        if (rows[row] & (0x8000 >> col))
                            TbRectPaint(TbRect { Narrow(iconTop + row), Narrow(textLeft + col), Narrow(iconTop + row + 1),
                                                 Narrow(textLeft + col + 1) });
                textLeft += kSmallIconWidth;
            }
            TbPenSetLocation(Narrow(textLeft), baseline);
            TbTextDrawBytes(item.text.data(), 0, Narrow(int32_t(item.text.size())));
            // whichItem counts from 1, so 0 inverts nothing. Inverting comes last so that it
            // covers the finished row.
            if (i + 1 == *whichItem && enabled)
                TbRectInvert(TbRect { Narrow(top), menuRect->left, Narrow(top + lineHeight), menuRect->right });
        }
        TbForeColorSet(savedFore);
        break;
    }
    case kTbMenuChooseMsg: {
        int16_t item = 0;
        if (TbPointInRect(hitPoint, *menuRect) && lineHeight > 0) {
            // With the menu's top at 100 and rows of 16, a point at v 133 gives 33 / 16 + 1 = item
            // 3.
            const int32_t n = (int32_t(hitPoint.v) - menuRect->top) / lineHeight + 1;
            // The count is tested first because the rectangle may reach below the last row, and
            // the later tests narrow n and index with it.
            if (n <= count && TbMenuItemIsEnabled(menu, int16_t(n)) && !IsSeparator(menu->items[size_t(n - 1)]))
                item = int16_t(n);
        }
        *whichItem = item;
        break;
    }
    case kTbMenuPopUpMsg: {
        // Measures only when both sizes are zero; a size left by an earlier measure or by
        // TbMenuSetSize is used as it is.
        if (menu->width == 0 && menu->height == 0)
            TbMenuMeasure(menu);
        // The item shown at the point lies on it; the menu stays on the screen.
        const TbRect screen = TbDesktopRect();
        // With rows of 16, item 3 asked for at v 200 puts the top at 168, so that row 3 starts at
        // 200. Items 0 and 1 leave the top at the point.
        int32_t top = hitPoint.v - std::max<int32_t>(*whichItem - 1, 0) * lineHeight;
        int32_t left = hitPoint.h;
        // The outer max decides last, so a menu larger than the screen keeps its top left corner
        // visible and runs off at the bottom or right.
        top = std::max<int32_t>(std::min<int32_t>(top, screen.bottom - menu->height), screen.top);
        left = std::max<int32_t>(std::min<int32_t>(left, screen.right - menu->width), screen.left);
        *menuRect = TbRect { Narrow(top), Narrow(left), Narrow(top + menu->height), Narrow(left + menu->width) };
        break;
    }
    default:
        break;
    }
}

void TbMenuInsert(TbMenu* menu, int16_t beforeId)
{
    if (!menu)
        return;
    auto& list = MenuList();
    if (std::find(list.begin(), list.end(), menu) != list.end())
        return;
    auto at = list.end();
    // When no menu has that id, find_if gives the end and the menu is appended, as with a beforeId
    // of 0.
    if (beforeId != 0)
        at = std::find_if(list.begin(), list.end(), [beforeId](TbMenu* m) { return m->id == beforeId; });
    list.insert(at, menu);
}

void TbMenuRemove(int16_t id)
{
    // Takes the menus out of the current list only, both as bar menus and as submenus. They are
    // not freed, and other lists keep them.
    auto& list = MenuList();
    list.erase(std::remove_if(list.begin(), list.end(), [id](TbMenu* m) { return m->id == id; }), list.end());
    auto& subs = SubmenuList();
    subs.erase(std::remove_if(subs.begin(), subs.end(), [id](TbMenu* m) { return m->id == id; }), subs.end());
}

TbMenu* TbMenuFindById(int16_t id)
{
    for (TbMenu* m : MenuList())
        if (m->id == id)
            return m;
    return nullptr;
}

TbMenu* TbMenuAtIndex(int16_t index)
{
    auto& list = MenuList();
    return index >= 1 && index <= int32_t(list.size()) ? list[size_t(index - 1)] : nullptr;
}

void TbMenuBarClear()
{
    MenuList().clear();
    SubmenuList().clear();
}

void TbMenuInsertSubmenu(TbMenu* menu)
{
    auto& list = SubmenuList();
    if (menu && std::find(list.begin(), list.end(), menu) == list.end())
        list.push_back(menu);
}

TbMenu* TbMenuFindSubmenu(int16_t id)
{
    for (TbMenu* m : SubmenuList())
        if (m->id == id)
            return m;
    return nullptr;
}

int32_t TbMenuKey(uint8_t key)
{
    auto upper = [](uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; };
    if (key == 0)
        return 0;
    for (const auto* list : { &MenuList(), &SubmenuList() })
        for (TbMenu* m : *list) {
            if (!m->enabled)
                continue;
            for (size_t i = 0; i < m->items.size(); ++i) {
                const TbMenuItem& item = m->items[i];
                // Letters match in either case. The answer holds the menu id in the high 16 bits
                // and the item number in the low 16, so item 3 of menu 128 gives 0x00800003.
                if (item.enabled && item.key > 31 && upper(item.key) == upper(key))
                    return int32_t(uint32_t(uint16_t(m->id)) << 16 | uint16_t(i + 1));
            }
        }
    return 0;
}

TbMenu* TbMenuFromResourceBytes(const uint8_t* bytes, int32_t size)
{
    if (!bytes || size < 15)
        return nullptr;
    auto be16 = [&](int32_t at) { return int16_t(uint16_t(bytes[at] << 8 | bytes[at + 1])); };
    const int16_t id = be16(0);
    const uint32_t flags = uint32_t(bytes[10]) << 24 | uint32_t(bytes[11]) << 16 | uint32_t(bytes[12]) << 8 | bytes[13];
    int32_t at = 14;
    auto text = [&](std::string& out) {
        // Reads one counted string and moves at behind it. The length byte must itself lie inside
        // the data before it is used, hence the order of the two tests.
        if (at >= size || at + 1 + bytes[at] > size)
            return false;
        out.assign(reinterpret_cast<const char*>(bytes + at + 1), bytes[at]);
        at += 1 + bytes[at];
        return true;
    };
    std::string title;
    if (!text(title))
        return nullptr;
    std::vector<TbMenuItem> items;
    for (;;) {
        if (at >= size)
            return nullptr; // no end mark
        // A zero length byte ends the items, so a stored item cannot have empty text.
        if (bytes[at] == 0)
            break;
        TbMenuItem item;
        if (!text(item.text) || at + 4 > size)
            return nullptr;
        item.icon = bytes[at];
        item.key = bytes[at + 1];
        item.mark = bytes[at + 2];
        item.style = bytes[at + 3];
        at += 4;
        const size_t n = items.size() + 1;
        // Bit 0 is the menu's own flag and bits 1 to 31 are the items': flags of 0xFFFFFFFB
        // disable item 2 alone. Items past 31 have no bit and are enabled; testing n first also
        // avoids a shift by 32 or more.
        item.enabled = n > 31 || (flags >> n & 1) != 0;
        items.push_back(std::move(item));
    }
    TbMenu* menu = new (std::nothrow) TbMenu;
    if (!menu)
        return nullptr;
    menu->id = id;
    menu->title = std::move(title);
    menu->enabled = (flags & 1) != 0;
    menu->items = std::move(items);
    return menu;
}

TbMenu* TbMenuGetResource(int16_t id)
{
    Handle h = TbResourceGet("MENU"_os, id);
    if (!h || !*h)
        return nullptr;
    TbMenu* menu = TbMenuFromResourceBytes(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h));
    // The strings have been copied into the menu by now, so nothing points into the handle's block
    // any more.
    TbResourceRelease(h);
    // The resource's number is the menu's, whatever the stored id says.
    if (menu)
        menu->id = id;
    return menu;
}

int32_t TbMenuPopUpTrack(TbMenu* menu, int16_t top, int16_t left, int16_t item)
{
    ++gPopUpCount;
    // The script is used up here, before any check, so one meant for this pop-up cannot answer a
    // later one even when the menu is null or disabled. Such a call is counted too.
    const PopUpScript script = gScript;
    gScript = PopUpScript {};
    if (!menu || !menu->enabled)
        return 0;
    int16_t chosen = 0;
    if (script.kind == PopUpScript::kSubmenuItem) {
        // Only a submenu that an enabled item opens, of the menu or of a submenu it
        // opens, can be chosen from.
        std::vector<const TbMenu*> open { menu };
        // Walks breadth first while open grows. An index stays valid when push_back moves the
        // vector's storage, and the inner loop runs over a menu's own items, which push_back does
        // not touch.
        for (size_t at = 0; at < open.size(); ++at)
            for (const TbMenuItem& entry : open[at]->items) {
                if (entry.key != kTbMenuKeySubmenu || !entry.enabled)
                    continue;
                // The mark is a byte, so an item can name only the ids 0 to 255. The submenu list
                // is searched first, then the bar.
                TbMenu* sub = TbMenuFindSubmenu(int16_t(entry.mark));
                if (!sub)
                    sub = TbMenuFindById(int16_t(entry.mark));
                // Skipping menus already in open is what ends the walk when submenus name each
                // other in a circle.
                if (!sub || std::find(open.begin(), open.end(), sub) != open.end())
                    continue;
                if (entry.mark == uint8_t(script.submenu))
                    return TbMenuItemIsEnabled(sub, script.item)
                               ? int32_t(uint32_t(uint16_t(sub->id)) << 16 | uint16_t(script.item))
                               : 0;
                open.push_back(sub);
            }
        return 0;
    }
    if (script.kind == PopUpScript::kNone && !menu->definition && HostDisplayIsStarted() && !HostDisplayIsHeadless()) {
        // On a screen the user chooses: the menu shown where it was asked for, tracked
        // by the mouse and the keys; its entries answer the menu's commands.
        host::HMENU native = TbMenuMakeNative(menu);
        // MakeNative gave each entry its menu id and item number as its command, so the value
        // comes back already in the form this function returns.
        const uint32_t id = native ? host::TrackPopupMenu(native, left, top, nullptr) : 0;
        if (native)
            host::DestroyMenu(native);
        return int32_t(id);
    }
    if (script.kind == PopUpScript::kItem) {
        chosen = script.item;
    } else if (script.kind == PopUpScript::kPoint) {
        // Draw and choose in a port of the pop-up's size whose local coordinates are
        // the screen's, as a pop-up window would.
        const TbRect rect = TbMenuPopUpRect(menu, TbPoint { top, left }, item);
        const int32_t w = int32_t(rect.right) - rect.left, h = int32_t(rect.bottom) - rect.top;
        if (w <= 0 || h <= 0 || w > 32767 || h > 32767)
            return 0;
        TbPort* saved = TbPortCurrent();
        TbPort port;
        if (TbPortOpenSized(&port, int16_t(w), int16_t(h)) == noErr) {
            TbPortSetOrigin(rect.left, rect.top);
            TbMenuDraw(menu, rect, item);
            chosen = TbMenuChoose(menu, rect, script.point, item);
            TbPortClose(&port);
        }
        // The caller's port becomes current again whether or not the pop-up's own port could be
        // opened.
        TbPortSetCurrent(saved);
    }
    if (chosen <= 0)
        return 0;
    // A standard menu answers only its own enabled items; a menu that draws itself
    // numbers its choices as it likes.
    if (!menu->definition && !TbMenuItemIsEnabled(menu, chosen))
        return 0;
    return int32_t(uint32_t(uint16_t(menu->id)) << 16 | uint16_t(chosen));
}

void TbMenuPopUpScriptItem(int16_t item)
{
    gScript = PopUpScript { PopUpScript::kItem, item, TbPoint { 0, 0 } };
}

void TbMenuPopUpScriptSubmenuItem(int16_t submenu, int16_t item)
{
    gScript = PopUpScript { PopUpScript::kSubmenuItem, item, TbPoint { 0, 0 }, submenu };
}

void TbMenuItemSetIcon(TbMenu* menu, int16_t item, uint8_t icon)
{
    if (TbMenuItem* it = ItemOf(menu, item))
        it->icon = icon;
}

uint8_t TbMenuItemGetIcon(const TbMenu* menu, int16_t item)
{
    return menu && item >= 1 && item <= int16_t(menu->items.size()) ? menu->items[size_t(item - 1)].icon : uint8_t(0);
}

void TbMenuPopUpScriptPoint(TbPoint point)
{
    gScript = PopUpScript { PopUpScript::kPoint, 0, point };
}

void TbMenuPopUpScriptClear()
{
    gScript = PopUpScript {};
}

uint32_t TbMenuPopUpCount()
{
    return gPopUpCount;
}

// Nothing is drawn here; both calls only mark the screen as changed.
void TbMenuBarDraw() { TbWindowsMarkScreenChanged(); }
void TbMenuBarInvalidate() { TbWindowsMarkScreenChanged(); }

TbMenuList* TbMenuListNew()
{
    TbMenuList* list = new (std::nothrow) TbMenuList;
    if (list)
        LiveLists().push_back(list);
    return list;
}

void TbMenuListDispose(TbMenuList* list)
{
    if (!list || list == &BaseList())
        return;
    auto& lists = LiveLists();
    auto it = std::find(lists.begin(), lists.end(), list);
    if (it == lists.end())
        return;
    lists.erase(it);
    // The base list takes over when the current list goes, so gCurrentList never points at a freed
    // list. The menus in the list are not freed.
    if (gCurrentList == list) {
        gCurrentList = nullptr;
        TbMenuBarInvalidate();
    }
    delete list;
}

TbMenuList* TbMenuBarGetCurrent() { return &Current(); }

void TbMenuBarSetCurrent(TbMenuList* list)
{
    if (list && std::find(LiveLists().begin(), LiveLists().end(), list) == LiveLists().end())
        return;
    gCurrentList = list == &BaseList() ? nullptr : list;
}

TbMenuList* TbMenuBarCopy()
{
    TbMenuList* copy = TbMenuListNew();
    if (copy) {
        copy->menus = Current().menus;
        copy->submenus = Current().submenus;
    }
    return copy;
}

bool TbMenuListIsLive(const TbMenuList* list)
{
    // Compares addresses without reading through list, so a pointer to a disposed list can be
    // asked about; TbMenuListCount relies on this.
    return list && std::find(LiveLists().begin(), LiveLists().end(), list) != LiveLists().end();
}

int16_t TbMenuListCount(const TbMenuList* list)
{
    return TbMenuListIsLive(list) ? Narrow(int32_t(list->menus.size())) : 0;
}

void TbMenuHighlight(int16_t id)
{
    if (id != gHighlighted) {
        gHighlighted = id;
        TbMenuBarInvalidate();
    }
}

int16_t TbMenuHighlighted() { return gHighlighted; }

void TbOrd545(TbMenu* menu, int16_t item, int16_t value)
{
    if (TbMenuItem* it = ItemOf(menu, item))
        it->ord545 = value;
}

namespace {

// Submenus nest at most this deep in a pop-up (a submenu naming its own parent ends there).
constexpr int kNativeDepth = 8;

host::HMENU MakeNative(const TbMenu* menu, int depth)
{
    host::HMENU popup = host::CreatePopupMenu();
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const TbMenuItem& item = menu->items[i];
        const int16_t number = int16_t(i + 1);
        host::MenuItemInfo info;
        info.mask = host::kMiimType | host::kMiimState | host::kMiimId;
        // The same packing as in TbMenuKey: item 2 of menu 5 gets 0x00050002.
        info.id = uint32_t(uint16_t(menu->id)) << 16 | uint16_t(number);
        if (IsSeparator(item)) {
            info.type = host::kMftSeparator;
            host::InsertMenuItem(popup, uint32_t(i), true, info);
            continue;
        }
        info.text = item.text;
        // Converted in place before the shortcut is added, so only the item's own bytes go through
        // the conversion.
        TbTextToNative(info.text.data(), int32_t(info.text.size()));
        if (item.key > 32 && item.key != kTbMenuKeySubmenu && item.key != kTbMenuKeySmallIcon) {
            const char key = char(item.key >= 'a' && item.key <= 'z' ? item.key - 32 : item.key);
            info.text += std::string("\tCtrl+") + key;
        }
        if (SmallIconRows(item, info.smallIcon)) {
            info.mask |= host::kMiimSmallIcon;
            info.hasSmallIcon = true;
        }
        if (!menu->enabled || !item.enabled)
            info.state |= host::kMfsGrayed;
        if (item.mark == kTbMenuCheckMark && item.key != kTbMenuKeySubmenu)
            info.state |= host::kMfsChecked;
        // At depth 8 an entry is still added but opens nothing. Without the limit two submenus
        // naming each other would recurse without end; the test sub != menu below stops only a
        // menu that names itself.
        if (item.key == kTbMenuKeySubmenu && depth < kNativeDepth) {
            const TbMenu* sub = TbMenuFindSubmenu(int16_t(item.mark));
            if (!sub)
                sub = TbMenuFindById(int16_t(item.mark));
            if (sub && sub != menu && !sub->items.empty()) {
                info.mask |= host::kMiimSubmenu;
                info.submenu = MakeNative(sub, depth + 1);
            }
        }
        host::InsertMenuItem(popup, uint32_t(i), true, info);
    }
    return popup;
}

} // namespace

host::HMENU TbMenuMakeNative(const TbMenu* menu)
{
    // The caller destroys the result, as TbMenuPopUpTrack does after tracking.
    return menu ? MakeNative(menu, 0) : nullptr;
}
