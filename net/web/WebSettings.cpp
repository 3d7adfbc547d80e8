/*
 * Holds the web server's settings in one process-wide record and moves them between that record
 * and the open structure's resources. LoadWebSettings reads in a fixed order: the character set
 * comes first because it decides a later default and the translation tables, and the process
 * counts are clamped once they are read. Some values pass through setters that limit them or also
 * hand them to the network side. The settings dialog reaches the same record by resource type and
 * id, through a table of member pointers, and CopyWebSettings gives a process its own copy of a
 * few values.
 */
#include "net/web/WebSettings.h"

#include "app/ProcessLaunch.h"
#include "net/transport/CryptoBridge.h"
#include "framework/core/VStringUtils.h"
#include "framework/core/VIntlMgr.h"
#include "net/transport/NetComponentHost.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The array size 5 in the parameter makes the compiler reject a literal that is not four
// characters and a terminator.
constexpr ResType Key(const char (&s)[5]) { return MakeOSType(s[0], s[1], s[2], s[3]); }

// A length byte and up to 255 characters, so the longest Str255 fills a record exactly.
constexpr int32_t kTextRecordSize = 256;
constexpr int32_t kTableSize = 256;

void SetPString(StringPtr out, const char* text) { CStringToPString(text, out, 256); }

int32_t ReadNumber(const char (&type)[5], int16_t id, int32_t fallback)
{
    return ReadResourceLong(Key(type), id, fallback);
}

void WriteNumber(const char (&type)[5], int16_t id, int32_t value) { WriteResourceLong(Key(type), id, value); }

// The buffer keeps what it held (its default) unless the resource is there.
void ReadText(const char (&type)[5], int16_t id, StringPtr text)
{
    // The resource is read into a separate buffer, so a failing read cannot disturb the caller's
    // default. On success the length byte and its characters are copied: a stored empty text
    // copies just its zero length and so still replaces the default.
    Str255 stored = {};
    if (ReadResourcePString(Key(type), id, stored) == noErr)
        std::memcpy(text, stored, size_t(stored[0]) + 1);
}

void WriteText(const char (&type)[5], int16_t id, ConstStringPtr text)
{
    // Zeroed first and written at full size, so the bytes after a short text are zeros and nothing
    // left on the stack reaches the structure.
    uint8_t record[kTextRecordSize] = {};
    std::memcpy(record, text, size_t(text[0]) + 1);
    WriteResourceData(Key(type), id, record, kTextRecordSize, true);
}

bool ReadTable(int16_t id, uint8_t table[kTableSize])
{
    // Read aside and copied only on success, so the table built so far stays whole when the
    // resource is missing.
    uint8_t bytes[kTableSize];
    if (ReadResourceData(Key("Webf"), id, bytes, kTableSize, true) != noErr)
        return false;
    std::memcpy(table, bytes, kTableSize);
    return true;
}

uint32_t ReadAddress()
{
    // The bytes 1, 2, 3, 4 give 0x04030201 on a machine of either byte order. A missing resource
    // gives 0, which means any address.
    uint8_t b[4] = {};
    if (ReadResourceData(Key("webl"), -1, b, 4, true) != noErr)
        return 0;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void WriteAddress(uint32_t a)
{
    // The mirror of ReadAddress: 0x04030201 is stored as the bytes 1, 2, 3, 4, and 0 as four zero
    // bytes.
    const uint8_t b[4] = { uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24) };
    WriteResourceData(Key("webl"), -1, b, 4, true);
}

// The upper half of a table from the application's 'MapC' resource, when present.
void ReadUpperHalf(int16_t id, uint8_t table[kTableSize])
{
    // A resource shorter than 128 bytes is ignored as if it were missing, because the copy takes
    // exactly 128. Entries 0 to 127 are left as they are, so ASCII keeps the mapping the table
    // already had.
    Handle h = TbResourceGet(Key("MapC"), id);
    if (h == nullptr || *h == nullptr || TbHandleGetSize(h) < 128)
        return;
    std::memcpy(table + 128, *h, 128);
}

