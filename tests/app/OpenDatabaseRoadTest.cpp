// The first thing a person meets who starts 7q without naming a database: the
// open-database dialog, drawn on the X server with the caret in its structure field.
// The path typed there and Return open that database (the design bar comes), and the
// next start lists it among the recent databases.
#include "tests/app/XProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Any file under `folder` that holds `text`.
bool SomeFileHolds(const fs::path& folder, const std::string& text)
{
    std::error_code e;
    for (auto it = fs::recursive_directory_iterator(folder, e); !e && it != fs::recursive_directory_iterator();
         it.increment(e)) {
        if (!it->is_regular_file(e) || it->file_size(e) > (1 << 20))
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        if (all.str().find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Dark pixels down the middle of the window, below the tool bar: the dialog's.
bool DialogShown(xprogram::XProgram& x)
{
    for (const uint32_t pixel : xshots::ColumnPixels(x.Shot(), 300, 120, 400))
        if ((pixel & 0xFF) < 0x40)
            return true;
    return false;
}

TEST(OpenDatabaseRoad, APathTypedInTheStartDialogOpensThatDatabase)
{
    testsupport::TempDir place;
    const std::string demo = (place.path() / "Demo.7QB").string();
    {
        xprogram::XProgram maker;
        ASSERT_EQ(maker.Missing(), "");
        ASSERT_TRUE(maker.Start({ "--demo", demo }, 8)) << maker.Errors();
        ASSERT_EQ(maker.Quit(), 0) << maker.Errors();
    }
    ASSERT_TRUE(fs::exists(demo));

    xprogram::XProgram x;
    ASSERT_TRUE(x.Start({}, 0)) << x.Errors();
    ASSERT_TRUE(programrun::WaitFor([&] { return DialogShown(x); }, 60))
        << "no open-database dialog: " << x.Errors();
    EXPECT_EQ(x.Errors().find("is not in the program's resources"), std::string::npos) << x.Errors();
    ASSERT_TRUE(x.Type(demo));
    ASSERT_TRUE(x.Keys("Return"));
    ASSERT_TRUE(x.ReadTitles(8)) << "the database did not open: " << x.Errors();
    EXPECT_EQ(x.Quit(), 0) << x.Errors();
    EXPECT_TRUE(SomeFileHolds(x.Sandbox(), demo)) << "the recent databases do not list " << demo;
}

} // namespace
