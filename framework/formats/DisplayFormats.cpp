// Number and text display formats.
#include "framework/formats/DisplayFormats.h"

#include "framework/services/StorageServices.h"
#include "framework/formats/DateFormats.h"
#include "framework/formats/FormatSettings.h"
#include "framework/formats/NumberTexts.h"
#include "framework/text/TextCompare.h"
#include "toolbox/Memory.h"
#include "toolbox/Numbers.h"
#include "toolbox/Reals.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Lays numbers and texts out by a format string, replacing the Pascal string in place. A format is
// given directly or as "|name", which is looked up in a stored table, and its special characters
// come from the startup settings. For numbers, a leading command character selects a conversion
// such as hexadecimal or time; other formats are split into sections, and the digits of the number
// are placed into the placeholders of the chosen section. Texts are placed from the right. An
// empty or unresolved format leaves the text unchanged.
constexpr int kMaxFormat = 80;
constexpr int kStoredNameRoom = 34;
constexpr int kStoredTextRoom = 80;
constexpr int kPathFormatLimit = 40;

// The current resource file is global toolbox state, so it is switched just for this lookup and
// put back even when nothing is found. The lookup is confined to the structure's file, so a
// resource of the same type in another open file does not answer.
Handle StructureStoredFormats()
{
    const int16_t file = gStorageServices.StructureResFile();
    if (file < 0)
        return nullptr;
    const int16_t current = TbResFileGetCurrent();
    TbResFileSetCurrent(file);
    Handle h = TbResourceGetFromCurrentFile("ST7Q"_os, 0);
    TbResFileSetCurrent(current);
    return h;
}

// Replaceable through SetStoredFormatsSource; LookUpStoredFormat asks it anew on each call and
// neither keeps nor disposes of the handle.
StoredFormatsSource gStoredFormats = StructureStoredFormats;

std::string Chars(ConstStringPtr s, int limit = 255)
{
    return std::string(reinterpret_cast<const char*>(s + 1), size_t(s[0] < limit ? s[0] : limit));
}

