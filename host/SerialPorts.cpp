/*
 * Drives serial devices through termios for callers that name a port by a 16-bit key. SerOpenN
 * stores two settings words in the key's entry of a linked list, decodes them into a device name
 * and line settings, then opens and configures the device. The read, write, break and reset calls
 * look the entry up and work on its descriptor. An entry stays in the list after a close or a
 * failed open, so its words can still be asked for. Outcomes go to one record shared by the ports,
 * which the next recorded outcome overwrites, so it has to be read right after the call it
 * concerns.
 */
#include "host/SerialPorts.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <new>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#if __has_include(<linux/serial.h>)
#include <linux/serial.h>
#define SEVENQ_HAVE_ICOUNT 1
#endif

namespace {

enum class Field : uint8_t { Speed, DataBits, Parity, StopBits };

// The masks of the four fields do not overlap and no two rows of a field share a value, so at most
// one row per field applies. A code without a row leaves the field's default: parity bits 0x2000
// match none and give no parity.
struct LineRow {
    int32_t mask;
    int32_t value;
    Field field;
    int32_t result;
};

// Walked in order; every row whose masked bits equal its value stores its result.
constexpr LineRow kLineRows[] = {
    { 0x3FF, 380, Field::Speed, 300 },        { 0x3FF, 189, Field::Speed, 600 },
    { 0x3FF, 94, Field::Speed, 1200 },        { 0x3FF, 62, Field::Speed, 1800 },
    { 0x3FF, 46, Field::Speed, 2400 },        { 0x3FF, 30, Field::Speed, 3600 },
    { 0x3FF, 22, Field::Speed, 4800 },        { 0x3FF, 14, Field::Speed, 7200 },
    { 0x3FF, 10, Field::Speed, 9600 },        { 0x3FF, 4, Field::Speed, 19200 },
    { 0x3FF, 2, Field::Speed, 28800 },        { 0x3FF, 1, Field::Speed, 38400 },
    { 0x3FF, 0, Field::Speed, 57600 },        { 0x3FF, 1022, Field::Speed, 115200 },
    { 0x3FF, 1021, Field::Speed, 230400 },    { 0xC00, 0x400, Field::DataBits, 7 },
    { 0xC00, 0x800, Field::DataBits, 6 },     { 0xC00, 0xC00, Field::DataBits, 8 },
    { 0x3000, 0x1000, Field::Parity, kSerialOdd }, { 0x3000, 0x3000, Field::Parity, kSerialEven },
    { 0xC000, 0x8000, Field::StopBits, kSerialOneAndHalfStop },
    { 0xC000, 0xC000, Field::StopBits, kSerialTwoStop },
};

// Failed marks an open that got no device. ClosePort leaves such a port as it is, while closing
// one that is already Closed records an error.
enum class PortState : uint8_t { Closed, Open, Failed };

// The descriptor is -1 unless the state is Open. The two words outlast a close.
struct SerialPortEntry {
    int16_t key = 0;
    std::unique_ptr<SerialPortEntry> next;
    PortState state = PortState::Closed;
    int fd = -1;
    int32_t portWord = 0;
    int32_t lineWord = 0;
#ifdef SEVENQ_HAVE_ICOUNT
    serial_icounter_struct counted {};   // the driver's error counts last read
#endif
};

std::unique_ptr<SerialPortEntry> gPorts;   // newest first
SerialLastError gLast;

SerialPortEntry* Find(int16_t key)
{
    for (SerialPortEntry* e = gPorts.get(); e != nullptr; e = e->next.get())
        if (e->key == key)
            return e;
    return nullptr;
}

// Gives null when memory runs out. Entries are allocated one by one and no code here removes them,
// so a pointer to an entry stays good when others are added.
SerialPortEntry* FindOrMake(int16_t key)
{
    if (SerialPortEntry* e = Find(key))
        return e;
    std::unique_ptr<SerialPortEntry> e(new (std::nothrow) SerialPortEntry);
    if (e == nullptr)
        return nullptr;
    e->key = key;
    e->next = std::move(gPorts);
    gPorts = std::move(e);
    return gPorts.get();
}

void Record(int32_t code, int32_t status, const char* where)
{
    gLast.code = code;
    gLast.status = status;
    gLast.where = where;
}

void Clear() { Record(0, 0, ""); }

// 3600, 7200 and 28800 can be decoded from the line word but have no constant here. They end in B0
// like an unset speed, and Configure then leaves the speed alone.
speed_t SpeedConstant(int32_t speed)
{
    switch (speed) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;   // no such line speed here: the device keeps its own
    }
}

void SetModemLines(int fd, bool on)
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines);
}

