// Tests that run the built 7q on a structure whose "On Startup" method is a few call
// lines: the lines and the fixture that stores the method in the structure.
#pragma once

#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/runtime/TokenisedCode.h"
#include "tests/net/xml/CallLines.h"
#include "storage/PseudoResources.h"
#include "toolbox/Resources.h"
#include "tests/app/ProgramRun.h"
#include "language/code/Tokeniser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace startupmethod {

inline constexpr int16_t kCmdQuit = 291;

using calllines::Arg;
using calllines::Line;
using calllines::N;
using calllines::S;
using calllines::V;

class StartupMethodProgramTest : public dbrun::DatabaseRunFixture {
protected:
    // Method lines as typed, tokenised against the program's own words.
    std::vector<Handle> Typed(const std::vector<std::string>& texts)
    {
        std::vector<int16_t> files;
        for (const char* name : { "Framework.RSR", "Res7Q.RSR", "Intl.RSR", "Syntax.RSR" })
            files.push_back(TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead));
        std::vector<Handle> lines;
        for (const std::string& text : texts) {
            Handle line = NewTokenLine();
            EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()),
                                      int32_t(text.size()), true))
                << text;
            lines.push_back(line);
        }
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            if (*it >= 0)
                TbResFileClose(*it);
        return lines;
    }

    // "On Startup" from typed lines, with "Quiet" as the error handler it may install
    // (it keeps the code in vError): a problem a command raises is then only recorded,
    // and the method goes on.
    void AddTypedStartupMethod(const std::vector<std::string>& typed)
    {
        const std::vector<Handle> lines = Typed(typed);
        const std::vector<Handle> quietLines = Typed({ "vError:=ERROR" });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder startup, quiet;
        for (Handle line : lines)
            startup.AddLine(line);
        for (Handle line : quietLines)
            quiet.AddLine(line);
        StoreProjectMethods({ { "On Startup", &startup }, { "Quiet", &quiet } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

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
