// The Explorer's pane the way a designer uses it, in the real program: Design >
// Explorer, the forms page, a click on the table's input form shows the form's picture
// in the pane (its objects' ink read back from the saved screen), the methods page and a
// click on a method show its first line (nothing while the pane is collapsed); "Comment" shows the comment area, the text typed
// there is stored when the pane goes back to the preview, and the next run, in a new
// process, reads it from the method's comment resource.
#include "tests/design/explorer/ExplorerRoadFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "host/Display.h"
#include "design/explorer/ExplorerItems.h"
#include "design/explorer/ExplorerPreview.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/ProjectMethods.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/formwizard/DefaultForms.h"
#include "engine/database/StructureCreation.h"
#include "storage/PseudoResources.h"
#include "forms/lists/ListContext.h"
#include "forms/lists/ListEngine.h"
#include "forms/runtime/ProgramForms.h"
#include "forms/windows/ItemViews.h"
#include "support/resources/CommentRecord.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace explorerroad;
using steprun::gSteps;

// Gives null both when the Explorer isn't open and when the page's view is no AItemListView, so a
// waiting condition can test it before the page is ready. Later steps use the result without a
// test, after an earlier condition has seen the list.
AItemListView* ListOf(int16_t page)
{
    ExplorerDialog* e = TheExplorer();
    return e ? dynamic_cast<AItemListView*>(e->PageList(page)) : nullptr;
}

// The screen rectangle of an object of the form "Explorer".
TbRect ObjectRect(const std::string& name)
{
    // The form is read again on each call, so the rectangle is the one the form gives the object,
    // not one asked of the live view. Callers rely on the object standing where the form puts it.
    ProgramForm form;
    const ProgramFormObject* o = ReadProgramForm("Explorer", &form) ? form.Find(name) : nullptr;
    // The all -1 rectangle is empty: PaneInk and LowestInkRow loop over no pixel of it, and
    // ClickObject would press at (-1, -1).
    if (!o || !TheExplorer())
        return TbRect { -1, -1, -1, -1 };
    TbRect r = o->rect;
    const TbRect& w = TheExplorer()->Window()->bounds;
    // Form coordinates become screen coordinates by adding the window's corner: with the window at
    // left 100, top 50, an object at left 10, top 20 lands at 110, 70.
    TbRectOffset(&r, w.left, w.top);
    return r;
}

