// What a method's commands do the way a person writing methods meets them: the built
// 7q runs an "On Startup" method typed as text over a structure of two tables and
// tells each result with ALERT on the error stream (one line each when headless).
#include "tests/net/xml/StartupMethodProgram.h"

#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "language/code/Tokeniser.h"
#include "storage/PseudoResources.h"
#include "tests/app/ProgramRun.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;

const std::vector<TypedTable>& TwoTables()
{
    static const std::vector<TypedTable> tables = {
        { "T", { { "F", kFieldLongValue } } },
        { "U", { { "A", kFieldAlpha }, { "N", kFieldLongValue } } },
    };
    return tables;
}

class MethodCommandsProgramTest : public StartupMethodProgramTest {
protected:
    // Table "T" (long "F") and, second, "U": the indexed alpha "A" and the long "N".
    void MakeTwoTables()
    {
        MakeStructure();
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t table = 0, field = 0;
        const uint8_t u[] = { 1, 'U' }, a[] = { 1, 'A' }, n[] = { 1, 'N' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        ASSERT_EQ(2, table);
        ASSERT_EQ(0, CreateField(ref, table, 0, a, kFieldAlpha, 20, kFieldFlagIndexed, &field));
        ASSERT_EQ(0, CreateField(ref, table, 0, n, kFieldLongValue, 0, 0, &field));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // Runs the typed lines (then QUIT 7Q) and answers the error stream.
    std::string RunLines(std::vector<std::string> texts, int* status = nullptr)
    {
        std::vector<Handle> lines = Typed(texts, TwoTables());
        lines.push_back(Line("", kCmdQuit, {}));
        AddStartupMethod(lines);
        programrun::MakeSandbox(home.path());
        programrun::Program program(home.path(), { structure });
        const int code = program.Finish();
        if (status)
            *status = code;
        return program.Errors();
    }
};

// Five records of [U]: A "a" to "e", N 5 to 1.
std::vector<std::string> FiveRecords()
{
    std::vector<std::string> lines;
    const char* names[] = { "a", "b", "c", "d", "e" };
    for (int i = 0; i < 5; ++i) {
        lines.push_back("CREATE RECORD([U])");
        lines.push_back(std::string("[U]A:=\"") + names[i] + "\"");
        lines.push_back("[U]N:=" + std::to_string(5 - i));
        lines.push_back("SAVE RECORD([U])");
    }
    return lines;
}

struct PointerCase {
    const char* name;
    std::vector<std::string> before;
    const char* written;
    const char* pointer;
    std::vector<std::string> after;
    const char* shown;     // the expression ALERT shows
    const char* expected;  // what it shows
};

// Each command on the table that is not the default one, with [U] or [U]F written
// and through a pointer to it: the same records, sets and orders.
TEST_F(MethodCommandsProgramTest, TablesAndFieldsThroughPointersAreTheWrittenOnes)
{
    MakeTwoTables();
    const std::vector<PointerCase> cases = {
        { "all", { "REDUCE SELECTION([U];1)" }, "ALL RECORDS([U])", "ALL RECORDS($t->)", {},
          "String(Records in selection([U]))", "5" },
        { "goto", {}, "GOTO RECORD([U];3)", "GOTO RECORD(Table(2)->;3)", {}, "[U]A", "d" },
        { "selected", { "ALL RECORDS([U])" }, "GOTO SELECTED RECORD([U];2)", "GOTO SELECTED RECORD($t->;2)", {},
          "[U]A", "b" },
        { "reduce", { "ALL RECORDS([U])" }, "REDUCE SELECTION([U];3)", "REDUCE SELECTION(Table(2)->;3)", {},
          "String(Records in selection([U]))", "3" },
        { "set", { "ALL RECORDS([U])", "REDUCE SELECTION([U];2)" }, "CREATE SET([U];\"s\")",
          "CREATE SET($t->;\"s\")", { "ALL RECORDS([U])", "USE SET(\"s\")" },
          "String(Records in selection([U]))", "2" },
        { "query", {}, "QUERY([U];[U]A=\"c\")", "QUERY($t->;Field(2;1)->=\"c\")", {},
          "String(Records in selection([U]))+[U]A", "1c" },
        { "order", { "ALL RECORDS([U])" }, "ORDER BY([U]N;>)", "ORDER BY(Field(2;2)->;>)",
          { "FIRST RECORD([U])" }, "[U]A", "e" },
        { "array", { "ARRAY TEXT(aQ;2)", "aQ{1}:=\"b\"", "aQ{2}:=\"d\"" }, "QUERY WITH ARRAY([U]A;aQ)",
          "QUERY WITH ARRAY($f->;aQ)", {}, "String(Records in selection([U]))", "2" },
        { "index", { "vFound:=-1" }, "FIND IN INDEX([U]A;\"c\";vFound)", "FIND IN INDEX(Field(2;1)->;\"c\";vFound)",
          {}, "String(vFound)", "2" },
    };
    std::vector<std::string> lines = FiveRecords();
    lines.push_back("$t:=Table(2)");
    lines.push_back("$f:=Field(2;1)");
    for (const PointerCase& c : cases) {
        for (const char* form : { c.written, c.pointer }) {
            lines.insert(lines.end(), c.before.begin(), c.before.end());
            lines.push_back(form);
            lines.insert(lines.end(), c.after.begin(), c.after.end());
            lines.push_back(std::string("ALERT(\"") + c.name + (form == c.written ? " written " : " pointer ") +
                            "\"+" + c.shown + ")");
        }
    }
    lines.push_back("ALERT(\"done\")");
    int status = -1;
    const std::string errors = RunLines(lines, &status);
    EXPECT_EQ(0, status) << errors;
    for (const PointerCase& c : cases)
        for (const char* how : { " written ", " pointer " })
            EXPECT_NE(errors.find(std::string(c.name) + how + c.expected), std::string::npos)
                << c.name << how << "\n" << errors;
    EXPECT_NE(errors.find("done"), std::string::npos) << errors;
}

// A nil pointer where the command wants its table stops with error 17, told to the
// method's error handler.
TEST_F(MethodCommandsProgramTest, ANilPointerForATableIsError17)
{
    MakeTwoTables();
    std::vector<Handle> startup = Typed({ "ON ERROR CALL(\"Handler\")", "DECLARE POINTER($p)",
                                          "ALL RECORDS($p->)", "ALERT(\"after\")" },
                                        TwoTables());
    startup.push_back(Line("", kCmdQuit, {}));
    AddMethods({ { "On Startup", startup }, { "Handler", Typed({ "ALERT(\"handler \"+String(Error))" }) } });
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish(60)) << program.Errors();
    const std::string errors = program.Errors();
    EXPECT_NE(errors.find("handler 17"), std::string::npos) << errors;
}

// SORT ARRAY sorts by the first array in the direction of its marker, wherever the
// marker stands, the other array moving in step.
TEST_F(MethodCommandsProgramTest, SortArrayTakesItsDirectionFromAnyMarker)
{
    MakeTwoTables();
    const std::vector<std::pair<const char*, const char*>> cases = {
        { "(aT;aL;<)", "c3b2a1" }, { "(aT;<;aL)", "c3b2a1" }, { "(aT;<)", "cba" },
        { "(aT;aL;>)", "a1b2c3" }, { "(aT;aL)", "a1b2c3" }, { "(aT;>;aL;<)", "c3b2a1" },
    };
    std::vector<std::string> lines;
    for (const auto& [call, expected] : cases) {
        lines.insert(lines.end(), { "ARRAY TEXT(aT;3)", "ARRAY LONG(aL;3)", "aT{1}:=\"b\"", "aL{1}:=2",
                                    "aT{2}:=\"a\"", "aL{2}:=1", "aT{3}:=\"c\"", "aL{3}:=3",
                                    std::string("SORT ARRAY") + call });
        const bool paired = std::string(call).find("aL") != std::string::npos;
        lines.push_back(std::string("ALERT(\"sorted ") + call + " \"+aT{1}+" + (paired ? "String(aL{1})+" : "") +
                        "aT{2}+" + (paired ? "String(aL{2})+" : "") + "aT{3}" + (paired ? "+String(aL{3})" : "") + ")");
    }
    int status = -1;
    const std::string errors = RunLines(lines, &status);
    EXPECT_EQ(0, status) << errors;
    for (const auto& [call, expected] : cases)
        EXPECT_NE(errors.find(std::string("sorted ") + call + " " + expected), std::string::npos) << call << "\n"
                                                                                                 << errors;
}

// A declared variable keeps its type when it is assigned a value of another kind, a
// local as a process variable does.
TEST_F(MethodCommandsProgramTest, DeclaredVariablesKeepTheirTypeLocalOrNot)
{
    MakeTwoTables();
    struct Row {
        const char* declare;  // with @ for the variable, | between lines
        const char* value;
        const char* shown;    // with @
        const char* expected;
    };
    const std::vector<Row> rows = {
        { "DECLARE LONG(@)", "5.7", "String(Type(@))+\" \"+String(@)", "9 6" },
        { "DECLARE INTEGER(@)", "7.2", "String(Type(@))+\" \"+String(@)", "9 7" },
        { "DECLARE REAL(@)", "5", "String(Type(@))+\" \"+String(@)", "1 5" },
        { "DECLARE TEXT(@)", "\"abc\"+\"d\"", "String(Type(@))+\" \"+@", "2 abcd" },
        { "DECLARE STRING(5;@)", "\"abcdefgh\"", "String(Type(@))+\" \"+@", "24 abcde" },
        { "DECLARE DATE(@)", "5", "String(Type(@))", "4" },
        { "DECLARE TIME(@)", "3600", "String(Type(@))+\" \"+String(@)", "11 01:00:00" },
        { "DECLARE BOOLEAN(@)", "5", "String(Type(@))", "6" },
        { "DECLARE POINTER(@)", "5", "String(Type(@))", "23" },
        { "DECLARE LONG8(@)", "\"x\"", "String(Type(@))", "25" },
        // Every variable of the list is declared, not only the first.
        { "DECLARE LONG(@a;@b;@)", "5.7", "String(Type(@))+\" \"+String(@)", "9 6" },
        { "DECLARE LONG(@a;@)", "5.7", "String(Type(@))+\" \"+String(@)", "9 6" },
        // Cleared, it has nothing to keep.
        { "DECLARE LONG(@)|CLEAR VARIABLE(@)", "\"x\"", "String(Type(@))+@", "2x" },
    };
    std::vector<std::string> lines;
    auto with = [](std::string text, const std::string& variable) {
        for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + variable.size()))
            text.replace(at, 1, variable);
        return text;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        for (const std::string& variable : { std::string("$v") + std::to_string(i), std::string("vP") + std::to_string(i) }) {
            const std::string declare = with(rows[i].declare, variable);
            for (size_t from = 0, bar; from != std::string::npos; from = bar == std::string::npos ? bar : bar + 1) {
                bar = declare.find('|', from);
                lines.push_back(declare.substr(from, bar == std::string::npos ? bar : bar - from));
            }
            lines.push_back(variable + ":=" + rows[i].value);
            lines.push_back("ALERT(\"row " + std::to_string(i) + (variable[0] == '$' ? " local " : " process ") +
                            "\"+" + with(rows[i].shown, variable) + ")");
        }
    }
    int status = -1;
    const std::string errors = RunLines(lines, &status);
    EXPECT_EQ(0, status) << errors;
    for (size_t i = 0; i < rows.size(); ++i)
        for (const char* scope : { " local ", " process " })
            EXPECT_NE(errors.find("row " + std::to_string(i) + scope + rows[i].expected), std::string::npos)
                << rows[i].declare << scope << "\n" << errors;
}

