// The form runtime's draw requests drawn through the look manager's look on the
// headless screen: the default ring, the disabled look, a field's sunken frame and a
// mixed check box show as the 2000 look draws them, and the kinds the looks do not draw
// as interface objects (and every kind without a manager) go back to the runtime.
#include "tests/forms/appearance/AppearanceFixture.h"

#include "forms/appearance/FormObjectLooks.h"
#include "forms/appearance/VI_Handler_2000.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/runtime/InterfaceObjects.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <functional>

using namespace appearance;
using namespace formtest;

namespace {

uint32_t Sys(int32_t index)
{
    const gdi::COLORREF c = gdi::GetSysColor(index);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50; }

class FormObjectLooks : public AppearanceFixture {
protected:
    void SetUp() override
    {
        AppearanceFixture::SetUp();
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 400, 200 }, "7Q", false), 0);
        screen_ = TbOrd669();
        ASSERT_NE(screen_, nullptr);
        CreateLookManager();
        InstallFormObjectLooks();
    }
    void TearDown() override
    {
        ReleaseFormObjectLooks();
        DestroyLookManager();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        AppearanceFixture::TearDown();
    }
    // Draws one request on a white screen; the answer of the handler.
    bool Draw(IObjDrawRequest& r)
    {
        PortSetter keep(screen_);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(TbRect { 0, 0, 200, 400 });
        const bool drawn = DrawIObj(r, nullptr);
        cairo_surface_flush(screen_->surface);
        return drawn;
    }
    uint32_t At(int x, int y) { return testsupport::PixelAt(screen_->surface, x, y) & 0xFFFFFF; }
    int Count(const TbRect& r, const std::function<bool(uint32_t)>& test)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    TbPort* screen_ = nullptr;
};

const TbRect kRect { 40, 40, 64, 140 };

IObjDrawRequest Request(int16_t kind, uint32_t state, int16_t value, const char* title)
{
    IObjDrawRequest r;
    r.kind = kind;
    r.SetRect(kRect);
    r.stateBits = state;
    r.value = value;
    r.SetTitle(PStr(title));
    return r;
}

TEST_F(FormObjectLooks, TheManagersLookDrawsTheRequests)
{
    ASSERT_NE(dynamic_cast<VI_Handler_2000*>(TheLookManager()->currentLook), nullptr);
    const int midY = (kRect.top + kRect.bottom) / 2, midX = (kRect.left + kRect.right) / 2;
    const TbRect inner { int16_t(kRect.top + 3), int16_t(kRect.left + 3), int16_t(kRect.bottom - 3),
        int16_t(kRect.right - 3) };

    IObjDrawRequest plain = Request(kIObjButton, kIObjStateEnabled, 0, "OK");
    ASSERT_TRUE(Draw(plain));
    EXPECT_TRUE(plain.drewWhole);
    EXPECT_EQ(At(kRect.left, midY), Sys(gdi::COLOR_BTNHIGHLIGHT)) << "no ring: the light edge";
    EXPECT_GT(Count(inner, Dark), 0) << "the title in the text colour";

    IObjDrawRequest ring = Request(kIObjButton, kIObjStateEnabled | kIObjStateDefaultRing, 0, "OK");
    ASSERT_TRUE(Draw(ring));
    EXPECT_EQ(At(kRect.left, midY), 0x000000u) << "the default ring is the look's black frame";
    EXPECT_EQ(At(midX, kRect.top), 0x000000u);

    IObjDrawRequest disabled = Request(kIObjButton, 0, 0, "OK");
    ASSERT_TRUE(Draw(disabled));
    EXPECT_EQ(Count(inner, Dark), 0) << "the disabled title is not black";
    EXPECT_GT(Count(inner, [](uint32_t p) { return p == Sys(gdi::COLOR_GRAYTEXT); }), 0);

    IObjDrawRequest field = Request(kIObjFrame, kIObjStateEnabled, 0, "");
    ASSERT_TRUE(Draw(field));
    EXPECT_EQ(At(kRect.left - 2, midY), Sys(gdi::COLOR_BTNSHADOW)) << "the field's well outside its rectangle";
    EXPECT_EQ(At(kRect.left - 1, midY), Sys(gdi::COLOR_BTNTEXT)) << "and its dark inner edge";
    EXPECT_NE(At(kRect.right, midY), Sys(gdi::COLOR_BTNSHADOW)) << "the bottom-right edges are the light ones";
    EXPECT_EQ(At(midX, midY), 0xFFFFFFu) << "a frame leaves the content alone";

    // A check box on and one mixed: the mixed mark is greyed, not black.
    const int glyphTop = midY - 6;
    const TbRect glyph { int16_t(glyphTop + 3), int16_t(kRect.left + 3), int16_t(glyphTop + 10), int16_t(kRect.left + 10) };
    IObjDrawRequest on = Request(kIObjCheckBox, kIObjStateEnabled, 1, "Check");
    ASSERT_TRUE(Draw(on));
    EXPECT_GT(Count(glyph, Dark), 5);
    IObjDrawRequest mixed = Request(kIObjCheckBox, kIObjStateEnabled | kIObjStateMixed, 2, "Check");
    ASSERT_TRUE(Draw(mixed));
    EXPECT_EQ(Count(glyph, Dark), 0);
    EXPECT_GT(Count(glyph, [](uint32_t p) { return p != 0xFFFFFFu; }), 5) << "a greyed mark";
}

