// The form editor window over a real structure resource file on the headless display:
// the area's events as a table, the palette's events as a table, the window opened
// from a kind-2 record of the design-window registry at the stored place (at least
// 666 by 366), File > Close writing the per-user state and unregistering the record,
// a damaged form refused, and the user form editor's result codes.
#include "tests/design/formeditor/FormBytes.h"

#include "app/DesignWindowRegistry.h"
#include "app/ProcessEvents.h"
#include "app/ToolboxStart.h"
#include "app/services/DesignNotifyServices.h"
#include "design/formeditor/EditorDisplay.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormMarkers.h"
#include "design/formeditor/MenuStatus.h"
#include "design/formeditor/ObjectKnobs.h"
#include "design/formeditor/ToolsAndZoom.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/listbox/VLayoutGridView.h"
#include "forms/runtime/FormRef.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VShape.h"
#include "framework/windows/VClic.h"
#include "framework/views/VScrollBar.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "host/Files.h"
#include "host/InputState.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "support/services/FormEditorServices.h"
#include "support/services/ShellServices.h"
#include "support/services/ToolboxEditorServices.h"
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

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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

// The scripted mouse held along `path` (points of the editor's area, offset to the
// screen by `ox`, `oy`) and let go at its last point.
std::vector<formtest::MouseStep> HeldAlong(int32_t ox, int32_t oy, const std::vector<TbPoint>& path)
{
    std::vector<formtest::MouseStep> steps;
    for (const TbPoint& p : path)
        steps.push_back({ int16_t(ox + p.h), int16_t(oy + p.v), true, 1 });
    steps.push_back({ int16_t(ox + path.back().h), int16_t(oy + path.back().v), false, 1 });
    return steps;
}

// The mouse pressed at `from` of the editor's form (the pointer put there), then held to
// `to` and let go there, scripted for the editor's tracking while this lives; `press` is
// the press of button 1 at `at`, the area's point of `from`.
struct EditorPress {
    EditorPress(LayoutEditor* e, TbPoint from, TbPoint to, uint16_t modifiers = 0, uint32_t when = 0)
        : at(e->FormToWindow(from)), mouse(Release(e, e->FormToWindow(to)))
    {
        int32_t ox = 0, oy = 0;
        e->layoutWindow->GetScreenOrigin(&ox, &oy);
        formtest::ScriptedMouse::MoveTo(int16_t(ox + at.h), int16_t(oy + at.v));
        press.what = kEventMouseDown;
        press.where = at;
        press.message = 1;
        press.modifiers = modifiers;
        press.when = when;
    }

    static std::vector<formtest::MouseStep> Release(LayoutEditor* e, TbPoint end)
    {
        int32_t ox = 0, oy = 0;
        e->layoutWindow->GetScreenOrigin(&ox, &oy);
        return { { int16_t(ox + end.h), int16_t(oy + end.v), true, 1 }, { int16_t(ox + end.h), int16_t(oy + end.v), false, 1 } };
    }

    TbPoint at;
    formtest::ScriptedMouse mouse;
    TbEventRecord press {};
};

// A new editor of two empty pages, the first one current.
LayoutEditor* TwoEmptyPagesOnTheFirst()
{
    auto* e = new LayoutEditor();
    e->fPages.lastPage = 2;
    e->fPages.pages.assign(3, { nullptr, nullptr });
    e->currentPage = 1;
    return e;
}

// The editor's command of a menu's item.
constexpr int32_t MenuCommandOf(int16_t menu, int16_t item) { return int32_t(menu) << 16 | item; }

TbEventRecord Key(uint8_t c, uint16_t modifiers = 0)
{
    TbEventRecord e {};
    e.what = kEventKeyDown;
    e.message = c;
    e.modifiers = modifiers;
    return e;
}

// The user-mode editor is modal: the language command that opens it waits in its loop
// until its window closes. Each step runs at one idle round of that loop, in order;
// once they ran, a window still open is closed, which ends the loop.
struct ModalSteps {
    static inline std::vector<std::function<void()>> steps;
    static inline size_t next = 0;
    // The window was still open after the last step and was closed here.
    static inline bool closedAfter = false;
    static void Idle()
    {
        if (next < steps.size()) {
            std::function<void()> step = steps[next++];
            step();
        } else if (!FormEditorWindows().empty()) {
            closedAfter = true;
            FormEditorWindows().back()->Close(2);
        }
    }
    static int16_t Run(const std::function<int16_t()>& open, std::vector<std::function<void()>> s)
    {
        steps = std::move(s);
        next = 0;
        closedAfter = false;
        SetProcessIdleHook(Idle);
        const int16_t result = open();
        SetProcessIdleHook(nullptr);
        EXPECT_EQ(next, steps.size()) << "every step ran while the editor was open";
        steps.clear();
        return result;
    }
};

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
        auto* e = TwoEmptyPagesOnTheFirst();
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
        auto* editor = TwoEmptyPagesOnTheFirst();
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

