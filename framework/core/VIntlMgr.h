// VIntlMgr, the international manager of one language: the conversions between the
// Mac Roman and ANSI byte sets and UTF-16, the case tables, the character sets and
// the language-aware comparison of strings with a trailing wildcard. UTF-8 and the
// byte-wise Mac/ANSI conversion of whole buffers complete the set.
//
// Tables (each a handle that the manager owns; 16-bit values in host order):
// - decoding ('macu', 'winu'): word 0 = bytes per character n. For n = 1 the word at
//   1 + b is the UTF-16 code of byte b. Otherwise word 1 is the entry count, then
//   entries of 2 + (n rounded up to even) bytes: the code, then the byte sequence
//   (zero-padded), sorted by byte sequence. Bytes below 128 decode to themselves.
// - encoding ('umac', 'uwin'): word 0 = n, word 1 = range count; each range is first
//   code, last code, then one entry of (n rounded up to even) bytes per code. Codes
//   below 128 encode to themselves; an entry's bytes are copied up to its first 0;
//   a code in no range gives no byte.
// - case mapping ('uprn', 'upra', 'lwrn', 'lwra'): word 0 = range count; each range
//   is first code, last code, then one mapped code per code. Other codes stay.
// - character set ('uset' 0 to 3): word 0 = range count, then first, last pairs in
//   ascending order.
// The decoding and encoding tables are fetched by script code, the others by
// language with id 0 as the fallback. Each comes from the resource files (type
// 'macu', 'umac', 'winu', 'uwin', 'lwrn', 'lwra', 'uprn', 'upra', 'uset'), where its
// 16-bit values are big-endian and converted on loading (the byte sequences of the
// decoding and encoding entries are bytes and stay as they are); a table that no
// resource file holds comes from the built-in tables of script 0 and language 0.
//
// 'XDLN' 128 (the languages offered to the user), big-endian:
//   0  s16  entry count n
//   2       n entries: s32 language number, then a Pascal string (its name)
#pragma once

#include "framework/core/VList.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <map>
#include <memory>

class SystemCollator;
class VArrayLong;
class VArrayString;
class VString;

// Load's answer when a table is missing.
constexpr int32_t kIntlTableMissing = -8232;

// The character the comparison treats as a trailing wildcard.
constexpr char16_t kIntlWildcard = u'@';

// The language that serves when no other can be loaded (US English).
constexpr int32_t kIntlDefaultLanguage = 1033;

class VIntlMgr : public VObject, public IRefCountable {
public:
    // The tables in the order Load fetches them.
    enum TableIndex : int32_t {
        kTableMacu, kTableUmac, kTableWinu, kTableUwin,
        kTableLwrn, kTableLwra, kTableUprn, kTableUpra,
        kTableSet0, kTableSet1, kTableSet2, kTableSet3,
        kTableCount
    };

    VIntlMgr();
    ~VIntlMgr() override;

    // Loads the tables of the language (0 the user's, -1 the system's, -2 not set):
    // 0, or kIntlTableMissing when a table is missing (the loaded ones stay).
    int32_t Load(int32_t language);
    int32_t GetLanguage() const { return fLanguage; }

    char16_t MacCharToUni(uint8_t byte) const;
    char16_t AnsiCharToUni(uint8_t byte) const;
    // Decode count bytes from in to out; both pointers advance. False when outLimit
    // stopped them before all count bytes were consumed.
    bool MacToUni(const uint8_t*& in, char16_t*& out, char16_t* outLimit, int32_t count) const;
    bool AnsiToUni(const uint8_t*& in, char16_t*& out, char16_t* outLimit, int32_t count) const;
    // Encodes one code into out (room for 4 bytes); answers the bytes written, 0 when
    // the code has no Mac form.
    int32_t UniToMac(char16_t code, uint8_t* out) const;
    int32_t UniToAnsi(char16_t code, uint8_t* out) const;
    // Encode count codes; both pointers advance. False when outLimit stopped them.
    bool UniToMacN(const char16_t*& in, uint8_t*& out, uint8_t* outLimit, int32_t count) const;
    bool UniToAnsiN(const char16_t*& in, uint8_t*& out, uint8_t* outLimit, int32_t count) const;
    // Encodes up to a 0 code (true, the 0 not written) or the end of out (false).
    bool UniToMacZ(const char16_t*& in, uint8_t*& out, uint8_t* outEnd) const;

    bool IsInSet(int32_t set, char16_t code) const;
    bool IsInSet2(char16_t code) const { return IsInSet(2, code); }

    // Map count codes in place through 'upra'/'lwra' (variant) or 'uprn'/'lwrn'.
    bool ToUppercase(char16_t* codes, int32_t count, bool variant) const;
    bool ToLowercase(char16_t* codes, int32_t count, bool variant) const;
    char16_t UppercaseOf(char16_t code) const;

