// A subform in the form editor shows a picture of its table's list form: in the
// demo's structure a subform of the first table's first form draws that form's
// objects inside its bounds, and nothing but its frame for a form the table lacks.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/formeditor/FormResource.h"
#include "design/formeditor/PropertyChoices.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/SubformObject.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "forms/runtime/FormRef.h"
#include "framework/graphics/VOffscreenPainter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// T (F, Lines: a subtable), Items (Order, related to T's F) and Other (Code), made in
// the structure file the program opens.
class SubformTablesTest : public DatabaseRunFixture {
protected:
    void MakeOrders()
    {
        MakeStructure();
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        auto name = [](const char* s) {
            std::vector<uint8_t> p { uint8_t(std::strlen(s)) };
            p.insert(p.end(), s, s + std::strlen(s));
            return p;
        };
        int16_t n = 0;
        ASSERT_EQ(0, CreateField(ref, 1, 0, name("Lines").data(), kFieldSubtable, 0, 0, &n));
        ASSERT_EQ(2, n);
        ASSERT_EQ(0, CreateTable(ref, name("Items").data(), false, true, 200, 10, &n));
        ASSERT_EQ(2, n);
        ASSERT_EQ(0, CreateField(ref, 2, 0, name("Order").data(), kFieldLongValue, 0, 0, &n));
        ASSERT_EQ(0, CreateRelation(ref, 2, 1, 1, 1));
        ASSERT_EQ(0, CreateTable(ref, name("Other").data(), false, true, 400, 10, &n));
        ASSERT_EQ(0, CreateField(ref, 3, 0, name("Code").data(), kFieldLongValue, 0, 0, &n));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// The Table row of a subform lists the tables it can show, as the property list shows
// them: the form's table's subtable fields first, then the tables related to it. The
// one chosen by its place and name becomes the subform's table, whose name reads back
// as the name chosen; a place and a name that do not agree, or a place past the list,
// change nothing.
TEST_F(SubformTablesTest, TheTableChosenAmongTheFormsTablesIsTheSubformsTable)
{
    MakeOrders();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            LayoutEditor editor;
            editor.SetTable(1);
            ChoiceNames names;
            if (!GetFormPropertyChoices(editor, nullptr, 340, &names))
                return;
            std::string chosen;
            bool agree = true;
            for (size_t i = 0; i < names.size(); ++i) {
                SubFormObject sub(&editor);
                sub.fTable = 0;
                LayoutPropertyValue v;
                v.number = int32_t(i + 1);
                v.text = names[i];
                bool refresh = false, redraw = false;
                if (!sub.SetProperty(340, v, &refresh, &redraw))
                    agree = false;
                LayoutPropertyValue back;
                sub.GetProperty(340, &back);
                agree = agree && back.text == names[i];
                chosen += std::to_string(sub.fTable) + " ";
            }
            testsupport::ChildReport("agree", agree);
            testsupport::ChildReport("chosen", chosen);
            SubFormObject sub(&editor);
            sub.fTable = 0;
            LayoutPropertyValue wrong;
            wrong.number = 1;
            wrong.text = u"No such table";
            bool refresh = false, redraw = false;
            testsupport::ChildReport("wrong name", sub.SetProperty(340, wrong, &refresh, &redraw));
            wrong.number = int32_t(names.size()) + 1;
            wrong.text = names.empty() ? u"x" : names[0];
            testsupport::ChildReport("past the list", sub.SetProperty(340, wrong, &refresh, &redraw));
            testsupport::ChildReport("table after", int64_t(sub.fTable));
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("agree")) << "each choice reads back by the name the row shows";
    EXPECT_EQ(run.Text("chosen"), "2 -2 ") << "T's subtable field, then Items; not Other";
    EXPECT_FALSE(run.Bool("wrong name"));
    EXPECT_FALSE(run.Bool("past the list"));
    EXPECT_EQ(run.Int("table after"), 0) << "nothing changed";
}

} // namespace
