// Web authentication, the web database methods' parameter block, the storing of
// posted values, the runner of the project methods that URLs name, the per-request
// classification of URLs, and the scope that lends a process's user.
#pragma once

#include "framework/core/VObject.h"
#include "net/services/WebServerServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

class IRefCountable;
class VSecurityToken;

// Database method numbers.
inline constexpr int32_t kWebConnectionMethod = 3;
inline constexpr int32_t kWebAuthenticationMethod = 4;

// Method record attributes (the word at +34 of a method record).
inline constexpr uint16_t kMethodOfferedAsWebService = 0x2;
inline constexpr uint16_t kMethodPublishedInWsdl = 0x4;
inline constexpr uint16_t kMethodNotForURLs = 0x8;

// "a.b.c.d", the most significant byte first.
std::string FormatIPv4(uint32_t address);

// Parameter values of the web database methods: $1 the URL, $2 the request text, $3
// and $4 the client's and server's addresses, $5 and $6 empty texts. Count 6; null
// (count 0) when memory is short.
Handle BuildWebMethodParameters(Handle url, int16_t* count);
void FreeWebMethodParameters(Handle block, int16_t count);

// Decides who the web user is: the settings 'wpas', the database's users and the
// "On Web Authentication" method. `token` (may be null) receives a new reference.
bool AuthenticateWebRequest(ConstStringPtr user, ConstStringPtr password, Handle block, int16_t count,
                            VSecurityToken** token);

// Runs "COMPILER_WEB" when it exists and the user may run it.
void RunCompilerWebMethod();
bool WebMethodExists(Handle name);

// One posted value stored into the variable its name designates. Names are read only
// as variable references ("name" a process variable, "<>name" an interprocess one);
// anything else is ignored. "OK" sets OK to whether the value is not empty.
void StorePostedVariable(const std::string& name, const std::string& value);

// A loop method's step: the method called with $1 = n; 1 when it answered true, 0
// false, 4 no such method for the web, 5 refused (at n = 0 the request is
// authenticated first; a refusal marks it), 6 it raised an error.
int16_t CallLoopMethod(const std::string& name, int32_t n);

// Runs the method named by the path's second segment; 0, -43 refused or unknown, or a
// memory error. A result text, when asked, is the method's $0 or the error text.
int32_t RunWebMethod(Handle path, Handle* resultText = nullptr, uint8_t* resultType = nullptr);

// What one run gave. In a SOAP call (the connection's pending request names the
// registry's cell) the received parts are bound by name and the result is its XML
// Schema text.
struct WebMethodRun {
    int32_t result = 0;
    int status = 0;             // 0 ran, 4 unknown or not offered, 5 refused
    int16_t languageError = 0;  // the error the method stopped with
    uint8_t type = 5;           // $0's type (undefined when it did not run)
    bool hasText = false;
    std::string text;           // $0 (a pointer: the pointed variable's name), or the failure text
    uint8_t pointerScope = 0;   // the scope of that variable
    std::string message;        // the failure's reason alone
};
WebMethodRun RunWebMethodFully(Handle path, bool wantText);
// Stores the posted values, then mode 1 runs the URL's method, mode 0 the connection.
int32_t PostValuesAndRun(Handle url, Handle body, Handle boundary, int16_t mode);
// Runs the web connection method for the URL in the connection process: 0, or -1 when
// the process is to end.
int32_t StartContextForRequest(Handle url);

// Whether the method exists and its access group admits the current user.
bool WebUserMayRunMethod(const std::string& name);

// Whether the path names a regular file inside the current process's web folder.
bool WebFileExists(const std::string& path);

// Per request: SOAP or not, with or without a context.
WebURLClass ClassifyWebURL(const uint8_t* url, int32_t length);

// A 31-bit random positive context number, never 0 and never a live context's.
int32_t NewContextNumber();

// While it lives the current process has the user of process `process` (1-based) and
// does not yield; everything is restored when it ends.
class PrivilegeSwitcher : public VObject {
public:
    explicit PrivilegeSwitcher(int16_t process);
    ~PrivilegeSwitcher() override;
    PrivilegeSwitcher(const PrivilegeSwitcher&) = delete;
    PrivilegeSwitcher& operator=(const PrivilegeSwitcher&) = delete;
    bool Switched() const { return fSwitched; }

private:
    bool fSwitched = false;
    IRefCountable* fSaved = nullptr;
    bool fSavedNoYield = false;
};
int32_t PrivilegeSwitchDepth();

// Fills the web handler and server entries these provide.
void InstallWebMethods();