// The palette's pop-ups act on the selection as the menus do (P16 aligns, P17 spreads,
// P18 orders, P19 groups), refused with a beep on a form that may not change; T50
// unlocks a form its users may edit; U13 opens the object library the window names.
TEST_F(FormEditorWindowTest, ThePalettesPopUpsAlignSpreadOrderAndGroupTheSelection)
{
    struct Case {
        const char* what;
        const char* selected;
        std::pair<std::string, int32_t> event;
        const char* chain;
        std::vector<int> lefts, tops; // of a, b, c
        bool editable = true;
    };
    const std::vector<int> lefts { 0, 30, 100 }, tops { 0, 25, 50 };
    const Case cases[] = {
        { "P16 0 right edges", "abc", { "P16", 0 }, "abc", { 120, 110, 100 }, tops },
        { "P16 1 horizontal centres", "abc", { "P16", 1 }, "abc", { 60, 55, 50 }, tops },
        { "P16 2 left edges", "abc", { "P16", 2 }, "abc", { 0, 0, 0 }, tops },
        { "P16 3 tops", "abc", { "P16", 3 }, "abc", lefts, { 0, 0, 0 } },
        { "P16 5 bottoms", "abc", { "P16", 5 }, "abc", lefts, { 50, 40, 50 } },
        { "P16 out of range", "abc", { "P16", 6 }, "abc", lefts, tops },
        { "P17 0 spreads across", "abc", { "P17", 0 }, "abc", { 0, 45, 100 }, tops },
        { "P17 1 spreads down", "abc", { "P17", 1 }, "abc", lefts, { 0, 20, 50 } },
        { "P18 0 to the front", "a", { "P18", 0 }, "bca", lefts, tops },
        { "P18 1 to the back", "c", { "P18", 1 }, "cab", lefts, tops },
        { "P18 2 one forward", "a", { "P18", 2 }, "bac", lefts, tops },
        { "P18 3 one backward", "c", { "P18", 3 }, "acb", lefts, tops },
        { "P19 0 groups", "abc", { "P19", 0 }, "(group)", lefts, tops },
        { "refused on a form that may not change", "abc", { "P16", 2 }, "abc", lefts, tops, false },
        { "P17 refused too", "abc", { "P17", 0 }, "abc", lefts, tops, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* window = new CUserFormEditorDlog(6, 6, -1, u"Entry", 1);
        auto* e = new LayoutEditor();
        e->fPages.lastPage = 1;
        e->fPages.pages.assign(2, { nullptr, nullptr });
        e->SetCurrentPage(1);
        e->loaded = true;
        e->editable = c.editable;
        window->SetEditor(e);
        const TbRect bounds[] = { { 0, 0, 10, 10 }, { 25, 30, 45, 50 }, { 50, 100, 60, 130 } };
        RectObject* objects[3];
        for (int i = 0; i < 3; ++i) {
            objects[i] = new RectObject(e);
            objects[i]->fBounds = bounds[i];
            const uint8_t name[2] = { 1, uint8_t('a' + i) };
            objects[i]->SetName(name);
            objects[i]->fSelected = std::strchr(c.selected, 'a' + i) ? 1 : 0;
            e->InsertObjectAfter(objects[i], kAfterLastObject);
        }
        const int32_t beeps = e->beeps;
        window->OnObjectEvent(c.event.first, c.event.second);
        std::string chain;
        for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
            chain += o->GetFirstChild() ? std::string("(group)") : std::string(1, char(o->fName[1]));
        EXPECT_EQ(chain, c.chain);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(objects[i]->fBounds.left, c.lefts[size_t(i)]) << char('a' + i);
            EXPECT_EQ(objects[i]->fBounds.top, c.tops[size_t(i)]) << char('a' + i);
        }
        EXPECT_EQ(e->beeps > beeps, !c.editable);
        delete window;
    }

    // T50: a form its users may edit (a stamp) opens once, its stamp counted up; a form
    // without a stamp that cannot change stays so.
    for (const uint32_t stamp : { 7u, 0u }) {
        SCOPED_TRACE(stamp);
        auto* window = new CUserFormEditorDlog(6, 6, -1, u"Entry", 1);
        auto* e = new LayoutEditor();
        window->SetEditor(e);
        e->loaded = e->readFromDesignFile = true;
        e->fProperties.userEditableId = stamp;
        e->canModify = e->modifiable = e->editable = false;
        window->OnObjectEvent("T50", 0);
        EXPECT_EQ(e->editable, stamp != 0);
        EXPECT_EQ(e->ModifiableIndicator(), stamp != 0 ? 0 : 2);
        EXPECT_EQ(e->fProperties.userEditableId, stamp != 0 ? stamp + 1 : 0u);
        window->OnObjectEvent("T50", 0);
        EXPECT_EQ(e->fProperties.userEditableId, stamp != 0 ? stamp + 1 : 0u) << "once";
        delete window;
    }

    // U13: the library at the window's text, then the arrow; without libraries a beep.
    const ToolboxEditorServices saved = gToolboxEditorServices;
    std::vector<std::string> opened;
    auto* window = new CUserFormEditorDlog(6, 6, -1, u"Entry", 1);
    auto* e = new LayoutEditor();
    window->SetEditor(e);
    window->textValue = u"/libraries/Bo\u00eetes.7QL";
    e->currentTool = 170;
    window->OnObjectEvent("U13", 0);
    EXPECT_EQ(e->currentTool, kArrowTool);
    EXPECT_EQ(e->beeps, 1) << "no library service yet";
    gToolboxEditorServices.OpenObjectLibrary = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    window->OnObjectEvent("U13", 0);
    EXPECT_EQ(opened, std::vector<std::string> { "/libraries/Bo\xc3\xaetes.7QL" });
    EXPECT_EQ(e->beeps, 1);
    gToolboxEditorServices = saved;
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

// Presses through the window: on a closed list box they are the editor's (it selects
// the object), on one open for its columns they reach its view (a header is selected);
// a press beside it closes it.
TEST_F(FormEditorWindowTest, AClosedListBoxsPressesAreTheEditorsAndAnOpenOnesReachItsView)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_EQ(FormEditorWindows().size(), 1u);
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    ASSERT_TRUE(e && e->layoutWindow);
    auto* list = new ListBoxObject(e);
    list->InitDefaults();
    list->SetBounds(TbRect { 100, 150, 200, 350 });
    e->InsertObjectAfter(list, kAfterLastObject);
    list->PageEntered(0);
    auto* view = dynamic_cast<VLayoutGridView*>(list->ViewFrame());
    ASSERT_NE(view, nullptr);
    uint32_t when = 0;
    auto press = [&](TbPoint form) {
        const TbPoint at = e->FormToWindow(form);
        int32_t ox = 0, oy = 0;
        e->layoutWindow->GetScreenOrigin(&ox, &oy);
        HostInputSetPointer(ox + at.h, oy + at.v);
        // Far apart: never a double click.
        when += 600;
        VClic click(e->layoutWindow->GetX() + at.h, e->layoutWindow->GetY() + at.v, when, false, false, false, false,
            false, 1, 0);
        window->DispatchClick(click);
    };
    const TbPoint header { 108, 200 };
    press(header);
    EXPECT_EQ(list->fSelected, 1) << "the editor selected the list box";
    EXPECT_FALSE(view->IsHeaderSelected(1));

    e->OpenContainer(list);
    ASSERT_EQ(e->OpenedContainer(), list);
    press(header);
    EXPECT_TRUE(view->IsHeaderSelected(1)) << "the view took the press";
    EXPECT_EQ(e->OpenedContainer(), list);

    press(TbPoint { 250, 400 });
    EXPECT_EQ(e->OpenedContainer(), nullptr) << "a press beside it closes it";
    press(header);
    EXPECT_FALSE(view->IsHeaderSelected(1)) << "closed, the editor takes the press again";
    EXPECT_EQ(list->fSelected, 1);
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
        formtest::ScriptedMouse mouse(HeldAlong(ox, oy, path));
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
        formtest::ScriptedMouse mouse(HeldAlong(ox, oy, path));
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

// Over the ruler bands, the knobs, the selection and with each tool the area shows the
// cursor of what a press there would do; every cursor it names is a shipped resource.
TEST_F(FormEditorWindowTest, TheCursorTellsWhatAPressUnderTheMouseWouldDo)
{
    Store(kForm, 6, TwoPageForm());
    StartObjectKnobs();
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    LayoutEditor* e = FormEditorWindows()[0]->Editor();
    ASSERT_NE(e->layoutWindow, nullptr);
    ASSERT_EQ(e->rulerWidth, 20);
    LayoutObject* r = e->PageFirst();
    ASSERT_NE(r, nullptr);
    r->fBounds = TbRect { 40, 10, 100, 100 };
    LayoutObject* text = e->CreateObject(20, TbPoint { 150, 200 }, true, true);
    LayoutObject* variable = e->CreateObject(50, TbPoint { 250, 200 }, true, true);
    ASSERT_TRUE(text && variable);
    // Adding deselects: the rectangle is selected after.
    e->SelectAllSelectable(false);
    r->fSelected = 1;
    MarkerSet m;
    m.markers[1] = 30;
    m.markers[2] = 60;
    m.markers[3] = 90;
    m.markers[0] = 400;
    m.vertical = 300;
    m.StoreInto(*e);
    e->SetDisplayOptions(uint8_t(e->displayOptions | kDisplayMarkers));
    auto centre = [](const LayoutObject* o) {
        return TbPoint { int16_t((o->fBounds.top + o->fBounds.bottom) / 2), int16_t((o->fBounds.left + o->fBounds.right) / 2) };
    };
    const TbPoint inRect { 70, 50 };
    const TbPoint nothing { 350, 450 };
    const struct {
        const char* where;
        int16_t tool;
        TbPoint point; // form coordinates, or the area's with `area`
        bool area;
        uint16_t modifiers;
        int32_t cursor;
    } cases[] = {
        { "top-left knob", kArrowTool, { 40, 10 }, false, 0, 9005 },
        { "bottom-right knob", kArrowTool, { 100, 100 }, false, 0, 9005 },
        { "top-right knob", kArrowTool, { 40, 100 }, false, 0, 9006 },
        { "bottom-left knob", kArrowTool, { 100, 10 }, false, 0, 9006 },
        { "left middle knob", kArrowTool, { 70, 10 }, false, 0, 9003 },
        { "bottom middle knob", kArrowTool, { 100, 55 }, false, 0, 9004 },
        { "inside the selection", kArrowTool, inRect, false, 0, 300 },
        { "inside the selection with Shift", kArrowTool, inRect, false, kModifierShift, 0 },
        { "an unselected object", kArrowTool, centre(variable), false, 0, 0 },
        { "nothing", kArrowTool, nothing, false, 0, 0 },
        { "a text with the text tool", 20, centre(text), false, 0, 1 },
        { "a rectangle with the text tool", 20, inRect, false, 0, 0 },
        { "an entry object with the entry-order tool", kEntryOrderTool, centre(variable), false, 0, 305 },
        { "a rectangle with the entry-order tool", kEntryOrderTool, inRect, false, 0, 804 },
        { "the zoom", kZoomTool, nothing, false, 0, 560 },
        { "the zoom with Shift", kZoomTool, nothing, false, kModifierShift, 559 },
        { "the hand", kHandTool, nothing, false, 0, 555 },
        { "a creation tool", 170, inRect, false, 0, 0 },
        { "the top ruler at the vertical marker", kArrowTool, { 5, e->FormToWindowCoord(300, true) }, true, 0, 9008 },
        { "the top ruler elsewhere", kArrowTool, { 5, e->FormToWindowCoord(200, true) }, true, 0, 0 },
        { "the left ruler at a marker", kArrowTool, { e->FormToWindowCoord(60, false), 5 }, true, 0, 9009 },
        { "the left ruler between markers", kArrowTool, { e->FormToWindowCoord(45, false), 5 }, true, 0, 0 },
        { "the rulers' corner", kArrowTool, { 5, 5 }, true, 0, 0 },
    };
    const int16_t framework = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
    ASSERT_NE(framework, kTbResNoFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        e->currentTool = c.tool;
        const TbPoint p = c.area ? c.point : e->FormToWindow(c.point);
        HostInputSetKey(kHostKeyShift, (c.modifiers & kModifierShift) != 0);
        EXPECT_EQ(e->layoutWindow->GetCursorAt(VPoint(p.h, p.v)), c.cursor);
        if (c.cursor > 1) {
            EXPECT_NE(TbResourceGet(MakeOSType('C', 'U', 'R', 'S'), int16_t(c.cursor)), nullptr) << c.cursor;
        }
    }
    HostInputSetKey(kHostKeyShift, false);
    // Without the markers the rulers offer nothing to take.
    e->SetDisplayOptions(uint8_t(e->displayOptions & ~kDisplayMarkers));
    e->currentTool = kArrowTool;
    EXPECT_EQ(e->TrackCursor(TbPoint { e->FormToWindowCoord(60, false), 5 }, 0), 0);
    TbResFileClose(framework);
    StopObjectKnobs();
}

// The rulers tick in the window record's units at the zoom (pixels every 10, 20 at
// half size; inches in eighths, quarters at 100 %; centimetres in fifths or tenths),
// longer at each labelled unit, and mark the selection's edges.
TEST_F(FormEditorWindowTest, TheRulersTickInTheirUnitsAtTheZoomAndMarkTheSelection)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    LayoutEditor* e = FormEditorWindows()[0]->Editor();
    ASSERT_EQ(e->rulerWidth, 20);
    const int band = e->rulerWidth;
    const struct {
        uint8_t units;
        double zoom;
        double tick; // form pixels
        int perLabel;
    } cases[] = {
        { 0, 1, 10, 10 },  { 0, 2, 10, 10 }, { 0, 0.5, 20, 5 }, { 2, 1, 18, 4 },
        { 2, 2, 9, 8 },    { 1, 2, 72 * 100 / 254.0 / 5, 5 }, { 1, 4, 72 * 100 / 254.0 / 10, 10 },
    };
    auto darkAt = [](VOffscreenPainter& p, int x, int y) {
        for (int d = -1; d <= 1; ++d)
            if ((p.GetPixel(x + d, y) & 0xFF) < 0x80)
                return true;
        return false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.units) << " at " << c.zoom);
        e->windowRecord[8] = c.units;
        e->SetZoom(c.zoom);
        VOffscreenPainter p(e->areaRect.right - e->areaRect.left, e->areaRect.bottom - e->areaRect.top, 32);
        e->DrawArea(p);
        const double step = c.tick * c.zoom;
        for (int k = 1; k <= 2 * c.perLabel; ++k) {
            const int x = e->hOrigin + int(std::lround(k * step)), y = e->vOrigin + int(std::lround(k * step));
            ASSERT_LT(x, p.GetWidth() - 16) << "the area holds the ticks looked at";
            EXPECT_TRUE(darkAt(p, x, band - 2)) << "across, tick " << k;
            if (y < p.GetHeight() - 16) {
                EXPECT_TRUE(darkAt(p, band - 2, y)) << "down, tick " << k;
            }
            EXPECT_EQ(darkAt(p, x, band - 8), k % c.perLabel == 0) << "across, the labelled tick is longer " << k;
            const int mid = e->hOrigin + int(std::lround((k - 0.5) * step));
            if (step >= 5) {
                EXPECT_FALSE(darkAt(p, mid, band - 2)) << "between ticks " << k - 1 << " and " << k;
            }
        }
    }
    // The selected rectangle (40, 10, 60, 100)'s edges show in both rulers.
    e->windowRecord[8] = 0;
    e->SetZoom(2);
    e->PageFirst()->fSelected = 1;
    VOffscreenPainter p(e->areaRect.right - e->areaRect.left, e->areaRect.bottom - e->areaRect.top, 32);
    e->DrawArea(p);
    auto blue = [&](int x, int y) {
        const uint32_t px = p.GetPixel(x, y);
        const int r = int((px >> 16) & 0xFF), b = int(px & 0xFF);
        return std::abs(b - r) > 120;
    };
    for (const int16_t h : { 10, 100 })
        EXPECT_TRUE(blue(e->FormToWindowCoord(h, true), 3)) << h;
    for (const int16_t v : { 40, 60 })
        EXPECT_TRUE(blue(3, e->FormToWindowCoord(v, false))) << v;
    EXPECT_FALSE(blue(e->FormToWindowCoord(50, true), 3));
}