// A reading line run event after event keeps up with what the method made of its
// variable in between (cleared, declared a fixed string, given a longer text), and a
// local and an array element are read the same way.
TEST_F(MethodCommandsProgramTest, AVariableReadIntoAgainFollowsWhatItBecameBetweenReads)
{
    MakeTwoTables();
    const std::string doc = (home.path() / "names.xml").string();
    {
        std::ofstream out(doc, std::ios::binary);
        out << "<r><alpha/><beta/><gamma/><delta/></r>";
    }
    int status = -1;
    const std::string errors = RunLines(
        {
            "vRef:=Open document(\"" + doc + "\")",
            "vOut:=\"\"",
            "ARRAY TEXT(aT;2)",
            "vI:=0",
            "While (vI<10)",
            "vI:=vI+1",
            "vK:=SaxNextEvent(vRef)",
            "If ((vI<6) | (vI=10))",
            "SaxGetElement(vRef;vN)",
            "vOut:=vOut+String(Type(vN))+vN+\",\"",
            "End if",
            "If ((vI=6) | (vI=7))",
            "SaxGetElement(vRef;$t)",
            "vOut:=vOut+String(Type($t))+$t+\",\"",
            "End if",
            "If ((vI=8) | (vI=9))",
            "SaxGetElement(vRef;aT{2})",
            "vOut:=vOut+aT{2}+\",\"",
            "End if",
            "If (vI=2)",
            "CLEAR VARIABLE(vN)",
            "End if",
            "If (vI=3)",
            "DECLARE STRING(3;vN)",
            "End if",
            "If (vI=4)",
            "CLEAR VARIABLE(vN)",
            "vN:=\"a longer text than any name here\"",
            "End if",
            "End while",
            "CLOSE DOCUMENT(vRef)",
            "ALERT(\"read \"+vOut)",
        },
        &status);
    EXPECT_EQ(0, status) << errors;
    EXPECT_NE(errors.find("read 2r,2alpha,2alpha,24bet,2beta,2gamma,2gamma,delta,delta,2r,"), std::string::npos)
        << errors;
}

