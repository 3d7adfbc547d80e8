// The alert, confirm and request commands in the started program, typed as method
// text: their shipped forms open on the headless screen with the message and the
// titles given, drawn (read back from the screen's pixels as the button is clicked),
// and the button the test clicks is the method's answer.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "app/ProcessWindows.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/MessageBox.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/runtime/VFormWindow.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "support/windows/SystemText.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/VariableRefs.h"
#include "toolbox/Resources.h"
#include "toolbox/Traps.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace dbrun;

// Each test sets up a structure and a picture path, then runs its body in a child process through
// RunInNewProcess. The child types commands with RunTyped and sends named results through
// ChildReport, and the parent checks them by the same names afterwards. Pictures follow one path:
// the windows are composited to the screen surface, saved to gPng, loaded again and measured by
// DarkPixels. That function works relative to gWindow, so gWindow must point to the window under
// test before a picture is measured. The other globals let the dialog callbacks pass what they saw
// back to the running step.
class AlertProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // Switched on after the base set-up and off before the base tear-down, so the setting does
        // not outlast the test.
        RunFormDialogsOnHeadlessScreen(true);
    }
    void TearDown() override
    {
        RunFormDialogsOnHeadlessScreen(false);
        DatabaseRunFixture::TearDown();
    }
};

// Turns the text into a method of one line and runs it to its end. A command that opens a dialog
// therefore returns here after the dialog has been answered. The result is the process's stop
// code, which the tests expect to be 0.
int16_t RunTyped(const std::string& text)
{
    Handle line = NewTokenLine();
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
    MethodCodeBuilder method;
    method.AddLine(line);
    MethodCode code = method.Take(true);
    // Cleared first, so a stop left by an earlier run is not reported for this one.
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    // The code can be disposed before the result is read, because the stop code is kept in the
    // language process and not in the method.
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

// What one dialog showed: its form, message, and dark pixels in its message and in
// the clicked button, read from the screen while the button was held down.
struct Seen {
    std::string form, message;
    // An ink of -1 means the screen has not been read, while 0 means it was read and had no dark
    // pixel. ReadScreenThenAct relies on the difference to take one picture for each dialog.
    int64_t messageInk = -1, buttonInk = -1, width = 0;
};
Seen gSeen;
// The object name of the button to click. It must be set before the command runs, because the
// window maker looks up its rectangle while the dialog opens.
const char* gButton = "bOK";
// Both rectangles are in the window's own coordinates; DarkPixels and the click add the window's
// position on the screen.
TbRect gButtonRect {}, gMessageRect {};
TbWindow* gWindow = nullptr;
std::filesystem::path gPng;
// Points to a local object of the child's body, so it is valid just as long as that body runs.
formtest::ScriptedMouse* gMouse = nullptr;

// Counts the pixels of a window rectangle whose red, green and blue are all below 0x50. A grey of
// 0x4F4F4F counts, 0x505050 does not, and neither does pure blue, since one bright channel is
// enough to leave a pixel out. The right and bottom edges are excluded. gWindow must not be null.
int64_t DarkPixels(cairo_surface_t* saved, const TbRect& r)
{
    int64_t n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint32_t p = testsupport::PixelAt(saved, gWindow->bounds.left + x, gWindow->bounds.top + y);
            n += ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50 ? 1 : 0;
        }
    return n;
}

DialogHandle gDialog = nullptr;

// The click reaches the button's automatic action: the screen is read just before.
std::function<bool(VFormObject_Control&, uint8_t)> gAction;
// Takes the place of the control service's automatic action and passes every call on to the saved
// one. The picture must be taken before that, because the action may close the dialog. If there is
// no window or the picture fails, the click still takes effect and the ink stays at -1, which the
// parent's check for more than 0 turns into a failure.
bool ReadScreenThenAct(VFormObject_Control& object, uint8_t action)
{
    if (gWindow && gDialog && gSeen.messageInk < 0) {
        // The order matters: the dialog is redrawn into its window, the windows are composited to
        // the screen surface, and the picture is saved from that surface. Saved any earlier, it
        // could lack the latest drawing.
        InvalidateWindowRect(gWindow, gWindow->port.portRect);
        gDialog->context->DrawNow();
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        if (testsupport::SaveScreenPng(gPng)) {
            if (cairo_surface_t* saved = testsupport::LoadPngArgb(gPng)) {
                gSeen.messageInk = DarkPixels(saved, gMessageRect);
                gSeen.buttonInk = DarkPixels(saved, gButtonRect);
                cairo_surface_destroy(saved);
            }
        }
    }
    return gAction(object, action);
}

