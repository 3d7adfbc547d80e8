// The developer tool that builds the command-syntax resources from "List syntax" in the
// extensions folder: its output file and names, that it builds from the shipped text
// exactly the 'SYNT' 0 the program ships, that what it builds is what the interpreter
// reads a command's parameters with, and that missing or refused input leaves nothing.
#include "language/code/SyntaxBuilder.h"

#include "app/ToolboxStart.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/runtime/VariableRefs.h"
#include "language/dispatch/CommandNumbers.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"
#include "toolbox/TextEditStyled.h"

#include "toolbox/CommandSyntax.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using interptest::InterpreterFixture;

// Runs BuildSyntaxResources over a temporary share folder and looks at what it leaves in the
// extensions folder there. The builder takes no arguments, so each test steers it through the
// files in that folder: SetUp points the program at the share folder, the test writes a syntax
// text or none, and then builds. The result is judged in three ways: by which files exist, by
// opening the output as a resource file and comparing bytes, and by running commands whose
// parameters are read with it. Resource handles are copied into vectors, so a comparison can
// outlast the file they came from.
std::vector<uint8_t> Bytes(Handle h)
{
    return h ? std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h))
             : std::vector<uint8_t>();
}

std::string NameOf(Handle h)
{
    int16_t id = 0;
    ResType type = 0;
    // A Pascal string: the length byte and up to 255 characters fill the 256 bytes exactly.
    uint8_t name[256];
    TbResourceGetInfo(h, &id, &type, name);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

class SyntaxBuilderTest : public InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        SetProgramShareFolder(share.path().string());
        fs::create_directories(Extensions());
    }
    // The share folder is a global setting, so it is emptied here; otherwise the next test would
    // start with the path of this test's temporary folder.
    void TearDown() override
    {
        SetProgramShareFolder("");
        InterpreterFixture::TearDown();
    }
    fs::path Extensions() const { return share.path() / "7Q Extensions"; }
    // Writes the characters as they are, with no translation of line ends, because the tests mix
    // CR, LF and CRLF on purpose.
    void WriteText(const std::string& text)
    {
        testsupport::WriteFileBytes(Extensions() / kListSyntaxFileName, std::vector<uint8_t>(text.begin(), text.end()));
    }

    testsupport::TempDir share;
};

TEST_F(SyntaxBuilderTest, TheShippedTextBuildsTheSyntaxTheProgramShips)
{
    const fs::path source = fs::path(SEVENQ_SOURCE_FIXTURES_DIR).parent_path().parent_path() / "resources" /
                            "List syntax";
    // The source is UTF-8; a "List syntax" file beside the program is Mac Roman.
    const std::vector<uint8_t> utf8 = testsupport::ReadFileBytes(source);
    ASSERT_FALSE(utf8.empty()) << source << " is the program's syntax text";
    std::u16string units;
    // Decodes one character per pass from sequences of one to three bytes, which covers every Mac
    // Roman character. For example E2 80 A2 gives 0x2000 | 0 | 0x22 = 0x2022, the bullet.
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t b = utf8[i];
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        ASSERT_LE(i + n, utf8.size());
        char16_t u = n == 1 ? b : n == 2 ? char16_t((b & 0x1F) << 6 | (utf8[i + 1] & 0x3F))
                                          : char16_t((b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F));
        units.push_back(u);
        i += n;
    }
    const std::string mac = TbUtf16ToMacRoman(units);
    const std::vector<uint8_t> text(mac.begin(), mac.end());
    testsupport::WriteFileBytes(Extensions() / kListSyntaxFileName, text);
    // Fetched and copied before the output file is opened, since that file holds a resource of the
    // same type and number.
    Handle shipped = TbResourceGet(kSyntaxResourceType, kSyntaxResourceId);
    ASSERT_NE(nullptr, shipped) << "'SYNT' 0 is shipped in the program's resources";
    const std::vector<uint8_t> expected = Bytes(shipped);

    BuildSyntaxResources();
    EXPECT_FALSE(fs::exists(Extensions() / kSyntaxDataFileName));
    EXPECT_FALSE(fs::exists(Extensions() / kSyntaxResourceFileName));
    ASSERT_TRUE(fs::exists(Extensions() / kSyntaxOutputFileName));

    // Opening a resource file makes it the current one, which the FromCurrentFile calls below
    // depend on; the earlier current file is kept to be put back.
    const int16_t saved = TbResFileGetCurrent();
    const int16_t ref = TbResFileOpenByName((Extensions() / kSyntaxOutputFileName).string(), kTbResPermRead);
    ASSERT_GE(ref, 0);
    Handle built = TbResourceGetFromCurrentFile(kSyntaxResourceType, kSyntaxResourceId);
    ASSERT_NE(nullptr, built);
    EXPECT_EQ("", testsupport::ByteDiff(expected, Bytes(built)));
    EXPECT_NE(std::string::npos, NameOf(built).find(' ')) << "named with the date and the time: " << NameOf(built);
    Handle grammar = TbResourceGetFromCurrentFile(kGrammarResourceType, kGrammarResourceId);
    ASSERT_NE(nullptr, grammar);
    EXPECT_EQ(NameOf(built), NameOf(grammar));
    const std::vector<uint8_t> g = Bytes(grammar);
    ASSERT_GE(g.size(), 4u);
    const size_t lines = SplitSyntaxLines(text.data(), text.size()).size();
    // The count is a big-endian word at offset 2: bytes 01 F6 would mean 502 lines.
    EXPECT_EQ(lines, size_t(g[2] << 8 | g[3])) << "one grammar per line";
    Handle names = TbResourceGetFromCurrentFile("STR#"_os, 8);
    ASSERT_NE(nullptr, names);
    EXPECT_EQ("Debug Command list", NameOf(names));
    // Copied while the file is open, because closing a resource file releases its handles. The
    // comparison waits until the file is closed, so that the plain lookup then finds the program's
    // own list.
    const std::vector<uint8_t> copied = Bytes(names);
    TbResFileClose(ref);
    TbResFileSetCurrent(saved);
    EXPECT_EQ("", testsupport::ByteDiff(Bytes(TbResourceGet("STR#"_os, 8)), copied));
}

