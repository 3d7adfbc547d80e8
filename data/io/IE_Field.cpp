/*
 * Moves column values between typed form and text, in both directions, through a window of
 * elements indexed from 0. A column fills its window from the current record's image, from a
 * process variable, or from text and values handed to it; these paths all store through ElementAt,
 * which keeps the count of valid elements. FormatValue and FormatPadded then read an element back
 * and write it as the column's kind and format ask. An item has to be bound before a capture or a
 * text can be stored, since it supplies the field or variable and the type. The first value stored
 * after a clear sets the window's type, and later ones leave it alone.
 */
#include "data/io/IE_Field.h"

#include "data/io/IE.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/core/VScalars.h"
#include "framework/core/VTextFormSettings.h"
#include "framework/core/VTextForms.h"
#include "framework/text/IndexedStrings.h"
#include "host/Extended80.h"
#include "language/runtime/Variables.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The string starts zeroed, so a lookup that writes nothing gives an empty text; IEBooleanWord
// relies on an empty result to choose its own words.
std::string ListString(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// As printf's "%.15g" in the C locale (the program never sets another), without its
// cost: the export of a real column spent most of its time there.
void FormatRealInto(double v, std::string& out)
{
    if (ShortRealDigits(v, 15, out))
        return;
    char buffer[64];
    // Fifteen significant digits hide the binary rounding of a double: 0.1 + 0.2 comes out as 0.3,
    // not 0.30000000000000004. The longest such text, with sign and exponent, is far shorter than
    // the buffer.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
    out.assign(buffer, r.ec == std::errc() ? size_t(r.ptr - buffer) : 0);
}

// printf's "%0*d".
void AppendZeroPadded(std::string& out, int32_t value, int width)
{
    char text[48];
    char* end = text + sizeof text;
    char* p = end;
    // Negating as unsigned keeps the lowest int32_t defined: -2147483648 has the magnitude
    // 2147483648, which no int32_t can hold.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const int digits = int(end - p);
    // The sign counts towards the width, as in printf: -5 at width 4 has one digit and one sign,
    // so two zeros are added and "-005" results. The cap leaves one place in the buffer for the
    // sign, however large the width.
    const int zeros = std::min(std::max(width - digits - (value < 0 ? 1 : 0), 0), int(p - text) - 1);
    for (int i = 0; i < zeros; ++i)
        *--p = '0';
    if (value < 0)
        *--p = '-';
    out.append(p, size_t(end - p));
}

// "MM/DD/YYYY" as "%02d/%02d/%04d" writes it.
void FormatDateInto(int16_t month, int16_t day, int16_t year, std::string& out)
{
    // Within these ranges each part has exactly its two or four digits, so the text can be built
    // in place: month 3, day 7, year 2024 gives "03/07/2024". Other values, such as a negative
    // part or a five-digit year, take the padded path below, which can give a longer text.
    if (month >= 0 && month < 100 && day >= 0 && day < 100 && year >= 0 && year < 10000) {
        const char text[10] = { char('0' + month / 10), char('0' + month % 10), '/',
                                char('0' + day / 10),   char('0' + day % 10),   '/',
                                char('0' + year / 1000), char('0' + year / 100 % 10),
                                char('0' + year / 10 % 10), char('0' + year % 10) };
        out.assign(text, sizeof text);
        return;
    }
    out.clear();
    AppendZeroPadded(out, month, 2);
    out.push_back('/');
    AppendZeroPadded(out, day, 2);
    out.push_back('/');
    AppendZeroPadded(out, year, 4);
}

std::string FormatDecimals(double v, int decimals)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
    return buffer;
}

// Hours are not wrapped at a day: 3725 seconds give "01:02:05" and 90000 give "25:00:00". A
// negative count is written as "00:00:00".
std::string FormatTime(int64_t seconds)
{
    char buffer[32];
    long long s = seconds < 0 ? 0 : seconds;
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buffer;
}

// Mac Roman bytes as the text conversions read them (each byte one unit).
std::u16string Units(const std::string& text)
{
    std::u16string u;
    u.reserve(text.size());
    // The step through uint8_t matters where char is signed: byte 0x8E must become unit 0x008E,
    // while a direct conversion would extend the sign to 0xFF8E.
    for (char c : text)
        u.push_back(char16_t(uint8_t(c)));
    return u;
}

