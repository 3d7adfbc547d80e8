/*
 * Supports the form editor's drawing with reusable offscreen buffers, pictures of stored forms, a
 * damage rectangle and the arrows of the entry order. A buffer is used between Begin and End and
 * keeps its world for the next Begin. Damage is gathered in unscaled form positions and turned
 * into window coordinates only when it is flushed. For the entry order, DrawEntryOrder steps along
 * one chain with NextEntryObject and leaves each arrow to DrawEntryArrow, which converts the
 * objects' bounds to the window before it measures the angle.
 */
#include "design/formeditor/FormPictures.h"

#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/VarObject.h"

#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The list does not own its buffers: each one links itself in when made and out when destroyed.
COffscreenBuffer* gBuffers = nullptr;
constexpr int16_t kWorldDepth = 32;

} // namespace

COffscreenBuffer::COffscreenBuffer() : fNext(gBuffers) { gBuffers = this; }

COffscreenBuffer::~COffscreenBuffer()
{
    // The pointer walks over the links themselves, so the head needs no case of its own. In a list
    // C, B, A, removing B writes A into C's link.
    for (COffscreenBuffer** b = &gBuffers; *b; b = &(*b)->fNext)
        if (*b == this) {
            *b = fNext;
            break;
        }
    DisposeWorld();
}

COffscreenBuffer* COffscreenBuffer::First() { return gBuffers; }

bool COffscreenBuffer::Begin(const TbRect& rect, bool erase)
{
    // A begun buffer refuses a second Begin, so the nesting count is only ever 0 or 1.
    if (fNesting > 0 || rect.top < 0 || rect.left < 0)
        return false;
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;
    // The world is reused when its rectangle encloses the new one. A world over top 0, left 0,
    // bottom 400, right 600 serves a request down to 400, but one down to 401 needs a new world.
    const bool fits = fWorld && fDepth == kWorldDepth && fRect.top <= rect.top && fRect.left <= rect.left
                      && fRect.bottom >= rect.bottom && fRect.right >= rect.right;
    if (!fits) {
        DisposeWorld();
        fWorld = std::make_unique<VOffscreenPainter>(width, height, kWorldDepth);
        // A bitmap smaller than requested counts as a failure, since drawing would run past its
        // edge.
        if (fWorld->GetBitmapWidth() < width || fWorld->GetBitmapHeight() < height) {
            DisposeWorld();
            return false;
        }
        fRect = rect;
        fDepth = kWorldDepth;
    }
    fNesting = 1;
    if (erase) {
        fWorld->SetFillRGB(255, 255, 255);
        // After a reuse the origin is still that of the larger rectangle, so the request is
        // shifted: with the world's left at 100 and the request's at 130, the erasing starts at x
        // 30.
        fWorld->PaintRect(rect.left - fRect.left, rect.top - fRect.top, width, height);
    }
    return true;
}

void COffscreenBuffer::End()
{
    // The world stays for the next Begin, and an End without a Begin changes nothing.
    if (fNesting > 0)
        --fNesting;
}

void COffscreenBuffer::DisposeWorld()
{
    fWorld.reset();
    fDepth = 0;
    // Clearing the count lets a buffer that was disposed of while begun be begun again.
    fNesting = 0;
}

// ---- Pictures of stored forms

