// Font numbers and names of the toolbox layer. One table answers both ways: the
// numbers the program's resources use are fixed, each drawn with a DejaVu face found
// through fontconfig; every other family that fontconfig offers gets a number from
// kTbFontFirstFamily up, in name order, stable for the run. Names cross the boundary
// as Pascal strings in Mac Roman and compare without regard to letter case.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// The fixed numbers.
enum : int16_t {
    kTbFontSystem = 0,
    kTbFontApplication = 1,
    kTbFontNewYork = 2,
    kTbFontGeneva = 3,
    kTbFontMonaco = 4,
    kTbFontTimes = 20,
    kTbFontHelvetica = 21,
    kTbFontCourier = 22,
    kTbFontFirstFamily = 1024,
};

// The name of font number `number` (256 bytes); empty when no font has it.
void TbFontGetName(int16_t number, StringPtr name);
// The number of the font named `name`; 0 (the system font) when none has it.
void TbFontGetNumberByName(ConstStringPtr name, int16_t* number);

// One row of the table.
struct TbFontEntry {
    int16_t number;
    std::string name;   // Mac Roman
    std::string family; // UTF-8, as fontconfig names it
    bool scalable;
    bool fixed;         // one of the fixed numbers
};

// Every row, the fixed numbers first, then the families in name order.
const std::vector<TbFontEntry>& TbFontTable();
// The fontconfig family that draws font number `number` (UTF-8); the system font's
// for an unknown number.
std::string TbFontGetFace(int16_t number);
// Font number `number` exists in `size` points as drawn, not scaled from another size:
// every size of an outline family, the strikes of a bitmap one; false for no font.
bool TbFontIsRealSize(int16_t number, int16_t size);
