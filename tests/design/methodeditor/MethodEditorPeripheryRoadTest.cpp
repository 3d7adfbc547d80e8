// The method editor's periphery as a person meets it in the built 7q on an X server
// started here (SDL's X11 driver): three lines typed with their block indents, all
// selected and copied from the pane's context menu, are on the X clipboard with the
// indents as TABs (read by xclip, another X client); a word typed and Tab opens the
// type-ahead list below it, Down, Down and Return take its third row; saved, the tool bar's
// Properties button opens the properties dialog showing the method's name, and Return
// accepts it. The next run (a new process) reads the method's text and its flags back
// from the structure. Method > Replace... with a find text and its replacement typed
// and Return replaces the first match from the caret; saved, the next run reads it.
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodProperties.h"

#include "app/ProgramMain.h"
#include "language/code/MethodParser.h"
#include "language/services/InterpreterServices.h"
#include "tests/app/XProgram.h"
#include "tests/design/methodeditor/MethodEditorX.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using methodeditorx::FindBand;
using methodeditorx::kTitleBand;
using methodeditorx::OpenEditor;

// The type-ahead list's frame, as the shots read it.
constexpr uint32_t kTipsFrame = 0x606060;

std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

class MethodEditorPeripheryRoadTest : public DatabaseRunFixture {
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

// The top of a run of at least 200 pixels of the list's frame colour, -1 for none.
int TipsFrameTop(const xshots::Shot& shot)
{
    for (int y = 0; y < shot.Height(); ++y) {
        int run = 0;
        for (int x0 = 0; x0 < shot.Width(); ++x0) {
            run = (shot.At(x0, y) & 0xFFFFFF) == kTipsFrame ? run + 1 : 0;
            if (run >= 200)
                return y;
        }
    }
    return -1;
}

TEST_F(MethodEditorPeripheryRoadTest, CopiedLinesKeepTheirIndentsTheListCompletesAndThePropertiesOpen)
{
    // The demo made first: its start-up is done before the X run.
    testsupport::ChildOutcome made = RunInNewProcess([] {}, ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    newDatabase = false;
    if (xshots::Output("command -v xclip").empty())
        FAIL() << "xclip is missing (scripts/setup installs it)";

    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    OpenEditor(x, "Periphery");
    if (HasFatalFailure())
        return;
    int editorTop = -1, editorLeft = -1;
    ASSERT_TRUE(FindBand(x, editorTop, editorLeft));

    // Three lines, each one block deeper.
    const char* lines[] = { "If (True)", "If (False)", "vA:=1" };
    for (size_t i = 0; i < std::size(lines); ++i) {
        if (i > 0) {
            ASSERT_TRUE(run("key --window " + window + " Return"));
        }
        ASSERT_TRUE(run("type --window " + window + " --delay 30 '" + std::string(lines[i]) + "'"));
    }
    // From the end of the third line back to the start of the first.
    ASSERT_TRUE(run("key --window " + window + " --delay 60 shift+Up shift+Up shift+Home"));
    // The context menu's fifth item, Copy.
    const int menuX = editorLeft + 300, menuY = editorTop + 200;
    auto underMenu = [&] { return xshots::ColumnPixels(x.Shot(), menuX + 30, menuY + 4, menuY + 120); };
    std::vector<uint32_t> noMenu = underMenu();
    ASSERT_TRUE(run(at(menuX, menuY) + " click 3"));
    ASSERT_TRUE(programrun::WaitFor([&] { return underMenu() != noMenu; }, 60)) << "no context menu";
    ASSERT_TRUE(run("key --window " + window + " --delay 60 Down Down Down Down Down Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return underMenu() == noMenu; }, 60)) << "the context menu stayed";
    std::string copied;
    ASSERT_TRUE(programrun::WaitFor([&] {
        copied = xshots::Output("DISPLAY=" + x.DisplayName() + " xclip -o -selection clipboard 2>/dev/null");
        std::string lf;
        for (size_t i = 0; i < copied.size(); ++i)
            if (copied[i] == '\r')
                lf += '\n';
            else if (!(copied[i] == '\n' && i > 0 && copied[i - 1] == '\r'))
                lf += copied[i];
        while (!lf.empty() && lf.back() == '\n')
            lf.pop_back();
        copied = lf;
        return !copied.empty();
    }, 60)) << "nothing on the X clipboard";
    EXPECT_EQ(copied, "If (True)\n\tIf (False)\n\t\tvA:=1") << "each line's indent as TABs";

    // A new line: "CRe" and Tab open the list below the word; Down, Down and Return take
    // the third row.
    ASSERT_TRUE(run("key --window " + window + " --delay 60 End Return"));
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'CRe'"));
    ASSERT_EQ(TipsFrameTop(x.Shot()), -1);
    ASSERT_TRUE(run("key --window " + window + " Tab"));
    int tipsTop = -1;
    const bool listed = programrun::WaitFor([&] { return (tipsTop = TipsFrameTop(x.Shot())) >= 0; }, 60);
    ASSERT_TRUE(listed) << "no type-ahead list: " << program.Errors();
    {
        const fs::path shot = x.Sandbox() / "typeahead.png";
        fs::copy_file(x.Png(), shot, fs::copy_options::overwrite_existing);
        std::printf("type-ahead list shot: %s\n", shot.c_str());
    }
    EXPECT_GT(tipsTop, editorTop + 30) << "below the caret's line in the pane";
    ASSERT_TRUE(run("key --window " + window + " --delay 60 Down Down Return"));
    const bool closed = programrun::WaitFor([&] { return TipsFrameTop(x.Shot()) < 0; }, 60);
    ASSERT_TRUE(closed) << "the list stayed open";

    // Saved, the method has properties: the tool bar's second button opens them.
    ASSERT_TRUE(run("key --window " + window + " ctrl+s"));
    int barTop = -1, barLeft = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        constexpr uint32_t kBarFill = 0xECECEC;
        xshots::Shot shot = x.Shot();
        barTop = barLeft = -1;
        for (int y = editorTop; y < editorTop + 60 && barTop < 0; ++y)
            if ((shot.At(editorLeft + 2, y) & 0xFFFFFF) == kBarFill)
                barTop = y;
        for (int x0 = editorLeft; barTop >= 0 && x0 < editorLeft + 20 && barLeft < 0; ++x0)
            if ((shot.At(x0, barTop + 1) & 0xFFFFFF) == kBarFill)
                barLeft = x0;
        return barLeft >= 0;
    }, 60)) << "no tool bar at the editor's top";
    ASSERT_TRUE(run(at(barLeft + 46 + 20, barTop + 12) + " click 1"));
    // The dialog's title band below the editor's.
    int dialogTop = -1, dialogLeft = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        dialogTop = dialogLeft = -1;
        const int cx = shot.Width() / 2;
        for (int y = editorTop + 40; y < shot.Height() && dialogTop < 0; ++y)
            if ((shot.At(cx, y) & 0xFFFFFF) == kTitleBand && (shot.At(cx, y + 2) & 0xFFFFFF) == kTitleBand)
                dialogTop = y;
        // The band's left end (its title's letters lie about the middle).
        for (int x0 = 0; dialogTop >= 0 && x0 < cx && dialogLeft < 0; ++x0)
            if ((shot.At(x0, dialogTop + 2) & 0xFFFFFF) == kTitleBand)
                dialogLeft = x0;
        return dialogTop >= 0 && dialogLeft > 0;
    }, 60)) << "the properties dialog did not open: " << program.Errors();
    {
        const fs::path shot = x.Sandbox() / "properties.png";
        fs::copy_file(x.Png(), shot, fs::copy_options::overwrite_existing);
        std::printf("properties dialog shot: %s\n", shot.c_str());
    }
    // The dialog shows the method's name in "vName101" (the form's 14, 124): dark text
    // pixels there. Return presses OK.
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        int dark = 0;
        for (int y = dialogTop + 20 + 14; y < dialogTop + 20 + 34; ++y)
            for (int x0 = dialogLeft + 124; x0 < dialogLeft + 300; ++x0)
                dark += (shot.At(x0, y) & 0xFFFFFF) == 0;
        return dark > 20;
    }, 60)) << "no name in the dialog";
    ASSERT_TRUE(run("key --window " + window + " --delay 100 Return"));
    const int bandX = x.Shot().Width() / 2;
    ASSERT_TRUE(programrun::WaitFor([&] { return (x.Shot().At(bandX, dialogTop + 2) & 0xFFFFFF) != kTitleBand; }, 60))
        << "the dialog stayed open";
    ASSERT_TRUE(run(at(editorLeft + 6, editorTop + 6) + " click 1"));
    EXPECT_TRUE(programrun::WaitFor([&] { return xshots::MenuTitles(window, x.Png()).size() == 8; }, 60))
        << "the close box did not close the editor";
    EXPECT_EQ(x.Quit(), 0) << program.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            int32_t methods = 0;
            int16_t id = 0;
            uint16_t flags = 0;
            if (Handle records = gInterpreterServices.MethodRecords(&methods))
                for (int32_t i = 0; i < methods; ++i) {
                    const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + 44 * i;
                    if (std::string(reinterpret_cast<const char*>(r + 1), r[0]) == "Periphery") {
                        std::memcpy(&id, r + 32, 2);
                        std::memcpy(&flags, r + 34, 2);
                    }
                }
            testsupport::ChildReport("flags", int64_t(flags));
            ME_Document doc;
            testsupport::ChildReport("loaded", id != 0 && doc.LoadMethod(id));
            testsupport::ChildReport("text", Plain(doc.Text()));
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("loaded"));
    EXPECT_EQ(next.Text("text").rfind("If (True)|If (False)|vA:=1|CREATE EMPTY SET", 0), 0u) << next.Text("text");
    EXPECT_EQ(next.Int("flags") & kMethodNotForActions, kMethodNotForActions)
        << "a new method is not offered to action URLs, and the dialog accepted as shown keeps it so";
}

