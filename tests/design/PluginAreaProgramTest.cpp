// A plug-in's area the way a user meets it, in the program as it starts: a real plug-in
// library (tests/design/AreaPlugin.c, built by the tests) lies in the trusted "Plugins"
// folder beside the structure, whose input form, written by the form editor's writer,
// holds an area naming the plug-in's routine. Modifying a record shows the form for
// entry: the plug-in receives the area's description (asked again by its answer
// 0x900), its initialisation, the focus question and the update with the area's
// rectangle, and the end when Escape closes the entry. DISPLAY RECORD of the same form
// begins and ends the area too; there the plug-in answers 0x600 to the description
// and never receives the initialisation. The area's frame is on the window.
#include "tests/design/FormListFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/ListRoadHelpers.h"
#include "tests/plugins/gateway/PluginResources.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include "app/ProcessLaunch.h"
#include "app/ProgramMain.h"
#include "data/print/FormPrinting.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/records/CurrentRecord.h"
#include "forms/entry/RecordEntry.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "host/Display.h"
#include "host/Settings.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/DispatcherServices.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "plugins/oletools/OleTools.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "tests/host/PrintingFixture.h"
#include "toolbox/Memory.h"
#include "toolbox/Print.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

constexpr int16_t kFormId = 3;
const TbRect kNameRect { 10, 10, 30, 200 };
const TbRect kAreaRect { 50, 20, 130, 220 };

// The input form as the form editor stores it: a field and the plug-in area, framed.
Handle StoredForm(const char* routine = "Area fixture")
{
    LayoutEditor e;
    e.fProperties.fixedWidth = e.fProperties.fixedHeight = false;
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* field = new FieldObject(&e);
    field->fTableNumber = 1;
    field->fFieldNumber = 1;
    field->fBounds = kNameRect;
    field->SetName(PString("fName").s);
    auto* area = new VarObject(&e);
    area->SetDataType(kCtlExternalArea, true);
    area->SetVariableName(PString("vArea").s);
    area->SetName(PString("vArea").s);
    area->SetDisplayFormat(routine);
    area->fAppearance = 1;
    area->fBounds = kAreaRect;
    field->SetNext(area);
    area->SetPrevious(field);
    e.fPages.pages[1] = { field, area };
    Handle h = TbHandleNew(0);
    if (!e.Save(h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}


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

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The area events of a log, in order, and its description lines.
struct AreaLog {
    std::vector<int> whats;
    std::vector<std::vector<int>> lines;        // per event: what, message, when, v, h, modifiers, rect
    std::vector<std::vector<long>> descriptions; // per description line, its fields
};

AreaLog Parse(const std::string& text)
{
    AreaLog log;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (line.rfind("D ", 0) == 0) {
            std::string d;
            fields >> d;
            std::vector<long> values;
            for (long v; fields >> v;)
                values.push_back(v);
            log.descriptions.push_back(values);
            continue;
        }
        std::vector<int> values;
        for (int i = 0; i < 10; ++i) {
            int v = 0;
            fields >> v;
            values.push_back(v);
        }
        // Idle time comes and goes with the machine's speed: it is left out.
        if (values[0] == kSqAreaIdle)
            continue;
        log.whats.push_back(values[0]);
        log.lines.push_back(values);
    }
    return log;
}

class PluginAreaProgramTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle form = StoredForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        formlist::StoreSingleForm(kFormId);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
        // The plug-in, described by its companion, in the folder beside the structure
        // that the settings trust.
        const fs::path plugins = home.path() / "Plugins";
        fs::create_directories(plugins);
        fs::permissions(plugins, fs::perms(0755), fs::perm_options::replace);
        fs::copy_file(DESIGN_AREAPLUGIN_PATH, plugins / "Area.so");
        fs::permissions(plugins / "Area.so", fs::perms(0755), fs::perm_options::replace);
        plugintest::WritePluginResources(plugins / "Area.RSR", 7200, "Area", 7200, { "Area fixture" });
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(SettingsStatus::Ok,
                  store.SetString("SOFTWARE\\7Q\\Plugins", "TrustedFolders", fs::canonical(plugins).string()));
        env.Set("SEVENQ_AREA_LOG", (home.path() / "area.log").string());
    }
};

