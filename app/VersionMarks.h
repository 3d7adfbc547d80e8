// Version marks of resource files: a program file and a plug-in each carry a
// signature ('7QSG' 0: a 16-bit number) and, per product they know, a '7QID' whose id
// is that product's signature: a Pascal string (a name), then a 16-bit number: for
// the file's own signature its own version, for another the lowest version of that
// product the file accepts. The numbers are big-endian as the resource files store
// them and compare unsigned. Marks are read from one given file, never the chain.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

inline constexpr ResType kSignatureMarkType = "7QSG"_os;
inline constexpr ResType kVersionMarkType = "7QID"_os;
// The resource does not exist.
inline constexpr OSErr kVersionMarkMissing = -192;
// The resource is too short for its fields: a damaged mark, never read past.
inline constexpr OSErr kVersionMarkDamaged = -199;

// Reads the 16-bit number of the mark (after the name for '7QID') from `file` alone;
// the current file is the same afterwards. 0, the resource error, kVersionMarkMissing
// or kVersionMarkDamaged.
OSErr ReadVersionMark(ResType type, int16_t file, int16_t id, uint16_t& number);
// The file's signature and its own version: 0 or the first error met.
OSErr GetVersionMarks(int16_t file, uint16_t& signature, uint16_t& version);
// 0 compatible (also when B has no entry for A); -1 the same signature, or A has no
// entry for B; -2 B's version is below what A accepts; -3 A's version is below what
// B accepts; -4 A, -5 B have no (or a damaged) signature or own version; any other
// error met reading an entry is returned as it is.
int16_t CompareVersionMarks(int16_t fileA, int16_t fileB);