    // -1, 0, 1, by the collator of the manager's language (Collator): a null string
    // sorts first; a trailing wildcard in b matches any rest of a; exact false ignores
    // case, kana type and width. Texts end at their first 0.
    int32_t CompareStrings(const VString* a, const VString* b, bool exact) const;
    int32_t CompareUniChars(const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                            bool exact) const;
    int32_t CompareChars(char16_t x, char16_t y, bool exact) const;
    // The key of a text under CompareStrings (exact or not): keys compare bytewise as
    // the texts compare. Its first `room` bytes are written to `out` and its whole
    // length answered; -1 when no key tells: the text ends with the wildcard while
    // wildcards are on, so that it matches the texts it starts.
    int32_t CompareKey(const VString& s, bool exact, uint8_t* out, int32_t room) const;
    // The collator of the language, opened by Load (or on first use).
    const SystemCollator& Collator() const
    {
        if (fCollator != nullptr)
            return *fCollator;
        return OpenCollator();
    }

    // Takes a table handle in the place of `index` (the old one disposed) when its
    // counts stay inside it; false, with h left to the caller, otherwise.
    bool AdoptTable(TableIndex index, Handle h);

    bool WildcardsOn() const { return fWildcardsOn; }
    void SetWildcardsOn(bool on) { fWildcardsOn = on; }

private:
    bool Decode(TableIndex table, const uint8_t*& in, char16_t*& out, char16_t* outLimit, int32_t count) const;
    int32_t EncodeOne(TableIndex table, char16_t code, uint8_t* out) const;
    bool EncodeN(TableIndex table, const char16_t*& in, uint8_t*& out, uint8_t* outLimit, int32_t count,
                 bool stopAtZero) const;
    bool MapCase(TableIndex table, char16_t* codes, int32_t count) const;
    const SystemCollator& OpenCollator() const;

    int32_t fLanguage = -2;
    char16_t fWildcard = kIntlWildcard;
    bool fWildcardsOn = true;
    Handle fTables[kTableCount] = { };
    mutable std::unique_ptr<SystemCollator> fCollator;
};

// The description of one keyboard as the engine lists it: one mapping of a dialect
// to a keyboard. Name() is the keyboard's name, SecondName() the dialect's; fFirst the
// keyboard number, fSecond the dialect code, fThird the mapping mode
// (kKeyboardMapping...).
enum : int32_t { kKeyboardMappingNone = 0, kKeyboardMappingByName = 1, kKeyboardMappingById = 2 };
class VKeyboardInfo : public VObject {
public:
    VKeyboardInfo();
    ~VKeyboardInfo() override;
    VKeyboardInfo(const VKeyboardInfo&) = delete;
    VKeyboardInfo& operator=(const VKeyboardInfo&) = delete;

    VString& Name() { return *fName; }
    VString& SecondName() { return *fSecondName; }
    const VString& Name() const { return *fName; }
    const VString& SecondName() const { return *fSecondName; }
    int32_t fFirst = 0;
    int32_t fSecond = -2;
    int32_t fThird = 0;

private:
    VString* fName;
    VString* fSecondName;
};

// The keyboard mappings of the host: two settings (2 and 1 until read) and the
// mappings, which the list owns.
class VKeyboardSettings : public VObject {
public:
    VKeyboardSettings();
    ~VKeyboardSettings() override;
    // Whether the address is a settings object that has not been destroyed (an address
    // that crossed a block is checked before it is used as one).
    static bool IsLive(const void* address);
    VKeyboardSettings(const VKeyboardSettings&) = delete;
    VKeyboardSettings& operator=(const VKeyboardSettings&) = delete;

    VArrayListPtrOf<VKeyboardInfo*>& Mappings() { return fMappings; }
    const VArrayListPtrOf<VKeyboardInfo*>& Mappings() const { return fMappings; }
    int32_t fFirstSetting = 2;
    int32_t fSecondSetting = 1;

private:
    VArrayListPtrOf<VKeyboardInfo*> fMappings;
};

