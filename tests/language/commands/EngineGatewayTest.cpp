// The framework's engine operations as the engine receives them: the selector's sign
// and the fields of the block, recorded; the answer read from the right offsets.
#include "tests/language/commands/CommandHarness.h"

#include "framework/core/VScalars.h"
#include "framework/core/VText.h"
#include "framework/services/GatewayAddressServices.h"
#include "toolbox/Memory.h"

#include <functional>

namespace {

using cmdtest::RecordingDispatcher;

// What the recorded engine answers after recording the block.
std::function<void(int16_t, PluginParamBlock&)> gAnswer;

// Entry point given to CreateEngine in SetUp, so the gateway's calls land here. It returns 0 in
// each case; a test that wants a failure writes an error at kPbError in the block, since that is
// where the gateway looks for it.
int32_t AnsweringEntry(int16_t selector, PluginParamBlock* block)
{
    // Recording comes before answering, so a recorded block shows the fields as they were sent.
    // PopupFieldMenu depends on this: there the engine answers table 3 at the same offset at which
    // table 0 was sent.
    RecordingDispatcher::Entry(selector, block);
    if (gAnswer)
        gAnswer(selector, *block);
    return 0;
}

// The length is taken with strlen, so the text goes in without its terminator and a test cannot
// pass a text that contains a zero byte.
VText Text(const char* s)
{
    VText t;
    t.FromBytes(s, 0, int32_t(std::strlen(s)), kCharSetMac);
    return t;
}

// The buffer is one length byte and at most 255 characters, the longest text a Pascal string can
// hold. An empty text gives a length of 0 and so "".
std::string Plain(const VString& s)
{
    uint8_t p[256];
    s.ToPString(p, 255, kCharSetMac);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

// Replaces the global engine with one whose entry is AnsweringEntry for the length of one test.
// Googletest makes a new fixture object per test, so each test starts with an empty call list and
// its own copy of the address services to put back.
class EngineGatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gAnswer = nullptr;
        // The engine that was there is taken out of the global before a new one is made. TearDown
        // can then destroy the test's engine and put the saved pointer back untouched.
        fSaved = std::exchange(gEngine, nullptr);
        CreateEngine(AnsweringEntry);
    }
    void TearDown() override
    {
        // DestroyEngine takes no argument, so it has to run while gEngine is still the engine of
        // this test. Restoring fSaved first would hand it the wrong one.
        DestroyEngine();
        gEngine = fSaved;
        // Some answers capture locals of the test by reference, and those are gone by now. An
        // answer left in place would be called with dangling references by a later test.
        gAnswer = nullptr;
        // Tests overwrite Register and Retire with lambdas of their own; without this line these
        // would stay in force for whatever runs next in the process.
        gGatewayAddressServices = fAddresses;
    }
    // For tests that expect exactly one call since the list was last cleared. The reference points
    // into recorder.calls, so it must not be used after the next clear.
    const RecordingDispatcher::Call& Only()
    {
        EXPECT_EQ(recorder.calls.size(), 1u);
        return recorder.calls.front();
    }
    RecordingDispatcher recorder;
    VEngine* fSaved = nullptr;
    // Copied when the fixture is constructed, which is before the test body can change the global.
    GatewayAddressServices fAddresses = gGatewayAddressServices;
};

// One expected value in a recorded block: where it starts, how many bytes it takes and what it
// must be once widened to 32 bits.
struct Field {
    int32_t offset;
    int width; // 1, 2 or 4 bytes
    int32_t value;
};

// A width other than 1 or 2 is read as 4 bytes. The width matters because fields lie side by side:
// the flags at 8 and 9 are one byte each, and a 4-byte read at 8 would mix both with what follows.
int32_t Read(const PluginParamBlock& b, const Field& f)
{
    return f.width == 1 ? b.GetByte(f.offset) : f.width == 2 ? b.GetInt16(f.offset) : b.GetInt32(f.offset);
}

// No answer is installed, so the rows look only at what VEngine writes before the call. An
// operation's number normally goes negated; the rows that say "goes positive" are the exceptions.
// Adding an operation means adding a row, with the selector as it is sent, sign included.
TEST_F(EngineGatewayTest, EachOperationSendsItsSelectorAndFields)
{
    struct Row {
        const char* what;
        std::function<void(VEngine&)> run;
        int16_t selector;
        std::vector<Field> fields;
    };
    // Output for the rows that ask for a name. They capture it by reference, so it is declared
    // before the table and outlives it; its content is not checked here.
    VText name;
    // The last bool of the structure queries travels at 284 as 911 for true and 0 for false.
    // Positions go zero-based: GotoSelectedRecord(2, 7, ...) puts 6 at offset 4, and 1 becomes 0.
    // Texts at 10 are Pascal strings, so the byte at 10 is the length: "log" gives 3 and "ab"
    // gives 2.
    const std::vector<Row> rows = {
        { "count tables, custom", [](VEngine& e) { e.CountTables(true); }, -9, { { 284, 4, 911 }, { 272, 4, 0 } } },
        { "count tables", [](VEngine& e) { e.CountTables(false); }, -9, { { 284, 4, 0 } } },
        { "count fields", [](VEngine& e) { e.CountFields(3, true); }, -10, { { 0, 2, 3 }, { 284, 4, 911 } } },
        { "table name", [&](VEngine& e) { e.GetTableName(name, 2, false); }, -11,
          { { 0, 2, 2 }, { 266, 4, 0 }, { 284, 4, 0 } } },
        { "field type", [](VEngine& e) { e.GetFieldType(2, 5, true); }, -12,
          { { 0, 2, 2 }, { 2, 2, 5 }, { 272, 4, 0 }, { 284, 4, 911 } } },
        { "field relation", [](VEngine& e) {
              // Targets for the three results, needed to make the call. With no engine answer
              // there is nothing to check in them.
              int16_t t, f;
              int32_t a;
              e.GetFieldRelation(4, 1, false, &t, &f, &a);
          }, -131, { { 0, 2, 4 }, { 2, 2, 1 }, { 266, 4, 0 } } },
        { "create record", [](VEngine& e) { e.CreateRecord(2); }, -1, { { 0, 2, 2 }, { 8, 1, 0 }, { 9, 1, 0 } } },
        { "save record", [](VEngine& e) { e.SaveRecord(2); }, -2, { { 0, 2, 2 }, { 8, 1, 0 }, { 9, 1, 0 } } },
        { "next record", [](VEngine& e) { e.NextRecord(3, true, false); }, -3, { { 0, 2, 3 }, { 8, 1, 1 }, { 9, 1, 0 } } },
        { "previous record", [](VEngine& e) { e.PreviousRecord(3, false, true); }, -4,
          { { 0, 2, 3 }, { 8, 1, 0 }, { 9, 1, 1 } } },
        { "goto selected record 1 goes as 0", [](VEngine& e) { e.GotoSelectedRecord(1, 1, false, false); }, -5,
          { { 0, 2, 1 }, { 4, 4, 0 } } },
        { "goto selected record 7", [](VEngine& e) { e.GotoSelectedRecord(2, 7, true, true); }, -5,
          { { 0, 2, 2 }, { 4, 4, 6 }, { 8, 1, 1 }, { 9, 1, 1 } } },
        { "records in selection", [](VEngine& e) { e.RecordsInSelection(2); }, -6, { { 0, 2, 2 } } },
        { "order by goes positive", [](VEngine& e) { e.OrderBy(2); }, 13, { { 0, 2, 2 }, { 400, 2, 0 } } },
        { "query", [](VEngine& e) { e.QueryTable(2); }, -14, { { 0, 2, 2 }, { 400, 2, 0 } } },
        { "follow one", [](VEngine& e) { e.FollowRelationsOne(2); }, -43, { { 0, 2, 2 } } },
        { "follow many", [](VEngine& e) { e.FollowRelationsMany(2); }, -44, { { 0, 2, 2 } } },
        { "selected position", [](VEngine& e) { e.SelectedRecordPosition(2); }, -51, { { 0, 2, 2 } } },
        { "current record number", [](VEngine& e) { e.CurrentRecordNumber(2); }, -73, { { 0, 2, 2 } } },
        { "count subrecords", [](VEngine& e) { e.CountSubrecords(2, 4); }, -36, { { 0, 2, 2 }, { 2, 2, 4 } } },
        { "relate selection", [](VEngine& e) { e.RelateSelection(2, 3); }, -412, { { 0, 2, 2 }, { 2, 2, 3 } } },
        { "field sum", [](VEngine& e) { e.FieldSum(2, 1); }, -510, { { 0, 2, 2 }, { 2, 2, 1 }, { 272, 4, 1 } } },
        { "field maximum", [](VEngine& e) { e.FieldMaximum(2, 1); }, -510, { { 272, 4, 3 } } },
        { "field minimum", [](VEngine& e) { e.FieldMinimum(2, 1); }, -510, { { 272, 4, 4 } } },
        { "record locked", [](VEngine& e) { e.IsRecordLocked(5); }, -40, { { 0, 2, 5 } } },
        { "table access", [](VEngine& e) { e.UserCanAccessTable(5, 2); }, -533,
          { { 0, 2, 5 }, { 272, 4, 2 } } },
        { "field value", [](VEngine& e) { delete e.GetFieldValue(2, 3, true); }, -17,
          { { 0, 2, 2 }, { 2, 2, 3 }, { 284, 4, 911 } } },
        { "current process", [](VEngine& e) { e.CurrentProcess(); }, -91, {} },
        { "delay", [](VEngine& e) { e.DelayProcess(30, 4); }, -89, { { 272, 4, 4 }, { 276, 4, 30 } } },
        { "yield now", [](VEngine& e) { e.Yield(0); }, -122, {} },
        { "stack space", [](VEngine& e) { e.CheckStackSpace(12000); }, -255, { { 272, 4, 12000 } } },
        { "design process goes positive", [](VEngine& e) { e.IsNonDesignProcess(); }, 535, { { 272, 4, -1 } } },
        { "default table", [](VEngine& e) { e.GetDefaultTable(); }, -523, {} },
        { "picture to wmf goes positive", [](VEngine& e) { e.PictureToWmf(TbHandleFrom32(0x1234)); }, 254,
          { { 266, 4, 0x1234 }, { 276, 4, kEngineKindWmf } } },
        { "command name", [&](VEngine& e) { e.GetCommandName(name, 53); }, -507, { { 308, 2, 53 }, { 310, 1, 0 } } },
        { "method name", [&](VEngine& e) { e.GetMethodName(name, 7); }, -509, { { 308, 2, 7 } } },
        { "symbol text", [&](VEngine& e) { e.GetSymbolText(12, name); }, -505, { { 272, 4, 12 } } },
        { "named value", [](VEngine& e) { e.SendNamedValue(3, 4, Text("n")); }, -415,
          { { 272, 4, 3 }, { 276, 4, 4 }, { 10, 1, 1 } } },
        { "log file", [](VEngine& e) { e.SetLogFile(Text("log")); }, -142, { { 10, 1, 3 }, { 272, 4, -1 } } },
        { "change log file", [](VEngine& e) { e.ChangeLogFile(Text("log")); }, -152, { { 272, 4, -1 } } },
        { "front window process", [](VEngine& e) { e.ProcessOfFrontWindow(true); }, -90,
          { { 266, 4, 0 }, { 276, 4, 1 } } },
        { "hide tool bar", [](VEngine& e) { e.HideToolbar(); }, -179, { { 272, 4, 0 } } },
        { "show tool bar", [](VEngine& e) { e.ShowToolbar(); }, -179, { { 272, 4, 1 } } },
        { "toggle tool bar", [](VEngine& e) { e.ToggleToolbar(); }, -179, { { 272, 4, 2 } } },
        { "next window kind", [](VEngine& e) { e.SetNextWindowKind(5); }, -357, { { 272, 4, 5 } } },
        { "trap hooks", [](VEngine& e) { e.InstallTrapHooks(); }, -143, {} },
        { "host patches", [](VEngine& e) { e.InstallHostPatches(); }, -148, {} },
        { "notify area", [](VEngine& e) { e.NotifyArea(); }, -65, {} },
        { "shared pointer goes positive", [](VEngine& e) { e.GetSharedPointer(); }, 184, { { 266, 4, 0 } } },
        { "plug-in enabled", [](VEngine& e) { e.IsPluginEnabled(15001); }, -537, { { 0, 2, 15001 } } },
        { "default century goes positive", [](VEngine& e) {
              int32_t a, b;
              e.GetDefaultCentury(&a, &b);
          }, 531, {} },
        { "printer option goes positive", [](VEngine& e) { e.SetPrinterOption(Text("ab")); }, 564, { { 10, 1, 2 } } },
        { "store named selection", [](VEngine& e) { e.StoreNamedSelection(2, Text("s"), true); }, -354,
          { { 0, 2, 2 }, { 9, 1, 1 }, { 10, 1, 1 } } },
        { "store named selection, other entry", [](VEngine& e) { e.StoreNamedSelection(2, Text("s"), false); }, -354,
          { { 9, 1, 0 } } },
        { "use named selection", [](VEngine& e) { e.UseNamedSelection(Text("s")); }, -355, { { 10, 1, 1 } } },
    };
    // The assertion on the call count leaves the whole test when it fails, so the rows after a
    // failing one are not run. The row's name in the trace tells which one it was.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Without this, index 0 below would still be the call of the first row.
        recorder.calls.clear();
        row.run(*gEngine);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].selector, row.selector);
        // Only the listed offsets are compared. A row with an empty list checks the selector and
        // that exactly one call was made, nothing about the block.
        for (const Field& f : row.fields)
            EXPECT_EQ(Read(recorder.calls[0].block, f), f.value) << "offset " << f.offset;
    }
}

