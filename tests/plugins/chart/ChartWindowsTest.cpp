// A chart edited in its own window, with a host that plays the window's events: the
// grow limits, the window and the chart's menus made and given back, the clicks that
// select, close and zoom, a host that gives no events, and the document's title.
#include "plugins/chart/ChartWindows.h"

#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Palettes.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include "toolbox/TextEditStyled.h"

#include "plugins/chart/ChartView.h"
#include "toolbox/Fonts.h"
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

namespace {

// State shared by the fixture's host script, the view hook and the test bodies. A test queues
// closures, then starts the window's loop; the script runs one closure for each event the loop
// asks for. Being global, it can be reached from lambdas that capture nothing, such as the
// ClickView hook set in SetUp.
struct Played {
    // Each entry makes the next event when the loop asks; an empty queue ends in the
    // error of a host that does not serve the call.
    std::deque<std::function<TbEventRecord()>> events;
    // Counts every request for an event, including one answered with an error, so a loop that ends
    // at its first failed request leaves 1 here.
    int asked = 0;
    int clicks = 0;
    bool serveEvents = true;
};
Played gPlayed;

class ChartWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must start fresh for each test: closures left in the queue would hold references to
        // locals of a test that has already returned.
        gPlayed = Played {};
        // Plays the host's side of each callback. Selectors not named here leave the block as this
        // script found it.
        host_.script = [](int16_t selector, ChartParamBlock& b) {
            if (selector == -56)
                charttest::AnswerVersion(b, 0xF0010801u);
            // One process owns every window.
            if (selector == -90 || selector == -91)
                b.Set32(kCbValue1, 1);
            if (selector == -361) {
                ++gPlayed.asked;
                // A host that refuses events and a queue that has run out take the same path. A
                // test that forgets its closing click therefore ends with an error instead of
                // looping on.
                if (!gPlayed.serveEvents || gPlayed.events.empty()) {
                    b.Set16(kSqError, -1);
                    return;
                }
                // The block carries an id, not a pointer; the gateway's table turns it back into
                // the address of the loop's own event record.
                auto* record = static_cast<TbEventRecord*>(
                    GatewayIds().Lookup(GatewayIdKind(kSqAddressData), uint32_t(b.Get32(kCbHandle))));
                // The closure runs here, inside the loop's request, so it sees the window while it
                // is open and after the previous event was handled. It is popped only afterwards,
                // because popping destroys it.
                const TbEventRecord next = gPlayed.events.front()();
                gPlayed.events.pop_front();
                if (record != nullptr)
                    *record = next;
                // Value 4 is 1 only when a record was found and filled; otherwise the event is
                // dropped and 0 is reported.
                b.Set32(kCbValue4, record != nullptr ? 1 : 0);
            }
        };
        resources_ = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_GE(resources_, 0) << "the program's resource file";
        ChartInstallAreas();
        ChartInstallMenus();
        ChartInstallWindows();
        // Set after the three installs, so nothing they assign can replace this counting hook.
        // Tests read the count to tell whether a click reached the view.
        TheChartDocumentHooks().ClickView = [](ChartDocument&, const SqAreaEvent&) { ++gPlayed.clicks; };
        ASSERT_EQ(ChartPluginMain(kChartInitialise, nullptr, &cell_, nullptr), 0);
        // The globals are reached through the handle kept in cell_, so this has to follow the
        // initialise call.
        reinterpret_cast<ChartGlobals*>(*ChartHandleOf(cell_))->menuBarStyle[0] = 20;
        // The order is top, left, bottom, right: a desktop 1024 wide and 768 high. It is set for
        // every test because the limits test below leaves another size behind.
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    }
    void TearDown() override
    {
        // Released while the hooks and the resource file are still in place. The hooks are global,
        // so they are then reset to keep them from reaching the next test.
        ChartPluginMain(kChartRelease, nullptr, &cell_, nullptr);
        TheChartEntryHooks() = ChartEntryHooks {};
        TheChartDocumentHooks() = ChartDocumentHooks {};
        // TearDown also runs when an ASSERT in SetUp failed, in which case the file may never have
        // been opened and the value is still negative.
        if (resources_ >= 0)
            TbResFileClose(resources_);
    }

    // Sends the init event and returns what the plug-in wrote through the fourth slot, the value
    // ChartDocumentOf turns into a document. Passing -1 for when, with an empty name, gives a
    // document that is the whole of a host's window, as the later tests use it.
    int32_t MakeArea(const std::string& name, int32_t when = 0)
    {
        SqAreaEvent e {};
        e.what = kSqAreaInit;
        e.when = when;
        e.modifiers = 1;
        // A Pascal string: a length byte, then the characters. "Sales" becomes 5 followed by five
        // letters; the buffer has room for 31 characters, so names must not be longer.
        uint8_t pname[32] = {};
        pname[0] = uint8_t(name.size());
        std::memcpy(pname + 1, name.data(), name.size());
        // The slots take writable pointers, so the plug-in gets a copy and the fixture's constant
        // rectangle stays as it is.
        TbRect rect = area_;
        int32_t data = 0;
        void* slots[4] = { &e, &rect, pname, &data };
        ChartPluginMain(kChartAreaEvent, slots, &cell_, nullptr);
        return data;
    }

    // Sends one click to the area through the same entry point as MakeArea. The data is taken by
    // value, so anything written back through its slot changes this copy and not the caller's
    // variable. Callers give the point relative to area_, in the same coordinates.
    void SendClick(int32_t data, TbPoint where)
    {
        SqAreaEvent e {};
        e.what = kSqAreaClick;
        e.modifiers = 1;
        e.whereV = where.v;
        e.whereH = where.h;
        uint8_t pname[1] = { 0 };
        TbRect rect = area_;
        void* slots[4] = { &e, &rect, pname, &data };
        ChartPluginMain(kChartAreaEvent, slots, &cell_, nullptr);
    }

    charttest::FakeChartHost host_;
    int16_t resources_ = -1;
    int32_t cell_ = 0;
    // Top 40, left 20, bottom 300, right 460: an area 440 wide and 260 high.
    const TbRect area_ { 40, 20, 300, 460 };
};

