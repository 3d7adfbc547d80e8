/*
 * Keeps the recently opened databases in two places, an XML document and an older binary list in
 * the shared resource file. AddToRecentDatabases drives an update: it puts the path in the older
 * list, lets MigrateRecentDatabases build the document from that list if there is none, then puts
 * the path in the document. A document is a heap object that NewDocument makes and
 * FreeRecentDatabasesFile ends; changes to it stay in memory until Save. InstallRecentDatabases
 * offers the same steps through gDatabaseServices.
 */
#include "app/RecentDatabases.h"

#include "host/Folders.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr ResType kOlderListType = "TXT#"_os;
constexpr int16_t kOlderListId = 128;
constexpr size_t kOlderPathMax = 1023;
constexpr int16_t kFileNamesList = 2;

XmlComplexNode Node(const RecentDatabase& item)
{
    return { { "DatabaseName", item.path }, { "Favoris", std::to_string(item.mark) } };
}

// Reads the leading decimal number and ignores what follows, so "12abc" gives 12. Text without a
// number, or a value outside 32 bits, gives 0.
int32_t ParseMark(const std::string& text)
{
    // Fifteen characters cannot overflow a long long, so the range test below sees the value as
    // parsed.
    const std::string head = text.substr(0, 15);
    char* end = nullptr;
    const long long v = std::strtoll(head.c_str(), &end, 10);
    if (end == head.c_str() || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return int32_t(v);
}

// True for whatever stat can reach, a folder included. Every stat failure reads as absent, not
// only a missing file.
bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// UTF-8 to Mac Roman; false when a character has no Mac Roman form.
bool ToMacRoman(const std::string& text, std::string& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        uint32_t c = p[i];
        size_t len = 1;
        if (c >= 0x80) {
            // The lead byte gives the sequence length: 0xC3 has the form 110xxxxx, so 2. A stray
            // continuation byte gives 0 and the conversion fails.
            len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            if (len == 0 || i + len > text.size())
                return false;
            // Keeps the lead byte's 5, 4 or 3 payload bits for lengths 2, 3 and 4. For C3 A9 that
            // is 3, and 3 << 6 | 0x29 gives 0xE9.
            c &= 0x3F >> (len - 1);
            for (size_t k = 1; k < len; ++k)
                c = c << 6 | (p[i + k] & 0x3F);
        }
        if (c < 0x80) {
            out += char(c);
        } else {
            const char16_t* table = kMacRomanHighToUnicode;
            // The cast drops the bits above 16, so a larger code point could match by chance; the
            // test on c below rejects it.
            const char16_t* hit = std::find(table, table + 128, char16_t(c));
            if (c > 0xFFFF || hit == table + 128)
                return false;
            // The table starts at byte 0x80, so 0xE9, found at index 14, becomes 0x8E.
            out += char(0x80 + (hit - table));
        }
        i += len;
    }
    return true;
}

