// The looks in a real run: the decorator of each look number, the page frames of the
// Classic, XP, Web and drawn looks with their button bars, the XP list, and the
// program's pictures the looks draw.
#include "tests/design/formwizard/WizardFixture.h"

#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/DrawnLooks.h"
#include "design/formwizard/FormChains.h"
#include "design/formwizard/Looks.h"
#include "framework/graphics/PictRenderer.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using namespace wizardtest;

// Each test works in a child process and builds its samples with Make. Most then ask the decorator
// for a page frame, a list form or a list header and check the bounds and kinds of the objects in
// the returned chain; the others look at the generated form's properties, at the decorator itself
// or at the program's resources. A chain is a linked list of raw pointers, so the test that asked
// for it frees it with ChainDelete once its checks are done.
class LooksRunTest : public WizardFixture {};

// The member order matters: the sample is given the addresses of the groups and the editor, and
// the decorator is made from the sample. Members are destroyed in reverse, so the decorator goes
// first and the groups last.
struct Made {
    AFieldGroupArray groups;
    LayoutEditor editor;
    std::unique_ptr<AFormSample> sample;
    std::unique_ptr<AFormDecorator> look;
};

// A sample of the kind on table 1 in the look, its buttons at `position` (0: none)
// and these options.
std::unique_ptr<Made> Make(int16_t kind, int16_t lookNumber, int16_t position, uint16_t options,
                           const std::vector<int16_t>& fields = { 1, 4 })
{
    // The struct lives on the heap so that the addresses handed to the sample stay the same when
    // the result is returned to the caller.
    auto m = std::make_unique<Made>();
    m->groups = LooseFields(fields);
    m->sample = OpenSample(kind, kind == 1 ? 863 : 861, 1, &m->groups, &m->editor, nullptr);
    // The result itself is not null even when no sample could be opened; sample and look are then
    // both empty.
    if (!m->sample)
        return m;
    m->sample->SetLookNumber(lookNumber);
    // The options are replaced as a whole, so a test gets exactly the flags it passes and none of
    // the sample's defaults.
    m->sample->SetOptions(options);
    Handle record = nullptr;
    // The position is written straight into the sample's button record, ahead of the decorator
    // being made. For 0 the word at offset 4 is cleared and the position is left alone; for
    // another value the word at offset 2 is set and the one at offset 4 keeps what the sample put
    // there.
    if (m->sample->GetButtonFamily(&record) && record) {
        uint8_t* r = reinterpret_cast<uint8_t*>(*record);
        if (position == 0)
            Write16(r + 4, 0);
        else
            Write16(r + 2, position);
    }
    // The second argument comes back from the decorator's Preview(), which the first test expects
    // to be true. The result is null for a number that has no look.
    m->look = CreateDecorator(m->sample.get(), true);
    return m;
}

// Follows GetNext from the head and keeps the chain's order. A null chain gives an empty vector,
// so loops over it do nothing.
std::vector<LayoutObject*> Objects(LayoutObject* chain)
{
    std::vector<LayoutObject*> out;
    for (LayoutObject* o = chain; o; o = o->GetNext())
        out.push_back(o);
    return out;
}

// A button is a variable whose name begins with a lower-case "b". The rfind call with position 0
// can match at the start of the name alone, so a "b" further on does not count.
int32_t CountButtons(LayoutObject* chain)
{
    int32_t n = 0;
    for (LayoutObject* o : Objects(chain))
        n += o->IsVariable() && NameOf(o).rfind("b", 0) == 0 ? 1 : 0;
    return n;
}

bool Inside(const TbRect& in, const TbRect& r)
{
    // Edges may coincide, so an object that reaches exactly to the page's edge is still inside.
    return r.top >= in.top && r.left >= in.left && r.bottom <= in.bottom && r.right <= in.right;
}

