// Text drop-downs opened in a real window with their list loop driven through the
// engine's selectors by a test double and the toolbox event queue: where the list
// opens, how many rows it shows, typing ahead on the test clock, Escape, a click
// outside, Return and the application's deactivation, and a rendered dialog with an
// edit box, a progress bar and the open list composited and saved as a PNG.
#include "framework/core/VArrayValue.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/files/VMemResFile.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VScrollBar.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VCommandMgr.h"
#include "framework/windows/VDropDown.h"
#include "framework/windows/VEditBox.h"
#include "framework/windows/VProgress.h"
#include "framework/windows/VWindow.h"
#include "framework/windows/WindowServices.h"
#include "host/Clock.h"
#include "host/Display.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/framework/core/ResourceFileBuilder.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

VStr<255> Str(const char* text)
{
    VStr<255> s;
    s.FromAnsiCString(text);
    return s;
}

std::string Text(const VString& s)
{
    char buffer[512];
    s.ToCString(buffer, sizeof buffer, kCharSetAnsi);
    return buffer;
}

class ListWindow : public VWindow {
public:
    ListWindow() : VWindow(static_cast<VObject*>(nullptr), 5, false, false, false) { }
    ~ListWindow() override { Close(); }
    VCommand* FindCommand(int32_t id) override { return commands.GetCommand(id); }
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override
    {
        if (code > 0) {
            sent.push_back(code);
            return true;
        }
        return VWindow::Notify(sender, code, data);
    }
    VCommandMgr commands;
    std::vector<int32_t> sent;
};

// The engine's side of the list loop: records the selectors and, at every pass, runs
// the next scripted step (posting events, moving the clock, looking at the screen).
struct EngineDouble {
    std::vector<int16_t> selectors;
    std::deque<std::function<void(VDropDown*)>> steps;
    static inline EngineDouble* current = nullptr;
    static void Select(int16_t selector, VDropDown* dropDown)
    {
        EngineDouble* e = current;
        e->selectors.push_back(selector);
        if (selector != kEngineSelectorListDispatch || e->steps.empty())
            return;
        auto step = std::move(e->steps.front());
        e->steps.pop_front();
        step(dropDown);
    }
};

void PostKey(char c, uint8_t code = 0)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    r.message = uint32_t(uint8_t(c)) | uint32_t(code) << 8;
    TbEventPostRecord(r);
}

class DropDownTest : public testing::Test {
protected:
    void SetUp() override
    {
        world_.Make();
        files_ = std::make_unique<VMemResFile>(gMemoryMgr->NewHandle(0, 0), true);
        TbEventsFlush(kEveryEvent, 0);
        savedArea_ = TheWindowServices().getMainContentArea;
        TheWindowServices().getMainContentArea = [](ScreenArea& a) {
            a = ScreenArea { 0, 0, 1024, 768 };
            return true;
        };
        savedEngine_ = TheListLoopEngineServices().select;
        EngineDouble::current = &engine;
        TheListLoopEngineServices().select = &EngineDouble::Select;
        window = new ListWindow();
        window->SetPosition(100, 100, 0);
        window->SetSize(420, 260, 0);
        window->SetShown(true);
        for (int32_t id : { 10, 11, 12 })
            window->commands.NewCommand(id, Str("Command"));
    }
    void TearDown() override
    {
        delete window;
        window = nullptr;
        TheListLoopEngineServices().select = savedEngine_;
        EngineDouble::current = nullptr;
        TheWindowServices().getMainContentArea = savedArea_;
        TbEventsFlush(kEveryEvent, 0);
        files_.reset();
        world_.End();
    }
    // An 'XDRP' of 'TEXT' choices.
    std::vector<uint8_t> Description(int32_t commandId, const std::vector<std::string>& choices, uint8_t maxRows,
        uint8_t flags, int32_t width = 120)
    {
        testsupport::ResourceBytes b;
        b.U32(uint32_t(commandId)).U32(10).U32(10).U32(uint32_t(width)).U32(20).PascalField("", 32).U32(0);
        b.U16(0).U32("TEXT"_os).U8(maxRows).U8(flags).U16(uint16_t(choices.size())).U16(0);
        for (const std::string& c : choices)
            b.PascalField(c, 66);
        return b.bytes;
    }
    VTextDropDown* Make(int32_t commandId, const std::vector<std::string>& choices, uint8_t maxRows = 0,
        uint8_t flags = 0)
    {
        const std::vector<uint8_t> d = Description(commandId, choices, maxRows, flags);
        files_->AddResource("XDRP"_os, int16_t(800 + commandId), nullptr, d.data(), int32_t(d.size()));
        return new VTextDropDown(window, nullptr, files_.get(), int16_t(800 + commandId), 0);
    }
    // Opens the list with the Down key; the steps run while it is open.
    void OpenWithDown(VTextDropDown* d)
    {
        TbEventRecord down {};
        down.what = kEventKeyDown;
        down.message = 31;
        d->KeyDown(down);
    }
    std::string Value(int32_t id)
    {
        VStr<255> v;
        window->commands.GetCommand(id)->GetValueText(v);
        return Text(v);
    }

