/*
 * Converts text to numbers, dates, times and booleans and back, edits it by 1-based positions, and
 * moves it to and from memory and streams, for strings of UTF-16, Mac or ANSI characters. Most
 * incoming text passes through AppendConvertedUnits or AppendConvertedBytes, which bring it into
 * the string's own set and hand it to AppendUnits, where it is cut at fCapacity. Insertion and
 * replacement take their converted copy from CopyInSet instead. Characters are touched between
 * LockChars and UnlockChars; SetLength comes before the lock when the text grows and after the
 * unlock when it shrinks.
 */
#include "framework/core/VString.h"

#include "framework/core/VIntlMgr.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VScalars.h"
#include "framework/core/VStringUtils.h"
#include "framework/core/VText.h"
#include "framework/core/VTextFormSettings.h"
#include "framework/core/VTextForms.h"
#include "framework/files/VStream.h"

#include <cstring>

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

// ---------------------------------------------------------------------------
// Views of a string's characters.

VUniCharsView::VUniCharsView(const VString& s)
{
    // A UTF-16 string is viewed in place, without a copy, so it must outlive the view and keep its
    // text unchanged meanwhile.
    if (s.IsUnicode()) {
        fLocked = &s;
        fChars = static_cast<const char16_t*>(s.LockChars());
        fLength = s.GetLength();
        return;
    }
    // 8-bit text needs a UTF-16 copy that the view keeps itself: up to 254 characters go into
    // fInline, from 255 on into a VText on the heap. The length is then taken from the copy.
    const VString* copy = nullptr;
    if (s.GetLength() <= 254) {
        fInline.FromString(s);
        copy = &fInline;
    } else {
        fText = new VText(s);
        copy = fText;
    }
    if (copy != nullptr) {
        fLocked = copy;
        fChars = static_cast<const char16_t*>(copy->LockChars());
        fLength = copy->GetLength();
    }
}

VUniCharsView::~VUniCharsView()
{
    // The lock goes first, because fLocked may point to the very VText that is deleted next.
    if (fLocked != nullptr)
        fLocked->UnlockChars();
    delete fText;
}

// ---------------------------------------------------------------------------
// VString: value slots.

void VString::SetNull(bool null, int32_t index)
{
    // Becoming null also empties the text. Leaving the null state does not touch the characters,
    // so writers can call SetNull(false) after filling the string.
    if (null)
        ClearText(true);
    VValueSingle::SetNull(null, index);
}

// Leaves an empty string that is not null, unlike SetNull(true).
void VString::Clear()
{
    ClearText(true);
    SetNull(false);
}

int32_t VString::GetDataSize() const
{
    // The two extra units are the length in front and the zero behind, as WriteToPtr lays them
    // out. Five characters count as 7 units, which is 14 bytes in UTF-16 and 7 in an 8-bit set.
    return (GetLength() + 2) * GetCharSize();
}

namespace {

// The ANSI copy of at most 79 characters that the number readings scan.
struct NumberText {
    explicit NumberText(const VString& s) { s.ToCString(text, sizeof text, kCharSetAnsi); }
    char text[80];
};

// Replaces the text, where AppendDate and AppendTimeWithFormat add to it. The date and time texts
// arrive in the Mac set and are converted on the way in.
void SetText(VString& s, const std::string& macText)
{
    s.ClearText(false);
    s.AppendCString(macText.c_str(), kCharSetMac);
    s.SetNull(false);
}

// The ANSI byte of a separator; 0 (never in a scanned text) when ANSI has none.
char AnsiSeparator(char16_t c)
{
    // Codes below 128 are the same in both sets, so the common separators work even when there is
    // no international manager.
    if (c < 128)
        return char(c);
    uint8_t bytes[4];
    VIntlMgr* mgr = IntlMgr();
    return mgr != nullptr && mgr->UniToAnsi(c, bytes) == 1 ? char(bytes[0]) : 0;
}

char DecimalByte() { return AnsiSeparator(CurrentTextFormSettings().decimalSeparator); }

// The units are copied out, so the lock ends with the view and the result stays valid when the
// string is changed afterwards.
std::u16string UnitsOf(const VString& s)
{
    VUniCharsView view(s);
    return std::u16string(view.Chars() != nullptr ? view.Chars() : u"", size_t(view.Length()));
}

// Compares with a word of the settings, case ignored.
bool EqualsWord(const VString& s, const std::u16string& word)
{
    VStr<255> w;
    w.FromUniChars(word.data(), 0, int32_t(word.size()));
    return s.CompareWith(w, 0) == 0;
}

} // namespace

bool VString::GetBoolean(int32_t) const
{
    // Three spellings count as true: the word in the settings, "1" and "true". Other text reads as
    // false without any error.
    return EqualsWord(*this, CurrentTextFormSettings().trueWord) || CompareWithCString("1", kCharSetAnsi) == 0 ||
           CompareWithCString("true", kCharSetAnsi) == 0;
}

int16_t VString::GetWord(int32_t index) const
{
    // The low 16 bits are kept and the value is not limited to the range of a word: 70000 becomes
    // 4464 and 40000 becomes -25536.
    return int16_t(uint16_t(uint32_t(GetLong(index)) & 0xFFFF));
}

int32_t VString::GetLong(int32_t) const
{
    NumberText n(*this);
    return ParseLongText(n.text, DecimalByte());
}

