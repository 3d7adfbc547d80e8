// Double clicks in the demo's input form, in the program as it starts on the headless
// screen with SDL input handed to its event loop, each step given once the program
// shows the outcome of the one before: User in the Mode menu, Control-N for a
// new contact; "Emmy Noether" typed into Name and a double click on "Noether" selects
// that word; "Göttingen" typed into City and double-clicked is selected whole. Two
// buttons added to the form mark the contact's phone each time their method runs: the
// one whose method runs for event 13 only marks it once for a double click, the one
// whose method runs for event 4 only twice (the first press is a click, the second a
// double click answered as 4). Return saves the contact, which the next run reads.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "app/ToolboxStart.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/views/VFrameTextEdit.h"
#include "engine/database/CurrentSelections.h"
#include "toolbox/Text.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using listroad::Dark;
using steprun::gNext;
using steprun::gSteps;
using testsupport::ChildReport;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Key(SDL_Keycode key, const char* text = nullptr)
{
    testsupport::InjectKey(SDL_KEYDOWN, key, text);
    testsupport::InjectKey(SDL_KEYUP, key);
}

void ControlKey(SDL_Keycode key)
{
    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
    Key(key);
    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
}

// UTF-8 text typed a character at a time, each with the text it types.
void Type(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        const std::string one = text.substr(i, n);
        Key(n == 1 ? SDL_Keycode(c) : SDLK_UNKNOWN, one.c_str());
        i += n;
    }
}

void DoubleClick(TbPoint p)
{
    testsupport::InjectClick(p.h, p.v);
    testsupport::InjectClick(p.h, p.v);
}

// The form's rectangles (window coordinates: top, left, bottom, right).
constexpr TbRect kName { 18, 104, 38, 400 }, kCity { 48, 104, 68, 400 };
// The design bar's Mode menu and the runtime bar's Records menu.
constexpr int16_t kDesignModeMenu = 1502, kRecordsMenu = 1800;
constexpr TbRect kOk { 128, 310, 150, 400 };
constexpr TbRect kTwice { 160, 16, 180, 96 }, kOnce { 160, 104, 180, 184 };

// A point of the front window's content on the screen.
TbPoint Global(int16_t v, int16_t h)
{
    TbPoint p { v, h };
    if (TbWindow* window = TbWindowGetFront()) {
        PortSetter port(&window->port);
        TbPortLocalToGlobal(&p);
    }
    return p;
}

TbPoint Middle(const TbRect& r) { return Global(int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)); }

// The first and last screen columns holding ink of a field's text.
std::pair<int, int> InkColumns(const TbRect& field)
{
    cairo_surface_t* screen = HostDisplayScreenSurface();
    const TbPoint a = Global(int16_t(field.top + 3), int16_t(field.left + 3));
    const TbPoint b = Global(int16_t(field.bottom - 3), int16_t(field.right - 3));
    int first = -1, last = -1;
    for (int x = a.h; x < b.h; ++x)
        for (int y = a.v; y < b.v; ++y)
            if (Dark(testsupport::PixelAt(screen, x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}

// The control that has the focus in the front window's entry.
VFormObject_Control* FocusControl()
{
    saisierec* context = EntryContextOfWindow(TbWindowGetFront());
    while (context && context->nested_)
        context = context->nested_;
    return context ? dynamic_cast<VFormObject_Control*>(context->CurrentEntryObject()) : nullptr;
}

// Its editor's text (the selection only when `selected`), as UTF-8: the classic
// record's, or the native editor's a field keeps.
std::string FocusText(bool selected = false)
{
    VFormObject_Control* control = FocusControl();
    if (!control || (!control->ClassicEditor() && !control->NativeEditor()))
        return "(no editor)";
    const std::string text = control->EditorText();
    int32_t from = 0, to = int32_t(text.size());
    if (selected) {
        if (TbTextEdit* edit = control->ClassicEditor()) {
            from = edit->selStart;
            to = edit->selEnd;
        } else {
            control->NativeEditor()->GetSelection(&from, &to);
        }
    }
    from = std::clamp<int32_t>(from, 0, int32_t(text.size()));
    to = std::clamp<int32_t>(to, from, int32_t(text.size()));
    return TbMacRomanToUtf8(text.data() + from, to - from);
}

std::string FocusSelection() { return FocusText(true); }

// Input is still on its way to the program.
bool Busy() { return settled::EventsWaiting(); }

class EntryClicksProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
        // The program's share folder with the demo's own files, its input form given
        // two counting buttons below the others.
        const fs::path real = SEVENQ_SHARE_DIR;
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "demo")
                fs::create_symlink(entry.path(), share.path() / entry.path().filename());
        fs::create_directories(share.path() / "demo");
        for (const char* name : { "Contacts.txt", "Contacts.lists.txt" })
            fs::copy_file(real / "demo" / name, share.path() / "demo" / name);
        std::string forms = ReadFile(real / "demo" / "Contacts.forms.txt");
        const std::string size = "size 596 180", ok = "        variable \"bOK\"";
        ASSERT_NE(forms.find(size), std::string::npos);
        forms.replace(forms.find(size), size.size(), "size 596 200");
        ASSERT_NE(forms.find(ok), std::string::npos);
        forms.insert(forms.find(ok),
            "        variable \"bTwice\" 160 16 180 96 button \"bTwice\" title \"Twice\" method 1011 events 0x2000 0\n"
            "        variable \"bOnce\" 160 104 180 184 button \"bOnce\" title \"Once\" method 1012 events 0x10 0\n");
        std::ofstream(share.path() / "demo" / "Contacts.forms.txt") << forms;
        // Each run of a button's method leaves its mark in the contact's phone.
        std::string methods = ReadFile(real / "demo" / "Contacts.methods.txt");
        methods += "method 1011\nPhone:=Phone+\"2\"\nmethod 1012\nPhone:=Phone+\"1\"\n";
        std::ofstream(share.path() / "demo" / "Contacts.methods.txt") << methods;
    }

    testsupport::TempDir share;
};

