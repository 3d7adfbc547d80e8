// The spelling dialog over the real hunspell and Debian's en_US dictionary, opened
// from a framed edit's right-click menu in a real window and driven by scripted input
// through the layer's event queue: the misspelt words it shows with their suggestions,
// Change (with a suggestion picked in the list, or typed), Ignore, Ignore All, Add (the
// word in the user dictionary, known to the next run in a new process), Escape, and the
// edit's own menu commands.
#include "framework/core/VFramework.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VSystem.h"
#include "framework/core/VText.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/views/HunspellSpeller.h"
#include "framework/views/VFrameTextEdit.h"
#include "framework/views/VSpellChecker.h"
#include "framework/views/VSpellingDialog.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VScrap.h"
#include "framework/windows/VWindow.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The text of a framed edit as the checker's client sees it, for the next run.
class TextClient : public VNLSAPISpellCheckerCom {
public:
    explicit TextClient(std::u16string text) : fText(std::move(text)) { }
    bool ReplaceRange(const std::u16string&, int32_t, int32_t) override { return true; }
    bool SelectRange(int32_t, int32_t) override { return true; }
    void GetCheckRange(int32_t* start, int32_t* end) override
    {
        *start = 0;
        *end = int32_t(fText.size());
    }
    int32_t GetTextChunk(int32_t start, int32_t end, std::u16string& chunk) override
    {
        chunk = fText.substr(size_t(start), size_t(end - start));
        return int32_t(chunk.size());
    }
    void BeginCheck() override { }
    void EndCheck() override { }
    void MarkMisspelled(int32_t start, int32_t end) override
    {
        marked.push_back(fText.substr(size_t(start), size_t(end - start)));
    }
    std::vector<std::u16string> marked;

private:
    std::u16string fText;
};

using Step = std::function<void(VNLSAPISpellingDialog&)>;

class SpellingDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        world_.Make();
        TbScrapClear();
        if (gClipScrap == nullptr) {
            scrap_ = std::make_unique<VClipScrap>();
            gClipScrap = scrap_.get();
        }
        const std::string resources = (testsupport::ShareDir() / "Framework.RSR").string();
        file_ = TbResFileOpenByName(resources, kTbResPermRead);
        ASSERT_NE(kTbResNoFile, file_) << resources;
        window = std::make_unique<VWindow>(static_cast<VObject*>(nullptr), 5, false, false, false);
        window->SetPosition(20, 40, 0);
        window->SetSize(400, 200, 0);
        window->SetShown(true);
        edit = new VFrameTextEdit(window.get(), 0x40000 | 0x20000 | 0x1, VRect(5, 5, 360, 60));
        // The dictionaries folder: Debian's en_US pair.
        ASSERT_TRUE(fs::exists("/usr/share/hunspell/en_US.dic")) << "hunspell-en-us (scripts/setup)";
        fs::create_directories(dir / "hunspell");
        fs::create_directories(dir / "user");
        for (const char* ext : { ".aff", ".dic" })
            fs::create_symlink(std::string("/usr/share/hunspell/en_US") + ext, dir / "hunspell" / (std::string("en_US") + ext));
        SetSpellerQuery(nullptr);
        VNLSAPISpellChecker::SetDialogRunner(nullptr);
        ASSERT_TRUE(LoadSpeller(HunspellEntryPoints(), (dir / "hunspell").string(), (dir / "user").string(), 1033));
        Speller().tried = true;
        VNLSAPISpellingDialog::SetIdleHook([this](VNLSAPISpellingDialog& d) { Round(d); });
    }
    void TearDown() override
    {
        VNLSAPISpellingDialog::SetIdleHook(nullptr);
        mouse_.reset();
        TbMenuPopUpScriptClear();
        UnloadSpeller();
        Speller().tried = false;
        window.reset();
        if (file_ != kTbResNoFile)
            TbResFileClose(file_);
        if (scrap_) {
            gClipScrap = nullptr;
            scrap_.reset();
        }
        TbScrapClear();
        world_.End();
    }

    // Each round of the open dialog with nothing queued takes the next step; with none
    // left the dialog gets nothing more and closes.
    void Round(VNLSAPISpellingDialog& d)
    {
        ++rounds;
        shownWords.push_back(d.GetText("vWrongWord"));
        if (steps.empty())
            return;
        Step s = std::move(steps.front());
        steps.pop_front();
        s(d);
    }
    // A press and release on an object of the dialog at (x, y) of the object, posted
    // to the layer's queue; the pointer stays there while the button tracks it.
    void PostClick(VFrame* f, int32_t x, int32_t y, uint32_t when = 0)
    {
        ASSERT_NE(nullptr, f);
        int32_t sx, sy;
        f->GetScreenOrigin(&sx, &sy);
        mouse_.reset(); // one scripted mouse at a time
        mouse_ = std::make_unique<ScriptedMouse>();
        mouse_->Press(sx + x, sy + y);
        mouse_->Hold(sx + x, sy + y, 1);
        TbEventRecord r {};
        r.what = kEventMouseDown;
        r.where = TbPoint { int16_t(sy + y), int16_t(sx + x) };
        r.when = when;
        TbEventPostRecord(r);
    }
    void PostButton(VNLSAPISpellingDialog& d, const char* name) { PostClick(d.GetObject(name), 10, 8); }
    void PostKey(uint8_t c)
    {
        TbEventRecord r {};
        r.what = kEventKeyDown;
        r.message = c;
        TbEventPostRecord(r);
    }
    void SetText(const char16_t* t)
    {
        VText v;
        v.FromUniCString(t);
        edit->SetText(v, false);
    }
    // The edit's right-click menu with its item chosen.
    void RightClickChoosing(int16_t item)
    {
        TbMenuPopUpScriptItem(item);
        int32_t ox, oy;
        edit->GetWindowOrigin(&ox, &oy);
        VClic click(ox + 10, oy + 10, 0, false, true, false, false, false, 1, 0);
        EXPECT_TRUE(window->DispatchClick(click));
    }

    ViewWorld world_;
    int16_t file_ = kTbResNoFile;
    testsupport::TempDir dir;
    std::unique_ptr<VWindow> window;
    VFrameTextEdit* edit = nullptr;
    std::deque<Step> steps;
    std::vector<std::u16string> shownWords;
    int rounds = 0;
    std::unique_ptr<ScriptedMouse> mouse_;
    std::unique_ptr<VClipScrap> scrap_;
};

} // namespace

