// Groups and the trash: the group record read entry by entry (headers, entry widths, a
// record that ends early, skipped kinds) and written back; a structure opened without
// group records gets the trash and the four default groups holding everything; a
// group goes neither into its own sub-group nor does the last table go into the trash;
// what was made while no group was chosen for new objects lies in none; the trash
// emptied deletes its methods for good; a group record of the older file moves into
// the structure once;
// a stored cycle of groups is attached once; a new group of a taken name is numbered.
// The next run, in a new process, shows the same groups and the same trash. The
// Explorer's 'expl' record reads back what was saved, in a new process too.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/ExplorerGroupCommands.h"
#include "design/explorer/ExplorerGroups.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/ProjectMethods.h"
#include "forms/lists/ListContext.h"
#include "design/formwizard/DefaultForms.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/Maintenance.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// One row of the table: the raw words handed to the decoder, the entries it must give and the
// version it must report. The version is simply the first word, so a record without a header
// reports its first kind (1), and an empty record leaves the 0 set before the call.
struct RecordCase {
    const char* what;
    std::vector<int16_t> words;
    std::vector<GroupEntry> entries;
    int16_t version;
};

// Covers both directions of the group record's format. The entry widths matter most: a wrong width
// for one kind would make the decoder take the middle of an entry for the next kind, and
// everything after it would be misread.
TEST(GroupRecord, IsReadEntryByEntryUntilItsTerminatorOrItsEnd)
{
    // An entry is written here as kind, number, table. Kinds 1, 2 and 23 take two words, and a
    // form (24) takes three with its table first: 24, 3, 11 becomes { 24, 11, 3 }. In the row of
    // skipped kinds, 25 and 27 are followed by three words, 26 and 30 by two and the unknown 99 by
    // one, so that reading lands exactly on 2, 8.
    const RecordCase cases[] = {
        { "header 252, a table, a method, a form", { 252, 1, 7, 2, 9, 24, 3, 11, -1 },
          { { 1, 7, 0 }, { 2, 9, 0 }, { 24, 11, 3 } }, 252 },
        { "header 253", { 253, 1, 7, -1 }, { { 1, 7, 0 } }, 253 },
        { "header 254, a sub-group", { 254, 23, 5, -1 }, { { 23, 5, 0 } }, 254 },
        { "no header: the first word is a kind", { 1, 7, 2, 9, -1 }, { { 1, 7, 0 }, { 2, 9, 0 } }, 1 },
        { "a form cut short ends the record", { 252, 1, 7, 24, 3 }, { { 1, 7, 0 } }, 252 },
        { "no terminator", { 252, 1, 7, 2, 8 }, { { 1, 7, 0 }, { 2, 8, 0 } }, 252 },
        { "the unused kinds are skipped by their widths",
          { 252, 25, 1, 2, 3, 26, 1, 2, 30, 1, 2, 27, 1, 2, 3, 99, 4, 2, 8, -1 }, { { 2, 8, 0 } }, 252 },
        { "nothing after the terminator", { 252, -1, 1, 7 }, {}, 252 },
        { "an empty record", {}, {}, 0 },
    };
    for (const RecordCase& c : cases) {
        int16_t version = 0;
        // The length is passed in words, not bytes. For the empty row data() may be null and the
        // length is 0, so the decoder has to look at the count before it reads the first word.
        const std::vector<GroupEntry> read = DecodeGroupRecord(c.words.data(), int32_t(c.words.size()), &version);
        EXPECT_EQ(read, c.entries) << c.what;
        EXPECT_EQ(version, c.version) << c.what;
    }
    // The kinds are deliberately out of numeric order: the encoder has to keep the order given. It
    // writes the header 252 and the terminator -1 itself, and turns { 24, 11, 3 } back into 24, 3,
    // 11.
    const std::vector<GroupEntry> entries { { 1, 7, 0 }, { 24, 11, 3 }, { 2, 9, 0 }, { 23, 5, 0 } };
    const std::vector<int16_t> words = EncodeGroupRecord(entries);
    EXPECT_EQ(words, (std::vector<int16_t> { 252, 1, 7, 24, 3, 11, 2, 9, 23, 5, -1 }));
    // Decoding what was encoded must give the same entries again. The version and the skipped
    // words are optional outputs, left out here.
    EXPECT_EQ(DecodeGroupRecord(words.data(), int32_t(words.size())), entries);
    // What the program does not show (a choice list, a kind-25 entry) is written back
    // with the group.
    const std::vector<int16_t> mixed { 252, 1, 7, 4, 12, 25, 1, 2, 3, 2, 9, -1 };
    // Receives the skipped entries as raw words, kind included and without header or terminator:
    // 4, 12 and 25, 1, 2, 3 end up one after the other although the shown entry 1, 7 came before
    // them and 2, 9 after.
    std::vector<int16_t> kept;
    const std::vector<GroupEntry> shown = DecodeGroupRecord(mixed.data(), int32_t(mixed.size()), nullptr, &kept);
    EXPECT_EQ(kept, (std::vector<int16_t> { 4, 12, 25, 1, 2, 3 }));
    // The kept words are written after the shown entries and before the terminator. Nothing is
    // lost, but the order may change: 4, 12 stood before 2, 9 in the original and stands behind it
    // now.
    const std::vector<int16_t> again = EncodeGroupRecord(
        std::vector<GroupEntry> { shown.front(), shown.back() }, kept);
    EXPECT_EQ(again, (std::vector<int16_t> { 252, 1, 7, 2, 9, 4, 12, 25, 1, 2, 3, -1 }));
}

