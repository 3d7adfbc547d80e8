// The commands on the users and groups of the password system: lists, properties,
// the current user's name and password, and deleting users.
#pragma once

#include <cstdint>
#include <vector>

enum : int16_t {
    kMessageUserNotSet = 106,
    kMessageNoSuchUser = 107,
    kMessageNoSuchGroup = 108,
};
inline constexpr int16_t kCommandGroupBase = 15000; // group n is 15000 + n in the commands
inline constexpr int16_t kRefusedErr = -9937;

// Whether the user belongs to the group (a command group number), directly or
// through groups inside it; a group met again is not entered twice.
bool UserIsInGroup(int16_t user, int16_t group, std::vector<int16_t>& visited);

void InstallUserCommands();