// Deselecting draws again only where the deselected objects and their knobs were, and
// the rulers' strips along them: the window's update is their union grown by 16 pixels
// reaching into the rulers, not the whole area.
TEST_F(FormEditorWindowTest, DeselectingInvalidatesOnlyTheObjectsPlaces)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    TbWindow* w = window->GetToolboxWindow();
    ASSERT_TRUE(w && e->layoutWindow);
    LayoutObject* r = e->PageFirst();
    auto* other = new RectObject(e);
    other->fBounds = TbRect { 100, 200, 120, 260 };
    other->fLayer = 3;
    e->InsertObjectAfter(other, kAfterLastObject);
    const int ax = e->layoutWindow->GetX(), ay = e->layoutWindow->GetY();
    auto expected = [&](std::vector<const LayoutObject*> objects) {
        TbRect u { 32767, 32767, -32767, -32767 };
        for (const LayoutObject* o : objects) {
            const TbRect v = e->FormToWindow(o->fBounds);
            u = TbRect { std::min(u.top, v.top), std::min(u.left, v.left), std::max(u.bottom, v.bottom),
                         std::max(u.right, v.right) };
        }
        // With the rulers shown their strips along the objects are drawn again too.
        return std::vector<int> { ax + std::min(0, u.left - 16), ay + std::min(0, u.top - 16), ax + u.right + 16,
                                  ay + u.bottom + 16 };
    };
    auto updated = [&] {
        const host::RegionRect b = w->update.Box();
        return std::vector<int> { b.left, b.top, b.right, b.bottom };
    };
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<const LayoutObject*> places;
    } steps[] = {
        { "one object", [&] { e->DeselectObject(r); }, { r } },
        { "the first selected one", [&] { e->DeselectObject(nullptr); }, { r } },
        { "a layer's objects", [&] { e->DeselectLayer(3); }, { other } },
        { "every layer in turn", [&] { for (int16_t l = 0; l < kLayerCount; ++l) e->DeselectLayer(l); }, { r, other } },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        r->fSelected = other->fSelected = 1;
        e->SetZoom(2);
        w->update = host::Region();
        s.act();
        EXPECT_EQ(updated(), expected(s.places));
        for (const LayoutObject* o : s.places)
            EXPECT_EQ(o->fSelected, 0);
    }
    w->update = host::Region();
    e->DeselectLayer(12);
    EXPECT_TRUE(w->update.IsEmpty()) << "no such layer: nothing drawn";
}

