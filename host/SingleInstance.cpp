// The single-instance socket: taking it over, handing arguments to the running copy,
// and reading what later copies handed over.
#include "host/SingleInstance.h"

#include "host/SafeFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kMagic[4] = { '7', 'Q', 'S', 'I' };
constexpr int kSendTimeoutSeconds = 5;
constexpr int kReadTimeoutMs = 1000;

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool MakeAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// The lock that orders copies taking the socket over; released when closed.
class InstanceLock {
public:
    explicit InstanceLock(const std::string& socketPath)
    {
        m_fd = open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~InstanceLock()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    int Error() const { return m_fd >= 0 ? 0 : m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

int SendAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += size_t(n);
    }
    return 0;
}

// Reads one request from an accepted connection: false when it is not a whole,
// valid request within the size and time limits.
bool ReadRequest(int fd, std::vector<std::string>& arguments)
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    // One deadline for the whole request: a peer trickling a byte at a time must
    // not hold the event pump for longer than that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (bytes.size() + size_t(n) > SingleInstance::kMaxRequestSize)
                return false;
            bytes.insert(bytes.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p { fd, POLLIN, 0 };
        const int ready = poll(&p, 1, int(left));
        if (ready == 0)
            return false; // a peer that stalls is dropped
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return SingleInstance::DecodeRequest(bytes.data(), bytes.size(), arguments);
}

} // namespace

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::SocketName(const std::string& programFolder, uid_t uid)
{
    // FNV-1a: a stable name, not a secret; the folder's mode keeps others out.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : programFolder) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "7q-%lu-%016llx.sock", static_cast<unsigned long>(uid),
                  static_cast<unsigned long long>(hash));
    return name;
}

int SingleInstance::SocketPathFor(const std::string& programFolder, std::string& path)
{
    path.clear();
    std::string folder;
    if (int err = PrivateFolder(PrivateKind::Runtime, folder); err != 0)
        return err;
    path = folder + "/" + SocketName(programFolder, geteuid());
    return 0;
}

std::vector<uint8_t> SingleInstance::EncodeRequest(const std::vector<std::string>& arguments)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, kVersion);
    size_t size = 12;
    bool fits = arguments.size() <= kMaxArguments;
    for (const std::string& a : arguments) {
        size += 4 + a.size();
        if (size > kMaxRequestSize || a.find('\0') != std::string::npos)
            fits = false;
    }
    if (!fits) {
        PutU32(out, 0);
        return out;
    }
    PutU32(out, uint32_t(arguments.size()));
    for (const std::string& a : arguments) {
        PutU32(out, uint32_t(a.size()));
        out.insert(out.end(), a.begin(), a.end());
    }
    return out;
}

bool SingleInstance::DecodeRequest(const uint8_t* data, size_t size, std::vector<std::string>& arguments)
{
    arguments.clear();
    if (size < 12 || size > kMaxRequestSize || std::memcmp(data, kMagic, 4) != 0 || GetU32(data + 4) != kVersion)
        return false;
    const uint32_t count = GetU32(data + 8);
    if (count > kMaxArguments)
        return false;
    size_t at = 12;
    std::vector<std::string> result;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 4)
            return false;
        const uint32_t length = GetU32(data + at);
        at += 4;
        if (length > size - at)
            return false;
        const char* text = reinterpret_cast<const char*>(data + at);
        if (std::memchr(text, '\0', length))
            return false;
        result.emplace_back(text, length);
        at += length;
    }
    if (at != size)
        return false;
    arguments = std::move(result);
    return true;
}

SingleInstance::Outcome SingleInstance::Acquire(const std::string& socketPath,
                                                const std::vector<std::string>& arguments, int* error)
{
    auto fail = [error](int err) {
        if (error)
            *error = err;
        return Outcome::Failed;
    };
    if (m_listen >= 0)
        return Outcome::First;
    sockaddr_un addr;
    if (!MakeAddress(socketPath, addr))
        return fail(ENAMETOOLONG);
    InstanceLock lock(socketPath);
    if (int err = lock.Error(); err != 0)
        return fail(err);

    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0)
        return fail(errno);
    timeval timeout { kSendTimeoutSeconds, 0 };
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        const int err = SendAll(client, EncodeRequest(arguments));
        close(client);
        return err == 0 ? Outcome::HandedOver : fail(err);
    }
    const int connectError = errno;
    close(client);
    if (connectError == ECONNREFUSED) {
        // Left over by a copy that is gone: take it over, but never remove anything
        // other than a socket.
        struct stat st {};
        if (lstat(socketPath.c_str(), &st) != 0)
            return fail(errno);
        if (!S_ISSOCK(st.st_mode))
            return fail(EEXIST);
        if (unlink(socketPath.c_str()) != 0)
            return fail(errno);
    } else if (connectError != ENOENT) {
        return fail(connectError);
    }

    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return fail(errno);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 16) != 0) {
        const int err = errno;
        close(listener);
        return fail(err);
    }
    struct stat st {};
    if (lstat(socketPath.c_str(), &st) != 0) {
        const int err = errno;
        close(listener);
        return fail(err);
    }
    m_listen = listener;
    m_path = socketPath;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    return Outcome::First;
}

std::vector<std::vector<std::string>> SingleInstance::TakeRequests()
{
    std::vector<std::vector<std::string>> requests;
    if (m_listen < 0)
        return requests;
    for (;;) {
        const int peer = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break; // EAGAIN: nothing more waits
        }
        ucred cred {};
        socklen_t length = sizeof cred;
        std::vector<std::string> arguments;
        if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred &&
            cred.uid == geteuid() && ReadRequest(peer, arguments))
            requests.push_back(std::move(arguments));
        close(peer);
    }
    return requests;
}

void SingleInstance::Release()
{
    if (m_listen < 0)
        return;
    close(m_listen);
    m_listen = -1;
    // Under the lock, so that a copy taking over a moment later keeps its own socket.
    InstanceLock lock(m_path);
    struct stat st {};
    if (lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino)
        unlink(m_path.c_str());
    m_path.clear();
}
