// Menus of commands: balanced columns, marks of groups and checkable items, choices,
// the 'XMNU' loader, the registry of native ids, and a pop-up tracked through input
// injected into the headless display.
#include "framework/core/VFramework.h"
#include "framework/core/VSystem.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VMemResFile.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VFrame.h"
#include "framework/windows/VMenu.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "framework/core/VArrayValue.h"
#include "toolbox/Resources.h"
#include "toolbox/Memory.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

VStr<255> Str(const char* text)
{
    VStr<255> s;
    s.FromAnsiCString(text);
    return s;
}

// A window stand-in that keeps commands and records what its menus tell it.
class Owner : public VView {
public:
    Owner() : VView(nullptr, VRect(0, 0, 400, 300)) { }
    VCommand* FindCommand(int32_t id) override { return commands.GetCommand(id); }
    bool Notify(VFrame*, int32_t code, intptr_t data) override
    {
        // Records each notice as the command's id and the item's data, so a test can compare the
        // pair.
        told.push_back({ code, int32_t(data) });
        return true;
    }
    VCommandMgr commands;
    std::vector<std::pair<int32_t, int32_t>> told;
};

// The registry made and ended around each test, as the framework start does.
class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override { InitMenuResources(); }
    void TearDown() override
    {
        ReleaseMenuResources();
        // The column test changes the screen size for the whole process, so it is put back after
        // every test here.
        gdi::SetScreenMetrics(1024, 768);
    }
    Owner owner;
};

int32_t CountBreaks(host::HMENU native)
{
    int32_t breaks = 0;
    for (int32_t p = 0; p < host::GetMenuItemCount(native); ++p) {
        host::MenuItemInfo info;
        info.mask = host::kMiimType;
        host::GetMenuItemInfo(native, uint32_t(p), true, info);
        // A break starts a new column at its entry, so a menu has one column more than it has
        // breaks.
        breaks += (info.type & host::kMftMenuBarBreak) != 0;
    }
    return breaks;
}

} // namespace

TEST_F(MenuFixture, ItemsBeyondTheScreensHeightGoIntoBalancedColumns)
{
    struct Case {
        int32_t items, rowsPerScreen, rows, columns;
    };
    // 50 items at 20 to a screen make columns of 17, 17 and 16; 21 make 11 and 10; exactly 20
    // still fit in one. Balance can cost a column: 15 items at 4 to a screen would fit in four,
    // but come out as five full columns of 3.
    const Case cases[] = { { 50, 20, 17, 3 }, { 15, 4, 3, 5 }, { 20, 20, 20, 1 }, { 21, 20, 11, 2 } };
    const int32_t line = gdi::GetSystemMetrics(gdi::SM_CYMENU);
    for (const Case& c : cases) {
        // Room for exactly that many rows and one pixel more. It has to be set before the count is
        // asked for, which depends on the screen's height.
        gdi::SetScreenMetrics(800, c.rowsPerScreen * line + 1);
        EXPECT_EQ(c.rows, VMenu::RowsPerColumn(c.items)) << c.items;
        VMenu menu(&owner, 0);
        for (int32_t i = 0; i < c.items; ++i)
            new VMenuItemText(&menu, 0, Str("Item"));
        menu.Build(nullptr, true);
        EXPECT_EQ(c.columns - 1, CountBreaks(menu.GetNative())) << c.items;
        menu.ReleaseNative();
    }
}

