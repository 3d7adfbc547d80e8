// The password library and the login.
#include "app/PasswordLibrary.h"

#include "app/DialogArrays.h"
#include "app/PasswordHash.h"
#include "app/VSecurityManager.h"
#include "framework/services/StorageServices.h"
#include "framework/windows/KeyState.h"
#include "host/DialogProvider.h"
#include "host/Folders.h"
#include "host/Library.h"
#include "support/resources/ResourceData.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"

#include <cstring>
#include <sys/stat.h>

namespace {

using PassMainProc = int16_t (*)(void* block);

constexpr ResType kPrefsType = 0x50523751;        // 'PR7Q'
constexpr ResType kDefaultUserType = 0x64757372;  // 'dusr'

// What is known of the loaded library. loaded means that the module, its entry and both buffers
// are there; active means in addition that the initialise call gave 0 and the identifier suits the
// structure. A library that fails to initialise therefore stays loaded but not active, and
// ReleasePasswordLibrary still sends it its release call.
struct LibraryState {
    void* module = nullptr;
    PassMainProc entry = nullptr;
    bool loaded = false;
    bool active = false;
    // The block's buffers, in the low-memory arena.
    Ptr nameBuffer = nullptr;
    Ptr numberBuffer = nullptr;
};

LibraryState gLibrary;
std::string gFolder;
std::string gHandedName;
std::string gHandedPassword;
bool gHanded = false;

bool RealShiftKey() { return IsShiftKeyDown(); }
bool (*gShiftProbe)() = RealShiftKey;

void FreeBuffers()
{
    TbPtrDispose(gLibrary.nameBuffer);
    TbPtrDispose(gLibrary.numberBuffer);
    gLibrary.nameBuffer = nullptr;
    gLibrary.numberBuffer = nullptr;
}

// Puts every field back to its start value, so the entry must not be called after this. Also used
// for a half-finished load, where only some of the fields are set.
void Unload()
{
    UnloadLibrary(gLibrary.module);
    FreeBuffers();
    gLibrary = LibraryState {};
}

// The block carries its two buffer addresses as u32, so a higher address would be cut off when it
// is stored.
bool Fits32(const void* p) { return uintptr_t(p) <= 0xFFFFFFFFu; }

// Copied byte by byte in the machine's own byte order, since the block is a plain byte array with
// no promise of alignment.
void Store16(uint8_t* block, int at, int16_t v) { std::memcpy(block + at, &v, 2); }
int16_t Load16(const uint8_t* block, int at)
{
    int16_t v;
    std::memcpy(&v, block + at, 2);
    return v;
}

// The 'PR7Q' 0 flags the login reads: "blistuser" (byte 7 zero) and
// "cbCanChangePassword" (bit 1 of the word at 2).
void ReadLoginFlags(bool& showList, bool& canChange)
{
    // The answers are set before the read, so a structure without the resource shows the list and
    // does not allow changing the password. A flags word of 2 or 3 allows the change, 1 does not.
    uint8_t prefs[8] = {};
    showList = true;
    canChange = false;
    if (ReadResourceData(kPrefsType, 0, prefs, 8, true) != noErr)
        return;
    uint16_t flags;
    std::memcpy(&flags, prefs + 2, 2);
    showList = prefs[7] == 0;
    canChange = (flags & 0x0002) != 0;
}

std::string UserName(int16_t user)
{
    Handle h = UserRecordByNumber(user);
    if (!h)
        return {};
    // The name is a Pascal string inside the record: its length at byte 4, its text from byte 5. A
    // length of 3 takes bytes 5 to 7. The text is copied, so the result does not depend on the
    // handle.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    return std::string(reinterpret_cast<const char*>(p + 5), p[4]);
}

void ToPString(const std::string& text, Str255 out)
{
    // The length has to fit one byte, so a text of 300 bytes is cut to its first 255.
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text.data(), n);
}

} // namespace

void SetPasswordLibraryFolder(const std::string& folder) { gFolder = folder; }
std::string PasswordLibraryFolder() { return gFolder.empty() ? HostProgramFolder() : gFolder; }

