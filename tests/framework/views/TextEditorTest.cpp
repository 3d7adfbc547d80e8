// The styled text editors in a real window: the toolbox-based editor's zone typing
// through the window's focus, its limit, its one-step undo of text and of styles, its
// runs on the port's pixels; both editors loading the shipped 'EHxx' resources; and the
// rich editor's own styled stream written to a file and read back.
#include "framework/core/VArrayValue.h"
#include "framework/core/VFramework.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VText.h"
#include "framework/files/PosixFileAccess.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VMemResFile.h"
#include "framework/files/VWinResFile.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VEditFrame.h"
#include "framework/views/VInputFilter.h"
#include "framework/views/VTextEditor.h"
#include "framework/views/ViewServices.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VNativeEvent.h"
#include "framework/windows/VWindow.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Fixture for the tests below: a fresh view world, an empty scrap and one shown window per test.
// Editors are made inside that window and keys go in through it, so a test that types must first
// give an editor or its zone the focus.
class TextEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The world has to exist before the window is made, and TearDown goes the other way round:
        // window first, world last. The scrap is cleared at both ends so that a paste cannot pick
        // up what another test copied.
        world_.Make();
        TbScrapClear();
        window = new VWindow(static_cast<VObject*>(nullptr), 5, false, false, false);
        window->SetPosition(20, 40, 0);
        window->SetSize(320, 240, 0);
        window->SetShown(true);
    }
    void TearDown() override
    {
        delete window;
        ReleaseViewsOffscreen();
        TbScrapClear();
        world_.End();
    }
    VAsiTextEditor* NewAsi()
    {
        const VRect r(10, 10, 220, 120);
        return new VAsiTextEditor(window, true, false, &r);
    }
    // Builds a key-down event by hand. The character sits in the low byte of the message and the
    // key code from bit 8 up, since the shift binds tighter than the or; a virtual key of 0 leaves
    // the code 0. Key(0x7F, 46) thus carries 0x7F below the code that VirtualKeyCode gives for 46.
    void Key(uint8_t c, uint32_t virtualKey = 0, uint16_t modifiers = 0)
    {
        TbEventRecord r {};
        r.what = kEventKeyDown;
        r.message = uint32_t(c) | uint32_t(virtualKey ? VirtualKeyCode(virtualKey) : 0) << 8;
        r.modifiers = modifiers;
        window->KeyDown(r);
    }
    // Sends one event per byte, without a virtual key, so a string of 13 characters counts as 13
    // separate changes in the editor.
    void Type(const char* s)
    {
        while (*s)
            Key(uint8_t(*s++));
    }
    void Redraw()
    {
        VPainter* p = window->GetPainter();
        // A fatal assertion needs a function returning void and leaves only this helper; the
        // calling test goes on.
        ASSERT_NE(nullptr, p);
        window->DrawAll(*p);
        window->ReleasePainter();
    }
    uint32_t PortPixel(int x, int y)
    {
        cairo_surface_t* s = window->GetToolboxWindow()->port.surface;
        // Cairo may hold drawing back, so the surface is flushed before its pixels are read
        // directly. The mask drops the top byte and leaves red in bits 16 to 23, green in 8 to 15
        // and blue in 0 to 7.
        cairo_surface_flush(s);
        return testsupport::PixelAt(s, x, y) & 0xFFFFFF;
    }
    // Pixels of a frame's rectangle (frame coordinates) that pass the test.
    template <class Test> int Count(VFrame* f, int x0, int y0, int x1, int y1, Test test)
    {
        // The rectangle is given in the frame's own coordinates and shifted by the frame's origin
        // in the window to reach the port. x1 and y1 are exclusive, so passing the width and
        // height covers the whole frame. Each passing pixel adds 1 through the bool's conversion
        // to int.
        int32_t ox, oy;
        f->GetWindowOrigin(&ox, &oy);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(PortPixel(ox + x, oy + y));
        return n;
    }
    // Copies the whole text; true asks for all of it, false for the selection alone. The handle
    // belongs to the caller and is disposed of here, after the bytes are copied by size, as
    // nothing promises a closing zero.
    static std::string Text(VTextEditorImp* e)
    {
        Handle h = e->GetTextHandle(true);
        std::string s(*h, size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
        return s;
    }
    // The limits allow for slightly blended pixels but not for pale glyph edges: 0xFF8080, half
    // red on white, has green 0x80 and is not counted.
    static bool IsRed(uint32_t p) { return (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) < 0x50 && (p & 0xFF) < 0x50; }
    // Anything but pure white counts, so the caret, blended glyph edges and red pixels are all
    // ink.
    static bool IsInk(uint32_t p) { return p != 0xFFFFFF; }

    ViewWorld world_;
    VWindow* window = nullptr;
};

