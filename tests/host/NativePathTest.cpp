/*
 * Checks the mapping of stored Windows-style paths to native ones, and the helpers that copy paths
 * into fixed-size fields. The mapping is pure text work: no file has to exist, and a context
 * supplies the base folder and the network root. What does not fit is refused whole with
 * kPathTooLongErr and never cut, and the output keeps its earlier content. The same code also
 * reports empty paths and paths with a zero byte.
 */
#include "host/NativePath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A stored path, the base folder to resolve it against (empty for none) and the native path
// expected.
struct PathCase {
    const char* stored;
    const char* base;
    const char* native;
};

const PathCase kPaths[] = {
    {"C:\\data\\report.txt", "", "/data/report.txt"},
    {"c:/data/", "", "/data/"},
    {"D:\\", "", "/"},
    {"E:", "", "/"},
    {"C:rel\\x.7QD", "", "rel/x.7QD"},
    {"C:rel\\x.7QD", "/db", "/db/rel/x.7QD"},
    {"\\\\server\\share\\db\\base.7QB", "", "/mnt/server/share/db/base.7QB"},
    {"\\\\server", "", "/mnt/server"},
    {"\\\\?\\C:\\very\\long", "", "/very/long"},
    {"\\\\?\\UNC\\srv\\sh\\x", "", "/mnt/srv/sh/x"},
    {"\\\\?\\unc\\srv\\sh\\x", "", "/mnt/srv/sh/x"},
    {"\\root\\x", "/ignored", "/root/x"},
    {".\\Data\\x.7QD", "/home/u/db", "/home/u/db/Data/x.7QD"},
    {".\\Data\\x.7QD", "/home/u/db/", "/home/u/db/Data/x.7QD"},
    {"./Data/x", "", "Data/x"},
    {"Data\\x", "/", "/Data/x"},
    {"..\\up\\x", "/db", "/db/../up/x"},
    {"..\\up\\", "", "../up/"},
    {"a\\\\b\\.\\c", "", "a/b/c"},
    {"a//b/./c/", "", "a/b/c/"},
    {"./", "", "./"},
    {".", "", "."},
    {"./", "/db", "/db/"},
    {"/already/posix", "", "/already/posix"},
    {"na\xC3\xAFve\\caf\xC3\xA9", "", "na\xC3\xAFve/caf\xC3\xA9"},
};

TEST(ToNativePath, MapsStoredPathsByOneRule)
{
    for (const auto& c : kPaths) {
        SCOPED_TRACE(std::string(c.stored) + " with base " + c.base);
        std::string out = "untouched";
        NativePathContext context;
        context.base = c.base;
        ASSERT_EQ(0, ToNativePath(c.stored, out, context));
        EXPECT_EQ(c.native, out);
    }
}

TEST(ToNativePath, NetworkRootIsTheCallers)
{
    NativePathContext context;
    // A root that already ends in a slash must not produce a double one, and neither must the bare
    // "/" below.
    context.networkRoot = "/net/";
    std::string out;
    ASSERT_EQ(0, ToNativePath("\\\\host\\vol\\f", out, context));
    EXPECT_EQ("/net/host/vol/f", out);
    context.networkRoot = "/";
    ASSERT_EQ(0, ToNativePath("\\\\host\\vol\\f", out, context));
    EXPECT_EQ("/host/vol/f", out);
}

TEST(ToNativePath, RefusesBadAndOverlongPathsWithoutCuttingThem)
{
    const std::string longName(256, 'n');
    const std::string fitsName(255, 'n');
    std::string longPath = "/";
    // Parts of 7 letters keep every name far below the 255-byte limit, so only the total length
    // can cause a refusal. The loop stops at 4,097 bytes, and the text is then trimmed to one byte
    // over the limit.
    while (longPath.size() < kNativePathMax)
        longPath += "abcdefg/";
    longPath.resize(kNativePathMax + 1);
    std::string fitsPath = longPath.substr(0, kNativePathMax);

    const struct {
        const char* what;
        std::string stored;
        int16_t result;
    } cases[] = {
        {"empty", "", kPathTooLongErr},
        {"only a long-path prefix", "\\\\?\\", kPathTooLongErr},
        {"zero byte", std::string("a\0b", 3), kPathTooLongErr},
        {"name of 256 bytes", "C:\\" + longName, kPathTooLongErr},
        {"name of 255 bytes", "C:\\" + fitsName, 0},
        {"path of 4096 bytes", longPath, kPathTooLongErr},
        {"path of 4095 bytes", fitsPath, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = "untouched";
        EXPECT_EQ(c.result, ToNativePath(c.stored, out));
        if (c.result != 0) {
            EXPECT_EQ("untouched", out);
        }
    }

    // A base that makes the result too long is refused too.
    NativePathContext context;
    // The base fits exactly by itself, so the added separator and "x" push the result over.
    context.base = fitsPath;
    std::string out = "untouched";
    EXPECT_EQ(kPathTooLongErr, ToNativePath("x", out, context));
    EXPECT_EQ("untouched", out);
}

TEST(PathFields, TextThatDoesNotFitIsRefusedAndTheFieldKept)
{
    // The field has no room for a terminator beside four characters, so "abcd" is refused although
    // its letters alone would fit.
    char field[4] = {'k', 'e', 'e', 'p'};
    EXPECT_EQ(kPathTooLongErr, CopyToField("abcd", field, sizeof field));
    EXPECT_EQ(0, std::memcmp(field, "keep", 4));
    EXPECT_EQ(0, CopyToField("abc", field, sizeof field));
    EXPECT_STREQ("abc", field);

    unsigned char pascal[256];
    pascal[0] = 7;
    // The capacity counts characters and not the length byte in front: 32 do not fit 31, while 255
    // fill a 256-byte buffer.
    EXPECT_EQ(kPathTooLongErr, CopyToPascalField(std::string(32, 'x'), pascal, 31));
    EXPECT_EQ(7, pascal[0]);
    // A capacity of 300 does not help, because the length has to fit in one byte.
    EXPECT_EQ(kPathTooLongErr, CopyToPascalField(std::string(256, 'x'), pascal, 300));
    EXPECT_EQ(0, CopyToPascalField(std::string(255, 'x'), pascal, 255));
    EXPECT_EQ(255, pascal[0]);
    EXPECT_EQ('x', pascal[255]);
}

TEST(PathFields, NativeLengthRule)
{
    EXPECT_EQ(0, CheckNativePathLength("/a/" + std::string(255, 'b')));
    // The name limit holds for every part of the path and not just the last.
    EXPECT_EQ(kPathTooLongErr, CheckNativePathLength("/a/" + std::string(256, 'b') + "/c"));
    EXPECT_EQ(kPathTooLongErr, CheckNativePathLength(""));
}

} // namespace
