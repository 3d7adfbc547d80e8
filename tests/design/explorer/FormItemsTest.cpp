// Form items and table items on a structure the program opened: a form renamed to a
// name the table has is refused, its old name put back; a table's input and
// output forms stay out of the trash; a table trashed takes its forms with it under
// their trash names (their records marked), keeps its plain name in its forms' full
// names, and comes back as Customers_1 when a table Customers was made meanwhile (after
// "no for all" stopped a first try); the last table in use cannot go. The next run
// reads the names and marks back.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/formeditor/FormPropertiesDialog.h"
#include "design/formeditor/FormResource.h"
#include "design/formwizard/DefaultForms.h"
#include "design/methodeditor/CommentRobot.h"
#include "forms/runtime/FormRef.h"
#include "host/DialogProvider.h"
#include "language/services/InterpreterServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

std::string P(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.resize(256, 0);
    return out;
}

// The table names of the structure, ";" after each.
std::string TableNames()
{
    std::string out;
    Handle h = PseudoGet1Resource(kTableNamesResType, 0);
    for (int32_t i = 0; h && i < TbHandleGetSize(h) / kTableNameSize; ++i)
        out += P(reinterpret_cast<const uint8_t*>(*h) + kTableNameSize * i) + ";";
    return out;
}

// "name/flags byte" of each form of the table (0-based), ";" after each.
std::string Forms(int32_t table)
{
    std::string out;
    Handle list = TableFormList(table);
    for (int16_t i = 1; list && i <= FormListCount(list); ++i) {
        const uint8_t* e = FormListEntry(list, i);
        out += P(e) + "/" + std::to_string(e[kFormEntryFlagsOffset]) + ";";
    }
    return out;
}

