// The styled-text engine: editing within the limit, keys, selection, runs and their
// undo, layout and hit testing, drawing on a real image surface, and rich text out and
// back in (and from a stream another editor wrote).
#include "host/TextEngine.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using host::CharFormat;
using host::TextEngine;

namespace {

// Cairo hands out a new ARGB32 image filled with zeros, which At would read as black, so the pixel
// counts mean something only once white has been painted under the text.
struct Surface {
    explicit Surface(int w = 200, int h = 60)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        dc = gdi::CreateSurfaceDC(surface);
    }
    ~Surface()
    {
        // The DC was made over the surface, so it goes first, while the surface it refers to still
        // exists.
        gdi::DeleteDC(dc);
        cairo_surface_destroy(surface);
    }
    uint32_t At(int x, int y)
    {
        // Cairo may hold back drawing, so the flush has to come before the pixels are read. The
        // stride counts bytes, hence the byte pointer with 4 bytes per pixel, and the mask drops
        // the alpha byte.
        cairo_surface_flush(surface);
        const unsigned char* d = cairo_image_surface_get_data(surface);
        return *reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(surface) + x * 4) & 0xFFFFFF;
    }
    // Counts whatever is not pure white, so the grey edges of smoothed letters count as ink too.
    // The right and bottom bounds are exclusive, and the rectangle has to lie within the surface,
    // since At checks no bounds.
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

// Sends one key per UTF-16 unit with key code 0 and no modifiers, and drops the result, so a
// refused key shows up only in the text afterwards.
void Type(TextEngine& e, const std::u16string& s)
{
    for (char16_t c : s)
        e.Key(c, 0, false, false);
}

// Both ranges are half open: high units run from D800 to DBFF, low ones from DC00 to DFFF.
// U+1F600, for instance, is stored as D83D DE00.
bool IsHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// No unit of a surrogate pair stands alone.
bool ValidUtf16(const std::u16string& s)
{
    // Looks at a pair from both sides: a high unit needs a low one right after it, a low unit a
    // high one right before it. The end tests come first in each condition, so no index leaves the
    // string.
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsHigh(s[i]) && (i + 1 == s.size() || !IsLow(s[i + 1])))
            return false;
        if (IsLow(s[i]) && (i == 0 || !IsHigh(s[i - 1])))
            return false;
    }
    return true;
}

// Compares exactly, with no tolerance: lines kept across an edit must carry the same numbers as
// lines laid out from nothing.
bool Same(const host::TextLine& a, const host::TextLine& b)
{
    return a.start == b.start && a.end == b.end && a.next == b.next && a.top == b.top && a.height == b.height &&
        a.ascent == b.ascent && a.width == b.width && a.left == b.left;
}

} // namespace