void SetPascal(StringPtr out, const std::string& text, size_t limit = kMaxFormat)
{
    const size_t n = text.size() > limit ? limit : text.size();
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

// The roles by index: 0 to 3 the placeholder kinds, 4 the decimal point of a format, 5 the section
// separator, 6 the fill character, 7 the command character.
const uint8_t* FormatChars() { return CurrentStartupSettings().formatChars; }

// The placeholder kind (0..3) of character i of a format, -1 for a literal (the
// second byte of a two-byte character is always a literal).
int PlaceholderKind(const std::string& format, size_t i)
{
    if (SystemByteKind(format.data(), int32_t(i)) == 1)
        return -1;
    // The bytes are compared unsigned, because a plain char above 127 may be negative and would
    // then match none of the settings.
    for (int k = 0; k < 4; ++k)
        if (uint8_t(format[i]) == FormatChars()[k])
            return k;
    return -1;
}

// The format itself, or the stored format that a "|name" names.
bool ResolveFormat(ConstStringPtr format, std::string& out)
{
    out = Chars(format, kMaxFormat);
    // The lookup happens once: a stored format that itself begins with '|' is not followed
    // further. An unknown name gives an empty format and so false.
    if (!out.empty() && out[0] == '|') {
        Str255 stored;
        LookUpStoredFormat(stored, format);
        out = Chars(stored, kMaxFormat);
    }
    return !out.empty();
}

// Answers false, with the text untouched, when the format is no command; the caller then goes on
// with the ordinary layout.
bool SpecialNumberFormat(StringPtr text, const std::string& format)
{
    const uint8_t command = FormatChars()[7];
    if (format.size() < 2 || uint8_t(format[0]) != command)
        return false;
    const char kind = format[1];
    if (kind == '$') {
        static const char kDigits[] = "0123456789ABCDEF";
        uint32_t value = uint32_t(PStringToLong(text));
        std::string digits;
        // Runs at least once, so that 0 gives the digit "0". Negative numbers appear as their
        // 32-bit pattern: -1 becomes eight F.
        do {
            digits.insert(digits.begin(), kDigits[value & 15]);
            value >>= 4;
        } while (value != 0);
        // The characters after the '$' set the least width: with four of them, 255 becomes
        // "$00FF". Longer values are not cut.
        if (format.size() < 35 && digits.size() < format.size() - 2)
            digits.insert(0, format.size() - 2 - digits.size(), '0');
        SetPascal(text, "$" + digits);
    } else if (kind == 'X' || kind == 'x') {
        HexToPString(uint32_t(PStringToLong(text)), text, true);
    } else if (kind == '/') {
        int32_t seconds;
        // A text with a decimal separator is read as a real and converted; other texts take the
        // plain integer route.
        if (std::memchr(text + 1, CurrentStartupSettings().decimalSeparator, text[0]) != nullptr) {
            double value = 0;
            PStringToReal(text, &value, false);
            seconds = RealToLong(value);
        } else {
            seconds = PStringToLong(text);
        }
        // The digit after the '/' is the kind for TimeToString, 0 when absent. With 2, 3700
        // seconds shows hours and minutes, 01 and 01.
        const int16_t timeKind = format.size() >= 3 && format[2] >= '0' && format[2] <= '9' ? format[2] - '0' : 0;
        TimeToString(seconds, text, timeKind);
    } else {
        // The exact value behind the text (a text without one is read instead).
        double value = 0;
        // The eight bytes right after the last character are taken as a double, so the caller must
        // have put the value there. A text of up to 247 characters leaves room for them in its 256
        // bytes.
        if (text[0] + 1 + 8 <= 256)
            std::memcpy(&value, text + 1 + text[0], 8);
        else
            PStringToReal(text, &value, false);
        const std::string rest = format.substr(1);
        int digits = 3;
        // At most four characters, all digits, reach std::stoi, so it can neither throw nor
        // overflow. The result is held between 3 and 18: "1" gives 3 and "25" gives 18.
        if (!rest.empty() && rest.size() <= 4 && rest.find_first_not_of("0123456789") == std::string::npos)
            digits = std::stoi(rest);
        digits = digits < 3 ? 3 : (digits > 18 ? 18 : digits);
        Str255 decimal;
        TbRealToDecimalText({ kTbDecimalFloating, 0, int16_t(digits) }, value, decimal);
        std::string s;
        for (int i = 1; i <= decimal[0]; ++i) {
            if (decimal[i] == ' ')
                continue;
            // The toolbox writes a '.', which is exchanged for the separator in the settings.
            s += decimal[i] == '.' ? char(CurrentStartupSettings().decimalSeparator) : char(decimal[i]);
        }
        SetPascal(text, s);
    }
    return true;
}

std::vector<std::string> Sections(const std::string& format)
{
    // Starts with one section, so callers may use the first without a check. A separator at the
    // end adds an empty section.
    std::vector<std::string> sections(1);
    const char separator = char(FormatChars()[5]);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == separator && PlaceholderKind(format, i) < 0)
            sections.emplace_back();
        else
            sections.back() += format[i];
    }
    return sections;
}

// One byte of the section being laid out. A filled cell holds a digit in ch, a removed cell is
// left out of the result, and integer marks the cells in front of the point.
struct Cell {
    char ch;
    int kind;          // -1 literal, 0..3 placeholder
    bool filled = false;
    bool removed = false;
    bool integer = false;
};

} // namespace

StoredFormatsSource SetStoredFormatsSource(StoredFormatsSource source)
{
    // The previous source is handed back so that a caller can restore it later. An empty source
    // reinstates the lookup in the structure's file.
    StoredFormatsSource previous = gStoredFormats;
    gStoredFormats = source ? std::move(source) : StoredFormatsSource(StructureStoredFormats);
    return previous;
}

