// The dialogs that edit the selected variables (numbered names in reading order,
// default values one per line) through the shipped forms, and the deletion of object
// methods: only those of variables, fields and list box columns, also inside groups,
// as one undo step.
#include "tests/design/formeditor/EditingPage.h"

#include "design/explorer/DesignServices.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/PropsDialog.h"
#include "framework/windows/VCommand.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "forms/runtime/ProgramForms.h"
#include "app/ProgramMain.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/FormRef.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace editingpage;

class ObjectDialogsTest : public EditingTest {};

// The name travels as a length-prefixed string: byte 0 holds the count and up to 31 characters
// follow, which is why the buffer is 32 bytes. It is zeroed first, so a buffer left untouched
// reads as an empty name.
std::string VariableOf(const VarObject* v)
{
    uint8_t name[32] = { 0 };
    v->GetVariableName(name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// The name must not exceed 31 characters. Nothing here checks the length, and a longer name would
// be copied past the end of the 32-byte buffer.
void SetVariable(VarObject* v, const std::string& name)
{
    uint8_t n[32] = { uint8_t(name.size()) };
    std::memcpy(n + 1, name.data(), name.size());
    v->SetVariableName(n);
}

TEST_F(ObjectDialogsTest, VariablesAreNumberedInReadingOrder)
{
    Page page;
    // Bounds are given as top, left, bottom, right. a and b share top 10, so b at left 20 comes
    // before a at left 50, and c at top 40 comes last. The objects are added in another order, so
    // numbering by insertion would fail the test.
    auto* a = page.Add<VarObject>("a", { 10, 50, 30, 90 }, true);
    auto* b = page.Add<VarObject>("b", { 10, 20, 30, 40 }, true);
    auto* c = page.Add<VarObject>("c", { 40, 0, 60, 40 }, true);
    // The text is selected too and lies above the variables. It must not use up a number: b still
    // gets the first one, 5.
    page.Add<TextObject>("t", { 0, 0, 8, 8 }, true);
    SetVariable(a, "a");
    SetVariable(b, "b");
    // Thirty characters plus the two digits of 25 would make 32, one more than a name can hold.
    // The name gives way and not the number: 29 letters and "25" make exactly 31.
    SetVariable(c, std::string(30, 'c'));
    // The answer is queued before the call because the dialog runs inside NumberVariables. The
    // numbers start at 5 and step by 10, which gives 5, 15 and 25.
    DialogScript().Push(DialogScriptStep::Form("Increm_Var", { { "vFirst", "5" }, { "vInc", "10" } }));
    ASSERT_TRUE(page.editor->NumberVariables());
    EXPECT_EQ(VariableOf(b), "b5");
    EXPECT_EQ(VariableOf(a), "a15");
    EXPECT_EQ(VariableOf(c), std::string(29, 'c') + "25") << "the number stays whole within 31 characters";
    EXPECT_TRUE(page.editor->modified);

    // Cancelled: nothing changes; fewer than two variables: no dialog.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    // The result is true although the dialog was cancelled, so it does not tell whether names
    // changed. False is what comes back when the dialog was not run at all, as with the single
    // variable below.
    EXPECT_TRUE(page.editor->NumberVariables());
    EXPECT_EQ(VariableOf(b), "b5");
    page.Select("b");
    // The counter is compared before and after, because a false result alone would not prove that
    // no dialog came up.
    const int32_t run = DialogScript().DialogsRun();
    EXPECT_FALSE(page.editor->NumberVariables());
    EXPECT_EQ(DialogScript().DialogsRun(), run);
}

TEST_F(ObjectDialogsTest, DefaultValuesAreOnePerLineAndAnEmptyTextRemovesThem)
{
    Page page;
    auto* v = page.Add<VarObject>("v", { 0, 0, 20, 80 }, true);
    DialogScript().Push(DialogScriptStep::Form("Dflt Strings", { { "vTexte", "x\ry" } }));
    ASSERT_TRUE(page.editor->EditDefaultStrings());
    Handle h = v->DefaultStrings();
    ASSERT_NE(h, nullptr);
    const std::string bytes(*h, size_t(TbHandleGetSize(h)));
    // The stored form is the four letters STR#, a two-byte count with the high byte first (00 02),
    // then each line with a length byte in front: 4 + 2 + 2 + 2 = 10 bytes. The length is passed
    // to the string explicitly because the literal contains a zero byte, at which it would
    // otherwise end.
    EXPECT_EQ(bytes, std::string("STR#\0\x02\x01x\x01y", 10));
    // The dialog opens with the values as lines; a line over 255 characters is cut.
    DialogScript().Push(DialogScriptStep::Form("Dflt Strings", { { "vTexte", std::string(300, 'z') } }));
    ASSERT_TRUE(page.editor->EditDefaultStrings());
    // LastFormVariables holds what the dialog showed when it opened, not what was answered. So
    // this checks the values stored by the first round, while the next line checks the 300 letters
    // just entered, cut to the 255 that a length byte can express.
    EXPECT_EQ(DialogScript().LastFormVariables().at("vTexte"), "x\ry");
    EXPECT_EQ(DefaultStringsText(v->DefaultStrings()), std::string(255, 'z'));
    DialogScript().Push(DialogScriptStep::Form("Dflt Strings", { { "vTexte", "" } }));
    ASSERT_TRUE(page.editor->EditDefaultStrings());
    // An empty text leaves no handle at all, not a list with a count of zero. Code that reads
    // default values has to expect null here.
    EXPECT_EQ(v->DefaultStrings(), nullptr);
    // Damaged values read as none.
    Handle damaged = TbHandleNew(5);
    // Five bytes hold the STR# tag and just one byte of the two-byte count. Reading must go by the
    // handle's size, or it would take the count from beyond the block.
    std::memcpy(*damaged, "STR#\x01", 5);
    EXPECT_EQ(DefaultStringsText(damaged), "");
    TbHandleDispose(damaged);
}

TEST_F(ObjectDialogsTest, ClearingMethodsTakesThoseOfVariablesAndFieldsAlsoInGroups)
{
    Page page;
    LayoutEditor& e = *page.editor;
    auto* field = page.Add<FieldObject>("f", { 0, 0, 20, 80 }, true);
    auto* text = page.Add<TextObject>("t", { 30, 0, 50, 80 }, true);
    auto* group = page.Add<GroupObject>("g", { 60, 0, 100, 80 }, true);
    // The variable is created by hand because page.Add would put it on the page itself, while here
    // it has to be reachable through the group only. Its bounds and selection flag therefore have
    // to be set here as well.
    auto* inner = new VarObject(&e);
    inner->fBounds = { 60, 0, 80, 80 };
    inner->fSelected = 1;
    group->AppendChild(inner);
    field->SetMethodNumber(7);
    inner->SetMethodNumber(9);
    ASSERT_TRUE(e.ClearObjectMethods(false));
    EXPECT_EQ(field->GetMethodNumber(), 0);
    EXPECT_EQ(inner->GetMethodNumber(), 0);
    EXPECT_EQ(text->GetMethodNumber(), 0);
    EXPECT_TRUE(e.modified);
    // Clearing only sets the objects' method numbers to 0. Because the method resources are not
    // yet listed for deletion, the undo below can bring back numbers 7 and 9 that still mean
    // something.
    EXPECT_TRUE(e.deletedMethods.empty()) << "the resources wait for the save or the editor's end";
    // True undoes and false redoes. A single call has to restore both the field on the page and
    // the variable inside the group, which shows that they were recorded as one step.
    e.UndoRedo(true);
    EXPECT_EQ(field->GetMethodNumber(), 7);
    EXPECT_EQ(inner->GetMethodNumber(), 9);
    // Nothing with a method selected: nothing recorded.
    page.Select("t");
    // The child's own flag is cleared too, because a selected object inside a group is taken on
    // its own account, as the first half of the test shows. Left set, it would make the next call
    // return true.
    inner->fSelected = 0;
    EXPECT_FALSE(e.ClearObjectMethods(false));
    EXPECT_EQ(field->GetMethodNumber(), 7);
}

// One entry setting of several objects: the filter picks the kinds, 305 stores the
// negation, objects already holding the value are left out, one undo step takes all.
TEST_F(ObjectDialogsTest, AnEntrySettingGoesToTheFilteredObjectsAsOneUndoStep)
{
    struct Case {
        int16_t code;
        int32_t value;
        int16_t filter;
        bool variableChanged, fieldChanged;
    };
    // Each value has to differ from what a newly made object holds, since an object that already
    // has the value is left out and the call would then return false. For 305 the value 1 is
    // stored as 0.
    const Case cases[] = {
        { 308, 0, 0, true, false },   // variables only
        { 308, 0, 1, false, true },   // fields only
        { 309, 0, 2, true, true },    // both
        { 310, 1, 7, true, true },    // every editable object
        { 305, 1, 2, true, true },    // flag E set to the negation
        { 1, 3, 2, true, false },     // the sub-type: variables only have one
    };
    for (const Case& c : cases) {
        // Every case gets a fresh page, so that the settings start from their defaults and the
        // undo list holds nothing from the case before.
        Page page;
        LayoutEditor& e = *page.editor;
        auto* v = page.Add<VarObject>("v", { 0, 0, 20, 80 }, true);
        auto* f = page.Add<FieldObject>("f", { 30, 0, 50, 80 }, true);
        auto* group = page.Add<GroupObject>("g", { 60, 0, 100, 80 }, true);
        auto* inner = new VarObject(&e);
        inner->fBounds = { 60, 0, 80, 80 };
        inner->fSelected = 1;
        group->AppendChild(inner);
        // Reads back the member that belongs to the case's code. A field has no sub-type, so code
        // 1 gives -1 for it both before and after, and the comparison for an unchanged field still
        // works.
        auto setting = [&](const EditableObject* o) -> int32_t {
            switch (c.code) {
            case 1: return dynamic_cast<const VarObject*>(o) ? static_cast<const VarObject*>(o)->fSubSubtype : -1;
            case 305: return o->fEntryE;
            case 308: return o->fEntryB;
            case 309: return o->fEntryA;
            default: return o->fEntryC;
            }
        };
        const int32_t vBefore = setting(v), fBefore = setting(f);
        const bool any = c.variableChanged || c.fieldChanged;
        // The call returns whether at least one object changed. This is an assertion that ends the
        // test, because the undo further down needs a recorded step to take back.
        ASSERT_EQ(e.SetEditableProperty(c.code, c.value, true, c.filter), any) << c.code << "/" << c.filter;
        const int32_t expected = c.code == 305 ? (c.value ? 0 : 1) : c.value;
        EXPECT_EQ(setting(v), c.variableChanged ? expected : vBefore) << c.code << "/" << c.filter;
        EXPECT_EQ(setting(f), c.fieldChanged ? expected : fBefore) << c.code << "/" << c.filter;
        // When the filter leaves variables out, the inner one is compared with v. Both are new
        // variables with equal defaults, so they must still agree.
        EXPECT_EQ(setting(inner), c.variableChanged ? expected : setting(v)) << "grouped objects are taken too";
        EXPECT_TRUE(e.modified);
        // The same value again changes nothing and records nothing.
        EXPECT_FALSE(e.SetEditableProperty(c.code, c.value, true, c.filter));
        // The repeated call above must not have left a step of its own. If it had, this one undo
        // would take back the empty step and the settings would keep their new values.
        e.UndoRedo(true);
        EXPECT_EQ(setting(v), vBefore) << "one undo step brings every object back";
        EXPECT_EQ(setting(f), fBefore);
        EXPECT_EQ(setting(inner), vBefore);
    }
}

TEST_F(ObjectDialogsTest, TheDataTypeOfVariablesIsOneUndoStep)
{
    Page page;
    LayoutEditor& e = *page.editor;
    auto* a = page.Add<VarObject>("a", { 0, 0, 20, 80 }, true);
    auto* b = page.Add<VarObject>("b", { 30, 0, 50, 80 }, true);
    // One saved value serves for both variables, since they are created alike and neither has been
    // given a type yet.
    const int32_t before = a->fSubKind;
    ASSERT_TRUE(e.SetEditableProperty(0, 2, true, 0));
    EXPECT_EQ(a->fSubKind, 2);
    EXPECT_EQ(b->fSubKind, 2);
    e.UndoRedo(true);
    EXPECT_EQ(a->fSubKind, before);
    EXPECT_EQ(b->fSubKind, before);
    e.UndoRedo(false);
    EXPECT_EQ(a->fSubKind, 2) << "redo sets it again";
    // A locked editor changes nothing.
    e.editable = false;
    // The value 4 differs from the 2 now stored, so the false result comes from the lock and not
    // from the rule that an equal value changes nothing.
    EXPECT_FALSE(e.SetEditableProperty(0, 4, true, 0));
    EXPECT_EQ(a->fSubKind, 2);
}

// Form > Form Method... opens the method of the form's entry in its table's list; a form
// its table does not list beeps and opens nothing.
// Object > Edit Object Methods on one object: a missing method is made as empty code
// under a new number (one undo step takes the number back), an existing one opens as it
// is, outside any internal dialog's modes; a locked form, an object without methods or a
// code editor that does not open beeps and leaves nothing made.
TEST_F(ObjectDialogsTest, AnObjectsMethodOpensUnderItsNameAndIsMadeWhenMissing)
{
    // The resource manager must be running before a resource file can be created, and the file is
    // made current so that the methods created below are stored in it. The end of the test goes
    // the other way round: first the file is closed, then the manager is shut down.
    InitPseudoResManager();
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Base.7QR").string();
    const int16_t structure = PseudoCreateResFileByPath(path.c_str(), MakeOSType('B', 'A', 'S', '5'), MakeOSType('7', 'Q', '0', '6'));
    ASSERT_GT(structure, 0);
    PseudoUseResFile(structure);
    std::vector<TableEntry>& tables = TableEntries();
    // The table list is shared by the whole program. It is copied here and put back at the end, so
    // that later tests do not see the one-table structure built for this one.
    const std::vector<TableEntry> kept = tables;
    tables.assign(1, TableEntry {});
    tables[0].fieldArray = NewFieldArray(1, { FieldDesc { kFieldAlpha } });
    // The descriptor begins with the field's name as a length-prefixed string: the octal escape is
    // the length 6, followed by six letters, 7 bytes in all.
    std::memcpy(FieldDescriptorAt(tables[0].fieldArray, 1), "\006Amount", 7);
    struct Open {
        DesignCodeKind kind;
        int16_t number;
        std::string name;
        bool modes;
    };
    std::vector<Open> opened;
    // The replacement code editor captures this flag by reference, so setting it later in the test
    // makes the same replacement start to refuse.
    bool refuse = false;
    const auto keptOpen = TheDesignServices().OpenCodeEditor;
    TheDesignServices().OpenCodeEditor = [&](DesignCodeKind kind, int16_t number, const std::string& name,
                                             const std::string&) {
        const LanguageProcessState& p = CurrentLanguageProcess();
        // The modes are noted while the call is running. They are switched back on before the
        // command returns, so looking at them afterwards could not show that they were off in
        // between.
        opened.push_back({ kind, number, name, p.internalDialogs || p.dialogSetCurrent || p.dialogForceSwitch });
        return !refuse;
    };
    LanguageProcessState& process = CurrentLanguageProcess();
    process.internalDialogs = process.dialogSetCurrent = true;
    {
        // The inner block makes the page and its editor go away before the resource file is closed
        // and the table list is restored, both of which the editor works with.
        Page page;
        page.editor->SetTable(1);
        auto* v = page.Add<VarObject>("vTotal", { 10, 10, 30, 100 }, true);
        EXPECT_TRUE(page.editor->DoEditingCommand(288, 26));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].kind, DesignCodeKind::ObjectMethod);
        LayoutPropertyValue variable;
        ASSERT_TRUE(page.editor->ReadPropertyValue(v, 241, &variable));
        EXPECT_EQ(opened[0].name, std::string(variable.text.begin(), variable.text.end())) << "the variable's name";
        EXPECT_FALSE(opened[0].modes) << "the internal dialogs' modes are off while the method opens";
        EXPECT_TRUE(process.internalDialogs && process.dialogSetCurrent) << "and back afterwards";
        const int16_t made = v->GetMethodNumber();
        ASSERT_NE(made, 0);
        EXPECT_EQ(opened[0].number, made);
        Handle code = PseudoGet1Resource(kMethodType, made);
        ASSERT_NE(code, nullptr) << "the new method's code is stored";
        MethodCode parsed;
        // Even an empty method has to be well-formed code: the parser must accept the stored
        // bytes. The parsed result has its own storage and is disposed of separately from the
        // resource handle.
        EXPECT_EQ(ParseMethodCode(*code, TbHandleGetSize(code), &parsed), noErr);
        DisposeMethodCode(&parsed);
        EXPECT_TRUE(page.editor->modified);
        page.editor->Undo().Undo(*page.editor, true);
        EXPECT_EQ(v->GetMethodNumber(), 0) << "one undo step";
        page.editor->Undo().Redo(*page.editor);
        // Redo gives back the same number instead of making a second method, so the number in the
        // undo step keeps pointing at the code stored the first time.
        EXPECT_EQ(v->GetMethodNumber(), made);

        // Opened again, it is the same method; nothing new is made or recorded.
        const int16_t codes = PseudoCount1Resources(kMethodType, true);
        // The undo list is emptied first, so that CanUndo returning false below proves that
        // opening an existing method records nothing. The resource count taken before it does the
        // same for the stored code.
        page.editor->Undo().Clear();
        page.editor->EditObjectMethod(v);
        EXPECT_EQ(opened.back().number, made);
        EXPECT_EQ(PseudoCount1Resources(kMethodType, true), codes);
        EXPECT_FALSE(page.editor->Undo().CanUndo());

        // A field's method is shown under its field's name.
        auto* f = page.Add<FieldObject>("f", { 40, 10, 60, 100 });
        // Table 1 and field 1 lead to the descriptor named above, which is where the title Amount
        // comes from. The field has no method yet, so opening it also stores new code; the count
        // check at the end allows for that one.
        f->fTableNumber = 1;
        f->fFieldNumber = 1;
        page.editor->EditObjectMethod(f);
        EXPECT_EQ(opened.back().name, "Amount");

        // Refusals: a text, a locked form without a method, a code editor that fails.
        const size_t before = opened.size();
        // Three refusals follow, each adding one beep: the text, the variable in the locked form,
        // and the variable whose code editor fails. The first two must not reach the code editor,
        // so the number of recorded calls stays the same for them.
        const int32_t beeps = page.editor->beeps;
        auto* t = page.Add<TextObject>("t", { 70, 10, 90, 100 });
        page.editor->EditObjectMethod(t);
        auto* w = page.Add<VarObject>("w", { 100, 10, 120, 100 });
        page.editor->editable = false;
        page.editor->EditObjectMethod(w);
        EXPECT_EQ(opened.size(), before);
        page.editor->editable = true;
        refuse = true;
        page.editor->EditObjectMethod(w);
        // This time the code editor is called, after the method has been made, because it needs a
        // number to open. When it refuses, both the number on the object and the stored code have
        // to be taken back.
        EXPECT_EQ(opened.size(), before + 1);
        EXPECT_EQ(w->GetMethodNumber(), 0);
        EXPECT_EQ(PseudoCount1Resources(kMethodType, true), codes + 1) << "the field's code stays, the refused one goes";
        EXPECT_EQ(page.editor->beeps, beeps + 3);
    }
    process.internalDialogs = process.dialogSetCurrent = false;
    // The replacement refers to local variables of this test, so it has to be taken out before
    // they go out of scope.
    TheDesignServices().OpenCodeEditor = keptOpen;
    // The field array is released before the saved list is assigned, because that assignment drops
    // the only entry through which the array can be reached.
    DisposeFieldArray(tables[0].fieldArray);
    tables = kept;
    PseudoCloseResFile(structure, false);
    DisposePseudoResManager();
}

