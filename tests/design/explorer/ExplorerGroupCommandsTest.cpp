// The groups and trash pages' commands on a structure the program opened: the trash
// itself can never be opened, deleted or moved; the move menu's trash deletes; a group
// dropped on its own sub-group stays while the rest moves; a new group lands in the
// target group; emptying a trash of tables asks nothing, and the question names the
// methods and groups it deletes, the next run finding them gone.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/ExplorerGroupCommands.h"
#include "design/explorer/FormItems.h"
#include "design/formeditor/FormEditorWindow.h"
#include "app/DesignWindowRegistry.h"
#include "design/formwizard/DefaultForms.h"
#include "design/formwizard/WizardForms.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "storage/PseudoResources.h"
#include "support/resources/CommentRecord.h"
#include "toolbox/Memory.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/ProjectMethods.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Gives a length byte, the characters and zeros up to 256 bytes. Callers pass data() of the
// temporary, which lives until the end of that full expression; a callee that needs the name later
// must have copied it. Text of more than 255 characters does not fit the length byte.
std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.resize(256, 0);
    return out;
}

// A null item reads as "none", so the parent of an item at the top level can be passed in without
// a test. An item in the trash has its name in parentheses, as in "(G)".
std::string Name(Object7Q* item)
{
    if (!item)
        return "none";
    uint8_t name[256] = {};
    item->GetName(name, false);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

// Builds the model at the first call in a process and returns the same one afterwards. Because it
// just asks whether a manager is set, a test that installs a new manager itself also has to call
// Build.
GroupMgr* Groups()
{
    if (!TheGroupMgr()) {
        SetGroupMgr(std::make_unique<GroupMgr>());
        TheGroupMgr()->Build(true);
    }
    return TheGroupMgr();
}

// Looks for the text anywhere in the name, since a trashed method reads "(Gone)" and still has to
// be found. The first match wins, so the names used in one test must not contain one another.
// Returns null when nothing matches.
Object7Q* Method(const std::string& name)
{
    for (Object7Q* m : *Groups()->ListFor(kItemMethod)) {
        uint8_t stored[256] = {};
        m->GetName(stored, false);
        if (std::string(reinterpret_cast<char*>(stored + 1), stored[0]).find(name) != std::string::npos)
            return m;
    }
    return nullptr;
}

class ExplorerGroupCommandsTest : public DatabaseRunFixture {};

TEST_F(ExplorerGroupCommandsTest, TheTrashStaysAndSelectionsMoveWhereTheyMay)
{
    MakeStructure();
    // The methods are made in a process of their own. The next one builds its model from the
    // structure and thereby sees them as a reopened program would.
    RunInNewProcess([] {
        for (const char* name : { "M1", "M2", "M3" }) {
            int16_t number = 0;
            MakeProjectMethod(Pascal(name).data(), "", &number);
        }
    }, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            Object7QTrash* trash = groups->Trash();
            // The three states are reported as digits side by side. "000" for the trash means that
            // it can be neither opened, deleted nor moved; the two methods further down give
            // "011", open being refused for more than one line.
            const ExplorerMenuStates t = ComputeMenuStates({ trash });
            testsupport::ChildReport("trash states", std::to_string(t.canOpen) + std::to_string(t.canDelete) + std::to_string(t.outsideModules));
            Object7QGroup* outer = groups->CreateGroup(Pascal("Outer").data());
            Object7QGroup* inner = groups->CreateGroup(Pascal("Inner").data());
            // Inner has to lie inside Outer before the drop below, as the refusal being tested is
            // about a group landing in its own descendant.
            groups->MoveToGroup(inner, outer, false, false);
            // DeleteSelection and DropOnGroup return how many items they moved. Zero here means
            // the trash was left out of its own selection.
            testsupport::ChildReport("trash deleted", DeleteSelection({ trash }));
            testsupport::ChildReport("trash dropped", DropOnGroup(outer, { trash }));
            testsupport::ChildReport("trash parent", Name(trash->Parent()));
            const ExplorerMenuStates two = ComputeMenuStates({ Method("M1"), Method("M2") });
            testsupport::ChildReport("two states", std::to_string(two.canOpen) + std::to_string(two.canDelete) + std::to_string(two.hasMethodOrForm));

            // The outer group dropped on its own sub-group stays; M1 goes in.
            testsupport::ChildReport("dropped", DropOnGroup(inner, { outer, Method("M1") }));
            // The drop had two items and reported 1. Outer keeps no parent, since putting it into
            // Inner would close a loop, while M1 goes into Inner. One refused item does not stop
            // the others.
            testsupport::ChildReport("outer parent", Name(outer->Parent()));
            testsupport::ChildReport("M1 parent", Name(Method("M1")->Parent()));
            testsupport::ChildReport("on a method", DropOnGroup(Method("M2"), { Method("M3") }));

            // The trash chosen in the move menu.
            testsupport::ChildReport("moved to trash", MoveSelectionToGroup(trash, { Method("M2") }));
            // Choosing the trash as the target of a move has the same effect as deleting: the
            // method is marked as trashed, yet it still exists and can be found.
            testsupport::ChildReport("M2 trashed", Method("M2")->Trashed());

            // The new group gets the default name "Group" and the group passed in as its parent.
            // The report below guards against null, so a failure shows as "none in none".
            Object7QGroup* fresh = NewGroup(outer);
            testsupport::ChildReport("new group", Name(fresh) + " in " + Name(fresh ? fresh->Parent() : nullptr));
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("trash states"), "000") << "the trash line can never be opened, deleted or moved";
    EXPECT_EQ(out.Int("trash deleted"), 0);
    EXPECT_EQ(out.Int("trash dropped"), 0);
    EXPECT_EQ(out.Text("trash parent"), "none");
    EXPECT_EQ(out.Text("two states"), "011") << "two lines cannot be opened together";
    EXPECT_EQ(out.Int("dropped"), 1);
    EXPECT_EQ(out.Text("outer parent"), "none") << "a group never goes into its own sub-group";
    EXPECT_EQ(out.Text("M1 parent"), "Inner");
    EXPECT_EQ(out.Int("on a method"), 0) << "only a group takes a drop";
    EXPECT_EQ(out.Int("moved to trash"), 1);
    EXPECT_TRUE(out.Bool("M2 trashed"));
    EXPECT_EQ(out.Text("new group"), "Group in Outer");
}

TEST_F(ExplorerGroupCommandsTest, EmptyingTheTrashAsksWithWhatItHoldsAndTheNextRunFindsItGone)
{
    MakeStructure();
    RunInNewProcess([] {
        for (const char* name : { "Gone", "Kept" }) {
            int16_t number = 0;
            MakeProjectMethod(Pascal(name).data(), "", &number);
        }
    }, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            // Only a table in the trash: nothing asked, nothing changed.
            Object7Q* table = groups->ListFor(kItemTable)->front();
            // A table can lie in the trash but is never deleted from there. With nothing else in
            // it the trash counts as having no objects: the message is empty, and the confirmation
            // returns false without asking.
            groups->MoveToTrash(table, false, true);
            ScriptedDialogProvider& script = DialogScript();
            // No answer is scripted for this part, since no question may appear while the trash
            // holds just a table.
            script.Reset();
            testsupport::ChildReport("tables only", EmptyTrashMessage());
            testsupport::ChildReport("tables only emptied", ConfirmEmptyTrash());
            testsupport::ChildReport("table still trashed", table->Trashed());
            testsupport::ChildReport("has objects", TrashHasObjects());

            Object7QGroup* g = groups->CreateGroup(Pascal("G").data());
            Object7QGroup* h = groups->CreateGroup(Pascal("H").data());
            // H lies inside G and is not selected itself. It goes to the trash along with G and is
            // counted too, which is why the question speaks of 2 groups.
            groups->MoveToGroup(h, g, false, false);
            DeleteSelection({ Method("Gone"), g });
            testsupport::ChildReport("has objects after", TrashHasObjects());
            testsupport::ChildReport("message", EmptyTrashMessage());
            // Refused: everything stays.
            script.Push(DialogScriptStep::Cancel(DialogKind::Form));
            // The scripted Cancel has to be pushed before the call, as the question is asked and
            // answered within it.
            testsupport::ChildReport("refused", ConfirmEmptyTrash());
            // mess0 is the variable that holds the question's text. It is looked up with count
            // first because at() throws when the variable is missing; an empty text then fails the
            // comparison below.
            testsupport::ChildReport("asked", script.LastFormVariables().count("mess0") ? script.LastFormVariables().at("mess0") : "");
            testsupport::ChildReport("still there", Method("Gone") != nullptr);
            script.Push(DialogScriptStep::Form("daccord", {}, "OK"));
            testsupport::ChildReport("accepted", ConfirmEmptyTrash());
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("tables only"), "");
    EXPECT_FALSE(out.Bool("tables only emptied"));
    EXPECT_TRUE(out.Bool("table still trashed"));
    EXPECT_FALSE(out.Bool("has objects"));
    EXPECT_TRUE(out.Bool("has objects after"));
    // Lines are separated by a carriage return, and the noun follows its number: "1 Method" but "2
    // Groups". The trashed table is not mentioned, as it will not be deleted.
    const std::string message = "The trash holds:\r     1 Method\r     2 Groups\rDelete them for good?";
    EXPECT_EQ(out.Text("message"), message);
    EXPECT_FALSE(out.Bool("refused"));
    EXPECT_EQ(out.Text("asked"), message);
    EXPECT_TRUE(out.Bool("still there"));
    EXPECT_TRUE(out.Bool("accepted"));

    // A third process reads the structure afresh. This shows that the deletion reached the file
    // and was not just made in the model, and that the method outside the trash was spared.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("gone", Method("Gone") == nullptr);
            testsupport::ChildReport("kept", Method("Kept") != nullptr);
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("gone")) << "the emptied method is deleted from the structure";
    EXPECT_TRUE(next.Bool("kept"));
}