TEST_F(MenuFixture, MarksFollowTheGroupAndCheckableValues)
{
    // Made outside the owner's manager, so the test deletes it itself at the end.
    auto* leader = new VCommand(20, Str("Align"), true);
    VMenu menu(&owner, 0);
    std::vector<VCommand*> members;
    for (int32_t id : { 21, 22, 23 }) {
        VCommand* m = owner.commands.NewCommand(id, Str("Member"));
        // The link is made in both directions: the member needs its leader to report a choice, the
        // leader its members to set their marks.
        m->SetLeader(leader);
        leader->AddMember(m);
        new VMenuItemText(&menu, id, Str("Member"));
        members.push_back(m);
    }
    VCommand* bold = owner.commands.NewCommand(30, Str("Bold"));
    auto* checkable = new VMenuItemText(&menu, 30, Str("Bold"), nullptr, true);

    // The mixed value on the leader shows as a mixed mark on every member.
    leader->SetLong(nullptr, kCommandMixed, true);
    for (int32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(kMarkMixed, static_cast<VMenuItemText*>(menu.GetItem(k))->GetMark());
    menu.Build(nullptr, true);
    for (int32_t p = 0; p < 3; ++p) {
        host::MenuItemInfo info;
        info.mask = host::kMiimState | host::kMiimCheckmarks;
        host::GetMenuItemInfo(menu.GetNative(), uint32_t(p), true, info);
        EXPECT_NE(0u, info.state & host::kMfsChecked);
        // To the native menu, mixed is a checked entry with a bitmap of its own in place of the
        // tick.
        EXPECT_EQ(MixedMarkBitmap(), info.checked);
    }
    // A leader's value is the id of the chosen member: with 22, only item 2 is checked.
    leader->SetLong(nullptr, 22, true);
    EXPECT_EQ(kMarkNone, static_cast<VMenuItemText*>(menu.GetItem(1))->GetMark());
    EXPECT_EQ(kMarkCheck, static_cast<VMenuItemText*>(menu.GetItem(2))->GetMark());
    // A checkable item reads its command's own value: 0 is off, 1 is checked and 2 is mixed.
    bold->SetLong(nullptr, 2, true);
    EXPECT_EQ(kMarkMixed, checkable->GetMark());
    menu.ReleaseNative();

    // The mixed bitmap: the five right-hand pixels of the last two rows are black.
    gdi::HDC mixed = MixedMarkBitmap();
    // The bitmap is 8 wide and 7 high, so black covers x 3 to 7 in rows 5 and 6. The two white
    // points lie just left of that and just above it.
    EXPECT_EQ(gdi::RGB(0, 0, 0), gdi::GetPixel(mixed, 7, 6));
    EXPECT_EQ(gdi::RGB(0, 0, 0), gdi::GetPixel(mixed, 3, 5));
    EXPECT_EQ(gdi::RGB(255, 255, 255), gdi::GetPixel(mixed, 2, 6));
    EXPECT_EQ(gdi::RGB(255, 255, 255), gdi::GetPixel(mixed, 7, 4));

    // Choosing a member selects it in its group and tells the owner the group's id.
    owner.told.clear();
    // Item 3 is command 23: the leader takes 23 as its value, that member goes to 1 and the one
    // chosen before falls back to 0. The owner hears once, with 20 and not 23.
    menu.Choose(3);
    EXPECT_EQ(23, leader->GetLong());
    EXPECT_EQ(1, members[2]->GetLong());
    EXPECT_EQ(0, members[1]->GetLong());
    ASSERT_EQ(1u, owner.told.size());
    EXPECT_EQ(20, owner.told[0].first);
    delete leader;
}

TEST_F(MenuFixture, ACheckableItemChosenTwiceIsOffAgain)
{
    VCommand* bold = owner.commands.NewCommand(30, Str("Bold"));
    VMenu menu(&owner, 0);
    auto* item = new VMenuItemText(&menu, 30, Str("Bold"), nullptr, true);
    // The item's data travels with its command id, so the owner is told the pair (30, 9).
    item->SetData(9);
    menu.Choose(1);
    EXPECT_EQ(1, bold->GetLong());
    menu.Choose(1);
    EXPECT_EQ(0, bold->GetLong());
    ASSERT_EQ(2u, owner.told.size());
    EXPECT_EQ(std::make_pair(30, 9), owner.told[1]);
    // Items count from 1 and there is one, so 2 is out of range and is ignored, with no notice.
    menu.Choose(2); // no such item
    EXPECT_EQ(2u, owner.told.size());
}

TEST_F(MenuFixture, RegistryIndexesAreReusedAfterARelease)
{
    owner.commands.NewCommand(5, Str("Five"));
    // Two menus share one registry, so releasing the first must free its ids for the second.
    VMenu first(&owner, 0), second(&owner, 0);
    for (int i = 0; i < 3; ++i)
        new VMenuItemText(&first, 5, Str("x"));
    new VMenuItemText(&second, 5, Str("y"));
    first.Build(nullptr, true);
    EXPECT_EQ(3, WinMenuLine::CountEntries());
    host::MenuItemInfo info;
    info.mask = host::kMiimId;
    host::GetMenuItemInfo(first.GetNative(), 2, true, info);
    // Ids count from 1 in the order of building, so the entry at position 2 has id 3, and that id
    // leads back to its menu.
    EXPECT_EQ(3u, info.id);
    EXPECT_EQ(&first, WinMenuLine::Find(3)->GetMenu());
    first.ReleaseNative();
    EXPECT_EQ(0, WinMenuLine::CountEntries());
    EXPECT_EQ(nullptr, WinMenuLine::Find(3));
    second.Build(nullptr, true);
    host::GetMenuItemInfo(second.GetNative(), 0, true, info);
    // The lowest free id is given out again, not the next one after 3.
    EXPECT_EQ(1u, info.id);
    EXPECT_EQ(&second, WinMenuLine::Find(1)->GetMenu());
}

namespace {

// Highest byte first, as the resource format has it: 600 in 2 bytes is 02 58.
void Put(std::vector<uint8_t>& b, int64_t v, int bytes)
{
    for (int s = (bytes - 1) * 8; s >= 0; s -= 8)
        b.push_back(uint8_t(uint64_t(v) >> s));
}

// The field size counts the length byte, so a 32-byte field holds at most 31 characters.
void PString(std::vector<uint8_t>& b, const std::string& text, size_t field)
{
    b.push_back(uint8_t(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), field - 1 - text.size(), 0);
}

// One entry of a test menu. The kind must have at least four characters, as exactly four are
// copied; the top bit of the flags makes the item checkable.
struct ItemDef {
    std::string title;
    int32_t command;
    const char* kind;
    uint8_t flags;
    int16_t data;
};

std::vector<uint8_t> Xmnu(const std::string& title, const std::vector<ItemDef>& items)
{
    // 38 bytes of header, then 48 for each item: 32 for the title, 2 + 2, 4 for the command, 4 for
    // the kind, 1 + 1 and 2 for the data. The damaged copies made below rely on these offsets.
    std::vector<uint8_t> b;
    PString(b, title, 32);
    Put(b, 0, 4);
    Put(b, int64_t(items.size()), 2);
    for (const ItemDef& i : items) {
        PString(b, i.title, 32);
        Put(b, 0, 2);
        Put(b, 0, 2);
        Put(b, i.command, 4);
        b.insert(b.end(), i.kind, i.kind + 4);
        b.push_back(i.flags);
        b.push_back(0);
        Put(b, i.data, 2);
    }
    return b;
}

} // namespace

TEST_F(MenuFixture, TheResourceLoaderSkipsUnknownKindsAndRefusesDamage)
{
    const bool madeMemory = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    Handle image = TbHandleNew(0);
    {
        // The file and the menus live in an inner block, so that they are gone before the handle
        // and the memory manager are.
        VMemResFile file(image, true);
        // One entry of each kind. "ZZZZ" is a kind the loader does not know, and the title of the
        // "HIER" entry is the resource id of its sub-menu, here 601.
        const std::vector<uint8_t> main = Xmnu("Format", {
            { "Bold", 30, "TEXT", 0x80, 5 },
            { "Odd", 31, "ZZZZ", 0, 6 },
            { "Italic", 32, "TEXT", 0, 7 },
            { "", 0, "LINE", 0, 0 },
            { "601", 33, "HIER", 0, 8 },
            { "Name", 34, "NAME", 0, 9 },
            { "Colour", 35, "HCOL", 0, 10 },
            { "Fonts", 36, "FONT", 0, 11 },
        });
        file.AddResource("XMNU"_os, 600, nullptr, main.data(), int32_t(main.size()));
        const std::vector<uint8_t> sub = Xmnu("Size", { { "Small", 40, "TEXT", 0, 1 }, { "Large", 41, "TEXT", 0, 2 } });
        file.AddResource("XMNU"_os, 601, nullptr, sub.data(), int32_t(sub.size()));
        std::vector<uint8_t> cut = main;
        // Cuts into the last item, leaving all the others whole.
        cut.resize(cut.size() - 10);
        file.AddResource("XMNU"_os, 602, nullptr, cut.data(), int32_t(cut.size()));
        std::vector<uint8_t> longTitle = sub;
        // Byte 38 is the length byte of the first item's title, right after the header. A length
        // of 60 can't fit in a 32-byte field.
        longTitle[38] = 60;
        file.AddResource("XMNU"_os, 603, nullptr, longTitle.data(), int32_t(longTitle.size()));
        // A menu whose only entry names the menu itself as its sub-menu.
        const std::vector<uint8_t> ring = Xmnu("Ring", { { "604", 1, "HIER", 0, 0 } });
        file.AddResource("XMNU"_os, 604, nullptr, ring.data(), int32_t(ring.size()));

        // Leaves out 31, whose entry is skipped anyway, and 36, so that the font entry finds no
        // command.
        for (int32_t id : { 30, 32, 33, 34, 35, 40, 41 })
            owner.commands.NewCommand(id, Str("c"));
        VMenu menu(&owner, 0);
        ASSERT_TRUE(menu.LoadFromResource(file, 600));
        // Eight entries less the unknown one. The items after it move up, so "Italic" is item 2
        // and not 3.
        ASSERT_EQ(7, menu.CountItems());
        // The colour item has its command, so its menu; the font item has none.
        ASSERT_TRUE(menu.GetItem(6)->IsSubmenu());
        EXPECT_NE(nullptr, dynamic_cast<VColorMenu*>(static_cast<VMenuItemSub*>(menu.GetItem(6))->GetSubmenu()));
        EXPECT_EQ(nullptr, static_cast<VMenuItemSub*>(menu.GetItem(7))->GetSubmenu());
        EXPECT_EQ(11, menu.GetItem(7)->GetData());
        EXPECT_EQ(5, menu.GetItem(1)->GetData());
        EXPECT_TRUE(menu.GetItem(1)->IsCheckable());
        EXPECT_EQ(7, menu.GetItem(2)->GetData());
        EXPECT_EQ(32, menu.GetItem(2)->GetCommand()->GetId());
        EXPECT_TRUE(menu.GetItem(3)->IsSeparator());
        ASSERT_TRUE(menu.GetItem(4)->IsSubmenu());
        VMenu* size = static_cast<VMenuItemSub*>(menu.GetItem(4))->GetSubmenu();
        ASSERT_NE(nullptr, size);
        EXPECT_EQ(2, size->CountItems());
        VStr<255> title;
        menu.GetItem(4)->GetTitle(title);
        // The entry takes its title from the sub-menu, "Size", in place of the "601" in its own
        // title field.
        EXPECT_EQ(4, title.GetLength()); // "Size"
        EXPECT_EQ(8, menu.GetItem(4)->GetData());
        // This kind of entry shows its command's text and not its own title: after the change it
        // is "Arial", five letters long, where "Name" has four.
        owner.commands.GetCommand(34)->SetString(nullptr, Str("Arial"), false);
        menu.GetItem(5)->GetTitle(title);
        EXPECT_EQ(5, title.GetLength());

        // A sub-menu's choice reaches the owner through its parent.
        menu.Build(nullptr, true);
        owner.told.clear();
        size->Choose(2);
        // Item 2 of the sub-menu is "Large", with command 41 and data 2. The owner is told
        // although it is the owner of the outer menu only.
        EXPECT_EQ(std::make_pair(41, 2), owner.told.at(0));
        menu.ReleaseNative();
        EXPECT_EQ(0, WinMenuLine::CountEntries());

        // The cut one, the one with the long title, and an id that does not exist. The first still
        // has whole items at its start, yet nothing of it is kept.
        for (int16_t bad : { 602, 603, 605 }) {
            VMenu other(&owner, 0);
            EXPECT_FALSE(other.LoadFromResource(file, bad)) << bad;
            EXPECT_EQ(0, other.CountItems());
        }
        VMenu ring_(&owner, 0);
        EXPECT_TRUE(ring_.LoadFromResource(file, 604)); // a ring of sub-menus ends
    }
    TbHandleDispose(image);
    if (madeMemory)
        DestroyMemoryMgr();
}

namespace {

void Button(uint32_t type, int x, int y) { testsupport::InjectButton(type, x, y); }
void Motion(int x, int y) { testsupport::InjectMotion(x, y); }
void Key(SDL_Keycode sym) { testsupport::InjectKey(SDL_KEYDOWN, sym); }

// Reads the screen as it is now, which after a pop-up means with the menu already closed.
uint32_t ScreenPixel(int x, int y)
{
    cairo_surface_t* s = HostDisplayScreenSurface();
    cairo_surface_flush(s);
    const uint8_t* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
    uint32_t argb;
    std::memcpy(&argb, p, 4);
    return gdi::RGB(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

// A pixel of the screen as the pop-up last showed it, before it closed.
uint32_t OpenPixel(const testsupport::PresentedScreens& shown, int x, int y)
{
    // The last screen presented is the one with the pop-up gone, so the open menu is on the one
    // before it.
    return testsupport::ColorAt(shown.BeforeLast(), x, y);
}

} // namespace

TEST_F(MenuFixture, APopUpChoosesTheItemReleasedOverAndEscapeChoosesNothing)
{
    ASSERT_EQ(0, HostDisplayStart(HostDisplayOptions { true, 800, 600 }));
    ASSERT_EQ(0, HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true));
    HostDisplayFlushMessages();
    for (int32_t id : { 1, 2, 3 })
        owner.commands.NewCommand(id, Str("c"));
    // Disables "Two", the item whose release must not close the menu further down.
    owner.commands.GetCommand(2)->SetEnabled(false, false);
    VMenu menu(&owner, 0);
    new VMenuItemText(&menu, 1, Str("One"));
    new VMenuItemText(&menu, 2, Str("Two"));
    new VMenuItemLine(&menu);
    new VMenuItemText(&menu, 3, Str("Three"));
    const int32_t line = gdi::GetSystemMetrics(gdi::SM_CYMENU);

    // Over "Three" (below the half-height separator): it is chosen and the pop-up
    // was drawn with that row highlighted.
    const int32_t threeY = 100 + 2 * line + line / 2 + 3;
    // All input is queued beforehand, as PopUp does not return until the menu has closed.
    Motion(110, threeY);
    Button(SDL_MOUSEBUTTONUP, 110, threeY);
    // Has to exist before the pop-up opens, since it collects the screens presented from then on.
    testsupport::PresentedScreens shown;
    menu.PopUp(100, 100, false);
    ASSERT_EQ(1u, owner.told.size());
    EXPECT_EQ(3, owner.told[0].first);
    // x 104 is near the row's left edge, clear of the text, so the pixel shows the row's
    // background.
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT), OpenPixel(shown, 104, threeY));
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_MENU), OpenPixel(shown, 104, 100 + 3));
    // Closed, it left nothing behind: the screen is as it was before.
    for (const auto& [x, y] : { std::pair { 104, threeY }, { 104, 103 }, { 99, 99 }, { 259, 100 + line } })
        EXPECT_EQ(gdi::RGB(255, 255, 255), ScreenPixel(x, y)) << x << "," << y;
    // The pop-up built its native entries itself and has given them all back.
    EXPECT_EQ(0, WinMenuLine::CountEntries());

    // A disabled item does not close the menu; Escape then ends it with no choice.
    owner.told.clear();
    // The release lands on "Two"; if that closed the menu, Escape would be left over.
    Button(SDL_MOUSEBUTTONUP, 110, 100 + line + 3);
    Key(SDLK_ESCAPE);
    menu.PopUp(100, 100, false);
    EXPECT_TRUE(owner.told.empty());

    // The keyboard: down to the first row, Return chooses it. The Return belongs to
    // the menu: its character is not left for a dialog the choice opens.
    Key(SDLK_DOWN);
    Key(SDLK_RETURN);
    menu.PopUp(100, 100, false);
    ASSERT_EQ(1u, owner.told.size());
    EXPECT_EQ(1, owner.told[0].first);
    // Empties the queue and looks at each message on the way.
    for (HostMessage left; HostDisplayGetMessage(left);)
        EXPECT_FALSE(left.message == kHostMsgChar && left.wParam == 0x0D) << "the Return's character was left over";

    // A press outside closes it. A close of the frame that came meanwhile is not lost:
    // it waits in the queue for the program.
    owner.told.clear();
    HostMessage close;
    close.message = kHostMsgClose;
    // Posted before the mouse input, so the pop-up's loop comes across it while it waits for the
    // press.
    HostDisplayPostMessage(close);
    Button(SDL_MOUSEBUTTONDOWN, 600, 500);
    // This release is over the first row, but the press outside has already ended the menu, so it
    // must not choose "One".
    Button(SDL_MOUSEBUTTONUP, 110, 100 + 3);
    menu.PopUp(100, 100, false);
    EXPECT_TRUE(owner.told.empty());
    int closes = 0;
    for (HostMessage left; HostDisplayGetMessage(left);)
        closes += left.message == kHostMsgClose;
    // One close exactly: neither swallowed by the menu nor posted twice.
    EXPECT_EQ(1, closes);
    HostDisplayFlushMessages();
    HostDisplayStop();
}

