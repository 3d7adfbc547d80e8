/*
 * Checks the resource compiler by feeding it short source texts and comparing the bytes or error
 * messages that come out. Most tests go through Compile, which works in memory under a fixed file
 * name; two others run CompileFiles on real files and read the output back with the resource fork
 * parser. One resource type is registered here as well, to show that the set of types can be
 * extended. Expected bytes are written out by hand, with numbers of more than one byte stored high
 * byte first.
 */
#include "tools/rescomp/Compiler.h"
#include "tools/rescomp/MacRoman.h"

#include "toolbox/ResourceFork.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace rescomp;

namespace {

// Compiles one text; the resources, or the errors when it fails.
struct Compiled {
    bool ok;
    std::vector<Resource> resources;
    std::string errors;
};

Compiled Compile(const std::string& text)
{
    Compiled c;
    std::ostringstream errors;
    // The name given here is the prefix that the error tests look for in front of each message.
    c.ok = CompileSource(text, "test.rsrc.txt", c.resources, errors);
    c.errors = errors.str();
    return c;
}

// Takes ints so that characters and numbers mix in one list; each is cut to its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(uint8_t(b));
    return v;
}

} // namespace

TEST(Rescomp, StringListIsCountThenPascalStrings)
{
    Compiled c = Compile(R"(
        # a comment
        resource 'STR#' 8 "Keywords" purgeable {
            "one"
            "two" + " parts"   // joined
            ""
        }
        resource 'STR ' -3 { "single" }
    )");
    // Stops the test on failure, because the lines below index into the resources, which may be
    // missing after an error.
    ASSERT_TRUE(c.ok) << c.errors;
    ASSERT_EQ(c.resources.size(), 2u);
    const Resource& list = c.resources[0];
    EXPECT_EQ(list.type, "STR#"_os);
    EXPECT_EQ(list.id, 8);
    EXPECT_TRUE(list.hasName);
    EXPECT_EQ(list.name, "Keywords");
    EXPECT_EQ(list.attributes, 0x20);
    // Count 3 in two bytes, then each string behind its length byte. The joined string has one
    // length, 3 + 6 = 9, and the empty string is still counted and stored as a single 0.
    EXPECT_EQ(list.data, Bytes({0, 3, 3, 'o', 'n', 'e', 9, 't', 'w', 'o', ' ', 'p', 'a', 'r', 't', 's', 0}));
    EXPECT_EQ(c.resources[1].id, -3);
    EXPECT_FALSE(c.resources[1].hasName);
    EXPECT_EQ(c.resources[1].data, Bytes({6, 's', 'i', 'n', 'g', 'l', 'e'}));
}

TEST(Rescomp, PatternListsAndPalettes)
{
    Compiled c = Compile(R"(
        resource 'PAT#' 1 { FF 00 FF 00 FF 00 FF 00  AA 55 AA 55 AA 55 AA 55 }
        resource 'pltt' 2 { 0xFFFF 0 0x8000  1 2 3 }
    )");
    ASSERT_TRUE(c.ok) << c.errors;
    ASSERT_EQ(c.resources.size(), 2u);
    // Sixteen hex bytes make two patterns of eight, so the count in front is 2. The compiler works
    // it out from the body; the source does not state it.
    EXPECT_EQ(c.resources[0].data, Bytes({0, 2, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55,
                                          0xAA, 0x55}));
    std::vector<uint8_t> palette = Bytes({0, 2});
    // The header is the two-byte count padded with zeros to 16 bytes. Each colour then takes 16
    // more: three two-byte components and ten zeros, so two colours end at byte 48.
    palette.resize(16, 0);
    for (auto rgb : {Bytes({0xFF, 0xFF, 0, 0, 0x80, 0}), Bytes({0, 1, 0, 2, 0, 3})}) {
        palette.insert(palette.end(), rgb.begin(), rgb.end());
        palette.resize(palette.size() + 10, 0);
    }
    EXPECT_EQ(c.resources[1].data, palette);
    // A pattern short of eight bytes, a colour short of three components, and a component above
    // 65535 must each be refused.
    for (const char* bad : {"resource 'PAT#' 1 { FF 00 }", "resource 'pltt' 1 { 1 2 }", "resource 'pltt' 1 { 70000 0 0 }"}) {
        Compiled e = Compile(bad);
        EXPECT_FALSE(e.ok) << bad;
    }
}

