// The picture recorder: while a recording is open on a port, its drawing calls become
// PICT version 2 opcodes. The recording takes the port's picture slot and routine
// table and gives back what it found there when it ends; a recording made inside
// another hands each call on to the outer one as well.
#include "toolbox/Ports.h"

#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Marks a recorder: the port's picture slot is an untyped pointer, and RecorderOf checks this
// value before using it as one.
constexpr uint32_t kRecorderTag = 0x50524543; // "PREC"

// One open recording. TbPictureRecordBegin creates it, the port's picture slot holds it, and
// TbPictureRecordEnd deletes it. The port's routine table points at the routines member inside, so
// the object must stay at its address while it is open.
struct Recorder {
    uint32_t tag = kRecorderTag;
    TbRect frame {};
    std::vector<uint8_t> bytes;
    void* outerSave = nullptr;
    TbDrawingRoutines* outerRoutines = nullptr;
    TbDrawingRoutines routines {};
    // What the opcodes have set so far.
    bool stateKnown = false;
    TbPoint penSize {};
    int16_t penMode = 0, textFont = 0, textSize = 0, textMode = 0;
    uint8_t textFace = 0;
    TbPattern penPattern {}, fillPattern {};
    RGBColor fore {}, back {};
    // Bytes handed to a put-picture routine of the port's own, and the picture that
    // routine records into (made when first asked for).
    size_t handed = 0;
    Handle picture = nullptr;
};

Recorder* RecorderOf(TbPort* port)
{
    if (port == nullptr || port->pictureSave == nullptr)
        return nullptr;
    auto* r = static_cast<Recorder*>(port->pictureSave);
    return r->tag == kRecorderTag ? r : nullptr;
}

// Writes the low 16 bits, high byte first, whatever the host's order. Negative coordinates go out
// in two's complement: -2 becomes FF FE.
void Word(Recorder& r, int32_t v)
{
    r.bytes.push_back(uint8_t(uint32_t(v) >> 8));
    r.bytes.push_back(uint8_t(v));
}
void Long(Recorder& r, int32_t v)
{
    Word(r, int32_t(uint32_t(v) >> 16));
    Word(r, v);
}
void RectOp(Recorder& r, const TbRect& rect)
{
    Word(r, rect.top);
    Word(r, rect.left);
    Word(r, rect.bottom);
    Word(r, rect.right);
}
// Version 2 opcodes start at even offsets, so data of odd length gets a zero byte.
void Even(Recorder& r)
{
    if (r.bytes.size() & 1)
        r.bytes.push_back(0);
}

bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }
bool Same(const TbPattern& a, const TbPattern& b) { return std::memcmp(a.rows, b.rows, 8) == 0; }

// The pen and colours of the port, written when they changed.
void SyncPen(Recorder& r, const TbPort& p)
{
    // The first call writes all five settings, since the picture holds nothing of the port's state
    // yet; later calls write what differs from the remembered copy.
    const bool all = !r.stateKnown;
    if (all || p.penSize.h != r.penSize.h || p.penSize.v != r.penSize.v) {
        Word(r, 0x0007);
        Word(r, p.penSize.v);
        Word(r, p.penSize.h);
    }
    if (all || p.penMode != r.penMode) {
        Word(r, 0x0008);
        Word(r, p.penMode);
    }
    if (all || !Same(p.penPattern, r.penPattern)) {
        Word(r, 0x0009);
        r.bytes.insert(r.bytes.end(), p.penPattern.rows, p.penPattern.rows + 8);
    }
    if (all || !Same(p.foreColor, r.fore)) {
        Word(r, 0x001A);
        Word(r, p.foreColor.red);
        Word(r, p.foreColor.green);
        Word(r, p.foreColor.blue);
    }
    if (all || !Same(p.backColor, r.back)) {
        Word(r, 0x001B);
        Word(r, p.backColor.red);
        Word(r, p.backColor.green);
        Word(r, p.backColor.blue);
    }
    if (all) {
        r.textFont = int16_t(p.textFont + 1);
        r.textSize = int16_t(p.textSize + 1);
        r.textMode = int16_t(p.textMode + 1);
        r.textFace = uint8_t(p.textFace + 1);
    }
    r.stateKnown = true;
    r.penSize = p.penSize;
    r.penMode = p.penMode;
    r.penPattern = p.penPattern;
    r.fore = p.foreColor;
    r.back = p.backColor;
}

