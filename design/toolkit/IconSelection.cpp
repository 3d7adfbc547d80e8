/*
 * Keeps a floating piece of a picture in a bitmap of its own and draws it over a picture at
 * fPosition, whose size may differ from the fContentRect it was lifted at. Ovals and lassos find
 * their inside pixels through fMask and regions through fRegion, with SourceCoordinate mapping a
 * drawn point back to the content. The drawing methods read fPosition and fCleared, so clones are
 * drawn by swapping those fields for a while. Operations save the values they replace and set
 * fLastOperation, from which Undo picks what to do. Copy and Paste carry the shape in a record
 * beside the picture.
 */
#include "design/toolkit/IconSelection.h"

#include "framework/files/VHandleStream.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/VScrap.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

const uint32_t kWhite = gdi::RGB(255, 255, 255);
const uint32_t kBlack = gdi::RGB(0, 0, 0);
constexpr int16_t kSolidPattern = 6;

// The painter keeps the colour and pattern set here, so a caller that goes on painting sets its
// own. An empty rectangle leaves the painter untouched.
void PaintSolid(VPainter& painter, const VRect& r, uint32_t colour)
{
    if (r.width <= 0 || r.height <= 0)
        return;
    painter.SetFillRGBColor(colour);
    painter.SetFillPattern(kSolidPattern);
    painter.PaintRect(r);
}

// Written byte by byte, so the result does not depend on the machine's byte order: 0x52454354
// gives 54 43 45 52.
void PutLittle32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Each byte is widened before its shift; a top byte of 0x80 or more would otherwise run into the
// sign bit of an int. The caller makes sure that four bytes are there.
uint32_t Little32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The content pixel shown at a point of the position (the content stretched over it).
int32_t SourceCoordinate(int32_t at, int32_t length, int32_t contentLength)
{
    if (length <= 0)
        return 0;
    // The product is taken in 64 bits so that it cannot overflow. With 4 content pixels over a
    // length of 10, point 5 gives 20 / 10 = 2 and point 9 gives 36 / 10 = 3, the last pixel. The
    // minimum holds points past the end to that last pixel.
    return std::min(contentLength - 1, int32_t(int64_t(at) * contentLength / length));
}

} // namespace

// ---- SingleStyleText ------------------------------------------------------------------

SingleStyleText::SingleStyleText() : fText(new VMacText()), fFontName(new VMacStr<255>("System")) { }

SingleStyleText::~SingleStyleText()
{
    delete fText;
    delete fFontName;
}

void SingleStyleText::Draw(VPainter& painter, const VRect& rect)
{
    const uint32_t savedColour = painter.GetTextRGBColor();
    const uint8_t savedStyle = painter.GetStyle();
    painter.SetFontName(*fFontName);
    uint8_t style = 0;
    // Face i sets bit i: fFaces[0] and fFaces[2] together give 1 + 4 = 5.
    for (int i = 0; i < 7; ++i)
        if (fFaces[i])
            style = uint8_t(style | (1 << i));
    painter.SetStyle(style);
    painter.SetFontSize(fSize, false);
    painter.SetTextRGBColor(fColor);
    // The clip is narrowed to the box, so text too long for it does not paint over its
    // surroundings. RestoreClip has to pair with this call.
    painter.SaveClip(false);
    painter.SetClipRect(rect, true);
    painter.DrawTextInBox(*fText, int16_t(fJustification), 0, rect, false);
    painter.RestoreClip();
    painter.SetStyle(savedStyle);
    painter.SetTextRGBColor(savedColour);
}

// ---- VIconSelection ---------------------------------------------------------------------

VIconSelection::VIconSelection(VPainter* picture, const VRect& rect)
    : fPosition(rect), fContentRect(0, 0, rect.width, rect.height), fPreviousPosition(rect)
{
    LoadPatterns();
    // An empty rectangle leaves fContent null, which is why the methods using the content test it
    // first. The patterns are loaded before this, so the outline can still be drawn.
    if (rect.width <= 0 || rect.height <= 0)
        return;
    fContent = std::make_unique<VOffscreenPainter>(rect.width, rect.height, 0);
    PaintSolid(*fContent, fContentRect, kWhite);
    if (picture != nullptr)
        fContent->CopyBits(*picture, rect, fContentRect, 0);
}

