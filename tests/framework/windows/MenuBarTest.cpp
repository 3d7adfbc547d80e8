// Menu bars: built from 'XMBR' and 'XMNU' resources, shown once, stacked on the main
// window's menu, greyed by their commands, and the window procedure's menu messages.
#include "framework/core/VMemoryMgr.h"
#include "framework/files/VMemResFile.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VMenu.h"
#include "framework/windows/VMenuBar.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "tests/support/InjectedInput.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <cstring>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

VStr<255> Str(const char* text)
{
    VStr<255> s;
    s.FromAnsiCString(text);
    return s;
}

// Writes the lowest bytes of v, highest first: 700 in 2 bytes is 02 BC. The cast to unsigned
// before the shift makes negative numbers come out in two's complement, so -1 gives FF FF.
void Put(std::vector<uint8_t>& b, int64_t v, int bytes)
{
    for (int s = (bytes - 1) * 8; s >= 0; s -= 8)
        b.push_back(uint8_t(uint64_t(v) >> s));
}

// Writes a length byte, the text and zeros up to field bytes in all: "File" in 32 is 1 + 4 + 27.
// The text must be shorter than the field, or the padding count wraps round to a huge number.
void PString(std::vector<uint8_t>& b, const std::string& text, size_t field)
{
    b.push_back(uint8_t(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), field - 1 - text.size(), 0);
}

// A menu of text items, each (title, command).
std::vector<uint8_t> Xmnu(
    const std::string& title, int32_t command, const std::vector<std::pair<std::string, int32_t>>& items)
{
    // The header is 32 + 4 + 2 = 38 bytes, and each item after it takes 32 + 4 + 4 + 4 + 4 = 48,
    // so the two-item "File" menu is 134 bytes long.
    std::vector<uint8_t> b;
    PString(b, title, 32);
    Put(b, command, 4);
    Put(b, int64_t(items.size()), 2);
    for (const auto& [text, id] : items) {
        PString(b, text, 32);
        Put(b, 0, 4);
        Put(b, id, 4);
        b.insert(b.end(), { 'T', 'E', 'X', 'T' });
        Put(b, 0, 4);
    }
    return b;
}

// The count is passed apart from the list, so that a test can write one that does not match the
// ids that follow it.
std::vector<uint8_t> Xmbr(const std::vector<int16_t>& menus, int16_t count)
{
    std::vector<uint8_t> b(64, 0);
    Put(b, count, 2);
    for (int16_t m : menus)
        Put(b, m, 2);
    return b;
}

class Owner : public VView {
public:
    Owner() : VView(nullptr, VRect(0, 0, 400, 300)) { }
    // Menus and bars ask their owner for commands by id, so enabling or deleting one in this
    // manager is what the bar under test reacts to.
    VCommand* FindCommand(int32_t id) override { return commands.GetCommand(id); }
    VCommandMgr commands;
};

std::vector<uint32_t> gPrevious;
// Stands for the window procedure that was there before. The 99 tells a message passed on from one
// the bar answered itself with 0.
intptr_t Previous(intptr_t, uint32_t message, uint64_t, int64_t)
{
    gPrevious.push_back(message);
    return 99;
}

// The true asks by position and not by id, so position 0 is the first title.
uint32_t EntryState(host::HMENU menu, int32_t position)
{
    host::MenuItemInfo info;
    info.mask = host::kMiimState;
    host::GetMenuItemInfo(menu, uint32_t(position), true, info);
    return info.state;
}

class MenuBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The memory manager is global and may already exist; only a fixture that found none takes
        // it down again.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        InitMenuResources();
        image = TbHandleNew(0);
        file = std::make_unique<VMemResFile>(image, true);
        const auto file1 = Xmnu("File", 100, { { "Open", 1 }, { "Close", 2 } });
        const auto edit = Xmnu("Edit", 101, { { "Copy", 3 } });
        file->AddResource("XMNU"_os, 700, nullptr, file1.data(), int32_t(file1.size()));
        file->AddResource("XMNU"_os, 701, nullptr, edit.data(), int32_t(edit.size()));
        const auto bar = Xmbr({ 700, 701 }, 2);
        file->AddResource("XMBR"_os, 128, nullptr, bar.data(), int32_t(bar.size()));
        // Claims three menus but holds two ids, so reading by the count would run past the end.
        const auto tooMany = Xmbr({ 700, 701 }, 3);
        file->AddResource("XMBR"_os, 129, nullptr, tooMany.data(), int32_t(tooMany.size()));
        const auto negative = Xmbr({ 700 }, -1);
        file->AddResource("XMBR"_os, 130, nullptr, negative.data(), int32_t(negative.size()));
        // Shorter than the 64 bytes that come before the count.
        const std::vector<uint8_t> cut(40, 0);
        file->AddResource("XMBR"_os, 131, nullptr, cut.data(), int32_t(cut.size()));
        // Commands 1 to 3 belong to the items, 100 and 101 to the two menu titles themselves.
        for (int32_t id : { 1, 2, 3, 100, 101 })
            owner.commands.NewCommand(id, Str("c"));
        gPrevious.clear();
        StartMenuBars(&Previous);
    }
    void TearDown() override
    {
        StopMenuBars();
        SetMainWindowMenu(nullptr);
        // The file works on the handle, so it has to go before the handle is disposed.
        file.reset();
        TbHandleDispose(image);
        ReleaseMenuResources();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    bool madeMemory_ = false;
    Handle image = nullptr;
    std::unique_ptr<VMemResFile> file;
    Owner owner;
};

} // namespace

TEST_F(MenuBarTest, ABarFromItsResourceShowsOnceAndStacksOnTheMainWindowsMenu)
{
    VMenuBar bar(&owner, file.get(), 128);
    ASSERT_EQ(2, bar.CountMenus());
    EXPECT_EQ(2, bar.CountSecondList());
    EXPECT_FALSE(bar.IsShown());
    host::HMENU before = host::CreateMenu();
    // A menu that was there before any bar; the last removal has to bring exactly this one back.
    SetMainWindowMenu(before);

    bar.Install();
    ASSERT_NE(nullptr, bar.GetNative());
    EXPECT_EQ(bar.GetNative(), GetMainWindowMenu());
    bar.Show(); // again: the entries are not inserted twice
    ASSERT_EQ(2, host::GetMenuItemCount(bar.GetNative()));
    host::MenuItemInfo info;
    info.mask = host::kMiimSubmenu | host::kMiimType;
    host::GetMenuItemInfo(bar.GetNative(), 1, true, info);
    EXPECT_EQ("Edit", info.text);
    // Entry 1 opens the second menu's own native menu, not a copy.
    EXPECT_EQ(bar.GetMenuAt(1)->GetNative(), info.submenu);
    // No state bits at all, so not greyed either: command 100 is enabled.
    EXPECT_EQ(0u, EntryState(bar.GetNative(), 0));

    // A second bar over the first, then both removed: the first menu is back.
    VMenuBar other(&owner, file.get(), 128);
    // Each bar remembers the menu it replaced and puts it back when removed. Bars are therefore
    // removed in the reverse order of installing: other gives way to bar, and bar to before.
    other.Install();
    EXPECT_EQ(other.GetNative(), GetMainWindowMenu());
    other.Remove();
    EXPECT_EQ(bar.GetNative(), GetMainWindowMenu());
    bar.Remove();
    EXPECT_EQ(before, GetMainWindowMenu());
    EXPECT_FALSE(bar.IsShown());
    // Shown again, the native menu is reused.
    host::HMENU native = bar.GetNative();
    bar.Install();
    EXPECT_EQ(native, GetMainWindowMenu());
    EXPECT_EQ(2, host::GetMenuItemCount(native));
    bar.Remove();
    host::DestroyMenu(before);
}

