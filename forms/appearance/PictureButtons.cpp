/*
 * Tracks clicks on a button whose picture is a grid of cells, and pops such a picture up as a
 * menu. TrackPictureButton polls the mouse, works out the next frame from the flags and the frame
 * count, and redraws the object when the frame changes. PopUpPictureMenu makes a temporary menu
 * with PictureMenuDefinition as its definition. The toolbox calls that back with messages, so the
 * block and the value reach it through gMenu, which is set before tracking and cleared straight
 * after.
 */
#include "forms/appearance/PictureButtons.h"

#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_PictureMenu.h"
#include "forms/windows/WindowKinds.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>

namespace appearance {

namespace {

// Saturates instead of wrapping: 32760 + 20 becomes 32767, not a negative coordinate.
int16_t Narrow(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// The block the pop-up's definition reads while it is up.
struct PictureMenuState {
    // Borrowed from the object for one pop-up; while it is null the definition ignores what it is
    // sent.
    const VPictureButtonInfoBlock* block = nullptr;
    int32_t current = 0;
};
PictureMenuState gMenu;

// Where the picture lies in the menu's rectangle.
TbRect PictureInMenu(const TbRect& menuRect)
{
    const TbRect frame = PictureFrameOf(gMenu.block->picture);
    const int32_t hm = gMenu.block->menuOption1, vm = gMenu.block->menuOption2;
    // The size comes from the picture's own frame, not from the menu: a menu at left 100 with
    // menuOption1 4 and a frame 60 wide gives 104 to 164.
    return TbRect { Narrow(menuRect.top + vm), Narrow(menuRect.left + hm),
        Narrow(int64_t(menuRect.top) + vm + frame.bottom - frame.top),
        Narrow(int64_t(menuRect.left) + hm + frame.right - frame.left) };
}

void FrameCell(const TbRect& picture, int32_t cell, int16_t pen, const TbPattern& pattern, int16_t grow)
{
    TbRect r;
    if (!GetPictureCellRect(picture, gMenu.block->columns, gMenu.block->rows, cell, 0, 0, &r))
        return;
    // A negative inset grows the rectangle, so the frame lies partly outside the cell.
    TbRectInset(&r, Narrow(-grow), Narrow(-grow));
    TbPenSetSize(pen, pen);
    TbPenSetPattern(pattern);
    TbRectFrame(r);
    TbPenReset();
}

} // namespace

int32_t PictureButtonFrames(const VPictureButtonInfoBlock& b)
{
    // Negative counts act as zero, and the product is taken in 64 bits so that a huge grid reaches
    // the final clamp without overflowing.
    int64_t n = int64_t(std::max(b.columns, 0)) * std::max(b.rows, 0);
    if (n == 1)
        n = 2;
    if (b.flags & 0x80)
        --n;
    // Tests the count already lowered by 0x80: with both flags, 8 cells give 6 frames, but 3 cells
    // stop at 2.
    if ((b.flags & 0x10) && n > 2)
        --n;
    return int32_t(std::clamp<int64_t>(n, 0, 0x7FFFFFFF));
}

bool TrackPictureButton(VFormObject_PictureMenuButtonBase& c, const TbPoint* point, bool shift)
{
    const VPictureButtonInfoBlock& b = c.Block();
    const int32_t frames = PictureButtonFrames(b);
    if (!b.picture || c.IsDisabled() || b.columns < 1 || b.rows < 1 || frames < 1)
        return false;
    if (b.interval > 0)
        return true;
    const TbRect bounds = c.GetRectInWindow();
    const int32_t initial = c.GetValueAsLong();
    int32_t current = initial;
    const int32_t step = shift && point ? -1 : 1;
    const bool loop = (b.flags & 0x02) != 0, continuous = (b.flags & 0x01) != 0;
    // Without a point the middle of the bounds stands in, so the inside test below lets the single
    // step through.
    TbPoint at = point ? *point
                       : TbPoint { int16_t((bounds.top + bounds.bottom) / 2), int16_t((bounds.left + bounds.right) / 2) };
    auto show = [&](int32_t frame) {
        // The value is stored before drawing, and it is stored even when there is no port to draw
        // in.
        c.SetLong(frame);
        if (TbPortCurrent()) {
            if (b.flags & 0x40)
                TbRectErase(bounds);
            c.DrawWithPainter(nullptr, 0);
            TbWindowsMarkScreenChanged();
        }
    };
    // Starting 8 ticks back makes the first pass act at once, which the single keyboard pass
    // depends on. The unsigned difference stays right when the counter wraps.
    uint32_t last = TbTicksGet() - 8;
    do {
        const uint32_t now = TbTicksGet();
        if (now - last > 7) {
            last = now;
            // Outside the bounds the starting frame comes back, so releasing there counts as no
            // change.
            int32_t next = initial;
            if (TbPointInRect(at, bounds)) {
                if (loop) {
                    next = current + step;
                    if (next >= frames)
                        next = 0;
                    else if (next < 0)
                        next = frames - 1;
                } else if (frames == 2) {
                    // Toggles from the initial value, not the current one, so holding the button
                    // does not flip the frame back and forth.
                    next = 1 - std::clamp(initial, 0, 1);
                } else {
                    // Of 4 frames, starting at 1, a plain hold shows 2 and stays there; the
                    // continuous flag goes on to 3, where the clamp stops it.
                    next = std::clamp(step + (continuous ? current : initial), 0, frames - 1);
                }
            }
            if (next != current) {
                current = next;
                show(current);
            }
        }
        if (!point) {
            TheControlServices().Delay(3);
            break;
        }
    } while (ReadMouseAndButtonAt(nullptr, &at));
    // Also reached when looping has come full circle to the starting frame by the time of release.
    if (current == initial) {
        c.SetLong(initial);
        return false;
    }
    if (b.flags & 0x20) {
        show(0);
        return true;
    }
    c.SetLong(current);
    c.InvalidateBounds(false);
    return true;
}

void PictureMenuDefinition(int16_t message, TbMenu* menu, TbRect* menuRect, TbPoint hitPoint, int16_t* whichItem)
{
    if (!menu || !menuRect || !gMenu.block || !gMenu.block->picture)
        return;
    const VPictureButtonInfoBlock& b = *gMenu.block;
    switch (message) {
    case kTbMenuDrawMsg:
    case kTbMenuDrawMarkedMsg: {
        const TbRect picture = PictureInMenu(*menuRect);
        TbPenReset();
        // The whole menu is painted again each time, which is what removes the mark from the cell
        // chosen before.
        TbRectErase(*menuRect);
        TbPictureDraw(b.picture, picture);
        FrameCell(picture, gMenu.current, 2, kTbPatGray, 1);
        if (message == kTbMenuDrawMarkedMsg && whichItem && *whichItem > 0) {
            // The white band runs from two pixels outside the cell to one inside, and covers the
            // grey frame if both fall on one cell. The black line lies just beyond it.
            FrameCell(picture, *whichItem, 3, kTbPatWhite, 2);
            FrameCell(picture, *whichItem, 1, kTbPatBlack, 3);
        }
        TbWindowsMarkScreenChanged();
        break;
    }
    case kTbMenuChooseMsg: {
        if (!whichItem)
            return;
        const int16_t cell = Narrow(CellAtPoint(PictureInMenu(*menuRect), b.columns, b.rows, 0, hitPoint));
        // Redraws only when the cell changes. Moving outside gives cell 0, which repaints the menu
        // without a mark.
        if (cell != *whichItem) {
            *whichItem = cell;
            int16_t marked = cell;
            PictureMenuDefinition(kTbMenuDrawMarkedMsg, menu, menuRect, hitPoint, &marked);
        }
        break;
    }
    case kTbMenuSizeMsg: {
        const TbRect frame = PictureFrameOf(b.picture);
        TbMenuSetSize(menu, Narrow(int64_t(frame.right) - frame.left + 2 * int64_t(b.menuOption1)),
            Narrow(int64_t(frame.bottom) - frame.top + 2 * int64_t(b.menuOption2)));
        break;
    }
    case kTbMenuPopUpMsg:
        // The rectangle is built from width and height, so a menu not yet measured is measured
        // first.
        if (menu->width == 0 && menu->height == 0)
            TbMenuMeasure(menu);
        *menuRect = TbRect { hitPoint.v, hitPoint.h, Narrow(int32_t(hitPoint.v) + menu->height),
            Narrow(int32_t(hitPoint.h) + menu->width) };
        break;
    default: break;
    }
}

bool PopUpPictureMenu(VFormObject_PictureMenuButtonBase& c, TbPoint global)
{
    const VPictureButtonInfoBlock& b = c.Block();
    if (!b.picture || c.IsDisabled())
        return false;
    const int32_t value = c.GetValueAsLong();
    int16_t id = kPictureMenuFirstId;
    // The answer is matched by this id below, so it must not belong to another menu. The bound
    // keeps the increment within 16 bits.
    while (TbMenuFindById(id) && id < 32767)
        ++id;
    static const uint8_t kNoTitle[1] = { 0 };
    TbMenu* menu = TbMenuNew(id, kNoTitle);
    if (!menu)
        return false;
    TbMenuSetDefinition(menu, PictureMenuDefinition);
    // The picture at the click, grown by its margins, kept on the usable screen.
    const TbRect frame = PictureFrameOf(b.picture);
    int32_t left = global.h, top = global.v;
    const int32_t width = frame.right - frame.left + 2 * b.menuOption1 + 5;
    const int32_t height = frame.bottom - frame.top + 2 * b.menuOption2 + 5;
    const TbRect usable = GetMainWindowContentRect();
    // Shifts by just the overhang: left 780, width 65 and a usable right edge of 800 give 735.
    if (left + width > usable.right)
        left -= left + width - usable.right;
    if (top + height > usable.bottom)
        top -= top + height - usable.bottom;
    gMenu.block = &b;
    gMenu.current = value;
    const int32_t answer = TbMenuPopUpTrack(menu, Narrow(top + 2), Narrow(left + 2), Narrow(value));
    gMenu = PictureMenuState {};
    TbMenuDispose(menu);
    // The high word is the menu id and the low word the cell: with id 2578, 0x0A120003 means cell
    // 3. An answer under another id counts as no choice.
    const int32_t cell = (answer >> 16) == id ? (answer & 0xFFFF) : 0;
    if (cell < 1)
        return false;
    if (cell != value) {
        c.SetLong(cell);
        c.InvalidateBounds(false);
    }
    return true;
}

} // namespace appearance
