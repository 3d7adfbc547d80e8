/*
 * Holds the geometry of the drawing shapes: plain bounds, and the lines, arcs, regions and
 * polygons built on them. The base works on x, y, width and height alone. A region keeps its area
 * in a GDI handle and a polygon its points in a memory handle, and for both the four fields are a
 * copy of the extent that must follow each change. Polygons become regions through CopyPoints, and
 * shapes join a region through CombineWith, which refreshes the bounds. Regions are saved to and
 * loaded from handles, polygons written to and read from streams.
 */
#include "framework/graphics/VShape.h"

#include "framework/files/VFileError.h"
#include "framework/files/VStream.h"
#include "framework/services/FrameServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---- VPoint

void VPoint::GetXY(int32_t* outX, int32_t* outY) const
{
    if (outX)
        *outX = x;
    if (outY)
        *outY = y;
}

void VPoint::Set(int32_t newX, int32_t newY)
{
    x = newX;
    y = newY;
}

void VPoint::Offset(int32_t dx, int32_t dy)
{
    x += dx;
    y += dy;
}

// ---- VShape

VShape::VShape(int32_t x, int32_t y, int32_t width, int32_t height)
    : x(x), y(y), width(width < 0 ? -width : width), height(height < 0 ? -height : height)
{
}

VShape& VShape::operator=(const VShape& other)
{
    x = other.x;
    y = other.y;
    width = other.width;
    height = other.height;
    return *this;
}

VShape::~VShape() = default;

void VShape::SetPosition(int32_t newX, int32_t newY)
{
    x = newX;
    y = newY;
}

void VShape::SetSize(int32_t newWidth, int32_t newHeight)
{
    // Takes the sizes as they are: unlike the constructor, it does not turn a negative one
    // positive.
    width = newWidth;
    height = newHeight;
}

// The right and bottom edges are outside: with x 10 and width 5, the points 10 to 14 are in and 15
// is not.
bool VShape::ContainsPoint(const VPoint& p) const { return x <= p.x && p.x < x + width && y <= p.y && p.y < y + height; }

// The same test for a point measured from the shape's own corner.
bool VShape::ContainsLocalPoint(const VPoint& p) const { return 0 <= p.x && p.x < width && 0 <= p.y && p.y < height; }

void VShape::Inset(int32_t dx, int32_t dy)
{
    x += dx;
    y += dy;
    // Each side moves, so the size changes by twice the inset; negative values enlarge. There is
    // no lower limit: width 10 with dx 6 becomes -2, which IsEmpty counts as empty.
    width -= 2 * dx;
    height -= 2 * dy;
}

bool VShape::Intersects(const VShape& o) const
{
    // Touching edges count: 0 to 10 and 10 to 20 intersect here, though Intersect gives an empty
    // shape for them.
    return o.x + o.width >= x && o.y + o.height >= y && x + width >= o.x && y + height >= o.y;
}

void VShape::SetEmpty() { x = y = width = height = 0; }

bool VShape::IsEmpty() const { return width <= 0 || height <= 0; }

void VShape::SetBounds(const VShape& other)
{
    // Read in full before the setters run, so the values hold even if other is this object.
    int32_t ox = other.x, oy = other.y, ow = other.width, oh = other.height;
    SetPosition(ox, oy);
    SetSize(ow, oh);
}

void VShape::SetBoundsFromFrame(const VFrame& frame) { SetBounds(VRect(frame)); }

void VShape::Union(const VShape& o)
{
    // An empty shape still counts with its position: all zeros joined with a 10 x 10 shape at (50,
    // 50) gives 60 x 60 at (0, 0).
    int32_t left = std::min(x, o.x), top = std::min(y, o.y);
    int32_t right = std::max(x + width, o.x + o.width), bottom = std::max(y + height, o.y + o.height);
    SetPosition(left, top);
    SetSize(right - left, bottom - top);
}

void VShape::Intersect(const VShape& o)
{
    int32_t left = std::max(x, o.x), top = std::max(y, o.y);
    int32_t right = std::min(x + width, o.x + o.width), bottom = std::min(y + height, o.y + o.height);
    if (left >= right || top >= bottom) {
        SetPosition(0, 0);
        SetSize(0, 0);
        return;
    }
    SetPosition(left, top);
    SetSize(right - left, bottom - top);
}

bool VShape::Equals(const VShape& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }

void VShape::GetMacRect(TbRect* rect) const
{
    // A TbRect runs top, left, bottom, right in 16 bits, so coordinates must lie within -32768 to
    // 32767; 40000 would turn into -25536.
    if (rect)
        *rect = TbRect { int16_t(y), int16_t(x), int16_t(y + height), int16_t(x + width) };
}

void VShape::GetWinRect(gdi::RECT* rect) const
{
    if (rect)
        *rect = gdi::RECT { x, y, x + width, y + height };
}

// ---- Kinds

VRect::VRect(const VFrame& frame)
{
    FramePositionInParent(frame, &x, &y);
    FrameSize(frame, &width, &height);
}

VRect::VRect(uint32_t topLeft, uint32_t bottomRight)
{
    // The low word is vertical, the high word horizontal, both signed: 0x00140005 is left 20, top
    // 5. With 0x0032001E as the other corner, right 50 and bottom 30, the size is 30 x 25.
    int32_t top = int16_t(topLeft & 0xFFFF), left = int16_t(topLeft >> 16);
    int32_t bottom = int16_t(bottomRight & 0xFFFF), right = int16_t(bottomRight >> 16);
    x = left;
    y = top;
    width = right - left;
    height = bottom - top;
}

VRect VRect::FromEdges(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The edges are not put in order: a right edge below the left gives a negative width.
    VRect r;
    r.x = left;
    r.y = top;
    r.width = right - left;
    r.height = bottom - top;
    return r;
}

VOval::~VOval() = default;
VRoundRect::~VRoundRect() = default;

// The remainder keeps its sign: 725 becomes 5 and -450 becomes -90.
VArc::VArc(int32_t x, int32_t y, int32_t width, int32_t height, int16_t startDegrees, int16_t arcDegrees)
    : VShape(x, y, width, height), startAngle(startDegrees % 360), arcAngle(arcDegrees % 360)
{
}

VArc::VArc(int32_t x, int32_t y, int32_t width, int32_t height, double start, double arc)
    : VShape(x, y, width, height), startAngle(std::fmod(start, 360.0)), arcAngle(std::fmod(arc, 360.0))
{
}

// The position is the left end point, not the top left corner of the bounds. From (10, 20) to (4,
// 26) the left end is (4, 26) and the other lies above it, so descending is false and y is the
// lower end.
VLine::VLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // The left end point; the first one when both share x.
    bool firstIsLeft = x1 <= x2;
    int32_t lx = firstIsLeft ? x1 : x2, ly = firstIsLeft ? y1 : y2, ry = firstIsLeft ? y2 : y1;
    x = lx;
    y = ly;
    width = std::abs(x2 - x1);
    height = std::abs(y2 - y1);
    descending = ry >= ly;
}

void VLine::SetSize(int32_t newWidth, int32_t newHeight)
{
    // The sign of the height carries the direction: -6 stores height 6 and a line that rises to
    // the right. It must be read before the sign is dropped.
    descending = newHeight >= 0;
    VShape::SetSize(newWidth, newHeight < 0 ? -newHeight : newHeight);
}

// ---- VRegion

VRegion::VRegion() : fHandle(gdi::CreateRectRgn(0, 0, 0, 0)), fOwned(true) { UpdateBounds(); }

VRegion::VRegion(int32_t x, int32_t y, int32_t width, int32_t height)
    : fHandle(gdi::CreateRectRgn(x, y, x + width, y + height)), fOwned(true)
{
    UpdateBounds();
}

VRegion::VRegion(const VShape& r) : VRegion(r.x, r.y, r.width, r.height) { }

VRegion::VRegion(const VOval& o) : fHandle(gdi::CreateEllipticRgn(o.x, o.y, o.x + o.width, o.y + o.height)), fOwned(true)
{
    UpdateBounds();
}

VRegion::VRegion(const VRoundRect& r)
    : fHandle(gdi::CreateRoundRectRgn(r.x, r.y, r.x + r.width, r.y + r.height, r.cornerWidth, r.cornerHeight)), fOwned(true)
{
    UpdateBounds();
}

VRegion::VRegion(const VPolygon& polygon) : fOwned(true)
{
    std::vector<gdi::POINT> points(size_t(polygon.GetCount()));
    polygon.CopyPoints(points.data());
    fHandle = gdi::CreatePolygonRgn(points.data(), polygon.GetCount(), gdi::WINDING);
    // These bounds come from the polygon's points, while the other constructors take the region's
    // box.
    x = polygon.x;
    y = polygon.y;
    width = polygon.width;
    height = polygon.height;
}

