/*
 * Runs a whole application build from a settings file: compiled structure, stand-alone application
 * and client/server pair. Settings are first read into one InfoBuild, then each wanted target gets
 * its folder emptied and its engine checked, and only targets that pass are built, in that order.
 * Run holds the InfoBuild, the log and the destination folder that these steps share. A failed
 * target loses its folder but does not stop the others, whereas a cancel stops those still to
 * come. The first failure, as a log code, is the answer.
 */
#include "design/builder/BuildRun.h"

#include "app/services/DatabaseServices.h"
#include "design/builder/BuildAssembly.h"
#include "design/builder/BuildClientServer.h"
#include "design/builder/BuildFiles.h"
#include "design/builder/BuildInfo.h"
#include "design/builder/BuildLog.h"
#include "design/builder/BuildSettings.h"
#include "design/builder/BuildTexts.h"
#include "host/Folders.h"
#include "net/xml/VXmlPrefsFile.h"
#include "support/dialogs/AlertDialogs.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// An extension here is at most three characters after the last dot, and a leading dot starts a
// name, not an extension. "Shop.abc" gives "Shop", while "Shop.data" and ".abc" stay whole. A lone
// dot at the end is cut too.
std::string StripFileExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot - 1 <= 3)
        return name.substr(0, dot);
    return name;
}

// Replaces a short extension but adds to a long one: with "7QC", "Shop.abc" becomes "Shop.7QC" and
// "Shop.data" becomes "Shop.data.7QC".
std::string SetFileExtension(const std::string& name, const std::string& extension)
{
    return StripFileExtension(name) + "." + extension;
}

