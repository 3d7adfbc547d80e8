// Call lines for tests: [variable :=] command(arguments), built as tokenised code.
#pragma once

#include "language/runtime/TokenisedCode.h"

#include <string>
#include <vector>

namespace calllines {

// A call line: [variable :=] command(arguments), the arguments given as they are
// written: "v..." a process variable, anything else a string constant, a number a
// long constant, a field [table]field.
struct Arg {
    enum Kind { Variable, String, Number, Field } kind;
    std::string text;
    int32_t number = 0;
    int16_t table = 0;
};
inline Arg V(const std::string& name) { return { Arg::Variable, name }; }
inline Arg S(const std::string& text) { return { Arg::String, text }; }
inline Arg N(int32_t n) { return { Arg::Number, "", n }; }
inline Arg F(int16_t table, int16_t field) { return { Arg::Field, "", field, table }; }

inline Handle Line(const std::string& assignTo, int16_t command, const std::vector<Arg>& args)
{
    TokenLineBuilder b;
    if (!assignTo.empty())
        b.Named(kTokProcessVariable, assignTo).Kind(kTokAssign);
    b.Command(command);
    if (!args.empty()) {
        b.Kind(kTokOpenParen);
        for (size_t i = 0; i < args.size(); ++i) {
            if (i > 0)
                b.Kind(kTokSeparator);
            switch (args[i].kind) {
            case Arg::Variable: b.Named(kTokProcessVariable, args[i].text); break;
            case Arg::String: b.Alpha(args[i].text); break;
            case Arg::Number: b.Long(args[i].number); break;
            case Arg::Field: b.Field(int16_t(args[i].number), args[i].table); break;
            }
        }
        b.Kind(kTokCloseParen);
    }
    return b.Take();
}

} // namespace calllines
