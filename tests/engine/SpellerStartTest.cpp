// The speller in the running program: the engine's start fills the speller services,
// the first check loads hunspell over the extensions folder's dictionaries (Debian's,
// through the build's link), a misspelt word is marked, an added word is written to
// the user dictionary when the engine stops, and the next run (a new process) knows it.
#include "app/ApplicationStart.h"
#include "app/ProgramEntry.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "engine/EngineSpeller.h"
#include "engine/EngineStart.h"
#include "engine/records/CacheManager.h"
#include "engine/services/EngineServices.h"
#include "framework/services/SpellerServices.h"
#include "framework/views/VSpellChecker.h"
#include "host/Folders.h"
#include "toolbox/Resources.h"
#include "toolbox/Traps.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A text as the checker's client sees it.
class TextClient : public VNLSAPISpellCheckerCom {
public:
    explicit TextClient(std::u16string text) : fText(std::move(text)) { }
    bool ReplaceRange(const std::u16string& word, int32_t start, int32_t end) override
    {
        fText.replace(size_t(start), size_t(end - start), word);
        return true;
    }
    bool SelectRange(int32_t, int32_t) override { return true; }
    void GetCheckRange(int32_t* start, int32_t* end) override
    {
        *start = 0;
        *end = int32_t(fText.size());
    }
    int32_t GetTextChunk(int32_t start, int32_t end, std::u16string& chunk) override
    {
        chunk = fText.substr(size_t(start), size_t(end - start));
        return int32_t(chunk.size());
    }
    void BeginCheck() override { }
    void EndCheck() override { }
    // Keeps the word itself, copied from the text as it stands at the call, so the tests compare
    // words and not offsets: in "The quick brwn fox" the half-open range 10 to 14 gives brwn.
    void MarkMisspelled(int32_t start, int32_t end) override { marked.push_back(fText.substr(size_t(start), size_t(end - start))); }
    std::vector<std::u16string> marked;

private:
    std::u16string fText;
};

// Global because the start hook is a plain function pointer that can carry no test state. A forked
// child writes to its own copy, so nothing it records here reaches the parent.
struct Seen {
    bool servicesFilled = false;
    bool loaded = false;
    std::vector<std::u16string> marked;
    std::vector<std::u16string> shown;
} gSeen;

std::vector<std::u16string> Mark(const std::u16string& text)
{
    TextClient client(text);
    VNLSAPISpellChecker check(client);
    check.MarkErrors(0, int32_t(text.size()));
    return client.marked;
}

void FirstRun()
{
    gSeen.servicesFilled = gSpellerServices.QuerySpeller != nullptr;
    gSeen.loaded = EnsureSpeller();
    gSeen.marked = Mark(u"The quick brwn fox");
    // Plays a user who adds the word the dialog opens on. The word is noted before Add() is
    // called. In the text below only Sevquor should come up, since rocks is an ordinary dictionary
    // word.
    VNLSAPISpellChecker::SetDialogRunner([](VNLSAPISpellChecker& check) {
        gSeen.shown.push_back(check.CurrentWord());
        check.Add();
    });
    TextClient client(u"Sevquor rocks");
    VNLSAPISpellChecker(client).RunDialog();
    // The runner belongs to the class, not to one checker, so it would otherwise stay set for
    // later dialogs.
    VNLSAPISpellChecker::SetDialogRunner(nullptr);
    PostQuitRequest();
}

// Expects exactly brwn to be marked. An empty result would prove little, as a speller that never
// loaded marks nothing either; brwn shows that checking works, and the absence of Sevquor that the
// added word was read back.
void NextRun()
{
    gSeen.loaded = EnsureSpeller();
    gSeen.marked = Mark(u"Sevquor rocks, brwn");
    PostQuitRequest();
}

// Runs the whole program once, from wiring to engine stop, with started as the main process's
// hook. The service tables are copied before WireProgram and put back after WinMain, and the
// traps, hooks and scheduler globals return to their defaults. The second run depends on this: its
// process is forked from this one and inherits all of that memory.
int RunProgram(void (*started)())
{
    EngineLaterServices savedLater = gEngineLater;
    EngineDataFileServices savedFile = gEngineDataFile;
    EngineDurabilityServices savedDurability = gEngineDurability;
    ResetCacheFlush();
    WireProgram({ { StartEngineCore, StopEngineCore } });
    TheApplicationHooks().mainProcessStarted = started;
    char name[] = "7q";
    char* argv[] = { name, nullptr };
    const int rc = WinMain(1, argv);
    TbEntryResetAll();
    TheApplicationHooks() = ApplicationHooks {};
    TheSchedulerHooks() = SchedulerHooks {};
    Sched() = SchedulerGlobals {};
    ResetProgramEntryForTesting();
    gEngineLater = savedLater;
    gEngineDataFile = savedFile;
    gEngineDurability = savedDurability;
    ResetCacheFlush();
    return rc;
}

} // namespace