// Headless nobody answers record entry: each command is a form answered Cancel, told
// on the error stream, OK 0, nothing saved, and the program goes on to its end. Query
// by form (QUERY EDITOR with the star) is the input form too.
TEST_F(MethodCommandsProgramTest, RecordEntryWithNobodyAtTheScreenIsCancelled)
{
    MakeTwoTables();
    const std::pair<const char*, const char*> commands[] = {
        { "ADD RECORD([U])", "ADD RECORD" },
        { "MODIFY RECORD([U])", "MODIFY RECORD" },
        { "DISPLAY SELECTION([U])", "DISPLAY SELECTION" },
        { "MODIFY SELECTION([U])", "MODIFY SELECTION" },
        { "QUERY EDITOR([U];*)", "QUERY EDITOR" },
    };
    std::vector<std::string> lines = FiveRecords();
    lines.push_back("ALL RECORDS([U])");
    for (const auto& [line, name] : commands) {
        lines.push_back(line);
        lines.push_back(std::string("ALERT(\"") + line + " OK=\"+String(OK))");
    }
    lines.push_back("ALERT(\"selected \"+String(Records in selection([U])))");
    lines.push_back("ALERT(\"loaded \"+String(Records in table([U])))");
    int status = -1;
    // A form waiting for somebody never ends: the run's guard kills it, and the status
    // says so.
    const std::string errors = RunLines(lines, &status);
    EXPECT_EQ(0, status) << errors;
    size_t at = 0;
    for (const auto& [line, name] : commands) {
        const size_t told = errors.find(std::string(name) + " on [U]: nobody is at the screen", at);
        ASSERT_NE(told, std::string::npos) << line << "\n" << errors;
        at = errors.find(std::string(line) + " OK=0", told);
        ASSERT_NE(at, std::string::npos) << line << "\n" << errors;
    }
    EXPECT_NE(errors.find("selected 5"), std::string::npos) << errors;
    EXPECT_NE(errors.find("loaded 5"), std::string::npos) << errors;

    // The next run finds the records as they were.
    const std::string next = RunLines({ "ALERT(\"stored \"+String(Records in table([U])))" });
    EXPECT_NE(next.find("stored 5"), std::string::npos) << next;
}

