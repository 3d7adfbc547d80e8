/*
 * Checks that sort, report, array and formula requests put the right values into their parameter
 * blocks and take the answers back out. The fixture installs Recorder as the engine callback when
 * no engine exists yet; Recorder answers the selectors these tests rely on and appends a copy of
 * the block to gSent. The tests then read selectors and fields from gSent, so those that send more
 * than one round clear it in between. gSortAnswer has to be filled before an array sort runs,
 * because Recorder copies it into the result handle during the call.
 */
#include "framework/core/VEngineRequests.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VEngine.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Sent {
    int16_t selector;
    PluginParamBlock block;
};
std::vector<Sent> gSent;
// 518 with a result handle: the values the engine answers.
std::vector<int32_t> gSortAnswer;

int32_t Recorder(int16_t selector, PluginParamBlock* b)
{
    // These selectors arrive negated (-518 for an array sort), so the sign is turned before
    // comparing.
    if (-selector == 518) {
        const int16_t n = b->GetInt16(kPbCriteriaCount);
        // A criterion takes 50 bytes, so with three of them the last starts 100 bytes past
        // kPbCriteria. Its kind sits at +2 and a 32-bit handle reference at +8.
        const uint8_t* last = b->bytes + kPbCriteria + 50 * (n - 1);
        int16_t kind;
        std::memcpy(&kind, last + 2, 2);
        uint32_t id;
        std::memcpy(&id, last + 8, 4);
        // Kind -1 with a reference marks the extra criterion that asks for a result; a sort
        // without it gets no values back.
        if (kind == -1 && id != 0) {
            Handle h = TbHandleFrom32(id);
            // Resized before *h is read, since a resize may move the handle's data.
            TbHandleSetSize(h, int32_t(gSortAnswer.size() * 4));
            std::memcpy(*h, gSortAnswer.data(), gSortAnswer.size() * 4);
        }
    }
    if (-selector == 526)
        b->Set<uint32_t>(kPbHandle, 0x1234);
    // The editor fills the document handle it is given, or is cancelled (table 9).
    if (-selector == 519) {
        Handle h = b->GetHandle(kPbHandle);
        // Table 9 gets -1 and an untouched handle, which Create() must turn into false.
        b->SetInt32(kPbLong, b->GetInt16(kPbTable) == 9 ? -1 : 0);
        if (b->GetInt16(kPbTable) != 9 && h != nullptr) {
            TbHandleSetSize(h, 3);
            std::memcpy(*h, "DOC", 3);
        }
    }
    // A stored report becomes reference 0x5678 when its handle holds the bytes said.
    if (-selector == 520) {
        Handle h = b->GetHandle(kPbHandle);
        // The order matters: the null test guards the size call, and the stated length must match
        // the handle before its bytes are compared.
        if (h != nullptr && TbHandleGetSize(h) == b->GetInt32(kPbArg1) && std::memcmp(*h, "DOC", 3) == 0)
            b->Set<uint32_t>(kPbHandle, 0x5678);
        else
            b->SetInt16(kPbError, -1);
    }
    // The formula editor refuses "no"; any other text comes back as "1+1", which
    // compiles to a handle of its own.
    if (-selector == 248) {
        Handle h = b->GetHandle(kPbHandle);
        // The text in the handle has no closing zero, so its length is part of the comparison:
        // "not" is no refusal.
        const bool refused = TbHandleGetSize(h) == 2 && std::memcmp(*h, "no", 2) == 0;
        b->SetInt32(kPbArg1, refused ? 0 : 1);
        if (!refused) {
            TbHandleSetSize(h, 3);
            std::memcpy(*h, "1+1", 3);
        }
    }
    // The compiled form goes back as a 32-bit reference to a new handle; the formula test disposes
    // the handle it receives.
    if (-selector == 82)
        b->SetInt32(kPbArg1, int32_t(TbHandleTo32(TbHandleNew(4))));
    // Copied after the answers are written, so gSent shows each block as its sender gets it back.
    // Handle fields are copied as references, without the data behind them.
    gSent.push_back({selector, *b});
    return 0;
}

// Gives each test empty records, and destroys the engine only if this fixture created it.
class EngineRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSent.clear();
        gSortAnswer.clear();
        // Noted before CreateEngine sets gEngine; afterwards the two cases could not be told
        // apart.
        fMade = gEngine == nullptr;
        if (fMade)
            CreateEngine(Recorder);
    }
    void TearDown() override
    {
        if (fMade)
            DestroyEngine();
    }
    static const uint8_t* CriterionOf(const PluginParamBlock& b, int i) { return b.bytes + kPbCriteria + 50 * i; }
    // Copies the two bytes instead of casting the pointer, which would assume int16_t alignment
    // inside the byte array.
    static int16_t At16(const uint8_t* p)
    {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    bool fMade = false;
};

