// The form editor's commands on the form as a whole: duplicating the selection,
// scaling every object, printing what the editor shows, and the page commands that ask
// first.
#pragma once

#include "design/formeditor/FormResource.h"

#include <cstdint>

inline constexpr int16_t kScaleAction = 6;
inline constexpr int16_t kDuplicateAction = 9;
inline constexpr int16_t kFillMatrixAction = 18;
// The OLE tools plug-in's area as a form's variable names it, and a plug-in area's
// sub-kind.
inline constexpr const char* kOleAreaName = "OLE Area";
inline constexpr int32_t kPluginAreaSubKind = 11;
inline constexpr int16_t kDeleteMethodsAction = 12;
// The undo steps of a data type and a sub-type set on several objects at once.
inline constexpr int16_t kDataTypeAction = 21;
inline constexpr int16_t kSubTypeAction = 22;
// The default offset of a copy and the Shift step of the arrow keys ('FOpt').
inline constexpr int16_t kDuplicateOffsetSetting = 1003;
inline constexpr int16_t kDuplicateOffsetDefault = 20;
// Magnetism ('FOpt', on by default).
inline constexpr int16_t kMagnetismSetting = 1000;
// The scale dialog: "r1" 134 %, "r2" 75 %, "r3" the ratio typed into "vRatio", "cb4"
// the flag passed to every object.
inline constexpr const char* kScaleForm = "Scale";
// The modules' texts: 9 an object method that another user holds.
inline constexpr int16_t kModuleTexts = 444;
inline constexpr int16_t kMethodLockedItem = 9;
// Whether another user holds the object's method (its module keeps it from changes).
bool MethodHeldElsewhere(const LayoutObject* object);

// What a sheet of paper holds when the editor prints: the printable rectangle, the
// extent of the objects, and the sheets' origins left to right, then top to bottom.
struct PrintSheets {
    int16_t width = 0, height = 0;
    int16_t across = 0, down = 0;
};
PrintSheets LayOutPrintSheets(const TbRect& extent, int16_t pageWidth, int16_t pageHeight);