// The property list's method and set-up rows open nothing inside the list's handling:
// the action waits for the editor's next idle moment, runs once and is gone.
TEST_F(ObjectDialogsTest, AMethodAskedForFromThePropertyListOpensAtTheEditorsNextIdle)
{
    InitPseudoResManager();
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Base.7QR").string();
    const int16_t structure = PseudoCreateResFileByPath(path.c_str(), MakeOSType('B', 'A', 'S', '5'), MakeOSType('7', 'Q', '0', '6'));
    ASSERT_GT(structure, 0);
    PseudoUseResFile(structure);
    std::vector<int16_t> opened;
    const auto keptOpen = TheDesignServices().OpenCodeEditor;
    TheDesignServices().OpenCodeEditor = [&](DesignCodeKind, int16_t number, const std::string&, const std::string&) {
        opened.push_back(number);
        return true;
    };
    {
        Page page;
        // This is a reference to the page's own pointer and not a copy, because the area callback
        // is handed the address of that pointer.
        LayoutEditor*& e = page.editor;
        auto* v = page.Add<VarObject>("vTotal", { 10, 10, 30, 100 }, true);
        auto idle = [&] {
            FormAreaEvent event;
            event.code = kAreaIdle;
            EditorAreaCallback(&e, event);
        };
        // The count of opened methods is a running total over all cases, whereas the beeps are
        // counted per case. That is why the set-up row expects 2: it opens no method and the two
        // earlier ones still count.
        struct Case {
            const char* what;
            int32_t property;
            int32_t pending;
            size_t opened;    // after the idle
            int32_t beeps;    // added by the idle
        };
        const Case cases[] = {
            { "the method row", kMethodButtonProperty, kPendingEditMethods, 1, 0 },
            { "the method row again: the same method", kMethodButtonProperty, kPendingEditMethods, 2, 0 },
            { "the variables' set-up row: their default values", kVariableSetUpProperty, kPendingVariableSetUp, 2, 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            VCommand command(c.property);
            command.SetLong(nullptr, 1, false);
            const size_t before = opened.size();
            // The call returns false because it only notes the action in pendingAction. The object
            // is still unchanged when control goes back to the property list.
            EXPECT_FALSE(e->ApplyProperty(c.property, command, nullptr)) << "nothing changed yet";
            EXPECT_EQ(e->pendingAction, c.pending);
            EXPECT_EQ(opened.size(), before) << "nothing opened inside the list";
            const int32_t beeps = e->beeps;
            // Only the set-up row brings up a dialog. Its answer has to be queued before the idle
            // event, since the dialog runs inside that event.
            if (c.property == kVariableSetUpProperty)
                DialogScript().Push(DialogScriptStep::Form("Dflt Strings", { { "vTexte", "a\rb" } }));
            idle();
            EXPECT_EQ(e->pendingAction, 0);
            EXPECT_EQ(opened.size(), c.opened);
            EXPECT_EQ(e->beeps, beeps + c.beeps);
            // A second idle event shows that the action was cleared when it ran; otherwise the
            // method would open again at every idle moment.
            idle();
            EXPECT_EQ(opened.size(), c.opened) << "run once";
        }
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[0], v->GetMethodNumber()) << "the method made for the variable";
        // The first request makes the method, and the second finds it on the variable and opens
        // the same number.
        EXPECT_EQ(opened[1], opened[0]);
        EXPECT_EQ(DefaultStringsText(v->DefaultStrings()), "a\rb") << "the set-up ran the default values' dialog";
        // Nothing selected: nothing is left to run.
        v->fSelected = 0;
        VCommand command(kMethodButtonProperty);
        e->ApplyProperty(kMethodButtonProperty, command, nullptr);
        // With no object to act on, the request must not stay pending, or it would run at a later
        // idle moment on whatever is selected by then.
        EXPECT_EQ(e->pendingAction, 0);
    }
    TheDesignServices().OpenCodeEditor = keptOpen;
    PseudoCloseResFile(structure, false);
    DisposePseudoResManager();
}

