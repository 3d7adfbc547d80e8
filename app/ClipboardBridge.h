// The clipboard bridge: the routine the layer's scrap calls to carry its items to the
// host clipboard and back.
//
// Text crosses to the host (host/Clipboard.h, the system clipboard through SDL or a
// text in memory headless) as UTF-8: 'TEXT' from Mac Roman, 'utxt' from UTF-16 (host
// order). On putting, every CR not followed by LF gets an LF after it; on reading,
// CR LF becomes CR and a lone LF becomes CR too, so the lines of text that other
// programs put (LF only) stay lines. Another program's text replaces the scrap (as
// 'TEXT' and 'utxt') the first time the scrap is read after it arrived.
//
// Every other type stays in this process under a format of its own: 'PICT' as
// "Mac-PICT" and any type xxxx as "MAC xxxx", each the data after its 32-bit length
// (big-endian); ' RTF' as "Rich Text Format", unchanged. Bitmap and metafile formats
// have no host counterpart: a picture's class (plain, metafile, enhanced metafile by
// its '7Q05' comments) only names which of them it would carry.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// Selectors of ClipboardCallback beyond the scrap's read (0) and write (1).
enum : int16_t {
    kClipboardFormatAnnounced = 2, // *length: the format; answers 1 for a text or picture format
    kClipboardDelayOff = 3,        // the layer's clipboard option 6 to 0 (delay 120)
    kClipboardDelayOn = 4,         // the option to 64 (delay 0)
};

// The host format numbers of the formats that stand for themselves.
enum : uint32_t {
    kFormatText = 1,
    kFormatBitmap = 2,
    kFormatMetafilePict = 3,
    kFormatOemText = 7,
    kFormatPalette = 9,
    kFormatUnicodeText = 13,
    kFormatEnhMetafile = 14,
    kFormatDspText = 129,
};

inline constexpr int16_t kLayerClipboardOption = 6;

// The callback the scrap calls (toolbox/Scrap.h): read, write, and the selectors above.
int32_t ClipboardCallback(int16_t selector, ResType type, Handle data, int32_t* length);
// Registers the callback with the scrap: 1 (the bridge runs).
int StartClipboardBridge();
void StopClipboardBridge();

// The program's own change counter: one per write that reached the host.
uint32_t ClipboardChangeCount();

// Text conversions, as the bridge does them.
std::string MacTextToHost(const uint8_t* text, size_t count);
std::string UnicodeTextToHost(const char16_t* text, size_t count);
std::vector<uint8_t> HostTextToMac(const std::string& utf8);
std::vector<char16_t> HostTextToUnicode(const std::string& utf8);

// The format a type goes under (registered on first use) and its name; the type of a
// format (0 for none).
uint32_t FormatForType(ResType type);
std::string FormatName(uint32_t format);
ResType TypeForFormat(uint32_t format);
// What the process's clipboard holds under a format (with the length prefix where the
// format has one); false when it holds nothing of it.
bool ClipboardFormatData(uint32_t format, std::vector<uint8_t>& bytes);
// The formats the last write of a picture put, in order.
std::vector<uint32_t> ClipboardPictureFormats();

// Pictures that carry a host metafile in '7Q05' comments.
enum PictureClass : int16_t {
    kPlainPicture = 0,
    kMetafilePicture = 3,
    kEnhancedMetafilePicture = 4,
};
// By the picture's first comment: no '7Q05' start comment, or a tag other than "St",
// is a plain picture; a damaged picture is plain too.
PictureClass ClassifyPicture(const uint8_t* picture, size_t size);
// A picture (version 2) holding `data` as metafile of `kind` (3 or 4) in comments: the
// start comment (frame, size, kind), data comments of at most 32,000 bytes, the end.
std::vector<uint8_t> WrapMetafileInPicture(const int16_t frame[4], int16_t kind, const std::vector<uint8_t>& data);
// The metafile bytes of such a picture; false when it carries none or its comments
// do not add up to the size the start comment gives.
bool ExtractMetafile(const uint8_t* picture, size_t size, int16_t& kind, std::vector<uint8_t>& data);

// A metafile's picture size at 96 pixels per inch from its mapping mode and extents;
// false (0 by 0) when the mode needs positive extents and they are not.
bool MetafilePictureSize(int32_t mapMode, int32_t xExt, int32_t yExt, int32_t& width, int32_t& height);

// How a host bitmap becomes a pixel-map picture: false beyond 15,000 pixels either
// way or 15,000 bytes a row. 16-bit bitmaps are read as 24-bit; 16, 24 and 32 are
// stored with 32 bits a pixel; 1, 4 and 8 keep their depth.
bool BitmapPictureDepth(int32_t width, int32_t height, int32_t rowBytes, int32_t bitsPerPixel, int32_t& storedBits,
                        int32_t& readBits);
// A colour table component (8 bits) as the picture's 16-bit one.
inline uint16_t ColourComponent(uint8_t c) { return uint16_t(c * 257); }
// A 1-bit row as the picture keeps it: inverted (the host's 1 is white).
void InvertMonochromeRow(uint8_t* row, size_t count);
