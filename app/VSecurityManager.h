// Users, groups and security tokens. A database may have a password system: named
// users, grouped into groups that decide who may open the design environment, change
// the structure, enter the user environment and whatever the database's own code
// checks. The security provider answers for the users, a token carries one user's
// rights for a process, and the one security manager owns the provider and a cache
// of tokens.
//
// Numbering: users of the first set are 1, 2, 3 ... (1 the Designer, 2 the
// Administrator), of the second set -11, -12 ... (position n is -n - 10); 0 means no
// particular user and counts as the Designer; -1 is no user at all (a process without
// a token in a database with passwords). Groups are 1, 2 ... and -1, -2 ...; 0 is
// everybody. Inside member lists a group is written 15000 + n or -15000 - n.
//
// Stored form: 'PA7Q' 0 (first set) and 'PA7Q' 1 (second set), each obfuscated as a
// whole with the program's own key:
//   u16 marker 0xA0A0 (absent in older structures), u16 user count, u16 group count,
//   user records of 112 bytes (96 in older structures, widened on reading),
//   groups: u16 member count m, then a record of 36 + 2m bytes.
// User record: +0 i32 -4444 when deleted; +4 name (Pascal, 32 bytes); +36 the password
// marker (Pascal, 16 bytes): length 0 for no password, else random bytes that say
// only that there is one; +52 a second short text; +100 i16 logins; +102..106 i16
// day, month, year of the last login; +108 i32 the user's attribute.
// Group record: +0 name (Pascal, 32 bytes), +32 i16 member count, +34 i16, +36 members.
// The passwords themselves live only as salted slow hashes in 'PH7Q' 0 and 1
// (app/PasswordHash.h), saved together with 'PA7Q'.
#pragma once

#include "app/PasswordHash.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr ResType kUsersType = 0x50413751; // 'PA7Q'
inline constexpr uint16_t kUsersMarker = 0xA0A0;
inline constexpr int32_t kUserRecordSize = 112;
inline constexpr int32_t kOldUserRecordSize = 96;
inline constexpr int32_t kDeletedUserMark = -4444;
inline constexpr int16_t kGroupReferenceBase = 15000;
inline constexpr int32_t kMaxPasswordLength = 15;
inline constexpr int16_t kNoUser = -1;
inline constexpr int16_t kDesignerUser = 1;
inline constexpr int16_t kAdministratorUser = 2;
inline constexpr OSErr kNoPrivilegeErr = -9991;
inline constexpr OSErr kNoSuchUserErr = -9979;

// One set of users and groups as the provider holds it: one handle per record.
struct UserSet {
    std::vector<Handle> users;            // 112 bytes each, host order
    std::vector<Handle> groups;           // 36 + 2m bytes each, host order
    std::vector<PasswordHash> hashes;     // one per user
    void Clear();
};

// The stored form of a set and its reading (obfuscation and byte order included).
// `native` false: the resource data is in the other byte order. Reading answers 0 or
// an error (-108 out of memory, -193 counts past the data); on error `out` is empty.
// Structures of format level 14 or less leave data over 32,767 bytes unobfuscated.
std::vector<uint8_t> EncodeUserSet(const UserSet& set, bool native, uint8_t formatLevel = 15);
OSErr DecodeUserSet(const uint8_t* data, size_t length, bool native, uint8_t formatLevel, UserSet& out);
// The obfuscation of the whole resource (its own inverse).
void ObfuscateUsers(uint8_t* data, size_t length);
// A set of an older structure, whose records hold the password itself at +36 (read as
// DecodeUserSet reads), in the program's form: each password becomes a salted hash
// and the record keeps only a marker. The clear texts are wiped. -193 when the set is
// damaged (its counts, or a password longer than 15 characters), -108 out of memory or
// when the hashing failed; nothing is answered then.
OSErr ConvertClearPasswordUsers(const uint8_t* data, size_t length, bool native, uint8_t formatLevel,
                                std::vector<uint8_t>& users, std::vector<uint8_t>& hashes);

class VSecurityToken;
class VSecurityToken_7QInfo;

class VSecurityProvider : public VObject, public IRefCountable {
public:
    VSecurityProvider() = default;
    ~VSecurityProvider() override = default;

    virtual bool HasNoPasswords() = 0;
    // A new token for `user`; with a password the password is checked (null: no
    // check, for internal callers only). Null when refused.
    virtual VSecurityToken* CreateToken(int16_t user, const std::string* password) = 0;
    virtual bool FindUser(ConstStringPtr name, int16_t& number) = 0;
    virtual bool UsesOwnGroups() = 0;
    virtual OSErr DeleteUser(int16_t number) = 0;
    virtual bool Exists(int16_t number) = 0;
    virtual void RecordLogin(VSecurityToken*) { }
    virtual void AfterLogout() { }
};

