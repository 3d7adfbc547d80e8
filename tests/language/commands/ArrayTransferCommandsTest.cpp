// The transfer commands from a method, as the program runs one: the method is typed as
// text, tokenised against the open structure and the program's command words, and run
// in the main process with the command syntax from the resource chain. Arrays written
// into the selection become records that the next run (a new process) reads; the
// selection copied back fills process and interprocess arrays, whose variables keep
// the arrays they had when only read.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "language/code/Tokeniser.h"
#include "language/commands/ArrayTransferCommands.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/FieldArrayTransfers.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "language/runtime/VariableRefs.h"
#include "engine/database/CurrentSelections.h"
#include "toolbox/Resources.h"

#include <map>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// 'SYNT' 0 with the three commands' graphs: a repeated (field; variable) group, the
// same after two numbers, and a repeated (variable; field) group.
std::vector<uint8_t> SyntaxResource()
{
    // The resource starts with a 32-bit number of commands, followed by a table with one 32-bit
    // offset for each, and then the graphs. Numbers are stored with the high byte first.
    std::vector<uint8_t> r;
    auto put16 = [&](int v) {
        r.push_back(uint8_t(v >> 8));
        r.push_back(uint8_t(v));
    };
    // The table has one entry for each number up to this one, so the other two commands must have
    // lower numbers; the offset of a higher one would be written outside the table.
    const uint32_t lines = kCmdSelectionRangeToArrays;
    put16(int(lines >> 16));
    put16(int(lines & 0xFFFF));
    const size_t table = r.size();
    // The table is filled with zeros first because the offsets are known only as the graphs are
    // appended. Commands without a graph here keep 0.
    r.resize(r.size() + lines * 4, 0);
    struct Node {
        uint8_t type;
        uint8_t group;
        int next;
        int afterGroup;
    };
    // Appends one graph and enters its position in the table. Command numbers start at 1, so
    // command n uses the four bytes at (n - 1) * 4. A graph is a 4-byte head with the node count,
    // then 12 bytes for each node.
    auto graph = [&](uint32_t command, std::vector<Node> nodes) {
        const uint32_t offset = uint32_t(r.size());
        for (int i = 0; i < 4; ++i)
            r[table + (command - 1) * 4 + size_t(i)] = uint8_t(offset >> (24 - 8 * i));
        put16(int(nodes.size()));
        put16(0);
        for (const Node& n : nodes) {
            r.push_back(n.type);
            r.push_back(0);
            put16(-1);
            r.push_back(n.type == 11 ? 1 : 0);
            r.push_back(n.group);
            r.push_back(1);
            r.push_back(0);
            put16(n.next);
            put16(n.afterGroup);
        }
    };
    const int unset = 0xAAAA;
    // The next field holds node numbers counted from 1, and -1 ends the graph. In this graph node
    // 1, the field, leads to node 2, the variable, which is the last. The group of 1 on the first
    // node of a pair marks where the repetition begins.
    graph(kCmdSelectionToArrays, { { 17, 1, 2, 0 }, { 11, 0, -1, unset } });
    graph(kCmdArraysToSelection, { { 11, 1, 2, 0 }, { 17, 0, -1, unset } });
    graph(kCmdSelectionRangeToArrays, { { 1, 0, 2, unset }, { 1, 0, 3, unset }, { 17, 1, 4, 0 }, { 11, 0, -1, unset } });
    return r;
}

LanguageValueRecord LongArray(const std::vector<int32_t>& values)
{
    LanguageValueRecord a;
    // Array elements are numbered from 1, so the values of the vector go to index i + 1.
    EXPECT_TRUE(DeclareArray(a, kLvLong, int32_t(values.size()), true, 0, true));
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_TRUE(SetArrayElementAt(a, int32_t(i + 1), -1, MakeLong(values[i])));
    return a;
}

LanguageValueRecord TextArray(const std::vector<std::string>& values)
{
    LanguageValueRecord a;
    EXPECT_TRUE(DeclareArray(a, kLvText, int32_t(values.size()), true, 0, true));
    for (size_t i = 0; i < values.size(); ++i) {
        // The value becomes a Pascal string with its length in one byte, so a value may have at
        // most 255 characters.
        uint8_t s[256] = { uint8_t(values[i].size()) };
        std::memcpy(s + 1, values[i].data(), values[i].size());
        LanguageValueRecord text = MakeTextFromPString(s);
        EXPECT_TRUE(SetArrayElementAt(a, int32_t(i + 1), -1, text));
        ClearValue(text);
    }
    return a;
}

// The elements of an array variable as text ("7,8,9"); "<type n>" for a non-array.
std::string Shown(uint8_t scope, const char* name)
{
    LanguageValueRecord v;
    GetVariable(scope, PString(name), v, 0);
    if (!IsArrayType(v.type))
        return "<type " + std::to_string(v.type) + ">";
    // An empty array gives an empty string, while a variable that is no array gives its type in
    // brackets, so the two cannot be confused in an expected value.
    std::string out;
    for (int32_t k = 1; k <= v.ArrayCount(); ++k) {
        LanguageValueRecord e;
        GetArrayElement(v, k, -1, true, e);
        std::string text;
        if (e.type == kLvLong) {
            text = std::to_string(e.Long());
        } else {
            uint8_t s[256];
            GetValueText(e, s);
            text.assign(reinterpret_cast<const char*>(s + 1), s[0]);
        }
        ClearValue(e);
        out += (k > 1 ? "," : "") + text;
    }
    return out;
}

