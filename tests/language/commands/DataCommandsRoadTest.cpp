// The data commands the way a user meets them: method text typed in the running
// program, tokenised against its structure and word lists, stored as the structure's
// "On Startup" method and run by the next run of the program (a new process). The
// method declares an array, fills it in a loop, sorts it, makes records from it,
// queries and sorts the table, saves the found records as a set document, writes
// a result into a field and one made of the structure's and the table's counts and
// text functions; the test reads the records and the document back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

class DataCommandsRoadTest : public DatabaseRunFixture {
protected:
    // The lines tokenised by a run of the program, stored as "On Startup".
    void TypeStartupMethod(const std::vector<std::string>& texts)
    {
        std::vector<std::vector<uint8_t>> tokenised;
        Run(
            [&] {
                for (const std::string& text : texts) {
                    Handle line = NewTokenLine();
                    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()),
                                  true);
                    tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                           reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                    TbHandleDispose(line);
                }
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        ASSERT_EQ(tokenised.size(), texts.size());
        StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", tokenised);
    }

    // The next run: its start-up method runs; the records' F values and how the
    // method ended.
    testsupport::ChildOutcome NextRun()
    {
        return RunInNewProcess(
            [&] {
                std::vector<int32_t> values;
                for (int32_t r = 0; r < CountTableRecords(1); ++r) {
                    int32_t f = -1;
                    if (LoadRecordImage(r, 1, false, false, nullptr)) {
                        std::vector<uint8_t> value;
                        GetRecordFieldBytes(TableState(1).image, 1, value);
                        if (value.size() == 4)
                            std::memcpy(&f, value.data(), 4);
                        UnloadRecord(1);
                    }
                    values.push_back(f);
                }
                testsupport::ChildReport("values", values);
            },
            { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    }

    std::vector<uint8_t> FileBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(DataCommandsRoadTest, ATypedMethodFillsSortsQueriesAndSavesASet)
{
    MakeStructure();
    const fs::path document = home.path() / "big.set";
    TypeStartupMethod({
        "ARRAY LONG(aL;0)",
        "vI:=1",
        "While (vI<=5)",
        "APPEND TO ARRAY(aL;(6-vI)*10)",
        "vI:=vI+1",
        "End while",
        "SORT ARRAY(aL;>)",
        "vI:=1",
        "While (vI<=Size of array(aL))",
        "CREATE RECORD([T])",
        "[T]F:=aL{vI}",
        "SAVE RECORD([T])",
        "vI:=vI+1",
        "End while",
        "QUERY BY CRITERIA([T]F;>;20)",
        "ORDER BY([T]F;<)",
        "CREATE SET([T];\"big\")",
        "SAVE SET(\"big\";\"" + document.string() + "\")",
        "[T]F:=[T]F+Records in set(\"big\")+(1000*Size of array(aL))",
        "SAVE RECORD([T])",
        "CREATE RECORD([T])",
        "[T]F:=(Records in table([T])*100)+(Length(Substring(\"abcdef\";2;3))*10)+Count tables",
        "SAVE RECORD([T])",
    });
    testsupport::ChildOutcome out = NextRun();
    // Made in the sorted order; the query's first record after the descending sort
    // (50) took the result.
    // A last record: 5 records, a 3-character substring and 1 table.
    EXPECT_EQ(out.Text("values"), "10,20,30,40,5053,531");
    // The set of records 2, 3 and 4 of five, its current record the first one found.
    const std::vector<uint8_t> expected = {0, 0, 0, 4, 0, 0, 0, 5, 0x1C, 0x00};
    EXPECT_EQ(FileBytes(document), expected);
}

// Criterion lines on an indexed field, as a method gives them: a range narrowed
// within the selection, a greater-than line and a not-equal line, each counted into the record the method makes.
TEST_F(DataCommandsRoadTest, ATypedMethodQueriesAnIndexedField)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed } });
    TypeStartupMethod({
        "vI:=1",
        "While (vI<=5)",
        "CREATE RECORD([T])",
        "[T]F:=vI*10",
        "SAVE RECORD([T])",
        "vI:=vI+1",
        "End while",
        "QUERY BY CRITERIA([T]F;>;10)",
        "QUERY SELECTION BY CRITERIA([T]F;<;40)",
        "vA:=Records in selection([T])",
        "QUERY BY CRITERIA([T]F;>;20)",
        "vB:=Records in selection([T])",
        "QUERY BY CRITERIA([T]F;#;30)",
        "vC:=Records in selection([T])",
        "CREATE RECORD([T])",
        "[T]F:=(vA*100)+(vB*10)+vC",
        "SAVE RECORD([T])",
    });
    testsupport::ChildOutcome out = NextRun();
    EXPECT_EQ(out.Text("values"), "10,20,30,40,50,234");
}

