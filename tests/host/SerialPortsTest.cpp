// The serial layer over a real line: a pseudo-terminal pair stands in for the cable,
// its slave named as a port through SEVENQ_COM<n>; the test talks on the master side.
#include "host/SerialPorts.h"

#include "tests/host/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

TEST(SerialSettingsTest, PortAndLineWordsDecode)
{
    // From 100 up the hundreds choose the handshake (2 XON/XOFF, 3 hardware, 1 and 4 none) and the
    // last two digits the port: 212 is port 12 with XON/XOFF. Below 100 the tens choose the
    // handshake and the units the port, where 1 is port 1, 0 is port 2 and 7 gives port 0.
    struct Case {
        int32_t portWord;
        int32_t port;
        SerialHandshake handshake;
    } const ports[] = {
        { 101, 1, kSerialNoHandshake }, { 212, 12, kSerialXonXoff }, { 0, 2, kSerialNoHandshake },
        { 31, 1, kSerialHardware },     { 20, 2, kSerialXonXoff },   { 399, 99, kSerialHardware },
        { 41, 1, kSerialNoHandshake },  { 405, 5, kSerialNoHandshake }, { 7, 0, kSerialNoHandshake },
    };
    for (const Case& c : ports) {
        const SerialSettings s = DecodeSerialSettings(c.portWord, 19466);
        EXPECT_EQ(s.port, c.port) << c.portWord;
        EXPECT_EQ(s.handshake, c.handshake) << c.portWord;
    }
    // The low ten bits code the speed, 0xC00 the data bits, 0x3000 the parity and 0xC000 the stop
    // bits. 19466 is 0x4C0A: code 10 for 9600, then 8 bits, no parity and one stop bit. An unknown
    // speed code such as 555 gives speed 0, and clear data bits give 0.
    struct Line {
        int32_t word;
        int32_t speed, dataBits;
        SerialParity parity;
        SerialStopBits stop;
    } const lines[] = {
        { 19466, 9600, 8, kSerialNoParity, kSerialOneStop },
        { 0, 57600, 0, kSerialNoParity, kSerialOneStop },
        { 1022 | 0x400 | 0x3000 | 0xC000, 115200, 7, kSerialEven, kSerialTwoStop },
        { 380 | 0x800 | 0x1000 | 0x8000, 300, 6, kSerialOdd, kSerialOneAndHalfStop },
        { 1021 | 0x2000 | 0x4000, 230400, 0, kSerialNoParity, kSerialOneStop },
        { 555, 0, 0, kSerialNoParity, kSerialOneStop },
    };
    for (const Line& l : lines) {
        const SerialSettings s = DecodeSerialSettings(101, l.word);
        EXPECT_EQ(s.speed, l.speed) << l.word;
        EXPECT_EQ(s.dataBits, l.dataBits) << l.word;
        EXPECT_EQ(s.parity, l.parity) << l.word;
        EXPECT_EQ(s.stopBits, l.stop) << l.word;
    }
}

