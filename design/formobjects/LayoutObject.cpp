// The common part of every layout object, its chunk tail, the kinds' chunk readers
// and the rectangle.
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/ListBoxObject.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/GroupObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/SubformObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "forms/runtime/FormRecords.h"
#include "framework/graphics/VPainter.h"
#include "support/drawing/ObjectColors.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <map>

// ---- Allocation

namespace {
// The outline's grey (the design area is white).
constexpr uint8_t kOutlineGrey = 64;
} // namespace

// The size passed in is that of the class being created, so the fields of derived classes are
// cleared too. The constructor runs afterwards, and member initialisers overwrite the zeros where
// they exist. Only objects made with new pass through here.
void* VObjectCleared::operator new(size_t size)
{
    void* p = ::operator new(size);
    std::memset(p, 0, size);
    return p;
}

// Because this form is declared noexcept, a null return makes the new expression skip the
// constructor and yield null. The factories registered below pass that null on to their caller.
void* VObjectCleared::operator new(size_t size, const std::nothrow_t&) noexcept
{
    void* p = ::operator new(size, std::nothrow);
    if (p)
        std::memset(p, 0, size);
    return p;
}

void VObjectCleared::operator delete(void* p) { ::operator delete(p); }

// ---- Drawing

void LayoutObject::Draw(VPainter& painter, int16_t dh, int16_t dv)
{
    const int32_t width = int32_t(fBounds.right) - fBounds.left;
    const int32_t height = int32_t(fBounds.bottom) - fBounds.top;
    painter.SetLineRGB(kOutlineGrey, kOutlineGrey, kOutlineGrey);
    // An object with no width or height still shows as one unit: left 10 and right 10 give width
    // 0, drawn as 1. Children get the same offset as their parent because their bounds are form
    // coordinates, not relative to it.
    painter.FrameRect(int32_t(fBounds.left) + dh, int32_t(fBounds.top) + dv, std::max(width, 1), std::max(height, 1));
    for (LayoutObject* child = fFirstChild; child; child = child->GetNext())
        child->Draw(painter, dh, dv);
}

// ---- Themes

bool CThemesEditable::Has(int32_t id) const
{
    for (int32_t v : fIds)
        if (v == id)
            return true;
    return false;
}

void CThemesEditable::Set(int32_t id, bool on)
{
    // Turning on an id that is already listed changes nothing, so no duplicate enters through
    // here. Read and Add append without this search.
    const auto at = std::find(fIds.begin(), fIds.end(), id);
    if (on && at == fIds.end())
        fIds.push_back(id);
    else if (!on && at != fIds.end())
        fIds.erase(at);
}

int32_t CThemesEditable::Write(IFFContext* context) const
{
    int32_t r = IFFBeginChunk(context, MakeOSType('T', 'h', 'm', '#'), kIFFSizeUnknown);
    if (r == 0)
        r = IFFWrite32(context, int32_t(fIds.size()));
    // Ids 470, 475 go out as 2, 475, 470, so writing and reading back reverses the list; Has does
    // not depend on the order. Counting down with i - 1 keeps the unsigned index from wrapping on
    // an empty list.
    for (size_t i = fIds.size(); r == 0 && i > 0; --i)
        r = IFFWrite32(context, fIds[i - 1]);
    if (r == 0)
        r = IFFEndChunk(context);
    return r;
}

int32_t CThemesEditable::Read(IFFContext* context)
{
    int32_t count = 0;
    // The bound below is computed in 64 bits: a count of 1073741825 times 4 would wrap to 4 in 32
    // bits and pass. Ids already in the list stay, and a failure partway keeps those read before
    // it.
    int32_t r = IFFReadLongs(context, &count, 4);
    if (r != 0)
        return r;
    // The count is bounded by the chunk before anything is kept.
    if (count < 0 || int64_t(count) * 4 > ChunkBytesLeft(context))
        return kIFFShortChunk;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if ((r = IFFReadLongs(context, &id, 4)) != 0)
            return r;
        fIds.push_back(id);
    }
    return 0;
}

// ---- Field writers and readers

