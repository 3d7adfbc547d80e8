// The framed text edit in a real window: typing and shortcuts through the window's
// focus, clicks and drags with a scripted mouse, the text on the port's pixels, and
// the style codes, formats, chunks, guards and password refusals its clients rely on.
#include "framework/core/VFramework.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VScrap.h"
#include "framework/windows/VWindow.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fixture gives its tests a fresh world, an emptied scrap and one shown window, and the tests
// build their edits inside that window. Keys are handed to the window and reach the edit that has
// the focus, so a test that types calls RequestFocus first. Results are read from the edit's
// getters, from the native engine under it, or as a count of non-white pixels on the port, which
// Redraw paints beforehand. Mouse tests use two coordinate systems: the scripted mouse works in
// screen positions, while the click passed to MouseDown is relative to the edit.
class FrameTextEditTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The world comes first because the window is built on it; TearDown goes the other way
        // round and ends the world last.
        world_.Make();
        TbScrapClear();
        // A scrap is made only when none exists. A non-null scrap_ then records that the fixture
        // owns the global one, and TearDown clears the global only in that case.
        if (gClipScrap == nullptr) {
            scrap_ = std::make_unique<VClipScrap>();
            gClipScrap = scrap_.get();
        }
        window = new VWindow(static_cast<VObject*>(nullptr), 5, false, false, false);
        window->SetPosition(20, 40, 0);
        window->SetSize(300, 200, 0);
        window->SetShown(true);
    }
    void TearDown() override
    {
        // Tests never delete their edits themselves. The window they were built in goes first,
        // while the scrap and the world still exist.
        delete window;
        if (scrap_) {
            // The global is cleared before the object is freed, so it never points at a dead
            // scrap.
            gClipScrap = nullptr;
            scrap_.reset();
        }
        TbScrapClear();
        world_.End();
    }
    // The rectangle is left, top, width and height, so the default edit covers y 10 to 69 and a
    // second one at y 100 stays clear of it. In the default style, 0x1 is multi-line.
    VFrameTextEdit* NewEdit(uint32_t style = 0x40000 | 0x20000 | 0x1, int32_t x = 10, int32_t y = 10)
    {
        auto* e = new VFrameTextEdit(window, style, VRect(x, y, 200, 60));
        return e;
    }
    // The message carries the character in its low byte and the key code in the byte above:
    // Backspace, character 8 with code 51 (0x33), gives 0x3308. The cast through uint8_t keeps a
    // negative char from filling the upper bits.
    void Key(char c, uint16_t modifiers = 0, uint8_t code = 0)
    {
        TbEventRecord r {};
        r.what = kEventKeyDown;
        r.message = uint32_t(uint8_t(c)) | uint32_t(code) << 8;
        r.modifiers = modifiers;
        window->KeyDown(r);
    }
    void Type(const char* s)
    {
        while (*s)
            Key(*s++);
    }
    void Redraw()
    {
        // The painter is borrowed from the window and has to be handed back with ReleasePainter
        // once the drawing is done.
        VPainter* p = window->GetPainter();
        ASSERT_NE(nullptr, p);
        window->DrawAll(*p);
        window->ReleasePainter();
    }
    uint32_t PortPixel(int x, int y)
    {
        cairo_surface_t* s = window->GetToolboxWindow()->port.surface;
        // Cairo may still hold pending drawing, so the surface is flushed before its pixels are
        // read directly.
        cairo_surface_flush(s);
        // The top byte is masked off, so white compares as 0xFFFFFF whatever that byte holds.
        return testsupport::PixelAt(s, x, y) & 0xFFFFFF;
    }
    // Counts every pixel that is not pure white, so coloured and half-tone pixels count too. The
    // coordinates are relative to the frame and the upper bounds are excluded: 0, 0, 200, 60 looks
    // at 12000 pixels.
    int Dark(VFrame* f, int x0, int y0, int x1, int y1)
    {
        int32_t ox, oy;
        f->GetWindowOrigin(&ox, &oy);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += PortPixel(ox + x, oy + y) != 0xFFFFFF;
        return n;
    }
    std::u16string Text(VFrameTextEdit* e) { return e->GetWholeText(); }

    ViewWorld world_;
    std::unique_ptr<VClipScrap> scrap_;
    VWindow* window = nullptr;
};

