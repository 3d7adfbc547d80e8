// A list box in a dialog of the running program: the form is written in the form text
// with a list box over two arrays and an OK button, compiled by the program's form
// compiler and read by its own form reader; a tokenised method fills the arrays, the
// dialog opens by name on the headless screen, a click on row 2 selects it and runs
// the list box's object method (event 31, kept beside the form), which reads the
// selected row back; OK ends the dialog. The screen, saved as PNG and read back,
// shows the selected row in the selection colour between two unselected rows.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProcessEvents.h"
#include "app/ProgramMain.h"
#include "design/formeditor/FormText.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/saisierec.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/listbox/VGridInput.h"
#include "framework/core/VText.h"
#include "host/Display.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace dbrun;

// Command numbers for the hand-built token lines: PickMethod writes the first two and FillMethod
// the two array commands. A token line carries the number alone, so a wrong one would call another
// command instead of failing to build.
constexpr int16_t kFindInArray = 230, kTrue = 214, kArrayText = 222, kArrayLong = 221;

// The form text of the dialog; the list box's method is `method`, its event 31 enabled.
std::string PickForm(int16_t method, const char* events = "0x80000000 0", const char* nameColumn = "")
{
    // snprintf cuts whatever does not fit in 800 bytes. The longest arguments passed in this file
    // fit with room to spare, but a much longer form text needs a larger buffer.
    char text[800];
    // Rectangles are given as top, left, bottom, right: the button's 340 fits only the 360 pixels
    // of width, not the 260 of height. `nameColumn` lands directly behind the first column's
    // width, so its words apply to the name column and not to the age column.
    std::snprintf(text, sizeof text,
                  "form 21001 \"PickPerson\" {\n"
                  "    title \"Pick\"\n"
                  "    size 360 260 fixed yes yes\n"
                  "    page 1 {\n"
                  "        listbox \"lbPick\" 10 10 170 340 \"lbPick\" method %d events %s\n"
                  "            column \"aName\" \"Name\" 160 %s column \"aAge\" \"Age\" 100\n"
                  "        variable \"bOK\" 200 250 222 340 default \"bOK\" title \"OK\" action accept\n"
                  "    }\n"
                  "}\n",
                  int(method), events, nameColumn);
    return text;
}

// vRow:=Find in array(lbPick;True); vRuns:=vRuns+1
MethodCode PickMethod()
{
    // The list box's variable is searched like a boolean array with one element per row, true
    // where the row is selected. Find in array therefore answers the number of the first selected
    // row: with row 2 alone selected, vRow becomes 2.
    MethodCodeBuilder method;
    TokenLineBuilder find;
    find.Named(kTokProcessVariable, "vRow").Kind(kTokAssign).Command(kFindInArray).Kind(kTokOpenParen)
        .Named(kTokProcessVariable, "lbPick").Kind(kTokSeparator).Command(kTrue).Kind(kTokCloseParen);
    method.AddLine(find);
    TokenLineBuilder count;
    // Operator(0) is the plus sign of the line written above the function. The count tells the
    // test whether the method ran at all, apart from what it found.
    count.Named(kTokProcessVariable, "vRuns").Kind(kTokAssign).Named(kTokProcessVariable, "vRuns").Operator(0).Long(1);
    method.AddLine(count);
    // The caller owns the finished code and ends it with DisposeMethodCode once a stored form of
    // it has been added as a resource.
    return method.Take(true);
}

// The method that fills the arrays: three names and their ages.
MethodCode FillMethod()
{
    MethodCodeBuilder method;
    // Each call adds one declaration of three elements. Both declarations come before the element
    // assignments, because an element can be assigned only when its array has that size.
    auto declare = [&](int16_t command, const char* name) {
        TokenLineBuilder line;
        line.Command(command).Kind(kTokOpenParen).Named(kTokProcessVariable, name).Kind(kTokSeparator).Long(3)
            .Kind(kTokCloseParen);
        method.AddLine(line);
    };
    declare(kArrayText, "aName");
    declare(kArrayLong, "aAge");
    const char* names[] = { "Ann", "Bob", "Cyd" };
    // Array elements count from 1, so pass 0 writes aName{1} and aAge{1}. The result is Ann 20,
    // Bob 21, Cyd 22: the ages rise with the rows, which lets a descending sort by age be
    // recognised by the reversed names.
    for (int i = 0; i < 3; ++i) {
        TokenLineBuilder name;
        name.Named(kTokProcessVariable, "aName").Kind(kTokOpenBrace).Long(i + 1).Kind(kTokCloseBrace)
            .Kind(kTokAssign).Alpha(names[i]);
        method.AddLine(name);
        TokenLineBuilder age;
        age.Named(kTokProcessVariable, "aAge").Kind(kTokOpenBrace).Long(i + 1).Kind(kTokCloseBrace)
            .Kind(kTokAssign).Long(20 + i);
        method.AddLine(age);
    }
    // The counters start at a known number before the dialog opens, since the methods only ever
    // add 1 to what they find.
    TokenLineBuilder zero;
    zero.Named(kTokProcessVariable, "vRuns").Kind(kTokAssign).Long(0);
    method.AddLine(zero);
    // Only ColumnMethod raises this counter; in the dialogs opened without that column method it
    // simply stays 0.
    TokenLineBuilder columnZero;
    columnZero.Named(kTokProcessVariable, "vColumnRuns").Kind(kTokAssign).Long(0);
    method.AddLine(columnZero);
    return method.Take(true);
}

// vSeen:=aName{2}; vRuns:=vRuns+1
MethodCode SeeMethod()
{
    // Each run copies the element anew, so vSeen holds the name as it was at the latest run. If
    // the last run came before an edit was stored, it would still read Bob; only a run after the
    // store can leave the new name there.
    MethodCodeBuilder method;
    TokenLineBuilder see;
    see.Named(kTokProcessVariable, "vSeen").Kind(kTokAssign).Named(kTokProcessVariable, "aName")
        .Kind(kTokOpenBrace).Long(2).Kind(kTokCloseBrace);
    method.AddLine(see);
    TokenLineBuilder count;
    count.Named(kTokProcessVariable, "vRuns").Kind(kTokAssign).Named(kTokProcessVariable, "vRuns").Operator(0).Long(1);
    method.AddLine(count);
    return method.Take(true);
}

// Reads a process variable as text. The name is a Pascal string written with its length as an
// octal escape: \005 stands before the five letters of vSeen, \011 before the nine of vSelfName. A
// wrong length would ask for another variable.
std::string TextVariable(const char* pascal)
{
    LanguageValueRecord v;
    GetVariable(kScopeProcess, reinterpret_cast<ConstStringPtr>(pascal), v, 0);
    // One length byte and up to 255 characters. A value that cannot be had as text gives a
    // question mark, which keeps it apart from an empty string.
    uint8_t s[256] = {};
    if (!GetValueText(v, s))
        return "?";
    return std::string(reinterpret_cast<char*>(s + 1), s[0]);
}

// Reads one array element, counted from 1, through VGridVarData, the list box's own class for
// array data, and not by running a line of the language. It shows the array's contents without
// starting a method that could change the counters.
std::string TextElement(const char* pascal, int32_t element)
{
    VText name;
    name.FromMacPString(reinterpret_cast<const uint8_t*>(pascal));
    VGridVarData d(name, kGridScopeNotGiven);
    // The value handed back by GetValue belongs to this function, and the unique_ptr frees it on
    // every return.
    std::unique_ptr<VValue> v(d.GetValue(element));
    // The kind is checked first because the static_cast to VString below does no check of its own;
    // a number or a missing value would otherwise be read as a string.
    if (!v || v->GetKind() != kValueString)
        return "?";
    uint8_t s[256] = {};
    static_cast<const VString&>(*v).ToPString(s, 255, kCharSetMac);
    return std::string(reinterpret_cast<char*>(s + 1), s[0]);
}

