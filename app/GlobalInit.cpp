// The global initialisation.
#include "app/GlobalInit.h"
#include "app/ApplicationFolders.h"
#include "app/EventLog.h"

#include "app/DesignWindowRegistry.h"
#include "app/ExternalsTable.h"
#include "app/HelpMenu.h"
#include "app/OwnWindows.h"
#include "app/ProgramEntry.h"
#include "app/StandardMenuBars.h"
#include "app/ToolboxStart.h"
#include "framework/core/VSystem.h"
#include "framework/files/VMacResFile.h"
#include "framework/files/VResourceFile.h"
#include "host/Files.h"
#include "host/Base64.h"
#include "host/Folders.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"

#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

GlobalInitHooks gHooks;
GlobalState gState;
// Reference numbers in opening order. Closing walks the list backwards, so the newest file leaves
// the chain first.
std::vector<int16_t> gProgramRefs;
std::vector<int16_t> gFrameworkRefs;
// Also serves as the "not opened yet" mark that OpenProgramResourceFiles tests.
int16_t gApplicationRef = kTbResNoFile;
int16_t gOverlayRef = kTbResNoFile;
std::string gOverlayPath;
// Owned here. gApplicationResFile is set to the same object, so the two must be changed together.
VMacResFile* gApplicationFile = nullptr;

// Tests the hook, not the step: the arguments are evaluated by the caller even when no hook is
// set.
template <typename F, typename... A>
void Run(const F& hook, A&&... args)
{
    if (hook)
        hook(std::forward<A>(args)...);
}

std::string ListItem(int16_t listId, int16_t item)
{
    // A length-prefixed string: byte 0 is the length and the text starts at byte 1. The zeroed
    // buffer makes an item that is never filled in come out as an empty string.
    Str255 text = {0};
    TbStringListGetItem(text, listId, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

} // namespace

std::string ExtensionsFolderName()
{
    // The result is appended to the share folder's path, so a text such as "Add/Ons" or ".." would
    // lead to another folder and gives way to the constant. The list is read from the open
    // resource files, which is why OpenProgramResourceFiles asks for the name only after both
    // "Res7Q.RSR" files.
    const std::string name = ListItem(10135, 21);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return kExtensionsFolderName;
    return name;
}

namespace {

int16_t ListCount(int16_t listId)
{
    // The list starts with its item count, high byte first: the bytes 01 2C give 300. A missing
    // list, or one shorter than two bytes, counts as 0.
    Handle h = TbResourceGet("STR#"_os, listId);
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 2)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    return int16_t(p[0] << 8 | p[1]);
}

// A resource's bytes through the chain; false when missing.
bool ResourceBytes(ResType type, int16_t id, std::vector<uint8_t>& out)
{
    Handle h = TbResourceGet(type, id);
    if (h == nullptr || *h == nullptr) {
        out.clear();
        // A handle without data but of size 0 is an empty resource that exists. It returns true
        // with no bytes, which callers can tell from a missing one.
        return h != nullptr && TbHandleGetSize(h) == 0;
    }
    const int32_t n = TbHandleGetSize(h);
    out.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + n);
    return true;
}

bool IsFile(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes, while a folder of that name
    // does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file qualifies by its stored type '7QRS' or, failing that, by the suffix ".9xr" in any letter
// case. Names starting with a dot are refused first, which also drops the entries "." and "..".
bool IsExtensionFile(const std::string& folder, const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    const std::string path = folder + "/" + name;
    if (!IsFile(path))
        return false;
    uint32_t type = 0, creator = 0;
    if (HostReadAfpInfo(path, type, creator) == 0 && type == "7QRS"_os)
        return true;
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".9xr") == 0;
}

std::vector<std::string> ExtensionFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* e = readdir(dir))
        if (IsExtensionFile(folder, e->d_name))
            names.emplace_back(e->d_name);
    closedir(dir);
    // readdir promises no order. Sorting by byte value gives the same resource chain at each
    // start; capitals come first, so "B.9xr" precedes "a.9xr".
    std::sort(names.begin(), names.end());
    return names;
}

