// Texts between the program and the XML library, whose characters are UTF-16
// (XMLCh): the UTF-8 of the settings table and of native paths, and the Mac Roman of
// the language's texts; and the test of what an XML 1.0 document may hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A malformed UTF-8 sequence becomes U+FFFD (check with XmlTextAllowed first where
// that must be refused).
std::u16string XmlFromUtf8(std::string_view text);
std::string XmlToUtf8(std::u16string_view text);
std::string XmlToUtf8(const char16_t* text); // null: ""
// A character Mac Roman lacks becomes '?'.
std::u16string XmlFromMacRoman(const void* bytes, size_t count);
std::string XmlToMacRoman(std::u16string_view text);
// The same into `out`, whose room is kept.
void XmlToMacRomanInto(std::u16string_view text, std::string& out);
// The same at `to`, which has room for text.size() bytes.
void XmlToMacRomanAt(std::u16string_view text, char* to);
inline std::u16string XmlChars(const char16_t* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// True when `text` is UTF-8 made only of characters an XML 1.0 document may hold.
bool XmlTextAllowed(const std::string& text);
// The same for UTF-16: XML 1.0 characters, surrogates only in pairs.
bool XmlCharsAllowed(std::u16string_view text);

// The scheme of a URL ("http", "file"), lowercased; empty for a path. One letter
// before the colon is a drive, not a scheme.
std::u16string XmlUrlScheme(std::u16string_view id);
