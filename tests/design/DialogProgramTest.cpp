// The program's own confirmation goes through the forms layer once the program has
// started: with the "daccord" form in a resource file of the program, the form opens
// by name on the headless screen and a click on its accept or cancel button is the
// caller's answer; nothing is taken from the dialog script.
#include "app/AboutBox.h"
#include "app/ApplicationWindowLoop.h"
#include "app/HelpMenu.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"
#include "tests/language/commands/StructureFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogArrays.h"
#include "forms/entry/DialogLists.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/DisplayTitles.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Fonts.h"
#include "toolbox/Menus.h"
#include "forms/entry/saisierec.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/listbox/VGridColumn.h"
#include "forms/windows/ToolBar.h"
#include "forms/runtime/VFormObject_Control.h"
#include "toolbox/TextEdit.h"
#include "host/Display.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "tests/forms/fixtures/DialogTurns.h"
#include "toolbox/Layer.h"
#include "tests/support/ScreenSupport.h"
#include "forms/entry/DialogRun.h"
#include "framework/windows/VDial7Q.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/entry/ValueChecks.h"
#include "forms/runtime/VFormContext.h"
#include "host/DialogProvider.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using formtest::Events;
using formtest::MakeForm;
using formtest::ObjectDesc;

// Rectangles are top, left, bottom, right in the form's own coordinates. The tests click the
// middle of one: for kOK that is (20 + 110) / 2 = 65 across and (40 + 64) / 2 = 52 down, for
// kCancel 175 across and 52 down. The two do not overlap, so a click meant for one cannot answer
// for the other.
const TbRect kOK { 40, 20, 64, 110 }, kCancel { 40, 130, 64, 220 };

// The one name serves as the object's name and as its variable's name, so the button is found both
// by the calls that search objects and by those that search variables.
ObjectDesc Button(const char* name, TbRect rect)
{
    ObjectDesc d;
    d.kind = formrec::kKindActive;
    d.name = name;
    d.rect = rect;
    d.subtype = 2;
    // Event 4 is the only one the button takes. The object method test depends on it: asked for
    // event 9, the same button must run nothing.
    d.events = Events({ 4 });
    d.variable = name;
    return d;
}

// The confirmation form: OK accepts (action 2), Cancel cancels (action 1).
OSErr ReadConfirmForm(Handle resource, Handle* form)
{
    *form = nullptr;
    // The resource is only checked for being a chunk; its bytes describe no buttons. On a mismatch
    // the caller gets 9001 and a form that is already null, so no stale handle is left in its
    // variable.
    if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
        return 9001;
    *form = MakeForm({ {}, { Button("bOK", kOK), Button("bCancel", kCancel) } }, Events({ 1, 4 }));
    // Button puts no action in its description, so the action byte is written into the finished
    // record, found again by name. The byte is what turns a click into yes or no; without it the
    // two buttons would differ only in name and place.
    formrec::SetByte(FindObjectByName(*form, PString("bOK").s), formrec::kActiveActionOffset, 2);
    formrec::SetByte(FindObjectByName(*form, PString("bCancel").s), formrec::kActiveActionOffset, 1);
    return noErr;
}

// A form whose button "bMark" runs method 25000 when clicked (event 4).
constexpr int16_t kMarkMethod = 25000;
// Takes the same arguments as ReadConfirmForm, so that it fits the same reader service. It sets no
// action bytes: the test that uses it calls the object's method by name and never needs a button
// to end the dialog.
OSErr ReadMarkForm(Handle resource, Handle* form)
{
    *form = nullptr;
    if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
        return 9001;
    // The description is copied and changed for this button alone. "bCancel" is built without a
    // method, which makes it the object for the case where there is nothing to run.
    ObjectDesc mark = Button("bMark", kOK);
    mark.method = kMarkMethod;
    *form = MakeForm({ {}, { mark, Button("bCancel", kCancel) } }, Events({ 1, 4 }));
    // Success is reported with the form handed over through the out parameter; the resource handle
    // itself is neither changed nor disposed of here.
    return noErr;
}

// The window makers in these tests capture nothing, so what they need reaches them through globals
// or statics. This one is read at the moment a window is made, so it must be set before the call
// that opens the dialog.
const TbRect* gClickAt = nullptr;
// Points to a ScriptedMouse that is local to the running test's child function. It is valid only
// until that function returns, and each test that clicks sets it anew before it installs its
// window maker.
formtest::ScriptedMouse* gMouse = nullptr;

// The test plays the user on the headless screen; without it a headless run answers
// Cancel as its usage says.
class DialogProgramTest : public DatabaseRunFixture {
protected:
    // The switch is turned on before the test body, so a child starts with the forms running on
    // the headless screen. A test of the unattended case has to turn it off itself, inside the
    // child.
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        RunFormDialogsOnHeadlessScreen(true);
    }
    // Undone in the reverse order of SetUp, so that the switch is off again before the base
    // fixture takes its own things down and no later test inherits it.
    void TearDown() override
    {
        RunFormDialogsOnHeadlessScreen(false);
        DatabaseRunFixture::TearDown();
    }
};

TEST_F(DialogProgramTest, TheConfirmationFormOpensByNameAndItsButtonsAnswerTheCaller)
{
    MakeStructure();
    // The child's findings come back as named reports, and the expectations after the run read
    // them by the same names. A name changed on one side must be changed on the other.
    testsupport::ChildOutcome run = RunInNewProcess(
        [this] {
            // The program's design layer installed the stored-form reader; the form's
            // records come from the stand-in.
            TheFormEditorServices().ReadFormFromIFF = ReadConfirmForm;
            // The file is created, opened and made current before anything is added. TbResourceAdd
            // takes no file argument, so the current file decides where the resource goes.
            const std::string path = (home.path() / "Dialogs.RSR").string();
            TbResFileCreateByName(path);
            const int16_t ref = TbResFileOpenByName(path);
            TbResFileSetCurrent(ref);
            // Twelve bytes in the IFF manner: the tag FORM, a big-endian length of 4, and the type
            // LAYO, which is all that the length counts. It is enough for the chunk test in the
            // reader; the objects come from MakeForm.
            const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'O' };
            Handle h = TbHandleNew(sizeof chunk);
            std::memcpy(*h, chunk, sizeof chunk);
            // The name given here is what the lookup goes by. With another name the program would
            // not reach this form, and the clicks would have no window to go to.
            TbResourceAdd(h, "FO7Q"_os, 20200, PString("daccord").s);
            // Reset before the dialogs run, so that the count reported at the end covers these two
            // confirmations only. It has to stay 0, which shows that the answers came from the
            // form.
            DialogScript().Reset();
            // The mouse starts with an empty script. Its clicks cannot be written down beforehand,
            // because they depend on where the window is placed.
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            // The standard window is made first and the click is worked out from its place: window
            // left + 65 and window top + 52 for kOK. The click is queued before the dialog's loop
            // starts, so it is waiting when the loop first asks for events.
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                // The maker may be left without a window, and then no click is queued. The window,
                // null or not, is still passed back, since the caller needs the result of the
                // standard maker.
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                    gMouse->Click(int16_t(w->bounds.left + (gClickAt->left + gClickAt->right) / 2),
                                  int16_t(w->bounds.top + (gClickAt->top + gClickAt->bottom) / 2));
                return window;
            });
            // Set before the call and not after it: ConfirmDialog makes its window, and so reads
            // this pointer, before it returns. The same holds for kCancel below.
            gClickAt = &kOK;
            testsupport::ChildReport("ok", ConfirmDialog(nullptr, PString("Delete the record?").s));
            gClickAt = &kCancel;
            testsupport::ChildReport("cancel", ConfirmDialog(nullptr, PString("Delete the record?").s));
            // The maker is taken away while the mouse it clicks with still exists. Left in place,
            // it would reach through gMouse to an object that is gone once this function returns.
            SetDialogWindowMaker(nullptr);
            testsupport::ChildReport("scripted", int64_t(DialogScript().DialogsRun()));
            // Asked after both confirmations have returned: null means that neither of them left
            // its dialog open.
            testsupport::ChildReport("windows", FirstOpenDialog() == nullptr);
        },
        ProgramLayers());
    // Both answers are checked because either alone proves little: a dialog that always said no,
    // or always said yes, would pass one of the two.
    EXPECT_TRUE(run.Bool("ok")) << "the accept button answers yes";
    EXPECT_FALSE(run.Bool("cancel")) << "the cancel button answers no";
    EXPECT_EQ(run.Int("scripted"), 0) << "the script answered nothing";
    EXPECT_TRUE(run.Bool("windows"));
}

// The same form and resource as in the test before, but with the headless switch off and no window
// maker or mouse. The call has to come back without a click, with no as its answer and the message
// echoed once.
TEST_F(DialogProgramTest, HeadlessWithNobodyToAnswerTheFormAnswersCancelAndIsEchoed)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [this] {
            // Turns off what SetUp turned on. Without this line the form would open on the
            // headless screen and wait for a click that this test never sends.
            RunFormDialogsOnHeadlessScreen(false);
            TheFormEditorServices().ReadFormFromIFF = ReadConfirmForm;
            const std::string path = (home.path() / "Dialogs.RSR").string();
            TbResFileCreateByName(path);
            const int16_t ref = TbResFileOpenByName(path);
            TbResFileSetCurrent(ref);
            const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'O' };
            Handle h = TbHandleNew(sizeof chunk);
            std::memcpy(*h, chunk, sizeof chunk);
            TbResourceAdd(h, "FO7Q"_os, 20200, PString("daccord").s);
            DialogScript().Reset();
            // The counter is read before the call and subtracted afterwards, so an echo made while
            // the program started does not count. Exactly one more is expected for the one
            // message.
            const int32_t echoed = DialogEchoCount();
            testsupport::ChildReport("answer", ConfirmDialog(nullptr, PString("Delete the record?").s));
            testsupport::ChildReport("echoed", int64_t(DialogEchoCount() - echoed));
            testsupport::ChildReport("unattended", DialogProviderInUse().Unattended());
            // Read after ConfirmDialog has returned, so it tells that no dialog is left open
            // behind the answer.
            testsupport::ChildReport("opened", FirstOpenDialog() != nullptr);
        },
        ProgramLayers());
    EXPECT_FALSE(run.Bool("answer"));
    EXPECT_EQ(run.Int("echoed"), 1) << "the message goes to the error stream";
    EXPECT_TRUE(run.Bool("unattended"));
    EXPECT_FALSE(run.Bool("opened"));
}

// The form compiled from resources/Dialogs.forms.txt into the program's Res7Q.RSR,
// read by the program's own reader: no stand-in.
TEST_F(DialogProgramTest, TheShippedConfirmationFormRunsInTheProgram)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // No resource file is opened in this test, so the form can only be found if the
            // started program already has its own file open and the form is in it. Reported on its
            // own, it separates a form that is not there from one that does not answer.
            testsupport::ChildReport("shipped", TbResourceGetByName("FO7Q"_os, PString("daccord").s) != nullptr);
            DialogScript().Reset();
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            static TbRect sOK;
            // The shipped form's layout is not known to the test, so the button's place is asked
            // of the dialog by name. A layout change then needs no change here, as long as the
            // button is still called "bOK".
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbRect r {};
                GetDialogObjectRect(request.dialog, "bOK", &r);
                sOK = r;
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                    gMouse->Click(int16_t(w->bounds.left + (sOK.left + sOK.right) / 2),
                                  int16_t(w->bounds.top + (sOK.top + sOK.bottom) / 2));
                return window;
            });
            // Nothing replaces the reader service here, so the answer depends on the program's own
            // reader making a form whose "bOK" accepts.
            testsupport::ChildReport("ok", ConfirmDialog(nullptr, PString("Delete the record?").s));
            SetDialogWindowMaker(nullptr);
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("shipped")) << "the form is compiled into the program's resource file";
    EXPECT_TRUE(run.Bool("ok"));
}