TEST_F(ExplorerGroupCommandsTest, ContextMenusMoveDeleteRestoreAndMakeGroups)
{
    MakeStructure();
    RunInNewProcess([] {
        int16_t number = 0;
        MakeProjectMethod(Pascal("M1").data(), "", &number);
    }, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            Object7QGroup* g = groups->CreateGroup(Pascal("G").data());
            Object7Q* m1 = Method("M1");
            const TbPoint at { 100, 100 };
            // The move sub-menu: 1 out of any group, then the groups as the group menu
            // lists them, the trash last.
            int16_t gAt = 0, trashAt = 0;
            // Positions count from 1 and the loop ends at the first one without a group. The move
            // menu has one more item at its top, for leaving all groups, so a group at position p
            // is chosen as item p + 1: the first group is item 2.
            for (int16_t p = 1; Object7QGroup* group = groups->GroupAtMenuPosition(p, false); ++p) {
                if (group == g)
                    gAt = int16_t(p + 1);
                if (group == groups->Trash())
                    trashAt = int16_t(p + 1);
            }
            // Each scripted choice is set just before the menu call that consumes it. Were the two
            // swapped, the pop-up would open with no choice waiting for it.
            TbMenuPopUpScriptSubmenuItem(ExplorerMoveMenuId(), gAt);
            GroupsPageMenu(m1, { m1 }, at);
            testsupport::ChildReport("into G", Name(m1->Parent()));
            TbMenuPopUpScriptSubmenuItem(ExplorerMoveMenuId(), trashAt);
            const ExplorerMenuResult r = GroupsPageMenu(m1, { m1 }, at);
            testsupport::ChildReport("to trash", m1->Trashed() && r.choice == ExplorerMenuChoice::Done);
            // The trash page: out of any group restores it to the top level.
            TbMenuPopUpScriptSubmenuItem(ExplorerMoveMenuId(), 1);
            // Item 1 of the move menu means no group. For an item in the trash this both restores
            // it and puts it at the top level, so both are checked.
            TrashPageMenu(m1, { m1 }, at);
            testsupport::ChildReport("restored", !m1->Trashed() && m1->Parent() == nullptr);
            // New > Group on G: the new group inside G.
            TbMenuPopUpScriptSubmenuItem(kExplorerNewMenu, 1);
            // The new group comes back in the result so that the window can act on it. The group
            // clicked on, not the new one, becomes the target for further groups, as the second
            // report shows.
            const ExplorerMenuResult made = GroupsPageMenu(g, { g }, at);
            testsupport::ChildReport("new group", made.choice == ExplorerMenuChoice::NewGroup && made.group &&
                                                      made.group->Parent() == g);
            testsupport::ChildReport("target of groups", groups->GetTargetGroup(kItemGroup) == g);
            // A method's target is the group it lies in; no item, no target.
            groups->MoveToGroup(m1, g, false, false);
            // Passing a method makes the group it lies in the target, which is why M1 is first
            // moved into G. The manager keeps the target as the group's number in newMethodGroup.
            groups->SetTargetGroup(m1, kItemMethod);
            testsupport::ChildReport("target of methods", groups->GetTargetGroup(kItemMethod) == g && groups->newMethodGroup == g->Number());
            groups->SetTargetGroup(nullptr, kItemForm);
            testsupport::ChildReport("no target", groups->GetTargetGroup(kItemForm) == nullptr);
            // Puts M1 back at the top level without trashing it, so the remaining menu checks
            // start from a plain method.
            groups->RemoveFromGroup(m1, false);
            // Open on the method line asks the window.
            TbMenuPopUpScriptItem(3);
            // The menu does not open anything itself: it hands the choice Open back, and the
            // caller has to carry it out.
            testsupport::ChildReport("open", GroupsPageMenu(m1, { m1 }, at).choice == ExplorerMenuChoice::Open);
            // The trash's own menu: emptying only, asked first.
            DeleteSelection({ m1 });
            // Two answers are lined up before the one call: the dialog's acceptance and the item
            // chosen in the pop-up. Emptying asks its question inside the menu call, so both have
            // to be waiting by then.
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Form("daccord", {}, "OK"));
            TbMenuPopUpScriptItem(1);
            const ExplorerMenuResult emptied = GroupsPageMenu(groups->Trash(), {}, at);
            testsupport::ChildReport("emptied", emptied.choice == ExplorerMenuChoice::Done && Method("M1") == nullptr);
            // The same item once more, now with nothing in the trash. No dialog answer is pushed,
            // because the disabled item must give None before any question is asked.
            TbMenuPopUpScriptItem(1);
            testsupport::ChildReport("empty trash menu", GroupsPageMenu(groups->Trash(), {}, at).choice == ExplorerMenuChoice::None);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("into G"), "G");
    EXPECT_TRUE(out.Bool("to trash")) << "the trash in the move menu deletes";
    EXPECT_TRUE(out.Bool("restored"));
    EXPECT_TRUE(out.Bool("new group"));
    EXPECT_TRUE(out.Bool("target of groups"));
    EXPECT_TRUE(out.Bool("target of methods"));
    EXPECT_TRUE(out.Bool("no target"));
    EXPECT_TRUE(out.Bool("open"));
    EXPECT_TRUE(out.Bool("emptied"));
    EXPECT_TRUE(out.Bool("empty trash menu")) << "an empty trash's item is disabled";
}

