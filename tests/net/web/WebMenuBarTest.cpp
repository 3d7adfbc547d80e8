// The menu-bar page of a web context over menu bars stored in the structure as it
// stores them, with the methods and groups of a real security manager.
#include "net/web/WebMenuBar.h"

#include "app/ProcessLaunch.h"
#include "app/VSecurityManager.h"
#include "forms/lists/ProcessMenuBars.h"
#include "net/web/WebSettings.h"

#include "tests/forms/lists/StoredMenuBars.h"
#include "tests/net/web/MethodsFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using menutest::Item;
using menutest::Menu;

// Counts matches that may overlap, as the search resumes one character after each hit: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Stores one bar of seven menus and lets the process run as Ann. The first menu has one item for
// each reason to be closed, next to items that are open.
class WebMenuBarTest : public webtest::MethodsFixture {
protected:
    void SetUp() override
    {
        MethodsFixture::SetUp();
        // A fatal failure in the base only leaves the base's SetUp, so it has to be looked for
        // here.
        if (HasFatalFailure())
            return;
        // A password system: a method of a group the user is not in is closed to it.
        Users().AddUser(0, "Designer", "d");
        // Users are numbered in the order they are added: Designer 1, Ann 2, Bob 3. The group
        // below and GetToken use these numbers.
        Users().AddUser(0, "Ann", "x");
        Users().AddUser(0, "Bob", "y");
        staff = Users().AddGroup(0, "Staff", { 3 });
        ASSERT_EQ(Users().Save(), noErr);
        // The process runs as Ann, who is not in Staff.
        const std::string password = "x";
        VSecurityToken* ann = TheSecurityManager()->GetToken(2, &password);
        ASSERT_NE(ann, nullptr);
        taskuser* me = CurrentTaskUser();
        ASSERT_NE(me, nullptr);
        // The process's own token is kept, not released, so that TearDown can put it back.
        saved = me->securityToken;
        me->securityToken = static_cast<IRefCountable*>(ann);
        // Both methods return their own name; they differ in the access group, which is Staff for
        // "Secret" and 0 for "Open".
        for (const char* name : { "Open", "Secret" }) {
            TokenLineBuilder b;
            b.Parameter(0).Kind(kTokAssign).Alpha(name);
            Add(name, { b.Take() }, 0, std::string(name) == "Secret" ? staff : int16_t(0));
        }

        Menu file { "File <1>", {} };
        file.items.push_back(Item { "Open", "Open" });
        file.items.push_back(Item { "Secret", "Secret" });
        // The method is one Ann may run, so the cleared flags alone close this item.
        Item off { "Off", "Open" };
        off.flags = 0;
        file.items.push_back(off);
        Item grouped { "Grouped", "Open" };
        // Here too the method is open to Ann; the group on the item itself closes it.
        grouped.access = staff;
        file.items.push_back(grouped);
        file.items.push_back(Item { "Missing", "NoSuchMethod" });
        Item fresh { "Fresh", "Open" };
        fresh.flags = kStoredItemEnabled | kStoredItemNewProcess;
        file.items.push_back(fresh);
        std::vector<std::pair<int16_t, Menu>> menus = { { 300, file } };
        std::vector<int16_t> seven = { 300 };
        // Menus 301 to 306 bring the bar to seven, more than one row of the page holds.
        for (int16_t k = 1; k < 7; ++k) {
            menus.push_back({ int16_t(300 + k), Menu { "M" + std::to_string(k), { Item { "i", "Open" } } } });
            seven.push_back(int16_t(300 + k));
        }
        menutest::PutStoredBars({ { seven } }, menus);
        // Loading reads the stored bars, so it has to follow PutStoredBars.
        ASSERT_EQ(LoadStructureMenuBars(), noErr);
    }
    void TearDown() override
    {
        if (taskuser* me = CurrentTaskUser(); me && me->securityToken != saved) {
            // Ann's token is released before the slot is overwritten, because nothing else in the
            // fixture refers to it.
            if (me->securityToken)
                me->securityToken->Release();
            me->securityToken = saved;
        }
        ReleaseStructureMenuBars();
        MethodsFixture::TearDown();
    }
    int16_t staff = 0;
    IRefCountable* saved = nullptr;
};