// Enter types into the one selected text (the text tool chosen); the keys then go to
// the text, and Enter again keeps what was typed and gives the arrow back. Nothing
// starts on a form that may not change, or with no text selected.
TEST_F(FormEditorWindowTest, EnterTypesIntoTheSelectedTextAndEnterAgainKeepsIt)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    LayoutEditor* e = FormEditorWindows()[0]->Editor();
    ASSERT_NE(e->layoutWindow, nullptr);
    auto* text = dynamic_cast<TextObject*>(e->CreateObject(20, TbPoint { 100, 100 }, true, true));
    ASSERT_NE(text, nullptr);
    text->SetText("old", 3);
    auto key = [&](uint8_t c) {
        FormAreaEvent k;
        k.code = kAreaKeyDown;
        k.event = Key(c);
        k.window = FormEditorWindows()[0];
        EditorAreaCallback(&e, k);
    };
    e->SelectAllSelectable(false);
    const int32_t beeps = e->beeps;
    key(3);
    EXPECT_EQ(e->editedText, nullptr) << "no text selected";
    EXPECT_GT(e->beeps, beeps);
    text->fSelected = 1;
    e->editable = false;
    key(3);
    EXPECT_EQ(e->editedText, nullptr) << "a form that may not change";
    e->editable = true;
    key(3);
    ASSERT_EQ(e->editedText, text);
    EXPECT_EQ(e->currentTool, 20);
    ASSERT_NE(e->textEdit, nullptr);
    for (const uint8_t c : { 'n', 'e', 'w' })
        key(c);
    EXPECT_EQ(e->EditedText(), "new") << "the keys replaced the selected text";
    key(3);
    EXPECT_EQ(e->editedText, nullptr);
    EXPECT_EQ(e->textEdit, nullptr);
    EXPECT_EQ(e->currentTool, kArrowTool);
    EXPECT_EQ(text->Text(), "new");
    e->UndoRedo(true);
    EXPECT_EQ(text->Text(), "old") << "the typing is one undo step";
}

// With the entry-order tool a band drawn over several entry objects puts their entry
// order into reading order (rows, then left to right) as one undo step and leaves
// nothing selected; a band over fewer than two changes nothing and records nothing.
TEST_F(FormEditorWindowTest, AnEntryOrderBandPutsTheBandedObjectsInReadingOrder)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    LayoutEditor* e = FormEditorWindows()[0]->Editor();
    ASSERT_NE(e->layoutWindow, nullptr);
    auto add = [&](TbPoint at, const char* name) {
        LayoutObject* o = e->CreateObject(50, at, true, true);
        uint8_t n[32] = { uint8_t(std::strlen(name)) };
        std::memcpy(n + 1, name, n[0]);
        o->SetName(n);
        return o;
    };
    add(TbPoint { 100, 200 }, "v1");
    add(TbPoint { 102, 20 }, "v2");
    add(TbPoint { 200, 20 }, "v3");
    auto chain = [&] {
        std::string out;
        for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
            out += std::string(reinterpret_cast<const char*>(o->fName + 1), o->fName[0]) + " ";
        return out;
    };
    ASSERT_EQ(chain(), "r v1 v2 v3 ");
    // An order the designer set: choosing the tool (Form > Entry Order, with the
    // arrow locked as the window opens) keeps it.
    e->customOrder = true;
    ASSERT_TRUE(e->DoCommand(MenuCommandOf(289, 1)));
    ASSERT_EQ(e->currentTool, kEntryOrderTool);
    ASSERT_EQ(chain(), "r v1 v2 v3 ");
    auto band = [&](TbPoint from, TbPoint to) {
        EditorPress press(e, from, to);
        e->HandleEvent(press.press);
    };
    const UndoCmdContainer* top = e->Undo().UndoTop();
    band(TbPoint { 190, 5 }, TbPoint { 260, 100 });
    EXPECT_EQ(chain(), "r v1 v2 v3 ") << "one object banded";
    EXPECT_EQ(e->Undo().UndoTop(), top) << "no step recorded";
    band(TbPoint { 90, 5 }, TbPoint { 300, 400 });
    EXPECT_EQ(chain(), "r v2 v1 v3 ");
    EXPECT_EQ(e->CountSelectedObjects(), 0);
    EXPECT_TRUE(e->modified);
    e->UndoRedo(true);
    EXPECT_EQ(chain(), "r v1 v2 v3 ") << "one undo step";
}

