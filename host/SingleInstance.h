// One running copy of the program per installation and user. The first copy listens on
// a Unix-domain socket in the user's private run-time folder (host/SafeFile.h
// PrivateFolder, mode 0700), named after the program folder and the user id, so that
// copies installed in two folders never see each other. A later copy connects, hands
// over its arguments and ends; the first reads them from its pump.
//
// The running copy reads every connection without blocking, each within its own
// deadline, so that idle or trickling peers never hold its event pump; it answers
// each whole request with what it did. A later copy sends its request, closes its
// writing side and waits for that answer.
//
// A request on the socket (all integers little-endian):
//   @0  4 bytes  "7QSI"
//   @4  u32      version, 1
//   @8  u32      count of arguments, at most kMaxArguments
//   @12 count times: u32 length, then that many bytes (UTF-8, no NUL)
// An answer:
//   @0  4 bytes  "7QSA"
//   @4  u32      version, 1
//   @8  u32      1 when the running copy acted on the request, 0 when it could not
//   @12 u32      length, then that many bytes of text (UTF-8), at most kMaxAnswerText
// A whole request is at most kMaxRequestSize bytes. Requests from another user
// (SO_PEERCRED), malformed or too large ones are dropped unread; a request is data,
// never a command line for a shell.
//
// Taking the socket over is done under an flock(2) on "<socket>.lock", so that a copy
// never finds another one between bind and listen: a socket file that refuses the
// connection (ECONNREFUSED) is left over from a copy that ended without removing it,
// and is removed and taken over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class SingleInstance {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kMaxArguments = 1024;
    static constexpr size_t kMaxRequestSize = 65536;
    static constexpr size_t kMaxAnswerText = 4096;
    // Connections read at once; the oldest goes when more come.
    static constexpr size_t kMaxPending = 32;
    // How long a connection may take to send its whole request.
    static constexpr int kRequestDeadlineMs = 1000;

    enum class Outcome {
        First,      // this copy runs; it listens for the others
        HandedOver, // another copy runs and has the arguments
        Failed,     // neither (see the error)
    };

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The socket's file name for a program folder and a user: "7q-<uid>-<16 hex
    // digits of a hash of the folder>.sock".
    static std::string SocketName(const std::string& programFolder, uid_t uid);
    // Its full path in the private run-time folder (made when missing): 0 or an errno.
    static int SocketPathFor(const std::string& programFolder, std::string& path);

    // Becomes the running copy at `socketPath`, or hands `arguments` to the copy that
    // runs there. Arguments that do not fit a request are not sent (the running copy
    // still comes to the front). `error` receives an errno value on Failed.
    Outcome Acquire(const std::string& socketPath, const std::vector<std::string>& arguments, int* error = nullptr);

    bool IsListening() const { return m_listen >= 0; }
    // The listening socket (non-blocking), for the pump to watch; -1 when not listening.
    int ListenFd() const { return m_listen; }
    // Accepts the waiting connections, reads what each has sent without waiting, and
    // answers the arguments of each request that is now whole, in order. A connection
    // past its deadline, malformed or too large is dropped. Each request taken waits
    // for its answer (AnswerRequest) until the next call, which drops those not
    // answered.
    std::vector<std::vector<std::string>> TakeRequests();
    // The connections still sending, for the pump to watch beside ListenFd.
    std::vector<int> PendingFds() const;
    // Answers the oldest request taken and not yet answered; false when there is none.
    bool AnswerRequest(bool acted, const std::string& text);

    // A later copy, after HandedOver: waits at most `timeoutMs` for the running copy's
    // answer. False when none came (a copy that does not answer, or the time ran out).
    bool AwaitAnswer(int timeoutMs, bool& acted, std::string& text);
    // Stops listening and removes the socket file when it is still this copy's.
    void Release();

    // The bytes of a request, and a request read back (false when malformed).
    static std::vector<uint8_t> EncodeRequest(const std::vector<std::string>& arguments);
    static bool DecodeRequest(const uint8_t* data, size_t size, std::vector<std::string>& arguments);
    static std::vector<uint8_t> EncodeAnswer(bool acted, const std::string& text);
    static bool DecodeAnswer(const uint8_t* data, size_t size, bool& acted, std::string& text);

private:
    struct Pending {
        int fd = -1;
        std::vector<uint8_t> bytes;
        int64_t deadlineMs = 0;
    };
    void DropUnanswered();

    int m_listen = -1;
    std::vector<Pending> m_pending;
    std::vector<int> m_unanswered; // whole requests waiting for their answer, oldest first
    int m_answer = -1;             // a later copy's connection, waiting for the answer
    std::string m_path;
    dev_t m_dev = 0; // the socket file this copy made
    ino_t m_ino = 0;
};
