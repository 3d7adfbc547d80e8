// The list box's view over real language arrays: the row count from the shortest bound
// array, selecting rows by mode, sorting with the selection and row arrays following,
// Tab order, scrolling a row or column into view, inserting and removing rows and
// columns, its stream read back, and string-list references in texts.
#include "tests/forms/listbox/GridViewFixture.h"
#include "tests/forms/listbox/GridStreams.h"

#include "framework/files/VHandleStream.h"
#include "framework/files/VIFFFile.h"
#include "framework/files/VRecordStream.h"
#include "framework/graphics/VPainter.h"
#include "support/resources/ElementLists.h"
#include "tests/forms/fixtures/MemoryResources.h"
#include "toolbox/Memory.h"

#include <cstring>

namespace {

using namespace gridtest;

class GridView : public GridViewFixture { };

// Binds arrays of 5, 3 and 7 elements, so the view must settle on 3 rows. The row arrays start
// with other lengths on purpose: one is too short and has to grow, the other is too long and has
// to be cut.
TEST_F(GridView, TheRowsAreThoseOfTheShortestArrayAndTheSelectionAndRowArraysFollow)
{
    VGridView* v = Make(3);
    Longs("a", { 1, 2, 3, 4, 5 });
    Longs("b", { 1, 2, 3 });
    Longs("c", { 1, 2, 3, 4, 5, 6, 7 });
    Bind(v, 1, "a");
    Bind(v, 2, "b");
    Bind(v, 3, "c");
    // One element for three rows: synchronizing has to add two cleared ones, "1" to "100", without
    // losing the selected row.
    Bits("sel", "1");
    // One element too, but new elements of this array are filled with -255 and not with 0, so { 4
    // } becomes { 4, -255, -255 }.
    Longs("style", { 4 });
    Longs("back", { 1, 2, 3, 4, 5, 6 });
    v->SetSelectionVariable(Text(u"sel"), kGridScopeNotGiven);
    v->SetRowStyleVariable(VGridView::kRowStyle, Text(u"style"));
    v->SetRowStyleVariable(VGridView::kRowBackground, Text(u"back"));

    EXPECT_TRUE(v->SynchronizeRowCount());
    EXPECT_EQ(v->GetRowCount(), 3);
    EXPECT_EQ(BitsOf("sel"), "100") << "the selected row stays, the new ones are cleared";
    EXPECT_EQ(LongsOf("style"), (std::vector<int32_t> { 4, -255, -255 }));
    EXPECT_EQ(LongsOf("back"), (std::vector<int32_t> { 1, 2, 3 }));
    EXPECT_FALSE(v->SynchronizeRowCount()) << "nothing changed since";

    // A selection variable that holds no boolean array becomes one, cleared.
    Longs("notBits", { 1, 1 });
    // The row count is already 3 and stays 3, yet the next synchronization reports a change,
    // because it had to replace the array of longs by a boolean one.
    v->SetSelectionVariable(Text(u"notBits"), kGridScopeNotGiven);
    EXPECT_TRUE(v->SynchronizeRowCount());
    EXPECT_EQ(TypeOf("notBits"), kLvBooleanArray);
    EXPECT_EQ(BitsOf("notBits"), "000");

    // Ensuring the variables repairs them without changing the row count.
    Longs("notBits", { 1, 1 });
    // The style variable is replaced by a text array of two elements, a type that cannot hold row
    // styles, so that both the selection and the style need repair in one call.
    LanguageValueRecord text;
    ASSERT_TRUE(DeclareArray(text, kLvText, 2, true, 0, false));
    ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal("style").data(), text));
    v->EnsureBoundVariables();
    EXPECT_EQ(TypeOf("notBits"), kLvBooleanArray);
    EXPECT_EQ(TypeOf("style"), kLvLongArray);
    EXPECT_EQ(TypeOf("back"), kLvLongArray);

    // No column with data: no rows.
    VGridView* empty = Make(2);
    // Both views share the process variable "sel", so synchronizing the empty view cuts the array
    // that the first view had filled with three elements.
    empty->SetSelectionVariable(Text(u"sel"), kGridScopeNotGiven);
    EXPECT_TRUE(empty->SynchronizeRowCount());
    EXPECT_EQ(BitsOf("sel"), "");
}