// The record is ten words: the window's rectangle in words 0 to 3 (top, left, bottom, right), the
// mode in word 4, the page in word 5 and the expanded rectangle in words 6 to 9.
TEST(ExplorerPrefsRecord, ReadsTheModeThePageAndTheExpandedRectangleBack)
{
    // Supplies what the record cannot: when the stored page has no list, the decoder keeps this
    // page. It is the forms page, which is why the rows with pages 6 and 10 expect 2.
    ExplorerPrefs current;
    current.page = kExplorerFormsPage;
    struct Case {
        const char* what;
        std::vector<int16_t> words;
        int16_t mode, page;
        TbRect expanded;
    };
    // Each row changes one thing against the first. In the last one the stored expanded rectangle
    // ends at 300 while the window ends at 640; an expanded window narrower than the window itself
    // makes no sense, so the window's rectangle 60, 10, 600, 640 is taken instead.
    const Case cases[] = {
        { "as saved", { 60, 10, 600, 640, 2, 3, 60, 10, 600, 700 }, 2, 3, { 60, 10, 600, 700 } },
        { "collapsed", { 60, 10, 600, 640, 1, 9, 60, 10, 600, 700 }, 1, 9, { 60, 10, 600, 700 } },
        { "an unknown mode reads as 1", { 60, 10, 600, 640, 7, 8, 60, 10, 600, 700 }, 1, 8, { 60, 10, 600, 700 } },
        { "page 6 has no list: the page stays", { 60, 10, 600, 640, 2, 6, 60, 10, 600, 700 }, 2, 2, { 60, 10, 600, 700 } },
        { "page 10 is none", { 60, 10, 600, 640, 2, 10, 60, 10, 600, 700 }, 2, 2, { 60, 10, 600, 700 } },
        { "page 11 is the tables' again", { 60, 10, 600, 640, 2, 11, 60, 10, 600, 700 }, 2, 11, { 60, 10, 600, 700 } },
        { "a narrower expanded rectangle becomes the window's", { 60, 10, 600, 640, 2, 3, 60, 10, 600, 300 }, 2, 3,
          { 60, 10, 600, 640 } },
    };
    for (const Case& c : cases) {
        const ExplorerPrefs p = DecodeExplorerPrefs(c.words.data(), current);
        EXPECT_EQ(p.mode, c.mode) << c.what;
        EXPECT_EQ(p.page, c.page) << c.what;
        EXPECT_TRUE(p.expanded.top == c.expanded.top && p.expanded.left == c.expanded.left &&
                    p.expanded.bottom == c.expanded.bottom && p.expanded.right == c.expanded.right)
            << c.what;
        // Encoding starts from the decoded values, so a corrected mode is what gets saved: the row
        // with mode 7 writes 1 into word 4.
        int16_t again[10] = {};
        EncodeExplorerPrefs(p, again);
        EXPECT_EQ(again[4], c.mode) << c.what;
    }
    // Every page of the table has its button and list; 6 has none.
    EXPECT_STREQ(ExplorerPageRowOf(kExplorerMethodsPage)->list, "explo_lh_method");
    // Two page numbers share the tables' button, so code that goes from a button to a page cannot
    // assume that a button belongs to one page.
    EXPECT_STREQ(ExplorerPageRowOf(kExplorerTablesPageToo)->button, "BtnExploTables");
    EXPECT_EQ(ExplorerPageRowOf(kExplorerGroupsPage)->menuItem, 1);
    // A page without a row gives null, and callers have to test for it before they use the button,
    // list or menu item.
    EXPECT_EQ(ExplorerPageRowOf(kExplorerChoiceListsPage), nullptr);
}

// Builds a Pascal string: the length byte, then the characters, filled with zeros to the full 256
// bytes so that a callee may copy the whole buffer. The length is one byte, so names must not
// exceed 255 characters. Pascal(x).data() stays valid only until the end of the statement that
// calls it and must not be stored.
std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> out(1, uint8_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.resize(256, 0);
    return out;
}

