// The form editor's undo commands as one table: each row records its commands the
// way its editor action does and changes the form; undo gives back the form the
// writer wrote before (byte for byte), redo the one after. Then every row in a row,
// all undone; the objects held by dropped steps are freed once; the object methods
// the history alone holds are handed to the editor's deletions when it closes.
#include "design/formeditor/LayoutUndo.h"
#include "design/formeditor/ObjectCreation.h"
#include "design/formeditor/Selection.h"
#include "design/formeditor/UndoCommands.h"
#include "design/formeditor/UndoRecords.h"

#include "app/ToolboxStart.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "framework/core/VMemoryMgr.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The counter is shared by the whole program, so a block that checks it sets it to 0 first and
// then reads the count of destructor runs since.
int gRectsFreed = 0;
// A rectangle that tells when it is freed.
class CountedRect : public RectObject {
public:
    using RectObject::RectObject;
    ~CountedRect() override { ++gRectsFreed; }
};

// Counted apart from the rectangles, although a group here is a RectObject too, so a freed child
// never passes for a freed group.
int gGroupsFreed = 0;
// Stands for a group: an object that holds children.
class CountedGroup : public RectObject {
public:
    using RectObject::RectObject;
    ~CountedGroup() override { ++gGroupsFreed; }
    // RectObject supplies the child links; this override alone makes code that asks IsGroup() take
    // the object for a group.
    bool IsGroup() const override { return true; }
};

// The chain from the first object, as names.
std::string Chain(LayoutObject* first)
{
    // Each name is followed by a space, and an object with children is followed by its own chain
    // in brackets, by recursion. A group of text0 and rect in front of text1 gives "group(text0
    // rect ) text1 ". A null first object gives an empty string.
    std::string text;
    for (LayoutObject* o = first; o; o = o->GetNext()) {
        // GetName fills a length-prefixed string: name[0] is the count and the characters start at
        // name + 1. The buffer has room for 31 of them.
        uint8_t name[32];
        o->GetName(name);
        text += std::string(reinterpret_cast<const char*>(name + 1), name[0]) + (o->GetFirstChild() ? "(" + Chain(o->GetFirstChild()) + ")" : "") + " ";
    }
    return text;
}

// Turns the form into the bytes the writer would store, so two states can be compared whole,
// including settings no row names. It is called before and after a change and must not change the
// form itself.
Bytes Written(LayoutEditor& e)
{
    // The handle starts empty and the writer sizes it. A failed write is reported but does not
    // stop the function, which then returns whatever the handle holds.
    Handle h = TbHandleNew(0);
    // The name counters are left out: a number once given is not given again.
    EXPECT_TRUE(e.WriteForm(h, e.fPages, e.fProperties, nullptr));
    // The block is reached through the handle only after the write, because growing a handle may
    // move its block. The bytes are copied out before the handle is disposed of.
    Bytes b(*h, *h + TbHandleGetSize(h));
    TbHandleDispose(h);
    return b;
}

// Builds the length-prefixed form SetName takes: "rect" becomes 4, 'r', 'e', 'c', 't'. The count
// goes in the first of 32 bytes, so a name may have at most 31 characters; the copy relies on the
// caller for that.
void Name(LayoutObject* o, const std::string& name)
{
    uint8_t p[32] = { uint8_t(name.size()) };
    std::memcpy(p + 1, name.data(), name.size());
    o->SetName(p);
}

// A form of a background page and pages 1 to 3: three texts, a rectangle, a field,
// a button with a method, a button grid and a picture on page 1, two rectangles on
// page 3.
struct Form {
    // The one thing Form deletes. The pointers below only refer to objects handed to the editor,
    // and they stay usable while an object is off the page as long as an undo or redo step holds
    // it.
    LayoutEditor* e = new LayoutEditor();
    TextObject* texts[3] {};
    RectObject* rect = nullptr;
    FieldObject* field = nullptr;
    VarObject* var = nullptr;
    MatrixObject* matrix = nullptr;
    ImageObject* picture = nullptr;
    ListBoxObject* list = nullptr;
    SubFormObject* subform = nullptr;
    Form()
    {
        InitFormLayers(&e->fProperties);
        // Page numbers index the vector directly: four entries serve pages 0 to 3, with the
        // background page at 0, so lastPage is one less than the size.
        e->fPages.lastPage = 3;
        e->fPages.pages.assign(4, { nullptr, nullptr });
        // No form is loaded from anywhere, so the state of an opened, editable form is set by
        // hand.
        e->loaded = e->editable = true;
        // Objects go to the current page. Page 3 is filled first and page 1 last, which leaves
        // page 1 current for everything the rows do.
        e->SetCurrentPage(3);
        for (int i = 0; i < 2; ++i) {
            auto* r = new RectObject(e);
            r->InitDefaults();
            // The order is top, left, bottom, right. The first rectangle runs from 10 to 30 down
            // the page and the second from 50 to 70, both from 10 to 90 across.
            r->fBounds = { int16_t(10 + 40 * i), 10, int16_t(30 + 40 * i), 90 };
            Name(r, "back" + std::to_string(i));
            e->InsertObjectAfter(r, kAfterLastObject);
        }
        e->SetCurrentPage(1);
        for (int i = 0; i < 3; ++i) {
            texts[i] = new TextObject(e);
            texts[i]->InitDefaults();
            // Three texts 20 high at a step of 30: tops at 10, 40 and 70, so they don't overlap.
            texts[i]->fBounds = { int16_t(10 + 30 * i), 10, int16_t(30 + 30 * i), 110 };
            Name(texts[i], "text" + std::to_string(i));
            Add(texts[i]);
        }
        rect = new RectObject(e);
        rect->InitDefaults();
        rect->fBounds = { 100, 10, 150, 110 };
        Name(rect, "rect");
        Add(rect);
        field = new FieldObject(e);
        field->InitDefaults();
        field->fTableNumber = 1;
        field->fFieldNumber = 1;
        field->fBounds = { 160, 10, 180, 200 };
        Name(field, "field");
        Add(field);
        var = new VarObject(e);
        var->InitDefaults();
        // A button, which can become the form's default one.
        var->SetDataType(2, true);
        var->fBounds = { 190, 10, 210, 200 };
        // A number other than 0 gives the variable a method that can be cleared, or handed over
        // when the variable is deleted; the last part of the freeing test looks for exactly 55.
        var->SetMethodNumber(55);
        Name(var, "var");
        Add(var);
        matrix = new MatrixObject(e);
        matrix->InitDefaults();
        matrix->fBounds = { 220, 10, 320, 110 };
        Name(matrix, "grid");
        Add(matrix);
        picture = new ImageObject(e);
        picture->fBounds = { 330, 10, 360, 60 };
        Name(picture, "picture");
        Add(picture);
        list = new ListBoxObject(e);
        list->fBounds = { 370, 10, 470, 300 };
        Name(list, "list");
        list->InitDefaults();
        // The column sizing row fetches the column at index 1 and asserts that it exists, so the
        // list needs one from the start.
        list->InsertColumns(1, 1, true);
        Add(list);
        subform = new SubFormObject(e);
        subform->InitDefaults();
        subform->fBounds = { 480, 10, 560, 200 };
        // Must differ from the -3 that the subform row sets, or that part of the row would change
        // nothing.
        subform->fTable = -2;
        Name(subform, "subform");
        Add(subform);
    }
    ~Form() { delete e; }
    // Appends to the current page, so the page's chain follows the order of the calls.
    void Add(LayoutObject* o) { e->InsertObjectAfter(o, kAfterLastObject); }
    // Replaces the selection instead of adding to it. Commands built from the editor alone find
    // their objects through fSelected, so this has to run before such a command is constructed.
    void Select(std::initializer_list<LayoutObject*> objects)
    {
        e->SelectAllSelectable(false);
        for (LayoutObject* o : objects)
            o->fSelected = 1;
    }
    // The command is an argument and therefore already built, with its snapshot of the old state,
    // when the group begins. Callers must change the form only after this call. Beginning a group
    // also drops whatever was waiting to be redone.
    void Record(int16_t action, UndoCmd* command)
    {
        e->Undo().BeginGroup(action);
        e->Undo().AddCommand(command);
    }
};

