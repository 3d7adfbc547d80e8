// The selection sorts by field and order pairs (the whole selection, a range of
// positions, an unusable parameter), shortcuts as symbolic links named ".lnk", and the
// open-document dialog answering paths into an array and DOCUMENT, each run as typed
// method lines in the program's run on a real structure.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/TypedMethods.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "host/DialogProvider.h"
#include "language/commands/SelectDocumentCommands.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The lines run as one method; a raised error waits for an error method (no dialog).
int16_t RunTyped(const std::vector<std::string>& texts)
{
    CurrentLanguageProcess().handlerInstalled = true;
    return typedmethods::RunTypedLines(texts);
}

// A variable's value as text: a text itself, a number in digits.
std::string Text(const char* name)
{
    // The type is looked at first because a text and a number are read through different helpers.
    const LanguageValueRecord v = typedmethods::ReadVariable(kScopeProcess, name);
    if (v.type == kLvText)
        return typedmethods::VariableText(name);
    // The fallback -1e9 marks a variable that gave no number; no value in these tests comes near
    // it. A number found is shown without its fraction.
    const double n = typedmethods::VariableNumber(name, kScopeProcess, -1e9);
    if (n != -1e9)
        return std::to_string(int64_t(n));
    if (v.type == kLvInteger)
        return std::to_string(v.Integer());
    // An unexpected type is named in the result, so a failed comparison shows what the variable
    // held.
    return "(type " + std::to_string(v.type) + ")";
}

// The selection's values of field 2 (long), in order.
std::string Order()
{
    // Loads each selected record in turn into table 1's image, reads the field and unloads it, so
    // the table's current record does not outlast a call.
    std::string out;
    for (int32_t record : SelectionRecords(1)) {
        // A record that can't be loaded, or whose field is not four bytes long, shows as -1
        // instead of vanishing from the list.
        int32_t n = -1;
        if (LoadRecordImage(record, 1, false, false, nullptr)) {
            std::vector<uint8_t> bytes;
            GetRecordFieldBytes(TableState(1).image, 2, bytes);
            if (bytes.size() == 4)
                std::memcpy(&n, bytes.data(), 4);
            UnloadRecord(1);
        }
        out += (out.empty() ? "" : ",") + std::to_string(n);
    }
    return out;
}

const std::vector<UpperLayer> kLayers = { { StartEngineCore, StopEngineCore },
                                          { StartLanguageRuntime, ReleaseLanguageGlobals } };

class SelectDocumentCommandsTest : public DatabaseRunFixture {};