// The reverse of Pascal. Null gives an empty string, so a report on a missing group or parent
// needs no test of its own.
std::string P(const uint8_t* p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

// Every group with what it holds: "name[holds...]" in list order.
std::string Tree()
{
    std::string out;
    GroupMgr* groups = TheGroupMgr();
    if (!groups)
        return "none";
    // A std::function, because a lambda has to be able to call itself by name for the sub-groups.
    // It follows them without a check for cycles, so it may be used only on a tree where each
    // group is attached once.
    std::function<void(Object7QGroup*)> walk = [&](Object7QGroup* g) {
        out += P(g->GetStoredName()) + "[";
        // The kinds are walked in this fixed order, so a group's own objects come before its
        // sub-groups. An object is followed by a comma, a sub-group by its brackets:
        // "Billing[Billed,Inner[]]". The expected strings in the tests depend on both.
        for (int16_t kind : { kItemTable, kItemForm, kItemMethod, kItemGroup })
            for (Object7Q* item : *g->ListFor(kind)) {
                if (kind == kItemGroup)
                    walk(static_cast<Object7QGroup*>(item));
                else
                    out += P(item->GetStoredName()) + ",";
            }
        out += "]";
    };
    // The manager's list holds nested groups as well. Only those without a parent start a walk;
    // the others are printed inside their parent and would otherwise appear twice.
    for (Object7Q* g : *groups->ListFor(kItemGroup))
        if (!g->Parent())
            walk(static_cast<Object7QGroup*>(g));
    if (groups->Trash()) {
        out += " trash:";
        walk(groups->Trash());
    }
    return out;
}

// Finds a group by name at any depth, so "Tables" is found inside "All objects". The result is
// null when there is no such group; the manager itself must exist.
Object7QGroup* GroupNamed(const std::string& name)
{
    const auto p = Pascal(name);
    return static_cast<Object7QGroup*>(TheGroupMgr()->FindItemByName(kItemGroup, p.data()));
}

class ExplorerGroupsTest : public DatabaseRunFixture {};

// Four processes work on the same structure one after the other, and their order matters: each
// finds only what the one before it stored. The results come back as named reports, which are
// compared here in the parent.
TEST_F(ExplorerGroupsTest, TheDefaultGroupsHoldEverythingMovesAreCheckedAndTheNextRunShowsTheSame)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // Both methods are made while no group is chosen for new objects; the next run relies
            // on that and expects them outside every group.
            for (const char* name : { "Alpha", "Beta" }) {
                int16_t number = 0;
                MakeProjectMethod(Pascal(name).data(), "", &number);
            }
            EnsureDefaultForms(1, nullptr, nullptr, nullptr);
            // The record of the structure's first open: the trash, no other group yet.
            testsupport::ChildReport("first", Tree());
        },
        ProgramLayers());
    // The one table T already existed when the default groups were made and so lies in "Tables",
    // while "Forms" and "Methods" are still empty.
    EXPECT_EQ(made.Text("first"), "All objects[Forms[]Methods[]Tables[T,]] trash:Trash[]")
        << "made at the open, before the methods and forms";

    testsupport::ChildOutcome second = RunInNewProcess(
        [] {
            GroupMgr* groups = TheGroupMgr();
            if (!groups)
                return;
            testsupport::ChildReport("opened", Tree());
            Object7QGroup* all = GroupNamed("All objects");
            Object7QGroup* tables = GroupNamed("Tables");
            Object7QGroup* methods = GroupNamed("Methods");
            // The calls below use these pointers, so the child stops here if one is null; the
            // reports that follow are then not sent.
            if (!all || !tables || !methods)
                return;
            // Not into its own sub-group; the last table not into the trash.
            testsupport::ChildReport("into own sub-group", groups->MoveToGroup(all, tables, false, false));
            // Table 1 is the only table of the structure, which makes it the last one and its move
            // to the trash one that must be refused.
            Object7Q* table = groups->FindItemById(kItemTable, 1);
            testsupport::ChildReport("last table trashed", groups->MoveToGroup(table, groups->Trash(), false, false));
            // A group of a taken name is numbered; a method goes into it, another to the trash.
            Object7QGroup* fresh = groups->CreateGroup(Pascal("Tables").data());
            // The name is taken by a group nested in "All objects", not by one beside the new
            // group: names are compared over all levels, and the result is "Tables_1".
            testsupport::ChildReport("fresh", P(fresh ? fresh->GetStoredName() : nullptr));
            Object7Q* alpha = groups->FindItemByName(kItemMethod, Pascal("Alpha").data());
            Object7Q* beta = groups->FindItemByName(kItemMethod, Pascal("Beta").data());
            // Moving Alpha is tried only if the group was made; otherwise the report is false and
            // no null group is passed on.
            testsupport::ChildReport("alpha moved", fresh && groups->MoveToGroup(alpha, fresh, false, false));
            testsupport::ChildReport("beta trashed", groups->MoveToTrash(beta, false, false));
            // Asked by resource type and number instead of by name. Beta still exists at this
            // point, yet being in the trash is enough to make it unusable.
            testsupport::ChildReport("usable beta", groups->IsDesignObjectUsable("CC7Q"_os, beta->Number()));
            testsupport::ChildReport("moved", Tree());
        },
        ProgramLayers());
    // What was made while no group was chosen for new objects lies in none.
    EXPECT_EQ(second.Text("opened"), "All objects[Forms[]Methods[]Tables[T,]] trash:Trash[]");
    EXPECT_FALSE(second.Bool("into own sub-group"));
    EXPECT_FALSE(second.Bool("last table trashed"));
    EXPECT_EQ(second.Text("fresh"), "Tables_1");
    EXPECT_TRUE(second.Bool("alpha moved"));
    EXPECT_TRUE(second.Bool("beta trashed"));
    EXPECT_FALSE(second.Bool("usable beta"));
    const std::string moved = second.Text("moved");
    // The trashed method carries its name in parentheses, which leaves the name "Beta" free; the
    // next run therefore has to look for "(Beta)".
    EXPECT_EQ(moved,
              "All objects[Forms[]Methods[]Tables[T,]]Tables_1[Alpha,] trash:Trash[(Beta),]");

    testsupport::ChildOutcome third = RunInNewProcess(
        [] {
            testsupport::ChildReport("reopened", Tree());
            GroupMgr* groups = TheGroupMgr();
            Object7Q* beta = groups ? groups->FindItemByName(kItemMethod, Pascal("(Beta)").data()) : nullptr;
            testsupport::ChildReport("beta usable", beta && groups->IsDesignObjectUsable("CC7Q"_os, beta->Number()));
            // The number is taken before the trash is emptied, because emptying deletes the method
            // that beta stands for, and the number is still needed to look for its code.
            const int16_t number = beta ? int16_t(beta->Number()) : int16_t(0);
            // EmptyTrash returns how many objects it removed, here 1 for the one method. A -1 in
            // the report means that there was no manager.
            testsupport::ChildReport("emptied", int64_t(groups ? groups->EmptyTrash() : -1));
            // Looks at the stored resource itself and not at the manager's lists: a method that
            // had only vanished from the lists would still have its code here.
            testsupport::ChildReport("code left", PseudoGetResourceSize("CC7Q"_os, number) > 0);
        },
        ProgramLayers());
    EXPECT_EQ(third.Text("reopened"), moved) << "the groups and the trash as the last run left them";
    EXPECT_FALSE(third.Bool("beta usable"));
    EXPECT_EQ(third.Int("emptied"), 1);
    EXPECT_FALSE(third.Bool("code left"));

    testsupport::ChildOutcome fourth = RunInNewProcess(
        [] {
            testsupport::ChildReport("after emptying", Tree());
            testsupport::ChildReport("methods", int64_t(ProjectMethodCount()));
        },
        ProgramLayers());
    EXPECT_EQ(fourth.Text("after emptying"), "All objects[Forms[]Methods[]Tables[T,]]Tables_1[Alpha,] trash:Trash[]");
    // Of the two methods made in the first run only Alpha is left, and a process that did not do
    // the deleting sees it so.
    EXPECT_EQ(fourth.Int("methods"), 1);
}