// True when count characters starting at from exist and are all decimal digits. A text that is too
// short gives false, so callers may ask before they know its length.
bool Digits(const std::string& t, size_t from, size_t count)
{
    if (from + count > t.size())
        return false;
    for (size_t i = from; i < from + count; ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return true;
}

// "yyyy-mm-dd", alone or followed by a time ("T..." or a space): what XML files and
// other programs write, read the same whatever the system's date order.
bool ReadIsoDate(const std::string& t, DateRecord& out)
{
    // The order of the tests is what keeps the indexing in bounds: the length is checked before
    // characters 4 and 7 are read. Once the digits are confirmed, std::stoi below cannot throw.
    // Only the shape is tested here, so "2001-02-31" passes and is left to the caller's calendar
    // check.
    if (!Digits(t, 0, 4) || t.size() < 10 || t[4] != '-' || t[7] != '-' || !Digits(t, 5, 2) || !Digits(t, 8, 2))
        return false;
    if (t.size() > 10 && t[10] != 'T' && t[10] != ' ')
        return false;
    out.year = int16_t(std::stoi(t.substr(0, 4)));
    out.month = int16_t(std::stoi(t.substr(5, 2)));
    out.day = int16_t(std::stoi(t.substr(8, 2)));
    return true;
}

// The text of the empty date and of a date that is none are both empty.
void DateValueInto(const IE_Value& v, int16_t format, std::string& text)
{
    if (v.year == 0 && v.month == 0 && v.day == 0) {
        text.clear();
        return;
    }
    // Format 0 is the text exports always wrote: month/day/year in full.
    if (format == 0) {
        FormatDateInto(v.month, v.day, v.year, text);
        return;
    }
    text = DateText(DateRecord { v.day, v.month, v.year }, format);
}

// What std::to_string writes, into a text that keeps its room.
void IntegerInto(int64_t value, std::string& text)
{
    char digits[24];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    text.assign(digits, size_t(r.ptr - digits));
}

// Format 0 is the plain hh:mm:ss text, as format 0 is the plain month/day/year for dates; other
// numbers go to the system's time formats.
std::string TimeValueText(int64_t seconds, int16_t format)
{
    if (format == 0)
        return FormatTime(seconds);
    return TimeText(int32_t(seconds), format);
}

} // namespace

DateRecord IEDateOfText(const std::string& text)
{
    DateRecord d {};
    // The ISO form is tried first because its order is fixed. Text of another shape is read by the
    // current date settings, with the current year passed along.
    if (!ReadIsoDate(text, d))
        d = ParseDateText(Units(text), CurrentTextFormSettings(), CurrentLocalYear());
    // Only a day of the calendar is kept: 13/45/2000 or 31/02/2001 would be stored as
    // they stand and written back as digits that are no date.
    return IsValidDate(d) ? d : DateRecord {};
}

// Text that is no time gives 0, so the result does not tell it apart from midnight.
int32_t IESecondsOfText(const std::string& text)
{
    const int32_t seconds = ParseHourText(Units(text), CurrentTextFormSettings());
    return seconds == kInvalidTimeText ? 0 : seconds;
}

// The words come from items 7 (true) and 8 (false) of string list 50, with English ones when the
// item is empty. IsTrueText compares against the same word, so a column without a format reads
// back what FormatValue wrote.
std::string IEBooleanWord(bool value)
{
    std::string w = ListString(50, value ? 7 : 8);
    if (w.empty())
        w = value ? "True" : "False";
    return w;
}

IE_Field::IE_Field(IE* engine) : engine(engine) { }

IE_Field::IE_Field(uint8_t kind, const std::string& name, IE* engine) : engine(engine), kind(kind), name(name) { }