int64_t VString::GetLong8(int32_t) const
{
    NumberText n(*this);
    return ParseLong8Text(n.text, DecimalByte());
}

double VString::GetReal(int32_t) const { return ParseReal(CurrentTextFormSettings().decimalSeparator); }

// The decimal character comes from the caller, so text in a fixed notation can be read whatever
// the current settings say; GetReal passes the one from the settings.
double VString::ParseReal(char16_t decimal) const
{
    NumberText n(*this);
    return ParseRealText(n.text, AnsiSeparator(decimal));
}

// Text that is no time gives kInvalidTimeText, which GuessValueFromText tests for.
int32_t VString::GetHour(int32_t) const { return ParseHourText(UnitsOf(*this), CurrentTextFormSettings()); }

DateRecord& VString::GetDate(DateRecord& out, int32_t) const
{
    out = ParseDateText(UnitsOf(*this), CurrentTextFormSettings(), CurrentLocalYear());
    return out;
}

void VString::FromBoolean(bool value, int32_t)
{
    const TextFormSettings& settings = CurrentTextFormSettings();
    ClearText(false);
    AppendFormText(value ? settings.trueWord : settings.falseWord);
}

void VString::FromWord(int16_t value, int32_t)
{
    // The number writers with a format append, so the old text has to go first; without this,
    // writing 12 over "7" would give "712".
    ClearText(false);
    FromLongWithFormat(value, 0);
}

void VString::FromLong(int32_t value, int32_t)
{
    ClearText(false);
    FromLongWithFormat(value, 0);
}

void VString::FromLong8(int64_t value, int32_t)
{
    ClearText(false);
    FromLong8WithFormat(value, 0);
}

void VString::FromReal(double value, int32_t)
{
    ClearText(false);
    FromRealWithFormat(value, 3, 14);
}

// No clearing is needed in these two, since the time and date writers with a format replace the
// text through SetText.
void VString::FromHour(int32_t seconds, int32_t) { FromTimeWithFormat(seconds, 0); }
void VString::FromDate(const DateRecord& date, int32_t) { FromDateWithFormat(date, 0); }

// Adds to the end of the text and ends the null state. The units are converted to the string's own
// set on the way.
void VString::AppendFormText(const std::u16string& text)
{
    AppendConvertedUnits(text.data(), int32_t(text.size()));
    SetNull(false);
}

void VString::FromLongWithFormat(int32_t value, int32_t format)
{
    AppendFormText(IntegerFormatText(LongForm(value), format, CurrentTextFormSettings().decimalSeparator));
}

void VString::FromULongWithFormat(uint32_t value, int32_t format)
{
    AppendFormText(IntegerFormatText(ULongForm(value), format, CurrentTextFormSettings().decimalSeparator));
}

void VString::FromLong8WithFormat(int64_t value, int32_t format)
{
    AppendFormText(IntegerFormatText(Long8Form(value), format, CurrentTextFormSettings().decimalSeparator));
}

void VString::FromULong8WithFormat(uint64_t value, int32_t format)
{
    AppendFormText(IntegerFormatText(ULong8Form(value), format, CurrentTextFormSettings().decimalSeparator));
}

void VString::FromRealWithFormat(double value, int32_t format, int32_t precision)
{
    AppendFormText(RealFormatText(value, format, precision, CurrentTextFormSettings().decimalSeparator));
}

void VString::FromDateWithFormat(const DateRecord& date, int32_t format) { SetText(*this, DateText(date, format)); }

void VString::FromTimeWithFormat(int32_t seconds, int32_t format) { SetText(*this, TimeText(seconds, format)); }

void VString::FromDateOf(const VValue& date)
{
    ClearText(false);
    AppendDateOf(date, 0);
}

void VString::AppendDate(const DateRecord& date, int32_t format)
{
    AppendCString(DateText(date, format).c_str(), kCharSetMac);
    SetNull(false);
}

void VString::AppendTime(const VValue& hour, int32_t format) { AppendTimeWithFormat(hour.GetHour(), format); }

void VString::AppendDateOf(const VValue& date, int32_t format)
{
    DateRecord record;
    AppendDate(date.GetDate(record), format);
}

void VString::AppendTimeWithFormat(int32_t seconds, int32_t format)
{
    AppendCString(TimeText(seconds, format).c_str(), kCharSetMac);
    SetNull(false);
}

void VString::FormatAsNumber(const VString& format)
{
    // An empty format leaves the text as it is.
    if (format.GetLength() > 0)
        ApplyNumberFormatTo(*this, format);
}

void VString::FormatAsText(const VString& format)
{
    if (format.GetLength() > 0)
        ApplyTextFormatTo(*this, format);
}

OSType VString::ToOSType() const
{
    // Short text is filled up with spaces: "AB" gives the bytes 41 42 20 20 and so 0x41422020.
    // Characters after the fourth are ignored.
    char bytes[5] = { ' ', ' ', ' ', ' ', 0 };
    char ansi[5] = { };
    ToCString(ansi, sizeof ansi, kCharSetAnsi);
    for (int i = 0; i < 4 && ansi[i] != 0; ++i)
        bytes[i] = ansi[i];
    return OSType(uint32_t(uint8_t(bytes[0])) << 24 | uint32_t(uint8_t(bytes[1])) << 16 |
                  uint32_t(uint8_t(bytes[2])) << 8 | uint32_t(uint8_t(bytes[3])));
}

