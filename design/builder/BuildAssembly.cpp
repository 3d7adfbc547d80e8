/*
 * Puts together a built application or server on disk. AssembleTarget checks the kind and the
 * engine, then copies the engine tree, the plug-ins and the structure, in that order, because the
 * plug-in step looks at folders the engine step may have made. Steps that can fail return 0 for
 * success and a code otherwise, with details going to the build log. Progress runs through three
 * callbacks that may be empty, and a step callback answering false asks the work to stop.
 */
#include "design/builder/BuildAssembly.h"

#include "app/StartupDatabase.h"
#include "app/services/DatabaseServices.h"
#include "design/builder/BuildFiles.h"
#include "design/builder/BuildInfo.h"
#include "design/builder/BuildLog.h"
#include "design/builder/BuildTexts.h"
#include "engine/database/FolderKinds.h"
#include "forms/windows/ProgressWindows.h"
#include "host/Files.h"
#include "host/Folders.h"
#include "plugins/gateway/PluginLoader.h"
#include "storage/CPseudoResFile.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

BuildProgress WindowBuildProgress()
{
    BuildProgress p;
    p.open = [](const std::string& text) {
        // The first byte holds the length, so the text is cut to 255 bytes: a text of 300 gives a
        // length byte of 255 and the copy below moves just that many.
        Str255 title = { uint8_t(std::min<size_t>(text.size(), 255)) };
        std::memcpy(title + 1, text.data(), title[0]);
        OpenProgress(title, 0, 0, 1);
    };
    p.step = [](int64_t done, int64_t total) {
        UpdateProgress64(uint64_t(done), uint64_t(total), false);
        // The answer is inverted: a pending stop request gives false, which the copying code reads
        // as "do not go on".
        return !TakeProgressStop();
    };
    p.close = [] { CloseProgress(); };
    return p;
}

// One set of callbacks for the whole program, made at the first call. It is handed out by
// reference, so replacing its callbacks affects later copies too.
BuildProgress& CurrentBuildProgress()
{
    static BuildProgress progress = WindowBuildProgress();
    return progress;
}

// Empty until someone assigns it. Once set, LoadedBuildPlugins takes its list as it is, without
// consulting the plug-in loader or leaving out built-in entries.
std::function<std::vector<BuildPlugin>()>& BuildPluginSource()
{
    static std::function<std::vector<BuildPlugin>()> source;
    return source;
}

std::vector<BuildPlugin> LoadedBuildPlugins()
{
    if (BuildPluginSource())
        return BuildPluginSource()();
    std::vector<BuildPlugin> list;
    for (const LoadedPlugin& p : LoadedPlugins()) {
        // Searching backwards from position 0 can match just at the start, so a path holding these
        // words further on is kept.
        if (p.path.rfind("built-in:", 0) == 0)
            continue;
        list.push_back({ p.name, p.id, p.loadKind, p.path });
    }
    return list;
}

// Tells which resource types CopyResources leaves behind. The compiled flag matters for 'CC7Q'
// alone; the other types are judged by their code.
bool IsDesignOnlyType(uint32_t type, bool compiled)
{
    if (type == 0x43433751 /* 'CC7Q' */)
        return compiled;
    static const char* const kTypes[] = { "7QHE", "BAHE", "FIHE", "FOHE", "GRHE", "MEHE", "WL7Q", "atbl", "brkp" };
    for (const char* t : kTypes) {
        // Packs four characters with the first in the highest byte, so "atbl" becomes 0x6174626C.
        // The casts to uint8_t keep a signed char from spreading its sign bit.
        const uint32_t v = uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
                           uint8_t(t[3]);
        if (v == type)
            return true;
    }
    // Types starting with 'l' or 'f' and then a zero byte are left out whatever their low half
    // holds: 0x6C000005 matches, 0x6C010005 does not.
    const uint8_t first = uint8_t(type >> 24), second = uint8_t(type >> 16);
    return (first == 'l' || first == 'f') && second == 0;
}

// Gives the path of the engine's program, or an empty string when the folder does not look like an
// engine or holds no program. AssembleTarget takes the empty string as "no engine".
std::string EngineProgram(const std::string& engineFolder)
{
    std::error_code ec;
    const fs::path root(engineFolder);
    if (!fs::is_directory(root / "share" / "7q", ec))
        return {};
    const fs::path program = root / "bin" / "7q";
    if (fs::is_regular_file(program, ec))
        return program.string();
    std::vector<fs::path> found;
    // Reached when bin/7q is not a regular file: any regular file its owner may execute will do. A
    // missing bin folder gives an empty loop, as the error goes into ec.
    for (const auto& e : fs::directory_iterator(root / "bin", ec))
        if (e.is_regular_file() && (e.status().permissions() & fs::perms::owner_exec) != fs::perms::none)
            found.push_back(e.path());
    // Directory order is not defined, so sorting makes the choice the same on each run.
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front().string();
}

