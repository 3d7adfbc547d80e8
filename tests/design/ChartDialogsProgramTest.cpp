// The chart's dialogs in the started program: the forms compiled from
// resources/Chart.forms.txt into Res7Q.RSR open through the host's dialog calls, the
// user clicks on the headless screen, and the chart attribute changes.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "forms/entry/DialogApi.h"
#include "forms/entry/DialogArrays.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/DialogContext.h"
#include "forms/runtime/VFormWindow.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartEditions.h"
#include "plugins/chart/ChartFiles.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/Chart3D.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartMenus.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartPrinting.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/XYChart.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Print.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Runs the chart plug-in's dialogs on their real forms and checks what a user's clicks and keys
// leave behind. Each test builds the structure, then does its work in a new process. Values come
// back to the parent by name through ChildReport and are compared there, outside the child. Inside
// the child the tests that answer a dialog install a window maker, which queues the whole script
// of clicks as the form's window is made; the dialog call then consumes that queue and returns.
// gMouse and the static script pointer therefore have to be set before the dialog is opened.
class ChartDialogsProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the headless switch is turned on, and TearDown undoes
        // the two in the opposite order.
        DatabaseRunFixture::SetUp();
        RunFormDialogsOnHeadlessScreen(true);
    }
    void TearDown() override
    {
        // Switched off while the base fixture is still standing, so the setting does not carry
        // over into a test that runs later in the same program.
        RunFormDialogsOnHeadlessScreen(false);
        DatabaseRunFixture::TearDown();
    }
};

// The chart's entry takes its arguments as pointers to raw values, so each argument is kept as a
// small byte buffer in the machine's own byte order. I32 and Record do the same for the other
// sizes, which lets one vector hold arguments of mixed types.
std::vector<uint8_t> I16(int16_t v)
{
    std::vector<uint8_t> b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
}
std::vector<uint8_t> I32(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}
// A bitwise copy of the record: whatever data the record refers to is shared with the copy, not
// duplicated. The source value must stay uncleared until the command has run, and it is the
// source, not this copy, that gets cleared.
std::vector<uint8_t> Record(const LanguageValueRecord& v)
{
    std::vector<uint8_t> b(kLanguageRecordSize);
    std::memcpy(b.data(), static_cast<const void*>(&v), kLanguageRecordSize);
    return b;
}

// A command through the chart's entry; its 32-bit result.
int32_t RunCommand(int32_t* cell, int32_t command, std::vector<std::vector<uint8_t>>& args)
{
    // The pointers lead straight into the buffers of args, so args must neither be resized nor
    // destroyed before ChartPluginMain returns. It is taken by non-const reference because the
    // entry receives writable pointers.
    std::vector<void*> pointers;
    for (auto& a : args)
        pointers.push_back(a.data());
    // The list ends with a null pointer. With no arguments, as for command 10, the entry gets a
    // list holding just that null.
    pointers.push_back(nullptr);
    // The buffer has room for a whole language record, although just its first four bytes are read
    // below. It starts zeroed, so a command that writes no result reads as 0.
    uint8_t result[kLanguageRecordSize] = {};
    ChartPluginMain(command, pointers.data(), cell, result);
    int32_t r = 0;
    std::memcpy(&r, result, 4);
    return r;
}

// A document with one selected chart of the type, made by the arrays command.
Handle MakeSelectedChart(int32_t* cell, int32_t* document, int16_t type)
{
    std::vector<std::vector<uint8_t>> none;
    *document = RunCommand(cell, 10, none);
    // Command 10 answers a 32-bit document number, which this turns into the document itself. The
    // number has already been stored in the caller's variable, so a null return from this function
    // does not mean that it was left untouched.
    ChartDocument* doc = ChartDocumentOf(*document);
    if (doc == nullptr)
        return nullptr;
    LanguageValueRecord cats = MakeUndefined(), names = MakeUndefined(), values = MakeUndefined();
    // Three categories and two series names need 3 x 2 = 6 values, so the three sizes have to be
    // changed together.
    DeclareArray(cats, kLvText, 3, true, 0, true);
    DeclareArray(names, kLvText, 2, true, 0, true);
    DeclareArray(values, kLvReal, 6, true, 0, true);
    const char* c[] = { "Jan", "Feb", "Mar" };
    const char* n[] = { "North", "South" };
    for (int32_t i = 1; i <= 3; ++i) {
        // Each text is a value of its own that is cleared once it has been put into the array,
        // here and in the loop for the names. The length passed, 3 here and 5 below, fits each of
        // the strings in its list.
        LanguageValueRecord t = MakeText(c[i - 1], 3);
        SetArrayElementAt(cats, i, 0, t);
        ClearValue(t);
    }
    for (int32_t i = 1; i <= 2; ++i) {
        LanguageValueRecord t = MakeText(n[i - 1], 5);
        SetArrayElementAt(names, i, 0, t);
        ClearValue(t);
    }
    // The values run 10, 20, 30 and so on up to 60 in one flat array. The distinct numbers let a
    // test tell which element it has read: element 2 is the 20 that the number format test expects
    // in its data label.
    for (int32_t i = 1; i <= 6; ++i) {
        LanguageValueRecord v = MakeReal(double(i * 10));
        SetArrayElementAt(values, i, 0, v);
    }
    std::vector<std::vector<uint8_t>> args { I32(*document), I16(type), I16(3), Record(cats), Record(names),
                                             Record(values) };
    // Command 27 reads the arguments in the order of the vector above: document, type, a 16-bit 3,
    // categories, names, values. Its result is the number of the new chart, not a handle.
    const int32_t id = RunCommand(cell, 27, args);
    // The arrays are cleared after the command, not before, because the argument buffers hold
    // bitwise copies of these same records.
    ClearValue(cats);
    ClearValue(names);
    ClearValue(values);
    Handle object = nullptr;
    // A nonzero answer means that the number names no chart. This also catches a command that
    // failed and left its result at 0 or some other unusable number.
    if (ChartResolveObjectRef(*doc, kChartObjChart, id, &object) != 0)
        return nullptr;
    // The dialogs are handed the document and no chart, so the selection is what points them at
    // this one. The selection is rebuilt after the object has been marked, in that order.
    ChartSelectObject(*doc, object, true);
    ChartRebuildSelection(*doc);
    return object;
}

// The document's objects drawn into a new 32-bit world, as 0xRRGGBB pixels.
std::vector<uint32_t> Drawn(ChartDocument& doc)
{
    // If the offscreen world cannot be made the vector stays empty. A comparison loop over it then
    // counts nothing, and the check that more than 1000 pixels are inked fails instead of passing
    // by accident.
    std::vector<uint32_t> pixels;
    TbPort* world = nullptr;
    // The rectangle is given as top, left, bottom, right: 500 rows of 600 pixels, the same limits
    // as in the loops below. The two places must stay in step, or the loops read outside the
    // surface.
    if (TbOffscreenNew(&world, 32, TbRect { 0, 0, 500, 600 }, 0) != noErr)
        return pixels;
    {
        // The inner scope ends the PortSetter before the world is read and disposed, so drawing is
        // no longer directed at the world when it goes away.
        PortSetter into(world);
        ChartDrawObjectList(doc, ChartHandleOf(doc.objects));
    }
    const TbBitMap bits = TbPortSurfaceBits(*world);
    for (int v = 0; v < 500; ++v)
        for (int h = 0; h < 600; ++h) {
            uint32_t p;
            // Rows are found by rowBytes and not by 4 x 600 = 2400, since a row may be padded. The
            // four bytes are copied out, which avoids any assumption about alignment.
            std::memcpy(&p, bits.baseAddr + v * bits.rowBytes + 4 * h, 4);
            // The top byte is dropped, so that it cannot make two equal colours differ. White
            // comes out as 0xFFFFFF whatever that byte holds, which is the value the ink counts
            // compare with.
            pixels.push_back(p & 0xFFFFFF);
        }
    TbOffscreenDispose(world);
    return pixels;
}

// The window makers are lambdas without captures, so they reach the mouse through this global. It
// does not own anything: it points at a ScriptedMouse that is a local of the test's child process,
// and it is set before a dialog can open.
formtest::ScriptedMouse* gMouse = nullptr;

// The user's act on a form: a click on the named object, or, for "=" and characters,
// those characters typed.
void ClickObject(DialogHandle dialog, TbWindow* w, const char* name)
{
    // The "=" is a marker and is not typed itself. The characters go to whatever has the focus,
    // which is why the scripts click an entry before they type into it, as in "vHoriz" followed by
    // "=45" and a tab.
    if (name[0] == '=') {
        // Tab and backspace are sent with their key codes, 0x30 and 0x33, besides their
        // characters; the other characters go with key code 0. The texts typed in the scripts end
        // in a tab, so that the entry is left before the next click, which is mostly the one on
        // the accept button.
        for (const char* c = name + 1; *c != 0; ++c)
            gMouse->Key(uint8_t(*c), 0, *c == '\t' ? uint8_t(0x30) : *c == '\b' ? uint8_t(0x33) : uint8_t(0));
        return;
    }
    TbRect r {};
    GetDialogObjectRect(dialog, name, &r);
    // The object's rectangle is relative to the window, so the window's position on the screen is
    // added. With a window at left 100 and an object from 20 to 80 the click falls at 100 + 50 =
    // 150, the middle of the object.
    gMouse->Click(int16_t(w->bounds.left + (r.left + r.right) / 2), int16_t(w->bounds.top + (r.top + r.bottom) / 2));
}