TEST_F(PluginAreaProgramTest, ThePluginsAreaLivesOnTheFormInRecordEntryAndInDisplayRecord)
{
    const fs::path log = home.path() / "area.log";
    testsupport::ChildOutcome run = RunInNewProcess(
        [log] {
            // Someone at the screen answers: the keys below reach the entry.
            static ReportingDialogs spy;
            DialogProviderInstall(&spy);
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                 "SAVE RECORD([T])" })));
            // Record entry: the description asked for again, then the initialisation.
            ::setenv("SEVENQ_AREA_602", "0x900", 1);
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
            testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
            ASSERT_NE(gDispatcherServices.RunRecordEntry, nullptr);
            testsupport::ChildReport("accepted", gDispatcherServices.RunRecordEntry(1, false));
            testsupport::ChildReport("entry", ReadAll(log));
            std::filesystem::remove(log);
            // DISPLAY RECORD: the plug-in refuses the initialisation.
            ::setenv("SEVENQ_AREA_602", "0x600", 1);
            const TbRect bounds { 60, 40, 460, 540 };
            TbWindow* window = TbWindowNew(bounds, reinterpret_cast<ConstStringPtr>("\001W"), true, false, false, 0);
            CurrentTaskUser()->processWindow = window;
            {
                PortSetter port(&window->port);
                TbRectErase(window->port.portRect);
            }
            testsupport::ChildReport("display stop",
                                     int64_t(RunTyped({ "ALL RECORDS([T])", "FIRST RECORD([T])", "DISPLAY RECORD([T])" })));
            testsupport::ChildReport("display", ReadAll(log));
            // The area's frame on the window: its left edge drawn, its inside not.
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            cairo_surface_t* screen = HostDisplayScreenSurface();
            cairo_surface_flush(screen);
            const uint8_t* data = cairo_image_surface_get_data(screen);
            const int stride = cairo_image_surface_get_stride(screen);
            auto inked = [&](int x0, int x1, int y0, int y1) {
                int n = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        uint32_t p;
                        std::memcpy(&p, data + (window->bounds.top + y) * stride + (window->bounds.left + x) * 4, 4);
                        n += (p & 0xFFFFFF) != 0xFFFFFF;
                    }
                return n;
            };
            testsupport::ChildReport("edge", int64_t(inked(kAreaRect.left - 2, kAreaRect.left + 2, kAreaRect.top + 5,
                                                           kAreaRect.bottom - 5)));
            testsupport::ChildReport("inside", int64_t(inked(kAreaRect.left + 10, kAreaRect.right - 10,
                                                             kAreaRect.top + 10, kAreaRect.bottom - 10)));
            CurrentTaskUser()->processWindow = nullptr;
            TbWindowDispose(window);
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Int("saved"), 0);
    EXPECT_FALSE(run.Bool("accepted")) << "Escape cancels";

    const AreaLog entry = Parse(run.Text("entry"));
    ASSERT_GE(entry.whats.size(), 5u) << run.Text("entry");
    const std::vector<int> opening { kSqAreaDescribe, kSqAreaDescribeAgain, kSqAreaInit, kSqAreaCanFocus };
    EXPECT_EQ(std::vector<int>(entry.whats.begin(), entry.whats.begin() + 4), opening) << run.Text("entry");
    EXPECT_EQ(entry.whats.back(), kSqAreaDeinit) << "the entry's close ends the area";
    EXPECT_NE(std::find(entry.whats.begin(), entry.whats.end(), kSqAreaUpdate), entry.whats.end()) << "drawn";
    // The area's rectangle in the entry window: the form's content starts right of the
    // navigation palette.
    for (const std::vector<int>& l : entry.lines)
        if (l[0] == kSqAreaUpdate) {
            EXPECT_EQ(l[6], kAreaRect.top);
            EXPECT_GE(l[7], kAreaRect.left);
            EXPECT_EQ(l[8] - l[6], kAreaRect.bottom - kAreaRect.top);
            EXPECT_EQ(l[9] - l[7], kAreaRect.right - kAreaRect.left);
        }
    EXPECT_EQ(entry.lines[2][1], 0) << "the initialisation's message";
    EXPECT_EQ(entry.lines[2][5], 1) << "an entry that takes the focus";
    ASSERT_EQ(entry.descriptions.size(), 2u);
    for (const std::vector<long>& d : entry.descriptions) {
        ASSERT_EQ(d.size(), 15u);
        EXPECT_EQ(d[0], kSqAreaVersion);
        EXPECT_GT(d[1], 0) << "the routine's number";
        EXPECT_EQ(d[2], 0) << "not selected";
        EXPECT_EQ(d[5], 0) << "no private data";
        EXPECT_GE(d[6], 1) << "a look";
        EXPECT_EQ(d[8], 1) << "a current port";
        EXPECT_EQ(d[12], 1) << "the initialisation's modifiers";
        EXPECT_EQ(d[13], 1) << "the page";
        EXPECT_EQ(d[14], 1) << "the object's page";
    }

    EXPECT_EQ(run.Int("display stop"), 0);
    const AreaLog display = Parse(run.Text("display"));
    EXPECT_EQ(display.whats, (std::vector<int> { kSqAreaDescribe, kSqAreaCanFocus, 69, 72, kSqAreaUpdate, kSqAreaDeinit }))
        << "0x600 leaves the initialisation out\n" << run.Text("display");
    ASSERT_EQ(display.descriptions.size(), 1u);
    EXPECT_EQ(display.descriptions[0][12], 2) << "an entry that does not take the focus";
    EXPECT_GT(run.Int("edge"), (kAreaRect.bottom - kAreaRect.top) / 2) << "the area's frame";
    EXPECT_EQ(run.Int("inside"), 0) << "the area draws nothing of its own here";
}