// A round's "<name>.enabled" "0" refuses the object's press and "<name>.visible" "0"
// hides it: the user's clicks go to the shipped confirmation form in order, and the
// first one the form takes is the answer. The state keys come back as they went.
TEST_F(DialogProgramTest, AnObjectDisabledOrHiddenForTheRoundTakesNoPress)
{
    MakeStructure();
    // One round: the state keys handed in with the variables, the buttons clicked in this order,
    // and the button that must be the answer.
    struct Case {
        std::map<std::string, std::string> states;
        std::vector<std::string> clicks;
        const char* answer; // the button, "" for Cancel
    };
    // Trace of the second round: "bOK" is disabled, so the first click is refused and the second,
    // on "bCancel", ends the form with no. In the fourth, "bCancel" is hidden, its click finds
    // nothing, and "bOK" answers. A state of "1" leaves the object as it was, and the last round
    // shows that "visible" set to "1" does not lift a disabled state.
    const Case cases[] = {
        { {}, { "bOK" }, "bOK" },
        { { { "bOK.enabled", "0" } }, { "bOK", "bCancel" }, "" },
        { { { "bOK.enabled", "1" } }, { "bOK", "bCancel" }, "bOK" },
        { { { "bCancel.visible", "0" } }, { "bCancel", "bOK" }, "bOK" },
        { { { "bCancel.visible", "1" } }, { "bCancel", "bOK" }, "" },
        { { { "bOK.enabled", "0" }, { "bOK.visible", "1" } }, { "bOK", "bCancel" }, "" },
    };
    // Carries the current round to the window maker, which captures nothing. The loop sets it
    // before each RunFormDialog, and the maker reads it while that call opens its window.
    static const Case* sCase = nullptr;
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            DialogScript().Reset();
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                // All the round's clicks are queued while the window is being made, since the
                // maker is not called again during the round. The form then takes them in order
                // until one of them ends it; the rest stay unused.
                for (const std::string& button : sCase->clicks) {
                    TbRect r {};
                    GetDialogObjectRect(request.dialog, button.c_str(), &r);
                    // The time given with each click is twice the double-click time, so two clicks
                    // that follow one another are too far apart to count as one double click.
                    if (w)
                        gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                                      int16_t(w->bounds.top + (r.top + r.bottom) / 2), 0,
                                      int32_t(2 * TbDoubleClickTime()));
                }
                return window;
            });
            std::string answers, kept;
            for (const Case& c : cases) {
                sCase = &c;
                // The round's keys are copied into a fresh set of variables, so nothing a round
                // changes reaches the next one, and the originals in the table stay available for
                // the comparison below.
                DialogVariables vars(c.states.begin(), c.states.end());
                vars["mess"] = "Delete the record?";
                const FormDialogAnswer answer = RunFormDialog("daccord", vars);
                // Cancelling adds an empty name, so each round leaves exactly one semicolon. The
                // six rounds give "bOK;;bOK;bOK;;;", and an answer in the wrong round shows by its
                // place.
                answers += (answer.accepted ? answer.button : std::string()) + ";";
                // One mark is written for each state key: "=" when its value came back as it went
                // in, "!" when it changed. The six rounds hold 0 + 1 + 1 + 1 + 1 + 2 = 6 keys,
                // hence the six equal signs expected.
                for (const auto& [key, value] : c.states)
                    kept += vars.at(key) == value ? "=" : "!";
                // A click the form refused may still wait: it must not reach the next.
                for (int i = 0; i < 100 && TbEventCount() != 0; ++i) {
                    TbEventRecord e {};
                    TbEventGetNext(0xFFFF, &e);
                }
            }
            SetDialogWindowMaker(nullptr);
            testsupport::ChildReport("answers", answers);
            testsupport::ChildReport("kept", kept);
        },
        ProgramLayers());
    // Put together from the same table with the same separator as in the child, so a new round
    // needs only its row. The count of equal signs below is fixed and must grow with the state
    // keys.
    std::string expected;
    for (const Case& c : cases)
        expected += std::string(c.answer) + ";";
    EXPECT_EQ(run.Text("answers"), expected);
    EXPECT_EQ(run.Text("kept"), "======") << "the state keys come back unchanged";
}

} // namespace

namespace {

// Counts the pixels of a rectangle whose red, green and blue are each below 0x50: 0x4F4F4F counts,
// 0x505050 does not, and the alpha byte is ignored. The rectangle is in window coordinates and is
// moved by the window's bounds, so the image must be one of the whole screen. Right and bottom
// edges are left out, and an empty rectangle gives 0.
int64_t DarkPixels(cairo_surface_t* saved, const TbWindow* w, const TbRect& r)
{
    int64_t n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            // The first coordinate is across and the second down, the other way round from TbRect,
            // whose first member is the top.
            const uint32_t p = testsupport::PixelAt(saved, w->bounds.left + x, w->bounds.top + y);
            n += ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50 ? 1 : 0;
        }
    return n;
}

} // namespace

// The runtime error dialog compiled from resources/Dialogs.forms.txt, opened by a
// plug-in's block in the started program and saved as a PNG.
TEST_F(DialogProgramTest, TheShippedErrorDialogOpensThroughTheBlockAtItsSizeWithItsFirstPageDrawn)
{
    MakeStructure();
    // Placed under the test's own home directory, so the child writes it where nothing else of the
    // program's is touched.
    const std::filesystem::path png = home.path() / "s_mess.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            testsupport::ChildReport("shipped", TbResourceGetByName("FO7Q"_os, PString("s_mess").s) != nullptr);
            PluginParamBlock b;
            GatewayDispatch(kApiNewDialogContext, b);
            // The id is copied out before the block is cleared for the next call. It is the only
            // link between the calls: setting the text, opening the form and disposing all name
            // the context by it.
            const uint32_t ctx = b.Get<uint32_t>(kPbArg1);
            b = PluginParamBlock {};
            b.Set<uint32_t>(kPbArg1, ctx);
            // The object's name goes into one text field of the block and its value into the
            // other, both ending in a zero byte. This is done before any form is open: the context
            // keeps the text, and the form shows it when it opens.
            std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText2), "mess0");
            std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText), "The value is out of range.");
            GatewayDispatch(kApiSetDialogText, b);

            // Cleared again, so that the name and text of the previous call are not taken as
            // arguments of the opening call.
            b = PluginParamBlock {};
            std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText), "s_mess");
            // With the id passed in, the form opens in the context that already holds the message.
            // The check below that the returned id equals this one shows that no second context
            // was made.
            b.Set<uint32_t>(kPbArg4, ctx);
            b.SetInt16(kPbWord, 1);
            testsupport::ChildReport("error", int64_t(GatewayDispatch(kApiOpenDialog, b)));
            DialogHandle dialog = DialogOfContextId(b.Get<uint32_t>(kPbArg1));
            testsupport::ChildReport("opened", dialog != nullptr && b.Get<uint32_t>(kPbArg1) == ctx);
            // From here on everything goes through the dialog. The early return leaves the later
            // reports out, and the parent stops at its assertion on "opened" before it reads them.
            if (!dialog)
                return;
            TbWindow* w = dialog->context->GetToolboxWindow();
            testsupport::ChildReport("window", w != nullptr && w->visible);
            if (!w)
                return;
            testsupport::ChildReport("width", int64_t(w->port.portRect.right - w->port.portRect.left));
            testsupport::ChildReport("height", int64_t(w->port.portRect.bottom - w->port.portRect.top));
            // A strip 8 pixels wide and 24 high, in the window's coordinates, where the shipped
            // form has only background. The numbers belong to that layout: if its buttons move,
            // the strip has to move with them.
            TbRect message {}, proceed {}, between { 150, 307, 174, 315 };
            GetDialogObjectRect(dialog, "vMessage", &message);
            GetDialogObjectRect(dialog, "bContinue", &proceed);
            // The order matters: the whole window is marked for drawing, the form draws into it,
            // and the windows are then composited onto the host's screen surface, which is what
            // gets saved. No event loop turns here to do this, so without these steps the image
            // could show the screen as it was before.
            InvalidateWindowRect(w, w->port.portRect);
            dialog->context->DrawNow();
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            testsupport::ChildReport("png", testsupport::SaveScreenPng(png));
            // The counts are taken from the image read back from the file, so they also prove that
            // the saved picture is the right one. If it cannot be loaded the counts are not
            // reported; if it can, the surface belongs to this code and is destroyed after use.
            if (cairo_surface_t* saved = testsupport::LoadPngArgb(png)) {
                testsupport::ChildReport("message", DarkPixels(saved, w, message));
                testsupport::ChildReport("continue", DarkPixels(saved, w, proceed));
                testsupport::ChildReport("between", DarkPixels(saved, w, between));
                cairo_surface_destroy(saved);
            }
            // No dialog loop runs here to close the form, so the context is disposed of by its id,
            // with a block of its own.
            PluginParamBlock d;
            d.Set<uint32_t>(kPbArg1, ctx);
            GatewayDispatch(kApiDisposeDialog, d);
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("shipped")) << "the error form is compiled into the program's resource file";
    EXPECT_EQ(run.Int("error"), 0);
    // Stops the test here, because without an open dialog none of the reports below was made and
    // their failures would hide the first cause.
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_TRUE(run.Bool("window"));
    EXPECT_EQ(run.Int("width"), 420) << "the form's size";
    EXPECT_EQ(run.Int("height"), 190);
    EXPECT_TRUE(run.Bool("png"));
    // The text areas only have to hold some dark pixels, so that a change of font does not break
    // the test; the strip between the buttons must hold none at all.
    EXPECT_GT(run.Int("message"), 0) << "the message shows";
    EXPECT_GT(run.Int("continue"), 0) << "the button shows its title";
    EXPECT_EQ(run.Int("between"), 0) << "nothing between the buttons";
}

// A plug-in closes its dialog but keeps the window (448): the form's closing step runs
// and the context forgets the window, which stays on the screen as it was until the
// plug-in disposes of it (380); a window the dialog still holds is not the plug-in's.
TEST_F(DialogProgramTest, TheWindowADialogLetsGoOfStaysWithThePlugin)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            PluginParamBlock b;
            GatewayDispatch(kApiNewDialogContext, b);
            // The context id is used by each later call about the dialog, while the window gets an
            // id of its own below. The test is about these two having separate lifetimes.
            const uint32_t ctx = b.Get<uint32_t>(kPbArg1);
            b = PluginParamBlock {};
            std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText), "s_mess");
            b.Set<uint32_t>(kPbArg4, ctx);
            b.SetInt16(kPbWord, 1);
            GatewayDispatch(kApiOpenDialog, b);
            DialogHandle dialog = DialogOfContextId(ctx);
            TbWindow* w = dialog && dialog->context ? dialog->context->GetToolboxWindow() : nullptr;
            testsupport::ChildReport("opened", w != nullptr);
            if (!w)
                return;
            // The id is taken while the dialog still holds the window. Once the window is disposed
            // of, its pointer must not be followed any more, but the id can still be looked up and
            // then gives null.
            const uint32_t id = w->id;
            // Sends one window id to a selector and returns the error, so the same call can be
            // tried at three moments: while the dialog holds the window, after it has let go, and
            // once the window is gone.
            auto windowCall = [](int16_t selector, uint32_t window) {
                PluginParamBlock p;
                p.Set<uint32_t>(kPbHandle, window);
                return int64_t(GatewayDispatch(selector, p));
            };
            // Tried first, while the window still belongs to the dialog. The refusal must also
            // leave the window whole, since the steps after it use the same one.
            testsupport::ChildReport("held refused", windowCall(kApiDisposeWindow, id));
            PluginParamBlock c;
            c.Set<uint32_t>(kPbArg1, ctx);
            // After this call the dialog handle still answers, because only the window was let go
            // and the context is alive. The closed mark must therefore be read before the context
            // is disposed of further down.
            testsupport::ChildReport("close error", int64_t(GatewayDispatch(kApiCloseDialogWindow, c)));
            testsupport::ChildReport("unloaded", dialog->closed != 0);
            // The id must still lead to the same window, and it must be visible: only then may the
            // window's fields be read.
            testsupport::ChildReport("kept", TbWindowFromId(id) == w && w->visible);
            PluginParamBlock of;
            of.Set<uint32_t>(kPbArg1, ctx);
            // Asked in both directions, from the context to its window and from the window to its
            // context. Both give 0, so neither side still points at the other.
            GatewayDispatch(kApiWindowOfDialog, of);
            testsupport::ChildReport("window of dialog", int64_t(of.Get<uint32_t>(kPbArg2)));
            PluginParamBlock back;
            back.Set<uint32_t>(kPbArg2, id);
            GatewayDispatch(kApiDialogOfWindow, back);
            testsupport::ChildReport("dialog of window", int64_t(back.Get<uint32_t>(kPbArg1)));
            PluginParamBlock d;
            d.Set<uint32_t>(kPbArg1, ctx);
            // The context goes first and the window after it. Looking the id up again in between
            // shows that the disposal did not take the window along.
            GatewayDispatch(kApiDisposeDialog, d);
            testsupport::ChildReport("outlives", TbWindowFromId(id) == w);
            // The call refused earlier now succeeds, and the lookup after it gives null. The same
            // call once more is refused, so an id that has been used up does no harm when it is
            // sent again.
            testsupport::ChildReport("dispose", windowCall(kApiDisposeWindow, id));
            testsupport::ChildReport("gone", TbWindowFromId(id) == nullptr);
            testsupport::ChildReport("again", windowCall(kApiDisposeWindow, id));
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Int("held refused"), kApiErrBadHandle) << "the dialog's own window";
    EXPECT_EQ(run.Int("close error"), 0);
    EXPECT_TRUE(run.Bool("unloaded")) << "the form's closing step ran";
    EXPECT_TRUE(run.Bool("kept")) << "the window stays on the screen";
    EXPECT_EQ(run.Int("window of dialog"), 0) << "the context forgot it";
    EXPECT_EQ(run.Int("dialog of window"), 0);
    EXPECT_TRUE(run.Bool("outlives")) << "disposing of the context leaves the caller's window";
    EXPECT_EQ(run.Int("dispose"), 0);
    EXPECT_TRUE(run.Bool("gone"));
    EXPECT_EQ(run.Int("again"), kApiErrBadHandle) << "once";
}