// vColumnRuns:=vColumnRuns+1
// RESOLVE POINTER(Current object pointer;vSelfName;vSelfTable;vSelfField)
MethodCode ColumnMethod()
{
    // The first line counts the runs. The second resolves the pointer to the current object into
    // three variables, of which the test reads vSelfName: run for the name column, it must hold
    // the name of the column's array.
    MethodCodeBuilder method;
    TokenLineBuilder count;
    count.Named(kTokProcessVariable, "vColumnRuns").Kind(kTokAssign).Named(kTokProcessVariable, "vColumnRuns")
        .Operator(0).Long(1);
    method.AddLine(count);
    // Further command numbers for the token lines, kept here because no other method uses them.
    constexpr int16_t kResolvePointer = 394, kCurrentObjectPointer = 308;
    TokenLineBuilder self;
    self.Command(kResolvePointer).Kind(kTokOpenParen).Command(kCurrentObjectPointer).Kind(kTokSeparator)
        .Named(kTokProcessVariable, "vSelfName").Kind(kTokSeparator).Named(kTokProcessVariable, "vSelfTable")
        .Kind(kTokSeparator).Named(kTokProcessVariable, "vSelfField").Kind(kTokCloseParen);
    method.AddLine(self);
    return method.Take(true);
}

// Reads a numeric process variable; a real loses its fraction, so 2.0 reads as 2. Any other type
// gives -1. Find in array also answers -1 when it finds nothing, so -1 for vRow can mean either
// case, and both fail the comparison with 2.
int64_t LongVariable(const char* pascal)
{
    LanguageValueRecord v;
    GetVariable(kScopeProcess, reinterpret_cast<ConstStringPtr>(pascal), v, 0);
    return v.type == kLvLong ? v.Long() : v.type == kLvReal ? int64_t(v.Real()) : -1;
}

// Lines typed as the user types them, tokenised against the program's words, as one method.
MethodCode TypedMethod(const std::vector<std::string>& texts)
{
    // One text becomes one method line, in the order given. That order matters to callers that
    // spread an If and its End if over several texts.
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        Handle line = NewTokenLine();
        // The text goes in as bytes with a length, so no terminating zero is counted and quotes
        // inside the text need no further treatment.
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
    }
    return method.Take(true);
}

// Shared ground of the tests: it switches form dialogs to the headless screen around each test and
// offers RunListBoxMethod, which wraps typed lines into a list box method and plays the user's
// clicks. The dialogs themselves run in a separate process started by each test.
class ListBoxDialogProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        // The database fixture is set up first and the screen setting made on top of it; TearDown
        // undoes the two in the opposite order.
        RunFormDialogsOnHeadlessScreen(true);
    }
    void TearDown() override
    {
        // Switched off again so that a later test in the same process does not find the setting
        // still on.
        RunFormDialogsOnHeadlessScreen(false);
        DatabaseRunFixture::TearDown();
    }
    // (the line, the variable it leaves to read back: "" none)
    using Lines = std::vector<std::pair<std::string, std::string>>;
    // The lines become the list box's method, which runs them once when the user clicks
    // row 2 of the list box in the open dialog; then OK. The variables named are read
    // back after the dialog, with the error the method met ("error", 0 none), the list
    // box's column count ("columns") and its cells' place on the screen saved in `png`.
    testsupport::ChildOutcome RunListBoxMethod(const Lines& lines, const std::filesystem::path& png)
    {
        // Everything in the lambda runs in the child process, where a gtest check would not reach
        // the test. Results come back only as named reports, and the picture as a file. An early
        // return leaves the later names unreported, which is why callers assert the early ones
        // before reading the rest.
        return RunInNewProcess(
            [this, png, lines] {
                const std::string path = (home.path() / "Dialogs.RSR").string();
                TbResFileCreateByName(path);
                const int16_t ref = TbResFileOpenByName(path);
                // Resources are added to the current file, so the new file must be created, opened
                // and made current before the first TbResourceAdd.
                TbResFileSetCurrent(ref);
                // The form and its method bear the same number, 21001. They do not collide because
                // they are stored under two different resource types.
                constexpr int16_t method = 21001;
                // The method can run for several events, but its body must run once. vGo is 0
                // while the dialog opens, so the body is skipped; it is 1 at the click, so the
                // body runs; it is 2 afterwards, so it is skipped again. Setting 2 as the first
                // step also shuts the guard against runs that the lines themselves might cause.
                std::vector<std::string> texts = { "If (vGo=1)", "vGo:=2" };
                for (const auto& line : lines)
                    texts.push_back(line.first);
                // Closes the If opened around the caller's lines; the callers pass only the body.
                texts.push_back("End if");
                MethodCode typed = TypedMethod(texts);
                // The resource gets the stored form made from the code, and the code it was made
                // from is disposed of right after.
                TbResourceAdd(StoredMethodCode(typed, false), "CC7Q"_os, method, PString("").s);
                DisposeMethodCode(&typed);
                std::vector<CompiledForm> forms;
                std::string error;
                // The compiler's message is not reported here, because in this run the name
                // "error" carries the code met by the method's handler.
                testsupport::ChildReport("compiled", CompileFormText(PickForm(method), "pick.forms.txt", &forms, &error));
                // Without exactly one compiled form there is nothing to open; going on would read
                // forms[0] from an empty vector.
                if (forms.size() != 1)
                    return;
                // The resource needs a handle of its own, so the compiled bytes are copied out of
                // the vector, which ends with the lambda.
                Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
                std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
                // The resource's name is what OpenDialog looks for below, so the two spellings of
                // PickPerson must agree.
                TbResourceAdd(h, "FO7Q"_os, forms[0].id, PString("PickPerson").s);
                MethodCode fill = FillMethod();
                // Each line of FillMethod is a complete statement with no If or loop across lines,
                // so running the lines one after another does the work of the whole method. The
                // arrays must exist before the dialog opens, as its columns name them.
                for (int32_t i = 0; i < MethodLineCount(fill); ++i) {
                    LanguageValueRecord out;
                    ExecuteTokens(nullptr, 0, MethodLine(fill, i), kStatementMode, out, 0, 0, 0, 0, nullptr, nullptr);
                }
                DisposeMethodCode(&fill);

                // An error is told to the method's handler, not by an alert that waits.
                CurrentLanguageProcess().handlerInstalled = true;
                // Cleared so that a code other than 0 after the dialog can only come from what
                // runs from here on.
                CurrentLanguageProcess().handlerCode = 0;
                LanguageValueRecord idle = MakeLong(0);
                // The guard is shut before the dialog opens: a run of the method during opening or
                // the first drawing must not use up the single pass meant for the click.
                SetVariableByName(nullptr, kScopeProcess, PString("vGo").s, idle);
                DialogHandle dialog = OpenDialog("PickPerson", nullptr, 1, 0, false, NewDialogContext(false), false);
                testsupport::ChildReport("opened", dialog != nullptr);
                if (!dialog)
                    return;
                TbWindow* w = dialog->context->GetToolboxWindow();
                dialog->context->DrawNow();
                LanguageValueRecord go = MakeLong(1);
                // Opens the guard only now, with the dialog open and drawn, so the next run of the
                // list box's method does the work.
                SetVariableByName(nullptr, kScopeProcess, PString("vGo").s, go);
                VFormGrid* grid = nullptr;
                // The cast gives null for objects of other classes, such as the button. The form
                // holds a single list box, so the last match is the only one.
                for (VFormObject* o : dialog->context->Objects())
                    if (auto* g = dynamic_cast<VFormGrid*>(o))
                        grid = g;
                if (!grid)
                    return;
                // The user clicks row 2 of the list box, then OK.
                VCellScrolledView* pane = grid->GetView()->GetActivePaneView();
                // The origin of the cells in screen coordinates, the coordinates in which the
                // scripted clicks are given.
                int32_t px = 0, py = 0;
                pane->GetScreenOrigin(&px, &py);
                const int32_t rowHeight = grid->GetView()->GetDefaultRowHeight();
                formtest::ScriptedMouse mouse({});
                // Row 2 begins one row height below the origin, and half a height more hits its
                // middle. With rows of 20 pixels that is 30, inside the band from 20 to 40.
                mouse.Click(int16_t(px + 20), int16_t(py + rowHeight + rowHeight / 2));
                // The button's rectangle is relative to the window, so the window's position is
                // added to reach the screen. Its middle is used: the form's 250 to 340 across and
                // 200 to 222 down give 295 and 211 before that addition.
                TbRect ok {};
                GetDialogObjectRect(dialog, "bOK", &ok);
                // Both clicks are scripted before the loop starts, because RunDialogLoop does not
                // come back until the dialog has ended. The last argument is a time in ticks that
                // sets this click apart from the first.
                mouse.Click(int16_t(w->bounds.left + (ok.left + ok.right) / 2),
                            int16_t(w->bounds.top + (ok.top + ok.bottom) / 2), 0, 40);
                uint8_t ending[32] = {};
                bool cancelled = true;
                RunDialogLoop(dialog, ending, &cancelled, nullptr);
                // 2 means the body of the method was entered, even if a line in it failed later; 1
                // would mean that the click never ran the method.
                testsupport::ChildReport("go", LongVariable("\003vGo"));
                testsupport::ChildReport("error", int64_t(CurrentLanguageProcess().handlerCode));
                // The variables are read after the dialog has ended, so each reported one holds
                // the last value any line gave it.
                for (const auto& [text, variable] : lines) {
                    if (variable.empty())
                        continue;
                    // Builds the Pascal name: the length byte, then the characters without a
                    // terminator. GetVariable reads only as far as that length.
                    Str255 name = {};
                    name[0] = uint8_t(variable.size());
                    std::memcpy(name + 1, variable.data(), variable.size());
                    LanguageValueRecord v;
                    GetVariable(kScopeProcess, name, v, 0);
                    uint8_t s[256] = {};
                    // Long and real values are reported as integers, which lets the tests read
                    // them with Int; text is tried after them. Any other type is reported by its
                    // number, so a wrong type shows up in the failed comparison.
                    if (v.type == kLvLong)
                        testsupport::ChildReport(variable, int64_t(v.Long()));
                    else if (v.type == kLvReal)
                        testsupport::ChildReport(variable, int64_t(v.Real()));
                    else if (GetValueText(v, s))
                        testsupport::ChildReport(variable, std::string(reinterpret_cast<char*>(s + 1), s[0]));
                    else
                        testsupport::ChildReport(variable, "<type " + std::to_string(v.type) + ">");
                }
                grid->Synchronize();
                testsupport::ChildReport("columns", int64_t(grid->GetView()->GetColumnCount()));
                // The pane and its origin are asked for again, because the method may have added
                // or removed columns since the click. The test takes its pixel positions from
                // these later numbers.
                pane = grid->GetView()->GetActivePaneView();
                pane->GetScreenOrigin(&px, &py);
                testsupport::ChildReport("cells x", int64_t(px));
                testsupport::ChildReport("cells y", int64_t(py));
                // The whole window is marked for redrawing, drawn, and then composited onto the
                // screen surface from which the picture is saved. In another order the picture
                // could show the state before the method's changes.
                InvalidateWindowRect(w, w->port.portRect);
                dialog->context->DrawNow();
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                testsupport::ChildReport("png", testsupport::SaveScreenPng(png));
                // The dialog is closed last: the list box and the window read above belong to it,
                // and the picture needs the window on the screen.
                CloseDialog(dialog, false);
            },
            ProgramLayers());
    }
};