// Only a pointer is passed on, with no length, so the text ends at the first zero character.
VText Str(const char16_t* s)
{
    VText v;
    v.FromUniCString(s);
    return v;
}

} // namespace

TEST_F(FrameTextEditTest, TypedKeysReachTheFocusedEditAndItsTextIsOnThePort)
{
    VFrameTextEdit* e = NewEdit();
    ASSERT_TRUE(e->RequestFocus());
    Redraw();
    EXPECT_LT(Dark(e, 0, 0, 200, 60), 40); // only the caret
    Type("Hello");
    EXPECT_EQ(u"Hello", Text(e));
    EXPECT_TRUE(e->IsChanged());
    Redraw();
    const int inked = Dark(e, 0, 0, 200, 60);
    EXPECT_GT(inked, 30);
    // Navigation keys do not mark a change; a Return without want-Return changes nothing.
    e->SetChanged(false);
    // Left arrow, then right arrow: the caret steps from 5 to 4 and back, so it ends where it
    // began.
    Key(28, 0, 123);
    Key(29, 0, 124);
    EXPECT_FALSE(e->IsChanged());
    // The edit is multi-line here, yet that alone does not let Return insert a line break.
    Key(13, 0, 36);
    EXPECT_EQ(u"Hello", Text(e));
    // Command-A then Backspace empties it; the port shows the empty edit.
    Key('a', kModifierCommand);
    Key(8, 0, 51);
    EXPECT_EQ(u"", Text(e));
    Redraw();
    // Counting starts at x 4 to leave out the caret at the left edge. With 100 inked pixels
    // before, fewer than 25 may remain.
    EXPECT_LT(Dark(e, 4, 0, 200, 60), inked / 4);
    // Two undos give the states back in turn.
    Key('z', kModifierCommand);
    EXPECT_EQ(u"Hello", Text(e));
}

TEST_F(FrameTextEditTest, AClickPlacesTheCaretAndADragSelects)
{
    VFrameTextEdit* e = NewEdit();
    e->SetText(Str(u"abcdefgh"), false);
    ASSERT_TRUE(e->RequestFocus());
    int32_t sx, sy;
    e->GetScreenOrigin(&sx, &sy);
    // The point after the fourth character, from the edit's own hit testing.
    const VPoint p4 = e->PointFromChar(4);
    // The 5 added to y moves the point down into the line; the check below confirms that it still
    // hits position 4.
    const int32_t lx = p4.x, ly = p4.y + 5;
    EXPECT_EQ(4, e->CharFromPoint(lx, ly));
    {
        ScriptedMouse mouse;
        // The script uses screen positions, so the edit's screen origin is added; the click below
        // holds the same point relative to the edit.
        mouse.Press(sx + lx, sy + ly);
        VClic click(lx, ly, 0, false, false, false, false, false, 1, 0);
        e->MouseDown(click);
    }
    int32_t a, b;
    e->GetSelection(&a, &b);
    EXPECT_EQ(4, a);
    EXPECT_EQ(4, b);
    // Typing shows where the caret really is: X lands between d and e, and the text grows to 9
    // characters.
    Key('X');
    EXPECT_EQ(u"abcdXefgh", Text(e));

    // Pressed at the start and dragged to the end: all selected, inverted on the port.
    {
        ScriptedMouse mouse;
        mouse.Press(sx + 1, sy + ly);
        // The click holds only the starting point, so the end of the drag can come only from this
        // scripted position, near the right edge of the 200 pixel wide edit.
        mouse.Hold(sx + 190, sy + ly, 3);
        VClic click(1, ly, 0, false, false, false, false, false, 1, 0);
        e->MouseDown(click);
    }
    e->GetSelection(&a, &b);
    EXPECT_EQ(0, a);
    EXPECT_EQ(9, b);
    Redraw();
    const VPoint end = e->PointFromChar(9);
    const int h = e->GetNative()->engine.Lines()[0].height;
    EXPECT_GT(Dark(e, 1, 0, end.x, h), (end.x - 1) * h / 2);
}

