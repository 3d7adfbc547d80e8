// The chart's command dispatch through its entry: the last error and its text, the
// numbers without a command, bad area references, the default offscreen document,
// the per-process error list, the error method called by number, and the object
// references every document command resolves the same way.
#include "tests/plugins/chart/ChartCommandFixture.h"

#include "plugins/chart/ChartCommands.h"
#include "language/commands/GraphWindow.h"
#include "plugins/gateway/PluginLanguage.h"

namespace {

using namespace charttest;

// Drives chart commands by number through the fixture's Run and checks what the dispatcher does
// around a command body: the recorded error, the document chosen and the error method called. The
// overridden Answer plays the host's side: it lets the fixture answer first, then resolves a
// method name to a number and records calls made by that number in methodCalls. Fail and Succeed
// give the tests a known error and a known success to put before or after the step under test.
// Several tests depend on that order, because a success wipes the error a failure left.
class ChartDispatchTest : public ChartCommandTest {
protected:
    void Answer(int16_t selector, ChartParamBlock& b) override
    {
        ChartCommandTest::Answer(selector, b);
        if (selector == -117) {
            uint8_t name[256];
            b.GetPString(kCbText, name, 255);
            // The name is a Pascal string, so name[0] is its length and the characters start at
            // name + 1. One name is known and gets number 7; another gets 0, which stands for no
            // such method.
            b.Set32(kCbValue1, std::string(reinterpret_cast<char*>(name + 1), name[0]) == "OnChartError" ? 7 : 0);
        }
        if (selector == -118) {
            MethodCall call;
            call.number = b.Get32(kCbValue1);
            call.count = b.Get32(kCbValue2);
            Handle block = ChartHandleOf(b.Get32(kCbHandle));
            // Parameter entries count from 1, so the loop runs from 1 through count. A count of 0
            // records a call without values.
            for (int16_t i = 1; i <= call.count; ++i) {
                // Longs and texts are kept as strings so that a test can compare them alike: a
                // long 41 becomes "41". Another type, or a text without a handle, becomes "?".
                LanguageValueRecord v;
                GatewayRecordToLanguage(ChartParamEntry(block, i), v);
                call.values.push_back(v.type == kLvLong ? std::to_string(v.Long())
                                                         : v.type == kLvText && v.TextHandle() != nullptr
                                                               ? std::string(*v.TextHandle(), size_t(v.TextCount()))
                                                               : std::string("?"));
            }
            methodCalls.push_back(call);
        }
    }
    struct MethodCall {
        int32_t number = 0;
        int32_t count = 0;
        std::vector<std::string> values;
    };
    std::vector<MethodCall> methodCalls;

