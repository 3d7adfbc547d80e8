/*
 * Keeps one current set of style sheets in a single shared state and answers lookups of font, size
 * and style by id. A set is one handle: a header with a count and a format word, then entries of
 * fixed size with a name, an id and one block per platform. LoadStyleSheets fills the state, and
 * until then lookups give defaults. Each set put in force passes through Prepare, which sets the
 * format word aside and resolves font names; SaveStyleSheets puts that word back while writing.
 * StyleSheetsOfBlock swaps in another set for its lifetime.
 */
#include "forms/runtime/StyleSheets.h"

#include "app/ProgramEntry.h"
#include "framework/services/StorageServices.h"
#include "storage/ModuleMgr.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Assigning a fresh StyleState forgets a set without disposing of its handle, so whoever does that
// must know who owns it.
struct StyleState {
    Handle sheets = nullptr;
    // The structure's own handle (it goes with the structure), not one of the program's.
    bool fromStructure = false;
    // The header word that Prepare overwrites in memory and SaveStyleSheets writes out again.
    int16_t savedFormat = 1;
    // The one-entry lookup cache: the last id and its entry (-1: none).
    int16_t lastId = -1;
    int32_t lastIndex = -1;
};

StyleState& State()
{
    static StyleState state;
    return state;
}

// Reads 0 from a missing or too short handle. The word is signed, so a damaged set can give a
// negative count, which IsSoundStyleSheets refuses.
int16_t Count(Handle h) { return h && TbHandleGetSize(h) >= 2 ? *reinterpret_cast<int16_t*>(*h) : int16_t(0); }
// There is no range check: `i` must be below the Count of a sound set. The pointer goes into the
// handle's block, so it must be taken again after a resize.
uint8_t* Entry(Handle h, int32_t i) { return reinterpret_cast<uint8_t*>(*h) + kStyleSheetHeader + kStyleSheetEntrySize * i; }
int16_t Word(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void SetWord(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
int16_t EntryId(Handle h, int32_t i) { return Word(Entry(h, i) + 32); }
// Entries hold the name at 0, the id at 32, one more word at 34 and the platform blocks from 36. A
// block has the font at 0, its resolved number at 64, the size at 66 and the style at 67.
uint8_t* Block(Handle h, int32_t i) { return Entry(h, i) + 36 + kStyleSheetBlockSize * StyleSheetPlatformBlock(); }

Handle Copy(Handle h)
{
    if (!h || !*h)
        return nullptr;
    const int32_t size = TbHandleGetSize(h);
    Handle c = TbHandleNew(size);
    if (c)
        std::memcpy(*c, *h, size_t(size));
    return c;
}

// Prepares a set just loaded: the stored format word kept aside, the entry size in its
// place, the fonts resolved. True when two entries share an id.
bool Prepare(Handle h)
{
    StyleState& s = State();
    s.savedFormat = Word(reinterpret_cast<uint8_t*>(*h) + 2);
    SetWord(reinterpret_cast<uint8_t*>(*h) + 2, int16_t(kStyleSheetEntrySize));
    // The cached index belongs to the set before, so it is dropped here.
    s.lastId = -1;
    s.lastIndex = -1;
    ResolveStyleSheetFonts(h);
    const int16_t n = Count(h);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            if (EntryId(h, i) == EntryId(h, j))
                return true;
    return false;
}

// The companion file's 'Stlx' 128, copied; null when there is none in the program's
// own folder.
Handle CompanionStyleSheets(std::string* path)
{
    const std::string folder = ProgramEntry().programFolder;
    if (folder.empty())
        return nullptr;
    for (const char* name : { kStyleCompanionFile, "Orlavine.RSR" }) {
        const std::filesystem::path file = std::filesystem::path(folder) / name;
        // The error form of the file test reports a problem as false instead of throwing.
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            continue;
        // Opening a file makes it the current one, which the lookup below relies on, so the
        // earlier choice is kept and restored.
        const int16_t saved = TbResFileGetCurrent();
        const int16_t ref = TbResFileOpenByName(file.string(), kTbResPermRead);
        if (ref < 0)
            continue;
        Handle found = TbResourceGetFromCurrentFile("Stlx"_os, kStyleSheetResource);
        // The copy has to be made before the file is closed, because the resource's handle goes
        // with the file. An unsound set gives null and the next name is tried.
        Handle copy = IsSoundStyleSheets(found) ? Copy(found) : nullptr;
        TbResFileClose(ref);
        TbResFileSetCurrent(saved);
        if (copy) {
            *path = file.string();
            return copy;
        }
    }
    return nullptr;
}

// A one-entry set from the program's 'Styl' 803: the entry's name and platform blocks
// (only bytes are read, whatever order the words were loaded in).
Handle DefaultStyleSheets()
{
    Handle style = TbResourceGet("Styl"_os, 803);
    if (!style || !*style || TbHandleGetSize(style) < kStyleSheetEntrySize)
        return nullptr;
    Handle h = TbHandleNewZeroed(kStyleSheetHeader + kStyleSheetEntrySize);
    if (!h)
        return nullptr;
    // The whole entry is copied first, and the id and the word after it are then overwritten: the
    // single entry gets id 0.
    std::memcpy(Entry(h, 0), *style, kStyleSheetEntrySize);
    SetWord(reinterpret_cast<uint8_t*>(*h), 1);
    SetWord(reinterpret_cast<uint8_t*>(*h) + 2, 1);
    SetWord(Entry(h, 0) + 32, 0);
    SetWord(Entry(h, 0) + 34, 5);
    return h;
}

} // namespace

Handle ConvertOlderStyleSheets(Handle older)
{
    // Entries of 238 bytes: the name, the id and three platform blocks.
    constexpr int32_t kOlderEntry = 238;
    if (!older || !TbHandleIsValid(older) || !*older || TbHandleGetSize(older) < kStyleSheetHeader)
        return nullptr;
    const int16_t n = Count(older);
    // The sum is made in 64 bits and checked against the real size, so a wrong count cannot lead
    // the loop past the end. A count of 2 needs 476 bytes after the header.
    if (n < 0 || int64_t(kStyleSheetHeader) + int64_t(n) * kOlderEntry > TbHandleGetSize(older))
        return nullptr;
    Handle h = TbHandleNewZeroed(kStyleSheetHeader + kStyleSheetEntrySize * n);
    if (!h)
        return nullptr;
    std::memcpy(*h, *older, kStyleSheetHeader);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* from = reinterpret_cast<const uint8_t*>(*older) + kStyleSheetHeader + kOlderEntry * i;
        uint8_t* to = Entry(h, i);
        // The 34 bytes of name and id keep their place. The newer entry has an extra word at 34,
        // so the blocks move from 34 to 36.
        std::memcpy(to, from, 34);
        SetWord(to + 34, 5);
        std::memcpy(to + 36, from + 34, 3 * kStyleSheetBlockSize);
        // The later platforms start as the first (Mac OS X) and the third (Windows XP).
        std::memcpy(to + 36 + 3 * kStyleSheetBlockSize, from + 34, kStyleSheetBlockSize);
        std::memcpy(to + 36 + 4 * kStyleSheetBlockSize, from + 34 + 2 * kStyleSheetBlockSize, kStyleSheetBlockSize);
    }
    return h;
}

