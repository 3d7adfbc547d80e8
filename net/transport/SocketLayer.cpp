#include "net/transport/SocketLayer.h"

#include "net/transport/CryptoBridge.h"

#include "net/transport/NetCallBlock.h"
#include "toolbox/Ticks.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>

namespace {

// ---- the system's library ----

int PosixStartup() { return 0; }
void PosixCleanup() {}
int PosixSocket(int family, int kind, int protocol)
{
    (void)protocol; // the component's protocol codes are its own, not IP protocols
    return ::socket(family, kind == kSockDatagram ? SOCK_DGRAM : SOCK_STREAM, 0);
}
int PosixClose(int fd) { return ::close(fd); }
int PosixShutdown(int fd, int how) { return ::shutdown(fd, how); }
int PosixBind(int fd, const sockaddr_in* a) { return ::bind(fd, reinterpret_cast<const sockaddr*>(a), sizeof *a); }
int PosixGetSockName(int fd, sockaddr_in* a)
{
    socklen_t n = sizeof *a;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(a), &n);
}
long PosixSendTo(int fd, const void* data, size_t length, const sockaddr_in* to)
{
    return ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(to), sizeof *to);
}
long PosixRecvFrom(int fd, void* buffer, size_t length, sockaddr_in* from)
{
    socklen_t n = sizeof *from;
    return ::recvfrom(fd, buffer, length, 0, reinterpret_cast<sockaddr*>(from), &n);
}
int PosixListen(int fd, int backlog) { return ::listen(fd, backlog); }
int PosixConnect(int fd, const sockaddr_in* a)
{
    return ::connect(fd, reinterpret_cast<const sockaddr*>(a), sizeof *a);
}
int PosixAccept(int fd, sockaddr_in* peer)
{
    socklen_t n = sizeof *peer;
    return ::accept4(fd, reinterpret_cast<sockaddr*>(peer), &n, SOCK_CLOEXEC);
}
long PosixSend(int fd, const void* data, size_t length, int flags)
{
    return ::send(fd, data, length, MSG_NOSIGNAL | (flags & MSG_MORE));
}
long PosixRecv(int fd, void* buffer, size_t length) { return ::recv(fd, buffer, length, 0); }
// FIONBIO: one call, where reading the flags and writing them back takes two.
int PosixSetNonBlocking(int fd)
{
    int on = 1;
    return ::ioctl(fd, FIONBIO, &on);
}
uint32_t PosixInetAddr(const char* text)
{
    in_addr a {};
    return ::inet_aton(text, &a) ? a.s_addr : 0xFFFFFFFFu;
}
int PosixHostByName(const char* name, uint32_t* addresses, int capacity)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) {
        errno = EHOSTUNREACH;
        return -1;
    }
    int count = 0;
    for (addrinfo* p = list; p && count < capacity; p = p->ai_next)
        addresses[count++] = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(list);
    return count;
}
int PosixHostByAddr(uint32_t address, char* name, size_t size)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    return ::getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, name, socklen_t(size), nullptr, 0,
                         NI_NAMEREQD) == 0
               ? 0
               : -1;
}
int PosixLastError() { return SocketErrorFromErrno(errno); }
int PosixSelect(int fd, bool forWriting, int timeout)
{
    pollfd p { fd, short(forWriting ? POLLOUT : POLLIN), 0 };
    return ::poll(&p, 1, timeout);
}
int PosixSetSockOpt(int fd, int level, int option, const void* value, unsigned length)
{
    return ::setsockopt(fd, level, option, value, length);
}
int PosixGetSockOpt(int fd, int level, int option, void* value, unsigned* length)
{
    socklen_t n = *length;
    int r = ::getsockopt(fd, level, option, value, &n);
    *length = n;
    return r;
}
int PosixHostName(char* name, size_t size) { return ::gethostname(name, size); }
long PosixSendFile(int fd, int file, int64_t offset, size_t length)
{
    // sendfile has no no-signal flag: a peer that closed while the file goes out
    // would end the whole program. Children get the default back when started.
    static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)ignored;
    off_t at = off_t(offset);
    return ::sendfile(fd, file, &at, length);
}

