// The chart's host calls against a recording host: the offsets of the 1,404-byte
// block, the negated selectors, the decoding of values by kind, the cut of long
// texts, value formatting and the file specification of chart documents.
#include "plugins/chart/ChartHostCalls.h"

#include "plugins/chart/ChartMemory.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/PrintRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace {

using charttest::FakeChartHost;

// Builds a Pascal string: the length byte, then the characters, then zeros up to 256 bytes. The
// length is capped at 255, so a 300-character text becomes 255 characters. The buffer belongs to
// the returned vector; where a call takes P(...).data() directly, the pointer is good until the
// end of that full expression and must not be kept.
std::vector<uint8_t> P(const std::string& s)
{
    std::vector<uint8_t> out(256, 0);
    out[0] = uint8_t(std::min<size_t>(s.size(), 255));
    std::memcpy(out.data() + 1, s.data(), out[0]);
    return out;
}

// Two calls are enough to pin the layout: one fills numeric slots near the front of the block, the
// other a slot further in. The recorded block is compared by byte offset, so moving a slot by even
// two bytes fails here.
TEST(ChartHostCallsTest, SelectorsAreNegatedAndSlotsLieAtTheirOffsets)
{
    FakeChartHost host;
    ChartHostGotoSelectedRecord(3, 41);
    ASSERT_EQ(1u, host.calls.size());
    const ChartParamBlock& b = host.calls[0].block;
    // The caller's selector 5 reaches the dispatcher as -5; the scripts below compare against the
    // negative numbers for the same reason.
    EXPECT_EQ(-5, host.calls[0].selector);
    EXPECT_EQ(3, b.Get16(0));
    EXPECT_EQ(41, b.Get32(4));
    EXPECT_EQ(1, b.bytes[8]);
    EXPECT_EQ(0, b.bytes[9]);
    EXPECT_EQ(0, b.Get16(400)) << "no criteria";
    // Starts at 10 because the record number covers bytes 4 to 7 and bytes 8 and 9 were checked
    // above. ASSERT stops at the first stray byte instead of reporting up to 1,394 of them.
    for (int i = 10; i < kChartBlockSize; ++i)
        ASSERT_EQ(0, b.bytes[i]) << "an unset slot reads as zero: byte " << i;

    host.calls.clear();
    int16_t count = 0;
    ChartHostCountFields(2, &count);
    EXPECT_EQ(-10, host.calls[0].selector);
    EXPECT_EQ(911, host.calls[0].block.Get32(284)) << "the names users see";
}