namespace {

// An empty step never stops the work; testing it first matters because calling an empty
// std::function throws.
bool Stopped(BuildProgress& p, int64_t done, int64_t total) { return p.step && !p.step(done, total); }

// The structure's resources into a new resource file; 0, 4000, or a resource error.
int16_t CopyResources(CPseudoResFile& source, const std::string& destinationPath, BuildProgress& progress)
{
    std::error_code ec;
    fs::remove(destinationPath, ec);
    // Remembered so that the caller's current resource file can be selected again once the copy is
    // closed.
    const int16_t saved = PseudoCurResFile();
    const int16_t ref = PseudoCreateResFileByPath(destinationPath.c_str(), 0x42415335 /* 'BAS5' */, 0x37513036 /* '7Q06' */);
    if (ref <= 0)
        return 27;
    CPseudoResManager* manager = PseudoResManager();
    CPseudoResFile* copy = manager != nullptr ? manager->FindFileByRefNum(ref) : nullptr;
    if (copy == nullptr) {
        PseudoCloseResFile(ref, false);
        return 27;
    }
    int64_t total = 0, done = 0;
    const int16_t types = source.CountTypes();
    int16_t typeIndex = 0, entryIndex = 0;
    // Compiled means 'VART' together with 'MX86' or 'MPPC'. With 'VART' and 'MPPC' the 'CC7Q'
    // resources are dropped; with 'VART' alone they are copied. The two indexes are filled by the
    // lookup and not used further.
    const bool compiled = source.FindEntry(0x56415254 /* 'VART' */, 0, true, &typeIndex, &entryIndex) &&
                          (source.FindEntry(0x4D583836 /* 'MX86' */, 0, true, &typeIndex, &entryIndex) ||
                           source.FindEntry(0x4D505043 /* 'MPPC' */, 0, true, &typeIndex, &entryIndex));
    // Counts with the same filter as the copying loop below, so done ends equal to total when all
    // goes well.
    for (int16_t t = 1; t <= types; ++t)
        if (!IsDesignOnlyType(source.GetIndType(t), compiled))
            total += source.CountResources(source.GetIndType(t), true);
    int16_t result = 0;
    for (int16_t t = 1; t <= types && result == 0; ++t) {
        const ResType type = source.GetIndType(t);
        if (IsDesignOnlyType(type, compiled))
            continue;
        const int16_t count = source.CountResources(type, true);
        for (int16_t i = 1; i <= count && result == 0; ++i) {
            int16_t id = 0;
            const uint16_t attributes = source.GetIndAttributes(type, i, &id);
            uint32_t time = 0;
            // The handle is a copy owned by this loop and is disposed after the write, whether
            // that worked or not. Failing to read gives 28, failing to write 27.
            Handle data = source.ReadResourceCopy(type, id, &time);
            if (data == nullptr) {
                result = 28;
                break;
            }
            const int32_t size = TbHandleGetSize(data);
            if (copy->WriteResourceNow(*data, size, type, id, time) != noErr)
                result = 27;
            TbHandleDispose(data);
            Str255 name = { 0 };
            if (result == 0 && source.GetName(type, id, name) == noErr && name[0] > 0)
                copy->SetName(type, id, name);
            // The write call takes no attributes, so protection is set afterwards on the copy's
            // own handle.
            if (result == 0 && (attributes & kPseudoAttrProtected) != 0)
                if (Handle h = copy->GetResource(type, id, true))
                    copy->Protect(h);
            // Counted after a resource is finished. A stop asked for at the last one still
            // cancels, and the file is then removed below.
            if (result == 0 && Stopped(progress, ++done, total))
                result = kBuildCancelled;
        }
    }
    // Both changes need the new file open, so they come before it is closed.
    if (result == 0) {
        // The build's own mark and the original's data file stay with the original.
        copy->RemoveResource(0x37513751 /* '7Q7Q' */, 3, true);
        gDatabaseServices.WriteStoredDataFilePath(ref, std::string());
    }
    PseudoCloseResFile(ref, result == 0);
    if (saved > 0 && saved != ref)
        PseudoUseResFile(saved);
    // A partial file is deleted after it has been closed, so a failed copy leaves no resource file
    // behind.
    if (result != 0)
        fs::remove(destinationPath, ec);
    return result;
}

} // namespace