VText Str(const char16_t* s)
{
    VText v;
    v.FromUniCString(s);
    return v;
}

} // namespace

TEST_F(TextEditorTest, TheZoneTypesThroughTheWindowAndDrawsItsRunsOnThePort)
{
    VAsiTextEditor* e = NewAsi();
    VAsiTextEditor::VAsiTextZone* zone = e->GetZone();
    ASSERT_TRUE(zone->RequestFocus());
    Redraw();
    EXPECT_LT(Count(zone, 0, 0, zone->GetWidth(), zone->GetHeight(), IsInk), 40); // only the caret
    Type("Black and red");
    EXPECT_EQ(Text(e), "Black and red");
    EXPECT_EQ(e->GetChangeCount(), 13);
    // Shift-Left three times selects "red" from the end; colour it.
    for (int i = 0; i < 3; ++i)
        Key(0x1C, 37, kModifierShift);
    // "Black and red" has 13 bytes and "red" starts at 10. The selection was extended leftwards
    // from 13, yet it is reported with the lower end first.
    int32_t a, b;
    e->GetSelection(&a, &b);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 13);
    e->SetColorFromParts(255, 0, 0);
    // The selection is collapsed before drawing so that the counts see plain text and not a
    // highlighted range.
    e->SetSelection(0, 0);
    Redraw();
    const int red = Count(zone, 0, 0, zone->GetWidth(), zone->GetHeight(), IsRed);
    const int ink = Count(zone, 0, 0, zone->GetWidth(), zone->GetHeight(), IsInk);
    EXPECT_GT(red, 15);
    // Red pixels are also ink, so the difference is what the uncoloured words drew.
    EXPECT_GT(ink - red, 30); // the black words
    // The red is on the right of the black: nothing red in the first 40 pixels.
    EXPECT_EQ(Count(zone, 0, 0, 40, zone->GetHeight(), IsRed), 0);
    // Home and Delete take the first character out as one change.
    Key(1, 36);
    Key(0x7F, 46);
    EXPECT_EQ(Text(e), "lack and red");
}

TEST_F(TextEditorTest, TheLimitRefusesTypingAndOversizedPastes)
{
    VAsiTextEditor* e = NewAsi();
    ASSERT_TRUE(e->GetZone()->RequestFocus());
    // Exactly the limit, which is still accepted; the refusals below are about going past it.
    const std::string full(size_t(kTextEditorMaxBytes), 'x');
    ASSERT_TRUE(e->SetText(full.data(), int32_t(full.size()), true));
    // With false the byte would join the text already there instead of replacing all of it, making
    // it one too long.
    EXPECT_FALSE(e->SetText("y", 1, false));
    // The beep count is a running total, so it is read before the key and compared as a
    // difference. A refused key must beep once and leave the text alone.
    const uint32_t beeps = TbBeepCount();
    e->SetSelection(5, 5);
    Key('a');
    EXPECT_EQ(TbBeepCount(), beeps + 1);
    EXPECT_EQ(Text(e), full);
    ASSERT_EQ(TbScrapPut(2, "TEXT"_os, "ab"), noErr);
    // Command 5 is paste. The selection is empty at 5, so the two scrap bytes would put the text
    // two over the limit and none of them goes in.
    e->GetZone()->Notify(e, 5, 0);
    EXPECT_EQ(Text(e), full);
    // Replacing as many bytes as come in fits.
    e->SetSelection(0, 2);
    // Two bytes leave as two come in, so the length stays at the limit and the paste is taken
    // whole.
    e->GetZone()->Notify(e, 5, 0);
    EXPECT_EQ(Text(e).substr(0, 3), "abx");
    // A replaced length of 0 makes this a pure insertion, refused like the typed key.
    EXPECT_FALSE(e->ReplaceSelection(0, 0, Str(u"z")));
}

