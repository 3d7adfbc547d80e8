// 'STR#': a 16-bit count, then that many length-prefixed strings.
// '7QK#': the same layout (named constants).
// 'STR ': one length-prefixed string.
#include "tools/rescomp/Compiler.h"

namespace rescomp {
namespace {

bool AppendPString(Reader& r, std::vector<uint8_t>& out)
{
    std::string text;
    if (!r.String(text))
        return false;
    if (text.size() > 255)
        return r.Error("a string holds at most 255 characters (this one has " + std::to_string(text.size()) + ")");
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return true;
}

bool CompileStringList(Reader& r, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> items;
    uint32_t count = 0;
    while (!r.Take('}')) {
        if (r.Peek() != '"')
            return r.Error("expected a string or \"}\"");
        if (!AppendPString(r, items))
            return false;
        if (++count > 0x7FFF)
            return r.Error("a string list holds at most 32767 strings");
    }
    AppendBe16(out, uint16_t(count));
    out.insert(out.end(), items.begin(), items.end());
    return true;
}

bool CompileString(Reader& r, std::vector<uint8_t>& out)
{
    return AppendPString(r, out) && r.Expect('}');
}

const RescompRegistration kStringList("STR#"_os, nullptr, CompileStringList);
const RescompRegistration kString("STR "_os, nullptr, CompileString);
// Named constants: the same list, one "name:value:type" item per constant.
const RescompRegistration kConstantList("7QK#"_os, nullptr, CompileStringList);

} // namespace
} // namespace rescomp
