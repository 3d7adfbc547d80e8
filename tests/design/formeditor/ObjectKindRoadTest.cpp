// The object type chosen the way a person chooses it in the built 7q on an X server:
// the demo's first form opened through Design > Forms, a static text clicked, Form >
// Object Properties; "ty" finds the Type row, the right arrow enters it, the down arrow
// opens its list of kinds, "Gr" picks Group box and Return makes the text a group box
// in its place, drawn as one; Ctrl+S saves, and a new
// process reads the form with a group box of the text's name and bounds.
#include "design/formeditor/FormEditorWindow.h"
#include "design/formeditor/PropsDialog.h"

#include "tests/app/XProgram.h"
#include "tests/design/formeditor/FormEditorX.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/ProgramForms.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

constexpr uint32_t kAreaWhite = 0xFFFFFF;

class ObjectKindRoadTest : public DatabaseRunFixture {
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

// The objects of the first page of the demo's first form: names joined by '|', their
// kinds and bounds, as a process of the program reads them.
void ReportFirstForm()
{
    const DatabaseContext& c = TheDatabaseContext();
    if (c.formLists.empty() || FormListCount(c.formLists[0]) < 1)
        return;
    int16_t id;
    std::memcpy(&id, FormListEntry(c.formLists[0], 1) + kFormEntryIdOffset, 2);
    LayoutEditor e(id, 0, -1);
    e.SetTable(1);
    e.LoadForm();
    std::vector<int32_t> bounds, kinds;
    std::string names;
    for (LayoutObject* o = e.GetPageFirstObject(1); o; o = o->GetNext()) {
        bounds.insert(bounds.end(), { o->fBounds.top, o->fBounds.left, o->fBounds.bottom, o->fBounds.right });
        kinds.push_back(o->GetClassKind());
        uint8_t name[32];
        o->GetName(name);
        names += std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "|";
    }
    testsupport::ChildReport("bounds", bounds);
    testsupport::ChildReport("kinds", kinds);
    testsupport::ChildReport("names", names);
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find('|', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    return out;
}

uint32_t Rgb(int16_t systemColor)
{
    const RGBColor c = TbSystemColorGet(systemColor);
    return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

TEST_F(ObjectKindRoadTest, AStaticTextTypedIntoAGroupBoxInThePropertyWindowIsSavedAsOne)
{
    xprogram::XProgram x("1024x768x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            ProgramForm editorForm;
            if (ReadProgramForm(kFormEditorForm, &editorForm))
                if (const ProgramFormObject* area = editorForm.Find(kEditorAreaName))
                    testsupport::ChildReport("area", std::vector<int32_t> { area->rect.top, area->rect.left });
            ReportFirstForm();
        },
        ProgramLayers());
    const std::vector<int32_t> area = made.Ints("area");
    ASSERT_EQ(area.size(), 2u);
    const std::vector<int32_t> bounds = made.Ints("bounds"), kinds = made.Ints("kinds");
    const std::vector<std::string> names = Split(made.Text("names"));
    ASSERT_EQ(names.size() * 4, bounds.size());
    ASSERT_EQ(names.size(), kinds.size());
    newDatabase = false;

    // A static text clear of the property window's side and of other objects.
    int chosen = -1;
    for (size_t i = 0; i < names.size() && chosen < 0; ++i) {
        const int top = bounds[4 * i], left = bounds[4 * i + 1], bottom = bounds[4 * i + 2], right = bounds[4 * i + 3];
        if (kinds[i] != 7 || names[i].empty() || bottom - top < 8 || right - left < 20 || top < 8 || left < 8
            || right > 420 || bottom > 366 - 80)
            continue;
        bool covered = false;
        for (size_t j = 0; j < names.size(); ++j)
            covered = covered
                      || (j != i && bounds[4 * j] <= bottom + 4 && top - 4 <= bounds[4 * j + 2]
                          && bounds[4 * j + 1] <= right + 4 && left - 4 <= bounds[4 * j + 3]);
        if (!covered)
            chosen = int(i);
    }
    ASSERT_GE(chosen, 0) << "no static text of the demo's form stands clear: " << made.Text("names");
    const int top = bounds[4 * chosen], left = bounds[4 * chosen + 1], bottom = bounds[4 * chosen + 2],
              right = bounds[4 * chosen + 3];

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    auto under = [&](int titleX) { return xshots::ColumnPixels(x.Shot(), titleX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 440); };
    int editorTop = -1, editorLeft = -1;
    ASSERT_NO_FATAL_FAILURE(formeditorx::OpenFirstForm(x, editorTop, editorLeft));
    const int originX = editorLeft + area[1] + 20, originY = editorTop + 20 + area[0] + 20;

    // The text clicked: its knob shows at the corner.
    ASSERT_TRUE(run(at(originX + (left + right) / 2, originY + (top + bottom) / 2) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] {
        const xshots::Shot shot(window, x.Png());
        return (shot.At(originX + right + 3, originY + top - 3) & 0xFFFFFF) != kAreaWhite;
    }, 60)) << "no knob at the clicked text's corner: " << program.Errors();

    // Form > Object Properties.
    const std::vector<std::pair<int, int>> bar = xshots::MenuTitles(window, x.Png());
    ASSERT_EQ(bar.size(), 10u);
    const int formX = (bar[6].first + bar[6].second) / 2;
    const std::vector<uint32_t> formClosed = under(formX);
    ASSERT_TRUE(run(at(formX, 10) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return under(formX) != formClosed; }, 60)) << "the Form menu did not open";
    ASSERT_TRUE(run(at(bar[6].first + 20, kTbMenuBarHeight + 8 + 19) + " click 1"));
    const uint32_t sectionColor = Rgb(18);
    ASSERT_TRUE(programrun::WaitFor([&] {
        const xshots::Shot shot(window, x.Png());
        int rows = 0;
        for (int y = 0; y < shot.Height(); ++y)
            rows += (shot.At(shot.Width() - 60, y) & 0xFFFFFF) == sectionColor;
        return rows > 10;
    }, 60)) << "no property window with its sections: " << program.Errors();

