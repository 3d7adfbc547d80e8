// The socket layer of the TCP/IP component: a reference-counted socket library
// behind 23 entry points, the table of open sockets, the SocketRef handle and the
// socket classes Sock and SockGen with non-blocking, buffered reads and partial
// writes. Every operation answers at once; the component's polls call it again.
//
// The library is POSIX sockets. Its errors are reported as the socket codes the
// component tests (10035 would block, 10036 in progress, 10037 already, 10055 no
// buffers, 10056 connected...), mapped from errno once, in SocketErrorFromErrno.
// Tests may put another library in its place (SetSocketLibrary), for instance one
// whose connect never completes.
//
// The table has 512 entries; entry 0 is never used, so at most 511 sockets are
// open at a time, whatever the process's own limit. A full table refuses a new
// socket with 10055.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct sockaddr_in;
class SLSSLSocket;
class Security;

// Socket error codes of the layer.
enum : int32_t {
    kSockErrBadFile = 10009,
    kSockErrAccess = 10013,
    kSockErrInvalid = 10022,
    kSockErrTooMany = 10024,
    kSockErrWouldBlock = 10035,
    kSockErrInProgress = 10036,
    kSockErrAlready = 10037,
    kSockErrAddressInUse = 10048,
    kSockErrAddressUnavailable = 10049,
    kSockErrNetDown = 10050,
    kSockErrNetUnreachable = 10051,
    kSockErrConnectionAborted = 10053,
    kSockErrConnectionReset = 10054,
    kSockErrNoBuffers = 10055,
    kSockErrIsConnected = 10056,
    kSockErrNotConnected = 10057,
    kSockErrTimedOut = 10060,
    kSockErrRefused = 10061,
    kSockErrHostUnreachable = 10065,
    kSockErrOther = 10000,
    kSockErrEncryptedWouldBlock = -3179,
};

int32_t SocketErrorFromErrno(int err);

// Socket kinds: 1 stream, 2 datagram, 3 a listening stream (made as a stream).
enum : int32_t { kSockStream = 1, kSockDatagram = 2, kSockListener = 3 };

inline constexpr int32_t kSocketTableSize = 512;
inline constexpr int32_t kSockReceiveBufferSize = 30000;
inline constexpr uint32_t kConnectTimeoutTicks = 1200;

// The 23 entry points, and the system's copy of a file to a socket after them. Each
// answers as its POSIX namesake (-1 on failure) and leaves the reason for lastError.
// Addresses are IPv4 socket addresses.
struct SocketLibrary {
    int (*startup)();    // 0, or the error that kept the library from starting
    void (*cleanup)();
    int (*socket)(int family, int kind, int protocol);
    int (*closesocket)(int fd);
    int (*shutdown)(int fd, int how);
    int (*bind)(int fd, const sockaddr_in* address);
    int (*getsockname)(int fd, sockaddr_in* address);
    long (*sendto)(int fd, const void* data, size_t length, const sockaddr_in* to);
    long (*recvfrom)(int fd, void* buffer, size_t length, sockaddr_in* from);
    int (*listen)(int fd, int backlog);
    int (*connect)(int fd, const sockaddr_in* address);
    int (*accept)(int fd, sockaddr_in* peer);
    long (*send)(int fd, const void* data, size_t length, int flags); // MSG_MORE at most
    long (*recv)(int fd, void* buffer, size_t length);
    int (*setNonBlocking)(int fd);
    // A dotted decimal text as an address in network order; 0xFFFFFFFF when it is none.
    uint32_t (*inetAddr)(const char* text);
    // The addresses of a host name (network order), at most `capacity`; -1 when unknown.
    int (*gethostbyname)(const char* name, uint32_t* addresses, int capacity);
    int (*gethostbyaddr)(uint32_t address, char* name, size_t size);
    int (*lastError)();
    // Whether fd is ready within the time-out (milliseconds): 1 ready, 0 not, -1 error.
    int (*select)(int fd, bool forWriting, int timeout);
    int (*setsockopt)(int fd, int level, int option, const void* value, unsigned length);
    int (*getsockopt)(int fd, int level, int option, void* value, unsigned* length);
    int (*gethostname)(char* name, size_t size);
    // The system's own copy of file bytes to the socket (sendfile): the bytes sent.
    long (*sendfile)(int fd, int file, int64_t offset, size_t length);
};

