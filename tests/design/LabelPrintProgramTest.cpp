// Labels in the started program over saved records: a label file written by one run
// is loaded in the next through Special > Labels... in the user environment, and the
// sheet it prints (14 labels, 2 across and 7 down) puts each record's text in its own
// grid cell of the PDF (pdftotext -bbox); field lines print their fields on one or two
// lines with the date in the format the element names; several labels per record
// fill the pages in the fill order and no empty page follows the last full one.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/language/commands/TypedMethods.h"
#include "tests/host/PrintingFixture.h"
#include "tests/framework/graphics/PictTestSupport.h"
#include "tests/support/InjectedInput.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProgramMain.h"
#include "app/services/MenuBarServices.h"
#include "data/print/LabelCommand.h"
#include "data/print/LabelEditor.h"
#include "data/print/LabelLayout.h"
#include "data/print/LabelPrinting.h"
#include "data/print/PrinterOwnership.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordSave.h"
#include "framework/core/VString.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Resources.h"
#include "host/DialogProvider.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageValue.h"
#include "design/formeditor/FormText.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/FormRef.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"
#include "toolbox/System.h"
#include "toolbox/PrintRecord.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Paths shared by a test and its child run. The lambdas handed to RunInNewProcess capture nothing,
// so a test stores its paths here before it starts the child, and the checks after the child read
// the same values.
std::string sPdf, sLabels;

// Builds a Pascal string on the stack, a length byte and then the characters, and hands it to
// MakeAlpha: "City1" becomes 5, 'C', 'i', 't', 'y', '1'. The buffer holds the length byte and 63
// characters, so s must not be longer than that; the texts used here stay far below it.
LanguageValueRecord Alpha(const std::string& s)
{
    uint8_t text[64] = { uint8_t(s.size()) };
    std::memcpy(text + 1, s.data(), s.size());
    return MakeAlpha(text);
}

// The number is padded to two digits so that no name is the beginning of another: without the
// zero, a text search for "Label1" would also hit "Label10" to "Label14".
std::string Name(int i)
{
    char b[16];
    std::snprintf(b, sizeof b, "Label%02d", i);
    return b;
}

// Records of "Name", "City" and "Born" (1 to n).
bool SaveRecords(int n)
{
    // Each round makes one new record of table 1, fills fields 1 to 3, saves it and unloads it
    // before the next one is begun. The chained conditions stop at the first step that fails, and
    // the caller then gets false with the earlier records already saved. Field 4, the picture, is
    // left unset.
    for (int i = 1; i <= n; ++i) {
        if (!GotoRecord(kRecordNew, 1) || AssignFieldOperand(FieldOperand { 1, 1 }, Alpha(Name(i))) != 0 ||
            AssignFieldOperand(FieldOperand { 1, 2 }, Alpha("City" + std::to_string(i))) != 0 ||
            AssignFieldOperand(FieldOperand { 1, 3 }, MakeDate(int16_t(i), 3, 2004)) != 0)
            return false;
        SaveRecord(1, nullptr, false);
        UnloadRecord(1);
        // The outcome of the save is read from the process's pending error, so a failed save ends
        // the loop instead of showing up later as a missing label.
        if (CurrentEngineProcess().pendingError != 0)
            return false;
    }
    // The labels are printed from the current selection, so all the records are selected once the
    // last one is saved.
    SelectAllRecords(1);
    return true;
}

// A field line of the fields (a negative number starts a new line) in 12 points.
LabelElement FieldLine(const LabelLayout& l, std::vector<std::pair<int16_t, int16_t>> fields, const std::string& format = "")
{
    // Starting from the layout's template element gives the attributes not set below the values a
    // new element of this layout has. The rectangle is in the layout's own coordinates, so the
    // label's origin is added to each side: the line begins 10 right of and 10 below the label's
    // corner and is 240 wide and 50 high. The cell checks count on that inset of 10.
    LabelElement e = l.templ;
    e.kind = kLabelFieldLine;
    e.rect = TbRect { int16_t(l.labelOrigin.top + 10), int16_t(l.labelOrigin.left + 10), int16_t(l.labelOrigin.top + 60),
        int16_t(l.labelOrigin.left + 250) };
    e.fields = std::move(fields);
    e.fontSize = 12;
    e.justification = 0;
    e.backColour = -1;
    e.frameBackColour = -1;
    e.displayFormat = format;
    return e;
}

// The layout of a sheet: no margins, `columns` x `rows` labels filling the paper.
LabelLayout Sheet(int16_t columns, int16_t rows)
{
    // The margins and the grid must be set before ComputeLabelSize, which derives the label's
    // width and height from them. With zero margins the first label starts at the paper's corner,
    // so the cell in column c and row r starts at c * width and r * height, which is what the
    // tests compute.
    LabelLayout l = *NewLabelLayout();
    l.top = l.left = l.bottom = l.right = 0;
    l.columns = columns;
    l.rows = rows;
    ComputeLabelSize(l);
    return l;
}

// The default of -1 marks a word that was not found: a printed word has coordinates of 0 or more,
// so a test checks xMin >= 0 before it compares positions.
struct Box {
    double xMin = -1, yMin = -1, xMax = -1, yMax = -1;
};

// Every word of the PDF with its box (`pdftotext -bbox`), in order.
std::vector<std::pair<std::string, Box>> Words(const std::string& pdf)
{
    std::string out;
    // EXPECT is used because an ASSERT needs a function that returns void. When the tool fails,
    // the test is marked as failed and the list comes back with whatever was printed, usually
    // nothing.
    EXPECT_EQ(testsupport::RunProgram({ "pdftotext", "-bbox", pdf, "-" }, &out), 0);
    std::vector<std::pair<std::string, Box>> words;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The output has a line for each word between lines of page and document markup; lines
        // without a word element are skipped.
        if (line.find("<word ") == std::string::npos)
            continue;
        Box b;
        // The space at the start of the format matches any indentation. A number that does not
        // parse leaves its -1 and those after it in place, so the box still reads as not found or
        // incomplete.
        std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b.xMin, &b.yMin, &b.xMax,
            &b.yMax);
        // The text lies between the end of the opening tag and the closing tag. In <word
        // ...>City1</word> the first '>' ends the opening tag, so the five characters from open +
        // 1 up to close are taken.
        const size_t open = line.find('>'), close = line.rfind("</word>");
        words.emplace_back(line.substr(open + 1, close - open - 1), b);
    }
    return words;
}

