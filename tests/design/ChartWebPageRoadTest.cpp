// A form with a chart area served to a browser by the built 7q over 127.0.0.1: a
// project method makes a column chart with the chart's commands in the area's variable
// and shows the form; the page's image of the area is fetched and shows the chart's
// bars in their series' colours.
#include "tests/design/FormListFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "language/commands/RecordCommands.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "host/Imaging.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginLoader.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "toolbox/Resources.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// The form is added to the structure as a resource with this number, and StoreSingleForm is handed
// the same one, so the two uses must agree.
constexpr int16_t kFormId = 3;

// Builds the form's objects in a LayoutEditor and has it write them into a new handle. If the save
// fails the handle is disposed and null comes back, so the caller checks for null before adding
// the resource.
Handle StoredForm()
{
    LayoutEditor e;
    e.fPages.lastPage = 1;
    // Two entries, because pages are indexed by number up to lastPage: entry 0 stays empty and
    // both objects go on page 1.
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* field = new FieldObject(&e);
    field->fTableNumber = 1;
    field->fFieldNumber = 1;
    field->fBounds = { 10, 10, 30, 200 };
    auto* area = new VarObject(&e);
    area->SetDataType(kCtlPluginArea, true);
    area->SetVariableName(PString("Sales").s);
    area->SetName(PString("Sales").s);
    // Top, left, bottom, right: 240 - 40 = 200 high and 310 - 10 = 300 wide, the same size the
    // method gives the chart with CT SET DOCUMENT SIZE.
    area->fBounds = { 40, 10, 240, 310 };
    // The objects are linked in both directions, and the page entry holds the two ends of that
    // chain; an object added here needs all three kept in step.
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


// The lines as typed, against the program's words and the chart's command names.
MethodCodeBuilder Typed(const std::vector<std::string>& texts)
{
    // The files stay open until the last line is tokenised, since the plugin's command names are
    // read from a string list while they are open.
    std::vector<int16_t> files;
    for (const char* name : { "Framework.RSR", "Res7Q.RSR", "Intl.RSR", "Syntax.RSR" })
        files.push_back(TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead));
    LoadedPlugin p;
    p.name = "Plotwise";
    p.id = 14500;
    p.commandList = 14500;
    const int16_t count = TbStringListCount(14500);
    // String list items count from 1, and each arrives as a Pascal string: item[0] is the length
    // and the characters start at item + 1.
    for (int16_t i = 1; i <= count; ++i) {
        uint8_t item[256] = {};
        TbStringListGetItem(item, 14500, i);
        p.commands.emplace_back(reinterpret_cast<const char*>(item + 1), item[0]);
    }
    RegisterPlugin(p);
    const InterpreterServices defaults;
    gInterpreterServices.ExternalRoutines = PluginRoutines;
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        Handle line = NewTokenLine();
        // A non-fatal check, since a fatal one cannot be used in a function that returns a value;
        // a line that fails is named and the rest are still tried.
        EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()),
                                  true))
            << text;
        method.AddLine(line);
    }
    gInterpreterServices.ExternalRoutines = defaults.ExternalRoutines;
    UnloadAllPlugins();
    // Closed in the reverse of the opening order; a negative reference is a file that did not open
    // and is skipped.
    for (auto it = files.rbegin(); it != files.rend(); ++it)
        if (*it >= 0)
            TbResFileClose(*it);
    return method;
}

class ChartWebPageRoadTest : public DatabaseRunFixture {};

