// Form controls after the program's real start draw through the look manager's look:
// in a new process the structure is opened, a form of the structure holding a button
// and a checked check box is drawn headless and the screen saved as PNG; read back from
// the file, the button shows the 2000 look's bevel (light top and left, dark bottom and
// right edges over the button face) and the check box its check glyph.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/runtime/FormFixture.h"

#include "app/ProcessWindows.h"
#include "app/ProgramMain.h"
#include "forms/appearance/VI_Handler_2000.h"
#include "forms/appearance/VI_Manager.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "storage/PseudoResources.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace dbrun;
using namespace formrec;
using FormLooksStartTest = DatabaseRunFixture;

constexpr int16_t kX = 60, kY = 80;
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

TEST_F(FormLooksStartTest, AFormOfTheStructureDrawsItsControlsInTheManagersLook)
{
    newDatabase = true;
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("7q-form-looks-" + std::to_string(::getpid()) + ".png");
    testsupport::ChildOutcome out = RunInNewProcess(
        [png] {
            appearance::VI_Manager* m = appearance::TheLookManager();
            testsupport::ChildReport("look2000",
                m && dynamic_cast<appearance::VI_Handler_2000*>(m->currentLook) != nullptr);
            // The structure's form 1: its chunk is in the structure file; the record it
            // stands for comes from the form reader.
            const char chunk[8] = { 'F', 'O', 'R', 'M', 1, 0, 0, 0 };
            testsupport::ChildReport("write", int32_t(PseudoWriteResource(chunk, 8, "FO7Q"_os, 1, 0)));
            TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* form) -> OSErr {
                *form = resource && TbHandleGetSize(resource) >= 8 && std::memcmp(*resource, "FORM", 4) == 0 ? BuildForm()
                                                                                                       : nullptr;
                return *form ? OSErr(noErr) : OSErr(9001);
            };
            LanguageValueRecord on = MakeLong(1), off = MakeLong(0);
            testsupport::ChildReport("vars", SetVariable(kScopeProcess, on, PString("vCheck"), 0) &&
                    SetVariable(kScopeProcess, off, PString("vOK"), 0));
            auto* window = new VFormWindow(nullptr, 5, false, false, false);
            window->SetPosition(kX, kY, 0);
            window->SetSize(300, 120, 0);
            window->SetShown(true);
            auto context = std::make_unique<VFormContext>(nullptr, false, window);
            int16_t err = 0;
            testsupport::ChildReport("loaded", context->LoadFormByNumber(1, 0, &err));
            context->SetCurrentPage(1);
            context->SetWindowContentOrigin(0, 0);
            context->SetWindowContentWidth(300);
            context->SetWindowContentHeight(120);
            context->UpdateExtent(true);
            InvalidateWindowRect(context->GetToolboxWindow(), TbRect { 0, 0, 120, 300 });
            testsupport::ChildReport("drawn", context->DrawNow());
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            testsupport::ChildReport("saved", testsupport::SaveScreenPng(png));
            context.reset();
        },
        ProgramLayers());
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_TRUE(out.Bool("look2000")) << "no theme: the manager's current look is the 2000 look";
    ASSERT_EQ(out.Int("write"), 0);
    ASSERT_TRUE(out.Bool("vars"));
    ASSERT_TRUE(out.Bool("loaded")) << "the structure's form 1 loads";
    ASSERT_TRUE(out.Bool("drawn"));
    ASSERT_TRUE(out.Bool("saved"));

    cairo_surface_t* saved = testsupport::LoadPngArgb(png);
    ASSERT_NE(saved, nullptr);
    auto at = [&](int x, int y) { return testsupport::PixelAt(saved, kX + x, kY + y) & 0xFFFFFF; };
    const uint32_t face = Rgb(gdi::GetSysColor(gdi::COLOR_BTNFACE)),
                   light = Rgb(gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT)),
                   shadow = Rgb(gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
    auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50; };
    auto lighter = [](uint32_t a, uint32_t b) {
        auto sum = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF); };
        return sum(a) > sum(b);
    };

    // The bevel: the top and left edges light, the bottom and right ones dark, the face
    // in the button face colour.
    const int midX = (kButton.left + kButton.right) / 2, midY = (kButton.top + kButton.bottom) / 2;
    const uint32_t top = at(midX, kButton.top), left = at(kButton.left, midY);
    const uint32_t bottom = at(midX, kButton.bottom - 1), right = at(kButton.right - 1, midY);
    EXPECT_EQ(at(midX, kButton.bottom - 2), shadow) << "the inner shadow line";
    EXPECT_EQ(at(kButton.right - 2, midY), shadow);
    EXPECT_TRUE(top == light || lighter(top, face)) << std::hex << top;
    EXPECT_TRUE(left == light || lighter(left, face)) << std::hex << left;
    EXPECT_TRUE(dark(bottom) || bottom == shadow) << std::hex << bottom;
    EXPECT_TRUE(dark(right) || right == shadow) << std::hex << right;
    EXPECT_TRUE(lighter(top, bottom) && lighter(left, right)) << "light top-left, dark bottom-right";
    EXPECT_EQ(at(kButton.left + 6, kButton.top + 4), face) << "the button face";
    int titleInk = 0;
    for (int y = kButton.top + 3; y < kButton.bottom - 3; ++y)
        for (int x = kButton.left + 3; x < kButton.right - 3; ++x)
            titleInk += dark(at(x, y)) ? 1 : 0;
    EXPECT_GT(titleInk, 0) << "the enabled button's title is in the text colour, not the bevel's grey";

    // The check glyph: a 12-pixel box at the left of the check box, centred on its
    // height, with a dark mark inside its white well.
    const int glyphTop = (kCheck.top + kCheck.bottom) / 2 - 6;
    int mark = 0, well = 0;
    for (int y = glyphTop + 3; y < glyphTop + 10; ++y)
        for (int x = kCheck.left + 3; x < kCheck.left + 10; ++x) {
            mark += dark(at(x, y)) ? 1 : 0;
            well += at(x, y) == 0xFFFFFFu ? 1 : 0;
        }
    EXPECT_GT(mark, 5) << "the check mark";
    EXPECT_GT(well, 5) << "the glyph's white well";
    const uint32_t glyphEdge = at(kCheck.left, glyphTop + 6);
    EXPECT_TRUE(glyphEdge == shadow || dark(glyphEdge)) << "the sunken edge of the glyph " << std::hex << glyphEdge;
    cairo_surface_destroy(saved);
    if (!HasFailure())
        std::filesystem::remove(png);
    else
        ADD_FAILURE() << "the screen is kept in " << png;
}

} // namespace
