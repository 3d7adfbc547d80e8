/*
 * Checks that copies of a program meet at one Unix socket: the first to acquire the path listens,
 * and a later one sends its arguments there and learns that they were handed over. A request waits
 * in the socket until the first copy calls TakeRequests, which accepts and reads it, so one thread
 * can play both sides by acquiring first and taking afterwards. The rest covers the socket's name,
 * the form of a request, files already at the path, and peers that send garbage or send too
 * slowly.
 */
#include "host/SingleInstance.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Arguments = std::vector<std::string>;

// Gives each test its own folder, open to its owner alone, and a short socket name in it, because
// a Unix socket address on Linux has room for just 108 bytes of path.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chmod(m_dir.path().c_str(), 0700);
        m_path = (m_dir / "s.sock").string();
    }
    testsupport::TempDir m_dir;
    std::string m_path;
};

// A socket file left behind by a copy that ended without removing it.
void MakeStaleSocket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The address was zeroed, so the copied path is already terminated; it must be shorter than
    // sun_path.
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing a bound Unix socket does not remove its file, which leaves a name that nobody
    // listens on.
    close(fd);
}

TEST(SingleInstanceName, FromTheFolderAndTheUser)
{
    // Two copies that know nothing of each other must arrive at the same name, so it has to depend
    // on the folder and the user and on nothing that changes between starts.
    const std::string a = SingleInstance::SocketName("/opt/7q", 1000);
    EXPECT_EQ(a, SingleInstance::SocketName("/opt/7q", 1000));
    EXPECT_NE(a, SingleInstance::SocketName("/opt/7q2", 1000));
    EXPECT_NE(a, SingleInstance::SocketName("/opt/7q", 1001));
    EXPECT_EQ(a.rfind("7q-1000-", 0), 0u);
    // 8 + 16 + 5 = 29 characters. A fixed length, however long the folder's path is, helps the
    // socket path stay within its limit.
    EXPECT_EQ(a.size(), std::string("7q-1000-").size() + 16 + 5);
}

