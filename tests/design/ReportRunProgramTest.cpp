// Report runs in the started program, over records saved by the engine: the exact
// order of the calls into an output that records them, a page break inside a row, a
// run stopped by the output or by the user, and the selection, the process block and
// the saved set given back after every run.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProcessLaunch.h"
#include "app/ProgramMain.h"
#include "data/report/QRDocument.h"
#include "data/report/QROutput.h"
#include "forms/entry/EntryProcess.h"
#include "framework/core/VEngine.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSelections.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Writes each call as a line.
class RecordingOutput : public CQR_Output {
public:
    using CQR_Output::CQR_Output;
    // Only the page calls go on to the base class; opening, closing, rows and cells are just
    // noted. Returning true reports a successful open, so the run goes on to its pages.
    bool Open() override
    {
        Note("Open");
        return true;
    }
    void Close() override { Note("Close"); }
    bool OpenPage() override
    {
        // Noted before the base class runs, so that whatever the base calls back on this object
        // lands after this line in the log.
        Note("OpenPage");
        return CQR_Output::OpenPage();
    }
    void ClosePage() override
    {
        Note("ClosePage");
        CQR_Output::ClosePage();
    }
    void ClearRow() override { Note("ClearRow"); }
    void DrawCell(const VValue* value, CQR_Column* column, int16_t, bool, bool) override
    {
        // The array takes over the values appended to it. The value here is const and stays the
        // caller's, so the array gets a clone, or null when there is no value.
        CGenValueArray one;
        one.Append(value ? value->Clone() : nullptr);
        // A title drawn without a column gets a trailing "?". The expected logs hold none, so a
        // missing column makes the comparison fail.
        Note("Title " + CellText(&one) + (column ? "" : "?"));
    }
    void EndTitleRow() override { Note("EndTitleRow"); }
    void StartRow(int16_t line) override { Note("Row " + std::to_string(line)); }
    void WriteCell(CGenValueArray* values, CQR_Column*, int16_t, bool repeated) override
    {
        // A cell with several results separates them by carriage returns. Turning each into "|"
        // keeps the cell on one log line: the total's sum 8 and count 3 become "8|3".
        std::string text = CellText(values);
        for (char& c : text)
            c = c == '\r' ? '|' : c;
        // The two leading spaces mark a cell's line. The formula test picks cells out of the log
        // by them, so its parsing has to change along with this prefix.
        Note("  " + text + (repeated ? " (repeated)" : ""));
        // Raises the user's interrupt in the middle of a row. With stopAtCell 2 it happens while
        // 1.5, the second cell, is written; the expected log still has that row's EndRow before
        // the page closes.
        if (stopAtCell >= 0 && ++cells == stopAtCell)
            CurrentTaskUser()->interruptRequested = 1;
        // Taken at the first cell only. A value still at -1 after the run means that no cell was
        // written, which differs from a block seen as 0.
        if (blockSeen < 0)
            blockSeen = CurrentTaskUser()->reportBlock[0];
        // The array is handed over with the call, so it is freed here once its text has been
        // taken.
        delete values;
    }
    void EndRow() override { Note("EndRow"); }
    void AddSpace(int32_t points) override { Note("Space " + std::to_string(points)); }
    // Answers true for exactly one question, the one numbered breakAtFit. The count starts at 0
    // and rises, so -1 never matches and the run gets no page break from here.
    bool DoesNotFit(int16_t) override { return ++fits == breakAtFit; }
    // With cancelAfter 2 the first two questions get 0, the third and later ones 1. A negative
    // value never cancels, and the questions are then not counted either.
    int16_t IsCancelled() override { return cancelAfter >= 0 && ++cancels > cancelAfter ? 1 : 0; }
    int32_t Kind() const override { return kQROutputFile; }

    void Note(const std::string& line) { log += line + "\n"; }
    // Gives code outside the class the same text for a value that the log would show; the gateway
    // test uses it to compare results.
    static std::string Shown(const CGenValueArray* values) { return CellText(values); }
    std::string log;
    int32_t breakAtFit = -1, fits = 0;
    int32_t cancelAfter = -1, cancels = 0;
    int32_t stopAtCell = -1, cells = 0;
    int32_t blockSeen = -1;
};