// Presses the middle of the object, rounded down by integer division: left 10 and right 31 give x
// = 20. The Explorer has to be open, as ObjectRect needs its window.
void ClickObject(const std::string& name)
{
    const TbRect r = ObjectRect(name);
    testsupport::InjectClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Presses a line at its mid height, 20 pixels in from its left edge. Lines count from 1. With no
// list or no rectangle for the line nothing is pressed, so the selection stays as it was.
void ClickLine(int16_t page, int16_t line)
{
    TbRect r {};
    AItemListView* list = ListOf(page);
    if (!list || !GetListLineRect(list->List(), line, &r, nullptr))
        return;
    // The list gives the line's rectangle relative to the window, so the window's corner is added
    // here as in ObjectRect.
    const TbRect& w = TheExplorer()->Window()->bounds;
    testsupport::InjectClick(w.left + r.left + 20, w.top + (r.top + r.bottom) / 2);
}

// Dark pixels of the saved screen inside the pane, in the rows from `top` to `bottom`
// below the pane's top (all of it for -1).
int64_t PaneInk(const std::filesystem::path& png, int top = 0, int bottom = -1)
{
    // The windows as they are now, not the screen last shown (which may still hold
    // what was there before the Explorer opened).
    if (cairo_surface_t* shown = HostDisplayScreenSurface()) {
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(shown);
    }
    // Failure is -1 and not 0, because 0 is a real answer: the test that wants no ink below a
    // one-line method would otherwise pass on a picture that was never saved.
    if (!testsupport::SaveScreenPng(png))
        return -1;
    // The loaded picture belongs to this function from here on and is released once the pixels are
    // counted; both early returns come before there is anything to release.
    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
    if (!screen)
        return -1;
    const TbRect r = ObjectRect("explo_preview");
    // A negative bottom means down to the pane's end; other values are cut at the pane's end. For
    // a pane from row 80 to 300, (0, 24) covers rows 80 to 103 and (60, -1) covers rows 140 to
    // 299.
    const int last = bottom < 0 ? r.bottom : std::min<int>(r.bottom, r.top + bottom);
    int64_t ink = 0;
    for (int y = r.top + top; y < last; ++y)
        for (int x = r.left; x < r.right; ++x)
            ink += listroad::Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
    cairo_surface_destroy(screen);
    return ink;
}

// The name of the Explorer item now selected, or an empty string when there is none, as on a
// command's line.
std::string SelectedName()
{
    Object7Q* item = TheExplorer() ? TheExplorer()->SelectedItem() : nullptr;
    if (!item)
        return {};
    // A Pascal string: the length is in the first byte and the characters follow, so 256 bytes
    // hold the longest name of 255.
    uint8_t name[256] = {};
    item->GetName(name, false);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

// A style table of runs (start, face, size, red) in the text editor's exchange form.
struct Run {
    // Offset of the run's first character; the run reaches to the next run's start or the end of
    // the text.
    int32_t start;
    // Face bits: 1 is bold and 2 italic in the tables made here.
    uint8_t face;
    int16_t size;
    // The red part of the colour on a 16-bit scale, 0xFFFF being full.
    uint16_t red;
};

// Lays out a two-byte count and then 20 bytes for each run, in the machine's byte order. Two runs
// take 42 bytes; the second begins at byte 22, with its face at 32, its size at 34 and its red at
// 36. RunsText reads the same offsets, so the two must change together.
std::string StyleTable(const std::vector<Run>& runs)
{
    // Filled with zeros, so the bytes of an entry that are not set below have a known value. Even
    // an empty list leaves two bytes for the count.
    std::string out(2 + runs.size() * 20, '\0');
    const uint16_t count = uint16_t(runs.size());
    std::memcpy(&out[0], &count, 2);
    for (size_t k = 0; k < runs.size(); ++k) {
        char* q = &out[2 + k * 20];
        // Entries begin two bytes into the table, where a four-byte number is not aligned, so the
        // values are copied in bytewise instead of being written through a typed pointer.
        std::memcpy(q, &runs[k].start, 4);
        q[10] = char(runs[k].face);
        std::memcpy(q + 12, &runs[k].size, 2);
        std::memcpy(q + 14, &runs[k].red, 2);
    }
    return out;
}

// The runs of a stored table, read back the same way ("start face size red;" each).
std::string RunsText(const std::string& table)
{
    // Too short even for a count, as when no table was stored: "none". A table that counts zero
    // runs gives an empty string instead, so the two can be told apart.
    if (table.size() < 2)
        return "none";
    uint16_t count = 0;
    std::memcpy(&count, table.data(), 2);
    std::string out;
    // Both the count and the real length bound the loop, so an entry that is cut off is never
    // read: a table of 42 bytes that claims three runs gives two.
    for (size_t k = 0; k < count && 2 + (k + 1) * 20 <= table.size(); ++k) {
        const char* q = table.data() + 2 + k * 20;
        int32_t start = 0;
        int16_t size = 0;
        uint16_t red = 0;
        std::memcpy(&start, q, 4);
        std::memcpy(&size, q + 12, 2);
        std::memcpy(&red, q + 14, 2);
        // The face goes through uint8_t to be printed as a number from 0 to 255, whatever the sign
        // of char. A bold 12-point black run at the start becomes "0 1 12 0;".
        out += std::to_string(start) + " " + std::to_string(uint8_t(q[10])) + " " + std::to_string(size) + " " +
               std::to_string(red) + ";";
    }
    return out;
}

// The methods page's line of its first project method (below the category's title).
int16_t FirstProjectMethodLine()
{
    AItemListView* list = ListOf(kExplorerMethodsPage);
    for (int16_t line = 1; list && line <= list->List()->lineCount; ++line)
        if (ListItemHandle h = list->GetListItem(line); h && !(*h)->parent && (*h)->data == kExplorerProjectMethodsLine)
            return int16_t(line + 1);
    return 0;
}

// A page shown with lines on its list.
bool PageHasLines(int16_t page)
{
    // The Explorer is used without a null test, so this may be asked only after a step has seen it
    // in front. The page is compared first, which keeps lines of a list that isn't the current
    // page from counting.
    return TheExplorer()->Page() == page && ListOf(page) && ListOf(page)->List()->lineCount > 0;
}

// The comment area shown in the pane.
bool CommentAreaShown()
{
    // The state and the view are both asked: a click meant for the area needs the view really
    // visible, not just the mode switched. The view is tested for null before its visibility.
    return TheExplorer()->CommentShown() && TheExplorer()->CommentView() && TheExplorer()->CommentView()->IsVisible();
}

// The first steps of a run: Design > Explorer, the methods page, its first line chosen.
std::vector<steprun::Step> ToTheFirstMethod()
{
    // A step is a condition and the action that follows it. The first click waits until the
    // Explorer is in front and no event is pending, the second until the methods page has lines.
    // These three steps are part of the totals the tests expect.
    return {
        OpenExplorer(),
        { [] { return ExplorerInFront() && !settled::EventsWaiting(); }, [] { ClickObject("BtnExploMethods"); } },
        { [] { return PageHasLines(kExplorerMethodsPage); }, [] { ClickLine(kExplorerMethodsPage, FirstProjectMethodLine()); } },
    };
}

// Those steps, then the first method's comment area shown from its preview.
std::vector<steprun::Step> ToTheFirstMethodsComment()
{
    std::vector<steprun::Step> steps = ToTheFirstMethod();
    // The fourth step. It waits for the preview picture as well as the selection, so the switch to
    // the comment starts from a pane that already shows the method.
    steps.push_back({ [] { return TheExplorer()->SelectedItem() && TheExplorer()->PreviewPicture(); },
        [] { ClickObject("cShowb2"); } });
    return steps;
}

// `steps`, then `more`.
std::vector<steprun::Step> Then(std::vector<steprun::Step> steps, std::vector<steprun::Step> more)
{
    // Order is kept, and the count is the sum of both lists: three steps from ToTheFirstMethod and
    // six more make the nine that the method editor test expects.
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// Adds a way to store a commented method in one process and to read the comment in another.
// Nothing in memory passes between them, so what is read must have come from the structure on
// disk. MakeStructure has to be called first.
class ExplorerPaneRoadTest : public ExplorerRoadFixture {
protected:
    // The method "Alpha" made by a run in a new process with this comment stored: its
    // number; 0 when the comment was not stored.
    int64_t CommentedMethodMadeInNewProcess(const CommentRecord& record)
    {
        // The record is captured by copy and the results come back by name through ChildReport;
        // variables set in the new process are not seen here.
        testsupport::ChildOutcome made = RunInNewProcess(
            [record] {
                // Filled in by MakeProjectMethod and then used as the comment's id, so the method
                // has to be made before its comment is written.
                int16_t number = 0;
                MakeProjectMethod(Pascal("Alpha").data(), "vAlpha:=1", &number);
                testsupport::ChildReport("stored", WriteComment(kMethodCommentType, number, record));
                testsupport::ChildReport("method", int64_t(number));
            },
            ProgramLayers());
        // gtest's ASSERT macros need a function that returns void, so this one records the failure
        // and answers 0; the callers stop on their own ASSERT_GT(method, 0).
        EXPECT_TRUE(made.Bool("stored"));
        return made.Bool("stored") ? made.Int("method") : 0;
    }

    // The method's comment read by a new process: "read", its "text" and its "runs".
    testsupport::ChildOutcome CommentReadInNewProcess(int64_t method)
    {
        return RunInNewProcess(
            [method] {
                CommentRecord record;
                // The number was an int16_t when the method was made and travelled as int64_t in
                // the report, so narrowing it back loses nothing.
                testsupport::ChildReport("read", ReadComment(kMethodCommentType, int16_t(method), record));
                testsupport::ChildReport("text", record.text);
                testsupport::ChildReport("runs", RunsText(record.styles));
            },
            ProgramLayers());
    }
};

// Three processes take part: one makes the form and the method, one runs the steps in the real
// window, and one reads the stored comment back. An ASSERT stops the test after the first if there
// is nothing to click.
TEST_F(ExplorerPaneRoadTest, ThePaneShowsAFormAndAMethodAndKeepsTheCommentTyped)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            // Makes the default forms for table 1, so that the forms page has a line to click and
            // the pane a form to draw.
            testsupport::ChildReport("forms", EnsureDefaultForms(1, nullptr, nullptr, nullptr));
            int16_t number = 0;
            // One line of code on purpose of the ink counts below: it leaves ink in the pane's
            // first 24 rows and none from row 60 down.
            MakeProjectMethod(Pascal("Alpha").data(), "vAlpha:=1000", &number);
            testsupport::ChildReport("method", int64_t(number));
        },
        ProgramLayers());
    ASSERT_TRUE(made.Bool("forms"));
    const int64_t method = made.Int("method");
    ASSERT_GT(method, 0);

    const std::filesystem::path png = home.path() / "pane.png";
    testsupport::ChildOutcome out = RunWithSteps([&] {
        // The list has to be filled before RunTheSteps and in the same process. The path is
        // captured by copy in the steps that save a picture, so they don't depend on this scope.
        gSteps = {
            OpenExplorer(),
            { [] { return ExplorerInFront() && !settled::EventsWaiting(); },
                [png] {
                    // Measured before any click in the Explorer, so this ink comes from what the
                    // window selects by itself when it opens.
                    testsupport::ChildReport("opened ink", PaneInk(png));
                    ClickObject("BtnExploForms");
                } },
            { [] { return PageHasLines(kExplorerFormsPage); },
                [] { ClickLine(kExplorerFormsPage, 1); } },
            { [] { return TheExplorer()->SelectedItem() && TheExplorer()->PreviewPicture(); }, [] {} },
            { [] { return true; },
                [png] {
                    // Measured a step after the one that waited for the picture, not in the same
                    // step. The name is taken here too, before the click below leaves the forms
                    // page.
                    testsupport::ChildReport("form", SelectedName());
                    testsupport::ChildReport("form ink", PaneInk(png));
                    ClickObject("BtnExploMethods");
                } },
            { [] { return PageHasLines(kExplorerMethodsPage); },
                [] { ClickLine(kExplorerMethodsPage, FirstProjectMethodLine()); } },
            { [] { return TheExplorer()->SelectedItem() && TheExplorer()->PreviewPicture(); }, [] {} },
            { [] { return true; },
                [png] {
                    testsupport::ChildReport("method", SelectedName());
                    // Two bands of the pane: rows 0 to 23 hold the method's line, and the rows
                    // from 60 to the end must be empty. The rows between are left out of both
                    // counts.
                    testsupport::ChildReport("first line ink", PaneInk(png, 0, 24));
                    testsupport::ChildReport("below ink", PaneInk(png, 60, -1));
                    // The pane collapsed: the selection shows nothing until it is expanded.
                    TheExplorer()->SetPaneMode(1);
                    // Mode 1 collapses the pane and mode 2 expands it. The preview is asked for
                    // again after each change, so the picture tested next belongs to the new mode.
                    TheExplorer()->UpdateExplorerPreview();
                    testsupport::ChildReport("collapsed", TheExplorer()->PreviewPicture() == nullptr);
                    // Expanded again before the click on "cShowb2", as the following steps need
                    // the comment area visible in the pane.
                    TheExplorer()->SetPaneMode(2);
                    TheExplorer()->UpdateExplorerPreview();
                    testsupport::ChildReport("expanded", TheExplorer()->PreviewPicture() != nullptr);
                    ClickObject("cShowb2");
                } },
            { CommentAreaShown,
                [] { ClickObject("explo_comment"); } },
            { [] { return true; },
                [] {
                    // One key code serves for all four letters; the character that is typed is the
                    // text passed along with the key.
                    for (const char* c : { "N", "o", "t", "e" })
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_n, c);
                } },
            { [] { return TheExplorer()->CommentView()->Text() == "Note"; },
                [] {
                    // Asked again for the comment it shows, the pane loads nothing (the typing stays).
                    testsupport::ChildReport("loaded again", TheExplorer()->ShowObjectComment(TheExplorer()->SelectedItem(), false));
                    // A second load would replace the typed letters with the stored comment, which
                    // is still empty at this point, so the text must remain "Note".
                    testsupport::ChildReport("typed kept", TheExplorer()->CommentView()->Text());
                    // Going back to the preview is the act that stores the comment; the last step
                    // quits only after the area is gone.
                    ClickObject("cShowb1");
                } },
            { [] { return !TheExplorer()->CommentShown(); },
                [] { explorerroad::Quit(); } },
        };
        RunTheSteps();
    });
    // The number of entries in the step list, so a step added or removed above changes it. A
    // smaller number means the run ended before its last step, and the reports of the steps left
    // out are missing.
    EXPECT_EQ(out.Int("steps"), 12) << "every step was given";
    EXPECT_GT(out.Int("opened ink"), 50) << "the Explorer opens on its first line, previewed in the pane";
    EXPECT_FALSE(out.Text("form").empty());
    EXPECT_GT(out.Int("form ink"), 50) << "the form's objects are drawn in the pane";
    EXPECT_EQ(out.Text("method"), "Alpha");
    EXPECT_GT(out.Int("first line ink"), 10) << "the method's first line is drawn";
    // An exact 0, unlike the lower bounds above, also fails on the -1 that PaneInk gives when the
    // screen could not be saved.
    EXPECT_EQ(out.Int("below ink"), 0) << "a one-line method draws nothing further down";
    EXPECT_TRUE(out.Bool("collapsed")) << "no preview is computed while the pane is collapsed";
    EXPECT_TRUE(out.Bool("expanded"));
    EXPECT_FALSE(out.Bool("loaded again"));
    EXPECT_EQ(out.Text("typed kept"), "Note");
    EXPECT_EQ(out.Int("code"), 0);

    // Read in a third process, so the text can't come from the Explorer's own memory.
    testsupport::ChildOutcome next = RunInNewProcess(
        [method] {
            testsupport::ChildReport("comment", ReadObjectComment(CommentResourceOf(kCommentMethod, 0, int32_t(method))));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("comment"), "Note");
}

