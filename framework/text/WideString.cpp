// The reference-counted UTF-16 string: buffers, sharing, conversion, search,
// editing, the typed formatter and the tag and marker helpers.
#include "framework/text/WideString.h"

#include "framework/core/VIntlMgr.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Resources.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// One static block laid out as a buffer header followed by its characters, so the code that steps
// back from a character pointer to a header works on it too. Strings without text point here
// instead of at null. Its count of -1 equals the locked mark, which keeps it from being shared by
// counting, and ReleaseChars recognizes it by address and leaves it alone. Its fields must keep
// the order of the allocated header.
struct EmptyBuffer {
    int32_t refCount = -1;
    int32_t length = 0;
    int32_t capacity = 0;
    char16_t zero[2] = {0, 0};
};
EmptyBuffer gEmptyBuffer;

char16_t* EmptyChars() { return gEmptyBuffer.zero; }

// Units before the closing zero; a null pointer counts as an empty text, which lets the callers
// pass null through.
int32_t TextLength(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    int32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// The 256-bit table of a character set; members above 255 are dropped.
struct CharSetTable {
    // One bit per code: the byte is the code divided by 8, the bit its remainder. "A" (65) sets
    // bit 1 of byte 8. A null set leaves the table empty, so Has then answers false for any
    // character.
    explicit CharSetTable(const char16_t* set)
    {
        std::memset(bits, 0, sizeof bits);
        for (const char16_t* p = set; p != nullptr && *p != 0; ++p)
            if (*p < 256)
                bits[*p >> 3] = uint8_t(bits[*p >> 3] | (1u << (*p & 7)));
    }
    bool Has(char16_t c) const { return c < 256 && (bits[c >> 3] & (1u << (c & 7))) != 0; }
    uint8_t bits[32];
};

// The test below 256 comes first because isspace is defined only for unsigned char values and EOF.
// Wider characters therefore never count as white, and for 128 to 255 the answer follows the C
// locale.
bool IsWhite(char16_t c)
{
    return c < 256 && std::isspace(int(c)) != 0;
}

// Compares one unit with one unit, so a caseless match has the same length as the text searched
// for; ReplaceText counts on this when it steps over a match.
bool SameNoCase(char16_t a, char16_t b)
{
    return IntlMgr()->CompareChars(a, b, false) == 0;
}

// Largest width or precision the formatter honours, so that a format from a
// resource cannot ask for an unbounded buffer.
constexpr int32_t kMaxFieldWidth = 1 << 20;

} // namespace

// Buffers.

int32_t CWideString::CapacityFor(int32_t n)
{
    // Small texts go up in steps, so that repeated appends seldom allocate: 63 gives 64, but 64
    // gives 128, since the limits are exclusive. From 512 on it is a fifth more, less one: 1000
    // gives 1199. The result is never below n, and the 64-bit product keeps n * 12 from
    // overflowing.
    if (n < 1)
        return 0;
    if (n < 64)
        return 64;
    if (n < 128)
        return 128;
    if (n < 256)
        return 256;
    if (n < 512)
        return 512;
    return int32_t(int64_t(n) * 12 / 10 - 1);
}

// Returns a pointer to the characters, just behind their header, with count 1, length n and the
// closing zero set; the n characters themselves are not initialized. For n of 0 or less it returns
// the shared empty buffer, which must not be written. Null means failure, and the caller's string
// is still untouched then.
char16_t* CWideString::AllocBuffer(int32_t n)
{
    if (n <= 0)
        return EmptyChars();
    // The 20 % margin must still fit the 32-bit capacity word.
    if (int64_t(n) * 12 / 10 > std::numeric_limits<int32_t>::max())
        return nullptr;
    const int32_t capacity = CapacityFor(n);
    // The capacity leaves out the closing zero, hence one unit more here.
    const size_t bytes = sizeof(BufferHeader) + 2 * (size_t(capacity) + 1);
    void* block = std::malloc(bytes);
    if (block == nullptr)
        return nullptr;
    auto* header = static_cast<BufferHeader*>(block);
    header->refCount = 1;
    header->length = n;
    header->capacity = capacity;
    char16_t* chars = reinterpret_cast<char16_t*>(header + 1);
    chars[n] = 0;
    return chars;
}

// Tests the address, not the length: a string may own an allocated buffer whose length is 0, and
// that one may be written.
bool CWideString::IsEmptyBuffer() const
{
    return fChars == EmptyChars();
}

// Gives up one holder's claim: the last holder frees the block, any other only lowers the count.
void CWideString::ReleaseChars(char16_t* chars)
{
    if (chars == EmptyChars())
        return;
    auto* header = reinterpret_cast<BufferHeader*>(chars) - 1;
    // A locked buffer (count -1) belongs to its one string and goes with it.
    if (header->refCount <= 1)
        std::free(header);
    else
        --header->refCount;
}

// Leaves the string on the shared empty buffer, so fChars never dangles and is never null. The
// callers that install a new buffer must have copied what they need from the old one first.
void CWideString::Release()
{
    ReleaseChars(fChars);
    fChars = EmptyChars();
}

// The common path for assigning units. It answers false when no buffer could be had, and the old
// text then stays. With n of 0 the text pointer is not read, so null is allowed there.
bool CWideString::AssignCopy(const char16_t* text, int32_t n)
{
    // Text taken from this very buffer is copied out first: the buffer may be
    // replaced, and its length word and closing zero are written before the copy.
    if (n > 0 && !IsEmptyBuffer() && text >= fChars && text <= fChars + GetCapacity()) {
        const std::u16string own(text, size_t(n));
        // The second call cannot come back to this branch, because the copy lies outside the
        // buffer.
        return AssignCopy(own.data(), n);
    }
    if (!AllocBeforeWrite(n))
        return false;
    if (n > 0) {
        std::memmove(fChars, text, size_t(n) * 2);
        Header()->length = n;
        fChars[n] = 0;
    }
    return true;
}

// Gives this string a buffer of its own before an edit in place. Counts of 1 and of -1 (locked)
// pass as they are, so a locked buffer keeps its address. When it fails, the shared text is
// unchanged and the caller must not write.
bool CWideString::CopyBeforeWrite()
{
    if (Header()->refCount <= 1)
        return true;
    const int32_t n = GetLength();
    char16_t* copy = AllocBuffer(n);
    if (copy == nullptr)
        return false;
    std::memcpy(copy, fChars, size_t(n) * 2);
    // This lowers the count of the old block, which its other holders keep; it has to follow the
    // copying, which still reads from that block.
    Release();
    fChars = copy;
    return true;
}

