// The menu-bar and list-dialog services in a run of the program: the bar emptied and
// shown again (hiding twice and showing once gives back the bar's own menus), the
// shipped list dialog answering the entry count with the choice, or the count alone
// when cancelled, a shipped list item as a zero-ended text, the window under a point,
// the native frame request of each window kind, and the button face drawn in place of
// the magenta of system-colour bit maps and under an erased rectangle.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include "language/commands/SystemServices.h"
#include "toolbox/Menus.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"
#include "tests/toolbox/PortTestSupport.h"

#include "host/SystemColors.h"

#include <cstring>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

class MenuAndListServicesTest : public DatabaseRunFixture {};

TEST_F(MenuAndListServicesTest, TheBarHidesOnceAndShowsItsMenusAgain)
{
    TbMenuList* own = TbMenuListNew();
    ASSERT_NE(own, nullptr);
    TbMenuList* before = TbMenuBarGetCurrent();
    TbMenuBarSetCurrent(own);
    TbMenu* menu = TbMenuNew(300, reinterpret_cast<ConstStringPtr>("\004File"));
    TbMenuInsert(menu, 0);
    HideMenuBar();
    EXPECT_TRUE(MenuBarHidden());
    EXPECT_EQ(TbMenuAtIndex(1), nullptr) << "the hidden bar shows no menu";
    TbMenuList* hidden = TbMenuBarGetCurrent();
    HideMenuBar();
    EXPECT_EQ(TbMenuBarGetCurrent(), hidden) << "a second hide does nothing";
    ShowMenuBar();
    EXPECT_FALSE(MenuBarHidden());
    EXPECT_EQ(TbMenuBarGetCurrent(), own);
    EXPECT_EQ(TbMenuAtIndex(1), menu);
    ShowMenuBar();
    EXPECT_EQ(TbMenuBarGetCurrent(), own) << "showing a shown bar changes nothing";
    TbMenuBarSetCurrent(before);
    TbMenuListDispose(own);
    TbMenuDispose(menu);
}

TEST_F(MenuAndListServicesTest, TheListDialogAnswersTheCountAndTheChoice)
{
    MakeStructure();
    int32_t chosen = -1, cancelled = -1, twice = -1;
    std::string shownTitle, shownItems;
    int16_t shipped = 0;
    Run([&] {
        // The form is one of the program's own.
        const uint8_t name[] = "\016ChooseFromList";
        if (Handle form = TbResourceGetByName("FO7Q"_os, name)) {
            ResType type = 0;
            uint8_t ignored[256];
            TbResourceGetInfo(form, &shipped, &type, ignored);
        }
        interptest::RecordingDialogsScope scope;
        const std::vector<std::string> entries = { "red", "green", "blue" };
        scope.dialogs.Push(DialogScriptStep::Form("ChooseFromList", { { "xItems", "2" } }, "bOK"));
        chosen = ChooseFromListDialog(entries, "Colour");
        scope.dialogs.Push(DialogScriptStep::Cancel(DialogKind::Form));
        cancelled = ChooseFromListDialog(entries, "Colour");
        scope.dialogs.Push(DialogScriptStep::Form("ChooseFromList", { { "xDouble", "3" } }, "tItems"));
        twice = ChooseFromListDialog(entries, "Colour");
        if (!scope.dialogs.shown.empty()) {
            shownTitle = scope.dialogs.shown[0].variables["tTitle"];
            shownItems = scope.dialogs.shown[0].variables["tItems"];
        }
    });
    EXPECT_EQ(shipped, 20799) << "the list dialog's form is shipped";
    EXPECT_EQ(chosen, (3 << 16) + 2);
    EXPECT_EQ(cancelled, 3 << 16) << "cancelled: the count alone";
    EXPECT_EQ(twice, (3 << 16) + 3) << "a double click chooses at once";
    EXPECT_EQ(shownTitle, "Colour");
    EXPECT_EQ(shownItems, "red\rgreen\rblue");
}

