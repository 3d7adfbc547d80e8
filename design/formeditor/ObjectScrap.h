// Form objects on the clipboard: 'OB7Q' the objects as a stored form (page 1 holds
// them), 'ObL4' the 16-byte record of where they came from, 'PICT' their picture.
//
// 'ObL4' (big-endian): i16 1; u32 the source's resource file as an id of the id table
// (kind kObjectSourceIdKind), never a pointer or a raw file number; u32 this run's
// session token; u32 0; i16 the source form's number. A record of another run, an id
// the table does not know or a file no longer open reads as no source.
// An object library's entry writes i16 0; u32 the library's file id as above; u32 the
// library document's id (design/toolkit/ObjectLibrary.h); u32 the session token; i16
// the entry's index.
#pragma once

#include "toolbox/Types.h"

#include <array>
#include <cstdint>

inline constexpr ResType kObjectsScrapType = MakeOSType('O', 'B', '7', 'Q');
inline constexpr ResType kObjectSourceScrapType = MakeOSType('O', 'b', 'L', '4');
inline constexpr ResType kPictureScrapType = MakeOSType('P', 'I', 'C', 'T');
inline constexpr ResType kTextScrapType = MakeOSType('T', 'E', 'X', 'T');
inline constexpr int32_t kObjectSourceRecordSize = 16;
inline constexpr uint32_t kObjectSourceIdKind = 31;

struct ObjectSource {
    int16_t resourceFile = -1;
    int16_t formNumber = 0;
    // Kind 0: an entry of an object library.
    bool fromLibrary = false;
    uint32_t libraryDocument = 0;
    int16_t entryIndex = 0;
};

// Made once per run from the random device; never 0.
uint32_t ObjectScrapSessionToken();
std::array<uint8_t, kObjectSourceRecordSize> WriteObjectSourceRecord(int16_t resourceFile, int16_t formNumber);
std::array<uint8_t, kObjectSourceRecordSize> WriteLibrarySourceRecord(int16_t resourceFile, uint32_t document,
                                                                      int16_t entryIndex);
// False for a record of another size, version or run, or of a file the table does not
// hold (or that was closed: ForgetObjectSourceFile).
bool ReadObjectSourceRecord(const uint8_t* bytes, int32_t size, ObjectSource* out);
// A resource file closed: records naming it read as no source from now on.
void ForgetObjectSourceFile(int16_t resourceFile);