TEST_F(ExplorerGroupsTest, AStoredCycleOfGroupsIsAttachedOnce)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // A holds B and B holds A.
            const int16_t a[] = { 252, 23, 501, -1 };
            // Kind 23 is a sub-group, so record 500 names 501 and record 501 names 500. Such a
            // pair could not be made by moving groups, since a group is refused by its own
            // sub-group; it has to be written as raw records.
            const int16_t b[] = { 252, 23, 500, -1 };
            {
                // Sends the writes to the structure's file. The inner braces end this before the
                // manager is built again.
                StructureFileScope structure;
                WriteResourceData(kGroupRecordType, 500, a, sizeof a, true);
                WriteResourceData(kGroupRecordType, 501, b, sizeof b, true);
                PseudoSetResName(kGroupRecordType, 500, Pascal("A").data());
                PseudoSetResName(kGroupRecordType, 501, Pascal("B").data());
            }
            // The manager is replaced by a new one, which Build then fills from the stored
            // records, including the two just written.
            SetGroupMgr(std::make_unique<GroupMgr>());
            TheGroupMgr()->Build(true);
            Object7QGroup* ga = GroupNamed("A");
            Object7QGroup* gb = GroupNamed("B");
            if (!ga || !gb)
                return;
            testsupport::ChildReport("a holds b", ga->Contains(gb));
            testsupport::ChildReport("b holds a", gb->Contains(ga));
            // Added up over both groups, because it does not matter which one becomes the parent:
            // 1 + 0 or 0 + 1 is right, while attaching both ways would give 2.
            testsupport::ChildReport("nested", int64_t(ga->CountOfKind(kItemGroup) + gb->CountOfKind(kItemGroup)));
            // Both calls have to come back before "marked" can be reported, so this also shows
            // that marking groups made from a cycle comes to an end.
            ga->MarkTrashed();
            gb->MarkTrashed();
            testsupport::ChildReport("marked", ga->Trashed() && gb->Trashed());
        },
        ProgramLayers());
    // Unequal means that exactly one of the two is true. Which one depends on the order of
    // building, and the test leaves that open.
    EXPECT_NE(out.Bool("a holds b"), out.Bool("b holds a")) << "one holds the other, never both";
    EXPECT_EQ(out.Int("nested"), 1) << "the one sub-group is counted once";
    EXPECT_TRUE(out.Bool("marked"));
}

TEST_F(ExplorerGroupsTest, AGroupRecordOfTheOldFileMovesIntoTheStructureOnce)
{
    MakeStructure();
    testsupport::ChildOutcome left = RunInNewProcess(
        [] {
            // The structure's file of the toolbox layer, made as the program makes it.
            AUseRsrcFile file(0, true);
            // Read after the line above, which makes the file; -1 means that there is none to
            // write to.
            const int16_t old = TheDatabaseContext().resourcesRef;
            testsupport::ChildReport("old file", old != -1);
            if (old == -1)
                return;
            // Big-endian, as that file keeps its resources: the header and a method entry.
            const uint8_t bytes[] = { 0, 252, 0, 2, 0x12, 0x34, 0xFF, 0xFF };
            // The bytes are four words: 252, kind 2, 0x1234 and -1. The two bytes of 0x1234
            // differ, so a missed swap of the byte order would show in the number.
            Handle h = TbHandleNew(sizeof bytes);
            std::memcpy(*h, bytes, sizeof bytes);
            TbResourceAdd(h, kGroupRecordType, 700, Pascal("Old").data());
            // Writes the added record out to the file, so that the next process finds it there.
            TbResFileUpdate(old);
        },
        ProgramLayers());
    ASSERT_TRUE(left.Bool("old file"));
    // Run twice, each time in a new process: the first time the move happens when the structure is
    // opened, the second time there must be nothing left to move. It only looks and puts the
    // current file back, so both runs report on the same ground.
    auto look = [] {
        Object7QGroup* g = GroupNamed("Old");
        testsupport::ChildReport("group", g ? int64_t(g->Number()) : int64_t(-1));
        std::string words;
        {
            StructureFileScope structure;
            Handle copy = nullptr;
            // This is the caller's own copy, so it is disposed below. Reading it inside the
            // structure's scope shows that the record now lives there.
            if (GetResourceCopy(kGroupRecordType, 700, &copy, true) == noErr && copy) {
                for (int32_t i = 0; i < TbHandleGetSize(copy) / 2; ++i)
                    words += std::to_string(reinterpret_cast<int16_t*>(*copy)[i]) + " ";
                TbHandleDispose(copy);
            }
        }
        testsupport::ChildReport("record", words);
        // The count works on the current file only, so the old file is made current for it and the
        // former one is restored afterwards, unless there was none (-1).
        const int16_t current = TbResFileGetCurrent();
        TbResFileSetCurrent(TheDatabaseContext().resourcesRef);
        testsupport::ChildReport("left in old file", int64_t(TbResourceCountInCurrentFile(kGroupRecordType)));
        if (current != -1)
            TbResFileSetCurrent(current);
        testsupport::ChildReport("groups", int64_t(TheGroupMgr()->ListFor(kItemGroup)->size()));
    };
    testsupport::ChildOutcome moved = RunInNewProcess(look, ProgramLayers());
    EXPECT_EQ(moved.Int("group"), 700);
    // The words come back in the machine's own order: 0x1234 is 4660. Left unswapped on a
    // little-endian machine, the header 252 (0x00FC) would read as -1024.
    EXPECT_EQ(moved.Text("record"), "252 2 4660 -1 ");
    // The record must leave the old file as part of the move; if it stayed, the next open would
    // find it again.
    EXPECT_EQ(moved.Int("left in old file"), 0);
    testsupport::ChildOutcome again = RunInNewProcess(look, ProgramLayers());
    EXPECT_EQ(again.Int("group"), 700);
    EXPECT_EQ(again.Int("groups"), moved.Int("groups")) << "read once, not twice";
}

