// The Explorer the way a designer meets it in the built 7q on an X server with the demo
// database: Control-E opens it on its forms page where it last stood, a click on a
// form's line selects it and the Delete key moves it into the trash (the line goes
// from the screen). The next process
// finds the form renamed for the trash and listed on the trash page.
#include "tests/app/XProgram.h"
#include "tests/app/XWindowShots.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/formwizard/WizardForms.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/runtime/FormRef.h"
#include "forms/windows/ItemViews.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

class ExplorerTrashXProgramTest : public DatabaseRunFixture {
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

constexpr int16_t kTop = 120, kLeft = 60;

TEST_F(ExplorerTrashXProgramTest, ControlEOpensTheExplorerAndDeleteTrashesTheClickedForm)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    // A form of the first table added; where its line stands on the forms page; the
    // Explorer's place stored for the next open.
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            Handle list = TableFormList(0);
            int16_t sourceId = 0;
            if (!list || FormListCount(list) < 1)
                return;
            std::memcpy(&sourceId, FormListEntry(list, 1) + kFormEntryIdOffset, 2);
            Handle source = PseudoGet1Resource("FO7Q"_os, sourceId);
            Handle copy = TbHandleNew(TbHandleGetSize(source));
            std::memcpy(*copy, *source, size_t(TbHandleGetSize(source)));
            uint8_t entry[kFormListEntrySize] = { 6, '0', 'E', 'x', 't', 'r', 'a' };
            int16_t position = 0;
            testsupport::ChildReport("added", AddFormToTable(1, entry, copy, &position));
            SetGroupMgr(std::make_unique<GroupMgr>());
            TheGroupMgr()->Build(true);
            OpenExplorerWindow(kExplorerFormsPage);
            ExplorerDialog* e = TheExplorer();
            if (!e)
                return;
            auto* view = dynamic_cast<AItemListView*>(e->PageList(kExplorerFormsPage));
            ListContext* ctx = view ? view->List() : nullptr;
            for (int16_t line = 1; ctx && line <= ctx->lineCount; ++line) {
                Str255 text {};
                GetListItemText(view->GetListItem(line), text);
                const std::string shown(reinterpret_cast<const char*>(text + 1), text[0]);
                TbRect r {};
                if (shown.find("]0Extra") != std::string::npos && GetListLineRect(ctx, line, &r, nullptr)) {
                    testsupport::ChildReport("line", shown);
                    testsupport::ChildReport("y", int64_t((r.top + r.bottom) / 2));
                    testsupport::ChildReport("x", int64_t(r.left + 20));
                    testsupport::ChildReport("visible", line <= ctx->visibleLines);
                }
            }
            const TbRect& b = e->Window()->bounds;
            const int16_t h = int16_t(b.bottom - b.top), w = int16_t(b.right - b.left);
            CloseExplorerWindow();
            ExplorerPrefs prefs = LoadExplorerPrefs(ExplorerPrefs {});
            prefs.window = TbRect { kTop, kLeft, int16_t(kTop + h), int16_t(kLeft + w) };
            prefs.expanded = prefs.window;
            prefs.page = kExplorerFormsPage;
            prefs.mode = 2;
            testsupport::ChildReport("stored", SaveExplorerPrefs(prefs));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("added"));
    ASSERT_TRUE(made.Bool("stored"));
    ASSERT_TRUE(made.Bool("visible")) << "the form's line is on the page without scrolling";
    const std::string line = made.Text("line");
    const int lineX = kLeft + int(made.Int("x")), lineY = kTop + int(made.Int("y"));
    newDatabase = false;

    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    auto band = [&] {
        const xshots::Shot shot = x.Shot();
        std::vector<uint32_t> row;
        for (int h = lineX - 10; h < lineX + 150 && h < shot.Width(); ++h)
            for (int v = lineY - 4; v <= lineY + 4; ++v)
                row.push_back(shot.At(h, v));
        return row;
    };
    const std::vector<uint32_t> desk = band();
    ASSERT_TRUE(x.Keys("ctrl+e"));
    std::vector<uint32_t> shown;
    ASSERT_TRUE(programrun::WaitFor([&] { return (shown = band()) != desk; }, 60))
        << "the Explorer did not open over the line's place: " << x.Errors();
    // The page drawn whole: the band stops changing.
    ASSERT_TRUE(programrun::WaitFor([&] {
        const std::vector<uint32_t> now = band();
        const bool same = now == shown;
        shown = now;
        return same;
    }, 60));
    // The line clicked (it may be selected already) and Delete pressed: another form's
    // line takes its place.
    ASSERT_TRUE(x.Click(lineX, lineY));
    ASSERT_TRUE(x.Keys("Delete"));
    EXPECT_TRUE(programrun::WaitFor([&] { return band() != shown; }, 60)) << "the line stayed";
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            std::string trash;
            for (const ExplorerLine& l : ExplorerPageLines(kExplorerTrashPage))
                trash += l.text + ";";
            testsupport::ChildReport("trash", trash);
        },
        ProgramLayers());
    const std::string trashed = line.substr(0, line.find(']') + 1) + "(0Extra);";
    EXPECT_NE(next.Text("trash").find(trashed), std::string::npos) << next.Text("trash") << " / " << line;
}

} // namespace
