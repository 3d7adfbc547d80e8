// The head of an HTTP response: the status line, the standard lines (server, date,
// the Basic challenge of a 401), the length and type of a body the caller counts, the
// caller's own fields and the empty line, written into a text buffer. Every head the
// web server and the SOAP server send is written here.
//
// Versions are coded major x 256 + minor x 16: 144 HTTP/0.9, 256 HTTP/1.0, 272
// HTTP/1.1; any other code is written as HTTP/1.1.
//
// A field whose name or value holds a CR or LF is never written: a response head
// cannot be split by a value that came from outside.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class VArrayString;
struct TextBuffer;
struct WebLogEntry;

inline constexpr int16_t kHttpVersion09 = 0x090;
inline constexpr int16_t kHttpVersion10 = 0x100;
inline constexpr int16_t kHttpVersion11 = 0x110;
inline constexpr const char* kWebServerName = "7Q_Netlumen_D/2004";

// The standard reason of a status ("Arg." for one without).
const char* DefaultHttpReason(int32_t status);

// "7Q_Netlumen_D/2004" when bare, else "Server: 7Q_Netlumen_D/2004" (C string, 64 bytes).
void GetServerName(char* out, bool bare);

// The log entry, when given, receives the status.
void WriteStatusLine(TextBuffer* buffer, int16_t version, int32_t status, const char* reason, WebLogEntry* log);
// The log entry, when given, receives the body length.
void WriteHeadLines(TextBuffer* buffer, int32_t status, int32_t bodyLength, const VArrayString* names,
                    const VArrayString* values, WebLogEntry* log);
void WriteResponseHead(TextBuffer* buffer, int16_t version, int32_t status, const char* reason, int32_t bodyLength,
                       const VArrayString* names, const VArrayString* values, WebLogEntry* log = nullptr);

// Header fields are two arrays of ANSI texts of equal length (names, values).
// The first field of that name (1-based), 0 when none: found by the array's search,
// and taken only when its letters equal the name but for case.
int32_t FindHeaderField(const VArrayString* names, const char* name);
// Equal texts, letters compared without regard to case.
bool HeaderTextEquals(const std::string& a, const char* b);
// The ANSI bytes of an element (empty for a null one).
std::string HeaderText(const VArrayString* array, int32_t index);

// True when the bytes hold a CR or LF.
bool HasLineEnd(const void* bytes, int32_t length);
