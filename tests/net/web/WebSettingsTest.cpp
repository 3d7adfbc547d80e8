#include "net/web/WebSettings.h"

#include "net/transport/NetComponentHost.h"

#include <cstddef>

#include "tests/net/web/WebFixture.h"

namespace {

using namespace webtest;

constexpr ResType Type(const char (&s)[5]) { return MakeOSType(s[0], s[1], s[2], s[3]); }

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

class WebSettingsTest : public WebFixture {
protected:
    void Write(const char (&type)[5], int16_t id, int32_t value)
    {
        ASSERT_EQ(WriteResourceLong(Type(type), id, value), noErr);
    }
    void WriteBytes(const char (&type)[5], int16_t id, const void* bytes, int32_t length)
    {
        ASSERT_EQ(WriteResourceData(Type(type), id, bytes, length, true), noErr);
    }
};

TEST_F(WebSettingsTest, AStructureWithoutWebResourcesGivesTheDefaults)
{
    TheWebSettings().sslPort = 8443; // the current values stay
    TheWebSettings().keepAliveTimeout = 30;
    LoadWebSettings();
    const WebSettings& s = TheWebSettings();
    struct Case {
        const char* what;
        int64_t value, expected;
    } cases[] = {
        { "tim!", s.contextTimeout, 18000 },
        { "cset", s.characterSet, DefaultWebCharacterSet() },
        { "xchr", s.extendedCharacters, DefaultWebCharacterSet() != 0 },
        { "cook", s.relativeLinks, 1 },
        { "wvar", s.processTags, 1 },
        { "wpgc", s.pageCacheSize, 524288 },
        { "wpgo", s.pageCacheOn, 0 },
        { "wsla", s.removeSlash, 0 },
        { "wpas -1", s.ownPasswords, 0 },
        { "wpas -2", s.webPasswords, 0 },
        { "wgen", s.genericUser, 1 },
        { "sslP", s.sslPort, 8443 },
        { "keAl", s.keepAlive, 1 },
        { "keMR", s.keepAliveMaxRequests, 100 },
        { "keTI", s.keepAliveTimeout, 30 },
        { "wePR", s.sendYield, 4 },
        { "wjsc", s.javaScriptChecks, 0 },
        { "wcgi", s.withoutContexts, 1 },
        { "wcip", s.contextBoundToClient, 0 },
        { "wlog", s.logOn, 0 },
        { "webl", s.listeningAddress, 0 },
        { "wprs -1", s.keptIdleProcesses, 0 },
        { "wprs -2", s.mostIdleProcesses, 10 },
        { "wprs -3", s.maxProcesses, 100 },
        { "rmax", s.maxRequestSize, 2147483647 },
        { "SOOK", s.soapAllowed, 1 },
        { "7QCo", s.connect7Q, 0 },
        { "eSSL", s.webSSL, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.what;
    EXPECT_EQ(Text(s.homePage), "index.html");
    EXPECT_EQ(Text(s.webFolder), "WebFolder") << "item 30 of 'STR#' 401";
    EXPECT_EQ(Text(s.soapServiceName), "A_WebService");
    EXPECT_EQ(Text(s.soapNamespace), kWebDefaultNamespace);
    EXPECT_EQ(Text(s.soapProxyPrefix), "proxy_");
}

TEST_F(WebSettingsTest, EverySetHasItsShippedName)
{
    const char* labels[] = { "ISO-8859-1", "Shift_JIS", "Big5", "EUC-KR", "User defined", "windows-1252",
                             "ISO-8859-2", "windows-1251", "windows-1256", "ISO-8859-7", "ISO-8859-8",
                             "ISO-8859-9" };
    for (int16_t set = 0; set < 12; ++set) {
        Str255 name = {};
        TbStringListGetItem(name, kWebCharsetNamesList, int16_t(set + 1));
        const std::string text = Text(name);
        // The label is the name up to " (".
        EXPECT_EQ(text.substr(0, text.find(" (")), labels[set]) << "set " << set;
    }
}

TEST_F(WebSettingsTest, StoredValuesAreKeptInTheirLimits)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::pair<const char*, int16_t>, int32_t>> stored;
        int32_t kept, most, max, requests, yield;
    } cases[] = {
        { "too few processes", { { { "wprs", -3 }, 5 } }, 0, 10, 10, 100, 4 },
        { "too many processes", { { { "wprs", -3 }, 40000 } }, 0, 10, 32000, 100, 4 },
        { "idle counts above the maximum",
          { { { "wprs", -3 }, 20 }, { { "wprs", -2 }, 50 }, { { "wprs", -1 }, 30 } }, 20, 20, 20, 100, 4 },
        { "idle count at the maximum keeps the kept count",
          { { { "wprs", -3 }, 20 }, { { "wprs", -2 }, 20 }, { { "wprs", -1 }, 30 } }, 30, 20, 20, 100, 4 },
        { "negative keep-alive values",
          { { { "keMR", -1 }, -2 }, { { "wePR", -1 }, -7 } }, 0, 10, 100, 3, 4 },
        { "in range", { { { "keMR", -1 }, 250 }, { { "wePR", -1 }, -2 } }, 0, 10, 100, 250, 2 },
    };
    for (const Case& c : cases) {
        for (const char* type : { "wprs", "keMR", "wePR" })
            for (int16_t id : { -1, -2, -3 })
                DeleteResourceData(MakeOSType(type[0], type[1], type[2], type[3]), id, true);
        for (const auto& [key, value] : c.stored)
            ASSERT_EQ(WriteResourceLong(MakeOSType(key.first[0], key.first[1], key.first[2], key.first[3]),
                                        key.second, value),
                      noErr);
        LoadWebSettings();
        const WebSettings& s = TheWebSettings();
        EXPECT_EQ(s.keptIdleProcesses, c.kept) << c.what;
        EXPECT_EQ(s.mostIdleProcesses, c.most) << c.what;
        EXPECT_EQ(s.maxProcesses, c.max) << c.what;
        EXPECT_EQ(s.keepAliveMaxRequests, c.requests) << c.what;
        EXPECT_EQ(s.sendYield, c.yield) << c.what;
    }
}

TEST_F(WebSettingsTest, TheCharacterSetChoosesItsDefaultsAndTables)
{
    struct Class {
        int32_t codePageClass, set;
    } classes[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 0 }, { 4, 3 }, { 5, 8 }, { 6, 10 },
                    { 7, 9 }, { 8, 7 }, { 9, 6 }, { 10, 6 }, { 16, 11 }, { 99, 0 } };
    for (const Class& c : classes)
        EXPECT_EQ(WebCharsetForCodePageClass(c.codePageClass), c.set) << c.codePageClass;

