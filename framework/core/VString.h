// VString, the value of kind 8: a text with a capacity, a character set and a storage
// form, behind one virtual interface, so that code handed a string edits, searches,
// compares and converts it without knowing whether it holds UTF-16, Mac Roman or ANSI
// characters, nor whether they lie inside the object, in caller memory or in a
// movable handle (the texts of VText.h).
//
// Character sets: 0 Mac Roman, 1 ANSI (Windows-1252), 2 UTF-16, 3 UTF-8 (input only,
// FromBytes and AppendEncodedBytes); -1 means the string's own set.
// Storage kinds: 1 UTF-16 inline, 2 UTF-16 text, 3 Mac Roman inline, 4 Mac Roman
// text, 5 ANSI inline, 6 ANSI text.
// Positions count characters from 1; 0 means not found. Text beyond the capacity is
// dropped without notice. The characters are always followed by a zero character.
//
// Inline buffers (VStrInMem and its 8-bit siblings, and the buffers inside VStr<N>):
//   UTF-16: 16-bit length, N units, one zero unit      (2 N + 4 bytes)
//   8-bit:  8-bit length, N bytes, one zero byte        (N + 2 bytes; N <= 255)
//
// Stream form (in the stream's byte order): with the tag 'VVAL' first the 32-bit kind
// 8 and the 32-bit storage kind; then the 32-bit length; when it is above 0, the
// 32-bit character set and length + 1 characters ending in a zero (16-bit units for
// set 2, else bytes).
//
// Memory form (WriteToPtr/ReadFromPtr): UTF-16 strings a 16-bit length (at most 255),
// the units and a zero unit; 8-bit strings a Pascal string in ANSI and a zero byte.
#pragma once

#include "framework/core/VValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class VIntlMgr;
class VResourceFile;
class VString;
class VText;

enum : int32_t {
    kCharSetOwn = -1,
    kCharSetMac = 0,
    kCharSetAnsi = 1,
    kCharSetUni = 2,
    kCharSetUtf8 = 3,
};

enum : int32_t {
    kStorageUniInline = 1,
    kStorageUniText = 2,
    kStorageMacInline = 3,
    kStorageMacText = 4,
    kStorageAnsiInline = 5,
    kStorageAnsiText = 6,
};

// One argument of FormatArgs: a string for "%S", an integer for "%d", a
// zero-terminated Mac Roman text for "%s".
struct VFormatArg {
    enum Kind { kString, kInteger, kText };
    VFormatArg(const VString& s) : kind(kString), string(&s) { }
    VFormatArg(int32_t i) : kind(kInteger), integer(i) { }
    VFormatArg(const char* t) : kind(kText), text(t) { }
    Kind kind;
    const VString* string = nullptr;
    int32_t integer = 0;
    const char* text = nullptr;
};

// Answers of a string's stream read besides the stream's codes.
constexpr int32_t kStringStoredEmpty = -3;
constexpr int32_t kStringTooLong = 100;

class VString : public VValueSingle {
public:
    explicit VString(int32_t capacity) : fCapacity(capacity) { }
    ~VString() override = default;

    int32_t GetCapacity() const { return fCapacity; }

    // Identification.
    virtual bool IsUnicode() const = 0;
    virtual bool IsAnsi() const = 0;
    virtual bool IsMac() const = 0;
    virtual bool IsHandleBased() const = 0;
    virtual int32_t GetCharSet() const = 0;
    virtual int32_t GetCharSize() const = 0;
    virtual int32_t GetStorageKind() const = 0;

    // Reading answers -3 for an empty stored text, 100 for one beyond the capacity
    // (skipped), 200 for a length past the end of the data and 220 for an unknown
    // set; else the stream's kept error. A read that fails after the length leaves
    // the text empty.
    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

