// The command-syntax resources built from "List syntax" lines: the 'SYNT' graphs and
// the 'GRAM' nodes byte by byte, the marks of groups, alternatives, arrays and the plain
// flag, the result kinds, and the texts that are refused.
#include "toolbox/CommandSyntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Synt(const std::vector<std::string>& lines)
{
    Bytes out;
    std::string error;
    EXPECT_TRUE(BuildSyntaxResource(lines, out, error)) << error;
    return out;
}

Bytes Gram(const std::vector<std::string>& lines)
{
    Bytes out;
    std::string error;
    EXPECT_TRUE(BuildGrammarResource(lines, out, error)) << error;
    return out;
}

// The 12-byte node n (from 1) of the graph of line k (from 1).
Bytes SyntNode(const Bytes& r, int line, int n)
{
    const size_t offset = size_t(r[size_t(4 * line)]) << 24 | size_t(r[size_t(4 * line + 1)]) << 16 |
                          size_t(r[size_t(4 * line + 2)]) << 8 | r[size_t(4 * line + 3)];
    const size_t at = offset + 4 + size_t(n - 1) * 12;
    return Bytes(r.begin() + std::ptrdiff_t(at), r.begin() + std::ptrdiff_t(at + 12));
}

TEST(CommandSyntax, TheGraphOfALineIsWrittenBigEndianWithItsMarks)
{
    // Line 1 has no syntax, line 2: a real, then an optional repeatable group of a text
    // or, in its place, a time array.
    const Bytes r = Synt({"EMPTY", "NAME: R;{A|T'}"});
    ASSERT_GE(r.size(), 12u);
    EXPECT_EQ((Bytes{0, 0, 0, 2}), Bytes(r.begin(), r.begin() + 4));
    // Line 1's graph: no node, the call counter word 0.
    EXPECT_EQ((Bytes{0, 0, 0, 12}), Bytes(r.begin() + 4, r.begin() + 8));
    EXPECT_EQ((Bytes{0, 0, 0, 0}), Bytes(r.begin() + 12, r.begin() + 16));
    EXPECT_EQ((Bytes{0, 0, 0, 16}), Bytes(r.begin() + 8, r.begin() + 12));
    EXPECT_EQ((Bytes{0, 3, 0, 0}), Bytes(r.begin() + 16, r.begin() + 20));
    //                 type  0  alternative  array group plain 0  next      after the group
    EXPECT_EQ((Bytes{2, 0, 0xFF, 0xFF, 0, 0, 1, 0, 0, 2, 0xAA, 0xAA}), SyntNode(r, 2, 1));
    EXPECT_EQ((Bytes{4, 0, 0, 3, 0, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}), SyntNode(r, 2, 2));
    EXPECT_EQ((Bytes{7, 0, 0xFF, 0xFF, 1, 0, 1, 0, 0xFF, 0xFF, 0xAA, 0xAA}), SyntNode(r, 2, 3));
    EXPECT_EQ(r.size(), 16u + 4 + 3 * 12);
}

TEST(CommandSyntax, GroupsAndFlagsMarkTheirNodes)
{
    struct Case {
        const char* syntax;
        int node;
        uint8_t type, group, plain, array;
        int16_t next, exit;
    };
    const Case cases[] = {
        {"L(S)", 2, 1, 3, 1, 0, -1, int16_t(0xAAAA)},      // S takes the type before the group
        {"A;(S)", 2, 4, 3, 1, 0, -1, int16_t(0xAAAA)},
        {"(L);R", 1, 1, 3, 1, 0, 2, int16_t(0xAAAA)},      // a group of one node
        {"(L);R", 2, 2, 2, 1, 0, -1, int16_t(0xAAAA)},     // the first node after a group
        {"{L;R};A", 1, 1, 1, 1, 0, 2, 3},                  // the node after a repeatable group
        {"L\xA1", 1, 1, 0, 0, 0, -1, int16_t(0xAAAA)},     // not plain
        {"V'", 1, 11, 0, 1, 1, -1, int16_t(0xAAAA)},       // an array
        {"q", 1, 0, 0, 1, 0, -1, int16_t(0xAAAA)},         // any other character: the default
        {" L ; \t R ", 2, 2, 0, 1, 0, -1, int16_t(0xAAAA)}, // blanks skipped
    };
    for (const Case& c : cases) {
        const Bytes node = SyntNode(Synt({std::string("X:") + c.syntax}), 1, c.node);
        SCOPED_TRACE(c.syntax);
        EXPECT_EQ(c.type, node[0]);
        EXPECT_EQ(c.array, node[4]);
        EXPECT_EQ(c.group, node[5]);
        EXPECT_EQ(c.plain, node[6]);
        EXPECT_EQ(uint16_t(c.next), uint16_t(node[8] << 8 | node[9]));
        EXPECT_EQ(uint16_t(c.exit), uint16_t(node[10] << 8 | node[11]));
    }
}

