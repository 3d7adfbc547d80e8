// A list box's view in the running program: one run of the whole program stores a
// header picture in the structure file; the next (a new process, only the files in
// common) binds three columns to arrays of its main process, takes the picture through
// the structure's resources as the program provides them, draws the list box in a
// window headless and saves the screen as PNG. Read back from the file: five rows in
// their alternating colours, the grid lines, the stretched last column, the header
// picture where the header's box puts it and the titles beside it.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "forms/listbox/VGridView.h"
#include "framework/core/VText.h"
#include "framework/windows/VWindow.h"
#include "host/Display.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Variables.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include "tests/framework/graphics/PictTestSupport.h"
#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace dbrun;
using ListBoxProgramTest = DatabaseRunFixture;

// The pixel checks don't use this position: the second run reports the screen origins of headers
// and cells, and they count from those.
constexpr int32_t kX = 60, kY = 80;
// Written as 0xRRGGBB. Each colour has a channel of 0x70 or more (CC in the first, EE in the
// second), so a row's background never counts as text in Dark.
constexpr int32_t kOdd = 0x3366CC, kEven = 0xEEDD22;

// A pixel is dark when all three channels are below 0x70. The grid grey 0xAAAAAA and the picture's
// red 0xCC0000 both fail this, which leaves text as what the counts below pick up.
bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x70; }

VText Text(const std::u16string& s)
{
    VText t;
    t.FromUniChars(s.data(), 0, int32_t(s.size()));
    return t;
}

