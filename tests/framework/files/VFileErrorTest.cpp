// File error records, their stack, and the mapping of system errors.
#include "framework/files/VFileError.h"

#include "framework/core/VString.h"
#include "framework/files/PosixFileAccess.h"
#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

class FileErrors : public WithMemoryMgr { };

struct MappingCase {
    int error;
    int16_t status;
};

// Space errors, a full disk or an exhausted quota, share status 203; the other system errors tried
// here come back as -1, so what tells EACCES from EIO is the code kept in the record.
TEST_F(FileErrors, SystemErrorsMapToStatusesWithARecord)
{
    const MappingCase cases[] = {
        {ENOSPC, 203},
        {EDQUOT, 203},
        {EACCES, -1},
        {EIO, -1},
        {ENOENT, -1},
    };
    for (const auto& c : cases) {
        // Each case gets its own stack, which is why the count must be exactly 1 and the record
        // sits at position 1.
        VFileErrorStack stack;
        EXPECT_EQ(MapSystemError(c.error, stack), c.status) << c.error;
        ASSERT_EQ(stack.GetCount(), 1);
        const VFileError* record = stack.GetAt(1);
        EXPECT_EQ(record->GetSystemCode(), c.error);
        EXPECT_EQ(record->GetStatusCode(), c.status);
        VStr<255> message;
        record->GetMessage(message);
        char text[256];
        message.ToCString(text, sizeof text, kCharSetAnsi);
        EXPECT_STREQ(text, std::strerror(c.error));
    }
}

TEST_F(FileErrors, NoErrorRecordsNothing)
{
    VFileErrorStack stack;
    // errno keeps its value until something sets it, so it is cleared first. Zero maps to 0 and
    // pushes no record; a set errno takes the same route as MapSystemError.
    errno = 0;
    EXPECT_EQ(MapLastError(stack), 0);
    EXPECT_EQ(stack.GetCount(), 0);
    errno = ENOSPC;
    EXPECT_EQ(MapLastError(stack), 203);
    EXPECT_EQ(stack.GetCount(), 1);
}

TEST_F(FileErrors, TheNewestRecordIsAtTheCount)
{
    VFileErrorStack stack;
    MapSystemError(EACCES, stack);
    MapSystemError(ENOSPC, stack);
    MapSystemError(EIO, stack);
    // Positions run from 1, the oldest, to the count, the newest. Position 0 and count + 1 are
    // outside the stack and yield null, not a record.
    ASSERT_EQ(stack.GetCount(), 3);
    EXPECT_EQ(stack.GetAt(stack.GetCount())->GetSystemCode(), EIO);
    EXPECT_EQ(stack.GetAt(1)->GetSystemCode(), EACCES);
    EXPECT_EQ(stack.GetAt(0), nullptr);
    EXPECT_EQ(stack.GetAt(4), nullptr);

    VFileErrorStack other;
    // The copy of record 2 (ENOSPC) is pushed before the source is cleared, and must keep its
    // code, status and message afterwards.
    ASSERT_TRUE(other.PushCopy(*stack.GetAt(2)));
    stack.Clear();
    EXPECT_EQ(stack.GetCount(), 0);
    ASSERT_EQ(other.GetCount(), 1);
    EXPECT_EQ(other.GetAt(1)->GetSystemCode(), ENOSPC);
    EXPECT_EQ(other.GetAt(1)->GetStatusCode(), 203);
    VStr<255> message;
    other.GetAt(1)->GetMessage(message);
    EXPECT_GT(message.GetLength(), 0);
}

TEST_F(FileErrors, EndOfFileIsNoSystemError)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "three", {1, 2, 3});
    PosixFileAccess file((dir / "three").string());
    ASSERT_EQ(file.Open(kFilePermissionRead, 0), 0);
    uint8_t out[8];
    // The count goes in as the bytes wanted and comes back as the bytes read: 8 wanted at offset 1
    // of a 3-byte file gives 2 and status 200.
    int32_t count = 8;
    EXPECT_EQ(file.ReadAt(1, out, &count), 200);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(file.GetErrorStack().GetCount(), 0);
    // Writing a file open for reading is refused before the system is asked.
    EXPECT_EQ(file.WriteAt(0, out, 1), 213);
    EXPECT_EQ(file.Close(true), 0);
    // Closing a closed file is an error (201) when the argument is true and passes as 0 when it is
    // false.
    EXPECT_EQ(file.Close(true), 201);
    EXPECT_EQ(file.Close(false), 0);
}

TEST_F(FileErrors, OpenRefusalsAndStates)
{
    testsupport::TempDir dir;
    PosixFileAccess folderAsFile(dir.path().string());
    EXPECT_EQ(folderAsFile.Open(kFilePermissionAuto, 0), 208) << "a folder is not a file";
    PosixFileAccess missing((dir / "none").string());
    EXPECT_EQ(missing.Open(kFilePermissionRead, 0), 208);
    // Permission 9 is invalid, yet a missing file still answers 208. The existence check comes
    // first; the same 9 on an existing file gives -2 below.
    EXPECT_EQ(missing.Open(9, 0), 208);

    testsupport::WriteFileBytes(dir / "file", {1});
    PosixFileAccess file((dir / "file").string());
    EXPECT_EQ(file.Open(9, 0), -2);
    EXPECT_EQ(file.Open(kFilePermissionAuto, 0), 0);
    EXPECT_EQ(file.GetState(), kFileStateShared);
    EXPECT_EQ(file.Open(kFilePermissionRead, 0), 202);
    EXPECT_EQ(file.Close(false), 0);
}

}  // namespace