// "N" new, "O" open, "D" delete, "P" properties, "S" preview or comment, "-" none.
std::string Letters(const ExplorerButtons& b)
{
    std::string out;
    out += b.fresh ? "N" : "";
    out += b.open ? "O" : "";
    out += b.del ? "D" : "";
    out += b.properties ? "P" : "";
    out += b.showBoth ? "S" : "";
    return out.empty() ? "-" : out;
}

// The first process makes the forms and methods, the second asks for the buttons. The latter
// reports one short string of letters per case, so a single comparison covers all five buttons.
TEST_F(ExplorerGroupsTest, TheButtonsFollowThePageAndTheSelectedLine)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            EnsureDefaultForms(1, nullptr, nullptr, nullptr);
            for (const char* name : { "Alpha", "Beta" }) {
                int16_t number = 0;
                MakeProjectMethod(Pascal(name).data(), "", &number);
            }
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            GroupMgr* groups = TheGroupMgr();
            if (!groups)
                return;
            // Done before the cases run, because the trash page needs a line to select: "(Beta)".
            groups->MoveToTrash(groups->FindItemByName(kItemMethod, Pascal("Beta").data()), false, false);
            // Returns a copy of the line, since the list it searches is gone after the loop. An
            // unknown text gives a line without an item, which the report below marks.
            auto lineOf = [](int16_t page, const std::string& text) {
                for (const ExplorerLine& l : ExplorerPageLines(page))
                    if (l.text == text)
                        return l;
                return ExplorerLine { "missing", -1, nullptr };
            };
            struct Case {
                const char* name;
                int16_t page;
                std::string line; // empty: nothing selected
            };
            const Case cases[] = {
                { "tables, nothing", kExplorerTablesPage, "" },
                { "tables, the last table", kExplorerTablesPage, "T" },
                { "forms, nothing", kExplorerFormsPage, "" },
                { "forms, the input form", kExplorerFormsPage, "[T]Input" },
                { "methods, nothing", kExplorerMethodsPage, "" },
                { "methods, a method", kExplorerMethodsPage, "Alpha" },
                { "commands, nothing", kExplorerCommandsPage, "" },
                { "groups, the top group", kExplorerGroupsPage, "All objects" },
                { "groups, a method in none", kExplorerGroupsPage, "Alpha" },
                { "trash, a trashed method", kExplorerTrashPage, "(Beta)" },
            };
            for (const Case& c : cases) {
                const ExplorerLine line = lineOf(c.page, c.line);
                // A null line stands for no selection. When a line was asked for but has no item,
                // " (no line)" is added to the letters, so a line missing from the page cannot
                // pass for a row that happens to expect the same buttons.
                testsupport::ChildReport(c.name, Letters(ComputeExplorerButtons(c.page, c.line.empty() ? nullptr : &line)) +
                                                     (c.line.empty() || line.item ? "" : " (no line)"));
            }
            // Both lines are made by hand and have no item, so apart from the text only the icon
            // number tells them apart. The module gets "S" and the plug-in no button at all.
            const ExplorerLine plugIn { "Plug-in", 2131, nullptr };
            const ExplorerLine module { "Module", 606, nullptr };
            testsupport::ChildReport("components, a plug-in", Letters(ComputeExplorerButtons(kExplorerComponentsPage, &plugIn)));
            testsupport::ChildReport("components, a module", Letters(ComputeExplorerButtons(kExplorerComponentsPage, &module)));

            // The methods page's other lines: the database methods (the second stored,
            // the first not), a form with a method and one without, a table with a
            // trigger and one without, the categories' titles.
            int16_t slots[10] = { -1, 901, -1, -1, -1, -1, -1, -1, -1, -1 };
            // Slot 1 holds method 901, the others -1 for none. The number at the end of a database
            // method's line counts from 1, so "On Exit" with 2 reads slot 1 and is stored, while
            // "On Startup" with 1 reads slot 0 and is not.
            WriteResourceData("DBPR"_os, 0, slots, int32_t(sizeof slots), true);
            std::vector<ExplorerLine> forms, tables;
            for (const ExplorerLine& l : ExplorerPageLines(kExplorerFormsPage))
                forms.push_back(l);
            for (const ExplorerLine& l : ExplorerPageLines(kExplorerTablesPage))
                tables.push_back(l);
            // The first form and the first table are used below and must exist.
            if (forms.size() < 2 || tables.empty())
                return;
            Handle list = TableFormList(0);
            // The form's place in its table's list, which is the index of its entry there.
            // TableFormList counts tables from 0 while TableEntryOf counts from 1, so 0 and 1 mean
            // the same table T.
            const int32_t at = static_cast<Object7QForm*>(forms[0].item)->Position();
            const int16_t none = 0, method = 902, trigger = 903;
            // Writes 0, for no method, into the form's entry: behind the list's head, past "at"
            // whole entries, then at the method's offset. The handle is dereferenced anew for each
            // write instead of keeping a pointer across the calls in between.
            std::memcpy(*list + kFormListHead + kFormListEntrySize * at + kFormEntryMethodOffset, &none, 2);
            std::memcpy(*TableEntryOf(1)->fieldArray + kFaTrigger, &none, 2);
            testsupport::ChildReport("methods, a form without method", Letters(ComputeExplorerButtons(kExplorerMethodsPage, &forms[0])));
            testsupport::ChildReport("methods, a table without trigger", Letters(ComputeExplorerButtons(kExplorerMethodsPage, &tables[0])));
            // The same two fields now get a method and a trigger number. The selected lines are
            // unchanged, so the different letters show that the buttons are computed from the
            // tables' data and not from something kept in the line.
            std::memcpy(*list + kFormListHead + kFormListEntrySize * at + kFormEntryMethodOffset, &method, 2);
            std::memcpy(*TableEntryOf(1)->fieldArray + kFaTrigger, &trigger, 2);
            testsupport::ChildReport("methods, a form with its method", Letters(ComputeExplorerButtons(kExplorerMethodsPage, &forms[0])));
            testsupport::ChildReport("methods, a table with its trigger", Letters(ComputeExplorerButtons(kExplorerMethodsPage, &tables[0])));
            // The last number of these lines is the database method's, and 0 marks a category's
            // title. Only the title of the project methods offers a button, "N", since new methods
            // are made under it.
            const struct {
                const char* name;
                ExplorerLine line;
            } others[] = {
                { "methods, a database method stored", { "On Exit", kExplorerDatabaseMethodIcon, nullptr, 0, kExplorerDatabaseMethodsLine, 2 } },
                { "methods, a database method not stored", { "On Startup", kExplorerDatabaseMethodIcon, nullptr, 0, kExplorerDatabaseMethodsLine, 1 } },
                { "methods, the database methods' title", { "Database methods", 0, nullptr, 0, kExplorerDatabaseMethodsLine, 0 } },
                { "methods, the project methods' title", { "Project methods", 0, nullptr, 0, kExplorerProjectMethodsLine, 0 } },
                { "methods, the forms' and tables' title", { "Form and table methods", 0, nullptr, 0, kExplorerObjectMethodsLine, 0 } },
            };
            for (const auto& o : others)
                testsupport::ChildReport(o.name, Letters(ComputeExplorerButtons(kExplorerMethodsPage, &o.line)));
        },
        ProgramLayers());
    // "T" lacks "D" because the only table cannot be deleted. A form or table without a method
    // offers just "N" and one with a method "ODS"; a database method that is not stored can only
    // be opened, as there is nothing to delete or show.
    const std::pair<const char*, const char*> expected[] = {
        { "tables, nothing", "N" },
        { "tables, the last table", "NOS" },
        { "forms, nothing", "NO" },
        { "forms, the input form", "OPS" },
        { "methods, nothing", "-" },
        { "methods, a form without method", "N" },
        { "methods, a table without trigger", "N" },
        { "methods, a form with its method", "ODS" },
        { "methods, a table with its trigger", "ODS" },
        { "methods, a database method stored", "ODS" },
        { "methods, a database method not stored", "O" },
        { "methods, the database methods' title", "-" },
        { "methods, the project methods' title", "N" },
        { "methods, the forms' and tables' title", "-" },
        { "methods, a method", "NODPS" },
        { "commands, nothing", "-" },
        { "groups, the top group", "NS" },
        { "groups, a method in none", "NODPS" },
        { "trash, a trashed method", "S" },
        { "components, a plug-in", "-" },
        { "components, a module", "S" },
    };
    // Matched by name, so the order of this table need not follow the order in which the child
    // sends its reports.
    for (const auto& [name, letters] : expected)
        EXPECT_EQ(out.Text(name), letters) << name;
}