// The sign is part of the protocol, so the whole range is walked and not just the exceptions: a
// number added to or lost from the positive set fails here. Example: 13 is listed and goes as 13,
// while 9 is not and goes as -9.
TEST_F(EngineGatewayTest, ThePositiveSelectorsAreExactlyTheListedOnes)
{
    const std::vector<int16_t> positive = { 13,  47,  48,  49,  61,  165, 180, 184, 254, 361, 362, 410, 441,
                                            500, 501, 502, 503, 504, 518, 519, 520, 521, 522, 524, 525, 526,
                                            527, 530, 531, 532, 534, 535, 536, 538, 553, 554, 563, 564 };
    // Numbers are passed to CallSelector unsigned by meaning, as plain operation numbers; the
    // gateway applies the sign. The test checks both the predicate and the selector that really
    // arrives, so the two cannot drift apart.
    for (int16_t s = 1; s <= 593; ++s) {
        const bool listed = std::find(positive.begin(), positive.end(), s) != positive.end();
        EXPECT_EQ(EngineSelectorGoesPositive(s), listed) << s;
        recorder.calls.clear();
        // A new block for each number, so nothing of one call is carried into the next.
        PluginParamBlock block;
        gEngine->CallSelector(s, block);
        ASSERT_EQ(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].selector, listed ? s : int16_t(-s));
    }
}

