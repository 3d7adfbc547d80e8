/*
 * Exercises the program's start, frame handling and end inside the test process, headless, with
 * settings, run-time, cache and program folders all under one temporary folder. Some tests call a
 * single step, such as reading settings or creating the frame; others run the whole of WinMain.
 * Callbacks in gProgramEntryHooks replace start and end steps, so a test can record their order,
 * make one fail, or act as the running application. Entry state, layer options, display and signal
 * handling are shared by the process, so the fixture resets them around each of its tests. The
 * frame's position passes between save and start as text in WIN.INI.
 */
#include "app/ProgramEntry.h"

#include "host/Display.h"
#include "host/IniFile.h"
#include "host/Files.h"
#include "host/SingleInstance.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/System.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class ProgramEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This folder also serves as XDG_RUNTIME_DIR, which by the XDG rules must be open to its
        // owner alone.
        chmod(m_dir.path().c_str(), 0700);
        m_env.Set("XDG_CONFIG_HOME", (m_dir / "config").string());
        m_env.Set("XDG_RUNTIME_DIR", m_dir.path().string());
        m_env.Set("XDG_CACHE_HOME", (m_dir / "cache").string());
        m_env.Set("SEVENQ_HEADLESS", "1");
        fs::create_directories(m_dir / "config" / "7Q");
        fs::create_directories(m_dir / "program");
        // The reset comes before the folder is set, and a test that resets again must set the
        // folder again. Both the lookup of settings files and the instance socket's path depend on
        // it.
        ResetProgramEntryForTesting();
        SetProgramFolderForTesting((m_dir / "program").string());
        ProgramEntry().programFolder = (m_dir / "program").string();
        TbLayerOptionsReset();
    }
    void TearDown() override
    {
        // Hooks often capture a test's local variables by reference, so they must not outlive the
        // test.
        ResetProgramEntryForTesting();
        HostDisplayStop();
        HostSignalsRemove();
        // A test that raises SIGTERM leaves the quit request set after WinMain returns; without
        // this the next test would start with it.
        HostClearQuitRequest();
        TbLayerOptionsReset();
    }

    // The user's settings live in a 7Q folder below XDG_CONFIG_HOME; ProgramFile names the
    // fallback beside the program.
    fs::path UserFile(const std::string& name) const { return m_dir / "config" / "7Q" / name; }
    fs::path ProgramFile(const std::string& name) const { return m_dir / "program" / name; }
    static void Write(const fs::path& path, const std::string& text)
    {
        testsupport::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Takes messages until none is left, so the queue is empty afterwards and a second call
    // returns only what arrived in between.
    static std::vector<HostMessage> Messages()
    {
        std::vector<HostMessage> all;
        HostMessage m;
        while (HostDisplayGetMessage(m))
            all.push_back(m);
        return all;
    }

    testsupport::TempDir m_dir;
    ScopedEnv m_env;
};

TEST_F(ProgramEntryTest, MissingSettingsFilesGiveTheDefaults)
{
    ReadDebugSettings();
    // A reference, not a copy: the clipboard values read further down are seen through it too.
    const ProgramEntryState& s = ProgramEntry();
    EXPECT_EQ(s.debug.handleExceptions, 1);
    EXPECT_EQ(s.debug.clippingMode, 3);
    EXPECT_EQ(s.debug.printingMethod, 0);
    EXPECT_TRUE(s.debug.mdi);
    EXPECT_FALSE(s.debug.immediateStop);
    // MDI on, debug strings suppressed, no leak checks.
    EXPECT_EQ(s.layerFlags, 0x00030829u);
    EXPECT_EQ(GetSettingInt("MAXTIME", 2048), 2048);
    EXPECT_EQ(GetAllSettingInt("PrintEPS", 7), 7);
    ReadClipboardSettings();
    EXPECT_TRUE(s.delayClipConversion && s.clipPrintLayout && s.printEps);
}

