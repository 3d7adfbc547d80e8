// The resource commands the way a person writing methods meets them: the built 7q
// runs an "On Startup" method typed as text that makes a resource file and writes a
// text, a string, a string list and a blob into it; the file is read back with the
// toolbox, and the next run (a new process) opens it, reads and lists what is there,
// and deletes a resource.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class ResourceCommandsProgramTest : public StartupMethodProgramTest {
protected:
    std::string Run(const std::vector<std::string>& texts)
    {
        std::vector<Handle> lines = Typed(texts);
        lines.push_back(Line("", kCmdQuit, {}));
        AddStartupMethod(lines);
        programrun::MakeSandbox(home.path());
        programrun::Program program(home.path(), { structure });
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }
};

std::string Bytes(Handle h)
{
    return h && *h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
}

TEST_F(ResourceCommandsProgramTest, AMethodWritesResourcesTheNextRunReadsListsAndDeletes)
{
    MakeStructure();
    const std::string path = (home.path() / "made.rsr").string();
    const std::string quoted = "\"" + path + "\"";
    const std::string first = Run({
        "vRef:=Create resource file(" + quoted + ")",
        "SET TEXT RESOURCE(128;\"a text of the method\";vRef)",
        "vOK1:=OK",
        "SET STRING RESOURCE(129;\"a string\";vRef)",
        "ARRAY TEXT(aS;3)",
        "aS{1}:=\"one\"",
        "aS{2}:=\"two\"",
        "aS{3}:=\"three\"",
        "ARRAY TO STRING LIST(aS;130;vRef)",
        "SET RESOURCE NAME(\"TEXT\";128;\"greeting\";vRef)",
        "vAttr:=Get resource properties(\"TEXT\";128;vRef)",
        "CLOSE RESOURCE FILE(vRef)",
        "ALERT(\"made \"+String(vOK1)+\" \"+String(vRef))",
    });
    const size_t made = first.find("made 1 ");
    ASSERT_NE(made, std::string::npos) << first;
    EXPECT_GT(std::stol(first.substr(made + 7)), 0) << "a reference number";

    // What the file holds, read by the toolbox itself.
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_GT(ref, 0) << "the method's file is a resource file";
    EXPECT_EQ(Bytes(TbResourceGetFromCurrentFile("TEXT"_os, 128)), "a text of the method");
    EXPECT_EQ(Bytes(TbResourceGetFromCurrentFile("STR "_os, 129)), std::string("\x08") + "a string");
    EXPECT_EQ(Bytes(TbResourceGetFromCurrentFile("STR#"_os, 130)), std::string("\x00\x03\x03one\x03two\x05three", 16));
    uint8_t name[256] = {};
    int16_t id = 0;
    ResType type = 0;
    TbResourceGetInfo(TbResourceGetFromCurrentFile("TEXT"_os, 128), &id, &type, name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "greeting");
    TbResFileClose(ref);

    const std::string second = Run({
        "vRef:=Open resource file(" + quoted + ")",
        "vT:=Get text resource(128;vRef)",
        "vS:=Get string resource(129;vRef)",
        "vI:=Get indexed string(130;3;vRef)",
        "vMissing:=Get indexed string(130;4;vRef)",
        "vOK4:=OK",
        "vN:=Get resource name(\"TEXT\";128;vRef)",
        "RESOURCE LIST(\"STR#\";aId;aName;vRef)",
        "STRING LIST TO ARRAY(130;aBack;vRef)",
        "RESOURCE TYPE LIST(aTypes;vRef)",
        "DELETE RESOURCE(\"STR \";129;vRef)",
        "vGone:=Get string resource(129;vRef)",
        "vOKGone:=OK",
        "ALERT(\"read \"+vT+\"|\"+vS+\"|\"+vI+\"|\"+vMissing+\"|\"+String(vOK4)+\"|\"+vN)",
        "ALERT(\"lists \"+String(Size of array(aId))+\" \"+String(aId{1})+\" \"+String(Size of array(aBack))+\" \""
        "+aBack{2}+\" \"+String(Size of array(aTypes))+\" \"+String(vOKGone)+\" \"+vGone+\"|\")",
        "CLOSE RESOURCE FILE(vRef)",
    });
    EXPECT_NE(second.find("read a text of the method|a string|three||0|greeting"), std::string::npos) << second;
    EXPECT_NE(second.find("lists 1 130 3 two 3 0 |"), std::string::npos) << second;

    // The deletion is in the file.
    const int16_t again = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_GT(again, 0);
    EXPECT_EQ(TbResourceGetFromCurrentFile("STR "_os, 129), nullptr);
    EXPECT_NE(TbResourceGetFromCurrentFile("TEXT"_os, 128), nullptr);
    TbResFileClose(again);
}

} // namespace