// The other direction: the engine fills the block and the row checks what the caller gets. Rows
// with an error also put a plausible value in the block where they can, to show that the error
// wins. Field type has 9 at 272 and error 4003, and the caller gets -1.
TEST_F(EngineGatewayTest, AnswersAreReadFromTheirOffsetsAndErrorsGiveTheFailureValue)
{
    // The result is widened to int64_t so that counts, flags, handles and scaled reals share one
    // column. A null answer stands for an engine that sets only the error.
    struct Row {
        const char* what;
        int16_t error;
        std::function<void(PluginParamBlock&)> answer;
        std::function<int64_t(VEngine&)> run;
        int64_t expected;
    };
    // Each answer writes one offset, so reading from another place gives 0 and fails the row. The
    // selected position is stored zero-based: 4 at 272 comes back as 5, and an error as 0, which
    // is no valid position. The sum 41.5 is multiplied by 10 so that its half survives the cast to
    // an integer.
    const std::vector<Row> rows = {
        { "selected position is 272 + 1", 0, [](PluginParamBlock& b) { b.SetInt32(272, 4); },
          [](VEngine& e) { return e.SelectedRecordPosition(1); }, 5 },
        { "selected position on error", 4001, [](PluginParamBlock& b) { b.SetInt32(272, 4); },
          [](VEngine& e) { return e.SelectedRecordPosition(1); }, 0 },
        { "current record at 4", 0, [](PluginParamBlock& b) { b.SetInt32(4, 12); },
          [](VEngine& e) { return e.CurrentRecordNumber(1); }, 12 },
        { "records in selection", 0, [](PluginParamBlock& b) { b.SetInt32(272, 9); },
          [](VEngine& e) { return e.RecordsInSelection(1); }, 9 },
        { "goto selected answers the error", 4002, nullptr,
          [](VEngine& e) { return e.GotoSelectedRecord(1, 3, false, false); }, 4002 },
        { "field type on error", 4003, [](PluginParamBlock& b) { b.SetInt32(272, 9); },
          [](VEngine& e) { return e.GetFieldType(1, 0, false); }, -1 },
        { "indexed from 280", 0, [](PluginParamBlock& b) { b.SetInt32(280, 1); },
          [](VEngine& e) { return e.IsFieldIndexed(1, 1, false) ? 1 : 0; }, 1 },
        { "attribute bit 8 set", 0, [](PluginParamBlock& b) { b.SetInt32(284, 0x100); },
          [](VEngine& e) { return e.FieldAttributeClear8(1, 1, false) ? 1 : 0; }, 0 },
        { "attribute bit 10", 0, [](PluginParamBlock& b) { b.SetInt32(284, 0x400); },
          [](VEngine& e) { return e.FieldAttribute10(1, 1, false) ? 1 : 0; }, 1 },
        { "attribute bit 11 on error", 1, [](PluginParamBlock& b) { b.SetInt32(284, 0x800); },
          [](VEngine& e) { return e.FieldAttribute11(1, 1, false) ? 1 : 0; }, 0 },
        { "visible from 280", 0, [](PluginParamBlock& b) { b.SetInt32(280, 1); },
          [](VEngine& e) { return e.IsTableVisible(1, false) ? 1 : 0; }, 1 },
        { "locked when 272 is 1", 0, [](PluginParamBlock& b) { b.SetInt32(272, 1); },
          [](VEngine& e) { return e.IsRecordLocked(1) ? 1 : 0; }, 1 },
        { "not locked when 272 is 2", 0, [](PluginParamBlock& b) { b.SetInt32(272, 2); },
          [](VEngine& e) { return e.IsRecordLocked(1) ? 1 : 0; }, 0 },
        { "sum from 288", 0, [](PluginParamBlock& b) { b.SetReal(288, 41.5); },
          [](VEngine& e) { return int64_t(e.FieldSum(1, 1) * 10); }, 415 },
        { "non-design when 272 is 2", 0, [](PluginParamBlock& b) { b.SetInt32(272, 2); },
          [](VEngine& e) { return e.IsNonDesignProcess() ? 1 : 0; }, 1 },
        { "default table at 0", 0, [](PluginParamBlock& b) { b.SetInt16(0, 3); },
          [](VEngine& e) { return e.GetDefaultTable(); }, 3 },
        { "print resource file at 284", 0, [](PluginParamBlock& b) { b.SetInt32(284, 8); },
          [](VEngine& e) { return e.GetPrintResourceFile(); }, 8 },
        { "plug-in enabled at 8", 0, [](PluginParamBlock& b) { b.SetByte(8, 1); },
          [](VEngine& e) { return e.IsPluginEnabled(1); }, 1 },
        { "edit picture at 272", 0, [](PluginParamBlock& b) { b.SetInt32(272, 44); },
          [](VEngine& e) { return e.EditPicture(1, 2, Text("p")); }, 44 },
        { "tool bar height at 276", 0, [](PluginParamBlock& b) {
              b.SetInt32(272, 0x101);
              b.SetInt32(276, 28);
          }, [](VEngine& e) {
              // Two outputs are folded into one number so that both are checked: shown and a
              // height of 28 give 1 * 1000 + 28 = 1028, while a height without the flag would give
              // 28.
              bool shown = false;
              int16_t height = 0;
              e.GetToolbarState(&shown, &height);
              return int64_t(shown) * 1000 + height;
          }, 1028 },
        { "shared pointer at 266", 0, [](PluginParamBlock& b) { b.SetInt32(266, 0x55); },
          [](VEngine& e) { return e.GetSharedPointer(); }, 0x55 },
        { "century at 272 and 276", 0, [](PluginParamBlock& b) {
              b.SetInt32(272, 30);
              b.SetInt32(276, 19);
          }, [](VEngine& e) {
              // The order of the outputs shows in the result: 30 and 19 give 3019, and swapped
              // they would give 1930.
              int32_t a = 0, c = 0;
              e.GetDefaultCentury(&a, &c);
              return int64_t(a) * 100 + c;
          }, 3019 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Holds the current row by reference, so it is replaced on every turn and is valid only
        // while the loop runs.
        gAnswer = [&](int16_t, PluginParamBlock& b) {
            // Calling an empty std::function throws, and the rows that only set an error have no
            // answer.
            if (row.answer)
                row.answer(b);
            // Written after the row's answer, so a failing call carries both its value and its
            // error. A success row writes 0 here.
            b.SetInt16(kPbError, row.error);
        };
        EXPECT_EQ(row.run(*gEngine), row.expected);
    }
}

// A failed lookup must not leave the caller's old text in place, since it would pass for a name.
// The engine simulated here knows table 1 with its field 2 and refuses other tables.
TEST_F(EngineGatewayTest, NamesAndReferencesClearOnFailure)
{
    gAnswer = [](int16_t selector, PluginParamBlock& b) {
        const int16_t table = b.GetInt16(kPbTable);
        if (table != 1) {
            b.SetInt16(kPbError, 4001);
            return;
        }
        const uint8_t tableName[] = { 6, 'P', 'e', 'o', 'p', 'l', 'e' };
        const uint8_t fieldName[] = { 4, 'N', 'a', 'm', 'e' };
        // Field 3 is refused through the field query (-12) while the table name query (-11) still
        // succeeds, so the reference fails halfway, after "[People]" could already have been
        // built.
        if (selector == -12 && b.GetInt16(kPbField) != 2) {
            b.SetInt16(kPbError, 4003);
            return;
        }
        // The same offset carries the table's name for -11 and the field's for the other
        // selectors. The two together make "[People]Name".
        b.SetPString(kPbText, selector == -11 ? tableName : fieldName, 247);
    };
    // The old content is there on purpose: an operation that fails without touching its output
    // would show "left over". It is set again before each of the following checks.
    VText out = Text("left over");
    EXPECT_EQ(Plain(gEngine->GetFieldReferenceText(out, 1, 2, false)), "[People]Name");
    out.FromBytes("left over", 0, 9, kCharSetMac);
    EXPECT_EQ(Plain(gEngine->GetFieldReferenceText(out, 1, 3, false)), "") << "no partial reference";
    out.FromBytes("left over", 0, 9, kCharSetMac);
    // Table 2 is unknown, so the engine answers 4001 and the text must come back empty.
    gEngine->GetTableName(out, 2, false);
    EXPECT_EQ(Plain(out), "");
}

// Two places in the block carry names. The command name is put only at 310 and the path only at
// 10, so reading the wrong one finds no text.
TEST_F(EngineGatewayTest, NamesOfNumbersComeFrom310AndTextsFrom10)
{
    gAnswer = [](int16_t selector, PluginParamBlock& b) {
        if (selector == -507)
            b.SetPString(kPbText2, PString("SAVE RECORD"), 80);
        else
            b.SetPString(kPbText, PString("/home/u/7q"), 247);
    };
    VText out;
    gEngine->GetCommandName(out, 53);
    EXPECT_EQ(Plain(out), "SAVE RECORD");
    gEngine->GetProgramPath(out);
    EXPECT_EQ(Plain(out), "/home/u/7q");
    // From here every call fails. The two outputs differ on purpose: a missing symbol gives a null
    // text, a missing folder an empty one that is not required to be null, and callers can tell
    // them apart only if that is kept.
    gAnswer = [](int16_t, PluginParamBlock& b) { b.SetInt16(kPbError, 1); };
    gEngine->GetSymbolText(3, out);
    EXPECT_TRUE(out.IsNull()) << "a symbol not given is null";
    gEngine->GetStructureFolderPath(out);
    EXPECT_EQ(Plain(out), "");
}

// The text of 249 and 250 goes by the id of a block holding it as a Pascal string.
TEST_F(EngineGatewayTest, ConfirmPassesItsTextByAddressAndReads276)
{
    // Static so that the lambdas below can reach it without capturing. It holds the last pointer
    // the gateway registered.
    static void* sLent = nullptr;
    // The id is a fixed 9 that has nothing to do with the pointer. The check of kPbArg1 against 9
    // therefore proves that the id goes into the block and not some part of the address.
    gGatewayAddressServices.Register = [](void* p) {
        sLent = p;
        return uint32_t(9);
    };
    gGatewayAddressServices.Retire = [](uint32_t) {};
    static std::string sSeen;
    // The engine's answer at kPbArg2 is a button number: 1 means yes and 2 means no. Trying both
    // shows that a nonzero answer alone is not taken as consent.
    for (int32_t answer : { 1, 2 }) {
        static int32_t sAnswer;
        sAnswer = answer;
        gAnswer = [](int16_t, PluginParamBlock& b) {
            const uint8_t* p = static_cast<const uint8_t*>(sLent);
            EXPECT_EQ(b.GetInt32(kPbArg1), 9);
            // The text is copied during the call because the lent block need not outlive it. Byte
            // 0 is the length, the characters start at 1.
            sSeen.assign(reinterpret_cast<const char*>(p + 1), p[0]);
            b.SetInt32(kPbArg2, sAnswer);
        };
        EXPECT_EQ(gEngine->Confirm(Text("Sure?")), answer == 1);
        EXPECT_EQ(sSeen, "Sure?");
        EXPECT_EQ(recorder.calls.back().selector, -250);
    }
    // Empty services mean that no id can be had for the text. The gateway must then give up before
    // the call, with the answer no, and the empty call list proves that it did.
    gGatewayAddressServices = GatewayAddressServices {};
    recorder.calls.clear();
    EXPECT_FALSE(gEngine->Confirm(Text("Sure?"))) << "no address can be given: nothing is asked";
    EXPECT_TRUE(recorder.calls.empty());
}

// The caller gives the bare name and gets the table. The engine answers table 2 and field 7, so a
// result of 2 shows which of the two is returned.
TEST_F(EngineGatewayTest, FindFieldInBracketsWrapsTheText)
{
    gAnswer = [](int16_t, PluginParamBlock& b) {
        b.SetInt16(kPbTable, 2);
        b.SetInt16(kPbField, 7);
    };
    EXPECT_EQ(gEngine->FindFieldInBrackets(Text("T"), true), 2);
    const PluginParamBlock& b = Only().block;
    EXPECT_EQ(Only().selector, -50);
    // The length is at 10 and the characters from 11 on. "T" goes out as three characters, the
    // brackets included.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.bytes + 11), b.bytes[10]), "[T]");
    EXPECT_EQ(b.GetInt32(284), 911);
}

// The prefix of a name decides its scope, and it is stripped before sending. "<>x" and the Mac
// lozenge form both go as "x" with the interprocess flag 1, "v" goes as it is with flag 0, and
// "$x" is local: the answer is -1 and the engine is not called.
TEST_F(EngineGatewayTest, VariableNamesAreClassifiedBeforeAnyCall)
{
    struct Row {
        const char* name;
        bool calls;
        const char* sent;
        uint8_t interprocess;
    };
    // 0xD7 is the lozenge in the Mac character set. The cast is needed where char is signed, as
    // the value would otherwise be a narrowing error in the braces; the closing 0 is there because
    // Text measures with strlen.
    const char lozenge[] = { char(0xD7), 'x', 0 };
    for (Row row : { Row { "<>x", true, "x", 1 }, Row { lozenge, true, "x", 1 }, Row { "v", true, "v", 0 },
                     Row { "$x", false, "", 0 } }) {
        SCOPED_TRACE(row.name);
        recorder.calls.clear();
        const int32_t answer = gEngine->VariableExists(Text(row.name), 10);
        ASSERT_EQ(recorder.calls.size(), row.calls ? 1u : 0u);
        if (!row.calls) {
            EXPECT_EQ(answer, -1);
            // With no call recorded there is no block to look at, so the checks below must be
            // skipped.
            continue;
        }
        const PluginParamBlock& b = recorder.calls[0].block;
        EXPECT_EQ(recorder.calls[0].selector, -306);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.bytes + 11), b.bytes[10]), row.sent);
        EXPECT_EQ(b.GetByte(kPbFlag1), row.interprocess);
    }
}