// Characters that are no hex digits are skipped, so "0x1F" and "1 F" both give 31, and text
// without digits gives 0. Beyond eight digits the leading ones are shifted out: "123456789" gives
// 0x23456789. The sum is unsigned, so "FFFFFFFF" can come out as -1.
void VString::HexToLong(int32_t& out) const
{
    uint32_t value = 0;
    for (char16_t c : UnitsOf(*this)) {
        if (c >= u'0' && c <= u'9')
            value = value << 4 | uint32_t(c - u'0');
        else if (c >= u'A' && c <= u'F')
            value = value << 4 | uint32_t(c - u'A' + 10);
        else if (c >= u'a' && c <= u'f')
            value = value << 4 | uint32_t(c - u'a' + 10);
    }
    out = static_cast<int32_t>(value);
}

// Replaces %S, %d and %s with the arguments in order: "%d of %S" with 3 and "files" becomes "3 of
// files". The result is built in a separate buffer and the string is cleared at the end, so the
// string may itself be one of the arguments.
void VString::FormatArgs(const VFormatArg* args, int32_t count)
{
    std::u16string text = UnitsOf(*this);
    std::u16string out;
    int32_t next = 0;
    // False once the arguments are used up or when the next one is of another kind. The
    // placeholder then stays in the text, and a waiting argument of the wrong kind is kept for a
    // later placeholder.
    auto nextIs = [&](VFormatArg::Kind kind) { return next < count && args[next].kind == kind; };
    size_t i = 0;
    while (i < text.size()) {
        // A percent sign at the very end has no letter after it and is copied like any other
        // character.
        if (text[i] != u'%' || i + 1 == text.size()) {
            out.push_back(text[i++]);
            continue;
        }
        char16_t letter = text[i + 1];
        if (letter == u'S' && nextIs(VFormatArg::kString)) {
            // A null pointer adds nothing but still uses up its argument, so the later ones keep
            // their places.
            if (args[next].string != nullptr)
                out += UnitsOf(*args[next].string);
            ++next;
        } else if (letter == u'd' && nextIs(VFormatArg::kInteger)) {
            out += IntegerFormatText(LongForm(args[next].integer), 0, u'.');
            ++next;
        } else if (letter == u's' && nextIs(VFormatArg::kText)) {
            if (const char* t = args[next].text) {
                // The C text is read as Mac characters, and the detour through a Mac string turns
                // it into UTF-16.
                VMacText mac;
                mac.AppendCString(t, kCharSetMac);
                out += UnitsOf(mac);
            }
            ++next;
        } else {
            // Kept as text; an unknown placeholder still uses up its argument.
            if (letter != u'%' && letter != u'S' && letter != u'd' && letter != u's' && next < count)
                ++next;
            out.push_back(text[i]);
            out.push_back(letter);
        }
        i += 2;
    }
    ClearText(false);
    AppendConvertedUnits(out.data(), int32_t(out.size()));
}

