// Paper sizes: the portrait width and height, in hundredths of a millimetre, of the
// paper codes of the printer settings (the Windows paper codes 1 to 68). The table is
// the printer driver's forms (host/Printing.h), so that the print session and the
// printer device measure paper alike.
#pragma once

#include <cstdint>

// Writes the code's width and height, 0 and 0 for a code without a size (24 to 26,
// 48, 49 and every code outside 1 to 68); the caller exchanges them for landscape.
void PaperSizeOfCode(int32_t code, int32_t* width, int32_t* height);