// Does without the fixture, as the start-up steps themselves must make the registry.
TEST(MenuModule, TheFrameworkStartMakesAndEndsTheRegistry)
{
    const FrameworkSteps s = DefaultFrameworkSteps();
    ASSERT_NE(nullptr, s.initMenuResources);
    ASSERT_NE(nullptr, s.releaseMenuResources);
    s.initMenuResources();
    Owner owner;
    owner.commands.NewCommand(1, Str("c"));
    VMenu menu(&owner, 0);
    new VMenuItemText(&menu, 1, Str("x"));
    menu.Build(nullptr, true);
    EXPECT_EQ(1, WinMenuLine::CountEntries());
    menu.ReleaseNative();
    s.releaseMenuResources();
    // The count can still be asked after the registry has ended, and is then 0.
    EXPECT_EQ(0, WinMenuLine::CountEntries());
}

namespace {

// The framework's resource file open in the chain, for 'pltt' and 'PAT#' 9000.
class FrameworkFile {
public:
    // Opening may fail and leave ref at kTbResNoFile; a test that depends on the file checks for
    // that, and the destructor closes only what was opened.
    FrameworkFile()
    {
        const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
        ref = TbResFileOpenByName(path, kTbResPermRead);
    }
    ~FrameworkFile()
    {
        if (ref != kTbResNoFile)
            TbResFileClose(ref);
    }
    int16_t ref;
};

} // namespace

