// The program started in-process the way main starts it (WireProgram with main's
// list of layers, then WinMain), headless, on its real resource files in share/7q
// beside the test executable. What the start must have done is checked from inside
// the running program: from its event wait (the main fiber, between rounds) and from
// the main user process; what the layers' releases undo, after it.
#include "data/io/IE.h"
#include "design/formeditor/ObjectKnobs.h"
#include "design/formobjects/PropertyTables.h"
#include "data/io/ImportExportStart.h"
#include "data/print/PrintStart.h"
#include "app/services/ProcessEndServices.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/core/VFramework.h"
#include "framework/core/VString.h"
#include "framework/windows/VScrap.h"
#include "host/Clipboard.h"
#include "framework/graphics/PictRenderer.h"
#include "framework/graphics/PictureServices.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/graphics/VImageParser.h"
#include "framework/graphics/VPrintSession.h"
#include "framework/graphics/VQuickTime.h"
#include "toolbox/Ports.h"
#include "app/ApplicationStart.h"
#include "data/backup/Backup.h"
#include "engine/services/EngineServices.h"
#include "data/backup/DataLog.h"
#include "data/report/QuickReportStart.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/oletools/OleTools.h"
#include "app/services/DatabaseServices.h"
#include "design/explorer/DesignProcess.h"
#include "design/builder/BuilderStart.h"
#include "design/demo/DemoDatabase.h"
#include "design/formeditor/FormEditorStart.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/toolkit/PictureLibrary.h"
#include "forms/runtime/InterfaceObjects.h"
#include "app/services/MenuBarServices.h"
#include "support/services/FormEditorServices.h"
#include "app/GlobalInit.h"
#include "app/ProcessLaunch.h"
#include "app/ProgramEntry.h"
#include "app/ProgramMain.h"
#include "app/Scheduler.h"
#include "engine/records/EngineProcess.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VSystem.h"
#include "framework/core/VTask.h"
#include "framework/core/VToolboxAccessors.h"
#include "framework/files/VResourceFile.h"
#include "framework/files/FileTypeTable.h"
#include "host/Fiber.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResManager.h"
#include "framework/formats/DateFormats.h"
#include "support/drawing/ObjectColors.h"
#include "support/memory/MemoryShortage.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Traps.h"

#include "design/debugger/DebuggerStart.h"
#include "forms/windows/AppWindowsStart.h"
#include "engine/EngineStart.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/appearance/AppearanceStart.h"
#include "forms/lists/ListsStart.h"
#include "framework/windows/KeyState.h"
#include "forms/entry/RecordEntryStart.h"
#include "forms/runtime/VFormContext.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/DispatcherServices.h"
#include "net/odbc/OdbcCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "net/transport/NetTransportStart.h"
#include "net/web/WebStart.h"
#include "support/services/FormServices.h"
#include "support/services/RemainingHelperServices.h"

