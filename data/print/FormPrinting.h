// Printing a table's selection (or its current record) through its output form: the
// page header, the break headers, each record's detail, the break areas with their
// subtotals, page breaks and the page footer, page by page through the print jobs.
// The records print in the selection's order; breaks follow the sort criteria last
// applied to it. The body of the print-selection and print-record commands and of
// the user environment's File > Print.
#pragma once

#include "toolbox/PrintRecord.h"

#include "toolbox/Types.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class VPrintingFormContext;

// The output form's markers: the number of break areas n (1 to 10) and M[0] .. M[23].
struct OutputFormMarkers {
    int16_t areas = 1;
    int16_t m[24] = {};
    // Band limits, kept in order.
    int16_t HeaderBottom() const { return std::max<int16_t>(m[2], 0); }
    int16_t DetailTop() const;
    int16_t DetailBottom() const { return std::max(m[3], HeaderBottom()); }
    // Break area k (1 .. n) spans BreakTop(k) to BreakBottom(k).
    int16_t BreakTop(int16_t k) const { return k <= 1 ? DetailBottom() : BreakBottom(int16_t(k - 1)); }
    int16_t BreakBottom(int16_t k) const;
    int16_t FooterTop() const { return BreakBottom(areas); }
    int16_t FooterBottom() const { return std::max(m[1], FooterTop()); }
    int16_t BreakHeaderLevels() const { return m[0] >= 1 && m[0] <= 10 ? m[0] : int16_t(0); }
    // Header of break level c (1 .. M[0]).
    int16_t BreakHeaderTop(int16_t c) const;
    int16_t BreakHeaderBottom(int16_t c) const;
};
OutputFormMarkers MarkersOf(const VPrintingFormContext& context);

// One nested context of a run.
struct FormPrintEntry {
    VPrintingFormContext* context = nullptr;
    int16_t table = 0;
    TbRect page { 0, 0, 0, 0 };
    int16_t headerHeight = 0;
    int16_t bottomReserve = 0;
};

struct FormPrintState {
    int16_t usableBottom = 0;
    int16_t bottomReserve = 0;
    int16_t footerHeight = 0;
    int16_t sliceHeight = 16;
    std::vector<FormPrintEntry> entries;
};

// The results go to OK. `currentOnly` prints the table's loaded record alone.
void PrintFormSelection(int16_t table, bool noDialogs, bool keepSettings, bool currentOnly);

// How the last run ended (the menu item tells where its document went).
struct FormPrintOutcome {
    bool documentMade = false;
    int16_t error = 0;
    std::string reason;
    int32_t pagesPrinted = 0;
    bool tallerThanPage = false;
};
// The table's form of that index (in its form list) printed for the current record
// with its corner at the rectangle's, cut to it, on the current port (a label's
// output form); false when there is no such form.
bool PrintFormInRect(int16_t table, int16_t formIndex, const TbRect& rect);
const FormPrintOutcome& LastFormPrintOutcome();
// The output form the table's labels print in: its index in the form list and the
// height of its detail band (the whole form's without one; at least 1); false when
// the table has none.
bool OutputFormLabelBand(int16_t table, int16_t* formIndex, int16_t* detailHeight);
// The page settings stored with the table's output form; false when it has none (a
// form never given page settings) or the table has no output form.
bool OutputFormPrintRecord(int16_t table, PrintRecord* out);
// Set when a method changed the print settings (the settings dialog accepted, or a
// print option set): the next print command prints with them, no dialog, and clears
// it unless given the greater-than sign.
bool& PrintSettingsDone();

// Where drawing happens, for tests: every band drawn (form top and bottom, event,
// page number and page position), and every event run.
struct FormPrintTraceStep {
    char what = 0; // 'h' page header, 'b' break header, 'd' detail, 'a' break area, 'f' footer, 'p' page ends
    int16_t level = 0;
    int16_t top = 0, bottom = 0;
    int32_t page = 0;
    int16_t position = 0;
    int32_t record = -1;
};
std::vector<FormPrintTraceStep>& FormPrintTrace();
bool& FormPrintTracing();
// Called with each step while tracing (null: none).
using FormPrintTraceHook = void (*)(const FormPrintTraceStep& step);
FormPrintTraceHook& FormPrintHook();

// The commands 60 and 71 and the user environment's entry; taken back at the end.
void InstallFormPrinting();
void RemoveFormPrinting();
