// Pictures and their data. A VPicture is a shape whose content is one image data
// object; VImageData is the picture value (kind 10) in four kinds: a toolbox picture
// in PICT format (1), an enhanced metafile (2), a picture in QuickTime's memory (105)
// and an empty pixel-image placeholder (106). The data lives in the picture value's
// handle: the PICT bytes, the metafile's bytes, or the QuickTime picture's bytes.
//
// Byte order: a toolbox picture handle holds its first ten bytes (the 16-bit size and
// the frame top, left, bottom, right) in host order and the rest as PICT stores it; a
// QuickTime handle, a stream and the hexadecimal form hold the whole picture
// big-endian. Stream form: with the tag 'VVAL', the value kind (10) and the image
// kind as 32-bit integers; then the data size as a 32-bit integer and the bytes.
//
// Errors kept on the data: a first (set only while none is kept) and a last code:
// 100 out of memory, 600 the picture could not be imported.
#pragma once

#include "framework/core/VPictureValue.h"
#include "framework/graphics/VShape.h"

#include <cstdint>

class VFile;
class VResourceFile;
class VStream;
class VString;

enum ImageKind : int32_t {
    kImageNone = 0, kImagePict = 1, kImageEmf = 2, kImageWmf = 3, kImageDxf = 4, kImageEpsf = 5, kImageBmp = 100,
    kImageGif = 101, kImagePcx = 102, kImageJpeg = 103, kImageTiff = 104, kImageQuickTime = 105, kImagePixel = 106,
    kImagePng = 107, kImagePhotoshop = 108,
};
constexpr int32_t kImageErrorNoMemory = 100;
constexpr int32_t kImageErrorImport = 600;

// Turns the five 16-bit words of a picture's header (size and frame) between host
// order and big-endian, in place; a shorter block keeps what it has.
void SwapPictureHeader(uint8_t* bytes, int32_t size);

class VImageData : public VPictureValue {
public:
    VImageData();
    ~VImageData() override;

    int32_t GetKind() const override { return kValuePicture; }
    int32_t CompareTo(const VValue&, int32_t = 0, int32_t = kCurrentElement) const override { return -1000; }
    void Clear() override { Release(); }
    // The source's data converted to this kind (never the source's handle itself).
    void CopyValueFrom(const VValue& source, int32_t index = kCurrentElement) override;

    virtual int32_t GetImageKind() const = 0;
    virtual bool HasData() const { return DataHandle() != nullptr; }
    virtual int32_t GetWidth() const { return 0; }
    virtual int32_t GetHeight() const { return 0; }
    virtual void GetSize(int32_t* width, int32_t* height) const;
    virtual Handle GetHandle() const { return DataHandle(); }
    // The object forgets the handle and its ownership.
    virtual Handle DetachHandle();
    virtual void SetHandle(Handle handle, bool owned);
    // Releases, then keeps its own copy of the bytes (owned); false without memory.
    virtual bool SetFromBytes(const void* bytes, int32_t length);
    virtual void ConvertFrom(const VImageData& source);
    virtual void LoadFromFile(VFile& file) { Release(); (void)file; }
    virtual int32_t WriteHexTo(VStream* stream);
    // Reads pairs of hexadecimal digits up to the terminator, line ends skipped. A
    // character that is no digit, or the end of the stream before the terminator,
    // answers an error and leaves no data.
    virtual int32_t ReadHexFrom(VStream* stream, uint8_t terminator, int32_t swap);
    virtual int32_t GetDataSize() const;
    virtual void SetError(int32_t code);

    int32_t GetFirstError() const { return fFirstError; }
    int32_t GetLastError() const { return fLastError; }
    bool IsOwned() const { return fOwned; }

    int32_t ReadFromStream(VStream* stream, int32_t tag) override;
    int32_t WriteToStream(VStream* stream, int32_t tag) override;

protected:
    // Disposes the data when owned, forgets it either way.
    virtual void Release();
    // The bytes in their stream order (big-endian header) for writing.
    virtual bool SwapsHeader() const { return false; }
    void Adopt(Handle handle, bool owned);

