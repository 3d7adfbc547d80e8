// The picture library the way a designer meets it: the built 7q on an X server,
// Design > Tool Box, the Pictures page, the library's picture shown enlarged on the
// icon editor's canvas, the Pencil chosen and a pixel of the canvas clicked, the page
// closed, Control-Q. The next process reads the stored picture's pixels.
#include "tests/app/XDialogs.h"
#include "tests/app/XProgram.h"
#include "tests/app/XWindowShots.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using namespace xdialogs;

constexpr int kStrip = 19;
struct Spot {
    int x, y;
};
constexpr Spot kPicturesButton { 248, 19 + kStrip };
constexpr Spot kPencil { 267, 339 + kStrip };
constexpr Spot kClose { 555, 372 + kStrip };
// The editor area "r_edit" (232, 44) to (604, 320) of the form: its canvas lies between
// the tool bars (40 wide on the left and the right), the zoom bar (26 high) and the
// status bar (21 high), less the splitter's scroll bars (16): 276 x 213 from (40, 26).
// A 12 x 8 picture at zoom 20 sits centred there, from (58, 52) of the area.
constexpr int kCanvasLeft = 232, kCanvasTop = 44 + kStrip;
constexpr int kZoom = 20, kPictLeft = 58, kPictTop = 52;
// The eraser's button, the first of the docked bar on the area's right.
constexpr Spot kEraser { kCanvasLeft + 352, kCanvasTop + 39 };
constexpr int kWide = 12, kHigh = 8;
// The thumbnails "ext_ListImage" from (16, 44) of the form.
constexpr int kThumbLeft = 16 + 5 + (69 / 2 - kWide / 2), kThumbTop = 44 + kStrip + 5 + (60 / 2 - kHigh / 2);
constexpr int kThumbCell = 80;

uint32_t FixtureRgb(int32_t x, int32_t y) { return gdi::RGB(uint8_t(40 + x * 16), uint8_t(200 - y * 20), 90); }

Handle FixturePicture()
{
    VOffscreenPainter p(kWide, kHigh, 32);
    for (int32_t y = 0; y < kHigh; ++y)
        for (int32_t x = 0; x < kWide; ++x)
            p.SetPixel(x, y, FixtureRgb(x, y));
    VPictData* data = p.MakePict();
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

void KeepShot(const xprogram::XProgram& x, const std::string& name)
{
    if (const char* folder = std::getenv("SEVENQ_KEEP_SHOTS")) {
        std::error_code error;
        fs::copy_file(x.Png(), fs::path(folder) / name, fs::copy_options::overwrite_existing, error);
    }
}

class PictureLibraryRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        newDatabase = true;
    }
};

