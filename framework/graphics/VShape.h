// The framework's geometry in 32-bit coordinates: points, the shape base with its
// rectangle, oval, rounded rectangle, arc, pie, chord, line and polyline kinds,
// regions over a device region object, and polygons over a movable handle of points.
//
// Polygon stream record (in the stream's byte order): 'POLY', a 16-bit point count,
// then count pairs of 32-bit x, y. A polygon of more than 32,767 points has no record.
//
// Stored region block (a movable handle): the OSType 'Wrgn' as a native little-endian
// 32-bit integer (bytes 6E 67 72 57), then the device's region data exactly
// (host/Region.h: a 32-byte header with dwSize 32, iType 1, nCount, nRgnSize and the
// bounds, then nCount 16-byte rectangles).
#pragma once

#include "framework/core/VObject.h"
#include "host/Gdi.h"
#include "toolbox/Types.h"

#include <cstdint>

class VFrame;
class VStream;

class VPoint : public VObject {
public:
    VPoint() = default;
    VPoint(int32_t x, int32_t y) : x(x), y(y) { }
    VPoint(const VPoint& other) : VObject(), x(other.x), y(other.y) { }
    VPoint& operator=(const VPoint& other)
    {
        x = other.x;
        y = other.y;
        return *this;
    }

    virtual void GetXY(int32_t* outX, int32_t* outY) const;
    virtual void Set(int32_t newX, int32_t newY);
    virtual void Offset(int32_t dx, int32_t dy);

    bool Equals(const VPoint& other) const { return x == other.x && y == other.y; }
    bool Differs(const VPoint& other) const { return !Equals(other); }
    void SetX(int32_t newX) { Set(newX, y); }
    void SetY(int32_t newY) { Set(x, newY); }

    int32_t x = 0, y = 0;
};

class VShape : public VObject {
public:
    VShape() = default;
    // A negative width or height is kept as its absolute value.
    VShape(int32_t x, int32_t y, int32_t width, int32_t height);
    VShape(const VShape& other) : VObject(), x(other.x), y(other.y), width(other.width), height(other.height) { }
    VShape& operator=(const VShape& other);
    ~VShape() override;

    virtual void SetPosition(int32_t newX, int32_t newY);
    virtual void SetSize(int32_t newWidth, int32_t newHeight);
    virtual bool ContainsPoint(const VPoint& point) const;
    virtual bool ContainsLocalPoint(const VPoint& point) const;
    virtual void Inset(int32_t dx, int32_t dy);
    virtual bool Intersects(const VShape& other) const;
    virtual void SetEmpty();
    virtual bool IsEmpty() const;

    void SetBounds(const VShape& other);
    void SetBoundsFromFrame(const VFrame& frame);
    void Union(const VShape& other);
    void Intersect(const VShape& other);
    bool Equals(const VShape& other) const;
    bool Differs(const VShape& other) const { return !Equals(other); }
    // Top = y, left = x, bottom = y + height, right = x + width, each cut to 16 bits.
    void GetMacRect(TbRect* rect) const;
    void GetWinRect(gdi::RECT* rect) const;

    int32_t GetX() const { return x; }
    int32_t GetY() const { return y; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    int32_t GetRight() const { return x + width; }
    int32_t GetBottom() const { return y + height; }

    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Moves an object (a shape, a frame) and then resizes it.
template <class T>
void SetPositionAndSize(T& object, int32_t x, int32_t y, int32_t width, int32_t height)
{
    object.SetPosition(x, y);
    object.SetSize(width, height);
}

class VRect : public VShape {
public:
    VRect() = default;
    VRect(int32_t x, int32_t y, int32_t width, int32_t height) : VShape(x, y, width, height) { }
    VRect(const VShape& other) : VShape(other) { }
    VRect(const VRect& other) : VShape(other) { }
    VRect& operator=(const VRect& other) = default;
    // The frame's position in its parent and its size.
    explicit VRect(const VFrame& frame);
    // A toolbox rectangle passed as its two points, each a 32-bit word holding the
    // vertical coordinate in its low half and the horizontal one in its high half.
    VRect(uint32_t topLeft, uint32_t bottomRight);
    // From the four edges.
    static VRect FromEdges(int32_t left, int32_t top, int32_t right, int32_t bottom);
};

class VOval : public VShape {
public:
    VOval() = default;
    VOval(int32_t x, int32_t y, int32_t width, int32_t height) : VShape(x, y, width, height) { }
    ~VOval() override;
};

class VPolyLine : public VShape {
public:
    using VShape::VShape;
};

class VRoundRect : public VRect {
public:
    VRoundRect() = default;
    VRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t cornerWidth, int32_t cornerHeight)
        : VRect(x, y, width, height), cornerWidth(cornerWidth), cornerHeight(cornerHeight) { }
    ~VRoundRect() override;

    int32_t cornerWidth = 0, cornerHeight = 0;
};

// Angles in degrees, kept as reals; the degree constructor reduces them modulo 360.
class VArc : public VShape {
public:
    VArc() = default;
    VArc(int32_t x, int32_t y, int32_t width, int32_t height, int16_t startDegrees, int16_t arcDegrees);
    VArc(int32_t x, int32_t y, int32_t width, int32_t height, double startAngle, double arcAngle);