    ViewWorld world_;
    ListWindow* window = nullptr;
    EngineDouble engine;
    std::unique_ptr<VMemResFile> files_;
    bool (*savedArea_)(ScreenArea&) = nullptr;
    void (*savedEngine_)(int16_t, VDropDown*) = nullptr;
};

const std::vector<std::string> kTwelve = { "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "ten", "eleven", "twelve" };

} // namespace

TEST_F(DropDownTest, RowsAreSeventeenPixelsAt96DotsAndTheDescriptionSetsTheChoices)
{
    EXPECT_EQ(17, DropDownRowHeight(96));
    EXPECT_EQ(20, DropDownRowHeight(120));
    VTextDropDown* d = Make(10, { "pear", "apple", "fig" }, 0, 0x10);
    EXPECT_EQ(5, d->GetMaximumRows());
    EXPECT_TRUE(d->HasChoices());
    EXPECT_FALSE(d->IsEditable());
    // Sorted, the first choice current and the value.
    VArrayValue* choices = window->commands.GetCommand(10)->GetChoices();
    ASSERT_NE(nullptr, choices);
    EXPECT_EQ(3, choices->GetCount());
    EXPECT_EQ("apple", Value(10));
    EXPECT_EQ(1, choices->GetCurrentIndex());
    // Strings past the end of the resource: missing, the default size.
    std::vector<uint8_t> bad = Description(11, { "a", "b" }, 0, 0);
    bad.resize(bad.size() - 40);
    files_->AddResource("XDRP"_os, 900, nullptr, bad.data(), int32_t(bad.size()));
    auto* broken = new VTextDropDown(window, nullptr, files_.get(), 900, 11);
    EXPECT_FALSE(broken->HasChoices());
    EXPECT_EQ(60, broken->GetWidth());
    EXPECT_EQ(20, broken->GetHeight());
    // Without choices no list opens and the loop never runs.
    OpenWithDown(broken);
    EXPECT_TRUE(engine.selectors.empty());
}

