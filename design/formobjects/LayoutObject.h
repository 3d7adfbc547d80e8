// One object of a form as the form editor and the form readers hold it: sibling
// chains (next, previous), parent, first and last child, bounds, colours, look, name,
// layer and the theme-controlled property ids. Kinds read and write their own
// chunks; the common tail every chunk ends with is read and written here.
#pragma once

#include "framework/files/VIFFFile.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

class LayoutEditor;
class VPainter;
namespace appearance {
class VIObj;
class VI_Handler;
} // namespace appearance
struct FormChunkState;
struct LayoutPropertyValue;

// Objects start zero-filled: a field no constructor sets is 0.
class VObjectCleared {
public:
    virtual ~VObjectCleared() = default;
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p);
};

// The 'DRAW' body: fill and pen patterns, pen size, colours, three flags.
struct DrawingAttributes {
    uint8_t fillPattern[8];
    uint8_t penPattern[8];
    int16_t penWidth;
    int16_t penHeight;
    int32_t foreColor;
    int32_t backColor;
    uint8_t filled;
    uint8_t framed;
    uint8_t hairline;
    uint8_t unused;
};
static_assert(sizeof(DrawingAttributes) == 32);

// The 'FONT' body.
struct TextAttributes {
    int16_t font;
    int16_t size;
    int16_t justification;
    int16_t style;
    int16_t styleSheet;  // -1 none
    int16_t lineHeight;  // of the style sheet
};
static_assert(sizeof(TextAttributes) == 12);

// The property ids (470 to 482) of an object that follow the form's theme.
class CThemesEditable {
public:
    bool Empty() const { return fIds.empty(); }
    void Add(int32_t id) { fIds.push_back(id); }
    bool Has(int32_t id) const;
    bool Contains(int32_t id) const { return Has(id); }
    // Adds a missing id when on, removes a present one when off.
    void Set(int32_t id, bool on);
    void CopyFrom(const CThemesEditable& other) { fIds = other.fIds; }
    // False outside the section ids 470 to 482.
    bool IsThemed(int32_t id) const { return id >= 470 && id <= 482 && Has(id); }
    const std::vector<int32_t>& Ids() const { return fIds; }
    void Clear() { fIds.clear(); }
    // 'Thm#': a 32-bit count, then the ids from the last to the first.
    int32_t Write(IFFContext* context) const;
    // Appends the ids in file order.
    int32_t Read(IFFContext* context);

private:
    std::vector<int32_t> fIds;
};

// Kind codes of the form resource (GetKind).
enum : uint8_t {
    kLayoutKindField = 1,
    kLayoutKindRect = 2,
    kLayoutKindRoundRect = 3,
    kLayoutKindText = 5,
    kLayoutKindLine = 6,
    kLayoutKindVariable = 9,
    kLayoutKindPicture = 10,
    kLayoutKindSubform = 11,
    kLayoutKindGroup = 18,
    kLayoutKindMatrix = 19,
    kLayoutKindGroupBox = 20,
    kLayoutKindListBox = 22,
};

class LayoutObject : public VObjectCleared {
public:
    explicit LayoutObject(LayoutEditor* editor);
    LayoutObject(const LayoutObject& other);
    LayoutObject& operator=(const LayoutObject&) = delete;
    ~LayoutObject() override;

    virtual int16_t GetClassKind() const = 0;
    virtual uint8_t GetKind() const = 0;
    // The object's chunks, read with the running attributes of the state: 0, a
    // negative IFF code (the read stops), or positive (the object is dropped).
    virtual int32_t ReadChunk(FormChunkState* state, IFFContext* context) = 0;
    virtual int32_t WriteChunks(FormChunkState* state, IFFContext* context) = 0;
    // The form runtime's record of the object (forms/runtime/FormRecords.h), null
    // when it cannot be allocated.
    virtual Handle MakeRuntimeRecord() = 0;
    virtual LayoutObject* Clone() const = 0;
    virtual void SetVersion(int16_t) {}
    // Whether the editor keeps the object when its chunks end in damage (what it read
    // stays, and the damage is still told).
    virtual bool KeepsWhatItRead() const { return false; }
    // The defaults of a newly created object: the editor's current attributes for new
    // objects, else the kind's own.
    virtual void InitDefaults() {}

