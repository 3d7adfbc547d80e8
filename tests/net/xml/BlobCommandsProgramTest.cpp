// The blob commands the way a person writing methods meets them: the built 7q runs
// an "On Startup" method typed as text; one run compresses a blob field and saves the
// record, the next run (a new process) finds it compressed, expands it and reads the
// text back, and works numbers and texts into a blob at offsets.
#include "tests/net/xml/StartupMethodProgram.h"

#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "storage/PseudoResources.h"
#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;

const std::vector<TypedTable>& Tables()
{
    static const std::vector<TypedTable> tables = {
        { "T", { { "F", kFieldLongValue } } },
        { "U", { { "A", kFieldAlpha }, { "B", kFieldBlob } } },
    };
    return tables;
}

class BlobCommandsProgramTest : public StartupMethodProgramTest {
protected:
    void MakeTables()
    {
        MakeStructure();
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t table = 0, field = 0;
        const uint8_t u[] = { 1, 'U' }, a[] = { 1, 'A' }, b[] = { 1, 'B' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, a, kFieldAlpha, 20, 0, &field));
        ASSERT_EQ(0, CreateField(ref, table, 0, b, kFieldBlob, 0, 0, &field));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // Runs the typed lines, then QUIT 7Q, in a new process; the error stream.
    std::string Run(std::vector<std::string> texts)
    {
        std::vector<Handle> lines = Typed(texts, Tables());
        lines.push_back(Line("", kCmdQuit, {}));
        AddStartupMethod(lines);
        programrun::MakeSandbox(home.path());
        programrun::Program program(home.path(), { structure });
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }
};

// The numbers after `key` on the line that has it.
std::vector<long> NumbersAfter(const std::string& text, const std::string& key)
{
    std::vector<long> out;
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return out;
    std::istringstream line(text.substr(at + key.size(), text.find('\n', at) - at - key.size()));
    long n;
    while (line >> n)
        out.push_back(n);
    return out;
}

TEST_F(BlobCommandsProgramTest, ACompressedBlobFieldIsReadBackByTheNextRun)
{
    MakeTables();
    const std::string first = Run({
        "vT:=\"\"",
        "For(vI;1;300)",
        "vT:=vT+\"the record of table U, line \"+String(vI)+\" \"",
        "End for",
        "CREATE RECORD([U])",
        "[U]A:=\"x\"",
        "TEXT TO BLOB(vT;[U]B;3)",
        "vBefore:=BLOB size([U]B)",
        "COMPRESS BLOB([U]B;1)",
        "BLOB PROPERTIES([U]B;vC;vE;vS)",
        "SAVE RECORD([U])",
        "ALERT(\"props \"+String(vC)+\" \"+String(vE)+\" \"+String(vS)+\" \"+String(vBefore))",
    });
    const std::vector<long> props = NumbersAfter(first, "props ");
    ASSERT_EQ(props.size(), 4u) << first;
    EXPECT_EQ(props[0], 1) << "compressed with the LZSS method";
    EXPECT_EQ(props[1], props[3]) << "the expanded size is the text's";
    EXPECT_GT(props[1], 9000);
    EXPECT_LT(props[2], props[1] / 3) << "the stored blob is the compressed one";

    const std::string second = Run({
        "ALL RECORDS([U])",
        "FIRST RECORD([U])",
        "BLOB PROPERTIES([U]B;vC;vE;vS)",
        "EXPAND BLOB([U]B)",
        "vOK:=OK",
        "vT:=BLOB to text([U]B;3)",
        "ALERT(\"back \"+String(vC)+\" \"+String(vOK)+\" \"+String(Length(vT))+\" \"+String(BLOB size([U]B)))",
        "ALERT(\"text \"+Substring(vT;1;33)+\"|\"+Substring(vT;Length(vT)-12;13)+\"|\")",
    });
    const std::vector<long> back = NumbersAfter(second, "back ");
    ASSERT_EQ(back.size(), 4u) << second;
    EXPECT_EQ(back[0], 1) << "the next run finds the field compressed";
    EXPECT_EQ(back[1], 1);
    EXPECT_EQ(back[2], props[1]);
    EXPECT_EQ(back[3], props[1]);
    EXPECT_NE(second.find("text the record of table U, line 1 the| U, line 300 |"), std::string::npos) << second;
}

TEST_F(BlobCommandsProgramTest, NumbersAndTextsGoInAtOffsetsAndComeBack)
{
    MakeTables();
    const std::string out = Run({
        "DECLARE BLOB(vB)",
        "vOff:=0",
        "INTEGER TO BLOB(258;vB;1;vOff)",
        "LONGINT TO BLOB(-2;vB;2;*)",
        "REAL TO BLOB(1.5;vB;1;*)",
        "TEXT TO BLOB(\"abc\";vB;1;*)",
        "TEXT TO BLOB(\"zero\";vB;0;*)",
        "vAfter:=vOff",
        "vOff:=0",
        "vI1:=BLOB to integer(vB;1;vOff)",
        "vL:=BLOB to longint(vB;2;vOff)",
        "vR:=BLOB to real(vB;1;vOff)",
        "vS:=BLOB to text(vB;1;vOff)",
        "vZ:=BLOB to text(vB;0;vOff)",
        "vLow:=BLOB to integer(vB;0)",
        "ALERT(\"nums \"+String(BLOB size(vB))+\" \"+String(vAfter)+\" \"+String(vI1)+\" \"+String(vL)+\" \"+"
        "String(vR*2)+\" \"+String(vOff)+\" \"+String(vLow)+\" \"+vS+vZ)",
        "INSERT IN BLOB(vB;2;3;255)",
        "DELETE FROM BLOB(vB;0;2)",
        "vOff:=0",
        "vI2:=BLOB to integer(vB;2;vOff)",
        "SET BLOB SIZE(vB;2)",
        "ALERT(\"edit \"+String(vI2)+\" \"+String(BLOB size(vB)))",
    });
    // 2 + 4 + 10 + 4 + 5 bytes; the offset var ends after the zero byte.
    EXPECT_NE(out.find("nums 25 2 258 -2 3 25 513 abczero"), std::string::npos) << out;
    EXPECT_NE(out.find("edit -1 2"), std::string::npos) << out;
}

} // namespace