// What the runtime error handling does when a method stops: the shipped "s_mess" runs
// through the forms layer's provider with the error's variables, and the button the
// user clicks is the answer.
TEST_F(DialogProgramTest, TheShippedErrorDialogRunsThroughTheProviderAndAnswersItsButton)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogScript().Reset();
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            static std::string sShown;
            // The text is read while the window is being made, so it shows that the variables had
            // already reached the form before the user could see it. The click on "bContinue" is
            // queued in the same step.
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                uint8_t s[256];
                GetDialogText(request.dialog, "mess0", s);
                // The text comes with its length in the first byte and the characters after it, so
                // 256 bytes hold the longest possible one, 255 characters. No terminating zero is
                // relied upon.
                sShown.assign(reinterpret_cast<const char*>(s + 1), s[0]);
                TbRect r {};
                GetDialogObjectRect(request.dialog, "bContinue", &r);
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                    gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                                  int16_t(w->bounds.top + (r.top + r.bottom) / 2));
                return window;
            });
            DialogVariables vars;
            vars["mess0"] = "Division by zero.";
            vars["mess1"] = "$x:=1/0";
            vars["context"] = "Method: Totals";
            vars["bTrace"] = "0";
            vars["bEdit"] = "0";
            // Returns once the queued click has ended the form, so the button's name can be read
            // from the answer. The text of "mess0" was noted along the way, by the window maker.
            const FormDialogAnswer answer = RunFormDialog("s_mess", vars);
            testsupport::ChildReport("button", answer.button);
            testsupport::ChildReport("accepted", answer.accepted);
            testsupport::ChildReport("shown", sShown);
            SetDialogWindowMaker(nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("button"), "bContinue");
    EXPECT_TRUE(run.Bool("accepted"));
    EXPECT_EQ(run.Text("shown"), "Division by zero.") << "the message reaches the form's variable";
}

// The same form run by the program's dialog class: its round ends with the button,
// which reaches the class's object event, and the class's variables reach the form.
TEST_F(DialogProgramTest, TheShippedErrorDialogRunsThroughTheDialogClass)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogScript().Reset();
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            static std::string sShown;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                uint8_t s[256];
                GetDialogText(request.dialog, "mess0", s);
                sShown.assign(reinterpret_cast<const char*>(s + 1), s[0]);
                TbRect r {};
                GetDialogObjectRect(request.dialog, "bContinue", &r);
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                    gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                                  int16_t(w->bounds.top + (r.top + r.bottom) / 2));
                return window;
            });
            // The class sets its texts in the step before opening and ends its own loop from the
            // object event. The base class carries the texts into the form, and the event brings
            // back the button's name.
            class ErrorDialog : public VDial7Q {
            public:
                ErrorDialog() : VDial7Q(nullptr, "s_mess") { }
                void OnPreOpen() override
                {
                    SetText("mess0", "Division by zero.");
                    SetText("bTrace", "0");
                    SetText("bEdit", "0");
                }
                void OnObjectEvent(const std::string& object, int16_t) override
                {
                    pressed = object;
                    // Ends the loop for whatever object arrives, so a click that lands elsewhere
                    // gives the result 0 and a failed expectation, not a dialog that stays open.
                    End(object == "bContinue" ? 2 : 0);
                }
                std::string pressed;
            } dialog;
            // Asked before the loop is started: the context already exists once the dialog has
            // been constructed.
            testsupport::ChildReport("context", dialog.Context() != 0);
            testsupport::ChildReport("result", int64_t(dialog.DoModal()));
            testsupport::ChildReport("pressed", dialog.pressed);
            testsupport::ChildReport("shown", sShown);
            SetDialogWindowMaker(nullptr);
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("context")) << "the program's gateway gave the dialog a context";
    EXPECT_EQ(run.Text("pressed"), "bContinue");
    EXPECT_EQ(run.Int("result"), 2);
    EXPECT_EQ(run.Text("shown"), "Division by zero.");
}

// The dialog class keeps its form open in its own context from turn to turn: one
// window, of the kind and with the title the dialog chose, drawn at the form's size;
// a setter between turns reaches the open form; the window goes at the end and the
// context stays with the dialog.
TEST_F(DialogProgramTest, TheDialogClassKeepsItsFormOpenAcrossTurnsInAWindowOfItsKind)
{
    MakeStructure();
    const std::filesystem::path png = home.path() / "s_mess_class.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            DialogScript().Reset();
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            // Counts the calls of the window maker. A form opened afresh for the second turn would
            // make a second window and show up as 2.
            static int sWindows = 0;
            static std::string sBoxes;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                ++sWindows;
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                if (!w)
                    return window;
                // The window's boxes are written as words, each followed by a space except the
                // last. Kind 4 gives "close size ", with the trailing space, because there is no
                // zoom box.
                sBoxes = std::string(w->goAwayBox ? "close " : "") + (w->growBox ? "size " : "") +
                         (w->zoomBox ? "zoom" : "");
                // Both clicks are queued now, since the one window is made only once. "bTrace"
                // comes first and must leave the form open, and "bContinue" then ends it in the
                // second turn.
                for (const char* button : {"bTrace", "bContinue"}) {
                    TbRect r {};
                    GetDialogObjectRect(request.dialog, button, &r);
                    gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                                  int16_t(w->bounds.top + (r.top + r.bottom) / 2));
                }
                return window;
            });
            class ErrorDialog : public VDial7Q {
            public:
                // The three settings are made before DoModal, because the window is made from
                // them: once it stands on the screen, its kind and title are what the maker was
                // given.
                explicit ErrorDialog(std::filesystem::path png) : VDial7Q(nullptr, "s_mess"), fPng(std::move(png))
                {
                    KeepFormOpen(true);
                    SetWindowKind(4);
                    SetTitle("Stopped");
                }
                void OnPreOpen() override { SetText("mess0", "Division by zero."); }
                // The first event, from "bTrace", changes the message and measures the open form;
                // the second ends the loop. The return after End keeps the measuring from being
                // done again while the dialog is closing.
                void OnObjectEvent(const std::string& object, int16_t) override
                {
                    events += object + " ";
                    if (object == "bContinue") {
                        End(2);
                        return;
                    }
                    // Set from inside a turn and read back through the dialog found by the context
                    // id. Getting the new text shows that the setter wrote to the form that is
                    // open and not only to the class's own store.
                    SetText("mess0", "Traced.");
                    DialogHandle dialog = DialogOfContextId(Context());
                    // Starts as zeros, so if nothing is written to it the length is 0 and
                    // "reached" becomes an empty text, which the expectation then catches.
                    uint8_t s[256] = {};
                    GetDialogText(dialog, "mess0", s);
                    reached.assign(reinterpret_cast<const char*>(s + 1), s[0]);
                    TbWindow* w = dialog && dialog->context ? dialog->context->GetToolboxWindow() : nullptr;
                    if (!w)
                        return;
                    title.assign(reinterpret_cast<const char*>(w->title + 1), w->title[0]);
                    width = w->port.portRect.right - w->port.portRect.left;
                    height = w->port.portRect.bottom - w->port.portRect.top;
                    TbRect message {};
                    GetDialogObjectRect(dialog, "vMessage", &message);
                    // Drawn and composited by hand, as the new text must be on the screen surface
                    // before it is saved; the loop would not draw again until this event has
                    // returned.
                    InvalidateWindowRect(w, w->port.portRect);
                    dialog->context->DrawNow();
                    TbWindowsMarkScreenChanged();
                    TbWindowsComposite(HostDisplayScreenSurface());
                    saved = testsupport::SaveScreenPng(fPng);
                    if (cairo_surface_t* image = testsupport::LoadPngArgb(fPng)) {
                        dark = DarkPixels(image, w, message);
                        cairo_surface_destroy(image);
                    }
                }
                std::string events, reached, title;
                // These start at values the expectations refuse, so an event that stops early for
                // want of a window fails the test and does not leave chance numbers to be
                // compared.
                int64_t width = 0, height = 0, dark = 0;
                bool saved = false;

            private:
                std::filesystem::path fPng;
            } dialog(png);
            // The second argument, 7, is deliberately out of range, and ModalMode below must then
            // give 1. The result is the 2 handed to End.
            testsupport::ChildReport("result", int64_t(dialog.DoModal(0, 7)));
            testsupport::ChildReport("mode", int64_t(dialog.ModalMode()));
            testsupport::ChildReport("events", dialog.events);
            testsupport::ChildReport("reached", dialog.reached);
            testsupport::ChildReport("windows", int64_t(sWindows));
            testsupport::ChildReport("boxes", sBoxes);
            testsupport::ChildReport("title", dialog.title);
            testsupport::ChildReport("width", dialog.width);
            testsupport::ChildReport("height", dialog.height);
            testsupport::ChildReport("png", dialog.saved);
            testsupport::ChildReport("dark", dialog.dark);
            // Looked up after the loop while the dialog object still exists. The context must
            // still be found by its id, but it no longer has a window.
            DialogHandle after = DialogOfContextId(dialog.Context());
            testsupport::ChildReport("kept", after != nullptr);
            testsupport::ChildReport("closed", after != nullptr && after->context != nullptr &&
                                                   after->context->GetToolboxWindow() == nullptr);
            SetDialogWindowMaker(nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("result"), 2);
    EXPECT_EQ(run.Int("mode"), 1) << "a modal mode out of range is 1";
    // The order of the names shows that the event of "bTrace" came in one turn and that of
    // "bContinue" in the next, both in the one window counted below.
    EXPECT_EQ(run.Text("events"), "bTrace bContinue ");
    EXPECT_EQ(run.Text("reached"), "Traced.") << "the setter reaches the open form";
    EXPECT_EQ(run.Int("windows"), 1) << "the form stays open from turn to turn";
    EXPECT_EQ(run.Text("boxes"), "close size ") << "window kind 4";
    EXPECT_EQ(run.Text("title"), "Stopped") << "the dialog's title";
    EXPECT_EQ(run.Int("width"), 420) << "the form's size";
    EXPECT_EQ(run.Int("height"), 190);
    EXPECT_TRUE(run.Bool("png"));
    EXPECT_GT(run.Int("dark"), 0) << "the first page's message is drawn";
    EXPECT_TRUE(run.Bool("kept")) << "the context stays with the dialog";
    EXPECT_TRUE(run.Bool("closed")) << "the window goes with the loop";
}