// Installs a window maker that is called while a dialog is being opened. It makes the standard
// window, records the form, the message and the rectangles, and prepares a click on gButton. This
// has to happen here because RunTyped does not return until the dialog is over, so the test body
// gets no turn while it is open.
void PlayTheUser()
{
    SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
        VFormWindow* window = MakeStandardDialogWindow(request);
        uint8_t s[256] = {};
        GetDialogText(request.dialog, "mess0", s);
        // The text is a Pascal string: s[0] is its length and the characters start at s + 1. The
        // form name below is read the same way.
        gSeen.message.assign(reinterpret_cast<const char*>(s + 1), s[0]);
        gSeen.form.assign(reinterpret_cast<const char*>(request.dialog->formName + 1), request.dialog->formName[0]);
        GetDialogObjectRect(request.dialog, "vMessage", &gMessageRect);
        GetDialogObjectRect(request.dialog, gButton, &gButtonRect);
        // The window may not have been made; then gWindow is null, no click is prepared and no
        // picture is taken.
        gWindow = window ? window->GetToolboxWindow() : nullptr;
        gDialog = request.dialog;
        if (gWindow) {
            gSeen.width = gWindow->port.portRect.right - gWindow->port.portRect.left;
            // The click goes to the middle of the button in screen coordinates. With the window at
            // left 100 and a button from 200 to 280, x is 100 + (200 + 280) / 2 = 340.
            gMouse->Click(int16_t(gWindow->bounds.left + (gButtonRect.left + gButtonRect.right) / 2),
                          int16_t(gWindow->bounds.top + (gButtonRect.top + gButtonRect.bottom) / 2));
        }
        return window;
    });
}

