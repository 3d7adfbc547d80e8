// Tests that run the built 7q on a structure whose "On Startup" method is a few call
// lines: the lines and the fixture that stores the method in the structure.
#pragma once

#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace startupmethod {

inline constexpr int16_t kCmdQuit = 291;

// A call line: [variable :=] command(arguments), the arguments given as they are
// written: "v..." a process variable, anything else a string constant, a number a
// long constant.
struct Arg {
    enum Kind { Variable, String, Number } kind;
    std::string text;
    int32_t number = 0;
};
inline Arg V(const std::string& name) { return { Arg::Variable, name }; }
inline Arg S(const std::string& text) { return { Arg::String, text }; }
inline Arg N(int32_t n) { return { Arg::Number, "", n }; }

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
            }
        }
        b.Kind(kTokCloseParen);
    }
    return b.Take();
}

class StartupMethodProgramTest : public dbrun::DatabaseRunFixture {
protected:
    void AddStartupMethod(const std::vector<Handle>& lines)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        for (Handle line : lines)
            method.AddLine(line);
        StoreOnlyProjectMethod("On Startup", method);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

} // namespace startupmethod
