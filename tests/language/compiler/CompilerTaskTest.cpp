// The compiler's task and options: the presets of the three modes set on a job in
// order, the options page read from and stored into the structure, one job at a time,
// a job run by the small outside compiler the tests build, and the results the Design
// process shows.
#include "language/compiler/CompilerTask.h"

#include "engine/database/DatabaseOpen.h"
#include "framework/text/IndexedStrings.h"
#include "host/Library.h"
#include "toolbox/Resources.h"
#include "language/compiler/CompilerHost.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include "tests/storage/PseudoResTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

namespace {

using namespace pseudotest;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// A job that records every (option, value) it is given; its stored options are
// (option, value) pairs of 32-bit numbers.
class RecordingJob final : public ICompilerJob7Q {
public:
    // Counts only and deletes nothing at zero, because the test keeps its job on the stack.
    void AddRef() override { ++refs; }
    void ReleaseRef() override { --refs; }
    // Stored pairs go into options but not into set, so that set holds just what the presets
    // changed. A rest shorter than eight bytes is ignored.
    void LoadOptions(const void* bytes, int32_t size) override
    {
        loaded = true;
        for (int32_t at = 0; at + 8 <= size; at += 8) {
            int32_t pair[2];
            std::memcpy(pair, static_cast<const uint8_t*>(bytes) + at, 8);
            options[pair[0]] = pair[1];
        }
    }
    void StoreOptions(void*, int32_t* size) override { *size = 0; }
    // An unknown option reads as 0. Asking count first avoids adding an entry to the map by merely
    // reading it.
    int32_t GetOption(int32_t n) override { return options.count(n) ? options[n] : 0; }
    void SetOption(int32_t n, int32_t v) override
    {
        set.emplace_back(n, v);
        options[n] = v;
    }
    // Keeps every call in order, repeats included, while options keeps just the last value of each
    // number. The tests compare this list, so the order of the presets is checked as well as their
    // result.
    Pairs set;
    std::map<int32_t, int32_t> options;
    bool loaded = false;
    int refs = 1;
};

// The order matters as much as the values, since it is compared with the recorded calls one by
// one.
const Pairs kDefaults = { { 5, 0 }, { 3, 0 }, { 2, 0 }, { 1, 0 }, { 6, 0 },   { 7, 1 },  { 4, 2 },  { 13, 0 },
                          { 8, 1 }, { 9, 1 }, { 14, 1 }, { 11, 0 }, { 10, 0 }, { 12, 0 }, { 15, 0 } };

// Reads a caption from the program's own texts, which SetUp opened, so the window is compared with
// what is shipped and not with a copy of the words. An item that fills in nothing gives an empty
// string.
std::string CheckCaption(int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, kCompilerMessages, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The first list is taken by value, so joining to kDefaults leaves the constant as it is.
Pairs Join(Pairs a, const Pairs& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives each test an empty structure that is both the current resource file and the context's
// structure path, with the program's texts open beside it. TearDown closes the windows before it
// ends the host, and the structure file last, so nothing is left running on a closed file.
class CompilerTaskTest : public StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        path = PathOf("Base.7QB");
        ref = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        TheDatabaseContext().structurePath = path;
        TheCompiledCodeGlobals() = CompiledCodeGlobals {};
        // The program's texts (the window's captions).
        program = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_NE(-1, program);
    }
    void TearDown() override
    {
        TbResFileClose(program);
        CloseCompilerWindow();
        CloseCompilerMessageWindow();
        EndCompilerHost();
        TheDatabaseContext() = DatabaseContext {};
        HostClearLibraryFolders();
        if (ref > 0)
            PseudoCloseResFile(ref, true);
        StorageFixture::TearDown();
    }
    // Writes the structure out and reads it again, so the checks that follow see what was stored.
    // Handles fetched before this call must not be used after it, and ref may be a different
    // number.
    void Reopen()
    {
        PseudoCloseResFile(ref, true);
        ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
    }
    // The small outside compiler of the tests, as "7Q Compiler.so" with its resources.
    std::string CompilerFolder()
    {
        const std::filesystem::path folder = dir / "ext";
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
        std::filesystem::copy_file(LANGUAGE_FAKECOMPILER_PATH, folder / kCompilerLibraryName);
        std::filesystem::permissions(folder / kCompilerLibraryName, std::filesystem::perms(0755));
        testsupport::WriteFileBytes(folder / kCompilerResourceName, { 0 });
        EXPECT_TRUE(HostAddLibraryFolder(folder.string()));
        return folder.string();
    }
    std::string path;
    int16_t ref = 0;
    int16_t program = -1;
};

TEST_F(CompilerTaskTest, EachModeSetsItsPresetsInOrder)
{
    struct Case {
        const char* what;
        int16_t mode;
        Pairs stored; // 'comp' 1, empty for none
        Pairs expected;
    };
    // Compiling from an empty structure sets all defaults and then option 1 to 2; the two other
    // modes start with this same sequence.
    const Pairs compile = Join(kDefaults, { { 1, 2 } });
    // With stored options the defaults are not set at all: 3 without 2 gives just option 1 set to
    // 2 and then option 2 switched on. The typing and syntax lists repeat numbers on purpose, and
    // the later value wins: option 1 goes 0, 2, 0.
    const Case cases[] = {
        { "compilation, defaults", kCompileCode, {}, compile },
        { "compilation, option 3 without 2", kCompileCode, { { 3, 1 } }, { { 1, 2 }, { 2, 1 } } },
        { "typing methods", kCompileTypingMethods, {},
          Join(compile, { { 5, 1 }, { 2, 0 }, { 1, 0 }, { 6, 0 }, { 7, 1 }, { 4, 0 }, { 13, 0 }, { 8, 0 }, { 9, 0 },
                          { 14, 0 }, { 15, 0 } }) },
        { "syntax check", kCompileSyntaxCheck, {},
          Join(compile, { { 5, 0 }, { 2, 0 }, { 1, 0 }, { 8, 0 }, { 9, 0 }, { 15, 0 } }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the options of the row before, which would otherwise be loaded in place of
        // the defaults.
        PseudoRemoveResourceByID(kCompilerOptionsType, kCompilerOptionsId, true);
        if (!c.stored.empty()) {
            ASSERT_EQ(noErr, PseudoWriteResource(c.stored.data(), int32_t(8 * c.stored.size()), kCompilerOptionsType,
                                                 kCompilerOptionsId, 0));
        }
        RecordingJob job;
        ApplyCompileModePresets(&job, c.mode);
        // Loading must happen exactly when the structure has stored options.
        EXPECT_EQ(!c.stored.empty(), job.loaded);
        EXPECT_EQ(c.expected, job.set);
        EXPECT_EQ(c.mode == kCompileCode, JobProducesCode(&job));
    }
}

TEST_F(CompilerTaskTest, TheOptionsPageIsStoredInTheStructureAndShownBack)
{
    DialogVariables page;
    // Filling the page is not a pure read: on a structure without options it also stores the
    // defaults, as the last check of this group shows.
    FillCompilerOptionsPage(page);
    EXPECT_EQ("1", page["tCompilePath"]) << "the defaults: option 6 is 0";
    EXPECT_EQ("1", page["tDefaultAlpha"]);
    EXPECT_EQ("Variables", page["vCompilerMethodNameS_1"]) << "without its prefix";
    EXPECT_NE(nullptr, PseudoGet1Resource(kCompilerOptionsType, kCompilerOptionsId)) << "made with the defaults";

    page["tCompilePath"] = "4";
    page["tDefaultAlpha"] = "1";
    page["vFixedString"] = "20";
    page["tLocalVars"] = "3";
    // A name that will not do leaves every name as it was.
    page["vCompilerMethodNameS_2"] = std::string(40, 'x');
    StoreCompilerOptionsPage(page, true);
    EXPECT_EQ(nullptr, PseudoGet1Resource(kCompilerNamesType, 0));
    Reopen();

    DialogVariables again;
    FillCompilerOptionsPage(again);
    // Choice 4 comes back as 3, so storing and showing again does not return every choice
    // unchanged. The fixed length of 20 is likewise dropped, because it has no meaning with alpha
    // choice 1.
    EXPECT_EQ("3", again["tCompilePath"]) << "choice 4 is stored as 3";
    EXPECT_EQ("0", again["vFixedString"]) << "no fixed length with the first alpha choice";
    EXPECT_EQ("3", again["tLocalVars"]);
    EXPECT_EQ("Variables_Inter", again["vCompilerMethodNameS_2"]);

    // A valid new name renames the method of the old one and is kept.
    std::vector<uint8_t> methods(44, 0);
    const std::string old = "Compiler_Methods";
    methods[0] = uint8_t(old.size());
    std::memcpy(&methods[1], old.data(), old.size());
    ASSERT_EQ(noErr, PseudoWriteResource(methods.data(), 44, "TP7Q"_os, 0, 0));
    // The page counts its names from 1 and the globals from 0, so field 5 is methodNames[4]. The
    // prefix is added on storing: "Routines" becomes "Compiler_Routines".
    again["vCompilerMethodNameS_5"] = "Routines";
    StoreCompilerOptionsPage(again, true);
    Reopen();
    EXPECT_EQ("Compiler_Routines", TheCompiledCodeGlobals().methodNames[4]);
    Handle table = PseudoGet1Resource("TP7Q"_os, 0);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ("Compiler_Routines", std::string(reinterpret_cast<char*>(*table) + 1, uint8_t((*table)[0])));
    Handle stamp = PseudoGet1Resource("7Q7Q"_os, 2);
    EXPECT_NE(nullptr, stamp) << "a change of the names makes compiled code stale";
}

TEST_F(CompilerTaskTest, OneJobAtATimeAndItsResultReachesTheListAndTheFile)
{
    ACompiler* host = StartCompilerHost(CompilerFolder());
    ASSERT_TRUE(host->HasCompiler());
    ASSERT_NE(nullptr, host->Task());
    // Has to be set before the job runs, because the error file is written when the job ends.
    host->SetWriteErrorFile(true);
    ICompilerJob7Q* first = NewCompilerJob(kCompileSyntaxCheck);
    ICompilerJob7Q* second = NewCompilerJob(kCompileSyntaxCheck);
    host->SetMode(kCompileSyntaxCheck);
    EXPECT_TRUE(host->StartJob(first, true));
    EXPECT_FALSE(host->StartJob(second, true)) << "a second job is not queued";
    EXPECT_EQ(first, host->Task()->Job());
    // StartJob keeps a reference of its own to the job it accepts, so the test can give up its own
    // here and the first job still runs below.
    second->ReleaseRef();
    first->ReleaseRef();

    // The small compiler writes its output even for a check: the structure is its file.
    ASSERT_TRUE(host->SelectOutputFile());
    // The job runs to its end inside this call, so its results can be checked directly afterwards.
    host->Task()->RunCurrentJob();
    EXPECT_FALSE(host->Task()->HasJob());
    EXPECT_EQ(1, host->Errors().ErrorCount());
    // The error file takes the structure's name with another extension: Base.7QB gives Base.xml in
    // the same folder.
    const std::string file = (dir / "Base.xml").string();
    ASSERT_TRUE(std::filesystem::exists(file)) << "the error file follows the job";
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
    EXPECT_NE(std::string::npos, std::string(bytes.begin(), bytes.end()).find("<Error line=\"3\">Bad type</Error>"));

    // Without a compiler nothing compiles, and waiting for it says so.
    EndCompilerHost();
    // This folder itself holds no compiler library; the one used before lies in its subfolder ext.
    StartCompilerHost(dir.path().string());
    // Starting at 9 shows that the call really writes the 0 checked below.
    int32_t errors = 9, warnings = 9;
    EXPECT_FALSE(CompileAndWait(&errors, &warnings));
    EXPECT_EQ(0, errors);
}

TEST_F(CompilerTaskTest, TheCompilerWindowFollowsTheJob)
{
    ACompiler* host = StartCompilerHost(CompilerFolder());
    ASSERT_NE(nullptr, host->Task());
    // Clicking starts a job but does not run it, so the test can look at the window in between.
    // The output file is chosen beforehand because the small compiler writes to it even for a
    // syntax check.
    ASSERT_TRUE(host->SelectOutputFile());
    ShowCompilerWindow();
    ACompilerWindow* window = TheCompilerWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(window->IsEnabled("bAbort"));

    window->OnObjectEvent("bCheckSyntax", 1);
    ASSERT_TRUE(host->Task()->HasJob());
    host->Task()->SetPhase(1, "Checking");
    // The window takes over phase, text and button states from the task on a timer tick; setting
    // the phase alone is not what the checks below rely on.
    window->OnTimer();
    EXPECT_EQ(CheckCaption(22), window->GetText("bCheckSyntax")) << "the running mode's button stops it";
    EXPECT_FALSE(window->IsEnabled("bCompile"));
    EXPECT_TRUE(window->IsEnabled("bAbort"));
    EXPECT_EQ("Checking", window->GetText("vPathName"));
    EXPECT_EQ(1, window->State());

    // A click in the compiling state asks the job to stop.
    window->OnObjectEvent("bCheckSyntax", 1);
    EXPECT_TRUE(host->Task()->StopRequested());
    // The stop is only a request: the small compiler still runs and reports its error, which the
    // idle window then shows. The tick after it brings the button back from caption 22 to caption
    // 20.
    host->Task()->RunCurrentJob();
    window->OnTimer();
    EXPECT_EQ(0, window->State());
    EXPECT_EQ(CheckCaption(20), window->GetText("bCheckSyntax"));
    EXPECT_EQ(1, window->GetLong("vCountErrors"));
    EXPECT_TRUE(window->IsShown("mPictErrorsTrue"));
    EXPECT_FALSE(window->IsShown("mPictWarningTrue"));
    EXPECT_EQ(0, window->Timer()) << "idle, the timer stops";
    EXPECT_NE(std::string::npos, window->GetText("vErrors.items").find("3: Bad type"));

    // The first click adds the growth and the second takes it away again, so the height must end
    // exactly where it began.
    const int32_t height = window->Height();
    window->OnObjectEvent("bExpandCompilo", 1);
    EXPECT_EQ(height + kCompilerWindowGrowth, window->Height());
    window->OnObjectEvent("bExpandCompilo", 1);
    EXPECT_EQ(height, window->Height());
    CloseCompilerWindow();

    // Without a compiler library the mode buttons are off, and a click starts nothing.
    EndCompilerHost();
    host = StartCompilerHost(dir.path().string());
    ASSERT_FALSE(host->HasCompiler());
    ShowCompilerWindow();
    window = TheCompilerWindow();
    ASSERT_NE(nullptr, window);
    for (const char* button : { "bCheckSyntax", "bGenerateCompilerMethods", "bCompile" })
        EXPECT_FALSE(window->IsEnabled(button)) << button;
    window->OnObjectEvent("bCompile", 1);
    EXPECT_EQ(0, window->State());
}

TEST_F(CompilerTaskTest, TheDesignProcessShowsSomeResults)
{
    // The number is what the task reports to the Design process. Here 43 and 38 open the message
    // window, 1 opens the compiler window, and 58 and 44 show neither.
    struct Case {
        int32_t n;
        bool message;
        bool window;
    };
    const Case cases[] = { { 43, true, false }, { 38, true, false }, { 58, false, false }, { 44, false, false },
                           { 1, false, true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Both windows are closed before each row, so that one left open by the row before is not
        // taken for this row's result.
        CloseCompilerMessageWindow();
        CloseCompilerWindow();
        HandleCompilerEvent(c.n);
        EXPECT_EQ(c.message, TheCompilerMessageWindow() != nullptr);
        EXPECT_EQ(c.window, CompilerWindowOpen());
    }
    // The message depends on both the mode and the flag beside it, so the three calls cover each
    // mode once and both values of the flag.
    EXPECT_EQ(43, CompilerResultMessage(kCompileSyntaxCheck, true));
    EXPECT_EQ(59, CompilerResultMessage(kCompileTypingMethods, false));
    EXPECT_EQ(39, CompilerResultMessage(kCompileCode, true));
    // With the compiler window in front of the program, the result is not posted.
    ShowCompilerWindow();
    EXPECT_FALSE(CompilerResultIsPosted());
    CloseCompilerWindow();
    EXPECT_TRUE(CompilerResultIsPosted());
}

} // namespace