TEST_F(MenuAndListServicesTest, AShippedListItemComesAsAZeroEndedTextCutToItsBuffer)
{
    MakeStructure();
    std::string whole, cut, missing = "x";
    Run([&] {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        GetIndexedCString(buffer, sizeof buffer, 14500, 1);
        whole = buffer;
        char small[4];
        GetIndexedCString(small, sizeof small, 14500, 1);
        cut = std::string(small, strnlen(small, sizeof small));
        GetIndexedCString(buffer, sizeof buffer, 14500, 9999);
        missing = buffer;
    });
    EXPECT_EQ(whole, "CT Area") << "item 1 of the chart's shipped command list";
    EXPECT_EQ(cut, "CT ") << "three characters and the zero";
    EXPECT_EQ(missing, "");
}

TEST_F(MenuAndListServicesTest, TheWindowUnderAPointIsFoundWithItsPart)
{
    TbWindow* window = TbWindowNew(TbRect{100, 100, 200, 300}, reinterpret_cast<ConstStringPtr>("Test"), true,
                                   true, false, 0);
    ASSERT_NE(window, nullptr);
    TbWindow* found = nullptr;
    EXPECT_EQ(FindWindowAtPoint(TbPoint{150, 200}, &found), kTbInContent);
    EXPECT_EQ(found, window);
    found = window;
    EXPECT_EQ(FindWindowAtPoint(TbPoint{30000, 30000}, &found), kTbInDesk);
    EXPECT_EQ(found, nullptr);
    TbWindowDispose(window);
}