TEST(Rescomp, TextIsConvertedToMacRoman)
{
    struct Case {
        const char* utf8;
        std::vector<uint8_t> macRoman;
    };
    const Case cases[] = {
        {"abc", Bytes({'a', 'b', 'c'})},
        {"\xC3\xA9", Bytes({0x8E})},                 // é
        {"\xE2\x82\xAC", Bytes({0xDB})},             // euro sign
        {"\xE2\x80\xA6", Bytes({0xC9})},             // ellipsis
        {"\xC3\xBF", Bytes({0xD8})},                 // ÿ
        {"\xCB\x87", Bytes({0xFF})},                 // caron
        {"\\x80\\n\\t\\\"", Bytes({0x80, 0x0A, 0x09, '"'})}, // escapes are bytes
    };
    for (const Case& k : cases) {
        // The text goes between the quotes unchanged, so the doubled backslashes of the last case
        // reach the compiler as its own escapes.
        Compiled c = Compile(std::string("resource 'STR ' 1 { \"") + k.utf8 + "\" }");
        ASSERT_TRUE(c.ok) << k.utf8 << ": " << c.errors;
        // The length byte counts converted characters, not UTF-8 bytes: the euro sign takes three
        // bytes in the source but gives length 1 and then 0xDB.
        std::vector<uint8_t> expected = {uint8_t(k.macRoman.size())};
        expected.insert(expected.end(), k.macRoman.begin(), k.macRoman.end());
        EXPECT_EQ(c.resources[0].data, expected) << k.utf8;
    }
}

TEST(Rescomp, MacRomanUpperHalfIsOneToOne)
{
    // Every byte 0x80..0xFF is the image of exactly one code point of the table.
    std::set<int> bytes;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        // A negative result means that the code point has no Mac Roman character, which is the
        // case for most of the range.
        int m = MacRomanFromCodePoint(c);
        if (m >= 0) {
            // A result below 0x80 would turn a non-ASCII character into a plain ASCII one.
            EXPECT_GE(m, 0x80);
            // insert reports false for a byte already seen, so two code points sharing one byte
            // fail here, and the message shows the second.
            EXPECT_TRUE(bytes.insert(m).second) << std::hex << unsigned(c);
        }
    }
    EXPECT_EQ(bytes.size(), 128u);
}

TEST(Rescomp, DataAndHexBodiesAreBigEndian)
{
    // Hex digits may be of either case and pairs may be split by commas. In a data body one
    // keyword can take several numbers, as int16 does with -2 and 1.
    Compiled c = Compile(R"(
        resource 'XKEY' 1 hex { 00 01 ff, 0A0b }
        resource 'REC ' 2 "record" locked data {
            int16 -2 1
            uint32 0x01020304
            int8 -1 uint8 200
            ostype 'abcd'
            pstring "ab" cstring "c" chars "d"
            hex { 0a }
            fill 2 255
            align 4
        }
    )");
    ASSERT_TRUE(c.ok) << c.errors;
    EXPECT_EQ(c.resources[0].data, Bytes({0x00, 0x01, 0xFF, 0x0A, 0x0B}));
    EXPECT_EQ(c.resources[1].attributes, 0x10);
    // The items before align add up to 4 + 4 + 2 + 4 + 3 + 2 + 1 + 1 + 2 = 23 bytes, so align 4
    // adds a single zero to reach 24.
    EXPECT_EQ(c.resources[1].data,
              Bytes({0xFF, 0xFE, 0x00, 0x01, 1, 2, 3, 4, 0xFF, 200, 'a', 'b', 'c', 'd', 2, 'a', 'b', 'c', 0, 'd', 0x0A,
                     0xFF, 0xFF, 0}));
}

TEST(Rescomp, ErrorsNameTheLine)
{
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // One character more than a length byte can count. In its case below the string stands on the
    // second line, so the message must say 2.
    const std::string longText(256, 'x');
    const Case cases[] = {
        {"type without a compiler", "resource 'ABCD' 1 { }", "no compiler for type 'ABCD'"},
        {"unknown body kind", "resource 'ABCD' 1 words { }", "unknown body kind"},
        {"id out of range", "resource 'STR ' 40000 { \"a\" }", "out of range"},
        {"string too long", "resource 'STR#' 1 {\n \"" + longText + "\" }", ":2: a string holds at most 255"},
        {"text not closed", "resource 'STR ' 1 { \"abc\n\" }", "not closed"},
        {"unknown escape", "resource 'STR ' 1 { \"\\q\" }", "unknown escape"},
        {"not Mac Roman", "resource 'STR ' 1 { \"\xE2\x86\x92\" }", "U+2192 has no Mac Roman character"},
        {"malformed UTF-8", "resource 'STR ' 1 { \"\xC3\" }", "malformed UTF-8"},
        {"int8 out of range", "resource 'ABCD' 1 data { int8 300 }", "int8 out of range"},
        {"odd hex digits", "resource 'ABCD' 1 hex { 0 }", "pairs of hexadecimal digits"},
        {"missing brace", "resource 'STR#' 1 { \"a\"", "expected a string"},
        {"type of three characters", "resource 'STR' 1 { }", "four characters"},
        {"stray word", "data { }", "expected \"resource\""},
    };
    for (const Case& k : cases) {
        Compiled c = Compile(k.text);
        EXPECT_FALSE(c.ok) << k.what;
        EXPECT_NE(c.errors.find(k.message), std::string::npos) << k.what << ": " << c.errors;
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(c.errors.rfind("test.rsrc.txt:", 0), 0u) << k.what;
    }
}

