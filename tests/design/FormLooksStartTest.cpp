// Form controls after the program's real start draw through the look manager's look:
// in a new process the structure is opened, a form of the structure is drawn headless
// and the screen saved as PNG; read back from the file, a button shows the 2000 look's
// bevel and a check box its check glyph, in every look the structure can store (the
// Windows 3.1 look 2 its double bevel and line-drawn check box, 1 and 7 the Mac OS
// look's rounded button and line-drawn check box, 4 and 5 the Platinum grey button),
// and every control a form hands to the
// looks shows its own drawing in look 6: tab titles, ruler ticks and thumb, the arrows
// of combo boxes, drop-down lists and pop-up menus, bevel faces, grid cells, indicators.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/runtime/FormFixture.h"

#include "app/ProcessWindows.h"
#include "app/ProgramMain.h"
#include "forms/appearance/FormObjectLooks.h"
#include "forms/appearance/VI_Handler_2000.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "language/runtime/Arrays.h"
#include "storage/PseudoResources.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace dbrun;
using namespace formrec;
using FormLooksStartTest = DatabaseRunFixture;

constexpr int16_t kX = 60, kY = 80;
constexpr ResType kLook = 0x4C6F6F6B; // 'Look'
const TbRect kButton { 20, 20, 44, 120 }, kCheck { 60, 20, 80, 180 };

formtest::ObjectDesc Control(const std::string& name, TbRect rect, int16_t subtype, const std::string& var)
{
    formtest::ObjectDesc s;
    s.kind = kKindActive;
    s.name = name;
    s.rect = rect;
    s.subtype = subtype;
    s.variable = var;
    return s;
}

void Title(Handle h, const char* title)
{
    const uint8_t n = uint8_t(std::strlen(title));
    (*h)[kActiveControl.text] = char(n);
    std::memcpy(*h + kActiveControl.text + 1, title, n);
}

// The form's record, as the form reader gives it for the structure's form 1.
Handle BuildForm()
{
    Handle form = formtest::MakeForm(
        { {}, { Control("ok", kButton, kCtlButton, "vOK"), Control("check", kCheck, kCtlCheckBox, "vCheck") } }, 0);
    Title(FindObjectByName(form, PString("ok")), "OK");
    Title(FindObjectByName(form, PString("check")), "Check");
    return form;
}

uint32_t Rgb(gdi::COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
uint32_t Sys(int32_t index) { return Rgb(gdi::GetSysColor(index)); }
bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50; }

std::function<Handle()> gBuild;

// In the program's main process: the structure's form 1 (its chunk in the structure
// file, the record from the form reader) shown in a window of w x h at (kX, kY), drawn,
// and the screen saved as `png`; each step reported under its name and `tag`.
void ShowStructureForm(const std::filesystem::path& png, int16_t w, int16_t h, const std::string& tag)
{
    auto* window = new VFormWindow(nullptr, 5, false, false, false);
    window->SetPosition(kX, kY, 0);
    window->SetSize(w, h, 0);
    window->SetShown(true);
    auto context = std::make_unique<VFormContext>(nullptr, false, window);
    int16_t err = 0;
    testsupport::ChildReport("loaded" + tag, context->LoadFormByNumber(1, 0, &err));
    context->SetCurrentPage(1);
    context->SetWindowContentOrigin(0, 0);
    context->SetWindowContentWidth(w);
    context->SetWindowContentHeight(h);
    context->UpdateExtent(true);
    InvalidateWindowRect(context->GetToolboxWindow(), TbRect { 0, 0, h, w });
    testsupport::ChildReport("drawn" + tag, context->DrawNow());
    TbWindowsMarkScreenChanged();
    TbWindowsComposite(HostDisplayScreenSurface());
    testsupport::ChildReport("saved" + tag, testsupport::SaveScreenPng(png));
}

// The structure's form 1 is what gBuild makes.
void InstallFormReader()
{
    const char chunk[8] = { 'F', 'O', 'R', 'M', 1, 0, 0, 0 };
    testsupport::ChildReport("write", int32_t(PseudoWriteResource(chunk, 8, "FO7Q"_os, 1, 0)));
    TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
        *form = resource && TbHandleGetSize(resource) >= 8 && std::memcmp(*resource, "FORM", 4) == 0 ? gBuild()
                                                                                               : nullptr;
        return *form ? OSErr(noErr) : OSErr(9001);
    };
}

bool SetLongVar(const char* name, int32_t value)
{
    LanguageValueRecord v = MakeLong(value);
    return SetVariable(kScopeProcess, v, PString(name), 0);
}

