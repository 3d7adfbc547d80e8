// The object library's window on the demo database with a form editor open beside it:
// an entry pressed in its cells and held is dragged into the editor (the scripted mouse
// that the tracking loops poll), a short press only selects, a release elsewhere drops
// nothing; the right click's pop-up runs the library's commands; an Explorer field
// carried by the same drag lands in the editor; the cells draw the thumbnail's backdrop,
// the entry's preview and the methods mark.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "app/services/MenuBarServices.h"
#include "design/formeditor/DragIn.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/ObjectScrap.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "design/toolkit/ObjectLibrary.h"
#include "design/toolkit/ObjectLibraryWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "toolbox/Menus.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"
#include "toolbox/Ports.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/windows/WindowKinds.h"
#include "host/DialogProvider.h"
#include "tests/toolbox/PortTestSupport.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/ProjectMethods.h"
#include "framework/services/StorageServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

// A form of one page holding one named rectangle variable, copied to the clipboard.
void CopyRectangle(const std::string& name)
{
    LayoutEditor editor(0, 0, -1);
    InitFormLayers(&editor.fProperties);
    editor.fPages.lastPage = 1;
    editor.fPages.pages.assign(2, { nullptr, nullptr });
    editor.SetCurrentPage(1);
    editor.loaded = editor.editable = true;
    auto* v = new VarObject(&editor);
    v->fBounds = TbRect { 10, 10, 30, 110 };
    v->fSelected = 1;
    uint8_t n[32] = { uint8_t(name.size()) };
    std::memcpy(n + 1, name.data(), name.size());
    v->SetName(n);
    editor.InsertObjectAfter(v, kAfterLastObject);
    editor.CopySelection();
}

LayoutEditor* OpenFirstForm()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return nullptr;
    int16_t id;
    std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
    if (!OpenFormInEditor(1, id) || FormEditorWindows().empty())
        return nullptr;
    return FormEditorWindows()[0]->Editor();
}

int64_t CountObjects(LayoutEditor* e)
{
    int64_t n = 0;
    for (LayoutObject* o = e->PageFirst(); o; o = o->GetNext())
        ++n;
    return n;
}

// A global point of the editor's content, `dx`, `dy` from its centre.
TbPoint EditorPoint(LayoutEditor* e, int16_t dx = 0, int16_t dy = 0)
{
    int32_t ox = 0, oy = 0;
    e->layoutWindow->GetScreenOrigin(&ox, &oy);
    const TbRect& c = e->contentRect;
    return TbPoint { int16_t(oy + (c.top + c.bottom) / 2 + dy), int16_t(ox + (c.left + c.right) / 2 + dx) };
}

// The library window's area: its dialog, its rectangle in the window and the window.
struct LibraryArea {
    explicit LibraryArea(CObjectLibWindow* w)
        : dialog(DialogOfContextId(w->Context())), window(w->GetWindow() != 0 ? TbWindowFromId(w->GetWindow()) : nullptr)
    {
        GetDialogObjectRect(dialog, "vPlugArea", &rect);
    }
    // A point `x`, `y` into the area, on the screen.
    TbPoint Global(int16_t x, int16_t y) const
    {
        return TbPoint { int16_t(window->bounds.top + rect.top + y), int16_t(window->bounds.left + rect.left + x) };
    }
    // A press at a point of the area, as the dialog layer hands it to the area's routine.
    void Press(int16_t x, int16_t y, uint16_t modifiers = 0, uint32_t when = 0) const
    {
        TbEventRecord e {};
        e.what = kEventMouseDown;
        e.message = 1;
        e.when = when;
        e.modifiers = modifiers;
        e.where = TbPoint { int16_t(rect.top + y), int16_t(rect.left + x) };
        const TbPoint inArea { y, x };
        SendEventToDialogArea(dialog, "vPlugArea", e, &inArea);
    }
    DialogHandle dialog;
    TbWindow* window;
    TbRect rect {};
};

class ObjectLibraryDragTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
        library = (home.path() / "Parts.9IL").string();
    }
    std::string library;
};

// The library made with two entries and opened writable, its window brought to front
// over the editor opened first.
CObjectLibWindow* OpenLibraryWithEntries(const std::string& path)
{
    // The library's window on the headless screen, as on a real one.
    RunFormDialogsOnHeadlessScreen(true);
    if (CObjectLibMgr::CreateLibraryFile(path) != 0 || OpenLibraryAtPath(path, true) != 0) {
        testsupport::ChildReport("library", "not made or opened");
        return nullptr;
    }
    CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(path);
    CObjectLibWindow* w = doc ? doc->Window() : nullptr;
    if (!w) {
        testsupport::ChildReport("library", "no window");
        return nullptr;
    }
    for (const char* name : { "first", "second" }) {
        CopyRectangle(name);
        w->DoCommand(kLibPasteCommand, 0);
    }
    TbScrapClear();
    return doc->Items().size() == 2 ? w : nullptr;
}

TEST_F(ObjectLibraryDragTest, AnEntryHeldAndMovedIsDraggedIntoTheFormEditorWhereItIsLetGo)
{
    struct Case {
        const char* name;
        int16_t cell;          // the cell pressed (from 1)
        bool toEditor;         // the path ends over the editor (else 3 pixels away)
        int16_t moved;         // how far the mouse goes first
        int64_t added;         // objects the editor gains
        int32_t selected;      // the library's selection afterwards
    };
    const std::vector<Case> cases = {
        { "dragged into the editor", 2, true, 10, 1, 2 },
        { "3 pixels and let go: only selected", 1, false, 3, 0, 1 },
        { "dragged 4 pixels and let go in the library itself", 2, false, 4, 0, 2 },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            LayoutEditor* e = OpenFirstForm();
            if (!e)
                return;
            CObjectLibWindow* w = OpenLibraryWithEntries(library);
            if (!w)
                return;
            testsupport::ChildReport("ready", true);
            const LibraryArea area(w);
            if (!area.dialog || !area.window)
                return;
            for (const Case& c : cases) {
                w->SelectEntry(0);
                // The window the release lands on is in front.
                TbWindowSelect(c.toEditor ? FormEditorWindows()[0]->GetToolboxWindow() : TbWindowFromId(w->GetWindow()));
                const int64_t before = CountObjects(e);
                // Cell n of the first row, 30 pixels into it.
                const int16_t cx = int16_t((c.cell - 1) * kLibraryCellSize + 30), cy = 30;
                const TbPoint start = area.Global(cx, cy);
                const TbPoint end = c.toEditor ? EditorPoint(e) : TbPoint { start.v, int16_t(start.h + c.moved) };
                formtest::ScriptedMouse mouse({ { int16_t(start.h + c.moved), start.v, true, 1 },
                                                { end.h, end.v, true, 1 },
                                                { end.h, end.v, false, 1 } });
                formtest::ScriptedMouse::MoveTo(start.h, start.v);
                area.Press(cx, cy);
                const std::string key = c.name;
                testsupport::ChildReport(key + " added", CountObjects(e) - before);
                testsupport::ChildReport(key + " selected", int64_t(w->Selected()));
                if (c.added > 0) {
                    // The entry's rectangle lands with its corner at the release.
                    int32_t ox = 0, oy = 0;
                    e->layoutWindow->GetScreenOrigin(&ox, &oy);
                    const TbPoint form = e->FormPoint(TbPoint { int16_t(end.v - oy), int16_t(end.h - ox) });
                    const LayoutObject* last = e->PageLast();
                    testsupport::ChildReport(key + " at", last && last->fBounds.top == form.v && last->fBounds.left == form.h);
                }
            }
            testsupport::ChildReport("saved", e->SaveForm());
            testsupport::ChildReport("count", CountObjects(e));
            CloseAllObjectLibraries();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("ready")) << "the demo's form or the library did not open: " << out.Text("library");
    for (const Case& c : cases) {
        EXPECT_EQ(out.Int(std::string(c.name) + " added"), c.added) << c.name;
        EXPECT_EQ(out.Int(std::string(c.name) + " selected"), c.selected) << c.name;
        if (c.added > 0) {
            EXPECT_TRUE(out.Bool(std::string(c.name) + " at")) << c.name;
        }
    }
    ASSERT_TRUE(out.Bool("saved"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            if (LayoutEditor* e = OpenFirstForm())
                testsupport::ChildReport("count", CountObjects(e));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("count"), out.Int("count")) << "the next run finds the dragged entry's object in the form";
}

TEST_F(ObjectLibraryDragTest, AnEntryLetGoOverAnotherWritableLibraryIsCopiedThereWhichFramesItsAreaMeanwhile)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            CObjectLibWindow* from = OpenLibraryWithEntries(library);
            CObjectLibWindow* to = OpenLibraryWithEntries(library + ".other.9IL");
            if (!from || !to)
                return;
            const LibraryArea source(from), target(to);
            // The frame drawn and taken away again: the area's left edge below the cells.
            auto framed = [&] {
                int marked = 0;
                for (int x = target.rect.left; x < target.rect.left + 5; ++x)
                    for (int y = target.rect.top + 150; y < target.rect.top + 250; ++y)
                        marked += (porttest::PixelAt(target.window->port.surface, x, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
                return marked > 0;
            };
            to->DrawDropFeedback(true);
            testsupport::ChildReport("framed", framed());
            to->DrawDropFeedback(false);
            {
                PortSetter port(&target.window->port);
                TbEventRecord update {};
                update.what = kEventUpdate;
                CallDialogArea(target.dialog, "vPlugArea", kDialogAreaDrawMessage, update);
            }
            testsupport::ChildReport("unframed", !framed());
            // The second entry of the first library dragged onto the other's window in front.
            TbWindowSelect(target.window);
            const TbPoint start = source.Global(150, 30), end = target.Global(200, 200);
            formtest::ScriptedMouse mouse({ { int16_t(start.h + 10), start.v, true, 1 }, { end.h, end.v, true, 1 }, { end.h, end.v, false, 1 } });
            formtest::ScriptedMouse::MoveTo(start.h, start.v);
            source.Press(150, 30);
            testsupport::ChildReport("counts", std::to_string(from->Document()->Items().size()) + "," + std::to_string(to->Document()->Items().size()));
            testsupport::ChildReport("feedback left", to->ShowsDropFeedback());
            testsupport::ChildReport("copied name", to->Document()->Items().back().name.substr(0, 6));
            CloseAllObjectLibraries();
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("framed")) << "a library that would take the drag frames its area";
    EXPECT_TRUE(out.Bool("unframed"));
    EXPECT_EQ(out.Text("counts"), "2,3") << "the other library gains a copy, the first keeps its entry";
    EXPECT_FALSE(out.Bool("feedback left"));
    EXPECT_EQ(out.Text("copied name"), "Object");
}

// Backspace in the area with an entry selected asks first: declined, the entry stays;
// confirmed, it goes.
TEST_F(ObjectLibraryDragTest, BackspaceInTheAreaAsksBeforeItClearsTheSelectedEntry)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            CObjectLibWindow* w = OpenLibraryWithEntries(library);
            if (!w)
                return;
            const LibraryArea area(w);
            std::string counts;
            // Presses far apart: neither is a double click.
            uint32_t when = 1000;
            for (const bool confirmed : { false, true }) {
                area.Press(30, 30, 0, when);
                when += 10 * TbDoubleClickTime();
                DialogScript().Reset();
                DialogScript().Push(confirmed ? DialogScriptStep::Form("areyousur", {}, "OK") : DialogScriptStep::Cancel(DialogKind::Form));
                TbEventRecord key {};
                key.what = kEventKeyDown;
                key.message = 8;
                SendEventToDialogArea(area.dialog, "vPlugArea", key, nullptr);
                counts += std::to_string(w->Document()->Items().size()) + ",";
            }
            DialogScript().Reset();
            testsupport::ChildReport("counts", counts);
            CloseAllObjectLibraries();
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("counts"), "2,1,");
}