// The selection is checked in three independent ways: the row the object method found, the current
// row of the view, and the colours of the saved screen.
TEST_F(ListBoxDialogProgramTest, AClickOnRowTwoRunsTheListBoxMethodWhichReadsTheSelectedRow)
{
    MakeStructure();
    const std::filesystem::path png = home.path() / "pick.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [this, png] {
            // The program's own dialogs keep their methods beside their forms.
            const std::string path = (home.path() / "Dialogs.RSR").string();
            TbResFileCreateByName(path);
            const int16_t ref = TbResFileOpenByName(path);
            TbResFileSetCurrent(ref);
            constexpr int16_t method = 21001;
            MethodCode pick = PickMethod();
            TbResourceAdd(StoredMethodCode(pick, false), "CC7Q"_os, method, PString("").s);
            DisposeMethodCode(&pick);
            std::vector<CompiledForm> forms;
            std::string error;
            // Reported together with the compiler's message, which the test prints if this first
            // assertion fails.
            testsupport::ChildReport("compiled", CompileFormText(PickForm(method), "pick.forms.txt", &forms, &error));
            testsupport::ChildReport("error", error);
            if (forms.size() != 1)
                return;
            Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
            std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
            TbResourceAdd(h, "FO7Q"_os, forms[0].id, PString("PickPerson").s);

            // The arrays, filled by a method run line by line.
            MethodCode fill = FillMethod();
            // Runs the ten lines of FillMethod: two declarations, six element assignments and the
            // two counters.
            for (int32_t i = 0; i < MethodLineCount(fill); ++i) {
                LanguageValueRecord out;
                ExecuteTokens(nullptr, 0, MethodLine(fill, i), kStatementMode, out, 0, 0, 0, 0, nullptr, nullptr);
            }
            DisposeMethodCode(&fill);

            // The dialog shares the process's variables, the arrays among them.
            DialogHandle dialog = OpenDialog("PickPerson", nullptr, 1, 0, false, NewDialogContext(false), false);
            testsupport::ChildReport("opened", dialog != nullptr);
            if (!dialog)
                return;
            // The method may already have run while the dialog opened. This count is the starting
            // point, and the click is proved by a higher one, not by a count above 0.
            testsupport::ChildReport("runsAtOpen", LongVariable("\005vRuns"));
            TbWindow* w = dialog->context->GetToolboxWindow();
            InvalidateWindowRect(w, w->port.portRect);
            dialog->context->DrawNow();
            // Found by its class and not by its name: the form's only list box is the only object
            // that the cast accepts.
            VFormGrid* grid = nullptr;
            for (VFormObject* o : dialog->context->Objects())
                if (auto* g = dynamic_cast<VFormGrid*>(o))
                    grid = g;
            testsupport::ChildReport("listBox", grid != nullptr);
            if (!grid)
                return;
            VFormGridView* view = grid->GetView();
            testsupport::ChildReport("rows", int64_t(view->GetRowCount()));
            testsupport::ChildReport("columns", int64_t(view->GetColumnCount()));
            VCellScrolledView* pane = view->GetActivePaneView();
            // Origin and row height are used twice: here for the clicks, and by the test for
            // finding the rows in the saved picture.
            int32_t px = 0, py = 0;
            pane->GetScreenOrigin(&px, &py);
            const int32_t rowHeight = view->GetDefaultRowHeight();
            testsupport::ChildReport("cells x", int64_t(px));
            testsupport::ChildReport("cells y", int64_t(py));
            testsupport::ChildReport("row height", int64_t(rowHeight));

            // The user: row 2 of the list box, then OK.
            formtest::ScriptedMouse mouse({});
            // 20 pixels to the right of the cells' left edge lies in the name column, which is 160
            // wide; one and a half row heights down is the middle of row 2.
            mouse.Click(int16_t(px + 20), int16_t(py + rowHeight + rowHeight / 2));
            TbRect ok {};
            GetDialogObjectRect(dialog, "bOK", &ok);
            mouse.Click(int16_t(w->bounds.left + (ok.left + ok.right) / 2),
                        int16_t(w->bounds.top + (ok.top + ok.bottom) / 2), 0, 40);
            uint8_t ending[32] = {};
            // Starts as true, so the test's check for false passes only if the loop has set it
            // when OK ended the dialog.
            bool cancelled = true;
            RunDialogLoop(dialog, ending, &cancelled, nullptr);
            // The name of the object that ended the dialog, as a Pascal string: the length stands
            // in the first byte and the characters after it.
            testsupport::ChildReport("ending", std::string(reinterpret_cast<char*>(ending + 1), ending[0]));
            testsupport::ChildReport("cancelled", cancelled);
            testsupport::ChildReport("vRow", LongVariable("\004vRow"));
            testsupport::ChildReport("vRuns", LongVariable("\005vRuns"));
            // The view is still alive here, since the end of the loop does not close the dialog;
            // CloseDialog below does.
            testsupport::ChildReport("current", int64_t(view->GetCurrentRow()));

            InvalidateWindowRect(w, w->port.portRect);
            dialog->context->DrawNow();
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            testsupport::ChildReport("png", testsupport::SaveScreenPng(png));
            CloseDialog(dialog, false);
        },
        ProgramLayers());
    // The first three are assertions because the child returns early when one of them fails, and
    // the values after it would not have been reported.
    ASSERT_TRUE(run.Bool("compiled")) << run.Text("error");
    ASSERT_TRUE(run.Bool("opened"));
    ASSERT_TRUE(run.Bool("listBox")) << "the running form made the list-box object of the form text";
    EXPECT_EQ(run.Int("columns"), 2);
    EXPECT_EQ(run.Int("rows"), 3) << "the rows of the arrays the method filled";
    EXPECT_EQ(run.Text("ending"), "bOK");
    EXPECT_FALSE(run.Bool("cancelled"));
    // A program dialog runs its objects' methods for the events of its own (the load,
    // the clicks); the selection's event 31 is among the runs after the click.
    EXPECT_GT(run.Int("vRuns"), run.Int("runsAtOpen")) << "the object method ran after the click";
    EXPECT_EQ(run.Int("vRow"), 2) << "the method found row 2 selected";
    EXPECT_EQ(run.Int("current"), 2);
    ASSERT_TRUE(run.Bool("png"));

    // The surface is owned by the test and destroyed at its end; null means that the file could
    // not be read as a picture.
    cairo_surface_t* saved = testsupport::LoadPngArgb(png);
    ASSERT_NE(saved, nullptr);
    // The mask drops the alpha byte, so only red, green and blue are compared.
    auto at = [&](int64_t x, int64_t y) { return testsupport::PixelAt(saved, int(x), int(y)) & 0xFFFFFF; };
    // 120 pixels into the 160-pixel name column lies beyond the short names, so the samples meet
    // the row's background and not its text.
    const int64_t x = run.Int("cells x") + 120, y = run.Int("cells y"), h = run.Int("row height");
    // One sample in the middle of each row: with rows of 20 pixels, at 10, 30 and 50 below the
    // origin. They are compared with each other, so the test does not depend on the actual
    // colours.
    const uint32_t row1 = at(x, y + h / 2), row2 = at(x, y + h + h / 2), row3 = at(x, y + 2 * h + h / 2);
    EXPECT_EQ(row1, row3) << "rows 1 and 3 in the rows' colour";
    EXPECT_NE(row2, row1) << "row 2 in the selection colour";
    // Counts dark pixels where Ann is drawn, keeping 2 pixels away from the row's edges so that
    // grid lines are not counted. A pixel is dark only if red, green and blue are all below 0x70.
    int dark = 0;
    for (int64_t i = run.Int("cells x") + 2; i < run.Int("cells x") + 60; ++i)
        for (int64_t j = y + 2; j < y + h - 2; ++j) {
            const uint32_t p = at(i, j);
            dark += ((p >> 16) & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x70 ? 1 : 0;
        }
    // More than 3, so a few stray dark pixels do not pass for a name.
    EXPECT_GT(dark, 3) << "row 1 shows its name";
    cairo_surface_destroy(saved);
}


