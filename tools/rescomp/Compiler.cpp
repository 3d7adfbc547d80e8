// Reading resource sources and writing the resource file.
#include "tools/rescomp/Compiler.h"

#include "tools/rescomp/MacRoman.h"
#include "toolbox/ResourceFork.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace rescomp {

namespace {

// Turns resource source text into one resource file in memory and writes it out only when every
// source compiled. A Reader walks the text with one position and a line counter and collects error
// messages. Each resource statement gives a type, an id, an optional name and attributes, then a
// braced body that a registered body compiler turns into bytes. Body compilers are looked up in a
// shared registry by type or by keyword, so their registrations must have run before compiling
// starts. The resources of all sources gather in one list, which is checked for duplicates before
// the file image is built.
struct Registry {
    std::map<ResType, BodyCompiler> byType;
    std::map<std::string, BodyCompiler, std::less<>> byKeyword;
};

Registry& Compilers()
{
    // Built on first use, so registration objects in other source files can add to it during
    // static initialization, whatever order those files are initialized in.
    static Registry registry;
    return registry;
}

bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes the type's high byte first and shows bytes outside printable ASCII as '?', so 0x41420143
// comes out as 'AB?C' in a message.
std::string TypeText(ResType t)
{
    std::string s = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char(uint8_t(t >> shift));
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s + "'";
}

struct Attribute {
    const char* word;
    uint8_t bit;
};
// Bits as the resource file stores them.
constexpr Attribute kAttributes[] = {
    {"preload", 0x04}, {"protected", 0x08}, {"locked", 0x10}, {"purgeable", 0x20}};

// Reads one statement after the word "resource" and appends it to `out` only once it is complete;
// a failure at any step adds nothing.
bool ReadResource(Reader& r, std::vector<Resource>& out, const std::string& fileName)
{
    Resource res;
    // Taken before anything more is read, so it names the line of the word "resource"; the
    // duplicate check in CompileFiles reports it.
    res.where = fileName + ":" + std::to_string(r.Line());
    int64_t id = 0;
    if (!r.OSTypeLiteral(res.type) || !r.IntegerIn(-32768, 32767, id, "resource id"))
        return false;
    res.id = int16_t(id);
    if (r.Peek() == '"') {
        if (!r.String(res.name))
            return false;
        if (res.name.size() > 255)
            return r.Error("a resource name holds at most 255 characters");
        // An empty name "" counts as no name at all.
        res.hasName = !res.name.empty();
    }
    // The type's own compiler is the default and may be null here; a body keyword further on
    // replaces it.
    BodyCompiler compiler = CompilerForType(res.type);
    for (;;) {
        if (r.Peek() == '{')
            break;
        std::string word = r.Word();
        if (word.empty())
            return r.Error("expected an attribute, a body kind or \"{\"");
        bool known = false;
        for (const Attribute& a : kAttributes)
            if (word == a.word) {
                // The bits are or-ed, so order and repeats do not matter: "preload locked" gives
                // 0x04 | 0x10 = 0x14.
                res.attributes |= a.bit;
                known = true;
            }
        if (known)
            continue;
        compiler = CompilerForKeyword(word);
        if (compiler == nullptr)
            return r.Error("unknown body kind \"" + word + "\"");
        // A body keyword must be the last word before the brace, so attributes have to come ahead
        // of it.
        if (r.Peek() != '{')
            return r.Error("expected \"{\" after \"" + word + "\"");
    }
    if (compiler == nullptr)
        return r.Error("no compiler for type " + TypeText(res.type) + "; name a body kind (hex, data)");
    r.Expect('{');
    // The compiler starts just past the "{" and must consume the closing "}" itself, as HexBytes
    // does; nothing here reads it, and the next statement is expected right after.
    if (!compiler(r, res.data))
        return false;
    if (res.data.size() > 0xFFFFFF)
        return r.Error("a resource holds at most 16 MB");
    out.push_back(std::move(res));
    return true;
}

} // namespace

Reader::Reader(std::string_view text, std::string fileName) : m_text(text), m_file(std::move(fileName)) {}

// Does no bounds check, so callers test m_at first. A newline has to be consumed through here to
// be counted; code that advances m_at directly only steps over characters known not to be
// newlines.
char Reader::Next()
{
    char c = m_text[m_at++];
    if (c == '\n')
        ++m_line;
    return c;
}

// Commas count as white space, so lists may be written with or without them. A comment is skipped
// up to its newline, which the next round takes through Next to keep the line count right.
void Reader::SkipSpace()
{
    while (m_at < m_text.size()) {
        char c = m_text[m_at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            Next();
        } else if (c == '#' || (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '/')) {
            while (m_at < m_text.size() && m_text[m_at] != '\n')
                ++m_at;
        } else {
            break;
        }
    }
}

