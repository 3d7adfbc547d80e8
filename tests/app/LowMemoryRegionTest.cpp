// The program reserves its low-memory region first thing, and the region has the
// same size on every start.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Goes from the test's executable up two levels and into bin, so /build/tests/t leads to
// /build/bin/7q wherever the test is started from.
fs::path ProgramPath()
{
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "7q";
}

// What one start of the program writes to the debug channel (standard error).
std::string DebugOutputOfOneStart(const char* debugSetting = "SEVENQ_DEBUG=1")
{
    // The order of the redirections matters: standard error first goes to the pipe, then standard
    // output is thrown away. Swapped, both would be lost. The setting is placed after "env", so it
    // can be an assignment or "-u NAME".
    const std::string command = std::string("env ") + debugSetting + " '" + ProgramPath().string() + "' --version 2>&1 >/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string out;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The sets drop duplicates, so a size of 1 after twenty starts means that every start logged the
// same value, for the address as well as the size.
TEST(LowMemoryRegion, TwentyStartsSeeOneRegionSize)
{
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    const std::regex logged("low-memory region of ([0-9]+) MB at (0x[0-9a-f]+)");
    std::set<std::string> sizes, bases;
    for (int start = 0; start < 20; ++start) {
        const std::string out = DebugOutputOfOneStart();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, logged)) << "start " << start << ": " << out;
        sizes.insert(m[1]);
        bases.insert(m[2]);
        EXPECT_GE(std::stoul(m[1].str()), 1024u) << "at least 1 GB";
    }
    EXPECT_EQ(sizes.size(), 1u);
    EXPECT_EQ(bases.size(), 1u);
}

TEST(LowMemoryRegion, TheRegionsLineIsPrintedOnlyWhenDebuggingAsksForIt)
{
    ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
    EXPECT_EQ(DebugOutputOfOneStart("-u SEVENQ_DEBUG"), "");
    EXPECT_EQ(DebugOutputOfOneStart("SEVENQ_DEBUG=0"), "");
    // Shows that the empty results above come from the setting and not from a program that never
    // prints the line.
    EXPECT_NE(DebugOutputOfOneStart().find("low-memory region"), std::string::npos);
}

} // namespace