// Set 4 and the sets above 11 can have tables in the structure; the others use the application's.
// WebCharsetForCodePageClass answers neither 4 nor a number above 11, so a default set never looks
// for stored tables.
bool UsesOwnTables(int32_t set) { return set == kWebUserDefinedCharset || set > 11; }
// Both ids come from one number, even for the way in and odd for the way out: set 4 gives -16 and
// -17, set 12 gives -32 and -33. Set 0 would give -8 and -9, so a set of 0 or more stays clear of
// the shared tables -1 and -2.
int16_t FromWebTableId(int32_t set) { return int16_t(-2 * set - 8); }
int16_t ToWebTableId(int32_t set) { return int16_t(-2 * set - 9); }

// Builds both tables in layers, each overwriting the one before: the identity, then the upper
// halves from 'MapC' 128 and 129, then the stored tables of a set that has its own. The two
// directions fall back separately, first to the shared table and then to what the earlier layers
// left, so a table is never half filled.
void BuildTranslationTables(WebSettings& s)
{
    for (int i = 0; i < kTableSize; ++i)
        s.fromWeb[i] = s.toWeb[i] = uint8_t(i);
    ReadUpperHalf(128, s.fromWeb);
    ReadUpperHalf(129, s.toWeb);
    if (UsesOwnTables(s.characterSet)) {
        if (!ReadTable(FromWebTableId(s.characterSet), s.fromWeb))
            ReadTable(-1, s.fromWeb);
        if (!ReadTable(ToWebTableId(s.characterSet), s.toWeb))
            ReadTable(-2, s.toWeb);
    }
}

// The settings the dialog reaches by key.
enum class Kind { Number, Text, Address };
// Member pointers let one table serve reads and writes by key. A Number entry fills number and a
// Text entry fills text; the Address entry leaves both null because the address is unsigned, so
// its kind must be tested before the pointers.
struct Field {
    char type[5];
    int16_t id;
    Kind kind;
    int32_t WebSettings::*number;
    Str255 WebSettings::*text;
};
// Type and id together form the key: 'wpas' and 'wprs' appear several times with different ids. An
// entry here only opens a setting to access by key; loading and saving name their settings
// themselves, so a new setting needs a line in those two as well.
constexpr Field kFields[] = {
    { "tim!", -1, Kind::Number, &WebSettings::contextTimeout, nullptr },
    { "cset", -1, Kind::Number, &WebSettings::characterSet, nullptr },
    { "xchr", -1, Kind::Number, &WebSettings::extendedCharacters, nullptr },
    { "cook", -1, Kind::Number, &WebSettings::relativeLinks, nullptr },
    { "path", -1, Kind::Text, nullptr, &WebSettings::webFolder },
    { "wvar", -1, Kind::Number, &WebSettings::processTags, nullptr },
    { "wpgc", -1, Kind::Number, &WebSettings::pageCacheSize, nullptr },
    { "wpgo", -1, Kind::Number, &WebSettings::pageCacheOn, nullptr },
    { "wsla", -1, Kind::Number, &WebSettings::removeSlash, nullptr },
    { "hmpg", -1, Kind::Text, nullptr, &WebSettings::homePage },
    { "wpas", -1, Kind::Number, &WebSettings::ownPasswords, nullptr },
    { "wpas", -2, Kind::Number, &WebSettings::webPasswords, nullptr },
    { "wgen", -1, Kind::Number, &WebSettings::genericUser, nullptr },
    { "sslP", -1, Kind::Number, &WebSettings::sslPort, nullptr },
    { "keAl", -1, Kind::Number, &WebSettings::keepAlive, nullptr },
    { "keMR", -1, Kind::Number, &WebSettings::keepAliveMaxRequests, nullptr },
    { "keTI", -1, Kind::Number, &WebSettings::keepAliveTimeout, nullptr },
    { "wePR", -1, Kind::Number, &WebSettings::sendYield, nullptr },
    { "wjsc", -1, Kind::Number, &WebSettings::javaScriptChecks, nullptr },
    { "wcgi", -1, Kind::Number, &WebSettings::withoutContexts, nullptr },
    { "wcip", -1, Kind::Number, &WebSettings::contextBoundToClient, nullptr },
    { "wlog", -1, Kind::Number, &WebSettings::logOn, nullptr },
    { "webl", -1, Kind::Address, nullptr, nullptr },
    { "wprs", -1, Kind::Number, &WebSettings::keptIdleProcesses, nullptr },
    { "wprs", -2, Kind::Number, &WebSettings::mostIdleProcesses, nullptr },
    { "wprs", -3, Kind::Number, &WebSettings::maxProcesses, nullptr },
    { "rmax", -1, Kind::Number, &WebSettings::maxRequestSize, nullptr },
    { "SOOK", -1, Kind::Number, &WebSettings::soapAllowed, nullptr },
    { "SOse", -1, Kind::Text, nullptr, &WebSettings::soapServiceName },
    { "SOna", -1, Kind::Text, nullptr, &WebSettings::soapNamespace },
    { "SOpr", -1, Kind::Text, nullptr, &WebSettings::soapProxyPrefix },
    { "7QCo", -1, Kind::Number, &WebSettings::connect7Q, nullptr },
};

