// The outside password library and the login. A structure may take its users from a
// library of its own, a native shared object named "PassCode.386" with the entry
// "PassMain", loaded from the program's own folder only (code beside a database is
// never loaded). A structure once opened with the library stays bound to it through
// 'PWxx' 0, the library's identifier; without its library a bound structure does not
// open (55600).
//
// "PassMain" takes the address of a 20-byte block and answers 0 for success or yes:
//   +0  i16 selector   +2 i16 argument in / result out   +4 i16 second argument
//   +6  i16 (zero)     +8 i16 identifier out             +10 i16 (zero)
//   +12 u32 address of a 256-byte name buffer (Pascal)
//   +16 u32 address of a 16-bit number
// Both buffers come from the low-memory arena, so their addresses fit 32 bits.
// Selectors: 1 initialise, 2 release, 3 log in, 4 is the user in a group, 5 count
// entries, 6 entry by index (from 1), 7 is the user Designer or Administrator.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

inline constexpr const char* kPasswordLibraryName = "PassCode.386";
inline constexpr const char* kPasswordLibraryEntry = "PassMain";
inline constexpr ResType kPasswordBindingType = 0x50577878; // 'PWxx'
inline constexpr OSErr kPasswordLibraryMissing = 55600 - 65536;  // 55600 as a 16-bit code
inline constexpr int32_t kPasswordLibraryMissingCode = 55600;
inline constexpr int32_t kLoginTokenFailed = 55558;
inline constexpr int32_t kLoginCancelled = -128;
inline constexpr int32_t kPassMainBlockSize = 20;

enum PassSelector : int16_t {
    kPassInitialise = 1,
    kPassRelease = 2,
    kPassLogin = 3,
    kPassInGroup = 4,
    kPassCount = 5,
    kPassEntry = 6,
    kPassIsDesignerOrAdministrator = 7,
};

// The folder the library is looked for in; empty: the program's folder.
void SetPasswordLibraryFolder(const std::string& folder);
std::string PasswordLibraryFolder();

// 0, or the code that stops the opening (55600: a bound structure without its library,
// or a library's failing initialisation code).
int32_t LoadPasswordLibrary(bool newStructure);
void ReleasePasswordLibrary();
bool PasswordLibraryLoaded();
bool PasswordLibraryActive();
// One call of the entry: the code; `result` the value at +2 afterwards.
int16_t PasswordLibraryCall(int16_t selector, int16_t argument, int16_t second, int16_t* result = nullptr,
                            std::string* name = nullptr, int16_t* number = nullptr);
int16_t LoginThroughLibrary();

// Credentials another part of the program hands to the next login: plaintext in
// memory for that one check, then wiped.
void HandOverCredentials(const std::string& name, const std::string& password);
bool HasHandedOverCredentials();

class VSecurityToken;
// Runs "PassBootList" or "PassBootNoList"; the accepted token (a new reference) or null.
VSecurityToken* PasswordListDialog(const std::string& name, bool nameEditable, bool showList);
// 0 on success, -128 cancelled, 55558 the token could not be installed.
int32_t Login(bool useDefaultUser);

// The Shift key as the login sees it (tests replace it).
void SetLoginShiftKeyProbe(bool (*probe)());