    virtual bool IsGroup() const { return false; }
    virtual bool IsEditable() const { return false; }
    virtual bool IsField() const { return false; }
    virtual bool IsVariable() const { return false; }
    virtual bool IsSubForm() const { return false; }
    virtual bool IsPicture() const { return false; }
    virtual bool IsListFrame() const { return false; }
    // Objects that own a view and selectable sub-objects (the list box) answer these.
    virtual bool HasOwnView() const { return false; }
    virtual bool HasSubObjects() const { return false; }
    virtual bool IsGridSubObject() const { return false; }
    // 1 a list-box column, 2 its header, -1 any other object.
    virtual int16_t GetSubObjectKind() const { return -1; }
    virtual void SelectSubObject(LayoutObject*) {}
    virtual void DeselectSubObject(LayoutObject*) {}
    // Clears the selected flag; a sub-object goes through its owner.
    void Deselect(LayoutEditor* editor);
    // Appends at the end of the child chain; takes a child out (not deleted).
    void AppendChild(LayoutObject* child);
    void RemoveChild(LayoutObject* child);
    // Fields and subforms keep a table (and fields a field) number; the others ignore it.
    virtual void SetTableNumber(int16_t) {}
    virtual void SetFieldNumber(int16_t) {}
    // Editable kinds keep a method resource number.
    virtual int16_t GetMethodNumber() const { return 0; }
    virtual void SetMethodNumber(int16_t) {}
    // Texts map their fonts through the form's font table (stored -> local).
    virtual void RenumberFonts(const std::vector<std::pair<int16_t, int16_t>>&) {}
    // Kinds that draw text add their fonts to the writing state's table.
    virtual void GetOuterRect(TbRect* rect) const;
    virtual bool HitTest(TbPoint point) const;
    virtual bool Intersects(const TbRect& rect) const;
    virtual void SetLayer(uint8_t layer);
    virtual void Offset(int16_t dh, int16_t dv);
    virtual void SetBounds(const TbRect& rect);
    virtual void ScaleBy(int16_t percent, bool flag);
    // A child moved or changed size (a group keeps enclosing its children).
    virtual void ChildBoundsChanged() {}
    // The size the object accepts for the one asked (at least 1 by 1). A non-zero low
    // byte of `flags` fits it too: the kinds that show lines of text take whole lines.
    virtual void ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const;
    void ConstrainSize(int16_t* width, int16_t* height) const { ConstrainSize(width, height, 0); }
    // Whether the object may be given its natural size (lines and groups may not).
    virtual bool CanAutoSize() const { return true; }
    // The size its content asks for: the base keeps its own (as absolute values).
    virtual void GetNaturalSize(int16_t* width, int16_t* height) const;
    // The rectangle a drag from `a` to `b` gives: the smallest one enclosing both.
    virtual TbRect RectFromPoints(TbPoint a, TbPoint b) const;
    // The baseline of the object's text in form coordinates, 32000 when it has none.
    virtual int32_t TextBaseline() const { return 32000; }
    // Draws the object in the form editor's area, its bounds moved by (dh, dv) into
    // the painter's coordinates. Kinds that draw themselves override it; this draws
    // the object's outline.
    virtual void Draw(VPainter& painter, int16_t dh, int16_t dv);
    // The look the object draws with: its own look number's, else the editor's, else
    // the look manager's default; null without a look manager.
    appearance::VI_Handler* DrawingLook() const;
    // Fills the interface object the look draws for this object: `kind` with its
    // defaults, the object's colours, its appearance as border style, enabled, the
    // rectangle with its width and height and the look; `data` for editable kinds.
    // False without a look.
    bool PrepareLookObject(appearance::VIObj& object, uint8_t kind, const TbRect& rect, void* data = nullptr) const;
    // The knobs a selected object shows on its rectangle in view coordinates (masks of
    // the resize knob: 1 top left, 2 top right, 4 bottom left, 8 bottom right); 0 all.
    virtual int32_t SelectionKnobs(const TbRect&) const { return 0; }