const Field* FindField(ResType type, int16_t id)
{
    for (const Field& f : kFields)
        if (Key(f.type) == type && f.id == id)
            return &f;
    return nullptr;
}

} // namespace

// Built on the first call. The identity tables are filled in here because the record's own
// initializers leave them zero, which would turn each byte into 0 before a structure is loaded.
WebSettings& TheWebSettings()
{
    static WebSettings settings = [] {
        WebSettings s;
        for (int i = 0; i < kTableSize; ++i)
            s.fromWeb[i] = s.toWeb[i] = uint8_t(i);
        return s;
    }();
    return settings;
}

// Assigns into the existing record, so references already taken from TheWebSettings stay valid.
// The tables need refilling because the fresh record brings zeros.
void ResetWebSettings()
{
    WebSettings& s = TheWebSettings();
    s = WebSettings {};
    for (int i = 0; i < kTableSize; ++i)
        s.fromWeb[i] = s.toWeb[i] = uint8_t(i);
}

// The numbering differs on the two sides: class 4 is set 3, and classes 9 and 10 share set 6. A
// class not listed, such as 3, gives set 0.
int32_t WebCharsetForCodePageClass(int32_t codePageClass)
{
    switch (codePageClass) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 5: return 8;
    case 6: return 10;
    case 7: return 9;
    case 8: return 7;
    case 9:
    case 10: return 6;
    case 16: return 11;
    default: return 0;
    }
}

int32_t DefaultWebCharacterSet()
{
    // The code-page class is the script of the user's language.
    return WebCharsetForCodePageClass(ScriptForLanguage(UserDefaultLanguage()));
}

// The port lives both in the record and in the transport; setting it here keeps the two equal.
void SetWebSSLPort(int32_t port)
{
    TheWebSettings().sslPort = port;
    NetSetSSLPort(port);
}

void SetKeepAliveTimeout(int32_t seconds) { TheWebSettings().keepAliveTimeout = seconds; }

// The sign is dropped and the result held to at least 3: -50 gives 50, and 0 gives 3. The 64-bit
// step matters for INT32_MIN, whose magnitude does not fit in 32 bits; it ends as INT32_MAX.
void SetKeepAliveMaxRequests(int32_t requests)
{
    const int64_t magnitude = std::llabs(int64_t(requests));
    TheWebSettings().keepAliveMaxRequests = int32_t(std::clamp<int64_t>(magnitude, 3, INT32_MAX));
}

// The sign is dropped and the result capped, giving 0 to 4: -2 becomes 2, and -9 becomes 4.
void SetSendYield(int32_t value)
{
    TheWebSettings().sendYield = int32_t(std::min<int64_t>(std::llabs(int64_t(value)), 4));
}

// The maximum is settled first because the idle counts are measured against it. A maximum of 5
// with 40 most idle and 20 kept becomes 10, 10 and 10.
void ClampWebProcessCounts(WebSettings& s)
{
    s.maxProcesses = std::clamp(s.maxProcesses, kWebMinProcesses, kWebMaxProcesses);
    if (s.maxProcesses < s.mostIdleProcesses) {
        s.mostIdleProcesses = s.maxProcesses;
        if (s.keptIdleProcesses > s.maxProcesses)
            s.keptIdleProcesses = s.maxProcesses;
    }
}