// Stands in for whatever holds the document. It counts change notices, which the run test expects
// at least once per case, and ignores the other two.
struct Owner : CQR_DocumentOwner {
    void DocumentChanged(CQR_Document&) override { ++changed; }
    void DocumentKindChanged(CQR_Document&, int32_t) override {}
    void DocumentRedraw(CQR_Document&) override {}
    int changed = 0;
};

class ReportRunProgramTest : public DatabaseRunFixture {
protected:
    // Table 1 gets the text field A as its field 1 and the real field R as its field 2. Report
    // columns count from 0, so they are columns 0 and 1.
    void MakeTables() { MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "R", kFieldRealValue, 0, 0 } }); }
};

// Records 0 to 2 hold (B, 4), (A, 1.5), (A, 2.5).
void SaveRecords()
{
    const std::pair<char, double> rows[] = { { 'B', 4 }, { 'A', 1.5 }, { 'A', 2.5 } };
    for (const auto& [a, r] : rows) {
        // A length-prefixed string: the first byte is the length, 1, and the second the single
        // character.
        const uint8_t text[] = { 1, uint8_t(a) };
        ASSERT_TRUE(GotoRecord(kRecordNew, 1));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(text)));
        ASSERT_EQ(0, AssignFieldOperand(FieldOperand { 1, 2 }, MakeReal(r)));
        ASSERT_EQ(0, SaveRecord(1, nullptr, false));
        UnloadRecord(1);
    }
    SelectAllRecords(1);
}

// One scripted run. The three numbers are copied into the output's fields of the same names, with
// -1 switching that interruption off; log is the exact text expected.
struct RunCase {
    const char* what;
    int32_t breakAtFit, cancelAfter, stopAtCell;
    std::string log;
};

// At file scope because the child's lambda captures nothing. It has to be filled before the child
// process is started; the parent later checks the reports against the same entries.
std::vector<RunCase> sCases;

// The lines each page starts with. The expected logs insert them once per page, so the page break
// case holds them twice, the second time between ClosePage and the broken row's EndRow.
const char kTitles[] = "OpenPage\nClearRow\nTitle A\nTitle R\nEndTitleRow\n";

