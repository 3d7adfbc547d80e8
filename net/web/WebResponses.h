// The response writers of the web server's handlers: the writer of the process's
// response text (converted to the web character set, through a plug-in's output
// filter when one serves a context's answer), texts and page files with their content
// types and the choice between keep-alive and close, pictures (GIF, JPEG, or a PICT
// converted to JPEG, else to GIF), the picture URLs under "7Qimg", and the error pages.
//
// Every writer works on the current connection process (net/web/VWebContext.h): its
// context's response header, its response text (the process's output buffer, into
// which WriteHead writes the head and to which bodies are appended) and its
// response-sent flag. Results are web result codes (0 success, -108 memory, -109 a
// missing argument, or the last network error).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct WebProcess;

inline constexpr uint32_t kWebPictureGif = 0x47494620;  // 'GIF '
inline constexpr uint32_t kWebPictureJpeg = 0x4A504547; // 'JPEG'
inline constexpr uint32_t kWebPicturePict = 0x50494354; // 'PICT'

// The status an error page ('Html' 44 to 56) answers with.
int32_t WebErrorPageStatus(int16_t page);

int32_t SendResponseBuffer();
// A text answer; "text/html", "text/xml" and "text/xsl" (the whole type) pass through
// the page reader first.
int32_t SendTextWithType(Handle text, const char* type);
// The file of the web folder the URL names after the position (-1: the whole URL);
// pages through the page reader, other files as they are.
int32_t SendPageFile(Handle url, int32_t position);
// Sends the page whose path the record holds (and clears it).
int32_t SendProcessPage(WebProcess& record);
// 'Html' page, with the status of its id, and "Connection: close"; nothing once a
// response was sent. A missing page gives the status and head with an empty body.
int32_t SendErrorPage(int16_t page);
// A picture ('GIF ', 'JPEG' or 'PICT'); the caller keeps it.
int32_t SendPicture(Handle picture, bool noCache, uint32_t kind);
// A 'PICT' read from a resource file holds its header (size and frame) big-endian, as
// the file does; a picture handle holds it in host order. Turns it to host order when
// only the file's order reads as a picture, and gives the frame's width and height (0
// when neither order does).
void PictureHeaderToHost(Handle picture, int32_t* width = nullptr, int32_t* height = nullptr);
// The picture URLs: the segment after the "/" at `position` (-1: the one that follows
// "7Qimg") names the kind.
int32_t ServePictureURL(Handle url, int32_t position);

// The picture of a picture field of a record, read without making it current: a new
// handle, or null (no such table, field or record, another type, no picture).
Handle RecordFieldPicture(int16_t table, int16_t field, int32_t record);
// That picture sent; nothing (0) when there is none.
int32_t SendFieldPicture(int16_t table, int16_t field, int32_t record, bool noCache);