const SocketLibrary kPosix = {
    PosixStartup,     PosixCleanup,   PosixSocket,    PosixClose,      PosixShutdown,       PosixBind,
    PosixGetSockName, PosixSendTo,    PosixRecvFrom,  PosixListen,     PosixConnect,        PosixAccept,
    PosixSend,        PosixRecv,      PosixSetNonBlocking, PosixInetAddr, PosixHostByName, PosixHostByAddr,
    PosixLastError,   PosixSelect,    PosixSetSockOpt, PosixGetSockOpt, PosixHostName,
    PosixSendFile,
};

// ---- layer globals ----

struct TableEntry {
    int fd = -1;
    int32_t protocol = 0;
};

struct Layer {
    int32_t references = 0;
    const SocketLibrary* next = &kPosix;
    const SocketLibrary* library = &kPosix;
    bool loaded = false;
    int32_t lastError = 0;
    TableEntry table[kSocketTableSize];
    int32_t inUse = 0;
};

Layer& L()
{
    static Layer layer;
    return layer;
}

const SocketLibrary& Lib() { return *L().library; }

// After every call: 0 on success, the library's error on failure.
void NoteResult(bool failed) { L().lastError = failed ? Lib().lastError() : 0; }

int Fd(int32_t index)
{
    if (index <= 0 || index >= kSocketTableSize)
        return -1;
    return L().table[index].fd;
}

bool WouldBlockError(int32_t error) { return error == kSockErrWouldBlock || error == kSockErrEncryptedWouldBlock; }

} // namespace

int32_t SocketErrorFromErrno(int err)
{
    switch (err) {
    case 0: return 0;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EWOULDBLOCK: return kSockErrWouldBlock;
    case EINPROGRESS: return kSockErrInProgress;
    case EALREADY: return kSockErrAlready;
    case EISCONN: return kSockErrIsConnected;
    case ENOBUFS:
    case EMFILE:
    case ENFILE:
    case ENOMEM: return kSockErrNoBuffers;
    case EINVAL: return kSockErrInvalid;
    case EBADF:
    case ENOTSOCK: return kSockErrBadFile;
    case EACCES:
    case EPERM: return kSockErrAccess;
    case EADDRINUSE: return kSockErrAddressInUse;
    case EADDRNOTAVAIL: return kSockErrAddressUnavailable;
    case ENETDOWN: return kSockErrNetDown;
    case ENETUNREACH: return kSockErrNetUnreachable;
    case ECONNABORTED: return kSockErrConnectionAborted;
    case ECONNRESET:
    case EPIPE: return kSockErrConnectionReset;
    case ENOTCONN: return kSockErrNotConnected;
    case ETIMEDOUT: return kSockErrTimedOut;
    case ECONNREFUSED: return kSockErrRefused;
    case EHOSTUNREACH: return kSockErrHostUnreachable;
    default: return kSockErrOther;
    }
}

const SocketLibrary& PosixSocketLibrary() { return kPosix; }

void SetSocketLibrary(const SocketLibrary* library)
{
    if (L().references == 0)
        L().next = library ? library : &kPosix;
}

const SocketLibrary& CurrentSocketLibrary() { return Lib(); }

int32_t LoadSocketLibrary()
{
    Layer& l = L();
    if (l.references++ == 0) {
        for (TableEntry& e : l.table)
            e = TableEntry {};
        l.inUse = 0;
        l.library = l.next;
        l.lastError = 0;
        if (!l.library->startup) {
            l.lastError = kSockErrNetUnreachable;
        } else if (int error = l.library->startup(); error != 0) {
            l.lastError = error;
        } else {
            l.loaded = true;
        }
        if (l.lastError != 0) {
            UnloadSocketLibrary();
            return -1;
        }
    }
    return 0;
}

void UnloadSocketLibrary()
{
    Layer& l = L();
    if (l.references <= 0)
        return;
    if (--l.references == 0) {
        for (int32_t i = 1; i < kSocketTableSize; ++i)
            if (l.table[i].fd >= 0)
                TableSocketClose(i);
        if (l.loaded && l.library->cleanup)
            l.library->cleanup();
        l.loaded = false;
    }
}

int32_t SocketLibraryReferences() { return L().references; }

int32_t SocketLastError()
{
    int32_t e = L().lastError;
    L().lastError = 0;
    return e;
}