    Write("cset", -1, -1);
    LoadWebSettings();
    EXPECT_EQ(TheWebSettings().characterSet, DefaultWebCharacterSet()) << "a negative set takes the default";

    // A single-byte set: the identity below 128, 'MapC' 128/129 above.
    Write("cset", -1, 6);
    LoadWebSettings();
    EXPECT_EQ(TheWebSettings().extendedCharacters, 1) << "'xchr' defaults on for a set other than 0";
    EXPECT_EQ(TheWebSettings().fromWeb['A'], 'A');
    EXPECT_EQ(TheWebSettings().fromWeb[0x80], 0xDB) << "the euro sign from Windows-1252";
    EXPECT_EQ(TheWebSettings().toWeb[0x8E], 0xE9);

    // The user's set: its own tables, or those of ids -1 and -2.
    uint8_t from[256], to[256], fallbackFrom[256], fallbackTo[256];
    for (int i = 0; i < 256; ++i) {
        from[i] = uint8_t(255 - i);
        to[i] = uint8_t(i ^ 0x20);
        fallbackFrom[i] = uint8_t(i + 1);
        fallbackTo[i] = uint8_t(i + 2);
    }
    Write("cset", -1, kWebUserDefinedCharset);
    WriteBytes("Webf", -1, fallbackFrom, 256);
    WriteBytes("Webf", -2, fallbackTo, 256);
    LoadWebSettings();
    EXPECT_EQ(TheWebSettings().fromWeb[10], 11);
    EXPECT_EQ(TheWebSettings().toWeb[10], 12);
    WriteBytes("Webf", -16, from, 256);
    WriteBytes("Webf", -17, to, 256);
    LoadWebSettings();
    EXPECT_EQ(TheWebSettings().fromWeb[10], 245);
    EXPECT_EQ(TheWebSettings().toWeb['a'], 'A');
    WriteBytes("Webf", -16, from, 100); // too short: the fallback serves
    LoadWebSettings();
    EXPECT_EQ(TheWebSettings().fromWeb[10], 11);
}

// A component in the TCP/IP component's place that records the options it is given.
int32_t gSslPortOption = -1;
void RecordingTcpComponent(NetCallBlock* b)
{
    b->result = 0;
    if (b->selector == kNetInitialise)
        b->value = kNetTcpComponentId;
    else if (b->selector == kNetSetOption && b->optionCode == kNetOptSslPort)
        gSslPortOption = b->value;
}

