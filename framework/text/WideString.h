// CWideString, the support library's reference-counted string of UTF-16 code units:
// copies share one buffer until one of them changes it (copy on write). Byte texts
// cross to and from it through the international manager (Mac Roman or ANSI).
//
// Buffer (memory only): three signed 32-bit words in front of the characters,
//   -12 reference count (-1: locked, owned by one string and never shared)
//    -8 length in characters
//    -4 capacity in characters, the terminating zero not counted
// and a zero character after the last one in use. One static buffer (count -1,
// length 0, capacity 0) is the empty string; it is never counted or freed.
// Capacities: 64, 128, 256 or 512 up to 511 characters, then n x 12 / 10 - 1.
//
// Positions count from 0. Characters compare as whole 16-bit values.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <initializer_list>

// One typed argument of CWideString::Format. The argument decides how it is shown:
// a UTF-16 or an ANSI text, a character, an integer, a real or a pointer.
struct CWideFormatArg {
    enum Kind { kInteger, kReal, kChar, kWideText, kAnsiText, kPointer };
    CWideFormatArg(int32_t v) : kind(kInteger), integer(v) { }
    CWideFormatArg(uint32_t v) : kind(kInteger), integer(v) { }
    CWideFormatArg(int64_t v) : kind(kInteger), integer(v) { }
    CWideFormatArg(double v) : kind(kReal), real(v) { }
    CWideFormatArg(char16_t c) : kind(kChar), character(c) { }
    CWideFormatArg(const char16_t* t) : kind(kWideText), wide(t) { }
    CWideFormatArg(const char* t) : kind(kAnsiText), ansi(t) { }
    CWideFormatArg(const void* p) : kind(kPointer), pointer(p) { }
    Kind kind;
    int64_t integer = 0;
    double real = 0;
    char16_t character = 0;
    const char16_t* wide = nullptr;
    const char* ansi = nullptr;
    const void* pointer = nullptr;
};

class CWideString {
public:
    CWideString();
    CWideString(const CWideString& other);
    CWideString(const char16_t* text);
    CWideString(const char16_t* text, int32_t count);
    CWideString(char16_t c, int32_t repeat);
    // An ANSI C string.
    explicit CWideString(const char* ansi);
    ~CWideString();

    CWideString& operator=(const CWideString& other) { Assign(other); return *this; }
    CWideString& operator=(const char16_t* text) { Assign(text); return *this; }
    CWideString& operator=(char16_t c) { Assign(c); return *this; }

    // Lets go of the characters now (a locked buffer too): the string is empty and
    // holds no buffer of its own.
    void Dispose() { Release(); }

    // Buffer access.
    int32_t GetLength() const { return Header()->length; }
    bool IsEmpty() const { return GetLength() == 0; }
    const char16_t* Chars() const { return fChars; }
    operator const char16_t*() const { return fChars; }
    // No bounds check: 0 <= i < length.
    char16_t GetAt(int32_t i) const { return fChars[i]; }
    char16_t operator[](int32_t i) const { return fChars[i]; }
    int32_t GetCapacity() const { return Header()->capacity; }
    // -1 for a locked buffer or the empty string.
    int32_t GetRefCount() const { return Header()->refCount; }
    bool SharesBufferWith(const CWideString& other) const { return fChars == other.fChars; }

    // A private buffer of at least n characters for direct writing; null when it
    // cannot be had. ReleaseBuffer sets the length (-1: up to the first zero).
    char16_t* GetBuffer(int32_t n);
    void ReleaseBuffer(int32_t n = -1);
    char16_t* GetBufferSetLength(int32_t n);
    void FreeExtra();
    char16_t* LockBuffer();
    void UnlockBuffer();
    // No bounds check.
    void SetAt(int32_t i, char16_t c);

    // Assignment and conversion.
    void Assign(const CWideString& other);
    void Assign(const char16_t* text);
    void Assign(char16_t c);
    // Character sets: 0 Mac Roman, 1 ANSI, 2 UTF-16 (count is then in bytes).
    void AssignChars(const void* text, int32_t count, int32_t charSet);
    void AssignPString(ConstStringPtr text);
    void AssignPStringAnsi(ConstStringPtr text);
    void AssignCString(const char* text);
    void AssignCStringMac(const char* text);
    // Item `index` (from 1) of the string list resource `listId`, Mac Roman.
    void AssignStringListItem(int16_t listId, int16_t index);
    // A length byte, then at most size - 1 bytes.
    void ToPString(StringPtr buffer, int32_t size) const;
    void ToPStringAnsi(StringPtr buffer, int32_t size) const;
    // At most size - 1 bytes, then a zero.
    void ToCStringMac(char* buffer, int32_t size) const;
    void ToCString(char* buffer, int32_t size) const;
    // A new memory-manager handle with the Mac Roman text (no zero), or null.
    Handle ToHandle() const;