// Only the kind and the place are filled in; modifiers and message stay zero. The callers derive
// the place from a window's bounds, so it is a point on the desktop, not in the window.
TbEventRecord MouseDownAt(TbPoint where)
{
    TbEventRecord e {};
    e.what = kEventMouseDown;
    e.where = where;
    return e;
}

TEST(ChartWindowLimits, AWindowGrowsNoSmallerThanTheSmallestChartNorLargerThanTheDesktop)
{
    // This test has no fixture, so it sets its own desktop. Bottom 600 and right 800 mean at most
    // 800 wide and 600 high, the result expected for 2000 x 2000.
    TbDesktopSetRect(TbRect { 0, 0, 600, 800 });
    struct Case {
        int16_t width, height, wantWidth, wantHeight;
    } cases[] = {
        { 100, 50, 300, 150 },   // both raised to the smallest chart
        { 299, 400, 300, 400 },  // one pixel too narrow
        { 500, 149, 500, 150 },
        { 640, 480, 640, 480 },  // within: kept
        { 2000, 2000, 800, 600 }, // the desktop's size at most
        { -30, -30, 300, 150 },
    };
    for (const Case& c : cases) {
        // In the returned point h is the width and v the height. Each is limited on its own: 299 x
        // 400 becomes 300 x 400, with the height untouched.
        const TbPoint size = ChartLimitWindowSize(c.width, c.height);
        EXPECT_EQ(size.h, c.wantWidth) << c.width << " x " << c.height;
        EXPECT_EQ(size.v, c.wantHeight) << c.width << " x " << c.height;
    }
}