TEST_F(ReportRunProgramTest, ARunCallsTheOutputInItsOrderAndGivesTheSelectionBack)
{
    MakeTables();
    sCases = {
        { "the whole run", -1, -1, -1,
          "Open\n" + std::string(kTitles) +
              "Row 1\n  A\n  1.5\nEndRow\n"
              "Row 1\n  A (repeated)\n  2.5\nEndRow\n"
              "Row 2\n  Sub A\n  4\nEndRow\n"
              "Row 1\n  B\n  4\nEndRow\n"
              "Row 2\n  Sub B\n  4\nEndRow\n"
              "Row 3\n  Total\n  8|3\nEndRow\n"
              "ClosePage\nClose\n" },
        // The second detail row does not fit: the page ends before the row does.
        { "a page break", 1, -1, -1,
          "Open\n" + std::string(kTitles) +
              "Row 1\n  A\n  1.5\nEndRow\n"
              "Row 1\n  A (repeated)\n  2.5\nClosePage\n" + std::string(kTitles) + "EndRow\n"
              "Row 2\n  Sub A\n  4\nEndRow\n"
              "Row 1\n  B\n  4\nEndRow\n"
              "Row 2\n  Sub B\n  4\nEndRow\n"
              "Row 3\n  Total\n  8|3\nEndRow\n"
              "ClosePage\nClose\n" },
        // Stopped before the second record's sub-row (the output is asked once after
        // its open): the walk ends there, the page closes and no totals follow.
        { "cancelled by the output", -1, 2, -1,
          "Open\n" + std::string(kTitles) + "Row 1\n  A\n  1.5\nEndRow\nClosePage\nClose\n" },
        { "stopped by the user", -1, -1, 2,
          "Open\n" + std::string(kTitles) + "Row 1\n  A\n  1.5\nEndRow\nClosePage\nClose\n" },
    };
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            for (size_t i = 0; i < sCases.size(); ++i) {
                const RunCase& c = sCases[i];
                // Deliberately neither in record order nor sorted, so a selection that is not
                // restored shows. In group A the expected rows put record 1 (1.5) before record 2
                // (2.5), although the selection lists 2 first.
                SetSelectionRecords(1, { 2, 0, 1 });
                // An arbitrary marker: the run has to clear it while cells are written, where the
                // output reads 0, and put the 7 back at its end.
                CurrentTaskUser()->reportBlock[0] = 7;
                Owner owner;
                CQR_Document d(&owner, 1);
                d.AddFieldColumn(0, "[T]A");
                d.AddFieldColumn(1, "[T]R");
                // Sort entries are column numbers counted from 1, and a negative one sorts
                // downwards. This is column 0 ascending, which also forms the groups A and B that
                // get subtotals.
                d.SetSortList({ 1 });
                // The second A in a group is then passed to the output with its repeated flag set,
                // which the log shows as "A (repeated)".
                d.SetColumnRepeatValues(0, false);
                d.SetLineText(0, 1, "Sub #");
                d.SetLineSubtotals(1, 1, kQRSum);
                d.SetLineText(0, 2, "Total");
                // Two results in one cell: the sum 1.5 + 2.5 + 4 = 8, then the count of 3 records.
                d.SetLineSubtotals(1, 2, kQRSum | kQRCount);
                for (int32_t col = 0; col < 2; ++col)
                    d.SetColumnWidth(col, 80);
                auto output = std::make_unique<RecordingOutput>(&d);
                // The document owns the output after SetOutput, so this plain pointer is good only
                // while d lives. All reports that read it are made before the end of the loop
                // body.
                RecordingOutput* o = output.get();
                o->breakAtFit = c.breakAtFit;
                o->cancelAfter = c.cancelAfter;
                o->stopAtCell = c.stopAtCell;
                d.SetOutput(std::move(output));
                d.Run();
                const std::string n = std::to_string(i);
                testsupport::ChildReport("log" + n, o->log);
                testsupport::ChildReport("selection" + n, SelectionRecords(1));
                testsupport::ChildReport("block" + n, int32_t(CurrentTaskUser()->reportBlock[0]));
                testsupport::ChildReport("block in run" + n, o->blockSeen);
                testsupport::ChildReport("set" + n, FindNamedSelection("_%__QR_SEL__%_") != nullptr);
                testsupport::ChildReport("running" + n, int32_t(d.running));
                testsupport::ChildReport("told" + n, int32_t(owner.changed));
                // The cases share one process, so an interrupt left set by one of them would carry
                // over into whatever runs next.
                CurrentTaskUser()->interruptRequested = 0;
            }
        },
        ProgramLayers());
    for (size_t i = 0; i < sCases.size(); ++i) {
        SCOPED_TRACE(sCases[i].what);
        const std::string n = std::to_string(i);
        EXPECT_EQ(out.Text("log" + n), sCases[i].log);
        EXPECT_EQ(out.Text("selection" + n), "2,0,1") << "the selection comes back in its order";
        EXPECT_EQ(out.Int("block" + n), 7) << "the process block is put back";
        EXPECT_EQ(out.Int("block in run" + n), 0) << "and is clear during the run";
        EXPECT_FALSE(out.Bool("set" + n)) << "the saved set is cleared";
        EXPECT_EQ(out.Int("running" + n), 0);
        EXPECT_GE(out.Int("told" + n), 1);
    }
}

// A run that cannot start sends nothing to the output and leaves everything as it was.
TEST_F(ReportRunProgramTest, ARunThatCannotStartSendsNothing)
{
    MakeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            struct Case {
                const char* what;
                void (*prepare)(CQR_Document& d);
                bool owner;
            };
            // Each case breaks one condition for starting. The document has a single column, so
            // hiding column 0 leaves none visible.
            const Case cases[] = {
                { "no owner", [](CQR_Document&) {}, false },
                { "every column hidden", [](CQR_Document& d) { d.SetColumnHidden(0, true); }, true },
                { "an empty selection", [](CQR_Document&) { SetSelectionRecords(1, {}); }, true },
                { "already running", [](CQR_Document& d) { d.running = 1; }, true },
            };
            std::string told;
            for (const Case& c : cases) {
                // The empty selection case changes the process's selection, so each turn starts
                // again from all records.
                SelectAllRecords(1);
                Owner owner;
                CQR_Document d(c.owner ? &owner : nullptr, 1);
                d.AddFieldColumn(0, "[T]A");
                auto output = std::make_unique<RecordingOutput>(&d);
                RecordingOutput* o = output.get();
                d.SetOutput(std::move(output));
                // Called last before the run, with the column and the output already in place, so
                // the condition it breaks is the only one lacking.
                c.prepare(d);
                d.Run();
                told += std::string(c.what) + ":" + o->log + ";";
            }
            testsupport::ChildReport("told", told);
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("told"), "no owner:;every column hidden:;an empty selection:;already running:;");
}