TEST_F(EngineRequestsTest, ASelectionSortSendsItsCriteriaAndMarksOtherTables)
{
    VSelectionSort empty(3);
    EXPECT_TRUE(empty.Sort());
    EXPECT_TRUE(gSent.empty()) << "nothing is sent for an empty list";

    // The flag depends on the criteria's tables: {3,1} and {3,2} both lie in the sorted table 3
    // and give 0, while {4,7} brings in table 4 and gives 1.
    struct Row {
        std::vector<VFieldSort> fields;
        uint8_t multiTable;
    } rows[] = {
        {{{3, 1, 1}, {3, 2, 0}}, 0},
        {{{3, 1, 1}, {4, 7, 1}}, 1},
    };
    for (const Row& row : rows) {
        gSent.clear();
        VSelectionSort sort(3);
        for (const VFieldSort& f : row.fields)
            sort.AddField(f.table, f.field, f.ascending != 0);
        ASSERT_TRUE(sort.Sort());
        ASSERT_EQ(1u, gSent.size());
        const PluginParamBlock& b = gSent[0].block;
        EXPECT_EQ(-13, gSent[0].selector);
        EXPECT_EQ(3, b.GetInt16(kPbTable));
        EXPECT_EQ(row.multiTable, b.GetByte(kPbFlag1));
        EXPECT_EQ(int16_t(row.fields.size()), b.GetInt16(kPbCriteriaCount));
        for (size_t i = 0; i < row.fields.size(); ++i) {
            const uint8_t* c = CriterionOf(b, int(i));
            EXPECT_EQ(0, c[0]);
            EXPECT_EQ(row.fields[i].field, At16(c + 2));
            EXPECT_EQ(row.fields[i].table, At16(c + 4));
            // Byte 6 holds the direction: 3 for ascending, 5 for descending.
            EXPECT_EQ(row.fields[i].ascending ? 3 : 5, c[6]);
        }
    }
    VSelectionSort many(1);
    // One criterion more than fits. Sort() must then refuse the whole request, not send a
    // shortened one.
    for (int i = 0; i < kEngineRequestCriteria + 1; ++i)
        many.AddField(1, int16_t(i + 1), true);
    gSent.clear();
    EXPECT_FALSE(many.Sort()) << "more criteria than the block holds";
    EXPECT_TRUE(gSent.empty());
}

TEST_F(EngineRequestsTest, AnArraySortSendsDirectionsAndFillsTheResultAfterTheFirstValue)
{
    VArraySortRequest sort;
    VStr<255> a, b;
    a.FromAnsiCString("aNames");
    b.FromAnsiCString("aAges");
    sort.AddArray(a, 1, 7);
    // The sign of the last argument picks the direction: 7 ends up as byte 5, -2 as byte 3.
    sort.AddArray(b, 1, -2);
    // The first value is not counted as an element: four longs give a count of 3, with element 1
    // being 3 and element 3 being 2.
    gSortAnswer = {99, 3, 1, 2};
    VArrayLong result;
    ASSERT_TRUE(sort.Sort(&result));
    ASSERT_EQ(1u, gSent.size());
    const PluginParamBlock& block = gSent[0].block;
    EXPECT_EQ(3, block.GetInt16(kPbCriteriaCount)) << "one more for the result";
    EXPECT_EQ(5, CriterionOf(block, 0)[6]) << "direction 1";
    EXPECT_EQ(3, CriterionOf(block, 1)[6]) << "direction -1";
    EXPECT_EQ(-1, At16(CriterionOf(block, 0) + 4)) << "no braces";
    // The name is a Pascal string, length byte 6 and then six characters. The literal is split
    // because "\x06a" would read as a single hex escape.
    EXPECT_EQ(0, std::memcmp(CriterionOf(block, 0) + 8, "\x06" "aNames", 7));
    // The added criterion carries the kind -1 that Recorder looks for.
    EXPECT_EQ(-1, At16(CriterionOf(block, 2) + 2));
    ASSERT_EQ(3, result.GetCount());
    EXPECT_EQ(3, result.GetLong(1));
    EXPECT_EQ(2, result.GetLong(3));
}