TEST_F(ChartWindowsTest, TheWindowShowsTheChartsMenusAndClosingGivesBackTheBarTheAreaAndTheHiddenWindow)
{
    formtest::RecordingPort port(1024, 768);
    // The literal is split after the length byte because F is a hexadecimal digit: written in one
    // piece, the escape would swallow it. "\x05Graph" further down needs no split, since G is not
    // such a digit.
    TbWindow* form = TbWindowNew(TbRect { 60, 40, 500, 700 }, reinterpret_cast<const uint8_t*>("\x04""Form"), true,
        true, false, 0);
    ASSERT_NE(form, nullptr);
    // An empty bar of the test's own, so that getting the host's bar back can be checked by
    // comparing pointers.
    TbMenuList* hostBar = TbMenuListNew();
    TbMenuBarSetCurrent(hostBar);
    const int32_t data = MakeArea("Sales");
    ChartDocument* doc = ChartDocumentOf(data);
    ASSERT_NE(doc, nullptr);
    // The rectangle and the port are noted before the window opens, because the document must have
    // the same ones again once it closes.
    const TbRect areaBefore = doc->areaRect;
    const TbPort* portBefore = doc->port;

    // A command key in lower case, as an area's menus have them, and a definition of
    // the area's own on a text menu.
    TbMenu* file = ChartMenuOf(2);
    ASSERT_NE(file, nullptr);
    int16_t keyed = 0;
    // Items count from 1 and a key of 0 means none; the loop stops at the first item that has a
    // command key.
    for (int16_t i = 1; i <= TbMenuItemCount(file) && keyed == 0; ++i)
        if (TbMenuItemGetKey(file, i) != 0)
            keyed = i;
    ASSERT_NE(keyed, 0);
    // Setting bit 0x20 turns an ASCII capital into its small letter, 0x53 into 0x73 for example.
    // While the window is open the key is expected 32 lower, the capital again.
    const uint8_t key = uint8_t(TbMenuItemGetKey(file, keyed) | 0x20);
    TbMenuItemSetKey(file, keyed, key);
    TbMenu* sizes = ChartMenuOf(9);
    ASSERT_NE(sizes, nullptr);
    TbMenuSetDefinition(sizes, [](int16_t, TbMenu*, TbRect*, TbPoint, int16_t*) {});
    const TbMenuDefinition patterns = ChartMenuOf(19)->definition;

    // Everything seen while the window is open goes into these locals. EditInWindow returns only
    // after the loop has ended and the window is gone, so the closures look and the expectations
    // come afterwards.
    TbWindow* seen = nullptr;
    bool formHidden = false, barInstalled = false;
    uint8_t keyMeanwhile = 0;
    bool standardMeanwhile = false, patternsKept = false, fontsLinked = false, cursorInView = false,
         arrowOutside = false, systemBarFont = false, thickBars = false;
    int16_t kindMeanwhile = -1, windowKind = 0;
    // First a click in the content (the window is in front: the view takes it), then
    // the close box.
    gPlayed.events.push_back([&] {
        seen = ChartWindowOf(*doc);
        formHidden = !form->visible;
        // Both parts are needed: the current bar must no longer be the host's, and one of the
        // chart's menus must be found by its id.
        barInstalled = TbMenuBarGetCurrent() != hostBar && TbMenuFindById(kChartFirstMenu + 4) != nullptr;
        kindMeanwhile = doc->kind;
        windowKind = seen->kind;
        keyMeanwhile = TbMenuItemGetKey(file, keyed);
        systemBarFont = TheChartGlobals()->menuBarStyle[1] == 0 && TheChartGlobals()->menuBarStyle[2] == 0;
        thickBars = ChartComputeViewGeometry(*doc).scrollThickness == 16;
        // The view sets the cursor over its drawing in the window; elsewhere the arrow.
        const TbRect over = ChartWindowCursorRect(*doc);
        // A static can be used by a lambda that captures nothing. Its initialiser runs only once
        // in the program, hence the separate reset on the next line.
        static int cursorCalls = 0;
        cursorCalls = 0;
        TheChartDocumentHooks().SetCursor = [](ChartDocument&, TbPoint) { ++cursorCalls; };
        ChartWindowAdjustCursor(*doc, TbPoint { int16_t((over.top + over.bottom) / 2), int16_t((over.left + over.right) / 2) });
        cursorInView = cursorCalls == 1 && !TbRectIsEmpty(over);
        // Thirty pixels above the drawing the hook must not be called again, so the count stays at
        // 1 and cursor number 0, the arrow, is set.
        ChartWindowAdjustCursor(*doc, TbPoint { int16_t(over.top - 30), int16_t(over.left) });
        arrowOutside = cursorCalls == 1 && TbCursorGetNumbered() == 0;
        // Taken out again before the loop goes on, so later cursor updates do not reach the test's
        // counter.
        TheChartDocumentHooks().SetCursor = nullptr;
        // While the window is open the mark of the first item must lead to menu 8 through the
        // toolbox's submenu lookup. After closing, the mark is expected to be the plain number 8
        // again.
        fontsLinked = TbMenuFindSubmenu(TbMenuItemGetMark(ChartMenuOf(4), 1)) == ChartMenuOf(8);
        standardMeanwhile = sizes->definition == nullptr;
        patternsKept = ChartMenuOf(19)->definition == patterns && patterns != nullptr;
        // The bounds cover the content without the title bar, so 100 down and 150 across lies
        // inside the drawing.
        return MouseDownAt(TbPoint { int16_t(seen->bounds.top + 100), int16_t(seen->bounds.left + 150) });
    });
    gPlayed.events.push_back([&] {
        // Half a title bar above the content and 5 pixels in from the left: the close box. This
        // click ends the loop and must not count as a click in the view.
        return MouseDownAt(TbPoint { int16_t(seen->bounds.top - kTbTitleBarHeight / 2), int16_t(seen->bounds.left + 5) });
    });
    // The loop's running flag is raised by the caller before EditInWindow; closing the window is
    // expected to leave it at 0.
    doc->editLoop = 1;
    TheChartDocumentHooks().EditInWindow(*doc);

    ASSERT_NE(seen, nullptr) << "the window was made";
    EXPECT_EQ(windowKind, kChartWindowKind);
    EXPECT_TRUE(barInstalled) << "the chart's menus in the bar";
    EXPECT_EQ(keyMeanwhile, uint8_t(key - 32)) << "command keys in upper case in the program's bar";
    EXPECT_EQ(TbMenuItemGetKey(file, keyed), key) << "and in lower case again after";
    EXPECT_TRUE(standardMeanwhile) << "a text menu draws as a standard menu";
    EXPECT_TRUE(patternsKept) << "the pattern palette keeps its own drawing";
    EXPECT_TRUE(fontsLinked) << "Text > Font opens the font menu in the program's bar";
    EXPECT_TRUE(cursorInView) << "the view chooses the cursor over its drawing";
    EXPECT_TRUE(systemBarFont) << "the program's bar in the system's font";
    EXPECT_TRUE(thickBars) << "a window's scroll bars are 16 pixels";
    EXPECT_EQ(TheChartGlobals()->menuBarStyle[1], kTbFontApplication) << "the area's bar in the application font";
    EXPECT_EQ(TheChartGlobals()->menuBarStyle[2], 12);
    EXPECT_EQ(ChartComputeViewGeometry(*doc).scrollThickness, 13) << "and 13 in the area";
    EXPECT_TRUE(arrowOutside) << "the arrow outside the window's drawing";
    EXPECT_EQ(8, TbMenuItemGetMark(ChartMenuOf(4), 1)) << "and links by its number again after";
    EXPECT_EQ(kChartFirstMenu + 7, ChartMenuOf(8)->id);
    EXPECT_EQ(kindMeanwhile, kChartDocWindowMenuBar);
    EXPECT_TRUE(formHidden) << "the process's other window is hidden meanwhile";
    EXPECT_EQ(gPlayed.clicks, 1) << "the view took the content click";
    EXPECT_TRUE(gPlayed.events.empty());
    EXPECT_EQ(doc->editLoop, 0);
    EXPECT_EQ(doc->chartWindow, 0);
    EXPECT_FALSE(TbWindowIsListed(seen)) << "the window is gone (only compared, never read)";
    EXPECT_EQ(TbMenuBarGetCurrent(), hostBar) << "the host's bar exactly as before";
    EXPECT_EQ(TbMenuFindById(kChartFirstMenu + 4), nullptr);
    EXPECT_TRUE(form->visible) << "the hidden window comes back";
    EXPECT_EQ(doc->kind, kChartDocFull);
    EXPECT_EQ(doc->port, portBefore);
    EXPECT_EQ(doc->areaRect.top, areaBefore.top);
    EXPECT_EQ(doc->areaRect.right, areaBefore.right);
    // The bar is taken out of use before it is disposed of, so the toolbox does not keep a current
    // bar that no longer exists.
    TbMenuBarSetCurrent(nullptr);
    TbMenuListDispose(hostBar);
    TbWindowDispose(form);
}