// The index of the block in use, 4 with an active theme and 2 without. ConvertOlderStyleSheets
// starts block 4 as a copy of block 2, so a converted set looks the same either way.
int16_t StyleSheetPlatformBlock() { return TbThemeIsActive() ? 4 : 2; }

// The gate before any use of Entry or Block. A set with no entries passes, and so does one with
// spare bytes at its end, which SaveStyleSheets cuts off.
bool IsSoundStyleSheets(Handle h)
{
    if (!h || !TbHandleIsValid(h) || !*h || TbHandleGetSize(h) < kStyleSheetHeader)
        return false;
    const int16_t n = Count(h);
    return n >= 0 && int64_t(kStyleSheetHeader) + int64_t(n) * kStyleSheetEntrySize <= TbHandleGetSize(h);
}

// True means that a set was loaded in which two entries share an id. False covers the other
// outcomes: already loaded, damaged, or nothing found. LoadedStyleSheets tells whether a set is in
// force.
bool LoadStyleSheets()
{
    StyleState& s = State();
    // A set from the structure counts as loaded only while the structure still answers with the
    // same handle; after a change of structure the comparison fails and loading starts again.
    if (s.sheets && (!s.fromStructure || gStorageServices.PseudoGetResource("Stlx"_os, kStyleSheetResource) == s.sheets))
        return false;
    // Another structure, or none: what was loaded went with the one before.
    s = StyleState {};
    std::string companion;
    // This comes before the structure is asked, so that the lookup below finds the replacing set.
    if (Handle replacing = CompanionStyleSheets(&companion)) {
        gStorageServices.PseudoAddResource(replacing, "Stlx"_os, kStyleSheetResource);
        std::fprintf(stderr, "7Q: the style sheets of %s replace the structure's 'Stlx' %d\n", companion.c_str(),
            kStyleSheetResource);
    }
    Handle h = gStorageServices.PseudoGetResource("Stlx"_os, kStyleSheetResource);
    if (h && !IsSoundStyleSheets(h)) {
        // A damaged set is not used (nor written over).
        std::fprintf(stderr, "7Q: the structure's style sheets are damaged and are not used\n");
        return false;
    }
    if (!h) {
        // A set in the older form is converted and stored under the newer type, so the next load
        // finds it directly.
        if (Handle older = gStorageServices.PseudoGetResource("Styl"_os, kStyleSheetResource)) {
            h = ConvertOlderStyleSheets(older);
            if (h) {
                gStorageServices.PseudoAddResource(h, "Stlx"_os, kStyleSheetResource);
                // The storage may answer with a handle other than the one added. The stored one is
                // preferred, because SaveStyleSheets compares handles to decide whether it can
                // write in place.
                Handle added = gStorageServices.PseudoGetResource("Stlx"_os, kStyleSheetResource);
                if (added && added != h && IsSoundStyleSheets(added))
                    h = added;
            }
        }
    }
    if (!h) {
        h = DefaultStyleSheets();
        if (!h)
            return false;
        gStorageServices.PseudoAddResource(h, "Stlx"_os, kStyleSheetResource);
        Handle added = gStorageServices.PseudoGetResource("Stlx"_os, kStyleSheetResource);
        if (added && added != h && IsSoundStyleSheets(added))
            h = added;
    }
    s.sheets = h;
    s.fromStructure = true;
    return Prepare(h);
}