// The width in characters for fixed-width output. An alpha field uses its own length, and 80 when
// that is unknown or the item is no field. Kinds not listed, such as pictures and BLOBs, get 0,
// and FormatPadded then writes nothing for them.
int16_t IE_Field::DefaultWidth() const
{
    switch (kind) {
    case kIEAlpha:
    case kIEFixedString: {
        int16_t length = item && item->IsField() ? item->FieldLength() : 0;
        return length > 0 ? length : 80;
    }
    case kIEReal: return 16;
    case kIEText: return 80;
    case kIEDate:
    case kIETime: return 8;
    case kIEBoolean:
    case kIEInteger:
    case kIELong:
    case kIELong8: return 10;
    default: return 0;
    }
}

// The field keeps its own copy of the item, so the caller's may go away afterwards. The kind
// follows the new item and becomes 0 for null or for an item that is no field. The window is left
// as it was.
uint8_t IE_Field::BindItem(const IE_Item* newItem, bool)
{
    item = newItem ? std::make_unique<IE_Item>(*newItem) : nullptr;
    kind = item && item->IsField() ? item->FieldType() : 0;
    return kind;
}

void IE_Field::GetTitle(std::string& text, bool withTable, bool withLength) const
{
    if (!item) {
        text.clear();
        return;
    }
    item->GetTitle(text, withTable, withLength);
}

// Counts the run of "0" and "#" after the first "." of a real column's format: "#,##0.00" gives 2,
// and "0.0#;(0.0#)" also gives 2 because the ";" ends the run. Without a format or a dot the
// result is 0, and FormatValue looks at the format again to tell those cases apart.
int16_t IE_Field::DecimalCount() const
{
    if (kind != kIEReal || formatText.empty())
        return 0;
    size_t dot = formatText.find('.');
    if (dot == std::string::npos)
        return 0;
    int16_t n = 0;
    for (size_t i = dot + 1; i < formatText.size() && (formatText[i] == '0' || formatText[i] == '#'); ++i)
        ++n;
    return n;
}

// The test goes one way, towards the wider kind: a real column accepts integers and longs, but a
// long column accepts neither a real nor an integer. Kinds without a case accept just their own
// type.
bool IE_Field::AcceptsType(uint8_t type) const
{
    if (type == kind)
        return true;
    switch (kind) {
    case kIEAlpha: return type == kIEAlpha || type == kIEText || type == kIEFixedString;
    case kIEReal: return type == kIEInteger || type == kIELong || type == kIELong8 || type == 28;
    case kIEInteger: return type == kIELong || type == kIELong8;
    default: return false;
    }
}

// An index outside the valid elements gives a shared empty value, so the reference can be read in
// either case. A reference into the window must not be kept across ElementAt, which may reallocate
// it.
const IE_Value& IE_Field::GetElement(int32_t index) const
{
    static const IE_Value empty;
    if (index < 0 || index >= validCount)
        return empty;
    return window[size_t(index)];
}

// Gives a writable element and makes every index up to it valid. With 2 valid elements and index
// 4, elements 2, 3 and 4 are emptied and the count becomes 5, so skipped rows read as undefined
// and not as leftovers of an earlier window. The index must not be negative; the storing methods
// check that before they call.
IE_Value& IE_Field::ElementAt(int32_t index)
{
    if (validCount <= index) {
        if (int32_t(window.size()) <= index)
            window.resize(size_t(index) + 1);
        // Elements of an earlier window come back empty, their texts' room kept.
        for (int32_t i = validCount; i <= index; ++i) {
            IE_Value& e = window[size_t(i)];
            e.type = kIEUndefined;
            e.real = 0;
            e.integer = 0;
            e.day = e.month = e.year = 0;
            e.bytes.clear();
        }
        validCount = index + 1;
    }
    return window[size_t(index)];
}

// The elements themselves stay allocated with their old contents; the count of 0 hides them, and
// ElementAt empties each one as it becomes valid again. Resetting the type lets the next stored
// value set it anew.
void IE_Field::ClearWindow()
{
    validCount = 0;
    windowType = kIEUndefined;
}

// Can only shorten the window. A larger count is ignored, because elements past the valid ones may
// still hold old values; growing goes through ElementAt.
void IE_Field::SetValidCount(int32_t n)
{
    if (n >= 0 && n < validCount)
        validCount = n;
}

