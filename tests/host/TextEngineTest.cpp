// The styled-text engine: editing within the limit, keys, selection, runs and their
// undo, layout and hit testing, drawing on a real image surface, and rich text out and
// back in (and from a stream another editor wrote).
#include "host/TextEngine.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using host::CharFormat;
using host::TextEngine;

namespace {

struct Surface {
    explicit Surface(int w = 200, int h = 60)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        dc = gdi::CreateSurfaceDC(surface);
    }
    ~Surface()
    {
        gdi::DeleteDC(dc);
        cairo_surface_destroy(surface);
    }
    uint32_t At(int x, int y)
    {
        cairo_surface_flush(surface);
        const unsigned char* d = cairo_image_surface_get_data(surface);
        return *reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(surface) + x * 4) & 0xFFFFFF;
    }
    int DarkPixels(int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) != 0xFFFFFF;
        return n;
    }
    cairo_surface_t* surface;
    gdi::HDC dc;
};

void Type(TextEngine& e, const std::u16string& s)
{
    for (char16_t c : s)
        e.Key(c, 0, false, false);
}

} // namespace

TEST(TextEngine, KeysEditTheTextAndMoveTheCaretWithinTheLimit)
{
    TextEngine e;
    e.SetView({ 0, 0, 200, 60 });
    Type(e, u"hello world");
    EXPECT_EQ(u"hello world", e.Text());
    EXPECT_EQ(11, e.SelStart());
    e.Key(28, 123, false, false); // left
    e.Key(28, 123, true, false);  // shift-left extends
    EXPECT_EQ(9, e.SelStart());
    EXPECT_EQ(10, e.SelEnd());
    e.Key(u'X', 0, false, false);
    EXPECT_EQ(u"hello worXd", e.Text());
    e.Key(8, 51, false, false);
    e.Key(127, 117, false, false);
    EXPECT_EQ(u"hello wor", e.Text());
    e.Key(1, 115, false, false); // home
    EXPECT_EQ(0, e.SelStart());
    e.Key(4, 119, true, false); // shift-end selects the line
    EXPECT_EQ(e.Length(), e.SelEnd());

    // Return only with want-Return on a multi-line edit.
    e.SetSelection(5, 5);
    e.Key(13, 36, false, false);
    EXPECT_EQ(std::u16string::npos, e.Text().find(u'\r'));
    e.wantReturn = true;
    e.Key(13, 36, false, false);
    EXPECT_EQ(5u, e.Text().find(u'\r'));

    // Full: a key beeps and changes nothing; a replacement is cut to the room left.
    e.SetText(u"abc", false);
    e.SetMaxLength(4);
    e.SetSelection(3, 3);
    EXPECT_TRUE(e.Key(u'd', 0, false, false));
    EXPECT_FALSE(e.Key(u'e', 0, false, false));
    EXPECT_TRUE(e.beeped);
    EXPECT_EQ(u"abcd", e.Text());
    e.SetSelection(0, 1);
    EXPECT_EQ(1, e.ReplaceSelection(u"xyz"));
    EXPECT_EQ(u"xbcd", e.Text());

    // Read-only refuses typing but not moving.
    e.readOnly = true;
    const std::u16string before = e.Text();
    EXPECT_FALSE(e.Key(u'q', 0, false, false));
    EXPECT_FALSE(e.Key(8, 51, false, false));
    EXPECT_EQ(before, e.Text());
}

TEST(TextEngine, UndoAndRedoGiveEachStateBackAndStyleStepsOnlyTheStyles)
{
    TextEngine e;
    e.SetText(u"one", false);
    EXPECT_FALSE(e.CanUndo());
    e.SetSelection(3, 3);
    e.ReplaceSelection(u" two");
    e.ReplaceSelection(u" three");
    EXPECT_TRUE(e.Undo());
    EXPECT_EQ(u"one two", e.Text());
    EXPECT_TRUE(e.Undo());
    EXPECT_EQ(u"one", e.Text());
    EXPECT_TRUE(e.Redo());
    EXPECT_TRUE(e.Redo());
    EXPECT_EQ(u"one two three", e.Text());
    EXPECT_FALSE(e.Redo());

    CharFormat bold;
    bold.bold = true;
    e.PushUndo();
    e.SetFormat(0, 3, bold, host::kFmtBold);
    EXPECT_TRUE(e.FormatAt(1).bold);
    EXPECT_TRUE(e.Undo());
    EXPECT_FALSE(e.FormatAt(1).bold);
    EXPECT_EQ(u"one two three", e.Text());
}