namespace {

// A number as GuessValueFromText accepts it: spaces around, an optional sign,
// digits with at most one decimal character, an optional exponent with digits.
// real tells that it needs a real (fraction, exponent or beyond 32 bits).
bool LooksLikeNumber(const std::u16string& text, char16_t decimal, bool& real)
{
    size_t i = 0, end = text.size();
    while (i < end && text[i] == u' ')
        ++i;
    while (end > i && text[end - 1] == u' ')
        --end;
    if (i < end && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    int64_t value = 0;
    int32_t digits = 0;
    real = false;
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // The value stops growing once it is past INT32_MAX, so it reaches at most 21474836479 and
    // cannot overflow 64 bits however many digits follow. The digits are still counted and stepped
    // over.
    for (; i < end && isDigit(text[i]); ++i, ++digits)
        if (value <= INT32_MAX)
            value = value * 10 + (text[i] - u'0');
    if (i < end && text[i] == decimal) {
        real = true;
        for (++i; i < end && isDigit(text[i]); ++i)
            ++digits;
    }
    // One digit on either side of the decimal character is enough: "5" followed by it passes, the
    // decimal character alone does not.
    if (digits == 0)
        return false;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        real = true;
        ++i;
        if (i < end && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        size_t from = i;
        while (i < end && isDigit(text[i]))
            ++i;
        // An exponent mark must be followed by a digit, so "1e" and "1e+" are no numbers.
        if (i == from)
            return false;
    }
    // The sign is not looked at here, so "-2147483648" is also taken as a real, although it would
    // fit 32 bits.
    if (value > INT32_MAX)
        real = true;
    // Anything left over, as in "12a" or "1 2", makes the text no number.
    return i == end;
}

} // namespace

// Tries date, number, time and the two boolean words in this order, and the first match decides. A
// new value belongs to the caller. When nothing matches and copy is false, the string itself is
// returned, so the caller must compare the result with it before deleting.
VValue* VString::GuessValueFromText(bool copy)
{
    const TextFormSettings& settings = CurrentTextFormSettings();
    DateRecord date;
    if (IsValidDate(GetDate(date)))
        return new VDate(date);
    bool real = false;
    // The number test comes before the boolean words, so "1" becomes a number here although
    // GetBoolean reads it as true.
    if (LooksLikeNumber(UnitsOf(*this), settings.decimalSeparator, real)) {
        VValue* number = real ? static_cast<VValue*>(new VReal) : new VLong;
        number->FromSameKind(*this);
        return number;
    }
    int32_t seconds = GetHour();
    if (seconds != kInvalidTimeText)
        return new VHour(seconds);
    if (EqualsWord(*this, settings.trueWord))
        return new VBoolean(true);
    if (EqualsWord(*this, settings.falseWord))
        return new VBoolean(false);
    return copy ? Clone() : this;
}

void VString::FromValue(const VValue& source, int32_t)
{
    // The null state is settled first: for a null source this also empties the text, and for any
    // other the source then writes its own text form into this string.
    SetNull(source.IsNull());
    if (!source.IsNull())
        source.FormatInto(*this, nullptr);
}

void VString::FromSameKind(const VValue& source, int32_t)
{
    // A string is copied directly; another kind of value is asked to format itself.
    if (source.GetKind() == kValueString)
        FromString(static_cast<const VString&>(source));
    else
        CopyValueFrom(source);
}

void VString::CopyValueFrom(const VValue& source, int32_t)
{
    if (source.IsNull())
        SetNull(true);
    else
        source.FormatInto(*this, nullptr);
}

// The target does the converting, by reading this string in its own FromSameKind.
void VString::AssignTo(VValue& target, int32_t) const { target.FromSameKind(*this); }

void VString::ConvertInto(VValue& target, int32_t) const { target.FromSameKind(*this); }

void VString::FormatInto(VValue& target, const VValue* format, int32_t) const
{
    if (target.GetKind() == kValueString)
        static_cast<VString&>(target).FromString(*this);
    else
        target.FromSameKind(*this);
    // The format is applied to the target after the copy, so this string stays unchanged.
    if (format != nullptr)
        ApplyTextFormatTo(target, *format);
}

int32_t VString::CompareTo(const VValue& other, int32_t options, int32_t) const
{
    if (other.GetKind() == kValueString)
        return CompareWith(static_cast<const VString&>(other), options);
    // A value of another kind is compared by its text form, of which this buffer holds up to 255
    // characters.
    VStr<255> text;
    other.FormatInto(text, nullptr);
    return CompareWith(text, options);
}

const uint8_t* VString::ReadFromPtr(const uint8_t* p, int32_t)
{
    // The pointer advances by the stored length, also when the capacity cut the text.
    if (IsUnicode()) {
        uint16_t stored;
        // Copied byte by byte because p need not be aligned for 16-bit access.
        std::memcpy(&stored, p, 2);
        if (stored > 255)
            stored = 255;
        char16_t units[256];
        std::memcpy(units, p + 2, size_t(stored) * 2);
        ClearText(false);
        AppendConvertedUnits(units, stored);
        SetNull(false);
        // Besides the characters there are a length unit and a closing zero, so three characters
        // advance the pointer by (3 + 2) * 2 = 10 bytes.
        return p + (int32_t(stored) + 2) * 2;
    }
    // The 8-bit form is a length byte, the characters and a zero, so three characters take 5
    // bytes. The characters are ANSI for Mac strings as well, and are converted as they are
    // appended.
    uint8_t stored = p[0];
    ClearText(false);
    AppendConvertedBytes(p + 1, stored, kCharSetAnsi);
    SetNull(false);
    return p + int32_t(stored) + 2;
}

uint8_t* VString::WriteToPtr(uint8_t* p, int32_t) const
{
    // At most 255 characters are written. The destination must have room for the length, the
    // characters and a closing zero: up to 514 bytes for UTF-16 and 257 for the 8-bit form.
    if (IsUnicode()) {
        char16_t units[257];
        ToUniPString(units, 255);
        uint16_t n = units[0];
        units[1 + n] = 0;
        std::memcpy(p, units, (size_t(n) + 2) * 2);
        return p + (int32_t(n) + 2) * 2;
    }
    uint8_t text[257];
    ToPString(text, 255, kCharSetAnsi);
    text[1 + text[0]] = 0;
    std::memcpy(p, text, size_t(text[0]) + 2);
    return p + int32_t(text[0]) + 2;
}

// ---------------------------------------------------------------------------
// VString: stream form.

int32_t VString::WriteToStream(VStream* stream, int32_t tag)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    // With this tag, the value kind and the storage kind go in front of the text. ReadFromStream
    // does not read them, so the reading side must take both off before calling it.
    if (tag == kValueStreamTag) {
        stream->PutLong(kValueString);
        stream->PutLong(GetStorageKind());
    }
    int32_t length = GetLength();
    stream->PutLong(length);
    // For empty text the length is all that is stored, with no character set and no closing zero;
    // ReadFromStream stops at the same point.
    if (length <= 0)
        return stream->GetError();
    stream->PutLong(GetCharSet());
    const void* chars = LockChars();
    if (chars != nullptr) {
        if (IsUnicode())
            stream->PutWords(static_cast<const int16_t*>(chars), length);
        else
            stream->PutBytes(chars, length);
    }
    UnlockChars();
    // The zero is written as such, whatever lies after the characters.
    if (IsUnicode())
        stream->PutWord(0);
    else
        stream->PutByte(0);
    return stream->GetError();
}