TEST(SingleInstanceName, PathInThePrivateRuntimeFolder)
{
    testsupport::TempDir dir;
    chmod(dir.path().c_str(), 0700);
    ScopedEnv env;
    // Has to be set before the path is asked for. The 7q folder inside does not exist yet; asking
    // for the path creates it, closed to other users.
    env.Set("XDG_RUNTIME_DIR", dir.path().string());
    std::string path;
    ASSERT_EQ(SingleInstance::SocketPathFor("/opt/7q", path), 0);
    EXPECT_EQ(path, (dir / "7q").string() + "/" + SingleInstance::SocketName("/opt/7q", geteuid()));
    struct stat st {};
    ASSERT_EQ(stat((dir / "7q").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SingleInstanceRequest, RoundTripAndMalformedRequests)
{
    // The empty argument and the one with a space would be lost or split if the arguments were
    // simply joined with blanks.
    const Arguments args { "base.7QB", "", "with space", "\xC3\xA9" };
    std::vector<uint8_t> bytes = SingleInstance::EncodeRequest(args);
    Arguments back;
    ASSERT_TRUE(SingleInstance::DecodeRequest(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back, args);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The offsets follow the layout: the version at 4, the count at 8, the length of the first
    // argument at 12 and its text from 16. Setting byte 12 to 0xF0 turns the length 8 of
    // "base.7QB" into at least 240, far past the end of the request.
    const Case cases[] = {
        { "cut short", [](std::vector<uint8_t>& b) { b.pop_back(); } },
        { "trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); } },
        { "bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; } },
        { "other version", [](std::vector<uint8_t>& b) { b[4] = 2; } },
        { "count too large", [](std::vector<uint8_t>& b) { b[8] = 0xFF; b[9] = 0xFF; } },
        { "length beyond the end", [](std::vector<uint8_t>& b) { b[12] = 0xF0; } },
        { "NUL inside", [](std::vector<uint8_t>& b) { b[16] = 0; } },
        { "header only", [](std::vector<uint8_t>& b) { b.resize(8); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so that one damage does not hide the next.
        std::vector<uint8_t> damaged = bytes;
        c.damage(damaged);
        // Starts filled, because a refused request must also clear the output and not leave old
        // arguments to be acted on.
        Arguments out { "old" };
        EXPECT_FALSE(SingleInstance::DecodeRequest(damaged.data(), damaged.size(), out));
        EXPECT_TRUE(out.empty());
    }

    // Too much to send: the request still asks the running copy to come forward.
    const Arguments huge(2, std::string(SingleInstance::kMaxRequestSize / 2, 'x'));
    // The two halves alone fill the maximum, and the header and lengths go beyond it. The
    // arguments are then dropped as a whole rather than cut, and the request stays valid.
    bytes = SingleInstance::EncodeRequest(huge);
    ASSERT_TRUE(SingleInstance::DecodeRequest(bytes.data(), bytes.size(), back));
    EXPECT_TRUE(back.empty());
}

TEST_F(SingleInstanceTest, SecondCopyHandsItsArgumentsToTheFirst)
{
    SingleInstance first;
    // The first copy's own arguments do not come back as a request.
    ASSERT_EQ(first.Acquire(m_path, { "ignored" }), SingleInstance::Outcome::First);
    EXPECT_TRUE(first.IsListening());
    EXPECT_TRUE(first.TakeRequests().empty());

    SingleInstance second;
    ASSERT_EQ(second.Acquire(m_path, { "db.7QB", "-x" }), SingleInstance::Outcome::HandedOver);
    EXPECT_FALSE(second.IsListening());
    SingleInstance third;
    // A start without arguments is still a request, delivered as an empty list, so the running
    // copy hears of it.
    ASSERT_EQ(third.Acquire(m_path, {}), SingleInstance::Outcome::HandedOver);
    // Requests come out in the order they arrived, and the next call shows that they are handed
    // out once.
    EXPECT_EQ(first.TakeRequests(), (std::vector<Arguments> { { "db.7QB", "-x" }, {} }));
    EXPECT_TRUE(first.TakeRequests().empty());
}

TEST_F(SingleInstanceTest, AnotherProcessHandsOverAndEnds)
{
    SingleInstance first;
    ASSERT_EQ(first.Acquire(m_path, {}), SingleInstance::Outcome::First);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child inherits the listening object. Leaving by _exit skips the destructors, so the
    // child does not release the socket that the parent still uses.
    if (child == 0) {
        SingleInstance copy;
        _exit(copy.Acquire(m_path, { "from the child" }) == SingleInstance::Outcome::HandedOver ? 0 : 1);
    }
    int status = 0;
    // The child ends before the parent takes anything, so handing over must not depend on an
    // answer from the first copy.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(first.TakeRequests(), (std::vector<Arguments> { { "from the child" } }));
}

TEST_F(SingleInstanceTest, StaleSocketIsTakenOver)
{
    MakeStaleSocket(m_path);
    SingleInstance first;
    int error = 0;
    ASSERT_EQ(first.Acquire(m_path, {}, &error), SingleInstance::Outcome::First) << error;
    SingleInstance second;
    EXPECT_EQ(second.Acquire(m_path, { "a" }), SingleInstance::Outcome::HandedOver);
    // Being told First is not enough; the request has to arrive, which shows that the copy really
    // listens on the path it took over.
    EXPECT_EQ(first.TakeRequests().size(), 1u);
}

TEST_F(SingleInstanceTest, ReleaseRemovesOnlyItsOwnSocket)
{
    {
        SingleInstance first;
        ASSERT_EQ(first.Acquire(m_path, {}), SingleInstance::Outcome::First);
    }
    struct stat st {};
    EXPECT_NE(lstat(m_path.c_str(), &st), 0); // removed on release

    SingleInstance old;
    ASSERT_EQ(old.Acquire(m_path, {}), SingleInstance::Outcome::First);
    // Someone removed the file and a new copy took the name.
    ASSERT_EQ(unlink(m_path.c_str()), 0);
    // The old copy still listens, but on a socket without a name, so the path is free for this
    // one.
    SingleInstance fresh;
    ASSERT_EQ(fresh.Acquire(m_path, {}), SingleInstance::Outcome::First);
    // The path now leads to the file of the newer copy. Removing it by name alone would cut that
    // copy off, and the later one would become a second first.
    old.Release();
    EXPECT_EQ(lstat(m_path.c_str(), &st), 0);
    SingleInstance later;
    EXPECT_EQ(later.Acquire(m_path, {}), SingleInstance::Outcome::HandedOver);
}

TEST_F(SingleInstanceTest, RefusesWhatIsNotItsSocket)
{
    // An ordinary file at the path is no leftover of a copy: acquiring fails with EEXIST, and the
    // four bytes must still be there afterwards.
    testsupport::WriteFileBytes(m_path, { 'k', 'e', 'e', 'p' });
    SingleInstance copy;
    int error = 0;
    EXPECT_EQ(copy.Acquire(m_path, {}, &error), SingleInstance::Outcome::Failed);
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(testsupport::ReadFileBytes(m_path), (std::vector<uint8_t> { 'k', 'e', 'e', 'p' }));

    // With 120 letters the path exceeds the 108 bytes of a socket address. It is refused, as a cut
    // path would lead to a different name.
    const std::string tooLong = m_dir.path().string() + "/" + std::string(120, 'n');
    EXPECT_EQ(copy.Acquire(tooLong, {}, &error), SingleInstance::Outcome::Failed);
    EXPECT_EQ(error, ENAMETOOLONG);
}

TEST_F(SingleInstanceTest, GarbageFromAPeerIsDropped)
{
    SingleInstance first;
    ASSERT_EQ(first.Acquire(m_path, {}), SingleInstance::Outcome::First);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, m_path.c_str(), m_path.size());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The 18 bytes stay readable after the peer has closed, so the copy meets them before the good
    // request and must get past them.
    ASSERT_EQ(write(fd, "GET / HTTP/1.0\r\n\r\n", 18), 18);
    close(fd);
    SingleInstance second;
    ASSERT_EQ(second.Acquire(m_path, { "good" }), SingleInstance::Outcome::HandedOver);
    EXPECT_EQ(first.TakeRequests(), (std::vector<Arguments> { { "good" } }));
}

// A peer that sends its request one byte at a time, each byte just before the copy
// reads again, is dropped once the one deadline of the whole request has passed: the
// bytes do not move it on, and no read waits for the next byte (the test itself is
// the peer, so a read that waited would never return).
TEST_F(SingleInstanceTest, APeerTricklingBytesIsDroppedAtTheRequestsDeadline)
{
    SingleInstance first;
    ASSERT_EQ(first.Acquire(m_path, {}), SingleInstance::Outcome::First);
    // At one byte every 50 ms, more than 200 bytes last for over 10 seconds, so that the deadline
    // can pass before they run out.
    const std::vector<uint8_t> request = SingleInstance::EncodeRequest({ std::string(200, 'x') });
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, m_path.c_str(), m_path.size());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Only stops a read that waits for the peer; never reached otherwise.
    alarm(120);
    size_t sent = 0;
    ASSERT_EQ(send(fd, &request[sent++], 1, MSG_NOSIGNAL), 1);
    // This call accepts the peer and reads its first byte, which starts the deadline.
    EXPECT_TRUE(first.TakeRequests().empty());
    ASSERT_EQ(first.PendingFds().size(), 1u) << "a peer within its deadline is kept";
    // Past the deadline counted from the accept above, however long each step took.
    const auto accepted = std::chrono::steady_clock::now();
    // The clock above is read after the accept, so it starts no earlier than the deadline does; 10
    // ms are added as a margin.
    const auto past = std::chrono::milliseconds(SingleInstance::kRequestDeadlineMs + 10);
    bool dropped = false;
    // The last byte is held back, so the request stays incomplete and the peer can leave the list
    // only by being dropped.
    while (!dropped && sent < request.size() - 1) {
        usleep(50000);
        // Once the copy has closed its side, MSG_NOSIGNAL makes the send fail instead of ending
        // the test with SIGPIPE.
        if (send(fd, &request[sent], 1, MSG_NOSIGNAL) == 1)
            ++sent;
        // Taken before the call below: if the time is over here, that call surely ran past the
        // deadline and had to drop the peer. Measured afterwards, it could blame a call that was
        // still in time.
        const bool over = std::chrono::steady_clock::now() - accepted > past;
        EXPECT_TRUE(first.TakeRequests().empty());
        dropped = first.PendingFds().empty();
        if (over)
            break;
    }
    alarm(0);
    EXPECT_TRUE(dropped) << "still kept after " << sent << " bytes, past its deadline";
    // The copy closed its side: what the peer reads now is the end.
    char b;
    // Skipped for a peer that is still kept, since the read would then wait without end.
    if (dropped) {
        EXPECT_EQ(read(fd, &b, 1), 0);
    }
    close(fd);
}

} // namespace