#include "tests/host/ScopedEnv.h"
#include "tests/net/ServiceEntries.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// What a run saw, filled from inside the program.
struct Observed {
    bool checked = false;
    bool macu8 = false;
    std::string afternoonWord;     // 'STR#' 9003 item 2
    uint32_t textExtension = 0;    // the 'TEXT' row's extension
    uint32_t typeOfJpg = 0;        // the row of ".JPG"
    std::vector<ShortcutEntry> shortcuts; // 'XKEY' 128
    int16_t paletteEntries = 0;    // 'pltt' 1010
    int32_t firstColour = -1, lastColour = -1;
    int16_t templates = 0;
    int16_t templatesResult = -1;
    bool resourceManager = false;
    bool shortageHandler = false;
    bool reserve = false;
    int32_t language = 0;
    char16_t cyrillicMac = 0;      // Mac byte 0x80 decoded
    char16_t cyrillicAnsi = 0;     // ANSI byte 0xC0 decoded
    std::vector<int32_t> roundTrips; // StringToTime(TimeToString(t, 5)) per t
    // After SetCurrentLanguage(1041).
    int32_t defaultLanguageAfterSwitch = 0;
    int32_t currentLanguageAfterSwitch = 0;
    int32_t keyboardLanguageAfterSwitch = 0;
    uint8_t macOfEAcute = 0;
    // The main process.
    int32_t engineCurrentProcess = 0;
    bool engineYieldServed = false;
    std::string fiberName;
    int32_t mainStackSize = 0;
    std::vector<uint32_t> sleeps;
    // The layers above the shell, seen from the main process.
    bool engineCacheHook = false;
    bool networkPoll = false;
    bool gatewayServesTheCoder = false;
    bool designFlagRead = false;
    bool designFlagClearRead = true;
    int16_t gatewayTableCount = -1;
    int32_t engineErrorAfterACall = -1;
    // The painters' looks.
    bool lookHandlers = false;
    int32_t newPainterLookKind = 0;
    // Pictures: the toolbox drawer, the stream layer's maker, the framework's lists.
    bool pictureDrawer = false;
    int32_t madePictureKind = 0;
    // The picture library, the kind of ".PNG" files, a print session's printer.
    int32_t pictureLibrary = -1;
    int32_t pngKind = 0;
    int16_t printerResolution = 0;
    int32_t patternBytes = 0, colourBytes = 0;
    std::string undoText;
    bool clipScrap = false;
    std::string hostClipText;
    // Each layer of main's list, by name: what it put in place, seen while running.
    std::map<std::string, bool> layerRunning;
};

Observed gSeen;
constexpr size_t kIdleWaits = 40;
constexpr int32_t kTimes[] = { 13 * 3600 + 5 * 60, 23 * 3600 + 59 * 60 };

// What each layer above the shell puts in place when it starts, and whether its
// release takes it away again (false: it stays, harmlessly, to the end).
struct LayerMark {
    void (*wire)();
    const char* name;
    bool (*inPlace)();
    bool released;
};

const LayerMark kLayerMarks[] = {
    { StartEngineCore, "engine", [] { return TheApplicationHooks().allocateCache != nullptr; }, true },
    { StartLanguageRuntime, "language",
      [] {
          return !HoldsLeastDefault(TheDatabaseOpenServices().ShowErrorAlert,
                                    LeastTable<DatabaseOpenServices>().ShowErrorAlert);
      },
      false },
    { InstallPluginGateway, "plug-in gateway", [] { return SevenQSelectorServed(kSqCompressData) != 0; }, true },
    { InstallChart, "chart plug-in", [] { return ChartInstalled(); }, true },
    { InstallOleTools, "OLE tools plug-in", [] { return OleToolsInstalled(); }, true },
    { StartFormRuntime, "form runtime",
      [] { return !HoldsLeastDefault(TheFormServices().DrawTextBox, LeastTable<FormServices>().DrawTextBox); }, true },
    { appearance::StartAppearance, "looks",
      [] {
          return !HoldsLeastDefault(TheDatabaseOpenServices().SelectLook, LeastTable<DatabaseOpenServices>().SelectLook);
      },
      true },
    { StartRecordEntry, "record entry",
      [] {
          return gDispatcherServices.CurrentFormContext != LeastTable<DispatcherServices>().CurrentFormContext;
      },
      true },
    { StartLists, "lists",
      [] { return ThePointerServices().eventTargetWindow == EventTargetWindow; }, true },
    { StartAppWindows, "common application windows",
      [] {
          return !HoldsLeastDefault(TheDatabaseOpenServices().SetWindowOffset,
                                    LeastTable<DatabaseOpenServices>().SetWindowOffset);
      },
      true },
    { InstallNetTransport, "network transport", [] { return TheSchedulerHooks().idlePoll != nullptr; }, true },
    { InstallOdbc, "odbc", [] { return RegisteredCommandBody(817) != nullptr; }, true },
    { InstallWebServer, "web server",
      [] {
          return !HoldsLeastDefault(TheDatabaseOpenServices().LoadWebSettings,
                                    LeastTable<DatabaseOpenServices>().LoadWebSettings);
      },
      true },
    { StartImportExport, "import and export", [] { return gIEScheduling.Yield != nullptr; }, true },
    { StartPrinting, "printing", [] { return TheProcessEndServices().abortPrintJob != nullptr; }, true },
    { StartDataLog, "data log",
      [] {
          return !HoldsLeastDefault(TheDatabaseOpenServices().OpenDataLog, LeastTable<DatabaseOpenServices>().OpenDataLog);
      },
      true },
    { StartBackup, "backup", [] { return gEngineDurability.BackupProcess != nullptr; }, true },
    { InstallQuickReport, "quick report", [] { return QuickReportInstalled(); }, true },
    { InstallDebugger, "debugger",
      [] {
          return gErrorDialogServices.HasCallChain != LeastTable<ErrorDialogServices>().HasCallChain;
      },
      true },
    { StartFormEditor, "form resource",
      [] {
          // The property tables from the shipped 'XPRO' and the knobs with their pictures.
          return !HoldsLeastDefault(TheFormEditorServices().ReadFormFromIFF,
                                    LeastTable<FormEditorServices>().ReadFormFromIFF) &&
                 ResizeKnobs() && KindHasProperty(37, 434) && PropertyTablesLoaded() &&
                 ResizeKnobs()->PicturesLoaded() && BuildingKnobs()->PicturesLoaded();
      },
      true },
    { StartPictureLibrary, "picture library",
      [] {
          const auto* load = ThePictureCacheServices().Load.target<Handle (*)(int16_t, ConstStringPtr)>();
          return load != nullptr && *load == LoadLibraryPicture;
      },
      true },
    { InstallMethodEditor, "method editor",
      [] { return TheMenuBarServices().runDesignCommand != nullptr; }, true },
    { StartDesignProcess, "design process",
      [] {
          return !HoldsLeastDefault(TheRemainingHelperServices().DispatchDesignRequest,
                                    LeastTable<RemainingHelperServices>().DispatchDesignRequest);
      },
      true },
    { StartDemoDatabase, "demo database",
      [] {
          return !HoldsLeastDefault(gDatabaseServices.CreateDemoDatabase, LeastTable<DatabaseServices>().CreateDemoDatabase);
      },
      true },
    { StartApplicationBuilder, "application builder", [] { return ApplicationBuilderShowsProgress(); }, true },
};

