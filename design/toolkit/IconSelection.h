// The icon editor's floating selections: pixels lifted out of the picture (or pasted)
// that are moved, resized, cleared, filled and stamped (clones) before they are
// dropped back. One subclass per shape; the text tool's box is a selection too.
//
// Pixels: the content bitmap holds the lifted pixels (white outside the shape); a
// one-bit mask marks the pixels inside ovals and lassos. Drawing puts the inside
// pixels over the picture and leaves the outside ones; an erased area shows white.
//
// Clipboard shape record 'sinf' (every 32-bit value little-endian, the code 'RECT'
// the value 0x52454354 stored low byte first):
//     'RECT'                         rectangle, text
//     'OVAL'                         oval
//     'POLY', the polygon's stream record (framework/graphics/VShape.h)
//     'RGN_', length n, n bytes of the region's stored block
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/graphics/VShape.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VOffscreenPainter;
class VPainter;
class VPictData;
class VScrap;

inline constexpr OSType kSelectionShapeKind = 0x73696E66; // 'sinf'
inline constexpr OSType kShapeRect = 0x52454354;          // 'RECT'
inline constexpr OSType kShapeOval = 0x4F56414C;          // 'OVAL'
inline constexpr OSType kShapePolygon = 0x504F4C59;       // 'POLY'
inline constexpr OSType kShapeRegion = 0x52474E5F;        // 'RGN_'
inline constexpr OSType kTextSelectionTag = 0x54455854;   // 'TEXT'
inline constexpr int16_t kOutlinePatternsId = 550;        // 'PAT#'
inline constexpr int16_t kOutlinePhases = 7;

// What the selection's last operation was (its undo).
enum SelectionOperation : int16_t {
    kSelectionMade = 0, kSelectionPasted = 1, kSelectionMoved = 2, kSelectionFilled = 3, kSelectionCleared = 4,
    kSelectionCloned = 5,
};

// The hit of a point: outside, inside, or one of the four handles.
enum SelectionHit : int16_t {
    kHitNothing = 0, kHitInside = 1, kHitTopLeft = 6, kHitTopRight = 7, kHitBottomRight = 8, kHitBottomLeft = 9,
};

class VIconSelectionCloneRect : public VObject {
public:
    VIconSelectionCloneRect(const VRect& r, int16_t c) : position(r), cleared(c) { }
    VRect position;
    int16_t cleared = 0;
};

// The text tool's text and its style.
class SingleStyleText : public VObject {
public:
    SingleStyleText();
    ~SingleStyleText() override;
    void Draw(VPainter& painter, const VRect& rect);

    VMacText* fText = nullptr;     // owned
    int32_t fJustification = 0;    // 0 to 3
    VMacStr<255>* fFontName = nullptr; // owned
    int16_t fSize = 12;
    uint32_t fColor = 0;
    uint8_t fFaces[7] = {};
};

class VIconSelection {
public:
    virtual ~VIconSelection();
    VIconSelection(const VIconSelection&) = delete;
    VIconSelection& operator=(const VIconSelection&) = delete;

    // Clones first, then the selection (erased or its pixels), then its outline in the
    // current phase, which then advances.
    virtual void Draw(VPainter& painter);
    virtual void DrawContent(VPainter& painter);
    virtual void DrawOutline(VPainter& painter);
    virtual void EraseArea(VPainter& painter);
    virtual void DrawMasked(VPainter& painter);
    virtual bool Contains(int32_t x, int32_t y) const;
    virtual void FillWithColour(uint32_t fill, uint32_t pen, const uint8_t pattern[8]);
    // -1 a tool's selection given back to the picture (the caller deletes it), 1 an
    // operation undone, 0 nothing to undo.
    virtual int16_t Undo(VPainter& committed);
    virtual bool PutShapeOnClipboard(VScrap& scrap);
    virtual bool Copy(VScrap& scrap);
    virtual OSType ShapeCode() const { return kShapeRect; }

    void DrawHandles(VPainter& painter);
    SelectionHit HitTest(int32_t x, int32_t y) const;
    void AddClone();
    void StampClones(VPainter& painter, bool forget);
    // Moved or resized (undoable).
    void MoveTo(const VRect& position);
    void SetCleared(bool cleared);