void SetSocketLastError(int32_t error) { L().lastError = error; }

int32_t TableSocketCreate(int32_t family, int32_t kind, int32_t protocol)
{
    Layer& l = L();
    int32_t index = 1;
    while (index < kSocketTableSize && l.table[index].fd >= 0)
        ++index;
    if (index == kSocketTableSize) {
        l.lastError = kSockErrNoBuffers;
        return -1;
    }
    int fd = Lib().socket(family, kind == kSockListener ? kSockStream : kind, protocol);
    NoteResult(fd < 0);
    if (fd < 0)
        return -1;
    l.table[index] = TableEntry { fd, protocol };
    ++l.inUse;
    return index;
}

void TableSocketClose(int32_t index)
{
    int fd = Fd(index);
    if (fd < 0)
        return;
    // Let the peer see the end of what was sent, and drop what it still sends.
    Lib().shutdown(fd, SHUT_WR);
    char discard[512];
    while (Lib().recv(fd, discard, sizeof discard) > 0) {
    }
    NoteResult(Lib().closesocket(fd) != 0);
    L().table[index] = TableEntry {};
    --L().inUse;
}

int32_t TableSocketsInUse() { return L().inUse; }

int32_t TableSocketProtocol(int32_t index) { return Fd(index) >= 0 ? L().table[index].protocol : 0; }

int TableSocketHandle(int32_t index) { return Fd(index); }

// ---- Sock ----

Sock::~Sock() { Close(); }

void Sock::Close()
{
    if (ref_.secure) {
        ref_.secure->Shutdown();
        if (Security* security = CurrentSecurity())
            security->DeleteSocket(ref_.secure);
        else
            delete ref_.secure;
    }
    if (ref_.valid())
        TableSocketClose(ref_.index);
    ref_ = SocketRef {};
}

void Sock::StartLingering()
{
    const int fd = Fd(ref_.index);
    if (fd >= 0)
        Lib().shutdown(fd, SHUT_WR);
}

bool Sock::Drain()
{
    const int fd = Fd(ref_.index);
    if (fd < 0)
        return false;
    char discard[4096];
    for (int i = 0; i < 64; ++i) {
        const long n = Lib().recv(fd, discard, sizeof discard);
        NoteResult(n < 0);
        if (n == 0)
            return false;
        if (n < 0)
            return WouldBlockError(L().lastError);
    }
    return true;
}

int Sock::Descriptor() const { return Fd(ref_.index); }

int32_t Sock::FillMore()
{
    const int fd = Fd(ref_.index);
    if (fd < 0 || ref_.encrypted)
        return -1;
    if (!buffer_)
        buffer_ = std::make_unique<uint8_t[]>(kSockReceiveBufferSize);
    if (start_ > 0 && buffered_ > 0)
        std::memmove(buffer_.get(), buffer_.get() + start_, size_t(buffered_));
    start_ = 0;
    const int32_t room = kSockReceiveBufferSize - buffered_;
    if (room <= 0)
        return 0;
    const long r = Lib().recv(fd, buffer_.get() + buffered_, size_t(room));
    NoteResult(r < 0);
    if (r == 0)
        return -1;
    if (r < 0)
        return WouldBlockError(L().lastError) ? 0 : -1;
    buffered_ += int32_t(r);
    return int32_t(r);
}

bool Sock::BufferHolds(const char* marker) const
{
    const size_t n = std::strlen(marker);
    if (!buffer_ || n == 0 || size_t(buffered_) < n)
        return false;
    const uint8_t* begin = buffer_.get() + start_;
    return std::search(begin, begin + buffered_, marker, marker + n) != begin + buffered_;
}

bool Sock::MakeEncryptedListener(Security& security, bool links)
{
    if (!ref_.valid() || ref_.secure)
        return false;
    SLRSAKey* key = links ? security.LinkKey() : security.FileKey();
    SLX509* certificate = links ? security.LinkCertificate() : security.FileCertificate();
    SLSSLSocket* context = security.NewSocket();
    const bool ok = context && context->Listen(key, certificate);
    if (key)
        security.DeleteKey(key);
    if (certificate)
        security.DeleteCertificate(certificate);
    if (!ok) {
        if (context)
            security.DeleteSocket(context);
        return false;
    }
    ref_.secure = context;
    ref_.protocol = uint16_t(links ? 26 : 25);
    return true;
}

