/*
 * Keeps the text that ties a structure to its data file, and holds the small XML reader and editor
 * for preference text. PathParts splits a path, FindElement finds one name within a range, and
 * XmlTextAt and XmlWithTextAt narrow that range part by part, with Unescape and Escape converting
 * the text at the edges. The structure's link goes through the current resource file, the data
 * file's through VPrefsXMLData. ReadDataFileLink copies an older link across and sets
 * oldLinkMoved; RemoveOldDataFileLink deletes the original and must not run before the copy is on
 * disk.
 */
#include "engine/database/DataFileLink.h"

#include "engine/database/DatabasePreferences.h"

#include "engine/database/DataFile.h"
#include "engine/database/DataFileInternal.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

using namespace datafile;

namespace {

constexpr ResType kLinkType = 0x57454444; // 'WEDD'
constexpr int16_t kStructureLinkId = -1;
constexpr int16_t kOldDataLinkId = 0;

// Empty parts are dropped: "/a//b/" gives a and b, while "/" and an empty path give no parts.
std::vector<std::string> PathParts(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

// The first element `name` within [from, to): where its content starts and ends.
bool FindElement(const std::string& doc, size_t from, size_t to, const std::string& name, size_t* contentStart,
                 size_t* contentEnd, size_t* elementEnd)
{
    // The tag is searched for without its closing bracket, so an opening tag with attributes after
    // a space matches too.
    const std::string open = "<" + name;
    for (size_t at = doc.find(open, from); at != std::string::npos && at < to; at = doc.find(open, at + 1)) {
        size_t after = at + open.size();
        // Passes over a longer name that merely begins with this one: a search for WEDD does not
        // stop at WEDD2.
        if (after >= doc.size() || (doc[after] != '>' && doc[after] != '/' && doc[after] != ' '))
            continue;
        size_t close = doc.find('>', after);
        if (close == std::string::npos || close >= to)
            return false;
        // An empty element reports all three positions as the place just after its tag. With a
        // separate closing tag elementEnd lies beyond contentStart, and XmlWithTextAt tells the
        // two forms apart by that.
        if (doc[close - 1] == '/') { // <name/>
            *contentStart = *contentEnd = close + 1;
            *elementEnd = close + 1;
            return true;
        }
        const std::string end = "</" + name + ">";
        size_t e = doc.find(end, close + 1);
        if (e == std::string::npos || e + end.size() > to)
            return false;
        *contentStart = close + 1;
        *contentEnd = e;
        *elementEnd = e + end.size();
        return true;
    }
    return false;
}

// Mac Roman text as XML character data: markup escaped, bytes above 127 as references.
std::string Escape(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Mac Roman 0x8E (e acute) becomes &#xE9; and the output is therefore plain ASCII,
            // valid under the UTF-8 declaration XmlWithTextAt writes.
            if (c >= 0x80) {
                char ref[16];
                std::snprintf(ref, sizeof ref, "&#x%X;", unsigned(kMacRomanHighToUnicode[c - 0x80]));
                out += ref;
            } else if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
                // Control characters other than tab, line feed and carriage return are dropped,
                // since XML 1.0 does not allow them.
                out.push_back(char(c));
            }
        }
    }
    return out;
}

// Character data back to Mac Roman (a character Mac Roman lacks becomes '?').
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        size_t semi = text.find(';', i);
        // An ampersand with no semicolon anywhere after it is kept as ordinary text.
        if (semi == std::string::npos) {
            out.push_back(text[i]);
            continue;
        }
        std::string entity = text.substr(i + 1, semi - i - 1);
        // Leaves i on the semicolon, which the loop's own step then passes. A named entity not
        // listed below adds nothing to the result.
        i = semi;
        if (entity == "amp") out.push_back('&');
        else if (entity == "lt") out.push_back('<');
        else if (entity == "gt") out.push_back('>');
        else if (entity == "quot") out.push_back('"');
        else if (entity == "apos") out.push_back('\'');
        else if (!entity.empty() && entity[0] == '#') {
            unsigned long code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                                     ? std::strtoul(entity.c_str() + 2, nullptr, 16)
                                     : std::strtoul(entity.c_str() + 1, nullptr, 10);
            char mac = '?';
            if (code < 0x80) {
                mac = char(code);
            } else {
                // The table maps Mac Roman to Unicode, so the way back is a search: code 0xE9 is
                // found at k = 14, giving 0x80 + 14 = 0x8E.
                for (int k = 0; k < 128; ++k)
                    if (kMacRomanHighToUnicode[k] == code)
                        mac = char(0x80 + k);
            }
            out.push_back(mac);
        }
    }
    return out;
}

std::string PascalText(Handle h)
{
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 1)
        return std::string();
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    // The length byte is limited to the bytes present: a 4-byte handle whose first byte says 10
    // gives 3 characters.
    size_t n = std::min<size_t>(p[0], size_t(TbHandleGetSize(h) - 1));
    return std::string(reinterpret_cast<const char*>(p + 1), n);
}

} // namespace

// On failure *text stays as it was. A path without parts succeeds with an empty text.
bool XmlTextAt(const std::string& doc, const std::string& path, std::string* text)
{
    size_t from = 0, to = doc.size(), start = 0, end = 0, elementEnd = 0;
    for (const std::string& name : PathParts(path)) {
        if (!FindElement(doc, from, to, name, &start, &end, &elementEnd))
            return false;
        // The next name is looked for inside the element just found, so an equal name elsewhere in
        // the document does not match.
        from = start;
        to = end;
    }
    *text = Unescape(doc.substr(start, end - start));
    return true;
}

