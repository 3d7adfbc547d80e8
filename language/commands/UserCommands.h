// The commands on the users and groups of the password system: lists, properties,
// the current user's name and password, deleting users, changing the process's user,
// testing a password or a membership, and the whole table to and from a blob.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

enum : int16_t {
    kMessageUserNotSet = 106,
    kMessageNoSuchUser = 107,
    kMessageNoSuchGroup = 108,
};
inline constexpr int16_t kCommandGroupBase = 15000; // group n is 15000 + n in the commands
inline constexpr int16_t kRefusedErr = -9937;
// Commands on the current user and on the whole table.
inline constexpr int16_t kCmdChangeCurrentUser = 289, kCmdUserInGroup = 338, kCmdValidatePassword = 638,
                         kCmdUsersToBlob = 849, kCmdBlobToUsers = 850;
inline constexpr int16_t kWrongUserErr = -9978;    // no such user, or the wrong password
inline constexpr int16_t kUserCancelledErr = -128;
inline constexpr int16_t kNotDesignerErr = -9949;  // the table is the Designer's and the Administrator's
inline constexpr int16_t kMessageNotDesigner = 108;
inline constexpr int16_t kDamagedUsersErr = -193; // a users blob that does not read whole

// Whether the user belongs to the group (a command group number), directly or
// through groups inside it; a group met again is not entered twice.
bool UserIsInGroup(int16_t user, int16_t group, std::vector<int16_t>& visited);

// How the process waits out a series of failed logins (tests record it instead; null
// puts the process's own delay back); the one it replaces.
using FailedLoginSleep = void (*)(uint32_t ticks);
FailedLoginSleep SetFailedLoginSleep(FailedLoginSleep sleep);

void InstallUserCommands();

// The group of that name in either table (the last one bearing it), 0 for none.
int16_t GroupNumberOfName(ConstStringPtr name);
// The group's name into name[256]; false (empty) for no such group.
bool GroupNameOfNumber(int16_t group, StringPtr name);
// True for the Designer or an Administrator (the calling process's user); anyone else
// is refused with -9949 and its message.
bool DesignerOrAdministratorElseRefuse();