    // A command that fails with 41 and one that succeeds, both global.
    void Fail() { Run(78, { I32(0), I32(65536), I32(0) }); }
    // Differs from Fail in the second value alone: 0 here, and there 65536, one above the highest
    // colour component, 65535.
    void Succeed() { Run(78, { I32(0), I32(0), I32(0) }); }
};

TEST_F(ChartDispatchTest, TheLastErrorAndItsTextStayUntilTheNextCommand)
{
    Fail();
    std::string text;
    EXPECT_EQ(41, LastError(&text));
    EXPECT_EQ("A colour component must be from 0 to 65535.", text) << "item 41 of the shipped 'STR#' 14521";
    EXPECT_EQ(41, LastError(&text)) << "asking does not clear it";
    Succeed();
    EXPECT_EQ(0, LastError(&text));
    EXPECT_EQ("", text);
    // Every code of the table has its own text.
    for (int16_t code = 1; code <= kChartLastErrorText; ++code) {
        // Zeroed for each code, so a code for which no text is written leaves the length byte t[0]
        // at 0 and is caught below.
        uint8_t t[256] = {};
        ChartErrorText(code, t);
        EXPECT_GT(t[0], 0) << "code " << code;
    }
}

TEST_F(ChartDispatchTest, NumbersWithoutACommandOnlyClearTheLastError)
{
    for (int32_t number : { 122, 300, 499, 501, 32767 }) {
        SCOPED_TRACE(number);
        // The failure comes first so that the 0 read afterwards shows that the number under test
        // cleared 41, not that there was no error to begin with.
        Fail();
        ASSERT_EQ(41, LastError());
        EXPECT_EQ(0, Run(number, { I32(-1) }));
        EXPECT_EQ(0, LastError());
    }
    // A command the list names whose body is not there is not answered as done.
    const ChartCommandEntry kept = ChartCommandTable(30);
    // kept is a copy of the entry, so it still holds the body after the table's own is set to
    // null.
    ChartRegisterDocumentCommand(30, nullptr);
    // EXPECT and not ASSERT: a mismatch must not leave the test before the next line puts the body
    // of command 30 back.
    EXPECT_EQ(kChartNoCommandBody, Run(30, { I32(-1), I32(-1), I16(0), I16(0), I16(0), Str(""), I16(0) }));
    ChartRegisterDocumentCommand(30, kept.document);
}

// The graph commands of the language send these numbers and read a zero answer as the
// chart's refusal: each must have a body in the chart, or a graph would stop halfway.
TEST_F(ChartDispatchTest, EveryCommandTheGraphCommandsSendHasABody)
{
    for (int32_t number : { kGraphCmdReset, kGraphCmdDisplay, kGraphCmdEditable, kGraphCmdFromFields,
                            kGraphCmdFromArrays, kGraphCmdGridLines, kGraphCmdScale, kGraphCmdObjectId,
                            kGraphCmdSelect, kGraphCmdGetOptions, kGraphCmdSetOptions, kGraphCmdGetType,
                            kGraphCmdSetType, kGraphCmdLegendText, kGraphCmdPreferences, kGraphCmdDataLabels,
                            kGraphCmdXScale, kGraphCmdDialog }) {
        const ChartCommandEntry entry = ChartCommandTable(number);
        // One body is enough, since a command is either global or works on a document.
        EXPECT_TRUE(entry.global != nullptr || entry.document != nullptr) << "chart command " << number;
    }
}

TEST_F(ChartDispatchTest, TheDefaultDocumentServesMinusOneAndABadReferenceIsRefused)
{
    EXPECT_EQ(0, Globals().defaultDocument);
    // Kept in a named vector because the command writes the width and height back into arguments 1
    // and 2.
    std::vector<Arg> size { I32(-1), Real(0), Real(0) };
    EXPECT_EQ(0, Run(106, size));
    EXPECT_NE(0, Globals().defaultDocument) << "made by the first command";
    EXPECT_EQ(0, LastError());
    EXPECT_EQ(612.0, OutReal(size[1]));
    EXPECT_EQ(792.0, OutReal(size[2]));

    const int32_t made = NewDocument();
    ASSERT_NE(0, made);
    EXPECT_NE(made, Globals().defaultDocument);
    for (int32_t bad : { 0, 12345, made + 2 }) {
        SCOPED_TRACE(bad);
        // The 7s are markers. A handler that ran would overwrite them with a document's size, as
        // 612 and 792 were written above.
        std::vector<Arg> out { I32(bad), Real(7), Real(7) };
        Run(106, out);
        EXPECT_EQ(1, LastError());
        EXPECT_EQ(7.0, OutReal(out[1])) << "the handler did not run";
        EXPECT_EQ(0, Globals().currentDocument);
    }
}

TEST_F(ChartDispatchTest, EachProcessSeesItsOwnLastFailure)
{
    auto listed = [this] {
        // The list is looked up anew at each call, so a list replaced or moved by a command in
        // between is still read correctly. Its first four bytes are the entry count.
        Handle list = ChartHandleOf(Globals().commandData);
        int32_t n = 0;
        std::memcpy(&n, *list, 4);
        return n;
    };
    process = 5;
    Fail();
    EXPECT_EQ(1, listed());
    process = 6;
    Succeed();
    EXPECT_EQ(0, LastError()) << "process 6's own code";
    process = 5;
    EXPECT_EQ(41, LastError()) << "process 5 keeps its failure";
    Run(80, { I16(0) });  // fails again, now with another code
    process = 6;
    Fail();
    // Process 5 has now failed twice and process 6 once, yet the count is 2 and not 3: a second
    // failure replaces the process's entry.
    EXPECT_EQ(2, listed());
    process = 5;
    EXPECT_NE(41, LastError());
    Succeed();
    EXPECT_EQ(1, listed()) << "a success removes the process's entry";
    EXPECT_EQ(0, LastError());
    process = 6;
    // The success of process 5 took away its own entry and left that of process 6.
    EXPECT_EQ(41, LastError());
}

TEST_F(ChartDispatchTest, TheErrorMethodIsCalledOnceByNumberForAFailure)
{
    Run(14, { Str("OnChartError") });
    Succeed();
    EXPECT_TRUE(methodCalls.empty());
    Fail();
    ASSERT_EQ(1u, methodCalls.size());
    EXPECT_EQ(7, methodCalls[0].number);
    // ASSERT, because the lines below index values 0 to 2, and Answer stores one value per counted
    // parameter.
    ASSERT_EQ(3, methodCalls[0].count);
    EXPECT_EQ(std::to_string(Globals().currentDocument), methodCalls[0].values[0]);
    EXPECT_EQ("41", methodCalls[0].values[1]);
    EXPECT_EQ("A colour component must be from 0 to 65535.", methodCalls[0].values[2]);
    // A name the database does not know calls nothing; an empty name ends the calls.
    Run(14, { Str("Missing);ALERT(1") });
    // The lookup in Answer compares the whole name and gives 0 for this one, so no call is
    // recorded for the failure.
    Fail();
    Run(14, { Str("") });
    Fail();
    // Still the one call from the first failure, so neither of the last two failures added
    // another.
    EXPECT_EQ(1u, methodCalls.size());
}

TEST_F(ChartDispatchTest, ObjectReferencesResolveByTheOneRule)
{
    const int32_t d = NewDocument();
    ChartDocument& doc = Doc(d);
    // Starts as a non-null marker, so the null found below shows that a refused reference clears
    // the result.
    Handle found = reinterpret_cast<Handle>(1);
    EXPECT_EQ(kChartErrNoObjects, ChartResolveObjectRef(doc, kChartObjChart, -1, &found));
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(kChartErrNothingSelected, ChartResolveObjectRef(doc, 0, 0, &found));

    ASSERT_EQ(0, Run(60, { I32(d), Real(10), Real(10), Real(50), Real(50), Real(0) }));
    const int32_t rect = Result32();
    ASSERT_EQ(0, Run(61, { I32(d), Real(60), Real(60), Real(90), Real(90) }));
    const int32_t oval = Result32();
    // Type 0 accepts an object of any type, while a given type must match the object. Reference -1
    // yields the rectangle, the first of the two objects, -2 and lower are malformed, and oval +
    // 100 is well formed but unused.
    const struct {
        int16_t type;
        int32_t reference;
        int16_t code;
        int32_t id;
    } cases[] = {
        { 0, -1, 0, rect },
        { kChartObjRect, rect, 0, rect },
        { 0, oval, 0, oval },
        { kChartObjChart, rect, kChartErrWrongObjectType, 0 },
        { 0, -2, kChartErrBadReference, 0 },
        { 0, -3, kChartErrBadReference, 0 },
        { 0, oval + 100, kChartErrNoSuchObject, 0 },
        { 0, 0, kChartErrNothingSelected, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        // Reset so that the id compared below comes from this case and not from the one before it.
        found = nullptr;
        EXPECT_EQ(c.code, ChartResolveObjectRef(doc, c.type, c.reference, &found));
        EXPECT_EQ(c.id, found != nullptr ? ChartObjectOf(found)->id : 0);
    }
    // Entry 2 is the oval, added second. The selection is rebuilt before reference 0 is asked
    // again; the same reference gave kChartErrNothingSelected while nothing was selected.
    ChartSelectObject(doc, ChartHandleListEntry(ChartHandleOf(doc.objects), 2), true);
    ChartRebuildSelection(doc);
    EXPECT_EQ(0, ChartResolveObjectRef(doc, 0, 0, &found));
    EXPECT_EQ(oval, ChartObjectOf(found)->id);
}

} // namespace
