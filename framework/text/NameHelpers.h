// Small helpers over Pascal strings, four-character codes and file names that know
// about double-byte text: while the double-byte flag is set
// (gIndexedStringServices.DoubleByteScript), a position inside a two-byte character is
// never cut or matched.
//
// Byte kinds (TextByteKindOf): 0 a single-byte character, -1 the first byte of a
// two-byte character, a positive value its second byte.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The script whose byte kinds count while the double-byte flag is set; start-up sets
// the system's script (the layer's system script by default).
void SetDoubleByteScript(int16_t script);
// The kind of the byte at `offset` of the text; always 0 without the double-byte flag.
int16_t TextByteKindOf(const void* text, int32_t offset);
// The kind of the byte at `byte` given the kind of the byte before it, for walking a
// text once from its start (0 before the first byte).
int16_t NextTextByteKind(int16_t previousKind, const void* byte);

// The value's bytes from the most significant one, leading zero bytes dropped (0 gives
// the empty string). `out` holds at least 5 bytes.
void OSTypeToPString(StringPtr out, uint32_t value);
// The text (at most 20 characters used; empty gives 0) packed from its first byte, the
// first byte most significant, at most four bytes; a two-byte character is never cut.
uint32_t PStringToOSType(ConstStringPtr text);
// The same packing over text[start] ... text[end - 1] (start -1 means 0); *taken gets
// the number of bytes packed. Nothing packed from a given start answers 1.
uint32_t TextToOSType(const uint8_t* text, int32_t start, int32_t end, int32_t* taken);

// When the length is at least `maximum`, it becomes maximum - 1, or maximum - 2 when
// the last kept byte would be the first byte of a two-byte character.
void ClipPString(StringPtr s, int16_t maximum);
// 1-based position of the first occurrence of the pattern (plain bytes); 0 when the
// pattern is empty or absent. With double-byte text a match must start on a character
// of the same byte kind as the pattern's first byte.
int16_t PosPString(ConstStringPtr pattern, ConstStringPtr text);
// The text with its first "^" replaced by the replacement (cut at 255 characters);
// a text without "^" is copied unchanged. `out` is 256 bytes.
void ReplacePlaceholder(StringPtr out, ConstStringPtr text, ConstStringPtr replacement);
// Blanks off both ends; then, when more than one character is left, every control
// byte except the last character becomes "_" (single-byte characters only).
void TrimAndCleanPString(StringPtr s);
// 1-based position of the first single-byte occurrence of the character; 0 when absent.
int16_t CharPosInPString(uint8_t character, ConstStringPtr s);

// Mac Roman case mapping of one character.
uint8_t UpperCaseChar(uint8_t character);
uint8_t LowerCaseChar(uint8_t character);
// Upper case in place (single-byte characters only).
void UpperCaseBytes(void* bytes, int32_t count);

// When one of the last four characters is "." (the last one found), the name is cut
// before it. Answers the new length.
int16_t StripFileExtension(StringPtr name);
// The extension stripped as above, then "." and the extension (a C string without the
// dot), cut at 255 characters.
void AppendFileExtension(StringPtr name, const char* extension);
// A safe base name: the part before the first "." (at most 79 characters), or, for a
// name without "." or starting with it, its first 8 characters; blank, "*", "/", ":",
// "?" and backslash become "_". `out` is 256 bytes.
void SafeFileBaseName(ConstStringPtr name, StringPtr out);

// Texts made ready for comparison, in place. Neither ever makes a text longer; the
// new length is left for the caller in TransformedTextLength().
//
// NormalizeSingleByteText: a single-byte character set holds each character in one
// composed byte, so the normal form is the text itself; only the length is left.
//
// FoldDoubleByteText, without the double-byte flag: the text through the upper-case
// table of the international manager (a character whose upper case has no single
// byte stays as it is). With the flag, the common form: ASCII letters upper case,
// and, in the Japanese script, the full-width space, digits and Latin letters
// (0x8140, 0x824F-0x8258, 0x8260-0x8279, 0x8281-0x829A) become their single bytes,
// also upper case. With the text-comparison setting 10, 11 or 12 the kana fold too:
// hiragana (0x829F-0x82F1) become the katakana of the same sound (0x8340-0x8393).
// A lead byte at the very end is kept as it is.
void NormalizeSingleByteText(uint8_t* buffer, int32_t length);
void FoldDoubleByteText(uint8_t* buffer, int32_t length);
int32_t TransformedTextLength();