// A plug-in asks for the program's About box through the host's C entry: on the
// screen it opens in one window, shows the version and ends with the user's OK; headless
// with nobody to answer, it ends on its own as every unanswered dialog does.
TEST_F(DialogProgramTest, APluginsAboutRequestShowsTheAboutBoxUntilTheUserAnswers)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogScript().Reset();
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            static std::string sTitle, sVersion;
            // The callback runs in the dialog's turns with its window already there. The title and
            // the version are read before the click is queued, since the click closes the box.
            formtest::DialogTurns turns([](DialogHandle dialog, TbWindow* w, int) {
                sTitle.assign(reinterpret_cast<const char*>(w->title + 1), w->title[0]);
                // This handle holds only the characters, without a length byte, so its size is the
                // length of the text. It is the caller's to dispose of, and null is taken as an
                // empty version.
                Handle h = GetDialogTextHandle(dialog, "vVersion");
                sVersion = h ? std::string(*h, size_t(TbHandleGetSize(h))) : "";
                if (h)
                    TbHandleDispose(h);
                TbRect r {};
                GetDialogObjectRect(dialog, "bOK", &r);
                gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                              int16_t(w->bounds.top + (r.top + r.bottom) / 2));
            });
            testsupport::ChildReport("served", int64_t(SevenQSelectorServed(kApiAboutDialog)));
            // The C entry takes a plain array of bytes, not the block class, so the test clears it
            // itself and picks the error out by its offset.
            uint8_t block[kSqBlockSize] = {};
            SevenQHostDispatch(kApiAboutDialog, block);
            // The error is put together from two bytes, the low one first, and narrowed to 16 bits
            // so that it keeps its sign: 0x93 and 0xFF give 0xFF93, which is -109. Without the
            // cast an error would come out as a large positive number.
            testsupport::ChildReport("error", int64_t(int16_t(block[kPbError] | block[kPbError + 1] << 8)));
            testsupport::ChildReport("turns", int64_t(turns.Count()));
            testsupport::ChildReport("title", sTitle);
            testsupport::ChildReport("version", sVersion);
            testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);

            // Nobody at the headless screen: the request answers at once.
            RunFormDialogsOnHeadlessScreen(false);
            uint8_t again[kSqBlockSize] = {};
            // The selector is passed negated this time, and the request must be served in the same
            // way, with error 0.
            SevenQHostDispatch(-kApiAboutDialog, again);
            testsupport::ChildReport("unattended error", int64_t(int16_t(again[kPbError] | again[kPbError + 1] << 8)));
            testsupport::ChildReport("unattended form", DialogScript().LastFormName());
            // The counter goes on from the attended request, so it must still be 1: a window
            // opened for this second request would have given it another turn.
            testsupport::ChildReport("unattended turns", int64_t(turns.Count()));
            testsupport::ChildReport("unattended closed", FirstOpenDialog() == nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("served"), 1);
    EXPECT_EQ(run.Int("error"), 0);
    EXPECT_EQ(run.Int("turns"), 1) << "one turn: the user's OK ends it";
    EXPECT_EQ(run.Text("title"), "About 7Q");
    // The first three characters of the version text are skipped, and the rest follows "Version ".
    // The box therefore has to be compared with the shortened text, not with the whole of it.
    EXPECT_EQ(run.Text("version"), std::string("Version ") + (SevenQVersionText() + 3));
    EXPECT_TRUE(run.Bool("closed")) << "its window goes with it";
    EXPECT_EQ(run.Int("unattended error"), 0);
    EXPECT_EQ(run.Text("unattended form"), "About") << "answered as the script answers an unanswered form";
    EXPECT_EQ(run.Int("unattended turns"), 1) << "no window was opened for it";
    EXPECT_TRUE(run.Bool("unattended closed"));
}

// Help > About 7Q... through the program's menu dispatch, and again while the box
// shows: one About window on the headless screen, the second command opening nothing.
TEST_F(DialogProgramTest, HelpAboutTwiceShowsOneAboutWindow)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogScript().Reset();
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            static int32_t sHelpAbout = 0;
            // Starts at -1, so the final number also tells whether the callback ran: -1 would mean
            // that no first turn came, 0 that no window had the title.
            static int64_t sWindows = -1;
            // A menu command has the menu's id in its upper 16 bits and the item in the lower. The
            // About item is found from the table's size: with a first item of 1 and a table of
            // four entries it would be item 6.
            sHelpAbout = (int32_t(kHelpMenuId) << 16) | (HelpMenuFirstItem() + int32_t(HelpMenuTable().size()) + 1);
            formtest::DialogTurns turns([](DialogHandle dialog, TbWindow* w, int turn) {
                // Only the first turn repeats the command, so a box that opened once more could
                // not do the same again without end. The windows are counted right after it, while
                // the first box is still open.
                if (turn == 1) {
                    RunMenuCommand(sHelpAbout);
                    sWindows = 0;
                    for (TbWindow* each = TbWindowGetFirst(); each; each = each->next)
                        if (std::string(reinterpret_cast<const char*>(each->title + 1), each->title[0]) == "About 7Q")
                            ++sWindows;
                }
                TbRect r {};
                GetDialogObjectRect(dialog, "bOK", &r);
                // Queued only after the second command and the count. The click closes the box,
                // and with it gone there would be nothing for the second command to find.
                gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                              int16_t(w->bounds.top + (r.top + r.bottom) / 2));
            });
            // Returns only when the box has been closed by the click, so the reports after it
            // describe the finished dialog.
            RunMenuCommand(sHelpAbout);
            testsupport::ChildReport("turns", int64_t(turns.Count()));
            testsupport::ChildReport("windows", sWindows);
            testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("alert"), "");
    EXPECT_EQ(run.Int("windows"), 1) << "the second About opened no window";
    EXPECT_EQ(run.Int("turns"), 1) << "one box, closed by its OK";
    EXPECT_TRUE(run.Bool("closed"));
}

namespace {

DialogHandle gRequestDialog = nullptr;
std::string gRequestTitles;
std::function<bool(VFormObject_Control&, uint8_t)> gRequestAction;

// Reads the title from the object's record in the form, not from the screen. A dialog without a
// form, an unknown name or a record too short to hold the title's length byte gives "?", which no
// expected title matches.
std::string ObjectTitle(DialogHandle dialog, const char* name)
{
    Handle form = dialog && dialog->context ? dialog->context->Form() : nullptr;
    Handle object = form ? FindObjectByName(form, PString(name).s) : nullptr;
    if (!object || TbHandleGetSize(object) <= formrec::kActiveControl.text)
        return "?";
    // The title is stored with its length in the first byte. The bytes are read as unsigned, so a
    // length above 127 does not turn negative.
    const auto* p = reinterpret_cast<const uint8_t*>(*object + formrec::kActiveControl.text);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

} // namespace

// A plug-in's request with its own button titles: the shipped request form shows them
// on its two buttons; without titles it keeps its own. A forged title handle shows
// nothing.
TEST_F(DialogProgramTest, APluginsRequestShowsTheButtonTitlesItGives)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogScript().Reset();
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                // Noted for the wrapped action below, which receives only the pressed object and
                // has no other way to the dialog.
                gRequestDialog = request.dialog;
                TbRect r {};
                GetDialogObjectRect(request.dialog, "bOK", &r);
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                    gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2),
                                  int16_t(w->bounds.top + (r.top + r.bottom) / 2));
                return window;
            });
            // The original action is kept, called by the replacement, and put back at the end. The
            // titles are read when the button's action runs, because the form is still open then;
            // after the request has returned it is too late. Calling the original last lets the
            // press do its usual work.
            gRequestAction = TheControlServices().RunAutomaticAction;
            TheControlServices().RunAutomaticAction = [](VFormObject_Control& object, uint8_t action) {
                gRequestTitles = ObjectTitle(gRequestDialog, "bOK") + "/" + ObjectTitle(gRequestDialog, "bCancel");
                return gRequestAction(object, action);
            };
            // Makes a handle with a length byte followed by the characters: "Stop" takes five
            // bytes, 4 and then the letters. The length has to fit in that one byte, so texts may
            // have at most 255 characters. The caller disposes of the handle.
            auto pascal = [](const std::string& text) {
                Handle h = TbHandleNew(int32_t(text.size()) + 1);
                (*h)[0] = char(text.size());
                std::memcpy(*h + 1, text.data(), text.size());
                return h;
            };
            struct Case {
                const char* name;
                const char* accept;  // null: none given
                const char* cancel;
            };
            static const Case cases[] = {
                {"given", "Proceed", "Stop"},
                {"accept only", "Proceed", nullptr},
                {"none", nullptr, nullptr},
            };
            for (const Case& c : cases) {
                // Put back before each request, so titles left from the round before cannot pass
                // for this round's if no button was pressed.
                gRequestTitles = "none shown";
                Handle message = pascal("Your name?");
                Handle answer = pascal("Ann");
                Handle accept = c.accept ? pascal(c.accept) : nullptr;
                Handle cancel = c.cancel ? pascal(c.cancel) : nullptr;
                PluginParamBlock b;
                b.Set<uint32_t>(kPbArg1, TbHandleTo32(message));
                b.Set<uint32_t>(kPbArg2, TbHandleTo32(answer));
                // Handles travel in the block as 32-bit numbers, and 0 stands for a title that is
                // not given. In that case the form's own title for the button must stay.
                b.Set<uint32_t>(kPbArg3, accept ? TbHandleTo32(accept) : 0);
                b.Set<uint32_t>(kPbArg4, cancel ? TbHandleTo32(cancel) : 0);
                const std::string name = c.name;
                testsupport::ChildReport(name + " error", int64_t(GatewayDispatch(kApiRequest, b)));
                testsupport::ChildReport(name + " accepted", int64_t(b.GetByte(kPbFlag1)));
                testsupport::ChildReport(name + " titles", gRequestTitles);
                // The answer is read back from the handle the test passed in, through the handle
                // again and not through an earlier pointer, since its memory may have moved during
                // the call. The expected "Ann" is the text that was offered and accepted
                // unchanged.
                testsupport::ChildReport(name + " answer", std::string(*answer + 1, size_t(uint8_t((*answer)[0]))));
                // All the handles stay the caller's after the request, so they are disposed of
                // here; the titles not given are null and are passed over.
                for (Handle h : {message, answer, accept, cancel})
                    if (h)
                        TbHandleDispose(h);
            }
            gRequestTitles = "none shown";
            Handle message = pascal("Your name?");
            Handle answer = pascal("Ann");
            PluginParamBlock b;
            b.Set<uint32_t>(kPbArg1, TbHandleTo32(message));
            b.Set<uint32_t>(kPbArg2, TbHandleTo32(answer));
            // A number that did not come from TbHandleTo32. The request must be refused before any
            // form is shown, and the titles still reading "none shown" prove it.
            b.Set<uint32_t>(kPbArg3, 0x4444);
            testsupport::ChildReport("forged error", int64_t(GatewayDispatch(kApiRequest, b)));
            testsupport::ChildReport("forged titles", gRequestTitles);
            TbHandleDispose(message);
            TbHandleDispose(answer);
            TheControlServices().RunAutomaticAction = gRequestAction;
            SetDialogWindowMaker(nullptr);
        },
        ProgramLayers());
    // "Proceed/Cancel" in the middle row shows that each title is taken by itself: giving one
    // leaves the other button as the form has it.
    const struct {
        const char* name;
        const char* titles;
    } expected[] = {{"given", "Proceed/Stop"}, {"accept only", "Proceed/Cancel"}, {"none", "OK/Cancel"}};
    for (const auto& e : expected) {
        const std::string name = e.name;
        EXPECT_EQ(run.Int(name + " error"), 0) << name;
        EXPECT_EQ(run.Int(name + " accepted"), 1) << name;
        EXPECT_EQ(run.Text(name + " titles"), e.titles) << name;
        EXPECT_EQ(run.Text(name + " answer"), "Ann") << name;
    }
    EXPECT_EQ(run.Int("forged error"), kApiErrBadHandle);
    EXPECT_EQ(run.Text("forged titles"), "none shown");
}

