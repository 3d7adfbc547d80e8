// The form editor window over a real structure resource file on the headless display:
// the area's events as a table, the palette's events as a table, the window opened
// from a kind-2 record of the design-window registry at the stored place (at least
// 666 by 366), File > Close writing the per-user state and unregistering the record,
// a damaged form refused, and the user form editor's result codes.
#include "tests/design/formeditor/FormBytes.h"

#include "app/DesignWindowRegistry.h"
#include "app/ToolboxStart.h"
#include "app/services/DesignNotifyServices.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/ObjectKnobs.h"
#include "design/formeditor/ToolsAndZoom.h"
#include "design/formobjects/LayoutObject.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/views/VScrollBar.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/PseudoResources.h"
#include "support/services/FormEditorServices.h"
#include "support/services/ShellServices.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/framework/views/ViewWorld.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace formbytes;

constexpr ResType kForm = MakeOSType('F', 'O', '7', 'Q');
constexpr ResType kUserOne = (uint32_t('f') << 24) | 1u;

// A form of two pages: page 1 a rectangle "r" at (40, 10, 60, 100).
Bytes TwoPageForm()
{
    LayoutEditor e;
    e.fPages.lastPage = 2;
    e.fPages.pages.assign(3, { nullptr, nullptr });
    auto add = [&](size_t page, TbRect bounds, const char* name) {
        auto* o = new RectObject(&e);
        o->fBounds = bounds;
        uint8_t n[32] = { uint8_t(std::strlen(name)) };
        std::memcpy(n + 1, name, n[0]);
        o->SetName(n);
        e.fPages.pages[page] = { o, o };
    };
    add(1, TbRect { 40, 10, 60, 100 }, "r");
    add(2, TbRect { 5, 5, 15, 15 }, "p2");
    Handle h = TbHandleNew(0);
    EXPECT_TRUE(e.Save(h));
    Bytes b = BytesOf(h);
    TbHandleDispose(h);
    return b;
}

TbEventRecord Key(uint8_t c, uint16_t modifiers = 0)
{
    TbEventRecord e {};
    e.what = kEventKeyDown;
    e.message = c;
    e.modifiers = modifiers;
    return e;
}

class FormEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world_.Make();
        const std::string program = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(program, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << program;
        UseProgramByteOrder(fProgram);
        RegisterLayoutObjectKinds();
        ResetObjectNameCounters();
        fShell = gShellServices;
        gShellServices.CurrentUserNumber = [] { return int16_t(1); };
        SetErrorDialogsEnabled(false);
        DialogSetEcho(false);
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
        InitPseudoResManager();
        fPath = (fDir.path() / "Forms.7QR").string();
        fFile = PseudoCreateResFileByPath(fPath.c_str(), 0x42415335, 0x37513036);
        ASSERT_GT(fFile, 0);
        PseudoUseResFile(fFile);
        StartDesignWindowRegistry();
        InstallFormEditorWindows();
        // Table 1's form list: form 6 "Entry".
        fLists = TheDatabaseContext().formLists;
        fList = TbHandleNewZeroed(kFormListHead + kFormListEntrySize);
        const int16_t one = 1, id = 6;
        std::memcpy(*fList, &one, 2);
        std::memcpy(*fList + kFormListHead + kFormEntryIdOffset, &id, 2);
        (*fList)[kFormListHead] = 5;
        std::memcpy(*fList + kFormListHead + 1, "Entry", 5);
        (*fList)[kFormListHead + kFormEntryAutoOrderOffset] = 1;
        TheDatabaseContext().formLists = { fList };
    }
    void TearDown() override
    {
        StopFormEditorWindows();
        ClearDesignWindowRegistry();
        TheDatabaseContext().formLists = fLists;
        TbHandleDispose(fList);
        if (fFile > 0)
            PseudoCloseResFile(fFile, false);
        DisposePseudoResManager();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        DialogSetEcho(true);
        SetErrorDialogsEnabled(true);
        gShellServices = fShell;
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
        world_.End();
    }
    void Store(ResType type, int16_t id, const Bytes& bytes)
    {
        PseudoUseResFile(fFile);
        if (Handle old = PseudoGet1Resource(type, id))
            PseudoRemoveResource(old);
        ASSERT_EQ(PseudoAddResource(HandleOf(bytes), type, id), noErr);
        ASSERT_EQ(PseudoUpdateResFile(fFile), noErr);
    }
    Bytes Stored(ResType type, int16_t id)
    {
        PseudoUseResFile(fFile);
        Handle h = PseudoGet1Resource(type, id);
        return h && *h ? BytesOf(h) : Bytes {};
    }

    ViewWorld world_;
    int16_t fProgram = kTbResNoFile;
    ShellServices fShell;
    testsupport::TempDir fDir;
    std::string fPath;
    int16_t fFile = 0;
    std::vector<Handle> fLists;
    Handle fList = nullptr;
};