TEST_F(DropDownTest, NearTheBottomTheListOpensAboveAndNearTheRightEdgeItIsRightAligned)
{
    const int32_t row = DropDownRowHeight();
    window->SetPosition(100, 700, 0); // the field's screen top at 710
    VTextDropDown* d = Make(10, kTwelve);
    VRect seen;
    bool hadBar = false;
    engine.steps.push_back([&](VDropDown* dd) {
        VDropWindow* w = dd->GetDropWindow();
        seen = VRect(w->GetToolboxWindow()->bounds.left, w->GetToolboxWindow()->bounds.top, w->GetWidth(),
            w->GetHeight());
        hadBar = static_cast<VTextDropDown*>(dd)->GetListScroller()->GetVerticalBar() != nullptr;
        PostKey(27);
    });
    OpenWithDown(d);
    EXPECT_EQ(5 * row, seen.height); // 12 choices, 5 rows at most
    EXPECT_EQ(710 - 5 * row - 2, seen.y);
    EXPECT_EQ(110 + 2, seen.x);
    EXPECT_EQ(120 - 4, seen.width);
    EXPECT_TRUE(hadBar); // the list scrolls
    EXPECT_EQ(nullptr, d->GetDropWindow());
    // The engine was asked around the loop: -143 first, then -144, -93, -143 each pass,
    // and -144 once more at the end.
    ASSERT_GE(engine.selectors.size(), 5u);
    EXPECT_EQ(kEngineSelectorListPass, engine.selectors.front());
    EXPECT_EQ(kEngineSelectorListEnter, engine.selectors[1]);
    EXPECT_EQ(kEngineSelectorListDispatch, engine.selectors[2]);
    EXPECT_EQ(kEngineSelectorListEnter, engine.selectors.back());

    // Three choices near the top: three rows, below the field.
    window->SetPosition(100, 100, 0);
    VTextDropDown* few = Make(11, { "a", "b", "c" });
    engine.steps.push_back([&](VDropDown* dd) {
        VDropWindow* w = dd->GetDropWindow();
        seen = VRect(w->GetToolboxWindow()->bounds.left, w->GetToolboxWindow()->bounds.top, w->GetWidth(),
            w->GetHeight());
        hadBar = static_cast<VTextDropDown*>(dd)->GetListScroller()->GetVerticalBar() != nullptr;
        PostKey(27);
    });
    OpenWithDown(few);
    EXPECT_EQ(3 * row, seen.height);
    EXPECT_EQ(110 + 20 + 2, seen.y);
    EXPECT_FALSE(hadBar);

    // A list wider than the room right of the field ends at the field's right edge.
    struct Wide : VTextDropDown {
        using VTextDropDown::VTextDropDown;
        int32_t GetListWidth(int32_t) override { return 200; }
    };
    window->SetPosition(850, 100, 0);
    const std::vector<uint8_t> desc = Description(12, { "x", "y" }, 0, 0, 100);
    files_->AddResource("XDRP"_os, 950, nullptr, desc.data(), int32_t(desc.size()));
    auto* wide = new Wide(window, nullptr, files_.get(), 950, 0);
    engine.steps.push_back([&](VDropDown* dd) {
        seen.x = dd->GetDropWindow()->GetToolboxWindow()->bounds.left;
        PostKey(27);
    });
    OpenWithDown(wide);
    EXPECT_EQ(860 + 100 - 200 - 2, seen.x);
}

TEST_F(DropDownTest, TypingAheadWithinFourteenTicksExtendsThePrefixAndEscapeRestoresTheChoice)
{
    HostManualClock clock(1000000000);
    VTextDropDown* d = Make(10, { "apple", "banana", "berry", "bbq" });
    std::vector<int32_t> rows;
    std::string prefix;
    auto current = [&](VDropDown* dd) { rows.push_back(static_cast<VTextDropDown*>(dd)->GetListView()->GetCurrentRow()); };
    engine.steps.push_back([&](VDropDown*) { PostKey('b'); });
    engine.steps.push_back([&](VDropDown* dd) {
        current(dd);
        clock.AdvanceTicks(5);
        PostKey('b');
    });
    engine.steps.push_back([&](VDropDown* dd) {
        current(dd);
        prefix = Text(Str(""));
        const std::u16string& p = static_cast<VTextDropDown*>(dd)->GetListView()->GetTypedPrefix();
        prefix.assign(p.begin(), p.end());
        PostKey(27);
    });
    OpenWithDown(d);
    EXPECT_EQ((std::vector<int32_t> { 2, 4 }), rows);
    EXPECT_EQ("bb", prefix);
    EXPECT_TRUE(d->WasCancelled());
    EXPECT_EQ("apple", Value(10)); // Escape: as before
    EXPECT_EQ(1, window->commands.GetCommand(10)->GetChoices()->GetCurrentIndex());
    EXPECT_TRUE(window->sent.empty());

    // "b", a pause, "b" again: the next choice beginning with "b"; Return commits
    // after the list closes, once.
    rows.clear();
    engine.steps.push_back([&](VDropDown*) { PostKey('b'); });
    engine.steps.push_back([&](VDropDown* dd) {
        current(dd);
        clock.AdvanceTicks(20);
        PostKey('b');
    });
    engine.steps.push_back([&](VDropDown* dd) {
        current(dd);
        PostKey(13);
    });
    OpenWithDown(d);
    EXPECT_EQ((std::vector<int32_t> { 2, 3 }), rows);
    EXPECT_FALSE(d->WasCancelled());
    EXPECT_EQ("berry", Value(10));
    EXPECT_EQ((std::vector<int32_t> { 10 }), window->sent);
}