// `zero`: element 0, a combo box's edit text.
bool SetTextArray(const char* name, const std::vector<const char*>& items, int16_t current, const char* zero = "")
{
    LanguageValueRecord array {};
    if (!DeclareArray(array, kLvText, int32_t(items.size()), true, 0, true))
        return false;
    bool ok = true;
    for (size_t i = 0; i <= items.size(); ++i) {
        const char* item = i == 0 ? zero : items[i - 1];
        uint8_t text[64] = { uint8_t(std::strlen(item)) };
        std::memcpy(text + 1, item, text[0]);
        LanguageValueRecord element = MakeTextFromPString(text);
        ok = SetArrayElementAt(array, int32_t(i), 0, element) && ok;
        ClearValue(element);
    }
    array.Set<int16_t>(kLvArrayCurrent, current);
    // The variable takes the array over.
    return SetVariable(kScopeProcess, array, PString(name), 0) && ok;
}

std::filesystem::path PngPath(const std::string& what)
{
    return std::filesystem::temp_directory_path() / ("7q-" + what + "-" + std::to_string(::getpid()) + ".png");
}

// A saved screen read back, its pixels at window coordinates.
class Screen {
public:
    explicit Screen(const std::filesystem::path& png) : path_(png), saved_(testsupport::LoadPngArgb(png)) { }
    ~Screen()
    {
        if (saved_)
            cairo_surface_destroy(saved_);
    }
    bool Loaded() const { return saved_ != nullptr; }
    uint32_t At(int x, int y) const { return testsupport::PixelAt(saved_, kX + x, kY + y) & 0xFFFFFF; }
    int Count(const TbRect& r, const std::function<bool(uint32_t)>& test) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    // Kept for a look when the test failed, removed otherwise.
    void Done(bool failed) const
    {
        if (failed)
            ADD_FAILURE() << "the screen is kept in " << path_;
        else
            std::filesystem::remove(path_);
    }

private:
    std::filesystem::path path_;
    cairo_surface_t* saved_;
};

TbRect Inset(TbRect r, int16_t d) { return TbRect { int16_t(r.top + d), int16_t(r.left + d), int16_t(r.bottom - d), int16_t(r.right - d) }; }

// The 2000 look's button and check box: a bevel light at the top and left and dark at
// the bottom and right over the button face, a title in the text colour; a check mark
// in the glyph's white well. Never an inverted box.
void ExpectButtonAndCheckBox(const Screen& s, const std::string& where)
{
    const uint32_t face = Sys(gdi::COLOR_BTNFACE), shadow = Sys(gdi::COLOR_BTNSHADOW);
    auto lighter = [](uint32_t a, uint32_t b) {
        auto sum = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
        return sum(a) > sum(b);
    };
    const int midX = (kButton.left + kButton.right) / 2, midY = (kButton.top + kButton.bottom) / 2;
    const uint32_t top = s.At(midX, kButton.top), left = s.At(kButton.left, midY);
    const uint32_t bottom = s.At(midX, kButton.bottom - 1), right = s.At(kButton.right - 1, midY);
    EXPECT_EQ(s.At(midX, kButton.bottom - 2), shadow) << where << ": the inner shadow line";
    EXPECT_EQ(s.At(kButton.right - 2, midY), shadow) << where;
    EXPECT_TRUE(Dark(bottom) || bottom == shadow) << where << " " << std::hex << bottom;
    EXPECT_TRUE(Dark(right) || right == shadow) << where << " " << std::hex << right;
    EXPECT_TRUE(lighter(top, bottom) && lighter(left, right)) << where << ": light top-left, dark bottom-right";
    EXPECT_EQ(s.At(kButton.left + 6, kButton.top + 4), face) << where << ": the button face";
    EXPECT_GT(s.Count(Inset(kButton, 3), Dark), 0) << where << ": the title in the text colour";
    EXPECT_GT(s.Count(Inset(kButton, 3), [&](uint32_t p) { return p == face; }), (100 - 6) * (24 - 6) / 2)
        << where << ": mostly face, no black box";

    const int glyphTop = (kCheck.top + kCheck.bottom) / 2 - 6;
    const TbRect well { int16_t(glyphTop + 3), int16_t(kCheck.left + 3), int16_t(glyphTop + 10), int16_t(kCheck.left + 10) };
    EXPECT_GT(s.Count(well, Dark), 5) << where << ": the check mark";
    EXPECT_GT(s.Count(well, [](uint32_t p) { return p == 0xFFFFFFu; }), 5) << where << ": the glyph's white well";
    const uint32_t glyphEdge = s.At(kCheck.left, glyphTop + 6);
    EXPECT_TRUE(glyphEdge == shadow || Dark(glyphEdge)) << where << ": the glyph's sunken edge " << std::hex << glyphEdge;
    EXPECT_GT(s.Count(TbRect { kCheck.top, int16_t(kCheck.left + 16), kCheck.bottom, kCheck.right }, Dark), 0)
        << where << ": the check box's title";
}