// A headless editor of one page: a selected rectangle at (10, 10, 30, 50).
struct AreaRun {
    LayoutEditor* editor = new LayoutEditor();
    RectObject* rect = nullptr;
    explicit AreaRun(bool editable, bool userMode)
    {
        editor->fPages.lastPage = 0;
        rect = new RectObject(editor);
        rect->fBounds = TbRect { 10, 10, 30, 50 };
        rect->fSelected = 1;
        editor->fPages.pages.assign(1, { rect, rect });
        editor->loaded = true;
        editor->editable = editable;
        editor->SetUserFormMode(userMode);
    }
    ~AreaRun() { delete editor; }
    int32_t Send(int16_t code, TbEventRecord event = {}, int32_t preset = -1)
    {
        FormAreaEvent e;
        e.code = code;
        e.answer = preset;
        e.event = event;
        EditorAreaCallback(&editor, e);
        return e.answer;
    }
};

TEST_F(FormEditorWindowTest, AreaEventsAnswerAndActAsTheirCodesSay)
{
    struct Case {
        const char* what;
        bool editable, userMode;
        int16_t code;
        TbEventRecord event;
        int32_t answer;  // -1: left as it was
        int16_t left;    // the rectangle's left edge after
        int32_t beeps;
    };
    const Case cases[] = {
        { "20 answers 101", true, false, 20, {}, 101, 10, 0 },
        { "21 answers 0", true, false, 21, {}, 0, 10, 0 },
        { "22 answers 0", true, false, 22, {}, 0, 10, 0 },
        { "a drag is accepted on an editable form", true, false, kAreaDragTest, {}, kAreaDragAccepted, 10, 0 },
        { "and refused on one the user may not change", false, false, kAreaDragTest, {}, kAreaDragRefused, 10, 0 },
        { "a code above 83 is ignored", true, false, 84, Key(29), -1, 10, 0 },
        { "the right arrow moves the selection one pixel", true, false, kAreaKeyDown, Key(29), -1, 11, 0 },
        { "with Shift twenty", true, false, kAreaKeyDown, Key(29, kModifierShift), -1, 30, 0 },
        { "auto-key moves as a key does", true, false, kAreaAutoKey, Key(28), -1, 9, 0 },
        { "a form not editable beeps and stays", false, false, kAreaKeyDown, Key(29), -1, 10, 1 },
        { "user mode: a command key is the host's", true, true, kAreaKeyDown, Key('x', kModifierCommand), kAreaKeyNotTaken, 10, 0 },
        { "user mode: a command arrow is the editor's (it resizes)", true, true, kAreaKeyDown, Key(28, kModifierCommand), -1, 10, 0 },
        { "design mode: a command key is the editor's", true, false, kAreaKeyDown, Key('x', kModifierCommand), -1, 10, 0 },
        { "a key the tools do not take beeps", true, false, kAreaKeyDown, Key('q'), -1, 10, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AreaRun run(c.editable, c.userMode);
        EXPECT_EQ(run.Send(c.code, c.event), c.answer);
        EXPECT_EQ(run.rect->fBounds.left, c.left);
        EXPECT_EQ(run.editor->beeps, c.beeps);
    }
    // The move is one undo step.
    AreaRun moved(true, false);
    moved.Send(kAreaKeyDown, Key(31, kModifierShift));
    EXPECT_EQ(moved.rect->fBounds.top, 30);
    EXPECT_TRUE(moved.editor->modified);
    moved.editor->DoCommand((1500 << 16) | 1);
    EXPECT_EQ(moved.rect->fBounds.top, 10);
    moved.editor->DoCommand((1500 << 16) | 2);
    EXPECT_EQ(moved.rect->fBounds.top, 30);
    // Command with a digit gives the selection that appearance, undone as one step.
    moved.Send(kAreaKeyDown, Key('3', kModifierCommand));
    EXPECT_EQ(moved.rect->fAppearance, 3);
    EXPECT_EQ(moved.editor->Undo().GetUndoAction(), 24);
    moved.editor->UndoRedo(true);
    EXPECT_EQ(moved.rect->fAppearance, 0);
    EXPECT_EQ(moved.rect->fBounds.top, 30) << "the move before it stays";
    // The wheel scrolls eight pixels a step, never above the origin.
    auto wheel = [&](int32_t delta, uint16_t modifiers) {
        moved.Send(kAreaWheel, TbEventRecord { kEventMouseDown, uint32_t(delta), 0, {}, modifiers });
    };
    wheel(3, 0);
    EXPECT_EQ(moved.editor->vOrigin, 0);
    moved.editor->ScrollTo(0, 5);
    EXPECT_EQ(moved.editor->vOrigin, -40);
    wheel(2, 0);
    EXPECT_EQ(moved.editor->vOrigin, -24);
    wheel(-1, 0);
    EXPECT_EQ(moved.editor->vOrigin, -32);
    wheel(-2, kModifierShift);
    EXPECT_EQ(moved.editor->hOrigin, -16) << "Shift scrolls across";
    EXPECT_EQ(moved.editor->vOrigin, -32);
    // 17: the editor is closed and the slot emptied.
    AreaRun closing(true, false);
    closing.Send(kAreaClosing);
    EXPECT_EQ(closing.editor, nullptr);
    EXPECT_EQ(closing.Send(20), -1) << "without an editor nothing answers";
}

TEST_F(FormEditorWindowTest, PaletteEventsSelectToolsPagesAndDisplayModes)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> events;
        int16_t tool;
        int16_t page;
        int32_t mode;
    };
    const Case cases[] = {
        { "P4 value 2 selects tool 112", { { "P4", 2 } }, 112, 1, 0 },
        { "a lower-case letter counts as its capital", { { "p4", 2 } }, 112, 1, 0 },
        { "an out-of-range value does nothing", { { "P4", 5 } }, kArrowTool, 1, 0 },
        { "P12 the arrow after another tool", { { "P5", 5 }, { "P12", 0 } }, kArrowTool, 1, 0 },
        { "P15 zoom", { { "P15", 0 } }, 181, 1, 0 },
        { "U3 a tool of its own", { { "U3", 0 } }, 170, 1, 0 },
        { "t40 and T40 are the same button", { { "t40", 0 } }, kArrowTool, 0, 0 },
        { "T40 the previous page", { { "T40", 0 } }, kArrowTool, 0, 0 },
        { "T41 the next page, U22 acts as it", { { "T41", 0 }, { "U22", 0 } }, kArrowTool, 2, 0 },
        { "no page past the last", { { "T41", 0 }, { "T41", 0 } }, kArrowTool, 2, 0 },
        { "T21 item 8 sets the display item mode 128", { { "T21", 8 } }, kArrowTool, 1, 128 },
        { "T21 item 1 mode 8", { { "T21", 1 } }, kArrowTool, 1, 8 },
        { "an unknown name does nothing", { { "Q99", 1 }, { "editor", 3 }, { "", 0 } }, kArrowTool, 1, 0 },
        { "a tool bar T button without a palette group does nothing", { { "T4", 1 } }, kArrowTool, 1, 0 },
        { "fe_visu_item applies the display item as T21 does", { { "fe_visu_item", 5 } }, kArrowTool, 1, 16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* window = new CUserFormEditorDlog(6, 6, -1, u"Entry", 1);
        auto* e = new LayoutEditor();
        e->fPages.lastPage = 2;
        e->fPages.pages.assign(3, { nullptr, nullptr });
        e->currentPage = 1;
        window->SetEditor(e);
        for (const auto& [name, value] : c.events)
            window->OnObjectEvent(name, value);
        EXPECT_EQ(e->currentTool, c.tool);
        EXPECT_EQ(e->currentPage, c.page);
        EXPECT_EQ(e->displayItemMode, c.mode);
        delete window;
    }
    // "vPage": the page menu, item n page n - 1; the change is one undo step.
    {
        auto* w = new CUserFormEditorDlog(6, 6, -1, u"Entry", 1);
        auto* editor = new LayoutEditor();
        editor->fPages.lastPage = 2;
        editor->fPages.pages.assign(3, { nullptr, nullptr });
        editor->currentPage = 1;
        w->SetEditor(editor);
        TbMenuPopUpScriptItem(3);
        w->OnObjectEvent("vPage", 0);
        EXPECT_EQ(editor->currentPage, 2);
        EXPECT_EQ(editor->Undo().GetUndoAction(), 33);
        TbMenuPopUpScriptItem(0);
        w->OnObjectEvent("vPage", 0);
        EXPECT_EQ(editor->currentPage, 2) << "dismissed: nothing changes";
        editor->UndoRedo(true);
        EXPECT_EQ(editor->currentPage, 1);
        editor->UndoRedo(false);
        EXPECT_EQ(editor->currentPage, 2);
        TbMenuPopUpScriptClear();
        delete w;
    }
    // T1 to T11 and T16 to T19 act as the P button "fe_tool_select" holds.
    {
        auto* w = new CUserFormEditorDlog(6, 6, -1, u"Entry", 1);
        auto* editor = new LayoutEditor();
        w->SetEditor(editor);
        w->toolSelect = 9;
        w->OnObjectEvent("T3", 4);
        EXPECT_EQ(editor->currentTool, 174);
        delete w;
    }
    // U12: the six "fe_display" bits each toggle their display option.
    auto* window = new CUserFormEditorDlog(6, 6, -1, u"Entry", 1);
    auto* e = new LayoutEditor();
    window->SetEditor(e);
    e->SetDisplayOptions(0);
    window->OnObjectEvent("U12", 0b100001);
    EXPECT_EQ(e->displayOptions, kDisplayRulers | kDisplayItem6);
    EXPECT_EQ(e->rulerWidth, 20);
    EXPECT_EQ(e->DisplayOptionBits(), 0b100001);
    window->OnObjectEvent("U12", 0b000010);
    EXPECT_EQ(e->displayOptions, kDisplayItem5);
    EXPECT_EQ(e->rulerWidth, 0);
    delete window;
}

