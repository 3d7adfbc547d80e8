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

// Decides through a Unix socket whether this process is the running copy, and carries requests and
// answers between copies. Acquire, under InstanceLock, either connects and sends its arguments or
// binds the socket and listens. The listener's pump calls TakeRequests, which moves connections
// from the backlog to m_pending and, once their request is whole, to m_unanswered, where
// AnswerRequest takes them in the same order. The sender reads the reply with AwaitAnswer. Both
// directions mark the end of a message by end of stream, so a reader decodes only after recv
// returns 0.
constexpr char kMagic[4] = { '7', 'Q', 'S', 'I' };
// Limits how long a blocked send waits for a running copy that has stopped reading. Acquire still
// has the InstanceLock then, so other starting copies wait as well.
constexpr int kSendTimeoutSeconds = 5;

// Writes the lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit. The caller must have checked that four bytes are there.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool MakeAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must be shorter than sun_path so that a zero byte from the memset ends it. An empty
    // path is refused because a leading zero byte would not name a file.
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
        // O_NOFOLLOW makes the open fail if the lock's name is a symbolic link. The file is left
        // in place after use, so that later copies lock the same one.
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

// Returns 0 or an errno value. A send may accept only part of the bytes, so the loop goes on from
// where it stopped. MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE that could
// end the process.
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

int64_t NowMs()
{
    // A steady clock, so that deadlines do not move when the system time is set.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::SocketName(const std::string& programFolder, uid_t uid)
{
    // FNV-1a: a stable name, not a secret; the folder's mode keeps others out.
    uint64_t hash = 0xcbf29ce484222325ull;
    // The bytes are taken as unsigned, since a negative char would be sign-extended and change the
    // upper bits of the hash. The folder is hashed exactly as spelled, so a trailing slash leads
    // to another name.
    for (unsigned char c : programFolder) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char name[64];
    // The longest result is 3 + 20 + 1 + 16 + 5 = 45 characters, even for a 64-bit user number, so
    // it fits the buffer.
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
    // Uses the effective user id, the same one TakeRequests compares its peers with.
    path = folder + "/" + SocketName(programFolder, geteuid());
    return 0;
}

std::vector<uint8_t> SingleInstance::EncodeRequest(const std::vector<std::string>& arguments)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, kVersion);
    // Counts the 12-byte header and then 4 bytes plus the text for each argument: "a" and "bc"
    // make 12 + 5 + 6 = 23. A single argument can thus be at most 65520 bytes long.
    size_t size = 12;
    bool fits = arguments.size() <= kMaxArguments;
    for (const std::string& a : arguments) {
        size += 4 + a.size();
        if (size > kMaxRequestSize || a.find('\0') != std::string::npos)
            fits = false;
    }
    if (!fits) {
        // A count of zero still makes a valid request, so the running copy hears of the start. The
        // arguments are left out as a whole, not cut to a part that fits.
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
        // Here at is at most size, so the subtraction cannot wrap; both length checks compare with
        // what remains rather than adding to at, which keeps a huge length from overflowing.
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
    // Bytes after the last argument make the request malformed.
    if (at != size)
        return false;
    // The result is handed over only at the end, so a refused request leaves arguments empty.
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
    // A copy that already listens must not go on, or it would connect to its own socket and hand
    // the arguments to itself.
    if (m_listen >= 0)
        return Outcome::First;
    sockaddr_un addr;
    if (!MakeAddress(socketPath, addr))
        return fail(ENAMETOOLONG);
    // Held until Acquire returns, covering the connection attempt, the removal of a stale file and
    // the bind and listen that follow.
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
        if (err != 0) {
            close(client);
            return fail(err);
        }
        // The end of the request; the answer comes back on the same connection.
        shutdown(client, SHUT_WR);
        if (m_answer >= 0)
            close(m_answer);
        m_answer = client;
        return Outcome::HandedOver;
    }
    // Kept before close, which may change errno.
    const int connectError = errno;
    close(client);
    if (connectError == ECONNREFUSED) {
        // Left over by a copy that is gone: take it over, but never remove anything
        // other than a socket.
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link to a socket fails the next test and
        // is not removed. With ENOENT there is nothing to remove, and the code goes straight on to
        // bind.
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
    // Device and inode identify the file that bind just made. Release compares them so as not to
    // unlink a socket another copy has since put at the same path.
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

// Closing without an answer gives the waiting copy an end of stream with no bytes, so its
// AwaitAnswer returns false at once instead of using up its timeout.
void SingleInstance::DropUnanswered()
{
    for (int fd : m_unanswered)
        close(fd);
    m_unanswered.clear();
}

std::vector<std::vector<std::string>> SingleInstance::TakeRequests()
{
    std::vector<std::vector<std::string>> requests;
    if (m_listen < 0)
        return requests;
    DropUnanswered();
    // Read once for the whole call. A connection's 1000 ms start when it is accepted here, not
    // when it connected, and they are checked only in this method, so the pump has to keep calling
    // it while connections are pending.
    const int64_t now = NowMs();
    for (;;) {
        const int peer = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            break; // EAGAIN: nothing more waits
        }
        ucred cred {};
        socklen_t length = sizeof cred;
        // The kernel reports the peer's user id, so nothing the peer sends can change it.
        if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred ||
            cred.uid != geteuid()) {
            close(peer);
            continue;
        }
        // With 32 already pending, the oldest is closed to make room, which limits the descriptors
        // kept open.
        if (m_pending.size() >= kMaxPending) {
            close(m_pending.front().fd);
            m_pending.erase(m_pending.begin());
        }
        m_pending.push_back(Pending { peer, {}, now + kRequestDeadlineMs });
    }
    // What each connection has sent so far; none is waited for.
    std::vector<Pending> still;
    for (Pending& p : m_pending) {
        bool whole = false, dropped = false;
        uint8_t buffer[4096];
        for (;;) {
            const ssize_t n = recv(p.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                // Checked before the bytes are added, so a connection buffers at most 65536 bytes,
                // the same limit DecodeRequest accepts.
                if (p.bytes.size() + size_t(n) > kMaxRequestSize) {
                    dropped = true;
                    break;
                }
                p.bytes.insert(p.bytes.end(), buffer, buffer + n);
                continue;
            }
            if (n == 0) {
                whole = true;
                break;
            }
            if (errno == EINTR)
                continue;
            // EAGAIN only means that nothing more has arrived yet; the connection stays for the
            // next call unless its deadline has passed.
            dropped = errno != EAGAIN && errno != EWOULDBLOCK;
            break;
        }
        std::vector<std::string> arguments;
        // Tested before the deadline, so a request that is whole by now is taken even if it came
        // late. The two lists grow together, so the nth request returned belongs to the nth
        // AnswerRequest call.
        if (whole && DecodeRequest(p.bytes.data(), p.bytes.size(), arguments)) {
            requests.push_back(std::move(arguments));
            m_unanswered.push_back(p.fd);
        } else if (whole || dropped || now >= p.deadlineMs) {
            close(p.fd); // malformed, too large, or a peer that stalls
        } else {
            still.push_back(std::move(p));
        }
    }
    // Only connections that are still sending stay. Those closed or moved to m_unanswered must
    // leave m_pending, or their descriptors would be closed a second time later.
    m_pending = std::move(still);
    return requests;
}

