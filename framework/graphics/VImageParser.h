// Picture files are recognised by their 4-character file type; the type gives an
// image kind and the kind a parser over a stream on the file. Only the PICT parser
// works: it reads PICT data and walks its version-2 opcodes, which picture operations
// use to find and patch opcodes inside PICT data held in memory.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>

class VEmfData;
class VPictData;
class VStream;

class VImageParser : public VObject {
public:
    VImageParser(VStream* stream, bool fileHeader) : fStream(stream), fFileHeader(fileHeader) { }
    virtual int32_t Identify() { return 0; }
    virtual VPictData* GetPictData() { return nullptr; }
    virtual VEmfData* GetMetafileData() { return nullptr; }
    virtual int32_t Open() { return -2; }
    virtual void Close() { }

    VStream* GetStream() const { return fStream; }
    bool HasFileHeader() const { return fFileHeader; }

protected:
    VStream* fStream;
    bool fFileHeader;
};

class VPictParser : public VImageParser {
public:
    using VImageParser::VImageParser;
    ~VPictParser() override { Close(); }

    // The picture's bytes (after the 512-byte file header when there is one), the
    // frame words in host order; null when the data is shorter than a picture header.
    VPictData* GetPictData() override;
    // 202 when already open; else the stream's open error, or 0. Big-endian data.
    int32_t Open() override;
    void Close() override;
    bool IsOpen() const { return fSize >= 0; }
    int32_t GetSize() const { return fSize; }

    // Walks from the current position (from the first opcode when at 0) to the opcode:
    // its position, the stream left after the opcode word; -1 at the end of the
    // picture, an unknown opcode, a read error, or when closed.
    int32_t FindOpcode(uint16_t opcode);
    // Whether one of the opcodes occurs.
    bool FindAnyOpcode(const uint16_t* opcodes, int32_t count);
    // Skips the data of the opcode just read; false when it cannot be skipped.
    bool SkipOpcodeData(uint16_t opcode);

private:
    void MoveToFirstOpcode();

    int32_t fSize = -1;
};

class VEmfParser : public VImageParser { public: using VImageParser::VImageParser; };
class VWmfParser : public VImageParser { public: using VImageParser::VImageParser; };
class VDxfParser : public VImageParser { public: using VImageParser::VImageParser; };
class VEpsfParser : public VImageParser { public: using VImageParser::VImageParser; };
class VBmpParser : public VImageParser { public: using VImageParser::VImageParser; };
class VGifParser : public VImageParser { public: using VImageParser::VImageParser; };
class VPcxParser : public VImageParser { public: using VImageParser::VImageParser; };
class VJpegParser : public VImageParser { public: using VImageParser::VImageParser; };
class VTiffParser : public VImageParser { public: using VImageParser::VImageParser; };
class VPixelParser : public VImageParser { public: using VImageParser::VImageParser; };

// 'PICT' 1, 'EMF ' 2, 'WMF ' 3, 'DXF ' 4, 'EPSF' 5, 'BMP ' and 'BMPf' 100, 'GIF ' and
// 'GIFf' 101, 'PCX ' 102, 'JPEG' 103, 'TIFF' 104, 'QTIM' 105, 'PNGf' 107; 0 for any
// other type. The PNG, JPEG, GIF and BMP kinds are read by the picture library
// (VQuickTime.h); their parsers give no data.
int32_t ImageKindOfFileType(OSType type);
// The caller's parser of the kind over the stream, or null for an unknown kind.
VImageParser* NewImageParser(int32_t kind, VStream* stream, bool fileHeader);
// The data bytes still to skip after an opcode (words read for it no longer
// counted), or -1 for an unknown opcode or a failed read. Pixel patterns and bits
// rectangles are walked over here and answer only their pad byte.
int32_t PictOpcodeDataLength(VStream* stream, uint16_t opcode);
// Every direct-bits rectangle with a component size above 8 gets 8; whether any did.
bool ClampDirectBitsComponentSize(Handle picture);
// Whether the picture holds a QuickTime image (compressed or not).
bool HasQuickTimeCompression(Handle picture);
