// The structure object lists inside the program's run: built once for all their
// users, freed with the last, built again from the structure as it is then; what each
// list leaves out and the icons its items carry.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/ObjectsLists.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListLines.h"
#include "forms/lists/ProcessMenuBars.h"
#include "language/services/ListServices.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The texts and icons of a chain: "text/icon", sub-items in parentheses.
std::string Tree(void* first)
{
    std::string out;
    // Walks the items of one level; a null first item gives an empty string. Sub-items are handled
    // by the recursive call below, so a table T with one field reads "T/600(Amount/1159;);".
    for (void* item = first; item; item = gHierListServices.NextItem(item)) {
        uint8_t text[256];
        gHierListServices.ItemText(item, text);
        out += std::string(reinterpret_cast<char*>(text + 1), text[0]) + "/" +
               std::to_string(gHierListServices.ItemFields(item).iconId);
        if (void* sub = gHierListServices.SubItems(item))
            out += "(" + Tree(sub) + ")";
        out += ";";
    }
    return out;
}

// Stores the whole method table as one resource, replacing the earlier one. Each record has 44
// bytes: name length at 0, name from 1, number at 32, attributes at 34. A name may therefore have
// at most 31 characters, or it would run into the number.
void WriteMethods(const std::vector<std::pair<std::string, uint16_t>>& methods)
{
    std::vector<uint8_t> b(44 * methods.size(), 0);
    for (size_t i = 0; i < methods.size(); ++i) {
        uint8_t* r = b.data() + 44 * i;
        r[0] = uint8_t(methods[i].first.size());
        std::memcpy(r + 1, methods[i].first.data(), r[0]);
        // The number follows the position, so writing another name at the same position means a
        // renamed method, not a new one: "Zeta" and later "Beta" at position 0 are both 700.
        const int16_t number = int16_t(700 + i);
        std::memcpy(r + 32, &number, 2);
        std::memcpy(r + 34, &methods[i].second, 2);
    }
    // The assertion leaves only this helper when it fails; the calling test goes on and fails
    // later at its own checks.
    ASSERT_EQ(noErr, WriteResourceData("TP7Q"_os, 0, b.data(), int32_t(b.size()), true));
}

// Both functions work from their arguments alone, so this test needs neither a database nor the
// fixture.
TEST(ObjectListIcons, MethodsAndPluginCommandsTakeTheirIcons)
{
    struct Method {
        uint16_t attributes;
        int32_t readable, unreadable;
    };
    // The values combine bits. 0x6 and 0xF give the same pair, so bits 1 and 2 together outrank
    // bit 3. Bit 0 counts only beside bit 3: 0x8 and 0x9 differ, 0x0 and 0x1 do not. The second
    // icon of a pair is the one for a method that cannot be read.
    for (const Method& m : { Method { 0x6, 613, 616 }, Method { 0x2, 611, 614 }, Method { 0xF, 613, 616 },
                             Method { 0x9, 618, 619 }, Method { 0x8, 602, 625 }, Method { 0x0, 612, 615 },
                             Method { 0x1, 612, 615 } }) {
        EXPECT_EQ(m.readable, MethodListIcon(m.attributes, true)) << m.attributes;
        EXPECT_EQ(m.unreadable, MethodListIcon(m.attributes, false)) << m.attributes;
    }
    struct Command {
        const char* text;
        const char* shown;
        int32_t icon;
    };
    // The shown text ends at the first colon, and the letter after the second colon picks the
    // icon. An unknown letter, an empty third part and a missing one all fall back to 159.
    for (const Command& c : { Command { "Name:x:r", "Name", 151 }, Command { "Name:x:S", "Name", 150 },
                              Command { "Name:x:t", "Name", 152 }, Command { "Name:x:q", "Name", 159 },
                              Command { "Name:x", "Name", 159 }, Command { "Name", "Name", 159 },
                              Command { "Name:x:", "Name", 159 } }) {
        EXPECT_EQ(c.icon, PluginCommandIcon(c.text)) << c.text;
        EXPECT_EQ(c.shown, PluginCommandText(c.text)) << c.text;
    }
}

class ObjectsListsTest : public DatabaseRunFixture {};

