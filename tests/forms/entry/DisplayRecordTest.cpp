// DISPLAY RECORD typed in a method, run with record entry started: the table's loaded
// record is drawn once with its input form into the process's current window, which
// takes the form's size; the form's method runs its load event first. Without a loaded
// record, or for a user whose group may not see the form, nothing is drawn.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/forms/entry/EntryFixture.h"

#include "app/ProcessLaunch.h"
#include "engine/records/CurrentRecord.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/FormWindowSize.h"
#include "host/Display.h"
#include "host/DialogProvider.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/InterpreterServices.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "support/services/FormEditorServices.h"
#include "toolbox/Windows.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using formtest::Events;
using formtest::MakeForm;

constexpr int16_t kFormId = 3;
const TbRect kFieldRect { 10, 10, 30, 200 };
const TbRect kBottom { 120, 10, 121, 240 };
// Inside the field: where its eight letters are, and right of them.
const TbRect kTextPart { 12, 12, 28, 100 };
const TbRect kPastText { 12, 130, 28, 198 };

int16_t gFormMethod = 0;

class DisplayRecordTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        savedEditor = TheFormEditorServices();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        // The form's method adds "F" to vLog.
        MethodCodeBuilder method;
        TokenLineBuilder line;
        line.Named(kTokProcessVariable, "vLog").Kind(kTokAssign).Named(kTokProcessVariable, "vLog").Operator(0).Alpha("F");
        method.AddLine(line);
        MethodCode code = method.Take(true);
        ASSERT_EQ(noErr, SaveMethodCode(&gFormMethod, code));
        DisposeMethodCode(&code);
        const uint8_t chunk[] = { 'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'A', 'Y', 'I' };
        Handle form = TbHandleNew(sizeof chunk);
        std::memcpy(*form, chunk, sizeof chunk);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
        TheFormEditorServices().ReadFormFromIFF = [](Handle resource, Handle* out) -> OSErr {
            *out = nullptr;
            if (!IsChunkForm(*resource, TbHandleGetSize(resource)))
                return 9001;
            *out = MakeForm({ {},
                              { { .kind = 1, .name = "fName", .rect = kFieldRect },
                                { .kind = formrec::kKindLine, .name = "bottom", .rect = kBottom } } },
                            Events({ 1 }));
            formrec::SetWord(formrec::PageFirst(*out, 1), formrec::kFieldNumberOffset, 1);
            return noErr;
        };
    }
    void TearDown() override
    {
        TheFormEditorServices() = savedEditor;
        DatabaseRunFixture::TearDown();
    }
    FormEditorServices savedEditor;
};

int16_t RunTyped(const std::vector<std::string>& texts)
{
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        Handle line = NewTokenLine();
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
    }
    MethodCode code = method.Take(true);
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    DisposeMethodCode(&code);
    return CurrentLanguageProcess().stopCode;
}

std::string TakeLog()
{
    LanguageValueRecord v;
    GetVariable(kScopeProcess, reinterpret_cast<ConstStringPtr>("\004vLog"), v, 0);
    std::string log = v.type == kLvText ? interptest::TextOf(v) : std::string();
    ClearValue(v);
    RunTyped({ "vLog:=\"\"" });
    return log;
}

// Dark pixels of the window's rectangle (window coordinates) on the screen.
int Ink(TbWindow* w, const TbRect& r)
{
    TbWindowsMarkScreenChanged();
    TbWindowsComposite(HostDisplayScreenSurface());
    cairo_surface_t* screen = HostDisplayScreenSurface();
    cairo_surface_flush(screen);
    const uint8_t* data = cairo_image_surface_get_data(screen);
    const int stride = cairo_image_surface_get_stride(screen);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t p;
            std::memcpy(&p, data + (w->bounds.top + y) * stride + (w->bounds.left + x) * 4, 4);
            n += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        }
    return n;
}

struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool refused;     // the user's group may not see the form
    bool drawn;
    const char* log;  // what the form's method wrote
};