// The formula goes as text to 82, its tokens to 31 with the address of a record.
TEST_F(EngineGatewayTest, EvaluateFormulaTokenisesThenEvaluates)
{
    gGatewayAddressServices.Register = [](void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFF); };
    gGatewayAddressServices.Retire = [](uint32_t) {};
    // The last record registered by the gateway; the engine side writes its result there, as the
    // block carries only an id.
    static Ptr sRecord = nullptr;
    static std::string sText;
    static Handle sTokens = nullptr;
    // One way an evaluation can end. The last two flags separate a failure, which gives a null
    // pointer, from a formula that ran and gave nothing, which gives an empty value object.
    struct Row {
        const char* what;
        bool parses;
        int16_t evalError;
        uint8_t resultType; // 255: nothing
        bool null;          // the answer is null
        bool emptyValue;    // the answer is an empty value
    };
    // The second pass counts the handles: the first one's may make what stays for good.
    for (int pass = 0; pass < 2; ++pass)
    for (Row row : { Row { "a long", true, 0, 9, false, false }, Row { "nothing", true, 0, 255, false, true },
                     Row { "an error", true, -1, 9, true, false }, Row { "no parse", false, 0, 9, true, false } }) {
        SCOPED_TRACE(row.what);
        recorder.calls.clear();
        // A static copy, since the answer below captures nothing and still has to know the row.
        static Row sRow;
        sRow = row;
        gAnswer = [](int16_t selector, PluginParamBlock& b) {
            if (selector == -82) {
                // First step: the text arrives in a handle whose size is its length, so it is read
                // by size and not up to a zero byte. The tokens go back at kPbArg1, where a null
                // handle means that the text did not parse.
                Handle text = b.GetHandle(kPbHandle);
                sText.assign(reinterpret_cast<const char*>(*text), size_t(TbHandleGetSize(text)));
                // Allocated by the engine side but never disposed of in this test: the gateway
                // takes it over and has to free it, which the handle count at the end checks.
                sTokens = sRow.parses ? TbHandleNew(8) : nullptr;
                b.SetHandle(kPbArg1, sTokens);
            } else if (selector == -31) {
                uint8_t* r = reinterpret_cast<uint8_t*>(sRecord);
                // With the preset 255 an engine that writes nothing can be told from one that
                // returns a value. The "nothing" row leaves it and expects an empty value.
                EXPECT_EQ(r[0], 255) << "the type byte is preset";
                if (sRow.resultType != 255) {
                    r[0] = sRow.resultType;
                    const int32_t v = 42;
                    // Record layout for a long: type 9 in byte 0 and the four value bytes from
                    // byte 2. They are copied with memcpy because that place need not be aligned
                    // for an int32_t.
                    std::memcpy(r + 2, &v, 4);
                }
                // The "an error" row has already written a good long by now. The answer must be
                // null all the same, so the error counts more than the record.
                b.SetInt16(kPbError, sRow.evalError);
            }
        };
        gGatewayAddressServices.Register = [](void* p) {
            sRecord = static_cast<Ptr>(p);
            return uint32_t(77);
        };
        // Taken before the evaluation and compared after the result is deleted, so text, tokens
        // and anything the value owned must all be gone by then.
        const uint32_t before = TbHandleCountLive();
        VValue* v = gEngine->EvaluateFormula(Text("[T]F+1"));
        EXPECT_EQ(sText, "[T]F+1") << "the text goes without a terminator";
        ASSERT_GE(recorder.calls.size(), 1u);
        EXPECT_EQ(recorder.calls[0].selector, -82);
        if (row.parses) {
            ASSERT_GE(recorder.calls.size(), 2u);
            EXPECT_EQ(recorder.calls[1].selector, -31);
            // Compares handle values only. The tokens have been freed by this time, so sTokens
            // must not be dereferenced here.
            EXPECT_EQ(recorder.calls[1].block.GetHandle(kPbHandle), sTokens);
            EXPECT_EQ(recorder.calls[1].block.GetInt32(kPbArg1), 77);
        } else {
            // Without tokens the second step, -31, must not be sent.
            EXPECT_EQ(recorder.calls.size(), 1u);
        }
        EXPECT_EQ(v == nullptr, row.null);
        if (v != nullptr) {
            EXPECT_EQ(v->GetKind() == kValueEmpty, row.emptyValue);
            EXPECT_EQ(v->IsNull(), row.emptyValue);
            if (!row.emptyValue) {
                EXPECT_EQ(v->GetLong(), 42);
            }
        }
        delete v;
        if (pass == 1) {
            EXPECT_EQ(TbHandleCountLive(), before) << "tokens and text freed";
        }
    }
}

// No answer is installed, so the block comes back with no error and no tokens. A missing token
// handle alone has to stop the evaluation after the first step.
TEST_F(EngineGatewayTest, EvaluateFormulaWithoutTheTokeniserAnswersNull)
{
    VValue* v = gEngine->EvaluateFormula(Text("1+1"));
    EXPECT_EQ(v, nullptr);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].selector, -82);
}

// The sizes cover an empty text, a short one, the limit itself and one beyond it: 40000 bytes come
// out as 31999. The empty text still gives a real handle, of size 0, not a null one.
TEST_F(EngineGatewayTest, TextHandlesAreCutAt31999Bytes)
{
    for (int32_t n : { 0, 5, 31999, 40000 }) {
        SCOPED_TRACE(n);
        std::string s(size_t(n), 'a');
        VText t;
        t.FromBytes(s.data(), 0, n, kCharSetMac);
        Handle h = VEngine::ValueToTextHandle(t);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(TbHandleGetSize(h), std::min(n, 31999));
        // The handle returned by ValueToTextHandle belongs to the caller.
        TbHandleDispose(h);
    }
}

// The engine expects the text with the wildcard second, so the gateway swaps the two when it
// stands first, and then has to negate the answer. The engine here answers 1 each time: the
// straight call gives 1 and the swapped one -1.
TEST_F(EngineGatewayTest, CompareTextsKeepsItsSignWhicheverSideHoldsTheWildcard)
{
    gGatewayAddressServices.Register = [](void* p) {
        static std::vector<void*> ids;
        ids.push_back(p);
        return uint32_t(ids.size());
    };
    gGatewayAddressServices.Retire = [](uint32_t) {};
    gAnswer = [](int16_t, PluginParamBlock& b) { b.SetInt32(kPbArg1, 1); };
    // Both arrays end with a zero byte that is no part of the text, which is why the lengths 3 and
    // 2 are passed by hand.
    const uint8_t plain[] = "abc";
    const uint8_t pattern[] = "a@";
    const int32_t straight = gEngine->CompareTexts(plain, 3, pattern, 2);
    recorder.calls.clear();
    const int32_t swapped = gEngine->CompareTexts(pattern, 2, plain, 3);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].selector, -60);
    // The swapped call was given lengths 2 and 3, and the block must hold 3 and 2. The lengths
    // have to move together with their texts.
    EXPECT_EQ(recorder.calls[0].block.GetInt32(kPbArg3), 3) << "the text with the wildcard goes second";
    EXPECT_EQ(recorder.calls[0].block.GetInt32(kPbArg4), 2);
    EXPECT_EQ(straight, 1);
    EXPECT_EQ(swapped, -1);
}

} // namespace

