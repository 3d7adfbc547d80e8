// The builder's dialogs on their shipped forms, driven round by round through the
// scripted dialog provider: the headers and footers (units, codes, the two sides,
// fonts, the frame) and the spacing after a break line; and the builder's shipped
// resources.
#include "data/report/QRBuilderCells.h"
#include "data/report/QRBuilderDialogs.h"
#include "data/report/QROutput.h"
#include "framework/text/IndexedStrings.h"
#include "tests/data/report/ReportFixture.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Resources.h"
#include "framework/graphics/VPainter.h"
#include "tests/support/ScreenSupport.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each test queues its rounds, then runs a dialog that plays them, and reads the outcome from the
// dialog and the document.
class ReportBuilderDialogs : public reporttest::ReportFixture {
protected:
    // The script is reset so that rounds a failed test never reached cannot leak into the next
    // one. The builder's resources are released while the base fixture is still set up.
    void TearDown() override
    {
        DialogScript().Reset();
        ReleaseBuilderResources();
        ReportFixture::TearDown();
    }
    // Queues the step itself, so the calls must come before DoModal and in the order the dialog
    // will meet them.
    static void Round(const char* form, DialogVariables values, std::string button)
    {
        DialogScript().Push(DialogScriptStep::Form(form, std::move(values), std::move(button)));
    }
    // Turns a Pascal string into a std::string: the length is in p[0] and the text starts at p[1].
    // The buffer starts zeroed, so an item that was not filled in reads as empty.
    static std::string Item(int16_t list, int16_t item)
    {
        uint8_t p[256] = {};
        GetIndexedString(p, list, item);
        return std::string(reinterpret_cast<char*>(p + 1), p[0]);
    }
    // Documents are given its address; as a fixture member it outlives those made in the test
    // bodies.
    reporttest::RecordingOwner owner;
};

constexpr const char* kHF = "NQR Headers Footers";
constexpr const char* kBreak = "NQR Break Properties";

TEST_F(ReportBuilderDialogs, TheFormsListsMenusAndIconsAreShipped)
{
    struct Form {
        const char* name;
        std::vector<const char*> objects;
    } forms[] = {
        {kHF, {"tEditWhat", "tUnits", "vHeight", "bAutoHeight", "vLeft", "vCenter", "vRight", "tCodeLeft",
                  "tCodeCenter", "tCodeRight", "tCodeLeft1", "tCodeCenter2", "tCodeRight3", "vImgPreview",
                  "vImgLeft", "vImgCenter", "vImgRight", "bImgLeft", "bImgCenter", "bImgRight", "bImgDiscover",
                  "arFont402", "arSize403", "cbFace404", "cbFace409", "bWithFrame", "vPreview", "bOK"}},
        {kBreak, {"rDoNothing", "rPageBreak", "rAddSpace", "qExtraPoints", "qPercent", "vExtraPoints", "vPercent",
                     "bOK"}},
    };
    for (const Form& f : forms) {
        uint8_t name[256] = {};
        // Makes the Pascal name the resource lookup takes: the length in byte 0, then the
        // characters. For "NQR Headers Footers" byte 0 is 19.
        name[0] = uint8_t(std::strlen(f.name));
        std::memcpy(name + 1, f.name, name[0]);
        Handle form = TbResourceGetByName("FO7Q"_os, name);
        ASSERT_NE(form, nullptr) << f.name;
        const std::string bytes(reinterpret_cast<const char*>(*form), size_t(TbHandleGetSize(form)));
        for (const char* object : f.objects)
            EXPECT_NE(bytes.find(object), std::string::npos) << f.name << ": " << object;
    }
    const char* codeNames[] = {"Header", "Footer", "Points", "Centimeters", "Inches", "Page Number", "Time", "Date"};
    // Items 38 to 45 of the list, the first name at 38 and the last, "Date", at 45. The checks on
    // items 36 and 50 would catch names that had shifted the rest of the list.
    for (int16_t i = 0; i < 8; ++i)
        EXPECT_EQ(Item(852, int16_t(38 + i)), codeNames[i]);
    EXPECT_EQ(Item(852, 36), "Alphabetical") << "the items before stay";
    EXPECT_EQ(Item(852, 50), "Expression") << "and those after";
    for (int16_t list : {74, 137, 156})
        EXPECT_FALSE(Item(list, 1).empty()) << list;
    for (int16_t menu = 14906; menu <= 14910; ++menu)
        EXPECT_NE(TbResourceGet("MENU"_os, menu), nullptr) << menu;
    for (int32_t bit = 0; bit < 6; ++bit)
        EXPECT_NE(GetSubtotalIcon(bit), nullptr) << bit;
    // The icons are indexed 0 to 5; the first index past them answers null.
    EXPECT_EQ(GetSubtotalIcon(6), nullptr);
}