    LayoutObject* GetNext() const { return fNext; }
    LayoutObject* GetPrevious() const { return fPrevious; }
    LayoutObject* GetParent() const { return fParent; }
    LayoutObject* GetFirstChild() const { return fFirstChild; }
    LayoutObject* GetLastChild() const { return fLastChild; }
    void SetNext(LayoutObject* o) { fNext = o; }
    void SetPrevious(LayoutObject* o) { fPrevious = o; }
    void SetParent(LayoutObject* o) { fParent = o; }
    // Takes the chain from `first` as the children; each child's parent is this.
    void SetFirstChild(LayoutObject* first);

    // Copies the name (a Pascal string of at most 31 characters, 32 bytes out).
    void GetName(StringPtr out) const;
    void SetName(ConstStringPtr name);
    bool HasName() const { return fName[0] != 0; }
    const TbRect& Bounds() const { return fBounds; }
    int16_t LookNumber() const { return fLookNumber; }
    // Setting the look also makes a negative appearance 0.
    void SetLook(int16_t look);
    int16_t Appearance() const { return fAppearance; }
    uint8_t Layer() const { return fLayer; }
    uint8_t ResizeFlags() const { return fResizeFlags; }
    int32_t ForeColor() const { return fForeColor; }
    int32_t BackColor() const { return fBackColor; }
    CThemesEditable& Themes() { return fThemes; }
    const CThemesEditable& Themes() const { return fThemes; }
    // The object follows the form's theme in every section (470 to 481).
    void ThemeAll();

    // Fields a test or the editor sets directly.
    TbRect fBounds {};
    int32_t fForeColor = 0;
    int32_t fBackColor = 0;
    int16_t fLookNumber = 0;
    int16_t fAppearance = 0;
    uint8_t fResizeFlags = 0;
    uint8_t fName[32] {};
    LayoutEditor* fEditor = nullptr;
    uint8_t fLayer = 0;
    uint8_t fSelected = 0;
    uint8_t fSetting466 = 0;
    uint8_t fBuilding = 0;
    uint8_t fFlag180 = 0;
    uint8_t fThemed = 0;
    // Set while the editor works on the object's sub-objects.
    uint8_t fSubObjectEditing = 0;
    // 0: a user form may neither delete nor change the object.
    uint8_t fUserChange = 1;

protected:
    // The tail every chunk ends with: look (32-bit), appearance (16), resize flags,
    // layer, setting 466, flag 180, themed (8 each). Reading stops without error
    // where the chunk ends; `from` is the first field read (0 look ... 6 themed).
    int32_t WriteCommonTail(IFFContext* context) const;
    int32_t ReadCommonTail(IFFContext* context, int from = 0);
    // Name: a length byte and that many characters; a stored length above 31 is
    // read and cut.
    int32_t WriteName(IFFContext* context) const;
    int32_t ReadName(IFFContext* context);
    // The record's common part: kind 8, name 16, rect 48, border 56, resizing 57.
    Handle NewRecord(uint8_t kind, int32_t size) const;

private:
    LayoutObject* fNext = nullptr;
    LayoutObject* fPrevious = nullptr;
    LayoutObject* fParent = nullptr;
    LayoutObject* fFirstChild = nullptr;
    LayoutObject* fLastChild = nullptr;
    CThemesEditable fThemes;
};

// Bytes left in the open chunk.
inline int32_t ChunkBytesLeft(const IFFContext* context) { return context->chunkSize - context->bytesDone; }

// Writing the fields of a chunk in host order.
int32_t IFFWrite8(IFFContext* context, uint8_t v);
int32_t IFFWrite16(IFFContext* context, int16_t v);
int32_t IFFWrite32(IFFContext* context, int32_t v);
// A Pascal string exactly as long as its length byte says.
int32_t IFFWritePStringExact(IFFContext* context, ConstStringPtr s);
// Reads a Pascal string whose text is stored exactly; the text beyond `capacity`
// characters is skipped (the string is cut to the field).
int32_t IFFReadPStringCut(IFFContext* context, StringPtr out, int32_t capacity);