TEST(SerialSettingsTest, PortNumbersNameTheSystemsDevices)
{
    ScopedEnv env;
    env.Unset("SEVENQ_COM2");
    env.Set("SEVENQ_COM40", "/dev/pts/9");
    env.Set("SEVENQ_COM3", "relative");
    EXPECT_EQ(SerialPortName(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPortName(2), "/dev/ttyS1");
    EXPECT_EQ(SerialPortName(3), "/dev/ttyS2") << "only an absolute path names a device";
    EXPECT_EQ(SerialPortName(40), "/dev/pts/9");
    // Port 65 starts the ttyACM names; a number without a device, such as 97 or 0, gives an empty
    // string.
    EXPECT_EQ(SerialPortName(65), "/dev/ttyACM0");
    EXPECT_EQ(SerialPortName(97), "");
    EXPECT_EQ(SerialPortName(0), "");
}

// The port opens the slave by name as port 7, while the fixture keeps its own descriptor on the
// same terminal. Settings made by the port and bytes waiting for it can therefore be read through
// slave.
class SerialPortsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        slaveName = name;
        env.Set("SEVENQ_COM7", slaveName);
    }
    void TearDown() override
    {
        // The port is closed before the terminal pair goes, and the key is free for the next test.
        SerCloseN(kKey);
        close(slave);
        close(master);
    }
    // Waits until n bytes wait on the port's side of the line; the time is only a
    // backstop.
    bool Arrived(int n)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int waiting = 0;
        // Bytes may arrive in pieces, so the count is asked again until it reaches n; poll only
        // shortens the wait.
        while ((ioctl(slave, FIONREAD, &waiting) != 0 || waiting < n) && std::chrono::steady_clock::now() < deadline) {
            pollfd p { slave, POLLIN, 0 };
            poll(&p, 1, 10);
        }
        return waiting >= n;
    }
    // Returns fewer than n bytes on an error or after 20 seconds of silence, which the caller's
    // comparison then shows. It never asks for more than is missing, so later bytes stay on the
    // line.
    std::string ReadMaster(size_t n)
    {
        std::string out;
        while (out.size() < n) {
            pollfd p { master, POLLIN, 0 };
            if (poll(&p, 1, 20000) != 1)
                break;
            char buffer[64];
            const ssize_t got = read(master, buffer, std::min(sizeof buffer, n - out.size()));
            if (got <= 0)
                break;
            out.append(buffer, size_t(got));
        }
        return out;
    }
    // The text may be null, from which a std::string must not be built.
    std::string Where() const { return TheSerialLastError().where ? TheSerialLastError().where : "(null)"; }

    static constexpr int16_t kKey = 3;
    ScopedEnv env;
    int master = -1, slave = -1;
    std::string slaveName;
};

TEST_F(SerialPortsTest, AnOpenPortCarriesBytesBothWaysAsARawLine)
{
    SerOpenN(kKey, 107, 19466);
    ASSERT_EQ(TheSerialLastError().status, 0) << Where();
    ASSERT_TRUE(SerialPortIsOpen(kKey));
    termios t {};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    // With ICANON on, bytes would wait for the end of a line; with ECHO on, the device would get
    // its own bytes back.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "no line discipline between the bytes";
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

    // Bytes the device sends wait until asked for; CR and NUL pass unchanged.
    const char sent[] = "ab\r\0z";
    // The length is given outright because the NUL inside the data would end a string early.
    ASSERT_EQ(write(master, sent, 5), 5);
    ASSERT_TRUE(Arrived(5));
    uint32_t waiting = 0;
    SerGetBufN(kKey, &waiting);
    EXPECT_EQ(waiting, 5u);
    char buffer[16] = {};
    // The count goes in as the most to read and comes back as the number read, so it must be set
    // again before each call. Asking for 3 of the 5 bytes leaves the NUL and the z.
    uint32_t count = 3;
    SerReadN(kKey, &count, buffer);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(buffer, 3), "ab\r");
    count = sizeof buffer;
    SerReadN(kKey, &count, buffer);
    EXPECT_EQ(std::string(buffer, count), std::string("\0z", 2));
    count = sizeof buffer;
    SerReadN(kKey, &count, buffer);
    EXPECT_EQ(count, 0u) << "nothing waiting reads nothing, without waiting";
    EXPECT_EQ(TheSerialLastError().status, 0);

    uint32_t length = 4;
    EXPECT_EQ(SerWriteN(kKey, &length, "x\ny\n"), 4);
    EXPECT_EQ(length, 4u);
    // Output processing could turn each newline into CR and newline; the four bytes must arrive as
    // sent.
    EXPECT_EQ(ReadMaster(4), "x\ny\n");

    EXPECT_EQ(SerErrorN(kKey, 0), 0u);
    EXPECT_EQ(Where(), "");
    EXPECT_EQ(SerEstEnvoiN(kKey), 1);
    SerResetN(kKey);
    EXPECT_EQ(TheSerialLastError().status, 0) << Where();
}

TEST_F(SerialPortsTest, HandshakeChoicesReachTheLine)
{
    SerOpenN(kKey, 207, 19466);
    termios t {};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    // 17 and 19 are the ASCII codes of XON and XOFF, also typed as Ctrl-Q and Ctrl-S.
    EXPECT_EQ(t.c_cc[VSTART], 17);
    EXPECT_EQ(t.c_cc[VSTOP], 19);
    // Opening again with new words is one call: the port is closed first.
    SerOpenN(kKey, 107, 4 | 0x400 | 0x1000);
    ASSERT_EQ(TheSerialLastError().status, 0) << Where();
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    // (A pseudo-terminal keeps eight data bits and no parity whatever it is told.)
}