// Every chart form opens by name through calls 200 and 201, and holds every object
// the chart reads or sets by name.
TEST_F(ChartDialogsProgramTest, EveryChartFormOpensAndHoldsTheObjectsTheChartNames)
{
    MakeStructure();
    // Each row pairs a form's name with the names of objects it must hold. The spelling is passed
    // on exactly as it stands, including the odd ones: the accept button is vOk on ct_SaveChanges
    // and vOK elsewhere, and one form's name begins with CT in capitals.
    const struct {
        const char* form;
        std::vector<std::string> objects;
    } forms[] = {
        { "ct_ChartType",
          { "type1", "type2", "type3", "type4", "type5", "type6", "type7", "vPict1", "vPict7", "vName1", "vName7",
            "vOK", "vCancel" } },
        { "ct_Legend",
          { "vrb0", "vrb1", "vrb2", "vrb3", "vrb4", "vrb5", "vrb6", "vrb7", "vrb8", "vDisplay", "vOrder", "vKey",
            "vList", "vTitle", "vChange", "vOK", "vCancel" } },
        { "ct_GridLines", { "vTitle", "vMajor", "vMinor", "vOK", "vCancel" } },
        { "ct_Depth", { "vHoriz", "vVert", "us1", "vOK", "vCancel" } },
        { "ct_FontSize", { "vSize", "vOK", "vCancel" } },
        { "ct_LineWidth", { "vWidth", "vOK", "vCancel" } },
        { "ct_RoundCorners", { "vRound", "us1", "vOK", "vCancel" } },
        { "ct_AlignObjects", { "h1", "h2", "h3", "v1", "v2", "v3", "us1", "vOK", "vCancel" } },
        { "ct_Preferences",
          { "vWidth", "vHeight", "us1", "vPrintV", "vPrintH", "vAlert", "vList", "vOK", "vCancel" } },
        { "ct_ChooseField", { "vListTables", "vListFields", "vOK", "vCancel" } },
        { "ct_FieldFormat", { "vList", "vFormat", "vOK", "vCancel" } },
        { "ct_Values", { "vPosition", "vDisplay", "vOrient", "vFormat", "vName", "vOK", "vCancel" } },
        { "ct_2DAxisCategory",
          { "vTitle", "vFreq", "vChFreq", "vMarks", "vPosition", "vOrientation", "vFormat", "vMessage", "vReverse",
            "vCross", "vOK", "vCancel" } },
        { "ct_2DAxisValues",
          { "vTitle", "vLiMajor", "vLiMinor", "vLiPos", "vLiOrient", "vLiFormat", "vMessage", "vCross", "vEdMin",
            "vEdMax", "vEdMinor", "vEdMajor", "vLiMajU", "vLiMinU", "vReverse", "vLog", "vChMin", "vChMax",
            "vChMajor", "vChMinor", "vOK", "vCancel" } },
        { "ct_3DColumnOptions",
          { "CatGap", "CatWidth", "vCatVal", "SerGap", "SerWidth", "vSerVal", "vTops", "vOK", "vCancel" } },
        { "ct_3DLineOptions", { "vSerGap", "vSerWidth", "vSerVal", "vOK", "vCancel" } },
        { "ct_3DAreaOptions", { "vSerGap", "vSerWidth", "vSerVal", "vOK", "vCancel" } },
        { "ct_3DSurfaceOptions", { "vTops", "vOK", "vCancel" } },
        { "ct_3DTriangleOptions", { "vSerGap", "vSerWidth", "vSerVal", "vFlip", "vPlot", "vOK", "vCancel" } },
        { "ct_3DSpikeOptions", { "vOval", "vSquare", "vOK", "vCancel" } },
        { "CT_XYOptions",
          { "pRB1", "pRB2", "pRB3", "pRB4", "lRB1", "lRB2", "lRB3", "vShowLine", "vOK", "vCancel" } },
        { "ct_GraphCreation",
          { "typeA", "typeL", "vPict1", "vPict12", "stylA", "stylH", "vClip", "vListTitle", "vListT", "vListF",
            "vGCat", "vGSer", "vXAxis", "vYAxis", "vZAxis", "vListYAxis", "vXAxisLst", "vYAxisLst", "vDelList",
            "vDelListX", "vDelListY", "vFormula", "vFormulaX", "vFormulaY", "vMessage", "vOK", "vCancel" } },
        { "ct_Titles", { "vTitle", "vName", "vPos", "vOrient", "vOK", "vCancel" } },
        { "ct_3DView", { "vHoriz", "vVert", "rulh", "rulv", "us1", "vOK", "vCancel" } },
        { "ct_Tips",
          { "vMode", "vInTB", "vCat", "vSer", "vVal", "vDisplay", "vFormat", "vName", "vOK", "vCancel" } },
        { "ct_TipsXY",
          { "vMode", "vInTB", "vCat", "vSer", "vVal", "vDisplay", "vFormat", "vName", "vXFormat", "vXName", "vOK",
            "vCancel" } },
        { "ct_3DAxisCatSeries",
          { "vTitle", "vFreq", "vChFreq", "vPosition", "vOrient", "vFormat", "vName", "vOK", "vCancel" } },
        { "ct_3DAxisValues",
          { "vTitle", "vLiPos", "vLiOrient", "vLiFormat", "vEdLabels", "vEdMin", "vEdMax", "vEdMinor", "vEdMajor",
            "vLiMajor", "vLiMinor", "vLog", "vChMin", "vChMax", "vChMajor", "vChMinor", "vOK", "vCancel" } },
        { "ct_SaveChanges", { "vMessage", "vOk", "vCancel", "vDiscard" } },
        { "ct_MergeSelection", { "vList", "vMessage", "vOK", "vSearch", "vSort", "vCancel" } },
        { "ct_HLChoose", { "vTitle", "vList", "vOK", "vCancel" } },
        { "ct_HLPublish", { "vName", "vOK", "vCancel" } },
        { "ct_PrintProgress", { "vMessage" } },
        { "ct_About", { "vOK" } },
        { "ct_ColumnOptions", { "vStack", "vProp", "vHoriz", "vOver", "vGap", "vOK", "vCancel" } },
        { "ct_PictureChartOptions",
          { "vStack", "vProp", "vHoriz", "vOver", "vGap", "vLiAlign", "vLiHoriz", "vLiVert", "vOK", "vCancel" } },
        { "ct_LineChartOptions", { "vRb1", "vRb2", "vRb3", "vStack", "vHoriz", "vOK", "vCancel" } },
        { "ct_AreaChartOptions", { "vStack", "vProp", "vHoriz", "vOK", "vCancel" } },
        { "ct_PieOptions", { "vAngle", "vOK", "vCancel" } },
        { "ct_AutoSaveError", { "vPict", "vData", "vFile", "vOK", "vCancel" } },
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        // A fresh process for each form keeps contexts and windows of one form away from the next,
        // and a form that brings its process down spoils just its own outcome.
        testsupport::ChildOutcome run = RunInNewProcess(
            [&] {
                // Looking up the resource by itself separates two failures: a form that was not
                // compiled into the file, and one that is there but does not open.
                testsupport::ChildReport("shipped", TbResourceGetByName("FO7Q"_os, PString(f.form).s) != nullptr);
                PluginParamBlock b;
                // A dialog needs a context first. The call leaves the context's number in the
                // block's first argument, where it has to be picked up before the block is cleared
                // for the next call.
                GatewayDispatch(kApiNewDialogContext, b);
                const uint32_t ctx = b.Get<uint32_t>(kPbArg1);
                // The block is cleared between the calls. Anything found in kPbArg1 after the open
                // call has therefore been put there by that call and is not the context number
                // left from before.
                b = PluginParamBlock {};
                // The form's name goes in as a C string, unlike the resource lookup above, which
                // takes a length-prefixed one. The context travels in the fourth argument here,
                // while the dispose call below expects it in the first.
                std::strcpy(reinterpret_cast<char*>(b.bytes + kPbText), f.form);
                b.Set<uint32_t>(kPbArg4, ctx);
                b.SetInt16(kPbWord, 1);
                GatewayDispatch(kApiOpenDialog, b);
                DialogHandle dialog = DialogOfContextId(b.Get<uint32_t>(kPbArg1));
                testsupport::ChildReport("opened", dialog != nullptr);
                // Without a dialog there are no objects to ask for. The parent sees "opened" as
                // false and stops at its ASSERT before it reads the list of names.
                if (dialog == nullptr)
                    return;
                std::string missing;
                for (const std::string& name : f.objects) {
                    // The rectangle starts empty, so a name that the form does not hold leaves it
                    // empty.
                    TbRect r {};
                    GetDialogObjectRect(dialog, name.c_str(), &r);
                    // An object of no width or no height counts as absent too, as the user could
                    // not click it. The names are gathered into one string, so that a failure
                    // shows the whole list at once and not just the first name.
                    if (r.right <= r.left || r.bottom <= r.top)
                        missing += name + " ";
                }
                testsupport::ChildReport("missing", missing);
                PluginParamBlock d;
                d.Set<uint32_t>(kPbArg1, ctx);
                GatewayDispatch(kApiDisposeDialog, d);
            },
            ProgramLayers());
        EXPECT_TRUE(run.Bool("shipped")) << "compiled into the program's resource file";
        // This is an ASSERT because the list of absent names exists only for a form that opened.
        // It leaves the test function, so the forms further down the table are not tried after
        // such a failure.
        ASSERT_TRUE(run.Bool("opened"));
        EXPECT_EQ("", run.Text("missing"));
    }
}

// The format list through the program's own host: 229 with the append index adds
// each entry, and the list holds the header and the 29 formats.
TEST_F(ChartDialogsProgramTest, TheFormatListIsFilledThroughTheHostsArrayCalls)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // No dispatcher of the test's own is installed, so the chart's host calls reach the
            // real program. The same line opens the child of each later test.
            ChartSetHostDispatcher(nullptr);
            // The cell carries the plug-in's state between calls. It starts at 0, is filled by
            // kChartInitialise, and the same variable has to be passed to each command and finally
            // to kChartRelease.
            int32_t cell = 0;
            if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                return;
            {
                // The inner scope destroys the dialog object before the plug-in is released below;
                // in the opposite order it would outlive the state it was opened with.
                ChartFormDialog d;
                testsupport::ChildReport("context", d.Begin());
                // Formats are length-prefixed: the octal \010 is 8, the number of characters in
                // ###0.00%.
                const uint8_t stored[] = "\010###0.00%";
                // One call does three things that are checked separately below: it fills the list,
                // selects the entry equal to the stored format, which is number 13, and puts the
                // format's text into the message entry.
                ChartPresetFormatList(d, "vLiFormat", "vMessage", stored);
                testsupport::ChildReport("size", int64_t(ChartHostGetArraySize(d.Context(), "vLiFormat")));
                uint8_t t[256] = {};
                ChartHostGetArrayItemText(d.Context(), "vLiFormat", 13, t);
                testsupport::ChildReport("entry13", std::string(reinterpret_cast<char*>(t + 1), t[0]));
                // Index 2 lies within the 30 entries, so the text takes the place of what was
                // there. The size is read again afterwards to show that nothing was appended.
                ChartHostSetArrayItemText(d.Context(), "vLiFormat", 2, reinterpret_cast<const uint8_t*>("\001x"));
                testsupport::ChildReport("replaced", int64_t(ChartHostGetArraySize(d.Context(), "vLiFormat")));
                testsupport::ChildReport("selected", int64_t(d.Long("vLiFormat")));
                d.Text("vMessage", t);
                testsupport::ChildReport("text", std::string(reinterpret_cast<char*>(t + 1), t[0]));
            }
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("context"));
    EXPECT_EQ(30, run.Int("size"));
    EXPECT_EQ("###0.00%", run.Text("entry13"));
    EXPECT_EQ(30, run.Int("replaced")) << "an index within the list replaces";
    EXPECT_EQ(13, run.Int("selected"));
    EXPECT_EQ("###0.00%", run.Text("text"));
}