namespace {

std::string S(const char* prefix, const char* key) { return std::string(prefix) + key; }

// Fills one program's identity from its own group, with the Common group standing in for each key
// that the own group lacks. For group "Server" and name "Version" the keys end in
// "Server/ServerVersion" and then "Common/CommonVersion".
void ReadIdentity(VXmlPrefs& prefs, const char* group, BuildIdentity& out)
{
    auto item = [&](const char* name, std::string& field, size_t cut) {
        std::string text;
        const std::string own = std::string(kBuildVersionKeys) + group + "/" + group + name;
        const std::string common = std::string(kBuildVersionKeys) + "Common/Common" + name;
        bool present = ReadSettingText(prefs, own, text) || ReadSettingText(prefs, common, text);
        if (std::string(name) == "Copyright") {
            field = present ? CutText("\xC2\xA9" + text, cut) : std::string();
            return;
        }
        field = CutText(text, cut);
    };
    item("Version", out.version, 10);
    item("Copyright", out.copyright, 80);
    item("Comment", out.comment, 80);
    item("CompanyName", out.companyName, 40);
    item("LegalTrademark", out.legalTrademark, 40);
    item("PrivateBuild", out.privateBuild, 40);
    item("SpecialBuild", out.specialBuild, 40);
    item("InternalName", out.internalName, 40);
    item("FileDescription", out.fileDescription, 40);
}

// A name that names one file: not empty, no separator, no ':' first, not "." or "..".
bool UsableName(const std::string& name)
{
    return !name.empty() && name[0] != ':' && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// The state of one build. It keeps only a reference to the context, so the caller's context must
// outlive it. Its methods read info.structureFolder, info.structurePath and destination, which
// must therefore be set before they are called.
struct Run {
    Run(const BuildContext& c, std::string settings) : context(c), settingsPath(std::move(settings)) { }

    const BuildContext& context;
    std::string settingsPath;
    InfoBuild info;
    LogBuild log;
    std::string destination; // D, native, ending in "/"

    // F = D + the target's folder text (+ "/" + sub): deleted when it exists and may
    // be, then made. False (with line 79) when it stands and may not go.
    bool PrepareFolder(const std::string& folderText, const std::string& sub, int16_t target, std::string& out)
    {
        // With destination "/out/", folder text "Final" and sub "Server" this is
        // "/out/Final/Server", and `out` gets the same with a "/" at its end.
        const std::string f = destination + folderText + (sub.empty() ? "" : "/" + sub);
        std::error_code ec;
        // The status of the link itself is asked for, so a symbolic link whose target is gone
        // still counts as something standing in the way.
        if (fs::exists(fs::symlink_status(f, ec))) {
            const bool may = MayDeleteTargetFolder(f, destination, folderText, info.structurePath, settingsPath);
            if (!may || !DeleteFolder(f)) {
                log.AddLine(kBuildNotDeleted, kLogError, target, BuilderTextWithPath(kBuildNotDeleted, f));
                return false;
            }
        }
        // Asked again because the first check runs only when something stood there: a place that
        // may not be deleted must not be created either, as a failed target deletes its folder
        // later. A failed creation is logged under the same number.
        if (folderText.empty() || !MayDeleteTargetFolder(f, destination, folderText, info.structurePath, settingsPath) ||
            CreateFolderPath(f) != 0) {
            log.AddLine(kBuildNotDeleted, kLogError, target, BuilderTextWithPath(kBuildNotDeleted, f));
            return false;
        }
        // Set only on success. Callers take a non-empty destination as proof that the folder was
        // made and has to be removed if the target fails.
        out = f + "/";
        return true;
    }

    std::string Resolved(const std::string& stored)
    {
        // The placeholder of the dialog names no folder.
        if (stored.empty() || stored[0] == '<')
            return {};
        return NativeBuildPath(ResolveBuildFolder(info.structureFolder, stored));
    }

    // A given icon is resolved but not looked for. Without one, the icon beside the structure with
    // the same base name is taken: "/w/Shop.abc" leads to "/w/Shop.ico", or to an empty text when
    // no such file exists.
    std::string DefaultIcon(const std::string& given)
    {
        if (!given.empty())
            return NativeBuildPath(BeginsWithDrive(given) ? given : info.structureFolder + given);
        const std::string icon = info.structureFolder + StripFileExtension(fs::path(info.structurePath).filename().string()) + ".ico";
        std::error_code ec;
        return fs::is_regular_file(icon, ec) ? icon : std::string();
    }
};

// An empty path or a file system error counts as no folder, and nothing is thrown, so an engine
// that was never named fails the same test as one that is gone.
bool FolderExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

} // namespace

// The temporary context lives until the call returns, which is long enough for the reference that
// Run keeps.
int16_t BuildApplicationFromSettings(const std::string& settingsPath)
{
    return BuildApplicationFromSettings(settingsPath, BuildContext {});
}

int16_t BuildApplicationFromSettings(const std::string& settingsPathGiven, const BuildContext& context)
{
    Run run(context, NativeBuildPath(settingsPathGiven));
    // When the conversion yields nothing, the path as given still names the log file and serves
    // the check below.
    if (run.settingsPath.empty())
        run.settingsPath = settingsPathGiven;
    LogBuild& log = run.log;
    InfoBuild& info = run.info;
    // Made before anything can fail. Each early return below has to save the log itself, because
    // the common save stands at the very end.
    log.Create(run.settingsPath);
    std::error_code ec;
    if (!fs::is_regular_file(run.settingsPath, ec)) {
        log.Save();
        // This is the system error itself, not a log code: LogCodeOf would turn it into 13. The
        // saved log has no lines in this case.
        return -43;
    }
    VXmlPrefsFile settings(run.settingsPath, u"");
    if (!settings.Load() || !settings.HasDocument()) {
        log.AddLine(47, kLogError, kLogCommon, BuilderTextWithPath(47, run.settingsPath));
        log.Save();
        return int16_t(LogCodeOf(47));
    }
    info.structurePath = context.structurePath.empty() ? gDatabaseServices.OpenStructurePath() : context.structurePath;
    info.structureFolder = fs::path(info.structurePath).parent_path().string() + "/";

    bool compiled = false, serialized = false, runtime = false, clientServer = false;
    ReadSettingBool(settings, S(kBuildKeys, "BuildCompiled"), compiled);
    ReadSettingBool(settings, S(kBuildKeys, "BuildApplicationSerialized"), serialized);
    ReadSettingBool(settings, S(kBuildSourceKeys, "RuntimeVL/RuntimeVLIncludeIt"), runtime);
    ReadSettingBool(settings, S(kBuildClientServerKeys, "BuildServerApplication"), clientServer);
    // The application target needs both its own switch and the runtime's; either one alone leaves
    // the bit off. Compiled plus client/server, for example, gives 1 + 8 = 9.
    info.targets = (compiled ? kBuildTargetCompiled : 0) | (serialized && runtime ? kBuildTargetApplication : 0) |
                   (clientServer ? kBuildTargetClientServer : 0);

    std::string name;
    // A missing name ends the whole run here. A name that is present but unusable is reported
    // later, once for each wanted target.
    if (!ReadSettingText(settings, S(kBuildKeys, "BuildApplicationName"), name)) {
        log.AddLine(kBuildBadName, kLogError, kLogCommon, BuilderText(kBuildBadName));
        log.Save();
        return int16_t(LogCodeOf(kBuildBadName));
    }
    info.name = CutText(name, 255);
    if (!ReadSettingText(settings, S(kBuildClientServerKeys, "HardLink"), info.linkName))
        info.linkName = info.name;
    info.linkName = CutText(info.linkName, 255);
    ReadSettingLong(settings, S(kBuildClientServerKeys, "CurrentVers"), info.currentVersion);
    // Both ends of the range start at the current version before their own keys are read, so this
    // line must stay between the two groups of reads. A current version of 5 starts the range at 5
    // to 5.
    info.oldestVersion = info.newestVersion = info.currentVersion;
    ReadSettingLong(settings, S(kBuildClientServerKeys, "RangeVersMin"), info.oldestVersion);
    ReadSettingLong(settings, S(kBuildClientServerKeys, "RangeVersMax"), info.newestVersion);

    std::string stored;
    ReadSettingText(settings, S(kBuildKeys, "BuildWinDestFolder"), stored);
    run.destination = stored.empty() ? info.structureFolder : run.Resolved(stored);
    // Nothing is added to an empty text, since that would turn "no folder" into "/", the root of
    // the file system.
    if (!run.destination.empty() && run.destination.back() != '/')
        run.destination += '/';
    // Answers whether the part is wanted and its resolved folder, kept apart because a wanted part
    // may name no folder. The cases then differ: the application falls back to a tree, the server
    // is an error, and a client is left out.
    auto engineFolder = [&](const char* include, const char* folderKey) {
        bool included = false;
        std::string text;
        ReadSettingBool(settings, S(kBuildSourceKeys, include), included);
        if (!included)
            return std::make_pair(false, std::string());
        ReadSettingText(settings, S(kBuildSourceKeys, folderKey), text);
        return std::make_pair(true, run.Resolved(text));
    };
    const auto application = engineFolder("RuntimeVL/RuntimeVLIncludeIt", "RuntimeVL/RuntimeVLWinFolder");
    info.applicationEngine = application.second;
    // No folder named: the running program's own tree.
    if (application.first && info.applicationEngine.empty())
        info.applicationEngine = !context.engineTree.empty() ? context.engineTree
                                                             : fs::path(HostProgramFolder()).parent_path().string();
    const auto server = engineFolder("CS/ServerIncludeIt", "CS/ServerWinFolder");
    const auto winClient = engineFolder("CS/ClientWinIncludeIt", "CS/ClientWinFolderToWin");
    const auto macClient = engineFolder("CS/ClientMacIncludeIt", "CS/ClientMacFolderToWin");
    info.serverEngine = server.second;
    info.serverIncluded = server.first;
    info.winClientEngine = winClient.second;
    info.macClientEngine = macClient.second;
    ReadSettingText(settings, S(kBuildSourceKeys, "RuntimeVL/RuntimeVLIconWinPath"), info.applicationIcon);
    ReadSettingText(settings, S(kBuildSourceKeys, "CS/ServerIconWinPath"), info.serverIcon);
    ReadSettingText(settings, S(kBuildSourceKeys, "CS/ClientWinIconForWinPath"), info.winClientIcon);
    ReadSettingText(settings, S(kBuildSourceKeys, "CS/ClientMacIconForWinPath"), info.macClientIcon);
    ReadSettingTexts(settings, S(kBuildKeys, "ArrayExcludedPluginName"), info.excludedNames);
    ReadSettingLongs(settings, S(kBuildKeys, "ArrayExcludedPluginID"), info.excludedIds);
    ReadSettingBool(settings, S(kBuildClientServerKeys, "BuildCSUpgradeable"), info.upgradeable);
    // A bad port is only remembered here and judged with the client/server target, so it does not
    // stop the other two targets.
    bool portBad = false;
    if (ReadSettingText(settings, S(kBuildClientServerKeys, "IPAddress"), info.serverAddress)) {
        ReadSettingText(settings, S(kBuildClientServerKeys, "PortNumber"), info.serverPort);
        if (!info.serverPort.empty()) {
            char* end = nullptr;
            const long port = std::strtol(info.serverPort.c_str(), &end, 10);
            // The whole text must be a number: "80a" leaves `end` on the "a" and is refused, as
            // are 0 and 65536. An empty port is not tested at all.
            portBad = *end != 0 || port < 1 || port > 65535;
        }
    }
    ReadIdentity(settings, "RuntimeVL", info.application);
    ReadIdentity(settings, "Server", info.server);
    ReadIdentity(settings, "Client", info.client);
    std::string extensions;
    ReadSettingText(settings, S(kBuildOemKeys, "ExtentionsFolderName"), extensions);
    extensions = CutText(extensions, 31);
    bool noSplash = false;
    ReadSettingBool(settings, S(kBuildOemKeys, "Interface/NoSplashScreen"), noSplash);
    // These two settings exist once for the whole build and are copied into each identity, so each
    // program can be stamped from its own identity alone.
    for (BuildIdentity* identity : { &info.application, &info.server, &info.client }) {
        identity->extensionsFolder = extensions;
        identity->splash = !noSplash;
    }
    BuildServerOptions& o = info.serverOptions;
    ReadSettingText(settings, S(kBuildOemKeys, "MenuServerAboutString"), o.aboutMenu);
    o.aboutMenu = CutText(o.aboutMenu, 31);
    ReadSettingText(settings, S(kBuildOemKeys, "Interface/ServerAboutPictWin"), o.aboutPicture);
    ReadSettingText(settings, S(kBuildOemKeys, "Interface/ServerCompanyLogoPathWin"), o.logo);
    ReadSettingText(settings, S(kBuildOemKeys, "Interface/ServerAboutString"), o.aboutText);
    o.aboutText = CutText(o.aboutText, 40);
    ReadSettingText(settings, S(kBuildOemKeys, "Interface/ServerCopyrightArea"), o.copyrightArea);
    o.copyrightArea = CutText(o.copyrightArea, 40);
    ReadSettingText(settings, S(kBuildOemKeys, "Interface/ServerWindowTitle"), o.windowTitle);
    o.windowTitle = CutText(o.windowTitle, 40);

    // The destinations.
    info.compiledFile = SetFileExtension(info.name, "7QC");
    // Programs differ in how they treat the name: "Shop.abc" gives the application "Shop" and the
    // compiled file "Shop.7QC", but the server "Shop.abc Server".
    info.applicationProgram = StripFileExtension(info.name);
    info.serverProgram = info.name + " Server";
    info.clientFolderName = info.name + " Client";
    bool compiledReady = false, applicationReady = false, clientServerReady = false;
    if ((info.targets & kBuildTargetCompiled) != 0) {
        // The name is tested first, so with a bad one no folder is deleted or made. This order
        // matters in all three targets.
        compiledReady = UsableName(info.name) &&
                        run.PrepareFolder(BuilderFolderText(kFolderCompiled), "", kLogCompilation, info.compiledDestination);
        if (!UsableName(info.name))
            log.AddLine(kBuildBadName, kLogError, kLogCompilation, BuilderTextWithPath(kBuildBadName, info.name));
        if (!compiledReady) {
            log.AddLine(kBuildCompiledNotPrepared, kLogError, kLogCompilation, BuilderText(kBuildCompiledNotPrepared));
            // The target is skipped further down, so its result has to be set here for the alerts
            // and the final answer to see the failure.
            info.compiledResult = kBuildCompiledNotPrepared;
        }
    }
    if ((info.targets & kBuildTargetApplication) != 0) {
        applicationReady = UsableName(info.name) &&
                           run.PrepareFolder(BuilderFolderText(kFolderApplication), "", kLogApplication,
                                             info.applicationDestination);
        if (!UsableName(info.name))
            log.AddLine(kBuildBadName, kLogError, kLogApplication, BuilderTextWithPath(kBuildBadName, info.name));
        // Tested after the folder was prepared, so an earlier build's output is already gone when
        // the engine turns out to be missing.
        if (applicationReady && !FolderExists(info.applicationEngine)) {
            log.AddLine(kBuildNoEngine, kLogError, kLogApplication,
                        BuilderTextWithPath(kBuildNoEngine, info.applicationEngine));
            applicationReady = false;
            info.applicationResult = -43;
        }
        if (!applicationReady) {
            // A folder made for a target that cannot be built goes again.
            if (!info.applicationDestination.empty())
                DeleteFolder(info.applicationDestination);
            log.AddLine(kBuildApplicationNotPrepared, kLogError, kLogApplication,
                        BuilderText(kBuildApplicationNotPrepared));
            // Keeps the more exact -43 of a missing engine, which the alert shows as item 33
            // instead of the general item.
            if (info.applicationResult == 0)
                info.applicationResult = kBuildApplicationNotPrepared;
        }
    }
    if ((info.targets & kBuildTargetClientServer) != 0) {
        const std::string folder = BuilderFolderText(kFolderClientServer);
        // Server and client are prepared as separate subfolders, so emptying "Client" later leaves
        // the fresh "Server" folder alone.
        clientServerReady = UsableName(info.name) && run.PrepareFolder(folder, "Server", kLogClientServer, info.serverDestination);
        if (clientServerReady && server.first && !FolderExists(info.serverEngine)) {
            log.AddLine(kBuildNoServerEngine, kLogError, kLogClientServer,
                        BuilderTextWithPath(kBuildNoServerEngine, info.serverEngine));
            clientServerReady = false;
        }
        if (clientServerReady && !run.PrepareFolder(folder, "Client", kLogClientServer, info.clientDestination)) {
            log.AddLine(kBuildNoClientDestination, kLogError, kLogClientServer,
                        BuilderTextWithPath(kBuildNoClientDestination, info.serverEngine));
            clientServerReady = false;
        }
        for (const auto& [given, code, included] :
             { std::make_tuple(&winClient, int16_t(66), &info.winClientIncluded),
               std::make_tuple(&macClient, int16_t(68), &info.macClientIncluded) }) {
            *included = clientServerReady && given->first && !given->second.empty();
            if (clientServerReady && *included && !FolderExists(given->second)) {
                log.AddLine(code, kLogError, kLogClientServer, BuilderTextWithPath(code, given->second));
                clientServerReady = false;
            }
        }
        if (clientServerReady && portBad) {
            log.AddLine(kBuildClientServerNotPrepared, kLogError, kLogClientServer,
                        BuilderTextWithPath(kTextBadPort, info.serverPort));
            clientServerReady = false;
        }
        // Either folder may have been made before the failure, so both are tried and the one never
        // made is skipped by its empty path.
        if (!clientServerReady) {
            for (const std::string* made : { &info.clientDestination, &info.serverDestination })
                if (!made->empty())
                    DeleteFolder(*made);
            log.AddLine(kBuildClientServerNotPrepared, kLogError, kLogClientServer,
                        BuilderText(kBuildClientServerNotPrepared));
            info.clientServerResult = kBuildClientServerNotPrepared;
        }
    }
    if (applicationReady)
        info.applicationIcon = run.DefaultIcon(info.applicationIcon);
    if (clientServerReady) {
        info.serverIcon = run.DefaultIcon(info.serverIcon);
        info.winClientIcon = run.DefaultIcon(info.winClientIcon);
        info.macClientIcon = run.DefaultIcon(info.macClientIcon);
    }

    // The targets, under one progress window.
    BuildProgress& progress = CurrentBuildProgress();
    // Both callbacks are optional. No return may be added between here and the close below, or the
    // window would stay open.
    if (progress.open)
        progress.open(BuilderText(kTextBuildProgress));
    if (compiledReady) {
        log.AddComment(kLogCompilation, BuilderText(kTextCompiledBegins));
        info.compiledResult =
            CopyStructure(info.compiledDestination + info.compiledFile, info, log, kTextStructureProgress, true);
        // A failed copy leaves no half-made output behind. The closing comment is logged either
        // way, so it marks the end of the step and not its success.
        if (info.compiledResult != 0)
            DeleteFolder(info.compiledDestination);
        log.AddComment(kLogCompilation, BuilderText(kTextCompiledEnds));
    }
    // Only a cancel holds back the later targets; any other failure of the compiled structure lets
    // the application go ahead. A target that was not wanted keeps 0 and so holds nothing back.
    if (applicationReady && info.compiledResult != kBuildCancelled) {
        log.AddComment(kLogApplication, BuilderText(kTextApplicationBegins));
        info.applicationResult = AssembleTarget(info, log, kAssembleApplication, kTextApplicationProgress);
        if (info.applicationResult != 0)
            DeleteFolder(info.applicationDestination);
        log.AddComment(kLogApplication, BuilderText(kTextApplicationEnds));
    }
    if (clientServerReady && info.compiledResult != kBuildCancelled && info.applicationResult != kBuildCancelled) {
        log.AddComment(kLogClientServer, BuilderText(kTextClientServerBegins));
        info.clientServerResult = BuildClientServer(info, log, kTextServerProgress);
        if (info.clientServerResult != 0) {
            DeleteFolder(info.clientDestination);
            DeleteFolder(info.serverDestination);
        }
        log.AddComment(kLogClientServer, BuilderText(kTextClientServerEnds));
    }
    if (progress.close)
        progress.close();
    if (context.interactive) {
        // Success and cancel stay silent. The number is turned into a message item first, since
        // system errors such as -43 are no items themselves.
        auto alert = [](int16_t r) {
            if (r != 0 && r != kBuildCancelled)
                AlertDialogText(BuilderText(MessageIndexOf(r)));
        };
        alert(info.compiledResult);
        // An outcome equal to the one before it is not shown again, so two targets failing with 70
        // in a row raise one alert.
        if (info.applicationResult != info.compiledResult)
            alert(info.applicationResult);
        if (info.clientServerResult != info.applicationResult)
            alert(info.clientServerResult);
    }
    // The answer of Save is ignored: a log that cannot be written does not change the build's
    // result.
    log.Save();
    // The first failure in build order wins. With results 0, -43 and 70 the answer is 13, the code
    // for -43, and the last one is seen only in the log and the alerts.
    for (int16_t r : { info.compiledResult, info.applicationResult, info.clientServerResult })
        if (r != 0)
            return int16_t(LogCodeOf(r));
    return 0;
}