StyleSheetsOfBlock::StyleSheetsOfBlock(int16_t formNumber)
{
    // The program's dialogs of one block of 3000 forms share a set.
    const int16_t id = int16_t(formNumber / 3000 * 3000);
    Handle found = TbResourceGet("Stlx"_os, id);
    if (!IsSoundStyleSheets(found))
        found = TbResourceGet("Stl#"_os, int16_t(id + (TbThemeIsActive() ? 1 : 0)));
    if (!IsSoundStyleSheets(found))
        found = TbResourceGet("Stl#"_os, id);
    Handle copy = IsSoundStyleSheets(found) ? Copy(found) : nullptr;
    // Without a usable set the state is untouched and the current set stays in force.
    if (!copy)
        return;
    StyleState& s = State();
    saved_ = new StyleState(s);
    s = StyleState {};
    s.sheets = copy;
    Prepare(copy);
}

// Disposes of the set that is current now and brings back the one before, so nested scopes must
// end in the reverse order of their start.
StyleSheetsOfBlock::~StyleSheetsOfBlock()
{
    if (!saved_)
        return;
    StyleState* saved = static_cast<StyleState*>(saved_);
    TbHandleDispose(State().sheets);
    State() = *saved;
    delete saved;
}

Handle LoadedStyleSheets() { return State().sheets; }

// The handle is dropped and not disposed of.
void ForgetStyleSheets() { State() = StyleState {}; }

// Writes a font number into each entry's block in use, which is where GetStyleSheetFont reads it.
// The other blocks are left alone, so this must run again if StyleSheetPlatformBlock starts to
// answer differently.
void ResolveStyleSheetFonts(Handle h)
{
    if (!IsSoundStyleSheets(h))
        return;
    const int16_t n = Count(h);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* b = Block(h, i);
        int16_t number = 1;
        // A first byte from 128 up holds the font number itself: 131 means font 3. From 1 to 127
        // it is the length of a name, and 0 leaves font 1.
        if (b[0] >= 128) {
            number = int16_t(b[0] - 128);
        } else if (b[0] > 0) {
            uint8_t name[64];
            std::memcpy(name, b, 64);
            // The field has room for 63 letters after the length byte, so a longer length is cut
            // before the name is used.
            name[0] = std::min<uint8_t>(name[0], 63);
            TbFontGetNumberByName(name, &number);
        }
        SetWord(b + 64, number);
    }
}