// A comment styled in the method editor's pane (a bold word, then large red italics)
// and added to in the Explorer's comment area keeps its runs: the typed text takes the
// style it follows, and the next run reads the same runs back.
TEST_F(ExplorerPaneRoadTest, ACommentTypedInThePaneKeepsItsStyles)
{
    MakeStructure();
    // Over "Bold words" the first run covers offsets 0 to 3, the word "Bold", in bold 12 points;
    // the second, from offset 4, covers " words" in italic 18 points and full red.
    const std::string styles = StyleTable({ { 0, 1, 12, 0 }, { 4, 2, 18, 0xFFFF } });
    CommentRecord comment;
    comment.text = "Bold words";
    comment.styles = styles;
    const int64_t method = CommentedMethodMadeInNewProcess(comment);
    ASSERT_GT(method, 0);

    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = Then(ToTheFirstMethodsComment(), {
            { CommentAreaShown,
                [] {
                    // Taken before anything is typed, to show that the area loaded both the text
                    // and its runs from the stored comment.
                    testsupport::ChildReport("shown", TheExplorer()->CommentView()->Text());
                    testsupport::ChildReport("shown runs", RunsText([] {
                        std::string t;
                        TbTextEdit* te = TheExplorer()->CommentView()->Record();
                        // The table of the whole text comes in a handle that the caller owns. Its
                        // bytes are copied into the string before it is disposed of; with no
                        // handle the string stays empty and RunsText says "none".
                        if (Handle h = TbTextEditGetStyleTable(te, 0, TbTextEditLength(te))) {
                            t.assign(*h, size_t(TbHandleGetSize(h)));
                            TbHandleDispose(h);
                        }
                        return t;
                    }()));
                    // Below the text's one line: the caret goes to its end.
                    ClickObject("explo_comment");
                } },
            { [] { return true; }, [] { testsupport::InjectKey(SDL_KEYDOWN, SDLK_x, "!"); } },
            { [] { return TheExplorer()->CommentView()->Text().size() == 11; },
                [] {
                    // Reached when the text is 11 long: the ten characters of "Bold words" and the
                    // "!". Only then does the click leave the comment area, so the last key is not
                    // lost.
                    testsupport::ChildReport("typed", TheExplorer()->CommentView()->Text());
                    ClickObject("cShowb1");
                } },
            { [] { return !TheExplorer()->CommentShown(); },
                [] { explorerroad::Quit(); } },
        });
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 8) << "every step was given";
    EXPECT_EQ(out.Text("shown"), "Bold words");
    EXPECT_EQ(out.Text("shown runs"), "0 1 12 0;4 2 18 65535;") << "the area shows the stored runs";
    EXPECT_EQ(out.Text("typed"), "Bold words!");
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = CommentReadInNewProcess(method);
    ASSERT_TRUE(next.Bool("read"));
    EXPECT_EQ(next.Text("text"), "Bold words!");
    // Still two runs: the "!" at offset 10 lies in the run that starts at 4 and takes its style,
    // so no third run appears.
    EXPECT_EQ(next.Text("runs"), "0 1 12 0;4 2 18 65535;") << "the styles are stored with the typed text";
}

