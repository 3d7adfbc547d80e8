// Edges, frame controls, gradients and the focus frame, drawn with the device's own
// fills so that the clip and the viewport origin hold for them as for every other
// drawing.
#include "host/Gdi.h"
#include "host/SystemColors.h"

#include <algorithm>
#include <cstdlib>

namespace gdi {

namespace {

// Every ring, arrow, gradient step and box interior is painted here in logical coordinates,
// half-open on the right and bottom. An empty or inverted rectangle returns before a brush is
// made, so callers may pass areas their own arithmetic has shrunk to nothing. The brush lives only
// for the one fill.
void Fill(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, COLORREF c)
{
    if (r <= l || b <= t)
        return;
    HBRUSH brush = CreateSolidBrush(c);
    const RECT rc { l, t, r, b };
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

COLORREF Sys(int32_t i) { return GetSysColor(i); }

// One ring of an edge: top and left in `tl`, bottom and right in `br`, on the sides asked.
void Ring(HDC dc, const RECT& r, COLORREF tl, COLORREF br, uint32_t sides)
{
    // Top and left go down first, so the bottom and right strips overwrite the two corners they
    // share with them. For a rectangle 0, 0, 10, 10 with all sides asked, pixels (9, 0) and (0, 9)
    // end up in `br`.
    if (sides & BF_TOP)
        Fill(dc, r.left, r.top, r.right, r.top + 1, tl);
    if (sides & BF_LEFT)
        Fill(dc, r.left, r.top, r.left + 1, r.bottom, tl);
    if (sides & BF_BOTTOM)
        Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, br);
    if (sides & BF_RIGHT)
        Fill(dc, r.right - 1, r.top, r.right, r.bottom, br);
}

// Moves in only the sides that Ring was asked to draw. On a side left out, the next ring and the
// middle fill still reach the original border.
void Shrink(RECT* r, uint32_t sides)
{
    if (sides & BF_LEFT)
        ++r->left;
    if (sides & BF_TOP)
        ++r->top;
    if (sides & BF_RIGHT)
        --r->right;
    if (sides & BF_BOTTOM)
        --r->bottom;
}

// A filled triangle pointing in a direction (0 up, 1 down, 2 left, 3 right), centred in r.
void Arrow(HDC dc, const RECT& r, uint32_t direction, COLORREF c)
{
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Row i is 2i + 1 pixels across and the tip is row 0. In a 16 x 16 rectangle this gives 4 rows
    // of 1, 3, 5 and 7 pixels; pointing up, they lie at y 6 to 9 around cx = 8. A tiny rectangle
    // still gets one row.
    const int32_t size = std::max(1, std::min(w, h) / 4); // rows of the triangle
    const int32_t cx = r.left + w / 2, cy = r.top + h / 2;
    for (int32_t i = 0; i < size; ++i) {
        switch (direction) {
        case DFCS_SCROLLUP:
            Fill(dc, cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1, c);
            break;
        case DFCS_SCROLLDOWN:
            Fill(dc, cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1, c);
            break;
        case DFCS_SCROLLLEFT:
            Fill(dc, cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1, c);
            break;
        default:
            Fill(dc, cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1, c);
            break;
        }
    }
}

} // namespace

// A real result of -1 looks the same as the failure answer, so callers must rule out failure from
// their arguments.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    const int64_t p = int64_t(a) * int64_t(b);
    const int64_t q = c;
    // Works on magnitudes and puts the sign back afterwards, because adding half the divisor
    // rounds away from zero only for positive values. For -7 * 1 / 2: (7 + 1) / 2 = 4, giving -4.
    // The product of two 32-bit values fits in 64 bits, so nothing overflows here.
    const int64_t magnitude = (std::llabs(p) + std::llabs(q) / 2) / std::llabs(q);
    const int64_t result = ((p < 0) != (q < 0)) ? -magnitude : magnitude;
    if (result > INT32_MAX || result < INT32_MIN)
        return -1;
    return int32_t(result);
}