// The user edits a name in place: a click selects row 2, a second click on its name
// (after the double-click time) opens the editor over the cell, the keys typed go into
// it and Return stores them into the array; the list box's method, run for the edit's
// events, reads the new name. The screen shows the editor's white box while the name is
// typed, and the new name in the cell afterwards.
TEST_F(ListBoxDialogProgramTest, ANameTypedIntoACellIsStoredInTheArrayAndShownInTheCell)
{
    MakeStructure();
    const std::filesystem::path before = home.path() / "before.png", typing = home.path() / "typing.png",
                                after = home.path() / "after.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            const std::string path = (home.path() / "Dialogs.RSR").string();
            TbResFileCreateByName(path);
            const int16_t ref = TbResFileOpenByName(path);
            TbResFileSetCurrent(ref);
            constexpr int16_t method = 21001;
            MethodCode see = SeeMethod();
            TbResourceAdd(StoredMethodCode(see, false), "CC7Q"_os, method, PString("").s);
            DisposeMethodCode(&see);
            // The name column's own method, for the change of a value (20) only.
            MethodCode columnMethod = ColumnMethod();
            // method + 1 is 21002, the number that the form text below gives as the column's
            // method; the two must stay equal.
            TbResourceAdd(StoredMethodCode(columnMethod, false), "CC7Q"_os, int16_t(method + 1), PString("").s);
            DisposeMethodCode(&columnMethod);
            // Clicks (4), the edit's start and end (15, 14), a change (20), the selection (31).
            std::vector<CompiledForm> forms;
            std::string error;
            testsupport::ChildReport("compiled",
                CompileFormText(PickForm(method, "0x8010C010 0x200", "columnmethod 21002 columnevents 0x100000 0"),
                                "pick.forms.txt", &forms, &error));
            testsupport::ChildReport("error", error);
            if (forms.size() != 1)
                return;
            Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
            std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
            TbResourceAdd(h, "FO7Q"_os, forms[0].id, PString("PickPerson").s);
            MethodCode fill = FillMethod();
            for (int32_t i = 0; i < MethodLineCount(fill); ++i) {
                LanguageValueRecord out;
                ExecuteTokens(nullptr, 0, MethodLine(fill, i), kStatementMode, out, 0, 0, 0, 0, nullptr, nullptr);
            }
            DisposeMethodCode(&fill);

            DialogHandle dialog = OpenDialog("PickPerson", nullptr, 1, 0, false, NewDialogContext(false), false);
            testsupport::ChildReport("opened", dialog != nullptr);
            if (!dialog)
                return;
            TbWindow* w = dialog->context->GetToolboxWindow();
            // Draws the whole window afresh and saves the screen, the same way for all three
            // pictures, so that differences between them come from the list box's state.
            auto shoot = [&](const std::filesystem::path& png) {
                InvalidateWindowRect(w, w->port.portRect);
                dialog->context->DrawNow();
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                return testsupport::SaveScreenPng(png);
            };
            // The dialog's own event handling, event by event, then an idle pass.
            auto pump = [&] {
                // Only while events wait: the test's clock does not run by itself.
                for (int i = 0; i < 200 && (TbEventCount() > 0 || ProcessEventAvailable(0xFFFF, nullptr)); ++i) {
                    TbEventRecord e {};
                    if (NextProcessEvent(0xFFFF, &e, 1) != 257 || e.what == kEventNull)
                        continue;
                    uint8_t name[32] = {};
                    bool ended = false;
                    DialogHandleEvent(dialog, &e, name, &ended, nullptr);
                }
                TbEventRecord idle {};
                // The idle event gives the dialog a turn even when nothing waits. The edit depends
                // on it: it starts because time has passed, not because of another event.
                idle.what = kEntryIdle;
                uint8_t name[32] = {};
                bool ended = false;
                DialogHandleEvent(dialog, &idle, name, &ended, nullptr);
            };
            dialog->context->DrawNow();
            VFormGrid* grid = nullptr;
            for (VFormObject* o : dialog->context->Objects())
                if (auto* g = dynamic_cast<VFormGrid*>(o))
                    grid = g;
            testsupport::ChildReport("listBox", grid != nullptr);
            if (!grid)
                return;
            VFormGridView* view = grid->GetView();
            VCellScrolledView* pane = view->GetActivePaneView();
            int32_t px = 0, py = 0;
            pane->GetScreenOrigin(&px, &py);
            const int32_t rowHeight = view->GetDefaultRowHeight();
            testsupport::ChildReport("cells x", int64_t(px));
            testsupport::ChildReport("cells y", int64_t(py));
            testsupport::ChildReport("row height", int64_t(rowHeight));
            // Taken before any click, so it holds the old name to compare with the later pictures.
            testsupport::ChildReport("before", shoot(before));

            formtest::ScriptedMouse mouse({});
            // Both clicks use the same point, the middle of row 2 in the name column; the second
            // must meet the cell that the first selected.
            const int16_t x = int16_t(px + 20), y = int16_t(py + rowHeight + rowHeight / 2);
            mouse.Click(x, y);
            pump();
            testsupport::ChildReport("selected", view->IsRowSelected(2));
            testsupport::ChildReport("active selection", view->ShowsActiveSelection());
            // The wait is longer than the double-click time, so the two clicks are two single
            // ones. The second asks for an edit, which must not open yet: a double click could
            // still follow.
            mouse.Click(x, y, 0, int32_t(TbDoubleClickTime()) + 10);
            pump();
            testsupport::ChildReport("editing at once", view->IsEditing());
            // The double-click time passes with the mouse on the cell.
            mouse.AdvanceTicks(int32_t(TbDoubleClickTime()) + 1);
            pump();
            int32_t column = 0, row = 0;
            // Column and row count from 1, so the name of the second person is column 1, row 2.
            view->GetEditCell(&column, &row);
            testsupport::ChildReport("edit column", int64_t(column));
            testsupport::ChildReport("edit row", int64_t(row));
            testsupport::ChildReport("editor", view->GetCellEditor() != nullptr);
            // Place and size are reported only if there is an editor; the test asserts its
            // presence before it reads them.
            if (VGridInputTextBox* box = view->GetCellEditor()) {
                int32_t bx = 0, by = 0;
                box->GetScreenOrigin(&bx, &by);
                testsupport::ChildReport("box x", int64_t(bx));
                testsupport::ChildReport("box y", int64_t(by));
                testsupport::ChildReport("box w", int64_t(box->GetWidth()));
                testsupport::ChildReport("box h", int64_t(box->GetHeight()));
            }
            // The typed letters replace the old name as a whole: the expected result is Zoe, not
            // Bob with letters added.
            for (char c : std::string("Zoe"))
                mouse.Key(uint8_t(c));
            pump();
            testsupport::ChildReport("typing", shoot(typing));
            // Read while the editor is still open. The typed text is so far only in the editor,
            // and the array must still hold Bob.
            testsupport::ChildReport("stored while typing", TextElement("\005aName", 2));
            // 13 is the character code of Return, which ends the edit and stores the text.
            mouse.Key(13);
            pump();
            testsupport::ChildReport("editing after Return", view->IsEditing());
            testsupport::ChildReport("aName 2", TextElement("\005aName", 2));
            // The neighbouring row is read as well, to show that the text went into the edited
            // element only.
            testsupport::ChildReport("aName 1", TextElement("\005aName", 1));
            testsupport::ChildReport("vSeen", TextVariable("\005vSeen"));
            testsupport::ChildReport("vColumnRuns", LongVariable("\013vColumnRuns"));
            testsupport::ChildReport("vSelfName", TextVariable("\011vSelfName"));
            testsupport::ChildReport("after", shoot(after));

            // Row 3 edited the same way, then OK clicked before Return.
            const int16_t y3 = int16_t(py + 2 * rowHeight + rowHeight / 2);
            // The same three steps as for row 2: a click to select, a later click on the name, and
            // the wait that opens the editor.
            mouse.Click(x, y3, 0, int32_t(TbDoubleClickTime()) + 10);
            pump();
            mouse.Click(x, y3, 0, int32_t(TbDoubleClickTime()) + 10);
            pump();
            mouse.AdvanceTicks(int32_t(TbDoubleClickTime()) + 1);
            pump();
            testsupport::ChildReport("editing row 3", view->IsEditing());
            for (char c : std::string("Max"))
                mouse.Key(uint8_t(c));
            pump();
            TbRect ok {};
            GetDialogObjectRect(dialog, "bOK", &ok);
            // The click falls while the editor still holds Max and no Return was typed, so the
            // name can reach the array only if leaving the cell for the button stores it.
            mouse.Click(int16_t(w->bounds.left + (ok.left + ok.right) / 2),
                        int16_t(w->bounds.top + (ok.top + ok.bottom) / 2), 0, 40);
            pump();
            // Read before CloseDialog, so closing the dialog cannot be what stored the name.
            testsupport::ChildReport("aName 3", TextElement("\005aName", 3));
            CloseDialog(dialog, false);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("compiled")) << run.Text("error");
    ASSERT_TRUE(run.Bool("opened"));
    ASSERT_TRUE(run.Bool("listBox"));
    EXPECT_TRUE(run.Bool("selected")) << "the first click selects row 2";
    EXPECT_TRUE(run.Bool("active selection")) << "the clicked list box is the dialog's current object";
    EXPECT_FALSE(run.Bool("editing at once")) << "the edit waits for the double-click time";
    EXPECT_EQ(run.Int("edit column"), 1);
    EXPECT_EQ(run.Int("edit row"), 2);
    ASSERT_TRUE(run.Bool("editor")) << "an editor is placed over the name of row 2";
    EXPECT_EQ(run.Text("stored while typing"), "Bob") << "nothing is stored before the edit ends";
    EXPECT_FALSE(run.Bool("editing after Return"));
    EXPECT_EQ(run.Text("aName 2"), "Zoe") << "Return stored the typed name in the array";
    EXPECT_EQ(run.Text("aName 1"), "Ann");
    EXPECT_TRUE(run.Bool("editing row 3"));
    EXPECT_EQ(run.Text("aName 3"), "Max") << "a click on OK validates the edit: the typed name is stored";
    EXPECT_EQ(run.Text("vSeen"), "Zoe") << "the list box's method ran after the store and read the new name";
    // Exactly 1, although row 3 is edited later: the count was reported before that second edit.
    EXPECT_EQ(run.Int("vColumnRuns"), 1) << "the name column's method ran once, for the change";
    EXPECT_EQ(run.Text("vSelfName"), "aName") << "the column's method has the column's array as its object";
    ASSERT_TRUE(run.Bool("before") && run.Bool("typing") && run.Bool("after"));

    cairo_surface_t* b = testsupport::LoadPngArgb(before);
    cairo_surface_t* t = testsupport::LoadPngArgb(typing);
    cairo_surface_t* a = testsupport::LoadPngArgb(after);
    ASSERT_TRUE(b && t && a);
    auto px = [](cairo_surface_t* s, int64_t x, int64_t y) { return testsupport::PixelAt(s, int(x), int(y)) & 0xFFFFFF; };
    // While typing: the editor's box is white to its right end, inside the cell of row 2.
    const int64_t bx = run.Int("box x"), by = run.Int("box y"), bw = run.Int("box w"), bh = run.Int("box h");
    // The samples lie 4 pixels from the right end, near the top and near the bottom. The typed
    // name is too short to reach there, so they show the box's own background.
    EXPECT_EQ(px(t, bx + bw - 4, by + 2), 0xFFFFFFu) << "the editor's box over the cell";
    EXPECT_EQ(px(t, bx + bw - 4, by + bh - 3), 0xFFFFFFu);
    // The name in the cell: the text pixels of row 2's name before, while typing and after.
    const int64_t cx = run.Int("cells x"), cy = run.Int("cells y"), h = run.Int("row height");
    // Turns the name's area in row 2 into a string with one character per pixel, # for dark and a
    // point for the rest. Equal strings mean the same drawn letters, and a background counts as a
    // point as long as one of its channels is 0x70 or more.
    auto textOf = [&](cairo_surface_t* s) {
        std::string dark;
        // From 1 pixel below row 2's top to 1 pixel above its end: with rows of 20 pixels, 21 to
        // 38 below the origin, which leaves the rows' borders out.
        for (int64_t j = cy + h + 1; j < cy + 2 * h - 1; ++j)
            for (int64_t i = cx + 2; i < cx + 60; ++i) {
                const uint32_t p = px(s, i, j);
                dark += ((p >> 16) & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x70 ? '#' : '.';
            }
        return dark;
    };
    const std::string bob = textOf(b), zoe = textOf(t), stored = textOf(a);
    EXPECT_NE(bob.find('#'), std::string::npos) << "Bob is shown before";
    EXPECT_NE(zoe.find('#'), std::string::npos) << "the typed name is shown in the editor";
    EXPECT_NE(stored.find('#'), std::string::npos) << "the stored name is shown in the cell";
    // Finding dark pixels alone would not do, since the old name has them too; the shapes must
    // differ.
    EXPECT_NE(zoe, bob) << "the editor shows what was typed, not the old name";
    EXPECT_NE(stored, bob) << "the cell shows the new name";
    cairo_surface_destroy(b);
    cairo_surface_destroy(t);
    cairo_surface_destroy(a);
}