// The system's sockets.
const SocketLibrary& PosixSocketLibrary();
// The library the next load uses; null puts the system's back. Only while unloaded.
void SetSocketLibrary(const SocketLibrary* library);
const SocketLibrary& CurrentSocketLibrary();

// 0, or -1 with the reason as the last error. Reference-counted: only the first
// call loads, only the last unload cleans up.
int32_t LoadSocketLibrary();
void UnloadSocketLibrary();
int32_t SocketLibraryReferences();

// The last error of the layer; reading it clears it.
int32_t SocketLastError();
void SetSocketLastError(int32_t error);

// Table sockets, by index. Each stores the library's error afterwards.
int32_t TableSocketCreate(int32_t family, int32_t kind, int32_t protocol); // index, -1 on failure
void TableSocketClose(int32_t index);
int32_t TableSocketsInUse();
int32_t TableSocketProtocol(int32_t index);
int TableSocketHandle(int32_t index); // the system's descriptor, -1 when free

// A socket: a table index, and for protocols 25 and 26 the crypto library's encrypted
// socket object over that descriptor (a listener's holds its certificate and key).
// Without a crypto library every socket is plain.
struct SocketRef {
    int32_t index = -1;
    bool encrypted = false;
    bool handshakeDone = false;
    uint16_t protocol = 0;
    SLSSLSocket* secure = nullptr;
    bool valid() const { return index > 0; }
};

// Sockets of the component. Answers of the Sock operations: 0 done, 1 in progress,
// 2 timed out, -1 failed.
class Sock {
public:
    virtual ~Sock();
    Sock(const Sock&) = delete;
    Sock& operator=(const Sock&) = delete;

    // The five operations of a socket class, in slot order.
    virtual int32_t Listen(uint16_t port, int32_t family, uint32_t bindAddress) = 0;
    virtual int32_t Reserved() = 0;
    virtual int32_t BindDatagram(uint16_t port) = 0;
    virtual uint32_t LocalAddress() = 0; // host order, 0 on failure
    virtual void SetOptions(int32_t kind) = 0;

    // `moreFollows`: more of the same bytes are sent right after, so that a partial
    // segment may wait for them (plain sockets; an encrypted one sends as always).
    int32_t Send(const void* data, int32_t length, bool moreFollows = false);
    // The same for `length` bytes of an open file from `offset`, copied by the system
    // (plain sockets only: an encrypted one fails). Bytes the file no longer holds
    // fail the send.
    int32_t SendFile(int file, int64_t offset, int32_t length, bool moreFollows);
    int32_t ReceiveExact(void* buffer, int32_t n);
    int32_t ReceiveAvailable(void* buffer, int32_t& count);
    int32_t ReceiveLine(void* buffer, int32_t& count);
    int32_t PollConnect(const sockaddr_in& address);
    // Datagrams: the bytes sent (a suspended socket sends nothing and answers 0), or
    // the bytes of the next datagram with its sender; -1 when none waits or on failure.
    int32_t SendTo(const void* data, int32_t length, const sockaddr_in& to);
    int32_t ReceiveFrom(void* buffer, int32_t capacity, sockaddr_in& from);
    // A new socket over an accepted connection, or null (nothing to accept is not an
    // error: 0). Peer address in host order.
    int32_t Accept(std::unique_ptr<Sock>& accepted, uint32_t& peerAddress, uint16_t& peerPort);
    void Suspend(bool flag) { suspended_ = flag; }
    void Close();
    // A listener whose connections are encrypted: the key and certificate of the
    // structure's files (web sockets) or of its links (`links`). False when they are
    // missing or do not fit; the listener stays plain then.
    bool MakeEncryptedListener(Security& security, bool links);
    // Encrypts a connected socket from here on, as the client, checking the peer
    // against `peerName`. False when the library refuses.
    bool StartEncryption(Security& security, const std::string& peerName);