TEST_F(ObjectDialogsTest, TheFormMenuOpensTheFormsMethodFromItsTablesList)
{
    std::vector<TableEntry>& tables = TableEntries();
    const std::vector<TableEntry> kept = tables;
    std::vector<Handle>& lists = TheDatabaseContext().formLists;
    const std::vector<Handle> keptLists = lists;
    tables.assign(1, TableEntry {});
    tables[0].fieldArray = NewFieldArray(1, { FieldDesc { kFieldAlpha } });
    // The list is built by hand: a head that starts with the two-byte entry count, followed by one
    // entry. Zeroed memory leaves every part that is not filled in below at 0.
    Handle list = TbHandleNewZeroed(kFormListHead + kFormListEntrySize);
    const int16_t count = 1, id = 7, method = 55;
    std::memcpy(*list, &count, 2);
    uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
    // The entry starts with the form's name, a length byte of 5 and then the letters. The form's
    // number and its method's number follow at their own offsets; the number 7 is what the
    // editor's formNumber is matched against.
    entry[0] = 5;
    std::memcpy(entry + 1, "Input", 5);
    std::memcpy(entry + kFormEntryIdOffset, &id, 2);
    std::memcpy(entry + kFormEntryMethodOffset, &method, 2);
    lists.assign(1, list);
    const auto keptList = TheFormResourceServices().TableFormList;
    TheFormResourceServices().TableFormList = [list](int16_t table) { return table == 1 ? list : nullptr; };
    const auto keptOpen = TheDesignServices().OpenCodeEditor;
    std::vector<std::pair<DesignCodeKind, int16_t>> opened;
    // Starts as true, so that finding it false later also proves that the replacement was really
    // called.
    bool modes = true;
    TheDesignServices().OpenCodeEditor = [&](DesignCodeKind kind, int16_t number, const std::string&, const std::string&) {
        opened.emplace_back(kind, number);
        modes = CurrentLanguageProcess().internalDialogs || CurrentLanguageProcess().dialogForceSwitch;
        return true;
    };
    {
        Page page;
        page.editor->SetTable(1);
        page.editor->formNumber = 7;
        CurrentLanguageProcess().internalDialogs = CurrentLanguageProcess().dialogForceSwitch = true;
        EXPECT_TRUE(page.editor->DoEditingCommand(289, 3));
        EXPECT_FALSE(modes) << "the internal dialogs' modes are off while the method opens";
        // The modes have to be back on once the command returns. They are then switched off by
        // hand, because this state is shared with other tests.
        EXPECT_TRUE(CurrentLanguageProcess().internalDialogs && CurrentLanguageProcess().dialogForceSwitch);
        CurrentLanguageProcess().internalDialogs = CurrentLanguageProcess().dialogForceSwitch = false;
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, DesignCodeKind::FormMethod);
        EXPECT_EQ(opened[0].second, method);
        EXPECT_EQ(page.editor->beeps, 0);
        // The list has an entry for form 7 only. With 8 the look-up finds nothing, so no method is
        // opened and one beep is added to the count of 0 checked just before.
        page.editor->formNumber = 8;
        EXPECT_FALSE(page.editor->EditFormMethod());
        EXPECT_EQ(opened.size(), 1u) << "a form the table does not list opens nothing";
        EXPECT_EQ(page.editor->beeps, 1);
    }
    TheDesignServices().OpenCodeEditor = keptOpen;
    TheFormResourceServices().TableFormList = keptList;
    TbHandleDispose(list);
    lists = keptLists;
    // The array made for this test is released while the table list still refers to it; the next
    // line replaces that list with the saved one.
    DisposeFieldArray(tables[0].fieldArray);
    tables = kept;
}

