// The size and position commands on a document the language holds open (its
// reference a value of the time kind): the anchors, the clamp before the start, and
// the codes of a reference that is not open.
#include "tests/language/commands/CommandHarness.h"

#include "language/commands/FileCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/RuntimeErrors.h"
#include "toolbox/Files.h"

#include "tests/support/TestSupport.h"

#include <fstream>

namespace {

using namespace cmdtest;

// Each test drives the numbered command bodies directly on a 100-byte file opened for reading and
// writing, so answers can be held against a known length. Position moves the mark through command
// 482, and Real reads a number back, the size through 479 or the position through 481. Both pass
// the file reference as a time value.
class OpenDocumentCommandsTest : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        InstallFileCommands();
        {
            // The inner block ends the stream, which writes the bytes out before the file is
            // opened again below.
            std::ofstream out(dir / "doc.bin", std::ios::binary);
            out << std::string(100, 'x');
        }
        ASSERT_EQ(TbFileOpenByName((dir / "doc.bin").c_str(), kTbPermReadWrite, &ref), noErr);
    }
    void TearDown() override
    {
        TbFileClose(ref);
        CommandFixture::TearDown();
    }
    double Real(int16_t number, int16_t document)
    {
        CallBuilder b(number);
        b.Time(document).Result(MakeReal(0));
        SelectCommandBody(number)(b.Call());
        return b.ResultValue().Get<double>(kLvPayload);
    }
    void Position(int32_t offset, int32_t anchor)
    {
        CallBuilder b(482);
        b.Time(ref).Long(offset).Long(anchor);
        SelectCommandBody(482)(b.Call());
    }

    testsupport::TempDir dir;
    int16_t ref = 0;
};

TEST_F(OpenDocumentCommandsTest, PositionsFollowTheirAnchorAndNeverGoBeforeTheStart)
{
    EXPECT_EQ(Real(479, ref), 100);
    struct Row {
        int32_t offset, anchor;
        double position;
    };
    // The rows run in order on one open file, since anchor 3 counts from where the row before left
    // the mark: 10, then 5 more, is 15. Anchor 2 counts from the end, 100 - 10 = 90, and 100 - 500
    // stops at 0.
    const Row rows[] = {
        {10, 1, 10}, {5, 3, 15}, {-10, 2, 90}, {-500, 2, 0}, {-7, 3, 0}, {40, 9, 0}, {-3, 1, 0},
    };
    for (const Row& r : rows) {
        Position(r.offset, r.anchor);
        EXPECT_EQ(Real(481, ref), r.position) << r.offset << " from " << r.anchor;
    }
}

TEST_F(OpenDocumentCommandsTest, TheSizeChangesAndAReferenceNotOpenGetsItsCode)
{
    CallBuilder b(480);
    b.Time(ref).Long(30);
    SelectCommandBody(480)(b.Call());
    EXPECT_EQ(Real(479, ref), 30);
    EXPECT_TRUE(errors.raised.empty());

    const int16_t closed = 555;
    EXPECT_EQ(Real(481, closed), -1);
    CallBuilder resize(480);
    resize.Time(closed).Long(10);
    SelectCommandBody(480)(resize.Call());
    const int16_t code = ProcessLastError();
    EXPECT_LT(code, 0) << "the code is the method's to read";
    // Cleared so that the code compared next can only come from the size command.
    SetProcessLastError(0);
    Real(479, closed);
    EXPECT_EQ(ProcessLastError(), code) << "the size of a reference not open fails the same way";
}

}  // namespace
