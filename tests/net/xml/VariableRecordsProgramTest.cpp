// Variables kept in blobs and in variables documents, the way a method keeps them: the
// built 7q runs an "On Startup" method typed as text; one run writes variables into a
// blob field and into a document, the next run (a new process) reads them back.
#include "tests/net/xml/BlobTableProgram.h"

#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "storage/PseudoResources.h"
#include "host/Files.h"
#include "tests/app/ProgramRun.h"
#include "toolbox/Types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;

class VariableRecordsProgramTest : public blobtable::BlobTableProgramTest {};

using blobtable::NumbersAfter;

TEST_F(VariableRecordsProgramTest, VariablesWrittenToABlobFieldAndADocumentAreReadBackByTheNextRun)
{
    MakeTables();
    const std::string first = Run({
        "CREATE RECORD([U])",
        "[U]A:=\"x\"",
        "vR:=2.5",
        "vT:=\"some text\"",
        "DECLARE LONG(vL)",
        "vL:=123456",
        "ARRAY TEXT(aT;2)",
        "aT{1}:=\"one\"",
        "aT{2}:=\"two\"",
        "vOff:=0",
        "VARIABLE TO BLOB(vR;[U]B;vOff)",
        "VARIABLE TO BLOB(vT;[U]B;vOff)",
        "VARIABLE TO BLOB(aT;[U]B;vOff)",
        "vOK1:=OK",
        "VARIABLE TO BLOB(vL;[U]B;*)",
        "SAVE RECORD([U])",
        "SAVE VARIABLES(\"vars.doc\";vR;vT;vL;aT)",
        "ALERT(\"first \"+String(vOK1)+\" \"+String(OK)+\" \"+String(vOff)+\" \"+String(BLOB size([U]B)))",
    });
    const std::vector<long> written = NumbersAfter(first, "first ");
    ASSERT_EQ(written.size(), 4u) << first;
    EXPECT_EQ(written[0], 1);
    EXPECT_EQ(written[1], 1);
    // Each record: the tag, the type and its byte, the payload: 4+2+8, 4+2+4+9, 4+2+4+2
    // and the three elements (4 each, with their characters), then the appended long.
    EXPECT_EQ(written[2], 14 + 19 + 12 + 4 + 7 + 7);
    EXPECT_EQ(written[3], written[2] + 4 + 2 + 4);

    // The document as the next machine reads it: big-endian, the kinds in order, the
    // array as its kind alone, then the end record.
    const std::filesystem::path doc = home.path() / "vars.doc";
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(doc);
    const std::vector<uint8_t> expected = {
        1, 0, 0x40, 0x00, 0xA0, 0, 0, 0, 0, 0, 0, 0,      // 2.5 as an extended
        2, 0, 0, 9, 's', 'o', 'm', 'e', ' ', 't', 'e', 'x', 't',
        9, 0, 0x00, 0x01, 0xE2, 0x40,                    // 123456
        18, 0,                                           // the text array
        5, 0,
    };
    EXPECT_EQ(bytes, expected);
    uint32_t type = 0, creator = 0;
    ASSERT_EQ(HostReadAfpInfo(doc.string(), type, creator), 0);
    EXPECT_EQ(type, "VAR1"_os);

    const std::string second = Run({
        "ALL RECORDS([U])",
        "FIRST RECORD([U])",
        "vOff:=0",
        "BLOB TO VARIABLE([U]B;vR2;vOff)",
        "BLOB TO VARIABLE([U]B;vT2;vOff)",
        "BLOB TO VARIABLE([U]B;aT2;vOff)",
        "BLOB TO VARIABLE([U]B;vL2;vOff)",
        "ALERT(\"blob \"+String(OK)+\" \"+String(vR2*2)+\" \"+String(vL2)+\" \"+String(vOff)+\" \"+String(Size of array(aT2))+\" \"+vT2+\"|\"+aT2{1}+aT2{2})",
        "vL3:=7",
        "LOAD VARIABLES(\"vars.doc\";vR3;vT3;vL3;vX;vY)",
        "ALERT(\"doc \"+String(OK)+\" \"+String(vR3*2)+\" \"+String(vL3)+\" \"+vT3+\"|\")",
    });
    EXPECT_NE(second.find("blob 1 5 123456 " + std::to_string(written[3]) + " 2 some text|onetwo"), std::string::npos)
        << second;
    EXPECT_NE(second.find("doc 1 5 123456 some text|"), std::string::npos) << second;

    // A document cut inside its third record: what came before is loaded, the long keeps
    // its value and OK is 0.
    std::vector<uint8_t> cut(expected.begin(), expected.begin() + 27);
    testsupport::WriteFileBytes(doc, cut);
    const std::string damaged = RunQuiet({
        "vL4:=7",
        "LOAD VARIABLES(\"vars.doc\";vR4;vT4;vL4)",
        "ALERT(\"cut \"+String(OK)+\" \"+String(vR4*2)+\" \"+String(vL4)+\" \"+String(vError))",
        "vError:=0",
        "LOAD VARIABLES(\"missing.doc\";vL4)",
        "ALERT(\"missing \"+String(OK)+\" \"+String(vError))",
    });
    EXPECT_NE(damaged.find("cut 0 5 7 -39"), std::string::npos) << damaged;
    EXPECT_NE(damaged.find("missing 0 0"), std::string::npos) << "a missing document is no error\n" << damaged;
}

