// A subform in the form editor shows a picture of its table's list form: in the
// demo's structure a subform of the first table's first form draws that form's
// objects inside its bounds, and nothing but its frame for a form the table lacks.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/SubformObject.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/graphics/VOffscreenPainter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

class SubformPreviewTest : public DatabaseRunFixture {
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

TEST_F(SubformPreviewTest, ASubformDrawsItsListFormsPictureInsideItsBounds)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            const DatabaseContext& c = TheDatabaseContext();
            if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
                return;
            const uint8_t* entry = FormListEntry(c.formLists[0], 1);
            uint8_t name[32] = { 0 };
            name[0] = std::min<uint8_t>(entry[0], 31);
            std::memcpy(name + 1, entry + 1, name[0]);
            // Ink inside the subform but off its frame, and outside it.
            auto drawn = [](SubFormObject& s, int* inside, int* outside) {
                VOffscreenPainter p(400, 300, 32);
                p.SetFillRGB(255, 255, 255);
                p.PaintRect(0, 0, 400, 300);
                s.Draw(p, 0, 0);
                *inside = *outside = 0;
                for (int y = 0; y < 300; ++y)
                    for (int x = 0; x < 400; ++x) {
                        const bool in = x > 10 && x < 309 && y > 10 && y < 209;
                        const bool edge = !in && x >= 10 && x <= 309 && y >= 10 && y <= 209;
                        if (p.GetPixel(x, y) == gdi::RGB(255, 255, 255) || edge)
                            continue;
                        ++(in ? *inside : *outside);
                    }
            };
            SubFormObject s(nullptr);
            s.fTable = -1;
            s.SetListFormName(name);
            s.fBounds = TbRect { 10, 10, 210, 310 };
            int inside = 0, outside = 0;
            drawn(s, &inside, &outside);
            testsupport::ChildReport("inside", int64_t(inside));
            testsupport::ChildReport("outside", int64_t(outside));
            SubFormObject none(nullptr);
            none.fTable = -1;
            const uint8_t missing[] = "\011No Such 1";
            none.SetListFormName(missing);
            none.fBounds = s.fBounds;
            drawn(none, &inside, &outside);
            testsupport::ChildReport("none", int64_t(inside));
            // A subtable field's subform finds its form in the list of the edited
            // form's table; without an editor there is no such table.
            LayoutEditor editor;
            editor.SetTable(1);
            SubFormObject subtable(&editor);
            subtable.fTable = 2;
            subtable.SetListFormName(name);
            subtable.fBounds = s.fBounds;
            drawn(subtable, &inside, &outside);
            testsupport::ChildReport("subtable", int64_t(inside));
            int16_t width = 0, height = 0, expectedWidth = 0;
            subtable.GetNaturalSize(&width, &height);
            s.GetNaturalSize(&expectedWidth, &height);
            testsupport::ChildReport("natural width", int64_t(width));
            testsupport::ChildReport("related width", int64_t(expectedWidth));
            SubFormObject alone(nullptr);
            alone.fTable = 2;
            alone.SetListFormName(name);
            alone.fBounds = s.fBounds;
            drawn(alone, &inside, &outside);
            testsupport::ChildReport("alone", int64_t(inside));
        },
        ProgramLayers());
    EXPECT_GT(run.Int("inside"), 50) << "the list form's objects inside the subform";
    EXPECT_EQ(run.Int("outside"), 0) << "clipped to the subform";
    EXPECT_EQ(run.Int("none"), 0) << "a form the table lacks: the frame alone";
    EXPECT_GT(run.Int("subtable"), 50) << "a subtable's list form is one of the form's table";
    EXPECT_EQ(run.Int("natural width"), run.Int("related width")) << "its natural width is that form's";
    EXPECT_EQ(run.Int("alone"), 0);
}

} // namespace