// Two presses on one cell within the double-click time rename its entry through the
// text dialog; two far apart, or on two cells, only select.
TEST_F(ObjectLibraryDragTest, ADoubleClickOnACellRenamesItsEntry)
{
    struct Case {
        const char* name;
        int16_t secondX;   // the second press's point in the area
        uint32_t apart;    // ticks between the presses (of the double-click time: 0 half, 1 twice)
        bool renamed;
    };
    const std::vector<Case> cases = {
        { "one cell, soon after", 30, 0, true },
        { "one cell, long after", 30, 1, false },
        { "two cells", 150, 0, false },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            CObjectLibWindow* w = OpenLibraryWithEntries(library);
            if (!w)
                return;
            const LibraryArea area(w);
            uint32_t when = 1000;
            for (const Case& c : cases) {
                const std::string before = w->Document()->Items()[0].name;
                DialogScript().Reset();
                DialogScript().Push(DialogScriptStep::Form("Ask2", { { "Ent0", std::string("Renamed ") + c.name } }, "OK"));
                area.Press(30, 30, 0, when);
                const uint32_t gap = c.apart == 0 ? TbDoubleClickTime() / 2 : TbDoubleClickTime() * 2;
                area.Press(c.secondX, 30, 0, when + gap);
                when += 10 * TbDoubleClickTime();
                testsupport::ChildReport(c.name, w->Document()->Items()[0].name != before);
            }
            DialogScript().Reset();
            CloseAllObjectLibraries();
            testsupport::ChildReport("done", true);
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("done"));
    for (const Case& c : cases)
        EXPECT_EQ(out.Bool(c.name), c.renamed) << c.name;
}

