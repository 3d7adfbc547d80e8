// The windowless rich-edit host over the styled-text engine: paragraph formats, the
// default character format merge, options and the selection bar, drops offered to the
// framework first and bounded by their size, read-only edits refusing drops, zoom on a
// drawn surface, natural sizes, and the neutral answers without a window.
#include "host/TextHost.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using host::CTxtWinHost;
using host::TextEngine;

namespace {

struct Surface {
    explicit Surface(int w = 300, int h = 120)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        dc = gdi::CreateSurfaceDC(surface);
    }
    ~Surface()
    {
        gdi::DeleteDC(dc);
        cairo_surface_destroy(surface);
    }
    // The lowest row with ink, -1 for none.
    int LowestInk()
    {
        cairo_surface_flush(surface);
        const unsigned char* d = cairo_image_surface_get_data(surface);
        const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x)
                if ((*reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(surface) + x * 4) &
                        0xFFFFFF) != 0xFFFFFF)
                    return y;
        return -1;
    }
    cairo_surface_t* surface;
    gdi::HDC dc;
};

struct Recorder {
    std::vector<std::string> drops;
    std::vector<int32_t> kinds;
    int32_t answer = 0;
    static int32_t Notify(void* context, uint32_t code, void* data)
    {
        auto* r = static_cast<Recorder*>(context);
        if (code != host::kTextHostDropCode)
            return 1;
        const auto* d = static_cast<const host::TextHostDrop*>(data);
        r->drops.emplace_back(static_cast<const char*>(d->data), size_t(d->length));
        r->kinds.push_back(d->kind);
        return r->answer;
    }
};

class TextHost : public testing::Test {
protected:
    void SetUp() override
    {
        engine.SetView({ 0, 0, 300, 120 });
        host::TextHostCreate c;
        c.style = 0x4 | 0x1000; // multi-line, want return
        c.width = 300;
        c.height = 120;
        h.Init(&c, &Recorder::Notify, &rec, 2, 3);
    }
    TextEngine engine;
    CTxtWinHost h { engine };
    Recorder rec;
};

} // namespace

TEST_F(TextHost, CreationDefaultsAndTheNeutralWindowAnswers)
{
    const host::PARAFORMAT2& pf = h.TxGetParaFormat();
    EXPECT_EQ(pf.cbSize, 156u);
    EXPECT_EQ(pf.wAlignment, host::PFA_LEFT);
    EXPECT_EQ(pf.dxStartIndent, 30); // 2 pixels at 96 per inch in twips
    EXPECT_EQ(pf.dxRightIndent, 45);
    EXPECT_EQ(pf.cTabCount, 1);
    EXPECT_EQ(pf.rgxTabs[0], 720);
    EXPECT_EQ(h.TxGetCharFormat().dwMask, 0xFC00003Fu);
    EXPECT_EQ(h.TxGetMaxLength(), 0x7FFF);
    EXPECT_EQ(h.TxGetDC(), nullptr);
    EXPECT_FALSE(h.TxShowScrollBar(1, true));
    EXPECT_FALSE(h.TxShowCaret(true));
    EXPECT_EQ(h.TxGetPropertyBits(0xFFFFFFFF) & (host::TXTBIT_MULTILINE | host::TXTBIT_RICHTEXT | host::TXTBIT_WORDWRAP),
        host::TXTBIT_MULTILINE | host::TXTBIT_RICHTEXT | host::TXTBIT_WORDWRAP);
    EXPECT_EQ(h.HandleWindowMessage(host::WM_GETDLGCODE, 0, 0) & host::DLGC_WANTALLKEYS, intptr_t(host::DLGC_WANTALLKEYS));
    // The limit: 0 means 65,536.
    h.HandleWindowMessage(host::EM_EXLIMITTEXT, 0, 0);
    EXPECT_EQ(h.TxGetMaxLength(), 0x10000);
    EXPECT_EQ(engine.MaxLength(), 0x10000);
}

