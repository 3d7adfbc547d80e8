// The refresh of the Explorer's lists after the structure changed, on a structure the
// program opened: the pending flags applied in their order and cleared, the Explorer
// left alone while it is busy (the flags and a reselect kept for the next refresh), and
// a renamed method keeping its line selected after the list is sorted again; the
// table's input and output forms marked on the forms page.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "app/services/ExplorerServices.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/FormItems.h"
#include "design/formwizard/WizardForms.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "plugins/gateway/PluginApi.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/ObjectsLists.h"
#include "design/explorer/ProjectMethods.h"
#include "design/formwizard/DefaultForms.h"
#include "forms/lists/ListContext.h"
#include "forms/runtime/FormRef.h"
#include "forms/windows/ItemViews.h"
#include "framework/text/IndexedStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Builds the length byte first, so "Beta" becomes 4, 'B', 'e', 't', 'a' and then zeros up to 256
// bytes, which gives a reader of a full Str255 a whole buffer. A text over 255 characters would
// wrap its length byte and lose its tail. Callers pass data() of a temporary, which lives only
// until the end of that call's full expression.
std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.resize(256, 0);
    return out;
}

// Turns the list numbers into one text that keeps their order, so a single comparison checks both
// which lists were rebuilt and in what sequence: {4, 2} gives "4;2;", and an empty vector gives an
// empty text.
std::string Joined(const std::vector<int16_t>& v)
{
    std::string out;
    for (int16_t x : v)
        out += std::to_string(x) + ";";
    return out;
}

