// The decorator in a real run: field sizes by type, generated names, the objects'
// factories and the placement of one group's fields in a rectangle.
#include "tests/design/formwizard/WizardFixture.h"

#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/FormChains.h"

#include <gtest/gtest.h>

namespace {

using namespace wizardtest;

class DecoratorRunTest : public WizardFixture {};

// A sample of the kind on table 1 with these loose fields, and its decorator.
struct Made {
    AFieldGroupArray groups;
    LayoutEditor editor;
    std::unique_ptr<AFormSample> sample;
    std::unique_ptr<AFormDecorator> look;
};

std::unique_ptr<Made> Make(int16_t kind, int16_t number, const std::vector<int16_t>& fields, bool preview = true)
{
    auto m = std::make_unique<Made>();
    m->groups = LooseFields(fields);
    m->sample = OpenSample(kind, number, 1, &m->groups, &m->editor, nullptr);
    if (m->sample)
        m->look = std::make_unique<AFormDecorator>(m->sample.get(), preview);
    return m;
}

TEST_F(DecoratorRunTest, FieldsAreSizedByTheirTypeInPageAndListForms)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        auto m = Make(1, 863, { 1 });
        ASSERT_NE(nullptr, m->look);
        AFormDecorator& look = *m->look;
        const StyleFont f = m->sample->Styles()->FontOf(1);
        const int16_t A = WizardTextWidth("A", f.font, f.size, f.face);
        const int16_t eight = WizardTextWidth("8", f.font, f.size, f.face);
        const int16_t h = WizardLineHeight(f.font, f.size, f.face);
        ASSERT_GT(A, 0);
        const struct {
            int16_t field;
            bool list;
            EntrySizes want;
        } cases[] = {
            { 1, false, { h, int16_t(50 * A), int16_t(50 * A), int16_t(50 * A) } },          // alpha 80: 50 "A"
            { 1, true, { h, int16_t(56 * A), int16_t(10 * A), int16_t(80 * A) } },
            { 2, false, { int16_t(4 * h), 0, 0, 0 } },                                       // text: open width
            { 2, true, { h, int16_t(30 * A), int16_t(15 * A), int16_t(80 * A) } },
            { 3, false, { 0, 0, 0, 0 } },                                                    // picture: open
            { 3, true, { 50, 50, 50, 50 } },
            { 4, false, { h, int16_t(8 * eight), int16_t(5 * eight), int16_t(14 * eight) } }, // long integer
        };
        for (const auto& c : cases) {
            const EntrySizes s = look.GetEntrySize(0, c.field, c.list, 1);
            EXPECT_EQ(c.want.height, s.height) << c.field << (c.list ? " list" : " page");
            EXPECT_EQ(c.want.preferred, s.preferred) << c.field << (c.list ? " list" : " page");
            EXPECT_EQ(c.want.minimum, s.minimum) << c.field << (c.list ? " list" : " page");
            EXPECT_EQ(c.want.maximum, s.maximum) << c.field << (c.list ? " list" : " page");
        }
        // A boolean is at least 16 high and 16 wide at least.
        EXPECT_GE(look.GetEntrySize(0, 6, false, 1).height, 16);
        EXPECT_EQ(16, look.GetEntrySize(0, 6, true, 1).minimum);
        // Open sizes become 1000 in the entry field.
        FieldObject* text = look.MakeEntryField(0, 2, false, true, 1);
        FieldObject* picture = look.MakeEntryField(0, 3, false, true, 1);
        EXPECT_EQ(kOpenSize, W(text->fBounds));
        EXPECT_EQ(4 * h, H(text->fBounds));
        EXPECT_EQ(1, text->fVerticalBar) << "a text field of a page screen form scrolls";
        EXPECT_EQ(kOpenSize, W(picture->fBounds));
        EXPECT_EQ(kOpenSize, H(picture->fBounds));
        delete text;
        delete picture;
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(DecoratorRunTest, GeneratedObjectsAreNumberedAcrossKindsWithTheirKindsPrefix)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        auto m = Make(1, 863, { 1 });
        ASSERT_NE(nullptr, m->look);
        AFormDecorator& look = *m->look;
        std::unique_ptr<LayoutObject> rect(look.MakeRect(TbRect { 0, 0, 10, 10 }, 3));
        std::unique_ptr<LayoutObject> text(look.MakeText("Hello", 2, -1));
        std::unique_ptr<LayoutObject> line(look.MakeLine(0, 0, 20, 0, 271));
        std::unique_ptr<LayoutObject> box(look.MakeGroupBox(TbRect { 0, 0, 50, 50 }, "Box"));
        EXPECT_EQ("Rectangle1", NameOf(rect.get()));
        EXPECT_EQ("Text2", NameOf(text.get()));
        EXPECT_EQ("Line3", NameOf(line.get()));
        EXPECT_EQ("Group Box4", NameOf(box.get()));
        // A field is named by its field; the counter still counts it.
        std::unique_ptr<LayoutObject> field(look.MakeField(0, 4, true, 80, -1, 1));
        EXPECT_EQ("Count", NameOf(field.get()));
        EXPECT_EQ(5, look.ObjectCounter());
        // A separator of no width is two pixels wide and named by item 56.
        std::unique_ptr<VarObject> separator(look.MakeSeparator(TbRect { 0, 30, 40, 30 }, 3, true));
        EXPECT_EQ(2, W(separator->fBounds));
        EXPECT_EQ("Separator3", NameOf(separator.get()));
        // Labels: the field's name, or with dynamic names its reference.
        std::unique_ptr<TextObject> label(look.MakeLabel(0, 5, -1, 2));
        EXPECT_EQ("Born", label->Text());
        m->sample->SetOptions(uint16_t(m->sample->Options() | kOptDynamicNames | kOptLabelColon));
        std::unique_ptr<TextObject> dynamic(look.MakeLabel(0, 5, -1, 2));
        EXPECT_EQ("<?[1]5> : ", dynamic->Text());
        // Texts fit a band: centred in it, as wide as it.
        TextObject* fitted = look.MakeTextInRect("Title", 2, TbRect { 100, 10, 140, 210 });
        ASSERT_NE(nullptr, fitted);
        EXPECT_EQ(10, fitted->fBounds.left);
        EXPECT_EQ(210, fitted->fBounds.right);
        EXPECT_EQ(120, (fitted->fBounds.top + fitted->fBounds.bottom + 1) / 2);
        delete fitted;
        EXPECT_EQ(nullptr, look.MakeTextInRect("Title", 2, TbRect { 10, 10, 10, 50 }));
    });
    EXPECT_EQ(0, out.Int("code"));
}

