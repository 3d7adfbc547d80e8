// The joined form of a dialog's arrays lives with the dialog provider's variables.
#pragma once

#include "host/DialogArrays.h"