TEST_F(FormEditorWindowTest, ARecordOpensTheWindowAtItsPlaceAndCloseUnregistersIt)
{
    Store(kForm, 6, TwoPageForm());
    // The user's stored place: 600 by 300 at (50, 60), an older version's options.
    Body state;
    state.w(50).w(60).w(350).w(660).raw(40, 0);
    Store(kUserOne, 6, state.b);
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    CFormEditorDlog* window = FormEditorWindows()[0];
    EXPECT_EQ(window->GetWidth(), 666);
    EXPECT_EQ(window->GetHeight(), 366);
    ASSERT_NE(window->GetToolboxWindow(), nullptr);
    EXPECT_EQ(window->GetToolboxWindow()->bounds.top, 50);
    EXPECT_EQ(window->GetToolboxWindow()->bounds.left, 60);
    LayoutEditor* e = window->Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->displayOptions, kDefaultDisplayOptions) << "a record of another version";
    EXPECT_EQ(e->rulerWidth, 20);
    EXPECT_EQ(e->CountAllObjects(), 2);
    EXPECT_EQ(e->currentPage, 1) << "the first page over the background";
    EXPECT_TRUE(e->editable);
    EXPECT_NE(e->hScrollBar, nullptr);
    EXPECT_EQ(e->vScrollBar->GetMaximum(), kEditorScrollMaximum);
    // The window drawn as its update draws it and the screen saved: the rectangle of
    // page 1 is framed at its stored bounds, inside the rulers, right of the palette.
    if (VPainter* painter = window->GetPainter()) {
        window->DrawAll(*painter);
        window->ReleasePainter();
    }
    TbWindowsComposite(HostDisplayScreenSurface());
    const std::filesystem::path png = fDir.path() / "screen.png";
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(e->layoutWindow, nullptr);
    const int x0 = window->GetToolboxWindow()->bounds.left + e->layoutWindow->GetX() + e->hOrigin;
    const int y0 = window->GetToolboxWindow()->bounds.top + e->layoutWindow->GetY() + e->vOrigin;
    EXPECT_EQ(e->hOrigin, 20);
    // The rectangle draws its own frame: a black 1-pixel pen, white inside.
    auto outlined = [&](int x, int y) { return (testsupport::ColorAt(screen, x, y) & 0xFFFFFF) == 0x000000; };
    EXPECT_TRUE(outlined(x0 + 10, y0 + 40)) << "top left corner";
    EXPECT_TRUE(outlined(x0 + 50, y0 + 40)) << "top edge";
    EXPECT_TRUE(outlined(x0 + 10, y0 + 50)) << "left edge";
    EXPECT_TRUE(outlined(x0 + 99, y0 + 59)) << "bottom right corner";
    EXPECT_FALSE(outlined(x0 + 50, y0 + 50)) << "inside";
    EXPECT_FALSE(outlined(x0 + 100, y0 + 60)) << "outside";
    EXPECT_FALSE(outlined(x0 + 5, y0 + 5)) << "page 2's rectangle is not shown";
    cairo_surface_destroy(screen);
    const int16_t index = FindDesignWindow(6, 1u << kFormEditorRecordKind);
    ASSERT_GT(index, 0);
    Handle record = DesignWindowRecords()[size_t(index - 1)];
    EXPECT_EQ(DesignWindowOfRecord(record), window->GetToolboxWindow());
    // Opening it again brings the same window forward.
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    EXPECT_EQ(FormEditorWindows().size(), 1u);
    // Notification 19 with another OSType is ignored; 'UNDO' runs Undo.
    uint32_t other = MakeOSType('X', 'X', 'X', 'X');
    EXPECT_EQ(NotifyDesignWindow(record, kDesignNotifyCommand, &other), 0);
    uint32_t undo = MakeOSType('U', 'N', 'D', 'O');
    EXPECT_EQ(NotifyDesignWindow(record, kDesignNotifyCommand, &undo), 1);

    // The rulers off, then File > Close: the state is written, the record goes.
    e->ToggleDisplayFlag(kDisplayRulers);
    ASSERT_TRUE(window->DoMenuCommand(1400, 3));
    EXPECT_TRUE(FormEditorWindows().empty());
    EXPECT_EQ(FindDesignWindow(6, 1u << kFormEditorRecordKind), 0);
    ASSERT_EQ(PseudoCloseResFile(fFile, true), noErr);
    fFile = PseudoOpenResFileByPath(fPath.c_str());
    ASSERT_GT(fFile, 0);
    const Bytes written = Stored(kUserOne, 6);
    ASSERT_EQ(written.size(), 48u);
    int16_t words[4], mark;
    std::memcpy(words, written.data(), 8);
    std::memcpy(&mark, written.data() + 30, 2);
    EXPECT_EQ(mark, 2004);
    EXPECT_EQ(words[0], 50);
    EXPECT_EQ(words[1], 60);
    EXPECT_EQ(words[2], 50 + 366);
    EXPECT_EQ(words[3], 60 + 666);
    EXPECT_EQ(written[47], kDefaultDisplayOptions & ~kDisplayRulers);
}