void SyncText(Recorder& r, const TbPort& p)
{
    SyncPen(r, p);
    if (p.textFont != r.textFont) {
        Word(r, 0x0003);
        Word(r, p.textFont);
    }
    if (p.textFace != r.textFace) {
        Word(r, 0x0004);
        r.bytes.push_back(p.textFace);
        r.bytes.push_back(0);
    }
    if (p.textMode != r.textMode) {
        Word(r, 0x0005);
        Word(r, p.textMode);
    }
    if (p.textSize != r.textSize) {
        Word(r, 0x000D);
        // Size 0 is written as 12, but 0 is what is remembered, so an unchanged 0 is not written
        // again.
        Word(r, p.textSize != 0 ? p.textSize : 12);
    }
    r.textFont = p.textFont;
    r.textFace = p.textFace;
    r.textMode = p.textMode;
    r.textSize = p.textSize;
}

// Verbs other than fill do not use this pattern: for them nothing is written and the remembered
// copy stays, so the next fill still compares with the last pattern written.
void SyncFill(Recorder& r, const TbPort& p, TbDrawVerb verb)
{
    if (verb != kTbVerbFill || Same(p.fillPattern, r.fillPattern))
        return;
    Word(r, 0x000A);
    r.bytes.insert(r.bytes.end(), p.fillPattern.rows, p.fillPattern.rows + 8);
    r.fillPattern = p.fillPattern;
}

// The outer recording's routine of a slot, when this recording lies inside one.
template <typename F>
F Outer(const Recorder& r, F TbDrawingRoutines::*member)
{
    // Null here makes HandOn call nothing: a recording that does not lie inside another records
    // without drawing.
    if (r.outerSave == nullptr)
        return nullptr;
    if (r.outerRoutines != nullptr && r.outerRoutines->*member != nullptr)
        return r.outerRoutines->*member;
    TbDrawingRoutines standard;
    TbDrawingRoutinesDefault(&standard);
    return standard.*member;
}

// A routine table put over the recording's own with a put-picture routine of its own
// takes the recorded bytes as they come, in pieces a 16-bit count holds.
void Deliver(TbPort* port, Recorder& r)
{
    TbDrawingRoutines* table = port->routines;
    if (table == nullptr || table == &r.routines || table->putPicture == nullptr)
        return;
    TbDrawingRoutines standard;
    TbDrawingRoutinesDefault(&standard);
    if (table->putPicture == standard.putPicture)
        return;
    while (r.handed < r.bytes.size()) {
        // A count of 40000 bytes goes out as 32767 and then 7233.
        const size_t n = std::min<size_t>(r.bytes.size() - r.handed, 0x7FFF);
        table->putPicture(r.bytes.data() + r.handed, int16_t(n));
        r.handed += n;
    }
    // What was handed on is not kept; the length stays even, so alignment holds.
    if ((r.bytes.size() & 1) == 0) {
        // A buffer of odd length is kept instead, with `handed` marking how far it went, so that
        // Even can still tell the parity.
        r.bytes.clear();
        r.handed = 0;
    }
}

// Calls the outer recording's routine with the port's slots set to it.
template <typename F, typename... A>
void HandOn(TbPort* port, Recorder& r, F TbDrawingRoutines::*member, A... args)
{
    // The opcode just recorded is delivered first, also when there is no outer recording to call.
    Deliver(port, r);
    F outer = Outer(r, member);
    if (outer == nullptr)
        return;
    // The table in place may be one put over the recording's own: it stays.
    TbDrawingRoutines* current = port->routines;
    // The slots must be the outer ones during the call: an outer recording routine finds its
    // recorder through the port, and with these left in place it would find this one and call
    // itself without end.
    port->pictureSave = r.outerSave;
    port->routines = r.outerRoutines;
    outer(args...);
    port->pictureSave = &r;
    port->routines = current;
}

int16_t MeasureText(const char* text, int16_t count)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    TbDrawingRoutines standard;
    TbDrawingRoutinesDefault(&standard);
    if (r == nullptr)
        return standard.textMeasure(text, count);
    // Measured as the port would without the recording.
    TbDrawingRoutines* current = port->routines;
    port->pictureSave = r->outerSave;
    port->routines = r->outerRoutines;
    const int16_t width = TbTextMeasureBytes(text, 0, count);
    port->pictureSave = r;
    port->routines = current;
    return width;
}

