// The print marker commands as a form's printing event calls them: marker numbers to
// the slots of the marker table, the clamps between the neighbouring markers, the star
// moving the markers and objects below, and error 71 outside the printing events.
#include "tests/forms/runtime/FormFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "data/print/PrintCommands.h"
#include "data/print/PrintingFormContext.h"
#include "forms/runtime/FormProcess.h"
#include "forms/runtime/FormRecords.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"

#include <gtest/gtest.h>

namespace {

using namespace formtest;

// Two break areas, two header levels; top to bottom: slot 1, 13, 14, 2, 3, 4, 0.
constexpr int16_t kPositions[23] = { 70, 10, 40, 50, 60, 0, 0, 0, 0, 0, 0, 0, 0, 20, 30 };

// Each test gets a fresh context with the table from kPositions, made the current one, and drives
// the registered command bodies through Get and Set. A test reads three results apart: the value
// or slot position, the pending error number, and the OK flag. They don't move together: a bad
// marker number clears OK but raises no error.
class PrintMarkersTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        InstallPrintCommands();
        fContext = std::make_unique<VPrintingFormContext>(fTable, true);
        fContext->SetMarkerTable(2, 2, kPositions);
        // The global holds a bare pointer while fContext keeps ownership, so TearDown has to clear
        // the global before it resets fContext.
        SetCurrentPrintingFormContext(fContext.get());
        // 23 is one of the events in which the commands are accepted; a test that wants a refusal
        // overwrites it.
        CurrentFormProcess().currentEvent = 23;
    }
    void TearDown() override
    {
        SetCurrentPrintingFormContext(nullptr);
        fContext.reset();
        RemovePrintCommands();
        Registers().pendingLanguageError = 0;
        FormFixture::TearDown();
    }
    // Clears the pending error before the call, so a leftover can't be taken for this command's,
    // and again after reading it, so nothing leaks into the next call. An unregistered command
    // fails the expectation and returns 0 instead of calling a null body.
    static int16_t Run(cmdtest::CallBuilder& b)
    {
        Registers().pendingLanguageError = 0;
        CommandBody body = RegisteredCommandBody(b.Call().number);
        EXPECT_NE(body, nullptr) << b.Call().number;
        if (body)
            body(b.Call());
        const int16_t error = Registers().pendingLanguageError;
        Registers().pendingLanguageError = 0;
        return error;
    }
    static bool OK() { return CurrentLanguageProcess().okCode != 0; }
    int32_t Get(int32_t marker, int16_t* error = nullptr)
    {
        cmdtest::CallBuilder b(kCmdGetPrintMarker);
        // The result starts at 0, so a -1 read back was written by the command itself.
        b.Long(marker).Result(MakeLong(0));
        const int16_t e = Run(b);
        if (error)
            *error = e;
        return b.ResultValue().Get<int32_t>(kLvPayload);
    }
    int16_t Set(int32_t marker, int32_t position, bool star = false)
    {
        cmdtest::CallBuilder b(kCmdSetPrintMarker);
        b.Long(marker).Long(position);
        if (star)
            b.Star();
        return Run(b);
    }
    std::unique_ptr<VPrintingFormContext> fContext;
};

TEST_F(PrintMarkersTest, MarkerNumbersSelectTheirSlots)
{
    struct Case {
        // The 300 numbers count break markers from the bottom up: with two break areas 300 reads
        // slot 4 (60) and 301 slot 3 (50). 302 and 203 are one past the levels set up.
        int32_t marker;
        int32_t position;
        bool ok;
    } cases[] = {
        { 0, 40, true },   { 100, 70, true },  { 200, 10, true },  { 201, 20, true },  { 202, 30, true },
        { 300, 60, true }, { 301, 50, true },  { 203, -1, false }, { 250, -1, false }, { 302, -1, false },
        { 99, -1, false }, { -1, -1, false },
    };
    for (const Case& c : cases) {
        // Starts at 1 so that the 0 expected below must come from the call.
        int16_t error = 1;
        EXPECT_EQ(Get(c.marker, &error), c.position) << c.marker;
        EXPECT_EQ(error, 0) << c.marker;
        EXPECT_EQ(OK(), c.ok) << c.marker;
    }
    // Unlike an unknown marker number, a valid marker with a negative position gives -1 and still
    // leaves OK set.
    fContext->SetMarkerPosition(2, -3);
    EXPECT_EQ(Get(0), -1) << "a negative position reads as none";
    EXPECT_TRUE(OK());
}

