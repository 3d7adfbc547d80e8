/*
 * Writes and reads the build's "info.xml" and stamps a built program with its identity. Texts,
 * markers and pictures go into the companion resource file, where every edit passes through
 * WithCompanionResource, which opens the file, changes one resource and closes it again. Version
 * texts and icon groups are handled as byte vectors in memory: LayoutOf and FindEntry locate an
 * entry, and EditVersionText replaces or adds it and corrects the enclosing lengths.
 * ApplyProgramIdentity brings the companion edits together for one program, and it also renames
 * the extensions folder. SetClientServerAddress looks for that folder under its standard name, so
 * it has to run before the rename.
 */
#include "design/builder/BuildInfo.h"

#include "app/GlobalInit.h"
#include "design/builder/BuildSettings.h"
#include "design/builder/BuildTexts.h"
#include "host/Files.h"
#include "net/xml/VXmlPrefsFile.h"
#include "net/xml/XmlText.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// Counts UTF-8 characters, not bytes: continuation bytes (10xxxxxx) are passed over and a
// character is not split. "né!" cut to 2 gives "né", which is three bytes. A shorter text comes
// back whole.
std::string CutText(const std::string& text, size_t count)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (chars == count)
            return text.substr(0, i);
        ++chars;
    }
    return text;
}

// --- info.xml -----------------------------------------------------------------------

std::string WriteBuildInfo(const std::string& folder, const InfoBuild& info)
{
    // The name is simply appended, so `folder` must end in a separator.
    const std::string path = folder + "info.xml";
    VXmlPrefsFile file(path, u"");
    if (!file.Load())
        return {};
    const BuildIdentity& c = info.client;
    // With `always` an empty value is written as well; otherwise an empty value writes nothing.
    auto text = [&](const char* key, const std::string& value, bool always) {
        if (always || !value.empty())
            WriteSettingText(file, std::string("/BuildInfo/") + key, value);
    };
    text("BuildName", info.name, true);
    text("BuildIPAdress", info.serverAddress, false);
    // A port means nothing without an address, so it is written only beside one.
    if (!info.serverAddress.empty())
        text("BuildIPPort", info.serverPort, false);
    WriteSettingBool(file, "/BuildInfo/BuildDoSplash", c.splash);
    text("BuildComment", c.comment, false);
    text("BuildCopyright", c.copyright, false);
    text("BuildLegalTRADEMARKS", c.legalTrademark, false);
    text("BuildPrivateBuild", c.privateBuild, false);
    text("BuildInfoVersion", c.version, false);
    text("BuildCompanyName", c.companyName, false);
    text("BuildFileDescription", c.fileDescription, false);
    text("BuildInternalName", c.internalName, false);
    // Written even when empty, because ReadBuildInfo puts the build name in its place when it
    // finds no link name.
    text("BuildHardLink", info.linkName, true);
    text("BuildExtentionFolder", c.extensionsFolder, true);
    WriteSettingLong(file, "/BuildInfo/BuildRangeVersMin", info.oldestVersion);
    WriteSettingLong(file, "/BuildInfo/BuildRangeVersMax", info.newestVersion);
    WriteSettingLong(file, "/BuildInfo/BuildCurrentVers", info.currentVersion);
    if (!file.Save())
        return {};
    // Comes after the save, since the type is attached to the file at `path`, which has to exist
    // by then.
    HostWriteAfpInfo(path, 0x39584D4C /* '9XML' */, 0);
    return path;
}

