// An object library the way a designer makes one: the built 7q on an X server, File >
// New > Object Library..., a path typed into the save dialog, the library's window
// opened (its companion store made beside it), Control-Q ending the program cleanly.
// The next process opens the file and finds a library without entries.
#include "tests/app/XProgram.h"
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/toolkit/ObjectLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;

class ObjectLibraryRoadTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        newDatabase = true;
    }
};

TEST_F(ObjectLibraryRoadTest, FileNewObjectLibraryMakesTheLibraryAndOpensItsWindow)
{
    xprogram::XProgram x("1280x800x24");
    ASSERT_EQ(x.Missing(), "");
    testsupport::ChildOutcome made = RunInNewProcess([] {}, ProgramLayers());
    ASSERT_TRUE(made.Bool("open"));
    newDatabase = false;
    const std::string path = (fs::path(structure).parent_path() / "Road").string();

    ASSERT_TRUE(x.Start({ structure }, 8)) << "no window with the design bar came: " << x.Errors();
    // File, its New item (the submenu opens), the submenu's fifth item; each waits for
    // the menu to be drawn where the page was white.
    auto drawnAt = [&](int h, int v) { return programrun::WaitFor([&] { return (x.Shot().At(h, v) & 0xFFFFFF) != 0xFFFFFF; }, 60); };
    ASSERT_TRUE(x.Click(50, 10));
    ASSERT_TRUE(drawnAt(100, 150)) << "the File menu did not open";
    ASSERT_TRUE(x.Click(70, 28));
    ASSERT_TRUE(drawnAt(260, 103)) << "the New submenu did not open";
    ASSERT_TRUE(x.Click(260, 103));
    // The save dialog proposes a name; the whole path replaces it.
    ASSERT_TRUE(drawnAt(600, 400)) << "no save dialog came: " << x.Errors();
    ASSERT_TRUE(x.Keys("ctrl+a"));
    ASSERT_TRUE(x.Type(path));
    ASSERT_TRUE(x.Keys("Return"));
    ASSERT_TRUE(programrun::WaitFor([&] { return fs::exists(path + ".9IL"); }, 60)) << "no library was made: " << x.Errors();
    EXPECT_TRUE(programrun::WaitFor([&] { return fs::exists(path + ".RSR"); }, 60))
        << "the library's window did not load it: " << x.Errors();
    EXPECT_EQ(x.Quit(), 0) << x.Errors();

    testsupport::ChildOutcome next = RunInNewProcess(
        [&] {
            ASSERT_EQ(OpenLibraryAtPath(path + ".9IL", false), 0);
            CObjectLibDoc* doc = TheObjectLibMgr()->FindOpenLibraryByPath(path + ".9IL");
            testsupport::ChildReport("found", int64_t(doc != nullptr));
            testsupport::ChildReport("entries", int64_t(doc ? doc->Items().size() : 99));
        },
        ProgramLayers());
    EXPECT_TRUE(next.Bool("found"));
    EXPECT_EQ(next.Int("entries"), 0);
}

} // namespace
