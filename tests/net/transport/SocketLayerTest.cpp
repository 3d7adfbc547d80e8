// The socket layer: its error codes and the table's limit of 511 open sockets.
#include "net/transport/SocketLayer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

namespace {

TEST(SocketLayer, ErrnoBecomesTheSocketCodes)
{
    // EMFILE, ENFILE and ENOBUFS share 10055, so running out of descriptors reads to a caller like
    // running out of buffers. Errno 0 must stay 0, because 0 means no error.
    const struct {
        int err;
        int32_t code;
    } cases[] = {
        { EWOULDBLOCK, 10035 }, { EAGAIN, 10035 },  { EINPROGRESS, 10036 }, { EALREADY, 10037 },
        { EISCONN, 10056 },     { ENOBUFS, 10055 }, { EMFILE, 10055 },      { ENFILE, 10055 },
        { EINVAL, 10022 },      { ECONNREFUSED, 10061 }, { ECONNRESET, 10054 }, { ENOTCONN, 10057 },
        { 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SocketErrorFromErrno(c.err), c.code) << c.err;
}

TEST(SocketLayer, TheTableHoldsAtMost511Sockets)
{
    // The table's own limit, below the process's.
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The soft limit has to leave room for 511 sockets besides the descriptors the process already
    // holds; otherwise the create would fail on the process's limit and not on the table's.
    if (limit.rlim_cur < 600 && limit.rlim_max >= 600) {
        rlimit raised = limit;
        raised.rlim_cur = 600;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    ASSERT_EQ(LoadSocketLibrary(), 0);
    std::vector<int32_t> open;
    for (int i = 0; i < kSocketTableSize - 1; ++i) {
        const int32_t index = TableSocketCreate(AF_INET, kSockStream, 6);
        ASSERT_EQ(index, i + 1); // from the lowest free entry, 0 never used
        open.push_back(index);
    }
    EXPECT_EQ(TableSocketsInUse(), 511);
    // Reading clears the stored error, so the code read after the next create can only come from
    // that create.
    SocketLastError();
    EXPECT_EQ(TableSocketCreate(AF_INET, kSockStream, 6), -1);
    EXPECT_EQ(SocketLastError(), kSockErrNoBuffers);
    EXPECT_EQ(SocketLastError(), 0); // reading cleared it

    // A freed entry is reused first.
    TableSocketClose(open[200]);
    // The table is full but for this one entry: open[200] holds index 201, and the same number
    // must come back.
    EXPECT_EQ(TableSocketCreate(AF_INET, kSockStream, 6), open[200]);
    EXPECT_EQ(TableSocketProtocol(open[200]), 6);
    UnloadSocketLibrary();
    EXPECT_EQ(TableSocketsInUse(), 0);
    // The soft limit goes back only after the unload has closed the sockets.
    setrlimit(RLIMIT_NOFILE, &limit);
}

TEST(SocketLayer, TheLibraryIsReferenceCounted)
{
    ASSERT_EQ(LoadSocketLibrary(), 0);
    ASSERT_EQ(LoadSocketLibrary(), 0);
    const int32_t index = TableSocketCreate(AF_INET, kSockStream, 6);
    ASSERT_GT(index, 0);
    // Two loads need two unloads; this one only lowers the count to one.
    UnloadSocketLibrary();
    EXPECT_GE(TableSocketHandle(index), 0); // still loaded
    UnloadSocketLibrary();
    EXPECT_EQ(SocketLibraryReferences(), 0);
    EXPECT_EQ(TableSocketHandle(index), -1); // the last unload closed it
}

int FailingStartup() { return 10091; }

TEST(SocketLayer, ALibraryThatDoesNotStartIsTakenBack)
{
    // Static, because the layer is given a pointer to this table. Only startup is replaced in the
    // copy.
    static SocketLibrary broken = PosixSocketLibrary();
    broken.startup = FailingStartup;
    SetSocketLibrary(&broken);
    EXPECT_EQ(LoadSocketLibrary(), -1);
    EXPECT_EQ(SocketLastError(), 10091);
    // A failed load keeps no reference, so no unload follows it.
    EXPECT_EQ(SocketLibraryReferences(), 0);
    SetSocketLibrary(nullptr);
}

TEST(SocketLayer, DottedDecimalTakesOnlyDigitsAndPoints)
{
    ASSERT_EQ(LoadSocketLibrary(), 0);
    const struct {
        const char* text;
        uint32_t address; // network order
    } cases[] = {
        { "127.0.0.1", htonl(0x7F000001) }, { "127.1", htonl(0x7F000001) }, { "localhost", 0 },
        { "127.0.0.1 ", 0 }, { "", 0 }, { "255.255.255.255", 0 }, { "1.2.3.4.5", 0 },
    };
    // "127.1" puts its last part in the lowest byte, giving 127.0.0.1. An address of 0 means
    // refused, as it does for 255.255.255.255.
    for (const auto& c : cases)
        EXPECT_EQ(DottedDecimalToAddress(c.text), c.address) << c.text;
    UnloadSocketLibrary();
}

} // namespace