int32_t IFFWrite8(IFFContext* context, uint8_t v) { return IFFWriteBytes(context, &v, 1); }
int32_t IFFWrite16(IFFContext* context, int16_t v) { return IFFWriteBytes(context, &v, 2); }
int32_t IFFWrite32(IFFContext* context, int32_t v) { return IFFWriteBytes(context, &v, 4); }

int32_t IFFWritePStringExact(IFFContext* context, ConstStringPtr s)
{
    const uint8_t empty = 0;
    // A null string is written as a single zero length byte, so a reader still finds a string in
    // this place.
    if (!s)
        s = &empty;
    return IFFWriteBytes(context, s, 1 + s[0]);
}

// The buffer needs capacity + 1 bytes. It holds an empty string until the text has been read, so a
// failed read does not leave a length that covers unread characters.
int32_t IFFReadPStringCut(IFFContext* context, StringPtr out, int32_t capacity)
{
    uint8_t length = 0;
    out[0] = 0;
    int32_t r = IFFReadBytes(context, &length, 1);
    if (r != 0)
        return r;
    if (length > ChunkBytesLeft(context))
        return kIFFShortChunk;
    const int32_t kept = length > capacity ? capacity : length;
    if ((r = IFFReadBytes(context, out + 1, kept)) != 0)
        return r;
    // With a stored length of 40 and a capacity of 31, 31 characters are read and 9 skipped. The
    // skipped bytes are added to bytesDone here, since ChunkBytesLeft, and with it the reading of
    // the next fields, depends on that count.
    if (kept < length && (r = IFFSkip(context, length - kept)) == 0)
        context->bytesDone += length - kept;
    out[0] = uint8_t(kept);
    return r;
}

// ---- LayoutObject

LayoutObject::LayoutObject(LayoutEditor* editor) : fEditor(editor)
{
    fBackColor = 0xFFFFFF;
    // A new object lands on the layer the editor is working on; an object made without an editor
    // starts on layer 0.
    fLayer = editor ? editor->fCurrentLayer : 0;
    fThemed = 0;
}

void LayoutObject::ThemeAll()
{
    fThemed = 1;
    // Sets twelve ids. 482 keeps its present state, although IsThemed accepts it as well.
    for (int32_t id = 470; id <= 481; ++id)
        fThemes.Set(id, true);
}

// The sibling, parent and child links are left out on purpose of ownership: the copy belongs to no
// chain and has no children, because a shared child would be deleted by both destructors. The
// Clone methods of the shapes come through here, so a new field that copies must carry has to be
// added to this list.
LayoutObject::LayoutObject(const LayoutObject& other)
    : VObjectCleared(),
      fBounds(other.fBounds),
      fForeColor(other.fForeColor),
      fBackColor(other.fBackColor),
      fLookNumber(other.fLookNumber),
      fAppearance(other.fAppearance),
      fResizeFlags(other.fResizeFlags),
      fEditor(other.fEditor),
      fSelected(other.fSelected),
      fSetting466(other.fSetting466),
      fBuilding(other.fBuilding),
      fFlag180(other.fFlag180),
      fThemed(other.fThemed),
      fThemes(other.fThemes)
{
    std::memcpy(fName, other.fName, sizeof fName);
    // The copy goes on the editor's current layer, not the source's: a layer 3 object copied while
    // the editor is on layer 1 lands on layer 1.
    fLayer = fEditor ? fEditor->fCurrentLayer : 0;
}

// Deleting an object does not unlink it from its parent. Call RemoveChild first when a single
// child is to be deleted, or the parent's chain keeps a dangling pointer.
LayoutObject::~LayoutObject()
{
    // Children go with their group.
    for (LayoutObject* c = fFirstChild; c != nullptr;) {
        // Read before the delete, because the link is part of the object being destroyed.
        LayoutObject* next = c->fNext;
        delete c;
        c = next;
    }
}

// Follows the fNext links to set each parent and find the last child. The back links are not
// touched, so the chain must arrive with fPrevious set, which RemoveChild relies on. Children held
// before are neither deleted nor detached; null leaves the object without children.
void LayoutObject::SetFirstChild(LayoutObject* first)
{
    fFirstChild = first;
    fLastChild = nullptr;
    for (LayoutObject* c = first; c != nullptr; c = c->fNext) {
        c->fParent = this;
        fLastChild = c;
    }
}

