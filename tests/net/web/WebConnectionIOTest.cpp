/*
 * Scripts what a connection receives and records what it is asked to send, then checks how
 * requests are read and answers are written. Reads end at a marker, at a byte count or when the
 * input runs out, and their text gathers in the web record's request buffer. Sends are cut into
 * pieces, and an error kept in that record stops later ones. The last test replaces the send hook
 * and steps the scheduler to watch a process wait.
 */
#include "net/web/WebConnectionIO.h"

#include "net/web/WebSettings.h"

#include "tests/net/web/ConnectionFixture.h"

namespace {

using namespace webtest;

// The first byte is the number of marker bytes that follow it.
const uint8_t kHeadMarker[] = { 4, '\r', '\n', '\r', '\n' };
const uint8_t kLineMarker[] = { 2, '\r', '\n' };

using WebConnectionIOTest = ConnectionFixture;

TEST_F(WebConnectionIOTest, AHeadArrivingLineByLineIsCompleteOnTheReceiveOfItsEmptyLine)
{
    Capture().incoming = { "GET / HTTP/1.1\r\n", "Host: a\r\n", "\r\n", "not read yet" };
    EXPECT_EQ(ReadRequest(kHeadMarker, kWebReadToMarker), 0);
    EXPECT_EQ(Capture().receives, 3);
    EXPECT_EQ(Request(), "GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(m_web->lastNetError, 0);
}

TEST_F(WebConnectionIOTest, AMarkerSplitAcrossReceivesIsFound)
{
    // The four marker bytes are spread over three receives, so a search within each piece alone
    // would never find them.
    Capture().incoming = { "GET / HTTP/1.1\r\nA: 1\r", "\n\r", "\n", "after" };
    EXPECT_EQ(ReadRequest(kHeadMarker, kWebReadToMarker), 0);
    EXPECT_EQ(Capture().receives, 3);
    EXPECT_EQ(Request(), "GET / HTTP/1.1\r\nA: 1\r\n\r\n");
}

TEST_F(WebConnectionIOTest, AHeadBeyondTheMaximumRequestSizeFailsWithError1)
{
    TheWebSettings().maxRequestSize = 100;
    // The first piece makes 92 bytes and fits under 100; the second would make 150, so none of its
    // 58 bytes are kept.
    Capture().incoming = { std::string(90, 'a') + "\r\n", std::string(58, 'b') };
    EXPECT_EQ(ReadRequest(kHeadMarker, kWebReadToMarker), kWebRequestTooLarge);
    EXPECT_EQ(m_web->lastNetError, kWebRequestTooLarge);
    EXPECT_EQ(TextBufferLength(&m_web->request), 92); // what fitted
}

TEST_F(WebConnectionIOTest, ABodyReadByCountStopsAtExactlyThatCount)
{
    // More arrives than the body: the rest stays with the connection.
    Capture().incoming = { std::string(5000, 'x') + std::string(3000, 'y') + "next request" };
    EXPECT_EQ(ReadRequest(kLineMarker, 8000), 0);
    EXPECT_EQ(TextBufferLength(&m_web->request), 8000);
    EXPECT_EQ(Request(), std::string(5000, 'x') + std::string(3000, 'y'));
    ASSERT_EQ(Capture().incoming.size(), 1u);
    EXPECT_EQ(Capture().incoming.front(), "next request");
    // Pieces of at most the count buffer.
    EXPECT_EQ(Capture().receives, 2);
}

TEST_F(WebConnectionIOTest, ACountIsLoweredToTheMaximumAndABodyOfNoBytesReadsNothing)
{
    // A count of 16 becomes 10 and the read succeeds, whereas a marker read that passes the
    // maximum fails.
    TheWebSettings().maxRequestSize = 10;
    Capture().incoming = { "0123456789abcdef" };
    EXPECT_EQ(ReadRequest(kLineMarker, 16), 0);
    EXPECT_EQ(Request(), "0123456789");

    Capture().receives = 0;
    EXPECT_EQ(ReadRequest(kLineMarker, 0), 0);
    EXPECT_EQ(Capture().receives, 0);
    // The ten digits of the read before are gone: a read of no bytes still empties the request.
    EXPECT_EQ(TextBufferLength(&m_web->request), 0);
}

TEST_F(WebConnectionIOTest, AConnectionThatEndsEndsTheReadWithoutError)
{
    Capture().incoming = { "GET / HTTP/1.1\r\n" };
    // The empty line never came, yet the result is 0, so a caller cannot tell a cut head from a
    // whole one by the result alone.
    EXPECT_EQ(ReadRequest(kHeadMarker, kWebReadToMarker), 0);
    EXPECT_EQ(Request(), "GET / HTTP/1.1\r\n");
}

TEST_F(WebConnectionIOTest, SendsGoInPiecesOf8192)
{
    // 20000 is twice 8192 plus 3616. An exact 8192 must not be followed by an empty piece, and a
    // length of 0 makes no send at all.
    struct Case {
        int32_t length;
        std::vector<int32_t> pieces;
    } cases[] = {
        { 20000, { 8192, 8192, 3616 } },
        { 8192, { 8192 } },
        { 100, { 100 } },
        { 0, {} },
    };
    for (const Case& c : cases) {
        Capture() = CaptureTransport {};
        m_web->lastNetError = 0;
        std::string bytes(size_t(c.length), 'z');
        // 8192 leaves 2 when divided by 26, so the pieces start at 'a', 'c' and 'e', and a
        // repeated or swapped piece would show.
        for (int32_t i = 0; i < c.length; ++i)
            bytes[size_t(i)] = char('a' + i % 26);
        EXPECT_EQ(Send(bytes.data(), c.length), 0);
        EXPECT_EQ(Capture().sends, c.pieces) << c.length;
        EXPECT_EQ(Capture().sent, bytes) << c.length;
    }
}

TEST_F(WebConnectionIOTest, TheFirstSendErrorStopsEveryLaterSendOfTheRequest)
{
    Capture().failSendCall = 2;
    const std::string bytes(20000, 'q');
    EXPECT_EQ(Send(bytes.data(), int32_t(bytes.size())), -10002);
    EXPECT_EQ(Capture().sends.size(), 2u); // the third piece never went
    // A later send of the same request does not reach the transport.
    EXPECT_EQ(Send("more", 4), -10002);
    EXPECT_EQ(Capture().sends.size(), 2u);
    // The failed second call is counted in `sends`, but its bytes are not in `sent`.
    EXPECT_EQ(Capture().sent, std::string(8192, 'q'));
}

TEST_F(WebConnectionIOTest, WhileTheServerStopsSendsAreDroppedAndAnswer0)
{
    m_web->lastNetError = 0;
    WebServerStopping() = true;
    // The result 0 does not prove that the bytes went out.
    EXPECT_EQ(SendRaw("abc", 3), 0);
    EXPECT_EQ(Send("abc", 3), 0);
    EXPECT_TRUE(Capture().sends.empty());
    EXPECT_EQ(m_web->lastNetError, 0);
}

TEST_F(WebConnectionIOTest, WithoutAWebRecordNothingIsReadOrSent)
{
    DetachWebProcess();
    EXPECT_EQ(CurrentWebProcess(), nullptr);
    EXPECT_NE(ReadRequest(kHeadMarker, kWebReadToMarker), 0);
    EXPECT_NE(Send("a", 1), 0);
    EXPECT_TRUE(Capture().sends.empty());
    // The record `m_web` pointed to was detached above, so it is given a newly attached one.
    m_web = AttachWebProcess(7, 1);
}

} // namespace

namespace {

using namespace webtest;

// Points at the status the waiting send watches; null until the hook has been called.
int32_t* gPendingStatus = nullptr;

void SlowSend(uint32_t, const void* bytes, int32_t length, int32_t* status)
{
    Capture().sent.append(static_cast<const char*>(bytes), size_t(length));
    gPendingStatus = status; // stays 1 until the test completes it
}

TEST_F(WebConnectionIOTest, AProcessWaitsForAPluginSendUntilItsStatusIsNoLongerPositive)
{
    gPluginWebHooks.send = SlowSend;
    gPendingStatus = nullptr;
    static int32_t result = 99;
    static bool returned = false;
    // A static is initialised only once, so a repeated run in the same program would otherwise
    // start with true.
    returned = false;
    const int16_t n = NewProcess(
        [] {
            // Without a web record of its own the process's send would fail before reaching the
            // hook.
            AttachWebProcess(3, 1);
            result = Send("hello", 5);
            returned = true;
            DetachWebProcess();
            for (;;)
                YieldProcess();
        },
        1, 0, true);
    ASSERT_GT(n, 0);
    Rounds(5);
    ASSERT_NE(gPendingStatus, nullptr);
    EXPECT_EQ(*gPendingStatus, 1);
    EXPECT_FALSE(returned); // still waiting, while the scheduler runs the others
    *gPendingStatus = -10002;
    Rounds(5);
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, -10002);
    EXPECT_EQ(Capture().sent, "hello");
    // The process yields forever after its send, so it has to be ended from here.
    KillProcessEntry(n);
    Rounds(2);
}

} // namespace