// The user opens the chart type dialog on a column chart, clicks the pie's button
// and OK: the chart becomes a pie and is drawn as one. Cancelled, nothing changes.
TEST_F(ChartDialogsProgramTest, TheChartTypeDialogChangesTheChartAndTheChangeIsDrawn)
{
    MakeStructure();
    // Button numbers and chart type numbers are two different things. The button type2 is the
    // second on the form and gives chart type 6, the pie, while the chart starts as type 2, the
    // column chart. A cancelled dialog must therefore leave a 2 behind.
    const struct {
        const char* what;
        std::vector<const char*> clicks;
        int64_t type;
        bool redrawn;
    } cases[] = {
        { "accepted", { "type2", "vOK" }, 6, true },
        { "cancelled", { "type2", "vCancel" }, 2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own process, so the statics below start afresh and the second case
        // begins with an untouched column chart.
        testsupport::ChildOutcome run = RunInNewProcess(
            [&] {
                ChartSetHostDispatcher(nullptr);
                int32_t cell = 0;
                if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                    return;
                int32_t document = 0;
                Handle chart = MakeSelectedChart(&cell, &document, 2);
                testsupport::ChildReport("made", chart != nullptr);
                if (chart == nullptr)
                    return;
                ChartDocument& doc = *ChartDocumentOf(document);
                // The picture is taken before the dialog opens and with the same function as
                // afterwards, so that any differing pixel comes from the change of type.
                const std::vector<uint32_t> before = Drawn(doc);
                // Making the chart may already have marked the document as changed. The flag is
                // reset here, so that what is read after the dialog tells of the dialog alone.
                doc.changed = 0;

                formtest::ScriptedMouse mouse({});
                gMouse = &mouse;
                // The name, the counter and the script are static because the window maker
                // captures nothing. sClicks points into the table of cases, which lives as long as
                // the test does.
                static std::string sName;
                static int64_t sWindows = 0;
                static const std::vector<const char*>* sClicks;
                sClicks = &c.clicks;
                // The user's clicks wait in the queue once the form's window is there.
                SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                    ++sWindows;
                    // The standard maker does the real work; this one merely adds to it. Without a
                    // window there is no place to click, so the result is handed on as it is.
                    VFormWindow* window = MakeStandardDialogWindow(request);
                    TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                    if (w == nullptr)
                        return window;
                    uint8_t t[256] = {};
                    // The label is read while the form is being opened, before any click has been
                    // handled. It is therefore the same for the accepted and the cancelled case,
                    // and both expect "Pie".
                    GetDialogText(request.dialog, "vName2", t);
                    sName.assign(reinterpret_cast<const char*>(t + 1), t[0]);
                    for (const char* name : *sClicks)
                        ClickObject(request.dialog, w, name);
                    return window;
                });
                // The window maker runs inside this call: it queues the clicks, the dialog then
                // takes them one after the other, and the call returns once OK or Cancel has ended
                // the form.
                testsupport::ChildReport("error", int64_t(ChartChangeTypeByDialog(doc)));
                // The record is reached through the chart's handle after the dialog has ended, not
                // through a pointer kept from before it.
                testsupport::ChildReport("type", int64_t(ChartRecordBytes(ChartRecordOfObject(chart))[kCrType]));
                // The maker is taken off again, so that a window opened later in the child is not
                // fed this script.
                SetDialogWindowMaker(nullptr);
                testsupport::ChildReport("name", sName);
                testsupport::ChildReport("windows", sWindows);
                testsupport::ChildReport("changed", doc.changed != 0);
                testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
                const std::vector<uint32_t> after = Drawn(doc);
                int64_t differ = 0, ink = 0;
                // Both pictures normally hold 500 x 600 = 300,000 pixels. Bounding the loop by
                // both sizes keeps it in range if one of the worlds could not be made.
                for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
                    differ += after[i] != before[i];
                    ink += after[i] != 0xFFFFFF;
                }
                testsupport::ChildReport("differ", differ);
                testsupport::ChildReport("ink", ink);
                ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
            },
            ProgramLayers());
        ASSERT_TRUE(run.Bool("made"));
        // Expected for both cases: cancelling is not an error, it just leaves the chart alone.
        // Whether the dialog was accepted shows in the type and in the changed flag.
        EXPECT_EQ(0, run.Int("error"));
        EXPECT_EQ(c.type, run.Int("type"));
        EXPECT_EQ("Pie", run.Text("name")) << "the second button's type";
        EXPECT_EQ(1, run.Int("windows"));
        EXPECT_EQ(c.redrawn, run.Bool("changed"));
        EXPECT_TRUE(run.Bool("closed"));
        // Checked for the cancelled case as well. Two blank pictures would also have no differing
        // pixels, so the zero expected below means something only if a chart has been drawn.
        EXPECT_GT(run.Int("ink"), 1000) << "a chart is drawn";
        if (c.redrawn) {
            EXPECT_GT(run.Int("differ"), 1000) << "the pie is drawn where the columns were";
        } else {
            EXPECT_EQ(0, run.Int("differ")) << "the chart as it was";
        }
    }
}

// Each type's button on the type dialog shows the type's shipped picture: every
// picture variable of both sets holds a picture that draws on its own, the set's
// pictures tell the types apart.
TEST_F(ChartDialogsProgramTest, TheTypeDialogShowsEachTypesPictureFromTheShippedResources)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                return;
            int32_t document = 0;
            Handle chart = MakeSelectedChart(&cell, &document, 2);
            testsupport::ChildReport("made", chart != nullptr);
            if (chart == nullptr)
                return;
            ChartDocument& doc = *ChartDocumentOf(document);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            // These are shared between the child's loop and the maker: the loop sets how many
            // buttons to look at, and the maker collects one string for each of them.
            static int sButtons;
            static std::vector<std::string> sDrawn;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                for (int i = 1; i <= sButtons; ++i) {
                    char name[24];
                    std::snprintf(name, sizeof name, "vPict%d", i);
                    LanguageValueRecord v = MakeUndefined();
                    // The string stays empty if the variable holds no picture, and it is added to
                    // the list all the same. An entry's place then still tells the button's
                    // number, and the parent finds the gap by its length.
                    std::string pixels;
                    TbPort* world = nullptr;
                    // The order of the tests matters: the value's type is looked at before its
                    // handle, and the offscreen world is made last, so that a world exists only
                    // where the branch also disposes it.
                    if (GetDialogVariable(request.dialog, name, v) && v.type == kLvPicture && v.DataHandle() != nullptr
                        && TbOffscreenNew(&world, 32, TbRect { 0, 0, 22, 24 }, 0) == noErr) {
                        {
                            PortSetter into(world);
                            // The world is erased first, so pixels that the picture leaves alone
                            // are white and turn into dots instead of whatever the memory held.
                            TbRectErase(world->portRect);
                            TbPictureDraw(v.DataHandle(), world->portRect);
                        }
                        const TbBitMap bits = TbPortSurfaceBits(*world);
                        // 22 rows of 24 pixels give a string of 528 characters, which is the
                        // length the parent checks.
                        for (int y = 0; y < 22; ++y)
                            for (int x = 0; x < 24; ++x) {
                                uint32_t p;
                                std::memcpy(&p, bits.baseAddr + y * bits.rowBytes + 4 * x, 4);
                                // White becomes a dot and any other colour a capital letter:
                                // 0xFF0000 is 16711680, which leaves 24 when divided by 26, so it
                                // is written as Y. Two colours may share a letter, so the number
                                // of letters is at most the number of colours. The bar used as a
                                // separator cannot occur.
                                pixels += (p & 0xFFFFFF) == 0xFFFFFF ? '.' : char('A' + (p & 0xFFFFFF) % 26);
                            }
                        TbOffscreenDispose(world);
                    }
                    sDrawn.push_back(pixels);
                }
                // The pictures have been read by now, so the dialog is simply cancelled. Without
                // this click nothing in the queue would end it.
                if (w != nullptr)
                    ClickObject(request.dialog, w, "vCancel");
                return window;
            });
            // The first round shows the seven 2D types starting from type 2, the second the six 3D
            // types starting from type 100. The button count has to be set and the list emptied
            // before the dialog opens, because the maker uses both during the call.
            for (bool twoD : { true, false }) {
                sButtons = twoD ? 7 : 6;
                sDrawn.clear();
                int16_t type = twoD ? 2 : 100;
                testsupport::ChildReport(twoD ? "accepted2D" : "accepted3D", ChartTypeDialog(doc, twoD, &type));
                std::string all;
                // A bar follows each picture, the last and the empty ones included, so that the
                // parent gets back as many pieces as there were buttons.
                for (const std::string& p : sDrawn)
                    all += p + "|";
                testsupport::ChildReport(twoD ? "pictures2D" : "pictures3D", all);
            }
            SetDialogWindowMaker(nullptr);
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("made"));
    for (const char* set : { "2D", "3D" }) {
        SCOPED_TRACE(set);
        EXPECT_FALSE(run.Bool(std::string("accepted") + set)) << "cancelled";
        std::vector<std::string> pictures;
        const std::string all = run.Text(std::string("pictures") + set);
        // Splits at the bars: "AB.|..C|" gives "AB." and "..C". An empty piece between two bars is
        // kept, and what follows the last bar, which is nothing here, is not taken.
        for (size_t at = 0, bar; (bar = all.find('|', at)) != std::string::npos; at = bar + 1)
            pictures.push_back(all.substr(at, bar - at));
        ASSERT_EQ(std::string(set) == "2D" ? 7u : 6u, pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(i + 1);
            ASSERT_EQ(22u * 24u, pictures[i].size()) << "the button's picture is there";
            size_t ink = 0, colours = 0;
            // Collects each letter once, so that its length is the number of different letters in
            // the picture. The dots of the white ground are left out.
            std::string seen;
            for (char c : pictures[i]) {
                ink += c != '.';
                if (c != '.' && seen.find(c) == std::string::npos)
                    seen += c;
            }
            colours = seen.size();
            // More than 60 of the 528 pixels must be coloured.
            EXPECT_GT(ink, 60u) << "the type is drawn, not a dot";
            EXPECT_GE(colours, 2u) << "in the series' colours";
            // Each picture is compared with those before it, so each pair is looked at once: 21
            // pairs for seven pictures, 15 for six.
            for (size_t j = 0; j < i; ++j)
                EXPECT_NE(pictures[j], pictures[i]) << "type pictures " << j + 1 << " and " << i + 1 << " are the same";
        }
    }
}

