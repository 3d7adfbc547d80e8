// The group manager's side of the Explorer's lists, on a structure the program opened:
// the move menu lists the groups as a tree with the trash last and enables the groups
// an object may go into; the lists registered with the manager follow every move and
// every command of the groups and trash pages (the Explorer's pages among them, until
// the window closes); a line's item is answered only when the model holds it; changes
// reported from elsewhere (a plug-in's new method among them) are read into the model
// and kept by the next run; the cached list of every object numbers its lines; a
// group's comment is its own; the structure's field records are written back in one go.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DesignWindowRegistry.h"
#include "app/ProcessEvents.h"
#include "app/ProgramMain.h"
#include "app/services/DesignNotifyServices.h"
#include "app/services/MenuBarServices.h"
#include "design/explorer/ExplorerGroupCommands.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/MethodItems.h"
#include "design/explorer/ObjectsLists.h"
#include "design/explorer/ProjectMethods.h"
#include "design/explorer/FormItems.h"
#include "design/formwizard/DefaultForms.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "forms/lists/ListContext.h"
#include "host/DialogProvider.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLanguage.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "forms/windows/ItemViews.h"
#include "forms/windows/WindowKinds.h"
#include "storage/PseudoResources.h"
#include "support/resources/CommentRecord.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.resize(256, 0);
    return out;
}

std::string Name(Object7Q* item)
{
    if (!item)
        return "none";
    uint8_t name[256] = {};
    item->GetName(name, false);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

GroupMgr* Groups()
{
    if (!TheGroupMgr()) {
        SetGroupMgr(std::make_unique<GroupMgr>());
        TheGroupMgr()->Build(true);
    }
    return TheGroupMgr();
}

Object7Q* Method(const char* name) { return Groups()->FindItemByName(kItemMethod, Pascal(name).data()); }
Object7QGroup* Group(const char* name)
{
    return static_cast<Object7QGroup*>(Groups()->FindItemByName(kItemGroup, Pascal(name).data()));
}

// The lines of a list, a sub-list in parentheses.
std::string Tree(ListItemHandle first)
{
    std::string out;
    for (ListItemHandle h = first; h; h = (*h)->next) {
        uint8_t text[256] = {};
        GetListItemText(h, text);
        out += std::string(reinterpret_cast<char*>(text + 1), text[0]);
        if (ListItemHandle sub = SublistOf(h))
            out += "(" + Tree(sub) + ")";
        out += ";";
    }
    return out;
}

// Methods M and Loose, made in a run of their own: the next run finds them in no group
// (the first run's start made the default groups before them).
void MakeMethods()
{
    for (const char* name : { "M", "Loose" }) {
        int16_t number = 0;
        MakeProjectMethod(Pascal(name).data(), "", &number);
    }
}

// Beside the default groups: Outer holds Inner, which holds Deep; Other stands alone;
// M lies in Inner, Loose in no group.
void MakeGroups()
{
    GroupMgr* groups = Groups();
    Object7QGroup* outer = groups->CreateGroup(Pascal("Outer").data());
    Object7QGroup* inner = groups->CreateGroup(Pascal("Inner").data());
    Object7QGroup* deep = groups->CreateGroup(Pascal("Deep").data());
    groups->CreateGroup(Pascal("Other").data());
    groups->MoveToGroup(inner, outer, false, false);
    groups->MoveToGroup(deep, inner, false, false);
    groups->MoveToGroup(Method("M"), inner, false, false);
}

class ExplorerGroupViewsTest : public DatabaseRunFixture {};

// Each item of the menu as its text and "+" (enabled) or "-".
std::string MenuText(TbMenu* menu)
{
    std::string out;
    for (int16_t i = 1; i <= TbMenuItemCount(menu); ++i) {
        uint8_t text[256] = {};
        TbMenuItemGetText(menu, i, text);
        out += std::string(reinterpret_cast<char*>(text + 1), text[0]) + (TbMenuItemIsEnabled(menu, i) ? "+" : "-") + ";";
    }
    return out;
}

TEST_F(ExplorerGroupViewsTest, TheMoveMenuShowsTheGroupsAsATreeAndEnablesWhereTheItemMayGo)
{
    MakeStructure();
    RunInNewProcess(MakeMethods, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeGroups();
            GroupMgr* groups = Groups();
            const struct {
                const char* label;
                Object7Q* item;
            } cases[] = {
                { "none", nullptr },
                { "M", Method("M") },
                { "Outer", Group("Outer") },
                { "Deep", Group("Deep") },
                { "trashed Loose", nullptr },
            };
            for (const auto& c : cases) {
                Object7Q* item = c.item;
                if (std::string(c.label) == "trashed Loose") {
                    item = Method("Loose");
                    groups->MoveToTrash(item, false, false);
                }
                TbMenu* menu = TbMenuNew(200, nullptr);
                const bool any = groups->FillGroupMenu(menu, item, false);
                testsupport::ChildReport(c.label, MenuText(menu) + (any ? "any" : "no"));
                TbMenuDispose(menu);
            }
            std::string positions;
            for (int16_t p = 0; p <= 10; ++p)
                positions += Name(groups->GroupAtMenuPosition(p, false)) + ";";
            testsupport::ChildReport("positions", positions);
            // The context menu's choice goes by the same positions: Deep is the eighth
            // group, the sub-menu's ninth item.
            Object7Q* m = Method("M");
            TbMenuPopUpScriptSubmenuItem(ExplorerMoveMenuId(), 9);
            GroupsPageMenu(m, { m }, TbPoint { 100, 100 });
            testsupport::ChildReport("chosen", Name(m->Parent()));
        },
        ProgramLayers());
    const std::string defaults = "All objects+;   Forms+;   Methods+;   Tables+;";
    EXPECT_EQ(out.Text("none"), defaults + "Other+;Outer+;   Inner+;      Deep+;Trash+;no");
    EXPECT_EQ(out.Text("M"), defaults + "Other+;Outer+;   Inner-;      Deep+;Trash+;any")
        << "the group it lies in takes it no more";
    EXPECT_EQ(out.Text("Outer"), defaults + "Other+;Outer-;   Inner-;      Deep-;Trash+;any")
        << "a group goes neither into itself nor into a group it holds";
    EXPECT_EQ(out.Text("Deep"), defaults + "Other+;Outer+;   Inner-;      Deep-;Trash+;any");
    EXPECT_EQ(out.Text("trashed Loose"), defaults + "Other+;Outer+;   Inner+;      Deep+;Trash-;any")
        << "what lies in the trash goes there no more";
    EXPECT_EQ(out.Text("positions"), "none;All objects;Forms;Methods;Tables;Other;Outer;Inner;Deep;Trash;none;");
    EXPECT_EQ(out.Text("chosen"), "Deep");
}