// The device is a raw line: no echo, no line editing, no translation of bytes, as a
// communication port is; then the words' settings. A failure here is not reported.
void Configure(SerialPortEntry& e)
{
    termios t {};
    if (tcgetattr(e.fd, &t) != 0)
        return;
    const SerialSettings s = DecodeSerialSettings(e.portWord, e.lineWord);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // With both at 0 a read returns at once with whatever has arrived, even nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (const speed_t speed = SpeedConstant(s.speed); speed != B0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    if (s.dataBits != 0) {
        // CSIZE covers several bits, so the old size must be cleared before the new one is or-ed
        // in.
        t.c_cflag &= ~tcflag_t(CSIZE);
        t.c_cflag |= s.dataBits == 7 ? CS7 : s.dataBits == 6 ? CS6 : CS8;
    }
    // The flags started as the device's own, so old parity bits must go before the wanted ones are
    // set. The flow control bits below are treated alike.
    t.c_cflag &= ~tcflag_t(PARENB | PARODD);
    t.c_iflag &= ~tcflag_t(INPCK);
    if (s.parity != kSerialNoParity) {
        t.c_cflag |= PARENB | (s.parity == kSerialOdd ? PARODD : 0);
        t.c_iflag |= INPCK;
    }
    // One and a half stop bits has no setting of its own: two is the nearest.
    if (s.stopBits == kSerialOneStop)
        t.c_cflag &= ~tcflag_t(CSTOPB);
    else
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~tcflag_t(IXON | IXOFF);
    t.c_cflag &= ~tcflag_t(CRTSCTS);
    if (s.handshake == kSerialXonXoff) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = 17;
        t.c_cc[VSTOP] = 19;
    } else if (s.handshake == kSerialHardware) {
        t.c_cflag |= CRTSCTS;
    }
    (void)tcsetattr(e.fd, TCSANOW, &t);
    SetModemLines(e.fd, s.handshake == kSerialHardware);
}

// A Failed port has no descriptor; it keeps its state and the last error, so the reason of the
// failed open can still be read. A port that is not open otherwise counts as a failure, -21.
void ClosePort(SerialPortEntry& e)
{
    if (e.state == PortState::Failed)
        return;
    if (e.state != PortState::Open || close(e.fd) != 0) {
        Record(0, kSerialStatusPortFailed, " FermePortSerie");
    } else {
        Clear();
    }
    e.fd = -1;
    e.state = PortState::Closed;
}

void OpenPort(int16_t key)
{
    errno = 0;
    SerialPortEntry* e = Find(key);
    if (e == nullptr) {
        Record(0, kSerialStatusNoEntry, "Pas set channel");
        return;
    }
    const SerialSettings s = DecodeSerialSettings(e->portWord, e->lineWord);
    const std::string name = SerialPortName(s.port);
    // Never blocking on the modem lines, never becoming the program's terminal.
    e->fd = name.empty() ? -1 : open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (e->fd < 0) {
        e->state = PortState::Failed;
        // A port without a device is a failed port; a device that refuses keeps its reason.
        const int err = name.empty() ? ENOENT : errno;
        // These three mean that no device is there, and they all become -21. Another error, such
        // as EACCES for lacking rights, is recorded as its own number.
        const bool absent = err == ENOENT || err == ENXIO || err == ENODEV;
        Record(0, absent ? kSerialStatusPortFailed : err, "Ouverture du port");
        return;
    }
    e->state = PortState::Open;
#ifdef SEVENQ_HAVE_ICOUNT
    // The driver's present totals are the starting point, so errors from before this open are not
    // reported. Zeroed first in case the driver gives no counts.
    e->counted = {};
    (void)ioctl(e->fd, TIOCGICOUNT, &e->counted);
#endif
    Configure(*e);
    Clear();
}

SerialPortEntry* OpenEntry(int16_t key)
{
    SerialPortEntry* e = Find(key);
    return e != nullptr && e->state == PortState::Open ? e : nullptr;
}

// Reads the driver's error counts since the last read; a line without them (a
// pseudo-terminal) has none.
uint32_t TakeLineErrors(SerialPortEntry& e)
{
    uint32_t bits = 0;
#ifdef SEVENQ_HAVE_ICOUNT
    serial_icounter_struct now {};
    if (ioctl(e.fd, TIOCGICOUNT, &now) == 0) {
        if (now.overrun != e.counted.overrun || now.buf_overrun != e.counted.buf_overrun)
            bits |= kSerialOverrun;
        if (now.parity != e.counted.parity)
            bits |= kSerialParityError;
        if (now.frame != e.counted.frame)
            bits |= kSerialFrameError;
        if (now.brk != e.counted.brk)
            bits |= kSerialBreak;
        // The new totals become the starting point, so an error is reported once.
        e.counted = now;
    }
#else
    (void)e;
#endif
    return bits;
}

} // namespace

