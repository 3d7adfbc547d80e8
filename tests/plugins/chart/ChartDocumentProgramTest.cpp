// A chart document the way a user makes one: the built 7q runs a structure whose
// "On Startup" method, typed with the names of 'STR#' 14500, makes an offscreen
// chart document, draws into it, sets attributes and saves it as a file; a new run of
// the program opens that file by command and reads every attribute back (the arrays
// of a chart reach the command as the variables' own values). A damaged
// file is refused with its error code and text, and the document keeps what it held.
#include "tests/net/xml/StartupMethodProgram.h"

#include "framework/graphics/GraphicsStart.h"
#include "host/Files.h"
#include "language/code/Tokeniser.h"
#include "language/services/InterpreterServices.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/PieChart.h"
#include "plugins/gateway/PluginApi.h"
#include "language/runtime/LanguageProcess.h"
#include "plugins/gateway/PluginLoader.h"
#include "tests/app/ProgramRun.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace startupmethod;
namespace fs = std::filesystem;

// The fixture turns typed lines into tokens in the test's own process, stores them as the
// structure's startup method and lets the program run it to its end. What the method found out
// comes back as text: its ALERT lines are looked for in the run's error output. A test calls
// MakeStructure and MakeSandbox before its first RunStartup.
class ChartDocumentProgramTest : public StartupMethodProgramTest {
protected:
    // The lines as typed, tokenised against the program's words and the chart's
    // command names from the shipped list.
    std::vector<Handle> Typed(const std::vector<std::string>& texts)
    {
        // The shipped resource files must be open before the list 14500 and the program's words
        // can be read. A failed open is kept in the vector as a negative number, which the closing
        // loop skips.
        std::vector<int16_t> files;
        for (const char* name : { "Framework.RSR", "Res7Q.RSR", "Intl.RSR", "Syntax.RSR" })
            files.push_back(TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead));
        // This registration stands in for loading the plugin: it carries the id, the list number
        // and the names. The names are added in list order, counted from 1, so each keeps its
        // place in the shipped list.
        LoadedPlugin p;
        p.name = "Plotwise";
        p.id = 14500;
        p.commandList = 14500;
        const int16_t count = TbStringListCount(14500);
        EXPECT_GT(count, 120) << "the shipped command list";
        for (int16_t i = 1; i <= count; ++i) {
            // An item is a length byte followed by its characters, so 256 bytes hold the longest
            // one. For "CT SELECT" item[0] is 9 and the text starts at item + 1.
            uint8_t item[256] = {};
            TbStringListGetItem(item, 14500, i);
            p.commands.emplace_back(reinterpret_cast<const char*>(item + 1), item[0]);
        }
        RegisterPlugin(p);
        // A default-built services object supplies the hook that is put back once the lines are
        // tokenised.
        const InterpreterServices defaults;
        // The hook lets the tokeniser ask the registered plugin for its command names, so it has
        // to be set before the first line is read.
        gInterpreterServices.ExternalRoutines = PluginRoutines;
        std::vector<Handle> lines;
        for (const std::string& text : texts) {
            Handle line = NewTokenLine();
            // Text and length are passed separately. A line that fails to tokenise is named in the
            // message, because the method would otherwise run with a broken step.
            EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()),
                                      int32_t(text.size()), true))
                << text;
            lines.push_back(line);
        }
        // Hook and registration are undone before returning, since a test calls this function
        // several times in one process and each call registers the plugin again.
        gInterpreterServices.ExternalRoutines = defaults.ExternalRoutines;
        UnloadAllPlugins();
        // The files are closed in the reverse of the order in which they were opened.
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            if (*it >= 0)
                TbResFileClose(*it);
        return lines;
    }

    std::string RunStartup(const std::vector<std::string>& texts)
    {
        std::vector<Handle> lines = Typed(texts);
        // The added quit command ends the program after the last typed line, so Finish gets an
        // exit code to compare with 0. The callers therefore need not type it themselves.
        lines.push_back(Line("", kCmdQuit, {}));
        AddStartupMethod(lines);
        // A fresh program process is started for each call, so a later run can know about an
        // earlier one just what was left on disk.
        programrun::Program program(home.path(), { structure });
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }
};