// Pointers, a two-dimensional array, a sort on two keys, a process variable, a named
// selection and record numbers moved into a set, typed as text and run by the next
// run; each leaves its result in a record.
TEST_F(DataCommandsRoadTest, ATypedMethodUsesPointersRowsKeysNamedSelectionsAndRecordNumbers)
{
    MakeStructure();
    TypeStartupMethod({
        "ARRAY LONG(a2;2;2)",
        "a2{2}{2}:=4",
        "ARRAY LONG(aK;3)",
        "ARRAY LONG(aV;3)",
        "aK{1}:=2",
        "aK{2}:=1",
        "aK{3}:=2",
        "aV{1}:=10",
        "aV{2}:=30",
        "aV{3}:=20",
        "MULTI SORT ARRAY(aK;>;aV;<)",
        "vP:=Get pointer(\"aV{1}\")",
        "SET PROCESS VARIABLE(Current process;vS;vP->+a2{2}{2})",
        "CREATE RECORD([T])",
        "[T]F:=vS",
        "SAVE RECORD([T])",
        "CREATE RECORD([T])",
        "[T]F:=(aV{2}*10)+aV{3}",
        "SAVE RECORD([T])",
        "CREATE RECORD([T])",
        "vQ:=Field(1;1)",
        "vQ->:=Table(Table(1))*7",
        "SAVE RECORD([T])",
        "ALL RECORDS([T])",
        "ORDER BY([T]F;<)",
        "COPY NAMED SELECTION([T];\"down\")",
        "ALL RECORDS([T])",
        "USE NAMED SELECTION(\"down\")",
        "SELECTION TO RECORD NUMBERS([T];aR)",
        "RECORD NUMBERS TO SET([T];aR;\"all\")",
        "CREATE RECORD([T])",
        "[T]F:=(aR{1}*100)+(aR{2}*10)+aR{3}+(1000*Records in set(\"all\"))",
        "SAVE RECORD([T])",
    });
    testsupport::ChildOutcome out = NextRun();
    // 30 + 4 through the pointer; 20 and 10 after the 30 the sort put first; 1 x 7
    // through a field pointer; the records in descending order 1, 0, 2, three of them.
    EXPECT_EQ(out.Text("values"), "34,210,7,3102");
}

// The table's sequence numbers, taken by a typed start-up method in two runs: a number
// taken twice for one record is the same, a record saved without taking one still
// counts, and the next run goes on from the counter the data file kept.
TEST_F(DataCommandsRoadTest, SequenceNumbersGoOnInTheNextRun)
{
    MakeStructure();
    TypeStartupMethod({
        "CREATE RECORD([T])",
        "[T]F:=(Sequence number([T])*10)+Sequence number([T])",
        "SAVE RECORD([T])",
        "CREATE RECORD([T])",
        "SAVE RECORD([T])",
        "CREATE RECORD([T])",
        "[T]F:=Sequence number([T])",
        "SAVE RECORD([T])",
    });
    EXPECT_EQ(NextRun().Text("values"), "11,0,3");
    EXPECT_EQ(NextRun().Text("values"), "11,0,3,44,0,6");
}

