// User forms: named variants of a base form kept in a user resource file. For each
// base form the file holds the list 'FO9U' (id = the base form's 'FO7Q' id) naming its
// user forms, each user form's 'FO7Q' under an id of its own, and 'FOst' (same id) the
// stamp of the base form it was copied from; a user form whose stamp no longer agrees
// with its base form's is out of date.
//
// 'FO9U': u32 version (1; a value above 0xFFFFFF reads the whole record byte-reversed),
// u32 count, then per entry u16 the user form's id, u16 L = name length + 1, L bytes the
// name as a Pascal string (taken only when L < 33). Written big-endian.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VPictData;

inline constexpr ResType kUserFormListType = MakeOSType('F', 'O', '9', 'U');
inline constexpr ResType kUserFormStampType = MakeOSType('F', 'O', 's', 't');

inline constexpr int16_t kUserFormNotWritten = -9752;
inline constexpr int16_t kUserFormNoFile = -9756;
inline constexpr int16_t kUserFormNotFound = -9757;
inline constexpr int16_t kUserFormNameTaken = -9758;
inline constexpr int16_t kUserFormUnreadable = -9750;

struct UserFormEntry {
    int16_t id = 0;
    uint8_t name[32] {};
};
using UserFormList = std::vector<UserFormEntry>;

// False for a damaged record or a version above 1.
bool ReadUserFormList(const uint8_t* bytes, int32_t size, UserFormList* out);
std::vector<uint8_t> WriteUserFormList(const UserFormList& list);
// The id of the first entry of that name (compared as the program compares names), 0
// when none.
int16_t FindUserForm(const UserFormList& list, ConstStringPtr name);

// The design resource file and the user file the operations below work on (-1: none
// open); set by whoever opens them.
struct UserFormFiles {
    int16_t design = -1;
    int16_t user = -1;
};
UserFormFiles& TheUserFormFiles();

// The stamp of form `id` of the design file (from its bytes) or of a user form in the
// user file (the one it was copied with); 0 when there is no such form.
uint32_t DesignFormStamp(int16_t id);
uint32_t UserFormStamp(int16_t id);

// The base form's list as the user file holds it (cached for one base id); an empty
// list when the file has none; false without a user file or for a damaged list.
bool CachedUserFormList(int16_t baseId, UserFormList* out);
void DropUserFormCache();
// The id of the user form `name` of base form `baseId`; with `create` it is made (or
// refreshed from its base when out of date). 0 when there is none or it failed.
int16_t FindOrCreateUserForm(int16_t baseId, ConstStringPtr name, bool create);
// True when the list was written (or removed with its last entry).
bool DeleteUserForm(int16_t baseId, ConstStringPtr name);
// The names of the base form's user forms that are up to date; -9756 without a user file.
int16_t ForEachUserForm(int16_t baseId, const std::function<void(ConstStringPtr name)>& visit);

// The language's operations: 0 or one of the codes above.
int16_t NewUserFormCommand(int16_t formId, ConstStringPtr name);
int16_t DeleteUserFormCommand(int16_t formId, ConstStringPtr name);
// The up-to-date user form `name` of form `formId` of table `table` drawn into a new
// picture of the form's size (the caller's to delete): 0, -9757 as for the deletion,
// or -9750 when the user form cannot be read.
int16_t GetUserFormPicture(int16_t table, int16_t formId, ConstStringPtr name, VPictData** picture);