TEST(TextEngine, FormatsMakeRunsAndTypingTakesTheFormatBeforeTheCaret)
{
    TextEngine e;
    e.SetText(u"plain bold", false);
    CharFormat f;
    f.bold = true;
    f.autoColor = false;
    f.color = gdi::RGB(200, 0, 0);
    e.SetFormat(6, 10, f, host::kFmtBold | host::kFmtColor);
    auto runs = e.Runs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(6, runs[1].start);
    EXPECT_EQ(4, runs[1].length);
    EXPECT_TRUE(runs[1].format.bold);
    e.SetSelection(10, 10);
    e.ReplaceSelection(u"er");
    runs = e.Runs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(6, runs[1].length);

    e.SetText(u"a\rb\rc", false);
    e.SetAlignment(2, 3, host::kAlignCenter);
    EXPECT_EQ(host::kAlignLeft, e.AlignmentAt(0));
    EXPECT_EQ(host::kAlignCenter, e.AlignmentAt(2));
    EXPECT_EQ(4, e.AlignmentOfRange(0, 3));
    EXPECT_EQ(host::kAlignCenter, e.AlignmentOfRange(2, 3));
}

TEST(TextEngine, LinesWrapAtSpacesAndHitTestingFindsTheCharacters)
{
    TextEngine e;
    e.SetView({ 10, 20, 90, 200 });
    e.SetText(u"aaaa bbbb cccc dddd eeee ffff", false);
    const auto& lines = e.Lines();
    ASSERT_GT(lines.size(), 1u);
    for (const auto& l : lines) {
        EXPECT_LE(l.width, 80);
        EXPECT_TRUE(l.start == 0 || e.Text()[size_t(l.start - 1)] == u' ');
    }
    const int32_t second = lines[1].start;
    const gdi::POINT p = e.PointFromChar(second);
    EXPECT_EQ(20 + lines[1].top, p.y);
    EXPECT_EQ(second, e.CharFromPoint(p.x, p.y + 2));
    EXPECT_EQ(0, e.CharFromPoint(0, 0));
    // Single-line: one line however long.
    e.multiLine = false;
    e.SetText(u"aaaa bbbb cccc dddd eeee ffff", false);
    EXPECT_EQ(1u, e.Lines().size());
    EXPECT_GT(e.NaturalHeight(), 0);
}

TEST(TextEngine, DrawingPutsTheTextTheSelectionAndTheCaretOnTheSurface)
{
    Surface s;
    TextEngine e;
    e.SetView({ 0, 0, 200, 60 });
    e.SetText(u"Wide", false);
    e.Draw(s.dc);
    const gdi::POINT end = e.PointFromChar(4);
    EXPECT_GT(s.DarkPixels(0, 0, end.x, 20), 10);
    EXPECT_EQ(0, s.DarkPixels(end.x + 2, 0, 200, 60));

    // Selected: the cells of the selection are inverted (dark background).
    e.SetSelection(0, 4);
    e.focused = true;
    e.Draw(s.dc);
    const int lineHeight = e.Lines()[0].height;
    const int area = (end.x - 1) * lineHeight;
    EXPECT_GT(s.DarkPixels(1, 0, end.x, lineHeight), area / 2);
    EXPECT_EQ(0, s.DarkPixels(end.x + 2, 0, 200, 60));

    // Password: the same number of '*' instead of the letters, drawn narrower.
    Surface t;
    e.SetSelection(4, 4);
    e.password = true;
    e.Draw(t.dc);
    EXPECT_GT(t.DarkPixels(0, 0, 200, 60), 4);
    EXPECT_NE(end.x, e.PointFromChar(4).x);
    // The caret is a line at its point.
    const gdi::POINT c = e.PointFromChar(4);
    EXPECT_NE(0xFFFFFFu, t.At(c.x, c.y + 3));
}