SerialSettings DecodeSerialSettings(int32_t portWord, int32_t lineWord)
{
    SerialSettings s;
    int32_t digit = 0;
    // From 100 up, 203 gives port 3 with XON/XOFF. Below that, 31 gives port 1 with the hardware
    // handshake and 20 gives port 2 with XON/XOFF; a last digit above 1 gives port 0. A negative
    // word also leaves port 0, for which SerialPortName has no device.
    if (portWord >= 100) {
        s.port = portWord % 100;
        digit = (portWord / 100) % 10;
        s.handshake = digit == 2 ? kSerialXonXoff : digit == 3 ? kSerialHardware : kSerialNoHandshake;
    } else if (portWord >= 0) {
        const int32_t last = portWord % 10;
        s.port = last == 0 ? 2 : last == 1 ? 1 : 0;
        digit = portWord / 10;
        s.handshake = digit == 2 ? kSerialXonXoff : digit == 3 ? kSerialHardware : kSerialNoHandshake;
    }
    // For 19466, or 0x4C0A, the low ten bits are 10, giving 9600, and 0xC00 gives 8 data bits. The
    // parity bits 0 and the stop bits 0x4000 match no row, so no parity and one stop bit remain. A
    // speed code of 0 is not unset: it means 57600.
    for (const LineRow& row : kLineRows) {
        if ((lineWord & row.mask) != row.value)
            continue;
        switch (row.field) {
        case Field::Speed: s.speed = row.result; break;
        case Field::DataBits: s.dataBits = row.result; break;
        case Field::Parity: s.parity = SerialParity(row.result); break;
        case Field::StopBits: s.stopBits = SerialStopBits(row.result); break;
        }
    }
    return s;
}

std::string SerialPortName(int32_t number)
{
    static constexpr const char* kFamilies[] = { "/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM" };
    constexpr int32_t kPerFamily = 32;
    if (number < 1 || number > 99)
        return {};
    const std::string variable = "SEVENQ_COM" + std::to_string(number);
    if (const char* device = std::getenv(variable.c_str()); device != nullptr && device[0] == '/')
        return device;
    // Port 33 gives family 1 and index 0, /dev/ttyUSB0. Ports 97 to 99 give family 3, beyond the
    // table, so they have a device only through their environment variable.
    const int32_t family = (number - 1) / kPerFamily;
    if (family >= int32_t(std::size(kFamilies)))
        return {};
    return kFamilies[family] + std::to_string((number - 1) % kPerFamily);
}

const SerialLastError& TheSerialLastError() { return gLast; }

// A port already open under the key is closed first, so its descriptor is not lost. The error that
// ClosePort may record is overwritten by the open that follows, but stays when the word asks to
// close only.
void SerOpenN(int16_t port, int32_t portWord, int32_t lineWord)
{
    if (SerialPortEntry* e = Find(port))
        ClosePort(*e);
    if (portWord == kSerialCloseOnly)
        return;
    SerialPortEntry* e = FindOrMake(port);
    if (e == nullptr) {
        Record(0, kSerialStatusNoMemory, "SerOpen");
        return;
    }
    e->portWord = portWord;
    e->lineWord = lineWord;
    OpenPort(port);
}

void SerCloseN(int16_t port)
{
    if (SerialPortEntry* e = Find(port))
        ClosePort(*e);
}

// On entry count holds the size of the buffer, on return the bytes read. It is zeroed before the
// state is checked, so a failed read reports 0 bytes.
void SerReadN(int16_t port, uint32_t* count, char* buffer)
{
    SerialPortEntry* e = Find(port);
    if (e == nullptr || count == nullptr)
        return;
    const uint32_t wanted = *count;
    *count = 0;
    if (e->state != PortState::Open) {
        Record(kSerialReadFailed, EBADF, "SerRead");
        return;
    }
    // Nothing waiting is a success with count 0, whether read gives 0 or EAGAIN.
    const ssize_t got = wanted == 0 ? 0 : read(e->fd, buffer, wanted);
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        Record(kSerialReadFailed, errno, "SerRead");
        return;
    }
    *count = got > 0 ? uint32_t(got) : 0;
    Clear();
}

