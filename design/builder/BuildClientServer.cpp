#include "design/builder/BuildClientServer.h"

#include "design/builder/BuildAssembly.h"
#include "design/builder/BuildFiles.h"
#include "design/builder/BuildInfo.h"
#include "design/builder/BuildLog.h"
#include "design/builder/BuildTexts.h"
#include "framework/core/VString.h"
#include "framework/files/VFolderArchive.h"
#include "net/xml/VXmlPrefsFile.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

void AssignUtf8(VString& out, const std::string& text)
{
    out.Clear();
    if (!text.empty())
        out.FromBytes(text.data(), 0, int32_t(text.size()), kCharSetUtf8);
}

// The engine tree's files as the archive takes them: the program and the resource
// folder, files alone (links stay out).
void AddTreeFiles(VFileFolderStream& stream, const fs::path& root, const fs::path& folder, int16_t& error)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (const auto& e : fs::directory_iterator(folder, ec))
        entries.push_back(e);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& e : entries) {
        std::error_code e2;
        const fs::file_status status = e.symlink_status(e2);
        if (fs::is_symlink(status))
            continue;
        if (fs::is_directory(status)) {
            AddTreeFiles(stream, root, e.path(), error);
        } else if (fs::is_regular_file(status)) {
            VText path, archiveFolder;
            AssignUtf8(path, e.path().string());
            AssignUtf8(archiveFolder, "./" + fs::relative(folder, root).generic_string());
            if (const int16_t r = stream.AddMappedFile(path, archiveFolder); r != 0 && error == 0)
                error = r;
        }
    }
}

} // namespace

int16_t WriteClientArchive(const std::string& sourceFolder, LogBuild& log, const std::string& archivePath, bool,
                           const std::string& iconPath)
{
    auto failed = [&] {
        log.AddLine(kBuildArchiveFailed, kLogError, kLogClientServer,
                    BuilderTextWithPath(kBuildArchiveFailed, sourceFolder));
        return kBuildArchiveFailed;
    };
    VFileFolderStream stream;
    VText destination;
    AssignUtf8(destination, archivePath);
    if (stream.SetDestination(destination) != 0)
        return failed();
    stream.SetCompression(2);
    // Both archives hold their paths relative to the engine folder, the Mac one too:
    // a client unpacks either into its own folder.
    int16_t error = 0;
    const std::string program = EngineProgram(sourceFolder);
    if (!program.empty()) {
        VText path, folder;
        AssignUtf8(path, program);
        AssignUtf8(folder, "./bin");
        error = stream.AddMappedFile(path, folder);
    }
    std::error_code ec;
    const fs::path root(sourceFolder);
    for (const char* part : { "share/7q", "Upgrade7QClient", "Win7QX" })
        if (fs::is_directory(fs::symlink_status(root / part, ec)))
            AddTreeFiles(stream, root, root / part, error);
    if (!iconPath.empty()) {
        // The icon under its base name alone: a name that climbs or holds a folder is
        // no archive entry.
        const std::string base = fs::path(iconPath).filename().string();
        if (base.empty() || base == "." || base == ".." || base.find('\\') != std::string::npos)
            return failed();
        VText path, folder;
        AssignUtf8(path, iconPath);
        AssignUtf8(folder, "./");
        if (stream.AddMappedFile(path, folder) != 0)
            return failed();
    }
    if (error != 0)
        return failed();
    BuildProgress& progress = CurrentBuildProgress();
    stream.SetProgressHook([&](int32_t phase, int64_t done, int64_t total, bool& stop) {
        if (phase == 0 && progress.open)
            progress.open(BuilderText(kTextArchiveProgress));
        else if (phase == 1 && progress.step && !progress.step(done, total))
            stop = true;
        else if (phase == 2 && progress.close)
            progress.close();
    });
    if (stream.WriteArchive() != 0)
        return failed();
    return 0;
}

int16_t ApplyBuildInfoToClient(const std::string& buildInfoFile, const std::string& clientFolder,
                               const std::string& iconPath)
{
    VXmlPrefsFile file(buildInfoFile, u"");
    std::error_code ec;
    if (!fs::is_regular_file(buildInfoFile, ec) || !file.Load() || !file.HasDocument())
        return kBuildNoBuildInfo;
    InfoBuild info;
    ReadBuildInfo(file, info);
    if (!fs::is_directory(clientFolder, ec))
        return -120;
    if (!info.serverAddress.empty() && !SetClientServerAddress(info.serverAddress, clientFolder))
        return kBuildClientNotStamped;
    const std::string program = EngineProgram(clientFolder);
    if (program.empty())
        return -43;
    const std::string named = (fs::path(clientFolder) / "bin" / (info.name + " Client")).string();
    if (program != named) {
        fs::rename(program, named, ec);
        if (ec)
            return -54;
    }
    const std::string companion = CompanionOfProgram(named);
    int16_t r = SetStringResource(companion, 100, info.linkName);
    if (r == 0)
        r = SetStringResource(companion, 101, info.name);
    if (r == 0)
        r = SetVersionNumberResource(companion, 10, info.currentVersion);
    if (r == 0)
        r = SetVersionNumberResource(companion, 11, info.oldestVersion);
    if (r == 0)
        r = SetVersionNumberResource(companion, 12, info.newestVersion);
    if (r != 0)
        return r;
    if (SystemUpdatesProgramResources()) {
        const std::string icon = !iconPath.empty() ? iconPath : FindFileBySuffix(clientFolder, ".ico");
        if (!icon.empty())
            ReplaceProgramIcons(icon, named);
    }
    return ApplyProgramIdentity(named, info, kIdentityClient);
}