// Where each field of a placed chain went: name, left, top, width.
struct Placed {
    std::string name;
    int16_t left, top, width;
    bool operator==(const Placed&) const = default;
};
std::vector<Placed> Fields(LayoutObject* chain)
{
    std::vector<Placed> out;
    for (LayoutObject* o = ChainFirst(chain); o; o = o->GetNext())
        if (o->IsField())
            out.push_back({ NameOf(o), o->fBounds.left, o->fBounds.top, W(o->fBounds) });
    return out;
}

TEST_F(DecoratorRunTest, FieldsFlowAlongLinesAndOpenFieldsStartANewLine)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Without labels: Count, Born on a line; the text field below them, 250 wide.
        auto m = Make(1, 863, { 4, 5, 2 });
        ASSERT_NE(nullptr, m->look);
        m->sample->SetOptions(0);
        AFormDecorator& look = *m->look;
        LayoutObject* chain = nullptr;
        int32_t item = 0;
        EXPECT_TRUE(look.PlaceFields(TbRect { 0, 0, 600, 800 }, 0, &item, &chain, nullptr));
        EXPECT_EQ(3, item);
        std::vector<Placed> placed = Fields(chain);
        ASSERT_EQ(3u, placed.size());
        EXPECT_EQ(5, placed[0].left);
        EXPECT_EQ(5, placed[0].top);
        EXPECT_EQ(placed[0].left + placed[0].width + 10, placed[1].left) << "the field gap";
        EXPECT_EQ(placed[0].top, placed[1].top);
        EXPECT_EQ(5, placed[2].left) << "an open field starts a new line";
        EXPECT_GT(placed[2].top, placed[0].top);
        EXPECT_EQ(250, placed[2].width);
        ChainDelete(chain, false);

        // One per line: every field at the left, one under the other.
        m->sample->SetOptions(kOptOnePerLine);
        item = 0;
        EXPECT_TRUE(look.PlaceFields(TbRect { 0, 0, 600, 800 }, 0, &item, &chain, nullptr));
        placed = Fields(chain);
        ASSERT_EQ(3u, placed.size());
        EXPECT_EQ(5, placed[1].left);
        EXPECT_GT(placed[1].top, placed[0].top);
        ChainDelete(chain, false);

        // A label in front that leaves less than 50 for its field: the field is 50.
        m->sample->SetOptions(kOptLabelFront);
        item = 0;
        EXPECT_TRUE(look.PlaceFields(TbRect { 0, 0, 600, 80 }, 0, &item, &chain, nullptr));
        placed = Fields(chain);
        ASSERT_FALSE(placed.empty());
        EXPECT_EQ(50, placed[0].width);
        for (LayoutObject* o = chain; o; o = o->GetNext())
            EXPECT_LE(o->fBounds.right, 75) << NameOf(o);
        ChainDelete(chain, false);
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(DecoratorRunTest, AnOverflowingGroupKeepsWhatFitUnlessItHasATitle)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        auto m = Make(1, 863, { 4, 5, 1 });
        ASSERT_NE(nullptr, m->look);
        m->sample->SetOptions(kOptOnePerLine);
        AFormDecorator& look = *m->look;
        const int16_t h = look.GetEntrySize(0, 4, false, 1).height;
        // Room for two lines.
        const TbRect room { 0, 0, int16_t(10 + 2 * h + 10 + 2), 800 };
        LayoutObject* chain = nullptr;
        int32_t item = 0;
        EXPECT_FALSE(look.PlaceGroup(room, 0, &item, &chain, nullptr));
        EXPECT_EQ(2, item) << "the first field left over";
        EXPECT_EQ(2u, Fields(chain).size());
        ChainDelete(chain, false);
        // The rest goes on from there.
        EXPECT_TRUE(look.PlaceGroup(TbRect { 0, 0, 600, 800 }, 0, &item, &chain, nullptr));
        EXPECT_EQ(3, item);
        ChainDelete(chain, false);

        // A titled group is placed whole or not at all.
        AFieldGroupArray titled;
        titled.push_back(std::make_unique<AFieldGroup>(1, "Details"));
        for (int16_t f : { 4, 5, 1 })
            titled.back()->Add(0, f);
        m->sample->SetFieldGroups(&titled);
        item = 0;
        EXPECT_FALSE(look.PlaceGroup(TbRect { 0, 0, int16_t(room.bottom + 30), 800 }, 0, &item, &chain, nullptr));
        EXPECT_EQ(nullptr, chain);
        EXPECT_EQ(0, item);
        EXPECT_TRUE(look.PlaceGroup(TbRect { 0, 0, 600, 800 }, 0, &item, &chain, nullptr));
        ASSERT_NE(nullptr, chain);
        EXPECT_EQ(kLayoutKindGroupBox, ChainFirst(chain)->GetKind()) << "the box lies behind the fields";
        // The box is the fields' and labels' bounds grown by the margins.
        TbRect fields = ChainFirst(chain)->GetNext()->fBounds;
        for (LayoutObject* o = ChainFirst(chain)->GetNext(); o; o = o->GetNext())
            UnionRect(&fields, o->fBounds);
        EXPECT_EQ(25, fields.top) << "the box's top margin and the inset";
        EXPECT_EQ(fields.top - 20, ChainFirst(chain)->fBounds.top);
        EXPECT_EQ(fields.left - 10, ChainFirst(chain)->fBounds.left);
        EXPECT_EQ(fields.bottom + 10, ChainFirst(chain)->fBounds.bottom);
        ChainDelete(chain, false);
    });
    EXPECT_EQ(0, out.Int("code"));
}

} // namespace