// Takes the first word that matches exactly. A text printed on several labels gives the box of its
// first appearance in the list, so position checks use names that are printed once.
Box BoxOf(const std::vector<std::pair<std::string, Box>>& words, const std::string& word)
{
    for (const auto& [w, b] : words)
        if (w == word)
            return b;
    return {};
}

// The table's one form: a fixed text and the name field.
const char kForm[] = R"(
form 4 "Label form" {
    size 200 60
    page 1 {
        text "tFixed" 2 5 16 60 "Fixed"
        field "fName" 20 5 36 150 1 1
    }
}
)";

class LabelPrintProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The fixture's own set-up has to run before the structure is made. The order of the
        // fields gives the numbers used in all operands and elements: 1 Name, 2 City, 3 Born, 4
        // Photo.
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "City", kFieldAlpha, 20, 0 }, { "Born", kFieldDateValue, 0, 0 },
            { "Photo", kFieldPicture, 0, 0 } });
    }
    // Adds kForm to the structure as the table's first form.
    // The form's list entry keeps its page settings at +50 when `printRecord` is given.
    void AddForm(const uint8_t* printRecord = nullptr)
    {
        // The structure file is changed in the test's own process before the child is started. The
        // memory manager must exist before a handle is made, and the pseudo resource manager
        // before the file is opened; the latter is disposed of at the end, when the file has been
        // closed.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        std::vector<CompiledForm> forms;
        std::string error;
        // The form is compiled from its text, so kForm can be edited without touching bytes.
        // Exactly one form is expected, since only the first result is stored.
        ASSERT_TRUE(CompileFormText(kForm, "Label form", &forms, &error)) << error;
        ASSERT_EQ(forms.size(), 1u);
        Handle h = TbHandleNew(int32_t(forms[0].bytes.size()));
        std::memcpy(*h, forms[0].bytes.data(), forms[0].bytes.size());
        // This id appears in three places that must agree: the form's text (form 4), the resource
        // added here and the id in the list entry below.
        const int16_t id = 4;
        ASSERT_EQ(noErr, PseudoAddResource(h, "FO7Q"_os, id));
        Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
        ASSERT_NE(list, nullptr);
        // The list is cut or grown to its head and one entry, then cleared in full, so earlier
        // entries and any stale bytes are gone and whatever is not written below is zero, the page
        // settings included.
        TbHandleSetSize(list, kFormListHead + kFormListEntrySize);
        std::memset(*list, 0, size_t(TbHandleGetSize(list)));
        const int16_t count = 1;
        std::memcpy(*list, &count, 2);
        // The entry's address is taken after the resize, because changing the size of a handle may
        // move its block.
        uint8_t* e = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
        // The name is a Pascal string: "Label form" has 10 characters, so the length byte is 10
        // and the characters follow at +1.
        e[0] = 10;
        std::memcpy(e + 1, "Label form", 10);
        std::memcpy(e + kFormEntryIdOffset, &id, 2);
        if (printRecord)
            std::memcpy(e + 50, printRecord, kPrintRecordSize);
        // The list was edited in place through its handle, so it has to be marked as changed
        // before the file is closed for the edit to be written.
        ASSERT_EQ(noErr, PseudoChangedResource(list));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// The road of a user: the label file the first run wrote is loaded in the editor of
// Special > Labels... and printed after the print dialog.
TEST_F(LabelPrintProgramTest, ASheetOfFourteenLabelsPutsEachRecordInItsCell)
{
    sPdf = (home.path() / "sheet.pdf").string();
    sLabels = (home.path() / "Sheet.7QET").string();
    // The first run only writes the label file. Since it is a process of its own, the layout it
    // built in memory cannot reach the second run, which therefore has to get it from the file.
    testsupport::ChildOutcome first = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRecords(14));
            LabelLayout l = Sheet(2, 7);
            l.elements.push_back(FieldLine(l, { { 1, 1 } }));
            testsupport::ChildReport("written", int64_t(WriteLabelFileToPath(sLabels, l)));
            // The label size is computed inside the child, so it is reported back for the parent
            // to work out where each cell of the sheet lies.
            testsupport::ChildReport("width", int64_t(l.labelWidth));
            testsupport::ChildReport("height", int64_t(l.labelHeight));
        },
        ProgramLayers());
    ASSERT_EQ(first.Int("written"), 0);
    const int64_t width = first.Int("width"), height = first.Int("height");
    // A plausible size is required before it is used, because with a width or height near 0 the
    // cell bounds below would mean nothing.
    ASSERT_GT(width, 100);
    ASSERT_GT(height, 50);

    testsupport::ChildOutcome user = RunInNewProcess(
        [] {
            // The phases run in order while the user environment is up. The first one does
            // everything up to the end of printing, since choosing the menu item goes through the
            // scripted dialogs; the second looks at the result and quits.
            settled::sPhases = {
                [] {
                    TbPrintDestinationSet(2, sPdf);
                    // The script is filled before the menu item is chosen, and its steps are used
                    // in the order they are pushed: the editor's load button, the file dialog that
                    // answers with sLabels, the editor again with its print button, then the print
                    // dialog with preview off. A changed order would give a dialog an answer meant
                    // for another.
                    DialogScript().Push(DialogScriptStep::Form("Labels_Editor", {}, "b_LabelsLoad"));
                    DialogScript().Push(DialogScriptStep::Open({ sLabels }));
                    DialogScript().Push(DialogScriptStep::Form("Labels_Editor", {}, "b_LabelsPrint"));
                    DialogScript().Push(DialogScriptStep::Form("Print", { { "preview", "0" } }));
                    testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1801, 2));
                },
                [] {
                    testsupport::ChildReport("pending", int64_t(DialogScript().Pending()));
                    testsupport::ChildReport("labels", int64_t(LastLabelPrintOutcome().labels));
                    testsupport::ChildReport("pages", int64_t(LastLabelPrintOutcome().pages));
                    // The current layout may be null, and then -1 is reported, so "no layout" can
                    // be told from "a layout without elements".
                    const LabelLayout* l = CurrentLabelLayout(false);
                    testsupport::ChildReport("elements", int64_t(l ? l->ElementCount() : -1));
                    // Ctrl+Q is typed as a user does it: the modifier goes down before the Q and
                    // comes up after it. It is the last act of the last phase, so that the
                    // program's loop can end.
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
            };
            testsupport::PresentedScreens screens;
            // The phases must be armed before the command that enters the user environment,
            // because they run inside that call; End follows when it has returned.
            settled::Begin(screens);
            RunMenuCommand(kDesignUserModeCommand);
            settled::End();
        },
        ProgramLayers());
    EXPECT_TRUE(user.Bool("menu")) << "Special > Labels... is enabled over the records";
    EXPECT_EQ(user.Int("pending"), 0) << "the editor, the file dialog and the print dialog were all asked";
    EXPECT_EQ(user.Int("elements"), 1) << "the layout of the file is the current one";
    EXPECT_EQ(user.Int("labels"), 14);
    EXPECT_EQ(user.Int("pages"), 1);
    ASSERT_TRUE(std::filesystem::exists(sPdf));
    EXPECT_EQ(printtest::PdfInfo(sPdf)["Pages"], "1");
    const auto words = Words(sPdf);
    for (int i = 1; i <= 14; ++i) {
        const Box b = BoxOf(words, Name(i));
        ASSERT_GE(b.xMin, 0) << Name(i) << " is printed";
        // Across first: two to a row.
        const int column = (i - 1) % 2, row = (i - 1) / 2;
        // The element is inset by 10 from its label's corner and one point is allowed for
        // rounding. The far edge is compared with the start of the next cell, so a text that runs
        // over into its neighbour fails too.
        EXPECT_GE(b.xMin, column * width + 10 - 1) << Name(i);
        EXPECT_LT(b.xMax, (column + 1) * width) << Name(i);
        EXPECT_GE(b.yMin, row * height + 10 - 1) << Name(i);
        EXPECT_LT(b.yMax, (row + 1) * height) << Name(i);
    }
}