// Each dialog on its shipped form in the started program: the user's clicks answer
// it, and the chart attribute it edits reads back changed (or, cancelled, as it was).
// The value axis's kind and its minimum, read as a day number.
int64_t DateAxisMinimum(const uint8_t* r)
{
    // The bound is a double inside a byte record, so it is copied out instead of being read
    // through a cast pointer.
    double min = 0;
    std::memcpy(&min, r + kCrAxisMin, 8);
    // Packs two results into one number: the axis kind stands above seven digits that hold the
    // day. The expected values are written the same way, as 2 x 10,000,000 plus a day number, so a
    // dialog that changed the kind while storing the date would fail too.
    return int64_t(r[kCrAxisKind]) * 10000000 + std::lround(min);
}

// A date value axis with fixed bounds from 1 January 2020 to 1 January 2030.
void DateAxisOfTheTwenties(uint8_t* r)
{
    // Both automatic flags are cleared along with setting the kind, so that the two bounds written
    // below are fixed ones and the form has dates to show.
    r[kCrAxisKind] = kChartAxisDate;
    r[kCrAutoMin] = 0;
    r[kCrAutoMax] = 0;
    // The arguments are day, month, year. That cannot be seen from the first of January, but it
    // matters in the cases below, where the typed 3/15/2024 is compared with (15, 3, 2024).
    const double day = ChartDaysFromDate(1, 1, 2020), last = ChartDaysFromDate(1, 1, 2030);
    std::memcpy(r + kCrAxisMin, &day, 8);
    std::memcpy(r + kCrAxisMax, &last, 8);
}

// Keys that empty an entry of up to twelve characters before the text typed after them.
#define CLEARED_ENTRY "=\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\x1d\b\b\b\b\b\b\b\b\b\b\b\b"

TEST_F(ChartDialogsProgramTest, EachDialogChangesItsChartAttributeOnItsForm)
{
    MakeStructure();
    using Attribute = std::function<int64_t(const uint8_t* record)>;
    // Each row is a complete experiment: what opens the dialog, how the record is prepared, the
    // script, and how the result is read. A new case needs a starting value that differs from the
    // expected one, unless it is meant to show that a cancel or an untouched accept keeps the
    // value.
    const struct {
        const char* what;
        std::function<int16_t(ChartDocument&)> open;
        // Runs on the raw record after the chart has been made and before the dialog opens, and
        // may be null. The grid line cases start at 2: on the category axis the clicks add 4 and 8
        // and must leave the value axis's 2 alone, which makes 14. On the value axis the click
        // takes the 2 away, which makes 0.
        std::function<void(uint8_t* record)> before;
        std::vector<const char*> clicks;
        // Reads the outcome as one number, several fields being packed into decimal places. The
        // legend's 132 means shown (1), horizontal place 3 and vertical place 2, so a click that
        // showed the legend but put it elsewhere would be noticed.
        Attribute attribute;
        int64_t expected;
        // Rows that give no type run on a column chart, type 2. The XY rows end in 8 and the 3D
        // rows in 100, because their dialogs edit fields that belong to those types.
        int16_t type = 2;
    } cases[] = {
        { "chart type", ChartChangeTypeByDialog, nullptr, { "type3", "vOK" },
          [](const uint8_t* r) { return int64_t(r[kCrType]); }, 4 },
        { "legend place, shown by the click",
          ChartLegendDialog, [](uint8_t* r) { r[kCrLegendShown] = 0; },
          { "vrb8", "vOK" },
          [](const uint8_t* r) { return int64_t(r[kCrLegendShown] * 100 + r[kCrLegendHPlace] * 10 + r[kCrLegendVPlace]); },
          132 },
        { "legend hidden", ChartLegendDialog, [](uint8_t* r) { r[kCrLegendShown] = 1; }, { "vDisplay", "vOK" },
          [](const uint8_t* r) { return int64_t(r[kCrLegendShown]); }, 0 },
        { "legend cancelled", ChartLegendDialog, [](uint8_t* r) { r[kCrLegendShown] = 0; }, { "vrb8", "vCancel" },
          [](const uint8_t* r) { return int64_t(r[kCrLegendShown]); }, 0 },
        { "category grid lines", [](ChartDocument& doc) { return ChartGridLinesDialog(doc, 0); },
          [](uint8_t* r) { r[kCrGridShown] = 2; }, { "vMajor", "vMinor", "vOK" },
          [](const uint8_t* r) { return int64_t(r[kCrGridShown]); }, 2 | 4 | 8 },
        { "value grid lines off", [](ChartDocument& doc) { return ChartGridLinesDialog(doc, 1); },
          [](uint8_t* r) { r[kCrGridShown] = 2; }, { "vMajor", "vOK" },
          [](const uint8_t* r) { return int64_t(r[kCrGridShown]); }, 0 },
        { "category axis reversed, labels every 4th", ChartCategoryAxisDialog,
          [](uint8_t* r) {
              // The interval starts as automatic, and typing a 4 has to switch that off. The
              // expected 104 reads as reversed 1, automatic 0, interval 4; had the automatic flag
              // stayed on it would be 114.
              r[kCrCategoryReversed] = 0;
              r[kCrAutoInterval] = 1;
          },
          { "vFreq", "=\b\b\b\b4\t", "vReverse", "vOK" },
          [](const uint8_t* r) { return int64_t(r[kCrCategoryReversed] * 100 + r[kCrAutoInterval] * 10 + r[kCrLabelInterval]); },
          104 },
        { "value axis made logarithmic", ChartValueAxisDialog, [](uint8_t* r) { r[kCrAxisKind] = 0; },
          { "vLog", "vOK" }, [](const uint8_t* r) { return int64_t(r[kCrAxisKind] * 10 + r[kCrAutoMajor]); }, 11 },
        // An XY chart's first axis item edits its X axis, kept in the type block; the
        // value axis stays as it was.
        { "XY chart's X axis from the Chart menu, made logarithmic and reversed",
          [](ChartDocument& doc) { return ChartChartMenu(doc, 2); },
          [](uint8_t* r) { r[kChartXYBlock + kXYKind] = 0; r[kCrCategoryReversed] = 0; r[kCrAxisKind] = 0; },
          { "vLog", "vReverse", "vOK" },
          [](const uint8_t* r) {
              // Expected is 110: the X axis's kind in the type block became 1, the reversed flag
              // became 1, and the value axis's kind in the last place is still 0. The X axis
              // shares the reversed field with the category axis of other types, while its kind
              // has a place of its own.
              return int64_t(r[kChartXYBlock + kXYKind] * 100 + r[kCrCategoryReversed] * 10 + r[kCrAxisKind]);
          },
          110, 8 },
        { "XY chart's X axis cancelled", ChartXAxisDialog,
          [](uint8_t* r) { r[kChartXYBlock + kXYKind] = 0; r[kCrCategoryReversed] = 0; },
          { "vLog", "vReverse", "vCancel" },
          [](const uint8_t* r) { return int64_t(r[kChartXYBlock + kXYKind] * 10 + r[kCrCategoryReversed]); }, 0, 8 },
        { "XY chart's X axis bounds typed", ChartXAxisDialog,
          [](uint8_t* r) { r[kChartXYBlock + kXYKind] = 0; r[kChartXYBlock + kXYAutoMax] = 1; },
          { "vEdMax", "=\b\b\b\b\b\b\b\b75\t", "vOK" },
          [](const uint8_t* r) {
              // The automatic flag counts for 1000, so a bound that was stored but not made a
              // fixed one would give 1075 and not 75.
              double max = 0;
              std::memcpy(&max, r + kChartXYBlock + kXYMax, 8);
              return int64_t(r[kChartXYBlock + kXYAutoMax] * 1000 + std::lround(max));
          },
          75, 8 },
        // On a date axis the bounds and the crossing are dates on the form: a date typed
        // is stored as its day number, one shown and accepted comes back as it was.
        { "date value axis, minimum typed as a date", ChartValueAxisDialog,
          DateAxisOfTheTwenties,
          { "vEdMin", CLEARED_ENTRY "3/15/2024\t", "vOK" },
          [](const uint8_t* r) { return DateAxisMinimum(r); },
          2 * 10000000 + ChartDaysFromDate(15, 3, 2024) },
        { "date value axis, maximum shown and accepted", ChartValueAxisDialog,
          [](uint8_t* r) {
              // Nothing is typed in this case. The day number is turned into text for the form and
              // back again on OK, and it must come out unchanged. The thirtieth of June also shows
              // up a mixed-up day and month, since there is no month 30.
              r[kCrAxisKind] = kChartAxisDate;
              r[kCrAutoMax] = 0;
              const double day = ChartDaysFromDate(30, 6, 2021);
              std::memcpy(r + kCrAxisMax, &day, 8);
          },
          { "vOK" },
          [](const uint8_t* r) {
              // The stored value is a double and is rounded to a whole day before it is compared.
              double max = 0;
              std::memcpy(&max, r + kCrAxisMax, 8);
              return int64_t(std::lround(max));
          },
          ChartDaysFromDate(30, 6, 2021) },
        { "category axis crossing a date value axis, typed as a date", ChartCategoryAxisDialog,
          [](uint8_t* r) {
              // The category axis crosses the value axis, so its crossing is a value on that axis
              // and becomes a date when the value axis is one. The crossing starts fixed at 1
              // January 2020, so the entry holds an older date that the script first has to empty.
              r[kCrAxisKind] = kChartAxisDate;
              r[kCrCrossingFixed] = 1;
              const double day = ChartDaysFromDate(1, 1, 2020);
              std::memcpy(r + kCrCrossingValue, &day, 8);
          },
          { "vCross", CLEARED_ENTRY "7/4/2023\t", "vOK" },
          [](const uint8_t* r) {
              // The typed 7/4/2023 is the fourth of July, month first on the form, and is compared
              // with day 4, month 7.
              double cross = 0;
              std::memcpy(&cross, r + kCrCrossingValue, 8);
              return int64_t(std::lround(cross));
          },
          ChartDaysFromDate(4, 7, 2023) },
        { "3D date value axis, minimum typed as a date", Chart3DValueAxisDialog,
          DateAxisOfTheTwenties,
          { "vEdMin", CLEARED_ENTRY "3/15/2024\t", "vOK" },
          [](const uint8_t* r) { return DateAxisMinimum(r); },
          2 * 10000000 + ChartDaysFromDate(15, 3, 2024), 100 },
        { "category axis title typed", [](ChartDocument& doc) { return ChartTitlesDialog(doc, 0); }, nullptr,
          { "vName", "=Months\t", "vOK" },
          [](const uint8_t* r) {
              // The title slot holds a 32-bit number that ChartHandleOf turns into a handle. The
              // handle's size is the length of the text, 6 for "Months", and a slot without a
              // title counts as 0.
              int32_t v = 0;
              std::memcpy(&v, r + kCrAxisTitles2D + kCrTitleBlockHandle, 4);
              Handle h = ChartHandleOf(v);
              return int64_t(h != nullptr ? TbHandleGetSize(h) : 0);
          },
          6 },
        { "category axis title cancelled", [](ChartDocument& doc) { return ChartTitlesDialog(doc, 0); }, nullptr,
          { "vName", "=Months\t", "vCancel" },
          [](const uint8_t* r) {
              // Here the slot itself must still be 0: a cancelled dialog may not leave even an
              // empty title behind.
              int32_t v = 0;
              std::memcpy(&v, r + kCrAxisTitles2D + kCrTitleBlockHandle, 4);
              return int64_t(v != 0);
          },
          0 },
        { "3D view turned by typing", ChartViewDialog, nullptr, { "vHoriz", "=\b\b\b\b45\t", "vOK" },
          [](const uint8_t* r) {
              // The angle is kept as a fixed-point number with 16 bits of fraction: 45 degrees are
              // 45 x 65536 = 2949120. The division gives back the whole degrees.
              int32_t v = 0;
              std::memcpy(&v, r + kCr3DHoriz, 4);
              return int64_t(v / 65536);
          },
          45, 100 },
        { "3D series labels every 2nd", [](ChartDocument& doc) { return Chart3DCategorySeriesAxisDialog(doc, 2); },
          nullptr, { "vFreq", "=\b\b\b\b2\t", "vOK" },
          [](const uint8_t* r) { return int64_t(r[kCr3DSeriesAutoFrequency] * 10 + r[kCr3DSeriesFrequency]); }, 2,
          100 },
        { "3D value axis made logarithmic", Chart3DValueAxisDialog, [](uint8_t* r) { r[kCrAxisKind] = 0; },
          { "vLog", "vOK" }, [](const uint8_t* r) { return int64_t(r[kCrAxisKind] * 10 + r[kCrAutoMajor]); }, 11, 100 },
        { "tips without the series", ChartTipsDialog, nullptr, { "vSer", "vOK" },
          [](const uint8_t* r) {
              // The tips' entry of the record's settings list: its flags.
              int32_t v = 0;
              std::memcpy(&v, r + kCrCommonFormats, 4);
              Handle list = ChartHandleOf(v);
              int16_t n = 0;
              // The list starts with a 16-bit count, and the entries of a fixed size follow
              // directly after it, hence the 2 in the address below. In an entry, byte 0 tells
              // which setting it is and byte 4 holds the tips' flags.
              std::memcpy(&n, *list, 2);
              for (int16_t i = 0; i < n; ++i) {
                  const uint8_t* e = reinterpret_cast<const uint8_t*>(*list) + 2 + i * kChartFormatEntrySize;
                  if (e[0] == kChartSettingTips)
                      return int64_t(e[4]);
              }
              // No entry for the tips was found. The -1 cannot be mistaken for a combination of
              // flags, so the case fails visibly.
              return int64_t(-1);
          },
          kChartTipCategory | kChartTipValue },
        { "horizontal depth typed", ChartDepthDialog, [](uint8_t* r) { std::memset(r + kCrDepth, 0, 4); },
          { "vHoriz", "=\b\b\b\b25\t", "vOK" },
          [](const uint8_t* r) {
              // The first two of the four depth bytes are the horizontal depth. All four are
              // zeroed beforehand, so the 25 must come from the typing.
              int16_t h = 0;
              std::memcpy(&h, r + kCrDepth, 2);
              return int64_t(h);
          },
          25 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A process for each case, so that no attribute changed by one dialog is the starting
        // point of the next.
        testsupport::ChildOutcome run = RunInNewProcess(
            [&] {
                ChartSetHostDispatcher(nullptr);
                int32_t cell = 0;
                if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                    return;
                int32_t document = 0;
                Handle chart = MakeSelectedChart(&cell, &document, c.type);
                testsupport::ChildReport("made", chart != nullptr);
                if (chart == nullptr)
                    return;
                ChartDocument& doc = *ChartDocumentOf(document);
                // Rows with a null entry leave the record as the arrays command made it. The
                // record is patched before the dialog opens, because the form is filled from it.
                if (c.before)
                    c.before(ChartRecordBytes(ChartRecordOfObject(chart)));
                formtest::ScriptedMouse mouse({});
                gMouse = &mouse;
                static const std::vector<const char*>* sClicks;
                sClicks = &c.clicks;
                SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                    VFormWindow* window = MakeStandardDialogWindow(request);
                    // The whole script is queued at once. The script has to end with a button that
                    // closes the form, as nothing else is queued afterwards that would end the
                    // dialog.
                    if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                        for (const char* name : *sClicks)
                            ClickObject(request.dialog, w, name);
                    return window;
                });
                testsupport::ChildReport("error", int64_t(c.open(doc)));
                SetDialogWindowMaker(nullptr);
                // Read after the dialog has returned and while the plug-in still holds the chart;
                // after the release below the handle would no longer be usable.
                testsupport::ChildReport("attribute", c.attribute(ChartRecordBytes(ChartRecordOfObject(chart))));
                testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
                ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
            },
            ProgramLayers());
        ASSERT_TRUE(run.Bool("made"));
        EXPECT_EQ(0, run.Int("error"));
        EXPECT_EQ(c.expected, run.Int("attribute"));
        EXPECT_TRUE(run.Bool("closed"));
    }
}