// Follows one list through two users and its release, then takes the other lists in turn from the
// same object. The child only gathers reports; the comparisons are made in the parent after it
// ends.
TEST_F(ObjectsListsTest, AListIsSharedBuiltOnceAndBuiltAgainAfterItsLastRelease)
{
    MakeStructure({ { "Amount", kFieldLongValue, 0, 0 }, { "Name", kFieldAlpha, 20, 0 } });
    const std::string plugins = (home.path() / "Plugins.rsrc").string();
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [&] {
                VObjectsLists lists;
                // "Left" is left out of the method lists (bit 4).
                WriteMethods({ { "Zeta", 0x6 }, { "Left", 0x10 }, { "Alpha", 0x0 } });
                // Acquire gives the list itself, so the tree is read from its first item.
                // AcquireTableFields further down gives the first item directly and needs no such
                // step.
                void* first = lists.Acquire(ObjectList::Methods);
                testsupport::ChildReport("methods", Tree(gHierListServices.FirstItem(first)));
                // The table changes while the list is in use. The second Acquire must still show
                // "Alpha" and "Zeta", since only a list without users is built from the structure
                // anew.
                WriteMethods({ { "Zeta", 0x6 }, { "Beta", 0x9 } });
                void* second = lists.Acquire(ObjectList::Methods);
                testsupport::ChildReport("shared", first == second);
                testsupport::ChildReport("uses", lists.Uses(ObjectList::Methods));
                testsupport::ChildReport("second", Tree(gHierListServices.FirstItem(second)));
                lists.Release(ObjectList::Methods);
                testsupport::ChildReport("after one release", lists.InUse(ObjectList::Methods));
                lists.Release(ObjectList::Methods);
                testsupport::ChildReport("after two", lists.InUse(ObjectList::Methods));
                // Both uses were released, so this Acquire reads the table as rewritten above:
                // "Beta" appears with icon 618 for its attributes 0x9, and "Alpha" is gone.
                void* third = lists.Acquire(ObjectList::Methods);
                testsupport::ChildReport("third", Tree(gHierListServices.FirstItem(third)));
                lists.Release(ObjectList::Methods);
                // The tables with their fields, and a table's field sublist by number.
                void* fields = lists.AcquireTableFields(1);
                testsupport::ChildReport("fields", Tree(fields));
                // A table number outside the structure gives null instead of an empty chain, so
                // callers have to check before walking it.
                testsupport::ChildReport("no table 300", lists.AcquireTableFields(300) == nullptr);
                testsupport::ChildReport("tables",
                                         Tree(gHierListServices.FirstItem(lists.Acquire(ObjectList::TableFields))));
                // Two constants resources numbered 1 (below 15000): one item.
                TbResFileCreateByName(plugins);
                const int16_t ref = TbResFileOpenByName(plugins);
                Handle h = TbHandleNew(10);
                const uint8_t bytes[] = { 1, 0, 8, 'D', 'u', 'p', ':', '1', ':', 's' };
                std::memcpy(*h, bytes, sizeof bytes);
                const uint8_t name[] = { 3, 'D', 'u', 'p' };
                TbResourceAdd(h, "7QK#"_os, 1, name);
                void* list = lists.Acquire(ObjectList::Plugins);
                // Counts the items carrying either resource's name. A total of 1 means that the
                // shared number gave one item, and the check does not say which of the two names
                // it has.
                int64_t numberOne = 0;
                for (void* item = gHierListServices.FirstItem(list); item; item = gHierListServices.NextItem(item)) {
                    uint8_t text[256];
                    gHierListServices.ItemText(item, text);
                    const std::string t(reinterpret_cast<char*>(text + 1), text[0]);
                    numberOne += t == "Dup" || t == "Value types" ? 1 : 0;
                }
                testsupport::ChildReport("number one", numberOne);
                // Bars 1 and 2 of the structure ('BA7Q' 300 "Main", 301 without a name).
                const int16_t bars[] = { 2, 300, 301 };
                // The list resource starts with the number of bars and goes on with their resource
                // ids, so 300 becomes bar 1 and 301 bar 2.
                ASSERT_EQ(noErr, WriteResourceData("LIBA"_os, 0, bars, int32_t(sizeof bars), true));
                const uint8_t bar[8] = {};
                ASSERT_EQ(noErr, WriteResourceData("BA7Q"_os, 300, bar, 8, true));
                ASSERT_EQ(noErr, WriteResourceData("BA7Q"_os, 301, bar, 8, true));
                const uint8_t main[] = { 4, 'M', 'a', 'i', 'n' };
                // Only 300 is given a name. 301 stays nameless so that the list has to make one
                // from the bar's position, "Menu Bar #2".
                PseudoSetResName("BA7Q"_os, 300, main);
                // Loads the bars from the resources just written; it has to come after them and
                // before the menu bar list is acquired.
                LoadStructureMenuBars();
                testsupport::ChildReport("menu bars",
                                         Tree(gHierListServices.FirstItem(lists.Acquire(ObjectList::MenuBars))));
                uint8_t stored[256] = {};
                PseudoGetResName("BA7Q"_os, 301, stored);
                // The name made up for bar 2 is not only shown but also stored on its resource, so
                // it is read back from there.
                testsupport::ChildReport("stored name", std::string(reinterpret_cast<char*>(stored + 1), stored[0]));
                // The forms of table 1; one whose option bit 0 is set is left out.
                TheFormResourceServices().TableFormList = [](int16_t table) -> Handle {
                    // Built at the first request for table 1 and kept, since both form lists ask
                    // for it. Tables other than 1 get null, which stands for no forms.
                    static Handle forms = nullptr;
                    if (table != 1)
                        return nullptr;
                    if (forms == nullptr) {
                        forms = TbHandleNew(kTableFormListHead + 3 * kTableFormListEntrySize);
                        std::memset(*forms, 0, size_t(TbHandleGetSize(forms)));
                        const int16_t count = 3;
                        std::memcpy(*forms, &count, 2);
                        // Doubles as form number and position: 5, 6 and 7 go to entries 0, 1 and 2
                        // through id - 5.
                        int16_t id = 5;
                        for (const char* name : { "Second", "Input", "Hidden" }) {
                            uint8_t* e = reinterpret_cast<uint8_t*>(*forms) + kTableFormListHead +
                                         (id - 5) * kTableFormListEntrySize;
                            e[0] = uint8_t(std::strlen(name));
                            std::memcpy(e + 1, name, e[0]);
                            std::memcpy(e + 32, &id, 2);
                            // Byte 209 of an entry holds the options; only form 7, "Hidden", has
                            // bit 0 set.
                            e[209] = id == 7 ? 1 : 0;
                            ++id;
                        }
                    }
                    return forms;
                };
                testsupport::ChildReport("forms",
                                         Tree(gHierListServices.FirstItem(lists.Acquire(ObjectList::TableForms))));
                // The second form list has the same forms in the same order. What differs is the
                // icon of the table, 621 instead of 600.
                testsupport::ChildReport("forms 2",
                                         Tree(gHierListServices.FirstItem(lists.Acquire(ObjectList::TableForms2))));
                // Several lists were acquired above without a Release of their own. They are let
                // go here, before the file holding the added constants resource is closed.
                lists.ReleaseAll();
                TbResFileClose(ref);
            },
            ProgramLayers());
    });
    EXPECT_EQ(out.Text("methods"), "Alpha/612;Zeta/613;") << "sorted, bit 4 left out";
    EXPECT_TRUE(out.Bool("shared"));
    EXPECT_EQ(out.Int("uses"), 2);
    EXPECT_EQ(out.Text("second"), "Alpha/612;Zeta/613;") << "built once";
    EXPECT_TRUE(out.Bool("after one release"));
    EXPECT_FALSE(out.Bool("after two"));
    EXPECT_EQ(out.Text("third"), "Beta/618;Zeta/613;") << "built again from the structure";
    EXPECT_EQ(out.Text("fields"), "Amount/1159;Name/1150;");
    EXPECT_TRUE(out.Bool("no table 300"));
    EXPECT_EQ(out.Text("tables"), "T/600(Amount/1159;Name/1150;);");
    EXPECT_EQ(out.Int("number one"), 1);
    EXPECT_EQ(out.Text("forms"), "T/600(Input/601;Second/601;);") << "sorted, the hidden one left out";
    EXPECT_EQ(out.Text("forms 2"), "T/621(Input/601;Second/601;);");
    // The resource with a name shows that name, the one without shows its position among the bars.
    EXPECT_EQ(out.Text("menu bars"), "Main/923;Menu Bar #2/923;");
    EXPECT_EQ(out.Text("stored name"), "Menu Bar #2") << "kept as the bar's name";
}