bool GradientFill(HDC dc, const TRIVERTEX* v, uint32_t count, const GRADIENT_RECT* rects, uint32_t rectCount,
    uint32_t mode)
{
    if (!dc || !v || !rects || mode > GRADIENT_FILL_RECT_V)
        return false;
    // All indices are checked before any drawing, so a bad one in a later rectangle leaves the
    // device untouched.
    for (uint32_t i = 0; i < rectCount; ++i) {
        if (rects[i].UpperLeft >= count || rects[i].LowerRight >= count)
            return false;
    }
    for (uint32_t i = 0; i < rectCount; ++i) {
        const TRIVERTEX& a = v[rects[i].UpperLeft];
        const TRIVERTEX& b = v[rects[i].LowerRight];
        const int32_t l = std::min(a.x, b.x), r = std::max(a.x, b.x);
        const int32_t t = std::min(a.y, b.y), btm = std::max(a.y, b.y);
        const bool across = mode == GRADIENT_FILL_RECT_H;
        const int32_t steps = across ? r - l : btm - t;
        // One single-colour strip per pixel along the gradient. A rectangle of no extent has zero
        // steps, so the division by `steps` in mix is never reached.
        for (int32_t s = 0; s < steps; ++s) {
            // The colour at the step's centre, on the 16-bit components.
            auto mix = [&](uint16_t p, uint16_t q) {
                const int64_t d = int64_t(q) - int64_t(p);
                // The 16-bit value is interpolated, then its high byte kept. From 0 to 0xFF00 over
                // 4 steps, step 0 gives 65280 * 1 / 8 = 8160, stored as 31, and step 3 gives
                // 57120, stored as 223; the end colours themselves are not reached.
                return uint8_t((int64_t(p) + d * (2 * s + 1) / (2 * steps)) >> 8);
            };
            const COLORREF c = RGB(mix(a.Red, b.Red), mix(a.Green, b.Green), mix(a.Blue, b.Blue));
            if (across)
                Fill(dc, l + s, t, l + s + 1, btm, c);
            else
                Fill(dc, l, t + s, r, t + s + 1, c);
        }
    }
    return true;
}

bool DrawEdge(HDC dc, RECT* rect, uint32_t edge, uint32_t flags)
{
    if (!dc || !rect)
        return false;
    const uint32_t sides = flags & BF_RECT;
    // Both rings work on this copy, the inner one in whatever the outer one left. The caller's
    // rectangle changes only under BF_ADJUST.
    RECT r = *rect;
    const bool mono = (flags & BF_MONO) != 0, flat = (flags & BF_FLAT) != 0;
    // Outer ring.
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        // BF_MONO takes precedence over BF_FLAT, and the raised bit over the sunken one when both
        // are set.
        COLORREF tl, br;
        if (mono)
            tl = br = Sys(COLOR_WINDOWFRAME);
        else if (flat)
            tl = br = Sys(COLOR_BTNSHADOW);
        else if (edge & BDR_RAISEDOUTER) {
            tl = Sys(COLOR_3DLIGHT);
            br = Sys(COLOR_3DDKSHADOW);
        } else {
            tl = Sys(COLOR_BTNSHADOW);
            br = Sys(COLOR_BTNHIGHLIGHT);
        }
        Ring(dc, r, tl, br, sides);
        Shrink(&r, sides);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        COLORREF tl, br;
        if (mono || flat)
            tl = br = Sys(COLOR_BTNFACE);
        else if (edge & BDR_RAISEDINNER) {
            tl = Sys(COLOR_BTNHIGHLIGHT);
            br = Sys(COLOR_BTNSHADOW);
        } else {
            tl = Sys(COLOR_3DDKSHADOW);
            br = Sys(COLOR_3DLIGHT);
        }
        Ring(dc, r, tl, br, sides);
        Shrink(&r, sides);
    }
    // Filled after the rings have shrunk `r`, so the face colour does not cover them.
    if (flags & BF_MIDDLE)
        Fill(dc, r.left, r.top, r.right, r.bottom, Sys(COLOR_BTNFACE));
    if (flags & BF_ADJUST)
        *rect = r;
    return true;
}

