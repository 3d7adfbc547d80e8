/*
 * Makes full backups of the open database, restores archives, and hooks both into the engine
 * through tables of callbacks. StartBackup fills those tables and StopBackup puts the defaults
 * back. A backup flushes the cache and pauses the other processes, copies and cuts the data log,
 * writes the archive and reads it back to check it. Only then do the set number and the path lists
 * move on; a failure puts the log back first and then deletes the new set. TheBackupGlobals holds
 * the running and frozen flags that the engine asks for, and TheBackupSettings the set number from
 * which the file names come.
 */
#include "data/backup/Backup.h"
#include "data/backup/BackupSettingsPage.h"
#include "data/backup/LogBrowser.h"

#include "app/services/MenuBarServices.h"

#include "app/ApplicationStart.h"
#include "app/ProcessEnd.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/services/DatabaseServices.h"
#include "data/backup/BackupCommands.h"
#include "data/backup/BackupJournal.h"
#include "data/backup/BackupToolProcesses.h"
#include "data/backup/BackupWindow.h"
#include "data/backup/BackupSettings.h"
#include "data/backup/LogReplay.h"
#include "data/backup/Restore.h"
#include "data/backup/DataLog.h"
#include "data/backup/FreezeApi.h"
#include "data/backup/LogActionStacks.h"
#include "engine/database/DataFile.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/DatabasePreferences.h"
#include "engine/database/FlushUndo.h"
#include "engine/records/CacheManager.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/DatabaseOpenServices.h"
#include "engine/services/EngineServices.h"
#include "framework/files/VCompressStream.h"
#include "framework/files/VFile.h"
#include "framework/files/VFolderArchive.h"
#include "framework/files/VPath.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageValue.h"
#include "language/services/MethodCodeServices.h"
#include "storage/PseudoResources.h"
#include "toolbox/Clock.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Works byte by byte. The cast matters because tolower is undefined for negative values, which a
// plain char gives for bytes above 127.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Set 7 becomes "0007". Four digits are a minimum, so 12345 stays "12345".
std::string Set4(int32_t set)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", int(set));
    return digits;
}

// Callers append a file name directly, so a non-empty result ends in "/". An empty path stays
// empty.
std::string Folder(const std::string& stored)
{
    std::string f = BackupNativePath(stored);
    if (!f.empty() && f.back() != '/')
        f += '/';
    return f;
}

std::unique_ptr<VFile> FileAt(const std::string& path)
{
    VText text;
    VPath::SetUtf8(text, path);
    return std::make_unique<VFile>(text);
}

std::string ReplaceExtension(const std::string& path, const std::string& ext)
{
    fs::path p(path);
    p.replace_extension(ext);
    return p.string();
}

// A folder, an empty path or a file that can't be examined counts as missing.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// The toolbox reference that holds the file open, 0 when none does.
int16_t OpenReferenceOf(const std::string& path)
{
    struct stat want {};
    if (::stat(path.c_str(), &want) != 0)
        return 0;
    // Device and inode are compared instead of paths, so a file opened under another spelling or
    // through a link is still found. References start at 1, which leaves 0 free for "none".
    for (int32_t ref = 1; ref < 4096; ++ref) {
        const int fd = TbFileNativeHandle(int16_t(ref));
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino)
            return int16_t(ref);
    }
    return 0;
}

// The first file of an archive written as `path`: segment 1 takes "-0001" once a
// second segment was needed.
std::string FirstSegmentOf(const std::string& path)
{
    if (Exists(path))
        return path;
    // For "Shop[0003].9BK" this looks for "Shop[0003]-0001.9BK". When neither file exists the
    // caller gets its own path back.
    fs::path p(path);
    const fs::path first = p.parent_path() / (p.stem().string() + "-0001" + p.extension().string());
    return Exists(first.string()) ? first.string() : path;
}

// The paused processes of the freeze.
std::vector<int16_t>& Paused()
{
    static std::vector<int16_t> list;
    return list;
}

} // namespace

void PauseOthers()
{
    const int16_t self = CurrentProcessNumber();
    for (int16_t n = 1; n <= ProcessCount(); ++n) {
        ProcessEntry* e = ProcessEntryOf(n);
        // A process that is already paused is left out of the list, so ResumeOthers won't wake one
        // that somebody else had paused.
        if (n == self || e == nullptr || !e->alive || e->finished || e->paused)
            continue;
        PauseProcess(n);
        Paused().push_back(n);
    }
}

void ResumeOthers()
{
    for (int16_t n : Paused())
        ResumeProcess(int16_t(-n));
    // With the list emptied, a second call resumes nothing.
    Paused().clear();
}

void FreezeEngine()
{
    PauseOthers();
    TheBackupGlobals().frozen = true;
}

void ThawEngine()
{
    // The flag falls before the others go on, so that no resumed process finds the engine still
    // marked as frozen.
    TheBackupGlobals().frozen = false;
    ResumeOthers();
}

const std::vector<int16_t>& FrozenProcesses() { return Paused(); }