// The list box's own method, typed by the user, works the list box with the list-box
// commands when the user clicks it in the open dialog (once): rows are counted, inserted, deleted (an out-of-range row changes
// nothing) and selected, the row height and column widths set and read, a column
// added from an array and the list box's arrays read back, the rows sorted by a
// column, a name that matches nothing answered 0. The screen shows the taller rows and
// the row the method selected.
TEST_F(ListBoxDialogProgramTest, AMethodWorksTheListBoxWithTheListBoxCommands)
{
    MakeStructure();
    const std::filesystem::path png = home.path() / "commands.png";
    // The lines run as one method, and each works on the state left by those before it, so their
    // order is part of the test. Since the variables are read only after the dialog, each
    // intermediate result goes into a variable of its own.
    const Lines lines = {
        { "vRows:=ListBoxRowCount(*;\"lbPick\")", "vRows" },
        { "vColumns:=ListBoxColumnCount(*;\"lbPick\")", "vColumns" },
        { "vNone:=ListBoxRowCount(*;\"nothing\")", "vNone" },
        { "vByVariable:=ListBoxRowCount(lbPick)", "vByVariable" },
        { "ListBoxInsertRow(*;\"lbPick\";2)", "" },
        { "vAfterInsert:=ListBoxRowCount(*;\"lbPick\")", "vAfterInsert" },
        { "vMoved:=aName{3}", "vMoved" },
        { "ListBoxDeleteRow(*;\"lbPick\";2)", "" },
        { "ListBoxDeleteRow(*;\"lbPick\";9)", "" },
        { "vAfterDelete:=ListBoxRowCount(*;\"lbPick\")", "vAfterDelete" },
        { "vBack:=aName{2}", "vBack" },
        { "ListBoxRowSetting(*;\"lbPick\";3)", "" },
        { "ListBoxRowSetting(*;\"lbPick\";1;1)", "" },
        { "vFirst:=Find in array(lbPick;True)", "vFirst" },
        { "vThird:=Find in array(lbPick;True;2)", "vThird" },
        { "ListBoxRowSetting(*;\"lbPick\";3;2)", "" },
        { "vLeft:=Find in array(lbPick;True;2)", "vLeft" },
        { "ListBoxSetRowHeight(*;\"lbPick\";30)", "" },
        { "vHeight:=ListBoxGetRowHeight(*;\"lbPick\")", "vHeight" },
        { "ListBoxSetColumnWidth(*;\"aAge\";70)", "" },
        { "vAgeWidth:=ListBoxGetColumnWidth(*;\"aAge\")", "vAgeWidth" },
        { "vNameWidth:=ListBoxGetColumnWidth(*;\"aName\")", "vNameWidth" },
        { "vOwnWidth:=ListBoxGetColumnWidth(*;\"lbPick\")", "vOwnWidth" },
        { "ARRAY TEXT(aCity;3)", "" },
        { "aCity{2}:=\"Oslo\"", "" },
        { "ListBoxInsertColumn(*;\"lbPick\";3;\"cCity\";aCity;\"hCity\";vCityTitle)", "" },
        { "vWithCity:=ListBoxColumnCount(*;\"lbPick\")", "vWithCity" },
        { "vCityWidth:=ListBoxGetColumnWidth(*;\"cCity\")", "vCityWidth" },
        { "ListBoxArrays(*;\"lbPick\";aColumnNames;aHeaderNames;aColumnVars;aHeaderVars;aShown)", "" },
        { "vArraysOK:=OK", "vArraysOK" },
        { "vNames:=Size of array(aColumnNames)", "vNames" },
        { "vName3:=aColumnNames{3}", "vName3" },
        { "vHeader3:=aHeaderNames{3}", "vHeader3" },
        { "vPointers:=Size of array(aColumnVars)", "vPointers" },
        { "ListBoxDeleteColumns(*;\"lbPick\";3)", "" },
        { "vWithoutCity:=ListBoxColumnCount(*;\"lbPick\")", "vWithoutCity" },
        { "vHeaders:=ListBoxProperty(*;\"lbPick\";0)", "vHeaders" },
        { "ListBoxMovedRow(*;\"lbPick\";vFrom;vTo)", "vFrom" },
        { "PassNumberPairsToFormObject(*;\"lbPick\";2;<)", "" },
        { "vOldest:=aName{1}", "vOldest" },
        { "vYoungest:=aName{3}", "vYoungest" },
        { "ListBoxPaneFlags(*;\"lbPick\";0;1)", "" },
        { "vVertical:=ListBoxProperty(*;\"lbPick\";4)", "vVertical" },
        { "vBarWidth:=ListBoxProperty(*;\"lbPick\";5)", "vBarWidth" },
        { "ListBoxPaneFlags(*;\"lbPick\";2;0)", "" },
        { "vNoVertical:=ListBoxProperty(*;\"lbPick\";4)", "vNoVertical" },
        { "ListBoxGridLines(*;\"lbPick\";True;False)", "" },
        { "ListBoxGridLineColors(*;\"lbPick\";3)", "" },
        { "ObjectRowAction(*;\"lbPick\";2;*)", "" },
        { "ListBoxRowSetting(*;\"lbPick\";1)", "" },
    };
    testsupport::ChildOutcome run = RunListBoxMethod(lines, png);
    ASSERT_TRUE(run.Bool("compiled"));
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Int("go"), 2) << "the click ran the list box's method";
    EXPECT_EQ(run.Int("error"), 0) << "every line ran";
    EXPECT_EQ(run.Int("vRows"), 3);
    EXPECT_EQ(run.Int("vColumns"), 2);
    EXPECT_EQ(run.Int("vNone"), 0) << "a name that matches nothing";
    EXPECT_EQ(run.Int("vByVariable"), 3) << "the list box named by its variable";
    // Three rows and the one inserted at row 2.
    EXPECT_EQ(run.Int("vAfterInsert"), 4);
    // After the insertion the names are Ann, an empty one, Bob, Cyd, so Bob is found at aName{3}.
    EXPECT_EQ(run.Text("vMoved"), "Bob") << "row 2 moved down in every column";
    // Deleting row 2 takes the empty row out again, 4 - 1 = 3, and brings Bob back to aName{2}.
    EXPECT_EQ(run.Int("vAfterDelete"), 3) << "row 9 does not exist: nothing more was deleted";
    EXPECT_EQ(run.Text("vBack"), "Bob");
    // Row 3 is selected alone, then row 1 is added with the action 1. The search from the start
    // meets row 1; the search from element 2 passes it by and meets row 3.
    EXPECT_EQ(run.Int("vFirst"), 1) << "row 1 added to the selection of row 3";
    EXPECT_EQ(run.Int("vThird"), 3);
    // Row 1 is still selected, but this search starts at element 2, so with row 3 taken out it
    // finds nothing and answers -1.
    EXPECT_EQ(run.Int("vLeft"), -1) << "row 3 removed from the selection";
    EXPECT_EQ(run.Int("vHeight"), 30);
    EXPECT_EQ(run.Int("vAgeWidth"), 70) << "the column named by its own name";
    EXPECT_EQ(run.Int("vNameWidth"), 160) << "the other column kept its width";
    EXPECT_EQ(run.Int("vOwnWidth"), 0) << "the list box itself is no column";
    EXPECT_EQ(run.Int("vWithCity"), 3);
    // The inserting line gives no width, so this is the one the list box chose by itself.
    EXPECT_EQ(run.Int("vCityWidth"), 120) << "a new column's width";
    EXPECT_EQ(run.Int("vArraysOK"), 1);
    // The arrays are read while the city column is still in place, hence three entries; the column
    // is deleted afterwards.
    EXPECT_EQ(run.Int("vNames"), 3);
    EXPECT_EQ(run.Text("vName3"), "cCity");
    EXPECT_EQ(run.Text("vHeader3"), "hCity");
    EXPECT_EQ(run.Int("vPointers"), 3);
    EXPECT_EQ(run.Int("vWithoutCity"), 2);
    EXPECT_EQ(run.Int("vHeaders"), 0) << "the form's list box shows no header row";
    EXPECT_EQ(run.Int("vFrom"), 0) << "no row was moved by the user";
    // The sort is by column 2 from high to low: Cyd 22, Bob 21, Ann 20. The names moved along with
    // the ages, so whole rows were sorted and not just one array.
    EXPECT_EQ(run.Text("vOldest"), "Cyd") << "sorted by age, descending";
    EXPECT_EQ(run.Text("vYoungest"), "Ann");
    EXPECT_EQ(run.Int("vVertical"), 1) << "the vertical bar shown";
    EXPECT_GT(run.Int("vBarWidth"), 0);
    EXPECT_EQ(run.Int("vNoVertical"), 0) << "and hidden";
    ASSERT_TRUE(run.Bool("png"));

    // Row 1 is selected and 30 pixels high: its band ends where row 2 begins.
    cairo_surface_t* saved = testsupport::LoadPngArgb(png);
    ASSERT_NE(saved, nullptr);
    auto at = [&](int64_t x, int64_t y) { return testsupport::PixelAt(saved, int(x), int(y)) & 0xFFFFFF; };
    // 120 pixels in is past the names in the 160-pixel column, so the samples compare row
    // backgrounds.
    const int64_t x = run.Int("cells x") + 120, y = run.Int("cells y");
    // With rows of 30 pixels, 4 and 26 both lie in row 1 and 34 lies in row 2. Had the height
    // stayed at 26 or less, the second sample would no longer be in row 1, and the comparison
    // would fail.
    EXPECT_EQ(at(x, y + 4), at(x, y + 26)) << "one selected row over 30 pixels";
    EXPECT_NE(at(x, y + 26), at(x, y + 34)) << "row 2 is not selected";
    cairo_surface_destroy(saved);
}

