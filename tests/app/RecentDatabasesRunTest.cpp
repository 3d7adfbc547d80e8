// The recent-databases lists as the program keeps them from one run to the next: the
// built 7q makes two databases in two runs; the lists are read back from its files.
#include "app/RecentDatabases.h"

#include "support/resources/ResourceData.h"
#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace programrun;

std::string XPath(const fs::path& file, const std::string& expression)
{
    const std::string command = "xmllint --nonet --xpath \"" + expression + "\" '" + file.string() + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Runs "7q --new <structure>" until `done` holds, then ends it as a user would.
void MakeAndWait(const fs::path& sandbox, const fs::path& structure, const std::function<bool()>& done,
                 double seconds = 120)
{
    Program p(sandbox, { "--new", structure.string() });
    const bool seen = WaitFor(done, seconds);
    kill(p.Pid(), SIGTERM);
    const int code = p.Finish();
    EXPECT_TRUE(seen) << p.Errors();
    EXPECT_EQ(0, code) << p.Errors();
}

TEST(RecentDatabasesRun, OpenedDatabasesAreListedFromOneRunToTheNext)
{
    testsupport::TempDir dir;
    const fs::path sandbox = dir / "sandbox";
    MakeSandbox(sandbox);
    const fs::path prefs = sandbox / "config" / "7Q" / "7QV6Prf.RSR";
    const fs::path recent = sandbox / "config" / "7Q" / "OpenDatabases.XML";
    const fs::path first = dir / "one" / "First.7QB", second = dir / "two" / "Second.7QB";
    fs::create_directories(first.parent_path());
    fs::create_directories(second.parent_path());

    // The first run, from the command line, starts both lists with its database.
    MakeAndWait(sandbox, first, [&] { return FileBytes(recent).find(first.string()) != std::string::npos; });
    SetSharedResourceFilePath(prefs.string());
    EXPECT_EQ((std::vector<std::string> { first.string() }), ReadOlderRecentList());
    SetSharedResourceFilePath({});
    const std::string root = "/*[local-name()='OpenDatabasePreferences']/*[local-name()='RecentItems']";
    EXPECT_EQ(first.string(), XPath(recent, "string(" + root + "/*[1]/*[local-name()='DatabaseName'])"));
    EXPECT_EQ("1", XPath(recent, "count(" + root + "/*)"));

    // The next run adds its database at the front of both lists.
    MakeAndWait(sandbox, second, [&] { return FileBytes(recent).find(second.string()) != std::string::npos; });
    EXPECT_EQ(second.string(), XPath(recent, "string(" + root + "/*[1]/*[local-name()='DatabaseName'])"));
    EXPECT_EQ(first.string(), XPath(recent, "string(" + root + "/*[2]/*[local-name()='DatabaseName'])"));
    EXPECT_EQ("0", XPath(recent, "string(" + root + "/*[2]/*[local-name()='Favoris'])"));
    EXPECT_EQ("2", XPath(recent, "count(" + root + "/*)"));
    SetSharedResourceFilePath(prefs.string());
    EXPECT_EQ((std::vector<std::string> { second.string(), first.string() }), ReadOlderRecentList());
    SetSharedResourceFilePath({});
}

// A recent-databases file nesting 400,000 elements is damaged: the start refuses it at
// the depth bound, opens the database, answers the quit, and leaves the file as it was.
// (Parsed whole, its time grows with the square of the depth: minutes, far past the
// wait's bound.)
TEST(RecentDatabasesRun, ADeeplyNestedFileIsDamagedAndKeptAndTheDatabaseStillOpens)
{
    testsupport::TempDir dir;
    const fs::path sandbox = dir / "sandbox";
    MakeSandbox(sandbox);
    const fs::path prefs = sandbox / "config" / "7Q" / "7QV6Prf.RSR";
    const fs::path recent = sandbox / "config" / "7Q" / "OpenDatabases.XML";
    fs::create_directories(recent.parent_path());
    std::string deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (int i = 0; i < 400000; ++i)
        deep += "<a>";
    for (int i = 0; i < 400000; ++i)
        deep += "</a>";
    testsupport::WriteFileBytes(recent, std::vector<uint8_t>(deep.begin(), deep.end()));
    const fs::path base = dir / "one" / "First.7QB";
    fs::create_directories(base.parent_path());

    // The open reaches the recent lists: the older one takes the database.
    MakeAndWait(sandbox, base, [&] {
        SetSharedResourceFilePath(prefs.string());
        const std::vector<std::string> older = ReadOlderRecentList();
        SetSharedResourceFilePath({});
        return !older.empty() && older.front() == base.string();
    }, 30);
    EXPECT_TRUE(FileBytes(recent) == deep) << "the damaged file was changed";
}

} // namespace