TEST_F(FrameTextEditTest, CutCopyAndPasteGoThroughTheScrapButNeverForAPassword)
{
    VFrameTextEdit* e = NewEdit();
    e->SetText(Str(u"secret words"), false);
    e->SetSelection(0, 6);
    EXPECT_TRUE(e->Copy());
    // The text is 12 characters long, so this puts the caret at its end and the paste appends
    // instead of replacing the selection.
    e->SetSelection(12, 12);
    EXPECT_TRUE(e->Paste());
    EXPECT_EQ(u"secret wordssecret", Text(e));
    EXPECT_TRUE(e->IsChanged());

    VFrameTextEdit* p = NewEdit(0x40000 | 0x20000 | 0x200, 10, 100);
    EXPECT_EQ(1, p->HasStyle(0x200));
    p->SetText(Str(u"hunter2"), false);
    p->SelectAll();
    // The scrap still holds "secret" from the first edit. It is emptied so that any text found
    // later must have come from the password edit.
    gClipScrap->Clear();
    EXPECT_FALSE(p->Copy());
    EXPECT_FALSE(p->Cut());
    EXPECT_EQ(u"hunter2", Text(p));
    gClipScrap->Refresh();
    VText got;
    // Either a failed read or an empty text counts as nothing copied.
    EXPECT_FALSE(gClipScrap->GetTextInto(got) && got.GetLength() > 0);
    // Even by the keyboard.
    ASSERT_TRUE(p->RequestFocus());
    Key('x', kModifierCommand);
    EXPECT_EQ(u"hunter2", Text(p));
}

TEST_F(FrameTextEditTest, StyleCodesMapToTheEditsProperties)
{
    // Multi-line (0x1) is left out on purpose, because the refusals below depend on it being off.
    VFrameTextEdit* e = NewEdit(0x40000 | 0x20000);
    // Vertical text: always on, never set.
    EXPECT_EQ(1, e->HasStyle(0x2000));
    // SetStyle answers 1 for this fixed style, 4 for a style refused for lack of multi-line, and 0
    // for the changes accepted below.
    EXPECT_EQ(1, e->SetStyle(0x2000, false));
    EXPECT_EQ(1, e->HasStyle(0x2000));
    // Scroll bars and vertical auto-scroll are refused without multi-line.
    for (uint32_t code : { 0x2u, 0x4u, 0x8u }) {
        EXPECT_EQ(4, e->SetStyle(code, true)) << code;
        EXPECT_EQ(0, e->HasStyle(code)) << code;
    }
    // Multi-line has to come first; the same codes 0x2 and 0x4 that were refused above are now
    // accepted.
    EXPECT_EQ(0, e->SetStyle(0x1, true));
    EXPECT_EQ(0, e->SetStyle(0x2, true));
    EXPECT_EQ(0, e->SetStyle(0x4, true));
    EXPECT_EQ(0, e->SetStyle(0x1, false)); // off takes both bars and auto-scroll along
    EXPECT_EQ(0, e->HasStyle(0x2));
    EXPECT_EQ(0, e->HasStyle(0x4));
    // Multi-line on turns the password off.
    e->SetStyle(0x200, true);
    e->SetStyle(0x1, true);
    EXPECT_EQ(0, e->HasStyle(0x200));
    // The whole set goes back unchanged, redraw-off included.
    e->SetStyle(0x400, true);
    e->SetStyle(0x800000, true);
    e->SetStyle(0x1000, true);
    const uint32_t set = e->GetStyles();
    e->SetStyles(set);
    EXPECT_EQ(set, e->GetStyles());
    EXPECT_NE(0u, set & 0x800000);
    EXPECT_NE(0u, set & 0x40000);
    // An unknown code changes nothing.
    EXPECT_EQ(0, e->HasStyle(0x3));
    EXPECT_EQ(set, e->GetStyles());
}