std::string ListItem(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    TbStringListGetItem(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void WriteOlderList(const std::vector<std::string>& macPaths)
{
    // The count goes first, high byte before low: 3 paths give 00 03.
    std::vector<uint8_t> data { uint8_t(macPaths.size() >> 8), uint8_t(macPaths.size()) };
    for (const std::string& p : macPaths) {
        data.insert(data.end(), p.begin(), p.end());
        data.push_back(0);
    }
    WriteResourceData(kOlderListType, kOlderListId, data.data(), int32_t(data.size()), false);
}

// The older list's paths in Mac Roman, as stored; false when there is no list.
bool ReadOlderListBytes(std::vector<std::string>& paths)
{
    paths.clear();
    Handle h = nullptr;
    if (GetResourceCopy(kOlderListType, kOlderListId, &h, false) != noErr || h == nullptr)
        return false;
    const int32_t size = TbHandleGetSize(h);
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    // Data too short for a count still answers true with no paths, so the list counts as present
    // but empty.
    if (size >= 2) {
        const size_t count = size_t(p[0] << 8 | p[1]);
        size_t at = 2;
        // Both the stored count and the real size bound the loop. A count of 5 over data with two
        // complete paths yields two, and an unterminated tail is dropped.
        while (paths.size() < count && at < size_t(size)) {
            const void* zero = std::memchr(p + at, 0, size_t(size) - at);
            if (zero == nullptr)
                break;
            const size_t end = size_t(static_cast<const uint8_t*>(zero) - p);
            paths.emplace_back(reinterpret_cast<const char*>(p + at), end - at);
            at = end + 1;
        }
    }
    TbHandleDispose(h);
    return true;
}

} // namespace

// A list that cannot be fetched and an empty one look the same to the caller. An unreadable mark
// becomes 0.
std::vector<RecentDatabase> VXml7QPrefsFile::ReadList() const
{
    std::vector<XmlComplexNode> nodes;
    std::vector<RecentDatabase> items;
    if (!TheXmlServices().GetComplexNodeList(fDocument.doc, kRecentListPath, "Database", nodes))
        return items;
    for (const XmlComplexNode& n : nodes)
        items.push_back(RecentDatabase { XmlField(n, "DatabaseName"), ParseMark(XmlField(n, "Favoris")) });
    return items;
}

void VXml7QPrefsFile::WriteList(const std::vector<RecentDatabase>& items)
{
    std::vector<XmlComplexNode> nodes;
    for (const RecentDatabase& item : items)
        nodes.push_back(Node(item));
    TheXmlServices().SetComplexNodeList(fDocument.doc, kRecentListPath, "Database", nodes);
}

// Paths are compared byte for byte, so two spellings of one file make two entries;
// AddToRecentDatabases normalises the path before it gets here.
void VXml7QPrefsFile::AddRecentItem(const std::string& path, int32_t mark)
{
    std::vector<RecentDatabase> items = ReadList();
    auto same = std::find_if(items.begin(), items.end(), [&](const RecentDatabase& r) { return r.path == path; });
    if (same != items.end()) {
        // Already at the head: the list is not rewritten.
        if (same == items.begin())
            return;
        // Copied first, because the erase invalidates the iterator.
        const RecentDatabase moved = *same;
        items.erase(same);
        items.insert(items.begin(), moved);
    } else {
        items.insert(items.begin(), RecentDatabase { path, mark });
        // The insert added one entry, so one is removed: 50 entries become 51 and the one at index
        // 50 goes.
        if (items.size() > kRecentLimit)
            items.erase(items.begin() + kRecentLimit);
    }
    WriteList(items);
}

std::string RecentDatabasesFile()
{
    std::string name = ListItem(kFileNamesList, 3);
    if (name.empty())
        name = "OpenDatabases.RSR";
    // Only the last extension is replaced, so OpenDatabases.RSR becomes OpenDatabases.XML; a name
    // without a dot just gains .XML.
    const size_t dot = name.rfind('.');
    name = (dot == std::string::npos ? name : name.substr(0, dot)) + ".XML";
    std::string folder = HostSettingsFolder();
    if (folder.empty())
        folder = HostProgramFolder();
    return folder + "/" + TbMacRomanToUtf8(name.data(), name.size());
}

namespace {

// Sets up the description in memory without touching the disk. The caller owns the result and ends
// it with FreeRecentDatabasesFile.
RecentDatabasesDocument* NewDocument()
{
    auto* d = new RecentDatabasesDocument;
    d->doc.path = RecentDatabasesFile();
    d->doc.namespaceUri = kRecentNamespace;
    d->doc.rootName = "OpenDatabasePreferences";
    return d;
}

} // namespace

RecentDatabasesDocument* OpenRecentDatabasesFile()
{
    RecentDatabasesDocument* d = NewDocument();
    if (!TheXmlServices().Load(d->doc)) {
        FreeRecentDatabasesFile(d);
        return nullptr;
    }
    return d;
}

void FreeRecentDatabasesFile(RecentDatabasesDocument* document)
{
    if (document == nullptr)
        return;
    TheXmlServices().Close(document->doc);
    delete document;
}

void AddRecentDatabase(const std::string& path)
{
    // No document yet: this open starts it. One that is there but does not read is
    // left as it is, never replaced by a list of one.
    RecentDatabasesDocument* d = nullptr;
    if (Exists(RecentDatabasesFile()))
        d = OpenRecentDatabasesFile();
    else
        d = NewDocument();
    if (d == nullptr)
        return;
    VXml7QPrefsFile(*d).AddRecentItem(path, 0);
    TheXmlServices().Save(d->doc);
    FreeRecentDatabasesFile(d);
}

std::vector<std::string> ReadOlderRecentList()
{
    std::vector<std::string> mac, paths;
    ReadOlderListBytes(mac);
    for (const std::string& m : mac)
        paths.push_back(TbMacRomanToUtf8(m.data(), m.size()));
    return paths;
}

void AddToOlderRecentList(const std::string& path)
{
    std::string mac;
    // Tested before the resource file is opened, so this return has nothing to close; every return
    // after a successful open must close it.
    if (!ToMacRoman(path, mac) || mac.empty() || mac.size() > kOlderPathMax)
        return;
    if (!OpenSharedResourceFile())
        return;
    std::vector<std::string> paths;
    if (ReadOlderListBytes(paths)) {
        auto at = std::find(paths.begin(), paths.end(), mac);
        // In an empty list begin equals end, so the second test keeps "not found" from passing as
        // "already first".
        if (at == paths.begin() && at != paths.end()) {
            CloseSharedResourceFile();
            return;
        }
        if (at != paths.end())
            paths.erase(at);
        paths.insert(paths.begin(), mac);
        if (paths.size() > kRecentLimit)
            paths.resize(kRecentLimit);
    } else {
        paths = { mac };
    }
    WriteOlderList(paths);
    CloseSharedResourceFile();
}

void AddToRecentDatabases(const std::string& path)
{
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec || full.empty())
        return;
    AddToOlderRecentList(full);
    // The first document takes the older list along, this database at its head.
    MigrateRecentDatabases();
    // Still needed after a migration: a path Mac Roman cannot spell never entered the older list,
    // so this call alone records it.
    AddRecentDatabase(full);
}