// The child's links are overwritten, so it must not still be in another chain. From here on the
// parent deletes it in its destructor.
void LayoutObject::AppendChild(LayoutObject* child)
{
    if (!child)
        return;
    child->fParent = this;
    child->fNext = nullptr;
    child->fPrevious = fLastChild;
    if (fLastChild)
        fLastChild->fNext = child;
    else
        fFirstChild = child;
    fLastChild = child;
}

void LayoutObject::RemoveChild(LayoutObject* child)
{
    // A child of another parent is refused, because unlinking it here would change this object's
    // first or last pointer to members of a foreign chain.
    if (!child || child->fParent != this)
        return;
    if (child->fPrevious)
        child->fPrevious->fNext = child->fNext;
    else
        fFirstChild = child->fNext;
    if (child->fNext)
        child->fNext->fPrevious = child->fPrevious;
    else
        fLastChild = child->fPrevious;
    // With its links cleared, the child can be appended elsewhere without dragging its old
    // siblings along. It now belongs to the caller.
    child->fNext = child->fPrevious = nullptr;
    child->fParent = nullptr;
}

void LayoutObject::Deselect(LayoutEditor*)
{
    if (IsGridSubObject() && fParent) {
        // The owner handles the whole deselection; fSelected is not changed on this path. A
        // sub-object without a parent falls through and clears its own flag.
        fParent->DeselectSubObject(this);
        return;
    }
    fSelected = 0;
}

void LayoutObject::GetName(StringPtr out) const
{
    // fName is public and can be set directly, so the length is limited again here. The length
    // byte and 31 characters just fill a 32-byte buffer.
    const uint8_t n = fName[0] > 31 ? 31 : fName[0];
    out[0] = n;
    std::memcpy(out + 1, fName + 1, n);
}

void LayoutObject::SetName(ConstStringPtr name)
{
    // Clearing the whole field first keeps no remains of a longer old name, and makes null mean no
    // name. The argument must not be the object's own fName, which would be wiped before the copy.
    std::memset(fName, 0, sizeof fName);
    if (!name)
        return;
    const uint8_t n = name[0] > 31 ? 31 : name[0];
    fName[0] = n;
    std::memcpy(fName + 1, name + 1, n);
}

void LayoutObject::SetLook(int16_t look)
{
    fLookNumber = look;
    if (fAppearance < 0)
        fAppearance = 0;
}

void LayoutObject::GetOuterRect(TbRect* rect) const
{
    *rect = fBounds;
    // Appearances 1 and 2 add one unit on each side, 3 to 5 add two, others none. With appearance
    // 4, a left and right of 10 and 50 become 8 and 52.
    const int16_t grow = fAppearance == 1 || fAppearance == 2 ? 1 : (fAppearance >= 3 && fAppearance <= 5 ? 2 : 0);
    rect->top -= grow;
    rect->left -= grow;
    rect->bottom += grow;
    rect->right += grow;
}

bool LayoutObject::HitTest(TbPoint p) const
{
    // Allows one unit around the bounds, with the far edge exclusive: left 10 and right 20 accept
    // 9 to 20. An object of no width at 10 can still be hit at 9 and 10.
    return p.v >= fBounds.top - 1 && p.v < fBounds.bottom + 1 && p.h >= fBounds.left - 1 && p.h < fBounds.right + 1;
}

bool LayoutObject::Intersects(const TbRect& r) const
{
    // The comparisons are inclusive, so rectangles that merely share an edge intersect. Both must
    // have left <= right and top <= bottom for the test to hold.
    return fBounds.left <= r.right && r.left <= fBounds.right && fBounds.top <= r.bottom && r.top <= fBounds.bottom;
}

void LayoutObject::SetLayer(uint8_t layer)
{
    // A layer above 9 is ignored and the old one stays.
    if (layer < 10)
        fLayer = layer;
}

