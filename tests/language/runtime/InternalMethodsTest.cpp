// A process of the program's own dialogs calls the methods of the program's resource
// files, not the structure's: found by name in the program's method list (any letter
// case), else as a code resource of that name; the list the program ships is there.
#include "language/runtime/InternalMethods.h"

#include "app/ToolboxStart.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using interptest::InterpreterFixture;

constexpr ResType kMethodTable = MakeOSType('T', 'P', '7', 'Q');
constexpr ResType kCode = MakeOSType('C', 'C', '7', 'Q');

class InternalMethodsTest : public InterpreterFixture {
protected:
    void TearDown() override
    {
        ForgetInternalMethods();
        if (fRef >= 0)
            TbResFileClose(fRef);
        InterpreterFixture::TearDown();
    }
    // The program's resources of a test: methods "Seven" ($0 := 7) and "Broken"
    // (damaged code) in the list, and the code resource "Loose" ($0 := 9) outside it.
    void OpenProgramMethods()
    {
        std::string path = (fDir.path() / "Methods.RSR").string();
        TbResFileCreateByName(path);
        int16_t ref = TbResFileOpenByName(path);
        ASSERT_GE(ref, 0);
        UseProgramByteOrder(ref);
        auto code = [](int32_t value) {
            MethodCodeBuilder b;
            b.AddLine(TokenLineBuilder().Parameter(0).Kind(kTokAssign).Long(value).Take());
            MethodCode c = b.Take(true);
            Handle h = StoredMethodCode(c, false);
            DisposeMethodCode(&c);
            return h;
        };
        TbResourceAdd(code(7), kCode, 600, PString("Seven"));
        Handle broken = TbHandleNew(6);
        std::memset(*broken, 0x7F, 6);
        TbResourceAdd(broken, kCode, 601, PString("Broken"));
        TbResourceAdd(code(9), kCode, 602, PString("Loose"));
        Handle list = TbHandleNewZeroed(2 * 44);
        const char* names[] = {"Seven", "Broken"};
        for (int i = 0; i < 2; ++i) {
            uint8_t* e = reinterpret_cast<uint8_t*>(*list) + i * 44;
            e[0] = uint8_t(std::strlen(names[i]));
            std::memcpy(e + 1, names[i], e[0]);
            int16_t id = int16_t(600 + i);
            std::memcpy(e + 32, &id, 2);
        }
        TbResourceAdd(list, kMethodTable, 0, PString("methods"));
        TbResFileClose(ref);
        fRef = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_GE(fRef, 0);
        UseProgramByteOrder(fRef);
    }
    LanguageValueRecord Call(const char* name)
    {
        TokenLineBuilder b;
        b.Named(kTokMethodCall, name);
        return Eval(b);
    }
    testsupport::TempDir fDir;
    int16_t fRef = -1;
};

TEST_F(InternalMethodsTest, TheProgramShipsItsMethodList)
{
    EXPECT_NE(TbResourceGet(kMethodTable, 0), nullptr);
    EXPECT_GE(InternalMethodCount(), 0);
}

TEST_F(InternalMethodsTest, InternalDialogsCallTheProgramsMethodsOnly)
{
    OpenProgramMethods();
    AddMethod("Seven", {TokenLineBuilder().Parameter(0).Kind(kTokAssign).Long(70).Take()});
    EXPECT_EQ(Call("Seven").Long(), 70) << "an ordinary process calls the structure's";

    CurrentLanguageProcess().internalDialogs = true;
    EXPECT_EQ(InternalMethodCount(), 2);
    EXPECT_EQ(Call("seven").Long(), 7);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Call("Loose").Long(), 9) << "a code resource of the name";
    EXPECT_EQ(Call("Broken").type, kLvUndefined) << "damaged code runs nothing";
    EXPECT_EQ(Stop(), 0);

    interptest::RecordingDialogsScope dialogs;
    AddMethod("OnlyInStructure", {TokenLineBuilder().Parameter(0).Kind(kTokAssign).Long(1).Take()});
    Call("OnlyInStructure");
    EXPECT_EQ(Stop(), 44) << "the structure's methods are out of reach";
}

}  // namespace