VIconSelection::~VIconSelection() = default;

void VIconSelection::LoadPatterns()
{
    Handle patterns = TbResourceGet(0x50415423 /* 'PAT#' */, kOutlinePatternsId);
    // A 'PAT#' resource is a 2-byte count followed by 8 bytes a pattern, so 66 bytes hold the
    // eight patterns that fill fPatterns.
    if (patterns != nullptr && *patterns != nullptr && TbHandleGetSize(patterns) >= 2 + 64)
        std::memcpy(fPatterns, *patterns + 2, 64);
    else
        std::memset(fPatterns, 0xFF, sizeof fPatterns); // solid outlines without the resource
}

// Makes a white bitmap with the shape in black; the pixel tests elsewhere take black as inside.
// The shape is painted in content coordinates, with 0, 0 at the top-left corner, so fContentRect
// must be set before the call.
void VIconSelection::BuildMask(const std::function<void(VPainter&)>& paintShape)
{
    if (fContentRect.width <= 0 || fContentRect.height <= 0)
        return;
    fMask = std::make_unique<VOffscreenPainter>(fContentRect.width, fContentRect.height, 1);
    PaintSolid(*fMask, fContentRect, kWhite);
    fMask->SetFillRGBColor(kBlack);
    fMask->SetFillPattern(kSolidPattern);
    fMask->SetLineRGBColor(kBlack);
    paintShape(*fMask);
}

void VIconSelection::WhitenOutsideMask()
{
    if (!fMask || !fContent)
        return;
    // Copy puts the whole content bitmap on the clipboard, so the pixels around the shape have to
    // be white in the bitmap itself and not merely skipped when drawing.
    for (int32_t y = 0; y < fContentRect.height; ++y)
        for (int32_t x = 0; x < fContentRect.width; ++x)
            if (fMask->GetPixel(x, y) != kBlack)
                fContent->SetPixel(x, y, kWhite);
}

void VIconSelection::Draw(VPainter& painter)
{
    // The virtual drawing methods take their place and state from the fields, so each clone is put
    // into them in turn. The selection's own values are kept here and must be back before it is
    // drawn itself.
    const VRect position = fPosition;
    const int16_t cleared = fCleared;
    for (const VIconSelectionCloneRect& clone : fClones) {
        fPosition = clone.position;
        fCleared = clone.cleared;
        if (fCleared)
            EraseArea(painter);
        else
            DrawContent(painter);
    }
    fPosition = position;
    fCleared = cleared;
    if (fCleared)
        EraseArea(painter);
    else
        DrawContent(painter);
    if (fOutlineShown) {
        // Eight bytes a phase: phase 3 starts at byte 24. The phase runs from 0 to 6 and then
        // returns to 0, so repeated calls make the outline move even when the selection stands
        // still.
        painter.SetLinePatternBits(fPatterns + 8 * fPhase);
        DrawOutline(painter);
        painter.SetLinePattern(kSolidPattern);
        fPhase = int16_t((fPhase + 1) % kOutlinePhases);
        // Handles go with the outline: with the outline off, none are drawn, whatever
        // fHandlesShown says.
        if (fHandlesShown)
            DrawHandles(painter);
    }
}

void VIconSelection::DrawContent(VPainter& painter) { DrawMasked(painter); }

void VIconSelection::DrawOutline(VPainter& painter) { painter.FrameRect(fPosition); }

void VIconSelection::EraseArea(VPainter& painter) { PaintErased(painter, fMask != nullptr); }

void VIconSelection::PaintErased(VPainter& painter, bool throughMask)
{
    if (!throughMask || !fMask) {
        PaintSolid(painter, fPosition, kWhite);
        return;
    }
    // Only pixels that the mask has in black are whitened, so the picture around the shape shows
    // through unchanged.
    for (int32_t y = 0; y < fPosition.height; ++y)
        for (int32_t x = 0; x < fPosition.width; ++x)
            if (fMask->GetPixel(SourceCoordinate(x, fPosition.width, fContentRect.width),
                                SourceCoordinate(y, fPosition.height, fContentRect.height)) == kBlack)
                painter.SetPixel(fPosition.x + x, fPosition.y + y, kWhite);
}

