// Users, groups, tokens and the security manager.
#include "app/VSecurityManager.h"

#include "app/PasswordLibrary.h"
#include "app/ProcessLaunch.h"
#include "framework/services/StorageServices.h"
#include "framework/text/IndexedStrings.h"
#include "framework/text/TextCompare.h"
#include "app/services/DatabaseServices.h"
#include "host/Files.h"
#include "host/Settings.h"
#include "framework/memory/LastError.h"
#include "storage/PseudoResources.h"
#include "support/dialogs/AlertDialogs.h"
#include "storage/ResourceByteOrder.h"
#include "support/resources/ResourceData.h"
#include "support/resources/StructureFile.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>
#include <string>

namespace {

// The obfuscation key of 'PA7Q'. It hides nothing secret (the passwords are not in
// 'PA7Q'), but every copy that shares structures must use the same one: a setting of
// the user's, with the program's own default.
constexpr const char* kDefaultUsersKey = "7Q-users-v6!";
constexpr const char* kSecuritySettingsKey = "SOFTWARE\\7Q\\Security";
constexpr ResType kPrefsType = 0x50523751; // 'PR7Q'
constexpr ResType kDefaultWebUserType = 0x7767656E; // 'wgen'
constexpr ResType kUserModeGroupType = 0x756D6F64;  // 'umod'
constexpr int32_t kPasswordMarkerLength = 8;

std::string UsersObfuscationKey()
{
    SettingsStore store(SettingsStore::UserFilePath());
    std::string key;
    if (store.GetString(kSecuritySettingsKey, "UsersKey", key) != SettingsStatus::Ok || key.empty())
        key = kDefaultUsersKey;
    return key.substr(0, 255);
}

VSecurityManager* gManager = nullptr;
uint32_t gStamp = 1;

Handle NewRecord(const void* bytes, int32_t size)
{
    Handle h = TbHandleNewZeroed(size);
    if (h && bytes)
        std::memcpy(*h, bytes, size_t(size));
    return h;
}

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }
int32_t Get32(Handle h, int at) { int32_t v; std::memcpy(&v, Bytes(h) + at, 4); return v; }
int16_t Get16(Handle h, int at) { int16_t v; std::memcpy(&v, Bytes(h) + at, 2); return v; }
void Put32(Handle h, int at, int32_t v) { std::memcpy(Bytes(h) + at, &v, 4); }
void Put16(Handle h, int at, int16_t v) { std::memcpy(Bytes(h) + at, &v, 2); }

void PutPString(uint8_t* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    const size_t n = std::min(text.size(), size - 1);
    field[0] = uint8_t(n);
    std::memcpy(field + 1, text.data(), n);
}

bool StructureOpen() { return gStorageServices.StructureResFile() != -1; }

bool StructureNative()
{
    const int16_t ref = gStorageServices.StructureResFile();
    return ref == -1 || PseudoIsResFileNative(ref);
}

uint8_t FormatLevel()
{
    uint8_t prefs[6] = {};
    if (ReadResourceData(kPrefsType, 0, prefs, 6, true) != noErr)
        return 15;
    return prefs[5];
}

// A fresh password marker: length 0 for none, else random bytes.
void SetPasswordMarker(Handle record, bool hasPassword)
{
    uint8_t* field = Bytes(record) + 36;
    std::memset(field, 0, 16);
    if (!hasPassword)
        return;
    field[0] = kPasswordMarkerLength;
    RandomBytes(field + 1, kPasswordMarkerLength);
}

taskuser* RecordOf(int16_t process) { return LiveTaskUser(process); }