// Runs one table of cases through a single view, setting the array anew before each call. The mode
// argument is 0 to replace, 1 to add and 2 to remove; selection mode 1 allows one row, 3 several.
TEST_F(GridView, SelectingRowsByModeTellsWhetherAnythingChanged)
{
    // A count of 0 with a first row of 0 or -1 stands for all rows. A range past the end is cut,
    // so 9 rows from row 4 of 5 select rows 4 and 5. With grow set, "10" and rows 4 to 5 give
    // "10011", the gap at row 3 cleared. Adding in single mode reports a change even when the
    // array ends up the same, as the "only selected row again" case shows.
    struct Case {
        const char* what;
        int16_t selectionMode;
        const char* before;
        int32_t first, count;
        int16_t mode;
        bool grow;
        const char* after;
        bool changed;
    } cases[] = {
        { "replace", 3, "10010", 2, 2, 0, false, "01100", true },
        { "replace with the same", 3, "01100", 2, 2, 0, false, "01100", false },
        { "replace past the end is cut", 3, "00000", 4, 9, 0, false, "00011", true },
        { "add keeps the others", 3, "10000", 3, 2, 1, false, "10110", true },
        { "add all rows", 3, "00100", 0, 0, 1, false, "11111", true },
        { "add in single mode clears the others", 1, "10001", 3, 1, 1, false, "00100", true },
        { "add all in single mode takes row 1", 1, "00010", 0, 0, 1, false, "10000", true },
        { "add the only selected row again in single mode", 1, "00100", 3, 1, 1, false, "00100", true },
        { "add to nothing in single mode", 1, "00000", 2, 1, 1, false, "01000", true },
        { "remove", 3, "11111", 2, 3, 2, false, "10001", true },
        { "remove what is not selected", 3, "10001", 2, 3, 2, false, "10001", false },
        { "remove all", 3, "10101", -1, 0, 2, false, "00000", true },
        { "grow to the range", 3, "10", 4, 2, 1, true, "10011", true },
        { "no growth without asking", 3, "10", 4, 2, 1, false, "10", false },
    };
    VGridView* v = Make(1);
    // The variable does not exist yet at this point; the binding goes by name, and the loop
    // declares the array before the first selection.
    v->SetSelectionVariable(Text(u"sel"), kGridScopeNotGiven);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bits("sel", c.before);
        v->SetSelectionMode(c.selectionMode);
        // Starts as the opposite of the expected answer, so a call that left the flag untouched
        // would fail the check.
        bool changed = !c.changed;
        v->SelectRows(c.first, c.count, c.mode, &changed, c.grow);
        EXPECT_EQ(BitsOf("sel"), c.after);
        EXPECT_EQ(changed, c.changed);
    }
    Bits("sel", "0110");
    EXPECT_EQ(v->CountSelectedRows(), 2);
    // This count is the number of elements in the selection array, 4 for "0110", and not the
    // number of selected rows, which is 2.
    EXPECT_EQ(v->GetSelectionCount(), 4);
    EXPECT_TRUE(v->IsRowSelected(2));
    // A row beyond the array counts as not selected.
    EXPECT_FALSE(v->IsRowSelected(5));
    // A selection that is no boolean array selects nothing.
    Longs("sel", { 1, 0 });
    // Starts as true, so SelectRows has to write false. Growing is allowed here, yet it does not
    // turn the array of longs into a boolean one; that is left to synchronizing and to
    // EnsureBoundVariables.
    bool changed = true;
    v->SelectRows(1, 1, 0, &changed, true);
    EXPECT_FALSE(changed);
    EXPECT_EQ(v->CountSelectedRows(), 0);
    EXPECT_FALSE(v->IsRowSelected(1));

    // Other boolean arrays: a first row below 1 is row 1, adding never clears.
    Bits("other", "10000");
    std::unique_ptr<VGridVarData> other(Binding("other"));
    // The first row is raised to 1 while the count of 2 is kept, so rows 1 and 2 are set. Row 1
    // was set already; row 2 makes the result true.
    EXPECT_TRUE(VGridView::SelectInBooleanArray(*other, -3, 2, 1));
    EXPECT_EQ(BitsOf("other"), "11000") << "two rows from row 1";
    // A first row of 0 means row 1 here as long as a count is given: rows 1 to 3 are added, and
    // only row 3 is new.
    EXPECT_TRUE(VGridView::SelectInBooleanArray(*other, 0, 3, 1));
    EXPECT_EQ(BitsOf("other"), "11100");
    // Mode 0 clears what lies outside the range, so "11100" becomes "00010".
    EXPECT_TRUE(VGridView::SelectInBooleanArray(*other, 4, 1, 0));
    EXPECT_EQ(BitsOf("other"), "00010");
    EXPECT_TRUE(VGridView::ClearBooleanArray(*other));
    // The array is already clear after the call before, so there is nothing to change and the
    // answer is false.
    EXPECT_FALSE(VGridView::ClearBooleanArray(*other));
}

// Sorts the same three rows several times, each step starting from the order the step before left.
// The key values 30, 10, 20 go with 3, 1, 2 in the other column, so a row that was torn apart
// shows at once.
TEST_F(GridView, SortingMovesTheOtherColumnsTheSelectionAndTheRowArraysWithTheRows)
{
    VGridView* v = Make(2);
    Longs("key", { 30, 10, 20 });
    Longs("other", { 3, 1, 2 });
    Bind(v, 1, "key");
    Bind(v, 2, "other");
    Bits("sel", "100");
    Longs("style", { 7, 8, 9 });
    v->SetSelectionVariable(Text(u"sel"), kGridScopeNotGiven);
    v->SetRowStyleVariable(VGridView::kRowStyle, Text(u"style"));
    ASSERT_TRUE(v->SynchronizeRowCount());

    // The header in state 1 and direction -1: descending.
    LanguageValueRecord one;
    // A header takes its sort state from a variable. The test sets that variable to 1 and has the
    // header read it again, because direction -1 reverses the state the header is in.
    one.type = kLvLong;
    one.Set<int32_t>(kLvPayload, 1);
    ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal("hdr").data(), one));
    v->GetHeader(1)->SetHeaderVariableName(Text(u"hdr"), kGridScopeNotGiven);
    v->GetHeader(1)->RefreshSortValue();
    ASSERT_EQ(v->GetHeader(1)->GetSortValue(), 1);
    // Descending, the old rows come in the order 1, 3, 2. The style array { 7, 8, 9 } therefore
    // becomes { 7, 9, 8 }, and the selected row 1 stays where it was.
    v->Sort({ 1 }, { -1 }, true);
    EXPECT_EQ(LongsOf("key"), (std::vector<int32_t> { 30, 20, 10 }));
    EXPECT_EQ(LongsOf("other"), (std::vector<int32_t> { 3, 2, 1 }));
    EXPECT_EQ(BitsOf("sel"), "100");
    EXPECT_EQ(LongsOf("style"), (std::vector<int32_t> { 7, 9, 8 }));
    EXPECT_EQ(v->GetHeader(1)->GetSortValue(), 2) << "the header shows the direction";

    // Now in state 2, -1 sorts ascending; without the others the selection stays.
    v->Sort({ 1 }, { -1 }, false);
    EXPECT_EQ(LongsOf("key"), (std::vector<int32_t> { 10, 20, 30 }));
    EXPECT_EQ(LongsOf("other"), (std::vector<int32_t> { 1, 2, 3 }));
    // The last argument was false, so only the columns moved: the selection stays at position 1,
    // which now holds key 10 and no longer key 30. The style array keeps its order as well.
    EXPECT_EQ(BitsOf("sel"), "100");
    EXPECT_EQ(LongsOf("style"), (std::vector<int32_t> { 7, 9, 8 }));

    // By the second column descending, remembered.
    v->SortAndRemember({ 2 }, { 2 });
    // The order 1, 2, 3 is reversed, and this time the selection goes along, from the first row to
    // the last: "100" becomes "001".
    EXPECT_EQ(LongsOf("other"), (std::vector<int32_t> { 3, 2, 1 }));
    EXPECT_EQ(LongsOf("key"), (std::vector<int32_t> { 30, 20, 10 }));
    EXPECT_EQ(BitsOf("sel"), "001");
    EXPECT_EQ(v->GetSortedColumn(), 2);
    EXPECT_EQ(v->GetHeader(1)->GetSortValue(), 0) << "the other header's indicator is cleared";

    // A column bound twice to one array moves it once.
    Bind(v, 1, "other");
    // Ascending reverses 3, 2, 1 into 1, 2, 3. If the array were reordered once for each of the
    // two columns bound to it, the second pass would undo the first and it would read 3, 2, 1
    // again.
    v->SortByColumn(2, 1);
    EXPECT_EQ(LongsOf("other"), (std::vector<int32_t> { 1, 2, 3 }));
    EXPECT_EQ(BitsOf("sel"), "100");
    EXPECT_EQ(v->GetSortedColumn(), 2);

    // A pending language error leaves the arrays as they are.
    Registers().pendingLanguageError = 9;
    // Without the pending error this call would give 3, 2, 1, so the unchanged array shows that
    // nothing was sorted.
    v->Sort({ 2 }, { 2 }, true);
    EXPECT_EQ(LongsOf("other"), (std::vector<int32_t> { 1, 2, 3 }));
}