// The Mac OS look's button (look 1, and look 7 that prints like it): a black outline
// with rounded corners around a body without bevel, the title dark; the check box a
// black 12 x 12 box at L + 4 with its cross.
void ExpectRoundedButtonAndCheckBox(const Screen& s, const std::string& where)
{
    const int midX = (kButton.left + kButton.right) / 2, midY = (kButton.top + kButton.bottom) / 2;
    EXPECT_TRUE(Dark(s.At(midX, kButton.top))) << where << ": the outline's top";
    EXPECT_TRUE(Dark(s.At(kButton.left, midY))) << where << ": the outline's left";
    EXPECT_TRUE(Dark(s.At(midX, kButton.bottom - 1))) << where << ": the outline's bottom";
    EXPECT_FALSE(Dark(s.At(kButton.left, kButton.top))) << where << ": the corner is rounded";
    const uint32_t body = s.At(kButton.left + 6, kButton.top + 4);
    EXPECT_FALSE(Dark(body)) << where << ": the body";
    EXPECT_EQ(s.At(kButton.left + 6, kButton.bottom - 4), body) << where << ": no bevel in the body";
    EXPECT_GT(s.Count(Inset(kButton, 3), Dark), 0) << where << ": the title";
    EXPECT_LT(s.Count(Inset(kButton, 3), Dark), (100 - 6) * (24 - 6) / 3) << where << ": no black box";
    const int glyphTop = (kCheck.top + kCheck.bottom) / 2 - 6;
    EXPECT_TRUE(Dark(s.At(kCheck.left + 4, glyphTop))) << where << ": the box's corner";
    EXPECT_TRUE(Dark(s.At(kCheck.left + 4 + 6, glyphTop + 6))) << where << ": the cross";
    EXPECT_FALSE(Dark(s.At(kCheck.left + 4 + 3, glyphTop + 7))) << where << ": beside the cross";
    EXPECT_GT(s.Count(TbRect { kCheck.top, int16_t(kCheck.left + 16), kCheck.bottom, kCheck.right }, Dark), 0)
        << where << ": the check box's title";
}

// The Platinum button (looks 4 and 5): an octagon outline with cut corners, the face
// in the Platinum grey 0xDDDD, a white bevel inside its top and a dark title.
void ExpectPlatinumButton(const Screen& s, const std::string& where)
{
    const uint32_t platinum = 0xDDDDDD;
    const int midX = (kButton.left + kButton.right) / 2;
    EXPECT_TRUE(Dark(s.At(midX, kButton.top))) << where << ": the outline's top";
    EXPECT_FALSE(Dark(s.At(kButton.left + 1, kButton.top))) << where << ": the cut corner";
    EXPECT_EQ(s.At(kButton.left + 6, kButton.top + 5), platinum) << where << ": the Platinum grey face";
    EXPECT_EQ(s.At(midX, kButton.top + 2), 0xFFFFFFu) << where << ": the white bevel";
    EXPECT_GT(s.Count(Inset(kButton, 3), [&](uint32_t p) { return p == platinum; }), (100 - 6) * (24 - 6) / 2)
        << where << ": mostly the grey face";
    EXPECT_GT(s.Count(Inset(kButton, 3), Dark), 0) << where << ": the title";
}

// The Windows 3.1 button (look 2): a dark outline, a highlight line inside its top and
// a shadow line inside its bottom around the face; the check box a framed box with a
// line-drawn cross.
void ExpectWin31ButtonAndCheckBox(const Screen& s, const std::string& where)
{
    const uint32_t face = Sys(gdi::COLOR_BTNFACE), shadow = Sys(gdi::COLOR_BTNSHADOW);
    const int midX = (kButton.left + kButton.right) / 2;
    EXPECT_TRUE(Dark(s.At(midX, kButton.top))) << where << ": the outline's top";
    EXPECT_TRUE(Dark(s.At(midX, kButton.bottom - 1))) << where << ": the outline's bottom";
    EXPECT_EQ(s.At(midX, kButton.top + 1), 0xFFFFFFu) << where << ": the highlight inside the top";
    EXPECT_EQ(s.At(midX, kButton.bottom - 2), shadow) << where << ": the shadow inside the bottom";
    EXPECT_EQ(s.At(kButton.left + 6, kButton.top + 5), face) << where << ": the face";
    EXPECT_GT(s.Count(Inset(kButton, 3), Dark), 0) << where << ": the title";
    const int glyphTop = (kCheck.top + kCheck.bottom) / 2 - 6;
    EXPECT_TRUE(Dark(s.At(kCheck.left + 4, glyphTop))) << where << ": the box's corner";
    EXPECT_TRUE(Dark(s.At(kCheck.left + 4 + 6, glyphTop + 6))) << where << ": the cross";
    EXPECT_FALSE(Dark(s.At(kCheck.left + 4 + 3, glyphTop + 7))) << where << ": beside the cross";
}

