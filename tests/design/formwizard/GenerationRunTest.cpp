// Generating whole forms in a real run: page forms over their pages (strips, several
// pages, shrinking), list columns, and the button bar.
#include "tests/design/formwizard/WizardFixture.h"

#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/ButtonBar.h"
#include "design/formwizard/FormChains.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

namespace {

using namespace wizardtest;

// Generates forms in memory, one child process for each test, and checks their geometry and object
// chains without saving anything. A sample holds the settings and receives the pages, while a
// decorator, the look, decides sizes and builds objects; Generate brings the two together, and
// other tests call the column or button functions directly. Settings, options and button record
// are changed before Generate, because it works from them. Chains that a test builds directly are
// deleted by that test, and so are the button records it allocates.
class GenerationRunTest : public WizardFixture {};

// The order of the members matters. The sample is given the addresses of groups and editor, and
// the look that of the sample, so destruction in reverse takes the look first and the groups last.
struct Made {
    AFieldGroupArray groups;
    LayoutEditor editor;
    std::unique_ptr<AFormSample> sample;
    std::unique_ptr<AFormDecorator> look;
};

// A page sample for the screen of the size, without buttons, with these options.
std::unique_ptr<Made> Page(int16_t width, int16_t height, uint16_t options, const std::vector<int16_t>& fields)
{
    // Made on the heap, so that the addresses handed to the sample stay valid when the result is
    // returned.
    auto m = std::make_unique<Made>();
    m->groups = LooseFields(fields);
    m->sample = OpenSample(1, 863, 1, &m->groups, &m->editor, nullptr);
    // On failure the result comes back with no look, which is why tests can assert on look before
    // generating.
    if (!m->sample)
        return m;
    m->sample->SetSetting(12, width);
    m->sample->SetSetting(14, height);
    // This replaces the whole option word, so a test gets just the options it names and none of
    // the defaults.
    m->sample->SetOptions(options);
    Handle record = nullptr;
    m->sample->GetButtonFamily(&record);
    // The word at 4 of a button record is the number of buttons. With 0 there, no bar takes space
    // away from the fields.
    if (record)
        Write16(reinterpret_cast<uint8_t*>(*record) + 4, 0);
    m->look = std::make_unique<AFormDecorator>(m->sample.get(), false);
    return m;
}

// Pages are counted from 1 by the callers, and labels are left out, so a field with its label
// counts once.
int32_t FieldCount(const LayoutEditor& e, size_t page)
{
    int32_t n = 0;
    for (LayoutObject* o : PageObjects(e, page))
        n += o->IsField() ? 1 : 0;
    return n;
}

TEST_F(GenerationRunTest, PageFormsFillTheirAreaPageByPage)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        const std::vector<int16_t> all { 1, 4, 5, 6, 7 };
        // An area 39 high makes nothing (a screen page is at least 250 wide).
        {
            auto m = Page(400, 39, 0, all);
            // Stops before the dereference below if no sample could be opened.
            ASSERT_NE(nullptr, m->look);
            m->sample->Generate(*m->look);
            EXPECT_EQ(0, m->sample->PagesMade());
        }
        // Every field fits one page, which becomes the form's single page.
        {
            auto m = Page(800, 600, kOptKeepSize, all);
            m->sample->Generate(*m->look);
            EXPECT_EQ(1, m->sample->PagesMade());
            EXPECT_EQ(5, FieldCount(m->editor, 1));
        }
        // One per line (option 4): only strips below are made, every field at the left.
        {
            auto m = Page(800, 600, kOptKeepSize | kOptOnePerLine, all);
            m->sample->Generate(*m->look);
            // Starting at -1 lets the first object lie at the very top. From then on the tops must
            // rise strictly, so no two objects share a line.
            int16_t lastTop = -1;
            for (LayoutObject* o : PageObjects(m->editor, 1)) {
                EXPECT_EQ(5, o->fBounds.left);
                EXPECT_GT(o->fBounds.top, lastTop);
                lastTop = o->fBounds.top;
            }
        }
        // Too many for one page: a single-page sample leaves the rest unplaced...
        {
            auto m = Page(260, 60, kOptKeepSize | kOptOnePerLine, all);
            m->sample->Generate(*m->look);
            EXPECT_EQ(1, m->sample->PagesMade());
            // Between 1 and 4 of the five fields are placed: some fit in 60 of height, and the
            // rest are dropped without a further page.
            const int32_t first = FieldCount(m->editor, 1);
            EXPECT_GT(first, 0);
            EXPECT_LT(first, 5);
        }
        // ...one that may use several restarts with the look told so and spreads them.
        {
            auto m = Page(260, 60, kOptKeepSize | kOptOnePerLine | kOptSeveralPages, all);
            m->sample->Generate(*m->look);
            EXPECT_TRUE(m->look->SeveralPages());
            EXPECT_GT(m->sample->PagesMade(), 1);
            int32_t total = 0;
            // No page may be empty, and the sum must be five, so a field neither disappears nor is
            // placed twice when generation starts again.
            for (int16_t p = 1; p <= m->sample->PagesMade(); ++p) {
                EXPECT_GT(FieldCount(m->editor, size_t(p)), 0) << "page " << p;
                total += FieldCount(m->editor, size_t(p));
            }
            EXPECT_EQ(5, total);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(GenerationRunTest, APageFormShrinksOnceToWhatItHolds)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // The size is not kept here, so the 600 by 400 area may shrink round the two fields.
        auto m = Page(600, 400, kOptOnePerLine, { 4, 5 });
        ASSERT_NE(nullptr, m->look);
        m->sample->Generate(*m->look);
        TbRect placed {};
        bool any = false;
        // The first object sets the rectangle and the others extend it, so the empty starting
        // value takes no part in the union.
        for (LayoutObject* o : PageObjects(m->editor, 1)) {
            if (any)
                UnionRect(&placed, o->fBounds);
            else
                placed = o->fBounds, any = true;
        }
        ASSERT_TRUE(any);
        const TbRect shrunk = static_cast<AFormSamplePage&>(*m->sample).PageArea();
        // The width follows the rightmost object plus 5, but not below 250: a right edge of 180
        // gives 250, one of 300 gives 305. For the height the margin of 5 is all that is added.
        EXPECT_EQ(std::max<int16_t>(250, int16_t(placed.right + 5)), shrunk.right - shrunk.left);
        EXPECT_EQ(placed.bottom + 5, shrunk.bottom - shrunk.top);
        // With the size kept, nothing shrinks.
        auto kept = Page(600, 400, kOptOnePerLine | kOptKeepSize, { 4, 5 });
        kept->sample->Generate(*kept->look);
        const TbRect whole = static_cast<AFormSamplePage&>(*kept->sample).PageArea();
        EXPECT_EQ(600, whole.right - whole.left);
        EXPECT_EQ(400, whole.bottom - whole.top);
        // Either way the form stores the look's margins around its objects.
        for (const LayoutEditor* e : { &m->editor, &kept->editor }) {
            EXPECT_EQ(-20, e->fProperties.width);
            EXPECT_EQ(-20, e->fProperties.height);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

// A look whose columns are all 50 at least, 80 preferred and 120 at most.
class FixedColumns : public AFormDecorator {
public:
    using AFormDecorator::AFormDecorator;
    // The column numbers are ignored, so the expected widths can be worked out by hand without
    // depending on fonts or field types.
    void GetColumnWidths(int32_t, int32_t, int16_t* preferred, int16_t* minimum, int16_t* maximum) override
    {
        *preferred = 80, *minimum = 50, *maximum = 120;
    }
};

TEST_F(GenerationRunTest, ListColumnsScaleToAFixedWidthAndAStrictWidthKeepsWhatFits)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1, 2, 3, 4, 5, 6, 7, 1, 2, 3 });
        LayoutEditor editor;
        auto sample = OpenSample(2, 861, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, sample);
        FixedColumns look(sample.get(), true);
        // The spacing of ten columns is added to the widths asked for, so that the part left for
        // the columns is a round number.
        const int16_t spacing = look.GetColumnsSpacing(10);
        int16_t total = 0;
        // Usable 1000: halfway toward the maxima, 100 each.
        std::vector<int16_t> widths = ListColumnWidths(look, int16_t(1000 + spacing), false, &total);
        // Ten columns want 800 and may take 1200. A usable 1000 is half of the way between, so
        // each goes from 80 to 100.
        EXPECT_EQ(std::vector<int16_t>(10, 100), widths);
        EXPECT_EQ(1000 + spacing, total);
        // A width that does not divide: the last column takes the rest.
        widths = ListColumnWidths(look, int16_t(1003 + spacing), false, &total);
        ASSERT_EQ(10u, widths.size());
        // 1003 over ten columns leaves 3 that cannot be shared evenly; the sum shows that none of
        // it is lost.
        int32_t sum = 0;
        for (int16_t w : widths)
            sum += w;
        EXPECT_EQ(1003, sum);
        // Free: the preferred widths.
        widths = ListColumnWidths(look, 0, false, &total);
        // A width of 0 asks for no fixed size, so nothing is scaled.
        EXPECT_EQ(std::vector<int16_t>(10, 80), widths);
        // Strict and below the least sum: the columns that fit.
        widths = ListColumnWidths(look, int16_t(230 + spacing), true, &total);
        // Ten columns need at least 500. In 230 there is room for four of 50, and the remaining 30
        // is too little for a fifth, so six columns are dropped rather than narrowed.
        EXPECT_EQ(std::vector<int16_t>(4, 50), widths);
        // Strict and narrower than the spacing: nothing.
        widths = ListColumnWidths(look, 2, true, &total);
        EXPECT_TRUE(widths.empty());
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(GenerationRunTest, TheBaseListFormHasAHeaderOfLabelsAndARowOfFields)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1, 4 });
        LayoutEditor editor;
        auto sample = OpenSample(2, 861, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, sample);
        AFormDecorator look(sample.get(), true);
        // Without any column: no lines, and the list's limits 20, 25, 29, 39.
        LayoutObject* none = look.BuildListForm({});
        // No columns means an empty chain, though the limits are still set in the sample.
        EXPECT_EQ(nullptr, none);
        EXPECT_EQ((std::vector<int16_t> { 20, 25, 29, 39 }),
                  std::vector<int16_t>(sample->Markers(), sample->Markers() + 4));
        // Two columns: their labels above, their fields below, lines between.
        LayoutObject* chain = look.BuildListForm({ 100, 60 });
        std::vector<LayoutObject*> fields, labels, lines;
        // Whatever is neither a field nor a line goes to the labels, so an object of an unexpected
        // kind would upset the count of two.
        for (LayoutObject* o = chain; o; o = o->GetNext())
            (o->IsField() ? fields : o->GetKind() == kLayoutKindLine ? lines : labels).push_back(o);
        ASSERT_EQ(2u, fields.size());
        ASSERT_EQ(2u, labels.size());
        EXPECT_EQ(4u, lines.size()) << "two column lines, the header's and the bottom's";
        EXPECT_EQ(5, fields[0]->fBounds.left);
        // The second field starts at 114: the left margin of 5, the first width of 100, then 4 up
        // to the column line and 5 after it.
        EXPECT_EQ(5 + 100 + 4 + 5, fields[1]->fBounds.left);
        EXPECT_EQ(100, W(fields[0]->fBounds));
        EXPECT_GT(fields[0]->fBounds.top, labels[0]->fBounds.bottom);
        EXPECT_EQ(labels[0]->fBounds.bottom + 5, sample->Markers()[0]) << "the header line";
        EXPECT_EQ(fields[0]->fBounds.bottom + 5, sample->Markers()[1]) << "the detail line";
        // A list's field is one line high.
        EXPECT_EQ(look.GetEntrySize(0, 1, true, 3).height, H(fields[0]->fBounds));
        // The chain was built for the test and belongs to it, so it is deleted here.
        ChainDelete(chain, false);
    });
    EXPECT_EQ(0, out.Int("code"));
}