int32_t VString::ReadFromStream(VStream* stream, int32_t)
{
    if (stream == nullptr)
        return kObjectNotStreamable;
    int32_t length = stream->GetLong();
    if (stream->GetError() != 0)
        return stream->GetError();
    // Nothing follows a length below 1. The string becomes empty but not null, and the special
    // result tells this case from a text that was read.
    if (length < 1) {
        Clear();
        return kStringStoredEmpty;
    }
    int32_t set = stream->GetLong();
    if (stream->GetError() != 0)
        return stream->GetError();
    // The set decides how wide the stored units are, so an unknown one ends the reading before any
    // size is worked out from it.
    if (set < kCharSetMac || set > kCharSetUtf8) {
        Clear();
        return kFileDamaged;
    }
    int32_t width = set == kCharSetUni ? 2 : 1;
    // Counts the closing zero and is computed in 64 bits, because a damaged length near INT32_MAX
    // would overflow. Ten UTF-16 characters make 22 bytes.
    int64_t bytes = (int64_t(length) + 1) * width;
    int64_t remaining = stream->GetRemaining();
    // A negative remainder switches this test off. Otherwise a length that runs past the end of
    // the data is refused before memory is taken for it.
    if (remaining >= 0 && bytes > remaining) {
        Clear();
        return kFileEndOfData;
    }
    // When SetLength refuses the length, the stored text and its zero are stepped over, so the
    // next value is read from its own place.
    if (bytes > INT32_MAX || !SetLength(length)) {
        stream->SetPosBy(int32_t(bytes > INT32_MAX ? INT32_MAX : bytes));
        return kStringTooLong;
    }
    bool complete = false;
    // In the same set the units go straight into the string. count holds the units wanted, the
    // zero included, and afterwards those received, so a short read shows as a difference.
    if (set == GetCharSet()) {
        void* chars = LockChars();
        if (chars != nullptr) {
            int32_t count = length + 1;
            if (width == 2)
                stream->GetWords(static_cast<int16_t*>(chars), &count);
            else
                stream->GetBytes(chars, &count);
            complete = count == length + 1;
        }
        UnlockChars();
        Terminate();
        if (complete)
            SetNull(false);
    } else {
        // Text in another set is read into a scratch block first and converted from there. The
        // length set above is replaced on that way, as conversion can change the number of
        // characters.
        VStringScratch scratch;
        if (!scratch.Reserve(bytes)) {
            stream->SetPosBy(int32_t(bytes)); // the next value still reads
        } else {
            int32_t count = length + 1;
            if (width == 2) {
                stream->GetWords(static_cast<int16_t*>(scratch.Data()), &count);
                complete = count == length + 1;
                if (complete) {
                    FromUniChars(static_cast<const char16_t*>(scratch.Data()), 0, length);
                    SetNull(false);
                }
            } else {
                stream->GetBytes(scratch.Data(), &count);
                complete = count == length + 1;
                if (complete) {
                    FromBytes(scratch.Data(), 0, length, set);
                    SetNull(false);
                }
            }
        }
    }
    // A short read or a missing block leaves no partial text.
    if (!complete)
        Clear();
    return stream->GetError();
}

// ---------------------------------------------------------------------------
// VString: string slots common to every width.

void VString::AppendUnits(const void* units, int32_t count)
{
    // The units must already be in the string's own set. What does not fit is cut: with capacity
    // 255 and 250 characters present, 5 of 10 new ones are added. If SetLength fails, the text
    // stays as it was.
    if (units == nullptr || count <= 0)
        return;
    int32_t length = GetLength();
    int32_t room = fCapacity - length;
    if (count > room)
        count = room;
    if (count <= 0 || !SetLength(length + count))
        return;
    int32_t size = GetCharSize();
    auto* chars = static_cast<uint8_t*>(LockChars());
    if (chars != nullptr)
        std::memmove(chars + size_t(length) * size, units, size_t(count) * size);
    UnlockChars();
}

void VString::AppendConvertedBytes(const uint8_t* bytes, int32_t count, int32_t charSet)
{
    if (bytes == nullptr || count <= 0)
        return;
    if (IsUnicode()) {
        VStringScratch scratch;
        // The size is in bytes: room for count + 20 UTF-16 units, the same limit that is passed to
        // the conversion.
        if (!scratch.Reserve(2 * int64_t(count) + 40))
            return;
        auto* units = static_cast<char16_t*>(scratch.Data());
        int32_t n = BytesToUni(bytes, count, charSet, units, count + 20, nullptr, nullptr);
        AppendUnits(units, n);
        return;
    }
    // For 8-bit strings the conversion here is between Mac and ANSI. UTF-8 needs another way,
    // which is why VByteString::FromBytes takes it through a VText before it gets this far.
    int32_t own = GetCharSet();
    bool convert = own == kCharSetMac ? (charSet != kCharSetOwn && charSet != kCharSetMac)
                                      : charSet == kCharSetMac;
    if (!convert) {
        AppendUnits(bytes, count);
        return;
    }
    VStringScratch scratch;
    if (!scratch.Reserve(int64_t(count) + 20))
        return;
    auto* out = static_cast<uint8_t*>(scratch.Data());
    if (own == kCharSetMac)
        AnsiToMacBytes(bytes, out, out + count, count);
    else
        MacToAnsiBytes(bytes, out, out + count, count);
    // Mac and ANSI both use one byte for a character, so the count is the same after the
    // conversion.
    AppendUnits(out, count);
}