int16_t CopyStructure(const std::string& destination, const InfoBuild& info, LogBuild& log, int16_t progressText,
                      bool showProgress)
{
    // With no progress wanted, an object with empty callbacks stands in, and the same code runs
    // without a window.
    BuildProgress none;
    BuildProgress& progress = showProgress ? CurrentBuildProgress() : none;
    if (progress.open)
        progress.open(BuilderText(progressText));
    auto close = [&] {
        if (progress.close)
            progress.close();
    };
    // Nothing has been written yet, so a stop here has nothing to remove.
    if (Stopped(progress, 0, 100)) {
        close();
        return kBuildCancelled;
    }
    log.AddComment(kLogCommon, BuilderTextWithPath(kTextCopyingStructure, destination));
    std::error_code ec;
    CreateFolderPath(fs::path(destination).parent_path().string());
    int16_t result = CopyOneFile(info.structurePath, destination) == 0 ? int16_t(0) : int16_t(kBuildCopyFailed);
    const std::string destinationResources = StructureResourcePath(destination);
    if (result == 0) {
        const std::string sourceResources = StructureResourcePath(info.structurePath);
        CPseudoResFile* open = PseudoStructureResFile();
        int16_t ref = 0;
        CPseudoResFile* source = nullptr;
        // The structure being built may be open already, and then its open resource file is read
        // directly. Equivalence compares the files themselves, so two spellings of one path match;
        // an error counts as different and leads to opening by path.
        if (open != nullptr && fs::equivalent(open->Path(), sourceResources, ec)) {
            source = open;
        } else {
            ref = PseudoOpenResFileByPath(sourceResources.c_str());
            CPseudoResManager* manager = PseudoResManager();
            source = ref > 0 && manager != nullptr ? manager->FindFileByRefNum(ref) : nullptr;
        }
        const int16_t saved = PseudoCurResFile();
        result = source != nullptr ? CopyResources(*source, destinationResources, progress) : int16_t(26);
        // ref stays 0 when the open structure's file was used, so that file is not closed under
        // its user.
        if (ref > 0)
            PseudoCloseResFile(ref, false);
        if (saved > 0)
            PseudoUseResFile(saved);
    }
    log.AddComment(kLogCommon, BuilderTextWithPath(kTextStructureCopied, destination));
    // From here the result is 0, kBuildCancelled or kBuildCopyFailed: resource codes such as 26,
    // 27 and 28 are folded into the last.
    if (result == kBuildCancelled) {
        log.AddComment(kLogCommon, BuilderText(kTextStructureStopped));
    } else if (result != 0) {
        log.AddLine(kBuildCopyFailed, kLogError, kLogCommon, destination);
        result = kBuildCopyFailed;
    }
    // The structure and its resource file stand or fall together, so a stop or failure removes
    // both.
    if (result != 0) {
        fs::remove(destination, ec);
        fs::remove(destinationResources, ec);
    } else {
        // Moves the bar only. The answer is not used, so a stop asked for this late no longer
        // cancels.
        Stopped(progress, 50, 100);
        HostWriteAfpInfo(destination, 0x42415359 /* 'BASY' */, 0x37513036);
        Stopped(progress, 100, 100);
    }
    close();
    return result;
}

namespace {

// What of an engine tree a target takes, beside its program.
const char* const kEngineFolders[] = { "share/7q", "Upgrade7QClient", "Win7QX" };

} // namespace

