// A form's objects sorted into the header and detail areas of a page: boxes made by
// rectangles and split by vertical lines, positions relative to their box, and the
// button added to a detail without one.
#include "tests/forms/runtime/FormFixture.h"

#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormObject_Control.h"
#include "net/web/WebFormAreas.h"
#include "tests/net/xml/XmlFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Found by the comparisons of the checks, which look beside the rectangle's type.
static bool operator==(const TbRect& a, const TbRect& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
// Prints the sides in the order the tests write them, so a failed check can be compared with its
// source line.
static std::ostream& operator<<(std::ostream& out, const TbRect& r)
{
    return out << "(" << r.top << "," << r.left << "," << r.bottom << "," << r.right << ")";
}

namespace {

using namespace formtest;
using namespace formrec;

// Builds a form from object descriptions and keeps it loaded in a runtime context, whose object
// list the tests hand to the sorting and measuring functions.
class WebFormAreasTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // The control services are shared by the whole program; the copy lets TearDown put them
        // back whatever the registration or a test changes.
        saved_ = TheControlServices();
        RegisterControlObjectClass();
    }
    void TearDown() override
    {
        // The context goes first, while the services and the form state of the base fixture it was
        // loaded with are still in place.
        context_.reset();
        TheControlServices() = saved_;
        FormFixture::TearDown();
    }
    static ObjectDesc Object(uint8_t kind, const std::string& name, TbRect rect, int16_t subtype = 0)
    {
        ObjectDesc s;
        s.kind = kind;
        s.name = name;
        s.rect = rect;
        // Only active objects have a subtype and a variable, which takes the object's name; for
        // other kinds the subtype argument is ignored.
        if (kind == kKindActive) {
            s.subtype = subtype;
            s.variable = name;
        }
        return s;
    }
    void Load(int32_t key, const std::vector<ObjectDesc>& objects)
    {
        // The list is captured by value because the form may be built after the caller's list is
        // gone.
        AddForm(key, [objects] { return MakeForm({ {}, objects }, 0); });
        context_.reset(new saisierec(Handle(nullptr), true, fTable));
        // A failed ASSERT returns from Load alone, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(context_->LoadForm(RefTo(key), false));
        // The objects were given as the second list of the form, the first being empty, so page 1
        // has to be current for them to be the ones in use.
        context_->SetCurrentPage(1);
    }
    // Where the object named so was placed: its box in the list and its rectangle.
    static bool Find(const WebFormArea& area, const std::string& name, size_t* box, TbRect* rect)
    {
        for (size_t b = 0; b < area.boxes.size(); ++b)
            for (const WebAreaObject& o : area.boxes[b].objects) {
                // A button added by the sorting has no form object behind it, and reading its
                // record would go through a null pointer.
                if (o.object == nullptr)
                    continue;
                uint8_t n[32] = {};
                Name(o.object->Record(), kNameOffset, n);
                // The name is a length byte followed by its letters. The first match in box order
                // wins.
                if (std::string(reinterpret_cast<const char*>(n + 1), n[0]) == name) {
                    *box = b;
                    *rect = o.rect;
                    return true;
                }
            }
        // Box and rectangle keep their former values here, so callers read them only after a true
        // result.
        return false;
    }

    ControlServices saved_;
    std::unique_ptr<saisierec> context_;
};

TEST_F(WebFormAreasTest, WithoutFramesTheDefaultBoxesHoldTheHeaderAndTheMovedDetail)
{
    xmltest::ProgramResources resources; // the added button's title
    ASSERT_NO_FATAL_FAILURE(Load(51, { Object(kKindStaticText, "tHead", { 10, 20, 30, 120 }),
                                       Object(kKindActive, "vRow", { 60, 20, 80, 120 }, kCtlNonEnterable),
                                       Object(kKindActive, "vFoot", { 130, 20, 150, 120 }, kCtlNonEnterable) }));
    // The header ends at 50 and the detail at 100: tHead (10 to 30) falls in the header, vRow (60
    // to 80) in the detail, and vFoot (130 to 150) in neither.
    const WebFormAreas areas = PrepareWebFormAreas(context_->Objects(), WebListFormBands(50, 100));
    size_t box = 0;
    TbRect r {};
    ASSERT_TRUE(Find(areas.header, "tHead", &box, &r));
    // With no rectangle on the form an area has just boxes 0 and 1, and plain objects land in box
    // 1.
    EXPECT_EQ(box, 1u);
    EXPECT_EQ(r, (TbRect { 10, 20, 30, 120 }));
    ASSERT_TRUE(Find(areas.detail, "vRow", &box, &r));
    EXPECT_EQ(box, 1u);
    // The detail starts at 50, so 60 and 80 become 10 and 30; left and right do not change.
    EXPECT_EQ(r, (TbRect { 10, 20, 30, 120 })) << "moved up by the detail start";
    EXPECT_FALSE(Find(areas.detail, "vFoot", &box, &r)) << "below the detail band";
    EXPECT_FALSE(Find(areas.header, "vFoot", &box, &r));
    ASSERT_EQ(areas.header.boxes.size(), 2u);
    ASSERT_EQ(areas.detail.boxes.size(), 2u);
    // No button: the detail's default box gets the one that accepts.
    ASSERT_TRUE(areas.addedButton);
    // The added button is put after the objects already in the box, here vRow, so it is the last
    // one.
    const WebAreaObject& added = areas.detail.boxes[1].objects.back();
    EXPECT_EQ(added.object, nullptr);
    EXPECT_EQ(added.rect, (TbRect { 5, 5, 50, 50 }));
    EXPECT_FALSE(areas.addedTitle.empty()) << "item 4 of string list 26 is shipped";
}