void RecordText(const char* text, int16_t count)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr || count <= 0)
        return;
    SyncText(*r, *port);
    const TbPoint at = port->penLocation;
    for (int16_t done = 0; done < count;) {
        // The opcode's count is one byte, so 600 characters are split into 255, 255 and 90.
        const uint8_t n = uint8_t(std::min<int16_t>(255, int16_t(count - done)));
        Word(*r, 0x0028);
        Word(*r, at.v);
        Word(*r, at.h);
        r->bytes.push_back(n);
        r->bytes.insert(r->bytes.end(), text + done, text + done + n);
        Even(*r);
        done = int16_t(done + n);
    }
    const int16_t width = MeasureText(text, count);
    HandOn(port, *r, &TbDrawingRoutines::text, text, count);
    // Set from the remembered start, not added to the current pen: without an outer recording
    // nothing has moved it, and an outer routine may have moved it already.
    port->penLocation = TbPoint { at.v, int16_t(at.h + width) };
}

void RecordLine(TbPoint to)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr)
        return;
    const TbPoint from = port->penLocation;
    if (port->penVisible) {
        SyncPen(*r, *port);
        Word(*r, 0x0020);
        Word(*r, from.v);
        Word(*r, from.h);
        Word(*r, to.v);
        Word(*r, to.h);
    }
    // The pen moves after this call, because an outer RecordLine reads its own starting point from
    // the port.
    HandOn(port, *r, &TbDrawingRoutines::line, to);
    port->penLocation = to;
}

void RecordRect(TbDrawVerb verb, const TbRect& rect)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr)
        return;
    SyncPen(*r, *port);
    SyncFill(*r, *port, verb);
    // The opcode is the shape's base plus the verb, so the numeric values of TbDrawVerb are part
    // of the picture format; the other shapes do the same.
    Word(*r, 0x0030 + verb);
    RectOp(*r, rect);
    HandOn(port, *r, &TbDrawingRoutines::rect, verb, rect);
}

void RecordRoundRect(TbDrawVerb verb, const TbRect& rect, int16_t ovalWidth, int16_t ovalHeight)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr)
        return;
    SyncPen(*r, *port);
    SyncFill(*r, *port, verb);
    // The oval size is an opcode of its own ahead of the shape, height before width as in a point.
    Word(*r, 0x000B);
    Word(*r, ovalHeight);
    Word(*r, ovalWidth);
    Word(*r, 0x0040 + verb);
    RectOp(*r, rect);
    HandOn(port, *r, &TbDrawingRoutines::roundRect, verb, rect, ovalWidth, ovalHeight);
}

void RecordOval(TbDrawVerb verb, const TbRect& rect)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr)
        return;
    SyncPen(*r, *port);
    SyncFill(*r, *port, verb);
    Word(*r, 0x0050 + verb);
    RectOp(*r, rect);
    HandOn(port, *r, &TbDrawingRoutines::oval, verb, rect);
}

void RecordArc(TbDrawVerb verb, const TbRect& rect, int16_t start, int16_t angle)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr)
        return;
    SyncPen(*r, *port);
    SyncFill(*r, *port, verb);
    Word(*r, 0x0060 + verb);
    RectOp(*r, rect);
    Word(*r, start);
    Word(*r, angle);
    HandOn(port, *r, &TbDrawingRoutines::arc, verb, rect, start, angle);
}

void RecordPolygon(TbDrawVerb verb, const TbPolygon& polygon)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr)
        return;
    // Beyond 8000 points the record is cut, which keeps the size word within 16 signed bits: 10 +
    // 4 * 8000 = 32010. The outer routine still gets the whole polygon.
    const size_t n = std::min<size_t>(polygon.points.size(), 8000);
    SyncPen(*r, *port);
    SyncFill(*r, *port, verb);
    Word(*r, 0x0070 + verb);
    // The size counts itself (2), the bounds (8) and 4 bytes a point, so 3 points give 22.
    Word(*r, int32_t(10 + 4 * n));
    RectOp(*r, polygon.bounds);
    for (size_t i = 0; i < n; ++i) {
        Word(*r, polygon.points[i].v);
        Word(*r, polygon.points[i].h);
    }
    HandOn(port, *r, &TbDrawingRoutines::polygon, verb, polygon);
}

void RecordRegion(TbDrawVerb verb, TbRgnHandle region)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr || region == nullptr || *region == nullptr)
        return;
    // The region as its box (a rectangular region's form).
    SyncPen(*r, *port);
    SyncFill(*r, *port, verb);
    Word(*r, 0x0080 + verb);
    // The size word and the box, 2 + 8 bytes, with no scan data after them. The outer routine
    // still gets the real region.
    Word(*r, 10);
    RectOp(*r, (**region).bounds);
    HandOn(port, *r, &TbDrawingRoutines::region, verb, region);
}

