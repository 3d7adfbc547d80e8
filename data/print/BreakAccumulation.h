// Break levels and the accumulators of form printing, per process: the subtotal table
// (sums per break level, read by the subtotal function) and the statistic table
// (running sum, sum of squares, minimum and maximum, read by the aggregate functions
// while a form prints). What to accumulate is read from the tokens of the output
// form's methods, or given by the accumulate command; the break-level command fixes
// the levels. Outside form printing the aggregates go over the whole selection.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// A subtotal entry keeps one sum per level 0 to 20; deeper levels never break.
inline constexpr int16_t kMaxBreakLevel = 20;
inline constexpr double kMinimumStart = 1e50;

struct SubtotalEntry {
    uint8_t kind = 0; // 0 sum; 1 and 2 are registered beside it and never accumulate
    double sums[kMaxBreakLevel + 1] = {};
    bool isField = true;
    int16_t field = 0;
    int16_t table = 0;
    std::string name; // a variable entry's name
};

struct StatisticEntry {
    uint8_t kind = 0; // 0 sum, 1 sum of squares, 2 never accumulated, 3 minimum, 4 maximum
    int16_t subKey = 0;
    double value = 0;
    bool isField = true;
    int16_t field = 0;
    int16_t table = 0;
    std::string name;
};

// The previous sort value of one level (texts up to 80 characters).
struct BreakValueSlot {
    bool set = false;
    uint8_t type = 0;
    std::string text;
    double real = 0;
    int64_t integer = 0;
};

struct FormPrintProcess {
    bool printing = false;          // a form printing run is going on
    bool footerPrinting = false;
    bool breakCommandGiven = false;
    bool firstRecordMark = false;
    int16_t breakLevels = 0;        // L
    int16_t pageBreakLevel = 0;
    int16_t currentBreakLevel = 0;
    std::vector<SubtotalEntry> subtotals;
    std::vector<StatisticEntry> statistics;
    std::vector<StatisticEntry> snapshot;
    bool readSnapshot = false;      // a page break's footer reads the snapshot
    std::vector<BreakValueSlot> breakValues;
    int16_t printedTable = 0;       // published by the run: the default table
    int32_t printedCount = 0;       // and the divisor of an average
    uint32_t tablesPrinted = 0;     // one bit per table
};
FormPrintProcess& CurrentFormPrint();
// Forgets every process's state (the end of printing, tests).
void ResetFormPrintProcesses();

void ResetSubtotals();
void ResetStatistics();
// 1-based index of the last matching entry, 0 when none. An empty name looks for a
// field entry.
int16_t FindSubtotalEntry(uint8_t kind, int16_t field, int16_t table, const std::string& name);
int16_t FindStatisticEntry(uint8_t kind, int16_t field, int16_t table, int16_t subKey, const std::string& name);

// The method scans: the watched commands followed by a field (table 0: the default
// table; numeric fields only) or a variable register entries, one per field or name.
void ScanMethodForSubtotals(Handle lines, int32_t lineCount, int16_t defaultTable);
void ScanMethodForStatistics(Handle lines, int32_t lineCount, int16_t defaultTable);
// The output form's object and form methods, then the table's own method.
void RegisterFormSubtotals(int16_t table);
void RegisterFormStatistics(int16_t table);

void AccumulateSubtotals(int16_t lowestResetLevel);
void AccumulateStatistics();

double GetSubtotal(uint8_t kind, int16_t field, int16_t table, int16_t level, const std::string& name);
double GetStatistic(uint8_t kind, int16_t field, int16_t table, int16_t subKey, const std::string& name);

// Kind 1 sum, 2 average, 3 maximum, 4 minimum over the table's current selection; the
// record `skip` is left out (-1: none, and the start value is the kind's neutral one).
// An average divides by the values folded in (0 for none).
double ComputeSelectionStatistic(int16_t kind, int16_t table, int16_t field, int32_t skip, double start);

// A field's value as a real (8-byte integers converted), for the accumulators; false
// for a type that does not accumulate.
bool NumericFieldValue(int16_t table, int16_t field, double* out);

// Commands 97, 302 and 303 and the aggregates 1 to 4, 26 to 28 during form printing.
void InstallBreakCommands();
void RemoveBreakCommands();