// Keeps a small syntax file in the test's own folder. SetUp only writes it; RunText opens it for
// each run, so the commands find their graphs in the resource chain.
class ArrayTransferCommandsTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        syntaxPath = (home.path() / "Syntax.RSR").string();
        TbResFileCreateByName(syntaxPath);
        int16_t ref = TbResFileOpenByName(syntaxPath);
        ASSERT_GE(ref, 0);
        std::vector<uint8_t> bytes = SyntaxResource();
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        uint8_t name[] = { 4, 's', 'y', 'n', 't' };
        TbResourceAdd(h, "SYNT"_os, 0, name);
        TbResFileClose(ref);
    }

    // Tokenises the lines in the running program and runs them as one method; its stop
    // code.
    int16_t RunText(const std::vector<std::string>& texts)
    {
        // The file has to be open while the lines are tokenised and run, because the command
        // syntax is looked up in the chain of open resource files.
        int16_t ref = TbResFileOpenByName(syntaxPath, kTbResPermRead);
        EXPECT_GE(ref, 0);
        MethodCodeBuilder method;
        for (const std::string& text : texts) {
            Handle line = NewTokenLine();
            TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
            method.AddLine(line);
        }
        MethodCode code = method.Take(true);
        CurrentLanguageProcess().stopCode = 0;
        CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
        // The stop code is taken out before it is set back to 0, so an expected error does not
        // stay in the process and affect the next run.
        const int16_t stop = CurrentLanguageProcess().stopCode;
        CurrentLanguageProcess().stopCode = 0;
        DisposeMethodCode(&code);
        // The syntax is forgotten before its file closes, so the next run looks it up again in the
        // newly opened file.
        ForgetCommandSyntax();
        TbResFileClose(ref);
        return stop;
    }

    std::string syntaxPath;
};

TEST_F(ArrayTransferCommandsTest, AMethodWritesArraysAsRecordsAndReadsThemBack)
{
    // Field N holds 10 characters. The longest name written below is therefore stored as "a name
    // lon", and the selection gives it back in that form.
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "N", kFieldAlpha, 10, 0 } });
    std::map<std::string, std::string> seen;
    // Starting at -1 makes a run that did not get as far as setting these fail the checks, since 0
    // is the success value.
    int16_t stopWrite = -1, stopRead = -1, stopBad = -1;
    int32_t afterBad = -1;
    bool direct = false;
    Run(
        [&] {
            LanguageValueRecord f = LongArray({ 7, 8, 9 });
            SetProcessVariable(PString("aF"), f);
            LanguageValueRecord n = TextArray({ "ab", "cd", "a name longer than ten" });
            SetInterprocessVariable(PString("aN"), n);
            // The state counter is noted before the write and compared afterwards; if it has not
            // moved, the command did not go through the table's current record.
            const int32_t loads = TableState(1).stateCounter;
            // The literal is split after \xD7 because the a of aN is a hexadecimal digit and would
            // be read as part of the escape. The same holds for bN below.
            stopWrite = RunText({ "ARRAYS TO SELECTION(aF;[T]F;\xD7" "aN;[T]N)" });
            direct = loads == TableState(1).stateCounter;
            // Positions count from 1 and both ends are included, so 2;3 takes the second and third
            // records, 8 and 9.
            stopRead = RunText({ "SELECTION TO ARRAYS([T]F;bF;[T]N;\xD7" "bN)",
                                 "SELECTION RANGE TO ARRAYS(2;3;[T]N;cN;[T]F;cF)",
                                 "SELECTION RANGE TO ARRAYS(3;2;[T]F;dF)" });
            seen["aF"] = Shown(kScopeProcess, "aF");
            seen["aN"] = Shown(kScopeInterprocess, "aN");
            seen["bF"] = Shown(kScopeProcess, "bF");
            seen["bN"] = Shown(kScopeInterprocess, "bN");
            seen["cF"] = Shown(kScopeProcess, "cF");
            seen["cN"] = Shown(kScopeProcess, "cN");
            seen["dF"] = Shown(kScopeProcess, "dF");
            // A number where a field is expected stops the command before it writes.
            LanguageValueRecord more = LongArray({ 1, 2, 3, 4, 5 });
            SetProcessVariable(PString("eF"), more);
            // The array has five elements, so a command that wrote before checking its second pair
            // member would raise the record count above 3.
            stopBad = RunText({ "ARRAYS TO SELECTION(eF;5)" });
            afterBad = CountTableRecords(1);
            // The check below reads the data in another process, so the changes must reach the
            // files and not stay in this process's cache.
            RequestCacheFlush(false);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_EQ(stopWrite, 0);
    EXPECT_TRUE(direct) << "the new records were written from their stored images, none made current";
    EXPECT_EQ(stopRead, 0);
    EXPECT_EQ(seen["aF"], "7,8,9") << "a variable only read keeps its array";
    EXPECT_EQ(seen["aN"], "ab,cd,a name longer than ten");
    EXPECT_EQ(seen["bF"], "7,8,9");
    EXPECT_EQ(seen["bN"], "ab,cd,a name lon") << "the interprocess array receives the field cut to its length";
    EXPECT_EQ(seen["cF"], "8,9");
    EXPECT_EQ(seen["cN"], "cd,a name lon");
    EXPECT_EQ(seen["dF"], "") << "a last position below the first gives an empty array";
    EXPECT_EQ(stopBad, kErrorFieldParameter);
    EXPECT_EQ(afterBad, 3);

    // A new process has none of this one's variables or cached records, so what it reports can
    // only come from the stored database.
    testsupport::ChildOutcome out = RunInNewProcess([&] {
        testsupport::ChildReport("count", CountTableRecords(1));
        std::string values;
        for (int32_t r = 0; r < 3; ++r)
            values += std::to_string(StoredLong(r, -1)) + (r < 2 ? "," : "");
        testsupport::ChildReport("values", values);
    });
    EXPECT_EQ(out.Int("count"), 3);
    EXPECT_EQ(out.Text("values"), "7,8,9");
}

} // namespace
