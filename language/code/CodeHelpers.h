// Two code helpers beside those of StructureHelpers.h: the name of a screen size and
// the print abort of the debugger and the design windows.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The entry of 'SCD#' 852 whose sizes are within 5 of both (the first against its
// word at 66, the second against its word at 64); else item 29 of 'STR#' 852. At most
// `maximum` characters.
void FindScreenName(int16_t first, int16_t second, StringPtr out, int16_t maximum);

// The method number of a form object record by its kind (field, active object, list
// box), 0 for other kinds.
int16_t GetObjectMethodNumber(const uint8_t* object);
// A form object's name for display: an active object's or a list box's own name, a
// field object's field as [Table]Field (its table byte, else the form's table `table`);
// at most `maximum` characters, empty for other kinds.
void GetObjectName(Handle table, const uint8_t* object, StringPtr out, int16_t maximum);
// Fills the method code's entry for object names.
void InstallObjectNames();

// Aborts the current print job unless the program is busy printing.
void AbortPrintingUnlessBusy();

enum : int16_t {
    kScreenSizesResource = 852,
    kItemOtherScreen = 29,
};