// Each text is emptied before it is read, so nothing of an earlier `info` remains for a missing
// key. Lengths are cut in characters by CutText.
void ReadBuildInfo(VXmlPrefs& d, InfoBuild& info)
{
    BuildIdentity& c = info.client;
    auto text = [&](const char* key, std::string& out, size_t cut) {
        out.clear();
        ReadSettingText(d, std::string("/BuildInfo/") + key, out);
        out = CutText(out, cut);
    };
    text("BuildName", info.name, 255);
    // The address and the port keep their whole text: a host name is longer than 15.
    text("BuildIPAdress", info.serverAddress, 255);
    text("BuildIPPort", info.serverPort, 255);
    // The default goes in first and stands when the read stores nothing; the version numbers below
    // work the same way.
    c.splash = true;
    ReadSettingBool(d, "/BuildInfo/BuildDoSplash", c.splash);
    text("BuildComment", c.comment, 80);
    text("BuildCopyright", c.copyright, 80);
    text("BuildLegalTRADEMARKS", c.legalTrademark, 40);
    text("BuildPrivateBuild", c.privateBuild, 40);
    text("BuildInfoVersion", c.version, 10);
    text("BuildCompanyName", c.companyName, 40);
    if (!ReadSettingText(d, "/BuildInfo/BuildHardLink", info.linkName))
        info.linkName = info.name;
    text("BuildExtentionFolder", c.extensionsFolder, 31);
    info.currentVersion = 1;
    ReadSettingLong(d, "/BuildInfo/BuildCurrentVers", info.currentVersion);
    // The range starts as the current version alone: with a current version of 7 and no stored
    // range, both ends are 7. The current version must therefore be read before this line.
    info.oldestVersion = info.newestVersion = info.currentVersion;
    ReadSettingLong(d, "/BuildInfo/BuildRangeVersMin", info.oldestVersion);
    ReadSettingLong(d, "/BuildInfo/BuildRangeVersMax", info.newestVersion);
}

// --- Companion resources ------------------------------------------------------------

namespace {

constexpr ResType kStringListType = 0x53545223; // 'STR#'
constexpr ResType kStringType = 0x53545220;     // 'STR '
constexpr ResType kNumberType = 0x37513751;     // '7Q7Q'
constexpr ResType kSplashType = 0x53435353;     // 'SCSS'
constexpr ResType kPictureType = 0x50494354;    // 'PICT'

// Sets one resource of the companion to `bytes` (made when missing), or hands the
// existing data to `edit` (which may leave it unchanged by answering false).
template <typename Edit>
int16_t WithCompanionResource(const std::string& companion, ResType type, int16_t id, Edit edit)
{
    // The current resource file is shared by the whole program, so it is remembered here and put
    // back at the end.
    const int16_t saved = TbResFileGetCurrent();
    const int16_t ref = TbResFileOpenByName(companion, kTbResPermReadWrite);
    if (ref == kTbResNoFile)
        return kBuildNoCompanion;
    TbResFileSetCurrent(ref);
    // Looks in the companion only; a resource of the same type and number in another open file
    // must not be taken for this one.
    Handle h = TbResourceGetFromCurrentFile(type, id);
    std::vector<uint8_t> bytes;
    if (h != nullptr && *h != nullptr) {
        const int32_t size = TbHandleGetSize(h);
        // `edit` works on a copy, so the resource itself is untouched when it answers false. The
        // function's result is 0 in that case too.
        bytes.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
    }
    if (edit(bytes, h != nullptr)) {
        if (h != nullptr) {
            // Resizing may move the block, so `*h` is read again only after it.
            TbHandleSetSize(h, int32_t(bytes.size()));
            if (!bytes.empty())
                std::memcpy(*h, bytes.data(), bytes.size());
            TbResourceMarkChanged(h);
            TbResourceWrite(h);
        } else {
            Handle made = TbHandleNew(int32_t(bytes.size()));
            if (made != nullptr) {
                if (!bytes.empty())
                    std::memcpy(*made, bytes.data(), bytes.size());
                // An empty Pascal string: the resource gets no name.
                const uint8_t noName[1] = { 0 };
                TbResourceAdd(made, type, id, noName);
                TbResourceWrite(made);
            }
        }
    }
    TbResFileUpdate(ref);
    TbResFileClose(ref);
    // When the companion was itself the current file, its reference has just been closed and must
    // not be selected again.
    if (saved != kTbResNoFile && saved != ref)
        TbResFileSetCurrent(saved);
    return 0;
}

// One length byte and then the text, so "ab" gives 2, 'a', 'b'. The length byte allows 255 at
// most, counted in bytes and not in characters as CutText does.
std::vector<uint8_t> PascalBytes(const std::string& text)
{
    const std::string cut = text.substr(0, 255);
    std::vector<uint8_t> bytes { uint8_t(cut.size()) };
    bytes.insert(bytes.end(), cut.begin(), cut.end());
    return bytes;
}

} // namespace

