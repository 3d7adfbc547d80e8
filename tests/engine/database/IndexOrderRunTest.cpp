// An alpha index follows the system's order of the locale it was built in; a run in
// another locale finds the data file's index stamp of the other order, rebuilds every
// index at open, and then walks and searches it in its own order. Each run is a
// process of its own, as two sessions of the program would be.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/SelectionSort.h"
#include "framework/core/VIntlMgr.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

using namespace dbrun;

// Mac Roman: å 0x8C, ä 0x8A, ö 0x9A.
const std::vector<std::string> kWords = { "zebra", "\x8A" "pple", "apple", "\x9A" "l", "ost", "\x8C" "l" };
// Swedish puts å, ä, ö after z; elsewhere they follow their base letters.
const std::vector<std::string> kSwedishOrder = { "apple", "ost", "zebra", "\x8C" "l", "\x8A" "pple", "\x9A" "l" };
const std::vector<std::string> kEnglishOrder = { "\x8C" "l", "apple", "\x8A" "pple", "\x9A" "l", "ost", "zebra" };

class IndexOrderRunTest : public DatabaseRunFixture {
protected:
    // Table "T" with the indexed alpha field "F".
    void MakeAlphaStructure()
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        { std::FILE* f = std::fopen(structure.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
        const std::string resources = (home.path() / "Base.7QR").string();
        int16_t ref = PseudoCreateResFileByPath(resources.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        ASSERT_TRUE(CreateStructureResources(ref));
        int16_t table = 0, field = 0;
        const uint8_t t[] = { 1, 'T' }, f[] = { 1, 'F' };
        ASSERT_EQ(0, CreateTable(ref, t, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, 1, 0, f, kFieldAlpha, 20, 0, &field));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // One run in a process of its own under the locale; what `inMain` writes to the
    // result file, one line per word.
    std::vector<std::string> RunIn(const char* locale, std::function<void(std::ofstream&)> inMain)
    {
        const std::string result = (home.path() / "result.txt").string();
        std::filesystem::remove(result);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            StopIntl();
            setenv("LC_ALL", locale, 1);
            std::ofstream out(result);
            Run([&] { inMain(out); });
            out.close();
            _exit(gOpenSeen ? 0 : 3);
        }
        int status = -1;
        EXPECT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::vector<std::string> lines;
        std::ifstream in(result);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// The words in the order of a walk of the field's index, then "found N": how many of
// them a search through the index finds in their own records.
void WalkAndSearch(std::ofstream& out)
{
    SelectAllRecords(1);
    TableSortCriteria(1) = { { 1, 1, 1, 0 } };
    SortSelection(1, false);
    TableSortCriteria(1).clear();
    auto wordOf = [](int32_t record) {
        std::string w;
        if (GotoRecord(record, 1)) {
            std::vector<uint8_t> bytes;
            if (GetRecordFieldBytes(TableState(1).image, 1, bytes) && !bytes.empty())
                w.assign(bytes.begin() + 1, bytes.begin() + 1 + std::min<size_t>(bytes[0], bytes.size() - 1));
        }
        UnloadRecord(1);
        return w;
    };
    for (int32_t r : SelectionRecords(1))
        out << wordOf(r) << '\n';
    int found = 0;
    const int16_t index = FieldIndexNumber(TableEntryOf(1)->fieldArray, 1);
    for (const std::string& w : kWords) {
        if (index < 1 || !EnterIndexAccess(index))
            break;
        KeyValue key = AlphaKey(w.c_str());
        const int32_t record = FindIndexKey(key);
        LeaveIndexAccess();
        found += record >= 0 && wordOf(record) == w ? 1 : 0;
    }
    out << "found " << found << '\n';
    RequestCacheFlush(false);
}

TEST_F(IndexOrderRunTest, AnIndexBuiltInAnotherLocalesOrderIsRebuiltAtOpen)
{
    MakeAlphaStructure();
    std::vector<std::string> swedish = kSwedishOrder, english = kEnglishOrder;
    swedish.push_back("found 6");
    english.push_back("found 6");
    const std::vector<std::string> first = RunIn("sv_SE", [](std::ofstream& out) {
        for (const std::string& w : kWords) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            std::vector<uint8_t> alpha { uint8_t(w.size()) };
            alpha.insert(alpha.end(), w.begin(), w.end());
            ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, alpha.data(), int32_t(alpha.size())));
            TableState(1).modified = 1;
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
        }
        QueueIndexBuild(TableEntryOf(1)->fieldArray, 1, 50, true);
        for (int i = 0; i < 20000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        WalkAndSearch(out);
    });
    EXPECT_EQ(swedish, first) << "the index is built in the order of the run's locale";

    EXPECT_EQ(english, RunIn("en_US", WalkAndSearch)) << "another locale rebuilds it at open";
    EXPECT_EQ(swedish, RunIn("sv_SE", WalkAndSearch)) << "and so does the first one again";
}

} // namespace