// The copy gets a region of its own and owns it, even when the other object only borrows its
// handle, so each can be destroyed independently.
VRegion::VRegion(const VRegion& other) : VShape(), fHandle(gdi::CreateRectRgn(0, 0, 0, 0)), fOwned(true)
{
    gdi::CombineRgn(fHandle, other.fHandle, nullptr, gdi::RGN_COPY);
    UpdateBounds();
}

VRegion::VRegion(gdi::HRGN handle, bool owned) : fHandle(handle), fOwned(owned) { UpdateBounds(); }

VRegion::~VRegion()
{
    if (fOwned && fHandle)
        gdi::DeleteObject(fHandle);
}

// Has to run after each change of the region made through its handle. A null handle gives bounds
// of zero.
void VRegion::UpdateBounds()
{
    gdi::RECT box { 0, 0, 0, 0 };
    if (fHandle)
        gdi::GetRgnBox(fHandle, &box);
    x = box.left;
    y = box.top;
    width = box.right - box.left;
    height = box.bottom - box.top;
}

void VRegion::SetPosition(int32_t newX, int32_t newY)
{
    // The shift is the distance from the stored position, so x and y must match the region
    // beforehand: from 10 to 25 it moves by 15.
    gdi::OffsetRgn(fHandle, newX - x, newY - y);
    x = newX;
    y = newY;
}

bool VRegion::ContainsPoint(const VPoint& p) const { return gdi::PtInRegion(fHandle, p.x, p.y); }

// Local points count from the corner of the region's box, so that corner is added back.
bool VRegion::ContainsLocalPoint(const VPoint& p) const { return gdi::PtInRegion(fHandle, p.x + x, p.y + y); }

bool VRegion::Intersects(const VShape& o) const
{
    gdi::RECT r { o.x, o.y, o.x + o.width, o.y + o.height };
    // Tests the region's real area, not its box: a rectangle lying wholly in a hole does not
    // intersect.
    return gdi::RectInRegion(fHandle, &r);
}

void VRegion::SetEmpty()
{
    gdi::HRGN empty = gdi::CreateRectRgn(0, 0, 0, 0);
    if (fOwned) {
        gdi::DeleteObject(fHandle);
        fHandle = empty;
    } else {
        // A borrowed handle is emptied in place, because its owner still uses it and must not find
        // it deleted.
        gdi::CombineRgn(fHandle, empty, nullptr, gdi::RGN_COPY);
        gdi::DeleteObject(empty);
    }
    x = y = width = height = 0;
}

bool VRegion::IsEmpty() const { return width == 0 && height == 0; }

void VRegion::CombineWith(gdi::HRGN other, int32_t mode)
{
    // RGN_COPY reads only the first source, so other goes there. In the other modes this region
    // comes first, which matters for a difference: other is taken away from it.
    gdi::CombineRgn(fHandle, mode == gdi::RGN_COPY ? other : fHandle, other, mode);
    UpdateBounds();
}

// Uses up the handle: temporary is deleted here, so the caller must not keep it.
void VRegion::CombineTemporary(gdi::HRGN temporary, int32_t mode)
{
    CombineWith(temporary, mode);
    gdi::DeleteObject(temporary);
}

void VRegion::CombineShape(const VShape& r, int32_t mode)
{
    CombineTemporary(gdi::CreateRectRgn(r.x, r.y, r.x + r.width, r.y + r.height), mode);
}

void VRegion::CombineRound(const VRoundRect& r, int32_t mode)
{
    CombineTemporary(gdi::CreateRoundRectRgn(r.x, r.y, r.x + r.width, r.y + r.height, r.cornerWidth, r.cornerHeight), mode);
}

void VRegion::CombineOval(const VOval& o, int32_t mode)
{
    CombineTemporary(gdi::CreateEllipticRgn(o.x, o.y, o.x + o.width, o.y + o.height), mode);
}

void VRegion::CombinePolygon(const VPolygon& polygon, int32_t mode)
{
    std::vector<gdi::POINT> points(size_t(polygon.GetCount()));
    polygon.CopyPoints(points.data());
    // WINDING fills parts that the outline goes around more than once, such as the middle of a
    // five-pointed star drawn in one stroke.
    CombineTemporary(gdi::CreatePolygonRgn(points.data(), polygon.GetCount(), gdi::WINDING), mode);
}