// The list is a two-byte count, high byte first, followed by Pascal strings. Items count from 1. A
// missing list is not made and an item past the count is not added; both leave the companion's
// data as it was.
int16_t SetStringListItem(const std::string& companion, int16_t listId, int16_t item, const std::string& text)
{
    return WithCompanionResource(companion, kStringListType, listId, [&](std::vector<uint8_t>& b, bool exists) {
        if (!exists || b.size() < 2 || item < 1)
            return false;
        const int count = (b[0] << 8) | b[1];
        if (item > count)
            return false;
        size_t at = 2;
        // Steps over the items before the wanted one. With the items "ab" and "c", item 1 begins
        // at 2 and item 2 at 2 + 1 + 2 = 5.
        for (int i = 1; i < item; ++i) {
            if (at >= b.size())
                return false;
            at += 1 + size_t(b[at]);
        }
        // The old text must lie wholly inside the resource, or the erase below would run past its
        // end.
        if (at >= b.size() || at + 1 + b[at] > b.size())
            return false;
        const std::vector<uint8_t> replacement = PascalBytes(text);
        b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 1 + b[at]));
        b.insert(b.begin() + std::ptrdiff_t(at), replacement.begin(), replacement.end());
        return true;
    });
}

// Replaces the whole resource and makes it when missing, unlike SetStringListItem.
int16_t SetStringResource(const std::string& companion, int16_t id, const std::string& text)
{
    return WithCompanionResource(companion, kStringType, id, [&](std::vector<uint8_t>& b, bool) {
        b = PascalBytes(text);
        return true;
    });
}

// Stored as four bytes, high byte first: 258 becomes 0, 0, 1, 2.
int16_t SetVersionNumberResource(const std::string& companion, int16_t id, int32_t value)
{
    return WithCompanionResource(companion, kNumberType, id, [&](std::vector<uint8_t>& b, bool) {
        const uint32_t v = uint32_t(value);
        b = { uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v) };
        return true;
    });
}

// ApplyProgramIdentity sets this when the identity has its splash switched off; nothing here
// removes it again.
int16_t SetSplashMarker(const std::string& companion)
{
    return WithCompanionResource(companion, kSplashType, 1, [&](std::vector<uint8_t>& b, bool) {
        b = PascalBytes("OEMaker");
        return true;
    });
}

int16_t ImportPictureFile(const std::string& companion, const std::string& picturePath, int16_t id,
                          const std::string& structureFolder)
{
    std::string path = picturePath;
    // A path without a drive is taken as relative to the structure, whose folder must end in a
    // separator.
    if (!BeginsWithDrive(path))
        path = structureFolder + path;
    path = NativeBuildPath(path);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -43;
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    // A picture file begins with a 512-byte header that is not part of the picture; a file no
    // longer than that holds none.
    if (file.size() <= 512)
        return -1;
    std::vector<uint8_t> picture(file.begin() + 512, file.end());
    // Swaps the bytes of the first ten 16-bit words, or of as many as are complete: five bytes
    // give two swaps and the fifth stays as it is.
    for (size_t w = 0; w < 10 && 2 * w + 1 < picture.size(); ++w)
        std::swap(picture[2 * w], picture[2 * w + 1]);
    picture.insert(picture.end(), 6, 0);
    return WithCompanionResource(companion, kPictureType, id, [&](std::vector<uint8_t>& b, bool) {
        b = picture;
        return true;
    });
}

// --- Version resources --------------------------------------------------------------