// A row must record at least one undo group and change something the writer stores. Most rows
// record through Form::Record; the create row leaves the recording to CreateObject. An ASSERT
// inside act ends only the lambda, not the loop that called it.
struct Case {
    const char* name;
    // Records what the action records and changes the form as it does.
    std::function<void(Form&)> act;
};

// The lambdas capture nothing and work on the Form passed in, so one table serves both a fresh
// form per row and all rows on one form. In the second use the order counts: "methods cleared"
// still uses f.var after "delete" took it off the page, which works because the undo step keeps
// the object alive.
const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        { "font of three texts", [](Form& f) {
             // The font command takes its objects from the selection, so all three texts must be
             // selected before it is made.
             f.Select({ f.texts[0], f.texts[1], f.texts[2] });
             f.Record(kFontUndoAction, new UndoFontCmd(*f.e));
             for (TextObject* t : f.texts) {
                 t->fSize = 24;
                 t->fFont = 3;
                 t->fStyle = 1;
             }
         } },
        { "graphics of a shape", [](Form& f) {
             f.Select({ f.rect });
             f.Record(29, new UndoChangeGraphics(*f.e));
             const uint8_t grey[8] = { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 };
             f.rect->SetFillPattern(grey);
             f.rect->SetPenSize(3, 3);
             f.rect->fDrawing.foreColor = 0xFF0000;
             f.rect->fForeColor = 0xFF0000;
         } },
        { "graphics of a text (no pen)", [](Form& f) {
             f.Select({ f.texts[1] });
             f.Record(28, new UndoChangeGraphics(*f.e));
             f.texts[1]->fFilled = 1;
             f.texts[1]->fFillPattern[0] = 0xF0;
         } },
        { "appearance", [](Form& f) {
             f.Select({ f.var, f.field });
             f.Record(24, new UndoChangeAppearance(*f.e));
             f.var->SetLook(3);
             f.var->fAppearance = 2;
             f.field->fAppearance = 1;
         } },
        { "object name", [](Form& f) {
             // Commands given their object directly need no selection, which is why this row and
             // many below don't call Select.
             f.Record(-1, new UndoObjectNameCmd(f.field));
             Name(f.field, "renamed");
         } },
        { "sizing options", [](Form& f) {
             f.Record(-1, new UndoObjSizingOptionsCmd(f.rect));
             f.rect->fResizeFlags = 5;
         } },
        { "boolean property", [](Form& f) {
             f.Record(-1, new UndoBooleanPropertyCmd(f.var, 247));
             // Flipped, not set to a fixed value, so the row is a change whatever the default is:
             // 0 becomes 1, anything else becomes 0.
             f.var->SetBoolProperty(247, f.var->GetBoolProperty(247) == 0);
         } },
        { "event bits", [](Form& f) {
             f.Record(-1, new UndoScriptFlagsCmd(f.var));
             // The exclusive or inverts eight bits, so the result differs from the old flags
             // whatever they were, and undo has to restore set and cleared bits alike.
             f.var->SetScriptFlags(f.var->ScriptFlags() ^ 0xF0F0);
         } },
        { "display format", [](Form& f) {
             f.Record(-1, new UndoDisplayFormatCmd(f.var));
             f.var->SetDisplayFormat("###,##0.00");
         } },
        { "table and field", [](Form& f) {
             f.Record(-1, new UndoTableFieldCmd(f.field));
             f.field->fFieldNumber = 3;
         } },
        { "button grid", [](Form& f) {
             f.Record(-1, new UndoMatrixCmd(f.matrix));
             f.matrix->fColumns = 4;
             f.matrix->fRows = 3;
         } },
        { "bounds", [](Form& f) {
             f.Select({ f.rect, f.texts[2] });
             // The snapshot is taken while both objects still have their old bounds. One command
             // then covers a resize (the rectangle goes from 50 by 100 to 70 by 130) and a plain
             // move of the text by 5 each way.
             f.Record(kResizeUndoAction, new UndoChangeBounds(SnapshotSelectionBounds(*f.e)));
             f.rect->SetBounds({ 100, 10, 170, 140 });
             f.texts[2]->Offset(5, 5);
         } },
        { "tip", [](Form& f) {
             f.Record(-1, new UndoTipsIDCmd(f.field));
             f.field->fTipId = 12;
             f.field->fTipB = 3;
         } },
        { "dialect", [](Form& f) {
             f.Record(-1, new UndoDialectCodeCmd(f.var));
             f.var->fDialect = 7;
         } },
        { "variable name", [](Form& f) {
             f.Record(-1, new UndoVarNameCmd(f.var));
             // The first byte is the length and must match the text after it. The literal is split
             // because a hex escape takes in all hex digits that follow: in the "minimum" row an
             // unsplit "\x015" would be the single character 0x15.
             f.var->SetVariableName(reinterpret_cast<const uint8_t*>("\x05" "vName"));
         } },
        { "choice lists", [](Form& f) {
             f.Record(-1, new UndoChoiceListsCmd(f.field));
             f.field->SetChoiceList(4);
             f.field->SetExcludedList(6);
         } },
        { "entry filter", [](Form& f) {
             f.Record(-1, new UndoEntryFilterCmd(f.field));
             f.field->SetEntryFilter(reinterpret_cast<const uint8_t*>("\x03" "&9#"));
         } },
        { "default value", [](Form& f) {
             f.Record(-1, new UndoDefaultValueCmd(f.var));
             f.var->SetDefaultValueText(reinterpret_cast<const uint8_t*>("\x02" "ok"));
         } },
        { "minimum", [](Form& f) {
             f.Record(-1, new UndoMinValueCmd(f.field));
             f.field->SetMinimumText(reinterpret_cast<const uint8_t*>("\x01" "5"));
         } },
        { "a setting by kind", [](Form& f) {
             f.Record(-1, new UndoSomethingOnEditableCmd(f.field, 304));
             f.field->fVerticalBar = uint8_t(f.field->fVerticalBar ? 0 : 1);
         } },
        { "default button", [](Form& f) {
             f.Record(-1, new UndoDefaultButtonCmd(f.var, false));
             f.var->SetDataType(28, false);
         } },
        { "text", [](Form& f) {
             f.Record(20, new UndoTextChangeCmd(f.texts[2]));
             // Here too the split matters: joined to the count, the C of "Changed" would be read
             // as a hex digit and give 0x7C.
             f.texts[2]->SetTextFromString(reinterpret_cast<const uint8_t*>("\x07" "Changed"));
         } },
        { "text sizes", [](Form& f) {
             f.Select({ f.texts[0], f.field });
             f.Record(-1, new UndoChangeTextSize(*f.e));
             f.texts[0]->SetSize(18);
             // In a fresh form the text ends at 30. Moving its bottom as well makes undo restore
             // the bounds along with the size.
             f.texts[0]->fBounds.bottom = 60;
             f.field->SetSize(14);
         } },
        { "picture", [](Form& f) {
             f.Record(-1, new UndoImageCmd(f.picture));
             f.picture->fTransparent = 1;
             f.picture->fDisplayMode = 2;
         } },
        { "list-box settings", [](Form& f) {
             f.Record(-1, new UndoListBoxMainCmd(f.list));
             LayoutPropertyValue sortable;
             // The present value is read first so that the row can flip it; a fixed value might
             // equal the default and leave the bytes as they were.
             ASSERT_TRUE(f.list->GetProperty(431, &sortable));
             sortable.number = sortable.number ? 0 : 1;
             bool refresh = false, redraw = false;
             ASSERT_TRUE(f.list->SetProperty(431, sortable, &refresh, &redraw));
         } },
        { "list-box columns", [](Form& f) {
             // The command is recorded while the list still has its old columns; undo has to take
             // the inserted one away again and redo has to bring it back.
             f.Record(-1, new UndoListBoxColumnsCountCmd(f.list));
             f.list->InsertColumns(2, 1, true);
         } },
        { "list-box column sizing", [](Form& f) {
             VGridSubObjectColumn* column = f.list->ColumnSubObject(1);
             ASSERT_NE(column, nullptr);
             f.Record(-1, new UndoListBoxColumnSizingCmd(column));
             // Set on the column while no column is selected: undo still finds it.
             bool refresh = false;
             LayoutPropertyValue v;
             v.number = 77;
             ASSERT_TRUE(f.list->SetColumnProperty(1, 451, v, &refresh));
             v.number = 0;
             ASSERT_TRUE(f.list->SetColumnProperty(1, 454, v, &refresh));
         } },
        { "subform: table, forms, options and a re-fit", [](Form& f) {
             // One command stands for the whole subform, so a single undo must restore the table,
             // both form names, the flags, the actions and the bounds together.
             f.Record(-1, new UndoSubFormCmd(f.subform));
             f.subform->SetTableNumber(-3);
             f.subform->SetListFormName(reinterpret_cast<const uint8_t*>("\x04" "List"));
             f.subform->SetDetailFormName(reinterpret_cast<const uint8_t*>("\x06" "Detail"));
             f.subform->fFlags = uint16_t(f.subform->fFlags ^ SubFormObject::kEnters);
             f.subform->fActionA = 30;
             f.subform->fActionB = 14;
             f.subform->fSelectionValue = 0;
             // The auto size re-fits the bounds; undo gives the stored ones back.
             f.subform->SetAutoSize(true);
             f.subform->SetBounds({ 480, 10, 600, 260 });
         } },
        { "stacking order", [](Form& f) {
             // Records the order while text0 is still first. After it is unlinked, its old place
             // could no longer be read from the chain.
             f.Record(35, new UndoObjOrder(*f.e));
             f.e->UnlinkObject(f.texts[0]);
             f.e->InsertObjectAfter(f.texts[0], kAfterLastObject);
         } },
        { "delete", [](Form& f) {
             f.Record(kClearUndoAction, new UndoObjOrder(*f.e));
             // The neighbour is read while the variable is still linked, because the delete
             // command needs the place the variable had, and it is built only after the unlinking.
             LayoutObject* previous = f.var->GetPrevious();
             f.e->UnlinkObject(f.var);
             f.e->Undo().AddCommand(new UndoDeleteCmd(f.var, f.e, previous));
         } },
        { "create", [](Form& f) { ASSERT_NE(f.e->CreateObject(173, { 200, 200 }, true, true), nullptr); } },
        { "method made", [](Form& f) {
             // Makes sure the field starts without a method, so that the 0 recorded as the old
             // number is true and 77 counts as newly made.
             f.field->SetMethodNumber(0);
             f.Record(kMethodsUndoAction, new UndoCreateScripts({ { f.field, 0 } }, f.e));
             f.field->SetMethodNumber(77);
         } },
        { "methods cleared", [](Form& f) {
             // The pair keeps the number the variable has now (55 in a fresh form), which is what
             // undo must set again.
             f.Record(kMethodsUndoAction, new UndoClearScripts({ { f.var, f.var->GetMethodNumber() } }, f.e));
             f.var->SetMethodNumber(0);
         } },
        { "delete page 3", [](Form& f) {
             // PageFirst and the unlinking work on the current page, so the editor has to show
             // page 3 before its objects are taken off.
             f.e->GoToPage(3);
             f.Record(kDeletePageUndoAction, new UndoObjOrder(*f.e));
             // Takes the first object until the page is empty. Each one is first when its turn
             // comes, so it has no previous object and null is recorded: back0 goes, then back1
             // goes from the front as well.
             while (LayoutObject* o = f.e->PageFirst()) {
                 f.e->UnlinkObject(o);
                 f.e->Undo().AddCommand(new UndoDeleteCmd(o, f.e, nullptr));
             }
             // Recorded after the objects' deletions, so it stands ahead of them in the group's
             // newest-first list. The page has to exist again before its objects can return to it.
             f.e->Undo().AddCommand(new UndoDeletePageCmd(3));
             RemovePage(*f.e, 3);
         } },
        { "insert page 2", [](Form& f) {
             // Keeps the page shown before the insertion, so it is built before InsertEmptyPage
             // runs.
             f.Record(kInsertPageUndoAction, new UndoChangePageCmd(f.e->currentPage));
             f.e->Undo().AddCommand(new UndoInsertPageCmd(2));
             InsertEmptyPage(*f.e, 2);
         } },
    };
    return cases;
}

