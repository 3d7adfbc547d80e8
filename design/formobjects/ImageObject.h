// A static picture of a form: the object owns its picture, stored in the form with it
// (chunk 'PICT').
#pragma once

#include "design/formobjects/LayoutObject.h"

class ImageObject : public LayoutObject {
public:
    explicit ImageObject(LayoutEditor* editor) : LayoutObject(editor) {}
    // A copy holds a copy of the picture.
    ImageObject(const ImageObject& other);
    ~ImageObject() override;

    int16_t GetClassKind() const override { return 5; }
    uint8_t GetKind() const override { return kLayoutKindPicture; }
    bool IsPicture() const override { return true; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    // The record takes a copy of the picture (the runtime frees it with the record).
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new ImageObject(*this); }
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;
    // Transparent 227 (0/1) and display mode 350 (mode + 1).
    virtual bool GetProperty(int32_t id, LayoutPropertyValue* value) const;
    virtual bool SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw);
    // The picture's frame size, else the current size.
    void GetNaturalSize(int16_t* width, int16_t* height) const override;
    // Without the flag only the top-left corner is scaled: the picture keeps its size.
    void ScaleBy(int16_t percent, bool flag) override;

    // Takes the picture (null: none); the one held before is freed. Library pictures
    // own none: it does nothing for them.
    virtual void SetPicture(Handle picture);
    Handle Picture() const { return fPicture; }
    // The library's number and name of the picture; false for pictures of their own.
    virtual bool GetLibraryReference(int16_t* id, StringPtr name) const
    {
        (void)id, (void)name;
        return false;
    }
    // A library picture borrows its picture from the shared cache between these.
    virtual void AcquirePicture() {}
    virtual void ReleasePicture() {}

    uint8_t fTransparent = 0; // drawn without its rect first filled with white
    uint8_t fDisplayMode = 0; // 0 scaled to the rect, 1 centred at its size, 2 tiled

protected:
    Handle fPicture = nullptr;
};

// A picture of the database's picture library, by number and name ('SPIC'): its
// picture is the shared cache's, held only between AcquirePicture and ReleasePicture.
class LibraryImageObject : public ImageObject {
public:
    explicit LibraryImageObject(LayoutEditor* editor) : ImageObject(editor) {}
    // A copy takes the name and number; no picture, no acquisitions.
    LibraryImageObject(const LibraryImageObject& other);
    ~LibraryImageObject() override;

    int16_t GetClassKind() const override { return 6; }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    // Kind 21: the library's number and name, no picture.
    Handle MakeRuntimeRecord() override;
    LayoutObject* Clone() const override { return new LibraryImageObject(*this); }
    // Drawn with its picture acquired; a picture the library does not hold shows its
    // placeholder.
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;

    void SetPicture(Handle) override {}
    // The library reference (354) as text: the name, "/" and the number (the number
    // alone without a name). A text with "/" must name the picture of that number; a
    // name or a number takes the library's picture, a negative number stands alone;
    // anything else beeps and changes nothing.
    bool GetProperty(int32_t id, LayoutPropertyValue* value) const override;
    bool SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw) override;
    bool GetLibraryReference(int16_t* id, StringPtr name) const override;
    void AcquirePicture() override;
    void ReleasePicture() override;
    // At most 31 characters.
    void SetLibraryName(ConstStringPtr name);
    void SetLibraryId(int16_t id) { fLibraryId = id; }
    int16_t UseCount() const { return fUseCount; }

    uint8_t fLibraryName[32] {};
    // Negative: referred to by number only.
    int16_t fLibraryId = 0;

private:
    int16_t fUseCount = 0;
};

// Acquires a picture for the time of a scope.
class AcquiredPicture {
public:
    explicit AcquiredPicture(ImageObject& image) : fImage(image) { fImage.AcquirePicture(); }
    ~AcquiredPicture() { fImage.ReleasePicture(); }
    AcquiredPicture(const AcquiredPicture&) = delete;
    AcquiredPicture& operator=(const AcquiredPicture&) = delete;

private:
    ImageObject& fImage;
};

// Registers the 'PICT' chunk's reader (RegisterLayoutObjectKinds does).
void RegisterImageObject();