TEST_F(WebFormAreasTest, RectanglesMakeBoxesThatVerticalLinesSplit)
{
    ASSERT_NO_FATAL_FAILURE(Load(52, {
        // From above the header limit into the detail: a header box and a detail box.
        Object(kKindRect, "frame", { 30, 0, 95, 200 }),
        Object(kKindLine, "split", { 30, 100, 95, 101 }),
        Object(kKindStaticText, "tLeftHead", { 35, 10, 45, 60 }),
        Object(kKindActive, "vLeft", { 70, 20, 80, 60 }, kCtlNonEnterable),
        Object(kKindActive, "vRight", { 70, 120, 80, 180 }, kCtlNonEnterable),
        Object(kKindActive, "bOK", { 100, 10, 120, 60 }, kCtlButton),
    }));
    // The frame runs from 30 to 95 and crosses the header limit at 50, which cuts it into 30 to 50
    // and 50 to 95. The line at 100 then splits each part into 0 to 100 and 100 to 200. That gives
    // two boxes per area after the two default ones, hence four, with the left one before the
    // right.
    const WebFormAreas areas = PrepareWebFormAreas(context_->Objects(), WebListFormBands(50, 130));
    ASSERT_EQ(areas.header.boxes.size(), 4u);
    ASSERT_EQ(areas.detail.boxes.size(), 4u);
    EXPECT_EQ(areas.header.boxes[2].frame, (TbRect { 30, 0, 50, 100 }));
    EXPECT_EQ(areas.header.boxes[3].frame, (TbRect { 30, 100, 50, 200 }));
    EXPECT_EQ(areas.detail.boxes[2].frame, (TbRect { 50, 0, 95, 100 }));
    EXPECT_EQ(areas.detail.boxes[3].frame, (TbRect { 50, 100, 95, 200 }));
    size_t box = 0;
    TbRect r {};
    ASSERT_TRUE(Find(areas.header, "tLeftHead", &box, &r));
    EXPECT_EQ(box, 2u);
    // The box corner is at 30, 0, so top 35 becomes 5 and bottom 45 becomes 15, while the sides
    // stay.
    EXPECT_EQ(r, (TbRect { 5, 10, 15, 60 }));
    ASSERT_TRUE(Find(areas.detail, "vLeft", &box, &r));
    EXPECT_EQ(box, 2u);
    // Measured from the cut box, which starts at 50, and not from the drawn frame at 30: 70
    // becomes 20 and 80 becomes 30.
    EXPECT_EQ(r, (TbRect { 20, 20, 30, 60 }));
    ASSERT_TRUE(Find(areas.detail, "vRight", &box, &r));
    EXPECT_EQ(box, 3u);
    // Here the left side moves too: 120 less 100 is 20, and 180 less 100 is 80.
    EXPECT_EQ(r, (TbRect { 20, 20, 30, 80 })) << "relative to the right box's corner";
    ASSERT_TRUE(Find(areas.detail, "bOK", &box, &r));
    // Its top at 100 is below the frame's bottom at 95 but still above the detail's end at 130, so
    // it goes to the default box.
    EXPECT_EQ(box, 1u);
    EXPECT_FALSE(areas.addedButton) << "the detail has its button";
}

TEST_F(WebFormAreasTest, BoundsLeaveTheBackgroundOutAndEntryObjectsAreFound)
{
    ObjectDesc background = Object(kKindPicture, "pBack", { 0, 0, 300, 400 });
    ASSERT_NO_FATAL_FAILURE(Load(53, { background, Object(kKindActive, "vA", { 20, 30, 40, 130 }, kCtlNonEnterable),
                                       Object(kKindActive, "vB", { 50, 10, 60, 80 }, kCtlEnterable),
                                       Object(kKindActive, "bGo", { 70, 10, 90, 60 }, kCtlButton) }));
    // The indexes used below follow the order given to Load: 0 pBack, 1 vA, 2 vB, 3 bGo.
    const std::vector<VFormObject*>& all = context_->Objects();
    // The second argument is the object to leave out. With nothing else in the list the results
    // are plain zeros, not leftover starting values of a search for the smallest.
    const WebObjectsBounds none = ShownObjectsBounds({ all[0] }, all[0]);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.bounds, (TbRect { 0, 0, 0, 0 }));
    EXPECT_EQ(none.smallestHeight, 0);
    const WebObjectsBounds some = ShownObjectsBounds({ all[0], all[1], all[2] }, all[0]);
    EXPECT_EQ(some.count, 2);
    // The union of vA and vB: top and right come from vA, left and bottom from vB. The
    // background's 300 by 400 would have swallowed both.
    EXPECT_EQ(some.bounds, (TbRect { 20, 10, 60, 130 }));
    // vA is 20 high and 100 wide, vB 10 high and 70 wide, so both smallest sizes come from vB.
    EXPECT_EQ(some.smallestHeight, 10);
    EXPECT_EQ(some.smallestWidth, 70);

    // A shown value takes no input; an enterable one does only while entry is on; a
    // button always does.
    context_->entryEnabled_ = 1;
    EXPECT_TRUE(HasNoEnterableChecks(*context_, { all[1] }));
    // One object that takes input is enough to turn the answer to false.
    EXPECT_FALSE(HasNoEnterableChecks(*context_, { all[1], all[2] }));
    context_->entryEnabled_ = 0;
    EXPECT_TRUE(HasNoEnterableChecks(*context_, { all[1], all[2] }));
    EXPECT_FALSE(HasNoEnterableChecks(*context_, { all[3] }));
}

} // namespace
