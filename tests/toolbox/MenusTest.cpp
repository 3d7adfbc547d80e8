// Menu records, the standard definition, the menu list and scripted pop-ups.
#include "toolbox/Menus.h"

#include "PortTestSupport.h"
#include "host/Menus.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// A Pascal string from a literal (at most 255 bytes).
struct P {
    explicit P(const std::string& s)
    {
        bytes[0] = uint8_t(s.size());
        std::copy(s.begin(), s.end(), bytes + 1);
    }
    // Lends a pointer into the object itself. A temporary P lives to the end of the full
    // expression, so P("x") can be written straight into a call, but the pointer must not be kept
    // after it.
    operator ConstStringPtr() const { return bytes; }
    unsigned char bytes[256] {};
};

// Builds the string from the length byte, not from a terminator. An item number past the end gives
// an empty string, which the tests below rely on.
std::string TextOf(const TbMenu* menu, int16_t item)
{
    Str255 s;
    TbMenuItemGetText(menu, item, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The menu list and the pop-up script are global and outlive a test, so both are emptied
        // before each one starts.
        TbMenuBarClear();
        TbMenuPopUpScriptClear();
    }
    void TearDown() override
    {
        // The fixture owns every menu in made_. A test that disposes a menu itself must also erase
        // it from made_, or it would be disposed a second time here.
        for (TbMenu* m : made_)
            TbMenuDispose(m);
        TbMenuPopUpScriptClear();
    }
    // Makes a menu titled "Title" and hands it to the fixture. The items go through TbMenuAppend,
    // so metacharacters in the text are read; an empty string adds no item.
    TbMenu* Make(int16_t id, const std::string& items = "")
    {
        TbMenu* m = TbMenuNew(id, P("Title"));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a pointer cannot do.
        EXPECT_NE(m, nullptr);
        TbMenuAppend(m, P(items));
        made_.push_back(m);
        return m;
    }
    std::vector<TbMenu*> made_;
};

