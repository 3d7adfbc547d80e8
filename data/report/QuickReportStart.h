// The report folder's step in the program's start and end.
#pragma once

#include <cstdint>

void InstallQuickReport();
void ReleaseQuickReport();
// Between the two.
bool QuickReportInstalled();

// The quick report of a table's current selection: a column for each field in
// structure order and a last line counting the records, printed (or previewed, as the
// print-job dialog chose) through the document's printer output. The header shows
// the table's name and "page/date".
void RunSelectionReport(int16_t table);
class CQR_Document;
// The same report in a document (false when the table has no column to show).
bool FillSelectionReport(CQR_Document& document, int16_t table);