TEST_F(ObjectLibraryDragTest, TheRightClicksPopUpRunsTheCommandChosenAndRefusesADisabledOne)
{
    struct Case {
        const char* name;
        bool writable;
        int16_t item;          // of the pop-up: 1 cut, 2 copy, 3 paste, 4 clear, 5 rename
        int16_t answered;      // the command run, 0 none
        int64_t entries;       // the library's entries afterwards
        bool clipboardObjects; // the clipboard holds 'OB7Q' afterwards
    };
    const std::vector<Case> cases = {
        { "copy", true, 2, kLibCopyCommand, 2, true },
        { "clear", true, 4, kLibClearCommand, 1, false },
        { "cut", true, 1, kLibCutCommand, 1, true },
        { "dismissed", true, 0, 0, 2, false },
        { "read-only clear", false, 4, 0, 2, false },
        { "read-only copy", false, 2, kLibCopyCommand, 2, true },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            for (const Case& c : cases) {
                const std::string path = library + "." + std::to_string(&c - cases.data()) + ".9IL";
                CObjectLibWindow* w = OpenLibraryWithEntries(path);
                if (!w)
                    return;
                if (!c.writable) {
                    CloseLibraryWindowAtPath(path);
                    if (OpenLibraryAtPath(path, false) != 0)
                        return;
                    w = TheObjectLibMgr()->FindOpenLibraryByPath(path)->Window();
                }
                const LibraryArea area(w);
                TbScrapClear();
                TbMenuPopUpScriptItem(c.item);
                // A right click on the first cell selects it and pops the menu up there.
                area.Press(30, 30, kModifierControl);
                const std::string key = c.name;
                const CObjectLibDoc* doc = w->Document();
                testsupport::ChildReport(key + " entries", int64_t(doc->Items().size()));
                testsupport::ChildReport(key + " clipboard", TbScrapGet(nullptr, kObjectsScrapType, nullptr) > 0);
                // The command itself, asked of the same pop-up directly.
                TbMenuPopUpScriptItem(0);
                testsupport::ChildReport(key + " dismissed", int64_t(w->ContextClick(area.Global(30, 30))));
                CloseLibraryWindowAtPath(path);
            }
            testsupport::ChildReport("done", true);
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("done")) << out.Text("library");
    for (const Case& c : cases) {
        const std::string key = c.name;
        EXPECT_EQ(out.Int(key + " entries"), c.entries) << key;
        EXPECT_EQ(out.Bool(key + " clipboard"), c.clipboardObjects) << key;
        EXPECT_EQ(out.Int(key + " dismissed"), 0) << key;
    }
}