bool Sock::StartEncryption(Security& security, const std::string& peerName)
{
    const int fd = Fd(ref_.index);
    if (fd < 0 || ref_.secure)
        return false;
    SLSSLSocket* secure = security.NewSocketFromSock(fd, peerName);
    if (secure == nullptr)
        return false;
    ref_.secure = secure;
    ref_.encrypted = true;
    ref_.handshakeDone = true;
    ref_.protocol = 25;
    return true;
}

bool Sock::Fill()
{
    int fd = Fd(ref_.index);
    if (fd < 0 || (ref_.encrypted && !ref_.secure)) {
        L().lastError = kSockErrBadFile;
        return false;
    }
    if (!buffer_)
        buffer_ = std::make_unique<uint8_t[]>(kSockReceiveBufferSize);
    long r;
    if (ref_.encrypted) {
        r = ref_.secure->Receive(buffer_.get(), kSockReceiveBufferSize);
        L().lastError = r < 0 ? ref_.secure->LastError() : 0;
    } else {
        r = Lib().recv(fd, buffer_.get(), kSockReceiveBufferSize);
        NoteResult(r < 0);
    }
    if (r == 0)
        return false; // the peer closed
    if (r < 0) {
        int32_t error = L().lastError;
        if (!WouldBlockError(error))
            return false;
        if (setWouldBlock_)
            wouldBlock_ = true;
        return true;
    }
    start_ = 0;
    buffered_ = int32_t(r);
    return true;
}

void Sock::Consume(int32_t n)
{
    start_ += n;
    buffered_ -= n;
    if (buffered_ == 0)
        start_ = 0;
}

int32_t Sock::Send(const void* data, int32_t length, bool moreFollows)
{
    int fd = Fd(ref_.index);
    if (fd < 0 || (ref_.encrypted && !ref_.secure) || length < 0) {
        sent_ = 0;
        return -1;
    }
    if (sent_ >= length) {
        sent_ = 0;
        return 0;
    }
    long r;
    if (ref_.encrypted) {
        r = ref_.secure->Send(static_cast<const uint8_t*>(data) + sent_, length - sent_);
        L().lastError = r < 0 ? ref_.secure->LastError() : 0;
    } else {
        r = Lib().send(fd, static_cast<const uint8_t*>(data) + sent_, size_t(length - sent_), moreFollows ? MSG_MORE : 0);
        NoteResult(r < 0);
    }
    return AfterPiece(fd, r, length, moreFollows);
}

int32_t Sock::SendFile(int file, int64_t offset, int32_t length, bool moreFollows)
{
    const int fd = Fd(ref_.index);
    // The system copies only to a plain socket.
    if (fd < 0 || file < 0 || ref_.encrypted || length < 0) {
        sent_ = 0;
        return -1;
    }
    if (sent_ >= length) {
        sent_ = 0;
        return 0;
    }
    // One file piece goes out at a time: held together until the last (a piece copied
    // by the system pushes what it sent, whatever follows).
    if (moreFollows && !corked_) {
        const int on = 1;
        corked_ = Lib().setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0;
    }
    long r = Lib().sendfile(fd, file, offset + sent_, size_t(length - sent_));
    NoteResult(r < 0);
    if (r == 0) {
        // The file ended before its bytes: the answer cannot be whole.
        L().lastError = kSockErrBadFile;
        r = -1;
    }
    return AfterPiece(fd, r, length, moreFollows);
}

int32_t Sock::AfterPiece(int fd, long r, int32_t length, bool moreFollows)
{
    if (r < 0) {
        if (WouldBlockError(L().lastError)) {
            if (setWouldBlock_)
                wouldBlock_ = true;
            return 1;
        }
        sent_ = 0;
        return -1;
    }
    sent_ += int32_t(r);
    if (sent_ < length)
        return 1;
    sent_ = 0;
    if (!moreFollows && corked_) {
        // The end of an answer whose file pieces were held: they go with it.
        const int off = 0;
        Lib().setsockopt(fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
        corked_ = false;
    }
    return 0;
}

int32_t Sock::ReceiveExact(void* buffer, int32_t n)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (;;) {
        const int32_t rest = n - delivered_;
        if (buffered_ >= rest) {
            std::memcpy(out + delivered_, buffer_.get() + start_, size_t(rest));
            Consume(rest);
            delivered_ = 0;
            return 0;
        }
        if (buffered_ > 0) {
            std::memcpy(out + delivered_, buffer_.get() + start_, size_t(buffered_));
            delivered_ += buffered_;
            Consume(buffered_);
            return 1;
        }
        if (!Fill())
            return -1;
        if (buffered_ == 0)
            return 1;
    }
}

