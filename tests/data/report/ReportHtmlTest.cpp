// The HTML page of a report: the template's comment tags, the cells built from them,
// the page written to its file, and the shipped template.
#include "data/report/QROutput.h"
#include "framework/core/VScalars.h"
#include "framework/formats/FormatSettings.h"
#include "net/web/WebTextEncoding.h"
#include "toolbox/Resources.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/LanguageProcess.h"
#include "framework/core/VString.h"
#include "tests/data/report/ReportFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using reporttest::RecordingOwner;
using reporttest::ReportFixture;

using Html = CQR_HTML_Output;

// The owner and the temporary directory are members, so they outlive the documents and outputs
// that each test declares as locals. Inside a test the document comes first and the output second,
// because the output holds a pointer to the document and must be destroyed before it.
class ReportHtml : public ReportFixture {
protected:
    RecordingOwner owner;
    testsupport::TempDir dir;

    // Compares the page as raw bytes, so a changed line ending or an extra byte at the end fails a
    // test.
    std::string ReadBack(const fs::path& p)
    {
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(p);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(ReportHtml, CommentTagsAreFoundWithTheirColumnNumbers)
{
    struct Case {
        const char* text;
        const char* tag;
        bool closing;
        size_t position;
        int32_t column;
    };
    // The position is the offset of the tag's opening "<", and the column is 0 when the tag
    // carries no number. In the third case the tag ending in "2" is 16 characters long and is
    // skipped, so the match starts at 16. A semicolon needs digits after it, and a longer name
    // that merely starts with the tag does not match.
    const Case cases[] = {
        {"ab<!--#7QQRCol-->", "#7QQRCol", false, 2, 0},
        {"<!--#7QQRCol;12-->", "#7QQRCol", false, 0, 12},
        {"<!--#7QQRCol2--><!--#7QQRCol-->", "#7QQRCol", false, 16, 0}, // a digit right after the name is no match
        {"<!--#7QQRCol;-->", "#7QQRCol", false, std::string::npos, 0},
        {"<!--#7QQRColumn-->", "#7QQRCol", false, std::string::npos, 0},
        {"<!--#7QQRCol--><!--/#7QQRCol-->", "#7QQRCol", true, 15, 0},
        {"<!--#7QQRCol-->", "#7QQRCol", true, std::string::npos, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Html::TagMatch m = Html::FindCommentTag(c.text, 0, c.tag, c.closing);
        EXPECT_EQ(m.position, c.position);
        // On a miss only the position counts; the column values in the rows with npos are never
        // compared.
        if (m.position != std::string::npos) {
            EXPECT_EQ(m.column, c.column);
        }
    }
}

TEST_F(ReportHtml, RegionsAndTagsAreReplacedOnceWithLineBreaks)
{
    std::string t = "<!--#7QQRRow-->r<!--/#7QQRRow-->|<!--#7QQRRow-->s<!--/#7QQRRow-->";
    EXPECT_EQ(Html::ExtractBetweenTags(t, 0, "#7QQRRow"), "r");
    EXPECT_EQ(Html::ExtractBetweenTags(t, 0, "#7QQRHeader"), "") << "a missing pair gives an empty part";
    // The replacement takes the place of both tags and what lies between them, for the first pair
    // only. A line feed and a carriage return each become <br>.
    Html::ReplaceHtmlRegion(t, "#7QQRRow", "one\ntwo\rthree");
    EXPECT_EQ(t, "one<br>two<br>three|<!--#7QQRRow-->s<!--/#7QQRRow-->");
    std::string u = "<!--#7QQRCharSet--> <!--#7QQRCharSet-->";
    Html::ReplaceHtmlTag(u, "#7QQRCharSet", "UTF-8");
    EXPECT_EQ(u, "UTF-8 <!--#7QQRCharSet-->");
    // Here the closing tag is addressed by a slash in the name, where FindCommentTag takes a flag
    // instead.
    std::string v = "a<!--/#7QQRFont-->b";
    Html::ReplaceHtmlTag(v, "/#7QQRFont", "</font>");
    EXPECT_EQ(v, "a</font>b");
}

TEST_F(ReportHtml, ColoursSwapTheStoredRedAndBlue)
{
    EXPECT_EQ(Html::FormatHtmlColour(0x0000FF), "#ff0000");
    // The lowest byte is red and is written first: 0x123456 gives 56, 34, 12.
    EXPECT_EQ(Html::FormatHtmlColour(0x123456), "#563412");
    EXPECT_EQ(Html::FormatHtmlColour(0xFFFFFF), "#ffffff");
}

TEST_F(ReportHtml, TextIsEscapedForTheWeb)
{
    // The input's own ampersand is escaped, while those of the produced references stay single, so
    // the text must pass through only once.
    EXPECT_EQ(Html::EncodeHtmlText("a<b&c>\"d"), "a&#60;b&#38;c&#62;&#34;d");
    EXPECT_EQ(Html::EncodeHtmlText(""), "");
}

TEST_F(ReportHtml, ACellTakesItsTextColoursFontAndStyle)
{
    CQR_Document d(&owner, 1);
    Html out(&d, "");
    const std::string cell = "<td bgcolor='<!--#7QQRBgcolor-->'><!--#7QQRFont--><!--#7QQRFace--><!--#7QQRData-->"
                             "<!--/#7QQRFace--><!--/#7QQRFont--></td>";
    struct Case {
        const char* what;
        uint8_t style;
        std::string text;
        const char* expected;
    };
    // Style is a set of bits: 1 bold, 2 italic, 4 underline, so 1 | 4 opens both B and U. An empty
    // text becomes &nbsp; so that the cell still has content.
    const Case cases[] = {
        {"bold and underline", 1 | 4, "x",
            "<td bgcolor='#332211'><font name=\"Helv\" color=\"#0000ff\"><B><U>x</B></U></font></td>"},
        {"italic, an empty text", 2, "",
            "<td bgcolor='#332211'><font name=\"Helv\" color=\"#0000ff\"><I>&nbsp;</I></font></td>"},
        {"plain, a line feed kept", 0, "a\nb",
            "<td bgcolor='#332211'><font name=\"Helv\" color=\"#0000ff\">a\nb</font></td>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last three arguments are the text colour, the background and the alternate
        // background. 0xFF0000 comes out as #0000ff and 0x112233 as #332211; with -1 as the
        // alternate, the background is used.
        CQR_FontInfo f(1, 12, 0, c.style, 0xFF0000, 0x112233, -1);
        f.name = "Helv";
        EXPECT_EQ(out.BuildHtmlCell(cell, c.text, f), c.expected);
    }
    CQR_FontInfo f;
    EXPECT_EQ(out.BuildHtmlCell("no data", "x", f), "no data") << "a template without the data tag keeps no text";
}

// Rows driven through the output as a run drives it, then the page in its file.
TEST_F(ReportHtml, ColumnsFillTheirNumberedRegionOrGoBeforeTheLastUnnumberedOne)
{
    CQR_Document d(&owner, 1);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(d.AddFieldColumn(i, "[Customers]Name"), 1);
    // White background and green alternate for column 0. They show only in the last part of this
    // test, whose template has the background tag.
    d.SetFont(0, 1, CQR_FontInfo(1, 12, 0, 0, 0, 0xFFFFFF, 0x00FF00));
    d.SetHeaderText(false, 0, "Left\nside");
    const fs::path file = dir / "page.html";
    auto owned = std::make_unique<Html>(&d, file.string());
    Html& out = *owned;
    out.SetTemplate("<!--#7QQRlHeader-->h<!--/#7QQRlHeader-->"
                    "<!--#7QQRHeader-->[<!--#7QQRCol-->(<!--#7QQRData-->)<!--/#7QQRCol-->]<!--/#7QQRHeader-->"
                    "<!--#7QQRRow-->{<!--#7QQRCol;2-->2:<!--#7QQRData--><!--/#7QQRCol-->"
                    "<!--#7QQRCol--><!--#7QQRData-->,<!--/#7QQRCol-->}<!--/#7QQRRow-->"
                    "<!--#7QQRCharSet-->");
    // The order of a run: open, title cells closed by EndTitleRow, then StartRow, cells and EndRow
    // for each data row, and Close before the file is read.
    ASSERT_TRUE(out.Open());
    out.ClearRow();
    for (int32_t i = 0; i < 3; ++i) {
        VStr<255> title(("T" + std::to_string(i + 1)).c_str());
        out.DrawCell(&title, d.Column(i), -1, true, true);
    }
    out.EndTitleRow();
    // Two equal rows prove that each one starts from the untouched row template and keeps no cells
    // of the row before.
    for (int row = 0; row < 2; ++row) {
        out.StartRow(1);
        for (int32_t i = 0; i < 3; ++i) {
            auto* values = new CGenValueArray();
            // Only the first column's text gets "<&", which must reach the page as &#60;&#38;. The
            // tag's column numbers count from 1, so the region marked 2 receives the "b" of
            // d.Column(1).
            values->Append(new VStr<255>((std::string(1, char('a' + i)) + (i == 0 ? "<&" : "")).c_str()));
            out.WriteCell(values, d.Column(i), 1, false);
        }
        out.EndRow();
    }
    out.Close();
    EXPECT_EQ(ReadBack(file), "Left<br>side[(T1)(T2)(T3)]{2:ba&#60;&#38;,c,}{2:ba&#60;&#38;,c,}ISO-8859-1")
        << "column 2 into its region, the others before the unnumbered one, which goes at the row's end";
    EXPECT_EQ(out.WrittenPath(), file.string());
    // The cell text of a template that names no column regions drops every cell.
    out.SetTemplate("<!--#7QQRRow-->{}<!--/#7QQRRow-->");
    // The same output is opened again on the same path. The page starts afresh, so the file holds
    // only "{}" and nothing of the first page.
    ASSERT_TRUE(out.Open());
    out.StartRow(1);
    out.WriteCell(nullptr, d.Column(0), 1, false);
    out.EndRow();
    out.Close();
    EXPECT_EQ(ReadBack(file), "{}");
    // The first data row takes the font's third colour, the second its background.
    out.SetTemplate("<!--#7QQRRow--><!--#7QQRCol--><!--#7QQRBgcolor-->;<!--/#7QQRCol--><!--/#7QQRRow-->");
    ASSERT_TRUE(out.Open());
    // Row colours start over with the new page. Three data rows were written before, and a count
    // carried on from them would put white first instead of green.
    for (int row = 0; row < 2; ++row) {
        out.StartRow(1);
        out.WriteCell(nullptr, d.Column(0), 1, false);
        out.EndRow();
    }
    out.Close();
    EXPECT_EQ(ReadBack(file), "#00ff00;#ffffff;");
}

// The shipped page holds every region the output fills; without a template (and no
// resource to fall back on) the output does not open.
TEST_F(ReportHtml, TheShippedTemplateHoldsEveryRegion)
{
    CQR_Document d(&owner, 1);
    Html out(&d, "");
    // No template was set, so this one comes from the resources.
    const std::string t = out.GetTemplate();
    ASSERT_FALSE(t.empty()) << "'TEXT' 14900 is missing from the program's resources";
    for (const char* tag : {"#7QQRRow", "#7QQRHeader", "#7QQRlHeader", "#7QQRcHeader", "#7QQRrHeader",
             "#7QQRlFooter", "#7QQRcFooter", "#7QQRrFooter"}) {
        SCOPED_TRACE(tag);
        EXPECT_NE(Html::FindCommentTag(t, 0, tag, false).position, std::string::npos);
        // Both tags are needed: extraction gives an empty part for a missing pair, so a damaged
        // region would vanish without an error.
        EXPECT_NE(Html::FindCommentTag(t, 0, tag, true).position, std::string::npos);
    }
    // Looks for the column region inside the row region, so that one in the header alone cannot
    // satisfy the check.
    EXPECT_NE(Html::ExtractBetweenTags(Html::ExtractBetweenTags(t, 0, "#7QQRRow"), 0, "#7QQRCol").find("<!--#7QQRData-->"),
        std::string::npos);
    EXPECT_TRUE(out.Open());
}

// On a two-byte system the first opening reads the script's lead bytes, so a cell
// keeps its two-byte characters whole instead of escaping their bytes.
TEST_F(ReportHtml, OnATwoByteSystemCellsKeepTwoByteCharactersWhole)
{
    const std::string intl = (testsupport::ShareDir() / "Intl.RSR").string();
    const int16_t tables = TbResFileOpenByName(intl, kTbResPermRead);
    ASSERT_NE(tables, kTbResNoFile) << intl;
    // The lead-byte table outlives a single output and is filled on the first opening. Emptying it
    // here makes Open read it again under the Japanese settings, which must be in place by then,
    // with the resource file open.
    ClearLeadByteTable();
    StartupSettings japanese = CurrentStartupSettings();
    japanese.systemScript = 1;
    japanese.doubleByte = true;
    const StartupSettings saved = SetStartupSettings(japanese);
    CQR_Document d(&owner, 1);
    Html out(&d, "");
    ASSERT_TRUE(out.Open());
    EXPECT_TRUE(IsWebLeadByte(0x82)) << "the lead bytes of Shift_JIS";
    EXPECT_FALSE(IsWebLeadByte('a'));
    SetStartupSettings(saved);
    // Emptied once more after the settings are restored, so that later tests do not inherit the
    // Shift_JIS lead bytes.
    ClearLeadByteTable();
    TbResFileClose(tables);
}

} // namespace

namespace {

// Without any resource file open there is no default template: the output does not
// open and OK is left as it was.
TEST(ReportHtmlBare, WithoutATemplateTheOutputDoesNotOpen)
{
    CQR_Document d(nullptr, 1);
    Html out(&d, "");
    EXPECT_EQ(out.GetTemplate(), "");
    // Set beforehand so that an Open which cleared OK on failure would show up as 0 below.
    SetOK(true);
    EXPECT_FALSE(out.Open());
    EXPECT_EQ(CurrentLanguageProcess().okCode, 1);
}

} // namespace