// Four processes take part: one run saves, a second opens and reports, a child process reads and
// rewrites the file, and a last run is offered a damaged copy.
TEST_F(ChartDocumentProgramTest, ADocumentSavedByAMethodIsOpenedByTheNextRun)
{
    MakeStructure();
    programrun::MakeSandbox(home.path());
    const std::string path = (home / "Sales.ctdc").string();
    // The chart gets 3 categories and 2 series, hence 6 values, filled by the loop with 1.5, 3,
    // 4.5 up to 9.
    const std::string saved = RunStartup({
        "$d:=CT New offscreen area",
        "$r:=CT Draw rectangle($d;10;20;110;70;5)",
        "CT SET LINE ATTRIBUTES($d;$r;3;255;2)",
        "CT SET FILL ATTRIBUTES($d;$r;2;CT Make color(0;32768;65535))",
        "CT SET USER VALUE($d;$r;4242)",
        "$o:=CT Draw oval($d;200;200;300;260)",
        "$l:=CT Draw line($d;5;5;50;90;1)",
        "CT SET DOCUMENT SIZE($d;400;500)",
        "ARRAY TEXT(aCat;3)", "aCat{1}:=\"Jan\"", "aCat{2}:=\"Feb\"", "aCat{3}:=\"Mar\"",
        "ARRAY TEXT(aSeries;2)", "aSeries{1}:=\"North\"", "aSeries{2}:=\"South\"",
        "ARRAY REAL(aValues;6)", "For ($i;1;6)", "aValues{$i}:=$i*1.5", "End for",
        "$c:=CT Chart arrays($d;2;1;aCat;aSeries;aValues)", "ALERT(\"made \"+String(CT Last error(vMessage)))",
        // A read selects nothing: the new chart is deselected so that the file
        // holds what a read gives back.
        "CT SELECT($d;-1;0)",
        "CT SAVE DOCUMENT($d;\"" + path + "\";\"\";0)",
        "ALERT(\"saved \"+String(CT Last error(vMessage))+\" \"+String($r)+\" \"+String($o)+\" \"+String($l)+\" \"+String($c))",
    });
    // The error is reported straight after the chart is made, so that a failure to take the arrays
    // can be told from a failure to save.
    EXPECT_NE(saved.find("made 0"), std::string::npos) << "the arrays reached the chart: " << saved;
    EXPECT_NE(saved.find("saved 0 1 2 3 4"), std::string::npos) << saved;

    // What the run left on disk: a chart document of this machine's order and type.
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    // More than 14 bytes must be there before the first four are compared and before byte 14 is
    // overwritten further down.
    ASSERT_GT(bytes.size(), 14u);
    EXPECT_EQ((std::vector<uint8_t> { 0x43, 0x44, 0x54, 0x43 }), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4));
    uint32_t type = 0, creator = 0;
    // Type and creator are read through the host call and not from the byte stream, so they are
    // checked apart from the contents.
    ASSERT_EQ(0, HostReadAfpInfo(path, type, creator));
    EXPECT_EQ(kChartDocMagic, type);
    EXPECT_EQ(kChartDocCreator, creator);

    // The method asks for the id of the first object with CT Get ID instead of reusing the saved
    // one; the scope -1 takes in the whole document.
    const std::string loaded = RunStartup({
        "$d:=CT New offscreen area",
        "CT OPEN DOCUMENT($d;\"" + path + "\";0)",
        "$e:=CT Last error(vMessage)",
        "$n:=CT Count objects($d;-1)",
        "$id:=CT Get ID($d;-1;1)",
        "CT GET LINE ATTRIBUTES($d;$id;vPattern;vColour;vWidth)",
        "CT GET FILL ATTRIBUTES($d;$id;vFill;vFillColour)",
        "CT GET OBJECT RECT($d;$id;vL;vT;vR;vB)",
        "CT GET DOCUMENT SIZE($d;vW;vH)",
        "ALERT(\"loaded \"+String($e)+\" \"+String($n)+\" \"+String(CT Get user value($d;$id))+\" \"+String(vPattern)+\" "
        "\"+String(vColour)+\" \"+String(vWidth)+\" \"+String(vFill)+\" \"+String(vFillColour))",
        "ALERT(\"rect \"+String(vL)+\",\"+String(vT)+\",\"+String(vR)+\",\"+String(vB)+\" size \"+String(vW)+\"x\"+String(vH))",
        "ALERT(\"kinds \"+String(CT Object kind($d;CT Get ID($d;-1;2)))+\" \"+String(CT Object kind($d;CT Get ID($d;-1;3)))+\" \"+String(CT Object kind($d;CT Get ID($d;-1;4))))",
    });
    // In order: error 0, 4 objects, the user value, then line pattern 3, colour 255 and width 2,
    // then fill 2 and its colour. That colour was made from red 0, green 32768 and blue 65535;
    // with blue in the highest of the three bytes it is 255 * 65536 + 128 * 256 + 0 = 16744448.
    EXPECT_NE(loaded.find("loaded 0 4 4242 3 255 2 2 16744448"), std::string::npos) << loaded;
    // Both commands take the rectangle as left, top, right, bottom, so the numbers return in the
    // order typed. The size is width, then height.
    EXPECT_NE(loaded.find("rect 10,20,110,70 size 400x500"), std::string::npos) << loaded;
    // Objects 2, 3 and 4 are the oval, the line and the chart, which shows that the file keeps the
    // order of making.
    EXPECT_NE(loaded.find("kinds 8 10 5"), std::string::npos) << loaded;

    // Read in yet another process, the file gives the same document again: written
    // anew, its stream is the file's byte for byte.
    testsupport::ChildOutcome reread = RunInNewProcess(
        [&] {
            // No host program runs in this child process, so the test calls the plugin's entry
            // point itself: initialise before the first document, release at the end.
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
            int16_t error = 0;
            const int32_t d = ChartNewOffscreenDocument(&error);
            // The document number must be valid before it is turned into a reference.
            ASSERT_NE(0, d);
            ChartDocument& doc = *ChartDocumentOf(d);
            // Results leave the child process as named reports; the parent compares them after the
            // child has ended.
            testsupport::ChildReport("read", int64_t(ChartReadDocumentFile(doc, path)));
            testsupport::ChildReport("objects", int64_t(ChartHandleListCount(ChartHandleOf(doc.objects))));
            std::vector<uint8_t> again;
            // Writing the document again and comparing the streams also covers fields that no
            // command above reads back: a value lost or altered by the read would change a byte.
            ChartWriteDocumentBytes(doc, again);
            testsupport::ChildReport("same", again == testsupport::ReadFileBytes(path));
            // The difference is reported as text too, so that a failure shows where the streams
            // part.
            testsupport::ChildReport("diff", testsupport::ByteDiff(testsupport::ReadFileBytes(path), again));
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { InstallPluginGateway, ReleasePluginGateway },
          { InstallChart, ReleaseChart } });
    EXPECT_EQ(0, reread.Int("read"));
    EXPECT_EQ(4, reread.Int("objects"));
    EXPECT_TRUE(reread.Bool("same")) << "object for object: " << reread.Text("diff");

    // A damaged copy is refused with its code and text; the document keeps its objects.
    std::vector<uint8_t> damaged = bytes;
    // One byte is changed and the length stays the same, so the refusal comes from the contents
    // and not from a file cut short.
    damaged[14] = 0x11;
    const std::string bad = (home / "Damaged.ctdc").string();
    // The damaged bytes go to a name of their own and leave the good file as it was.
    testsupport::WriteFileBytes(bad, damaged);
    const std::string refused = RunStartup({
        "$d:=CT New offscreen area",
        "$r:=CT Draw rectangle($d;10;20;110;70;5)",
        "CT OPEN DOCUMENT($d;\"" + bad + "\";0)",
        "$e:=CT Last error(vMessage)",
        "ALERT(\"refused \"+String($e)+\" \"+vMessage+\" kept \"+String(CT Count objects($d;-1)))",
    });
    // The one object kept is the rectangle drawn before the open. A reader that emptied the
    // document before it had accepted the file would report 0.
    EXPECT_NE(refused.find("refused 17 This is not a chart document. kept 1"), std::string::npos) << refused;
}