// A Command-click reaches into a group: the child under the mouse is selected alone
// and a drag moves it within its group (the group's bounds follow); a plain click
// selects the group again and no child stays selected.
// The shipped window puts its area right of the palette: the mouse, in the area's own
// coordinates, is held at the content's edge there, not a palette's width further in.
TEST_F(FormEditorWindowTest, TrackingKeepsTheMouseInTheContentOfAnAreaRightOfThePalette)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    LayoutEditor* e = FormEditorWindows()[0]->Editor();
    ASSERT_NE(e->layoutWindow, nullptr);
    e->AdoptAreaRect(TbRect { 0, 64, 366, 666 });
    ASSERT_EQ(e->ContentInArea().left, e->rulerWidth);
    // "r" (40, 10, 60, 100) dragged 30 to the left: the page's left edge stops it.
    LayoutObject* r = e->PageFirst();
    {
        EditorPress down(e, TbPoint { 50, 30 }, TbPoint { 50, 0 }, 0, 100000);
        e->MouseDown(down.at, down.press);
    }
    EXPECT_EQ(r->fBounds.left, 0);
    EXPECT_EQ(r->fBounds.right, 90);
    // A frame drawn out past the content's left edge keeps its corner on that edge.
    int32_t ox = 0, oy = 0;
    e->layoutWindow->GetScreenOrigin(&ox, &oy);
    formtest::ScriptedMouse mouse(HeldAlong(ox, oy, { { 60, 5 } }));
    formtest::ScriptedMouse::MoveTo(int16_t(ox + 100), int16_t(oy + 120));
    const TbRect band = e->TrackRectangle(TbPoint { 120, 100 }, TbEventRecord {});
    EXPECT_EQ(band.left, e->rulerWidth);
    EXPECT_EQ(band.top, 60);
}

// With 'FOpt' 1004 off a move that leaves the content becomes a drag out of the form:
// the move goes back and cannot be redone (let go over no other editor, the form stays
// as it was); with it on (the default) the page's edge holds the object.
TEST_F(FormEditorWindowTest, AMoveLeavingTheContentWithScrollingOffGoesBackUnlessItStopsAtTheEdge)
{
    Store(kForm, 6, TwoPageForm());
    const struct {
        const char* what;
        bool option1004;
        TbPoint to;
        int16_t left;
        bool redo;
    } cases[] = {
        { "1004 on: held at the page's left edge", true, { 50, -30 }, 0, false },
        { "1004 off: out past the left edge", false, { 50, -30 }, 10, false },
        { "1004 off: out past the bottom", false, { 400, 30 }, 10, false },
        { "1004 off: inside it moves", false, { 50, 50 }, 30, false },
    };
    // The settings go to a file of the test's own, not the user's shared one.
    ASSERT_EQ(SharedResourceFileUsers(), 0);
    SetSharedResourceFilePath((fDir.path() / "Settings.rsrc").string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetOption1004(c.option1004);
        ASSERT_EQ(GetOption1004(), c.option1004);
        ASSERT_TRUE(OpenFormInEditor(1, 6));
        LayoutEditor* e = FormEditorWindows()[0]->Editor();
        ASSERT_NE(e->layoutWindow, nullptr);
        LayoutObject* r = e->PageFirst();
        {
            EditorPress down(e, TbPoint { 50, 30 }, c.to, 0, 100000);
            e->MouseDown(down.at, down.press);
        }
        EXPECT_EQ(r->fBounds.left, c.left);
        EXPECT_EQ(r->fBounds.top, 40);
        EXPECT_EQ(e->Undo().CanRedo(), c.redo);
        e->modified = false;
        FormEditorWindows()[0]->Close(2);
    }
    SetSharedResourceFilePath("");
}

// With 'FOpt' 1004 off the selection dragged out of one editor's content and let go
// over another form editor is copied there where it is let go, named anew, as one undo
// step; the form it came from stays as it was.
TEST_F(FormEditorWindowTest, ObjectsDraggedOutOfOneEditorAreCopiedIntoTheEditorWhereTheyAreLetGo)
{
    Store(kForm, 6, TwoPageForm());
    Store(kForm, 7, TwoPageForm());
    ASSERT_EQ(SharedResourceFileUsers(), 0);
    SetSharedResourceFilePath((fDir.path() / "Settings.rsrc").string());
    SetOption1004(false);
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    ASSERT_TRUE(OpenFormInEditor(1, 7));
    ASSERT_EQ(FormEditorWindows().size(), 2u);
    LayoutEditor* from = FormEditorWindows()[0]->Editor();
    LayoutEditor* to = FormEditorWindows()[1]->Editor();
    ASSERT_TRUE(from && to && from != to && from->layoutWindow && to->layoutWindow);
    // The target's window in front, its content's left part right of the source's content.
    int32_t fx = 0, fy = 0;
    from->layoutWindow->GetScreenOrigin(&fx, &fy);
    TbWindow* target = FormEditorWindows()[1]->GetToolboxWindow();
    TbWindowMove(target, int16_t(fx + from->ContentInArea().right - 100), int16_t(fy + 20), true);
    int32_t tx = 0, ty = 0;
    to->layoutWindow->GetScreenOrigin(&tx, &ty);
    const TbRect toContent = to->ContentInArea();
    const TbPoint release { int16_t(ty + toContent.top + 60), int16_t(tx + toContent.left + 150) };
    ASSERT_GE(release.h - fx, from->ContentInArea().right) << "the release is outside the source's content";
    const auto chain = [](LayoutEditor* e) {
        std::string names;
        for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext()) {
            uint8_t n[32];
            o->GetName(n);
            names += std::string(reinterpret_cast<const char*>(n + 1), n[0]) + " ";
        }
        return names;
    };
    const std::string before = chain(to);
    LayoutObject* r = from->PageFirst();
    ASSERT_NE(r, nullptr);
    const TbRect bounds = r->fBounds;
    {
        const TbPoint at = from->FormToWindow(TbPoint { 50, 30 });
        formtest::ScriptedMouse mouse({ { int16_t(fx + at.h + 10), int16_t(fy + at.v), true, 1 },
                                        { release.h, release.v, true, 1 },
                                        { release.h, release.v, false, 1 } });
        formtest::ScriptedMouse::MoveTo(int16_t(fx + at.h), int16_t(fy + at.v));
        TbEventRecord press {};
        press.what = kEventMouseDown;
        press.where = at;
        press.message = 1;
        press.when = 100000;
        from->MouseDown(at, press);
    }
    EXPECT_EQ(r->fBounds.left, bounds.left) << "the source's object stays where it was";
    EXPECT_EQ(r->fBounds.top, bounds.top);
    EXPECT_FALSE(from->Undo().CanRedo());
    const std::string after = chain(to);
    ASSERT_GT(after.size(), before.size()) << "the target gains the dragged object";
    EXPECT_TRUE(to->modified);
    const LayoutObject* copy = to->PageLast();
    ASSERT_NE(copy, nullptr);
    uint8_t name[32];
    copy->GetName(name);
    uint8_t first[32];
    to->PageFirst()->GetName(first);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(name + 1), name[0]),
              std::string(reinterpret_cast<const char*>(first + 1), first[0]))
        << "the copy takes a name free in the target's form";
    // One undo takes the drop away.
    to->Undo().Undo(*to, true);
    EXPECT_EQ(chain(to), before);
    from->modified = to->modified = false;
    FormEditorWindows()[1]->Close(2);
    FormEditorWindows()[0]->Close(2);
    SetOption1004(true);
    SetSharedResourceFilePath("");
}