// Property 253 packs a shortcut into one number: the key code in the top byte, the character in
// the next and the modifiers in the low 16 bits. Code 0x20 with 'k' (0x6B) and Command (256) gives
// 0x206B0100. The other modifiers are 512 for Shift, 2048 for Option and 4096 for Control.
int32_t ShortcutOf(VarObject* v)
{
    LayoutPropertyValue value;
    v->GetProperty(253, &value);
    return value.number;
}

TEST_F(ObjectDialogsTest, TheShortcutDialogTakesOneVariablesKeyAndModifiers)
{
    // Key code 0x20, character 'k', Command.
    const int32_t start = 0x20 << 24 | 'k' << 16 | 256;
    struct Case {
        const char* what;
        std::vector<DialogScriptStep> steps;
        bool accepted;
        int32_t shortcut;
    };
    // Each step answers one showing of the dialog. Clear, the button b5, does not end the editing
    // but brings the dialog up again, so that case needs two steps. The key code survives only
    // while the key itself stays the same: with 'q' the top byte becomes 0.
    const std::vector<Case> cases = {
        { "Shift for Command, the key kept with its code",
          { DialogScriptStep::Form("GetKeys", { { "vKey", "k" }, { "mod1", "0" }, { "mod2", "1" } }) }, true,
          0x20 << 24 | 'k' << 16 | 512 },
        { "another key has no code of its own",
          { DialogScriptStep::Form("GetKeys", { { "vKey", "q" }, { "mod1", "1" }, { "mod3", "1" } }) }, true,
          'q' << 16 | 256 | 2048 },
        { "Clear, then a key with Control",
          { DialogScriptStep::Form("GetKeys", {}, "b5"), DialogScriptStep::Form("GetKeys", { { "vKey", "z" }, { "mod4", "1" } }) },
          true, 'z' << 16 | 4096 },
        { "cancelled", { DialogScriptStep::Cancel(DialogKind::Form) }, false, start },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the rounds recorded by the case before, so that the first round looked at below
        // belongs to this case.
        DialogScript().Reset();
        Page page;
        auto* a = page.Add<VarObject>("a", { 10, 10, 30, 90 }, true);
        LayoutPropertyValue value;
        value.number = start;
        bool refresh = false, redraw = false;
        // The starting shortcut is set on the object directly and not through the editor. The page
        // therefore still counts as unmodified, which the cancelled case relies on when it expects
        // modified to be false.
        a->SetProperty(253, value, &refresh, &redraw);
        for (const DialogScriptStep& step : c.steps)
            DialogScript().Push(step);
        EXPECT_EQ(page.editor->EditShortcutKey(), c.accepted);
        EXPECT_EQ(ShortcutOf(a), c.shortcut);
        EXPECT_EQ(page.editor->modified, c.accepted);
        ASSERT_FALSE(DialogScript().FormRounds().empty());
        const DialogVariables& shown = DialogScript().FormRounds().front();
        EXPECT_EQ(shown.at("vKey"), "k") << "the dialog opens on the variable's shortcut";
        EXPECT_EQ(shown.at("mod1"), "1");
        EXPECT_EQ(shown.at("mod2"), "0");
        if (c.steps.size() > 1) {
            EXPECT_EQ(DialogScript().FormRounds()[1].at("vKey"), "") << "Clear empties the dialog";
        }
    }
    // Two variables (or none): a beep and no dialog.
    DialogScript().Reset();
    Page page;
    page.Add<VarObject>("a", { 10, 10, 30, 90 }, true);
    page.Add<VarObject>("b", { 40, 10, 60, 90 }, true);
    EXPECT_FALSE(page.editor->EditShortcutKey());
    // Nothing is selected now. Together with the two variables before, this covers both sides of
    // the rule that exactly one variable must be selected.
    page.Select("");
    EXPECT_FALSE(page.editor->EditShortcutKey());
    EXPECT_EQ(DialogScript().DialogsRun(), 0);
}