// Plays the host's answer for one value kind after another and checks where the decoder takes the
// value from. The kind at offset 272 decides which slot is read, so a fill that writes the wrong
// slot leaves the decoded value at zero.
TEST(ChartHostCallsTest, FieldValuesComeBackByTheirKind)
{
    FakeChartHost host;
    Handle text = TbHandleNew(3);
    // Fill writes the reply as a host would and check reads the decoded value. The date 3, 1, 2027
    // goes in as three 16-bit slots and comes out as 03 00 01 00 EB 07, since 2027 is 0x07EB with
    // its low byte first. A boolean is normalised, so 9 becomes 1, and the 16-bit -7 keeps its
    // sign when widened to a long. Kind 13 gets no data and must decode to zero.
    const struct {
        int32_t kind;
        // std::function lets one array hold lambdas of different types: the text case captures the
        // handle, the others capture nothing.
        std::function<void(ChartParamBlock&)> fill;
        std::function<void(const ChartTypedValue&)> check;
    } cases[] = {
        { 1, [](ChartParamBlock& b) { b.SetReal(288, 2.75); },
          [](const ChartTypedValue& v) { EXPECT_EQ(2.75, ChartValueReal(v)); } },
        { 0, [](ChartParamBlock& b) { b.SetPString(310, P("Sales").data(), 255); },
          [](const ChartTypedValue& v) { EXPECT_EQ(0, std::memcmp(v.value, "\x05Sales", 6)); } },
        { 2, [&](ChartParamBlock& b) { b.Set16(392, 1); b.Set32(394, ChartHandleValue(text)); },
          [&](const ChartTypedValue& v) {
              // The text form and the handle travel in separate slots, 392 and 394, and are read
              // back by separate accessors.
              EXPECT_EQ(1, ChartValueTextForm(v));
              EXPECT_EQ(ChartHandleValue(text), ChartValueHandle(v));
          } },
        { 4, [](ChartParamBlock& b) { b.Set16(298, 3); b.Set16(300, 1); b.Set16(302, 2027); },
          [](const ChartTypedValue& v) { EXPECT_EQ(0, std::memcmp(v.value, "\x03\x00\x01\x00\xEB\x07", 6)); } },
        { 6, [](ChartParamBlock& b) { b.Set16(308, 9); }, [](const ChartTypedValue& v) { EXPECT_EQ(1, v.value[0]); } },
        { 8, [](ChartParamBlock& b) { b.Set16(308, -7); }, [](const ChartTypedValue& v) { EXPECT_EQ(-7, ChartValueLong(v)); } },
        { 9, [](ChartParamBlock& b) { b.Set32(304, 123456); },
          [](const ChartTypedValue& v) { EXPECT_EQ(123456, ChartValueLong(v)); } },
        { 30, [](ChartParamBlock& b) { b.Set32(394, 0x1234); },
          [](const ChartTypedValue& v) { EXPECT_EQ(0x1234, ChartValueHandle(v)); } },
        { 13, [](ChartParamBlock&) {}, [](const ChartTypedValue& v) { EXPECT_EQ(0, v.value[0]); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The recorder accumulates, so without this the count of one call below would hold just
        // for the first case.
        host.calls.clear();
        host.script = [&](int16_t, ChartParamBlock& b) {
            // The kind is set before the case's own fill, so a fill could still override it. The
            // script refers to the loop's current case and is replaced on the next pass.
            b.Set32(272, c.kind);
            c.fill(b);
        };
        ChartTypedValue v;
        EXPECT_EQ(0, ChartHostGetFieldValue(4, 7, &v));
        ASSERT_EQ(1u, host.calls.size());
        EXPECT_EQ(-17, host.calls[0].selector);
        EXPECT_EQ(4, host.calls[0].block.Get16(0));
        EXPECT_EQ(7, host.calls[0].block.Get16(2));
        EXPECT_EQ(c.kind, v.kind);
        c.check(v);
    }
    // Disposed after the loop, because the text case compares against this handle's value while it
    // is still live.
    TbHandleDispose(text);
}

// An error must win over whatever else the reply holds. The out values start from something other
// than the neutral result, so a call that leaves them untouched fails as surely as one that copies
// the leftovers.
TEST(ChartHostCallsTest, ABadTableGivesTheHostsErrorAndNeutralOutValues)
{
    FakeChartHost host;
    host.script = [](int16_t, ChartParamBlock& b) {
        // Tables 1 to 3 are accepted and everything else is refused; the values 0 and 4 used below
        // sit just outside either end.
        if (b.Get16(0) == 0 || b.Get16(0) > 3) {
            // Offset 270 carries the host's error code, which the calls return unchanged.
            b.Set16(270, 4001);
            b.Set32(272, 55); // what a refusing host may leave behind
            b.Set32(266, 0x5555);
        }
    };
    for (int16_t table : { int16_t(0), int16_t(4) }) {
        int16_t type = 0;
        EXPECT_EQ(4001, ChartHostGetFieldType(table, 1, &type));
        // The neutral field type is -1, whereas handles and counts fall back to 0. The 55 left at
        // offset 272 must not show through.
        EXPECT_EQ(-1, type);
        int32_t handle = 9;
        EXPECT_EQ(4001, ChartHostGetFieldHandle(table, 1, &handle));
        EXPECT_EQ(0, handle);
        int32_t count = 9;
        EXPECT_EQ(4001, ChartHostRecordsInSelection(table, &count));
        EXPECT_EQ(0, count);
        EXPECT_EQ(4001, ChartHostNextRecord(table));
    }
}

// Shows the limits of two text slots: 247 characters at offset 10 and 80 at offset 310. A text
// over its limit shortens what is sent but does not stop the call.
TEST(ChartHostCallsTest, TextsLongerThanTheirSlotAreCutAndTheCallStillMade)
{
    FakeChartHost host;
    const std::string name(300, 'n');
    int32_t number = 0;
    // The name is shortened twice: P caps the 300 characters at 255, then the slot keeps 247.
    ChartHostFindMethod(P(name).data(), &number);
    ChartHostSetWindowTitle(5, P(std::string(250, 't')).data());
    ChartHostShowTip(P(std::string(100, 'p')).data(), 1);
    ASSERT_EQ(3u, host.calls.size());
    EXPECT_EQ(247, host.calls[0].block.bytes[10]);
    // The slot's length byte is at 10, so character 247 lies at byte 257. Byte 258 must still be
    // zero, which shows that the copy stops at the limit and not merely that the length was
    // lowered.
    EXPECT_EQ('n', host.calls[0].block.bytes[10 + 247]);
    EXPECT_EQ(0, host.calls[0].block.bytes[10 + 248]) << "nothing past the cut";
    EXPECT_EQ(247, host.calls[1].block.bytes[10]);
    EXPECT_EQ(80, host.calls[2].block.bytes[310]);
}

// Covers both halves of running a formula: translating the host's result record into a typed
// value, and the sequence of host calls that produces such a record.
TEST(ChartHostCallsTest, FormulaResultsAreDecodedFromTheResultRecord)
{
    // The columns are the kind the host writes, the kind the chart uses, and the offset of the
    // value in the host's record. The two numberings agree for most rows but not for all: host
    // kind 10 becomes 3 with its value at 6, and host kind 24 becomes 0 with its text at 4.
    const struct {
        uint8_t hostKind;
        int16_t chartKind;
        int at;
    } cases[] = { { 1, 1, 2 }, { 2, 2, 2 }, { 4, 4, 2 }, { 6, 6, 2 }, { 9, 9, 2 },
                  { 10, 3, 6 }, { 11, 11, 2 }, { 24, 0, 4 }, { 7, -1, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.hostKind));
        uint8_t record[260] = {};
        record[0] = c.hostKind;
        record[c.at] = 3;
        record[c.at + 1] = 'a';
        ChartTypedValue v;
        ChartDecodeHostResult(record, &v);
        EXPECT_EQ(c.chartKind, v.kind);
        if (c.chartKind == 2) {
            // The form is a 16-bit number and the second payload byte falls in its upper half: 3
            // followed by 'a' reads as 0x6103, so the mask leaves the 3 that was planted.
            EXPECT_EQ(3, ChartValueTextForm(v) & 0xFF);
        } else if (c.chartKind >= 0) {
            EXPECT_EQ(3, v.value[0]);
        }
    }
    // A long string at 4 stops at the record's end.
    uint8_t record[260] = {};
    // With the length byte at 4, the characters run from 5 to 259. That is exactly 255, so the
    // longest Pascal string fills the 260-byte record to its last byte and needs no cut.
    record[0] = 24;
    record[4] = 255;
    ChartTypedValue v;
    ChartDecodeHostResult(record, &v);
    EXPECT_EQ(255, v.value[0]);

    // The evaluation: 65, the text tokenised by 82, then 31 with the tokens and the
    // record by id.
    FakeChartHost host;
    int32_t tokens = 0;
    // Plays the host for the evaluation. Selector -82 turns the text into a token handle and -31
    // writes the answer; -65 gets no reply, so its block stays as the chart sent it.
    host.script = [&](int16_t selector, ChartParamBlock& b) {
        if (selector == -82) {
            Handle text = TbHandleFrom32(uint32_t(b.Get32(266)));
            // The text arrives as bare characters, so the handle's size is the length and there is
            // no length byte in front.
            EXPECT_EQ("21*2", std::string(*text, size_t(TbHandleGetSize(text))));
            // The content of this handle is not read by the test; its value alone is compared
            // later to show that the same tokens were passed on.
            tokens = ChartHandleValue(TbHandleNew(4));
            b.Set32(272, tokens);
        }
        if (selector != -31)
            return;
        // The block's slots are 32 bits wide, so the result record is passed as an id and turned
        // back into a pointer through the gateway's table. An unknown id gives null; nothing is
        // written then and the checks on the result fail.
        auto* rec = static_cast<uint8_t*>(GatewayIds().Lookup(GatewayIdKind(kSqAddressData), uint32_t(b.Get32(272))));
        if (rec != nullptr) {
            // Host kind 9 keeps its number and has its value at offset 2. The value is copied by
            // memcpy because it need not be aligned there.
            rec[0] = 9;
            const int32_t answer = 42;
            std::memcpy(rec + 2, &answer, 4);
        }
    };
    ChartTypedValue result;
    const std::string formula = "21*2";
    EXPECT_EQ(0, ChartHostEvaluateFormula(&result, reinterpret_cast<const uint8_t*>(formula.data()), 4));
    EXPECT_EQ((std::vector<int16_t> { -65, -82, -31 }), host.Selectors());
    EXPECT_EQ(tokens, host.calls[2].block.Get32(266)) << "the formula's tokens are evaluated";
    EXPECT_EQ(9, result.kind);
    EXPECT_EQ(42, ChartValueLong(result));
}

// Goes through the routes a value can take to text: copied directly, refused, or sent to the host.
// The host's reply is fixed, so the test covers what is sent and how the answer is returned, not
// the number formatting itself.
TEST(ChartHostCallsTest, FormattingAValue)
{
    FakeChartHost host;
    host.script = [](int16_t, ChartParamBlock& b) { b.SetPString(310, P("1,234.50").data(), 81); };
    // A string with no format: a copy, no call.
    ChartTypedValue s;
    s.kind = kChartValueString;
    std::memcpy(s.value, "\x05Hello", 6);
    Handle out = nullptr;
    EXPECT_EQ(0, ChartHostFormatValue(s, 0, 0, nullptr, &out));
    ASSERT_NE(nullptr, out);
    // The handle holds the five characters without the length byte that the typed value carries.
    EXPECT_EQ("Hello", std::string(*out, size_t(TbHandleGetSize(out))));
    TbHandleDispose(out);
    EXPECT_TRUE(host.calls.empty());

    // Kinds that have no text: -1, a null handle and no call.
    for (int16_t kind : { 3, 5, 7, 10, 12, 30 }) {
        ChartTypedValue v;
        v.kind = kind;
        // A non-null marker, so the null expected below has to be written by the call. It is not a
        // real handle and must not be disposed.
        out = reinterpret_cast<Handle>(1);
        EXPECT_EQ(-1, ChartHostFormatValue(v, 0, 0, nullptr, &out)) << kind;
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_TRUE(host.calls.empty());

    // A real with a format goes to call 47 and the text comes back from the name slot.
    ChartTypedValue r;
    r.kind = kChartValueReal;
    const double d = 1234.5;
    // A real occupies the first eight bytes of the value area; copying avoids reading or writing a
    // double at an unaligned address.
    std::memcpy(r.value, &d, 8);
    EXPECT_EQ(0, ChartHostFormatValue(r, 0, 0, P("###,##0.00").data(), &out));
    ASSERT_EQ(1u, host.calls.size());
    EXPECT_EQ(-47, host.calls[0].selector);
    EXPECT_EQ(1234.5, host.calls[0].block.GetReal(288));
    EXPECT_EQ(1, host.calls[0].block.Get32(272));
    // This text is the script's fixed reply. Its length byte at offset 310 becomes the size of the
    // new handle, which the caller then owns and disposes.
    EXPECT_EQ("1,234.50", std::string(*out, size_t(TbHandleGetSize(out))));
    TbHandleDispose(out);

    // A boolean travels as an integer; a date with its format in the second value.
    host.calls.clear();
    ChartTypedValue b;
    b.kind = kChartValueBoolean;
    b.value[0] = 1;
    // Sent as kind 8, with the flag as a 16-bit 1 at offset 308, which is where the host also
    // returns a kind 8 value.
    ChartHostFormatValue(b, 0, 0, nullptr, &out);
    TbHandleDispose(out);
    ChartTypedValue date;
    date.kind = kChartValueDate;
    // The second argument, 4, is the date's format number and arrives at offset 276. After the
    // clear above this is the second recorded call, hence index 1 below.
    ChartHostFormatValue(date, 4, 0, nullptr, &out);
    TbHandleDispose(out);
    EXPECT_EQ(8, host.calls[0].block.Get32(272));
    EXPECT_EQ(1, host.calls[0].block.Get16(308));
    EXPECT_EQ(4, host.calls[1].block.Get32(276));

    // An error leaves no handle.
    host.script = [](int16_t, ChartParamBlock& b) { b.Set16(270, -108); };
    EXPECT_EQ(-108, ChartHostFormatValue(r, 0, 0, nullptr, &out));
    // The variable still held the date's disposed handle before this call, so null shows that the
    // failing call cleared it.
    EXPECT_EQ(nullptr, out);
}

// A bare name is resolved against a folder asked of the host, while a name that already carries a
// path is used as it stands. The test checks both the answer and whether the host was asked at
// all.
TEST(ChartHostCallsTest, FileSpecificationsOfChartDocuments)
{
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    { std::ofstream(dir.path() / "there.ctd") << "x"; }
    FakeChartHost host;
    // Selector -411 is the request for the folder; its reply is a Pascal string at offset 10.
    host.script = [&](int16_t selector, ChartParamBlock& b) {
        if (selector == -411)
            b.SetPString(10, P(folder).data(), 255);
    };
    // The same missing name appears with both settings of mustExist: without it the answer is 0,
    // with it -43. The last column tells whether the name needs the host's folder.
    const struct {
        std::string name;
        bool mustExist;
        OSErr answer;
        bool asksFolder;
    } cases[] = {
        { "there.ctd", true, 0, true },
        { "missing.ctd", false, 0, true },      // -43 counts as success
        { "missing.ctd", true, -43, true },
        { folder + "/there.ctd", true, 0, false }, // a POSIX path
        { folder + "/missing.ctd", false, 0, false },
        { "C:\\charts\\a.ctd", false, 0, false },
        { "Disk:charts:a.ctd", false, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.calls.clear();
        TbFileSpec spec {};
        uint8_t path[256] = {};
        const OSErr answer = ChartMakeFileSpec(P(c.name).data(), &spec, c.mustExist, path);
        // For names with a backslash or a colon the answer is not compared; what is checked for
        // them is that the host was not asked for a folder.
        if (c.name.find('\\') == std::string::npos && c.name.find(':') == std::string::npos) {
            EXPECT_EQ(c.answer, answer);
        }
        EXPECT_EQ(c.asksFolder, !host.calls.empty());
        if (c.asksFolder) {
            EXPECT_EQ(-411, host.calls[0].selector);
            // The path comes back as a Pascal string, folder and name joined by a slash. It is
            // filled in even when the answer is -43, as the case of the missing file that must
            // exist shows.
            EXPECT_EQ(folder + "/" + c.name, std::string(reinterpret_cast<char*>(path + 1), path[0]));
        }
    }
}

// Three tables, the second hidden; table 1 has fields 1 to 4, field 2 invisible and
// field 3 a picture.
void ScriptStructure(int16_t selector, ChartParamBlock& b)
{
    // The script acts as a small read-only database: the request's table is at offset 0 and its
    // field at offset 2.
    const int16_t table = b.Get16(0), field = b.Get16(2);
    switch (-selector) {
    case 9:
        b.Set16(272, 3);
        break;
    case 10:
        // Tables 2 and 3 report no fields, so field lookups have something to find in table 1
        // alone.
        b.Set16(272, table == 1 ? 4 : 0);
        break;
    case 11:
        // A bad table gets an error and no name, which is what makes the reference text fall back
        // to question marks.
        if (table < 1 || table > 3) {
            b.Set16(270, 4001);
            break;
        }
        b.Set32(272, table == 2 ? 1 : 0);
        b.SetPString(10, P(table == 1 ? "Sales" : "Other").data(), 255);
        break;
    case 12:
        if (table != 1 || field < 1 || field > 4) {
            // The table is judged before the field: a field of another table gives 4001, while
            // field 9 of table 1 gives 4003.
            b.Set16(270, table != 1 ? 4001 : 4003);
            break;
        }
        b.Set16(272, field == 3 ? 3 : 1);
        // The slot is stored low byte first, so 0x0100 leaves byte 284 at zero and puts the 1 in
        // byte 285, where the invisible flag is expected.
        b.Set16(284, field == 2 ? 0x0100 : 0);
        b.SetPString(10, P("f" + std::to_string(field)).data(), 255);
        break;
    default:
        break;
    }
}

// Checks the two spellings of a field reference and the mapping from a position in a list shown to
// the user to a real table or field number.
TEST(ChartHostCallsTest, FieldReferencesAndShownPositions)
{
    FakeChartHost host;
    host.script = ScriptStructure;
    uint8_t text[256] = {};
    ChartFieldReference(1, 4, text);
    EXPECT_EQ("[Sales]f4", std::string(reinterpret_cast<char*>(text + 1), text[0]));
    // Table 9 is refused for both names, so both halves become question marks instead of the text
    // staying empty. The bracketed variant below gives an empty text when the field name is
    // lacking.
    ChartFieldReference(9, 4, text);
    EXPECT_EQ("[??]??", std::string(reinterpret_cast<char*>(text + 1), text[0]));
    ChartFieldReferenceBracketed(1, 9, text);
    EXPECT_EQ(0, text[0]) << "no field name, no text";
    ChartFieldReferenceBracketed(1, 1, text);
    EXPECT_EQ("[Sales]f1", std::string(reinterpret_cast<char*>(text + 1), text[0]));

    EXPECT_EQ(1, ChartTableAtShownPosition(1));
    // The shown tables are 1 and 3, so position 2 is table 3. Positions and table numbers part
    // ways from the first hidden table on.
    EXPECT_EQ(3, ChartTableAtShownPosition(2)) << "the hidden table 2 is passed over";
    EXPECT_EQ(1, ChartFieldAtShownPosition(1, 1, nullptr));
    EXPECT_EQ(3, ChartFieldAtShownPosition(1, 2, nullptr)) << "the invisible field 2 is passed over";
    // A zero-terminated list of field types to leave out. With field 2 invisible and type 3
    // excluded, the fields 1 and 4 remain, so position 2 becomes field 4.
    const char pictures[] = { 3, 0 };
    EXPECT_EQ(4, ChartFieldAtShownPosition(1, 2, pictures));
    host.script = [](int16_t, ChartParamBlock& b) { b.Set16(270, 4001); };
    EXPECT_EQ(-1, ChartFieldAtShownPosition(7, 1, nullptr));
}

TEST(ChartHostCallsTest, AHostBefore0450ShowsEveryTable)
{
    // One version on either side of the limit. 0x0400 is 1024, below 1317, so initialising answers
    // 3; 0x0801 is 2049 and answers 0. The first is also below 0x0450, where the hidden flag is
    // disregarded.
    for (uint32_t version : { 0x0400u, 0x0801u }) {
        SCOPED_TRACE(version);
        FakeChartHost host;
        host.script = [&](int16_t selector, ChartParamBlock& b) {
            if (selector == -56)
                charttest::AnswerVersion(b, version);
            if (selector == -11)
                b.Set32(272, 1); // hidden
        };
        int32_t cell = 0;
        // Too old for the chart's commands, but the globals stay and keep the version.
        EXPECT_EQ(version < 1317 ? 3 : 0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
        bool shown = false;
        ChartHostGetTableName(1, &shown, nullptr);
        EXPECT_EQ(version < 0x0450, shown);
        // Releases what the initialise call set up, including the remembered version, so the next
        // pass starts with its own.
        ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
    }
}

TEST(ChartHostCallsTest, ThePrintRecordIsTheHostsCopyOrANewDefaultOne)
{
    Handle hosts = TbHandleNewZeroed(kPrintRecordSize);
    // One odd byte in an otherwise zero record, so the comparison below can tell a copy of the
    // host's record from a newly made one.
    reinterpret_cast<uint8_t*>(*hosts)[5] = 99;
    for (bool hostHasOne : { true, false }) {
        for (bool took : { true, false }) {
            SCOPED_TRACE(testing::Message() << "host record " << hostHasOne << ", took the printer " << took);
            FakeChartHost host;
            // Two answers are varied independently: whether the printer was taken, at offset 276,
            // and whether a record handle is offered, at offset 266. Together they give four
            // cases.
            host.script = [&](int16_t selector, ChartParamBlock& b) {
                if (selector == -556)
                    b.Set32(276, took ? 1 : 0);
                if (selector == -130 && hostHasOne)
                    b.Set32(266, int32_t(TbHandleTo32(hosts)));
            };
            Handle record = nullptr;
            EXPECT_EQ(0, ChartHostGetPrintRecord(&record));
            ASSERT_NE(nullptr, record);
            EXPECT_NE(hosts, record) << "always the caller's own";
            EXPECT_EQ(kPrintRecordSize, TbHandleGetSize(record));
            if (hostHasOne) {
                EXPECT_EQ(0, std::memcmp(*hosts, *record, kPrintRecordSize));
            } else {
                // A merely zeroed record would read 0 here, so a positive resolution shows that
                // default values were filled in.
                EXPECT_GT(PrintRecordGet16(*record, kPrintVerticalResolution), 0) << "a reset record";
            }
            // Selector -557 must follow exactly when -556 reported success, whether or not the
            // host had a record. Otherwise the printer would be released without being taken, or
            // kept.
            std::vector<int16_t> expected { -556, -130 };
            if (took)
                expected.push_back(-557);
            EXPECT_EQ(expected, host.Selectors());
            // The caller disposes its own record in every pass, and the host's handle must survive
            // this, as it is offered again in the next one.
            TbHandleDispose(record);
        }
    }
    TbHandleDispose(hosts);
}

TEST(ChartHostCallsTest, EditionsAreNotAvailableAndCallNobody)
{
    FakeChartHost host;
    uint8_t edition[64] = {};
    // These seven share a signature and report failure as a non-zero code; the two below answer
    // false instead.
    for (auto call : { ChartEditionCall1, ChartEditionCall2, ChartEditionCall3, ChartEditionCall4, ChartEditionCall5,
                       ChartEditionCall6, ChartEditionCall7 })
        EXPECT_NE(0, call(edition));
    EXPECT_FALSE(ChartEditionCall8(edition));
    EXPECT_FALSE(ChartEditionCall9(edition));
    EXPECT_TRUE(host.calls.empty());
}

TEST(ChartHostCallsTest, TheFormulaEditorKeepsAtMost255Characters)
{
    FakeChartHost host;
    host.script = [](int16_t selector, ChartParamBlock& b) {
        if (selector != -248)
            return;
        Handle h = TbHandleFrom32(uint32_t(b.Get32(266)));
        // The script enlarges the chart's own handle in place. The handle is dereferenced again
        // afterwards because resizing may move its block.
        TbHandleSetSize(h, 300);
        std::memset(*h, 'z', 300);
        b.Set32(272, 1);
    };
    // The buffer has 256 bytes, one for the length and 255 for characters, so copying the host's
    // 300 characters unchecked would run past its end.
    std::vector<uint8_t> text = P(std::string(255, 'a'));
    EXPECT_TRUE(ChartHostEditFormula(text.data()));
    EXPECT_EQ(255, text[0]);
    EXPECT_EQ('z', text[255]);
}

} // namespace

// The field calls against the program's own gateway: a started program, no stand-in.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "language/runtime/LanguageProcess.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartStart.h"

namespace {

using namespace dbrun;

// Runs the chart's calls in child processes with a real database. The layers are listed from the
// bottom up: engine, language runtime, gateway, then the chart that calls through it. Each one is
// paired with the function that takes it down.
class ChartHostFieldCallsTest : public DatabaseRunFixture {
protected:
    std::vector<UpperLayer> Layers()
    {
        return { { StartEngineCore, StopEngineCore },
                 { StartLanguageRuntime, ReleaseLanguageGlobals },
                 { InstallPluginGateway, ReleasePluginGateway },
                 { InstallChart, ReleaseChart } };
    }
};

// Copies the handle's bytes into a string, with a distinct text for null so that a missing handle
// is not mistaken for an empty value.
std::string Bytes(Handle h) { return h == nullptr ? "no handle" : std::string(*h, size_t(TbHandleGetSize(h))); }

// Field 1 alpha 20, 2 text, 3 BLOB, 4 long. A BLOB of more than one 16-bit length's
// worth of bytes and one below it: the gateway answers -1 for the first as its length.
TEST_F(ChartHostFieldCallsTest, LengthsAndHandlesSpeakTheGatewaysValueArea)
{
    MakeStructure({ { "A", kFieldAlpha, 20, 0 }, { "X", kFieldTextValue, 0, 0 }, { "B", kFieldBlob, 0, 0 },
                    { "V", kFieldLongValue, 0, 0 } });
    // A repeating pattern of the values 1 to 250, since i * 7 % 250 is at most 249.
    const std::string small = [] {
        std::string s(1000, '\0');
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = char(1 + (i * 7) % 250); // no zero byte: reports part at zeros
        return s;
    }();
    // 40,003 bytes, beyond the 32,767 a signed 16-bit length can express. The differing tail shows
    // whether the end of the value arrived.
    const std::string large = std::string(40000, 'q') + "end";
    const std::string text = "Quarterly totals";

    testsupport::ChildOutcome stored = RunInNewProcess(
        [&] {
            // Without a dispatcher set, the calls go to the program's own gateway instead of a
            // recording host.
            ChartSetHostDispatcher(nullptr);
            int16_t length = -5;
            testsupport::ChildReport("lengthCode", int64_t(ChartHostGetFieldLength(1, 1, &length)));
            testsupport::ChildReport("alphaLength", int64_t(length));
            // The variable still holds the alpha field's 20, so the 0 expected for the long field
            // has to be written by this call.
            ChartHostGetFieldLength(1, 4, &length);
            testsupport::ChildReport("longLength", int64_t(length));
            for (const std::string* bytes : { &small, &large }) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                Handle blob = TbHandleNew(int32_t(bytes->size()));
                std::memcpy(*blob, bytes->data(), bytes->size());
                Handle words = TbHandleNew(int32_t(text.size()));
                std::memcpy(*words, text.data(), text.size());
                testsupport::ChildReport("setBlob", int64_t(ChartHostSetFieldFromHandle(1, 3, ChartHandleValue(blob))));
                testsupport::ChildReport("setText", int64_t(ChartHostSetFieldFromHandle(1, 2, ChartHandleValue(words))));
                // Both handles are gone before the record is saved, so the saved values can come
                // only from what the record took over when they were set.
                TbHandleDispose(blob);
                TbHandleDispose(words);
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            // A handle the host does not know stores nothing and says so.
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            testsupport::ChildReport("setDead", int64_t(ChartHostSetFieldFromHandle(1, 3, 0x7ABCDE)));
            // Unloaded without a save, which is why the next run counts two records and not three.
            UnloadRecord(1);
            // Writes the cached records out before the process ends; the second process has
            // nothing but the files to read from.
            RequestCacheFlush(false);
        },
        Layers());
    ASSERT_TRUE(stored.Bool("open"));
    EXPECT_EQ(0, stored.Int("lengthCode"));
    EXPECT_EQ(20, stored.Int("alphaLength")) << "the alpha field's own length";
    EXPECT_EQ(0, stored.Int("longLength"));
    EXPECT_EQ((std::vector<std::string> { "0", "0" }), stored.All("setBlob"));
    EXPECT_EQ((std::vector<std::string> { "0", "0" }), stored.All("setText"));
    EXPECT_EQ(kApiErrBadHandle, stored.Int("setDead"));

    // The next run reads the saved records back through the chart's calls.
    testsupport::ChildOutcome read = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            SelectAllRecords(1);
            int32_t count = 0;
            ASSERT_EQ(0, ChartHostRecordsInSelection(1, &count));
            testsupport::ChildReport("count", int64_t(count));
            ASSERT_EQ(0, ChartHostFirstRecord(1));
            for (int32_t i = 0; i < count; ++i) {
                for (int16_t field : { int16_t(3), int16_t(2) }) {
                    int32_t value = 0;
                    testsupport::ChildReport("getCode", int64_t(ChartHostGetFieldHandle(1, field, &value)));
                    // The 32-bit value stands for a new handle that the caller owns, so it is
                    // disposed once its bytes are reported.
                    Handle h = ChartHandleOf(value);
                    testsupport::ChildReport("field" + std::to_string(field), Bytes(h));
                    if (h != nullptr)
                        TbHandleDispose(h);
                }
                // Steps on only while another record is left, so every move is expected to
                // succeed.
                if (i + 1 < count) {
                    ASSERT_EQ(0, ChartHostNextRecord(1));
                }
            }
        },
        Layers());
    ASSERT_EQ(2, read.Int("count"));
    for (const std::string& code : read.All("getCode")) {
        EXPECT_EQ("0", code);
    }
    const std::vector<std::string> blobs = read.All("field3");
    ASSERT_EQ(2u, blobs.size());
    // Compared as a boolean so that a mismatch prints the size instead of some 40,000 characters.
    EXPECT_TRUE(blobs[0] == small) << "the BLOB whole, " << blobs[0].size() << " bytes";
    EXPECT_TRUE(blobs[1] == large) << "the BLOB whole, " << blobs[1].size() << " bytes";
    EXPECT_EQ((std::vector<std::string> { text, text }), read.All("field2"));
}

// A formula tokenised by the host, evaluated from its tokens or from its text, and
// its tokens given back as text.
TEST_F(ChartHostFieldCallsTest, AFormulasTokensEvaluateAndComeBackAsText)
{
    MakeStructure();
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            const std::string formula = "6*7";
            Handle text = TbHandleNew(int32_t(formula.size()));
            std::memcpy(*text, formula.data(), formula.size());
            int32_t tokens = 0;
            testsupport::ChildReport("tokenize", int64_t(ChartHostTokenizeFormula(ChartHandleValue(text), &tokens)));
            // The text can go at once: the tokens are a separate handle and the steps below work
            // from them alone.
            TbHandleDispose(text);
            ASSERT_NE(0, tokens);
            ChartTypedValue value;
            testsupport::ChildReport("evaluate", int64_t(ChartHostEvaluateTokens(&value, tokens)));
            // 6*7 comes back as a real, and is cast to an integer for the report.
            testsupport::ChildReport("value", int64_t(ChartValueReal(value)));
            int32_t back = 0;
            testsupport::ChildReport("toText", int64_t(ChartHostTokensToText(tokens, &back)));
            testsupport::ChildReport("text", Bytes(ChartHandleOf(back)));
            if (back != 0)
                TbHandleDispose(ChartHandleOf(back));
            TbHandleDispose(ChartHandleOf(tokens));
            ChartTypedValue direct;
            testsupport::ChildReport("evaluateText", int64_t(ChartHostEvaluateFormula(&direct, reinterpret_cast<const uint8_t*>(formula.data()), int32_t(formula.size()))));
            testsupport::ChildReport("directValue", int64_t(ChartValueReal(direct)));
            // No tokens: the error, and no handle left to the caller.
            back = 5;
            // Token value 0 is no handle, so the call must fail with the bad-handle error and
            // overwrite the 5 with 0.
            testsupport::ChildReport("deadToText", int64_t(ChartHostTokensToText(0, &back)));
            testsupport::ChildReport("deadBack", int64_t(back));
        },
        Layers());
    EXPECT_EQ(0, out.Int("tokenize"));
    EXPECT_EQ(0, out.Int("evaluate"));
    EXPECT_EQ(42, out.Int("value"));
    EXPECT_EQ(0, out.Int("evaluateText"));
    EXPECT_EQ(42, out.Int("directValue")) << "a formula's text is run as its tokens";
    EXPECT_EQ(0, out.Int("toText"));
    EXPECT_EQ("6*7", out.Text("text"));
    EXPECT_EQ(kApiErrBadHandle, out.Int("deadToText"));
    EXPECT_EQ(0, out.Int("deadBack"));
}

} // namespace