// A form list of table 1 whose entries the test renames: "Input" (5), "Second" (6).
Handle gForms = nullptr;
void WriteForms(const std::vector<std::pair<std::string, int16_t>>& forms)
{
    // The handle is made once with room for two entries and reused by later calls, so at most two
    // forms may be passed.
    if (gForms == nullptr)
        gForms = TbHandleNew(kTableFormListHead + 2 * kTableFormListEntrySize);
    // Clears what the previous call wrote; a shorter name would otherwise leave the tail of the
    // longer one behind it.
    std::memset(*gForms, 0, size_t(TbHandleGetSize(gForms)));
    const int16_t count = int16_t(forms.size());
    std::memcpy(*gForms, &count, 2);
    for (size_t i = 0; i < forms.size(); ++i) {
        // An entry has the same layout as in the test above: name length, name from byte 1, form
        // number at byte 32. The options stay zero, so no form is left out.
        uint8_t* e = reinterpret_cast<uint8_t*>(*gForms) + kTableFormListHead + i * kTableFormListEntrySize;
        e[0] = uint8_t(forms[i].first.size());
        std::memcpy(e + 1, forms[i].first.data(), e[0]);
        std::memcpy(e + 32, &forms[i].second, 2);
    }
    // The service reads gForms at each call, so a later WriteForms changes what it returns. The
    // lists already built do not notice until they are told through FormChanged or rebuilt.
    TheFormResourceServices().TableFormList = [](int16_t table) { return table == 1 ? gForms : nullptr; };
}

