// The page reader and the static files of the web folder. A page the server must read
// (a page with tags, an included page, a text a method left) goes through
// ProcessPageText: read through the page cache, converted from the web character set,
// its tags expanded, and, inside a web context, its links rewritten to lead back
// through the server with the context's marker. Any other file goes out as it is
// through SendWebFile: its content type, its date, the answer 304 when the browser's
// copy is current, in pieces of 8,192 bytes, the small pages and pictures through the
// page cache.
#pragma once

#include "support/text/TextBuffer.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// Files up to this size are read whole (and cached, when of a cacheable kind); larger
// ones are streamed.
inline constexpr int32_t kWebWholeFileLimit = 32000;
// A cached file is compared with the disk again once this long has passed.
inline constexpr uint32_t kWebCacheCheckSeconds = 60;
inline constexpr int32_t kWebStreamPiece = 8192;

// Appends the page (the file at `path` of the web folder, or `text` when given) to
// the buffer. 0, -108, or the error of the file's resolution.
int32_t ProcessPageText(TextBuffer* buffer, Handle path, bool fullPage, Handle text);
int32_t SendWebFile(Handle path, TextBuffer* buffer);
// SendWebFile of the path's characters after the position, with the process's output.
int32_t SendWebFileAt(Handle path, int32_t position);

// The links of a page served inside a context: `folder` is the page's folder in the
// web folder (normal form, "" at its top), `marker` the context's marker text.
std::string RewritePageLinks(const std::string& page, const std::string& folder, const std::string& marker,
                             bool relativeLinks);