TEST_F(ChartDocumentProgramTest, ShapesAPictureAndATextMadeByAMethodAreDrawnByTheNextRun)
{
    MakeStructure();
    programrun::MakeSandbox(home.path());
    const std::string path = (home / "Drawn.ctdc").string();
    // Two documents are used: $s exists just to be turned into the picture $p, and $d is the one
    // saved. Ids count per document, so the rectangle in $d is 1 again although $s already holds
    // an object.
    const std::string saved = RunStartup({
        "$s:=CT New offscreen area",
        "$b:=CT Draw rectangle($s;0;0;40;20;0)",
        "CT SET FILL ATTRIBUTES($s;$b;3;CT Make color(0;0;0))",
        "$p:=CT Area to picture($s;-1)",
        "$d:=CT New offscreen area",
        "$r:=CT Draw rectangle($d;20;20;100;60;0)",
        "CT SET FILL ATTRIBUTES($d;$r;3;CT Make color(0;0;0))",
        "$o:=CT Draw oval($d;150;20;230;100)",
        "CT SET FILL ATTRIBUTES($d;$o;3;CT Make color(0;0;0))",
        "$i:=CT Draw picture($d;$p;20;150)",
        "$t:=CT Draw text($d;150;150;350;180;\"Hello there\")",
        "CT SET DOCUMENT SIZE($d;400;300)",
        "CT SAVE DOCUMENT($d;\"" + path + "\";\"\";0)",
        "ALERT(\"drawn \"+String(CT Last error(vMessage))+\" \"+String($r)+\" \"+String($o)+\" \"+String($i)+\" \"+String($t))",
    });
    // The test stops here if the save failed, because the measurements below need the file.
    ASSERT_NE(saved.find("drawn 0 1 2 3 4"), std::string::npos) << saved;

    // The next run reads the file and draws its objects into a world; each object's
    // window rectangle is where its ink is.
    testsupport::ChildOutcome drawn = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
            int16_t error = 0;
            const int32_t d = ChartNewOffscreenDocument(&error);
            ASSERT_NE(0, d);
            ChartDocument& doc = *ChartDocumentOf(d);
            testsupport::ChildReport("read", int64_t(ChartReadDocumentFile(doc, path)));
            Handle list = ChartHandleOf(doc.objects);
            testsupport::ChildReport("objects", int64_t(ChartHandleListCount(list)));
            TbPort* world = nullptr;
            // The world has 32 bits per pixel and 600 x 600 pixels, more than the document's 400 x
            // 300, which leaves room to look for ink outside an object.
            ASSERT_EQ(noErr, TbOffscreenNew(&world, 32, TbRect { 0, 0, 600, 600 }, 0));
            {
                // The braces end the setter's life before the pixels are read and the world is
                // disposed of.
                PortSetter into(world);
                ChartDrawObjectList(doc, list);
            }
            const TbBitMap bits = TbPortSurfaceBits(*world);
            // Counts the pixels in a rectangle that are not white. The loops are cut to the 600 x
            // 600 world, so a rectangle reaching over an edge does not read outside the pixel
            // memory.
            auto ink = [&](const TbRect& r) {
                int64_t n = 0;
                for (int v = std::max<int>(r.top, 0); v < std::min<int>(r.bottom, 600); ++v)
                    for (int h = std::max<int>(r.left, 0); h < std::min<int>(r.right, 600); ++h) {
                        uint32_t p;
                        // Row v starts at v * rowBytes and each pixel takes 4 bytes; the copy
                        // reads them without relying on the alignment of the address.
                        std::memcpy(&p, bits.baseAddr + v * bits.rowBytes + 4 * h, 4);
                        // The mask drops the top byte, so that just the three colour bytes decide
                        // whether a pixel is ink.
                        n += (p & 0xFFFFFF) != 0xFFFFFF;
                    }
                return n;
            };
            for (int16_t i = 1; i <= ChartHandleListCount(list); ++i) {
                // Bounds are kept in document units and have to be turned into window pixels
                // before they can be compared with the world.
                const TbRect r = ChartDocToWindowRect(doc, ChartObjectOf(ChartHandleListEntry(list, i))->bounds);
                const int64_t area = int64_t(r.right - r.left) * (r.bottom - r.top);
                // Ink is given as a percentage of the rectangle. An empty rectangle reports -1,
                // which avoids a division by zero and fails each of the lower limits below.
                testsupport::ChildReport("ink" + std::to_string(i), area > 0 ? ink(r) * 100 / area : -1);
                // This is the 4 x 4 pixel square at the top left of the object.
                TbRect corner { r.top, r.left, int16_t(r.top + 4), int16_t(r.left + 4) };
                testsupport::ChildReport("corner" + std::to_string(i), ink(corner));
                TbRect outside = r;
                // A negative inset widens the rectangle by 6 pixels on each side; taking away the
                // object's own ink then leaves the ink of the surrounding ring.
                TbRectInset(&outside, -6, -6);
                testsupport::ChildReport("around" + std::to_string(i), ink(outside) - ink(r));
            }
            TbOffscreenDispose(world);
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        { { StartEngineCore, StopEngineCore },
          { StartGraphics, StopGraphics },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { InstallPluginGateway, ReleasePluginGateway },
          { InstallChart, ReleaseChart } });
    // Without a good read and four objects some of the reports below would be missing or belong to
    // other shapes.
    ASSERT_EQ(0, drawn.Int("read"));
    ASSERT_EQ(4, drawn.Int("objects"));
    // The rectangle is filled; the oval fills about pi/4 of its box and leaves its
    // corner; the picture of a 40 x 20 black rectangle keeps the 4-pixel margin its
    // recording took around it (48 x 28 in all); the text inks part of its box.
    EXPECT_GE(drawn.Int("ink1"), 95);
    // pi/4 is about 78.5 percent; the limits 70 and 85 leave room for the edge pixels and still
    // tell an oval from a full box.
    EXPECT_GE(drawn.Int("ink2"), 70);
    EXPECT_LE(drawn.Int("ink2"), 85);
    EXPECT_EQ(drawn.Int("corner2"), 0);
    // 40 * 20 * 100 / (48 * 28) is 80000 / 1344, 59 in whole numbers, so 56 to 62 percent passes.
    EXPECT_NEAR(drawn.Int("ink3"), 40 * 20 * 100 / (48 * 28), 3);
    // The 4-pixel corner square falls exactly into the picture's 4-pixel margin.
    EXPECT_EQ(drawn.Int("corner3"), 0);
    // The amount of ink depends on the font, hence wide limits: above 2 percent something was
    // drawn, below 60 the box was not simply filled.
    EXPECT_GT(drawn.Int("ink4"), 2);
    EXPECT_LT(drawn.Int("ink4"), 60);
    // The loop stops at 3 and leaves out the text object.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(drawn.Int("around" + std::to_string(i)), 0) << "nothing drawn outside object " << i;
}