// Column 2 is not enterable and column 4 is hidden, which leaves columns 1 and 3 as stops. Over
// three rows Tab therefore runs 1,1 then 3,1 then 1,2 and so on, and Shift-Tab runs the same way
// back.
TEST_F(GridView, TabAndShiftTabGoToTheNextEnterableColumnAndWrapAcrossRows)
{
    VGridView* v = Make(4);
    for (int32_t c = 1; c <= 4; ++c) {
        const std::string name = "c" + std::to_string(c);
        Longs(name, { 1, 2, 3 });
        Bind(v, c, name);
    }
    ASSERT_TRUE(v->SynchronizeRowCount());
    v->GetColumn(2)->SetEnterable(false);
    v->GetColumn(4)->SetVisible(false);
    struct Case {
        int32_t column, row;
        bool shift;
        int32_t toColumn, toRow;
    } cases[] = {
        { 1, 1, false, 3, 1 },
        { 3, 1, false, 1, 2 }, // column 4 is hidden
        { 3, 3, false, 1, 1 }, // the last cell: back to row 1
        { 1, 1, true, 3, 3 },  // Shift-Tab from the first cell: the last row's last column
        { 3, 2, true, 1, 2 },
        { 1, 2, true, 3, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row) + (c.shift ? " shift" : ""));
        int32_t column = 0, row = 0;
        // The results start at 0, which is no valid column or row, so a search that returns true
        // without writing them would fail the checks below.
        ASSERT_TRUE(v->FindNextEnterableCell(c.column, c.row, &column, &row, c.shift, c.shift));
        EXPECT_EQ(column, c.toColumn);
        EXPECT_EQ(row, c.toRow);
    }
    int32_t column = 0, row = 0;
    // A start outside the grid is refused: there are 4 columns and 3 rows, so column 5 and, in the
    // next call, row 4 do not exist.
    EXPECT_FALSE(v->FindNextEnterableCell(5, 1, &column, &row, false, false));
    EXPECT_FALSE(v->FindNextEnterableCell(1, 4, &column, &row, false, false));
    // No column qualifies: the search ends on the start column.
    for (int32_t c = 1; c <= 4; ++c)
        v->GetColumn(c)->SetEnterable(false);
    // The answer is true even though no cell was found, so a caller has to compare the result with
    // the start column to notice that nothing else qualifies.
    ASSERT_TRUE(v->FindNextEnterableCell(3, 2, &column, &row, false, false));
    EXPECT_EQ(column, 3);
    ASSERT_TRUE(v->FindNextEditableCell(3, 2, &column, &row, true, true));
    EXPECT_EQ(column, 3);
    // Editable: enterable text columns, hidden or not.
    v->GetColumn(4)->SetEnterable(true);
    // Column 4 is still hidden from the start of the test. The search for an editable cell accepts
    // it all the same, unlike the search for an enterable one above.
    ASSERT_TRUE(v->FindNextEditableCell(1, 1, &column, &row, false, false));
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, 1);
}