TEST_F(FormEditorWindowTest, ACommandClickSelectsAndMovesAnObjectInsideItsGroup)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    LayoutEditor* e = FormEditorWindows()[0]->Editor();
    ASSERT_NE(e->layoutWindow, nullptr);
    auto* a = new RectObject(e);
    a->fBounds = TbRect { 100, 100, 120, 140 };
    auto* b = new RectObject(e);
    b->fBounds = TbRect { 100, 200, 120, 240 };
    e->InsertObjectAfter(a, kAfterLastObject);
    e->InsertObjectAfter(b, kAfterLastObject);
    e->SelectAllSelectable(false);
    a->fSelected = b->fSelected = 1;
    ASSERT_TRUE(e->GroupSelection());
    LayoutObject* group = a->GetParent();
    ASSERT_TRUE(group && group == b->GetParent());
    // Presses far apart in time: none is a double click.
    uint32_t when = 100000;
    auto press = [&](TbPoint form, TbPoint to, uint16_t modifiers) {
        EditorPress down(e, form, to, modifiers, when += 1000);
        e->MouseDown(down.at, down.press);
    };
    e->SelectAllSelectable(false);
    press(TbPoint { 110, 210 }, TbPoint { 110, 210 }, kModifierCommand);
    EXPECT_EQ(b->fSelected, 1);
    EXPECT_EQ(a->fSelected, 0);
    EXPECT_EQ(group->fSelected, 0);
    press(TbPoint { 110, 210 }, TbPoint { 140, 230 }, kModifierCommand);
    EXPECT_EQ(b->fBounds.top, 130) << "the child moved";
    EXPECT_EQ(b->fBounds.left, 220);
    EXPECT_EQ(a->fBounds.left, 100) << "its sibling stayed";
    EXPECT_EQ(group->fBounds.bottom, 150) << "the group takes in the moved child";
    press(TbPoint { 110, 110 }, TbPoint { 110, 110 }, 0);
    EXPECT_EQ(group->fSelected, 1);
    EXPECT_EQ(b->fSelected, 0) << "no child stays selected";
}

// The form a form inherits from shows under its objects while the Display menu's
// background picture is on: the base form's objects at their places, never again for
// a form met before (a cycle, a form naming itself); a changed form is drawn afresh.
TEST_F(FormEditorWindowTest, TheInheritedFormShowsUnderTheObjectsAndACycleEnds)
{
    // Table 1: form 6 "Entry" and form 7 "Base".
    Handle list = TbHandleNewZeroed(kFormListHead + 2 * kFormListEntrySize);
    const int16_t two = 2;
    std::memcpy(*list, &two, 2);
    const std::pair<int16_t, const char*> entries[] = { { 6, "Entry" }, { 7, "Base" } };
    for (int i = 0; i < 2; ++i) {
        uint8_t* at = reinterpret_cast<uint8_t*>(*list) + kFormListHead + i * kFormListEntrySize;
        at[0] = uint8_t(std::strlen(entries[i].second));
        std::memcpy(at + 1, entries[i].second, at[0]);
        std::memcpy(at + kFormEntryIdOffset, &entries[i].first, 2);
        at[kFormEntryAutoOrderOffset] = 1;
    }
    TheDatabaseContext().formLists = { list };
    auto form = [](TbRect bounds, const char* inherits) {
        LayoutEditor e;
        e.fPages.lastPage = 1;
        e.fPages.pages.assign(2, { nullptr, nullptr });
        auto* o = new RectObject(&e);
        o->fBounds = bounds;
        e.fPages.pages[1] = { o, o };
        if (inherits) {
            e.fProperties.inheritedTable = 1;
            e.fProperties.inheritedFormName[0] = uint8_t(std::strlen(inherits));
            std::memcpy(e.fProperties.inheritedFormName + 1, inherits, std::strlen(inherits));
        }
        Handle h = TbHandleNew(0);
        EXPECT_TRUE(e.Save(h));
        Bytes b = BytesOf(h);
        TbHandleDispose(h);
        return b;
    };
    const TbRect own { 40, 10, 60, 100 }, base { 200, 300, 240, 400 };
    const struct {
        const char* what;
        const char* entryInherits;
        const char* baseInherits;
        bool baseShown;
    } cases[] = {
        { "the base form under the form", "Base", nullptr, true },
        { "a cycle back to the form", "Base", "Entry", true },
        { "a form naming itself", "Entry", nullptr, false },
        { "a name the table lacks", "Gone", nullptr, false },
        { "no inherited form", nullptr, nullptr, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(kForm, 6, form(own, c.entryInherits));
        Store(kForm, 7, form(base, c.baseInherits));
        ASSERT_TRUE(OpenFormInEditor(1, 6));
        CFormEditorDlog* window = FormEditorWindows()[0];
        LayoutEditor* e = window->Editor();
        auto draw = [&] {
            auto p = std::make_unique<VOffscreenPainter>(e->areaRect.right - e->areaRect.left,
                                                         e->areaRect.bottom - e->areaRect.top, 32);
            e->DrawArea(*p);
            return p;
        };
        auto edgeAt = [&](VOffscreenPainter& p, const TbRect& r) {
            const TbRect w = e->FormToWindow(r);
            return (p.GetPixel((w.left + w.right) / 2, w.top) & 0xFF) < 0x80;
        };
        auto p = draw();
        EXPECT_TRUE(edgeAt(*p, own)) << "the form's own object";
        EXPECT_EQ(edgeAt(*p, base), c.baseShown);
        if (c.baseShown) {
            e->ToggleDisplayItem(1);
            EXPECT_FALSE(edgeAt(*draw(), base)) << "the background picture hidden";
            e->ToggleDisplayItem(1);
            draw();
            const VPicture* kept = e->inheritedPicture;
            ASSERT_NE(kept, nullptr);
            e->OnFormResourceChanged(9);
            EXPECT_EQ(e->inheritedPicture, kept) << "another form's change keeps the picture";
            // The base form changes: it is drawn as it is now.
            e->modified = false;
            Store(kForm, 7, form(TbRect { 250, 300, 290, 400 }, nullptr));
            e->OnFormResourceChanged(7);
            EXPECT_TRUE(e->modified);
            auto q = draw();
            EXPECT_FALSE(edgeAt(*q, base));
            EXPECT_TRUE(edgeAt(*q, TbRect { 250, 300, 290, 400 }));
        }
        window->Close(2);
        ASSERT_TRUE(FormEditorWindows().empty());
    }
    TheDatabaseContext().formLists = { fList };
    TbHandleDispose(list);
}

// A matrix drawn with its tool asks for its columns and rows at once (the answer kept,
// a cancel leaving the defaults); with the property list open it does not ask.
TEST_F(FormEditorWindowTest, ADrawnMatrixAsksForItsColumnsAndRows)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    LayoutEditor* e = FormEditorWindows()[0]->Editor();
    ASSERT_NE(e->layoutWindow, nullptr);
    uint32_t when = 100000;
    auto draw = [&](TbPoint from, TbPoint to) {
        // As a click on the palette, which frees the arrow's lock.
        e->toolLockButton = 0;
        e->SelectTool(174);
        EditorPress down(e, from, to, 0, when += 1000);
        e->MouseDown(down.at, down.press);
        return dynamic_cast<MatrixObject*>(e->PageLast());
    };
    DialogScript().Push(DialogScriptStep::Form("Grid_Obj", { { "cols", "4" }, { "lines", "3" } }));
    MatrixObject* m = draw(TbPoint { 150, 150 }, TbPoint { 250, 300 });
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(DialogScript().Pending(), 0u) << "asked";
    EXPECT_EQ(m->fColumns, 4);
    EXPECT_EQ(m->fRows, 3);
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    MatrixObject* kept = draw(TbPoint { 300, 150 }, TbPoint { 350, 300 });
    ASSERT_TRUE(kept && kept != m);
    EXPECT_EQ(DialogScript().Pending(), 0u);
    const int16_t columns = kept->fColumns, rows = kept->fRows;
    MatrixObject probe(e);
    probe.InitDefaults();
    EXPECT_EQ(columns, probe.fColumns) << "cancelled: the defaults";
    EXPECT_EQ(rows, probe.fRows);
}

