/*
 * Checks that OpenResFileOrCompanion opens through Tool.RSR when Tool.dat holds only three plain
 * bytes, and returns -1 when neither file exists.
 */
#include "storage/OpenResFileOrCompanion.h"

#include "tests/support/TestSupport.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

namespace {

TEST(OpenResFileOrCompanionTest, FallsBackOnTheRsrCompanion)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "Tool.dat", {1, 2, 3});
    TbResFileCreateByName((dir / "Tool.RSR").string());
    ASSERT_EQ(TbResErrorGet(), noErr);
    TbFileSpec spec{};
    ASSERT_EQ(TbFileSpecFromPath((dir / "Tool.dat").string().c_str(), &spec), noErr);
    int16_t ref = OpenResFileOrCompanion(spec, kTbResPermRead);
    ASSERT_NE(ref, -1);
    TbResFileClose(ref);

    // fnfErr is expected here, and the spec it leaves behind is what the failing open receives.
    ASSERT_EQ(TbFileSpecFromPath((dir / "Other.dat").string().c_str(), &spec), fnfErr);
    EXPECT_EQ(OpenResFileOrCompanion(spec, kTbResPermRead), -1);
}

} // namespace
