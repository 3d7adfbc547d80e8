// The list commands typed as a method writes them, run by the program's interpreter
// with the list engine started as the program starts it.
#include "tests/language/commands/StructureFixture.h"

#include "engine/records/RecordImage.h"
#include "forms/lists/ListsStart.h"
#include "language/commands/CommandArguments.h"
#include "language/services/ListServices.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace structtest;

// Copies the gateway layers and appends the list engine's start and stop pair at the end, so the
// list engine comes after the layers already there. The result is a new vector for each call, and
// kGatewayLayers itself is not changed.
std::vector<UpperLayer> ListLayers()
{
    std::vector<UpperLayer> layers = kGatewayLayers;
    layers.push_back({ StartLists, StopLists });
    return layers;
}

// Scripts hand their results back through this one table. Name, field 1, takes the text that
// Name() reads; N takes the value of functions that are called for their effect on the list, such
// as List item position, which opens the sublists above the item it finds.
const std::vector<TableDesc> kTables = { { "T", true, { { "Name", kFieldAlpha, 80 }, { "N" } } } };

// $t holds a list: a (1), b (2) with a collapsed sublist x (21), y (22), z (23), c (3).
const std::vector<std::string> kMake = {
    "$t := New list",
    "$s := New list",
    "APPEND TO LIST($s;\"x\";21)",
    "APPEND TO LIST($s;\"y\";22)",
    "APPEND TO LIST($s;\"z\";23)",
    "APPEND TO LIST($t;\"a\";1)",
    "APPEND TO LIST($t;\"b\";2;$s;False)",
    "APPEND TO LIST($t;\"c\";3)",
};

// Joins two pieces of script. The first is taken by value, so shared pieces such as kMake are not
// altered, and nested calls read from the inside out: With(With(kMake, c.lines), kWalk) makes the
// list, changes it, then walks and clears it.
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// The root lines of $t as "ref text," after the lines ran, read through GET LIST ITEM.
const std::vector<std::string> kWalk = {
    "$w := \"\"",
    "For ($i;1;Count list items($t))",
    "GET LIST ITEM($t;$i;$r;$x)",
    "$w := $w+String($r)+$x+\",\"",
    "End for",
    "[T]Name := $w",
    "CLEAR LIST($t)",
};

// Reads the text a script left in [T]Name straight from the table's record image, without running
// another script. The answer is empty when there is no image, when the field cannot be read or
// when it has no bytes.
std::string Name()
{
    std::vector<uint8_t> bytes;
    Handle image = TableState(1).image;
    // The order of the tests matters: the image is checked before it is read, and the emptiness of
    // bytes is known before bytes[0] is used below.
    if (image == nullptr || !GetRecordFieldBytes(image, 1, bytes) || bytes.empty())
        return "";
    // The first byte is the length and the text follows it. The smaller of that length and the
    // bytes really present is taken: 3,a,b,c gives "abc", while 5,a,b gives "ab" and does not read
    // past the end.
    return std::string(reinterpret_cast<const char*>(bytes.data() + 1), std::min<size_t>(bytes[0], bytes.size() - 1));
}

class ListCommandsTest : public StructureFixture {};