// The calls return the distance scrolled, and each expected value depends on the position the call
// before left. The pane is 100 high and the rows are 20, so five whole rows fit.
TEST_F(GridView, ARowOrColumnScrollsTheLeastToShowItAndALargeOneShowsItsNearEdge)
{
    VGridView* v = Make(8, 300, 100);
    Longs("a", std::vector<int32_t>(20, 1));
    Bind(v, 1, "a");
    ASSERT_TRUE(v->SynchronizeRowCount());
    VCellScrolledView* pane = v->GetActivePaneView();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->GetHeight(), 100);
    EXPECT_EQ(v->ScrollRowIntoView(nullptr, 3, false, 0), 0) << "already shown";
    // Row 10 ends at 200, and 200 less the pane's 100 gives a scroll position of 100.
    EXPECT_EQ(v->ScrollRowIntoView(nullptr, 10, false, 0), 100) << "its bottom at the pane's bottom";
    EXPECT_EQ(pane->GetScrollY(), 100);
    // Row 2 begins at 20, so the pane goes from 100 back to 20, a distance of -80.
    EXPECT_EQ(v->ScrollRowIntoView(nullptr, 2, false, 0), -80) << "its top at the pane's top";
    // With the third argument set, the row goes to the top even where a shorter way would show it:
    // row 8 begins at 140, and 140 less the current 20 is 120.
    EXPECT_EQ(v->ScrollRowIntoView(nullptr, 8, true, 0), 120) << "to the top, in whole rows";
    v->SetRowHeight(150, 12, 0);
    // Taken after the height has changed, so that the sum below counts only what the scroll call
    // itself moves.
    const int32_t before = pane->GetScrollY();
    const int32_t d = v->ScrollRowIntoView(nullptr, 12, false, 0);
    EXPECT_EQ(pane->GetScrollY(), v->GetRowTop(12, true)) << "a row taller than the pane shows its top";
    EXPECT_EQ(before + d, v->GetRowTop(12, true));
    // Row -1 is the first selected row; none selected scrolls nothing.
    Bits("sel", std::string(20, '0'));
    v->SetSelectionVariable(Text(u"sel"), kGridScopeNotGiven);
    EXPECT_EQ(v->ScrollRowIntoView(nullptr, -1, true, 0), 0);

    // Eight columns of 100 make 800 in a pane 300 wide, so columns 1 to 3 are shown at first and
    // column 2 needs no scrolling.
    for (int32_t c = 1; c <= 8; ++c)
        v->SetColumnOwnWidth(c, 100);
    ASSERT_EQ(pane->GetWidth(), 300);
    EXPECT_EQ(v->ScrollColumnIntoView(nullptr, 2, 0), 0);
    // Column 5 ends at 500; 500 less the pane's 300 gives 200.
    EXPECT_EQ(v->ScrollColumnIntoView(nullptr, 5, 0), 200);
    EXPECT_EQ(pane->GetScrollX(), 200);
    EXPECT_EQ(v->ScrollColumnIntoView(nullptr, 1, 0), -200);
    EXPECT_EQ(v->ScrollColumnIntoView(nullptr, 9, 0), 0) << "no such column";
}

// Follows one set of rows through insertion, appending and deletion, and checks that the selection
// and styles stay with their rows. The view is never synchronized by hand here; inserting works
// straight from the bound arrays.
TEST_F(GridView, RowsAreInsertedAndRemovedInEveryArrayTogether)
{
    VGridView* v = Make(2);
    Longs("a", { 1, 2 });
    Longs("b", { 10, 20 });
    Bind(v, 1, "a");
    Bind(v, 2, "b");
    Bits("sel", "01");
    Longs("style", { 1, 2 });
    v->SetSelectionVariable(Text(u"sel"), kGridScopeNotGiven);
    v->SetRowStyleVariable(VGridView::kRowStyle, Text(u"style"));
    // The new row goes before row 2. It gets 0 in the columns, a cleared selection and the style
    // -255, and the selected row moves from 2 to 3.
    ASSERT_TRUE(v->InsertRows(2));
    EXPECT_EQ(LongsOf("a"), (std::vector<int32_t> { 1, 0, 2 }));
    EXPECT_EQ(LongsOf("b"), (std::vector<int32_t> { 10, 0, 20 }));
    EXPECT_EQ(BitsOf("sel"), "001");
    EXPECT_EQ(LongsOf("style"), (std::vector<int32_t> { 1, -255, 2 }));
    ASSERT_TRUE(v->InsertRows(99)) << "past the end: appended";
    EXPECT_EQ(LongsOf("style"), (std::vector<int32_t> { 1, -255, 2, -255 }));
    // A position past the end is accepted and appends, but a negative one is refused.
    EXPECT_FALSE(v->InsertRows(-1));
    // The arrays have four rows now, { 1, 0, 2, 0 } in "a" with row 3 selected; without row 1 the
    // selection is at row 2.
    ASSERT_TRUE(v->DeleteRows(1));
    EXPECT_EQ(LongsOf("a"), (std::vector<int32_t> { 0, 2, 0 }));
    EXPECT_EQ(BitsOf("sel"), "010");
    // Three rows are left, so row 4 does not exist; 0 is no row either.
    EXPECT_FALSE(v->DeleteRows(4));
    EXPECT_FALSE(v->DeleteRows(0));
}

// Makes one array fail for lack of memory while a smaller one could still grow, then checks that
// the arrays keep a common length.
TEST_F(GridView, ARowThatOneArrayCannotTakeIsTakenByNone)
{
    VGridView* v = Make(2);
    Longs("small", { 1, 2, 3 });
    Bind(v, 1, "small");
    {
        // Strings of 255 characters: one more row needs far more than one more long.
        LanguageValueRecord big;
        ASSERT_TRUE(DeclareArray(big, kLvAlpha, 3, true, 255, false));
        ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal("big").data(), big));
    }
    Bind(v, 2, "big");
    Bits("sel", "010");
    v->SetSelectionVariable(Text(u"sel"), kGridScopeNotGiven);
    // The 128 bytes left are enough for one more long and one more boolean, but not for another
    // string of 255 characters.
    TbArenaSetBudget(TbArenaBytesInUse() + 128);
    // The result is kept in a variable so that the budget can be lifted first; the checks then
    // read the arrays without the limit.
    const bool inserted = v->InsertRows(2);
    TbArenaSetBudget(0);
    // An error left pending by the refused row would carry over into the insertion at the end of
    // the test, so it is cleared first.
    Registers().pendingLanguageError = 0;
    EXPECT_FALSE(inserted);
    EXPECT_EQ(LongsOf("small"), (std::vector<int32_t> { 1, 2, 3 })) << "put back";
    EXPECT_EQ(BitsOf("sel"), "010");
    std::unique_ptr<VGridVarData> big(Binding("big"));
    EXPECT_EQ(big->GetArrayCount(), 3);
    // The same call succeeds once the memory is there, which shows that the budget and not the
    // position was the reason for the refusal.
    EXPECT_TRUE(v->InsertRows(2));
    EXPECT_EQ(LongsOf("small"), (std::vector<int32_t> { 1, 0, 2, 3 }));
}

