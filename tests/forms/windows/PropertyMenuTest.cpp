// The property pop-up menu of an item view over the program's shipped menus and texts:
// the submenus an item text opens, the choice and its kind as each submenu answers it,
// the formats submenu by property kind, and the menus of the bar left alone.
#include "tests/forms/windows/DescriptionFixture.h"

#include "forms/services/FormRuntimeServices.h"
#include "forms/windows/PropertyMenu.h"
#include "framework/core/VMemoryMgr.h"
#include "language/code/CodeWords.h"
#include "toolbox/Fonts.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace descfix;

// The item list most tests share. Tests with items of their own use 30101 and 30102, so this one
// stays as it is.
constexpr int16_t kItemList = 30100;

// Builds the bytes of a string-list resource: a 16-bit count, then each string behind its length
// byte. { "Plain" } becomes the count 1, a 5 and five letters. The length has one byte, so a
// string may have at most 255 characters.
Bytes StringList(const std::vector<std::string>& strings)
{
    Bytes b;
    Put16(b, int(strings.size()));
    for (const std::string& s : strings) {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    return b;
}

// An item view whose PrepareMenu hook is the test's.
class MenuView : public AView {
public:
    MenuView() : AView("AMenuTestView", "uItm"_os) {}
    void PrepareMenu() override
    {
        // Notes that the handler was already attached when the hook ran, which the first test
        // checks.
        prepared = fPropertyMenu != nullptr;
        // Tests without a hook leave prepare empty, and calling an empty std::function would
        // throw.
        if (prepare && fPropertyMenu)
            prepare(*static_cast<APropertyMenuHandler*>(fPropertyMenu));
    }
    std::function<void(APropertyMenuHandler&)> prepare;
    bool prepared = false;
};

class PropertyMenuTest : public DescriptionFixture {
protected:
    void SetUp() override
    {
        DescriptionFixture::SetUp();
        // Remembered before the call below, so that TearDown destroys the memory manager only if
        // this fixture made it.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
            const std::string path = (testsupport::ShareDir() / file).string();
            const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
            ASSERT_GT(ref, 0) << path << " is not built";
            files_.push_back(ref);
        }
        // The order matters: the tests address the items by position, for example item 6 for the
        // formats.
        Open({ { "STR#"_os, kItemList, "items",
                 StringList({ "Plain", ">Font", ">Size", ">Choices", ">Style", ">Formats", ">Commands" }) } });
        window_ = NewWindow(TbRect { 100, 100, 400, 500 }, true);
        ASSERT_NE(window_, nullptr);
        // The size dialog is a global hook that one test replaces; the earlier one is kept for
        // TearDown.
        savedSize_ = TheFormRuntimeServices().ChooseAnotherSize;
        TbMenuPopUpScriptClear();
    }
    void TearDown() override
    {
        TbMenuPopUpScriptClear();
        // The replacement refers to locals of the test that set it, so it must be gone once that
        // test has ended.
        TheFormRuntimeServices().ChooseAnotherSize = savedSize_;
        DescriptionFixture::TearDown();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    // Runs the whole pop-up without a mouse: the script set before the call decides what is
    // chosen, and with no script nothing is. kind receives the type of the answer, and text, which
    // may be null, the chosen text.
    int32_t PopUp(MenuView& view, int16_t* kind, std::string* text = nullptr, int16_t list = kItemList)
    {
        PortSetter port(&window_->port);
        return view.PopUpPropertyMenu(TbPoint { 20, 30 }, list, kind, text);
    }
    static std::string Text(const TbMenu* menu, int16_t item)
    {
        Str255 t = {};
        TbMenuItemGetText(menu, item, t);
        return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
    }

    TbWindow* window_ = nullptr;
    bool madeMemory_ = false;
    std::function<int16_t(int16_t)> savedSize_;
};

TEST_F(PropertyMenuTest, TheItemTextsOpenTheirSubmenusWithoutTheirFirstCharacter)
{
    MenuView view;
    std::vector<std::string> shown;
    // The command key and the mark of each item. In the Menu Manager's convention a key of 27 says
    // that the item has a submenu, and the mark then holds that submenu's id and not a check mark.
    std::vector<std::pair<uint8_t, uint8_t>> hung;
    // The menus are examined inside the hook, after they are built and while the pop-up still has
    // them.
    view.prepare = [&](APropertyMenuHandler& h) {
        for (int16_t i = 1; i <= TbMenuItemCount(h.MainMenu()); ++i) {
            shown.push_back(Text(h.MainMenu(), i));
            hung.emplace_back(TbMenuItemGetKey(h.MainMenu(), i), TbMenuItemGetMark(h.MainMenu(), i));
        }
        ASSERT_NE(h.fFontMenu, nullptr);
        ASSERT_NE(h.fStyleMenu, nullptr);
        // The font names follow the resource's title.
        EXPECT_GT(TbMenuItemCount(h.fFontMenu), 0);
        EXPECT_EQ(Text(h.fStyleMenu, 1), "Bold");
    };
    // A starting value that the call has to overwrite.
    int16_t kind = 9;
    // No script was set, so nothing is chosen: result 0 with the plain kind.
    EXPECT_EQ(PopUp(view, &kind), 0);
    EXPECT_EQ(kind, kPropertyPlain);
    EXPECT_TRUE(view.prepared);
    EXPECT_EQ(shown, (std::vector<std::string> { "Plain", "Font", "Size", "Choices", "Style", "Formats", "Commands" }));
    // The first item has no submenu. The others point to menus 4, 3, 2, 6, 248 and 249, the ids
    // the scripts of the later tests use.
    const std::vector<std::pair<uint8_t, uint8_t>> expected { { 0, 0 },       { 27, 4 },   { 27, 3 },  { 27, 2 },
                                                              { 27, 6 },      { 27, 248 }, { 27, 249 } };
    EXPECT_EQ(hung, expected);
}

TEST_F(PropertyMenuTest, EachSubmenuAnswersItsChoiceWithItsKind)
{
    Str255 fontName = {};
    int16_t fontNumber = 0;
    struct Case {
        const char* what;
        int16_t submenu, item; // submenu 0: an item of the main menu
        // The dialog starts from this size when it can be used: 24 and 10 are passed on as they
        // are, while 200 is replaced by 12.
        int16_t currentSize;
        // Both -1000 and 0 count as a cancel and give result 0 with a kind of its own, so a caller
        // can tell this from a chosen size.
        int16_t sizeAnswer;    // what the size dialog answers
        // Choosing the style that is already marked answers -1; choosing another one answers its
        // item number.
        int16_t markStyle;     // a style item marked by PrepareMenu (0 none)
        int16_t kind;
        // A plain item answers like a menu selection, with the menu's id in the upper 16 bits and
        // the item in the lower. The submenus answer with a bare number, such as 12 for the third
        // size.
        int32_t result;        // -99: the chosen font's number
        int16_t askedSize;     // the size the dialog started from (0: not asked)
    } const cases[] = {
        { "a plain item", 0, 1, 0, 0, 0, kPropertyPlain, (int32_t(kPropertyMenuId) << 16) | 1, 0 },
        { "a size of the menu", 3, 3, 0, 0, 0, kPropertySize, 12, 0 },
        { "another size", 3, 8, 24, 30, 0, kPropertySize, 30, 24 },
        { "another size from no size", 3, 8, 200, 16, 0, kPropertySize, 16, 12 },
        { "another size cancelled", 3, 8, 10, -1000, 0, kPropertyCancelledSize, 0, 10 },
        { "another size of zero", 3, 8, 10, 0, 0, kPropertyCancelledSize, 0, 10 },
        { "a numbered choice", 2, 4, 0, 0, 0, kPropertyChoice, 4, 0 },
        { "a style not marked", 6, 2, 0, 0, 1, kPropertyStyle, 2, 0 },
        { "the marked style", 6, 1, 0, 0, 1, kPropertyStyle, -1, 0 },
        { "a font", 4, 1, 0, 0, 0, kPropertyFont, -99, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays 0 when the dialog is not called, which is what the cases without "another size"
        // expect.
        int16_t asked = 0;
        TheFormRuntimeServices().ChooseAnotherSize = [&](int16_t start) {
            asked = start;
            return c.sizeAnswer;
        };
        MenuView view;
        view.prepare = [&](APropertyMenuHandler& h) {
            h.fCurrentSize = c.currentSize;
            if (c.markStyle)
                TbMenuItemSetMark(h.fStyleMenu, c.markStyle, kTbMenuCheckMark);
            // Which font comes first depends on the fonts present, so its name is noted here and
            // turned into a number after the choice.
            if (h.fFontMenu)
                TbMenuItemGetText(h.fFontMenu, 1, fontName);
        };
        // The main menu is scripted by item alone, a submenu by its id and item.
        if (c.submenu == 0)
            TbMenuPopUpScriptItem(c.item);
        else
            TbMenuPopUpScriptSubmenuItem(c.submenu, c.item);
        int16_t kind = 9;
        const int32_t result = PopUp(view, &kind);
        EXPECT_EQ(kind, c.kind);
        if (c.result == -99) {
            TbFontGetNumberByName(fontName, &fontNumber);
            // An empty name would make the comparison of the font numbers meaningless.
            EXPECT_NE(fontName[0], 0);
            EXPECT_EQ(result, fontNumber);
        } else {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(asked, c.askedSize);
    }
}

TEST_F(PropertyMenuTest, TheFormatsSubmenuFollowsThePropertyKind)
{
    struct Case {
        const char* what;
        uint8_t propertyKind;
        // For a kind with one list, the formats submenu 248 is that list. For kinds 12 and 40 it
        // holds five lists, so the choice is made one level deeper, in 234 for times or 233 for
        // pictures.
        int16_t submenu, item;
        std::string itemTitle; // the main menu's formats item after the build
        bool itemEnabled;
        std::string text;      // the text chosen
    } const cases[] = {
        { "times", 11, 248, 1, "Time Formats", true, "HH:MM:SS" },
        { "pictures", 3, 248, 2, "Picture Formats", true, "Scaled to fit" },
        { "dates", 17, 248, 1, "Date Formats", true, "Short" },
        { "texts", 21, 248, 3, "Text Formats", true, "##/##/####" },
        { "numbers", 27, 248, 2, "Number Formats", true, "##0.00" },
        { "no formats", 5, 248, 1, "Formats", false, "" },
        { "every list: times", 12, 234, 2, "Formats", true, "HH:MM" },
        { "every list: pictures", 40, 233, 1, "Formats", true, "Truncated (centered)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuView view;
        view.prepare = [&](APropertyMenuHandler& h) { h.fPropertyKind = c.propertyKind; };
        TbMenuPopUpScriptSubmenuItem(c.submenu, c.item);
        int16_t kind = 9;
        // Filled in advance to show that a pop-up without a choice empties the text.
        std::string text = "left over";
        const int32_t result = PopUp(view, &kind, &text);
        // An empty expected text marks the kind without formats: its item is disabled, so even a
        // scripted choice in submenu 248 gives nothing.
        if (c.text.empty()) {
            EXPECT_EQ(kind, kPropertyPlain);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(text, "");
        } else {
            EXPECT_EQ(kind, kPropertyListText);
            EXPECT_EQ(result, c.item);
            EXPECT_EQ(text, c.text);
        }
        // The same build, looked at directly.
        APropertyMenuHandler h;
        h.BuildMenu(kItemList);
        // Set after the build and before the preparation, which chooses title, state and lists by
        // it. In the pop-up above, the hook sets it at the same point.
        h.fPropertyKind = c.propertyKind;
        h.PrepareListSubmenu();
        EXPECT_EQ(Text(h.MainMenu(), 6), c.itemTitle);
        EXPECT_EQ(TbMenuItemIsEnabled(h.MainMenu(), 6), c.itemEnabled);
    }
}

TEST_F(PropertyMenuTest, EveryListKindHangsFiveListsUnderTheFormatsSubmenu)
{
    APropertyMenuHandler h;
    h.BuildMenu(kItemList);
    ASSERT_NE(h.fListMenu, nullptr);
    // Twice: the second preparation replaces what the first made.
    h.PrepareListSubmenu();
    // Had the second run added to the first, there would be ten names and not five.
    h.PrepareListSubmenu();
    std::vector<std::string> names;
    std::vector<uint8_t> marks;
    for (int16_t i = 1; i <= TbMenuItemCount(h.fListMenu); ++i) {
        names.push_back(Text(h.fListMenu, i));
        marks.push_back(TbMenuItemGetMark(h.fListMenu, i));
    }
    EXPECT_EQ(names, (std::vector<std::string> { "Number Formats", "Date Formats", "Picture Formats", "Time Formats",
                                                 "Text Formats" }));
    // The marks are the ids of the nested lists, in the order of the names: 233 for pictures and
    // 234 for times, as scripted in the test above.
    EXPECT_EQ(marks, (std::vector<uint8_t> { 231, 232, 233, 234, 235 }));
}

TEST_F(PropertyMenuTest, ACommandOfACategoryAnswersItsNumber)
{
    MenuView view;
    std::string category, command;
    view.prepare = [&](APropertyMenuHandler& h) {
        ASSERT_NE(h.fCategoryMenu, nullptr);
        category = Text(h.fCategoryMenu, 1);
    };
    // Item 1 of submenu 10, which holds commands.
    TbMenuPopUpScriptSubmenuItem(10, 1);
    int16_t kind = 9;
    const int32_t result = PopUp(view, &kind);
    EXPECT_FALSE(category.empty());
    EXPECT_EQ(kind, kPropertyCategory);
    ASSERT_GT(result, 0);
    Str255 name = {};
    // The result is a command number and not a position in the menu, so it must lead to a name.
    CommandName(int16_t(result), name);
    EXPECT_NE(name[0], 0);
}

TEST_F(PropertyMenuTest, ATextEqualToTwoKindStringsTakesTheLaterOne)
{
    // The position in this list is the kind. ">Twin" stands at 2 and at 3, and the later match
    // wins, so the item becomes kind 3.
    Open({ { "STR#"_os, kPropertyKindsList, "kinds", StringList({ ">Font", ">Twin", ">Twin" }) },
           { "STR#"_os, 30101, "twin", StringList({ ">Twin" }) } });
    MenuView view;
    uint8_t mark = 0;
    view.prepare = [&](APropertyMenuHandler& h) { mark = TbMenuItemGetMark(h.MainMenu(), 1); };
    // Kind 3 is the numbered choices, whose submenu is menu 2.
    TbMenuPopUpScriptSubmenuItem(2, 3);
    int16_t kind = 9;
    EXPECT_EQ(PopUp(view, &kind, nullptr, 30101), 3);
    EXPECT_EQ(kind, kPropertyChoice);
    EXPECT_EQ(mark, 2);
}

TEST_F(PropertyMenuTest, AMissingSubmenuResourceLeavesTheItemWithoutOne)
{
    // Without the program's files the submenus' resources are missing; the kinds are
    // the test's own.
    for (int16_t f : files_)
        TbResFileClose(f);
    // The files are closed already, so their numbers are dropped and cannot be used again.
    files_.clear();
    Open({ { "STR#"_os, kPropertyKindsList, "kinds", StringList({ ">Font", ">Size", ">Choices", ">Style" }) },
           { "STR#"_os, 30102, "items", StringList({ ">Font", ">Style", "After" }) } });
    APropertyMenuHandler h;
    h.BuildMenu(30102);
    ASSERT_EQ(TbMenuItemCount(h.MainMenu()), 3);
    for (int16_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // Without its resource an item must not keep the key 27, or it would point to a submenu
        // that does not exist.
        EXPECT_EQ(TbMenuItemGetKey(h.MainMenu(), i), 0);
    }
    // The leading ">" is removed even though no submenu could be attached.
    EXPECT_EQ(Text(h.MainMenu(), 1), "Font");
    EXPECT_EQ(Text(h.MainMenu(), 2), "Style");
    EXPECT_EQ(h.fFontMenu, nullptr);
    EXPECT_EQ(h.fStyleMenu, nullptr);
}

TEST_F(PropertyMenuTest, TheBarsMenusOfTheSubmenusIdsStayInTheBar)
{
    static const uint8_t title[] = { 4, 'F', 'i', 'l', 'e' };
    // Takes id 3 on purpose of the clash: it is also the id of the size submenu that the pop-up
    // inserts.
    TbMenu* bar = TbMenuNew(3, title);
    TbMenuInsert(bar, 0);
    MenuView view;
    TbMenuPopUpScriptSubmenuItem(3, 3);
    int16_t kind = 9;
    // The answer is 12, the third size, so the choice came from the size submenu and not from the
    // bar's menu of the same id, which has no items.
    EXPECT_EQ(PopUp(view, &kind), 12);
    EXPECT_EQ(TbMenuFindById(3), bar);
    // The pop-up takes out its own submenu and main menu when it ends, and removing by id must not
    // catch the bar's menu.
    EXPECT_EQ(TbMenuFindSubmenu(3), nullptr);
    EXPECT_EQ(TbMenuFindById(kPropertyMenuId), nullptr);
    TbMenuDispose(bar);
}

} // namespace