void VString::AppendConvertedUnits(const char16_t* units, int32_t count)
{
    if (units == nullptr || count <= 0)
        return;
    if (IsUnicode()) {
        AppendUnits(units, count);
        return;
    }
    VStringScratch scratch;
    // Four bytes are allowed for each unit, with some to spare. The number appended is what
    // UniToBytes returns, not this size.
    int64_t capacity = 4 * int64_t(count) + 20;
    if (!scratch.Reserve(capacity))
        return;
    auto* out = static_cast<uint8_t*>(scratch.Data());
    AppendUnits(out, UniToBytes(units, count, GetCharSet(), out, int32_t(capacity), nullptr));
}

void VString::FromUniChars(const char16_t* source, int32_t offset, int32_t count)
{
    // The old text goes before the source is read, so source must not point into this string's own
    // characters. A null source leaves the string empty.
    ClearText(false);
    if (source != nullptr)
        AppendConvertedUnits(source + offset, count);
}

void VString::AppendUniCString(const char16_t* text)
{
    if (text != nullptr)
        AppendConvertedUnits(text, UniCStringLength(text));
}

void VString::AppendUniPString(const char16_t* text)
{
    // The first unit is the length and the characters follow it.
    if (text != nullptr)
        AppendConvertedUnits(text + 1, text[0]);
}

void VString::AppendPString(const uint8_t* text, int32_t charSet)
{
    if (text != nullptr)
        AppendConvertedBytes(text + 1, text[0], charSet);
}

void VString::AppendCString(const char* text, int32_t charSet)
{
    if (text != nullptr)
        AppendConvertedBytes(reinterpret_cast<const uint8_t*>(text), CStringLength(text), charSet);
}

void VString::AppendChar(uint8_t character, int32_t charSet)
{
    AppendConvertedBytes(&character, 1, charSet);
}

void VString::AppendUniChar(char16_t character)
{
    AppendConvertedUnits(&character, 1);
}

// Keeps count characters from position on: "HELLO" with 2 and 3 becomes "ELL". A position below 1
// counts as 1, one past the end empties the string, and a count that is too large stops at the
// end.
void VString::KeepSubString(int32_t position, int32_t count)
{
    int32_t length = GetLength();
    if (position < 1)
        position = 1;
    if (position > length) {
        Clear();
        return;
    }
    count = Clamp(count, 0, length - position + 1);
    int32_t size = GetCharSize();
    auto* chars = static_cast<uint8_t*>(LockChars());
    if (chars != nullptr && count > 0)
        std::memmove(chars, chars + size_t(position - 1) * size, size_t(count) * size);
    UnlockChars();
    // Shortened after the move, since the characters being moved lie beyond the new end.
    SetLength(count);
}

void VString::RemoveRange(int32_t position, int32_t count)
{
    int32_t length = GetLength();
    if (position < 1)
        position = 1;
    if (position > length || count <= 0)
        return;
    count = Clamp(count, 0, length - position + 1);
    int32_t size = GetCharSize();
    auto* chars = static_cast<uint8_t*>(LockChars());
    // The characters behind the removed part. In "HELLO" with position 2 and count 3 this is 1, so
    // the "O" moves up and "HO" remains.
    int32_t tail = length - (position - 1) - count;
    if (chars != nullptr && tail > 0)
        std::memmove(chars + size_t(position - 1) * size, chars + size_t(position - 1 + count) * size,
                     size_t(tail) * size);
    UnlockChars();
    SetLength(length - count);
}

void VString::InsertString(const VString& string, int32_t position)
{
    VStringScratch scratch;
    int32_t k = 0;
    // The inserted text is first copied into a scratch block in this string's set, so it may be
    // this string itself.
    if (!CopyInSet(string, GetCharSet(), scratch, k) || k <= 0)
        return;
    int32_t length = GetLength();
    int32_t p = Clamp(position, 1, length + 1) - 1;
    // What does not fit goes from the end of the old text first, then from the end of
    // the inserted text.
    int32_t room = fCapacity - p;
    // With capacity 10, 8 characters present and 5 inserted at position 3, p is 2, room is 8 and
    // kept is 5. The tail of 6 is cut to 3, which gives 2 + 5 + 3 = 10 characters.
    int32_t kept = k < room ? k : room;
    int32_t tail = length - p;
    if (tail > room - kept)
        tail = room - kept;
    if (kept <= 0 || !SetLength(p + kept + tail))
        return;
    int32_t size = GetCharSize();
    auto* chars = static_cast<uint8_t*>(LockChars());
    if (chars != nullptr) {
        // The tail must move out of the way before the new characters are written over its old
        // place.
        if (tail > 0)
            std::memmove(chars + size_t(p + kept) * size, chars + size_t(p) * size, size_t(tail) * size);
        std::memcpy(chars + size_t(p) * size, scratch.Data(), size_t(kept) * size);
    }
    UnlockChars();
}

void VString::InsertUniChar(char16_t character, int32_t position)
{
    uint8_t unit[4];
    int32_t size = GetCharSize();
    if (IsUnicode()) {
        std::memcpy(unit, &character, 2);
    } else if (UniToBytes(&character, 1, GetCharSet(), unit, 1, nullptr) != 1) {
        return;
    }
    int32_t length = GetLength();
    int32_t p = Clamp(position, 1, length + 1) - 1;
    // A full string is left alone here, whereas InsertString would push out characters at the end.
    if (length >= fCapacity || !SetLength(length + 1))
        return;
    auto* chars = static_cast<uint8_t*>(LockChars());
    if (chars != nullptr) {
        std::memmove(chars + size_t(p + 1) * size, chars + size_t(p) * size, size_t(length - p) * size);
        std::memcpy(chars + size_t(p) * size, unit, size_t(size));
    }
    UnlockChars();
}