TEST_F(ChartWebPageRoadTest, AFormsChartAreaOnAPageShowsTheChartsPicture)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle form = StoredForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        ASSERT_NO_FATAL_FAILURE(formlist::StoreSingleForm(kFormId));
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        // Two series of three categories need 2 * 3 = 6 values, so the sizes of the arrays and the
        // counts passed to CT Chart arrays change together.
        MethodCodeBuilder show = Typed({
            "Sales:=CT New offscreen area",
            "CT SET DOCUMENT SIZE(Sales;300;200)",
            "ARRAY TEXT(aCat;3)", "aCat{1}:=\"Jan\"", "aCat{2}:=\"Feb\"", "aCat{3}:=\"Mar\"",
            "ARRAY TEXT(aSeries;2)", "aSeries{1}:=\"North\"", "aSeries{2}:=\"South\"",
            "ARRAY REAL(aValues;6)", "aValues{1}:=10", "aValues{2}:=20", "aValues{3}:=30", "aValues{4}:=40",
            "aValues{5}:=50", "aValues{6}:=60",
            "$c:=CT Chart arrays(Sales;2;3;aCat;aSeries;aValues)",
        });
        show.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        show.AddLine(TokenLineBuilder().Command(kCmdModifyRecord).Take());
        StoreProjectMethods({ { "Show", &show } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    // The record the form shows.
    const testsupport::ChildOutcome made = RunInNewProcess([] {
        bool saved = LoadRecordImage(kRecordNew, 1, false, false, nullptr);
        TableState(1).modified = 1;
        // Short-circuits: nothing is saved if the new record could not be loaded, and "saved" is
        // then reported false.
        saved = saved && SaveRecord(1, nullptr, false) == 0;
        UnloadRecord(1);
        // The program that serves the page is a separate process, so the record has to leave this
        // one's cache to be seen there.
        RequestCacheFlush(false);
        testsupport::ChildReport("saved", saved);
    });
    ASSERT_TRUE(made.Bool("saved"));
    fs::create_directories(home / "WebFolder");
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.html";
    // Reads the file anew at each call, because every fetch writes its answer to the same path.
    // The page is therefore copied into a string before the image is fetched over it.
    auto text = [&] {
        const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
        return std::string(b.begin(), b.end());
    };
    ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
    // The link in the stored page is a plain start.html; the context is taken from the link as
    // served and appended to the method's address, so that request belongs to the same context.
    const std::string marker = webtest::FirstLinkContext(text());
    ASSERT_FALSE(marker.empty()) << text();
    ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/Show" + marker, body), "200") << program.Errors();
    const std::string page = text();
    const size_t img = page.find("7Qimg/7QVar.Sales/");
    ASSERT_NE(img, std::string::npos) << page << "\n" << program.Errors();
    // The match lies inside a quoted attribute, so the address runs from just after the quote
    // before it to the next quote after it.
    const size_t start = page.rfind('"', img) + 1;
    const std::string src = page.substr(start, page.find('"', img) - start);
    std::string pageBase = base + "/";
    // 12 is the length of the searched text up to and including its opening quote, so the copy
    // starts at the address itself.
    if (const size_t baseAt = page.find("<BASE HREF=\""); baseAt != std::string::npos)
        pageBase = page.substr(baseAt + 12, page.find('"', baseAt + 12) - baseAt - 12);
    // An address starting with a slash is resolved against the host, any other against the page's
    // BASE address, or the server's root if the page has none.
    const std::string url = src[0] == '/' ? base + src : pageBase + src;
    ASSERT_EQ(webtest::CurlUrl(url, body), "200") << program.Errors();
    host::PixelImage image;
    std::string reason;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(body);
    ASSERT_TRUE(host::DecodeImage(bytes.data(), bytes.size(), image, &reason)) << reason;
    // The chart's picture at the document's size (the pens' 4 pixels round it), its
    // bars blue and red.
    EXPECT_EQ(308, image.width);
    EXPECT_EQ(208, image.height);
    int64_t blue = 0, red = 0;
    for (uint32_t c : image.pixels) {
        // Red, green and blue sit in the low three bytes and the top byte is ignored. For example
        // 0x4472C4 splits into 68, 114, 196 and counts as blue, while 0xC03020 gives 192, 48, 32
        // and counts as red. No pixel can count as both, as blue needs r below 100 and red needs r
        // above 170.
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        blue += b > 150 && r < 100 && g > 60 && g < 150 ? 1 : 0;
        red += r > 170 && g < 100 && b < 60 ? 1 : 0;
    }
    EXPECT_GT(blue, 100);
    // With the values taken series by series, North's bars add up to 10 + 20 + 30 = 60 and South's
    // to 40 + 50 + 60 = 150, a ratio of 2.5. Taken alternately they would be 90 and 120, about
    // 1.3, so the factor of 2 also checks the order of the values.
    EXPECT_GT(red, 2 * blue) << "South's bars stand higher";
    // The program has to end with code 0 after the signal, so its shutdown is tested too.
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

} // namespace
