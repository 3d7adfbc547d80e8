// The current user's name.
#pragma once

#include "toolbox/Types.h"

// The current user's name (at most 80 characters): through the external password
// library when it is active, else from the users list.
void CurrentUserName(StringPtr out);