void MigrateRecentDatabases()
{
    RecentDatabasesDocument* d = NewDocument();
    // Existence alone decides, so a document that does not parse is not overwritten from the older
    // list.
    if (Exists(d->doc.path)) {
        FreeRecentDatabasesFile(d);
        return;
    }
    const std::vector<std::string> paths = ReadOlderRecentList();
    // With nothing to carry over no document is saved, and AddRecentDatabase starts one later.
    if (!paths.empty()) {
        std::vector<RecentDatabase> items;
        for (const std::string& p : paths)
            items.push_back(RecentDatabase { p, 0 });
        VXml7QPrefsFile(*d).WriteList(items);
        TheXmlServices().Save(d->doc);
    }
    FreeRecentDatabasesFile(d);
}

// The wrappers accept a null document, as OpenRecentDatabasesFile may return: reading gives an
// empty list and the others do nothing. Adding and writing change memory only, so the caller must
// also call SaveRecentDatabasesFile.
void InstallRecentDatabases()
{
    gDatabaseServices.OpenRecentDatabasesFile = OpenRecentDatabasesFile;
    gDatabaseServices.MigrateRecentDatabases = MigrateRecentDatabases;
    gDatabaseServices.ReadRecentItems = [](RecentDatabasesDocument* d) {
        return d != nullptr ? VXml7QPrefsFile(*d).ReadList() : std::vector<RecentDatabase>();
    };
    gDatabaseServices.AddRecentItem = [](RecentDatabasesDocument* d, const RecentDatabase& item) {
        if (d != nullptr)
            VXml7QPrefsFile(*d).AddRecentItem(item.path, item.mark);
    };
    gDatabaseServices.WriteRecentItems = [](RecentDatabasesDocument* d, const std::vector<RecentDatabase>& items) {
        if (d != nullptr)
            VXml7QPrefsFile(*d).WriteList(items);
    };
    gDatabaseServices.SaveRecentDatabasesFile = [](RecentDatabasesDocument* d) {
        if (d != nullptr)
            TheXmlServices().Save(d->doc);
    };
    gDatabaseServices.FreeRecentDatabasesFile = FreeRecentDatabasesFile;
}
