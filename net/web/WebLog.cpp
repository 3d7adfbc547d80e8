/*
 * Keeps an access log of web requests: one text line per request gathers in a memory buffer and
 * goes to a file beside the database structure. An entry is started from the current request,
 * completed once the response header is known, then formatted and appended. One shared log object
 * holds the descriptor, the path and the buffer. Its busy flag keeps processes from touching the
 * buffer while another is writing it out. A descriptor below 0 means closed, and flushing, closing
 * and line writing then do nothing.
 */
#include "net/web/WebLog.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/services/DatabaseServices.h"
#include "net/transport/HttpFormats.h"
#include "net/web/VWebContext.h"
#include "net/web/WebSettings.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr const char* kMonths[12] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

// Turns an errno value into the toolbox error codes that callers expect. Values without a case of
// their own become the general -36.
OSErr ErrorOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return -43; // file not found
    case EACCES:
    case EPERM:
    case EROFS:
        return -54; // permission
    case ENOSPC:
        return -34; // disk full
    default:
        return -36; // input and output
    }
}

// One write may take only part of the bytes, so the loop advances by what was accepted until none
// remain. An interrupted call is repeated; on other failures errno is left for the caller to
// translate.
bool WriteAll(int fd, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

// Yields until the buffer is free. Process number 0 does not wait. Callers set the flag directly
// after the return, with no yield between test and set.
void WaitWhileBusy(WebLogFile& log)
{
    while (log.busy != 0 && CurrentProcessNumber() != 0)
        YieldProcess();
}

// Minutes of local time ahead of UTC, read once per run.
int32_t TimeZoneMinutes()
{
    // 100000 marks "not read yet"; no real offset comes near it, as 14 hours are only 840 minutes.
    static int32_t minutes = 100000;
    if (minutes == 100000)
        minutes = GetUtcOffset() / 60;
    return minutes;
}

// An empty Pascal string becomes "-", so the space-separated columns of a line keep their
// positions.
std::string Field(ConstStringPtr text)
{
    return text[0] == 0 ? std::string("-") : EscapeLogField(text + 1, text[0]);
}

} // namespace

WebLogFile& TheWebLog()
{
    static WebLogFile log;
    return log;
}

bool IsWebLogOpen() { return TheWebLog().fd >= 0; }

std::string FormatLogZone(int32_t offsetSeconds)
{
    // The sign is taken off before dividing, so hours and minutes are both positive: -12600
    // seconds gives 210 minutes and prints as "-0330".
    const int32_t minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02ld%02ld", offsetSeconds < 0 ? '-' : '+', long(minutes / 60),
                  long(minutes % 60));
    return text;
}

std::string EscapeLogField(const uint8_t* bytes, int32_t length)
{
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[i];
        // Quotes and backslashes are escaped with the control characters, so a value can neither
        // end its quoted column nor imitate an escape: a quote becomes \x22. Spaces and bytes from
        // 0x80 up pass unchanged.
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out.push_back(char(c));
        }
    }
    return out;
}

void SetLogRequestLine(WebLogEntry* entry, const void* head, int32_t length)
{
    const auto* p = static_cast<const uint8_t*>(head);
    int32_t n = 0;
    // Up to the first line end of either kind: nothing of the fields behind it (the
    // credentials among them) reaches the log.
    while (p != nullptr && n < length && p[n] != '\r' && p[n] != '\n')
        ++n;
    if (p == nullptr || n >= length)
        n = 0; // no line end: nothing is logged
    // Cut to the field's maximum before the length byte is stored. "GET / HTTP/1.0" followed by a
    // carriage return stores 14 and those 14 characters.
    n = std::min(n, kWebLogRequestLineMax);
    entry->requestLine[0] = uint8_t(n);
    if (n > 0)
        std::memcpy(entry->requestLine + 1, p, size_t(n));
}

void StartLogEntry(WebLogEntry* entry)
{
    *entry = WebLogEntry {};
    entry->active = 1;
    WebProcess* web = CurrentWebProcess();
    if (web)
        entry->clientAddress = web->clientAddress;
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    entry->day = int16_t(local.tm_mday);
    // The C library counts months from 0 and years from 1900, while the entry holds calendar
    // values.
    entry->month = int16_t(local.tm_mon + 1);
    entry->year = int16_t(local.tm_year + 1900);
    entry->hour = int16_t(local.tm_hour);
    entry->minute = int16_t(local.tm_min);
    entry->second = int16_t(local.tm_sec);
    if (web && web->request.handle)
        SetLogRequestLine(entry, *web->request.handle, web->request.length);
    // Provisional: it stands unless CompleteLogEntry finds a context whose response header gives
    // the real status.
    entry->status = 200;
    entry->bytesSent = 0;
}

