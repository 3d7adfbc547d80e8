// Variables and their controls in record entry, the way a person meets them: the demo's
// input form (compiled from its form text when the program makes the demo) given an
// enterable variable with the entry filter "~A", a check box and a pop-up with three
// fixed items, and a button whose method copies them into the contact. In the user
// environment of the program on the headless screen a new contact (Control-N) shows
// the form; "ab1c" typed into the variable shows "ABC" (the digit refused, the letters
// in capitals), a click checks the check box, and the pop-up's second item is chosen.
// The variable and the check box are made when the form loads (the variable's method);
// the button and OK save the contact, which a new process reads back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "app/ToolboxStart.h"
#include "engine/database/CurrentSelections.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "host/Display.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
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

void Type(const std::string& ascii)
{
    for (char c : ascii) {
        const char one[2] = { c, 0 };
        Key(SDL_Keycode(c), one);
    }
}

// The objects added to the form (window coordinates: top, left, bottom, right).
constexpr TbRect kCode { 184, 104, 204, 204 }, kAgree { 184, 212, 202, 302 }, kSize { 184, 310, 204, 400 };
constexpr TbRect kKeep { 210, 16, 230, 96 }, kOk { 128, 310, 150, 400 };
constexpr int16_t kDesignModeMenu = 1502, kRecordsMenu = 1800;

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

void Click(const TbRect& r)
{
    const TbPoint p = Middle(r);
    testsupport::InjectClick(p.h, p.v);
}

// The front entry's current object and the text of its editor.
VFormObject_Control* FocusControl()
{
    saisierec* context = EntryContextOfWindow(TbWindowGetFront());
    while (context && context->nested_)
        context = context->nested_;
    return context ? dynamic_cast<VFormObject_Control*>(context->CurrentEntryObject()) : nullptr;
}

// The object name of the current object ("" for none).
std::string FocusName()
{
    VFormObject_Control* control = FocusControl();
    if (!control || !control->Record())
        return "";
    uint8_t name[32];
    formrec::Name(control->Record(), formrec::kNameOffset, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

std::string FocusText()
{
    VFormObject_Control* control = FocusControl();
    if (!control || (!control->ClassicEditor() && !control->NativeEditor()))
        return "(no editor)";
    const std::string text = control->EditorText();
    return TbMacRomanToUtf8(text.data(), int32_t(text.size()));
}

// A control of the front entry's form by its object name.
VFormObject_Control* ControlNamed(const char* name)
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        saisierec* entry = w->visible ? EntryContextOfWindow(w) : nullptr;
        Handle record = entry && entry->Form() ? FindObjectByName(entry->Form(), PString(name)) : nullptr;
        if (auto* control = record ? dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(record)) : nullptr)
            return control;
    }
    return nullptr;
}

// The width of a text in the pop-up's font, and the columns the ink in its box spans
// left of its arrow (the box's frame counts the same for every item).
int PopUpTextWidth(const char* text)
{
    VFormObject_Control* popup = ControlNamed("aSize");
    TbWindow* window = TbWindowGetFront();
    if (!popup || !window)
        return -1000;
    uint8_t pascal[64] = { uint8_t(std::strlen(text)) };
    std::memcpy(pascal + 1, text, pascal[0]);
    PortSetter port(&window->port);
    TbTextSetFont(popup->FontNumber());
    TbTextSetSize(popup->FontSize() > 0 ? popup->FontSize() : int16_t(12));
    return TbTextMeasurePascal(pascal);
}

int PopUpInk()
{
    cairo_surface_t* screen = HostDisplayScreenSurface();
    if (!screen)
        return -1;
    TbWindowsComposite(screen);
    const TbPoint a = Global(int16_t(kSize.top + 2), int16_t(kSize.left + 2));
    const TbPoint b = Global(int16_t(kSize.bottom - 2), int16_t(kSize.right - 16));
    int first = -1, last = -1;
    for (int x = a.h; x < b.h; ++x)
        for (int y = a.v; y < b.v; ++y)
            if (listroad::Dark(testsupport::PixelAt(screen, x, y))) {
                if (first < 0)
                    first = x;
                last = x;
            }
    return first < 0 ? 0 : last - first + 1;
}

bool Busy() { return settled::EventsWaiting(); }

class VariableControlsProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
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
        forms.replace(forms.find(size), size.size(), "size 596 240");
        ASSERT_NE(forms.find(ok), std::string::npos);
        forms.insert(forms.find(ok),
            "        variable \"vCode\" 184 104 204 204 enterable \"vCode\" filter \"~A\" frame 1 method 1014 events 0x2 0\n"
            "        checkbox \"cAgree\" 184 212 202 302 \"cAgree\" title \"Agree\"\n"
            "        popup \"aSize\" 184 310 204 400 \"aSize\" items \"Small\" \"Medium\" \"Large\"\n"
            "        variable \"bKeep\" 210 16 230 96 button \"bKeep\" title \"Keep\" method 1013 events 0x10 0\n");
        std::ofstream(share.path() / "demo" / "Contacts.forms.txt") << forms;
        std::string methods = ReadFile(real / "demo" / "Contacts.methods.txt");
        methods += "method 1014\nvCode:=\"\"\ncAgree:=0\nmethod 1013\nPhone:=vCode\nIf (cAgree=1)\nCity:=\"agreed\"\nEnd if\nName:=aSize{aSize}\n";
        std::ofstream(share.path() / "demo" / "Contacts.methods.txt") << methods;
    }

    testsupport::TempDir share;
};

TEST_F(VariableControlsProgramTest, TheFilterTheCheckBoxAndThePopUpTakeEffectInANewRecord)
{
    const std::string folder = share.path().string();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome run = testsupport::RunInChild([&] {
        SetProgramShareFolder(folder);
        static uint32_t sPopUps = 0;
        static int sInkBefore = 0;
        gSteps = {
            { [] { return TbMenuFindById(kDesignModeMenu) != nullptr; },
                [] { ChildReport("mode menu", menuclicks::ChooseMenuItem(kDesignModeMenu, 2)); } },
            { [] { return TbMenuFindById(kRecordsMenu) != nullptr && !Busy(); }, [] { ControlKey(SDLK_n); } },
            // The form is up when its first field has the focus.
            { [] { return FocusControl() != nullptr && !Busy(); },
                [] {
                    ChildReport("first focus", FocusName());
                    Click(kCode);
                } },
            { [] { return FocusName() == "vCode" && !Busy(); }, [] { Type("ab1c"); } },
            { [] { return FocusText().size() >= 3 && !Busy(); },
                [] {
                    ChildReport("typed", FocusText());
                    Click(kAgree);
                } },
            { [] { return !Busy(); },
                [] {
                    sInkBefore = PopUpInk();
                    sPopUps = TbMenuPopUpCount();
                    TbMenuPopUpScriptItem(2);
                    Click(kSize);
                } },
            { [] { return TbMenuPopUpCount() > sPopUps && !Busy(); },
                [] {
                    // The box shows the longer "Medium" where it showed "Small".
                    ChildReport("wider", PopUpTextWidth("Medium") > PopUpTextWidth("Small") && PopUpInk() > sInkBefore);
                    Click(kKeep);
                } },
            { [] { return !Busy(); }, [] { Click(kOk); } },
            { [] { return FocusControl() == nullptr && !Busy(); }, [] { ControlKey(SDLK_q); } },
        };
        gNext = 0;
        const int code = Run([] {}, ProgramLayers());
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    quitAfterMain = true;
    eventWait = nullptr;
    EXPECT_EQ(run.Int("steps"), int64_t(9)) << "every step was given";
    EXPECT_EQ(run.Int("code"), 0);
    EXPECT_TRUE(run.Bool("mode menu"));
    EXPECT_EQ(run.Text("first focus"), "fName");
    EXPECT_EQ(run.Text("typed"), "ABC") << "the filter takes capitals only and makes letters capitals";
    EXPECT_TRUE(run.Bool("wider")) << "the pop-up's box shows the chosen item";

    newDatabase = false;
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        const int32_t last = SelectedRecordNumber(SelectionOf(1)->count - 1, 1);
        ChildReport("contact", listroad::StoredName(last, 1) + "|" + listroad::StoredName(last, 2) + "|" +
                                   listroad::StoredName(last, 3));
    });
    EXPECT_EQ(next.Text("contact"), "Medium|agreed|ABC") << "the button's method saw each control's value";
}

} // namespace