// The lines a list control shows ("*" before the selected one).
std::string Lines(ListContext* host)
{
    // The lines are worked out again first, because the line count and the selected line describe
    // the lines of the last rebuild and may be out of date after a change.
    RebuildListLines(host);
    std::string out;
    // Lines are counted from 1, so the last one is lineCount itself, and a selected line of 0
    // would mark none.
    for (int16_t line = 1; line <= host->lineCount; ++line) {
        uint8_t text[256];
        GetListItemText(ItemAtLine(host, line), text);
        out += (line == host->selectedLine ? "*" : "") + std::string(reinterpret_cast<char*>(text + 1), text[0]) + ";";
    }
    return out;
}

// A list control showing the forms list keeps its expanded tables and its selection
// when one form is renamed (the same item, resorted) and when the list is built
// again, rebuild after rebuild; with the selection only, or without keeping, the
// tables come back collapsed.
TEST_F(ObjectsListsTest, ALinkedListKeepsItsStateAcrossRenamesAndRebuilds)
{
    MakeStructure({ { "Amount", kFieldLongValue, 0, 0 } });
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [&] {
                WriteForms({ { "Input", 5 }, { "Second", 6 } });
                VObjectsLists lists;
                void* forms = lists.Acquire(ObjectList::TableForms);
                void* shown = gHierListServices.NewList(255);
                const uint8_t title[] = { 6, 'T', 'a', 'b', 'l', 'e', 's' };
                // The control's own single item. The items of the linked list follow it, which is
                // why "Tables" comes first in each expected text.
                gHierListServices.AppendItem(shown, nullptr, title, HierItemFields {});
                ListContext* host = static_cast<ListContext*>(shown);
                testsupport::ChildReport("linked", LinkList(static_cast<ListContext*>(forms), host));
                ListItemHandle table = static_cast<ListItemHandle>(gHierListServices.FirstItem(forms));
                // Expansion is set for a given host, so the same shared item can be open in one
                // control and closed in another.
                SetItemExpanded(table, host, true);
                // The forms get lines only after the table is expanded and the lines are made
                // again; without this, the item looked up next would have no line to select.
                RebuildListLines(host);
                void* second = gHierListServices.NextItem(gHierListServices.SubItems(table));
                host->selectedLine = LineOfItem(host, static_cast<ListItemHandle>(second));
                testsupport::ChildReport("before", Lines(host));
                WriteForms({ { "Input", 5 }, { "Alpha", 6 } });
                // Table 1, entry 1 counted from 0, which is form 6. The form number is unchanged,
                // so the list can tell a rename from a new form.
                lists.FormChanged(1, 1);
                testsupport::ChildReport("renamed", Lines(host));
                // "Alpha" sorts before "Input", so the item that was second is now first.
                // Comparing the pointers shows that it was moved, not replaced, which is what
                // keeps the selection on it.
                testsupport::ChildReport("same item", gHierListServices.SubItems(table) == second);
                std::string rebuilt;
                // Done twice so that the state restored by the first rebuild is itself good enough
                // to be kept by the second.
                for (int i = 0; i < 2; ++i) {
                    // The list handle stays valid across a rebuild, but the items in it may be new
                    // ones. From here on the table's item is fetched from the list again and the
                    // earlier pointer is no longer used.
                    lists.Rebuild(ObjectList::TableForms, true);
                    rebuilt += Lines(host) + "|";
                }
                testsupport::ChildReport("rebuilt", rebuilt);
                // With the last argument also true the tables close. The selected form then has no
                // line, so no star shows in the result either.
                lists.Rebuild(ObjectList::TableForms, true, true);
                testsupport::ChildReport("selection only", Lines(host));
                lists.Rebuild(ObjectList::TableForms);
                testsupport::ChildReport("not kept", Lines(host));
                // The whole form list changed: the table's forms again, the rest kept.
                SetItemExpanded(static_cast<ListItemHandle>(gHierListServices.FirstItem(forms)), host, true);
                // The entries also change places, "Zed" first, to show that the order on screen
                // comes from the names and not from the entries.
                WriteForms({ { "Zed", 6 }, { "Beta", 5 } });
                // -1 in place of an entry number means that any form of the table may have
                // changed, so all its forms are read again while the table stays expanded.
                lists.FormChanged(1, -1);
                testsupport::ChildReport("whole list", Lines(host));
                // Taken apart in the reverse order of building: the control lets go of the shared
                // items, is disposed of, and only then are the shared lists released.
                UnlinkList(host);
                gHierListServices.DisposeList(shown);
                lists.ReleaseAll();
            },
            ProgramLayers());
    });
    EXPECT_TRUE(out.Bool("linked"));
    EXPECT_EQ(out.Text("before"), "Tables;T;Input;*Second;");
    EXPECT_EQ(out.Text("renamed"), "Tables;T;*Alpha;Input;") << "renamed in place, sorted, still selected";
    EXPECT_TRUE(out.Bool("same item"));
    EXPECT_EQ(out.Text("rebuilt"), "Tables;T;*Alpha;Input;|Tables;T;*Alpha;Input;|");
    EXPECT_EQ(out.Text("selection only"), "Tables;T;");
    EXPECT_EQ(out.Text("not kept"), "Tables;T;");
    // No star here: the selection was already lost in the rebuild that kept nothing.
    EXPECT_EQ(out.Text("whole list"), "Tables;T;Beta;Zed;");
}