TEST(TextEngine, RichTextKeepsRunsColoursAndAlignmentsThroughAWriteAndARead)
{
    TextEngine e;
    e.SetText(u"bold italic under red\rcentred caf\u00e9 \u0416", false);
    CharFormat f;
    f.bold = true;
    e.SetFormat(0, 4, f, host::kFmtBold);
    f.italic = true;
    e.SetFormat(5, 11, f, host::kFmtItalic);
    f.underline = true;
    e.SetFormat(12, 17, f, host::kFmtUnderline);
    f.autoColor = false;
    f.color = gdi::RGB(255, 0, 0);
    f.face = "Courier New";
    e.SetFormat(18, 21, f, host::kFmtColor | host::kFmtFace);
    e.SetAlignment(22, 23, host::kAlignCenter);
    const std::string rtf = e.WriteRtf();
    EXPECT_EQ(0u, rtf.find("{\\rtf1"));

    TextEngine back;
    back.SetMaxLength(100000);
    ASSERT_TRUE(back.ReadRtf(rtf, false));
    EXPECT_EQ(e.Text(), back.Text());
    const auto a = e.Runs(), b = back.Runs();
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].start, b[k].start);
        EXPECT_EQ(a[k].format.bold, b[k].format.bold);
        EXPECT_EQ(a[k].format.italic, b[k].format.italic);
        EXPECT_EQ(a[k].format.underline, b[k].format.underline);
        EXPECT_EQ(a[k].format.autoColor, b[k].format.autoColor);
        EXPECT_EQ(a[k].format.color, b[k].format.color);
        EXPECT_EQ(a[k].format.face, b[k].format.face);
    }
    EXPECT_EQ(host::kAlignCenter, back.AlignmentAt(25));
    EXPECT_EQ(host::kAlignLeft, back.AlignmentAt(0));

    // Not rich text: refused, the text kept.
    EXPECT_FALSE(back.ReadRtf("plain", false));
    EXPECT_EQ(e.Text(), back.Text());
}

TEST(TextEngine, RichTextFromAnotherEditorLoadsItsRuns)
{
    // The shape a word processor writes: a header with tables it does not need to
    // understand, \uN with fallbacks, styles switched off by a zero parameter.
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
        "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green128\\blue0;}"
        "{\\*\\generator Writer;}{\\info{\\title x}}{\\stylesheet{\\s0 Normal;}}"
        "\\pard\\plain\\f1\\fs24 Say {\\b bold} and \\i italic\\i0  then {\\cf2 green}\\par"
        "\\qr na\\u239\\'3fve\\par}";
    TextEngine e;
    ASSERT_TRUE(e.ReadRtf(rtf, false));
    EXPECT_EQ(u"Say bold and italic then green\rna\u00efve", e.Text());
    EXPECT_TRUE(e.FormatAt(4).bold);
    EXPECT_FALSE(e.FormatAt(9).bold);
    EXPECT_TRUE(e.FormatAt(13).italic);
    EXPECT_FALSE(e.FormatAt(20).italic);
    EXPECT_FALSE(e.FormatAt(25).autoColor);
    EXPECT_EQ(gdi::RGB(0, 128, 0), e.FormatAt(25).color);
    EXPECT_EQ("Arial", e.FormatAt(0).face);
    EXPECT_EQ(240, e.FormatAt(0).twips);
    EXPECT_EQ(host::kAlignRight, e.AlignmentAt(32));
    // Damaged streams (cut anywhere, a bad hex escape) crash nothing; a refused one
    // leaves the text as it was.
    std::vector<std::string> damaged { "{\\rtf1 a\\'zz b}", "{\\rtf1 {{{{", "{\\rtf1 \\u", "{\\rtf1\\fs99999999999 x}" };
    for (size_t cut = 0; cut < rtf.size(); cut += 7)
        damaged.push_back(rtf.substr(0, cut));
    for (const std::string& bad : damaged) {
        TextEngine d;
        d.SetText(u"kept", false);
        if (!d.ReadRtf(bad, false)) {
            EXPECT_EQ(u"kept", d.Text()) << bad;
        }
    }
}

TEST(TextEngine, RichTextWrittenByTheEngineReadsBackInAnotherReader)
{
    TextEngine e;
    e.SetText(u"Plain and bold {braces} back\\slash\rcaf\u00e9 na\u00efve 5", false);
    CharFormat f;
    f.bold = true;
    e.SetFormat(10, 14, f, host::kFmtBold);
    char path[] = "/tmp/engine-rtf-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string rtf = e.WriteRtf();
    ASSERT_EQ(ssize_t(rtf.size()), write(fd, rtf.data(), rtf.size()));
    close(fd);
    // unrtf prints a header, a rule of dashes, then the text in Latin-1 (so no euro sign).
    const std::string command = std::string("unrtf --text ") + path + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int status = pclose(pipe);
    unlink(path);
    ASSERT_EQ(0, status) << "unrtf must be installed (scripts/setup)";
    const size_t rule = out.find("-----------------\n");
    ASSERT_NE(std::string::npos, rule) << out;
    std::string text = out.substr(rule + 18);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n')
            c = '\r';
    EXPECT_EQ(e.Text(), gdi::AnsiToUtf16(text.data(), int32_t(text.size())));
}