void LookUpStoredFormat(StringPtr out, ConstStringPtr format)
{
    // Cleared first, so each early return below means "no such format".
    out[0] = 0;
    Handle h = gStoredFormats();
    if (h == nullptr || !TbHandleIsValid(h) || *h == nullptr)
        return;
    // A copy: the name comparison may move memory.
    const int32_t size = TbHandleGetSize(h);
    if (size < 2)
        return;
    const std::vector<uint8_t> data(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
    // The count is stored high byte first and read as signed; a negative one is refused below.
    const int32_t count = int16_t(uint16_t(data[0] << 8 | data[1]));
    // Computed in 64 bits, and the whole table must lie within the data before an entry is read.
    if (count < 0 || 2 + int64_t(count) * kStoredFormatEntrySize > size)
        return;
    Str255 name;
    // Drops the leading '|': "|Price" has length 6 and gives a name of 5 characters, copied from
    // the second character on.
    name[0] = format[0] > 0 ? uint8_t(format[0] - 1) : 0;
    std::memcpy(name + 1, format + 2, name[0]);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = data.data() + 2 + size_t(i) * kStoredFormatEntrySize;
        const uint8_t* storedName = entry;
        const uint8_t* storedText = entry + kStoredNameRoom;
        // Both rooms include the length byte, so a name has at most 33 characters and a text at
        // most 79. An entry that breaks this ends the search, even if a later one would match.
        if (storedName[0] >= kStoredNameRoom || storedText[0] >= kStoredTextRoom)
            return;
        Str255 candidate;
        std::memcpy(candidate, storedName, size_t(storedName[0]) + 1);
        // The first matching entry wins when names occur twice.
        if (CompareObjectNames(candidate, name) != 0)
            continue;
        std::string text = Chars(storedText);
        if (!text.empty() && text[0] == ':' && text.size() > size_t(kPathFormatLimit))
            text.resize(kPathFormatLimit);
        SetPascal(out, text);
        return;
    }
}

void ApplyNumberFormat(StringPtr text, ConstStringPtr formatIn)
{
    // A format of a single control character also means "no format".
    if (text[0] == 0 || formatIn[0] == 0 || (formatIn[0] < 2 && formatIn[1] < ' '))
        return;
    std::string format;
    if (!ResolveFormat(formatIn, format))
        return;
    if (SpecialNumberFormat(text, format))
        return;
    std::string number = Chars(text, kMaxFormat);
    // Numbers in exponent notation have no plain digit sequence to place, so they stay as they
    // are. The command formats above come first and still handle them.
    if (number.find('e') != std::string::npos)
        return;

    const std::vector<std::string> sections = Sections(format);
    // The comparison is with the exact text "0"; "0.00" goes through the ordinary sections.
    if (sections.size() >= 3 && number == "0") {
        SetPascal(text, sections[2]);
        return;
    }
    const bool negative = !number.empty() && number[0] == '-';
    std::string section = sections[0];
    bool negativeSection = false;
    // The sign is taken off before the digits are split. With a section of its own, a negative
    // number shows just what that section contains, and no "-" is added later.
    if (negative) {
        number.erase(0, 1);
        if (sections.size() >= 2) {
            section = sections[1];
            negativeSection = true;
        }
    }

    // The digits on both sides of the decimal separator.
    const char separator = char(CurrentStartupSettings().decimalSeparator);
    const size_t split = number.find(separator);
    std::string integerDigits = number.substr(0, split);
    const std::string fractionDigits = split == std::string::npos ? std::string() : number.substr(split + 1);
    // Leading zeros (an integer part of 0 among them) fill nothing.
    integerDigits.erase(0, integerDigits.find_first_not_of('0') == std::string::npos
                               ? integerDigits.size()
                               : integerDigits.find_first_not_of('0'));

    std::vector<Cell> cells;
    size_t point = std::string::npos;
    for (size_t i = 0; i < section.size(); ++i) {
        const int kind = PlaceholderKind(section, i);
        // The first point character divides the section; later ones are ordinary literals.
        if (kind < 0 && point == std::string::npos && uint8_t(section[i]) == FormatChars()[4])
            point = i;
        cells.push_back({ section[i], kind });
    }
    const size_t integerEnd = point == std::string::npos ? cells.size() : point;
    for (size_t i = 0; i < integerEnd; ++i)
        cells[i].integer = true;

    // The fraction from left to right; a fraction of zeros counts as unfilled.
    if (point != std::string::npos) {
        std::vector<size_t> placed;
        bool significant = false;
        size_t next = 0;
        // Digits without a placeholder are cut, not rounded: "456" in two places gives 4 and 5.
        for (size_t i = point + 1; i < cells.size() && next < fractionDigits.size(); ++i) {
            if (cells[i].kind < 0)
                continue;
            const char digit = fractionDigits[next++];
            cells[i].ch = digit;
            cells[i].filled = true;
            placed.push_back(i);
            significant = significant || (digit >= '1' && digit <= '9');
        }
        // Judged by the placed digits alone, so "004" in two places also counts as zeros. The
        // cells get their format characters back and are then treated by kind like other unfilled
        // ones.
        if (!significant) {
            for (size_t i : placed) {
                cells[i].filled = false;
                cells[i].ch = section[i];
            }
        }
    }

    // The integer digits from right to left.
    size_t placedDigits = 0;
    // Literals are stepped over, so they end up between the digits: with P for a placeholder, 1234
    // in P,PPP gives 1,234.
    for (size_t i = integerEnd; i-- > 0 && placedDigits < integerDigits.size();) {
        if (cells[i].kind < 0)
            continue;
        cells[i].ch = integerDigits[integerDigits.size() - 1 - placedDigits++];
        cells[i].filled = true;
    }
    // Digits were left over. A section without integer placeholders places none and does not count
    // as overflow.
    const bool overflow = placedDigits > 0 && placedDigits < integerDigits.size();

    // Unfilled placeholders: 0 goes, 1 becomes the fill character, 2 and 3 stay.
    // The "-" of a number without its own section goes in front of the first integer
    // digit; when none was placed, in front of the first kept "0"-like placeholder of
    // the integer part, else in front of the point.
    size_t anchor = integerEnd;
    for (size_t i = 0; i < integerEnd; ++i)
        if (cells[i].filled) {
            anchor = i;
            break;
        }
    if (anchor == integerEnd)
        for (size_t i = 0; i < integerEnd; ++i)
            if (cells[i].kind == 2 || cells[i].kind == 3) {
                anchor = i;
                break;
            }
    bool removedBefore = false;
    for (size_t i = 0; i < cells.size(); ++i) {
        Cell& c = cells[i];
        if (c.kind < 0) {
            // A literal inside the removed run in front of the integer digits goes
            // with it.
            if (c.integer && i < anchor && removedBefore)
                c.removed = true;
            continue;
        }
        if (c.filled)
            continue;
        if (c.kind == 0) {
            c.removed = true;
            // Example with P of kind 0: 12 in P,PPP removes the first two P and the comma between
            // them, leaving 12. A literal in front of the first removed placeholder, such as a
            // currency sign, stays.
            removedBefore = removedBefore || c.integer;
        } else if (c.kind == 1) {
            c.ch = char(FormatChars()[6]);
        }
    }

    std::string result;
    size_t anchorOut = std::string::npos;
    int beforeAnchorKind = -1; // the placeholder kind of the character right before it
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        if (i == anchor)
            anchorOut = result.size();
        if (c.removed)
            continue;
        if (i < anchor)
            beforeAnchorKind = c.kind;
        result += c.ch;
    }
    // Without a point and without a usable integer cell, the anchor lies past the last cell and
    // the sign goes to the end.
    if (anchorOut == std::string::npos)
        anchorOut = result.size();
    if (negative && !negativeSection) {
        // The "-" takes over the place of a kept fill or kind 2 character, so the width does not
        // change: -12 in four places of kind 1 gives one fill character, then "-12". Otherwise it
        // is inserted.
        if (anchorOut > 0 && (beforeAnchorKind == 1 || beforeAnchorKind == 2))
            result[anchorOut - 1] = '-';
        else
            result.insert(anchorOut, 1, '-');
    }
    // A number that does not fit is shown as a row of '<' of the same length, so that cut digits
    // are not mistaken for a value.
    if (overflow)
        result.assign(result.size(), '<');
    SetPascal(text, result);
}