// A renamed method keeps its item and takes its place in the order; a method the list
// does not hold yet makes the list again. The constants list holds one group per
// shipped constants resource with its constants, found back by name.
TEST_F(ObjectsListsTest, MethodsRenameInPlaceAndConstantsComeFromTheirResources)
{
    MakeStructure();
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [&] {
                VObjectsLists lists;
                // "Zeta" is record 0 but sorts second, so the item's place in the list and the
                // record's place in the table differ.
                WriteMethods({ { "Zeta", 0 }, { "Alpha", 0 } });
                void* methods = lists.Acquire(ObjectList::Methods);
                void* zeta = gHierListServices.NextItem(gHierListServices.FirstItem(methods));
                WriteMethods({ { "Beta", 0 }, { "Alpha", 0 } });
                // Method records are counted from 1 here, so this is the first record, renamed
                // from "Zeta" to "Beta" with its number 700 kept. FormChanged above counts its
                // entries from 0.
                lists.MethodChanged(1);
                testsupport::ChildReport("renamed", Tree(gHierListServices.FirstItem(methods)));
                testsupport::ChildReport("same item", gHierListServices.NextItem(gHierListServices.FirstItem(methods)) == zeta);
                WriteMethods({ { "Beta", 0 }, { "Alpha", 0 }, { "Gamma", 0 } });
                // The third record has no item yet, so it cannot be renamed in place and the list
                // is filled again. The handle acquired earlier is still good, as the next line
                // reads through it.
                lists.MethodChanged(3);
                testsupport::ChildReport("added", Tree(gHierListServices.FirstItem(methods)));
                void* constants = lists.Acquire(ObjectList::Constants);
                std::string groups;
                for (void* g = gHierListServices.FirstItem(constants); g; g = gHierListServices.NextItem(g)) {
                    uint8_t text[256];
                    gHierListServices.ItemText(g, text);
                    groups += std::string(reinterpret_cast<char*>(text + 1), text[0]) + "/" +
                              std::to_string(gHierListServices.ItemFields(g).iconId) + ";";
                }
                testsupport::ChildReport("groups", groups);
                // Positions start at 1, which leaves 0 free to mean that no group has the name.
                const int16_t types = lists.ConstantGroupPosition("Value types");
                testsupport::ChildReport("position", types);
                testsupport::ChildReport("absent", lists.ConstantGroupPosition("No such group"));
                testsupport::ChildReport("name", lists.ConstantGroupName(types));
                // Gives the first constant of the group and counts as another use of the constants
                // list, besides the Acquire above.
                void* themes = lists.AcquireConstantThemes(types);
                uint8_t first[256] = {};
                gHierListServices.ItemText(themes, first);
                testsupport::ChildReport("first constant", std::string(reinterpret_cast<char*>(first + 1), first[0]) +
                                                               "/" + std::to_string(gHierListServices.ItemFields(themes).iconId));
                // Two releases for two uses, the list and the themes. After one alone the list
                // would still be in use.
                lists.Release(ObjectList::Constants);
                lists.Release(ObjectList::Constants);
                testsupport::ChildReport("released", lists.InUse(ObjectList::Constants));
                // With the list freed, a position that was valid a moment ago gives an empty name
                // instead of the old one.
                testsupport::ChildReport("name after", lists.ConstantGroupName(types));
                lists.ReleaseAll();
            },
            ProgramLayers());
    });
    EXPECT_EQ(out.Text("renamed"), "Alpha/612;Beta/612;");
    EXPECT_TRUE(out.Bool("same item"));
    EXPECT_EQ(out.Text("added"), "Alpha/612;Beta/612;Gamma/612;");
    // Searches for single groups instead of comparing the whole text, since the others depend on
    // which constants resources are shipped. The whole text is printed if a group is not found.
    EXPECT_NE(out.Text("groups").find("Value types/2131;"), std::string::npos) << out.Text("groups");
    EXPECT_NE(out.Text("groups").find("Numbers/2131;"), std::string::npos) << out.Text("groups");
    EXPECT_GT(out.Int("position"), 0);
    EXPECT_EQ(out.Int("absent"), 0);
    EXPECT_EQ(out.Text("name"), "Value types");
    EXPECT_EQ(out.Text("first constant"), "Type Real/609");
    EXPECT_FALSE(out.Bool("released"));
    EXPECT_EQ(out.Text("name after"), "");
}