TEST_F(MenuFixture, ColourChoicesAreEntriesAndNamedValuesAndTheCurrentOneSendsNothing)
{
    FrameworkFile file;
    ASSERT_NE(kTbResNoFile, file.ref);
    VCommand* colour = owner.commands.NewCommand(40, Str("Colour"));
    // Two named values, which the menu offers below its grid of colours.
    auto* names = new VArrayString;
    names->AppendString(Str("Automatic"));
    names->AppendString(Str("None"));
    colour->SetChoices(names, false);
    VColorMenu menu(&owner, 40);
    menu.Build(nullptr, true);
    // A colour that is there is not negative, so this shows that the build has loaded the palette.
    ASSERT_GT(menu.PaletteColor(1), -1);
    int32_t w = 0, h = 0;
    menu.Measure(nullptr, &w, &h);
    // 34 + 128 = 162 pixels: 16 cells at steps of 10, with a pixel of margin on each side.
    EXPECT_EQ(2 * 17 + 8 * 16, w);
    // The grid is square, so its height is w again. Below it come 32 + 2 for the preview and one
    // line for each of the two names.
    EXPECT_EQ(w + 32 + 2 + 2 * gdi::GetSystemMetrics(gdi::SM_CYMENU), h);

    // Entries 1 to 256 are the cells, so 258 is the second name. A name is stored as its number
    // under a top byte of FF, which keeps it apart from a real colour.
    menu.Choose(256 + 2);
    EXPECT_EQ(int32_t(0xFF000002u), colour->GetLong());
    ASSERT_EQ(1u, owner.told.size());
    EXPECT_EQ(40, owner.told[0].first);
    menu.Choose(256 + 2);
    EXPECT_EQ(1u, owner.told.size()); // the current colour again: nothing
    menu.Choose(18);
    // A cell stores the colour itself, not its index in the palette.
    EXPECT_EQ(int32_t(menu.PaletteColor(18)), colour->GetLong());
    EXPECT_EQ(2u, owner.told.size());

    // Tracking: cells by position, named entries below the preview.
    EXPECT_EQ(1, menu.Track(nullptr, w, h, 2, 2, 0));
    // x 22 is column 2 and y 12 is row 1, both counted from 0: 1 x 16 + 2 + 1 = 19.
    EXPECT_EQ(16 + 3, menu.Track(nullptr, w, h, 1 + 2 * 10 + 1, 1 + 10 + 1, 0));
    // One line and a pixel below the start of the names, so in the second of them: 256 + 2.
    EXPECT_EQ(258, menu.Track(nullptr, w, h, 5, w + 32 + 2 + gdi::GetSystemMetrics(gdi::SM_CYMENU) + 1, 0));
    menu.ReleaseNative();
    EXPECT_EQ(0, WinMenuLine::CountEntries());
}

