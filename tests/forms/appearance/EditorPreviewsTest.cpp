// The form editor's previews of tab controls, bevel buttons and pop-up lists drawn on
// the headless screen, saved as PNG and read back: each shows what the look draws for
// the same control at run time (the first tab selected, the bevel's parameter text, the
// pop-up's title), and a damaged label list draws only the labels it holds.
#include "tests/forms/appearance/AppearanceFixture.h"

#include "forms/appearance/EditorPreviews.h"
#include "forms/appearance/VI_Handler_2000.h"
#include "host/Display.h"
#include "toolbox/Memory.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

using namespace appearance;
using namespace formtest;

namespace {

// A host-order 'STR#' block whose count may claim more strings than it holds.
Handle StringList(int16_t count, const std::vector<std::string>& strings)
{
    std::string bytes(2, '\0');
    std::memcpy(bytes.data(), &count, 2);
    for (const std::string& s : strings) {
        bytes += char(s.size());
        bytes += s;
    }
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

TbRect Offset(TbRect r, int16_t dv)
{
    r.top = int16_t(r.top + dv);
    r.bottom = int16_t(r.bottom + dv);
    return r;
}

class EditorPreviews : public AppearanceFixture {
protected:
    void SetUp() override
    {
        AppearanceFixture::SetUp();
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 600, 400 }, "7Q", false), 0);
        screen_ = TbOrd669();
        ASSERT_NE(screen_, nullptr);
        keep_ = std::make_unique<PortSetter>(screen_);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(TbRect { 0, 0, 400, 600 });
        object_.fontSize = 12;
    }
    void TearDown() override
    {
        if (saved_)
            cairo_surface_destroy(saved_);
        if (!png_.empty() && !HasFailure())
            std::filesystem::remove(png_);
        else if (!png_.empty())
            ADD_FAILURE() << "the screen is kept in " << png_;
        keep_.reset();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        AppearanceFixture::TearDown();
    }
    void SaveAndReload()
    {
        png_ = std::filesystem::temp_directory_path() / ("7q-previews-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(testsupport::SaveScreenPng(png_));
        cairo_surface_t* loaded = cairo_image_surface_create_from_png(png_.c_str());
        ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(loaded));
        saved_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(loaded),
            cairo_image_surface_get_height(loaded));
        cairo_t* cr = cairo_create(saved_);
        cairo_set_source_surface(cr, loaded, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(loaded);
        cairo_surface_flush(saved_);
    }
    uint32_t At(int x, int y) { return testsupport::PixelAt(saved_, x, y) & 0xFFFFFF; }
    // Pixels of `a` that differ from those of `a` moved down by dv.
    int Differences(const TbRect& a, int16_t dv)
    {
        int n = 0;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x)
                n += At(x, y) != At(x, y + dv) ? 1 : 0;
        return n;
    }
    int Ink(const TbRect& r)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) != 0xFFFFFF ? 1 : 0;
        return n;
    }
    // The look's own drawing of the same tabs with `selected` chosen.
    void DrawTabs(const TbRect& r, const std::vector<std::string>& titles, int16_t selected)
    {
        VI_TabInfo tabs;
        tabs.titles = titles;
        tabs.selected = selected;
        VIObj o;
        o.SetBounds(r);
        o.Record().kind = 16;
        o.Record().drawingClass = kClassTabControl;
        o.Record().flags = kVIEnabled | kVIActive;
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        o.Record().parameters = &tabs;
        o.SetFont(object_.fontNumber, object_.fontSize, object_.fontStyle);
        FontSaver font(true);
        o.ApplyFont();
        look_.DrawObject(o, false, false);
        o.Record().parameters = nullptr;
    }

    TbPort* screen_ = nullptr;
    std::unique_ptr<PortSetter> keep_;
    VI_Handler_2000 look_;
    PreviewObject object_;
    std::filesystem::path png_;
    cairo_surface_t* saved_ = nullptr;
};

