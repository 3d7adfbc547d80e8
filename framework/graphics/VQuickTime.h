// The picture library: import of picture files and data of other formats into PICT
// pictures, export of pictures to those formats, compression, and the list of the
// importers and exporters. It stands on the imaging backend (host/Imaging.h: PNG,
// JPEG, GIF and BMP) and the PICT renderer (PictRenderer.h), and when it runs it
// reports version 0x04000000, the feature level at which every service below works.
// The environment switch SEVENQ_NO_PICTURES=1 keeps it from starting: version 0, and
// every service gives its "not running" answer.
//
// Components, type 'grip' (importer) or 'grex' (exporter), one of each for the
// subtypes 'PICT', 'PNGf', 'JPEG', 'GIFf' and 'BMPf'; their file types are the
// subtypes, their creator 'ogle', their extensions 'pct ', 'png ', 'jpg ', 'gif ' and
// 'bmp ' (lower case, blank after). There are no codecs: compression fails with
// kPictureNoCodec, and there is no compression settings dialog.
//
// Two kinds of picture handle: a toolbox picture keeps its 10-byte header (size word
// and frame) in host order; a handle of the library's own memory (VQTimeData) holds
// the whole picture big-endian. Files of other formats travel as their bytes.
//
// Error codes: 0; 100 out of memory and 600 any other failure of an import
// (kImageErrorNoMemory, kImageErrorImport); the library's own codes from the export
// and compression services: -108 no memory for a copy, -128 the user cancelled, -43
// no such file, -50 a bad argument, -36 the file could not be written,
// kPictureNoCodec no codec.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"
#include "host/Gdi.h"
#include "toolbox/Types.h"

#include <cstdint>

template <typename T> class VArrayListOf;
class VFile;
class VQTimeData;

constexpr int32_t kQuickTimeVersion4 = 0x04000000;
constexpr int32_t kQuickTimeVersion3 = 0x03000000;
constexpr OSType kImporterType = "grip"_os;
constexpr OSType kExporterType = "grex"_os;
constexpr int16_t kPictureNoMemory = -108;
constexpr int16_t kPictureCancelled = -128;
constexpr int16_t kPictureNoFile = -43;
constexpr int16_t kPictureBadArgument = -50;
constexpr int16_t kPictureWriteFailed = -36;
constexpr int16_t kPictureNoCodec = -8961;

// One graphics importer or exporter.
class VQT_IEComponentInfo : public VObject {
public:
    VQT_IEComponentInfo() = default;
    VQT_IEComponentInfo(OSType type, OSType subtype, const VString& name, const VString& information, OSType fileType,
        OSType creator, OSType extension);
    // From the library's component of that type and subtype (all fields empty and 0
    // below version 4.0, or when there is no such component).
    VQT_IEComponentInfo(OSType type, OSType subtype);

    OSType GetComponentType() const { return fType; }
    OSType GetComponentSubtype() const { return fSubtype; }
    const VStr<255>& GetName() const { return fName; }
    const VStr<255>& GetInformation() const { return fInformation; }
    OSType GetFileType() const { return fFileType; }
    OSType GetFileCreator() const { return fCreator; }
    OSType GetFileExtension() const { return fExtension; }

private:
    OSType fType = 0, fSubtype = 0;
    VStr<255> fName, fInformation;
    OSType fFileType = 0, fCreator = 0, fExtension = 0;
};

// The spatial settings of a compression: codec type, codec, depth, spatial quality.
struct VCompressionSettings {
    OSType codecType = 0;
    uint32_t codec = 0;
    int16_t depth = 0;
    uint32_t spatialQuality = 0;
};

// Start and stop, from the framework's start and shut-down (VFramework.h).
void QuickTimeStart();
// The version the library starts with, 0 when switched off.
int32_t StartQuickTime();
void QuickTimeStop();
int32_t GetQuickTimeVersion();
// The feature level the services see; tests give levels other than a start's.
void SetQuickTimeVersion(int32_t version);

// 'PICT' 1, 'BMPf' 100, 'GIFf' 101, 'JPEG' 103, 'TIFF' 104, 'PNGf' 107, '8BPS' 108;
// 0 for any other kind.
OSType QuickTimeTypeOfImageKind(int32_t kind);

// Handle conversions. A picture into the library's memory: a new handle, its header
// big-endian (null without memory). Back: a new toolbox handle, or `into` resized,
// with the header in host order; the library's handle is disposed either way.
Handle PictureToQuickTime(Handle picture);
Handle PictureFromQuickTime(Handle quickTime, Handle into = nullptr);
// The bytes copied unchanged.
Handle CopyPictureBytes(Handle data);

// A toolbox picture of the file (PICT with its 512-byte header, PNG, JPEG, GIF or
// BMP), or null with the error (100 or 600; 600 also when the library is not running).
Handle ImportPictureFile(VFile& file, int32_t* error);
// The same of a file's bytes in a handle (a PICT with or without its file header);
// null below version 4.0 and for a null handle.
Handle ImportPictureFromHandle(Handle data);
// A new toolbox handle of the picture's bytes in the exporter's format, or null
// (below version 4.0, an unknown exporter, a picture that does not draw). `quality`
// (1 to 100) is the JPEG coder's.
Handle ExportPicture(Handle picture, OSType exporter, int quality = 90);
// The picture in another format ('JPEG', 'PNGf', 'GIFf', 'BMPf'): the same as
// ExportPicture, for the web server's pictures.
Handle ConvertPictureFormat(Handle picture, OSType format);
// A new toolbox picture of width x height: the picture drawn into `target` over white,
// kept at 16 bits a pixel for a depth of 16, else at 32; null when it does not draw.
// It needs no running library (the picture commands' thumbnails).
Handle DrawPictureIntoPicture(Handle picture, int32_t width, int32_t height, const TbRect& target, int16_t depth);
// Writes the picture into the file in the exporter's format. With the dialog the user
// chooses the file and the format (a save-file dialog; the chosen file, type '????',
// into `chosen`, the caller's); the caller's picture is never changed.
int16_t ExportPictureFile(VFile* file, Handle picture, OSType exporter, bool askSettings, bool withDialog,
    VFile** chosen);
// A picture file the user picks (an open-file dialog of the formats above), type
// '????'; null when cancelled or when the library is not running.
VFile* ChooseImageFile();
// Draws a picture of the library's memory into rect of the device through a packed
// 32-bit device-independent bitmap: unscaled at the bitmap's size, else stretched
// (nearest neighbour).
void DrawPictureAsDib(gdi::HDC dc, Handle quickTimePicture, const gdi::RECT& rect);
// The colour table's bytes in a packed bitmap after a BITMAPINFOHEADER of these values.
int32_t DibColorTableBytes(uint32_t clrUsed, uint16_t bitCount, uint32_t compression);

// Compression: there is no settings dialog (false) and no codec (kPictureNoCodec).
bool CompressionSettingsDialog(VCompressionSettings& settings);
int16_t CompressPicture(VQTimeData* source, VQTimeData* destination, const VCompressionSettings& settings);
// An empty picture in the library's memory (the destination of CompressPicture).
Handle MakeEmptyQuickTimePicture();
int16_t CompressPictureFile(const VString& sourcePath, const VString* destinationPath, uint32_t quality,
    OSType codecType);

// A new list (the caller's, with its items) of the components of a type; empty when
// the library is not running.
VArrayListOf<VQT_IEComponentInfo*>* GetQTGraphicsComponents(OSType type);
