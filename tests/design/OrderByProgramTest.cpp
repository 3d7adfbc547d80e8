// The order-by editor in the started program: the sort asks the shipped dialog "Order
// By", whose buttons, arrows, drags and formula editing act on the table's criteria;
// accepted, the selection is sorted by them; cancelled, nothing is sorted and the edits
// stay with the table.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/SelectionSort.h"
#include "forms/entry/OrderByEditor.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "host/DialogProvider.h"
#include "framework/graphics/VIcon.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

class OrderByProgramTest : public DatabaseRunFixture {
protected:
    // A alpha, F long (indexed), X text; records 0..3 hold (b,2) (c,1) (a,3) (a,4).
    void MakeTables()
    {
        MakeStructure({ { "A", kFieldAlpha, 20, 0 },
                        { "F", kFieldLongValue, 0, kFieldFlagIndexed },
                        { "X", kFieldTextValue, 0, 0 } });
    }
    // Has to be called inside Run, where the database is open. An ASSERT that fails here leaves
    // only this function, and the caller goes on with the records saved so far.
    static void SaveRecords()
    {
        const std::pair<const char*, int32_t> rows[] = { { "b", 2 }, { "c", 1 }, { "a", 3 }, { "a", 4 } };
        for (const auto& [a, f] : rows) {
            // A Pascal string of one character: the length byte 1, then the letter.
            const uint8_t text[] = { 1, uint8_t(a[0]) };
            ASSERT_TRUE(GotoRecord(kRecordNew, 1));
            ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)));
            // The operand is table 1, field 2. The value is handed over as a real although F is a
            // long field, so the assignment has to convert it.
            ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeReal(f)));
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
        }
        // Selects the four records in the order they were saved, 0 to 3.
        SelectAllRecords(1);
    }
};

// One answer to the dialog: the variables the user changed, and the object whose click ends the
// round.
struct Round {
    DialogVariables entered;
    const char* object;
};

TEST_F(OrderByProgramTest, TheDialogsRoundsEditTheCriteriaAndTheSortFollowsThem)
{
    MakeTables();
    // One session with the editor on freshly cleared criteria. The order is compared in every
    // case, rows and directions only in accepted ones.
    struct Case {
        const char* what;
        std::vector<Round> rounds; // then Cancel when the last does not accept
        bool accepted;
        const char* rows;       // tSortedFields as last shown
        const char* directions; // xDirections as last shown
        std::vector<int32_t> order;
    };
    // The orders follow from the records (b,2) (c,1) (a,3) (a,4). A then F, both ascending, gives
    // 2, 3, 0, 1; turning F to descending swaps the two a's to 3, 2, 0, 1. The formula F*-1 yields
    // -2, -1, -3, -4, so ascending it also gives 3, 2, 0, 1. In the drags, "F 2 1" puts field 2
    // before row 1, "S 2 1" moves row 2 up to row 1, and "S 1 -2" drags row 1 off the list.
    const std::vector<Case> cases = {
        { "bOne twice adds the chosen field and then the next",
          { { { { "xFields", "1" } }, "bOne" }, { {}, "bOne" }, { {}, "bOK" } }, true, "[T]A\r[T]F", "AA",
          { 2, 3, 0, 1 } },
        { "the arrow of a row turns its direction",
          { { { { "xFields", "1" } }, "bOne" }, { {}, "bOne" }, { { { "xArrow", "2" } }, "tSortedFields" },
            { {}, "bOK" } },
          true, "[T]A\r[T]F", "AD", { 3, 2, 0, 1 } },
        { "a criterion dragged up, a field dropped before the first",
          { { { { "xFields", "1" } }, "bOne" }, { { { "xDrag", "F 2 1" } }, "tSortedFields" },
            { { { "xDrag", "S 2 1" } }, "tSortedFields" }, { {}, "bOK" } },
          true, "[T]A\r[T]F", "AA", { 2, 3, 0, 1 } },
        { "a field dropped twice is one criterion; dragged off, it is gone",
          { { { { "xDrag", "F 2 0" } }, "tSortedFields" }, { { { "xDrag", "F 2 0" } }, "tSortedFields" },
            { { { "xDrag", "F 1 0" } }, "tSortedFields" }, { { { "xDrag", "S 1 -2" } }, "tSortedFields" },
            { {}, "bOK" } },
          true, "[T]A", "A", { 2, 3, 0, 1 } },
        { "a formula of more than one field is a formula criterion",
          { { {}, "bAdd" }, { {}, "bOK" } }, true, "[T]F*-1", "A", { 3, 2, 0, 1 } },
        { "editing a field criterion into a formula",
          { { { { "xFields", "2" } }, "bOne" }, { { { "xDouble", "1" } }, "tSortedFields" }, { {}, "bOK" } }, true,
          "[T]F*-1", "A", { 3, 2, 0, 1 } },
        { "Sort with no criterion accepts nothing", { { {}, "bOK" } }, false, "", "", { 0, 1, 2, 3 } },
        { "removed and cancelled: nothing sorted",
          { { { { "xFields", "1" } }, "bOne" }, { { { "xSorted", "1" } }, "bRemoveOne" } }, false, "", "",
          { 0, 1, 2, 3 } },
    };
    // The lambda given to Run fills these by reference, one entry per case in each vector, and
    // they are checked after the program has ended.
    bool shipped = false;
    std::vector<std::string> offered, rows, directions, criteria;
    std::vector<bool> sorted;
    std::vector<std::vector<int32_t>> orders;
    Run(
        [&] {
            const uint8_t name[] = { 8, 'O', 'r', 'd', 'e', 'r', ' ', 'B', 'y' };
            shipped = TbResourceGetByName(MakeOSType('F', 'O', '7', 'Q'), name) != nullptr;
            SaveRecords();
            for (const Case& c : cases) {
                // Criteria and formulas stay with the table between sorts, so each case clears
                // them. Selecting all records again restores the order 0, 1, 2, 3 that the
                // unsorted cases expect, and the reset drops answers an earlier case left untaken.
                RemoveAllCriteria(1);
                TableSortFormulas(1).clear();
                SelectAllRecords(1);
                DialogScript().Reset();
                for (const Round& r : c.rounds) {
                    // These two actions open the formula editor from within the round, so its
                    // answer is queued directly after the round that opens it and before the next
                    // "Order By" answer.
                    if (std::string(r.object) == "bAdd"
                        || (std::string(r.object) == "tSortedFields" && r.entered.count("xDouble"))) {
                        DialogScript().Push(DialogScriptStep::Form("Order By", r.entered, r.object));
                        DialogScript().Push(DialogScriptStep::Form("Calc Editor", { { "vFormula", "[T]F*-1" } }, "bOK"));
                    } else {
                        DialogScript().Push(DialogScriptStep::Form("Order By", r.entered, r.object));
                    }
                }
                // OK without a criterion leaves the dialog open, and the removing round does not
                // close it either, so a Cancel has to end these cases.
                if (!c.accepted)
                    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
                sorted.push_back(SortSelection(1, false, true));
                const DialogVariables& shown = DialogScript().LastFormVariables();
                // A "?" stands for a variable the form never had, which keeps it apart from a list
                // that was shown empty.
                offered.push_back(shown.count("tFields") ? shown.at("tFields") : "?");
                rows.push_back(shown.count("tSortedFields") ? shown.at("tSortedFields") : "?");
                directions.push_back(shown.count("xDirections") ? shown.at("xDirections") : "?");
                orders.push_back(SelectionRecords(1));
                criteria.push_back(std::to_string(TableSortCriteria(1).size()));
            }
            RemoveAllCriteria(1);
            DialogScript().Reset();
            RequestCacheFlush(false);
        },
        ProgramLayers());
    EXPECT_TRUE(gOpenSeen);
    EXPECT_TRUE(shipped) << "the form is in the program's resources";
    // The loop below indexes the result vectors by case, so a short run has to stop here.
    ASSERT_EQ(sorted.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(offered[k], "[T]A\r[T]F") << c.what << ": the text field is not offered";
        EXPECT_EQ(sorted[k], c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(rows[k], c.rows) << c.what;
            EXPECT_EQ(directions[k], c.directions) << c.what;
        }
        EXPECT_EQ(orders[k], c.order) << c.what;
    }
    // The last case removed its only criterion before Cancel. A count of 1 here would mean that
    // Cancel had brought it back.
    EXPECT_EQ(criteria.back(), "0") << "removed in the dialog stays removed after Cancel";
}