void ShowText(const std::string& text)
{
    Str255 out;
    out[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(out + 1, text.data(), out[0]);
    AlertDialog(out);
}

std::string Item(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void ReportUsersReadError(OSErr code)
{
    ShowText(Item(91, 7) + " (" + std::to_string(code) + ")");
}

} // namespace

// --- Stored form ------------------------------------------------------------------------

void UserSet::Clear()
{
    for (Handle h : users)
        TbHandleDispose(h);
    for (Handle h : groups)
        TbHandleDispose(h);
    users.clear();
    groups.clear();
    hashes.clear();
}

void ObfuscateUsers(uint8_t* data, size_t length)
{
    const std::string key = UsersObfuscationKey();
    for (size_t i = 0; i < length; ++i)
        data[i] ^= uint8_t(key[i % key.size()]);
}

std::vector<uint8_t> EncodeUserSet(const UserSet& set, bool native, uint8_t formatLevel)
{
    std::vector<uint8_t> out;
    auto put16 = [&out](int16_t v) {
        uint8_t b[2];
        std::memcpy(b, &v, 2);
        out.insert(out.end(), b, b + 2);
    };
    put16(int16_t(kUsersMarker));
    put16(int16_t(set.users.size()));
    put16(int16_t(set.groups.size()));
    for (Handle h : set.users) {
        const size_t at = out.size();
        out.insert(out.end(), Bytes(h), Bytes(h) + kUserRecordSize);
        // The bytes after the second text, up to offset 67, carry nothing.
        const uint8_t length = std::min<uint8_t>(out[at + 52], 14);
        RandomBytes(out.data() + at + 53 + length, size_t(15 - length));
    }
    for (Handle h : set.groups) {
        put16(Get16(h, 32));
        out.insert(out.end(), Bytes(h), Bytes(h) + TbHandleGetSize(h));
    }
    if (!native)
        ConvertUsersResource(true, int32_t(out.size()), out.data(), false);
    // The mirror of the reading rule.
    if (formatLevel > 14 || out.size() <= 32767)
        ObfuscateUsers(out.data(), out.size());
    return out;
}

OSErr DecodeUserSet(const uint8_t* data, size_t length, bool native, uint8_t formatLevel, UserSet& out)
{
    out.Clear();
    std::vector<uint8_t> copy(data, data + length);
    if (formatLevel > 14 || length <= 32767)
        ObfuscateUsers(copy.data(), copy.size());
    if (!native) {
        if (OSErr e = ConvertUsersResource(false, int32_t(copy.size()), copy.data(), false); e != noErr)
            return e;
    }
    auto get16 = [&copy](size_t at) {
        int16_t v;
        std::memcpy(&v, copy.data() + at, 2);
        return v;
    };
    if (copy.size() < 4)
        return copy.empty() ? OSErr(noErr) : OSErr(kSwapDataTooShort);
    size_t at;
    int32_t users, groups, recordSize;
    if (uint16_t(get16(0)) == kUsersMarker) {
        if (copy.size() < 6)
            return kSwapDataTooShort;
        users = get16(2);
        groups = get16(4);
        at = 6;
        recordSize = kUserRecordSize;
    } else {
        users = get16(0);
        groups = get16(2);
        at = 4;
        recordSize = kOldUserRecordSize;
    }
    if (users < 0 || groups < 0)
        return kSwapDataTooShort;
    for (int32_t i = 0; i < users; ++i, at += size_t(recordSize)) {
        if (at + size_t(recordSize) > copy.size()) {
            out.Clear();
            return kSwapDataTooShort;
        }
        Handle h = TbHandleNewZeroed(kUserRecordSize);
        if (!h) {
            out.Clear();
            return -108;
        }
        if (recordSize == kUserRecordSize) {
            std::memcpy(*h, copy.data() + at, kUserRecordSize);
        } else {
            // The older record lacks the sixteen bytes at 84.
            std::memcpy(*h, copy.data() + at, 84);
            std::memcpy(Bytes(h) + 100, copy.data() + at + 84, 12);
        }
        out.users.push_back(h);
    }
    for (int32_t i = 0; i < groups; ++i) {
        if (at + 2 > copy.size()) {
            out.Clear();
            return kSwapDataTooShort;
        }
        const int32_t members = get16(at);
        const size_t size = 36 + 2 * size_t(std::max(members, 0));
        if (members < 0 || at + 2 + size > copy.size()) {
            out.Clear();
            return kSwapDataTooShort;
        }
        Handle h = NewRecord(copy.data() + at + 2, int32_t(size));
        if (!h) {
            out.Clear();
            return -108;
        }
        Put16(h, 32, int16_t(members));
        out.groups.push_back(h);
        at += 2 + size;
    }
    out.hashes.assign(out.users.size(), PasswordHash {});
    return noErr;
}

OSErr ConvertClearPasswordUsers(const uint8_t* data, size_t length, bool native, uint8_t formatLevel,
                                std::vector<uint8_t>& users, std::vector<uint8_t>& hashes)
{
    users.clear();
    hashes.clear();
    UserSet set;
    if (OSErr e = DecodeUserSet(data, length, native, formatLevel, set); e != noErr)
        return e;
    OSErr result = noErr;
    for (size_t i = 0; i < set.users.size() && result == noErr; ++i) {
        uint8_t* field = Bytes(set.users[i]) + 36;
        if (field[0] > kMaxPasswordLength) {
            result = kSwapDataTooShort;
            break;
        }
        std::string password(reinterpret_cast<const char*>(field + 1), field[0]);
        if (!HashPassword(password, set.hashes[i]))
            result = -108;
        WipeSecret(password);
        SetPasswordMarker(set.users[i], set.hashes[i].HasPassword());
    }
    if (result == noErr) {
        users = EncodeUserSet(set, native, formatLevel);
        hashes = EncodePasswordHashes(set.hashes);
    }
    for (Handle h : set.users)
        WipeSecret(*h, size_t(TbHandleGetSize(h)));
    set.Clear();
    return result;
}

// --- Providers --------------------------------------------------------------------------

VSecurityProvider_7Q::VSecurityProvider_7Q(bool empty)
{
    if (!empty && StructureOpen())
        if (OSErr e = Load(); e != noErr)
            ReportUsersReadError(e);
}

VSecurityProvider_7Q::~VSecurityProvider_7Q()
{
    fSets[0].Clear();
    fSets[1].Clear();
}

OSErr VSecurityProvider_7Q::Load()
{
    UserSet read[2];
    const bool native = StructureNative();
    const uint8_t level = FormatLevel();
    for (int s = 0; s < 2; ++s) {
        Handle copy = nullptr;
        OSErr e = GetResourceCopy(kUsersType, int16_t(s), &copy, true);
        if (e == noErr && copy) {
            TbHandleLock(copy);
            e = DecodeUserSet(Bytes(copy), size_t(TbHandleGetSize(copy)), native, level, read[s]);
            TbHandleDispose(copy);
        } else if (e == kResourceDataMissing) {
            e = noErr;
        }
        if (e != noErr) {
            read[0].Clear();
            read[1].Clear();
            return e;
        }
        Handle hashes = nullptr;
        if (GetResourceCopy(kPasswordHashType, int16_t(s), &hashes, true) == noErr && hashes) {
            std::vector<PasswordHash> stored;
            TbHandleLock(hashes);
            if (DecodePasswordHashes(Bytes(hashes), size_t(TbHandleGetSize(hashes)), stored))
                for (size_t i = 0; i < stored.size() && i < read[s].hashes.size(); ++i)
                    read[s].hashes[i] = stored[i];
            TbHandleDispose(hashes);
        }
        // A marker without a readable hash fails closed: no password matches it.
        for (size_t i = 0; i < read[s].users.size(); ++i)
            if (Bytes(read[s].users[i])[36] != 0 && !read[s].hashes[i].HasPassword())
                read[s].hashes[i].kind = kUnusablePassword;
    }
    for (int s = 0; s < 2; ++s) {
        fSets[s].Clear();
        fSets[s] = read[s];
    }
    AdvanceUsersChangeStamp();
    return noErr;
}

bool VSecurityProvider_7Q::CallerMayChangeUsers()
{
    // Without a token it is the program's own step (a new structure's users, the
    // login), not a user's.
    VSecurityToken* t = CurrentToken();
    return !t || t->IsDesignerOrAdministrator();
}

OSErr VSecurityProvider_7Q::SaveOwnRecord() { return WriteSets(); }

OSErr VSecurityProvider_7Q::Save()
{
    if (!CallerMayChangeUsers())
        return kNoPrivilegeErr;
    return WriteSets();
}

OSErr VSecurityProvider_7Q::WriteSets()
{
    if (!StructureOpen())
        return kResourceDataNoStore;
    const bool native = StructureNative();
    const uint8_t level = FormatLevel();
    OSErr result = noErr;
    CallWithStructureResFile([&] {
        for (int s = 0; s < 2 && result == noErr; ++s) {
            std::vector<uint8_t> users = EncodeUserSet(fSets[s], native, level);
            std::vector<uint8_t> hashes = EncodePasswordHashes(fSets[s].hashes);
            result = WriteResourceData(kUsersType, int16_t(s), users.data(), int32_t(users.size()), true);
            if (result == noErr)
                result = WriteResourceData(kPasswordHashType, int16_t(s), hashes.data(), int32_t(hashes.size()), true);
        }
    });
    // Once a user has a password, the database's files are its owner's alone.
    if (result == noErr) {
        bool passwords = false;
        for (const UserSet& set : fSets)
            for (const PasswordHash& hash : set.hashes)
                passwords = passwords || hash.HasPassword();
        if (passwords)
            for (const std::string& file : gDatabaseServices.OpenDatabaseFiles())
                HostRestrictFileMode(file, kSecretDatabaseFileMode);
    }
    AdvanceUsersChangeStamp();
    return result;
}

std::vector<uint8_t> VSecurityProvider_7Q::ExportExchangeSet()
{
    return EncodeUserSet(fSets[1], StructureNative(), FormatLevel());
}

OSErr VSecurityProvider_7Q::ImportExchangeSet(const uint8_t* data, size_t length, std::vector<std::string>* withoutPassword)
{
    UserSet read;
    if (const OSErr e = DecodeUserSet(data, length, StructureNative(), FormatLevel(), read); e != noErr)
        return e;
    read.hashes.resize(read.users.size());
    // The exchange carries no hash: a user the structure has already, by name, keeps
    // the password it has here; a new one with a password's marker has none usable.
    auto nameOf = [](Handle h) { return std::string(reinterpret_cast<const char*>(Bytes(h)) + 5, std::min<size_t>(Bytes(h)[4], 32)); };
    if (withoutPassword)
        withoutPassword->clear();
    for (size_t i = 0; i < read.users.size(); ++i) {
        const std::string name = nameOf(read.users[i]);
        bool kept = false;
        for (size_t k = 0; k < fSets[1].users.size() && !kept; ++k)
            if (k < fSets[1].hashes.size() && nameOf(fSets[1].users[k]) == name) {
                read.hashes[i] = fSets[1].hashes[k];
                Bytes(read.users[i])[36] = Bytes(fSets[1].users[k])[36];
                kept = true;
            }
        if (!kept && Bytes(read.users[i])[36] != 0) {
            read.hashes[i].kind = kUnusablePassword;
            if (withoutPassword)
                withoutPassword->push_back(name);
        }
    }
    UserSet old = fSets[1];
    fSets[1] = read;
    AdvanceUsersChangeStamp();
    if (const OSErr e = Save(); e != noErr) {
        fSets[1] = old;
        read.Clear();
        return e;
    }
    old.Clear();
    return noErr;
}

bool VSecurityProvider_7Q::Locate(int16_t user, int& set, size_t& index) const
{
    if (user >= 1 && size_t(user) <= fSets[0].users.size()) {
        set = 0;
        index = size_t(user - 1);
        return true;
    }
    if (user <= -11 && size_t(-user - 10) <= fSets[1].users.size()) {
        set = 1;
        index = size_t(-user - 11);
        return true;
    }
    return false;
}

Handle VSecurityProvider_7Q::UserRecord(int16_t user) const
{
    int set;
    size_t index;
    return Locate(user, set, index) ? fSets[set].users[index] : nullptr;
}

const PasswordHash* VSecurityProvider_7Q::HashOf(int16_t user) const
{
    int set;
    size_t index;
    return Locate(user, set, index) ? &fSets[set].hashes[index] : nullptr;
}

bool VSecurityProvider_7Q::IsDeleted(int16_t user) const
{
    Handle h = UserRecord(user);
    return !h || Get32(h, 0) == kDeletedUserMark;
}

bool VSecurityProvider_7Q::StorePassword(int16_t user, const std::string& password)
{
    int set;
    size_t index;
    if (!Locate(user, set, index))
        return false;
    if (!CallerMayChangeUsers()) {
        VSecurityToken* t = CurrentToken();
        if (!t || t->User() != user)
            return false;
    }
    PasswordHash hash;
    if (!HashPassword(password, hash))
        return false;
    fSets[set].hashes[index] = hash;
    SetPasswordMarker(fSets[set].users[index], hash.HasPassword());
    return true;
}

int16_t VSecurityProvider_7Q::AddUser(int set, const std::string& name, const std::string& password)
{
    if (set < 0 || set > 1 || password.size() > size_t(kMaxPasswordLength) || !CallerMayChangeUsers())
        return 0;
    Handle h = TbHandleNewZeroed(kUserRecordSize);
    if (!h)
        return 0;
    PutPString(Bytes(h) + 4, 32, name);
    fSets[set].users.push_back(h);
    fSets[set].hashes.emplace_back();
    const int16_t n = set == 0 ? int16_t(fSets[0].users.size()) : int16_t(-int16_t(fSets[1].users.size()) - 10);
    if (!StorePassword(n, password)) {
        TbHandleDispose(h);
        fSets[set].users.pop_back();
        fSets[set].hashes.pop_back();
        return 0;
    }
    AdvanceUsersChangeStamp();
    return n;
}

int16_t VSecurityProvider_7Q::AddGroup(int set, const std::string& name, const std::vector<int16_t>& members)
{
    if (set < 0 || set > 1 || !CallerMayChangeUsers())
        return 0;
    Handle h = TbHandleNewZeroed(int32_t(36 + 2 * members.size()));
    if (!h)
        return 0;
    PutPString(Bytes(h), 32, name);
    Put16(h, 32, int16_t(members.size()));
    for (size_t i = 0; i < members.size(); ++i)
        Put16(h, int(36 + 2 * i), members[i]);
    fSets[set].groups.push_back(h);
    AdvanceUsersChangeStamp();
    const int16_t n = int16_t(fSets[set].groups.size());
    return set == 0 ? n : int16_t(-n);
}

bool VSecurityProvider_7Q::HasNoPasswords()
{
    if (fSets[0].users.empty() && fSets[1].users.empty())
        return true;
    if (fSets[0].users.empty())
        return false;
    return Bytes(fSets[0].users[0])[36] == 0 && !fSets[0].hashes[0].HasPassword();
}

VSecurityToken* VSecurityProvider_7Q::CreateToken(int16_t user, const std::string* password)
{
    auto* token = new VSecurityToken_7Q(user, this);
    if (password && !token->CheckPassword(password)) {
        token->Release();
        return nullptr;
    }
    return token;
}

bool VSecurityProvider_7Q::FindUser(ConstStringPtr name, int16_t& number)
{
    for (int s = 0; s < 2; ++s)
        for (size_t i = 0; i < fSets[s].users.size(); ++i) {
            Handle h = fSets[s].users[i];
            if (Get32(h, 0) == kDeletedUserMark)
                continue;
            if (ComparePStringsIntlDefault(Bytes(h) + 4, name) == 0) {
                number = s == 0 ? int16_t(i + 1) : int16_t(-int16_t(i) - 11);
                return true;
            }
        }
    return false;
}

OSErr VSecurityProvider_7Q::DeleteUser(int16_t number)
{
    VSecurityManager* m = TheSecurityManager();
    const int16_t current = m ? m->CurrentUserNumber() : kNoUser;
    const bool designer = current == 0 || current == kDesignerUser;
    if (!designer && current != kAdministratorUser)
        return kNoPrivilegeErr;
    if (current == kAdministratorUser && number >= 1)
        return kNoPrivilegeErr;
    int set = 0;
    size_t index = 0;
    if (IsDeleted(number) || !Locate(number, set, index))
        return kNoSuchUserErr;
    Put32(UserRecord(number), 0, kDeletedUserMark);
    fSets[set].hashes[index] = PasswordHash {};
    SetPasswordMarker(fSets[set].users[index], false);
    return WriteSets();
}

bool VSecurityProvider_7Q::Exists(int16_t number)
{
    // Without any users the Designer still opens the structure.
    if (fSets[0].users.empty() && fSets[1].users.empty())
        return number == 0 || number == kDesignerUser;
    return !IsDeleted(number);
}

void VSecurityProvider_7Q::RecordLogin(VSecurityToken* token)
{
    Handle h = token ? UserRecord(token->User()) : nullptr;
    if (!h)
        return;
    TbDateTimeRecord date {};
    TbClockToDateRecord(TbClockGet(), &date);
    Put16(h, 100, int16_t(Get16(h, 100) + 1));
    Put16(h, 102, date.day);
    Put16(h, 104, date.month);
    Put16(h, 106, date.year);
}

VSecurityToken* VSecurityProvider_External::CreateToken(int16_t user, const std::string*)
{
    return new VSecurityToken_External(user);
}

bool VSecurityProvider_External::UsesOwnGroups() { return !PasswordLibraryActive(); }

// --- Tokens -----------------------------------------------------------------------------

VSecurityToken::~VSecurityToken() { delete fInfo; }

bool VSecurityToken::IsInGroup(int16_t group)
{
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* provider = m ? m->OwnProvider() : nullptr;
    if (!fInfo || fInfo->stamp != UsersChangeStamp() || fInfo->user != fUser) {
        delete fInfo;
        fInfo = new VSecurityToken_7QInfo;
        fInfo->user = fUser;
        fInfo->stamp = UsersChangeStamp();
        if (!provider || fUser == 0 || fUser == 1
            || (provider->First().users.empty() && provider->Second().users.empty())) {
            fInfo->allGroups = true;
        } else {
            UserSet* sets[2] = { &provider->First(), &provider->Second() };
            fInfo->first.assign(sets[0]->groups.size(), false);
            fInfo->second.assign(sets[1]->groups.size(), false);
            std::vector<bool> visited[2];
            // Depth-first through the member lists; a visited group is not entered again.
            for (int s = 0; s < 2; ++s)
                for (size_t g = 0; g < sets[s]->groups.size(); ++g) {
                    visited[0].assign(sets[0]->groups.size(), false);
                    visited[1].assign(sets[1]->groups.size(), false);
                    std::vector<std::pair<int, size_t>> stack { { s, g } };
                    visited[s][g] = true;
                    bool found = false;
                    while (!stack.empty() && !found) {
                        auto [ss, gg] = stack.back();
                        stack.pop_back();
                        Handle h = sets[ss]->groups[gg];
                        const int32_t size = TbHandleGetSize(h);
                        const int16_t count = std::min<int16_t>(Get16(h, 32), int16_t((size - 36) / 2));
                        for (int16_t k = 0; k < count && !found; ++k) {
                            const int16_t member = Get16(h, 36 + 2 * k);
                            int ms = -1;
                            size_t mg = 0;
                            if (member > kGroupReferenceBase && size_t(member - kGroupReferenceBase) <= sets[0]->groups.size()) {
                                ms = 0;
                                mg = size_t(member - kGroupReferenceBase - 1);
                            } else if (member < -kGroupReferenceBase
                                       && size_t(-member - kGroupReferenceBase) <= sets[1]->groups.size()) {
                                ms = 1;
                                mg = size_t(-member - kGroupReferenceBase - 1);
                            }
                            if (ms < 0) {
                                found = member == fUser;
                            } else if (!visited[ms][mg]) {
                                visited[ms][mg] = true;
                                stack.emplace_back(ms, mg);
                            }
                        }
                    }
                    (s == 0 ? fInfo->first : fInfo->second)[g] = found;
                }
        }
    }
    if (fInfo->allGroups || group == 0)
        return true;
    if (group > 0)
        return size_t(group) <= fInfo->first.size() && fInfo->first[size_t(group - 1)];
    return size_t(-group) <= fInfo->second.size() && fInfo->second[size_t(-group - 1)];
}

VSecurityToken_7Q::VSecurityToken_7Q(int16_t user, VSecurityProvider_7Q* provider)
    : VSecurityToken(user), fProvider(provider)
{
    if (fProvider)
        fProvider->Retain();
}

VSecurityToken_7Q::~VSecurityToken_7Q()
{
    if (fProvider)
        fProvider->Release();
}

int32_t VSecurityToken_7Q::UserAttribute()
{
    Handle h = fProvider ? fProvider->UserRecord(fUser) : nullptr;
    return h ? Get32(h, 108) : 0;
}

bool VSecurityToken_7Q::CheckPassword(const std::string* password)
{
    if (!password)
        return true;
    if (!fProvider || fProvider->IsDeleted(fUser))
        return false;
    const PasswordHash* hash = fProvider->HashOf(fUser);
    return hash && PasswordMatches(*hash, *password);
}

bool VSecurityToken_7Q::SetPassword(const std::string& password)
{
    if (password.size() > size_t(kMaxPasswordLength) || !fProvider || fProvider->IsDeleted(fUser))
        return false;
    if (!fProvider->StorePassword(fUser, password))
        return false;
    return fProvider->WriteSets() == noErr;
}

bool VSecurityToken_External::IsDesigner()
{
    return PasswordLibraryCall(kPassIsDesignerOrAdministrator, fUser, 0) == 0;
}

bool VSecurityToken_External::IsDesignerOrAdministrator()
{
    return PasswordLibraryCall(kPassIsDesignerOrAdministrator, fUser, 0) == 0;
}

// --- Manager ----------------------------------------------------------------------------

VSecurityManager::~VSecurityManager() { Shutdown(); }

int16_t VSecurityManager::CreateProvider(bool empty)
{
    Shutdown();
    const int32_t code = LoadPasswordLibrary(empty);
    if (PasswordLibraryActive())
        fProvider = new VSecurityProvider_External;
    else
        fProvider = new VSecurityProvider_7Q(empty);
    AdvanceUsersChangeStamp();
    return int16_t(code);
}

VSecurityProvider_7Q* VSecurityManager::OwnProvider() const
{
    return dynamic_cast<VSecurityProvider_7Q*>(fProvider);
}

VSecurityToken* VSecurityManager::GetToken(int16_t user, const std::string* password)
{
    if (!fProvider)
        return nullptr;
    for (VSecurityToken* t : fCache)
        if (t->User() == user && t->CheckPassword(password)) {
            t->Retain();
            return t;
        }
    if (!fProvider->Exists(user))
        return nullptr;
    VSecurityToken* made = fProvider->CreateToken(user, password);
    if (!made)
        return nullptr;
    made->Retain();
    fCache.push_back(made);
    return made;
}

VSecurityToken* VSecurityManager::GetTokenByName(ConstStringPtr name, const std::string* password)
{
    int16_t n = 0;
    return FindUser(name, n) ? GetToken(n, password) : nullptr;
}

VSecurityToken* VSecurityManager::GetWebToken()
{
    return GetToken(int16_t(ReadResourceLong(kDefaultWebUserType, -1, 0)), nullptr);
}

bool VSecurityManager::SetCurrentToken(VSecurityToken* token, bool forAll)
{
    if (!token)
        return false;
    taskuser* current = CurrentTaskUser();
    if (current) {
        token->Retain();
        if (current->securityToken)
            current->securityToken->Release();
        current->securityToken = token;
    }
    if (forAll) {
        for (int16_t p = 1; p <= TaskUserCount(); ++p) {
            taskuser* r = RecordOf(p);
            if (!r || r == current)
                continue;
            const int32_t t = r->processType;
            if ((t >= 2 && t <= 4) || (t >= -9 && t <= -6) || t == -2 || t == -1)
                SetProcessToken(p, token);
        }
    }
    if (fProvider)
        fProvider->RecordLogin(token);
    return true;
}

void VSecurityManager::Logout()
{
    if (taskuser* r = CurrentTaskUser()) {
        if (r->securityToken)
            r->securityToken->Release();
        r->securityToken = nullptr;
    }
    if (fProvider)
        fProvider->AfterLogout();
}

OSErr VSecurityManager::DeleteUser(int16_t number)
{
    if (!fProvider)
        return kNoSuchUserErr;
    OSErr e = fProvider->DeleteUser(number);
    if (e == noErr)
        for (size_t i = 0; i < fCache.size(); ++i)
            if (fCache[i]->User() == number) {
                fCache[i]->Release();
                fCache.erase(fCache.begin() + long(i));
                break;
            }
    return e;
}

void VSecurityManager::Shutdown()
{
    for (VSecurityToken* t : fCache)
        t->Release();
    fCache.clear();
    if (fProvider)
        fProvider->Release();
    fProvider = nullptr;
    ReleasePasswordLibrary();
}

bool VSecurityManager::HasPasswordSystem() { return fProvider && !fProvider->HasNoPasswords(); }

int16_t VSecurityManager::CurrentUserNumber()
{
    if (VSecurityToken* t = CurrentToken())
        return t->User();
    return HasPasswordSystem() ? kNoUser : kDesignerUser;
}

bool VSecurityManager::IsDesignerOrAdministrator()
{
    if (VSecurityToken* t = CurrentToken())
        return t->IsDesignerOrAdministrator();
    return !HasPasswordSystem();
}

bool VSecurityManager::IsDesigner()
{
    if (VSecurityToken* t = CurrentToken())
        return t->IsDesigner();
    return !HasPasswordSystem();
}

int32_t VSecurityManager::CurrentUserAttribute()
{
    VSecurityToken* t = CurrentToken();
    return t ? t->UserAttribute() : 0;
}

bool VSecurityManager::FindUser(ConstStringPtr name, int16_t& number)
{
    return fProvider && fProvider->FindUser(name, number);
}

VSecurityManager* TheSecurityManager() { return gManager; }

void CreateSecurityManager()
{
    if (!gManager)
        gManager = new VSecurityManager;
}

void DeleteSecurityManager()
{
    delete gManager;
    gManager = nullptr;
}

uint32_t UsersChangeStamp() { return gStamp; }
void AdvanceUsersChangeStamp() { ++gStamp; }

VSecurityToken* ProcessToken(int16_t process)
{
    taskuser* r = RecordOf(process);
    return r ? static_cast<VSecurityToken*>(r->securityToken) : nullptr;
}

VSecurityToken* CurrentToken()
{
    taskuser* r = CurrentTaskUser();
    return r && !r->ended ? static_cast<VSecurityToken*>(r->securityToken) : nullptr;
}

void SetProcessToken(int16_t process, VSecurityToken* token)
{
    taskuser* r = RecordOf(process);
    if (!r)
        return;
    if (token)
        token->Retain();
    if (r->securityToken)
        r->securityToken->Release();
    r->securityToken = token;
}

VSecurityToken* NewInternalDesignerToken() { return new VSecurityToken_7Q(kDesignerUser, nullptr); }

void SetInternalDesignerToken(bool on)
{
    // Per process record, the tokens it had before, each retained while it waits.
    static std::map<const taskuser*, std::vector<IRefCountable*>> saved;
    taskuser* r = CurrentTaskUser();
    if (r == nullptr)
        return;
    std::vector<IRefCountable*>& stack = saved[r];
    if (on) {
        stack.push_back(r->securityToken);
        r->securityToken = NewInternalDesignerToken();
        return;
    }
    if (stack.empty())
        return;
    if (r->securityToken)
        r->securityToken->Release();
    r->securityToken = stack.back();
    stack.pop_back();
    if (stack.empty())
        saved.erase(r);
}

bool UserInGroup(int16_t group, VSecurityToken* token)
{
    if (!token)
        token = CurrentToken();
    VSecurityManager* m = TheSecurityManager();
    if (!token)
        return group == 0 || !(m && m->HasPasswordSystem());
    if (!PasswordLibraryActive())
        return token->IsInGroup(group);
    if (group == 0)
        return true;
    if (PasswordLibraryCall(kPassIsDesignerOrAdministrator, token->User(), 0) == 0)
        return true;
    return PasswordLibraryCall(kPassInGroup, token->User(), group) == 0;
}

bool ProcessUserInGroup(int16_t group, int16_t process)
{
    if (!RecordOf(process))
        return false;
    VSecurityToken* t = ProcessToken(process);
    VSecurityManager* m = TheSecurityManager();
    if (!t)
        return group == 0 || !(m && m->HasPasswordSystem());
    return UserInGroup(group, t);
}

bool HasDesignAccess()
{
    if (!StructureOpen())
        return false;
    if (PasswordLibraryActive()) {
        VSecurityToken* t = CurrentToken();
        return t && PasswordLibraryCall(kPassIsDesignerOrAdministrator, t->User(), 0) == 0;
    }
    uint8_t prefs[52] = {};
    int32_t group = 0;
    if (ReadResourceData(kPrefsType, 0, prefs, 52, true) == noErr)
        std::memcpy(&group, prefs + 48, 4);
    return UserInGroup(int16_t(group), nullptr);
}

bool HasUserEnvironmentAccess()
{
    const int32_t group = ReadResourceLong(kUserModeGroupType, -1, 0);
    VSecurityManager* m = TheSecurityManager();
    if (group == 0 || (m && m->IsDesignerOrAdministrator()))
        return true;
    return UserInGroup(int16_t(group), nullptr);
}

Handle UserRecordByNumber(int16_t n)
{
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
    return p ? p->UserRecord(n) : nullptr;
}

Handle GroupRecordByReference(int16_t r)
{
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
    if (!p)
        return nullptr;
    if (r > kGroupReferenceBase && size_t(r - kGroupReferenceBase) <= p->First().groups.size())
        return p->First().groups[size_t(r - kGroupReferenceBase - 1)];
    if (r < -kGroupReferenceBase && size_t(-r - kGroupReferenceBase) <= p->Second().groups.size())
        return p->Second().groups[size_t(-r - kGroupReferenceBase - 1)];
    return nullptr;
}

bool IsDeletedUser(int16_t n)
{
    if (PasswordLibraryActive())
        return false;
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
    return !p || p->IsDeleted(n);
}

bool PasswordEquals(int16_t n, const std::string& text)
{
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
    const PasswordHash* hash = p && !p->IsDeleted(n) ? p->HashOf(n) : nullptr;
    return hash && PasswordMatches(*hash, text);
}

bool NameIsUnique(ConstStringPtr name, int16_t ownNumber)
{
    VSecurityManager* m = TheSecurityManager();
    int16_t found = 0;
    return !(m && m->FindUser(name, found) && found != ownNumber);
}

std::vector<std::string> FillGroupPopup()
{
    Str255 everybody = { 0 };
    GetIndexedString(everybody, 132, 12);
    std::vector<std::string> items { std::string(reinterpret_cast<const char*>(everybody + 1), everybody[0]) };
    VSecurityManager* m = TheSecurityManager();
    if (PasswordLibraryActive()) {
        int16_t count = 0;
        PasswordLibraryCall(kPassCount, 0, 0, &count);
        for (int16_t i = 1; i <= count; ++i) {
            std::string name;
            int16_t number = 0;
            if (PasswordLibraryCall(kPassEntry, i, 0, nullptr, &name, &number) != 0)
                name.clear();
            items.push_back(name);
        }
        return items;
    }
    VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
    if (!p)
        return items;
    for (UserSet* set : { &p->First(), &p->Second() })
        for (Handle h : set->groups)
            items.emplace_back(reinterpret_cast<const char*>(Bytes(h) + 1), Bytes(h)[0]);
    return items;
}

int16_t UserOrGroupAtPosition(int16_t position)
{
    VSecurityManager* m = TheSecurityManager();
    if (PasswordLibraryActive()) {
        int16_t number = 0;
        if (position <= 1 || PasswordLibraryCall(kPassEntry, int16_t(position - 1), 0, nullptr, nullptr, &number) != 0)
            return 0;
        return number;
    }
    VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
    const int16_t c1 = p ? int16_t(p->First().groups.size()) : 0;
    const int16_t c2 = p ? int16_t(p->Second().groups.size()) : 0;
    if (position <= 1)
        return 0;
    if (position <= c1 + 1)
        return int16_t(position - 1);
    if (position <= c1 + c2 + 1)
        return int16_t(-(position - 1 - c1));
    return 0;
}

int16_t UserOrGroupPosition(int16_t group)
{
    // The library's list: the row whose entry has that number.
    if (PasswordLibraryActive()) {
        int16_t count = 0;
        PasswordLibraryCall(kPassCount, 0, 0, &count);
        for (int16_t i = 1; group != 0 && i <= count; ++i) {
            int16_t number = 0;
            if (PasswordLibraryCall(kPassEntry, i, 0, nullptr, nullptr, &number) == 0 && number == group)
                return int16_t(i + 1);
        }
        return 1;
    }
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
    const int16_t c1 = p ? int16_t(p->First().groups.size()) : 0;
    const int16_t c2 = p ? int16_t(p->Second().groups.size()) : 0;
    if (group > 0 && group <= c1)
        return int16_t(group + 1);
    if (group < 0 && -group <= c2)
        return int16_t(c1 + 1 - group);
    return 1;
}

std::vector<std::pair<std::string, int16_t>> FillLoginList(bool sorted)
{
    std::vector<std::pair<std::string, int16_t>> list;
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
    if (!p)
        return list;
    for (int s = 0; s < 2; ++s) {
        UserSet& set = s == 0 ? p->First() : p->Second();
        for (size_t i = 0; i < set.users.size(); ++i) {
            Handle h = set.users[i];
            if (Get32(h, 0) == kDeletedUserMark)
                continue;
            list.emplace_back(std::string(reinterpret_cast<const char*>(Bytes(h) + 5), Bytes(h)[4]),
                              s == 0 ? int16_t(i + 1) : int16_t(-int16_t(i) - 11));
        }
    }
    if (sorted)
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            Str255 pa, pb;
            pa[0] = uint8_t(std::min<size_t>(a.first.size(), 255));
            std::memcpy(pa + 1, a.first.data(), pa[0]);
            pb[0] = uint8_t(std::min<size_t>(b.first.size(), 255));
            std::memcpy(pb + 1, b.first.data(), pb[0]);
            return ComparePStringsIntl(pa, pb, 0) == 2;
        });
    return list;
}

OSErr LoadUsersAndGroups()
{
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
    const OSErr e = p ? p->Load() : OSErr(noErr);
    if (e != noErr)
        ReportUsersReadError(e);
    return e;
}

void ShowAccessRefused(bool secondForm)
{
    ShowText(Item(56, 5) + " " + Item(56, secondForm ? 7 : 6));
    SetLastError(kNoPrivilegeErr);
}

void InstallSecurityTokens()
{
    TheProcessLaunchServices().TokenForNewProcess = [](taskuser* launcher, int32_t type) -> IRefCountable* {
        // The engine's own processes (cache manager, indexing, backup) act as the Designer.
        if (type == -4 || type == -5)
            return NewInternalDesignerToken();
        if (launcher && launcher->securityToken) {
            launcher->securityToken->Retain();
            return launcher->securityToken;
        }
        return nullptr;
    };
    TheProcessLaunchServices().ProcessTypeChanged = [](taskuser& record) {
        if ((record.processType == -4 || record.processType == -5) && !record.securityToken)
            record.securityToken = NewInternalDesignerToken();
    };
}
