#include "framework/core/VStringUtils.h"

#include "framework/core/VIntlMgr.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"

#include <cstring>

// ---------------------------------------------------------------------------
// Byte-text functions.

int32_t CStringLength(const char* text)
{
    if (text == nullptr)
        return 0;
    size_t n = std::strlen(text);
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

int32_t UniCStringLength(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    int32_t n = 0;
    while (text[n] != 0 && n < INT32_MAX)
        ++n;
    return n;
}

void CopyCString(const char* source, char* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    std::memmove(destination, source, std::strlen(source) + 1);
}

void CStringToPString(const char* source, uint8_t* destination, int32_t size)
{
    if (size <= 0)
        return;
    int32_t limit = size - 1 > 255 ? 255 : size - 1;
    int32_t n = 0;
    while (n < limit && source[n] != 0)
        ++n;
    std::memmove(destination + 1, source, size_t(n));
    destination[0] = uint8_t(n);
}

void PStringToCString(const uint8_t* source, char* destination, int32_t size)
{
    if (size <= 0)
        return;
    int32_t n = source[0] < size - 1 ? source[0] : size - 1;
    std::memmove(destination, source + 1, size_t(n));
    destination[n] = 0;
}

VMemoryMgr* StringMemoryMgr()
{
    if (gMemoryMgr == nullptr)
        CreateMemoryMgr();
    return gMemoryMgr;
}

// ---------------------------------------------------------------------------
// Scratch memory and conversions between the character sets.

bool VStringScratch::Reserve(int64_t bytes)
{
    if (bytes <= int64_t(sizeof fLocal)) {
        fData = fLocal;
        return true;
    }
    if (bytes > INT32_MAX)
        return false;
    VMemoryMgr* mm = StringMemoryMgr();
    if (mm == nullptr)
        return false;
    if (fBlock != nullptr)
        mm->DisposePtr(fBlock);
    fBlock = mm->NewPtr(int32_t(bytes));
    fData = fBlock;
    return fData != nullptr;
}

VStringScratch::~VStringScratch()
{
    if (fBlock != nullptr && gMemoryMgr != nullptr)
        gMemoryMgr->DisposePtr(fBlock);
}

namespace {

// The length of the sequence that stopped the UTF-8 decoder: one cut by the end of the
// buffer, or a well-formed one above U+10FFFF. 0 when neither stopped it.
int32_t StoppedSequenceLength(const uint8_t* bytes, int32_t count)
{
    const uint8_t b = bytes[0];
    const int32_t need = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF7 ? 3
                       : b >= 0xF8 && b <= 0xFB ? 4 : b >= 0xFC && b <= 0xFD ? 5 : 0;
    if (need == 0)
        return 0;
    int32_t taken = 1;
    while (taken <= need && taken < count && (bytes[taken] & 0xC0) == 0x80)
        ++taken;
    const bool cut = taken == count && taken <= need;
    const bool tooHigh = taken == need + 1 && (b > 0xF4 || (b == 0xF4 && bytes[1] >= 0x90));
    return cut || tooHigh ? taken : 0;
}

} // namespace

int32_t BytesToUni(const uint8_t* bytes, int32_t count, int32_t charSet, char16_t* out, int32_t capacity,
                   VIntlMgr* manager, bool* complete)
{
    if (complete != nullptr)
        *complete = true;
    if (count <= 0)
        return 0;
    if (charSet == kCharSetUtf8) {
        // A whole buffer has no next part: a cut tail and a value above U+10FFFF are
        // one U+FFFD each, where the streaming decoder stops and waits.
        int32_t in = 0, o = 0;
        bool ok = true;
        while (in < count) {
            int32_t consumed = 0, produced = 0;
            Utf8ToUni(bytes + in, count - in, consumed, out + o, capacity - o, produced);
            in += consumed;
            o += produced;
            if (in >= count)
                break;
            const int32_t skipped = StoppedSequenceLength(bytes + in, count - in);
            if (skipped == 0 || o >= capacity) {
                ok = false; // the output is full
                break;
            }
            out[o++] = 0xFFFD;
            in += skipped;
        }
        if (complete != nullptr)
            *complete = ok;
        return o;
    }
    VIntlMgr* mgr = manager != nullptr ? manager : IntlMgr();
    char16_t* o = out;
    const uint8_t* in = bytes;
    bool ok = true;
    if (mgr == nullptr) {
        for (int32_t i = 0; i < count && o < out + capacity; ++i)
            if (bytes[i] < 128)
                *o++ = bytes[i];
    } else if (charSet == kCharSetMac) {
        ok = mgr->MacToUni(in, o, out + capacity, count);
    } else {
        ok = mgr->AnsiToUni(in, o, out + capacity, count);
    }
    if (complete != nullptr)
        *complete = ok;
    return int32_t(o - out);
}

int32_t UniToBytes(const char16_t* units, int32_t count, int32_t charSet, uint8_t* out, int32_t capacity,
                   VIntlMgr* manager)
{
    if (count <= 0 || capacity <= 0)
        return 0;
    if (charSet == kCharSetUtf8) {
        int32_t consumed = 0, produced = 0;
        UniToUtf8(units, count, consumed, out, capacity, produced);
        return produced;
    }
    if (charSet == kCharSetUni) {
        int32_t n = count < capacity / 2 ? count : capacity / 2;
        std::memcpy(out, units, size_t(n) * 2);
        return n * 2;
    }
    VIntlMgr* mgr = manager != nullptr ? manager : IntlMgr();
    uint8_t* o = out;
    const char16_t* in = units;
    if (mgr == nullptr) {
        for (int32_t i = 0; i < count && o < out + capacity; ++i)
            if (units[i] < 128)
                *o++ = uint8_t(units[i]);
    } else if (charSet == kCharSetMac) {
        mgr->UniToMacN(in, o, out + capacity, count);
    } else {
        mgr->UniToAnsiN(in, o, out + capacity, count);
    }
    return int32_t(o - out);
}

bool CopyInSet(const VString& source, int32_t charSet, VStringScratch& scratch, int32_t& count)
{
    count = 0;
    int32_t length = source.GetLength();
    int32_t sourceSet = source.GetCharSet();
    if (length <= 0)
        return scratch.Reserve(2);
    const void* chars = source.LockChars();
    bool ok = true;
    if (chars == nullptr) {
        ok = scratch.Reserve(2);
    } else if (sourceSet == charSet) {
        int32_t size = source.GetCharSize();
        ok = scratch.Reserve(int64_t(length) * size + 2);
        if (ok) {
            std::memcpy(scratch.Data(), chars, size_t(length) * size);
            count = length;
        }
    } else if (charSet == kCharSetUni) {
        ok = scratch.Reserve(2 * int64_t(length) + 40);
        if (ok)
            count = BytesToUni(static_cast<const uint8_t*>(chars), length, sourceSet,
                               static_cast<char16_t*>(scratch.Data()), length + 20, nullptr, nullptr);
    } else if (sourceSet == kCharSetUni) {
        int64_t capacity = 4 * int64_t(length) + 20;
        ok = scratch.Reserve(capacity);
        if (ok)
            count = UniToBytes(static_cast<const char16_t*>(chars), length, charSet,
                               static_cast<uint8_t*>(scratch.Data()), int32_t(capacity), nullptr);
    } else {
        ok = scratch.Reserve(int64_t(length) + 20);
        if (ok) {
            const uint8_t* in = static_cast<const uint8_t*>(chars);
            uint8_t* out = static_cast<uint8_t*>(scratch.Data());
            if (charSet == kCharSetMac)
                AnsiToMacBytes(in, out, out + length, length);
            else
                MacToAnsiBytes(in, out, out + length, length);
            count = length;
        }
    }
    source.UnlockChars();
    return ok;
}

// ---------------------------------------------------------------------------
// Assignment.

void VString::FromString(const VString& source)
{
    if (&source == this)
        return;
    SetNull(source.IsNull());
    if (source.IsNull())
        return;
    ClearText(false);
    CopyChars(source);
}

void VString::CopyChars(const VString& source)
{
    // Own characters are copied out first: growing may move them.
    VStringScratch scratch;
    int32_t length = source.GetLength();
    int32_t size = source.GetCharSize();
    if (!scratch.Reserve((int64_t(length) + 1) * size))
        return;
    const void* chars = source.LockChars();
    if (chars != nullptr && length > 0)
        std::memcpy(scratch.Data(), chars, size_t(length) * size);
    source.UnlockChars();
    if (chars == nullptr)
        return;
    // The copy ends at the first zero character.
    if (source.IsUnicode()) {
        const auto* units = static_cast<const char16_t*>(scratch.Data());
        int32_t n = 0;
        while (n < length && units[n] != 0)
            ++n;
        AppendConvertedUnits(units, n);
    } else {
        const auto* bytes = static_cast<const uint8_t*>(scratch.Data());
        int32_t n = 0;
        while (n < length && bytes[n] != 0)
            ++n;
        AppendConvertedBytes(bytes, n, source.GetCharSet());
    }
}

void VString::FromCString(const char* text, int32_t charSet)
{
    ClearText(false);
    AppendCString(text, charSet);
    SetNull(false);
}

void VString::FromPString(const uint8_t* text, int32_t charSet)
{
    ClearText(false);
    AppendPString(text, charSet);
    SetNull(false);
}

void VString::FromUniCString(const char16_t* text)
{
    ClearText(false);
    AppendUniCString(text);
    SetNull(false);
}

void VString::FromUniPString(const char16_t* text)
{
    ClearText(false);
    AppendUniPString(text);
    SetNull(false);
}

void VString::FromUniChar(char16_t character)
{
    ClearText(false);
    AppendUniChar(character);
    SetNull(false);
}

void VString::FromCharInCharSet(uint8_t character, int32_t charSet)
{
    ClearText(false);
    AppendChar(character, charSet);
    SetNull(false);
}

void VString::AssignMacCString(const char* text)
{
    ClearText(false);
    AppendCString(text, kCharSetMac);
}

// ---------------------------------------------------------------------------
// Copies out.

namespace {

int32_t ResolveSet(const VString& s, int32_t charSet) { return charSet == kCharSetOwn ? s.GetCharSet() : charSet; }

// 8-bit output in the string's own set is ANSI for a UTF-16 string.
int32_t ResolveByteSet(const VString& s, int32_t charSet)
{
    if (charSet != kCharSetOwn)
        return charSet;
    return s.IsUnicode() ? kCharSetAnsi : s.GetCharSet();
}

} // namespace

int32_t VString::ToBytes(void* buffer, int32_t max, int32_t charSet) const
{
    if (buffer == nullptr || max <= 0)
        return 0;
    charSet = ResolveByteSet(*this, charSet);
    int32_t length = GetLength();
    if (length <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t written = 0;
    const void* chars = LockChars();
    if (chars == nullptr) {
        written = 0;
    } else if (IsUnicode()) {
        written = UniToBytes(static_cast<const char16_t*>(chars), length, charSet, out, max, nullptr);
    } else if (charSet == GetCharSet()) {
        written = length < max ? length : max;
        std::memcpy(out, chars, size_t(written));
    } else if (charSet == kCharSetMac || charSet == kCharSetAnsi) {
        written = length < max ? length : max;
        const auto* in = static_cast<const uint8_t*>(chars);
        if (charSet == kCharSetMac)
            AnsiToMacBytes(in, out, out + written, written);
        else
            MacToAnsiBytes(in, out, out + written, written);
    } else {
        // UTF-16 or UTF-8 out of an 8-bit string: through its UTF-16 form.
        UnlockChars();
        VUniCharsView view(*this);
        return UniToBytes(view.Chars(), view.Length(), charSet, out, max, nullptr);
    }
    UnlockChars();
    return written;
}

void VString::ToCString(char* buffer, int32_t size, int32_t charSet) const
{
    if (buffer == nullptr || size <= 0)
        return;
    int32_t n = ToBytes(buffer, size - 1, charSet);
    buffer[n] = 0;
}

void VString::ToPString(uint8_t* buffer, int32_t max, int32_t charSet) const
{
    if (buffer == nullptr)
        return;
    charSet = ResolveByteSet(*this, charSet);
    if (max > 255)
        max = 255;
    if (max <= 0) {
        buffer[0] = 0;
        return;
    }
    bool converting = charSet != GetCharSet();
    int32_t n = ToBytes(buffer + 1, converting ? max - 1 : max, charSet);
    buffer[0] = uint8_t(n);
}

void VString::ToUniCString(char16_t* buffer, int32_t size) const
{
    if (buffer == nullptr || size <= 0)
        return;
    int32_t n = ToUniChars(buffer, 0, size - 1);
    buffer[n] = 0;
}

void VString::ToUniPString(char16_t* buffer, int32_t max) const
{
    if (buffer == nullptr)
        return;
    buffer[0] = char16_t(ToUniChars(buffer + 1, 0, max < 0 ? 0 : (max > 65535 ? 65535 : max)));
}

int32_t VString::ToUniChars(char16_t* buffer, int32_t offset, int32_t max, VIntlMgr*) const
{
    if (buffer == nullptr || max <= 0 || offset < 0)
        return 0;
    VUniCharsView view(*this);
    int32_t n = view.Length() - offset;
    if (n <= 0)
        return 0;
    if (n > max)
        n = max;
    std::memcpy(buffer, view.Chars() + offset, size_t(n) * 2);
    return n;
}

void VString::ToHandle(Handle h, int32_t charSet, bool terminate) const
{
    VMemoryMgr* mm = StringMemoryMgr();
    if (h == nullptr || mm == nullptr)
        return;
    charSet = ResolveSet(*this, charSet);
    int64_t length = GetLength();
    int64_t worst = charSet == kCharSetUni ? 6 * length + 20 : 3 * length + 10;
    if (worst > INT32_MAX || !mm->SetHandleSize(h, int32_t(worst)))
        return;
    int32_t written = 0;
    Ptr p = mm->LockHandle(h);
    if (p != nullptr) {
        if (charSet == kCharSetUni)
            written = 2 * ToUniChars(reinterpret_cast<char16_t*>(p), 0, int32_t(worst / 2) - 1);
        else
            written = ToBytes(p, int32_t(worst) - 1, charSet);
    }
    mm->UnlockHandle(h);
    int32_t terminator = charSet == kCharSetUni ? 2 : 1;
    if (terminate) {
        mm->SetHandleSize(h, written + terminator);
        if (*h != nullptr)
            std::memset(*h + written, 0, size_t(terminator));
    } else {
        mm->SetHandleSize(h, written);
    }
}

Handle VString::NewHandleOf(int32_t charSet, bool terminate) const
{
    VMemoryMgr* mm = StringMemoryMgr();
    if (mm == nullptr)
        return nullptr;
    Handle h = mm->NewEmptyHandle();
    if (h != nullptr)
        ToHandle(h, charSet, terminate);
    return h;
}

void VString::FromHandle(Handle h, int32_t charSet)
{
    ClearText(false);
    SetNull(false);
    VMemoryMgr* mm = StringMemoryMgr();
    if (h == nullptr || mm == nullptr)
        return;
    charSet = ResolveSet(*this, charSet);
    int32_t size = int32_t(mm->GetHandleSize(h));
    bool wasLocked = mm->IsHandleLocked(h);
    Ptr p = mm->LockHandle(h);
    if (p != nullptr && size > 0) {
        if (charSet == kCharSetUni) {
            int32_t count = size / 2;
            char16_t last = 1;
            if (count > 0)
                std::memcpy(&last, p + 2 * (count - 1), 2);
            if (count > 0 && last == 0)
                --count;
            // The units are copied out first: the handle's bytes need not be aligned.
            VStringScratch scratch;
            if (scratch.Reserve(2 * int64_t(count) + 2)) {
                std::memcpy(scratch.Data(), p, size_t(count) * 2);
                FromUniChars(static_cast<const char16_t*>(scratch.Data()), 0, count);
            }
        } else {
            int32_t count = size;
            if (p[count - 1] == 0)
                --count;
            FromBytes(p, 0, count, charSet);
            SetNull(false);
        }
    }
    if (!wasLocked)
        mm->UnlockHandle(h);
}

// ---------------------------------------------------------------------------
// Comparisons.

int32_t VString::CompareWith(const VString& other, int32_t options) const
{
    VIntlMgr* mgr = IntlMgr();
    if (mgr == nullptr)
        return 0;
    return mgr->CompareStrings(this, &other, options != 0);
}

int32_t VString::CompareWithCString(const char* text, int32_t charSet, int32_t options) const
{
    int32_t n = CStringLength(text);
    if (n <= 254) {
        VStr<255> temp;
        temp.FromCString(text, charSet);
        return CompareWith(temp, options);
    }
    VText temp;
    temp.FromCString(text, charSet);
    return CompareWith(temp, options);
}

int32_t VString::CompareWithPString(const uint8_t* text, int32_t charSet, int32_t options) const
{
    VStr<255> temp;
    temp.FromPString(text, charSet);
    return CompareWith(temp, options);
}

int32_t VString::CompareWithUniPString(const char16_t* text, int32_t options) const
{
    if (text == nullptr)
        return IsNull() ? 0 : 1;
    // An inline string over the caller's text; it is only read.
    VStrInMem temp(const_cast<char16_t*>(text), text[0], false);
    return CompareWith(temp, options);
}

int32_t VString::CompareCStringWith(const char* ansiText) const
{
    VIntlMgr* mgr = IntlMgr();
    if (mgr == nullptr)
        return 0;
    VText text;
    text.FromCString(ansiText, kCharSetAnsi);
    VUniCharsView self(*this), other(text);
    if (other.Length() != self.Length())
        return other.Length() < self.Length() ? -1 : 1;
    for (int32_t i = 0; i < self.Length(); ++i)
        if (int32_t r = mgr->CompareChars(other.Chars()[i], self.Chars()[i], false))
            return r;
    return 0;
}

// ---------------------------------------------------------------------------
// Case, search and edits.

namespace {

// Maps the text through a case table: UTF-16 in place, 8-bit through UTF-16 and back.
void MapCase(VString& s, bool upper, bool variant)
{
    VIntlMgr* mgr = IntlMgr();
    int32_t length = s.GetLength();
    if (mgr == nullptr || length <= 0)
        return;
    if (s.IsUnicode()) {
        auto* chars = static_cast<char16_t*>(s.LockChars());
        if (chars != nullptr) {
            if (upper)
                mgr->ToUppercase(chars, length, variant);
            else
                mgr->ToLowercase(chars, length, variant);
        }
        s.UnlockChars();
        return;
    }
    VText text(s);
    auto* chars = static_cast<char16_t*>(text.LockChars());
    if (chars != nullptr) {
        if (upper)
            mgr->ToUppercase(chars, text.GetLength(), variant);
        else
            mgr->ToLowercase(chars, text.GetLength(), variant);
    }
    text.UnlockChars();
    bool wasNull = s.IsNull();
    s.FromString(text);
    s.SetNull(wasNull);
}

} // namespace

void VString::ToUppercase(bool variant) { MapCase(*this, true, variant); }

void VString::ToLowercase(bool variant) { MapCase(*this, false, variant); }

int32_t VString::Substitute(const VString& pattern, const VString& replacement, int32_t start, int32_t count)
{
    int32_t done = 0;
    int32_t position = start < 1 ? 1 : start;
    int32_t patternLength = pattern.GetLength();
    int32_t replacementLength = replacement.GetLength();
    while (done < count && position <= GetLength()) {
        int32_t found = Find(pattern, position, 0);
        if (found == 0)
            break;
        RemoveRange(found, patternLength);
        InsertString(replacement, found);
        position = found + replacementLength;
        ++done;
    }
    return done;
}

int32_t VString::CountChar(uint8_t ansiCharacter) const
{
    char16_t c = 0;
    BytesToUni(&ansiCharacter, 1, kCharSetAnsi, &c, 1, nullptr, nullptr);
    VUniCharsView view(*this);
    int32_t n = 0;
    for (int32_t i = 0; i < view.Length(); ++i)
        if (view.Chars()[i] == c)
            ++n;
    return n;
}

bool VString::ContainsRun(const char* ansiText) const
{
    VIntlMgr* mgr = IntlMgr();
    if (mgr == nullptr)
        return false;
    VText text;
    text.FromCString(ansiText, kCharSetAnsi);
    VUniCharsView self(*this), run(text);
    int32_t k = run.Length();
    if (k == 0)
        return true;
    for (int32_t a = 0; a + k <= self.Length(); ++a) {
        int32_t i = 0;
        while (i < k && mgr->CompareChars(self.Chars()[a + i], run.Chars()[i], false) == 0)
            ++i;
        if (i == k)
            return true;
    }
    return false;
}

bool VString::StripEnclosing(char16_t character)
{
    int32_t length = GetLength();
    if (length < 2 || GetUniCharAt(1) != character || GetUniCharAt(length) != character)
        return false;
    KeepSubString(2, length - 2);
    if (GetLength() == 0)
        SetNull(false);
    return true;
}

bool VString::StripLeading(char16_t character)
{
    if (GetLength() < 1 || GetUniCharAt(1) != character)
        return false;
    RemoveRange(1, 1);
    return true;
}

void VString::Trim(char16_t character)
{
    int32_t length = GetLength();
    int32_t end = length;
    while (end > 0 && GetUniCharAt(end) == character)
        --end;
    if (end < length)
        RemoveRange(end + 1, length - end);
    int32_t begin = 0;
    while (begin < end && GetUniCharAt(begin + 1) == character)
        ++begin;
    if (begin > 0)
        RemoveRange(1, begin);
}

void VString::AppendHex(const void* bytes, int32_t count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    Clear();
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; b != nullptr && i < count; ++i) {
        char pair[3] = { kDigits[b[i] >> 4], kDigits[b[i] & 15], 0 };
        AppendCString(pair, kCharSetAnsi);
    }
}

void VString::AppendTextOf(const VValue& value)
{
    VText text;
    text.CopyValueFrom(value);
    CopyChars(text);
}

bool VString::EnsureTrailingBackslash(bool add)
{
    int32_t length = GetLength();
    if (length > 0 && GetUniCharAt(length) == u'\\')
        return true;
    if (add)
        AppendUniChar(u'\\');
    return false;
}