// Gives a process variable as text. The value is copied into the local Pascal string before
// ClearValue releases it, so the returned string does not depend on it. One length byte limits the
// text to 255 characters.
std::string TextVar(const char* name)
{
    LanguageValueRecord v = MakeUndefined();
    GetProcessVariable(PString(name), v);
    uint8_t s[256] = {};
    GetValueText(v, s);
    ClearValue(v);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

TEST_F(AlertProgramTest, TheCommandsShowTheirFormsAndTheClickedButtonAnswers)
{
    MakeStructure();
    gPng = home.path() / "dialog.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            for (const char* form : { "runAlert", "doconfirm", "Ask2" })
                testsupport::ChildReport(std::string("shipped ") + form,
                                         TbResourceGetByName("FO7Q"_os, PString(form).s) != nullptr);
            // Resets the script so that the count of dialogs it ran, reported at the end, covers
            // this test alone. A count of 0 then shows that the real forms were answered by the
            // mouse.
            DialogScript().Reset();
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            // The original action must be saved before it is replaced on the next line; in the
            // other order ReadScreenThenAct would call itself without end.
            gAction = TheControlServices().RunAutomaticAction;
            TheControlServices().RunAutomaticAction = ReadScreenThenAct;
            PlayTheUser();
            struct Step {
                const char* name;
                const char* text;
                const char* button;
            };
            const Step steps[] = {
                { "alert", "ALERT(\"The stock is low.\")", "bOK" },
                { "confirm", "CONFIRM(\"Delete the record?\";\"Delete\";\"Keep\")", "bOK" },
                { "refuse", "CONFIRM(\"Delete the record?\")", "bCancel" },
                { "request", "vAnswer:=Request(\"Your name?\";\"Ann\")", "bOK" },
                { "cancel", "vAnswer:=Request(\"Your name?\";\"Ann\")", "bCancel" },
            };
            for (const Step& step : steps) {
                // Puts the ink back to -1 so that the next dialog is photographed too, and clears
                // the form and message so that a dialog that fails to open cannot pass with the
                // previous one's.
                gSeen = Seen {};
                gButton = step.button;
                // A value that neither answer gives: CONFIRM and Request set 1 or 0, so a 7 that
                // is still there shows that the command left OK alone.
                CurrentLanguageProcess().okCode = 7;
                const std::string name = step.name;
                testsupport::ChildReport(name + " stop", int64_t(RunTyped(step.text)));
                testsupport::ChildReport(name + " form", gSeen.form);
                testsupport::ChildReport(name + " message", gSeen.message);
                testsupport::ChildReport(name + " ink", gSeen.messageInk);
                testsupport::ChildReport(name + " button ink", gSeen.buttonInk);
                testsupport::ChildReport(name + " ok", int64_t(CurrentLanguageProcess().okCode));
                testsupport::ChildReport(name + " answer", TextVar("vAnswer"));
            }
            SetDialogWindowMaker(nullptr);
            testsupport::ChildReport("scripted", int64_t(DialogScript().DialogsRun()));
            testsupport::ChildReport("left open", FirstOpenDialog() != nullptr);
        },
        ProgramLayers());
    for (const char* form : { "runAlert", "doconfirm", "Ask2" })
        EXPECT_TRUE(run.Bool(std::string("shipped ") + form)) << form << " is compiled into the program's resources";
    struct Expect {
        const char* name;
        const char* form;
        const char* message;
        int64_t ok;
        const char* answer;
    };
    // The steps share one process, so their order counts. "request" leaves "Ann", the default text
    // accepted unchanged, in vAnswer, and the empty answer expected after "cancel" therefore shows
    // that cancelling overwrote it.
    const Expect expected[] = {
        { "alert", "runAlert", "The stock is low.", 7, "" },
        { "confirm", "doconfirm", "Delete the record?", 1, "" },
        { "refuse", "doconfirm", "Delete the record?", 0, "" },
        { "request", "Ask2", "Your name?", 1, "Ann" },
        { "cancel", "Ask2", "Your name?", 0, "" },
    };
    for (const Expect& e : expected) {
        const std::string name = e.name;
        EXPECT_EQ(run.Int(name + " stop"), 0) << name;
        EXPECT_EQ(run.Text(name + " form"), e.form) << name;
        EXPECT_EQ(run.Text(name + " message"), e.message) << name;
        EXPECT_GT(run.Int(name + " ink"), 0) << name << ": the message is drawn";
        EXPECT_GT(run.Int(name + " button ink"), 0) << name << ": the button shows its title";
        EXPECT_EQ(run.Int(name + " ok"), e.ok) << name << " (the alert leaves OK as it was)";
        // The answer is compared just for the Request steps, since the other commands do not
        // assign vAnswer.
        if (std::string(e.form) == "Ask2") {
            EXPECT_EQ(run.Text(name + " answer"), e.answer) << name;
        }
    }
    EXPECT_EQ(run.Int("scripted"), 0) << "nothing came from the script";
    EXPECT_FALSE(run.Bool("left open"));
}

// Without a window of its own, MESSAGE shows the program's message box: the text
// wrapped inside a framed box, read back from the screen.
TEST_F(AlertProgramTest, AMessageWithoutAWindowShowsTheMessageBox)
{
    MakeStructure();
    gPng = home.path() / "message.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("stop", int64_t(RunTyped("MESSAGE(\"Counting the records of every table, one "
                                                                "by one, until the last\")")));
            // The message box is still there after the method has ended, so it can be found and
            // photographed now.
            TbWindow* w = LanguageMessageWindow();
            testsupport::ChildReport("window", w != nullptr && w->visible);
            if (!w)
                return;
            // DarkPixels takes the window's screen position from here; no window maker sets it in
            // this test.
            gWindow = w;
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            if (!testsupport::SaveScreenPng(gPng))
                return;
            cairo_surface_t* saved = testsupport::LoadPngArgb(gPng);
            if (!saved)
                return;
            const int16_t width = int16_t(w->port.portRect.right - w->port.portRect.left);
            // The first and second lines of the wrapped text, the frame's top edge, and
            // the space above the box.
            testsupport::ChildReport("first line", DarkPixels(saved, TbRect { 45, 65, 58, int16_t(width - 65) }));
            // A TbRect lists top, left, bottom, right, so this covers rows 58 to 74, directly
            // below the first line's 45 to 57, with 65 pixels left out at both sides.
            testsupport::ChildReport("second line", DarkPixels(saved, TbRect { 58, 65, 75, int16_t(width - 65) }));
            testsupport::ChildReport("frame", DarkPixels(saved, TbRect { 39, 70, 40, 200 }));
            testsupport::ChildReport("above", DarkPixels(saved, TbRect { 10, 70, 30, 200 }));
            cairo_surface_destroy(saved);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    ASSERT_TRUE(run.Bool("window"));
    EXPECT_GT(run.Int("first line"), 0) << "the message is drawn in the box";
    EXPECT_GT(run.Int("second line"), 0) << "a long message wraps";
    // The rectangle is one row high and runs from column 70 to 199, so 130 dark pixels mean that
    // the edge has no gap.
    EXPECT_EQ(run.Int("frame"), 130) << "the frame's top edge is one dark line";
    EXPECT_EQ(run.Int("above"), 0);
}

} // namespace

