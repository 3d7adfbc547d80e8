// Paths and free space of volumes.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/Types.h"

#include <cstdint>

// The full path of a file specification as a Mac Roman Pascal string; empty when it
// is 255 characters or longer or cannot be converted.
void FSSpecToPathName(StringPtr out, const TbFileSpec& spec);
// The full path of spec, without the full path of base when that is a proper prefix
// of it; empty when longer than 254 characters.
void RelativePathName(StringPtr out, const TbFileSpec& spec, const TbFileSpec& base);
// Free bytes of a volume; 0x7FFFFFFE when they do not fit below 0x7FFFFFFF.
OSErr VolumeFreeBytes(int16_t volume, int32_t* bytes);
int32_t FreeBytesFromBlocks(uint64_t blocks, uint64_t blockSize);
OSErr FlushVolume(int16_t volume);
// The root of a volume as a Mac Roman Pascal string: the full path of the volume's
// folder (every volume is a folder of the one file tree here); empty when the
// catalogue does not know the volume or the path does not fit. LastError holds the
// catalogue's answer.
void VolumeRootPath(int16_t volume, StringPtr out);