namespace {

// Addresses lent to the engine by id (1-based index); the engine side reads them back.
std::vector<void*> gLent;
// Lets a test's engine side follow the ids in a block back to memory. Ids are positions in gLent
// plus one, so 0 is never handed out; registering the same pointer twice gives two ids. Retire
// does nothing, so the list grows until it is cleared, and an id may outlive the memory it names:
// look it up during the call.
void InstallLending()
{
    gLent.clear();
    gGatewayAddressServices.Register = [](void* p) {
        gLent.push_back(p);
        return uint32_t(gLent.size());
    };
    gGatewayAddressServices.Retire = [](uint32_t) {};
}
// An id of 0, a negative one or one beyond the list gives null and not a stray pointer, so a block
// without a lent address can be recognised.
uint8_t* LentAt(int32_t id) { return id >= 1 && size_t(id) <= gLent.size() ? static_cast<uint8_t*>(gLent[size_t(id - 1)]) : nullptr; }
// The "?" for a null pointer keeps a missing address apart from a lent empty string, which gives
// "".
std::string PascalAt(const uint8_t* p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : "?"; }

}  // namespace

// As in the first table, but an operation may make several calls here, and the last one is
// compared. The buffers of the rows are declared outside the table because the lambdas refer to
// them.
TEST_F(EngineGatewayTest, VariableMethodWindowAndEventOperationsSendTheirFields)
{
    InstallLending();
    struct Row {
        const char* what;
        std::function<void(VEngine&)> run;
        int16_t selector;  // of the last call
        std::vector<Field> fields;
    };
    VText out;
    // Large enough for one parameter record; GetVariable takes the caller's buffer and not a value
    // object.
    uint8_t record[VEngine::kParameterRecordSize] = {};
    uint8_t event[16] = { 1, 0, 7 };
    // The scope of a name picks the selector: "v" uses -19 and -20, "<>v" uses -125 and -126, and
    // the length of 1 at offset 10 shows the prefix gone. NewProcess turns "task" into "$task",
    // hence length 5 and '$' at 311, and sends its stack size negated. NextProcessEvent widens its
    // mask from 16 bits, so -1 arrives as 0xFFFF.
    const std::vector<Row> rows = {
        { "process variable", [&](VEngine& e) { e.GetVariable(record, Text("v"), 10); }, -19, { { 10, 1, 1 } } },
        { "interprocess variable", [&](VEngine& e) { e.GetVariable(record, Text("<>v"), 10); }, -125, { { 10, 1, 1 } } },
        { "set process variable", [](VEngine& e) { e.SetVariable(VLong(3), Text("v"), 10, 2); }, -20,
          { { 10, 1, 1 }, { 272, 4, 2 } } },
        { "set interprocess variable", [](VEngine& e) { e.SetVariable(VLong(3), Text("<>v"), 10, 0); }, -126, {} },
        { "call method", [](VEngine& e) {
              // Parameters go as pointers to values that the caller keeps. The result is a new
              // object for the caller, or null, and deleting it is right in both cases.
              VLong one(1);
              const VValue* params[] = { &one };
              delete e.CallMethod(77, params, 1);
          }, -118, { { 272, 4, 77 }, { 276, 4, 1 } } },
        { "request", [&](VEngine& e) { e.Request(Text("Name?"), out, nullptr, nullptr); }, -407, {} },
        { "text flag", [](VEngine& e) { e.TextFlagQuery(Text("abc")); }, -127, { { 10, 1, 3 } } },
        { "process of window", [](VEngine& e) { e.ProcessOfToolboxWindow(0x55); }, -90, { { 266, 4, 0x55 } } },
        { "register window", [](VEngine& e) { e.RegisterProcessWindow(reinterpret_cast<VObject*>(0x55), 4); }, -92,
          { { 258, 4, 0x55 }, { 262, 4, 0 }, { 272, 4, 4 } } },
        { "modal", [](VEngine& e) { e.SetWindowModal(0x55, true); }, -418, { { 266, 4, 0x55 }, { 8, 1, 1 } } },
        { "entry flag a", [](VEngine& e) { e.GetWindowEntryFlagA(0x55); }, -419, { { 266, 4, 0x55 } } },
        { "entry flag b", [](VEngine& e) { e.GetWindowEntryFlagB(0x55); }, -422, { { 266, 4, 0x55 } } },
        { "active window", [](VEngine& e) { e.IsActiveWindow(0x55); }, -421, { { 266, 4, 0x55 } } },
        { "post event goes positive", [&](VEngine& e) { e.PostEvent(event, -2); }, 165, { { 272, 4, -2 } } },
        { "post process event", [&](VEngine& e) { e.PostProcessEvent(event, 3); }, -560, { { 272, 4, 3 } } },
        { "next process event goes positive", [&](VEngine& e) { e.NextProcessEvent(-1, event, 6); }, 361,
          { { 272, 4, 0xFFFF }, { 276, 4, 6 }, { 280, 4, 0 } } },
        { "take queued event goes positive", [&](VEngine& e) { e.TakeQueuedEvent(8, nullptr); }, 362,
          { { 272, 4, 8 }, { 266, 4, 0 } } },
        { "shared pointer", [](VEngine& e) { e.SetSharedPointer(0x99, false); }, -181, { { 266, 4, 0x99 } } },
        { "shared pointer, other entry", [](VEngine& e) { e.SetSharedPointer(0x99, true); }, -183,
          { { 266, 4, 0x99 }, { 272, 4, 0 } } },
        { "database information", [](VEngine& e) { e.LoadDatabaseInfo(); }, -56, {} },
        { "host list names", [&](VEngine& e) { e.GetHostListName(1, out); }, -112, {} },
        { "field value at", [](VEngine& e) { delete e.GetFieldValueAt(2, 3, 4, 5, true); }, -559,
          { { 0, 2, 2 }, { 2, 2, 3 }, { 272, 4, 4 }, { 276, 4, 5 }, { 284, 4, 911 } } },
        { "field to object", [](VEngine& e) { e.MapFieldToObject(2, 3, 0x77, false); }, -344,
          { { 0, 2, 2 }, { 2, 2, 3 }, { 266, 4, 0x77 }, { 284, 4, 0 } } },
        { "object to field", [](VEngine& e) {
              int16_t t, f;
              uint32_t p;
              e.MapObjectToField(9, true, &t, &f, &p);
          }, -345, { { 304, 4, 9 }, { 284, 4, 911 } } },
        { "new process", [](VEngine& e) { e.NewProcess(0x42, Text("task"), 64000, true); }, -158,
          { { 266, 4, 0x42 }, { 272, 4, 0 }, { 280, 4, -64000 }, { 310, 1, 5 }, { 311, 1, '$' } } },
        { "suspend others with the log file", [](VEngine& e) { e.SuspendOtherProcesses(true); }, -443,
          { { 272, 4, VEngine::kLogFileMarker } } },
        { "resume others", [](VEngine& e) { e.ResumeOtherProcesses(false); }, -444,
          { { 272, 4, VEngine::kKeepLogMarker } } },
        { "release printer", [](VEngine& e) { e.ReleasePrinter(); }, -557, {} },
        { "logged field state", [](VEngine& e) { e.GetLoggedFieldState(6, 2, "ab", 2); }, -150,
          { { 272, 4, 6 }, { 276, 4, 2 }, { 280, 4, 5 } } },
        { "entry options", [](VEngine& e) { e.SetEntryOptions(3, Text("ab"), Text("c")); }, -307,
          { { 272, 4, 3 }, { 10, 1, 2 }, { 310, 1, 1 } } },
        { "open url", [](VEngine& e) { e.OpenURL(Text("http://127.0.0.1/")); }, -264, {} },
        { "drag properties go positive", [](VEngine& e) { e.SetAreaDragProperties(4, 0x31); }, 524,
          { { 272, 4, 4 }, { 266, 4, 0x31 } } },
        { "get drag properties", [](VEngine& e) { e.GetAreaDragProperties(4); }, 525, { { 272, 4, 4 }, { 266, 4, 0 } } },
        { "find area", [](VEngine& e) { e.FindArea(0x31); }, 536, { { 266, 4, 0x31 } } },
        { "field change notifier", [](VEngine& e) { e.NotifyFieldChange(0x31, 7, 8, 9, 2, 3); }, 501,
          { { 266, 4, 0x31 }, { 276, 4, 7 }, { 280, 4, 8 }, { 272, 4, 9 }, { 0, 2, 2 }, { 2, 2, 3 } } },
        { "selection change notifier", [](VEngine& e) { e.NotifySelectionChange(0x31, 7, 8, 9, 2); }, 502,
          { { 266, 4, 0x31 }, { 276, 4, 7 }, { 280, 4, 8 }, { 272, 4, 9 }, { 0, 2, 2 } } },
        { "remove notifier", [](VEngine& e) { e.RemoveNotifier(0x31, 9); }, 503, { { 266, 4, 0x31 }, { 272, 4, 9 } } },
        { "variable change notifier", [](VEngine& e) { e.NotifyVariableChange(0x31, 7, 8, 9, Text("<>v"), 10); }, 500,
          { { 266, 4, 0x31 }, { 272, 4, 7 }, { 276, 4, 8 }, { 280, 4, 9 }, { 10, 1, 1 }, { 8, 1, 1 } } },
        { "declare variable", [](VEngine& e) { e.DeclareVariable(9, Text("v"), 10); }, -514,
          { { 272, 4, 9 }, { 10, 1, 1 }, { 8, 1, 0 } } },
        { "parse a time goes positive", [](VEngine& e) { e.ParseValue(Text("10:00")); }, 61,
          { { 284, 4, 11 }, { 310, 1, 5 } } },
        { "draw a text box goes positive", [](VEngine& e) { e.DrawTextBox(Text("abc"), 0x31, 7, 8, 9, 2); }, 534,
          { { 272, 4, 0x31 }, { 276, 4, 7 }, { 280, 4, 8 }, { 284, 4, 9 }, { 308, 2, 2 }, { 392, 2, 3 } } },
        { "measure a text box goes positive", [](VEngine& e) {
              int16_t w, h;
              int32_t n;
              e.MeasureTextBox(Text("abcd"), 1, &w, &h, &n);
          }, 538, { { 308, 2, 1 }, { 392, 2, 4 } } },
        { "format a time goes positive", [&](VEngine& e) { e.FormatValue(5, 3600, out); }, 47,
          { { 272, 4, 11 }, { 276, 4, 5 }, { 304, 4, 3600 } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        recorder.calls.clear();
        row.run(*gEngine);
        // At least one call is required before back() may be used.
        ASSERT_FALSE(recorder.calls.empty());
        EXPECT_EQ(recorder.calls.back().selector, row.selector);
        for (const Field& f : row.fields)
            EXPECT_EQ(Read(recorder.calls.back().block, f), f.value) << "offset " << f.offset;
    }
    // The operations from here on must stop inside the gateway. The list is cleared once and stays
    // empty to the end, so a call made by any of them would be seen.
    recorder.calls.clear();
    gEngine->DrawTextBox(Text(""), 0x31, 7, 8, 9, 2);
    EXPECT_TRUE(recorder.calls.empty()) << "an empty text sends nothing";
    // Local names answer -1 for reading as well as for writing, the same value that VariableExists
    // gives for them.
    EXPECT_EQ(gEngine->GetVariable(record, Text("$v"), 10), -1);
    EXPECT_EQ(gEngine->SetVariable(VLong(3), Text("$v"), 10, 0), -1);
    EXPECT_TRUE(recorder.calls.empty()) << "a local name reaches no engine";
}

// The gateway first asks for the number of tables, here 4. Table 2 is in range and gets its own
// menu (48); 0 and 9 are not and get the menu of all tables (49), with 0 sent as the table.
TEST_F(EngineGatewayTest, PopupFieldMenuTakesOneTablesMenuOnlyForATableInRange)
{
    struct Row {
        int16_t given;
        int16_t selector;
        int16_t sentTable;
        int16_t chosenTable, chosenField;  // what the engine answers at 0 and 2
        int16_t table, field;              // what the caller gets
    };
    // In the last row the engine names table 2 but no field. Half a choice counts as none, so the
    // caller gets 0 for both.
    for (Row row : { Row { 2, 48, 2, 2, 5, 2, 5 }, Row { 0, 49, 0, 3, 1, 3, 1 }, Row { 9, 49, 0, 0, 0, 0, 0 },
                     Row { 2, 48, 2, 2, 0, 0, 0 } }) {
        SCOPED_TRACE(row.given);
        static Row sRow;
        sRow = row;
        gAnswer = [](int16_t selector, PluginParamBlock& b) {
            // This is the table count, asked before the menu, and it must not be answered like the
            // menu itself.
            if (selector == -9) {
                b.SetInt32(kPbArg1, 4);
                return;
            }
            b.SetInt16(kPbTable, sRow.chosenTable);
            b.SetInt16(kPbField, sRow.chosenField);
        };
        recorder.calls.clear();
        // The start value -7 must neither be sent nor survive: the block carries 0 as the field,
        // and the caller's variable is overwritten in each row, even when nothing was chosen.
        int16_t table = row.given, field = -7;
        gEngine->PopupFieldMenu(120, 80, &table, &field, true);
        ASSERT_FALSE(recorder.calls.empty());
        // The menu call is the last one, since the count may come before it.
        const auto& call = recorder.calls.back();
        EXPECT_EQ(call.selector, row.selector);
        EXPECT_EQ(call.block.GetInt16(kPbTable), row.sentTable);
        EXPECT_EQ(call.block.GetInt16(kPbField), 0);
        EXPECT_EQ(call.block.GetInt32(kPbArg1), 120);
        EXPECT_EQ(call.block.GetInt32(kPbArg2), 80);
        EXPECT_EQ(call.block.GetInt32(kPbArg4), 911);
        EXPECT_EQ(table, row.table);
        EXPECT_EQ(field, row.field);
    }
}

// One load fills the engine object and the getters read from it. Three loads follow each other: a
// full one, one with nothing set, and one that fails, to show what is replaced and what is kept.
TEST_F(EngineGatewayTest, DatabaseInformationIsDecodedAndKept)
{
    gAnswer = [](int16_t selector, PluginParamBlock& b) {
        if (selector == -56) {
            // Flags are spread over two words of the answer: one bit here and two in the next one.
            // Three bits are set in all, matching the three flags out of five that are expected to
            // be true below.
            b.SetInt32(kPbHandle, int32_t(1u << 30));
            b.SetInt32(kPbArg1, int32_t((1u << 25) | (1u << 26)));
            b.SetInt32(kPbArg2, 1616);
            b.SetInt32(kPbLong, 12);
            const uint8_t s[] = "\x05Shop7";
            // The literal is split because D and a are hex digits: written in one piece, the
            // escape would swallow them. "\x05Shop7" above needs no split, as S is not a hex
            // digit.
            const uint8_t d[] = "\x04" "Data";
            b.SetPString(kPbText, s, 247);
            b.SetPString(kPbText2, d, 80);
        } else if (selector == -335) {
            // The count is the length byte, 0x0b for the 11 characters. The last part is there to
            // be cut off: the folder is what remains up to and including the last slash.
            const uint8_t p[] = "\x0b/opt/q/7q/7";
            b.SetPString(kPbText, p, 247);
        } else if (selector == -411) {
            const uint8_t p[] = "\x0c/home/u/db/x";
            b.SetPString(kPbText, p, 247);
        }
    };
    ASSERT_TRUE(gEngine->LoadDatabaseInfo());
    VText name;
    gEngine->GetDatabaseName(0, name);
    EXPECT_EQ(Plain(name), "Shop7");
    gEngine->GetDatabaseName(1, name);
    EXPECT_EQ(Plain(name), "Data");
    const bool flags[5] = { true, false, true, false, true };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gEngine->GetDatabaseFlag(i), flags[i]) << i;
    EXPECT_EQ(gEngine->GetDatabaseValue(), 1616);
    EXPECT_EQ(gEngine->GetStructureResFileRef(), 12);
    gEngine->GetDatabaseFolderPath(name);
    EXPECT_EQ(Plain(name), "/opt/q/7q/") << "bit 26 chooses the program's folder";
    EXPECT_TRUE(VEngine::PathHasFolder(name));
    EXPECT_FALSE(VEngine::PathHasFolder(Text("plain")));

    // Bit 26 is clear this time and no names are given. The folder must now come from the
    // structure's path (-411), and the name must be empty, not "Shop7" from the first load.
    gAnswer = [](int16_t selector, PluginParamBlock& b) {
        if (selector == -56)
            b.SetInt32(kPbArg1, 0);
        else if (selector == -411)
            b.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x0c/home/u/db/x"), 247);
    };
    ASSERT_TRUE(gEngine->LoadDatabaseInfo());
    gEngine->GetDatabaseFolderPath(name);
    EXPECT_EQ(Plain(name), "/home/u/db/") << "else the structure's folder";
    gEngine->GetDatabaseName(0, name);
    EXPECT_EQ(Plain(name), "");

    // A failing load returns false and leaves what was stored. The value is 0 because the second
    // load, which gave none, had already replaced 1616.
    gAnswer = [](int16_t, PluginParamBlock& b) { b.SetInt16(kPbError, -1); };
    EXPECT_FALSE(gEngine->LoadDatabaseInfo());
    EXPECT_EQ(gEngine->GetDatabaseValue(), 0) << "the last load's value stays";
}

// Results that come back through lent memory or handles. The engine side checks what it was given
// and then writes its result into the same place, as the real exchange is two-way.
TEST_F(EngineGatewayTest, VariableValuesMethodResultsAndRequestAnswersComeBack)
{
    InstallLending();
    gAnswer = [](int16_t selector, PluginParamBlock& b) {
        if (selector == -19) {
            uint8_t* r = LentAt(b.GetInt32(kPbHandle));
            // Inside the lambda a failed assertion returns from the answer only; the test itself
            // goes on with whatever the block then holds.
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(PascalAt(b.bytes + kPbText), "count");
            r[0] = 9;
            const int32_t v = 42;
            std::memcpy(r + 2, &v, 4);
        } else if (selector == -20) {
            const uint8_t* r = LentAt(b.GetInt32(kPbHandle));
            ASSERT_NE(r, nullptr);
            int32_t v = 0;
            std::memcpy(&v, r + 2, 4);
            EXPECT_EQ(r[0], 9);
            EXPECT_EQ(v, 5) << "the value travels in the record";
        } else if (selector == -118) {
            // All values of a method call share one handle: record 0 is for the result and
            // parameter i is at record i + 1. Two parameters therefore need three records, and the
            // first parameter's value starts at one record size plus 2.
            Handle slots = b.GetHandle(kPbHandle);
            ASSERT_EQ(TbHandleGetSize(slots), 3 * VEngine::kParameterRecordSize);
            uint8_t* r = reinterpret_cast<uint8_t*>(*slots);
            EXPECT_EQ(r[0], 5) << "the result slot";
            int32_t first = 0;
            std::memcpy(&first, r + VEngine::kParameterRecordSize + 2, 4);
            EXPECT_EQ(first, 20);
            r[0] = 9;
            // The result is built from the parameter, so 21 can come back only if 20 arrived in
            // the right record.
            const int32_t v = first + 1;
            std::memcpy(r + 2, &v, 4);
        } else if (selector == -407) {
            EXPECT_EQ(PascalAt(LentAt(b.GetInt32(kPbArg1))), "Name?");
            EXPECT_EQ(PascalAt(LentAt(b.GetInt32(kPbArg3))), "Yes");
            // No second label was passed, yet an address is lent for it with an empty string. A
            // missing address would read as "?".
            EXPECT_EQ(PascalAt(LentAt(b.GetInt32(kPbArg4))), "");
            uint8_t* answer = LentAt(b.GetInt32(kPbArg2));
            EXPECT_EQ(PascalAt(answer), "old");
            // The answer buffer goes in with the old text and comes out with the typed one: six
            // bytes, the length and five characters.
            std::memcpy(answer, "\x05typed", 6);
            b.SetByte(kPbFlag1, 1);
        } else if (selector == -112) {
            // Names lie in slots of 32 bytes, with the number of slots at kPbArg1. The second slot
            // is at 32, so name 2 is "two". The handle passes to the gateway, which has to free
            // it.
            Handle names = TbHandleNew(64);
            std::memset(*names, 0, 64);
            std::memcpy(*names + 32, "\x03two", 4);
            b.SetHandle(kPbHandle, names);
            b.SetInt32(kPbArg1, 2);
        }
    };
    // The second pass counts the handles: the first one's may make what stays for good.
    VLong twenty(20), other(3);
    const VValue* params[] = { &twenty, &other };
    for (int pass = 0; pass < 2; ++pass) {
    const int32_t live = TbHandleCountLive();
    VValue* v = gEngine->GetVariableValue(Text("count"), 10);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetLong(), 42);
    delete v;
    EXPECT_EQ(gEngine->SetVariable(VLong(5), Text("n"), 10, 0), 0);

    VValue* result = gEngine->CallMethod(5, params, 2);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetLong(), 21);
    delete result;

    {
        // The text lives in a block of its own, so that it is destroyed before the handles are
        // counted.
        VText name;
        EXPECT_EQ(Plain(gEngine->GetHostListName(2, name)), "two");
        // Numbers start at 1. Both 0 and 3, which is past the two slots, must give the substitute
        // text and not read outside the handle. The spelling is what the gateway returns, so it is
        // compared as it stands.
        EXPECT_EQ(Plain(gEngine->GetHostListName(0, name)), "Unknow");
        EXPECT_EQ(Plain(gEngine->GetHostListName(3, name)), "Unknow");
    }
    if (pass == 1) {
        EXPECT_EQ(TbHandleCountLive(), live) << "the slots and the name lists are freed";
    }
    }

    VText answer = Text("old");
    VText yes = Text("Yes");
    EXPECT_TRUE(gEngine->Request(Text("Name?"), answer, &yes, nullptr));
    EXPECT_EQ(Plain(answer), "typed");

    // A flag of 0 means that the user cancelled. The caller's text must then stay as it was,
    // though the engine had a buffer for it.
    gAnswer = [](int16_t, PluginParamBlock& b) { b.SetByte(kPbFlag1, 0); };
    answer.FromBytes("kept", 0, 4, kCharSetMac);
    EXPECT_FALSE(gEngine->Request(Text("Name?"), answer, nullptr, nullptr));
    EXPECT_EQ(Plain(answer), "kept") << "a cancelled request leaves the answer";
    // On an error both operations give a null pointer and not an empty value.
    gAnswer = [](int16_t, PluginParamBlock& b) { b.SetInt16(kPbError, -1); };
    EXPECT_EQ(gEngine->GetVariableValue(Text("count"), 10), nullptr);
    EXPECT_EQ(gEngine->CallMethod(5, params, 2), nullptr);
}