TEST_F(EngineRequestsTest, AReportIsMadeOnItsFirstColumnAndOptionsNeedIt)
{
    VEngineReport report(2);
    report.SetShown(1, true);
    EXPECT_TRUE(gSent.empty()) << "no report: nothing is sent";
    report.Execute(2, 5, 1, 0);
    ASSERT_EQ(2u, gSent.size());
    EXPECT_EQ(-526, gSent[0].selector);
    EXPECT_EQ(-527, gSent[1].selector);
    // The reference answered to 526 has to be carried into the request that follows.
    EXPECT_EQ(0x1234u, gSent[1].block.Get<uint32_t>(kPbHandle));
    EXPECT_EQ(5, gSent[1].block.GetInt16(kPbField));
    // The kind is sent as a bit, 1 << 3 = 8, not as the number 3.
    report.SetStatistic(1, 2, 3);
    EXPECT_EQ(int32_t("STAT"_os), gSent.back().block.GetInt32(kPbArg1));
    EXPECT_EQ(8, gSent.back().block.GetInt32(kPbArg4)) << "kind 3 is bit 8";
}

TEST_F(EngineRequestsTest, TheEditorsDocumentBecomesTheReportHeld)
{
    struct Case {
        int16_t table;
        bool made;
        uint32_t reference;
    } cases[] = { { 1, true, 0x5678 }, { 9, false, 0 } };
    // For table 1 the editor's "DOC" is passed on to 520, which answers 0x5678, making two
    // requests. For table 9 the run ends after the first and the reference stays 0.
    for (const Case& c : cases) {
        gSent.clear();
        VEngineReport report(c.table);
        EXPECT_EQ(c.made, report.Create()) << c.table;
        EXPECT_EQ(c.reference, report.Reference()) << c.table;
        ASSERT_FALSE(gSent.empty());
        EXPECT_EQ(-519, gSent[0].selector);
        EXPECT_EQ(c.made ? 2u : 1u, gSent.size()) << "a cancelled editor loads nothing";
    }
}

TEST_F(EngineRequestsTest, SelectionToArrayRequestsCountTheirPairs)
{
    VSelectionToArrayRequest request(4);
    EXPECT_EQ(0, request.Count());
    EXPECT_EQ(nullptr, request.Run(0, 0)) << "no request: nothing to run";
    ASSERT_TRUE(request.AddField(1, 10));
    ASSERT_TRUE(request.AddField(2, 20));
    EXPECT_EQ(2, request.Count());
    // An answer of two entries, read back by number.
    Handle result = TbHandleNewZeroed(2 + 2 * 10);
    // The answer is a 2-byte count followed by 10-byte entries, so entry 2 starts at 2 + 10 = 12:
    // its type is at 12 and its first long at 14.
    uint8_t* p = reinterpret_cast<uint8_t*>(*result);
    const int16_t count = 2, type = 9;
    const int32_t n = 5;
    std::memcpy(p, &count, 2);
    std::memcpy(p + 12, &type, 2);
    std::memcpy(p + 14, &n, 4);
    int16_t t = 0;
    // Starts as ones, so the 0 found in pair[2] must have been written by the call.
    int32_t pair[3] = {1, 1, 1};
    ASSERT_TRUE(VSelectionToArrayRequest::GetResultEntry(result, 2, &t, pair));
    EXPECT_EQ(9, t);
    EXPECT_EQ(5, pair[0]);
    EXPECT_EQ(0, pair[2]);
    // Entries are numbered from 1, so with a count of 2 number 3 is out of range.
    EXPECT_FALSE(VSelectionToArrayRequest::GetResultEntry(result, 3, &t, pair));
    VSelectionToArrayRequest::FreeResult(result);
}

TEST_F(EngineRequestsTest, AFormulaEditedComesBackWithItsTextAndCompiledForm)
{
    VStr<255> text;
    text.FromAnsiCString("x");
    // The text is replaced in place: "x" goes to the editor, comes back as "1+1", and the returned
    // handle is the caller's to dispose.
    Handle formula = VEngine::EditFormula(text, 0);
    ASSERT_NE(nullptr, formula);
    EXPECT_TRUE(text.EqualsCString("1+1"));
    TbHandleDispose(formula);
    text.FromAnsiCString("no");
    EXPECT_EQ(nullptr, VEngine::EditFormula(text, 0));
    EXPECT_TRUE(text.EqualsCString("no")) << "a refused edit keeps the text";
}

} // namespace