TEST_F(EditorPreviews, TabsComeFromTheListOrTheOneLabelWithTheFirstSelected)
{
    struct Case {
        int16_t count;
        std::vector<std::string> strings; // in the list; empty: no list
        const char* label;
        std::vector<std::string> shown; // the tabs expected, empty: nothing drawn
    };
    const Case cases[] = {
        { 3, { "Alpha", "Beta", "Gamma" }, "Ignored", { "Alpha", "Beta", "Gamma" } },
        { 9, { "Alpha", "Beta" }, "", { "Alpha", "Beta" } }, // the count runs past the block
        { 0, {}, "Only", { "Only" } },
        { 0, {}, "", {} },
    };
    const int16_t dv = 40;
    std::vector<TbRect> rects;
    int16_t top = 5;
    for (const Case& c : cases) {
        const TbRect r { top, 10, int16_t(top + 34), 290 };
        rects.push_back(r);
        Handle list = c.strings.empty() ? nullptr : StringList(c.count, c.strings);
        DrawTabControlPreview(object_, r, list, PStr(c.label), &look_);
        if (list)
            TbHandleDispose(list);
        if (!c.shown.empty())
            DrawTabs(Offset(r, dv), c.shown, 1);
        top = int16_t(top + 2 * dv + 10);
    }
    // Beside them, the first case's tabs with the second one selected.
    const TbRect other { 5, 300, 39, 580 };
    DrawTabs(other, cases[0].shown, 2);
    SaveAndReload();
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].shown.empty()) {
            EXPECT_EQ(Ink(rects[i]), 0) << "case " << i << ": nothing to show";
            continue;
        }
        EXPECT_GT(Ink(rects[i]), 50) << "case " << i;
        EXPECT_EQ(Differences(rects[i], dv), 0) << "case " << i << ": not the look's tabs with the first selected";
    }
    // The comparison sees a selection: the second tab selected draws otherwise.
    int differ = 0;
    for (int y = 5; y < 39; ++y)
        for (int x = 10; x < 290; ++x)
            differ += At(x, y) != At(x + 290, y) ? 1 : 0;
    EXPECT_GT(differ, 20);
}

TEST_F(EditorPreviews, ABevelShowsItsParameterTextAndAPopUpItsTitle)
{
    const int16_t dv = 60;
    // Bevels: the preview and the look's own drawing of the same record.
    struct Bevel {
        uint8_t kind;
        const char* parameters;
    };
    const Bevel bevels[] = { { 18, "First\\Second;;;0;1" }, { 19, "Go;;;0;1;0;2;10;10;0;1;" }, { 0, "Kind" } };
    int16_t left = 10;
    for (const Bevel& b : bevels) {
        const TbRect r { 10, left, 55, int16_t(left + 120) };
        PreviewObject o = object_;
        o.kind = b.kind;
        const PStr text(b.parameters);
        o.text = text;
        DrawBevelPreview(o, r, &look_);
        VIObj ref;
        ref.SetBounds(Offset(r, dv));
        ref.Record().kind = b.kind >= 18 && b.kind <= 20 ? b.kind : 18;
        ref.Record().drawingClass = kClassBevel;
        ref.Record().flags = kVIEnabled | kVIActive;
        ref.Record().foreColor = -1;
        ref.Record().backColor = -2;
        ref.SetTitle(text);
        ref.SetFont(object_.fontNumber, object_.fontSize, object_.fontStyle);
        FontSaver font(true);
        ref.ApplyFont();
        look_.DrawObject(ref, false, false);
        left = int16_t(left + 140);
    }
    // Pop-ups: two titles in one kind, and the first again with the look drawn by hand.
    const char* titles[] = { "Paris", "Montevideo" };
    for (int i = 0; i < 2; ++i) {
        PreviewObject o = object_;
        o.kind = 26;
        o.bounds = TbRect { int16_t(200 + i * 40), 10, int16_t(222 + i * 40), 200 };
        DrawPopUpPreview(o, PStr(titles[i]), &look_);
    }
    SaveAndReload();
    left = 10;
    for (size_t i = 0; i < std::size(bevels); ++i) {
        const TbRect r { 10, left, 55, int16_t(left + 120) };
        EXPECT_GT(Ink(TbRect { 14, int16_t(left + 4), 51, int16_t(left + 116) }), 20) << "bevel " << i;
        EXPECT_EQ(Differences(r, dv), 0) << "bevel " << i << ": not the look's drawing of its parameters";
        left = int16_t(left + 140);
    }
    // Each pop-up shows its own title: the text areas differ, the arrow boxes agree.
    int text = 0, arrow = 0;
    for (int y = 202; y < 220; ++y) {
        for (int x = 14; x < 150; ++x)
            text += At(x, y) != At(x, y + 40) ? 1 : 0;
        for (int x = 175; x < 198; ++x)
            arrow += At(x, y) != At(x, y + 40) ? 1 : 0;
    }
    EXPECT_GT(Ink(TbRect { 202, 14, 220, 150 }), 20) << "the title";
    EXPECT_GT(text, 20);
    EXPECT_EQ(arrow, 0);
}

} // namespace