// A form dragged over the area frames the subform it would change, else the whole
// content, in grey; the frame goes when the drag leaves.
TEST_F(FormEditorWindowTest, ADragOverTheAreaFramesItsTargetInGrey)
{
    LayoutEditor* e = TwoEmptyPagesOnTheFirst();
    InitFormLayers(&e->fProperties);
    e->loaded = e->editable = e->modifiable = true;
    e->areaRect = TbRect { 0, 0, 300, 400 };
    e->contentRect = TbRect { 0, 0, 285, 385 };
    auto* sub = new SubFormObject(e);
    sub->fBounds = TbRect { 100, 100, 200, 300 };
    e->InsertObjectAfter(sub, kAfterLastObject);
    FormDrag drag;
    drag.source.window = FormDropSource::kExplorer;
    drag.source.list = "explo_lh_form";
    drag.formTable = 2;
    drag.formName[0] = 4;
    std::memcpy(drag.formName + 1, "Rows", 4);
    const uint32_t grey = gdi::RGB(128, 128, 128);
    const struct {
        const char* what;
        int16_t phase;
        TbPoint where;
        bool subformFramed, contentFramed;
    } steps[] = {
        { "over the subform", 0, { 150, 150 }, true, false },
        { "over empty space", 0, { 250, 350 }, false, true },
        { "gone out again", 1, { 250, 350 }, false, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        drag.phase = step.phase;
        drag.where = step.where;
        FormAreaEvent event;
        event.code = kAreaTrackDrag;
        event.drag = &drag;
        EditorAreaCallback(&e, event);
        VOffscreenPainter p(400, 300, 32);
        p.SetFillRGB(255, 255, 255);
        p.PaintRect(0, 0, 400, 300);
        e->DrawArea(p);
        EXPECT_EQ(p.GetPixel(200, 100) == grey, step.subformFramed) << "the subform's top edge";
        EXPECT_EQ(p.GetPixel(200, 0) == grey, step.contentFramed) << "the content's top edge";
    }
    e->ClearDropChain();
    delete e;
}

// The window's variables start as a new window shows its palette, and the selection
// items, the display options and the display item follow the editor afterwards.
TEST_F(FormEditorWindowTest, TheWindowsVariablesStartAsItOpensAndFollowTheEditor)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    const std::pair<const char*, int32_t> opened[] = {
        { "P1", 0 },          { "P9", 0 },         { "P12", 0 },      { "P13", 1 },  { "P14", 1 },
        { "P15", 1 },         { "P17", 0 },        { "fe_tool_select", 12 }, { "fe_tool_perm", 12 },
        { "vNum_Calque", 1 },
    };
    for (const auto& [name, value] : opened)
        EXPECT_EQ(window->Value(name), value) << name;
    // The display item follows the editor's display item mode.
    window->OnObjectEvent("fe_visu_item", 5);
    EXPECT_EQ(e->displayItemMode, 16);
    EXPECT_EQ(window->Value("fe_visu_item"), 5);
    window->OnObjectEvent("T21", 1);
    EXPECT_EQ(window->Value("fe_visu_item"), 1);

    // "D16" to "D19" stand where the palette's selection items lack their objects.
    std::vector<LayoutObject*> made;
    for (int16_t i = 0; i < 3; ++i)
        made.push_back(e->CreateObject(170, TbPoint { int16_t(100 + 40 * i), 200 }, true, true));
    const struct {
        int selected;
        int32_t d16, d17, d18;
    } cases[] = { { 0, 1, 1, 1 }, { 1, 1, 1, 0 }, { 2, 0, 1, 0 }, { 3, 0, 0, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        e->SelectAllSelectable(false);
        for (int i = 0; i < c.selected; ++i)
            made[size_t(i)]->fSelected = 1;
        e->UpdateEditMenuItems();
        EXPECT_EQ(window->Value("D16"), c.d16);
        EXPECT_EQ(window->Value("D17"), c.d17);
        EXPECT_EQ(window->Value("D18"), c.d18);
        EXPECT_EQ(window->Value("D19"), c.d18);
    }
    // "fe_display" holds the display options: the rulers (display item 5) are bit 0.
    const int32_t shown = window->Value("fe_display");
    EXPECT_EQ(shown, e->DisplayOptionBits());
    ASSERT_TRUE(e->DoCommand(MenuCommandOf(105, 5)));
    EXPECT_EQ(window->Value("fe_display"), shown ^ 1);
    window->Close(2);
}

// The window's idle moments reach its editor: the action the property list left for
// later runs there (the variables' set-up is not available: a beep).
TEST_F(FormEditorWindowTest, TheWindowsIdleMomentRunsTheActionLeftForIt)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    e->pendingAction = kPendingVariableSetUp;
    const int32_t beeps = e->beeps;
    window->IdleAll(0);
    EXPECT_EQ(e->pendingAction, 0);
    EXPECT_EQ(e->beeps, beeps + 1);
    window->IdleAll(0);
    EXPECT_EQ(e->beeps, beeps + 1) << "run once";
    window->Close(2);
}

// A tool key chooses its tool also after the arrow locked itself (as it does when a
// drawn object gives the arrow back), and the palette's variables show the key's tool.
TEST_F(FormEditorWindowTest, AToolKeyChoosesItsToolAfterTheArrowLockedItself)
{
    Store(kForm, 6, TwoPageForm());
    ASSERT_TRUE(OpenFormInEditor(1, 6));
    CFormEditorDlog* window = FormEditorWindows()[0];
    LayoutEditor* e = window->Editor();
    auto key = [&](uint8_t c) {
        FormAreaEvent k;
        k.code = kAreaKeyDown;
        k.event = Key(c);
        EditorAreaCallback(&e, k);
    };
    const struct {
        uint8_t key;
        int16_t tool;
    } steps[] = { { 'f', 110 }, { 0, kArrowTool }, { 'r', 20 }, { 0, kArrowTool }, { 'f', 110 } };
    for (const auto& step : steps) {
        if (step.key)
            key(step.key);
        else
            e->SelectTool(kArrowTool);
        EXPECT_EQ(e->currentTool, step.tool) << step.key;
    }
    EXPECT_EQ(window->Value("fe_tool_select"), 4);
    window->Close(2);
}