void LayoutObject::Offset(int16_t dh, int16_t dv)
{
    fBounds.left += dh;
    fBounds.right += dh;
    fBounds.top += dv;
    fBounds.bottom += dv;
    // The parent is told only after all four edges have moved, so it measures the final bounds,
    // and not at all for a move by zero.
    if (fParent && (dh != 0 || dv != 0))
        fParent->ChildBoundsChanged();
}

void LayoutObject::SetBounds(const TbRect& rect)
{
    // Compared before the assignment, since afterwards the two would be equal and the parent would
    // never be told.
    const bool changed = std::memcmp(&fBounds, &rect, sizeof rect) != 0;
    fBounds = rect;
    if (fParent && changed)
        fParent->ChildBoundsChanged();
}

void LayoutObject::ConstrainSize(int16_t* width, int16_t* height, int16_t) const
{
    *width = std::max<int16_t>(*width, 1);
    *height = std::max<int16_t>(*height, 1);
}

void LayoutObject::GetNaturalSize(int16_t* width, int16_t* height) const
{
    *width = int16_t(std::abs(fBounds.right - fBounds.left));
    *height = int16_t(std::abs(fBounds.bottom - fBounds.top));
}

void LineObject::ConstrainSize(int16_t* width, int16_t* height, int16_t) const
{
    if (*width == 0 && *height == 0)
        *height = 1;
}

TbRect LayoutObject::RectFromPoints(TbPoint a, TbPoint b) const
{
    // The members are in the order top, left, bottom, right. Points (v 30, h 5) and (v 10, h 40)
    // give 10, 5, 30, 40; the drag direction is lost, which is why lines override this.
    return TbRect { std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h) };
}

void LayoutObject::ScaleBy(int16_t percent, bool)
{
    // Coordinates are scaled from the form's origin, so the object moves as well as changing size.
    // Each edge is truncated separately: at 50 percent, left 10 and right 25 become 5 and 12. The
    // 32-bit product keeps 20000 * 150 from overflowing before the division.
    auto scale = [percent](int16_t& v) { v = int16_t(int32_t(v) * percent / 100); };
    scale(fBounds.top);
    scale(fBounds.left);
    scale(fBounds.bottom);
    scale(fBounds.right);
}

int32_t LayoutObject::WriteCommonTail(IFFContext* c) const
{
    // Eleven bytes in all. The order must match the one in ReadCommonTail, and a new field can
    // only go at the end, because the reader takes a shorter chunk as one that lacks the last
    // fields.
    int32_t r = IFFWrite32(c, fLookNumber);
    if (r == 0)
        r = IFFWrite16(c, fAppearance);
    const uint8_t bytes[5] = { fResizeFlags, fLayer, fSetting466, fFlag180, fThemed };
    if (r == 0)
        r = IFFWriteBytes(c, bytes, 5);
    return r;
}

int32_t LayoutObject::ReadCommonTail(IFFContext* c, int from)
{
    int32_t r = 0;
    if (from <= 0) {
        // Fields missing from the chunk keep the values the object already has.
        if (ChunkBytesLeft(c) <= 0)
            return 0;
        int32_t look = 0;
        if ((r = IFFReadLongs(c, &look, 4)) != 0)
            return r;
        // The look is stored in 32 bits but held in 16. A look of -1 is written as 0xFFFFFFFF, and
        // its low half gives -1 again.
        fLookNumber = int16_t(look & 0xFFFF);
    }
    if (from <= 1) {
        if (ChunkBytesLeft(c) <= 0)
            return 0;
        if ((r = IFFReadWords(c, &fAppearance, 2)) != 0)
            return r;
    }
    uint8_t* fields[5] = { &fResizeFlags, &fLayer, &fSetting466, &fFlag180, &fThemed };
    // The first two numbers stand for the look and the appearance, so the table starts at 2. A
    // `from` of 3 starts at index 1, the layer; 0 and 1 start at the resize flags.
    for (int i = from < 2 ? 0 : from - 2; i < 5; ++i) {
        if (ChunkBytesLeft(c) <= 0)
            return 0;
        if ((r = IFFReadBytes(c, fields[i], 1)) != 0)
            return r;
    }
    if (fLayer > 9)
        fLayer = 0;
    return 0;
}