// A null item reads as "none", so a lost selection is told apart from an item whose name is empty.
// For a form the name comes with its table in front, as in "[T]Output".
std::string Name(Object7Q* item)
{
    if (!item)
        return "none";
    uint8_t name[256] = {};
    item->GetName(name, false);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

class ExplorerRefreshTest : public DatabaseRunFixture {};

TEST_F(ExplorerRefreshTest, PendingFlagsApplyInOrderAndWaitWhileTheExplorerIsBusy)
{
    MakeStructure();
    // Beta and Gamma are made by a process of their own that ends before the next one starts, so
    // the second process finds them in the structure's files and not in memory.
    RunInNewProcess([] {
        for (const char* name : { "Beta", "Gamma" }) {
            int16_t number = 0;
            MakeProjectMethod(Pascal(name).data(), "", &number);
        }
    }, ProgramLayers());
    // The child gives back named reports and the expectations below read them by the same names; a
    // report's name must therefore match on both sides.
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // A manager that is already there is used as it stands; only when there is none is one
            // made and built here, because the flags below are members of the manager.
            GroupMgr* groups = TheGroupMgr();
            if (!groups) {
                SetGroupMgr(std::make_unique<GroupMgr>());
                groups = TheGroupMgr();
                groups->Build();
            }
            // Every flag set: rebuilt methods, forms' and tables' methods, tables, forms.
            groups->methodsChanged = groups->formListsChanged = true;
            // Called with the other flags already set, so that one call of ApplyPendingRefreshes
            // has all of them to work through and its result shows the order.
            groups->NoteTableChanged(0);
            testsupport::ChildReport("order", Joined(groups->ApplyPendingRefreshes()));
            // Must follow the call above: it checks that applying the refreshes also took the
            // flags down, which the next check relies on to see a field change alone.
            testsupport::ChildReport("cleared", !groups->RefreshPending());
            groups->MarkFieldsChanged(0);
            testsupport::ChildReport("fields", Joined(groups->ApplyPendingRefreshes()));

            // The Explorer never opened: a method change rebuilds no list nobody holds.
            RefreshListsForMethod(-1, false);
            // Read before the window is opened, while nothing in this test has acquired the list,
            // so the answer shows that the refresh by itself does not start holding it.
            testsupport::ChildReport("methods list held", TheObjectsLists().InUse(ObjectList::Methods));

            OpenExplorerWindow(kExplorerMethodsPage);
            ExplorerDialog* e = TheExplorer();
            testsupport::ChildReport("open", e != nullptr);
            if (!e)
                return;
            // Looked up by name once and kept as an object: the same pointer is selected, renamed
            // and then expected to be the selection, whatever line it stands on.
            Object7Q* gamma = groups->FindItemByName(kItemMethod, Pascal("Gamma").data());
            e->SelectItem(gamma);
            // Busy: nothing applied, the next refresh reselects.
            e->SetBusy(true);
            // Set by hand in place of a real change. The refresh that follows must leave it true,
            // because a flag cleared without a rebuild would lose the change for good.
            groups->methodsChanged = true;
            TheExplorerServices().RefreshExplorer();
            testsupport::ChildReport("busy kept", groups->methodsChanged && e->ReselectPending());
            e->SetBusy(false);
            // The flag is not set again here, so this refresh can only act on what the busy one
            // kept. Afterwards both the flag and the pending reselect must be gone.
            TheExplorerServices().RefreshExplorer();
            testsupport::ChildReport("after busy", !groups->methodsChanged && !e->ReselectPending());
            testsupport::ChildReport("selected after busy", Name(e->SelectedItem()));

            // Gamma renamed Alpha: sorted first, still selected.
            TheObjectsLists().Acquire(ObjectList::Methods);
            // The methods list is held from before the rename until the Release below, so the
            // refresh has a held list to rebuild; without a holder a method change rebuilds
            // nothing. Gamma stood on the second line and Alpha sorts to the first, so a selection
            // kept by line position would now name Beta.
            gamma->Rename(Pascal("Alpha").data());
            RefreshListsForMethod(-1, false);
            std::string lines;
            for (const ExplorerLine& l : ExplorerPageLines(kExplorerMethodsPage))
                lines += l.text + ";";
            testsupport::ChildReport("lines", lines);
            testsupport::ChildReport("selected after rename", Name(e->SelectedItem()));
            TheObjectsLists().Release(ObjectList::Methods);
            CloseExplorerWindow();
        },
        ProgramLayers());
    // The expected texts are built from the enumeration's own values, so renumbering ObjectList
    // does not break the comparison, while a change of the rebuild order does.
    const std::string methods = std::to_string(int16_t(ObjectList::Methods)), forms2 = std::to_string(int16_t(ObjectList::TableForms2)),
                      tables = std::to_string(int16_t(ObjectList::TableFields)), forms = std::to_string(int16_t(ObjectList::TableForms));
    EXPECT_EQ(out.Text("order"), methods + ";" + forms2 + ";" + tables + ";" + forms + ";");
    EXPECT_TRUE(out.Bool("cleared"));
    EXPECT_EQ(out.Text("fields"), forms + ";") << "a field change rebuilds the forms lists only";
    EXPECT_FALSE(out.Bool("methods list held"));
    // An assertion, because the child returns early when no window opened and the reports read
    // below would then not have been made.
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_TRUE(out.Bool("busy kept"));
    EXPECT_TRUE(out.Bool("after busy"));
    EXPECT_EQ(out.Text("selected after busy"), "Gamma");
    EXPECT_EQ(out.Text("lines"), "Alpha;Beta;");
    EXPECT_EQ(out.Text("selected after rename"), "Alpha");
}