void VRegion::SetHandle(gdi::HRGN handle, bool adopt)
{
    if (adopt) {
        // A borrowed handle is left to its owner, and adopting the handle already held must not
        // delete it.
        if (fOwned && fHandle && fHandle != handle)
            gdi::DeleteObject(fHandle);
        fHandle = handle;
        fOwned = true;
    } else {
        // Without adopt only the area is copied, and the caller keeps its handle.
        gdi::CombineRgn(fHandle, handle, nullptr, gdi::RGN_COPY);
    }
    UpdateBounds();
}

// With replace, the old handle leaves this object, which goes on with a new empty region. Without
// it, the object keeps the handle and its ownership, so the result is only lent.
gdi::HRGN VRegion::DetachHandle(bool replace)
{
    gdi::HRGN current = fHandle;
    if (replace) {
        fHandle = gdi::CreateRectRgn(0, 0, 0, 0);
        fOwned = true;
        UpdateBounds();
    }
    return current;
}

int32_t VRegion::SaveToHandle(Handle handle, int32_t)
{
    if (!handle)
        return nilHandleErr;
    uint32_t size = gdi::GetRegionData(fHandle, 0, nullptr);
    if (size == 0)
        return paramErr;
    TbHandleSetSize(handle, int32_t(size + 4));
    // The size read back shows whether the handle really grew.
    if (TbHandleGetSize(handle) != int32_t(size + 4))
        return memFullErr;
    uint32_t tag = kRegionBlockTag;
    // Fetched after the resize, which may move the block.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*handle);
    // The tag is stored low byte first on every host, as LoadFromHandle puts it together.
    for (int k = 0; k < 4; ++k)
        bytes[k] = uint8_t(tag >> (8 * k));
    gdi::GetRegionData(fHandle, size, bytes + 4);
    return noErr;
}

int32_t VRegion::LoadFromHandle(Handle handle, int32_t)
{
    if (!handle || !*handle)
        return nilHandleErr;
    int32_t size = TbHandleGetSize(handle);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*handle);
    // Ensures that the tag can be read and that size - 4 below does not go negative.
    if (size < 4)
        return paramErr;
    uint32_t tag = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    if (tag != kRegionBlockTag)
        return paramErr;
    // ExtCreateRegion checks dwSize 32, iType 1 and that nCount rectangles fit.
    gdi::HRGN loaded = gdi::ExtCreateRegion(nullptr, uint32_t(size - 4), bytes + 4);
    if (!loaded)
        return paramErr;
    // The region changes only here, so each failure above leaves it as it was.
    SetHandle(loaded, true);
    return noErr;
}

// ---- VPolygon

VPolygon::VPolygon() : fPoints(TbHandleNew(0)) { }

VPolygon::~VPolygon()
{
    if (fPoints)
        TbHandleDispose(fPoints);
}

VPoint VPolygon::GetPoint(int32_t i) const
{
    // An index out of range or missing memory gives a default point instead of reading past the
    // block.
    if (i < 0 || i >= fCount || !fPoints || !*fPoints)
        return VPoint();
    int32_t xy[2];
    std::memcpy(xy, *fPoints + size_t(i) * 8, 8);
    return VPoint(xy[0], xy[1]);
}

// The caller's array must have room for GetCount() points.
void VPolygon::CopyPoints(gdi::POINT* out) const
{
    for (int32_t i = 0; i < fCount; ++i) {
        VPoint p = GetPoint(i);
        out[i] = gdi::POINT { p.x, p.y };
    }
}

void VPolygon::AddPoint(int32_t px, int32_t py)
{
    if (!fPoints)
        return;
    int32_t size = (fCount + 1) * 8;
    TbHandleSetSize(fPoints, size);
    // When the block cannot grow, the point is dropped, with count and bounds unchanged. The third
    // point needs 24 bytes and is written at offset 16.
    if (TbHandleGetSize(fPoints) != size)
        return;
    int32_t xy[2] = { px, py };
    std::memcpy(*fPoints + size_t(fCount) * 8, xy, 8);
    fLastX = px;
    fLastY = py;
    if (fCount == 0) {
        // The first point sets all the extremes; compared with their zeros, a polygon around (50,
        // 50) would reach back to the origin.
        fMinX = fMaxX = px;
        fMinY = fMaxY = py;
    } else {
        fMinX = std::min(fMinX, px);
        fMinY = std::min(fMinY, py);
        fMaxX = std::max(fMaxX, px);
        fMaxY = std::max(fMaxY, py);
    }
    x = fMinX;
    y = fMinY;
    width = fMaxX - fMinX;
    height = fMaxY - fMinY;
    ++fCount;
}