// The chunk readers of the object kinds: a main chunk id makes an object of its
// class. Kinds not registered are skipped by the form readers.
using LayoutObjectFactory = LayoutObject* (*)(LayoutEditor* editor);
void RegisterObjectChunk(OSType id, LayoutObjectFactory factory);
LayoutObjectFactory ObjectFactoryFor(OSType id);

// A colour as the runtime's colour code: the classic colours by index, automatic as
// the standard codes, else an entry of the application palette.
int16_t RuntimeColorCode(int32_t color, bool back);

// Base names of default object names (items of 'STR#' 803) by class kind; 0 none.
int16_t DefaultNameItem(uint8_t kind);

// The drawn shapes: their drawing attributes come from the running 'DRAW' chunk.
class DrawingObject : public LayoutObject {
public:
    explicit DrawingObject(LayoutEditor* editor);
    DrawingObject(const DrawingObject& other) = default;
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    // The old stream's record: the bytes used, or -1.
    virtual int32_t ReadOldRecord(const uint8_t* bytes, int32_t length);
    void InitDefaults() override;
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;

    // Both non-zero: a pen of h x v; otherwise a hairline with a 1 x 1 pen.
    void SetPenSize(int16_t h, int16_t v);
    void GetPenSize(int16_t* h, int16_t* v, bool* hairline) const;
    // The line-width menu's item: pen width + 1, 1 for a hairline.
    int16_t GetLineWidthItem() const { return fDrawing.hairline ? int16_t(1) : int16_t(fDrawing.penWidth + 1); }
    void SetFillPattern(const uint8_t pattern[8]) { std::memcpy(fDrawing.fillPattern, pattern, 8); }
    void SetPenPattern(const uint8_t pattern[8]) { std::memcpy(fDrawing.penPattern, pattern, 8); }
    // The shape properties (fill 223, frame 225, line width 226, a grid's 360 and
    // 361); false when the id is not the shape's. A refused value is put back.
    virtual bool GetProperty(int32_t id, LayoutPropertyValue* value) const;
    virtual bool SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw);

    DrawingAttributes fDrawing {};

protected:
    // The shape itself in the rect (bounds moved, painter coordinates), the pen set.
    virtual void DrawShape(VPainter& painter, const TbRect& rect) = 0;
    virtual OSType ChunkId() const = 0;
    virtual uint8_t RuntimeKind() const = 0;
    int32_t WriteDrawing(IFFContext* context) const;
    // The record's shape fields (kinds 2 to 6 and the grid's first part).
    Handle NewShapeRecord(int32_t size) const;
};

class RectObject : public DrawingObject {
public:
    explicit RectObject(LayoutEditor* editor) : DrawingObject(editor) {}
    int16_t GetClassKind() const override { return 1; }
    uint8_t GetKind() const override { return kLayoutKindRect; }
    LayoutObject* Clone() const override { return new RectObject(*this); }

protected:
    void DrawShape(VPainter& painter, const TbRect& rect) override;
    OSType ChunkId() const override { return MakeOSType('R', 'E', 'C', 'T'); }
    uint8_t RuntimeKind() const override { return 2; }
};

class RoundRectObject : public DrawingObject {
public:
    explicit RoundRectObject(LayoutEditor* editor) : DrawingObject(editor) {}
    int16_t GetClassKind() const override { return 2; }
    uint8_t GetKind() const override { return kLayoutKindRoundRect; }
    LayoutObject* Clone() const override { return new RoundRectObject(*this); }

protected:
    void DrawShape(VPainter& painter, const TbRect& rect) override;
    OSType ChunkId() const override { return MakeOSType('R', 'R', 'C', 'T'); }
    uint8_t RuntimeKind() const override { return 3; }
};