TEST_F(FormLooksStartTest, AFormOfTheStructureDrawsItsControlsInTheManagersLook)
{
    newDatabase = true;
    const std::filesystem::path png = PngPath("form-looks");
    testsupport::ChildOutcome out = RunInNewProcess(
        [png] {
            appearance::VI_Manager* m = appearance::TheLookManager();
            testsupport::ChildReport("look2000",
                m && dynamic_cast<appearance::VI_Handler_2000*>(m->currentLook) != nullptr);
            gBuild = BuildForm;
            InstallFormReader();
            testsupport::ChildReport("vars", SetLongVar("vCheck", 1) && SetLongVar("vOK", 0));
            ShowStructureForm(png, 300, 120, "");
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_TRUE(out.Bool("look2000")) << "no theme: the manager's current look is the 2000 look";
    ASSERT_EQ(out.Int("write"), 0);
    ASSERT_TRUE(out.Bool("vars"));
    ASSERT_TRUE(out.Bool("loaded")) << "the structure's form 1 loads";
    ASSERT_TRUE(out.Bool("drawn"));
    ASSERT_TRUE(out.Bool("saved"));
    Screen s(png);
    ASSERT_TRUE(s.Loaded());
    ExpectButtonAndCheckBox(s, "look 6");
    s.Done(HasFailure());
}

// The structure stores its default look ('Look' item 2, the database's setting left to
// the default): each of the seven draws the form's button and check box in its own
// way: 3 and 6 as the 2000 look, 2 as Windows 3.1, 1 and 7 as the Mac OS look, 4 and 5
// with the Platinum button.
TEST_F(FormLooksStartTest, EveryLookTheStructureCanStoreDrawsButtonFacesAndTitles)
{
    newDatabase = true;
    std::vector<std::filesystem::path> pngs { {} };
    for (int n = 1; n <= 7; ++n)
        pngs.push_back(PngPath("look" + std::to_string(n)));
    testsupport::ChildOutcome out = RunInNewProcess(
        [pngs] {
            gBuild = BuildForm;
            InstallFormReader();
            testsupport::ChildReport("vars", SetLongVar("vCheck", 1) && SetLongVar("vOK", 0));
            const uint8_t asDefault = 0;
            testsupport::ChildReport("write128", int32_t(PseudoWriteResource(&asDefault, 1, kLook, 128, 0)));
            for (uint8_t n = 1; n <= 7; ++n) {
                const std::string tag = std::to_string(n);
                testsupport::ChildReport("writeLook" + tag, int32_t(PseudoWriteResource(&n, 1, kLook, 2, 0)));
                // What opening the structure does: the database's look, then the
                // structure's look settings.
                TheDatabaseOpenServices().SelectLook(0);
                TheDatabaseOpenServices().LoadLookSettings();
                testsupport::ChildReport("current" + tag, int32_t(appearance::CurrentLookNumber()));
                ShowStructureForm(pngs[n], 300, 120, tag);
            }
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("open"));
    ASSERT_EQ(out.Int("write"), 0);
    ASSERT_TRUE(out.Bool("vars"));
    ASSERT_EQ(out.Int("write128"), 0);
    for (int n = 1; n <= 7; ++n) {
        const std::string tag = std::to_string(n);
        ASSERT_EQ(out.Int("writeLook" + tag), 0) << tag;
        EXPECT_EQ(out.Int("current" + tag), n) << "the stored look is the current one";
        ASSERT_TRUE(out.Bool("loaded" + tag)) << tag;
        ASSERT_TRUE(out.Bool("drawn" + tag)) << tag;
        ASSERT_TRUE(out.Bool("saved" + tag)) << tag;
        const bool failedBefore = HasFailure();
        Screen s(pngs[size_t(n)]);
        ASSERT_TRUE(s.Loaded()) << tag;
        if (n == 1 || n == 7)
            ExpectRoundedButtonAndCheckBox(s, "look " + tag);
        else if (n == 4 || n == 5)
            ExpectPlatinumButton(s, "look " + tag);
        else if (n == 2)
            ExpectWin31ButtonAndCheckBox(s, "look " + tag);
        else
            ExpectButtonAndCheckBox(s, "look " + tag);
        s.Done(HasFailure() && !failedBefore);
    }
}

// Every control a form hands to the looks, in one stored form whose objects carry
// look 6 as their own.
const TbRect kTabs { 10, 10, 70, 250 }, kGrid { 10, 270, 70, 390 }, kBevel { 10, 410, 40, 500 },
    kBevelOn { 45, 410, 75, 500 }, kPictureButton { 10, 520, 40, 600 }, kPictureMenu { 45, 520, 75, 600 },
    kRuler { 90, 10, 120, 230 }, kThermometer { 90, 250, 110, 390 }, kDial { 90, 410, 130, 490 },
    kCombo { 150, 10, 172, 160 }, kDropDown { 150, 180, 172, 330 }, kPopup { 150, 350, 172, 500 },
    kPush { 200, 10, 224, 110 }, kRadio { 200, 130, 220, 230 }, kCheckBox { 200, 250, 220, 350 },
    kBevelHeld { 200, 410, 230, 500 };

// `look`: the objects' own look (0: the structure's).
Handle BuildEveryControl(int16_t look = 6)
{
    struct Object {
        const char* name;
        TbRect rect;
        int16_t subtype;
        const char* var;
        const char* title;
    } const objects[] = {
        { "tabs", kTabs, kCtlTabControl, "aTabs", "" },
        { "grid", kGrid, kCtlButtonGrid, "vGrid", "3;2" },
        { "bevel", kBevel, kCtlBevelButton, "vBevel", "" },
        { "bevelOn", kBevelOn, kCtlBevelCheckBox, "vBevelOn", "" },
        { "bevelHeld", kBevelHeld, kCtlBevelButton, "vBevelHeld", "" },
        { "pictureButton", kPictureButton, kCtlPictureButton, "vPictureButton", "" },
        { "pictureMenu", kPictureMenu, kCtlPictureMenu, "vPictureMenu", "" },
        { "ruler", kRuler, kCtlRuler, "vRuler", "0;100;10;1;16" },
        { "thermometer", kThermometer, kCtlThermometer, "vThermometer", "0;100" },
        { "dial", kDial, kCtlDial, "vDial", "0;100" },
        { "combo", kCombo, kCtlComboBox, "aCombo", "" },
        { "dropDown", kDropDown, kCtlDropDown, "aDropDown", "" },
        { "popup", kPopup, kCtlPopupMenu, "aPopup", "" },
        { "push", kPush, kCtlButton, "vPush", "OK" },
        { "radio", kRadio, kCtlRadio, "vRadio", "One" },
        { "checkBox", kCheckBox, kCtlCheckBox, "vCheckBox", "Two" },
    };
    std::vector<formtest::ObjectDesc> descs;
    for (const Object& o : objects)
        descs.push_back(Control(o.name, o.rect, o.subtype, o.var));
    Handle form = formtest::MakeForm({ {}, descs }, 0);
    for (const Object& o : objects) {
        Handle h = FindObjectByName(form, PString(o.name));
        Title(h, o.title);
        SetWord(h, kActiveLookOffset, look);
    }
    return form;
}

TEST_F(FormLooksStartTest, AFormOfEveryDrawingClassInLookSix)
{
    newDatabase = true;
    const std::filesystem::path png = PngPath("every-control");
    testsupport::ChildOutcome out = RunInNewProcess(
        [png] {
            gBuild = [] { return BuildEveryControl(); };
            InstallFormReader();
            const bool vars = SetTextArray("aTabs", { "First", "Second", "Third" }, 2) && SetLongVar("vGrid", 5) &&
                              SetLongVar("vBevel", 0) && SetLongVar("vBevelOn", 1) && SetLongVar("vBevelHeld", 1) && SetLongVar("vRuler", 50) &&
                              SetLongVar("vThermometer", 100) && SetLongVar("vDial", 50) &&
                              SetTextArray("aCombo", { "Apple", "Pear" }, 2, "Pear") &&
                              SetTextArray("aDropDown", { "Red", "Blue" }, 1) &&
                              SetTextArray("aPopup", { "North", "South" }, 2) && SetLongVar("vPush", 0) &&
                              SetLongVar("vRadio", 1) && SetLongVar("vCheckBox", 1) && SetLongVar("vPictureButton", 0) &&
                              SetLongVar("vPictureMenu", 0);
            testsupport::ChildReport("vars", vars);
            ShowStructureForm(png, 620, 240, "");
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("open"));
    ASSERT_EQ(out.Int("write"), 0);
    ASSERT_TRUE(out.Bool("vars"));
    ASSERT_TRUE(out.Bool("loaded"));
    ASSERT_TRUE(out.Bool("drawn"));
    ASSERT_TRUE(out.Bool("saved"));
    Screen s(png);
    ASSERT_TRUE(s.Loaded());
    const uint32_t face = Sys(gdi::COLOR_BTNFACE), shadow = Sys(gdi::COLOR_BTNSHADOW),
                   darkShadow = Sys(gdi::COLOR_3DDKSHADOW), text = Sys(gdi::COLOR_BTNTEXT),
                   highlight = Sys(gdi::COLOR_HIGHLIGHT), white = 0xFFFFFF;
    auto is = [](uint32_t colour) { return [colour](uint32_t p) { return p == colour; }; };

    // No object is a black box.
    for (const TbRect& r : { kTabs, kGrid, kBevel, kBevelOn, kPictureButton, kPictureMenu, kRuler, kThermometer, kDial,
             kCombo, kDropDown, kPopup, kPush, kRadio, kCheckBox }) {
        const int area = (r.bottom - r.top) * (r.right - r.left);
        EXPECT_LT(s.Count(r, is(0)), area / 2) << "a black box at " << r.top << "," << r.left;
        EXPECT_GT(s.Count(r, [](uint32_t p) { return p != 0xFFFFFFu; }), 0) << "nothing at " << r.top << "," << r.left;
    }

    // The tab control: three tabs, each with its right edge in the dark shadow and its
    // title between the edges, over the panel's dark edge; not one button's title.
    {
        std::vector<int> edges;
        for (int x = kTabs.left; x < kTabs.right - 2; ++x) {
            bool run = true;
            for (int y = kTabs.top + 6; y < kTabs.top + 11; ++y)
                run = run && s.At(x, y) == darkShadow;
            if (run)
                edges.push_back(x);
        }
        ASSERT_EQ(edges.size(), 3u) << "one right edge per tab";
        int from = kTabs.left;
        for (int edge : edges) {
            EXPECT_GT(s.Count(TbRect { int16_t(kTabs.top + 2), int16_t(from + 2), int16_t(kTabs.top + 20), int16_t(edge - 1) }, Dark), 3)
                << "the title of the tab ending at " << edge;
            from = edge;
        }
        EXPECT_EQ(s.At(kTabs.right - 1, kTabs.bottom - 10), darkShadow) << "the panel's right edge";
        EXPECT_EQ(s.At((kTabs.left + kTabs.right) / 2, kTabs.bottom - 1), darkShadow) << "the panel's bottom edge";
        EXPECT_EQ(s.Count(TbRect { int16_t(kTabs.top + 34), int16_t(kTabs.left + 4), int16_t(kTabs.bottom - 4), int16_t(kTabs.right - 4) }, Dark), 0)
            << "the panel is empty";
    }

    // The ruler: a tick every 22 pixels (0 to 100 by 10 over 220) under the groove in
    // the text colour, none between them, and the thumb in the middle (value 50).
    {
        const int tickRow = kRuler.bottom - 3;
        for (int i = 1; i <= 9; ++i) {
            EXPECT_TRUE(Dark(s.At(kRuler.left + 22 * i, tickRow))) << "tick " << i;
            EXPECT_EQ(s.At(kRuler.left + 22 * i + 11, tickRow), white) << "between ticks " << i;
        }
        EXPECT_EQ(s.At(kRuler.left + 30, kRuler.top + 6), face) << "the groove";
        // Below the groove only the thumb is drawn.
        const int row = kRuler.top + 11;
        int first = -1, last = -1;
        for (int x = kRuler.left; x < kRuler.right; ++x)
            if (s.At(x, row) != white) {
                if (first < 0)
                    first = x;
                last = x;
            }
        ASSERT_GE(first, 0) << "the thumb";
        EXPECT_LE(last - first, 16) << "one thumb";
        EXPECT_NEAR((first + last) / 2, (kRuler.left + kRuler.right) / 2, 3) << "at the value's place";
        EXPECT_GT(s.Count(TbRect { int16_t(row), int16_t(first), int16_t(row + 1), int16_t(last + 1) }, is(face)), 3)
            << "the thumb's face";
    }

    // A full thermometer's blocks from one end to the other; a dial at its middle: its
    // half circle part filled in the highlight, part in the face.
    EXPECT_EQ(s.At(kThermometer.left + 4, (kThermometer.top + kThermometer.bottom) / 2), highlight);
    EXPECT_EQ(s.At(kThermometer.right - 9, (kThermometer.top + kThermometer.bottom) / 2), highlight);
    EXPECT_GT(s.Count(kDial, is(highlight)), 200) << "the dial's filled part";
    EXPECT_GT(s.Count(kDial, is(face)), 200) << "the dial's empty part";

    // Combo box and pop-up menu: the arrow box at the right with its dark arrow, the
    // choice's text left of it; the drop-down list: the small arrow on the face.
    for (const TbRect& r : { kCombo, kPopup }) {
        const TbRect arrow { int16_t(r.top + 2), int16_t(r.right - 20), int16_t(r.bottom - 2), int16_t(r.right - 2) };
        EXPECT_GT(s.Count(arrow, is(face)), 50) << "the arrow box at " << r.left;
        EXPECT_GT(s.Count(Inset(arrow, 4), Dark), 3) << "its arrow at " << r.left;
        EXPECT_EQ(s.At(arrow.right - 1, (r.top + r.bottom) / 2), darkShadow) << "its raised edge at " << r.left;
        EXPECT_GT(s.Count(TbRect { int16_t(r.top + 3), int16_t(r.left + 3), int16_t(r.bottom - 3), int16_t(arrow.left - 1) }, Dark), 3)
            << "the choice's text at " << r.left;
    }
    {
        const TbRect arrow { int16_t(kDropDown.top + 2), int16_t(kDropDown.right - 12), int16_t(kDropDown.bottom - 2),
            int16_t(kDropDown.right - 2) };
        EXPECT_GT(s.Count(arrow, Dark), 6) << "the drop-down's arrow";
        EXPECT_EQ(s.At(kDropDown.left + 40, kDropDown.top + 3), face) << "the drop-down's face";
        EXPECT_GT(s.Count(TbRect { int16_t(kDropDown.top + 3), int16_t(kDropDown.left + 3), int16_t(kDropDown.bottom - 3), int16_t(kDropDown.right - 16) }, Dark), 3)
            << "the drop-down's text";
    }

    // Bevel buttons: the pushing one raised (dark bottom edge and its inner shadow),
    // the toggling one that is on sunken (dark top edge and the shadow under it).
    const int bevelX = (kBevel.left + kBevel.right) / 2;
    EXPECT_EQ(s.At(bevelX, kBevel.bottom - 1), text);
    EXPECT_EQ(s.At(bevelX, kBevel.bottom - 2), shadow);
    EXPECT_FALSE(Dark(s.At(bevelX, kBevel.top)));
    EXPECT_EQ(s.At(bevelX, kBevelOn.top), text);
    EXPECT_EQ(s.At(bevelX, kBevelOn.top + 1), shadow);
    EXPECT_FALSE(Dark(s.At(bevelX, kBevelOn.bottom - 1)));
    // A bevel push button whose variable holds 1 stays raised.
    EXPECT_EQ(s.At(bevelX, kBevelHeld.bottom - 1), text);
    EXPECT_EQ(s.At(bevelX, kBevelHeld.bottom - 2), shadow);
    EXPECT_FALSE(Dark(s.At(bevelX, kBevelHeld.top)));

    // The button grid of 3 x 2 cells of 40 x 30, cell 5 pressed in: raised cells end in
    // a dark edge, the pressed one in a light one, and its left edge is in the shadow.
    EXPECT_EQ(s.At(kGrid.left + 39, kGrid.top + 15), text) << "cell 1's right edge";
    EXPECT_EQ(s.At(kGrid.left + 20, kGrid.top + 29), text) << "cell 1's bottom edge";
    EXPECT_EQ(s.At(kGrid.left + 39, kGrid.top + 45), text) << "cell 4 is raised";
    EXPECT_EQ(s.At(kGrid.left + 79, kGrid.top + 45), white) << "cell 5 is pressed";
    EXPECT_EQ(s.At(kGrid.left + 40, kGrid.top + 45), shadow);

    // Picture button and picture menu without a picture: a grey frame, nothing inside.
    for (const TbRect& r : { kPictureButton, kPictureMenu }) {
        const TbRect top { r.top, r.left, int16_t(r.top + 1), r.right };
        EXPECT_GT(s.Count(top, is(0)), 10) << r.top;
        EXPECT_GT(s.Count(top, is(white)), 10) << r.top;
        EXPECT_EQ(s.Count(Inset(r, 1), [](uint32_t p) { return p != 0xFFFFFFu; }), 0) << r.top;
    }

    // Push button, radio button and check box as before.
    EXPECT_EQ(s.At(kPush.left + 6, kPush.top + 4), face);
    EXPECT_GT(s.Count(Inset(kPush, 3), Dark), 0) << "the push button's title";
    for (const TbRect& r : { kRadio, kCheckBox }) {
        const int glyphTop = (r.top + r.bottom) / 2 - 6;
        EXPECT_GT(s.Count(TbRect { int16_t(glyphTop + 3), int16_t(r.left + 3), int16_t(glyphTop + 9), int16_t(r.left + 9) }, Dark), 0)
            << "the mark at " << r.left;
        EXPECT_GT(s.Count(TbRect { r.top, int16_t(r.left + 16), r.bottom, r.right }, Dark), 0) << "the title at " << r.left;
    }
    s.Done(HasFailure());
}

// The structure's look is Platinum (its 'Look' byte 4) and the objects take the
// structure's: tabs along the top on their 0xCCCC faces inside a black pane, the button
// grid's pressed cell edged in 0x9999, a drop-down on the 0xDDDD face in a black octagon
// with their twin arrows, the dial filled in the lavender accent.
TEST_F(FormLooksStartTest, AStructureInThePlatinumLookDrawsEveryClassItsWay)
{
    newDatabase = true;
    const std::filesystem::path png = PngPath("every-control-platinum");
    testsupport::ChildOutcome out = RunInNewProcess(
        [png] {
            gBuild = [] { return BuildEveryControl(0); };
            InstallFormReader();
            const uint8_t asDefault = 0, platinum = 4;
            testsupport::ChildReport("writeLook", int32_t(PseudoWriteResource(&asDefault, 1, kLook, 128, 0)) +
                    int32_t(PseudoWriteResource(&platinum, 1, kLook, 2, 0)));
            TheDatabaseOpenServices().SelectLook(0);
            TheDatabaseOpenServices().LoadLookSettings();
            testsupport::ChildReport("current", int32_t(appearance::CurrentLookNumber()));
            const bool vars = SetTextArray("aTabs", { "First", "Second", "Third" }, 2) && SetLongVar("vGrid", 5) &&
                              SetLongVar("vBevel", 0) && SetLongVar("vBevelOn", 1) && SetLongVar("vBevelHeld", 1) &&
                              SetLongVar("vRuler", 50) && SetLongVar("vThermometer", 100) && SetLongVar("vDial", 50) &&
                              SetTextArray("aCombo", { "Apple", "Pear" }, 2, "Pear") &&
                              SetTextArray("aDropDown", { "Red", "Blue" }, 1) &&
                              SetTextArray("aPopup", { "North", "South" }, 2) && SetLongVar("vPush", 0) &&
                              SetLongVar("vRadio", 1) && SetLongVar("vCheckBox", 1) && SetLongVar("vPictureButton", 0) &&
                              SetLongVar("vPictureMenu", 0);
            testsupport::ChildReport("vars", vars);
            ShowStructureForm(png, 620, 240, "");
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("open"));
    ASSERT_EQ(out.Int("write"), 0);
    ASSERT_EQ(out.Int("writeLook"), 0);
    EXPECT_EQ(out.Int("current"), 4);
    ASSERT_TRUE(out.Bool("vars"));
    ASSERT_TRUE(out.Bool("loaded"));
    ASSERT_TRUE(out.Bool("drawn"));
    ASSERT_TRUE(out.Bool("saved"));
    Screen s(png);
    ASSERT_TRUE(s.Loaded());
    auto is = [](uint32_t colour) { return [colour](uint32_t p) { return p == colour; }; };

    // The tabs: the unselected ones on 0xCCCC, every tab's top outline black, the pane's
    // black bottom with its 0xEEEE highlight inside the left edge.
    EXPECT_GT(s.Count(TbRect { kTabs.top, kTabs.left, int16_t(kTabs.top + 24), kTabs.right }, is(0xCCCCCC)), 60)
        << "the unselected tabs' faces";
    EXPECT_TRUE(Dark(s.At((kTabs.left + kTabs.right) / 2, kTabs.bottom - 1))) << "the pane's bottom";
    EXPECT_EQ(s.At(kTabs.left + 1, kTabs.bottom - 10), 0xEEEEEEu) << "the pane's highlight";
    // The button grid (3 by 2, cell 5 pressed) and the pop-up menu.
    EXPECT_GT(s.Count(kGrid, is(0x999999)), 30) << "the grid's grey lines and the pressed edge";
    // The drop-down list is the look's pop-up (the pop-up menu object draws its own).
    EXPECT_GT(s.Count(kDropDown, is(0xDDDDDD)), 200) << "the pop-up's face";
    EXPECT_TRUE(Dark(s.At((kDropDown.left + kDropDown.right) / 2, kDropDown.top))) << "its octagon's top";
    EXPECT_FALSE(Dark(s.At(kDropDown.left, kDropDown.top))) << "its cut corner";
    EXPECT_GT(s.Count(TbRect { kDropDown.top, int16_t(kDropDown.right - 20), kDropDown.bottom, kDropDown.right }, Dark), 15)
        << "its twin arrows";
    // The dial at its middle: half of it in accent level 6.
    EXPECT_GT(s.Count(kDial, is(0x9C9CFF)), 200) << "the dial's filled half";
    EXPECT_GT(s.Count(kDial, is(0xCCCCCC)), 200) << "its empty half";
    s.Done(HasFailure());
}

} // namespace