// The dialogs that answer a value: the user's clicks and typing on the shipped form
// give the value back.
TEST_F(ChartDialogsProgramTest, TheValueDialogsAnswerWhatTheUserChoseOnTheirForms)
{
    MakeStructure();
    // These dialogs write to variables of their caller instead of to a chart, so each row brings a
    // small function that calls the dialog and packs its answer into one number.
    const struct {
        const char* what;
        std::function<int64_t(ChartDocument&)> run;
        std::vector<const char*> acts;
        // The three answers to the save question are 1 for save, 2 for cancel and 3 for don't
        // save, and each is tried with its own button.
        int64_t expected;
    } cases[] = {
        { "alignment", [](ChartDocument& doc) {
              // The 9s are not answers that the script could produce, so values the dialog did not
              // set would show. The expected 32 is the third horizontal button and the second
              // vertical one.
              int16_t h = 9, v = 9;
              const bool accepted = ChartAlignObjectsDialog(doc, &h, &v);
              return int64_t(accepted ? h * 10 + v : -1);
          },
          { "h3", "v2", "vOK" }, 32 },
        { "alignment cancelled", [](ChartDocument& doc) {
              int16_t h = 9, v = 9;
              return int64_t(ChartAlignObjectsDialog(doc, &h, &v) ? 1 : 0);
          },
          { "h3", "vCancel" }, 0 },
        { "line width", [](ChartDocument& doc) {
              // Lengths are kept in units of 1024 to the point. The typed 3 therefore comes back
              // as 3072, and a cancel would give -1.
              int16_t w = 1024;
              return int64_t(ChartLineWidthDialog(doc, &w) ? w : -1);
          },
          { "vWidth", "=\b\b\b3\t", "vOK" }, 3 * 1024 },
        { "corner radius", [](ChartDocument& doc) {
              int32_t r = 0;
              return int64_t(ChartRoundCornersDialog(doc, &r) ? r : -1);
          },
          { "vRound", "=\b\b\b6\t", "vOK" }, 6 * 1024 },
        { "the drawing area's width, at least 72 points", [](ChartDocument& doc) {
              // The page is first made 400 points wide, so that the result does not depend on the
              // document's default. The typed 10 is raised to the least width of 72, and the click
              // on vPrintH sets printAcross to 1: 72 x 10 + 1 = 721.
              ChartDocRect r = ChartDocumentRect(doc);
              r.right = r.left + 400 * 1024;
              doc.settings.pageRect = r;
              ChartPreferencesDialog(doc);
              const ChartDocRect after = ChartDocumentRect(doc);
              return int64_t((after.right - after.left) / 1024 * 10 + doc.printAcross);
          },
          { "vWidth", "=\b\b\b\b10\t", "vPrintH", "vOK" }, 721 },
        { "a field format typed", [](ChartDocument& doc) {
              // The date and time numbers start at -1, so the dialog has to set both to 0 for a
              // typed number format. With the four characters of #.## that makes 4 x 100 + 0 + 0 =
              // 400.
              int16_t date = -1, time = -1;
              uint8_t text[256] = {};
              if (!ChartFieldFormatDialog(doc, &date, &time, text))
                  return int64_t(-1);
              return int64_t(text[0] * 100 + date * 10 + time);
          },
          { "vFormat", "=#.##\t", "vOK" }, 400 },
        { "save the changes: don't save", [](ChartDocument& doc) { return int64_t(ChartSaveChangesQuestion(doc, true)); },
          { "vDiscard" }, 3 },
        { "save the changes: save", [](ChartDocument& doc) { return int64_t(ChartSaveChangesQuestion(doc, true)); },
          { "vOk" }, 1 },
        { "save the changes: cancel", [](ChartDocument& doc) { return int64_t(ChartSaveChangesQuestion(doc, true)); },
          { "vCancel" }, 2 },
        { "the about box closes with OK", [](ChartDocument& doc) {
              // The about box returns nothing, so the 1 says just that the call came back, which
              // it does when the click on OK ends the form.
              ChartAboutBox(doc);
              return int64_t(1);
          },
          { "vOK" }, 1 },
        { "an edition's name typed", [](ChartDocument& doc) {
              // The first byte is the name's length: "Sales" has five letters, so 5 x 10 plus 1
              // for accepted gives 51.
              uint8_t name[256] = {};
              const bool accepted = ChartAskEditionName(doc, name);
              return int64_t(name[0] * 10 + (accepted ? 1 : 0));
          },
          { "vName", "=Sales\t", "vOK" }, 51 },
        { "an empty edition name counts as a cancel", [](ChartDocument& doc) {
              // Nothing is typed and OK is clicked. The answer is the same false as for Cancel, so
              // callers need not test for an empty name themselves.
              uint8_t name[256] = {};
              return int64_t(ChartAskEditionName(doc, name) ? 1 : 0);
          },
          { "vOK" }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ChildOutcome run = RunInNewProcess(
            [&] {
                ChartSetHostDispatcher(nullptr);
                int32_t cell = 0;
                if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                    return;
                std::vector<std::vector<uint8_t>> none;
                // A new document without a chart is enough here, because the answers do not depend
                // on a selected object.
                ChartDocument* doc = ChartDocumentOf(RunCommand(&cell, 10, none));
                if (doc == nullptr)
                    return;
                formtest::ScriptedMouse mouse({});
                gMouse = &mouse;
                static const std::vector<const char*>* sActs;
                sActs = &c.acts;
                SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                    VFormWindow* window = MakeStandardDialogWindow(request);
                    if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                        for (const char* name : *sActs)
                            ClickObject(request.dialog, w, name);
                    return window;
                });
                // The dialog is opened and answered inside this call. The value is reported before
                // the maker is removed and the plug-in released, while the document still exists.
                testsupport::ChildReport("value", c.run(*doc));
                SetDialogWindowMaker(nullptr);
                testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
                ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
            },
            ProgramLayers());
        EXPECT_EQ(c.expected, run.Int("value"));
        EXPECT_TRUE(run.Bool("closed"));
    }
}