// The table's form list as "name:id" per entry, then "in=" and "out=" the names the
// head's positions give.
std::string FormListText()
{
    Handle list = TableFormList(0);
    std::string out;
    // A position without an entry gives "-". The name's length is capped at 31, the most that the
    // name field holds after its length byte, so a bad length cannot run into the numbers that
    // follow.
    auto nameAt = [&](int16_t position) {
        const uint8_t* e = FormListEntry(list, position);
        return e ? std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31)) : std::string("-");
    };
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        int16_t id = 0;
        std::memcpy(&id, FormListEntry(list, i) + kFormEntryIdOffset, 2);
        out += nameAt(i) + ":" + std::to_string(id) + ";";
    }
    return out + "in=" + nameAt(FormListInputNumber(list)) + " out=" + nameAt(FormListOutputNumber(list));
}

// Compares the whole name, unlike Method, which accepts a part of it. Returns 0 when the table has
// no form of that name.
int16_t FormIdNamed(const std::string& name)
{
    Handle list = TableFormList(0);
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const uint8_t* e = FormListEntry(list, i);
        if (std::string(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31)) == name) {
            int16_t id = 0;
            std::memcpy(&id, e + kFormEntryIdOffset, 2);
            return id;
        }
    }
    return 0;
}

// The scope is held for the length of the lookup, which thus reads the structure file. Asking by
// type and id tells whether the resource is there, whatever the model in memory believes.
bool Stored(ResType type, int16_t id)
{
    StructureFileScope scope;
    return PseudoGet1Resource(type, id) != nullptr;
}

