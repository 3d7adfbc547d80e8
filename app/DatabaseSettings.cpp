// The database settings.
#include "app/DatabaseSettings.h"
#include "app/CharacterOrder.h"

#include "app/DialogArrays.h"
#include "app/VSecurityManager.h"
#include "app/services/NetworkServices.h"
#include "app/services/SettingsServices.h"
#include "framework/text/IndexedStrings.h"
#include "host/Folders.h"
#include "host/NetworkInterfaces.h"
#include "host/Settings.h"
#include "support/resources/ElementLists.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Fonts.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

constexpr ResType Type(const char (&s)[5])
{
    return ResType(uint8_t(s[0])) << 24 | ResType(uint8_t(s[1])) << 16 | ResType(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// A style entry has its name at offset 0 in 32 bytes and its text at offset 32 in the remaining
// 82. An address rule has its sign in the first byte and its pattern at offset 2 in 32 bytes. Both
// sizes are part of the stored format.
constexpr int32_t kStyleEntrySize = 114;
constexpr int32_t kRuleSize = 34;
constexpr int32_t kMegabyte = 1024 * 1024;

// Writes a length byte and at most keep characters, after clearing the whole field so that no old
// bytes reach the disk. The caller must pass a keep below both size and 256, because the length
// byte takes one place.
void PutPString(uint8_t* field, size_t size, size_t keep, const std::string& text)
{
    std::memset(field, 0, size);
    const size_t n = std::min(text.size(), keep);
    field[0] = uint8_t(n);
    std::memcpy(field + 1, text.data(), n);
}

std::string GetPString(const uint8_t* field, size_t size)
{
    // A stored length can be larger than the field, so it is limited to the bytes after the length
    // byte; for a field of 30 that is 29.
    const size_t n = std::min<size_t>(field[0], size - 1);
    return std::string(reinterpret_cast<const char*>(field + 1), n);
}

std::string ReadPString(ResType type, int16_t id, bool& found)
{
    Str255 text = { 0 };
    // Tells a value that was never stored from one stored as empty, which the returned string
    // alone cannot show. The callers that write a default rely on this.
    found = ReadResourcePString(type, id, text) == noErr;
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

OSErr WritePString(ResType type, int16_t id, const std::string& value)
{
    Str255 text = { 0 };
    // Longer values are cut at 255, the most a length byte can express.
    text[0] = uint8_t(std::min<size_t>(value.size(), 255));
    std::memcpy(text + 1, value.data(), text[0]);
    return WriteResourcePString(type, id, text);
}

int32_t ToInt(const DialogVariables& v, const char* name, int32_t fallback)
{
    auto it = v.find(name);
    if (it == v.end() || it->second.empty())
        return fallback;
    return int32_t(std::strtol(it->second.c_str(), nullptr, 10));
}

// Gives the size of the stored value, with one exception: Megabytes is stored as a four-byte count
// of bytes and shown divided, so 104857600 appears as 100.
enum class Width { Long, Short, Byte, Megabytes };

struct SimpleSetting {
    const char* variable;
    char type[5];
    int16_t id;
    Width width;
    // Used when the resource is missing, in the stored unit: for a Megabytes setting that is
    // bytes.
    int32_t fallback;
};

// The settings that are one value of a resource.
constexpr SimpleSetting kSimple[] = {
    { "cbRWDB", "RWDB", -1, Width::Long, 1 },
    { "cbRWSTR", "RWDB", -2, Width::Long, 1 },
    { "DftDBUser", "dusr", -1, Width::Long, 0 },
    { "xusermodepriv", "umod", -1, Width::Long, 0 },
    { "AutoRegClient", "creg", -1, Width::Long, 0 },
    { "afgenmode", "afgn", -1, Width::Long, 2 },
    { "chk_MakeAutoComment", "TRHE", -1, Width::Long, 0 },
    { "bstrcomp", "cmps", -2, Width::Long, 0 },
    { "CS_SSL", "eSSL", -2, Width::Long, 0 },
    { "WebSSL", "eSSL", -1, Width::Long, 0 },
    { "bhide", "LPME", 7, Width::Byte, 1 },
    { "bShowFlush", "WFSH", -1, Width::Byte, 1 },
    { "bCalCacheAuto", "mem!", -8, Width::Long, 1 },
    { "wantedCache", "mem!", -7, Width::Megabytes, 16777216 },
    { "cachemem", "mem!", -2, Width::Megabytes, 104857600 },
    { "mincachemem", "mem!", -3, Width::Megabytes, 16777216 },
    { "memSystemMini", "mem!", -5, Width::Megabytes, 134217728 },
    { "pourcentCache", "mem!", -6, Width::Long, 50 },
    { "xtricresbase", "TRI2", -3, Width::Short, 17476 },
    { "xtricres", "TRI2", 3, Width::Short, 17476 },
    { "bShowCust", "SHCW", -1, Width::Byte, 1 },
    { "PubInfOpt", "PUBL", -1, Width::Long, 1 },
};

// The fields of the structure preferences record 'PR7Q' 0 that the dialog shows.
enum class Field { Bit, InvertedBit, Byte, InvertedByte, Word, Long };

// One variable and its place in the record. The bit is used only by the two bit kinds; the others
// leave it 0 and are found by offset alone. The inverted kinds show "1" when the stored bit or
// byte is zero.
struct PrefsField {
    const char* variable;
    int offset;
    Field kind;
    int bit; // for the flags word at 2
};

constexpr PrefsField kPrefsFields[] = {
    { "cbCanChangePassword", 2, Field::Bit, 1 },
    { "cbUseGroupsForRadioButtons", 2, Field::InvertedBit, 2 },
    { "cbReloadFormWhilePrinting", 2, Field::InvertedBit, 3 },
    { "b7QOPEN", 2, Field::InvertedBit, 5 },
    { "bintegre", 2, Field::Bit, 6 },
    { "bautotrans", 2, Field::Bit, 7 },
    { "bremember", 2, Field::InvertedBit, 9 },
    { "p_flow", 2, Field::Bit, 10 },
    { "p_listing", 2, Field::Bit, 11 },
    { "bprinttitle", 2, Field::Bit, 12 },
    { "blistuser", 7, Field::InvertedByte, 0 },
    { "cbCompatibleDialog", 8, Field::InvertedByte, 0 },
    { "pasdetrig", 9, Field::Byte, 0 },
    { "xstructpriv", 48, Field::Long, 0 },
    { "i_thermo", 56, Field::Byte, 0 },
    { "x7qopen", 66, Field::Word, 0 },
    { "TCPport", 68, Field::Word, 0 },
    { "sortedusers", 70, Field::Byte, 0 },
    { "bweb", 71, Field::Byte, 0 },
    { "oldstartproc", 72, Field::InvertedByte, 0 },
    { "pictinfiles", 75, Field::Byte, 0 },
    { "w_back", 76, Field::Byte, 0 },
    { "pictinback", 77, Field::Byte, 0 },
};
// One past the last byte the table uses, 77. It sizes the buffer for reading and is the least a
// record must have to be changed, so it must grow with any field placed further on.
constexpr int32_t kPrefsFieldsEnd = 78;

void LoadPrefsFields(const uint8_t* p, DialogVariables& v)
{
    uint16_t flags;
    // Copied byte by byte because the record is a plain byte array with no promise of alignment;
    // the wider fields below are treated the same way.
    std::memcpy(&flags, p + 2, 2);
    for (const PrefsField& f : kPrefsFields) {
        int32_t value = 0;
        switch (f.kind) {
        case Field::Bit: value = (flags >> f.bit) & 1; break;
        case Field::InvertedBit: value = ((flags >> f.bit) & 1) ^ 1; break;
        case Field::Byte: value = p[f.offset] != 0; break;
        case Field::InvertedByte: value = p[f.offset] == 0; break;
        case Field::Word: { int16_t w; std::memcpy(&w, p + f.offset, 2); value = w; break; }
        case Field::Long: { int32_t l; std::memcpy(&l, p + f.offset, 4); value = int16_t(l); break; }
        }
        v[f.variable] = std::to_string(value);
    }
    // The variables from here on have no row in the table. This one is "1" when bits 10 and 11,
    // the ones behind "p_flow" and "p_listing", are both clear.
    v["p_nodefault"] = (flags & 0x0C00) == 0 ? "1" : "0";
    // The second half of a pair: "i_thermo" shows the same byte the other way round, and "w_fore"
    // relates to "w_back" in this manner. Only the table's variable is written back, so these two
    // are for display.
    v["i_number"] = p[56] == 0 ? "1" : "0";
    v["w_fore"] = p[76] == 0 ? "1" : "0";
    v["hd_frame"] = p[73] & 1 ? "1" : "0";
    v["hd_pat"] = p[73] & 2 ? "1" : "0";
    // The two highest bits hold the choice from 0, and the popup counts from 1: flags of 0x8000
    // give 2 and so show item 3.
    v["vStartup"] = std::to_string(((flags >> 14) & 3) + 1);
}

// Changes only the fields whose variables are in the map, so a form that lacks some of them leaves
// their bytes and bits alone. Flag bits that no variable names are kept as well.
void SavePrefsFields(const DialogVariables& v, uint8_t* p)
{
    uint16_t flags;
    std::memcpy(&flags, p + 2, 2);
    for (const PrefsField& f : kPrefsFields) {
        auto it = v.find(f.variable);
        if (it == v.end())
            continue;
        const int32_t value = int32_t(std::strtol(it->second.c_str(), nullptr, 10));
        const uint16_t mask = uint16_t(1u << f.bit);
        switch (f.kind) {
        case Field::Bit: flags = value ? uint16_t(flags | mask) : uint16_t(flags & ~mask); break;
        case Field::InvertedBit: flags = value ? uint16_t(flags & ~mask) : uint16_t(flags | mask); break;
        case Field::Byte: p[f.offset] = value ? 1 : 0; break;
        case Field::InvertedByte: p[f.offset] = value ? 0 : 1; break;
        case Field::Word: { const int16_t w = int16_t(value); std::memcpy(p + f.offset, &w, 2); break; }
        // The popup shows a 16-bit number; the record keeps it sign-extended in four bytes.
        case Field::Long: { const int32_t l = int16_t(value); std::memcpy(p + f.offset, &l, 4); break; }
        }
    }
    // Must follow the loop, which may have set bits 10 and 11 from "p_flow" and "p_listing":
    // choosing neither overrides both.
    if (auto it = v.find("p_nodefault"); it != v.end() && it->second == "1")
        flags = uint16_t(flags & ~0x0C00);
    if (auto it = v.find("vStartup"); it != v.end()) {
        // The clamp keeps the value within two bits; item 3 becomes 2 and is stored as 0x8000,
        // while item 9 would be taken as 4.
        const int32_t item = std::clamp(int32_t(std::strtol(it->second.c_str(), nullptr, 10)), 1, 4);
        flags = uint16_t((flags & 0x3FFF) | uint16_t((item - 1) << 14));
    }
    // The two low bits are written as a pair: if just one of the variables is present, the other
    // bit is cleared. The upper six bits of the byte survive.
    if (v.count("hd_frame") || v.count("hd_pat")) {
        const bool frame = v.count("hd_frame") && v.at("hd_frame") == "1";
        const bool pattern = v.count("hd_pat") && v.at("hd_pat") == "1";
        p[73] = uint8_t((p[73] & ~3) | (frame ? 1 : 0) | (pattern ? 2 : 0));
    }
    // The flags were collected in a local copy, so they take effect only here, after every step
    // that changes a bit.
    std::memcpy(p + 2, &flags, 2);
}

int32_t ReadSimple(const SimpleSetting& s)
{
    const ResType type = Type(s.type);
    switch (s.width) {
    case Width::Long:
        return ReadResourceLong(type, s.id, s.fallback);
    case Width::Megabytes:
        // Division drops a partial megabyte, so the form shows whole ones.
        return ReadResourceLong(type, s.id, s.fallback) / kMegabyte;
    case Width::Short:
        return ReadResourceShort(type, s.id, int16_t(s.fallback));
    case Width::Byte:
        return ReadResourceByte(type, s.id, uint8_t(s.fallback));
    }
    return s.fallback;
}

void WriteSimple(const SimpleSetting& s, int32_t value)
{
    const ResType type = Type(s.type);
    switch (s.width) {
    case Width::Long:
        WriteResourceLong(type, s.id, value);
        break;
    case Width::Megabytes:
        // Multiplied in 64 bits because 2048 megabytes already exceed a signed 32-bit number; such
        // a value is stored as INT32_MAX and reads back as 2047.
        WriteResourceLong(type, s.id, int32_t(std::min<int64_t>(int64_t(value) * kMegabyte, INT32_MAX)));
        break;
    case Width::Short:
        WriteResourceShort(type, s.id, int16_t(value));
        break;
    case Width::Byte:
        WriteResourceByte(type, s.id, uint8_t(value));
        break;
    }
}

} // namespace

// --- Sliders ----------------------------------------------------------------------------

int32_t SliderToMinutes(int32_t p, bool& never)
{
    // The scale is stretched in five parts of ten positions: 0 to 9 give 1 to 4 minutes, 10 to 19
    // give 5 to 14, 20 to 29 give 15 to 28, 30 to 39 give 30 to 57, and 40 to 49 give 60 to 1356
    // in steps of 144. Positions below 0 count as 0.
    never = false;
    if (p < 10)
        return 4 * std::max(p, 0) / 10 + 1;
    if (p < 20)
        return p - 5;
    if (p < 30)
        return (15 * p - 300) / 10 + 15;
    if (p < 40)
        return (30 * p - 900) / 10 + 30;
    if (p < 50)
        return (1440 * p - 57600) / 10 + 60;
    // From position 50 on there is no limit. The flag tells this apart from a real number of
    // minutes, and callers test it before they use the result.
    never = true;
    return kNeverMinutes;
}

// Places a number of minutes in the part of the scale that covers it, rounding down: 5 gives 10,
// 20 gives 23, 45 gives 35 and 120 gives 40. The flag wins over the number, which is then ignored.
int32_t MinutesToSlider(int32_t m, bool never)
{
    if (never)
        return kSliderNever;
    if (m < 5)
        return (10 * m - 10) / 4;
    if (m < 15)
        return m + 5;
    if (m < 30)
        return (10 * m - 150) / 15 + 20;
    if (m < 60)
        return (10 * m - 300) / 30 + 30;
    // The limit keeps very long times from running past the end of the slider.
    return std::min((10 * m - 600) / 1440 + 40, kSliderNever);
}

int32_t AutosaveTicksToMinutes(int32_t ticks) { return ticks / 3600; }
int32_t AutosaveMinutesToTicks(int32_t minutes)
{
    // Uses 3600 ticks a minute, so 15 minutes are 54000. The product is formed in 64 bits and
    // clamped, so a huge entry cannot overflow and a negative one becomes 0.
    return int32_t(std::clamp<int64_t>(int64_t(minutes) * 3600, 0, INT32_MAX));
}

// --- Fonts ------------------------------------------------------------------------------

void NormaliseFontSettings(FontSettings& f)
{
    if (f.secondFont == 4)
        f.secondFont = 1;
    if (f.defaultFont == 3)
        f.defaultFont = 1;
    // Sizes of another level are enlarged by a third, 9 becoming 12 and 10 becoming 13 because the
    // division drops the rest. Setting the level to 1 is what keeps a second call from enlarging
    // them again.
    if (f.level != 1) {
        f.regularSize = int16_t(f.regularSize * 4 / 3);
        f.largeSize = int16_t(f.largeSize * 4 / 3);
        f.secondSize = int16_t(f.secondSize * 4 / 3);
        f.level = 1;
    }
}

FontSettings LoadFontSettings()
{
    FontSettings f;
    int16_t v[6];
    // If the record cannot be read in full, the defaults of FontSettings are returned and no
    // normalising takes place.
    if (ReadResourceData(Type("xfon"), 0, v, sizeof v, true) == noErr) {
        f = FontSettings { v[0], v[1], v[2], v[3], v[4], v[5] };
        NormaliseFontSettings(f);
    }
    return f;
}

OSErr SaveFontSettings(const FontSettings& f)
{
    // The level is always written as 1, so the sizes given here must already be normalised;
    // LoadFontSettings will not scale them again.
    const int16_t v[6] = { f.defaultFont, f.regularSize, f.largeSize, f.secondFont, f.secondSize, 1 };
    return WriteResourceData(Type("xfon"), 0, v, sizeof v, true);
}

namespace {

// Filled only by ApplyFontSettings and handed out by reference, so whoever holds the reference
// sees new heights after the next call.
FontLineHeights gLineHeights;

// Measures a font by selecting it in a one-pixel offscreen world, so that the current port keeps
// its own font and size. Returns 0 when the world cannot be made.
int16_t LineHeightOf(int16_t font, int16_t size)
{
    TbPort* saved = nullptr;
    void* device = nullptr;
    TbOffscreenGetCurrent(&saved, &device);
    TbPort* world = nullptr;
    if (TbOffscreenNew(&world, 32, TbRect { 0, 0, 1, 1 }, 0) != noErr || world == nullptr)
        return 0;
    TbOffscreenSetCurrent(world, nullptr);
    TbTextSetFont(font);
    TbTextSetSize(size);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // The earlier port is made current again before the world is disposed of, since otherwise the
    // current port would be one that no longer exists.
    TbOffscreenSetCurrent(saved, device);
    TbOffscreenDispose(world);
    return int16_t(info.ascent + info.descent + info.leading);
}

std::string ItemText(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

bool SameName(const std::string& a, const std::string& b)
{
    // Different lengths can never match, and this test also keeps the index into b within range.
    // Case is ignored byte by byte, and the cast is needed because tolower is undefined for
    // negative values.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The number of the font named `name`; false when the font table has no such name.
bool FontNumberOfName(const std::string& name, int16_t& number)
{
    // The first entry with the name wins. On failure the number is left untouched, so callers must
    // look at the result.
    for (const TbFontEntry& e : TbFontTable())
        if (SameName(e.name, name)) {
            number = e.number;
            return true;
        }
    return false;
}

std::string FontName(int16_t font)
{
    Str255 name = { 0 };
    TbFontGetName(font, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

} // namespace

void ApplyFontSettings(const FontSettings& f)
{
    gLineHeights.regular = LineHeightOf(f.defaultFont, f.regularSize);
    gLineHeights.second = LineHeightOf(f.secondFont, f.secondSize);
}

const FontLineHeights& CurrentFontLineHeights() { return gLineHeights; }

std::vector<std::string> FontPopupItems()
{
    // The first two items have a fixed meaning, fonts 0 and 1, and their names come from a string
    // list. The named fonts follow from position 3, which is why the searches elsewhere begin at
    // index 2.
    std::vector<std::string> items { ItemText(403, 1), ItemText(403, 2) };
    for (const TbFontEntry& e : TbFontTable())
        if (e.number != kTbFontSystem && e.number != kTbFontApplication)
            items.push_back(e.name);
    return items;
}

// Looks for the font by its own name first, then by the number each listed name leads to, which
// finds a font listed under another name. Positions count from 1, so index 2 is item 3, and a font
// found by neither way shows as item 1.
int32_t FontToPopupItem(int16_t font, const std::vector<std::string>& items)
{
    if (font == 0 || font == 1)
        return font + 1;
    const std::string name = FontName(font);
    if (!name.empty())
        for (size_t i = 2; i < items.size(); ++i)
            if (SameName(items[i], name))
                return int32_t(i + 1);
    for (size_t i = 2; i < items.size(); ++i) {
        int16_t number = 0;
        if (FontNumberOfName(items[i], number) && number == font)
            return int32_t(i + 1);
    }
    return 1;
}

int16_t PopupItemToFont(const std::vector<std::string>& items, int32_t item, int16_t current)
{
    // The max keeps items 1 and 2 valid even with an empty list, because they are answered without
    // looking at it. Anything outside the range leaves the font as it is.
    if (item <= 0 || size_t(item) > std::max<size_t>(items.size(), 2))
        return current;
    if (item <= 2)
        return int16_t(item - 1);
    int16_t number = current;
    // A name the font table no longer has also keeps the current font.
    return FontNumberOfName(items[size_t(item - 1)], number) ? number : current;
}

void LoadFontPage(DialogVariables& v)
{
    const FontSettings f = LoadFontSettings();
    const std::vector<std::string> items = FontPopupItems();
    v["xdeffont.items"] = JoinDialogArray(items);
    v["xdeffont"] = std::to_string(FontToPopupItem(f.defaultFont, items));
    v["regulsize"] = std::to_string(f.regularSize);
    v["largesize"] = std::to_string(f.largeSize);
}

void SaveFontPage(const DialogVariables& v)
{
    // A form without any of the font fields leaves the stored record unwritten and the line
    // heights as they are.
    if (!v.count("xdeffont") && !v.count("regulsize") && !v.count("largesize"))
        return;
    FontSettings f = LoadFontSettings();
    if (auto it = v.find("xdeffont"); it != v.end()) {
        auto items = v.find("xdeffont.items");
        // The position refers to the list the user saw, so the list kept with the form is
        // preferred; a freshly built one could be in another order.
        const std::vector<std::string> list = items != v.end() ? SplitDialogArray(items->second) : FontPopupItems();
        f.defaultFont = PopupItemToFont(list, ToInt(v, "xdeffont", 0), f.defaultFont);
    }
    // A size the font cannot be drawn at keeps the one stored.
    const auto size = [&](const char* name, int16_t keep) {
        const int32_t n = ToInt(v, name, keep);
        return n >= 1 && n <= 255 ? int16_t(n) : keep;
    };
    f.regularSize = size("regulsize", f.regularSize);
    f.largeSize = size("largesize", f.largeSize);
    SaveFontSettings(f);
    // Applied after the save so that the line heights follow at once and do not wait for the next
    // start.
    ApplyFontSettings(f);
}

// --- Shortcut keys ----------------------------------------------------------------------

ShortcutKeys ReadShortcutKeys()
{
    ShortcutKeys keys;
    uint16_t v[6];
    // The program's own record; its file's byte-order routine delivers it in host order.
    if (Handle h = TbResourceGet(Type("KEYS"), 1); h && *h && TbHandleGetSize(h) >= 12) {
        std::memcpy(v, *h, sizeof v);
        keys = ShortcutKeys { v[0], v[1], v[2], v[3], v[4], v[5] };
    }
    // The database's own record, id -1, replaces all six values of the program's record when it
    // can be read; the two are never mixed.
    if (ReadResourceData(Type("KEYS"), -1, v, sizeof v, true) == noErr)
        keys = ShortcutKeys { v[0], v[1], v[2], v[3], v[4], v[5] };
    // Bits outside the mask are dropped on reading as well as on saving, so either source gives
    // comparable modifiers.
    keys.addSubrecordModifiers &= kShortcutModifierMask;
    keys.acceptModifiers &= kShortcutModifierMask;
    keys.cancelModifiers &= kShortcutModifierMask;
    return keys;
}

OSErr SaveShortcutKeys(const ShortcutKeys& k)
{
    const uint16_t v[6] = { k.addSubrecordKey, uint16_t(k.addSubrecordModifiers & kShortcutModifierMask),
                            k.acceptKey,       uint16_t(k.acceptModifiers & kShortcutModifierMask),
                            k.cancelKey,       uint16_t(k.cancelModifiers & kShortcutModifierMask) };
    const OSErr result = WriteResourceData(Type("KEYS"), -1, v, sizeof v, true);
    // Brings the record in memory in line with the new keys. This happens whatever the write
    // returned, and it is left out when the block is missing or too small to hold the words.
    if (Handle record = PreferencesBlock(); record && TbHandleGetSize(record) >= kPreferencesSize)
        std::memcpy(*record + 2 * kEnvironmentKeysWord, v, sizeof v);
    return result;
}

// --- The user-environment record -------------------------------------------------------

namespace {

// The index counts 16-bit words, so word 5 occupies bytes 10 and 11 and needs a block of at least
// 12. Without such a block the call does nothing, so callers need no check of their own.
void SetEnvironmentWord(int index, int16_t value)
{
    Handle record = PreferencesBlock();
    if (record && *record && TbHandleGetSize(record) >= 2 * (index + 1))
        std::memcpy(*record + 2 * index, &value, 2);
}

} // namespace

int16_t UserEnvironmentWord(int index)
{
    Handle record = PreferencesBlock();
    // Stays 0 when the block is missing or too short or the index is negative, so a caller cannot
    // tell that from a stored 0.
    int16_t value = 0;
    if (index >= 0 && record && *record && TbHandleGetSize(record) >= 2 * (index + 1))
        std::memcpy(&value, *record + 2 * index, 2);
    return value;
}

bool FillUserEnvironmentRecord()
{
    LoadCustomSettings();
    // The words below are dropped silently when there is no block, so it is made sure of first,
    // and false tells the caller that nothing was filled.
    if (!EnsurePreferencesBlock())
        return false;
    SetEnvironmentWord(kEnvironmentShowCustomWord, ReadResourceByte(Type("SHCW"), -1, 1));
    SetEnvironmentWord(kEnvironmentPrintProgressWord, ReadResourceByte(Type("PRPG"), -1, 0));
    SetEnvironmentWord(kEnvironmentCompareWord, ReadResourceShort(Type("DICS"), -1, 0));
    const ShortcutKeys k = ReadShortcutKeys();
    // The order must match the one SaveShortcutKeys copies, key and modifiers in turn, because
    // both write to the same six words.
    const uint16_t words[6] = { k.addSubrecordKey, k.addSubrecordModifiers, k.acceptKey,
                                k.acceptModifiers, k.cancelKey,       k.cancelModifiers };
    for (int i = 0; i < 6; ++i)
        SetEnvironmentWord(kEnvironmentKeysWord + i, int16_t(words[i]));
    return true;
}

void ApplyDatabaseSettings()
{
    FillUserEnvironmentRecord();
    ApplyFontSettings(LoadFontSettings());
    SelectOrderTables(true);
}

// --- Style entries ----------------------------------------------------------------------

std::vector<StyleEntry> ReadStyleEntries(bool create)
{
    std::vector<StyleEntry> entries;
    Handle h = nullptr;
    if (GetResourceCopy(Type("ST7Q"), 0, &h, true) != noErr || !h) {
        if (!create)
            return entries;
        // With create set, a record holding only a count of 0 is stored, but this call still
        // returns an empty list.
        const int16_t zero = 0;
        WriteResourceData(Type("ST7Q"), 0, &zero, 2, true);
        return entries;
    }
    const int32_t size = TbHandleGetSize(h);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    int16_t count = 0;
    if (size >= 2)
        std::memcpy(&count, p, 2);
    // Bounded by the stored count and by the real size: a record of 230 bytes holds two entries, 2
    // plus twice 114, even if its count says five. A record too short for a count leaves it at 0.
    for (int32_t i = 0; i < count && 2 + (i + 1) * kStyleEntrySize <= size; ++i) {
        const uint8_t* e = p + 2 + i * kStyleEntrySize;
        entries.push_back(StyleEntry { GetPString(e, 30), GetPString(e + 32, 80) });
    }
    // The handle is a copy that belongs to this function. The entries own their strings, so
    // nothing refers to it any more.
    TbHandleDispose(h);
    return entries;
}

OSErr SaveStyleEntries(const std::vector<StyleEntry>& entries)
{
    // Styles installed by a module in a state other than editable stay as they are.
    if (gSettingsServices.ObjectState(Type("ST7Q"), 0) != 0)
        return -9991;
    // A count word followed by entries of fixed size, all zero at first. An empty text therefore
    // needs no write and reads back with length 0.
    std::vector<uint8_t> data(2 + entries.size() * kStyleEntrySize, 0);
    const int16_t count = int16_t(entries.size());
    std::memcpy(data.data(), &count, 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        uint8_t* e = data.data() + 2 + i * kStyleEntrySize;
        PutPString(e, 32, 29, entries[i].name);
        if (!entries[i].text.empty())
            PutPString(e + 32, 81, 79, entries[i].text);
    }
    return WriteResourceData(Type("ST7Q"), 0, data.data(), int32_t(data.size()), true);
}

// --- Address rules ----------------------------------------------------------------------

std::vector<AddressRule> ReadAddressRules()
{
    std::vector<AddressRule> rules;
    Handle h = nullptr;
    if (GetResourceCopy(Type("ALDN"), -1, &h, true) != noErr || !h)
        return rules;
    const int32_t size = TbHandleGetSize(h);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    // A size that is not a multiple of 34 means the record does not have this layout, and then no
    // rule is taken from it at all.
    if (size % kRuleSize == 0)
        for (int32_t at = 0; at < size; at += kRuleSize)
            rules.push_back(AddressRule { char(p[at]), GetPString(p + at + 2, 32) });
    TbHandleDispose(h);
    return rules;
}

OSErr SaveAddressRules(const std::vector<AddressRule>& rules)
{
    std::vector<uint8_t> data(rules.size() * kRuleSize, 0);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* e = data.data() + i * kRuleSize;
        // Only '-' and '+' are ever stored: any other sign becomes '+'.
        e[0] = uint8_t(rules[i].rule == '-' ? '-' : '+');
        PutPString(e + 2, 32, 31, rules[i].pattern);
    }
    return WriteResourceData(Type("ALDN"), -1, data.data(), int32_t(data.size()), true);
}

OSErr WriteDefaultAddressRules() { return SaveAddressRules({ AddressRule { '+', "*" } }); }

std::vector<std::string> AddressRuleTexts(const std::vector<AddressRule>& rules)
{
    std::vector<std::string> out;
    for (const AddressRule& r : rules)
        out.push_back(std::string(1, r.rule) + r.pattern);
    return out;
}

// --- Publication ------------------------------------------------------------------------

int32_t ReadPublicationOption() { return ReadResourceLong(Type("PUBL"), -1, 1); }

std::string ReadPublicationName()
{
    bool found = false;
    std::string name = ReadPString(Type("PBNM"), -1, found);
    // The first read stores the default, so later reads find it. A name stored as empty counts as
    // found and is returned as it is.
    if (!found) {
        name = "7Q Server";
        WritePString(Type("PBNM"), -1, name);
    }
    return name;
}

std::string ServerNameFromStructure(const std::string& structurePath)
{
    std::string name = std::filesystem::path(structurePath).filename().string();
    // The search runs on an upper-case copy so that the case of the extension does not matter,
    // while the cut is made in the original. Both have the same length, so the position fits:
    // "Sales.7qb" gives "Sales", and so does "Sales.7QB.old".
    std::string upper = name;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (const size_t at = upper.find(".7QB"); at != std::string::npos)
        name.resize(at);
    if (name.size() > 29)
        name.resize(29);
    return name;
}

std::string ReadServerName(const std::string& structurePath)
{
    bool found = false;
    std::string name = ReadPString(Type("SENM"), -1, found);
    // The name derived from the structure is stored once, so a later rename of the file does not
    // change it.
    if (!found) {
        name = ServerNameFromStructure(structurePath);
        WritePString(Type("SENM"), -1, name);
    }
    // A stored name may be longer than 29 characters; it is cut on return without being written
    // again.
    return name.substr(0, 29);
}

// --- Users popup ------------------------------------------------------------------------

UserPopup FillUserPopup(int16_t current, bool withoutNone)
{
    UserPopup popup;
    // The item for no user has the number 0, which neither set of users produces. Items and
    // numbers are parallel arrays and must grow together.
    if (!withoutNone) {
        Str255 none = { 0 };
        GetIndexedString(none, 132, 13);
        popup.items.emplace_back(reinterpret_cast<const char*>(none + 1), none[0]);
        popup.numbers.push_back(0);
    }
    VSecurityManager* m = TheSecurityManager();
    // Without a manager or its own provider the popup holds at most the item for no user.
    if (VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr) {
        for (int s = 0; s < 2; ++s) {
            const UserSet& set = s == 0 ? p->First() : p->Second();
            for (size_t i = 0; i < set.users.size(); ++i) {
                const uint8_t* r = reinterpret_cast<const uint8_t*>(*set.users[i]);
                int32_t mark;
                // A user record begins with a four-byte mark, then the length of the name at
                // offset 4 and its characters from offset 5.
                std::memcpy(&mark, r, 4);
                // Deleted users are left out, but the index still counts them, so the numbers of
                // the users after them do not shift.
                if (mark == kDeletedUserMark)
                    continue;
                popup.items.emplace_back(reinterpret_cast<const char*>(r + 5), r[4]);
                // The number tells which set a user is in: the third of the first set is 3, the
                // first of the second set is -11 and its third is -13.
                popup.numbers.push_back(s == 0 ? int16_t(i + 1) : int16_t(-int16_t(i) - 11));
            }
        }
    }
    for (size_t i = 0; i < popup.numbers.size(); ++i)
        if (popup.numbers[i] == current)
            popup.selected = int32_t(i + 1);
    return popup;
}

int16_t UserFromPopup(const UserPopup& popup, int32_t position)
{
    // A position outside the popup falls back on its first number, which is the user 0 when the
    // popup was filled with that item, and on 0 for an empty popup.
    if (position < 1 || size_t(position) > popup.numbers.size())
        return popup.numbers.empty() ? int16_t(0) : popup.numbers.front();
    return popup.numbers[size_t(position - 1)];
}

// --- Method editor page -----------------------------------------------------------------

namespace {

// Number 0 is "cbME_Face404", the box for no style at all; numbers 1 to 5 are the boxes for style
// bits 0 to 4.
std::string StyleBox(int n) { return "cbME_Face" + std::to_string(404 + n); }

} // namespace

void LoadMethodEditorPage(DialogVariables& v, int kind)
{
    v["vME_Indentation"] = std::to_string(gSettingsServices.GetIndentation());
    // Kinds count from 1 in the form and from 0 in the service, and the colour is shifted by one
    // in the same way between popup and stored value.
    const SyntaxStyle style = gSettingsServices.GetSyntaxStyle(kind - 1);
    v[StyleBox(0)] = style.style == 0 ? "1" : "0";
    for (int bit = 0; bit < 5; ++bit)
        v[StyleBox(bit + 1)] = (style.style >> bit) & 1 ? "1" : "0";
    v["vME_Color"] = std::to_string(style.colour + 1);
    const MethodEditorFont font = gSettingsServices.GetMethodEditorFont();
    v["xmethodfont"] = font.name;
    v["MethodSize"] = std::to_string(font.size);
}

void SaveMethodEditorPage(const DialogVariables& v, int kind)
{
    // The indentation is the digits of the chosen text.
    if (auto it = v.find("vME_Indentation"); it != v.end()) {
        // Text around the number is ignored, so "20 pt" gives 20, and the result is held between
        // 10 and 30. Text without any digit leaves the indentation unchanged.
        std::string digits;
        for (char c : it->second)
            if (std::isdigit(static_cast<unsigned char>(c)))
                digits += c;
        if (!digits.empty())
            gSettingsServices.SetIndentation(int16_t(std::clamp(std::atoi(digits.c_str()), 10, 30)));
    }
    // Built anew and not read from the service, so a box missing from the map counts as off. The
    // box for no style is not looked at: it is the case in which no bit is set.
    SyntaxStyle style;
    for (int bit = 0; bit < 5; ++bit)
        if (ToInt(v, StyleBox(bit + 1).c_str(), 0) != 0)
            style.style = uint16_t(style.style | (1u << bit));
    // A missing or smaller item counts as 1, which is colour 0, so the stored colour cannot become
    // negative.
    style.colour = int16_t(std::max(ToInt(v, "vME_Color", 1), 1) - 1);
    gSettingsServices.SetSyntaxStyle(kind - 1, style);
    if (v.count("xmethodfont") || v.count("MethodSize")) {
        MethodEditorFont font = gSettingsServices.GetMethodEditorFont();
        if (auto it = v.find("xmethodfont"); it != v.end() && !it->second.empty())
            font.name = it->second;
        font.size = int16_t(ToInt(v, "MethodSize", font.size));
        gSettingsServices.SetMethodEditorFont(font);
    }
    gSettingsServices.RefreshMethodEditors();
}

void MethodEditorStyleClicked(DialogVariables& v, const std::string& box)
{
    // Keeps the box for no style and the five others exclusive: switching it on clears the five,
    // and switching on any of the five clears it. Switching a box off changes nothing else.
    if (box == StyleBox(0)) {
        if (v[box] == "1")
            for (int bit = 1; bit <= 5; ++bit)
                v[StyleBox(bit)] = "0";
    } else if (v[box] == "1") {
        v[StyleBox(0)] = "0";
    }
}

// --- The dialog's variables -------------------------------------------------------------

void LoadSettingsVariables(DialogVariables& v)
{
    for (const SimpleSetting& s : kSimple)
        v[s.variable] = std::to_string(ReadSimple(s));
    const int32_t minutes = ReadResourceLong(Type("tim!"), 0, 2);
    v["timeout"] = std::to_string(minutes);
    // A stored 0 means that there is no time limit, so it goes to the end of the slider instead of
    // being treated as a short time.
    v["xtimeout"] = std::to_string(MinutesToSlider(minutes, minutes == 0));
    bool found = false;
    v["temploc"] = ReadPString(Type("tmpf"), -1, found);
    const int32_t userFolder = ReadResourceLong(Type("tmpm"), -1, 0);
    v["u_tempuser"] = userFolder == 1 ? "1" : "0";
    v["u_tempauto"] = userFolder == 1 ? "0" : "1";
    const int16_t compare = ReadResourceShort(Type("DICS"), -1, 0);
    // Any stored value other than these three shows as item 1. SaveSettingsVariables holds the
    // reverse mapping, and the two must change together.
    v["xcompmode"] = compare == 128 ? "2" : compare == 130 ? "3" : compare == 126 ? "4" : "1";
    // Stored the other way round from what the box shows: a stored 1 gives "0", and a missing
    // value gives "1".
    v["bPrintProgress"] = ReadResourceByte(Type("PRPG"), -1, 0) == 1 ? "0" : "1";
    uint8_t prefs[kPrefsFieldsEnd] = {};
    // If the record cannot be read, its variables stay out of the map, and saving then skips them
    // instead of writing zeros.
    if (ReadResourceData(Type("PR7Q"), 0, prefs, kPrefsFieldsEnd, true) == noErr) {
        int32_t ticks;
        std::memcpy(&ticks, prefs + kAutosaveOffset, 4);
        v["autosave"] = std::to_string(AutosaveTicksToMinutes(ticks));
        LoadPrefsFields(prefs, v);
    }
}

void SaveSettingsVariables(const DialogVariables& v)
{
    // Both orders are read before the loop below, because two of its settings, "xtricres" and
    // "xtricresbase", write these very resources. Read any later, the old and new values would
    // always be equal and the reload would never happen.
    const int16_t installationOrder = ReadResourceShort(Type("TRI2"), 3, 17476);
    const int16_t databaseOrder = ReadResourceShort(Type("TRI2"), -3, 17476);
    for (const SimpleSetting& s : kSimple)
        if (v.count(s.variable))
            WriteSimple(s, ToInt(v, s.variable, s.fallback));
    if (v.count("xtimeout")) {
        bool never = false;
        const int32_t minutes = SliderToMinutes(ToInt(v, "xtimeout", 2), never);
        WriteResourceLong(Type("tim!"), 0, never ? 0 : minutes);
    }
    if (v.count("temploc")) {
        const std::string folder = v.at("temploc");
        WritePString(Type("tmpf"), -1, folder);
        // An empty folder forces the automatic choice, even if "u_tempuser" is still "1".
        WriteResourceLong(Type("tmpm"), -1, folder.empty() ? 0 : ToInt(v, "u_tempuser", 0) == 1 ? 1 : 0);
    }
    if (v.count("xcompmode")) {
        const int32_t item = ToInt(v, "xcompmode", 1);
        WriteResourceShort(Type("DICS"), -1, int16_t(item == 2 ? 128 : item == 3 ? 130 : item == 4 ? 126 : 0));
    }
    if (v.count("bPrintProgress"))
        WriteResourceByte(Type("PRPG"), -1, ToInt(v, "bPrintProgress", 1) ? 0 : 1);
    // The user-environment record follows the three settings it keeps.
    if (v.count("xcompmode"))
        SetEnvironmentWord(kEnvironmentCompareWord, ReadResourceShort(Type("DICS"), -1, 0));
    if (v.count("bPrintProgress"))
        SetEnvironmentWord(kEnvironmentPrintProgressWord, ReadResourceByte(Type("PRPG"), -1, 0));
    if (v.count("bShowCust"))
        SetEnvironmentWord(kEnvironmentShowCustomWord, ReadResourceByte(Type("SHCW"), -1, 1));
    // Read back from the resources rather than taken from the map, so a reload happens only for a
    // change that can be read there.
    const int16_t newInstallation = ReadResourceShort(Type("TRI2"), 3, 17476);
    const int16_t newDatabase = ReadResourceShort(Type("TRI2"), -3, 17476);
    if (newInstallation != installationOrder || newDatabase != databaseOrder)
        gSettingsServices.ReloadCharacterOrder(newInstallation, newDatabase);
    Handle prefs = nullptr;
    if (GetResourceCopy(Type("PR7Q"), 0, &prefs, true) == noErr && prefs) {
        const int32_t size = TbHandleGetSize(prefs);
        uint8_t* p = reinterpret_cast<uint8_t*>(*prefs);
        // A shorter record lacks some of the fields, so it is left alone and not written at all.
        if (size >= kPrefsFieldsEnd) {
            if (v.count("autosave")) {
                const int32_t ticks = AutosaveMinutesToTicks(ToInt(v, "autosave", 15));
                std::memcpy(p + kAutosaveOffset, &ticks, 4);
            }
            SavePrefsFields(v, p);
            p[6] = 0;
            TbHandleLock(prefs);
            // The full size of the copy is written, so bytes beyond the fields known here are
            // preserved.
            WriteResourceData(Type("PR7Q"), 0, p, size, true);
        }
        TbHandleDispose(prefs);
    }
}

int32_t GrantEveryoneAccess(const std::string&)
{
    // Files and folders keep the modes the user's umask gave them.
    return 0;
}

// --- Form editor page -------------------------------------------------------------------

namespace {

std::string DisplayBox(int n) { return "fe_affichage_" + std::to_string(n); }

} // namespace

void LoadFormEditorPage(DialogVariables& v)
{
    const FormEditorOptions o = gSettingsServices.GetFormEditorOptions();
    v["fe_autoMagnet"] = o.magneticAnchors ? "1" : "0";
    v["vfe_color"] = std::to_string(o.gridColour + 1);
    v["fe_pas_deplacement"] = std::to_string(o.step);
    v["fe_autoscroll1"] = o.autoScroll1 ? "1" : "0";
    v["fe_autoscroll2"] = o.autoScroll2 ? "1" : "0";
    for (int n = 1; n <= 7; ++n)
        v[DisplayBox(n)] = o.display[size_t(n - 1)] ? "1" : "0";
    v["defaut_shield"] = std::to_string(o.defaultShield);
}

void SaveFormEditorPage(const DialogVariables& v)
{
    // Starts from the options in force, so every field missing from the map keeps its value.
    FormEditorOptions o = gSettingsServices.GetFormEditorOptions();
    const auto box = [&](const std::string& name, bool keep) {
        auto it = v.find(name);
        return it == v.end() ? keep : it->second == "1";
    };
    o.magneticAnchors = box("fe_autoMagnet", o.magneticAnchors);
    // The popup counts from 1 and the colour from 0; items below 1 are treated as the first.
    o.gridColour = int16_t(std::max(ToInt(v, "vfe_color", o.gridColour + 1), 1) - 1);
    // A move of less than one pixel would not move anything.
    o.step = int16_t(std::clamp(ToInt(v, "fe_pas_deplacement", o.step), 1, 100));
    o.autoScroll1 = box("fe_autoscroll1", o.autoScroll1);
    o.autoScroll2 = box("fe_autoscroll2", o.autoScroll2);
    for (int n = 1; n <= 7; ++n)
        o.display[size_t(n - 1)] = box(DisplayBox(n), o.display[size_t(n - 1)]);
    o.defaultShield = int16_t(ToInt(v, "defaut_shield", o.defaultShield));
    gSettingsServices.SetFormEditorOptions(o);
    gSettingsServices.RefreshFormEditors();
}

// --- Listening address and network name -----------------------------------------------

AddressPopup FillAddressPopup(uint32_t current, const std::vector<uint32_t>& addresses)
{
    AddressPopup popup;
    // The first item stands for no particular address and is paired with 0, so items and addresses
    // keep the same positions.
    popup.items.push_back(ItemText(401, 29));
    popup.addresses.push_back(0);
    for (uint32_t a : addresses) {
        popup.items.push_back(HostDottedAddress(a));
        popup.addresses.push_back(a);
    }
    // Begins after the first item and ignores a current address of 0. An address this machine no
    // longer has matches nothing, and the selection keeps its initial value.
    for (size_t i = 1; i < popup.addresses.size(); ++i)
        if (current != 0 && popup.addresses[i] == current)
            popup.selected = int32_t(i + 1);
    return popup;
}

uint32_t SelectedAddress(const AddressPopup& popup, int32_t item)
{
    // Item 1 and anything outside the list both mean no particular address.
    if (item <= 1 || size_t(item) > popup.addresses.size())
        return 0;
    return popup.addresses[size_t(item - 1)];
}

void WebAddressChoiceClicked(DialogVariables& v, const std::string& object)
{
    if (object != "rweb_anyip" && object != "rweb_oneip")
        return;
    const bool one = object == "rweb_oneip";
    // Only the choice of any address empties the four fields; choosing one address enables them
    // and keeps what they hold.
    for (int n = 0; n < 4; ++n) {
        const std::string field = "ipaddr" + std::to_string(n);
        if (!one)
            v[field].clear();
        v[field + ".enabled"] = one ? "1" : "0";
    }
}

std::string NetworkSettingsDocumentPath()
{
    const std::string folder = HostSettingsFolder();
    return folder.empty() ? std::string() : folder + "/Network.xml";
}

int32_t ReadSelectedNetworkName(std::string& name)
{
    name.clear();
    const std::string path = NetworkSettingsDocumentPath();
    if (path.empty() || ReadXmlDocumentText(path, "/Network/SelectName", name) != SettingsStatus::Ok) {
        // Cleared once more because the failed read may have left something in it, so the name is
        // always empty when the result is -1.
        name.clear();
        return -1;
    }
    return 0;
}

// --- Web pages --------------------------------------------------------------------------

namespace {

// Kilobytes is stored as a count of bytes and shown divided by 1024; the other two kinds are shown
// as they are stored.
enum class WebKind { Long, Text, Kilobytes };

struct WebSetting {
    const char* variable;
    char type[5];
    int16_t id;
    WebKind kind;
};

// The web server's settings shown on the web pages, by their keys; the values and
// their defaults are the web server's.
constexpr WebSetting kWeb[] = {
    { "WebCharSet", "cset", -1, WebKind::Long },
    { "WebExtChars", "xchr", -1, WebKind::Long },
    { "WebCookies", "cook", -1, WebKind::Long },
    { "WebPath", "path", -1, WebKind::Text },
    { "WebVars", "wvar", -1, WebKind::Long },
    { "WebCache", "wpgc", -1, WebKind::Kilobytes },
    { "bAllowWebCache", "wpgo", -1, WebKind::Long },
    { "WebRemoveSlash", "wsla", -1, WebKind::Long },
    { "WebHomePage", "hmpg", -1, WebKind::Text },
    { "WebSevenQPass", "wpas", -1, WebKind::Long },
    { "WebDvPass", "wpas", -2, WebKind::Long },
    { "WebGenUser", "wgen", -1, WebKind::Long },
    { "sslport", "sslP", -1, WebKind::Long },
    { "WebUseKeepAlive", "keAl", -1, WebKind::Long },
    { "WebKAMax", "keMR", -1, WebKind::Long },
    { "WebKATimeout", "keTI", -1, WebKind::Long },
    { "WebPriority", "wePR", -1, WebKind::Long },
    { "WebJSControl", "wjsc", -1, WebKind::Long },
    { "WebLog", "wlog", -1, WebKind::Long },
    { "WebMaxTasks", "wprs", -3, WebKind::Long },
    { "WebAllow7QConnect", "7QCo", -1, WebKind::Long },
    { "vSoapAllow", "SOOK", -1, WebKind::Long },
    { "vSoapServiceName", "SOse", -1, WebKind::Text },
    { "vSoapNamespace", "SOna", -1, WebKind::Text },
    { "vSoapPrefix", "SOpr", -1, WebKind::Text },
};


// "a.b.c.d" as a number; 0 for anything else.
uint32_t DottedToAddress(const std::string& text)
{
    // Each part moves the earlier ones up by eight bits, so the parts 1, 2, 3 and 4 give
    // 0x01020304, the first in the highest byte. The result 0 for bad text is the same as for no
    // address, which suits the popup.
    uint32_t address = 0;
    int parts = 0;
    size_t at = 0;
    while (parts < 4) {
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        // Refuses an empty part and one of more than three digits; this also keeps the number
        // small enough for atoi.
        if (end == at || end - at > 3)
            return 0;
        const int value = std::atoi(text.substr(at, end - at).c_str());
        if (value > 255)
            return 0;
        address = address << 8 | uint32_t(value);
        ++parts;
        // The first three parts must be followed by a dot, and the fourth must end the text, so
        // trailing characters make the whole text invalid.
        if (parts < 4) {
            if (end >= text.size() || text[end] != '.')
                return 0;
            at = end + 1;
        } else if (end != text.size()) {
            return 0;
        }
    }
    return address;
}
constexpr int32_t kTicksPerMinute = 3600;

} // namespace

void LoadWebPages(DialogVariables& v)
{
    SettingsServices& web = gSettingsServices;
    // Has to come before the reads below, which ask the service for the values it has loaded.
    web.LoadWebSettings();
    for (const WebSetting& w : kWeb) {
        const ResType type = Type(w.type);
        switch (w.kind) {
        case WebKind::Long: v[w.variable] = std::to_string(web.GetWebNumber(type, w.id)); break;
        case WebKind::Kilobytes: v[w.variable] = std::to_string(web.GetWebNumber(type, w.id) / 1024); break;
        case WebKind::Text: v[w.variable] = web.GetWebText(type, w.id); break;
        }
    }
    const int32_t ticks = web.GetWebNumber(Type("tim!"), -1);
    // The web server marks no limit with a special number of ticks, not with 0 as the database's
    // own time does, so it is recognised before the division into minutes.
    const bool never = ticks == kNeverTicks;
    v["xtimeoutw"] = std::to_string(MinutesToSlider(never ? 0 : ticks / kTicksPerMinute, never));
    v["WebNoContext"] = web.GetWebContextMode() ? "0" : "1";
    const AddressPopup popup = FillAddressPopup(web.GetListeningAddress(), gNetworkServices.LocalAddresses());
    v["ipaddrlist.items"] = JoinDialogArray(popup.items);
    v["ipaddrlist"] = std::to_string(popup.selected);
}

void SaveWebPages(const DialogVariables& v)
{
    SettingsServices& web = gSettingsServices;
    for (const WebSetting& w : kWeb) {
        auto it = v.find(w.variable);
        if (it == v.end())
            continue;
        const ResType type = Type(w.type);
        switch (w.kind) {
        // An empty field keeps the number the service already has.
        case WebKind::Long: web.SetWebNumber(type, w.id, ToInt(v, w.variable, web.GetWebNumber(type, w.id))); break;
        case WebKind::Kilobytes:
            // Multiplied in 64 bits and clamped, so a large entry ends at INT32_MAX and a negative
            // one at 0.
            web.SetWebNumber(type, w.id,
                             int32_t(std::clamp<int64_t>(int64_t(ToInt(v, w.variable, 0)) * 1024, 0, INT32_MAX)));
            break;
        case WebKind::Text: web.SetWebText(type, w.id, it->second); break;
        }
    }
    // The web server's password switch off takes the 7Q password switch with it.
    if (auto it = v.find("WebDvPass"); it != v.end() && ToInt(v, "WebDvPass", 0) == 0)
        web.SetWebNumber(Type("wpas"), -1, 0);
    if (v.count("xtimeoutw")) {
        bool never = false;
        const int32_t minutes = SliderToMinutes(ToInt(v, "xtimeoutw", 0), never);
        web.SetWebNumber(Type("tim!"), -1, never ? kNeverTicks : minutes * kTicksPerMinute);
    }
    if (v.count("WebNoContext"))
        web.SetWebContextMode(ToInt(v, "WebNoContext", 0) == 0);
    if (auto it = v.find("ipaddrlist"); it != v.end()) {
        auto items = v.find("ipaddrlist.items");
        // Rebuilds the addresses from the item texts the form carried, since the numbers
        // themselves are not among its variables. The first text is not an address, so its 0 is
        // added directly, and without any texts the selection gives 0.
        AddressPopup popup;
        if (items != v.end()) {
            popup.items = SplitDialogArray(items->second);
            popup.addresses.push_back(0);
            for (size_t i = 1; i < popup.items.size(); ++i)
                popup.addresses.push_back(DottedToAddress(popup.items[i]));
        }
        web.SetListeningAddress(SelectedAddress(popup, ToInt(v, "ipaddrlist", 1)));
    }
    // The web server writes every value back, its limits applied.
    web.SaveWebSettings();
}
