#include "language/commands/UserCommands.h"

#include "app/PasswordHash.h"
#include "app/PasswordLibrary.h"
#include "app/ProcessTable.h"
#include "app/ApplicationWindowLoop.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/RuntimeErrors.h"
#include "toolbox/Ticks.h"
#include "framework/text/TextCompare.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The user record (host order): +0 the deleted mark, +4 name, +52 start-up method,
// +100 logins, +102 day, month, year of the last login, +108 the owner. The group
// record: +0 name, +32 member count, +34 owner, +36 members.
enum : int {
    kUserName = 4,
    kUserStartup = 52,
    kUserLogins = 100,
    kUserLastDay = 102,
    kUserOwner = 108,
    kGroupName = 0,
    kGroupCount = 32,
    kGroupOwner = 34,
    kGroupMembers = 36,
};
constexpr int kNameRoom = 32;
constexpr int kStartupRoom = 48;

int16_t Get16(Handle h, int at)
{
    int16_t v;
    std::memcpy(&v, *h + at, 2);
    return v;
}
void Put16(Handle h, int at, int16_t v) { std::memcpy(*h + at, &v, 2); }
int32_t Get32(Handle h, int at)
{
    int32_t v;
    std::memcpy(&v, *h + at, 4);
    return v;
}
void Put32(Handle h, int at, int32_t v) { std::memcpy(*h + at, &v, 4); }

// A Pascal text of at most `limit` characters into a field of `room` bytes.
void PutText(Handle h, int at, int room, ConstStringPtr s, int limit)
{
    const uint8_t n = uint8_t(std::min<int>({ s[0], limit, room - 1 }));
    std::memset(*h + at, 0, size_t(room));
    reinterpret_cast<uint8_t*>(*h)[at] = n;
    std::memcpy(*h + at + 1, s + 1, n);
}
void GetText(Handle h, int at, int room, StringPtr out)
{
    const uint8_t n = std::min<uint8_t>(reinterpret_cast<const uint8_t*>(*h)[at], uint8_t(room - 1));
    out[0] = n;
    std::memcpy(out + 1, *h + at + 1, n);
}

VSecurityProvider_7Q* Provider()
{
    VSecurityManager* m = TheSecurityManager();
    return m ? m->OwnProvider() : nullptr;
}

int16_t UserNumber(int set, size_t index) { return set == 0 ? int16_t(index + 1) : int16_t(-int16_t(index) - 11); }
int16_t GroupNumber(int set, size_t index)
{
    return set == 0 ? int16_t(kCommandGroupBase + 1 + int16_t(index)) : int16_t(-kCommandGroupBase - 1 - int16_t(index));
}

// The group record of a command group number, null when none.
Handle GroupRecord(VSecurityProvider_7Q& p, int16_t group)
{
    if (group > kCommandGroupBase && size_t(group - kCommandGroupBase) <= p.First().groups.size())
        return p.First().groups[size_t(group - kCommandGroupBase - 1)];
    if (group < -kCommandGroupBase && size_t(-group - kCommandGroupBase) <= p.Second().groups.size())
        return p.Second().groups[size_t(-group - kCommandGroupBase - 1)];
    return nullptr;
}

std::vector<int16_t> Members(Handle group)
{
    std::vector<int16_t> out;
    const int16_t n = Get16(group, kGroupCount);
    for (int16_t i = 0; i < n && kGroupMembers + 2 * i + 2 <= TbHandleGetSize(group); ++i)
        out.push_back(Get16(group, kGroupMembers + 2 * i));
    return out;
}

bool SetMembers(Handle group, const std::vector<int16_t>& members)
{
    TbHandleSetSize(group, int32_t(kGroupMembers + 2 * members.size()));
    if (TbHandleGetSize(group) != int32_t(kGroupMembers + 2 * members.size()))
        return false;
    Put16(group, kGroupCount, int16_t(members.size()));
    for (size_t i = 0; i < members.size(); ++i)
        Put16(group, int(kGroupMembers + 2 * i), members[i]);
    return true;
}