TEST_F(ObjectLibraryDragTest, ExplorerFieldsAndMethodsCarriedOverTheEditorAreDroppedThereAndOneThatLeftDropsNothing)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            LayoutEditor* e = OpenFirstForm();
            if (!e)
                return;
            testsupport::ChildReport("ready", true);
            FormDrag field;
            field.source.window = FormDropSource::kExplorer;
            field.source.list = "fl";
            field.source.item = 2;
            field.source.explorerPage = kExplorerTablesPage;
            field.table = 1;
            field.field = 1;
            struct Path {
                const char* name;
                bool endsOverEditor;
            };
            for (const Path& p : { Path { "over", true }, Path { "left", false } }) {
                const int64_t before = CountObjects(e);
                const TbPoint in = EditorPoint(e), inner = EditorPoint(e, 20, 10);
                const TbPoint end = p.endsOverEditor ? inner : TbPoint { 2, 2 };
                formtest::ScriptedMouse mouse({ { in.h, in.v, true, 1 }, { inner.h, inner.v, true, 1 }, { end.h, end.v, true, 1 },
                                                { end.h, end.v, false, 1 } });
                formtest::ScriptedMouse::MoveTo(in.h, in.v);
                testsupport::ChildReport(std::string(p.name) + " dropped", TrackFormDragIn(field));
                testsupport::ChildReport(std::string(p.name) + " added", CountObjects(e) - before);
                testsupport::ChildReport(std::string(p.name) + " built left", int64_t(e->dropChain.size()));
                const auto* f = dynamic_cast<const FieldObject*>(e->PageLast());
                testsupport::ChildReport(std::string(p.name) + " field", f && f->fTableNumber == 1 && f->fFieldNumber == 1);
                // 100 wide and a line of its font high, never the 10 pixels it starts with.
                if (f)
                    testsupport::ChildReport(std::string(p.name) + " size",
                                             std::to_string(f->fBounds.right - f->fBounds.left) + ","
                                                 + std::to_string(f->fBounds.bottom - f->fBounds.top == std::max<int16_t>(f->GetLineHeight(), 10)));
            }
            testsupport::ChildReport("active", FormDragInActive());
            // A project method of the methods page: a button whose own method calls it.
            int16_t number = 0;
            const uint8_t greet[] = { 5, 'G', 'r', 'e', 'e', 't' };
            if (MakeProjectMethod(greet, "", &number) < 0)
                return;
            FormDrag method;
            method.source.window = FormDropSource::kExplorer;
            method.source.list = "fl";
            method.source.item = 1;
            method.source.explorerPage = kExplorerMethodsPage;
            std::memcpy(method.methodName, greet, sizeof greet);
            const TbPoint in = EditorPoint(e, -40, -30);
            formtest::ScriptedMouse mouse({ { in.h, in.v, true, 1 }, { in.h, in.v, false, 1 } });
            formtest::ScriptedMouse::MoveTo(in.h, in.v);
            testsupport::ChildReport("method dropped", TrackFormDragIn(method));
            const LayoutObject* button = e->PageLast();
            const int16_t own = button ? button->GetMethodNumber() : int16_t(0);
            Handle code = own > 0 ? gStorageServices.PseudoGetResource(MakeOSType('C', 'C', '7', 'Q'), own) : nullptr;
            testsupport::ChildReport("button method", std::to_string(own > 0 && own != number) + "," + std::to_string(code != nullptr));
            testsupport::ChildReport("saved", e->SaveForm());
            testsupport::ChildReport("own", int64_t(own));
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("method dropped"));
    EXPECT_EQ(out.Text("button method"), "1,1") << "the button has a method of its own, stored";
    ASSERT_TRUE(out.Bool("saved"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            LayoutEditor* e = OpenFirstForm();
            const LayoutObject* button = e ? e->PageLast() : nullptr;
            testsupport::ChildReport("own", int64_t(button ? button->GetMethodNumber() : 0));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("own"), out.Int("own")) << "the next run finds the button with its method";
    ASSERT_TRUE(out.Bool("ready"));
    EXPECT_TRUE(out.Bool("over dropped"));
    EXPECT_EQ(out.Int("over added"), 1);
    EXPECT_TRUE(out.Bool("over field")) << "the dropped object is the dragged field";
    EXPECT_EQ(out.Text("over size"), "100,1");
    EXPECT_FALSE(out.Bool("left dropped"));
    EXPECT_EQ(out.Int("left added"), 0);
    EXPECT_EQ(out.Int("left built left"), 0) << "the editor the drag left keeps none of the objects built ahead";
    EXPECT_FALSE(out.Bool("active"));
}

