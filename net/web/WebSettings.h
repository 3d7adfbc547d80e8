// The web server's settings: process-wide values read from resources of the open
// structure by four-character type and negative id, with their defaults and limits,
// the two character-set translation tables built from them, and the setters that
// apply a value at once.
//
// Stored forms (in the structure; numbers through the storage's byte order):
//   numbers   4-byte integers ('tim!', 'cset', 'xchr', 'cook', 'wvar', 'wpgc', 'wpgo',
//             'wsla', 'wpas' -1/-2, 'wgen', 'sslP', 'keAl', 'keMR', 'keTI', 'wePR',
//             'wjsc', 'wcgi', 'wlog', 'wprs' -1/-2/-3, 'rmax', 'SOOK', '7QCo', 'eSSL')
//   texts     256-byte records: a length byte and the characters, zero-padded
//             ('path', 'hmpg', 'SOse', 'SOna', 'SOpr')
//   'webl' -1 the listening IPv4 address as 4 bytes, least significant first
//   'Webf'    256-byte translation tables of character set c at -2c-8 (from the web)
//             and -2c-9 (to the web); -1 and -2 serve when those are missing
// A setting whose resource is missing or unreadable takes its default.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

struct taskuser;

inline constexpr int32_t kWebContextTimeoutDefault = 18000;
inline constexpr int32_t kWebNoTimeout = 0x7FFFFFFE;
inline constexpr int32_t kWebPageCacheDefault = 524288;
inline constexpr int32_t kWebMinProcesses = 10;
inline constexpr int32_t kWebMaxProcesses = 32000;
inline constexpr int32_t kWebUserDefinedCharset = 4;
inline constexpr int16_t kWebCharsetNamesList = 874;
inline constexpr int16_t kWebFolderNameList = 401;
inline constexpr int16_t kWebFolderNameItem = 30;
inline constexpr const char* kWebDefaultHomePage = "index.html";
inline constexpr const char* kWebDefaultServiceName = "A_WebService";
inline constexpr const char* kWebDefaultProxyPrefix = "proxy_";
// The namespace of the published SOAP methods when the structure names none.
inline constexpr const char* kWebDefaultNamespace = "urn:7q:web-services";

struct WebSettings {
    int32_t contextTimeout = kWebContextTimeoutDefault; // 'tim!' ticks; kWebNoTimeout none
    int32_t characterSet = 0;        // 'cset'
    int32_t extendedCharacters = 0;  // 'xchr': bytes above 126 go into HTML unescaped
    int32_t relativeLinks = 0;       // 'cook'
    Str255 webFolder = {};           // 'path'
    int32_t processTags = 1;         // 'wvar'
    int32_t pageCacheSize = 0;       // 'wpgc'
    int32_t pageCacheOn = 0;         // 'wpgo'
    int32_t removeSlash = 0;         // 'wsla'
    Str255 homePage = {};            // 'hmpg'
    int32_t ownPasswords = 0;        // 'wpas' -1
    int32_t webPasswords = 0;        // 'wpas' -2
    int32_t genericUser = 0;         // 'wgen'
    int32_t sslPort = 443;           // 'sslP'
    int32_t keepAlive = 1;           // 'keAl'
    int32_t keepAliveMaxRequests = 100; // 'keMR'
    int32_t keepAliveTimeout = 15;   // 'keTI' seconds
    int32_t sendYield = 4;           // 'wePR'
    int32_t javaScriptChecks = 0;    // 'wjsc'
    int32_t withoutContexts = 1;     // 'wcgi'
    int32_t contextBoundToClient = 0; // 'wcip': a context answers only its first client's address
    int32_t logOn = 0;               // 'wlog'
    uint32_t listeningAddress = 0;   // 'webl'; 0 any address
    int32_t keptIdleProcesses = 0;   // 'wprs' -1
    int32_t mostIdleProcesses = 0;   // 'wprs' -2
    int32_t maxProcesses = 0;        // 'wprs' -3
    int32_t maxRequestSize = 0;      // 'rmax'
    int32_t soapAllowed = 0;         // 'SOOK'
    Str255 soapServiceName = {};     // 'SOse'
    Str255 soapNamespace = {};       // 'SOna'
    Str255 soapProxyPrefix = {};     // 'SOpr'
    int32_t connect7Q = 0;           // '7QCo'
    bool webSSL = true;              // 'eSSL'
    uint8_t fromWeb[256] = {};       // a received byte -> the system's text
    uint8_t toWeb[256] = {};         // the system's text -> the byte sent
};

WebSettings& TheWebSettings();

// The start values (before any structure is read): time-out 18,000, the tag and the
// without-context options 1, the ports and keep-alive values of the component, the
// other options 0, the texts empty and the tables the identity.
void ResetWebSettings();

void LoadWebSettings();
// Everything but 'eSSL' and the tables of other character sets.
void SaveWebSettings();

// The default character set of the system's code page.
int32_t DefaultWebCharacterSet();
int32_t WebCharsetForCodePageClass(int32_t codePageClass);

void SetWebSSLPort(int32_t port);
void SetKeepAliveTimeout(int32_t seconds);
void SetKeepAliveMaxRequests(int32_t requests);
void SetSendYield(int32_t value);
// 'wprs' -3 into 10..32,000; -2 and then -1 no higher than it.
void ClampWebProcessCounts(WebSettings& settings);

// What every web process copies when it is set up: 'tim!', 'xchr', 'cook' into its
// web settings, 'hmpg' into its home page and 'wcgi' into its option.
void CopyWebSettings(taskuser& record);

// One setting by its key, for the database settings dialog. A key that is no web
// setting reads 0 or empty and is not written.
bool IsWebSettingKey(ResType type, int16_t id);
int32_t GetWebSettingNumber(ResType type, int16_t id);
void SetWebSettingNumber(ResType type, int16_t id, int32_t value);
std::string GetWebSettingText(ResType type, int16_t id);
void SetWebSettingText(ResType type, int16_t id, const std::string& text);
