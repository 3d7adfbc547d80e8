/*
 * Lets the user drag a picture inside its object, or pick its transfer mode with a double click.
 * Offset and mode live in a trailer on the picture data, so each change rewrites the trailer and
 * stores the picture back as the object's value. TrackPictureInObject drives both gestures: a drag
 * stores a moving mode at each step, and CommitPictureTrailer puts the lasting mode back at the
 * end.
 */
#include "forms/runtime/MovablePictures.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject_Control.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

namespace {

// The picture an object shows: a copy the caller owns in `v`, null without one.
Handle PictureOf(VFormObject_Control& o, LanguageValueRecord& v)
{
    // A null answer can still leave a value in `v`, so the caller clears it on that path too.
    if (!o.GetValue(v, nullptr, false) || v.type != kLvPicture)
        return nullptr;
    Handle h = v.DataHandle();
    return h && *h ? h : nullptr;
}

bool Store(VFormObject_Control& o, LanguageValueRecord& v)
{
    // The trailer may have grown the picture.
    if (Handle h = v.DataHandle()) {
        const int32_t size = TbHandleGetSize(h);
        // A size above 32767 is recorded as -1: 40000 bytes gives -1, 20000 stays 20000.
        v.Set<int32_t>(kLvDataSize, size > 32767 ? -1 : size);
    }
    if (!o.SetValue(v))
        return false;
    o.InvalidateBounds(true);
    return true;
}

void SetMoveCursor()
{
    Handle shape = TbResourceGet("CURS"_os, kMovePictureCursor);
    // When the cursor resource is absent or too short, the current cursor simply stays.
    if (shape && TbHandleGetSize(shape) >= int32_t(sizeof(TbCursor)))
        TbCursorSet(reinterpret_cast<const TbCursor*>(*shape));
}

} // namespace

bool IsMovablePicture(VFormObject_Control& o)
{
    const uint8_t type = o.GetValueType();
    if (type != kLvPicture)
        return false;
    // Fields pass whatever their subtype; other objects must be enterable.
    if (!o.IsField() && o.Subtype() != kCtlEnterable)
        return false;
    return o.Justification() == kMovablePictureFormat;
}

// Takes the size from `frame` and the origin from `r` plus the stored offset: with r.left 10, an
// offset of 5 and a frame 100 wide, the result runs from 15 to 115.
TbRect MovablePictureFrame(Handle picture, const TbRect& r, const TbRect& frame)
{
    const TbPoint at = ReadPictureOffset(picture);
    const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
    const int32_t left = r.left + at.h, top = r.top + at.v;
    return TbRect { int16_t(top), int16_t(left), int16_t(top + h), int16_t(left + w) };
}

bool CommitPictureTrailer(VFormObject_Control& o, Handle picture, uint16_t mode)
{
    PictureTrailer t;
    // Reading the trailer first keeps the stored offset, since only the mode is replaced.
    ReadPictureTrailer(picture, &t);
    t.mode = mode;
    if (!WritePictureTrailer(picture, t))
        return false;
    LanguageValueRecord v {};
    v.type = kLvPicture;
    // `v` only borrows the handle and is not cleared here; the caller's own value still holds it
    // and is cleared there.
    v.SetHandle(kLvDataHandle, picture);
    return Store(o, v);
}