// A method a plug-in makes (selector 32) is listed by the open explorer as one made in
// it, and with its name at 310 selected on the methods page, which the explorer then
// shows; a name the list does not hold changes nothing.
TEST_F(ExplorerRefreshTest, AMethodAPluginMakesIsSelectedInTheMethodList)
{
    MakeStructure();
    RunInNewProcess([] {
        int16_t number = 0;
        MakeProjectMethod(Pascal("Beta").data(), "", &number);
    }, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Opened on the forms page on purpose: the methods page reported later can then only
            // come from the plug-in's call having switched to it.
            OpenExplorerWindow(kExplorerFormsPage);
            ExplorerDialog* e = TheExplorer();
            testsupport::ChildReport("open", e != nullptr);
            if (!e)
                return;
            // Makes a method through the gateway the way a plug-in does: `name` is the method's
            // name and `shown` the name to select afterwards. The code text is five bytes with no
            // terminator, its length being the handle's size. The caller keeps the handle and
            // disposes of it after the call, once the error code is taken.
            auto make = [](const char* name, const char* shown) {
                PluginParamBlock b;
                b.SetPString(kPbText, Pascal(name).data(), 31);
                b.SetPString(kPbText2, Pascal(shown).data(), 31);
                Handle text = TbHandleNew(5);
                std::memcpy(*text, "vX:=1", 5);
                b.SetHandle(kPbHandle, text);
                const int32_t error = GatewayDispatch(32, b);
                TbHandleDispose(text);
                return error;
            };
            testsupport::ChildReport("made", int64_t(make("Fresh", "Fresh")));
            testsupport::ChildReport("page", int64_t(e->Page()));
            testsupport::ChildReport("selected", Name(e->SelectedItem()));
            // The method Other is made without error, but the name to show matches no line, so
            // neither the error code nor the selection may change because of it.
            testsupport::ChildReport("again", int64_t(make("Other", "Missing")));
            testsupport::ChildReport("still", Name(e->SelectedItem()));
            CloseExplorerWindow();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_EQ(out.Int("made"), 0);
    EXPECT_EQ(out.Int("page"), kExplorerMethodsPage);
    EXPECT_EQ(out.Text("selected"), "Fresh");
    EXPECT_EQ(out.Int("again"), 0);
    EXPECT_EQ(out.Text("still"), "Fresh");
}

TEST_F(ExplorerRefreshTest, TheTablesInputAndOutputFormsAreMarkedOnTheFormsPage)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // The table's current input and output forms are the ones just made.
            testsupport::ChildReport("made", EnsureDefaultForms(1, nullptr, nullptr, nullptr));
            // The manager is made after the default forms, so that its Build already finds them in
            // the structure.
            SetGroupMgr(std::make_unique<GroupMgr>());
            TheGroupMgr()->Build(true);
            // Gives each line as name, mark item and mark character, for example "[T]Input=2/"
            // followed by the character. A line without a mark has 0 for its character and is
            // written as '0', which keeps the zero byte out of the text.
            auto marks = [] {
                std::string shown;
                for (const ExplorerLine& l : ExplorerPageLines(kExplorerFormsPage))
                    shown += l.text + "=" + std::to_string(ExplorerFormMarkItem(l.item)) + "/" + std::string(1, char(l.mark ? l.mark : '0')) + ";";
                return shown;
            };
            testsupport::ChildReport("separate", marks());
            // Makes the input form the output form as well by writing through the returned
            // reference. The lines are then read again with no rebuild in between, so the marks
            // have to follow the table's current forms: Input moves from item 2 to item 17 and
            // Output drops to 0.
            TableOutputForm(1) = TableInputForm(1);
            testsupport::ChildReport("both", marks());
            // The expected characters are taken from the same string list, items 1, 2 and 17, so
            // the test carries no copy of them. An empty item is reported as '0'.
            for (int16_t i : { 1, 2, 17 }) {
                Str255 s = { 0 };
                GetIndexedString(s, 19, i);
                testsupport::ChildReport("mark " + std::to_string(i), std::string(1, s[0] ? char(s[1]) : '0'));
            }
        },
        ProgramLayers());
    const std::string in = out.Text("mark 2"), both = out.Text("mark 17"), output = out.Text("mark 1");
    // Without this check a missing string would read "0" on both sides and the comparison of the
    // combined mark would hold while proving nothing.
    ASSERT_NE(both, "0") << "the shipped 'STR#' 19 holds item 17";
    EXPECT_EQ(out.Text("separate"), "[T]Input=2/" + in + ";[T]Output=1/" + output + ";");
    EXPECT_EQ(out.Text("both"), "[T]Input=17/" + both + ";[T]Output=0/0;");
}

// The tree of a list as text: each line's text, "+" after an expanded one, its
// sub-list between parentheses.
std::string Tree(ListContext* ctx, ListItemHandle first)
{
    std::string out;
    for (ListItemHandle h = first; h; h = (*h)->next) {
        uint8_t text[256] = {};
        GetListItemText(h, text);
        out += std::string(reinterpret_cast<char*>(text + 1), text[0]);
        // The plus stands before the parentheses, and the sub-list is written whether or not the
        // line is open. A closed group therefore still shows what it holds:
        // "Outer+(Inside;Inner(Deeper;););" has Outer open and Inner closed.
        if (IsItemExpanded(h, ctx))
            out += "+";
        if (ListItemHandle sub = SublistOf(h))
            out += "(" + Tree(ctx, sub) + ")";
        out += ";";
    }
    return out;
}

