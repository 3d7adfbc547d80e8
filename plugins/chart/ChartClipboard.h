// Cut, copy, paste, clear and duplicate of a chart document's objects. What is copied
// goes on the scrap as a picture with the objects' block appended, and is kept as the
// plug-in's private copy while the scrap's change count stays the one seen at copy
// time; another program's scrap is read as 'TEXT' or 'PICT'.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>

// The last edit command of a document after a paste or duplicate, and after a cut.
inline constexpr uint8_t kChartLastEditPaste = 5;
inline constexpr uint8_t kChartLastEditCut = 6;
// The step of a first duplicate: 10 pixels right and down.
inline constexpr int32_t kChartDuplicateStep = 10240;

// The scrap cleared and the private copy released; the new count remembered.
void ChartPrepareScrap();
// The private copy, or null when the scrap changed since it was made.
Handle ChartPrivateScrap();
// The objects of the list recorded at actual size (in a port of its own when none is
// current); null when nothing could be recorded (error 8).
Handle ChartObjectsPicture(ChartDocument& doc, Handle list);

// 0, 15 when nothing is selected, else the error; the document is unchanged on failure.
int16_t ChartCopyObjects(ChartDocument& doc);
int16_t ChartCutObjects(ChartDocument& doc);
int16_t ChartClearObjects(ChartDocument& doc);
// 0 also when the scrap holds nothing usable (nothing is pasted then).
int16_t ChartPasteCommand(ChartDocument& doc);
int16_t ChartDuplicateCommand(ChartDocument& doc);
// A new selection ends a run of duplicates.
void ChartEndDuplicateRun(ChartDocument& doc);