// An event is a record of 16 bytes. Posting hands over its bytes; the two taking operations may
// fill the caller's record, but only when the engine reports that an event was taken.
TEST_F(EngineGatewayTest, EventsGoAsCopiesAndComeBackOnlyWhenTaken)
{
    InstallLending();
    static std::vector<uint8_t> sSeen;
    static int32_t sTaken;
    gAnswer = [](int16_t selector, PluginParamBlock& b) {
        uint8_t* e = LentAt(b.GetInt32(kPbHandle));
        if (selector == 165 && e)
            sSeen.assign(e, e + 16);
        if (selector == 361 || selector == 362) {
            // TakeQueuedEvent may be called without a record, so the pointer is tested before it
            // is written to.
            if (e && sTaken)
                std::memset(e, 0xAB, 16);
            // The report is written in two places because the two taking operations do not have to
            // read the same one; each test step sets both to the same value.
            b.SetInt32(kPbArg4, sTaken);
            b.SetByte(kPbFlag1, uint8_t(sTaken));
        }
    };
    uint8_t event[16];
    // Bytes 1 to 16 are all different, so a shifted or shortened copy would not compare equal.
    for (int i = 0; i < 16; ++i)
        event[i] = uint8_t(i + 1);
    gEngine->PostEvent(event, 2);
    EXPECT_EQ(sSeen, std::vector<uint8_t>(event, event + 16));
    sTaken = 0;
    EXPECT_EQ(gEngine->NextProcessEvent(-1, event, 0), 0);
    EXPECT_EQ(event[0], 1) << "nothing taken: the record is left";
    EXPECT_EQ(gEngine->TakeQueuedEvent(-1, event), 0);
    sTaken = 1;
    EXPECT_EQ(gEngine->NextProcessEvent(-1, event, 0), 1);
    EXPECT_EQ(event[0], 0xAB);
    // Cleared because the call before left 0xAB there; without this the last check would pass even
    // if TakeQueuedEvent copied nothing.
    event[0] = 0;
    EXPECT_EQ(gEngine->TakeQueuedEvent(-1, event), 1);
    EXPECT_EQ(event[0], 0xAB);
}