// Saving with the name alone writes the end record and leaves OK 0; a save that cannot
// be written whole leaves the old document as it was and tells the method.
TEST_F(VariableRecordsProgramTest, ASaveWritesTheWholeDocumentOrLeavesTheOldOne)
{
    MakeTables();
    const std::filesystem::path doc = home.path() / "vars.doc";
    const std::string empty = Run({
        "SAVE VARIABLES(\"vars.doc\")",
        "ALERT(\"empty \"+String(OK))",
    });
    EXPECT_NE(empty.find("empty 0"), std::string::npos) << empty;
    EXPECT_EQ(testsupport::ReadFileBytes(doc), (std::vector<uint8_t> { 5, 0 }));

    const std::vector<uint8_t> old = { 9, 0, 0, 0, 0, 1, 5, 0 };
    testsupport::WriteFileBytes(doc, old);
    programrun::Options limited;
    limited.fileSizeLimit = 4000;
    const std::string failed = RunQuiet({
        "vError:=0",
        "vT:=\"\"",
        "For(vI;1;500)",
        "vT:=vT+\"0123456789\"",
        "End for",
        "SAVE VARIABLES(\"vars.doc\";vT)",
        "ALERT(\"full \"+String(OK)+\" \"+String(vError))",
    }, limited);
    EXPECT_NE(failed.find("full 0 -34"), std::string::npos) << "the method learns the disk is full\n" << failed;
    EXPECT_EQ(testsupport::ReadFileBytes(doc), old) << "the old document stays";
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
        files += e.path().filename().string().find("vars.doc") != std::string::npos ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary file is left";
}

// A record written on a machine of the other byte order (its tag reads 'RVLB' here)
// gives the same value; another tag changes nothing and a cut record is a read out of
// range.
TEST_F(VariableRecordsProgramTest, BothTagOrdersReadAndOtherBytesLeaveTheVariable)
{
    MakeTables();
    const std::string out = RunQuiet({
        "vError:=0",
        "DECLARE BLOB(vB)",
        "TEXT TO BLOB(\"BLVR\";vB;3)",
        "INTEGER TO BLOB(9*256;vB;1;*)",
        "LONGINT TO BLOB(-123456;vB;1;*)",
        "BLOB TO VARIABLE(vB;vX)",
        "ALERT(\"swapped \"+String(OK)+\" \"+String(vX))",
        "vY:=5",
        "TEXT TO BLOB(\"XXXX\";vB;3)",
        "INTEGER TO BLOB(9*256;vB;1;*)",
        "LONGINT TO BLOB(1;vB;1;*)",
        "BLOB TO VARIABLE(vB;vY)",
        "ALERT(\"other \"+String(OK)+\" \"+String(vY)+\" \"+String(vError))",
        "VARIABLE TO BLOB(vX;vB)",
        "vOff:=0",
        "BLOB TO VARIABLE(vB;vY;vOff)",
        "ALERT(\"native \"+String(OK)+\" \"+String(vY)+\" \"+String(vOff))",
        "SET BLOB SIZE(vB;BLOB size(vB)-1)",
        "vY:=5",
        "BLOB TO VARIABLE(vB;vY)",
        "ALERT(\"short \"+String(OK)+\" \"+String(vY)+\" \"+String(vError))",
        "vError:=0",
        "DECLARE LONG(vTyped)",
        "vTyped:=9",
        "vS:=\"abc\"",
        "VARIABLE TO BLOB(vS;vB)",
        "BLOB TO VARIABLE(vB;vTyped)",
        "ALERT(\"refused \"+String(OK)+\" \"+String(vTyped)+\" \"+String(vError))",
    });
    EXPECT_NE(out.find("refused 0 9 61"), std::string::npos) << "a declared long takes no text\n" << out;
    EXPECT_NE(out.find("swapped 1 -123456"), std::string::npos) << out;
    EXPECT_NE(out.find("other 0 5 0"), std::string::npos) << out;
    EXPECT_NE(out.find("native 1 -123456 10"), std::string::npos) << out;
    EXPECT_NE(out.find("short 0 5 -111"), std::string::npos) << out;
}

} // namespace
