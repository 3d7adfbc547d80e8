// Drawing new objects with the tools, and moving and resizing with the mouse: the
// tool-to-kind table, the object a click without a drag leaves (none, and the two
// undo steps), thin texts taken away, Shift's lines and squares, the 3-pixel start of
// a drag and the double click, snapping with Ctrl and the background page, and the
// page's left edge holding a moved selection. The mouse is scripted through the
// layer's still-down entry, as the tracking loops poll it.
#include "design/formeditor/ObjectCreation.h"
#include "design/formeditor/ObjectKnobs.h"
#include "design/formeditor/Selection.h"
#include "design/formeditor/SelectionEditing.h"
#include "design/formeditor/TextAttributes.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formeditor/UndoRecords.h"

#include "app/ToolboxStart.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "framework/core/VMemoryMgr.h"
#include "host/DialogProvider.h"
#include "host/InputState.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string RectText(const TbRect& r)
{
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + ","
           + std::to_string(r.right);
}

// An editor of a background page 0 and page 1, every layer shown and selectable.
struct Page {
    LayoutEditor* editor = new LayoutEditor();
    Page()
    {
        InitFormLayers(&editor->fProperties);
        editor->fPages.lastPage = 1;
        editor->fPages.pages.assign(2, { nullptr, nullptr });
        editor->SetCurrentPage(1);
        editor->loaded = editor->editable = true;
    }
    ~Page() { delete editor; }
    RectObject* Add(TbRect bounds, bool selected = false)
    {
        auto* o = new RectObject(editor);
        o->fBounds = bounds;
        o->fSelected = selected ? 1 : 0;
        editor->InsertObjectAfter(o, kAfterLastObject);
        return o;
    }
    int32_t Count() const { return editor->CountPageObjects(1); }
};

// A press at `from` with the editor's tool, the mouse through `path` with the button
// held, released at the path's end (or where it was pressed), with the keys held.
void Press(LayoutEditor& e, TbPoint from, const std::vector<TbPoint>& path, uint16_t keys = 0, uint16_t clickKeys = 0)
{
    std::vector<formtest::MouseStep> steps;
    for (const TbPoint& p : path)
        steps.push_back({ p.h, p.v, true, 1 });
    const TbPoint end = path.empty() ? from : path.back();
    steps.push_back({ end.h, end.v, false, 1 });
    formtest::ScriptedMouse mouse(steps);
    formtest::ScriptedMouse::MoveTo(from.h, from.v);
    HostInputSetKey(kHostKeyShift, (keys & kModifierShift) != 0);
    HostInputSetKey(kHostKeyControl, (keys & kModifierControl) != 0);
    TbEventRecord event {};
    event.what = kEventMouseDown;
    event.where = from;
    event.modifiers = clickKeys;
    // Far from the last press: never a double click.
    event.when = e.lastClickTime + 10 * TbDoubleClickTime();
    e.MouseDown(from, event);
    HostInputSetKey(kHostKeyShift, false);
    HostInputSetKey(kHostKeyControl, false);
}

class ObjectCreationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string program = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(program, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << program;
        UseProgramByteOrder(fProgram);
        StartObjectKnobs();
    }
    void TearDown() override
    {
        StopObjectKnobs();
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    int16_t fProgram = kTbResNoFile;
};

