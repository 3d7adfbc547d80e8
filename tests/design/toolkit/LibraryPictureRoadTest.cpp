// A picture of the structure's library in a form, as a person meets it: added through
// the library and placed as a library picture object (kind 21) in the demo's input
// form, a new process's user environment shows the form through New Record and the
// object's pixels are the stored picture's, read from the presented screen (saved
// beside the structure).
#include "design/formeditor/FormEditorWindow.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/TextObject.h"
#include "design/toolkit/PictureLibrary.h"

#include "tests/design/SettledSteps.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

constexpr int32_t kRed = 0xDD0806;
constexpr int32_t kWide = 12, kHigh = 8;
// The order is top, left, bottom, right: 40, 30, 48, 42. The bounds have exactly the picture's
// size, so it is drawn unscaled and can be compared pixel by pixel.
const TbRect kPictureBounds { 40, 30, int16_t(40 + kHigh), int16_t(30 + kWide) };

// Each part stays within its byte for the 12 x 8 picture: red up to 220, green up to 210, blue
// from 255 down to 255 - 18 * 9 = 93. With blue never below 93, no picture pixel passes IsRed and
// is taken for the marker.
uint32_t FixtureRgb(int32_t x, int32_t y) { return uint32_t((x * 20) << 16 | (y * 30) << 8 | (255 - (x + y) * 9)); }