bool IE_Field::IsTrueText(const std::string& text) const
{
    if (!item || item->FieldType() != kIEBoolean)
        return false;
    // A boolean format holds the true word, a ";" and the false word: with "Yes;No" only "Yes" is
    // true. The comparison is exact, including case, and text that matches neither word counts as
    // false.
    std::string word = formatText.empty() ? IEBooleanWord(true) : formatText.substr(0, formatText.find(';'));
    return text == word;
}

// Writes one element as text. An index outside the window gives an empty text. With handleOut, the
// content of a text column goes there and text stays empty, so a caller that passes it has to look
// at both, as FormatPadded does. In plain mode each kind is written as alpha, which ignores number
// and boolean formats and limits strings to 255 bytes.
void IE_Field::FormatValue(std::string& text, int32_t index, std::string* handleOut, bool plain,
                           bool withPictures) const
{
    text.clear();
    if (handleOut)
        handleOut->clear();
    static const IE_Value kNone;
    const IE_Value& v = index >= 0 && index < validCount ? window[size_t(index)] : kNone;
    if (v.Empty())
        return;
    uint8_t as = plain ? kIEAlpha : kind;
    switch (as) {
    case kIEAlpha:
    case kIEFixedString:
        // The value's own type decides here, not the column's, since an alpha or plain column can
        // hold a number, date or time.
        switch (v.type) {
        case kIEAlpha: case kIEFixedString: case kIEText: text.assign(v.bytes, 0, 255); break;
        case kIEReal: FormatRealInto(v.real, text); break;
        case kIEInteger: case kIELong: case kIELong8: IntegerInto(v.integer, text); break;
        case kIEBoolean: text = IEBooleanWord(v.integer != 0); break;
        case kIETime: text = TimeValueText(v.integer, dateFormat); break;
        case kIEDate: DateValueInto(v, dateFormat, text); break;
        default: break;
        }
        break;
    case kIEReal: {
        // A real column may hold integers, which AcceptsType allows; their value is in the integer
        // member.
        double r = v.type == kIEReal ? v.real : double(v.integer);
        int16_t decimals = DecimalCount();
        // A format without a dot asks for whole numbers, so "###0" writes 12.7 as "13", while
        // "0.00" writes 3.14159 as "3.14". With no format at all the number keeps up to 15
        // significant digits.
        if (decimals > 0 || (!formatText.empty() && formatText.find('.') == std::string::npos))
            text = FormatDecimals(r, decimals);
        else
            FormatRealInto(r, text);
        break;
    }
    case kIEText:
        if (handleOut)
            *handleOut = v.bytes;
        else
            text = v.bytes;
        break;
    case kIEPicture:
    case kIEBlob:
        if (withPictures)
            text = v.bytes;
        break;
    case kIEDate:
        if (v.type == kIEDate)
            DateValueInto(v, dateFormat, text);
        break;
    case kIEBoolean: {
        bool on = v.integer != 0;
        size_t semi = formatText.find(';');
        if (semi != std::string::npos)
            text = on ? formatText.substr(0, semi) : formatText.substr(semi + 1);
        else
            text = IEBooleanWord(on);
        break;
    }
    case kIEInteger:
    case kIELong:
    case kIELong8:
        // A real in an integer column is cut towards zero, not rounded: 2.9 gives "2".
        IntegerInto(v.type == kIEReal ? int64_t(v.real) : v.integer, text);
        break;
    case kIETime:
        text = TimeValueText(v.integer, dateFormat);
        break;
    default:
        break; // an unsupported kind writes an empty value
    }
}