TEST_F(ObjectCreationTest, EachToolMakesItsKindAtItsDefaultSizeAndOtherCodesMakeNothing)
{
    struct Case {
        int16_t tool;
        int16_t classKind;
        uint8_t kindCode;
        int16_t width, height; // -1: the object's own
    };
    const Case cases[] = {
        { 170, 1, kLayoutKindRect, 100, 50 },      { 172, 2, kLayoutKindRoundRect, 100, 50 },
        { 173, 3, kLayoutKindRoundRect, 100, 50 }, { 171, 4, kLayoutKindLine, 100, 0 },
        { 20, 7, kLayoutKindText, 100, -1 },       { 30, 8, kLayoutKindGroupBox, 100, 50 },
        { 174, 9, kLayoutKindMatrix, 100, 100 },   { 60, 11, kLayoutKindSubform, 100, 80 },
        { 40, 12, kLayoutKindField, -1, -1 },      { 102, 37, kLayoutKindListBox, -1, -1 },
        { 50, 13, kLayoutKindVariable, -1, -1 },   { 70, 14, kLayoutKindVariable, -1, -1 },
        { 73, 16, kLayoutKindVariable, -1, -1 },   { 140, 19, kLayoutKindVariable, -1, -1 },
        { 113, 29, kLayoutKindVariable, -1, -1 },  { 160, 36, kLayoutKindVariable, -1, -1 },
        { 130, 100, kLayoutKindVariable, -1, -1 }, { 139, 100, kLayoutKindVariable, -1, -1 },
    };
    Page page;
    LayoutEditor& e = *page.editor;
    for (const Case& c : cases) {
        SCOPED_TRACE("tool " + std::to_string(c.tool));
        LayoutObject* o = e.CreateObject(c.tool, { 40, 30 }, true, false);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetClassKind(), c.classKind);
        EXPECT_EQ(o->GetKind(), c.kindCode);
        EXPECT_EQ(o->fBounds.top, 40);
        EXPECT_EQ(o->fBounds.left, 30);
        if (c.width >= 0) {
            EXPECT_EQ(o->fBounds.right - o->fBounds.left, c.width);
        }
        if (c.height >= 0) {
            EXPECT_EQ(o->fBounds.bottom - o->fBounds.top, c.height);
        }
        EXPECT_TRUE(o->HasName()) << "every new object is named";
        if (c.tool == 60 || c.tool == 40) {
            EXPECT_EQ(o->fAppearance, 6);
        }
        // Unsized: the empty rectangle at the point.
        LayoutObject* point = e.CreateObject(c.tool, { 40, 30 }, false, false);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(RectText(point->fBounds), "40,30,40,30");
        delete o;
        delete point;
    }
    for (const int16_t tool : { 10, 180, 181, 182, 0, 129, 140 + 1, 999 })
        EXPECT_EQ(e.CreateObject(tool, { 0, 0 }, true, false), nullptr) << tool;
    EXPECT_EQ(page.Count(), 0) << "nothing was added";

    // Added: one creation step, and a second object of the kind has a name of its own.
    LayoutObject* a = e.CreateObject(170, { 0, 0 }, true, true);
    LayoutObject* b = e.CreateObject(170, { 0, 0 }, true, true);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(page.Count(), 2);
    EXPECT_EQ(e.Undo().GetUndoAction(), kCreateUndoAction);
    uint8_t na[32], nb[32];
    a->GetName(na);
    b->GetName(nb);
    EXPECT_NE(std::string(reinterpret_cast<char*>(na + 1), na[0]), std::string(reinterpret_cast<char*>(nb + 1), nb[0]));
    e.UndoRedo(true);
    EXPECT_EQ(page.Count(), 1) << "undone, the second object leaves the page";
    e.UndoRedo(false);
    EXPECT_EQ(page.Count(), 2);
    EXPECT_EQ(e.PageLast(), b);
}

