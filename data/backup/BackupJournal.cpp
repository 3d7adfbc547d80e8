/*
 * Keeps a text journal of backups, restores and log integrations, normally beside the data file. A
 * record is built line by line in a buffer, then Append writes it to the end of the file and keeps
 * the result in fResult. One journal object is shared by the program between OpenBackupJournal and
 * CloseBackupJournal. WriteLogJournalRecord turns a record number and clock seconds into the
 * matching call on it. With an empty path the record writers return kJournalNoFile and buffer
 * nothing.
 */
#include "data/backup/BackupJournal.h"

#include "data/backup/BackupSettings.h"
#include "data/backup/DataLog.h"
#include "framework/formats/DateFormats.h"
#include "toolbox/Clock.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Counted in bytes, without the line end.
constexpr size_t kJournalLineLimit = 2048;

// Null until OpenBackupJournal and again after CloseBackupJournal, so callers of TheBackupJournal
// must test for it. A pointer taken earlier is dead once the journal is closed or opened again.
std::unique_ptr<VBackupJournal>& Current()
{
    static std::unique_ptr<VBackupJournal> journal;
    return journal;
}

// The first byte is the length, the MacRoman characters follow it; there is no closing zero to
// rely on.
std::string PascalText(const uint8_t* p) { return TbMacRomanToUtf8(p + 1, p[0]); }

} // namespace

JournalMoment JournalNow()
{
    JournalMoment m;
    BackupNow(m.date, m.time);
    return m;
}

// The time becomes seconds since midnight, the form JournalMomentText splits again.
JournalMoment JournalMomentOf(uint32_t clockSeconds)
{
    TbDateTimeRecord r {};
    TbClockToDateRecord(clockSeconds, &r);
    JournalMoment m;
    m.date.day = r.day;
    m.date.month = r.month;
    m.date.year = r.year;
    m.time = r.hour * 3600 + r.minute * 60 + r.second;
    return m;
}

// The time is kept within one day: 3725 shows as 01:02:05, a negative time as 00:00:00, and 86400
// starts again at 00:00:00.
std::string JournalMomentText(const JournalMoment& moment)
{
    // Room for the length byte and the 255 characters it can count.
    uint8_t date[256] = {};
    DateToString(moment.date, date, 7);
    char time[16];
    const int32_t t = std::max<int32_t>(0, moment.time) % 86400;
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", int(t / 3600), int(t / 60 % 60), int(t % 60));
    return PascalText(date) + " " + time;
}

// Takes the largest unit the size exceeds: 1536 bytes make 150 hundredths of a KB and read
// "1.5KB". A unit must be passed, not just reached, so exactly 1024 stays "1024B".
std::string JournalSize(int64_t bytes)
{
    struct Unit {
        int64_t size;
        const char* name;
    };
    static const Unit units[] = { { 1073741824, "GB" }, { 1048576, "MB" }, { 1024, "KB" } };
    for (const Unit& u : units) {
        if (bytes <= u.size)
            continue;
        // Cut, not rounded, to two digits after the separator; no trailing zeros.
        const int64_t hundredths = bytes * 100 / u.size;
        std::string text = std::to_string(hundredths / 100);
        const int64_t rest = hundredths % 100;
        // The leading zero must be kept: 1100 bytes make 107 hundredths, so "1.07KB" and not
        // "1.7KB". At most one zero can trail, since a rest of 0 never gets here.
        if (rest != 0) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02d", int(rest));
            std::string d = digits;
            if (d.back() == '0')
                d.pop_back();
            text += "." + d;
        }
        return text + u.name;
    }
    return std::to_string(bytes) + "B";
}

