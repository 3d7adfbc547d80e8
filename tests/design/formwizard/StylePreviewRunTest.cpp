// The wizard's style objects and preview, the chosen buttons of a record, the tips a
// button's action brings, subform links and the wizard each kind of sample makes.
#include "tests/design/formwizard/WizardFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/HelpTips.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/FormDecorator.h"
#include "design/formwizard/NewFormDialog.h"
#include "design/formwizard/StylePreview.h"
#include "design/formwizard/WizardData.h"
#include "design/formwizard/WizardDialog.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

namespace {

using namespace wizardtest;

// Runs wizard code in a child process and compares what comes back. Tests that need a sample open
// it over a loose group of fields and a LayoutEditor, both declared before the page so that they
// outlive it. Results leave the child in two ways: as expectations inside the lambda, with the
// parent looking at the child's "code", or as named values given to ChildReport and read back with
// Int or Text. Drawn turns a picture handle into a short text so that a bitmap can take the second
// way. The tip test starts two processes in turn, because the second must find what the first one
// stored.
class StylePreviewRunTest : public WizardFixture {};

std::string TextOf(const TextObject* t) { return t->Text(); }

// One style set serves the whole test, so the order matters: the untouched styles are looked at
// first, then style 1 is edited and the edit given up, and the lock count is tried last on the
// unedited data.
TEST_F(StylePreviewRunTest, EachStyleNumberShowsOnTheObjectItStyles)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1 });
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        AStyleSet& styles = *page->Styles();
        // Style 1006 stands here twice because the table changes its result: with table 1 the text
        // is the table's own name, "T", and with table 0 it is "True". A null text means that the
        // text is not compared.
        const struct {
            int16_t style, table;
            const char* kind;
            const char* text; // a text object's text
        } cases[] = {
            { 1, 1, "field", nullptr },      { 2, 1, "text", "Field" },  { 1003, 1, "group", "New Group" },
            { 1019, 1, "variable", nullptr }, { 1006, 1, "text", "T" },   { 1006, 0, "text", "True" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.style);
            // The caller owns the object that MakeStyleObject returns, so it goes straight into a
            // unique_ptr.
            std::unique_ptr<LayoutObject> o(styles.MakeStyleObject(&editor, c.style, c.table));
            ASSERT_NE(nullptr, o);
            EXPECT_GT(W(o->fBounds), 0);
            EXPECT_GT(H(o->fBounds), 0);
            // The first cast that succeeds names the kind, so an object that fits two of these
            // classes counts as the earlier one. Group boxes are asked for before plain texts for
            // that reason: their row also reads the text through TextObject.
            const std::string kind = dynamic_cast<GroupBoxObj*>(o.get())   ? "group"
                                     : dynamic_cast<TextObject*>(o.get())  ? "text"
                                     : dynamic_cast<FieldObject*>(o.get()) ? "field"
                                     : dynamic_cast<VarObject*>(o.get())   ? "variable"
                                                                           : "other";
            EXPECT_EQ(c.kind, kind);
            // The cast below is unchecked, so a row may give a text only for a style whose object
            // is a TextObject.
            if (c.text) {
                EXPECT_EQ(c.text, TextOf(static_cast<TextObject*>(o.get())));
            }
            if (auto* f = dynamic_cast<FieldObject*>(o.get())) {
                EXPECT_EQ(FirstSimpleField(1), f->fFieldNumber);
            }
        }
        // A label's fill is white and not drawn.
        std::unique_ptr<LayoutObject> label(styles.MakeStyleObject(&editor, 2, 1));
        EXPECT_EQ(0, static_cast<TextObject*>(label.get())->fFilled);
        // A field's height follows its style's size.
        uint8_t* e = styles.AddStyle(1);
        ASSERT_NE(nullptr, e);
        // The pointer from AddStyle leads into the set's own data: the style number is at byte 0,
        // the face at byte 6 and the size at byte 8. What is written here shows in the next object
        // made, with no further call. The pointer is used only until EndEdit.
        Write16(e + 8, 9);
        std::unique_ptr<LayoutObject> small(styles.MakeStyleObject(&editor, 1, 1));
        // The small object was made at size 9 and keeps its bounds, so the same entry can be
        // raised to 24 for the large one.
        Write16(e + 8, 24);
        std::unique_ptr<LayoutObject> large(styles.MakeStyleObject(&editor, 1, 1));
        // The port takes the style's font, size and face.
        Write16(e + 6, 1); // bold
        TbPort port;
        TbPortOpen(&port);
        // ApplyToPort is given no port and writes to the current one, so the port must be opened
        // before this call and closed after the checks.
        styles.ApplyToPort(1);
        EXPECT_EQ(24, port.textSize);
        EXPECT_EQ(1, port.textFace);
        EXPECT_EQ(styles.FontOf(1).font, port.textFont);
        TbPortClose(&port);
        // False gives up the edit, so the later steps see the sample's own style 1. The two
        // objects already hold their bounds and can still be compared.
        styles.EndEdit(false);
        EXPECT_GT(H(large->fBounds), H(small->fBounds));
        // Locking is counted: the data stay locked until the last unlock.
        styles.Lock();
        styles.Lock();
        // Two locks less one unlock leave a count of 1, so the handle's locked bit must still be
        // set. The next unlock brings the count to 0 and clears the bit.
        styles.Unlock();
        EXPECT_NE(0, TbHandleGetState(styles.Data()) & kTbHandleLocked);
        styles.Unlock();
        EXPECT_EQ(0, TbHandleGetState(styles.Data()) & kTbHandleLocked);
        styles.Unlock(); // one too many changes nothing
        // The count stops at 0. Were it to fall to -1, the next Lock would merely bring it back to
        // 0.
        EXPECT_EQ(0, styles.LockCount());
    }, ProgramLayers());
    EXPECT_EQ(0, out.Int("code"));
}