TEST(TextEngine, KeysEditTheTextAndMoveTheCaretWithinTheLimit)
{
    TextEngine e;
    e.SetView({ 0, 0, 200, 60 });
    Type(e, u"hello world");
    EXPECT_EQ(u"hello world", e.Text());
    EXPECT_EQ(11, e.SelStart());
    // The caret goes from 11 to 10, then the shifted key stretches the selection to 9..10, which
    // holds the "l" of "world". The X typed next replaces that letter.
    e.Key(28, 123, false, false); // left
    e.Key(28, 123, true, false);  // shift-left extends
    EXPECT_EQ(9, e.SelStart());
    EXPECT_EQ(10, e.SelEnd());
    e.Key(u'X', 0, false, false);
    EXPECT_EQ(u"hello worXd", e.Text());
    // The caret stands at 10, after the X. Backspace (8) takes the X and leaves the caret at 9,
    // then forward delete (127) takes the "d" behind it.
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
    // The text is full at 4 units, but the selected "a" gives its place back, so there is room for
    // one unit: "xyz" is cut to "x" and the answer is the number of units put in.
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
    // Each ReplaceSelection is an undo step of its own; the two neighbouring insertions are not
    // joined, so it takes two undos to get back to "one".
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
    // SetFormat records no step itself, so the caller pushes the present state first. Without this
    // the next Undo would take back the insertion of " three" instead of the bold.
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
    // The mask picks which fields of the format are applied. The text splits into a plain run at
    // 0..6 and a bold red one at 6..10.
    e.SetFormat(6, 10, f, host::kFmtBold | host::kFmtColor);
    auto runs = e.Runs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(6, runs[1].start);
    EXPECT_EQ(4, runs[1].length);
    EXPECT_TRUE(runs[1].format.bold);
    e.SetSelection(10, 10);
    // The caret at 10 follows a bold red character, so "er" joins that run, which grows from 4 to
    // 6 units instead of starting a third one.
    e.ReplaceSelection(u"er");
    runs = e.Runs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(6, runs[1].length);

    e.SetText(u"a\rb\rc", false);
    // The units are a=0, return=1, b=2, return=3, c=4. Alignment belongs to whole paragraphs, so
    // the range 2..3 centres the one with "b" and leaves the first at left.
    e.SetAlignment(2, 3, host::kAlignCenter);
    EXPECT_EQ(host::kAlignLeft, e.AlignmentAt(0));
    EXPECT_EQ(host::kAlignCenter, e.AlignmentAt(2));
    // 4 is the answer for a range whose paragraphs differ: 0..3 touches the left-aligned "a" and
    // the centred "b".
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
    // A line's top is counted from the top of the view, while PointFromChar answers in surface
    // coordinates, so the view's own 20 is added. The 2 pixels added below move the hit off the
    // edge and into the line.
    EXPECT_EQ(20 + lines[1].top, p.y);
    EXPECT_EQ(second, e.CharFromPoint(p.x, p.y + 2));
    // A point above and to the left of the view is still answered, with the nearest character
    // instead of an error.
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
    // The 2 pixels of slack let the smoothed edge of the last letter reach slightly past its cell;
    // beyond them the view must be blank.
    EXPECT_EQ(0, s.DarkPixels(end.x + 2, 0, 200, 60));

    // Selected: the cells of the selection are inverted (dark background).
    e.SetSelection(0, 4);
    e.focused = true;
    e.Draw(s.dc);
    const int lineHeight = e.Lines()[0].height;
    const int area = (end.x - 1) * lineHeight;
    // Inverted letters leave light pixels within the dark cells, so more than half of the area is
    // asked for, not the whole of it.
    EXPECT_GT(s.DarkPixels(1, 0, end.x, lineHeight), area / 2);
    EXPECT_EQ(0, s.DarkPixels(end.x + 2, 0, 200, 60));

    // Password: the same number of '*' instead of the letters, drawn narrower.
    Surface t;
    // The caret needs an empty selection, so the earlier one is collapsed to the end; the engine
    // still has the focus set above.
    e.SetSelection(4, 4);
    e.password = true;
    e.Draw(t.dc);
    EXPECT_GT(t.DarkPixels(0, 0, 200, 60), 4);
    // Positions are measured from the stars, not from the hidden letters, so the end of the text
    // moves. A caret placed by the letters' widths would stand away from what is drawn.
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
    // The same format record gathers flags from step to step, so bold is still set in it here. The
    // mask holds it back: 5..11 becomes italic without becoming bold.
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
    // The count is asserted, not merely expected, because the loop indexes both lists by the size
    // of the first.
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
        // A cut stream may still be accepted with the part that could be read, so the old text is
        // required back only when ReadRtf refuses.
        if (!d.ReadRtf(bad, false)) {
            EXPECT_EQ(u"kept", d.Text()) << bad;
        }
    }
}

TEST(TextEngine, RichTextWrittenByTheEngineReadsBackInAnotherReader)
{
    TextEngine e;
    // Braces and the backslash are RTF's own syntax, so they reach the other reader as text only
    // if the writer escapes them.
    e.SetText(u"Plain and bold {braces} back\\slash\rcaf\u00e9 na\u00efve 5", false);
    CharFormat f;
    f.bold = true;
    e.SetFormat(10, 14, f, host::kFmtBold);
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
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
    // Reads up to the end of the output before pclose, which waits for the command and gives its
    // status. The file is unlinked after that, since the command may be reading it until then.
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int status = pclose(pipe);
    unlink(path);
    ASSERT_EQ(0, status) << "unrtf must be installed (scripts/setup)";
    // The newline in the pattern ties the match to the end of the dashed line, even if that line
    // is longer. The 18 skipped below is the pattern's length with its newline.
    const size_t rule = out.find("-----------------\n");
    ASSERT_NE(std::string::npos, rule) << out;
    std::string text = out.substr(rule + 18);
    // The converter may end its output with blanks of its own. The expected text ends in "5", so
    // stripping them loses nothing that belongs to it.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // The engine separates paragraphs with a carriage return, the command's output with a newline.
    for (char& c : text)
        if (c == '\n')
            c = '\r';
    EXPECT_EQ(e.Text(), gdi::AnsiToUtf16(text.data(), int32_t(text.size())));
}

