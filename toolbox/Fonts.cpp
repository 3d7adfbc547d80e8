// The font table is built on first use: the fixed rows, then one row per family
// that fontconfig lists. Family names are UTF-8; the table keeps them in Mac Roman
// too (through the ANSI set), with "?" for characters Mac Roman lacks.
#include "toolbox/Fonts.h"

#include "host/Gdi.h"

#include "toolbox/Text.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>

namespace {

// The face is only what fontconfig is asked for; the family stored in the table is whatever
// MatchFamily gets back.
struct FixedFont {
    int16_t number;
    const char* name;
    const char* face;
};

constexpr FixedFont kFixedFonts[] = {
    { kTbFontSystem, "System", "DejaVu Sans" },
    { kTbFontApplication, "Application", "DejaVu Sans" },
    { kTbFontNewYork, "New York", "DejaVu Serif" },
    { kTbFontGeneva, "Geneva", "DejaVu Sans" },
    { kTbFontMonaco, "Monaco", "DejaVu Sans Mono" },
    { kTbFontTimes, "Times", "DejaVu Serif" },
    { kTbFontHelvetica, "Helvetica", "DejaVu Sans" },
    { kTbFontCourier, "Courier", "DejaVu Sans Mono" },
};

// Characters 0x80..0x9F of the ANSI set by their Unicode code; 0 where the set has none.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Codes outside 0x80..0x9F map to themselves up to 0xFF; the rest are searched in kAnsiHigh, whose
// index gives the byte: 0x2122 is at index 25, so it becomes 0x99. The codes 0x80..0x9F themselves
// are not in the set and give "?".
uint8_t AnsiOf(uint32_t code)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return uint8_t(code);
    for (int i = 0; i < 32; ++i)
        if (kAnsiHigh[i] != 0 && kAnsiHigh[i] == code)
            return uint8_t(0x80 + i);
    return '?';
}

// UTF-8 to Mac Roman; a malformed byte becomes "?".
std::string MacRomanOfUtf8(const std::string& utf8)
{
    std::string ansi;
    size_t i = 0;
    while (i < utf8.size()) {
        const uint8_t b = uint8_t(utf8[i]);
        uint32_t code = b;
        size_t extra = 0;
        if (b >= 0xF0 && b < 0xF8) {
            code = b & 0x07;
            extra = 3;
        } else if (b >= 0xE0) {
            code = b & 0x0F;
            extra = 2;
        } else if (b >= 0xC2 && b < 0xE0) {
            code = b & 0x1F;
            extra = 1;
        } else if (b >= 0x80) {
            // A continuation byte with no lead, or 0xC0 and 0xC1, which could only start overlong
            // forms.
            code = '?';
        }
        ++i;
        // Checked before the loop, so that a sequence cut off by the end of the string is never
        // read past it.
        bool ok = i + extra <= utf8.size();
        for (size_t k = 0; ok && k < extra; ++k) {
            const uint8_t c = uint8_t(utf8[i + k]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                code = (code << 6) | (c & 0x3F);
        }
        if (!ok) {
            // Only the lead byte is used up, so the bytes after it are decoded afresh: E2 41 gives
            // "?A", and the "A" is not swallowed.
            code = '?';
            extra = 0;
        }
        i += extra;
        ansi.push_back(char(AnsiOf(code)));
    }
    TbTextFromNative(ansi.data(), int32_t(ansi.size()));
    return ansi;
}

// Folds ASCII letters only: accented Mac Roman letters that differ in case stay different names.
// SameName and NameBefore must both fold this way, so that names equal for one are unordered for
// the other.
uint8_t FoldCase(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(uint8_t(a[i])) != FoldCase(uint8_t(b[i])))
            return false;
    return true;
}

bool NameBefore(const TbFontEntry& a, const TbFontEntry& b)
{
    const size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = FoldCase(uint8_t(a.name[i])), y = FoldCase(uint8_t(b.name[i]));
        if (x != y)
            return x < y;
    }
    return a.name.size() < b.name.size();
}

// Kept for the run: the table and the face lookups share it. Neither it nor cairo's
// font caches are torn down at exit: cairo's reset aborts while any surface or font
// still lives, and fontconfig's end asserts while cairo holds its patterns.
struct ConfigHolder {
    FcConfig* config = FcInitLoadConfigAndFonts();
};

// Loaded on the first call and shared afterwards. It is null when fontconfig could not load, which
// callers must check.
FcConfig* Config()
{
    static ConfigHolder holder;
    return holder.config;
}

// The family that fontconfig draws for a wanted face.
std::string MatchFamily(const char* face)
{
    FcConfig* config = Config();
    if (config == nullptr)
        return face;
    std::string family = face;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face));
    if (pattern == nullptr)
        return family;
    // FcFontMatch expects both substitutions to have been made on the pattern; they bring in the
    // configured aliases and the default values. The match is the nearest installed font, so a
    // missing face yields another family.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* name = nullptr;
    // The string belongs to the match, so it is copied into family before the match is destroyed.
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
        family = reinterpret_cast<const char*>(name);
    if (match != nullptr)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