namespace {

// With a current window, MESSAGE writes there: its text at the text position, a
// carriage return starting the next line, GOTO TEXT POSITION moving the position; a
// line that would pass the bottom scrolls the content up.
TEST_F(AlertProgramTest, AMessageIntoTheProcesssWindowIsDrawnThereLineByLine)
{
    MakeStructure();
    gPng = home.path() / "window.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            const uint8_t title[] = { 3, 'O', 'w', 'n' };
            // The content is 60 pixels high and 300 wide, the sizes that the rows and rectangles
            // below are built on.
            TbWindow* w = TbWindowNew(TbRect { 100, 100, 160, 400 }, title, true, false, false, 0, true);
            if (!w)
                return;
            gWindow = w;
            SetProcessMessageWindow(w);
            // Reports one character for each row, 'i' where it has some dark pixel and '-' where
            // it has none. Four rows with text in the first two give "ii--". If the picture cannot
            // be saved or loaded, nothing is reported under that name.
            auto shot = [&](const char* name, const std::vector<TbRect>& rows) {
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                if (!testsupport::SaveScreenPng(gPng))
                    return;
                cairo_surface_t* saved = testsupport::LoadPngArgb(gPng);
                if (!saved)
                    return;
                std::string inks;
                for (const TbRect& r : rows)
                    inks += DarkPixels(saved, r) > 0 ? 'i' : '-';
                testsupport::ChildReport(name, inks);
                cairo_surface_destroy(saved);
            };
            int16_t charWidth = 0, lineHeight = 0;
            MessageFontMetrics(&charWidth, &lineHeight);
            testsupport::ChildReport("line height", int64_t(lineHeight));
            // Rows of the window one line each, and the right half of the first line.
            std::vector<TbRect> rows;
            // Takes in whole lines that fit the 60 pixels. A line height of 16 gives rows starting
            // at 0, 16 and 32; a fourth would end at 64 and is left out. The check for at least
            // three rows thus needs a line height of at most 20.
            for (int16_t top = 0; top + lineHeight <= 60; top = int16_t(top + lineHeight))
                rows.push_back(TbRect { top, 0, int16_t(top + lineHeight), 300 });
            testsupport::ChildReport("stop", int64_t(RunTyped("MESSAGE(\"One\"+Char(13)+\"Two\")")));
            testsupport::ChildReport("box", LanguageMessageWindow() != nullptr);
            shot("two lines", rows);
            testsupport::ChildReport("y", int64_t(CurrentLanguageProcess().messageY));
            RunTyped("GOTO TEXT POSITION(30;0)");
            testsupport::ChildReport("x", int64_t(CurrentLanguageProcess().messageX));
            // Enough returns to pass the bottom: the lines move up.
            RunTyped("MESSAGE(Char(13)+Char(13)+Char(13)+Char(13)+Char(13)+Char(13)+\"Last\")");
            // Six returns from row 0 put "Last" on what would be the seventh line. At a line
            // height of 15 that is pixels 90 to 105 in a window 60 high, so the content has to
            // move up to show it.
            shot("scrolled", rows);
            // The process lets go of the window before it is disposed, so it is not left pointing
            // to a window that is gone; gWindow is cleared for the same reason.
            SetProcessMessageWindow(nullptr);
            TbWindowDispose(w);
            gWindow = nullptr;
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("stop"), 0);
    EXPECT_FALSE(run.Bool("box")) << "no message box while the process has a window";
    const int64_t line = run.Int("line height");
    ASSERT_GT(line, 0);
    const std::string two = run.Text("two lines");
    ASSERT_GE(two.size(), 3u);
    EXPECT_EQ(two.substr(0, 3), "ii-") << "One on the first line, Two on the second";
    // messageY is counted in pixels and not in lines: at a line height of 15 it is 15 after "Two",
    // not 1. It also shows that the text did not add a line end of its own, which would have made
    // it 30.
    EXPECT_EQ(run.Int("y"), line) << "the position after Two is on the second line";
    EXPECT_GT(run.Int("x"), 0) << "column 30 fits the window: x moves there";
    const std::string scrolled = run.Text("scrolled");
    ASSERT_FALSE(scrolled.empty());
    EXPECT_EQ(scrolled.back(), 'i') << "Last on the bottom line";
    EXPECT_EQ(scrolled.front(), '-') << "the first lines scrolled away: " << scrolled;
}