TEST_F(MenuFixture, AColourPopUpChoosesTheCellReleasedOver)
{
    FrameworkFile file;
    ASSERT_EQ(0, HostDisplayStart(HostDisplayOptions { true, 800, 600 }));
    ASSERT_EQ(0, HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true));
    HostDisplayFlushMessages();
    VCommand* colour = owner.commands.NewCommand(40, Str("Colour"));
    VColorMenu menu(&owner, 40);
    // Cell 35 (row 2, column 2) of a pop-up at (100, 100).
    const int32_t cx = 100 + 2 + 2 * 10 + 3, cy = 100 + 2 + 2 * 10 + 3;
    Motion(cx, cy);
    Button(SDL_MOUSEBUTTONUP, cx, cy);
    testsupport::PresentedScreens shown;
    menu.PopUp(100, 100, false);
    ASSERT_EQ(1u, owner.told.size());
    // Built once more only to read the palette, as the pop-up has already closed.
    menu.Build(nullptr, true);
    const int64_t expected = menu.PaletteColor(35);
    menu.ReleaseNative();
    EXPECT_EQ(int32_t(expected), colour->GetLong());
    // The grid was drawn on the screen: that cell showed its colour.
    EXPECT_EQ(uint32_t(expected), OpenPixel(shown, cx, cy));
    HostDisplayFlushMessages();
    HostDisplayStop();
}