void VIconSelection::DrawMasked(VPainter& painter)
{
    if (!fContent)
        return;
    if (!fMask && !fFilled) {
        painter.CopyBits(*fContent, fContentRect, fPosition, 0);
        return;
    }
    // Goes over the target's pixels and looks up the source of each, so a stretched selection has
    // no gaps. With 10 content pixels drawn 20 wide, target column 7 reads column 7 * 10 / 20 = 3.
    for (int32_t y = 0; y < fPosition.height; ++y)
        for (int32_t x = 0; x < fPosition.width; ++x) {
            const int32_t sx = SourceCoordinate(x, fPosition.width, fContentRect.width);
            const int32_t sy = SourceCoordinate(y, fPosition.height, fContentRect.height);
            if (!fMask || fMask->GetPixel(sx, sy) == kBlack)
                painter.SetPixel(fPosition.x + x, fPosition.y + y, fContent->GetPixel(sx, sy));
        }
}

bool VIconSelection::Contains(int32_t x, int32_t y) const
{
    // The right and bottom edges are outside: at x 10 with a width of 5, columns 10 to 14 count.
    return x >= fPosition.x && y >= fPosition.y && x < fPosition.x + fPosition.width &&
           y < fPosition.y + fPosition.height;
}

void VIconSelection::FillWithColour(uint32_t fill, uint32_t pen, const uint8_t pattern[8])
{
    // Saved before being overwritten. Undo swaps these with the current values, so calling it a
    // second time brings the fill back.
    fPreviousFilled = fFilled;
    fPreviousFillColour = fFillColour;
    fLastOperation = kSelectionFilled;
    fFilled = 1;
    fFillColour = fill;
    fPenColour = pen;
    // Without a pattern, the one from an earlier fill stays.
    if (pattern != nullptr)
        std::memcpy(fFillPattern, pattern, 8);
    if (!fFill && fContentRect.width > 0 && fContentRect.height > 0) {
        fFill = std::make_unique<VOffscreenPainter>(fContentRect.width, fContentRect.height, 1);
        PaintSolid(*fFill, fContentRect, kBlack);
        if (fMask)
            fFill->CopyBits(*fMask, fContentRect, fContentRect, 0);
    }
}

int16_t VIconSelection::Undo(VPainter& committed)
{
    switch (fLastOperation) {
    case kSelectionMade:
        // The outline is turned off before Draw, or its pixels would be painted into the committed
        // picture. Draw also puts down the clones there.
        fOutlineShown = 0;
        fFilled = 0;
        Draw(committed);
        return -1;
    case kSelectionMoved:
        // A swap, and fLastOperation stays as it is, so the next Undo moves the selection forward
        // again.
        std::swap(fPosition, fPreviousPosition);
        return 1;
    case kSelectionFilled:
        std::swap(fFilled, fPreviousFilled);
        std::swap(fFillColour, fPreviousFillColour);
        return 1;
    case kSelectionCleared:
        fCleared = fPreviousCleared;
        return 1;
    case kSelectionCloned:
        // Takes off the newest clone. As fLastOperation does not change, further calls go on
        // removing them one at a time.
        if (!fClones.empty())
            fClones.pop_back();
        return 1;
    // A pasted selection ends here until another operation is done on it.
    default:
        return 0;
    }
}

void VIconSelection::DrawHandles(VPainter& painter)
{
    const VRect& p = fPosition;
    // The squares sit at the corners, reaching outwards. For a position at 10, 10 sized 20 by 20
    // they start at 6, 6, then 6, 30, then 30, 6 and 30, 30.
    const int32_t spots[4][2] = {
        { p.x - 4, p.y - 4 }, { p.x - 4, p.y + p.height }, { p.x + p.width, p.y - 4 }, { p.x + p.width, p.y + p.height }
    };
    painter.SetFillRGBColor(kBlack);
    for (const auto& s : spots)
        painter.FillAndFrameRect(s[0], s[1], 5, 5);
}