// The program's files are all opened through here, so that each has its byte order set right after
// opening and is recorded for CloseProgramResourceFiles. A file that fails to open leaves no trace
// in the list.
int16_t OpenProgramFile(const std::string& path, int8_t permission)
{
    const int16_t ref = TbResFileOpenByName(path, permission);
    if (ref == kTbResNoFile)
        return ref;
    UseProgramByteOrder(ref);
    gProgramRefs.push_back(ref);
    return ref;
}

// Called once for each file that opens on top of the last. Only the lookup object is replaced; the
// earlier file's number stays in gProgramRefs and is closed from there.
void SetApplicationFile(int16_t ref)
{
    gApplicationRef = ref;
    delete gApplicationFile;
    gApplicationFile = new VMacResFile(ref);
    // Its lookups reach the files below it (the overlay, the framework's files).
    gApplicationFile->SetSearchChain(true);
    gApplicationResFile = gApplicationFile;
}

void DisposeBlock(Handle& h)
{
    if (h != nullptr)
        TbHandleDispose(h);
    // Nulling the caller's handle makes a second release of the same block do nothing.
    h = nullptr;
}

void StartXml()
{
    // Exceptions are swallowed: XML features then fail when used.
    try {
        HostInitializeXerces();
        // Set only after the start has returned, so StopXml ends only a library that really came
        // up.
        gState.xmlStarted = true;
    } catch (...) {
        gState.xmlStarted = false;
    }
}

void StartXslt()
{
    try {
        xalanc::XalanTransformer::initialize();
        gState.xsltStarted = true;
    } catch (...) {
        gState.xsltStarted = false;
    }
}

void StopXml()
{
    // Cleared first, so that an EnsureXmlStarted or EnsureXsltStarted call made during or after
    // the shutdown cannot start the libraries again.
    gState.xmlOnDemand = gState.xsltOnDemand = false;
    // Xalan runs on top of Xerces and so has to end while Xerces is still up. Lowering each flag
    // makes a second StopXml harmless.
    if (gState.xsltStarted) {
        try {
            xalanc::XalanTransformer::terminate();
        } catch (...) {
        }
        gState.xsltStarted = false;
    }
    if (gState.xmlStarted) {
        try {
            xercesc::XMLPlatformUtils::Terminate();
        } catch (...) {
        }
        gState.xmlStarted = false;
    }
}

void LoadInterfaceTexts()
{
    // Items count from 1 and the array from 0, so item 32's place, interfaceTexts[31], is filled
    // from item 8 of list 404.
    for (int16_t i = 1; i <= 39; ++i)
        gState.interfaceTexts[i - 1] = i == 32 ? ListItem(404, 8) : ListItem(104, i);
    for (int16_t i = 1; i <= 7; ++i)
        gState.operatorTexts[i - 1] = ListItem(404, i);
    // Depends on doubleByteText, so GlobalInit must have decided the script flags before it calls
    // this function.
    gState.separator = gState.doubleByteText ? ' ' : ';';
    const std::string matching = ListItem(106, 3);
    // Only the first byte of the text counts; an empty text leaves 0.
    gState.wildcard = matching.empty() ? 0 : matching[0];
}

} // namespace

GlobalInitHooks& GlobalInitHooksInUse() { return gHooks; }

// The reference stays valid for the whole run, but GlobalInit resets the object in place, so
// values read before it are out of date afterwards.
const GlobalState& Globals() { return gState; }

bool EnsureXmlStarted()
{
    if (!gState.xmlStarted && gState.xmlOnDemand) {
        // Cleared before the attempt: this is what makes a failed start final until GlobalInit
        // raises the flag again. Before GlobalInit the flag is false, and the function only
        // reports that nothing runs.
        gState.xmlOnDemand = false;
        StartXml();
    }
    return gState.xmlStarted;
}

bool EnsureXsltStarted()
{
    if (gState.xsltStarted)
        return true;
    // Xalan needs a running Xerces, so a parser that could not start also rules out the
    // transformer.
    if (!EnsureXmlStarted())
        return false;
    if (!gState.xsltStarted && gState.xsltOnDemand) {
        gState.xsltOnDemand = false;
        StartXslt();
    }
    return gState.xsltStarted;
}