// A command the program has no body for (686) tells the method it is not available:
// its error handler runs and OK is 0.
TEST_F(MethodCommandsProgramTest, ACommandWithoutABodySaysSo)
{
    MakeTwoTables();
    std::vector<Handle> startup = Typed({ "ON ERROR CALL(\"Handler\")" }, TwoTables());
    startup.push_back(Line("", 686, {}));
    for (Handle line : Typed({ "ALERT(\"after OK=\"+String(OK))" }))
        startup.push_back(line);
    startup.push_back(Line("", kCmdQuit, {}));
    AddMethods({ { "On Startup", startup }, { "Handler", Typed({ "ALERT(\"handler \"+String(Error))" }) } });
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish(60)) << program.Errors();
    const std::string errors = program.Errors();
    EXPECT_NE(errors.find("handler 1\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("after OK=0"), std::string::npos) << errors;
}

// An XML error under ON ERROR CALL: the handler runs and sees the error's number in
// ERROR, as it does for a language error; the method then goes on.
TEST_F(MethodCommandsProgramTest, AnXmlErrorCallsTheHandlerWithItsNumber)
{
    MakeTwoTables();
    std::vector<Handle> startup =
        Typed({ "ON ERROR CALL(\"Handler\")", "vRoot:=DomParseVariable(\"<a/>\")", "DomCloseDocument(vRoot)",
                "DomCloseDocument(vRoot)", "ALERT(\"after OK=\"+String(OK))" },
              TwoTables());
    startup.push_back(Line("", kCmdQuit, {}));
    AddMethods({ { "On Startup", startup }, { "Handler", Typed({ "ALERT(\"handler \"+String(Error))" }) } });
    programrun::MakeSandbox(home.path());
    programrun::Program program(home.path(), { structure });
    EXPECT_EQ(0, program.Finish(60)) << program.Errors();
    const std::string errors = program.Errors();
    const size_t handled = errors.find("handler 9926\n");
    EXPECT_NE(handled, std::string::npos) << "no document for the second close\n" << errors;
    EXPECT_NE(errors.find("after OK=0", handled == std::string::npos ? 0 : handled), std::string::npos) << errors;
}

} // namespace