// Filled by the command bodies, which capture nothing and so need a global to report through.
std::vector<std::string> gSeen;

TEST_F(SyntaxBuilderTest, WhatItBuildsReadsTheParametersOfACommand)
{
    // Line 500: a number and a variable by reference; line 502: a date.
    std::string text;
    for (int k = 1; k <= 502; ++k)
        text += k < 500 ? "\r" : k == 500 ? "TEST: L;V\n" : k == 501 ? "\r\n" : "DATE: D // a date\r\n";
    WriteText(text);
    BuildSyntaxResources();
    const int16_t ref = TbResFileOpenByName((Extensions() / kSyntaxOutputFileName).string(), kTbResPermRead);
    ASSERT_GE(ref, 0);
    // Drops any syntax already read, so the calls below look it up again with the new output file
    // open.
    ForgetCommandSyntax();
    gSeen.clear();
    RegisterCommandBody(500, [](CommandCall& call) {
        ASSERT_EQ(2, call.count);
        const VariableRef& target = OperandVariable(*call.params[1]);
        gSeen.push_back(std::to_string(call.Param(1).Long()) + " into " +
                        std::string(reinterpret_cast<const char*>(target.name + 1), target.name[0]));
        // Writes through the reference in parameter 2: 21 * 2 puts 42 in vOut.
        SetLongVarParam(call, 2, GetLongParam(call, 1) * 2);
    });
    RegisterCommandBody(502, [](CommandCall&) { gSeen.push_back("502"); });
    TokenLineBuilder call;
    call.Command(500).Kind(kTokOpenParen).Long(21).Kind(kTokSeparator).Named(kTokProcessVariable, "vOut")
        .Kind(kTokCloseParen);
    Exec(call);
    EXPECT_EQ(0, Stop());
    EXPECT_EQ(42.0, Var(kScopeProcess, "vOut").Real());
    // A number where the graph wants a date is refused before the body runs.
    interptest::RecordingDialogsScope scope;
    TokenLineBuilder wrong;
    wrong.Command(502).Kind(kTokOpenParen).Long(3).Kind(kTokCloseParen);
    Exec(wrong);
    EXPECT_NE(0, Stop());
    // Only the first call left an entry; a "502" here would mean the date command's body had run.
    EXPECT_EQ((std::vector<std::string>{"21 into vOut"}), gSeen);
    TbResFileClose(ref);
    // Forgotten again after the close, so that later tests don't go on with the syntax of this
    // file.
    ForgetCommandSyntax();
}

TEST_F(SyntaxBuilderTest, MissingOrRefusedInputLeavesNoOutput)
{
    BuildSyntaxResources();
    EXPECT_TRUE(fs::is_empty(Extensions())) << "no text, no output";

    // The first line is good and the second never closes its parenthesis: one bad line refuses the
    // whole text, and the message names that line.
    WriteText("ok: L\nbad: (L\n");
    testing::internal::CaptureStderr();
    BuildSyntaxResources();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, told.find("line 2")) << told;
    EXPECT_FALSE(fs::exists(Extensions() / kSyntaxOutputFileName));
    EXPECT_FALSE(fs::exists(Extensions() / kSyntaxDataFileName));
    EXPECT_FALSE(fs::exists(Extensions() / kSyntaxResourceFileName));
}

} // namespace