SelectionHit VIconSelection::HitTest(int32_t x, int32_t y) const
{
    // Contains is virtual, so a point in the empty corner of an oval's rectangle is a miss.
    if (!fHandlesShown)
        return Contains(x, y) ? kHitInside : kHitNothing;
    const VRect& p = fPosition;
    // Rejects what lies beyond the 4-pixel band around the position. Within the band, a point
    // outside the four handles falls through to Contains and misses: for 10, 10 sized 20 by 20,
    // the point 7, 8 hits the top-left handle, while 7, 20 hits nothing.
    if (x < p.x - 4 || y < p.y - 4 || x >= p.x + p.width + 4 || y >= p.y + p.height + 4)
        return kHitNothing;
    auto in = [&](int32_t hx, int32_t hy) { return x >= hx && x < hx + 4 && y >= hy && y < hy + 4; };
    if (in(p.x - 4, p.y - 4))
        return kHitTopLeft;
    if (in(p.x + p.width, p.y - 4))
        return kHitTopRight;
    if (in(p.x - 4, p.y + p.height))
        return kHitBottomLeft;
    if (in(p.x + p.width, p.y + p.height))
        return kHitBottomRight;
    return Contains(x, y) ? kHitInside : kHitNothing;
}

void VIconSelection::AddClone()
{
    // A clone at the very same rectangle is not added again, and fLastOperation is then left
    // alone, so Undo still acts on the operation before.
    for (const VIconSelectionCloneRect& c : fClones)
        if (c.position.x == fPosition.x && c.position.y == fPosition.y && c.position.width == fPosition.width &&
            c.position.height == fPosition.height)
            return;
    fClones.emplace_back(fPosition, fCleared);
    fLastOperation = kSelectionCloned;
}

// Draws the clones alone, without the selection or its outline, by the same field swapping as
// Draw. With forget false they stay in the list and will be drawn again.
void VIconSelection::StampClones(VPainter& painter, bool forget)
{
    const VRect position = fPosition;
    const int16_t cleared = fCleared;
    for (const VIconSelectionCloneRect& clone : fClones) {
        fPosition = clone.position;
        fCleared = clone.cleared;
        if (fCleared)
            EraseArea(painter);
        else
            DrawContent(painter);
    }
    fPosition = position;
    fCleared = cleared;
    if (forget)
        fClones.clear();
}

// Unlike SetPosition, this can be undone, one step deep: after moves from A to B to C, Undo gives
// B and a second Undo gives C again.
void VIconSelection::MoveTo(const VRect& position)
{
    fPreviousPosition = fPosition;
    fPosition = position;
    fLastOperation = kSelectionMoved;
}

void VIconSelection::SetCleared(bool cleared)
{
    fPreviousCleared = fCleared;
    fCleared = cleared ? 1 : 0;
    fLastOperation = kSelectionCleared;
}

bool VIconSelection::PutShapeOnClipboard(VScrap& scrap)
{
    const std::vector<uint8_t> record = SelectionShapeRecord(*this);
    return scrap.PutData(kSelectionShapeKind, record.data(), int32_t(record.size()));
}

bool VIconSelection::Copy(VScrap& scrap)
{
    // A text selection has no content bitmap, so it is not copied here.
    if (!fContent)
        return false;
    std::unique_ptr<VPictData> picture(fContent->MakePict());
    if (!picture)
        return false;
    if (auto* clipboard = dynamic_cast<VClipScrap*>(&scrap)) {
        // Clearing comes first, since the picture and the shape record are two entries that have
        // to lie on the clipboard together.
        clipboard->Clear();
        if (!clipboard->PutPicture(*picture))
            return false;
    } else if (Handle h = picture->GetHandle()) {
        if (!scrap.PutData("PICT"_os, *h, TbHandleGetSize(h)))
            return false;
    }
    return PutShapeOnClipboard(scrap);
}