VPictData* MakeFormPicture(int16_t table, int16_t formIndex, int16_t width, int16_t height, int16_t resourceFile,
                           int16_t resourceNumber)
{
    int16_t id = resourceNumber;
    if (id == 0) {
        const DatabaseContext& c = TheDatabaseContext();
        // Table and form index both count from 1, so they are checked before 1 is taken off to
        // index the list.
        if (formIndex <= 0 || table <= 0 || size_t(table) > c.formLists.size())
            return nullptr;
        const uint8_t* entry = FormListEntry(c.formLists[size_t(table - 1)], formIndex);
        if (!entry)
            return nullptr;
        std::memcpy(&id, entry + kFormEntryIdOffset, 2);
    }
    auto editor = std::make_unique<LayoutEditor>(id, uint16_t(id), resourceFile);
    editor->SetTable(table);
    editor->LoadForm();
    // Page 0 and page 1 are both drawn below, so a form with fewer than two pages gives no
    // picture.
    if (editor->loadDamaged || editor->fPages.pages.size() < 2)
        return nullptr;
    editor->SetCurrentPage(1);
    const int32_t w = std::max<int32_t>(width, 1), h = std::max<int32_t>(height, 1);
    VOffscreenPainter offscreen(w, h, kWorldDepth);
    offscreen.SetFillRGB(255, 255, 255);
    offscreen.PaintRect(0, 0, w, h);
    // The objects of page 0 are drawn first, so those of page 1 lie over them.
    for (LayoutObject* chain : { editor->fPages.pages[0].first, editor->fPages.pages[1].first })
        for (LayoutObject* o = chain; o; o = o->GetNext())
            o->Draw(offscreen, 0, 0);
    return offscreen.MakePict();
}

// ---- Damage

void AddDamage(DamageAccumulator& d, const TbRect& rect)
{
    // Reversed edges are put in order before the rectangle grows. With a vertical offset of 10,
    // top 50 and bottom 20 become 20 and 50, then 25 and 65.
    TbRect r { std::min(rect.top, rect.bottom), std::min(rect.left, rect.right), std::max(rect.top, rect.bottom),
               std::max(rect.left, rect.right) };
    r = TbRect { int16_t(r.top + d.formOffset.v - 5), int16_t(r.left + d.formOffset.h - 5),
                 int16_t(r.bottom + d.formOffset.v + 5), int16_t(r.right + d.formOffset.h + 5) };
    // The first rectangle is copied, because a union with the initial zeros would stretch the
    // damage to the origin.
    if (!d.hasRect) {
        d.rect = r;
        d.hasRect = true;
        return;
    }
    d.rect = TbRect { std::min(d.rect.top, r.top), std::min(d.rect.left, r.left), std::max(d.rect.bottom, r.bottom),
                      std::max(d.rect.right, r.right) };
}

void AddObjectDamage(DamageAccumulator& d, const LayoutObject* object)
{
    if (object)
        AddDamage(d, object->fBounds);
}

TbRect FlushDamage(DamageAccumulator& d)
{
    if (!d.hasRect || !d.editor)
        return TbRect { 0, 0, 0, 0 };
    const TbRect grown { int16_t(d.rect.top - 16), int16_t(d.rect.left - 16), int16_t(d.rect.bottom + 16),
                         int16_t(d.rect.right + 16) };
    const TbRect window = d.editor->FormToWindow(grown);
    d.editor->InvalidateArea();
    // Clearing the flag is enough, as the next AddDamage overwrites the old rectangle.
    d.hasRect = false;
    return window;
}

// ---- Entry order

bool IsInEntryOrder(const LayoutObject* o)
{
    if (!o)
        return false;
    if (const auto* field = dynamic_cast<const FieldObject*>(o))
        return field->GetEnterableByte();
    if (const auto* variable = dynamic_cast<const VarObject*>(o)) {
        static const int32_t kinds[] = { 0, 2, 3, 4, 6, 11, 21, 23, 25, 26, 28, 29 };
        return std::find(std::begin(kinds), std::end(kinds), variable->fSubKind) != std::end(kinds);
    }
    if (o->IsSubForm() || dynamic_cast<const ListBoxObject*>(o))
        return true;
    // One member that takes part, at any depth, is enough for the group; an empty group does not
    // take part.
    if (o->IsGroup())
        for (const LayoutObject* c = o->GetFirstChild(); c; c = c->GetNext())
            if (IsInEntryOrder(c))
                return true;
    return false;
}

LayoutObject* NextEntryObject(LayoutObject* object, bool includeSelf, bool selectedOnly)
{
    // The search stays among the siblings of one chain: a group is returned as a whole, never one
    // of its members. A null object gives null.
    for (LayoutObject* o = object ? (includeSelf ? object : object->GetNext()) : nullptr; o; o = o->GetNext())
        if (IsInEntryOrder(o) && (!selectedOnly || o->fSelected))
            return o;
    return nullptr;
}

