/*
 * Classifies a path by comparing its end with a fixed table, giving flags that steer the dispatch
 * and, when asked, a content type. The string form only forwards to the byte form, which walks the
 * table from the top and stops at the first match.
 */
#include "net/web/WebFileKinds.h"

#include <cctype>
#include <cstring>
#include <iterator>

namespace {

// One row of the table; the strings are literals, so a row owns nothing.
struct Kind {
    const char* extension;
    const char* type;
    // A sum of WebFileFlags: 0xd0 is 0x80 + 0x40 + 0x10, an include page that passes the tag
    // processor and is sent with its own type.
    int32_t flags;
};

// In this order: the first match answers. ".hqx" to ".tar" are there twice, the
// second never reached, as the table has always been.
const Kind kKinds[] = {
    { ".****", "application/octet-stream", 0 },
    { ".****", "", 0 },
    { ".htm", "text/html", 0x10 },
    { ".html", "text/html", 0x10 },
    { ".shtml", "text/html", 0x90 },
    { ".shtm", "text/html", 0x90 },
    { ".xml", "text/xml", 0xd0 },
    { ".dtd", "text/xml", 0xd0 },
    { ".xsl", "application/xml", 0xd0 },
    { ".wml", "text/vnd.wap.wml", 0xd0 },
    { ".css", "text/css", 0 },
    { ".js", "application/x-javascript", 0 },
    { ".asp", "text/html", 0 },
    { ".exe", "", 0x100 },
    { ".dll", "", 0x200 },
    { ".pl", "", 0x400 },
    { ".cgi", "", 0x400 },
    { ".acgi", "", 0x400 },
    { ".php", "", 0x800 },
    { ".php3", "", 0x800 },
    { ".gif", "image/gif", 0x20 },
    { ".jpg", "image/jpeg", 0x20 },
    { ".jpeg", "image/jpeg", 0x20 },
    { ".jpe", "image/jpeg", 0x20 },
    { ".jfif", "image/jpeg", 0 },
    { ".pic", "image/pict", 0 },
    { ".pict", "image/pict", 0 },
    { ".tif", "image/tiff", 0 },
    { ".tiff", "image/tiff", 0 },
    { ".wbmp", "image/vnd.wap.wbmp", 0 },
    { ".pdf", "application/pdf", 0 },
    { ".rtf", "application/rtf", 0 },
    { ".ps", "application/postscript", 0 },
    { ".eps", "application/postscript", 0 },
    { ".txt", "text/plain", 0 },
    { ".text", "text/plain", 0 },
    { ".hqx", "application/mac-binhex40", 0 },
    { ".sit", "application/x-stuffit", 0 },
    { ".bin", "application/x-stuffit", 0 },
    { ".z", "application/x-zip", 0 },
    { ".zip", "application/x-zip", 0 },
    { ".gz", "application/x-gzip", 0 },
    { ".tar", "application/x-tar", 0 },
    { ".hqx", "application/mac-binhex40", 0 },
    { ".sit", "application/x-stuffit", 0 },
    { ".bin", "application/x-stuffit", 0 },
    { ".z", "application/x-zip", 0 },
    { ".zip", "application/x-zip", 0 },
    { ".gz", "application/x-gzip", 0 },
    { ".tar", "application/x-tar", 0 },
    { ".mpeg", "video/mpeg", 0 },
    { ".mpg", "video/mpeg", 0 },
    { ".mov", "video/quicktime", 0 },
    { ".moov", "video/quicktime", 0 },
    { ".wmlc", "application/vnd.wap.wmlc", 0 },
    { ".wmlsc", "application/vnd.wap.wmlscriptc", 0 },
    { ".xls", "application/vnd.ms-excel", 0 },
    { ".doc", "application/msword", 0 },
    { ".ppt", "application/ms-powerpoint", 0 },
    { ".pps", "application/ms-powerpoint", 0 },
    { ".swf", "application/x-shockwave-flash", 0 },
};
// Fails the build when a row is added or lost without this count being changed too.
static_assert(std::size(kKinds) == 61);

bool EndsWith(const uint8_t* path, int32_t length, const char* end)
{
    const int32_t n = int32_t(std::strlen(end));
    // An empty ending matches nothing. Without this, rows with an empty type would match every
    // path.
    if (n == 0 || n > length)
        return false;
    // Both sides are compared as unsigned bytes, because tolower is undefined for negative values
    // other than EOF.
    for (int32_t i = 0; i < n; ++i)
        if (std::tolower(path[length - n + i]) != std::tolower(uint8_t(end[i])))
            return false;
    return true;
}

} // namespace

int32_t WebFileKind(const uint8_t* path, int32_t length, std::string* type)
{
    // Cleared first, so a caller's old text does not survive a path without a match.
    if (type)
        type->clear();
    if (path == nullptr || length <= 0)
        return 0;
    // The type is tested as well as the extension, so a bare "image/gif" finds its row just as
    // "a.gif" does.
    for (const Kind& k : kKinds)
        if (EndsWith(path, length, k.extension) || EndsWith(path, length, k.type)) {
            if (type)
                *type = k.type;
            // A flag value of 0 is also what a path without a match returns; only the type can
            // tell the two apart.
            return k.flags;
        }
    return 0;
}

int32_t WebFileKind(const std::string& path, std::string* type)
{
    return WebFileKind(reinterpret_cast<const uint8_t*>(path.data()), int32_t(path.size()), type);
}