#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"

namespace {

// The texts of a resource file's lists: alerts and confirmations by item, and the
// variables the structure's list 3 names.
TEST_F(EngineGatewayTest, ListTextsGoAsAlertsAndNameTheVariablesTheyStore)
{
    // Needed since both the alert texts and the variable records go by id.
    InstallLending();
    testsupport::TempDir dir;
    const std::string path = (dir / "Base.7QR").string();
    TbResLoadSet(true);
    TbResFileCreateByName(path);
    const int16_t ref = TbResFileOpenByName(path);
    ASSERT_NE(ref, kTbResNoFile);
    // 'STR#' 3: "vFlag:a flag", "", "", "vName"; 'STR#' 700: "Really?", "".
    const uint8_t names[] = { 0, 4, 12, 'v', 'F', 'l', 'a', 'g', ':', 'a', ' ', 'f', 'l', 'a', 'g', 0, 0,
                              5, 'v', 'N', 'a', 'm', 'e' };
    // List layout: a big-endian count in two bytes, then one Pascal string per item. Here the
    // count is 2, "Really?" has length 7, and the final 0 is the empty second item.
    const uint8_t texts[] = { 0, 2, 7, 'R', 'e', 'a', 'l', 'l', 'y', '?', 0 };
    // The sizes come from sizeof, so the arrays must hold exactly the list's bytes, with no
    // terminator added.
    for (auto [id, bytes, size] : { std::tuple(int16_t(3), names, sizeof names), std::tuple(int16_t(700), texts, sizeof texts) }) {
        Handle h = TbHandleNew(int32_t(size));
        std::memcpy(*h, bytes, size);
        TbResourceAdd(h, "STR#"_os, id, nullptr);
    }
    // The database information names the structure's resource file.
    static int32_t sStored;
    // The lent text lives only for the call: it is read while the call runs.
    static std::string sLentText;
    // The file reference is captured by value; the database information has to name this very
    // file, because the operations on list 3 are not given one.
    gAnswer = [ref](int16_t selector, PluginParamBlock& b) {
        if (selector == -56)
            b.SetInt32(kPbLong, ref);
        if (selector == -250)
            b.SetInt32(kPbArg2, 1);
        if (selector == -249 || selector == -250)
            sLentText = PascalAt(LentAt(b.GetInt32(kPbArg1)));
        // A record is looked up only for -20; for other selectors the condition is null and
        // nothing is stored. The four bytes mean a number only if the variable was set to one,
        // which is why the row for "x" expects no value.
        if (const uint8_t* record = selector == -20 ? LentAt(b.GetInt32(kPbHandle)) : nullptr)
            std::memcpy(&sStored, record + 2, 4);
    };
    // The rows depend on this load: the structure's file is known to the engine object only after
    // it.
    ASSERT_TRUE(gEngine->LoadDatabaseInfo());
    ASSERT_EQ(gEngine->GetStructureResFileRef(), ref);

    // One list operation with its outcome. The answer is what the row's lambda makes of the return
    // value, so false in an alert row means a nonzero result. A value of 0 is not compared.
    struct Row {
        const char* what;
        std::function<bool(VEngine&)> run;
        bool answer;
        int16_t selector; // 0: no call
        std::string sent; // the text or the variable's name
        int32_t value = 0;
    };
    // Items count from 1. Item 1 of list 3 is "vFlag:a flag", of which only the part before the
    // colon names the variable, and true is stored as 1. Item 2 is empty and item 9 of list 700
    // does not exist; neither may lead to a call.
    const std::vector<Row> rows = {
        { "alert of an item", [ref](VEngine& e) { return e.AlertFromList(ref, 700, 1) == 0; }, true, -249, "Really?" },
        { "confirm of an item", [](VEngine& e) { return e.ConfirmFromList(0, 700, 1); }, true, -250, "Really?" },
        { "an empty item sends nothing", [ref](VEngine& e) { return e.AlertFromList(ref, 700, 2) == 0; }, false, 0, "" },
        { "an item past the list", [](VEngine& e) { return e.ConfirmFromList(0, 700, 9); }, false, 0, "" },
        { "the variable of item 1, cut before the colon", [](VEngine& e) { return e.SetVariableItem1(true) == 0; },
          true, -20, "vFlag", 1 },
        { "the variable of item 4", [](VEngine& e) { return e.SetVariableItem4(Text("x")) == 0; }, true, -20,
          "vName" },
        { "an item that names nothing", [](VEngine& e) { return e.SetVariableNamedInList(2, VLong(1)) == 0; }, false,
          0, "" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        recorder.calls.clear();
        // Ids start at 1 again for each row, and pointers lent to an earlier row cannot be reached
        // by mistake.
        gLent.clear();
        sStored = 0;
        sLentText.clear();
        EXPECT_EQ(r.run(*gEngine), r.answer);
        if (r.selector == 0) {
            EXPECT_TRUE(recorder.calls.empty());
            continue;
        }
        ASSERT_EQ(recorder.calls.size(), 1u);
        const PluginParamBlock& b = recorder.calls.front().block;
        EXPECT_EQ(recorder.calls.front().selector, r.selector);
        if (r.selector == -20) {
            // A variable's name is in the block itself and can be read from the recording. The
            // text of an alert is only lent, so below it is compared through the copy made during
            // the call.
            EXPECT_EQ(PascalAt(b.bytes + kPbText), r.sent);
            if (r.value != 0) {
                EXPECT_EQ(sStored, r.value);
            }
        } else {
            EXPECT_EQ(sLentText, r.sent);
        }
    }
    // Closes the file before the temporary folder goes out of scope.
    TbResFileCloseAll();
}

// The value of a dialog variable comes back in a lent record, as with GetVariable, but the name is
// sent differently: at 310 and with a closing zero.
TEST_F(EngineGatewayTest, DialogValuesComeBackInTheLentRecord)
{
    InstallLending();
    static uint8_t sType;
    gAnswer = [](int16_t selector, PluginParamBlock& b) {
        // Other selectors get an untouched block, so the checks below apply to the dialog query
        // alone.
        if (selector != -205)
            return;
        EXPECT_EQ(b.GetInt32(kPbArg1), 17) << "the dialog context";
        EXPECT_STREQ(reinterpret_cast<const char*>(b.bytes + kPbText2), "vCount") << "zero-terminated";
        uint8_t* r = LentAt(b.GetInt32(kPbHandle));
        ASSERT_NE(r, nullptr);
        r[0] = sType;
        if (sType == 10) {
            // A picture is a 32-bit handle at byte 6 of the record, not at byte 2 like a long. The
            // returned value takes the handle over, and deleting that value must free it.
            const uint32_t picture = TbHandleTo32(TbHandleNewZeroed(16));
            std::memcpy(r + 6, &picture, 4);
        } else {
            const int32_t v = 42;
            std::memcpy(r + 2, &v, 4);
        }
        // Type 0 plays the unknown dialog. The record has been filled in by then, so a null result
        // shows that the error is respected.
        if (sType == 0)
            b.SetInt16(kPbError, -109);
    };
    for (int pass = 0; pass < 2; ++pass) {
        const int32_t live = TbHandleCountLive();
        sType = 9;
        VValue* v = gEngine->GetDialogValue(17, Text("vCount"));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetLong(), 42);
        delete v;
        // The query succeeds here with type 9. GetDialogPicture still has to refuse the value and
        // free it, which the count in the second pass covers.
        EXPECT_EQ(gEngine->GetDialogPicture(17, Text("vCount")), nullptr) << "a long is no picture";
        sType = 10;
        VValue* picture = gEngine->GetDialogPicture(17, Text("vCount"));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->GetKind(), kValuePicture);
        delete picture;
        sType = 0;
        EXPECT_EQ(gEngine->GetDialogValue(17, Text("vCount")), nullptr) << "an unknown dialog";
        if (pass == 1) {
            EXPECT_EQ(TbHandleCountLive(), live) << "nothing is left behind";
        }
    }
}

} // namespace

