// Methods as the user types them: lines tokenised as the method editor does, run as
// one method in the current process, and the process variables they leave read back.
#pragma once

#include "host/Fiber.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace typedmethods {

// A method line tokenised as the method editor does when the user types it.
inline Handle TypedLine(const std::string& text)
{
    Handle line = NewTokenLine();
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
    return line;
}

// The line's stored bytes, as a structure keeps a method; the line is disposed.
inline std::vector<uint8_t> LineBytes(Handle line)
{
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*line), reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
    TbHandleDispose(line);
    return bytes;
}

inline std::vector<std::vector<uint8_t>> TokenisedLines(const std::vector<std::string>& texts)
{
    std::vector<std::vector<uint8_t>> out;
    for (const std::string& text : texts)
        out.push_back(LineBytes(TypedLine(text)));
    return out;
}

// Runs the typed lines as one method in the current process; its stop code.
inline int16_t RunTypedLines(const std::vector<std::string>& texts)
{
    MethodCodeBuilder method;
    for (const std::string& text : texts)
        method.AddLine(TypedLine(text));
    MethodCode code = method.Take(true);
    CurrentLanguageProcess().stopCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    const int16_t stop = CurrentLanguageProcess().stopCode;
    DisposeMethodCode(&code);
    return stop;
}

// A variable read by name. The value is the variable's own (its text handle is not a
// copy), so it is copied out and never cleared here.
inline LanguageValueRecord ReadVariable(uint8_t scope, const char* name)
{
    LanguageValueRecord v;
    uint8_t p[32] = { uint8_t(std::min<size_t>(std::strlen(name), 31)) };
    std::memcpy(p + 1, name, p[0]);
    GetVariable(scope, p, v, 0);
    return v;
}

inline std::string VariableText(const char* name, uint8_t scope = kScopeProcess)
{
    LanguageValueRecord v = ReadVariable(scope, name);
    std::string out;
    if (v.type == kLvText && v.TextHandle() != nullptr)
        out.assign(*v.TextHandle(), size_t(v.TextCount()));
    return out;
}

// A number variable's value, `missing` when it holds no number.
inline double VariableNumber(const char* name, uint8_t scope = kScopeProcess, double missing = -1)
{
    LanguageValueRecord v = ReadVariable(scope, name);
    return v.type == kLvReal ? v.Real() : v.type == kLvLong ? v.Long() : missing;
}

// Yields to the program's other processes until `done` holds; the minute is only a
// backstop against a hang.
template <typename Done>
bool YieldUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        YieldProcess();
    return done();
}

}  // namespace typedmethods