TEST(CommandSyntax, TheGrammarKeepsResultKindsAndComputesWhatMayStayEmpty)
{
    const Bytes r = Gram({"L<Count: R;{A|T'}", "a12<Arr: A", "plain", "R<X: L"});
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ((Bytes{0, 0, 0, 4}), Bytes(r.begin(), r.begin() + 4));
    // Line 1: three nodes, result kind 4 ("L" followed by "<"), number 0.
    EXPECT_EQ((Bytes{0, 3, 0, 4, 0, 0}), Bytes(r.begin() + 4, r.begin() + 10));
    //          type   next alternative after-group flags 0
    EXPECT_EQ((Bytes{0, 3, 2, 255, 0xAA, 0xAA, 0x40, 0}), Bytes(r.begin() + 10, r.begin() + 18));
    // The text in the optional group: nothing mandatory follows, so the rest may be empty.
    EXPECT_EQ((Bytes{0, 11, 255, 3, 0xFF, 0xFF, 0x61, 0}), Bytes(r.begin() + 18, r.begin() + 26));
    // Its alternative ends the repeatable group: array, plain, may be empty, group end.
    EXPECT_EQ((Bytes{0, 8, 255, 255, 0xAA, 0xAA, 0xF0, 0}), Bytes(r.begin() + 26, r.begin() + 34));
    // Line 2: kind 13 with the number after "a"; line 3 no syntax, kind 2; line 4 the
    // result character's own type.
    EXPECT_EQ((Bytes{0, 1, 0, 13, 0, 12}), Bytes(r.begin() + 34, r.begin() + 40));
    EXPECT_EQ((Bytes{0, 0, 0, 2, 0, 0}), Bytes(r.begin() + 48, r.begin() + 54));
    EXPECT_EQ((Bytes{0, 1, 0, 3, 0, 0}), Bytes(r.begin() + 54, r.begin() + 60));
    EXPECT_EQ(r.size(), 68u);
}

TEST(CommandSyntax, AMalformedTextIsRefusedAndNothingIsBuilt)
{
    const std::string deep = "X:" + std::string(kSyntaxMaxNesting + 1, '(') + "L" + std::string(kSyntaxMaxNesting + 1, ')');
    const std::string many = "X:" + std::string(kGrammarMaxNodes + 1, 'L');
    struct Case {
        std::string line;
        bool synt, gram;
    };
    const Case cases[] = {
        {"X: (L", false, false},
        {"X: L)", false, false},
        {"X: {L)", false, false},
        {deep, false, false},
        {many, true, false}, // 'GRAM' numbers its nodes in a byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 20));
        Bytes out {1, 2, 3};
        std::string error;
        EXPECT_EQ(c.synt, BuildSyntaxResource({"ok: L", c.line}, out, error));
        if (!c.synt) {
            EXPECT_EQ((Bytes{1, 2, 3}), out) << "the output is left as it was";
            EXPECT_EQ(0u, error.rfind("line 2: ", 0)) << error;
        }
        out = {1, 2, 3};
        EXPECT_EQ(c.gram, BuildGrammarResource({"ok: L", c.line}, out, error));
        if (!c.gram) {
            EXPECT_EQ((Bytes{1, 2, 3}), out);
        }
    }
}

TEST(CommandSyntax, LinesEndInCrOrLfAndLoseTheirComments)
{
    const std::string text = "one: L\rtwo: R\r\nthree // a comment: T\n\nfour: A";
    const std::vector<std::string> lines =
        SplitSyntaxLines(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ((std::vector<std::string>{"one: L", "two: R", "three ", "", "four: A"}), lines);
    EXPECT_EQ(" R", SyntaxOfLine("x: R: A"));
    EXPECT_EQ(" A", GrammarOfLine("x: R: A"));
    EXPECT_EQ("", SyntaxOfLine("no colon"));
    EXPECT_EQ("", GrammarOfLine("no colon"));
}

} // namespace