bool Reader::AtEnd()
{
    SkipSpace();
    return m_at >= m_text.size();
}

// Skips space first and answers 0 at the end of the text, which is why Take refuses to match 0.
char Reader::Peek()
{
    SkipSpace();
    return m_at < m_text.size() ? m_text[m_at] : 0;
}

bool Reader::Take(char c)
{
    if (Peek() != c || c == 0)
        return false;
    Next();
    return true;
}

bool Reader::Expect(char c)
{
    if (Take(c))
        return true;
    return Error(std::string("expected \"") + c + "\"");
}

std::string Reader::Word()
{
    std::string w;
    if (!IsWordStart(Peek()))
        return w;
    while (m_at < m_text.size() && IsWordChar(m_text[m_at]))
        w += Next();
    return w;
}

// Reads an optional minus sign directly followed by decimal or 0x digits: "-0x10" gives -16.
bool Reader::Integer(int64_t& value)
{
    SkipSpace();
    bool negative = false;
    if (m_at < m_text.size() && m_text[m_at] == '-') {
        negative = true;
        Next();
    }
    int base = 10;
    if (m_at + 1 < m_text.size() && m_text[m_at] == '0' && (m_text[m_at + 1] == 'x' || m_text[m_at + 1] == 'X')) {
        base = 16;
        m_at += 2;
    }
    uint64_t v = 0;
    int digits = 0;
    while (m_at < m_text.size()) {
        int d = HexDigit(m_text[m_at]);
        if (d < 0 || d >= base)
            break;
        // Checked before each multiplication, so v stays below about 2^45 and neither the
        // arithmetic nor the cast to int64_t can overflow.
        if (v > (uint64_t(1) << 40))
            return Error("number too large");
        v = v * uint64_t(base) + uint64_t(d);
        ++digits;
        ++m_at;
    }
    // Refuses a bare "0x" or "-", and a number that runs into a word: "12ab" stops at the 'a' and
    // fails instead of reading as 12.
    if (digits == 0 || (m_at < m_text.size() && IsWordChar(m_text[m_at])))
        return Error("expected a number");
    value = negative ? -int64_t(v) : int64_t(v);
    return true;
}