// The limits of the list-box commands as a method meets them: a column's name names no
// list box for the row commands, rows below 1 insert at row 1, rows past the end append
// and negative ones do nothing, out-of-range deletes and heights change nothing, and a
// column position past the last deletes nothing. A parameter that must be an array and
// is a number stops the method with an error, and the list box keeps its columns.
TEST_F(ListBoxDialogProgramTest, TheListBoxCommandsKeepTheirLimitsAndRefuseANumberForAnArray)
{
    MakeStructure();
    // A failing line ends the method, so the one with the number in place of an array stands
    // almost last, between vReached and vAfterError. The two variables show on which side of it
    // the method stopped.
    const Lines lines = {
        { "vColumnRows:=ListBoxRowCount(*;\"aName\")", "vColumnRows" },
        { "ListBoxInsertRow(*;\"aName\";1)", "" },
        { "vUnchanged:=Size of array(aName)", "vUnchanged" },
        { "ListBoxInsertRow(*;\"lbPick\";0)", "" },
        { "vTop:=aName{1}", "vTop" },
        { "vAnnBelow:=aName{2}", "vAnnBelow" },
        { "ListBoxInsertRow(*;\"lbPick\";99)", "" },
        { "ListBoxInsertRow(*;\"lbPick\";-1)", "" },
        { "vFive:=Size of array(aAge)", "vFive" },
        { "vAppended:=aAge{5}", "vAppended" },
        { "ListBoxDeleteRow(*;\"lbPick\";0)", "" },
        { "ListBoxDeleteRow(*;\"lbPick\";6)", "" },
        { "vStillFive:=ListBoxRowCount(*;\"lbPick\")", "vStillFive" },
        { "vDefaultHeight:=ListBoxGetRowHeight(*;\"lbPick\")", "vDefaultHeight" },
        { "ListBoxSetRowHeight(*;\"lbPick\";0)", "" },
        { "vSameHeight:=ListBoxGetRowHeight(*;\"lbPick\")", "vSameHeight" },
        { "ListBoxMovedColumn(*;\"lbPick\";vColumnFrom;vColumnTo)", "vColumnFrom" },
        { "ListBoxDeleteColumns(*;\"lbPick\";3)", "" },
        { "vTwo:=ListBoxColumnCount(*;\"lbPick\")", "vTwo" },
        { "vBadProperty:=ListBoxProperty(*;\"lbPick\";99)", "vBadProperty" },
        { "vReached:=1", "vReached" },
        { "ListBoxInsertColumn(*;\"lbPick\";1;\"cBad\";5;\"hBad\";vBad)", "" },
        { "vAfterError:=1", "vAfterError" },
    };
    testsupport::ChildOutcome run = RunListBoxMethod(lines, home.path() / "limits.png");
    // The child reports this value only after the form was compiled, the dialog opened and the
    // loop ended, so the one assertion covers those steps too.
    ASSERT_EQ(run.Int("go"), 2) << "the click ran the list box's method";
    EXPECT_EQ(run.Int("vColumnRows"), 0) << "a column is not the list box";
    EXPECT_EQ(run.Int("vUnchanged"), 3);
    // The names are now an empty one, Ann, Bob, Cyd: row 0 was taken as row 1.
    EXPECT_EQ(run.Text("vTop"), "") << "row 0 inserts a row at the top";
    EXPECT_EQ(run.Text("vAnnBelow"), "Ann");
    // Three rows, one inserted at the top and one appended make five.
    EXPECT_EQ(run.Int("vFive"), 5) << "99 appends, -1 does nothing";
    // The appended row's age is the empty value of a number array; the last of the old ages, 22,
    // now stands at element 4.
    EXPECT_EQ(run.Int("vAppended"), 0);
    EXPECT_EQ(run.Int("vStillFive"), 5) << "rows 0 and 6 are not there to delete";
    EXPECT_GT(run.Int("vDefaultHeight"), 0);
    EXPECT_EQ(run.Int("vSameHeight"), run.Int("vDefaultHeight")) << "a height of 0 is refused";
    EXPECT_EQ(run.Int("vColumnFrom"), 0);
    EXPECT_EQ(run.Int("vTwo"), 2) << "no column 3 to delete";
    EXPECT_EQ(run.Int("vBadProperty"), 0);
    EXPECT_EQ(run.Int("vReached"), 1);
    // The other half of the proof is vReached: the lines before the wrong parameter ran, and the
    // error came after them.
    EXPECT_NE(run.Int("error"), 0) << "a number where the column's array is due";
    EXPECT_NE(run.Text("vAfterError"), "1") << "the method stopped at the error";
    // Counted by the child from the view itself, not by a line of the method, which had stopped by
    // then.
    EXPECT_EQ(run.Int("columns"), 2) << "no column was added";
}