// Gives a text of exactly width bytes. Numbers, dates and times are padded on the left and the
// rest on the right: at width 6 with spaces, 42 becomes "    42" and "ab" becomes "ab    ". In
// plain mode everything is padded on the right as alpha.
void IE_Field::FormatPadded(std::string& text, int32_t index, bool plain, bool withPictures) const
{
    std::string handle;
    FormatValue(text, index, &handle, plain, withPictures);
    if (!handle.empty())
        text = handle;
    size_t w = size_t(width > 0 ? width : 0);
    // Longer text loses its end, so that the columns after it keep their positions: "abcdef" at
    // width 4 gives "abcd". A negative width counts as 0.
    if (text.size() >= w) {
        text.resize(w);
        return;
    }
    // Only the first byte of a pad code is used; a zero byte or missing settings mean a space.
    auto pad = [&](const uint8_t* p) { return char(p && p[0] ? p[0] : ' '); };
    const IE_Settings* s = settings;
    size_t missing = w - text.size();
    switch (plain ? kIEAlpha : kind) {
    case kIEReal: case kIEInteger: case kIELong: case kIELong8:
        text.insert(0, missing, pad(s ? s->numericPad : nullptr));
        break;
    case kIEDate: case kIETime:
        text.insert(0, missing, pad(s ? s->datePad : nullptr));
        break;
    default:
        text.append(missing, pad(s ? s->alphaPad : nullptr));
        break;
    }
}

IE_BaseField::IE_BaseField(std::unique_ptr<IE_Item> it, IE* engine) : IE_Field(engine)
{
    item = std::move(it);
    kind = item && item->IsField() ? item->FieldType() : 0;
    // Has to come last, because DefaultWidth reads both the item and the kind.
    width = DefaultWidth();
}

// Copies the item's field from its table's current record image into the given element. When there
// is no image or the field's bytes cannot be had, nothing is stored and the window keeps its
// count.
void IE_CritField::Capture(int32_t index)
{
    if (!item || !item->IsField() || index < 0)
        return;
    kind = item->FieldType();
    Handle image = TableState(item->table).image;
    if (!image)
        return;
    // The field's bytes where the image holds them; a BLOB's are copied out.
    struct InPlace {
        const uint8_t* at = nullptr;
        size_t length = 0;
        const uint8_t* data() const { return at; }
        size_t size() const { return length; }
        bool empty() const { return length == 0; }
        uint8_t operator[](size_t i) const { return at[i]; }
        const uint8_t* begin() const { return at; }
        const uint8_t* end() const { return at + length; }
    } bytes;
    // Declared outside the branches because bytes may point into it until the value is built.
    std::vector<uint8_t> copied;
    int32_t inPlace = 0;
    if (RecordFieldBytesInPlace(image, item->field, &bytes.at, &inPlace)) {
        bytes.length = size_t(inPlace);
    } else if (GetRecordFieldBytes(image, item->field, copied)) {
        bytes.at = copied.data();
        bytes.length = copied.size();
    } else {
        return;
    }
    IE_Value v;
    v.type = kind;
    // Fixed-size numbers are copied with memcpy, as the image gives no promise of alignment. When
    // there are too few bytes the target keeps the 0 it was set to.
    auto get = [&](auto& out) {
        if (bytes.size() >= sizeof out)
            std::memcpy(&out, bytes.data(), sizeof out);
    };
    switch (kind) {
    case kIEAlpha:
    case kIEFixedString:
        if (!bytes.empty())
            v.bytes.assign(reinterpret_cast<const char*>(bytes.data() + 1), std::min<size_t>(bytes[0], bytes.size() - 1));
        break;
    case kIEReal:
        if (bytes.size() >= kExtended80Size)
            v.real = HostExtended80ToDouble(bytes.data(), Extended80Order::LittleEndian);
        break;
    case kIEText: case kIEPicture: case kIEBlob:
        v.bytes.assign(bytes.begin(), bytes.end());
        break;
    case kIEDate: {
        int16_t d[3] = {};
        if (bytes.size() >= 6)
            std::memcpy(d, bytes.data(), 6);
        // Stored as three 16-bit numbers in the order day, month, year; fewer than 6 bytes leave
        // the empty date.
        v.day = d[0], v.month = d[1], v.year = d[2];
        break;
    }
    case kIEBoolean: v.integer = !bytes.empty() && bytes[0] != 0; break;
    case kIEInteger: { int16_t n = 0; get(n); v.integer = n; break; }
    case kIELong: case kIETime: { int32_t n = 0; get(n); v.integer = n; break; }
    case kIELong8: { int64_t n = 0; get(n); v.integer = n; break; }
    default: v.type = kIEUndefined; break;
    }
    if (windowType == kIEUndefined)
        windowType = kind;
    ElementAt(index) = std::move(v);
}