// Finds the line by the object's address, which the list items carry as their data, so equal names
// cannot mix two lines up. A refill makes new items, so the line is looked up again at each use
// instead of being kept.
ListItemHandle LineOf(ListContext* ctx, Object7Q* item) { return FindListItemByData(ctx, intptr_t(item), kAnyItemNumber); }

// The groups list: what lies in no group, then the groups with what they hold (a
// nested group inside its group), trashed objects left out; a group opened by the
// designer stays open when the list is filled again, in a list of its own and in the
// Explorer's groups page after a structure change, and a closed one stays closed.
TEST_F(ExplorerRefreshTest, TheGroupsListKeepsTheOpenGroupsOpenThroughARefill)
{
    MakeStructure();
    RunInNewProcess([] {
        for (const char* name : { "Loose", "Inside", "Deeper", "Gone" }) {
            int16_t number = 0;
            MakeProjectMethod(Pascal(name).data(), "", &number);
        }
    }, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SetGroupMgr(std::make_unique<GroupMgr>());
            GroupMgr* groups = TheGroupMgr();
            groups->Build(true);
            auto method = [&](const char* name) { return groups->FindItemByName(kItemMethod, Pascal(name).data()); };
            Object7QGroup* outer = groups->CreateGroup(Pascal("Outer").data());
            Object7QGroup* inner = groups->CreateGroup(Pascal("Inner").data());
            Object7QGroup* other = groups->CreateGroup(Pascal("Other").data());
            // Builds Outer holding Inside and Inner, with Deeper in Inner. Gone is put into Other
            // before it is trashed, so that Other must show empty; a trashed method still listed
            // under its old group would appear there.
            groups->MoveToGroup(inner, outer, false, false);
            groups->MoveToGroup(method("Inside"), outer, false, false);
            groups->MoveToGroup(method("Deeper"), inner, false, false);
            groups->MoveToGroup(method("Gone"), other, false, false);
            groups->MoveToTrash(method("Gone"), false, false);

            ListContext list;
            InitListContext(&list, 0, 255);
            groups->FillGroupList(&list);
            testsupport::ChildReport("filled", Tree(&list, list.firstItem));
            SetItemExpanded(LineOf(&list, outer), &list, true);
            SetItemExpanded(LineOf(&list, inner), &list, true);
            // Remembered twice: first with both groups open, then after Inner was closed. The
            // second call has to take Inner's open state back, otherwise the refill would show
            // "Inner+".
            groups->RememberExpandedGroups(&list);
            SetItemExpanded(LineOf(&list, inner), &list, false);
            groups->RememberExpandedGroups(&list);
            groups->FillGroupList(&list);
            testsupport::ChildReport("refilled", Tree(&list, list.firstItem));
            DisposeList(&list);

            OpenExplorerWindow(kExplorerGroupsPage);
            ExplorerDialog* e = TheExplorer();
            testsupport::ChildReport("open", e != nullptr);
            if (!e)
                return;
            // The page's list context is fetched once and read again after the refresh, so the
            // refresh must refill this same list and not put another in its place.
            ListContext* page = static_cast<AItemListView*>(e->PageList(kExplorerGroupsPage))->List();
            // Sets the page opposite to the remembered state, Outer closed and "All objects" open,
            // so the refill below can only match if it takes the page's own state first.
            SetItemExpanded(LineOf(page, outer), page, false);
            SetItemExpanded(LineOf(page, groups->FindItemByName(kItemGroup, Pascal("All objects").data())), page, true);
            groups->methodsChanged = true;
            TheExplorerServices().RefreshExplorer();
            testsupport::ChildReport("page", Tree(page, page->firstItem));

            Object7QList held = { method("Loose"), outer };
            // The parent is set directly, without MoveToGroup, so this checks DetachAll alone: it
            // must empty the list it is given and clear the parent of the objects that were in it.
            method("Loose")->SetParent(outer);
            GroupMgr::DetachAll(held);
            testsupport::ChildReport("detached", held.empty() && method("Loose")->Parent() == nullptr);
            CloseExplorerWindow();
        },
        ProgramLayers());
    // The default groups the first open made hold the table.
    const std::string defaults = "All objects(Forms;Methods;Tables(T;););";
    EXPECT_EQ(out.Text("filled"), "Loose;" + defaults + "Other;Outer(Inside;Inner(Deeper;););")
        << "the trashed method is on no line";
    EXPECT_EQ(out.Text("refilled"), "Loose;" + defaults + "Other;Outer+(Inside;Inner(Deeper;););");
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_EQ(out.Text("page"), "Loose;All objects+(Forms;Methods;Tables(T;););Other;Outer(Inside;Inner(Deeper;););")
        << "the page's refill keeps what the designer opened and closed there";
    EXPECT_TRUE(out.Bool("detached"));
}

