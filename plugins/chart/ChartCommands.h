// The families of chart commands put into the dispatch table, and what several of
// them share.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>

struct ChartLineStyle;
struct ChartFillStyle;

void ChartInstallColourCommands();
void ChartInstallEventCommands();
void ChartInstallDocumentCommands();
void ChartInstallObjectCommands();
void ChartInstallCreationCommands();
void ChartInstallAttributeCommands();
void ChartInstallAxisCommands();
void ChartInstallSeriesCommands();
void ChartInstallMenuCommands();

// The language's colour (red lowest) and the records' (red highest), both ways.
int32_t ChartColourFromLanguage(int32_t colour);
int32_t ChartColourToLanguage(int32_t packed);

// The document's rectangle (its page; a letter page from the origin when it has
// none), v growing upward.
ChartDocRect ChartDocumentRect(const ChartDocument& doc);
// The document marked changed.
void ChartMarkModified(ChartDocument& doc);
// The objects named by `reference` (-2 the whole document with its settings, -1 all,
// 0 the selection, else the object of that id) stored into a picture or BLOB field of
// the current record: mode 1 their picture, 2 an empty picture carrying the document,
// else their picture carrying it. 0 or the error (a field of another type refused).
int16_t ChartStoreObjectsInField(ChartDocument& doc, int32_t reference, int16_t table, int16_t field, int16_t mode);
// The chart object's values fetched again from its source (with `ask`, after the
// user agrees: 20 when not); 0 for a chart without a source.
int16_t ChartUpdateChartValues(ChartDocument& doc, Handle object, bool ask);
// The document's line and fill for new objects given to an object; with
// `keepUnsetLine` a default line never set leaves the object's own pen.
void ChartApplyNewObjectDefaults(ChartDocument& doc, Handle object, bool keepUnsetLine);
// The corner radius (document units) and the line ends (0 none, 1 start, 2 end, 3 both)
// of new objects; a negative value keeps the default.
void ChartSetNewObjectShapeDefaults(ChartDocument& doc, int32_t radius, int16_t lineEnds);
// The document's attributes for new objects (a line width never set is 1 pt).
void ChartNewObjectDefaults(ChartDocument& doc, ChartLineStyle* line, ChartFillStyle* fill, int32_t* radius,
    uint8_t* lineEnds);
// The area asked to draw the rectangle again (in one piece while a command runs).
void ChartInvalidateDocRect(ChartDocument& doc, const ChartDocRect& rect);

// A new chart of the tab-separated text on the scrap, of the document's type for new
// charts (columns when none was chosen), placed in the view and selected.
int16_t ChartChartFromScrapData(ChartDocument& doc);
