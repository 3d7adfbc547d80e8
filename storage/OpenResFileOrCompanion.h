// Opening a resource file of the toolbox layer's own format with the ".RSR" companion
// fallback: when a file holds no resources of its own, the file of the same name with
// ".RSR" in place of its extension (a "." among its last four characters) is opened
// from the same folder instead.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/Types.h"

// The toolbox layer's reference number, or -1.
int16_t OpenResFileOrCompanion(const TbFileSpec& spec, int8_t permission);
