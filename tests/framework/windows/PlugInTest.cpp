// Plug-in panes driven by area events, their resource bundles (built from 'XPRF' or
// the default types, stamped, reused while the stamp holds) and the dock layout they
// store back into a real resource file, read again in a new process; and the drag
// scrap that carries a drag's data.
#include "framework/core/VArrayValue.h"
#include "framework/core/VFramework.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VToolboxAccessors.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VMemResFile.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/windows/VDescription.h"
#include "framework/windows/VDragDrop.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VArrayView.h"
#include "framework/windows/VPlugIn.h"
#include "framework/windows/VScrap.h"
#include "framework/windows/VWindow.h"
#include "framework/windows/VToolbarsUserDialog.h"
#include "framework/windows/VStatusBar.h"
#include "framework/core/VEngine.h"
#include "framework/core/VSystem.h"
#include "framework/windows/VCursor.h"
#include "host/Clock.h"
#include "host/Gdi.h"
#include "host/InputState.h"
#include "framework/graphics/VPainter.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/framework/core/ResourceFileBuilder.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using testsupport::ResourceBytes;

namespace {

VStr<255> Str(const char* text)
{
    VStr<255> s;
    s.FromAnsiCString(text);
    return s;
}

// An 'XBAR' image with a single button in it: side, flags, x and y, an empty 32-byte name field,
// then a count of 1 and one type-and-id pair. The id points at an 'XBUT' that the test has to add
// itself. The coordinates go through uint32_t so that negative ones would keep their bits.
std::vector<uint8_t> Bar(uint8_t side, uint8_t flags, int32_t x, int32_t y, int16_t button)
{
    ResourceBytes b;
    b.U8(side).U8(flags).U32(uint32_t(x)).U32(uint32_t(y)).PascalField("", 32).U16(1).U32("XBUT"_os).U16(
        uint16_t(button));
    return b.bytes;
}

std::vector<uint8_t> Button()
{
    ResourceBytes b;
    b.U32(0).U32(0).U32(0).U32(24).U32(22).PascalField("", 32).U16(0).U16(0).U8(0);
    return b.bytes;
}

class PlugInTest : public testing::Test {
protected:
    void SetUp() override
    {
        world_.Make();
    }
    void TearDown() override
    {
        // The pointer and key state belongs to the host, not to the world, so a button or pointer
        // position set by one test would still be there for the next one without this reset.
        HostInputReset();
        world_.End();
    }
    ViewWorld world_;
};

// The types and ids a bundle image holds.
std::vector<std::pair<OSType, int16_t>> Contents(const std::vector<uint8_t>& bundle)
{
    std::vector<std::pair<OSType, int16_t>> out;
    VMemResFile file(bundle.data(), int32_t(bundle.size()));
    EXPECT_TRUE(file.IsValid());
    // The lists come back as raw pointers that are owned here, and they count from 1. A null list
    // is skipped by the loop conditions, so a type without ids adds nothing.
    std::unique_ptr<VArrayLong> types(file.GetTypes());
    for (int32_t t = 1; types && t <= types->GetCount(); ++t) {
        const OSType type = OSType(uint32_t(types->GetLong(t)));
        std::unique_ptr<VArrayWord> ids(file.GetIDs(type));
        for (int32_t i = 1; ids && i <= ids->GetCount(); ++i)
            out.emplace_back(type, ids->GetWord(i));
    }
    // Sorting takes the file's own order out of the comparison. The expected lists in the tests
    // must therefore be written in ascending order of type and then id, or equal contents compare
    // as different.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(PlugInTest, AreaEventsAnswerTheirResultWords)
{
    // Built without ids or a parent. That matters at the end of the test, where SetIds(5, 0)
    // changes how the same moved event is applied.
    VPlugIn pane(nullptr, Str("vCheckList"));
    EXPECT_EQ("PLUG"_os, pane.GetKind());
    EXPECT_EQ(200, pane.GetWidth());
    struct Case {
        const char* what;
        int16_t code;
        bool focusable;
        int32_t resultIn, resultOut;
    };
    // The result word is both input and output. A key (code 3) that nobody takes turns 1 into 112
    // but leaves 0 as it was, while code 20 overwrites a 7 with 101 or 0 depending on whether the
    // pane can take the focus.
    const std::vector<Case> cases = {
        { "a key nobody takes", 3, false, 1, 112 },
        { "a key with a zero result word is left", 3, false, 0, 0 },
        { "20 on a focusable pane", 20, true, 7, 101 },
        { "20 on another", 20, false, 7, 0 },
        { "an unknown code", 99, false, 5, 112 },
        { "a mouse down", 1, false, 0, 301 },
        { "an update with the flag word set", 6, false, 0, 112 },
        { "activating a pane that cannot take the focus", 21, false, 0, 112 },
    };
    for (const Case& c : cases) {
        pane.SetFocusable(c.focusable);
        int32_t result = c.resultIn;
        VAreaEvent e;
        e.code = c.code;
        e.result = &result;
        e.key = 'q';
        // Only the update event (code 6) carries the flag word. With it set the result becomes
        // 112; the update test further down leaves it clear and gets its 0 back.
        e.flag = c.code == 6 ? 1 : 0;
        pane.HandleAreaEvent(e);
        EXPECT_EQ(c.resultOut, result) << c.what;
    }
    // Init gives the pane back; close is refused while the pane will not close,
    // unless forced.
    VObject* out = nullptr;
    int32_t result = 0;
    VAreaEvent init;
    init.code = 16;
    // The init event answers through a pointer to a pointer: the caller's variable receives the
    // address of the pane that handled the event.
    init.pane = &out;
    init.result = &result;
    pane.HandleAreaEvent(init);
    EXPECT_EQ(&pane, out);
    struct Stubborn : VPlugIn {
        using VPlugIn::VPlugIn;
        bool CanClose() override { return false; }
    } stubborn(nullptr, Str("x"));
    VAreaEvent close;
    close.code = 17;
    // A result word of 0 asks politely: CanClose says no, the word becomes 122 and the pane stays
    // open.
    result = 0;
    close.result = &result;
    stubborn.HandleAreaEvent(close);
    EXPECT_EQ(122, result);
    EXPECT_FALSE(stubborn.IsClosed());
    // The same event with 130 already in the result word is the forced close, which goes through
    // although CanClose still answers false.
    result = 130;
    stubborn.HandleAreaEvent(close);
    EXPECT_TRUE(stubborn.IsClosed());
    // Moved: the rectangle is applied; a pane of no plug-in, dialog, free-standing
    // mark or status bar takes one pixel more each way.
    VAreaEvent moved;
    moved.code = 25;
    // The rectangle is x, y, width, height. Without ids the pane becomes 301 by 151, so it covers
    // x from 10 to 310 and the point at 311 is outside. With the id 5 set below it is 300 by 150
    // and already ends at 309.
    moved.rect = VRect(10, 20, 300, 150);
    pane.HandleAreaEvent(moved);
    EXPECT_EQ(10, pane.GetX());
    EXPECT_EQ(151, pane.GetHeight());
    EXPECT_TRUE(pane.ContainsPoint(VPoint(310, 20)));
    EXPECT_FALSE(pane.ContainsPoint(VPoint(311, 20)));
    pane.SetIds(5, 0);
    pane.HandleAreaEvent(moved);
    EXPECT_EQ(150, pane.GetHeight());
    EXPECT_TRUE(pane.ContainsPoint(VPoint(10, 20)));
    EXPECT_FALSE(pane.ContainsPoint(VPoint(310, 20)));
}

TEST_F(PlugInTest, TheBundleIsBuiltFromTheProfileOrTheDefaultTypesAndStamped)
{
    testsupport::TestResourceFile app;
    app.Add("XBUT"_os, 101, Button());
    app.Add("XBUT"_os, 102, Button());
    app.Add("XBAR"_os, 5, Bar(2, 0x80, 0, 0, 101));
    app.Add("STR#"_os, 7, { 0, 0 });
    app.Add("TEXT"_os, 1, { 'x' }); // never bundled by default
    // Without 'XPRF' 40: every resource of the default types, stamp 0.
    std::vector<uint8_t> b = VPlugIn::BuildResourceBundle(app.file(), Str("Pane"), 40);
    // All five entries in sorted order: the four resources of the default types and the 'XDVE' 0
    // that the builder adds to hold the stamp. The 'TEXT' is missing on purpose.
    const std::vector<std::pair<OSType, int16_t>> all = { { "STR#"_os, 7 }, { "XBAR"_os, 5 }, { "XBUT"_os, 101 },
        { "XBUT"_os, 102 }, { "XDVE"_os, 0 } };
    EXPECT_EQ(all, Contents(b));
    {
        VMemResFile f(b.data(), int32_t(b.size()));
        Handle h = f.GetResource("XDVE"_os, 0);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(0, DescriptionLong(reinterpret_cast<const uint8_t*>(*h)));
    }
    // 'XPRF' 41: stamp 0x01020304, the buttons 102 to 200 and every 'XBAR'.
    ResourceBytes prf;
    // The profile is a 32-bit stamp, a 16-bit count and then eight bytes per entry: type, first
    // id, last id. The range 102 to 200 leaves button 101 out, and the pair 0xFFFF, 0 stands for
    // all ids of the type.
    prf.U32(0x01020304).U16(2).U32("XBUT"_os).U16(102).U16(200).U32("XBAR"_os).U16(0xFFFF).U16(0);
    app.Add("XPRF"_os, 41, prf.bytes);
    b = VPlugIn::BuildResourceBundle(app.file(), Str("Pane"), 41);
    const std::vector<std::pair<OSType, int16_t>> some = { { "XBAR"_os, 5 }, { "XBUT"_os, 102 }, { "XDVE"_os, 0 } };
    EXPECT_EQ(some, Contents(b));
    {
        VMemResFile f(b.data(), int32_t(b.size()));
        Handle h = f.GetResource("XDVE"_os, 0);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(0x01020304, DescriptionLong(reinterpret_cast<const uint8_t*>(*h)));
    }
    // A profile whose count runs past its end gives no bundle.
    std::vector<uint8_t> bad = prf.bytes;
    // Byte 5 is the low byte of the count, after the four stamp bytes. Nine entries would need 72
    // bytes where only 16 follow, so the whole profile is refused instead of being read as far as
    // it goes.
    bad[5] = 9;
    app.Add("XPRF"_os, 42, bad);
    EXPECT_TRUE(VPlugIn::BuildResourceBundle(app.file(), Str("Pane"), 42).empty());
    // A 'DOCK' of the name is returned as it stands.
    app.Add("DOCK"_os, 1, { 1, 2, 3 }, "Pane");
    EXPECT_EQ((std::vector<uint8_t> { 1, 2, 3 }), VPlugIn::BuildResourceBundle(app.file(), Str("Pane"), 41));
}

TEST_F(PlugInTest, TheDockLayoutIsStoredInTheStructureAndTheNextRunReusesItWhileTheStampHolds)
{
    testsupport::TestResourceFile app;
    app.Add("XBUT"_os, 101, Button());
    // Both bars start on side 2, bar 5 at x 0 and bar 6 at x 300. The last part of the test finds
    // bar 6 on kSideTop again, so a bar 6 on the left can only come from a stored layout.
    app.Add("XBAR"_os, 5, Bar(2, 0x80 | 0x20, 0, 0, 101));
    app.Add("XBAR"_os, 6, Bar(2, 0x80 | 0x20, 300, 0, 101));
    ResourceBytes dok;
    // The dock list: two zero words, a count of 2 and the ids of the two bars. It uses id 41, the
    // same one the panes pass to SetIds and LoadBars.
    dok.U16(0).U16(0).U16(2).U16(5).U16(6);
    app.Add("XDOK"_os, 41, dok.bytes);
    ResourceBytes prf;
    prf.U32(77).U16(2).U32("XBUT"_os).U16(0xFFFF).U16(0).U32("XBAR"_os).U16(0xFFFF).U16(0);
    prf.U32("XDOK"_os).U16(0xFFFF).U16(0);
    // The count was written as 2 before the 'XDOK' entry was appended. Raising its low byte to 3
    // brings that entry into the profile, so the bundle carries the dock list as well.
    prf.bytes[5] = 3;
    app.Add("XPRF"_os, 41, prf.bytes);

    const testsupport::TempDir dir;
    const std::string path = (dir / "structure.RSR").string();
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_NE(kTbResNoFile, ref);
    {
        VMacResFile structure(ref);
        VPlugIn pane(nullptr, Str("Explorer"));
        pane.SetIds(1, 41);
        // The structure file is still empty here, so this first bundle has to be built from the
        // application's resources. The later loads find one already stored.
        ASSERT_TRUE(pane.LoadResourceBundle(&structure, app.file(), Str("Explorer")));
        VMemResFile bundle(pane.GetBundle().data(), int32_t(pane.GetBundle().size()));
        ASSERT_TRUE(pane.LoadBars(nullptr, &bundle, 41));
        VToolBar* six = pane.FindBar(6);
        ASSERT_NE(nullptr, six);
        // Moves bar 6 from the top to the left side. This is the one change to the layout, and
        // what the child process looks for.
        pane.DropBar(six, kSideLeft, VPoint(-2, 40));
        ASSERT_TRUE(pane.SaveDockLayout(&structure, Str("Explorer")));
        // With saving switched off the same call answers false. The layout saved just before stays
        // in the file, as the child process confirms.
        pane.SetNoLayoutSave(true);
        EXPECT_FALSE(pane.SaveDockLayout(&structure, Str("Explorer")));
    }
    // The pane and the file wrapper have left their scope before the file is closed under them.
    // Closing it also means that the child has to open the file by its path and cannot lean on
    // this open reference.
    TbResFileClose(ref);

    // The child starts with a copy of the parent's stdio buffers. Emptying them first means that
    // no pending output exists twice.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    // A failed gtest check in the child would be recorded only in the child's own memory, so the
    // child reports by exit code: 2 for the open, 3 for the bundle, 4 for the bars, 5 for a wrong
    // layout. It leaves through _exit so that no destructor runs there; the one of the temporary
    // directory belongs to the parent, which still needs the file.
    if (child == 0) {
        const int16_t r = TbResFileOpenByName(path, kTbResPermRead);
        if (r == kTbResNoFile)
            _exit(2);
        VMacResFile structure(r);
        VPlugIn pane(nullptr, Str("Explorer"));
        pane.SetIds(1, 41);
        if (!pane.LoadResourceBundle(&structure, app.file(), Str("Explorer")))
            _exit(3);
        VMemResFile bundle(pane.GetBundle().data(), int32_t(pane.GetBundle().size()));
        if (!pane.LoadBars(nullptr, &bundle, 41))
            _exit(4);
        VToolBar* six = pane.FindBar(6);
        // Both sides are counted as well, so a bar 6 that was added on the left but also kept at
        // the top would fail: one bar is left on each side.
        const bool ok = six != nullptr && six->GetSide() == kSideLeft && pane.Bars(kSideLeft).size() == 1 &&
            pane.Bars(kSideTop).size() == 1;
        _exit(ok ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // WEXITSTATUS means something only after a normal exit. A child that died from a signal is
    // caught here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));

    // A new stamp in the application's profile: the stored bundle is rebuilt.
    ref = TbResFileOpenByName(path);
    ASSERT_NE(kTbResNoFile, ref);
    {
        VMacResFile structure(ref);
        std::vector<uint8_t> bumped = prf.bytes;
        // Byte 3 is the low byte of the stamp, which goes from 77 to 78. Nothing else in the
        // profile changes, so the stamp alone has to cause the rebuild. The old 'XPRF' 41 is
        // removed first because the new one takes the same id.
        bumped[3] = 78;
        app.file()->RemoveResource("XPRF"_os, 41);
        app.Add("XPRF"_os, 41, bumped);
        VPlugIn pane(nullptr, Str("Explorer"));
        pane.SetIds(1, 41);
        ASSERT_TRUE(pane.LoadResourceBundle(&structure, app.file(), Str("Explorer")));
        VMemResFile bundle(pane.GetBundle().data(), int32_t(pane.GetBundle().size()));
        ASSERT_TRUE(pane.LoadBars(nullptr, &bundle, 41));
        ASSERT_NE(nullptr, pane.FindBar(6));
        EXPECT_EQ(kSideTop, pane.FindBar(6)->GetSide()) << "the application's layout again";
    }
    TbResFileClose(ref);
}

TEST_F(PlugInTest, TheDragScrapKeepsItsOwnCopiesByKind)
{
    VDragDropDragger dragger(nullptr, 1);
    VDragScrap* scrap = dragger.GetDragScrap();
    ASSERT_NE(nullptr, scrap);
    EXPECT_EQ(scrap, dragger.GetDragScrap());
    char text[] = "field";
    // False is the answer of a successful put: both kinds are held afterwards. The length 5 leaves
    // out the terminating zero of the text.
    EXPECT_FALSE(scrap->PutData("TEXT"_os, text, 5));
    text[0] = 'X'; // the scrap copied the bytes
    // A kind may be put without data. It still counts as one of the two kinds that Refresh
    // reports, with a size of 0.
    EXPECT_FALSE(scrap->PutData("7QFL"_os, nullptr, 0));
    EXPECT_EQ(2, scrap->Refresh());
    EXPECT_TRUE(scrap->HasKind("TEXT"_os));
    EXPECT_FALSE(scrap->HasKind("PICT"_os));
    EXPECT_EQ(5, scrap->GetSize("TEXT"_os));
    Handle h = scrap->GetData("TEXT"_os);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, std::memcmp(*h, "field", 5));
    EXPECT_EQ(h, scrap->GetData("TEXT"_os)) << "its own handle, not a copy";
    EXPECT_EQ(nullptr, scrap->GetData("PICT"_os));
    EXPECT_EQ(0, scrap->GetSize("7QFL"_os));
}

TEST_F(PlugInTest, TheCustomisationFormsAreaHoldsACheckListOverTheBarsFlags)
{
    VArrayBoolean shown(0);
    VArrayString names(0);
    shown.AppendBoolean(true);
    shown.AppendBoolean(false);
    names.AppendString(Str("Tools"));
    names.AppendString(Str("77"));
    // The dialog works on the caller's two arrays, which run in parallel: row 1 is "Tools" and
    // shown, row 2 is "77" and hidden.
    VToolbarsUserDialog dialog(&shown, &names);

    EXPECT_EQ(nullptr, dialog.CreatePlugIn(Str("vList")));
    // The name is matched without regard to case, and another name such as "vList" above gives
    // null. The caller owns the pane it gets.
    std::unique_ptr<VPlugIn> pane(dialog.CreatePlugIn(Str("VCHECKLIST")));
    ASSERT_NE(nullptr, pane);
    auto* scroller = dynamic_cast<VViewScroller*>(pane->ContentFrame());
    ASSERT_NE(nullptr, scroller);
    EXPECT_TRUE(scroller->HasVerticalBar());
    auto* list = dynamic_cast<VCheckList*>(scroller->GetScrolledView());
    ASSERT_NE(nullptr, list);
    // A click on a flag toggles it in the caller's array.
    EXPECT_TRUE(list->CellClicked(list->GetColumnArray(0), 2, nullptr, 0));
    EXPECT_TRUE(shown.GetBoolean(2));
    EXPECT_TRUE(shown.GetBoolean(1));
}

TEST_F(PlugInTest, MouseMovesFollowTheFrameUnderTheMouseAndEditEventsReachTheFocus)
{
    struct Child : VView {
        Child(VFrame* p, const VRect& r) : VView(p, r) { SetFocusable(true); }
        void MouseMoved(const VPoint& at, bool entered) override { moves.push_back({ at.x, at.y, entered }); }
        void MouseLeft() override { ++left; }
        bool Notify(VFrame* s, int32_t code, intptr_t d) override
        {
            // Records the edit codes 1 to 7 and answers that they were handled. Any other
            // notification must still go to the base class, or the view would swallow messages it
            // knows nothing about.
            if (code >= 1 && code <= 7) {
                edits.push_back(code);
                return true;
            }
            return VView::Notify(s, code, d);
        }
        bool CanUndo() const override { return true; }
        struct Move {
            int32_t x, y;
            bool entered;
        };
        std::vector<Move> moves;
        std::vector<int32_t> edits;
        int left = 0;
    };
    VPlugIn pane(nullptr, Str("Pane"));
    auto* a = new Child(&pane, VRect(10, 10, 50, 50));
    auto* b = new Child(&pane, VRect(100, 10, 50, 50));
    auto move = [&](int16_t x, int16_t y) {
        VAreaEvent e;
        e.code = 18;
        e.mouseX = x;
        e.mouseY = y;
        pane.HandleAreaEvent(e);
    };
    // Child a starts at (10, 10), so the point (20, 30) arrives as (10, 20) with the entered mark.
    // The step to (25, 30) is a plain move, and the one to (110, 20) ends the hover over a before
    // b gets its own (10, 10).
    move(20, 30);
    move(20, 30); // the same point: nothing
    move(25, 30);
    move(110, 20);
    // No child lies under this point, so b only gets its MouseLeft. That makes one leave for each
    // child.
    move(190, 190); // over no child
    ASSERT_EQ(2u, a->moves.size());
    EXPECT_TRUE(a->moves[0].entered);
    EXPECT_EQ(10, a->moves[0].x);
    EXPECT_EQ(20, a->moves[0].y);
    EXPECT_FALSE(a->moves[1].entered);
    EXPECT_EQ(1, a->left);
    ASSERT_EQ(1u, b->moves.size());
    EXPECT_EQ(10, b->moves[0].x);
    EXPECT_EQ(1, b->left);

    // Undo and the edit events go to the focused frame; a disabled command stops them.
    ASSERT_TRUE(b->RequestFocus());
    // The pane has no commands yet, and a missing command does not stop an event. Event 30 arrives
    // as code 1, and 31 to 35 arrive as 3 to 7; no event in this list gives code 2.
    for (int16_t code : { 30, 31, 32, 33, 34, 35 }) {
        VAreaEvent e;
        e.code = code;
        pane.HandleAreaEvent(e);
    }
    EXPECT_EQ((std::vector<int32_t> { 1, 3, 4, 5, 6, 7 }), b->edits);
    pane.Commands().NewCommand(4, Str("Copy"));
    // Event 32 is the one that arrived as code 4. With command 4 present and disabled it no longer
    // reaches b, so the count of recorded edits stays at 6.
    pane.Commands().GetCommand(4)->SetEnabled(false, false);
    VAreaEvent copy;
    copy.code = 32;
    pane.HandleAreaEvent(copy);
    EXPECT_EQ(6u, b->edits.size());
    EXPECT_TRUE(a->edits.empty());
}

namespace {

std::string Ansi(const VString& s)
{
    char buffer[256];
    s.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    return buffer;
}

// The layer's key code of a letter.
uint8_t KeyCodeOf(char c)
{
    // Searches the keyboard table backwards, from character to code, so the tests need no fixed
    // key codes. 0xFF lies outside the 128 codes searched and means that no key gives the
    // character; callers have to check for it.
    for (int code = 0; code < 128; ++code)
        if (KeyCodeToChar(uint8_t(code)) == uint8_t(c))
            return uint8_t(code);
    return 0xFF;
}

// A pane that records the commands it runs and those it is offered.
struct CommandPane : VPlugIn {
    using VPlugIn::VPlugIn;
    bool HandlePaneCommand(VFrame*, int32_t code, intptr_t) override
    {
        run.push_back(code);
        return true;
    }
    bool AcceptForeignCommand(int32_t code) override
    {
        offered.push_back(code);
        return true;
    }
    std::vector<int32_t> run, offered;
};

} // namespace

TEST_F(PlugInTest, KeysRunThePanesShortcutsWithTheirModifiersAndMarks)
{
    // 'XKEY': Ctrl+K runs 40, Ctrl+T toggles 41's mark, Ctrl+Shift+Z names 50 (not a
    // command of the pane), Ctrl+D runs 42 (disabled).
    ResourceBytes key;
    // A count and then six bytes per shortcut: command id, letter and a flag byte. The bit 0x80
    // asks for Ctrl, 0x20 adds Shift and 0x10 makes it a toggle, so 0x90 is Ctrl with a toggle and
    // 0xA0 is Ctrl+Shift.
    key.U16(4);
    key.U32(40).U8('K').U8(0x80);
    key.U32(41).U8('T').U8(0x90);
    key.U32(50).U8('Z').U8(0xA0);
    key.U32(42).U8('D').U8(0x80);
    testsupport::TestResourceFile app;
    app.Add("XKEY"_os, 7, key.bytes);
    app.Add("XKEY"_os, 8, { 0, 5, 0 }); // count past the end
    CommandPane pane(nullptr, Str("Pane"));
    // The count says 5 but a single byte follows. The load fails and leaves the shortcut table
    // empty, so no half-read entries remain.
    EXPECT_FALSE(pane.LoadShortcuts(app.file(), 8));
    EXPECT_TRUE(pane.Shortcuts().empty());
    ASSERT_TRUE(pane.LoadShortcuts(app.file(), 7));
    ASSERT_EQ(4u, pane.Shortcuts().size());
    ASSERT_NE(nullptr, pane.FindShortcutById(41));
    EXPECT_TRUE(pane.FindShortcutById(41)->toggle);
    EXPECT_EQ(nullptr, pane.FindShortcutById(43));
    // Command 50 is left out on purpose: its shortcut exists without a command in the pane, which
    // is the case that ends in AcceptForeignCommand.
    pane.Commands().NewCommand(40, Str("Forty"));
    pane.Commands().NewCommand(41, Str("Toggle"));
    pane.Commands().NewCommand(42, Str("Off"));
    pane.Commands().GetCommand(42)->SetEnabled(false, false);

    struct Case {
        const char* what;
        char letter;
        uint16_t modifiers;
        int32_t result;
        std::vector<int32_t> run, offered;
    };
    const std::vector<Case> cases = {
        { "Ctrl+K runs 40", 'K', kModifierCommand, 301, { 40 }, {} },
        { "K alone is no shortcut", 'K', 0, 112, {}, {} },
        { "Ctrl+Shift+K is another key", 'K', kModifierCommand | kModifierShift, 112, {}, {} },
        { "Ctrl+T runs 41 after flipping its mark", 'T', kModifierCommand, 301, { 41 }, {} },
        { "a command the pane lacks is offered and the key stays unhandled", 'Z', kModifierCommand | kModifierShift,
            112, {}, { 50 } },
        { "a disabled command is not run", 'D', kModifierCommand, 112, {}, {} },
    };
    for (const Case& c : cases) {
        pane.run.clear();
        pane.offered.clear();
        const uint8_t code = KeyCodeOf(c.letter);
        ASSERT_NE(0xFF, code) << c.letter;
        // The result word must not start at 0. A key that nobody handles leaves a 0 as it is, and
        // the cases that expect 112 would then fail.
        int32_t result = 1;
        VAreaEvent e;
        e.code = 3;
        e.result = &result;
        // The key value holds the key code in bits 8 to 15 and the character in the low byte.
        e.key = uint32_t(code) << 8 | uint8_t(c.letter);
        e.modifiers = c.modifiers;
        pane.HandleAreaEvent(e);
        EXPECT_EQ(c.result, result) << c.what;
        EXPECT_EQ(c.run, pane.run) << c.what;
        EXPECT_EQ(c.offered, pane.offered) << c.what;
        // The key counts as held whether or not a shortcut ran. The key-up event (code 4) below
        // ends that before the next case begins.
        EXPECT_TRUE(pane.IsKeyHeld()) << c.what;
        VAreaEvent up;
        up.code = 4;
        pane.HandleAreaEvent(up);
    }
    // The mark went from 0 to 1 with the single Ctrl+T. Command 40 ran as well but is no toggle,
    // so its value is still 0.
    EXPECT_EQ(1, pane.Commands().GetCommand(41)->GetLong());
    EXPECT_EQ(0, pane.Commands().GetCommand(40)->GetLong());
    // Ctrl+K as the layer may carry it, a control character: the key still names K.
    pane.run.clear();
    int32_t result = 1;
    VAreaEvent control;
    control.code = 3;
    control.result = &result;
    // 0x0B is the control character of K, the eleventh letter. The low byte no longer says 'K', so
    // the match has to come from the key code above it.
    control.key = uint32_t(KeyCodeOf('K')) << 8 | 0x0B;
    control.modifiers = kModifierCommand;
    pane.HandleAreaEvent(control);
    EXPECT_EQ(301, result);
    EXPECT_EQ(std::vector<int32_t> { 40 }, pane.run);
}

TEST_F(PlugInTest, TheSecondClickEventReachesTheFrameAsARightClick)
{
    struct Child : VView {
        using VView::VView;
        bool MouseDown(VClic&) override { return ++left, true; }
        bool RightMouseDown(VClic& c) override
        {
            at = VPoint(c.x, c.y);
            return ++right, true;
        }
        int left = 0, right = 0;
        VPoint at { -1, -1 };
    };
    VPlugIn pane(nullptr, Str("Pane"));
    VAreaEvent moved;
    moved.code = 25;
    // The pane is moved away from the origin so that a missing conversion would show. The event
    // point (45, 65) loses the pane's (30, 40) and the child's (10, 10) and arrives as (5, 15).
    moved.rect = VRect(30, 40, 200, 200);
    pane.HandleAreaEvent(moved);
    auto* child = new Child(&pane, VRect(10, 10, 50, 50));
    VAreaEvent e;
    e.code = 39;
    e.mouseX = 30 + 15;
    e.mouseY = 40 + 25;
    pane.HandleAreaEvent(e);
    EXPECT_EQ(1, child->right);
    EXPECT_EQ(0, child->left);
    EXPECT_EQ(5, child->at.x);
    EXPECT_EQ(15, child->at.y);
}

TEST_F(PlugInTest, AnAreaTakesItsPlaceFromTheClipAndGivesTheCallersPortBack)
{
    TbPort* saved = TbPortCurrent();
    TbPort port {};
    ASSERT_EQ(noErr, TbPortOpenSized(&port, 400, 300));
    TbPortSetCurrent(&port);
    // The event carries no rectangle, so the clip is the only source of the pane's place. Left 30
    // and top 40 become its position, and 130 - 30 by 120 - 40 give 100 by 80, without the extra
    // pixel of a moved event.
    TbClipSetRect(TbRect { 40, 30, 120, 130 }); // top, left, bottom, right
    VPlugIn pane(nullptr, Str("Pane"));
    int32_t result = 0;
    VAreaEvent e;
    e.code = 20;
    e.result = &result;
    pane.HandleAreaEvent(e);
    EXPECT_EQ(30, pane.GetX());
    EXPECT_EQ(40, pane.GetY());
    EXPECT_EQ(100, pane.GetWidth());
    EXPECT_EQ(80, pane.GetHeight());
    EXPECT_EQ(&port, TbPortCurrent());
    // The port lives on this function's stack, so the earlier one is made current again before
    // this one is closed and goes away.
    TbPortSetCurrent(saved);
    TbPortClose(&port);
}

TEST_F(PlugInTest, DragsBetweenAreasAreAnsweredDroppedAndGhostedOnTheWindow)
{
    struct Target : VView {
        Target(VFrame* p, const VRect& r) : VView(p, r)
        {
            // The target takes the flavor "row" and the dragger further down offers the same name
            // with the first two arguments exchanged. The drag over is accepted on this match.
            props.AddFlavor(0, 1, u"row");
            props.SetActions(1);
        }
        const VDragDropProperties* GetDragProperties() const override { return &props; }
        void Drop(const VDragDropDragger&, const VPoint& at, intptr_t) override { drops.push_back(at); }
        VDragDropProperties props;
        std::vector<VPoint> drops;
    };
    int32_t version = 1648;
    // The version is read through the reference at each call, so the cases can change it between
    // events. The hook must be cleared before the test returns, since it refers to a local
    // variable.
    ThePlugInDialogServices().engineVersion = [&] { return version; };
    auto* window = new VWindow(nullptr, 5, true, false, false);
    window->SetPosition(40, 60, 0);
    window->SetSize(300, 200, 0);
    window->SetShown(true);
    auto* pane = new VPlugIn(nullptr, Str("Pane"));
    pane->SetParent(window);
    pane->SetSize(300, 200, 0);
    auto* target = new Target(pane, VRect(20, 20, 100, 60));
    int32_t wx, wy;
    window->GetScreenOrigin(&wx, &wy);

    VDragDropProperties carried;
    carried.AddFlavor(1, 0, u"row");
    VDragDropDragger dragger(nullptr, 1);
    dragger.SetFlavors(carried);
    dragger.SetFeedbackShape(VRect(-10, -5, 40, 30));
    auto send = [&](int16_t code, int32_t x, int32_t y, int16_t mode = 0) {
        VAreaDragRecord record;
        record.dragger = &dragger;
        // A drag record holds screen coordinates, so the window's origin is added to the window
        // points used in the cases.
        record.point = VPoint(wx + x, wy + y);
        record.mode = mode;
        // A value that no answer would produce by chance: when it comes back unchanged, the
        // handler left the shape alone.
        record.shape = VRect(1, 2, 3, 4);
        VAreaEvent e;
        e.code = code;
        e.reply = 0;
        e.drag = &record;
        pane->HandleAreaEvent(e);
        return std::make_pair(e.reply, record.shape);
    };
    struct Case {
        const char* what;
        int32_t version;
        int16_t code;
        int32_t x, y;
        int16_t reply;
        size_t drops;
    };
    // Drag over (80) is answered from version 1649 on and a drop (82) works from 1792 on; one
    // version lower the event has no effect. The drop counts add up over the cases, so the last 1
    // means that the drop beside the target added nothing.
    const std::vector<Case> cases = {
        { "an old engine has no drag over", 1648, 80, 50, 40, 0, 0 },
        { "over the target", 1649, 80, 50, 40, kAreaReplyOK, 0 },
        { "over the pane outside the target", 1649, 80, 200, 150, kAreaReplyNo, 0 },
        { "an engine without drops", 1791, 82, 50, 40, 0, 0 },
        { "a drop on the target", 1792, 82, 50, 40, 0, 1 },
        { "a drop beside it", 1792, 82, 200, 150, 0, 1 },
    };
    for (const Case& c : cases) {
        version = c.version;
        EXPECT_EQ(c.reply, send(c.code, c.x, c.y).first) << c.what;
        EXPECT_EQ(c.drops, target->drops.size()) << c.what;
    }
    ASSERT_EQ(1u, target->drops.size());
    // The window point (50, 40) less the target's position (20, 20); the pane itself lies at the
    // window's origin.
    EXPECT_EQ(30, target->drops[0].x);
    EXPECT_EQ(20, target->drops[0].y);

    // The ghost: framed inverted on the window's own pixels, and gone again when drawn
    // a second time.
    window->Invalidate(kInvalImmediate);
    window->DrawAll(*window->GetPainter());
    window->ReleasePainter();
    cairo_surface_t* s = window->GetToolboxWindow()->port.surface;
    auto pixel = [&](int x, int y) {
        cairo_surface_flush(s);
        return testsupport::PixelAt(s, x, y) & 0xFFFFFF;
    };
    // The feedback shape (-10, -5, 40, 30) is relative to the mouse. At (150, 100) its corner
    // falls on (140, 95), which lies on the frame, while (150, 105) lies inside and must keep its
    // colour.
    const uint32_t edgeBefore = pixel(140, 95), insideBefore = pixel(150, 105);
    const auto [reply, shape] = send(83, 150, 100);
    EXPECT_EQ(kAreaReplyOK, reply);
    EXPECT_EQ(wx + 140, shape.x);
    EXPECT_EQ(wy + 95, shape.y);
    EXPECT_EQ(40, shape.width);
    EXPECT_NE(edgeBefore, pixel(140, 95));
    EXPECT_EQ(insideBefore, pixel(150, 105));
    // Mode 1 leaves the shape alone; the second drawing hides the ghost.
    const auto hidden = send(83, 150, 100, 1);
    EXPECT_EQ(1, hidden.second.x);
    EXPECT_EQ(edgeBefore, pixel(140, 95));
    delete window;
    ThePlugInDialogServices().engineVersion = nullptr;
}

TEST_F(PlugInTest, TheEditCommandsFollowTheFocusedFrameAndTheClipboard)
{
    struct Editor : VView {
        Editor(VFrame* p, const VRect& r) : VView(p, r) { SetFocusable(true); }
        int32_t GetEditFlags() const override { return flags; }
        bool CanPaste(OSType kind) const override { return kind == "TEXT"_os; }
        bool CanUndo() const override { return undo; }
        // These flags include paste (0x10) and stay the same in every case. When paste or undo is
        // taken away below, it must come from the clipboard or from CanUndo and not from here.
        int32_t flags = 0x1C | 1;
        bool undo = true;
    };
    // The undo and redo texts are the shipped ones.
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    const int16_t texts = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, texts) << path;
    std::unique_ptr<VClipScrap> scrap;
    VClipScrap* savedScrap = gClipScrap;
    scrap = std::make_unique<VClipScrap>();
    // The clipboard object is a global, so the test puts its own in and restores the old one
    // before this one is destroyed.
    gClipScrap = scrap.get();
    TbScrapClear();
    std::vector<uint32_t> told;
    ThePlugInDialogServices().editCommands = [&](VFrame*, uint32_t flags, const VString&, const VString&) {
        told.push_back(flags);
    };
    VPlugIn pane(nullptr, Str("Pane"));
    for (int32_t k = 1; k <= 7; ++k)
        pane.Commands().NewCommand(k, Str("x"));
    auto* editor = new Editor(&pane, VRect(0, 0, 100, 40));
    pane.SetFocused();
    ASSERT_TRUE(editor->RequestFocus());
    struct Case {
        const char* what;
        bool clipText;
        bool canUndo;
        bool paste, undo;
        const char* undoTitle;
    };
    const std::vector<Case> cases = {
        { "text on the clipboard, undo possible", true, true, true, true, "Undo" },
        { "an empty clipboard takes paste away", false, true, false, true, "Undo" },
        { "a frame that cannot undo", true, false, true, false, "Can't Undo" },
    };
    for (const Case& c : cases) {
        // Each case starts from an empty clipboard, since the text of the first one would
        // otherwise allow paste in the second.
        gClipScrap->Clear();
        if (c.clipText) {
            ASSERT_TRUE(gClipScrap->PutText(Str("abc")));
        }
        editor->undo = c.canUndo;
        told.clear();
        pane.UpdateEditCommands(2);
        EXPECT_EQ(c.paste, pane.Commands().IsEditCommandEnabled(5)) << c.what;
        EXPECT_EQ(c.undo, pane.Commands().IsEditCommandEnabled(1)) << c.what;
        EXPECT_TRUE(pane.Commands().IsEditCommandEnabled(3)) << c.what;
        EXPECT_FALSE(pane.Commands().IsEditCommandEnabled(2)) << c.what;
        VStr<255> title;
        pane.Commands().GetCommand(1)->GetTitle(title);
        EXPECT_EQ(c.undoTitle, Ansi(title)) << c.what;
        VStr<255> redo;
        pane.Commands().GetCommand(2)->GetTitle(redo);
        EXPECT_EQ("Can't Redo", Ansi(redo)) << c.what;
        // Each update tells the host once, and the paste bit it gets agrees with the state of the
        // pane's own paste command.
        ASSERT_EQ(1u, told.size()) << c.what;
        EXPECT_EQ(c.paste, (told[0] & 0x10) != 0) << c.what;
    }
    ThePlugInDialogServices().editCommands = nullptr;
    gClipScrap = savedScrap;
    TbScrapClear();
    // The file with the undo and redo texts stays open until here because the titles are looked up
    // during the updates above.
    TbResFileClose(texts);
}

namespace {

// A frame painting itself in one colour and counting what the mouse does to it.
struct Swatch : VView {
    Swatch(VFrame* p, const VRect& r) : VView(p, r) { }
    void Draw(VPainter& painter) override
    {
        painter.SetFillPattern(5);
        // The colour is read when the frame draws. Changing rgb leaves the old pixels on the
        // window, and the tests use that to see which swatches were drawn again.
        painter.SetFillRGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        painter.PaintRect(0, 0, GetWidth(), GetHeight());
    }
    void MouseMoved(const VPoint&, bool entered) override { entries += entered ? 1 : 0; }
    void MouseLeft() override { ++left; }
    bool MouseDown(VClic& c) override
    {
        clicks.push_back(VPoint(c.x, c.y));
        return true;
    }
    uint32_t rgb = 0xFF0000;
    int entries = 0, left = 0;
    std::vector<VPoint> clicks;
};

// A real window at (40, 60) of 300 x 200 holding a pane at (20, 30) of 200 x 120 with
// two swatches, drawn once; the engine's port is the window's, clipped to the pane.
struct HostedPane {
    HostedPane()
    {
        window = new VWindow(nullptr, 5, true, false, false);
        window->SetPosition(40, 60, 0);
        window->SetSize(300, 200, 0);
        window->SetShown(true);
        pane = new VPlugIn(nullptr, Str("Pane"));
        pane->SetParent(window);
        pane->SetIds(3, 0); // a plug-in: its rectangle is the engine's as it stands
        pane->SetPosition(20, 30, kInvalNone);
        pane->SetSize(200, 120, kInvalNone);
        a = new Swatch(pane, VRect(10, 10, 50, 40));
        b = new Swatch(pane, VRect(100, 10, 50, 40));
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();
        // Events sent later find their port here. The clip is top 30, left 20, bottom 150, right
        // 220, which is the pane's rectangle in the window.
        TbPortSetCurrent(&window->GetToolboxWindow()->port);
        TbClipSetRect(TbRect { 30, 20, 150, 220 });
    }
    ~HostedPane()
    {
        // The current port is part of the window that is about to be deleted, so it has to be let
        // go first. The pane and the swatches hang below the window and are not deleted here.
        TbPortSetCurrent(nullptr);
        delete window;
    }
    uint32_t Pixel(int x, int y) const
    {
        cairo_surface_t* s = window->GetToolboxWindow()->port.surface;
        cairo_surface_flush(s);
        return testsupport::PixelAt(s, x, y) & 0xFFFFFF;
    }
    // Points are given in window coordinates: (35, 45) loses the pane's (20, 30) and the swatch's
    // (10, 10) and reaches swatch a at (5, 5). The scratch result starts at 1 because a 0 would be
    // left unanswered for a key.
    void Send(int16_t code, int16_t x = 0, int16_t y = 0, int32_t* result = nullptr)
    {
        int32_t scratch = 1;
        VAreaEvent e;
        e.code = code;
        e.result = result != nullptr ? result : &scratch;
        e.mouseX = x;
        e.mouseY = y;
        e.key = 'q';
        e.rect = VRect(20, 30, 200, 120);
        pane->HandleAreaEvent(e);
    }
    VWindow* window;
    VPlugIn* pane;
    Swatch *a, *b;
};

} // namespace

TEST_F(PlugInTest, TheIdleTurnWaitsForTheKeyAndTheHostClockThenDrawsOnlyTheUpdate)
{
    // Time stands still except for AdvanceTicks. The steps below add up to 10, 35, 75, 76 and 106
    // ticks, and the interval is 30.
    HostManualClock clock { 1000000000 };
    HostedPane h;
    h.pane->SetIdleInterval(30);
    bool keyDown = true;
    ThePlugInDialogServices().keyStillDown = [&] { return keyDown; };
    // Swatch a sits at (30, 40) of the window, swatch b at (120, 40).
    ASSERT_EQ(0xFF0000u, h.Pixel(35, 45));
    h.a->rgb = h.b->rgb = 0x0000FF;
    // The rectangle is in window coordinates and covers exactly swatch a. Both swatches have
    // turned blue, but only a is due for drawing, so b must still show red at the end.
    h.pane->AddUpdateRect(VRect(30, 40, 50, 40));
    struct Step {
        const char* what;
        int32_t ticks;
        bool sendKey, keyDown;
        bool held;
        uint32_t a;
    };
    const std::vector<Step> steps = {
        { "before the interval nothing is drawn", 10, false, true, false, 0xFF0000 },
        { "a key held keeps the idle work back", 25, true, true, true, 0xFF0000 },
        { "still held when the time has come", 40, false, true, true, 0xFF0000 },
        { "let go: the key ends, the time is a new interval away", 1, false, false, false, 0xFF0000 },
        { "the interval passed: the update is drawn", 30, false, false, false, 0x0000FF },
    };
    for (const Step& s : steps) {
        clock.AdvanceTicks(s.ticks);
        keyDown = s.keyDown;
        if (s.sendKey)
            h.Send(3);
        h.Send(0);
        EXPECT_EQ(s.held, h.pane->IsKeyHeld()) << s.what;
        EXPECT_EQ(s.a, h.Pixel(35, 45)) << s.what;
    }
    // Only the update region was drawn: b keeps its old pixels.
    EXPECT_EQ(0xFF0000u, h.Pixel(125, 45));
    // Once the idle work is done no further time is set, and the region that was drawn has been
    // taken out of the update region.
    EXPECT_EQ(0u, h.pane->GetNextIdleTime());
    EXPECT_TRUE(h.pane->GetUpdateRegion()->IsEmpty());
    ThePlugInDialogServices().keyStillDown = nullptr;
}

TEST_F(PlugInTest, TheHoverEndsOnTheIdleTurnOnceTheMouseLeavesThePane)
{
    HostedPane h;
    int32_t wx, wy;
    h.window->GetScreenOrigin(&wx, &wy);
    h.Send(18, 35, 45); // over swatch a
    ASSERT_EQ(1, h.a->entries);
    struct Step {
        const char* what;
        int32_t x, y; // the mouse in window coordinates
        int left;
    };
    const std::vector<Step> steps = {
        { "inside the pane, beside the swatch", 150, 120, 0 },
        { "on the pane's right edge", 220, 100, 0 },
        { "past it", 221, 100, 1 },
        { "and back: nothing more to end", 100, 100, 1 },
    };
    for (const Step& s : steps) {
        // The idle event brings no mouse position; the pane asks the host for the pointer, which
        // is kept in screen coordinates.
        HostInputSetPointer(wx + s.x, wy + s.y);
        h.Send(0);
        EXPECT_EQ(s.left, h.a->left) << s.what;
    }
    // The last point was forgotten: the same point enters again.
    h.Send(18, 35, 45);
    EXPECT_EQ(2, h.a->entries);
}

namespace {

// The engine's tip requests whose text is empty: a tip taken away.
int gTipsHidden = 0;
int32_t TipEngine(int16_t selector, PluginParamBlock* block)
{
    // Serves the tip request alone and answers any other selector with the error word and -1. The
    // text in the block starts with its length byte, so a 0 there means an empty text.
    if (selector != kEngineSelectorShowTip) {
        block->SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
    if (block->bytes[kPbText] == 0)
        ++gTipsHidden;
    return 0;
}

} // namespace

TEST_F(PlugInTest, AClickInTheHostPortReachesTheFrameUnderItAndTimesTheIdleWork)
{
    VEngine* savedEngine = gEngine;
    VEngine engine(TipEngine);
    gEngine = &engine;
    // Remembers whether a tip object existed before, so that the end of the test deletes only one
    // it made itself.
    const bool madeTip = gTip == nullptr;
    CreateTipObject();
    // Set on purpose so that the end of the test can see the clicks clear it.
    gTip->SetDelayFlag(true);
    gTipsHidden = 0;
    HostedPane h;
    h.pane->SetIdleInterval(12);
    int32_t wx, wy;
    h.window->GetScreenOrigin(&wx, &wy);
    ScriptedMouse mouse; // its test clock times the idle work
    mouse.Clock().AdvanceTicks(500);
    // The button is put down in the host's state as well as sent as an event, because the pane
    // reads that state when the mouse up arrives.
    mouse.Press(wx + 35, wy + 47);
    int32_t result = 0;
    // The point (35, 47) loses the pane's (20, 30) and the swatch's (10, 10), which leaves (5, 7).
    h.Send(1, 35, 47, &result); // the host port's point: swatch a at (5, 7)
    EXPECT_EQ(kAreaResultHandled, result);
    ASSERT_EQ(1u, h.a->clicks.size());
    EXPECT_EQ(5, h.a->clicks[0].x);
    EXPECT_EQ(7, h.a->clicks[0].y);
    EXPECT_TRUE(h.pane->IsButtonDown());
    // The click sets the next idle time one interval of 12 ticks after the present time.
    EXPECT_EQ(VSystem::GetTicks() + 12, h.pane->GetNextIdleTime());
    // The mouse up takes the button's present state: still down (a second press
    // already), then up.
    h.Send(2, 35, 47);
    EXPECT_TRUE(h.pane->IsButtonDown());
    HostInputSetKey(kHostKeyLeftButton, false);
    h.Send(2, 35, 47);
    EXPECT_FALSE(h.pane->IsButtonDown());
    EXPECT_TRUE(h.b->clicks.empty());
    // Each press and release took the tips away.
    EXPECT_EQ(3, gTipsHidden);
    EXPECT_FALSE(gTip->GetDelayFlag());
    if (madeTip)
        DeleteTipObject();
    gEngine = savedEngine;
}

TEST_F(PlugInTest, TheUpdateEventDrawsThroughTheDevicesClipWithAPainterOfItsOwn)
{
    struct Case {
        const char* what;
        int16_t plugInId;
    };
    // Both kinds of pane must give the same picture. They differ in where the painter comes from
    // and in how the event's rectangle is read.
    for (const Case& c : { Case { "a plug-in: a screen painter made for the event", 3 },
             Case { "a tool pane: its own painter", 0 } }) {
        HostedPane h;
        h.pane->SetIds(c.plugInId, 0);
        h.a->rgb = h.b->rgb = 0x00FF00;
        // The engine clips the device to what needs drawing: swatch b only.
        gdi::HDC dc = TbPortGetDC();
        // Exactly swatch b in window coordinates. SelectClipRgn keeps a copy of the region, so the
        // handle can be deleted straight away.
        gdi::HRGN clip = gdi::CreateRectRgn(120, 40, 170, 80);
        gdi::SelectClipRgn(dc, clip);
        gdi::DeleteObject(clip);
        int32_t result = 0;
        VAreaEvent e;
        e.code = 6;
        e.result = &result;
        // A pane with plug-in id 0 adds one pixel each way, so it is sent 199 by 119. Both kinds
        // end up 200 wide.
        e.rect = VRect(20, 30, 200 - (c.plugInId == 0), 120 - (c.plugInId == 0));
        h.pane->HandleAreaEvent(e);
        gdi::SelectClipRgn(dc, nullptr);
        EXPECT_EQ(0x00FF00u, h.Pixel(125, 45)) << c.what;
        // Swatch a has the new colour too but lies outside the device's clip, so its old red
        // pixels stay.
        EXPECT_EQ(0xFF0000u, h.Pixel(35, 45)) << c.what;
        EXPECT_EQ(0, result) << c.what;
        EXPECT_EQ(200, h.pane->GetWidth()) << c.what;
        EXPECT_EQ(0u, h.pane->GetNextIdleTime()) << c.what;
        // Its painter was given back.
        ASSERT_NE(nullptr, h.pane->GetPainter()) << c.what;
        h.pane->ReleasePainter();
    }
}

TEST_F(PlugInTest, APanesPainterIsLentOnceAndDrawsAtThePanesPlaceInItsWindow)
{
    HostedPane h;
    VPainter* painter = h.pane->GetPainter();
    ASSERT_NE(nullptr, painter);
    // The painter is out on loan until ReleasePainter, and a second request in the meantime gets
    // null. A caller must check for that and must release what it got.
    EXPECT_EQ(nullptr, h.pane->GetPainter());
    painter->SetFillPattern(5);
    painter->SetFillRGB(0, 0, 0);
    painter->PaintRect(0, 0, 4, 4);
    h.pane->ReleasePainter();
    // The pane starts at (20, 30), so its 4 by 4 square covers window pixels 20 to 23 across and
    // 30 to 33 down. The pixel at (25, 35) lies just beyond it.
    EXPECT_EQ(0u, h.Pixel(21, 31));
    EXPECT_NE(0u, h.Pixel(25, 35));
    // A free-standing pane paints into a small offscreen of its own.
    VPlugIn alone(nullptr, Str("Alone"));
    ASSERT_NE(nullptr, alone.GetPainter());
    alone.ReleasePainter();
}

TEST_F(PlugInTest, APaneJoinsTheWindowOfTheCurrentPortAndAWindowMadeForItGoesWithIt)
{
    // No window's port: nothing to join.
    TbPort port {};
    ASSERT_EQ(noErr, TbPortOpenSized(&port, 40, 30));
    TbPortSetCurrent(&port);
    {
        VPlugIn pane(nullptr, Str("Pane"));
        EXPECT_FALSE(pane.JoinHostWindow());
        EXPECT_EQ(nullptr, pane.GetWindow());
    }
    // A registered window is joined as it is and outlives the pane.
    auto* registered = new VWindow(nullptr, 5, true, false, false);
    registered->SetSize(100, 80, 0);
    // JoinHostWindow takes no window argument: the current port is what tells the pane which
    // window to join.
    TbPortSetCurrent(&registered->GetToolboxWindow()->port);
    {
        VPlugIn pane(nullptr, Str("Pane"));
        ASSERT_TRUE(pane.JoinHostWindow());
        EXPECT_EQ(registered, pane.GetWindow());
    }
    // The pane has gone and has taken itself out of the window's children, so deleting the window
    // below does not reach a dead pane.
    EXPECT_EQ(0, registered->CountChildren());
    delete registered;
    // A toolbox window of no VWindow: one is made over it for the pane, and the pane
    // draws on that window's pixels.
    const uint8_t title[] = "\x04Host";
    TbWindow* native = TbWindowNew(TbRect { 100, 100, 200, 260 }, title, true, false, false, 0);
    ASSERT_NE(nullptr, native);
    TbPortSetCurrent(&native->port);
    {
        VPlugIn pane(nullptr, Str("Pane"));
        ASSERT_TRUE(pane.JoinHostWindow());
        ASSERT_NE(nullptr, pane.GetWindow());
        EXPECT_TRUE(pane.GetWindow()->IsBorrowed());
        EXPECT_EQ(native, pane.GetWindow()->GetToolboxWindow());
        ASSERT_TRUE(pane.JoinHostWindow()); // joining again keeps the one window
        pane.SetPosition(10, 10, kInvalNone);
        VPainter* painter = pane.GetPainter();
        ASSERT_NE(nullptr, painter);
        painter->SetFillPattern(5);
        painter->SetFillRGB(0, 0x80, 0);
        painter->PaintRect(0, 0, 5, 5);
        pane.ReleasePainter();
        cairo_surface_flush(native->port.surface);
        // With the pane at (10, 10) the 5 by 5 square covers pixels 10 to 14 each way, so (12, 12)
        // is in its middle.
        EXPECT_EQ(0x008000u, testsupport::PixelAt(native->port.surface, 12, 12) & 0xFFFFFF);
    }
    // The made window went with the pane (the sanitizer sees a leak otherwise); the
    // toolbox window is left to its maker.
    EXPECT_EQ(nullptr, VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(native)));
    // The current port lies inside the toolbox window, so it is let go before that window is
    // disposed of.
    TbPortSetCurrent(nullptr);
    TbWindowDispose(native);
    TbPortClose(&port);
}