TEST(SpellerStartTest, TheFirstCheckLoadsHunspellAndTheNextRunKnowsTheAddedWord)
{
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::exists("/usr/share/hunspell/en_US.dic")) << "hunspell-en-us (scripts/setup)";
    ASSERT_TRUE(fs::exists(testsupport::ShareDir() / "7Q Extensions" / "hunspell" / "en_US.dic"))
        << "the build links the extensions folder's dictionaries";
    testsupport::TempDir home;
    ScopedEnv env;
    fs::create_directories(home.path() / "config");
    fs::create_directories(home.path() / "run");
    // Replaces the mode instead of adding to it, so group and others lose the access that the
    // umask may have left them; a runtime directory is meant to be its owner's alone.
    fs::permissions(home.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    env.Set("XDG_CONFIG_HOME", (home.path() / "config").string());
    env.Set("XDG_RUNTIME_DIR", (home.path() / "run").string());
    env.Set("XDG_CACHE_HOME", (home.path() / "cache").string());
    env.Set("SEVENQ_HEADLESS", "1");
    gSeen = Seen {};
    ASSERT_EQ(0, RunProgram(FirstRun));
    EXPECT_TRUE(gSeen.servicesFilled);
    EXPECT_TRUE(gSeen.loaded);
    EXPECT_EQ(std::vector<std::u16string> { u"brwn" }, gSeen.marked);
    EXPECT_EQ(std::vector<std::u16string> { u"Sevquor" }, gSeen.shown);
    // The engine's stop unloaded the speller and wrote the user dictionary.
    EXPECT_FALSE(Speller().loaded);
    EXPECT_EQ(gSpellerServices.QuerySpeller, nullptr);
    std::ifstream list(home.path() / "config" / "7Q" / "perso1033.dic");
    std::string line;
    // If the file was not written, the read fails and line stays empty, so the comparison below
    // also catches a missing dictionary.
    std::getline(list, line);
    EXPECT_EQ("Sevquor", line);

    // The next run, in a new process: the added word is known, the misspelling is not.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The fork copied the first run's results, loaded set and brwn marked, which are exactly
        // what the next run is expected to produce. Without this reset the check could pass on
        // those leftovers.
        gSeen = Seen {};
        const int rc = RunProgram(NextRun);
        const bool ok = rc == 0 && gSeen.loaded && gSeen.marked == std::vector<std::u16string> { u"brwn" };
        // The exit status is the child's only way to report its verdict. _exit also skips
        // destructors and exit handlers, so the child does not clean up the home folder and
        // environment objects it shares by inheritance with the parent's test.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the next run did not know the added word";
}

TEST(SpellerStartTest, AMissingDictionariesFolderLeavesSpellingInert)
{
    namespace fs = std::filesystem;
    // The shipped settings, over a share folder whose extensions folder holds no
    // dictionaries folder.
    const std::string resources = (testsupport::ShareDir() / "Res7Q.RSR").string();
    const int16_t file = TbResFileOpenByName(resources, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << resources;
    testsupport::TempDir share;
    fs::create_directories(share.path() / "7Q Extensions");
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", (share.path() / "config").string());
    HostSetShareFolder(share.path().string());
    StartEngineSpeller();
    Speller().tried = false;
    EXPECT_FALSE(EnsureSpeller());
    // The same word is marked further down once the dictionaries are there, so the empty result
    // here comes from the missing speller and not from the word.
    EXPECT_TRUE(Mark(u"brwn").empty());
    EXPECT_TRUE(SetSpellingLanguage(1033)); // no speller: the command does nothing and succeeds
    StopEngineSpeller();
    HostSetShareFolder("");
    TbResFileClose(file);
    // With the dictionaries the same start loads it.
    const int16_t again = TbResFileOpenByName(resources, kTbResPermRead);
    // The link is the only change to the share folder between the two starts, so the different
    // outcome can be put down to the dictionaries.
    fs::create_directory_symlink("/usr/share/hunspell", share.path() / "7Q Extensions" / "hunspell");
    HostSetShareFolder(share.path().string());
    StartEngineSpeller();
    EXPECT_TRUE(EnsureSpeller());
    EXPECT_EQ(std::vector<std::u16string> { u"brwn" }, Mark(u"brwn"));
    StopEngineSpeller();
    HostSetShareFolder("");
    TbResFileClose(again);
}