// A form of the trash emptied goes from the structure with its entry, its 'FO7Q', its
// comment and its method's code and comment; the head's input position after it moves
// down with it; the table's input and output forms refuse, and a refused question
// changes nothing. A new process reads the list back.
TEST_F(ExplorerGroupCommandsTest, EmptyingTheTrashDeletesItsFormsButNeverATablesInputOrOutputForm)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // Gives table 1 its two default forms. They take positions 1 and 2, so the forms added
            // below become 3 (Extra) and 4 (Kept).
            testsupport::ChildReport("defaults", EnsureDefaultForms(1, nullptr, nullptr, nullptr));
            Handle list = TableFormList(0);
            int16_t sourceId = 0;
            std::memcpy(&sourceId, FormListEntry(list, 1) + kFormEntryIdOffset, 2);
            StructureFileScope scope;
            // The free id is asked for before the code is added and then serves twice: for the
            // code resource and for its comment. The four bytes of content just have to exist.
            const int16_t method = PseudoUnique1ID("CC7Q"_os);
            Handle code = TbHandleNew(4);
            std::memcpy(*code, "code", 4);
            PseudoAddResource(code, "CC7Q"_os, method);
            PseudoUpdateResFile(TheDatabaseContext().structureRef);
            CommentRecord note;
            note.text = "the form's method";
            WriteComment(kMethodCommentType, method, note);
            // The octal escape at the start is the length byte, so each literal is already a
            // Pascal string. It has to agree with the number of letters, since the copy below
            // takes name[0] + 1 bytes.
            for (const char* name : { "\005Extra", "\004Kept" }) {
                // Each new form gets its own copy of an existing form's content. Adding the source
                // handle itself would tie the new forms to a resource that belongs to another one.
                Handle source = PseudoGet1Resource("FO7Q"_os, sourceId);
                Handle copy = TbHandleNew(TbHandleGetSize(source));
                std::memcpy(*copy, *source, size_t(TbHandleGetSize(source)));
                uint8_t entry[kFormListEntrySize] = {};
                std::memcpy(entry, name, size_t(name[0]) + 1);
                // Just Extra gets the method. Kept stays without one, so deleting the code
                // together with Extra takes nothing from another form.
                if (name[1] == 'E')
                    std::memcpy(entry + kFormEntryMethodOffset, &method, 2);
                int16_t position = 0;
                AddFormToTable(1, entry, copy, &position);
            }
            note.text = "the form's comment";
            // The comment is stored under the form's id, which is known only after AddFormToTable
            // has given it one; hence the lookup by name at this point.
            WriteComment(kFormCommentType, FormIdNamed("Extra"), note);
            // Kept, after Extra, becomes the input form.
            SetFormListHeadNumbers(list, 4, FormListOutputNumber(list));
            // The head was changed in memory. The list is marked as changed and the file updated
            // afterwards, so that the next process reads 4 as the input position.
            PseudoChangedResource(list);
            PseudoUpdateResFile(TheDatabaseContext().structureRef);
            testsupport::ChildReport("method", method);
            testsupport::ChildReport("list", FormListText());
        },
        ProgramLayers());
    // Stops the test here if the default forms are missing, as the positions and names that follow
    // all build on them.
    ASSERT_TRUE(made.Bool("defaults"));
    const std::string before = made.Text("list");
    ASSERT_NE(before.find("Extra"), std::string::npos) << before;

    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            const int16_t extra = FormIdNamed("Extra"), kept = FormIdNamed("Kept");
            DialogScript().Reset();
            // Kept is the input form at this point, so the deletion fails although no answer has
            // been scripted: a table's input or output form is turned down without a question.
            testsupport::ChildReport("input refused", DeleteForm(1, kept, true));
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            testsupport::ChildReport("cancelled", DeleteForm(1, extra, false));
            testsupport::ChildReport("asked", DialogScript().LastFormVariables().count("mess0")
                                                  ? DialogScript().LastFormVariables().at("mess0") : "");
            // Compared in full with the list from the first process, which covers the entries and
            // both head positions after the cancelled question.
            testsupport::ChildReport("after cancel", FormListText());
            // Open in its editor: trashing it closes the editor unsaved.
            testsupport::ChildReport("editor opened", OpenFormInEditor(1, extra));
            // DeleteSelection returns 1 for the form. Trashing it also has to close its open
            // editor, because an editor left behind could save a form that is about to be deleted.
            testsupport::ChildReport("trashed", DeleteSelection({ groups->FindDesignObject("FO7Q"_os, extra) }));
            // Looks in two places, the registry of design windows, where the record kind is given
            // as a bit mask, and the list of form editors. A window left in either one counts.
            bool editorLeft = FindDesignWindow(extra, 1u << kFormEditorRecordKind) != 0;
            for (CFormEditorDlog* w : FormEditorWindows())
                editorLeft = editorLeft || w->ResourceId() == extra;
            testsupport::ChildReport("editor left", editorLeft);
            testsupport::ChildReport("message", EmptyTrashMessage());
            DialogScript().Push(DialogScriptStep::Form("daccord", {}, "OK"));
            testsupport::ChildReport("emptied", ConfirmEmptyTrash());
            testsupport::ChildReport("item gone", groups->FindDesignObject("FO7Q"_os, extra) == nullptr);
            testsupport::ChildReport("extra", extra);
        },
        ProgramLayers());
    EXPECT_FALSE(out.Bool("input refused")) << "a table's input form is never deleted";
    EXPECT_FALSE(out.Bool("cancelled"));
    EXPECT_EQ(out.Text("asked"), "Delete the form \"Extra\" for good?");
    EXPECT_EQ(out.Text("after cancel"), before);
    EXPECT_EQ(out.Int("trashed"), 1);
    EXPECT_TRUE(out.Bool("editor opened"));
    EXPECT_FALSE(out.Bool("editor left")) << "the form's editor closes with its window";
    EXPECT_EQ(out.Text("message"), "The trash holds:\r     1 Form\rDelete them for good?");
    EXPECT_TRUE(out.Bool("emptied"));
    EXPECT_TRUE(out.Bool("item gone"));

    // The ids are carried over through the reports because the next process can no longer find
    // them: Extra's entry, which held its id and its method's number, is gone.
    const int16_t extra = int16_t(out.Int("extra")), method = int16_t(made.Int("method"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [extra, method] {
            testsupport::ChildReport("list", FormListText());
            testsupport::ChildReport("form", Stored("FO7Q"_os, extra));
            testsupport::ChildReport("form comment", Stored(kFormCommentType, extra));
            testsupport::ChildReport("code", Stored("CC7Q"_os, method));
            testsupport::ChildReport("code comment", Stored(kMethodCommentType, method));
            testsupport::ChildReport("kept form", Stored("FO7Q"_os, FormIdNamed("Kept")));
            testsupport::ChildReport("items", int64_t(Groups()->ListFor(kItemForm)->size()));
        },
        ProgramLayers());
    std::string expected = before;
    const size_t at = expected.find("Extra");
    // Cuts "Extra:", its id and the semicolon out of the earlier text and leaves the rest,
    // "in=Kept" included. That part holds only if the head's position went from 4 to 3: left at 4
    // in a list of three, it would name no entry.
    expected.erase(at, expected.find(';', at) + 1 - at);
    EXPECT_EQ(next.Text("list"), expected) << "the input position follows Kept down";
    EXPECT_FALSE(next.Bool("form"));
    EXPECT_FALSE(next.Bool("form comment"));
    EXPECT_FALSE(next.Bool("code"));
    EXPECT_FALSE(next.Bool("code comment"));
    EXPECT_TRUE(next.Bool("kept form"));
    // Three forms remain: the two defaults and Kept.
    EXPECT_EQ(next.Int("items"), 3);
}

