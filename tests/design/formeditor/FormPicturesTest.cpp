// The entry-order marks (who takes part, the next one, the arrows' true angles), the
// offscreen buffers (refused twice begun or above the form, kept while large enough,
// listed newest first) and a stored form's picture refused for index 0.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/FormPictures.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"

#include <cmath>

namespace {

using namespace editingpage;

// Calls the helpers behind form pictures directly and compares what they return; no pixels are
// looked at. The entry-order test searches a small page in the order its objects were added. The
// buffer test is one sequence on a single buffer, so each step depends on the nesting and the
// world left by the step before.
class FormPicturesTest : public EditingTest {};

TEST_F(FormPicturesTest, ArrowsPointAlongTheLineBetweenTheCentres)
{
    // Angles are in radians and grow clockwise on screen, since v runs downward: (0, 0) to (50,
    // 100) goes 50 down and 100 right, hence atan(50 / 100). The last two cases slope the same way
    // in other quadrants, where the ratio alone could not tell the direction.
    struct Case {
        TbPoint from, to; // (v, h)
        double angle;
    } const cases[] = {
        { { 10, 50 }, { 90, 50 }, M_PI / 2 },     // straight down
        { { 90, 50 }, { 10, 50 }, 3 * M_PI / 2 }, // straight up
        { { 10, 10 }, { 10, 90 }, 0 },            // right
        { { 10, 90 }, { 10, 10 }, M_PI },         // left
        { { 0, 0 }, { 50, 100 }, std::atan(0.5) },  // a slope under one is no flat line
        { { 0, 100 }, { 50, 0 }, M_PI - std::atan(0.5) },
        { { 50, 0 }, { 0, 100 }, 2 * M_PI - std::atan(0.5) },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EntryArrowAngle(c.from, c.to), c.angle, 1e-9)
            << "(" << c.from.h << "," << c.from.v << ") to (" << c.to.h << "," << c.to.v << ")";
}

TEST_F(FormPicturesTest, EntryObjectsAreFieldsEnterableVariablesAndTheirGroupsOnly)
{
    Page page;
    LayoutObject* r = page.Add("r", { 0, 0, 10, 10 });
    auto* f = page.Add<FieldObject>("f", { 0, 20, 10, 40 });
    auto* button = page.Add<VarObject>("b", { 0, 50, 10, 70 });
    button->fSubKind = 2;
    // The trailing true selects the object, which matters only to the selected-only search below.
    auto* picture = page.Add<VarObject>("p", { 0, 80, 10, 90 }, true);
    picture->fSubKind = 15;
    auto* text = page.Add<VarObject>("t", { 0, 100, 10, 120 }, true);
    text->fSubKind = 0;
    EXPECT_FALSE(IsInEntryOrder(r));
    EXPECT_TRUE(IsInEntryOrder(f));
    EXPECT_TRUE(IsInEntryOrder(button));
    EXPECT_FALSE(IsInEntryOrder(picture)) << "sub-kind 15 takes no entry";
    EXPECT_EQ(NextEntryObject(r, true, false), f);
    // With true as second argument the start itself may be the answer; with false the search
    // begins behind it.
    EXPECT_EQ(NextEntryObject(f, true, false), f);
    EXPECT_EQ(NextEntryObject(f, false, false), button);
    EXPECT_EQ(NextEntryObject(r, true, true), text) << "selected only: the picture is skipped";
    // The search ends at the last object and does not wrap round to f.
    EXPECT_EQ(NextEntryObject(text, false, false), nullptr);
}

TEST_F(FormPicturesTest, OffscreenBuffersRefuseASecondBeginAndRectanglesAboveTheForm)
{
    COffscreenBuffer a;
    {
        // The inner scope ends b's life while a still exists, so the list must be relinked to a.
        COffscreenBuffer b;
        EXPECT_EQ(COffscreenBuffer::First(), &b) << "newest first";
        EXPECT_EQ(b.Next(), &a);
    }
    EXPECT_EQ(COffscreenBuffer::First(), &a) << "a buffer gone leaves the list";
    EXPECT_FALSE(a.Begin(TbRect { -1, 0, 50, 50 }, true));
    EXPECT_FALSE(a.Begin(TbRect { 0, -4, 50, 50 }, true));
    // Top equals bottom, so the rectangle is empty.
    EXPECT_FALSE(a.Begin(TbRect { 0, 0, 0, 50 }, true));
    ASSERT_TRUE(a.Begin(TbRect { 0, 0, 100, 200 }, true));
    EXPECT_FALSE(a.Begin(TbRect { 0, 0, 10, 10 }, true)) << "begun twice";
    VOffscreenPainter* world = a.Painter();
    a.End();
    // One End is enough, so the refused second Begin did not raise the nesting.
    EXPECT_EQ(a.Nesting(), 0);
    a.End();
    EXPECT_EQ(a.Nesting(), 0) << "never below 0";
    // 80 by 140 fits into the 100 by 200 world made before.
    ASSERT_TRUE(a.Begin(TbRect { 10, 10, 90, 150 }, false));
    EXPECT_EQ(a.Painter(), world) << "a world large enough is kept";
    a.End();
    // A height of 300 exceeds the old 100.
    ASSERT_TRUE(a.Begin(TbRect { 0, 0, 300, 200 }, false));
    EXPECT_EQ(a.Rect().bottom, 300) << "a larger one is made";
    a.End();
}

TEST_F(FormPicturesTest, AFormIndexOfZeroGivesNoPicture)
{
    EXPECT_EQ(MakeFormPicture(1, 0, 100, 100, -1, 0), nullptr);
    EXPECT_EQ(MakeFormPicture(0, 1, 100, 100, -1, 0), nullptr) << "no table";
}

} // namespace