TEST_F(TextEditorTest, OneStepUndoOfTextAndOfStylesAlone)
{
    VAsiTextEditor* e = NewAsi();
    ASSERT_TRUE(e->GetZone()->RequestFocus());
    ASSERT_TRUE(e->SetText("one two", 7, true));
    e->SetSelection(7, 7);
    Type("!");
    EXPECT_EQ(Text(e), "one two!");
    EXPECT_TRUE(e->CanUndo());
    EXPECT_EQ(e->GetZone()->GetEditFlags() & 3, 3);
    e->Undo();
    EXPECT_EQ(Text(e), "one two");
    e->Undo(); // the second undo redoes
    EXPECT_EQ(Text(e), "one two!");
    // A style change: undo gives the styles of the range back and leaves the text.
    e->SetSelection(0, 3);
    e->SetBold(true);
    int16_t face = 0;
    e->GetFace(&face);
    // Bit 0 of the face is bold; masking it keeps the check apart from the other style bits.
    EXPECT_EQ(face & 1, 1);
    e->Undo();
    // GetFace reports on the selection, so the range is selected again after each undo instead of
    // relying on where the undo leaves it.
    e->SetSelection(0, 3);
    e->GetFace(&face);
    EXPECT_EQ(face & 1, 0);
    EXPECT_EQ(Text(e), "one two!");
    // Undo is its own reverse here too: the second one makes the range bold again.
    e->Undo();
    e->SetSelection(0, 3);
    e->GetFace(&face);
    EXPECT_EQ(face & 1, 1);
    // Turning bold off over a mixed range leaves none bold.
    e->SetSelection(0, 7);
    // After the redo, 0 to 3 is bold and 3 to 7 is not, which makes this range mixed.
    e->SetBold(false);
    e->GetFace(&face);
    EXPECT_EQ(face & 1, 0);
    // The look's font of a kind over the selection, as one undoable change.
    e->SetSelection(0, 3);
    e->SetLookFont(1);
    VText lookName;
    int16_t lookSize = 0;
    bool lookBold = false, lookItalic = false;
    VLookHandler* look = GetCurrentLookHandler();
    ASSERT_NE(look, nullptr);
    // The expected values come from the current look, so the test holds whatever look is active.
    // When the look has no font of kind 1, the expected fallback is size 8 and not bold. The name
    // is fetched but only size and bold are compared.
    if (!look->GetFont(TbDefaultDCGet(), 1, &lookName, &lookSize, &lookBold, &lookItalic)) {
        lookName.FromUniCString(u"MS Sans Serif");
        lookSize = 8;
    }
    int16_t size = 0;
    e->GetFontSize(&size);
    EXPECT_EQ(size, lookSize);
    e->GetFace(&face);
    EXPECT_EQ((face & 1) != 0, lookBold);
    e->Undo();
    e->SetSelection(0, 3);
    e->GetFontSize(&size);
    // 12 is the size the text had before SetLookFont, so the undo brought back the size along with
    // the rest.
    EXPECT_EQ(size, 12);
    e->EmptyUndo();
    EXPECT_FALSE(e->CanUndo());
}

