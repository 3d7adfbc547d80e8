// A drop-down list in a dialog of the running program: the form is written in the form
// text with a drop-down list over a text array and an OK button, compiled by the
// program's form compiler and read by its own form reader; a tokenised method fills the
// array, the dialog opens by name on the headless screen, a click on the drop-down opens
// its list window, a click on its third row chooses "Cairo", OK ends the dialog. The
// array's current element is read back, and the screen, saved as PNG and read back,
// shows at the drop-down's place what the drop-down shows with element 3 chosen.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProcessWindows.h"
#include "app/ProgramMain.h"
#include "design/formeditor/FormText.h"
#include "forms/appearance/ArrayPopups.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormObject_Control.h"
#include "host/Display.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// FillMethod writes this number straight into a command token, so it has to be the number under
// which the interpreter knows the array command; no name lookup would catch a wrong one.
constexpr int16_t kArrayText = 222;

// Bounds run top, left, bottom, right: "20 20 40 220" is a drop-down 200 wide and 20 high, and the
// button's 220 and 310 fit only across the 320 wide window. The names aCity and bOK are used again
// below to find the objects' rectangles and to check which object ended each loop, so they must
// change together.
const char* const kForm =
    "form 21002 \"PickCity\" {\n"
    "    title \"City\"\n"
    "    size 320 200 fixed yes yes\n"
    "    page 1 {\n"
    "        variable \"aCity\" 20 20 40 220 dropdown \"aCity\"\n"
    "        variable \"bOK\" 150 220 172 310 default \"bOK\" title \"OK\" action accept\n"
    "    }\n"
    "}\n";

// ARRAY TEXT(aCity;4), then its elements.
MethodCode FillMethod()
{
    // The lines are put together from tokens, so no source text is parsed here. The caller gets
    // the finished code and has to release it with DisposeMethodCode.
    MethodCodeBuilder method;
    TokenLineBuilder declare;
    declare.Command(kArrayText).Kind(kTokOpenParen).Named(kTokProcessVariable, "aCity").Kind(kTokSeparator).Long(4)
        .Kind(kTokCloseParen);
    method.AddLine(declare);
    const char* names[] = { "Berlin", "Bonn", "Cairo", "Dakar" };
    for (int i = 0; i < 4; ++i) {
        TokenLineBuilder line;
        // Array elements count from 1 while names counts from 0: i = 2 writes "Cairo" into
        // aCity{3}, the row the test clicks.
        line.Named(kTokProcessVariable, "aCity").Kind(kTokOpenBrace).Long(i + 1).Kind(kTokCloseBrace)
            .Kind(kTokAssign).Alpha(names[i]);
        method.AddLine(line);
    }
    return method.Take(true);
}

// Reads the whole variable record, changes only its current element and writes it back, so the
// four names stay as they are. The array must already have been filled; n is 1 to 4 here.
void SelectCity(int16_t n)
{
    LanguageValueRecord a;
    GetVariable(kScopeProcess, PString("aCity"), a, 0);
    a.Set<int16_t>(kLvArrayCurrent, n);
    SetVariable(kScopeProcess, a, PString("aCity"), 0);
}

class ArrayPopupDialogProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        RunFormDialogsOnHeadlessScreen(true);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the switch does not stay on for tests that run
        // later in the same process.
        RunFormDialogsOnHeadlessScreen(false);
        DatabaseRunFixture::TearDown();
    }
};