// Each case builds $t anew, runs its own lines and lets kWalk write down and clear the result, so
// no case sees the list of another. The walk goes up to Count list items, which counts lines, so
// the sublist's items show up just when b has been opened.
TEST_F(ListCommandsTest, ItemsAreAddedFoundChangedAndDeleted)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string walked;
    };
    // The [T]N lines are there to open b. With b shut the walk sees 3 lines; after List item
    // position($t;22) it sees 6, with 21, 22 and 23 between b and c. In the case that appends
    // after a delete, d must follow b: a list that still took the deleted c for its last item
    // would chain d to the wrong place.
    const std::vector<Case> cases = {
        { "as made: the collapsed sublist has no lines", {}, "1a,2b,3c," },
        { "the sublist opened", { "[T]N := List item position($t;22)" }, "1a,2b,21x,22y,23z,3c," },
        { "inserted before the first and inside the sublist",
          { "INSERT LIST ITEM($t;1;\"new\";9)", "INSERT LIST ITEM($t;23;\"in\";24)", "[T]N := List item position($t;24)" },
          "9new,1a,2b,21x,22y,24in,23z,3c," },
        { "changed", { "SET LIST ITEM($t;3;\"C\";30)" }, "1a,2b,30C," },
        { "the last and the first deleted", { "DELETE LIST ITEM($t;3)", "DELETE LIST ITEM($t;1)" }, "2b," },
        { "a missing item changes nothing",
          { "DELETE LIST ITEM($t;99)", "SET LIST ITEM($t;99;\"q\";5)", "INSERT LIST ITEM($t;99;\"q\";5)" },
          "1a,2b,3c," },
        { "an item appended after a delete of the last",
          { "DELETE LIST ITEM($t;3)", "APPEND TO LIST($t;\"d\";4)" }, "1a,2b,4d," },
        { "the star with no selected line names no item", { "[T]N := List item position($t;1)", "DELETE LIST ITEM($t;*)" },
          "1a,2b,3c," },
    };
    MakeTables(kTables, {});
    // The checks run inside the function given to Run. A failed ASSERT there returns from the
    // lambda and not from the test, so Run still gets control back and can finish.
    Run(
        [&] {
            // One record serves the whole test: every later script assigns [T]Name in it, and
            // Name() reads that field from its image.
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])" }));
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                // RunTyped gives the error number of the script, 0 when there was none. It is
                // asserted first because after a failed script [T]Name could still hold the text
                // of the case before.
                ASSERT_EQ(0, RunTyped(With(With(kMake, c.lines), kWalk)));
                EXPECT_EQ(Name(), c.walked);
            }
        },
        ListLayers());
}

TEST_F(ListCommandsTest, CountsParentsPositionsAndItemReads)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])" }));
            struct Case {
                const char* expression;
                std::string value;
            };
            const std::vector<Case> cases = {
                { "String(Count list items($t))", "3" },
                { "String(Count list items($t;*))", "6" },
                { "String(List item parent($t;22))", "2" },
                { "String(List item parent($t;2))", "0" },
                { "String(List item parent($t;99))", "0" },
                { "String(List item position($t;3))", "3" },
                { "String(List item position($t;99))", "0" },
                // No line is selected: the star names no item.
                { "String(List item parent($t;*))", "0" },
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.expression);
                // The list is made again for each expression, so one that opens a sublist or moves
                // the selection cannot change the answer of the next.
                ASSERT_EQ(0, RunTyped(With(kMake, { std::string("[T]Name := ") + c.expression, "CLEAR LIST($t)" })));
                EXPECT_EQ(Name(), c.value);
            }
            // A line selected, then an item inside the collapsed sublist: its parent opens.
            ASSERT_EQ(0, RunTyped(With(kMake, {
                "SELECT LIST ITEMS($t;3)",
                "GET LIST ITEM($t;*;$r1)",
                "SELECT LIST ITEMS BY REFERENCE($t;22)",
                "GET LIST ITEM($t;*;$r2;$x2)",
                "SELECT LIST ITEMS($t;99)",
                "GET LIST ITEM($t;*;$r3)",
                "[T]Name := String($r1)+\"/\"+String($r2)+$x2+\"/\"+String($r3)+\"/\"+String(List item parent($t;*))+\"/\"+String(Count list items($t))",
                "CLEAR LIST($t)",
            })));
            EXPECT_EQ(Name(), "3/22y/22/2/6") << "a line beyond the list leaves the selection";
            // The line of a sublist item, its sublist and state; beyond the lines nothing.
            ASSERT_EQ(0, RunTyped(With(kMake, {
                "GET LIST ITEM($t;2;$r;$x;$sub;$open)",
                "$ok := \"shut\"",
                "If ($open)",
                "$ok := \"open\"",
                "End if",
                "$ok := $ok+String($sub-$s)",
                "GET LIST ITEM($t;*;$r2;$x2)",
                "GET LIST ITEM($t;7;$r3;$x3;$sub3)",
                "[T]Name := String($r)+$x+$ok+\"/\"+String($r2)+$x2+\"/\"+String($r3)+$x3+String($sub3)",
                "CLEAR LIST($t)",
            })));
            EXPECT_EQ(Name(), "2bshut0/0/00");
        },
        ListLayers());
}

