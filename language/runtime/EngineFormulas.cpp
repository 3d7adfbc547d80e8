// Formulas the engine evaluates for the current records (sorting by a formula): one
// tokenised line run as an expression, its value handed over in the engine's terms.
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "engine/services/LanguageServices.h"
#include "toolbox/Memory.h"

#include <algorithm>

namespace {

// Runs the formula as an expression and packs its result into `out`. A missing formula returns
// false with `out` untouched; after a language error `out` holds its defaults and the result is
// false.
bool EvaluateFormula(Handle formula, int16_t table, FormulaResult& out)
{
    if (formula == nullptr || *formula == nullptr)
        return false;
    LanguageValueRecord value;
    ExecuteTokens(nullptr, 0, formula, kExpressionMode, value, table, 0, 0, 0, nullptr, nullptr);
    // A language error leaves its stop code.
    bool ok = CurrentLanguageProcess().stopCode == 0;
    out = FormulaResult {};
    if (ok) {
        switch (value.type) {
        case kLvAlpha:
            out.kind = FormulaResult::kAlpha;
            out.text.assign(reinterpret_cast<const char*>(value.Alpha() + 1), value.Alpha()[0]);
            break;
        case kLvFixedString:
            out.kind = FormulaResult::kAlpha;
            out.text.assign(reinterpret_cast<const char*>(value.FixedText() + 1), value.FixedText()[0]);
            break;
        case kLvText: {
            Handle h = value.TextHandle();
            // The count is held to the handle's real size, so a text whose recorded count exceeds
            // its body is not read past its end. At most 80 characters are handed over.
            int32_t n = h != nullptr && *h != nullptr ? std::min<int32_t>(value.TextCount(), TbHandleGetSize(h)) : 0;
            out.kind = FormulaResult::kAlpha;
            if (n > 0)
                out.text.assign(reinterpret_cast<const char*>(*h), size_t(std::min(n, 80)));
            break;
        }
        case kLvReal:
            out.kind = FormulaResult::kReal;
            out.real = value.Real();
            break;
        case kLvDate:
            out.kind = FormulaResult::kDate;
            // The three parts are weighted so that comparing the integers compares the dates: 15,
            // 3 and 2024 at offsets 2, 4 and 6 give 15 + 300 + 20240000 = 20240315.
            out.integer = int64_t(value.Get<int16_t>(2)) + 100 * int64_t(value.Get<int16_t>(4)) +
                          10000 * int64_t(value.Get<int16_t>(6));
            break;
        case kLvBoolean:
            out.integer = value.Boolean() ? 1 : 0;
            break;
        case kLvInteger:
            out.integer = value.Integer();
            break;
        case kLvLong:
        case kLvTime:
            out.integer = value.Long();
            break;
        case kLvLong8:
            out.integer = value.Long8();
            break;
        default:
            break; // undefined and other kinds sort as 0
        }
        // Alpha and fixed strings are taken whole above and cut here to the limit the text case
        // already applied.
        if (out.kind == FormulaResult::kAlpha && out.text.size() > 80)
            out.text.resize(80);
    }
    // Cleared on failure too, and only after the characters were copied into `out`, since they
    // were read from the value's own storage.
    ClearValue(value);
    return ok;
}

} // namespace

// Installs the evaluator in the engine's hook table; it has to run before the engine asks for a
// formula.
void StartEngineFormulas() { gEngineLanguage.EvaluateFormula = EvaluateFormula; }