TEST_F(WebSettingsTest, TheSslPortReachesTheComponent)
{
    ASSERT_EQ(RegisterNetComponent(RecordingTcpComponent, 2, nullptr, nullptr), 0);
    Write("sslP", -1, 8443);
    LoadWebSettings();
    EXPECT_EQ(gSslPortOption, 8443);
    EXPECT_EQ(TheWebSettings().sslPort, 8443);
    SetWebSSLPort(0);
    EXPECT_EQ(gSslPortOption, 443) << "0 gives the component the standard port";
    UnloadNetComponents();
}

TEST_F(WebSettingsTest, SavedSettingsReadBackAfterReopening)
{
    WebSettings& s = TheWebSettings();
    LoadWebSettings();
    s.contextTimeout = kWebNoTimeout;
    s.characterSet = kWebUserDefinedCharset;
    s.extendedCharacters = 0;
    s.relativeLinks = 0;
    SetWebSettingText(Type("path"), -1, "site/www");
    s.processTags = 0;
    s.pageCacheSize = 2 << 20;
    s.pageCacheOn = 1;
    s.removeSlash = 1;
    SetWebSettingText(Type("hmpg"), -1, "start.htm");
    s.ownPasswords = 1;
    s.webPasswords = 1;
    s.genericUser = 3;
    s.sslPort = 9443;
    s.keepAlive = 0;
    s.keepAliveMaxRequests = 50;
    s.keepAliveTimeout = 7;
    s.sendYield = 2;
    s.javaScriptChecks = 1;
    s.withoutContexts = 0;
    s.contextBoundToClient = 1;
    s.logOn = 1;
    s.listeningAddress = 0x7F000001;
    s.keptIdleProcesses = 2;
    s.mostIdleProcesses = 60;
    s.maxProcesses = 50; // the idle count is lowered to it on saving
    s.maxRequestSize = 1 << 20;
    s.soapAllowed = 0;
    SetWebSettingText(Type("SOse"), -1, "Orders");
    SetWebSettingText(Type("SOna"), -1, "urn:orders");
    SetWebSettingText(Type("SOpr"), -1, "px_");
    s.connect7Q = 1;
    for (int i = 0; i < 256; ++i) {
        s.fromWeb[i] = uint8_t(i ^ 1);
        s.toWeb[i] = uint8_t(i ^ 2);
    }
    const WebSettings saved = [&] {
        SaveWebSettings();
        return s;
    }();
    EXPECT_EQ(saved.mostIdleProcesses, 50);
    Reopen();
    ResetWebSettings();
    LoadWebSettings();
    // Every field up to the last table (no padding lies between them).
    EXPECT_EQ(std::memcmp(&saved, &TheWebSettings(), offsetof(WebSettings, toWeb) + 256), 0)
        << "every value is read back";
    EXPECT_EQ(GetWebSettingText(Type("hmpg"), -1), "start.htm");
    EXPECT_EQ(GetWebSettingNumber(Type("wprs"), -3), 50);
    EXPECT_EQ(uint32_t(GetWebSettingNumber(Type("webl"), -1)), 0x7F000001u);
    EXPECT_EQ(TheWebSettings().fromWeb[4], 5);
    // Stored as 256-byte records and as the address's bytes, least significant first.
    uint8_t record[256] = {};
    ASSERT_EQ(ReadResourceData(Type("hmpg"), -1, record, 256, true), noErr);
    EXPECT_EQ(record[0], 9);
    uint8_t address[4] = {};
    ASSERT_EQ(ReadResourceData(Type("webl"), -1, address, 4, true), noErr);
    EXPECT_EQ(address[0], 1);
    EXPECT_EQ(address[3], 0x7F);
}

TEST_F(WebSettingsTest, EveryNewProcessCopiesItsWebSettings)
{
    TheProcessLaunchServices().CopyWebSettings = CopyWebSettings;
    Write("tim!", -1, 600);
    Write("xchr", -1, 1);
    Write("cook", -1, 0);
    Write("wcgi", -1, 0);
    uint8_t home[256] = { 8, 'm', 'a', 'i', 'n', '.', 'h', 't', 'm' };
    WriteBytes("hmpg", -1, home, 256);
    LoadWebSettings();
    auto name = dbtest::Pascal("Web");
    const int16_t process = LaunchProcess(nullptr, 1, 32000, name.data(), true, -10);
    ASSERT_GT(process, 0);
    const taskuser* record = LiveTaskUser(process);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->webSettings[0], 600);
    EXPECT_EQ(record->webSettings[1], 1);
    EXPECT_EQ(record->webSettings[2], 0);
    EXPECT_EQ(Text(record->webHomePage), "main.htm");
    EXPECT_EQ(record->webOption, 0);
}

} // namespace