// On the tables page a field's line (its table's line opened with the right arrow)
// previews the field, and its comment is the field's own: what is typed there is
// stored under the field, the table's comment left alone, as the next run reads.
TEST_F(ExplorerPaneRoadTest, AFieldsLineShowsTheFieldAndKeepsItsOwnComment)
{
    MakeStructure();
    const std::filesystem::path png = home.path() / "field.png";
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            { [] { return ExplorerInFront() && !settled::EventsWaiting(); },
                [] { ClickObject("BtnExploTables"); } },
            { [] { return TheExplorer()->Page() == kExplorerTablesPage && ListOf(kExplorerTablesPage) &&
                          ListOf(kExplorerTablesPage)->List()->lineCount == 1; },
                [] {
                    // The click selects the table's line and the right arrow then opens it. The
                    // list grows from one line to two, which is what the next step waits for: the
                    // table and its one field.
                    ClickLine(kExplorerTablesPage, 1);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_RIGHT);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_RIGHT);
                } },
            { [] { return ListOf(kExplorerTablesPage)->List()->lineCount == 2 && !settled::EventsWaiting(); },
                [] { ClickLine(kExplorerTablesPage, 2); } },
            { [] { return TheExplorer()->SelectedTableField() == 1 && TheExplorer()->PreviewPicture(); },
                [=] {
                    // The first 24 rows are enough for a field, whose preview is its name and
                    // type.
                    testsupport::ChildReport("field ink", PaneInk(png, 0, 24));
                    ClickObject("cShowb2");
                } },
            { CommentAreaShown,
                [] { ClickObject("explo_comment"); } },
            { [] { return true; },
                [] {
                    for (const char* c : { "N", "o", "t", "e" })
                        testsupport::InjectKey(SDL_KEYDOWN, SDLK_x, c);
                } },
            { [] { return TheExplorer()->CommentView()->Text() == "Note"; }, [] { ClickLine(kExplorerTablesPage, 1); } },
            { [] { return TheExplorer()->SelectedTableField() == 0 && TheExplorer()->SelectedItem() && !settled::EventsWaiting(); },
                [] {
                    // The comment area is still open, so selecting the table's line must swap the
                    // field's text for the table's. This test never goes back to the preview; the
                    // field's comment is stored by the move to the other line or not at all under
                    // its own name.
                    testsupport::ChildReport("table comment", TheExplorer()->CommentView()->Text());
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 9) << "every step was given";
    EXPECT_GT(out.Int("field ink"), 10) << "the field's name and type are drawn in the pane";
    EXPECT_EQ(out.Text("table comment"), "") << "the table has a comment of its own";
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [] {
            // The first table's code names both comments: with -1 it is that of the table's first
            // field, the one selected above, and with 0 that of the table itself.
            const int16_t code = Object7QTable::TableCode(0);
            CommentRecord record;
            const CommentResource field = CommentResourceOf(kCommentTableOrField, code, -1);
            // "none" stands for no comment resource at all, which differs from an empty text. The
            // table is expected to give "none", so not even an empty comment may be written for
            // it.
            testsupport::ChildReport("field", ReadComment(field.type, field.id, record) ? record.text : std::string("none"));
            const CommentResource table = CommentResourceOf(kCommentTableOrField, code, 0);
            // Emptied between the two reads so that nothing of the field's comment is left in the
            // record when the table's is read.
            record = CommentRecord {};
            testsupport::ChildReport("table", ReadComment(table.type, table.id, record) ? record.text : std::string("none"));
        },
        ProgramLayers());
    EXPECT_EQ(next.Text("field"), "Note");
    EXPECT_EQ(next.Text("table"), "none");
}