TEST_F(LabelPrintProgramTest, FieldLinesPrintTheirFieldsOnOneOrTwoLinesWithTheDateFormat)
{
    sPdf = (home.path() / "fields.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRecords(1));
            TbPrintDestinationSet(2, sPdf);
            // Four rows instead of seven make the labels taller. The date below ends 90 under the
            // label's top, and the label must be at least that high for the outcome to stay
            // unclipped.
            auto layout = std::make_unique<LabelLayout>(Sheet(2, 4));
            LabelLayout& l = *layout;
            // Name and City on two lines; the date in format 2 below them.
            l.elements.push_back(FieldLine(l, { { 1, 1 }, { 1, -2 } }));
            LabelElement date = FieldLine(l, { { 1, 3 } }, "2");
            // The field line for the names covers 10 to 60 below the label's top, so the date gets
            // a rectangle of its own from 70 to 90, where the two cannot overlap.
            date.rect = TbRect { int16_t(l.labelOrigin.top + 70), int16_t(l.labelOrigin.left + 10),
                int16_t(l.labelOrigin.top + 90), int16_t(l.labelOrigin.left + 250) };
            l.elements.push_back(date);
            // The layout's ownership passes to the current layout here. From this point it is
            // reached through CurrentLabelLayout(), as the caption report below does, and the
            // moved-from pointer is empty.
            SetCurrentLabelLayout(std::move(layout));
            // This call with two arguments prints the current layout and returns the label
            // outcome; the calls with four arguments, used further down, run the whole command and
            // return a command outcome.
            const LabelPrintOutcome outcome = PrintLabels(1, true);
            testsupport::ChildReport("labels", int64_t(outcome.labels));
            testsupport::ChildReport("clipped", outcome.clipped);
            // The texts are read from the current record, so the first record of the selection is
            // loaded again after printing and unloaded when the reports are done.
            GotoRecord(SelectedRecordNumber(0, 1), 1);
            testsupport::ChildReport("format2", LabelFieldValueText(1, 3, "2"));
            // An empty format asks for the default date text. The parent compares it with the text
            // of format 2: if the two were equal, finding that text on the page would not prove
            // that the element's format was used.
            testsupport::ChildReport("format4", LabelFieldValueText(1, 3, ""));
            testsupport::ChildReport("caption", LabelFieldLineText(CurrentLabelLayout()->elements[0], true));
            UnloadRecord(1);
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("labels"), 1);
    EXPECT_FALSE(out.Bool("clipped")) << "every element lies inside the label";
    EXPECT_EQ(out.Text("caption"), "[T]Name\r[T]City") << "the editor shows the fields by name";
    const std::string format2 = out.Text("format2");
    ASSERT_FALSE(format2.empty());
    EXPECT_NE(format2, out.Text("format4")) << "format 2 is not the default date format";
    const auto words = Words(sPdf);
    const Box name = BoxOf(words, "Label01"), city = BoxOf(words, "City1");
    ASSERT_GE(name.xMin, 0);
    ASSERT_GE(city.xMin, 0);
    EXPECT_NEAR(city.xMin, name.xMin, 1.0) << "the second field starts a line of its own";
    // The PDF's coordinates grow downwards, so the lower line has the larger yMin. The one point
    // of slack lets the boxes of the two lines touch.
    EXPECT_GT(city.yMin, name.yMax - 1);
    const std::string text = printtest::PdfPageText(sPdf, 1);
    EXPECT_NE(text.find(format2), std::string::npos) << text;
}