int32_t LayoutObject::WriteName(IFFContext* c) const { return IFFWritePStringExact(c, fName); }

int32_t LayoutObject::ReadName(IFFContext* c)
{
    // Read into a local buffer so that a failed read leaves the object's present name alone.
    uint8_t name[32];
    const int32_t r = IFFReadPStringCut(c, name, 31);
    if (r == 0)
        SetName(name);
    return r;
}

// The caller owns the handle. The size must reach past the resizing byte, the last of the common
// fields set here; the bytes not set stay zero.
Handle LayoutObject::NewRecord(uint8_t kind, int32_t size) const
{
    Handle h = TbHandleNewZeroed(size);
    if (!h)
        return nullptr;
    using namespace formrec;
    SetByte(h, kKindOffset, kind);
    SetByte(h, kListRowOptionOffset, fSetting466);
    SetWord(h, kFlagsOffset, int16_t(fFlag180 ? 2 : 0));
    formrec::SetName(h, kNameOffset, fName);
    // Only the copy is normalised. fBounds keeps its direction, which LineObject still needs after
    // this call to tell how the line runs.
    TbRect r = fBounds;
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    std::memcpy(*h + kRectOffset, &r, 8);
    // The field is one byte, so a negative appearance is stored as 0; -1 would otherwise read back
    // as 255.
    SetByte(h, kBorderOffset, uint8_t(fAppearance > 0 ? fAppearance : 0));
    SetByte(h, kBorderOffset + 1, fResizeFlags);
    return h;
}

// ---- Kinds

namespace {

std::map<OSType, LayoutObjectFactory>& Factories()
{
    // Created on first use, so a registration made during static initialisation elsewhere still
    // finds a constructed map.
    static std::map<OSType, LayoutObjectFactory> factories;
    return factories;
}

} // namespace

// A colour as the runtime's colour code: the classic colours by index, automatic as
// the standard codes, else an entry of the application palette.
int16_t RuntimeColorCode(int32_t color, bool back)
{
    // The two automatic values are handled before the tables are searched, as they are markers and
    // not colours.
    if (color == -1)
        return kStandardForeCode;
    if (color == -2)
        return kStandardBackCode;
    for (int16_t i = 0; i < 8; ++i) {
        int16_t index = i;
        // The back colour's codes 0 and 1 are swapped (0 is white).
        if (back && i < 2)
            index = int16_t(1 - i);
        if (kClassicColors[i] == color)
            return index;
    }
    // Palette entries are moved up by 256 to keep them apart from the classic codes 0 to 7: entry
    // 5 becomes 261.
    const int16_t entry = FindPaletteIndex(color);
    return entry >= 0 ? int16_t(256 + entry) : int16_t(back ? 0 : 0);
}

// Registering an id again replaces its factory.
void RegisterObjectChunk(OSType id, LayoutObjectFactory factory) { Factories()[id] = factory; }

LayoutObjectFactory ObjectFactoryFor(OSType id)
{
    // Uses find because operator[] would add an empty entry for each unknown id. Callers must test
    // for null before calling the result.
    auto it = Factories().find(id);
    return it != Factories().end() ? it->second : nullptr;
}

int16_t DefaultNameItem(uint8_t kind)
{
    // These are the numbers of GetClassKind, not of GetKind: a rectangle is 1 here, while its
    // kLayoutKindRect is 2.
    switch (kind) {
    case 12: return 33;      // field
    case 1: return 34;       // rectangle
    case 2: return 42;       // round rectangle
    case 3: return 41;       // oval
    case 7: return 35;       // text
    case 4: return 36;       // line
    case 5: case 6: return 38; // pictures
    case 11: return 39;      // subform
    case 10: return 43;      // group
    case 9: return 40;       // matrix
    case 8: return 44;       // group box
    default:
        // The number 37 has two roles here: as a kind it is excluded and gives 0, as a result it
        // is the item for variables. Kind 38 gives 37, kind 39 gives 0.
        return kind >= 13 && kind <= 38 && kind != 37 ? 37 : (kind == 100 ? 37 : 0); // variables
    }
}