TEST_F(SpellingDialogTest, TheEditsMenuOpensTheDialogWhoseButtonsChangeIgnoreAndAddTheWords)
{
    SetText(u"The quik brwn fox met Sevquor.");
    std::vector<std::u16string> firstList;
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        EXPECT_EQ(u"quik", d.GetText("vWrongWord"));
        // The word is drawn on the dialog's port: dark pixels inside its box's frame.
        VFrame* shown = d.GetObject("vWrongWord");
        ASSERT_NE(nullptr, shown);
        int32_t ox, oy;
        shown->GetWindowOrigin(&ox, &oy);
        cairo_surface_t* port = d.GetWindow()->GetToolboxWindow()->port.surface;
        cairo_surface_flush(port);
        int ink = 0;
        for (int y = 3; y < shown->GetHeight() - 3; ++y)
            for (int x = 3; x < shown->GetWidth() - 3; ++x) {
                const uint32_t p = testsupport::PixelAt(port, ox + x, oy + y);
                ink += (p >> 16 & 0xFF) < 0x60 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
            }
        EXPECT_GT(ink, 10);
        firstList = d.GetList();
        ASSERT_FALSE(firstList.empty());
        EXPECT_EQ(firstList.front(), d.GetText("vCorrectWord"));
        EXPECT_EQ(1, d.GetSelectedElement());
        // A click on the row of "quick" makes it the correct word.
        const auto at = std::find(firstList.begin(), firstList.end(), u"quick");
        ASSERT_NE(firstList.end(), at);
        const int32_t row = int32_t(at - firstList.begin());
        PostClick(d.GetObject("ListSuggestions"), 20, row * 14 + 6);
    });
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        EXPECT_EQ(u"quick", d.GetText("vCorrectWord"));
        PostButton(d, "butChange");
    });
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        EXPECT_EQ(u"brwn", d.GetText("vWrongWord"));
        EXPECT_EQ(u"The quick brwn fox met Sevquor.", edit->GetWholeText()) << "changed at once";
        PostButton(d, "butIgnore");
    });
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        EXPECT_EQ(u"Sevquor", d.GetText("vWrongWord"));
        PostButton(d, "butAdd");
    });
    RightClickChoosing(7); // "Spelling..."
    EXPECT_TRUE(steps.empty()) << "the dialog closed before its steps were taken";
    EXPECT_EQ(4, rounds) << "the last Add ended the dialog";
    EXPECT_NE(firstList.end(), std::find(firstList.begin(), firstList.end(), u"quick"));
    EXPECT_EQ(u"The quick brwn fox met Sevquor.", edit->GetWholeText());
    EXPECT_TRUE(edit->IsChanged());

    // The added word is in the user dictionary once the speller closes it, and the next
    // run (a new process, loading the speller from the files) knows it.
    UnloadSpeller();
    std::ifstream list(dir / "user" / "perso1033.dic");
    std::string line;
    std::getline(list, line);
    EXPECT_EQ("Sevquor", line);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = LoadSpeller(HunspellEntryPoints(), (dir / "hunspell").string(), (dir / "user").string(), 1033);
        TextClient client(u"Sevquor met a brwn fox");
        VNLSAPISpellChecker(client).MarkErrors(0, 22);
        ok = ok && client.marked == std::vector<std::u16string> { u"brwn" };
        UnloadSpeller();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the next run did not know the added word";
}