const LayerMark* MarkOf(const UpperLayer& layer)
{
    for (const LayerMark& m : kLayerMarks)
        if (m.wire == layer.wire)
            return &m;
    return nullptr;
}

std::string Item(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    TbStringListGetItem(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void CheckTheStart()
{
    Observed& s = gSeen;
    s.checked = true;
    s.macu8 = TbResourceGet("macu"_os, 8) != nullptr;
    s.afternoonWord = Item(9003, 2);
    s.textExtension = VSystem::GetExtensionForType("TEXT"_os);
    s.typeOfJpg = VSystem::GetTypeForExtension(ExtensionCodeOfText("JPG"));
    LoadShortcuts(gApplicationResFile, s.shortcuts, 128);
    s.paletteEntries = PaletteEntryCount(GetAppPalette());
    s.firstColour = PaletteColorAsLong(0);
    s.lastColour = PaletteColorAsLong(255);
    s.templates = CountByteSwapTemplates();
    s.templatesResult = ByteSwapTemplatesResult();
    s.resourceManager = PseudoResManager() != nullptr;
    s.lookHandlers = LookHandlersAreMade();
    s.pictureDrawer = TbPictureDrawerGet() == PictDraw;
    s.pictureLibrary = GetQuickTimeVersion();
    s.pngKind = ImageKindOfFileType(VSystem::GetTypeForExtension(ExtensionCodeOfText("PNG")));
    s.printerResolution = VPrintSession().GetHorizontalResolution();
    if (VValue* made = NewPictureData(1)) {
        if (auto* image = dynamic_cast<VImageData*>(made))
            s.madePictureKind = image->GetImageKind();
        delete made;
    }
    if (Handle h = TbResourceGet("PAT#"_os, 9000))
        s.patternBytes = TbHandleGetSize(h);
    if (Handle h = TbResourceGet("pltt"_os, 9000))
        s.colourBytes = TbHandleGetSize(h);
    s.undoText = Item(9002, 1);
    if (gClipScrap != nullptr) {
        // The start's clipboard scrap reaches the host clipboard through the bridge.
        s.clipScrap = true;
        VStr<255> text;
        text.FromCString("caf\xC3\xA9 \xE2\x9C\x93", kCharSetUtf8);
        gClipScrap->Clear();
        gClipScrap->PutText(text);
        HostClipboardGetText(s.hostClipText);
    }
    {
        VPainter painter;
        s.newPainterLookKind = painter.GetLookHandler() ? painter.GetLookHandler()->GetKind() : 0;
    }
    const TbGrowZoneProc installed = TbGrowZoneSet(nullptr);
    TbGrowZoneSet(installed);
    s.shortageHandler = installed == MemoryShortageHandler;
    s.reserve = MemoryReserve() != nullptr;
    if (gIntlMgr != nullptr) {
        s.language = gIntlMgr->GetLanguage();
        s.cyrillicMac = gIntlMgr->MacCharToUni(0x80);
        s.cyrillicAnsi = gIntlMgr->AnsiCharToUni(0xC0);
    }
    for (int32_t t : kTimes) {
        Str255 text;
        TimeToString(t, text, 5);
        int32_t back = -1;
        StringToTime(text, &back);
        s.roundTrips.push_back(back);
    }
    if (gSystem != nullptr && gIntlManagerRoot != nullptr) {
        gSystem->SetCurrentLanguage(1041);
        s.defaultLanguageAfterSwitch = gIntlMgr->GetLanguage();
        if (VIntlMgr* current = gIntlManagerRoot->GetCurrentManager()) {
            s.currentLanguageAfterSwitch = current->GetLanguage();
            current->Release();
        }
        s.keyboardLanguageAfterSwitch = gIntlManagerRoot->Keyboards().GetCurrentLanguage();
        uint8_t mac[4] = {};
        if (gIntlMgr->UniToMac(u'\u00E9', mac) == 1)
            s.macOfEAcute = mac[0];
        gSystem->SetCurrentLanguage(0);
    }
}

// The event wait of the running program: the checks at the first wait, then the
// event sleeps of an idle pass; after them a quit request, as the close box sends.
bool RecordingWait(uint16_t, TbEventRecord*, uint32_t, void*)
{
    if (!gSeen.checked)
        CheckTheStart();
    if (gSeen.sleeps.size() < kIdleWaits) {
        gSeen.sleeps.push_back(Sched().eventSleep);
        if (gSeen.sleeps.size() == kIdleWaits)
            PostQuitRequest();
    }
    return false;
}

// In the main user process, before the stand-in open step waits for the quit.
void MainProcessStarted()
{
    gSeen.engineCurrentProcess = EngineCurrentProcess();
    gSeen.engineYieldServed = EngineYield();
    gSeen.fiberName = Fiber::Current() != nullptr ? Fiber::Current()->Name() : "";
    if (taskuser* record = CurrentTaskUser())
        gSeen.mainStackSize = record->stackSize;
    gSeen.engineCacheHook = TheApplicationHooks().allocateCache != nullptr;
    gSeen.networkPoll = TheSchedulerHooks().idlePoll != nullptr;
    gSeen.gatewayServesTheCoder = SevenQSelectorServed(kSqCompressData) != 0;
    // The gateway reads the running program: the process's design flag, the open
    // structure's tables (none yet) and the engine's last error, cleared by a call.
    GatewayServices& gateway = TheGatewayServices();
    if (taskuser* record = CurrentTaskUser()) {
        gSeen.designFlagClearRead = gateway.DesignFlag();
        record->designFlag = 1;
        gSeen.designFlagRead = gateway.DesignFlag();
        record->designFlag = 0;
    }
    gSeen.gatewayTableCount = gateway.TableCount();
    for (const LayerMark& m : kLayerMarks)
        gSeen.layerRunning[m.name] = m.inPlace();
    CurrentEngineProcess().pendingError = -43;
    uint8_t block[kSqBlockSize] = {};
    SevenQHostDispatch(39, block);
    gSeen.engineErrorAfterACall = CurrentEngineProcess().pendingError;
}

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::create_directories(m_home.path() / "config");
        fs::create_directories(m_home.path() / "run");
        fs::permissions(m_home.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
        m_env.Set("XDG_CONFIG_HOME", (m_home.path() / "config").string());
        m_env.Set("XDG_RUNTIME_DIR", (m_home.path() / "run").string());
        m_env.Set("XDG_CACHE_HOME", (m_home.path() / "cache").string());
        m_env.Set("SEVENQ_HEADLESS", "1");
        m_env.Unset("LC_ALL");
        m_env.Unset("LC_MESSAGES");
        gSeen = Observed {};
        // The shipped files the start reads: a build that lacks them is broken.
        for (const char* name : { "Framework.RSR", "Intl.RSR", "Res7Q.RSR", "7Q Extensions/ByteSwap.txt" })
            ASSERT_TRUE(fs::exists(testsupport::ShareDir() / name)) << name << " was not built";
    }

    void TearDown() override
    {
        TbEntryResetAll();
        TheApplicationHooks() = ApplicationHooks {};
        TheSchedulerHooks() = SchedulerHooks {};
        Sched() = SchedulerGlobals {};
        ResetProgramEntryForTesting();
    }

    // Runs the program as main does; answers its exit code.
    int Run()
    {
        WireProgram(ProgramLayers());
        // The idle program: the stand-in open step waits for the quit.
        TheApplicationHooks().chooseStartupDatabase = nullptr;
        TheApplicationHooks().mainProcessStarted = MainProcessStarted;
        TbEntryPatchAs<TbWaitNextEventProc>(kTrapWaitNextEvent, RecordingWait);
        char name[] = "7q";
        char* argv[] = { name, nullptr };
        return WinMain(1, argv);
    }

    testsupport::TempDir m_home;
    ScopedEnv m_env;
};

TEST_F(ProgramStartTest, TheStartAssemblesTheFoundationAndTheIdleProgramSleeps)
{
    m_env.Set("LANG", "en_US.UTF-8");
    ASSERT_EQ(Run(), 0);
    const Observed& s = gSeen;
    ASSERT_TRUE(s.checked);
    // The program's resource files are in the chain.
    EXPECT_TRUE(s.macu8);
    EXPECT_EQ(s.afternoonWord, "PM");
    EXPECT_EQ(s.textExtension, ExtensionCodeOfText("TXT"));
    EXPECT_EQ(s.typeOfJpg, "JPEG"_os);
    ASSERT_EQ(s.shortcuts.size(), 12u);
    EXPECT_EQ(s.shortcuts[0].target, 0x00010001);
    EXPECT_EQ(s.shortcuts[0].key, 'N');
    EXPECT_TRUE(s.shortcuts[0].command);
    EXPECT_TRUE(s.shortcuts[11].shift);
    EXPECT_EQ(s.paletteEntries, 256);
    EXPECT_EQ(s.firstColour, 0xFFFFFF);
    EXPECT_EQ(s.lastColour, 0);
    // Templates, resource manager and shortage handler are up.
    EXPECT_GT(s.templates, 0);
    EXPECT_EQ(s.templatesResult, 0);
    EXPECT_TRUE(s.resourceManager);
    EXPECT_TRUE(s.lookHandlers);
    EXPECT_EQ(s.newPainterLookKind, VLookHandler::kXP);
    EXPECT_TRUE(s.pictureDrawer);
    EXPECT_EQ(s.madePictureKind, 1);
    EXPECT_EQ(s.pictureLibrary, kQuickTimeVersion4);
    EXPECT_EQ(s.pngKind, kImagePng);
    EXPECT_EQ(s.printerResolution, 600) << "the default printer";
    EXPECT_EQ(s.patternBytes, 2 + 36 * 8);
    EXPECT_EQ(s.colourBytes, 16 + 256 * 16);
    EXPECT_EQ(s.undoText, "Undo");
    EXPECT_TRUE(s.clipScrap);
    EXPECT_EQ(s.hostClipText, "caf\xC3\xA9 \xE2\x9C\x93");
    EXPECT_TRUE(s.shortageHandler);
    EXPECT_TRUE(s.reserve);
    EXPECT_EQ(s.language, 1033);
    // Times written in the twelve-hour form read back as themselves.
    ASSERT_EQ(s.roundTrips.size(), std::size(kTimes));
    for (size_t i = 0; i < std::size(kTimes); ++i)
        EXPECT_EQ(s.roundTrips[i], kTimes[i]) << kTimes[i];
    // A language switch moves the current manager and the keyboards, not the default.
    EXPECT_EQ(s.defaultLanguageAfterSwitch, 1033);
    EXPECT_EQ(s.currentLanguageAfterSwitch, 1041);
    EXPECT_EQ(s.keyboardLanguageAfterSwitch, 1041);
    EXPECT_EQ(s.macOfEAcute, 0x8E);
    // The engine callback's process requests are the scheduler's.
    EXPECT_GT(s.engineCurrentProcess, 0);
    EXPECT_TRUE(s.engineYieldServed);
    EXPECT_EQ(s.fiberName.rfind("process " + std::to_string(s.engineCurrentProcess) + " ", 0), 0u) << s.fiberName;
    EXPECT_EQ(s.mainStackSize, 524288);
    // Idle: once the start's own switches are over, the event sleep grows by the step
    // up to "MAXTIME" and stays there.
    ASSERT_EQ(s.sleeps.size(), kIdleWaits);
    size_t idleFrom = 0;
    for (size_t i = 0; i < s.sleeps.size(); ++i)
        if (s.sleeps[i] == 0)
            idleFrom = i + 1;
    std::string seen;
    for (uint32_t v : s.sleeps)
        seen += std::to_string(v) + " ";
    ASSERT_LE(idleFrom + 16, s.sleeps.size()) << "the program never came to rest: " << seen;
    for (size_t i = idleFrom; i < s.sleeps.size(); ++i)
        EXPECT_EQ(s.sleeps[i], std::min<uint32_t>(uint32_t(i - idleFrom + 1) * 128, 2048)) << i << ": " << seen;
    // Every layer of main's list ran, and the gateway reads the running program.
    for (const UpperLayer& layer : ProgramLayers()) {
        const LayerMark* mark = MarkOf(layer);
        ASSERT_NE(mark, nullptr) << "a layer of main's list without a mark here";
        EXPECT_TRUE(s.layerRunning.at(mark->name)) << mark->name << " did not start";
        if (mark->released) {
            EXPECT_FALSE(mark->inPlace()) << mark->name << ": its release left it in place";
        }
    }
    EXPECT_TRUE(s.engineCacheHook);
    EXPECT_TRUE(s.networkPoll);
    EXPECT_TRUE(s.gatewayServesTheCoder);
    EXPECT_FALSE(s.designFlagClearRead);
    EXPECT_TRUE(s.designFlagRead);
    EXPECT_EQ(s.gatewayTableCount, 0);
    EXPECT_EQ(s.engineErrorAfterACall, 0);
    // Everything the start made is gone again, the layers' releases too.
    EXPECT_EQ(TheApplicationHooks().allocateCache, nullptr);
    EXPECT_EQ(TheSchedulerHooks().idlePoll, nullptr);
    EXPECT_FALSE(SevenQSelectorServed(kSqCompressData));
    EXPECT_EQ(PseudoResManager(), nullptr);
    EXPECT_EQ(MemoryReserve(), nullptr);
    EXPECT_EQ(CountByteSwapTemplates(), 0);
    EXPECT_TRUE(FrameworkResourceFileRefs().empty());
}

TEST_F(ProgramStartTest, ARussianLocaleStartsInLanguage1049WithCyrillicTables)
{
    m_env.Set("LANG", "ru_RU.UTF-8");
    m_env.Set("SEVENQ_NO_PICTURES", "1");
    ASSERT_EQ(Run(), 0);
    ASSERT_TRUE(gSeen.checked);
    EXPECT_EQ(gSeen.pictureLibrary, 0) << "switched off for this run";
    EXPECT_EQ(gSeen.language, 1049);
    EXPECT_EQ(gSeen.cyrillicMac, u'\u0410');  // Mac Cyrillic 0x80
    EXPECT_EQ(gSeen.cyrillicAnsi, u'\u0410'); // Windows-1251 0xC0
}

} // namespace