void ApplyTextFormat(StringPtr text, ConstStringPtr formatIn)
{
    if (formatIn[0] <= 1 || text[0] == 0)
        return;
    std::string format;
    if (!ResolveFormat(formatIn, format) || format.size() <= 1)
        return;
    const std::string characters = Chars(text);
    std::vector<bool> filled(format.size(), false);
    size_t next = characters.size();
    // Placed from the right, so surplus characters at the left are lost: "1234567" in four places
    // keeps "4567".
    for (size_t i = format.size(); i-- > 0 && next > 0;) {
        if (PlaceholderKind(format, i) < 0)
            continue;
        format[i] = characters[--next];
        filled[i] = true;
    }
    // Everything from the first to the last unfilled placeholder of kind 0 goes.
    size_t first = std::string::npos, last = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // The filled test is needed because a placed character may itself look like a placeholder.
        if (!filled[i] && PlaceholderKind(format, i) == 0) {
            if (first == std::string::npos)
                first = i;
            last = i;
        }
    }
    // Since filling runs from the right, no placed character lies in this range, but literals and
    // other unfilled placeholders do go with it. With P of kind 0, "12" in PP-PP gives "-12", and
    // "1" gives "1".
    if (first != std::string::npos)
        format.erase(first, last - first + 1);
    SetPascal(text, format);
}