// A list registered with the manager is filled again by every move made with a
// refresh, its open groups kept; the Explorer's groups and trash pages are such lists
// while the window is open, the trash page showing what the trash holds directly (a
// trashed group's method under the group only). Closed, the window's lists leave the
// registry and a move after it touches nothing of the window.
TEST_F(ExplorerGroupViewsTest, RegisteredListsFollowEveryMoveUntilTheirWindowCloses)
{
    MakeStructure();
    RunInNewProcess(MakeMethods, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeGroups();
            GroupMgr* groups = Groups();
            ListContext own;
            InitListContext(&own, 0, 255);
            groups->RegisterGroupsList(&own);
            testsupport::ChildReport("registered", Tree(own.firstItem));
            SetItemExpanded(FindListItemByData(&own, intptr_t(Group("Outer")), kAnyItemNumber), &own, true);
            groups->MoveToGroup(Method("Loose"), Group("Other"), true, false);
            testsupport::ChildReport("moved", Tree(own.firstItem));
            testsupport::ChildReport("kept open", IsItemExpanded(FindListItemByData(&own, intptr_t(Group("Outer")), kAnyItemNumber), &own));

            OpenExplorerWindow(kExplorerGroupsPage);
            ExplorerDialog* e = TheExplorer();
            testsupport::ChildReport("open", e != nullptr);
            if (!e)
                return;
            ListContext* page = static_cast<AItemListView*>(e->PageList(kExplorerGroupsPage))->List();
            ListContext* trash = static_cast<AItemListView*>(e->PageList(kExplorerTrashPage))->List();
            groups->MoveToTrash(Group("Inner"), true, false);
            testsupport::ChildReport("page", Tree(page->firstItem));
            testsupport::ChildReport("trash page", Tree(trash->firstItem));
            groups->RemoveFromGroup(Method("Loose"), true);
            testsupport::ChildReport("page after", Tree(page->firstItem));
            CloseExplorerWindow();
            testsupport::ChildReport("unregistered", !groups->IsRegistered(page) && !groups->IsRegistered(trash) &&
                                                         groups->IsRegistered(&own));
            groups->MoveToGroup(Method("Loose"), Group("Outer"), true, false);
            testsupport::ChildReport("own after close", Tree(own.firstItem));
            groups->UnregisterList(&own);
            DisposeList(&own);
        },
        ProgramLayers());
    const std::string defaults = "All objects(Forms;Methods;Tables(T;););";
    EXPECT_EQ(out.Text("registered"), "Loose;" + defaults + "Other;Outer(Inner(M;Deep;););");
    EXPECT_EQ(out.Text("moved"), defaults + "Other(Loose;);Outer(Inner(M;Deep;););");
    EXPECT_TRUE(out.Bool("kept open"));
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_EQ(out.Text("page"), defaults + "Other(Loose;);Outer;");
    EXPECT_EQ(out.Text("trash page"), "(Inner)((M);(Deep););") << "the trashed group's method shows under it only";
    EXPECT_EQ(out.Text("page after"), "Loose;" + defaults + "Other;Outer;");
    EXPECT_TRUE(out.Bool("unregistered"));
    EXPECT_EQ(out.Text("own after close"), defaults + "Other;Outer(Loose;);");
}