TEST_F(ListBoxProgramTest, AListBoxOfThreeArraysWithAStoredHeaderPictureShowsOnTheScreen)
{
    newDatabase = true;
    // The lambda runs in the other process, so its results come back as named reports and the
    // assertions stay here in the parent.
    testsupport::ChildOutcome wrote = RunInNewProcess(
        [] {
            picttest::Pict p(12, 12);
            std::vector<uint32_t> pixels(144, 0xCC0000);
            p.DirectBits(12, 12, pixels.data());
            const std::vector<uint8_t> bytes = picttest::HostForm(p.End());
            // The id 500 is what ties the two runs together: the header of column 1 names it again
            // as text. A result of 0 is taken as success.
            testsupport::ChildReport("stored",
                int32_t(PseudoWriteResource(bytes.data(), int32_t(bytes.size()), "PICT"_os, 500, 0)));
        },
        ProgramLayers());
    ASSERT_TRUE(wrote.Bool("open"));
    ASSERT_EQ(wrote.Int("stored"), 0);

    newDatabase = false;
    // The path is built in the parent and captured by value. Calling getpid inside the lambda
    // would give the child's id, and the parent would look for another file.
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("7q-list-box-" + std::to_string(::getpid()) + ".png");
    testsupport::ChildOutcome shown = RunInNewProcess(
        [png] {
            auto* window = new VWindow(nullptr, 5, false, false, false);
            window->SetPosition(kX, kY, 0);
            window->SetSize(420, 240, 0);
            window->SetShown(true);
            auto* v = new VGridView(window, nullptr);
            v->SetPositionAndSize(0, 0, 360, 180, 0);
            v->ShowHeaders(true, false);
            v->InsertColumns(1, 3);
            const char16_t* titles[] = { u"Name", u"City", u"Count" };
            for (int32_t c = 1; c <= 3; ++c) {
                // The arrays of the main process, as its methods declare them.
                const std::string name = "aCol" + std::to_string(c);
                LanguageValueRecord a;
                DeclareArray(a, kLvLong, 5, true, 0, false);
                // A Str255 holds its length in the first byte and the text after it, without a
                // terminator: "aCol1" becomes 5 followed by five characters.
                Str255 pascal { uint8_t(name.size()) };
                std::memcpy(pascal + 1, name.data(), name.size());
                SetVariableByName(nullptr, kScopeProcess, pascal, a);
                // The binding is given only the array's name, so the variable is stored under that
                // name before elements are written through it.
                auto* binding = new VGridVarData(Text(std::u16string(name.begin(), name.end())), kGridScopeNotGiven);
                for (int32_t r = 1; r <= 5; ++r)
                    binding->SetLongElement(r, r * 11);
                v->GetColumn(c)->SetData(binding, true);
                // Three columns of 100 fill 300 of the view's 360, which leaves 60 for the last
                // column to stretch over.
                v->SetColumnOwnWidth(c, 100);
                v->GetColumn(c)->RowColors().evenColor = kEven;
                v->GetColumn(c)->RowColors().oddColor = kOdd;
                v->GetHeader(c)->SetTitle(titles[c - 1]);
            }
            v->GetHeader(1)->SetPictureSource(2);
            v->GetHeader(1)->SetPictureReference(Text(u"500"));
            // This comes after the columns are bound, because the row count is taken from their
            // arrays of five elements.
            testsupport::ChildReport("changed", v->SynchronizeRowCount());
            testsupport::ChildReport("rows", int64_t(v->GetRowCount()));
            window->Invalidate(kInvalImmediate);
            window->DrawAll(*window->GetPainter());
            window->ReleasePainter();
            testsupport::ChildReport("picture", v->GetHeader(1)->GetCachedPicture() != nullptr);
            // Screen origins rather than window ones, since the PNG holds the whole screen and the
            // parent indexes it directly.
            int32_t hx = 0, hy = 0, cx = 0, cy = 0;
            v->GetPaneView(v->PaneAt(1, 1), VCellScrolledView::kColumnHeaders)->GetScreenOrigin(&hx, &hy);
            v->GetPaneView(v->PaneAt(1, 1), VCellScrolledView::kCells)->GetScreenOrigin(&cx, &cy);
            testsupport::ChildReport("header x", int64_t(hx));
            testsupport::ChildReport("header y", int64_t(hy));
            testsupport::ChildReport("header height", int64_t(v->GetColumnHeaderHeight(false)));
            testsupport::ChildReport("cells x", int64_t(cx));
            testsupport::ChildReport("cells y", int64_t(cy));
            // The drawn window has to be composited into the screen surface before that is saved,
            // and it must still exist then, so it is deleted last.
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            testsupport::ChildReport("saved", testsupport::SaveScreenPng(png));
            delete window;
        },
        ProgramLayers());
    ASSERT_TRUE(shown.Bool("open"));
    EXPECT_TRUE(shown.Bool("changed"));
    ASSERT_EQ(shown.Int("rows"), 5);
    EXPECT_TRUE(shown.Bool("picture")) << "the header's picture from the structure of the first run";
    ASSERT_TRUE(shown.Bool("saved"));

    // The surface belongs to the test from here on. Only EXPECT checks follow the null check, so
    // no early return can skip the destroy at the end.
    cairo_surface_t* saved = testsupport::LoadPngArgb(png);
    ASSERT_NE(saved, nullptr);
    // The mask drops the alpha byte, so an opaque 0xFFCC0000 compares equal to 0xCC0000.
    auto at = [&](int64_t x, int64_t y) { return testsupport::PixelAt(saved, int(x), int(y)) & 0xFFFFFF; };
    const int64_t cx = shown.Int("cells x"), cy = shown.Int("cells y");
    const int64_t hx = shown.Int("header x"), hy = shown.Int("header y"), hh = shown.Int("header height");
    EXPECT_EQ(cy, hy + hh) << "the cells below the headers";
    for (int32_t row = 1; row <= 5; ++row) {
        SCOPED_TRACE(row);
        // Rows are 20 pixels high including their grid line: row 3 starts at cy + 40 and its line
        // lies at cy + 59.
        const int64_t y = cy + (row - 1) * 20;
        const uint32_t colour = row % 2 == 1 ? kOdd : kEven;
        EXPECT_EQ(at(cx + 4, y + 4), colour) << "row 1 odd, row 2 even";
        EXPECT_EQ(at(cx + 99, y + 4), 0xAAAAAAu) << "a grid line between columns";
        EXPECT_EQ(at(cx + 4, y + 19), 0xAAAAAAu) << "a grid line between rows";
        // The third column starts at 200 and would end at 299 with its own width, so row colour at
        // 355 shows that it was stretched.
        EXPECT_EQ(at(cx + 355, y + 4), colour) << "the last column to the right edge";
        int digits = 0;
        // The scan covers the right half of the first column and stops short of the grid lines at
        // 99 and 19.
        for (int64_t x = cx + 50; x < cx + 98; ++x)
            for (int64_t j = y + 2; j < y + 18; ++j)
                digits += Dark(at(x, j)) ? 1 : 0;
        EXPECT_GT(digits, 3) << "the number, right-aligned";
    }
    EXPECT_NE(at(cx + 4, cy + 5 * 20 + 4), uint32_t(kOdd)) << "no sixth row";
    // The picture: 12 pixels square, 2 from the header's left, centred in its box.
    const int64_t top = hy + 3 + (hh - 6 - 12) / 2;
    // With a header height of 24, for example, top is hy + 3 + (24 - 6 - 12) / 2 = hy + 6. The
    // picture then covers rows hy + 6 to hy + 17 and columns hx + 2 to hx + 13, so hx + 14 is the
    // first pixel beside it.
    EXPECT_EQ(at(hx + 2, top), 0xCC0000u);
    EXPECT_EQ(at(hx + 13, top + 11), 0xCC0000u);
    EXPECT_NE(at(hx + 14, top + 6), 0xCC0000u);
    for (int32_t c = 0; c < 3; ++c) {
        int dark = 0;
        // Starting at 16 keeps the scan to the right of the picture, whose last column is 13.
        for (int64_t x = hx + c * 100 + 16; x < hx + c * 100 + 96; ++x)
            for (int64_t y = hy + 2; y < hy + hh - 2; ++y)
                dark += Dark(at(x, y)) ? 1 : 0;
        EXPECT_GT(dark, 5) << "the title of column " << c + 1;
    }
    cairo_surface_destroy(saved);
    // The image is removed only when every check held; otherwise the extra failure prints its path
    // so the screen can be looked at.
    if (!HasFailure())
        std::filesystem::remove(png);
    else
        ADD_FAILURE() << "the screen is kept in " << png;
}

} // namespace