// The area closed while its chart is in the chart's own window (the program ending,
// the form closed meanwhile): the window goes, and the bar and the hidden windows come
// back, as when the window is closed.
TEST_F(ChartWindowsTest, AnAreaClosedWhileItsChartHasItsWindowTakesTheWindowWithIt)
{
    formtest::RecordingPort port(1024, 768);
    TbWindow* form = TbWindowNew(TbRect { 60, 40, 500, 700 }, reinterpret_cast<const uint8_t*>("\x04""Form"), true,
        true, false, 0);
    ASSERT_NE(form, nullptr);
    TbMenuList* hostBar = TbMenuListNew();
    TbMenuBarSetCurrent(hostBar);
    // Not const, since the deinit event below writes 0 back through its slot.
    int32_t data = MakeArea("Sales");
    ChartDocument* doc = ChartDocumentOf(data);
    ASSERT_NE(doc, nullptr);
    doc->settings.askSaveOnClose = 0;
    // Opens the window without running the event loop, so the test can send the deinit event
    // itself while the window is up.
    ASSERT_TRUE(ChartEnterWindow(*doc));
    // Fetched now because the document, through which the window is found, no longer exists after
    // the deinit event.
    TbWindow* w = ChartWindowOf(*doc);
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(form->visible);

    SqAreaEvent e {};
    e.what = kSqAreaDeinit;
    uint8_t pname[1] = { 0 };
    TbRect rect = area_;
    void* slots[4] = { &e, &rect, pname, &data };
    ChartPluginMain(kChartAreaEvent, slots, &cell_, nullptr);

    EXPECT_EQ(data, 0) << "the document is gone";
    EXPECT_FALSE(TbWindowIsListed(w)) << "and its window (only compared, never read)";
    EXPECT_EQ(TbMenuBarGetCurrent(), hostBar) << "the host's bar as before";
    EXPECT_EQ(TbMenuFindById(kChartFirstMenu + 4), nullptr);
    EXPECT_TRUE(form->visible) << "the hidden window comes back";
    TbMenuBarSetCurrent(nullptr);
    TbMenuListDispose(hostBar);
    TbWindowDispose(form);
}