    double startAngle = 0, arcAngle = 0;
};

class VPie : public VArc {
public:
    using VArc::VArc;
};

class VChord : public VArc {
public:
    using VArc::VArc;
};

// A segment kept as its bounding box and whether it descends from its left end.
class VLine : public VShape {
public:
    VLine() = default;
    VLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // A signed height: descending = height >= 0.
    void SetSize(int32_t newWidth, int32_t newHeight) override;

    bool descending = true;
};

class VPolygon;

class VRegion : public VShape {
public:
    // An owned empty region.
    VRegion();
    VRegion(int32_t x, int32_t y, int32_t width, int32_t height);
    explicit VRegion(const VShape& rect);
    explicit VRegion(const VOval& oval);
    explicit VRegion(const VRoundRect& roundRect);
    explicit VRegion(const VPolygon& polygon);
    VRegion(const VRegion& other);
    // Over an existing handle, owned when `owned`.
    VRegion(gdi::HRGN handle, bool owned);
    VRegion& operator=(const VRegion&) = delete;
    ~VRegion() override;

    void SetPosition(int32_t newX, int32_t newY) override;
    void SetSize(int32_t, int32_t) override { }
    bool ContainsPoint(const VPoint& point) const override;
    bool ContainsLocalPoint(const VPoint& point) const override;
    void Inset(int32_t, int32_t) override { }
    bool Intersects(const VShape& other) const override;
    void SetEmpty() override;
    // Only when both width and height are 0.
    bool IsEmpty() const override;

    void CopyFrom(const VRegion& other) { CombineWith(other.fHandle, gdi::RGN_COPY); }
    void CopyFrom(const VShape& rect) { CombineShape(rect, gdi::RGN_COPY); }
    void CopyFrom(const VRoundRect& r) { CombineRound(r, gdi::RGN_COPY); }
    void CopyFrom(const VOval& oval) { CombineOval(oval, gdi::RGN_COPY); }
    void CopyFrom(const VPolygon& polygon) { CombinePolygon(polygon, gdi::RGN_COPY); }
    void CopyFrom(int32_t x, int32_t y, int32_t w, int32_t h) { CombineShape(VRect(x, y, w, h), gdi::RGN_COPY); }
    void Union(const VRegion& other) { CombineWith(other.fHandle, gdi::RGN_OR); }
    void Union(const VShape& rect) { CombineShape(rect, gdi::RGN_OR); }
    void Union(const VRoundRect& r) { CombineRound(r, gdi::RGN_OR); }
    void Union(const VOval& oval) { CombineOval(oval, gdi::RGN_OR); }
    void Union(const VPolygon& polygon) { CombinePolygon(polygon, gdi::RGN_OR); }
    void Union(int32_t x, int32_t y, int32_t w, int32_t h) { CombineShape(VRect(x, y, w, h), gdi::RGN_OR); }
    void IntersectWith(const VRegion& other) { CombineWith(other.fHandle, gdi::RGN_AND); }
    void IntersectWith(const VShape& rect) { CombineShape(rect, gdi::RGN_AND); }
    void IntersectWith(const VRoundRect& r) { CombineRound(r, gdi::RGN_AND); }
    void IntersectWith(const VOval& oval) { CombineOval(oval, gdi::RGN_AND); }
    void IntersectWith(const VPolygon& polygon) { CombinePolygon(polygon, gdi::RGN_AND); }
    void IntersectWith(int32_t x, int32_t y, int32_t w, int32_t h) { CombineShape(VRect(x, y, w, h), gdi::RGN_AND); }
    void Subtract(const VRegion& other) { CombineWith(other.fHandle, gdi::RGN_DIFF); }
    void Subtract(const VShape& rect) { CombineShape(rect, gdi::RGN_DIFF); }
    void Subtract(const VRoundRect& r) { CombineRound(r, gdi::RGN_DIFF); }
    void Subtract(const VOval& oval) { CombineOval(oval, gdi::RGN_DIFF); }
    void Subtract(const VPolygon& polygon) { CombinePolygon(polygon, gdi::RGN_DIFF); }
    void Subtract(int32_t x, int32_t y, int32_t w, int32_t h) { CombineShape(VRect(x, y, w, h), gdi::RGN_DIFF); }
    void Xor(const VRegion& other) { CombineWith(other.fHandle, gdi::RGN_XOR); }
    void Xor(const VShape& rect) { CombineShape(rect, gdi::RGN_XOR); }
    void Xor(const VRoundRect& r) { CombineRound(r, gdi::RGN_XOR); }
    void Xor(const VOval& oval) { CombineOval(oval, gdi::RGN_XOR); }
    void Xor(const VPolygon& polygon) { CombinePolygon(polygon, gdi::RGN_XOR); }
    void Xor(int32_t x, int32_t y, int32_t w, int32_t h) { CombineShape(VRect(x, y, w, h), gdi::RGN_XOR); }