class FormItemsTest : public DatabaseRunFixture {
protected:
    // Tables T, Customers and Orders, each with one field.
    void MakeThreeTables()
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        { std::FILE* f = std::fopen(structure.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
        const std::string resources = (std::filesystem::path(structure).parent_path() / "Base.7QR").string();
        const int16_t ref = PseudoCreateResFileByPath(resources.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        ASSERT_TRUE(CreateStructureResources(ref));
        int16_t left = 10;
        for (const char* name : { "T", "Customers", "Orders" }) {
            int16_t table = 0, field = 0;
            ASSERT_EQ(0, CreateTable(ref, Pascal(name).data(), false, true, left, 10, &table));
            ASSERT_EQ(0, CreateField(ref, table, 0, Pascal("Name").data(), kFieldAlpha, 20, 0, &field));
            left = int16_t(left + 200);
        }
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

TEST_F(FormItemsTest, ATableGoesToTheTrashWithItsFormsAndComesBackUnderAFreeName)
{
    MakeThreeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            const int16_t customers = 2;
            testsupport::ChildReport("default forms", EnsureDefaultForms(customers, nullptr, nullptr, nullptr));
            // A third form, neither the input nor the output form.
            Handle list = TableFormList(customers - 1);
            if (!list)
                return;
            const int32_t size = TbHandleGetSize(list);
            TbHandleSetSize(list, size + kFormListEntrySize);
            std::memset(*list + size, 0, kFormListEntrySize);
            const auto extra = Pascal("Extra");
            std::memcpy(*list + size, extra.data(), 6);
            const int16_t extraId = 30001, count = 3;
            std::memcpy(*list + size + kFormEntryIdOffset, &extraId, 2);
            std::memcpy(*list, &count, 2);
            WriteTableFormList(customers - 1);
            // A form renamed: a name the table's other form has is refused.
            int16_t inputId = 0;
            std::memcpy(&inputId, FormListEntry(list, 1) + kFormEntryIdOffset, 2);
            script.Push(DialogScriptStep::Form("attention", {}, "bOK"));
            auto taken = Pascal("output");
            const bool refused = RenameForm(customers, inputId, taken.data());
            testsupport::ChildReport("form rename", std::string(refused ? "renamed " : "refused ") + P(taken.data()) +
                                                        " " + script.LastFormVariables().at("mess0"));
            auto entry = Pascal("Entry");
            testsupport::ChildReport("form renamed", RenameForm(customers, inputId, entry.data()));

            SetGroupMgr(std::make_unique<GroupMgr>());
            GroupMgr& groups = *TheGroupMgr();
            auto* t = new Object7QTable(0);
            auto* table = new Object7QTable(customers - 1);
            groups.AddItem(t);
            groups.AddItem(table);
            groups.AddItem(new Object7QTable(2));
            std::vector<Object7QForm*> forms;
            for (int32_t i = 0; i < 3; ++i) {
                forms.push_back(new Object7QForm(customers - 1, i));
                groups.AddItem(forms.back());
            }
            std::string deletable;
            for (Object7QForm* f : forms)
                deletable += std::to_string(f->CanDelete());
            testsupport::ChildReport("deletable", deletable + " table " + std::to_string(table->CanDelete()));
            // A list without the positions (an older one): the forms the table uses stay.
            int16_t positions[2];
            std::memcpy(positions, *list + 2, 4);
            std::memset(*list + 2, 0, 4);
            std::string older;
            for (Object7QForm* f : forms)
                older += std::to_string(f->CanDelete());
            std::memcpy(*list + 2, positions, 4);
            testsupport::ChildReport("older list", older);
            uint8_t shown[256] = { 0 };
            forms[2]->GetDisplayName(shown);
            testsupport::ChildReport("form shown", P(shown) + "/" + std::to_string(forms[2]->GetIconId()));

            testsupport::ChildReport("trash", groups.MoveToTrash(table, false, false));
            testsupport::ChildReport("trashed tables", TableNames());
            testsupport::ChildReport("trashed forms", Forms(customers - 1));
            uint8_t full[256] = { 0 };
            forms[0]->GetName(full, true);
            std::string flags;
            for (Object7QForm* f : forms)
                flags += std::to_string(f->Trashed());
            testsupport::ChildReport("form full", P(full) + " " + flags);
            testsupport::ChildReport("two in use", t->CanDelete());
            // Orders renamed Customers; the restore asks, "no for all" stops, then yes
            // takes a numbered name.
            testsupport::ChildReport("renamed", RenameTable(3, Pascal("Customers").data()));
            testsupport::ChildReport("refused", RenameTable(1, Pascal("Customers").data()));
            groups.StartRun();
            script.Push(DialogScriptStep::Form("DaccordTous", {}, "bNoForAll"));
            const bool first = table->SetTrashed(false, true);
            testsupport::ChildReport("no for all", std::string(first ? "restored " : "kept ") +
                                                       (groups.stopRun ? "stopped " : "") + TableNames() + " " +
                                                       script.LastFormVariables().at("mess0"));
            groups.StartRun();
            script.Push(DialogScriptStep::Form("DaccordTous", {}, "bOK"));
            testsupport::ChildReport("restore", table->SetTrashed(false, true));
            testsupport::ChildReport("restored tables", TableNames());
            testsupport::ChildReport("forms stay", Forms(customers - 1) + std::to_string(forms[2]->Trashed()));
            // The extra form back on its own.
            testsupport::ChildReport("form back", forms[2]->SetTrashed(false, true));
            testsupport::ChildReport("forms after", Forms(customers - 1));

            // The form's context menu: items 3 and 4 named, its own commands after a line.
            TbMenu* menu = TbMenuNew(1, nullptr);
            TbMenuAppend(menu, Pascal("Open;Show;Generic 3;Generic 4;Generic 5").data());
            forms[2]->BuildContextMenu(menu);
            std::string items;
            for (int16_t i = 1; i <= TbMenuItemCount(menu); ++i) {
                uint8_t text[256] = { 0 };
                TbMenuItemGetText(menu, i, text);
                items += P(text) + "|";
            }
            TbMenuDispose(menu);
            testsupport::ChildReport("menu", items);
            // With the other two in the trash, the last table in use cannot go.
            Object7Q* orders = groups.ListOf(kItemTable)->at(0);
            for (Object7Q* item : *groups.ListOf(kItemTable))
                if (static_cast<Object7QTable*>(item)->Index() == 2)
                    orders = item;
            groups.MoveToTrash(orders, false, false);
            groups.MoveToTrash(table, false, false);
            testsupport::ChildReport("last table", std::to_string(t->CanDelete()) + " " +
                                                       std::to_string(groups.MoveToTrash(t, false, false)) + " " +
                                                       TableNames());
            SetGroupMgr(nullptr);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("default forms"));
    EXPECT_EQ(out.Text("form rename"), "refused Input A form of that name exists already.");
    EXPECT_TRUE(out.Bool("form renamed"));
    EXPECT_EQ(out.Text("deletable"), "001 table 1");
    EXPECT_EQ(out.Text("older list"), "001");
    EXPECT_EQ(out.Text("form shown"), "[Customers] Extra/601");
    EXPECT_TRUE(out.Bool("trash"));
    EXPECT_EQ(out.Text("trashed tables"), "T;(Customers);Orders;");
    EXPECT_EQ(out.Text("trashed forms"), "(Entry)/1;(Output)/1;(Extra)/1;");
    EXPECT_EQ(out.Text("form full"), "[Customers](Entry) 111");
    EXPECT_TRUE(out.Bool("two in use"));
    EXPECT_TRUE(out.Bool("renamed"));
    EXPECT_FALSE(out.Bool("refused"));
    EXPECT_EQ(out.Text("no for all"),
              "kept stopped T;(Customers);Customers; A Table named \"Customers\" exists. Restore this one under another name?");
    EXPECT_TRUE(out.Bool("restore"));
    EXPECT_EQ(out.Text("restored tables"), "T;Customers_1;Customers;");
    EXPECT_EQ(out.Text("forms stay"), "(Entry)/1;(Output)/1;(Extra)/1;1");
    EXPECT_TRUE(out.Bool("form back"));
    EXPECT_EQ(out.Text("forms after"), "(Entry)/1;(Output)/1;Extra/0;");
    EXPECT_EQ(out.Text("menu"),
              "Open|Show|Edit Form|Move Form to Trash|Generic 5|-|Edit Form Method|Form Properties...|-|"
              "Set as Input Form|Set as Output Form|");

    EXPECT_EQ(out.Text("last table"), "0 0 T;(Customers_1);(Customers);");

    // The next run reads the names and the marks from the file.
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            testsupport::ChildReport("tables", TableNames());
            testsupport::ChildReport("forms", Forms(1));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("tables"), "T;(Customers_1);(Customers);");
    EXPECT_EQ(next.Text("forms"), "(Entry)/1;(Output)/1;(Extra)/1;");
}

// A table moved into the trash while it is the default table hands that role to the
// table before it that is not in the trash, wrapping from the first to the last; with
// every other table trashed it keeps it.
TEST_F(FormItemsTest, TheDefaultTableStepsBackPastTablesInTheTrash)
{
    MakeThreeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            struct Case {
                int16_t before;
                std::vector<int16_t> trashedFirst;
                int16_t trashed;
            };
            const std::vector<Case> cases { { 2, {}, 2 }, { 1, {}, 1 }, { 1, { 3 }, 1 }, { 3, {}, 2 }, { 2, { 1, 3 }, 2 } };
            std::string after;
            for (const Case& c : cases) {
                SetGroupMgr(std::make_unique<GroupMgr>());
                GroupMgr& groups = *TheGroupMgr();
                std::vector<Object7QTable*> tables;
                for (int32_t i = 0; i < 3; ++i) {
                    tables.push_back(new Object7QTable(i));
                    groups.AddItem(tables.back());
                }
                gInterpreterServices.SetDefaultTable(c.before);
                for (int16_t t : c.trashedFirst)
                    groups.MoveToTrash(tables[size_t(t - 1)], false, true);
                groups.MoveToTrash(tables[size_t(c.trashed - 1)], false, true);
                after += std::to_string(gInterpreterServices.DefaultTable()) + ";";
                for (Object7QTable* t : tables)
                    if (t->Trashed())
                        t->SetTrashed(false, true);
            }
            testsupport::ChildReport("after", after);
            testsupport::ChildReport("names", TableNames());
            SetGroupMgr(nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("after"), "1;3;2;3;2;");
    EXPECT_EQ(out.Text("names"), "T;Customers;Orders;");
}

// The form editor's name of its form: the property list's name another form of the
// table has is refused with its alert and the entry keeps its own; a free name (typed
// in UTF-8) is stored in Mac Roman by the save and read back by the next run.
TEST_F(FormItemsTest, TheEditorsFormNameIsCheckedAgainstTheTablesOtherForms)
{
    MakeThreeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ScriptedDialogProvider& script = DialogScript();
            script.Reset();
            const int16_t customers = 2;
            if (!EnsureDefaultForms(customers, nullptr, nullptr, nullptr))
                return;
            int16_t inputId = 0;
            std::memcpy(&inputId, FormListEntry(TableFormList(customers - 1), 1) + kFormEntryIdOffset, 2);
            LayoutEditor e(inputId, uint16_t(inputId), -1);
            e.SetTable(customers);
            e.LoadForm();
            uint8_t name[32] = { 0 };
            const bool found = e.LoadFormName(name);
            testsupport::ChildReport("loaded", std::string(found ? "" : "none ") + P(name) + "/" + P(e.entry));
            script.Push(DialogScriptStep::Form("attention", {}, "bOK"));
            const bool taken = ApplyFormPropertyValue(e, 100, 0, "output");
            testsupport::ChildReport("taken", std::string(taken ? "set " : "refused ") + P(e.entry) + " " +
                                                  script.LastFormVariables().at("mess0"));
            testsupport::ChildReport("own", ApplyFormPropertyValue(e, 100, 0, "Input"));
            testsupport::ChildReport("free", ApplyFormPropertyValue(e, 100, 0, "Entr\xC3\xA9" "e"));
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
            LayoutEditor unknown(1, 1, -1);
            unknown.SetTable(customers);
            uint8_t none[32] = { 3, 'a', 'b', 'c' };
            const bool known = unknown.LoadFormName(none);
            testsupport::ChildReport("unknown", std::string(known ? "found " : "none ") + P(none));
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("loaded"), "Input/Input");
    EXPECT_EQ(out.Text("taken"), "refused Input A form of that name exists already.");
    EXPECT_TRUE(out.Bool("own")) << "its own name is no clash";
    EXPECT_TRUE(out.Bool("free"));
    EXPECT_TRUE(out.Bool("saved"));
    EXPECT_EQ(out.Text("unknown"), "none abc");

    testsupport::ChildOutcome next = RunInNewProcess(
        [] { testsupport::ChildReport("forms", Forms(1)); }, ProgramLayers());
    EXPECT_EQ(next.Text("forms"), "Entr\x8E" "e/0;Output/0;");
}

// The form's comment: made once from the structure's template, its open pane told, the structure
// counting the change; the next run reads it from the file.
TEST_F(FormItemsTest, TheFormsCommentIsMadeOnceAndItsPaneReloads)
{
    MakeThreeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            if (!EnsureDefaultForms(2, nullptr, nullptr, nullptr))
                return;
            int16_t inputId = 0;
            std::memcpy(&inputId, FormListEntry(TableFormList(1), 1) + kFormEntryIdOffset, 2);
            CommentRecord templ;
            templ.text = "Form comment";
            if (!WriteComment(kCommentTemplateType, kCommentTemplateId, templ))
                return;
            struct Pane : CommentEditorLink {
                int16_t id = 0;
                int32_t reloads = 0;
                bool Matches(ResType type, int16_t which) const override { return type == kFormCommentType && which == id; }
                void Reload() override { ++reloads; }
            } pane, other;
            pane.id = inputId;
            other.id = int16_t(inputId + 1);
            RegisterCommentEditor(&pane);
            RegisterCommentEditor(&other);
            LayoutEditor e(inputId, uint16_t(inputId), -1);
            e.SetTable(2);
            const int32_t before = e.structureChanges;
            const bool made = e.EditFormComment();
            const bool again = e.EditFormComment();
            ForgetCommentEditor(&pane);
            ForgetCommentEditor(&other);
            testsupport::ChildReport("made", made);
            testsupport::ChildReport("again", again);
            testsupport::ChildReport("reloads", std::to_string(pane.reloads) + " " + std::to_string(other.reloads));
            testsupport::ChildReport("changes", e.structureChanges - before);
            testsupport::ChildReport("id", inputId);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("made"));
    EXPECT_FALSE(out.Bool("again")) << "a comment that exists is left as it is";
    EXPECT_EQ(out.Text("reloads"), "1 0");
    EXPECT_EQ(out.Int("changes"), 1);
    const int16_t id = int16_t(out.Int("id"));
    testsupport::ChildOutcome next = RunInNewProcess(
        [id] {
            CommentRobot robot;
            const bool loaded = robot.Load(kFormCommentType, id);
            testsupport::ChildReport("stored", std::string(loaded ? "" : "none ") + robot.Text());
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("stored"), "Form comment");
}

} // namespace