// The rows' direction icons are shipped colour icons: the ascending one is widest at
// its bottom, the descending one at its top (read from their mask bits).
TEST_F(OrderByProgramTest, TheDirectionIconsAreShippedArrows)
{
    MakeTables();
    std::vector<bool> valid;
    std::vector<std::string> widths;
    Run(
        [&] {
            for (int16_t id : { kAscendingIcon, kDescendingIcon }) {
                Handle h = TbResourceGet(MakeOSType('c', 'i', 'c', 'n'), id);
                // The handle is tested before it is dereferenced, so a missing resource counts as
                // an invalid icon.
                valid.push_back(h != nullptr && IsValidColorIcon(reinterpret_cast<const uint8_t*>(*h),
                                                                 TbHandleGetSize(h)));
                if (!valid.back()) {
                    // An empty entry keeps widths in step with valid, and the header of a bad icon
                    // is not read.
                    widths.push_back("");
                    continue;
                }
                const uint8_t* d = reinterpret_cast<const uint8_t*>(*h);
                // The header's numbers are 16-bit with the high byte first, so bytes 0x00 0x04
                // mean 4. The height is the mask's bottom (bytes 60 and 61) less its top (bytes 56
                // and 57).
                const int rowBytes = (d[54] << 8) | d[55];
                const int height = ((d[60] << 8) | d[61]) - ((d[56] << 8) | d[57]);
                // The widest mask row: above or below the middle.
                int best = 0, at = 0;
                // The set bits of each mask row, which starts at byte 82 + y * rowBytes, are its
                // width. Only a strictly wider row replaces the best one, so the topmost of
                // equally wide rows counts.
                for (int y = 0; y < height; ++y) {
                    int n = 0;
                    for (int b = 0; b < rowBytes; ++b)
                        n += __builtin_popcount(d[82 + y * rowBytes + b]);
                    if (n > best) {
                        best = n;
                        at = y;
                    }
                }
                // With a height of 16, a widest row 12 gives "bottom" and a widest row 3 gives
                // "top".
                widths.push_back(at >= height / 2 ? "bottom" : "top");
            }
        },
        ProgramLayers());
    EXPECT_EQ(valid, (std::vector<bool> { true, true }));
    // The order follows the loop above, ascending icon first.
    EXPECT_EQ(widths, (std::vector<std::string> { "bottom", "top" }));
}

} // namespace