// The chart's own dialogs load as the program's forms: a form there is opens, one
// there is not gives none, and closing one also drops the clicks still waiting.
TEST_F(ChartDialogsProgramTest, AChartDialogLoadsAsAFormAndClosingDropsWaitingClicks)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                return;
            std::vector<std::vector<uint8_t>> none;
            ChartDocument* doc = ChartDocumentOf(RunCommand(&cell, 10, none));
            if (doc == nullptr)
                return;
            // An unknown name yields a null pointer, so callers have to test the result before
            // they use it.
            testsupport::ChildReport("missing", ChartLoadDialog(*doc, "ct_NoSuchForm", 0) == nullptr);
            ChartFormDialog* dialog = ChartLoadDialog(*doc, "ct_HLPublish", 0);
            testsupport::ChildReport("loaded", dialog != nullptr);
            if (dialog == nullptr)
                return;
            // Nothing is read back from these two calls: they show that a loaded form accepts
            // having a control disabled and set.
            ChartEnableControl(dialog, "vOK", false);
            ChartSetControlValue(dialog, "vOK", 0);
            // The events are posted after the form has loaded and no dialog loop runs to take
            // them, so they are still waiting when the form is closed. They stand for a user who
            // clicks and types ahead.
            TbEventPost(kEventMouseDown, 0);
            TbEventPost(kEventKeyDown, 'a');
            // The pointer is not to be used after this call; the checks below ask the program's
            // dialog list and event queue instead.
            ChartCloseDialog(dialog);
            TbEventRecord e {};
            testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
            // The mask has one bit for each kind of event, so either a click or a key left over
            // would be found.
            testsupport::ChildReport("flushed", !TbEventAvailable(uint16_t(1 << kEventMouseDown | 1 << kEventKeyDown), &e));
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("missing"));
    EXPECT_TRUE(run.Bool("loaded"));
    EXPECT_TRUE(run.Bool("closed"));
    EXPECT_TRUE(run.Bool("flushed")) << "no click or key left for the next owner";
}

// A print shows its progress window on the shipped form, naming the document, and
// closes it when the print ends.
TEST_F(ChartDialogsProgramTest, APrintShowsItsProgressWindowUntilItEnds)
{
    MakeStructure();
    // Static because the child's lambda captures nothing. The path is filled in before the child
    // is started, which is how the child comes to see it.
    static std::string sPdf;
    sPdf = (home.path() / "Progress.pdf").string();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                return;
            std::vector<std::vector<uint8_t>> none;
            ChartDocument* doc = ChartDocumentOf(RunCommand(&cell, 10, none));
            if (doc == nullptr)
                return;
            static int64_t sWindows = 0;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                ++sWindows;
                // The message is read before the window is made, so the document's name must
                // already be on the form when it appears.
                Str255 text = {};
                GetDialogText(request.dialog, "vMessage", text);
                testsupport::ChildReport("message", std::string(reinterpret_cast<const char*>(text + 1), text[0]));
                return MakeStandardDialogWindow(request);
            });
            // The print is directed at a file in the test's own home directory, so it needs no
            // printer.
            TbPrintDestinationSet(2, sPdf);
            // The name is reported from the child, since the document exists just there. The
            // parent puts "Printing " in front of it and compares that with the message.
            testsupport::ChildReport("name", ChartDocumentName(*doc));
            // The second argument asks for the progress window; the print further down passes
            // false and must open none.
            testsupport::ChildReport("error", int64_t(ChartPrintDocument(*doc, true, 0, nullptr)));
            testsupport::ChildReport("windows", sWindows);
            testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
            // The counter is reset, so that the second print is counted by itself and not on top
            // of the first one's window.
            sWindows = 0;
            ChartPrintDocument(*doc, false, 0, nullptr);
            testsupport::ChildReport("unasked", sWindows);
            SetDialogWindowMaker(nullptr);
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(0, run.Int("error"));
    EXPECT_EQ(1, run.Int("windows"));
    EXPECT_EQ("Printing " + run.Text("name"), run.Text("message"));
    EXPECT_TRUE(run.Bool("closed")) << "gone once the print ended";
    EXPECT_EQ(0, run.Int("unasked")) << "a print without progress opens no window";
}

// The options dialog of each chart type (message 10) on its shipped form with its own
// title: the user's clicks and typing change the type's options record, a click on a
// radio button does not end the form, and a cancel changes nothing.
TEST_F(ChartDialogsProgramTest, EachTypesOptionsDialogChangesItsOptionsOnItsForm)
{
    MakeStructure();
    // Each row runs one type's options dialog through a script. Besides the options the rows say
    // which title the form must carry and whether it was accepted, so cancelled rows check that
    // the options are still those the type starts with.
    const struct {
        const char* what;
        int16_t type;
        // A form that closed too early would show in the options. In the XY row without a mark or
        // a line, the first vOK must be ignored; the click on lRB2 then gives a line and the
        // second vOK accepts, leaving 0, 1, 0. Had the first one counted, the line would still be
        // 0.
        std::vector<const char*> acts;
        const char* title;
        int64_t accepted;
        // The first number is the count of the values after it, just as in the options block
        // itself: { 1, 90 } is one value, the pie's angle of 90. A type that gains an option needs
        // both a larger count and another number here.
        std::vector<int16_t> options;
        // Set for the one row in which the value axis is made a date axis first; there the click
        // on the stacking box must leave the options as they were.
        bool dateAxis = false;
    } cases[] = {
        { "3D column: widths, the category value typed, tops only", 100,
          { "CatWidth", "vCatVal", "=\b\b\b\b40\t", "vTops", "vOK" }, "3D column options", 1, { 5, 0, 1, 40, 75, 1 } },
        { "3D line: a width typed", 101, { "vSerWidth", "vSerVal", "=\b\b\b\b50\t", "vOK" }, "3D line options", 1,
          { 2, 0, 50 } },
        { "3D area: a width", 102, { "vSerWidth", "vOK" }, "3D area options", 1, { 2, 0, 75 } },
        { "3D surface: caps and skirt again", 103, { "vTops", "vOK" }, "3D surface options", 1, { 1, 0 } },
        { "3D triangle: flipped, zeros drawn, a width", 104, { "vFlip", "vPlot", "vSerWidth", "vOK" },
          "3D triangle options", 1, { 4, 1, 1, 0, 75 } },
        { "3D spike: squares", 105, { "vSquare", "vOK" }, "3D spike options", 1, { 1, 1 } },
        { "3D spike cancelled", 105, { "vSquare", "vCancel" }, "3D spike options", 0, { 1, 0 } },
        { "XY: stars, arrows, regression lines", 8, { "pRB4", "lRB3", "vShowLine", "vOK" }, "XY chart options", 1,
          { 3, 3, 2, 1 } },
        // With neither a mark nor a line the accept button does nothing.
        { "XY: no mark and no line cannot be accepted", 8, { "pRB1", "lRB1", "vOK", "lRB2", "vOK" },
          "XY chart options", 1, { 3, 0, 1, 0 } },
        { "XY cancelled", 8, { "pRB3", "vShowLine", "vCancel" }, "XY chart options", 0, { 3, 1, 1, 0 } },
        // Stacking makes the bars overlap wholly; a gap beyond 100 percent is 100.
        { "column: stacked to 100 percent, a gap of 150 typed", 2, { "vStack", "vProp", "vGap", "=\b\b\b\b150\t", "vOK" },
          "Column chart options", 1, { 4, 0, 2, 100, 100 } },
        { "column: stacking on and off again clears the overlap and the 100 percent", 2,
          { "vStack", "vProp", "vStack", "vHoriz", "vOK" }, "Column chart options", 1, { 4, 1, 0, 0, 25 } },
        { "column cancelled", 2, { "vStack", "vHoriz", "vCancel" }, "Column chart options", 0, { 4, 0, 0, 0, 25 } },
        { "column on a date axis: the stacking box does nothing", 2, { "vStack", "vOK" }, "Column chart options", 1,
          { 4, 0, 0, 0, 25 }, true },
        { "picture: lying bars, the lists as they were", 3, { "vHoriz", "vGap", "=\b\b\b\b40\t", "vOK" },
          "Picture chart options", 1, { 8, 1, 0, 0, 40, 1, 2, 0, 1 } },
        { "line: symbols only, stacked", 4, { "vRb1", "vStack", "vOK" }, "Line chart options", 1, { 3, 0, 1, 1 } },
        { "line: lines without symbols, lying", 4, { "vRb2", "vHoriz", "vOK" }, "Line chart options", 1, { 3, 1, 0, 0 } },
        { "area: stacked to 100 percent, lying", 1, { "vStack", "vProp", "vHoriz", "vOK" }, "Area chart options", 1,
          { 2, 1, 2 } },
        { "area: the 100 percent goes with the stacking", 1, { "vStack", "vProp", "vStack", "vOK" }, "Area chart options",
          1, { 2, 0, 0 } },
        { "pie: a start angle typed", 6, { "vAngle", "=\b\b\b\b90\t", "vOK" }, "Pie chart options", 1, { 1, 90 } },
        { "pie: a turn and a half is half a turn", 6, { "vAngle", "=\b\b\b\b540\t", "vOK" }, "Pie chart options", 1,
          { 1, 180 } },
    };
    // The XY form as it opens: its buttons say circles joined by lines, no regression;
    // the picture form's lists say centred, own width, stretched height.
    static const std::vector<const char*> xyPreset { "pRB1", "pRB2", "pRB3", "pRB4", "lRB1", "lRB2", "lRB3", "vShowLine" };
    // The picture chart's three lists in the order in which their values are joined. The order
    // here decides the order of the digits in the expected "212".
    static const std::vector<const char*> picturePreset { "vLiAlign", "vLiHoriz", "vLiVert" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ChildOutcome run = RunInNewProcess(
            [&] {
                ChartSetHostDispatcher(nullptr);
                int32_t cell = 0;
                if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                    return;
                int32_t document = 0;
                Handle chart = MakeSelectedChart(&cell, &document, c.type);
                testsupport::ChildReport("made", chart != nullptr);
                if (chart == nullptr)
                    return;
                ChartDocument& doc = *ChartDocumentOf(document);
                Handle record = ChartRecordOfObject(chart);
                formtest::ScriptedMouse mouse({});
                gMouse = &mouse;
                static const std::vector<const char*>* sActs;
                static std::string sTitle;
                static int64_t sWindows;
                static std::string sPreset;
                static const std::vector<const char*>* sLook;
                sActs = &c.acts;
                sWindows = 0;
                // Only the XY and the picture chart have their opening state checked. For the
                // other types the pointer is null and the report stays empty.
                sLook = c.type == 8 ? &xyPreset : c.type == 3 ? &picturePreset : nullptr;
                if (c.dateAxis)
                    ChartRecordBytes(record)[kCrAxisKind] = kChartAxisDate;
                SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                    ++sWindows;
                    // The title arrives length-prefixed in the request and is copied, because the
                    // request is not used once the maker has returned.
                    sTitle.assign(reinterpret_cast<const char*>(request.title + 1), request.title[0]);
                    // The controls are read before any click is queued, so this is the state the
                    // dialog gave its form. Each value is appended as a number without a
                    // separator, one digit each in the expected strings.
                    for (size_t i = 0; sLook != nullptr && i < sLook->size(); ++i)
                        sPreset += std::to_string(GetDialogLong(request.dialog, (*sLook)[i]));
                    VFormWindow* window = MakeStandardDialogWindow(request);
                    if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                        for (const char* name : *sActs)
                            ClickObject(request.dialog, w, name);
                    return window;
                });
                // Starts at -1, so that a handler which leaves it unset can be told from one that
                // reports a cancel, which is 0.
                int32_t accepted = -1;
                // The message goes straight to the type's handler with the chart's record, not by
                // way of a menu. Cancelled rows also expect error 0; the cancel shows in the
                // accepted value.
                testsupport::ChildReport("error", int64_t(ChartTypeMessage(&doc, 10, nullptr, &accepted, record)));
                SetDialogWindowMaker(nullptr);
                testsupport::ChildReport("accepted", int64_t(accepted));
                testsupport::ChildReport("title", sTitle);
                testsupport::ChildReport("preset", sPreset);
                testsupport::ChildReport("windows", sWindows);
                testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
                Handle options = nullptr;
                std::string read;
                // The options are asked for anew by message after the dialog, so the check sees
                // what was stored and not what the form held.
                if (ChartTypeMessage(&doc, kChartMsgOptionsGet, &options, nullptr, record) == 0 && options != nullptr) {
                    const auto* f = reinterpret_cast<const int16_t*>(*options);
                    // The loop runs up to and including f[0], since the count itself is element 0:
                    // a count of 1 reads two numbers, "1 90 ".
                    for (int16_t i = 0; i <= f[0]; ++i)
                        read += std::to_string(f[i]) + " ";
                    // The handle that came back from the options message is disposed here by its
                    // receiver.
                    ChartDisposeHandle(options);
                }
                testsupport::ChildReport("options", read);
                testsupport::ChildReport("type", int64_t(ChartRecordBytes(record)[kCrType]));
                // Asks whether the record holds a regression numbered 1. The question belongs to
                // the XY type, so it is not put to the others.
                if (c.type == 8) {
                    ChartRegression g;
                    testsupport::ChildReport("regression", ChartXYStoredRegression(record, 1, &g));
                }
                ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
            },
            ProgramLayers());
        ASSERT_TRUE(run.Bool("made"));
        EXPECT_EQ(0, run.Int("error"));
        EXPECT_EQ(c.accepted, run.Int("accepted"));
        EXPECT_EQ(c.title, run.Text("title")) << "the title from the chart's dialog titles";
        // The rows all have a title, so exactly one window is expected: a dialog that opened its
        // form twice would fail here.
        EXPECT_EQ(c.title[0] != 0 ? 1 : 0, run.Int("windows"));
        EXPECT_TRUE(run.Bool("closed"));
        std::string expected;
        for (int16_t v : c.options)
            expected += std::to_string(v) + " ";
        EXPECT_EQ(expected, run.Text("options"));
        // The first line option turns type 4 into type 5, so that row expects a type different
        // from the one it started with. The cast to a string makes this a comparison of text and
        // not of addresses.
        const int64_t type = c.type == 4 && c.acts[0] == std::string("vRb1") ? 5 : c.type;
        EXPECT_EQ(type, run.Int("type")) << "symbols only is a type of its own";
        if (c.type == 3) {
            // The digits are the values of vLiAlign, vLiHoriz and vLiVert as the form opens.
            EXPECT_EQ("212", run.Text("preset"));
        }
        if (c.type == 8) {
            // Eight digits for eight controls: the 1s stand at pRB2 and lRB2, and the last digit,
            // vShowLine, is 0.
            EXPECT_EQ("01000100", run.Text("preset"));
            // Element 0 is the count, so element 3 is the third option, the regression switch. It
            // is 1 in the row that clicks vShowLine and accepts, and 0 where that click was
            // cancelled or not made.
            EXPECT_EQ(c.options[3] != 0, run.Bool("regression")) << "the regression records follow the option";
        }
    }
}