// Needs an entry already made active by StartLogEntry. Without a current web context the entry
// keeps its starting values.
void CompleteLogEntry(WebLogEntry* entry)
{
    if (entry == nullptr || !entry->active)
        return;
    WebProcess* web = CurrentWebProcess();
    VWebContext* context = web ? web->context : nullptr;
    if (context == nullptr)
        return;
    entry->status = int16_t(context->responseHeader->GetStatus());
    // The user name only: the password of the same field never goes into the log.
    ConstStringPtr user = context->GetUserName();
    entry->userName[0] = user[0];
    for (int i = 1; i <= user[0]; ++i) {
        const uint8_t c = user[i];
        // The user column is unquoted and EscapeLogField lets spaces through, so a space here
        // would shift the later columns: "jo ann" is logged as "jo_ann".
        entry->userName[i] = (c == '\r' || c == '\n' || c == ' ') ? '_' : c;
    }
    if (web->output.length > 0)
        entry->bytesSent = context->responseHeader->GetContentLength();
}

// The file name comes from a string list resource and the folder from the structure file. The
// result is empty when either is lacking, which OpenWebLog reports as -43.
std::string WebLogPath()
{
    Str255 name = {};
    TbStringListGetItem(name, kWebLogNameList, kWebLogNameItem);
    const std::string structure = LeastOpenStructurePath();
    if (name[0] == 0 || structure.empty())
        return {};
    const std::string file(reinterpret_cast<const char*>(name + 1), name[0]);
    return (std::filesystem::path(structure).parent_path() / file).string();
}

OSErr OpenWebLog()
{
    WebLogFile& log = TheWebLog();
    // Logging switched off and a log already open both return 0, so success alone does not prove
    // that a file is open; IsWebLogOpen tells.
    if (TheWebSettings().logOn == 0 || log.fd >= 0)
        return 0;
    const std::string path = WebLogPath();
    if (path.empty())
        return -43;
    // Appending, made when missing, never truncated: earlier lines stay and every
    // write lands at the end, whoever else appends.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return ErrorOf(errno);
    log.fd = fd;
    log.path = path;
    log.busy = 0;
    FreeTextBuffer(&log.buffer);
    TextBufferInit(&log.buffer, false, false);
    return log.buffer.error;
}

OSErr FlushWebLog(bool force)
{
    WebLogFile& log = TheWebLog();
    if (log.fd < 0)
        return 0;
    WaitWhileBusy(log);
    log.busy = 1;
    OSErr result = 0;
    // Without `force`, lines wait until the buffer reaches kWebLogFlushSize, which spares a disk
    // write per request.
    if ((force || log.buffer.length >= kWebLogFlushSize) && log.buffer.length > 0 && log.buffer.handle) {
        if (WriteAll(log.fd, reinterpret_cast<const uint8_t*>(*log.buffer.handle), size_t(log.buffer.length))) {
            FreeTextBuffer(&log.buffer);
            TextBufferInit(&log.buffer, false, false);
        } else {
            result = ErrorOf(errno);
        }
    }
    // Released after a failed write too, or processes in WaitWhileBusy would wait forever.
    log.busy = 0;
    return result;
}

void CloseWebLog()
{
    WebLogFile& log = TheWebLog();
    if (log.fd < 0)
        return;
    // The remaining lines must go out while the descriptor is still valid.
    FlushWebLog(true);
    ::close(log.fd);
    FreeTextBuffer(&log.buffer);
    log.fd = -1;
    log.busy = 0;
    log.path.clear();
}

void WriteLogLine(const WebLogEntry& entry)
{
    WebLogFile& log = TheWebLog();
    if (log.fd < 0 || !entry.active)
        return;
    // Flushing comes before the new line is added, so this line stays in memory until a later
    // flush or the close.
    FlushWebLog(false);
    const uint32_t a = entry.clientAddress;
    const char* month = entry.month >= 1 && entry.month <= 12 ? kMonths[entry.month - 1] : "";
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "[%02d/%s/%d:%02d:%02d:%02d %s]", entry.day, month, entry.year, entry.hour,
                  entry.minute, entry.second, FormatLogZone(TimeZoneMinutes() * 60).c_str());
    // The address is printed from its highest byte down: 0xC0A80102 gives 192.168.1.2.
    std::string line = std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
                       std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
    line += " " + Field(entry.identity) + " " + Field(entry.userName) + " " + stamp;
    line += " \"" + EscapeLogField(entry.requestLine + 1, entry.requestLine[0]) + "\" ";
    line += std::to_string(entry.status) + " " + std::to_string(entry.bytesSent) + "\n";
    // FlushWebLog has released the flag, so it is waited for again. The line is already complete,
    // which keeps the buffer held only for the append.
    WaitWhileBusy(log);
    log.busy = 1;
    TextBufferAppend(&log.buffer, line.data(), int32_t(line.size()));
    log.busy = 0;
}