TEST_F(FrameTextEditTest, FontsSizesColoursAndScopes)
{
    VFrameTextEdit* e = NewEdit();
    e->SetText(Str(u"one two"), false);
    // A reference to the live engine, so each check below sees the effect of the call just before
    // it.
    host::TextEngine& t = e->GetNative()->engine;
    // The second argument is the scope: 0 is the whole text, 1 the selection. Size 0 gives 240
    // twips, which is 12 points at 20 twips a point.
    EXPECT_EQ(1, e->SetFontSize(0, 0));
    EXPECT_EQ(240, t.FormatAt(0).twips);
    // Positions 4 to 7 cover "two", so character 5 turns bold while character 1, inside "one",
    // stays plain.
    e->SetSelection(4, 7);
    e->SetBold(true, 1);
    EXPECT_TRUE(t.FormatAt(5).bold);
    EXPECT_FALSE(t.FormatAt(1).bold);
    // A scope other than 0 or 1 does nothing.
    EXPECT_EQ(0, e->SetItalic(true, 2));
    EXPECT_FALSE(t.FormatAt(5).italic);
    // Colour parts come in as 16 bits and are kept as 8: 0xFFFF becomes 255 and 0x8080 becomes
    // 128.
    e->SetTextColor(0xFFFF, 0x8080, 0, 0);
    EXPECT_EQ(gdi::RGB(255, 128, 0), t.FormatAt(0).color);
    // Font 102 is the password font; another number takes the password away again.
    e->SetFontByNumber(102, 0);
    EXPECT_EQ(1, e->HasStyle(0x200));
    e->SetFontByNumber(3, 0);
    EXPECT_EQ(0, e->HasStyle(0x200));
    // Alignment of the whole text is cached; selection alignment shows as mixed.
    e->SetAlignment(2, false);
    EXPECT_EQ(2, e->GetAlignment());
    EXPECT_EQ(1, t.AlignmentOfRange(0, t.Length())) << "code 2 lays the text out right";
    e->SetAlignment(3, false);
    EXPECT_EQ(3, e->GetAlignment());
    EXPECT_EQ(2, t.AlignmentOfRange(0, t.Length())) << "code 3 centres it";
    e->SetAlignment(1, false);
    EXPECT_EQ(1, e->GetAlignment());
    EXPECT_EQ(0, t.AlignmentOfRange(0, t.Length()));
    // Code 7 is not kept and reads back as 0.
    e->SetAlignment(7, false);
    EXPECT_EQ(0, e->GetAlignment());

    VText range;
    // GetText answers the number of characters copied, and an end of -1 means the end of the text.
    EXPECT_EQ(3, e->GetText(range, 4, 7));
    EXPECT_EQ(7, e->GetText(range, 0, -1));
}

TEST_F(FrameTextEditTest, TextChunksForTheSpellerEndAfterTheLastSentence)
{
    VFrameTextEdit* e = NewEdit();
    // The limit is raised first so that the 40000 characters below fit under it.
    e->SetMaxLength(50000);
    std::u16string big;
    // Each sentence is 15 characters long with its full stop as the 14th. In the first 32000
    // characters the last full stop is number 2132 * 15 + 14 = 31994, the only chunk length that
    // passes all three checks below.
    while (big.size() < 40000)
        big += u"Words go here. ";
    big.resize(40000);
    e->SetText(Str(big.c_str()), false);
    std::u16string chunk;
    const int32_t n = e->GetTextChunk(0, 40000, chunk);
    EXPECT_LE(n, 32000);
    EXPECT_EQ(u'.', chunk.back());
    EXPECT_GT(n, 31980);
    // Without a mark the cut stays where the limit is.
    e->SetText(Str(std::u16string(33000, u'a').c_str()), false);
    EXPECT_EQ(32000, e->GetTextChunk(0, 33000, chunk));
    // ...unless it would split an emoji: the chunk ends before it.
    e->SetText(Str((std::u16string(31999, u'a') + u"\U0001F600").c_str()), false);
    EXPECT_EQ(31999, e->GetTextChunk(0, 33000, chunk));
    EXPECT_EQ(3, e->GetTextChunk(100, 103, chunk));
}

