/*
 * Puts backed-up data back, in three ways: over the data file of the open database, into a folder,
 * or in place of a damaged data file met at opening. A restore over the open database is only
 * noted while the session runs; the dialog asks for the session to end and the database to reopen,
 * and the release hook does the work in between. The segment restores extract beside the old files
 * first and swap by renaming afterwards, while the folder restore works on the archive's whole
 * catalog and may run in a process of its own. A request and a folder job each live in one static
 * object that the dialog fills and the later step reads. StartRestore installs the hooks and
 * callbacks through which the rest is reached, and StopRestore takes them out again.
 */
#include "data/backup/Restore.h"

#include "app/ApplicationStart.h"
#include "app/ProcessEnd.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/StartupDatabase.h"
#include "app/services/DatabaseServices.h"
#include "app/services/MenuBarServices.h"
#include "data/backup/Backup.h"
#include "data/backup/BackupJournal.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/BackupWindow.h"
#include "data/backup/DataLog.h"
#include "data/backup/LogReader.h"
#include "data/backup/LogReplay.h"
#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/DatabasePreferences.h"
#include "engine/database/FlushUndo.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/DatabaseOpenServices.h"
#include "framework/files/VFolderArchive.h"
#include "framework/files/VPath.h"
#include "host/DialogProvider.h"
#include "toolbox/Clock.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr ResType kLastBackup = 0x4C424B50; // 'LBKP'

// The error_code form keeps a failed look at the disk from throwing: a path that cannot be
// examined counts as no file, as does an empty one.
bool IsFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

void Tell(const std::string& text) { gDataFileDialogs.Report(0, 0, text); }

// The restore the session's end makes, asked for while the database was open.
struct PendingRestore {
    // Set last by the dialog, once the fields below are filled; it is the one field that tells
    // whether they hold a live request.
    bool pending = false;
    SegmentRestore request;
    std::string structure;
    // When the user asked, which becomes the start moment of the journal entry; the end moment is
    // taken after the swap.
    JournalMoment asked;
    int16_t result = 0;
};
PendingRestore& Pending()
{
    static PendingRestore p;
    return p;
}

// The hook that stood in releaseBackup before StartRestore, called first by ReleaseBackup so that
// both get their turn; null when there was none.
void (*gPreviousReleaseBackup)(bool) = nullptr;

// Runs the noted restore when the session ends without the application quitting. On a quit the
// request is dropped: the flag is cleared in either case, so it cannot fire in a later session.
void ReleaseBackup(bool quit)
{
    if (gPreviousReleaseBackup)
        gPreviousReleaseBackup(quit);
    if (!quit && Pending().pending)
        (void)RestoreOverDatabase();
    Pending().pending = false;
}

// A process counts as alive from its table entry alone: one that is marked finished is already
// gone for the waiting loops here, even while its entry still exists.
bool Alive(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e != nullptr && e->alive && !e->finished;
}

// What the reader makes of an archive whose catalog was read well.
struct OpenedArchive {
    // Declared before the reader, which is given its address: members are destroyed in reverse
    // order, so the hook outlives the reader. For the same reason an opened archive must stay
    // where it is and not be copied or moved.
    SegmentFileName namer;
    VFileFolderUnStream reader;
    int16_t error = 0;
};

// `yield`: the work runs in a process of a running session, which lets the others go on.
void OpenArchive(OpenedArchive& a, const std::string& archive, const std::string& folder, bool yield)
{
    if (!IsFile(archive)) {
        a.error = kBackupMissing;
        return;
    }
    VText path, destination;
    VPath::SetUtf8(path, archive);
    // The destination is handed over with a closing slash: "/a/b" becomes "/a/b/", "/a/b/" stays,
    // and an empty folder, as the parent of a bare file name gives, becomes "./".
    VPath::SetUtf8(destination, folder.empty() ? std::string("./") : folder.back() == '/' ? folder : folder + "/");
    if (a.reader.SetArchivePath(path) != 0) {
        a.error = kLogReaderNoStream;
        return;
    }
    if (a.reader.SetDestinationFolder(destination) != 0) {
        a.error = kBackupMissing;
        return;
    }
    a.reader.SetNamingHook(&a.namer);
    if (yield)
        a.reader.SetProgressHook([](int32_t phase, int64_t, int64_t, bool&) {
            // Control is given up in phase 1 only; the stop flag is left alone, so this hook
            // cannot end the reading.
            if (phase == 1)
                YieldProcess();
        });
    // The result lands in a.error, which callers must check before they look at the entries.
    a.error = a.reader.ReadCatalog();
}

