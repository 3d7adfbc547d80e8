// The form-driven dialog class lives with the framework's windows.
#pragma once

#include "framework/windows/VDial7Q.h"