// The structure's own users and groups.
class VSecurityProvider_7Q : public VSecurityProvider {
public:
    // `empty`: a new structure (no users); otherwise both sets are loaded.
    explicit VSecurityProvider_7Q(bool empty);
    ~VSecurityProvider_7Q() override;

    bool HasNoPasswords() override;
    VSecurityToken* CreateToken(int16_t user, const std::string* password) override;
    bool FindUser(ConstStringPtr name, int16_t& number) override;
    bool UsesOwnGroups() override { return true; }
    OSErr DeleteUser(int16_t number) override;
    bool Exists(int16_t number) override;
    void RecordLogin(VSecurityToken* token) override;

    // Reads 'PA7Q' and 'PH7Q' 0 and 1 of the open structure, replacing the sets; on
    // error the old sets stay.
    OSErr Load();
    // Writes both sets and their hashes, and the structure file; kNoPrivilegeErr
    // (nothing written) unless the caller may change users (CallerMayChangeUsers).
    OSErr Save();
    // The exchange form of users and groups ('7QUG' files and the language's blobs):
    // the second set's record as the structure stores it (its byte order, scrambled).
    std::vector<uint8_t> ExportExchangeSet();
    // The second set replaced by an exchange record and saved; nothing changes when it
    // does not read whole. The exchange carries no password: a user of the same name
    // keeps the password it has here; any other whose record holds a password's marker
    // has no usable password until one is given again (their names in
    // `withoutPassword`).
    OSErr ImportExchangeSet(const uint8_t* data, size_t length, std::vector<std::string>* withoutPassword = nullptr);
    // The current token's user is the Designer or the Administrator (true without a
    // token: the program's own steps).
    static bool CallerMayChangeUsers();
    // Save after the caller changed only what is its own (its password, through
    // StorePassword, which checks that): any logged-in user may.
    OSErr SaveOwnRecord();

    UserSet& First() { return fSets[0]; }
    UserSet& Second() { return fSets[1]; }
    // The set and position of a user number (false outside both sets).
    bool Locate(int16_t user, int& set, size_t& index) const;
    Handle UserRecord(int16_t user) const;
    const PasswordHash* HashOf(int16_t user) const;
    bool IsDeleted(int16_t user) const;
    // A new hash for the user; false when the user is missing, the hashing failed, or
    // the caller may not change users and the user is not the caller.
    bool StorePassword(int16_t user, const std::string& password);
    // Adds a user to a set (0 or 1) with a password; its number (0 on failure, also
    // when the caller may not change users).
    int16_t AddUser(int set, const std::string& name, const std::string& password);
    // Adds a group with members (user numbers or group references); its number (0 when
    // refused).
    int16_t AddGroup(int set, const std::string& name, const std::vector<int16_t>& members);

private:
    friend class VSecurityToken_7Q;
    // Save without the caller's check: a user's own new password.
    OSErr WriteSets();
    UserSet fSets[2];
};

// Users of the outside password library.
class VSecurityProvider_External : public VSecurityProvider {
public:
    bool HasNoPasswords() override { return false; }
    VSecurityToken* CreateToken(int16_t user, const std::string* password) override;
    bool FindUser(ConstStringPtr, int16_t&) override { return false; }
    bool UsesOwnGroups() override;
    OSErr DeleteUser(int16_t) override { return kNoPrivilegeErr; }
    bool Exists(int16_t) override { return true; }
};

// Which groups a user belongs to, for one change stamp.
class VSecurityToken_7QInfo : public VObject {
public:
    int16_t user = 0;
    uint32_t stamp = 0;
    bool allGroups = false;
    std::vector<bool> first;   // bit n - 1 for group n
    std::vector<bool> second;  // bit n - 1 for group -n
};

class VSecurityToken : public VObject, public IRefCountable {
public:
    explicit VSecurityToken(int16_t user) : fUser(user) { }
    ~VSecurityToken() override;

    int16_t User() const { return fUser; }
    virtual bool IsDesigner() = 0;
    virtual bool IsDesignerOrAdministrator() = 0;
    virtual int32_t UserAttribute() = 0;
    // Null: no password given (internal callers).
    virtual bool CheckPassword(const std::string* password) = 0;
    virtual bool SetPassword(const std::string& password) = 0;
    // Membership through the structure's groups, refreshed when they changed.
    virtual bool IsInGroup(int16_t group);

protected:
    int16_t fUser;
    VSecurityToken_7QInfo* fInfo = nullptr;
};