DrawingObject::DrawingObject(LayoutEditor* editor) : LayoutObject(editor)
{
    // Starts as an unfilled shape with a solid 1 by 1 frame; the members not set here are zero.
    fDrawing.framed = 1;
    std::memset(fDrawing.penPattern, 0xFF, 8);
    fDrawing.penWidth = fDrawing.penHeight = 1;
    fDrawing.backColor = 0xFFFFFF;
}

int32_t DrawingObject::ReadChunk(FormChunkState* state, IFFContext* c)
{
    // The attributes come from the state, so they must have been read into it before this chunk.
    // The colours are also copied into the object's own fields, which are the ones used later for
    // writing and for the record.
    fDrawing = state->drawing;
    fForeColor = fDrawing.foreColor;
    fBackColor = fDrawing.backColor;
    int32_t r = IFFReadWords(c, &fBounds, 8);
    // A chunk may end right after the bounds; the object then keeps its empty name and default
    // tail fields.
    if (r != 0 || ChunkBytesLeft(c) <= 0)
        return r;
    if ((r = ReadName(c)) != 0)
        return r;
    return ReadCommonTail(c);
}

int32_t DrawingObject::WriteDrawing(IFFContext* c) const
{
    // The object's own colours take precedence over those in fDrawing, which may be out of date
    // when fForeColor or fBackColor was set directly. Working on a copy keeps the method const.
    DrawingAttributes a = fDrawing;
    a.foreColor = fForeColor;
    a.backColor = fBackColor;
    return WriteDrawingAttributes(false, a, c);
}

int32_t DrawingObject::WriteChunks(FormChunkState*, IFFContext* c)
{
    // The attributes must precede the shape's chunk, because ReadChunk takes them from the running
    // state. The first error skips all later steps.
    int32_t r = WriteDrawing(c);
    if (r == 0)
        r = IFFBeginChunk(c, ChunkId(), kIFFSizeUnknown);
    if (r == 0)
        r = IFFWriteBytes(c, &fBounds, 8);
    if (r == 0)
        r = WriteName(c);
    if (r == 0)
        r = WriteCommonTail(c);
    if (r == 0)
        r = IFFEndChunk(c);
    return r;
}

Handle DrawingObject::NewShapeRecord(int32_t size) const
{
    using namespace formrec;
    Handle h = NewRecord(RuntimeKind(), size);
    if (!h)
        return nullptr;
    SetByte(h, kShapeFilledOffset, fDrawing.filled);
    SetByte(h, kShapeHairlineOffset, fDrawing.hairline);
    SetWord(h, kShapePenWidthOffset, fDrawing.penWidth);
    SetWord(h, kShapePenHeightOffset, fDrawing.penHeight);
    std::memcpy(*h + kShapeFillPatternOffset, fDrawing.fillPattern, 8);
    // This record gets no separate framed flag: an unframed shape has a fixed eight-byte value in
    // the frame pattern field in place of its pen pattern.
    if (fDrawing.framed)
        std::memcpy(*h + kShapeFramePatternOffset, fDrawing.penPattern, 8);
    else
        std::memcpy(*h + kShapeFramePatternOffset, "\x01\x02\x03\x04\0\0\0\0", 8);
    return h;
}

Handle DrawingObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = NewShapeRecord(100);
    if (!h)
        return nullptr;
    // Foreground code in the high half, background in the low. The casts to uint16_t stop a
    // negative code from spreading its sign into the other half. Codes 261 and 0 give 0x01050000.
    const uint32_t pair = (uint32_t(uint16_t(RuntimeColorCode(fForeColor, false))) << 16) |
                          uint16_t(RuntimeColorCode(fBackColor, true));
    SetLong(h, kShapeColorsOffset, pair);
    return h;
}