// What the property list leaves for the editor to do runs at the program's own idle,
// the round the window loop makes when no event came.
TEST_F(ObjectLibraryDragTest, AnEditorsPendingActionRunsAtTheProgramsIdle)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            LayoutEditor* e = OpenFirstForm();
            if (!e || !TheMenuBarServices().toolBarIdle)
                return;
            // The variables' set-up, which has no dialog here: it beeps and is done.
            e->pendingAction = kPendingVariableSetUp;
            const int32_t beeps = e->beeps;
            TheMenuBarServices().toolBarIdle();
            testsupport::ChildReport("pending and beeps", std::to_string(e->pendingAction) + "," + std::to_string(e->beeps - beeps));
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("pending and beeps"), "0,1");
}

TEST_F(ObjectLibraryDragTest, TheCellsDrawTheBackdropThePreviewAndTheMethodsMark)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            CObjectLibWindow* w = OpenLibraryWithEntries(library);
            if (!w)
                return;
            testsupport::ChildReport("preview kept", !w->Document()->Items()[0].preview.empty());
            const LibraryArea area(w);
            testsupport::ChildReport("library", std::string(area.dialog ? "dialog" : "no dialog") + (area.window ? " window" : " no window"));
            if (!area.dialog || !area.window)
                return;
            // The window draws its area: the first cell as the user sees it.
            {
                PortSetter port(&area.window->port);
                TbEventRecord update {};
                update.what = kEventUpdate;
                CallDialogArea(area.dialog, "vPlugArea", kDialogAreaDrawMessage, update);
            }
            testsupport::ChildReport("window backdrop",
                                     int64_t(porttest::PixelAt(area.window->port.surface, area.rect.left + 4, area.rect.top + 92) & 0xFFFFFF));
            std::vector<CObjectLibChooserItem> items = w->Document()->Items();
            items[1].hasMethods = true;
            VOffscreenPainter p(240, 120, 32);
            p.SetFillRGBColor(0xFFFFFF);
            p.PaintRect(0, 0, 240, 120);
            DrawLibraryCells(p, items, 0, 240);
            auto pixel = [&](int x, int y) { return p.GetPixel(x, y) & 0xFFFFFF; };
            // The backdrop's lower left corner, clear of the preview in the middle.
            testsupport::ChildReport("backdrop", int64_t(pixel(4, 92)));
            // The rectangle's preview: something other than the backdrop in the middle.
            int dark = 0;
            for (int x = 20; x < 100; ++x)
                for (int y = 20; y < 80; ++y)
                    dark += pixel(x, y) != 0xF4F4F4 && pixel(x, y) != 0xFBFBFB ? 1 : 0;
            testsupport::ChildReport("preview drawn", dark > 0);
            // The methods mark at the second cell's corner only.
            int marked = 0, plain = 0;
            for (int x = 2; x < 12; ++x)
                for (int y = 2; y < 12; ++y) {
                    marked += pixel(120 + x, y) != pixel(x, y) ? 1 : 0;
                    plain += pixel(x, y) == 0xFBFBFB ? 1 : 0;
                }
            testsupport::ChildReport("mark", std::to_string(marked > 0) + "," + std::to_string(plain > 0));
            CloseAllObjectLibraries();
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("preview kept"));
    EXPECT_EQ(out.Text("library"), "dialog window");
    EXPECT_EQ(out.Int("window backdrop"), 0xF4F4F4) << "the window's area draws the cells";
    EXPECT_EQ(out.Int("backdrop"), 0xF4F4F4) << "picture 9001 is drawn behind the thumbnail";
    EXPECT_TRUE(out.Bool("preview drawn"));
    EXPECT_EQ(out.Text("mark"), "1,1");
}