// Keyboard layouts and input methods follow the language. The system offers no
// layout switching to a program here, so selecting a layout records the language
// and answers success, and restoring does nothing.
class VKeyboardManager : public VObject {
public:
    VKeyboardManager() = default;
    ~VKeyboardManager() override { delete fEngineKeyboards; }
    VKeyboardManager(const VKeyboardManager&) = delete;
    VKeyboardManager& operator=(const VKeyboardManager&) = delete;
    // The engine's list of keyboard descriptions (request -591): the count in the
    // first integer field and the settings object, handed over, in the 8 bytes at
    // kPbLong8. Asked once.
    void TakeEngineKeyboards();
    // 0 and -2 stand for the default language; the current language changes only
    // when it differs.
    bool SelectLayout(int32_t language);
    void RestoreLayout() { }
    int32_t GetCurrentLanguage() const { return fCurrentLanguage; }
    // How often a layout was (nominally) loaded: the current language is not reloaded.
    int32_t GetLayoutLoads() const { return fLayoutLoads; }
    int32_t GetEngineKeyboardCount() const { return fEngineKeyboardCount; }
    void SetDefaultLanguage(int32_t language) { fDefaultLanguage = language; }
    const VKeyboardSettings* GetEngineKeyboards() const { return fEngineKeyboards; }

private:
    int32_t fCurrentLanguage = 0;
    int32_t fDefaultLanguage = kIntlDefaultLanguage;
    int32_t fLayoutLoads = 0;
    bool fAskedEngine = false;
    int32_t fEngineKeyboardCount = 0;
    VKeyboardSettings* fEngineKeyboards = nullptr; // handed over by the engine
};

// One manager per language, the default and the current language, the keyboards.
class VIntlManagerRoot : public VObject {
public:
    // Makes the default manager from the user's language (1033 when its tables are
    // missing), kept under 0.
    VIntlManagerRoot();
    ~VIntlManagerRoot() override;
    VIntlManagerRoot(const VIntlManagerRoot&) = delete;
    VIntlManagerRoot& operator=(const VIntlManagerRoot&) = delete;

    // Retained (the caller releases it): the manager of the language, made on first
    // use; a language whose tables are missing gets the default language's.
    VIntlMgr* GetManager(int32_t language);
    // Retained; the default manager until a current language is set.
    VIntlMgr* GetCurrentManager();
    VIntlMgr* GetDefaultManager() const { return fDefault; }
    void SetCurrentLanguage(int32_t language);
    // The keyboards take the engine's list, then the default language becomes current.
    void Activate();
    VKeyboardManager& Keyboards() { return fKeyboards; }

private:
    std::map<int32_t, VIntlMgr*> fManagers; // one reference each
    VKeyboardManager fKeyboards;
    VIntlMgr* fDefault = nullptr;
    VIntlMgr* fCurrent = nullptr;
};

// The manager of the default language; null before StartIntl and after StopIntl.
extern VIntlMgr* gIntlMgr;
extern VIntlManagerRoot* gIntlManagerRoot;

// Creates the root once and sets gIntlMgr to its default manager (the user's
// language, falling back to 1033); StopIntl releases gIntlMgr and deletes the root.
void StartIntl();
void StopIntl();
// The framework's start calls it once after the engine gateway exists.
void ActivateIntl();
// gIntlMgr, started on first use so that strings always have a manager.
VIntlMgr* IntlMgr();

// The script index of a Windows language identifier, -1 for an unknown language.
int32_t ScriptForLanguage(int32_t language);
// A Windows font character-set value for a primary language.
int32_t CharsetForLanguage(int32_t primaryLanguage);
// The Windows language identifier of the user's locale (the locale environment),
// 1033 when it is not known.
int32_t UserDefaultLanguage();

// The built-in source of the tables: a new handle the caller owns, or null when it
// has no table of that type and id.
Handle IntlTableGet(OSType type, int16_t id);
// The table from the resource files (detached, in host order), else the built-in
// one; null when neither has it or the resource does not hold a sound table.
Handle IntlTableFetch(OSType type, int16_t id);
// Converts a table from its stored form (big-endian) to host order in place; false
// when its counts run past its size (the bytes are then unusable).
bool IntlTableFromStored(OSType type, uint8_t* bytes, int32_t size);

// The 'XDLN' 128 list of the resource files: appends each language number and name
// to the arrays (emptied first). False, with the arrays empty, when the list is
// missing or runs past its end.
bool ListLanguages(VArrayLong& numbers, VArrayString& names);

// UTF-8 to UTF-16. Invalid bytes, overlong forms and encoded surrogates become
// U+FFFD each (one per maximal invalid subpart) and decoding goes on. False for a
// well-formed sequence above U+10FFFF or when the output is full; a sequence cut by
// the end of the input stops with true before it.
bool Utf8ToUni(const uint8_t* bytes, int32_t length, int32_t& consumed, char16_t* units, int32_t capacity,
               int32_t& produced);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Stops when the output would
// overflow or a high surrogate is the last unit; always true.
bool UniToUtf8(const char16_t* units, int32_t count, int32_t& consumed, uint8_t* bytes, int32_t capacity,
               int32_t& produced);

// Buffer conversion between ANSI and Mac Roman by the default manager's language.
// True when all count bytes were consumed.
bool AnsiToMacBytes(const uint8_t* in, uint8_t* out, uint8_t* outEnd, int32_t count);
bool MacToAnsiBytes(const uint8_t* in, uint8_t* out, uint8_t* outEnd, int32_t count);
