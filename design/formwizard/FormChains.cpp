/*
 * Walks, measures and relinks doubly linked lists of layout objects that have no container of
 * their own: the next and previous links inside the objects are the whole state. The walks over a
 * whole list rewind to its head first, so a caller may pass whichever member it holds. Measuring
 * starts from the head's rectangle and widens it from there, while joining and deleting rewrite
 * links, so a pointer kept across a deletion is dead.
 */
#include "design/formwizard/FormChains.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/LayoutObject.h"

#include <algorithm>

LayoutObject* ChainFirst(LayoutObject* chain)
{
    while (chain && chain->GetPrevious())
        chain = chain->GetPrevious();
    return chain;
}

LayoutObject* ChainLast(LayoutObject* chain)
{
    while (chain && chain->GetNext())
        chain = chain->GetNext();
    return chain;
}

int32_t ChainCount(LayoutObject* chain)
{
    int32_t n = 0;
    for (LayoutObject* o = ChainFirst(chain); o; o = o->GetNext())
        ++n;
    return n;
}

void UnionRect(TbRect* into, const TbRect& r)
{
    into->top = std::min(into->top, r.top);
    into->left = std::min(into->left, r.left);
    into->bottom = std::max(into->bottom, r.bottom);
    into->right = std::max(into->right, r.right);
}

namespace {

TbRect BoundsOf(LayoutObject* o, bool stored)
{
    TbRect r = o->fBounds;
    if (!stored)
        o->GetOuterRect(&r);
    return r;
}

enum class Texts { Count, Skip, HeightOnly };

// The head's rectangle is taken whole even when it is a text; the rule for texts applies from the
// second object on. With HeightOnly a text can move top and bottom but leaves left and right
// alone.
void Bounds(LayoutObject* chain, TbRect* out, bool stored, Texts texts)
{
    *out = TbRect {};
    LayoutObject* o = ChainFirst(chain);
    if (!o)
        return;
    *out = BoundsOf(o, stored);
    for (o = o->GetNext(); o; o = o->GetNext()) {
        const TbRect r = BoundsOf(o, stored);
        if (o->GetKind() == kLayoutKindText && texts != Texts::Count) {
            if (texts == Texts::HeightOnly) {
                out->top = std::min(out->top, r.top);
                out->bottom = std::max(out->bottom, r.bottom);
            }
            continue;
        }
        UnionRect(out, r);
    }
}

} // namespace

void ChainBounds(LayoutObject* chain, TbRect* out, bool stored) { Bounds(chain, out, stored, Texts::Count); }
void ChainBoundsNoTexts(LayoutObject* chain, TbRect* out, bool stored) { Bounds(chain, out, stored, Texts::Skip); }
void ChainBoundsTextsHeightOnly(LayoutObject* chain, TbRect* out, bool stored)
{
    Bounds(chain, out, stored, Texts::HeightOnly);
}

LayoutObject* ChainAppend(LayoutObject* chain, LayoutObject** last)
{
    LayoutObject* first = ChainFirst(chain);
    if (!first)
        return nullptr;
    // A null chain has already returned here with `*last` untouched, so the tail is not lost when
    // there is nothing to append.
    if (*last) {
        (*last)->SetNext(first);
        first->SetPrevious(*last);
    }
    *last = ChainLast(first);
    return first;
}

LayoutObject* ChainJoin(LayoutObject* a, LayoutObject* b)
{
    if (!a)
        return ChainFirst(b);
    LayoutObject* last = ChainLast(a);
    ChainAppend(b, &last);
    return ChainFirst(a);
}

void ChainDelete(LayoutObject* chain, bool freeMethods)
{
    LayoutObject* o = ChainFirst(chain);
    while (o) {
        // The successor is read before the object goes, and both links are cleared so that its
        // destructor sees a lone object.
        LayoutObject* next = o->GetNext();
        if (freeMethods && (o->IsField() || o->IsVariable()) && o->GetMethodNumber() != 0)
            DeleteObjectMethod(o->GetMethodNumber());
        o->SetNext(nullptr);
        o->SetPrevious(nullptr);
        delete o;
        o = next;
    }
}

void ChainOffset(LayoutObject* chain, int16_t dh, int16_t dv)
{
    for (LayoutObject* o = ChainFirst(chain); o; o = o->GetNext())
        o->Offset(dh, dv);
}

void ChainSetAnchors(LayoutObject* chain, bool a, bool b, bool c, bool d)
{
    // For example a and d alone give 8 | 1 = 9; the upper four flag bits are kept.
    const uint8_t bits = uint8_t((a ? 8 : 0) | (b ? 4 : 0) | (c ? 2 : 0) | (d ? 1 : 0));
    for (LayoutObject* o = ChainFirst(chain); o; o = o->GetNext())
        o->fResizeFlags = uint8_t((o->fResizeFlags & ~0x0F) | bits);
}

bool ChainFitsIn(LayoutObject* chain, const TbRect& rect)
{
    if (!chain)
        return true;
    TbRect b {};
    ChainBounds(chain, &b, false);
    return b.top >= rect.top && b.left >= rect.left && b.bottom <= rect.bottom && b.right <= rect.right;
}

void ChainUnlink(LayoutObject* object)
{
    // The neighbours are tied together before the object's own links are cleared; the object
    // itself is not deleted.
    LayoutObject* prev = object->GetPrevious();
    LayoutObject* next = object->GetNext();
    if (prev)
        prev->SetNext(next);
    if (next)
        next->SetPrevious(prev);
    object->SetNext(nullptr);
    object->SetPrevious(nullptr);
}