TEST_F(ObjectCreationTest, AToolDrawsItsObjectAndAClickOrAThinTextLeavesNone)
{
    struct Case {
        const char* what;
        int16_t tool;
        std::vector<TbPoint> path;
        bool stays;
        const char* bounds;
    };
    const Case cases[] = {
        { "a click", 170, {}, false, "" },
        { "a drawn rectangle", 170, { { 120, 130 }, { 150, 160 } }, true, "100,100,150,160" },
        { "drawn up and left", 170, { { 60, 40 } }, true, "60,40,100,100" },
        { "a text 3 high", 20, { { 103, 140 } }, false, "" },
        { "a text 3 wide", 20, { { 140, 103 } }, false, "" },
        { "a group box 3 high", 30, { { 103, 140 } }, false, "" },
        { "a text 4 high", 20, { { 104, 140 } }, true, "100,100,104,140" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        LayoutEditor& e = *page.editor;
        e.SelectTool(c.tool);
        Press(e, { 100, 100 }, c.path);
        ASSERT_EQ(page.Count(), c.stays ? 1 : 0);
        ASSERT_NE(e.Undo().UndoTop(), nullptr);
        if (c.stays) {
            LayoutObject* o = e.PageFirst();
            EXPECT_EQ(RectText(o->fBounds), c.bounds);
            EXPECT_TRUE(o->fSelected) << "the new object is selected";
            EXPECT_EQ(e.currentTool, kArrowTool) << "the arrow comes back";
            if (c.tool == 20) {
                // A new text is edited at once, a step of its own above the creation.
                EXPECT_EQ(e.editedText, o);
                e.EndTextEditing(false);
                EXPECT_EQ(e.Undo().GetUndoAction(), kTextEditingAction);
                e.UndoRedo(true);
                EXPECT_EQ(page.Count(), 1);
            }
            EXPECT_EQ(e.Undo().GetUndoAction(), kCreateUndoAction);
            e.UndoRedo(true);
            EXPECT_EQ(page.Count(), 0);
            e.UndoRedo(false);
            EXPECT_EQ(page.Count(), 1);
        } else {
            // The creation step, then the step that took it away.
            EXPECT_EQ(e.Undo().UndoTop()->action, kClearUndoAction);
            ASSERT_NE(e.Undo().UndoTop()->next, nullptr);
            EXPECT_EQ(e.Undo().UndoTop()->next->action, kCreateUndoAction);
            EXPECT_EQ(e.currentTool, c.tool) << "the tool stays for another try";
            e.UndoRedo(true);
            EXPECT_EQ(page.Count(), 1) << "undoing the removal brings the object back";
            e.UndoRedo(true);
            EXPECT_EQ(page.Count(), 0);
        }
    }
    // A form that may not change beeps and makes nothing.
    Page locked;
    locked.editor->editable = false;
    locked.editor->SelectTool(170);
    const int32_t beeps = locked.editor->beeps;
    Press(*locked.editor, { 100, 100 }, { { 150, 160 } });
    EXPECT_EQ(locked.Count(), 0);
    EXPECT_EQ(locked.editor->beeps, beeps + 1);
    EXPECT_FALSE(locked.editor->Undo().CanUndo());
}

TEST_F(ObjectCreationTest, TheTextToolsEditATextUnderThePointInPlaceAndANewOneAtOnce)
{
    for (const int16_t tool : { int16_t(20), int16_t(30) }) {
        SCOPED_TRACE(tool);
        Page page;
        LayoutEditor& e = *page.editor;
        auto* text = new TextObject(&e);
        text->fBounds = { 100, 100, 120, 200 };
        text->SetText("Name", 4);
        e.InsertObjectAfter(text, kAfterLastObject);
        e.SelectTool(tool);
        Press(e, { 110, 150 }, {});
        EXPECT_EQ(e.editedText, text) << "edited in place";
        EXPECT_EQ(page.Count(), 1) << "nothing drawn";
        e.EndTextEditing(false);
        // Away from it the tool draws a text of its own, edited at once.
        e.SelectTool(tool);
        Press(e, { 200, 20 }, { { 230, 120 } });
        ASSERT_EQ(page.Count(), 2);
        EXPECT_EQ(e.editedText, e.PageFirst()->GetNext());
        EXPECT_EQ(UndoMenuText(e.Undo(), false), u"Undo Text Editing");
        e.EndTextEditing(false);
        // A form that cannot be changed edits nothing.
        e.editable = false;
        e.SelectTool(tool);
        Press(e, { 110, 150 }, {});
        EXPECT_EQ(e.editedText, nullptr);
    }
}

TEST_F(ObjectCreationTest, ShiftMakesLinesFlatUprightOrDiagonalAndBoxesSquare)
{
    struct Case {
        int16_t tool;
        TbPoint to;
        const char* bounds;
    };
    const Case cases[] = {
        { 171, { 140, 130 }, "100,100,130,130" }, // 30 across, 40 down: 45 degrees
        { 171, { 140, 129 }, "100,100,140,100" }, // 29 across: upright
        { 171, { 129, 140 }, "100,100,100,140" }, // 29 down, 40 across: flat
        { 171, { 130, 140 }, "100,100,130,130" },
        { 171, { 60, 130 }, "100,100,70,130" },   // up and right at 45 degrees
        { 170, { 140, 130 }, "100,100,130,130" }, // a box: a square
        { 170, { 130, 150 }, "100,100,130,130" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tool) + " to " + std::to_string(c.to.v) + "," + std::to_string(c.to.h));
        Page page;
        page.editor->SelectTool(c.tool);
        Press(*page.editor, { 100, 100 }, { c.to }, kModifierShift);
        ASSERT_EQ(page.Count(), 1);
        EXPECT_EQ(RectText(page.editor->PageFirst()->fBounds), c.bounds);
    }
}

