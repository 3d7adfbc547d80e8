// Word breaks of the method editor: for each 16-bit character whether it ends a word.
// A character with a one-byte form in the toolbox's byte set (Mac Roman, through the
// international manager; the set the byte classifier knows) is classed by the byte classifier of the tokeniser; any
// other character by the 'UchA' 1000 table of the application's resources (8,192
// bytes, bit c is bit (c mod 8) of byte c / 8; a set bit is a word character). Without
// that resource no character outside the one-byte range breaks a word.
#pragma once

#include "toolbox/Types.h"

#include <array>
#include <bitset>
#include <cstdint>

inline constexpr ResType kWordTableType = 0x55636841; // 'UchA'
inline constexpr int16_t kWordTableId = 1000;
inline constexpr int32_t kWordTableSize = 8192;

class CStaticWordBreak {
public:
    bool IsBreak(char16_t c);
    // The tables are read again on the next use (tests change the resources).
    void Forget() { fBuilt = false; }

private:
    void Build();
    bool fBuilt = false;
    std::bitset<256> fByteMask; // set: the byte breaks a word
    std::array<uint8_t, kWordTableSize> fTable {};
};

// The one instance of the program.
CStaticWordBreak& TheWordBreak();
