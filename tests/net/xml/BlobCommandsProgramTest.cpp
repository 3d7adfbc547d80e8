// The blob commands the way a person writing methods meets them: the built 7q runs
// an "On Startup" method typed as text; one run compresses a blob field and saves the
// record, the next run (a new process) finds it compressed, expands it and reads the
// text back, and works numbers and texts into a blob at offsets.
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

// Adds nothing to the base; the separate type gives these tests their own suite name.
class BlobCommandsProgramTest : public blobtable::BlobTableProgramTest {};

using blobtable::NumbersAfter;

TEST_F(BlobCommandsProgramTest, ACompressedBlobFieldIsReadBackByTheNextRun)
{
    MakeTables();
    // Each piece is 28 characters, the number and a blank. Over 1 to 300 that is 300 * 29 + 792
    // digits = 9492 bytes, hence the bound of 9000 below. vBefore is taken before COMPRESS BLOB,
    // while the blob still has its full size.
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
    // The order is that of the ALERT: vC, vE, vS, vBefore. Parsing stops at the first thing that
    // is not a number, so the size check catches a garbled line.
    const std::vector<long> props = NumbersAfter(first, "props ");
    ASSERT_EQ(props.size(), 4u) << first;
    EXPECT_EQ(props[0], 1) << "compressed with the LZSS method";
    EXPECT_EQ(props[1], props[3]) << "the expanded size is the text's";
    EXPECT_GT(props[1], 9000);
    // The text is highly repetitive, so a stored size under a third, about 3164 bytes, is a modest
    // demand.
    EXPECT_LT(props[2], props[1] / 3) << "the stored blob is the compressed one";

    // No variable survives from the first process, so what is read here can only come from the
    // saved record. vC is taken before EXPAND BLOB, and OK is copied before later commands run.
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
    // Text length and blob size are both equal to the size before compression, so format 3 adds no
    // length or end byte.
    EXPECT_EQ(back[2], props[1]);
    EXPECT_EQ(back[3], props[1]);
    EXPECT_NE(second.find("text the record of table U, line 1 the| U, line 300 |"), std::string::npos) << second;
}

TEST_F(BlobCommandsProgramTest, NumbersAndTextsGoInAtOffsetsAndComeBack)
{
    MakeTables();
    // A variable as the offset is advanced past the value, while * appends at the end. Reading
    // back with the same formats in the same order must therefore end at 25, the blob's size. vLow
    // rereads the first two bytes with format 0: 258 is 0x0102 and comes back as 0x0201, 513. The
    // real is doubled so that it prints as a whole number.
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
    // Three 255 bytes go in at offset 2, then the two bytes before them are deleted, so the blob
    // starts with FF FF. That reads as -1 in either byte order. The last command cuts the blob to
    // 2 bytes.
    EXPECT_NE(out.find("edit -1 2"), std::string::npos) << out;
}

// Documents into blobs and back; a write that fails half-way leaves the old document.
TEST_F(BlobCommandsProgramTest, DocumentsGoIntoBlobsAndBackWholeOrNotAtAll)
{
    MakeTables();
    std::string bytes;
    // The pattern repeats every 251 bytes, which is no power of two, so a block of such a size
    // written at the wrong place would show. The product wraps for large i, which is well defined
    // for unsigned values.
    for (uint32_t i = 0; i < 600000; ++i)
        bytes.push_back(char((i * 7919u) % 251u));
    const std::filesystem::path source = home.path() / "source.bin";
    const std::filesystem::path copy = home.path() / "copy.bin";
    testsupport::WriteFileBytes(source, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // vOK1 keeps the result of the read, because BLOB TO DOCUMENT sets OK again.
    const std::string out = Run({
        "DOCUMENT TO BLOB(\"" + source.string() + "\";vB)",
        "vOK1:=OK",
        "BLOB TO DOCUMENT(\"copy.bin\";vB)",
        "ALERT(\"docs \"+String(vOK1)+\" \"+String(OK)+\" \"+String(BLOB size(vB)))",
    });
    EXPECT_NE(out.find("docs 1 1 600000"), std::string::npos) << out;
    const std::vector<uint8_t> back = testsupport::ReadFileBytes(copy);
    EXPECT_EQ(std::string(back.begin(), back.end()), bytes) << "a relative name is taken in the database's folder";
    uint32_t type = 0, creator = 0;
    ASSERT_EQ(HostReadAfpInfo(copy.string(), type, creator), 0);
    EXPECT_EQ(type, "BLOB"_os);

    // The next run may write no file past 400,000 bytes: the copy cannot be replaced.
    const std::vector<uint8_t> old = { 'o', 'l', 'd' };
    // Known short contents make any change to the old document visible.
    testsupport::WriteFileBytes(copy, old);
    programrun::Options limited;
    limited.fileSizeLimit = 400000;
    // Reading the 600,000 bytes is not limited; only the write runs into the limit. RunQuiet
    // installs an error handler, so the method goes on to the ALERT and can report OK and vError.
    const std::string failed = RunQuiet({
        "DOCUMENT TO BLOB(\"source.bin\";vB)",
        "BLOB TO DOCUMENT(\"copy.bin\";vB)",
        "ALERT(\"write \"+String(OK)+\" \"+String(vError))",
    }, limited);
    EXPECT_NE(failed.find("write 0 -34"), std::string::npos) << "the method learns the disk is full\n" << failed;
    EXPECT_EQ(testsupport::ReadFileBytes(copy), old);
    // Counts each name that contains "copy.bin", so a leftover named after the document would make
    // it two.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
        files += e.path().filename().string().find("copy.bin") != std::string::npos ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary file is left";
    // The message names the document.
    const std::string missing = RunQuiet({ "DOCUMENT TO BLOB(\"none.bin\";vB)", "ALERT(\"missing \"+String(vError))" });
    EXPECT_NE(missing.find("missing -43"), std::string::npos) << missing;
}

} // namespace