    int32_t fFirstError = 0, fLastError = 0;
    bool fOwned = false;
};

class VEmfData;

class VPictData : public VImageData {
public:
    VPictData() = default;
    VPictData(Handle handle, bool owned) { SetHandle(handle, owned); }
    VPictData(const void* bytes, int32_t length) { SetFromBytes(bytes, length); }
    explicit VPictData(const VImageData& source) { ConvertFrom(source); }
    VPictData(const VPictData& other);
    ~VPictData() override;

    VValue* Clone() const override { return new VPictData(*this); }
    int32_t GetImageKind() const override { return kImagePict; }
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void ConvertFrom(const VImageData& source) override;
    void LoadFromFile(VFile& file) override;
    int32_t ReadFromStream(VStream* stream, int32_t tag) override;

    VEmfData* GetCachedMetafile() const { return fMetafile; }
    void SetCachedMetafile(VEmfData* metafile);

protected:
    void Release() override;
    bool SwapsHeader() const override { return true; }

private:
    VEmfData* fMetafile = nullptr;
};

class VEmfData : public VImageData {
public:
    VEmfData() = default;
    VEmfData(Handle metafile, bool owned) { SetHandle(metafile, owned); }
    VEmfData(const VEmfData& other);
    explicit VEmfData(const VImageData& source) { ConvertFrom(source); }

    VValue* Clone() const override { return new VEmfData(*this); }
    int32_t GetImageKind() const override { return kImageEmf; }
    // From the header's frame (0.01 mm) at the screen's 96 pixels per inch; 0 when the
    // bytes hold no metafile header.
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void ConvertFrom(const VImageData& source) override;
    void LoadFromFile(VFile& file) override;
    int32_t ReadHexFrom(VStream*, uint8_t, int32_t) override { return 0; }
};

class VQTimeData : public VImageData {
public:
    VQTimeData() = default;
    VQTimeData(Handle handle, bool owned) { SetHandle(handle, owned); }
    VQTimeData(const VQTimeData& other);

    VValue* Clone() const override { return new VQTimeData(*this); }
    int32_t GetImageKind() const override { return kImageQuickTime; }
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void ConvertFrom(const VImageData& source) override;
    int32_t ReadFromStream(VStream*, int32_t) override { return -2; }
    int32_t WriteHexTo(VStream*) override { return 0; }
    int32_t ReadHexFrom(VStream*, uint8_t, int32_t) override { return 0; }
};

class VPixelData : public VImageData {
public:
    VPixelData() { fOwned = true; }
    VPixelData(const VPixelData&) : VPixelData() { }

    VValue* Clone() const override { return new VPixelData(*this); }
    int32_t GetImageKind() const override { return kImagePixel; }
    bool SetFromBytes(const void*, int32_t) override { return false; }
    void ConvertFrom(const VImageData&) override { }
    int32_t ReadFromStream(VStream*, int32_t) override { return -2; }
    int32_t WriteToStream(VStream*, int32_t) override { return -2; }
    int32_t WriteHexTo(VStream*) override { return 0; }
    int32_t ReadHexFrom(VStream*, uint8_t, int32_t) override { return 0; }
};

// An empty data object of kinds 1, 2, 105 and 106; null for every other kind.
VImageData* NewImageDataOfKind(int32_t kind);
// Installs NewImageDataOfKind as the stream layer's picture maker.
void InstallPictureDataMaker();

class VPicture : public VShape {
public:
    // Adopts the data (may be null); the size becomes the data's.
    explicit VPicture(VImageData* data);
    // The 'PICT' resource by name when one is given, else by number.
    VPicture(VResourceFile* file, int16_t id, const VString* name);
    VPicture(const void* bytes, int32_t length, int32_t kind);
    VPicture(const VPicture&) = delete;
    VPicture& operator=(const VPicture&) = delete;
    ~VPicture() override;

    VImageData* GetImageData() const { return fData; }
    int16_t displayMode = 1;
    int16_t displayParameter = 0;

private:
    VImageData* fData = nullptr;
};