TEST_F(SerialPortsTest, CloseOnlyAndClosingTwice)
{
    SerOpenN(kKey, 107, 19466);
    // This port word closes without opening again and is not itself recorded, so the words 107 and
    // 19466 can still be read back below.
    SerOpenN(kKey, kSerialCloseOnly, 0);
    EXPECT_FALSE(SerialPortIsOpen(kKey));
    int32_t portWord = 0, lineWord = 0;
    ASSERT_TRUE(SerialPortWords(kKey, &portWord, &lineWord));
    EXPECT_EQ(portWord, 107) << "the words of the last open stay";
    EXPECT_EQ(lineWord, 19466);
    SerCloseN(kKey);
    EXPECT_EQ(TheSerialLastError().status, kSerialStatusPortFailed);
    EXPECT_EQ(Where(), " FermePortSerie");
    // A closed port refuses the line operations.
    uint32_t count = 0;
    // Each refused call puts its own name into the shared error record, so checking Where after
    // every call tells which one was refused.
    SerGetBufN(kKey, &count);
    EXPECT_EQ(Where(), "SerGetBuf");
    SerSetBrkN(kKey);
    EXPECT_EQ(Where(), "SerSetBrk");
    SerClrBrkN(kKey);
    EXPECT_EQ(Where(), "SerClrBrk");
    EXPECT_EQ(SerErrorN(kKey, 0), 0u);
    EXPECT_EQ(Where(), "SerError");
    uint32_t length = 1;
    EXPECT_EQ(SerWriteN(kKey, &length, "a"), 0);
    EXPECT_EQ(TheSerialLastError().code, kSerialWriteFailed);
    EXPECT_EQ(Where(), "SerWrite");
    count = 4;
    char buffer[4];
    SerReadN(kKey, &count, buffer);
    EXPECT_EQ(TheSerialLastError().code, kSerialReadFailed);
    EXPECT_EQ(Where(), "SerRead");
}

TEST_F(SerialPortsTest, AFailedOpenAndKeysWithoutEntry)
{
    env.Set("SEVENQ_COM9", "/nonexistent/tty");
    const int16_t key = 11;
    // 109 leads to port 9, whose variable names a path that does not exist. The code stays 0, so
    // only the status tells of the failure.
    SerOpenN(key, 109, 19466);
    EXPECT_EQ(TheSerialLastError().code, 0);
    EXPECT_EQ(TheSerialLastError().status, kSerialStatusPortFailed) << "a port without a device";
    EXPECT_EQ(Where(), "Ouverture du port");
    // Closing a port whose open failed leaves it and the record as they are.
    SerCloseN(key);
    EXPECT_EQ(Where(), "Ouverture du port");
    EXPECT_FALSE(SerialPortIsOpen(key));

    const int16_t none = 12345;
    uint32_t length = 1;
    // An unknown key gives -1, whereas a closed port that has an entry gives 0.
    EXPECT_EQ(SerWriteN(none, &length, "a"), -1);
    EXPECT_EQ(SerErrorN(none, 0), 0u);
    uint32_t count = 9;
    SerGetBufN(none, &count);
    SerSetBrkN(none);
    SerResetN(none);
    SerCloseN(none);
    EXPECT_EQ(Where(), "Ouverture du port") << "a key without entry leaves the record";
    // Answers 1 while an error is on record and accepts null for each value not wanted; asking
    // with nulls alone leaves the record for the next call.
    EXPECT_EQ(GetErreurPortSerieN(nullptr, nullptr, nullptr), 1);
    int32_t code = -1, status = 0;
    const char* where = nullptr;
    EXPECT_EQ(GetErreurPortSerieN(&code, &status, &where), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(status, kSerialStatusPortFailed);
    EXPECT_STREQ(where, "Ouverture du port");
    EXPECT_EQ(SerEstEnvoiN(none), 1);
    // The call that answered 1 above now answers 0, as the record has been cleared in between.
    EXPECT_EQ(GetErreurPortSerieN(nullptr, nullptr, nullptr), 0);
}

} // namespace