namespace {

// Parts of a version block start at multiples of 4 counted from the block's start: 5 becomes 8,
// and 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

// Low byte first, unlike the companion's resources. There is no range check, so the caller must
// know that both bytes exist.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The key of the block at `at` and the offset just past its terminator; false when
// it runs past `end`.
bool BlockKey(const std::vector<uint8_t>& b, size_t at, size_t end, std::u16string& key, size_t& past)
{
    key.clear();
    // The key follows three 16-bit fields: the block's length, its value's length and its type.
    size_t p = at + 6;
    for (;;) {
        if (p + 2 > end)
            return false;
        const char16_t c = char16_t(Get16(b, p));
        p += 2;
        if (c == 0)
            break;
        key += c;
    }
    past = p;
    return true;
}

// Only the letters A to Z are folded; other characters must match exactly.
bool SameKey(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char16_t(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Offsets from the start of the block: the root's first child, the first table in it, that table's
// first entry, and the table's end.
struct VersionLayout {
    size_t sfi = 0, table = 0, entries = 0, tableEnd = 0;
};

// Goes down from the root to the table and checks that each part lies within the one around it, so
// later reads stay inside the vector. False means that the block cannot be edited or read.
bool LayoutOf(const std::vector<uint8_t>& b, VersionLayout& l)
{
    if (b.size() < 6)
        return false;
    const size_t rootLen = Get16(b, 0);
    if (rootLen > b.size() || rootLen < 6)
        return false;
    std::u16string key;
    size_t past = 0;
    if (!BlockKey(b, 0, rootLen, key, past))
        return false;
    // The root's value lies between its key and its children, and both are padded. With the key
    // "VS_VERSION_INFO" the key ends at 6 + 30 + 2 = 38, the value starts at 40, and with 52 bytes
    // of value the first child is at 92.
    const size_t children = Align4(Align4(past) + Get16(b, 2));
    l.sfi = children;
    if (l.sfi + 6 > rootLen)
        return false;
    const size_t sfiLen = Get16(b, l.sfi);
    if (sfiLen < 6 || l.sfi + sfiLen > rootLen || !BlockKey(b, l.sfi, l.sfi + sfiLen, key, past))
        return false;
    l.table = Align4(past);
    if (l.table + 6 > l.sfi + sfiLen)
        return false;
    const size_t tableLen = Get16(b, l.table);
    if (tableLen < 6 || l.table + tableLen > l.sfi + sfiLen || !BlockKey(b, l.table, l.table + tableLen, key, past))
        return false;
    l.entries = Align4(past);
    l.tableEnd = l.table + tableLen;
    // Equality is allowed: it is a table without entries, to which one can still be added.
    return l.entries <= l.tableEnd;
}

// Finds the entry of `key`: its offset and length; false when missing. `consistent`
// turns false for an entry that runs out of its table.
bool FindEntry(const std::vector<uint8_t>& b, const VersionLayout& l, const std::u16string& key, size_t& at,
               size_t& length, bool& consistent)
{
    consistent = true;
    size_t e = l.entries;
    while (e + 6 <= l.tableEnd) {
        const size_t len = Get16(b, e);
        std::u16string k;
        size_t past = 0;
        // A length below 6 cannot hold the header, and a length of 0 would keep the walk on the
        // same entry for ever.
        if (len < 6 || e + len > l.tableEnd || !BlockKey(b, e, e + len, k, past)) {
            consistent = false;
            return false;
        }
        if (SameKey(k, key)) {
            at = e;
            length = len;
            return true;
        }
        // An entry's length leaves out the padding after it, so the next offset is rounded up.
        e = Align4(e + len);
    }
    return false;
}

// The stored length leaves out trailing padding, which the caller adds. Key "Comments" with value
// "Hi": 6 + 16 + 2 = 24 is aligned already, and 4 + 2 more make 30.
std::vector<uint8_t> EntryBytes(const std::u16string& key, const std::u16string& value)
{
    std::vector<uint8_t> e(6);
    for (char16_t c : key)
        e.push_back(uint8_t(c)), e.push_back(uint8_t(c >> 8));
    e.push_back(0), e.push_back(0);
    e.resize(Align4(e.size()), 0);
    for (char16_t c : value)
        e.push_back(uint8_t(c)), e.push_back(uint8_t(c >> 8));
    e.push_back(0), e.push_back(0);
    Put16(e, 0, uint32_t(e.size()));
    // Counted in 16-bit units including the terminator, not in bytes: "Hi" gives 3. The type 1 set
    // next marks the value as text.
    Put16(e, 2, uint32_t(value.size() + 1));
    Put16(e, 4, 1);
    return e;
}

const char16_t* const kStandardKeys[] = { u"Comments", u"CompanyName", u"FileDescription", u"FileVersion",
                                          u"InternalName", u"LegalCopyRight", u"LegalTrademarks",
                                          u"OriginalFilename", u"PrivateBuild", u"ProductName",
                                          u"ProductVersion", u"SpecialBuild" };

} // namespace

// Answers true only when the block really changed. All work is done on a copy, so `block` is
// untouched whenever the answer is false. An existing entry may be set to an empty value.
bool EditVersionText(std::vector<uint8_t>& block, const std::u16string& key, const std::u16string& value)
{
    VersionLayout l;
    if (!LayoutOf(block, l))
        return false;
    size_t at = 0, length = 0;
    bool consistent = true;
    const bool found = FindEntry(block, l, key, at, length, consistent);
    // In a damaged table a key not found may still be there, so nothing is added to it.
    if (!consistent)
        return false;
    std::vector<uint8_t> entry = EntryBytes(key, value);
    // The length field has 16 bits, and a longer entry would be stored with a wrong length.
    if (entry.size() > 0xFFFF)
        return false;
    std::vector<uint8_t> edited = block;
    ptrdiff_t delta = 0;
    if (found) {
        const size_t oldSpan = Align4(length);
        // The last entry's alignment may lie past the block's end.
        if (at + oldSpan > edited.size())
            edited.resize(at + oldSpan, 0);
        entry.resize(Align4(entry.size()), 0);
        // Both spans are padded to multiples of 4, so what follows keeps its alignment. An old
        // entry of 30 bytes spans 32 and a new one of 38 spans 40, which gives a delta of 8.
        delta = ptrdiff_t(entry.size()) - ptrdiff_t(oldSpan);
        edited.erase(edited.begin() + ptrdiff_t(at), edited.begin() + ptrdiff_t(at + oldSpan));
        edited.insert(edited.begin() + ptrdiff_t(at), entry.begin(), entry.end());
    } else {
        // A missing entry is added only for a text that says something and for one of the standard
        // keys.
        if (value.empty())
            return false;
        const bool standard = std::any_of(std::begin(kStandardKeys), std::end(kStandardKeys),
                                          [&](const char16_t* k) { return SameKey(k, key); });
        if (!standard)
            return false;
        entry.resize(Align4(entry.size()), 0);
        delta = ptrdiff_t(entry.size());
        // The new entry becomes the table's first, at an offset that LayoutOf has already aligned.
        edited.insert(edited.begin() + ptrdiff_t(l.entries), entry.begin(), entry.end());
    }
    // The table, the block around it and the root all contain the entry, so each length changes by
    // the same amount. Their headers lie before the edited place, so the offsets still hold.
    for (size_t headed : { l.table, l.sfi, size_t(0) }) {
        const ptrdiff_t grown = ptrdiff_t(Get16(edited, headed)) + delta;
        if (grown < 6 || grown > 0xFFFF)
            return false;
        Put16(edited, headed, uint32_t(grown));
    }
    if (edited == block)
        return false;
    block = std::move(edited);
    return true;
}

// An empty text leaves the program's own entry alone. The version goes into two entries, so a new
// version by itself can count as 2 changes.
int32_t StampVersionTexts(std::vector<uint8_t>& block, const std::string& name, const BuildIdentity& identity)
{
    const std::pair<const char16_t*, const std::string*> texts[] = {
        { u"ProductName", &name },
        { u"Comments", &identity.comment },
        { u"LegalCopyRight", &identity.copyright },
        { u"LegalTrademarks", &identity.legalTrademark },
        { u"PrivateBuild", &identity.privateBuild },
        { u"ProductVersion", &identity.version },
        { u"FileVersion", &identity.version },
        { u"CompanyName", &identity.companyName },
        { u"SpecialBuild", &identity.specialBuild },
        { u"FileDescription", &identity.fileDescription },
        { u"InternalName", &identity.internalName },
    };
    int32_t changed = 0;
    for (const auto& [key, text] : texts)
        if (!text->empty() && EditVersionText(block, key, XmlFromUtf8(*text)))
            ++changed;
    return changed;
}

// `value` is changed only when the key is found.
bool ReadVersionText(const std::vector<uint8_t>& block, const std::u16string& key, std::u16string& value)
{
    VersionLayout l;
    if (!LayoutOf(block, l))
        return false;
    size_t at = 0, length = 0;
    bool consistent = true;
    if (!FindEntry(block, l, key, at, length, consistent))
        return false;
    std::u16string k;
    size_t past = 0;
    // The answer needs no check: FindEntry has just read this key within the same limits.
    BlockKey(block, at, at + length, k, past);
    value.clear();
    // The text ends at its zero or at the end of the entry, whichever comes first.
    for (size_t p = Align4(past); p + 2 <= at + length; p += 2) {
        const char16_t c = char16_t(Get16(block, p));
        if (c == 0)
            break;
        value += c;
    }
    return true;
}

// --- Icons --------------------------------------------------------------------------

bool BuildIconGroup(const std::vector<uint8_t>& ico, const std::vector<uint8_t>& group, std::vector<uint8_t>& newGroup,
                    std::vector<IconImage>& images)
{
    // Pairs the file's images with the group's entries by position. `newGroup` is filled only at
    // the very end, so it stays empty on failure.
    newGroup.clear();
    images.clear();
    if (ico.size() < 6 || Get16(ico, 0) != 0 || Get16(ico, 2) != 1)
        return false;
    const size_t n = Get16(ico, 4);
    // The file's entries have 16 bytes and the group's 14: both end alike, but the file gives a
    // four-byte offset where the group gives a two-byte number.
    if (ico.size() < 6 + 16 * n || group.size() < 6 || Get16(group, 2) != 1)
        return false;
    const size_t groupCount = Get16(group, 4);
    if (group.size() < 6 + 14 * groupCount)
        return false;
    // The group's numbers are reused and no new ones are made, so surplus images are dropped. Four
    // images for a group of three give three, in a directory of 6 + 14 * 3 = 48 bytes.
    const size_t count = std::min(n, groupCount);
    std::vector<uint8_t> directory(6 + 14 * count, 0);
    Put16(directory, 2, 1);
    Put16(directory, 4, uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        const size_t e = 6 + 16 * i;
        const uint32_t bytes = uint32_t(ico[e + 8] | ico[e + 9] << 8 | ico[e + 10] << 16 | uint32_t(ico[e + 11]) << 24);
        const uint32_t offset =
            uint32_t(ico[e + 12] | ico[e + 13] << 8 | ico[e + 14] << 16 | uint32_t(ico[e + 15]) << 24);
        // Compared by subtraction, because offset + bytes could overflow 32 bits. The minimum of
        // 16 covers the bitmap header fields read below.
        if (bytes < 16 || offset > ico.size() || bytes > ico.size() - offset)
            return false;
        IconImage image;
        image.bytes.assign(ico.begin() + offset, ico.begin() + offset + bytes);
        uint8_t width = ico[e], height = ico[e + 1], colours = ico[e + 2];
        // A bitmap image tells its own sizes; a compressed one keeps the file's.
        if (bytes >= 16 && image.bytes[0] == 40 && image.bytes[1] == 0) {
            const auto Long = [&](size_t at) {
                return int32_t(uint32_t(image.bytes[at]) | uint32_t(image.bytes[at + 1]) << 8 |
                               uint32_t(image.bytes[at + 2]) << 16 | uint32_t(image.bytes[at + 3]) << 24);
            };
            // The directory has one byte for each size, so 256 becomes 0, which is how icon
            // directories write 256.
            width = uint8_t(Long(4));
            // The height in an icon's bitmap counts the colour rows and the mask rows together: 64
            // stands for an icon 32 high.
            height = uint8_t(Long(8) / 2);
            colours = uint8_t(Get16(image.bytes, 12) * Get16(image.bytes, 14));
        }
        const size_t d = 6 + 14 * i;
        directory[d] = width;
        directory[d + 1] = height;
        directory[d + 2] = colours;
        directory[d + 3] = 0;
        Put16(directory, d + 4, Get16(ico, e + 4));
        Put16(directory, d + 6, Get16(ico, e + 6));
        std::memcpy(&directory[d + 8], &ico[e + 8], 4);
        // Keeping the group's own number lets each image replace the resource that the group
        // already refers to.
        image.id = Get16(group, 6 + 14 * i + 12);
        Put16(directory, d + 12, image.id);
        images.push_back(std::move(image));
    }
    newGroup = std::move(directory);
    return true;
}

bool SystemUpdatesProgramResources() { return false; }

void ReplaceProgramIcons(const std::string&, const std::string&)
{
    // Only a system that updates program resources takes icons (BuildIconGroup makes
    // what it would write); this one does not, and the program stays as it is.
}

// --- Program identity ---------------------------------------------------------------

std::string ShareFolderOfProgram(const std::string& programPath)
{
    // Goes up from the program's folder to the one beside it: "/opt/x/bin/app" gives
    // "/opt/x/share/7q/". The closing separator is needed, as CompanionOfProgram appends the file
    // name directly.
    return (fs::path(programPath).parent_path().parent_path() / "share" / "7q").string() + "/";
}

std::string CompanionOfProgram(const std::string& programPath)
{
    return ShareFolderOfProgram(programPath) + kProgramResourceFileName;
}

namespace {

// Keeps the renamed extensions folder directly inside the share folder. An empty name fails as
// well, and then no rename is tried.
bool IsOneComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find(':') == std::string::npos;
}

} // namespace

// Any `kind` other than the server's or the application's takes the client identity. A failing
// step does not stop the later ones.
int16_t ApplyProgramIdentity(const std::string& programPath, const InfoBuild& info, int16_t kind)
{
    const BuildIdentity& identity =
        kind == kIdentityServer ? info.server : kind == kIdentityApplication ? info.application : info.client;
    const std::string companion = CompanionOfProgram(programPath);
    int16_t result = 0;
    // Keeps the first positive result, which is a build message number; negative results are not
    // passed on.
    auto keep = [&](int16_t r) {
        if (result == 0 && r > 0)
            result = r;
    };
    // Only a server has these texts; an empty one leaves the companion's own text in place.
    if (kind == kIdentityServer) {
        const BuildServerOptions& o = info.serverOptions;
        if (!o.aboutMenu.empty())
            keep(SetStringListItem(companion, 13, 1, o.aboutMenu));
        if (!o.aboutText.empty())
            keep(SetStringListItem(companion, 1085, 1, o.aboutText));
        if (!o.copyrightArea.empty())
            keep(SetStringListItem(companion, 1085, 2, o.copyrightArea));
        if (!o.windowTitle.empty()) {
            keep(SetStringListItem(companion, 1085, 15, o.windowTitle));
            keep(SetStringListItem(companion, 1064, 1, o.windowTitle));
        }
    }
    if (IsOneComponent(identity.extensionsFolder)) {
        const fs::path share = ShareFolderOfProgram(programPath);
        std::error_code ec;
        const fs::path from = share / kExtensionsFolderName;
        // Only a real folder is renamed, not a link to one. On a second run the standard name is
        // gone, so the step is skipped.
        if (fs::is_directory(fs::symlink_status(from, ec)) && identity.extensionsFolder != kExtensionsFolderName) {
            fs::rename(from, share / identity.extensionsFolder, ec);
            // The name is recorded only after the rename succeeded, so the companion keeps naming
            // the folder that exists.
            if (!ec)
                keep(SetStringListItem(companion, kBuilderFolderList, 21, identity.extensionsFolder));
        }
    }
    if (!identity.splash)
        keep(SetSplashMarker(companion));
    if (kind == kIdentityServer) {
        // The result is not kept: a picture that cannot be read leaves the old one and does not
        // fail the build.
        if (!info.serverOptions.logo.empty())
            ImportPictureFile(companion, info.serverOptions.logo, 220, info.structureFolder);
        if (!info.serverOptions.aboutPicture.empty())
            ImportPictureFile(companion, info.serverOptions.aboutPicture, 4426, info.structureFolder);
    }
    return result;
}

bool SetClientServerAddress(const std::string& address, const std::string& clientFolder)
{
    const fs::path folder = fs::path(clientFolder) / "share" / "7q" / kExtensionsFolderName;
    std::error_code ec;
    // A client without this folder has no address to set, which counts as success; only a failed
    // load or save answers false.
    if (!fs::is_directory(folder, ec))
        return true;
    VXmlPrefsFile file((folder / "MerjonServer.xml").string(), u"");
    if (!file.Load())
        return false;
    WriteSettingText(file, "/Connection/IPAdress", address);
    return file.Save();
}