int32_t Sock::ReceiveAvailable(void* buffer, int32_t& count)
{
    if (buffered_ == 0) {
        if (!Fill())
            return -1;
        if (buffered_ == 0) {
            count = 0;
            return 0;
        }
    }
    const int32_t n = count < buffered_ ? (count < 0 ? 0 : count) : buffered_;
    std::memcpy(buffer, buffer_.get() + start_, size_t(n));
    Consume(n);
    count = n;
    return 0;
}

int32_t Sock::ReceiveLine(void* buffer, int32_t& count)
{
    if (buffered_ == 0) {
        if (!Fill())
            return -1;
        if (buffered_ == 0)
            return 1;
    }
    const uint8_t* p = buffer_.get() + start_;
    int32_t n = 0;
    while (n < buffered_) {
        ++n;
        if (p[n - 1] == '\n' && n >= 2 && p[n - 2] == '\r')
            break;
    }
    std::memcpy(buffer, p, size_t(n));
    Consume(n);
    count = n;
    return 0;
}

int32_t Sock::PollConnect(const sockaddr_in& address)
{
    int fd = Fd(ref_.index);
    if (fd < 0)
        return -1;
    const uint32_t now = TbTicksGet();
    if (!connectStarted_) {
        connectStarted_ = true;
        connectStart_ = now;
    } else if (now - connectStart_ > kConnectTimeoutTicks) {
        Close();
        return 2;
    }
    int r = Lib().connect(fd, &address);
    NoteResult(r != 0);
    if (r == 0)
        return 0;
    switch (L().lastError) {
    case kSockErrInvalid:
    case kSockErrWouldBlock:
    case kSockErrInProgress:
    case kSockErrAlready: return 1;
    case kSockErrIsConnected: return 0;
    default: return -1;
    }
}

int32_t Sock::SendTo(const void* data, int32_t length, const sockaddr_in& to)
{
    const int fd = Fd(ref_.index);
    if (fd < 0 || ref_.encrypted || length < 0)
        return -1;
    if (suspended_)
        return 0;
    const long r = Lib().sendto(fd, data, size_t(length), &to);
    NoteResult(r < 0);
    return r < 0 ? -1 : int32_t(r);
}

int32_t Sock::ReceiveFrom(void* buffer, int32_t capacity, sockaddr_in& from)
{
    const int fd = Fd(ref_.index);
    if (fd < 0 || ref_.encrypted || capacity < 0)
        return -1;
    const long r = Lib().recvfrom(fd, buffer, size_t(capacity), &from);
    NoteResult(r < 0);
    return r < 0 ? -1 : int32_t(r);
}

int32_t Sock::Accept(std::unique_ptr<Sock>& accepted, uint32_t& peerAddress, uint16_t& peerPort)
{
    accepted.reset();
    int fd = Fd(ref_.index);
    if (fd < 0)
        return kNetErrBadHandle;
    sockaddr_in peer {};
    int newFd = Lib().accept(fd, &peer);
    NoteResult(newFd < 0);
    if (newFd < 0) {
        const int32_t error = L().lastError;
        return error == kSockErrWouldBlock || error == kSockErrNoBuffers ? 0 : kNetErrBadHandle;
    }
    // A new table entry with the listener's protocol.
    Layer& l = L();
    int32_t index = 1;
    while (index < kSocketTableSize && l.table[index].fd >= 0)
        ++index;
    if (index == kSocketTableSize) {
        Lib().closesocket(newFd);
        l.lastError = kSockErrNoBuffers;
        return 0;
    }
    l.table[index] = TableEntry { newFd, l.table[ref_.index].protocol };
    ++l.inUse;
    SocketRef ref;
    ref.index = index;
    auto socket = std::make_unique<SockGen>(ref);
    // Non-blocking before anything else: closing drains what the peer sent, and a
    // blocking drain would wait for the peer.
    if (Lib().setNonBlocking(newFd) != 0)
        return 0;
    if (suspended_)
        return 0; // the socket closes with `socket`
    socket->SetOptions(kSockStream);
    if (ref_.secure) {
        // The handshake runs with the first reads and writes.
        SLSSLSocket* secure = ref_.secure->Accept(newFd);
        if (secure == nullptr)
            return 0;
        socket->ref_.secure = secure;
        socket->ref_.encrypted = true;
        socket->ref_.handshakeDone = true;
        socket->ref_.protocol = ref_.protocol;
    }
    peerAddress = ntohl(peer.sin_addr.s_addr);
    peerPort = ntohs(peer.sin_port);
    accepted = std::move(socket);
    return 0;
}