    // A lingering close: the end of what was sent goes to the peer at once, and what it
    // still sends is read and dropped (Drain) until it closes too, so that closing with
    // its data unread does not reset the connection under the answer it was sent.
    // Drain answers false once the peer has closed (or the socket failed).
    void StartLingering();
    bool Drain();

    bool IsOpen() const { return ref_.valid(); }
    // The system's descriptor, -1 when closed.
    int Descriptor() const;
    // Adds what has arrived to the receive buffer, behind what it holds (a request head
    // read before anybody receives it): the bytes added (0: nothing arrived, or the
    // buffer is full), -1 once the peer has closed or the socket failed.
    int32_t FillMore();
    bool BufferFull() const { return buffered_ >= kSockReceiveBufferSize; }
    // The buffered bytes hold `marker` (at most 8 bytes).
    bool BufferHolds(const char* marker) const;
    const SocketRef& Ref() const { return ref_; }
    // Set by a read that would block, when enabled; the caller clears it.
    bool WouldBlock() const { return wouldBlock_; }
    void ClearWouldBlock() { wouldBlock_ = false; }
    void EnableWouldBlockFlag(bool on) { setWouldBlock_ = on; }
    int32_t Buffered() const { return buffered_; }

protected:
    Sock() = default;
    explicit Sock(SocketRef ref) : ref_(ref) {}
    bool Fill(); // false on a closed connection or an error; true with 0 bytes on would-block
    void Consume(int32_t n);

    SocketRef ref_;
    int32_t family_ = 2;
    std::unique_ptr<uint8_t[]> buffer_;
    int32_t buffered_ = 0;  // bytes in the buffer not yet handed out
    int32_t start_ = 0;     // where they begin
    int32_t delivered_ = 0; // bytes of the current exact read handed out
    int32_t sent_ = 0;      // bytes of the current send sent
    uint32_t connectStart_ = 0;
    bool connectStarted_ = false;
    bool suspended_ = false;
    bool wouldBlock_ = false;
    bool setWouldBlock_ = false;
    bool corked_ = false; // file pieces are held for the ones to come (TCP_CORK)

private:
    // What a send of a piece answers from the system's result `r`: 1 while bytes of
    // the piece remain (or the socket would block), -1 on failure, 0 once it is
    // whole, the held pieces pushed at the end of an answer.
    int32_t AfterPiece(int fd, long r, int32_t length, bool moreFollows);
};

class SockGen final : public Sock {
public:
    SockGen() = default;
    explicit SockGen(SocketRef ref) : Sock(ref) {}

    // A new socket of the address record's family: 0, -10001 when no socket could be
    // made, -10002 when it could not be made non-blocking.
    int32_t Open(int32_t family, int32_t kind, int32_t protocol);

    int32_t Listen(uint16_t port, int32_t family, uint32_t bindAddress) override;
    int32_t Reserved() override { return 0; }
    int32_t BindDatagram(uint16_t port) override;
    // Binds a datagram socket to the port at an address (host order, 0 any).
    int32_t BindDatagramTo(uint16_t port, uint32_t address);
    uint32_t LocalAddress() override;
    void SetOptions(int32_t kind) override;
};

// The own host's IPv4 addresses (host order), at most capacity; the count, 0 on failure.
int32_t GetLocalIPv4Addresses(uint32_t* addresses, int32_t capacity);
// A text made only of digits and points as an address in network order; 0 when it is
// not one.
uint32_t DottedDecimalToAddress(const char* text);
// The first address of a host name in network order, 0 when none.
uint32_t LookUpHostAddress(const char* name);