    // Value slots.
    int32_t GetKind() const override { return kValueString; }
    // Null first empties the text and releases its memory.
    void SetNull(bool null, int32_t index = kCurrentElement) override;
    void Clear() override;
    int32_t GetDataSize() const override;
    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int64_t GetLong8(int32_t index = kCurrentElement) const override;
    // The invalid time is kInvalidTimeText (INT32_MIN).
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    double GetReal(int32_t index = kCurrentElement) const override;
    // 0/0/0 for a text that is no date.
    DateRecord& GetDate(DateRecord& out, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromLong8(int64_t value, int32_t index = kCurrentElement) override;
    void FromHour(int32_t seconds, int32_t index = kCurrentElement) override;
    void FromReal(double value, int32_t index = kCurrentElement) override;
    void FromDate(const DateRecord& date, int32_t index = kCurrentElement) override;
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void ConvertInto(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;

    // String slots.
    // Length 0; texts also shrink their handle when release is true.
    virtual void ClearText(bool release) = 0;
    virtual int32_t GetLength() const = 0;
    // Writes the zero character after the last one.
    virtual void Terminate() = 0;
    // The first character (char16_t or uint8_t by GetCharSize); texts lock their
    // handle until UnlockChars.
    virtual void* LockChars() const = 0;
    virtual void UnlockChars() const = 0;
    virtual bool IsString() const { return true; }
    virtual void FromUniChars(const char16_t* source, int32_t offset, int32_t count);
    virtual void FromBytes(const void* source, int32_t offset, int32_t count, int32_t charSet,
                           VIntlMgr* manager = nullptr) = 0;
    virtual void AppendUniCString(const char16_t* text);
    // A UTF-16 text after its 16-bit length.
    virtual void AppendUniPString(const char16_t* text);
    virtual void AppendPString(const uint8_t* text, int32_t charSet);
    virtual void AppendCString(const char* text, int32_t charSet);
    virtual void AppendChar(uint8_t character, int32_t charSet);
    virtual void AppendUniChar(char16_t character);
    // Keeps count characters from position; a position after the end empties the
    // string (Clear).
    virtual void KeepSubString(int32_t position, int32_t count);
    // Inserts at position (brought into 1 ... length + 1); what no longer fits is
    // dropped from the end of the old text first, then from the end of the insert.
    virtual void InsertString(const VString& string, int32_t position);
    virtual void InsertUniChar(char16_t character, int32_t position);
    // No effect when the result would exceed the capacity or position is past the end.
    virtual void ReplaceRange(const VString& string, int32_t position, int32_t count);
    virtual void RemoveRange(int32_t position, int32_t count);
    // The first position from start where the pattern compares equal (options 0:
    // case ignored); 0 when none.
    virtual int32_t Find(const VString& pattern, int32_t start, int32_t options) const;
    virtual int32_t FindUniChar(char16_t character, int32_t start, bool backwards) const = 0;
    // 0 outside 1 ... length.
    virtual char16_t GetUniCharAt(int32_t position) const = 0;
    // No effect outside 1 ... length, or for a character the string's set lacks.
    virtual void SetUniCharAt(int32_t position, char16_t character) = 0;
    // False when n exceeds the capacity or the memory cannot grow; characters beyond
    // the old length are undefined.
    virtual bool SetLength(int32_t n) = 0;

    // Assignment.
    void FromString(const VString& source);
    // Appends the source's characters up to its end or its first zero character.
    void CopyChars(const VString& source);
    void FromCString(const char* text, int32_t charSet);
    void FromPString(const uint8_t* text, int32_t charSet);
    void FromUniCString(const char16_t* text);
    void FromUniPString(const char16_t* text);
    void FromUniChar(char16_t character);
    void FromCharInCharSet(uint8_t character, int32_t charSet);
    void FromMacPString(const uint8_t* text) { FromPString(text, kCharSetMac); }
    void FromAnsiPString(const uint8_t* text) { FromPString(text, kCharSetAnsi); }
    void FromAnsiCString(const char* text) { FromCString(text, kCharSetAnsi); }
    void FromAnsiBytes(const void* source, int32_t offset, int32_t count)
    {
        FromBytes(source, offset, count, kCharSetAnsi);
    }
    // `length` bytes of a buffer in the string's own 8-bit set (ANSI for a UTF-16 string).
    void SetFromBuffer(const void* buffer, int32_t length) { FromBytes(buffer, 0, length, OwnByteSet()); }
    // Empties and appends a Mac Roman text; the null flag is left.
    void AssignMacCString(const char* text);
    void AppendMacCString(const char* text) { AppendCString(text, kCharSetMac); }
    void AppendAnsiCString(const char* text) { AppendCString(text, kCharSetAnsi); }
    void AppendOwnCString(const char* text) { AppendCString(text, OwnByteSet()); }
    void AppendMacPString(const uint8_t* text) { AppendPString(text, kCharSetMac); }
    void AppendAnsiPString(const uint8_t* text) { AppendPString(text, kCharSetAnsi); }
    void AppendOwnPString(const uint8_t* text) { AppendPString(text, OwnByteSet()); }
    void AppendMacChar(uint8_t c) { AppendChar(c, kCharSetMac); }
    void AppendAnsiChar(uint8_t c) { AppendChar(c, kCharSetAnsi); }
    void AppendOwnChar(uint8_t c) { AppendChar(c, OwnByteSet()); }

    // Copies out. Sizes include the terminator where one is written. For 8-bit output
    // the own set (-1) of a UTF-16 string is ANSI.
    // A zero-terminated 8-bit (or UTF-8) text of at most size - 1 bytes.
    void ToCString(char* buffer, int32_t size, int32_t charSet) const;
    // A length byte, then max characters without conversion, or at most max - 1 bytes
    // when converting (never more than 255).
    void ToPString(uint8_t* buffer, int32_t max, int32_t charSet) const;
    void ToUniCString(char16_t* buffer, int32_t size) const;
    // A 16-bit length, then at most max units.
    void ToUniPString(char16_t* buffer, int32_t max) const;
    // UTF-16 units from character offset (0-based) on, without terminator; answers the count.
    int32_t ToUniChars(char16_t* buffer, int32_t offset, int32_t max, VIntlMgr* manager = nullptr) const;
    // Bytes in the set (0, 1, 3 UTF-8, 2 UTF-16 units), without length or terminator;
    // answers the bytes written.
    int32_t ToBytes(void* buffer, int32_t max, int32_t charSet) const;
    // Resizes h to the bytes of the text in the set, plus its terminator when asked.
    void ToHandle(Handle h, int32_t charSet, bool terminate) const;
    Handle NewHandleOf(int32_t charSet, bool terminate) const;
    // Empties and sets not null; then the handle's bytes (one trailing zero character
    // dropped) in the set.
    void FromHandle(Handle h, int32_t charSet);

    // Comparisons: -1, 0, 1 through the international manager; options 0 ignores
    // case. A null string sorts first.
    int32_t CompareWith(const VString& other, int32_t options = 0) const;
    int32_t CompareWithCString(const char* text, int32_t charSet, int32_t options = 0) const;
    int32_t CompareWithPString(const uint8_t* text, int32_t charSet, int32_t options = 0) const;
    int32_t CompareWithUniPString(const char16_t* text, int32_t options = 0) const;
    // The ANSI text against this string: the shorter is smaller, equal lengths by
    // characters with case ignored.
    int32_t CompareCStringWith(const char* ansiText) const;
    bool EqualsCString(const char* ansiText) const { return CompareWithCString(ansiText, kCharSetAnsi) == 0; }

    // Case, search and edits.
    void ToUppercase(bool variant = false);
    void ToLowercase(bool variant = false);
    // At most count times from start: find the pattern (case ignored), replace it,
    // go on after the replacement. Answers the replacements made.
    int32_t Substitute(const VString& pattern, const VString& replacement, int32_t start, int32_t count);
    int32_t CountChar(uint8_t ansiCharacter) const;
    // True when the ANSI text occurs in the string, case ignored.
    bool ContainsRun(const char* ansiText) const;
    bool StripEnclosing(char16_t character);
    bool StripLeading(char16_t character);
    void Trim(char16_t character);
    // Empties the string, then two uppercase hexadecimal digits per byte.
    void AppendHex(const void* bytes, int32_t count);
    void AppendTextOf(const VValue& value);
    // True when the text ends with a backslash; else appends one when add is set.
    bool EnsureTrailingBackslash(bool add);

    // Text forms, with the separators and words of TextFormSettings (VTextForms.h).
    // The number forms append their text in a format code and make the string not
    // null; FromLong and the other setters empty it first.
    void FromLongWithFormat(int32_t value, int32_t format);
    void FromULongWithFormat(uint32_t value, int32_t format);
    void FromLong8WithFormat(int64_t value, int32_t format);
    void FromULong8WithFormat(uint64_t value, int32_t format);
    void FromRealWithFormat(double value, int32_t format, int32_t precision);
    // Date and time display texts: the From forms empty first, the Append forms do not.
    void FromDateWithFormat(const DateRecord& date, int32_t format);
    void FromTimeWithFormat(int32_t seconds, int32_t format);
    void FromDateOf(const VValue& date);
    void AppendDate(const DateRecord& date, int32_t format);
    void AppendTime(const VValue& hour, int32_t format);
    void AppendDateOf(const VValue& date, int32_t format);
    void AppendTimeWithFormat(int32_t seconds, int32_t format);
    // The real that the text denotes with this decimal character (ParseRealText).
    double ParseReal(char16_t decimal) const;
    // The text reshaped by a display format (as Mac Roman, at most 255 bytes each);
    // an empty format changes nothing.
    void FormatAsNumber(const VString& format);
    void FormatAsText(const VString& format);
    // The first four characters as ANSI bytes, the first in the high byte; missing
    // characters count as spaces.
    OSType ToOSType() const;
    // Every 0-9, A-F (case ignored) shifts the result four bits left and adds its
    // value; other characters are skipped.
    void HexToLong(int32_t& out) const;
    // Fills the placeholders from left to right: "%S", "%d" and "%s" take the next
    // argument when it has their kind, else they stay as text and take nothing; "%%"
    // stays and takes nothing; any other "%x" stays and skips one argument. The
    // inserted texts are not searched again.
    void FormatArgs(const VFormatArg* args, int32_t count);
    void FormatArgs(std::initializer_list<VFormatArg> args) { FormatArgs(args.begin(), int32_t(args.size())); }
    // A new value of the kind the text looks like: a valid date (VDate), a number
    // (VLong, or VReal with a fraction, an exponent or beyond 32 bits), a time
    // (VHour), the word for true or false (VBoolean); otherwise this string itself,
    // or a clone of it when copy is set. The caller owns what is not this string.
    VValue* GuessValueFromText(bool copy);

    // String resources of a resource file ('STR ', 'STR#' items, 'TEXT' in Mac
    // Roman); a name, when given, finds the id. Defined with the resource files.
    void FromResourceString(VResourceFile* file, int16_t id, const VString* name);
    void FromResourceListString(VResourceFile* file, int16_t id, int32_t item, const VString* name);
    void FromTextResource(VResourceFile* file, int16_t id, const VString* name);
    void AppendResourceString(VResourceFile* file, int16_t id, const VString* name);
    void AppendResourceListString(VResourceFile* file, int16_t id, int32_t item, const VString* name);
    // Answer the id stored under, or -1.
    int32_t SaveAsStringResource(VResourceFile* file, int16_t id, const VString* name) const;
    int32_t SaveAsTextResource(VResourceFile* file, int16_t id, const VString* name) const;

protected:
    // The set that 8-bit appends take when asked for the string's own set.
    int32_t OwnByteSet() const { return IsUnicode() ? kCharSetAnsi : GetCharSet(); }
    // Appends count characters of this string's own width, cut to the capacity.
    void AppendUnits(const void* units, int32_t count);
    // Appends 8-bit text in a set, converted into this string's set.
    void AppendConvertedBytes(const uint8_t* bytes, int32_t count, int32_t charSet);
    // Appends UTF-16 units, converted into this string's set.
    void AppendConvertedUnits(const char16_t* units, int32_t count);
    // The same for a whole text (zero characters included); sets not null.
    void AppendFormText(const std::u16string& text);

    int32_t fCapacity;
};

// UTF-16 strings.
class VUniString : public VString {
public:
    using VString::VString;
    bool IsUnicode() const override { return true; }
    bool IsAnsi() const override { return false; }
    bool IsMac() const override { return false; }
    int32_t GetCharSet() const override { return kCharSetUni; }
    int32_t GetCharSize() const override { return 2; }

    void AppendUniChars(const char16_t* units, int32_t count) { AppendUnits(units, count); }
    void FromBytes(const void* source, int32_t offset, int32_t count, int32_t charSet,
                   VIntlMgr* manager = nullptr) override;
    int32_t FindUniChar(char16_t character, int32_t start, bool backwards) const override;
    char16_t GetUniCharAt(int32_t position) const override;
    void SetUniCharAt(int32_t position, char16_t character) override;
    // Converts bytes in set 0, 1, 2 or 3 and appends them; sets not null.
    void AppendEncodedBytes(const void* bytes, int32_t count, int32_t charSet);
};

// UTF-16 characters in an inline buffer at a given address.
class VStrInMem : public VUniString {
public:
    // buffer holds capacity + 2 units (length, characters, zero).
    VStrInMem(char16_t* buffer, int32_t capacity, bool clear);
    VValue* Clone() const override;
    bool IsHandleBased() const override { return false; }
    int32_t GetStorageKind() const override { return kStorageUniInline; }
    void ClearText(bool release) override;
    int32_t GetLength() const override { return fBuffer[0]; }
    void Terminate() override { fBuffer[1 + fBuffer[0]] = 0; }
    void* LockChars() const override { return fBuffer + 1; }
    void UnlockChars() const override { }
    bool SetLength(int32_t n) override;

protected:
    char16_t* fBuffer;
};

// N UTF-16 characters inside the object.
template <int32_t N>
class VStr : public VStrInMem {
public:
    VStr() : VStrInMem(fChars, N, true) { }
    explicit VStr(const char* ansiText) : VStrInMem(fChars, N, true) { FromAnsiCString(ansiText); }
    explicit VStr(const VString& source) : VStrInMem(fChars, N, true) { FromString(source); }
    VStr(const VStr& source) : VStrInMem(fChars, N, true) { FromString(source); }
    VStr& operator=(const VStr& source)
    {
        FromString(source);
        return *this;
    }
    VValue* Clone() const override { return new VStr(*this); }

private:
    char16_t fChars[N + 2];
};

// 8-bit strings.
class VByteString : public VString {
public:
    using VString::VString;
    bool IsUnicode() const override { return false; }
    int32_t GetCharSize() const override { return 1; }

    void AppendBytes(const uint8_t* bytes, int32_t count) { AppendUnits(bytes, count); }
    void FromBytes(const void* source, int32_t offset, int32_t count, int32_t charSet,
                   VIntlMgr* manager = nullptr) override;
    int32_t FindUniChar(char16_t character, int32_t start, bool backwards) const override;
    char16_t GetUniCharAt(int32_t position) const override;
    void SetUniCharAt(int32_t position, char16_t character) override;
};

class VMacString : public VByteString {
public:
    using VByteString::VByteString;
    bool IsAnsi() const override { return false; }
    bool IsMac() const override { return true; }
    int32_t GetCharSet() const override { return kCharSetMac; }
};

class VAnsiString : public VByteString {
public:
    using VByteString::VByteString;
    bool IsAnsi() const override { return true; }
    bool IsMac() const override { return false; }
    int32_t GetCharSet() const override { return kCharSetAnsi; }
};

// The inline storage of the 8-bit forms, shared by the Mac Roman and ANSI classes.
template <class Base, int32_t kKind>
class VByteStrInMemOf : public Base {
public:
    // buffer holds capacity + 2 bytes (length, characters, zero); capacity <= 255.
    VByteStrInMemOf(uint8_t* buffer, int32_t capacity, bool clear) : Base(capacity > 255 ? 255 : capacity), fBuffer(buffer)
    {
        if (clear)
            ClearText(false);
    }
    bool IsHandleBased() const override { return false; }
    int32_t GetStorageKind() const override { return kKind; }
    void ClearText(bool) override { fBuffer[0] = fBuffer[1] = 0; }
    int32_t GetLength() const override { return fBuffer[0]; }
    void Terminate() override { fBuffer[1 + fBuffer[0]] = 0; }
    void* LockChars() const override { return fBuffer + 1; }
    void UnlockChars() const override { }
    bool SetLength(int32_t n) override
    {
        if (n < 0 || n > this->fCapacity)
            return false;
        fBuffer[0] = uint8_t(n);
        fBuffer[1 + n] = 0;
        return true;
    }

protected:
    uint8_t* fBuffer;
};

class VMacStrInMem : public VByteStrInMemOf<VMacString, kStorageMacInline> {
public:
    using VByteStrInMemOf::VByteStrInMemOf;
    VValue* Clone() const override;
};

class VAnsiStrInMem : public VByteStrInMemOf<VAnsiString, kStorageAnsiInline> {
public:
    using VByteStrInMemOf::VByteStrInMemOf;
    VValue* Clone() const override;
};

template <int32_t N>
class VMacStr : public VMacStrInMem {
    static_assert(N <= 255, "the 8-bit inline forms keep their length in one byte");

public:
    VMacStr() : VMacStrInMem(fChars, N, true) { }
    explicit VMacStr(const char* ansiText) : VMacStrInMem(fChars, N, true) { FromAnsiCString(ansiText); }
    explicit VMacStr(const VString& source) : VMacStrInMem(fChars, N, true) { FromString(source); }
    VMacStr(const VMacStr& source) : VMacStrInMem(fChars, N, true) { FromString(source); }
    VMacStr& operator=(const VMacStr& source)
    {
        FromString(source);
        return *this;
    }
    VValue* Clone() const override { return new VMacStr(*this); }

private:
    uint8_t fChars[N + 2];
};

template <int32_t N>
class VAnsiStr : public VAnsiStrInMem {
    static_assert(N <= 255, "the 8-bit inline forms keep their length in one byte");

public:
    VAnsiStr() : VAnsiStrInMem(fChars, N, true) { }
    explicit VAnsiStr(const char* ansiText) : VAnsiStrInMem(fChars, N, true) { FromAnsiCString(ansiText); }
    explicit VAnsiStr(const VString& source) : VAnsiStrInMem(fChars, N, true) { FromString(source); }
    VAnsiStr(const VAnsiStr& source) : VAnsiStrInMem(fChars, N, true) { FromString(source); }
    VAnsiStr& operator=(const VAnsiStr& source)
    {
        FromString(source);
        return *this;
    }
    VValue* Clone() const override { return new VAnsiStr(*this); }

private:
    uint8_t fChars[N + 2];
};

// The characters of a string as UTF-16: its own when it holds UTF-16 (locked for
// the view's life; the string must not change meanwhile), else a converted copy.
class VUniCharsView {
public:
    explicit VUniCharsView(const VString& s);
    ~VUniCharsView();
    VUniCharsView(const VUniCharsView&) = delete;
    VUniCharsView& operator=(const VUniCharsView&) = delete;

    const char16_t* Chars() const { return fChars; }
    int32_t Length() const { return fChars != nullptr ? fLength : 0; }

private:
    const VString* fLocked = nullptr;
    VStr<255> fInline;
    VText* fText = nullptr;
    const char16_t* fChars = nullptr;
    int32_t fLength = 0;
};

// An empty string of a storage kind (1 VStr<255>, 2 VText, 3 VMacStr<255>,
// 4 VMacText, 5 VAnsiStr<255>, 6 VAnsiText), owned by the caller; null for other codes.
VString* NewStringOfStorageKind(int32_t kind);