// The commands of the groups and trash pages leave every registered list showing what
// they did, with no refill asked by their caller.
TEST_F(ExplorerGroupViewsTest, TheGroupCommandsLeaveTheRegisteredListsUpToDate)
{
    MakeStructure();
    RunInNewProcess(MakeMethods, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeGroups();
            GroupMgr* groups = Groups();
            ListContext list, trash;
            InitListContext(&list, 0, 255);
            InitListContext(&trash, 0, 255);
            groups->RegisterGroupsList(&list);
            groups->SetTrashList(&trash);
            const struct {
                const char* label;
                std::function<void()> command;
            } cases[] = {
                { "dropped", [] { DropOnGroup(Group("Other"), { Method("Loose") }); } },
                { "deleted", [] { DeleteSelection({ Group("Other") }); } },
                { "restored", [] { RestoreSelection({ Group("(Other)") }); } },
                { "new group", [] { NewGroup(Group("Other")); } },
                { "emptied", [] {
                     DeleteSelection({ Group("Group") });
                     DialogScript().Reset();
                     DialogScript().Push(DialogScriptStep::Form("daccord", {}, "OK"));
                     ConfirmEmptyTrash();
                 } },
            };
            for (const auto& c : cases) {
                c.command();
                testsupport::ChildReport(c.label, Tree(list.firstItem) + " | " + Tree(trash.firstItem));
            }
            groups->UnregisterList(&list);
            groups->UnregisterList(&trash);
            DisposeList(&list);
            DisposeList(&trash);
        },
        ProgramLayers());
    const std::string defaults = "All objects(Forms;Methods;Tables(T;););";
    EXPECT_EQ(out.Text("dropped"), defaults + "Other(Loose;);Outer(Inner(M;Deep;););" + " | ");
    EXPECT_EQ(out.Text("deleted"), defaults + "Outer(Inner(M;Deep;););" + " | (Other)((Loose););");
    EXPECT_EQ(out.Text("restored"), defaults + "Other(Loose;);Outer(Inner(M;Deep;););" + " | ");
    EXPECT_EQ(out.Text("new group"), defaults + "Other(Loose;Group;);Outer(Inner(M;Deep;););" + " | ");
    EXPECT_EQ(out.Text("emptied"), defaults + "Other(Loose;);Outer(Inner(M;Deep;););" + " | ")
        << "the emptied group is gone from both lists";
}

