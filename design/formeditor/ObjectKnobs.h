// The knobs of the form editor: the handles on the frame of a selected object (the
// resize knob set, one picture for every position) and of an object being drawn (the
// creation knob set, one picture per position). A knob set places the knobs of a
// rectangle, draws them and tells which one a point hits.
//
// Positions by mask and knob number: top-left 1/1, top-right 2/2, bottom-left 4/3,
// bottom-right 8/4, top-middle 16/7, bottom-middle 32/8, left-middle 64/5,
// right-middle 128/6. Knob number 0 is no knob.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>

class VCachedBitmap;
class VPainter;

// A knob picture's pixel (0x00RRGGBB) with the hue and saturation of the tint and its
// own value.
uint32_t KnobTint(uint32_t rgb, const RGBColor& tint);

class CObjectResizeKnob_Base : public VObject {
public:
    ~CObjectResizeKnob_Base() override;

    virtual VCachedBitmap* GetKnobBitmap(int32_t mask) const = 0;
    virtual int16_t GetKnobWidth(int32_t mask) const = 0;
    virtual int16_t GetKnobHeight(int32_t mask) const = 0;
    virtual int16_t GetMaxKnobWidth() const = 0;
    virtual int16_t GetMaxKnobHeight() const = 0;
    virtual bool LoadKnobPictures() = 0;

    // One knob centred on the point: its bitmap (through its mask) when the pictures
    // are loaded, else the square inverted.
    void DrawKnob(VPainter& painter, TbPoint point, int32_t mask) const;
    // The present knobs of the rectangle; masks 0 all of them, else those selected.
    void DrawKnobs(VPainter& painter, const TbRect& rect, int32_t masks) const;
    // The first knob, in drawing order, whose rectangle holds the point; 0 none.
    int16_t HitTestKnobs(const TbRect& rect, TbPoint point) const;
    // 'PICT' `number` of the program's resources in the highlight's hue, with 'MASK'
    // `number` when there is one; false when the picture is missing or unreadable.
    static bool LoadKnobPicture(int16_t number, std::unique_ptr<VCachedBitmap>* bitmap);
    void ReloadKnobPictures() { fPicturesLoaded = LoadKnobPictures(); }
    bool PicturesLoaded() const { return fPicturesLoaded; }
    // The rectangle of a knob centred on the point (width by height).
    TbRect KnobRect(TbPoint point, int32_t mask) const;

protected:
    bool fPicturesLoaded = false;
};

class CObjectResizeKnob : public CObjectResizeKnob_Base {
public:
    explicit CObjectResizeKnob(int16_t pictureNumber);
    ~CObjectResizeKnob() override;
    VCachedBitmap* GetKnobBitmap(int32_t) const override { return fBitmap.get(); }
    int16_t GetKnobWidth(int32_t) const override { return fWidth; }
    int16_t GetKnobHeight(int32_t) const override { return fHeight; }
    int16_t GetMaxKnobWidth() const override { return fWidth; }
    int16_t GetMaxKnobHeight() const override { return fHeight; }
    bool LoadKnobPictures() override;

private:
    std::unique_ptr<VCachedBitmap> fBitmap;
    int16_t fPicture = 0;
    int16_t fWidth = 0;
    int16_t fHeight = 0;
};

class CObjectBuildingKnob : public CObjectResizeKnob_Base {
public:
    // The pictures in mask order 1, 2, 4, ..., 128.
    explicit CObjectBuildingKnob(const int16_t (&pictures)[8]);
    ~CObjectBuildingKnob() override;
    VCachedBitmap* GetKnobBitmap(int32_t mask) const override;
    int16_t GetKnobWidth(int32_t mask) const override;
    int16_t GetKnobHeight(int32_t mask) const override;
    int16_t GetMaxKnobWidth() const override { return fMaxWidth; }
    int16_t GetMaxKnobHeight() const override { return fMaxHeight; }
    bool LoadKnobPictures() override;
    // 0 to 7 for the eight single-bit masks, -1 for any other.
    static int IndexOfMask(int32_t mask);

private:
    int16_t fPictures[8] {};
    int16_t fWidths[8] {};
    int16_t fHeights[8] {};
    std::unique_ptr<VCachedBitmap> fBitmaps[8];
    int16_t fMaxWidth = 0;
    int16_t fMaxHeight = 0;
};

inline constexpr int16_t kResizeKnobPicture = 812;
inline constexpr int16_t kBuildingKnobPictures[8] = { 818, 819, 813, 814, 820, 815, 816, 817 };

// The two program-wide knob sets, between the form editor's start and stop (made on
// first use, pictures loaded); null outside.
void StartObjectKnobs();
void StopObjectKnobs();
CObjectResizeKnob* ResizeKnobs();
CObjectBuildingKnob* BuildingKnobs();
