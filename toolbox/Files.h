// Files of the toolbox layer: file specifications, and files open by 16-bit reference
// numbers with a read and write position.
//
// The file specification, 262 bytes, stored and passed whole:
//   offset  width  value
//        0      2  volume (16-bit): 1 the one volume "/", -3 the default volume (the
//                  program's temporary folder)
//        2      4  parent folder id (32-bit): 2 the root; other folders get ids from
//                  a table of this run (a folder keeps its id while the program runs)
//        6    256  name: a Pascal string in Mac Roman
//
// Error codes: -36 input/output, -34 disk full, -37 a name or path that does not fit
// its field (or cannot be written in Mac Roman), -39 end of file, -40 a position
// before the start, -42 too many open files, -43 not found, -49 the file is open
// elsewhere in a way that forbids this open, -50 a bad parameter, -51 not a reference
// number, -54 permission denied, -61 not open for writing, -120 the folder is missing.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

inline constexpr OSErr kTbDiskFullErr = -34;
inline constexpr OSErr kTbIOErr = -36;
inline constexpr OSErr kTbBadNameErr = -37;
inline constexpr OSErr kTbTooManyFilesErr = -42;
inline constexpr OSErr kTbFileBusyErr = -49;
inline constexpr OSErr kTbRefNumErr = -51;
inline constexpr OSErr kTbPermissionErr = -54;
inline constexpr OSErr kTbWritePermissionErr = -61;
inline constexpr OSErr kTbFolderNotFoundErr = -120;

inline constexpr int16_t kTbVolumeRoot = 1;
inline constexpr int16_t kTbVolumeDefault = -3;
inline constexpr int32_t kTbRootFolderId = 2;

// Packed to its stored size: read and write the fields by value, never through a
// reference or pointer to a field.
#pragma pack(push, 2)
struct TbFileSpec {
    int16_t volume;
    int32_t parentId;
    Str255 name;
};
#pragma pack(pop)
static_assert(sizeof(TbFileSpec) == 262, "the file specification is a stored layout");

// Open permissions: 1 read, 2 write, 3 read and write, 4 read and write shared with
// other such openers. Readers share with readers; 2 and 3 share with nobody.
inline constexpr int8_t kTbPermRead = 1;
inline constexpr int8_t kTbPermWrite = 2;
inline constexpr int8_t kTbPermReadWrite = 3;
inline constexpr int8_t kTbPermShared = 4;

// Positioning modes.
inline constexpr int16_t kTbFromStart = 1;
inline constexpr int16_t kTbFromEnd = 2;
inline constexpr int16_t kTbFromMark = 3;

// The file specification of a native path (UTF-8; a relative path is taken from the
// current folder). 0 when the item exists, -43 when only the item is missing (the
// record is filled all the same), -120 when its folder is missing, -37 when the name
// does not fit or has a character that Mac Roman lacks; the record is untouched on
// every other answer.
OSErr TbFileSpecFromPath(const char* path, TbFileSpec* spec);

// The native full path of a name (UTF-8, "native" text) in a folder given by volume
// and folder id; an empty name gives the folder itself. -43 for an unknown volume or
// folder id, -37 for a name with a "/" or a result too long for a native path.
OSErr TbFileFullPath(int16_t volume, int32_t folderId, const char* name, std::string& path);

// The name of a specification as UTF-8, and a UTF-8 name as a Mac Roman Pascal string
// (-37 when it does not fit or a character is missing). Every conversion of file
// names between the two goes through these, so that both directions agree. The
// layer's own converters go through Windows-1252; the framework may install its own
// pair (null restores the layer's).
void TbFileSpecNameToUtf8(const TbFileSpec& spec, std::string& name);
OSErr TbFileNameFromUtf8(const char* utf8, unsigned char* pascal);
using TbFileNameToMac = bool (*)(const char* utf8, unsigned char* pascal);
using TbFileNameFromMac = void (*)(const unsigned char* pascal, std::string& utf8);
void TbFileSetNameConverter(TbFileNameToMac toMac, TbFileNameFromMac fromMac = nullptr);

// Opening and closing. The reference number is set only on success.
OSErr TbFileOpenByName(const char* path, int8_t permission, int16_t* refNum);
OSErr TbFileOpenData(const TbFileSpec* spec, int8_t permission, int16_t* refNum);
// Opens for reading (sharing reading, as kTbPermRead) the regular file at a relative
// path inside a folder, by a walk that never leaves the folder (see
// HostOpenRegularFileBeneath), with its size and modification time (seconds since
// 1970, UTC). Without a reference number asked for, the file is only looked at. Any
// failure, a walk that would leave the folder among them, is an error; callers that
// must tell why go the long way.
OSErr TbFileOpenBeneath(const char* folder, const char* relative, int16_t* refNum, int64_t* size, int64_t* modified);
OSErr TbFileClose(int16_t refNum);
// The system's descriptor of an open file (-1 for none), for a copy the system makes
// itself (a file sent to a socket); the file stays the reference number's.
int TbFileDescriptor(int16_t refNum);

// Reading and writing at the position, which moves on by the bytes moved; *count
// becomes that number. Fewer bytes than asked to read: -39.
OSErr TbFileRead(int16_t refNum, int32_t* count, void* buffer);
OSErr TbFileWrite(int16_t refNum, int32_t* count, const void* buffer);

// Sizes and positions are 32-bit; a file beyond 2 GB answers -36.
OSErr TbFileGetSize(int16_t refNum, int32_t* size);
// The position stays where it was unless it lies beyond the new end (then it is the end).
OSErr TbFileSetSize(int16_t refNum, int32_t size);
OSErr TbFileGetPosition(int16_t refNum, int32_t* position);
// Beyond the end: -39, the position becomes the end. Before the start: -40, unchanged.
OSErr TbFileSetPosition(int16_t refNum, int16_t mode, int32_t offset);

// The descriptor behind a reference number, -1 when there is none.
int TbFileNativeHandle(int16_t refNum);