TEST_F(MenusTest, AppendReadsMetacharacters)
{
    struct Case {
        std::string text;
        std::vector<std::string> items;
        // Item whose attributes are checked, counted from 1; 0 skips those checks, for the case
        // that leaves no item to read.
        int16_t probe;
        bool enabled;
        uint8_t key, mark, style, icon;
    };
    // Both ';' and a return split items. '(' disables, '/' sets the key, '<' adds a style, '!'
    // sets the mark and '^' the icon. In "Bold<B<U!x" the styles add up: bold 1 and underline 4
    // give 5.
    const std::vector<Case> cases = {
        { "Open/O;Close", { "Open", "Close" }, 1, true, 'O', 0, 0, 0 },
        { "(Cut;Copy", { "Cut", "Copy" }, 1, false, 0, 0, 0, 0 },
        { "Bold<B<U!x", { "Bold" }, 1, true, 0, 'x', 5, 0 },
        { "A\rB^3", { "A", "B" }, 2, true, 0, 0, 0, 3 },
        { "(-", { "-" }, 1, false, 0, 0, 0, 0 },
        { "Tail/", { "Tail/" }, 1, true, 0, 0, 0, 0 }, // a metacharacter with nothing after it stays text
        { "", {}, 0, true, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        TbMenu* m = Make(1, c.text);
        ASSERT_EQ(TbMenuItemCount(m), int16_t(c.items.size())) << c.text;
        for (size_t i = 0; i < c.items.size(); ++i)
            EXPECT_EQ(TextOf(m, int16_t(i + 1)), c.items[i]) << c.text;
        if (c.probe) {
            EXPECT_EQ(TbMenuItemIsEnabled(m, c.probe), c.enabled) << c.text;
            EXPECT_EQ(TbMenuItemGetKey(m, c.probe), c.key) << c.text;
            EXPECT_EQ(TbMenuItemGetMark(m, c.probe), c.mark) << c.text;
            EXPECT_EQ(TbMenuItemGetStyle(m, c.probe), c.style) << c.text;
            // The items vector counts from 0 while the calls count from 1, hence the subtraction;
            // a probe of 0 must not reach this line.
            EXPECT_EQ(m->items[size_t(c.probe - 1)].icon, c.icon) << c.text;
        }
    }
}

TEST_F(MenusTest, InsertDeleteAndLiteralText)
{
    TbMenu* m = Make(1, "B;D");
    // The last argument names the item to insert after. "B;D" becomes ABD with 0, then ABCD with
    // 2; the last-item constant puts E at the end, and so does 100, which is past the end.
    TbMenuItemInsert(m, P("A"), 0);
    TbMenuItemInsert(m, P("C"), 2);
    TbMenuItemInsert(m, P("E"), kTbMenuItemLast);
    TbMenuItemInsert(m, P("F"), 100);
    std::string all;
    for (int16_t i = 1; i <= TbMenuItemCount(m); ++i)
        all += TextOf(m, i);
    EXPECT_EQ(all, "ABCDEF");

    // Only the first call removes anything: items 0 and 99 do not exist, so six items become five
    // and B moves up to number 1.
    TbMenuItemDelete(m, 1);
    TbMenuItemDelete(m, 0);
    TbMenuItemDelete(m, 99);
    EXPECT_EQ(TbMenuItemCount(m), 5);
    EXPECT_EQ(TextOf(m, 1), "B");

    // Appending the same text would give two items, the first disabled and the second with the key
    // S. Here the count, the state and every character have to survive.
    TbMenuItemSetText(m, 1, P("(Save;As/S"));
    EXPECT_EQ(TextOf(m, 1), "(Save;As/S") << "set text takes the text literally";
    EXPECT_TRUE(TbMenuItemIsEnabled(m, 1));
    // Item 9 of a five-item menu: setting its text does nothing, and reading it back gives an
    // empty string.
    TbMenuItemSetText(m, 9, P("x"));
    EXPECT_EQ(TextOf(m, 9), "");
    EXPECT_EQ(TbMenuItemCount(nullptr), 0);
}

TEST_F(MenusTest, AppendGoesAfterTheLastItemPastTwoHundredAndFiftyFive)
{
    TbMenu* m = Make(1, "first");
    // Each item's text is its own number, so a misplaced item shows up by its text. An item number
    // squeezed into a byte would wrap, 300 becoming 44.
    for (int i = 2; i <= 300; ++i)
        TbMenuAppend(m, P(std::to_string(i).c_str()));
    ASSERT_EQ(TbMenuItemCount(m), 300);
    EXPECT_EQ(TextOf(m, 255), "255");
    EXPECT_EQ(TextOf(m, 300), "300");
}

TEST_F(MenusTest, EnableMarksAndKeys)
{
    TbMenu* m = Make(1, "A;B;C");
    TbMenuItemDisable(m, 2);
    EXPECT_FALSE(TbMenuItemIsEnabled(m, 2));
    EXPECT_TRUE(TbMenuItemIsEnabled(m, 3));
    // Item 0 stands for the menu as a whole. Its state is kept apart from the items' own, so an
    // item counts as enabled only when both are on.
    TbMenuItemDisable(m, 0);
    EXPECT_FALSE(TbMenuItemIsEnabled(m, 0));
    EXPECT_FALSE(TbMenuItemIsEnabled(m, 3)) << "a disabled menu disables every item";
    TbMenuItemEnable(m, 0);
    EXPECT_TRUE(TbMenuItemIsEnabled(m, 3));
    EXPECT_FALSE(TbMenuItemIsEnabled(m, 2)) << "the item keeps its own state";
    TbMenuItemEnable(m, 2);
    EXPECT_TRUE(TbMenuItemIsEnabled(m, 2));
    // An item past the end reads as disabled.
    EXPECT_FALSE(TbMenuItemIsEnabled(m, 4));

    TbMenuItemCheck(m, 1, true);
    EXPECT_EQ(TbMenuItemGetMark(m, 1), kTbMenuCheckMark);
    TbMenuItemCheck(m, 1, false);
    EXPECT_EQ(TbMenuItemGetMark(m, 1), 0);
    // With the submenu key, the mark is no longer a character to show but the id of the submenu,
    // as the native pop-up test uses it. 140 lies above 127, so the mark must come back as an
    // unsigned byte.
    TbMenuItemSetKey(m, 3, kTbMenuKeySubmenu);
    TbMenuItemSetMark(m, 3, 140);
    EXPECT_EQ(TbMenuItemGetKey(m, 3), kTbMenuKeySubmenu);
    EXPECT_EQ(TbMenuItemGetMark(m, 3), 140);
    TbMenuItemSetStyle(m, 2, 3);
    EXPECT_EQ(TbMenuItemGetStyle(m, 2), 3);
    EXPECT_EQ(TbMenuItemGetKey(m, 0), 0);
}

TEST_F(MenusTest, StandardMenuMeasuresAndChooses)
{
    TbMenu* m = Make(5, "Short;A much longer item;(Disabled;-;Last");
    TbMenuMeasure(m);
    const int16_t line = TbMenuStandardLineHeight();
    // Disabled items and the separator take a full line like the others.
    EXPECT_EQ(m->height, 5 * line);
    TbMenu* shorter = Make(6, "Short");
    TbMenuMeasure(shorter);
    EXPECT_GT(m->width, shorter->width);
    EXPECT_EQ(shorter->width, TbTextMeasurePascal(P("Short")) + 2 * kTbMenuTextMargin);

    // The sides go top, left, bottom, right, so this places the menu 10 down and 20 across.
    const TbRect r { 10, 20, int16_t(10 + m->height), int16_t(20 + m->width) };
    struct Case {
        // Distance of the point below the menu's top edge.
        int dv;
        int16_t item;
    };
    // The row is dv divided by the line height. One line down is the first pixel row of item 2,
    // and 4 * line + line - 1 is the last one of item 5. Item 3 is disabled and item 4 is a
    // separator, so both answer 0, as do points just above and just below the menu.
    for (const Case& c : std::vector<Case> { { 0, 1 }, { line, 2 }, { 2 * line + 1, 0 }, { 3 * line, 0 },
             { 4 * line + line - 1, 5 }, { 5 * line, 0 }, { -1, 0 } })
        EXPECT_EQ(TbMenuChoose(m, r, TbPoint { int16_t(10 + c.dv), 30 }, 0), c.item) << c.dv;
    EXPECT_EQ(TbMenuChoose(m, r, TbPoint { 11, 19 }, 0), 0) << "left of the menu";
}

TEST_F(MenusTest, StandardMenuDrawsItemsAndTheMarkedRow)
{
    porttest::ScopedPort sp(200, 120);
    TbMenu* m = Make(5, "Alpha;Beta;Gamma");
    TbMenuMeasure(m);
    const int16_t line = TbMenuStandardLineHeight();
    const TbRect r { 0, 0, m->height, m->width };
    TbMenuDraw(m, r, 2);
    // The rows are one line high and follow each other without a gap, so row 2 begins where row 1
    // ends.
    const TbRect row1 { 0, 0, line, m->width };
    const TbRect row2 { line, 0, int16_t(2 * line), m->width };
    EXPECT_GT(porttest::CountOther(sp.port(), row1, 0xFFFFFF), 0) << "the first item's text";
    const int area = line * m->width;
    // Text alone inks the smaller part of a row. More than half of it differing from white means
    // the background was filled as well.
    EXPECT_GT(porttest::CountOther(sp.port(), row2, 0xFFFFFF), area / 2) << "the marked row is inverted";
    EXPECT_EQ(porttest::CountOther(sp.port(), TbRect { 0, m->width, 120, 200 }, 0xFFFFFF), 0)
        << "nothing outside the menu";
}

// A definition that draws a filled square and answers item 7 for any point inside.
std::vector<int16_t> gMessages;
void SquareDefinition(int16_t message, TbMenu* menu, TbRect* rect, TbPoint point, int16_t* item)
{
    // Recorded before the dispatch, so the test can compare the exact order of the messages sent.
    gMessages.push_back(message);
    switch (message) {
    case kTbMenuSizeMsg:
        TbMenuSetSize(menu, 30, 20);
        break;
    case kTbMenuDrawMsg:
        TbRectPaint(*rect);
        break;
    // Here item is an input, the row to mark; for the choose message below it is the output.
    case kTbMenuDrawMarkedMsg:
        EXPECT_EQ(*item, 2);
        break;
    case kTbMenuChooseMsg:
        *item = TbPointInRect(point, *rect) ? 7 : 0;
        break;
    // rect is the output: the menu opens with its top left corner on the point, at the size that
    // the size message stored.
    case kTbMenuPopUpMsg:
        *rect = TbRect { point.v, point.h, int16_t(point.v + menu->height), int16_t(point.h + menu->width) };
        break;
    }
}

TEST_F(MenusTest, CustomDefinitionMeasuresDrawsAndChooses)
{
    // The vector is global, so messages left by an earlier run would spoil the comparison at the
    // end.
    gMessages.clear();
    TbMenu* m = Make(9);
    TbMenuSetDefinition(m, SquareDefinition);
    TbMenuMeasure(m);
    EXPECT_EQ(m->width, 30);
    EXPECT_EQ(m->height, 20);
    porttest::ScopedPort sp(60, 40);
    TbMenuDraw(m, TbRect { 5, 5, 25, 35 }, 0);
    EXPECT_EQ(sp.at(5, 5), 0x000000u);
    // at takes the column first. The rectangle covers columns 5 to 34 and rows 5 to 24, as right
    // and bottom lie outside, so this is the last painted pixel and the next check is the first
    // one beyond it.
    EXPECT_EQ(sp.at(34, 24), 0x000000u);
    EXPECT_EQ(sp.at(35, 24), 0xFFFFFFu);
    EXPECT_EQ(TbMenuChoose(m, TbRect { 5, 5, 25, 35 }, TbPoint { 10, 10 }, 0), 7);
    TbMenuDraw(m, TbRect { 5, 5, 25, 35 }, 2);
    // Each call sends exactly one message. Drawing with a marked item sends the marked message in
    // place of the plain one, not after it.
    EXPECT_EQ((std::vector<int16_t> { kTbMenuSizeMsg, kTbMenuDrawMsg, kTbMenuChooseMsg, kTbMenuDrawMarkedMsg }),
        gMessages);
}

TEST_F(MenusTest, MenuList)
{
    TbMenu* a = Make(10);
    TbMenu* b = Make(20);
    TbMenu* c = Make(30);
    // The second argument is the id of the menu to insert before; 0 means the end. Putting b
    // before id 30 gives the order a, b, c.
    TbMenuInsert(a, 0);
    TbMenuInsert(c, 0);
    TbMenuInsert(b, 30);
    TbMenuInsert(a, 0); // already there
    EXPECT_EQ(TbMenuAtIndex(1), a);
    EXPECT_EQ(TbMenuAtIndex(2), b);
    EXPECT_EQ(TbMenuAtIndex(3), c);
    EXPECT_EQ(TbMenuAtIndex(4), nullptr);
    EXPECT_EQ(TbMenuAtIndex(0), nullptr);
    EXPECT_EQ(TbMenuFindById(20), b);
    // Removing only unlists the menu. b still exists, and TearDown disposes of it.
    TbMenuRemove(20);
    EXPECT_EQ(TbMenuFindById(20), nullptr);
    EXPECT_EQ(TbMenuAtIndex(2), c);
    // Disposing a listed menu takes it out of the list: no dangling entry.
    TbMenuDispose(c);
    // TearDown would otherwise dispose of c again. The search compares only the pointer's value.
    made_.erase(std::find(made_.begin(), made_.end(), c));
    EXPECT_EQ(TbMenuFindById(30), nullptr);
    EXPECT_EQ(TbMenuAtIndex(2), nullptr);
}

// Several lists, one current: each holds its own menus; a copy holds the current
// list's; a disposed menu leaves every list; a disposed list is never current.
TEST_F(MenusTest, MenuListsHoldTheirOwnMenus)
{
    TbMenu* a = Make(10);
    TbMenu* b = Make(20, "One");
    TbMenuList* base = TbMenuBarGetCurrent();
    TbMenuList* first = TbMenuListNew();
    TbMenuList* second = TbMenuListNew();
    TbMenuBarSetCurrent(first);
    TbMenuInsert(a, 0);
    // Submenus are held apart from the bar's own menus, which is why the count of first is 1
    // further down although it holds both a and b.
    TbMenuInsertSubmenu(b);
    // Must come before the switch to second, since it copies whichever list is current.
    TbMenuList* copy = TbMenuBarCopy();
    TbMenuBarSetCurrent(second);
    TbMenuInsert(b, 0);
    EXPECT_EQ(TbMenuAtIndex(1), b);
    EXPECT_EQ(TbMenuFindSubmenu(20), nullptr);
    {
        // Makes copy current for this block only; leaving the scope puts the earlier list back.
        TbMenuListSwap swap(copy);
        EXPECT_EQ(TbMenuAtIndex(1), a);
        EXPECT_EQ(TbMenuFindSubmenu(20), b) << "the copy has the submenus too";
    }
    EXPECT_EQ(TbMenuBarGetCurrent(), second) << "the swap put the list back";
    EXPECT_EQ(TbMenuListCount(first), 1);
    EXPECT_EQ(TbMenuListCount(base), 0);

    TbMenuDispose(a);
    made_.erase(std::find(made_.begin(), made_.end(), a));
    EXPECT_EQ(TbMenuListCount(first), 0) << "a disposed menu leaves every list";
    EXPECT_EQ(TbMenuListCount(copy), 0);

    // second is the current list at this point, so its disposal has to leave another one in its
    // place.
    TbMenuListDispose(second);
    EXPECT_EQ(TbMenuBarGetCurrent(), base) << "the layer's own list stands in";
    // Takes a pointer whose list may already be gone, so it must be answered without reading
    // through it.
    EXPECT_FALSE(TbMenuListIsLive(second));
    TbMenuBarSetCurrent(first);
    TbMenuListDispose(copy);
    TbMenuBarSetCurrent(copy);
    EXPECT_EQ(TbMenuBarGetCurrent(), first) << "a disposed list is refused";
    TbMenuListDispose(base);
    EXPECT_TRUE(TbMenuListIsLive(base)) << "the layer's own list stays";
    TbMenuBarSetCurrent(nullptr);
    TbMenuListDispose(first);

    TbOrd545(b, 1, 7);
    // The menu has a single item, so item 9 is ignored and the call leaves no trace.
    TbOrd545(b, 9, 7);
    EXPECT_EQ(b->items[0].ord545, 7);
    EXPECT_EQ(b->items[0].text, "One") << "recorded, nothing else changed";
}

TEST_F(MenusTest, ScriptedPopUps)
{
    TbMenu* m = Make(300, "One;(Two;Three");
    // The count runs on across tests, so only the difference from here is compared.
    const uint32_t before = TbMenuPopUpCount();
    EXPECT_EQ(TbMenuPopUpTrack(m, 100, 100, 1), 0) << "nothing scripted: dismissed";

    TbMenuPopUpScriptItem(3);
    // The result packs the menu id in the high 16 bits and the item in the low ones: 300 * 65536 +
    // 3 = 19660803.
    EXPECT_EQ(TbMenuPopUpTrack(m, 100, 100, 1), 300 * 65536 + 3);
    EXPECT_EQ(TbMenuPopUpTrack(m, 100, 100, 1), 0) << "a script answers once";

    TbMenuPopUpScriptItem(2);
    EXPECT_EQ(TbMenuPopUpTrack(m, 100, 100, 1), 0) << "a disabled item";
    TbMenuPopUpScriptItem(4);
    EXPECT_EQ(TbMenuPopUpTrack(m, 100, 100, 1), 0) << "past the last item";

    // A click: item 1 opens on the point, so one line further down is item 2 (disabled)
    // and two lines down item 3.
    const TbRect savedDesk = TbDesktopRect();
    // A desktop of known size with room on all sides keeps the pop-up where it was asked for; on a
    // small one it would be shifted and the points below would hit other rows.
    TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    const int16_t line = TbMenuStandardLineHeight();
    // The menu's top is at 100, so item 3 starts at 100 + 2 * line, and this point is one pixel
    // inside it.
    TbMenuPopUpScriptPoint(TbPoint { int16_t(101 + 2 * line), 110 });
    EXPECT_EQ(TbMenuPopUpTrack(m, 100, 100, 1), 300 * 65536 + 3);
    TbMenuPopUpScriptPoint(TbPoint { 50, 50 });
    EXPECT_EQ(TbMenuPopUpTrack(m, 100, 100, 1), 0) << "a click outside";
    TbDesktopSetRect(savedDesk);

    TbMenuItemDisable(m, 0);
    TbMenuPopUpScriptItem(1);
    EXPECT_EQ(TbMenuPopUpTrack(m, 100, 100, 1), 0) << "a disabled menu";
    // Every call to track counts, dismissed and refused ones included: two answers with an item
    // and six with 0.
    EXPECT_EQ(TbMenuPopUpCount() - before, 8u);
}

TEST_F(MenusTest, PopUpRectStaysOnTheScreen)
{
    const TbRect savedDesk = TbDesktopRect();
    TbDesktopSetRect(TbRect { 0, 0, 400, 600 });
    TbMenu* m = Make(1, "A;B;C;D");
    TbMenuMeasure(m);
    const int16_t line = TbMenuStandardLineHeight();
    const TbRect r = TbMenuPopUpRect(m, TbPoint { 100, 50 }, 3);
    EXPECT_EQ(r.top, 100 - 2 * line) << "item 3 lies on the point";
    EXPECT_EQ(r.bottom - r.top, m->height);
    // The point is the desktop's last pixel. A menu opened there would run off both edges, so it
    // is moved up and left until its bottom and right meet them.
    const TbRect corner = TbMenuPopUpRect(m, TbPoint { 399, 599 }, 1);
    EXPECT_EQ(corner.bottom, 400);
    EXPECT_EQ(corner.right, 600);
    TbDesktopSetRect(savedDesk);
}


// A 'MENU' resource as stored: the header, the title, the items, the end mark.
std::vector<uint8_t> MenuBytes(uint32_t flags, const std::vector<std::pair<std::string, uint8_t>>& items)
{
    // Fourteen bytes come before the title. The first two are the id, high byte first, so 0x01
    // 0x00 is 256; the last four, added below, are the enable flags.
    std::vector<uint8_t> b = { 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(flags >> shift));
    b.push_back(4);
    for (char c : std::string("Edit"))
        b.push_back(uint8_t(c));
    for (const auto& [text, key] : items) {
        b.push_back(uint8_t(text.size()));
        b.insert(b.end(), text.begin(), text.end());
        // Four bytes follow each text: icon, key, mark and style.
        b.insert(b.end(), { 0, key, 0, 0 });
    }
    // A length of zero ends the items, so an item in this list cannot have an empty text.
    b.push_back(0);
    return b;
}

TEST_F(MenusTest, MenuResourcesAndDamagedOnes)
{
    // Bit 0 the menu, bit n item n.
    const std::vector<uint8_t> bytes = MenuBytes(0b1011, { { "Cut", 'X' }, { "Copy", 'C' }, { "-", 0 } });
    TbMenu* menu = TbMenuFromResourceBytes(bytes.data(), int32_t(bytes.size()));
    ASSERT_NE(menu, nullptr);
    // The fixture takes over the menu, as it does for those from Make.
    made_.push_back(menu);
    EXPECT_EQ(menu->id, 256);
    EXPECT_EQ(menu->title, "Edit");
    ASSERT_EQ(TbMenuItemCount(menu), 3);
    EXPECT_EQ(TextOf(menu, 2), "Copy");
    EXPECT_EQ(TbMenuItemGetKey(menu, 1), 'X');
    // 0b1011 has bits 0, 1 and 3 set: the menu and items 1 and 3 are enabled. Bit 2 is clear, so
    // Copy is disabled.
    EXPECT_TRUE(TbMenuItemIsEnabled(menu, 1));
    EXPECT_FALSE(TbMenuItemIsEnabled(menu, 2));
    EXPECT_TRUE(TbMenuItemIsEnabled(menu, 3));

    // Every cut of the bytes, and a length past the end, is refused, never read past.
    for (size_t n = 0; n < bytes.size(); ++n) {
        // A fresh vector of exactly n bytes, not a shorter length over the full data, lets a
        // memory checker notice a read past the cut.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(TbMenuFromResourceBytes(cut.data(), int32_t(cut.size())), nullptr) << n;
    }
    std::vector<uint8_t> overlong = bytes;
    // The header takes 14 bytes and the title 5 with its length, so the first item's length is at
    // 19. Only 24 bytes are left from there, far fewer than 200.
    overlong[14 + 5] = 200; // the first item's length
    EXPECT_EQ(TbMenuFromResourceBytes(overlong.data(), int32_t(overlong.size())), nullptr);
}

TEST_F(MenusTest, CommandKeysOfTheBarThenOfItsSubmenus)
{
    TbMenu* file = Make(10, "New/N;(Open/O;Quit/q");
    // Again shares the key N with New in the bar, so that the order of the search can be seen.
    TbMenu* sub = Make(20, "Find/F;Again/N");
    TbMenu* hidden = Make(30, "Hidden/H");
    TbMenuInsert(file, 0);
    TbMenuInsertSubmenu(sub);
    // The result packs id and item as a pop-up's does: 10 << 16 | 1 is 655361.
    EXPECT_EQ(TbMenuKey('n'), 10 << 16 | 1) << "either case; the bar first";
    EXPECT_EQ(TbMenuKey('O'), 0) << "a disabled item";
    EXPECT_EQ(TbMenuKey('Q'), 10 << 16 | 3);
    EXPECT_EQ(TbMenuKey('f'), 20 << 16 | 1);
    EXPECT_EQ(TbMenuKey('H'), 0) << "a menu not in the bar";
    EXPECT_EQ(TbMenuFindSubmenu(20), sub);
    TbMenuItemDisable(file, 0);
    // With file disabled the search goes on to the submenus and finds Again, item 2 of menu 20.
    EXPECT_EQ(TbMenuKey('N'), 20 << 16 | 2) << "a disabled menu offers none";
    // Clearing empties both the bar and the submenus but disposes of no menu; the fixture still
    // owns them.
    TbMenuBarClear();
    EXPECT_EQ(TbMenuKey('f'), 0);
    EXPECT_EQ(TbMenuFindSubmenu(20), nullptr);
    (void)hidden;
}

// The pop-up the native tracker shows for a menu: its items' texts in the native set
// with their keys, their states and submenus, each entry named by its menu command.
TEST_F(MenusTest, TheNativePopUpMirrorsTheMenuAndNamesItsCommands)
{
    // The hex escape takes every hex digit that follows it. The ';' ends it here; a letter from a
    // to f in its place would be swallowed.
    TbMenu* edit = Make(1500, "Undo/Z;(Redo;(-;Caf\x8E;Paste Special");
    TbMenu* special = Make(151, "As Text;As Picture");
    TbMenuItemCheck(edit, 1, true);
    // The key makes item 5 a submenu item and the mark names menu 151. That menu also has to be
    // inserted as a submenu below, so that it can be found by its id.
    TbMenuItemSetKey(edit, 5, kTbMenuKeySubmenu);
    TbMenuItemSetMark(edit, 5, 151);
    TbMenuInsert(edit, 0);
    TbMenuInsertSubmenu(special);

    host::HMENU popup = TbMenuMakeNative(edit);
    ASSERT_NE(nullptr, popup);
    ASSERT_EQ(5, host::GetMenuItemCount(popup));
    struct Row {
        std::string text;
        uint32_t type, state;
        bool submenu;
    };
    // A command key becomes a tab and "Ctrl+" after the text. The separator is expected without
    // the grey state, though '(' disabled its item.
    const Row rows[] = {
        { "Undo\tCtrl+Z", host::kMftString, host::kMfsChecked, false },
        { "Redo", host::kMftString, host::kMfsGrayed, false },
        { "", host::kMftSeparator, 0, false },
        { "Caf\xE9", host::kMftString, 0, false }, // Mac Roman 0x8E is e acute
        { "Paste Special", host::kMftString, 0, true },
    };
    for (uint32_t i = 0; i < 5; ++i) {
        host::MenuItemInfo info;
        info.mask = host::kMiimType | host::kMiimState | host::kMiimId | host::kMiimSubmenu;
        ASSERT_TRUE(host::GetMenuItemInfo(popup, i, true, info));
        // Command ids pack menu and item like the tracker's result, counting items from 1: the
        // first entry is 1500 << 16 | 1, or 98304001.
        EXPECT_EQ(uint32_t(1500 << 16 | (i + 1)), info.id) << i;
        // Only the separator bit is compared, so a text entry passes because kMftString is 0.
        EXPECT_EQ(rows[i].type, info.type & host::kMftSeparator) << i;
        if (rows[i].type != host::kMftSeparator) {
            EXPECT_EQ(rows[i].text, info.text) << i;
        }
        EXPECT_EQ(rows[i].state, info.state & (host::kMfsGrayed | host::kMfsChecked)) << i;
        EXPECT_EQ(rows[i].submenu, info.submenu != nullptr) << i;
        if (info.submenu != nullptr) {
            host::MenuItemInfo first;
            first.mask = host::kMiimType | host::kMiimId;
            ASSERT_TRUE(host::GetMenuItemInfo(info.submenu, 1, true, first));
            EXPECT_EQ("As Picture", first.text);
            EXPECT_EQ(uint32_t(151 << 16 | 2), first.id);
        }
    }
    EXPECT_TRUE(host::DestroyMenu(popup));

    // A disabled menu greys every entry.
    TbMenuItemDisable(edit, 0);
    popup = TbMenuMakeNative(edit);
    host::MenuItemInfo info;
    info.mask = host::kMiimState | host::kMiimSubmenu;
    ASSERT_TRUE(host::GetMenuItemInfo(popup, 0, true, info));
    EXPECT_NE(0u, info.state & host::kMfsGrayed);
    host::DestroyMenu(popup);
    EXPECT_EQ(nullptr, TbMenuMakeNative(nullptr));
}

// An item marked as having a small icon shows icon n of the small-icon list before its
// text, in the standard definition and in the native pop-up; rows grow to hold it.
TEST_F(MenusTest, SmallIconsStandBeforeTheirItemsTexts)
{
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "icons.rsrc").string();
    TbResFileCreateByName(path);
    const int16_t file = TbResFileOpenByName(path);
    ASSERT_GT(file, 0);
    // Three icons: 0 and 1 empty, 2 a filled 8 by 8 square at the top left.
    Handle list = TbHandleNewZeroed(3 * 32);
    // An icon is 16 rows of two bytes, 32 in all, so icon 2 starts at byte 64. Setting the first
    // byte of a row fills its left eight pixels.
    for (int row = 0; row < 8; ++row)
        (*list)[2 * 32 + 2 * row] = char(0xFF);
    TbResourceAdd(list, "SICN"_os, kTbMenuSmallIconList, nullptr);

    TbMenu* plain = Make(7, "Alpha;Beta");
    TbMenu* iconic = Make(8, "Alpha;Beta");
    // The key marks the item as having a small icon; the icon number is then an index into the
    // list, counted from 0.
    TbMenuItemSetKey(iconic, 2, kTbMenuKeySmallIcon);
    TbMenuItemSetIcon(iconic, 2, 2);
    TbMenuMeasure(plain);
    TbMenuMeasure(iconic);
    EXPECT_GT(iconic->width, plain->width) << "room for the icon";
    EXPECT_GE(iconic->height, 2 * 16) << "rows as high as the icons";

    porttest::ScopedPort sp(240, 80);
    const TbRect r { 0, 0, iconic->height, iconic->width };
    TbMenuDraw(iconic, r, 0);
    // Both rows have the same height, so half the menu's height is the height of a row and also
    // the top of the second.
    const int16_t row = int16_t(iconic->height / 2);
    // The 16-pixel icon is centred in its row, which matters when the line is higher than the
    // icon.
    const int16_t iconTop = int16_t(row + (row - 16) / 2);
    EXPECT_EQ(porttest::CountOther(sp.port(), TbRect { iconTop, kTbMenuTextMargin, int16_t(iconTop + 8),
                                                       int16_t(kTbMenuTextMargin + 8) }, 0xFFFFFF), 64)
        << "the square, in the item's colour";
    // Nine columns, the icon's empty right half and one more, must stay blank in the second row.
    // The same columns of the first row hold text, as checked next.
    EXPECT_EQ(porttest::CountOther(sp.port(), TbRect { row, int16_t(kTbMenuTextMargin + 8), int16_t(row + row),
                                                       int16_t(kTbMenuTextMargin + 17) }, 0xFFFFFF), 0)
        << "the text begins after the icon";
    EXPECT_GT(porttest::CountOther(sp.port(), TbRect { 0, int16_t(kTbMenuTextMargin + 8), row,
                                                       int16_t(kTbMenuTextMargin + 17) }, 0xFFFFFF), 0)
        << "an item without an icon begins at the margin";

    host::HMENU popup = TbMenuMakeNative(iconic);
    ASSERT_NE(popup, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        host::MenuItemInfo info;
        info.mask = host::kMiimType | host::kMiimSmallIcon;
        ASSERT_TRUE(host::GetMenuItemInfo(popup, i, true, info));
        EXPECT_EQ(info.hasSmallIcon, i == 1) << i;
        if (info.hasSmallIcon) {
            // Each native icon row is a 16-bit value with the leftmost pixel in the highest bit:
            // 0xFF00 is the filled left half, and row 8 is the first one below the square.
            EXPECT_EQ(info.smallIcon[0], 0xFF00);
            EXPECT_EQ(info.smallIcon[8], 0);
        }
    }
    host::DestroyMenu(popup);
    // An icon past the list's end: no icon.
    TbMenuItemSetIcon(iconic, 2, 9);
    popup = TbMenuMakeNative(iconic);
    host::MenuItemInfo info;
    info.mask = host::kMiimType | host::kMiimSmallIcon;
    ASSERT_TRUE(host::GetMenuItemInfo(popup, 1, true, info));
    EXPECT_FALSE(info.hasSmallIcon);
    host::DestroyMenu(popup);
    // Closed last, because the icons come from this file while the menus are measured, drawn and
    // turned into native ones.
    TbResFileClose(file);
}

} // namespace