// The results get their defaults first, so callers may ignore a null return, as SetPortStyleSheet
// does. The returned pointer lies inside the set's handle and lasts no longer than it.
const uint8_t* GetStyleSheetFont(int16_t id, int16_t* font, int16_t* size, uint8_t* face)
{
    *font = 1;
    *size = 0;
    *face = 0;
    StyleState& s = State();
    Handle h = s.sheets;
    if (!IsSoundStyleSheets(h))
        return nullptr;
    int32_t index = -1;
    // The index is checked against the present count before it is used again. A miss is stored as
    // -1, so an unknown id is searched for each time.
    if (id == s.lastId && s.lastIndex >= 0 && s.lastIndex < Count(h)) {
        index = s.lastIndex;
    } else {
        // The search does not stop at a match, so of two entries with the same id the last one
        // counts.
        for (int32_t i = 0; i < Count(h); ++i)
            if (EntryId(h, i) == id)
                index = i;
        s.lastId = index >= 0 ? id : int16_t(-1);
        s.lastIndex = index;
    }
    if (index < 0)
        return nullptr;
    const uint8_t* b = Block(h, index);
    *font = Word(b + 64);
    *size = b[66];
    *face = b[67];
    return b;
}

void SetPortStyleSheet(int16_t id, uint8_t extraFace)
{
    int16_t font, size;
    uint8_t face;
    GetStyleSheetFont(id, &font, &size, &face);
    TbTextSetFont(font);
    TbTextSetSize(size);
    // The extra style bits are added to the sheet's own and cannot take one away.
    TbTextSetStyle(uint8_t(face | extraFace));
}

void SetPortStyleSheetScaled(int16_t id, double scale)
{
    int16_t font, size;
    uint8_t face;
    GetStyleSheetFont(id, &font, &size, &face);
    TbTextSetFont(font);
    // The scaled size is cut and not rounded: 9 at 1.25 is 11.25 and becomes 11.
    TbTextSetSize(int16_t(size * scale));
    TbTextSetStyle(face);
}

int16_t StyleSheetLineHeight(int16_t id)
{
    TbPort* port = TbPortCurrent();
    TbPort scratch;
    // Measuring needs a port with a surface; without one a small scratch port is opened for the
    // time of the call.
    const bool own = !port || !port->surface;
    if (own)
        TbPortOpenSized(&scratch, 8, 8);
    TbPort* measured = own ? &scratch : port;
    const int16_t font = measured->textFont, size = measured->textSize;
    const uint8_t face = measured->textFace;
    SetPortStyleSheet(id, 0);
    TbFontInfo info;
    TbFontGetMetrics(&info);
    // The measured port gets its own font back, so asking for a height does not change later
    // drawing.
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbTextSetStyle(face);
    if (own) {
        TbPortClose(&scratch);
        TbPortSetCurrent(port);
    }
    // One pixel is added to the font's line: 12 + 3 + 1 gives 17.
    return int16_t(info.ascent + info.descent + info.leading + 1);
}

bool IsStyleSheetAvailable(int16_t id)
{
    ModuleMgr* modules = TheModuleMgr();
    // Without a module manager each id counts as available.
    return modules == nullptr || modules->IsObjectAvailable("Stlx"_os, id);
}

// `n` counts available entries from 0: with ids 1, 2 and 3 and 2 not available, n = 1 gives 3. A
// result of 0 means none, but is also the id of the default set's entry.
int16_t StyleSheetIdAt(int32_t n)
{
    Handle h = State().sheets;
    if (!IsSoundStyleSheets(h) || n < 0)
        return 0;
    for (int32_t i = 0; i < Count(h); ++i) {
        const int16_t id = EntryId(h, i);
        if (IsStyleSheetAvailable(id) && n-- == 0)
            return id;
    }
    return 0;
}

