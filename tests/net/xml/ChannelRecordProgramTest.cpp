// Whole records over the channel the way a method sends them: the built 7q writes the
// current record of a table to a document in its stored form, reads it back into a
// new record and saves it; the next run (a new process) finds the saved copy. A
// document whose record is cut short changes nothing.
#include "tests/net/xml/StartupMethodProgram.h"

#include "engine/database/StructureCreation.h"
#include "storage/PseudoResources.h"
#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;

const std::vector<TypedTable>& Tables()
{
    static const std::vector<TypedTable> tables = {
        { "T", { { "F", kFieldLongValue } } },
        { "U", { { "A", kFieldAlpha }, { "N", kFieldLongValue } } },
    };
    return tables;
}

class ChannelRecordProgramTest : public StartupMethodProgramTest {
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
        const uint8_t u[] = { 1, 'U' }, a[] = { 1, 'A' }, n[] = { 1, 'N' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, a, kFieldAlpha, 20, 0, &field));
        ASSERT_EQ(0, CreateField(ref, table, 0, n, kFieldLongValue, 0, 0, &field));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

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

TEST_F(ChannelRecordProgramTest, ARecordSentToADocumentComesBackAsANewRecordThatIsSaved)
{
    MakeTables();
    const std::string first = Run({
        "SET CHANNEL(12;\"record.bin\")",
        "CREATE RECORD([U])",
        "[U]A:=\"over the channel\"",
        "[U]N:=4242",
        "SEND CHANNEL RECORD([U])",
        "vSent:=OK",
        "SET CHANNEL(11)",
        "CREATE RECORD([U])",
        "SET CHANNEL(10;\"record.bin\")",
        "RECEIVE CHANNEL RECORD([U])",
        "vGot:=OK",
        "SET CHANNEL(11)",
        "SAVE RECORD([U])",
        "ALERT(\"record \"+String(vSent)+\" \"+String(vGot)+\" \"+String([U]N)+\" \"+[U]A)",
    });
    EXPECT_NE(first.find("record 1 1 4242 over the channel"), std::string::npos) << first;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(home.path() / "record.bin");
    ASSERT_GT(bytes.size(), 12u);
    const uint32_t length = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    EXPECT_EQ(length, bytes.size() - 4) << "a 32-bit big-endian length, then the record";

    // The document cut short: the current record keeps its contents.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 4 + 6);
    testsupport::WriteFileBytes(home.path() / "record.bin", cut);
    const std::string second = Run({
        "ALL RECORDS([U])",
        "FIRST RECORD([U])",
        "vCount:=Records in table([U])",
        "SET CHANNEL(10;\"record.bin\")",
        "RECEIVE CHANNEL RECORD([U])",
        "vGot:=OK",
        "SET CHANNEL(11)",
        "ALERT(\"saved \"+String(vCount)+\" \"+String(vGot)+\" \"+String([U]N)+\" \"+[U]A)",
    });
    EXPECT_NE(second.find("saved 1 0 4242 over the channel"), std::string::npos) << second;
}

} // namespace