TEST_F(TextEditorTest, FindSelectsAndTheSameSizeChangesNothing)
{
    VAsiTextEditor* e = NewAsi();
    ASSERT_TRUE(e->SetText("needle in hay", 13, true));
    // FindAt returns the byte offset of the match or -1, and true also selects it, here 0 to 6.
    // The search does not wrap: from 1 the only "needle", at 0, is not found. "hay" is found at
    // 10.
    EXPECT_EQ(e->FindAt(0, Str(u"needle"), true), 0);
    int32_t a, b;
    e->GetSelection(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(e->FindAt(1, Str(u"needle"), false), -1);
    EXPECT_EQ(e->FindAt(0, Str(u"hay"), false), 10);
    VAsiTextEditor::VAsiTextZone* zone = e->GetZone();
    // A copy, not a reference, so the old edges survive the resizing that follows.
    const TbRect view = zone->GetRecord()->viewRect;
    const int32_t extent = zone->GetExtentHeight();
    zone->SetSize(zone->GetWidth(), zone->GetHeight());
    EXPECT_EQ(zone->GetRecord()->viewRect.right, view.right);
    EXPECT_EQ(zone->GetExtentHeight(), extent);
    // Resizing the editor passes on to its zone: 40 pixels less width moves the right edge of the
    // text record's view by the same 40.
    e->SetSize(e->GetWidth() - 40, e->GetHeight());
    EXPECT_EQ(zone->GetRecord()->viewRect.right, view.right - 40);
    // Replacing at a position keeps the selection.
    e->SetSelection(1, 2);
    // Takes a position and a length, not the current selection: 3 bytes at 10 are "hay". The
    // selection at 1 to 2 lies before the change and stays.
    ASSERT_TRUE(e->ReplaceSelection(10, 3, Str(u"straw")));
    EXPECT_EQ(Text(e), "needle in straw");
    e->GetSelection(&a, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(TextEditorTest, TheShippedStyledResourcesLoadIntoBothEditors)
{
    const std::filesystem::path compiled = testsupport::ShareDir() / "Framework.RSR";
    // The resource file is a product of the build, so its absence is reported as such before any
    // loading is tried.
    ASSERT_TRUE(std::filesystem::exists(compiled)) << "Framework.RSR was not built";
    VWinResFile file(VAnsiStr<255>(compiled.string().c_str()));
    ASSERT_TRUE(file.IsOpen());
    VAsiTextEditor* asi = NewAsi();
    // Form 1: text and three kinds of runs.
    ASSERT_TRUE(asi->LoadFromResource(&file, "EHxx"_os, 1, true));
    EXPECT_EQ(Text(asi), "Plain, bold and red.");
    int16_t face = 0;
    gdi::COLORREF color = 0;
    // In "Plain, bold and red." the word "bold" is 7 to 11 and "red" is 16 to 19.
    asi->SetSelection(7, 11);
    asi->GetFace(&face);
    EXPECT_EQ(face, 1);
    asi->SetSelection(16, 19);
    asi->GetColor(&color);
    // A COLORREF has red in its low byte, the reverse of the port's pixels: 0x0000FF is red and
    // 0xFF0000 is blue.
    EXPECT_EQ(color, 0x0000FFu);
    asi->SetSelection(0, 5);
    asi->GetFace(&face);
    asi->GetColor(&color);
    EXPECT_EQ(face, 0);
    EXPECT_EQ(color, 0u);
    // Form 2: text, styles (the size stored high byte first reads as 18) and selection.
    ASSERT_TRUE(asi->LoadFromResource(&file, "EHxx"_os, 2, true));
    EXPECT_EQ(Text(asi), "Title\rBody text");
    int32_t a, b;
    // The selection comes out of the resource. "Title" and its return take 6 bytes, so 6 to 10 is
    // "Body".
    asi->GetSelection(&a, &b);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 10);
    int16_t size = 0;
    asi->SetSelection(0, 5);
    asi->GetFontSize(&size);
    asi->GetFace(&face);
    EXPECT_EQ(size, 18);
    EXPECT_EQ(face, 1);
    asi->SetSelection(6, 15);
    asi->GetFontSize(&size);
    asi->GetColor(&color);
    EXPECT_EQ(size, 12);
    EXPECT_EQ(color, 0xFF0000u);
    // The rich editor takes the same runs.
    VRTFTextEditor rtf(window, true, false);
    ASSERT_TRUE(rtf.LoadFromResource(&file, "EHxx"_os, 1, true));
    EXPECT_EQ(Text(&rtf), "Plain, bold and red.");
    // The positions probe inside the runs: 8 in "bold", 2 in "Plain", 17 in "red".
    EXPECT_TRUE(rtf.Engine().FormatAt(8).bold);
    EXPECT_FALSE(rtf.Engine().FormatAt(2).bold);
    EXPECT_EQ(rtf.Engine().FormatAt(17).color, 0x0000FFu);
    // A missing id or another type: false and an empty text.
    EXPECT_FALSE(asi->LoadFromResource(&file, "EHxx"_os, 999, true));
    EXPECT_EQ(Text(asi), "");
    // The failed load above already left the text empty, so it is filled again; otherwise the next
    // check would pass without proving that this failure empties it too.
    ASSERT_TRUE(asi->SetText("kept", 4, true));
    EXPECT_FALSE(asi->LoadFromResource(&file, "PICT"_os, 1, true));
    EXPECT_EQ(Text(asi), "");
}

TEST_F(TextEditorTest, MalformedStyledResourcesAreRefused)
{
    // Appends the high byte first, the order in which the styled resources hold their numbers.
    auto be16 = [](std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(uint8_t(x >> 8));
        v.push_back(uint8_t(x));
    };
    auto be32 = [&](std::vector<uint8_t>& v, uint32_t x) {
        be16(v, uint16_t(x >> 16));
        be16(v, uint16_t(x));
    };
    // ok is the result expected from LoadFromResource, and name is printed when a case fails.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> v; // text length beyond the resource
        be16(v, 1);
        be32(v, 1000);
        cases.push_back({ "long text", v, false });
    }
    {
        // The text length, 2, matches the bytes that follow, so the refusal has to come from the
        // table after the text.
        std::vector<uint8_t> v; // an entry index past the end
        be16(v, 1);
        be32(v, 2);
        v.push_back('h');
        v.push_back('i');
        be32(v, 16);
        be16(v, 1);
        be16(v, 0);
        be16(v, 50);
        cases.push_back({ "entry past the end", v, false });
    }
    {
        std::vector<uint8_t> v; // form 2 without its 128
        be16(v, 2);
        v.push_back('E');
        v.push_back('H');
        be32(v, 64);
        cases.push_back({ "form 2 without 128", v, false });
    }
    {
        std::vector<uint8_t> v; // form 2 with a style length past the end
        be16(v, 2);
        v.push_back('E');
        v.push_back('H');
        be32(v, 128);
        // The largest signed 32-bit value: a bounds check that adds it to a position would
        // overflow instead of refusing.
        be32(v, 0x7FFFFFFF);
        cases.push_back({ "form 2 styles past the end", v, false });
    }
    {
        std::vector<uint8_t> v; // form 0: nothing, true
        be16(v, 0);
        cases.push_back({ "form 0", v, true });
    }
    // 'TEXT' with 'styl' runs big-endian, as resources hold them.
    std::vector<uint8_t> styl;
    // One run in the toolbox's layout: a 16-bit count, then 20 bytes with the start (2), line
    // height, ascent, font (3), face (2, italic) and a filler byte, size (14) and three 16-bit
    // colour parts. Only the last part, blue, is full, which reads back as 0xFF0000.
    be16(styl, 1);
    be32(styl, 2);
    be16(styl, 0);
    be16(styl, 0);
    be16(styl, 3);
    styl.push_back(2);
    styl.push_back(0);
    be16(styl, 14);
    be16(styl, 0);
    be16(styl, 0);
    be16(styl, 0xFFFF);
    Handle image = TbHandleNew(0);
    // Held by pointer so that the file can be destroyed at a chosen moment, before the handle it
    // works on is disposed of.
    auto file = std::make_unique<VMemResFile>(image, true);
    // Ids run from 1 in the order of the cases. The loop that loads them starts again at 1 and
    // must step in the same order, or a case would be checked against another's bytes.
    int16_t id = 1;
    for (const Case& c : cases)
        file->AddResource("EHxx"_os, id++, nullptr, c.bytes.data(), int32_t(c.bytes.size()));
    // The text and its styles share id 50: loading 'styl' 50 also brings in 'TEXT' 50, which
    // supplies the "abcd" expected below.
    file->AddResource("TEXT"_os, 50, nullptr, "abcd", 4);
    file->AddResource("styl"_os, 50, nullptr, styl.data(), int32_t(styl.size()));
    VAsiTextEditor* e = NewAsi();
    id = 1;
    for (const Case& c : cases) {
        // Known text goes in first, so an empty text afterwards shows that the refused load
        // cleared it.
        ASSERT_TRUE(e->SetText("before", 6, true));
        EXPECT_EQ(e->LoadFromResource(file.get(), "EHxx"_os, id++, true), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(Text(e), "") << c.name;
        }
    }
    ASSERT_TRUE(e->LoadFromResource(file.get(), "styl"_os, 50, true));
    EXPECT_EQ(Text(e), "abcd");
    int16_t face = 0, size = 0;
    gdi::COLORREF color = 0;
    // The run starts at 2 and lasts to the end of the text.
    e->SetSelection(2, 4);
    e->GetFace(&face);
    e->GetFontSize(&size);
    e->GetColor(&color);
    EXPECT_EQ(face, 2);
    EXPECT_EQ(size, 14);
    EXPECT_EQ(color, 0xFF0000u);
    EXPECT_TRUE(e->LoadFromResource(file.get(), "TEXT"_os, 50, true));
    EXPECT_EQ(Text(e), "abcd");
    file.reset();
    TbHandleDispose(image);
}

TEST_F(TextEditorTest, TheOwnStyledStreamIsWrittenToAFileAndReadBack)
{
    VRTFTextEditor source(window, true, false);
    source.SetTextFromString(Str(u"Bold plain italic"), true);
    host::TextEngine& e = source.Engine();
    host::CharFormat f;
    f.bold = true;
    f.face = "Courier";
    // The mask names the fields to take from f. In the second call f still holds bold and Courier,
    // but only italic and size are applied to 11 to 17. The size is in twips, twentieths of a
    // point, so 480 is 24 points.
    e.SetFormat(0, 4, f, host::kFmtBold | host::kFmtFace);
    f.italic = true;
    f.twips = 480;
    e.SetFormat(11, 17, f, host::kFmtItalic | host::kFmtSize);
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "styled.dat").string();
    testsupport::WriteFileBytes(dir.path() / "styled.dat", {});
    {
        PosixFileAccess access(path);
        VFileStream out(&access);
        ASSERT_EQ(out.OpenWriting(), 0);
        // The reader sets the same pair of byte orders before reading this form; the two sides
        // must agree.
        out.SetByteOrders(1, 2);
        ASSERT_TRUE(source.WriteTo(&out, false));
        ASSERT_EQ(out.CloseWriting(true), 0);
    }
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir.path() / "styled.dat");
    ASSERT_GT(bytes.size(), 16u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 0x7F);
    EXPECT_EQ(bytes[2], 0x7E);
    // After the three marker bytes come two 32-bit numbers, high byte first. The first is the
    // length of the whole stream; the second is an offset counted from byte 11, just after the
    // numbers themselves.
    const uint32_t end = uint32_t(bytes[3]) << 24 | bytes[4] << 16 | bytes[5] << 8 | bytes[6];
    const uint32_t table = uint32_t(bytes[7]) << 24 | bytes[8] << 16 | bytes[9] << 8 | bytes[10];
    EXPECT_EQ(end, bytes.size());
    EXPECT_EQ(bytes[11], 0x76);
    EXPECT_EQ(bytes[12], 0x31);
    // Fatal, because the iterator below is moved by this amount and must not pass the end of the
    // bytes.
    ASSERT_LT(11 + table, bytes.size());
    // After the font names the first character's records and the character: 00 'B'.
    const std::string tail(bytes.begin() + 11 + table, bytes.end());
    // The length 2 is given because a plain C string would end at the leading zero byte.
    EXPECT_NE(tail.find(std::string("\0B", 2)), std::string::npos);
    // A fresh editor reads the file back: the text, the bold face and the italic size.
    VRTFTextEditor reader(window, true, false);
    {
        PosixFileAccess access(path);
        VFileStream in(&access);
        ASSERT_EQ(in.OpenReading(), 0);
        in.SetByteOrders(1, 2);
        ASSERT_TRUE(reader.ReadFrom(&in, false));
        in.CloseReading();
    }
    host::TextEngine& r = reader.Engine();
    EXPECT_EQ(r.Text(), u"Bold plain italic");
    EXPECT_TRUE(r.FormatAt(0).bold);
    EXPECT_EQ(r.FormatAt(0).face, "Courier");
    EXPECT_FALSE(r.FormatAt(5).bold);
    EXPECT_TRUE(r.FormatAt(12).italic);
    EXPECT_EQ(r.FormatAt(12).twips, 480);
    EXPECT_EQ(reader.GetFontNames().GetCount(), source.GetFontNames().GetCount());
    // A stream that is not of the form, or cut short, changes nothing.
    for (size_t cut : { size_t(0), size_t(1), size_t(12), bytes.size() - 1 }) {
        // The pieces are: nothing at all, a single byte, the first 12 bytes, which end inside the
        // header, and everything but the last byte.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        // A lone correct first byte would merely be short; changing it makes this the case of a
        // stream not of the form.
        if (cut == 1)
            part[0] = 1;
        Handle h = TbHandleNew(int32_t(part.size()));
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (!part.empty())
            std::memcpy(*h, part.data(), part.size());
        VHandleStream in(h);
        in.OpenReading();
        in.SetByteOrders(1, 2);
        EXPECT_FALSE(reader.ReadFrom(&in, false)) << cut;
        in.CloseReading();
        EXPECT_EQ(r.Text(), u"Bold plain italic") << cut;
    }
    // The rich text form goes through the engine's reader.
    Handle h = TbHandleNew(0);
    {
        VHandleStream out(&h);
        out.OpenWriting();
        // The second argument picks the form: false is the styled stream above, true is rich text.
        // No byte orders are set for this one.
        ASSERT_TRUE(source.WriteTo(&out, true));
        out.CloseWriting(true);
    }
    VRTFTextEditor third(window, true, false);
    {
        VHandleStream in(h);
        in.OpenReading();
        ASSERT_TRUE(third.ReadFrom(&in, true));
        in.CloseReading();
    }
    EXPECT_EQ(third.Engine().Text(), u"Bold plain italic");
    EXPECT_TRUE(third.Engine().FormatAt(1).bold);
}