TEST_F(ObjectDialogsTest, ObjectButtonGridSetsTheGridsColumnsAndRowsInOneUndoStep)
{
    Page page;
    auto* grid = page.Add<MatrixObject>("g", { 0, 0, 60, 60 }, true);
    grid->fColumns = 2;
    grid->fRows = 2;
    DialogScript().Push(DialogScriptStep::Form("Grid_Obj", { { "cols", "4" }, { "lines", "3" } }));
    // A menu command is one number with the menu in the high 16 bits and the item in the low 16,
    // here menu 288 and item 30.
    ASSERT_TRUE(page.editor->DoCommand(288 * 65536 + 30)) << "Object > Button Grid...";
    EXPECT_EQ(DialogScript().LastFormVariables().at("cols"), "2") << "the dialog opens with the grid's own";
    EXPECT_EQ(DialogScript().LastFormVariables().at("lines"), "2");
    EXPECT_EQ(grid->fColumns, 4);
    EXPECT_EQ(grid->fRows, 3);
    EXPECT_TRUE(page.editor->modified);
    page.editor->UndoRedo(true);
    EXPECT_EQ(grid->fColumns, 2) << "one undo puts both back";
    EXPECT_EQ(grid->fRows, 2);

    // One cell: refused with a beep, nothing changed.
    const int32_t beeps = page.editor->beeps;
    DialogScript().Push(DialogScriptStep::Form("Grid_Obj", { { "cols", "1" }, { "lines", "1" } }));
    EXPECT_FALSE(page.editor->EditButtonGrid());
    EXPECT_EQ(page.editor->beeps, beeps + 1);
    // The refused answer of one column and one row must leave the grid at the 2 by 2 that the undo
    // restored.
    EXPECT_EQ(grid->fColumns, 2);
    // Another object selected: no dialog.
    page.Add<TextObject>("t", { 70, 0, 80, 40 }, true);
    // The grid is still selected beside the new text, so the selection is no longer a single grid.
    // The call has to give up before it shows the dialog, which the unchanged counter proves.
    const int32_t run = DialogScript().DialogsRun();
    EXPECT_FALSE(page.editor->EditButtonGrid());
    EXPECT_EQ(DialogScript().DialogsRun(), run);
}