namespace {

// The shipped "Order By" form opened in the started program, its objects and lists
// reached by name without running its loop.
TEST_F(DialogProgramTest, TheObjectsAndListsOfAnOpenDialogAreReachedByName)
{
    // One table with three fields, numbered 1 to 3 in this order. The last one is invisible, which
    // is what separates the two field lists asked for further down.
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Count", kFieldLongValue, 0, 0 },
                    { "Secret", kFieldAlpha, 20, kFieldFlagInvisible } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            DialogHandle dialog = NewDialogContext(true);
            // When the form does not open, the context made just before is released here, and no
            // report is made, so the parent stops at its first assertion.
            if (!OpenDialog("Order By", nullptr, 2, 0, false, dialog, false)) {
                DisposeDialogHandle(dialog);
                return;
            }
            testsupport::ChildReport("opened", true);
            // A single-choice list: its row chosen with the text of its first column.
            DialogVariables v { { "tFields", "[T]Name\r[T]Count\r[T]Other" }, { "xFields", "2" } };
            // The column's text is split at the returns into three rows, and the list's own
            // variable holds the number of the chosen row. "2" therefore chooses "[T]Count".
            FillDialogLists(dialog, v);
            // Started at -1, which is no valid answer, so a result that is not filled in shows up
            // in the reported text.
            int32_t reference = -1, count = -1;
            int16_t number = -1;
            uint8_t text[81] = {};
            testsupport::ChildReport("chosen", GetDialogListSelection(dialog, "xFields", &reference, &number, text));
            testsupport::ChildReport("row", std::to_string(reference) + "/" + std::to_string(number) + "/" +
                                                std::string(reinterpret_cast<const char*>(text + 1), text[0]));
            // The call says no, as the list does not allow several choices, but it still gives the
            // number of chosen rows, 1. The two results have to be read separately.
            testsupport::ChildReport("several", CountDialogListSelection(dialog, "xFields", &count));
            testsupport::ChildReport("count", int64_t(count));
            testsupport::ChildReport("selections", int64_t(GetDialogListSelections(dialog, "xFields", nullptr, nullptr, nullptr)));
            v["xFields"] = "0";
            FillDialogLists(dialog, v);
            // Filled with leftovers on purpose: only a call that clears its results when no row is
            // chosen brings the number and the text's length back to 0.
            reference = 7;
            text[0] = 3;
            testsupport::ChildReport("none", GetDialogListSelection(dialog, "xFields", &reference, &number, text));
            testsupport::ChildReport("none cleared", reference == 0 && number == 0 && text[0] == 0);
            testsupport::ChildReport("unknown list", GetDialogListSelection(dialog, "nope", nullptr, nullptr, nullptr));

            // In-place editing of the chosen row: none while no column may be entered.
            v["xFields"] = "2";
            // The row was cleared by the step before, and editing works on the chosen row, so it
            // has to be chosen again first.
            FillDialogLists(dialog, v);
            VFormGrid* fields = nullptr;
            // The list is known here by its variable, while the grid is needed for its columns. It
            // is recognised by the name of its first column, and only if it has a view.
            for (VFormObject* o : dialog->context->Objects())
                if (auto* g = dynamic_cast<VFormGrid*>(o); g && g->GetView() && DialogListColumnName(g, 1) == "tFields")
                    fields = g;
            if (fields) {
                // The column is first closed to entry and then opened, so the same call is seen to
                // refuse and to succeed with nothing else changed.
                fields->GetView()->GetColumn(1)->SetEnterable(false);
                testsupport::ChildReport("edit refused", EditDialogListItem(dialog, "xFields"));
                fields->GetView()->GetColumn(1)->SetEnterable(true);
                testsupport::ChildReport("edit", EditDialogListItem(dialog, "xFields"));
                int32_t column = 0, row = 0;
                testsupport::ChildReport("edited cell", fields->GetView()->GetEditCell(&column, &row)
                                                            ? std::to_string(column) + "/" + std::to_string(row)
                                                            : std::string("none"));
                // The edit is ended before the list is drawn up again and the focus goes
                // elsewhere, so no open cell is left behind for the steps that follow.
                fields->GetView()->EndCellEditAndNotify(false);
            }
            UpdateDialogList(dialog, "xFields");

            // The record of the variable "xArrow": option byte, font by name, colour, place.
            Handle arrow = nullptr;
            // The callback returns true to go on, so the search stops at the first record that
            // matches. The kind is tested along with the name, as the variable's offset is meant
            // for that kind of record.
            formrec::ForEachObject(dialog->context->Form(), [&](Handle h, int32_t) {
                uint8_t variable[32];
                formrec::Name(h, formrec::kActiveVariableOffset, variable);
                if (formrec::Kind(h) == formrec::kKindActive && std::string(reinterpret_cast<char*>(variable + 1), variable[0]) == "xArrow")
                    arrow = h;
                return arrow == nullptr;
            });
            if (arrow) {
                SetDialogObjectOption(dialog, "xArrow", 5);
                testsupport::ChildReport("option", int64_t(formrec::Byte(arrow, formrec::kActiveControl.editorOption)));
                uint8_t font[256] = {};
                // The last entry of the font table is used, so the test names no font that a
                // machine might lack. The second call then passes a name that is not there, and
                // the number in the record must stay.
                TbFontGetName(TbFontTable().back().number, font);
                SetDialogObjectFontName(dialog, "xArrow", font);
                testsupport::ChildReport("font", formrec::Word(arrow, formrec::kActiveFontOffset) == TbFontTable().back().number);
                SetDialogObjectFontName(dialog, "xArrow", PString("No Such Font Here").s);
                testsupport::ChildReport("font kept", formrec::Word(arrow, formrec::kActiveFontOffset) == TbFontTable().back().number);
                // Each part of the colour is a 16-bit value, and the record keeps eight bits of
                // each: 0xFFFF, 0, 0 is stored as 0xFF0000.
                const uint32_t red[3] = { 0xFFFF, 0, 0 };
                SetDialogObjectColour(dialog->context, "xArrow", red, false);
                testsupport::ChildReport("fore", int64_t(formrec::Long(arrow, formrec::kActiveControl.fore)));
                const TbRect to { 100, 40, 118, 90 };
                // The place is read back through the variable's name and written as top, left,
                // bottom, right, so swapped coordinates would be seen.
                MoveDialogObject(dialog, "xArrow", to);
                TbRect now {};
                GetDialogVariableRect(dialog, "xArrow", &now);
                testsupport::ChildReport("moved", std::to_string(now.top) + " " + std::to_string(now.left) + " " +
                                                      std::to_string(now.bottom) + " " + std::to_string(now.right));
            }

            // Text arrays from a menu, the tables and the fields.
            auto texts = [&](const char* name) {
                // Joins an array's elements, numbered from 1, with a semicolon after each. "none"
                // means that the dialog has no such variable, whereas an array without elements
                // gives an empty text; the two must not be confused.
                LanguageValueRecord value;
                std::string out;
                if (!GetDialogVariable(dialog, name, value))
                    return std::string("none");
                for (int32_t n = 1; n <= value.ArrayCount(); ++n) {
                    uint8_t t[256] = {};
                    GetArrayElementText(value, n, t, 255);
                    out += std::string(reinterpret_cast<const char*>(t + 1), t[0]) + ";";
                }
                return out;
            };
            FillDialogTextArrayWithTables(dialog, "aTables", true);
            testsupport::ChildReport("tables", texts("aTables"));
            // The last argument decides about invisible fields: with false "Secret" is in the
            // list, with true it is left out in the call below.
            FillDialogTextArrayWithFields(dialog, "aFields", 1, false);
            testsupport::ChildReport("fields", texts("aFields"));
            FillDialogTextArrayWithFields(dialog, "aVisible", 1, true);
            testsupport::ChildReport("visible", texts("aVisible"));
            // The filter is a text of type characters, here a single one, so only the long integer
            // field "Count" is left.
            const std::string longs(1, FieldTypeCharacter(kFieldLongValue));
            FillDialogTextArrayWithFields(dialog, "aLongs", 1, false, &longs);
            testsupport::ChildReport("longs", texts("aLongs"));
            FillDialogTextArrayFromMenu(dialog, "aMenu", 1800);
            // The expected items are read straight from the same menu resource, so a change of the
            // menu does not break the test. This copy is the test's own and is disposed of after
            // use.
            TbMenu* menu = TbMenuGetResource(1800);
            std::string expected;
            for (int16_t i = 1; menu && i <= TbMenuItemCount(menu); ++i) {
                uint8_t t[256] = {};
                TbMenuItemGetText(menu, i, t);
                expected += std::string(reinterpret_cast<const char*>(t + 1), t[0]) + ";";
            }
            if (menu)
                TbMenuDispose(menu);
            testsupport::ChildReport("menu", texts("aMenu"));
            testsupport::ChildReport("menu expected", expected);
            // No menu has this number. The array must not be made at all, which is why "none" and
            // not an empty text is expected.
            FillDialogTextArrayFromMenu(dialog, "aNoMenu", 31999);
            testsupport::ChildReport("no menu", texts("aNoMenu"));

            // String arrays only.
            LanguageValueRecord strings;
            InitStringArray(strings, 10);
            AppendTextToArray(strings, PString("abcdef"));
            uint8_t element[256] = {};
            // The last argument limits the characters, so "abcdef" comes back as "abc".
            GetStringArrayElement(strings, 1, element, 3);
            testsupport::ChildReport("string", std::string(reinterpret_cast<const char*>(element + 1), element[0]));
            ClearValue(strings);
            LanguageValueRecord textArray;
            GetDialogVariable(dialog, "aFields", textArray);
            // The length is set to 4 first. A text array is not a string array, and the call must
            // set the length to 0 rather than leave the old element standing.
            element[0] = 4;
            GetStringArrayElement(textArray, 1, element, 30);
            testsupport::ChildReport("not strings", int64_t(element[0]));

            // The current object's text, and part of it selected.
            SetDialogText(dialog, "xArrow", "hello");
            GotoDialogObject(dialog, "xArrow");
            // Works on the object that has the focus, so the object has to be entered before. The
            // copy belongs to the caller and is disposed of after it has been reported.
            Handle copied = CopyCurrentObjectText(dialog->context);
            testsupport::ChildReport("copied", copied ? std::string(*copied, size_t(TbHandleGetSize(copied))) : "none");
            if (copied)
                TbHandleDispose(copied);
            SelectDialogText(dialog, 1, 3);
            // Checked on the editor itself rather than on a screen image. Each step may give null,
            // for an object without a text editor as well, and that is reported as "none".
            auto* focus = dynamic_cast<VFormObject_Control*>(dialog->context->CurrentEntryObject());
            TbTextEdit* edit = focus ? focus->ClassicEditor() : nullptr;
            testsupport::ChildReport("selected", edit ? std::to_string(edit->selStart) + "-" + std::to_string(edit->selEnd) : "none");

            CloseDialog(dialog, false);

            // The tool bar's window only in its windowed kind.
            testsupport::ChildReport("no bar", ToolBarWindow(nullptr) == nullptr);
            testsupport::ChildReport("bar", ToolBar7Q::Current() != nullptr);
            if (ToolBar7Q* bar = ToolBar7Q::Current()) {
                const int16_t kind = bar->Kind();
                // The bar is made visible in both modes first, so that whether it has a window
                // depends on its kind alone. The kind is saved before and put back at the end.
                bar->SetShowInDesign(true, false);
                bar->SetShowInApplication(true, false);
                bar->SetKind(2);
                testsupport::ChildReport("windowed", ToolBarWindow(bar) != nullptr && ToolBarWindow(bar) == bar->Window());
                bar->SetKind(0);
                testsupport::ChildReport("not windowed", ToolBarWindow(bar) == nullptr);
                bar->SetKind(kind);
            }
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_TRUE(run.Bool("no bar"));
    ASSERT_TRUE(run.Bool("bar")) << "the program made its tool bar";
    EXPECT_TRUE(run.Bool("windowed"));
    EXPECT_TRUE(run.Bool("not windowed"));
    // Makes sure the report was made at all. The expectation of false after it would otherwise
    // also pass if the grid had not been found and nothing had been tried.
    EXPECT_TRUE(run.Has("edit refused"));
    EXPECT_FALSE(run.Bool("edit refused")) << "no column may be entered";
    EXPECT_TRUE(run.Bool("edit"));
    EXPECT_EQ(run.Text("edited cell"), "1/2") << "the chosen row's enterable column";
    EXPECT_EQ(run.Text("copied"), "hello");
    EXPECT_EQ(run.Text("selected"), "1-3");
    EXPECT_TRUE(run.Bool("chosen"));
    EXPECT_EQ(run.Text("row"), "2/2/[T]Count");
    EXPECT_FALSE(run.Bool("several")) << "a single-choice list";
    EXPECT_EQ(run.Int("count"), 1);
    EXPECT_EQ(run.Int("selections"), 0);
    EXPECT_FALSE(run.Bool("none"));
    EXPECT_TRUE(run.Bool("none cleared"));
    EXPECT_FALSE(run.Bool("unknown list"));
    EXPECT_EQ(run.Int("option"), 5);
    EXPECT_TRUE(run.Bool("font"));
    EXPECT_TRUE(run.Bool("font kept")) << "an unknown font name changes nothing";
    EXPECT_EQ(run.Int("fore"), 0xFF0000);
    EXPECT_EQ(run.Text("moved"), "100 40 118 90");
    EXPECT_EQ(run.Text("tables"), "T;");
    EXPECT_EQ(run.Text("fields"), "Name;Count;Secret;");
    EXPECT_EQ(run.Text("visible"), "Name;Count;") << "an invisible field is left out";
    EXPECT_EQ(run.Text("longs"), "Count;");
    EXPECT_FALSE(run.Text("menu expected").empty());
    EXPECT_EQ(run.Text("menu"), run.Text("menu expected"));
    EXPECT_EQ(run.Text("no menu"), "none");
    EXPECT_EQ(run.Text("string"), "abc");
    EXPECT_EQ(run.Int("not strings"), 0) << "a text array gives nothing";
}

} // namespace

