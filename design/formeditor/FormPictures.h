// Drawing the form editor does outside its window's own drawing: a picture of a stored
// form (previews), the program-wide offscreen buffers the editor draws through, the
// damage an operation gathers before it is invalidated at once, and the marks of the
// data-entry order (which objects take part and the arrows from each to the next).
#pragma once

#include "design/formeditor/FormResource.h"

#include <cstdint>
#include <memory>

class VOffscreenPainter;
class VPainter;
class VPictData;

// One offscreen world the editor draws into. Every buffer is in one program-wide list,
// newest first; the world stays between uses while it is large enough.
class COffscreenBuffer {
public:
    COffscreenBuffer();
    ~COffscreenBuffer();
    COffscreenBuffer(const COffscreenBuffer&) = delete;
    COffscreenBuffer& operator=(const COffscreenBuffer&) = delete;
    // The world over the rectangle made current (erased white when asked): false when
    // the buffer is begun already, the rectangle starts above or left of 0, or no world
    // can be made for it.
    bool Begin(const TbRect& rect, bool erase);
    void End();
    void DisposeWorld();
    int16_t Nesting() const { return fNesting; }
    const TbRect& Rect() const { return fRect; }
    // The world's painter (null while there is none), its origin the rectangle's.
    VOffscreenPainter* Painter() const { return fWorld.get(); }
    static COffscreenBuffer* First();
    COffscreenBuffer* Next() const { return fNext; }

private:
    int16_t fNesting = 0;
    int16_t fDepth = 0;
    TbRect fRect { 0, 0, 0, 0 };
    std::unique_ptr<VOffscreenPainter> fWorld;
    COffscreenBuffer* fNext = nullptr;
};

// Page 1 of a form as a picture of the size: the resource `resourceNumber` of the
// resource file (-1 the structure's) when given, else the form at the 1-based index of
// the table's form list. Null when the index is 0 or the form cannot be read.
VPictData* MakeFormPicture(int16_t table, int16_t formIndex, int16_t width, int16_t height, int16_t resourceFile,
                           int16_t resourceNumber);

// The rectangles an editor operation damages, invalidated at once by FlushDamage.
struct DamageAccumulator {
    bool hasRect = false;
    TbRect rect { 0, 0, 0, 0 };
    LayoutEditor* editor = nullptr;
    TbPoint formOffset { 0, 0 };
};
void AddDamage(DamageAccumulator& damage, const TbRect& rect);
void AddObjectDamage(DamageAccumulator& damage, const LayoutObject* object);
// The gathered rectangle (grown by 16 more) in window coordinates, invalidated; the
// area it covered.
TbRect FlushDamage(DamageAccumulator& damage);

// Entry order: whether the object takes part, the next one that does (from the object
// itself when asked, selected ones only when asked).
bool IsInEntryOrder(const LayoutObject* object);
LayoutObject* NextEntryObject(LayoutObject* object, bool includeSelf, bool selectedOnly);
// The direction of the arrow from one centre to another (radians): straight down pi/2,
// up 3 pi/2, otherwise the true angle of the line.
double EntryArrowAngle(TbPoint from, TbPoint to);
// The arrow from the object to the next one that takes part, in window coordinates.
void DrawEntryArrow(VPainter& painter, LayoutObject* object, const LayoutEditor& editor);
void DrawEntryOrder(VPainter& painter, LayoutObject* first, const LayoutEditor& editor);