// Most settings return to a fixed default when their resource is missing, so values of a structure
// opened earlier do not linger; the group under step 4 is the exception. Text defaults must be in
// the buffer before ReadText runs.
void LoadWebSettings()
{
    WebSettings& s = TheWebSettings();
    // 1.
    s.contextTimeout = ReadNumber("tim!", -1, kWebContextTimeoutDefault);
    const int32_t fallbackSet = DefaultWebCharacterSet();
    s.characterSet = ReadNumber("cset", -1, fallbackSet);
    // A negative set is treated as unset. Table ids are computed from this number, and -3 would
    // give -2, the id of a shared table.
    if (s.characterSet < 0)
        s.characterSet = fallbackSet;
    // The default depends on the set just settled: 1 for a set other than 0, otherwise 0.
    s.extendedCharacters = ReadNumber("xchr", -1, s.characterSet != 0 ? 1 : 0);
    s.relativeLinks = ReadNumber("cook", -1, 1);
    // 2.
    TbStringListGetItem(s.webFolder, kWebFolderNameList, kWebFolderNameItem);
    // The name from the string list is already in the buffer and stays when 'path' is missing.
    ReadText("path", -1, s.webFolder);
    s.processTags = ReadNumber("wvar", -1, 1);
    s.pageCacheSize = ReadNumber("wpgc", -1, kWebPageCacheDefault);
    s.pageCacheOn = ReadNumber("wpgo", -1, 0);
    s.removeSlash = ReadNumber("wsla", -1, 0);
    // 3.
    SetPString(s.homePage, kWebDefaultHomePage);
    ReadText("hmpg", -1, s.homePage);
    s.ownPasswords = ReadNumber("wpas", -1, 0);
    s.webPasswords = ReadNumber("wpas", -2, 0);
    s.genericUser = ReadNumber("wgen", -1, 1);
    // 4. Each keeps its current value when the structure has none.
    SetWebSSLPort(ReadNumber("sslP", -1, s.sslPort));
    s.keepAlive = ReadNumber("keAl", -1, s.keepAlive);
    // These go through the setters so that stored values meet the same limits as new ones: a
    // stored 0 for 'keMR' becomes 3.
    SetKeepAliveMaxRequests(ReadNumber("keMR", -1, s.keepAliveMaxRequests));
    SetKeepAliveTimeout(ReadNumber("keTI", -1, s.keepAliveTimeout));
    SetSendYield(ReadNumber("wePR", -1, s.sendYield));
    // 5.
    BuildTranslationTables(s);
    // 6.
    s.javaScriptChecks = ReadNumber("wjsc", -1, 0);
    s.withoutContexts = ReadNumber("wcgi", -1, 1);
    s.contextBoundToClient = ReadNumber("wcip", -1, 0);
    s.logOn = ReadNumber("wlog", -1, 0);
    s.listeningAddress = ReadAddress();
    s.keptIdleProcesses = ReadNumber("wprs", -1, 0);
    s.mostIdleProcesses = ReadNumber("wprs", -2, 10);
    s.maxProcesses = ReadNumber("wprs", -3, 100);
    // Without the resource the limit is the largest 32-bit number, about 2 GB.
    s.maxRequestSize = ReadNumber("rmax", -1, INT32_MAX);
    s.soapAllowed = ReadNumber("SOOK", -1, 1);
    SetPString(s.soapServiceName, kWebDefaultServiceName);
    ReadText("SOse", -1, s.soapServiceName);
    SetPString(s.soapNamespace, kWebDefaultNamespace);
    ReadText("SOna", -1, s.soapNamespace);
    SetPString(s.soapProxyPrefix, kWebDefaultProxyPrefix);
    ReadText("SOpr", -1, s.soapProxyPrefix);
    // 7.
    ClampWebProcessCounts(s);
    // 8.
    s.connect7Q = ReadNumber("7QCo", -1, 0);
    // Stored as a number: a missing resource counts as on, and a value other than 0 is on.
    s.webSSL = ReadNumber("eSSL", -1, 1) != 0;
    SetWebSSLEnabled(s.webSSL);
}