// Copies the listed engine folders, then the program under its new name, and last gives that
// program its icon and identity. A stop by the user is logged and returned as kBuildCopyFailed, so
// the caller does not see kBuildCancelled from here.
int16_t CopyEngine(InfoBuild& info, LogBuild& log, int16_t kind, const std::string& destination)
{
    const bool server = kind == kAssembleServer;
    const int16_t target = server ? kLogClientServer : kLogApplication;
    const std::string engine = server ? info.serverEngine : info.applicationEngine;
    const std::string program = EngineProgram(engine);
    BuildProgress& progress = CurrentBuildProgress();
    if (progress.open)
        progress.open(BuilderText(kTextEngineProgress));
    int16_t result = 0;
    for (const char* folder : kEngineFolders) {
        std::error_code ec;
        const fs::path from = fs::path(engine) / folder;
        // symlink_status does not follow links, so a linked folder is passed over just like a
        // missing one.
        if (!fs::is_directory(fs::symlink_status(from, ec)))
            continue;
        // The step callback goes straight to the folder copy, and a stop comes back as its result.
        // The relative path is kept: share/7q lands in share/7q of the destination.
        result = CopyFolderContents(from.string(), (fs::path(destination) / folder).string(), progress.step, &log,
                                    target);
        if (result != 0)
            break;
    }
    const std::string name = server ? info.serverProgram : info.applicationProgram;
    const std::string built = (fs::path(destination) / "bin" / name).string();
    if (result == 0) {
        CreateFolderPath((fs::path(destination) / "bin").string());
        // The program is copied under the application's name with its mode bits.
        if (CopyOneFile(program, built) != 0) {
            log.AddLine(kBuildCopyFailed, kLogError, target, BuilderTextWithPath(kBuildCopyFailed, program));
            result = kBuildCopyFailed;
        }
    }
    // Closed before any return below, so the progress window does not outlive a failed copy.
    if (progress.close)
        progress.close();
    if (result == kBuildCancelled) {
        log.AddLine(kBuildEngineStopped, kLogError, target, BuilderTextWithPath(kBuildEngineStopped, engine));
        log.AddLine(kBuildCopyFailed, kLogError, target, BuilderTextWithPath(kBuildCopyFailed, destination));
        return kBuildCopyFailed;
    }
    if (result != 0)
        return result;
    // Both calls are given the copied program, so the engine being copied from keeps its own icon
    // and identity.
    ReplaceProgramIcons(server ? info.serverIcon : info.applicationIcon, built);
    ApplyProgramIdentity(built, info, server ? kIdentityServer : kIdentityApplication);
    return 0;
}

namespace {

bool IsMacPluginType(uint32_t type)
{
    return type == 0x37514342 /* '7QCB' */ || type == 0x37515058 /* '7QPX' */ || type == 0x37515059 /* '7QPY' */;
}

// The plug-in's Mac version in the Mac plug-ins folder: the first entry (in name
// order; a link stands for its file) of a plug-in type whose companion's first '9BNX'
// resource has the plug-in's number and a name the plug-in's name begins with.
std::string FindMacPlugin(const BuildPlugin& plugin)
{
    std::string folder;
    if (GetPluginFolder(0, 0x4D375158 /* 'M7QX' */, &folder) != 0)
        return {};
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(folder, ec))
        entries.push_back(e.path());
    // The first match wins, so a fixed order makes the same plug-in come out each time.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        uint32_t type = 0, creator = 0;
        const bool isFolder = fs::is_directory(entry, ec);
        // A package folder skips the type check. For a file, canonical follows a link first, so
        // the type is read from the real file.
        if (!isFolder && (HostReadAfpInfo(fs::canonical(entry, ec).string(), type, creator) != 0 || !IsMacPluginType(type)))
            continue;
        // The companion is looked for beside the entry under the entry's own name, even when that
        // is a link: Chart.bundle needs Chart.RSR.
        fs::path companion = entry;
        companion.replace_extension(".RSR");
        if (!fs::is_regular_file(companion, ec))
            continue;
        // Opening and selecting the companion changes the current resource file, so the old one is
        // kept and put back after each try.
        const int16_t saved = TbResFileGetCurrent();
        const int16_t ref = TbResFileOpenByName(companion.string(), kTbResPermRead);
        if (ref == kTbResNoFile)
            continue;
        TbResFileSetCurrent(ref);
        bool matches = false;
        if (Handle h = TbResourceGetIndexedFromCurrentFile(0x39424E58 /* '9BNX' */, 1)) {
            int16_t id = 0;
            ResType t = 0;
            Str255 name = { 0 };
            TbResourceGetInfo(h, &id, &t, name);
            const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
            // A resource named "Chart" fits the plug-in "Chart Pro" with the same number, but not
            // the other way round. An empty resource name leaves the number to decide.
            matches = id == plugin.id && plugin.name.compare(0, text.size(), text) == 0;
        }
        TbResFileClose(ref);
        if (saved != kTbResNoFile && saved != ref)
            TbResFileSetCurrent(saved);
        if (matches)
            return entry.string();
    }
    return {};
}

