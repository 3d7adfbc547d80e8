// Label drawing and label printing: the records of a table's current selection
// printed as labels of the current layout, placed in the grid of each page in the
// layout's fill order from its start position, each record getting the layout's
// number of labels, drawn from the layout's elements (or the chosen output form
// printed into each label's rectangle). The same element drawing serves the editor
// at its preview scale.
#pragma once

#include "data/print/LabelLayout.h"

#include <cstdint>
#include <string>
#include <vector>

// A place in the page grid (from 1).
struct LabelSlot {
    int16_t column = 1;
    int16_t row = 1;
};

// The first place the start position names.
LabelSlot FirstLabelSlot(const LabelLayout& layout);
// The next place in the fill order; true when it lies on a new page.
bool AdvanceLabelSlot(const LabelLayout& layout, LabelSlot& slot);

// One label of a run.
struct PlacedLabel {
    int32_t record = 0;  // position in the selection, from 0
    int16_t copy = 0;    // from 0
    int32_t page = 1;
    LabelSlot slot;
};
// Where the labels of `records` records go (pages begun only when labels follow).
// In across-first order `lastPage` (the print record's) ends the run at the end of
// that page unless copies of the current record remain; 0 means no limit.
std::vector<PlacedLabel> PlanLabels(const LabelLayout& layout, int32_t records, int32_t lastPage);

// The label area (the page's usable part inside the four margins), in the print
// record's coordinates.
TbRect LabelArea(const LabelLayout& layout);
// Fits the rows into the area's height: the label height moves a point at a time
// while the leftover exceeds the rows in magnitude (the new height stays in the
// layout). Answers the leftover that remains (negative: the rows overrun).
int32_t FitLabelRows(LabelLayout& layout, int32_t areaHeight);
// The top of a row below the area's top: the rows before it at the step, each step
// one point longer (or shorter) while the fit's leftover lasts, so that the rows
// take up the leftover instead of leaving it below the last one.
int32_t LabelRowOffset(int16_t row, int32_t downStep, int32_t fitError);
// Marks each element inside the label or not; true when some element crosses the
// label's edge (every label is then clipped to its own rectangle).
bool MarkElementsInside(LabelLayout& layout);

// A field line's text for the table's current record; the editor's caption instead
// when `caption`.
std::string LabelFieldLineText(const LabelElement& element, bool caption);
// A field's value as the label shows it (by the field's type, with the display
// format); empty for pictures, BLOBs and subtables.
std::string LabelFieldValueText(int16_t table, int16_t field, const std::string& format);

// Draws one element into the current port, in print mode at (h, v) at scale 1 with
// the current record's values, else at the layout's preview scale with captions.
void DrawLabelElement(const LabelLayout& layout, int16_t element, int16_t h, int16_t v, bool print, bool printColours);
// All elements in order (or the output form's picture centred in the label).
void DrawLabel(const LabelLayout& layout, bool force);

struct LabelPrintOutcome {
    int32_t labels = 0;
    int32_t pages = 0;
    int16_t error = 0;
    bool clipped = false;
    bool cancelled = false; // a dialog was cancelled
    bool looped = false;    // the records were walked
};
// A layout without a row, a column or a label's width or height prints nothing.
inline constexpr int16_t kLabelSettingsError = -50;
bool LabelGridUsable(const LabelLayout& layout);

enum class LabelDialogs { None, PrintJob, PageSetupAndPrintJob };
// Prints the selection of `table` with `layout` after the dialogs asked for. The
// first print error is told once (an alert) and ends the run; a layout whose grid
// has no place for a label tells so and prints nothing.
LabelPrintOutcome PrintLabelsWith(LabelLayout& layout, int16_t table, LabelDialogs dialogs);
// Prints the selection of `table` with the current layout through the print jobs
// (after the print-job dialog unless `noDialog`); -108 without a layout.
LabelPrintOutcome PrintLabels(int16_t table, bool noDialog);
const LabelPrintOutcome& LastLabelPrintOutcome();

// The user environment's Special > Labels...: the editor, then the labels when the
// user chose to print.
void RunLabelsOnTable(int16_t table);

void InstallLabelPrinting();
void RemoveLabelPrinting();
