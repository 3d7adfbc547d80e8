// The index search window's boxes and search on a database the program opened, with
// the program's own texts: the eligible fields and their box lengths, two filled
// boxes matched together through the indexes, no filled box leaving the selection,
// and the user told when nothing was found or no field can be searched.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "forms/entry/IndexSearchWindow.h"
#include "host/DialogProvider.h"
#include "language/runtime/LanguageProcess.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Saves a few records in a database opened for the test and runs the search functions on them
// without showing a window. The boxes come from IndexSearchBoxes, get their text by hand and go to
// SearchIndexBoxes, which changes the table's current selection. Alerts go to the scripted
// dialogs, which are reset between steps so that a check does not see an earlier message.
class IndexSearchWindowTest : public DatabaseRunFixture {};

TEST_F(IndexSearchWindowTest, FilledBoxesAreMatchedTogetherThroughTheIndexes)
{
    // F long, A alpha 40, N long without index, I integer, X text, V alpha invisible.
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed },
                    { "A", kFieldAlpha, 40, kFieldFlagIndexed },
                    { "N", kFieldLongValue, 0, 0 },
                    { "I", kFieldIntegerValue, 0, kFieldFlagIndexed },
                    { "V", kFieldAlpha, 8, uint16_t(kFieldFlagIndexed | kFieldFlagInvisible) } });
    Run(
        [&] {
            struct Rec {
                int32_t f;
                const char* a;
            };
            for (const Rec& r : { Rec { 1, "red" }, Rec { 2, "red" }, Rec { 1, "blue" } }) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                // Alpha values are length-prefixed: one byte for the length and up to 40
                // characters, hence 41 bytes. "red" is stored as 4 bytes.
                uint8_t a[41] = { uint8_t(std::strlen(r.a)) };
                std::memcpy(a + 1, r.a, a[0]);
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &r.f, 4));
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 2, a, a[0] + 1));
                // The fields were written straight into the record's image, so the record is
                // marked as modified here before it is saved.
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            std::vector<IndexSearchBox> boxes = IndexSearchBoxes(1);
            // N is left out because it has no index, and V because it is invisible although it has
            // one.
            ASSERT_EQ(boxes.size(), 3u) << "F, A and I";
            EXPECT_EQ(boxes[0].field, 1);
            EXPECT_EQ(boxes[0].maxChars, 10);
            // A length of 40 would give 41, so the upper limit applies.
            EXPECT_EQ(boxes[1].maxChars, 31) << "alpha length + 1, at most 31";
            EXPECT_EQ(boxes[2].maxChars, 5);
            EXPECT_EQ(IndexSearchBoxesPerPage(22), 10);
            // With 10 boxes to a page, 11 boxes need a second page.
            EXPECT_EQ(IndexSearchPageCount(11, 22), 2);

            DialogScript().Reset();
            // Record 2 is selected beforehand, so an untouched selection can be told from an
            // emptied one.
            SetSelectionRecords(1, { 2 });
            EXPECT_FALSE(SearchIndexBoxes(1, boxes)) << "no filled box";
            EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 2 })) << "the selection as it was";

            boxes[0].text = "1";
            boxes[1].text = "red";
            EXPECT_TRUE(SearchIndexBoxes(1, boxes));
            // Records are numbered from 0. Record 1 is also "red" but has 2 in F, and record 2 has
            // 1 in F but is "blue", so record 0 alone fits both boxes.
            EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 0 })) << "both boxes match";
            EXPECT_EQ(DialogScript().DialogsRun(), 0);

            boxes[0].text = "2";
            boxes[1].text = "blue";
            // Both values exist, but in different records, so nothing matches. The result is still
            // true, because a search was made; false above meant that no box was filled. The
            // selection becomes empty and the user is told.
            EXPECT_TRUE(SearchIndexBoxes(1, boxes));
            EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> {}));
            EXPECT_EQ(DialogScript().LastAlertRequest().text, "No record was found.") << "'STR#' 27 as shipped";
            DialogScript().Reset();
            RequestCacheFlush(false);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
}

TEST_F(IndexSearchWindowTest, ATableWithoutIndexedFieldsIsTold)
{
    // Neither field has the index flag, so there is nothing to offer a box for.
    MakeStructure({ { "N", kFieldLongValue, 0, 0 }, { "X", kFieldTextValue, 0, 0 } });
    Run(
        [&] {
            DialogScript().Reset();
            EXPECT_FALSE(CheckIndexSearchFields(1));
            EXPECT_EQ(DialogScript().LastAlertRequest().text, "This table has no indexed field to search in.");
            DialogScript().Reset();
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
}

} // namespace