    const VRect& Position() const { return fPosition; }
    void SetPosition(const VRect& r) { fPosition = r; }
    int16_t Phase() const { return fPhase; }
    int16_t LastOperation() const { return fLastOperation; }
    bool IsCleared() const { return fCleared != 0; }
    bool IsFilled() const { return fFilled != 0; }
    uint32_t FillColour() const { return fFillColour; }
    int32_t CloneCount() const { return int32_t(fClones.size()); }
    bool HasClones() const { return !fClones.empty(); }
    void ShowOutline(bool on) { fOutlineShown = on; }
    bool OutlineShown() const { return fOutlineShown != 0; }
    void ShowHandles(bool on) { fHandlesShown = on; }
    VOffscreenPainter* Content() const { return fContent.get(); }
    VOffscreenPainter* Mask() const { return fMask.get(); }
    OSType KindTag() const { return fKindTag; }

    // A selection of the clipboard's 'PICT' shaped by its 'sinf' (a rectangle without
    // one, or with a record that does not hold together); null without a picture or
    // for an unknown shape code.
    static std::unique_ptr<VIconSelection> Paste(VScrap& scrap);

protected:
    // Lifts the pixels of the rectangle of the picture (when given) into the content.
    VIconSelection(VPainter* picture, const VRect& rect);
    // The shape's one-bit mask over the content rectangle (null: no mask).
    void BuildMask(const std::function<void(VPainter&)>& paintShape);
    // The pixels inside the mask, white outside.
    void WhitenOutsideMask();
    void PaintErased(VPainter& painter, bool throughMask);
    void LoadPatterns();

    VRect fPosition;
    VRect fContentRect;
    std::unique_ptr<VOffscreenPainter> fContent, fMask, fFill;
    OSType fKindTag = 0;
    uint8_t fPatterns[64] = {};
    int16_t fPhase = 0;
    int16_t fOutlineShown = 1, fHandlesShown = 0;
    int16_t fCleared = 0;
    int16_t fFilled = 0;
    uint32_t fFillColour = 0, fPenColour = 0;
    uint8_t fFillPattern[8] = {};
    int16_t fPreviousFilled = 0;
    uint32_t fPreviousFillColour = 0;
    int16_t fLastOperation = kSelectionMade;
    VRect fPreviousPosition;
    int16_t fPreviousCleared = 0;
    std::vector<VIconSelectionCloneRect> fClones;
};

class VIconRectSelection : public VIconSelection {
public:
    VIconRectSelection(VPainter* picture, const VRect& rect);
    void DrawContent(VPainter& painter) override;
    void EraseArea(VPainter& painter) override;
};

class VIconOvalSelection : public VIconSelection {
public:
    VIconOvalSelection(VPainter* picture, const VRect& rect);
    void DrawContent(VPainter& painter) override { DrawMasked(painter); }
    void DrawOutline(VPainter& painter) override;
    void EraseArea(VPainter& painter) override { PaintErased(painter, true); }
    bool Contains(int32_t x, int32_t y) const override;
    OSType ShapeCode() const override { return kShapeOval; }
};

class VIconLassoSelection : public VIconSelection {
public:
    // The polygon in picture coordinates; the rectangle its bounds.
    VIconLassoSelection(VPainter* picture, const VRect& rect, const VPolygon& polygon);
    void DrawContent(VPainter& painter) override { DrawMasked(painter); }
    void DrawOutline(VPainter& painter) override;
    void EraseArea(VPainter& painter) override { PaintErased(painter, true); }
    bool Contains(int32_t x, int32_t y) const override;
    bool PutShapeOnClipboard(VScrap& scrap) override;
    OSType ShapeCode() const override { return kShapePolygon; }
    // Relative to the selection's top-left corner.
    const VPolygon& Polygon() const { return fPolygon; }

private:
    VPolygon fPolygon;
};

class VIconRegionSelection : public VIconSelection {
public:
    // The region in picture coordinates.
    VIconRegionSelection(VPainter* picture, const VRect& rect, const VRegion& region);
    void DrawContent(VPainter& painter) override;
    void DrawOutline(VPainter& painter) override;
    void EraseArea(VPainter& painter) override;
    bool Contains(int32_t x, int32_t y) const override;
    bool PutShapeOnClipboard(VScrap& scrap) override;
    OSType ShapeCode() const override { return kShapeRegion; }
    // Relative to the selection's top-left corner.
    const VRegion& Region() const { return fRegion; }

private:
    VRegion fRegion;
};

class VIconTexteSelection : public VIconSelection {
public:
    explicit VIconTexteSelection(const VRect& rect);
    void DrawContent(VPainter& painter) override;
    void DrawOutline(VPainter& painter) override;
    void EraseArea(VPainter&) override { }
    SingleStyleText& Text() { return fText; }

private:
    SingleStyleText fText;
};

// The 'sinf' record of a shape.
std::vector<uint8_t> SelectionShapeRecord(const VIconSelection& selection);