TEST_F(ObjectCreationTest, ADragStartsAtThreePixelsAndADoubleClickNeedsTwoAndTheTime)
{
    for (const int16_t d : { 1, 2, 3, 8 }) {
        SCOPED_TRACE(d);
        Page page;
        RectObject* a = page.Add({ 50, 50, 80, 120 });
        Press(*page.editor, { 60, 60 }, { { 60, int16_t(60 + d) } });
        EXPECT_TRUE(a->fSelected) << "the click selects";
        const bool moves = d >= kDragThreshold;
        EXPECT_EQ(RectText(a->fBounds), moves ? "50," + std::to_string(50 + d) + ",80," + std::to_string(120 + d)
                                              : std::string("50,50,80,120"));
        EXPECT_EQ(page.editor->Undo().CanUndo(), moves) << "a press that moved nothing leaves no step";
        if (moves) {
            EXPECT_EQ(page.editor->Undo().GetUndoAction(), kMoveUndoAction);
            page.editor->UndoRedo(true);
            EXPECT_EQ(RectText(a->fBounds), "50,50,80,120");
        }
    }
    // A second click on a selected list box that does not move it opens its columns.
    {
        Page page;
        auto* list = new ListBoxObject(page.editor);
        list->fBounds = { 50, 50, 150, 250 };
        list->InitDefaults();
        page.editor->InsertObjectAfter(list, kAfterLastObject);
        Press(*page.editor, { 100, 100 }, {});
        EXPECT_TRUE(list->fSelected);
        EXPECT_FALSE(list->fSubObjectEditing) << "the first click selects";
        Press(*page.editor, { 100, 100 }, {});
        EXPECT_TRUE(list->fSubObjectEditing);
        // A press outside it ends the columns' editing.
        Press(*page.editor, { 300, 300 }, {});
        EXPECT_FALSE(list->fSubObjectEditing);
    }
    struct Click {
        int16_t dh, dv;
        uint32_t after;
        bool isDouble;
    };
    const uint32_t t = TbDoubleClickTime();
    const Click clicks[] = {
        { 0, 0, 1, true }, { 2, 2, t, true }, { -2, 0, 1, true }, { 3, 0, 1, false },
        { 0, -3, 1, false }, { 0, 0, t + 1, false },
    };
    for (const Click& c : clicks) {
        LayoutEditor e;
        EXPECT_FALSE(e.IsDoubleClick({ 100, 100 }, 1000)) << "a first click";
        EXPECT_EQ(e.IsDoubleClick({ int16_t(100 + c.dv), int16_t(100 + c.dh) }, 1000 + c.after), c.isDouble)
            << c.dh << "," << c.dv << " after " << c.after;
    }
}