// Selected list items answers in two ways: its result is the current item, and the array, when one
// is passed, receives the whole selection. The star switches both from line positions to item
// references.
TEST_F(ListCommandsTest, SelectedItemsAreReadAsPositionsOrReferences)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string value;
    };
    // Each case leaves "result:array elements," in [T]Name.
    const std::vector<std::string> read = { "$j := \"\"", "For ($i;1;Size of array(aS))", "$j := $j+String(aS{$i})+\",\"",
                                            "End for", "[T]Name := String($n)+\":\"+$j" };
    const std::vector<Case> cases = {
        { "nothing selected", { "$n := Selected list items($t;aS)" }, "0:" },
        { "one line, its position", { "SELECT LIST ITEMS($t;4)", "$n := Selected list items($t)" }, "4:" },
        { "one line, its reference", { "SELECT LIST ITEMS($t;4)", "$n := Selected list items($t;*)" }, "22:" },
        { "a single selection fills the array with the current item",
          { "SELECT LIST ITEMS BY REFERENCE($t;23)", "$n := Selected list items($t;aS;*)" }, "23:23," },
        { "a multiple selection in list order, by position",
          { "SET LIST PROPERTIES($t;0;0;0;True;True)", "ARRAY LONG(aL;2)", "aL{1} := 1", "aL{2} := 5",
            "SELECT LIST ITEMS($t;6;aL)", "$n := Selected list items($t;aS)" },
          "6:1,5,6," },
        { "a multiple selection by reference, sublist items included",
          { "SET LIST PROPERTIES($t;0;0;0;True;True)", "ARRAY LONG(aL;1)", "aL{1} := 23",
            "SELECT LIST ITEMS BY REFERENCE($t;1;aL)", "$n := Selected list items($t;aS;*)" },
          "1:1,23," },
    };
    MakeTables(kTables, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])" }));
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                // The sublist open: lines a, b, x, y, z, c.
                const std::vector<std::string> made = With(kMake, { "$p := List item position($t;22)", "ARRAY LONG(aS;0)" });
                // The array aS is emptied as part of making the list. The cases that pass no array
                // rely on this: "4:" has nothing after the colon just because no elements are left
                // over from another case.
                ASSERT_EQ(0, RunTyped(With(With(With(made, c.lines), read), { "CLEAR LIST($t)" })));
                EXPECT_EQ(Name(), c.value);
            }
            // No live list has the reference 4321, so the function raises error 68 instead of
            // answering that nothing is selected.
            EXPECT_EQ(68, RunTyped({ "$n := Selected list items(4321)" }));
        },
        ListLayers());
}

TEST_F(ListCommandsTest, ListsAreSortedCopiedAndRedrawn)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string walked;
    };
    // Sorting reaches into the sublist even while it is shut: after the descending sort, opening b
    // shows z, y, x. In the second case item 1 becomes d, so d, b, c sort to b, c, d. In the
    // third, clearing the original also frees $s, so finding item 23 afterwards shows that the
    // copy holds sub-items of its own; kWalk then clears the copy, since $t now refers to it.
    const std::vector<Case> cases = {
        { "descending, with the sublist", { "SORT LIST($t;<)", "[T]N := List item position($t;21)" },
          "3c,2b,23z,22y,21x,1a," },
        { "ascending after a change",
          { "SET LIST ITEM($t;1;\"d\";4)", "SORT LIST($t)" }, "2b,3c,4d," },
        // The copy is a list of its own: the original is cleared and the copy walked.
        { "a copy outlives its original",
          { "$c := Copy list($t)", "CLEAR LIST($t)", "$t := $c", "REDRAW LIST($t)", "[T]N := List item position($t;23)" },
          "1a,2b,21x,22y,23z,3c," },
    };
    MakeTables(kTables, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])" }));
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                ASSERT_EQ(0, RunTyped(With(With(kMake, c.lines), kWalk)));
                EXPECT_EQ(Name(), c.walked);
            }
        },
        ListLayers());
}