// Reads the process variable that the item names, the name cut to the 255 bytes a Pascal string
// can hold. An undefined variable, or one of a type without a case below, stores nothing.
void IE_VarField::Capture(int32_t index)
{
    if (!item || index < 0)
        return;
    Str255 pname = {};
    pname[0] = uint8_t(std::min<size_t>(item->name.size(), 255));
    std::memcpy(pname + 1, item->name.data(), pname[0]);
    LanguageValueRecord lv;
    if (!GetVariable(kScopeProcess, pname, lv, 0) || lv.type == kLvUndefined)
        return;
    IE_Value v;
    switch (lv.type) {
    case kLvAlpha: v.type = kIEAlpha; v.bytes.assign(reinterpret_cast<const char*>(lv.Alpha() + 1), lv.Alpha()[0]); break;
    case kLvFixedString: v.type = kIEFixedString; v.bytes.assign(reinterpret_cast<const char*>(lv.FixedText() + 1), lv.FixedText()[0]); break;
    case kLvReal: v.type = kIEReal; v.real = lv.Real(); break;
    case kLvInteger: v.type = kIEInteger; v.integer = lv.Integer(); break;
    case kLvLong: v.type = kIELong; v.integer = lv.Long(); break;
    case kLvTime: v.type = kIETime; v.integer = lv.Long(); break;
    case kLvLong8: v.type = kIELong8; v.integer = lv.Long8(); break;
    case kLvBoolean: v.type = kIEBoolean; v.integer = lv.Boolean(); break;
    case kLvDate: v.type = kIEDate; v.day = lv.Get<int16_t>(2); v.month = lv.Get<int16_t>(4); v.year = lv.Get<int16_t>(6); break;
    case kLvText: {
        v.type = kIEText;
        Handle h = lv.TextHandle();
        if (h && lv.TextCount() > 0)
            v.bytes.assign(*h, size_t(lv.TextCount()));
        break;
    }
    default: return;
    }
    if (windowType == kIEUndefined)
        windowType = v.type;
    // The column's kind follows the variable, whose type can change between captures, while
    // windowType keeps that of the first value. FormatValue goes by the kind, so the latest
    // capture decides how the whole window is written.
    kind = v.type;
    ElementAt(index) = std::move(v);
}

// Unlike the base method this leaves the kind alone; StoreText and StoreHandle take the type from
// the item instead. Without reset the values already in the window stay.
uint8_t IE_StreamField::BindItem(const IE_Item* newItem, bool reset)
{
    item = newItem ? std::make_unique<IE_Item>(*newItem) : nullptr;
    if (reset)
        ClearWindow();
    return kind;
}

void IE_StreamField::ResetWindow() { ClearWindow(); }

void IE_StreamField::StoreText(const std::string& text, int32_t index, bool plain)
{
    if (!item || index < 0)
        return;
    // Text is stored as alpha in plain mode, for an item that is no field, and for a field of
    // undefined type.
    uint8_t type = plain ? kIEAlpha : (item->IsField() ? item->FieldType() : kIEAlpha);
    if (type == kIEUndefined)
        type = kIEAlpha;
    IE_Value v;
    v.type = type;
    switch (type) {
    case kIEBoolean:
        v.integer = IsTrueText(text);
        break;
    case kIEReal: {
        // The decimal separator is the "." or "," found scanning back over the digits
        // before the last character; whatever the system's separator, 3,5 is 3.5.
        std::string t = text;
        if (t.size() >= 2) {
            size_t i = t.size() - 2;
            while (i > 0 && t[i] >= '0' && t[i] <= '9')
                --i;
            if (t[i] == '.' || t[i] == ',') {
                std::string out;
                for (size_t j = 0; j < t.size(); ++j) {
                    if (j == i)
                        out += '.';
                    else if (j > i || (t[j] != '.' && t[j] != ','))
                        out += t[j];
                }
                t = out;
            }
        }
        char* end = nullptr;
        v.real = std::strtod(t.c_str(), &end);
        break;
    }
    case kIEInteger: case kIELong: case kIELong8: case kIETime: {
        if (type == kIETime) {
            v.integer = IESecondsOfText(text);
        } else {
            // Reading stops at the first character that is no digit, so "12abc" gives 12, and text
            // without a leading number gives 0.
            v.integer = std::strtoll(text.c_str(), nullptr, 10);
        }
        break;
    }
    case kIEDate: {
        const DateRecord d = IEDateOfText(text);
        v.day = d.day, v.month = d.month, v.year = d.year;
        break;
    }
    default:
        v.bytes = text;
        break;
    }
    if (windowType == kIEUndefined)
        windowType = type;
    ElementAt(index) = std::move(v);
}