// A form deleted while the Explorer's forms page shows it: while the Explorer is busy
// its list stays as it was and a reselect waits; the next refresh drops the line and
// keeps the selected form selected.
TEST_F(ExplorerRefreshTest, AFormDeletedLeavesTheFormsPageAfterTheBusySpellWithTheSelectionKept)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            EnsureDefaultForms(1, nullptr, nullptr, nullptr);
            Handle list = TableFormList(0);
            int16_t sourceId = 0;
            // The form's id lies inside the list entry's bytes, so it is copied out with memcpy,
            // which needs no alignment. Position 1 is the first form; the form list itself is
            // asked for with 0, while the same table is 1 in the calls that take a table number.
            std::memcpy(&sourceId, FormListEntry(list, 1) + kFormEntryIdOffset, 2);
            Handle source = PseudoGet1Resource("FO7Q"_os, sourceId);
            // The third form gets its own copy of the first form's data, so deleting it later does
            // not touch the form it was copied from.
            Handle copy = TbHandleNew(TbHandleGetSize(source));
            std::memcpy(*copy, *source, size_t(TbHandleGetSize(source)));
            uint8_t entry[kFormListEntrySize] = { 5, 'E', 'x', 't', 'r', 'a' };
            int16_t position = 0;
            AddFormToTable(1, entry, copy, &position);
            int16_t extra = 0;
            // The entry is looked up again after the form was added, because the block behind a
            // handle can move when it grows and an entry pointer from before could then be stale.
            std::memcpy(&extra, FormListEntry(list, position) + kFormEntryIdOffset, 2);

            SetGroupMgr(std::make_unique<GroupMgr>());
            GroupMgr* groups = TheGroupMgr();
            groups->Build(true);
            TheObjectsLists().Acquire(ObjectList::TableForms);
            OpenExplorerWindow(kExplorerFormsPage);
            ExplorerDialog* e = TheExplorer();
            testsupport::ChildReport("open", e != nullptr);
            if (!e)
                return;
            ListContext* page = static_cast<AItemListView*>(e->PageList(kExplorerFormsPage))->List();
            testsupport::ChildReport("before", Tree(page, page->firstItem));
            // Output stands last, below the line that is going to be deleted, so its line number
            // drops from 3 to 2. The selection can only survive if it follows the form and not the
            // line.
            e->SelectItem(groups->FindItemByName(kItemForm, Pascal("[T]Output").data()));
            e->SetBusy(true);
            // The deletion itself must succeed while the Explorer is busy; only the page's list
            // waits, as the next report shows with all three lines still there.
            testsupport::ChildReport("deleted", DeleteForm(1, extra, true));
            testsupport::ChildReport("while busy", Tree(page, page->firstItem));
            testsupport::ChildReport("pending", e->ReselectPending());
            e->SetBusy(false);
            RefreshListsForForm(1, -1, false);
            testsupport::ChildReport("after", Tree(page, page->firstItem));
            testsupport::ChildReport("pending after", e->ReselectPending());
            testsupport::ChildReport("selected", Name(e->SelectedItem()));
            CloseExplorerWindow();
            TheObjectsLists().Release(ObjectList::TableForms);
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_EQ(out.Text("before"), "[T]Extra;[T]Input;[T]Output;");
    EXPECT_TRUE(out.Bool("deleted"));
    EXPECT_EQ(out.Text("while busy"), "[T]Extra;[T]Input;[T]Output;");
    EXPECT_TRUE(out.Bool("pending"));
    EXPECT_EQ(out.Text("after"), "[T]Input;[T]Output;");
    EXPECT_FALSE(out.Bool("pending after"));
    EXPECT_EQ(out.Text("selected"), "[T]Output");
}

} // namespace
