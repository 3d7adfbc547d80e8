// Chains of generated form objects: objects linked by their next and previous
// references, named by any of their objects; every generating operation returns the
// first object of its chain. An empty chain is null.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

class LayoutObject;

LayoutObject* ChainFirst(LayoutObject* chain);
LayoutObject* ChainLast(LayoutObject* chain);
int32_t ChainCount(LayoutObject* chain);
// The union of the objects' rectangles (stored bounds, or the outer bounds each object
// reports); all zeros for an empty chain.
void ChainBounds(LayoutObject* chain, TbRect* out, bool stored);
// The same without widening by static texts (the first object's rectangle the start).
void ChainBoundsNoTexts(LayoutObject* chain, TbRect* out, bool stored);
// The same with static texts counting for top and bottom only.
void ChainBoundsTextsHeightOnly(LayoutObject* chain, TbRect* out, bool stored);
// Appends the chain after `*last` (null: it starts a chain); `*last` becomes its last
// object. Returns the chain's first object.
LayoutObject* ChainAppend(LayoutObject* chain, LayoutObject** last);
// Joins two chains (either may be null); the first object of the result.
LayoutObject* ChainJoin(LayoutObject* a, LayoutObject* b);
// Destroys every object; with `freeMethods` their object methods go from the structure.
void ChainDelete(LayoutObject* chain, bool freeMethods);
void ChainOffset(LayoutObject* chain, int16_t dh, int16_t dv);
// Resize bits: bit 3 from a, 2 from b, 1 from c, 0 from d.
void ChainSetAnchors(LayoutObject* chain, bool a, bool b, bool c, bool d);
bool ChainFitsIn(LayoutObject* chain, const TbRect& rect);
// Takes one object out of its chain.
void ChainUnlink(LayoutObject* object);
inline bool RectEmpty(const TbRect& r) { return r.bottom <= r.top || r.right <= r.left; }
void UnionRect(TbRect* into, const TbRect& r);
