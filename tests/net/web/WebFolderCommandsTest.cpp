// The web folder and page cache commands typed as a method writes them: the folder a
// method names becomes the one files are served from, a folder that is not there is
// refused with its error and leaves the folder as it was, and the cache's entries come
// back most found first with how full the cache is.
#include "tests/language/commands/StructureFixture.h"

#include "engine/records/RecordImage.h"
#include "net/web/WebCommands.h"
#include "net/web/WebFolder.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebSettings.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

// Typed language lines are run against a small structure, and the web module's shared state is
// read back to check them. Both tests make the one table below and run their body with the web
// commands registered as an extra layer. The folder test turns the current web folder into a path
// after a line has run. The cache test lets the typed lines write what they got into a record
// field, which C++ then reads. Settings, folder and cache outlive a single typed run, so each body
// resets what it relies on before it starts.
const std::vector<TableDesc> kTables = { { "T", true, { { "Out", kFieldTextValue } } } };

std::string Out()
{
    std::vector<uint8_t> bytes;
    // Needs the record made by the typed lines to be still loaded; with no image or no readable
    // field the result is "(none)", which differs from the text of an empty field.
    if (TableState(1).image == nullptr || !GetRecordFieldBytes(TableState(1).image, 1, bytes))
        return "(none)";
    return std::string(bytes.begin(), bytes.end());
}

std::vector<UpperLayer> Layers()
{
    // A copy, so that adding the web commands leaves the shared gateway list as it is for other
    // tests.
    std::vector<UpperLayer> layers = kGatewayLayers;
    layers.push_back({ RegisterWebCommands, UnregisterWebCommands });
    return layers;
}

std::string FolderPath()
{
    int16_t volume = 0;
    int32_t folder = 0;
    CurrentWebFolder(&volume, &folder);
    std::string path;
    // The checks compare text, so a volume and folder pair that gives no path becomes "(invalid)",
    // which equals no real path.
    return WebFolderPathText(volume, folder, path) == noErr ? path : std::string("(invalid)");
}

class WebFolderCommandsTest : public StructureFixture {};

TEST_F(WebFolderCommandsTest, SetWebRootNamesTheFolderFilesComeFromAndRefusesOneThatIsNotThere)
{
    MakeTables(kTables, {});
    fs::create_directories(home / "Pages" / "Inner");
    Run(
        [&] {
            ResetWebFolder();
            // Made canonical because the paths are compared as exact text, and home could be
            // reached through a symbolic link.
            const std::string top = fs::canonical(home.path()).string();
            struct Case {
                const char* line;
                int16_t error;
                std::string folder; // after the line
            };
            // The second line runs while Pages is the folder, yet gives Pages/Inner and not
            // Pages/Pages/Inner: a name is taken from home, not from the folder set before. "/"
            // stays last because the check after the loop reads the setting it leaves.
            const std::vector<Case> cases = {
                { "SET WEB ROOT(\"Pages\")", 0, top + "/Pages" },
                { "SET WEB ROOT(\"Pages/Inner\")", 0, top + "/Pages/Inner" },
                { "SET WEB ROOT(\"/\")", 0, top },
            };
            for (const Case& c : cases) {
                EXPECT_EQ(RunTyped({ c.line }), c.error) << c.line;
                EXPECT_EQ(FolderPath(), c.folder) << c.line;
            }
            // The setting is a length byte followed by the text, and keeps the name as typed,
            // while FolderPath shows the folder it led to.
            const uint8_t* setting = TheWebSettings().webFolder;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(setting + 1), setting[0]), "/");
            // A missing folder: its error with message 104, and no folder to serve from.
            EXPECT_NE(RunTyped({ "SET WEB ROOT(\"Nowhere\")" }), 0);
            EXPECT_EQ(FolderPath(), "(invalid)");
            // The empty text is the default folder name, whatever it names.
            RunTyped({ "SET WEB ROOT(\"\")" });
            Str255 name = {};
            TbStringListGetItem(name, kWebFolderNameList, kWebFolderNameItem);
            // An empty default would match the empty text just typed, and the compare below would
            // prove nothing.
            ASSERT_GT(name[0], 0) << "the default folder name is shipped";
            // One more than the length, so that the length byte is compared along with the text.
            EXPECT_EQ(std::memcmp(TheWebSettings().webFolder, name, size_t(name[0]) + 1), 0);
            ResetWebFolder();
        },
        Layers());
}

TEST_F(WebFolderCommandsTest, GetWebCacheStatisticsListsTheEntriesMostFoundFirst)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            TheWebSettings().pageCacheOn = 1;
            TheWebSettings().pageCacheSize = 10240;
            ResetWebCache();
            // The arrays start with three elements and $use with -1, so a command that left them
            // alone would show "3 -1" and not "0 0". After those two numbers the field gets one
            // name=count pair per element, which makes the order of the arrays visible in the
            // text.
            std::vector<std::string> read = { "ARRAY TEXT($n;3)", "ARRAY LONG($h;3)", "$use := -1",
                                              "GET WEB CACHE STATISTICS($n;$h;$use)", "CREATE RECORD([T])",
                                              "[T]Out := String(Size of array($n))+\" \"+String($use)",
                                              "For ($i;1;Size of array($n))",
                                              "[T]Out := [T]Out+\" \"+$n{$i}+\"=\"+String($h{$i})", "End for" };
            ASSERT_EQ(RunTyped(read), 0);
            EXPECT_EQ(Out(), "0 0") << "an empty cache empties the arrays";
            // The same lines run again below and create their own record, so the first one is let
            // go here.
            UnloadRecord(1);
            auto add = [](const std::string& name, int lookups) {
                WebFileRecord f;
                f.volume = -1;
                f.folder = 7;
                f.name[0] = uint8_t(name.size());
                std::memcpy(f.name + 1, name.data(), name.size());
                const std::string bytes(2000, 'x');
                AddWebCacheEntry(f, bytes.data(), int32_t(bytes.size()));
                // Adding counts as one, so three lookups make b.gif=4 and none leaves a.html=1.
                // Each lookup asks with a fresh copy, as the call may write to the record it is
                // given, and the handle it returns is disposed here.
                for (int i = 0; i < lookups; ++i) {
                    WebFileRecord asked = f;
                    if (Handle h = LookupWebCache(&asked))
                        TbHandleDispose(h);
                }
            };
            // The entry found least goes in first, so the expected order cannot come from the
            // order of adding.
            add("a.html", 0);
            add("b.gif", 3);
            ASSERT_EQ(TheWebCache().count, 2);
            int32_t percentage = 0;
            GetWebCacheUsage(nullptr, &percentage);
            // Above zero, so that the figure differs from the one an empty cache gave.
            ASSERT_GT(percentage, 0);
            ASSERT_EQ(RunTyped(read), 0);
            EXPECT_EQ(Out(), "2 " + std::to_string(percentage) + " b.gif=4 a.html=1");
            UnloadRecord(1);
            ClearWebCache(&TheWebCache());
            TheWebSettings().pageCacheOn = 0;
        },
        Layers());
}

} // namespace