TEST_F(ObjectCreationTest, MovesAndResizesSnapUnlessCtrlIsHeldAndTheBackgroundCountsWhenShown)
{
    struct Case {
        const char* what;
        uint16_t keys;
        bool onBackground;
        bool backgroundShown;
        const char* bounds;
    };
    // b's left is at 200; a moved by 97 would stand 3 short of it.
    const Case cases[] = {
        { "snaps", 0, false, true, "100,200,120,240" },
        { "Ctrl: no snap", kModifierControl, false, true, "100,197,120,237" },
        { "on the shown background", 0, true, true, "100,200,120,240" },
        { "on the hidden background", 0, true, false, "100,197,120,237" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        LayoutEditor& e = *page.editor;
        e.displayOptions = c.backgroundShown ? uint8_t(e.displayOptions | kDisplayBackgroundPage)
                                             : uint8_t(e.displayOptions & ~kDisplayBackgroundPage);
        RectObject* a = page.Add({ 10, 100, 30, 140 });
        if (c.onBackground) {
            auto* b = new RectObject(&e);
            b->fBounds = { 300, 200, 340, 260 };
            e.fPages.pages[0] = { b, b };
        } else {
            page.Add({ 300, 200, 340, 260 });
        }
        Press(e, { 20, 120 }, { { 60, 160 }, { 110, 217 } }, c.keys);
        EXPECT_EQ(RectText(a->fBounds), c.bounds);
    }
    // The bottom-right knob: the right edge pulled onto the other's right; with Ctrl
    // it stays where the mouse left it. Undo puts the size back.
    for (const uint16_t keys : { uint16_t(0), uint16_t(kModifierControl) }) {
        Page page;
        LayoutEditor& e = *page.editor;
        RectObject* a = page.Add({ 10, 100, 30, 140 }, true);
        page.Add({ 100, 150, 140, 200 });
        Press(e, { 30, 140 }, { { 40, 170 }, { 50, 197 } }, keys);
        EXPECT_EQ(RectText(a->fBounds), keys ? "10,100,50,197" : "10,100,50,200");
        EXPECT_EQ(e.Undo().GetUndoAction(), kResizeUndoAction);
        e.UndoRedo(true);
        EXPECT_EQ(RectText(a->fBounds), "10,100,30,140");
    }
}

TEST_F(ObjectCreationTest, CommandOnTheCornerKnobFitsAndAUserFormRefusesAResizeItMayNotMake)
{
    DialogScript().Reset();
    {
        Page page;
        LayoutEditor& e = *page.editor;
        auto* text = new TextObject(&e);
        text->InitDefaults();
        text->SetText("Name", 4);
        text->fBounds = { 10, 100, 80, 300 };
        text->fSelected = 1;
        e.InsertObjectAfter(text, kAfterLastObject);
        int16_t w = 0, h = 0;
        text->GetNaturalSize(&w, &h);
        ASSERT_TRUE(w != 200 || h != 70);
        Press(e, { 80, 300 }, {}, 0, kModifierCommand);
        EXPECT_EQ(RectText(text->fBounds),
                  "10,100," + std::to_string(10 + h) + "," + std::to_string(100 + w)) << "the natural size";
        e.UndoRedo(true);
        EXPECT_EQ(RectText(text->fBounds), "10,100,80,300");
    }
    {
        Page page;
        LayoutEditor& e = *page.editor;
        e.SetUserFormMode(true);
        RectObject* a = page.Add({ 10, 100, 30, 140 }, true);
        Press(e, { 30, 140 }, { { 40, 170 }, { 50, 197 } });
        EXPECT_EQ(RectText(a->fBounds), "10,100,30,140") << "not resized";
        ASSERT_EQ(DialogScript().DialogsRun(), 1);
        EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), "This object cannot be moved or resized in this form.");
        a->Themes().Set(470, true);
        Press(e, { 30, 140 }, { { 40, 170 }, { 50, 197 } });
        EXPECT_EQ(RectText(a->fBounds), "10,100,50,197") << "once it may";
    }
    DialogScript().Reset();
}