// The loop waits for no time while rulers follow the mouse, half a caret blink while a
// text is typed into, and a few ticks otherwise.
TEST_F(ChartWindowsTest, TheLoopWaitsLessWhileRulersOrACaretMustMove)
{
    formtest::RecordingPort port(800, 600);
    ChartDocument* doc = ChartDocumentOf(MakeArea("Sales"));
    ASSERT_NE(doc, nullptr);
    doc->settings.showRulerH = doc->settings.showRulerV = 0;
    doc->editedText = 0;
    const int32_t idle = ChartWindowSleepTicks(*doc);
    EXPECT_GT(idle, 0);
    doc->editedText = 1;
    EXPECT_EQ(int32_t(kTbCaretTicks / 2), ChartWindowSleepTicks(*doc));
    // The text still counts as being edited here, so a wait of 0 shows that the rulers are
    // considered before the caret.
    doc->settings.showRulerV = 1;
    EXPECT_EQ(0, ChartWindowSleepTicks(*doc)) << "rulers first";
    doc->editedText = 0;
    doc->settings.showRulerV = 0;
}

// With a colour palette in the resources the chart keeps a copy of its own: its window
// carries it while it is open, activating the window makes it the active palette, and
// the window gives it back when it closes. Without one there is nothing to carry.
TEST_F(ChartWindowsTest, TheChartsWindowCarriesTheChartsPaletteWhileItIsOpen)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "Colours.rsrc").string();
    TbResFileCreateByName(path);
    const int16_t colours = TbResFileOpenByName(path);
    ASSERT_GE(colours, 0);
    // Each case removes its resource at the end, so the second one really runs with palette 0
    // alone and the third with none.
    struct Case {
        const char* what;
        int16_t id;           // the palette resource there is (-1 none)
        bool carried;
    } cases[] = {
        { "palette 2000", 2000, true },
        { "palette 0 when 2000 is missing", 0, true },
        { "no palette", -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle resource = nullptr;
        if (c.id >= 0) {
            // A 16-byte header that starts with the number of colours, then 16 bytes for each of
            // the two. Only the first colour is filled in, with red; the second stays zero.
            resource = TbHandleNewZeroed(16 + 2 * 16);
            const int16_t count = 2;
            std::memcpy(*resource, &count, 2);
            const uint16_t red[3] = { 0xFFFF, 0, 0 };
            std::memcpy(*resource + 16, red, 6);
            // A resource is added to the current file, so the temporary one has to be made current
            // first.
            TbResFileSetCurrent(colours);
            TbResourceAdd(resource, MakeOSType('p', 'l', 't', 't'), c.id, nullptr);
        }
        // SetUp initialised the plug-in before this case's resource existed. Releasing and
        // initialising again makes it look for a palette with the resource in place.
        ChartPluginMain(kChartRelease, nullptr, &cell_, nullptr);
        ASSERT_EQ(ChartPluginMain(kChartInitialise, nullptr, &cell_, nullptr), 0);
        ChartInstallWindows();
        const ChartGlobals& g = *reinterpret_cast<ChartGlobals*>(*ChartHandleOf(cell_));
        Handle palette = ChartHandleOf(g.palette);
        EXPECT_EQ(c.carried, palette != nullptr);
        if (palette != nullptr) {
            EXPECT_NE(palette, resource) << "a copy of its own, which the release disposes of";
            EXPECT_EQ(0, std::memcmp(*palette + 16, *resource + 16, 6));
        }
        // Nothing is active beforehand, so a palette found active later can only have become so
        // while the window was open.
        TbPaletteSelect(nullptr);

        const int32_t data = MakeArea("Sales");
        ChartDocument* doc = ChartDocumentOf(data);
        ASSERT_NE(doc, nullptr);
        TbWindow* window = nullptr;
        Handle carried = nullptr, active = nullptr;
        gPlayed.events.push_back([&] {
            window = ChartWindowOf(*doc);
            carried = TbPaletteOfWindow(window);
            TbEventRecord e {};
            // An activate event names its window in the message, and bit 0 of the modifiers tells
            // activating from deactivating.
            e.what = kEventActivate;
            e.message = int32_t(window->id);
            e.modifiers = 1;
            return e;
        });
        gPlayed.events.push_back([&] {
            // Read in the second closure because by then the loop has handled the activate event
            // returned by the first.
            active = TbPaletteActive();
            return MouseDownAt(TbPoint { int16_t(window->bounds.top - kTbTitleBarHeight / 2), int16_t(window->bounds.left + 5) });
        });
        doc->editLoop = 1;
        TheChartDocumentHooks().EditInWindow(*doc);
        ASSERT_NE(window, nullptr);
        // Without a palette resource both sides are null, so the same two checks serve all three
        // cases.
        EXPECT_EQ(carried, palette);
        EXPECT_EQ(active, palette);
        EXPECT_EQ(ChartWindowOf(*doc), nullptr) << "the close box ended the window";
        EXPECT_EQ(TbPaletteOfWindow(window), nullptr) << "and it carries no palette any more";
        if (resource != nullptr) {
            // Once removed from its file the handle belongs to the test again, which must dispose
            // of it itself.
            TbResourceRemove(resource);
            TbHandleDispose(resource);
        }
    }
    ChartPluginMain(kChartRelease, nullptr, &cell_, nullptr);
    EXPECT_EQ(TbPaletteActive(), nullptr) << "the released palette is active no more";
    TbResFileClose(colours);
    // TearDown releases the plug-in once more, so it is initialised again to give that release
    // something to match.
    ASSERT_EQ(ChartPluginMain(kChartInitialise, nullptr, &cell_, nullptr), 0);
}

