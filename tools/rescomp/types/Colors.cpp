// 'PAT#': a 16-bit count, then 8-byte patterns. The body is the patterns' bytes as
// hexadecimal pairs, 8 to a pattern.
// 'pltt': a 16-bit count and 14 zero bytes, then 16-byte entries: red, green and blue
// (16 bits each), then 10 zero bytes (usage, tolerance, flags, private). The body is
// the colours as triples of numbers from 0 to 65535.
#include "tools/rescomp/Compiler.h"

namespace rescomp {
namespace {

bool CompilePatternList(Reader& r, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> bytes;
    if (!r.HexBytes(bytes))
        return false;
    if (bytes.size() % 8 != 0)
        return r.Error("a pattern list holds 8 bytes per pattern (" + std::to_string(bytes.size()) + " given)");
    if (bytes.size() / 8 > 0x7FFF)
        return r.Error("a pattern list holds at most 32767 patterns");
    AppendBe16(out, uint16_t(bytes.size() / 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool CompilePalette(Reader& r, std::vector<uint8_t>& out)
{
    std::vector<uint16_t> parts;
    while (!r.Take('}')) {
        if (r.AtEnd())
            return r.Error("expected a colour part or \"}\"");
        int64_t v = 0;
        if (!r.IntegerIn(0, 0xFFFF, v, "a colour part"))
            return false;
        parts.push_back(uint16_t(v));
    }
    if (parts.size() % 3 != 0)
        return r.Error("a palette holds red, green and blue for each colour (" + std::to_string(parts.size())
            + " parts given)");
    if (parts.size() / 3 > 0x7FFF)
        return r.Error("a palette holds at most 32767 colours");
    AppendBe16(out, uint16_t(parts.size() / 3));
    out.insert(out.end(), 14, 0);
    for (size_t i = 0; i < parts.size(); i += 3) {
        AppendBe16(out, parts[i]);
        AppendBe16(out, parts[i + 1]);
        AppendBe16(out, parts[i + 2]);
        out.insert(out.end(), 10, 0);
    }
    return true;
}

const RescompRegistration kPatternList("PAT#"_os, nullptr, CompilePatternList);
const RescompRegistration kPalette("pltt"_os, nullptr, CompilePalette);

} // namespace
} // namespace rescomp
