/*
 * Gives tests a scratch folder, fixture paths, whole-file reading and writing, a byte comparison
 * and a way to run another program. Folder creation and file access throw on failure, so a test
 * stops there instead of going on with missing data. The comparison and the program run report
 * through their return values instead. Nothing is shared between calls except the file system and
 * the process environment.
 */
#include "tests/support/TestSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; RunProgram hands the test's own environment to the
// child through it.
extern char** environ;

namespace testsupport {

TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "7qtest-XXXXXX").string();
    // mkdtemp replaces the six X's inside the buffer itself, so templ holds the real folder name
    // afterwards.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = templ;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form reports a failed removal without throwing; an exception leaving a
    // destructor would end the test program.
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path BuiltFixture(const std::string& name) { return std::filesystem::path(SEVENQ_FIXTURES_DIR) / name; }
std::filesystem::path SourceFixture(const std::string& name) { return std::filesystem::path(SEVENQ_SOURCE_FIXTURES_DIR) / name; }
std::filesystem::path ShareDir() { return SEVENQ_SHARE_DIR; }

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // Stream buffer iterators take the bytes raw, whitespace included; an empty file gives an
    // empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers both a failed open and a failed write, since either leaves the stream in a
    // failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

static void HexWindow(std::ostringstream& out, const uint8_t* p, size_t size, size_t from, size_t to)
{
    // Two hex digits, a space and the terminating null fill the four bytes exactly.
    char buf[4];
    for (size_t i = from; i < to; ++i) {
        if (i < size) {
            std::snprintf(buf, sizeof buf, "%02x ", p[i]);
            out << buf;
        } else {
            // Offsets past the end still take a column, which keeps the expected and actual rows
            // aligned when the sizes differ.
            out << "-- ";
        }
    }
}

std::string ByteDiff(const void* expected, size_t expectedSize, const void* actual, size_t actualSize)
{
    auto e = static_cast<const uint8_t*>(expected);
    auto a = static_cast<const uint8_t*>(actual);
    size_t common = expectedSize < actualSize ? expectedSize : actualSize;
    size_t at = 0;
    while (at < common && e[at] == a[at])
        ++at;
    // Equal contents with unequal sizes still differ: { 1, 2 } against { 1, 2, 3 } stops at offset
    // 2, the end of the shorter one.
    if (at == common && expectedSize == actualSize)
        return {};
    std::ostringstream out;
    out << "first difference at offset " << at << " (expected " << expectedSize << " bytes, got " << actualSize << ")\n";
    // Clamped at 0 because size_t would wrap: offset 12 shows 4 to 19, offset 2 shows 0 to 9.
    size_t from = at >= 8 ? at - 8 : 0;
    size_t to = at + 8;
    out << "  expected: ";
    HexWindow(out, e, expectedSize, from, to);
    out << "\n  actual:   ";
    HexWindow(out, a, actualSize, from, to);
    return out.str();
}

int RunProgram(const std::vector<std::string>& arguments, std::string* output)
{
    if (arguments.empty())
        return -1;
    // argv needs writable strings, so the arguments are copied; args must not change once its
    // pointers are taken.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2] = { -1, -1 };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        if (pipe(fds) != 0)
            return -1;
        // The child's standard output becomes the pipe's write end; its spare copies of both ends
        // are closed.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    }
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent must drop its write end, or read would never see the end of the output.
        close(fds[1]);
        output->clear();
        char buffer[4096];
        ssize_t n;
        // Drained before waitpid, because a child that fills the pipe blocks until someone reads.
        // The loop is skipped when nothing started.
        while (started == 0 && (n = read(fds[0], buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            output->append(buffer, size_t(n));
        }
        close(fds[0]);
    }
    if (started != 0)
        return -1;
    int status = 0;
    // A signal arriving in the test may interrupt the wait, which is then taken up again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by SIGTERM (15) answers 143.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace testsupport