// The lowest row of the preview pane that holds ink, from the pane's top; -1 for none.
int LowestInkRow(const std::filesystem::path& png)
{
    // The screen is composed, saved and loaded again in the same way as in PaneInk, so both
    // measure the windows as they are at the call.
    if (cairo_surface_t* shown = HostDisplayScreenSurface()) {
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(shown);
    }
    // -1 also stands for a picture that could not be saved or loaded; the tests compare with 0 or
    // with another row, so such a failure does not pass for the first preview measured.
    if (!testsupport::SaveScreenPng(png))
        return -1;
    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
    if (!screen)
        return -1;
    const TbRect r = ObjectRect("explo_preview");
    int lowest = -1;
    // Rows are walked downwards and each dark pixel overwrites the result, so the last one wins:
    // ink in rows 5 and 40 gives 40.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (listroad::Dark(testsupport::PixelAt(screen, x, y)))
                lowest = y - r.top;
    cairo_surface_destroy(screen);
    return lowest;
}

// A subtable's line on the tables page shows the subtable with its fields below it, a
// subtable field's line that field alone; neither offers its comment.
TEST_F(ExplorerPaneRoadTest, ASubtablesLinesShowTheSubtableAndItsFields)
{
    MakeStructure();
    {
        // The structure is edited here in the test's own process, so the memory and resource
        // managers have to be set up before the file is opened. The block ends with the file
        // closed and the manager disposed of, before the Explorer's run uses the structure.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").string().c_str());
        ASSERT_GT(ref, 0);
        // Pascal strings written out by hand: the first byte is the number of letters that follow,
        // 5 for "Lines" and 3 for "Qty".
        const uint8_t lines[] = { 5, 'L', 'i', 'n', 'e', 's' }, qty[] = { 3, 'Q', 't', 'y' }, price[] = { 5, 'P', 'r', 'i', 'c', 'e' };
        int16_t field = 0, sub = 0;
        // With parent 0 the field is made in the table itself, and its number comes back in
        // `field`. The next two calls pass that number as the parent, which puts Qty and Price
        // inside the subtable; the order of the calls is therefore fixed.
        ASSERT_EQ(0, CreateField(ref, 1, 0, lines, kFieldSubtable, 0, 0, &field));
        ASSERT_EQ(0, CreateField(ref, 1, field, qty, kFieldLongValue, 0, 0, &sub));
        ASSERT_EQ(0, CreateField(ref, 1, field, price, kFieldRealValue, 0, 0, &sub));
        // Must be closed before the steps start, as the run in the real program opens the same
        // structure.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    const std::filesystem::path png = home.path() / "subtable.png";
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            { [] { return ExplorerInFront() && !settled::EventsWaiting(); },
                [] { ClickObject("BtnExploTables"); } },
            { [] { return TheExplorer()->Page() == kExplorerTablesPage && ListOf(kExplorerTablesPage) &&
                          ListOf(kExplorerTablesPage)->List()->lineCount == 1; },
                [] {
                    // Opening the table leads to three lines: the table, its first field and the
                    // subtable, which is still closed.
                    ClickLine(kExplorerTablesPage, 1);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_RIGHT);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_RIGHT);
                } },
            { [] { return ListOf(kExplorerTablesPage)->List()->lineCount == 3 && !settled::EventsWaiting(); },
                [] { ClickLine(kExplorerTablesPage, 2); } },
            { [] { return TheExplorer()->SelectedTableField() == 1 && TheExplorer()->PreviewPicture(); },
                [=] {
                    // The row reached by an ordinary field's name and type, kept as the measure
                    // for the subtable's longer preview.
                    testsupport::ChildReport("field lowest", LowestInkRow(png));
                    // On the name, clear of the subtable line's expander.
                    TbRect r {};
                    GetListLineRect(ListOf(kExplorerTablesPage)->List(), 3, &r, nullptr);
                    const TbRect& w = TheExplorer()->Window()->bounds;
                    testsupport::InjectClick(w.left + r.left + 70, w.top + (r.top + r.bottom) / 2);
                } },
            { [] { return ListOf(kExplorerTablesPage)->List()->selectedLine == 3 && !settled::EventsWaiting(); },
                [] {
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_RIGHT);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_RIGHT);
                } },
            { [] { return ListOf(kExplorerTablesPage)->List()->lineCount == 5 && TheExplorer()->SelectedSubtableLine() &&
                          TheExplorer()->PreviewPicture() && !settled::EventsWaiting(); },
                [=] {
                    // Measured once the list has five lines and the subtable's own line is still
                    // the selected one, so the picture is that of the subtable and not of one of
                    // its fields.
                    testsupport::ChildReport("subtable lowest", LowestInkRow(png));
                    testsupport::ChildReport("subtable comment", TheExplorer()->CommentShown());
                    ClickLine(kExplorerTablesPage, 5);
                } },
            { [] { return TheExplorer()->SelectedSubtableLine() && TheExplorer()->PreviewPicture() &&
                          ListOf(kExplorerTablesPage)->List()->selectedLine == 5 && !settled::EventsWaiting(); },
                [=] {
                    testsupport::ChildReport("sub field lowest", LowestInkRow(png));
                    Handle fields = nullptr;
                    int16_t field = 0;
                    TheExplorer()->SelectedFieldOf(&fields, &field);
                    const uint8_t* d = FieldDescriptorAt(fields, field);
                    testsupport::ChildReport("sub field", d ? std::string(reinterpret_cast<const char*>(d + 1), d[0]) : std::string());
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 8) << "every step was given";
    EXPECT_GT(out.Int("field lowest"), 0) << "a field's name and type are drawn";
    // The rows are compared with each other and not with fixed numbers: a field alone must end
    // higher in the pane than the subtable with its fields listed.
    EXPECT_GT(out.Int("subtable lowest"), out.Int("field lowest")) << "the subtable's fields are drawn below its name";
    EXPECT_FALSE(out.Bool("subtable comment"));
    EXPECT_GT(out.Int("sub field lowest"), 0);
    EXPECT_LT(out.Int("sub field lowest"), out.Int("subtable lowest")) << "a subtable's field shows that field alone";
    EXPECT_EQ(out.Text("sub field"), "Price");
    EXPECT_EQ(out.Int("code"), 0);
}