namespace {

// Opening reads the field's type before its data, because only some types have their content in a
// handle. Storing also makes two calls, the second of which carries the type, the length and the
// handle.
TEST_F(EngineGatewayTest, FieldHandlesAskTheTypeFirst)
{
    static int32_t sType;
    // The type query (-12) answers the type under test and the read (-17) a new handle of 3 bytes.
    // The stream's length of 3 is therefore the size of the handle.
    gAnswer = [](int16_t selector, PluginParamBlock& b) {
        if (selector == -12)
            b.SetInt32(kPbArg1, sType);
        if (selector == -17)
            b.SetHandle(kPbValueHandle, TbHandleNewZeroed(3));
    };
    VEngine::FieldHandle stream;
    // One recorded call means that the refusal came after the type and before the read, so no
    // handle was made that someone would have to free.
    sType = 9; // a long
    EXPECT_FALSE(gEngine->OpenFieldHandle(stream, 2, 4, true));
    ASSERT_EQ(recorder.calls.size(), 1u) << "nothing is read from a field of another type";
    // The types that can be opened. They share one path, and each must come back unchanged at 272
    // when the stream is stored.
    for (int32_t type : { 2, 3, 30 }) {
        SCOPED_TRACE(type);
        sType = type;
        recorder.calls.clear();
        ASSERT_TRUE(gEngine->OpenFieldHandle(stream, 2, 4, true));
        EXPECT_EQ(stream.length, 3);
        ASSERT_EQ(recorder.calls.size(), 2u);
        const PluginParamBlock& read = recorder.calls[1].block;
        EXPECT_EQ(recorder.calls[1].selector, -17);
        EXPECT_EQ(read.GetInt16(0), 2);
        EXPECT_EQ(read.GetInt16(2), 4);
        EXPECT_EQ(read.GetInt32(284), 911);
        // The reference to the read block ends its life here; clearing the list destroys what it
        // points to.
        recorder.calls.clear();
        EXPECT_TRUE(gEngine->StoreFieldHandle(stream));
        ASSERT_EQ(recorder.calls.size(), 2u);
        const PluginParamBlock& write = recorder.calls[1].block;
        EXPECT_EQ(recorder.calls[1].selector, -18);
        EXPECT_EQ(write.GetInt32(272), type) << "the service reads the type";
        EXPECT_EQ(write.GetInt16(392), 3);
        // The handle goes by itself and not as a copy, so the engine sees the very one that
        // OpenFieldHandle returned.
        EXPECT_EQ(write.GetHandle(394), stream.handle);
        EXPECT_EQ(write.GetInt32(284), 911);
        // Storing does not take the handle over. Whoever opened the stream disposes of it, once
        // per successful open.
        TbHandleDispose(stream.handle);
    }
}

} // namespace