// Entry 0 is 0xFFFFFFFF and 0, entry 4 is 0x0FFFFFFF and 0xF0000000, entry 31 is 1 and 0xFFFFFFFE.
// The index must stay below 32, since shifting a 32-bit value by 32 is undefined.
void FillBitMaskTables(uint32_t first[32], uint32_t second[32])
{
    for (int k = 0; k < 32; ++k) {
        first[k] = 0xFFFFFFFFu >> k;
        second[k] = ~first[k];
    }
}

// With two scripts, variable14 0, system script 3 and no 'Scrp', all three flags come out true.
// With system script 1 instead, text is true, b follows the three tables and a stays false.
ScriptFlags DecideScriptFlags(int32_t scriptCount, int32_t variable14, int32_t systemScript, bool threeTablesExist,
                              const std::vector<uint8_t>* scrp)
{
    ScriptFlags f;
    if (systemScript == 3)
        f.a = true;
    else if (systemScript == 1)
        f.b = threeTablesExist;
    f.text = scriptCount >= 2 && variable14 == 0 && systemScript != 0;
    // The one-byte resource overrules the computed value both ways. It must come before the
    // cascade below: a byte of 0 then clears a and b too, while any other byte sets text even with
    // a single script.
    if (scrp != nullptr && scrp->size() == 1)
        f.text = (*scrp)[0] != 0;
    if (!f.text)
        f.a = f.b = false;
    else if (f.a)
        f.b = true;
    return f;
}

std::string ProgramOverlayPath()
{
    if (!gOverlayPath.empty())
        return gOverlayPath;
    return HostSettingsFolder() + "/" + kProgramResourceFileName;
}

// Takes effect at the next opening. An overlay that is already open stays in use, because
// gOverlayRef is tested before the path is looked at.
void SetProgramOverlayPath(const std::string& path) { gOverlayPath = path; }

void OpenFrameworkResourceFiles()
{
    // One opened file is enough to make a later call do nothing; if none could be opened, the next
    // call tries both again.
    if (!gFrameworkRefs.empty())
        return;
    const std::string share = ProgramShareFolder();
    // Oldest first: the international tables lie below the framework's resources.
    for (const char* name : {kIntlResourceFileName, kFrameworkResourceFileName}) {
        const std::string path = share + "/" + name;
        const int16_t ref = TbResFileOpenByName(path, kTbResPermShipped);
        // A failure is only reported; the other file is still tried and the start goes on.
        if (ref == kTbResNoFile)
            std::fprintf(stderr, "7q: cannot open %s (%d)\n", path.c_str(), int(TbResErrorGet()));
        else
            gFrameworkRefs.push_back(ref);
    }
}

void CloseFrameworkResourceFiles()
{
    for (auto it = gFrameworkRefs.rbegin(); it != gFrameworkRefs.rend(); ++it)
        TbResFileClose(*it);
    gFrameworkRefs.clear();
}

const std::vector<int16_t>& FrameworkResourceFileRefs() { return gFrameworkRefs; }

void OpenStartupResourceFiles()
{
    // Must come first: files opened later are searched first, so the program's resources win over
    // the framework's.
    OpenFrameworkResourceFiles();
    OpenProgramResourceFiles();
}

void CloseStartupResourceFiles()
{
    CloseProgramResourceFiles();
    CloseFrameworkResourceFiles();
}

void OpenProgramResourceFiles()
{
    // Opened once per run: the start opens them before the framework, the global
    // initialisation then only makes the application file current again.
    if (gApplicationRef != kTbResNoFile) {
        TbResFileSetCurrent(gApplicationRef);
        return;
    }
    const std::string share = ProgramShareFolder();
    const int16_t main = OpenProgramFile(share + "/" + kProgramResourceFileName, kTbResPermShipped);
    if (main != kTbResNoFile)
        SetApplicationFile(main);
    // The user's own "Res7Q.RSR" lies right over the installed one, so that a
    // resource the user changed is the one read; like it, it becomes the
    // application file, and the extension files go on top of both.
    const std::string overlay = ProgramOverlayPath();
    // The overlay is opened only if it already exists; a start never creates it. It is opened for
    // writing because ProgramOverlayFileForWrite hands out this same reference.
    if (gOverlayRef == kTbResNoFile && IsFile(overlay)) {
        gOverlayRef = OpenProgramFile(overlay, kTbResPermReadWrite);
        if (gOverlayRef != kTbResNoFile)
            SetApplicationFile(gOverlayRef);
    }
    const std::string folder = share + "/" + ExtensionsFolderName();
    const std::vector<std::string> names = ExtensionFileNames(folder);
    // Last name first, so that the first name ends on top of the chain.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        // With "a.9xr" and "b.9xr", b opens first and a second, so a is searched first and ends as
        // the application file. A file that fails to open is passed over.
        const int16_t ref = OpenProgramFile(folder + "/" + *it, kTbResPermRead);
        if (ref != kTbResNoFile)
            SetApplicationFile(ref);
    }
    if (gApplicationRef != kTbResNoFile)
        TbResFileSetCurrent(gApplicationRef);
}