void VString::ReplaceRange(const VString& string, int32_t position, int32_t count)
{
    int32_t length = GetLength();
    if (position < 1)
        position = 1;
    // Only existing characters can be replaced, so this cannot append. A count of 0 inserts before
    // position, and an empty replacement removes the range.
    if (position > length)
        return;
    count = Clamp(count, 0, length - position + 1);
    VStringScratch scratch;
    int32_t k = 0;
    if (!CopyInSet(string, GetCharSet(), scratch, k))
        return;
    // A result beyond the capacity is refused as a whole and nothing is cut. Replacing 3
    // characters of "HELLO" at position 2 with "AB" gives 5 - 3 + 2 = 4 characters, "HABO".
    int64_t newLength = int64_t(length) - count + k;
    if (newLength > fCapacity)
        return;
    int32_t size = GetCharSize();
    int32_t p = position - 1;
    int32_t tail = length - p - count;
    // Grow before the move, shrink after it: the memory must hold both layouts.
    if (newLength > length && !SetLength(int32_t(newLength)))
        return;
    auto* chars = static_cast<uint8_t*>(LockChars());
    if (chars != nullptr) {
        if (tail > 0)
            std::memmove(chars + size_t(p + k) * size, chars + size_t(p + count) * size, size_t(tail) * size);
        if (k > 0)
            std::memcpy(chars + size_t(p) * size, scratch.Data(), size_t(k) * size);
    }
    UnlockChars();
    if (newLength <= length)
        SetLength(int32_t(newLength));
}

int32_t VString::Find(const VString& pattern, int32_t start, int32_t options) const
{
    VIntlMgr* mgr = IntlMgr();
    if (mgr == nullptr)
        return 0;
    // Both sides are viewed as UTF-16, so a pattern in another character set can be found too.
    VUniCharsView self(*this), pat(pattern);
    int32_t k = pat.Length();
    if (k > 255)
        return 0;
    if (start < 1)
        start = 1;
    // Stops at the last place where the whole pattern still fits: 3 characters in a text of 5 are
    // tried at positions 1 to 3. The sum is 64-bit because start may be near INT32_MAX. The result
    // is a 1-based position, or 0.
    for (int32_t a = start; int64_t(a) + k - 1 <= self.Length(); ++a)
        if (mgr->CompareUniChars(self.Chars() + (a - 1), k, pat.Chars(), k, options != 0) == 0)
            return a;
    return 0;
}

// ---------------------------------------------------------------------------
// UTF-16 strings.

void VUniString::FromBytes(const void* source, int32_t offset, int32_t count, int32_t charSet, VIntlMgr* manager)
{
    if (charSet == kCharSetOwn || charSet == kCharSetUni || source == nullptr)
        return; // UTF-16 data goes through FromUniChars
    const uint8_t* bytes = static_cast<const uint8_t*>(source) + offset;
    // A count of 0 or less gives an empty string that is not null, whereas a null source leaves
    // the old text.
    if (count <= 0) {
        SetNull(false);
        ClearText(false);
        return;
    }
    // The conversion is finished before the old text is cleared, so a failed reservation changes
    // nothing and the bytes may come from this string.
    VStringScratch scratch;
    if (!scratch.Reserve(2 * int64_t(count) + 40))
        return;
    auto* units = static_cast<char16_t*>(scratch.Data());
    bool complete = true;
    int32_t n = BytesToUni(bytes, count, charSet, units, count + 20, manager, &complete);
    if (!complete && charSet == kCharSetUtf8)
        return; // the output could not hold it: the text stays as it was
    SetNull(false);
    ClearText(false);
    AppendUnits(units, n);
}

void VUniString::AppendEncodedBytes(const void* bytes, int32_t count, int32_t charSet)
{
    if (bytes == nullptr || count <= 0)
        return;
    SetNull(false);
    // count is in bytes, so it is halved for UTF-16 and an odd last byte is dropped: 7 bytes give
    // 3 characters.
    if (charSet == kCharSetUni)
        AppendUnits(bytes, count / 2);
    else
        AppendConvertedBytes(static_cast<const uint8_t*>(bytes), count, charSet);
}

int32_t VUniString::FindUniChar(char16_t character, int32_t start, bool backwards) const
{
    int32_t length = GetLength();
    const auto* chars = static_cast<const char16_t*>(LockChars());
    int32_t found = 0;
    if (chars != nullptr) {
        // start is brought inside the text at the end where the search begins. A backward search
        // from below 1 or a forward search from beyond the end finds nothing. The loops end
        // through found, without returning, so the unlock below is reached.
        if (backwards) {
            for (int32_t i = start > length ? length : start; i >= 1 && found == 0; --i)
                if (chars[i - 1] == character)
                    found = i;
        } else {
            for (int32_t i = start < 1 ? 1 : start; i <= length && found == 0; ++i)
                if (chars[i - 1] == character)
                    found = i;
        }
    }
    UnlockChars();
    return found;
}