TEST_F(ChartWindowsTest, AClickInTheWindowWhenAnotherIsInFrontOnlySelectsIt)
{
    formtest::RecordingPort port(1024, 768);
    const int32_t data = MakeArea("Sales");
    ChartDocument* doc = ChartDocumentOf(data);
    ASSERT_NE(doc, nullptr);
    TbWindow* other = nullptr;
    TbWindow* mine = nullptr;
    bool frontAfterClick = false;
    gPlayed.events.push_back([&] {
        mine = ChartWindowOf(*doc);
        // A window of another process comes in front, away from the chart's top-left.
        other = TbWindowNew(TbRect { int16_t(mine->bounds.top + 200), int16_t(mine->bounds.left + 300),
                                int16_t(mine->bounds.top + 260), int16_t(mine->bounds.left + 400) },
            reinterpret_cast<const uint8_t*>("\x05Other"), true, false, false, 0);
        // The other window starts 200 down and 300 across from the chart's corner. A click at 50
        // down and 60 across is therefore clear of it and lands on the chart's window, behind in
        // order but not covered.
        return MouseDownAt(TbPoint { int16_t(mine->bounds.top + 50), int16_t(mine->bounds.left + 60) });
    });
    gPlayed.events.push_back([&] {
        // The loop asks again only after handling the first click, so the order of the windows
        // seen here is that click's result.
        frontAfterClick = TbWindowGetFront() == mine;
        return MouseDownAt(TbPoint { int16_t(mine->bounds.top - kTbTitleBarHeight / 2), int16_t(mine->bounds.left + 5) });
    });
    doc->editLoop = 1;
    TheChartDocumentHooks().EditInWindow(*doc);
    EXPECT_TRUE(frontAfterClick) << "the click brought the chart window in front";
    EXPECT_EQ(gPlayed.clicks, 0) << "and did nothing else";
    // The window is made inside a closure, so it is still null if the loop never asked for an
    // event.
    if (other != nullptr)
        TbWindowDispose(other);
}

TEST_F(ChartWindowsTest, AHostThatGivesNoEventsEndsTheLoopInsteadOfHanging)
{
    formtest::RecordingPort port(1024, 768);
    TbMenuList* hostBar = TbMenuListNew();
    TbMenuBarSetCurrent(hostBar);
    const int32_t data = MakeArea("Sales");
    ChartDocument* doc = ChartDocumentOf(data);
    ASSERT_NE(doc, nullptr);
    gPlayed.serveEvents = false;
    doc->editLoop = 1;
    TheChartDocumentHooks().EditInWindow(*doc);
    // A single request: the first error ends the loop without another try, and the window and the
    // host's bar are put right as after a normal close.
    EXPECT_EQ(gPlayed.asked, 1);
    EXPECT_EQ(doc->editLoop, 0);
    EXPECT_EQ(doc->chartWindow, 0);
    EXPECT_EQ(TbMenuBarGetCurrent(), hostBar);
    TbMenuBarSetCurrent(nullptr);
    TbMenuListDispose(hostBar);
}