TEST_F(ObjectDialogsTest, ObjectGroupAndUngroupWithTheirUndoSteps)
{
    Page page;
    page.Add("a", { 10, 10, 30, 40 });
    page.Add("b", { 50, 60, 70, 90 }, true);
    page.Add("c", { 0, 0, 5, 5 });
    page.Add("d", { 100, 0, 120, 20 }, true);
    const int32_t group = 288 * 65536 + 13, ungroup = 288 * 65536 + 14;
    ASSERT_TRUE(page.editor->DoCommand(group));
    // The group stands where its first object was; its children are out of the page.
    const std::string grouped = page.Chain();
    // Only b and d are selected. The group takes the place of b, the first of them, so it directly
    // follows a, and c comes after it.
    auto* g = dynamic_cast<GroupObject*>(page.editor->PageFirst()->GetNext());
    ASSERT_NE(g, nullptr) << grouped;
    EXPECT_EQ(NameOf(g->GetNext()), "c");
    EXPECT_EQ(NameOf(g->GetFirstChild()), "b");
    EXPECT_EQ(NameOf(g->GetLastChild()), "d");
    EXPECT_EQ(g->GetFirstChild()->GetParent(), g);
    // The group's bounds enclose both children: top 50 and right 90 come from b, left 0 and bottom
    // 120 from d.
    EXPECT_EQ(g->Bounds().top, 50);
    EXPECT_EQ(g->Bounds().left, 0);
    EXPECT_EQ(g->Bounds().bottom, 120);
    EXPECT_EQ(g->Bounds().right, 90);
    EXPECT_TRUE(g->fSelected);
    EXPECT_TRUE(page.editor->modified);

    page.editor->UndoRedo(true);
    EXPECT_EQ(page.Chain(), "abcd") << "undo puts the page's chain back";
    EXPECT_TRUE(page.Find("b")->fSelected);
    EXPECT_EQ(page.Find("b")->GetParent(), nullptr);
    page.editor->UndoRedo(false);
    EXPECT_EQ(page.Chain(), grouped) << "redo groups them again";

    page.editor->SelectAllSelectable(false);
    // The pointer taken before the undo is used again here. This relies on undo keeping the group
    // object and on redo putting that same object back on the page, not a new one.
    g->fSelected = 1;
    ASSERT_TRUE(page.editor->DoCommand(ungroup));
    // Ungrouping is not the same as undoing the grouping: d stays next to b and so comes before c,
    // where the page began as abcd.
    EXPECT_EQ(page.Chain(), "abdc") << "the children take the group's place in their order";
    EXPECT_TRUE(page.Find("b")->fSelected);
    EXPECT_EQ(page.Find("d")->GetParent(), nullptr);
    page.editor->UndoRedo(true);
    EXPECT_EQ(page.Chain(), grouped) << "undoing the ungrouping regroups";

    // One object alone is no group.
    page.editor->SelectAllSelectable(false);
    page.Find("a")->fSelected = 1;
    const int32_t beeps = page.editor->beeps;
    EXPECT_FALSE(page.editor->GroupSelection());
    EXPECT_EQ(page.editor->beeps, beeps + 1);
    EXPECT_FALSE(page.editor->UngroupSelection()) << "no group selected";
}