void DrawingObject::InitDefaults()
{
    if (fEditor) {
        fDrawing = fEditor->fDefaultDrawing;
        fForeColor = fDrawing.foreColor;
        fBackColor = fDrawing.backColor;
    }
    // A shape that would draw nothing is both filled and framed; a frame has a pen
    // that shows and a fill a pattern that is not the frame's solid black.
    auto all = [](const uint8_t* p, uint8_t v) { return std::all_of(p, p + 8, [v](uint8_t b) { return b == v; }); };
    // Must come first: it can switch on the frame and fill that the following tests examine. A
    // shape with neither, a 0 by 0 pen and an empty pen pattern ends up filled and framed with a
    // solid 1 by 1 pen.
    if (!fDrawing.filled && !fDrawing.framed)
        fDrawing.filled = fDrawing.framed = 1;
    // One bad dimension resets both, so a 3 by 0 pen becomes 1 by 1.
    if (fDrawing.framed && (fDrawing.penWidth < 1 || fDrawing.penHeight < 1))
        fDrawing.penWidth = fDrawing.penHeight = 1;
    if (fDrawing.framed && all(fDrawing.penPattern, 0))
        std::memset(fDrawing.penPattern, 0xFF, 8);
    if (fDrawing.filled && all(fDrawing.fillPattern, 0xFF))
        std::memset(fDrawing.fillPattern, 0, 8);
}

int32_t DrawingObject::ReadOldRecord(const uint8_t* p, int32_t length)
{
    constexpr int32_t kFixed = 34;
    if (length < kFixed)
        return kFixed;
    // The fields are copied bytewise because p need not be aligned. No byte order is changed, so
    // the record must already be in host order.
    std::memcpy(&fBounds, p, 8);
    std::memcpy(&fDrawing.penWidth, p + 8, 2);
    std::memcpy(&fDrawing.penHeight, p + 10, 2);
    fDrawing.filled = p[12];
    fDrawing.hairline = p[13];
    std::memcpy(fDrawing.fillPattern, p + 14, 8);
    std::memcpy(fDrawing.penPattern, p + 22, 8);
    int16_t fore, back;
    std::memcpy(&fore, p + 30, 2);
    std::memcpy(&back, p + 32, 2);
    int32_t foreColor = 0, backColor = 0;
    // The old record holds colour indexes; they are turned into colour values and kept both in the
    // object and in fDrawing, so the two agree.
    ColorPairByIndex(fore, back, &foreColor, &backColor);
    fForeColor = fDrawing.foreColor = foreColor;
    fBackColor = fDrawing.backColor = backColor;
    // The 34 bytes hold a filled and a hairline flag but none for the frame, so it is switched on.
    fDrawing.framed = 1;
    return kFixed;
}

Handle LineObject::MakeRuntimeRecord()
{
    using namespace formrec;
    Handle h = DrawingObject::MakeRuntimeRecord();
    if (!h)
        return nullptr;
    // The record's rect is normalised: the direction says which corners the line joins.
    const bool rising = (fBounds.right < fBounds.left) != (fBounds.bottom < fBounds.top);
    // True when exactly one axis runs backwards. From top 50, left 10 to bottom 20, right 80 only
    // the vertical is reversed, giving 1. With both reversed it is the same line drawn from its
    // other end, giving 0.
    SetByte(h, kLineDirectionOffset, rising ? 1 : 0);
    if (fAppearance == 0) {
        TbRect r;
        std::memcpy(&r, *h + kRectOffset, 8);
        // A flat or upright line has a rectangle without area, so it is widened by the pen: top
        // and bottom at 40 with a pen height of 2 give a bottom of 42. A slanted line is left as
        // it is.
        if (r.right == r.left)
            r.right = int16_t(r.right + fDrawing.penWidth);
        if (r.bottom == r.top)
            r.bottom = int16_t(r.bottom + fDrawing.penHeight);
        std::memcpy(*h + kRectOffset, &r, 8);
    }
    return h;
}

// Unlike the other shapes, the grid needs every field up to the column count; a chunk that ends
// earlier is an error. Only the fields after it are optional.
int32_t MatrixObject::ReadChunk(FormChunkState* state, IFFContext* c)
{
    fDrawing = state->drawing;
    fForeColor = fDrawing.foreColor;
    fBackColor = fDrawing.backColor;
    int32_t look = 0;
    int32_t r = IFFReadWords(c, &fBounds, 8);
    if (r == 0)
        r = ReadName(c);
    if (r == 0)
        r = IFFReadLongs(c, &look, 4);
    if (r == 0)
        r = IFFReadWords(c, &fAppearance, 2);
    if (r == 0)
        r = IFFReadBytes(c, &fResizeFlags, 1);
    if (r == 0)
        r = IFFReadWords(c, &fRows, 2);
    if (r == 0)
        r = IFFReadWords(c, &fColumns, 2);
    if (r != 0)
        return r;
    fLookNumber = int16_t(look & 0xFFFF);
    // Resumes at field 3, the layer. Look, appearance and resize flags were read above, because
    // the rows and columns lie between them and the rest of the tail.
    return ReadCommonTail(c, 3);
}