TEST_F(PictureLibraryRoadTest, APixelClickedWithThePencilOnThePicturesPageIsInTheNextRun)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            uint8_t name[] = "\x04" "Tile";
            ASSERT_TRUE(library.AddItem(name, 600, FixturePicture()));
            // Made blank in the library: edited without a question.
            ASSERT_TRUE(WritePictureArrayRecord(600, 1, 0, 1, 1));
            // A second picture, listed after "Tile" by name: all blue.
            VOffscreenPainter blue(kWide, kHigh, 32);
            blue.SetFillRGB(0, 0, 255);
            blue.SetFillPattern(6);
            blue.PaintRect(0, 0, kWide, kHigh);
            VPictData* data = blue.MakePict();
            uint8_t zebra[] = "\x05" "Zebra";
            ASSERT_TRUE(library.AddItem(zebra, 601, data ? data->DetachHandle() : nullptr));
            delete data;
            ASSERT_TRUE(WritePictureArrayRecord(601, 1, 0, 1, 1));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ structure }, 8)) << "no window with the design bar came: " << x.Errors();
    ASSERT_TRUE(x.ChooseFromMenu(3, "Down Down Down Down Down Return")) << "the Design menu did not open";
    std::pair<int, int> at { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] { return (at = DialogOrigin(x.Shot())).first >= 0; }, 60))
        << "the toolbox did not open: " << x.Errors();
    const auto [h, v] = at;
    auto area = [&] { return Area(x, h, v + 20, h + 620, v + 400); };
    auto settle = [&] {
        std::vector<uint32_t> was = area();
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = area();
            const bool settled = now == was;
            was = now;
            return settled;
        }, 60);
    };
    auto press = [&](int px, int py) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::vector<uint32_t> before = area();
            if (!settle() || !x.Click(h + px, v + py))
                return false;
            if (programrun::WaitFor([&] { return area() != before; }, attempt < 2 ? 15 : 60))
                return settle();
        }
        return false;
    };
    // The screen pixel of a picture pixel on the canvas (its middle).
    auto pixel = [&](int px, int py) {
        return std::make_pair(kCanvasLeft + kPictLeft + px * kZoom + kZoom / 2,
                              kCanvasTop + kPictTop + py * kZoom + kZoom / 2);
    };

    ASSERT_TRUE(settle());
    ASSERT_TRUE(press(kPicturesButton.x, kPicturesButton.y)) << "the Pictures page did not come";
    KeepShot(x, "pictures-page.png");
    // The canvas shows the library picture enlarged.
    {
        const xshots::Shot shot = x.Shot();
        std::string wrong;
        for (const auto& [px, py] : { std::pair { 0, 0 }, { 5, 3 }, { 11, 7 } }) {
            const auto [sx, sy] = pixel(px, py);
            const uint32_t seen = shot.At(h + sx, v + sy) & 0xFFFFFF;
            if (seen != (FixtureRgb(px, py) & 0xFFFFFF))
                wrong += std::to_string(px) + "," + std::to_string(py) + " ";
        }
        EXPECT_EQ(wrong, "") << "the canvas does not show the picture's pixels";
        // A new user's page lists thumbnails: the 12 x 8 picture at its own size,
        // centred in the first cell's 69 x 60 box, which starts 5 pixels in (the
        // window's frame may move it by a pixel).
        wrong.clear();
        for (const auto& [px, py] : { std::pair { 0, 0 }, { 11, 7 } }) {
            bool found = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    found = found || (shot.At(h + kThumbLeft + px + dx, v + kThumbTop + py + dy) & 0xFFFFFF) ==
                                         (FixtureRgb(px, py) & 0xFFFFFF);
            if (!found)
                wrong += std::to_string(px) + "," + std::to_string(py) + " ";
        }
        EXPECT_EQ(wrong, "") << "the thumbnails do not show the picture";
    }
    // A click on the second thumbnail shows that picture on the canvas, one on the
    // first brings the first back.
    {
        const auto [sx, sy] = pixel(5, 3);
        ASSERT_TRUE(press(kThumbLeft + kThumbCell, kThumbTop)) << "the click on the second thumbnail changed nothing";
        EXPECT_EQ(x.Shot().At(h + sx, v + sy) & 0xFFFFFF, gdi::RGB(0, 0, 255) & 0xFFFFFF) << "Zebra is not shown";
        ASSERT_TRUE(press(kThumbLeft, kThumbTop)) << "the click on the first thumbnail changed nothing";
        EXPECT_EQ(x.Shot().At(h + sx, v + sy) & 0xFFFFFF, FixtureRgb(5, 3) & 0xFFFFFF) << "Tile is not back";
    }
    ASSERT_TRUE(press(kPencil.x, kPencil.y) || settle());
    const auto [cx, cy] = pixel(3, 2);
    ASSERT_TRUE(press(cx, cy)) << "the click on the canvas changed nothing";
    KeepShot(x, "pictures-drawn.png");
    EXPECT_EQ(x.Shot().At(h + cx, v + cy) & 0xFFFFFF, 0u) << "the pencil's pixel is black on the canvas";
    // The eraser chosen on the area's docked tool bar paints a pixel in the fill colour.
    ASSERT_TRUE(press(kEraser.x, kEraser.y)) << "the eraser's button did not change";
    const auto [ex, ey] = pixel(5, 3);
    ASSERT_TRUE(press(ex, ey)) << "the eraser's click on the canvas changed nothing";
    EXPECT_EQ(x.Shot().At(h + ex, v + ey) & 0xFFFFFF, 0xFFFFFFu) << "the eraser's pixel is white on the canvas";
    // Saved ("bat_bSave"), the picture's thumbnail is drawn anew with the pixel.
    constexpr Spot kSave { 569, 339 + kStrip };
    ASSERT_TRUE(press(kSave.x, kSave.y) || settle());
    {
        const xshots::Shot shot = x.Shot();
        bool black = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                black = black || (shot.At(h + kThumbLeft + 3 + dx, v + kThumbTop + 2 + dy) & 0xFFFFFF) == 0u;
        EXPECT_TRUE(black) << "the saved picture's thumbnail does not show the pencil's pixel";
    }
    ASSERT_TRUE(x.Click(h + kClose.x, v + kClose.y));
    EXPECT_TRUE(programrun::WaitFor([&] { return DialogOrigin(x.Shot()).first < 0; }, 60)) << "the toolbox stayed";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            Handle picture = library.LoadItem(library.FindIndexOfId(600));
            ASSERT_NE(picture, nullptr);
            VOffscreenPainter canvas(kWide, kHigh, 32);
            TbHandleLock(picture);
            VPicture p(*picture, TbHandleGetSize(picture), 1);
            TbHandleUnlock(picture);
            p.SetPosition(0, 0);
            p.SetSize(kWide, kHigh);
            p.displayMode = 5;
            canvas.DrawPicture(p, 1.0);
            std::string wrong;
            for (int32_t y = 0; y < kHigh; ++y)
                for (int32_t px = 0; px < kWide; ++px) {
                    const uint32_t want = px == 3 && y == 2   ? 0u
                                          : px == 5 && y == 3 ? 0xFFFFFFu
                                                              : FixtureRgb(px, y) & 0xFFFFFF;
                    if ((canvas.GetPixel(px, y) & 0xFFFFFF) != want)
                        wrong += std::to_string(px) + "," + std::to_string(y) + " ";
                }
            testsupport::ChildReport("wrong", wrong.substr(0, 200));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("wrong"), "") << "the stored picture has the pencil's and the eraser's pixels and the rest unchanged";
}

