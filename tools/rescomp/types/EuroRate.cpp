// 'euro': the rate of a former national currency against the euro (units per euro),
// the resource named by the currency's three-letter code. The body is the rate as a
// quoted decimal number; the bytes are the IEEE double, big-endian.
#include "tools/rescomp/Compiler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rescomp {
namespace {

bool CompileEuroRate(Reader& r, std::vector<uint8_t>& out)
{
    std::string text;
    if (!r.String(text))
        return false;
    char* end = nullptr;
    const double rate = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(rate) || rate <= 0)
        return r.Error("a rate is a positive decimal number (\"" + text + "\" given)");
    if (!r.Expect('}'))
        return false;
    uint64_t bits = 0;
    std::memcpy(&bits, &rate, 8);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(bits >> shift));
    return true;
}

const RescompRegistration kEuroRate("euro"_os, nullptr, CompileEuroRate);

} // namespace
} // namespace rescomp