// Rectangles, ovals and text give just the four bytes of the code. Paste reads this layout back,
// so the two have to change together.
std::vector<uint8_t> SelectionShapeRecord(const VIconSelection& selection)
{
    std::vector<uint8_t> out;
    const OSType code = selection.ShapeCode();
    PutLittle32(out, code);
    if (const auto* lasso = dynamic_cast<const VIconLassoSelection*>(&selection)) {
        Handle h = TbHandleNew(0);
        {
            VHandleStream stream(h);
            stream.OpenWriting();
            const_cast<VPolygon&>(lasso->Polygon()).WriteToStream(&stream, 0);
            stream.CloseWriting(true);
        }
        out.insert(out.end(), *h, *h + TbHandleGetSize(h));
        TbHandleDispose(h);
    } else if (const auto* region = dynamic_cast<const VIconRegionSelection*>(&selection)) {
        Handle h = TbHandleNew(0);
        const_cast<VRegion&>(region->Region()).SaveToHandle(h, 0);
        const int32_t n = TbHandleGetSize(h);
        // The region's block has no fixed size, so its length goes first: a block of 40 bytes
        // makes a record of 4 + 4 + 40 = 48.
        PutLittle32(out, uint32_t(n));
        out.insert(out.end(), *h, *h + n);
        TbHandleDispose(h);
    }
    return out;
}

std::unique_ptr<VIconSelection> VIconSelection::Paste(VScrap& scrap)
{
    std::unique_ptr<VPictData> picture;
    if (auto* clipboard = dynamic_cast<VClipScrap*>(&scrap))
        picture.reset(clipboard->GetPicture());
    else if (Handle h = scrap.GetData("PICT"_os))
        picture = std::make_unique<VPictData>(h, true);
    if (!picture || picture->GetWidth() <= 0 || picture->GetHeight() <= 0)
        return nullptr;
    const VRect rect(0, 0, picture->GetWidth(), picture->GetHeight());
    VOffscreenPainter pixels(rect.width, rect.height, 0);
    // The picture need not paint each of its points, so the bitmap starts out white.
    PaintSolid(pixels, rect, kWhite);
    {
        VPicture drawn(new VPictData(*picture));
        drawn.SetPosition(0, 0);
        drawn.SetSize(rect.width, rect.height);
        drawn.displayMode = 5;
        pixels.DrawPicture(drawn, 1.0);
    }

    std::vector<uint8_t> record;
    if (Handle shape = scrap.GetData(kSelectionShapeKind)) {
        // The bytes are copied out so that the handle can go at once, and the checks below work on
        // the vector's size.
        record.assign(*shape, *shape + TbHandleGetSize(shape));
        TbHandleDispose(shape);
    }
    std::unique_ptr<VIconSelection> made;
    // A missing record, or one too short to hold a code, counts as a rectangle.
    const OSType code = record.size() >= 4 ? Little32(record.data()) : kShapeRect;
    if (code == kShapeOval) {
        made = std::make_unique<VIconOvalSelection>(&pixels, rect);
    } else if (code == kShapePolygon) {
        // The polygon record: its tag, a 16-bit count and the points, which must all be
        // in the bytes that are there.
        VPolygon polygon;
        bool whole = false;
        // The code and the polygon's 6-byte head. It also makes bytes 8 and 9, the point count,
        // readable below.
        if (record.size() >= 4 + 6) {
            Handle h = TbHandleNew(int32_t(record.size() - 4));
            std::memcpy(*h, record.data() + 4, record.size() - 4);
            {
                VHandleStream stream(h);
                stream.OpenReading();
                const uint32_t points = uint32_t(record[8]) | uint32_t(record[9]) << 8;
                // The count is checked against the bytes before the polygon is read: 3 points need
                // 6 + 3 * 8 = 30 bytes after the code, a record of 34. A larger count stops the
                // test here and the selection becomes a rectangle.
                whole = 6 + int64_t(points) * 8 <= int64_t(record.size() - 4) &&
                        polygon.ReadFromStream(&stream, 0) == 0 && polygon.GetCount() > 0;
                stream.CloseReading();
            }
            TbHandleDispose(h);
        }
        if (whole) {
            // Stored relative to the selection: the lasso constructor takes picture
            // coordinates, here the pasted picture's own.
            made = std::make_unique<VIconLassoSelection>(&pixels, rect, polygon);
        } else {
            made = std::make_unique<VIconRectSelection>(&pixels, rect);
        }
    } else if (code == kShapeRegion) {
        VRegion region;
        bool whole = false;
        if (record.size() >= 8) {
            const uint32_t n = Little32(record.data() + 4);
            // The size is known to be 8 or more, so the subtraction cannot wrap below zero. A
            // record of 48 bytes allows n up to 40.
            if (n > 0 && uint64_t(n) <= record.size() - 8) {
                Handle h = TbHandleNew(int32_t(n));
                std::memcpy(*h, record.data() + 8, n);
                whole = region.LoadFromHandle(h, 0) == 0;
                TbHandleDispose(h);
            }
        }
        if (whole)
            made = std::make_unique<VIconRegionSelection>(&pixels, rect, region);
        else
            made = std::make_unique<VIconRectSelection>(&pixels, rect);
    } else if (code == kShapeRect) {
        made = std::make_unique<VIconRectSelection>(&pixels, rect);
    } else {
        return nullptr;
    }
    // The constructors leave kSelectionMade, for which Undo would paint the selection into the
    // picture. These pixels did not come from there, so the operation is changed.
    made->fLastOperation = kSelectionPasted;
    return made;
}