TEST_F(ChartWindowsTest, TheZoomBoxFillsTheScreenBelowTheBarAndAGrowIsKeptWithinTheLimits)
{
    formtest::RecordingPort port(1024, 768);
    const int32_t data = MakeArea("Sales");
    ChartDocument* doc = ChartDocumentOf(data);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(ChartEnterWindow(*doc));
    TbWindow* w = ChartWindowOf(*doc);
    ASSERT_NE(w, nullptr);
    const TbRect before = w->bounds;
    ChartZoomWindow(*doc);
    // The content keeps 3 pixels from the edges of the 1024 x 768 desktop: right is 1024 - 3 =
    // 1021 and bottom 768 - 3 = 765. The top also leaves room for the menu bar and the window's
    // own title bar. The width is 1021 - 3 = 1018, which the document's area must match.
    EXPECT_EQ(w->bounds.left, 3);
    EXPECT_EQ(w->bounds.top, 3 + kTbMenuBarHeight + kTbTitleBarHeight);
    EXPECT_EQ(w->bounds.right, 1021);
    EXPECT_EQ(w->bounds.bottom, 765);
    EXPECT_EQ(doc->areaRect.right - doc->areaRect.left, 1018) << "the view follows the window";
    // The same call works as a switch: from the zoomed state it goes back to the earlier place and
    // size.
    ChartZoomWindow(*doc);
    EXPECT_EQ(w->bounds.left, before.left) << "zoomed back";
    EXPECT_EQ(w->bounds.bottom - w->bounds.top, before.bottom - before.top);
    // 120 x 40 is below both limits, so both sides are raised, and the document's area has to
    // follow the limited size, not the one asked for.
    ChartResizeWindow(*doc, 120, 40);
    EXPECT_EQ(w->bounds.right - w->bounds.left, kChartWindowMinWidth);
    EXPECT_EQ(w->bounds.bottom - w->bounds.top, kChartWindowMinHeight);
    EXPECT_EQ(doc->areaRect.bottom - doc->areaRect.top, kChartWindowMinHeight);
    ChartLeaveWindow(*doc);
    EXPECT_EQ(ChartWindowOf(*doc), nullptr);
}

// A document that is the whole of a host's window (a graph window) has no bar of its
// own: a click along its top goes to the view, and its menus follow whether its window
// is in front.
TEST_F(ChartWindowsTest, ADocumentInAHostsWindowHasNoInAreaBarAndItsMenusFollowTheFrontWindow)
{
    formtest::RecordingPort port(1024, 768);
    TbWindow* own = TbWindowNew(TbRect { 60, 40, 400, 600 }, reinterpret_cast<const uint8_t*>("\x05Graph"), true,
        true, false, 0);
    ASSERT_NE(own, nullptr);
    // The graph window's port is current when the area is created, so the init event arrives as if
    // from that window.
    TbPortSetCurrent(&own->port);
    const int32_t data = MakeArea("", -1);
    ChartDocument* doc = ChartDocumentOf(data);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->inWindow, 1);
    // The point is 45 down and 452 across: 5 pixels under the area's top and 8 from its right
    // edge, where an area with a bar of its own would take the click for itself.
    SendClick(data, TbPoint { int16_t(area_.top + 5), int16_t(area_.right - 8) });
    EXPECT_EQ(gPlayed.clicks, 1) << "neither a menu bar nor a zoom box takes it";
    EXPECT_EQ(doc->editLoop, 0);
    EXPECT_EQ(doc->lastFrontKind, kChartWindowKind) << "its own window in front counts as a chart window";
    TbWindow* dialog = TbWindowNew(TbRect { 100, 100, 200, 300 }, reinterpret_cast<const uint8_t*>("\x06" "Dialog"),
        true, false, false, 0);
    ASSERT_NE(dialog, nullptr);
    // The front window's kind is what the document records in lastFrontKind, so the value 2 set
    // here is the one expected after the next click.
    dialog->kind = 2;
    // Set again after the dialog is made, so the click arrives with the document's own window as
    // the current port, whatever creating the dialog left behind.
    TbPortSetCurrent(&own->port);
    SendClick(data, TbPoint { int16_t(area_.top + 100), int16_t(area_.left + 100) });
    EXPECT_EQ(doc->lastFrontKind, 2) << "a dialog in front";
    TbWindowDispose(dialog);
    // The current port is moved off the graph window before that window, which holds the port, is
    // disposed of.
    TbPortSetCurrent(port.Port());
    TbWindowDispose(own);
}

