// UTF-8 source text to the Mac Roman bytes stored in resources.
#pragma once

#include <string>
#include <string_view>

namespace rescomp {

// The Mac Roman byte of a code point; -1 when it has none.
int MacRomanFromCodePoint(char32_t c);

// Converts UTF-8 text to Mac Roman and appends it to `out`. False, with the reason in
// `error`, for malformed UTF-8 or a character Mac Roman cannot hold.
bool AppendMacRoman(std::string_view utf8, std::string& out, std::string& error);

} // namespace rescomp
