// Each layer includes only itself and the layers below it; the program's entry may
// include any layer, and nothing includes the entry. A lower layer that needs a higher
// one calls it through a table in its own services/ folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kLayers = { "host", "toolbox", "framework", "support", "storage", "app", "engine",
    "language", "plugins", "forms", "net", "data", "design" };
const std::string kEntry = "program";

// The rank of a top-level folder: the layers in order, the entry above them all; -1
// for any other folder.
int RankOf(const std::string& folder)
{
    auto it = std::find(kLayers.begin(), kLayers.end(), folder);
    if (it != kLayers.end())
        return int(it - kLayers.begin());
    return folder == kEntry ? int(kLayers.size()) : -1;
}

bool IsSource(const fs::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".hpp" || ext == ".inc";
}

// Every quoted include of the tree's layer and entry folders that runs upward, or that
// names the entry from anywhere else, as "file:line: includes \"path\"".
std::vector<std::string> UpwardIncludes(const fs::path& root)
{
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    std::vector<std::string> folders = kLayers;
    folders.push_back(kEntry);
    for (const std::string& folder : folders) {
        const fs::path top = root / folder;
        if (!fs::is_directory(top))
            continue;
        const int rank = RankOf(folder);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
            if (!entry.is_regular_file() || !IsSource(entry.path()))
                continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include))
                    continue;
                const std::string named = m[1].str();
                // A path relative to the file resolves against its folder first.
                fs::path target = fs::path(named);
                fs::path beside = (entry.path().parent_path() / target).lexically_normal();
                std::string first;
                if (named.find('/') == std::string::npos)
                    continue; // a header of the same folder
                if (named.rfind("../", 0) == 0) {
                    fs::path relative = beside.lexically_relative(root);
                    first = relative.empty() ? std::string() : relative.begin()->string();
                } else {
                    first = target.begin()->string();
                }
                const int targetRank = RankOf(first);
                if (targetRank < 0)
                    continue; // a library's own header
                const bool intoEntry = first == kEntry && folder != kEntry;
                if (targetRank > rank || intoEntry)
                    found.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number)
                        + ": includes \"" + named + "\"");
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

class PlantedTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("sevenq-layering-" + std::to_string(::getpid()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }
    fs::path root_;
};

} // namespace

TEST(Layering, NoLayerOfTheProgramIncludesAHigherOneOrTheEntry)
{
    const fs::path root = SEVENQ_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(root / "app")) << root;
    ASSERT_TRUE(fs::is_regular_file(root / kEntry / "main.cpp")) << "the program's entry is in " << kEntry << "/";
    EXPECT_EQ(Joined(UpwardIncludes(root)), "");
}

TEST_F(PlantedTree, AnUpwardIncludeIsNamedWithItsFileAndLine)
{
    struct Case {
        const char* file;
        const char* text;
        const char* expected; // empty: allowed
    } cases[] = {
        { "forms/entry/A.cpp", "#include \"design/x/B.h\"\n", "forms/entry/A.cpp:1: includes \"design/x/B.h\"" },
        { "app/C.cpp", "// one\n#include \"program/main.cpp\"\n", "app/C.cpp:2: includes \"program/main.cpp\"" },
        { "host/D.h", "#include \"../net/web/E.h\"\n", "host/D.h:1: includes \"../net/web/E.h\"" },
        { "engine/F.cpp", "#include \"engine/G.h\"\n#include \"app/H.h\"\n#include <vector>\n#include \"I.h\"\n", "" },
        { "program/main.cpp", "#include \"design/demo/J.h\"\n#include \"host/K.h\"\n", "" },
        { "design/L.cpp", "#include \"gtest/gtest.h\"\n#include \"xercesc/dom/DOM.hpp\"\n", "" },
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        Write(c.file, c.text);
        if (*c.expected)
            expected.push_back(c.expected);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Joined(UpwardIncludes(root_)), Joined(expected));
}