double EntryArrowAngle(TbPoint from, TbPoint to)
{
    // Vertical positions grow downward, so a positive dy points down. Two centres at the same
    // point count as straight down.
    const int32_t dx = to.h - from.h, dy = to.v - from.v;
    if (dx == 0)
        return dy >= 0 ? M_PI / 2 : 3 * M_PI / 2;
    // The true direction: the quotient of whole numbers would flatten every slope under
    // one to 0 or pi.
    const double angle = std::atan2(double(dy), double(dx));
    // The result of atan2 lies between -pi and pi, and negative angles are turned into 0 to 2 pi:
    // dx 10 and dy -10 give -pi/4, returned as 7 pi/4.
    return angle < 0 ? angle + 2 * M_PI : angle;
}

void DrawEntryArrow(VPainter& painter, LayoutObject* object, const LayoutEditor& editor)
{
    LayoutObject* next = NextEntryObject(object, false, false);
    if (!object || !next)
        return;
    auto centre = [&](const LayoutObject* o) {
        const TbRect r = editor.FormToWindow(o->fBounds);
        return TbPoint { int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2) };
    };
    const TbPoint a = centre(object), b = centre(next);
    const double angle = EntryArrowAngle(a, b);
    // Sine and cosine are rounded to -1, 0 or 1, which gives a step of one pixel. For a line to
    // the right, side1 is one down and one left, and subtracting side2 goes one up and one left,
    // so the white edges lie on both sides of the line.
    auto unit = [](double t) { return TbPoint { int16_t(std::lround(std::sin(t))), int16_t(std::lround(std::cos(t))) }; };
    const TbPoint side1 = unit(angle + 2.3561925), side2 = unit(angle + 0.7853975);
    // The two white edges, then the black centre line.
    painter.SetLineSize(1);
    painter.SetLineRGB(255, 255, 255);
    painter.DrawLine(a.h + side1.h, a.v + side1.v, b.h + side1.h, b.v + side1.v);
    painter.DrawLine(a.h - side2.h, a.v - side2.v, b.h - side2.h, b.v - side2.v);
    painter.SetLineRGB(0, 0, 0);
    painter.DrawLine(a.h, a.v, b.h, b.v);
    // The head at the middle, pointing along the line.
    const TbPoint mid { int16_t((a.v + b.v) / 2), int16_t((a.h + b.h) / 2) };
    // The added angles are three quarters and one quarter of pi. For a line to the right with its
    // middle at 100, 50 the corners are 95, 55 and 95, 45, so the tip at the middle points right.
    const int32_t x1 = mid.h + int32_t(std::lround(7 * std::cos(angle + 2.3561925)));
    const int32_t y1 = mid.v + int32_t(std::lround(7 * std::sin(angle + 2.3561925)));
    const int32_t x2 = mid.h - int32_t(std::lround(7 * std::cos(angle + 0.7853975)));
    const int32_t y2 = mid.v - int32_t(std::lround(7 * std::sin(angle + 0.7853975)));
    painter.DrawLine(mid.h, mid.v, x1, y1);
    painter.DrawLine(x1, y1, x2, y2);
    painter.DrawLine(x2, y2, mid.h, mid.v);
    // The start: a white disc with a black one inside.
    painter.SetFillRGB(255, 255, 255);
    // The discs come last so that they cover the start of the line. Widths of 7 and 5 around the
    // same centre leave a white ring one pixel wide.
    painter.PaintOval(a.h - 3, a.v - 3, 7, 7);
    painter.SetFillRGB(0, 0, 0);
    painter.PaintOval(a.h - 2, a.v - 2, 5, 5);
}

void DrawEntryOrder(VPainter& painter, LayoutObject* first, const LayoutEditor& editor)
{
    // The last object that takes part has no next one, so its call draws nothing.
    for (LayoutObject* o = NextEntryObject(first, true, false); o; o = NextEntryObject(o, false, false))
        DrawEntryArrow(painter, o, editor);
}