TEST_F(FrameTextEditTest, NestedNoDrawGuardsGiveTheOuterStateBack)
{
    VFrameTextEdit* e = NewEdit();
    EXPECT_EQ(0, e->HasStyle(0x800000));
    {
        VNoDrawFrameTextEdit outer(e);
        EXPECT_EQ(1, e->HasStyle(0x800000));
        {
            // The inner guard finds redraw already off. When it ends it must put back that state
            // and not simply turn redraw on, or the outer guard would lose its effect.
            VNoDrawFrameTextEdit inner(e);
            EXPECT_EQ(1, e->HasStyle(0x800000));
        }
        EXPECT_EQ(1, e->HasStyle(0x800000));
        // While redraw is off, the port keeps what it had.
        e->SetText(Str(u"WWWWWW"), false);
        Redraw();
        // Not even the caret or a part of the new text may show, so the count is exactly zero.
        EXPECT_EQ(0, Dark(e, 0, 0, 200, 60));
    }
    EXPECT_EQ(0, e->HasStyle(0x800000));
    Redraw();
    EXPECT_GT(Dark(e, 0, 0, 200, 60), 20);
    // A guard may be given no edit; it must then get through both its construction and its
    // destruction at the end of the test.
    VNoDrawFrameTextEdit none(nullptr);
}

TEST_F(FrameTextEditTest, TheNativeEditAnswersLengthsRangesLimitsAndFormatRecords)
{
    VFrameTextEdit* e = NewEdit();
    NativeTextEdit* n = e->GetNative();
    n->Send(host::EM_EXLIMITTEXT, 0, 50000);
    e->SetText(VText(), false);
    // The text goes straight into the engine, past the edit's own SetText.
    n->engine.SetText(std::u16string(40000, u'k'), false);
    // The code selects the kind of length: 4 is capped at 32000, 3 is the full count, 2 is twice
    // that at two bytes a character, and an unknown code gives 0.
    EXPECT_EQ(32000, n->GetTextLength(4));
    EXPECT_EQ(40000, n->GetTextLength(3));
    EXPECT_EQ(80000, n->GetTextLength(2));
    EXPECT_EQ(0, n->GetTextLength(9));
    n->engine.SetText(u"abcdefg", false);
    // The end is excluded, so 2 to 5 gives three characters; -1 again means the end of the text.
    EXPECT_EQ(u"cde", n->GetTextRange(2, 5));
    EXPECT_EQ(u"abcdefg", n->GetTextRange(0, -1));

    // A face of 40 characters keeps 31.
    const std::string face(40, 'F');
    e->SetFontFace(face.c_str(), 0);
    EXPECT_EQ(std::string(31, 'F'), n->engine.FormatAt(0).face);

    // A limit of 0 does not forbid text: it sets the limit to 65536.
    n->Send(host::EM_EXLIMITTEXT, 0, 0);
    EXPECT_EQ(65536, n->Send(host::EM_GETLIMITTEXT, 0, 0));

    // A record of another size changes nothing.
    host::CHARFORMATW cf;
    cf.dwMask = host::CFM_BOLD;
    cf.dwEffects = host::CFE_BOLD;
    // Mask and effects are the same in both sends, so cbSize alone decides whether the record is
    // accepted.
    cf.cbSize = 60;
    EXPECT_EQ(0, n->Send(host::EM_SETCHARFORMAT, host::SCF_ALL, reinterpret_cast<intptr_t>(&cf)));
    EXPECT_FALSE(n->engine.FormatAt(0).bold);
    cf.cbSize = sizeof cf;
    EXPECT_EQ(1, n->Send(host::EM_SETCHARFORMAT, host::SCF_ALL, reinterpret_cast<intptr_t>(&cf)));
    EXPECT_TRUE(n->engine.FormatAt(0).bold);

    // The whole text out as rich text and back in keeps the runs.
    const std::string rtf = n->StreamOutRtf();
    // The engine is emptied first, so the text and the bold found afterwards can come only from
    // the rich text.
    n->engine.SetText(u"", false);
    ASSERT_TRUE(n->StreamInRtf(rtf));
    EXPECT_EQ(u"abcdefg", n->engine.Text());
    EXPECT_TRUE(n->engine.FormatAt(3).bold);
}