// In comment mode a group's line shows the group's own comment, on the groups page and
// on the trash page alike: what the designer types is stored under that group and read
// back by the next run.
TEST_F(ExplorerGroupViewsTest, AGroupsLineShowsTheGroupsOwnCommentAndTheNextRunReadsIt)
{
    MakeStructure();
    RunInNewProcess(MakeMethods, ProgramLayers());
    RunInNewProcess(MakeGroups, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            DeleteSelection({ Group("Other") });
            OpenExplorerWindow(kExplorerGroupsPage);
            ExplorerDialog* e = TheExplorer();
            if (!e)
                return;
            e->SetCommentShown(true);
            const struct {
                const char* label;
                int16_t page;
                Object7Q* item;
            } lines[] = {
                { "Outer", kExplorerGroupsPage, Group("Outer") },
                { "Other", kExplorerTrashPage, Group("(Other)") },
            };
            for (const auto& l : lines) {
                e->SelectPage(l.page);
                const bool selected = e->SelectItem(l.item);
                e->UpdateExplorerButtons();
                ATextEditView* view = e->CommentView();
                TbTextEdit* te = view ? view->Record() : nullptr;
                if (te) {
                    const std::string text = std::string("About ") + l.label;
                    TbTextEditReplaceText(te, text.data(), int32_t(text.size()));
                }
                testsupport::ChildReport(l.label, selected && e->CommentShown() && te && view->IsEnabled());
            }
            // Leaving the line stores what was typed.
            e->SelectPage(kExplorerGroupsPage);
            e->SelectItem(Group("Outer"));
            e->UpdateExplorerButtons();
            CloseExplorerWindow();
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("Outer")) << "shown and open to changes";
    EXPECT_TRUE(out.Bool("Other"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            for (const char* name : { "Outer", "(Other)" }) {
                CommentRecord record;
                const CommentResource at = CommentResourceOf(kCommentGroup, 0, Group(name)->Number());
                testsupport::ChildReport(name, ReadComment(at.type, at.id, record) ? record.text : std::string("none"));
            }
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("Outer"), "About Outer");
    EXPECT_EQ(next.Text("(Other)"), "About Other");
}

// The item behind a line: only what the model holds, of the kind asked.
TEST_F(ExplorerGroupViewsTest, ALinesItemIsOnlyWhatTheModelHolds)
{
    MakeStructure();
    RunInNewProcess(MakeMethods, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeGroups();
            GroupMgr* groups = Groups();
            ListContext list;
            InitListContext(&list, 0, 255);
            Object7Q* table = groups->ListFor(kItemTable)->front();
            int stray = 0;
            const struct {
                const char* label;
                intptr_t data;
            } lines[] = {
                { "group", intptr_t(Group("Inner")) },
                { "trash", intptr_t(groups->Trash()) },
                { "method", intptr_t(Method("M")) },
                { "table", intptr_t(table) },
                { "stray", intptr_t(&stray) },
                { "number", 12 },
            };
            for (const auto& l : lines) {
                const uint8_t text[] = { 1, 'x' };
                ListItemHandle h = AppendListItem(&list, text, 1, 0, l.data, nullptr, 1, 0, 0, &list.firstItem, &list.lastItem);
                std::string found;
                for (int16_t kind : { kItemGroup, kItemTable, kItemMethod, kItemForm, kItemChoiceList })
                    found += Name(groups->FindLineItem(h, kind)) + ",";
                testsupport::ChildReport(l.label, found + Name(groups->ItemOfLine(h)));
            }
            testsupport::ChildReport("no line", groups->FindLineItem(nullptr, kItemGroup) == nullptr);
            DisposeList(&list);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("group"), "Inner,none,none,none,none,Inner");
    EXPECT_EQ(out.Text("trash"), "Trash,none,none,none,none,Trash");
    EXPECT_EQ(out.Text("method"), "none,none,M,none,none,M");
    EXPECT_EQ(out.Text("table"), "none,T,none,none,none,T");
    EXPECT_EQ(out.Text("stray"), "none,none,none,none,none,none") << "a line's data is never followed blindly";
    EXPECT_EQ(out.Text("number"), "none,none,none,none,none,none");
    EXPECT_TRUE(out.Bool("no line"));
}

// Changes another part of the system made: a group's record written anew is read
// again, a method and a new group's record go into the group named, a change of
// methods is applied at once, an unknown code changes nothing; the next run reads the
// groups' records back as the changes left them.
TEST_F(ExplorerGroupViewsTest, AGroupChangeMadeElsewhereIsReadIntoTheModelAndKept)
{
    MakeStructure();
    RunInNewProcess(MakeMethods, ProgramLayers());
    RunInNewProcess(MakeGroups, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            Object7QGroup* other = Group("Other");
            Object7QGroup* outer = Group("Outer");
            // Other's record rewritten to hold Loose, as another window would.
            {
                StructureFileScope structure;
                const std::vector<int16_t> words = EncodeGroupRecord({ GroupEntry { kItemMethod, int16_t(Method("Loose")->Number()), 0 } });
                Handle h = PseudoGet1Resource(kGroupRecordType, int16_t(other->Number()));
                TbHandleSetSize(h, int32_t(words.size() * 2));
                std::memcpy(*h, words.data(), words.size() * 2);
                PseudoChangedResource(h);
                PseudoUpdateResFile(PseudoCurResFile());
            }
            groups->ApplyGroupChange({ 0, int16_t(other->Number()), 0, 0 });
            testsupport::ChildReport("re-read", Name(Method("Loose")->Parent()));

            // A method whose item another window has not made yet.
            Object7Q* m = Method("M");
            const int32_t number = m->Number(), index = static_cast<Object7QMethod*>(m)->Index();
            if (m->Parent())
                static_cast<Object7QGroup*>(m->Parent())->Detach(m);
            groups->TakeOut(m);
            delete m;
            groups->ApplyGroupChange({ 1, int16_t(other->Number()), index, number });
            testsupport::ChildReport("added", Name(groups->FindItemById(kItemMethod, number)) + " in " +
                                                  Name(groups->FindItemById(kItemMethod, number)->Parent()));
            testsupport::ChildReport("target kept", groups->GetTargetGroup(kItemMethod) == nullptr);

            // A group record made elsewhere, to go inside Outer.
            int16_t id = 0;
            {
                StructureFileScope structure;
                id = PseudoUnique1ID(kGroupRecordType);
                const std::vector<int16_t> words = EncodeGroupRecord({});
                Handle h = TbHandleNew(int32_t(words.size() * 2));
                std::memcpy(*h, words.data(), words.size() * 2);
                PseudoAddResource(h, kGroupRecordType, id);
                PseudoSetResName(kGroupRecordType, id, Pascal("Fresh").data());
                PseudoUpdateResFile(PseudoCurResFile());
            }
            groups->ApplyGroupChange({ 4, int16_t(outer->Number()), id, 0 });
            testsupport::ChildReport("made", Name(Group("Fresh")) + " in " + Name(Group("Fresh") ? Group("Fresh")->Parent() : nullptr));
            groups->ApplyGroupChange({ 4, int16_t(outer->Number()), id, 0 });
            int32_t named = 0;
            for (Object7Q* g : *groups->ListFor(kItemGroup))
                named += Name(g) == "Fresh" ? 1 : 0;
            testsupport::ChildReport("made once", named);

            groups->ApplyGroupChange({ 5, 0, 0, 0 });
            testsupport::ChildReport("applied", !groups->RefreshPending());
            const size_t before = groups->ListFor(kItemGroup)->size();
            groups->ApplyGroupChange({ 99, int16_t(outer->Number()), 1, 1 });
            groups->ApplyGroupChange({ 0, 12345, 0, 0 });
            testsupport::ChildReport("unknown", groups->ListFor(kItemGroup)->size() == before);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("re-read"), "Other");
    EXPECT_EQ(out.Text("added"), "M in Other");
    EXPECT_TRUE(out.Bool("target kept")) << "the change's group is the target for that one call only";
    EXPECT_EQ(out.Text("made"), "Fresh in Outer");
    EXPECT_EQ(out.Int("made once"), 1) << "a record read in already is not made a second group";
    EXPECT_TRUE(out.Bool("applied"));
    EXPECT_TRUE(out.Bool("unknown"));

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("M", Name(Method("M")->Parent()));
            testsupport::ChildReport("Loose", Name(Method("Loose")->Parent()));
            testsupport::ChildReport("Fresh", Name(Group("Fresh") ? Group("Fresh")->Parent() : nullptr));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("M"), "Other");
    EXPECT_EQ(next.Text("Loose"), "Other");
    EXPECT_EQ(next.Text("Fresh"), "Outer");
}