// A trashed group whose name another group took since: restoring it asks ('STR#'
// 447/7 with the kind and the name); refused, the group and what it holds stay in the
// trash; accepted, it comes back as "G_1" with its method restored.
TEST_F(ExplorerGroupCommandsTest, ARestoredGroupWhoseNameIsTakenAsksAndARefusalLeavesItInTheTrash)
{
    MakeStructure();
    RunInNewProcess([] {
        int16_t number = 0;
        MakeProjectMethod(Pascal("M1").data(), "", &number);
    }, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            Object7QGroup* g = groups->CreateGroup(Pascal("G").data());
            // M1 is put into G first, so deleting G takes it to the trash along with its group.
            // The test then follows both through the refusal and the restore.
            groups->MoveToGroup(Method("M1"), g, false, false);
            DeleteSelection({ g });
            // A second group G can be made now because the trashed one is listed as "(G)". The
            // clash comes up only when the first is to get its old name back.
            groups->CreateGroup(Pascal("G").data());
            testsupport::ChildReport("trashed", Name(g) + "/" + std::to_string(Method("M1")->Trashed()));
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            testsupport::ChildReport("refused", RestoreSelection({ g }));
            testsupport::ChildReport("asked", DialogScript().LastFormVariables().count("mess0")
                                                  ? DialogScript().LastFormVariables().at("mess0") : "");
            // The digits are the trashed marks of the group and of M1. Both have to be 1: a
            // restore that asked its question halfway through could have brought the method out
            // already.
            testsupport::ChildReport("after refusal", Name(g) + "/" + std::to_string(g->Trashed()) + "/" +
                                                          std::to_string(Method("M1")->Trashed()));
            // This dialog has other names for its accept variable and button than the one that
            // empties the trash, so the scripted step differs from those above.
            DialogScript().Push(DialogScriptStep::Form("DaccordTous", {}, "bOK"));
            testsupport::ChildReport("accepted", RestoreSelection({ g }));
            // The group returns under the free name "G_1", and M1 still has it as its parent:
            // membership follows the group itself and not its name.
            testsupport::ChildReport("after", Name(g) + "/" + std::to_string(g->Trashed()) + "/" +
                                                  std::to_string(Method("M1")->Trashed()) + "/" + Name(Method("M1")->Parent()));
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("trashed"), "(G)/1");
    EXPECT_EQ(out.Int("refused"), 0);
    EXPECT_EQ(out.Text("asked"), "A Group named \"G\" exists. Restore this one under another name?");
    EXPECT_EQ(out.Text("after refusal"), "(G)/1/1") << "a refused restore leaves the group and its method in the trash";
    EXPECT_EQ(out.Int("accepted"), 1);
    EXPECT_EQ(out.Text("after"), "G_1/0/0/G_1");
}