TEST_F(MenuFixture, PatternMenusOfferOnlyThePatternsTheResourceHolds)
{
    FrameworkFile file;
    VCommand* pattern = owner.commands.NewCommand(41, Str("Pattern"));
    VPatternMenu menu(&owner, 41);
    // The patterns are counted by building and forgotten by releasing: 0 before, 36 between, 0
    // again at the end.
    EXPECT_EQ(0, menu.CountPatterns());
    menu.Build(nullptr, true);
    EXPECT_EQ(36, menu.CountPatterns());
    // Cells step by 26 across and 18 down, six to a row. x 32 and y 24 are column 1 and row 1, so
    // 1 x 6 + 1 + 1 = 8.
    EXPECT_EQ(8, menu.Track(nullptr, 0, 0, 1 + 26 + 5, 1 + 18 + 5, 0));
    // 6 x 26 is the width of the six columns, so this point is just past the last one and hits
    // nothing.
    EXPECT_EQ(0, menu.Track(nullptr, 0, 0, 1 + 6 * 26, 5, 0));
    menu.Choose(8);
    EXPECT_EQ(8, pattern->GetLong());
    // The pattern is already the current one, so the owner still has only the first notice.
    menu.Choose(8);
    EXPECT_EQ(1u, owner.told.size());
    // One past the 36 there are: the value stays at 8.
    menu.Choose(37);
    EXPECT_EQ(8, pattern->GetLong());

    // Drawn: the none icon in the first cell, patterns in the others, the current
    // one framed.
    {
        VMacResFile app(file.ref);
        app.SetSearchChain(true);
        VResourceFile* saved = gApplicationResFile;
        // Points the global at a file object of this block while drawing, and is set back before
        // the block ends, so that it never refers to an object that is gone.
        gApplicationResFile = &app;
        const bool madeMemory = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        {
            // In a block of its own, so the painter is gone before the memory manager may be.
            VOffscreenPainter p(200, 150, 32);
            menu.DrawAll(p, 200, 150);
            EXPECT_EQ(gdi::RGB(0, 0, 0), p.GetPixel(3 + 8, 3 + 2));   // the none icon's ring
            EXPECT_NE(gdi::RGB(0, 0, 0), p.GetPixel(3 + 10, 3 + 6));  // and inside it
            // Cell 2 starts its pattern at x 2 + 26. The row 77 is 0111 0111 in bits, so its first
            // pixel is clear and its second, tested here, is black.
            EXPECT_EQ(gdi::RGB(0, 0, 0), p.GetPixel(2 + 26 + 1, 2));  // pattern 2 (77 DD ...)
            // Cell 8 is in the second column and second row, so its frame's corner is one step in
            // each direction from the grid's margin of 1.
            EXPECT_EQ(gdi::RGB(0, 0, 0), p.GetPixel(1 + 26, 1 + 18)); // the frame of cell 8
        }
        if (madeMemory)
            DestroyMemoryMgr();
        gApplicationResFile = saved;
    }
    menu.ReleaseNative();
    EXPECT_EQ(0, menu.CountPatterns());
}

TEST_F(MenuFixture, ATallTextMenuScrollsThreeFromTheOuterHalfOfAnArrowZoneAndOneFromTheInner)
{
    owner.commands.NewCommand(1, Str("c"));
    VMenu menu(&owner, 0);
    for (int i = 0; i < 30; ++i)
        new VMenuItemText(&menu, 1, Str("Item"));
    const int32_t line = gdi::GetSystemMetrics(gdi::SM_CYMENU);
    // The height goes in as the most there is and comes out as the height used. Thirty items do
    // not fit in ten lines, so one line becomes the bottom arrow zone and nine show items.
    int32_t w = 0, h = 10 * line;
    menu.Measure(nullptr, &w, &h);
    EXPECT_EQ(9, menu.GetVisibleCount());
    EXPECT_EQ(10 * line, h);
    EXPECT_EQ(1, menu.GetFirstVisible());
    const int32_t space = h;
    struct Step {
        int32_t y;
        int32_t first, arrow;
    };
    // The steps run in order on one menu, each from where the one before left it: 1 + 3 = 4, 4 + 1
    // = 5, 5 - 3 = 2, 2 - 1 = 1. An arrow zone is one line high and its outer half is the one
    // nearer the menu's edge.
    const Step steps[] = {
        { space - 2, 4, 2 },            // bottom zone, outer half: 3
        { space - line + 1, 5, 2 },     // inner half: 1
        { 1, 2, 1 },                    // top zone, outer half: 3
        { line - 1, 1, 1 },             // inner half: 1
        { 1, 1, 0 },                    // nothing hidden above: an item
    };
    for (const Step& s : steps) {
        menu.Track(nullptr, w, space, 5, s.y, 0);
        EXPECT_EQ(s.first, menu.GetFirstVisible()) << s.y;
        EXPECT_EQ(s.arrow, menu.GetHotArrow()) << s.y;
    }
    // Back at the top there is no upper zone, so the second line holds item 2.
    EXPECT_EQ(2, menu.Track(nullptr, w, space, 5, line + 1, 0));
    // Near the end only what is hidden scrolls.
    for (int i = 0; i < 10; ++i)
        menu.Track(nullptr, w, space, 5, space - 2, 0);
    // The last position that still fills nine lines: 30 - 9 + 1 = 22. Seven scrolls of 3 get there
    // from 1, and the other three find nothing more to show.
    EXPECT_EQ(30 - 9 + 1, menu.GetFirstVisible());
}

namespace {

// The names of the checked entries of a native menu.
std::vector<std::string> Checked(host::HMENU native)
{
    std::vector<std::string> names;
    for (int32_t p = 0; p < host::GetMenuItemCount(native); ++p) {
        host::MenuItemInfo info;
        info.mask = host::kMiimState | host::kMiimType;
        host::GetMenuItemInfo(native, uint32_t(p), true, info);
        // Keeps the order of the entries, so a comparison of the whole list also shows that
        // nothing else is checked.
        if (info.state & host::kMfsChecked)
            names.push_back(info.text);
    }
    return names;
}

} // namespace