// The axis, title, legend, view, tip, pie and text commands as a method types them:
// what one run sets and saves, the next run opens and reads back.
TEST_F(ChartDocumentProgramTest, ChartAttributesSetByAMethodAreReadByTheNextRun)
{
    MakeStructure();
    programrun::MakeSandbox(home.path());
    const std::string path = (home / "Attributes.ctdc").string();
    // Three charts are made from the same arrays so that each group of settings has a fitting
    // type: the first takes labels, ticks, title, legend and tips, the second the 3D view, the
    // third the exploded slice.
    const std::string saved = RunStartup({
        "$d:=CT New offscreen area",
        "ARRAY TEXT(aCat;3)", "aCat{1}:=\"Jan\"", "aCat{2}:=\"Feb\"", "aCat{3}:=\"Mar\"",
        "ARRAY TEXT(aSeries;2)", "aSeries{1}:=\"North\"", "aSeries{2}:=\"South\"",
        "ARRAY REAL(aValues;6)", "For ($i;1;6)", "aValues{$i}:=$i*1.5", "End for",
        "$c:=CT Chart arrays($d;2;3;aCat;aSeries;aValues)",
        "$k:=CT Chart arrays($d;100;3;aCat;aSeries;aValues)",
        "$p:=CT Chart arrays($d;6;3;aCat;aSeries;aValues)",
        "CT SET LABEL ATTRIBUTES($d;$c;0;3;2;\"0.0\";2)",
        "CT SET TICKS($d;$c;2;1;3;2;1)",
        "CT SET AXIS TITLE($d;$c;2;4;2;\"Sales\")",
        "CT SET LEGEND($d;$c;1;1;1;0;0;12;34)",
        "CT SET 3D VIEW($d;$k;40;25)",
        "CT SET TIPS($d;$c;1;2;1;5;\"#,##0\";\"\";\"\")",
        "CT EXPLODE PIE($d;$p;2;50)",
        "CT SELECT($d;-1;0)",
        "CT SAVE DOCUMENT($d;\"" + path + "\";\"\";0)",
        "ALERT(\"saved \"+String(CT Last error(vMessage))+\" \"+String($c)+\" \"+String($k)+\" \"+String($p))",
    });
    // The charts' ids are 1, 2 and 3, and the next method types them as plain numbers.
    EXPECT_NE(saved.find("saved 0 1 2 3"), std::string::npos) << saved;

    const std::string loaded = RunStartup({
        "$d:=CT New offscreen area",
        "CT OPEN DOCUMENT($d;\"" + path + "\";0)",
        "$e:=CT Last error(vMessage)",
        "CT GET LABEL ATTRIBUTES($d;1;0;vPlace;vOrient;vFormat;vEvery)",
        "CT GET TICKS($d;1;2;vMinor;vMajor;vCross;vReversed)",
        "CT GET AXIS TITLE($d;1;2;vTPlace;vTOrient;vTitle)",
        // An output is written back when the command changed it: the zeros read need a
        // value of their own first.
        "vLgSwatch:=9", "vLgCode:=9",
        "CT GET LEGEND($d;1;vLgShown;vLgAcross;vLgOrder;vLgSwatch;vLgCode;vLegendH;vLegendV)",
        "CT GET 3D VIEW($d;2;vHoriz;vVert)",
        "CT GET TIPS($d;1;vBar;vShow;vMode;vWhat;vTip;vTipX;vTip3)",
        "ALERT(\"labels \"+String($e)+\" \"+String(vPlace)+\" \"+String(vOrient)+\" \"+vFormat+\" \"+String(vEvery))",
        "ALERT(\"ticks \"+String(vMinor)+\" \"+String(vMajor)+\" \"+String(vCross)+\" \"+String(vReversed))",
        "ALERT(\"title \"+String(vTPlace)+\" \"+String(vTOrient)+\" \"+vTitle)",
        "ALERT(\"legend \"+String(vLgShown)+\" \"+String(vLgAcross)+\" \"+String(vLgOrder))",
        "ALERT(\"swatch \"+String(vLgSwatch))",
        "ALERT(\"placed \"+String(vLgCode)+\" \"+String(vLegendH)+\" \"+String(vLegendV))",
        "ALERT(\"view \"+String(vHoriz)+\" \"+String(vVert))",
        "ALERT(\"tips \"+String(vBar)+\" \"+String(vShow)+\" \"+String(vMode)+\" \"+String(vWhat)+\" \"+vTip)",
    });
    // The first 0 is the error of the open; the settings follow as place 3, orientation 2, format
    // and the 2 for every second label.
    EXPECT_NE(loaded.find("labels 0 3 2 0.0 2"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("ticks 1 3 2 1"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("title 4 2 Sales"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("legend 1 1 1"), std::string::npos) << loaded;
    // The variable held 9 before the call, so a 0 here proves that the command wrote it.
    EXPECT_NE(loaded.find("swatch 0"), std::string::npos) << loaded;
    // The 0 also replaces a 9; 12 and 34 are the horizontal and vertical place given to CT SET
    // LEGEND.
    EXPECT_NE(loaded.find("placed 0 12 34"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("view 40 25"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("tips 1 2 1 5 #,##0"), std::string::npos) << loaded;

    // The pie's slice is out by half its radius in the file, read in another process.
    testsupport::ChildOutcome reread = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            ChartInstallTypeHandlers();
            int32_t cell = 0;
            ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
            int16_t error = 0;
            ChartDocument& doc = *ChartDocumentOf(ChartNewOffscreenDocument(&error));
            testsupport::ChildReport("read", int64_t(ChartReadDocumentFile(doc, path)));
            Handle pie = nullptr;
            // The pie was made third and the file holds nothing but charts, so reference 3 finds
            // it.
            ChartResolveObjectRef(doc, kChartObjChart, 3, &pie);
            const std::vector<ChartSlice> slices = ChartPieSlices(ChartRecordOfObject(pie));
            testsupport::ChildReport("slices", int64_t(slices.size()));
            // The command counts slices from 1 and the vector from 0: slice 2 is slices[1]. A
            // missing slice is reported as -1 instead of being read past the end.
            testsupport::ChildReport("second", slices.size() > 1 ? int64_t(slices[1].explosion) : -1);
            testsupport::ChildReport("first", slices.empty() ? -1 : int64_t(slices[0].explosion));
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { InstallPluginGateway, ReleasePluginGateway },
          { InstallChart, ReleaseChart } });
    EXPECT_EQ(0, reread.Int("read"));
    // There is one slice for each of the 3 categories, although 6 values were handed over.
    EXPECT_EQ(3, reread.Int("slices"));
    // The explosion is a fraction of the radius in 1/65536 steps: 50 percent is 65536 / 2 = 32768.
    EXPECT_EQ(32768, reread.Int("second"));
    EXPECT_EQ(0, reread.Int("first"));
}

} // namespace