namespace {

// An undo file left beside the data file: the last flush did not end whole.
bool FlushLeftUndo()
{
    const std::string undo = FlushUndoPath(BackupDataFilePath());
    std::error_code ec;
    // A flush that ended leaves at most the file's head (its synced length 0).
    const auto size = fs::exists(undo, ec) ? fs::file_size(undo, ec) : 0;
    // A file of exactly the head's size still counts as a flush that ended; one byte more means
    // that undo data is left.
    return !ec && size > uintmax_t(kFlushUndoHeadBytes);
}

// The step tells which work is reporting: 0 writing the archive, 1 writing the log copy, 2
// checking the archive, 3 checking the log copy, 4 putting the log back, 5 restoring. Quitting
// stops steps 0 to 3 only, because step 4 is itself the way back after a stop.
void Progress(int32_t step, int32_t phase, int64_t done, int64_t total, bool& stop)
{
    // A program that quits stops its backup, which then puts everything back and
    // lets the paused processes go on to their end.
    if (Sched().quitAll && step <= 3)
        stop = true;
    BackupReportServices& r = TheBackupReports();
    if (r.Progress) {
        r.Progress(step, phase, done, total, stop);
        return;
    }
    // With no report callback installed, phase 1 hands time to the scheduler here, provided the
    // code runs inside a process.
    if (phase == 1 && CurrentProcessNumber() > 0)
        YieldProcess();
}

ArchiveProgressHook Hook(int32_t step)
{
    return [step](int32_t phase, int64_t done, int64_t total, bool& stop) { Progress(step, phase, done, total, stop); };
}

void Aborted(const std::string& text)
{
    BackupReportServices& r = TheBackupReports();
    // The callback that StartBackup installs shows the dialog itself, so the direct report is only
    // for the time when none is installed.
    if (r.WriteBackupAborted)
        r.WriteBackupAborted(text);
    else
        gDataFileDialogs.Report(0, 0, "*** Full Backup aborted: " + text);
}

void FullBackupRecord(const BackupReportServices::FullBackup& record)
{
    BackupReportServices& r = TheBackupReports();
    // Without a callback a successful backup passes silently, and just an error is shown.
    if (r.WriteFullBackup)
        r.WriteFullBackup(record);
    else if (record.error != 0)
        gDataFileDialogs.Report(0, 0, "*** Full Backup failed: error " + std::to_string(record.error));
}

// The catalog path as the journal lists it: no logical name, no "./", "\" separators.
std::string ShownPath(const std::string& catalogPath)
{
    std::string p = catalogPath;
    // "./Data/Shop.7QD::Data-   1" ends up as "Data\Shop.7QD".
    const size_t names = p.find("::");
    if (names != std::string::npos)
        p.resize(names);
    if (p.rfind("./", 0) == 0)
        p.erase(0, 2);
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

// Checks an archive by reading its catalog and then extracting it, with no destination folder set
// as the two restoring methods do. The first error is the result. When content is given, the names
// and sizes found go into the record for the journal; the log copy is checked with null.
int16_t Verify(const std::string& archive, int32_t step, BackupReportServices::FullBackup* content)
{
    SegmentFileName namer;
    VFileFolderUnStream reader;
    VText path;
    VPath::SetUtf8(path, archive);
    if (int16_t e = reader.SetArchivePath(path); e != 0)
        return e;
    reader.SetNamingHook(&namer);
    reader.SetProgressHook(Hook(step));
    int16_t e = reader.ReadCatalog();
    // The entries are listed before the error is looked at, so a record of a failed check can
    // still hold what the catalog gave.
    if (content != nullptr) {
        for (int32_t n = 0; n < reader.GetEntryCount(); ++n) {
            VText text;
            reader.GetCatalogPath(n, text);
            content->contentNames.push_back(ShownPath(VPath::Utf8Of(text)));
            content->contentSizes.push_back(reader.GetDataSize(n));
        }
    }
    if (e == 0)
        e = reader.ExtractFiles();
    return e;
}

// The previous log back from its copy, and the log number it had.
bool PutLogBack(const std::string& logCopy)
{
    const std::string log = DataLogPath();
    if (log.empty() || !Exists(logCopy))
        return false;
    SegmentFileName namer;
    VFileFolderUnStream reader;
    VText path, folder;
    VPath::SetUtf8(path, logCopy);
    // The copy is unpacked into the folder the log lives in.
    VPath::SetUtf8(folder, fs::path(log).parent_path().string() + "/");
    if (reader.SetArchivePath(path) != 0 || reader.SetDestinationFolder(folder) != 0)
        return false;
    reader.SetNamingHook(&namer);
    reader.SetProgressHook(Hook(4));
    if (reader.ReadArchive() != 0)
        return false;
    // The number goes back only after the file has been read out in full. If that fails, the
    // number stays as the cut left it and the caller must keep the log copy.
    UncutLogNumber();
    MarkCacheDirty();
    RequestCacheFlush(true);
    return true;
}

template <typename Body>
auto InStructure(Body body)
{
    // Makes the structure's resource file the current one while body runs, then puts the former
    // one back. With no structure open, body runs on whatever file is current. The result is held
    // in a variable, so body must return something; callers with nothing to say return 0.
    const int16_t previous = PseudoCurResFile();
    const int16_t ref = TheDatabaseContext().structureRef;
    if (ref > 0)
        PseudoUseResFile(ref);
    auto result = body();
    if (ref > 0 && previous > 0)
        PseudoUseResFile(previous);
    return result;
}

// A path list: the count, then each path's length and bytes, through a compression
// stream over the structure's preference of that type.
std::vector<std::string> ReadBackupPathList(ResType type)
{
    std::vector<std::string> list;
    VDatabasePrefStream inner(type);
    VCompressStream stream(&inner, 0);
    if (stream.OpenReading() != 0)
        return list;
    const int32_t n = stream.GetLong();
    // The count comes from stored data, so it is not relied on: reading ends after 10000 entries
    // or at the first error, and the paths read up to then are returned.
    for (int32_t i = 0; i < n && i < 10000 && stream.GetError() == 0; ++i) {
        const int32_t length = stream.GetLong();
        // The length is checked before the string is made, since a damaged one could be negative
        // or ask for a huge block.
        if (length < 0 || length > 32767 || stream.GetError() != 0)
            break;
        std::string text(size_t(length), '\0');
        // The count goes in as the bytes wanted and comes back as the bytes read; a short read
        // ends the list.
        int32_t count = length;
        if (length > 0 && (stream.GetBytes(text.data(), &count) != 0 || count != length))
            break;
        list.push_back(text);
    }
    stream.CloseReading();
    return list;
}

void AppendBackupPath(const std::string& path, ResType type)
{
    std::vector<std::string> list = ReadBackupPathList(type);
    // A path already listed moves to the end instead of appearing twice: adding A to A, B, C gives
    // B, C, A. The last entry is thus the latest one.
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.push_back(path);
    VDatabasePrefStream inner(type);
    VCompressStream out(&inner, 0);
    if (out.OpenWriting() != 0)
        return;
    out.PutLong(int32_t(list.size()));
    for (const std::string& text : list) {
        out.PutLong(int32_t(text.size()));
        if (!text.empty())
            out.PutBytes(text.data(), int32_t(text.size()));
    }
    out.CloseWriting(true);
}

constexpr ResType kArchivePaths = 0x424B4250;   // 'BKBP'
constexpr ResType kDataPaths = 0x424B4450;      // 'BKDP'
constexpr ResType kStructurePaths = 0x424B5350; // 'BKSP'
constexpr ResType kLastBackup = 0x4C424B50;     // 'LBKP'

uint32_t gFailedAt = 0; // the clock when a backup last failed (0: none)

} // namespace

BackupGlobals& TheBackupGlobals()
{
    static BackupGlobals g;
    return g;
}

BackupReportServices& TheBackupReports()
{
    static BackupReportServices r;
    return r;
}

// The data file names the set, not the structure: "/db/Shop.7QD" gives "Shop".
std::string BackupBaseName() { return fs::path(BackupDataFilePath()).stem().string(); }

// Data file "Shop" and set 12 give "Shop[0012].9BK" in the destination folder.
void MakeArchiveName(std::string& out, int32_t set)
{
    out = Folder(TheBackupSettings().DestinationFolder) + BackupBaseName() + "[" + Set4(set) + "].9BK";
}

// RunFullBackup passes the current set number here but that number plus one to MakeArchiveName.
// With CurrentBackupSet at 4, one backup writes "Shop[0005].9BK" and the log copy
// "Shop[0004].9BL". DeleteArchivesOfSet relies on this distance of one.
void MakeLogCopyName(std::string& out, int32_t set)
{
    out = Folder(TheBackupSettings().DestinationFolder) + BackupBaseName() + "[" + Set4(set) + "].9BL";
}

void SegmentFileName::SegmentName(const VString& base, const VString& ext, int32_t number, bool first, VString& out)
{
    const std::string b = VPath::Utf8Of(base);
    const std::string e = VPath::Utf8Of(ext);
    // For the base "/bk/Shop[0005]" this case gives "Shop[0005]-0001.9BK" without the folder,
    // while number 1 gives "/bk/Shop[0005].9BK" and number 2 "/bk/Shop[0005]-0002.9BK".
    if (first) {
        VPath::SetUtf8(out, fs::path(b).filename().string() + "-0001" + e);
        return;
    }
    if (number <= 1) {
        VPath::SetUtf8(out, b + e);
        return;
    }
    VPath::SetUtf8(out, b + "-" + Set4(number) + e);
}

void SegmentFileName::AdjustBase(VString& base, VString& name)
{
    std::string b = VPath::Utf8Of(base);
    std::string n = VPath::Utf8Of(name);
    // Takes off a segment ending, a dash with exactly four digits at the very end:
    // "Shop[0005]-0001" becomes "Shop[0005]", but "Shop-12" is left as it is. It undoes what
    // SegmentName adds, so numbering can start again from the bare name.
    auto cut = [](std::string& s) {
        const size_t dash = s.rfind('-');
        if (dash != std::string::npos && s.size() - dash == 5 &&
            std::all_of(s.begin() + long(dash) + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            s.erase(dash);
    };
    cut(b);
    cut(n);
    VPath::SetUtf8(base, b);
    VPath::SetUtf8(name, n);
}

// Removes the archive segments of one set and the log copy made along with it, which carries the
// number one lower. Both lists are emptied first and then hold just the files that were really
// removed. For set 1 the log copy is number 0; for set 0 or below nothing matches.
void DeleteArchivesOfSet(int32_t set, std::vector<std::string>& archives, std::vector<std::string>& logCopies)
{
    archives.clear();
    logCopies.clear();
    const std::string folder = Folder(TheBackupSettings().DestinationFolder);
    const std::string base = Lower(BackupBaseName());
    // Accepts the plain name or one with a segment number and nothing else: for set 5,
    // "shop[0005].9bk" and "shop[0005]-0002.9bk" match, but "shop[0005] old.9bk" stays on disk.
    // The extension must be given in lower case, as the names are compared that way.
    auto ofSet = [&](const std::string& name, int32_t n, const char* ext) {
        if (n < 0)
            return false;
        const std::string prefix = base + "[" + Set4(n) + "]";
        if (name.rfind(prefix, 0) != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ext) != 0)
            return false;
        const std::string rest = name.substr(prefix.size());
        return rest == ext || (rest.size() == 9 && rest[0] == '-' &&
                               std::all_of(rest.begin() + 1, rest.begin() + 5, [](char c) { return c >= '0' && c <= '9'; }));
    };
    std::error_code ec;
    std::vector<fs::path> files;
    // The names are collected before anything is deleted, because it is unspecified whether a
    // directory iterator notices files removed while it runs. A folder that can't be opened gives
    // an empty loop.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string name = Lower(file.filename().string());
        if (set >= 1 && ofSet(name, set, ".9bk")) {
            if (fs::remove(file, ec))
                archives.push_back(file.string());
        } else if (ofSet(name, set - 1, ".9bl")) {
            if (fs::remove(file, ec))
                logCopies.push_back(file.string());
        }
    }
}

void DeleteOldestSet(std::vector<std::string>& archives, std::vector<std::string>& logCopies)
{
    const BackupSettings& s = TheBackupSettings();
    // With current set 7 and 3 sets to keep, set 5 goes: 6 and 7 stay and the new set 8 makes
    // three. This holds only while CurrentBackupSet has not yet been raised. Early on, set 1 with
    // 3 to keep gives -1, which matches no file.
    DeleteArchivesOfSet(s.CurrentBackupSet - s.SetNumberValue + 1, archives, logCopies);
}

void DeleteFailedSet(std::vector<std::string>& archives, std::vector<std::string>& logCopies)
{
    // The set being written has the number after the current one. Its log copy goes too, so a log
    // that was cut must be back in place before this is called.
    DeleteArchivesOfSet(TheBackupSettings().CurrentBackupSet + 1, archives, logCopies);
}

// Brings the data file to rest and holds it there. On 0 the engine is frozen, the log is closed if
// withLog was set, and the caller owes an EndBackup. On any other result the engine runs as before
// and EndBackup must not follow.
int16_t BeginBackup(bool withLog, int32_t transactionSeconds)
{
    // The wait lasts at least one second, even for a setting of 0 or less. Nothing is frozen yet,
    // because paused processes could not finish their transactions.
    if (!WaitForTransactionsToEnd(std::max(1, transactionSeconds)))
        return kBackupTransactions;
    // A flush under way ends first; then nobody else runs until the backup ends, and
    // what changed meanwhile goes out too.
    RequestCacheFlush(true);
    FreezeEngine();
    RequestCacheFlush(true);
    // Either sign means that the file on disk is not a complete state of the data, so a copy of it
    // would be of no use.
    if (FlushLeftUndo() || CacheFlush().cacheDirty) {
        ThawEngine();
        return 1;
    }
    if (withLog)
        CloseLogFile();
    return 0;
}

void EndBackup(bool withLog)
{
    // The log is opened while the others are still paused, so it is there again before they can
    // change records.
    if (withLog)
        OpenLogFile();
    ThawEngine();
}

// ---- the database methods ----

_7qChampVarArray::_7qChampVarArray(int16_t count) : fCount(count), fValues(NewParameterValues(int16_t(count - 1))) {}

_7qChampVarArray::~_7qChampVarArray()
{
    if (fValues != nullptr)
        DisposeParameterValues(static_cast<::Handle>(fValues));
}

void _7qChampVarArray::SetKind(int16_t index, uint8_t kind)
{
    // An index outside the array gives no record, and the call then does nothing.
    if (LanguageValueRecord* r = ParameterRecord(static_cast<::Handle>(fValues), index))
        r->type = kind;
}

void _7qChampVarArray::SetLong(int16_t index, int32_t value)
{
    if (LanguageValueRecord* r = ParameterRecord(static_cast<::Handle>(fValues), index))
        *r = MakeLong(value);
}

int32_t _7qChampVarArray::GetLong(int16_t index) const
{
    const LanguageValueRecord* r = ParameterRecord(static_cast<::Handle>(fValues), index);
    if (r == nullptr)
        return 0;
    if (r->type == kLvLong)
        return r->Long();
    if (r->type == kLvReal) {
        // The value is clamped before the cast, because casting a double outside the range of
        // int32_t is undefined: 3e9 gives 2147483647 and 2.9 gives 2. NaN differs from itself and
        // gives 0.
        const double v = r->Real();
        return v != v ? 0 : int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
    }
    return 0;
}

bool _7qMethodRunner::SelectDatabaseMethod(int16_t kind)
{
    fKind = -1;
    fMethod = 0;
    if (kind < 1 || kind > 10)
        return false;
    // The kind is kept even when the database has no such method; fMethod then stays 0 and Run
    // does nothing but return true.
    fKind = kind;
    if (gDatabaseServices.DatabaseMethodExists(kind))
        fMethod = kind;
    return fMethod > 0;
}

bool _7qMethodRunner::Run(_7qChampVarArray& parameters)
{
    if (fKind < 0 || fMethod <= 0)
        return true;
    // Slot 0 of the array is the method's result and not a parameter, so an array of 3 values
    // passes 2 parameters.
    gDatabaseServices.RunDatabaseMethodWith(fKind, int16_t(parameters.Count() - 1),
                                            static_cast<::Handle>(parameters.Handle()));
    return true;
}

// Returns the method's own result: 0 lets the backup go on, any other value cancels it. A database
// without this method gives 0.
int32_t RunBeforeBackupMethod()
{
    _7qMethodRunner runner;
    if (!runner.SelectDatabaseMethod(9))
        return 0;
    _7qChampVarArray values(2);
    // The result is preset to 0, so a method that never sets it does not cancel the backup.
    values.SetLong(0, 0);
    values.SetLong(1, 0);
    runner.Run(values);
    return values.GetLong(0);
}

void RunAfterBackupMethod(int32_t code)
{
    _7qMethodRunner runner;
    if (!runner.SelectDatabaseMethod(10))
        return;
    _7qChampVarArray values(3);
    // Nothing reads a result from this method, so slot 0 is left undefined; the code travels in
    // slot 1.
    values.SetKind(0, kLvUndefined);
    values.SetLong(1, code);
    values.SetLong(2, 0);
    runner.Run(values);
}

// ---- the backup ----

void RunFullBackup()
{
    BackupGlobals& g = TheBackupGlobals();
    // The status starts as failed and becomes 0 only at the very end, so every early way out
    // reports a failure without setting one.
    g.BackupStatus = -1;
    gEngineDurability.SetOK(false);
    if (g.BackupRunning)
        return;
    const bool logInUse = DataLogOpen();
    const std::string structure = TheDatabaseContext().structurePath;
    const std::string data = BackupDataFilePath();
    g.BackupRunning = true;
    LoadBackupSettings(false);
    BackupSettings& s = TheBackupSettings();

    // The database's own code runs before anything is paused. A cancel here leaves gFailedAt
    // alone, so the retry wait does not start.
    int32_t code = RunBeforeBackupMethod();
    if (code != 0) {
        Aborted(kCanceledByUser);
        RunAfterBackupMethod(code);
        g.BackupRunning = false;
        return;
    }
    if (int16_t e = BeginBackup(logInUse, s.TransactionTimeout); e != 0) {
        Aborted(e == kBackupTransactions ? kTransactionsRunning : kFlushNotWhole);
        if (e == kBackupTransactions)
            g.BackupStatus = kBackupTransactions;
        // A clock value of 0 would read as "no failure", hence the minimum of 1.
        gFailedAt = std::max<uint32_t>(1, TbClockGet());
        RunAfterBackupMethod(g.BackupStatus);
        g.BackupRunning = false;
        return;
    }
    DateRecord startDate;
    int32_t startTime = 0;
    BackupNow(startDate, startTime);
    DateRecord plannedDate;
    int32_t plannedTime = 0;
    // A backup on request has no planned moment, and neither has one without a next time; the
    // journal then gets the start as the scheduled time too.
    const bool planned = !BackupForce() && NextBackupTime(plannedDate, plannedTime);

    int16_t error = 0;
    bool aborted = false;
    bool logCut = false;
    std::string logCopy;
    BackupReportServices::FullBackup record;
    record.startDate = startDate;
    record.startTime = startTime;
    record.scheduledDate = planned ? plannedDate : startDate;
    record.scheduledTime = planned ? plannedTime : startTime;
    std::vector<std::unique_ptr<VFile>> files;
    // Brings the structure's resource file on disk up to date before it is read into the archive.
    if (TheDatabaseContext().structureRef > 0)
        (void)PseudoUpdateResFile(TheDatabaseContext().structureRef);
    if (CreateFolderPath(s.DestinationFolder) != 0) {
        Aborted(kDestinationNotCreated + s.DestinationFolder);
        error = kBackupMissing;
        aborted = true;
    }
    if (!aborted) {
        // Deleting first makes room on a small disk, but the oldest set is then gone even if this
        // backup fails. The other setting deletes further down, once the new set has been checked.
        if (s.EraseOldBackupBefore && s.SetNumberEnable && s.SetNumberValue >= 1)
            DeleteOldestSet(record.deletedArchives, record.deletedLogCopies);
        MakeArchiveName(record.archive, s.CurrentBackupSet + 1);
        SegmentFileName namer;
        // The setting counts units of 1048576 bytes. The limit of 2047 gives 2,146,435,072, the
        // largest such multiple that stays below 2 to the power of 31.
        const uint32_t segment = uint32_t(std::clamp(s.SegmentSize, 0, 2047)) * 1048576u;
        const int32_t compression = s.Compression != 0 ? 1 : 0;

        if (s.IncludeDataFile && logInUse) {
            MakeLogCopyName(logCopy, s.CurrentBackupSet);
            VFileFolderStream copy;
            VText path;
            VPath::SetUtf8(path, logCopy);
            copy.SetDestination(path);
            copy.SetType(0x3751424C /* '7QBL' */);
            copy.SetCreator(0x37513036 /* '7Q06' */);
            copy.SetCompression(compression);
            copy.SetSegmentSize(segment);
            copy.SetProgressHook(Hook(1));
            copy.SetNamingHook(&namer);
            std::unique_ptr<VFile> log = FileAt(DataLogPath());
            int16_t e = Exists(DataLogPath()) ? copy.AddFile(log.get(), nullptr, nullptr) : int16_t(kBackupMissing);
            if (e == 0)
                e = copy.WriteArchive();
            // The copy may have grown into several segments and lost its plain name, so the name
            // of the first segment is looked up for checking or putting back.
            logCopy = FirstSegmentOf(logCopy);
            // The log is cut only after the copy was written without error; otherwise its records
            // would be in neither place. logCut tells the code below whether there is a log to put
            // back.
            if (e == 0 && CutLogFile() == 0) {
                logCut = true;
                MarkCacheDirty();
                RequestCacheFlush(true);
            }
            if (e != 0) {
                // A half-written copy is no copy: the old log stays the one in use.
                std::error_code ec;
                fs::remove(logCopy, ec);
                logCopy.clear();
            }
            record.logCopy = logCopy;
        }

        VFileFolderStream archive;
        VText path;
        VPath::SetUtf8(path, record.archive);
        archive.SetDestination(path);
        archive.SetType(0x3751424B /* '7QBK' */);
        archive.SetCreator(0x37513036 /* '7Q06' */);
        archive.SetCompression(compression);
        archive.SetRedundancy(s.Redundancy);
        archive.SetInterlacing(s.Interlacing);
        archive.SetSegmentSize(segment);
        archive.SetProgressHook(Hook(0));
        archive.SetNamingHook(&namer);
        VText base;
        VPath::SetUtf8(base, BackupDatabaseFolder());
        archive.SetBaseFolder(base);
        // A missing file is passed over without an error. The VFile objects stay in files because
        // the archive gets bare pointers that must live until WriteArchive has ended; the vector
        // can grow without moving them, as it holds pointers itself.
        auto add = [&](const std::string& file, const std::string& name) {
            if (!Exists(file))
                return;
            files.push_back(FileAt(file));
            // A file the engine holds open (and locked) is read through its reference.
            if (int16_t ref = OpenReferenceOf(file); ref != 0)
                files.back()->AdoptToolboxFile(ref);
            VText logical;
            VPath::SetUtf8(logical, name);
            archive.AddFile(files.back().get(), nullptr, &logical);
        };
        // The structure keeps its resources in the ".7QR" beside it (".RSR" in files
        // of other systems); a data file named like the structure shares that name,
        // and the file is then the structure's, not the data's.
        std::string structureResources = ReplaceExtension(structure, ".RSR");
        if (!Exists(structureResources))
            structureResources = ReplaceExtension(structure, ".7QR");
        if (s.IncludeDataFile) {
            const std::vector<DataSegment7>& segments = TheDataFile().segments;
            for (size_t i = 0; i < segments.size(); ++i) {
                char name[16];
                // The number is padded with blanks, so segment 1 is "Data-   1". RestoreBackupSet
                // finds data segments by this "Data-" beginning, so both places must change
                // together.
                std::snprintf(name, sizeof name, "Data-%4d", int(i + 1));
                add(segments[i].path, name);
            }
            const std::string dataResources = ReplaceExtension(data, ".7QR");
            if (dataResources != structureResources)
                add(dataResources, "RezData");
        }
        if (s.IncludeStructureFile && Exists(structure)) {
            add(structureResources, "StructRezFile");
            add(structure, "StructFile");
        }
        {
            VText prefs;
            VPath::SetUtf8(prefs, BackupDatabaseFolder() + "Preferences");
            (void)archive.AddFolder(prefs);
        }
        const std::string undo = FlushUndoPath(data);
        for (auto it = s.IncludesFiles.rbegin(); it != s.IncludesFiles.rend(); ++it) {
            std::string entry = *it;
            if (entry.empty())
                continue;
            // A closing separator in the stored entry is what marks a folder. It is looked at
            // before the path is converted.
            const bool folder = entry.back() == '\\' || entry.back() == '/';
            std::string native = BackupNativePath(entry);
            // The undo file belongs to the live data file and its last flush, so it stays out even
            // when the list names it.
            if (native == undo)
                continue;
            VText text;
            // The closing "/" is taken off a folder's path, except when the path is just "/". What
            // the two add calls return is dropped, so an extra entry alone does not end the backup
            // here.
            VPath::SetUtf8(text, folder && native.size() > 1 && native.back() == '/' ? native.substr(0, native.size() - 1)
                                                                                      : native);
            (void)(folder ? archive.AddFolder(text) : archive.AddFilePath(text));
        }
        error = archive.WriteArchive();
        record.archive = FirstSegmentOf(record.archive);
        // A written archive is not yet a backup: it must first read back without error. This also
        // fills in the content names for the journal.
        if (error == 0)
            error = Verify(record.archive, 2, &record);
        // The log copy is checked only if the log was cut, since otherwise the old log is still in
        // place.
        if (error == 0 && logInUse && s.IncludeDataFile && !logCopy.empty() && logCut)
            error = Verify(logCopy, 3, nullptr);
        if (error == 0) {
            // The new set has passed its check, so the oldest may go now. CurrentBackupSet is
            // raised only later, as DeleteOldestSet counts from the old value.
            if (!s.EraseOldBackupBefore && s.SetNumberValue >= 1 && s.SetNumberEnable) {
                std::vector<std::string> a, l;
                DeleteOldestSet(a, l);
                record.deletedArchives.insert(record.deletedArchives.end(), a.begin(), a.end());
                record.deletedLogCopies.insert(record.deletedLogCopies.end(), l.begin(), l.end());
            }
            // The path is kept in full in the settings, while the Pascal string setting below can
            // hold no more than 255 bytes of it.
            s.LastBackupPath = record.archive;
            (void)WriteStructurePascalSetting(kLastBackup, record.archive.substr(0, 255));
            InStructure([&] {
                AppendBackupPath(record.archive, kArchivePaths);
                AppendBackupPath(data, kDataPaths);
                AppendBackupPath(structure, kStructurePaths);
                return 0;
            });
            s.LastBackupLogPath = logInUse ? logCopy : std::string();
            if (!DataFileBackupState())
                SetDataFileBackupState(true);
            s.LastBackupTime = startTime;
            s.LastBackupDate = startDate;
            // From here on the new set is the current one. The names and deletions above all
            // counted from the old number, so this has to come after them.
            s.CurrentBackupSet += 1;
            (void)SaveBackupSettings();
            FullBackupRecord(record);
        } else {
            // The log copy holds the only copy of the previous log once it was cut:
            // that log goes back before the failed set (and the copy with it) goes.
            bool logBack = !logCut || PutLogBack(logCopy);
            // A stop while the log was cut is entered as a cancel by the user; any other failure
            // goes in with its error number.
            if (error == kBackupStopped && logCut) {
                Aborted(kCanceledByUser);
            } else {
                record.error = error;
                FullBackupRecord(record);
            }
            if (!logBack)
                record.logCopy.clear();
            std::vector<std::string> a, l;
            if (logBack) {
                DeleteFailedSet(a, l);
            } else {
                // Only the archives: the log copy is all that is left of that log.
                std::vector<std::string> keep;
                // The number passed for the archives also selects the log copy one lower. That
                // copy is named with CurrentBackupSet, so this call covers it as well.
                DeleteArchivesOfSet(s.CurrentBackupSet + 1, a, keep);
                (void)keep;
            }
        }
    }
    // An abort has been reported above already; this just makes sure that the end of the method
    // treats it as a failure.
    if (aborted && error == 0)
        error = kBackupMissing;
    // Reached after success and failure alike, once BeginBackup has returned 0: the log opens and
    // the paused processes go on before the last flush.
    EndBackup(logInUse);
    if (TheDataFile().directoryChanged)
        MarkCacheDirty();
    RequestCacheFlush(true);
    if (error == 0) {
        // Taken after the last flush, so the backup's own flushes are not counted as changes made
        // since.
        g.FlushCountAtLastBackup = CacheFlush().flushCount;
        CacheFlush().flushCountAtBackup = CacheFlush().flushCount;
        g.BackupStatus = 0;
        gEngineDurability.SetOK(true);
        gFailedAt = 0;
    } else {
        gFailedAt = std::max<uint32_t>(1, TbClockGet());
    }
    // The method runs with the engine thawed, but BackupRunning stays set until it returns, so a
    // backup started from inside it ends at once.
    RunAfterBackupMethod(g.BackupStatus);
    g.BackupRunning = false;
}

// Unpacks an archive into a folder, which is made if needed. The catalog is read first, then the
// place of each file is prepared, and extraction comes last.
int16_t RestoreBackupSet(const std::string& archive, const std::string& folder)
{
    if (!Exists(archive) || CreateFolderPath(folder) != 0)
        return kBackupMissing;
    SegmentFileName namer;
    VFileFolderUnStream reader;
    VText path, destination;
    VPath::SetUtf8(path, archive);
    VPath::SetUtf8(destination, Folder(folder));
    if (reader.SetArchivePath(path) != 0 || reader.SetDestinationFolder(destination) != 0)
        return kBackupMissing;
    reader.SetNamingHook(&namer);
    reader.SetProgressHook(Hook(5));
    if (int16_t e = reader.ReadCatalog(); e != 0)
        return e;
    for (int32_t n = 0; n < reader.GetEntryCount(); ++n) {
        VText text;
        reader.GetTargetPath(n, text);
        const std::string target = VPath::Utf8Of(text);
        if (target.empty())
            continue;
        std::error_code ec;
        fs::create_directories(fs::path(target).parent_path(), ec);
        reader.GetCatalogPath(n, text);
        // An undo file left beside an older data file of that name does not belong to the restored
        // data. It has to go, or it would look like an unfinished flush of the new file.
        if (VPath::Utf8Of(text).find("::Data-") != std::string::npos)
            fs::remove(FlushUndoPath(target), ec);
    }
    return reader.ExtractFiles();
}

void BackupProcessMain()
{
    TheBackupGlobals().BackupProcessNumber = CurrentProcessNumber();
    for (int i = 0; i < 3; ++i)
        YieldProcess();
    RunFullBackup();
    // Back to 0 before the process ends, so the globals don't go on naming a process that is gone.
    TheBackupGlobals().BackupProcessNumber = 0;
    CleanUpEndingProcess(CurrentProcessNumber());
    EndCurrentProcess();
}

namespace {

DatabaseOpenServices& OpenServices() { return TheDatabaseOpenServices(); }
// Holds the callback found at start, which the new one calls last. A second StartBackup without
// StopBackup between would store the new callback here, and it would then call itself without end.
std::function<void()> gPreviousOpenDataLog;

bool RetryWaitOver()
{
    if (gFailedAt == 0 || !BackupSettingsExist())
        return true;
    // Unsigned subtraction stays right when the clock wraps: failed at 4294967290 and now 5 gives
    // 11. A negative RetryAfter counts as no wait.
    return TbClockGet() - gFailedAt >= uint32_t(std::max(0, TheBackupSettings().RetryAfter));
}

} // namespace

void StartBackup()
{
    StartFreezeApi();
    StartLogActionStacks();
    StartRestore();
    gEngineDurability.BackupSchedulerExists = [] { return BackupSettingsExist(); };
    // A backup on request is due at once; the wait after a failure holds back just the scheduled
    // ones.
    gEngineDurability.IsBackupDue = [] { return BackupForce() || (RetryWaitOver() && IsBackupDue()); };
    gEngineDurability.BackupRequested = [] { return BackupForce(); };
    gEngineDurability.ResetBackupRequest = [] { SetBackupForce(false); };
    gEngineDurability.BackupRunning = [] {
        const BackupGlobals& g = TheBackupGlobals();
        // A freeze without a backup also answers yes, so the engine treats both alike.
        return g.BackupRunning || g.frozen;
    };
    gEngineDurability.SkippedBackups = []() -> int32_t {
        return BackupSettingsExist() ? TheBackupSettings().BackupIfDataChange : 0;
    };
    gEngineDurability.SetSkippedBackups = [](int32_t count) {
        if (BackupSettingsExist())
            TheBackupSettings().BackupIfDataChange = count;
    };
    gEngineDurability.ReloadBackupSettingsIfChanged = [] {
        // RunFullBackup works on a reference to the settings throughout, so they must not be read
        // anew while it takes set numbers and options from them.
        if (!TheBackupGlobals().frozen && !TheBackupGlobals().BackupRunning)
            ReloadBackupSettingsIfChanged();
    };
    gEngineDurability.BackupProcess = BackupProcessMain;
    StartBackupWindow();
    RegisterBackupCommands();
    StartBackupToolProcesses();
    gPreviousOpenDataLog = OpenServices().OpenDataLog;
    OpenServices().OpenDataLog = [] {
        // The journal and the scheduler are made ready before the earlier callback runs.
        OpenBackupJournal();
        InitBackupScheduler(true);
        if (gPreviousOpenDataLog)
            gPreviousOpenDataLog();
    };
    TheDataLogLater().CutLogFile = CutLogFile;
    TheDataLogLater().IntegrateLogFile = IntegrateLogFile;
    TheDataLogLater().OpenBackupJournal = OpenBackupJournal;
    // The path handed in is ignored; the record takes the current log's path.
    TheDataLogLater().WriteJournalRecord = [](int16_t record, const std::string&, uint32_t start, uint32_t end) {
        WriteLogJournalRecord(record, DataLogPath(), start, end);
    };
    TheBackupReports().WriteFullBackup = [](const BackupReportServices::FullBackup& r) {
        if (TheBackupJournal() == nullptr)
            OpenBackupJournal();
        std::vector<int64_t> sizes(r.contentSizes.begin(), r.contentSizes.end());
        JournalMoment scheduled { r.scheduledDate, r.scheduledTime }, start { r.startDate, r.startTime };
        // A set that failed is no backup: the journal keeps it as aborted, with its error.
        if (r.error != 0) {
            const std::string error = "error " + std::to_string(r.error);
            (void)TheBackupJournal()->WriteBackupAborted(error, scheduled, start, JournalNow());
            gDataFileDialogs.Report(0, 0, "*** Full Backup failed: " + error);
            return;
        }
        (void)TheBackupJournal()->WriteFullBackup(r.archive, r.deletedArchives, r.logCopy, r.deletedLogCopies,
                                                  r.contentNames, sizes, scheduled, start, JournalNow());
    };
    TheBackupReports().WriteBackupAborted = [](const std::string& text) {
        if (TheBackupJournal() == nullptr)
            OpenBackupJournal();
        // An aborted backup has no planned or start time at hand, so one moment serves for all
        // three.
        const JournalMoment now = JournalNow();
        (void)TheBackupJournal()->WriteBackupAborted(text, now, now, now);
        gDataFileDialogs.Report(0, 0, "*** Full Backup aborted: " + text);
    };
    TheDataLogLater().AutomaticLogIntegration = [] {
        return BackupSettingsExist() && TheBackupSettings().AutomaticLogIntegration;
    };
    gDatabaseServices.ReadBackupPathLists = [](std::vector<std::string>& archives, std::vector<std::string>& structures,
                                               std::vector<std::string>& datas) {
        // The three lists lie in the structure's preferences, so that resource file must be
        // current while they are read.
        InStructure([&] {
            archives = ReadBackupPathList(kArchivePaths);
            structures = ReadBackupPathList(kStructurePaths);
            datas = ReadBackupPathList(kDataPaths);
            return 0;
        });
    };
    gDatabaseServices.UpdateBackupScheduler = [] { EnableBackupScheduler(true); };
    StartLogBrowser();
    gDatabaseServices.FillBackupPage = LoadBackupPage;
    gDatabaseServices.BackupPageEvent = BackupPageEvent;
    gDatabaseServices.StoreBackupPage = StoreBackupPage;
    // Gives the catalog paths as stored, with "::" and the logical name, unlike the shortened ones
    // in the journal. On false the list is empty.
    gDatabaseServices.ReadArchiveCatalogue = [](const std::string& archive, std::vector<std::string>& catalogue) {
        catalogue.clear();
        SegmentFileName namer;
        VFileFolderUnStream reader;
        VText path;
        VPath::SetUtf8(path, archive);
        if (reader.SetArchivePath(path) != 0)
            return false;
        reader.SetNamingHook(&namer);
        if (reader.ReadCatalog() != 0)
            return false;
        for (int32_t n = 0; n < reader.GetEntryCount(); ++n) {
            VText text;
            reader.GetCatalogPath(n, text);
            catalogue.push_back(VPath::Utf8Of(text));
        }
        return true;
    };
}

void StopBackup()
{
    StopFreezeApi();
    StopLogActionStacks();
    StopRestore();
    // A freshly built object carries the default callbacks. They are copied back one by one, not
    // as a whole, so that callbacks set by other code in the same table stay.
    static const EngineDurabilityServices durability;
    gEngineDurability.BackupSchedulerExists = durability.BackupSchedulerExists;
    gEngineDurability.IsBackupDue = durability.IsBackupDue;
    gEngineDurability.BackupRequested = durability.BackupRequested;
    gEngineDurability.ResetBackupRequest = durability.ResetBackupRequest;
    gEngineDurability.BackupRunning = durability.BackupRunning;
    gEngineDurability.SkippedBackups = durability.SkippedBackups;
    gEngineDurability.SetSkippedBackups = durability.SetSkippedBackups;
    gEngineDurability.ReloadBackupSettingsIfChanged = durability.ReloadBackupSettingsIfChanged;
    gEngineDurability.BackupProcess = durability.BackupProcess;
    StopBackupWindow();
    UnregisterBackupCommands();
    StopBackupToolProcesses();
    if (gPreviousOpenDataLog)
        OpenServices().OpenDataLog = gPreviousOpenDataLog;
    gPreviousOpenDataLog = nullptr;
    static const DataLogLaterServices later;
    TheDataLogLater().CutLogFile = later.CutLogFile;
    TheDataLogLater().IntegrateLogFile = later.IntegrateLogFile;
    TheDataLogLater().OpenBackupJournal = later.OpenBackupJournal;
    TheDataLogLater().WriteJournalRecord = later.WriteJournalRecord;
    // With these empty, Aborted and FullBackupRecord go back to reporting through the dialog.
    TheBackupReports().WriteFullBackup = nullptr;
    TheBackupReports().WriteBackupAborted = nullptr;
    // The journal closes after the callbacks above are gone, since each of them would open it
    // again.
    CloseBackupJournal();
    TheDataLogLater().AutomaticLogIntegration = later.AutomaticLogIntegration;
    static const DatabaseServices database;
    gDatabaseServices.ReadBackupPathLists = database.ReadBackupPathLists;
    gDatabaseServices.UpdateBackupScheduler = database.UpdateBackupScheduler;
    StopLogBrowser();
    gDatabaseServices.FillBackupPage = database.FillBackupPage;
    gDatabaseServices.BackupPageEvent = database.BackupPageEvent;
    gDatabaseServices.StoreBackupPage = database.StoreBackupPage;
    gDatabaseServices.ReadArchiveCatalogue = database.ReadArchiveCatalogue;
    DisposeBackupSettings();
    // Clears the flags, status and process number, so a later StartBackup begins from the
    // defaults.
    TheBackupGlobals() = BackupGlobals();
}