// Runs around each test separately. The memory manager comes first, then the resource file, then
// the byte order that is set from the open file, and last the object kinds. A Form must not be
// built before all of this is in place.
class UndoCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        const std::string program = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(program, kTbResPermRead);
        // A failed ASSERT here makes the framework skip the test body but still call TearDown,
        // which is why TearDown checks the file number.
        ASSERT_NE(fProgram, kTbResNoFile) << program;
        UseProgramByteOrder(fProgram);
        RegisterLayoutObjectKinds();
    }
    void TearDown() override
    {
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    // Starts as "no file" so that TearDown closes nothing if SetUp stops before the file is open.
    int16_t fProgram = kTbResNoFile;
};

TEST_F(UndoCommandsTest, EachCommandUndoesToTheFormWrittenBeforeAndRedoesToTheOneAfter)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // A new form for each row, so no row sees what an earlier one left behind.
        Form f;
        const Bytes before = Written(*f.e);
        c.act(f);
        const Bytes after = Written(*f.e);
        // Without a difference in the bytes the comparisons below would pass even for a command
        // that does nothing. The failure ends the whole test, not just this row.
        ASSERT_NE(before, after) << "the action changed nothing the form keeps";
        // With true the undone step moves to the redo side; with false it would be rolled back for
        // good.
        f.e->Undo().Undo(*f.e, true);
        EXPECT_EQ(Written(*f.e), before);
        f.e->Undo().Redo(*f.e);
        EXPECT_EQ(Written(*f.e), after);
        // Redo has to refill the undo side with the old values. This second undo fails if it put
        // back the wrong ones.
        f.e->Undo().Undo(*f.e, true);
        EXPECT_EQ(Written(*f.e), before) << "a second undo";
    }
}