TEST_F(ProgramEntryTest, DebuggingKeys)
{
    struct Case {
        const char* what;
        const char* file;
        int16_t clipping;
        int16_t method;
        uint32_t flags;
        bool heapChecks;
        bool stop;
    };
    // The flags differ from the default 0x00030829 by one bit per key: MDI=0 clears 0x00000001,
    // DEBUGSTR=1 clears 0x00020000 and CHECK_LEAKS=1 sets 0x00200000. A value that is not a
    // number, such as "off" or "x", leaves the default in force.
    const Case cases[] = {
        { "method 1 forces clipping 1", "[PRINTING]\nClipping=3\nMethod=1\n", 1, 1, 0x00030829, false, false },
        { "clipping alone", "[PRINTING]\nClipping=2\n", 2, 0, 0x00030829, false, false },
        { "MDI off", "[TESTING]\nMDI=0\n", 3, 0, 0x00030828, false, false },
        { "debug strings shown", "[TESTING]\nDEBUGSTR=1\n", 3, 0, 0x00010829, false, false },
        { "leak checks", "[TESTING]\nCHECK_LEAKS=1\n", 3, 0, 0x00230829, false, false },
        { "heap checks", "[TESTING]\nCheckHeaps=5\n", 3, 0, 0x00030829, true, false },
        { "immediate stop", "[TESTING]\nIMMEDIAT_STOP=1\n", 3, 0, 0x00030829, false, true },
        { "damaged values", "[TESTING]\nMDI=off\n[PRINTING]\nClipping=x\n", 3, 0, 0x00030829, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(UserFile("7QDEBUG.INI"), c.file);
        // Each case starts from the initial flags, so its expected value does not depend on the
        // bits an earlier case changed.
        ProgramEntry().layerFlags = kLayerFlagsInitial;
        // Stays false both when the hook is not called and when it is called with false; the table
        // does not tell these apart. CheckHeaps=5 shows that a non-zero value other than 1 also
        // turns the checks on.
        bool heapChecks = false;
        gProgramEntryHooks.EnableHeapChecks = [&](bool on) { heapChecks = on; };
        ReadDebugSettings();
        const DebugSettings& d = ProgramEntry().debug;
        EXPECT_EQ(d.clippingMode, c.clipping);
        EXPECT_EQ(d.printingMethod, c.method);
        EXPECT_EQ(ProgramEntry().layerFlags, c.flags);
        EXPECT_EQ(heapChecks, c.heapChecks);
        EXPECT_EQ(d.immediateStop, c.stop);
    }
}

TEST_F(ProgramEntryTest, SettingsFolderFirstThenProgramFolder)
{
    // Only the program folder has the file at this point, so the lookup falls through to it.
    Write(ProgramFile("7Q.INI"), "[7Q]\nMAXTIME=512\n[All]\nPrintEPS=0\n");
    EXPECT_EQ(SettingsFilePath("7Q.INI"), ProgramFile("7Q.INI").string());
    EXPECT_EQ(GetSettingInt("MAXTIME", 2048), 512);
    EXPECT_EQ(GetAllSettingInt("PrintEPS", 1), 0);
    EXPECT_EQ(GetAllSettingInt("MAXTIME", 9), 9); // another section

    // The files are not merged. Once the user's file exists, MAXTIME=512 in the program folder is
    // no longer seen and the caller's default of 2048 comes back.
    Write(UserFile("7Q.INI"), "[7Q]\nMINTIME=3\n");
    EXPECT_EQ(SettingsFilePath("7Q.INI"), UserFile("7Q.INI").string());
    EXPECT_EQ(GetSettingInt("MINTIME", 0), 3);
    EXPECT_EQ(GetSettingInt("MAXTIME", 2048), 2048); // the whole file is the user's
}

TEST_F(ProgramEntryTest, ClipboardSettingsOfSectionAll)
{
    // PrintEPS is left out on purpose of the three keys given, so printEps must keep its default
    // of true. PostScriptDontErase has no field checked here; it arrives as layer option 157.
    Write(UserFile("7Q.INI"), "[All]\nDelayClipConversion=0\nClipPrintLayout=0\nPostScriptDontErase=1\n");
    ReadClipboardSettings();
    EXPECT_FALSE(ProgramEntry().delayClipConversion);
    EXPECT_FALSE(ProgramEntry().clipPrintLayout);
    EXPECT_TRUE(ProgramEntry().printEps);
    EXPECT_EQ(TbLayerOption(157, false), 1);
}

TEST(FrameRectangle, ParsingTheSavedText)
{
    struct Case {
        const char* text;
        bool valid;
        HostRect rect;
    };
    // The numbers are left, top, right and bottom. Anything that is not part of a number
    // separates, and text after the fourth is ignored. A '-' counts only directly before a digit,
    // so "1-2 9 5" reads as 1, -2, 9, 5, which is valid because 9 > 1 and 5 > -2.
    const Case cases[] = {
        { "10 20 810 620", true, { 10, 20, 810, 620 } },
        { "-5,-6;100x200", true, { -5, -6, 100, 200 } },
        { "a10b20c30d40 55", true, { 10, 20, 30, 40 } },
        { "--7 0 9 9", true, { -7, 0, 9, 9 } },
        { "- 1 2 3 4", true, { 1, 2, 3, 4 } }, // the '-' is not directly before
        { "1-2 9 5", true, { 1, -2, 9, 5 } },
        { "1 2 3", false, {} },
        { "", false, {} },
        { "5 5 5 100", false, {} },             // no width
        { "100 100 50 200", false, {} },        // inverted
        { "99999999999 0 1 1", false, {} },     // does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with non-zero values, so a failed parse passes only if it overwrites the caller's
        // rectangle with an empty one.
        HostRect r { 1, 1, 1, 1 };
        EXPECT_EQ(ParseFrameRectangle(c.text, r), c.valid);
        EXPECT_EQ(r, c.rect);
    }
}

TEST(FrameRectangle, SavedRectangleMustLieInsideTheWorkArea)
{
    // The edges belong to the work area, so a rectangle equal to it is kept. One that sticks out
    // by a single pixel, as with right = 1025, is not clipped or shifted but replaced by the whole
    // work area. The flag tells whether the saved text could be parsed.
    const HostRect work { 0, 0, 1024, 768 };
    EXPECT_EQ(ChooseFrameRectangle({ 0, 0, 1024, 768 }, true, work), (HostRect { 0, 0, 1024, 768 }));
    EXPECT_EQ(ChooseFrameRectangle({ 10, 10, 500, 400 }, true, work), (HostRect { 10, 10, 500, 400 }));
    EXPECT_EQ(ChooseFrameRectangle({ 0, 0, 1025, 768 }, true, work), work);
    EXPECT_EQ(ChooseFrameRectangle({ -1, 0, 100, 100 }, true, work), work);
    EXPECT_EQ(ChooseFrameRectangle({ 10, 10, 500, 400 }, false, work), work);
}

TEST_F(ProgramEntryTest, FrameFillsTheHeadlessScreenWithoutSavedRectangle)
{
    EXPECT_EQ(CreateFrameWindow("", true), 1);
    EXPECT_TRUE(HostDisplayIsHeadless());
    EXPECT_EQ(HostDisplayFrameRect(), (HostRect { 0, 0, 1024, 768 }));
    cairo_surface_t* screen = HostDisplayScreenSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(screen), 1024);
    EXPECT_EQ(cairo_image_surface_get_height(screen), 768);
    // The middle of the new screen surface is opaque white before anything has been drawn on it.
    EXPECT_EQ(testsupport::PixelAt(screen, 512, 384), 0xFFFFFFFFu);
    EXPECT_TRUE(HostDisplayFrameVisible());
    EXPECT_EQ(HostDisplayTitle(), "7Q");
    EXPECT_EQ(ProgramEntry().helpFile, "7Q.HLP");
    EXPECT_EQ(TbLayerOption(24, false), 1);
}