// ---- Shapes -------------------------------------------------------------------------------

VIconRectSelection::VIconRectSelection(VPainter* picture, const VRect& rect) : VIconSelection(picture, rect) { }

void VIconRectSelection::DrawContent(VPainter& painter)
{
    // A fill takes the place of the pixels when drawing; fContent keeps them, so undoing the fill
    // shows them again.
    if (fFilled)
        PaintSolid(painter, fPosition, fFillColour);
    else if (fContent)
        painter.CopyBits(*fContent, fContentRect, fPosition, 0);
}

void VIconRectSelection::EraseArea(VPainter& painter)
{
    if (fLastOperation == kSelectionMade)
        PaintSolid(painter, fPosition, kWhite);
}

VIconOvalSelection::VIconOvalSelection(VPainter* picture, const VRect& rect) : VIconSelection(picture, rect)
{
    // The mask has to exist before the whitening, which does nothing without one. Both rely on the
    // fContentRect set by the base constructor.
    BuildMask([&](VPainter& mask) { mask.PaintOval(0, 0, fContentRect.width, fContentRect.height); });
    WhitenOutsideMask();
}

void VIconOvalSelection::DrawOutline(VPainter& painter)
{
    painter.FrameOval(fPosition.x, fPosition.y, fPosition.width, fPosition.height);
}

bool VIconOvalSelection::Contains(int32_t x, int32_t y) const
{
    // The rectangle test comes first, so the offsets passed on are never negative and stay below
    // the width and height. Without a mask, no point is inside.
    if (!VIconSelection::Contains(x, y) || !fMask)
        return false;
    return fMask->GetPixel(SourceCoordinate(x - fPosition.x, fPosition.width, fContentRect.width),
                           SourceCoordinate(y - fPosition.y, fPosition.height, fContentRect.height)) == kBlack;
}

VIconLassoSelection::VIconLassoSelection(VPainter* picture, const VRect& rect, const VPolygon& polygon)
    : VIconSelection(picture, rect)
{
    for (int32_t i = 0; i < polygon.GetCount(); ++i) {
        const VPoint p = polygon.GetPoint(i);
        // Made relative to the corner, so moving the selection needs no change to the points: with
        // the rectangle at 30, 40, the point 35, 50 becomes 5, 10.
        fPolygon.AddPoint(p.x - rect.x, p.y - rect.y);
    }
    BuildMask([&](VPainter& mask) { mask.PaintPolygon(fPolygon); });
    WhitenOutsideMask();
}

void VIconLassoSelection::DrawOutline(VPainter& painter)
{
    // The points are relative, so the origin is shifted to the selection while they are drawn. It
    // must be popped again, or later drawing would land displaced.
    painter.PushOrigin(fPosition.x, fPosition.y);
    painter.FramePolygon(fPolygon);
    painter.PopOrigin();
}

