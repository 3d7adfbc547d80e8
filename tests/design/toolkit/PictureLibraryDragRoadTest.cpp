// A picture dragged the way a designer drags it, in the built 7q on an X server: the
// demo database, Design > Tool Box on the Pictures page, Design > Forms opening the
// first form's editor, its window moved aside by its title band, the library's
// thumbnail pressed, carried over the editor and let go there, the form saved with the
// editor's Save button, Control-Q. The next process finds the library's picture in
// the stored form.
#include "tests/app/XDialogs.h"
#include "tests/app/XProgram.h"
#include "tests/app/XWindowShots.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/ImageObject.h"
#include "design/toolkit/PictureLibrary.h"
#include "design/toolkit/PictureLibraryEditing.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using namespace xdialogs;

// The toolbox's form below its title strip of 19 pixels: the Pictures button and the
// first thumbnail's middle (the area "ext_ListImage" from (16, 44), the 69 x 60 box 5
// pixels into the cell).
constexpr int kStrip = 19;
constexpr int kPicturesX = 248, kPicturesY = 19 + kStrip;
constexpr int kThumbX = 16 + 5 + 34, kThumbY = 44 + kStrip + 5 + 30;
// The second cell, and the chosen picture's own thumbnail "Variable5" (16, 258).
constexpr int kCell = 80;
constexpr int kChosenX = 16 + 34, kChosenY = 258 + kStrip + 30;
// The editor's Save button from its title band's corner, and how far its window is
// moved aside to bare the thumbnails.
constexpr int kSaveX = 31, kSaveY = 248;
constexpr int kMoved = 400;

constexpr uint32_t kGreen = 0x00C000;

class PictureLibraryDragRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

// The library pictures the first form of the demo holds, "n;" each.
std::string LibraryPicturesOfFirstForm()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return "no form";
    int16_t id;
    std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
    if (!OpenFormInEditor(1, id) || FormEditorWindows().empty())
        return "not opened";
    std::string seen;
    for (LayoutObject* o = FormEditorWindows()[0]->Editor()->PageFirst(); o; o = o->GetNext())
        if (auto* image = dynamic_cast<LibraryImageObject*>(o))
            seen += std::to_string(image->fLibraryId) + ";";
    return seen;
}

TEST_F(PictureLibraryDragRoadTest, AThumbnailDraggedOntoTheFormEditorIsAPictureOfTheSavedForm)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            VOffscreenPainter green(24, 16, 32);
            green.SetFillRGBColor(kGreen);
            green.SetFillPattern(6);
            green.PaintRect(0, 0, 24, 16);
            VPictData* data = green.MakePict();
            uint8_t name[] = "\x04" "Leaf";
            ASSERT_TRUE(library.AddItem(name, 640, data ? data->DetachHandle() : nullptr));
            delete data;
            ASSERT_TRUE(WritePictureArrayRecord(640, 1, 0, 1, 1));
            // Listed first by name, and chosen when the page opens.
            VOffscreenPainter red(24, 16, 32);
            red.SetFillRGB(255, 0, 0);
            red.SetFillPattern(6);
            red.PaintRect(0, 0, 24, 16);
            data = red.MakePict();
            uint8_t apple[] = "\x05" "Apple";
            ASSERT_TRUE(library.AddItem(apple, 641, data ? data->DetachHandle() : nullptr));
            delete data;
            ASSERT_TRUE(WritePictureArrayRecord(641, 1, 0, 1, 1));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int h, int v) { return "mousemove --window " + x.Window() + " " + std::to_string(h) + " " + std::to_string(v); };
    auto screen = [&] { return Area(x, 0, 60, 1280, 800); };
    auto changes = [&](const std::string& command) {
        const std::vector<uint32_t> before = screen();
        return run(command) && programrun::WaitFor([&] { return screen() != before; }, 60);
    };
    auto isGreen = [&](int h, int v) { return (x.Shot().At(h, v) & 0xFFFFFF) == kGreen; };

    ASSERT_TRUE(x.ChooseFromMenu(3, "Down Down Down Down Down Return")) << "the Design menu did not open";
    std::pair<int, int> box { -1, -1 };
    ASSERT_TRUE(programrun::WaitFor([&] { return (box = DialogOrigin(x.Shot())).first >= 0; }, 60))
        << "the toolbox did not open: " << x.Errors();
    const auto [h, v] = box;
    ASSERT_TRUE(run(at(h + kPicturesX, v + kPicturesY) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return isGreen(h + kThumbX + kCell, v + kThumbY); }, 60))
        << "the Pictures page shows no thumbnail of the picture";

    int top = -1, left = -1;
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, top, left));
    // The editor covers the toolbox: moved aside by its title band.
    ASSERT_TRUE(run(at(left + 200, top + 8) + " mousedown 1"));
    ASSERT_TRUE(run(at(left + 200 + kMoved / 2, top + 8)));
    ASSERT_TRUE(run(at(left + 200 + kMoved, top + 8) + " mouseup 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return isGreen(h + kThumbX + kCell, v + kThumbY); }, 60))
        << "the thumbnail did not come out from under the editor";
    // The band's left end now, on the row it kept.
    int movedLeft = -1;
    {
        const xshots::Shot shot = x.Shot();
        for (int x0 = left + kMoved / 2; x0 < shot.Width() && movedLeft < 0; ++x0)
            if ((shot.At(x0, top + 2) & 0xFFFFFF) == methodeditorx::kTitleBand)
                movedLeft = x0;
    }
    ASSERT_GT(movedLeft, left + kMoved / 2) << "the editor's window did not move";

    // The second thumbnail pressed, moved past 4 pixels, carried below the form and let
    // go: however late the program follows, the picture lands where it was let go.
    const int dropH = movedLeft + 300, dropV = top + 330;
    const int thumbH = h + kThumbX + kCell, thumbV = v + kThumbY;
    ASSERT_TRUE(run(at(thumbH, thumbV) + " mousedown 1"));
    ASSERT_TRUE(run(at(thumbH + 10, thumbV)));
    ASSERT_TRUE(run(at((thumbH + dropH) / 2, (thumbV + dropV) / 2)));
    ASSERT_TRUE(run(at(dropH, dropV)));
    ASSERT_TRUE(changes(at(dropH, dropV) + " mouseup 1")) << "nothing was dropped on the editor";
    // The click is taken before the Control-Q that follows it.
    ASSERT_TRUE(run(at(movedLeft + kSaveX, top + kSaveY) + " click 1"));
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] { testsupport::ChildReport("after", LibraryPicturesOfFirstForm()); }, ProgramLayers());
    EXPECT_EQ(next.Text("after"), "640;") << "the stored form does not hold the dragged picture";
}

} // namespace