TEST_F(LabelPrintProgramTest, SeveralLabelsPerRecordFillThePagesAndNoEmptyPageFollows)
{
    sPdf = (home.path() / "copies.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRecords(4));
            TbPrintDestinationSet(2, sPdf);
            auto layout = std::make_unique<LabelLayout>(Sheet(2, 2));
            // Four records at three labels each make 12 labels, and a sheet of 2 by 2 takes 4, so
            // the third page is exactly full. That is the case in which a page begun too early
            // after the last label would show as a fourth one.
            layout->labelsPerRecord = 3;
            layout->elements.push_back(FieldLine(*layout, { { 1, 1 } }));
            // One element crosses the label's right edge: every label is clipped.
            LabelElement wide = FieldLine(*layout, { { 1, 2 } });
            // The right side is put 40 beyond the label's own right edge. The element is also
            // moved down by 60, from 10 to 60 to 70 to 120, so it does not cover the line with the
            // name that the parent counts.
            wide.rect.right = int16_t(layout->labelOrigin.left + layout->labelWidth + 40);
            wide.rect.top = int16_t(wide.rect.top + 60);
            wide.rect.bottom = int16_t(wide.rect.bottom + 60);
            layout->elements.push_back(wide);
            SetCurrentLabelLayout(std::move(layout));
            const LabelPrintOutcome outcome = PrintLabels(1, true);
            testsupport::ChildReport("labels", int64_t(outcome.labels));
            testsupport::ChildReport("pages", int64_t(outcome.pages));
            testsupport::ChildReport("clipped", outcome.clipped);
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("labels"), 12);
    EXPECT_EQ(out.Int("pages"), 3);
    EXPECT_TRUE(out.Bool("clipped"));
    ASSERT_EQ(printtest::PdfInfo(sPdf)["Pages"], "3") << "four labels a page, twelve labels: no fourth page";
    // Three labels per record, across first: the first record fills row 1 and the
    // first label of row 2; the second record begins in the second column of row 2.
    const std::string page1 = printtest::PdfPageText(sPdf, 1), page2 = printtest::PdfPageText(sPdf, 2);
    // Counts how often the word occurs in the page's text, going on one character after each hit
    // until find reports no more.
    auto count = [](const std::string& text, const std::string& word) {
        int n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    };
    // The labels run 1 1 1 2 on the first page, 2 2 3 3 on the second and 3 4 4 4 on the third.
    // The second record's labels are split over two pages, one and then two, so a count that
    // started afresh on each page would be noticed.
    EXPECT_EQ(count(page1, "Label01"), 3) << page1;
    EXPECT_EQ(count(page1, "Label02"), 1) << page1;
    EXPECT_EQ(count(page2, "Label02"), 2) << page2;
    EXPECT_EQ(count(page2, "Label03"), 2) << page2;
}

// A label with an output form prints the form for each record into its rectangle.
TEST_F(LabelPrintProgramTest, AnOutputFormPrintsIntoEachLabel)
{
    // The form has to be in the structure file before the child starts, since the child opens the
    // database with it.
    AddForm();
    sPdf = (home.path() / "form.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRecords(3));
            TbPrintDestinationSet(2, sPdf);
            auto layout = std::make_unique<LabelLayout>(Sheet(2, 4));
            // The form is chosen by its place in the table's list, here the first and only entry,
            // and not by its resource id, which is 4.
            layout->outputForm = 1;
            layout->outputFormName = "Label form";
            // The elements are not drawn while a form is chosen.
            layout->elements.push_back(FieldLine(*layout, { { 1, 2 } }));
            testsupport::ChildReport("width", int64_t(layout->labelWidth));
            testsupport::ChildReport("height", int64_t(layout->labelHeight));
            SetCurrentLabelLayout(std::move(layout));
            testsupport::ChildReport("labels", int64_t(PrintLabels(1, true).labels));
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("labels"), 3);
    const int64_t width = out.Int("width"), height = out.Int("height");
    const auto words = Words(sPdf);
    for (int i = 1; i <= 3; ++i) {
        const Box b = BoxOf(words, Name(i));
        ASSERT_GE(b.xMin, 0) << Name(i);
        const int column = (i - 1) % 2, row = (i - 1) / 2;
        EXPECT_GE(b.xMin, column * width) << Name(i);
        EXPECT_LT(b.xMax, (column + 1) * width) << Name(i);
        // In kForm the name field spans 20 to 36 from the form's top and the fixed text 2 to 16.
        // The bounds of 15 and 45 from the label's top leave some room for the font, yet a name
        // drawn at another label's height falls outside them.
        EXPECT_GE(b.yMin, row * height + 15) << Name(i) << " below the form's fixed text";
        EXPECT_LT(b.yMax, row * height + 45) << Name(i);
    }
    const std::string text = printtest::PdfPageText(sPdf, 1);
    EXPECT_EQ(text.find("City"), std::string::npos) << "the elements give way to the form";
    // The fixed text belongs to the form and not to a record, so one copy for each of the three
    // labels shows that the whole form was drawn each time.
    size_t fixed = 0;
    for (size_t at = text.find("Fixed"); at != std::string::npos; at = text.find("Fixed", at + 1))
        ++fixed;
    EXPECT_EQ(fixed, 3u) << text;
}

// The command's form mode prints on the output form's own page settings: a form kept
// in landscape gives landscape pages, one without settings the default portrait page.
TEST_F(LabelPrintProgramTest, TheFormModePrintsOnTheOutputFormsPageSettings)
{
    struct Case {
        const char* what;
        bool stored;
        bool landscape;
    };
    // Both cases use the same form and differ only in whether its list entry carries page
    // settings, so a difference in the page's shape can only come from those settings.
    for (const Case& c : { Case { "none stored", false, false }, Case { "landscape stored", true, true } }) {
        SCOPED_TRACE(c.what);
        uint8_t stored[kPrintRecordSize] = {};
        {
            // The print record is built in a handle and copied into a plain buffer, so the handle
            // can be disposed of before AddForm sets up its own managers. In the case without
            // stored settings the buffer is not passed on.
            CreateMemoryMgr();
            Handle record = TbHandleNew(kPrintRecordSize);
            ASSERT_TRUE(TbPrintRecordReset(record));
            ASSERT_TRUE(TbPrintRecordSetPaper(record, 9, true));
            std::memcpy(stored, *record, kPrintRecordSize);
            TbHandleDispose(record);
        }
        AddForm(c.stored ? stored : nullptr);
        // Each case prints to a file of its own, so the second cannot be judged by the page the
        // first one left behind.
        sPdf = (home.path() / (std::string(c.stored ? "stored" : "plain") + ".pdf")).string();
        testsupport::ChildOutcome out = RunInNewProcess(
            [] {
                ASSERT_TRUE(SaveRecords(2));
                TbPrintDestinationSet(2, sPdf);
                // No document is named and the third argument is false: this is the form mode,
                // which takes the table's output form and not the current label layout.
                const LabelCommandOutcome o = PrintLabels(1, true, false, "");
                testsupport::ChildReport("printed", o.printed);
            },
            ProgramLayers());
        EXPECT_TRUE(out.Bool("printed"));
        const std::string size = printtest::PdfInfo(sPdf)["Page size"];
        double w = 0, h = 0;
        // The size is text of the form "842 x 595 pts", of which the two numbers are read. Here w
        // > h means landscape; only the shape is compared, so the test does not depend on the
        // exact paper.
        ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &w, &h), 2) << size;
        EXPECT_EQ(w > h, c.landscape) << size;
    }
}

