// A new project method made the way a person makes it in the built 7q on an X server:
// File > New > Method... with the mouse, a name typed over the one "ProcType" proposes
// and Return, the editor window opening on the method, Control-Q. The next
// run (a new process) finds one record of the method in the method table, 44 bytes as
// made, its code stored, the method listed by the chooser of Design > Methods, and its
// Explorer item naming it with the icon of its attributes.
#include "tests/app/XProgram.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/MethodItems.h"
#include "design/explorer/ProjectMethods.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "host/DialogProvider.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

class NewMethodRoadTest : public DatabaseRunFixture {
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

TEST_F(NewMethodRoadTest, FileNewMethodMakesTheMethodThatTheChooserListsNextRun)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    // The demo made; its methods counted.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] { testsupport::ChildReport("methods", int64_t(ProjectMethodCount())); }, ProgramLayers());
    const int64_t methodsBefore = made.Int("methods");
    const std::string typed = "Road Method";
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    const auto titles = x.Titles();
    ASSERT_GE(titles.size(), 2u);
    // File (the second title, after the program's own menu) opens over the tool bar's
    // strip.
    const int fileX = (titles[1].first + titles[1].second) / 2;
    auto underFile = [&] { return xshots::ColumnPixels(x.Shot(), fileX, kTbMenuBarHeight + 2, kTbMenuBarHeight + 40); };
    const std::vector<uint32_t> closed = underFile();
    ASSERT_TRUE(run(at(fileX, 10) + " click 1"));
    ASSERT_TRUE(programrun::WaitFor([&] { return underFile() != closed; }, 60)) << "the File menu did not open";
    // Rows of 19 pixels, the first ("New", with its submenu) centred 8 below the bar;
    // the submenu's rows stand beside them, "Method..." the third.
    const int newY = kTbMenuBarHeight + 8, methodY = newY + 19 * 2;
    auto thirdRow = [&] {
        xshots::Shot shot = x.Shot();
        std::vector<uint32_t> row;
        for (int x0 = 0; x0 < shot.Width(); ++x0)
            row.push_back(shot.At(x0, methodY));
        return row;
    };
    const std::vector<uint32_t> before = thirdRow();
    ASSERT_TRUE(run(at(titles[1].first + 20, newY)));
    int subLeft = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        const std::vector<uint32_t> now = thirdRow();
        for (size_t x0 = size_t(titles[1].first + 40); x0 < now.size() && x0 < before.size(); ++x0)
            if (now[x0] != before[x0]) {
                subLeft = int(x0);
                return true;
            }
        return false;
    }, 60)) << "the New submenu did not open";
    ASSERT_TRUE(run(at(subLeft + 40, newY)));
    ASSERT_TRUE(run(at(subLeft + 40, methodY) + " click 1"));
    // "ProcType": its title band; its typed name accepted with Return.
    int bandTop = -1, bandLeft = -1;
    ASSERT_TRUE(methodeditorx::FindBand(x, bandTop, bandLeft)) << "the new method dialog did not open: " << program.Errors();
    // The typed name is selected: the typed one takes its place.
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'Road Method'"));
    ASSERT_TRUE(run("key --window " + window + " Return"));
    // The editor window in front shows the method editor's bar (its "Method" menu).
    ASSERT_TRUE(programrun::WaitFor([&] { return xshots::MenuTitles(window, x.Png()).size() == 9; }, 60))
        << "the editor window did not open: " << program.Errors();
    [[maybe_unused]] const bool sent = run("key --window " + window + " ctrl+q");
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();

    // The next run: one record of the method, as made, with its code; the chooser
    // lists it; its item names it.
    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            int32_t found = 0, index = -1;
            for (int32_t i = 0; i < ProjectMethodCount(); ++i) {
                uint8_t r[kMethodRecordBytes];
                ReadMethodRecord(i, r);
                if (std::string(reinterpret_cast<const char*>(r + 1), r[0]) == typed) {
                    ++found;
                    index = i;
                }
            }
            testsupport::ChildReport("found", int64_t(found));
            testsupport::ChildReport("count", int64_t(ProjectMethodCount()));
            uint8_t r[kMethodRecordBytes] = { 0 };
            ReadMethodRecord(index, r);
            int16_t number = 0;
            uint16_t attributes = 0;
            std::memcpy(&number, r + kMethodNumberAt, 2);
            std::memcpy(&attributes, r + kMethodAttributesAt, 2);
            bool zeros = true;
            for (int32_t b = 36; b < kMethodRecordBytes; ++b)
                zeros = zeros && (b == kMethodOwnerAt || b == kMethodOwnerAt + 1 || r[b] == 0);
            testsupport::ChildReport("attributes", int64_t(attributes));
            testsupport::ChildReport("rest zero", zeros);
            testsupport::ChildReport("stored", number != 0 && PseudoGetResourceSize("CC7Q"_os, number) > 0);
            DialogScript().Reset();
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
            ChooseMethodToEdit();
            const std::string listed = DialogScript().LastFormVariables().count("vMethods")
                                           ? DialogScript().LastFormVariables().at("vMethods")
                                           : std::string();
            testsupport::ChildReport("listed", listed.find(typed) != std::string::npos);
            // Chosen there, it opens; no second record comes of it.
            DialogScript().Push(DialogScriptStep::Form("method_chooser", { { "vName", typed } }, "bOK"));
            ChooseMethodToEdit();
            testsupport::ChildReport("opened", FindMethodEditor(number) != nullptr);
            testsupport::ChildReport("count after", int64_t(ProjectMethodCount()));
            CloseAllMethodEditors();
            Object7QMethod item(index, number);
            uint8_t name[256] = { 0 };
            item.GetName(name, false);
            testsupport::ChildReport("item", std::string(reinterpret_cast<const char*>(name + 1), name[0]) + "/" +
                                                 std::to_string(item.GetIconId()));
        },
        ProgramLayers());
    EXPECT_EQ(next.Int("found"), 1);
    EXPECT_EQ(next.Int("count"), methodsBefore + 1);
    EXPECT_EQ(next.Int("attributes"), kNewMethodAttributes);
    EXPECT_TRUE(next.Bool("rest zero"));
    EXPECT_TRUE(next.Bool("stored"));
    EXPECT_TRUE(next.Bool("listed"));
    EXPECT_TRUE(next.Bool("opened"));
    EXPECT_EQ(next.Int("count after"), methodsBefore + 1);
    EXPECT_EQ(next.Text("item"), typed + "/602");
}

} // namespace