TEST_F(MenuBarTest, DisablingAMenusCommandGreysOnlyThatTitle)
{
    VMenuBar bar(&owner, file.get(), 128);
    bar.Show();
    // The change reaches the bar already shown, with no second Show: entry 1 has 101 as its
    // command and is greyed, entry 0 is untouched.
    owner.commands.GetCommand(101)->SetEnabled(false, true);
    EXPECT_EQ(0u, EntryState(bar.GetNative(), 0));
    EXPECT_NE(0u, EntryState(bar.GetNative(), 1) & host::kMfsGrayed);
    owner.commands.GetCommand(101)->SetEnabled(true, true);
    EXPECT_EQ(0u, EntryState(bar.GetNative(), 1));
    // A command going leaves the bar without it.
    owner.commands.DeleteCommand(100);
    // The bar must have let go of command 100 when it was deleted; a change to the one that is
    // left still greys its title.
    owner.commands.GetCommand(101)->SetEnabled(false, true);
    EXPECT_NE(0u, EntryState(bar.GetNative(), 1) & host::kMfsGrayed);
}

TEST_F(MenuBarTest, DamagedOrMissingResourcesLeaveTheBarEmpty)
{
    // In turn: a count larger than the list, a negative count, data cut off before the count, and
    // an id that no resource has. None of them leaves a half-filled bar.
    for (int16_t id : { 129, 130, 131, 999 }) {
        VMenuBar bar(&owner, file.get(), id);
        EXPECT_EQ(0, bar.CountMenus()) << id;
    }
    VMenuBar none(&owner, nullptr, 128);
    EXPECT_EQ(0, none.CountMenus());
    VMenuBar orphan(nullptr, nullptr, 0);
    // A bar without an owner has nobody to ask or tell, so it answers null and false.
    EXPECT_EQ(nullptr, orphan.FindCommand(1));
    EXPECT_FALSE(orphan.NotifyOwner(nullptr, 5, 0));
    // Commands come from the owner, so a bar without a file and without menus still finds them.
    EXPECT_EQ(owner.commands.GetCommand(3), none.FindCommand(3));
}

TEST_F(MenuBarTest, TheWindowProcedureServesOnlyTheLiveBarsMenus)
{
    // No live bar: everything goes on.
    EXPECT_EQ(99, MenuBarWindowProc(0, kMessageCommand, 5, 0));
    EXPECT_EQ(1u, gPrevious.size());
    gPrevious.clear();

    VMenuBar bar(&owner, file.get(), 128);
    bar.Show();
    VMenu* edit = bar.GetMenuAt(1);
    host::MenuItemInfo info;
    info.mask = host::kMiimId;
    // The native id of "Copy" is read back from the menu, since it is given out when the menu is
    // built and is not the command's id.
    ASSERT_TRUE(host::GetMenuItemInfo(edit->GetNative(), 0, true, info));
    // A choice becomes the bar's pending choice; nothing goes on.
    EXPECT_EQ(0, MenuBarWindowProc(0, kMessageCommand, info.id, 0));
    EXPECT_EQ(edit, bar.GetPendingMenu());
    // Items count from 1, native positions from 0.
    EXPECT_EQ(1, bar.GetPendingItem());
    // System commands and other messages go on.
    EXPECT_EQ(99, MenuBarWindowProc(0, kMessageCommand, 0xF060, 0));
    EXPECT_EQ(99, MenuBarWindowProc(0, kMessageInitMenu, 0, 0));
    EXPECT_EQ(99, MenuBarWindowProc(0, 0x000F, 0, 0));
    // The choice of "Copy" is not in this list: the bar kept it, and only the three others were
    // handed on, in order.
    EXPECT_EQ((std::vector<uint32_t> { kMessageCommand, kMessageInitMenu, 0x000F }), gPrevious);
    gPrevious.clear();

    // The window's menu is no live bar's: menu messages are swallowed.
    host::HMENU foreign = host::CreateMenu();
    SetMainWindowMenu(foreign);
    // Emptied first, so that a swallowed choice which still reached the bar would show up below.
    bar.SetPendingChoice(nullptr, 0);
    for (uint32_t m : std::initializer_list<uint32_t> { kMessageCommand, kMessageDrawItem, kMessageMeasureItem,
             kMessageInitMenu,
             kMessageMenuSelect, kMessageEnterIdle, kMessageEnterMenuLoop })
        EXPECT_EQ(0, MenuBarWindowProc(0, m, info.id, 0)) << m;
    EXPECT_TRUE(gPrevious.empty());
    EXPECT_EQ(nullptr, bar.GetPendingMenu());
    // Even now a message that has nothing to do with menus is passed on.
    EXPECT_EQ(99, MenuBarWindowProc(0, 0x000F, 0, 0));
    // Taken off the window before it is destroyed, so the window never holds a dead menu.
    SetMainWindowMenu(nullptr);
    host::DestroyMenu(foreign);
}