TEST_F(UndoCommandsTest, EveryCommandInARowUndoneGivesTheSameBytes)
{
    Form f;
    const Bytes before = Written(*f.e);
    for (const Case& c : Cases())
        c.act(f);
    ASSERT_NE(Written(*f.e), before);
    // Steps are undone newest first, so each command meets the form exactly as its own action left
    // it. A command that restores too much or too little shows up in the final bytes even if it
    // passed alone.
    while (f.e->Undo().CanUndo())
        f.e->Undo().Undo(*f.e, true);
    EXPECT_EQ(Written(*f.e), before);
    // Redone to the end and undone again: the same.
    while (f.e->Undo().CanRedo())
        f.e->Undo().Redo(*f.e);
    while (f.e->Undo().CanUndo())
        f.e->Undo().Undo(*f.e, true);
    EXPECT_EQ(Written(*f.e), before);
}

TEST_F(UndoCommandsTest, FontEntriesTravelBetweenTheStacksHoldingWhatIsNotShown)
{
    Form f;
    // Set before the command is built and on the first text only, so the three entries differ: one
    // holds style sheet 4, the other two hold -1 for none.
    f.texts[0]->fStyleSheet = 4;
    const int16_t size = f.texts[1]->fSize;
    f.Select({ f.texts[0], f.texts[1], f.texts[2] });
    auto* font = new UndoFontCmd(*f.e);
    ASSERT_EQ(font->Entries().size(), 3u);
    f.Record(kFontUndoAction, font);
    for (TextObject* t : f.texts) {
        t->fSize = 30;
        t->fStyleSheet = 2;
    }
    f.e->Undo().Undo(*f.e, true);
    ASSERT_NE(f.e->Undo().RedoTop(), nullptr);
    // The step was recorded with a single command, so the head of its list is the font command.
    // Undo left it holding the values that were in the form just before, hence 30 for every entry.
    const auto* redo = dynamic_cast<const UndoFontCmd*>(f.e->Undo().RedoTop()->commands);
    ASSERT_NE(redo, nullptr);
    for (const FontEntry& e : redo->Entries())
        EXPECT_EQ(e.size, 30) << "the redo side holds the size not shown";
    EXPECT_EQ(f.texts[0]->fStyleSheet, 4) << "a recorded style sheet comes back";
    EXPECT_EQ(f.texts[1]->fStyleSheet, 2) << "none recorded (-1): the present one stays";
    EXPECT_EQ(f.texts[1]->fSize, size);
}