// The commands and constants pages list the language's commands and its constant
// groups; a command's line and a constant's line (its group opened with the right
// arrow) show their previews in the pane.
TEST_F(ExplorerPaneRoadTest, TheCommandsAndConstantsPagesListTheirLinesAndPreviewThem)
{
    MakeStructure();
    const std::filesystem::path png = home.path() / "pages.png";
    // The text buffer starts as zeros, so a page without a list or a line that doesn't exist gives
    // an empty string. It captures nothing and is copied into the steps that use it.
    auto lineText = [](int16_t page, int16_t line) {
        Str255 text {};
        if (AItemListView* list = ListOf(page))
            if (ListItemHandle h = list->GetListItem(line))
                GetListItemText(h, text);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    };
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = {
            OpenExplorer(),
            { [] { return ExplorerInFront() && !settled::EventsWaiting(); },
                [] { ClickObject("BtnExploCommands"); } },
            { [] { return PageHasLines(kExplorerCommandsPage); },
                [] { ClickLine(kExplorerCommandsPage, 1); } },
            { [] { return TheExplorer()->PreviewPicture() != nullptr; },
                [=] {
                    testsupport::ChildReport("command", lineText(kExplorerCommandsPage, 1));
                    // A command's line previews without an Explorer item behind it, which is why
                    // the condition of this step waits for the picture alone and not for
                    // SelectedItem as on the other pages.
                    testsupport::ChildReport("command item", TheExplorer()->SelectedItem() == nullptr);
                    testsupport::ChildReport("command ink", PaneInk(png, 0, 24));
                    ClickObject("BtnExploConstants");
                } },
            { [] { return TheExplorer()->Page() == kExplorerConstantsPage && ListOf(kExplorerConstantsPage) &&
                          ListOf(kExplorerConstantsPage)->List()->lineCount > 1 && !settled::EventsWaiting(); },
                [=] {
                    // Counted while the groups are still closed, so the number is that of the
                    // groups without their constants.
                    testsupport::ChildReport("groups", int64_t(ListOf(kExplorerConstantsPage)->List()->lineCount));
                    ClickLine(kExplorerConstantsPage, 1);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_RIGHT);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_RIGHT);
                } },
            { [=] { return ListOf(kExplorerConstantsPage)->List()->lineCount > 3 && !settled::EventsWaiting(); },
                [] { ClickLine(kExplorerConstantsPage, 2); } },
            { [] { return TheExplorer()->PreviewPicture() != nullptr; },
                [=] {
                    testsupport::ChildReport("constant", lineText(kExplorerConstantsPage, 2));
                    testsupport::ChildReport("constant ink", PaneInk(png, 0, 24));
                    explorerroad::Quit();
                } },
        };
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 7) << "every step was given";
    EXPECT_FALSE(out.Text("command").empty());
    EXPECT_TRUE(out.Bool("command item")) << "a command's line is no Explorer item";
    EXPECT_GT(out.Int("command ink"), 10) << "the command's name is drawn in the pane";
    EXPECT_GT(out.Int("groups"), 1);
    EXPECT_FALSE(out.Text("constant").empty());
    EXPECT_EQ(out.Text("constant").find(':'), std::string::npos) << "the line shows the constant's name only";
    EXPECT_GT(out.Int("constant ink"), 10) << "the constant's name and value are drawn in the pane";
    EXPECT_EQ(out.Int("code"), 0);
}