    // Concatenation.
    void Append(const CWideString& other);
    void Append(const char16_t* text);
    void Append(char16_t c);
    void AppendCString(const char* ansi);
    CWideString& operator+=(const CWideString& other) { Append(other); return *this; }
    CWideString& operator+=(const char16_t* text) { Append(text); return *this; }
    CWideString& operator+=(char16_t c) { Append(c); return *this; }
    friend CWideString operator+(const CWideString& a, const CWideString& b);
    friend CWideString operator+(const CWideString& a, const char16_t* b);
    friend CWideString operator+(const char16_t* a, const CWideString& b);
    friend CWideString operator+(const CWideString& a, char16_t b);
    friend CWideString operator+(char16_t a, const CWideString& b);

    // Substrings.
    CWideString Mid(int32_t start, int32_t count) const;
    CWideString Mid(int32_t start) const;
    CWideString Left(int32_t n) const;
    CWideString Right(int32_t n) const;
    CWideString SpanIncluding(const char16_t* set) const;

    // Search: a character index, or -1.
    int32_t Find(char16_t c, int32_t start = 0) const;
    int32_t Find(const char16_t* text, int32_t start = 0) const;
    int32_t FindNoCase(const CWideString& text, int32_t start = 0) const;
    int32_t ReverseFind(char16_t c) const;
    int32_t FindOneOf(const char16_t* set) const;
    static int32_t Compare(const char16_t* a, const char16_t* b);

    // Modification: each does nothing when the private copy cannot be made.
    int32_t Insert(int32_t i, char16_t c);
    int32_t Insert(int32_t i, const char16_t* text);
    int32_t Delete(int32_t i, int32_t count = 1);
    int32_t Replace(char16_t c1, char16_t c2);
    int32_t Replace(const char16_t* oldText, const char16_t* newText);
    int32_t ReplaceNoCase(const char16_t* oldText, const char16_t* newText);
    int32_t Remove(char16_t c);
    void TrimLeft();
    void TrimLeft(char16_t c);
    void TrimLeft(const char16_t* set);
    void TrimRight();
    void TrimRight(char16_t c);
    void TrimRight(const char16_t* set);
    void MakeReverse();
    void Empty();
    // An optional minus, then decimal digits up to the first other character.
    int32_t ToInteger() const;

    // A format with typed arguments. Conversions: d i o u x X p c C s S e E f g G
    // with flags, width and precision (numbers or *); %% is a percent sign. The
    // argument's kind decides how it is shown; a conversion without a fitting
    // argument stays in the result as written, and %n writes nothing. The new
    // length, or -1 when the buffer cannot be had (the string is then unchanged).
    int32_t Format(const char* format, std::initializer_list<CWideFormatArg> args);

    // Tags "<name;number>" (or "<!--name;number-->" in the comment form): the index
    // of the first acceptable tag at or after start, or -1.
    int32_t FindTag(int32_t start, const char16_t* name, int32_t* tagLength, bool closing, int32_t* number,
                    bool commentForm) const;
    // The text between the opening tag and its closing tag: the index behind the
    // closing tag, -1 without an opening tag, -2 without a closing one.
    int32_t ExtractTagged(int32_t start, const char16_t* name, CWideString& out, int32_t* number,
                          bool commentForm) const;

    // Hidden marker runs: a code c of 0 to 4, c characters, c again.
    CWideString StripMarkers() const;
    int32_t SkipMarkers(int32_t i) const;
    int32_t VisibleToIndex(int32_t n) const;
    int32_t CountVisible(int32_t i) const;
    int32_t CountVisible() const;
    int32_t FindVisible(char16_t c, int32_t start) const;
    // Every code 1 to 31 becomes "(" its decimal code ")".
    void ShowControlCharacters();

    // The buffer's size step for n characters (0 for n < 1).
    static int32_t CapacityFor(int32_t n);

private:
    struct BufferHeader {
        int32_t refCount;
        int32_t length;
        int32_t capacity;
    };

    BufferHeader* Header() const
    {
        return reinterpret_cast<BufferHeader*>(reinterpret_cast<char*>(fChars) - sizeof(BufferHeader));
    }
    bool IsEmptyBuffer() const;
    bool IsLocked() const { return Header()->refCount == -1 && !IsEmptyBuffer(); }
    // A new buffer of n characters (count 1, length n, zero at n); the empty string
    // for n = 0; null on failure.
    static char16_t* AllocBuffer(int32_t n);
    static void ReleaseChars(char16_t* chars);
    void Release();
    bool AssignCopy(const char16_t* text, int32_t n);
    bool CopyBeforeWrite();
    bool AllocBeforeWrite(int32_t n);
    bool AppendChars(const char16_t* text, int32_t n);
    void AssignBytes(const uint8_t* bytes, int32_t count, bool ansi);
    void ToBytes(uint8_t* out, int32_t max, bool ansi, int32_t* written) const;
    int32_t ReplaceText(const char16_t* oldText, const char16_t* newText, bool noCase);
    int32_t FindText(const char16_t* text, int32_t textLength, int32_t start, bool noCase) const;
    void TrimLeftWhere(bool (*test)(char16_t, const void*), const void* data);
    void TrimRightWhere(bool (*test)(char16_t, const void*), const void* data);

    char16_t* fChars;
};