// What the editor reads is shipped: its form, its two lists and the standard sheets;
// a sheet chosen in the editor's form takes its grid, and Cancel keeps the layout.
TEST_F(LabelPrintProgramTest, TheShippedEditorTakesAStandardSheet)
{
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            testsupport::ChildReport("form", TbResourceGetByName("FO7Q"_os, PString("Labels_Editor").s) != nullptr);
            Str255 item = {};
            GetIndexedString(item, 1300, 1);
            // The indexed string comes back as a Pascal string: item[0] is the length and the
            // characters begin at item + 1. It is turned into a std::string before item is used
            // again for the next one.
            testsupport::ChildReport("captions", std::string(reinterpret_cast<const char*>(item + 1), item[0]));
            GetIndexedString(item, 1301, 1);
            testsupport::ChildReport("title", std::string(reinterpret_cast<const char*>(item + 1), item[0]));
            GetIndexedString(item, 91, 71);
            testsupport::ChildReport("open error", std::string(reinterpret_cast<const char*>(item + 1), item[0]));
            testsupport::ChildReport("sheet", TbResourceGet("Eti9"_os, 2) != nullptr);
            testsupport::ChildReport("patterns", TbResourceGet("PAT#"_os, 1300) != nullptr);
            // One layout goes through both editor runs, so the second run also shows that the
            // cancelled one left it usable.
            LabelLayout layout = *NewLabelLayout();
            // Choosing the sheet is an action that leaves the form open, so each action needs its
            // own step for the same form: first the choice of sheet 2, then Cancel.
            DialogScript().Push(DialogScriptStep::Form("Labels_Editor", { { "dd_StandardCode", "2" } }, "dd_StandardCode"));
            DialogScript().Push(DialogScriptStep::Form("Labels_Editor", {}, "bCancel"));
            LabelEditorResult cancelled = RunLabelEditor(1, layout);
            // Cancel must leave the caller's layout alone. The new layout has 7 rows and the
            // chosen sheet has 8, so rows still being 7 shows that the choice was dropped.
            testsupport::ChildReport("cancelled", !cancelled.accepted && layout.rows == 7);
            // The same choice again, now followed by the default look and the print button: the
            // run must report both that the editor was accepted and that printing was asked for,
            // and the layout must hold the sheet's grid.
            DialogScript().Push(DialogScriptStep::Form("Labels_Editor", { { "dd_StandardCode", "2" } }, "dd_StandardCode"));
            DialogScript().Push(DialogScriptStep::Form("Labels_Editor", {}, "b_DefaultLook"));
            DialogScript().Push(DialogScriptStep::Form("Labels_Editor", {}, "b_LabelsPrint2"));
            LabelEditorResult accepted = RunLabelEditor(1, layout);
            testsupport::ChildReport("accepted", accepted.accepted && accepted.print);
            testsupport::ChildReport("grid", std::to_string(layout.columns) + "x" + std::to_string(layout.rows) + " " +
                    std::to_string(layout.labelWidth) + "x" + std::to_string(layout.labelHeight));
            char look[64];
            // The first two bytes of each 8 byte pattern are enough to tell the patterns apart
            // here; the colours and the line thickness follow in the order the expected text lists
            // them.
            std::snprintf(look, sizeof look, "%02X%02X %02X%02X %d %d %d", layout.templ.framePattern[0],
                layout.templ.framePattern[1], layout.templ.fillPattern[0], layout.templ.fillPattern[1],
                layout.templ.foreColour, layout.templ.backColour, layout.templ.lineThickness);
            testsupport::ChildReport("look", std::string(look));
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("form"));
    EXPECT_EQ(out.Text("captions"), "Label height");
    EXPECT_EQ(out.Text("title"), "Labels for ^0");
    EXPECT_EQ(out.Text("open error"), "The label file cannot be opened.");
    EXPECT_TRUE(out.Bool("sheet"));
    EXPECT_TRUE(out.Bool("patterns"));
    EXPECT_TRUE(out.Bool("cancelled"));
    EXPECT_TRUE(out.Bool("accepted"));
    EXPECT_EQ(out.Text("grid"), "3x8 181x96");
    EXPECT_EQ(out.Text("look"), "FFFF 8800 271 256 1") << "the default look: patterns 1 and 20 of 'PAT#' 1300";
}

