// The web log: the entry each logged request fills in its connection's context, and
// the log file beside the structure, written through one buffer that every connection
// process appends to. The lines are in the common log format (WriteLogLine).
//
// The file is opened for appending (made when missing, never truncated), so lines of
// earlier runs stay and every write lands at its end. The buffer is written out when
// it holds more than 2,047 bytes or when a flush is forced (closing forces one).
//
// Logged fields come from the client: the request line stops at its first CR or LF,
// control characters, double quotes and backslashes in it and in the user name are
// written as "\xHH", and the password of Basic authorization never reaches the log.
#pragma once

#include "support/text/TextBuffer.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

inline constexpr int16_t kWebLogNameList = 401;
inline constexpr int16_t kWebLogNameItem = 5;
inline constexpr int32_t kWebLogFlushSize = 2048;
inline constexpr int32_t kWebLogRequestLineMax = 255;

// The log record of one request (in memory only).
struct WebLogEntry {
    int32_t active = 0;
    uint32_t clientAddress = 0; // IPv4, host order
    Str255 identity = {};       // left empty
    Str255 userName = {};       // at most 31 characters used
    int16_t day = 0;
    int16_t month = 0;
    int16_t year = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
    int16_t spare = 0;
    Str255 requestLine = {};
    int16_t status = 0;
    int32_t bytesSent = 0;
};

// At the start of a request: the current process's client, now, the request line of
// its received head, status 200, nothing sent.
void StartLogEntry(WebLogEntry* entry);
// The request line of a received head: up to its first CR or LF, at most 255 bytes.
void SetLogRequestLine(WebLogEntry* entry, const void* head, int32_t length);
// After the response: status and user name (CR, LF and blanks as "_"), and the
// "Content-Length" of the response when the process's output buffer holds bytes.
void CompleteLogEntry(WebLogEntry* entry);

// The log file and its buffer (process-wide).
struct WebLogFile {
    int fd = -1;
    TextBuffer buffer;
    int16_t busy = 0;
    std::string path;
};
WebLogFile& TheWebLog();

// The file named by item 5 of list 401, in the folder of the open structure.
std::string WebLogPath();
// Opens the log when 'wlog' is on; 0 when it is open (or logging is off), else the
// error of the open.
OSErr OpenWebLog();
// Writes the buffer when forced or when it holds more than 2,047 bytes; the error of
// the write (the bytes stay buffered when it fails).
OSErr FlushWebLog(bool force);
void CloseWebLog();
bool IsWebLogOpen();

// Appends the entry's line to the buffer (nothing when the log is closed or the entry
// is not active), after a flush without force:
//   client ident user [dd/Mon/yyyy:hh:mm:ss +hhmm] "request line" status bytes\n
// The zone is the run's offset from UTC, read once, with its minutes (a half-hour zone
// is +0530, not +0500).
void WriteLogLine(const WebLogEntry& entry);
// "+hhmm" or "-hhmm" of an offset in seconds east of UTC.
std::string FormatLogZone(int32_t offsetSeconds);
// The escaped form of a logged field.
std::string EscapeLogField(const uint8_t* bytes, int32_t length);