// Takes a value that already has its type, so no item is needed. A time makes the window's type
// long, though the element itself stays a time.
void IE_StreamField::StoreValue(const IE_Value& value, int32_t index)
{
    if (index < 0)
        return;
    if (windowType == kIEUndefined)
        windowType = value.type == kIETime ? kIELong : value.type;
    ElementAt(index) = value;
}

void IE_StreamField::StoreHandle(const std::string& bytes, int32_t index)
{
    if (!item || index < 0)
        return;
    uint8_t type = item->IsField() ? item->FieldType() : kIEText;
    // Only text-like fields take the bytes as they are, as a text value even for an alpha field;
    // FormatValue applies the 255-byte limit when it writes one. Other types need parsing and go
    // through StoreText.
    if (type != kIEText && type != kIEAlpha && type != kIEFixedString) {
        StoreText(bytes, index, false);
        return;
    }
    IE_Value v;
    v.type = kIEText;
    v.bytes = bytes;
    if (windowType == kIEUndefined)
        windowType = kIEText;
    ElementAt(index) = std::move(v);
}

IE_Value IEValueOfLanguage(const LanguageValue& v)
{
    IE_Value e;
    IEValueOfLanguage(v, e);
    return e;
}

// Fills a value the caller already has, so a loop can reuse one and keep the room of its string.
// Each member is reset first, since the value may hold another type's data; a type without a case
// leaves it undefined.
void IEValueOfLanguage(const LanguageValue& v, IE_Value& e)
{
    e.type = kIEUndefined;
    e.real = 0;
    e.integer = 0;
    e.day = e.month = e.year = 0;
    e.bytes.clear();
    switch (v.type) {
    case kLvAlpha:
        e.type = kIEAlpha;
        e.bytes.assign(reinterpret_cast<const char*>(v.Alpha() + 1), v.Alpha()[0]);
        break;
    case kLvFixedString:
        e.type = kIEFixedString;
        e.bytes.assign(reinterpret_cast<const char*>(v.FixedText() + 1), v.FixedText()[0]);
        break;
    case kLvText:
        e.type = kIEText;
        if (Handle h = v.TextHandle(); h && v.TextCount() > 0)
            e.bytes.assign(*h, size_t(v.TextCount()));
        break;
    case kLvReal: e.type = kIEReal; e.real = v.Real(); break;
    case kLvInteger: e.type = kIEInteger; e.integer = v.Integer(); break;
    case kLvLong: e.type = kIELong; e.integer = v.Long(); break;
    case kLvTime: e.type = kIETime; e.integer = v.Long(); break;
    case kLvLong8: e.type = kIELong8; e.integer = v.Long8(); break;
    case kLvBoolean: e.type = kIEBoolean; e.integer = v.Boolean() ? 1 : 0; break;
    case kLvDate:
        e.type = kIEDate;
        e.day = v.Get<int16_t>(2);
        e.month = v.Get<int16_t>(4);
        e.year = v.Get<int16_t>(6);
        break;
    case kLvPicture:
    case kLvBlob:
        e.type = v.type == kLvBlob ? kIEBlob : kIEPicture;
        // The bytes are copied out, so the element does not depend on the handle afterwards.
        // Without data the value keeps its type and has no bytes.
        if (Handle h = v.DataHandle(); h && v.DataSize() > 0)
            e.bytes.assign(*h, size_t(v.DataSize()));
        break;
    default: break;
    }
}