TEST_F(DropDownTest, AClickOutsideOrTheApplicationsDeactivationClosesAsEscapeAndAClickInsideChooses)
{
    VTextDropDown* d = Make(10, { "red", "green", "blue" });
    // Arrow keys move the choice (and the value with it) while the list is open.
    engine.steps.push_back([&](VDropDown*) { PostKey(31); });
    engine.steps.push_back([&](VDropDown*) {
        EXPECT_EQ("green", Value(10));
        TbEventRecord click {};
        click.what = kEventMouseDown;
        click.where = TbPoint { 5, 5 }; // far outside the list
        TbEventPostRecord(click);
    });
    OpenWithDown(d);
    EXPECT_TRUE(d->WasCancelled());
    EXPECT_EQ("red", Value(10));

    // Message 28 (the application deactivated), straight and as a suspend event.
    engine.steps.push_back([&](VDropDown*) {
        PostKey(31);
    });
    engine.steps.push_back([&](VDropDown*) {
        EXPECT_TRUE(VDropDown::GetOpenDropDown() != nullptr);
        EXPECT_TRUE(VDropDown::HandleListMessage(28, 0, 0));
    });
    OpenWithDown(d);
    EXPECT_TRUE(d->WasCancelled());
    EXPECT_EQ("red", Value(10));
    EXPECT_EQ(nullptr, VDropDown::GetOpenDropDown());
    EXPECT_FALSE(VDropDown::HandleListMessage(28, 0, 0)); // no list open: not taken
    engine.steps.push_back([&](VDropDown*) {
        TbEventRecord suspend {};
        suspend.what = kEventOperatingSystem;
        suspend.message = kOsSuspendResumeMessage;
        TbEventPostRecord(suspend);
    });
    OpenWithDown(d);
    EXPECT_TRUE(d->WasCancelled());

    // A press on the third row inside the list chooses it.
    int32_t rowY = 0, listX = 0, listY = 0;
    ScriptedMouse mouse; // released at once
    engine.steps.push_back([&](VDropDown* dd) {
        TbWindow* w = dd->GetDropWindow()->GetToolboxWindow();
        listX = w->bounds.left;
        listY = w->bounds.top;
        rowY = listY + 2 * static_cast<VTextDropDown*>(dd)->GetRowHeight() + 3;
        TbEventRecord click {};
        click.what = kEventMouseDown;
        click.where = TbPoint { int16_t(rowY), int16_t(listX + 10) };
        TbEventPostRecord(click);
    });
    OpenWithDown(d);
    EXPECT_FALSE(d->WasCancelled());
    EXPECT_EQ("blue", Value(10));
    EXPECT_EQ((std::vector<int32_t> { 10 }), window->sent);
    // Nothing of the loop is left queued.
    EXPECT_EQ(0, TbEventCount());
}