// The road of a user on the editor's first page: a click into the static text and two
// keys give it the focus and show the text in the field; Tab moves on and the text stays.
TEST_F(LabelPrintProgramTest, TextTypedIntoTheStaticTextOfTheFirstPageIsShownAndKept)
{
    // The record is saved in an earlier process, so the run under test finds it in the database as
    // a user's session would.
    testsupport::ChildOutcome first = RunInNewProcess([] { testsupport::ChildReport("saved", SaveRecords(1)); }, ProgramLayers());
    ASSERT_TRUE(first.Bool("saved"));
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // The phases are lambdas without captures, so what one phase finds out for a later one
            // is kept in statics. The second phase fills the field's rectangle and the window's
            // origin; ink reads them and must not be called before that.
            static TbRect field {};
            static TbPoint origin {};
            // The dark pixels inside the field on a screen.
            static auto ink = [](cairo_surface_t* screen) -> int64_t {
                if (!screen)
                    return -1;
                int64_t n = 0;
                // The three outermost pixels on each side are left out, so the field's frame is
                // not counted as text. The field's rectangle is relative to the window, hence the
                // origin is added to get a place on the screen.
                for (int y = field.top + 3; y < field.bottom - 3; ++y)
                    for (int x = field.left + 3; x < field.right - 3; ++x)
                        n += (testsupport::PixelAt(screen, origin.h + x, origin.v + y) & 0xFF) < 0x80 ? 1 : 0;
                return n;
            };
            settled::sPhases = {
                [] {
                    // Here the dialogs are really run and drawn on the headless screen instead of
                    // being answered from the script, so the following phases can click and type
                    // into the open editor.
                    RunFormDialogsOnHeadlessScreen(true);
                    testsupport::ChildReport("menu", menuclicks::ChooseMenuItem(1801, 2));
                },
                [] {
                    CLabelEditor* editor = CurrentLabelEditor();
                    TbWindow* w = editor ? TbWindowFromId(editor->GetWindow()) : nullptr;
                    testsupport::ChildReport("open", w != nullptr);
                    // Without a window there is nothing to click. The phase ends early, and the
                    // parent stops at its check of "open" with a clear message.
                    if (!w)
                        return;
                    testsupport::ChildReport("page", int64_t(editor->CurrentPage()));
                    field = editor->GetObjectRect("v_Static_Text");
                    // The point takes the vertical value first, so the window's top comes before
                    // its left.
                    origin = TbPoint { w->bounds.top, w->bounds.left };
                    // The click goes to the middle of the field and is queued before the keys,
                    // since the keys go to whichever object has the focus. The key-down events
                    // also carry the text they produce.
                    testsupport::InjectClick(origin.h + (field.left + field.right) / 2, origin.v + (field.top + field.bottom) / 2);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_w, "W");
                    testsupport::InjectKey(SDL_KEYUP, SDLK_w);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_m, "M");
                    testsupport::InjectKey(SDL_KEYUP, SDLK_m);
                },
                [] {
                    CLabelEditor* editor = CurrentLabelEditor();
                    if (!editor)
                        return;
                    testsupport::ChildReport("focus", editor->GetFocusObjectName());
                    // The newest settled screen shows the state after the typing, and the one
                    // before it the state when the editor had just opened. Comparing the two ties
                    // the dark pixels to the keys and not to something that was in the field
                    // already.
                    testsupport::ChildReport("before", ink(settled::sSettled[settled::sSettled.size() - 2]));
                    testsupport::ChildReport("after", ink(settled::sSettled.back()));
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_TAB, "\t");
                    testsupport::InjectKey(SDL_KEYUP, SDLK_TAB);
                },
                [] {
                    CLabelEditor* editor = CurrentLabelEditor();
                    if (!editor)
                        return;
                    // The focus has to have moved to another object while the field, now without
                    // the focus, still shows its text; the ink is therefore counted again on the
                    // screen after Tab.
                    testsupport::ChildReport("tabbed", editor->GetFocusObjectName());
                    testsupport::ChildReport("kept", ink(settled::sSettled.back()));
                    TbRect cancel = editor->GetObjectRect("bCancel");
                    TbWindow* w = TbWindowFromId(editor->GetWindow());
                    testsupport::InjectClick(w->bounds.left + (cancel.left + cancel.right) / 2,
                        w->bounds.top + (cancel.top + cancel.bottom) / 2);
                },
                [] {
                    testsupport::ChildReport("closed", CurrentLabelEditor() == nullptr);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignUserModeCommand);
            settled::End();
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("menu"));
    ASSERT_TRUE(out.Bool("open")) << "Special > Labels... opens the editor";
    EXPECT_EQ(out.Int("page"), 1);
    EXPECT_EQ(out.Text("focus"), "v_Static_Text") << "the click gives the text the focus";
    EXPECT_EQ(out.Int("before"), 0) << "the field is empty before the keys";
    EXPECT_GT(out.Int("after"), 10) << "the typed text is drawn in the field";
    EXPECT_NE(out.Text("tabbed"), "v_Static_Text") << "Tab moves the focus on";
    // An empty name would also differ from "v_Static_Text", so this second check makes sure that
    // some object did get the focus.
    EXPECT_NE(out.Text("tabbed"), "");
    EXPECT_GT(out.Int("kept"), 10) << "the text stays in the field after Tab";
    EXPECT_TRUE(out.Bool("closed")) << "Cancel ends the editor";
}

// A field line of a picture field draws the record's picture from the element's
// corner at its own size, cut to the element.
TEST_F(LabelPrintProgramTest, APictureFieldIsDrawnInItsElementAndCutToIt)
{
    sPdf = (home.path() / "picture.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRecords(1));
            // The picture is a plain 60 by 60 square of one green and thus larger than the 40 by
            // 40 element it is printed in; otherwise nothing would have to be cut.
            picttest::Pict p(60, 60);
            const std::vector<uint32_t> pixels(3600, 0x00C000);
            p.DirectBits(60, 60, pixels.data());
            const std::vector<uint8_t> bytes = picttest::HostForm(p.End());
            // SaveRecords cannot fill the picture field, so the saved record is loaded again,
            // given its picture and saved a second time. It is unloaded before printing.
            ASSERT_TRUE(GotoRecord(SelectedRecordNumber(0, 1), 1));
            LanguageValueRecord picture;
            picture.type = kLvPicture;
            // A picture value carries its bytes in a handle together with their size, and both
            // must be set before the value is assigned.
            Handle h = TbHandleNew(int32_t(bytes.size()));
            std::memcpy(*h, bytes.data(), bytes.size());
            picture.Set<int32_t>(kLvDataSize, int32_t(bytes.size()));
            picture.SetHandle(kLvDataHandle, h);
            const int16_t e = AssignFieldOperand(FieldOperand { 1, 4 }, picture);
            // The value is cleared before the result is checked, because a failed ASSERT leaves
            // the function at once and would skip it.
            ClearValue(picture);
            ASSERT_EQ(0, e);
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
            TbPrintDestinationSet(2, sPdf);
            auto layout = std::make_unique<LabelLayout>(Sheet(2, 4));
            LabelElement photo = FieldLine(*layout, { { 1, 4 } });
            // The element covers 10 to 50 in both directions from the label's corner. The picture
            // is drawn from the same corner at its own size and would reach 70 if it were not cut.
            photo.rect = TbRect { int16_t(layout->labelOrigin.top + 10), int16_t(layout->labelOrigin.left + 10),
                int16_t(layout->labelOrigin.top + 50), int16_t(layout->labelOrigin.left + 50) };
            layout->elements.push_back(photo);
            SetCurrentLabelLayout(std::move(layout));
            testsupport::ChildReport("labels", int64_t(PrintLabels(1, true).labels));
        },
        ProgramLayers());
    ASSERT_EQ(out.Int("labels"), 1);
    // At 72 dots per inch one pixel is one point, so the element's coordinates can be used
    // directly as pixel positions on the first label.
    const printtest::Raster r = printtest::PdfPageRaster(sPdf, 1, 72, home.path());
    // The picture's green has 0xC0 (192) in the middle byte and 0 in the others. The limits of 150
    // and 80 leave room for small changes of colour in rendering and still refuse white paper,
    // where all three are 255.
    auto green = [&](int x, int y) {
        const uint32_t p = r.At(x, y);
        return (p >> 8 & 0xFF) > 150 && (p >> 16 & 0xFF) < 80 && (p & 0xFF) < 80;
    };
    EXPECT_TRUE(green(12, 12));
    EXPECT_TRUE(green(47, 47));
    // Both 55 and 30 lie within 10 to 70, where the uncut picture would be, but 55 is past the
    // element's edge at 50. White here shows the cut and not merely the end of the picture.
    EXPECT_FALSE(green(55, 30)) << "right of the element: cut";
    EXPECT_FALSE(green(30, 55)) << "below the element: cut";
    EXPECT_FALSE(green(5, 5)) << "before the element's corner";
}

} // namespace