// The library window's kind gives the dialog its events (1 a press or a key, 4 an
// update, 3 and 6 activation), and the dialog's area takes them with its data: a second
// press on the area within the double-click time reaches it as a double click.
TEST_F(ObjectLibraryDragTest, TheWindowsKindGivesItsEventsToTheDialogWhoseAreaKeepsItsDataAndSeesDoubleClicks)
{
    struct Case {
        const char* name;
        int32_t message;       // the kind's message
        uint16_t what;         // the event it carries
        uint32_t when;
        const char* seen;      // what the area's routine saw (message/data/double click)
    };
    const std::vector<Case> cases = {
        { "update", kWindowMessageRedraw, kEventUpdate, 0, "6/7 " },
        { "first press", kWindowMessageEvent, kEventMouseDown, 100000, "1/click/0 " },
        { "second press at once", kWindowMessageEvent, kEventMouseDown, 100001, "1/click/1 " },
        { "key", kWindowMessageEvent, kEventKeyDown, 200000, "3/7 " },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            CObjectLibWindow* w = OpenLibraryWithEntries(library);
            if (!w)
                return;
            const LibraryArea area(w);
            if (!area.dialog || !area.window)
                return;
            static std::string seen;
            testsupport::ChildReport("data kept", SetDialogAreaProc(area.dialog, "vPlugArea",
                                                                    [](DialogHandle, int32_t message, intptr_t data) {
                                                                        seen += std::to_string(message) + "/";
                                                                        if (message == kDialogAreaClickMessage)
                                                                            seen += std::string("click/") +
                                                                                    (reinterpret_cast<const DialogAreaClick*>(data)->doubleClick ? "1" : "0");
                                                                        else
                                                                            seen += std::to_string(data);
                                                                        seen += " ";
                                                                        return int32_t(0);
                                                                    },
                                                                    7));
            testsupport::ChildReport("data", int64_t(DialogAreaObjectData(area.dialog, "vPlugArea")));
            TbWindowSelect(area.window);
            WindowKindHandlerProc handler = WindowKindHandler(area.window);
            for (const Case& c : cases) {
                seen.clear();
                TbEventRecord e {};
                e.what = c.what;
                e.when = c.when;
                e.message = c.what == kEventUpdate ? uint32_t(w->GetWindow()) : c.what == kEventKeyDown ? 'a' : 0;
                e.where = area.Global(30, 30);
                const bool taken = handler && handler(area.window, 0, c.message, nullptr, &e);
                testsupport::ChildReport(std::string(c.name) + " taken", taken);
                testsupport::ChildReport(std::string(c.name) + " seen", seen);
            }
            CloseAllObjectLibraries();
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("data kept")) << "the form's area is the area the routine is set for";
    EXPECT_EQ(out.Int("data"), 7);
    for (const Case& c : cases) {
        EXPECT_EQ(out.Text(std::string(c.name) + " seen"), c.seen) << c.name;
    }
    EXPECT_TRUE(out.Bool("update taken")) << "the dialog drew its window";
}

} // namespace