// The oval answers the rounded rectangle's kind code; its chunk and record are its own.
class OvalObject : public DrawingObject {
public:
    explicit OvalObject(LayoutEditor* editor) : DrawingObject(editor) {}
    int16_t GetClassKind() const override { return 3; }
    uint8_t GetKind() const override { return kLayoutKindRoundRect; }
    LayoutObject* Clone() const override { return new OvalObject(*this); }
    // A rubber band meets the oval itself, not the corners of its bounds.
    bool Intersects(const TbRect& rect) const override;

protected:
    void DrawShape(VPainter& painter, const TbRect& rect) override;
    OSType ChunkId() const override { return MakeOSType('O', 'V', 'A', 'L'); }
    uint8_t RuntimeKind() const override { return 4; }
};

// A line keeps its start (top, left) and end (bottom, right) as its bounds.
class LineObject : public DrawingObject {
public:
    explicit LineObject(LayoutEditor* editor) : DrawingObject(editor) {}
    int16_t GetClassKind() const override { return 4; }
    uint8_t GetKind() const override { return kLayoutKindLine; }
    LayoutObject* Clone() const override { return new LineObject(*this); }
    Handle MakeRuntimeRecord() override;
    // A line may lie flat or upright; only a line of no length gets a height of 1.
    using LayoutObject::ConstrainSize;
    void ConstrainSize(int16_t* width, int16_t* height, int16_t flags) const override;
    bool CanAutoSize() const override { return false; }
    // A line runs from `a` to `b`: its rectangle keeps the direction.
    TbRect RectFromPoints(TbPoint a, TbPoint b) const override { return TbRect { a.v, a.h, b.v, b.h }; }
    void InitDefaults() override;
    bool HitTest(TbPoint point) const override;
    // A rubber band meets the segment between the two ends.
    bool Intersects(const TbRect& rect) const override;
    // 1 near the start, 4 near the end (9 x 9 squares), else 0.
    int16_t HitKnob(TbPoint point) const;
    // Its two ends only: upright 5, flat 3, slanted 9.
    int32_t SelectionKnobs(const TbRect& view) const override
    {
        return view.left == view.right ? 5 : view.top == view.bottom ? 3 : 9;
    }
    // The coordinate properties 210 to 215 over the two ends, then the shape's.
    bool GetProperty(int32_t id, LayoutPropertyValue* value) const override;
    bool SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw) override;

protected:
    void DrawShape(VPainter& painter, const TbRect& rect) override;
    OSType ChunkId() const override { return MakeOSType('L', 'I', 'N', 'E'); }
    uint8_t RuntimeKind() const override { return 6; }
};

// The button grid: a shape of rows and columns of equal cells ('GRID').
class MatrixObject : public DrawingObject {
public:
    explicit MatrixObject(LayoutEditor* editor) : DrawingObject(editor) {}
    int16_t GetClassKind() const override { return 9; }
    uint8_t GetKind() const override { return kLayoutKindMatrix; }
    LayoutObject* Clone() const override { return new MatrixObject(*this); }
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    int32_t WriteChunks(FormChunkState* state, IFFContext* context) override;
    Handle MakeRuntimeRecord() override;
    int32_t ReadOldRecord(const uint8_t* bytes, int32_t length) override;
    void InitDefaults() override;
    // Whole cells plus the extra width and height (the pen's while they are negative).
    void GetNaturalSize(int16_t* width, int16_t* height) const override;
    bool IsButtonGrid() const { return true; }
    // Columns 360 and rows 361: more than 0 and, with the other, more than 2.
    bool GetProperty(int32_t id, LayoutPropertyValue* value) const override;
    bool SetProperty(int32_t id, LayoutPropertyValue& value, bool* redraw) override;

    int16_t fRows = 2;
    int16_t fColumns = 2;
    // What the grid adds to its whole cells; negative: the pen's width or height.
    int16_t fExtraWidth = -1;
    int16_t fExtraHeight = -1;

protected:
    void DrawShape(VPainter& painter, const TbRect& rect) override;
    OSType ChunkId() const override { return MakeOSType('G', 'R', 'I', 'D'); }
    uint8_t RuntimeKind() const override { return 19; }
};

// Registers the kinds built in this folder (once).
void RegisterLayoutObjectKinds();
