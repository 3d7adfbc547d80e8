// Whether the database runs compiled code. Native code stored in a structure cannot
// run in this program, so the runtime always interprets; the compiled-mode branches of
// the values, the variables and the references stay for a future native back end and
// follow this switch.
#pragma once

#include <cstdint>

inline bool RunningCompiledCode() { return false; }

struct LanguageValue;

// The variables of compiled code's areas, asked first for process and interprocess
// variables while compiled code runs. Without compiled code nothing answers. Each
// process has its own (LanguageProcessState::compiledHooks): a dialog that clears them
// and then yields leaves other processes' access alone.
struct CompiledVariableHooks {
    bool (*get)(uint8_t scope, const unsigned char* name, LanguageValue& out) = nullptr;
    bool (*set)(uint8_t scope, const unsigned char* name, const LanguageValue& value) = nullptr;

    bool Get(uint8_t scope, const unsigned char* name, LanguageValue& out) const
    {
        return get && get(scope, name, out);
    }
    bool Set(uint8_t scope, const unsigned char* name, const LanguageValue& value) const
    {
        return set && set(scope, name, value);
    }
};