// Inserts and deletes around a column that is being edited. Columns, headers and both lists of
// column flags have to keep the same length and order, and the edit has to follow its column, not
// its number.
TEST_F(GridView, ColumnsComeAndGoWithTheirHeadersFlagsAndTheEditedColumn)
{
    VGridView* v = Make(5);
    for (int32_t c = 1; c <= 5; ++c) {
        const std::string name = "c" + std::to_string(c);
        Longs(name, { 1, 2 });
        Bind(v, c, name);
        ASSERT_NE(v->GetHeader(c), nullptr);
        EXPECT_EQ(v->GetHeader(c)->GetColumn(), v->GetColumn(c));
    }
    ASSERT_TRUE(v->SynchronizeRowCount());
    EXPECT_EQ(v->ColumnFlags1().size(), 5u);
    VGridColumn* fourth = v->GetColumn(4);
    ASSERT_TRUE(v->StartCellEdit(4, 2));
    EXPECT_FALSE(v->StartCellEdit(1, 1)) << "one cell at a time";
    // In the filled reference, byte 2 holds the length of the variable's name and the name itself
    // starts at byte 3, as the check below reads it.
    uint8_t ref[kGridVariableRefSize] = {};
    ASSERT_TRUE(v->GetEditedColumnPointer(ref));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ref + 3), ref[2]), "c4");
    EXPECT_FALSE(v->GetColumnPointer(9, ref));
    // Columns 2 and 3 go, so five become three and the old column 4 is now column 2.
    v->DeleteColumns(2, 2, true, true);
    EXPECT_EQ(v->GetColumnCount(), 3);
    int32_t column = 0, row = 0;
    ASSERT_TRUE(v->GetEditCell(&column, &row));
    EXPECT_EQ(column, 2) << "the edited column moved down with the others";
    EXPECT_EQ(row, 2);
    // It is the same column object and not a copy: the columns behind the gap are moved, not made
    // anew.
    EXPECT_EQ(v->GetColumn(2), fourth);
    EXPECT_EQ(v->ColumnFlags2().size(), 3u);
    // Deleting the edited column ends the edit.
    v->DeleteColumns(2, 1, true, true);
    EXPECT_FALSE(v->IsEditing());
    // The old pointer is only compared here and must not be followed any more, since its column
    // has been deleted.
    EXPECT_FALSE(fourth == v->GetColumn(2));
    // Inserting before the end: new columns with their own header font, alignment automatic.
    v->InsertColumns(1, 2);
    // Two columns were left, bound to "c1" and "c5"; with the two new ones in front they are now
    // columns 3 and 4. That is why column 1 has no data and column 3 has.
    EXPECT_EQ(v->GetColumnCount(), 4);
    ASSERT_NE(v->GetHeader(1), nullptr);
    ASSERT_NE(v->GetHeader(1)->GetFont(), nullptr);
    EXPECT_EQ(v->GetHeader(1)->GetFont()->alignment, 0);
    EXPECT_EQ(v->GetColumn(1)->GetData(), nullptr);
    EXPECT_NE(v->GetColumn(3)->GetData(), nullptr);
    EXPECT_EQ(v->ColumnFlags1().size(), 4u);
    // A first column past the end deletes nothing.
    v->DeleteColumns(9, 1, true, true);
    // The range is cut at the last column: of 99 columns from column 3 on, only 3 and 4 exist,
    // which leaves two.
    v->DeleteColumns(3, 99, true, true);
    EXPECT_EQ(v->GetColumnCount(), 2);
    // Asking for a column or header outside the range, 0 included, gives null.
    EXPECT_EQ(v->GetColumn(3), nullptr);
    EXPECT_EQ(v->GetHeader(0), nullptr);
}

// Shows the difference between a column's own width and the width it is shown with: the last
// visible column takes up the space left over, but its own width stays as it was set.
TEST_F(GridView, TheLastVisibleColumnFillsTheViewAndKeepsItsOwnWidth)
{
    VGridView* v = Make(3, 500);
    for (int32_t c = 1; c <= 3; ++c)
        v->SetColumnOwnWidth(c, 100);
    EXPECT_EQ(v->GetStretchColumn(), 3);
    // The view is 500 wide and the first two columns take 200, which leaves 300.
    EXPECT_EQ(v->GetColumnWidth(3, false), 300);
    EXPECT_EQ(v->GetColumnOwnWidth(3), 100);
    v->SetColumnVisible(3, false);
    EXPECT_EQ(v->GetStretchColumn(), 2);
    // With column 3 hidden, column 2 takes its place: 500 less the 100 of column 1 is 400.
    EXPECT_EQ(v->GetColumnWidth(2, false), 400);
    EXPECT_EQ(v->GetColumnOwnWidth(3), 100);
    // Column number 0 stands for all columns, here to show them and further down to hide them.
    v->SetColumnVisible(0, true);
    // Narrower than the columns: every one has its own width again.
    v->SetSize(250, 200, 0);
    for (int32_t c = 1; c <= 3; ++c)
        EXPECT_EQ(v->GetColumnWidth(c, false), 100) << c;
    // The three columns need 300 and the view has 250, so none is stretched and the answer is -1.
    EXPECT_EQ(v->GetStretchedColumn(), -1);
    v->SetColumnVisible(0, false);
    // With no visible column there is none that could take up the space, and this call answers 0,
    // not -1.
    EXPECT_EQ(v->GetStretchColumn(), 0);
}

using Bytes = std::vector<uint8_t>;

using gridtest::Streamed;
using gridtest::Unstream;

