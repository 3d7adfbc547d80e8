// The style sheets of the structure: named text styles (font, size, face) per platform
// in resource 'Stlx' 128, as the byte-order layer hands it over in host order:
//   0 count n, 2 format word (1 for a default set; 376 while loaded, put back on
//   save), 4 n entries of 376 bytes: 0 name (Pascal, 32), 32 id, 34 state word (5 once
//   saved by the dialog), 36 five platform blocks of 68 bytes: font name (Pascal, 64),
//   font number (resolved at load from the name; a name whose first byte is 128 or
//   more is a number), size byte, face byte.
// The block used is 4 when the native visual theme is active, else 2. A companion
// file "Orlavine.9xr" in the program's own folder replaces the structure's set with
// its own 'Stlx' 128 (and says so on the error stream); no other folder is looked in.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kStyleSheetEntrySize = 376;
inline constexpr int32_t kStyleSheetHeader = 4;
inline constexpr int32_t kStyleSheetBlockSize = 68;
inline constexpr int16_t kStyleSheetResource = 128;
inline constexpr const char* kStyleCompanionFile = "Orlavine.9xr";

// The platform block in use: 4 with the native theme, else 2.
int16_t StyleSheetPlatformBlock();

// Loads the style sheets once (from the companion file, the structure's 'Stlx' 128, or
// a one-entry set made from the program's 'Styl' 803 and added to the structure);
// true when two entries share an id.
bool LoadStyleSheets();
// The loaded set (null before loading or without any); the program's.
Handle LoadedStyleSheets();
// Forgets the loaded set (the structure closed); the handle stays the storage's.
void ForgetStyleSheets();

// While it lives the set of the program's own forms of a block of 3000 is the loaded
// one ('Stlx' of the form number rounded down to a multiple of 3000, else 'Stl#' of it,
// plus 1 with the native theme); the set before comes back after.
class StyleSheetsOfBlock {
public:
    explicit StyleSheetsOfBlock(int16_t formNumber);
    ~StyleSheetsOfBlock();
    StyleSheetsOfBlock(const StyleSheetsOfBlock&) = delete;
    StyleSheetsOfBlock& operator=(const StyleSheetsOfBlock&) = delete;

private:
    void* saved_ = nullptr;
};

// The font of a style sheet: font 1, size 0, face 0 and null for an unknown id; else
// the address of the platform block in use. The last entry with the id wins.
const uint8_t* GetStyleSheetFont(int16_t id, int16_t* font, int16_t* size, uint8_t* face);
void SetPortStyleSheet(int16_t id, uint8_t extraFace);
void SetPortStyleSheetScaled(int16_t id, double scale);
// Ascent + descent + leading + 1 of the style's font (the port's font kept).
int16_t StyleSheetLineHeight(int16_t id);
// Whether the structure's modules let the style sheet be seen (true without modules).
bool IsStyleSheetAvailable(int16_t id);
// The id of the n-th available style sheet (from 0), 0 out of range.
int16_t StyleSheetIdAt(int32_t n);
// The entry index of the id less the unavailable entries before it, -1 when unknown.
int32_t AvailableStyleSheetIndex(int16_t id);
// The names of the available style sheets, in order.
std::vector<std::string> StyleSheetNames();

// Resolves the font numbers of every entry's platform block in use.
void ResolveStyleSheetFonts(Handle sheets);
// Writes the loaded set as 'Stlx' id of the structure at once (the format word put
// back for the write); false when nothing is loaded or the write failed.
bool SaveStyleSheets(int16_t id);
// From now on the loaded set is written with the entry size, 376, as its format word
// (the word a set edited entry by entry carries), not the word it was loaded with.
void UseEntrySizeFormatWord();
// Takes 'Stlx' id of an open resource file as the loaded set; answers the previous.
Handle ReplaceStyleSheetsFrom(int16_t resFile, int16_t id);

// The digits at the end of a Pascal string: value and power of ten (0 and 1 when it
// does not end in a digit).
int32_t TrailingNumber(ConstStringPtr text, int32_t* power);

// The "Styles" dialog over the loaded set: accepted, every entry gets state word 5 and
// the set is written at once; cancelled, the set is as it was.
void EditStyleSheets();
// Set once the dialog ran, or a style came in with pasted objects (the design
// environment reads it).
bool StyleSheetsChanged();
void MarkStyleSheetsChanged();
// The choices of the dialog's font pop-up ("tFont9") for a platform block: on the Mac
// blocks (0 and 3) the two marked fonts of list 808, then the installed fonts; on the
// others every font of list 805.
std::vector<std::string> FillStyleFontMenu(int16_t block);

// An older 'Styl' set (entries of 238 bytes: name, id, platform blocks 0 to 2) in the
// 'Stlx' layout: state word 5, blocks 3 and 4 copied from 0 and 2. Null when its count
// runs past its size.
Handle ConvertOlderStyleSheets(Handle older);

// Whether a 'Stlx' block holds together: its count within its size.
bool IsSoundStyleSheets(Handle sheets);