TEST_F(ChartWindowsTest, TheTitleIsTheAreasNameOrANumberedUntitledOneAndTheHostGetsTheSuffix)
{
    formtest::RecordingPort port(1024, 768);
    const int32_t named = MakeArea("Sales");
    ASSERT_NE(ChartDocumentOf(named), nullptr);
    ChartSetDocumentTitle(*ChartDocumentOf(named));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ChartDocumentOf(named)->title + 1), ChartDocumentOf(named)->title[0]),
        "Sales");
    // Documents in windows of their own: untitled and numbered in turn.
    const int32_t first = MakeArea("", -1), second = MakeArea("", -1);
    ASSERT_NE(ChartDocumentOf(first), nullptr);
    ASSERT_NE(ChartDocumentOf(second), nullptr);
    // Cleared after both documents exist, so the record holds only the calls made while the titles
    // are set.
    host_.calls.clear();
    ChartSetDocumentTitle(*ChartDocumentOf(first));
    ChartSetDocumentTitle(*ChartDocumentOf(second));
    auto title = [&](int32_t d) {
        const uint8_t* t = ChartDocumentOf(d)->title;
        return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
    };
    const std::string one = title(first), two = title(second);
    EXPECT_NE(one, two);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // title begins with this prefix.
    EXPECT_EQ(one.rfind("Chart ", 0), 0u) << one;
    EXPECT_EQ(two.rfind("Chart ", 0), 0u) << two;
    // The host's window list: the title, a space and "(CT)".
    std::string told;
    for (const charttest::HostCall& c : host_.calls)
        if (c.selector == -66) {
            // Each matching call overwrites the last, so what remains is the text sent for the
            // second document, the one titled last.
            const uint8_t* text = c.block.bytes + kCbText;
            told = std::string(reinterpret_cast<const char*>(text + 1), text[0]);
        }
    EXPECT_EQ(told, two + " (CT)");
    // A title set again keeps its number unless it is still untitled.
    ChartSetDocumentTitle(*ChartDocumentOf(first));
    EXPECT_EQ(title(first).rfind("Chart ", 0), 0u);
}

} // namespace

// A disk the system could not read is told in the window's loop with its error's
// text; a disk that mounted tells nothing.
TEST_F(ChartWindowsTest, AnUnreadableDiskIsToldWithItsErrorsTextAndAMountedOneNot)
{
    formtest::RecordingPort port(1024, 768);
    const int32_t data = MakeArea("Sales");
    ChartDocument* doc = ChartDocumentOf(data);
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> told;
    // A copy is needed: the new script replaces this one and calls it, and through a reference it
    // would call itself.
    const charttest::FakeChartHost::Script played = host_.script;
    host_.script = [&](int16_t selector, ChartParamBlock& b) {
        if (selector == -249) {
            const auto* text = static_cast<const uint8_t*>(
                GatewayIds().Lookup(GatewayIdKind(kSqAddressData), uint32_t(b.Get32(kCbHandle))));
            // A message whose text cannot be found is still recorded, as a question mark, so the
            // count of messages stays right.
            told.push_back(text != nullptr ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : "?");
        }
        // The call goes on to the fixture's script, which still has to serve the queued events and
        // the other answers.
        played(selector, b);
    };
    const auto disk = [](int16_t error) {
        TbEventRecord e {};
        e.what = kEventDisk;
        // A disk event carries the error in the high half of its message and the drive in the low
        // half. Error -36 is 0xFFDC in 16 bits, giving 0xFFDC0001; a disk that mounted gives just
        // 1.
        e.message = int32_t((uint32_t(uint16_t(error)) << 16) | 1u);
        return e;
    };
    std::vector<size_t> toldAfter;
    gPlayed.events.push_back([&] { return disk(-36); });
    // Each closure notes the count before its own event is handled. This one sees the result of
    // the failed disk, the next one that of the mounted disk; 1 both times means that the second
    // added nothing.
    gPlayed.events.push_back([&] { toldAfter.push_back(told.size()); return disk(0); });
    gPlayed.events.push_back([&] {
        toldAfter.push_back(told.size());
        TbWindow* mine = ChartWindowOf(*doc);
        return MouseDownAt(TbPoint { int16_t(mine->bounds.top - kTbTitleBarHeight / 2), int16_t(mine->bounds.left + 5) });
    });
    doc->editLoop = 1;
    TheChartDocumentHooks().EditInWindow(*doc);
    uint8_t ioError[256] = {};
    // The expected text is read from the same resources the program ships, so the test does not
    // depend on its wording. The check that follows makes sure the text was really found, since an
    // empty one would prove nothing.
    TbStringListGetItem(ioError, 14520, 11);
    ASSERT_GT(ioError[0], 0) << "the shipped text of an input/output error";
    EXPECT_EQ((std::vector<size_t> { 1, 1 }), toldAfter);
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ioError + 1), ioError[0]), told[0]);
    EXPECT_EQ(doc->chartWindow, 0) << "the window closed after";
}