// A source pixel as 0x00RRGGBB.
uint32_t SourcePixel(const TbBitMap& b, int x, int y, const TbPort& port)
{
    const uint8_t* row = b.baseAddr + int64_t(y) * b.rowBytes;
    if (b.depth == 32) {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v & 0xFFFFFF;
    }
    if (b.depth == 1 || b.depth == 2 || b.depth == 4 || b.depth == 8) {
        const int bitsAt = x * b.depth;
        // The leftmost pixel sits in the highest bits. At depth 2, x = 5 starts at bit 10: byte 1,
        // shifted right by 8 - 2 - 2 = 4 and masked with 3.
        const int index = (row[bitsAt / 8] >> (8 - b.depth - bitsAt % 8)) & ((1 << b.depth) - 1);
        // Without a table entry for the index, 0 is the port's background and anything else its
        // foreground.
        RGBColor c = index != 0 ? port.foreColor : port.backColor;
        if (b.colors != nullptr && index < b.colorCount)
            c = b.colors[index];
        return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
    }
    return 0xFFFFFF;
}

void RecordBits(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect, const TbRect& destRect,
    int16_t mode, TbRgnHandle maskRegion)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr || source.baseAddr == nullptr)
        return;
    const int width = sourceRect.right - sourceRect.left, height = sourceRect.bottom - sourceRect.top;
    // A row takes 4 bytes a pixel and must stay under 0x4000, so the widest recorded image is 4095
    // pixels. Empty or wider ones leave no opcode but are still handed on.
    if (width > 0 && height > 0 && width * 4 < 0x4000) {
        SyncPen(*r, *port);
        Word(*r, 0x009A);
        Long(*r, 0x000000FF);
        // The high bit tells a pixel map from a plain bitmap; a width of 10 gives 0x8028.
        Word(*r, 0x8000 | (width * 4));
        RectOp(*r, TbRect { 0, 0, int16_t(height), int16_t(width) });
        Word(*r, 0);          // version
        Word(*r, 1);          // unpacked
        Long(*r, 0);          // pack size
        Long(*r, 0x00480000); // resolutions
        Long(*r, 0x00480000);
        Word(*r, 16);         // direct pixels
        Word(*r, 32);
        Word(*r, 3);
        Word(*r, 8);
        Long(*r, 0);
        Long(*r, 0);
        Long(*r, 0);
        // The pixels are copied from the source rectangle's corner, so the recorded source starts
        // at 0, 0; the destination keeps its place and scale.
        RectOp(*r, TbRect { 0, 0, int16_t(height), int16_t(width) });
        RectOp(*r, destRect);
        Word(*r, mode);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Turns the source rectangle's coordinates into offsets from the bitmap's corner:
                // with bounds.left at -10 and a source left of 0, the first column read is 10.
                const int sx = sourceRect.left - source.bounds.left + x, sy = sourceRect.top - source.bounds.top + y;
                const uint32_t p = SourcePixel(source, sx, sy, *port);
                r->bytes.push_back(0);
                r->bytes.push_back(uint8_t(p >> 16));
                r->bytes.push_back(uint8_t(p >> 8));
                r->bytes.push_back(uint8_t(p));
            }
        Even(*r);
    }
    HandOn(port, *r, &TbDrawingRoutines::bits, source, mask, sourceRect, destRect, mode, maskRegion);
}

void RecordComment(int16_t kind, int16_t dataSize, Handle data)
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr)
        return;
    // Without usable data the comment is written in its short form, the kind alone, even when
    // dataSize is positive.
    if (dataSize > 0 && data != nullptr && *data != nullptr) {
        Word(*r, 0x00A1);
        Word(*r, kind);
        Word(*r, dataSize);
        r->bytes.insert(r->bytes.end(), *data, *data + dataSize);
        Even(*r);
    } else {
        Word(*r, 0x00A0);
        Word(*r, kind);
    }
    HandOn(port, *r, &TbDrawingRoutines::comment, kind, dataSize, data);
}

} // namespace