bool DrawFrameControl(HDC dc, RECT* rect, uint32_t type, uint32_t state)
{
    if (!dc || !rect)
        return false;
    const RECT r = *rect;
    const bool pushed = (state & DFCS_PUSHED) != 0, inactive = (state & DFCS_INACTIVE) != 0;
    if (type == DFC_SCROLL || (type == DFC_BUTTON && (state & DFCS_BUTTONPUSH))) {
        // DrawEdge shrinks `in` to the face inside the bevel: one pixel a side for the pushed or
        // flat look, two for the raised one. The caller's rectangle is never written.
        RECT in = r;
        if (pushed || (state & DFCS_FLAT)) {
            DrawEdge(dc, &in, BDR_SUNKENOUTER, BF_RECT | BF_FLAT | BF_ADJUST | BF_MIDDLE);
        } else {
            DrawEdge(dc, &in, EDGE_RAISED, BF_RECT | BF_ADJUST | BF_MIDDLE);
        }
        if (type == DFC_SCROLL) {
            uint32_t direction = state & 0xF;
            if (direction > DFCS_SCROLLRIGHT)
                return true; // the other scroll parts have no glyph here
            RECT glyph = in;
            // A pushed arrow moves one pixel right and down along with the face.
            if (pushed) {
                ++glyph.left;
                ++glyph.top;
                ++glyph.right;
                ++glyph.bottom;
            }
            if (inactive) {
                RECT e = glyph;
                ++e.left;
                ++e.top;
                ++e.right;
                ++e.bottom;
                // The highlight copy, offset by one pixel, must come first; the shadow arrow then
                // covers all but its lower-right rim, which gives the engraved disabled look.
                Arrow(dc, e, direction, Sys(COLOR_BTNHIGHLIGHT));
                Arrow(dc, glyph, direction, Sys(COLOR_BTNSHADOW));
            } else {
                Arrow(dc, glyph, direction, Sys(COLOR_BTNTEXT));
            }
        }
        return true;
    }
    if (type == DFC_BUTTON) {
        // Check and radio boxes: a 13-pixel well at the rectangle's centre.
        const int32_t side = std::min({ 13, r.right - r.left, r.bottom - r.top });
        RECT box { r.left + (r.right - r.left - side) / 2, r.top + (r.bottom - r.top - side) / 2, 0, 0 };
        box.right = box.left + side;
        box.bottom = box.top + side;
        RECT in = box;
        DrawEdge(dc, &in, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        Fill(dc, in.left, in.top, in.right, in.bottom, Sys((pushed || inactive) ? COLOR_BTNFACE : COLOR_WINDOW));
        if (state & DFCS_CHECKED) {
            const COLORREF ink = Sys(inactive ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
            const int32_t cx = (in.left + in.right) / 2, cy = (in.top + in.bottom) / 2;
            if (state & DFCS_BUTTONRADIO)
                Fill(dc, cx - 2, cy - 2, cx + 2, cy + 2, ink);
            else
                for (int32_t i = 0; i < 7; ++i) {
                    // The tick: down two then up, three pixels thick.
                    const int32_t x = in.left + 1 + i, y = i < 3 ? cy - 1 + i : cy + 1 - (i - 2);
                    Fill(dc, x, y, x + 1, y + 3, ink);
                }
        }
        return true;
    }
    return false;
}

bool DrawFocusRect(HDC dc, const RECT* r)
{
    if (!dc || !r || r->right <= r->left || r->bottom <= r->top)
        return false;
    // Inverting the 24 colour bits is its own inverse, so a second call restores the pixel. Pixels
    // outside the surface or clip read as CLR_INVALID and are skipped.
    auto flip = [&](int32_t x, int32_t y) {
        const COLORREF c = GetPixel(dc, x, y);
        if (c != CLR_INVALID)
            SetPixel(dc, x, y, c ^ 0xFFFFFF);
    };
    for (int32_t x = r->left; x < r->right; x += 2) {
        flip(x, r->top);
        // In a rectangle one pixel high the bottom row is the top row; flipping it again would
        // erase the frame. The test on the right column below guards a one-pixel width likewise.
        if (r->bottom - 1 > r->top)
            flip(x, r->bottom - 1);
    }
    // The corner rows belong to the loop above, so the sides start two down and stop short of the
    // last row. No pixel is flipped twice: a 5 x 5 frame gets x 0, 2, 4 at top and bottom, and y 2
    // on each side.
    for (int32_t y = r->top + 2; y < r->bottom - 1; y += 2) {
        flip(r->left, y);
        if (r->right - 1 > r->left)
            flip(r->right - 1, y);
    }
    return true;
}

} // namespace gdi