TEST_F(MenuFixture, AFontMenuChecksTheCommandsFontAndGivesTheFirstToACommandWithout)
{
    VSystem* saved = gSystem;
    // A system object of the test's own, put in place of the global one once its font lists are
    // loaded, and taken out again at the end.
    VSystem system;
    system.LoadFontLists();
    gSystem = &system;
    const std::vector<std::string>& names = system.GetFontNames(true);
    // Two fonts are needed, since the second is chosen below.
    ASSERT_GE(names.size(), 2u);
    VCommand* font = owner.commands.NewCommand(50, Str("Font"));
    VFontMenu menu(&owner, 50, 1);
    menu.Build(nullptr, true);
    EXPECT_EQ(int32_t(names.size()), host::GetMenuItemCount(menu.GetNative()));
    // The command had no font yet. Building the menu gives it the first one, so the check mark and
    // the command's own text agree.
    EXPECT_EQ(std::vector<std::string>({ names[0] }), Checked(menu.GetNative()));
    VStr<255> value;
    font->GetValueText(value);
    char text[256];
    value.ToCString(text, sizeof text, kCharSetAnsi);
    EXPECT_EQ(names[0], text);

    // Choosing the second, then building again: exactly that one is checked.
    menu.Choose(2);
    // Building again replaces the entries, which renews the check mark from the command's present
    // font.
    menu.Build(nullptr, true);
    EXPECT_EQ(std::vector<std::string>({ names[1] }), Checked(menu.GetNative()));
    EXPECT_EQ(50, owner.told.back().first);
    font->SetEnabled(false, false);
    // A disabled command is seen at the next build, where its entries come out greyed.
    menu.Build(nullptr, true);
    host::MenuItemInfo info;
    info.mask = host::kMiimState;
    host::GetMenuItemInfo(menu.GetNative(), 0, true, info);
    EXPECT_NE(0u, info.state & host::kMfsGrayed);
    menu.ReleaseNative();
    // One release is enough after three builds: a rebuild does not leave the earlier entries in
    // the registry.
    EXPECT_EQ(0, WinMenuLine::CountEntries());
    gSystem = saved;
}

TEST_F(MenuFixture, ThePopUpDrawsTheMarksOfCheckedAndMixedItems)
{
    ASSERT_EQ(0, HostDisplayStart(HostDisplayOptions { true, 800, 600 }));
    ASSERT_EQ(0, HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true));
    HostDisplayFlushMessages();
    // Value 1 gives the tick and 2 the mixed mark; the third command is left as made and must show
    // neither.
    owner.commands.NewCommand(1, Str("Bold"))->SetLong(nullptr, 1, false);
    owner.commands.NewCommand(2, Str("Italic"))->SetLong(nullptr, 2, false);
    owner.commands.NewCommand(3, Str("Plain"));
    VMenu menu(&owner, 0);
    new VMenuItemText(&menu, 1, Str("Bold"), nullptr, true);
    new VMenuItemText(&menu, 2, Str("Italic"), nullptr, true);
    new VMenuItemText(&menu, 3, Str("Plain"), nullptr, true);
    // Waiting in the queue, so the menu opens, is drawn once with its marks and closes with no
    // choice.
    Key(SDLK_ESCAPE);
    testsupport::PresentedScreens shown;
    menu.PopUp(100, 100, false);
    const int32_t line = gdi::GetSystemMetrics(gdi::SM_CYMENU);
    const uint32_t ink = gdi::GetSysColor(gdi::COLOR_MENUTEXT), face = gdi::GetSysColor(gdi::COLOR_MENU);
    // A mark is 7 pixels high and is centred in its row.
    const int32_t markTop = (line - 7) / 2;
    // The tick of the checked item; the mixed bitmap's bar of the mixed one; nothing
    // on the plain one.
    EXPECT_EQ(ink, OpenPixel(shown, 100 + 3 + 0, 100 + markTop + 3));
    // Inside the mixed mark, which starts 3 pixels from the left edge: its point (6, 6) is on the
    // bar, while (2, 6) in the next check is just left of it.
    EXPECT_EQ(ink, OpenPixel(shown, 100 + 3 + 6, 100 + line + markTop + 6));
    EXPECT_EQ(face, OpenPixel(shown, 100 + 3 + 2, 100 + line + markTop + 6));
    // Goes over the full 8 x 7 area of a mark in the third row, so that not even a stray pixel
    // passes.
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 7; ++y)
            EXPECT_EQ(face, OpenPixel(shown, 100 + 3 + x, 100 + 2 * line + markTop + y));
    HostDisplayFlushMessages();
    HostDisplayStop();
}

TEST_F(MenuFixture, AnItemWithAnIconIsDrawnByTheMenuWithItsMarkAndIcon)
{
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, ref);
    {
        VMacResFile file(ref);
        file.SetSearchChain(true);
        // The global is lent this file while the menu is drawn, and gets its old value back before
        // the file object ends.
        VResourceFile* saved = gApplicationResFile;
        gApplicationResFile = &file;
        ASSERT_EQ(0, HostDisplayStart(HostDisplayOptions { true, 800, 600 }));
        ASSERT_EQ(0, HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true));
        HostDisplayFlushMessages();
        owner.commands.NewCommand(1, Str("Bold"))->SetLong(nullptr, 1, false);
        VMenu menu(&owner, 0);
        // Giving a text item an icon is what makes the menu draw it itself instead of leaving it
        // to the native menu.
        auto* item = new VMenuItemText(&menu, 1, Str("Bold"), new VIcon(&file, "WinBullet"), true);
        EXPECT_TRUE(item->IsOwnerDrawn());
        Key(SDLK_ESCAPE);
        testsupport::PresentedScreens shown;
        menu.PopUp(100, 100, false);
        // Asked after the pop-up has been shown.
        EXPECT_EQ(19, item->GetHeight());
        // WinCheck centred in the 13-pixel check column, the bullet right of it.
        EXPECT_EQ(gdi::RGB(0, 0, 0), OpenPixel(shown, 102 + 7, 105 + 1));
        EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_MENU), OpenPixel(shown, 102 + 0, 105 + 0));
        EXPECT_EQ(gdi::RGB(0, 0, 0), OpenPixel(shown, 113 + 4, 105 + 3));
        HostDisplayFlushMessages();
        HostDisplayStop();
        gApplicationResFile = saved;
    }
    // Closed only after the inner block, as the file object in it works on this open file.
    TbResFileClose(ref);
}