// Finds, loads and initialises the library, then checks it against the structure's binding. An
// unbound structure opens with 0 when the library is absent or cannot be loaded; a bound one gets
// 55600 in the same cases.
int32_t LoadPasswordLibrary(bool newStructure)
{
    if (gLibrary.loaded)
        ReleasePasswordLibrary();
    gLibrary = LibraryState {};
    bool bound = false;
    int16_t binding = 0;
    if (!newStructure)
        bound = ReadResourceData(kPasswordBindingType, 0, &binding, 2, true) == noErr;

    // Only the program's own folder: code shipped beside a database never runs.
    const std::string path = PasswordLibraryFolder() + "/" + kPasswordLibraryName;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return bound ? kPasswordLibraryMissingCode : 0;
    std::string reason;
    gLibrary.module = LoadLibrarySafely(path, reason);
    if (gLibrary.module)
        gLibrary.entry = reinterpret_cast<PassMainProc>(LibrarySymbol(gLibrary.module, kPasswordLibraryEntry));
    gLibrary.nameBuffer = TbPtrNewZeroed(256);
    gLibrary.numberBuffer = TbPtrNewZeroed(2);
    // One test covers all the ways the load can fall short, so that a single Unload gives back
    // whatever was obtained.
    if (!gLibrary.module || !gLibrary.entry || !gLibrary.nameBuffer || !gLibrary.numberBuffer
        || !Fits32(gLibrary.nameBuffer) || !Fits32(gLibrary.numberBuffer)) {
        Unload();
        return bound ? kPasswordLibraryMissingCode : 0;
    }
    // Set before the initialise call, so that a library which refuses is still released properly
    // later.
    gLibrary.loaded = true;

    uint8_t block[kPassMainBlockSize] = {};
    Store16(block, 0, kPassInitialise);
    Store16(block, 2, 0);
    const uint32_t name32 = uint32_t(uintptr_t(gLibrary.nameBuffer));
    const uint32_t number32 = uint32_t(uintptr_t(gLibrary.numberBuffer));
    std::memcpy(block + 12, &name32, 4);
    std::memcpy(block + 16, &number32, 4);
    // Called directly and not through PasswordLibraryCall, because the identifier comes back at
    // +8, which that function does not hand out.
    const int16_t code = gLibrary.entry(block);
    if (code != 0)
        return code;
    const int16_t identifier = Load16(block, 8);
    // A library with another identifier is not the one this structure was bound to, so it counts
    // as missing.
    if (bound && identifier != binding)
        return kPasswordLibraryMissingCode;
    gLibrary.active = true;
    // The first successful initialisation binds the structure: later openings read this identifier
    // back and compare it.
    if (!bound) {
        CallWithStructureResFile([&] { WriteResourceData(kPasswordBindingType, 0, &identifier, 2, true); });
    }
    return 0;
}

void ReleasePasswordLibrary()
{
    if (!gLibrary.loaded) {
        if (gLibrary.module)
            Unload();
        return;
    }
    // The release call needs the entry and the buffers, so it has to come before Unload.
    PasswordLibraryCall(kPassRelease, 0, 0);
    Unload();
}

bool PasswordLibraryLoaded() { return gLibrary.loaded; }
bool PasswordLibraryActive() { return gLibrary.loaded && gLibrary.active; }

// Without a loaded library the answer is -1 and the three outputs keep what the caller put in
// them. Otherwise result is filled whatever the code, while name and number are filled from the
// buffers only for code 0 and are emptied for any other.
int16_t PasswordLibraryCall(int16_t selector, int16_t argument, int16_t second, int16_t* result, std::string* name,
                            int16_t* number)
{
    if (!gLibrary.loaded || !gLibrary.entry)
        return -1;
    uint8_t block[kPassMainBlockSize] = {};
    Store16(block, 0, selector);
    Store16(block, 2, argument);
    Store16(block, 4, second);
    // The buffers are shared by all calls, so an earlier reply must be cleared or it could be
    // taken for this one's.
    std::memset(gLibrary.nameBuffer, 0, 256);
    std::memset(gLibrary.numberBuffer, 0, 2);
    const uint32_t name32 = uint32_t(uintptr_t(gLibrary.nameBuffer));
    const uint32_t number32 = uint32_t(uintptr_t(gLibrary.numberBuffer));
    std::memcpy(block + 12, &name32, 4);
    std::memcpy(block + 16, &number32, 4);
    const int16_t code = gLibrary.entry(block);
    if (result)
        *result = Load16(block, 2);
    if (name) {
        // The length byte is at most 255, so the text stays inside the 256-byte buffer.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(gLibrary.nameBuffer);
        *name = code == 0 ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
    }
    if (number)
        *number = code == 0 ? Load16(reinterpret_cast<const uint8_t*>(gLibrary.numberBuffer), 0) : int16_t(0);
    return code;
}

int16_t LoginThroughLibrary()
{
    // Stays -1 when no call could be made, and -1 from the library likewise means no user.
    int16_t user = -1;
    const int16_t code = PasswordLibraryCall(kPassLogin, 0, 0, &user);
    VSecurityManager* m = TheSecurityManager();
    if (code == 0 && user != -1 && m) {
        // The library checked the user itself: no password here.
        if (VSecurityToken* token = m->GetToken(user, nullptr)) {
            m->SetCurrentToken(token, true);
            token->Release();
        }
    }
    return code;
}

void HandOverCredentials(const std::string& name, const std::string& password)
{
    // The old texts are wiped before the assignment, which may move a string to new storage and
    // leave the old bytes behind.
    WipeSecret(gHandedName);
    WipeSecret(gHandedPassword);
    gHandedName = name;
    gHandedPassword = password;
    gHanded = true;
}