// Runs its own event loop until a cell is clicked, the go-away box is clicked or Escape is
// pressed. `chosen` is written only when a mode was picked.
bool ChooseTransferMode(uint16_t currentMode, uint16_t* chosen)
{
    Str255 title;
    TransferModeWindowTitle(title);
    const TbRect bounds { 60, 100, 180, 400 };
    TbWindow* window = TbWindowNew(bounds, title, true, true, false, 0);
    if (!window)
        return false;
    PortSetter port(&window->port);
    DrawTransferModeCells(currentMode);
    TbWindowsMarkScreenChanged();
    bool answered = false, picked = false;
    uint16_t mode = currentMode;
    while (!answered) {
        TbEventRecord e {};
        if (!TbEventWaitNext(uint16_t((1 << kEventMouseDown) | (1 << kEventKeyDown) | (1 << kEventUpdate)), &e, 6,
                nullptr))
            continue;
        if (e.what == kEventUpdate) {
            TbWindowUpdateBegin(window);
            DrawTransferModeCells(currentMode);
            TbWindowUpdateEnd(window);
        } else if (e.what == kEventKeyDown) {
            answered = (e.message & 0xFF) == 0x1B;
        } else if (e.what == kEventMouseDown) {
            TbWindow* under = nullptr;
            const int16_t part = TbWindowFindAtPoint(e.where, &under);
            if (under != window)
                continue;
            if (part == kTbInGoAway) {
                answered = true;
            } else if (part == kTbInContent) {
                // Subtracting the window's origin (top 60, left 100) makes the point local: a
                // click at v 70, h 150 becomes 10, 50.
                const TbPoint local { int16_t(e.where.v - bounds.top), int16_t(e.where.h - bounds.left) };
                // A click between the cells leaves the window open.
                if (TransferModeCellAt(local) >= 0) {
                    picked = ChooseTransferModeAt(&local, currentMode, &mode);
                    answered = true;
                }
            }
        }
    }
    TbWindowDispose(window);
    TbWindowsMarkScreenChanged();
    if (picked)
        *chosen = mode;
    return picked;
}

void TrackPictureInObject(VFormObject_Control& o, TbPoint point, bool doubleClick)
{
    LanguageValueRecord v;
    Handle picture = IsMovablePicture(o) ? PictureOf(o, v) : nullptr;
    if (!picture) {
        ClearValue(v);
        o.InvalidateBounds(true);
        return;
    }
    if (doubleClick) {
        uint16_t mode = 0;
        if (ChooseTransferMode(ReadPictureMode(picture), &mode))
            CommitPictureTrailer(o, picture, mode);
        ClearValue(v);
        return;
    }
    VFormContext* context = o.Context();
    TbWindow* window = context ? context->GetToolboxWindow() : nullptr;
    // The mouse is read in the current port's coordinates, so the object's window must be current
    // for `now` to compare with `point`.
    PortSetter port(window ? &window->port : TbPortCurrent());
    // Nothing happens until the press has moved 3 pixels.
    TbPoint now = point;
    bool moving = false;
    while (TbMouseStillDown()) {
        TbMouseGetLocal(&now);
        if (PictureMoveStarted(point, now)) {
            moving = true;
            break;
        }
    }
    if (!moving) {
        ClearValue(v);
        return;
    }
    SetMoveCursor();
    PictureTrailer t;
    ReadPictureTrailer(picture, &t);
    // A picture already stored in the moving mode has no lasting mode to return to, so it falls
    // back to 0.
    const uint16_t mode = t.mode == kPictureMovingMode ? 0 : t.mode;
    t.mode = kPictureMovingMode;
    // Starting from the press point counts the threshold travel too: pressed at 50 and now at 54,
    // the first step adds 4 to the offset.
    TbPoint last = point;
    do {
        TbMouseGetLocal(&now);
        // In this loop `continue` goes on to the button test, so a mouse at rest costs no store or
        // redraw and a release still ends the drag.
        if (now.h == last.h && now.v == last.v)
            continue;
        t.h = int16_t(t.h + (now.h - last.h));
        t.v = int16_t(t.v + (now.v - last.v));
        last = now;
        if (!WritePictureTrailer(picture, t))
            break;
        Store(o, v);
        if (context)
            context->DrawNow();
    } while (TbMouseStillDown());
    TbCursorSet(&TbCursorArrow());
    // Rereads the trailer from the picture, so the offset last written survives while the moving
    // mode is replaced.
    CommitPictureTrailer(o, picture, mode);
    if (context)
        context->DrawNow();
    ClearValue(v);
}