TEST_F(ListCommandsTest, ItemAndListPropertiesAreReadBack)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])" }));
            ASSERT_EQ(0, RunTyped(With(kMake, {
                "SET LIST ITEM PROPERTIES($t;22;True;3;1200;255)",
                "GET LIST ITEM PROPERTIES($t;22;$e;$st;$ic;$co)",
                "GET LIST ITEM PROPERTIES($t;1;$e1;$st1;$ic1;$co1)",
                "$w := String(Num($e))+\",\"+String($st)+\",\"+String($ic)+\",\"+String($co)",
                "$w := $w+\"/\"+String(Num($e1))+\",\"+String($st1)+\",\"+String($ic1)+\",\"+String($co1)",
                "GET LIST PROPERTIES($t;$a0)",
                "SET LIST PROPERTIES($t;2;0;20;False;True;True)",
                "GET LIST PROPERTIES($t;$a;$i;$h;$d;$m;$ed)",
                "$w := $w+\"/\"+String($a0)+\"/\"+String($a)+\",\"+String($i)+\",\"+String($h)+\",\"+String(Num($d))+String(Num($m))+String(Num($ed))",
                // No icon named: the appearance's own; 0 leaves the appearance.
                "SET LIST PROPERTIES($t;1)",
                "GET LIST PROPERTIES($t;$a;$i;$h)",
                "$w := $w+\"/\"+String($a)+\",\"+String($i)+\",\"+String($h)",
                "SET LIST PROPERTIES($t;0;7)",
                "GET LIST PROPERTIES($t;$a;$i)",
                "$w := $w+\"/\"+String($a)+\",\"+String($i)",
                "[T]Name := $w",
                "CLEAR LIST($t)",
            })));
            // Item 22 reads back what was set, and the untouched item 1 gives 0,0,0 and colour -1.
            // The new list starts with appearance 1. An icon passed as 0 is read back as 0, but
            // one left out becomes the appearance's own, 140, and the line height left out in the
            // same call stays at 20. In the last call the appearance 0 keeps 1 while the icon
            // becomes 7.
            EXPECT_EQ(Name(), "1,3,1200,255/0,0,0,-1/1/2,0,20,011/1,140,20/1,7");
        },
        ListLayers());
}

TEST_F(ListCommandsTest, ArraysFillListsAndListsFillArrays)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])" }));
            // The list is cleared first; without references the positions stand in;
            // only the top level goes back into the arrays.
            ASSERT_EQ(0, RunTyped(With(kMake, {
                "ARRAY TEXT(aT;2)", "aT{1} := \"one\"", "aT{2} := \"two\"",
                "ARRAY LONG(aR;2)", "aR{1} := 40", "aR{2} := 50",
                "ARRAY TO LIST(aT;$t;aR)",
                "$w := String(Count list items($t;*))+\":\"",
                "$u := New list",
                "ARRAY TO LIST(aT;$u)",
                "LIST TO ARRAY($t;aBack;aRefs)",
                "$w := $w+aBack{1}+String(aRefs{1})+aBack{2}+String(aRefs{2})+\"/\"+String(Size of array(aBack))",
                "GET LIST ITEM($u;2;$r;$x)",
                "$w := $w+\"/\"+String($r)+$x",
                "[T]Name := $w",
                "CLEAR LIST($t)",
                "CLEAR LIST($u)",
            })));
            // The starred count is 2 and not 8, so the six items the list held before are gone,
            // the sublist's included. The texts and references come back in pairs, one with 40 and
            // two with 50. $u was filled without references, so its second item has reference 2.
            EXPECT_EQ(Name(), "2:one40two50/2/2two");
            // The sublist goes with the clearing: its list owned it.
            EXPECT_EQ(68, RunTyped(With(kMake, { "ARRAY TEXT(aT;0)", "ARRAY TO LIST(aT;$t)", "$n := Count list items($s)" })));
            // With the star the sublist outlives its list.
            ASSERT_EQ(0, RunTyped(With(kMake, { "CLEAR LIST($t;*)", "[T]Name := String(Count list items($s))", "CLEAR LIST($s)" })));
            // The three items of $s are still there after the starred clear, which is why the
            // script has to clear $s itself.
            EXPECT_EQ(Name(), "3");
            EXPECT_EQ(68, RunTyped(With(kMake, { "CLEAR LIST($t)", "$n := Count list items($s)" })));
            // An array of reals cannot take the item texts, and below a plain variable is no array
            // at all; both raise the same error.
            EXPECT_EQ(kErrArrayOfOtherKind, RunTyped(With(kMake, { "ARRAY REAL(aX;0)", "LIST TO ARRAY($t;aX)", "CLEAR LIST($t)" })));
            EXPECT_EQ(kErrArrayOfOtherKind, RunTyped({ "$n := 1", "ARRAY TO LIST($n;$n)" }));
        },
        ListLayers());
}