TEST_F(MethodEditorPeripheryRoadTest, ReplaceThroughItsDialogChangesTheMethodThatTheNextRunReads)
{
    testsupport::ChildOutcome made = RunInNewProcess([] {}, ProgramLayers());
    ASSERT_TRUE(made.Bool("ran"));
    newDatabase = false;
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    ASSERT_TRUE(x.Start({ "--demo", structure }, 8)) << "no window with the design bar came: " << x.Errors();
    const std::string window = x.Window();
    programrun::Program& program = x.Process();
    auto run = [&](const std::string& command) { return std::system(("xdotool " + command).c_str()) == 0; };
    auto at = [&](int x0, int y0) {
        return "mousemove --window " + window + " " + std::to_string(x0) + " " + std::to_string(y0);
    };
    OpenEditor(x, "Replaced");
    if (HasFatalFailure())
        return;
    int editorTop = -1, editorLeft = -1;
    ASSERT_TRUE(FindBand(x, editorTop, editorLeft));
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'vA:=1'"));
    ASSERT_TRUE(run("key --window " + window + " Return"));
    ASSERT_TRUE(run("type --window " + window + " --delay 30 'vB:=vA'"));
    // The caret to the method's start, then Method > Replace... (the fifth item the keys
    // reach: separators are passed over).
    ASSERT_TRUE(run("key --window " + window + " --delay 60 Up Home"));
    ASSERT_TRUE(x.ReadTitles(9));
    ASSERT_TRUE(x.ChooseFromMenu(6, "--delay 60 Down Down Down Down Down Return"));
    // The dialog's title band below the editor's.
    int dialogTop = -1;
    ASSERT_TRUE(programrun::WaitFor([&] {
        xshots::Shot shot = x.Shot();
        dialogTop = -1;
        const int cx = shot.Width() / 2;
        for (int y = editorTop + 40; y < shot.Height() && dialogTop < 0; ++y)
            if ((shot.At(cx - 150, y) & 0xFFFFFF) == kTitleBand && (shot.At(cx - 150, y + 2) & 0xFFFFFF) == kTitleBand)
                dialogTop = y;
        return dialogTop >= 0;
    }, 60)) << "the replace dialog did not open: " << program.Errors();
    // The find text, Tab, the replacement, Return: the next match from the caret.
    ASSERT_TRUE(run("type --window " + window + " --delay 60 'vA'"));
    ASSERT_TRUE(run("key --window " + window + " --delay 60 Tab"));
    ASSERT_TRUE(run("type --window " + window + " --delay 60 'vQ'"));
    ASSERT_TRUE(run("key --window " + window + " --delay 100 Return"));
    const int bandX = x.Shot().Width() / 2 - 150;
    ASSERT_TRUE(programrun::WaitFor([&] { return (x.Shot().At(bandX, dialogTop + 2) & 0xFFFFFF) != kTitleBand; }, 60))
        << "the dialog stayed open";
    ASSERT_TRUE(run("key --window " + window + " ctrl+s"));
    ASSERT_TRUE(run(at(editorLeft + 6, editorTop + 6) + " click 1"));
    EXPECT_TRUE(programrun::WaitFor([&] { return xshots::MenuTitles(window, x.Png()).size() == 8; }, 60))
        << "the close box did not close the editor";
    EXPECT_EQ(x.Quit(), 0) << program.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            int32_t methods = 0;
            int16_t id = 0;
            if (Handle records = gInterpreterServices.MethodRecords(&methods))
                for (int32_t i = 0; i < methods; ++i) {
                    const uint8_t* r = reinterpret_cast<const uint8_t*>(*records) + 44 * i;
                    if (std::string(reinterpret_cast<const char*>(r + 1), r[0]) == "Replaced")
                        std::memcpy(&id, r + 32, 2);
                }
            ME_Document doc;
            testsupport::ChildReport("loaded", id != 0 && doc.LoadMethod(id));
            testsupport::ChildReport("text", Plain(doc.Text()));
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("loaded"));
    EXPECT_EQ(next.Text("text"), "vQ:=1|vB:=vA") << "the first match from the caret replaced";
}

} // namespace