// Each editor window takes its own copy of its tool key table when it opens: the
// structure's editor the design keys (F the fields' button), the user form editor the
// user keys (R a rectangle, L a line), where a design key beeps and changes nothing.
TEST_F(FormEditorWindowTest, EachEditorTakesItsOwnToolKeysWhenItOpens)
{
    Store(kForm, 6, TwoPageForm());
    const std::string userFile = (fDir.path() / "User.7QR").string();
    const int16_t user = PseudoCreateResFileByPath(userFile.c_str(), 0x42415335, 0x37513036);
    ASSERT_GT(user, 0);
    PseudoUseResFile(user);
    ASSERT_EQ(PseudoAddResource(HandleOf(TwoPageForm()), kForm, 6), noErr);
    ASSERT_EQ(PseudoCloseResFile(user, true), noErr);
    PseudoUseResFile(fFile);
    auto key = [](LayoutEditor* e, uint8_t c) {
        FormAreaEvent k;
        k.code = kAreaKeyDown;
        k.event = Key(c);
        EditorAreaCallback(&e, k);
    };
    const struct {
        const char* what;
        bool userMode;
        int16_t table;
        std::vector<std::pair<uint8_t, int16_t>> keys; // key, the tool after it
    } cases[] = {
        { "the structure's editor", false, 10000, { { 'f', 110 }, { 'r', 20 } } },
        { "the user form editor", true, 10001, { { 'r', 170 }, { 'l', 171 }, { 'f', 171 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto check = [&] {
            ASSERT_EQ(FormEditorWindows().size(), 1u);
            CFormEditorDlog* window = FormEditorWindows()[0];
            LayoutEditor* e = window->Editor();
            ASSERT_NE(e->keyMap, nullptr);
            EXPECT_EQ(e->keyMap->Id(), c.table);
            EXPECT_FALSE(e->keyMap->Table().empty()) << "the shipped table";
            for (const auto& [k, tool] : c.keys) {
                const int32_t beeps = e->beeps;
                const int16_t before = e->currentTool;
                key(e, k);
                EXPECT_EQ(e->currentTool, tool) << k;
                EXPECT_EQ(e->beeps > beeps, tool == before) << k;
            }
            window->Close(2);
        };
        if (c.userMode) {
            const std::u16string file(userFile.begin(), userFile.end());
            EXPECT_EQ(ModalSteps::Run([&] { return TheFormEditorServices().OpenUserFormEditor(1, 6, u"", file); },
                                      { check }),
                      0);
        } else {
            ASSERT_TRUE(OpenFormInEditor(1, 6));
            check();
        }
        ASSERT_TRUE(FormEditorWindows().empty());
    }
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
    // A resource file of another kind (a library's) holding the form is refused, where
    // the file system keeps files' types.
    const std::string libraryFile = (fDir.path() / "Shapes.7QL").string();
    const int16_t library = PseudoCreateResFileByPath(libraryFile.c_str(), MakeOSType('7', 'Q', 'L', 'B'), 0x37513036);
    ASSERT_GT(library, 0);
    PseudoUseResFile(library);
    ASSERT_EQ(PseudoAddResource(HandleOf(TwoPageForm()), kForm, 6), noErr);
    ASSERT_EQ(PseudoCloseResFile(library, true), noErr);
    PseudoUseResFile(fFile);
    uint32_t type = 0, creator = 0;
    if (HostReadAfpInfo(libraryFile, type, creator) == 0) {
        EXPECT_EQ(open(1, 6, u"", wide(libraryFile)), -9759);
        EXPECT_TRUE(FormEditorWindows().empty());
    }
    auto inside = [&] {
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
    };
    EXPECT_EQ(ModalSteps::Run([&] { return open(1, 0, u"entry", wide(userFile)); }, { inside }), 0)
        << "by name, in any case";
    EXPECT_TRUE(FormEditorWindows().empty());
    EXPECT_EQ(ModalSteps::Run([&] { return open(1, 6, u"", wide(userFile)); }, {}), 0) << "again once it closed";
    EXPECT_TRUE(FormEditorWindows().empty());
}

// The command waits while the editor's window is open: a press on a window that was
// there before beeps and leaves the editor in front; the call answers once the window
// has closed, by its close box or because the process is stopped.
TEST_F(FormEditorWindowTest, TheUserFormEditorHoldsItsCommandUntilItsWindowCloses)
{
    const std::string userFile = (fDir.path() / "User.7QR").string();
    const int16_t user = PseudoCreateResFileByPath(userFile.c_str(), 0x42415335, 0x37513036);
    ASSERT_GT(user, 0);
    PseudoUseResFile(user);
    ASSERT_EQ(PseudoAddResource(HandleOf(TwoPageForm()), kForm, 6), noErr);
    ASSERT_EQ(PseudoCloseResFile(user, true), noErr);
    PseudoUseResFile(fFile);
    const std::u16string file(userFile.begin(), userFile.end());
    Str255 name = { 5, 'O', 't', 'h', 'e', 'r' };
    TbWindow* other = TbWindowNew(TbRect { 700, 900, 760, 1020 }, name, true, true, false, 0);
    ASSERT_NE(other, nullptr);
    auto press = [](TbPoint at, uint16_t what) {
        TbEventRecord e {};
        e.what = what;
        e.where = at;
        e.when = TbTicksGet();
        e.modifiers = what == kEventMouseUp ? kModifierButtonUp : 0;
        TbEventPostRecord(e);
    };
    auto editorWindow = [] { return FormEditorWindows().empty() ? nullptr : FormEditorWindows()[0]->GetToolboxWindow(); };
    // The close box found where the window says it is.
    auto closeBox = [&]() -> TbPoint {
        TbWindow* w = editorWindow();
        const TbRect r = w->bounds;
        for (int16_t v = int16_t(r.top - kTbTitleBarHeight); v < r.top; ++v)
            for (int16_t h = r.left; h < r.right; ++h) {
                TbWindow* under = nullptr;
                if (TbWindowFindAtPoint(TbPoint { v, h }, &under) == kTbInGoAway && under == w)
                    return TbPoint { v, h };
            }
        ADD_FAILURE() << "no close box";
        return TbPoint { 0, 0 };
    };
    struct Case {
        const char* what;
        std::function<void()> end;
    };
    const Case cases[] = {
        { "its close box pressed",
          [&] {
              const TbPoint at = closeBox();
              press(at, kEventMouseDown);
              press(at, kEventMouseUp);
          } },
        { "the process stopped", [] { CurrentLanguageProcess().abortRequested = true; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool returned = false;
        uint32_t beeps = 0;
        const TbPoint onOther { 730, 960 };
        const int16_t result = ModalSteps::Run(
            [&] {
                const int16_t r = TheFormEditorServices().OpenUserFormEditor(1, 6, u"", file);
                returned = true;
                return r;
            },
            {
                [&] {
                    EXPECT_FALSE(returned) << "the command waits";
                    ASSERT_EQ(FormEditorWindows().size(), 1u);
                    TbWindow* under = nullptr;
                    ASSERT_EQ(TbWindowFindAtPoint(onOther, &under), kTbInContent);
                    ASSERT_EQ(under, other);
                    beeps = TbBeepCount();
                    press(onOther, kEventMouseDown);
                    press(onOther, kEventMouseUp);
                },
                [&] {
                    EXPECT_GT(TbBeepCount(), beeps) << "the window from before takes no press";
                    EXPECT_EQ(TbWindowGetFront(), editorWindow()) << "the editor stays in front";
                    ASSERT_EQ(FormEditorWindows().size(), 1u);
                    c.end();
                },
            });
        CurrentLanguageProcess().abortRequested = false;
        EXPECT_FALSE(ModalSteps::closedAfter) << "the window closed by itself";
        EXPECT_TRUE(returned);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(FormEditorWindows().empty());
        EXPECT_EQ(TheFormEditorServices().OpenUserFormEditor(1, 6, u"missing", file), -9757)
            << "the editor let go: another call is answered";
    }
    TbWindowDispose(other);
}

} // namespace
