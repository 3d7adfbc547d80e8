// Catches made from their texts stop a real method run where they match; their list
// goes into 'atbl' and comes back in the next run.
#include "tests/design/debugger/DebuggerFixture.h"

#include "design/debugger/Catches.h"
#include "framework/core/VMemoryMgr.h"
#include "storage/PseudoResources.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "tests/support/TestSupport.h"

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using debugtest::DebuggerFixture;
using CatchTest = DebuggerFixture;

constexpr int16_t kCommandTrue = 214;
constexpr uint32_t kCatchType = 0x6174626C;  // 'atbl'

Handle SetLine(const char* name, int32_t value)
{
    return TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(value).Take();
}

std::string NameOf(ATraceDesc* d)
{
    uint8_t name[256];
    d->GetName(name, 255);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
}

ACatchDesc* FromText(ABreakManager& m, const char* text)
{
    return m.CatchFromText(reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
}

class CatchRunTest : public DebuggerFixture {
protected:
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        AddMethod("Callee", {SetLine("vA", 1)});
        AddMethod("Caller", {
                                SetLine("vA", 0),
                                // The command nested in an expression.
                                TokenLineBuilder().Named(kTokProcessVariable, "vB").Kind(kTokAssign).Command(kCommandTrue).Take(),
                                TokenLineBuilder().Named(kTokMethodCall, "Callee").Take(),
                                SetLine("vD", 4),
                            });
    }
    // The lines and reasons of the stops of one run of "Caller".
    std::vector<std::pair<int32_t, std::string>> RunCaller()
    {
        stops.clear();
        PushMethodCallFrame(fMethods[1].resource, true);
        Run("Caller");
        PopCallFrame();
        std::vector<std::pair<int32_t, std::string>> seen;
        for (const auto& s : stops)
            seen.emplace_back(s.line, s.reason);
        return seen;
    }
};