// A method made while a group is the target of new methods goes into it, and the
// group's record holds it in the next run; with no target it lies in no group.
TEST_F(ExplorerGroupCommandsTest, NewMethodsGoIntoTheTargetGroupAndStayThereNextRun)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            Object7QGroup* g = groups->CreateGroup(Pascal("Target").data());
            // When the item passed in is itself a group, that group becomes the target. The target
            // is kept for each kind of item, so this one affects new methods.
            groups->SetTargetGroup(g, kItemMethod);
            CreateProjectMethod("Fresh", "", false);
            testsupport::ChildReport("fresh", Name(Method("Fresh") ? Method("Fresh")->Parent() : nullptr));
            // Passing no item clears the target, and the next method made lies at the top level.
            groups->SetTargetGroup(nullptr, kItemMethod);
            CreateProjectMethod("Loose", "", false);
            testsupport::ChildReport("loose", Name(Method("Loose") ? Method("Loose")->Parent() : nullptr));
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("fresh"), "Target");
    EXPECT_EQ(out.Text("loose"), "none");
    // The test never saves the group itself. Finding Fresh inside Target here shows that making
    // the method also wrote the group's record.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("fresh", Name(Method("Fresh") ? Method("Fresh")->Parent() : nullptr));
            testsupport::ChildReport("loose", Name(Method("Loose") ? Method("Loose")->Parent() : nullptr));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("fresh"), "Target") << "the group's record holds the new method";
    EXPECT_EQ(next.Text("loose"), "none");
}