// Member lists write a group as 15000 + n, as the commands do.
bool GroupHasMember(Handle group, int16_t number)
{
    const std::vector<int16_t> m = Members(group);
    return std::find(m.begin(), m.end(), number) != m.end();
}

// --- Reading and writing arrays -------------------------------------------------------

void StoreTextArray(CommandCall& call, int16_t n, const std::vector<std::string>& texts)
{
    if (GetTextArrayParamSize(call, n) < 0 && call.count >= n && call.params[n - 1] != nullptr &&
        IsVariableOperand(call.Param(n)) && call.Param(n).type != kLvUndefined) {
        ThrowCommandError(kErrArrayOfOtherKind);
        return;
    }
    ResizeTextArrayParam(call, n, 0);
    for (const std::string& t : texts) {
        uint8_t s[256] = { uint8_t(std::min<size_t>(t.size(), 255)) };
        std::memcpy(s + 1, t.data(), s[0]);
        AppendTextArrayElement(s);
    }
    StoreArrayParam(call, n);
}

std::string Str(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// --- The commands -----------------------------------------------------------------------

// 182: the current user's name.
void CurrentUserNameBody(CommandCall& call)
{
    uint8_t name[256] = {};
    VSecurityProvider_7Q* p = Provider();
    VSecurityToken* token = CurrentToken();
    if (p != nullptr && token != nullptr)
        if (Handle h = p->UserRecord(token->User() == 0 ? kDesignerUser : token->User()))
            GetText(h, kUserName, kNameRoom, name);
    SetStringResult(call, name);
}

// 186: the current user's new password.
void ChangePasswordBody(CommandCall& call)
{
    uint8_t password[256] = {};
    GetStringParam(call, 1, password);
    if (CommandErrorPending())
        return;
    VSecurityManager* m = TheSecurityManager();
    VSecurityToken* token = CurrentToken();
    if (m == nullptr || !m->HasPasswordSystem() || token == nullptr)
        return;
    if (password[0] > kMaxPasswordLength || !token->SetPassword(Str(password)))
        ThrowCommandErrorCode(kRefusedErr, kMessageUserNotSet);
}

// 609 and 610: every user's (group's) name and number.
void ListBody(CommandCall& call)
{
    std::vector<std::string> names;
    std::vector<int32_t> numbers;
    if (VSecurityProvider_7Q* p = Provider()) {
        for (int set = 0; set < 2; ++set) {
            UserSet& s = set == 0 ? p->First() : p->Second();
            const std::vector<Handle>& records = call.number == 609 ? s.users : s.groups;
            for (size_t i = 0; i < records.size(); ++i) {
                if (call.number == 609 && p->IsDeleted(UserNumber(set, i)))
                    continue;
                uint8_t name[256];
                GetText(records[i], call.number == 609 ? kUserName : kGroupName, kNameRoom, name);
                names.push_back(Str(name));
                numbers.push_back(call.number == 609 ? UserNumber(set, i) : GroupNumber(set, i));
            }
        }
    }
    StoreTextArray(call, 1, names);
    if (!CommandErrorPending())
        StoreLongsIntoArrayParameter(call, 2, numbers);
}

// The groups a user belongs to directly.
std::vector<int32_t> GroupsOf(VSecurityProvider_7Q& p, int16_t user)
{
    std::vector<int32_t> out;
    for (int set = 0; set < 2; ++set) {
        UserSet& s = set == 0 ? p.First() : p.Second();
        for (size_t i = 0; i < s.groups.size(); ++i)
            if (GroupHasMember(s.groups[i], user))
                out.push_back(GroupNumber(set, i));
    }
    return out;
}

// 611: a user's properties; the password is never given.
void GetUserPropertiesBody(CommandCall& call)
{
    const int32_t user = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    VSecurityProvider_7Q* p = Provider();
    Handle h = p != nullptr && user >= -32768 && user <= 32767 && !p->IsDeleted(int16_t(user))
                   ? p->UserRecord(int16_t(user))
                   : nullptr;
    uint8_t name[256] = {}, startup[256] = {};
    DateTimeParts last;
    int32_t logins = 0, owner = 0;
    std::vector<int32_t> groups;
    if (h != nullptr) {
        GetText(h, kUserName, kNameRoom, name);
        GetText(h, kUserStartup, kStartupRoom, startup);
        logins = Get16(h, kUserLogins);
        last.day = Get16(h, kUserLastDay);
        last.month = Get16(h, kUserLastDay + 2);
        last.year = Get16(h, kUserLastDay + 4);
        owner = Get32(h, kUserOwner);
        groups = GroupsOf(*p, int16_t(user));
    }
    const uint8_t none[1] = { 0 };
    SetStringVarParam(call, 2, name);
    SetStringVarParam(call, 3, startup);
    SetStringVarParam(call, 4, none);
    SetLongVarParam(call, 5, logins);
    SetDateVarParam(call, 6, last);
    if (call.count >= 7 && call.params[6] != nullptr)
        StoreLongsIntoArrayParameter(call, 7, groups);
    if (call.count >= 8 && call.params[7] != nullptr)
        SetLongVarParam(call, 8, owner);
    if (h == nullptr)
        ThrowCommandErrorCode(kNoSuchUserErr, kMessageNoSuchUser);
}

// The user number bearing a name (the last one), 0 when none.
int16_t FindUserByName(VSecurityProvider_7Q& p, ConstStringPtr name)
{
    int16_t found = 0;
    for (int set = 0; set < 2; ++set) {
        UserSet& s = set == 0 ? p.First() : p.Second();
        for (size_t i = 0; i < s.users.size(); ++i) {
            uint8_t other[256];
            GetText(s.users[i], kUserName, kNameRoom, other);
            if (!p.IsDeleted(UserNumber(set, i)) && ComparePStringsIntlDefault(other, name) == 0)
                found = UserNumber(set, i);
        }
    }
    return found;
}

// 612: a user made or changed. The Designer and the Administrator change anyone; a
// user changes only his own name, start-up method and password, and the values he
// passes for the rest must be the stored ones.
void SetUserPropertiesBody(CommandCall& call)
{
    SetLongResult(call, 0);
    const int32_t number = GetLongParam(call, 1);
    uint8_t name[256] = {}, startup[256] = {}, password[256] = {};
    GetStringParam(call, 2, name);
    GetStringParam(call, 3, startup);
    const bool keepPassword = IsStarParam(call, 4);
    if (!keepPassword)
        GetStringParam(call, 4, password);
    const int32_t logins = GetLongParam(call, 5);
    DateTimeParts last;
    GetDateParam(call, 6, last);
    std::vector<int32_t> groups;
    const bool withGroups = ReadLongArrayParameter(call, 7, groups);
    int32_t owner = 0;
    const bool withOwner = call.count >= 8 && call.params[7] != nullptr;
    if (withOwner)
        owner = GetLongParam(call, 8);
    if (CommandErrorPending())
        return;
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* p = Provider();
    VSecurityToken* token = CurrentToken();
    if (m == nullptr || p == nullptr) {
        ThrowCommandErrorCode(kRefusedErr, kMessageUserNotSet);
        return;
    }
    const bool privileged = token == nullptr ? m->IsDesignerOrAdministrator() : token->IsDesignerOrAdministrator();
    const int16_t self = token ? token->User() : kNoUser;
    if (name[0] == 0 || name[0] >= kNameRoom || password[0] > kMaxPasswordLength) {
        ThrowCommandErrorCode(kNoSuchUserErr, kMessageUserNotSet);
        return;
    }
    int16_t user = int16_t(number);
    Handle h = nullptr;
    if (number == -1 || number == -2) {
        if (!privileged) {
            ThrowCommandErrorCode(kRefusedErr, kMessageUserNotSet);
            return;
        }
    } else {
        h = number >= -32768 && number <= 32767 && !p->IsDeleted(user) ? p->UserRecord(user) : nullptr;
        if (h == nullptr) {
            ThrowCommandErrorCode(kNoSuchUserErr, kMessageUserNotSet);
            return;
        }
        if (!privileged) {
            std::vector<int32_t> stored = GroupsOf(*p, user);
            std::sort(stored.begin(), stored.end());
            std::vector<int32_t> given = groups;
            std::sort(given.begin(), given.end());
            const bool same = logins == Get16(h, kUserLogins) && (!withGroups || given == stored) &&
                              (!withOwner || owner == Get32(h, kUserOwner)) && last.day == Get16(h, kUserLastDay) &&
                              last.month == Get16(h, kUserLastDay + 2) && last.year == Get16(h, kUserLastDay + 4);
            if (self != user || !same) {
                ThrowCommandErrorCode(kRefusedErr, kMessageUserNotSet);
                return;
            }
        }
    }
    const int16_t other = FindUserByName(*p, name);
    if (other != 0 && other != user) {
        ThrowCommandErrorCode(kNoSuchUserErr, kMessageUserNotSet);
        return;
    }
    if (h == nullptr) {
        user = p->AddUser(number == -1 ? 0 : 1, Str(name), keepPassword ? std::string() : Str(password));
        h = user != 0 ? p->UserRecord(user) : nullptr;
        if (h == nullptr) {
            ThrowCommandErrorCode(memFullErr, kMessageUserNotSet);
            return;
        }
    } else if (!keepPassword && !p->StorePassword(user, Str(password))) {
        ThrowCommandErrorCode(memFullErr, kMessageUserNotSet);
        return;
    }
    PutText(h, kUserName, kNameRoom, name, 31);
    PutText(h, kUserStartup, kStartupRoom, startup, 31);
    Put16(h, kUserLogins, int16_t(std::clamp<int32_t>(logins, 0, 32767)));
    Put16(h, kUserLastDay, last.day);
    Put16(h, kUserLastDay + 2, last.month);
    Put16(h, kUserLastDay + 4, last.year);
    if (withOwner)
        Put32(h, kUserOwner, owner);
    if (withGroups) {
        // The user leaves every group, then joins each listed one that exists.
        for (UserSet* s : { &p->First(), &p->Second() })
            for (Handle g : s->groups) {
                std::vector<int16_t> members = Members(g);
                members.erase(std::remove(members.begin(), members.end(), user), members.end());
                SetMembers(g, members);
            }
        for (int32_t group : groups)
            if (Handle g = group >= -32768 && group <= 32767 ? GroupRecord(*p, int16_t(group)) : nullptr) {
                std::vector<int16_t> members = Members(g);
                if (std::find(members.begin(), members.end(), user) == members.end()) {
                    members.push_back(user);
                    SetMembers(g, members);
                }
            }
    }
    AdvanceUsersChangeStamp();
    // A user without the right has changed only her own password (checked above).
    if (const OSErr error = privileged ? p->Save() : p->SaveOwnRecord(); error != noErr) {
        ThrowCommandErrorCode(error, kMessageUserNotSet);
        return;
    }
    SetLongResult(call, user);
}

// 613: a group's name, owner and members.
void GetGroupPropertiesBody(CommandCall& call)
{
    const int32_t group = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    VSecurityProvider_7Q* p = Provider();
    Handle g = p != nullptr && group >= -32768 && group <= 32767 ? GroupRecord(*p, int16_t(group)) : nullptr;
    uint8_t name[256] = {};
    int32_t owner = 0;
    std::vector<int32_t> members;
    if (g != nullptr) {
        GetText(g, kGroupName, kNameRoom, name);
        owner = Get16(g, kGroupOwner);
        for (int16_t m : Members(g))
            members.push_back(m);
    }
    SetStringVarParam(call, 2, name);
    SetLongVarParam(call, 3, owner);
    if (call.count >= 4 && call.params[3] != nullptr)
        StoreLongsIntoArrayParameter(call, 4, members);
    if (g == nullptr)
        ThrowCommandErrorCode(kNoSuchUserErr, kMessageNoSuchGroup);
}

// 614: a group made or changed by its owner, the Designer or the Administrator.
void SetGroupPropertiesBody(CommandCall& call)
{
    SetLongResult(call, 0);
    const int32_t number = GetLongParam(call, 1);
    uint8_t name[256] = {};
    GetStringParam(call, 2, name);
    const int32_t owner = GetLongParam(call, 3);
    std::vector<int32_t> members;
    const bool withMembers = ReadLongArrayParameter(call, 4, members);
    if (CommandErrorPending())
        return;
    VSecurityManager* m = TheSecurityManager();
    VSecurityProvider_7Q* p = Provider();
    VSecurityToken* token = CurrentToken();
    if (m == nullptr || p == nullptr || name[0] == 0 || name[0] >= kNameRoom) {
        ThrowCommandErrorCode(kNoSuchUserErr, kMessageUserNotSet);
        return;
    }
    const bool privileged = token == nullptr ? m->IsDesignerOrAdministrator() : token->IsDesignerOrAdministrator();
    const int16_t self = token ? token->User() : kNoUser;
    Handle g = nullptr;
    int16_t group = int16_t(number);
    if (number != -1 && number != -2) {
        g = number >= -32768 && number <= 32767 ? GroupRecord(*p, group) : nullptr;
        if (g == nullptr || (!privileged && Get16(g, kGroupOwner) != self)) {
            ThrowCommandErrorCode(kNoSuchUserErr, kMessageUserNotSet);
            return;
        }
    } else if (!privileged && self == kNoUser) {
        ThrowCommandErrorCode(kNoSuchUserErr, kMessageUserNotSet);
        return;
    }
    // Members stay only when they exist.
    std::vector<int16_t> kept;
    for (int32_t member : members) {
        if (member < -32768 || member > 32767)
            continue;
        const int16_t n = int16_t(member);
        const bool isGroup = n > kCommandGroupBase || n < -kCommandGroupBase;
        if (isGroup ? GroupRecord(*p, n) != nullptr : (p->UserRecord(n) != nullptr && !p->IsDeleted(n)))
            kept.push_back(n);
    }
    if (g == nullptr) {
        const int16_t made = p->AddGroup(number == -1 ? 0 : 1, Str(name), kept);
        group = made > 0 ? int16_t(kCommandGroupBase + made) : int16_t(-kCommandGroupBase + made);
        g = made != 0 ? GroupRecord(*p, group) : nullptr;
        if (g == nullptr) {
            ThrowCommandErrorCode(memFullErr, kMessageUserNotSet);
            return;
        }
        Put16(g, kGroupOwner, self == kNoUser ? int16_t(0) : self);
    } else if (withMembers && !SetMembers(g, kept)) {
        ThrowCommandErrorCode(memFullErr, kMessageUserNotSet);
        return;
    }
    PutText(g, kGroupName, kNameRoom, name, 31);
    if (number != -1 && number != -2)
        Put16(g, kGroupOwner, int16_t(owner));
    AdvanceUsersChangeStamp();
    if (const OSErr error = p->Save(); error != noErr) {
        ThrowCommandErrorCode(error, kMessageUserNotSet);
        return;
    }
    SetLongResult(call, group);
}

// 615: users 1 and 2 stay.
void DeleteUserBody(CommandCall& call)
{
    const int32_t user = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    VSecurityManager* m = TheSecurityManager();
    if (user == kDesignerUser || user == kAdministratorUser || m == nullptr) {
        ThrowCommandErrorCode(kRefusedErr, kMessageUserNotSet);
        return;
    }
    const OSErr error = user >= -32768 && user <= 32767 ? m->DeleteUser(int16_t(user)) : kNoSuchUserErr;
    if (error != noErr)
        ThrowCommandErrorCode(error, kMessageUserNotSet);
}

void IsUserDeletedBody(CommandCall& call)
{
    const int32_t user = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    VSecurityProvider_7Q* p = Provider();
    const bool live = p != nullptr && user >= -32768 && user <= 32767 && p->UserRecord(int16_t(user)) != nullptr &&
                      !p->IsDeleted(int16_t(user));
    SetBooleanResult(call, !live);
}

// --- Changing the user, testing passwords, the table as a blob -------------------------

// A series of refusals: three within ten seconds cost the process ten seconds.
constexpr uint32_t kFailedLoginWindow = 600;
constexpr uint32_t kFailedLoginDelay = 600;
int gFailedLogins = 0;
uint32_t gFirstFailedLogin = 0;

// The scheduler holds a delayed process; where it runs the process on (its start-up
// method), the process yields until the time has passed all the same.
void SleepProcess(uint32_t ticks)
{
    const uint32_t start = TbTicksGet();
    DelayProcess(CurrentProcessNumber(), ticks);
    do
        YieldProcess();
    while (TbTicksGet() - start < ticks && !ApplicationQuitAsked());
}
FailedLoginSleep gFailedLoginSleep = SleepProcess;

void FailedLoginDelay()
{
    const uint32_t now = TbTicksGet();
    if (gFailedLogins == 0)
        gFirstFailedLogin = now;
    if (++gFailedLogins < 3)
        return;
    gFailedLogins = 0;
    if (now - gFirstFailedLogin <= kFailedLoginWindow)
        gFailedLoginSleep(kFailedLoginDelay);
}

bool PasswordSystemOn()
{
    VSecurityManager* m = TheSecurityManager();
    return m != nullptr && m->HasPasswordSystem();
}

// The text of a parameter, cut to a password's room.
std::string TextOf(CommandCall& call, int16_t n, size_t limit)
{
    std::string text = GetTextParamBytes(call, n);
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

// The group number bearing a name (the last one), 0 when none.
int16_t FindGroupByName(VSecurityProvider_7Q& p, ConstStringPtr name)
{
    int16_t found = 0;
    for (int set = 0; set < 2; ++set) {
        UserSet& s = set == 0 ? p.First() : p.Second();
        for (size_t i = 0; i < s.groups.size(); ++i) {
            uint8_t other[256];
            GetText(s.groups[i], kGroupName, kNameRoom, other);
            if (ComparePStringsIntlDefault(other, name) == 0)
                found = GroupNumber(set, i);
        }
    }
    return found;
}

// 289: the process takes another user: by name or number with a password, or through
// the password dialog. A refusal counts as a failed login.
void ChangeCurrentUserBody(CommandCall& call)
{
    SetOK(false);
    if (CurrentLanguageProcess().noUserInterface && call.count != 2)
        return; // a process without a screen cannot show the dialog
    VSecurityManager* m = TheSecurityManager();
    if (m == nullptr || !m->HasPasswordSystem())
        return;
    VSecurityToken* token = nullptr;
    OSErr code = noErr;
    if (call.count == 2) {
        std::string password = TextOf(call, 2, 255);
        const CommandOperand& first = call.Param(1);
        if (first.type == kLvAlpha || first.type == kLvText) {
            uint8_t name[256];
            GetStringParam(call, 1, name);
            if (!CommandErrorPending())
                token = m->GetTokenByName(name, &password);
        } else {
            const int32_t number = GetLongParam(call, 1);
            if (!CommandErrorPending() && number >= -32768 && number <= 32767)
                token = m->GetToken(int16_t(number), &password);
        }
        std::fill(password.begin(), password.end(), '\0');
        if (CommandErrorPending())
            return;
        code = token ? OSErr(noErr) : OSErr(kWrongUserErr);
    } else {
        token = PasswordListDialog({}, true, true);
        code = token ? OSErr(noErr) : OSErr(kUserCancelledErr);
    }
    if (token != nullptr) {
        SetProcessToken(CurrentProcessNumber(), token);
        token->Release();
        AdvanceUsersChangeStamp();
        gInterpreterServices.TurnOffPluginsOutsideUser();
        SetOK(true);
        return;
    }
    if (code == kWrongUserErr)
        FailedLoginDelay();
    if (code != kUserCancelledErr)
        SetProcessLastError(code);
}

// 338: whether the user named belongs to the group named, through nested groups too.
void UserInGroupBody(CommandCall& call)
{
    uint8_t user[256], group[256];
    GetStringParam(call, 1, user);
    GetStringParam(call, 2, group);
    if (CommandErrorPending())
        return;
    VSecurityProvider_7Q* p = Provider();
    bool in = false;
    if (p != nullptr && PasswordSystemOn()) {
        const int16_t u = FindUserByName(*p, user), g = FindGroupByName(*p, group);
        std::vector<int16_t> visited;
        in = u != 0 && g != 0 && UserIsInGroup(u, g, visited);
    }
    SetBooleanResult(call, in);
}

// 638: whether the password is the user's; a refusal counts as a failed login.
void ValidatePasswordBody(CommandCall& call)
{
    const int32_t number = GetLongParam(call, 1);
    std::string password = TextOf(call, 2, 255);
    if (CommandErrorPending())
        return;
    VSecurityManager* m = TheSecurityManager();
    bool valid = false;
    if (m != nullptr && m->HasPasswordSystem() && number >= -32768 && number <= 32767) {
        if (VSecurityToken* token = m->GetToken(int16_t(number), &password)) {
            valid = true;
            token->Release();
        } else {
            FailedLoginDelay();
        }
    }
    std::fill(password.begin(), password.end(), '\0');
    SetBooleanResult(call, valid);
}

} // namespace

int16_t GroupNumberOfName(ConstStringPtr name)
{
    VSecurityProvider_7Q* p = Provider();
    return p != nullptr && name != nullptr && name[0] != 0 ? FindGroupByName(*p, name) : int16_t(0);
}

bool GroupNameOfNumber(int16_t group, StringPtr name)
{
    name[0] = 0;
    VSecurityProvider_7Q* p = Provider();
    Handle h = p != nullptr && group != 0 ? GroupRecord(*p, group) : nullptr;
    if (h == nullptr)
        return false;
    GetText(h, kGroupName, kNameRoom, name);
    return true;
}

bool DesignerOrAdministratorElseRefuse()
{
    VSecurityManager* m = TheSecurityManager();
    VSecurityToken* token = CurrentToken();
    const bool privileged = m != nullptr && (token == nullptr ? m->IsDesignerOrAdministrator() : token->IsDesignerOrAdministrator());
    if (!privileged)
        ThrowCommandErrorCode(kNotDesignerErr, kMessageNotDesigner);
    return privileged;
}

namespace {

bool MayTransferUsers()
{
    VSecurityManager* m = TheSecurityManager();
    if (m != nullptr && m->IsDesignerOrAdministrator())
        return true;
    ThrowCommandErrorCode(kNotDesignerErr, kMessageNotDesigner);
    return false;
}

// 849: the Designer's or the Administrator's only. The blob holds what a users-and-
// groups exchange file holds: the second set's record as the structure stores it.
void UsersToBlobBody(CommandCall& call)
{
    SetOK(false);
    if (!MayTransferUsers())
        return;
    VSecurityProvider_7Q* p = Provider();
    if (p == nullptr)
        return;
    const std::vector<uint8_t> blob = p->ExportExchangeSet();
    Handle h = TbHandleNew(int32_t(blob.size()));
    if (h == nullptr) {
        ThrowCommandErrorCode(memFullErr, kMessageUserNotSet);
        return;
    }
    if (!blob.empty())
        std::memcpy(*h, blob.data(), blob.size());
    SetBlobParamHandle(call, 1, h);
    SetOK(!CommandErrorPending());
}

// 850: the record is read whole before anything is replaced; one that does not read
// leaves the table as it was. Its users' passwords are not carried: they are set again.
void BlobToUsersBody(CommandCall& call)
{
    SetOK(false);
    if (!MayTransferUsers())
        return;
    VSecurityProvider_7Q* p = Provider();
    LanguageValueRecord value = MakeUndefined();
    Handle given = GetBlobParamHandle(call, 1, value);
    if (CommandErrorPending() || p == nullptr) {
        ClearValue(value);
        return;
    }
    const uint8_t* bytes = given && *given ? reinterpret_cast<const uint8_t*>(*given) : nullptr;
    const OSErr error = bytes ? p->ImportExchangeSet(bytes, size_t(TbHandleGetSize(given))) : kDamagedUsersErr;
    ClearValue(value);
    if (error != noErr) {
        ThrowCommandErrorCode(error, kMessageUserNotSet);
        return;
    }
    SetOK(true);
}

} // namespace

FailedLoginSleep SetFailedLoginSleep(FailedLoginSleep sleep)
{
    const FailedLoginSleep previous = gFailedLoginSleep;
    gFailedLoginSleep = sleep ? sleep : SleepProcess;
    return previous;
}

bool UserIsInGroup(int16_t user, int16_t group, std::vector<int16_t>& visited)
{
    VSecurityProvider_7Q* p = Provider();
    Handle g = p ? GroupRecord(*p, group) : nullptr;
    if (g == nullptr || std::find(visited.begin(), visited.end(), group) != visited.end())
        return false;
    visited.push_back(group);
    for (int16_t member : Members(g)) {
        if (member == user)
            return true;
        if ((member > kCommandGroupBase || member < -kCommandGroupBase) && UserIsInGroup(user, member, visited))
            return true;
    }
    return false;
}

void InstallUserCommands()
{
    // A series of failed logins belongs to one run of the language.
    gFailedLogins = 0;
    RegisterCommandBody(182, CurrentUserNameBody);
    RegisterCommandBody(186, ChangePasswordBody);
    RegisterCommandBody(609, ListBody);
    RegisterCommandBody(610, ListBody);
    RegisterCommandBody(611, GetUserPropertiesBody);
    RegisterCommandBody(612, SetUserPropertiesBody);
    RegisterCommandBody(613, GetGroupPropertiesBody);
    RegisterCommandBody(614, SetGroupPropertiesBody);
    RegisterCommandBody(615, DeleteUserBody);
    RegisterCommandBody(616, IsUserDeletedBody);
    RegisterCommandBody(kCmdChangeCurrentUser, ChangeCurrentUserBody);
    RegisterCommandBody(kCmdUserInGroup, UserInGroupBody);
    RegisterCommandBody(kCmdValidatePassword, ValidatePasswordBody);
    RegisterCommandBody(kCmdUsersToBlob, UsersToBlobBody);
    RegisterCommandBody(kCmdBlobToUsers, BlobToUsersBody);
    // The access groups of methods, forms and plug-ins are the security manager's
    // answer for the process's user, or for the user named.
    gInterpreterServices.UserInGroup = [](int16_t group, ConstStringPtr user) {
        if (user == nullptr || user[0] == 0)
            return UserInGroup(group, nullptr);
        VSecurityProvider_7Q* p = Provider();
        VSecurityManager* m = TheSecurityManager();
        const int16_t number = p != nullptr ? FindUserByName(*p, user) : int16_t(0);
        VSecurityToken* token = m != nullptr && number != 0 ? m->GetToken(number, nullptr) : nullptr;
        if (token == nullptr)
            return group == 0 || !(m != nullptr && m->HasPasswordSystem());
        const bool in = UserInGroup(group, token);
        token->Release();
        return in;
    };
}
