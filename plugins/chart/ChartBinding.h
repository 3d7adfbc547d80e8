// Where an area keeps its chart: in the field of the form's table named after the
// area with an underscore ("Sales" -> "Sales_"), a picture or BLOB field; else in a
// chart file of that name (with ".9CT", else without) in the host's default folder.
#pragma once

#include "plugins/chart/ChartDocument.h"

#include <cstdint>
#include <string>

// The field number bound to the area in `table`; 0 when the table has no field of that
// name or the field is neither a picture nor a BLOB. The area's name is cut to 254
// characters before the underscore.
int16_t ChartFindBoundField(const ChartDocument& doc, int16_t table);
// The area's chart file names in the order they are tried.
std::string ChartAreaFileName(const ChartDocument& doc, bool withExtension);
// The area's chart read from its bound field, else from its chart file; nothing read
// leaves the document as it is. A damaged value is told (14510 item 5) and changes
// nothing.
void ChartLoadAreaChart(ChartDocument& doc, bool first);
// The chart stored into its bound field when a store is pending; the pending flag is
// cleared only when the store succeeded. 0 or the error.
int16_t ChartStoreToField(ChartDocument& doc);

void ChartInstallBinding();