namespace {

// The label document's name, or its folder, for the tests below; like sPdf it is set before the
// child starts, because the child's lambda captures nothing.
std::string sName;

// The number of scripted dialog steps not used so far; 0 means that every dialog the test prepared
// was asked for.
int64_t DialogsLeft() { return int64_t(DialogScript().Pending()); }

} // namespace

// The label command with a document named: the file found with ".9LB" added prints
// every record with no dialog, and OK follows the printing loop.
TEST_F(LabelPrintProgramTest, TheCommandReadsANamedDocumentAndPrintsWithoutADialog)
{
    sPdf = (home.path() / "named.pdf").string();
    sName = (home.path() / "Named").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRecords(3));
            LabelLayout l = Sheet(2, 7);
            l.labelsPerRecord = 2;
            l.elements.push_back(FieldLine(l, { { 1, 1 } }));
            // The file is written with the extension but named to the command without it, so the
            // document is found only if the command adds ".9LB" itself.
            ASSERT_EQ(WriteLabelFileToPath(sName + ".9LB", l), 0);
            TbPrintDestinationSet(2, sPdf);
            // No dialog step is pushed before this call: the named document has to be enough to
            // print.
            const LabelCommandOutcome o = PrintLabels(1, false, true, sName);
            testsupport::ChildReport("printed", o.printed);
            testsupport::ChildReport("editor", o.editorShown);
            testsupport::ChildReport("labels", int64_t(o.labels));
            // Two labels per record is set in the file's layout alone, so reading it from the
            // current layout shows that the file was loaded and made current. It also gives the
            // count: 3 records make 6 labels.
            testsupport::ChildReport("copies", int64_t(CurrentLabelLayout(false)->labelsPerRecord));
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("printed"));
    EXPECT_FALSE(out.Bool("editor"));
    EXPECT_EQ(out.Int("copies"), 2) << "the file's layout became the current one";
    EXPECT_EQ(out.Int("labels"), 6) << "two labels a record";
    const std::string text = printtest::PdfPageText(sPdf, 1);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(text.find(Name(i)), std::string::npos) << text;
}

// The language's PRINT LABEL as a method types it: the table, the document named and
// the star print every record with no dialog, and OK is 1.
TEST_F(LabelPrintProgramTest, PrintLabelInAMethodPrintsTheNamedDocument)
{
    sPdf = (home.path() / "typed.pdf").string();
    sName = (home.path() / "Typed").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRecords(3));
            LabelLayout l = Sheet(2, 7);
            l.elements.push_back(FieldLine(l, { { 1, 1 } }));
            ASSERT_EQ(WriteLabelFileToPath(sName + ".9LB", l), 0);
            TbPrintDestinationSet(2, sPdf);
            // The two lines run as one method. OK is copied into vOK directly after the command,
            // so that the test can read it as an ordinary variable afterwards.
            testsupport::ChildReport("stop", int64_t(typedmethods::RunTypedLines(
                                                 { "PRINT LABEL([T];\"" + sName + "\";*)", "vOK := OK" })));
            testsupport::ChildReport("ok", int64_t(typedmethods::VariableNumber("vOK")));
            testsupport::ChildReport("dialogs", DialogsLeft());
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("stop"), 0);
    EXPECT_EQ(out.Int("ok"), 1);
    const std::string text = printtest::PdfPageText(sPdf, 1);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(text.find(Name(i)), std::string::npos) << text;
}

