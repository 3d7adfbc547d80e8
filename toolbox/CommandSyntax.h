// The command-syntax resources built from the text "List syntax": 'SYNT' (one
// parameter graph per command, which the interpreter walks to read a command's
// parameters) and 'GRAM' (the same graphs in a compact form with each command's
// result kind). Plain bytes in and out, free of every layer above the toolbox: the
// resource tool compiles the program's own 'SYNT' 0 with it at build time and the
// developer tool of the language builds both resources with it at run time.
//
// "List syntax": lines of Mac Roman text ending in CR or LF (CR LF is one end); line
// k describes command k; on each line everything from "//" on is a comment. The
// 'SYNT' syntax is the text after the first ":" up to the next ":" (none without a
// ":"); the 'GRAM' syntax is the text after the last ":" (none without a ":"), and the
// line's first characters give the result: a character followed by "<" its 'GRAM'
// type ("L" gives 4), "a" with one or two digits and "<" kind 13 with that number,
// else kind 2 and number 0.
//
// Syntax characters: a parameter character (the table at the top of CommandSyntax.cpp) adds a parameter
// node; "'" right after a parameter marks it as taking an array; 0xA1 right after a
// parameter clears its plain flag; ";" separates parameters in sequence; "|" makes the
// next parameter (or group) an alternative to the preceding one; "(" opens a group,
// "{" an optional, repeatable group, ")" and "}" close them; spaces and control
// characters are skipped. "S" and "u", and any other character, take the group's
// default type: that of the parameter written just before the group opened, 0 at the
// top of the line (0 in 'GRAM' for the other characters).
//
// 'SYNT', big-endian:
//   0   4  count n of lines
//   4   4n offsets from the start of the resource of each line's graph
//   ... graphs: a 16-bit node count m, a 16-bit 0 (the interpreter counts the
//       command's calls there), then m nodes of 12 bytes, numbered from 1:
//        0  1  parameter type          1  1  0
//        2  2  alternative node, -1 none
//        4  1  1 when the parameter takes an array
//        5  1  group mark: 1 first node of a group, 2 first node after a group
//              closed, 3 a group that closes right after its first node
//        6  1  plain flag (1 unless 0xA1 followed)     7  1  0
//        8  2  next node, -1 at the end
//       10  2  first node of a repeatable group: the node after the group (-1 when
//              none follows); 0xAAAA on every other node
// 'GRAM', big-endian: a 16-bit 0 and a 16-bit count of lines, then per line a 16-bit
// node count m, the 16-bit result kind, the 16-bit result number and m nodes of 8
// bytes: type (2), next node (1, 255 at the end), alternative (1, 255 none), the node
// after a repeatable group (2, 0xAAAA unset), flags (1: bit 7 array, bit 6 plain,
// bit 5 no mandatory parameter can be reached from here, bit 4 last node of a
// repeatable group, bits 0-1 the group mark), 0.
//
// The text is outside input: a line with more nodes than its form can number (32,767
// in 'SYNT', 254 in 'GRAM'), groups nested deeper than kSyntaxMaxNesting, a closing
// mark without its group, or more lines than a count holds is refused with an error
// naming the line, and nothing is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint16_t kSyntaxUnsetExit = 0xAAAA;
inline constexpr int kSyntaxMaxNesting = 32;
inline constexpr int32_t kSyntaxMaxNodes = 32767;
inline constexpr int32_t kGrammarMaxNodes = 254;
inline constexpr size_t kGrammarMaxLines = 65535;

// The lines of a "List syntax" text, comments removed.
std::vector<std::string> SplitSyntaxLines(const uint8_t* text, size_t size);
std::string SyntaxOfLine(const std::string& line);   // the 'SYNT' part
std::string GrammarOfLine(const std::string& line);  // the 'GRAM' part

// The resource bytes of the lines; false with `error` ("line 12: ...") and `out`
// untouched when the text is refused.
bool BuildSyntaxResource(const std::vector<std::string>& lines, std::vector<uint8_t>& out, std::string& error);
bool BuildGrammarResource(const std::vector<std::string>& lines, std::vector<uint8_t>& out, std::string& error);