// The states a start of the program leaves to a method: a process without list entries
// or a long of its own, a table whose state flags are clear, a data file whose
// segments are not flagged, no event handler, a visible table and a field without a
// choice list.
TEST_F(DataCommandsRoadTest, AStartedProgramAnswersItsProcessAndTableStates)
{
    MakeStructure();
    TypeStartupMethod({
        "vA:=-1",
        "GET PROCESS LIST ENTRY(1;vA;vB;vC)",
        "GET TABLE PROPERTIES([T];vV)",
        "vN:=\"x\"",
        "GET FIELD ENTRY PROPERTIES([T]F;vN)",
        "CREATE RECORD([T])",
        "[T]F:=(vA*1000)+(Process long value*100)+(Length(Event handler method)*10)",
        "If (First table flag([T]) | Second table flag([T]) | Third table flag([T]) | Data segment flagged | vV | (vN#\"\"))",
        "[T]F:=[T]F+1",
        "End if",
        "SAVE RECORD([T])",
    });
    EXPECT_EQ(NextRun().Text("values"), "-1000");
}

} // namespace

namespace {

// Every comparison and conjunction a criterion line is typed with: ">=" and "<=" as
// one operator each, "&" and "|" between lines, "*" holding the lines for the next
// command, "#" as not-equal. Each count goes into one digit of the record made.
TEST_F(DataCommandsRoadTest, TypedCriterionLinesTakeEveryComparisonAndConjunction)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed } });
    TypeStartupMethod({
        "vI:=1",
        "While (vI<=5)",
        "CREATE RECORD([T])",
        "[T]F:=vI*10",
        "SAVE RECORD([T])",
        "vI:=vI+1",
        "End while",
        "QUERY BY CRITERIA([T]F;>=;20)",
        "vA:=Records in selection([T])",
        "QUERY BY CRITERIA([T]F;<=;20)",
        "vB:=Records in selection([T])",
        "QUERY BY CRITERIA([T]F;>;10;&;[T]F;<;40)",
        "vC:=Records in selection([T])",
        "QUERY BY CRITERIA([T]F;=;10;|;[T]F;=;50)",
        "vD:=Records in selection([T])",
        "QUERY BY CRITERIA([T]F;>=;20;*)",
        "QUERY BY CRITERIA([T];&;[T]F;#;30)",
        "vE:=Records in selection([T])",
        "QUERY SELECTION BY CRITERIA([T]F;<;50;|;[T]F;=;10)",
        "vG:=Records in selection([T])",
        "CREATE RECORD([T])",
        "[T]F:=(vA*100000)+(vB*10000)+(vC*1000)+(vD*100)+(vE*10)+vG",
        "SAVE RECORD([T])",
    });
    testsupport::ChildOutcome out = NextRun();
    EXPECT_EQ(out.Text("values"), "10,20,30,40,50,422232");
}

// Criteria and formulas written in the line, as a start-up method gives them: a
// comparison with an expression as its value, lines held by the star and joined,
// a query within the selection, a formula, and a sort by a formula and a field.
TEST_F(DataCommandsRoadTest, TypedQueriesAndSortsTakeCriteriaAndFormulasFromTheLine)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed } });
    TypeStartupMethod({
        "vI:=1",
        "While (vI<=5)",
        "CREATE RECORD([T])",
        "[T]F:=vI*10",
        "SAVE RECORD([T])",
        "vI:=vI+1",
        "End while",
        "vL:=2",
        "QUERY([T];[T]F>(vL*5))",
        "vA:=Records in selection([T])",
        "QUERY([T];[T]F>=20;*)",
        "QUERY([T];&;[T]F#30)",
        "vB:=Records in selection([T])",
        "QUERY SELECTION([T];[T]F<50;|;[T]F=10)",
        "vC:=Records in selection([T])",
        "QUERY BY FORMULA([T];Mod([T]F;20)=0)",
        "vD:=Records in selection([T])",
        "ALL RECORDS([T])",
        "ORDER BY FORMULA([T];Int([T]F/20);<;[T]F;>)",
        "vE:=[T]F",
        "CREATE RECORD([T])",
        "[T]F:=(vA*10000)+(vB*1000)+(vC*100)+(vD*10)+(vE/10)",
        "SAVE RECORD([T])",
    });
    testsupport::ChildOutcome out = NextRun();
    EXPECT_EQ(out.Text("values"), "10,20,30,40,50,43224");
}

} // namespace