std::string XmlWithTextAt(const std::string& document, const std::string& path, const std::string& text)
{
    std::vector<std::string> parts = PathParts(path);
    std::string doc = document;
    if (parts.empty())
        return doc;
    size_t start = 0, end = 0, elementEnd = 0;
    size_t from = 0, to = doc.size();
    size_t found = 0;
    // Afterwards found is the number of leading parts that exist, and from and to bound the
    // content of the deepest one, or the whole document when there is none.
    for (; found < parts.size(); ++found) {
        if (!FindElement(doc, from, to, parts[found], &start, &end, &elementEnd))
            break;
        from = start;
        to = end;
    }
    if (found == parts.size()) {
        // An element written <name/> gets its content between an opening and a closing tag.
        if (start == elementEnd) {
            // start is just past the tag's last character, so searching back from start - 1
            // reaches the bracket that opens this same tag.
            size_t tag = doc.rfind('<', start - 1);
            doc.replace(tag, elementEnd - tag, "<" + parts.back() + ">" + Escape(text) + "</" + parts.back() + ">");
            return doc;
        }
        doc.replace(start, end - start, Escape(text));
        return doc;
    }
    std::string inner = Escape(text);
    // Wraps from the innermost missing part outwards. For /a/b/c with just a present, found is 1:
    // the text is wrapped in c, then in b, and a is left alone.
    for (size_t k = parts.size(); k-- > found;)
        inner = "<" + parts[k] + ">" + inner + "</" + parts[k] + ">";
    if (found == 0) {
        // An XML document has one root element. The text is kept when it is a declaration with no
        // element after it; otherwise a fresh declaration replaces it before the new root is
        // added.
        if (doc.find("<?xml") == std::string::npos || doc.find('<', doc.find("?>")) != std::string::npos)
            doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        return doc + inner + "\n";
    }
    // to is the end of the parent's content, so the new branch becomes its last child and the
    // siblings before it keep their places.
    doc.insert(to, inner);
    return doc;
}

std::string ReadDataFilePreference(const std::string& node)
{
    VPrefsXMLData prefs;
    std::string text;
    return prefs.GetText(node, &text) ? text : std::string();
}

int16_t WriteDataFilePreference(const std::string& node, const std::string& text)
{
    VPrefsXMLData prefs;
    if (prefs.SetText(node, text))
        return noErr;
    // A failure that recorded no error must still differ from 0, which callers read as success.
    return prefs.LastError() != noErr ? prefs.LastError() : int16_t(-1);
}

std::string ReadStructureLink() { return PascalText(PseudoGetResource(kLinkType, kStructureLinkId, true)); }

bool WriteStructureLink(const std::string& link)
{
    if (!PseudoIsResFileWritable(PseudoCurResFile()))
        return false;
    // One length byte, then the text. The byte can count to 255, so a link of 300 characters is
    // stored as its first 255.
    std::vector<uint8_t> bytes(1, uint8_t(std::min<size_t>(link.size(), 255)));
    bytes.insert(bytes.end(), link.begin(), link.begin() + bytes[0]);
    return PseudoWriteResource(bytes.data(), int32_t(bytes.size()), kLinkType, kStructureLinkId, 0) == noErr;
}

std::string ReadDataFileLink()
{
    std::string link = ReadDataFilePreference(kDataLinkNode);
    if (!link.empty() || !DataFileIsOpen())
        return link;
    // An older file's link in its own resource file, moved into the preferences.
    OpenDataFile7& f = TheDataFile();
    // A data file that cannot be written still yields its old link; it is opened for reading and
    // nothing is moved.
    const bool writable = !f.segments.empty() && !f.segments[0].readOnlyOrMissing;
    const int16_t current = TbResFileGetCurrent();
    int16_t ref = OpenDataResourceFile(f.mainPath, writable ? kTbResPermReadWrite : kTbResPermRead, false);
    if (ref < 0)
        return link;
    TbResFileSetCurrent(ref);
    Handle old = TbResourceGetFromCurrentFile(kLinkType, kOldDataLinkId);
    // PascalText copies the characters out, so the link outlives the closing of the resource file
    // that owns the handle.
    link = PascalText(old);
    // It leaves the resource file only once the flush wrote the preferences.
    if (!link.empty() && writable && WriteDataFileLink(link) == noErr && old != nullptr)
        f.oldLinkMoved = true;
    TbResFileClose(ref);
    // The resource chain is searched from the current file, so the caller's file is made current
    // again; otherwise a later ReadStructureLink would start from the wrong place.
    TbResFileSetCurrent(current);
    return link;
}

void RemoveOldDataFileLink(const std::string& dataFilePath)
{
    const int16_t current = TbResFileGetCurrent();
    int16_t ref = OpenDataResourceFile(dataFilePath, kTbResPermReadWrite, false);
    // Having no resource file to open is not an error here: there is then no old link to remove.
    if (ref < 0)
        return;
    TbResFileSetCurrent(ref);
    if (Handle old = TbResourceGetFromCurrentFile(kLinkType, kOldDataLinkId); old != nullptr) {
        TbResourceRemove(old);
        // Removal changes the resource map in memory; the update writes it to the file.
        TbResFileUpdate(ref);
    }
    TbResFileClose(ref);
    TbResFileSetCurrent(current);
}

int16_t WriteDataFileLink(const std::string& link) { return WriteDataFilePreference(kDataLinkNode, link); }

// The time has a resolution of one second, so the random tag is what separates two links made for
// the same name within it.
std::string MakeStructureLink(const std::string& structureName)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::random_device device;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08X", unsigned(device()));
    std::string link = structureName + " " + when + " " + tag;
    // Space, time, space and tag take 1 + 19 + 1 + 8 = 29 characters, so a name over 226 is cut.
    // The cut is at the front, which keeps the time and the tag whole and fits the link into a
    // Pascal string.
    if (link.size() > 255)
        link = link.substr(link.size() - 255);
    return link;
}