// The structure's records written back in one go: a field renamed in memory only is
// in the structure's file for the next run.
TEST_F(ExplorerGroupViewsTest, FlushingTheStructureWritesTheTablesFieldRecords)
{
    MakeStructure();
    RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            TableEntry* entry = TableEntryOf(1);
            uint8_t* d = entry ? const_cast<uint8_t*>(FieldDescriptorAt(entry->fieldArray, 1)) : nullptr;
            if (!d)
                return;
            const uint8_t renamed[] = { 4, 'K', 'e', 'p', 't' };
            std::memcpy(d + kFdName, renamed, sizeof renamed);
            groups->FlushStructureResources();
        },
        ProgramLayers());
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            TableEntry* entry = TableEntryOf(1);
            const uint8_t* d = entry ? FieldDescriptorAt(entry->fieldArray, 1) : nullptr;
            testsupport::ChildReport("field", d ? std::string(reinterpret_cast<const char*>(d + kFdName + 1), d[kFdName]) : "none");
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("field"), "Kept");
}

// A line's text, number and value ("=" the value, "/" a reference when it has one), its
// sub-list in parentheses.
std::string Numbered(ListItemHandle first)
{
    std::string out;
    for (ListItemHandle h = first; h; h = (*h)->next) {
        uint8_t text[256] = {};
        GetListItemText(h, text);
        const std::string name(reinterpret_cast<char*>(text + 1), text[0]);
        // A group's value is its record's id: "id" when it is the named group's.
        Object7Q* group = (*h)->iconId == 620 ? Group(name.c_str()) : nullptr;
        const std::string value = !group ? std::to_string((*h)->data) : (*h)->data == group->Number() ? "id" : "?";
        out += name + "#" + std::to_string((*h)->number) + "=" + value;
        if ((*h)->ref)
            out += "/" + std::to_string((*h)->ref);
        if (ListItemHandle sub = SublistOf(h))
            out += "(" + Numbered(sub) + ")";
        out += ";";
    }
    return out;
}