TEST(TextEngine, RandomEditsUndoAndRedoMatchAPlainModelAndAFreshLayout)
{
    // The model keeps whole states, as the engine's undo must give them back.
    struct State {
        std::u16string text;
        std::vector<bool> bold;
        std::vector<uint8_t> align;
        int32_t selStart = 0, selEnd = 0;
    };
    State now;
    std::deque<State> undo, redo;
    // The alignment that text takes when there is none to copy from. It is kept outside State, so
    // an undo or a redo leaves it as it is.
    uint8_t insertionAlign = host::kAlignLeft;
    // Must run before the model changes, as it saves the present state. The bound of 100 has to
    // agree with the engine's, or a long run of undos would end at a different step. A new edit
    // also ends the redo chain.
    auto push = [&] {
        undo.push_back(now);
        if (undo.size() > 100)
            undo.pop_front();
        redo.clear();
    };
    // An undo or a redo: the state goes from one stack, the present to the other.
    auto travel = [&](std::deque<State>& from, std::deque<State>& to) {
        if (from.empty())
            return;
        to.push_back(now);
        now = from.back();
        from.pop_back();
    };
    TextEngine e;
    e.SetMaxLength(100000);
    e.SetView({ 0, 0, 120, 400 });
    // The fixed seed makes each run take the same steps, so a step number in a failure message can
    // be reached again.
    std::mt19937 random(7);
    auto pick = [&](int32_t n) { return int32_t(random() % uint32_t(n)); };
    const std::u16string tokens[] = { u"ab", u" ", u"cd ", u"\r", u"\U0001F600", u"wxyz" };
    // Moves an index that falls inside a pair to one side of it. With a pair at 4 and 5, index 5
    // becomes 4 backward or 6 forward, so the range a..b below takes pairs whole.
    auto boundary = [&](int32_t i, bool forward) {
        if (i > 0 && i < int32_t(now.text.size()) && IsLow(now.text[size_t(i)]) && IsHigh(now.text[size_t(i - 1)]))
            return forward ? i + 1 : i - 1;
        return i;
    };
    auto paragraphStart = [&](int32_t i) {
        while (i > 0 && now.text[size_t(i - 1)] != u'\r')
            --i;
        return i;
    };
    // The end lies after the paragraph's return; the last paragraph may have none, so the result
    // is held to the length of the text.
    auto paragraphEnd = [&](int32_t i) {
        const int32_t n = int32_t(now.text.size());
        while (i < n && now.text[size_t(i)] != u'\r')
            ++i;
        return std::min(i + 1, n);
    };
    for (int step = 0; step < 300; ++step) {
        const int32_t n = int32_t(now.text.size());
        const int32_t a = boundary(pick(n + 1), false);
        const int32_t b = boundary(std::min(n, a + pick(12)), true);
        switch (pick(7)) {
        case 0:
        case 1:
        case 2: { // typing, pasting or deleting over a range
            std::u16string t;
            for (int k = pick(5); k > 0; --k)
                t += tokens[pick(6)];
            e.SetSelection(a, b);
            // The selection goes into the model before push, so an undo brings back the range a..b
            // that was replaced and not the caret from before it.
            now.selStart = a;
            now.selEnd = b;
            const bool wantBold = pick(2) == 1;
            e.InsertionFormat().bold = wantBold;
            const int32_t put = e.Replace(a, b, t);
            // Nothing put in and nothing removed makes no undo step in the engine, so the model
            // must not push one either; only the selection has moved.
            if (t.empty() && a == b) {
                EXPECT_EQ(0, put);
                break;
            }
            ASSERT_EQ(int32_t(t.size()), put);
            push();
            // A replacement takes the weight of the first character it replaces, a plain insertion
            // that of the insertion format. Both this and the alignment are read before the
            // vectors are edited, while index a still means the old text.
            const bool bold = a < b ? bool(now.bold[size_t(a)]) : wantBold;
            // The order of choice is the character at a, then at the end of the text the one
            // before it, and for an empty text the insertion alignment.
            const uint8_t al = a < n ? now.align[size_t(a)] : a > 0 ? now.align[size_t(a - 1)] : insertionAlign;
            now.text.replace(size_t(a), size_t(b - a), t);
            now.bold.erase(now.bold.begin() + a, now.bold.begin() + b);
            now.bold.insert(now.bold.begin() + a, t.size(), bold);
            now.align.erase(now.align.begin() + a, now.align.begin() + b);
            now.align.insert(now.align.begin() + a, t.size(), al);
            now.selStart = now.selEnd = a + int32_t(t.size());
            break;
        }
        case 3: { // a style change as one step
            const bool bold = pick(2) == 1;
            // The step is recorded even when a equals b and no character changes, in the engine
            // and the model alike, so the two stacks stay level.
            e.PushUndo();
            push();
            CharFormat f;
            f.bold = bold;
            e.SetFormat(a, b, f, host::kFmtBold);
            for (int32_t i = a; i < b; ++i)
                now.bold[size_t(i)] = bold;
            break;
        }
        case 4: { // an alignment change as one step
            const uint8_t al = uint8_t(pick(3));
            e.PushUndo();
            push();
            e.SetAlignment(a, b, al);
            // The last character of the range decides where the change ends, not the position
            // after it. In "x", return, "y" the range 0..2 ends on the return, so "y" keeps its
            // alignment. The max covers an empty range.
            const int32_t from = paragraphStart(a), to = paragraphEnd(std::max(a, b - 1));
            for (int32_t i = from; i < to; ++i)
                now.align[size_t(i)] = al;
            if (to >= n)
                insertionAlign = al;
            break;
        }
        case 5:
            // Undo's answer is held against the model's stack before travel moves a state off it.
            ASSERT_EQ(!undo.empty(), e.Undo()) << "step " << step;
            travel(undo, redo);
            break;
        default:
            ASSERT_EQ(!redo.empty(), e.Redo()) << "step " << step;
            travel(redo, undo);
            break;
        }
        ASSERT_EQ(now.text, e.Text()) << "step " << step;
        ASSERT_TRUE(ValidUtf16(e.Text())) << "step " << step;
        for (int32_t i = 0; i < e.Length(); ++i) {
            ASSERT_EQ(bool(now.bold[size_t(i)]), e.FormatAt(i).bold) << "step " << step << " at " << i;
            ASSERT_EQ(now.align[size_t(i)], e.AlignmentAt(i)) << "step " << step << " at " << i;
        }
        ASSERT_EQ(now.selStart, e.SelStart()) << "step " << step;
        ASSERT_EQ(now.selEnd, e.SelEnd()) << "step " << step;
        // The lines laid out again after the edit are those of a whole new layout.
        const std::vector<host::TextLine> kept = e.Lines();
        e.SetView({ 0, 0, 121, 400 });
        e.SetView({ 0, 0, 120, 400 });
        const std::vector<host::TextLine>& fresh = e.Lines();
        ASSERT_EQ(fresh.size(), kept.size()) << "step " << step;
        for (size_t k = 0; k < fresh.size(); ++k)
            ASSERT_TRUE(Same(fresh[k], kept[k])) << "step " << step << " line " << k;
    }
}