Handle FixturePicture()
{
    VOffscreenPainter p(kWide, kHigh, 32);
    for (int32_t y = 0; y < kHigh; ++y)
        for (int32_t x = 0; x < kWide; ++x)
            p.SetPixel(x, y, gdi::RGB(uint8_t(FixtureRgb(x, y) >> 16), uint8_t(FixtureRgb(x, y) >> 8),
                                      uint8_t(FixtureRgb(x, y))));
    VPictData* data = p.MakePict();
    // The handle is detached first so that it outlives the wrapper deleted below; the caller then
    // owns it. Without picture data the result is null.
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

bool IsRed(uint32_t argb)
{
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return r > 160 && g < 90 && b < 90;
}

// The form's origin: the top-left corner of its red marker (placed at 10, 10).
bool FindOrigin(cairo_surface_t* screen, int* x, int* y)
{
    const int w = cairo_image_surface_get_width(screen), h = cairo_image_surface_get_height(screen);
    // Rows are scanned from the top and each from the left, so the first red pixel is the marker's
    // top-left corner. Red above row 80 is not considered. A hit at (210, 150) gives the origin
    // (200, 140), and the picture then starts at (230, 180).
    for (int v = 80; v < h; ++v)
        for (int u = 0; u < w; ++u)
            if (IsRed(testsupport::PixelAt(screen, u, v))) {
                *x = u - 10;
                *y = v - 10;
                return true;
            }
    return false;
}

// Replaces everything on page 1 with the given objects, linked in both directions and named p1, p2
// and so on. They must come from new, since a later call deletes what it finds in the list.
void Place(LayoutEditor& e, const std::vector<LayoutObject*>& objects)
{
    if (e.fPages.pages.size() < 2) {
        e.fPages.lastPage = 1;
        e.fPages.pages.resize(2, { nullptr, nullptr });
    }
    for (LayoutObject* o = e.fPages.pages[1].first; o;) {
        // The next object is read before the delete, as the link goes with the object.
        LayoutObject* next = o->GetNext();
        delete o;
        o = next;
    }
    // Both ends are cleared because they still point at deleted objects, and an empty list of new
    // objects would leave them so.
    e.fPages.pages[1] = { nullptr, nullptr };
    LayoutObject* last = nullptr;
    int n = 0;
    for (LayoutObject* o : objects) {
        const std::string named = "p" + std::to_string(++n);
        // A Pascal string: the length byte comes first, then the characters, so 32 bytes hold a
        // name of up to 31.
        uint8_t pascal[32] = { uint8_t(named.size()) };
        std::memcpy(pascal + 1, named.data(), named.size());
        o->SetName(pascal);
        if (last) {
            last->SetNext(o);
            o->SetPrevious(last);
        } else {
            e.fPages.pages[1].first = o;
        }
        e.fPages.pages[1].second = last = o;
    }
}

class LibraryPictureRoadTest : public DatabaseRunFixture {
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

// One process stores the picture and the form, a second one opens them, so nothing kept in memory
// can help the display. Results come back through named reports.
TEST_F(LibraryPictureRoadTest, ALibraryPictureInAFormShowsTheStoredPixelsInTheUserEnvironment)
{
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            library.AddCompanionType(kPictureArrayType);
            const int16_t id = library.NextFreeId();
            const uint8_t name[] = { 4, 'L', 'o', 'g', 'o' };
            // An early return here or below leaves the remaining reports unsent, and the
            // assertions after the run stop the test.
            if (!library.AddItem(name, id, FixturePicture()))
                return;
            testsupport::ChildReport("picture", int64_t(id));
            const DatabaseContext& c = TheDatabaseContext();
            if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
                return;
            int16_t form;
            // The number is copied byte by byte because an entry in the list need not be aligned
            // for a 16-bit read.
            std::memcpy(&form, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
            LayoutEditor e(form, form, -1);
            e.SetTable(1);
            if (!e.LoadForm())
                return;
            auto* marker = new RectObject(&e);
            marker->fDrawing.filled = 1;
            // All bits of the pattern are set, so the rectangle is solid in its foreground colour
            // and its corner pixel is red, as FindOrigin needs.
            std::memset(marker->fDrawing.fillPattern, 0xFF, 8);
            marker->fForeColor = kRed;
            marker->fBounds = TbRect { 10, 10, 20, 20 };
            auto* picture = new LibraryImageObject(&e);
            // The object is given only the library item's number and name, not the pixels.
            picture->SetLibraryId(id);
            picture->SetLibraryName(name);
            picture->fBounds = kPictureBounds;
            Place(e, { marker, picture });
            // Place links the objects straight into the page list and does not set this flag
            // itself.
            e.modified = true;
            testsupport::ChildReport("saved", e.SaveForm());
        },
        ProgramLayers());
    ASSERT_GT(made.Int("picture"), 0);
    ASSERT_TRUE(made.Bool("saved"));
    // From here on the run uses the database the first process made.
    newDatabase = false;

    const std::string shot = (home.path() / "library-picture.png").string();
    testsupport::ChildOutcome entered = RunInNewProcess(
        [shot] {
            // The steps run in this order: Ctrl+N opens New Record, Escape leaves it, Ctrl+Q ends
            // the user environment. Control goes down before the letter and up after it, so that
            // the letter counts as a shortcut.
            settled::sPhases = {
                [] {
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_n);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_n);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
                [] {
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
                },
                [] {
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
            };
            testsupport::PresentedScreens screens;
            // The collector must be in place before the command runs, because the screens are
            // gathered while it does. The comparison starts once the command has returned.
            settled::Begin(screens);
            RunMenuCommand(kDesignUserModeCommand);
            settled::End();
            // The text starts filled so that a run in which the marker never appears fails. Empty
            // means a full match and ends the loop.
            std::string wrong = "no screen shows the form";
            for (size_t i = 0; i < screens.Count() && !wrong.empty(); ++i) {
                cairo_surface_t* screen = screens.Shown(i);
                int ox = 0, oy = 0;
                if (!screen || !FindOrigin(screen, &ox, &oy))
                    continue;
                // Each screen with the marker starts a list of its own, so mismatches on an
                // earlier one, such as a half-drawn form, do not count once a later one matches.
                wrong.clear();
                for (int32_t y = 0; y < kHigh; ++y)
                    for (int32_t x = 0; x < kWide; ++x) {
                        const uint32_t at = testsupport::PixelAt(screen, ox + kPictureBounds.left + x,
                                                                 oy + kPictureBounds.top + y) & 0xFFFFFF;
                        // The list of wrong positions stops growing at about 200 characters, which
                        // keeps the report short when the whole picture differs.
                        if (at != FixtureRgb(x, y) && wrong.size() < 200)
                            wrong += std::to_string(x) + "," + std::to_string(y) + " ";
                    }
                if (wrong.empty())
                    testsupport::ChildReport("saved shot", int64_t(cairo_surface_write_to_png(screen, shot.c_str()) ==
                                                                   CAIRO_STATUS_SUCCESS));
            }
            testsupport::ChildReport("wrong", wrong);
        },
        ProgramLayers());
    EXPECT_EQ(entered.Text("wrong"), "") << "the form object shows the stored picture's pixels";
    EXPECT_EQ(entered.Int("saved shot"), 1);
    EXPECT_TRUE(fs::exists(shot));
    // With this variable set, the shot is also copied to the folder it names. The error code
    // overload keeps a failed copy from throwing, and the result is not checked.
    if (const char* folder = std::getenv("SEVENQ_KEEP_SHOTS")) {
        std::error_code error;
        fs::copy_file(shot, fs::path(folder) / "library-picture.png", fs::copy_options::overwrite_existing, error);
    }
}

} // namespace