namespace {

uint32_t ScreenPixel(int x, int y)
{
    cairo_surface_t* s = HostDisplayScreenSurface();
    // Pending drawing has to be flushed before the bytes are read directly.
    cairo_surface_flush(s);
    const uint8_t* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
    uint32_t argb;
    // A pixel is one 32-bit word with red above green above blue: 0xFF112233 gives RGB(0x11, 0x22,
    // 0x33). It is copied out rather than read through a cast pointer, which avoids alignment and
    // aliasing trouble.
    std::memcpy(&argb, p, 4);
    return gdi::RGB(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

} // namespace

TEST_F(MenuBarTest, TheBarIsDrawnAlongTheTopOfTheScreenAndATitlePopsItsMenu)
{
    ASSERT_EQ(0, HostDisplayStart(HostDisplayOptions { true, 800, 600 }));
    ASSERT_EQ(0, HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true));
    HostDisplayFlushMessages();
    TbDesktopSetRect(TbRect { 0, 0, 600, 800 });
    VMenuBar bar(&owner, file.get(), 128);
    bar.Install();
    DrawMainMenuBar(HostDisplayScreenSurface());
    const uint32_t menuColour = gdi::GetSysColor(gdi::COLOR_MENU);
    EXPECT_EQ(menuColour, ScreenPixel(700, 10)); // the strip past the titles
    EXPECT_EQ(menuColour, ScreenPixel(2, 2));
    // The first title's text is there.
    int inked = 0;
    for (int x = 6; x < 40; ++x)
        for (int y = 2; y < kTbMenuBarHeight - 2; ++y)
            inked += ScreenPixel(x, y) != menuColour;
    // Only a rough number of pixels that differ from the background, so the check does not hang on
    // the font's exact shapes.
    EXPECT_GT(inked, 10);
    EXPECT_EQ(0, MainMenuBarTitleAt(10, 5));
    EXPECT_EQ(-1, MainMenuBarTitleAt(700, 5));
    EXPECT_EQ(-1, MainMenuBarTitleAt(10, kTbMenuBarHeight + 5));
    int32_t editX = -1;
    // Looks for the first x that belongs to "Edit" instead of fixing it, as the width of "File"
    // depends on the font.
    for (int x = 0; x < 400 && editX < 0; ++x)
        if (MainMenuBarTitleAt(x, 5) == 1)
            editX = x;
    ASSERT_GT(editX, 20);

    // Released over "Copy" of the Edit menu: the bar's pending choice.
    VMenu* edit = bar.GetMenuAt(1);
    // Laid out at the place where the title's pop-up opens, under the bar and at the title's left
    // edge, to learn where the row of "Copy" will be on the screen.
    const std::vector<gdi::RECT> rows = host::LayoutPopupMenu(edit->GetNative(), editX, kTbMenuBarHeight, edit);
    ASSERT_EQ(1u, rows.size());
    const int cx = (rows[0].left + rows[0].right) / 2, cy = (rows[0].top + rows[0].bottom) / 2;
    // The input is queued before the call because tracking runs its own loop and returns only when
    // it is over.
    testsupport::InjectMotion(cx, cy);
    testsupport::InjectButton(SDL_MOUSEBUTTONUP, cx, cy);
    EXPECT_EQ(0, TrackMainMenuBar(editX + 2, 5)) << "a framework bar's choice is its pending choice";
    EXPECT_EQ(edit, bar.GetPendingMenu());
    EXPECT_EQ(1, bar.GetPendingItem());
    // Nothing chosen: no choice.
    bar.SetPendingChoice(nullptr, 0);
    // Nothing may be left in the queue from the first run, or it could choose for the second.
    HostDisplayFlushMessages();
    EXPECT_EQ(0, TrackMainMenuBar(editX + 2, 5));
    EXPECT_EQ(nullptr, bar.GetPendingMenu());
    // A greyed title does not open.
    owner.commands.GetCommand(101)->SetEnabled(false, true);
    // The same release that chose "Copy" above; only the greyed title keeps it from doing so
    // again.
    testsupport::InjectMotion(cx, cy);
    testsupport::InjectButton(SDL_MOUSEBUTTONUP, cx, cy);
    EXPECT_EQ(0, TrackMainMenuBar(editX + 2, 5));
    EXPECT_EQ(nullptr, bar.GetPendingMenu());
    // Clears out whatever input the unopened menu left unread.
    HostDisplayFlushMessages();
    bar.Remove();
    HostDisplayStop();
}

// Without a framework bar the strip draws the toolbox's current menu list: another list
// made current is another bar, and the title the layer highlights is drawn lit.
TEST_F(MenuBarTest, TheStripShowsTheCurrentMenuListAndItsHighlightedTitle)
{
    ASSERT_EQ(0, HostDisplayStart(HostDisplayOptions { true, 800, 600 }));
    ASSERT_EQ(0, HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true));
    HostDisplayFlushMessages();
    TbDesktopSetRect(TbRect { 0, 0, 600, 800 });
    // Titles are Pascal strings again: 6 and the six letters of "Orders", 1 and "X".
    const uint8_t one[] = { 6, 'O', 'r', 'd', 'e', 'r', 's' }, two[] = { 1, 'X' };
    TbMenu* orders = TbMenuNew(2500, one);
    TbMenu* other = TbMenuNew(2501, two);
    TbMenuList* a = TbMenuListNew();
    TbMenuList* b = TbMenuListNew();
    {
        // The swap lasts until the end of the block, so the insertions go into this list and the
        // one before is current again afterwards.
        TbMenuListSwap swap(a);
        TbMenuInsert(orders, 0);
    }
    {
        TbMenuListSwap swap(b);
        TbMenuInsert(other, 0);
        // Inserting before 0 puts a menu at the end, so "Orders" is second here while it is first
        // in the other list.
        TbMenuInsert(orders, 0);
    }
    auto titles = [] {
        int32_t n = 0;
        // The call fails for an index past the last title, so the first index that fails is the
        // number of titles.
        for (TbRect r {}; MainMenuBarTitleRect(n, &r);)
            ++n;
        return n;
    };
    TbMenuBarSetCurrent(a);
    EXPECT_EQ(1, titles());
    TbMenuBarSetCurrent(b);
    EXPECT_EQ(2, titles());
    TbRect second {};
    ASSERT_TRUE(MainMenuBarTitleRect(1, &second));
    // Three pixels into the title's corner, where the background shows and not the text.
    const int x = second.left + 3, y = 3;
    DrawMainMenuBar(HostDisplayScreenSurface());
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_MENU), ScreenPixel(x, y));
    // The highlight goes by menu id, not by position, and is seen once the strip is drawn again; 0
    // takes it away.
    TbMenuHighlight(2500);
    DrawMainMenuBar(HostDisplayScreenSurface());
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT), ScreenPixel(x, y)) << "Orders, second in this list";
    TbMenuHighlight(0);
    DrawMainMenuBar(HostDisplayScreenSurface());
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_MENU), ScreenPixel(x, y));
    // The shown list disposed: the layer's own (empty) list shows, the strip empties.
    TbMenuListDispose(b);
    EXPECT_EQ(0, titles());
    // List a was current before b; the setting is cleared before a is disposed. The menus go last,
    // since lists refer to them and "Orders" was in both.
    TbMenuBarSetCurrent(nullptr);
    TbMenuListDispose(a);
    TbMenuDispose(orders);
    TbMenuDispose(other);
    HostDisplayStop();
}