TEST_F(ObjectDialogsTest, TheRulerUnitIsChosenFromTheCurrentOne)
{
    Page page;
    DialogScript().Push(DialogScriptStep::Form("defechelle", { { "rpoints", "0" }, { "rinches", "1" } }));
    ASSERT_TRUE(page.editor->RulerUnitsDialog());
    EXPECT_EQ(DialogScript().LastFormVariables().at("rpoints"), "1") << "points until chosen otherwise";
    EXPECT_EQ(page.editor->RulerUnits(), 2);
    EXPECT_TRUE(page.editor->modified);
    // The flag is reset so that the check after the cancelled dialog tells something; it would
    // otherwise still be set from the first change.
    page.editor->modified = false;
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(page.editor->RulerUnitsDialog());
    // The second dialog opens on inches, the unit chosen in the first round, and cancelling keeps
    // unit 2.
    EXPECT_EQ(DialogScript().LastFormVariables().at("rinches"), "1");
    EXPECT_EQ(page.editor->RulerUnits(), 2);
    EXPECT_FALSE(page.editor->modified);
}

} // namespace

namespace {

class ObjectDialogsFormsRunTest : public dbrun::DatabaseRunFixture {};

TEST_F(ObjectDialogsFormsRunTest, TheShippedDialogsHoldTheirVariables)
{
    newDatabase = true;
    // The forms are read in a process of its own, where a failed expectation would not reach this
    // test. The child therefore sends back a text, and the parent checks that it is empty.
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Collects every gap instead of stopping at the first. A form that cannot be read adds
            // its name; a form without one of its variables adds both, for example "
            // Grid_Obj.cols".
            std::string missing;
            // The lists include the variables that the scripted dialogs in the tests above answer
            // or read, so renaming one in a shipped form shows up here.
            const std::pair<const char*, std::vector<const char*>> forms[] = {
                { "Increm_Var", { "vFirst", "vInc", "bOK", "bCancel" } },
                { "Dflt Strings", { "vTexte", "bOK", "bCancel" } },
                { "GetKeys", { "vKey", "key", "mod1", "mod2", "mod3", "mod4", "b5", "bOK", "bCancel" } },
                { "defechelle", { "rpoints", "rcentimeters", "rinches", "bOK", "bCancel" } },
                { "Grid_Obj", { "cols", "lines", "bOK", "bCancel" } },
                { "ObjectProps", { "tObjTab1", "tList800Ref", "tChList801", "tRqList802", "tExList803", "lHlp1101",
                                   "tFormat", "vSample", "bOK", "bCancel" } },
            };
            for (const auto& [name, variables] : forms) {
                ProgramForm form;
                if (!ReadProgramForm(name, &form)) {
                    missing += std::string(" ") + name;
                    continue;
                }
                for (const char* v : variables)
                    if (!form.Find(v))
                        missing += std::string(" ") + name + "." + v;
            }
            testsupport::ChildReport("missing", missing);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("missing"), "") << "a shipped dialog or its variable is missing";
}

} // namespace

