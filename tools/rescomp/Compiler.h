// The resource compiler's core: reading resource sources (the format is described in
// README.md beside this file) and writing them into one resource file.
//
// A resource's body is compiled by a body compiler. Compilers register themselves
// (a static RescompRegistration in their own source file under types/): either as
// the default for a resource type, or under a keyword that a source can name before
// the body ("hex", "data"). Adding a type adds a file; the core stays as it is.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace rescomp {

// Reads a source text. Body compilers use it to read what is between the braces.
class Reader {
public:
    Reader(std::string_view text, std::string fileName);

    // Skips spaces, line ends and comments ("#" or "//" to the end of the line).
    void SkipSpace();
    bool AtEnd();
    // The next character after SkipSpace, without taking it; 0 at the end.
    char Peek();
    // Takes `c` when it comes next.
    bool Take(char c);
    bool Expect(char c);

    // A word of letters, digits and "_" (starting with a letter or "_"); empty when
    // none comes next.
    std::string Word();
    // A decimal or 0x-hexadecimal integer with an optional "-"; false with an error.
    bool Integer(int64_t& value);
    bool IntegerIn(int64_t low, int64_t high, int64_t& value, const char* what);
    // A quoted string, possibly "a" + "b", converted to Mac Roman. Escapes: \\ \" \'
    // \n \r \t \0 and \xHH (a raw byte, not converted).
    bool String(std::string& macRoman);
    // A four-character code in single quotes, with the same escapes.
    bool OSTypeLiteral(ResType& type);
    // Hexadecimal byte pairs (spaces allowed between pairs) up to the closing brace,
    // which is taken.
    bool HexBytes(std::vector<uint8_t>& out);

    // Reports an error at the current line; always false, so that callers can
    // `return r.Error(...)`.
    bool Error(const std::string& message);
    bool Failed() const { return !m_errors.empty(); }
    const std::vector<std::string>& Errors() const { return m_errors; }
    int Line() const { return m_line; }
    // The source's file name as given (a body may name files beside it).
    const std::string& FileName() const { return m_file; }

private:
    bool Quoted(char quote, std::string& out);
    char Next();

    std::string_view m_text;
    std::string m_file;
    size_t m_at = 0;
    int m_line = 1;
    std::vector<std::string> m_errors;
};

// Reads the body after its opening brace, up to and including the closing brace, and
// appends the resource's bytes (big-endian) to `out`. False after reporting an error.
using BodyCompiler = bool (*)(Reader& reader, std::vector<uint8_t>& out);

struct RescompRegistration {
    // `type` 0 for a keyword compiler; `keyword` null for a type's default.
    RescompRegistration(ResType type, const char* keyword, BodyCompiler compiler);
};

BodyCompiler CompilerForType(ResType type);
BodyCompiler CompilerForKeyword(std::string_view keyword);

struct Resource {
    ResType type = 0;
    int16_t id = 0;
    uint8_t attributes = 0;
    bool hasName = false;
    std::string name; // Mac Roman
    std::vector<uint8_t> data;
    std::string where; // file:line of its definition
};

// Compiles one source text; appends its resources. False when it had errors (given
// to `errors`, one per line).
bool CompileSource(std::string_view text, const std::string& fileName, std::vector<Resource>& out,
                   std::ostream& errors);

// Compiles every source file and writes the resource file `output`; a type and id
// defined twice is an error. 0 on success, else 1 (and `output` is left as it was).
int CompileFiles(const std::vector<std::string>& sources, const std::string& output, std::ostream& errors);

// Big-endian appenders for body compilers.
void AppendBe16(std::vector<uint8_t>& out, uint16_t v);
void AppendBe32(std::vector<uint8_t>& out, uint32_t v);

} // namespace rescomp