// The library's own window, opened from the Pictures page's "Window" button: switching
// "Editor" off narrows it to the list, which keeps its place beside the strip and the
// buttons; switching it on again brings the canvas back where it was.
TEST_F(PictureLibraryRoadTest, TheLibraryWindowNarrowedToItsListAndWidenedAgainKeepsItsObjectsInPlace)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            uint8_t name[] = "\x04" "Tile";
            ASSERT_TRUE(library.AddItem(name, 600, FixturePicture()));
            ASSERT_TRUE(WritePictureArrayRecord(600, 1, 0, 1, 1));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ structure }, 8)) << "no window with the design bar came: " << x.Errors();
    ASSERT_TRUE(x.ChooseFromMenu(3, "Down Down Down Down Down Return")) << "the Design menu did not open";
    std::pair<int, int> toolbox { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] { return (toolbox = DialogOrigin(x.Shot())).first >= 0; }, 60))
        << "the toolbox did not open: " << x.Errors();
    auto settled = [&](int left, int top) {
        std::vector<uint32_t> was = Area(x, left, top, left + 640, top + 440);
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = Area(x, left, top, left + 640, top + 440);
            const bool same = now == was;
            was = now;
            return same;
        }, 60);
    };
    ASSERT_TRUE(settled(toolbox.first, toolbox.second));
    ASSERT_TRUE(x.Click(toolbox.first + kPicturesButton.x, toolbox.second + kPicturesButton.y));
    ASSERT_TRUE(settled(toolbox.first, toolbox.second));
    // "bat_bWindow" of the page.
    ASSERT_TRUE(x.Click(toolbox.first + 190, toolbox.second + 266 + kStrip));
    std::pair<int, int> at { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] {
        at = DialogOrigin(x.Shot());
        return at.first >= 0 && at != toolbox;
    }, 60)) << "the library window did not open: " << x.Errors();
    const auto [h, v] = at;
    ASSERT_TRUE(settled(h, v));
    // Between the list (to 228) and the separator (236): the window's background.
    const uint32_t gap = x.Shot().At(h + 232, v + kStrip + 200) & 0xFFFFFF;
    // The list's one line, chosen: the first row below the strip in the selection's
    // colour.
    int listY = -1;
    for (int y = 40; y < 120 && listY < 0; ++y)
        if ((x.Shot().At(h + 100, v + kStrip + y) & 0xFFFFFF) != gap &&
            (x.Shot().At(h + 100, v + kStrip + y + 4) & 0xFFFFFF) == (x.Shot().At(h + 100, v + kStrip + y) & 0xFFFFFF))
            listY = y + 2;
    ASSERT_GE(listY, 0) << "no chosen line in the list";
    const uint32_t listGrey = x.Shot().At(h + 100, v + kStrip + listY) & 0xFFFFFF;
    // The canvas's top rows, above what the toolbox behind shows there.
    const uint32_t canvas = x.Shot().At(h + 400, v + kStrip + 43) & 0xFFFFFF;
    ASSERT_NE(gap, listGrey) << "the list and the window's background cannot be told apart";
    ASSERT_NE(canvas, gap) << "the canvas and the window's background cannot be told apart";

    // "plus" off.
    ASSERT_TRUE(x.Click(h + 18, v + kStrip + 395));
    EXPECT_TRUE(programrun::WaitFor([&] { return (x.Shot().At(h + 400, v + kStrip + 43) & 0xFFFFFF) != canvas; }, 60))
        << "the window did not narrow";
    ASSERT_TRUE(settled(h, v));
    {
        const xshots::Shot shot = x.Shot();
        KeepShot(x, "library-narrowed.png");
        EXPECT_EQ(shot.At(h + 232, v + kStrip + 200) & 0xFFFFFF, gap) << "the list spread over the narrowed window";
        EXPECT_EQ(shot.At(h + 100, v + kStrip + listY) & 0xFFFFFF, listGrey) << "the list left its place";
        // The line under the strip ("Line118", at 35) is still there.
        bool line = false;
        for (int y = 33; y <= 37; ++y)
            line = line || (shot.At(h + 100, v + kStrip + y) & 0xFFFFFF) != listGrey;
        EXPECT_TRUE(line) << "the list covers the strip";
    }

    // "plus" on again.
    ASSERT_TRUE(x.Click(h + 18, v + kStrip + 395));
    EXPECT_TRUE(programrun::WaitFor([&] { return (x.Shot().At(h + 400, v + kStrip + 43) & 0xFFFFFF) == canvas; }, 60))
        << "the canvas did not come back in its place";
    ASSERT_TRUE(settled(h, v));
    KeepShot(x, "library-widened.png");
    EXPECT_EQ(x.Shot().At(h + 232, v + kStrip + 200) & 0xFFFFFF, gap);

    // "bok" (Close) closes the window: the toolbox is the front dialog again.
    ASSERT_TRUE(x.Click(h + 580, v + kStrip + 400));
    EXPECT_TRUE(programrun::WaitFor([&] { return DialogOrigin(x.Shot()) == toolbox; }, 60))
        << "Close left the library window open";
    KeepShot(x, "library-closed.png");
}

