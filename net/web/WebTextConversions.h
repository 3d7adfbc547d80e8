// The web server's conversions between bytes on the wire in the web character set,
// the system's 8-bit text (Pascal strings and text handles) and language values, the
// handle and string utilities the web code shares, and the WBMP form of pictures for
// small devices. Every result handle is new and the caller's; null means memory ran
// out, which callers take as an empty text.
#pragma once

#include "framework/text/Pascal.h" // CopyHandleToPString
#include "support/text/TextBuffer.h"
#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct LanguageValue;

// Byte for byte: character set 0 through the 'ISO ' 1 table, 1 to 3 unchanged, any
// other through the from-web table of the settings.
Handle ConvertFromWeb(Handle source);
// "+" becomes a blank, "%" and two hexadecimal digits the byte they give; a "%" not
// followed by two hexadecimal digits is copied unchanged.
Handle DecodeURLText(Handle source);
Handle DecodeFromWeb(Handle source);

Handle EncodeHTML(const void* bytes, int32_t length);
Handle EncodeHTMLHandle(Handle source);
Handle UrlEncodeHandle(Handle source);
OSErr AppendHTMLEscapedCString(TextBuffer* buffer, const char* text);
// The string, then CR LF when the string went in.
OSErr TextBufferAppendLine(TextBuffer* buffer, const char* text);

// In a compiled database "0x" and hexadecimal pairs give the bytes of the pairs;
// any other name is copied (at most 31 characters).
void DecodeHexName(ConstStringPtr name, StringPtr out);

// A value as text: reals, booleans, integers and longs through the number format when
// one is given; dates and times in the display kind of the format (its first character
// when below 32, else the format read as a number; 1 without a format); texts and
// BLOBs their bytes; strings their characters; anything else empty.
Handle ValueToTextHandle(const LanguageValue& value, bool formatGiven, ConstStringPtr format);
// An array's element (made current first) as text; other kinds give an empty handle.
Handle ArrayElementToText(LanguageValue& variable, int32_t element, bool formatGiven, ConstStringPtr format);
// The element handle and count of an array; false for other kinds.
bool ArrayInfo(const LanguageValue& variable, Handle* data, int32_t* count);
// The text (its first 80 bytes) converted by the value's kind; BLOBs take the whole
// handle; any other kind becomes a text of the handle's bytes (at most 32,767).
void AssignValueFromText(Handle text, LanguageValue& value);

// 0-based position of the string in the handle without regard to case; -1 when absent.
int32_t FindText(const char* text, Handle h);
// The same over bytes held as a string, from `from`; npos when absent.
size_t FindTextIn(const std::string& bytes, const char* text, size_t from = 0);
// Whether the text stands at `at`, letters compared without regard to case.
bool TextAt(const std::string& bytes, const char* text, size_t at = 0);
// The bytes of a handle (none for null), and a new handle of bytes (null when memory
// runs out).
std::string HandleBytes(Handle h);
Handle HandleOfBytes(const std::string& bytes);
// 0-based position of the byte from start (the second bytes of two-byte characters
// skipped); -1 when absent.
int32_t FindCharInHandle(uint8_t byte, Handle h, int32_t start);
Handle CopyHandleRange(Handle h, int32_t first, int32_t last);
void CopyHandleRangeToPString(Handle h, int32_t first, int32_t last, StringPtr out);
void CopyPStringRange(ConstStringPtr text, int32_t first, int32_t last, StringPtr out);
Handle NewHandleFromCString(const char* text);
Handle NewHandleFromPString(ConstStringPtr text);
// Disposes the handle the variable held and stores the new one; answers it.
Handle ReplaceHandle(Handle& variable, Handle replacement);
// The text between the "/" at the position (the first "/" after offset 1 when the
// position is -1 or 0) and the next "/" or the end; the position moves to that "/".
Handle NextPathSegment(Handle h, int32_t& position);
// The bytes after the position; the position becomes the length.
Handle RestOfText(Handle h, int32_t& position);
OSErr CloseFontTag(TextBuffer* buffer, int32_t code);
// 16 bytes of the tag from the offset, escaped, " : ", then item 14 of list 872 with
// its placeholder replaced by "--&gt;".
OSErr AppendTagError(Handle tag, int32_t offset, TextBuffer* buffer);

// WBMP type 0 of the picture drawn into a 32-bit offscreen the size of its frame
// (1 x 1 without a picture), at most 255 x 255: a bit is 1 where the pixel is not
// black. Null when the offscreen or the output cannot be had.
Handle EncodeWBMP(Handle picture);
// The WBMP multi-byte integer: 7 bits a byte, most significant group first, the high
// bit set on every byte but the last.
int32_t WriteWbmpInteger(uint32_t value, uint8_t* out);