TEST_F(CatchRunTest, CatchesFromTextStopAtTheLinesTheyMatch)
{
    // vA is undefined before the first line: the expression catch fails there, silently.
    interptest::RecordingDialogsScope dialogs;
    struct Case {
        const char* text;
        uint32_t tag;  // 0: no catch
        const char* name;
    };
    const Case cases[] = {
        {"True", kCatchTagCommand, "True"},
        {"callee", kCatchTagMethod, "Callee"},
        {"vZ", kCatchTagVariable, "vZ"},
        {"vA = 1", kCatchTagExpression, "vA=1"},
        {"   ", 0, ""},
        {"12", 0, ""},
        {"2.5", 0, ""},
    };
    for (const Case& c : cases) {
        ACatchDesc* catchDesc = FromText(Manager(), c.text);
        if (c.tag == 0) {
            EXPECT_EQ(catchDesc, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(catchDesc, nullptr) << c.text;
        EXPECT_EQ(catchDesc->KindTag(), c.tag) << c.text;
        EXPECT_EQ(NameOf(catchDesc), c.name) << c.text;
        Manager().AddCatch(catchDesc);
    }
    EXPECT_NE(gDebuggerAttention, 0) << "the loop looks at every line while a catch is set";

    // The command stops line 2, the method line 3; the variable catch never stops, and
    // the expression holds first before line 4: not at the callee's end position, where
    // it already holds, nor at the caller's.
    using Stops = std::vector<std::pair<int32_t, std::string>>;
    EXPECT_EQ(RunCaller(), (Stops{{2, "Catch: True"}, {3, "Catch: Callee"}, {4, "Catch: "}}));
    for (const auto& s : stops)
        EXPECT_EQ(s.frameCodes, (std::vector<int16_t>{fMethods[1].resource}));
    EXPECT_FALSE(CurrentDebugProcess().StopRequested());
    EXPECT_TRUE(dialogs.dialogs.shown.empty()) << "a failing expression shows no error";
    EXPECT_EQ(Stop(), 0);

    // Two catches of one line: the later in the list asks for the stop.
    Manager().RemoveAllCatches();
    Manager().AddCatchCommand(kCommandTrue);
    ACatchDesc* zero = FromText(Manager(), "vA=0");
    Manager().AddCatch(zero);
    EXPECT_EQ(RunCaller(), (Stops{{2, "Catch: "}, {3, "Catch: "}, {1, "Catch: "}}))
        << "line 1 of the caller runs before vA is 0; the callee's line 1 stops";
    // A disabled catch is passed over; a skip count passes over its first hits.
    Manager().ToggleCatchDisabled(zero->Id());
    EXPECT_EQ(RunCaller(), (Stops{{2, "Catch: True"}}));
    Manager().RemoveCatchById(zero->Id());
    ACatchDesc* command = Manager().CatchAt(0);
    command->SetSkipCount(1);
    EXPECT_TRUE(RunCaller().empty());
    EXPECT_EQ(RunCaller(), (Stops{{2, "Catch: True"}}));

    // A catch replaced keeps its id and place; a condition that fails never stops.
    ACatchDesc* method = FromText(Manager(), "Callee");
    const int32_t id = command->Id();
    Manager().ReplaceCatch(id, method);
    ASSERT_EQ(Manager().CatchCount(), 1);
    EXPECT_EQ(Manager().CatchAt(0), method);
    EXPECT_EQ(method->Id(), id);
    uint8_t condition[] = "1>2";
    int32_t length = 3;
    EXPECT_TRUE(Manager().SetCatchCondition(id, condition, &length, 3));
    EXPECT_TRUE(RunCaller().empty());
    Manager().ReplaceCatch(id + 100, new ACatchCommand(kCommandTrue));
    EXPECT_EQ(Manager().CatchCount(), 1) << "no catch of that id: the new one goes";

    Manager().RemoveAllCatches();
    EXPECT_EQ(gDebuggerAttention, 0);
}

// What a child process saved as 'atbl' in a structure's resource file.
class CatchStreamTest : public DebuggerFixture {
protected:
    void SetUp() override
    {
        DebuggerFixture::SetUp();
        // The streams are the framework's, on its memory manager, as in the program.
        CreateMemoryMgr();
        InitPseudoResManager();
        path = (dir / "Base.7QR").string();
    }
    void TearDown() override
    {
        DisposePseudoResManager();
        DebuggerFixture::TearDown();
    }
    testsupport::TempDir dir;
    std::string path;
};

TEST_F(CatchStreamTest, CatchesSavedByOneRunAreReadByTheNext)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int16_t ref = PseudoCreateResFileByPath(path.c_str(), 0x42415335, 0x37513036);
        PseudoUseResFile(ref);
        ABreakManager& m = Manager();
        ACatchDesc* command = m.AddCatchCommand(kCommandTrue);
        command->SetDisabled(true);
        command->SetSkipCount(3);
        m.AddCatch(new ACatchMethod(PString("AMethodNameOfMoreThanThirtyOneCharacters")));
        m.AddCatch(new ACatchVariable(PString("vVar"), true));
        m.AddCatch(FromText(m, "vA = 1"));
        m.AddCatch(new ACatchExpression(nullptr));  // no tokens: dropped when read
        bool ok = m.SaveChangedBreaks() == 0 && !m.BreaksChanged() && PseudoCloseResFile(ref, true) == noErr;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    int16_t ref = PseudoOpenResFileByPath(path.c_str());
    ASSERT_GE(ref, 0);
    PseudoUseResFile(ref);
    Handle raw = PseudoGetResource(kCatchType, 0, true);
    ASSERT_NE(raw, nullptr);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*raw);
    // -3, five catches, 'Comm' as a little-endian 32-bit value, reserved, disabled 1,
    // skips 3, no condition, the command number.
    EXPECT_EQ(std::vector<uint8_t>(b, b + 24), (std::vector<uint8_t>{0xFD, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0,
                                                                     0x6D, 0x6D, 0x6F, 0x43, 0, 0, 1, 0,
                                                                     3, 0, 0, 0, 0, 0, 214, 0}));

    ASSERT_EQ(Manager().LoadCatches(), 0);
    ASSERT_EQ(Manager().CatchCount(), 4) << "the expression without tokens is dropped";
    ACatchDesc* command = Manager().CatchAt(0);
    EXPECT_EQ(command->KindTag(), kCatchTagCommand);
    EXPECT_EQ(static_cast<ACatchCommand*>(command)->Command(), kCommandTrue);
    EXPECT_TRUE(command->Disabled());
    EXPECT_EQ(command->SkipCount(), 3);
    EXPECT_EQ(NameOf(Manager().CatchAt(1)).size(), 31u) << "a name is read back cut to 31";
    ASSERT_EQ(Manager().CatchAt(2)->KindTag(), kCatchTagVariable);
    EXPECT_TRUE(static_cast<ACatchVariable*>(Manager().CatchAt(2))->Interprocess());
    EXPECT_EQ(NameOf(Manager().CatchAt(2)), "\xD7vVar") << "the language's interprocess marker first";
    EXPECT_EQ(NameOf(Manager().CatchAt(3)), "vA=1") << "the text made again from the tokens";
    EXPECT_FALSE(Manager().BreaksChanged()) << "what was read is not saved again";
    EXPECT_NE(Manager().CatchAt(3)->Id(), Manager().CatchAt(0)->Id());

    // Refused: the catch list is empty afterwards.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"version 2", {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"a count word first", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"a tag of no class", {0xFD, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'x', 'x', 'x', 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"cut short", {0xFD, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x6D, 0x6D, 0x6F, 0x43, 0, 0}},
        {"a name past the end", {0xFD, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x68, 0x74, 0x65, 0x4D, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0x40, 0}},
    };
    for (const Case& c : cases) {
        Manager().AddCatchCommand(kCommandTrue);
        PseudoRemoveResourceByID(kCatchType, 0, true);
        Handle h = TbHandleNew(int32_t(c.bytes.size()));
        std::memcpy(*h, c.bytes.data(), c.bytes.size());
        ASSERT_EQ(PseudoAddResource(h, kCatchType, 0), noErr);
        EXPECT_NE(Manager().LoadCatches(), 0) << c.what;
        EXPECT_EQ(Manager().CatchCount(), 0) << c.what;
    }
    PseudoCloseResFile(ref, false);
}

}  // namespace