// ---- SockGen ----

int32_t SockGen::Open(int32_t family, int32_t kind, int32_t protocol)
{
    Close();
    family_ = family;
    int32_t index = TableSocketCreate(family, kind, protocol);
    if (index < 0)
        return kNetErrBadHandle;
    ref_.index = index;
    ref_.protocol = uint16_t(protocol);
    SetOptions(kind);
    connectStarted_ = false;
    connectStart_ = 0;
    int r = Lib().setNonBlocking(Fd(index));
    NoteResult(r != 0);
    return r == 0 ? 0 : kNetErrConnectionLost;
}

int32_t SockGen::Listen(uint16_t port, int32_t family, uint32_t bindAddress)
{
    int fd = Fd(ref_.index);
    if (fd < 0)
        return kNetErrConnectionLost;
    sockaddr_in a {};
    a.sin_family = sa_family_t(family);
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(bindAddress);
    const int one = 1;
    Lib().setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int r = Lib().bind(fd, &a);
    NoteResult(r != 0);
    if (r != 0)
        return kNetErrConnectionLost;
    r = Lib().listen(fd, SOMAXCONN);
    NoteResult(r != 0);
    return r == 0 ? 0 : kNetErrConnectionLost;
}

int32_t SockGen::BindDatagram(uint16_t port) { return BindDatagramTo(port, 0); }

int32_t SockGen::BindDatagramTo(uint16_t port, uint32_t address)
{
    int fd = Fd(ref_.index);
    if (fd < 0)
        return -1;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    int r = Lib().bind(fd, &a);
    NoteResult(r != 0);
    return r == 0 ? 0 : -1;
}

uint32_t SockGen::LocalAddress()
{
    int fd = Fd(ref_.index);
    sockaddr_in a {};
    if (fd < 0 || Lib().getsockname(fd, &a) != 0)
        return 0;
    return ntohl(a.sin_addr.s_addr);
}

void SockGen::SetOptions(int32_t kind)
{
    int fd = Fd(ref_.index);
    if (fd < 0)
        return;
    const int one = 1;
    if (kind != kSockDatagram)
        Lib().setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (kind == kSockDatagram)
        Lib().setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
}

// ---- host lookups ----

uint32_t DottedDecimalToAddress(const char* text)
{
    if (!text || !*text)
        return 0;
    for (const char* p = text; *p; ++p)
        if (!(*p == '.' || (*p >= '0' && *p <= '9')))
            return 0;
    uint32_t a = Lib().inetAddr(text);
    return a == 0xFFFFFFFFu ? 0 : a;
}

uint32_t LookUpHostAddress(const char* name)
{
    uint32_t first = 0;
    int n = Lib().gethostbyname(name, &first, 1);
    NoteResult(n < 0);
    return n > 0 ? first : 0;
}

int32_t GetLocalIPv4Addresses(uint32_t* addresses, int32_t capacity)
{
    char name[256] = {};
    if (!addresses || capacity <= 0 || Lib().gethostname(name, sizeof name - 1) != 0)
        return 0;
    uint32_t found[64];
    int n = Lib().gethostbyname(name, found, capacity < 64 ? capacity : 64);
    if (n <= 0)
        return 0;
    for (int i = 0; i < n; ++i)
        addresses[i] = ntohl(found[i]);
    return n;
}