// Fitting an object to its content gives each kind that can size itself its natural
// size, fitted: the lines of text of variables, array areas and fields take whole
// lines of their font. Lines and groups keep their size, and so does a button, whose
// natural size is its own.
TEST_F(ObjectCreationTest, FittingGivesEachKindThatCanSizeItselfItsFittedNaturalSize)
{
    const TbRect start { 10, 100, 45, 300 };
    struct Case {
        const char* what;
        std::function<LayoutObject*(LayoutEditor&)> make;
        // The line the height is made of (0: the size stays).
        std::function<int16_t(LayoutObject*)> line;
        int16_t width; // after the fit
    };
    auto variable = [](int32_t subKind) {
        return [subKind](LayoutEditor& e) -> LayoutObject* {
            auto* v = new VarObject(&e);
            v->SetDataType(subKind, true);
            v->InitDefaults();
            return v;
        };
    };
    auto varLine = [](LayoutObject* o) { return int16_t(static_cast<VarObject*>(o)->GetLineHeight() - 1); };
    const Case cases[] = {
        { "an enterable variable", variable(0), varLine, 200 },
        { "an array area", variable(6), varLine, 200 },
        { "a field", [](LayoutEditor& e) -> LayoutObject* { auto* f = new FieldObject(&e); f->InitDefaults(); return f; },
          [](LayoutObject* o) { return static_cast<FieldObject*>(o)->GetLineHeight(); }, 200 },
        { "a button", variable(2), nullptr, 200 },
        { "a line", [](LayoutEditor& e) -> LayoutObject* { return new LineObject(&e); }, nullptr, 200 },
        { "a group",
          [](LayoutEditor& e) -> LayoutObject* {
              auto* g = new GroupObject(&e);
              auto* r = new RectObject(&e);
              r->fBounds = TbRect { 10, 100, 45, 300 };
              g->SetFirstChild(r);
              r->SetParent(g);
              return g;
          },
          nullptr, 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        LayoutEditor& e = *page.editor;
        LayoutObject* o = c.make(e);
        o->fBounds = start;
        o->fSelected = 1;
        e.InsertObjectAfter(o, kAfterLastObject);
        const int16_t line = c.line ? c.line(o) : 0;
        if (line > 0) {
            ASSERT_NE(35 % line, 0) << "the start is no whole number of lines";
            EXPECT_TRUE(e.FitToContent(o));
            EXPECT_EQ(RectText(o->fBounds), "10,100," + std::to_string(10 + 35 / line * line) + ","
                                                + std::to_string(100 + c.width));
            EXPECT_EQ(e.Undo().GetUndoAction(), kResizeOrFitAction);
            e.UndoRedo(true);
        } else {
            EXPECT_FALSE(e.FitToContent(o));
        }
        EXPECT_EQ(RectText(o->fBounds), RectText(start));
    }
    // The way a person asks: Command on the corner knob. A variable lower than a line
    // fits to one.
    Page page;
    LayoutEditor& e = *page.editor;
    auto* v = static_cast<VarObject*>(variable(0)(e));
    v->fBounds = start;
    v->fSelected = 1;
    e.InsertObjectAfter(v, kAfterLastObject);
    const int16_t line = varLine(v);
    Press(e, { 45, 300 }, {}, 0, kModifierCommand);
    EXPECT_EQ(RectText(v->fBounds), "10,100," + std::to_string(10 + 35 / line * line) + ",300");
    v->fBounds = TbRect { 10, 100, 13, 300 };
    EXPECT_TRUE(e.FitToContent(v));
    EXPECT_EQ(RectText(v->fBounds), "10,100," + std::to_string(10 + line) + ",300");
}

TEST_F(ObjectCreationTest, SeveralObjectsMoveTogetherAndTheLeftEdgeHoldsThem)
{
    Page page;
    LayoutEditor& e = *page.editor;
    RectObject* a = page.Add({ 100, 40, 120, 80 }, true);
    RectObject* b = page.Add({ 150, 60, 170, 100 }, true);
    // Far from every other edge: only the page's left edge matters. Pressed on a,
    // dragged 60 left (the outline stops at 0 after 40), 10 back (still held), then
    // 30 right of where it stopped.
    Press(e, { 110, 60 }, { { 110, 40 }, { 110, 0 }, { 110, 10 }, { 110, 20 }, { 110, 50 } });
    EXPECT_EQ(RectText(a->fBounds), "100,30,120,70");
    EXPECT_EQ(RectText(b->fBounds), "150,50,170,90");
    Page held;
    RectObject* c = held.Add({ 100, 40, 120, 80 }, true);
    Press(*held.editor, { 110, 60 }, { { 110, 0 }, { 110, 15 } });
    EXPECT_EQ(c->fBounds.left, 0) << "back right, but not yet past where it stopped";
    // One step for the whole move puts both back.
    e.UndoRedo(true);
    EXPECT_EQ(RectText(a->fBounds), "100,40,120,80");
    EXPECT_EQ(RectText(b->fBounds), "150,60,170,100");
}

TEST_F(ObjectCreationTest, BelowTheContentTheViewScrollsAStepAtEveryPollAndTheObjectsFollow)
{
    Page page;
    LayoutEditor& e = *page.editor;
    e.contentRect = { 0, 0, 200, 300 };
    RectObject* a = page.Add({ 150, 50, 170, 100 }, true);
    // 20 down inside, then three polls below the content: three steps of 8; the
    // release there scrolls no more.
    Press(e, { 160, 60 }, { { 180, 60 }, { 250, 60 }, { 250, 60 }, { 250, 60 } });
    EXPECT_EQ(e.vOrigin, -24);
    EXPECT_EQ(RectText(a->fBounds), "213,50,233,100") << "the held point is 24 further down the form";
    // Above the content while scrolled: back up a step; unscrolled the point is held.
    Press(e, { 195, 60 }, { { 150, 60 }, { -20, 60 }, { -20, 60 }, { -20, 60 }, { -20, 60 } });
    EXPECT_EQ(e.vOrigin, 0) << "up to the top and no further";
}

TEST_F(ObjectCreationTest, ARubberBandMeetsEachShapeItselfAndWithOptionTakesWhatItHoldsWhole)
{
    struct Case {
        const char* what;
        TbPoint from, to;
        uint16_t keys;
        const char* selected; // rect, oval, line, hidden-layer rect: 1 selected
    };
    const Case cases[] = {
        { "over the rectangle's corner", { 25, 45 }, { 40, 60 }, 0, "1000" },
        { "in the oval's bounds, off the oval", { 95, 95 }, { 108, 108 }, 0, "0000" },
        { "onto the oval", { 95, 140 }, { 110, 160 }, 0, "0100" },
        { "over the line's middle", { 270, 55 }, { 280, 65 }, 0, "0010" },
        { "in the line's bounds, off the line", { 290, 80 }, { 298, 100 }, 0, "0000" },
        { "Option: the rectangle whole", { 5, 5 }, { 35, 55 }, kModifierOption, "1000" },
        { "Option: the rectangle in part", { 5, 5 }, { 25, 55 }, kModifierOption, "0000" },
        { "a band of 2 by 2", { 60, 60 }, { 62, 62 }, 0, "0000" },
        { "the rectangle on a layer not selectable", { 395, 5 }, { 420, 60 }, 0, "0000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        LayoutEditor& e = *page.editor;
        RectObject* rect = page.Add({ 10, 10, 30, 50 });
        auto* oval = new OvalObject(&e);
        oval->fBounds = { 100, 100, 200, 200 };
        e.InsertObjectAfter(oval, kAfterLastObject);
        auto* line = new LineObject(&e);
        line->fBounds = { 300, 10, 250, 110 }; // drawn up and to the right
        e.InsertObjectAfter(line, kAfterLastObject);
        RectObject* hidden = page.Add({ 400, 10, 410, 50 });
        hidden->fLayer = 3;
        e.fProperties.layerSelectable[3] = false;
        Press(e, c.from, { c.to }, 0, c.keys);
        const std::string selected = { char('0' + rect->fSelected), char('0' + oval->fSelected),
                                       char('0' + line->fSelected), char('0' + hidden->fSelected) };
        EXPECT_EQ(selected, c.selected);
    }
    // Shift toggles: the selected rectangle goes, the oval comes.
    Page page;
    RectObject* rect = page.Add({ 10, 10, 30, 50 }, true);
    RectObject* other = page.Add({ 10, 100, 30, 150 });
    Press(*page.editor, { 5, 5 }, { { 40, 120 } }, 0, kModifierShift);
    EXPECT_FALSE(rect->fSelected);
    EXPECT_TRUE(other->fSelected);
    // Option on empty ground of page 1, changing no selection, takes the background
    // page's object there.
    page.editor->SelectAllSelectable(false);
    RectObject* back = new RectObject(page.editor);
    back->fBounds = { 200, 200, 240, 260 };
    page.editor->fPages.pages[0] = { back, back };
    Press(*page.editor, { 220, 230 }, {}, 0, kModifierOption);
    EXPECT_EQ(page.editor->currentPage, 0);
    EXPECT_TRUE(back->fSelected);
    page.editor->UndoRedo(true);
    EXPECT_EQ(page.editor->currentPage, 1) << "the page change is a step";
}

} // namespace