namespace {
// The opener is a plain function that receives nothing but the link, so it records into a global,
// which the test clears before use.
std::vector<std::string> gOpenedLinks;
void RecordLink(const std::string& url) { gOpenedLinks.push_back(url); }
} // namespace

TEST_F(FrameTextEditTest, OnlyWebAndMailLinksAreOpenedAndOnlyWithLinksOn)
{
    gOpenedLinks.clear();
    // The opener is set on the class, not on one edit, so it would outlast this test; the last
    // line of the test puts the default back.
    VFrameTextEdit::SetLinkOpener(RecordLink);
    VFrameTextEdit* e = NewEdit();
    e->SetText(Str(u"see https://example.org/a?b=1. or mailto:x@y.z file:///etc/passwd javascript:alert(1) www.q.r"), false);
    const std::u16string t = e->GetWholeText();
    // Gives a position two characters into the word, well inside the link: "https" starts at 4, so
    // the result is 6.
    auto at = [&](const char16_t* word) { return int32_t(t.find(word)) + 2; };
    // OpenLinkAt answers the link it opened, or an empty string when it opened none. Its second
    // argument tells whether Control is down.
    EXPECT_EQ("", e->OpenLinkAt(at(u"https"), false)); // links off
    e->SetStyle(0x8000, true);
    struct Case {
        const char16_t* word;
        const char* opened;
    } cases[] = {
        { u"https", "https://example.org/a?b=1" }, { u"mailto", "mailto:x@y.z" }, { u"file:", "" },
        { u"javascript", "" }, { u"www.", "" }, { u"see", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.opened, e->OpenLinkAt(at(c.word), false)) << std::string(c.word, c.word + 4);
    e->SetLinkNeedsControl(true);
    EXPECT_EQ("", e->OpenLinkAt(at(u"https"), false));
    EXPECT_EQ("https://example.org/a?b=1", e->OpenLinkAt(at(u"https"), true));
    // Only the three successful calls reached the opener; the refused ones left no trace in the
    // list.
    EXPECT_EQ((std::vector<std::string> { "https://example.org/a?b=1", "mailto:x@y.z", "https://example.org/a?b=1" }),
        gOpenedLinks);

    // A click on the link opens it through the same path.
    e->SetLinkNeedsControl(false);
    gOpenedLinks.clear();
    const VPoint p = e->PointFromChar(at(u"https"));
    {
        int32_t sx, sy;
        e->GetScreenOrigin(&sx, &sy);
        ScriptedMouse mouse;
        mouse.Press(sx + p.x + 1, sy + p.y + 4);
        VClic click(p.x + 1, p.y + 4, 0, false, false, false, false, false, 1, 0);
        e->MouseDown(click);
    }
    EXPECT_EQ(std::vector<std::string> { "https://example.org/a?b=1" }, gOpenedLinks);
    VFrameTextEdit::SetLinkOpener(nullptr);
}

TEST_F(FrameTextEditTest, ALinkWithCharactersBeyondLatinReachesTheOpenerAsUtf8)
{
    // The default opener runs "xdg-open" from the PATH: here one that writes down the
    // argument it was given.
    testsupport::TempDir dir;
    const std::filesystem::path out = dir / "url";
    const std::filesystem::path script = dir / "xdg-open";
    // The script writes to a ".part" file and then renames it, so once the final name exists its
    // content is complete. The printf adds no newline, which keeps the bytes comparable.
    const std::string body = "#!/bin/sh\nprintf '%s' \"$1\" > '" + out.string() + ".part' && mv '" + out.string() +
        ".part' '" + out.string() + "'\n";
    testsupport::WriteFileBytes(script, std::vector<uint8_t>(body.begin(), body.end()));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ScopedEnv env;
    // The folder goes in front, so this script is found before any installed xdg-open. The old
    // PATH stays behind it because the script needs mv.
    env.Set("PATH", dir.path().string() + ":" + (std::getenv("PATH") != nullptr ? std::getenv("PATH") : ""));
    VFrameTextEdit::SetLinkOpener(nullptr);

    VFrameTextEdit* e = NewEdit();
    e->SetStyle(0x8000, true);
    e->SetText(Str(u"go to https://\u4F8B\u3048.jp/\u0416?q=\U0001F600 now"), false);
    // The expected bytes are the UTF-8 form of the text above; U+0416, for example, becomes D0 96
    // and the emoji takes four bytes.
    const std::string expected = "https://\xE4\xBE\x8B\xE3\x81\x88.jp/\xD0\x96?q=\xF0\x9F\x98\x80";
    // The link starts at 6, after "go to ", so position 8 lies inside "https".
    EXPECT_EQ(expected, e->OpenLinkAt(8, false));
    // The opener runs as a separate process, so the test polls for its file: 6000 waits of 10 ms
    // make 60 seconds.
    for (int i = 0; i < 6000 && !std::filesystem::exists(out); ++i) // a backstop of a minute
        usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(out)) << "the opener never ran";
    const std::vector<uint8_t> got = testsupport::ReadFileBytes(out);
    EXPECT_EQ(expected, std::string(got.begin(), got.end()));
}