// The picture's size and whether anything darker than light grey is drawn.
std::string Drawn(Handle picture)
{
    // "none" holds no 'x', so a caller that cuts the width off before the 'x' gets the whole word,
    // which equals no number, and its comparison fails.
    if (!picture)
        return "none";
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*picture);
    int16_t frame[4];
    // The frame follows a two-byte size field and is stored as top, left, bottom, right. A frame
    // of 0, 0, 20, 150 therefore gives w = 150 and h = 20.
    std::memcpy(frame, bytes + 2, 8);
    const int32_t w = frame[3] - frame[1], h = frame[2] - frame[0];
    VPicture shown(bytes, TbHandleGetSize(picture), 1);
    shown.SetPosition(0, 0);
    shown.SetSize(w, h);
    shown.displayMode = 5;
    // An empty frame still gets a canvas of one pixel, while w and h stay 0. The loops then read
    // nothing and the result is "0x0 blank".
    VOffscreenPainter canvas(std::max(1, w), std::max(1, h), 32);
    canvas.DrawPicture(shown, 1.0);
    int32_t dark = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = canvas.GetPixel(x, y);
            // The three colour bytes are summed, so their order in the pixel makes no difference.
            // The limit is 480: a grey of 128 sums to 384 and counts as dark, a grey of 192 sums
            // to 576 and does not.
            dark += (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) < 3 * 160 ? 1 : 0;
        }
    return std::to_string(w) + "x" + std::to_string(h) + (dark > 0 ? " drawn" : " blank");
}