// An object's own look number reaches the manager's entry of that number: the
// framework's entries are told apart by instance (entries 2 and 3 share one kind, 1
// and 7 another); without one the current look draws, and the runtime asks its number.
TEST_F(FormObjectLooks, AnObjectsOwnLookIsTheManagersEntryOfItsNumber)
{
    VI_Manager* m = TheLookManager();
    for (int32_t n = 1; n <= 7; ++n)
        EXPECT_EQ(LookForRequest(GetLookHandler(n)), m->looks[n]) << "look " << n;
    for (int32_t n : { 2, 5, 7 }) {
        m->SelectLook(n);
        EXPECT_EQ(LookForRequest(nullptr), m->looks[n]) << n;
        EXPECT_EQ(TheCurrentLookNumber()(), n) << n;
    }
    ReleaseFormObjectLooks();
    EXPECT_EQ(TheCurrentLookNumber()(), 6) << "without the looks: 6";
    InstallFormObjectLooks();
}

TEST_F(FormObjectLooks, OtherKindsAndNoManagerGoBackToTheRuntime)
{
    // A splitter is the runtime's: drawn whole by it.
    IObjDrawRequest splitter = Request(kIObjSplitter, kIObjStateEnabled, 0, "");
    ASSERT_TRUE(Draw(splitter));
    EXPECT_TRUE(splitter.drewWhole);
    // A line of zero height is the runtime's too.
    IObjDrawRequest line = Request(kIObjFrame, kIObjStateEnabled, 0, "");
    line.SetRect(TbRect { 50, 40, 50, 140 });
    ASSERT_TRUE(Draw(line));
    EXPECT_TRUE(line.drewWhole);

    DestroyLookManager();
    EXPECT_EQ(LookForRequest(nullptr), nullptr);
    IObjDrawRequest button = Request(kIObjButton, kIObjStateEnabled | kIObjStateDefaultRing, 0, "OK");
    ASSERT_TRUE(Draw(button));
    EXPECT_TRUE(button.drewWhole);
    EXPECT_EQ(At(kRect.left - 2, (kRect.top + kRect.bottom) / 2), 0x000000u) << "the runtime's ring outside the button";

    // The release puts the runtime's handler back.
    ReleaseFormObjectLooks();
    IObjDrawRequest again = Request(kIObjButton, kIObjStateEnabled, 0, "OK");
    ASSERT_TRUE(Draw(again));
    InstallFormObjectLooks();
}

} // namespace
