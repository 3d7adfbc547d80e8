// Helpers shared by every test executable: a temporary folder per test, the paths of
// fixtures, and a readable report of where two byte buffers differ.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// A fixture built by the build (test modules) or kept in tests/fixtures.
std::filesystem::path BuiltFixture(const std::string& name);
std::filesystem::path SourceFixture(const std::string& name);
// The folder of the program's compiled resources.
std::filesystem::path ShareDir();

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Empty when equal; otherwise the first differing offset with a hex window of both.
std::string ByteDiff(const void* expected, size_t expectedSize, const void* actual, size_t actualSize);
inline std::string ByteDiff(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual)
{
    return ByteDiff(expected.data(), expected.size(), actual.data(), actual.size());
}

// Runs a program (arguments[0], a path or a name looked up in PATH) without a shell
// and waits for it; answers its exit status, 128 + the signal for one a signal ended,
// -1 when it could not start. Its standard output goes to `output` when given, its
// error output to the test's own.
int RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr);

} // namespace testsupport