TEST_F(FormEditorWindowTest, AtTwoHundredPercentTheObjectAndItsKnobsAreDrawnAtTheZoomedPlace)
{
    Store(kForm, 6, TwoPageForm());
    StartObjectKnobs();
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->layoutWindow, nullptr);
    ASSERT_EQ(e->rulerWidth, 20) << "the rulers shown";
    window->OnObjectEvent("tZoom", 3);
    ASSERT_EQ(e->zoom, 2);
    // A click on the zoomed rectangle (40, 10, 60, 100) at (50, 30) of the form selects it.
    FormAreaEvent click;
    click.code = kAreaMouseDown;
    click.event.what = kEventMouseDown;
    click.event.where = e->FormToWindow(TbPoint { 50, 30 });
    // The mouse is there (the press is released before the area follows it).
    int32_t ox = 0, oy = 0;
    e->layoutWindow->GetScreenOrigin(&ox, &oy);
    HostInputSetPointer(ox + click.event.where.h, oy + click.event.where.v);
    EditorAreaCallback(&e, click);
    ASSERT_EQ(e->CountSelectedObjects(), 1);
    if (VPainter* painter = window->GetPainter()) {
        window->DrawAll(*painter);
        window->ReleasePainter();
    }
    TbWindowsComposite(HostDisplayScreenSurface());
    const std::filesystem::path png = fDir.path() / "zoomed.png";
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
    ASSERT_NE(screen, nullptr);
    const int x0 = window->GetToolboxWindow()->bounds.left + e->layoutWindow->GetX() + e->hOrigin;
    const int y0 = window->GetToolboxWindow()->bounds.top + e->layoutWindow->GetY() + e->vOrigin;
    auto dark = [&](int x, int y) { return (testsupport::ColorAt(screen, x, y) & 0xFF) < 0xA0; };
    auto white = [&](int x, int y) { return (testsupport::ColorAt(screen, x, y) & 0xFFFFFF) == 0xFFFFFF; };
    EXPECT_TRUE(dark(x0 + 100, y0 + 80)) << "the top edge at twice its place";
    EXPECT_TRUE(dark(x0 + 100, y0 + 119)) << "the bottom edge";
    EXPECT_TRUE(white(x0 + 100, y0 + 100)) << "inside";
    EXPECT_TRUE(white(x0 + 50, y0 + 40)) << "nothing at the unzoomed top edge";
    // The knobs keep their size at the zoomed corners, reaching 3 pixels out.
    for (const auto& [x, y] : { std::pair { 20, 80 }, std::pair { 200, 80 }, std::pair { 20, 120 }, std::pair { 200, 120 } }) {
        EXPECT_FALSE(white(x0 + x - 3, y0 + y - 3)) << "a knob at " << x << "," << y;
        EXPECT_TRUE(white(x0 + x - 5, y0 + y - 5)) << "a knob no larger at " << x << "," << y;
    }
    EXPECT_TRUE(white(x0 + 10 - 3, y0 + 40 - 3)) << "no knob at the unzoomed corner";
    cairo_surface_destroy(screen);
    StopObjectKnobs();
}