// A variable name classified by its prefix (a process variable here).
constexpr int32_t kByPrefix = 10;

// An owner whose environment gives the formulas their scale, as an area gives its
// process's variables; it sits in an editor dialog.
struct FormulaOwner : Owner {
    void EnterFormulaEnvironment(CQR_Document&) override
    {
        ++entered;
        // The deepest nesting seen. It stays at 1 only if the document leaves the environment
        // before it enters it again.
        maxDepth = std::max(maxDepth, ++depth);
        // Keeps the highest dialog mode found on entry, so a single entry with the mode still on
        // is enough to make the final value nonzero.
        modeInside = std::max<int32_t>(modeInside, CurrentEntryProcess().dialogMode[0]);
        Scale(10);
    }
    void LeaveFormulaEnvironment(CQR_Document&) override
    {
        --depth;
        Scale(0);
    }
    // A made-up address that only says there is an editor dialog. No object lies behind it, so
    // nothing may read through it.
    saisierec* EditorDialog() const override { return reinterpret_cast<saisierec*>(uintptr_t(0x10)); }
    // Static, so that the test can give the variable its starting value before an owner exists.
    static void Scale(double s)
    {
        VReal v;
        v.FromReal(s);
        gEngine->SetVariable(v, VStr<255>("vScale"), kByPrefix, 0);
    }
    int32_t entered = 0, depth = 0, maxDepth = 0, modeInside = 0;
};

// A formula column takes its values, and is sorted on, in the owner's environment;
// the process's dialog mode is suspended while it runs and back afterwards.
TEST_F(ReportRunProgramTest, FormulasRunInTheOwnersEnvironment)
{
    MakeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            SaveRecords();
            SetSelectionRecords(1, { 2, 0, 1 });
            // Outside the owner's environment the scale is 0, so a value computed there would come
            // out as 0 and not as ten times R.
            FormulaOwner::Scale(0);
            FormulaOwner owner;
            CQR_Document d(&owner, 1);
            d.AddFieldColumn(0, "[T]A");
            d.AddFieldColumn(1, "[T]R");
            testsupport::ChildReport("set", int32_t(d.SetColumnReference(1, "[T]R*vScale")));
            // Column 1 downwards, on the formula's values: 40, 25, 15. With a scale of 0 all keys
            // would be equal, and neither the selection's order (25, 40, 15) nor the record order
            // (40, 15, 25) gives that result.
            d.SetSortList({ -2 });
            for (int32_t col = 0; col < 2; ++col)
                d.SetColumnWidth(col, 80);
            auto output = std::make_unique<RecordingOutput>(&d);
            RecordingOutput* o = output.get();
            d.SetOutput(std::move(output));
            // Puts the process in dialog mode for the run. It is reported afterwards, to show that
            // the run put it back, and only then reset.
            CurrentEntryProcess().dialogMode[0] = 1;
            d.Run();
            testsupport::ChildReport("mode after", int32_t(CurrentEntryProcess().dialogMode[0]));
            CurrentEntryProcess().dialogMode[0] = 0;
            std::string details;
            std::istringstream lines(o->log);
            bool inDetail = false;
            for (std::string line; std::getline(lines, line);) {
                // Keeps just the cells of detail rows: a "Row" line switches the collecting on or
                // off, and titles or page calls do not match. "Row 1", "  B", "  40" gives
                // "B;40;".
                if (line.rfind("Row ", 0) == 0)
                    inDetail = line == "Row 1";
                else if (inDetail && line.rfind("  ", 0) == 0)
                    details += line.substr(2) + ";";
            }
            testsupport::ChildReport("details", details);
            testsupport::ChildReport("entered", owner.entered);
            testsupport::ChildReport("depth", owner.depth);
            testsupport::ChildReport("max depth", owner.maxDepth);
            testsupport::ChildReport("mode inside", owner.modeInside);
            // The caller owns the returned value, hence the unique_ptr. A variable that does not
            // exist is reported as -1, apart from the 0 expected here.
            std::unique_ptr<VValue> scale(gEngine->GetVariableValue(VStr<255>("vScale"), kByPrefix));
            testsupport::ChildReport("scale after", int32_t(scale ? scale->GetReal() : -1));
            std::unique_ptr<VValue> last(gEngine->GetVariableValue(VStr<255>("C1"), kByPrefix));
            testsupport::ChildReport("C1", int32_t(last ? last->GetReal() : -1));
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("set"), 1);
    EXPECT_EQ(out.Text("details"), "B;40;A;25;A;15;") << "values and the sort in the owner's scale";
    EXPECT_GE(out.Int("entered"), 3);
    EXPECT_EQ(out.Int("depth"), 0) << "every environment set up is taken down";
    EXPECT_EQ(out.Int("max depth"), 1) << "set up once however the evaluations nest";
    EXPECT_EQ(out.Int("mode inside"), 0) << "the editor dialog is suspended while a formula runs";
    EXPECT_EQ(out.Int("mode after"), 1);
    EXPECT_EQ(out.Int("scale after"), 0);
    // The last row printed is record 1, so the variable keeps 1.5 * 10 = 15.
    EXPECT_EQ(out.Int("C1"), 15) << "the last value in the formula's variable";
}