    // With adopt, the old handle goes (when owned) and the new one is owned; without,
    // the new region is copied into the existing handle.
    void SetHandle(gdi::HRGN handle, bool adopt);
    // The current handle; with replace the region takes a new empty owned one and the
    // caller owns the answer.
    gdi::HRGN DetachHandle(bool replace);
    gdi::HRGN GetHandle() const { return fHandle; }
    bool IsOwned() const { return fOwned; }
    void UpdateBounds();

    // The stored block; 0 on success. Loading leaves the region unchanged, with a
    // failure answered, for another tag or region data that does not hold together.
    int32_t SaveToHandle(Handle handle, int32_t param) override;
    int32_t LoadFromHandle(Handle handle, int32_t param) override;

private:
    void CombineWith(gdi::HRGN other, int32_t mode);
    void CombineTemporary(gdi::HRGN temporary, int32_t mode);
    void CombineShape(const VShape& rect, int32_t mode);
    void CombineRound(const VRoundRect& r, int32_t mode);
    void CombineOval(const VOval& oval, int32_t mode);
    void CombinePolygon(const VPolygon& polygon, int32_t mode);

    gdi::HRGN fHandle = nullptr;
    bool fOwned = true;
};

constexpr OSType kRegionBlockTag = "Wrgn"_os;
constexpr OSType kPolygonRecordTag = "POLY"_os;
constexpr int32_t kPolygonMaxStoredPoints = 32767;

class VPolygon : public VShape {
public:
    VPolygon();
    VPolygon(const VPolygon&) = delete;
    VPolygon& operator=(const VPolygon&) = delete;
    ~VPolygon() override;

    void AddPoint(int32_t px, int32_t py);
    // Relative to the pen position once a point exists; the first call is absolute.
    void AddPointRelative(int32_t dx, int32_t dy);
    // With at least 3 points, adds the first point again.
    void Close();
    void SetPosition(int32_t newX, int32_t newY) override;
    void SetSize(int32_t newWidth, int32_t newHeight) override;
    void SetEmpty() override;

    int32_t GetCount() const { return fCount; }
    // Point i (from 0); (0, 0) outside the polygon.
    VPoint GetPoint(int32_t i) const;
    // The points as device points, for region and drawing calls.
    void CopyPoints(gdi::POINT* out) const;

    // The record described above; the stream's error code. Writing more than 32,767
    // points writes nothing and answers kStreamNotSupported; a record whose tag is not
    // 'POLY' or whose count runs past the stream leaves the polygon unchanged.
    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    int32_t WriteToStream(VStream* stream, int32_t param) override;

private:
    Handle fPoints = nullptr;
    int32_t fCount = 0;
    int32_t fMinX = 0, fMinY = 0, fMaxX = 0, fMaxY = 0;
    int32_t fLastX = 0, fLastY = 0;
};