TEST_F(SpellingDialogTest, ATypedCorrectionIgnoreAllAndEscape)
{
    // A correction typed into "vCorrectWord" replaces the word.
    SetText(u"I saw teh cat");
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        EXPECT_EQ(u"teh", d.GetText("vWrongWord"));
        for (char c : std::string("tea"))
            PostKey(uint8_t(c));
    });
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        EXPECT_EQ(u"tea", d.GetText("vCorrectWord"));
        PostButton(d, "butChange");
    });
    RightClickChoosing(7);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(u"I saw tea cat", edit->GetWholeText());

    // Ignore All skips the word's later uses; Escape closes the dialog with the rest
    // of the text as it was.
    SetText(u"zzqv and zzqv and qqxw and brwn");
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        EXPECT_EQ(u"zzqv", d.GetText("vWrongWord"));
        PostButton(d, "butIgnoreAll");
    });
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        EXPECT_EQ(u"qqxw", d.GetText("vWrongWord"));
        PostKey(27);
    });
    rounds = 0;
    RightClickChoosing(7);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(2, rounds);
    EXPECT_EQ(u"zzqv and zzqv and qqxw and brwn", edit->GetWholeText());

    // No input at all: the dialog closes as cancelled, nothing changed; an error-free
    // text never opens it.
    rounds = 0;
    RightClickChoosing(7);
    EXPECT_EQ(1, rounds);
    SetText(u"The cat sat");
    rounds = 0;
    RightClickChoosing(7);
    EXPECT_EQ(0, rounds);
}

TEST_F(SpellingDialogTest, ChangeAllReplacesTheLaterUsesAndADoubleClickChangesWithTheRow)
{
    // The click counter of the framework's system object counts the double click.
    VSystem* savedSystem = gSystem;
    VSystem system;
    gSystem = &system;
    SetText(u"wrng and wrng and brwn");
    std::u16string first, second;
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        EXPECT_EQ(u"wrng", d.GetText("vWrongWord"));
        first = d.GetText("vCorrectWord");
        PostButton(d, "butChangeAll");
    });
    steps.push_back([&](VNLSAPISpellingDialog& d) {
        // The second "wrng" was changed by the speller without being shown.
        EXPECT_EQ(u"brwn", d.GetText("vWrongWord"));
        const std::vector<std::u16string> list = d.GetList();
        ASSERT_GE(list.size(), 2u);
        second = list[1];
        PostClick(d.GetObject("ListSuggestions"), 20, 14 + 6, 5000);
        PostClick(d.GetObject("ListSuggestions"), 20, 14 + 6, 5010);
    });
    RightClickChoosing(7);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(2, rounds) << "the double click ended the dialog";
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first + u" and " + first + u" and " + second, edit->GetWholeText());
    gSystem = savedSystem;
}

TEST_F(SpellingDialogTest, TheEditsMenuRunsItsEditCommandsAndNeverSpellsAPassword)
{
    SetText(u"Some text");
    ASSERT_TRUE(edit->RequestFocus());
    const struct {
        int16_t item;
        const char16_t* text;
    } cases[] = {
        { 6, u"Some text" }, // select all
        { 2, u"" },          // cut
        { 4, u"Some text" }, // paste
        { 1, u"" },          // undo the paste
        { 0, u"" },          // dismissed
        { 4, u"Some text" },
        { 6, u"Some text" },
        { 5, u"" },          // clear
    };
    for (const auto& c : cases) {
        RightClickChoosing(c.item);
        EXPECT_EQ(c.text, edit->GetWholeText()) << "item " << c.item;
    }
    // A password edit: spelling never opens, cut refuses.
    edit->SetStyle(0x200, true);
    SetText(u"secrtpw");
    rounds = 0;
    RightClickChoosing(7);
    EXPECT_EQ(0, rounds);
    RightClickChoosing(6);
    RightClickChoosing(2);
    EXPECT_EQ(u"secrtpw", edit->GetWholeText());
}

TEST_F(SpellingDialogTest, WithoutItsTemplateTheDialogSaysSoAndChangesNothing)
{
    TbResFileClose(file_);
    file_ = kTbResNoFile;
    SetText(u"a brwn fox");
    testing::internal::CaptureStderr();
    edit->CheckSpelling();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("\"Spelling\"")) << said;
    EXPECT_EQ(0, rounds);
    EXPECT_EQ(u"a brwn fox", edit->GetWholeText());
    // The edit's menu is gone with the resources: a right click shows none.
    TbMenuPopUpScriptItem(7);
    int32_t ox, oy;
    edit->GetWindowOrigin(&ox, &oy);
    VClic click(ox + 10, oy + 10, 0, false, true, false, false, false, 1, 0);
    window->DispatchClick(click);
    EXPECT_EQ(0, rounds);
}
