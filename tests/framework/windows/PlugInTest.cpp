// Plug-in panes driven by area events, their resource bundles (built from 'XPRF' or
// the default types, stamped, reused while the stamp holds) and the dock layout they
// store back into a real resource file, read again in a new process; and the drag
// scrap that carries a drag's data.
#include "framework/core/VArrayValue.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VMemResFile.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/windows/VDescription.h"
#include "framework/windows/VDragDrop.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VArrayView.h"
#include "framework/windows/VPlugIn.h"
#include "framework/windows/VToolbarsUserDialog.h"
#include "framework/windows/VStatusBar.h"
#include "host/InputState.h"
#include "tests/framework/core/ResourceFileBuilder.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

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
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        madeLooks_ = !LookHandlersAreMade();
        InitLookHandlers();
        FrameServicesInstall();
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    }
    void TearDown() override
    {
        HostInputReset();
        if (madeLooks_)
            ReleaseLookHandlers();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    bool madeMemory_ = false, madeLooks_ = false;
};

// The types and ids a bundle image holds.
std::vector<std::pair<OSType, int16_t>> Contents(const std::vector<uint8_t>& bundle)
{
    std::vector<std::pair<OSType, int16_t>> out;
    VMemResFile file(bundle.data(), int32_t(bundle.size()));
    EXPECT_TRUE(file.IsValid());
    std::unique_ptr<VArrayLong> types(file.GetTypes());
    for (int32_t t = 1; types && t <= types->GetCount(); ++t) {
        const OSType type = OSType(uint32_t(types->GetLong(t)));
        std::unique_ptr<VArrayWord> ids(file.GetIDs(type));
        for (int32_t i = 1; ids && i <= ids->GetCount(); ++i)
            out.emplace_back(type, ids->GetWord(i));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST_F(PlugInTest, AreaEventsAnswerTheirResultWords)
{
    VPlugIn pane(nullptr, Str("vCheckList"));
    EXPECT_EQ("PLUG"_os, pane.GetKind());
    EXPECT_EQ(200, pane.GetWidth());
    struct Case {
        const char* what;
        int16_t code;
        bool focusable;
        int32_t resultIn, resultOut;
    };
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
    result = 0;
    close.result = &result;
    stubborn.HandleAreaEvent(close);
    EXPECT_EQ(122, result);
    EXPECT_FALSE(stubborn.IsClosed());
    result = 130;
    stubborn.HandleAreaEvent(close);
    EXPECT_TRUE(stubborn.IsClosed());
    // Moved: the rectangle is applied.
    VAreaEvent moved;
    moved.code = 25;
    moved.rect = VRect(10, 20, 300, 150);
    pane.HandleAreaEvent(moved);
    EXPECT_EQ(10, pane.GetX());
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
    app.Add("XBAR"_os, 5, Bar(2, 0x80 | 0x20, 0, 0, 101));
    app.Add("XBAR"_os, 6, Bar(2, 0x80 | 0x20, 300, 0, 101));
    ResourceBytes dok;
    dok.U16(0).U16(0).U16(2).U16(5).U16(6);
    app.Add("XDOK"_os, 41, dok.bytes);
    ResourceBytes prf;
    prf.U32(77).U16(2).U32("XBUT"_os).U16(0xFFFF).U16(0).U32("XBAR"_os).U16(0xFFFF).U16(0);
    prf.U32("XDOK"_os).U16(0xFFFF).U16(0);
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
        ASSERT_TRUE(pane.LoadResourceBundle(&structure, app.file(), Str("Explorer")));
        VMemResFile bundle(pane.GetBundle().data(), int32_t(pane.GetBundle().size()));
        ASSERT_TRUE(pane.LoadBars(nullptr, &bundle, 41));
        VToolBar* six = pane.FindBar(6);
        ASSERT_NE(nullptr, six);
        pane.DropBar(six, kSideLeft, VPoint(-2, 40));
        ASSERT_TRUE(pane.SaveDockLayout(&structure, Str("Explorer")));
        pane.SetNoLayoutSave(true);
        EXPECT_FALSE(pane.SaveDockLayout(&structure, Str("Explorer")));
    }
    TbResFileClose(ref);

    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_NE(-1, child);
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
        const bool ok = six != nullptr && six->GetSide() == kSideLeft && pane.Bars(kSideLeft).size() == 1 &&
            pane.Bars(kSideTop).size() == 1;
        _exit(ok ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));

    // A new stamp in the application's profile: the stored bundle is rebuilt.
    ref = TbResFileOpenByName(path);
    ASSERT_NE(kTbResNoFile, ref);
    {
        VMacResFile structure(ref);
        std::vector<uint8_t> bumped = prf.bytes;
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
    EXPECT_FALSE(scrap->PutData("TEXT"_os, text, 5));
    text[0] = 'X'; // the scrap copied the bytes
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
    VToolbarsUserDialog dialog(&shown, &names);
    std::vector<std::string> declared;
    TheToolbarsUserServices().declareArea = [&](VObject* d, const VString& area) {
        EXPECT_EQ(&dialog, d);
        char buffer[64];
        area.ToCString(buffer, sizeof buffer, kCharSetAnsi);
        declared.emplace_back(buffer);
    };
    EXPECT_TRUE(dialog.OnPreOpen());
    EXPECT_EQ(std::vector<std::string> { "vCheckList" }, declared);
    TheToolbarsUserServices().declareArea = nullptr;

    EXPECT_EQ(nullptr, dialog.CreatePlugIn(Str("vList")));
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
    move(20, 30);
    move(20, 30); // the same point: nothing
    move(25, 30);
    move(110, 20);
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
    for (int16_t code : { 30, 31, 32, 33, 34, 35 }) {
        VAreaEvent e;
        e.code = code;
        pane.HandleAreaEvent(e);
    }
    EXPECT_EQ((std::vector<int32_t> { 1, 3, 4, 5, 6, 7 }), b->edits);
    pane.Commands().NewCommand(4, Str("Copy"));
    pane.Commands().GetCommand(4)->SetEnabled(false, false);
    VAreaEvent copy;
    copy.code = 32;
    pane.HandleAreaEvent(copy);
    EXPECT_EQ(6u, b->edits.size());
    EXPECT_TRUE(a->edits.empty());
}