// Each item of the Explorer's page menu is named as the button of the page it opens.
TEST_F(ExplorerGroupsTest, ThePageMenusItemsNameThePagesTheyOpen)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ProgramForm form;
            const bool read = ReadProgramForm("Explorer", &form);
            TbMenu* menu = TbMenuGetResource(kExplorerPageMenu);
            std::string mismatched;
            // Goes through all eight items and collects each difference instead of stopping at the
            // first. With the form or the menu missing the loop does not run at all.
            for (int16_t item = 1; read && menu && item <= 8; ++item) {
                uint8_t text[256] = {};
                TbMenuItemGetText(menu, item, text);
                const ExplorerPageRow* row = ExplorerPageRowOf(ExplorerPageOfItem(item));
                // An item whose page has no row, or whose button is not on the form, leaves this
                // null and counts as a mismatch.
                const ProgramFormObject* button = row ? form.Find(row->button) : nullptr;
                const std::string label(reinterpret_cast<const char*>(text + 1), text[0]);
                if (!button || button->title != label)
                    mismatched += std::to_string(item) + " " + label + ";";
            }
            // Reported on its own, because without the menu or the form "mismatched" would be
            // empty too and look like success.
            testsupport::ChildReport("read", read && menu != nullptr);
            testsupport::ChildReport("mismatched", mismatched);
            if (menu)
                TbMenuDispose(menu);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("read")) << "the menu and the form are shipped";
    EXPECT_EQ(out.Text("mismatched"), "");
}