TEST_F(DisplayRecordTest, TheLoadedRecordIsDrawnWithItsInputFormIntoTheCurrentWindow)
{
    const std::vector<Case> cases = {
        { "a loaded record", { "ALL RECORDS([T])", "FIRST RECORD([T])", "DISPLAY RECORD([T])" }, false, true, "F" },
        { "no loaded record", { "ALL RECORDS([T])", "UNLOAD RECORD([T])", "DISPLAY RECORD([T])" }, false, false, "" },
        { "a form the user may not see", { "ALL RECORDS([T])", "FIRST RECORD([T])", "DISPLAY RECORD([T])" }, true,
          false, "" },
    };
    testsupport::ChildOutcome run = RunInNewProcess(
        [&] {
            static Handle sList;
            sList = formtest::MakeFormList({ { "Input", kFormId, gFormMethod } });
            TheFormResourceServices().TableFormList = [](int16_t table) -> Handle {
                return table == 1 ? sList : nullptr;
            };
            TableInputForm(1).Init(sList);
            TableInputForm(1).SetByIndex(1, FormListEntry(sList, 1));
            ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"WWWWWWWW\"", "SAVE RECORD([T])" }));
            const TbRect bounds { 60, 40, 460, 540 };
            TbWindow* window = TbWindowNew(bounds, reinterpret_cast<ConstStringPtr>("\001W"), true, false, false, 0);
            ASSERT_NE(window, nullptr);
            CurrentTaskUser()->processWindow = window;
            for (size_t k = 0; k < cases.size(); ++k) {
                const Case& c = cases[k];
                const std::string key = std::to_string(k);
                TbWindowResize(window, 500, 400, false);
                {
                    PortSetter port(&window->port);
                    TbRectErase(window->port.portRect);
                }
                TakeLog();
                DialogScript().Reset();
                int16_t group = c.refused ? 3 : 0;
                std::memcpy(const_cast<uint8_t*>(FormListEntry(sList, 1)) + 44, &group, 2);
                gInterpreterServices.UserInGroup = [](int16_t g, ConstStringPtr) { return g != 3; };
                testsupport::ChildReport("stop" + key, RunTyped(c.lines));
                gInterpreterServices.UserInGroup = InterpreterServices {}.UserInGroup;
                testsupport::ChildReport("ink" + key, int64_t(Ink(window, kTextPart)));
                testsupport::ChildReport("past" + key, int64_t(Ink(window, kPastText)));
                testsupport::ChildReport("width" + key, int64_t(window->port.portRect.right - window->port.portRect.left));
                testsupport::ChildReport("log" + key, TakeLog());
                testsupport::ChildReport("alerts" + key, int64_t(DialogScript().DialogsRun()));
            }
            CurrentTaskUser()->processWindow = nullptr;
            TbWindowDispose(window);
            UnloadRecord(1);
            TableInputForm(1) = FormRef {};
            TbHandleDispose(sList);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { StartFormRuntime, StopFormRuntime },
          { StartRecordEntry, StopRecordEntry } });
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string key = std::to_string(k);
        EXPECT_EQ(run.Int("stop" + key), 0);
        // The form's method runs at the load, and again at each redraw the screen asks
        // for, however many the machine's timing brings: only whether it ran counts.
        const std::string log = run.Text("log" + key);
        EXPECT_EQ(log.empty(), std::string(c.log).empty()) << log;
        EXPECT_EQ(log.find_first_not_of('F'), std::string::npos) << log;
        EXPECT_EQ(run.Int("ink" + key) > 20, c.drawn) << run.Int("ink" + key);
        EXPECT_LT(run.Int("past" + key) * 4, std::max<int64_t>(run.Int("ink" + key), 1)) << "the value's letters, not a frame";
        EXPECT_EQ(run.Int("width" + key) != 500, c.drawn) << "the window takes the form's width";
        EXPECT_EQ(run.Int("alerts" + key), c.refused ? 1 : 0);
    }
}

} // namespace