class VSecurityToken_7Q : public VSecurityToken {
public:
    // `provider` may be null for the engine's internal Designer token.
    VSecurityToken_7Q(int16_t user, VSecurityProvider_7Q* provider);
    ~VSecurityToken_7Q() override;

    bool IsDesigner() override { return fUser == 0 || fUser == 1; }
    bool IsDesignerOrAdministrator() override { return fUser >= 0 && fUser <= 2; }
    int32_t UserAttribute() override;
    bool CheckPassword(const std::string* password) override;
    // More than 15 characters: false and nothing stored.
    bool SetPassword(const std::string& password) override;
    VSecurityProvider_7Q* Provider() const { return fProvider; }

private:
    VSecurityProvider_7Q* fProvider;
};

class VSecurityToken_External : public VSecurityToken {
public:
    explicit VSecurityToken_External(int16_t user) : VSecurityToken(user) { }
    bool IsDesigner() override;
    bool IsDesignerOrAdministrator() override;
    int32_t UserAttribute() override { return 0; }
    bool CheckPassword(const std::string*) override { return true; }
    bool SetPassword(const std::string&) override { return false; }
};

class VSecurityManager : public VObject {
public:
    VSecurityManager() = default;
    ~VSecurityManager() override;

    // Loads the password library and makes the provider; the library's code.
    int16_t CreateProvider(bool empty);
    VSecurityProvider* Provider() const { return fProvider; }
    VSecurityProvider_7Q* OwnProvider() const;
    // A new reference to a token of that user whose password checks, or null.
    VSecurityToken* GetToken(int16_t user, const std::string* password);
    VSecurityToken* GetTokenByName(ConstStringPtr name, const std::string* password);
    // The web default user ('wgen'), without a password.
    VSecurityToken* GetWebToken();
    bool SetCurrentToken(VSecurityToken* token, bool forAll);
    void Logout();
    OSErr DeleteUser(int16_t number);
    // Every cached token, the provider and the password library go.
    void Shutdown();
    int16_t CurrentUserNumber();
    bool IsDesignerOrAdministrator();
    bool IsDesigner();
    int32_t CurrentUserAttribute();
    bool FindUser(ConstStringPtr name, int16_t& number);
    // A provider with passwords is in charge.
    bool HasPasswordSystem();

    bool loginDialogOpen = false;
    int32_t logins = 0;

private:
    VSecurityProvider* fProvider = nullptr;
    std::vector<VSecurityToken*> fCache; // each holds a reference
};

// The program's one manager (null before CreateSecurityManager).
VSecurityManager* TheSecurityManager();
void CreateSecurityManager();
void DeleteSecurityManager();

// The users-and-groups change stamp.
uint32_t UsersChangeStamp();
void AdvanceUsersChangeStamp();

// The token of a process record, and the current process's (not retained).
VSecurityToken* ProcessToken(int16_t process);
VSecurityToken* CurrentToken();
// Gives a process record a token (retained; the old one released).
void SetProcessToken(int16_t process, VSecurityToken* token);
// The engine's own processes act as the Designer.
VSecurityToken* NewInternalDesignerToken();
// Gives the current process the internal Designer token, or gives back the token it
// had before (calls nest).
void SetInternalDesignerToken(bool on);

bool UserInGroup(int16_t group, VSecurityToken* token);
bool ProcessUserInGroup(int16_t group, int16_t process);
bool HasDesignAccess();
bool HasUserEnvironmentAccess();
Handle UserRecordByNumber(int16_t n);
// The name of a user (Pascal, at most 31 characters); empty when there is no such user.
void UserRecordName(int16_t user, StringPtr name);
Handle GroupRecordByReference(int16_t reference);
bool IsDeletedUser(int16_t n);
bool PasswordEquals(int16_t n, const std::string& text);
bool NameIsUnique(ConstStringPtr name, int16_t ownNumber);
// The group popup: everybody, the first set's groups, then the second's.
std::vector<std::string> FillGroupPopup();
int16_t UserOrGroupAtPosition(int16_t position);
int16_t UserOrGroupPosition(int16_t group);
// The login list: (name, user number) of every live user, sorted by name when asked.
std::vector<std::pair<std::string, int16_t>> FillLoginList(bool sorted);
// Reloads both sets; on failure message 7 of the engine's list is shown with the code
// and the old sets stay.
OSErr LoadUsersAndGroups();
// The alert of a refused access (indexed strings 56, items 5 and 6; the second form 5
// and 7); the last error becomes -9991.
void ShowAccessRefused(bool secondForm = false);

// Process launch's hooks: the new process's token, and its release.
void InstallSecurityTokens();