char16_t VUniString::GetUniCharAt(int32_t position) const
{
    // Positions run from 1 to the length; outside them the answer is 0, which a zero stored in the
    // text would also give.
    if (position < 1 || position > GetLength())
        return 0;
    const auto* chars = static_cast<const char16_t*>(LockChars());
    char16_t c = chars != nullptr ? chars[position - 1] : 0;
    UnlockChars();
    return c;
}

void VUniString::SetUniCharAt(int32_t position, char16_t character)
{
    if (position < 1 || position > GetLength())
        return;
    auto* chars = static_cast<char16_t*>(LockChars());
    if (chars != nullptr)
        chars[position - 1] = character;
    UnlockChars();
}

// Works in a buffer it does not allocate, which needs capacity + 2 units: the length, the
// characters and a closing zero. The capacity is limited to 65535 because the length is kept in
// one 16-bit unit. Without clear, the text already in the buffer is taken over.
VStrInMem::VStrInMem(char16_t* buffer, int32_t capacity, bool clear)
    : VUniString(capacity > 65535 ? 65535 : capacity), fBuffer(buffer)
{
    if (clear)
        ClearText(false);
}

VValue* VStrInMem::Clone() const
{
    // The clone shares the buffer, so a change through one shows in the other, and the buffer must
    // outlive both.
    return new VStrInMem(fBuffer, fCapacity, false);
}

void VStrInMem::ClearText(bool)
{
    // The memory is the caller's, so the argument makes no difference: length and closing zero are
    // reset and the buffer stays.
    fBuffer[0] = 0;
    fBuffer[1] = 0;
}

bool VStrInMem::SetLength(int32_t n)
{
    if (n < 0 || n > fCapacity)
        return false;
    // The length and the closing zero are all that is written. After growing, the units in between
    // hold whatever was there until the caller fills them, as AppendUnits does.
    fBuffer[0] = char16_t(n);
    fBuffer[1 + n] = 0;
    return true;
}

// ---------------------------------------------------------------------------
// 8-bit strings.

void VByteString::FromBytes(const void* source, int32_t offset, int32_t count, int32_t charSet, VIntlMgr* manager)
{
    if (source == nullptr)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(source) + offset;
    int32_t own = GetCharSet();
    // Bytes in the string's own set need no conversion. The old text is cleared before they are
    // read, so they must not lie in this string.
    if (charSet == kCharSetOwn || charSet == own) {
        ClearText(false);
        AppendUnits(bytes, count);
        return;
    }
    if (charSet == kCharSetUtf8) {
        // UTF-8 takes the way through UTF-16: the VText decodes it, and copying that text into
        // this string converts it to the 8-bit set.
        VText text;
        text.FromBytes(bytes, 0, count, kCharSetUtf8, manager);
        FromSameKind(text);
        return;
    }
    // Other sets, UTF-16 among them, leave the text unchanged.
    if (charSet != kCharSetMac && charSet != kCharSetAnsi)
        return;
    SetNull(false);
    ClearText(false);
    AppendConvertedBytes(bytes, count, charSet);
}

int32_t VByteString::FindUniChar(char16_t character, int32_t start, bool) const
{
    int32_t length = GetLength();
    for (int32_t i = start < 1 ? 1 : start; i <= length; ++i)
        if (GetUniCharAt(i) == character)
            return i;
    return 0;
}

char16_t VByteString::GetUniCharAt(int32_t position) const
{
    if (position < 1 || position > GetLength())
        return 0;
    const auto* chars = static_cast<const uint8_t*>(LockChars());
    uint8_t byte = chars != nullptr ? chars[position - 1] : 0;
    UnlockChars();
    // Stays 0 when the byte gives no character.
    char16_t c = 0;
    BytesToUni(&byte, 1, GetCharSet(), &c, 1, nullptr, nullptr);
    return c;
}

void VByteString::SetUniCharAt(int32_t position, char16_t character)
{
    if (position < 1 || position > GetLength())
        return;
    uint8_t byte;
    // A character that does not become exactly one byte in the string's set is ignored, and the
    // old one stays.
    if (UniToBytes(&character, 1, GetCharSet(), &byte, 1, nullptr) != 1)
        return;
    auto* chars = static_cast<uint8_t*>(LockChars());
    if (chars != nullptr)
        chars[position - 1] = byte;
    UnlockChars();
}

VValue* VMacStrInMem::Clone() const
{
    // Shares the buffer, as the clone of a VStrInMem does; passing false keeps the constructor
    // from emptying the text both now use.
    return new VMacStrInMem(fBuffer, fCapacity, false);
}

VValue* VAnsiStrInMem::Clone() const
{
    return new VAnsiStrInMem(fBuffer, fCapacity, false);
}

// Makes an empty string for a storage kind, such as the one WriteToStream stores after the value
// kind. The caller owns the result and must expect null for an unknown number.
VString* NewStringOfStorageKind(int32_t kind)
{
    switch (kind) {
    case kStorageUniInline: return new VStr<255>;
    case kStorageUniText: return new VText;
    case kStorageMacInline: return new VMacStr<255>;
    case kStorageMacText: return new VMacText;
    case kStorageAnsiInline: return new VAnsiStr<255>;
    case kStorageAnsiText: return new VAnsiText;
    default: return nullptr;
    }
}