// A name typed over in the library window's list: a click on the chosen line edits it
// in place, Return stores it; the next run finds the picture by its new name.
TEST_F(PictureLibraryRoadTest, ANameTypedOverInTheLibraryWindowsListIsTheNextRunsName)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            uint8_t name[] = "\x04" "Tile";
            ASSERT_TRUE(library.AddItem(name, 600, FixturePicture()));
            ASSERT_TRUE(WritePictureArrayRecord(600, 1, 0, 1, 1));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ structure }, 8)) << "no window with the design bar came: " << x.Errors();
    ASSERT_TRUE(x.ChooseFromMenu(3, "Down Down Down Down Down Return")) << "the Design menu did not open";
    std::pair<int, int> toolbox { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] { return (toolbox = DialogOrigin(x.Shot())).first >= 0; }, 60))
        << "the toolbox did not open: " << x.Errors();
    auto settled = [&](int left, int top) {
        std::vector<uint32_t> was = Area(x, left, top, left + 640, top + 440);
        return programrun::WaitFor([&] {
            const std::vector<uint32_t> now = Area(x, left, top, left + 640, top + 440);
            const bool same = now == was;
            was = now;
            return same;
        }, 60);
    };
    ASSERT_TRUE(settled(toolbox.first, toolbox.second));
    ASSERT_TRUE(x.Click(toolbox.first + kPicturesButton.x, toolbox.second + kPicturesButton.y));
    ASSERT_TRUE(settled(toolbox.first, toolbox.second));
    ASSERT_TRUE(x.Click(toolbox.first + 190, toolbox.second + 266 + kStrip));
    std::pair<int, int> at { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] {
        at = DialogOrigin(x.Shot());
        return at.first >= 0 && at != toolbox;
    }, 60)) << "the library window did not open: " << x.Errors();
    const auto [h, v] = at;
    ASSERT_TRUE(settled(h, v));
    const uint32_t gap = x.Shot().At(h + 232, v + kStrip + 200) & 0xFFFFFF;
    int lineY = -1;
    for (int y = 40; y < 120 && lineY < 0; ++y)
        if ((x.Shot().At(h + 100, v + kStrip + y) & 0xFFFFFF) != gap &&
            (x.Shot().At(h + 100, v + kStrip + y + 4) & 0xFFFFFF) == (x.Shot().At(h + 100, v + kStrip + y) & 0xFFFFFF))
            lineY = y + 2;
    ASSERT_GE(lineY, 0) << "no chosen line in the list";
    const uint32_t chosen = x.Shot().At(h + 100, v + kStrip + lineY) & 0xFFFFFF;
    // The list's line and its scroll bar as drawn before the rename: the name's part of
    // the line (after the number column) and a column down the bar.
    auto nameRow = [&] {
        const xshots::Shot shot = x.Shot();
        std::vector<uint32_t> row;
        for (int py = v + kStrip + lineY; py < v + kStrip + lineY + 12; ++py)
            for (int px = h + 48; px < h + 210; ++px)
                row.push_back(shot.At(px, py) & 0xFFFFFF);
        return row;
    };
    auto barColumn = [&] {
        const xshots::Shot shot = x.Shot();
        std::vector<uint32_t> column;
        for (int py = v + kStrip + 44; py < v + kStrip + 372; ++py)
            column.push_back(shot.At(h + 220, py) & 0xFFFFFF);
        return column;
    };
    const std::vector<uint32_t> nameBefore = nameRow(), barBefore = barColumn();
    // A click on the chosen line: its name opens for typing.
    ASSERT_TRUE(x.Click(h + 100, v + kStrip + lineY));
    EXPECT_TRUE(programrun::WaitFor([&] { return (x.Shot().At(h + 100, v + kStrip + lineY) & 0xFFFFFF) != chosen; }, 60))
        << "the line did not open for typing";
    KeepShot(x, "library-editing.png");
    ASSERT_TRUE(x.Type("Cup"));
    ASSERT_TRUE(x.Keys("Return"));
    ASSERT_TRUE(settled(h, v));
    KeepShot(x, "library-renamed.png");
    // The list still shows its line, chosen, with the new name, and its scroll bar.
    EXPECT_EQ(x.Shot().At(h + 100, v + kStrip + lineY) & 0xFFFFFF, chosen) << "the renamed line is not drawn";
    const std::vector<uint32_t> nameAfter = nameRow();
    EXPECT_TRUE(std::any_of(nameAfter.begin(), nameAfter.end(), [&](uint32_t p) { return p != chosen; }))
        << "the renamed line shows no name";
    EXPECT_NE(nameAfter, nameBefore) << "the line does not show the new name";
    EXPECT_EQ(barColumn(), barBefore) << "the scroll bar is not drawn after the rename";
    // "bok" (Close), the toolbox's Close, then the program quits.
    ASSERT_TRUE(x.Click(h + 580, v + kStrip + 400));
    EXPECT_TRUE(programrun::WaitFor([&] { return DialogOrigin(x.Shot()) == toolbox; }, 60))
        << "Close left the library window open";
    ASSERT_TRUE(x.Click(toolbox.first + kClose.x, toolbox.second + kClose.y));
    EXPECT_TRUE(programrun::WaitFor([&] { return DialogOrigin(x.Shot()).first < 0; }, 60)) << "the toolbox stayed";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            testsupport::ChildReport("name", library.GetItemName(library.FindIndexOfId(600)));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("name"), "Cup");
}

} // namespace

