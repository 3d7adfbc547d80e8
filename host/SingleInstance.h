// One running copy of the program per installation and user. The first copy listens on
// a Unix-domain socket in the user's private run-time folder (host/SafeFile.h
// PrivateFolder, mode 0700), named after the program folder and the user id, so that
// copies installed in two folders never see each other. A later copy connects, hands
// over its arguments and ends; the first reads them from its pump.
//
// A request on the socket (all integers little-endian):
//   @0  4 bytes  "7QSI"
//   @4  u32      version, 1
//   @8  u32      count of arguments, at most kMaxArguments
//   @12 count times: u32 length, then that many bytes (UTF-8, no NUL)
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
    // Accepts the waiting connections and answers the arguments of each valid request.
    std::vector<std::vector<std::string>> TakeRequests();
    // Stops listening and removes the socket file when it is still this copy's.
    void Release();

    // The bytes of a request, and a request read back (false when malformed).
    static std::vector<uint8_t> EncodeRequest(const std::vector<std::string>& arguments);
    static bool DecodeRequest(const uint8_t* data, size_t size, std::vector<std::string>& arguments);

private:
    int m_listen = -1;
    std::string m_path;
    dev_t m_dev = 0; // the socket file this copy made
    ino_t m_ino = 0;
};