// What the title and values dialogs keep is in the document's file: written by one run
// of the program, the next run reads the title's place, orientation and text and the
// values' number format back from it.
TEST_F(ChartDialogsProgramTest, TheTitleLayoutAndTheValuesFormatComeBackInTheNextRun)
{
    MakeStructure();
    // The path is built in the parent, so both children use the same one. The process number in it
    // keeps test programs that run at the same time from writing to each other's file.
    const std::string path = std::string(::testing::TempDir()) + "titles-" + std::to_string(getpid()) + ".7qc";
    testsupport::ChildOutcome written = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                return;
            int32_t document = 0;
            Handle chart = MakeSelectedChart(&cell, &document, 2);
            if (chart == nullptr)
                return;
            ChartDocument& doc = *ChartDocumentOf(document);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            static const char* sActs[] = { "vName", "=Months\t", "vOK" };
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                    for (const char* name : sActs)
                        ClickObject(request.dialog, w, name);
                return window;
            });
            // The place and orientation as the popups would give them.
            ChartSetTitleLayout(ChartRecordOfObject(chart), 0, 2, 3);
            // The layout has been put into the record just before, and the script does not touch
            // those two popups. The dialog has to show the 2 and the 3 and store them again on OK,
            // or the second run will not find them.
            testsupport::ChildReport("titles", int64_t(ChartTitlesDialog(doc, 0)));
            // The second dialog needs a script of its own, so a second maker takes the place of
            // the first before it opens.
            static const char* sFormat[] = { "vName", "=##0.0\t", "vOK" };
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr)
                    for (const char* name : sFormat)
                        ClickObject(request.dialog, w, name);
                return window;
            });
            testsupport::ChildReport("values", int64_t(ChartValuesDialog(doc)));
            SetDialogWindowMaker(nullptr);
            std::vector<uint8_t> bytes;
            // The document is turned into bytes in memory; putting them into the file is the
            // test's own part, so a failure to write the file is reported apart from a failure to
            // build it.
            testsupport::ChildReport("written", int64_t(ChartWriteDocumentBytes(doc, bytes)));
            FILE* f = std::fopen(path.c_str(), "wb");
            // The test for null comes first, so nothing is written through a file that did not
            // open. A short write counts as a failure too.
            testsupport::ChildReport("saved", f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
            if (f != nullptr)
                std::fclose(f);
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        ProgramLayers());
    EXPECT_EQ(0, written.Int("titles"));
    EXPECT_EQ(0, written.Int("values"));
    EXPECT_EQ(0, written.Int("written"));
    // Without the file there is nothing for the second run to read, so the test ends here.
    ASSERT_TRUE(written.Bool("saved"));

    // A new process shares no chart memory with the first, so whatever it reports must have come
    // through the file.
    testsupport::ChildOutcome read = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                return;
            std::vector<uint8_t> bytes;
            // Reads in pieces of 4096 bytes until a read returns nothing. If the file does not
            // open, the vector stays empty and the document reader gets no bytes.
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                uint8_t buffer[4096];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                    bytes.insert(bytes.end(), buffer, buffer + n);
                std::fclose(f);
            }
            std::vector<std::vector<uint8_t>> none;
            ChartDocument* doc = ChartDocumentOf(RunCommand(&cell, 10, none));
            if (doc == nullptr)
                return;
            testsupport::ChildReport("read", int64_t(ChartReadDocumentBytes(*doc, bytes.data(), int32_t(bytes.size()))));
            Handle list = ChartHandleOf(doc->objects);
            // The file was written with one chart. Entries are counted from 1, so the chart is
            // entry 1 below.
            if (ChartHandleListCount(list) != 1)
                return;
            Handle record = ChartRecordOfObject(ChartHandleListEntry(list, 1));
            int16_t position = 0, orientation = 0, date = 0, time = 0;
            ChartGetTitleLayout(record, 0, &position, &orientation);
            // Position 2 and orientation 3 come out as 23, so the two swapped would give 32.
            testsupport::ChildReport("layout", int64_t(position * 10 + orientation));
            // The title's text fills its handle and has no length byte, so its size is the
            // handle's size. The format below is length-prefixed and is read from its second byte
            // on.
            Handle title = ChartHandleOf(ChartRecordGet32(record, ChartAxisTitleSlot(record, 0)));
            testsupport::ChildReport("title", title != nullptr && *title != nullptr
                    ? std::string(*title, size_t(TbHandleGetSize(title))) : std::string());
            uint8_t text[256] = {};
            ChartGetStoredFormat(record, kChartSettingValuesFormat, &date, &time, text);
            testsupport::ChildReport("format", std::string(reinterpret_cast<char*>(text + 1), text[0]));
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        ProgramLayers());
    // The file is removed before the results are compared, so that it goes away whether or not the
    // comparisons hold.
    std::remove(path.c_str());
    EXPECT_EQ(0, read.Int("read"));
    EXPECT_EQ(23, read.Int("layout"));
    EXPECT_EQ("Months", read.Text("title"));
    EXPECT_EQ("##0.0", read.Text("format"));
}