bool Overlap(const TbRect& a, const TbRect& b)
{
    // Strict comparisons let a button bar touch the field area without being counted as
    // overlapping it.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// In the order top, left, bottom, right this is a page 400 high and 600 wide, which is where the
// expected numbers in the tests below come from.
const TbRect kPage { 0, 0, 400, 600 };

TEST_F(LooksRunTest, EachLookNumberMakesItsDecoratorAndOthersMakeNone)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        const struct {
            int16_t number;
            const std::type_info& type;
            int16_t side;
        } cases[] = {
            { 1, typeid(AFormClassic), 36 },  { 2, typeid(AFormWeb), 0 },      { 3, typeid(AFormDSimple), 0 },
            { 4, typeid(AFormDMetallica), 0 }, { 5, typeid(AFormDLook3D), 0 }, { 6, typeid(AFormDSimple3D), 0 },
            { 7, typeid(AFormDNext), 0 },      { 8, typeid(AFormDCactus), 0 }, { 10, typeid(AFormXP), 78 },
            { 11, typeid(AFormOSX), 78 },
        };
        for (const auto& c : cases) {
            auto m = Make(1, c.number, 8, 0);
            ASSERT_NE(nullptr, m->look) << c.number;
            // The decorator is bound to a reference so that typeid looks at the object and gives
            // its actual class rather than the type of the smart pointer.
            AFormDecorator& look = *m->look;
            EXPECT_EQ(c.type, typeid(look)) << c.number;
            EXPECT_EQ(c.number, look.GetLookNumber());
            EXPECT_EQ(c.side, look.SideSize()) << c.number;
            EXPECT_TRUE(look.Preview());
            EXPECT_EQ(m->sample.get(), look.Sample());
        }
        // The temporary that Make returns lives until the end of the whole expression, so its
        // decorator can be read here without being stored.
        EXPECT_EQ(0, static_cast<AFormOSX&>(*Make(1, 11, 8, 0)->look).fLabelAxis);
        // 9 is a gap inside the range of looks, while 0, 12, -1 and 1000 lie outside it.
        for (int16_t refused : { 0, 9, 12, -1, 1000 })
            EXPECT_EQ(nullptr, Make(1, refused, 8, 0)->look) << refused;
        EXPECT_EQ(nullptr, CreateDecorator(nullptr, false));
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, ALookNumberWithoutALookGeneratesAnEmptyForm)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Number 9 leaves m->look null, but the sample exists and GenerateAndSave is called on the
        // sample alone.
        auto m = Make(1, 9, 8, kOptTitle);
        ASSERT_NE(nullptr, m->sample);
        // A form is still saved and gets a number above 0. It has pages, but the chain of each one
        // is empty.
        const int16_t made = m->sample->GenerateAndSave(0);
        ASSERT_GT(made, 0);
        for (const auto& page : m->editor.fPages.pages)
            EXPECT_EQ(nullptr, page.first);
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, TheXPPageSetsItsSideByWhereTheButtonsAre)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Both positions put the buttons at a side of the page and give the same width of 88. The
        // flag tells them apart: it is set for 11 and clear for 5.
        const struct {
            int16_t position;
            bool sideFlag;
        } cases[] = { { 5, false }, { 11, true } };
        for (const auto& c : cases) {
            auto m = Make(1, 10, c.position, kOptTitle);
            auto& xp = static_cast<AFormXP&>(*m->look);
            TbRect area {};
            LayoutObject* chain = nullptr;
            xp.BuildPageFrame(kPage, &area, &chain);
            EXPECT_EQ(88, xp.fSide) << c.position;
            EXPECT_EQ(c.sideFlag, xp.fLastSideFlag) << c.position;
            // Every button inside the page and apart from the fields' area.
            EXPECT_EQ(3, CountButtons(chain)) << c.position;
            for (LayoutObject* o : Objects(chain))
                if (o->IsVariable() && NameOf(o).rfind("b", 0) == 0) {
                    EXPECT_TRUE(Inside(kPage, o->fBounds)) << c.position << " " << NameOf(o);
                    // The field area and the bar may share an edge, but a field placed anywhere in
                    // the area must not be able to run under a button.
                    EXPECT_FALSE(Overlap(area, o->fBounds)) << c.position << " " << NameOf(o);
                }
            ChainDelete(chain, true);
        }
        // A bottom bar: the side is the bar's height + 16; no bar: 0.
        auto bottom = Make(1, 10, 8, 0);
        auto& xp = static_cast<AFormXP&>(*bottom->look);
        TbRect area {};
        LayoutObject* chain = nullptr;
        xp.BuildPageFrame(kPage, &area, &chain);
        TbRect bar {};
        // The last variable in the chain stands for the whole bar here, as just its top edge is
        // compared with the bottom of the field area.
        for (LayoutObject* o : Objects(chain))
            if (o->IsVariable())
                bar = o->fBounds;
        // The side is the bar's height plus 16, so a value above 16 means that a bar with some
        // height was measured.
        EXPECT_GT(xp.fSide, 16);
        EXPECT_LE(area.bottom, bar.top);
        ChainDelete(chain, true);
        auto none = Make(1, 10, 0, 0);
        auto& plain = static_cast<AFormXP&>(*none->look);
        plain.BuildPageFrame(kPage, &area, &chain);
        EXPECT_EQ(0, plain.fSide);
        // On the 600 wide page this is 585.
        EXPECT_EQ(kPage.right - 15, area.right) << "without buttons the fields reach near the right edge";
        ChainDelete(chain, true);
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, EveryLooksPageKeepsItsButtonsInsideThePageAndOutOfTheFieldArea)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Ten looks at four positions make forty pages. The Web look has no buttons at 5 and 11,
        // so for those two the button loop finds nothing and the checks on the area alone apply.
        for (int16_t look : { 1, 2, 3, 4, 5, 6, 7, 8, 10, 11 })
            for (int16_t position : { 2, 5, 8, 11 }) {
                // Title, date and record number are all switched on so that the header takes its
                // share of the page as well as the buttons.
                auto m = Make(1, look, position, kOptTitle | kOptDate | kOptRecordNumber);
                TbRect area {};
                LayoutObject* chain = nullptr;
                m->look->BuildPageFrame(kPage, &area, &chain);
                // These lower limits keep the test honest: an area squeezed to nothing would
                // overlap no button and pass the checks below. The page is 400 high, so more than
                // half of its height has to be left.
                EXPECT_GT(W(area), 200) << look << " at " << position;
                EXPECT_GT(H(area), 200) << look << " at " << position;
                EXPECT_TRUE(Inside(kPage, area)) << look << " at " << position;
                for (LayoutObject* o : Objects(chain))
                    if (o->IsVariable() && NameOf(o).rfind("b", 0) == 0) {
                        EXPECT_TRUE(Inside(kPage, o->fBounds)) << look << " at " << position;
                        EXPECT_FALSE(Overlap(area, o->fBounds)) << look << " at " << position;
                    }
                ChainDelete(chain, true);
            }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, WebPagesTakeButtonsOnlyAtTheTopOrBottom)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Positions 5 and 11 at the sides are dropped, while 2 at the top and 8 at the bottom keep
        // all three buttons of the page sample.
        const struct {
            int16_t position;
            int32_t buttons;
        } cases[] = { { 5, 0 }, { 11, 0 }, { 2, 3 }, { 8, 3 } };
        for (const auto& c : cases) {
            auto m = Make(1, 2, c.position, 0);
            TbRect area {};
            LayoutObject* chain = nullptr;
            m->look->BuildPageFrame(kPage, &area, &chain);
            EXPECT_EQ(c.buttons, CountButtons(chain)) << c.position;
            ChainDelete(chain, true);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, AnXPListWithoutButtonsHasNothingNearItsBottom)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // The two runs differ in the button position alone, so whatever appears for 2 and not for
        // 0 comes with the button bar.
        for (int16_t position : { int16_t(0), int16_t(2) }) {
            auto m = Make(2, 10, position, kOptLabelTop | kOptResetPrint);
            LayoutObject* chain = m->look->BuildListForm({ 120, 80 });
            int32_t bandPictures = 0, raisedLines = 0;
            TbRect fields {};
            bool firstField = true;
            for (LayoutObject* o : Objects(chain)) {
                int16_t id = 0;
                // The id counts when the object is a picture and has a library reference; for
                // other objects the test fails before -2024 is compared.
                if (auto* p = dynamic_cast<ImageObject*>(o); p && p->GetLibraryReference(&id, nullptr) && id == -2024)
                    ++bandPictures;
                // A raised line is recognised by its class together with appearance 4, which
                // leaves out lines of other appearances.
                if (dynamic_cast<LineObject*>(o) && o->fAppearance == 4)
                    ++raisedLines;
                if (o->IsField()) {
                    // The first field seeds the rectangle. A union that started from the zero
                    // rectangle could stretch to the origin and make the comparison with the
                    // markers meaningless.
                    if (firstField)
                        fields = o->fBounds, firstField = false;
                    else
                        UnionRect(&fields, o->fBounds);
                }
            }
            EXPECT_EQ(position ? 1 : 0, bandPictures) << position;
            EXPECT_EQ(position ? 1 : 0, raisedLines) << position;
            EXPECT_EQ(position ? 1 : 0, CountButtons(chain)) << "the list sample's one button";
            // The list lines follow the fields.
            const int16_t* markers = m->sample->Markers();
            // The first marker must lie strictly above the fields, while the second may fall
            // exactly on their bottom edge. The markers belong to the sample, so they are read
            // while m is still alive.
            EXPECT_LT(markers[0], fields.top);
            EXPECT_GE(markers[1], fields.bottom);
            ChainDelete(chain, true);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, TheXPListTitleStopsAt600)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // The title may reach 15 short of the right edge but no further than 600. At 400 the limit
        // is 385; at 2000 it would be 1985, so 600 applies.
        for (int16_t right : { int16_t(400), int16_t(2000) }) {
            auto m = Make(2, 10, 0, kOptTitle | kOptDate);
            TbRect header {};
            LayoutObject* chain = m->look->BuildXPListHeader(TbRect { 0, 0, 1000, right }, &header, 0, 0, false);
            TextObject* title = nullptr;
            // The loop keeps the last text object in the chain and takes that as the title.
            for (LayoutObject* o : Objects(chain))
                if (auto* t = dynamic_cast<TextObject*>(o))
                    title = t;
            ASSERT_NE(nullptr, title) << right;
            EXPECT_LE(title->fBounds.right, std::min<int16_t>(600, int16_t(right - 15))) << right;
            EXPECT_EQ(50, header.top) << right;
            // The box behind the date has a line on the screen only.
            for (LayoutObject* o : Objects(chain)) {
                if (auto* r = dynamic_cast<RectObject*>(o)) {
                    EXPECT_EQ(1, r->fDrawing.penWidth);
                }
            }
            EXPECT_EQ(1000, header.bottom) << "buttons not in the header: the rectangle's bottom";
            ChainDelete(chain, true);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, PrinterListsDrawTheXPDividersAndDateBoxWithoutLineWidth)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Kind 2 is the list for the screen and kind 4 the one for the printer. Options and
        // rectangle are the same for both, so the differences in pen width and in the number of
        // drawn objects come from the kind.
        for (int16_t kind : { int16_t(2), int16_t(4) }) {
            auto m = Make(kind, 10, 0, kOptTitle | kOptDate | kOptPageNumber);
            TbRect header {};
            LayoutObject* chain = m->look->BuildXPListHeader(TbRect { 0, 0, 1000, 500 }, &header, 0, 0, false);
            int32_t drawn = 0;
            // Casting to DrawingObject catches the date's box and the page number's divider in one
            // loop. On paper both are expected with pen width 0; on the screen there is one
            // object, with width 1.
            for (LayoutObject* o : Objects(chain))
                if (auto* d = dynamic_cast<DrawingObject*>(o)) {
                    ++drawn;
                    EXPECT_EQ(kind == 4 ? 0 : 1, d->fDrawing.penWidth) << kind << " " << NameOf(o);
                }
            EXPECT_EQ(kind == 4 ? 2 : 1, drawn) << "the date's box, and the page number's divider on paper";
            ChainDelete(chain, true);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, TheClassicPanelIsLeftOfWidthSUnlessTheButtonsAreRight)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // No buttons: the panel on the left, s wide, below the header band.
        {
            auto m = Make(1, 1, 0, 0);
            TbRect area {};
            LayoutObject* chain = nullptr;
            m->look->BuildPageFrame(kPage, &area, &chain);
            // With a side of 36 this is top 45, left 10, bottom 390 and right 46: a strip 36 wide,
            // set 10 in from the left and from the bottom of the page.
            const TbRect want { int16_t(36 + 9), 10, int16_t(400 - 10), int16_t(36 + 10) };
            bool found = false;
            // The bounds are compared byte for byte, so all four edges have to match exactly.
            for (LayoutObject* o : Objects(chain))
                found = found || std::memcmp(&o->fBounds, &want, sizeof want) == 0;
            EXPECT_TRUE(found);
            EXPECT_GE(area.left, want.right);
            ChainDelete(chain, true);
        }
        // Buttons at 5: a panel on the right at least as wide as the bar + 10, holding it.
        {
            auto m = Make(1, 1, 5, 0);
            TbRect area {};
            LayoutObject* chain = nullptr;
            m->look->BuildPageFrame(kPage, &area, &chain);
            TbRect bar {};
            bool first = true;
            for (LayoutObject* o : Objects(chain))
                if (o->IsVariable() && NameOf(o).rfind("b", 0) == 0) {
                    if (first)
                        bar = o->fBounds, first = false;
                    else
                        UnionRect(&bar, o->fBounds);
                }
            // If no button was found, the bar would still be the zero rectangle and the panel
            // check below would say nothing.
            ASSERT_FALSE(first);
            bool panel = false;
            // The panel is picked out by appearance 3, a right edge 10 in from the page's 600 and
            // a top of 46. It has to be at least 36 wide, or the bar's width plus 10 where that is
            // more: a bar 20 wide needs 36, one 40 wide needs 50.
            for (LayoutObject* o : Objects(chain))
                if (dynamic_cast<RectObject*>(o) && o->fAppearance == 3 && o->fBounds.right == 590 &&
                    o->fBounds.top == 36 + 10)
                    panel = W(o->fBounds) >= std::max<int16_t>(36, int16_t(W(bar) + 10)) && Inside(o->fBounds, bar);
            EXPECT_TRUE(panel);
            EXPECT_LE(area.right, bar.left);
            ChainDelete(chain, true);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, TheDrawnLooksFrames)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // DCactus: no frame; the field area is the page less the bar and its insets.
        {
            auto m = Make(1, 8, 8, kOptTitle | kOptDate);
            TbRect area {};
            LayoutObject* chain = nullptr;
            m->look->BuildPageFrame(kPage, &area, &chain);
            TbRect bar {};
            // The bounds of the whole chain can stand for the bar because this look adds no frame.
            // The loop that follows checks this by refusing anything but variables and texts.
            ChainBounds(chain, &bar, false);
            for (LayoutObject* o : Objects(chain))
                EXPECT_TRUE(o->IsVariable() || dynamic_cast<TextObject*>(o)) << NameOf(o) << " is not of the bar";
            EXPECT_EQ(kPage.top, area.top);
            EXPECT_EQ(kPage.left, area.left);
            EXPECT_EQ(kPage.right, area.right);
            // The inset of 5 is taken twice, so a bar 30 high would leave a bottom of 400 - 30 -
            // 10 = 360.
            EXPECT_EQ(int16_t(kPage.bottom - H(bar) - 2 * 5), area.bottom);
            ChainDelete(chain, true);
        }
        // DSimple: a panel behind the page's buttons, none behind a list's.
        {
            auto page = Make(1, 3, 8, 0);
            auto& simple = static_cast<AFormSimple&>(*page->look);
            TbRect area = kPage;
            // DecorateButtonBar is called directly with a bar along the bottom 50 units of the
            // page. The same rectangle and position are used for the list sample below, where the
            // result has to be null.
            LayoutObject* panel = simple.DecorateButtonBar(nullptr, TbRect { 350, 0, 400, 600 }, &area, false, 8);
            EXPECT_NE(nullptr, panel);
            ChainDelete(panel, true);
            auto list = Make(2, 3, 8, kOptLabelTop);
            EXPECT_EQ(nullptr, static_cast<AFormSimple&>(*list->look)
                                   .DecorateButtonBar(nullptr, TbRect { 350, 0, 400, 600 }, &area, true, 8));
            LayoutObject* chain = list->look->BuildListForm({ 120, 80 });
            TbRect bar {};
            bool first = true;
            // Both arms end in a bool so that the conditional has one type. The first button sets
            // the rectangle and clears the flag; later ones widen it.
            for (LayoutObject* o : Objects(chain))
                if (o->IsVariable() && NameOf(o).rfind("b", 0) == 0)
                    first ? (bar = o->fBounds, first = false) : (UnionRect(&bar, o->fBounds), false);
            ASSERT_FALSE(first);
            for (LayoutObject* o : Objects(chain))
                if (dynamic_cast<RectObject*>(o) && o->fAppearance == 0) {
                    EXPECT_FALSE(Inside(o->fBounds, bar)) << "a panel behind the list's buttons";
                }
            ChainDelete(chain, true);
        }
        // DMetallica's group boxes: other margins only for one field a line with the
        // labels in front.
        const struct {
            uint16_t options;
            int16_t top, left;
        } margins[] = { { kOptOnePerLine | kOptLabelFront, 30, 0 },
                        { kOptOnePerLine | kOptLabelTop, 20, 10 },
                        { kOptLabelFront, 20, 10 },
                        { 0, 20, 10 } };
        // The rows vary the two flags one at a time: the label moved to the top, one field a line
        // taken away, and then no flags at all. Each of these has to fall back to 20 and 10.
        for (const auto& c : margins) {
            auto m = Make(1, 4, 0, c.options);
            const GroupBoxMargins g = m->look->GetGroupBoxMargins();
            EXPECT_EQ(c.top, g.top) << c.options;
            EXPECT_EQ(c.left, g.left) << c.options;
        }
        // DMetallica: the corner picture stays with a title and goes without anything else.
        for (uint16_t options : { uint16_t(0), uint16_t(kOptTitle) }) {
            auto m = Make(1, 4, 0, options);
            TbRect inner {};
            // No button bar is involved here. With a title the inner area starts at 42, below a
            // band of 32 and the inset of 10; without one it starts at 10. The left inset is 10 in
            // both cases.
            LayoutObject* frame = static_cast<AFormSimple&>(*m->look).BuildFrame(kPage, &inner, 0, 0, false);
            int32_t pictures = 0;
            for (LayoutObject* o : Objects(frame))
                pictures += o->IsPicture() ? 1 : 0;
            EXPECT_EQ(options ? 1 : 0, pictures) << options;
            EXPECT_EQ(options ? 32 + 10 : 10, inner.top) << options;
            EXPECT_EQ(10, inner.left);
            ChainDelete(frame, true);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, TitledGroupsOfTheDrawnLooksCarryTheirTitleAsAText)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Which label position turns the title into a text depends on the look: labels on top for
        // look 3, labels in front for look 4, each with one field a line. The look 1 row is a
        // control that keeps its group box.
        const struct {
            int16_t look;
            uint16_t options;
            bool asText;
        } cases[] = {
            { 3, kOptOnePerLine | kOptLabelTop, true },    { 3, kOptLabelTop, false },
            { 3, kOptOnePerLine | kOptLabelFront, false }, { 4, kOptOnePerLine | kOptLabelFront, true },
            { 4, kOptOnePerLine | kOptLabelTop, false },   { 1, kOptOnePerLine | kOptLabelTop, false },
        };
        for (const auto& c : cases) {
            auto m = Make(1, c.look, 0, c.options);
            // The sample was given the address of this vector, so its contents are exchanged in
            // place. The loose fields from Make make way for one titled group holding the same
            // fields 1 and 4.
            m->groups.clear();
            m->groups.push_back(std::make_unique<AFieldGroup>(1, "Address"));
            m->groups.back()->Add(0, 1);
            m->groups.back()->Add(0, 4);
            int32_t item = 0;
            LayoutObject* chain = nullptr;
            LayoutObject* decoration = nullptr;
            ASSERT_TRUE(m->look->PlaceGroup(TbRect { 0, 0, 400, 600 }, 0, &item, &chain, &decoration))
                << c.look << " " << c.options;
            int32_t boxes = 0, titles = 0;
            // PlaceGroup returns two chains, and the title may be in either, so both are searched.
            for (LayoutObject* part : { chain, decoration })
                for (LayoutObject* o : Objects(part)) {
                    boxes += dynamic_cast<GroupBoxObj*>(o) ? 1 : 0;
                    // Group boxes are left out of the text count, so that a box which also passes
                    // the cast to TextObject is not counted twice.
                    if (auto* t = dynamic_cast<TextObject*>(o); t && !dynamic_cast<GroupBoxObj*>(o))
                        titles += t->Text() == "Address" ? 1 : 0;
                }
            EXPECT_EQ(c.asText ? 0 : 1, boxes) << c.look << " " << c.options;
            EXPECT_EQ(c.asText ? 1 : 0, titles) << c.look << " " << c.options;
            // The two chains are joined first so that one call frees both.
            ChainDelete(ChainJoin(chain, decoration), true);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(LooksRunTest, TheProgramShipsThePicturesAndNamesOfTheLooks)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        TbPort port;
        // The pictures need an open port to draw into, so it is opened ahead of the loop and
        // closed when the loop is done.
        ASSERT_EQ(noErr, TbPortOpenSized(&port, 32, 32));
        for (int16_t n : { 880, 882, 898, 2024, 2025, 2082 }) {
            Handle h = TbResourceGet("PICT"_os, n);
            ASSERT_NE(nullptr, h) << "PICT " << n;
            // The handle is locked while PictRender reads through the raw pointer, because the
            // block behind an unlocked handle may move.
            TbHandleLock(h);
            EXPECT_EQ(kPictRendered, PictRender(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h),
                                                TbRect { 0, 0, 32, 32 }))
                << n;
            TbHandleUnlock(h);
        }
        TbPortClose(&port);
        // A name for every look number the pop-up offers, up to look 11.
        const std::vector<std::string> names = WizardLookNames();
        // The names are indexed by look number less one, so number 9 needs an entry to keep 10 and
        // 11 in place. It has a name but no look, which is what the loop checks.
        ASSERT_EQ(11u, names.size());
        for (int16_t n = 1; n <= 11; ++n) {
            WizardLook look {};
            EXPECT_EQ(n != 9, WizardLookOfNumber(n, &look)) << n;
            EXPECT_FALSE(names[size_t(n - 1)].empty()) << n;
        }
        // A missing picture is dropped rather than made empty.
        auto m = Make(1, 4, 0, 0);
        // 31999 is an id without a picture. Both ways of making a picture object have to return
        // null for it, so a caller must be ready to get nothing back.
        EXPECT_EQ(nullptr, m->look->MakePictureAt(TbPoint { 0, 0 }, 31999));
        EXPECT_EQ(nullptr, m->look->MakeProgramPictureRef(TbRect { 0, 0, 10, 10 }, 31999, 0, false));
        LayoutObject* badge = m->look->MakePictureAt(TbPoint { 10, 10 }, 880);
        ASSERT_NE(nullptr, badge);
        EXPECT_EQ(24, W(badge->fBounds));
        EXPECT_EQ(24, H(badge->fBounds));
        // The badge was made by itself and never joined to a chain, so it is deleted directly.
        delete badge;
    });
    EXPECT_EQ(0, out.Int("code"));
}

} // namespace