TEST_F(ExplorerGroupsTest, TheExplorersRecordIsReadBackInTheNextRun)
{
    MakeStructure();
    testsupport::ChildOutcome saved = RunInNewProcess(
        [] {
            ExplorerPrefs p;
            // The values differ from each other where it matters: the window ends at 600 and the
            // expanded rectangle at 700. As 700 is the wider, reading must leave it alone and not
            // replace it with the window's.
            p.window = TbRect { 120, 30, 560, 600 };
            p.mode = 1;
            p.page = kExplorerTrashPage;
            p.expanded = TbRect { 120, 30, 560, 700 };
            testsupport::ChildReport("saved", SaveExplorerPrefs(p));
        },
        ProgramLayers());
    ASSERT_TRUE(saved.Bool("saved"));
    testsupport::ChildOutcome read = RunInNewProcess(
        [] {
            // The default record passed in serves only as the fallback; the values expected below
            // have to come from what the last process saved.
            const ExplorerPrefs p = LoadExplorerPrefs(ExplorerPrefs {});
            testsupport::ChildReport("read", std::to_string(p.window.top) + "," + std::to_string(p.window.right) + " " +
                                                 std::to_string(p.mode) + " " + std::to_string(p.page) + " " +
                                                 std::to_string(p.expanded.right));
        },
        ProgramLayers());
    EXPECT_EQ(read.Text("read"), "120,600 1 9 700");
}

// A component module's records ('#MOD' and its '#GMO' groups, whose ids are numbered
// apart from the '#GRP' ones) become groups the designer sees but cannot change: the
// module holds its method and its group, a plain group of the same id stays apart,
// nothing moves into it or it into the trash, the groups list leaves it out, and its
// record is never written.
TEST_F(ExplorerGroupsTest, AModulesRecordsAreGroupsThatNeverChange)
{
    MakeStructure();
    RunInNewProcess([] { CreateProjectMethod("Billed", "", false); }, ProgramLayers());
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            int16_t method = 0;
            if (Object7Q* m = TheGroupMgr()->FindItemByName(kItemMethod, Pascal("Billed").data()))
                method = int16_t(m->Number());
            // The module holds the method and, as kind 23, group 7. Inside a module's record that
            // number means the '#GMO' record 7, not the '#GRP' one.
            const int16_t module[] = { 252, 2, method, 23, 7, -1 };
            const int16_t inner[] = { 252, -1 };
            {
                StructureFileScope structure;
                WriteResourceData(kModuleRecordType, 5, module, sizeof module, true);
                WriteResourceData(kModuleGroupRecordType, 7, inner, sizeof inner, true);
                PseudoSetResName(kModuleRecordType, 5, Pascal("Billing").data());
                PseudoSetResName(kModuleGroupRecordType, 7, Pascal("Inner").data());
            }
            // Made with the same number 7 on purpose. If the two numberings were mixed up, "Plain"
            // would land in the module or "Inner" would stand beside it. It is made through the
            // present manager, so the new one below has to find it in the structure.
            TheGroupMgr()->CreateGroup(Pascal("Plain").data(), 7);
            SetGroupMgr(std::make_unique<GroupMgr>());
            GroupMgr* groups = TheGroupMgr();
            groups->Build(true);
            Object7QGroup* billing = GroupNamed("Billing");
            Object7QGroup* plain = GroupNamed("Plain");
            if (!billing || !plain)
                return;
            testsupport::ChildReport("tree", Tree());
            uint8_t label[256] = {};
            billing->GetKindLabel(label, true);
            testsupport::ChildReport("module", P(label) + "/" + std::to_string(billing->GetIconId()) + "/" +
                                                   std::to_string(billing->IsInModule()));
            Object7QGroup* innerGroup = GroupNamed("Inner");
            testsupport::ChildReport("inner", innerGroup ? std::to_string(innerGroup->IsHidden()) + "/" +
                                                               P(innerGroup->Parent() ? innerGroup->Parent()->GetStoredName() : nullptr)
                                                         : "none");
            // Tries all three changes, dropping, trashing and renaming, before the record is
            // compared further down. The first two return a count of what was done, which must be
            // 0.
            testsupport::ChildReport("drop into", DropOnGroup(billing, { plain }));
            testsupport::ChildReport("trashed", DeleteSelection({ billing }));
            testsupport::ChildReport("renamed", groups->RenameItem(billing, Pascal("Other").data()));
            ListContext list;
            InitListContext(&list, 0, 255);
            groups->FillGroupList(&list);
            std::string lines;
            // Follows only the lines of the top level. The sub-groups of "All objects" hang in its
            // sublist and are not part of this text.
            for (ListItemHandle h = list.firstItem; h; h = (*h)->next) {
                uint8_t text[256] = {};
                GetListItemText(h, text);
                lines += P(text) + ";";
            }
            testsupport::ChildReport("lines", lines);
            // The components page lists the module with what it holds.
            groups->FillModuleList(&list);
            // Writes each line as text/icon and puts its sublist in parentheses before the closing
            // semicolon: the module gives "Billing/606(", its contents "Billed/602;Inner/620;" and
            // then ");".
            std::function<std::string(ListItemHandle)> tree = [&](ListItemHandle first) {
                std::string t;
                for (ListItemHandle h = first; h; h = (*h)->next) {
                    uint8_t text[256] = {};
                    GetListItemText(h, text);
                    t += P(text) + "/" + std::to_string((*h)->iconId);
                    if (SublistOf(h))
                        t += "(" + tree(SublistOf(h)) + ")";
                    t += ";";
                }
                return t;
            };
            testsupport::ChildReport("modules", tree(list.firstItem));
            std::string page;
            for (const ExplorerLine& l : ExplorerPageLines(kExplorerComponentsPage))
                page += l.text + ";";
            testsupport::ChildReport("components page", page);
            // Comes after the last use of the list's handles, which are not to be followed once it
            // is disposed.
            DisposeList(&list);
            StructureFileScope structure;
            Handle record = nullptr;
            GetResourceCopy(kModuleRecordType, 5, &record, true);
            // The size is compared first, so that memcmp does not read past a shorter record.
            // Equal bytes mean that neither the build nor the refused changes wrote to it.
            testsupport::ChildReport("record kept", record && TbHandleGetSize(record) == int32_t(sizeof module) &&
                                                        std::memcmp(*record, module, sizeof module) == 0);
            if (record)
                TbHandleDispose(record);
        },
        ProgramLayers());
    // The default groups of the first open stand beside them.
    EXPECT_EQ(out.Text("tree"), "All objects[Forms[]Methods[]Tables[T,]]Billing[Billed,Inner[]]Plain[] trash:Trash[]");
    EXPECT_EQ(out.Text("module"), "Component module/606/1");
    EXPECT_EQ(out.Text("inner"), "1/Billing") << "a module's group is hidden and lies in the module";
    EXPECT_EQ(out.Int("drop into"), 0);
    EXPECT_EQ(out.Int("trashed"), 0);
    EXPECT_FALSE(out.Bool("renamed"));
    EXPECT_EQ(out.Text("lines"), "All objects;Plain;") << "modules are not on the groups page's list";
    EXPECT_TRUE(out.Bool("record kept"));
    EXPECT_EQ(out.Text("modules"), "Billing/606(Billed/602;Inner/620;);");
    EXPECT_EQ(out.Text("components page"), "Billing;");
}