TEST_F(UndoCommandsTest, ObjectsHeldByDroppedStepsAreFreedOnceAndClosingHandsTheirMethodsOver)
{
    {
        // Created, undone: the redo side holds the rectangle; a new action frees it.
        Form f;
        gRectsFreed = 0;
        const int32_t objects = f.e->CountPageObjects(1);
        auto* r = new CountedRect(f.e);
        f.Record(kCreateUndoAction, new UndoObjOrder(*f.e));
        f.Add(r);
        // Added after the rectangle is on the page. Undo takes it off again and the history
        // becomes its only holder.
        f.e->Undo().AddCommand(new UndoCreateObjectCmd(r, f.e));
        f.e->Undo().Undo(*f.e, true);
        EXPECT_EQ(f.e->CountPageObjects(1), objects);
        EXPECT_EQ(gRectsFreed, 0);
        // Beginning a group is enough to drop the redo side; no command has to follow.
        f.e->Undo().BeginGroup(-1);
        EXPECT_EQ(gRectsFreed, 1) << "dropped with the redo step";
    }
    // The editor is gone by now, so a count still at 1 shows that its destructor did not free the
    // rectangle again.
    EXPECT_EQ(gRectsFreed, 1) << "and only then";
    {
        // Deleted, undone, redone: the undo side holds it until the editor goes.
        Form* f = new Form;
        gRectsFreed = 0;
        auto* r = new CountedRect(f->e);
        f->Add(r);
        f->Record(kClearUndoAction, new UndoObjOrder(*f->e));
        f->e->UnlinkObject(r);
        f->e->Undo().AddCommand(new UndoDeleteCmd(r, f->e, nullptr));
        f->e->Undo().Undo(*f->e, true);
        f->e->Undo().Redo(*f->e);
        // Drops only the redo side, which is empty after the redo. The deletion lies on the undo
        // side and keeps its object.
        f->e->Undo().BeginGroup(-1);
        EXPECT_EQ(gRectsFreed, 0) << "the deletion can still be undone";
        // The form is on the heap so that the editor can be destroyed at this point and the
        // counter read right after.
        delete f;
        EXPECT_EQ(gRectsFreed, 1);
    }
    // The deleted variable's method and a cleared method go to the deletions; a made
    // method only once it was undone.
    Form f;
    f.field->SetMethodNumber(0);
    f.Record(kMethodsUndoAction, new UndoCreateScripts({ { f.field, 0 } }, f.e));
    f.field->SetMethodNumber(77);
    // Passes on the methods that nothing but the history still refers to. The field uses 77 at
    // this moment, so none qualifies; after the undo only the redo step knows 77 and it is listed.
    f.e->Undo().NotifyAll(1);
    EXPECT_TRUE(f.e->deletedMethods.empty()) << "a made method still in the form stays";
    f.e->Undo().Undo(*f.e, true);
    EXPECT_EQ(f.field->GetMethodNumber(), 0);
    f.e->Undo().NotifyAll(1);
    EXPECT_EQ(f.e->deletedMethods, std::vector<int16_t> { 77 });
    f.e->deletedMethods.clear();
    // Starting this group drops the redo step that held 77, so with the list emptied too, the next
    // check sees 55 alone.
    f.Record(kClearUndoAction, new UndoObjOrder(*f.e));
    LayoutObject* previous = f.var->GetPrevious();
    f.e->UnlinkObject(f.var);
    f.e->Undo().AddCommand(new UndoDeleteCmd(f.var, f.e, previous));
    f.e->Undo().NotifyAll(1);
    EXPECT_EQ(f.e->deletedMethods, std::vector<int16_t> { 55 }) << "the deleted variable's method";
}

// The commands of the newest group, oldest first, by kind.
std::string Recorded(const UndoLayout& undo)
{
    // Built for comparison with a literal: "name name " for two name commands. An empty group and
    // an empty undo side both give an empty string.
    std::vector<std::string> kinds;
    for (const UndoCmd* c = undo.UndoTop() ? undo.UndoTop()->commands : nullptr; c; c = c->next) {
        // The first matching cast names the command. A type not listed here comes out as "?", so
        // an unexpected command makes the comparison fail instead of vanishing.
        const char* k = dynamic_cast<const UndoObjectNameCmd*>(c)        ? "name"
                        : dynamic_cast<const UndoChangeBounds*>(c)       ? "bounds"
                        : dynamic_cast<const UndoFontCmd*>(c)            ? "font"
                        : dynamic_cast<const UndoChangeGraphics*>(c)     ? "graphics"
                        : dynamic_cast<const UndoChangeAppearance*>(c)   ? "appearance"
                        : dynamic_cast<const UndoObjOrder*>(c)           ? "order"
                        : dynamic_cast<const UndoTableFieldCmd*>(c)      ? "field"
                        : dynamic_cast<const UndoScriptFlagsCmd*>(c)     ? "events"
                        : dynamic_cast<const UndoBooleanPropertyCmd*>(c) ? "boolean"
                        : dynamic_cast<const UndoDisplayFormatCmd*>(c)   ? "format"
                        : dynamic_cast<const UndoMatrixCmd*>(c)          ? "grid"
                        : dynamic_cast<const UndoObjSizingOptionsCmd*>(c) ? "sizing"
                        : dynamic_cast<const UndoFormPropCmd*>(c)        ? "form"
                        : dynamic_cast<const UndoSubFormCmd*>(c)         ? "subform"
                                                                          : "?";
        // The list runs from the newest command to the oldest, so inserting at the front turns it
        // round.
        kinds.insert(kinds.begin(), k);
    }
    std::string text;
    for (const std::string& k : kinds)
        text += k + " ";
    return text;
}