TEST_F(TextEditorTest, TheRichEditorsTextHandleLeavesUndoAndSelection)
{
    VRTFTextEditor e(window, true, false);
    ASSERT_TRUE(e.SetText("abc", 3, true));
    e.SetSelection(1, 2);
    Handle h = e.GetTextHandle(false);
    EXPECT_EQ(std::string(*h, size_t(TbHandleGetSize(h))), "b");
    TbHandleDispose(h);
    EXPECT_EQ(Text(&e), "abc");
    int32_t a, b;
    e.GetSelection(&a, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // SetText left something to undo, and fetching the text twice since then has not used it up or
    // cleared it.
    EXPECT_TRUE(e.CanUndo());
    // Styles in the toolbox's table form apply; the table is not given out.
    EXPECT_EQ(e.GetStyles(), nullptr);
    // A count of 1, low byte first, and one 20-byte entry from offset 2. Within the entry the face
    // is at 10 and the size at 12; everything else stays 0, so the run starts at character 0.
    uint8_t table[22] = { 1, 0 };
    table[2 + 10] = 1;  // bold
    table[2 + 12] = 12; // size, low byte first
    ASSERT_TRUE(e.SetStyles(table, 22, false));
    // The run covers the text from its start, so characters 0 and 2 turn bold although only 1 to 2
    // is selected.
    EXPECT_TRUE(e.Engine().FormatAt(0).bold);
    EXPECT_TRUE(e.Engine().FormatAt(2).bold);
    // 10 bytes cannot hold the count and one entry, which need 2 + 20.
    EXPECT_FALSE(e.SetStyles(table, 10, false));
}

TEST_F(TextEditorTest, TheEditFrameEditsInPlaceAndAFilterTakesItsKeys)
{
    auto* f = new VEditFrame(window, VRect(10, 150, 200, 24));
    ASSERT_TRUE(f->RequestFocus());
    VText v;
    v.FromUniCString(u"abc");
    f->SetText(v);
    // Reads the frame's text as UTF-16 for comparing; VText counts its characters from 1, hence
    // the loop's bounds.
    auto text = [&] {
        VText t;
        f->GetText(t);
        std::u16string s;
        for (int32_t i = 1; i <= t.GetLength(); ++i)
            s.push_back(t.GetUniCharAt(i));
        return s;
    };
    EXPECT_EQ(text(), u"abc");
    EXPECT_FALSE(f->IsChanged());
    // Keys through the window: the caret at 0 after SetText; Right, typing, Delete.
    Key(0x1D, 39);
    Key('X');
    EXPECT_EQ(text(), u"aXbc");
    // Right moved the caret to 1 and the X left it at 2, so Delete takes the "b" after it. The
    // caret stays at 2, where the accepted Return goes in below.
    Key(0x7F, 46);
    EXPECT_EQ(text(), u"aXc");
    EXPECT_TRUE(f->IsChanged());
    // Return is left to others unless the frame wants it.
    Key(13, 13);
    EXPECT_EQ(text(), u"aXc");
    f->SetWantsReturn(true);
    Key(13, 13);
    EXPECT_EQ(text(), u"aX\rc");
    // Drawn through the offscreen world onto the port.
    Redraw();
    EXPECT_GT(Count(f, 0, 0, f->GetWidth(), f->GetHeight(), IsInk), 20);
    // Revert gives the text last set back; clear with an empty selection clears all.
    f->Notify(f, 1, 0);
    EXPECT_EQ(text(), u"abc");
    EXPECT_FALSE(f->IsChanged());
    f->Select(1, 1);
    f->Notify(f, 6, 0);
    EXPECT_EQ(text(), u"");
    EXPECT_EQ(f->GetEditFlags() & 1, 1);
    // A mask filter takes over the text and the keys.
    f->SetFilter(new VCompositeInputFilter(u"###-##"), true);
    VText empty;
    f->SetText(empty);
    // Open places show as underscores, while the dash belongs to the mask and shows from the
    // start.
    EXPECT_EQ(f->FilterWholeText(), u"___-__");
    Type("12345");
    EXPECT_EQ(f->FilterWholeText(), u"123-45");
    VText entry;
    f->GetText(entry);
    // GetText gives only what was entered: the five digits without the mask's dash.
    EXPECT_EQ(entry.GetLength(), 5);
    // A paste goes through the filter, by the shortcuts as by the command; one the
    // mask cannot take changes nothing.
    f->SetFilter(new VCompositeInputFilter(u"&9###-##"), true);
    f->SetText(empty);
    // The scrap text holds the dash too, which lands on the mask's own dash and is not taken as an
    // entry.
    ASSERT_EQ(TbScrapPut(6, "TEXT"_os, "987-65"), noErr);
    Key('v', 0, kModifierCommand);
    EXPECT_EQ(f->FilterWholeText(), u"987-65");
    f->SetText(empty);
    // 22 is the control character of V, 'V' (0x56) less 0x40. The text was emptied just before, so
    // the result must come from this paste and not from the one by Command.
    Key(22, 0, kModifierControl);
    EXPECT_EQ(f->FilterWholeText(), u"987-65");
    // The 9 alone would fit the first place, but the x does not, so the paste is refused as a
    // whole and not even the 9 stays.
    ASSERT_EQ(TbScrapPut(2, "TEXT"_os, "9x"), noErr);
    f->SetText(empty);
    f->Notify(f, 5, 0);
    EXPECT_EQ(f->FilterWholeText(), u"___-__");
    f->SetFilter(nullptr, false); // the owned filter is deleted
}

TEST_F(TextEditorTest, AZoneClickPlacesTheCaretAndADragBelowScrollsAndSelects)
{
    VAsiTextEditor* e = NewAsi();
    VAsiTextEditor::VAsiTextZone* zone = e->GetZone();
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "line " + std::to_string(i) + "\r";
    ASSERT_TRUE(e->SetText(lines.data(), int32_t(lines.size()), true));
    ASSERT_TRUE(zone->RequestFocus());
    // The drag below can only scroll if the text is taller than the zone.
    ASSERT_GT(zone->GetExtentHeight(), zone->GetHeight());
    int32_t sx, sy;
    zone->GetScreenOrigin(&sx, &sy);
    const TbPoint p = TbTextEditPointAt(zone->GetRecord(), 2);
    {
        ScriptedMouse mouse;
        // The mouse is scripted in screen coordinates while the click carries the zone's own; both
        // must name the same spot. The 3 pixels added put it inside the line and not on its upper
        // edge.
        mouse.Press(sx + p.h, sy + p.v + 3);
        VClic click(p.h, p.v + 3, 0, false, false, false, false, false, 1, 0);
        zone->MouseDown(click);
    }
    int32_t a, b;
    e->GetSelection(&a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
    // Held below the zone: each round scrolls a line down and the selection follows.
    {
        ScriptedMouse mouse;
        mouse.Press(sx + 1, sy + 5);
        // The held point lies 10 pixels under the zone's lower edge, which is what makes the
        // tracking scroll.
        mouse.Hold(sx + 5, sy + zone->GetHeight() + 10, 8);
        VClic click(1, 5, 0, false, false, false, false, false, 1, 0);
        zone->MouseDown(click);
    }
    EXPECT_GT(zone->GetScrollY(), 0);
    e->GetSelection(&a, &b);
    // The anchor stays at the start of the text even though that line has scrolled away.
    EXPECT_EQ(a, 0);
    EXPECT_GT(b, 60);
}

TEST_F(TextEditorTest, TheRichEditorTypesThroughTheWindowAndDrawsOnThePort)
{
    const VRect r(10, 130, 250, 80);
    auto* e = new VRTFTextEditor(window, true, false, &r);
    // The rich editor takes the focus itself; it is not reached through a zone like the
    // toolbox-based one.
    ASSERT_TRUE(e->RequestFocus());
    Type("Rich");
    Key(13, 13); // Return makes a new paragraph in the rich editor
    Type("text");
    EXPECT_EQ(e->Engine().Text(), u"Rich\rtext");
    EXPECT_GT(e->GetChangeCount(), 0);
    e->SetSelection(0, 4);
    e->SetColor(0x0000FF);
    e->SetSelection(9, 9);
    Redraw();
    EXPECT_GT(Count(e, 0, 0, e->GetWidth(), e->GetHeight(), IsRed), 10);
    EXPECT_GT(Count(e, 0, 0, e->GetWidth(), e->GetHeight(), IsInk), 40);
    gdi::COLORREF c = 0;
    e->SetSelection(1, 2);
    e->GetColor(&c);
    EXPECT_EQ(c, 0x0000FFu);
    // The return counts as one character, 4 + 1 + 4; with false only the selected one is counted.
    EXPECT_EQ(e->GetTextLength(true), 9);
    EXPECT_EQ(e->GetTextLength(false), 1);
}

TEST_F(TextEditorTest, TheZonesRightClickMenuRunsTheEditCommandChosen)
{
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    // The file stays open while the menus run, as the list of their items is in the resources.
    const int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    VAsiTextEditor* e = NewAsi();
    VAsiTextEditor::VAsiTextZone* zone = e->GetZone();
    ASSERT_TRUE(zone->RequestFocus());
    Type("Right click");
    int32_t ox, oy;
    zone->GetWindowOrigin(&ox, &oy);
    // Items of list 540: 1 undo, 2 cut, 3 copy, 4 paste, 5 clear, 6 select all; 0 the
    // menu dismissed.
    const struct {
        int16_t item;
        const char* text;
    } steps[] = {
        { 6, "Right click" }, { 2, "" }, { 4, "Right click" }, { 1, "" }, { 0, "" }, { 4, "Right click" },
        { 6, "Right click" }, { 5, "" },
    };
    // The steps depend on each other: after select all, cut empties the text and fills the scrap,
    // paste brings it back, undo takes the paste away, and a dismissed menu changes nothing. Then
    // paste, select all and clear leave the text empty with the scrap still full.
    for (const auto& s : steps) {
        // The choice has to be set before the click, because the menu opens and is answered while
        // the click is dispatched.
        TbMenuPopUpScriptItem(s.item);
        // The click goes to the window, so it is in window coordinates, unlike those given
        // straight to a zone. The second flag is the right button.
        VClic click(ox + 20, oy + 5, 0, false, true, false, false, false, 1, 0);
        EXPECT_TRUE(window->DispatchClick(click));
        EXPECT_EQ(s.text, Text(e)) << "item " << s.item;
        if (s.item == 6) {
            int32_t a = -1, b = -1;
            e->GetSelection(&a, &b);
            EXPECT_EQ(0, a);
            EXPECT_EQ(11, b);
        }
    }
    // A disabled editor shows no menu: the scripted choice stays for the next one.
    e->SetEnabled(false);
    TbMenuPopUpScriptItem(4);
    VClic click(ox + 20, oy + 5, 0, false, true, false, false, false, 1, 0);
    window->DispatchClick(click);
    // The scrap still holds "Right click", so a menu that opened and pasted would show up here.
    EXPECT_EQ("", Text(e));
    // Drops the choice nobody took, so that it cannot answer a menu opened by a later test.
    TbMenuPopUpScriptClear();
    TbResFileClose(file);
}