// Emptying the trash removes a group that holds only string lists and menus, record
// and all, and keeps one that holds a choice list (an object, though this program shows
// it only as its record's entry), with the entry, for the next run.
TEST_F(ExplorerGroupsTest, AGroupOfStringListsIsEmptyAndOneWithAChoiceListIsNot)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // Kind 4 is the choice list. The other record holds the kinds 11 and 6, the menus and
            // string lists that do not count as objects.
            const int16_t lists[] = { 252, 4, 3, -1 };
            const int16_t strings[] = { 252, 11, 2, 6, 9, -1 };
            {
                StructureFileScope structure;
                WriteResourceData(kGroupRecordType, 600, lists, sizeof lists, true);
                WriteResourceData(kGroupRecordType, 601, strings, sizeof strings, true);
                PseudoSetResName(kGroupRecordType, 600, Pascal("Lists").data());
                PseudoSetResName(kGroupRecordType, 601, Pascal("Strings").data());
            }
            SetGroupMgr(std::make_unique<GroupMgr>());
            GroupMgr* groups = TheGroupMgr();
            groups->Build(true);
            Object7QGroup* withList = GroupNamed("Lists");
            Object7QGroup* withStrings = GroupNamed("Strings");
            if (!withList || !withStrings)
                return;
            // CountObjects has to include an entry that is kept only as raw words: 1 for the
            // choice list, 0 for the other group although its record has two entries. Emptying the
            // trash relies on this difference.
            testsupport::ChildReport("counts", std::to_string(withList->CountObjects()) + "/" +
                                                   std::to_string(withStrings->CountObjects()));
            // Both groups go into the trash first, so that they are treated alike up to the moment
            // it is emptied.
            DeleteSelection({ withList, withStrings });
            groups->EmptyTrash();
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("counts"), "1/0");
    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            StructureFileScope structure;
            Handle kept = nullptr;
            GetResourceCopy(kGroupRecordType, 600, &kept, true);
            std::string words;
            // Two bytes make a word, so the size is halved. A null handle ends the loop before its
            // size is asked for and leaves the text empty, which fails the comparison below.
            for (int32_t i = 0; kept && i < TbHandleGetSize(kept) / 2; ++i) {
                int16_t w = 0;
                std::memcpy(&w, *kept + 2 * i, 2);
                words += std::to_string(w) + ",";
            }
            if (kept)
                TbHandleDispose(kept);
            testsupport::ChildReport("kept", words);
            // The lookup by type and number must find nothing: the group's record itself is
            // deleted, not just its place in the trash.
            testsupport::ChildReport("removed", PseudoGet1Resource(kGroupRecordType, 601) == nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("kept"), "252,4,3,-1,") << "the choice list's group stays with its entry";
    EXPECT_TRUE(next.Bool("removed"));
}

} // namespace