// Opening the file here creates it and shows in fResult at once when the path cannot be written.
// The descriptor is not kept, as Append opens the file anew for each record.
VBackupJournal::VBackupJournal(const std::string& path) : fPath(path)
{
    if (fPath.empty())
        return;
    const int fd = ::open(fPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        fResult = -36;
    else
        ::close(fd);
}

// The line only reaches the file with the next Append. Text past the limit is cut before the line
// end is added, so a long line still ends properly.
void VBackupJournal::WriteLine(const std::string& text)
{
    fBuffer += text.substr(0, kJournalLineLimit);
    fBuffer += "\r\n";
}

void VBackupJournal::WriteLabel(const std::string& label, const std::string& text) { WriteLine(label + text); }
void VBackupJournal::WriteLabel(const std::string& label, int64_t number) { WriteLine(label + std::to_string(number)); }
void VBackupJournal::WriteLabel(const std::string& label, const JournalMoment& moment)
{
    WriteLine(label + JournalMomentText(moment));
}

int16_t VBackupJournal::Append()
{
    std::string lines;
    // The buffer is emptied before anything can fail, so a record that could not be written is
    // dropped and does not turn up in front of the next one.
    lines.swap(fBuffer);
    if (fPath.empty())
        return fResult = kJournalNoFile;
    const int fd = ::open(fPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return fResult = -36;
    size_t done = 0;
    // A write may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is tried again; any other failure ends the loop.
    while (done < lines.size()) {
        const ssize_t n = ::write(fd, lines.data() + done, lines.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    // The result is 0 only when the whole record went out; the part written before a failure stays
    // in the file.
    return fResult = done == lines.size() ? int16_t(0) : int16_t(-36);
}

// A single path goes on the label's own line, several go below it on one tabbed line each, and an
// empty list leaves no trace, not even the label.
void VBackupJournal::WriteList(const std::string& label, const std::vector<std::string>& paths)
{
    if (paths.size() == 1) {
        WriteLabel(label + " : ", paths[0]);
        return;
    }
    if (paths.empty())
        return;
    WriteLine(label + " :");
    for (const std::string& p : paths)
        WriteLine("\t" + p);
}

int16_t VBackupJournal::WriteFullBackup(const std::string& archive, const std::vector<std::string>& deletedArchives,
                                        const std::string& logCopy, const std::vector<std::string>& deletedLogCopies,
                                        const std::vector<std::string>& contentNames,
                                        const std::vector<int64_t>& contentSizes, const JournalMoment& scheduled,
                                        const JournalMoment& start, const JournalMoment& end)
{
    if (fPath.empty())
        return fResult = kJournalNoFile;
    WriteLine("Full Backup");
    if (!archive.empty())
        WriteLabel("Creating archive : ", archive);
    WriteList("Deleting old archive", deletedArchives);
    if (!logCopy.empty())
        WriteLabel("Creating log backup : ", logCopy);
    WriteList("Deleting old log backup", deletedLogCopies);
    WriteLine("Archive content :");
    // Names and sizes are matched by index. When their counts differ, the heading stands alone,
    // since a size could not be tied to its file.
    if (contentNames.size() == contentSizes.size())
        for (size_t i = 0; i < contentNames.size(); ++i)
            WriteLine("\t" + contentNames[i] + "\t\t" + JournalSize(contentSizes[i]));
    WriteLabel("Scheduled : ", scheduled);
    WriteLabel("Starting : ", start);
    WriteLabel("Ending : ", end);
    // The empty line sets this record apart from the next one.
    WriteLine("");
    return Append();
}

int16_t VBackupJournal::WriteBackupAborted(const std::string& errorText, const JournalMoment& scheduled,
                                           const JournalMoment& start, const JournalMoment& end)
{
    if (fPath.empty())
        return fResult = kJournalNoFile;
    WriteLine("*** Full Backup aborted");
    if (!errorText.empty())
        WriteLabel("Error reported : ", errorText);
    WriteLabel("Scheduled : ", scheduled);
    WriteLabel("Starting : ", start);
    WriteLabel("Ending : ", end);
    WriteLine("");
    return Append();
}

// Shared by the automatic and manual integrations, which differ only in the heading.
int16_t VBackupJournal::WriteIntegration(const char* heading, const std::string& logPath, const JournalMoment& start,
                                         const JournalMoment& end)
{
    if (fPath.empty())
        return fResult = kJournalNoFile;
    WriteLine(heading);
    if (!logPath.empty())
        WriteLabel("Log file : ", logPath);
    WriteLabel("Starting : ", start);
    WriteLabel("Ending : ", end);
    WriteLine("");
    return Append();
}

int16_t VBackupJournal::WriteAutomaticLogIntegration(const std::string& logPath, const JournalMoment& start,
                                                     const JournalMoment& end)
{
    return WriteIntegration("*** Automatic log integration", logPath, start, end);
}

int16_t VBackupJournal::WriteManualLogIntegration(const std::string& logPath, const JournalMoment& start,
                                                  const JournalMoment& end)
{
    return WriteIntegration("*** Manual log integration", logPath, start, end);
}

int16_t VBackupJournal::WriteAutomaticRestore(const std::string& archive, const JournalMoment& start,
                                              const JournalMoment& end)
{
    if (fPath.empty())
        return fResult = kJournalNoFile;
    WriteLine("*** Automatic Full Backup Restore");
    if (!archive.empty())
        WriteLabel("Archive restored : ", archive);
    WriteLabel("Starting : ", start);
    WriteLabel("Ending : ", end);
    WriteLine("");
    return Append();
}

int16_t VBackupJournal::WriteNewLogFile(const JournalMoment& start)
{
    if (fPath.empty())
        return fResult = kJournalNoFile;
    WriteLine("*** New log file created.");
    WriteLabel("Starting : ", start);
    WriteLine("");
    return Append();
}

VBackupJournal* TheBackupJournal() { return Current().get(); }

// The data file's folder comes first; the database folder serves when there is no data path or it
// holds no slash. The slash is kept because the name is appended directly: "/a/b.x" gives "/a/".
// With neither folder the journal gets an empty path. A journal already open is replaced.
void OpenBackupJournal()
{
    const std::string data = BackupDataFilePath();
    std::string folder = BackupDatabaseFolder();
    if (!data.empty()) {
        const size_t slash = data.rfind('/');
        if (slash != std::string::npos)
            folder = data.substr(0, slash + 1);
    }
    Current() = std::make_unique<VBackupJournal>(folder.empty() ? std::string() : folder + kJournalName);
}

void CloseBackupJournal() { Current().reset(); }

// Both times are clock seconds. Any record number other than the two integrations is written as a
// new log file, which uses neither logPath nor end.
int16_t WriteLogJournalRecord(int16_t record, const std::string& logPath, uint32_t start, uint32_t end)
{
    VBackupJournal* j = TheBackupJournal();
    if (j == nullptr)
        return kJournalNoFile;
    switch (record) {
    case kJournalAutomaticIntegration:
        return j->WriteAutomaticLogIntegration(logPath, JournalMomentOf(start), JournalMomentOf(end));
    case kJournalManualIntegration:
        return j->WriteManualLogIntegration(logPath, JournalMomentOf(start), JournalMomentOf(end));
    default:
        return j->WriteNewLogFile(JournalMomentOf(start));
    }
}