// The user clicks the check box of row 2 in a column of booleans shown as check boxes:
// the element turns true, the list box's method runs for the change (event 20) and the
// box is drawn checked; a click beside the box of row 3 changes nothing.
TEST_F(ListBoxDialogProgramTest, AClickOnACheckBoxInTheListTurnsTheBooleanOfItsRow)
{
    MakeStructure();
    const std::filesystem::path before = home.path() / "unchecked.png", after = home.path() / "checked.png";
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            const std::string path = (home.path() / "Dialogs.RSR").string();
            TbResFileCreateByName(path);
            const int16_t ref = TbResFileOpenByName(path);
            TbResFileSetCurrent(ref);
            constexpr int16_t method = 21001;
            MethodCode typed = TypedMethod({ "vRuns:=vRuns+1" });
            TbResourceAdd(StoredMethodCode(typed, false), "CC7Q"_os, method, PString("").s);
            DisposeMethodCode(&typed);
            // Written out because its second column differs from PickForm's: it shows the booleans
            // of aFav, and the two words behind it make that column enterable and show it as check
            // boxes. The mask 0x100000 is bit 20, the change of a value.
            const std::string text = "form 21001 \"PickPerson\" {\n"
                                     "    title \"Pick\"\n"
                                     "    size 360 260 fixed yes yes\n"
                                     "    page 1 {\n"
                                     "        listbox \"lbPick\" 10 10 170 340 \"lbPick\" method 21001 events 0x100000 0\n"
                                     "            column \"aName\" \"Name\" 160 column \"aFav\" \"Favourite\" 100\n"
                                     "            columnenterable columncheckbox\n"
                                     "        variable \"bOK\" 200 250 222 340 default \"bOK\" title \"OK\" action accept\n"
                                     "    }\n"
                                     "}\n";
            std::vector<CompiledForm> forms;
            std::string error;
            testsupport::ChildReport("compiled", CompileFormText(text, "pick.forms.txt", &forms, &error));
            testsupport::ChildReport("error", error);
            if (forms.size() != 1)
                return;
            Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
            std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
            TbResourceAdd(h, "FO7Q"_os, forms[0].id, PString("PickPerson").s);
            // The boolean array gets its size but no values; its elements start as false, so one
            // that is true at the end was turned by a click.
            MethodCode fill = TypedMethod({ "ARRAY TEXT(aName;3)", "aName{1}:=\"Ann\"", "aName{2}:=\"Bob\"",
                "aName{3}:=\"Cyd\"", "ARRAY BOOLEAN(aFav;3)", "vRuns:=0" });
            CurrentLanguageProcess().stopCode = 0;
            // The whole method runs in one call here, not line by line. It must come before
            // OpenDialog, because the columns name these arrays.
            CallMethod(&fill, fill.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
            DisposeMethodCode(&fill);
            DialogHandle dialog = OpenDialog("PickPerson", nullptr, 1, 0, false, NewDialogContext(false), false);
            testsupport::ChildReport("opened", dialog != nullptr);
            if (!dialog)
                return;
            TbWindow* w = dialog->context->GetToolboxWindow();
            auto shoot = [&](const std::filesystem::path& png) {
                InvalidateWindowRect(w, w->port.portRect);
                dialog->context->DrawNow();
                TbWindowsMarkScreenChanged();
                TbWindowsComposite(HostDisplayScreenSurface());
                return testsupport::SaveScreenPng(png);
            };
            // Taken with no box checked and no row clicked; the later picture is compared with it
            // pixel by pixel.
            testsupport::ChildReport("before", shoot(before));
            VFormGrid* grid = nullptr;
            for (VFormObject* o : dialog->context->Objects())
                if (auto* g = dynamic_cast<VFormGrid*>(o))
                    grid = g;
            if (!grid)
                return;
            VFormGridView* view = grid->GetView();
            VCellScrolledView* pane = view->GetActivePaneView();
            int32_t px = 0, py = 0;
            pane->GetScreenOrigin(&px, &py);
            // The cell as its box is drawn in it: without its grid lines.
            VRect cell;
            // Column 2, row 2: the box of Bob.
            view->GetControlCellRect(2, 2, cell);
            const VRect box = VFormGridView::CheckBoxRect(cell);
            // The box's place is relative to the scrolled cells. Adding the pane's origin and
            // taking off the scroll position gives the screen point: a box at 190 in a pane at 30
            // that is not scrolled lies at 220.
            const int32_t bx = px + box.x - pane->GetScrollX(), by = py + box.y - pane->GetScrollY();
            testsupport::ChildReport("box x", int64_t(bx));
            testsupport::ChildReport("box y", int64_t(by));
            testsupport::ChildReport("box size", int64_t(box.width));
            const int32_t rowHeight = view->GetDefaultRowHeight();
            testsupport::ChildReport("row height", int64_t(rowHeight));
            // Taken just before the clicks, so that runs from the opening of the dialog are not
            // counted as answers to the change.
            const int64_t runsBefore = LongVariable("\005vRuns");
            formtest::ScriptedMouse mouse({});
            mouse.Click(int16_t(bx + box.width / 2), int16_t(by + box.height / 2));
            // One row lower at the height of that row's box, but 60 pixels from the box's left
            // edge, so the click falls in row 3 and misses the box.
            mouse.Click(int16_t(bx + 60), int16_t(by + rowHeight + box.height / 2), 0, 40);
            TbRect ok {};
            GetDialogObjectRect(dialog, "bOK", &ok);
            // The third click ends the dialog. The tick values 40 and 80 keep the clicks apart,
            // and all three are scripted before the loop starts.
            mouse.Click(int16_t(w->bounds.left + (ok.left + ok.right) / 2),
                        int16_t(w->bounds.top + (ok.top + ok.bottom) / 2), 0, 80);
            uint8_t ending[32] = {};
            bool cancelled = true;
            RunDialogLoop(dialog, ending, &cancelled, nullptr);
            testsupport::ChildReport("ending", std::string(reinterpret_cast<char*>(ending + 1), ending[0]));
            testsupport::ChildReport("runs", LongVariable("\005vRuns") - runsBefore);
            // Elements count from 1. They are read through the list box's data class and reported
            // as fav1, fav2 and fav3.
            for (int32_t i = 1; i <= 3; ++i) {
                VText name;
                name.FromMacPString(PString("aFav").s);
                VGridVarData flags(name, kGridScopeNotGiven);
                testsupport::ChildReport("fav" + std::to_string(i), flags.GetBitElement(i));
            }
            testsupport::ChildReport("after", shoot(after));
            CloseDialog(dialog, false);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("compiled")) << run.Text("error");
    ASSERT_TRUE(run.Bool("opened"));
    EXPECT_EQ(run.Text("ending"), "bOK");
    EXPECT_FALSE(run.Bool("fav1"));
    EXPECT_TRUE(run.Bool("fav2")) << "the box of row 2 was clicked";
    EXPECT_FALSE(run.Bool("fav3")) << "a click beside the box of row 3";
    // At least 1 and not exactly 1: as in the first test, a program dialog may also run the
    // object's method for events of its own, such as the clicks.
    EXPECT_GE(run.Int("runs"), 1) << "the list box's method ran for the change";
    ASSERT_TRUE(run.Bool("before"));
    ASSERT_TRUE(run.Bool("after"));
    cairo_surface_t* a = testsupport::LoadPngArgb(before);
    cairo_surface_t* b = testsupport::LoadPngArgb(after);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The box of row 2 looks different once checked; the box of row 3 does not.
    int changed2 = 0, changed3 = 0;
    // Only the width of the box is reported, and it serves for both sides of the compared square.
    const int x0 = int(run.Int("box x")), y0 = int(run.Int("box y")), n = int(run.Int("box size"));
    const int h = int(run.Int("row height"));
    for (int x = x0; x < x0 + n; ++x)
        for (int y = y0; y < y0 + n; ++y) {
            // Each differing pixel adds 1, with alpha masked out. The two pictures were taken in
            // the same place, so equal coordinates mean the same point of the box.
            changed2 += (testsupport::PixelAt(a, x, y) & 0xFFFFFF) != (testsupport::PixelAt(b, x, y) & 0xFFFFFF);
            // The same square one row height lower is the box of row 3.
            changed3 += (testsupport::PixelAt(a, x, y + h) & 0xFFFFFF) != (testsupport::PixelAt(b, x, y + h) & 0xFFFFFF);
        }
    EXPECT_GT(changed2, 3) << "the check mark is drawn";
    // Exactly 0: not a single pixel of the box in row 3 may differ between the pictures.
    EXPECT_EQ(changed3, 0);
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
}

} // namespace