// A plug-in file (with its companion beside it) or package folder into `folder`,
// unless an item of its name is there already.
void CopyPluginItem(const fs::path& source, const fs::path& folder)
{
    CreateFolderPath(folder.string());
    std::error_code ec;
    const fs::path destination = folder / source.filename();
    // Checked without following links, so even a link to nowhere counts as taken. The first item
    // copied under a name therefore stays.
    if (fs::exists(fs::symlink_status(destination, ec)))
        return;
    if (fs::is_directory(source, ec)) {
        CopyFolderContents(source.string(), destination.string(), {}, nullptr, 0);
        return;
    }
    CopyOneFile(source.string(), destination.string());
    // Stops at the first companion found; where file names ignore case, both spellings would find
    // the same file.
    for (const char* extension : { ".rsr", ".RSR" }) {
        fs::path companion = source;
        companion.replace_extension(extension);
        if (fs::is_regular_file(companion, ec)) {
            fs::path to = destination;
            to.replace_extension(extension);
            CopyOneFile(companion.string(), to.string());
            break;
        }
    }
}

} // namespace

// Must run after CopyEngine, since the last step here reads a Win7QX folder in the target that the
// engine copy may have put there.
void CopyPlugIns(const InfoBuild& info, int16_t kind)
{
    const bool server = kind == kAssembleServer;
    const fs::path target(server ? info.serverDestination : info.applicationDestination);
    const std::string programTree = fs::path(HostProgramFolder()).parent_path().string();
    for (const BuildPlugin& p : LoadedBuildPlugins()) {
        if (IsBuiltInPluginNumber(p.id) || IsPluginExcluded(info.excludedNames, info.excludedIds, p.name, p.id))
            continue;
        // Only what belongs to the program or the structure travels with them.
        if (!PathIsInside(p.path, programTree) && !PathIsInside(p.path, info.structureFolder))
            continue;
        // Packages of kind 3 or 5 go to Plugins for both targets. Other kinds go to Win7QX inside
        // the database folder, which is named "Server Database" for a server and "Database" for an
        // application.
        const bool package = p.kind == 3 || p.kind == 5;
        CopyPluginItem(p.path, package ? target / "Plugins" : target / (server ? "Server Database" : "Database") / "Win7QX");
        // A server also serves the plug-in's Mac version to its clients.
        if (server) {
            const std::string mac = FindMacPlugin(p);
            if (!mac.empty())
                CopyPluginItem(mac, package ? target / "Plugins" : target / "Server Database" / "Mac7QX");
        }
    }
    // The engine's own package folder goes with the structure.
    if (!server) {
        std::error_code ec;
        // Copies from within the target itself, so the folder ends up both beside the program tree
        // and beside the structure.
        if (fs::is_directory(target / "Win7QX", ec))
            CopyFolderContents((target / "Win7QX").string(), (target / "Database" / "Win7QX").string(), {}, nullptr, 0);
    }
}

int16_t AssembleTarget(InfoBuild& info, LogBuild& log, int16_t kind, int16_t progressText)
{
    if (kind != kAssembleApplication && kind != kAssembleServer) {
        log.AddLine(kBuildBadKind, kLogError, kLogCommon, BuilderText(kBuildBadKind));
        return kBuildBadKind;
    }
    const bool server = kind == kAssembleServer;
    const int16_t target = server ? kLogClientServer : kLogApplication;
    const std::string engine = server ? info.serverEngine : info.applicationEngine;
    // Checked before anything is written, so a missing engine leaves the destination untouched.
    if (engine.empty() || EngineProgram(engine).empty()) {
        log.AddLine(kBuildNoEngine, kLogError, target, BuilderTextWithPath(kBuildNoEngine, engine));
        return kBuildNoEngine;
    }
    const std::string destination = server ? info.serverDestination : info.applicationDestination;
    if (const int16_t r = CopyEngine(info, log, kind, destination); r != 0)
        return r;
    CopyPlugIns(info, kind);
    const fs::path folder = fs::path(destination) / (server ? "Server Database" : "Database");
    CreateFolderPath(folder.string());
    const std::string copy = (folder / info.compiledFile).string();
    // CopyStructure logs its own failures and removes its partial files, so the code is simply
    // passed on. What the engine and plug-in steps copied stays in place.
    const int16_t r = CopyStructure(copy, info, log, progressText, true);
    if (r != 0)
        return r;
    std::error_code ec;
    // No structure here holds compiled code: the companion keeps the engine's.
    return fs::is_regular_file(copy, ec) ? int16_t(0) : int16_t(kBuildCopyFailed);
}
