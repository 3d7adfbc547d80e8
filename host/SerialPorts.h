// The serial ports, over termios. A table of port entries keyed by a 16-bit channel
// key (the language gives its process number), each opened from two settings words;
// every operation leaves its outcome in one program-wide last-error record. The
// routines are exported under their own names so that code loaded into the program
// can drive the ports as the language does.
//
// Port numbers name this system's serial devices: 1-32 /dev/ttyS0-31, 33-64
// /dev/ttyUSB0-31, 65-96 /dev/ttyACM0-31. The environment variable SEVENQ_COM<n>
// names another device for port n (an adapter elsewhere, a pseudo-terminal).
//
// The port word: from 100 up the port is the word modulo 100 and the hundreds digit
// the handshake (1 none, 2 XON/XOFF, 3 hardware); below 100 the last digit is the
// port (0 port 2, 1 port 1) and the tens digit the handshake (0 none, 2 XON/XOFF, 3
// hardware); 11 means close only. Any other digit is no handshake.
// The line word: bits 0-9 the speed code, 10-11 the data bits, 12-13 the parity,
// 14-15 the stop bits (codes in SerialPorts.cpp); 9600 8N1 is 19466.
#pragma once

#include <cstdint>
#include <string>

enum SerialHandshake : int8_t { kSerialNoHandshake = 0, kSerialXonXoff = 1, kSerialHardware = 2 };
enum SerialParity : int8_t { kSerialNoParity = 0, kSerialOdd = 1, kSerialEven = 2 };
enum SerialStopBits : int8_t { kSerialOneStop = 0, kSerialOneAndHalfStop = 1, kSerialTwoStop = 2 };

struct SerialSettings {
    int32_t port = 0;              // 0 when the word names none
    SerialHandshake handshake = kSerialNoHandshake;
    int32_t speed = 0;             // bits per second, 0 unset
    int32_t dataBits = 0;          // 0 unset (the device keeps its own)
    SerialParity parity = kSerialNoParity;
    SerialStopBits stopBits = kSerialOneStop;
};

inline constexpr int32_t kSerialCloseOnly = 11;
inline constexpr int32_t kSerialStatusPortFailed = -21;
inline constexpr int32_t kSerialStatusNoEntry = -28;
inline constexpr int32_t kSerialReadFailed = 52;
inline constexpr int32_t kSerialWriteFailed = 42;
// SerErrorN's line-error bits: overrun, parity, framing, break, device I/O.
inline constexpr uint32_t kSerialOverrun = 0x2;
inline constexpr uint32_t kSerialParityError = 0x4;
inline constexpr uint32_t kSerialFrameError = 0x8;
inline constexpr uint32_t kSerialBreak = 0x10;
inline constexpr uint32_t kSerialDeviceError = 0x400;
inline constexpr uint32_t kSerialDefaultErrorMask = 1046;

struct SerialLastError {
    int32_t code = 0;              // the message number of a failed transfer
    int32_t status = 0;            // 0, -21, -28 or the system's error number
    const char* where = nullptr;   // the failing routine; null or "" when clear
};

SerialSettings DecodeSerialSettings(int32_t portWord, int32_t lineWord);
// The device of a port number, empty when the number names none.
std::string SerialPortName(int32_t number);
const SerialLastError& TheSerialLastError();

// Exported under these names (the program's dynamic list); status -108 with the
// routine's name when an entry cannot be allocated.
inline constexpr int32_t kSerialStatusNoMemory = -108;
extern "C" {
void SerOpenN(int16_t port, int32_t portWord, int32_t lineWord);
void SerCloseN(int16_t port);
void SerReadN(int16_t port, uint32_t* count, char* buffer);
int32_t SerWriteN(int16_t port, uint32_t* count, const char* buffer);
void SerGetBufN(int16_t port, uint32_t* count);
uint32_t SerErrorN(int16_t port, uint32_t mask);
void SerSetBrkN(int16_t port);
void SerClrBrkN(int16_t port);
void SerResetN(int16_t port);
int32_t SerEstEnvoiN(int16_t port);
int32_t GetErreurPortSerieN(int32_t* code, int32_t* status, const char** where);
void AfficheConfigN(int16_t port);
}

// Whether port n's device opens now as a line of its own (exclusive, a terminal that
// answers its settings); it is closed again at once.
bool SerialPortAvailable(int32_t number);
// Whether the key has an entry and its port is open (for callers that keep a channel).
bool SerialPortIsOpen(int16_t port);
// The words of the key's last open; false when the key has no entry.
bool SerialPortWords(int16_t port, int32_t* portWord, int32_t* lineWord);