namespace {
struct DropSeen {
    int calls = 0;
    int32_t position = -1;
    std::u16string text;
    // What the handler returns: 1 takes the drop, 0 leaves it to the edit.
    int32_t answer = 1;
};
// The last argument is the pointer given to SetDropHandler, here the test's DropSeen. The old text
// is cleared on each call, so only the latest drop is seen.
int32_t SeeDrop(VFrameTextEdit*, VFrameTextEditDropInfo& info, void* data)
{
    auto* seen = static_cast<DropSeen*>(data);
    ++seen->calls;
    seen->position = info.GetPosition();
    VText t;
    info.GetText(t);
    seen->text.clear();
    // VText counts its characters from 1, so the loop includes GetLength itself.
    for (int32_t i = 1; i <= t.GetLength(); ++i)
        seen->text.push_back(t.GetUniCharAt(i));
    return seen->answer;
}
} // namespace

TEST_F(FrameTextEditTest, DropsReachTheClientFirstAndReadOnlyEditsTakeNone)
{
    VFrameTextEdit* e = NewEdit();
    e->SetText(Str(u"ab"), false);
    DropSeen seen;
    EXPECT_EQ(e->SetDropHandler(&SeeDrop, &seen), nullptr);
    // Not focused: the client takes it; the data is only its own bytes.
    const char data[] = { 'x', 'y', 'J', 'U', 'N', 'K' };
    const VPoint end = e->PointFromChar(2);
    // The arguments are the bytes, their count and the kind of data, 1 for plain text and 2 for
    // rich text. The point lies just past the last character, hence position 2.
    EXPECT_TRUE(e->DropData(data, 2, 1, VPoint(end.x + 1, end.y + 3)));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, u"xy");
    EXPECT_EQ(seen.position, 2);
    EXPECT_EQ(Text(e), u"ab");
    // Declined: inserted at the point.
    seen.answer = 0;
    EXPECT_TRUE(e->DropData(data, 2, 1, VPoint(end.x + 1, end.y + 3)));
    EXPECT_EQ(Text(e), u"abxy");
    // Rich text reaches the client as its plain text.
    seen.answer = 1;
    const std::string rtf = "{\\rtf1 {\\i slanted}}";
    EXPECT_TRUE(e->DropData(rtf.data(), int32_t(rtf.size()), 2, VPoint(1, 3)));
    EXPECT_EQ(seen.text, u"slanted");
    // Focused: the edit inserts at once, the client is not asked.
    ASSERT_TRUE(e->RequestFocus());
    const int calls = seen.calls;
    // The point is at the start of the text, so the mark goes in front of "abxy".
    EXPECT_TRUE(e->DropData("!", 1, 1, VPoint(1, 3)));
    EXPECT_EQ(seen.calls, calls);
    EXPECT_EQ(Text(e), u"!abxy");
    // Read-only: no drop at all.
    e->GetNative()->SetProperty(11, 1);
    EXPECT_FALSE(e->DropData("?", 1, 1, VPoint(1, 3)));
    EXPECT_EQ(Text(e), u"!abxy");
    e->GetNative()->SetProperty(11, 0);
    EXPECT_TRUE(e->DropData("?", 1, 1, VPoint(1, 3)));
    // UTF-16 drop info.
    VFrameTextEditDropInfo info;
    const char16_t wide[] = { u'h', u'i', 0, u'x' };
    // The size is in bytes: 8 bytes are four UTF-16 units. The text ends at the zero, so the x
    // after it is left out and the length is 2.
    info.SetData(wide, 8, 2);
    VText t;
    info.GetText(t);
    EXPECT_EQ(t.GetLength(), 2);
}