namespace {

// The same through the plug-in block: a context made by selector 200 fills its arrays
// from a menu, the tables and the fields, takes pictures by number from a handle, and
// sets the option byte and the stored title of the objects of an opened form.
TEST_F(DialogProgramTest, APluginFillsArraysAndSetsObjectsThroughTheBlock)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Count", kFieldLongValue, 0, 0 } });
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            PluginParamBlock b;
            GatewayDispatch(kApiNewDialogContext, b);
            const uint32_t id = b.Get<uint32_t>(kPbArg1);
            DialogHandle dialog = DialogOfContextId(id);
            if (!dialog)
                return;
            // Each call starts from a new block that holds the context's id and a name of at most
            // 80 characters, so no argument of an earlier call can slip into the next.
            auto block = [&](const char* name) {
                PluginParamBlock p;
                p.Set<uint32_t>(kPbArg1, id);
                std::strncpy(reinterpret_cast<char*>(p.bytes + kPbText2), name, 80);
                return p;
            };
            auto texts = [&](const char* name) {
                LanguageValueRecord value;
                std::string out;
                if (!GetDialogVariable(dialog, name, value))
                    return std::string("none");
                for (int32_t n = 1; n <= value.ArrayCount(); ++n) {
                    uint8_t t[256] = {};
                    GetArrayElementText(value, n, t, 255);
                    out += std::string(reinterpret_cast<const char*>(t + 1), t[0]) + ";";
                }
                return out;
            };
            PluginParamBlock p = block("aTables");
            GatewayDispatch(kApiFillDialogArrayWithTables, p);
            testsupport::ChildReport("tables", texts("aTables"));
            p = block("aFields");
            p.Set<int16_t>(kPbTable, 1);
            GatewayDispatch(kApiFillDialogArrayWithFields, p);
            testsupport::ChildReport("fields", texts("aFields"));
            // Two bytes: one type character and a zero that ends the list. The same handle is
            // passed by its 32-bit number to narrow the field list to alpha fields.
            Handle types = TbHandleNew(2);
            (*types)[0] = FieldTypeCharacter(kFieldAlpha);
            (*types)[1] = 0;
            p = block("aAlpha");
            p.Set<int16_t>(kPbTable, 1);
            p.Set<uint32_t>(kPbArg2, TbHandleTo32(types));
            GatewayDispatch(kApiFillDialogArrayWithFields, p);
            testsupport::ChildReport("alpha", texts("aAlpha"));
            p = block("aBad");
            p.Set<int16_t>(kPbTable, 1);
            // This number stands for no handle. The call must fail before it touches the dialog,
            // so the array "aBad" does not come into being.
            p.Set<uint32_t>(kPbArg2, 0x7777);
            testsupport::ChildReport("bad handle", int64_t(GatewayDispatch(kApiFillDialogArrayWithFields, p)));
            testsupport::ChildReport("bad left", texts("aBad"));
            p = block("aMenu");
            // The kind of resource goes into one argument and its number into the next. Only the
            // presence of some items is reported, so the menu's wording may change.
            p.Set<uint32_t>(kPbArg2, "MENU"_os);
            p.SetInt32(kPbArg3, 1800);
            GatewayDispatch(kApiFillDialogArrayFromResource, p);
            testsupport::ChildReport("menu items", texts("aMenu").empty() || texts("aMenu") == "none" ? 0 : 1);

            // Made empty beforehand, so that after the refused call there is an array to count and
            // its 0 means that nothing was added.
            ClearDialogPictureArray(dialog, "aPictures");
            // Four bytes, which is two 16-bit numbers. A count of 3 would read six bytes, past the
            // end, and has to be refused as a whole; the same block with a count of 2 then adds
            // both.
            Handle numbers = TbHandleNew(4);
            const int16_t ids[2] = { 9100, 9101 };
            std::memcpy(*numbers, ids, 4);
            p = block("aPictures");
            p.SetInt32(kPbArg2, 3); // more than the handle holds: refused
            p.Set<uint32_t>(kPbHandle, TbHandleTo32(numbers));
            GatewayDispatch(kApiAppendDialogPictureResources, p);
            LanguageValueRecord pictures;
            GetDialogVariable(dialog, "aPictures", pictures);
            testsupport::ChildReport("refused", int64_t(pictures.ArrayCount()));
            p.SetInt32(kPbArg2, 2);
            GatewayDispatch(kApiAppendDialogPictureResources, p);
            GetDialogVariable(dialog, "aPictures", pictures);
            testsupport::ChildReport("pictures", int64_t(pictures.ArrayCount()));
            TbHandleDispose(numbers);
            TbHandleDispose(types);