TEST_F(StylePreviewRunTest, APairedStylePreviewShowsTheFieldRightOfItsLabelAndLeavesNoForm)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1, 4 });
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        // The page makes its form before the pictures are asked for. Without this step the count
        // of 0 pages at the end would not show that a form had been cleared.
        page->MakePreview();
        ASSERT_FALSE(PageObjects(editor, 1).empty());
        // The field and label are made on their own to measure them, so the expected widths follow
        // the sample's styles instead of being fixed here.
        std::unique_ptr<LayoutObject> field(page->Styles()->MakeStyleObject(&editor, 1, 1));
        std::unique_ptr<LayoutObject> label(page->Styles()->MakeStyleObject(&editor, 2, 1));
        Handle single = MakeStylePreviewPicture(*page, 1, false);
        Handle pair = MakeStylePreviewPicture(*page, 1, true);
        testsupport::ChildReport("single", Drawn(single));
        testsupport::ChildReport("pair", Drawn(pair));
        // The pair is wider than the single field by the label's width plus 10. With a field of
        // 100 and a label of 60 the pair is 172 wide and the single picture 102.
        testsupport::ChildReport("pairWidth", int64_t(W(field->fBounds) + 10 + W(label->fBounds) + 2));
        testsupport::ChildReport("fieldWidth", int64_t(W(field->fBounds) + 2));
        testsupport::ChildReport("pages", int64_t(editor.fPages.pages.size()));
        testsupport::ChildReport("made", int64_t(page->PagesMade()));
        // The pictures belong to the caller, who disposes of them once their description has been
        // reported.
        TbHandleDispose(single);
        TbHandleDispose(pair);
    });
    EXPECT_EQ(0, out.Int("code"));
    // Drawn's text is cut at the 'x', so "102x20 drawn" is compared as "102".
    EXPECT_EQ(std::to_string(out.Int("fieldWidth")), out.Text("single").substr(0, out.Text("single").find('x')));
    EXPECT_EQ(std::to_string(out.Int("pairWidth")), out.Text("pair").substr(0, out.Text("pair").find('x')));
    EXPECT_NE(std::string::npos, out.Text("pair").find("drawn"));
    EXPECT_EQ(0, out.Int("made")) << "the generated form is cleared";
}

TEST_F(StylePreviewRunTest, TheChosenButtonsAreTheRecordsKnownActionsAsFarAsItsBytesGo)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // Family 0, position 1, a count of 5 over three entries: Accept, an unknown
        // action and Delete.
        Handle record = TbHandleNew(kButtonRecordHead + 3 * kButtonEntrySize);
        // The head and entries are cleared first, so that the bytes not written below, the family
        // number among them, are 0.
        std::memset(*record, 0, size_t(TbHandleGetSize(record)));
        uint8_t* r = reinterpret_cast<uint8_t*>(*record);
        Write16(r + 2, 1);
        Write16(r + 4, 5);
        const int16_t actions[] = { 1, 999, 3 };
        for (int i = 0; i < 3; ++i)
            Write16(r + kButtonRecordHead + kButtonEntrySize * i, actions[i]);
        // The stale entry shows that the list is replaced and not added to.
        std::vector<ChosenAction> list { { "stale", 7, 7 } };
        FillChosenActions(record, &list);
        std::string shown;
        for (const ChosenAction& c : list)
            shown += c.label + "/" + std::to_string(c.number) + "@" + std::to_string(c.index) + ";";
        testsupport::ChildReport("shown", shown);
        // A null record empties the list, which still holds two actions at this point.
        FillChosenActions(nullptr, &list);
        testsupport::ChildReport("none", int64_t(list.size()));
        TbHandleDispose(record);
    });
    EXPECT_EQ(0, out.Int("code"));
    // Delete keeps index 2, its place in the record, although the unknown action before it is left
    // out. Renumbering would give 1. The fourth and fifth entries that the count promises lie past
    // the handle's end and add nothing.
    EXPECT_EQ("Accept/1@0;Delete/3@2;", out.Text("shown"));
    EXPECT_EQ(0, out.Int("none"));
}