TEST_F(ReportBuilderDialogs, TheHeightInEachUnit)
{
    struct Case {
        // The pop-up counts units from 1, while the document and the conversion functions count
        // from 0: item "3", inches, is stored as 2.
        const char* unit;
        double shown;
    } cases[] = {{"1", 72}, {"2", 2.54}, {"3", 1}};
    for (const Case& c : cases) {
        CQR_Document d(&owner, 1);
        // False selects the header and true the footer. The 72 points are exactly one inch or 2.54
        // centimetres, the values expected in the field.
        d.SetHeaderHeight(false, 72);
        Round(kHF, {{"tUnits", c.unit}}, "tUnits");
        Round(kHF, {}, "bCancel");
        CQR_DialHeadersFooters dialog(&d);
        EXPECT_EQ(dialog.DoModal(), 0);
        // The field is text, so the comparison allows for a value rounded to two decimals.
        EXPECT_NEAR(std::atof(dialog.GetText("vHeight").c_str()), c.shown, 0.005) << c.unit;
        EXPECT_EQ(d.headerUnits, 0) << "a cancelled dialog stores nothing";
    }
    EXPECT_EQ(ConvertFromUnits(2.54, 1), 72);
    EXPECT_EQ(ConvertFromUnits(1, 2), 72);
    EXPECT_NEAR(ConvertToUnits(72, 1), 2.54, 1e-9);

    // A height typed in inches is stored in points, with the unit.
    CQR_Document d(&owner, 1);
    // The unit is chosen in a round of its own, so the next round's height is typed with inches
    // already current: 0.5 times 72 gives 36 points.
    Round(kHF, {{"tUnits", "3"}}, "tUnits");
    Round(kHF, {{"vHeight", "0.5"}}, "bOK");
    CQR_DialHeadersFooters dialog(&d);
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(d.HeaderHeight(false), 36);
    EXPECT_EQ(d.headerUnits, 2);
}