// Collects the families apart from the table, merging duplicates, then sorts and numbers them.
// Without a configuration the table keeps its fixed rows alone.
void AddFamilies(std::vector<TbFontEntry>& table)
{
    FcConfig* config = Config();
    if (config == nullptr)
        return;
    FcPattern* pattern = FcPatternCreate();
    // Listing by these two properties alone folds styles together, but a family with both outline
    // and bitmap fonts can still come twice, once for each value.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
    FcFontSet* fonts = pattern != nullptr && objects != nullptr ? FcFontList(config, pattern, objects) : nullptr;
    std::vector<TbFontEntry> families;
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || family == nullptr)
            continue;
        FcBool scalable = FcFalse;
        FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable);
        // The number 0 is a placeholder until the sort below has settled the order.
        TbFontEntry entry { 0, "", reinterpret_cast<const char*>(family), scalable == FcTrue, false };
        entry.name = MacRomanOfUtf8(entry.family);
        // A Pascal string's length byte holds at most 255.
        if (entry.name.empty() || entry.name.size() > 255)
            continue;
        // Compares the converted names, because lookups by name see nothing else. Two families
        // whose names differ only in characters turned into "?" therefore share one row, which
        // keeps the UTF-8 family listed first.
        auto same = [&](const TbFontEntry& e) { return SameName(e.name, entry.name); };
        auto known = std::find_if(families.begin(), families.end(), same);
        if (known != families.end()) {
            known->scalable = known->scalable || entry.scalable;
            continue;
        }
        // A family named like a fixed font is reached through the fixed number.
        if (std::any_of(table.begin(), table.end(), same))
            continue;
        families.push_back(std::move(entry));
    }
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    if (objects != nullptr)
        FcObjectSetDestroy(objects);
    if (pattern != nullptr)
        FcPatternDestroy(pattern);
    // Numbers are given after the sort, so they follow the names and not fontconfig's listing
    // order.
    std::sort(families.begin(), families.end(), NameBefore);
    int32_t number = kTbFontFirstFamily;
    for (TbFontEntry& e : families) {
        // The counter is 32-bit so that it can pass INT16_MAX and be caught here: numbers 1024 to
        // 32767 leave room for 31744 families, and later ones are left out.
        if (number > INT16_MAX)
            break;
        e.number = int16_t(number++);
        table.push_back(std::move(e));
    }
}

// The fixed rows must be in place before AddFamilies runs, since it skips families whose names
// they already hold.
std::vector<TbFontEntry> BuildTable()
{
    std::vector<TbFontEntry> table;
    for (const FixedFont& f : kFixedFonts)
        table.push_back({ f.number, f.name, MatchFamily(f.face), true, true });
    AddFamilies(table);
    return table;
}

// The pointer stays good for the run, because the table does not change once built.
const TbFontEntry* FindNumber(int16_t number)
{
    for (const TbFontEntry& e : TbFontTable())
        if (e.number == number)
            return &e;
    return nullptr;
}

} // namespace

const std::vector<TbFontEntry>& TbFontTable()
{
    // Initialised once, on the first call. Nothing reached from BuildTable may call TbFontTable,
    // since re-entering this initialisation is undefined; that is why AddFamilies is handed the
    // table it extends.
    static const std::vector<TbFontEntry> table = BuildTable();
    return table;
}

void TbFontGetName(int16_t number, StringPtr name)
{
    if (name == nullptr)
        return;
    // Set before the lookup, so that an unknown number leaves an empty string and not the caller's
    // old bytes.
    name[0] = 0;
    const TbFontEntry* e = FindNumber(number);
    if (e == nullptr)
        return;
    const size_t n = std::min<size_t>(e->name.size(), 255);
    name[0] = uint8_t(n);
    std::memcpy(name + 1, e->name.data(), n);
}

void TbFontGetNumberByName(ConstStringPtr name, int16_t* number)
{
    if (number == nullptr)
        return;
    *number = kTbFontSystem;
    if (name == nullptr)
        return;
    // Built from the length byte, as a Pascal string has no terminator.
    const std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
    for (const TbFontEntry& e : TbFontTable()) {
        if (SameName(e.name, wanted)) {
            *number = e.number;
            return;
        }
    }
}

std::string TbFontGetFace(int16_t number)
{
    const TbFontEntry* e = FindNumber(number);
    if (e == nullptr)
        e = FindNumber(kTbFontSystem);
    return e != nullptr ? e->family : std::string();
}

bool TbFontIsRealSize(int16_t number, int16_t size)
{
    const TbFontEntry* e = FindNumber(number);
    if (e == nullptr || size <= 0)
        return false;
    // An outline family draws every size as itself; a bitmap one only its strikes.
    if (e->scalable)
        return true;
    // Asks fontconfig for the pixel sizes of this family's fonts and stops at the first that
    // matches.
    FcConfig* config = Config();
    if (config == nullptr)
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_PIXEL_SIZE, nullptr);
    if (pattern != nullptr)
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(e->family.c_str()));
    FcFontSet* fonts = pattern != nullptr && objects != nullptr ? FcFontList(config, pattern, objects) : nullptr;
    bool real = false;
    for (int i = 0; fonts != nullptr && i < fonts->nfont && !real; ++i) {
        double pixels = 0;
        // Strike sizes may be fractional, so one within half a pixel counts: 12.2 passes for size
        // 12, while 12.5 does not. A font that lists no pixel size is passed over.
        if (FcPatternGetDouble(fonts->fonts[i], FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch)
            real = pixels > size - 0.5 && pixels < size + 0.5;
    }
    if (fonts != nullptr)
        FcFontSetDestroy(fonts);
    if (objects != nullptr)
        FcObjectSetDestroy(objects);
    if (pattern != nullptr)
        FcPatternDestroy(pattern);
    return real;
}