            // The form is opened in the context that already holds the arrays filled above:
            // filling them needed no form, while setting the objects below does.
            if (OpenDialog("Order By", nullptr, 2, 0, false, dialog, false)) {
                p = block("xArrow");
                // The option is a single byte at the start of the argument, not a 32-bit number as
                // in most of the other calls here.
                p.bytes[kPbArg2] = 9;
                GatewayDispatch(kApiSetDialogObjectOption, p);
                p = block("bOne");
                // This call takes its text with a length byte in front, unlike the names in the
                // same blocks, which end with a zero. The entry filter below is passed in the same
                // way.
                p.bytes[kPbText] = 3;
                std::memcpy(p.bytes + kPbText + 1, "Add", 3);
                GatewayDispatch(kApiSetDialogObjectText, p);
                // The pair, the entry filter and the two typed bounds of "xArrow".
                p = block("xArrow");
                p.SetInt32(kPbArg2, 7);
                p.SetInt32(kPbArg3, -2);
                GatewayDispatch(kApiSetDialogObjectPair, p);
                p = block("xArrow");
                p.bytes[kPbText] = 2;
                std::memcpy(p.bytes + kPbText + 1, "&9", 2);
                GatewayDispatch(kApiSetDialogEntryFilter, p);
                // The kind of bound goes in as a number, and its value as the eight raw bytes of a
                // double. The two bounds differ only in the selector, so one helper serves both.
                auto bound = [&](int16_t selector, int16_t kind, double x) {
                    PluginParamBlock q = block("xArrow");
                    q.SetInt32(kPbArg2, kind);
                    std::memcpy(q.bytes + kPbReal, &x, 8);
                    GatewayDispatch(selector, q);
                };
                bound(kApiSetDialogLowerBound, 1, 5);
                bound(kApiSetDialogUpperBound, 1, 10);
                bound(kApiSetDialogUpperBound, 7, 99);  // no such kind: the bound stays
                // A picture, a text element by handle, the window both ways, the focus.
                Handle picture = TbHandleNew(12);
                // The bytes are only filler: the test checks the value's type and its size, not
                // what the picture looks like.
                std::memset(*picture, 7, 12);
                p = block("vPicture");
                p.Set<uint32_t>(kPbHandle, TbHandleTo32(picture));
                GatewayDispatch(kApiSetDialogPicture, p);
                TbHandleDispose(picture);  // the dialog keeps its own copy
                LanguageValueRecord shown;
                GetDialogVariable(dialog, "vPicture", shown);
                testsupport::ChildReport("picture", shown.type == kLvPicture && shown.DataHandle() &&
                                                        TbHandleGetSize(shown.DataHandle()) == 12);
                p = block("vPicture");
                p.Set<uint32_t>(kPbHandle, 0x7777);
                testsupport::ChildReport("forged picture", int64_t(GatewayDispatch(kApiSetDialogPicture, p)));
                ClearDialogTextArray(dialog, "aHandles");
                Handle text = TbHandleNew(5);
                std::memcpy(*text, "hello", 5);
                p = block("aHandles");
                // With -1 as the element number, the text goes into the empty array as its first
                // element. The array is read after the handle has been disposed of, so it must
                // have taken its own copy.
                p.SetInt16(kPbArg2, -1);
                p.Set<uint32_t>(kPbHandle, TbHandleTo32(text));
                GatewayDispatch(kApiPutDialogArrayTextHandle, p);
                TbHandleDispose(text);
                testsupport::ChildReport("text handle", texts("aHandles"));
                p = block("");
                GatewayDispatch(kApiWindowOfDialog, p);
                // The block carries an id, not a pointer. It is checked in both directions, and an
                // id that belongs to no window must give 0 for the dialog.
                const uint32_t window = p.Get<uint32_t>(kPbArg2);
                testsupport::ChildReport("window", window != 0 && TbWindowFromId(window) == dialog->context->GetToolboxWindow());
                PluginParamBlock w;
                w.Set<uint32_t>(kPbArg2, window);
                GatewayDispatch(kApiDialogOfWindow, w);
                testsupport::ChildReport("dialog of window", w.Get<uint32_t>(kPbArg1) == id);
                w.Set<uint32_t>(kPbArg2, 0x7FFF);
                GatewayDispatch(kApiDialogOfWindow, w);
                testsupport::ChildReport("no dialog", int64_t(w.Get<uint32_t>(kPbArg1)));
                GotoDialogObject(dialog, "xArrow");
                p = block("");
                GatewayDispatch(kApiGetFocusObjectName, p);
                uint8_t focusName[32] = {};
                // The call gives the object's name, and "xArrow" is only the name of its variable.
                // The expected name is therefore read from the record of the object that has the
                // focus, and two empty names do not pass as equal.
                if (VFormObject* focus = dialog->context->CurrentEntryObject())
                    formrec::Name(focus->Record(), formrec::kNameOffset, focusName);
                testsupport::ChildReport("focus", std::string(reinterpret_cast<char*>(p.bytes + kPbText + 1), p.bytes[kPbText]) ==
                                                      std::string(reinterpret_cast<char*>(focusName + 1), focusName[0]) && focusName[0] > 0);
                PluginParamBlock abort;
                abort.SetInt32(kPbArg1, 0);
                // Set to 9 beforehand, so the 0 expected afterwards can only have been written by
                // the call.
                abort.SetByte(kPbFlag1, 9);
                GatewayDispatch(kApiProcessAbortRequested, abort);
                testsupport::ChildReport("abort", int64_t(abort.GetByte(kPbFlag1)));
                // The list box "xFields" as a table and field list.
                auto list = [&](int16_t selector, int16_t table = 0, int16_t field = 0, int32_t arg2 = 0, int32_t arg3 = 0) {
                    PluginParamBlock q = block("xFields");
                    q.SetInt16(kPbTable, table);
                    q.SetInt16(kPbField, field);
                    q.SetInt32(kPbArg2, arg2);
                    q.SetInt32(kPbArg3, arg3);
                    GatewayDispatch(selector, q);
                    return q;
                };
                // The rows are one for the table and one for each field, indented by two spaces:
                // table in row 1, "Name" in row 2, "Count" in row 3. The last argument keeps the
                // fields in the structure's order.
                list(kApiFillDialogTableFieldList, 0, 0, 0, 1);
                testsupport::ChildReport("list rows", texts("tFields"));
                testsupport::ChildReport("list count", int64_t(list(kApiGetDialogListCount).GetInt32(kPbArg2)));
                testsupport::ChildReport("none chosen", int64_t(list(kApiGetDialogListSelection).GetInt32(kPbArg2)));
                // Field 2 of table 1 is found in row 3, and reading the chosen item back gives 1
                // and 2 again. Row numbers and field numbers differ by the table's own row, so
                // they must not be mixed up.
                testsupport::ChildReport("select field", int64_t(list(kApiSelectDialogListField, 1, 2).GetInt16(kPbError)));
                testsupport::ChildReport("chosen", int64_t(list(kApiGetDialogListSelection).GetInt32(kPbArg2)));
                PluginParamBlock got = list(kApiGetDialogListField);
                testsupport::ChildReport("field item", std::to_string(got.GetInt16(kPbTable)) + " " + std::to_string(got.GetInt16(kPbField)));
                // Row 1 is the table itself and has no field number. It is told apart by -1 in the
                // place of the table, with the table's item in the place of the field.
                list(kApiSetDialogListSelection, 0, 0, 1);
                got = list(kApiGetDialogListField);
                testsupport::ChildReport("table item", std::to_string(got.GetInt16(kPbTable)) + " " + std::to_string(got.GetInt16(kPbField)));
                testsupport::ChildReport("bad table", int64_t(list(kApiSelectDialogListField, 9, 1).GetInt16(kPbError)));
                testsupport::ChildReport("bad field", int64_t(list(kApiSelectDialogListField, 1, 9).GetInt16(kPbError)));
                Handle alpha = TbHandleNew(2);
                (*alpha)[0] = FieldTypeCharacter(kFieldAlpha);
                (*alpha)[1] = 0;
                // The handle's 32-bit number is passed through a signed argument; the bits do not
                // change. The handle may go straight after the call, as the list is already built
                // by then.
                list(kApiFillDialogTableFieldList, 0, 0, int32_t(TbHandleTo32(alpha)), 0);
                TbHandleDispose(alpha);
                testsupport::ChildReport("filtered rows", texts("tFields"));
                // A row is chosen first, so that disposing of the list is shown to drop the choice
                // too: the count and the item both come back as 0.
                list(kApiSetDialogListSelection, 0, 0, 2);
                list(kApiDisposeDialogList);
                testsupport::ChildReport("disposed count", int64_t(list(kApiGetDialogListCount).GetInt32(kPbArg2)));
                testsupport::ChildReport("disposed item", int64_t(list(kApiGetDialogListField).GetInt16(kPbTable)));
                // What the calls above have set is now read from the form's records and the live
                // object, not through the block again, so a value that was accepted but stored
                // nowhere would be found out. This has to be done before the dialog is closed.
                formrec::ForEachObject(dialog->context->Form(), [&](Handle h, int32_t) {
                    uint8_t variable[32];
                    formrec::Name(h, formrec::kActiveVariableOffset, variable);
                    if (formrec::Kind(h) != formrec::kKindActive || std::string(reinterpret_cast<char*>(variable + 1), variable[0]) != "xArrow")
                        return true;
                    int16_t first = 0, second = 0;
                    GetObjectRange(h, &first, &second);
                    testsupport::ChildReport("pair", std::to_string(first) + " " + std::to_string(second));
                    if (auto* control = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(h))) {
                        uint8_t filter[256] = {};
                        control->GetFilterText(filter);
                        testsupport::ChildReport("filter", std::string(reinterpret_cast<char*>(filter + 1), filter[0]));
                        EntryTextSettings settings;
                        if (TheValueCheckServices().TextSettings(*control, settings)) {
                            testsupport::ChildReport("bounds", std::to_string(settings.minimumKind) + " " + std::to_string(settings.minimum) + " " +
                                                                    std::to_string(settings.maximumKind) + " " + std::to_string(settings.maximum));
                            // With the bounds 5 and 10 set above, 7 passes, 11 is too large and 4
                            // too small. That the upper bound is still 10 shows that the refused
                            // kind did not put 99 in its place.
                            testsupport::ChildReport("in range", CheckNumberAgainstLimits(7, &settings, true));
                            testsupport::ChildReport("above", CheckNumberAgainstLimits(11, &settings, true));
                            testsupport::ChildReport("below", CheckNumberAgainstLimits(4, &settings, true));
                        }
                    }
                    return true;
                });
                formrec::ForEachObject(dialog->context->Form(), [&](Handle h, int32_t) {
                    uint8_t variable[32];
                    formrec::Name(h, formrec::kActiveVariableOffset, variable);
                    const std::string v(reinterpret_cast<char*>(variable + 1), variable[0]);
                    if (formrec::Kind(h) == formrec::kKindActive && v == "xArrow")
                        testsupport::ChildReport("option", int64_t(formrec::Byte(h, formrec::kActiveControl.editorOption)));
                    if (formrec::Kind(h) == formrec::kKindActive && v == "bOne")
                        testsupport::ChildReport("title", std::string(*h + formrec::kActiveControl.text + 1,
                                                                      size_t(uint8_t((*h)[formrec::kActiveControl.text]))));
                    return true;
                });
                CloseDialog(dialog, false);
            } else {
                // Reached when the form did not open: the context is still the test's own and is
                // released here.
                DisposeDialogHandle(dialog);
            }
        },
        ProgramLayers());
    EXPECT_EQ(run.Text("tables"), "T;");
    EXPECT_EQ(run.Text("fields"), "Name;Count;");
    EXPECT_EQ(run.Text("alpha"), "Name;") << "only the types the handle names";
    EXPECT_EQ(run.Int("bad handle"), kApiErrBadHandle);
    EXPECT_EQ(run.Text("bad left"), "none") << "a forged handle fills nothing";
    EXPECT_EQ(run.Int("menu items"), 1);
    EXPECT_EQ(run.Int("refused"), 0) << "a count past the handle's numbers appends nothing";
    EXPECT_EQ(run.Int("pictures"), 2);
    EXPECT_EQ(run.Int("option"), 9);
    EXPECT_EQ(run.Text("title"), "Add");
    EXPECT_TRUE(run.Bool("picture"));
    EXPECT_EQ(run.Int("forged picture"), kApiErrBadHandle);
    EXPECT_EQ(run.Text("text handle"), "hello;");
    EXPECT_TRUE(run.Bool("window"));
    EXPECT_TRUE(run.Bool("dialog of window"));
    EXPECT_EQ(run.Int("no dialog"), 0);
    EXPECT_TRUE(run.Bool("focus"));
    EXPECT_EQ(run.Int("abort"), 0);
    EXPECT_EQ(run.Text("list rows"), "T;  Name;  Count;") << "a table's row, then its fields' in their order";
    EXPECT_EQ(run.Int("list count"), 3);
    EXPECT_EQ(run.Int("none chosen"), 0);
    EXPECT_EQ(run.Int("select field"), 0);
    EXPECT_EQ(run.Int("chosen"), 3);
    EXPECT_EQ(run.Text("field item"), "1 2");
    EXPECT_EQ(run.Text("table item"), "-1 1") << "a table's row gives -1 and its item";
    EXPECT_EQ(run.Int("bad table"), 4001);
    EXPECT_EQ(run.Int("bad field"), 4003);
    EXPECT_EQ(run.Text("filtered rows"), "T;  Name;") << "only the fields of the types asked for";
    EXPECT_EQ(run.Int("disposed count"), 0);
    EXPECT_EQ(run.Int("disposed item"), 0);
    EXPECT_EQ(run.Text("pair"), "7 -2");
    EXPECT_EQ(run.Text("filter"), "&9");
    // The numbers are doubles written with six decimals, hence 5.000000; the ones in front of them
    // are the kinds of the two bounds.
    EXPECT_EQ(run.Text("bounds"), "1 5.000000 1 10.000000") << "the refused kind leaves the upper bound";
    EXPECT_TRUE(run.Bool("in range"));
    EXPECT_FALSE(run.Bool("above")) << "the entry's checks read the bounds";
    EXPECT_FALSE(run.Bool("below"));
}

// A table and field list filled by a plug-in: sub-records bring a subtable field's
// subfields under it, 911 brings the custom titles of tables and fields, each with the
// type filter and the order it is asked for.
class DialogFieldListProgramTest : public structtest::StructureFixture {
protected:
    // The same switch as for the other dialogs, on top of a fixture that can build several tables
    // with subtables.
    void SetUp() override
    {
        StructureFixture::SetUp();
        RunFormDialogsOnHeadlessScreen(true);
    }
    void TearDown() override
    {
        RunFormDialogsOnHeadlessScreen(false);
        StructureFixture::TearDown();
    }
};