void VPolygon::AddPointRelative(int32_t dx, int32_t dy)
{
    // The first point counts from (0, 0): (5, 5) and then (10, 0) give (5, 5) and (15, 5).
    if (fCount == 0)
        AddPoint(dx, dy);
    else
        AddPoint(fLastX + dx, fLastY + dy);
}

void VPolygon::Close()
{
    // Fewer than three points stay as they are. There is no test for an already closed polygon, so
    // a second call adds the first point again.
    if (fCount >= 3) {
        VPoint first = GetPoint(0);
        AddPoint(first.x, first.y);
    }
}

void VPolygon::SetPosition(int32_t newX, int32_t newY)
{
    if (fCount == 0 || (newX == x && newY == y))
        return;
    int32_t dx = newX - x, dy = newY - y;
    for (int32_t i = 0; i < fCount; ++i) {
        int32_t* xy = reinterpret_cast<int32_t*>(*fPoints + size_t(i) * 8);
        int32_t p[2];
        std::memcpy(p, xy, 8);
        p[0] += dx;
        p[1] += dy;
        std::memcpy(xy, p, 8);
    }
    // The extremes move with the points, because the next AddPoint works out the bounds from them.
    fMinX += dx;
    fMaxX += dx;
    fMinY += dy;
    fMaxY += dy;
    x = newX;
    y = newY;
}

void VPolygon::SetSize(int32_t newWidth, int32_t newHeight)
{
    // A polygon without width or height cannot be scaled, since the factors divide by both.
    if (width == 0 || height == 0 || (newWidth == width && newHeight == height))
        return;
    double fx = double(newWidth) / width, fy = double(newHeight) / height;
    for (int32_t i = 0; i < fCount; ++i) {
        char* at = *fPoints + size_t(i) * 8;
        int32_t p[2];
        std::memcpy(p, at, 8);
        // Scales away from the left edge, which stays put, and cuts off fractions: with fMinX 10
        // and width 20 made 30, the factor is 1.5 and x 20 becomes 25.
        p[0] = int32_t(std::trunc(fx * (p[0] - fMinX) + fMinX));
        p[1] = int32_t(std::trunc(fy * (p[1] - fMinY) + fMinY));
        std::memcpy(at, p, 8);
    }
    fMaxX = int32_t(std::trunc(fx * (fMaxX - fMinX) + fMinX));
    fMaxY = int32_t(std::trunc(fy * (fMaxY - fMinY) + fMinY));
    width = newWidth;
    height = newHeight;
}

void VPolygon::SetEmpty()
{
    fCount = 0;
    // The handle itself stays, so points can be added again.
    if (fPoints)
        TbHandleSetSize(fPoints, 0);
    fMinX = fMinY = fMaxX = fMaxY = fLastX = fLastY = 0;
    VShape::SetEmpty();
}

int32_t VPolygon::WriteToStream(VStream* stream, int32_t)
{
    if (!stream)
        return kStreamNotSupported;
    // The record's count is 16 bits: a longer polygon cannot be written whole.
    if (fCount > kPolygonMaxStoredPoints)
        return kStreamNotSupported;
    stream->PutLong(int32_t(kPolygonRecordTag));
    stream->PutWord(int16_t(fCount));
    for (int32_t i = 0; i < fCount; ++i) {
        VPoint p = GetPoint(i);
        stream->PutLong(p.x);
        stream->PutLong(p.y);
    }
    return stream->GetError();
}

int32_t VPolygon::ReadFromStream(VStream* stream, int32_t)
{
    if (!stream)
        return kStreamNotSupported;
    int32_t tag = 0;
    if (stream->ReadLong(tag) != 0 || uint32_t(tag) != kPolygonRecordTag)
        return stream->GetError();
    int16_t count = 0;
    if (stream->ReadWord(count) != 0)
        return stream->GetError();
    int64_t remaining = stream->GetRemaining();
    // Comes before SetEmpty, so a count the stream cannot fill leaves the old points in place: 100
    // points need 800 bytes. A negative remaining skips the test.
    if (count > 0 && remaining >= 0 && int64_t(count) * 8 > remaining)
        return kFileEndOfData;
    SetEmpty();
    // A count of zero or less reads no points and leaves the polygon empty. A read error ends the
    // loop, and the points read so far stay.
    for (int16_t i = 0; i < count; ++i) {
        int32_t px = 0, py = 0;
        if (stream->ReadLong(px) != 0 || stream->ReadLong(py) != 0)
            break;
        AddPoint(px, py);
    }
    return stream->GetError();
}
