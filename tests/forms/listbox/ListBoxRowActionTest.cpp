// The row action of a method (906) on a field of the table a list form shows: the
// list's lines scroll to the row, with the star to the top as far as the lines go; no
// row is the line the keys move from; a row that is not there, or a field of another
// table, scrolls nothing. Over a real table of twelve records, four lines shown.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "engine/database/CurrentSelections.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/listbox/ListBoxCommands.h"
#include "forms/services/FormRuntimeServices.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/LanguageProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

const std::vector<UpperLayer> kEntryLayers = { { StartEngineCore, StopEngineCore },
                                               { StartLanguageRuntime, ReleaseLanguageGlobals },
                                               { StartFormRuntime, StopFormRuntime },
                                               { StartRecordEntry, StopRecordEntry } };

class ListBoxRowActionTest : public DatabaseRunFixture {};

saisierec_list* gList = nullptr;

TEST_F(ListBoxRowActionTest, AFieldOfTheListsTableScrollsItsLines)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            for (int32_t i = 0; i < 12; ++i)
                SaveStoredLong(-1, i);
            SelectAllRecords(1);
            saisierec_list list(TableEntryOf(1)->fieldArray);
            list.SetListLines(ListLines { 40, 20, 40, 40 });
            list.SetWindowContentHeight(20 + 4 * 20 + 10);
            gList = &list;
            const auto saved = TheFormRuntimeServices().CurrentEntryForm;
            TheFormRuntimeServices().CurrentEntryForm = [] { return static_cast<VFormContext*>(gList); };
            struct Step {
                const char* what;
                int16_t table;
                int32_t row;      // 0: none given
                bool star;
                int32_t current;  // the line the keys move from before the step
                int32_t first;    // the first line shown after it
            } steps[] = {
                { "the last row to the top, as far as the lines go", 1, 12, true, -1, 8 },
                { "row 1 into view", 1, 1, false, -1, 0 },
                { "row 7 into view: at the bottom", 1, 7, false, -1, 3 },
                { "no row: the current line", 1, 0, false, 10, 7 },
                { "a row that is not there", 1, 99, false, 10, 7 },
                { "the star alone: the current line to the top", 1, 0, true, 5, 5 },
                { "a field of another table", 5, 1, false, 5, 5 },
            };
            std::string failures;
            for (const Step& s : steps) {
                list.currentLine_ = s.current;
                cmdtest::CallBuilder b(kCmdObjectRowAction);
                b.Field(s.table, 1);
                if (s.row != 0)
                    b.Long(s.row);
                if (s.star)
                    b.Star();
                RegisteredCommandBody(kCmdObjectRowAction)(b.Call());
                if (list.FirstShown() != s.first)
                    failures += std::string(s.what) + ": " + std::to_string(list.FirstShown()) + "; ";
            }
            testsupport::ChildReport("failures", failures);
            TheFormRuntimeServices().CurrentEntryForm = saved;
            gList = nullptr;
        },
        kEntryLayers);
    EXPECT_EQ(run.Text("failures"), "");
}

// Without a current form the list-box commands act on nothing and their queries answer
// 0; a reference that is neither the star form nor a variable or field is refused.
TEST_F(ListBoxRowActionTest, WithoutAFormTheCommandsDoNothingAndAnswerZero)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            const auto saved = TheFormRuntimeServices().CurrentEntryForm;
            TheFormRuntimeServices().CurrentEntryForm = []() -> VFormContext* { return nullptr; };
            std::string answers;
            for (int16_t number : { kCmdListBoxRowCount, kCmdListBoxColumnCount, kCmdListBoxGetRowHeight,
                     kCmdListBoxGetColumnWidth }) {
                cmdtest::CallBuilder b(number);
                b.Result(MakeLong(-7));
                b.Star().Text("lb");
                RegisteredCommandBody(number)(b.Call());
                answers += std::to_string(b.ResultValue().type == kLvLong ? b.ResultValue().Long() : -1) + " ";
            }
            cmdtest::CallBuilder insert(kCmdListBoxInsertRow);
            insert.Star().Text("lb").Long(1);
            RegisteredCommandBody(kCmdListBoxInsertRow)(insert.Call());
            testsupport::ChildReport("answers", answers);
            testsupport::ChildReport("error after insert", int64_t(Registers().pendingLanguageError));
            // A number is no reference.
            cmdtest::CallBuilder wrong(kCmdListBoxInsertRow);
            wrong.Long(3).Long(1);
            RegisteredCommandBody(kCmdListBoxInsertRow)(wrong.Call());
            testsupport::ChildReport("error", int64_t(Registers().pendingLanguageError));
            Registers().pendingLanguageError = 0;
            TheFormRuntimeServices().CurrentEntryForm = saved;
        },
        kEntryLayers);
    EXPECT_EQ(run.Text("answers"), "0 0 0 0 ");
    EXPECT_EQ(run.Int("error after insert"), 0);
    EXPECT_EQ(run.Int("error"), 30) << "not a variable";
}

} // namespace