// The commands run in a child process that only reports named values; the expectations are checked
// here afterwards, against those names.
TEST_F(SelectDocumentCommandsTest, TheSelectionSortsByFieldAndOrderPairs)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "N", kFieldLongValue, 0, 0 } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // Names b a b a c, numbers 1..5.
            const char* names[] = { "b", "a", "b", "a", "c" };
            // N is the record's place in the order of creation, so the numbers Order gives show
            // directly where each record went: b1, a2, b3, a4, c5.
            for (int i = 0; i < 5; ++i)
                RunTyped({ "CREATE RECORD([T])", std::string("[T]Name:=\"") + names[i] + "\"",
                           "[T]N:=" + std::to_string(i + 1), "SAVE RECORD([T])" });
            // The text in what is also the key of the report, so it must be unique and match the
            // expectations below letter for letter. Every case starts with ALL RECORDS, so no sort
            // works on the order left by the one before.
            struct Case {
                const char* what;
                std::vector<std::string> lines;
            } cases[] = {
                { "one level, descending", { "ALL RECORDS([T])", "SORT SELECTION([T]N;<)" } },
                { "two levels", { "ALL RECORDS([T])", "SORT SELECTION([T]Name;>;[T]N;<)" } },
                { "a number for the order", { "ALL RECORDS([T])", "SORT SELECTION([T]Name;0;[T]N;1)" } },
                { "a range of positions", { "ALL RECORDS([T])", "SORT SELECTION RANGE(2;4;[T]N;<)" } },
                { "a range ending before it starts", { "ALL RECORDS([T])", "SORT SELECTION RANGE(4;2;[T]N;<)" } },
                { "a range past the end", { "ALL RECORDS([T])", "SORT SELECTION RANGE(4;99;[T]N;<)" } },
            };
            for (const Case& c : cases) {
                testsupport::ChildReport(std::string(c.what) + " stop", int64_t(RunTyped(c.lines)));
                testsupport::ChildReport(c.what, Order());
            }
            // The stored order is put back first, so that a refused sort can be seen to leave it
            // alone.
            RunTyped({ "ALL RECORDS([T])" });
            testsupport::ChildReport("not a field", int64_t(RunTyped({ "vX:=1", "SORT SELECTION(vX;>)" })));
            testsupport::ChildReport("after refusal", Order());
        },
        kLayers);
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Text("one level, descending"), "5,4,3,2,1");
    // Name a has 2 and 4, b has 1 and 3, c has 5; turning the numbers round within each name gives
    // 4,2 then 3,1 then 5.
    EXPECT_EQ(run.Text("two levels"), "4,2,3,1,5") << "names ascending, numbers descending within a name";
    // Here the names descend and the numbers ascend: c gives 5, b gives 1,3 and a gives 2,4.
    EXPECT_EQ(run.Text("a number for the order"), "5,1,3,2,4") << "0 descending, 1 ascending";
    // Positions 2 to 4 hold 2,3,4 and become 4,3,2; the first and last records stay in place.
    EXPECT_EQ(run.Text("a range of positions"), "1,4,3,2,5");
    // From 4 to 2 there is nothing to sort, so the order is unchanged.
    EXPECT_EQ(run.Text("a range ending before it starts"), "1,2,3,4,5");
    // The end 99 is taken as the last position, 5, so only positions 4 and 5 change places.
    EXPECT_EQ(run.Text("a range past the end"), "1,2,3,5,4");
    for (const char* what : { "one level, descending", "two levels", "a range of positions" })
        EXPECT_EQ(run.Int(std::string(what) + " stop"), 0) << what;
    EXPECT_EQ(run.Int("not a field"), 2) << "a variable is no field to sort by";
    EXPECT_EQ(run.Text("after refusal"), "1,2,3,4,5");
}

TEST_F(SelectDocumentCommandsTest, ShortcutsAreLinksNamedLnkAndOnlyLinksResolve)
{
    // A static can be read in the lambda below, which captures nothing. It is assigned in a
    // statement of its own because a static's initialiser runs only once, and a repeated test
    // needs its new folder.
    static fs::path sHome;
    sHome = home.path();
    MakeStructure();
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before the child starts.
    std::ofstream(home.path() / "target.txt") << "x";
    std::ofstream(home.path() / "other.lnk") << "not a link";
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            const std::string target = (sHome / "target.txt").string(), folder = sHome.string();
            // OK is copied into a variable straight after a command, before the next one can
            // replace it. The names cover both forms: "s" has no extension and must gain one when
            // made and when resolved, while "F.LNK" has it in capitals and must stay as it is.
            RunTyped({ "CREATE SHORTCUT(\"" + target + "\";\"" + (sHome / "s").string() + "\")", "vOk1:=OK",
                       "CREATE SHORTCUT(\"" + folder + "\";\"" + (sHome / "F.LNK").string() + "\")", "vOk2:=OK",
                       "RESOLVE SHORTCUT(\"" + (sHome / "s").string() + "\";vT1)", "vOk3:=OK",
                       "RESOLVE SHORTCUT(\"" + (sHome / "F.LNK").string() + "\";vT2)",
                       "RESOLVE SHORTCUT(\"" + (sHome / "other").string() + "\";vT3)", "vOk4:=OK" });
            for (const char* v : { "vOk1", "vOk2", "vOk3", "vOk4", "vT1", "vT2", "vT3" })
                testsupport::ChildReport(v, Text(v));
        },
        kLayers);
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Text("vOk1"), "1");
    EXPECT_TRUE(fs::is_symlink(home.path() / "s.lnk")) << "\".lnk\" added";
    EXPECT_EQ(run.Text("vOk2"), "1");
    EXPECT_TRUE(fs::is_symlink(home.path() / "F.LNK")) << "no second extension";
    EXPECT_FALSE(fs::exists(home.path() / "F.LNK.lnk"));
    EXPECT_EQ(run.Text("vOk3"), "1");
    EXPECT_EQ(run.Text("vT1"), (home.path() / "target.txt").string());
    // A shortcut to a folder resolves just as one to a file does.
    EXPECT_EQ(run.Text("vT2"), home.path().string());
    EXPECT_EQ(run.Text("vOk4"), "0") << "a file named .lnk that is no link is never read";
    EXPECT_EQ(run.Text("vT3"), "");
}