TEST_F(FormEditorWindowTest, TheHandDragsTheContentWithTheMouseNeverPastTheFormsCorner)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    LayoutEditor* e = FormEditorWindows()[0]->Editor();
    ASSERT_NE(e->layoutWindow, nullptr);
    e->displayOptions = uint8_t(e->displayOptions | kDisplayMarkers | kDisplayItem6);
    e->currentTool = kHandTool;
    int32_t ox = 0, oy = 0;
    e->layoutWindow->GetScreenOrigin(&ox, &oy);
    // A press at (200, 150) of the area dragged along a path with the button held.
    auto drag = [&](std::vector<TbPoint> path) {
        const TbPoint start { 150, 200 };
        std::vector<formtest::MouseStep> steps;
        for (const TbPoint& p : path)
            steps.push_back({ int16_t(ox + p.h), int16_t(oy + p.v), true, 1 });
        steps.push_back({ int16_t(ox + path.back().h), int16_t(oy + path.back().v), false, 1 });
        formtest::ScriptedMouse mouse(steps);
        formtest::ScriptedMouse::MoveTo(int16_t(ox + start.h), int16_t(oy + start.v));
        TbEventRecord event {};
        event.what = kEventMouseDown;
        event.where = start;
        event.when = e->lastClickTime + 10 * TbDoubleClickTime();
        e->MouseDown(start, event);
    };
    const int16_t h0 = e->hOrigin, v0 = e->vOrigin;
    // Up and left by 40 and 24 pixels: the content follows, 8 pixels a step.
    drag({ { 140, 180 }, { 126, 160 } });
    EXPECT_EQ(e->hOrigin, h0 - 40);
    EXPECT_EQ(e->vOrigin, v0 - 24);
    EXPECT_TRUE(e->displayOptions & kDisplayItem6) << "the marker labels come back";
    // Far down and right: the form's corner stops it.
    drag({ { 300, 400 } });
    EXPECT_EQ(e->hOrigin, h0);
    EXPECT_EQ(e->vOrigin, v0);
}

