// The language's report commands (735 to 776 and 790 to 798) and the
// plug-in selectors 519 to 530 on report areas. Every command takes the area's
// reference first and looks it up among the live areas: an unknown or deleted one
// raises 9850, a parameter n out of range 9850 + n.
//
// The selectors' blocks: the table at 0 (0: the process's current table), a field at
// 2, a flag at 8, a text at 10; the report reference travels as a handle at 266 of a
// 12-byte block (a 32-bit zero, "NQR " and the area's reference, big-endian). 519 and
// 520 take a document handle at 266 (520 answers the new reference there); 522 answers
// its text as a new handle at 394; 530 takes its request as four characters at 272
// and its numbers at 276 and 280.
#pragma once

#include <cstdint>

enum : int16_t {
    kQRErrArea = 9850,
    kQRCommandFirst = 735,
    kQRCommandLast = 798,
};

void RegisterReportCommands();
void UnregisterReportCommands();
void RegisterReportSelectors();
void UnregisterReportSelectors();

class CQR_BuilderPlugin;
// The line checks the cell commands share (767 and 768): the 0-based total line of a
// line code of the area's report, -1 when the code names none.
int32_t ReportCellLineOf(const CQR_BuilderPlugin& area, int32_t line);

// The commands the report area answers.
bool IsReportAreaCommand(int16_t number);