// Prepares a buffer for a text of n units that will replace the present one: length and closing
// zero are set, but the old characters are not carried over to a new block. Where the text must
// survive, GetBuffer is the one to use. On false nothing has changed.
bool CWideString::AllocBeforeWrite(int32_t n)
{
    if (Header()->refCount > 1 || GetCapacity() < n) {
        char16_t* fresh = AllocBuffer(n);
        if (fresh == nullptr)
            return false;
        Release();
        fChars = fresh;
        return true;
    }
    // Setting an empty string to length 0 needs no work, and the shared empty buffer must not be
    // written.
    if (n == 0 && IsEmptyBuffer())
        return true;
    Header()->length = n;
    fChars[n] = 0;
    return true;
}

// Construction.

CWideString::CWideString() : fChars(EmptyChars()) { }

// Sharing costs just a higher count. A source with count -1 is copied instead: it is either the
// shared empty buffer or locked, and a locked block must have a single holder. That copy is
// measured up to the first zero, not by the length word.
CWideString::CWideString(const CWideString& other) : fChars(EmptyChars())
{
    if (other.GetRefCount() == -1) {
        AssignCopy(other.fChars, TextLength(other.fChars));
    } else {
        fChars = other.fChars;
        ++Header()->refCount;
    }
}

CWideString::CWideString(const char16_t* text) : fChars(EmptyChars())
{
    AssignCopy(text, TextLength(text));
}

// The count decides, so the text needs no closing zero and may contain zeros.
CWideString::CWideString(const char16_t* text, int32_t count) : fChars(EmptyChars())
{
    if (text != nullptr && count > 0)
        AssignCopy(text, count);
}

// The new string starts with capacity 0, so any positive repeat gets a block of its own here. If
// that fails, the string stays empty.
CWideString::CWideString(char16_t c, int32_t repeat) : fChars(EmptyChars())
{
    if (repeat > 0 && AllocBeforeWrite(repeat))
        for (int32_t i = 0; i < repeat; ++i)
            fChars[i] = c;
}

// The bytes are read as ANSI, not as Mac Roman; for the latter there is AssignCStringMac.
CWideString::CWideString(const char* ansi) : fChars(EmptyChars())
{
    AssignCString(ansi);
}

CWideString::~CWideString()
{
    Release();
}

// Buffer access.

char16_t* CWideString::GetBuffer(int32_t n)
{
    // Makes room for n units plus the closing zero, unshares the buffer and, unlike
    // AllocBeforeWrite, keeps text and length. Whoever writes through the pointer must then call
    // ReleaseBuffer, since the length word does not follow the writing. Null means failure with
    // the string unchanged.
    if (Header()->refCount > 1 || GetCapacity() < n) {
        const int32_t length = GetLength();
        // The larger of the two sizes, so that asking for less than the present length cannot cut
        // the text.
        char16_t* fresh = AllocBuffer(n > length ? n : length);
        if (fresh == nullptr)
            return nullptr;
        std::memcpy(fresh, fChars, size_t(length) * 2);
        // AllocBuffer has entered the requested size as the length; the text is still only as long
        // as before.
        reinterpret_cast<BufferHeader*>(fresh)[-1].length = length;
        fresh[length] = 0;
        Release();
        fChars = fresh;
    }
    return fChars;
}

// Ends the writing begun with GetBuffer. A negative n measures up to the first zero: after
// GetBuffer(10) and writing "abc" with its zero, ReleaseBuffer(-1) sets 3. A larger n is held to
// the capacity, so that the closing zero stays inside the block.
void CWideString::ReleaseBuffer(int32_t n)
{
    if (!CopyBeforeWrite() || IsEmptyBuffer())
        return;
    if (n < 0)
        n = TextLength(fChars);
    if (n > GetCapacity())
        n = GetCapacity();
    Header()->length = n;
    fChars[n] = 0;
}

// Like GetBuffer, but with the length entered at once. Units beyond the old text are uninitialized
// until the caller fills them.
char16_t* CWideString::GetBufferSetLength(int32_t n)
{
    char16_t* chars = GetBuffer(n);
    // An empty string asked for no room still has the shared empty buffer, whose length word must
    // stay 0.
    if (chars == nullptr || IsEmptyBuffer())
        return chars;
    Header()->length = n < 0 ? 0 : n;
    fChars[Header()->length] = 0;
    return chars;
}

// Moves the text into a block of the size AllocBuffer picks for its length, so the usual margin
// remains: 10 units left in a block for 1199 end up in one for 64. An owned buffer of length 0 is
// given back for the shared empty one. If memory is short, the string keeps its old block.
void CWideString::FreeExtra()
{
    const int32_t length = GetLength();
    if (length == GetCapacity() || IsEmptyBuffer())
        return;
    char16_t* fresh = AllocBuffer(length);
    if (fresh == nullptr)
        return;
    std::memcpy(fresh, fChars, size_t(length) * 2);
    Release();
    fChars = fresh;
}

// Gives the string a buffer of its own and marks it with count -1. From then on copying or
// assigning from this string duplicates the text instead of sharing the block, so nobody else
// comes to hold the locked pointer. An empty string gets no mark; its pointer is the shared empty
// buffer and must not be written.
char16_t* CWideString::LockBuffer()
{
    char16_t* chars = GetBuffer(0);
    if (chars != nullptr && !IsEmptyBuffer())
        Header()->refCount = -1;
    return chars;
}

// The count is set to 1 without looking at the old one, which is right for a locked buffer because
// that has one holder. On a shared buffer it would lose the other holders, so this belongs only
// after LockBuffer.
void CWideString::UnlockBuffer()
{
    if (!IsEmptyBuffer())
        Header()->refCount = 1;
}

// The index is not checked; the caller must pass one inside the text. Other strings that shared
// the buffer keep the old character.
void CWideString::SetAt(int32_t i, char16_t c)
{
    if (CopyBeforeWrite())
        fChars[i] = c;
}

// Assignment and conversion.

void CWideString::Assign(const CWideString& other)
{
    // The same buffer means the same text, whether it is self-assignment or two sharers. Going on
    // would release a block that is about to be taken over.
    if (fChars == other.fChars)
        return;
    // With a lock on either side the characters are copied: a locked target keeps its block as
    // long as the text fits, and a locked source must not gain a second holder. An empty source
    // also has count -1 and takes this path.
    if (IsLocked() || other.GetRefCount() == -1) {
        AssignCopy(other.fChars, other.GetLength());
        return;
    }
    Release();
    fChars = other.fChars;
    ++Header()->refCount;
}

void CWideString::Assign(const char16_t* text)
{
    AssignCopy(text, TextLength(text));
}