TEST_F(ReportBuilderDialogs, CodesSidesFontsAndTheFrame)
{
    CQR_Document d(&owner, 1);
    // A letter page at 72 dots per inch with a quarter inch of paper around it.
    Handle record = d.Output()->GetPrintRecord();
    ASSERT_NE(record, nullptr);
    PrintRecordSet16(*record, kPrintVerticalResolution, 72);
    PrintRecordSet16(*record, kPrintHorizontalResolution, 72);
    // The page starts at 0, 0, so the paper around it starts at negative coordinates: 18 dots at
    // 72 per inch are the quarter inch, and the far edges lie 18 beyond 756 and 612.
    PrintRecordSetRect(*record, kPrintPaperRect, TbRect{-18, -18, 774, 630});
    PrintRecordSetRect(*record, kPrintPageRect, TbRect{0, 0, 756, 612});
    // Size 11 is not one the size list offers, which is tested below. Style 3 has two bits set, so
    // the plain box has more than one style to clear.
    d.headerFont.size = 11;
    d.headerFont.style = 3;
    // The starting value is remembered, not assumed; the script then sets the box to the opposite,
    // so the change shows whatever the default is.
    const uint8_t frame = d.withFrame;
    // The right text gets the date from its button, the centre the page number from
    // its pop-up; the footer is typed; plain clears the other style boxes.
    Round(kHF, {{"vRight", "On "}}, "tCodeRight2");
    Round(kHF, {{"tCodeCenter", "1"}}, "tCodeCenter");
    // The text and the switch to the footer come in one round, so the dialog must keep "Head" for
    // the header before it loads the footer's texts. The next round does the same the other way.
    Round(kHF, {{"vLeft", "Head"}, {"tEditWhat", "2"}}, "tEditWhat");
    Round(kHF, {{"vLeft", "Foot"}, {"tEditWhat", "1"}}, "tEditWhat");
    Round(kHF, {{"cbFace404", "1"}}, "cbFace404");
    Round(kHF, {{"bWithFrame", frame ? "0" : "1"}}, "bWithFrame");
    Round(kHF, {}, "bOK");
    CQR_DialHeadersFooters dialog(&d);
    // Read after the dialog is built, so only a change made while it runs can raise the count.
    const int32_t changes = d.ChangeCount();
    ASSERT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(DialogScript().Pending(), 0u);
    // The second argument is the position: 0 left, 1 centre, 2 right.
    EXPECT_EQ(d.HeaderText(false, 2), "On #D");
    EXPECT_EQ(d.HeaderText(false, 1), "#P");
    EXPECT_EQ(d.HeaderText(false, 0), "Head") << "switching sides keeps what was typed";
    EXPECT_EQ(d.HeaderText(true, 0), "Foot");
    EXPECT_EQ(dialog.GetText("vLeft"), "Head") << "the header is shown again";
    EXPECT_EQ(d.headerFont.style, 0);
    EXPECT_EQ(dialog.GetLong("cbFace405"), 0);
    EXPECT_EQ(d.headerFont.size, 11) << "a size outside the list stays";
    // Element 0 of the size pop-up holds a size the list lacks, and a selection of 0 means that
    // element is the current one. This is how 11 survives OK.
    EXPECT_EQ(dialog.GetText("arSize403.0"), "11");
    EXPECT_EQ(dialog.GetLong("arSize403"), 0);
    EXPECT_NE(d.withFrame, frame);
    EXPECT_GT(d.ChangeCount(), changes);
    EXPECT_TRUE(d.IsDirty());
    EXPECT_GT(dialog.PreviewCount(), 0) << "the printer output's page is previewed";
    ASSERT_NE(dialog.Preview(), nullptr);
    // A copy, which can be drawn at the test's own size without touching the dialog's preview.
    CQRHeadersFootersPreview preview = *dialog.Preview();
    EXPECT_EQ(preview.headerHeight, d.HeaderHeight(false));
    EXPECT_EQ(preview.texts[0][2], "On #D") << "codes are shown as typed";
    // A page without width would leave the row scan below nothing to count.
    ASSERT_GT(preview.page.right, preview.page.left);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 280);
    gdi::HDC dc = gdi::CreateSurfaceDC(surface);
    gdi::RECT all {0, 0, 200, 280};
    gdi::FillRect(dc, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
    {
        VPainter p(dc, false);
        preview.Draw(p, 200, 280);
    }
    auto inkOnRow = [&](int32_t y) {
        int ink = 0;
        // Stays two pixels inside the page's left and right edges, so that the page's own outline
        // is not counted as ink.
        for (int32_t x = preview.X(preview.page.left) + 2; x < preview.X(preview.page.right) - 2; ++x)
            ink += (testsupport::PixelAt(surface, x, y) & 0xFFFFFF) != 0xFFFFFF;
        return ink;
    };
    // The strip heights are in page coordinates; Y maps them to a row of the surface. The footer
    // is measured up from the bottom of the page.
    const int32_t headerLine = preview.Y(preview.page.top + preview.headerHeight);
    const int32_t footerLine = preview.Y(preview.page.bottom - preview.footerHeight);
    EXPECT_GT(inkOnRow(headerLine), 10) << "the header strip's line";
    EXPECT_GT(inkOnRow(footerLine), 10) << "the footer strip's line";
    EXPECT_EQ(inkOnRow((headerLine + footerLine) / 2), 0) << "nothing between the strips";
    gdi::DeleteDC(dc);
    cairo_surface_destroy(surface);

    // Without a printer output there is no preview.
    CQR_Document text(&owner, 1);
    text.SetOutput(std::make_unique<CQR_FileOutput>(&text, std::string()));
    // The button puts a code into the left text, but the cancel that follows leaves the document's
    // text empty.
    Round(kHF, {}, "tCodeLeft1");
    Round(kHF, {}, "bCancel");
    CQR_DialHeadersFooters noPreview(&text);
    EXPECT_EQ(noPreview.DoModal(), 0);
    EXPECT_EQ(noPreview.PreviewCount(), 0);
    EXPECT_EQ(text.HeaderText(false, 0), "");
}