TEST(TextEngine, KeysAndCutsNeverSplitACharacterOfTwoUnits)
{
    const std::u16string emoji = u"a\U0001F600b"; // a, the pair, b
    // The caret and the expected selection count UTF-16 units: in the first text the pair is at 1
    // and 2 and "b" at 3. Keys go in with key code 0, so the character alone has to select the
    // action.
    struct Case {
        const char* name;
        std::u16string text;
        int32_t caret;
        char16_t key;
        bool shift;
        std::u16string after;
        int32_t selStart, selEnd;
    } cases[] = {
        { "backspace after an emoji", emoji, 3, 8, false, u"ab", 1, 1 },
        { "delete before an emoji", emoji, 1, 127, false, u"ab", 1, 1 },
        { "left over an emoji", emoji, 3, 28, false, emoji, 1, 1 },
        { "right over an emoji", emoji, 1, 29, false, emoji, 3, 3 },
        { "shift-left selects the emoji", emoji, 3, 28, true, emoji, 1, 3 },
        { "shift-right selects the emoji", emoji, 1, 29, true, emoji, 1, 3 },
        { "backspace after a CJK character", u"\u4E2D\u6587", 2, 8, false, u"\u4E2D", 1, 1 },
        { "backspace takes a combining accent alone", u"e\u0301x", 2, 8, false, u"ex", 1, 1 },
        { "backspace in Hebrew", u"\u05E9\u05DC\u05D5\u05DD", 4, 8, false, u"\u05E9\u05DC\u05D5", 3, 3 },
        { "delete in Arabic", u"\u0633\u0644\u0627\u0645", 0, 127, false, u"\u0644\u0627\u0645", 0, 0 },
    };
    for (const Case& c : cases) {
        TextEngine e;
        e.SetView({ 0, 0, 300, 40 });
        e.SetText(c.text, false);
        e.SetSelection(c.caret, c.caret);
        e.Key(c.key, 0, c.shift, false);
        EXPECT_EQ(c.after, e.Text()) << c.name;
        EXPECT_EQ(c.selStart, e.SelStart()) << c.name;
        EXPECT_EQ(c.selEnd, e.SelEnd()) << c.name;
        EXPECT_TRUE(ValidUtf16(e.Text())) << c.name;
    }

    TextEngine e;
    e.SetView({ 0, 0, 300, 40 });
    e.SetText(emoji, false);
    // A caret asked for inside the pair stands before it; a selection covers it.
    e.SetSelection(2, 2);
    EXPECT_EQ(1, e.SelStart());
    // Index 2 is the middle of the pair, so the start moves back to 1; the end at 4 is already the
    // end of the text.
    e.SetSelection(2, 4);
    EXPECT_EQ(1, e.SelStart());
    EXPECT_EQ(4, e.SelEnd());
    // A replacement that ends inside the pair takes it whole.
    e.Replace(0, 2, u"x");
    EXPECT_EQ(u"xb", e.Text());
    // The maximum length cuts before a pair that does not fit, never inside it.
    e.SetMaxLength(3);
    e.SetSelection(2, 2);
    // The room is one unit and the pair needs two, so nothing goes in and the answer is -1, which
    // is distinct from the 0 given when there was nothing to insert. With "y" in front, the "y"
    // still fits.
    EXPECT_EQ(-1, e.ReplaceSelection(u"\U0001F600"));
    EXPECT_EQ(u"xb", e.Text());
    EXPECT_EQ(1, e.ReplaceSelection(u"y\U0001F600"));
    EXPECT_EQ(u"xby", e.Text());
    e.SetMaxLength(3);
    e.SetText(u"ab\U0001F600", false);
    EXPECT_EQ(u"ab", e.Text());
    // A click anywhere on the line lands between characters; a double click takes
    // the word with its emoji.
    e.SetMaxLength(100);
    e.SetText(u"go \U0001F600\U0001F601 on", false);
    const gdi::POINT end = e.PointFromChar(e.Length());
    for (int32_t x = 0; x <= end.x + 2; ++x) {
        const int32_t at = e.CharFromPoint(x, end.y + 2);
        EXPECT_FALSE(at > 0 && at < e.Length() && IsLow(e.Text()[size_t(at)])) << "x " << x;
    }
    // Index 4 is inside the first pair, which takes up 3 and 4; the second is at 5 and 6. The word
    // therefore runs from 3 to 7 and stops before the space.
    const gdi::POINT inside = e.PointFromChar(4);
    e.Click(inside.x, inside.y + 2, false, 2);
    EXPECT_EQ(3, e.SelStart());
    EXPECT_EQ(7, e.SelEnd());
    // Rich text carries the pairs whole.
    TextEngine back;
    ASSERT_TRUE(back.ReadRtf(e.WriteRtf(), false));
    EXPECT_EQ(e.Text(), back.Text());
}