int16_t PrepareWindowsClient(InfoBuild& info, LogBuild& log, int16_t progressText)
{
    const std::string clientFolder = info.clientDestination + info.clientFolderName;
    CreateFolderPath(info.clientDestination);
    const std::string buildInfo = WriteBuildInfo(info.clientDestination, info);
    if (buildInfo.empty()) {
        log.AddLine(kBuildClientNotStamped, kLogError, kLogClientServer, BuilderText(kBuildClientNotStamped));
        return kBuildClientNotStamped;
    }
    BuildProgress& progress = CurrentBuildProgress();
    if (progress.open)
        progress.open(BuilderText(progressText));
    int16_t result = 0;
    const std::string program = EngineProgram(info.winClientEngine);
    for (const char* part : { "share/7q", "Upgrade7QClient", "Win7QX" }) {
        std::error_code ec;
        const fs::path from = fs::path(info.winClientEngine) / part;
        if (!fs::is_directory(fs::symlink_status(from, ec)))
            continue;
        result = CopyFolderContents(from.string(), (fs::path(clientFolder) / part).string(), progress.step, &log,
                                    kLogClientServer);
        if (result != 0)
            break;
    }
    if (result == 0) {
        CreateFolderPath(clientFolder + "/bin");
        if (CopyOneFile(program, (fs::path(clientFolder) / "bin" / fs::path(program).filename()).string()) != 0) {
            log.AddLine(kBuildCopyFailed, kLogError, kLogClientServer, BuilderTextWithPath(kBuildCopyFailed, program));
            result = kBuildCopyFailed;
        }
    }
    if (progress.close)
        progress.close();
    if (result == kBuildCancelled) {
        log.AddLine(kBuildEngineStopped, kLogError, kLogClientServer,
                    BuilderTextWithPath(kBuildEngineStopped, info.winClientEngine));
    } else if (result == 0) {
        std::error_code ec;
        const std::string icon = fs::is_regular_file(info.winClientIcon, ec) ? info.winClientIcon : std::string();
        result = ApplyBuildInfoToClient(buildInfo, clientFolder, icon);
        if (result != 0)
            log.AddLine(kBuildClientNotStamped, kLogError, kLogClientServer, BuilderText(kBuildClientNotStamped));
    }
    std::error_code ec;
    fs::remove(buildInfo, ec);
    return result;
}

int16_t BuildClientServer(InfoBuild& info, LogBuild& log, int16_t progressText)
{
    int16_t result = 0;
    if (info.serverIncluded)
        result = AssembleTarget(info, log, kAssembleServer, progressText);
    if (result == 0 && info.winClientIncluded)
        result = PrepareWindowsClient(info, log, progressText);
    if (result == 0 && info.upgradeable && info.serverIncluded && (info.winClientIncluded || !info.macClientEngine.empty())) {
        log.AddComment(kLogClientServer, BuilderText(kTextUpgradeBegins));
        const std::string upgrade = info.serverDestination + "Upgrade7QClient/";
        // The first failure ends the target.
        if (info.winClientIncluded)
            result = WriteClientArchive(info.winClientEngine, log, upgrade + "archive.win", false, info.winClientIcon);
        if (result == 0 && !info.macClientEngine.empty())
            result = WriteClientArchive(info.macClientEngine, log, upgrade + "archive.mac", true,
                                        !info.macClientIcon.empty() ? info.macClientIcon : info.winClientIcon);
        if (result == 0 && WriteBuildInfo(upgrade, info).empty()) {
            log.AddLine(kBuildArchiveFailed, kLogError, kLogClientServer,
                        BuilderTextWithPath(kBuildArchiveFailed, upgrade + "info.xml"));
            result = kBuildArchiveFailed;
        }
        if (result == 0)
            log.AddComment(kLogClientServer, BuilderText(kTextUpgradeEnds));
    }
    info.clientServerResult = result;
    return result;
}
