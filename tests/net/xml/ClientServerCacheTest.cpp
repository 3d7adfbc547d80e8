// The client/server cache list "Cache.xml" over the real XML documents: a list written
// and read back by the next run, a shorter list replacing a longer one, the file checked
// by xmllint, and a damaged file refused without being replaced.
#include "engine/database/ClientServerCache.h"

#include "engine/database/FolderKinds.h"
#include "net/xml/VXmlPrefsFile.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/ProgramRunInChild.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

// Returns xmllint's exit status, 0 for a well-formed file, and appends its messages to out. The
// result is -1 if the pipe cannot be opened or the command does not exit normally.
int Lint(const fs::path& file, std::string* out)
{
    // The quotes keep a path with blanks in one piece, and 2>&1 brings the error messages into the
    // pipe.
    const std::string command = "xmllint --noout --nonet '" + file.string() + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    // Read to the end before pclose, so the command cannot block on a full pipe.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out->append(buffer, n);
    const int rc = pclose(p);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Points the configuration folder into a temporary directory, so the user's own cache list is not
// touched. env is declared after dir and is therefore destroyed first, while the directory still
// exists.
class ClientServerCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());
        InstallXmlPrefs();
    }
    // The XML services are global, so they are reset to keep them from later tests.
    void TearDown() override { TheXmlServices() = XmlServices {}; }
    fs::path File() const { return dir.path() / "config" / "7Q" / kCacheFileName; }

    testsupport::TempDir dir;
    ScopedEnv env;
};

TEST_F(ClientServerCacheTest, TheListIsWrittenAndTheNextRunReadsIt)
{
    {
        // The block destroys this cache object before the file is checked and read by another
        // process.
        std::unique_ptr<VClientServerCache> cache = OpenClientServerCache(kFolderUserSettings);
        ASSERT_NE(nullptr, cache) << "a missing file gives an empty list";
        List a, n, t, c;
        cache->ReadCacheList(a, n, t, c);
        EXPECT_TRUE(a.empty());
        // The four lists are parallel, but the kinds are one short: the third entry has none. The
        // ampersand, the angle brackets and the accented letter must survive XML escaping and
        // encoding.
        ASSERT_TRUE(cache->WriteCacheList({"Forms.7QA", "Pictures & more.7QA", "Café.7QA"},
                                          {"Main", "Logo", "Menu"}, {"FO7Q", "PICT"}, {"1 2 3", "<4>", "5"}));
        EXPECT_EQ(File().string(), cache->Path());
    }
    std::string lint;
    EXPECT_EQ(0, Lint(File(), &lint)) << lint;

    testsupport::ChildOutcome out = testsupport::RunInChild([] {
        InstallXmlPrefs();
        std::unique_ptr<VClientServerCache> cache = OpenClientServerCache(kFolderUserSettings);
        List a, n, t, c;
        if (cache)
            cache->ReadCacheList(a, n, t, c);
        std::string all;
        // All four lists are indexed by the length of the first, so ReadCacheList has to fill the
        // missing kind with an empty string. That gives the "||" in the last entry.
        for (size_t i = 0; i < a.size(); ++i)
            all += a[i] + "|" + n[i] + "|" + t[i] + "|" + c[i] + ";";
        testsupport::ChildReport("list", all);
    });
    EXPECT_EQ("Forms.7QA|Main|FO7Q|1 2 3;Pictures & more.7QA|Logo|PICT|<4>;Café.7QA|Menu||5;", out.Text("list"))
        << "a missing field reads empty";

    // A shorter list replaces the whole list.
    {
        std::unique_ptr<VClientServerCache> cache = OpenClientServerCache(kFolderUserSettings);
        ASSERT_NE(nullptr, cache);
        ASSERT_TRUE(cache->WriteCacheList({"Only.7QA"}, {"One"}, {"TEXT"}, {""}));
    }
    std::unique_ptr<VClientServerCache> cache = OpenClientServerCache(kFolderUserSettings);
    ASSERT_NE(nullptr, cache);
    List a, n, t, c;
    cache->ReadCacheList(a, n, t, c);
    EXPECT_EQ((List {"Only.7QA"}), a);
    EXPECT_EQ((List {"One"}), n);
    // Lint appends, so the earlier text is cleared first.
    lint.clear();
    EXPECT_EQ(0, Lint(File(), &lint)) << lint;
    // And an empty one leaves no entry.
    ASSERT_TRUE(cache->WriteCacheList({}, {}, {}, {}));
    // The new object is opened before the assignment destroys the old one.
    cache = OpenClientServerCache(kFolderUserSettings);
    ASSERT_NE(nullptr, cache);
    // The list still holds "Only.7QA" from the read above, so it is empty afterwards only if
    // ReadCacheList replaces the old contents.
    cache->ReadCacheList(a, n, t, c);
    EXPECT_TRUE(a.empty());
}

TEST_F(ClientServerCacheTest, ADamagedFileIsRefusedAndKept)
{
    // Nothing has been written yet in this test, so the folder has to be made first.
    fs::create_directories(File().parent_path());
    // The document breaks off inside its second tag.
    const std::vector<uint8_t> damaged {'<', 'C', 'a', 'c', 'h', 'e', 'F', 'i', 'l', 'e', 's', '>', '<', 'F'};
    testsupport::WriteFileBytes(File(), damaged);
    // Null means refused; a missing file gives an object with an empty list instead.
    EXPECT_EQ(nullptr, OpenClientServerCache(kFolderUserSettings));
    EXPECT_EQ(damaged, testsupport::ReadFileBytes(File()));
}

} // namespace