// Two dialogs are answered from a script, the first with two paths and the second with a cancel.
// The second run uses the same variables, so what the first left in them would show if the cancel
// did not clear it.
TEST_F(SelectDocumentCommandsTest, TheDialogAnswersItsPathsAndCancelLeavesThemEmpty)
{
    static fs::path sHome;
    sHome = home.path();
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogScript().Reset();
            // The answer has to be in the script before the method runs, since the command asks
            // for it while running.
            DialogScript().Push(DialogScriptStep::Open({ (sHome / "a.txt").string(), (sHome / "b.txt").string() }));
            // The array starts with 3 elements and the dialog gives 2 paths, so a count of 2 shows
            // that it is resized to the answer and not just filled.
            RunTyped({ "ARRAY TEXT(aPaths;3)", "vFirst:=Select documents(\"" + sHome.string() +
                                                   "\";\".txt\";\"Pick\";1;aPaths)",
                       "vOk:=OK", "vCount:=Size of array(aPaths)", "vSecond:=aPaths{2}", "vDoc:=Document" });
            for (const char* v : { "vFirst", "vOk", "vCount", "vSecond", "vDoc" })
                testsupport::ChildReport(v, Text(v));
            // The request is reported now, while it is still the last one; the cancelled dialog
            // below makes another.
            const FileDialogRequest& asked = DialogScript().LastFileRequest();
            testsupport::ChildReport("title", asked.title);
            testsupport::ChildReport("start", asked.initialFolder);
            testsupport::ChildReport("multiple", int64_t(asked.multipleSelection));
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::OpenFile));
            // The folder is given as the number 7 this time, and the array still holds two paths,
            // so the count of 0 comes from the cancel.
            RunTyped({ "vFirst:=Select documents(7;\"\";\"\";0;aPaths)", "vOk:=OK", "vCount:=Size of array(aPaths)",
                       "vDoc:=Document" });
            // The prefix keeps these reports apart from those of the first dialog, which use the
            // same variable names.
            for (const char* v : { "vFirst", "vOk", "vCount", "vDoc" })
                testsupport::ChildReport(std::string("cancel ") + v, Text(v));
        },
        kLayers);
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Text("vFirst"), (home.path() / "a.txt").string());
    EXPECT_EQ(run.Text("vOk"), "1");
    EXPECT_EQ(run.Text("vCount"), "2");
    EXPECT_EQ(run.Text("vSecond"), (home.path() / "b.txt").string());
    EXPECT_EQ(run.Text("vDoc"), (home.path() / "a.txt").string());
    EXPECT_EQ(run.Text("title"), "Pick");
    EXPECT_EQ(run.Text("start"), home.path().string());
    EXPECT_EQ(run.Int("multiple"), 1);
    EXPECT_EQ(run.Text("cancel vFirst"), "");
    EXPECT_EQ(run.Text("cancel vOk"), "0");
    EXPECT_EQ(run.Text("cancel vCount"), "0");
    EXPECT_EQ(run.Text("cancel vDoc"), "");
}

// The filter is a run of pairs, a label and its patterns, each ended by a zero byte. Without a
// label the patterns serve as their own, and a bare extension gains "*." whether or not it was
// typed with its period.
TEST(SelectDocumentTypesTest, TheTypesTextBecomesTheDialogsFilter)
{
    struct Case {
        const char* types;
        // The expected filters have zero bytes inside, so they are built with an explicit length.
        // "*.txt" and its zero byte are 6 bytes, twice that is 12; "*.txt;*.pdf" with its zero
        // byte is 12, twice that is 24.
        std::string filter;
    } cases[] = {
        { "", "" },
        { ".txt", std::string("*.txt\0*.txt\0", 12) },
        { ".txt; pdf", std::string("*.txt;*.pdf\0*.txt;*.pdf\0", 24) },
        { "Texts|*.txt", std::string("Texts\0*.txt\0", 12) },
        { ";;", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentFilterFromTypes(c.types), c.filter) << c.types;
    EXPECT_EQ(ShortcutPathOf("a"), "a.lnk");
    // The extension is recognised whatever its case, and the path keeps the spelling it came with.
    EXPECT_EQ(ShortcutPathOf("a.LnK"), "a.LnK");
}

} // namespace