TEST_F(MenuAndListServicesTest, EachWindowKindAsksForItsNativeFrame)
{
    struct Case {
        int16_t kind;
        int16_t variant;
        uint8_t frontValue;
        bool set;
        uint32_t style;
        int16_t mode;
        uint16_t id, first, second;
        int16_t flag0, flag1;
        uint8_t frame;
    };
    const Case cases[] = {
        {0, -42, 0, true, 0x84CD0000u, 0, 64432, 64403, 64404, 0, 1, 0},
        {0, 5, 0, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {1, 5, 5, true, 0x84C800C0u, 1, 64432, 64428, 64429, 0, 0, 0},
        {1, 5, 4, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {3, 2, 0, true, 0x44000000u, 0, 64432, 0, 0, 1, 0, 0},
        {3, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {6, 0, 0, true, 0x84CD0000u, 0, 64432, 64403, 64404, 0, 1, 0},
        {8, 0, 0, true, 0x80800000u, 0, 0, 64430, 64431, 1, 0, 1},
        {2, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " variant " + std::to_string(c.variant));
        uint8_t record[12] = {};
        std::memcpy(record, &c.kind, 2);
        std::memcpy(record + 8, &c.variant, 2);
        const NativeWindowStyle s = NativeWindowStyleFor(record, sizeof record, c.frontValue);
        ASSERT_EQ(s.set, c.set);
        if (!c.set)
            continue;
        EXPECT_EQ(s.style, c.style);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.ids[0], c.first);
        EXPECT_EQ(s.ids[1], c.second);
        EXPECT_EQ(s.flags[0], c.flag0);
        EXPECT_EQ(s.flags[1], c.flag1);
        EXPECT_EQ(s.frame, c.frame);
    }
    // A record too short for the word at 8 asks nothing of the kinds that read it.
    const int16_t kind = 3;
    uint8_t shortRecord[4] = {};
    std::memcpy(shortRecord, &kind, 2);
    EXPECT_FALSE(NativeWindowStyleFor(shortRecord, sizeof shortRecord, 0).set);
    EXPECT_FALSE(NativeWindowStyleFor(nullptr, 0, 0).set);
}

TEST_F(MenuAndListServicesTest, MagentaBitsAndAnErasedRectangleTakeTheButtonFace)
{
    const gdi::COLORREF face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    const uint32_t faceRgb = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
    ASSERT_NE(faceRgb, 0xFF00FFu);
    porttest::ScopedPort scoped(20, 10);
    TbPort& port = scoped.port();
    TbDrawingRoutines routines;
    TbDrawingRoutinesDefault(&routines);
    routines.bits = ButtonFaceBitsHook;
    port.routines = &routines;

    uint32_t pixels[2] = {0xFFFF00FFu, 0xFFFF0000u};
    TbBitMap bits;
    bits.baseAddr = reinterpret_cast<const uint8_t*>(pixels);
    bits.rowBytes = 8;
    bits.bounds = TbRect{0, 0, 1, 2};
    bits.depth = 32;
    TbBitsCopy(bits, TbRect{0, 0, 1, 2}, TbRect{0, 0, 1, 2}, kTbSrcCopy, nullptr);
    EXPECT_EQ(porttest::PortPixel(port, 0, 0), faceRgb) << "magenta takes the button face";
    EXPECT_EQ(porttest::PortPixel(port, 1, 0), 0xFF0000u) << "other colours stay";
    EXPECT_EQ(pixels[0], 0xFFFF00FFu) << "the caller's pixels are left alone";
    port.routines = nullptr;

    EraseRectWithButtonFace(TbRect{2, 10, 6, 16});
    EXPECT_EQ(porttest::PortPixel(port, 12, 4), faceRgb);
    EXPECT_EQ(porttest::PortPixel(port, 18, 4), 0xFFFFFFu) << "outside the rectangle";
    EXPECT_EQ(port.backColor.red, 0xFFFF) << "the standard colours come back";
    EXPECT_EQ(port.foreColor.red, 0);
}

TEST_F(MenuAndListServicesTest, TheZoomStateAnswersWhatItWasAndTheNormalPlaceFollows)
{
    const ConstStringPtr title = reinterpret_cast<ConstStringPtr>("\004Zoom");
    TbWindow* plain = TbWindowNew(TbRect{100, 100, 200, 300}, title, true, true, false, 0);
    TbWindow* zooming = TbWindowNew(TbRect{120, 140, 220, 340}, title, true, true, true, 0);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(zooming, nullptr);

    EXPECT_EQ(SetWindowZoomState(plain, kZoomStateMaximized), 0) << "no zoom box: left alone";
    EXPECT_EQ(plain->bounds.right, 300);
    EXPECT_EQ(SetWindowZoomState(nullptr, kZoomStateMaximized), 0);

    EXPECT_EQ(SetWindowZoomState(zooming, kZoomStateMaximized), kZoomStateNormal);
    EXPECT_TRUE(zooming->zoomed);
    const TbRect desk = TbDesktopRect();
    EXPECT_EQ(zooming->bounds.top, desk.top + kTbTitleBarHeight);
    TbRect place = zooming->bounds;
    GetWindowNormalRect(zooming, place);
    EXPECT_EQ(place.top, 120);
    EXPECT_EQ(place.left, 140);
    EXPECT_EQ(SetWindowZoomState(zooming, kZoomStateMaximized), kZoomStateWasMaximized) << "already maximised";
    EXPECT_EQ(SetWindowZoomState(zooming, kZoomStateNormal), kZoomStateWasMaximized);
    EXPECT_FALSE(zooming->zoomed);
    EXPECT_EQ(zooming->bounds.top, 120);
    EXPECT_EQ(zooming->bounds.right, 340) << "back where it was";
    TbRect unchanged{1, 2, 3, 4};
    GetWindowNormalRect(zooming, unchanged);
    EXPECT_EQ(unchanged.left, 2) << "a window not maximised keeps the rectangle";
    TbWindowDispose(plain);
    TbWindowDispose(zooming);
}

TEST_F(MenuAndListServicesTest, AButtonIsPushedByItsMnemonicInEitherCase)
{
    TbEventsFlush(0xFFFF, 0);
    TbWindow* window = TbWindowNew(TbRect{200, 300, 300, 500}, reinterpret_cast<ConstStringPtr>("\006Dialog"),
                                   true, true, false, 0);
    ASSERT_NE(window, nullptr);
    TbControl* save = TbControlNew(window, TbRect{10, 20, 30, 100}, reinterpret_cast<ConstStringPtr>("\005&Save"),
                                   true, 0, 0, 1, kTbPushButton, 0);
    TbControl* inactive = TbControlNew(window, TbRect{40, 20, 60, 100}, reinterpret_cast<ConstStringPtr>("\004&Set"),
                                       true, 0, 0, 1, kTbPushButton, 0);
    TbControlNew(window, TbRect{70, 20, 90, 100}, reinterpret_cast<ConstStringPtr>("\006Cancel"), true, 0, 0, 1,
                 kTbPushButton, 0);
    TbControlSetHilite(inactive, 255);
    ASSERT_EQ(TbWindowGetFront(), window);

    struct Case {
        uint8_t key;
        int32_t pressed;
    };
    for (const Case& c : {Case{'s', 1}, Case{'S', 1}, Case{'c', 0}, Case{'x', 0}}) {
        SCOPED_TRACE(std::string(1, char(c.key)));
        EXPECT_EQ(PressButtonByMnemonic(c.key), c.pressed);
        TbEventRecord e{};
        if (c.pressed == 0) {
            EXPECT_FALSE(TbEventFetch(0xFFFF, &e, true)) << "nothing is clicked";
            continue;
        }
        // The click lands at the centre of "&Save" in global coordinates, pressed then
        // released, where the window's owner reads it.
        ASSERT_TRUE(TbEventFetch(0xFFFF, &e, true));
        EXPECT_EQ(e.what, kEventMouseDown);
        EXPECT_EQ(e.where.v, 200 + 20);
        EXPECT_EQ(e.where.h, 300 + 60);
        ASSERT_TRUE(TbEventFetch(0xFFFF, &e, true));
        EXPECT_EQ(e.what, kEventMouseUp);
        EXPECT_FALSE(TbEventFetch(0xFFFF, &e, true)) << "the inactive \"&Set\" is passed over";
    }
    EXPECT_EQ(save->hilite, 0) << "shown pressed, then released";
    EXPECT_FALSE(PressButton(nullptr));
    TbWindowDispose(window);
}

TEST_F(MenuAndListServicesTest, TheWindowListIsTheBarsLastMenu)
{
    TbMenuList* before = TbMenuBarGetCurrent();
    TbMenuList* own = TbMenuListNew();
    ASSERT_NE(own, nullptr);
    TbMenuBarSetCurrent(own);
    EXPECT_EQ(CountWindowMenuItems(), 0) << "an empty bar";
    InsertWindowMenuItem(0, reinterpret_cast<ConstStringPtr>("\004Late"), 7);
    TbMenu* file = TbMenuNew(300, reinterpret_cast<ConstStringPtr>("\004File"));
    TbMenu* windows = TbMenuNew(301, reinterpret_cast<ConstStringPtr>("\007Windows"));
    TbMenuAppend(file, reinterpret_cast<ConstStringPtr>("\004Quit"));
    TbMenuAppend(windows, reinterpret_cast<ConstStringPtr>("\014Cascade;Tile"));
    TbMenuInsert(file, 0);
    TbMenuInsert(windows, 0);

    InsertWindowMenuItem(2, nullptr, 0);
    InsertWindowMenuItem(3, reinterpret_cast<ConstStringPtr>("\012Sales; Q(1"), 1001);
    InsertWindowMenuItem(1, reinterpret_cast<ConstStringPtr>("\004Tile"), 1002);
    EXPECT_EQ(CountWindowMenuItems(), 5);
    EXPECT_EQ(TbMenuItemCount(file), 1) << "only the last menu changes";
    Str255 text = {};
    TbMenuItemGetText(windows, 5, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Sales; Q(1") << "taken literally";
    TbMenuItemGetText(windows, 2, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Tile");
    DeleteWindowMenuItem(2);
    DeleteWindowMenuItem(99);
    EXPECT_EQ(CountWindowMenuItems(), 4);
    TbMenuItemGetText(windows, 2, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Tile") << "the second Tile was item 3";

    TbMenuBarSetCurrent(before);
    TbMenuListDispose(own);
    TbMenuDispose(file);
    TbMenuDispose(windows);
}

}  // namespace