TEST_F(TextHost, ParagraphFormatsOfTheRightSizeAlignTheSelection)
{
    engine.SetText(u"one\rtwo", false);
    engine.SetSelection(5, 5);
    host::PARAFORMAT2 pf;
    pf.dwMask = host::PFM_ALIGNMENT;
    pf.wAlignment = host::PFA_CENTER;
    EXPECT_EQ(h.HandleWindowMessage(host::EM_SETPARAFORMAT, 0, reinterpret_cast<intptr_t>(&pf)), 1);
    EXPECT_EQ(engine.AlignmentAt(0), host::kAlignLeft);
    EXPECT_EQ(engine.AlignmentAt(5), host::kAlignCenter);
    host::PARAFORMAT back;
    EXPECT_NE(h.HandleWindowMessage(host::EM_GETPARAFORMAT, 0, reinterpret_cast<intptr_t>(&back)), 0);
    EXPECT_EQ(back.wAlignment, host::PFA_CENTER);
    // Another record size is refused and changes nothing.
    host::PARAFORMAT bad;
    bad.cbSize = 100;
    bad.dwMask = host::PFM_ALIGNMENT;
    bad.wAlignment = host::PFA_RIGHT;
    EXPECT_EQ(h.HandleWindowMessage(host::EM_SETPARAFORMAT, 0, reinterpret_cast<intptr_t>(&bad)), 0);
    EXPECT_EQ(engine.AlignmentAt(5), host::kAlignCenter);
    EXPECT_EQ(h.TxGetParaFormat().wAlignment, host::PFA_CENTER);
}

TEST_F(TextHost, TheDefaultFormatMergesAndTypingTakesIt)
{
    engine.SetText(u"old", false);
    host::CHARFORMATW cf;
    cf.dwMask = host::CFM_BOLD | host::CFM_SIZE;
    cf.dwEffects = host::CFE_BOLD;
    cf.yHeight = 400;
    EXPECT_EQ(h.HandleWindowMessage(host::EM_SETCHARFORMAT, host::SCF_DEFAULT, reinterpret_cast<intptr_t>(&cf)), 0);
    const host::CHARFORMAT2W& merged = h.TxGetCharFormat();
    EXPECT_EQ(merged.cbSize, sizeof(host::CHARFORMATW)); // the smaller record
    EXPECT_TRUE(merged.dwEffects & host::CFE_BOLD);
    EXPECT_EQ(merged.yHeight, 400);
    EXPECT_TRUE(merged.dwEffects & host::CFE_AUTOCOLOR); // kept from before
    // The old text keeps its format; new text takes the default.
    EXPECT_FALSE(engine.FormatAt(0).bold);
    engine.SetSelection(3, 3);
    host::CHARFORMATW colour;
    colour.dwMask = host::CFM_COLOR | host::CFM_BOLD;
    colour.crTextColor = 0x0000FF;
    colour.dwEffects = 0; // bold off again, a colour
    h.HandleWindowMessage(host::EM_SETCHARFORMAT, host::SCF_DEFAULT, reinterpret_cast<intptr_t>(&colour));
    EXPECT_FALSE(h.TxGetCharFormat().dwEffects & host::CFE_BOLD);
    EXPECT_FALSE(h.TxGetCharFormat().dwEffects & host::CFE_AUTOCOLOR);
    EXPECT_EQ(h.TxGetCharFormat().crTextColor, 0x0000FFu);
    engine.ReplaceSelection(u"new");
    EXPECT_EQ(engine.FormatAt(4).twips, 400);
    EXPECT_EQ(engine.FormatAt(4).color, 0x0000FFu);
    // A record of another size: 0, nothing merged.
    host::CHARFORMATW bad;
    bad.cbSize = 60;
    bad.dwMask = host::CFM_SIZE;
    bad.yHeight = 100;
    EXPECT_EQ(h.HandleWindowMessage(host::EM_SETCHARFORMAT, host::SCF_DEFAULT, reinterpret_cast<intptr_t>(&bad)), 0);
    EXPECT_EQ(h.TxGetCharFormat().yHeight, 400);
}

TEST_F(TextHost, OptionsTheSelectionBarAndReadOnlyDrops)
{
    EXPECT_EQ(h.HandleWindowMessage(host::EM_SETOPTIONS, host::ECOOP_OR, host::ECO_SELECTIONBAR | host::ECO_AUTOWORDSELECTION),
        intptr_t(host::ECO_SELECTIONBAR | host::ECO_AUTOWORDSELECTION | 0x1000));
    EXPECT_EQ(h.TxGetSelectionBarWidth(), 212);
    EXPECT_TRUE(h.TxGetPropertyBits(host::TXTBIT_AUTOWORDSEL));
    h.HandleWindowMessage(host::EM_SETOPTIONS, host::ECOOP_XOR, host::ECO_SELECTIONBAR);
    EXPECT_EQ(h.TxGetSelectionBarWidth(), 0);
    // Read-only through the options: no drop target, nothing dropped.
    h.HandleWindowMessage(host::EM_SETOPTIONS, host::ECOOP_OR, host::ECO_READONLY);
    EXPECT_FALSE(h.DropTargetRegistered());
    EXPECT_TRUE(engine.readOnly);
    EXPECT_FALSE(h.Drop("abc", 3, 1, 5, 5, true));
    EXPECT_EQ(engine.Text(), u"");
    h.HandleWindowMessage(host::EM_SETREADONLY, 0, 0);
    EXPECT_TRUE(h.DropTargetRegistered());
    EXPECT_TRUE(h.Drop("abc", 3, 1, 5, 5, true));
    EXPECT_EQ(engine.Text(), u"abc");
    // Setting keeps only what is given.
    h.HandleWindowMessage(host::EM_SETOPTIONS, host::ECOOP_SET, host::ECO_NOHIDESEL);
    EXPECT_EQ(h.HandleWindowMessage(host::EM_GETOPTIONS, 0, 0), intptr_t(host::ECO_NOHIDESEL));
    EXPECT_FALSE(engine.hideSelection);
}