bool VIconLassoSelection::Contains(int32_t x, int32_t y) const
{
    if (!VIconSelection::Contains(x, y) || !fMask)
        return false;
    return fMask->GetPixel(SourceCoordinate(x - fPosition.x, fPosition.width, fContentRect.width),
                           SourceCoordinate(y - fPosition.y, fPosition.height, fContentRect.height)) == kBlack;
}

bool VIconLassoSelection::PutShapeOnClipboard(VScrap& scrap) { return VIconSelection::PutShapeOnClipboard(scrap); }

VIconRegionSelection::VIconRegionSelection(VPainter* picture, const VRect& rect, const VRegion& region)
    : VIconSelection(picture, rect)
{
    fRegion.CopyFrom(region);
    // Shifted on the copy, so the caller's region stays as it was: a region at 35, 50 in a
    // rectangle at 30, 40 lies at 5, 10.
    fRegion.SetPosition(region.x - rect.x, region.y - rect.y);
    if (fContent) {
        // No mask is built for this shape; the region itself is asked for each point, here and
        // when drawing, erasing and hit testing.
        for (int32_t y = 0; y < fContentRect.height; ++y)
            for (int32_t x = 0; x < fContentRect.width; ++x)
                if (!fRegion.ContainsPoint(VPoint(x, y)))
                    fContent->SetPixel(x, y, kWhite);
    }
}

void VIconRegionSelection::DrawContent(VPainter& painter)
{
    if (!fContent)
        return;
    for (int32_t y = 0; y < fPosition.height; ++y)
        for (int32_t x = 0; x < fPosition.width; ++x) {
            const int32_t sx = SourceCoordinate(x, fPosition.width, fContentRect.width);
            const int32_t sy = SourceCoordinate(y, fPosition.height, fContentRect.height);
            // Points outside the region are left untouched in the target. Inside it, the fill
            // colour replaces the content when one is set.
            if (fRegion.ContainsPoint(VPoint(sx, sy)))
                painter.SetPixel(fPosition.x + x, fPosition.y + y, fFilled ? fFillColour : fContent->GetPixel(sx, sy));
        }
}

void VIconRegionSelection::DrawOutline(VPainter& painter)
{
    painter.PushOrigin(fPosition.x, fPosition.y);
    painter.FrameRegion(fRegion);
    painter.PopOrigin();
}

void VIconRegionSelection::EraseArea(VPainter& painter)
{
    // Uses the same mapping as DrawContent, so it whitens exactly the pixels that would have been
    // drawn.
    for (int32_t y = 0; y < fPosition.height; ++y)
        for (int32_t x = 0; x < fPosition.width; ++x)
            if (fRegion.ContainsPoint(VPoint(SourceCoordinate(x, fPosition.width, fContentRect.width),
                                             SourceCoordinate(y, fPosition.height, fContentRect.height))))
                painter.SetPixel(fPosition.x + x, fPosition.y + y, kWhite);
}

bool VIconRegionSelection::Contains(int32_t x, int32_t y) const
{
    return VIconSelection::Contains(x, y) &&
           fRegion.ContainsPoint(VPoint(SourceCoordinate(x - fPosition.x, fPosition.width, fContentRect.width),
                                        SourceCoordinate(y - fPosition.y, fPosition.height, fContentRect.height)));
}

bool VIconRegionSelection::PutShapeOnClipboard(VScrap& scrap) { return VIconSelection::PutShapeOnClipboard(scrap); }

VIconTexteSelection::VIconTexteSelection(const VRect& rect) : VIconSelection(nullptr, rect)
{
    // Drops the white bitmap made by the base constructor; the text is drawn straight from fText.
    fContent.reset();
    fKindTag = kTextSelectionTag;
    fHandlesShown = 1;
}

// The text is laid out anew in the current box at its own font size, so resizing the selection
// changes the room for the text and not its letters.
void VIconTexteSelection::DrawContent(VPainter& painter) { fText.Draw(painter, fPosition); }

void VIconTexteSelection::DrawOutline(VPainter& painter) { painter.FrameRect(fPosition); }