TEST_F(StylePreviewRunTest, AButtonsActionRegistersItsTipInTheStructureForTheNextRun)
{
    testsupport::ChildOutcome made = RunInNewProcess([] {
        LayoutEditor editor;
        const struct {
            int16_t action;
            // Action 1 comes twice to show that its tip is shared, 8 has no tip text, and 3 is
            // applied as a preview.
            bool preview;
        } cases[] = { { 1, false }, { 1, false }, { 8, false }, { 3, true } };
        std::string tips;
        for (const auto& c : cases) {
            const ActionEntry* a = FindAction(c.action);
            ASSERT_NE(nullptr, a);
            VarObject button(&editor);
            button.InitDefaults();
            ApplyAction(*a, &button, c.preview);
            tips += std::to_string(button.fTipId) + ";";
        }
        testsupport::ChildReport("tips", tips);
    });
    EXPECT_EQ(0, made.Int("code"));
    const std::string tips = made.Text("tips");
    // The number is read up to the first semicolon, so "128;128;0;0;" gives 128.
    const int64_t accept = std::stoll(tips);
    EXPECT_GT(accept, 0) << tips;
    // The same name's tip is used again; no tip text, or a preview, gives none.
    EXPECT_EQ(std::to_string(accept) + ";" + std::to_string(accept) + ";0;0;", tips);

    // The id travels into the second process by value. That process registers nothing itself, so
    // the name and text it finds must come from the structure.
    testsupport::ChildOutcome next = RunInNewProcess([accept] {
        std::string name, text;
        TheDesignTipsManager()->NameOf(int16_t(accept), name);
        TheDesignTipsManager()->GetTipText(int16_t(accept), 0, 0, text, false);
        testsupport::ChildReport("name", name);
        testsupport::ChildReport("text", text);
    });
    EXPECT_EQ("Accept", next.Text("name"));
    EXPECT_EQ("Accept the record", next.Text("text"));
}

TEST_F(StylePreviewRunTest, ASubformLinkGivesItsTableAndEachKindMakesItsOwnWizard)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        AFieldGroupArray groups = LooseFields({ 1 });
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        EXPECT_EQ(0, page->GetSubformTable(0)) << "no link";
        page->SetSubform(-2, "List", 0);
        const struct {
            // A link of 0 asks for the page's own link, set to -2 above, and so gives table 2. A
            // negative link is the table number with its sign turned, so -3 gives 3. A positive
            // link names a subtable field and gives 0.
            int16_t link, table;
        } links[] = { { 0, 2 }, { -3, 3 }, { 4, 0 } };
        for (const auto& l : links)
            EXPECT_EQ(l.table, page->GetSubformTable(l.link)) << l.link;
        // A link to a subtable field has no table: no subform is made over table 0.
        page->SetSubform(4, "List", 0);
        auto look = CreateDecorator(page.get(), true);
        ASSERT_NE(nullptr, look);
        // It starts as false, so that true afterwards can only have been set by BuildSubform.
        bool nothing = false;
        EXPECT_EQ(nullptr, page->BuildSubform(*look, TbRect { 0, 0, 200, 400 }, &nothing));
        EXPECT_TRUE(nothing);

        const struct {
            int16_t kind;
            // A type_info cannot be copied, so the row holds a reference. The object that typeid
            // names lives until the program ends.
            const std::type_info& wizard;
        } kinds[] = { { 1, typeid(AWizardPageScreen) },
                      { 2, typeid(AWizardListScreen) },
                      { 3, typeid(AWizardPagePrinter) },
                      { 4, typeid(AWizardListPrinter) } };
        std::vector<FieldsListLine> fields;
        std::vector<GroupsListLine> chosen;
        for (const auto& k : kinds) {
            auto sample = OpenSample(k.kind, k.kind == 1 ? 863 : 861, 1, &groups, &editor, nullptr);
            ASSERT_NE(nullptr, sample) << k.kind;
            // The wizard refers to the sample and does not copy it, as the address check below
            // shows. It is declared after the sample and so is destroyed before it.
            std::unique_ptr<ADialFormWizard> wizard = sample->CreateWizard(1, &fields, &chosen, 1, &groups);
            ASSERT_NE(nullptr, wizard);
            // This compares the exact class made, so a class derived from the expected one would
            // fail as well.
            EXPECT_EQ(k.wizard, typeid(*wizard)) << k.kind;
            EXPECT_EQ(sample.get(), &wizard->Sample());
        }
    });
    EXPECT_EQ(0, out.Int("code"));
}

} // namespace
