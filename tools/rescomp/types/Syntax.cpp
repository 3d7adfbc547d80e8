// The body kind "syntax": the command-syntax resource 'SYNT' built from a "List
// syntax" text (toolbox/CommandSyntax.h). The body names the text, a file beside the
// source, written in UTF-8 like every source and read as Mac Roman:
//
//     resource 'SYNT' 0 "Command syntax" syntax { file "List syntax" }
#include "tools/rescomp/Compiler.h"
#include "tools/rescomp/MacRoman.h"

#include "toolbox/CommandSyntax.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace rescomp {
namespace {

bool CompileSyntax(Reader& r, std::vector<uint8_t>& out)
{
    if (r.Word() != "file")
        return r.Error("expected file \"name\"");
    std::string name;
    if (!r.String(name) || !r.Expect('}'))
        return false;
    const std::filesystem::path path = std::filesystem::path(r.FileName()).parent_path() / name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return r.Error("cannot read " + path.string());
    const std::string utf8((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string mac, why;
    if (!AppendMacRoman(utf8, mac, why))
        return r.Error(path.string() + ": " + why);
    const std::vector<std::string> lines =
        SplitSyntaxLines(reinterpret_cast<const uint8_t*>(mac.data()), mac.size());
    std::vector<uint8_t> bytes;
    if (!BuildSyntaxResource(lines, bytes, why))
        return r.Error(path.string() + ", " + why);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

const RescompRegistration kSyntax(0, "syntax", CompileSyntax);

} // namespace
} // namespace rescomp
