// Text at the layer's boundary: Mac Roman bytes, converted to and from the 8-bit
// Windows ("ANSI") set in place, and the byte kinds of double-byte scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The conversion tables (defined once, in TextTables.cpp).
extern const uint8_t kAnsiToMac[256];
extern const uint8_t kMacToAnsi[256];
// Mac Roman 0x80..0xFF as Unicode code points (the published mapping).
extern const char16_t kMacRomanHighToUnicode[128];

// Mac Roman bytes as UTF-8 text (for the system's text APIs and the error stream).
std::string TbMacRomanToUtf8(const void* bytes, size_t count);

// Mac Roman -> ANSI, in place.
void TbTextToNative(void* bytes, int32_t count);
// ANSI -> Mac Roman, in place.
void TbTextFromNative(void* bytes, int32_t count);

// Script codes the byte kinds know. -1 is the current script and -2 the system
// script, both Roman here.
enum : int16_t {
    kTbScriptCurrent = -1,
    kTbScriptSystem = -2,
    kTbScriptRoman = 0,
    kTbScriptJapanese = 1,
    kTbScriptTradChinese = 2,
    kTbScriptKorean = 3,
    kTbScriptSimpChinese = 25,
};

// The kind of the byte at `offset` (from 0): 0 a single byte, -1 the first byte of a
// pair, 1 its second byte. Only the bytes up to `offset` are read, so a first byte
// at the very end of a buffer still answers -1. Single-byte scripts always answer 0,
// as does a negative offset.
int16_t TbTextByteKind(const void* text, int32_t offset, int16_t script = kTbScriptSystem);