// The reverse of StyleSheetIdAt: in the same example id 3 is at index 2 with one hidden before it,
// which gives 1. The id is compared before its own availability is asked.
int32_t AvailableStyleSheetIndex(int16_t id)
{
    Handle h = State().sheets;
    if (!IsSoundStyleSheets(h))
        return -1;
    int32_t hidden = 0;
    for (int32_t i = 0; i < Count(h); ++i) {
        const int16_t at = EntryId(h, i);
        if (at == id)
            return i - hidden;
        if (!IsStyleSheetAvailable(at))
            ++hidden;
    }
    return -1;
}

// The names come in the order StyleSheetIdAt counts, so a position in this list can be passed to
// it.
std::vector<std::string> StyleSheetNames()
{
    std::vector<std::string> names;
    Handle h = State().sheets;
    if (!IsSoundStyleSheets(h))
        return names;
    for (int32_t i = 0; i < Count(h); ++i) {
        if (!IsStyleSheetAvailable(EntryId(h, i)))
            continue;
        const uint8_t* e = Entry(h, i);
        names.emplace_back(reinterpret_cast<const char*>(e + 1), std::min<uint8_t>(e[0], 31));
    }
    return names;
}

bool SaveStyleSheets(int16_t id)
{
    StyleState& s = State();
    Handle h = s.sheets;
    if (!IsSoundStyleSheets(h))
        return false;
    const int32_t size = kStyleSheetHeader + kStyleSheetEntrySize * Count(h);
    bool written = false;
    if (gStorageServices.PseudoGetResource("Stlx"_os, id) == h) {
        // The structure's own handle: written in place with its stored format word.
        TbHandleSetSize(h, size);
        SetWord(reinterpret_cast<uint8_t*>(*h) + 2, s.savedFormat);
        gStorageServices.PseudoChangedResource(h);
        // The error is read after each step, because the next call would replace it; both must be
        // 0 for success.
        written = gStorageServices.PseudoResError() == 0;
        gStorageServices.PseudoUpdateResFile(gStorageServices.StructureResFile());
        written = written && gStorageServices.PseudoResError() == 0;
        // The set stays in use after saving, so its format word goes back to the entry size in
        // memory.
        SetWord(reinterpret_cast<uint8_t*>(*h) + 2, int16_t(kStyleSheetEntrySize));
    } else {
        // Under another id a copy is stored, and the loaded handle and its format word are left as
        // they are.
        Handle copy = Copy(h);
        if (!copy)
            return false;
        TbHandleSetSize(copy, size);
        SetWord(reinterpret_cast<uint8_t*>(*copy) + 2, s.savedFormat);
        gStorageServices.PseudoAddResource(copy, "Stlx"_os, id);
        written = gStorageServices.PseudoResError() == 0;
        gStorageServices.PseudoUpdateResFile(gStorageServices.StructureResFile());
        written = written && gStorageServices.PseudoResError() == 0;
    }
    return written;
}

// Makes the next save write the entry size as format word in place of the one that was loaded.
void UseEntrySizeFormatWord() { State().savedFormat = int16_t(kStyleSheetEntrySize); }

// The previous set is handed back and not disposed of. When no sound set is found the returned
// handle is still the one in force, so compare it with LoadedStyleSheets before disposing of it.
Handle ReplaceStyleSheetsFrom(int16_t resFile, int16_t id)
{
    StyleState& s = State();
    Handle previous = s.sheets;
    const int16_t saved = TbResFileGetCurrent();
    TbResFileSetCurrent(resFile);
    Handle found = TbResourceGetFromCurrentFile("Stlx"_os, id);
    TbResFileSetCurrent(saved);
    Handle copy = IsSoundStyleSheets(found) ? Copy(found) : nullptr;
    if (!copy)
        return previous;
    s.sheets = copy;
    Prepare(copy);
    return previous;
}

// Reads a Pascal string backwards from its last letter: "Item42" gives 42 with a power of 100, and
// "A007" gives 7 with 1000. Without digits, or for null, it gives 0 and 1.
int32_t TrailingNumber(ConstStringPtr text, int32_t* power)
{
    int32_t value = 0, p = 1;
    // The limit on the power stops after nine digits, so the value is at most 999999999 and fits
    // in 32 bits.
    for (int32_t i = text ? text[0] : 0; i >= 1 && text[i] >= '0' && text[i] <= '9' && p <= 100000000; --i) {
        value += (text[i] - '0') * p;
        p *= 10;
    }
    if (power)
        *power = p;
    return value;
}