bool Reader::IntegerIn(int64_t low, int64_t high, int64_t& value, const char* what)
{
    if (!Integer(value))
        return false;
    if (value < low || value > high)
        return Error(std::string(what) + " out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
    return true;
}

// Appends to `out` without clearing it, which lets String join several pieces. It does not skip
// leading space; callers do that first.
bool Reader::Quoted(char quote, std::string& out)
{
    if (m_at >= m_text.size() || m_text[m_at] != quote)
        return Error(std::string("expected ") + quote);
    Next();
    // Plain runs are UTF-8 and converted; \x escapes are Mac Roman bytes already.
    std::string run;
    // Converts the pending run and empties it. It must run before a \x byte is appended, or that
    // byte would land ahead of the text preceding it.
    auto flush = [&]() {
        std::string error;
        if (!AppendMacRoman(run, out, error))
            return Error(error);
        run.clear();
        return true;
    };
    for (;;) {
        // The newline is left unread, so the error names the line where the text was opened.
        if (m_at >= m_text.size() || m_text[m_at] == '\n')
            return Error("text not closed on its line");
        char c = Next();
        if (c == quote)
            return flush();
        if (c != '\\') {
            run += c;
            continue;
        }
        if (m_at >= m_text.size())
            return Error("text not closed");
        char e = Next();
        switch (e) {
        case 'n': run += '\n'; break;
        case 'r': run += '\r'; break;
        case 't': run += '\t'; break;
        case '0': run += '\0'; break;
        case '\\': case '"': case '\'': run += e; break;
        case 'x': {
            int hi = m_at < m_text.size() ? HexDigit(m_text[m_at]) : -1;
            int lo = m_at + 1 < m_text.size() ? HexDigit(m_text[m_at + 1]) : -1;
            if (hi < 0 || lo < 0)
                return Error("\\x takes two hexadecimal digits");
            m_at += 2;
            if (!flush())
                return false;
            out.push_back(char(hi * 16 + lo));
            break;
        }
        default:
            return Error(std::string("unknown escape \\") + e);
        }
    }
}

bool Reader::String(std::string& macRoman)
{
    macRoman.clear();
    SkipSpace();
    if (!Quoted('"', macRoman))
        return false;
    // Pieces joined by "+" form one string, also across lines: "ab" + "cd" gives abcd.
    while (Take('+')) {
        SkipSpace();
        if (!Quoted('"', macRoman))
            return false;
    }
    return true;
}

bool Reader::OSTypeLiteral(ResType& type)
{
    SkipSpace();
    std::string s;
    if (!Quoted('\'', s))
        return false;
    // Counted after conversion and escapes, so '\x01ABC' is a valid type of four bytes.
    if (s.size() != 4)
        return Error("a type has four characters");
    type = MakeOSType(s[0], s[1], s[2], s[3]);
    return true;
}

// Space, commas and comments may separate pairs but not the two digits of one: "0A 1F }" gives 10
// and 31. The closing brace is consumed.
bool Reader::HexBytes(std::vector<uint8_t>& out)
{
    for (;;) {
        char c = Peek();
        if (c == '}') {
            Next();
            return true;
        }
        int hi = HexDigit(c);
        int lo = m_at + 1 < m_text.size() ? HexDigit(m_text[m_at + 1]) : -1;
        if (hi < 0 || lo < 0)
            return Error("expected pairs of hexadecimal digits up to \"}\"");
        m_at += 2;
        out.push_back(uint8_t(hi * 16 + lo));
    }
}

// Always returns false, so a caller can record the message and fail in one return statement.
bool Reader::Error(const std::string& message)
{
    m_errors.push_back(m_file + ":" + std::to_string(m_line) + ": " + message);
    return false;
}

// A registration with a keyword is found by that keyword alone and its type is ignored; a null
// keyword registers by type. A later registration for the same key replaces the earlier one.
RescompRegistration::RescompRegistration(ResType type, const char* keyword, BodyCompiler compiler)
{
    if (keyword)
        Compilers().byKeyword[keyword] = compiler;
    else
        Compilers().byType[type] = compiler;
}

BodyCompiler CompilerForType(ResType type)
{
    auto it = Compilers().byType.find(type);
    return it == Compilers().byType.end() ? nullptr : it->second;
}

BodyCompiler CompilerForKeyword(std::string_view keyword)
{
    auto it = Compilers().byKeyword.find(keyword);
    return it == Compilers().byKeyword.end() ? nullptr : it->second;
}

void AppendBe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void AppendBe32(std::vector<uint8_t>& out, uint32_t v)
{
    AppendBe16(out, uint16_t(v >> 16));
    AppendBe16(out, uint16_t(v));
}

// Stops at the first error, since there is no point to resume from. Success is judged by the
// errors recorded, so a body compiler must call Error as well as return false. Resources read
// before the error stay in `out`.
bool CompileSource(std::string_view text, const std::string& fileName, std::vector<Resource>& out,
                   std::ostream& errors)
{
    Reader r(text, fileName);
    while (!r.AtEnd()) {
        std::string word = r.Word();
        if (word != "resource") {
            r.Error("expected \"resource\"");
            break;
        }
        if (!ReadResource(r, out, fileName))
            break;
    }
    if (r.Failed() == false)
        return true;
    for (const std::string& e : r.Errors())
        errors << e << "\n";
    return false;
}

int CompileFiles(const std::vector<std::string>& sources, const std::string& output, std::ostream& errors)
{
    std::vector<Resource> resources;
    bool ok = true;
    for (const std::string& path : sources) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            errors << path << ": cannot read the file\n";
            ok = false;
            continue;
        }
        std::stringstream text;
        text << in.rdbuf();
        // CompileSource stands left of the && so that it runs even after an earlier source failed,
        // and one run reports errors from every source.
        ok = CompileSource(text.str(), path, resources, errors) && ok;
    }
    std::map<std::pair<ResType, int16_t>, const Resource*> seen;
    for (const Resource& res : resources) {
        // The key is type and id together, across all sources. The first definition stays in the
        // map, so each later duplicate points back to it. The stored pointers hold because
        // `resources` no longer changes.
        auto [it, fresh] = seen.emplace(std::make_pair(res.type, res.id), &res);
        if (!fresh) {
            errors << res.where << ": " << TypeText(res.type) << " " << res.id << " is already defined at "
                   << it->second->where << "\n";
            ok = false;
        }
    }
    if (!ok)
        return 1;

    std::vector<ResForkItem> items;
    // The items point at the bytes owned by `resources`, which must stay alive and unchanged until
    // the image is built.
    for (const Resource& res : resources)
        items.push_back({res.type, res.id, res.attributes, res.hasName, res.name, res.data.data(),
                         uint32_t(res.data.size())});
    std::vector<uint8_t> image;
    if (ResForkBuild(items, 0, nullptr, image) != kResForkOk) {
        errors << output << ": the resources do not fit in one resource file\n";
        return 1;
    }
    if (int err = ResForkWriteFile(output, image); err != 0) {
        errors << output << ": cannot write the file: " << std::strerror(err) << "\n";
        return 1;
    }
    return 0;
}

} // namespace rescomp