// The form printed as the table's output form with the record's area from 0 to 140: an
// area that prints itself is asked for the height left to print and given, page after
// page, the part that fits; one that has nothing to print gets no print event.
struct AreaPrintCase {
    const char* name;
    const char* height; // what the plug-in prints in all
    int printEvents;    // at least this many print events
    int pages;          // at least this many pages
};

class PluginAreaPrintTest : public PluginAreaProgramTest, public ::testing::WithParamInterface<AreaPrintCase> {};

std::string sAreaPdf;

TEST_P(PluginAreaPrintTest, AnAreaThatPrintsItselfIsGivenItsHeightPageByPage)
{
    const AreaPrintCase& c = GetParam();
    env.Set("SEVENQ_AREA_PRINT", c.height);
    sAreaPdf = (home.path() / "area.pdf").string();
    const fs::path log = home.path() / "area.log";
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"", "SAVE RECORD([T])" })));
            // Its bands: the record 0 to 140, the break area to 150, the footer to 170.
            uint8_t* entry = reinterpret_cast<uint8_t*>(*TheFormResourceServices().TableFormList(1)) + kFormListHead;
            const int16_t areas = 1, lines[4] = { 170, 0, 140, 150 };
            std::memcpy(entry + kFormEntryListSettingsOffset, &areas, 2);
            std::memcpy(entry + kFormEntryListBlockOffset, lines, sizeof lines);
            TableOutputForm(1).Clear();
            RunTyped({ "ALL RECORDS([T])" });
            TbPrintDestinationSet(2, sAreaPdf);
            PrintFormSelection(1, true, true, false);
            testsupport::ChildReport("ok", int64_t(CurrentLanguageProcess().okCode));
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("saved"), 0);
    EXPECT_EQ(run.Int("ok"), 1);
    const AreaLog printed = Parse(ReadAll(log));
    int events = 0, height = 0, asked = 0;
    bool told = false;
    for (const std::vector<int>& line : printed.lines) {
        told = told || line[0] == 27;
        asked += line[0] == 28 ? 1 : 0;
        if (line[0] == kSqAreaPrint) {
            ++events;
            height += line[8] - line[6];
        }
    }
    EXPECT_TRUE(told) << "asked whether it prints itself";
    EXPECT_GT(asked, 0) << "asked for its height";
    EXPECT_GE(events, c.printEvents);
    EXPECT_EQ(height, std::atoi(c.height)) << "every unit printed once";
    ASSERT_TRUE(fs::exists(sAreaPdf));
    EXPECT_GE(std::atoi(printtest::PdfInfo(sAreaPdf)["Pages"].c_str()), c.pages);
}

INSTANTIATE_TEST_SUITE_P(Heights, PluginAreaPrintTest,
                         ::testing::Values(AreaPrintCase { "OverPages", "1500", 2, 2 }, AreaPrintCase { "Nothing", "0", 0, 1 }),
                         [](const ::testing::TestParamInfo<AreaPrintCase>& info) { return std::string(info.param.name); });