TEST_F(DialogFieldListProgramTest, SubRecordsAndCustomTitlesShapeTheList)
{
    // "Orders" is table 1 and "Clients" table 2. In "Orders" the fields are "Number" 1, "Lines" 2
    // and "Note" 3, and inside "Lines" are "Qty" 1 and "Item" 2. Neither list is in alphabetical
    // order, so sorting shows.
    MakeTables({ { "Orders", true,
                   { { "Number", kFieldLongValue },
                     { "Lines", kFieldSubtable, 0, 0, { { "Qty", kFieldLongValue }, { "Item", kFieldAlpha, 20 } } },
                     { "Note", kFieldAlpha, 20 } } },
                 { "Clients", true, { { "Name", kFieldAlpha, 20 } } } });
    struct Case {
        const char* name;
        int16_t subrecords;
        bool alphaOnly;
        int32_t keepOrder, titles;
        const char* rows;
    };
    // Without keepOrder the names are sorted within each level: "Clients" before "Orders", "Item"
    // before "Qty". With the alpha filter "Lines" appears only when sub-records are asked for, as
    // the parent of "Item". Under 911 a field without a title keeps its name, and any other value,
    // such as 910, gives the names as stored.
    static const Case kCases[] = {
        { "names", 0, false, 0, 0, "Clients;  Name;Orders;  Lines;  Note;  Number;" },
        { "sub-records", 1, false, 0, 0, "Clients;  Name;Orders;  Lines;    Item;    Qty;  Note;  Number;" },
        { "alpha without sub-records", 0, true, 0, 0, "Clients;  Name;Orders;  Note;" },
        { "alpha with sub-records", 1, true, 0, 0, "Clients;  Name;Orders;  Lines;    Item;  Note;" },
        { "titles", 0, false, 0, 911, "Bookings;  A number;  Lines;  Note;Patrons;  Name;" },
        { "titles kept in order", 1, false, 1, 911, "Bookings;  A number;  Lines;    Qty;    Item;  Note;Patrons;  Name;" },
        { "titles not asked", 0, false, 0, 910, "Clients;  Name;Orders;  Lines;  Note;  Number;" },
    };
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // The first argument is 0 for the tables' titles and a table's number for its fields'
            // titles; each entry is the stored number and its title. The table titles are given in
            // the opposite order to the tables, so that a place among the titles and a stored
            // number are different things.
            SetDisplayTitles(0, { { 2, "Patrons" }, { 1, "Bookings" } });
            SetDisplayTitles(1, { { 1, "A number" } });
            PluginParamBlock b;
            GatewayDispatch(kApiNewDialogContext, b);
            const uint32_t id = b.Get<uint32_t>(kPbArg1);
            DialogHandle dialog = DialogOfContextId(id);
            if (!dialog || !OpenDialog("Order By", nullptr, 2, 0, false, dialog, false))
                return;
            auto list = [&] {
                PluginParamBlock q;
                q.Set<uint32_t>(kPbArg1, id);
                std::strcpy(reinterpret_cast<char*>(q.bytes + kPbText2), "xFields");
                return q;
            };
            // Reads the rows from the column's array. The leading spaces are part of each text and
            // show the level: none for a table, two for a field, four for a subfield.
            auto rows = [&] {
                LanguageValueRecord value;
                std::string out;
                GetDialogVariable(dialog, "tFields", value);
                for (int32_t n = 1; n <= value.ArrayCount(); ++n) {
                    uint8_t t[256] = {};
                    GetArrayElementText(value, n, t, 255);
                    out += std::string(reinterpret_cast<const char*>(t + 1), t[0]) + ";";
                }
                return out;
            };
            Handle alpha = TbHandleNew(2);
            (*alpha)[0] = FieldTypeCharacter(kFieldAlpha);
            (*alpha)[1] = 0;
            for (const Case& c : kCases) {
                // Each round fills the same list again without clearing it, so a row left over
                // from the round before would show up in the reported text.
                PluginParamBlock q = list();
                q.SetInt16(kPbField, c.subrecords);
                q.Set<uint32_t>(kPbArg2, c.alphaOnly ? TbHandleTo32(alpha) : 0);
                q.SetInt32(kPbArg3, c.keepOrder);
                q.SetInt32(kPbArg4, c.titles);
                GatewayDispatch(kApiFillDialogTableFieldList, q);
                testsupport::ChildReport(c.name, rows());
            }
            TbHandleDispose(alpha);

            // Row 5 of the list with sub-records is the subfield "Item" (2) of "Lines" (2).
            PluginParamBlock q = list();
            // This fill gives the rows Clients, Name, Orders, Lines, Item, Qty, Note, Number, so
            // row 5 is "Item".
            q.SetInt16(kPbField, 1);
            GatewayDispatch(kApiFillDialogTableFieldList, q);
            q = list();
            q.SetInt32(kPbArg2, 5);
            GatewayDispatch(kApiSetDialogListSelection, q);
            q = list();
            GatewayDispatch(kApiGetDialogListField, q);
            testsupport::ChildReport("subfield item", std::to_string(q.GetInt16(kPbTable)) + " " + std::to_string(q.GetInt16(kPbField)));
            // The numbers alone, 1 and 2, could also mean "Lines", field 2 of "Orders". The handle
            // removes the doubt: it names the field array in which the 2 has to be looked up.
            testsupport::ChildReport("subtable", q.Get<uint32_t>(kPbHandle) != 0 &&
                                                     q.Get<uint32_t>(kPbHandle) == TbHandleTo32(FieldArraySubtable(TableEntryOf(1)->fieldArray, 2)));
            // Choosing field 2 of table 1 takes the subtable field's own row.
            q = list();
            // "Lines" in row 4 and "Item" in row 5 both have the number 2 at their own level. Row
            // 4 is expected, so the search must not stop at a subfield.
            q.SetInt16(kPbTable, 1);
            q.SetInt16(kPbField, 2);
            GatewayDispatch(kApiSelectDialogListField, q);
            q = list();
            GatewayDispatch(kApiGetDialogListSelection, q);
            testsupport::ChildReport("field row", int64_t(q.GetInt32(kPbArg2)));

            // With 911 the numbers are places in the titles' order: table 1 is "Patrons"
            // (stored 2), below the three rows of "Bookings" and its fields.
            q = list();
            q.SetInt32(kPbArg4, 911);
            GatewayDispatch(kApiFillDialogTableFieldList, q);
            // Chooses by place among the titles, then asks for the item twice: with 911 it comes
            // as places, without it as stored numbers. Each call has its own block, so the error
            // of the choice is still there when the text is put together at the end.
            auto choose = [&](int16_t table, int16_t field) {
                PluginParamBlock c = list();
                c.SetInt16(kPbTable, table);
                c.SetInt16(kPbField, field);
                c.SetInt32(kPbArg4, 911);
                GatewayDispatch(kApiSelectDialogListField, c);
                PluginParamBlock r = list();
                GatewayDispatch(kApiGetDialogListSelection, r);
                PluginParamBlock g = list();
                g.SetInt32(kPbArg4, 911);
                GatewayDispatch(kApiGetDialogListField, g);
                PluginParamBlock stored = list();
                GatewayDispatch(kApiGetDialogListField, stored);
                return std::to_string(c.GetInt16(kPbError)) + " row " + std::to_string(r.GetInt32(kPbArg2)) + " at " +
                       std::to_string(g.GetInt16(kPbTable)) + " " + std::to_string(g.GetInt16(kPbField)) + " stored " +
                       std::to_string(stored.GetInt16(kPbTable)) + " " + std::to_string(stored.GetInt16(kPbField));
            };
            // The rows are Bookings, A number, Lines, Note, Patrons, Name. Table 1 by title is
            // "Patrons", its field 1 is row 6, and stored it is table 2, field 1.
            testsupport::ChildReport("titled client name", choose(1, 1));
            testsupport::ChildReport("titled order number", choose(2, 1));
            // There are only two table titles, so place 3 is refused with 4001. The calls build on
            // each other: row 2, chosen by the call before, must still be the choice after this
            // one and the next.
            testsupport::ChildReport("no such title", choose(3, 1));
            testsupport::ChildReport("a field without title", choose(2, 2));
            CloseDialog(dialog, false);
        },
        ProgramLayers());
    for (const Case& c : kCases)
        EXPECT_EQ(run.Text(c.name), c.rows) << c.name;
    EXPECT_EQ(run.Text("subfield item"), "1 2");
    EXPECT_TRUE(run.Bool("subtable")) << "a subfield's row names its subtable's field array";
    EXPECT_EQ(run.Int("field row"), 4);
    EXPECT_EQ(run.Text("titled client name"), "0 row 6 at 1 1 stored 2 1");
    EXPECT_EQ(run.Text("titled order number"), "0 row 2 at 2 1 stored 1 1");
    EXPECT_EQ(run.Text("no such title"), "4001 row 2 at 2 1 stored 1 1") << "the choice stays";
    EXPECT_EQ(run.Text("a field without title"), "4003 row 2 at 2 1 stored 1 1");
}

// Each call in turn: the object named, the event asked, the mark left after it.
struct MarkCase {
    const char* label;
    const char* object;
    int32_t event;
    const char* marked;
};
// The rows run in this order in one open dialog, and the mark adds up: one "!" after the first
// call, two after the second, and still two after the three calls that must run nothing. A row put
// in or moved changes the marks expected after it.
const MarkCase kMarkCases[] = {
    { "clicked", "bMark", 4, "!" },
    { "again", "bMark", 4, "!!" },
    { "an event it does not take", "bMark", 9, "!!" },
    { "an object without a method", "bCancel", 4, "!!" },
    { "no such object", "bNone", 4, "!!" },
};

// A plug-in runs the method of a dialog's object by the object's name: the method runs
// inside the dialog (its process variable is the dialog's) for the event asked, only
// when the object takes that event; another name runs nothing, a stale context -109.
TEST_F(DialogProgramTest, APluginRunsTheMethodOfADialogsObjectByName)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [this] {
            TheFormEditorServices().ReadFormFromIFF = ReadMarkForm;
            const std::string path = (home.path() / "Marks.RSR").string();
            TbResFileCreateByName(path);
            const int16_t ref = TbResFileOpenByName(path);
            TbResFileSetCurrent(ref);
            const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'O' };
            Handle h = TbHandleNew(sizeof chunk);
            std::memcpy(*h, chunk, sizeof chunk);
            TbResourceAdd(h, "FO7Q"_os, 20201, PString("marks").s);
            // The object's method, as a method resource holds it in memory.
            MethodCodeBuilder method;
            // The method only adds to the variable, so the length of the text is the number of
            // times it has run, and a run too many is seen as well as one that did not happen.
            method.AddLine(typedmethods::TypedLine("vMark:=vMark+\"!\""));
            MethodCode code = method.Take(true);
            // The stored form is built by adding to an empty handle. The compiled code is released
            // once it has been written there, and the resource is then added under kMarkMethod,
            // the number the button's record carries.
            Handle stored = TbHandleNew(0);
            AppendComponentData(stored, TbRect {}, code.count, code.lines);
            DisposeMethodCode(&code);
            TbResourceAdd(stored, "CC7Q"_os, kMarkMethod, PString("").s);

            PluginParamBlock b;
            GatewayDispatch(kApiNewDialogContext, b);
            const uint32_t id = b.Get<uint32_t>(kPbArg1);
            DialogHandle dialog = DialogOfContextId(id);
            if (!dialog || !OpenDialog("marks", nullptr, 2, 0, false, dialog, false))
                return;
            // Gives the variable an empty text in the dialog before the first run, so that the
            // method has something to add to. A method run outside the dialog would leave this one
            // unchanged.
            SetDialogText(dialog, "vMark", "");
            auto call = [&](const char* name, int32_t event) {
                PluginParamBlock q;
                q.Set<uint32_t>(kPbArg1, id);
                std::strcpy(reinterpret_cast<char*>(q.bytes + kPbText2), name);
                q.SetInt32(kPbArg2, event);
                return GatewayDispatch(kApiRunDialogObjectMethod, q);
            };
            auto mark = [&] {
                Handle text = GetDialogTextHandle(dialog, "vMark");
                const std::string out = text ? std::string(*text, size_t(TbHandleGetSize(text))) : "none";
                if (text)
                    TbHandleDispose(text);
                return out;
            };
            for (const MarkCase& c : kMarkCases) {
                // The call and the reading of the mark are separate statements, so the method has
                // surely run before its effect is read.
                testsupport::ChildReport(std::string(c.label) + " error", int64_t(call(c.object, c.event)));
                testsupport::ChildReport(c.label, mark());
            }
            CloseDialog(dialog, false);
            PluginParamBlock d;
            d.Set<uint32_t>(kPbArg1, id);
            // The context is disposed of by its id after the dialog is closed, so the call after
            // it uses an id that no longer names a context.
            GatewayDispatch(kApiDisposeDialog, d);
            testsupport::ChildReport("stale", int64_t(call("bMark", 4)));
            // Closed last, because the form and the button's method both came from this file.
            TbResFileClose(ref);
        },
        ProgramLayers());
    for (const MarkCase& c : kMarkCases) {
        // All five rows expect error 0: an event not taken, an object without a method and an
        // unknown name are not errors for the caller, only calls without effect. Just the disposed
        // context is reported as one.
        EXPECT_EQ(run.Int(std::string(c.label) + " error"), 0) << c.label;
        EXPECT_EQ(run.Text(c.label), c.marked) << c.label;
    }
    EXPECT_EQ(run.Int("stale"), kApiErrBadHandle);
}

} // namespace
