// What the engine core asks of the language runtime: a formula (one line of tokenised
// code) evaluated for the current records. Until the runtime starts no formula can be
// evaluated, and a sort by a formula fails.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

// A formula's result as the engine compares it: alpha (text and fixed strings, at
// most 80 characters), real, date (day + 100 × month + 10,000 × year), or a signed
// integer (booleans 0 or 1, integers, longs, times, 8-byte integers).
struct FormulaResult {
    enum Kind : uint8_t { kAlpha, kReal, kDate, kInteger } kind = kInteger;
    std::string text;
    double real = 0;
    int64_t integer = 0;
};

struct EngineLanguageServices {
    // False on a language error (the error stays the process's last one).
    std::function<bool(Handle formula, int16_t table, FormulaResult& out)> EvaluateFormula =
        [](Handle, int16_t, FormulaResult&) { return false; };
};

inline EngineLanguageServices gEngineLanguage;