TEST_F(ProgramEntryTest, FrameTakesTheSavedRectangle)
{
    struct Case {
        const char* saved;
        HostRect frame;
    };
    const Case cases[] = {
        { "100 50 740 530", { 100, 50, 740, 530 } },
        { "0 0 1025 768", { 0, 0, 1024, 768 } }, // one pixel outside
        { "7 8 9", { 0, 0, 1024, 768 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved);
        // The position is kept in WIN.INI under the section 7Q and the key MDI; each round
        // overwrites the value of the round before.
        ASSERT_EQ(IniWriteString(WinIniPath(), "7Q", "MDI", c.saved), 0);
        ASSERT_EQ(CreateFrameWindow("", false), 1);
        EXPECT_EQ(HostDisplayFrameRect(), c.frame);
        cairo_surface_t* screen = HostDisplayScreenSurface();
        // The surface follows the frame's size, not the screen's: 100 50 740 530 gives 640 by 480.
        EXPECT_EQ(cairo_image_surface_get_width(screen), c.frame.Width());
        EXPECT_EQ(cairo_image_surface_get_height(screen), c.frame.Height());
        EXPECT_FALSE(HostDisplayFrameVisible());
        // The next round creates another frame, so this one is removed and its flag cleared by
        // hand.
        HostDisplayDestroyFrame();
        ProgramEntry().frameCreated = false;
    }
}

TEST_F(ProgramEntryTest, FrameFailsWhenTheClipboardBridgeOrTheLayerFails)
{
    // The two hooks report failure differently: the clipboard bridge returns 0 for failure and 1
    // for success, while the layer returns -1 for failure and 0 for success.
    gProgramEntryHooks.StartClipboardBridge = [] { return 0; };
    EXPECT_EQ(CreateFrameWindow("", true), 0);
    HostDisplayDestroyFrame();
    ProgramEntry().frameCreated = false;

    // The bridge now succeeds, so a result of 0 can only come from the layer.
    gProgramEntryHooks.StartClipboardBridge = [] { return 1; };
    LayerStartRecord seen;
    gProgramEntryHooks.StartLayerWindows = [&](const LayerStartRecord& r) {
        seen = r;
        return -1;
    };
    EXPECT_EQ(CreateFrameWindow("", true), 0);
    EXPECT_FALSE(HostDisplayHasFrame());
    EXPECT_EQ(seen.size, 88);
    EXPECT_EQ(seen.version, 258);
    // The frame's window class is named after the program folder, not by a fixed text; WinMain
    // registers the same name as its first class.
    EXPECT_EQ(seen.frameClass, ProgramEntry().programFolder);
    EXPECT_EQ(seen.classNames[2], "WendrixSubMDIWndClass");
    EXPECT_EQ(seen.portFile, "ASIPORT.RSR");
}

TEST_F(ProgramEntryTest, SaveFramePositionWritesWinIni)
{
    // The comment and the foreign section must survive, since saving may change only its own key.
    Write(UserFile("WIN.INI"), "; mine\n[Other]\nKeep=1\n");
    ASSERT_EQ(IniWriteString(WinIniPath(), "7Q", "MDI", "100 50 740 530"), 0);
    ASSERT_EQ(CreateFrameWindow("", true), 1);
    SDL_Event moved {};
    // SDL_Event is a union whose members all begin with the type, so setting it here also sets the
    // event's own type.
    moved.window.type = SDL_WINDOWEVENT;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    moved.window.data1 = 200;
    moved.window.data2 = 100;
    InjectEvent(moved);
    SaveFramePosition();
    // A move keeps the size: the frame was 640 by 480, so from 200, 100 it reaches 200 + 640 = 840
    // and 100 + 480 = 580.
    EXPECT_EQ(IniReadString(WinIniPath(), "7Q", "MDI", ""), "200 100 840 580");
    EXPECT_EQ(IniReadString(WinIniPath(), "Other", "Keep", ""), "1");
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(UserFile("WIN.INI"));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // file still begins with the comment.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).rfind("; mine\n", 0), 0u);
}

TEST_F(ProgramEntryTest, SaveFramePositionMakesTheSettingsFolder)
{
    // Removes the folders made in SetUp, so saving has to create both the configuration folder and
    // 7Q within it.
    fs::remove_all(m_dir / "config");
    ASSERT_EQ(CreateFrameWindow("", true), 1);
    SaveFramePosition();
    EXPECT_EQ(IniReadString(WinIniPath(), "7Q", "MDI", ""), "0 0 1024 768");
}

TEST_F(ProgramEntryTest, WinMainRunsTheStepsInOrderAndEnds)
{
    std::vector<std::string> steps;
    auto& h = gProgramEntryHooks;
    h.ProbeWindowsKind = [&] { steps.push_back("probe"); };
    h.ReadSystemColours = [&] { steps.push_back("colours"); };
    h.RecordProgramFileName = [&](const std::string&) { steps.push_back("file name"); };
    h.ShowSplashWindow = [&] { steps.push_back("splash"); return 0; };
    h.InstallLayerHook = [&] { steps.push_back("hook"); };
    h.LoadAccelerators = [&] { steps.push_back("accelerators"); };
    h.SetApplicationSignature = [&] { steps.push_back("signature"); };
    h.StartLayerWindows = [&](const LayerStartRecord&) { steps.push_back("layer windows"); return 0; };
    h.StartClipboardBridge = [&] { steps.push_back("clipboard"); return 1; };
    // Called while the program is fully started, which is the only time the frame and the start-up
    // state can be checked together.
    h.RunApplication = [&] {
        steps.push_back("run");
        EXPECT_TRUE(ProgramEntry().applicationStarted);
        EXPECT_TRUE(ProgramEntry().startUpFlag);
        EXPECT_TRUE(ProgramEntry().layerFlags & kLayerFlagStartUp);
        EXPECT_TRUE(HostDisplayHasFrame());
        // An argument is quoted when it holds a space or is empty, so the empty third one stays
        // visible as a pair of quotes; -x needs none.
        EXPECT_EQ(ProgramEntry().commandLine, "\"my base.7QB\" -x \"\"");
        EXPECT_EQ(ProgramEntry().windowClasses.size(), 5u);
        EXPECT_EQ(ProgramEntry().windowClasses[0], ProgramEntry().programFolder);
    };
    h.ShutDownLayerWindows = [&] { steps.push_back("layer windows down"); };
    h.RemoveLayerHook = [&] { steps.push_back("unhook"); };
    // Recorded but absent from the expected steps: an ordinary end must not call it.
    h.EndSession = [&] { steps.push_back("end session"); };

    EXPECT_EQ(WinMain({ "my base.7QB", "-x", "" }), 0);
    // The hook is removed before the layer's windows go down, although it was also installed
    // before they were started.
    EXPECT_EQ(steps, (std::vector<std::string> { "probe", "colours", "file name", "splash", "hook", "accelerators",
                                                 "signature", "layer windows", "clipboard", "run", "unhook",
                                                 "layer windows down" }));
    EXPECT_FALSE(HostDisplayHasFrame());
    EXPECT_FALSE(HostDisplayIsStarted());
    EXPECT_EQ(IniReadString(WinIniPath(), "7Q", "MDI", ""), "0 0 1024 768");
    // The socket is gone with the program.
    std::string path;
    ASSERT_EQ(SingleInstance::SocketPathFor(ProgramEntry().programFolder, path), 0);
    struct stat st {};
    EXPECT_NE(lstat(path.c_str(), &st), 0);
}

TEST_F(ProgramEntryTest, WinMainWithMdiOffRegistersThreeClasses)
{
    Write(UserFile("7QDEBUG.INI"), "[TESTING]\nMDI=0\n");
    size_t classes = 0;
    // Counted during the run; with MDI on the same count is 5.
    gProgramEntryHooks.RunApplication = [&] { classes = ProgramEntry().windowClasses.size(); };
    EXPECT_EQ(WinMain(std::vector<std::string> {}), 0);
    EXPECT_EQ(classes, 3u);
}

TEST_F(ProgramEntryTest, ImmediateStopEndsBeforeAnyWindow)
{
    Write(UserFile("7QDEBUG.INI"), "[TESTING]\nIMMEDIAT_STOP=1\n");
    bool ran = false;
    bool frameTried = false;
    gProgramEntryHooks.RunApplication = [&] { ran = true; };
    gProgramEntryHooks.StartLayerWindows = [&](const LayerStartRecord&) { frameTried = true; return 0; };
    EXPECT_EQ(WinMain(std::vector<std::string> {}), 0);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(frameTried);
    // No frame existed, so no position may be saved either.
    EXPECT_FALSE(fs::exists(UserFile("WIN.INI")));
}

TEST_F(ProgramEntryTest, SecondCopyHandsOverAndEndsAtOnce)
{
    std::string path;
    ASSERT_EQ(SingleInstance::SocketPathFor(ProgramEntry().programFolder, path), 0);
    // Holds the socket for this program folder, which makes the WinMain calls below the second
    // copy.
    SingleInstance running;
    ASSERT_EQ(running.Acquire(path, {}), SingleInstance::Outcome::First);

    // The running copy, served from a thread of the test: it answers whether it acted.
    for (const bool acts : { true, false }) {
        SCOPED_TRACE(acts ? "it acts" : "it cannot act");
        std::vector<std::vector<std::string>> taken;
        // WinMain waits for the answer on the test's own thread, so the request has to be served
        // from another one. The time limit keeps the join from hanging when no request arrives.
        std::thread first([&] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (taken.empty() && std::chrono::steady_clock::now() < limit) {
                taken = running.TakeRequests();
                if (taken.empty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            running.AnswerRequest(acts, acts ? "it opens" : "another database is open");
        });
        bool ran = false;
        bool colours = false;
        gProgramEntryHooks.RunApplication = [&] { ran = true; };
        gProgramEntryHooks.ReadSystemColours = [&] { colours = true; };
        testing::internal::CaptureStderr();
        const int code = WinMain({ "other.7QB" });
        const std::string told = testing::internal::GetCapturedStderr();
        // The thread writes to taken, so it must have ended before the list is compared.
        first.join();
        EXPECT_EQ(code, acts ? 0 : 1);
        EXPECT_FALSE(ran);
        // The hand-over is settled before the system colours are read, so a second copy never gets
        // that far.
        EXPECT_FALSE(colours);
        // A document goes over as a full path: the running copy has its own folder.
        EXPECT_EQ(taken, (std::vector<std::vector<std::string>> { { HostAbsolutePath("other.7QB") } }));
        EXPECT_EQ(told.find("another database is open") != std::string::npos, !acts) << told;
        // WinMain changes the entry state, so the next round needs the reset and the folder again,
        // as in SetUp.
        ResetProgramEntryForTesting();
        SetProgramFolderForTesting((m_dir / "program").string());
        ProgramEntry().programFolder = (m_dir / "program").string();
    }
}

TEST_F(ProgramEntryTest, RunningCopyHearsOfLaterCopiesAndOfQuitSignals)
{
    std::vector<HostMessage> seen;
    gProgramEntryHooks.RunApplication = [&] {
        std::string path;
        ASSERT_EQ(SingleInstance::SocketPathFor(ProgramEntry().programFolder, path), 0);
        SingleInstance later;
        // Here Acquire returns before the request has been read, since the pump that reads it runs
        // afterwards on this same thread. The arguments are passed directly, so "a.7QB" arrives
        // unchanged and not as a full path.
        ASSERT_EQ(later.Acquire(path, { "a.7QB", "b" }), SingleInstance::Outcome::HandedOver);
        HostDisplayPump(10000);
        // raise returns only after the handler has run, so the pump that follows already finds the
        // quit request.
        ASSERT_EQ(raise(SIGTERM), 0);
        HostDisplayPump(10000);
        // The messages are taken here because WinMain stops the display before it returns.
        seen = Messages();
    };
    EXPECT_EQ(WinMain(std::vector<std::string> {}), 0);
    // A failed assertion in the lambda leaves only the lambda and seen stays empty, so the count
    // is checked before the elements are used.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, kHostMsgInstanceActivate);
    EXPECT_EQ(seen[0].texts, (std::vector<std::string> { "a.7QB", "b" }));
    EXPECT_EQ(seen[1].message, kHostMsgQueryEndSession);
    EXPECT_EQ(seen[1].lParam, kHostEndSessionLogOff);
    EXPECT_TRUE(HostQuitRequested());
}

TEST_F(ProgramEntryTest, ShutDownFrameTwiceIsHarmless)
{
    int unhooks = 0;
    gProgramEntryHooks.RemoveLayerHook = [&] { ++unhooks; };
    gProgramEntryHooks.RunApplication = [&] {
        ShutDownFrame(); // as the scheduler does before the program ends
        EXPECT_FALSE(HostDisplayHasFrame());
    };
    EXPECT_EQ(WinMain(std::vector<std::string> {}), 0);
    // WinMain shuts the frame down again at its end, but the hook may be removed only once.
    EXPECT_EQ(unhooks, 1);
}

} // namespace