// What keeps the command from printing: each case prints no label and leaves OK 0.
TEST_F(LabelPrintProgramTest, TheCommandStopsOnBadSettingsAndCancelledDialogs)
{
    // In this test the name is the folder, and each case adds its own document name to it.
    sName = home.path().string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRecords(2));
            TbPrintDestinationSet(2, sName + "/never.pdf");
            struct Case {
                const char* what;
                std::string name;
                // The content decides whether a file exists at all: the missing case has none, the
                // damaged case gets 100 equal bytes, which do not form a label document.
                std::vector<uint8_t> file; // written to name + ".9LB" when not empty
                int16_t rows;
            };
            const std::vector<Case> cases = {
                { "missing", sName + "/Missing", {}, 7 },
                { "damaged", sName + "/Damaged", std::vector<uint8_t>(100, 0x5A), 7 },
                { "editor cancelled", ":::", {}, 7 },
            };
            for (const Case& c : cases) {
                // Each case starts with a fresh layout that could be printed, so what stops the
                // command is the document or the dialog and not settings left by the case before.
                auto layout = std::make_unique<LabelLayout>(Sheet(2, 7));
                layout->rows = c.rows;
                SetCurrentLabelLayout(std::move(layout));
                if (!c.file.empty()) {
                    FILE* f = std::fopen((c.name + ".9LB").c_str(), "wb");
                    ASSERT_NE(f, nullptr);
                    std::fwrite(c.file.data(), 1, c.file.size(), f);
                    std::fclose(f);
                }
                // The counter runs on through the process, so its value is noted before the
                // command and the difference is reported for the case.
                const uint32_t beeps = TbBeepCount();
                // Each case prepares exactly the dialog it should lead to: the name ":::" brings
                // up the editor, which is cancelled, and the missing file an alert. The damaged
                // file gets no step, because it is answered with a beep.
                if (c.name == ":::") {
                    DialogScript().Push(DialogScriptStep::Form("Labels_Editor", {}, "bCancel"));
                } else if (c.file.empty()) {
                    DialogScript().Push(DialogScriptStep::Form("ErrorAction", {}, "bOK"));
                }
                const LabelCommandOutcome o = PrintLabels(1, false, true, c.name);
                const std::string w = c.what;
                testsupport::ChildReport(w + " printed", o.printed);
                testsupport::ChildReport(w + " labels", int64_t(o.labels));
                testsupport::ChildReport(w + " error", int64_t(o.error));
                testsupport::ChildReport(w + " beeps", int64_t(TbBeepCount() - beeps));
                testsupport::ChildReport(w + " pending", DialogsLeft());
                // A step that was not used is dropped here, after it has been counted, so it
                // cannot answer a dialog of the next case.
                DialogScript().Reset();
            }
            // A grid with no place for a label is refused before any dialog.
            for (const char* what : { "rows", "columns", "height" }) {
                LabelLayout l = Sheet(2, 7);
                (what[0] == 'r' ? l.rows : what[0] == 'c' ? l.columns : l.labelHeight) = 0;
                // The layout is passed directly here, so the check of the grid is tested without a
                // document or the editor in between. No dialog is scripted, as the refusal must
                // come first.
                const LabelPrintOutcome o = PrintLabelsWith(l, 1, LabelDialogs::PrintJob);
                testsupport::ChildReport(std::string("no ") + what, int64_t(o.error));
                testsupport::ChildReport(std::string("no ") + what + " labels", int64_t(o.labels));
            }
        },
        ProgramLayers());
    for (const char* what : { "missing", "damaged", "editor cancelled" }) {
        const std::string w = what;
        EXPECT_FALSE(out.Bool(w + " printed")) << w;
        EXPECT_EQ(out.Int(w + " labels"), 0) << w;
        EXPECT_EQ(out.Int(w + " pending"), 0) << w << ": the dialogs of the case were all asked";
    }
    EXPECT_EQ(out.Int("missing error"), fnfErr) << "a file that is not there is told";
    EXPECT_EQ(out.Int("missing beeps"), 0);
    EXPECT_EQ(out.Int("damaged beeps"), 1) << "a file the label document cannot read beeps";
    for (const char* what : { "no rows", "no columns", "no height" }) {
        EXPECT_EQ(out.Int(what), kLabelSettingsError) << what;
        EXPECT_EQ(out.Int(std::string(what) + " labels"), 0) << what;
    }
    // All the cases share this destination, so one check after the child covers them: a document
    // begun by any of them would have left the file.
    EXPECT_FALSE(std::filesystem::exists(sName + "/never.pdf")) << "no case began a document";
}

// The output form as labels (no document named): its detail band is each label, and an
// empty selection asks nothing.
TEST_F(LabelPrintProgramTest, WithoutADocumentTheOutputFormPrintsAsLabels)
{
    AddForm();
    sPdf = (home.path() / "bare.pdf").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            // The first call comes before any record is saved, so the selection is empty. It
            // allows dialogs but has none scripted, and it must return unprinted without asking.
            TbPrintDestinationSet(2, sPdf);
            const LabelCommandOutcome none = PrintLabels(1, false, false, "");
            testsupport::ChildReport("empty printed", none.printed);
            ASSERT_TRUE(SaveRecords(3));
            // The same form mode with three records selected: each gives one label, drawn from the
            // form that AddForm stored.
            const LabelCommandOutcome o = PrintLabels(1, true, false, "");
            testsupport::ChildReport("printed", o.printed);
            testsupport::ChildReport("labels", int64_t(o.labels));
        },
        ProgramLayers());
    EXPECT_FALSE(out.Bool("empty printed"));
    EXPECT_TRUE(out.Bool("printed"));
    EXPECT_EQ(out.Int("labels"), 3);
    const std::string text = printtest::PdfPageText(sPdf, 1);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(text.find(Name(i)), std::string::npos) << text;
}

// A print error (a document that cannot be made) is told once and ends the run.
TEST_F(LabelPrintProgramTest, APrintErrorIsToldOnceAndStopsTheLabels)
{
    // The folder is not made, so the PDF cannot be created there and the print job runs into an
    // error.
    sPdf = (home.path() / "no-such-folder" / "x.pdf").string();
    sName = (home.path() / "Small.9LB").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            ASSERT_TRUE(SaveRecords(20));
            // Two labels fill a page and 20 records would need ten pages. An error that did not
            // end the run would therefore be met again on later pages, and the label count would
            // go beyond the first page's 2.
            LabelLayout l = Sheet(1, 2);
            l.elements.push_back(FieldLine(l, { { 1, 1 } }));
            ASSERT_EQ(WriteLabelFileToPath(sName, l), 0);
            TbPrintDestinationSet(2, sPdf);
            // Two alerts are scripted although one is expected. The step left over shows that the
            // error was told once; with a single step, a second alert could not be told from none
            // by the count of pending steps.
            DialogScript().Push(DialogScriptStep::Form("ErrorAction", {}, "bOK"));
            DialogScript().Push(DialogScriptStep::Form("ErrorAction", {}, "bOK"));
            // The name already ends in ".9LB" here, so the command gets the file's full name and
            // opens it as it stands.
            const LabelCommandOutcome o = PrintLabels(1, true, true, sName);
            testsupport::ChildReport("printed", o.printed);
            testsupport::ChildReport("error", int64_t(o.error));
            testsupport::ChildReport("labels", int64_t(o.labels));
            testsupport::ChildReport("pending", DialogsLeft());
        },
        ProgramLayers());
    EXPECT_FALSE(out.Bool("printed"));
    EXPECT_NE(out.Int("error"), 0);
    EXPECT_LE(out.Int("labels"), 2) << "no label after the page that failed";
    EXPECT_EQ(out.Int("pending"), 1) << "one alert of the two scripted";
}