// The size a generated form stores: the look's margins around its objects by kind and
// bar position (an XP page without buttons keeps the size of its page), fixed, and
// not applied until the designer asks for it.
TEST_F(LooksRunTest, AGeneratedFormStoresItsLooksMargins)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Zero and negative numbers are expected exactly. As no expected margin is positive, 1 is
        // free to mark the row where any positive size will do.
        const struct {
            int16_t kind, look, position;
            int16_t width, height; // 1: the positive size of the page
        } cases[] = {
            { 1, 1, 8, -20, -20 },   { 1, 10, 2, 0, -10 },   { 1, 10, 11, -15, 0 }, { 1, 10, 5, 0, 0 },
            { 1, 10, 0, 1, 1 },      { 1, 11, 5, -2, -20 },  { 1, 11, 8, -19, -3 }, { 1, 11, 2, -19, -20 },
            { 1, 11, 11, -24, -20 }, { 1, 11, 0, -24, -20 }, { 3, 10, 0, -15, -20 },
        };
        for (const auto& c : cases) {
            auto m = Make(c.kind, c.look, c.position, 0);
            ASSERT_NE(nullptr, m->look);
            // Generate is given the decorator directly and works on the editor that Make passed to
            // the sample, so the properties can be read from there without saving a form.
            m->sample->Generate(*m->look);
            const FormProperties& p = m->editor.fProperties;
            EXPECT_TRUE(p.fixedWidth && p.fixedHeight && !p.applyFormSize) << "the generation's marks";
            if (c.width == 1) {
                EXPECT_GT(p.width, 0) << c.look << "/" << c.position;
                EXPECT_GT(p.height, 0) << c.look << "/" << c.position;
            } else {
                EXPECT_EQ(c.width, p.width) << c.kind << " " << c.look << "/" << c.position;
                EXPECT_EQ(c.height, p.height) << c.kind << " " << c.look << "/" << c.position;
            }
        }
        // A list keeps its height and takes the look's horizontal margin.
        auto list = Make(2, 10, 0, 0);
        list->sample->Generate(*list->look);
        // The two numbers differ in kind: the width is a margin of 16, stored as a negative value,
        // while the height is a real size and so positive.
        EXPECT_EQ(-16, list->editor.fProperties.width);
        EXPECT_GT(list->editor.fProperties.height, 0);
    });
    EXPECT_EQ(0, out.Int("code"));
}