void SaveWebSettings()
{
    WebSettings& s = TheWebSettings();
    WriteNumber("tim!", -1, s.contextTimeout);
    WriteNumber("cset", -1, s.characterSet);
    WriteNumber("xchr", -1, s.extendedCharacters);
    WriteNumber("cook", -1, s.relativeLinks);
    WriteText("path", -1, s.webFolder);
    WriteNumber("SOOK", -1, s.soapAllowed);
    WriteText("SOse", -1, s.soapServiceName);
    WriteText("SOna", -1, s.soapNamespace);
    WriteText("SOpr", -1, s.soapProxyPrefix);
    WriteNumber("rmax", -1, s.maxRequestSize);
    WriteNumber("wvar", -1, s.processTags);
    WriteNumber("wpgc", -1, s.pageCacheSize);
    WriteNumber("wpgo", -1, s.pageCacheOn);
    WriteText("hmpg", -1, s.homePage);
    WriteNumber("wpas", -1, s.ownPasswords);
    WriteNumber("wpas", -2, s.webPasswords);
    WriteNumber("wgen", -1, s.genericUser);
    // The tables go under the ids of the current set: set 4 writes -16 and -17, where
    // BuildTranslationTables finds them at the next load. The shared tables -1 and -2 are not
    // touched.
    WriteResourceData(Key("Webf"), FromWebTableId(s.characterSet), s.fromWeb, kTableSize, true);
    WriteResourceData(Key("Webf"), ToWebTableId(s.characterSet), s.toWeb, kTableSize, true);
    WriteNumber("wjsc", -1, s.javaScriptChecks);
    WriteNumber("wcgi", -1, s.withoutContexts);
    WriteNumber("wcip", -1, s.contextBoundToClient);
    WriteNumber("wlog", -1, s.logOn);
    WriteNumber("sslP", -1, s.sslPort);
    WriteNumber("keAl", -1, s.keepAlive);
    WriteNumber("keMR", -1, s.keepAliveMaxRequests);
    WriteNumber("keTI", -1, s.keepAliveTimeout);
    WriteNumber("wePR", -1, s.sendYield);
    WriteNumber("wsla", -1, s.removeSlash);
    WriteAddress(s.listeningAddress);
    // Values set by key arrive here unchecked, so the counts are limited before they are written.
    // This changes the live record too.
    ClampWebProcessCounts(s);
    WriteNumber("wprs", -1, s.keptIdleProcesses);
    WriteNumber("wprs", -2, s.mostIdleProcesses);
    WriteNumber("wprs", -3, s.maxProcesses);
    WriteNumber("7QCo", -1, s.connect7Q);
}

// The values are copies: a later change in the settings does not reach a record already filled,
// and a process can change its own time-out without touching the others.
void CopyWebSettings(taskuser& record)
{
    const WebSettings& s = TheWebSettings();
    record.webSettings[0] = s.contextTimeout;
    record.webSettings[1] = s.extendedCharacters;
    record.webSettings[2] = s.relativeLinks;
    std::memcpy(record.webHomePage, s.homePage, size_t(s.homePage[0]) + 1);
    record.webOption = s.withoutContexts;
}

// Answers for the dialog's table, not for whatever is stored: 'eSSL' and 'Webf' are loaded but
// answer false.
bool IsWebSettingKey(ResType type, int16_t id) { return FindField(type, id) != nullptr; }

// A text key answers 0. The address keeps its 32 bits in a signed number, so 0xFFFFFFFF reads as
// -1, and SetWebSettingNumber turns it back unchanged.
int32_t GetWebSettingNumber(ResType type, int16_t id)
{
    const Field* f = FindField(type, id);
    if (f == nullptr)
        return 0;
    if (f->kind == Kind::Address)
        return int32_t(TheWebSettings().listeningAddress);
    return f->number ? TheWebSettings().*(f->number) : 0;
}

void SetWebSettingNumber(ResType type, int16_t id, int32_t value)
{
    const Field* f = FindField(type, id);
    if (f == nullptr)
        return;
    if (f->kind == Kind::Address)
        TheWebSettings().listeningAddress = uint32_t(value);
    else if (f->number)
        TheWebSettings().*(f->number) = value;
}

std::string GetWebSettingText(ResType type, int16_t id)
{
    const Field* f = FindField(type, id);
    if (f == nullptr || f->text == nullptr)
        return {};
    const uint8_t* text = TheWebSettings().*(f->text);
    // The length byte decides where the text ends, so a zero byte inside it is kept.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SetWebSettingText(ResType type, int16_t id, const std::string& text)
{
    const Field* f = FindField(type, id);
    if (f == nullptr || f->text == nullptr)
        return;
    uint8_t* out = TheWebSettings().*(f->text);
    // One length byte holds at most 255, so of a text of 300 bytes the first 255 are kept. The
    // limit also keeps the copy inside the Str255.
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
}