TEST_F(WebMenuBarTest, ThePageLinksWhatTheUserMayChoose)
{
    std::string page;
    ASSERT_TRUE(MenuBarPageText(1, "12.3", page));
    // Seven menus: a row of five, then a row of two.
    EXPECT_EQ(Count(page, "BGCOLOR=\"#CCCCCC\">"), 2u) << page;
    // The cells of a row share its width: five at 20%, then two at 50%.
    EXPECT_EQ(Count(page, "<TD NOWRAP WIDTH=\"20%\" HEIGHT=\"20\""), 5u) << page;
    EXPECT_EQ(Count(page, "<TD NOWRAP WIDTH=\"50%\" HEIGHT=\"20\""), 2u) << page;
    EXPECT_NE(page.find("<TITLE>Menu Bar 1</TITLE>\r\n"), std::string::npos);
    // The menu's title is "File <1>"; its angle brackets have to arrive as character references,
    // or the browser would read a tag.
    EXPECT_NE(page.find("&nbsp;File &#60;1&#62;&nbsp;&nbsp;&nbsp;"), std::string::npos) << page;
    EXPECT_NE(page.find("<A Href=\"/7Qmenu/1-1-1/%23%2312.3\">Open</A>"), std::string::npos) << page;
    // An item with the new process flag links straight to its method and opens another window, in
    // place of a bar-menu-item address.
    EXPECT_NE(page.find("<A Href=\"/7QMETHOD/Open\" Target=\"_blank\">Fresh</A>"), std::string::npos) << page;
    // Whatever closes an item, it looks the same: grey text without a link.
    for (const char* closed : { "Secret", "Off", "Grouped", "Missing" })
        EXPECT_NE(page.find(std::string("<FONT COLOR=\"#777777\"><B>&nbsp;</B>") + closed + "   </FONT>"),
                  std::string::npos)
            << closed << "\n"
            << page;
    // The ending is 20 characters long: 9 for each closing tag with its line end, and 2 for the
    // empty line.
    EXPECT_EQ(page.substr(page.size() - 20), "</BODY>\r\n</HTML>\r\n\r\n");

    // A context that keeps itself out of links gets relative ones.
    m_web->relativeLinks = 1;
    ASSERT_TRUE(MenuBarPageText(1, "12.3", page));
    m_web->relativeLinks = 0;
    // The relative link has neither the leading slash nor the context at its end.
    EXPECT_NE(page.find("<A Href=\"7Qmenu/1-1-1\">Open</A>"), std::string::npos) << page;

    // Bars count from 1 and one is stored, so both 2 and 0 are out of range.
    EXPECT_FALSE(MenuBarPageText(2, "12.3", page));
    EXPECT_FALSE(MenuBarPageText(0, "12.3", page));
}

// A browser can ask for any address, so choosing has to apply the same rules as the page, whether
// or not a link was shown.
TEST_F(WebMenuBarTest, OnlyALinkedItemCanBeChosen)
{
    // The menu has six items and the bar seven menus, so 1-1-9 and 1-8-1 name nothing. The last
    // rows cover a missing part, trailing text, a sign, and a number too large for 32 bits. The
    // method is compared only where an item is chosen.
    struct Case {
        const char* path;
        bool chosen;
        const char* method;
    } cases[] = {
        { "/7Qmenu/1-1-1", true, "Open" },
        { "/7QMENU/1-1-1/%23%2312.3", true, "Open" },
        { "/7Qmenu/1-1-2", false, "" }, // its method's group
        { "/7Qmenu/1-1-3", false, "" }, // disabled
        { "/7Qmenu/1-1-4", false, "" }, // its own group
        { "/7Qmenu/1-1-5", false, "" }, // no such method
        { "/7Qmenu/1-1-9", false, "" },
        { "/7Qmenu/1-8-1", false, "" },
        { "/7Qmenu/2-1-1", false, "" },
        { "/7Qmenu/1-1", false, "" },
        { "/7Qmenu/1-1-1x", false, "" },
        { "/7Qmenu/-1-1-1", false, "" },
        { "/7Qmenu/99999999999-1-1", false, "" },
    };
    for (const Case& c : cases) {
        ChosenMenuItem chosen;
        EXPECT_EQ(ChooseMenuItem(c.path, chosen), c.chosen) << c.path;
        if (c.chosen) {
            EXPECT_EQ(chosen.method, c.method) << c.path;
        }
    }
}

} // namespace
