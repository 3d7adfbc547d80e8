// The language's functions on numbers, texts, dates and times, and the statistics of
// a field over its table's current selection. StartLanguageRuntime installs them.
#pragma once

#include <cstdint>
#include <string>

// The rounding of the number functions: places -1 leaves the value unscaled.
double RoundReal(double value, int16_t places);
double TruncateReal(double value, int16_t places);
double IntegerPartOf(double value);
double FractionPartOf(double value);

// Statistics over n values given their sum and sum of squares; fewer than two values
// give 0.
double VarianceOf(int32_t n, double sum, double squares);

void InstallFunctionCommands();