TEST_F(MenuFixture, SubMenusOpenBesideTheirEntryAndTheirChoicesReachTheOwner)
{
    ASSERT_EQ(0, HostDisplayStart(HostDisplayOptions { true, 800, 600 }));
    ASSERT_EQ(0, HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true));
    HostDisplayFlushMessages();
    for (int32_t id : { 1, 2, 40, 41 })
        owner.commands.NewCommand(id, Str("c"));
    VMenu menu(&owner, 0);
    new VMenuItemText(&menu, 1, Str("One"));
    // The outer menu is made the parent of the inner one, which is how a choice in "Size" finds
    // its way to the owner.
    auto* sizes = new VMenu(&menu, 2);
    new VMenuItemText(sizes, 40, Str("Small"));
    auto* large = new VMenuItemText(sizes, 41, Str("Large"));
    large->SetData(4);
    new VMenuItemSub(&menu, 2, Str("Size"), sizes);
    const int32_t line = gdi::GetSystemMetrics(gdi::SM_CYMENU);

    // Over "Size", then across into its pop-up (at the entry's right edge), released
    // over "Large".
    const int32_t sizeY = 100 + line + 5;
    // The outer menu is 160 wide, so this is 20 pixels into the one beside it. That one opens
    // level with its entry, at 100 + line, and "Large" is its second row.
    const int32_t largeX = 100 + 160 + 20, largeY = 100 + line + line + 5;
    // Two moves are needed: the first opens the sub-menu, the second goes across into it.
    Motion(120, sizeY);
    Motion(largeX, largeY);
    Button(SDL_MOUSEBUTTONUP, largeX, largeY);
    testsupport::PresentedScreens shown;
    menu.PopUp(100, 100, false);
    ASSERT_EQ(1u, owner.told.size());
    // The data is the sub-menu item's own 4, not that of the entry that opened it.
    EXPECT_EQ(std::make_pair(41, 4), owner.told[0]);
    // The sub-menu was drawn beside the entry.
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT), OpenPixel(shown, largeX, largeY));

    // Back over "One": the sub-menu closes and gives back what it covered while its
    // parent stays; closing the parent gives back the rest.
    shown.Clear();
    Motion(120, sizeY);
    Motion(120, 100 + 5);
    Key(SDLK_ESCAPE);
    menu.PopUp(100, 100, false);
    ASSERT_GE(shown.Count(), 3u);
    // The last three screens are, in order, the sub-menu open, the sub-menu closed with "One"
    // highlighted, and everything closed.
    cairo_surface_t* subOpen = shown.Shown(shown.Count() - 3);
    cairo_surface_t* subClosed = shown.BeforeLast();
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_MENU), testsupport::ColorAt(subOpen, largeX, largeY));
    EXPECT_EQ(gdi::RGB(255, 255, 255), testsupport::ColorAt(subClosed, largeX, largeY));
    EXPECT_EQ(gdi::GetSysColor(gdi::COLOR_HIGHLIGHT), testsupport::ColorAt(subClosed, 104, 100 + 5));
    EXPECT_EQ(gdi::RGB(255, 255, 255), ScreenPixel(104, 100 + 5));

    // Releasing over "Size" itself chooses nothing; the keyboard reaches "Small".
    owner.told.clear();
    Motion(120, sizeY);
    // A release on an entry that opens a sub-menu leaves the menu up, so the keys after it still
    // have something to act on: Right goes into the sub-menu and Return takes its first item.
    Button(SDL_MOUSEBUTTONUP, 120, sizeY);
    Key(SDLK_RIGHT);
    Key(SDLK_RETURN);
    menu.PopUp(100, 100, false);
    ASSERT_EQ(1u, owner.told.size());
    EXPECT_EQ(40, owner.told[0].first);
    EXPECT_EQ(0, WinMenuLine::CountEntries());
    HostDisplayFlushMessages();
    HostDisplayStop();
}

TEST_F(MenuFixture, AScrolledTextMenuDrawsItsArrowZonesAndTheHotItem)
{
    const bool madeMemory = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    owner.commands.NewCommand(1, Str("c"));
    VMenu menu(&owner, 0);
    for (int i = 0; i < 30; ++i)
        new VMenuItemText(&menu, 1, Str("Item"));
    const int32_t line = gdi::GetSystemMetrics(gdi::SM_CYMENU);
    int32_t w = 0, h = 10 * line;
    menu.Measure(nullptr, &w, &h);
    // Sets up two things at once: the list scrolls to item 4 and the bottom zone becomes the hot
    // one.
    menu.Track(nullptr, w, h, 5, h - 2, 0); // scrolled by 3: items 4 on
    ASSERT_EQ(4, menu.GetFirstVisible());
    menu.SetHotItem(5);
    {
        VOffscreenPainter p(w, h, 32);
        menu.DrawAll(p, w, h);
        const uint32_t hilite = gdi::GetSysColor(gdi::COLOR_HIGHLIGHT), face = gdi::GetSysColor(gdi::COLOR_MENU),
                       ink = gdi::GetSysColor(gdi::COLOR_MENUTEXT);
        // The bottom zone is hot (the pointer is there): highlighted, its arrow drawn.
        EXPECT_EQ(hilite, p.GetPixel(2, h - line + 1));
        // The top zone shows its arrow's tip in the middle.
        EXPECT_EQ(face, p.GetPixel(2, 2));
        // The tip of the upper arrow is in the middle of the width, in the text colour, on a zone
        // that is not highlighted.
        EXPECT_EQ(ink, p.GetPixel(w / 2, line / 2 - 2));
        // Item 5 is the second row under the top zone.
        EXPECT_EQ(hilite, p.GetPixel(1, line + line + 1));
        // The row just under the top zone is item 4, which is not hot and keeps the plain
        // background.
        EXPECT_EQ(face, p.GetPixel(1, line + 1));
    }
    if (madeMemory)
        DestroyMemoryMgr();
}