// A button record of these actions at the position (custom labels where given).
Handle Record(int16_t position, const std::vector<std::pair<int16_t, std::string>>& buttons)
{
    // Zeroed memory makes the entries without a custom label complete as they are: their label
    // mark and label length stay 0.
    Handle h = TbHandleNewZeroed(kButtonRecordHead + kButtonEntrySize * int32_t(buttons.size()));
    uint8_t* r = reinterpret_cast<uint8_t*>(*h);
    Write16(r, 1);
    Write16(r + 2, position);
    Write16(r + 4, int16_t(buttons.size()));
    for (size_t i = 0; i < buttons.size(); ++i) {
        // Entries follow the head at a fixed size, so entry 2 starts at the head plus two entry
        // sizes. The action is at 0, the label mark at 2 and the label at 4.
        uint8_t* e = r + kButtonRecordHead + kButtonEntrySize * i;
        Write16(e, buttons[i].first);
        if (!buttons[i].second.empty()) {
            Write16(e + 2, 1);
            SetPascal(e + 4, buttons[i].second, 63);
        }
    }
    // The caller owns the handle and disposes of it after the last bar built from it.
    return h;
}

std::vector<LayoutObject*> Buttons(LayoutObject* chain)
{
    // A null chain gives an empty list, so a bar without buttons can be counted like another.
    // Separators are variables too and are included.
    std::vector<LayoutObject*> out;
    for (LayoutObject* o = chain; o; o = o->GetNext())
        if (o->IsVariable())
            out.push_back(o);
    return out;
}