TEST_F(FormEditorWindowTest, ATrackedFrameKeepsItsCornerInTheContentWhichScrollsAtTheEdge)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    LayoutEditor* e = FormEditorWindows()[0]->Editor();
    ASSERT_NE(e->layoutWindow, nullptr);
    int32_t ox = 0, oy = 0;
    e->layoutWindow->GetScreenOrigin(&ox, &oy);
    auto track = [&](TbPoint start, std::vector<TbPoint> path) {
        std::vector<formtest::MouseStep> steps;
        for (const TbPoint& p : path)
            steps.push_back({ int16_t(ox + p.h), int16_t(oy + p.v), true, 1 });
        steps.push_back({ int16_t(ox + path.back().h), int16_t(oy + path.back().v), false, 1 });
        formtest::ScriptedMouse mouse(steps);
        formtest::ScriptedMouse::MoveTo(int16_t(ox + start.h), int16_t(oy + start.v));
        return e->TrackRectangle(start, TbEventRecord {});
    };
    // Inside: the frame from the start to the release, whichever way it was drawn.
    TbRect r = track({ 120, 100 }, { { 90, 80 }, { 60, 70 } });
    EXPECT_EQ((std::vector<int> { r.top, r.left, r.bottom, r.right }), (std::vector<int> { 60, 70, 120, 100 }));
    EXPECT_GT(e->dragMarquee.left, e->dragMarquee.right) << "no frame left after the release";
    // Past the right edge: the corner stays at the edge and the view scrolls across,
    // the start moving with the content.
    const TbRect c = e->contentRect;
    const int16_t h0 = e->hOrigin;
    r = track({ 100, 100 }, { { 100, int16_t(c.right + 30) }, { 100, int16_t(c.right + 40) } });
    EXPECT_LT(e->hOrigin, h0) << "scrolled";
    EXPECT_EQ(r.right, c.right - 1);
    EXPECT_EQ(r.left, 100 + (e->hOrigin - h0)) << "the start went with the content";
}