TEST_F(UndoCommandsTest, APropertyChangeRecordsTheCommandsOfItsIdForTheObjectsItAppliesTo)
{
    struct Row {
        int32_t id;
        bool nothingSelected;
        const char* recorded;
    };
    // Selected: a text, the field, the variable and the grid.
    const Row rows[] = {
        { 201, false, "name name name name " },   { 210, false, "bounds " },
        { 231, false, "font " },                  { 223, false, "graphics " },
        { 220, false, "appearance " },            { 200, false, "order " },
        { 240, false, "field " },                 { 380, false, "events events " },
        { 247, false, "boolean boolean " },       { 172, false, "format format " },
        { 360, false, "grid " },                  { 216, false, "sizing sizing sizing sizing " },
        { 999, false, "" },                       { 201, true, "form " },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        Form f;
        if (!r.nothingSelected)
            f.Select({ f.texts[0], f.field, f.var, f.matrix });
        RecordPropertyUndo(*f.e, r.id, u"Property");
        ASSERT_NE(f.e->Undo().UndoTop(), nullptr) << "the group is recorded";
        EXPECT_EQ(f.e->Undo().UndoTop()->label, u"Property");
        EXPECT_EQ(Recorded(f.e->Undo()), r.recorded);
    }
    // A subform's own ids, with a subform and a text selected.
    for (const int32_t id : { 261, 340, 341, 342, 343, 345, 346, 347, 348 }) {
        SCOPED_TRACE(id);
        Form f;
        // The text is selected too, to show that it adds no command: exactly one is expected, for
        // the subform.
        f.Select({ f.texts[0], f.subform });
        RecordPropertyUndo(*f.e, id, u"Subform");
        EXPECT_EQ(Recorded(f.e->Undo()), "subform ");
    }
    // The form's settings come back.
    Form f;
    RecordPropertyUndo(*f.e, 100, u"Width");
    f.e->fProperties.width = 777;
    // The form command has to cover the entry values as well as the properties, so one of each is
    // changed.
    f.e->entry[3] = 9;
    // UndoRedo(true) undoes and UndoRedo(false) redoes, both through the editor and not through
    // its history directly.
    f.e->UndoRedo(true);
    EXPECT_EQ(f.e->fProperties.width, 0);
    EXPECT_EQ(f.e->entry[3], 0);
    f.e->UndoRedo(false);
    EXPECT_EQ(f.e->fProperties.width, 777);
}

TEST_F(UndoCommandsTest, APropertyUndoGivesBackTheHeightOfASizeTheFormsIdsAndTheThemes)
{
    {
        Form f;
        TextObject* t = f.texts[0];
        t->fSize = 12;
        // A copy, not a reference: SetSize changes the object's own bounds.
        const TbRect before = t->fBounds;
        f.Select({ t });
        RecordPropertyUndo(*f.e, 232, u"Font Size");
        t->SetSize(36);
        const TbRect sized = t->fBounds;
        // If the new size left the height alone, comparing the bottoms after undo would prove
        // nothing.
        ASSERT_NE(sized.bottom, before.bottom) << "the height follows the size";
        f.e->UndoRedo(true);
        EXPECT_EQ(t->fSize, 12);
        EXPECT_EQ(t->fBounds.bottom, before.bottom) << "the height comes back with the size";
        f.e->UndoRedo(false);
        EXPECT_EQ(t->fSize, 36);
        EXPECT_EQ(t->fBounds.bottom, sized.bottom);
    }
    {
        // A form's id changes the form with objects selected too.
        Form f;
        f.Select({ f.texts[0] });
        RecordPropertyUndo(*f.e, 151, u"Width");
        EXPECT_EQ(Recorded(f.e->Undo()), "form ");
        f.e->fProperties.width = 777;
        f.e->UndoRedo(true);
        EXPECT_EQ(f.e->fProperties.width, 0);
    }
    {
        // A theme has no command of its own: each object's themes come back.
        Form f;
        f.Select({ f.texts[0], f.field });
        RecordPropertyUndo(*f.e, 470, u"Theme");
        ASSERT_NE(f.e->Undo().UndoTop(), nullptr);
        ASSERT_NE(f.e->Undo().UndoTop()->commands, nullptr) << "the themes are recorded";
        f.texts[0]->Themes().Set(470, true);
        f.field->Themes().Set(470, true);
        f.e->UndoRedo(true);
        EXPECT_FALSE(f.texts[0]->Themes().Has(470));
        EXPECT_FALSE(f.field->Themes().Has(470));
        f.e->UndoRedo(false);
        EXPECT_TRUE(f.field->Themes().Has(470));
    }
}

