// The basic types of the toolbox layer: handles and pointers, OSTypes, Pascal strings,
// 16-bit rectangles and points, colours of three 16-bit parts.
#pragma once

#include <cstdint>

using Ptr = char*;
using Handle = char**;
using OSErr = int16_t;
using OSType = uint32_t;
using ResType = OSType;

// A Pascal string: a length byte and up to 255 bytes of Mac Roman text.
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;

// OSType literal from four characters, spelled by its big-endian bytes.
constexpr OSType MakeOSType(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
constexpr OSType operator""_os(const char* s, decltype(sizeof 0) n)
{
    return n == 4 ? MakeOSType(s[0], s[1], s[2], s[3]) : 0;
}

struct TbRect {
    int16_t top, left, bottom, right;
};

struct TbPoint {
    int16_t v, h;
};

struct RGBColor {
    uint16_t red, green, blue;
};

// 16.16 and 2.30 fixed-point numbers.
using Fixed = int32_t;
using Fract = int32_t;

// Error codes of the layer that callers test for.
enum : OSErr {
    noErr = 0,
    eofErr = -39,
    posErr = -40,
    fnfErr = -43,
    dupFNErr = -48,
    paramErr = -50,
    memFullErr = -108,
    nilHandleErr = -109,
    memLockedErr = -117,
};