namespace {

// The key dialog opens showing the shortcut: the four modifier boxes and the key's
// text; the boxes as answered become the shortcut's modifiers, the key stays.
TEST_F(ObjectDialogsTest, TheKeyDialogShowsTheShortcutAndTakesTheModifiersAnswered)
{
    // The box strings give mod1 to mod4 from left to right, which stand for 256, 512, 2048 and
    // 4096. So 512 | 4096 is shown as "0101", and the answer "0010" becomes 2048. The key is shown
    // as a capital letter, and a control character as a backslash with its number.
    const struct {
        const char* what;
        uint8_t character;
        uint16_t modifiers;
        const char* shownBoxes; // mod1 to mod4 as opened
        const char* shownKey;
        const char* answeredBoxes;
        uint16_t result;
    } cases[] = {
        { "Command-k", 'k', 256, "1000", "K", "1000", 256 },
        { "Shift-Control-a becomes Option-a", 'a', 512 | 4096, "0101", "A", "0010", 2048 },
        { "a control character", 7, 2048, "0010", "\\7", "1111", 256 | 512 | 2048 | 4096 },
        { "none", 0, 0, "0000", "", "0000", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> answer;
        // All four boxes are answered in every case, so the resulting modifiers depend on the
        // answer alone and not on what the dialog showed.
        for (int i = 0; i < 4; ++i)
            answer["mod" + std::to_string(i + 1)] = std::string(1, c.answeredBoxes[i]);
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Form("GetKeys", answer));
        ShortcutKeyRecord record;
        record.character = c.character;
        record.modifiers = c.modifiers;
        ASSERT_TRUE(GetShortcutKey(&record));
        const auto& shown = DialogScript().LastFormVariables();
        std::string boxes;
        for (int i = 1; i <= 4; ++i)
            boxes += shown.at("mod" + std::to_string(i));
        EXPECT_EQ(boxes, c.shownBoxes);
        EXPECT_EQ(shown.at("key"), c.shownKey);
        // The dialog shows a capital letter, but the record must keep the character it came with,
        // 'k' and not 'K'.
        EXPECT_EQ(record.character, c.character);
        EXPECT_EQ(record.modifiers, c.result);
    }
    // Cancelled: the shortcut stays.
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    // The record is changed in place when the dialog is accepted. The modifiers are therefore read
    // back after the cancel, to see that the 256 was not touched.
    ShortcutKeyRecord kept { 'q', 0, 256 };
    EXPECT_FALSE(GetShortcutKey(&kept));
    EXPECT_EQ(kept.modifiers, 256);
}

} // namespace