TEST(TextEngine, HitTestingFindsEveryCharacterOfALongLine)
{
    TextEngine e;
    e.multiLine = false;
    e.SetMaxLength(100000);
    // The view is far wider than the line, so no scrolling shifts the points that are compared.
    e.SetView({ 0, 0, 100000, 30 });
    std::u16string line;
    for (int k = 0; k < 400; ++k)
        line += k % 7 == 0 ? u' ' : char16_t(u'a' + k % 26);
    e.SetText(line, false);
    CharFormat bold;
    bold.bold = true;
    // The bold stretch puts two changes of character width inside the line, where a hit test that
    // assumed one font would drift. The loop also covers the position after the last character.
    e.SetFormat(100, 250, bold, host::kFmtBold);
    for (int32_t i = 0; i <= e.Length(); ++i) {
        const gdi::POINT p = e.PointFromChar(i);
        ASSERT_EQ(i, e.CharFromPoint(p.x, p.y + 2)) << i;
    }
}

TEST(TextEngine, AKeystrokeMeasuresOnlyItsParagraph)
{
    // What one keystroke measures, at the end and in the middle of a text, is the
    // same for a text of ten paragraphs and of four hundred.
    auto measured = [](int paragraphs, bool atEnd) {
        TextEngine e;
        e.SetMaxLength(1000000);
        e.SetView({ 0, 0, 200, 100 });
        std::u16string text;
        for (int p = 0; p < paragraphs; ++p)
            text += u"one two three four five six seven eight nine ten\r";
        e.SetText(text, false);
        // A paragraph is 49 units, so half the text is 245 units for ten paragraphs and 9800 for
        // four hundred: both fall at the start of a paragraph, and the keystroke meets the same
        // surroundings. The next call collapses the selection to a caret.
        e.SetSelection(atEnd ? e.Length() : int32_t(text.size() / 2), -2);
        e.SetSelection(e.SelStart(), e.SelStart());
        Surface s(200, 100);
        // Drawn once before the count is taken, so that the first layout and its measuring stay
        // out of it. The second Draw lies inside the count, to catch measuring put off until
        // drawing.
        e.Draw(s.dc);
        const uint64_t before = gdi::GetTextExtentCallCount();
        e.Key(u'x', 0, false, false);
        e.Draw(s.dc);
        return gdi::GetTextExtentCallCount() - before;
    };
    for (bool atEnd : { true, false })
        EXPECT_EQ(measured(10, atEnd), measured(400, atEnd)) << (atEnd ? "at the end" : "in the middle");
}