void CloseProgramResourceFiles()
{
    // The comparison has to come before the delete. A gApplicationResFile that points to some
    // other object is left alone.
    if (gApplicationResFile == gApplicationFile)
        gApplicationResFile = nullptr;
    delete gApplicationFile;
    gApplicationFile = nullptr;
    for (auto it = gProgramRefs.rbegin(); it != gProgramRefs.rend(); ++it)
        TbResFileClose(*it);
    gProgramRefs.clear();
    // With both numbers back at kTbResNoFile and the list empty, OpenProgramResourceFiles opens
    // everything afresh.
    gApplicationRef = kTbResNoFile;
    gOverlayRef = kTbResNoFile;
}

int16_t ApplicationResFileRef() { return gApplicationRef; }

const std::vector<int16_t>& ProgramResourceFileRefs() { return gProgramRefs; }

int16_t ProgramOverlayFileForWrite()
{
    // Covers an overlay opened at the start as well as one made by an earlier call, so the file is
    // opened only once.
    if (gOverlayRef != kTbResNoFile)
        return gOverlayRef;
    const std::string path = ProgramOverlayPath();
    const size_t slash = path.rfind('/');
    // A path without a slash, or with its only slash at the front, has no folder that needs
    // making. 0700 keeps the new folders to the user.
    if (slash != std::string::npos && slash > 0)
        HostMakeFolders(path.substr(0, slash), 0700);
    // Creating and opening a resource file can change the current one, so it is noted here and put
    // back below, also when the opening fails.
    const int16_t saved = TbResFileGetCurrent();
    if (!IsFile(path))
        TbResFileCreateByName(path);
    // SetApplicationFile is deliberately not called, so the application file stays what it was.
    // After a failure gOverlayRef is still kTbResNoFile, and the next call tries again.
    gOverlayRef = OpenProgramFile(path, kTbResPermReadWrite);
    if (saved != kTbResNoFile)
        TbResFileSetCurrent(saved);
    return gOverlayRef;
}

void LoadPluginFolderNames()
{
    auto name = [](int16_t item, const char* fallback) {
        std::string s = ListItem(10135, item);
        // Cut to 34 bytes before the test for empty; the fallback applies only to a missing or
        // empty item.
        if (s.size() > 34)
            s.resize(34);
        return s.empty() ? std::string(fallback) : s;
    };
    gState.macPackageFolder = name(1, "Mac7QX");
    gState.winPackageFolder = name(2, "Win7QX");
}

void LoadInstallationSettings()
{
    // The hooks run with the application file current, so their lookups start there. The file that
    // was current before is put back afterwards, if there was one.
    const int16_t saved = TbResFileGetCurrent();
    if (gApplicationRef != kTbResNoFile)
        TbResFileSetCurrent(gApplicationRef);
    Run(gHooks.readInstallationSettings);
    Run(gHooks.applyInstallationOrderTable);
    if (saved != kTbResNoFile)
        TbResFileSetCurrent(saved);
}

void ReloadInstallationSettings(uint8_t)
{
    Run(gHooks.applyInstallationOrderTable);
    Run(gHooks.readInstallationSettings);
}