namespace {
// A type added from outside the core, as later types are.
bool CompileTwice(Reader& r, std::vector<uint8_t>& out)
{
    std::string text;
    // A type compiler has to consume the closing brace itself; returning false makes the
    // compilation fail.
    if (!r.String(text) || !r.Expect('}'))
        return false;
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), text.begin(), text.end());
    return true;
}
// As a namespace-scope object it registers the type during static initialisation, before main
// starts the tests.
const RescompRegistration kTwice("TWCE"_os, nullptr, CompileTwice);
} // namespace

TEST(Rescomp, RegisteredTypeCompilerIsUsed)
{
    Compiled c = Compile("resource 'TWCE' 5 { \"ab\" }");
    ASSERT_TRUE(c.ok) << c.errors;
    // No length byte appears: the output is exactly what the registered function appended.
    EXPECT_EQ(c.resources[0].data, Bytes({'a', 'b', 'a', 'b'}));
}

TEST(Rescomp, WritesAResourceFileAndRefusesDuplicates)
{
    testsupport::TempDir dir;
    const std::string one = (dir / "one.rsrc.txt").string(), two = (dir / "two.rsrc.txt").string();
    const std::string out = (dir / "Out.RSR").string();
    testsupport::WriteFileBytes(one, Bytes({'r', 'e', 's', 'o', 'u', 'r', 'c', 'e', ' ', '\'', 'S', 'T', 'R', ' ', '\'', ' ',
                                            '1', ' ', '{', '"', 'x', '"', '}'}));
    std::ostringstream errors;
    ASSERT_EQ(CompileFiles({one}, out, errors), 0) << errors.str();
    std::vector<uint8_t> image = testsupport::ReadFileBytes(out);
    ResForkMap map;
    ASSERT_EQ(ResForkParse(image.data(), image.size(), map), kResForkOk);
    ASSERT_EQ(map.entries.size(), 1u);
    EXPECT_EQ(map.entries[0].type, "STR "_os);
    // The length byte and the single character x.
    EXPECT_EQ(map.entries[0].dataSize, 2u);

    // The same type and id in a second source: an error, and the output stays.
    testsupport::WriteFileBytes(two, testsupport::ReadFileBytes(one));
    // Emptied before each further run, so that a message from an earlier one cannot satisfy the
    // search.
    errors.str("");
    EXPECT_EQ(CompileFiles({one, two}, out, errors), 1);
    EXPECT_NE(errors.str().find("is already defined at"), std::string::npos) << errors.str();
    // Compared with the bytes read after the first run: a failed compilation must leave an
    // existing output file untouched.
    EXPECT_EQ(testsupport::ReadFileBytes(out), image);
    errors.str("");
    EXPECT_EQ(CompileFiles({(dir / "missing.txt").string()}, out, errors), 1);
    EXPECT_NE(errors.str().find("cannot read"), std::string::npos);
}

TEST(Rescomp, ShippedFrameworkSourceCompiles)
{
    testsupport::TempDir dir;
    std::ostringstream errors;
    const std::string out = (dir / "Framework.RSR").string();
    const std::string sources = SEVENQ_RESCOMP_SOURCES;
    // These sources must give the same bytes as the build's own Framework.RSR, which is compared
    // at the end. A source added to the build but not here would normally break that.
    ASSERT_EQ(CompileFiles({ sources + "/Framework.rsrc.txt", sources + "/Strings.rsrc.txt", sources + "/Dialogs.rsrc.txt",
                      sources + "/Formats.rsrc.txt",
                      sources + "/Storage.rsrc.txt", sources + "/Engine.rsrc.txt", sources + "/Language.rsrc.txt",
                      sources + "/TextEditors.rsrc.txt", sources + "/Spelling.rsrc.txt" },
                  out, errors),
        0)
        << errors.str();
    std::vector<uint8_t> image = testsupport::ReadFileBytes(out);
    ResForkMap map;
    ASSERT_EQ(ResForkParse(image.data(), image.size(), map), kResForkOk);
    const ResForkEntry* list = nullptr;
    for (const ResForkEntry& e : map.entries)
        if (e.type == "STR#"_os && e.id == 9003)
            list = &e;
    ASSERT_NE(list, nullptr);
    // dataOffset counts from the start of the file image, so the entry's bytes can be cut straight
    // out of it.
    std::vector<uint8_t> data(image.begin() + list->dataOffset, image.begin() + list->dataOffset + list->dataSize);
    EXPECT_EQ(data, Bytes({0, 2, 2, 'A', 'M', 2, 'P', 'M'}));
    // The build's own copy is the same file.
    EXPECT_EQ(testsupport::ReadFileBytes(testsupport::ShareDir() / "Framework.RSR"), image);
}