// The list of every object that the cached lists hand to other windows: the tables with
// their fields, the forms, the project methods, then the top-level groups with what they
// hold, each line numbered in turn; what lies in the trash is on no line.
TEST_F(ExplorerGroupViewsTest, TheListOfEveryObjectNumbersItsLinesAndLeavesTheTrashOut)
{
    MakeStructure();
    RunInNewProcess(MakeMethods, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            MakeGroups();
            GroupMgr* groups = Groups();
            groups->MoveToTrash(Method("Loose"), false, false);
            const std::string m = std::to_string(Method("M")->Number());
            testsupport::ChildReport("m", m);
            VObjectsLists& lists = TheObjectsLists();
            auto* ctx = static_cast<ListContext*>(lists.Acquire(ObjectList::Groups));
            testsupport::ChildReport("list", ctx ? Numbered(ctx->firstItem) : std::string("none"));
            lists.Release(ObjectList::Groups);

            // A form's line: its table as value, its number as reference.
            EnsureDefaultForms(1, nullptr, nullptr, nullptr);
            groups->AddFormItem(0, 0);
            Object7Q* form = groups->ListFor(kItemForm)->empty() ? nullptr : groups->ListFor(kItemForm)->front();
            ListContext list;
            InitListContext(&list, 0, 255);
            int16_t counter = 7;
            if (form)
                groups->AppendFormLines({ form }, &list, &counter, true, &list.firstItem, &list.lastItem);
            ListItemHandle h = list.firstItem;
            testsupport::ChildReport("form line", h && form ? std::to_string((*h)->number) + "=" + std::to_string((*h)->data) +
                                                                  "/" + std::to_string((*h)->ref == form->Number())
                                                            : std::string("none"));
            // A trashed form is left out when asked.
            if (form)
                groups->MoveToTrash(form, false, true);
            ClearList(&list);
            if (form)
                groups->AppendFormLines({ form }, &list, &counter, true, &list.firstItem, &list.lastItem);
            testsupport::ChildReport("trashed form", list.firstItem == nullptr);
            DisposeList(&list);
        },
        ProgramLayers());
    const std::string m = out.Text("m");
    // Numbers run in the order the lines are made: the groups' contents before the
    // next group.
    EXPECT_EQ(out.Text("list"), "T#1=1(F#1=1/1;);M#2=" + m +
                                    ";All objects#3=id(Forms#4=id;Methods#5=id;Tables#6=id(T#7=1(F#1=1/1;);););"
                                    "Other#8=id;Outer#9=id(Inner#10=id(M#11=" + m + ";Deep#12=id;););")
        << "the trashed method Loose is on no line";
    EXPECT_EQ(out.Text("form line"), "8=1/1") << "the next number, the table as value, the form's number";
    EXPECT_TRUE(out.Bool("trashed form"));
}