void GlobalInit()
{
    // Forgets every handle without disposing it, so ReleaseGlobals must come between two calls.
    // The resource file numbers live outside this struct, so files opened before the framework
    // survive the reset.
    gState = GlobalState{};
    GlobalState& g = gState;
    // 1. XML: Xerces and Xalan start at their first use (their start alone keeps some
    // 5 MB resident in a run that reads no XML).
    g.xmlOnDemand = true;
    g.xsltOnDemand = true;
    Run(gHooks.createXmlManager);
    // 3.
    Run(gHooks.createTrayIcon);
    // 4.
    g.smallBlock = TbHandleNewZeroed(10);
    if (g.smallBlock != nullptr)
        (*g.smallBlock)[0] = 2;
    // 5.
    OpenProgramResourceFiles();
    // The display settings read lists of the program files, which are open only now.
    if (gSystem != nullptr)
        gSystem->FillFormatSettings();
    // 2, once the file that holds the key names is open. The shortcut text of menus:
    // the second %s stays for the key.
    g.menuShortcutFormat = "\tCtrl+" + ListItem(9000, 4) + "+%s";
    // Passes the address of the string's own buffer, so the text must be complete here and not
    // change while the option is set. ReleaseGlobals sets the option back to 0.
    TbLayerOption(kLayerOptionMenuShortcut, true, reinterpret_cast<intptr_t>(g.menuShortcutFormat.c_str()));
    // 6.
    TbLayerOption(15, true, 0x8000);
    TbLayerOption(54, true, 0);
    TbLayerOption(44, true, 1);
    Run(gHooks.layerEntry734, nullptr);
    Run(gHooks.setProcessCallbackSlot8);
    Run(gHooks.layerOrd57, int16_t(0), int16_t(0), int16_t(0x4000), int16_t(0x4000));
    TbLayerOption(72, true, -1);
    if (ProgramEntry().printEps)
        Run(gHooks.layerOrd57, int16_t(0), int16_t(0), int16_t(16), int16_t(16));
    // 7.
    g.doubleClickTime = TbDoubleClickTime();
    // 8.
    {
        std::vector<uint8_t> bytes;
        g.windowMenuTableSize = 0;
        if (ResourceBytes("w2mT"_os, 128, bytes)) {
            // Cut to the table's 60 bytes, so a longer resource cannot run past its end. An empty
            // resource leaves the size 0, just like a missing one.
            g.windowMenuTableSize = int32_t(std::min<size_t>(bytes.size(), sizeof g.windowMenuTable));
            std::memcpy(g.windowMenuTable, bytes.data(), size_t(g.windowMenuTableSize));
        }
        g.islaFlag = TbResourceGet("ISLA"_os, 128) != nullptr;
    }
    // 9.
    LoadPluginFolderNames();
    // 10.
    Run(gHooks.webServerDefaults);
    // 11.
    g.applicationFolder = ListItem(10135, 10);
    Run(gHooks.debugOutputFolder, g.applicationFolder);
    // 12.
    Run(gHooks.resetEngineGlobals);
    g.formatWords[0] = 0xB0020801;
    g.formatWords[1] = 0xF0010801;
    g.formatWords[2] = 0xF0010801;
    g.orderWord = 0x44440502;
    g.versionSignature = "7Q06"_os;
    // 13.
    TbLayerOption(101, true, 1);
    g.interfaceBuffer = TbHandleNewZeroed(5456);
    // 14, 15.
    Run(gHooks.buildStandardMenuBars);
    Run(gHooks.prepareInterfaceHelpers);
    Run(gHooks.createLookManager);
    // 16. The script system.
    {
        const int32_t system = TbScriptVariableGet(kTbScriptVarSystemScript);
        bool three = false;
        // Looked up only for system script 1, the one case in which DecideScriptFlags uses the
        // result. All of the ids 0, 1 and 2 must be present.
        if (system == 1) {
            const ResType t = MakeOSType('\x8B', '\x58', '\x96', '\xBF');
            three = TbResourceGet(t, 0) && TbResourceGet(t, 1) && TbResourceGet(t, 2);
        }
        std::vector<uint8_t> scrp;
        const bool hasScrp = ResourceBytes("Scrp"_os, 128, scrp);
        const ScriptFlags f =
            DecideScriptFlags(TbScriptVariableGet(4), TbScriptVariableGet(14), system, three, hasScrp ? &scrp : nullptr);
        // Later steps read these flags: LoadInterfaceTexts picks the separator by doubleByteText,
        // and setInterfaceFontScript runs only when it is set.
        g.doubleByteA = f.a;
        g.doubleByteB = f.b;
        g.doubleByteText = f.text;
    }
    // 17, 18.
    Run(gHooks.copyInterfaceFontSettings);
    Run(gHooks.readSettingsDefaults);
    Run(gHooks.createSemaphoreList);
    // 19.
    g.realTolerance = 1e-6;
    // The runtime calls keep a tolerance of their own; both must hold the same value.
    gRuntimeCallRegisters.realTolerance = g.realTolerance;
    // 20.
    g.commandCount = ListCount(8);
    g.punctuationCount = ListCount(104);
    for (int16_t i = 1; i <= 36; ++i)
        TbPatternListGetItem(g.patterns[i - 1], 256, i);
    // 21, 22.
    Run(gHooks.createSharedVariables);
    Run(gHooks.preparePrinting);
    // 23. Two small triangles, points as (h, v).
    g.triangle1 = {0, 5, 5, 0, 5, 10, 0, 5};
    g.triangle2 = {0, 5, 5, 0, 10, 5, 0, 5};
    // 24.
    LoadInstallationSettings();
    // 25.
    g.scrollStep = 0x10000;
    Run(gHooks.installIdleCallback);
    // 26.
    {
        std::vector<uint8_t> keys;
        // A resource shorter than ten bytes counts as none, since ten are copied; anything beyond
        // them is ignored.
        g.editingKeysSet = ResourceBytes("COM#"_os, 8, keys) && keys.size() >= 10;
        if (g.editingKeysSet)
            std::memcpy(g.editingKeys, keys.data(), 10);
    }
    // 27, 28.
    Run(gHooks.measureInterfaceFonts);
    // 29.
    LoadInterfaceTexts();
    // 30, 31.
    if (g.doubleByteText)
        Run(gHooks.setInterfaceFontScript);
    Run(gHooks.copyInterfaceFontValues);
    // 32.
    FillBitMaskTables(g.bitMasks, g.bitMasksComplement);
    // 33.
    g.sortBuffer = TbHandleNew(0);
    g.startTicks = TbTicksGet();
    g.limitWord = 0x7FF8FFFF;
    g.limits[0] = 20;
    g.limits[1] = 0x7FFF;
    g.limits[2] = 2147483647;
    g.zeroed40 = TbHandleNewZeroed(40);
    g.orderCodes[0] = 17476;
    g.orderCodes[1] = 17479;
    g.block10000 = TbHandleNew(10000);
    Run(gHooks.outsideRoutineCallers);
    // 34.
    Run(gHooks.replaceLineHeightRoutine);
    // 35.
    g.processList = TbHandleNew(0);
    g.processList512 = TbHandleNewZeroed(512);
    Run(gHooks.startDesignWindowRegistry);
    Run(gHooks.startIconList);
    FillExternalsCallbackTable();
    Run(gHooks.startDebugger);
    Run(gHooks.startStructureTitles);
    Run(gHooks.startStructureObjectLists);
    Run(gHooks.startDisplayFormats);
    Run(gHooks.useSmallToolBar);
    // 36.
    g.applicationName = ListItem(33, 5);
    Run(gHooks.startEventLog, g.applicationName, std::string(kEventLogMessageFile));
    // 37, 38.
    Run(gHooks.startSoap);
    Run(gHooks.loadStandardVariables);
    Run(gHooks.registerDocumentExtension);
    Run(gHooks.createProcessStringArray);
    // Lookups of optional resources may have left an error behind; the start ends with none
    // pending.
    SetLastError(noErr);
}

void ReleaseGlobals()
{
    Run(gHooks.releaseBeforeXml);
    StopEventLog();
    ReleaseServerList();
    ClosePreferencesFile();
    ReleaseStandardMenuBars();
    ReleaseHelpMenu();
    ClearDesignWindowRegistry();
    DisposeOwnWindowRegistries();
    // Withdraws the address of menuShortcutFormat from the layer while the string still exists.
    TbLayerOption(kLayerOptionMenuShortcut, true, 0);
    StopXml();
    GlobalState& g = gState;
    for (Handle* h : {&g.smallBlock, &g.interfaceBuffer, &g.sortBuffer, &g.zeroed40, &g.block10000, &g.processList,
                      &g.processList512})
        DisposeBlock(*h);
    // Last, so that the releases above can still read resources. The framework's files stay open
    // until CloseFrameworkResourceFiles.
    CloseProgramResourceFiles();
}