void CWideString::Assign(char16_t c)
{
    AssignCopy(&c, 1);
}

// Converts into a roomy buffer first and sets the true length afterwards. Null or a count of 0 or
// less empties the string; when the room is too large or cannot be allocated, the old text stays.
void CWideString::AssignBytes(const uint8_t* bytes, int32_t count, bool ansi)
{
    if (bytes == nullptr || count <= 0) {
        AllocBeforeWrite(0);
        return;
    }
    // Room for what a byte can decode to, and a margin.
    const int64_t room = 2 * int64_t(count) + 40;
    if (room > std::numeric_limits<int32_t>::max() / 2 || !AllocBeforeWrite(int32_t(room)))
        return;
    // The converters move both pointers along; the distance the output pointer has gone is the
    // length of the result.
    const uint8_t* in = bytes;
    char16_t* out = fChars;
    VIntlMgr* intl = IntlMgr();
    if (ansi)
        intl->AnsiToUni(in, out, fChars + room, count);
    else
        intl->MacToUni(in, out, fChars + room, count);
    // AllocBeforeWrite entered the whole room as the length, 60 for 10 bytes, so it has to be
    // replaced by the units really produced.
    Header()->length = int32_t(out - fChars);
    fChars[Header()->length] = 0;
}

void CWideString::AssignChars(const void* text, int32_t count, int32_t charSet)
{
    // Character set 2 is UTF-16 in the machine's own byte order, 1 is ANSI, and any other value is
    // taken as Mac Roman.
    if (charSet == 2) {
        // Counted in bytes; copied as they lie (memcpy: the text may be unaligned).
        const int32_t n = text == nullptr || count <= 0 ? 0 : count / 2;
        // This has already set the length and the closing zero, so only the characters are left to
        // copy. An odd last byte is dropped: 7 bytes give 3 units.
        if (!AllocBeforeWrite(n) || n == 0)
            return;
        std::memcpy(fChars, text, size_t(n) * 2);
        return;
    }
    AssignBytes(static_cast<const uint8_t*>(text), count, charSet == 1);
}

// The first byte is the length, so at most 255 bytes are converted and no closing zero is needed.
void CWideString::AssignPString(ConstStringPtr text)
{
    AssignBytes(text == nullptr ? nullptr : text + 1, text == nullptr ? 0 : text[0], false);
}

void CWideString::AssignPStringAnsi(ConstStringPtr text)
{
    AssignBytes(text == nullptr ? nullptr : text + 1, text == nullptr ? 0 : text[0], true);
}

void CWideString::AssignCString(const char* text)
{
    AssignBytes(reinterpret_cast<const uint8_t*>(text), text == nullptr ? 0 : int32_t(std::strlen(text)), true);
}

void CWideString::AssignCStringMac(const char* text)
{
    AssignBytes(reinterpret_cast<const uint8_t*>(text), text == nullptr ? 0 : int32_t(std::strlen(text)), false);
}

void CWideString::AssignStringListItem(int16_t listId, int16_t index)
{
    Str255 item;
    // Keeps the item a valid empty Pascal string in case the list call stores nothing.
    item[0] = 0;
    TbStringListGetItem(item, listId, index);
    AssignPString(item);
}

// Writes at most max bytes and no closing zero or length byte; the callers reserve room for those.
// The converter moves p, from which the number of bytes written follows.
void CWideString::ToBytes(uint8_t* out, int32_t max, bool ansi, int32_t* written) const
{
    *written = 0;
    if (max <= 0)
        return;
    const char16_t* in = fChars;
    uint8_t* p = out;
    VIntlMgr* intl = IntlMgr();
    if (ansi)
        intl->UniToAnsiN(in, p, out + max, GetLength());
    else
        intl->UniToMacN(in, p, out + max, GetLength());
    *written = int32_t(p - out);
}

// The size counts the length byte, and a Pascal string holds at most 255 characters: size 10
// leaves room for 9 bytes, size 256 or more for 255. Longer text is cut.
void CWideString::ToPString(StringPtr buffer, int32_t size) const
{
    if (buffer == nullptr || size <= 0)
        return;
    int32_t n = 0;
    ToBytes(buffer + 1, (size - 1) < 255 ? size - 1 : 255, false, &n);
    buffer[0] = uint8_t(n);
}

void CWideString::ToPStringAnsi(StringPtr buffer, int32_t size) const
{
    if (buffer == nullptr || size <= 0)
        return;
    int32_t n = 0;
    ToBytes(buffer + 1, (size - 1) < 255 ? size - 1 : 255, true, &n);
    buffer[0] = uint8_t(n);
}

// One byte of the size is held back for the closing zero, so size 1 gives an empty C string. The
// text is cut to fit.
void CWideString::ToCStringMac(char* buffer, int32_t size) const
{
    if (buffer == nullptr || size <= 0)
        return;
    int32_t n = 0;
    ToBytes(reinterpret_cast<uint8_t*>(buffer), size - 1, false, &n);
    buffer[n] = 0;
}

void CWideString::ToCString(char* buffer, int32_t size) const
{
    if (buffer == nullptr || size <= 0)
        return;
    int32_t n = 0;
    ToBytes(reinterpret_cast<uint8_t*>(buffer), size - 1, true, &n);
    buffer[n] = 0;
}

// Returns a new handle with the Mac Roman bytes; the string keeps no reference to it, so it is the
// caller's to dispose of. Null when the size would pass 32 bits or there is no memory.
Handle CWideString::ToHandle() const
{
    // Room for four bytes per unit and a little more, cut down once the real size is known: 10
    // units ask for 44 bytes.
    const int64_t size = 4 * int64_t(GetLength()) + 4;
    if (size > std::numeric_limits<int32_t>::max())
        return nullptr;
    Handle h = gMemoryMgr->NewHandle(int32_t(size), 0);
    if (h == nullptr)
        return nullptr;
    int32_t n = 0;
    ToBytes(reinterpret_cast<uint8_t*>(*h), int32_t(size) - 1, false, &n);
    (*h)[n] = 0;
    // The final size leaves out the closing zero just written, so users of the handle must go by
    // its size.
    gMemoryMgr->SetHandleSize(h, n);
    return h;
}

// Concatenation.