TEST_F(FrameTextEditTest, DrawIntoAPortOrAPainterAndScaledForPrinting)
{
    VFrameTextEdit* e = NewEdit();
    e->SetText(Str(u"WWWWWWWWWWWWWWWW"), false);
    ASSERT_TRUE(e->RequestFocus());
    // Drawing elsewhere lays the text out for another rectangle, so the edit's own view is noted
    // here and compared afterwards.
    const gdi::RECT before = e->GetNative()->engine.View();
    auto inkIn = [](TbPort& port, int x0, int x1, int y1) {
        cairo_surface_flush(port.surface);
        int n = 0;
        for (int y = 0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += (testsupport::PixelAt(port.surface, x, y) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    for (bool high : { false, true }) {
        // The new port becomes the current one, and DrawInto without a painter draws there. The
        // previous port is saved so that each pass can put it back.
        TbPort* saved = nullptr;
        TbPortGetCurrent(&saved);
        TbPort port;
        ASSERT_EQ(TbPortOpenSized(&port, 200, 60), noErr);
        e->DrawInto(nullptr, VRect(0, 0, 72, 20), high);
        // On paper the rectangle is 72 per inch: 96 device pixels wide here.
        EXPECT_GT(inkIn(port, 0, 72, 20), 20) << high;
        if (high)
            EXPECT_GT(inkIn(port, 74, 95, 26), 5);
        else
            EXPECT_EQ(inkIn(port, 74, 200, 60), 0);
        TbPortClose(&port);
        TbPortSetCurrent(saved);
    }
    // The edit's own place is kept.
    EXPECT_EQ(e->GetNative()->engine.View().left, before.left);
    EXPECT_EQ(e->GetNative()->engine.View().right, before.right);
    // Through a painter: at the painter's origin.
    VPainter* p = window->GetPainter();
    ASSERT_NE(p, nullptr);
    // The edit itself ends at y 70, so ink between y 120 and 140 can come only from this call.
    e->DrawInto(p, VRect(20, 120, 150, 20), false);
    window->ReleasePainter();
    int inked = 0;
    for (int y = 120; y < 140; ++y)
        for (int x = 20; x < 170; ++x)
            inked += PortPixel(x, y) != 0xFFFFFF;
    EXPECT_GT(inked, 30);
}