// After a table's forms, each subtable field stands for the subtable's forms (icon
// 157, references -1, -2, ... in field order, data the subtable's definition), in
// both form lists; a table's change keeps them.
TEST_F(ObjectsListsTest, SubtablesFollowTheFormsOfTheirTable)
{
    // A plain field stands between the two subtables on purpose: "Notes" is field 3 but gets the
    // reference -2, so the references count subtables, not fields.
    MakeStructure({ { "Lines", kFieldSubtable, 0, 0 }, { "F", kFieldLongValue, 0, 0 }, { "Notes", kFieldSubtable, 0, 0 } });
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        Run(
            [&] {
                WriteForms({ { "Input", 5 } });
                VObjectsLists lists;
                std::string got;
                for (ObjectList l : { ObjectList::TableForms, ObjectList::TableForms2 }) {
                    void* list = lists.Acquire(l);
                    got += Tree(gHierListServices.FirstItem(list)) + "|";
                    void* table = gHierListServices.FirstItem(list);
                    for (void* item = gHierListServices.SubItems(table); item; item = gHierListServices.NextItem(item)) {
                        const HierItemFields f = gHierListServices.ItemFields(item);
                        // Picks out the subtable items by their icon, leaving the form "Input"
                        // aside. An "s" after the reference means that the item carries data of
                        // its own, neither zero nor the table's; a "?" would show that it does
                        // not.
                        if (f.iconId == 157)
                            got += std::to_string(f.ref) + (f.data != 0 && f.data != gHierListServices.ItemFields(table).data ? "s " : "? ");
                    }
                    got += "|";
                }
                // Both form lists are still in use here, so the change has to be applied to lists
                // that already exist.
                lists.TableChanged(1, 1);
                // A further Acquire of a list in use gives the same list, now with the change
                // applied. ReleaseAll below also covers this extra use.
                got += Tree(gHierListServices.FirstItem(lists.Acquire(ObjectList::TableForms)));
                testsupport::ChildReport("forms", got);
                lists.ReleaseAll();
            },
            ProgramLayers());
    });
    // Each list gives its tree and then its subtable references, closed by bars; the last part is
    // the tree after the table's change, equal to the first one.
    EXPECT_EQ(out.Text("forms"), "T/600(Input/601;Lines/157;Notes/157;);|-1s -2s |T/621(Input/601;Lines/157;Notes/157;);|-1s -2s |"
                                 "T/600(Input/601;Lines/157;Notes/157;);");
}

} // namespace