TEST(Rescomp, MenuIsTheLayersLayout)
{
    Compiled c = Compile(R"(
        resource 'MENU' 1400 "File" { "File" "New/N" "(Open..." "-" "Quit/Q" }
    )");
    ASSERT_TRUE(c.ok) << c.errors;
    ASSERT_EQ(c.resources.size(), 1u);
    // id, width, height, definition, filler (all 0), the enable flags (menu, items 1 and
    // 4), the title, the items with their icon, key, mark and style, the end mark.
    EXPECT_EQ(c.resources[0].data,
              Bytes({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x13, 4, 'F', 'i', 'l', 'e', 3, 'N', 'e', 'w', 0, 'N', 0, 0,
                      7, 'O', 'p', 'e', 'n', '.', '.', '.', 0, 0, 0, 0, 1, '-', 0, 0, 0, 0, 4, 'Q', 'u', 'i', 't', 0,
                      'Q', 0, 0, 0 }));
    // A menu needs a title, and its items must be non-empty strings: in this layout an item of
    // length 0 would read as the end mark.
    for (const char* bad : { "resource 'MENU' 1 { }", "resource 'MENU' 1 { \"T\" \"\" }", "resource 'MENU' 1 { \"T\" 5 }" }) {
        Compiled b = Compile(bad);
        EXPECT_FALSE(b.ok) << bad;
    }
}

namespace {

TEST(Rescomp, ItemListsAndItemRecords)
{
    Compiled c = Compile(R"(
        resource 'DITL' 9 {
            disabled button 10 20 30 90 "Go"
            static 40 20 60 200 "odd"
            edit 70 20 90 200
            picture 100 20 101 200 825
        }
        resource 'Item' 1 { font 3 size 18 style 2 ref 77 }
    )");
    ASSERT_TRUE(c.ok) << c.errors;
    ASSERT_EQ(c.resources.size(), 2u);
    // The leading count is one less than the number of items. Each item has four zero bytes, its
    // rectangle, a type byte, a length and its data, padded to an even size. Disabled adds 0x80 to
    // the type, so a button's 4 becomes 0x84; the picture's data is its id, 825 = 0x0339.
    EXPECT_EQ(c.resources[0].data,
              Bytes({ 0, 3,                                                        // four items
                      0, 0, 0, 0, 0, 10, 0, 20, 0, 30, 0, 90, 0x84, 2, 'G', 'o',   // disabled button
                      0, 0, 0, 0, 0, 40, 0, 20, 0, 60, 0, 200, 8, 3, 'o', 'd', 'd', 0, // padded
                      0, 0, 0, 0, 0, 70, 0, 20, 0, 90, 0, 200, 16, 0,
                      0, 0, 0, 0, 0, 100, 0, 20, 0, 101, 0, 200, 64, 2, 0x03, 0x39 }));
    // The record has a fixed size of 22 bytes. Fields that the source leaves out get defaults that
    // are not always zero, as the 0xFF bytes show, and ref comes last.
    EXPECT_EQ(c.resources[1].data, Bytes({ 0, 3, 0, 18, 2, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0, 77 }));
    // In turn: an unknown item kind, a rectangle of three numbers, an icon without its id, an
    // unknown field, a size too big for two bytes, and a missing closing brace.
    for (const char* bad : { "resource 'DITL' 1 { knob 1 2 3 4 }", "resource 'DITL' 1 { button 1 2 3 }",
                             "resource 'DITL' 1 { icon 1 2 3 4 }", "resource 'Item' 1 { colour 3 }",
                             "resource 'Item' 1 { size 99999 }", "resource 'DITL' 1 { button 1 2 3 4 \"x\"" }) {
        Compiled e = Compile(bad);
        EXPECT_FALSE(e.ok) << bad;
        EXPECT_NE(e.errors.find("test.rsrc.txt:"), std::string::npos) << e.errors;
    }
}

} // namespace