// Names typed over lines: a group may not take another group's name (told), a form
// keeps its table part (told) and takes the rest, a method takes a free name; what
// was accepted is read back by a new process.
TEST_F(ExplorerGroupCommandsTest, RenamingFromTheListChecksTheNameForEachKind)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            EnsureDefaultForms(1, nullptr, nullptr, nullptr);
            CreateProjectMethod("Old", "", false);
            CreateProjectMethod("Other", "", false);
            // The model read again: the forms just made are in it.
            SetGroupMgr(std::make_unique<GroupMgr>());
            // A manager was just set, so Groups returns it as it is, still unbuilt, and Build has
            // to be called by hand. Items are fetched after this point, as pointers from an
            // earlier model would not belong to this one.
            GroupMgr* groups = Groups();
            groups->Build(true);
            Object7QGroup* a = groups->CreateGroup(Pascal("A").data());
            groups->CreateGroup(Pascal("B").data());
            Object7Q* form = groups->ListFor(kItemForm)->front();
            // The item pointers are taken while the array is being filled, before any name
            // changes, so both rows for "Old" reach the same method. The refused name comes first
            // for each item, which lets its second row start from the old name.
            const struct {
                const char* label;
                Object7Q* item;
                const char* name;
            } cases[] = {
                { "group taken", a, "B" },
                { "group", a, "Renamed" },
                { "form other table", form, "[X]Main" },
                { "form", form, "[T]Main" },
                { "method taken", Method("Old"), "Other" },
                { "method", Method("Old"), "New" },
            };
            for (const auto& c : cases) {
                // Cleared for each row, so that the text of an earlier refusal is not reported
                // again for a rename that told nothing.
                DialogScript().Reset();
                const bool renamed = groups->RenameItem(c.item, Pascal(c.name).data());
                testsupport::ChildReport(c.label, std::to_string(renamed) + ":" + Name(c.item) + ":" +
                                                      (DialogScript().LastFormVariables().count("mess0")
                                                           ? DialogScript().LastFormVariables().at("mess0") : ""));
            }
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("group taken"), "0:A:A group of that name exists already.");
    EXPECT_EQ(out.Text("group"), "1:Renamed:");
    // The front form is "[T]Input". A name with another table in brackets is refused as a whole,
    // and the part after the bracket is not taken over either.
    EXPECT_EQ(out.Text("form other table"), "0:[T]Input:A form stays with its table: only the name after the table can change.");
    EXPECT_EQ(out.Text("form"), "1:[T]Main:");
    // Compares the first six characters, "0:Old:", which say that the rename failed and the name
    // stayed. The wording of the message is left open.
    EXPECT_EQ(out.Text("method taken").substr(0, 6), "0:Old:");
    EXPECT_EQ(out.Text("method"), "1:New:");

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            testsupport::ChildReport("group", groups->FindItemByName(kItemGroup, Pascal("Renamed").data()) != nullptr);
            // Forms are looked up with their table in front. The result goes through Name, so a
            // form that was not found reads as "none".
            testsupport::ChildReport("form", Name(groups->FindItemByName(kItemForm, Pascal("[T]Main").data())));
            testsupport::ChildReport("method", Method("New") != nullptr && Method("Old") == nullptr);
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("group"));
    EXPECT_EQ(next.Text("form"), "[T]Main");
    EXPECT_TRUE(next.Bool("method"));
}