TEST_F(UndoCommandsTest, GroupingAndUngroupingGoBackWithTheChildrenChainedInOrder)
{
    Form f;
    LayoutEditor& e = *f.e;
    // text0 and rect, with text1 and text2 between them, grouped.
    const std::string page = Chain(e.PageFirst());
    gGroupsFreed = 0;
    // Carries out a grouping step by step, recording as it goes, so that the test controls which
    // object serves as the group. It relies on text0 and rect being loose on the page and is used
    // again at the end, once the first grouping has been undone.
    auto group = [&] {
        auto* g = new CountedGroup(&e);
        Name(g, "group");
        e.Undo().BeginGroup(kGroupUndoAction);
        e.Undo().AddCommand(new UndoObjOrder(e));
        // Read before unlinking. Text0 stands first on the page, so the group is to go to the
        // front.
        LayoutObject* before = f.texts[0]->GetPrevious();
        e.UnlinkObject(f.texts[0]);
        e.UnlinkObject(f.rect);
        // The two were not neighbours, since text1 and text2 lay between them, so they are linked
        // to each other by hand in both directions before the group takes the first as the head of
        // its children.
        f.texts[0]->SetNext(f.rect);
        f.rect->SetPrevious(f.texts[0]);
        g->SetFirstChild(f.texts[0]);
        e.InsertObjectAfter(g, before);
        e.Undo().AddCommand(new UndoGroupObjectCmd(g));
        return g;
    };
    CountedGroup* g = group();
    const std::string grouped = Chain(e.PageFirst());
    // The 24 characters reach just past the group to text1. The space before the closing bracket
    // is the one Chain puts after every name.
    ASSERT_EQ(grouped.substr(0, 24), "group(text0 rect ) text1");
    e.UndoRedo(true);
    EXPECT_EQ(Chain(e.PageFirst()), page);
    EXPECT_TRUE(f.texts[0]->fSelected && f.rect->fSelected) << "the children are selected";
    EXPECT_EQ(f.texts[0]->GetParent(), nullptr);
    e.UndoRedo(false);
    EXPECT_EQ(Chain(e.PageFirst()), grouped);
    EXPECT_EQ(f.rect->GetNext(), nullptr) << "the last child ends the chain";
    EXPECT_EQ(f.texts[0]->GetPrevious(), nullptr);
    EXPECT_EQ(f.rect->GetParent(), g);
    EXPECT_FALSE(f.texts[0]->fSelected || f.rect->fSelected);

    // Ungrouped: the children take the group's place; undo regroups them in order.
    e.Undo().BeginGroup(kUngroupUndoAction);
    e.Undo().AddCommand(new UndoObjOrder(e));
    // Recorded while the group still has its place and its children; the steps after it take both
    // away.
    e.Undo().AddCommand(new UndoUngroupObjectCmd(g));
    LayoutObject* before = g->GetPrevious();
    e.UnlinkObject(g);
    LayoutObject* first = g->GetFirstChild();
    LayoutObject* last = g->GetLastChild();
    // Only the parent is cleared. The links between the children stay, so the run from first to
    // last can be inserted as one piece.
    for (LayoutObject* c = first; c; c = c->GetNext())
        c->SetParent(nullptr);
    e.InsertChainAfter(first, last, before);
    const std::string ungrouped = Chain(e.PageFirst());
    // Rect now follows text0 directly, where the page first had text1 and text2 in between.
    // Ungrouping alone does not restore the first order; undoing the grouping does.
    ASSERT_EQ(ungrouped.substr(0, 44), "text0 rect text1 text2 field var grid pictur");
    e.UndoRedo(true);
    EXPECT_EQ(Chain(e.PageFirst()), grouped);
    EXPECT_EQ(f.rect->GetNext(), nullptr);
    EXPECT_EQ(f.rect->GetParent(), g);
    e.UndoRedo(false);
    EXPECT_EQ(Chain(e.PageFirst()), ungrouped);
    EXPECT_TRUE(f.texts[0]->fSelected && f.rect->fSelected) << "ungrouped again: the children selected";
    EXPECT_EQ(gGroupsFreed, 0);
    // A new action drops the redo side; the ungrouped group goes with the undo step
    // when the editor goes. Undone and rolled back instead: freed at once.
    e.UndoRedo(true);
    EXPECT_EQ(Chain(e.PageFirst()), grouped);
    e.UndoRedo(true);
    EXPECT_EQ(Chain(e.PageFirst()), page) << "the grouping undone";
    // After two undos the redo side holds both the ungrouping and the grouping, and both refer to
    // the same group. The count must rise by one, not two.
    e.Undo().BeginGroup(-1);
    EXPECT_EQ(gGroupsFreed, 1) << "the group held by the dropped redo";
    EXPECT_EQ(Chain(e.PageFirst()), page) << "its children stay";
    group();
    // With false no redo step is kept, so nothing holds the second group any longer and it is
    // freed during the call.
    e.Undo().Undo(e, false);
    EXPECT_EQ(gGroupsFreed, 2) << "rolled back with nothing to redo it";
    EXPECT_EQ(Chain(e.PageFirst()), page);
}

} // namespace