TEST_F(GenerationRunTest, TheButtonBarLeavesOutRepeatedSeparatorsAndStopsAtItsEdge)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        std::unique_ptr<AFormSample> sample;
        std::unique_ptr<AButtonFamily> family = LoadButtonFamily(nullptr, 1);
        ASSERT_NE(nullptr, family);
        LayoutEditor editor;
        const TbRect wide { 0, 0, 100, 2000 };
        // Action 1006 is the separator. Two or three in a row leave one, but with a button between
        // them both stay, which makes three objects.
        const struct {
            std::vector<int16_t> actions;
            size_t buttons;
        } cases[] = {
            { { 1006, 1006 }, 1 },
            { { 1006, 1006, 1006 }, 1 },
            { { 1006, 1, 1006 }, 3 },
            { { 1, 8, 9, 2 }, 4 },
        };
        for (const auto& c : cases) {
            std::vector<std::pair<int16_t, std::string>> list;
            for (int16_t a : c.actions)
                list.push_back({ a, {} });
            Handle record = Record(8, list);
            // Set to -1, so that the 0 expected afterwards must have been written by BuildButtons.
            int16_t left = -1;
            LayoutObject* chain = BuildButtons(*family, &editor, record, wide, true, true, 0, &left);
            EXPECT_EQ(c.buttons, Buttons(chain).size()) << c.actions.size();
            EXPECT_EQ(0, left);
            ChainDelete(chain, false);
            // The page buttons are left out of a form of one page.
            chain = BuildButtons(*family, &editor, record, wide, true, true, kBarSkipPages, &left);
            size_t pages = 0;
            // Actions 8 and 9 are the page buttons. The list 1, 8, 9, 2 keeps two of its four, and
            // the other lists lose nothing.
            for (int16_t a : c.actions)
                pages += a == 8 || a == 9;
            EXPECT_EQ(c.buttons - pages, Buttons(chain).size());
            ChainDelete(chain, false);
            // Both bars of the case were built from this record, so it goes after the second.
            TbHandleDispose(record);
        }
        // A vertical bar whose second button would end below the rectangle: one button.
        Handle record = Record(4, { { 1, {} }, { 2, {} }, { 3, {} } });
        // The rectangle is 30 high, enough for the first of three buttons, so two are reported as
        // left out.
        int16_t left = -1;
        LayoutObject* chain = BuildButtons(*family, &editor, record, TbRect { 0, 0, 30, 200 }, true, true, 0, &left);
        EXPECT_EQ(1u, Buttons(chain).size());
        EXPECT_EQ(2, left);
        ChainDelete(chain, false);
        TbHandleDispose(record);
        // A short custom label: its button is 60 wide, the bar's common width.
        record = Record(4, { { 1, "OK" } });
        chain = BuildButtons(*family, &editor, record, TbRect { 0, 0, 500, 500 }, true, true, 0, &left);
        ASSERT_EQ(1u, Buttons(chain).size());
        EXPECT_EQ(60, W(Buttons(chain)[0]->fBounds));
        ChainDelete(chain, false);
        TbHandleDispose(record);
        // Buttons take their action's names and lie on layer 2.
        record = Record(8, { { 1, {} }, { 2, {} } });
        chain = BuildButtons(*family, &editor, record, wide, true, true, kBarPreview, &left);
        // Asserted before the names are read by index.
        ASSERT_EQ(2u, Buttons(chain).size());
        EXPECT_EQ("bAccept", NameOf(Buttons(chain)[0]));
        EXPECT_EQ("bCancel", NameOf(Buttons(chain)[1]));
        EXPECT_EQ(2, Buttons(chain)[0]->Layer());
        EXPECT_EQ(0, Buttons(chain)[0]->GetMethodNumber()) << "preview buttons get no method";
        ChainDelete(chain, false);
        TbHandleDispose(record);
    });
    EXPECT_EQ(0, out.Int("code"));
}

} // namespace