bool CWideString::AppendChars(const char16_t* text, int32_t n)
{
    // The common path of the appends. On false the string is unchanged; nothing to append counts
    // as success.
    if (n <= 0)
        return true;
    const int32_t length = GetLength();
    // Added in 64 bits and held to half the 32-bit range, so neither the sum nor the later
    // arithmetic on lengths can overflow.
    if (int64_t(length) + n > std::numeric_limits<int32_t>::max() / 2)
        return false;
    // The text goes in place only into a block that is ours alone and has the room. The shared
    // empty buffer is named apart because its count of -1 would pass the first test.
    if (Header()->refCount <= 1 && !IsEmptyBuffer() && GetCapacity() >= length + n) {
        std::memmove(fChars + length, text, size_t(n) * 2);
    } else {
        char16_t* fresh = AllocBuffer(length + n);
        if (fresh == nullptr)
            return false;
        std::memcpy(fresh, fChars, size_t(length) * 2);
        // The text may lie in the old block, so it is copied before Release can free that block.
        std::memcpy(fresh + length, text, size_t(n) * 2);
        Release();
        fChars = fresh;
    }
    Header()->length = length + n;
    fChars[length + n] = 0;
    return true;
}

void CWideString::Append(const CWideString& other)
{
    if (other.fChars == fChars) {
        // The constructor from pointer and count makes a separate buffer, where the copy
        // constructor could share this one and raise its count.
        const CWideString copy(fChars, GetLength());
        AppendChars(copy.fChars, copy.GetLength());
        return;
    }
    AppendChars(other.fChars, other.GetLength());
}

void CWideString::Append(const char16_t* text)
{
    AppendChars(text, TextLength(text));
}

void CWideString::Append(char16_t c)
{
    AppendChars(&c, 1);
}

void CWideString::AppendCString(const char* ansi)
{
    CWideString converted(ansi);
    Append(converted);
}

// The result starts as a sharer of the left text; the append then finds the count above 1 and
// builds a new block, so the operands stay as they are.
CWideString operator+(const CWideString& a, const CWideString& b)
{
    CWideString r(a);
    r.Append(b);
    return r;
}

CWideString operator+(const CWideString& a, const char16_t* b)
{
    CWideString r(a);
    r.Append(b);
    return r;
}

CWideString operator+(const char16_t* a, const CWideString& b)
{
    CWideString r(a);
    r.Append(b);
    return r;
}

CWideString operator+(const CWideString& a, char16_t b)
{
    CWideString r(a);
    r.Append(b);
    return r;
}

CWideString operator+(char16_t a, const CWideString& b)
{
    CWideString r(&a, 1);
    r.Append(b);
    return r;
}

// Substrings.

CWideString CWideString::Mid(int32_t start, int32_t count) const
{
    // Start and count are brought into the text rather than refused: Mid(4, 10) of "abcdef" gives
    // "ef", and a start at or past the end gives an empty text. Comparing count with length -
    // start avoids the sum of the two, which could overflow.
    const int32_t length = GetLength();
    if (start < 0)
        start = 0;
    if (count < 0)
        count = 0;
    if (start >= length)
        count = 0;
    else if (count > length - start)
        count = length - start;
    // The whole text is returned as a copy of the string, which can share the buffer instead of
    // duplicating it.
    if (start == 0 && count == length)
        return *this;
    return CWideString(fChars + start, count);
}

CWideString CWideString::Mid(int32_t start) const
{
    // A negative start is counted as 0 here too; otherwise the count would come out too large. A
    // start past the end makes the count negative, which the other Mid turns into 0.
    return Mid(start, GetLength() - (start < 0 ? 0 : start));
}

CWideString CWideString::Left(int32_t n) const
{
    if (n < 0)
        n = 0;
    if (n >= GetLength())
        return *this;
    return CWideString(fChars, n);
}

// Right(2) of "abcde" starts at 5 - 2 = 3 and gives "de".
CWideString CWideString::Right(int32_t n) const
{
    if (n < 0)
        n = 0;
    if (n >= GetLength())
        return *this;
    return CWideString(fChars + GetLength() - n, n);
}

// The leading run of characters from the set. A character above 255 ends the run even if the set
// names it, since the table holds only the first 256 codes.
CWideString CWideString::SpanIncluding(const char16_t* set) const
{
    const CharSetTable table(set);
    int32_t n = 0;
    while (n < GetLength() && table.Has(fChars[n]))
        ++n;
    return Left(n);
}

// Search.

int32_t CWideString::Find(char16_t c, int32_t start) const
{
    if (start < 0)
        start = 0;
    if (start >= GetLength())
        return -1;
    for (int32_t i = start; i < GetLength(); ++i)
        if (fChars[i] == c)
            return i;
    return -1;
}

// Tries each position from start and returns the first match or -1. A negative start counts as 0.
int32_t CWideString::FindText(const char16_t* text, int32_t textLength, int32_t start, bool noCase) const
{
    const int32_t length = GetLength();
    if (start < 0)
        start = 0;
    if (length < start)
        return -1;
    // An empty text is found at the start itself, even when that is the end of the string; a start
    // beyond the end has already been refused.
    if (textLength == 0)
        return start;
    // The bound keeps i + k inside the text; a text longer than the rest never enters the loop.
    for (int32_t i = start; i + textLength <= length; ++i) {
        int32_t k = 0;
        while (k < textLength && (noCase ? SameNoCase(fChars[i + k], text[k]) : fChars[i + k] == text[k]))
            ++k;
        if (k == textLength)
            return i;
    }
    return -1;
}

int32_t CWideString::Find(const char16_t* text, int32_t start) const
{
    return FindText(text, TextLength(text), start, false);
}

int32_t CWideString::FindNoCase(const CWideString& text, int32_t start) const
{
    // Here an empty text is found at 0 whatever the start, unlike in Find, which answers the
    // start.
    if (text.GetLength() == 0)
        return 0;
    return FindText(text.fChars, text.GetLength(), start, true);
}

int32_t CWideString::ReverseFind(char16_t c) const
{
    for (int32_t i = GetLength() - 1; i >= 0; --i)
        if (fChars[i] == c)
            return i;
    return -1;
}

// The position of the first character that belongs to the set, or -1; characters above 255 are
// never found, as the table drops them.
int32_t CWideString::FindOneOf(const char16_t* set) const
{
    const CharSetTable table(set);
    for (int32_t i = 0; i < GetLength(); ++i)
        if (table.Has(fChars[i]))
            return i;
    return -1;
}