TEST_F(ReportBuilderDialogs, BreakSpacingOpensAndReturnsEachKind)
{
    struct Case {
        // One number holds the whole choice: 0 is nothing, a negative value a percentage, a
        // positive one points, and from 30000 up a page break. So -25 opens with "qPercent" on and
        // 25 in "vPercent", and 40 opens as 40 points.
        int16_t spacing;
        int32_t doNothing, pageBreak, addSpace, points, percent, pointsValue, percentValue;
    } cases[] = {
        {0, 1, 0, 0, 1, 0, 0, 0},
        {-25, 0, 0, 1, 0, 1, 0, 25},
        {40, 0, 0, 1, 1, 0, 40, 0},
        {32000, 0, 1, 0, 1, 0, 0, 0},
        {30000, 0, 1, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Round(kBreak, {}, "bOK");
        CQRBreakSpacingDialog dialog(c.spacing);
        ASSERT_EQ(dialog.DoModal(), 1) << c.spacing;
        EXPECT_EQ(dialog.GetLong("rDoNothing"), c.doNothing) << c.spacing;
        EXPECT_EQ(dialog.GetLong("rPageBreak"), c.pageBreak) << c.spacing;
        EXPECT_EQ(dialog.GetLong("rAddSpace"), c.addSpace) << c.spacing;
        EXPECT_EQ(dialog.GetLong("qExtraPoints"), c.points) << c.spacing;
        EXPECT_EQ(dialog.GetLong("qPercent"), c.percent) << c.spacing;
        EXPECT_EQ(dialog.GetLong("vExtraPoints"), c.pointsValue) << c.spacing;
        EXPECT_EQ(dialog.GetLong("vPercent"), c.percentValue) << c.spacing;
        // OK without edits gives back the value the dialog opened with, except that a page break
        // comes back as 32000: 30000 in, 32000 out.
        EXPECT_EQ(dialog.ResultSpacing(), c.spacing >= 30000 ? 32000 : c.spacing) << c.spacing;
    }
    struct Typed {
        // The dialog opens at 0 with "rDoNothing" on, so each set turns that off explicitly before
        // choosing another kind. A typed percentage returns negated, 15 as -15, and 0 percent is
        // plain 0.
        DialogVariables values;
        int16_t result;
    } typed[] = {
        {{{"rDoNothing", "0"}, {"rAddSpace", "1"}, {"qExtraPoints", "1"}, {"vExtraPoints", "30000"}}, 30000},
        {{{"rDoNothing", "0"}, {"rAddSpace", "1"}, {"qExtraPoints", "0"}, {"qPercent", "1"}, {"vPercent", "0"}}, 0},
        {{{"rDoNothing", "0"}, {"rAddSpace", "1"}, {"qExtraPoints", "0"}, {"qPercent", "1"}, {"vPercent", "15"}},
            -15},
        {{{"rDoNothing", "0"}, {"rPageBreak", "1"}}, 32000},
    };
    for (const Typed& t : typed) {
        Round(kBreak, t.values, "bOK");
        CQRBreakSpacingDialog dialog(0);
        ASSERT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(dialog.ResultSpacing(), t.result);
    }
    Round(kBreak, {{"rDoNothing", "0"}, {"rPageBreak", "1"}}, "bCancel");
    // Opened with a value other than 0 or the scripted page break, so the result after cancelling
    // can only be the original spacing.
    CQRBreakSpacingDialog cancelled(-25);
    EXPECT_EQ(cancelled.DoModal(), 0);
    EXPECT_EQ(cancelled.ResultSpacing(), -25);
}

} // namespace