// A new chart from the clipboard in the started program: command 500 opens the
// shipped creation form, the user takes the clipboard as the source, double-clicks
// the first column (the categories) and the second (a series) and accepts; the chart is
// in the document, selected, with those columns. Cancelled, nothing is made.
TEST_F(ChartDialogsProgramTest, TheCreationCommandMakesAChartFromTheClipboardOnItsForm)
{
    MakeStructure();
    // The row's numbers are the command's result, 0 or 20 for a cancel, and then what the document
    // holds: one chart with two categories and one series whose February value is 4.
    const struct {
        const char* what;
        bool accept;
        int64_t code, objects, categories, series;
        int64_t february;
    } cases[] = {
        { "accepted", true, 0, 1, 2, 1, 4 },
        { "cancelled", false, 20, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ChildOutcome run = RunInNewProcess(
            [&] {
                ChartSetHostDispatcher(nullptr);
                int32_t cell = 0;
                if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                    return;
                std::vector<std::vector<uint8_t>> none;
                const int32_t document = RunCommand(&cell, 10, none);
                ChartDocument* doc = ChartDocumentOf(document);
                if (doc == nullptr)
                    return;
                // Tabs separate the columns and returns the rows, and the first row holds the
                // names. The numbers all differ, so the value found for February tells which
                // column was taken: 4 is South, the second column, and 3 would be North.
                const std::string clip = "Month\tSouth\tNorth\rJan\t2\t1\rFeb\t4\t3\r";
                // Cleared first, so that the text put next is all that the form can find on the
                // clipboard.
                TbScrapClear();
                TbScrapPut(int32_t(clip.size()), kChartScrapText, clip.data());
                formtest::ScriptedMouse mouse({});
                gMouse = &mouse;
                static bool sAccept = false;
                sAccept = c.accept;
                SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                    VFormWindow* window = MakeStandardDialogWindow(request);
                    TbWindow* w = window ? window->GetToolboxWindow() : nullptr;
                    if (w == nullptr)
                        return window;
                    // This click comes first because it makes the clipboard the source; the field
                    // list has the clipboard's columns to offer only after that.
                    ClickObject(request.dialog, w, "vClip");
                    TbRect r {};
                    GetDialogObjectRect(request.dialog, "vListF", &r);
                    // The first and the second line of the field list (21 pixels down is
                    // the second line for any line height of 11 to 21 pixels).
                    const int16_t h = int16_t(w->bounds.left + r.left + 20);
                    // Five pixels down lies within the first line, which is the Month column. The
                    // first double-click gives the categories and the second one the series, so
                    // the order of the two decides what the chart shows.
                    gMouse->DoubleClick(h, int16_t(w->bounds.top + r.top + 5));
                    // Time is moved on between the double-clicks, so that the next press begins a
                    // new click and is not joined to the one before. The same is done before the
                    // closing button.
                    gMouse->AdvanceTicks(120);
                    gMouse->DoubleClick(h, int16_t(w->bounds.top + r.top + 21));
                    gMouse->AdvanceTicks(120);
                    ClickObject(request.dialog, w, sAccept ? "vOK" : "vCancel");
                    return window;
                });
                std::vector<std::vector<uint8_t>> args { I32(document), I16(0) };
                // The whole dialog runs inside this command: the maker above is called, the queued
                // acts are taken, and the result comes back after the form has closed.
                testsupport::ChildReport("creation", int64_t(RunCommand(&cell, 500, args)));
                SetDialogWindowMaker(nullptr);
                Handle objects = ChartHandleOf(doc->objects);
                testsupport::ChildReport("objects", int64_t(ChartHandleListCount(objects)));
                // Just a document with exactly one chart is looked into; after a cancel there is
                // none and these values are not reported.
                if (ChartHandleListCount(objects) == 1) {
                    Handle record = ChartRecordOfObject(ChartHandleListEntry(objects, 1));
                    testsupport::ChildReport("categories",
                        int64_t(ChartColumnCount(ChartHandleOf(ChartRecordGet32(record, kCrCategories)))));
                    Handle series = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
                    testsupport::ChildReport("series", int64_t(ChartSeriesCount(series)));
                    ChartSeriesEntry s {};
                    // Series are counted from 1, and the entry is copied into a local struct from
                    // which the column's handle is then taken.
                    ChartGetSeries(series, 1, &s);
                    // Row 2 is February, because the header row went to the names and January is
                    // row 1.
                    testsupport::ChildReport("february", int64_t(ChartColumnNumber(doc, false, 2, ChartHandleOf(s.column))));
                }
                testsupport::ChildReport("closed", FirstOpenDialog() == nullptr);
                TbScrapClear();
                ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
            },
            ProgramLayers());
        EXPECT_EQ(c.code, run.Int("creation"));
        EXPECT_EQ(c.objects, run.Int("objects"));
        // The cancelled case reports none of these three values, so they are compared for the
        // accepted one alone.
        if (c.objects == 1) {
            EXPECT_EQ(c.categories, run.Int("categories")) << "Jan and Feb";
            EXPECT_EQ(c.series, run.Int("series"));
            EXPECT_EQ(c.february, run.Int("february")) << "South in February";
        }
        EXPECT_TRUE(run.Bool("closed"));
    }
}

} // namespace

namespace {

// The number formats the values and axis dialogs keep write the data labels and the
// value axis's labels through the program's own formatting; without one the plain
// number stands.
TEST_F(ChartDialogsProgramTest, DataAndAxisLabelsAreWrittenInTheirKeptNumberFormats)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                return;
            int32_t document = 0;
            Handle chart = MakeSelectedChart(&cell, &document, 2);
            if (chart == nullptr)
                return;
            ChartDocument& doc = *ChartDocumentOf(document);
            Handle record = ChartRecordOfObject(chart);
            // With content 0 the data label shows the value itself, which is what the expected
            // "20" and "20.00" rest on.
            ChartRecordBytes(record)[kCrDataLabelContent] = 0;
            // Formats one value as an axis label and returns it as an ordinary string. The text
            // comes back length-prefixed, so the first byte is the length and the characters start
            // at the second.
            auto axis = [&](double step) {
                uint8_t text[256] = {};
                ChartValueLabelText(record, step, text);
                return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
            };
            // Both plain texts are taken before any format is stored. They show that the formatted
            // texts further down come from the stored formats and not from a default.
            testsupport::ChildReport("plainLabel", ChartLabelText(&doc, record, 1, 2, false));
            testsupport::ChildReport("plainAxis", axis(20));
            // Both formats have six characters, as their length byte says. They differ in the
            // number of decimals, so a label written with the other one's format would be noticed.
            const uint8_t values[] = "\006##0.00";
            const uint8_t labels[] = "\006###0.0";
            ChartStoreFormat(record, kChartSettingValuesFormat, 0, 0, values);
            // The + 1 picks the value axis's entry among the label formats; the data labels use a
            // setting of their own, stored in the line above.
            ChartStoreFormat(record, uint8_t(kChartSettingLabelFormat + 1), 0, 0, labels);
            testsupport::ChildReport("label", ChartLabelText(&doc, record, 1, 2, false));
            testsupport::ChildReport("axis", axis(20));
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        ProgramLayers());
    EXPECT_EQ("20", run.Text("plainLabel"));
    EXPECT_EQ("20", run.Text("plainAxis"));
    // The same 20 is written with two decimals as a data label and with one on the axis.
    EXPECT_EQ("20.00", run.Text("label"));
    EXPECT_EQ("20.0", run.Text("axis"));
}

} // namespace

namespace {

// Category labels set to wrap keep to their slot less 6 pixels, in as many lines as
// they need: the plot gives the extra lines room, and a point on a lower line is on the
// labels; labels on one line leave that point off them.
TEST_F(ChartDialogsProgramTest, WrappedCategoryLabelsStandInLinesWithinTheirSlots)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            if (ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr) != 0)
                return;
            int32_t document = 0;
            Handle chart = MakeSelectedChart(&cell, &document, 2);
            if (chart == nullptr)
                return;
            ChartDocument& doc = *ChartDocumentOf(document);
            Handle record = ChartRecordOfObject(chart);
            // A chart so narrow that "Jan" is wider than its slot.
            ChartSetChartBounds(doc, ChartDocRect { 0, 0, -ChartPixelsToDoc(doc, 200), ChartPixelsToDoc(doc, 70) },
                                chart);
            // The same chart is laid out twice, first with labels on one line (0) and then with
            // wrapped labels (5). The orientation is added to the reported names, so that the
            // parent can compare plot0 with plot5.
            for (uint8_t orientation : { uint8_t(0), uint8_t(5) }) {
                const std::string o = std::to_string(orientation);
                ChartRecordBytes(record)[kCrCategoryLabelOrientation] = orientation;
                // The interval is fixed at 1, so that each category keeps its label. An automatic
                // interval could leave labels out of slots as narrow as these.
                ChartRecordBytes(record)[kCrAutoInterval] = 0;
                ChartRecordBytes(record)[kCrLabelInterval] = 1;
                // The fields above were written straight into the record, so the chart has to be
                // computed again before its layout is read; otherwise the frame could still be
                // that of the round before.
                ChartTypeMessage(&doc, kChartMsgRecompute, nullptr, nullptr, record);
                const ChartFrameLayout f = ChartFrameOf(record, false);
                const int16_t line = ChartTextHeight();
                testsupport::ChildReport("plot" + o, int64_t(f.plot.bottom - f.plot.top));
                testsupport::ChildReport("slot" + o, int64_t(ChartDivision(f)));
                testsupport::ChildReport("line", int64_t(line));
                // A point is vertical first, then horizontal. It lies 5 pixels and one and a half
                // lines below the plot, in the second line of labels: with a line of 12 pixels
                // that is 5 + 12 + 6 = 23 pixels down. Horizontally it is the middle of the first
                // category's slot.
                const TbPoint lower { int16_t(f.plot.bottom + 5 + line + line / 2),
                                      int16_t(ChartCategoryStart(f, 1) + ChartDivision(f) / 2) };
                int16_t part = 0, axis = -1;
                const bool hit = ChartAxisPartHit(&doc, record, false, lower, &part, &axis);
                // Packs the part and the axis into one number: the category labels are part 4 on
                // axis 0, so 40. A point that hits nothing is reported as 0.
                testsupport::ChildReport("lower" + o, int64_t(hit ? part * 10 + axis : 0));
            }
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        ProgramLayers());
    // These two check the set-up, not the wrapping. The chart is 70 pixels wide for three
    // categories, so a slot can be at most about 23 pixels; if it were wide enough for the label,
    // nothing would wrap and the comparisons below would say nothing.
    ASSERT_GT(run.Int("slot5"), 0);
    ASSERT_LT(run.Int("slot5"), 30) << "a slot narrower than the label";
    // "Jan" in at least two lines takes at least one more line from the plot.
    EXPECT_LE(run.Int("plot5"), run.Int("plot0") - run.Int("line"));
    EXPECT_EQ(40, run.Int("lower5")) << "the second line is on the category labels";
    // With the labels on one line, the same kind of point lies below them, so it may hit something
    // else or nothing, but not the labels.
    EXPECT_NE(40, run.Int("lower0"));
}

} // namespace