// The program's own OLE tools area on the same form: shown by DISPLAY RECORD, it says
// on the window that objects are not available here, and its commands reach the
// plug-in from a method (an area it does not list makes nothing).
TEST_F(PluginAreaProgramTest, TheOleToolsAreaSaysObjectsAreNotAvailable)
{
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    ASSERT_EQ(noErr, PseudoRemoveResourceByID("FO7Q"_os, kFormId, true));
    Handle form = StoredForm("OLE Area");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            testsupport::ChildReport("saved", int64_t(RunTyped({ "CREATE RECORD([T])", "[T]Name:=\"Nadia\"",
                                                                 "SAVE RECORD([T])" })));
            testsupport::ChildReport("command", int64_t(RunTyped({ "ALL RECORDS([T])", "FIRST RECORD([T])",
                                                                   "$r:=OLE INSERT DOCUMENT(0;\"a.doc\")",
                                                                   "[T]Name:=String($r)", "SAVE RECORD([T])" })));
            UnloadRecord(1);
            testsupport::ChildReport("answer", listroad::StoredName(0));
            const TbRect bounds { 60, 40, 460, 540 };
            TbWindow* window = TbWindowNew(bounds, reinterpret_cast<ConstStringPtr>("\001W"), true, false, false, 0);
            CurrentTaskUser()->processWindow = window;
            {
                PortSetter port(&window->port);
                TbRectErase(window->port.portRect);
            }
            testsupport::ChildReport("display stop",
                                     int64_t(RunTyped({ "ALL RECORDS([T])", "FIRST RECORD([T])", "DISPLAY RECORD([T])" })));
            TbWindowsMarkScreenChanged();
            TbWindowsComposite(HostDisplayScreenSurface());
            cairo_surface_t* screen = HostDisplayScreenSurface();
            cairo_surface_flush(screen);
            const uint8_t* data = cairo_image_surface_get_data(screen);
            const int stride = cairo_image_surface_get_stride(screen);
            int ink = 0;
            for (int y = kAreaRect.top + 2; y < kAreaRect.top + 20; ++y)
                for (int x = kAreaRect.left + 3; x < kAreaRect.right - 3; ++x) {
                    uint32_t p;
                    std::memcpy(&p, data + (window->bounds.top + y) * stride + (window->bounds.left + x) * 4, 4);
                    ink += (p & 0xFFFFFF) != 0xFFFFFF;
                }
            testsupport::ChildReport("ink", int64_t(ink));
            testsupport::ChildReport("areas after", int64_t(OleToolsAreaCount()));
            CurrentTaskUser()->processWindow = nullptr;
            TbWindowDispose(window);
            UnloadRecord(1);
        },
        ProgramLayers());
    ASSERT_TRUE(run.Bool("open"));
    EXPECT_EQ(run.Int("saved"), 0);
    EXPECT_EQ(run.Int("command"), 0) << "the command has a body";
    EXPECT_EQ(run.Text("answer"), "0") << "no area listed: nothing made";
    EXPECT_EQ(run.Int("display stop"), 0);
    EXPECT_GT(run.Int("ink"), 20) << "the area's text is drawn in it";
    EXPECT_EQ(run.Int("areas after"), 0) << "the display's end ends the area";
}

// The OLE area as the form editor draws it (its design event): framed, the shipped
// placeholder picture at its top left, the plug-in's label beside it; the program's
// start loaded the picture with the plug-in.
TEST_F(PluginAreaProgramTest, TheOleToolsAreaInTheFormEditorShowsThePlaceholderPicture)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            TbPort* saved = TbPortCurrent();
            TbPort port {};
            if (TbPortOpenSized(&port, 240, 80) != noErr)
                return;
            TbPortSetCurrent(&port);
            SqAreaEvent event {};
            event.what = 26;
            int16_t rect[4] { 10, 10, 60, 200 };
            uint8_t name[32] = { 4, 'v', 'O', 'l', 'e' };
            int32_t reference = 0;
            void* params[5] { &event, rect, name, &reference, nullptr };
            SqRoutineCall call { 5, params, &reference };
            OleToolsPluginMain(1, &call, nullptr, nullptr);
            testsupport::ChildReport("answer", int64_t(event.message));
            cairo_surface_flush(port.surface);
            auto ink = [&](int x, int y) {
                return int64_t((testsupport::PixelAt(port.surface, x, y) & 0xFFFFFF) != 0xFFFFFF);
            };
            // The picture from 14, 14: its page's left edge at x 6, a text line at y 14.
            testsupport::ChildReport("frame", ink(10, 30));
            testsupport::ChildReport("page edge", ink(14 + 6, 14 + 20));
            testsupport::ChildReport("page line", ink(14 + 12, 14 + 14));
            testsupport::ChildReport("between lines", ink(14 + 12, 14 + 15));
            int64_t label = 0;
            for (int y = 12; y < 45; ++y)
                for (int x = 14 + 36; x < 198; ++x)
                    label += ink(x, y);
            testsupport::ChildReport("label", label);
            TbPortClose(&port);
            TbPortSetCurrent(saved);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("answer"), 102) << "drawn in design mode";
    EXPECT_EQ(run.Int("frame"), 1);
    EXPECT_EQ(run.Int("page edge"), 1) << "the placeholder picture";
    EXPECT_EQ(run.Int("page line"), 1);
    EXPECT_EQ(run.Int("between lines"), 0);
    EXPECT_GT(run.Int("label"), 30) << "the label beside the picture";
}

} // namespace