bool HasHandedOverCredentials() { return gHanded; }

void SetLoginShiftKeyProbe(bool (*probe)()) { gShiftProbe = probe ? probe : RealShiftKey; }

// Asks until a name and password give a token or the user cancels; a wrong entry beeps and shows
// the form again. The caller must release the token.
VSecurityToken* PasswordListDialog(const std::string& name, bool nameEditable, bool showList)
{
    VSecurityManager* m = TheSecurityManager();
    if (!m)
        return nullptr;
    bool listOn = true, canChange = false;
    ReadLoginFlags(listOn, canChange);
    bool sorted = false;
    {
        // The sort flag is byte 70, so 71 bytes are the least that reaches it.
        uint8_t prefs[71] = {};
        if (ReadResourceData(kPrefsType, 0, prefs, 71, true) == noErr)
            sorted = prefs[70] != 0;
    }
    const std::vector<std::pair<std::string, int16_t>> list = showList ? FillLoginList(sorted) : decltype(list) {};
    const std::string form = showList ? "PassBootList" : "PassBootNoList";
    m->loginDialogOpen = true;
    VSecurityToken* token = nullptr;
    for (;;) {
        // Built anew for each attempt, so the password field starts empty after a wrong one.
        DialogVariables vars;
        vars["password"] = "";
        vars["bChange.enabled"] = canChange ? "1" : "0";
        if (showList) {
            std::vector<std::string> names;
            for (const auto& entry : list)
                names.push_back(entry.first);
            vars["listpass"] = JoinDialogArray(names);
        } else {
            vars["username"] = name;
            vars["username.enabled"] = nameEditable ? "1" : "0";
            if (!name.empty())
                vars["password.focus"] = "1";
        }
        const FormDialogAnswer answer = RunFormDialog(form, vars);
        std::string typed = vars["password"];
        WipeSecret(vars["password"]);
        // The button bSave goes on to the password check even when the form does not count as
        // accepted.
        if (!answer.accepted && answer.button != "bSave") {
            WipeSecret(typed);
            break;
        }
        std::string user;
        if (showList) {
            // The list answers with a row number from 1: 3 picks list[2]. Text that is no number
            // gives 0, which leaves the user empty and ends in the beep.
            const long chosen = std::strtol(vars["listpass"].c_str(), nullptr, 10);
            if (chosen >= 1 && size_t(chosen) <= list.size())
                user = list[size_t(chosen - 1)].first;
        } else {
            // A name that may not be edited is taken from the parameter, whatever the form sends
            // back.
            user = nameEditable ? vars["username"] : name;
        }
        Str255 pname;
        ToPString(user, pname);
        // The field as typed, possibly empty, is always checked.
        token = user.empty() ? nullptr : m->GetTokenByName(pname, &typed);
        WipeSecret(typed);
        if (token)
            break;
        TbBeep(1);
    }
    m->loginDialogOpen = false;
    return token;
}

// Tries the sources in a fixed order: an active library, then handed-over credentials, then the
// default user, and last the dialog.
int32_t Login(bool useDefaultUser)
{
    VSecurityManager* m = TheSecurityManager();
    if (!m)
        return kLoginTokenFailed;
    if (PasswordLibraryActive())
        return LoginThroughLibrary();
    bool showList = true, canChange = false;
    ReadLoginFlags(showList, canChange);

    VSecurityToken* token = nullptr;
    bool dialog = true;
    std::string dialogName;
    bool editable = true;
    if (gHanded) {
        Str255 pname;
        ToPString(gHandedName, pname);
        token = m->GetTokenByName(pname, &gHandedPassword);
        // The refused name is copied for the dialog before the wipe below. The form then has no
        // list, but the name can still be corrected.
        if (!token) {
            dialogName = gHandedName;
            showList = false;
        }
        // Wiped whether or not they were accepted, so a hand-over serves a single attempt.
        WipeSecret(gHandedName);
        WipeSecret(gHandedPassword);
        gHanded = false;
        dialog = token == nullptr;
    } else if (!gShiftProbe() && useDefaultUser) {
        const int16_t user = int16_t(ReadResourceLong(kDefaultUserType, -1, 0));
        if (user != 0) {
            if (!m->Provider() || !m->Provider()->Exists(user))
                return 0;
            // The default user is first tried with an empty password. If that gives no token, the
            // dialog asks for the password with this user's name fixed.
            const std::string empty;
            token = m->GetToken(user, &empty);
            if (!token) {
                dialogName = UserName(user);
                editable = false;
                showList = false;
            }
            dialog = token == nullptr;
        }
    }
    if (dialog) {
        token = PasswordListDialog(dialogName, editable, showList);
        if (!token)
            return kLoginCancelled;
    }
    // The result is kept so that the reference can be released on both paths.
    const bool installed = m->SetCurrentToken(token, true);
    token->Release();
    if (!installed)
        return kLoginTokenFailed;
    ++m->logins;
    return 0;
}