TEST_F(FormEditorWindowTest, AFormThatCannotBeLoadedOpensNoWindow)
{
    Store(kForm, 6, Bytes { 'F', 'O', 'R', 'M', 0, 0, 0, 40, 'L', 'A', 'Y', 'O' });
    EXPECT_FALSE(OpenFormInEditor(1, 6));
    EXPECT_TRUE(FormEditorWindows().empty());
    EXPECT_EQ(FindDesignWindow(6, 1u << kFormEditorRecordKind), 0) << "the record went with it";
    EXPECT_FALSE(OpenFormInEditor(1, 7)) << "a form that is not there";
    EXPECT_TRUE(FormEditorWindows().empty());
}

TEST_F(FormEditorWindowTest, TheUserFormEditorAnswersItsResultCodes)
{
    EXPECT_EQ(FormEditorServices {}.OpenUserFormEditor(1, 6, u"", u"/nowhere"), -9756) << "before the editor starts";
    // A user resource file with form 6, a text file, and one without the form.
    const std::string userFile = (fDir.path() / "User.7QR").string();
    const int16_t user = PseudoCreateResFileByPath(userFile.c_str(), 0x42415335, 0x37513036);
    ASSERT_GT(user, 0);
    PseudoUseResFile(user);
    ASSERT_EQ(PseudoAddResource(HandleOf(TwoPageForm()), kForm, 6), noErr);
    ASSERT_EQ(PseudoCloseResFile(user, true), noErr);
    const std::string emptyFile = (fDir.path() / "Empty.7QR").string();
    const int16_t none = PseudoCreateResFileByPath(emptyFile.c_str(), 0x42415335, 0x37513036);
    ASSERT_GT(none, 0);
    ASSERT_EQ(PseudoCloseResFile(none, true), noErr);
    const std::string text = (fDir.path() / "notes.txt").string();
    std::ofstream(text) << "not a resource file";
    PseudoUseResFile(fFile);
    auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
    auto open = TheFormEditorServices().OpenUserFormEditor;
    struct Case {
        const char* what;
        int16_t form;
        std::u16string name, file;
        int16_t result;
    };
    const Case cases[] = {
        { "a name the table lacks", 0, u"Missing", wide(userFile), -9757 },
        { "no user resource file", 6, u"", u"", -9756 },
        { "a file that is not a resource file", 6, u"", wide(text), -9759 },
        { "a file that is not there", 6, u"", wide((fDir.path() / "gone.7QR").string()), -9759 },
        { "the form is not in the file", 6, u"", wide(emptyFile), -9752 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open(1, c.form, c.name, c.file), c.result);
        EXPECT_TRUE(FormEditorWindows().empty()) << "nothing opens";
    }
    ASSERT_EQ(open(1, 0, u"entry", wide(userFile)), 0) << "by name, in any case";
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    CFormEditorDlog* window = FormEditorWindows()[0];
    EXPECT_TRUE(window->IsUserMode());
    EXPECT_EQ(window->DesignWindowRecord(), nullptr);
    Str255 title = { 0 };
    TbWindowGetTitle(window->GetToolboxWindow(), title);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), "Form: entry");
    ASSERT_NE(window->Editor(), nullptr);
    EXPECT_EQ(window->Editor()->CountAllObjects(), 2);
    EXPECT_GE(window->GetHeight(), 400) << "the user-mode editor's least height";
    EXPECT_EQ(open(1, 6, u"", wide(userFile)), -9754) << "one user-mode editor at a time";
    window->Close(2);
    EXPECT_TRUE(FormEditorWindows().empty());
    EXPECT_EQ(open(1, 6, u"", wide(userFile)), 0) << "again once it closed";
}

} // namespace