// A command opened on the commands page (its line chosen, Return) goes into the method
// editor in front of the others at its selection; the method saved there holds it in
// the next run.
TEST_F(ExplorerPaneRoadTest, ReturnOnACommandsLineInsertsItIntoTheFrontMethodEditor)
{
    MakeStructure();
    testsupport::ChildOutcome made = RunInNewProcess(
        [] {
            int16_t number = 0;
            // Made with no code, so a command's name found in the method later can only have been
            // put there by the run.
            MakeProjectMethod(Pascal("Alpha").data(), "", &number);
            testsupport::ChildReport("method", int64_t(number));
        },
        ProgramLayers());
    const int64_t method = made.Int("method");
    ASSERT_GT(method, 0);

    // Used as a step's whole action for the method's line, where Return opens the editor, and
    // called again on the command's line, where it inserts the command.
    auto pressReturn = [] {
        testsupport::InjectKey(SDL_KEYDOWN, SDLK_RETURN);
        testsupport::InjectKey(SDL_KEYUP, SDLK_RETURN);
    };
    // Joins the document's lines with "|" after each, so "a" and "b" become "a|b|". It asks for
    // the topmost editor, because the Explorer is in front when the command goes in; with no
    // editor the text is empty.
    auto editorText = [] {
        MethodEditor* editor = TopmostMethodEditor();
        std::string out;
        for (int32_t line = 0; editor && line < editor->Document().LineCount(); ++line)
            out += TbUtf16ToMacRoman(editor->Document().LineText(line)) + "|";
        return out;
    };
    // The name is learned in one step and waited for in the next. Steps are copied, so they share
    // one string through the pointer. The test body takes the name from the report instead, as the
    // steps fill this one in the run's process.
    auto commandName = std::make_shared<std::string>();
    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = Then(ToTheFirstMethod(), {
            { [] { return TheExplorer()->SelectedItem() != nullptr && !settled::EventsWaiting(); }, pressReturn },
            // The method's editor in front; the Explorer brought back by the menu.
            { [] { return FrontMethodEditor() != nullptr && !settled::EventsWaiting(); },
                [] { menuclicks::ChooseMenuItem(1501, 1); } },
            { [] { return TbWindowGetFront() == TheExplorer()->Window() && !settled::EventsWaiting(); },
                [] { ClickObject("BtnExploCommands"); } },
            { [] { return TheExplorer()->Page() == kExplorerCommandsPage && ListOf(kExplorerCommandsPage)->List()->lineCount > 0; },
                [] { ClickLine(kExplorerCommandsPage, 1); } },
            { [] { return ListOf(kExplorerCommandsPage)->GetSelectedItem() != nullptr && !settled::EventsWaiting(); },
                [=] {
                    // The name has to be kept before Return is pressed, since the next condition
                    // looks for it in the editor's text.
                    Str255 text {};
                    GetListItemText(ListOf(kExplorerCommandsPage)->GetSelectedItem(), text);
                    *commandName = std::string(reinterpret_cast<const char*>(text + 1), text[0]);
                    testsupport::ChildReport("command", *commandName);
                    // The pane's own variable for the command it shows, reported beside the number
                    // kept in the chosen line; the two must agree.
                    testsupport::ChildReport("command shown", int64_t(TheExplorer()->GetLong("explo_num_command")));
                    testsupport::ChildReport("command's number", int64_t((*ListOf(kExplorerCommandsPage)->GetSelectedItem())->ref));
                    pressReturn();
                } },
            { [=] { return !commandName->empty() && editorText().find(*commandName) != std::string::npos; },
                [=] {
                    // The condition asks for a name that isn't empty first, because a search for
                    // an empty string succeeds in any text and the step would go ahead before the
                    // insertion.
                    testsupport::ChildReport("editor text", editorText());
                    // Saved as the method editor saves it.
                    testsupport::ChildReport("saved", TopmostMethodEditor()->Document().SaveMethod());
                    explorerroad::Quit();
                } },
        });
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 9) << "every step was given";
    const std::string command = out.Text("command");
    // Stops here for the same reason: the two searches below would find an empty name anywhere.
    ASSERT_FALSE(command.empty());
    EXPECT_GT(out.Int("command's number"), 0);
    EXPECT_EQ(out.Int("command shown"), out.Int("command's number")) << "the pane's command is the one chosen";
    EXPECT_NE(out.Text("editor text").find(command), std::string::npos) << out.Text("editor text");
    EXPECT_TRUE(out.Bool("saved"));
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = RunInNewProcess(
        [method] {
            // The method is loaded by its number alone and its lines are joined as editorText
            // does, so the same search works on the saved text.
            ME_Document doc;
            testsupport::ChildReport("loaded", doc.LoadMethod(int16_t(method)));
            std::string text;
            for (int32_t line = 0; line < doc.LineCount(); ++line)
                text += TbUtf16ToMacRoman(doc.LineText(line)) + "|";
            testsupport::ChildReport("text", text);
        },
        ProgramLayers());
    ASSERT_TRUE(next.Bool("loaded"));
    EXPECT_NE(next.Text("text").find(command), std::string::npos) << next.Text("text");
}

} // namespace

