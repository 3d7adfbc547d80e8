// The printing form context: its print offset, the vertical shifts of the form's
// objects (an object at, across or below the position, with its move or grow bit) and
// their replay when the form is read again for the next record.
#include "tests/forms/runtime/FormFixture.h"

#include "data/print/PrintingFormContext.h"
#include "forms/runtime/FormRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace formtest;

constexpr uint16_t kMove = 4, kGrow = 8;

struct ShiftCase {
    const char* name;
    int16_t top, bottom;
    uint16_t flags;
    int16_t newTop, newBottom;
};

// Shifts of 10 at position 50.
const ShiftCase kShifts[] = {
    { "Above", 10, 40, 0, 10, 40 },
    { "BottomAtThePositionStays", 30, 50, 0, 30, 50 },
    { "BottomAtThePositionMoves", 30, 50, kMove, 40, 60 },
    { "BottomAtThePositionGrows", 30, 50, kGrow, 30, 60 },
    { "AcrossStays", 40, 70, 0, 40, 70 },
    { "AcrossMoves", 40, 70, kMove | kGrow, 50, 80 },
    { "AcrossGrows", 40, 70, kGrow, 40, 80 },
    { "TopAtThePosition", 50, 60, 0, 60, 70 },
    { "Below", 70, 80, kGrow, 80, 90 },
};

class PrintingFormContextTest : public FormFixture {
protected:
    // One object per case on page 1, its flags set.
    static Handle CaseForm()
    {
        std::vector<ObjectDesc> objects;
        for (const ShiftCase& c : kShifts)
            objects.push_back({ .kind = formrec::kKindRect, .name = c.name, .rect = { c.top, 10, c.bottom, 20 } });
        Handle form = MakeForm({ {}, objects }, 0);
        size_t i = 0;
        for (Handle h = formrec::PageFirst(form, 1); h; h = formrec::Next(h), ++i)
            formrec::SetWord(h, formrec::kFlagsOffset, int16_t(kShifts[i].flags));
        return form;
    }
    static std::string Rects(const VFormContext& context)
    {
        std::string out;
        formrec::ForEachObject(context.Form(), [&](Handle h, int32_t) {
            const TbRect r = formrec::Rect(h);
            out += std::to_string(r.top) + "-" + std::to_string(r.bottom) + " ";
            return true;
        });
        return out;
    }
};

TEST_F(PrintingFormContextTest, ObjectsMoveOrGrowByTheirPlaceAndFlags)
{
    VPrintingFormContext context(fTable, true);
    ASSERT_TRUE(context.InstallFormRecord(CaseForm()));
    context.ShiftFormObjects(50, 10, false);
    size_t i = 0;
    formrec::ForEachObject(context.Form(), [&](Handle h, int32_t) {
        const ShiftCase& c = kShifts[i++];
        const TbRect r = formrec::Rect(h);
        EXPECT_EQ(r.top, c.newTop) << c.name;
        EXPECT_EQ(r.bottom, c.newBottom) << c.name;
        return true;
    });
    EXPECT_EQ(i, std::size(kShifts));
    EXPECT_EQ(context.ObjectShiftCount(), 0) << "not recorded";
}

// The shifts recorded while a form prints apply again, in their order, each time the
// form is read for the next record; replaying records nothing more.
TEST_F(PrintingFormContextTest, RecordedShiftsApplyAgainWhenTheFormIsReadAgain)
{
    AddForm(7, [] {
        return MakeForm({ {}, { { .kind = formrec::kKindRect, .name = "a", .rect = { 52, 10, 56, 20 } },
                                { .kind = formrec::kKindRect, .name = "b", .rect = { 10, 10, 30, 20 } } } },
                        0);
    });
    VPrintingFormContext context(fTable, true);
    ASSERT_TRUE(context.LoadForm(RefTo(7), false));
    const std::string fresh = Rects(context);
    context.ReplayObjectShifts();
    EXPECT_EQ(Rects(context), fresh) << "an empty list changes nothing";
    // In this order "a" moves down and back; the other order would leave it spanning
    // the second position, unmoved.
    context.ShiftFormObjects(50, 10, true);
    context.ShiftFormObjects(20, -5, true);
    const std::string shifted = Rects(context);
    EXPECT_EQ(shifted, "57-61 10-30 ");
    ASSERT_TRUE(context.ReloadForm());
    EXPECT_EQ(Rects(context), shifted);
    EXPECT_EQ(context.ObjectShiftCount(), 2);
}

TEST_F(PrintingFormContextTest, FormRectanglesGoToThePageByThePrintOffset)
{
    VPrintingFormContext context(fTable, true);
    const TbRect r { 10, 20, 30, 40 };
    const TbRect same = context.FormRectToPort(r);
    EXPECT_EQ(same.top, 10);
    EXPECT_EQ(same.left, 20);
    EXPECT_EQ(same.bottom, 30);
    EXPECT_EQ(same.right, 40);
    context.SetPrintOffset(5, -7);
    const TbRect moved = context.FormToWindowRect(r);
    EXPECT_EQ(moved.top, 3);
    EXPECT_EQ(moved.left, 25);
    EXPECT_EQ(moved.bottom, 23);
    EXPECT_EQ(moved.right, 45);
}

} // namespace