std::string CatalogPath(const VFileFolderUnStream& reader, int32_t n)
{
    VText text;
    reader.GetCatalogPath(n, text);
    return VPath::Utf8Of(text);
}

// Where entry n would be written; the loops below take an empty path as an entry that is not to be
// extracted.
std::string TargetPath(const VFileFolderUnStream& reader, int32_t n)
{
    VText text;
    reader.GetTargetPath(n, text);
    return VPath::Utf8Of(text);
}

// A file that is not there is no error, and a failed removal is not reported: use it for leftovers
// whose removal no later step has to know about.
void RemoveQuietly(const std::string& path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

} // namespace

// The current time as a piece of a file name. It starts with a blank to part it from the stem and
// uses letters in place of colons; the padded fields, largest first, make names sort by time: five
// past nine and seven seconds ends in "09h05m07".
std::string RestoreSuffix()
{
    TbDateTimeRecord r {};
    TbClockToDateRecord(TbClockGet(), &r);
    char text[80];
    std::snprintf(text, sizeof text, " %4d-%02d-%02d %02dh%02dm%02d", int(r.year), int(r.month), int(r.day),
                  int(r.hour), int(r.minute), int(r.second));
    return text;
}

// The suffix goes between stem and extension, so the renamed file keeps its type and folder:
// "/d/a.dat" with " X" gives "/d/a X.dat".
std::string DatedSegmentName(const std::string& segment, const std::string& suffix)
{
    const fs::path p(segment);
    return (p.parent_path() / (p.stem().string() + suffix + p.extension().string())).string();
}