// The comment area's menu (a right press in it) styles the selection the way the
// method editor's comment pane does: the first word made bold, 18 points and red from
// its sub-menus, the date inserted at the end; the next run reads those runs back under
// the method's comment. The menu left without a choice changes nothing.
TEST_F(ExplorerPaneRoadTest, TheCommentMenuStylesTheSelectionAndTheStylesAreStored)
{
    MakeStructure();
    CommentRecord comment;
    comment.text = "Plain words";
    const int64_t method = CommentedMethodMadeInNewProcess(comment);
    ASSERT_GT(method, 0);

    // Which sub-menu (0 font, 1 size, 2 style, 3 colour) and which of its items.
    struct Choice {
        // Index into the list given by ExplorerCommentSubmenuIds.
        size_t sub;
        int16_t item;
    };
    // In order: bold, 18 points, red, and last an item 99 that the colour sub-menu doesn't have,
    // which stands for a menu left without a choice.
    static const Choice kChoices[] = { { 2, 2 }, { 1, 5 }, { 3, 2 }, { 3, 99 } };
    // Counts the choices already made. It is static, as are the runs below, so that all the steps
    // share them; `choose` may be called four times, once for each entry of kChoices.
    static size_t gChoice = 0;
    static std::string gRunsBefore;
    // The point is built with the vertical value first, then the horizontal one.
    const auto area = [] {
        const TbRect r = ObjectRect("explo_comment");
        return TbPoint { int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2) };
    };
    // The runs of the comment as the area holds it now, not as stored. The handle is copied and
    // then disposed of on each call, which matters as a waiting condition may ask many times.
    const auto runs = [] {
        std::string t;
        TbTextEdit* te = TheExplorer()->CommentView()->Record();
        if (Handle h = TbTextEditGetStyleTable(te, 0, TbTextEditLength(te))) {
            t.assign(*h, size_t(TbHandleGetSize(h)));
            TbHandleDispose(h);
        }
        return RunsText(t);
    };
    const auto choose = [area, runs] {
        // Remembered before the menu is opened, since `restyled` recognises the change by
        // comparing with it.
        gRunsBefore = runs();
        const Choice c = kChoices[gChoice++];
        // The answer is set before the right press that opens the menu, so the pop-up finds it
        // ready.
        TbMenuPopUpScriptSubmenuItem(ExplorerCommentSubmenuIds()[c.sub], c.item);
        // A press away from the last one: two at one place would make a double click.
        const TbPoint p = area();
        // gChoice has already moved on, so the four presses fall 60 and 20 pixels left of the
        // middle, then 20 and 60 right of it, 40 apart.
        const int x = p.h - 100 + 40 * int(gChoice);
        testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, x, p.v, SDL_BUTTON_RIGHT);
        testsupport::InjectButton(SDL_MOUSEBUTTONUP, x, p.v, SDL_BUTTON_RIGHT);
    };
    // Lets the next choice start when the last one has changed the runs and no event is left. It
    // can't follow the fourth choice, which changes nothing; the step after that waits for the
    // events alone.
    const auto restyled = [runs] { return runs() != gRunsBefore && !settled::EventsWaiting(); };

    testsupport::ChildOutcome out = RunWithSteps([&] {
        gSteps = Then(ToTheFirstMethodsComment(), {
            { [] { return CommentAreaShown() && TheExplorer()->CommentView()->Text() == "Plain words"; },
                [choose] {
                    // Selects "Plain", offsets 0 to 4. The selection is made once and must outlast
                    // the right presses, as all the choices style the same word.
                    TbTextEditSelectRange(TheExplorer()->CommentView()->Record(), 0, 5);
                    choose();
                } },
            { restyled, choose },
            { restyled, choose },
            { restyled,
                [choose, runs] {
                    testsupport::ChildReport("menu runs", runs());
                    choose();
                } },
            { [] { return !settled::EventsWaiting(); },
                [runs] {
                    // Taken after the menu was left without a choice, to be compared with the runs
                    // reported just before it.
                    testsupport::ChildReport("outside runs", runs());
                    // The menu's own item 7 puts the date at the caret.
                    TbTextEditSelectRange(TheExplorer()->CommentView()->Record(), 11, 11);
                    // Set before the press, like the sub-menu choices. The caret was put at 11,
                    // the length of "Plain words", so the date follows the text. This press is in
                    // the middle of the area, 60 pixels from the last one.
                    TbMenuPopUpScriptItem(7);
                    const TbRect r = ObjectRect("explo_comment");
                    testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, (r.left + r.right) / 2, (r.top + r.bottom) / 2, SDL_BUTTON_RIGHT);
                    testsupport::InjectButton(SDL_MOUSEBUTTONUP, (r.left + r.right) / 2, (r.top + r.bottom) / 2, SDL_BUTTON_RIGHT);
                } },
            { [] { return TheExplorer()->CommentView()->Text().size() > 11; },
                [] {
                    // Reached when the text has grown past its 11 characters, so the date is in
                    // before the area is left and the comment stored.
                    testsupport::ChildReport("typed", TheExplorer()->CommentView()->Text());
                    ClickObject("cShowb1");
                } },
            { [] { return !TheExplorer()->CommentShown(); },
                [] { explorerroad::Quit(); } },
        });
        RunTheSteps();
    });
    EXPECT_EQ(out.Int("steps"), 11) << "every step was given";
    const std::string menuRuns = out.Text("menu runs");
    // A search from position 0 that answers 0 means the string begins with this. "Plain" is one
    // run from 0: face 1, size 18, red 52428. The second run starts at 5 with plain face; its size
    // and colour are left open.
    EXPECT_EQ(menuRuns.rfind("0 1 18 52428;5 0 ", 0), 0u) << menuRuns << ": the word bold, 18 points and red, the rest as it was";
    EXPECT_EQ(out.Text("outside runs"), menuRuns) << "no choice, no change";
    // The date changes from day to day, so the beginning alone is compared here.
    EXPECT_EQ(out.Text("typed").rfind("Plain words", 0), 0u);
    EXPECT_EQ(out.Int("code"), 0);

    testsupport::ChildOutcome next = CommentReadInNewProcess(method);
    ASSERT_TRUE(next.Bool("read"));
    // Compared with the text the area showed, which holds the very date that was inserted.
    EXPECT_EQ(next.Text("text"), out.Text("typed")) << "the inserted date is stored";
    EXPECT_EQ(next.Text("runs").rfind("0 1 18 52428;5 0 ", 0), 0u) << next.Text("runs");
}