namespace {

// The input and output positions of a table's form list, as "input/output".
std::string FormSlots(int32_t tableIndex)
{
    Handle list = TableFormList(tableIndex);
    if (!list || TbHandleGetSize(list) < 6)
        return "none";
    int16_t input = 0, output = 0;
    std::memcpy(&input, *list + 2, 2);
    std::memcpy(&output, *list + 4, 2);
    return std::to_string(input) + "/" + std::to_string(output);
}

} // namespace

// A table's input or output form set by its position: written at once and read back by
// the next run; a position outside the table's forms is refused and changes nothing.
TEST_F(FormItemsTest, ATablesInputOrOutputFormIsSetByPositionAndANumberOutsideItsFormsIsRefused)
{
    MakeThreeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            const int16_t customers = 2;
            if (!EnsureDefaultForms(customers, nullptr, nullptr, nullptr))
                return;
            Handle list = TableFormList(customers - 1);
            const int16_t count = list ? int16_t(FormListCount(list)) : int16_t(0);
            testsupport::ChildReport("count", int64_t(count));
            const struct {
                const char* label;
                int16_t position;
                bool input;
            } cases[] = {
                { "output to the first", 1, false },
                { "input to the last", count, true },
                { "input to none", 0, true },
                { "output past the end", int16_t(count + 1), false },
            };
            for (const auto& c : cases) {
                const bool set = SetTableForm(customers - 1, c.position, c.input);
                testsupport::ChildReport(c.label, std::string(set ? "set " : "refused ") + FormSlots(customers - 1));
            }
        },
        ProgramLayers());
    ASSERT_GE(out.Int("count"), 2) << "the table's default forms";
    const std::string last = std::to_string(out.Int("count"));
    EXPECT_EQ(out.Text("output to the first"), "set 1/1");
    EXPECT_EQ(out.Text("input to the last"), "set " + last + "/1");
    EXPECT_EQ(out.Text("input to none"), "refused " + last + "/1");
    EXPECT_EQ(out.Text("output past the end"), "refused " + last + "/1");

    testsupport::ChildOutcome next =
        RunInNewProcess([] { testsupport::ChildReport("slots", FormSlots(1)); }, ProgramLayers());
    EXPECT_EQ(next.Text("slots"), last + "/1") << "what the file holds";
}