TEST_F(PrintMarkersTest, WithoutTheStarTheMarkerStaysBetweenItsNeighbours)
{
    struct Case {
        // The wanted position is 32 bits wide because 40000 doesn't fit the 16-bit slot; the
        // command brings it down to 32000. Marker 0 in slot 2 lies between slot 14 at 30 and slot
        // 3 at 50, so 5 becomes 30 and 99 becomes 50.
        int32_t marker, wanted;
        int16_t slot, position;
    } cases[] = {
        { 0, 45, 2, 45 },      { 0, 5, 2, 30 },     { 0, 99, 2, 50 }, { 100, 40000, 0, 32000 },
        { 100, 10, 0, 60 },    { 200, -5, 1, 0 },   { 200, 99, 1, 20 }, { 301, 55, 3, 55 },
    };
    for (const Case& c : cases) {
        // Reloaded for each case, since the previous one moved a marker and the neighbours set the
        // limits.
        fContext->SetMarkerTable(2, 2, kPositions);
        EXPECT_EQ(Set(c.marker, c.wanted), 0);
        EXPECT_TRUE(OK()) << c.marker;
        EXPECT_EQ(fContext->MarkerPosition(c.slot), c.position) << c.marker << " to " << c.wanted;
        for (int16_t s = 0; s < 23; ++s) {
            if (s != c.slot) {
                EXPECT_EQ(fContext->MarkerPosition(s), kPositions[s]) << "slot " << s << " untouched";
            }
        }
    }
    fContext->SetMarkerTable(2, 2, kPositions);
    // 250 names no marker, so no slot may change.
    EXPECT_EQ(Set(250, 35), 0);
    EXPECT_FALSE(OK());
    for (int16_t s = 0; s < 23; ++s) {
        EXPECT_EQ(fContext->MarkerPosition(s), kPositions[s]);
    }
}

// The first break marker moved down by 20: the markers below it and the objects at or
// below its old place follow; one spanning it moves or grows by its flags.
TEST_F(PrintMarkersTest, WithTheStarTheMarkersAndObjectsBelowFollow)
{
    Handle form = MakeForm({ {},
                             { { .kind = formrec::kKindRect, .name = "above", .rect = { 12, 0, 30, 10 } },
                               { .kind = formrec::kKindRect, .name = "below", .rect = { 52, 0, 58, 10 } },
                               { .kind = formrec::kKindRect, .name = "grows", .rect = { 45, 0, 55, 10 } } } },
                           0);
    // Page 1's third object. Its flag word is set to 8 before the form is installed; with it the
    // object that spans the marker keeps its top and stretches its bottom.
    Handle grows = formrec::Next(formrec::Next(formrec::PageFirst(form, 1)));
    formrec::SetWord(grows, formrec::kFlagsOffset, 8);
    ASSERT_TRUE(fContext->InstallFormRecord(form));
    fContext->SetMarkerTable(2, 2, kPositions);
    // Without the star, 70 would stop at slot 4's 60. Here slot 3 goes from 50 to 70, and the
    // shift of 20 carries slot 4 to 80 and slot 0 to 90.
    EXPECT_EQ(Set(301, 70, true), 0);
    EXPECT_TRUE(OK());
    EXPECT_EQ(fContext->MarkerPosition(3), 70);
    EXPECT_EQ(fContext->MarkerPosition(4), 80);
    EXPECT_EQ(fContext->MarkerPosition(0), 90);
    EXPECT_EQ(fContext->MarkerPosition(2), 40) << "the marker above stays";
    std::string rects;
    formrec::ForEachObject(fContext->Form(), [&](Handle h, int32_t) {
        const TbRect r = formrec::Rect(h);
        rects += std::to_string(r.top) + "-" + std::to_string(r.bottom) + " ";
        return true;
    });
    // "above" ends at 30, before the old place at 50, and stays. "below" starts at 52 and moves
    // whole by 20. "grows" spans 50, so only its bottom goes from 55 to 75.
    EXPECT_EQ(rects, "12-30 72-78 45-75 ");
    EXPECT_EQ(fContext->ObjectShiftCount(), 1) << "the shift is kept for the next record";
    // With the star the new place is only held below the marker above.
    EXPECT_EQ(Set(0, 1, true), 0);
    // The wanted 1 is held at slot 14's 30, so the real move is from 40 to 30, and slot 0 follows
    // by that -10, not by the -39 asked for.
    EXPECT_EQ(fContext->MarkerPosition(2), 30);
    EXPECT_EQ(fContext->MarkerPosition(0), 80);
}

TEST_F(PrintMarkersTest, OutsideThePrintingEventsBothRaiseError71)
{
    // The casts give the braced list one element type, which the range loop needs to deduce it.
    for (int16_t event : { int16_t(0), int16_t(1), int16_t(4), int16_t(22) }) {
        CurrentFormProcess().currentEvent = event;
        int16_t error = 0;
        EXPECT_EQ(Get(0, &error), -1);
        EXPECT_EQ(error, 71) << event;
        EXPECT_FALSE(OK());
        EXPECT_EQ(Set(0, 45), 71) << event;
        EXPECT_FALSE(OK());
        // The refused Set must not have touched the slot, which also keeps 40 valid for the
        // accepted events below.
        EXPECT_EQ(fContext->MarkerPosition(2), 40);
    }
    for (int16_t event : { int16_t(5), int16_t(6), int16_t(7), int16_t(23) }) {
        CurrentFormProcess().currentEvent = event;
        EXPECT_EQ(Get(0), 40) << event;
        EXPECT_TRUE(OK());
    }
    // Event 5 was accepted just above, so the missing context alone must cause the error here.
    SetCurrentPrintingFormContext(nullptr);
    CurrentFormProcess().currentEvent = 5;
    EXPECT_EQ(Set(0, 45), 71) << "a display form has no printing context";
}

} // namespace