// The list is a snapshot: TakeRequests and Release may close these descriptors, so the pump should
// ask again after either.
std::vector<int> SingleInstance::PendingFds() const
{
    std::vector<int> fds;
    for (const Pending& p : m_pending)
        fds.push_back(p.fd);
    return fds;
}

std::vector<uint8_t> SingleInstance::EncodeAnswer(bool acted, const std::string& text)
{
    // Cut to 4096 bytes because DecodeAnswer refuses anything longer. The text "ok" gives an
    // answer of 16 + 2 = 18 bytes.
    const std::string t = text.substr(0, kMaxAnswerText);
    std::vector<uint8_t> out { '7', 'Q', 'S', 'A' };
    PutU32(out, kVersion);
    PutU32(out, acted ? 1 : 0);
    PutU32(out, uint32_t(t.size()));
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

bool SingleInstance::DecodeAnswer(const uint8_t* data, size_t size, bool& acted, std::string& text)
{
    if (size < 16 || std::memcmp(data, "7QSA", 4) != 0 || GetU32(data + 4) != kVersion || GetU32(data + 8) > 1)
        return false;
    const uint32_t length = GetU32(data + 12);
    // The size must match exactly, so a truncated answer and one with extra bytes are both
    // refused. The outputs are written only after this check.
    if (length > kMaxAnswerText || size != 16 + size_t(length))
        return false;
    acted = GetU32(data + 8) == 1;
    text.assign(reinterpret_cast<const char*>(data + 16), length);
    return true;
}

bool SingleInstance::AnswerRequest(bool acted, const std::string& text)
{
    if (m_unanswered.empty())
        return false;
    const int fd = m_unanswered.front();
    m_unanswered.erase(m_unanswered.begin());
    // The socket is non-blocking and the answer small: a peer that went away loses it.
    SendAll(fd, EncodeAnswer(acted, text));
    // The close ends the stream, which is how AwaitAnswer knows that the answer is complete. The
    // true below means a request was taken off the list, not that the peer received the text.
    close(fd);
    return true;
}

bool SingleInstance::AwaitAnswer(int timeoutMs, bool& acted, std::string& text)
{
    if (m_answer < 0)
        return false;
    std::vector<uint8_t> bytes;
    const int64_t deadline = NowMs() + timeoutMs;
    bool whole = false;
    for (;;) {
        // Worked out anew on each round, so signals and answers arriving in pieces cannot extend
        // the total wait. A timeout of zero or less ends the loop before anything is read.
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            break;
        pollfd p { m_answer, POLLIN, 0 };
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        uint8_t buffer[4096];
        const ssize_t n = recv(m_answer, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        // 16 + 4096 = 4112 bytes is the longest valid answer; beyond that whole stays false and
        // the result is false.
        if (bytes.size() + size_t(n) > 16 + kMaxAnswerText)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // The connection is closed whatever the outcome, so a second call returns false until Acquire
    // hands over again.
    close(m_answer);
    m_answer = -1;
    return whole && DecodeAnswer(bytes.data(), bytes.size(), acted, text);
}

void SingleInstance::Release()
{
    if (m_answer >= 0) {
        close(m_answer);
        m_answer = -1;
    }
    DropUnanswered();
    for (Pending& p : m_pending)
        close(p.fd);
    m_pending.clear();
    // Without a listening socket there is no file of ours to remove, which also makes a repeated
    // call harmless.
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