void TbPictureRecordBegin(const TbRect& frame)
{
    TbPort* port = TbPortCurrent();
    if (port == nullptr)
        return;
    auto* r = new Recorder;
    r->frame = frame;
    // Whatever the port held is kept as found, another recorder included, and goes back at the
    // end; this is what lets recordings nest.
    r->outerSave = port->pictureSave;
    r->outerRoutines = port->routines;
    r->routines.text = RecordText;
    r->routines.line = RecordLine;
    r->routines.rect = RecordRect;
    r->routines.roundRect = RecordRoundRect;
    r->routines.oval = RecordOval;
    r->routines.arc = RecordArc;
    r->routines.polygon = RecordPolygon;
    r->routines.region = RecordRegion;
    r->routines.bits = RecordBits;
    r->routines.comment = RecordComment;
    r->routines.textMeasure = MeasureText;
    // The header: the size word and the frame in host order, then big-endian opcodes:
    // version 2 and its extended header at 72 dpi.
    r->bytes.resize(10);
    // Bytes 0 and 1 are left zero for the length, which is not known yet.
    std::memcpy(r->bytes.data() + 2, &frame.top, 2);
    std::memcpy(r->bytes.data() + 4, &frame.left, 2);
    std::memcpy(r->bytes.data() + 6, &frame.bottom, 2);
    std::memcpy(r->bytes.data() + 8, &frame.right, 2);
    Word(*r, 0x0011);
    Word(*r, 0x02FF);
    Word(*r, 0x0C00);
    // This word lies at offset 16 of the picture; TbPictureStampLength may write a 32-bit length
    // over it and the next.
    Word(*r, 0xFFFE);
    Word(*r, 0);
    Long(*r, 0x00480000);
    Long(*r, 0x00480000);
    RectOp(*r, frame);
    Long(*r, 0);
    port->pictureSave = r;
    port->routines = &r->routines;
}

bool TbPictureRecording() { return RecorderOf(TbPortCurrent()) != nullptr; }

Handle TbPictureRecordEnd()
{
    TbPort* port = TbPortCurrent();
    Recorder* r = RecorderOf(port);
    if (r == nullptr)
        return nullptr;
    Word(*r, 0x00FF);
    // This comes before the port is put back: Deliver looks for the replacing table in the port,
    // and its routine may ask for the picture, which works while this recorder is in the slot.
    Deliver(port, *r);
    port->pictureSave = r->outerSave;
    port->routines = r->outerRoutines;
    if (r->picture != nullptr) {
        // Recorded through a put-picture routine of the port's: the picture is the one
        // it wrote; what came after that routine was taken away is added here.
        Handle picture = r->picture;
        // Zero when everything was handed on; the picture is then returned as the routine left it.
        const size_t rest = r->bytes.size() - r->handed;
        if (rest > 0) {
            const int32_t at = TbHandleGetSize(picture);
            TbHandleSetSize(picture, int32_t(at + rest));
            // The size is read back to see whether the growth worked. If not, the incomplete
            // picture is freed and the answer is null.
            if (TbHandleGetSize(picture) != int32_t(at + rest)) {
                TbHandleDispose(picture);
                picture = nullptr;
            } else {
                std::memcpy(*picture + at, r->bytes.data() + r->handed, rest);
                TbPictureStampLength(picture, int32_t(at + rest));
            }
        }
        delete r;
        return picture;
    }
    // The size word stops at 65535 and is in host order, like the frame after it.
    const uint16_t size = uint16_t(std::min<size_t>(r->bytes.size(), 0xFFFF));
    std::memcpy(r->bytes.data(), &size, 2);
    Handle picture = TbHandleNew(int32_t(r->bytes.size()));
    if (picture != nullptr)
        std::memcpy(*picture, r->bytes.data(), r->bytes.size());
    delete r;
    return picture;
}

Handle TbPictureRecordPicture()
{
    Recorder* r = RecorderOf(TbPortCurrent());
    if (r == nullptr)
        return nullptr;
    // Created empty at the first request; its existence makes TbPictureRecordEnd return it in
    // place of the buffer. If memory was short, the next call tries again.
    if (r->picture == nullptr)
        r->picture = TbHandleNew(0);
    return r->picture;
}

void TbPictureStampLength(Handle picture, int32_t length)
{
    if (picture == nullptr || *picture == nullptr || length < 0)
        return;
    // The handle's actual size decides which fields exist, so a picture still being built is not
    // written past its end.
    const int32_t size = TbHandleGetSize(picture);
    uint8_t* p = reinterpret_cast<uint8_t*>(*picture);
    if (size >= 2) {
        // The low 16 bits, high byte first: a length of 70000 (0x11170) gives 11 70 here and 00 01
        // 11 70 in the long field below.
        p[0] = uint8_t(uint32_t(length) >> 8);
        p[1] = uint8_t(length);
    }
    if (length > 0x7FFF && size >= 20) {
        p[16] = uint8_t(uint32_t(length) >> 24);
        p[17] = uint8_t(uint32_t(length) >> 16);
        p[18] = uint8_t(uint32_t(length) >> 8);
        p[19] = uint8_t(length);
    }
}