TEST_F(ArrayPopupDialogProgramTest, AClickOpensTheDropDownsListAndAClickOnRowThreeChoosesItsCity)
{
    MakeStructure();
    const std::filesystem::path png = home.path() / "city.png";
    // The body runs in a process of its own and hands its results over by name through
    // ChildReport. An early return leaves the later names unreported, which is why the assertions
    // after the run check "compiled", "opened" and "dropDown" first, in that order.
    testsupport::ChildOutcome run = RunInNewProcess(
        [this, png] {
            const std::string path = (home.path() / "Dialogs.RSR").string();
            TbResFileCreateByName(path);
            const int16_t ref = TbResFileOpenByName(path);
            // TbResourceAdd is given no file, so the new file has to be the current one before the
            // form is added.
            TbResFileSetCurrent(ref);
            std::vector<CompiledForm> forms;
            std::string error;
            testsupport::ChildReport("compiled", CompileFormText(kForm, "city.forms.txt", &forms, &error));
            testsupport::ChildReport("error", error);
            if (forms.size() != 1)
                return;
            // The compiled bytes belong to the vector; the resource needs them in a handle, hence
            // the copy.
            Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
            std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
            TbResourceAdd(h, "FO7Q"_os, forms[0].id, PString("PickCity").s);

            MethodCode fill = FillMethod();
            for (int32_t i = 0; i < MethodLineCount(fill); ++i) {
                LanguageValueRecord out;
                ExecuteTokens(nullptr, 0, MethodLine(fill, i), kStatementMode, out, 0, 0, 0, 0, nullptr, nullptr);
            }
            DisposeMethodCode(&fill);
            // A known start: Berlin shows first, so a later current element of 3 can only come
            // from the click.
            SelectCity(1);

            DialogHandle dialog = OpenDialog("PickCity", nullptr, 1, 0, false, NewDialogContext(false), false);
            testsupport::ChildReport("opened", dialog != nullptr);
            if (!dialog)
                return;
            TbWindow* w = dialog->context->GetToolboxWindow();
            VFormObject_Control* drop = nullptr;
            // Objects of other classes give null in the cast and are passed over. The form holds a
            // single drop-down, so it does not matter that the last match would win.
            for (VFormObject* o : dialog->context->Objects())
                if (auto* c = dynamic_cast<VFormObject_Control*>(o); c && !c->IsField() && c->Subtype() == kCtlDropDown)
                    drop = c;
            testsupport::ChildReport("dropDown", drop != nullptr);
            if (!drop)
                return;
            TbRect r {};
            GetDialogObjectRect(dialog, "aCity", &r);
            // Object rectangles are relative to the window, while clicks and pixels use screen
            // coordinates: in a window whose left is 100, an object at 20 starts at 120.
            const int16_t left = int16_t(w->bounds.left + r.left), top = int16_t(w->bounds.top + r.top);
            const int16_t right = int16_t(w->bounds.left + r.right), bottom = int16_t(w->bounds.top + r.bottom);
            testsupport::ChildReport("left", int64_t(left));
            testsupport::ChildReport("top", int64_t(top));
            testsupport::ChildReport("right", int64_t(right));
            testsupport::ChildReport("bottom", int64_t(bottom));

            // The drop-down's pixels on the screen as it shows a city.
            auto shown = [&](int16_t city) {
                // 0 means "as it is now": the array is left alone, so the picture shows what the
                // user's click did. A positive number selects that element first.
                if (city > 0)
                    SelectCity(city);
                // The order matters: the window is redrawn, then composited onto the screen
                // surface, then flushed, because the pixels are read from that surface.
                InvalidateWindowRect(w, w->port.portRect);
                dialog->context->DrawNow();
                TbWindowsMarkScreenChanged();
                cairo_surface_t* screen = HostDisplayScreenSurface();
                TbWindowsComposite(screen);
                cairo_surface_flush(screen);
                std::string pixels;
                // The right and bottom edges are excluded, and the mask drops the top byte, so two
                // pictures compare by colour alone.
                for (int y = top; y < bottom; ++y)
                    for (int x = left; x < right; ++x)
                        pixels += std::to_string(testsupport::PixelAt(screen, x, y) & 0xFFFFFF) + ",";
                return pixels;
            };
            const std::string berlin = shown(0);

            // The user: the drop-down, its third row, then OK.
            const int16_t item = appearance::ListItemHeight(*drop);
            testsupport::ChildReport("item height", int64_t(item));
            const uint32_t menus = TbMenuPopUpCount();
            formtest::ScriptedMouse mouse({});
            mouse.Click(int16_t((left + right) / 2), int16_t((top + bottom) / 2));
            // Aims at the middle of the third row, two full rows and a half below the drop-down's
            // bottom edge: with rows 16 high that is bottom + 40, inside the row from 32 to 48.
            mouse.Click(int16_t(left + 30), int16_t(bottom + 2 * item + item / 2), 0, 20);
            TbRect ok {};
            GetDialogObjectRect(dialog, "bOK", &ok);
            mouse.Click(int16_t(w->bounds.left + (ok.left + ok.right) / 2),
                        int16_t(w->bounds.top + (ok.top + ok.bottom) / 2), 0, 40);
            // The loop answers when an object's click counts: the choice first, then OK.
            std::string endings;
            for (int i = 0; i < 2; ++i) {
                // The loop fills in a Pascal string, length in byte 0 and text from byte 1: 5
                // followed by "aCity" is read as "aCity".
                uint8_t ending[32] = {};
                // Starts as true so that a loop that never sets it shows up as " cancelled" in the
                // endings and fails the comparison.
                bool cancelled = true;
                RunDialogLoop(dialog, ending, &cancelled, nullptr);
                endings += std::string(reinterpret_cast<char*>(ending + 1), ending[0]) + (cancelled ? " cancelled; " : "; ");
            }
            testsupport::ChildReport("endings", endings);
            testsupport::ChildReport("menus", int64_t(TbMenuPopUpCount() - menus));
            testsupport::ChildReport("list closed", appearance::OpenListWindowView() == nullptr);
            LanguageValueRecord a;
            GetVariable(kScopeProcess, PString("aCity"), a, 0);
            // Read before the calls of shown(3) and shown(2) below, which set the current element
            // themselves and would hide what the click chose.
            testsupport::ChildReport("current", int64_t(a.ArrayCurrent()));

            const std::string chosen = shown(0);
            // Saved while the screen still shows the user's choice; the comparisons after it
            // redraw the drop-down with other elements.
            testsupport::ChildReport("png", testsupport::SaveScreenPng(png));
            testsupport::ChildReport("changed on screen", chosen != berlin);
            testsupport::ChildReport("as Cairo shows", chosen == shown(3));
            testsupport::ChildReport("not as Bonn shows", chosen != shown(2));
            CloseDialog(dialog, false);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("compiled")) << run.Text("error");
    ASSERT_TRUE(run.Bool("opened"));
    ASSERT_TRUE(run.Bool("dropDown")) << "the running form made the drop-down of the form text";
    EXPECT_EQ(run.Text("endings"), "aCity; bOK; ") << "the choice counts as a click; OK accepts";
    EXPECT_EQ(run.Int("menus"), 0) << "a drop-down list opens its list window, not the pop-up menu";
    EXPECT_TRUE(run.Bool("list closed"));
    EXPECT_EQ(run.Int("current"), 3) << "the third row chose Cairo";
    EXPECT_TRUE(run.Bool("changed on screen"));
    EXPECT_TRUE(run.Bool("as Cairo shows"));
    EXPECT_TRUE(run.Bool("not as Bonn shows"));
    ASSERT_TRUE(run.Bool("png"));

    // The saved screen shows a city's name in dark ink inside the drop-down.
    cairo_surface_t* saved = testsupport::LoadPngArgb(png);
    ASSERT_NE(saved, nullptr);
    int dark = 0;
    // Leaves out 2 pixels at the edges and 20 at the right end, so that marks there are not
    // counted as part of the name.
    for (int64_t y = run.Int("top") + 2; y < run.Int("bottom") - 2; ++y)
        for (int64_t x = run.Int("left") + 2; x < run.Int("right") - 20; ++x) {
            const uint32_t p = testsupport::PixelAt(saved, int(x), int(y)) & 0xFFFFFF;
            // A pixel counts when red, green and blue are all below 0x70: 0x202020 does, pure red
            // 0xFF0000 does not.
            dark += ((p >> 16) & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x70 ? 1 : 0;
        }
    EXPECT_GT(dark, 10) << "the chosen city is written in the drop-down";
    cairo_surface_destroy(saved);
}

} // namespace