TEST_F(TextHost, ADropGoesToTheFrameworkFirstAndIsBoundedByItsSize)
{
    engine.SetText(u"[]", false);
    // Data without a terminating zero, followed by bytes that are not part of it.
    const char buffer[] = { 'd', 'r', 'o', 'p', 'X', 'Y', 'Z' };
    rec.answer = 0; // taken by the framework
    EXPECT_TRUE(h.Drop(buffer, 4, 1, 1, 1, false));
    ASSERT_EQ(rec.drops.size(), 1u);
    EXPECT_EQ(rec.drops[0], "drop");
    EXPECT_EQ(rec.kinds[0], 1);
    EXPECT_EQ(engine.Text(), u"[]");
    // Declined: the text services insert it at the point, only its own bytes.
    rec.answer = 1;
    const gdi::POINT p = engine.PointFromChar(1);
    EXPECT_TRUE(h.Drop(buffer, 4, 1, p.x, p.y + 2, false));
    EXPECT_EQ(rec.drops.size(), 2u);
    EXPECT_EQ(engine.Text(), u"[drop]");
    // With the focus the framework is not asked; rich text is read as rich text.
    const std::string rtf = "{\\rtf1 {\\b bold}}";
    EXPECT_TRUE(h.Drop(rtf.data(), int32_t(rtf.size()), 2, 0, 0, true));
    EXPECT_EQ(rec.drops.size(), 2u);
    EXPECT_EQ(engine.Text().substr(0, 4), u"bold");
    EXPECT_TRUE(engine.FormatAt(0).bold);
    EXPECT_FALSE(h.Drop(buffer, 0, 1, 0, 0, true));
    EXPECT_FALSE(h.Drop(buffer, 4, 7, 0, 0, true));
}

TEST_F(TextHost, ZoomDrawsLargerAndNaturalSizesFollowTheText)
{
    engine.SetText(u"Zoomed", false);
    Surface plain;
    ASSERT_TRUE(h.DrawText(plain.dc, { 0, 0, 300, 120 }));
    const int plainLow = plain.LowestInk();
    ASSERT_GT(plainLow, 0);
    int32_t w1 = 0, h1 = 0;
    h.GetNaturalSize(300, &w1, &h1);
    EXPECT_EQ(h.HandleWindowMessage(host::EM_SETZOOM, 2, 1), 1);
    int32_t n = 0, d = 0;
    h.HandleWindowMessage(host::EM_GETZOOM, reinterpret_cast<uintptr_t>(&n), reinterpret_cast<intptr_t>(&d));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(d, 1);
    Surface zoomed;
    h.DrawText(zoomed.dc, { 0, 0, 300, 120 });
    EXPECT_GT(zoomed.LowestInk(), plainLow + plainLow / 2);
    int32_t w2 = 0, h2 = 0;
    h.GetNaturalSize(300, &w2, &h2);
    EXPECT_GT(w2, w1 + w1 / 2);
    EXPECT_GT(h2, h1 + h1 / 2);
    // A zero or a ratio beyond 64 is refused; 0, 0 turns the zoom off.
    EXPECT_EQ(h.HandleWindowMessage(host::EM_SETZOOM, 0, 5), 0);
    EXPECT_EQ(h.HandleWindowMessage(host::EM_SETZOOM, 1000, 1), 0);
    EXPECT_EQ(h.HandleWindowMessage(host::EM_SETZOOM, 0, 0), 1);
    h.HandleWindowMessage(host::EM_GETZOOM, reinterpret_cast<uintptr_t>(&n), reinterpret_cast<intptr_t>(&d));
    EXPECT_EQ(n, 0);
    int32_t w3 = 0, h3 = 0;
    h.GetNaturalSize(300, &w3, &h3);
    EXPECT_EQ(w3, w1);
    EXPECT_EQ(h3, h1);
}