// A method a plug-in makes is a change made elsewhere: it goes into the group that
// takes new methods, the Explorer's groups page shows it there at once, the target stays
// as it was, and the next run finds the method in that group.
TEST_F(ExplorerGroupViewsTest, AMethodAPlugInMakesGoesIntoTheGroupOfNewMethods)
{
    MakeStructure();
    RunInNewProcess(MakeMethods, ProgramLayers());
    RunInNewProcess(MakeGroups, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = Groups();
            OpenExplorerWindow(kExplorerGroupsPage);
            ExplorerDialog* e = TheExplorer();
            if (!e)
                return;
            ListContext* page = static_cast<AItemListView*>(e->PageList(kExplorerGroupsPage))->List();
            groups->SetTargetGroup(Group("Other"), kItemMethod);
            const char text[] = "$0:=1";
            Handle h = TbHandleNew(int32_t(sizeof text - 1));
            std::memcpy(*h, text, sizeof text - 1);
            PluginParamBlock block;
            block.SetPString(kPbText, Pascal("Plugged").data(), 31);
            block.SetHandle(kPbHandle, h);
            GatewayDispatch(kApiSetMethodText, block);
            TbHandleDispose(h);
            testsupport::ChildReport("error", int64_t(block.GetError()));
            testsupport::ChildReport("in", Name(Method("Plugged") ? Method("Plugged")->Parent() : nullptr));
            ListItemHandle other = FindListItemByData(page, intptr_t(Group("Other")), kAnyItemNumber);
            testsupport::ChildReport("page", other ? Tree(SublistOf(other)) : std::string("none"));
            testsupport::ChildReport("target", Name(groups->GetTargetGroup(kItemMethod)));
            CloseExplorerWindow();
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("error"), 0);
    EXPECT_EQ(out.Text("in"), "Other");
    EXPECT_EQ(out.Text("page"), "Plugged;") << "the page shows it without being refilled by hand";
    EXPECT_EQ(out.Text("target"), "Other");
    testsupport::ChildOutcome next = RunInNewProcess(
        [] { testsupport::ChildReport("in", Name(Method("Plugged") ? Method("Plugged")->Parent() : nullptr)); },
        ProgramLayers());
    EXPECT_EQ(next.Text("in"), "Other");
}

} // namespace

namespace {

int32_t gDispatched = 0;

} // namespace

// A print command given to the open Explorer, as a command to its design record or as
// the application event, goes to the design dispatcher as File > Print; any other
// command to the record is not the Explorer's to take.
TEST_F(ExplorerGroupViewsTest, APrintCommandGivenToTheExplorerGoesToTheDesignDispatcher)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            OpenExplorerWindow(kExplorerGroupsPage);
            TbWindow* window = TheExplorer() ? TheExplorer()->Window() : nullptr;
            Handle record = window ? FindDesignWindowRecord(window) : nullptr;
            testsupport::ChildReport("open", record != nullptr);
            if (!record)
                return;
            MenuBarServices& menus = TheMenuBarServices();
            bool (*const dispatcher)(int32_t) = menus.runDesignCommand;
            menus.runDesignCommand = [](int32_t command) {
                gDispatched = command;
                return true;
            };
            const struct {
                const char* label;
                uint32_t code;
                bool asEvent;
            } cases[] = {
                { "print command", 0x50524E54, false },
                { "undo command", 0x554E444F, false },
                { "print event", 0x50524E54, true },
            };
            for (const auto& c : cases) {
                gDispatched = 0;
                int64_t taken = 0;
                if (c.asEvent) {
                    TbEventRecord event {};
                    event.what = kEventApplication;
                    event.message = c.code;
                    const WindowKindRow& row = WindowKindTableRow(WindowKindRowOf(kExplorerWindowKind));
                    taken = row.handler && row.handler(window, 0, kWindowMessageEvent, nullptr, &event) ? 1 : 0;
                } else {
                    uint32_t code = c.code;
                    taken = NotifyDesignWindow(record, kDesignNotifyCommand, &code) & 0xFF;
                }
                testsupport::ChildReport(c.label, std::to_string(taken) + " " + std::to_string(gDispatched >> 16) + "/" +
                                                      std::to_string(gDispatched & 0xFFFF));
            }
            menus.runDesignCommand = dispatcher;
            CloseExplorerWindow();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_EQ(out.Text("print command"), "1 1400/9");
    EXPECT_EQ(out.Text("undo command"), "0 0/0");
    EXPECT_EQ(out.Text("print event"), "1 1400/9");
}