int32_t MatrixObject::WriteChunks(FormChunkState*, IFFContext* c)
{
    int32_t r = WriteDrawing(c);
    // Keeps the first error. The argument is evaluated before go runs, so the later writes are
    // still attempted after a failure, but their results are dropped.
    auto go = [&](int32_t v) {
        if (r == 0)
            r = v;
    };
    go(IFFBeginChunk(c, ChunkId(), kIFFSizeUnknown));
    go(IFFWriteBytes(c, &fBounds, 8));
    go(WriteName(c));
    go(IFFWrite32(c, fLookNumber));
    go(IFFWrite16(c, fAppearance));
    go(IFFWrite8(c, fResizeFlags));
    go(IFFWrite16(c, fRows));
    go(IFFWrite16(c, fColumns));
    // WriteCommonTail cannot be used here, as it would not leave room for the rows and columns
    // after the resize flags. The order must follow ReadChunk.
    const uint8_t tail[4] = { fLayer, fSetting466, fFlag180, fThemed };
    go(IFFWriteBytes(c, tail, 4));
    go(IFFEndChunk(c));
    return r;
}

Handle MatrixObject::MakeRuntimeRecord()
{
    using namespace formrec;
    // Builds on the shape record directly, not on DrawingObject::MakeRuntimeRecord, because a
    // grid's colour codes go to a different offset, as two separate words.
    Handle h = NewShapeRecord(104);
    if (!h)
        return nullptr;
    SetWord(h, kMatrixFillColorsOffset, RuntimeColorCode(fForeColor, false));
    SetWord(h, kMatrixFillColorsOffset + 2, RuntimeColorCode(fBackColor, true));
    SetWord(h, kMatrixRowsOffset, fRows);
    SetWord(h, kMatrixColumnsOffset, fColumns);
    return h;
}

int32_t MatrixObject::ReadOldRecord(const uint8_t* p, int32_t length)
{
    constexpr int32_t kFixed = 38;
    // Checked before the base reader is called, so a record long enough for a plain shape but not
    // for a grid changes nothing in the object.
    if (length < kFixed)
        return kFixed;
    DrawingObject::ReadOldRecord(p, length);
    // The first 34 bytes are laid out as for any other shape; rows and columns follow at 34 and
    // 36.
    std::memcpy(&fRows, p + 34, 2);
    std::memcpy(&fColumns, p + 36, 2);
    return kFixed;
}

// Has to run before forms are read, since ObjectFactoryFor returns null for an id until it is
// registered.
void RegisterLayoutObjectKinds()
{
    RegisterListBoxObject();
    RegisterFieldObject();
    RegisterVarObject();
    RegisterTextObjects();
    RegisterImageObject();
    RegisterSubformObject();
    RegisterGroupObject();
    // The lambdas capture nothing, which lets them convert to the plain function pointer the table
    // holds. Each id must equal the ChunkId of its class, or what the class writes would not be
    // read back as the same kind.
    RegisterObjectChunk(MakeOSType('R', 'E', 'C', 'T'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) RectObject(e);
    });
    RegisterObjectChunk(MakeOSType('R', 'R', 'C', 'T'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) RoundRectObject(e);
    });
    RegisterObjectChunk(MakeOSType('O', 'V', 'A', 'L'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) OvalObject(e);
    });
    RegisterObjectChunk(MakeOSType('L', 'I', 'N', 'E'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) LineObject(e);
    });
    RegisterObjectChunk(MakeOSType('G', 'R', 'I', 'D'), [](LayoutEditor* e) -> LayoutObject* {
        return new (std::nothrow) MatrixObject(e);
    });
}