// A choice list being edited is not saved over, by name or from an array; it keeps
// what it held.
TEST_F(ListCommandsTest, AChoiceListBeingEditedIsNotSavedOver)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])" }));
            // The six items are saved under the name and the list in memory is then cleared, so
            // what is loaded at the end can come only from the saved list.
            ASSERT_EQ(0, RunTyped(With(kMake, { "SAVE LIST($t;\"Busy\")", "CLEAR LIST($t)" })));
            // Stands in for the service that tells whether a choice list is being edited. The name
            // starts with its length byte, and comparing that with 4 first means that just the
            // four bytes of "Busy" match, not a longer name that begins with them.
            gHierListServices.ChoiceListBeingEdited = [](ConstStringPtr name) {
                return name[0] == 4 && std::memcmp(name + 1, "Busy", 4) == 0;
            };
            // The refused save leaves $u's list live. Its reference is put in vU before the save,
            // so a later script can still clear that list.
            EXPECT_EQ(9957, RunTyped({ "$u := New list", "APPEND TO LIST($u;\"q\";1)", "vU := $u",
                                        "SAVE LIST($u;\"Busy\")" }));
            // Given a name in place of a reference, ARRAY TO LIST writes the saved list, so it
            // meets the same refusal as SAVE LIST.
            EXPECT_EQ(9957, RunTyped({ "ARRAY TEXT(aT;1)", "aT{1} := \"q\"", "ARRAY TO LIST(aT;\"Busy\")" }));
            // The services are global and would keep the replacement for later tests, so the
            // default is taken back from a newly made HierListServices.
            gHierListServices.ChoiceListBeingEdited = HierListServices {}.ChoiceListBeingEdited;
            ASSERT_EQ(0, RunTyped({ "CLEAR LIST(vU)", "$l := Load list(\"Busy\")",
                                    "[T]Name := String(Count list items($l;*))", "CLEAR LIST($l)" }));
            // Six items are a, b, c and x, y, z as first saved. Had either attempt gone through,
            // the list would hold the single item q.
            EXPECT_EQ(Name(), "6");
        },
        ListLayers());
}