// A name edited in a list line: spaces around it go, what passes 31 characters is cut;
// an empty or unchanged name and a trashed item rename nothing.
TEST_F(ExplorerGroupCommandsTest, ANameEditedInAListLineIsTrimmedAndCutBeforeItRenames)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            CreateProjectMethod("Old", "", false);
            CreateProjectMethod("Gone", "", false);
            SetGroupMgr(std::make_unique<GroupMgr>());
            GroupMgr* groups = Groups();
            groups->Build(true);
            Object7QGroup* a = groups->CreateGroup(Pascal("A").data());
            Object7Q* gone = Method("Gone");
            // Trashed before the rows are run, so the item's name already reads "(Gone)" and the
            // rename has to leave it like that.
            groups->MoveToTrash(gone, true, false);
            // 26 letters and 10 digits make 36 characters. Cut to 31, the letters and the digits
            // 01234 remain.
            const std::string longName = "Abcdefghijklmnopqrstuvwxyz0123456789";
            // The rows for the group depend on their order: the first two need it to be called "A"
            // still, so the one that really renames it comes last. " A " counts as unchanged
            // because the spaces are removed before the names are compared.
            const struct {
                const char* label;
                Object7Q* item;
                std::string text;
            } cases[] = {
                { "empty", a, "   " },
                { "unchanged", a, " A " },
                { "trashed", gone, "Back" },
                { "trimmed", Method("Old"), "  New one  " },
                { "cut", a, longName },
            };
            for (const auto& c : cases) {
                const bool renamed = RenameFromList(c.item, Pascal(c.text).data());
                testsupport::ChildReport(c.label, std::to_string(renamed) + ":" + Name(c.item));
            }
        },
        ProgramLayers());
    // Three spaces are trimmed to nothing, and an empty name is refused, so the group keeps its
    // old one.
    EXPECT_EQ(out.Text("empty"), "0:A");
    EXPECT_EQ(out.Text("unchanged"), "0:A");
    EXPECT_EQ(out.Text("trashed"), "0:(Gone)");
    EXPECT_EQ(out.Text("trimmed"), "1:New one");
    EXPECT_EQ(out.Text("cut"), "1:Abcdefghijklmnopqrstuvwxyz01234");

    // The trimmed and the shortened names are what the structure holds. A new process finds the
    // group under exactly the 31 characters and no longer finds the old method name.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("method", Method("New one") != nullptr && Method("Old") == nullptr);
            testsupport::ChildReport("group", Groups()->FindItemByName(kItemGroup, Pascal("Abcdefghijklmnopqrstuvwxyz01234").data()) != nullptr);
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("method"));
    EXPECT_TRUE(next.Bool("group"));
}

} // namespace