    // The Type row found by its first letters, entered, its list opened, the kind
    // picked by its first letters and Return.
    const xshots::Shot beforeType(window, x.Png());
    ASSERT_TRUE(run("type --window " + window + " --delay 100 ty"));
    ASSERT_TRUE(run("key --window " + window + " --delay 100 Right"));
    ASSERT_TRUE(run("key --window " + window + " --delay 100 Down"));
    ASSERT_TRUE(run("type --window " + window + " --delay 100 Gr"));
    ASSERT_TRUE(run("key --window " + window + " --delay 100 Return"));
    // The area redraws the object as a group box: its frame's left edge below the
    // text's top, where the text had none.
    auto framed = [&](const xshots::Shot& shot) {
        int ink = 0;
        for (int v = top + 2; v < bottom - 1; ++v)
            for (int dx = -1; dx <= 1; ++dx)
                ink += (shot.At(originX + left + dx, originY + v) & 0xFFFFFF) != kAreaWhite;
        return ink;
    };
    const int inkBefore = framed(beforeType);
    ASSERT_TRUE(programrun::WaitFor([&] { return framed(x.Shot()) > inkBefore; }, 60))
        << "the text was not drawn again as a group box: " << program.Errors();

    ASSERT_TRUE(run("key --window " + window + " --delay 100 ctrl+s"));
    [[maybe_unused]] const bool sent = run("key --window " + window + " --delay 100 ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    testsupport::ChildOutcome next = RunInNewProcess([] { ReportFirstForm(); }, ProgramLayers());
    const std::vector<int32_t> after = next.Ints("bounds"), afterKinds = next.Ints("kinds");
    const std::vector<std::string> afterNames = Split(next.Text("names"));
    ASSERT_EQ(afterNames, names) << "the same objects in the same order";
    ASSERT_EQ(afterKinds.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(afterKinds[i], int(i) == chosen ? 8 : kinds[i]) << names[i];
    EXPECT_EQ(std::vector<int32_t>(after.begin() + 4 * chosen, after.begin() + 4 * chosen + 2),
              std::vector<int32_t>(bounds.begin() + 4 * chosen, bounds.begin() + 4 * chosen + 2))
        << "the group box stands where the text stood";
}

} // namespace