// A list goes below any item, whether inserted or changed; one taken away goes with
// it; sub-items a copy keeps in its items become a list of their own when asked for;
// a deleted item takes its lists along only when told to.
TEST_F(ListCommandsTest, SublistsGoBelowAnyItemAndAreReplacedRemovedOrKept)
{
    // $u holds p (41).
    const std::vector<std::string> makeU = { "$u := New list", "APPEND TO LIST($u;\"p\";41)" };
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string walked;
    };
    // A case that gives $u to an item leaves it to the final clearing of $t; the others clear $u
    // themselves. For the item's list, -1 keeps the one it has, 0 takes it away and a reference
    // replaces it. In the last case, w is appended to $sub and yet appears under b, so the
    // reference read from the copy is the list b shows and not a separate duplicate.
    const std::vector<Case> cases = {
        { "inserted before the last root item, with its list open",
          { "INSERT LIST ITEM($t;3;\"d\";4;$u;True)" }, "1a,2b,4d,41p,3c," },
        { "inserted inside a sublist, with its list",
          { "INSERT LIST ITEM($t;22;\"in\";24;$u;True)", "[T]N := List item position($t;41)" },
          "1a,2b,21x,24in,41p,22y,23z,3c," },
        { "the first item given a list", { "SET LIST ITEM($t;1;\"A\";10;$u;True)" }, "10A,41p,2b,3c," },
        { "the list of b kept (-1) and opened", { "CLEAR LIST($u)", "SET LIST ITEM($t;2;\"B\";20;-1;True)" },
          "1a,20B,21x,22y,23z,3c," },
        { "the list of b replaced", { "SET LIST ITEM($t;2;\"b\";2;$u;True)" }, "1a,2b,41p,3c," },
        { "the list of b taken away",
          { "CLEAR LIST($u)", "SET LIST ITEM($t;2;\"B\";20;0;True)", "[T]N := Count list items($t;*)" },
          "1a,20B,3c," },
        { "a copy's stored sub-items reached as a list",
          { "CLEAR LIST($u)", "$c := Copy list($t)", "CLEAR LIST($t)", "$t := $c", "GET LIST ITEM($t;2;$r;$x;$sub)",
            "APPEND TO LIST($sub;\"w\";25)", "[T]N := List item position($t;25)" },
          "1a,2b,21x,22y,23z,25w,3c," },
    };
    MakeTables(kTables, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])" }));
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                ASSERT_EQ(0, RunTyped(With(With(With(kMake, makeU), c.lines), kWalk)));
                EXPECT_EQ(Name(), c.walked);
            }
            // A list taken away from its item is freed; one replaced too.
            const std::vector<std::vector<std::string>> changes = {
                { "SET LIST ITEM($t;2;\"B\";20;0)", "CLEAR LIST($t)", "CLEAR LIST($u)" },
                // $u is b's now, and goes with $t.
                { "SET LIST ITEM($t;2;\"B\";20;$u)", "$k := Count list items($u)", "CLEAR LIST($t)" },
            };
            for (const std::vector<std::string>& change : changes) {
                SCOPED_TRACE(change.front());
                // By the time $t is cleared, b no longer holds $s, so it is the change itself that
                // freed $s, and the count on the last line raises 68.
                EXPECT_EQ(68, RunTyped(With(With(With(kMake, makeU), change), { "$n := Count list items($s)" })));
            }
            // Deleted without a third parameter, b leaves its list live; with one, freed.
            ASSERT_EQ(0, RunTyped(With(kMake, { "DELETE LIST ITEM($t;2)", "[T]Name := String(Count list items($s))",
                                                "CLEAR LIST($t)", "CLEAR LIST($s)" })));
            // Item b is gone but its list still has x, y and z, so the script clears $s as well as
            // $t.
            EXPECT_EQ(Name(), "3");
            EXPECT_EQ(68, RunTyped(With(kMake, { "DELETE LIST ITEM($t;2;*)", "CLEAR LIST($t)", "$n := Count list items($s)" })));
        },
        ListLayers());
}

TEST_F(ListCommandsTest, ABadReferenceRaisesError68AndDoesNothing)
{
    // Each command is otherwise well formed, so the reference is what it fails on. No record is
    // created here, since the error number is the whole result and [T]Name is not read.
    const std::vector<std::string> commands = {
        "APPEND TO LIST($bad;\"a\";1)", "CLEAR LIST($bad)", "GET LIST ITEM($bad;1;$r)",
        "$n := Count list items($bad)", "SET LIST ITEM($bad;1;\"a\";2)", "DELETE LIST ITEM($bad;1)",
        "INSERT LIST ITEM($bad;1;\"a\";2)", "$n := List item position($bad;1)", "$n := List item parent($bad;1)",
        "SORT LIST($bad)", "$n := Copy list($bad)", "REDRAW LIST($bad)", "SAVE LIST($bad;\"x\")",
        "SELECT LIST ITEMS($bad;1)", "LIST TO ARRAY($bad;aT)", "SET LIST PROPERTIES($bad;1)", "GET LIST PROPERTIES($bad;$a)",
        "SET LIST ITEM PROPERTIES($bad;1;True;0;0)", "GET LIST ITEM PROPERTIES($bad;1;$e)", "SELECT LIST ITEMS BY REFERENCE($bad;1)",
    };
    MakeTables(kTables, {});
    Run(
        [&] {
            // One reference is zero and the other is a number that no live list has: both must be
            // caught by looking the list up, not by a test for zero.
            for (const char* bad : { "0", "123456" }) {
                for (const std::string& command : commands) {
                    SCOPED_TRACE(command + " with " + bad);
                    EXPECT_EQ(68, RunTyped({ std::string("$bad := ") + bad, command }));
                }
            }
            // A disposed list's reference is bad from then on.
            EXPECT_EQ(68, RunTyped({ "$t := New list", "CLEAR LIST($t)", "APPEND TO LIST($t;\"a\";1)" }));
        },
        ListLayers());
}

} // namespace