// Returns -1 without an entry, 0 after an error and otherwise the bytes written. After an error
// count still tells how many bytes went out. A null count writes nothing.
int32_t SerWriteN(int16_t port, uint32_t* count, const char* buffer)
{
    SerialPortEntry* e = Find(port);
    if (e == nullptr)
        return -1;
    const uint32_t wanted = count != nullptr ? *count : 0;
    uint32_t written = 0;
    int error = e->state == PortState::Open ? 0 : EBADF;
    // The line takes the bytes at its own pace; a line that takes none for a long
    // while has failed.
    constexpr int kStallMilliseconds = 10000;
    while (error == 0 && written < wanted) {
        const ssize_t n = write(e->fd, buffer + written, wanted - written);
        if (n > 0) {
            written += uint32_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            error = errno;
            break;
        }
        // Waits until the driver has room again. The ten seconds start anew at each wait, so a
        // slow line that keeps taking bytes does not time out.
        pollfd p { e->fd, POLLOUT, 0 };
        if (poll(&p, 1, kStallMilliseconds) == 0)
            error = ETIMEDOUT;
    }
    if (count != nullptr)
        *count = written;
    if (error != 0) {
        Record(kSerialWriteFailed, error, "SerWrite");
        return 0;
    }
    Clear();
    return int32_t(written);
}

// Also takes the line errors and discards them, so a later SerErrorN reports those that came after
// this call.
void SerGetBufN(int16_t port, uint32_t* count)
{
    SerialPortEntry* e = Find(port);
    if (e == nullptr || count == nullptr)
        return;
    int waiting = 0;
    if (e->state != PortState::Open || ioctl(e->fd, FIONREAD, &waiting) != 0) {
        *count = 0;
        Record(0, kSerialStatusPortFailed, "SerGetBuf");
        return;
    }
    (void)TakeLineErrors(*e);
    *count = uint32_t(waiting > 0 ? waiting : 0);
    Clear();
}

uint32_t SerErrorN(int16_t port, uint32_t mask)
{
    SerialPortEntry* e = Find(port);
    if (e == nullptr)
        return 0;
    if (e->state != PortState::Open) {
        Record(0, kSerialStatusPortFailed, "SerError");
        return 0;
    }
    const uint32_t bits = TakeLineErrors(*e);
    Clear();
    // A mask of 0 picks the default 1046, which is 0x400 + 0x10 + 0x4 + 0x2. Framing errors, 0x8,
    // are not in it and are seen only when the caller asks for them. Errors that the mask hides
    // are used up all the same.
    return bits & (mask == 0 ? kSerialDefaultErrorMask : mask);
}

void SerSetBrkN(int16_t port)
{
    SerialPortEntry* e = Find(port);
    if (e == nullptr)
        return;
    if (e->state != PortState::Open || ioctl(e->fd, TIOCSBRK) != 0)
        Record(0, kSerialStatusPortFailed, "SerSetBrk");
    else
        Clear();
}

void SerClrBrkN(int16_t port)
{
    SerialPortEntry* e = Find(port);
    if (e == nullptr)
        return;
    if (e->state != PortState::Open || ioctl(e->fd, TIOCCBRK) != 0)
        Record(0, kSerialStatusPortFailed, "SerClrBrk");
    else
        Clear();
}

// Drops the bytes received but not yet read and those written but not yet sent.
void SerResetN(int16_t port)
{
    SerialPortEntry* e = Find(port);
    if (e == nullptr)
        return;
    if (e->state != PortState::Open || tcflush(e->fd, TCIOFLUSH) != 0)
        Record(kSerialWriteFailed, e->state != PortState::Open ? EBADF : errno, "SerReset");
    else
        Clear();
}

int32_t SerEstEnvoiN(int16_t)
{
    Clear();
    return 1;
}

// Reading the record does not clear it. The text pointer is null until a first outcome has been
// recorded.
int32_t GetErreurPortSerieN(int32_t* code, int32_t* status, const char** where)
{
    if (code != nullptr)
        *code = gLast.code;
    if (status != nullptr)
        *status = gLast.status;
    if (where != nullptr)
        *where = gLast.where;
    return gLast.code != 0 || gLast.status != 0 ? 1 : 0;
}

void AfficheConfigN(int16_t) {}

bool SerialPortAvailable(int32_t number)
{
    const std::string name = SerialPortName(number);
    if (name.empty())
        return false;
    const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios t {};
    // A device node without its hardware answers no settings.
    const bool line = isatty(fd) && tcgetattr(fd, &t) == 0 && ioctl(fd, TIOCEXCL) == 0;
    // The exclusive mark belongs to the terminal, not to this descriptor. It is lifted before the
    // close, because it would otherwise stay while another process has the device open.
    if (line)
        (void)ioctl(fd, TIOCNXCL);
    close(fd);
    return line;
}

bool SerialPortIsOpen(int16_t port) { return OpenEntry(port) != nullptr; }

bool SerialPortWords(int16_t port, int32_t* portWord, int32_t* lineWord)
{
    const SerialPortEntry* e = Find(port);
    if (e == nullptr)
        return false;
    if (portWord != nullptr)
        *portWord = e->portWord;
    if (lineWord != nullptr)
        *lineWord = e->lineWord;
    return true;
}