// Framed message windows: the frame is drawn from the text position's line down and
// the text goes over it; on a right-to-left system a piece is drawn at the right.
TEST_F(AlertProgramTest, AFramedOrRightToLeftMessageWindow)
{
    MakeStructure();
    gPng = home.path() / "framed.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            const uint8_t title[] = { 3, 'O', 'w', 'n' };
            TbWindow* w = TbWindowNew(TbRect { 100, 100, 160, 400 }, title, true, false, false, 0, true);
            if (!w)
                return;
            gWindow = w;
            // The colours of a spot away from the text and the ink of both halves of
            // the first line.
            auto shot = [&](const char* name) {
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                if (!testsupport::SaveScreenPng(gPng))
                    return;
                cairo_surface_t* saved = testsupport::LoadPngArgb(gPng);
                if (!saved)
                    return;
                // The mask drops the alpha byte, so colours alone are compared. The lambda holds w
                // by reference and therefore measures whichever window was assigned last.
                const uint32_t spot = testsupport::PixelAt(saved, w->bounds.left + 150, w->bounds.top + 50) & 0xFFFFFF;
                const uint32_t top = testsupport::PixelAt(saved, w->bounds.left + 150, w->bounds.top + 1) & 0xFFFFFF;
                testsupport::ChildReport(std::string(name) + " spot", int64_t(spot));
                testsupport::ChildReport(std::string(name) + " above", int64_t(top));
                // The two rectangles split the top 20 rows at column 150, the middle of the
                // window, so the side with ink tells how the text was aligned.
                testsupport::ChildReport(std::string(name) + " left", DarkPixels(saved, TbRect { 0, 0, 20, 150 }));
                testsupport::ChildReport(std::string(name) + " right", DarkPixels(saved, TbRect { 0, 150, 20, 300 }));
                cairo_surface_destroy(saved);
            };
            SetProcessMessageWindow(w);
            RunTyped("MESSAGE(\"One\")");
            shot("plain");

            TbWindowDispose(w);
            // A new window of the same size and place for each case, so nothing drawn by the
            // previous one is left and the pictures can be compared point by point.
            w = TbWindowNew(TbRect { 100, 100, 160, 400 }, title, true, false, false, 0, true);
            gWindow = w;
            SetProcessMessageWindow(w);
            SetMessageWindowsFramed(true);
            // Moves down one line before writing, which leaves a line above the frame to compare
            // with the plain window.
            RunTyped("GOTO TEXT POSITION(0;1)");
            RunTyped("MESSAGE(\"One\")");
            // The frame has been drawn by now, so the setting can go back before the picture is
            // taken, and the mirrored case starts without it.
            SetMessageWindowsFramed(false);
            shot("framed");

            TbWindowDispose(w);
            w = TbWindowNew(TbRect { 100, 100, 160, 400 }, title, true, false, false, 0, true);
            gWindow = w;
            SetProcessMessageWindow(w);
            // Set around the one MESSAGE call, so the text is placed from the right while the
            // windows are made under the normal setting.
            SetSystemRightToLeft(true);
            RunTyped("MESSAGE(\"One\")");
            SetSystemRightToLeft(false);
            shot("mirrored");
            SetProcessMessageWindow(nullptr);
            TbWindowDispose(w);
            gWindow = nullptr;
        },
        ProgramLayers());
    EXPECT_GT(run.Int("plain left"), 0);
    EXPECT_EQ(run.Int("plain right"), 0);
    // Compared with the plain window at the same point instead of with a fixed colour, so the test
    // does not depend on which colour the frame uses.
    EXPECT_NE(run.Int("framed spot"), run.Int("plain spot")) << "the frame fills the window below the text position";
    EXPECT_EQ(run.Int("framed above"), run.Int("plain above")) << "the line above the text position keeps its look";
    EXPECT_EQ(run.Int("mirrored left"), 0);
    EXPECT_GT(run.Int("mirrored right"), 0) << "right-aligned on a right-to-left system";
}

} // namespace
