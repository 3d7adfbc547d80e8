// The resource file layout: reading and writing the bytes of a whole resource file.
// Shared by the toolbox resource manager (toolbox/Resources.cpp) and the resource
// compiler (tools/rescomp). Nothing here touches handles or the resource chain.
//
// Every multi-byte field is big-endian. Offsets are in bytes.
//
// File header (at offset 0, 16 bytes):
//   0  u32  data offset: where the data area starts (256 in the files we write)
//   4  u32  map offset: where the map starts (right after the data area)
//   8  u32  data length
//  12  u32  map length
//  16..255  reserved for the system and the application; kept as it was when a file
//           is rewritten, zero in new files
//
// Data area (at the data offset): one record per resource, one after the other, no
// padding:
//   0  u32  length n of the resource's data
//   4  n    the data
//
// Map (at the map offset):
//   0  16   a copy of the file header (written; not relied on when reading)
//  16  u32  reserved (the next map's handle while in memory; 0 in the file)
//  20  u16  file reference number (0 in the file)
//  22  u16  file attributes (kept as they were)
//  24  u16  offset of the type list, from the start of the map (28 in our files)
//  26  u16  offset of the name list, from the start of the map
//
// Type list (at the type list offset):
//   0  u16  number of types minus 1 (0xFFFF: no type)
//   2  8 bytes per type:
//        0  u32  resource type
//        4  u16  number of resources of that type minus 1
//        6  u16  offset of the type's reference list, from the start of the type list
//
// Reference list (12 bytes per resource):
//   0  i16  resource id
//   2  i16  offset of the name, from the start of the name list; -1: no name
//   4  u8   attributes (0x02 changed is never set in a file)
//   5  u24  offset of the resource's data record, from the start of the data area
//   8  u32  reserved (the data handle while in memory; 0 in the file)
//
// Name list (at the name list offset): names as length-prefixed strings (a length
// byte, then up to 255 bytes of Mac Roman text).
//
// What we write: the header, 240 reserved bytes, the data area, then the map: its
// 28-byte head, the type list, every reference list (in type order), the names. Types
// keep the order of their first resource; resources keep their order within a type.
// Empty file: 286 bytes, map length 30, type count field 0xFFFF.
//
// What we read: every offset and count is checked against the file's size and the
// map's length before it is followed, so a damaged file is refused (kResForkBadFile),
// never read out of bounds. Bytes after the map are allowed. The reference lists of
// all types together may not hold more entries than the map has room for.
#pragma once

#include "toolbox/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr uint32_t kResForkDataStart = 256;
constexpr uint32_t kResForkHeaderSize = 16;
constexpr uint32_t kResForkReservedSize = kResForkDataStart - kResForkHeaderSize;
constexpr uint32_t kResForkMapHeadSize = 28;
constexpr uint32_t kResForkTypeEntrySize = 8;
constexpr uint32_t kResForkRefEntrySize = 12;
// The data offset of a reference is 24 bits.
constexpr uint32_t kResForkMaxDataArea = 0xFFFFFF;

// Results of parsing and building.
enum ResForkResult : int {
    kResForkOk = 0,
    kResForkBadFile = -1,  // the bytes break the layout
    kResForkTooLarge = -2, // the resources do not fit the layout's offsets
};

// One resource as found in a file.
struct ResForkEntry {
    ResType type = 0;
    int16_t id = 0;
    uint8_t attributes = 0;
    bool hasName = false;
    std::string name;        // bytes of the name (no length byte)
    uint32_t dataOffset = 0; // absolute offset of the data (after its length word)
    uint32_t dataSize = 0;
};

struct ResForkMap {
    uint16_t fileAttributes = 0;
    std::array<uint8_t, kResForkReservedSize> reserved{};
    // In file order: type by type, each type's references in order.
    std::vector<ResForkEntry> entries;
};

// Parses a whole file image. On failure `out` is left empty.
ResForkResult ResForkParse(const uint8_t* bytes, size_t size, ResForkMap& out);

// One resource to write.
struct ResForkItem {
    ResType type = 0;
    int16_t id = 0;
    uint8_t attributes = 0;
    bool hasName = false;
    std::string_view name; // at most 255 bytes
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Builds a whole file image from `items`. `dataOffsets`, when given, receives the
// absolute offset of each item's data in the image, in the order of `items`.
// `reserved` is the content of bytes 16..255 (zeros when null).
ResForkResult ResForkBuild(std::span<const ResForkItem> items, uint16_t fileAttributes, const uint8_t* reserved,
                           std::vector<uint8_t>& out, std::vector<uint32_t>* dataOffsets = nullptr);

// Writes a whole image to `path` through a temporary file in the same folder that
// replaces the old file only once it is complete. 0 or an errno value; on failure the
// old file is untouched.
int ResForkWriteFile(const std::string& path, const std::vector<uint8_t>& image);
