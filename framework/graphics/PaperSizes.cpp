/*
 * Passes the lookup straight to the host's form table, unchanged.
 */
#include "framework/graphics/PaperSizes.h"

#include "host/Printing.h"

void PaperSizeOfCode(int32_t code, int32_t* width, int32_t* height) { gdi::PaperFormSize(code, width, height); }