TEST_F(DropDownTest, ADialogWithAnEditBoxAProgressBarAndTheOpenListRendersTheListAboveTheField)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
    {
        // A dialog-sized window whose bottom is near the main window's.
        window->SetPosition(300, 480, 0);
        window->SetSize(420, 260, 0);
        window->commands.GetCommand(11)->SetString(nullptr, Str("Name"), false);
        auto* edit = new VEditBox(window, nullptr, nullptr, 0, 11);
        edit->SetPositionAndSize(20, 20, 200, 22, 0);
        VPainter* painter = window->GetPainter();
        auto* progress = new VProgressIndicator(window, painter, nullptr, 0, 0, 200);
        window->ReleasePainter();
        progress->SetPositionAndSize(20, 70, progress->GetWidth(), 20, 0);
        progress->Advance(100);
        const std::vector<uint8_t> desc = Description(10, kTwelve, 5, 0, 160);
        files_->AddResource("XDRP"_os, 990, nullptr, desc.data(), int32_t(desc.size()));
        auto* d = new VTextDropDown(window, nullptr, files_.get(), 990, 0);
        d->SetPositionAndSize(20, 220, 160, 20, 0); // screen top at 700
        window->Invalidate(kInvalImmediate);
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();

        const testsupport::TempDir dir;
        const std::filesystem::path openPng = dir / "dialog-open.png";
        VRect list;
        engine.steps.push_back([&](VDropDown* dd) {
            TbWindow* w = dd->GetDropWindow()->GetToolboxWindow();
            list = VRect(w->bounds.left, w->bounds.top, w->bounds.right - w->bounds.left, w->bounds.bottom - w->bounds.top);
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            EXPECT_TRUE(testsupport::SaveScreenPng(openPng));
            if (const char* keep = std::getenv("SEVENQ_KEEP_DROPDOWN_PNG"))
                testsupport::SaveScreenPng(keep);
            PostKey(27);
        });
        OpenWithDown(d);
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        const std::filesystem::path closedPng = dir / "dialog-closed.png";
        ASSERT_TRUE(testsupport::SaveScreenPng(closedPng));

        auto load = [](const std::filesystem::path& path) {
            cairo_surface_t* file = cairo_image_surface_create_from_png(path.c_str());
            EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(file));
            cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                cairo_image_surface_get_width(file), cairo_image_surface_get_height(file));
            cairo_t* cr = cairo_create(image);
            cairo_set_source_surface(cr, file, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_destroy(file);
            return image;
        };
        cairo_surface_t* open = load(openPng);
        cairo_surface_t* closed = load(closedPng);
        auto at = [](cairo_surface_t* s, int x, int y) { return testsupport::PixelAt(s, x, y) & 0xFFFFFF; };
        const int32_t row = DropDownRowHeight();
        // The list lies above the field: it ends two pixels over it.
        EXPECT_EQ(5 * row, list.height);
        EXPECT_EQ(700 - 2, list.y + list.height);
        EXPECT_EQ(322, list.x);
        // Its rows cover the dialog there while open and are gone once closed; the
        // current choice (the first row) is drawn pushed, unlike the second.
        int differing = 0, total = 0;
        for (int y = list.y; y < list.y + list.height; ++y)
            for (int x = list.x; x < list.x + list.width; ++x, ++total)
                differing += at(open, x, y) != at(closed, x, y) ? 1 : 0;
        EXPECT_GT(differing, total / 20);
        EXPECT_NE(at(open, list.x + list.width - 30, list.y + row / 2),
            at(open, list.x + list.width - 30, list.y + row + row / 2));
        // Below the field nothing changed.
        for (int y = 722; y < 740; y += 4)
            EXPECT_EQ(at(open, 340, y), at(closed, 340, y)) << y;
        // The edit box's field and the half-full progress bar are on the screen.
        const uint32_t track = at(open, 300 + 20 + 150, 480 + 70 + 10);
        const uint32_t bar = at(open, 300 + 20 + 40, 480 + 70 + 10);
        EXPECT_NE(track, bar);
        EXPECT_NE(at(open, 300 + 10, 480 + 10), at(open, 300 + 20, 480 + 20)); // the field's frame
        cairo_surface_destroy(open);
        cairo_surface_destroy(closed);
    }
    HostDisplayDestroyFrame();
    HostDisplayStop();
}