namespace {

TEST_F(UndoCommandsTest, AChangedKindTakesTheObjectsPlaceAndSettingsAndUndoGivesTheOldOneBack)
{
    struct Row {
        const char* what;
        // Prepares the given form and returns the object to change. Some rows add an object or
        // group a few first, so it must run before any state is noted for comparison.
        std::function<LayoutObject*(Form&)> object;
        int16_t kind;    // the kind named
        bool accepted;
    };
    const Row rows[] = {
        { "a rectangle becomes an oval", [](Form& f) -> LayoutObject* { return f.rect; }, 3, true },
        { "a rectangle becomes a button grid", [](Form& f) -> LayoutObject* { return f.rect; }, 9, true },
        { "a text becomes a group box", [](Form& f) -> LayoutObject* { return f.texts[1]; }, 8, true },
        { "a field becomes a variable", [](Form& f) -> LayoutObject* { return f.field; }, 13, true },
        { "a button becomes a check box", [](Form& f) -> LayoutObject* { return f.var; }, 16, true },
        { "a scrollable area becomes a list box", [](Form& f) -> LayoutObject* {
             LayoutObject* area = NewObjectOfKind(f.e, 26);
             area->InitDefaults();
             area->fBounds = { 570, 10, 650, 200 };
             Name(area, "area");
             f.Add(area);
             return area;
         }, 37, true },
        { "a text first in its group becomes a group box", [](Form& f) -> LayoutObject* {
             // GroupSelection records an undo step of its own. The test undoes one step only, so
             // the grouping stays in place beneath the change of kind.
             f.Select({ f.texts[0], f.rect });
             EXPECT_TRUE(f.e->GroupSelection());
             return f.texts[0];
         }, 8, true },
        { "a text amid its group becomes a group box", [](Form& f) -> LayoutObject* {
             f.Select({ f.texts[0], f.texts[1], f.rect });
             EXPECT_TRUE(f.e->GroupSelection());
             return f.texts[1];
         }, 8, true },
        { "a rectangle last in its group becomes an oval", [](Form& f) -> LayoutObject* {
             f.Select({ f.texts[0], f.rect });
             EXPECT_TRUE(f.e->GroupSelection());
             return f.rect;
         }, 3, true },
        { "a rectangle is no line", [](Form& f) -> LayoutObject* { return f.rect; }, 4, false },
        { "a field is no text", [](Form& f) -> LayoutObject* { return f.field; }, 7, false },
        { "the same kind changes nothing", [](Form& f) -> LayoutObject* { return f.rect; }, 1, false },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Form f;
        LayoutObject* old = r.object(f);
        const int16_t oldKind = old->GetClassKind();
        const TbRect bounds = old->Bounds();
        const int16_t method = old->GetMethodNumber();
        const std::string chainBefore = Chain(f.e->PageFirst());
        LayoutObject* group = old->GetParent();
        // The change is asked for by the kind's name, not its number. The name comes from the
        // resource file opened in SetUp, so an empty one points to the resources and not to the
        // change.
        const std::string name = ClassKindName(r.kind);
        ASSERT_FALSE(name.empty()) << "the shipped kind names name kind " << r.kind;
        f.Select({ old });
        const Bytes before = Written(*f.e);
        // Opens the undo group before the change. For this id it records only the stacking order,
        // as the table of ids above shows.
        RecordPropertyUndo(*f.e, 200, u"Type");
        LayoutObject* made = f.e->ChangeObjectKind(old, name);
        // A refused change returns null and must leave the written form untouched. That also holds
        // when the object already has the kind asked for.
        if (!r.accepted) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(Written(*f.e), before);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetClassKind(), r.kind);
        EXPECT_EQ(Chain(f.e->PageFirst()), chainBefore) << "in the old one's place, with its name";
        // Only the top left corner has to be kept; the new kind may have a size of its own.
        EXPECT_EQ(made->Bounds().left, bounds.left);
        EXPECT_EQ(made->Bounds().top, bounds.top);
        EXPECT_TRUE(made->fSelected);
        EXPECT_EQ(made->GetParent(), group) << "in the old one's group";
        if (group) {
            // Finds the last child by walking the chain and compares it with the one the group
            // reports. An end still pointing at the replaced object would show here, most of all
            // for the rectangle last in its group.
            LayoutObject* last = group->GetFirstChild();
            while (last && last->GetNext())
                last = last->GetNext();
            EXPECT_EQ(group->GetLastChild(), last) << "the group's ends follow";
        }
        EXPECT_EQ(made->GetMethodNumber(), method) << "an editable object takes the method over";
        // The cast of old requires that a row ending in a text object also began with one, as the
        // group box rows do. The old object can still be read because the undo step holds it.
        if (auto* box = dynamic_cast<TextObject*>(made)) {
            EXPECT_EQ(box->Text(), static_cast<TextObject*>(old)->Text());
        }
        const Bytes after = Written(*f.e);
        EXPECT_NE(after, before);
        f.e->Undo().Undo(*f.e, true);
        EXPECT_EQ(Written(*f.e), before);
        EXPECT_EQ(f.e->PageFirst() ? Chain(f.e->PageFirst()) : "", chainBefore);
        // Undo has to return the very same object and not a copy, with its kind and its parent as
        // they were.
        EXPECT_EQ(old->GetClassKind(), oldKind);
        EXPECT_EQ(old->GetParent(), group);
        f.e->Undo().Redo(*f.e);
        EXPECT_EQ(Written(*f.e), after);
        EXPECT_EQ(Chain(f.e->PageFirst()), chainBefore);
    }
}

} // namespace

namespace {

TEST_F(UndoCommandsTest, GroupedArrayAreasShareTheRightmostScrollBarThroughUndoAndRedo)
{
    Form f;
    // Adds an array area 80 wide at the given left edge: 10 gives 10 to 90 and 100 gives 100 to
    // 180. The second is therefore the rightmost and the one that keeps its scroll bar.
    auto area = [&](int16_t left, const char* name) {
        auto* v = new VarObject(f.e);
        v->InitDefaults();
        v->SetDataType(6, true);
        v->fBounds = { 400, left, 480, int16_t(left + 80) };
        Name(v, name);
        f.Add(v);
        return v;
    };
    VarObject* left = area(10, "left");
    VarObject* right = area(100, "right");
    ASSERT_EQ(left->fSubKind, 6) << "an array area";
    struct Step {
        const char* what;
        std::function<void()> act;
        // The values expected in fHideScrollBar after the step: 1 and 0 while the two are grouped,
        // 0 and 0 while they are not.
        uint8_t leftHidden, rightHidden;
    };
    // The steps share one form and each starts where the one before ended, so their order can't be
    // changed.
    const Step steps[] = {
        { "grouped", [&] { f.Select({ left, right }); ASSERT_TRUE(f.e->GroupSelection()); }, 1, 0 },
        { "the grouping undone", [&] { f.e->Undo().Undo(*f.e, true); }, 0, 0 },
        { "and redone", [&] { f.e->Undo().Redo(*f.e); }, 1, 0 },
        { "ungrouped", [&] {
             // The group is reached through its child, which works only because the step before
             // put the two back into it.
             f.Select({ left->GetParent() });
             ASSERT_TRUE(f.e->UngroupSelection());
         }, 0, 0 },
        { "the ungrouping undone", [&] { f.e->Undo().Undo(*f.e, true); }, 1, 0 },
        { "and redone", [&] { f.e->Undo().Redo(*f.e); }, 0, 0 },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(left->fHideScrollBar, s.leftHidden);
        EXPECT_EQ(right->fHideScrollBar, s.rightHidden);
    }
}

} // namespace