// Orders by plain code values up to the first zero, with no regard to language or case, and
// answers -1, 0 or 1, not the 0, 1, 2 of the text comparisons. Null counts as an empty text.
int32_t CWideString::Compare(const char16_t* a, const char16_t* b)
{
    static const char16_t kNone[1] = {0};
    if (a == nullptr)
        a = kNone;
    if (b == nullptr)
        b = kNone;
    for (;; ++a, ++b) {
        // The units are compared as signed 16-bit values, so codes from 0x8000 on sort before all
        // others: 0xFF21 becomes -223 and comes before "A" (65).
        const int16_t x = int16_t(*a);
        const int16_t y = int16_t(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

// Modification.

int32_t CWideString::Insert(int32_t i, char16_t c)
{
    // Returns the new length, or the old one when no buffer could be had. An index outside the
    // text is moved to the nearer end.
    const char16_t text[2] = {c, 0};
    const int32_t length = GetLength();
    if (!CopyBeforeWrite())
        return length;
    if (i < 0)
        i = 0;
    if (i > length)
        i = length;
    if (GetBuffer(length + 1) == nullptr)
        return length;
    // The one extra unit takes the closing zero along. Inserting at 1 into "ac" moves two units,
    // "c" and the zero.
    std::memmove(fChars + i + 1, fChars + i, size_t(length - i + 1) * 2);
    fChars[i] = text[0];
    Header()->length = length + 1;
    return length + 1;
}

int32_t CWideString::Insert(int32_t i, const char16_t* text)
{
    const int32_t length = GetLength();
    const int32_t n = TextLength(text);
    if (n == 0 || !CopyBeforeWrite())
        return length;
    if (i < 0)
        i = 0;
    if (i > length)
        i = length;
    // The text may lie in this very buffer.
    const CWideString copy(text, n);
    // This may free the old block, so the inserted text is read from the copy from here on.
    if (int64_t(length) + n > std::numeric_limits<int32_t>::max() / 2 || GetBuffer(length + n) == nullptr)
        return length;
    std::memmove(fChars + i + n, fChars + i, size_t(length - i + 1) * 2);
    std::memcpy(fChars + i, copy.fChars, size_t(n) * 2);
    Header()->length = length + n;
    return length + n;
}

// A range reaching past the end is cut: from "abcdef", index 2 and count 10 remove the last four.
// An index past the end or a count of 0 or less changes nothing.
int32_t CWideString::Delete(int32_t i, int32_t count)
{
    const int32_t length = GetLength();
    if (i < 0)
        i = 0;
    if (count <= 0 || i >= length)
        return length;
    if (!CopyBeforeWrite())
        return length;
    if (count > length - i)
        count = length - i;
    // Moves the tail together with its closing zero, so the text stays terminated.
    std::memmove(fChars + i, fChars + i + count, size_t(length - i - count + 1) * 2);
    Header()->length = length - count;
    return length;
}

int32_t CWideString::Replace(char16_t c1, char16_t c2)
{
    if (c1 == c2)
        return 0;
    // Counting first spares a shared buffer from being duplicated when the character does not
    // occur.
    int32_t count = 0;
    for (int32_t i = 0; i < GetLength(); ++i)
        if (fChars[i] == c1)
            ++count;
    if (count == 0 || !CopyBeforeWrite())
        return 0;
    for (int32_t i = 0; i < GetLength(); ++i)
        if (fChars[i] == c1)
            fChars[i] = c2;
    return count;
}

// Two passes with the same search: the first counts the matches to learn the final size, the
// second builds the result. Matches do not overlap, and inserted text is not searched again, since
// both passes read the original. Returns the number replaced; 0 also stands for a failure, with
// the string unchanged.
int32_t CWideString::ReplaceText(const char16_t* oldText, const char16_t* newText, bool noCase)
{
    const int32_t oldLength = TextLength(oldText);
    if (oldLength == 0)
        return 0;
    // Both texts may lie in this buffer; keep copies.
    const CWideString oldCopy(oldText, oldLength);
    const CWideString newCopy(newText);
    const int32_t newLength = newCopy.GetLength();
    const int32_t length = GetLength();
    int32_t count = 0;
    for (int32_t i = FindText(oldCopy.fChars, oldLength, 0, noCase); i >= 0;
         i = FindText(oldCopy.fChars, oldLength, i + oldLength, noCase))
        ++count;
    if (count == 0)
        return 0;
    // For "aaaa" with "aa" replaced by "b" there are 2 matches, and 4 + (1 - 2) * 2 = 2 units. The
    // multiplication is done in 64 bits because many matches of a longer text could pass 32.
    const int64_t total = length + int64_t(newLength - oldLength) * count;
    if (total > std::numeric_limits<int32_t>::max() / 2)
        return 0;
    // Built apart, then laid into this buffer when it is ours alone and large
    // enough (a locked buffer stays where its holder expects it), else into a
    // fresh one.
    std::u16string built;
    built.reserve(size_t(total));
    int32_t from = 0;
    for (int32_t i = FindText(oldCopy.fChars, oldLength, 0, noCase); i >= 0;
         i = FindText(oldCopy.fChars, oldLength, i + oldLength, noCase)) {
        built.append(fChars + from, size_t(i - from));
        built.append(newCopy.fChars, size_t(newLength));
        from = i + oldLength;
    }
    // The rest behind the last match; with it the built text is exactly as long as the total.
    built.append(fChars + from, size_t(length - from));
    const bool locked = IsLocked();
    if (Header()->refCount <= 1 && GetCapacity() >= int32_t(total)) {
        std::memcpy(fChars, built.data(), built.size() * 2);
        Header()->length = int32_t(total);
        fChars[total] = 0;
        return count;
    }
    char16_t* fresh = AllocBuffer(int32_t(total));
    if (fresh == nullptr)
        return 0;
    std::memcpy(fresh, built.data(), built.size() * 2);
    Release();
    fChars = fresh;
    // A locked buffer comes here only when the result does not fit it. The new block takes over
    // the mark, but its address differs from the one LockBuffer returned.
    if (locked)
        Header()->refCount = -1;
    return count;
}

int32_t CWideString::Replace(const char16_t* oldText, const char16_t* newText)
{
    return ReplaceText(oldText, newText, false);
}

int32_t CWideString::ReplaceNoCase(const char16_t* oldText, const char16_t* newText)
{
    return ReplaceText(oldText, newText, true);
}

// Closes the gaps in one pass: the write index never overtakes the read index, so no unit is lost.
// "banana" without "a" becomes "bnn", and 3 is returned.
int32_t CWideString::Remove(char16_t c)
{
    if (Find(c) < 0 || !CopyBeforeWrite())
        return 0;
    int32_t to = 0;
    const int32_t length = GetLength();
    for (int32_t i = 0; i < length; ++i)
        if (fChars[i] != c)
            fChars[to++] = fChars[i];
    Header()->length = to;
    fChars[to] = 0;
    return length - to;
}

// Counts first and deletes once, so the tail moves a single time. The data pointer goes to the
// test unread and must be of the type that test expects. Delete takes care of a shared buffer.
void CWideString::TrimLeftWhere(bool (*test)(char16_t, const void*), const void* data)
{
    int32_t n = 0;
    while (n < GetLength() && test(fChars[n], data))
        ++n;
    if (n > 0)
        Delete(0, n);
}

// The mirror of TrimLeftWhere, walking back from the end; a text that passes the test throughout
// becomes empty.
void CWideString::TrimRightWhere(bool (*test)(char16_t, const void*), const void* data)
{
    int32_t end = GetLength();
    while (end > 0 && test(fChars[end - 1], data))
        --end;
    if (end < GetLength())
        Delete(end, GetLength() - end);
}

namespace {
bool WhiteTest(char16_t c, const void*) { return IsWhite(c); }
// The data must point to one character; TrimLeft and TrimRight pass the address of their own
// parameter, which outlives the call.
bool CharTest(char16_t c, const void* data) { return c == *static_cast<const char16_t*>(data); }
// The data must point to a CharSetTable.
bool SetTest(char16_t c, const void* data) { return static_cast<const CharSetTable*>(data)->Has(c); }
} // namespace

void CWideString::TrimLeft() { TrimLeftWhere(WhiteTest, nullptr); }
void CWideString::TrimLeft(char16_t c) { TrimLeftWhere(CharTest, &c); }
void CWideString::TrimLeft(const char16_t* set)
{
    const CharSetTable table(set);
    TrimLeftWhere(SetTest, &table);
}
void CWideString::TrimRight() { TrimRightWhere(WhiteTest, nullptr); }
void CWideString::TrimRight(char16_t c) { TrimRightWhere(CharTest, &c); }
void CWideString::TrimRight(const char16_t* set)
{
    const CharSetTable table(set);
    TrimRightWhere(SetTest, &table);
}

// Swaps 16-bit units from both ends toward the middle; with an odd length the middle one stays.
void CWideString::MakeReverse()
{
    if (GetLength() < 2 || !CopyBeforeWrite())
        return;
    for (int32_t i = 0, j = GetLength() - 1; i < j; ++i, --j) {
        const char16_t t = fChars[i];
        fChars[i] = fChars[j];
        fChars[j] = t;
    }
}

void CWideString::Empty()
{
    // Leaving early also protects the shared empty buffer, whose count of -1 is the locked mark
    // and which must not be written below.
    if (GetLength() == 0)
        return;
    // A locked buffer is emptied in place because someone holds its address. Otherwise the block
    // is given up, so the capacity is lost as well.
    if (IsLocked()) {
        Header()->length = 0;
        fChars[0] = 0;
        return;
    }
    Release();
}

// Reads an optional minus and then digits up to the first other character: "-12ab" gives -12.
// Leading blanks or a plus sign give 0, as does an empty text.
int32_t CWideString::ToInteger() const
{
    int32_t i = 0;
    const bool negative = GetLength() > 0 && fChars[0] == u'-';
    if (negative)
        i = 1;
    // Accumulated in 64 bits and held at the 32-bit range, so that a long digit
    // run cannot overflow.
    int64_t value = 0;
    for (; i < GetLength() && fChars[i] >= u'0' && fChars[i] <= u'9'; ++i) {
        value = value * 10 + (fChars[i] - u'0');
        // Held at 2147483648, one above the largest positive value, so that a negative number can
        // still reach -2147483648. The positive case is brought down to 2147483647 at the end.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            value = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

// The typed formatter.

int32_t CWideString::Format(const char* format, std::initializer_list<CWideFormatArg> args)
{
    // The result is built apart and assigned at the very end. Arguments may therefore point into
    // this string, and a failure, answered with -1, leaves the old text.
    CWideString out;
    // The first argument not yet used. It moves on only when a conversion succeeds.
    const CWideFormatArg* next = args.begin();
    const CWideFormatArg* const end = args.end();
    bool failed = false;
    auto appendAnsi = [&](const char* text, size_t n) {
        CWideString piece;
        piece.AssignBytes(reinterpret_cast<const uint8_t*>(text), int32_t(n), true);
        // Bytes went in but nothing came out: this is how a failed conversion shows, since
        // AssignBytes reports none.
        if (n > 0 && piece.GetLength() == 0)
            failed = true;
        else if (!out.AppendChars(piece.fChars, piece.GetLength()))
            failed = true;
    };
    auto appendPadded = [&](const char16_t* text, int32_t n, int32_t width, bool left) {
        // Blanks to fill the field: width 5 with 2 units gives 3. A text as wide as the field or
        // wider gets none and is not cut.
        const CWideString pad(u' ', width > n ? width - n : 0);
        if (!left && !out.AppendChars(pad.fChars, pad.GetLength()))
            failed = true;
        if (!out.AppendChars(text, n))
            failed = true;
        if (left && !out.AppendChars(pad.fChars, pad.GetLength()))
            failed = true;
    };
    const char* p = format == nullptr ? "" : format;
    while (*p != 0 && !failed) {
        if (*p != '%') {
            const char* run = p;
            while (*p != 0 && *p != '%')
                ++p;
            appendAnsi(run, size_t(p - run));
            continue;
        }
        // Remembers the percent sign, so that a conversion that cannot be carried out can be
        // copied to the output as written.
        const char* conversion = p++;
        if (*p == '%') {
            out.Append(u'%');
            ++p;
            continue;
        }
        // Flags, width, precision, size prefixes.
        std::string flags;
        while (*p == ' ' || *p == '+' || *p == '-' || *p == '0' || *p == '#')
            flags += *p++;
        // A trial position: a "*" takes its argument from here. If the conversion then does not
        // fit, next has not moved and the following conversion sees the same arguments again.
        const CWideFormatArg* cursor = next;
        bool missing = false;
        // Reads a width or precision, either digits or a "*" that stands for an integer argument.
        // Without digits the result is 0.
        auto takeNumber = [&](int32_t* value) {
            if (*p == '*') {
                ++p;
                if (cursor == end || cursor->kind != CWideFormatArg::kInteger) {
                    missing = true;
                    return;
                }
                int64_t v = cursor->integer;
                ++cursor;
                if (v < 0) {
                    // A negative width means left alignment, as in C.
                    flags += '-';
                    v = -v;
                }
                *value = int32_t(v > kMaxFieldWidth ? kMaxFieldWidth : v);
                return;
            }
            int64_t v = 0;
            while (*p >= '0' && *p <= '9') {
                // Held to the limit after each digit, so even a very long digit run cannot
                // overflow.
                v = v * 10 + (*p++ - '0');
                if (v > kMaxFieldWidth)
                    v = kMaxFieldWidth;
            }
            *value = int32_t(v);
        };
        int32_t width = 0;
        int32_t precision = -1;
        takeNumber(&width);
        if (*p == '.') {
            ++p;
            precision = 0;
            takeNumber(&precision);
            if (precision < 0)
                precision = 0;
        }
        // The size prefixes are skipped without effect; each argument carries its own kind, which
        // decides how it is read.
        while (*p == 'F' || *p == 'L' || *p == 'N' || *p == 'h' || *p == 'l')
            ++p;
        // At the end of the format the type is 0 and p stays on the closing zero, so the
        // unfinished conversion is copied as text and the loop ends.
        const char type = *p;
        if (type != 0)
            ++p;
        // Asked only now, because a negative "*" width may have added the minus sign.
        const bool left = flags.find('-') != std::string::npos;
        const CWideFormatArg* arg = missing || cursor == end ? nullptr : cursor;
        auto keepAsText = [&]() { appendAnsi(conversion, size_t(p - conversion)); };
        switch (type) {
        case 'c':
        case 'C':
            // An integer is accepted as a character code as well, and its low 16 bits are used.
            // Any other kind leaves the conversion in the text.
            if (arg == nullptr || (arg->kind != CWideFormatArg::kChar && arg->kind != CWideFormatArg::kInteger)) {
                keepAsText();
                break;
            }
            {
                const char16_t c = arg->kind == CWideFormatArg::kChar ? arg->character : char16_t(arg->integer);
                appendPadded(&c, 1, width, left);
            }
            next = cursor + 1;
            break;
        case 's':
        case 'S':
            // The kind of the argument, not the case of the letter, decides between wide and ANSI
            // text.
            if (arg == nullptr || (arg->kind != CWideFormatArg::kWideText && arg->kind != CWideFormatArg::kAnsiText)) {
                keepAsText();
                break;
            }
            {
                CWideString text;
                if (arg->kind == CWideFormatArg::kWideText)
                    text.Assign(arg->wide == nullptr ? u"(null)" : arg->wide);
                else if (arg->ansi == nullptr)
                    text.Assign(u"(null)");
                else
                    text.AssignCString(arg->ansi);
                // The precision is an upper limit on the units taken: "%.3s" of "abcdef" gives
                // "abc". The width is then filled around the shortened text.
                int32_t n = text.GetLength();
                if (precision >= 0 && n > precision)
                    n = precision;
                appendPadded(text.fChars, n, width, left);
            }
            next = cursor + 1;
            break;
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
        case 'p': {
            const bool real = type == 'e' || type == 'E' || type == 'f' || type == 'g' || type == 'G';
            // The type letter must suit the argument's kind before anything reaches the C library,
            // which cannot check this itself. Real conversions also take an integer, changed to a
            // double.
            const bool fits = arg != nullptr
                && (real ? (arg->kind == CWideFormatArg::kReal || arg->kind == CWideFormatArg::kInteger)
                         : type == 'p' ? (arg->kind == CWideFormatArg::kPointer)
                                       : (arg->kind == CWideFormatArg::kInteger));
            if (!fits) {
                keepAsText();
                break;
            }
            // One conversion at a time through the C library, into a buffer sized
            // from the (bounded) width and precision.
            const size_t size = size_t(width) + size_t(precision < 0 ? 0 : precision) + 400;
            char* buffer = static_cast<char*>(std::malloc(size));
            if (buffer == nullptr) {
                failed = true;
                break;
            }
            // Width and precision are passed as arguments for both stars: "%-5d" becomes "%-*.*d"
            // with 5 and -1. C treats a negative precision as if none were given, so -1 needs no
            // format of its own.
            std::string cFormat = "%" + flags + "*.*";
            int written = 0;
            if (real) {
                const double v = arg->kind == CWideFormatArg::kReal ? arg->real : double(arg->integer);
                cFormat += type;
                written = std::snprintf(buffer, size, cFormat.c_str(), width, precision, v);
            } else if (type == 'p') {
                // Pointers are printed as hexadecimal digits padded with zeros to two per byte, 16
                // for an 8-byte pointer. Of the flags only the minus counts.
                cFormat = left ? "%-*.*llX" : "%*.*llX";
                written = std::snprintf(buffer, size, cFormat.c_str(), width, int(2 * sizeof(void*)),
                                        static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arg->pointer)));
            } else if (type == 'd' || type == 'i') {
                // The size prefixes are gone from the format, so the value must be an int: the low
                // 32 bits are kept, and 4294967295 prints as -1.
                cFormat += 'd';
                written = std::snprintf(buffer, size, cFormat.c_str(), width, precision,
                                        int(static_cast<int32_t>(static_cast<uint32_t>(arg->integer))));
            } else {
                cFormat += type;
                written = std::snprintf(buffer, size, cFormat.c_str(), width, precision,
                                        unsigned(static_cast<uint32_t>(arg->integer)));
            }
            // snprintf returns the length it wanted, which may be more than it stored, so the
            // length is held to what the buffer really contains.
            if (written > 0)
                appendAnsi(buffer, size_t(written) < size ? size_t(written) : size - 1);
            std::free(buffer);
            // Passes the value argument and with it any that the stars took.
            next = cursor + 1;
            break;
        }
        // A pointer argument is still passed over, so that the conversions behind it keep their
        // own arguments.
        case 'n':
            // Writes nothing: a format must not store through an argument.
            if (arg != nullptr && arg->kind == CWideFormatArg::kPointer)
                next = cursor + 1;
            break;
        default:
            keepAsText();
            break;
        }
    }
    if (failed)
        return -1;
    Assign(out);
    return GetLength();
}

// Tags.

int32_t CWideString::FindTag(int32_t start, const char16_t* name, int32_t* tagLength, bool closing, int32_t* number,
                             bool commentForm) const
{
    // Finds "<name>" or "<name;12>", with "/" before the name when closing, and "<!--" and "-->"
    // as brackets in the comment form. The outputs start at 0 and keep that when nothing is found.
    // In "x<b;12>y" the tag "b" is found at 1 with length 6 and number 12.
    if (tagLength != nullptr)
        *tagLength = 0;
    if (number != nullptr)
        *number = 0;
    CWideString pattern(commentForm ? u"<!--" : u"<");
    if (closing)
        pattern.Append(u'/');
    pattern.Append(name);
    const CWideString ending(commentForm ? u"-->" : u">");
    const int32_t length = GetLength();
    int32_t from = start < 0 ? 0 : start;
    while (from <= length) {
        // The name is matched without regard to case, and as a mere beginning: "<b" also hits
        // "<body>", which the test of the ending then refuses.
        const int32_t at = FindNoCase(pattern, from);
        if (at < 0)
            return -1;
        int32_t i = at + pattern.GetLength();
        bool rejected = false;
        int64_t value = 0;
        if (i < length && fChars[i] == u';') {
            ++i;
            while (i < length && fChars[i] >= u'0' && fChars[i] <= u'9') {
                value = value * 10 + (fChars[i] - u'0');
                if (value > std::numeric_limits<int32_t>::max())
                    value = std::numeric_limits<int32_t>::max();
                ++i;
            }
            // A second semicolon means further fields, so this is not the form looked for.
            if (i < length && fChars[i] == u';')
                rejected = true;
        } else if (i < length && fChars[i] >= u'0' && fChars[i] <= u'9') {
            rejected = true;
        }
        // The ending must stand exactly at i; one found further on belongs to something else.
        if (!rejected && FindText(ending.fChars, ending.GetLength(), i, false) == i) {
            if (tagLength != nullptr)
                *tagLength = i + ending.GetLength() - at;
            if (number != nullptr)
                *number = int32_t(value);
            return at;
        }
        // Goes on just one unit past the refused place, so a tag starting inside it is still
        // found.
        from = at + 1;
    }
    return -1;
}

int32_t CWideString::ExtractTagged(int32_t start, const char16_t* name, CWideString& out, int32_t* number,
                                   bool commentForm) const
{
    // The result string must be a different one from this, since it is emptied before the search.
    // Returns -1 without an opening tag, -2 without a closing one, else the index behind the
    // closing tag, where a next search can start: "<b>hi</b>!" gives "hi" and 9.
    out.Empty();
    int32_t openLength = 0;
    const int32_t open = FindTag(start, name, &openLength, false, number, commentForm);
    if (open < 0)
        return -1;
    int32_t closeLength = 0;
    // Takes the first closing tag behind the opening one; tags of the same name nested inside are
    // not paired up.
    const int32_t close = FindTag(open + openLength, name, &closeLength, true, nullptr, commentForm);
    if (close < 0)
        return -2;
    out = Mid(open + openLength, close - open - openLength);
    return close + closeLength;
}

// Marker runs.

namespace {
// The run at i: its total length (code, data, code), or 0 when none starts there.
int32_t RunAt(const char16_t* chars, int32_t length, int32_t i, char16_t highestCode)
{
    if (i >= length || chars[i] > highestCode)
        return 0;
    // The code's value is also the number of data units: code 2 takes 4 units, itself, two of data
    // and a closing code. The closing unit is not checked. A run that the end of the text cuts
    // short counts up to there.
    const int32_t span = chars[i] + 2;
    return i + span <= length ? span : length - i;
}
} // namespace

CWideString CWideString::StripMarkers() const
{
    // Walks from run to run, so data units that look like codes are skipped with their run. The
    // units 1, "x", 1, "A" leave "A".
    CWideString out;
    int32_t i = 0;
    while (i < GetLength()) {
        const int32_t run = RunAt(fChars, GetLength(), i, 4);
        if (run > 0) {
            i += run;
            continue;
        }
        int32_t j = i;
        // Collects the visible units up to the next code, to append them in one go.
        while (j < GetLength() && fChars[j] > 4)
            ++j;
        out.AppendChars(fChars + i, j - i);
        i = j;
    }
    return out;
}

// Moves over any number of adjoining runs to the next visible unit, or to the length if none
// follows. The index must not lie inside a run, or its data would be read as codes or text.
int32_t CWideString::SkipMarkers(int32_t i) const
{
    if (i < 0)
        i = 0;
    while (int32_t run = RunAt(fChars, GetLength(), i, 4))
        i += run;
    return i < GetLength() ? i : GetLength();
}

// Turns a count of visible characters into an index. With the units 1, "x", 1, "A", "B", 0 gives
// 3, 1 gives 4, and 2 or more gives the length, 5.
int32_t CWideString::VisibleToIndex(int32_t n) const
{
    int32_t i = SkipMarkers(0);
    for (int32_t seen = 0; i < GetLength() && seen < n; ++seen)
        i = SkipMarkers(i + 1);
    return i;
}

// The reverse of VisibleToIndex: the visible characters before index i.
int32_t CWideString::CountVisible(int32_t i) const
{
    if (i > GetLength())
        i = GetLength();
    int32_t count = 0;
    int32_t k = 0;
    while (k < i) {
        // The run is measured against the whole text, not against i; when i falls inside a run,
        // the walk passes it and nothing of that run is counted.
        const int32_t run = RunAt(fChars, GetLength(), k, 4);
        if (run > 0) {
            k += run;
            continue;
        }
        ++count;
        ++k;
    }
    return count;
}

int32_t CWideString::CountVisible() const
{
    // The same walk as up to an index: a run cut short by the end of the text, or a
    // code inside another run's data, must not count differently from the back.
    return CountVisible(GetLength());
}

int32_t CWideString::FindVisible(char16_t c, int32_t start) const
{
    int32_t i = start < 0 ? 0 : start;
    while (i < GetLength()) {
        // Codes up to 5 start a run here, against 4 in the other walks. A unit of 5 is thus jumped
        // over with the six behind it, while CountVisible counts it as a character. The start must
        // not lie inside a run.
        const int32_t run = RunAt(fChars, GetLength(), i, 5);
        if (run > 0) {
            i += run;
            continue;
        }
        if (fChars[i] == c)
            return i;
        ++i;
    }
    return -1;
}

// Replaces each unit from 1 to 31 by its decimal number in parentheses, a tab by "(9)"; zeros stay
// as they are. A text without such units is not touched, so a shared buffer stays shared.
void CWideString::ShowControlCharacters()
{
    bool any = false;
    for (int32_t i = 0; i < GetLength(); ++i)
        if (fChars[i] >= 1 && fChars[i] <= 31)
            any = true;
    if (!any)
        return;
    CWideString out;
    for (int32_t i = 0; i < GetLength(); ++i) {
        const char16_t c = fChars[i];
        if (c >= 1 && c <= 31) {
            char text[8];
            const int n = std::snprintf(text, sizeof text, "(%d)", int(c));
            for (int k = 0; k < n; ++k) {
                const char16_t w = char16_t(text[k]);
                // Leaving here or below drops the unfinished copy and keeps the original text.
                if (!out.AppendChars(&w, 1))
                    return;
            }
        } else if (!out.AppendChars(&c, 1)) {
            return;
        }
    }
    Assign(out);
}
