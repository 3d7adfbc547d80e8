// The structure header of an older version (format 10 to 14) brought to format 15 when
// the Designer or the Administrator opens it, and the structure's 'IN7Q' moved from its
// toolbox resource file into the structure file.
#pragma once

#include "toolbox/Types.h"

inline constexpr ResType kStructureInfoType = 0x494E3751; // 'IN7Q'
inline constexpr int16_t kOpenMessageList = 400;

// True when the open may go on. `header` is 'PR7Q' 0 of the structure (its format
// byte at 4, the format it had before at 5); with `apply` it is changed in place and
// marked changed. Below format 10 nothing is done (false); 16 and above are told and
// refused; a structure holding compiled code only is refused (its code cannot be
// kept up to date). 'IN7Q' moves only when the toolbox file holds an 'IN7Q' 1 to take
// the place of the structure's: nothing is removed without a replacement.
bool UpgradeStructureHeader(Handle header, bool apply);

// Puts it behind the open.
void InstallStructureHeaderUpgrade();
