// The language's printing and print-option commands over the print jobs
// (PrintJobs.h), the printer's owner and margins (PrinterOwnership.h) and the print
// record's options (toolbox/PrintOptions.h).
//
//    6 PAGE BREAK({* | >})              only in the process that owns the printer
//  106 PRINT SETTINGS                   page set-up, then the job dialog
//  101 Printing page -> long            while a form prints, else -4
//  702 Get print position -> long, 703 GET PRINTABLE AREA(width {; height})
//  710 SET PRINT MARGINS(left; top; right; bottom)   -1 leaves a margin to the printer
//  711 GET PRINT MARGINS(left; top; right; bottom)
//  733 SET PRINT OPTION(option; value {; value})
//  734 GET PRINT OPTION(option; variable {; variable})   7 numeric, 8 text expected
//  785 PRINT OPTION VALUES(option; names {; array {; array}})   option 1 or 5
//  787 SET CURRENT PRINTER(name), 788 Get current printer -> text
//  216 QUICK REPORT CHECK({table})   51 when the table's selection is not empty
//  197 QUICK REPORT({table;} document | * {; hierarchy {; wizard {; search {; fourth}}}})
//      the document read (relative: the structure's folder) and run on the table; a
//      name that does not read, or the star, opens the editor; no table: 5
//  789 PRINTERS LIST(names {; drivers {; ports}})
//  708 Get print marker(marker) -> long, 709 SET PRINT MARKER(marker; position {; *})
//      only in the printing events of a printing form (else 71); with the star the
//      markers and objects below follow
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdPageBreak = 6, kCmdPrintSettings = 106, kCmdPrintingPage = 101,
                         kCmdPrintPosition = 702, kCmdGetPrintableArea = 703, kCmdSetPrintMargins = 710,
                         kCmdGetPrintMargins = 711, kCmdSetPrintOption = 733, kCmdGetPrintOption = 734,
                         kCmdPrintOptionValues = 785, kCmdSetCurrentPrinter = 787, kCmdGetCurrentPrinter = 788,
                         kCmdPrintersList = 789, kCmdQuickReportCheck = 216, kCmdQuickReport = 197,
                         kCmdGetPrintMarker = 708, kCmdSetPrintMarker = 709;

// A plug-in's current printer, option 100 of the current print record as 787 and 788
// set and read it: 563 writes its name at 10 (empty when the record has none), 564
// takes the name at 10 (270: 0 when the record accepted it, else -1).
inline constexpr int16_t kApiGetPrinterOption = 563, kApiSetPrinterOption = 564;

// Points to tenths of a millimetre (rounded) and back (truncated).
int32_t PointsToTenths(double points);
int32_t TenthsToPoints(int32_t tenths);

void InstallPrintCommands();
void RemovePrintCommands();
