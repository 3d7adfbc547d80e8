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
    bool GetProperty(int32_t id, LayoutPropertyValue* value) const;
    bool SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw);
    // The picture's frame size, else the current size.
    void GetNaturalSize(int16_t* width, int16_t* height) const;

    // Takes the picture (null: none); the one held before is freed.
    void SetPicture(Handle picture);
    Handle Picture() const { return fPicture; }

    uint8_t fTransparent = 0; // drawn without its rect first filled with white
    uint8_t fDisplayMode = 0; // 0 scaled to the rect, 1 centred at its size, 2 tiled

private:
    Handle fPicture = nullptr;
};

// Registers the 'PICT' chunk's reader (RegisterLayoutObjectKinds does).
void RegisterImageObject();