// What a report formula needs of the gateway in the started program: formulas
// tokenised and evaluated, process and interprocess variables written and read back.
TEST_F(ReportRunProgramTest, TheGatewayEvaluatesFormulasAndKeepsVariables)
{
    MakeTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            auto set = [](const char* name, const VValue& v) {
                return int32_t(gEngine->SetVariable(v, VStr<255>(name), kByPrefix, 0));
            };
            // A value as a report shows it (the caller's, taken).
            auto show = [](VValue* v) {
                // A null result becomes "none", which is how the test recognises a variable that
                // was never set.
                if (!v)
                    return std::string("none");
                CGenValueArray one;
                one.Append(v);
                return RecordingOutput::Shown(&one);
            };
            auto text = [&](const char* name) {
                return show(gEngine->GetVariableValue(VStr<255>(name), kByPrefix));
            };
            VReal r;
            r.FromReal(2.5);
            VStr<255> word("words");
            testsupport::ChildReport("set real", set("vR", r));
            testsupport::ChildReport("set text", set("vT", word));
            testsupport::ChildReport("set shared", set("<>vS", r));
            // Writing element 2 of a variable that holds a plain real is refused with -50. Reading
            // vR right after it shows that the 2.5 is still there.
            testsupport::ChildReport("element", int32_t(gEngine->SetVariable(r, VStr<255>("vR"), kByPrefix, 2)));
            testsupport::ChildReport("vR", text("vR"));
            testsupport::ChildReport("vT", text("vT"));
            testsupport::ChildReport("<>vS", text("<>vS"));
            testsupport::ChildReport("unknown", text("vNever"));
            auto eval = [&](const char* formula) { return show(gEngine->EvaluateFormula(VStr<255>(formula))); };
            // Uses the variables stored above, so it has to follow them: 2.5 * 4 is shown as "10",
            // without decimals.
            testsupport::ChildReport("sum", eval("vR*4"));
            testsupport::ChildReport("text", eval("vT+\"!\""));
        },
        ProgramLayers());
    struct Case {
        const char* name;
        const char* value;
    };
    // Status numbers are compared as text like the values, so one table serves for both.
    const Case cases[] = {
        { "set real", "0" }, { "set text", "0" }, { "set shared", "0" }, { "element", "-50" },
        { "vR", "2.5" }, { "vT", "words" }, { "<>vS", "2.5" }, { "unknown", "none" },
        { "sum", "10" }, { "text", "words!" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(out.Text(c.name), c.value) << c.name;
}

} // namespace