// Compares the last four characters without regard to case, so "x.9bk" passes, while a path
// shorter than four is refused before substr could be given a wrapped-around position.
bool HasBackupExtension(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    // toupper takes the value of an unsigned char; a negative char, as a byte of UTF-8 text can
    // be, would be undefined behaviour.
    for (char& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".9BK";
}

// The path kept in the structure goes first, read only when a structure is open; the backup
// settings are asked when that path names no existing file. On failure `path` is left empty.
int16_t FindLastBackupArchive(std::string& path)
{
    path.clear();
    std::string stored = TheDatabaseContext().structureRef > 0 ? ReadStructurePascalSetting(kLastBackup) : std::string();
    if (!IsFile(stored) && BackupSettingsExist())
        stored = BackupNativePath(TheBackupSettings().LastBackupPath);
    if (!IsFile(stored))
        return kBackupMissing;
    path = stored;
    return 0;
}

// The order matters: RestoreSegments ties position i in this list to the archive's data entry i +
// 1. With no data file open the list comes back empty.
void ListDataSegmentPaths(std::vector<std::string>& out)
{
    out.clear();
    if (!DataFileIsOpen())
        return;
    for (const DataSegment7& s : TheDataFile().segments)
        out.push_back(s.path);
}

// Works in two stages, so that an unreadable or incomplete archive is found out before an old file
// is touched: everything is extracted under a suffixed name first, then the segments are swapped
// one by one. In rollback mode it stops after the first stage, leaves the suffixed files in place
// and lists the segments that have one.
int16_t RestoreSegments(const SegmentRestore& request, std::vector<std::string>* rollbackPaths)
{
    if (request.segments.empty())
        return kBackupMissing;
    const std::string folder = fs::path(request.segments[0]).parent_path().string();
    OpenedArchive a;
    OpenArchive(a, request.archive, folder, false);
    if (a.error != 0)
        return a.error;
    VFileFolderUnStream& reader = a.reader;
    // Segment i takes the first entry of "::Data-%4d::"; nothing else is extracted.
    const char* suffix = request.rollback ? kRollbackSuffix : kRestoringSuffix;
    // The catalog entry chosen for each segment, -1 while none is found.
    std::vector<int32_t> entryOf(request.segments.size(), -1);
    for (size_t i = 0; i < request.segments.size(); ++i) {
        char name[24];
        // The number is padded with blanks to four places: segment 0 looks for "::Data-   1::",
        // segment 11 for "::Data-  12::". The colons on both sides keep 1 from matching 11.
        std::snprintf(name, sizeof name, "::Data-%4d::", int(i + 1));
        for (int32_t n = 0; n < reader.GetEntryCount() && entryOf[i] < 0; ++n)
            if (CatalogPath(reader, n).find(name) != std::string::npos &&
                std::find(entryOf.begin(), entryOf.end(), n) == entryOf.end())
                entryOf[i] = n;
    }
    // A full restore needs an entry for every segment, since swapping just some would mix old and
    // new parts of one data file. A rollback may go on with fewer.
    const size_t matched = size_t(std::count_if(entryOf.begin(), entryOf.end(), [](int32_t n) { return n >= 0; }));
    if (!request.rollback && matched < request.segments.size())
        return kBackupMissing;
    for (int32_t n = 0; n < reader.GetEntryCount(); ++n) {
        // The targets are all emptied first, then set again for the chosen entries alone.
        VText none;
        reader.SetTargetPath(n, none);
    }
    std::vector<std::string> beside(request.segments.size());
    for (size_t i = 0; i < request.segments.size(); ++i) {
        if (entryOf[i] < 0)
            continue;
        // The suffixed name lies in the segment's own folder, so the swap is a rename within one
        // folder and needs no second copy of the data. A leftover of that name from an earlier
        // attempt is removed before extraction.
        beside[i] = request.segments[i] + suffix;
        RemoveQuietly(beside[i]);
        VText target;
        VPath::SetUtf8(target, beside[i]);
        reader.SetTargetPath(entryOf[i], target);
    }
    reader.SetProgressHook(RecoveringProgress);
    int16_t error = reader.ExtractFiles();
    // Only the segments' own entries count: another entry of the archive that was
    // refused wrote nothing.
    if (error == 220 || error == 0) {
        // The overall result is replaced by the entries' own: with 220 overall but 0 for each
        // chosen entry the restore goes on. If several chosen entries failed, the last one's error
        // is returned. Other overall errors stand as they are.
        error = 0;
        for (size_t i = 0; i < request.segments.size(); ++i)
            if (entryOf[i] >= 0 && reader.GetEntryResult(entryOf[i]) != 0)
                error = reader.GetEntryResult(entryOf[i]);
    }
    // Nothing has been swapped yet, so dropping the extracted files brings the folder back to what
    // it was before.
    if (error != 0) {
        for (const std::string& b : beside)
            if (!b.empty())
                RemoveQuietly(b);
        return error;
    }
    if (request.rollback) {
        if (rollbackPaths != nullptr)
            for (size_t i = 0; i < request.segments.size(); ++i)
                if (entryOf[i] >= 0)
                    rollbackPaths->push_back(request.segments[i]);
        return 0;
    }
    // The swap: each old segment renamed with the moment (a file of that name from a
    // restore within the same second goes first) or deleted, the restored one put in
    // its place, and the undo file of the old one removed: it belongs to that file.
    const std::string moment = RestoreSuffix();
    // Pairs of dated name and segment path for the old files renamed so far, which the failure
    // branch below uses to rename them back.
    std::vector<std::pair<std::string, std::string>> moved;
    for (size_t i = 0; i < request.segments.size() && error == 0; ++i) {
        const std::string& segment = request.segments[i];
        if (IsFile(segment)) {
            const std::string dated = DatedSegmentName(segment, moment);
            RemoveQuietly(dated);
            std::error_code ec;
            if (request.deleteOld)
                fs::remove(segment, ec);
            else
                fs::rename(segment, dated, ec);
            if (ec) {
                // A segment that vanished between the check and the rename gives -43, other
                // failures -36.
                error = int16_t(ec.value() == ENOENT ? -43 : -36);
                break;
            }
            if (!request.deleteOld)
                moved.emplace_back(dated, segment);
        }
        RemoveQuietly(FlushUndoPath(segment));
        std::error_code ec;
        fs::rename(beside[i], segment, ec);
        if (ec)
            error = -36;
    }
    if (error != 0) {
        // The old files back where they were.
        for (const auto& [dated, segment] : moved) {
            std::error_code ec;
            if (!IsFile(segment))
                fs::rename(dated, segment, ec);
        }
        // Names already renamed into place no longer exist here, so this removes just the
        // extracted files that were not used.
        for (const std::string& b : beside)
            RemoveQuietly(b);
    }
    return error;
}

// Extracts what the archive's catalog offers below `folder`, which is made if needed. The user is
// asked about files already there before anything is extracted, and without a callback to ask,
// existing files mean kBackupStopped. The settings file that came along is then set aside under
// another name.
int16_t RestoreIntoFolder(const std::string& archive, const std::string& folder,
                          const std::function<bool(const std::vector<std::string>& existing)>& confirmReplace)
{
    if (!IsFile(archive))
        return kBackupMissing;
    if (folder.empty() || CreateFolderPath(folder) != 0)
        return kBackupMissing;
    std::error_code ec;
    // Links and dots in the folder are resolved once, so that the check of each entry's folder
    // below compares two resolved paths.
    const std::string root = fs::weakly_canonical(fs::path(folder), ec).string();
    OpenedArchive a;
    // Yielding is asked for only when a live process runs this; called outside one, the catalog is
    // read without giving up control.
    OpenArchive(a, archive, root, CurrentProcessNumber() > 0 && Alive(CurrentProcessNumber()));
    if (a.error != 0)
        return a.error;
    VFileFolderUnStream& reader = a.reader;
    std::vector<std::string> existing;
    for (int32_t n = 0; n < reader.GetEntryCount(); ++n) {
        const std::string target = TargetPath(reader, n);
        if (target.empty())
            continue;
        // symlink_status looks at the link itself, so a link whose own target is missing still
        // counts as something that would be replaced.
        if (fs::exists(fs::symlink_status(target, ec)))
            existing.push_back(target);
    }
    if (!existing.empty() && !(confirmReplace && confirmReplace(existing)))
        return kBackupStopped;
    // The reader makes no folders: those of the entries it takes are made here, each
    // checked to stay inside the destination (a link on the way may lead out).
    const fs::path base = fs::path(root);
    for (int32_t n = 0; n < reader.GetEntryCount(); ++n) {
        const std::string target = TargetPath(reader, n);
        if (target.empty())
            continue;
        fs::path folderOf = fs::path(target).parent_path();
        fs::create_directories(folderOf, ec);
        const fs::path real = fs::weakly_canonical(folderOf, ec);
        // Both sides get a closing slash before the prefix test: "/out2/" does not begin with
        // "/out/", whereas "/out2" does begin with "/out". A file directly in the destination
        // passes, as both strings are then equal.
        const std::string r = real.string() + "/", b = base.string() + "/";
        if (ec || r.rfind(b, 0) != 0) {
            VText none;
            // An entry that fails the test is left out by emptying its target; the others are
            // still extracted and no error is set for it.
            reader.SetTargetPath(n, none);
        }
    }
    reader.SetProgressHook(RecoveringProgress);
    int16_t error = reader.ExtractFiles();
    const fs::path prefs = base / "Preferences" / "Backup";
    const fs::path kept = prefs / "Backup_.XML";
    // Stays true when there is no earlier Backup_.XML, as the name is then free for the rename.
    bool deleted = true;
    if (fs::exists(kept, ec))
        deleted = fs::remove(kept, ec);
    // The first spelling found is the one handled. It is renamed to Backup_.XML, or deleted when
    // an older Backup_.XML could not be removed, so that it does not stay under its active name.
    for (const char* name : { "Backup.XML", "Backup.xml" }) {
        const fs::path settings = prefs / name;
        if (!fs::is_regular_file(settings, ec))
            continue;
        if (deleted)
            fs::rename(settings, kept, ec);
        else
            fs::remove(settings, ec);
        break;
    }
    return error;
}

bool RestorePending() { return Pending().pending; }

// Carries out the noted request, if any; with none it returns 0 and does nothing. It expects the
// data file to be closed, since the segments are renamed under their own paths.
int16_t RestoreOverDatabase()
{
    PendingRestore& p = Pending();
    if (!p.pending)
        return 0;
    // Cleared before the work, so that a second call, or a failure, does not start the same
    // restore again.
    p.pending = false;
    std::vector<std::string> rollback;
    p.result = RestoreSegments(p.request, p.request.rollback ? &rollback : nullptr);
    if (p.result != 0) {
        Tell("The data file could not be restored from " + p.request.archive + " (error " + std::to_string(p.result) +
             "): the data file stays as it was.");
    } else if (BackupSettingsExist() && TheBackupSettings().AutomaticRestore) {
        // The journal entry is written just when the settings ask for automatic restores and a
        // journal is open; its absence does not change the result.
        if (TheBackupJournal() != nullptr)
            (void)TheBackupJournal()->WriteAutomaticRestore(p.request.archive, p.asked, JournalNow());
    }
    return p.result;
}

// Changes no file itself. Once accepted, it notes the request and asks for the session to end; 0
// means that the restore is noted, not that it is done.
int16_t RunRestoreManualDialog()
{
    if (!DataFileIsOpen())
        return kBackupMissing;
    std::string archive;
    if (FindLastBackupArchive(archive) != 0) {
        Tell("No backup of this database was found: there is nothing to restore.");
        return kBackupMissing;
    }
    std::vector<std::string> segments;
    // The paths are copied now because the list comes from the open data file, which is closed by
    // the time the request is carried out.
    ListDataSegmentPaths(segments);
    if (segments.empty())
        return kBackupMissing;
    const std::string moment = RestoreSuffix();
    DialogVariables v;
    v["mess0"] = "The data file is replaced by the one of the last backup, " + archive +
                 ". The database is then opened again.";
    // Shows the name the first segment would get at this moment; the swap takes its own time when
    // it runs.
    v["var_DataFileName"] = fs::path(DatedSegmentName(segments.front(), moment)).filename().string();
    v["rd_Rename"] = "1";
    v["rd_Delete"] = "0";
    KeepFormOpenOnSwitches(v);
    const FormDialogAnswer answer = RunFormDialog("BackupRestoreManual", v);
    if (!answer.accepted) {
        // A limit set by RunRestoreWithMode just before must not outlive a cancelled dialog and
        // cut short a later log replay.
        RestoreRollbackLimit() = 0;
        return kBackupStopped;
    }
    PendingRestore& p = Pending();
    p.request.archive = archive;
    p.request.segments = segments;
    p.request.deleteOld = v["rd_Delete"] == "1";
    // Set explicitly because the request object is reused: a value from an earlier request would
    // otherwise remain.
    p.request.rollback = false;
    p.structure = TheDatabaseContext().structurePath;
    p.asked = JournalNow();
    p.pending = true;
    // The session ends (the database closed, every process with it), the files are
    // swapped, and the same database opens again.
    SetPendingDatabase(p.structure, false);
    AppFlags().reopen = 1;
    AppFlags().stopRounds = 1;
    return 0;
}

// The limit has to be in place before the dialog, which leaves it set when accepted and clears it
// when cancelled.
int16_t RunRestoreWithMode(uint64_t limit)
{
    RestoreRollbackLimit() = limit;
    return RunRestoreManualDialog();
}

namespace {

// What the dialog hands to the restore process and gets back. There is one such job at a time; the
// process reads it through the global because its entry function takes no arguments.
struct FolderJob {
    std::string archive;
    std::string folder;
    int16_t result = 0;
    bool done = false;
};
FolderJob gFolderJob;

// Needs a list that is not empty, as it names the first file; RestoreIntoFolder calls it only
// then. Cancel is both the default and the cancel item, so replacing takes a deliberate choice.
bool ConfirmReplace(const std::vector<std::string>& existing)
{
    AlertRequest r;
    r.text = "The folder holds " + std::to_string(existing.size()) + " file(s) of the archive already, " +
             existing.front() + " among them. Replace them?";
    r.buttons = { "Replace", "Cancel" };
    r.defaultItem = 2;
    r.cancelItem = 2;
    const AlertAnswer a = HostRunAlert(r);
    return !a.cancelled && a.item == 1;
}

void RestoreProcessMain()
{
    for (int i = 0; i < 3; ++i)
        YieldProcess();
    gFolderJob.result = RestoreIntoFolder(gFolderJob.archive, gFolderJob.folder, ConfirmReplace);
    // Set after the result, since the waiting dialog reads the result as soon as it sees this
    // flag.
    gFolderJob.done = true;
    TheBackupGlobals().BackupAuxProcessNumber = 0;
    CleanUpEndingProcess(CurrentProcessNumber());
    EndCurrentProcess();
}

} // namespace

int16_t RunRestorePathDialog(const std::string& archive)
{
    const fs::path a(archive);
    DialogVariables v;
    v["mess0"] = "Restore " + a.filename().string() + " into the folder:";
    // Proposes a folder beside the archive, named after it: "/b/Base.9BK" gives "/b/Base-Restore".
    v["var_DestinationFolder"] = (a.parent_path() / (a.stem().string() + "-Restore")).string();
    for (;;) {
        const FormDialogAnswer answer = RunFormDialog("BackupRestoreP", v);
        if (!answer.accepted)
            return kBackupStopped;
        // Choosing a folder is an accepted answer too, but leads back to the same dialog with the
        // new path filled in; a cancelled folder choice keeps the former path.
        if (answer.button != "b_Choose")
            break;
        FolderDialogRequest request;
        const FolderDialogAnswer chosen = HostRunFolderDialog(request);
        if (chosen.confirmed)
            v["var_DestinationFolder"] = chosen.path;
    }
    // The whole job is replaced before the launch, so neither `done` nor the result of an earlier
    // run can end the wait at once.
    gFolderJob = FolderJob { archive, v["var_DestinationFolder"], 0, false };
    // A Pascal string: the first byte, 0x0E, is the length 14 of the name after it and must change
    // with the name.
    static const unsigned char kName[] = "\x0E" "RestoreProcess";
    // A process is launched only from within a running process with a data file open. Otherwise n
    // is 0 and the restore runs right here, as it also does when the launch gives no process.
    const int16_t n = CurrentProcessNumber() > 0 && DataFileIsOpen()
                          ? LaunchProcess(RestoreProcessMain, 1, 65536, kName, false, kProcessTypeDefault)
                          : int16_t(0);
    if (n > 0) {
        TheBackupGlobals().BackupAuxProcessNumber = n;
        // Also ends when the process dies without setting `done`; yielding is what lets it run
        // meanwhile.
        while (!gFolderJob.done && Alive(n))
            YieldProcess();
        TheBackupGlobals().BackupAuxProcessNumber = 0;
    } else {
        gFolderJob.result = RestoreIntoFolder(gFolderJob.archive, gFolderJob.folder, ConfirmReplace);
    }
    // A stop chosen by the user is returned but not announced as an error.
    if (gFolderJob.result != 0 && gFolderJob.result != kBackupStopped)
        Tell("The archive " + archive + " could not be restored into " + gFolderJob.folder + " (error " +
             std::to_string(gFolderJob.result) + ").");
    return gFolderJob.result;
}

int16_t ChooseRestoreDestination(const std::string& archive)
{
    return IsFile(archive) ? RunRestorePathDialog(archive) : int16_t(kBackupMissing);
}

int16_t RunIntegrateLogCommand()
{
    if (!DataFileIsOpen())
        return kBackupMissing;
    if (DataLogOpen()) {
        Tell("The data log in use already holds every change: there is no log to integrate.");
        return 0;
    }
    FileDialogRequest request;
    request.title = "Integrate Log File";
    // The length is given because the text holds zero bytes: built from the bare literal it would
    // end after "Data log". The 17 count 8 + 1 + 5 + 2 characters and the literal's own
    // terminator.
    request.filterText = std::string("Data log\0*.7QL\0\0", 17);
    const FileDialogAnswer chosen = HostRunFileDialog(request);
    if (!chosen.confirmed || chosen.paths.empty())
        return kBackupStopped;
    const std::string path = chosen.paths.front();
    const JournalMoment start = JournalNow();
    // 0 sets no end of its own, so the log is taken up to its last operation, and the error check
    // comes before the first entry is applied.
    const int16_t result = IntegrateLogFileAt(path, 0, true);
    if (result != 0) {
        Tell("The log " + path + " could not be integrated (error " + std::to_string(result) +
             "): the data were left as they were.");
        return result;
    }
    if (TheBackupJournal() == nullptr)
        OpenBackupJournal();
    (void)TheBackupJournal()->WriteManualLogIntegration(path, start, JournalNow());
    return 0;
}

// Called while a database is being opened, so it loads the backup settings itself: the search for
// the archive and the automatic choice depend on them. Returns 0 when restored, -1 with no archive
// found, kRestoreRefusedAtOpening when the user declines or nobody can be asked, or else the
// restore's error.
int16_t RestoreDamagedDataFile(const std::string& dataFile)
{
    NewBackupSettings();
    LoadBackupSettings(false);
    std::string archive;
    if (FindLastBackupArchive(archive) != 0)
        return -1; // no backup made: nothing to offer
    const bool automatic = TheBackupSettings().AutomaticRestore;
    if (!automatic) {
        const auto& ask = TheBackupReports().AskDataDamaged;
        if (!ask || !ask(dataFile))
            return kRestoreRefusedAtOpening;
    }
    const JournalMoment start = JournalNow();
    // With one segment, only the archive's first data entry is used. The damaged file is kept
    // under a dated name, as both switches are false.
    const int16_t result = RestoreSegments({ archive, { dataFile }, false, false });
    if (result != 0) {
        Tell("The damaged data file could not be restored from " + archive + " (error " + std::to_string(result) +
             ").");
        return result;
    }
    if (automatic) {
        OpenBackupJournal();
        (void)TheBackupJournal()->WriteAutomaticRestore(archive, start, JournalNow());
    }
    return 0;
}

void StartRestore()
{
    ApplicationHooks& hooks = TheApplicationHooks();
    // A second call must not save ReleaseBackup as its own predecessor, which would make it call
    // itself without end.
    if (hooks.releaseBackup != ReleaseBackup) {
        gPreviousReleaseBackup = hooks.releaseBackup;
        hooks.releaseBackup = ReleaseBackup;
    }
    TheMenuBarServices().requestRestore = [] { (void)RunRestoreManualDialog(); };
    TheMenuBarServices().integrateLogFile = [] { (void)RunIntegrateLogCommand(); };
    gDatabaseServices.RunRestoreDialog = [](const std::string& archive) -> int32_t {
        return ChooseRestoreDestination(archive);
    };
    TheDatabaseOpenServices().RestoreDamagedData = RestoreDamagedDataFile;
}

void StopRestore()
{
    ApplicationHooks& hooks = TheApplicationHooks();
    // The former hook goes back only if ours is still the one installed; a hook set by others
    // since then is left in place.
    if (hooks.releaseBackup == ReleaseBackup)
        hooks.releaseBackup = gPreviousReleaseBackup;
    gPreviousReleaseBackup = nullptr;
    TheMenuBarServices().requestRestore = nullptr;
    TheMenuBarServices().integrateLogFile = nullptr;
    // A default-made table supplies the callback's initial value, so the service returns to what
    // it was before StartRestore without that value being repeated here.
    static const DatabaseServices database;
    gDatabaseServices.RunRestoreDialog = database.RunRestoreDialog;
    static const DatabaseOpenServices open;
    TheDatabaseOpenServices().RestoreDamagedData = open.RestoreDamagedData;
    // A request still waiting is dropped along with its paths, and the rollback limit with it.
    Pending() = PendingRestore();
    RestoreRollbackLimit() = 0;
}
