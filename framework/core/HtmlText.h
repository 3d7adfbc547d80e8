// The HTML forms of characters and colours, for pages the program writes.
//
// Both functions return the Pascal form (length byte, characters, then a zero byte) of
// one static result of at most 60 characters, valid until the next call of either: copy
// it before calling again.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

class VString;
class VStream;

// The named reference of HTML 4.01 ("&eacute;", and "&quot;", "&amp;", "&lt;", "&gt;"
// although those are printable); else a character 32..127 as itself; a carriage return
// as "<br>"; anything else as a decimal reference ("&#10;").
ConstStringPtr HtmlEntityOf(char16_t c);
// The same for a whole code point, so that a surrogate pair gives one reference
// ("&#128512;") rather than two references to halves no browser shows.
ConstStringPtr HtmlEntityOfCodePoint(char32_t c);

// Writes every character of `text` in its escaped form through the stream's PutBytes;
// a valid surrogate pair is one reference, a lone surrogate is its own. Answers the
// stream's first error (0 on success); nothing more is written after it. Neither uses
// nor changes the result of the two functions around it.
int16_t WriteHtmlText(const VString& text, VStream* stream);

// colour: red in the low byte, green in the next, blue in the third. The first HTML
// colour name with exactly those bytes, in alphabetical order ("aqua", not "cyan"),
// else "#RRGGBB" in uppercase hexadecimal, in double quotes when quote is true.
ConstStringPtr HtmlColorOf(uint32_t colour, bool quote);