TEST(TextEngine, ALineThatDoesNotWrapScrollsToKeepTheCaretInView)
{
    TextEngine e;
    e.multiLine = false;
    e.SetView({ 10, 10, 110, 30 });
    Type(e, u"the quick brown fox jumps over the lazy dog");
    ASSERT_GT(e.Lines()[0].width, 100);
    // The point is already shifted by the scroll, so it must fall within the view's 10..110
    // although the line itself is wider than those 100 pixels.
    const gdi::POINT caret = e.PointFromChar(e.SelStart());
    EXPECT_GE(caret.x, 10);
    EXPECT_LT(caret.x, 110);
    EXPECT_GT(e.ScrollX(), 0);
    // Home goes back to the start, which shows again.
    e.Key(1, 115, false, false);
    EXPECT_EQ(0, e.ScrollX());
    EXPECT_EQ(10 + e.leftMargin, e.PointFromChar(0).x);
    // What was typed last is drawn in the view.
    e.Key(4, 119, false, false);
    Surface s(120, 40);
    e.focused = true;
    e.Draw(s.dc);
    EXPECT_GT(s.DarkPixels(80, 10, 110, 30), 10);
    // Wrapped text never scrolls sideways.
    e.multiLine = true;
    // Setting the field alone lays nothing out, so the layout and the scroll are asked for here.
    // The caret is still at the end of the text, where End left it.
    e.Layout();
    e.ScrollToCaret();
    EXPECT_EQ(0, e.ScrollX());
}