// Sets values that mostly differ from one another, writes the view to bytes and reads them into a
// second view. Then it damages the bytes in two ways and checks that the reading view still has
// matching columns and flags.
TEST_F(GridView, TheSettingsStreamReadsBackWithTheStretchedColumnsOwnWidth)
{
    VGridView* v = Make(2, 400);
    v->GetColumn(1)->SetName(u"Names");
    v->SetColumnOwnWidth(1, 90);
    v->SetColumnOwnWidth(2, 70);
    v->GetHeader(2)->SetTitle(u"Second");
    // No array of this name is declared: the stream holds the binding and not the array's
    // contents.
    Bind(v, 2, "arr");
    // Column 2 is shown 310 wide at this point, 400 less 90, while its own width is 70. Only in
    // this state can the test tell which of the two is written.
    ASSERT_EQ(v->GetStretchedColumn(), 2);
    v->SetRowHeight(25, 0, 0);
    v->ShowHeaders(true, false);
    v->ShowVerticalScrollBars(true, true);
    v->SetSortable(false);
    v->SetSelectionMode(1);
    v->SetRowsMovable(false);
    // The prefix "<>" is part of the stored name and also decides the scope, which is read back
    // below as interprocess.
    v->SetRowStyleVariable(VGridView::kRowStyle, Text(u"<>styles"));
    v->SetRowStyleVariable(VGridView::kRowTextColor, Text(u"colours"));
    v->SetLockedColumns(1);
    v->SetGridLines(false, true);
    v->SetLineColors(0x123456, -1);
    const Bytes bytes = Streamed(*v);

    // At 150 wide the view is narrower than the 160 its columns need, so nothing is stretched and
    // the widths read back are the columns' own.
    VGridView* back = Make(0, 150);
    ASSERT_EQ(Unstream(*back, bytes), 0);
    ASSERT_EQ(back->GetColumnCount(), 2);
    EXPECT_EQ(back->GetColumn(1)->GetName(), u"Names");
    EXPECT_EQ(back->GetColumnWidth(1, false), 90);
    EXPECT_EQ(back->GetColumnWidth(2, false), 70) << "written with its own width, not the stretched one";
    EXPECT_EQ(back->GetHeader(2)->GetTitle(), u"Second");
    EXPECT_EQ(back->GetHeader(2)->GetColumn(), back->GetColumn(2));
    ASSERT_NE(back->GetColumn(2)->GetVarData(), nullptr);
    EXPECT_EQ(back->GetDefaultRowHeight(), 25);
    EXPECT_TRUE(back->ColumnHeadersVisible());
    EXPECT_FALSE(back->LastRowShowsHorizontalBars());
    EXPECT_TRUE(back->LastColumnShowsVerticalBars());
    EXPECT_FALSE(back->IsSortable());
    EXPECT_EQ(back->GetSelectionMode(), 1);
    EXPECT_FALSE(back->AreRowsMovable());
    VText name;
    back->GetRowStyleVariable(VGridView::kRowStyle, name);
    EXPECT_EQ(UnitsOf(name), u"<>styles");
    EXPECT_EQ(back->GetRowStyleVariableKind(VGridView::kRowStyle), kGridScopeInterprocess);
    back->GetRowStyleVariable(VGridView::kRowTextColor, name);
    EXPECT_EQ(UnitsOf(name), u"colours");
    // This style was never set, so its kind must still be the one for no variable.
    EXPECT_EQ(back->GetRowStyleVariableKind(VGridView::kRowBackground), kGridScopeNotGiven);
    EXPECT_EQ(back->GetLockedColumns(), 1);
    EXPECT_FALSE(back->ShowsHorizontalLines());
    EXPECT_TRUE(back->ShowsVerticalLines());
    EXPECT_EQ(back->GetHorizontalLineColor(), 0x123456);
    EXPECT_EQ(back->GetVerticalLineColor(), -1);
    EXPECT_EQ(back->ColumnFlags1().size(), 2u);
    // Written again: the same bytes.
    back->SetSize(400, 200, 0);
    EXPECT_EQ(Streamed(*back), bytes);

    // Cut short: the stream's error, and the columns read so far stay usable.
    VGridView* cut = Make(3);
    // The target view has three columns before it reads. Half the stream holds two at most, so the
    // limit below also shows that the old columns do not stay on.
    const Bytes half(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
    EXPECT_NE(Unstream(*cut, half), 0);
    EXPECT_LE(cut->GetColumnCount(), 2);
    for (int32_t c = 1; c <= cut->GetColumnCount(); ++c)
        EXPECT_NE(cut->GetColumn(c), nullptr);
    EXPECT_EQ(cut->ColumnFlags1().size(), size_t(cut->GetColumnCount()));
    // A negative column count is a damaged stream.
    Bytes negative(bytes);
    // The stream begins with the column count in 4 bytes. Filling them with 0xFF gives -1 in
    // either byte order.
    std::memset(negative.data(), 0xFF, 4);
    EXPECT_NE(Unstream(*cut, negative), 0);
    EXPECT_EQ(cut->GetColumnCount(), 0);
}

// A reference is a colon, the number of a string list, a comma and the number of an item, which
// can also come from a variable. Text that does not form a usable reference stays as it is.
TEST_F(GridView, AColonReferenceBecomesAnItemOfAStringList)
{
    formtest::MemoryResources resources;
    resources.AddStringList(1000, { "first", "second", "third" });
    // The numeric variable of a reference, as the program's start gives it.
    ElementListServices& services = TheElementListServices();
    // The services are shared by the whole program, so the previous function is kept and put back
    // at the end of the test.
    const auto saved = services.GetVariable;
    services.GetVariable = [](ConstStringPtr name, uint8_t* kind, double*, int64_t* integer) {
        // The name arrives with its length in the first byte. Only "vItem" is known here, so a
        // reference to any other variable cannot be resolved and its text stays unchanged.
        if (std::string(reinterpret_cast<const char*>(name + 1), name[0]) != "vItem")
            return false;
        *kind = 9;
        *integer = 2;
        return true;
    };
    // Items count from 1, so item 3 is "third". List 0 and item 0 leave the text alone, whereas an
    // item past the end of an existing list, 9 of 3, gives an empty text.
    struct Case {
        std::u16string text, shown;
    } cases[] = {
        { u":1000,3", u"third" },
        { u":1000,<>vItem", u"second" },
        { u":1000,\u25CAvItem", u"second" },
        { u":1000,<>vNone", u":1000,<>vNone" },
        { u":1000,0", u":1000,0" },
        { u":0,3", u":0,3" },
        { u"abc", u"abc" },
        { u":1000", u":1000" },
        { u"", u"" },
        { u":1000,9", u"" },
    };
    for (const Case& c : cases) {
        VText t = Text(c.text);
        VGridView::ResolveTextReference(t);
        // The message narrows each unit to one byte, which can garble a character such as U+25CA
        // in the failure text; the comparison itself uses the full units.
        EXPECT_EQ(UnitsOf(t), c.shown) << std::string(c.text.begin(), c.text.end());
    }
    services.GetVariable = saved;
}

TEST_F(GridView, ColoursOfACellFollowItsStateAndDefaultWhenNegative)
{
    VGridView* v = Make(1);
    VPainter* painter = window->GetPainter();
    // A negative colour asks for the default, which is white behind and black for the text; the
    // call after next shows that any given colour is used unchanged.
    EXPECT_EQ(v->GetCellBackColor(*painter, false, -1), 0xFFFFFF);
    EXPECT_EQ(v->GetCellTextColor(*painter, false, -1), 0);
    EXPECT_EQ(v->GetCellBackColor(*painter, false, 0x102030), 0x102030);
    const uint32_t highlight = painter->MapColorCode(30), highlightText = painter->MapColorCode(28);
    // The painter's colours have red in the lowest byte, the view's have it in the highest of
    // three. The swap turns 0x302010 into 0x102030.
    auto rgb = [](uint32_t ref) { return int32_t(((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF)); };
    // For a selected cell the highlight wins, although the cell has a colour of its own.
    EXPECT_EQ(v->GetCellBackColor(*painter, true, 0x102030), rgb(highlight));
    EXPECT_EQ(v->GetCellTextColor(*painter, true, 0x102030), rgb(highlightText));
    // Gives back the painter obtained at the start of the test; the checks after this line do not
    // need it.
    window->ReleasePainter();
    EXPECT_EQ(VGridView::DefaultAlignment(kValueReal), 2);
    EXPECT_EQ(VGridView::DefaultAlignment(kValueDate), 2);
    EXPECT_EQ(VGridView::DefaultAlignment(kValueString), 1);
    EXPECT_EQ(VGridView::DefaultAlignment(kValueBoolean), 1);
}

// The chunks of a stored list box in a form: "GRID" (cut after `gridFields` groups:
// 1 the fixed fields, 2 movable rows, 3 the row arrays, 4 the locked columns), then the
// chunks of `columns` columns, as the form editor writes them.
Bytes LayoutForm(int32_t storedCount, int32_t columns, int gridFields, OSType first = kGridChunkTag)
{
    Handle h = TbHandleNew(0);
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
    IFFContext top, form;
    EXPECT_EQ(IFFOpenWrite(s, &top, kIFFSizeUnknown), 0);
    EXPECT_EQ(IFFStartGroup(&top, kIFFForm, kIFFSizeUnknown, MakeOSType('F', 'O', '7', 'Q'), &form), 0);
    IFFBeginChunk(&form, first, kIFFSizeUnknown);
    // Writes a value with exactly the size of its type, so the casts in the calls below decide how
    // many bytes each field takes in the chunk.
    auto put = [&](const auto& v) { IFFWriteBytes(&form, &v, int32_t(sizeof v)); };
    // The count is passed separately from the number of columns really written, so a test can make
    // the two disagree.
    put(storedCount);
    put(int16_t(24));  // row height
    put(int16_t(20));  // second height
    put(uint8_t(1));   // headers
    put(uint8_t(0));   // horizontal bar
    put(uint8_t(1));   // vertical bar
    put(uint8_t(0));   // reserved
    put(uint8_t(0));   // sortable
    put(int16_t(1));   // selection mode
    put(uint8_t(0));   // horizontal lines
    put(uint8_t(1));   // vertical lines
    put(int32_t(0x112233));
    put(int32_t(-1));
    if (gridFields >= 2)
        put(uint8_t(0)); // rows movable
    if (gridFields >= 3) {
        // The three names stand in the order row style, text colour, background. The empty one in
        // the middle means that no variable is set for the text colour.
        IFFWriteUniString(&form, u"<>rowStyles");
        IFFWriteUniString(&form, u"");
        IFFWriteUniString(&form, u"rowBack");
    }
    if (gridFields >= 4)
        put(int32_t(2));
    IFFEndChunk(&form);
    // The parts of a column come before the column itself, and its header font before its header.
    // A reader has to hold on to the parts until the chunk they belong to arrives.
    for (int32_t c = 1; c <= columns; ++c) {
        VGridFont headerFont;
        // Header fonts get the sizes 11, 12 and so on, column fonts 21, 22, so a font that ends up
        // with the wrong owner can be told by its size.
        headerFont.size = int16_t(10 + c);
        headerFont.WriteChunk(&form);
        VGridColumn column(int16_t(60 + c));
        // The number is made from a single digit character, so this works for up to 9 columns.
        VGridHeader header(&column, u"Title " + std::u16string(1, char16_t(u'0' + c)));
        header.WriteChunk(&form);
        VGridFont columnFont;
        columnFont.size = int16_t(20 + c);
        columnFont.WriteChunk(&form);
        VGridFormat format;
        format.trueText = u"yes";
        format.WriteChunk(&form);
        VGridColor colors(0x010101 * c, 0x020202 * c);
        colors.WriteChunk(&form);
        // Only the first column has a binding, which lets a test check that it is not used for the
        // second one too.
        if (c == 1) {
            VGridVarData binding(Text(u"names"), kGridScopeNotGiven);
            binding.WriteChunk(&form);
        }
        column.SetName(u"Column " + std::u16string(1, char16_t(u'0' + c)));
        column.WriteChunk(&form, int16_t(60 + c));
    }
    EXPECT_EQ(IFFEndGroup(&form), 0);
    // Copied up to the stream's end mark, and before the stream is released.
    Bytes all(*s->handle, *s->handle + s->end);
    RTPBStreamRelease(s);
    return all;
}

// Opens the bytes, enters the form group and lets the view read from there. The view's result is
// returned and not checked here, because some tests expect an error.
int32_t ReadLayoutOf(VGridView* v, const Bytes& file)
{
    Handle h = TbHandleNew(int32_t(file.size()));
    std::memcpy(*h, file.data(), file.size());
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
    IFFContext top, form;
    EXPECT_EQ(IFFOpenRead(s, &top, nullptr), 0);
    EXPECT_EQ(IFFGetChunkHeader(&top), int32_t(kIFFForm));
    EXPECT_EQ(IFFEnterGroup(&top, &form), 0);
    const int32_t r = v->ReadLayout(&form);
    RTPBStreamRelease(s);
    return r;
}

// Reads forms built by LayoutForm: a complete one, one without the later field groups, one with
// too high a count and one with a wrong first chunk.
TEST_F(GridView, AStoredListBoxReadsItsGridOptionsAndColumnsWithTheirParts)
{
    VGridView* v = Make(4);
    // The view starts with four columns and the form holds two, so reading has to replace the old
    // columns and not add to them.
    ASSERT_EQ(ReadLayoutOf(v, LayoutForm(2, 2, 4)), 0);
    ASSERT_EQ(v->GetColumnCount(), 2);
    EXPECT_EQ(v->GetDefaultRowHeight(), 24);
    EXPECT_TRUE(v->ColumnHeadersVisible());
    EXPECT_FALSE(v->LastRowShowsHorizontalBars());
    EXPECT_TRUE(v->LastColumnShowsVerticalBars());
    EXPECT_FALSE(v->IsSortable());
    EXPECT_EQ(v->GetSelectionMode(), 1);
    EXPECT_FALSE(v->ShowsHorizontalLines());
    EXPECT_TRUE(v->ShowsVerticalLines());
    EXPECT_EQ(v->GetHorizontalLineColor(), 0x112233);
    EXPECT_FALSE(v->AreRowsMovable());
    EXPECT_EQ(v->GetRowStyleVariableKind(VGridView::kRowStyle), kGridScopeInterprocess);
    // The stored name was empty, so no variable is bound, while the names before and after it are.
    EXPECT_EQ(v->GetRowStyleData(VGridView::kRowTextColor), nullptr);
    VText name;
    v->GetRowStyleVariable(VGridView::kRowBackground, name);
    EXPECT_EQ(UnitsOf(name), u"rowBack");
    EXPECT_EQ(v->GetLockedColumns(), 2);
    EXPECT_EQ(v->ColumnFlags1().size(), 2u);
    for (int32_t c = 1; c <= 2; ++c) {
        SCOPED_TRACE(c);
        VGridColumn* g = v->GetColumn(c);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetName(), u"Column " + std::u16string(1, char16_t(u'0' + c)));
        EXPECT_EQ(v->GetColumnOwnWidth(c), 60 + c);
        ASSERT_NE(g->GetHeader(), nullptr);
        EXPECT_EQ(g->GetHeader()->GetColumn(), g);
        EXPECT_EQ(g->GetHeader()->GetTitle(), u"Title " + std::u16string(1, char16_t(u'0' + c)));
        ASSERT_NE(g->GetHeader()->GetFont(), nullptr);
        EXPECT_EQ(g->GetHeader()->GetFont()->size, 10 + c) << "the font before the header is the header's";
        ASSERT_NE(g->GetFont(), nullptr);
        EXPECT_EQ(g->GetFont()->size, 20 + c) << "the font before the column is the column's";
        ASSERT_NE(g->GetFormat(), nullptr);
        EXPECT_EQ(g->GetFormat()->trueText, u"yes");
        EXPECT_EQ(g->RowColors().evenColor, 0x010101 * c);
        EXPECT_EQ(g->RowColors().oddColor, 0x020202 * c);
    }
    ASSERT_NE(v->GetColumn(1)->GetVarData(), nullptr);
    EXPECT_EQ(v->GetColumn(2)->GetData(), nullptr) << "a binding is used once";

    // A view made only to read the layout: no frame, no owner, no events.
    {
        // Lives on the stack and has no window, so reading must not rely on one being there.
        VGridView reader(nullptr, nullptr);
        ASSERT_EQ(ReadLayoutOf(&reader, LayoutForm(2, 2, 4)), 0);
        EXPECT_EQ(reader.GetColumnCount(), 2);
        EXPECT_EQ(reader.GetColumn(2)->GetName(), u"Column 2");
        EXPECT_EQ(reader.GetOwner(), nullptr);
        EXPECT_EQ(reader.GetEventRecorder(), nullptr);
    }

    // An older grid chunk without the later groups keeps their defaults.
    VGridView* old = Make(0);
    // The chunk ends after the fixed fields. Movable rows, row arrays and locked columns then keep
    // the values of a new view, and the missing groups are no error.
    ASSERT_EQ(ReadLayoutOf(old, LayoutForm(1, 1, 1)), 0);
    EXPECT_TRUE(old->AreRowsMovable());
    EXPECT_EQ(old->GetRowStyleData(VGridView::kRowStyle), nullptr);
    EXPECT_EQ(old->GetLockedColumns(), 0);
    EXPECT_EQ(old->GetColumnCount(), 1);

    // A count larger than the columns stored: an error, and the view has the columns read.
    VGridView* short_ = Make(0);
    // Five columns are announced and two stored: the call reports an error, but the two that were
    // read stay, along with their flags.
    EXPECT_NE(ReadLayoutOf(short_, LayoutForm(5, 2, 4)), 0);
    EXPECT_EQ(short_->GetColumnCount(), 2);
    EXPECT_EQ(short_->ColumnFlags2().size(), 2u);
    for (int32_t c = 1; c <= short_->GetColumnCount(); ++c)
        EXPECT_NE(short_->GetColumn(c), nullptr);
    // The chunk after the object's own is not the grid chunk: a format error.
    VGridView* wrong = Make(0);
    // The form differs from a valid one only in the tag of its first chunk, and the view is left
    // without columns.
    EXPECT_EQ(ReadLayoutOf(wrong, LayoutForm(2, 2, 4, MakeOSType('G', 'R', 'I', 'X'))), kIFFBadFile);
    EXPECT_EQ(wrong->GetColumnCount(), 0);
}

} // namespace