TEST_F(EntryClicksProgramTest, ADoubleClickSelectsTheWordAndReachesTheObjectAsItsDoubleClick)
{
    const std::string folder = share.path().string();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome run = testsupport::RunInChild([&] {
        SetProgramShareFolder(folder);
        gSteps = {
            // The design environment's bar: Mode > User.
            { [] { return TbMenuFindById(kDesignModeMenu) != nullptr; },
                [] { ChildReport("mode menu", menuclicks::ChooseMenuItem(kDesignModeMenu, 2)); } },
            // The contacts listed: a new one.
            { [] { return TbMenuFindById(kRecordsMenu) != nullptr && !Busy(); },
                [] {
                    ControlKey(SDLK_n);
                    Type("Emmy Noether");
                } },
            // A double click near the end of the name, on "Noether".
            { [] { return FocusText() == "Emmy Noether" && InkColumns(kName).first >= 0 && !Busy(); },
                [] { DoubleClick(TbPoint { Middle(kName).v, int16_t(InkColumns(kName).second - 3) }); } },
            { [] { return !Busy(); },
                [] {
                    ChildReport("name selection", FocusSelection());
                    Key(SDLK_TAB);
                    Type("Göttingen");
                } },
            { [] { return FocusText() == "Göttingen" && InkColumns(kCity).first >= 0 && !Busy(); },
                [] {
                    const auto [first, last] = InkColumns(kCity);
                    DoubleClick(TbPoint { Middle(kCity).v, int16_t((first + last) / 2) });
                } },
            { [] { return !Busy(); },
                [] {
                    ChildReport("city selection", FocusSelection());
                    DoubleClick(Middle(kTwice));
                    DoubleClick(Middle(kOnce));
                } },
            // OK accepts the contact.
            { [] { return !Busy(); }, [] { const TbPoint ok = Middle(kOk); testsupport::InjectClick(ok.h, ok.v); } },
            { [] { return FocusControl() == nullptr && !Busy(); }, [] { ControlKey(SDLK_q); } },
        };
        gNext = 0;
        const int code = Run([] {}, ProgramLayers());
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    quitAfterMain = true;
    eventWait = nullptr;
    EXPECT_EQ(run.Int("steps"), int64_t(8)) << "every step was given";
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_TRUE(run.Bool("mode menu"));
    EXPECT_EQ(run.Text("name selection"), "Noether");
    EXPECT_EQ(run.Text("city selection"), "Göttingen") << "a letter outside ASCII belongs to its word";

    // The method of event 13 ran once for its double click, the method of event 4 twice
    // for its own (the click, then the double click answered as 4).
    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        const int32_t last = SelectedRecordNumber(SelectionOf(1)->count - 1, 1);
        const std::string stored = listroad::StoredName(last, 1) + "|" + listroad::StoredName(last, 2) + "|" +
                                   listroad::StoredName(last, 3);
        ChildReport("contact", TbMacRomanToUtf8(stored.data(), int32_t(stored.size())));
    });
    EXPECT_EQ(next.Text("contact"), "Emmy Noether|Göttingen|211");
}

} // namespace
