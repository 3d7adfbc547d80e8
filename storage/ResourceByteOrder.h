// Conversion of stored resource data between a file's byte order and the machine's,
// chosen by resource type. ConvertResourceFromFileOrder runs after reading (counts are
// taken after their conversion), ConvertResourceToFileOrder before writing (counts
// taken before theirs); the two are mirror images.
//
// Both answer true when the type is known (also when convert is false: nothing is
// done) and false for an unknown type, whose data are left as they are. A layout that
// needs more bytes than `length` sets the byte-order error flag and stops.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

bool ConvertResourceFromFileOrder(bool convert, ResType type, int32_t length, void* data);
bool ConvertResourceToFileOrder(bool convert, ResType type, int32_t length, void* data);

// The resources of the framework's own resource files (its in-memory files and the
// clipboard). True when the type is known and its layout settled here; false leaves
// the data as they are. The description types whose layout is the framework's own
// (window, control and menu items) are left to their readers, which convert them.
bool FlipFrameworkResource(bool convert, bool toFile, ResType type, int32_t length, void* data);

// 'PA7Q' users and groups (the conversion by type leaves them alone: they are stored
// scrambled). The users layer calls this on its data; with `unscramble` the data go
// through its scrambling routine first. -50 when a record template is missing,
// -193 when the counts run past the length.
OSErr ConvertUsersResource(bool toFile, int32_t length, void* data, bool unscramble);

// One stored line of code: its 16-byte header and its tokens, converted as the method
// resources convert each of their lines. False when the header or the tokens do not fit
// `length` (the data are then partly converted and not to be used).
bool ConvertCodeLine(bool toFile, int32_t length, void* data);

// The template numbers the table names (for checks that every one is loaded).
const int16_t* ResourceByteOrderTemplates(int32_t* count);

// Hooks of the layers the conversion hands data to. Until they exist: the users
// layer's scrambling of 'PA7Q' is the identity (and 'PA7Q' is reported unknown while
// its record templates are missing), and 'SYNT' is reported unknown.
struct ResourceByteOrderHooks {
    std::function<void(void* data, int32_t length)> UnscrambleUsers;
    std::function<bool(ResType type, int32_t length, void* data, bool toFile)> ConvertSyntax;
};
void SetResourceByteOrderHooks(ResourceByteOrderHooks hooks);
