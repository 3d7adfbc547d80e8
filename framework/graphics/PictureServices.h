// What the core needs of the graphics framework for picture values (kind 10): a new,
// empty picture-data value of a given data kind, which then reads itself from a
// stream. The graphics framework installs its maker at start-up; until then there is
// no picture data and readers get none.
#pragma once

#include <cstdint>

class VValue;

// Picture data kinds.
enum : int32_t {
    kPictureDataPict = 1,
    kPictureDataEmf = 2,
    kPictureDataMovie = 105,
};

// Answers a new value owned by the caller, or null for a kind it does not make.
using PictureDataMaker = VValue* (*)(int32_t dataKind);

inline PictureDataMaker gPictureDataMaker = nullptr;

// Installs the maker (null removes it) and returns the previous one.
inline PictureDataMaker SetPictureDataMaker(PictureDataMaker maker)
{
    PictureDataMaker previous = gPictureDataMaker;
    gPictureDataMaker = maker;
    return previous;
}

inline VValue* NewPictureData(int32_t dataKind)
{
    return gPictureDataMaker != nullptr ? gPictureDataMaker(dataKind) : nullptr;
}