namespace {

using namespace wizardtest;

TEST_F(GenerationRunTest, ListColumnsAreNamedByTheirNumberOutsideAPreview)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1, 4 });
        LayoutEditor editor;
        auto sample = OpenSample(2, 861, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, sample);
        for (bool preview : { false, true }) {
            AFormDecorator look(sample.get(), preview);
            std::vector<int16_t> separators;
            // The start of the first column; LayOutColumns moves it on to where a further column
            // would begin.
            int16_t x = 10;
            LayoutObject* fields = nullptr;
            LayoutObject* labels = nullptr;
            look.LayOutColumns({ 100, 70 }, &separators, &x, &fields, &labels);
            // From 10, the first width ends at 110 and the gap of 9 puts the second column at 119.
            // Its 70 end at 189, and another gap leaves x at 198.
            EXPECT_EQ((std::vector<int16_t> { 110, 189 }), separators) << "each width, then the gap of 9";
            EXPECT_EQ(198, x);
            ASSERT_EQ(2, ChainCount(fields));
            ASSERT_EQ(2, ChainCount(labels));
            // Going through ChainFirst makes the check independent of which link of the chain was
            // handed back.
            LayoutObject* second = ChainFirst(fields)->GetNext();
            EXPECT_EQ(119, second->fBounds.left);
            if (preview) {
                EXPECT_EQ("Count", NameOf(second)) << "a preview keeps the names it was given";
            } else {
                EXPECT_EQ("Column2_Field", NameOf(second));
                EXPECT_EQ("Column1_Text", NameOf(ChainFirst(labels)));
            }
            // Fields and labels are two separate chains, and both are deleted before the next look
            // builds its own.
            ChainDelete(fields, false);
            ChainDelete(labels, false);
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

TEST_F(GenerationRunTest, APageFormsSubformComesAfterItsFieldsWithItsOwnButtons)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1, 4 });
        LayoutEditor editor;
        auto sample = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, sample);
        sample->SetSetting(12, 800);
        sample->SetSetting(14, 600);
        // The option is added to the sample's defaults instead of replacing them, so the page
        // keeps its 800 by 600 and there is room below the fields.
        sample->SetOptions(uint16_t(sample->Options() | kOptKeepSize));
        sample->SetSubform(-1, "Output", 8);
        AFormDecorator look(sample.get(), true);
        sample->Generate(look);
        LayoutObject* subform = nullptr;
        std::vector<LayoutObject*> buttons;
        int16_t fieldsBottom = 0;
        for (LayoutObject* o : PageObjects(editor, 1)) {
            // The subform is tested for first, so that it cannot be taken for a button or a field.
            if (o->IsSubForm() || o->GetKind() == kLayoutKindSubform)
                subform = o;
            else if (o->IsVariable())
                buttons.push_back(o);
            else if (o->IsField())
                fieldsBottom = std::max(fieldsBottom, o->fBounds.bottom);
        }
        ASSERT_NE(nullptr, subform);
        EXPECT_EQ("Subform", NameOf(subform));
        // Compared with the lowest field on the page, so the subform must clear all of them and
        // not just the last in the chain.
        EXPECT_GT(subform->fBounds.top, fieldsBottom);
        EXPECT_LE(W(subform->fBounds), 500);
        // Both belong to the subform. Buttons of the form's own bar would raise this count if they
        // were built on page 1.
        ASSERT_EQ(2u, buttons.size());
        EXPECT_EQ("bRemoveSub", NameOf(buttons[0])) << "action 14 first";
        EXPECT_EQ("bAddSub", NameOf(buttons[1]));
        // The buttons stand to the left of the subform and must end before its left edge, so they
        // do not cover its rows.
        for (LayoutObject* b : buttons)
            EXPECT_LT(b->fBounds.right, subform->fBounds.left);
    });
    EXPECT_EQ(0, out.Int("code"));
}

} // namespace
