/*
 * Runs a dockable pane inside a window of a host engine. The engine calls HandleAreaEvent with
 * numbered codes; it fits the pane to the current port's clip, hands the code to HandleAreaCode
 * and then restores the caller's port. Clicks, keys, drags and focus changes go on to child
 * frames, the focus manager, shortcuts or commands, and the outcome returns in the event's result
 * or reply. Areas to redraw gather in fUpdate until an update event or a later idle turn, drawn
 * with a painter lent by GetPainter and given back by ReleasePainter. The rest builds, loads and
 * saves the pane's resource bundle.
 */
#include "framework/windows/VPlugIn.h"

#include "framework/core/VArrayValue.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/files/VMemResFile.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPainter.h"
#include "framework/graphics/VScreenPainter.h"
#include "framework/core/VSystem.h"
#include "framework/windows/VCursor.h"
#include "host/Gdi.h"
#include "host/InputState.h"
#include "framework/windows/VCommand.h"
#include "framework/core/VFramework.h"
#include "framework/core/VToolboxAccessors.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VDescription.h"
#include "framework/windows/VDragDrop.h"
#include "framework/windows/VScrap.h"
#include "framework/windows/VWindow.h"
#include "framework/windows/VFocusMgr.h"
#include "framework/windows/VStatusBar.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

// The types copied, with all their ids, into a bundle when the file has no 'XPRF' list for the
// pane.
constexpr OSType kDefaultBundleTypes[] = { "XBAR"_os, "XBUT"_os, "XCAT"_os, "XCCH"_os, "XCHK"_os, "XCOM"_os,
    "XDOK"_os, "XDRP"_os, "XEDT"_os, "XIC#"_os, "XICO"_os, "XKEY"_os, "XKLI"_os, "XLCH"_os, "XMBA"_os, "XMBU"_os,
    "XMNU"_os, "XPRO"_os, "XRAD"_os, "XTH#"_os, "XTHM"_os, "XTXT"_os, "STR#"_os };

// Writes the high byte first, as resources are laid out: 130 becomes 00 82 and -1 becomes FF FF.
void PutWord(std::vector<uint8_t>& out, int16_t v)
{
    out.push_back(uint8_t(uint16_t(v) >> 8));
    out.push_back(uint8_t(v));
}

// Copies one resource (type, id, name, data) from one file into another.
void CopyResource(VResourceFile& from, VResourceFile& to, ResType type, int16_t id)
{
    Handle h = from.GetResource(type, id);
    if (h == nullptr)
        return;
    VStr<255> name;
    from.GetResourceName(name, type, id);
    const int32_t size = from.GetHandleSize(h);
    // A resource of the same type and id is removed first, so the copy replaces it and a repeated
    // copy leaves no duplicate.
    to.RemoveResource(type, id);
    to.AddResource(type, id, name.GetLength() > 0 ? &name : nullptr, *h, size);
    // Released only after the add, which reads the data through the handle.
    from.ReleaseResource(type, id);
}

// A low of -1 takes every id of the type and ignores high; otherwise both bounds are included, so
// 128 to 130 copies up to three resources.
void CopyAllOfType(VResourceFile& from, VResourceFile& to, ResType type, int32_t low, int32_t high)
{
    std::unique_ptr<VArrayWord> ids(from.GetIDs(type));
    if (!ids)
        return;
    for (int32_t i = 1; i <= ids->GetCount(); ++i) {
        const int16_t id = ids->GetWord(i);
        if (low == -1 || (id >= low && id <= high))
            CopyResource(from, to, type, id);
    }
}

// The 'XDVE' stamp of a bundle image; false when it has none.
bool BundleStamp(const std::vector<uint8_t>& bundle, int32_t* stamp)
{
    if (bundle.empty())
        return false;
    VMemResFile file(bundle.data(), int32_t(bundle.size()));
    Handle h = file.GetResource("XDVE"_os, 0);
    // A stamp shorter than four bytes counts as none, and the caller's value is left as it was.
    if (h == nullptr || file.GetHandleSize(h) < 4)
        return false;
    *stamp = DescriptionLong(reinterpret_cast<const uint8_t*>(*h));
    return true;
}

} // namespace

// One set of callbacks is shared by all panes and made on the first call. A callback may be unset,
// so test it before calling, as the code below does.
PlugInDialogServices& ThePlugInDialogServices()
{
    static PlugInDialogServices services;
    return services;
}

// The pane starts without a parent and 200 by 200; JoinHostWindow gives it a window, and the
// engine's clip or rectangle gives it its real place. The painter is made on first use.
VPlugIn::VPlugIn(VObject* dialog, const VString& name) : VDockView(nullptr, VRect(0, 0, 200, 200)), fDialog(dialog)
{
    fName.FromString(name);
    fFocusMgr = new VFocusMgr(this);
    fUpdate = new VRegion();
}

VPlugIn::~VPlugIn()
{
    if (fFocusMgr != nullptr) {
        VFocusMgr* m = fFocusMgr;
        // The member is cleared before the children go, so a notice that reaches Notify during
        // their deletion finds no manager and gets false. The manager itself is deleted last, once
        // no child is left to refer to it.
        fFocusMgr = nullptr;
        DeleteChildren();
        delete m;
    }
    delete fPainter;
    fPainter = nullptr;
    // A window made for the pane goes with it once nothing else is in it.
    // (Not while that window is itself deleting the pane: the pane is off its list.)
    if (VWindow* host = fOwnedHost) {
        fOwnedHost = nullptr;
        const std::vector<VFrame*>& inside = host->Children();
        if (std::find(inside.begin(), inside.end(), this) != inside.end()) {
            // The pane leaves the window before the count, so the count covers only other frames;
            // a window that still holds one is kept.
            SetParent(nullptr);
            host->Invalidate(kInvalDeferred);
            if (host->CountChildren() == 0)
                delete host;
        }
    }
    delete fUpdate;
    fUpdate = nullptr;
}

int32_t VPlugIn::SetPosition(int32_t x, int32_t y, int16_t redraw)
{
    if (x == GetX() && y == GetY())
        return 0;
    StorePosition(x, y);
    StoreOrigin(x, y);
    UpdateWindowOrigin(false);
    Invalidate(redraw);
    return 0;
}

bool VPlugIn::ContainsPoint(const VPoint& p) const
{
    // The right and bottom edges are outside: a pane at 10 with width 200 holds x from 10 to 209.
    return GetX() <= p.x && p.x < GetX() + GetWidth() && GetY() <= p.y && p.y < GetY() + GetHeight();
}

bool VPlugIn::CanLoseFocus() const { return fFocusMgr == nullptr || fFocusMgr->CanFocusLeave(); }

void VPlugIn::LoseFocus(VFrame*)
{
    if (fFocusMgr != nullptr)
        fFocusMgr->ReleaseFocus();
    StoreFocused(false);
}

void VPlugIn::SetFocused()
{
    StoreFocused(true);
    if (fFocusMgr != nullptr)
        fFocusMgr->ActivateFocus();
}

void VPlugIn::SetFocusable(bool on) { StoreFocusable(on); }

void VPlugIn::AddUpdateRect(const VRect& rect)
{
    if (fUpdate == nullptr)
        return;
    // This only gathers the area. A deadline already running is not moved, so a stream of
    // rectangles cannot keep putting the drawing off; 0 means that none is running.
    fUpdate->Union(rect);
    // The update is drawn on the idle turn after this.
    if (fNextIdle == 0)
        fNextIdle = VSystem::GetTicks() + fIdleInterval;
}

VPainter* VPlugIn::GetPainter()
{
    // One loan at a time: a second call before ReleasePainter gets null, so callers must test the
    // answer and release only what they were given.
    if (fPainterLent)
        return nullptr;
    VWindow* host = GetWindow();
    TbWindow* native = host != nullptr ? host->GetToolboxWindow() : nullptr;
    if (fPainter == nullptr) {
        if (native != nullptr) {
            // The window's port is current only while its device context is fetched, so the
            // caller's drawing target is unchanged on return.
            TbPort* saved = TbPortCurrent();
            TbPortSetCurrent(&native->port);
            gdi::HDC dc = TbPortGetDC();
            TbPortSetCurrent(saved);
            if (dc == nullptr)
                return nullptr;
            fPainter = new VScreenPainter(dc);
        } else {
            // With no native window yet, a small offscreen painter stands in, so callers need no
            // separate path.
            fPainter = new VOffscreenPainter(16, 16);
        }
    } else {
        fPainter->Reset();
    }
    fPainter->SetLook(GetLook());
    // The pane lives in its window's coordinates.
    fPainter->PushOrigin(GetX(), GetY());
    fPainterLent = true;
    return fPainter;
}

void VPlugIn::ReleasePainter()
{
    if (!fPainterLent || fPainter == nullptr)
        return;
    fPainter->End();
    VWindow* host = GetWindow();
    if (TbWindow* native = host != nullptr ? host->GetToolboxWindow() : nullptr) {
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&native->port);
        TbOrd4403();
        TbPortSetCurrent(saved);
        TbWindowsMarkScreenChanged();
    }
    // A pane with a plug-in id gives up its painter after every loan and fetches a new device
    // context next time; with id 0 the painter is kept and reset.
    if (fPlugInId != 0) {
        delete fPainter;
        fPainter = nullptr;
    } else {
        fPainter->Reset();
    }
    fPainterLent = false;
}

// Every handled event moves the deadline a full interval ahead, so the caret and pending drawing
// wait for a pause in the events.
void VPlugIn::AfterEvent() { fNextIdle = VSystem::GetTicks() + fIdleInterval; }

void VPlugIn::HideTips()
{
    if (gTip != nullptr) {
        gTip->SetDelayFlag(false);
        gTip->Hide();
    }
}

void VPlugIn::DrawUpdate(VPainter& painter)
{
    if (fUpdate == nullptr || fUpdate->IsEmpty())
        return;
    painter.SaveClip(false);
    painter.SetDeviceClipRegion(*fUpdate, true);
    DrawAll(painter);
    painter.RestoreClip();
    // Emptied only after drawing, because the clip was set from it; the next idle turn then finds
    // nothing left to draw.
    fUpdate->SetEmpty();
}

void VPlugIn::Idle()
{
    const uint32_t now = VSystem::GetTicks();
    // While a key is held, the deadline keeps moving and the turn ends early, so neither caret nor
    // update work gets between repeated keys. Key up (code 4) clears the flag, and the test here
    // does so when that event does not come.
    if (fKeyHeld) {
        fNextIdle = now + fIdleInterval;
        const PlugInDialogServices& services = ThePlugInDialogServices();
        bool down;
        if (services.keyStillDown) {
            down = services.keyStillDown();
        } else {
            uint8_t keys[256];
            HostInputGetKeyboardState(keys);
            // The top bit of a key's state byte says that the key is down; any one of the 256 is
            // enough.
            down = std::any_of(keys, keys + 256, [](uint8_t k) { return (k & 0x80) != 0; });
        }
        if (down)
            return;
        fKeyHeld = false;
    }
    if (fHover != nullptr) {
        int32_t mx = 0, my = 0;
        if (VWindow* host = GetWindow())
            host->GetMouseLocal(&mx, &my);
        else
            GetMouseLocal(&mx, &my);
        if (mx < GetX() || mx > GetX() + GetWidth() || my < GetY() || my > GetY() + GetHeight()) {
            // No point inside the pane is (-1, -1), so the next mouse move is handled even at the
            // spot where the mouse was last seen.
            fLastMouse = VPoint(-1, -1);
            VFrame* old = fHover;
            // Cleared before MouseLeft is called, so code run from there no longer finds the old
            // frame as the hovered one.
            fHover = nullptr;
            old->MouseLeft();
            if (gCursor != nullptr)
                gCursor->SetCursor(kCursorStore);
        }
    }
    IdleAll(0);
    // The signed difference survives the wrap of the tick counter: now 5 and a deadline of
    // 0xFFFFFFFB give 10, which is due.
    if (fNextIdle != 0 && int32_t(now - fNextIdle) >= 0) {
        if (fFocusMgr != nullptr && IsFocused())
            fFocusMgr->UpdateFocusCaret();
        if (fUpdate != nullptr && !fUpdate->IsEmpty()) {
            if (VPainter* painter = GetPainter()) {
                DrawUpdate(*painter);
                ReleasePainter();
            }
        }
        // Nothing more is due until an event or a new update rectangle sets a deadline again.
        fNextIdle = 0;
    }
}

VRect VPlugIn::EventRect(const VAreaEvent& event) const
{
    VRect r = event.rect;
    // A pane with no plug-in id, dialog or status bar that is not free-standing covers one more
    // pixel each way: an event of 200 by 100 gives 201 by 101.
    if (fPlugInId == 0 && fDialog == nullptr && !fFreeStanding && GetStatusBar() == nullptr) {
        ++r.width;
        ++r.height;
    }
    return r;
}

void VPlugIn::UpdateEvent(VAreaEvent& event, TbPort* savedPort, void* savedDevice)
{
    if (event.flag != 0) {
        *event.result = kAreaResultNotHandled;
        return;
    }
    VWindow* host = GetWindow();
    if (host != nullptr)
        host->UpdateWindowOrigin(false); // the native geometry read again
    const VRect r = EventRect(event);
    if (r.x != GetX() || r.y != GetY() || r.width != GetWidth() || r.height != GetHeight()) {
        SetPosition(r.x, r.y, kInvalNone);
        SetSize(r.width, r.height, kInvalDeferred);
        if (host != nullptr)
            host->Invalidate(kInvalDeferred);
    }
    // The device's clip is what the engine asks to have drawn.
    TbOffscreenSetCurrent(savedPort, savedDevice);
    gdi::HDC dc = savedPort != nullptr ? TbPortGetDC() : nullptr;
    if (dc != nullptr && fUpdate != nullptr) {
        VRegion clip;
        // An answer of 1 means the device has a clip. That clip then replaces the gathered region
        // rather than joining it; with any other answer the gathered region is what gets drawn.
        if (gdi::GetClipRgn(dc, clip.GetHandle()) == 1)
            fUpdate->CopyFrom(clip);
    }
    VPainter* own = nullptr;
    // Such a pane draws with its own painter and then sends the grow box notice; any other draws
    // with a temporary painter on the caller's device.
    if (fPlugInId == 0 && fDialog == nullptr && !fFreeStanding)
        own = GetPainter();
    if (own != nullptr) {
        own->Begin();
        DrawUpdate(*own);
        Notify(this, kNotifyDrawGrowBox, 0);
        ReleasePainter();
    } else if (dc != nullptr) {
        VScreenPainter painter(dc);
        painter.Begin();
        painter.SetLook(GetLook());
        painter.PushOrigin(GetX(), GetY());
        DrawUpdate(painter);
        painter.End();
        // Drawing may have made another port current, so the caller's is set again before the
        // calls that follow.
        TbOffscreenSetCurrent(savedPort, savedDevice);
        TbOrd4403();
        TbWindowsMarkScreenChanged();
    }
    fNextIdle = 0;
}

bool VPlugIn::JoinHostWindow()
{
    auto* native = reinterpret_cast<TbWindow*>(TbPortCurrent()); // a window is its port
    // The cast above is only a guess until the list confirms it: a current port that is not a
    // listed window, such as an offscreen one, ends here with the parent unchanged.
    if (native == nullptr || !TbWindowIsListed(native))
        return false;
    VWindow* old = fOwnedHost;
    VWindow* host = VWindow::FindWindowOfHWND(reinterpret_cast<intptr_t>(native));
    bool made = false;
    // The window made by an earlier call is used again while the native window is still the same.
    if (host == nullptr && old != nullptr && old->GetToolboxWindow() == native)
        host = old;
    if (host == nullptr) {
        host = new VWindow(nullptr, native);
        made = true;
    }
    SetParent(host);
    // Only a window made here, now or earlier, is recorded as owned. One found through
    // FindWindowOfHWND belongs to others, and the destructor must not delete it.
    fOwnedHost = made || host == old ? host : nullptr;
    // The earlier window goes only after the pane has moved out of it, and only when nothing else
    // is inside.
    if (old != nullptr && old != host && old->CountChildren() == 0)
        delete old;
    return true;
}

bool VPlugIn::LoadCommands(VResourceFile* file, int16_t id) { return file != nullptr && fCommands.LoadFromResource(*file, id); }

bool VPlugIn::LoadShortcuts(VResourceFile* file, int16_t id)
{
    // Cleared before loading, so a failed load leaves the pane with no shortcuts rather than the
    // previous set.
    fShortcuts.clear();
    std::vector<ShortcutEntry> entries;
    if (!::LoadShortcuts(file, entries, id))
        return false;
    for (const ShortcutEntry& e : entries) {
        VPaneShortcut s;
        s.key = std::make_unique<VKeySwitch>(e.key, CharToKeyId(e.key), e.command, e.option, e.shift);
        // Every modifier of a shortcut counts: Ctrl+K is not K.
        s.key->SetFlags(s.key->GetFlags() | VKeySwitch::kCommandSignificant | VKeySwitch::kOptionSignificant
            | VKeySwitch::kShiftSignificant);
        s.command = e.target;
        s.toggle = e.flag;
        fShortcuts.push_back(std::move(s));
    }
    return true;
}

const VPaneShortcut* VPlugIn::FindShortcut(const VKeySwitch& key) const
{
    // Letters and digits have no key id: their character names the key, in either case.
    auto upper = [](uint16_t c) { return c >= 'a' && c <= 'z' ? uint16_t(c - 32) : c; };
    for (const VPaneShortcut& s : fShortcuts) {
        // An entry with a key id is compared by id alone. One without is compared by character,
        // and only with a key that has no id either: "k" (107) less 32 is 75, the same as "K".
        // Matches then decides, and the first entry in load order that passes wins.
        const bool same = s.key->GetKey() != 0 ? s.key->GetKey() == key.GetKey()
                                               : key.GetKey() == 0 && s.key->GetCharacter() != 0
                && upper(s.key->GetCharacter()) == upper(key.GetCharacter());
        if (same && s.key->Matches(key))
            return &s;
    }
    return nullptr;
}

const VPaneShortcut* VPlugIn::FindShortcutById(int32_t command) const
{
    for (const VPaneShortcut& s : fShortcuts)
        if (s.command == command)
            return &s;
    return nullptr;
}

void VPlugIn::SetDragProperties(const VDragDropProperties* properties)
{
    // The pane keeps its own copy, so the caller's properties may go away afterwards; null drops
    // the current ones.
    fDragProperties.reset(properties != nullptr ? new VDragDropProperties(*properties) : nullptr);
}

bool VPlugIn::DispatchSecondClick(VClic& click)
{
    click.SetRight(true);
    return DispatchClick(click);
}

int32_t VPlugIn::EngineVersion() const
{
    const PlugInDialogServices& services = ThePlugInDialogServices();
    // Without the service the version counts as the highest possible, so the minimum-version test
    // for drags passes.
    return services.engineVersion ? services.engineVersion() : INT32_MAX;
}

bool VPlugIn::HandlePaneCommand(VFrame*, int32_t, intptr_t) { return true; }

void VPlugIn::UpdateEditCommands(int16_t mode)
{
    VFrame* owner = nullptr;
    // The manager writes the frame through the pointer passed as data: the focused frame while the
    // pane has the focus, the default one otherwise. If nothing is written, owner stays null and
    // the flags start at 0.
    if (fFocusMgr != nullptr)
        fFocusMgr->Notify(this, IsFocused() ? kNotifyGetFocus : kNotifyGetDefault, reinterpret_cast<intptr_t>(&owner));
    uint32_t flags = owner != nullptr ? uint32_t(owner->GetEditFlags()) : 0;
    // Bit 0x10 offers paste. It survives only if the owner accepts at least one kind now on the
    // clipboard, tried from the last kind to the first; without a clipboard object it is dropped.
    if ((flags & 0x10) != 0) {
        bool paste = false;
        if (gClipScrap != nullptr)
            for (int32_t n = gClipScrap->Refresh(); n >= 1 && !paste; --n)
                paste = owner->CanPaste(gClipScrap->GetAvailableKind(n));
        if (!paste)
            flags &= ~0x10u;
    }
    // The two lowest bits, undo and redo, are decided afresh: they come from the owner if it can
    // undo, else from the pane if that can. The pane is not asked twice when it is the owner
    // itself.
    flags &= ~3u;
    if (owner != nullptr && owner->CanUndo())
        flags |= uint32_t(owner->GetEditFlags()) & 3u;
    else if (owner != this && CanUndo())
        flags |= uint32_t(GetEditFlags()) & 3u;
    auto text = [](int16_t item) {
        uint8_t p[256] = { 0 };
        GetIndexedString(p, 9002, item);
        VStr<255> t;
        t.FromMacPString(p);
        return t;
    };
    // The wording follows the bits: with flags 1, undo takes item 1 and redo takes item 4 of the
    // list.
    const VStr<255> undo = text((flags & 1) != 0 ? 1 : 3);
    const VStr<255> redo = text((flags & 2) != 0 ? 2 : 4);
    const bool changed = fCommands.SetEditCommands(flags, undo, redo, mode == 2);
    const PlugInDialogServices& services = ThePlugInDialogServices();
    // The engine hears of it only from a focused pane, and only when something changed or mode 2
    // forces it.
    if (IsFocused() && (mode == 2 || changed) && services.editCommands)
        services.editCommands(this, flags, undo, redo);
}

void VPlugIn::HandleDragEvent(VAreaEvent& event)
{
    const int32_t version = EngineVersion();
    const bool over = event.code == 80;
    // The version must be above the limit, which differs for dragging over and for the other
    // codes. Without a drag record or a dragger the event is left as it came.
    if (version <= (over ? kAreaDragOverVersion : kAreaDropVersion) || event.drag == nullptr
        || event.drag->dragger == nullptr)
        return;
    VAreaDragRecord& record = *event.drag;
    VDragDropDragger& dragger = *record.dragger;
    int32_t sx, sy;
    GetScreenOrigin(&sx, &sy);
    // The drag point is in screen coordinates: a point at 500 over a pane whose left edge is at
    // 420 becomes 80.
    const VPoint local(record.point.x - sx, record.point.y - sy);
    if (event.code == 83) {
        // The ghost goes on the host window's own device, in its coordinates.
        VWindow* host = GetWindow();
        VPainter* painter = host != nullptr ? host->GetPainter() : nullptr;
        if (painter != nullptr) {
            int32_t wx, wy;
            host->GetScreenOrigin(&wx, &wy);
            dragger.DrawFeedbackAt(*painter, VPoint(record.point.x - wx, record.point.y - wy));
            host->ReleasePainter();
        }
        if (record.mode != 1)
            record.shape = dragger.GetShapeBounds(record.point);
        event.reply = kAreaReplyOK;
        return;
    }
    VFrame* target = FindDropTarget(dragger, local);
    if (over) {
        // Dragging over only answers whether a frame would take the drop; nothing is dropped until
        // the other code arrives.
        event.reply = target != nullptr ? kAreaReplyOK : kAreaReplyNo;
        return;
    }
    if (target == nullptr)
        return;
    int32_t tx, ty;
    target->GetScreenOrigin(&tx, &ty);
    // The target gets the point in its own coordinates, so its screen origin is subtracted and not
    // the pane's.
    target->Drop(dragger, VPoint(record.point.x - tx, record.point.y - ty), 0);
}

bool VPlugIn::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    if (code >= kNotifyGetFocusMgr && code <= kNotifyFocusLost)
        return fFocusMgr != nullptr && fFocusMgr->Notify(sender, code, data);
    // Codes 1 to 7 are edit commands and go to the focused frame only; without one the answer is
    // false. HandleAreaCode sends 1 for undo and 3 to 7 for cut through select all.
    if (code >= 1 && code <= 7) {
        VFrame* focus = fFocusMgr != nullptr ? fFocusMgr->GetFocus() : nullptr;
        return focus != nullptr && focus->Notify(this, code, data);
    }
    switch (code) {
    case kBarCodeCustomise: return VDockView::Notify(sender, code, data);
    case kNotifyGoingAway:
        // The hovered frame is forgotten as it goes, or the next mouse move or idle turn would
        // call a deleted frame.
        if (sender == fHover)
            fHover = nullptr;
        return fFocusMgr != nullptr && fFocusMgr->Notify(sender, code, data);
    case kNotifyDeactivate:
    case kNotifyActivate: SetActive(code == kNotifyActivate); return uint8_t(data) != 0;
    case kNotifyIsWindowFocused: return IsWindowActive();
    case kNotifyFloatingClick: IdleAll(1); return true;
    case kNotifyHoverFrame: fHover = reinterpret_cast<VFrame*>(data); return true;
    case kNotifyWindowClosing: return HandlePaneCommand(sender, code, data);
    case kNotifyDrawGrowBox: return fPlugInId != 0;
    default: break;
    }
    if (code < 1)
        return false;
    PlugInDialogServices& dialog = ThePlugInDialogServices();
    // A dialog with a command service answers in place of the pane; HandlePaneCommand is reached
    // only without one.
    if (fDialog != nullptr && dialog.command)
        return dialog.command(fDialog, sender, code, data);
    return HandlePaneCommand(sender, code, data);
}

void VPlugIn::Draw(VPainter& painter)
{
    painter.SetFillColor(0);
    painter.PaintRect(0, 0, GetWidth(), GetHeight());
}

bool VPlugIn::DispatchKey(VAreaEvent& event)
{
    TbEventRecord record {};
    record.what = kEventKeyDown;
    record.message = event.key;
    record.modifiers = event.modifiers;
    if (!fKeySwitch.SetFromKeyEvent(record, false))
        return false;
    // Set even when the key goes no further, since it holds back idle work until the key is up.
    fKeyHeld = true;
    // A result of 0 on entry means the key is only noted, not dispatched. A caller that passes no
    // result ends here too, because HandleAreaCode then supplies a zero.
    if (*event.result == 0)
        return true;
    HideTips();
    // 1 means not handled and 0 handled; 2 and 3 are turned into results of their own at the end.
    // The key is offered to the focused frame, then the pane, then the shortcuts, each only while
    // the answer is still 1.
    int32_t answer = 1;
    if (fFocusMgr != nullptr && fFocusMgr->GetFocus() != nullptr)
        answer = fFocusMgr->HandleKey(record, false);
    // When the pane is itself the focus, the manager has already offered it this key, so it is not
    // asked again.
    if (answer == 1 && (fFocusMgr == nullptr || fFocusMgr->GetFocus() != this))
        answer = KeyDown(record);
    // With Control held the layer may carry a control character: the key's own
    // character names it then.
    const VPaneShortcut* shortcut = nullptr;
    if (answer == 1) {
        shortcut = FindShortcut(fKeySwitch);
        // The key code sits in the second byte of event.key. Only characters from "0" to "Z" are
        // tried, with key id 0, as FindShortcut expects for letters and digits.
        if (shortcut == nullptr && fKeySwitch.GetCharacter() == 0)
            if (const uint8_t c = KeyCodeToChar(uint8_t(event.key >> 8)); c >= '0' && c <= 'Z')
                shortcut = FindShortcut(VKeySwitch(c, 0, event.modifiers));
    }
    if (shortcut != nullptr) {
            if (VCommand* command = FindCommand(shortcut->command)) {
                if (command->IsEnabled()) {
                    // The value is flipped before the notice goes out, so whoever handles the
                    // command reads the new state. A disabled command does neither and leaves the
                    // key as not handled.
                    if (shortcut->toggle)
                        command->SetLong(this, command->GetLong() != 0 ? 0 : 1, true);
                    Notify(this, shortcut->command, 0);
                    answer = 0;
                }
            } else {
                // Offered to the pane; the engine still takes the key as not handled.
                AcceptForeignCommand(shortcut->command);
            }
        }
    switch (answer) {
    case 1: *event.result = kAreaResultNotHandled; break;
    case 2: *event.result = 110; break;
    case 3: *event.result = 111; break;
    default:
        // Reply modes 2 and 4 leave the result as the handling set it. The mode lasts for one
        // event: the saved one comes back either way.
        if (fReplyMode != 2 && fReplyMode != 4)
            *event.result = kAreaResultHandled;
        fReplyMode = fSavedReplyMode;
        break;
    }
    return true;
}

void VPlugIn::HandleAreaEvent(VAreaEvent& event)
{
    // The engine sets the current port's clip to the area: its box is the pane's
    // place. Whatever the handling makes current, the caller's port comes back.
    TbPort* savedPort = nullptr;
    void* savedDevice = nullptr;
    TbOffscreenGetCurrent(&savedPort, &savedDevice);
    if (savedPort != nullptr) {
        TbRgnHandle clip = TbRegionNew();
        TbClipGetRegion(clip);
        if (clip != nullptr && !TbRegionIsEmpty(clip)) {
            // The box is the pane's rectangle in the port: left 10 and right 210 put it at 10 with
            // width 200.
            const TbRect box = (*clip)->bounds;
            // A wide-open clip names no area.
            if (box.right - box.left < 32000 && box.bottom - box.top < 32000) {
                if (box.left != GetX() || box.top != GetY())
                    SetPosition(box.left, box.top, kInvalNone);
                if (box.right - box.left != GetWidth() || box.bottom - box.top != GetHeight())
                    SetSize(box.right - box.left, box.bottom - box.top, kInvalDeferred);
            }
        }
        TbRegionDispose(clip);
    }
    // Kept for the update event, which draws on the caller's device after other ports may have
    // been made current.
    fSavedPort = savedPort;
    fSavedDevice = savedDevice;
    HandleAreaCode(event);
    TbOffscreenSetCurrent(savedPort, savedDevice);
}

void VPlugIn::HandleAreaCode(VAreaEvent& event)
{
    // Stands in for a missing result, so the cases below can write to it without testing.
    int32_t scratch = 0;
    if (event.result == nullptr)
        event.result = &scratch;
    auto applyRect = [&]() {
        const VRect r = EventRect(event);
        if (r.x != GetX() || r.y != GetY() || r.width != GetWidth() || r.height != GetHeight()) {
            if (VWindow* host = GetWindow())
                host->UpdateWindowOrigin(false);
            SetPosition(r.x, r.y, kInvalNone);
            SetSize(r.width, r.height, kInvalDeferred);
        }
    };
    switch (event.code) {
    case 0: Idle(); return;
    case 1:
    case 2: {
        // The engine's point is in the host port; the click is made from its global
        // form, in the host window.
        VWindow* host = GetWindow();
        TbWindow* native = host != nullptr ? host->GetToolboxWindow() : nullptr;
        TbEventRecord record {};
        record.what = event.code == 1 ? kEventMouseDown : kEventMouseUp;
        record.when = VSystem::GetTicks();
        record.modifiers = event.modifiers;
        record.where = TbPoint { event.mouseY, event.mouseX };
        if (native != nullptr) {
            // The conversion to global coordinates works on the current port, so the window's must
            // be set first. It stays set; HandleAreaEvent puts the caller's back.
            TbPortSetCurrent(&native->port);
            TbPortLocalToGlobal(&record.where);
        }
        VClic click;
        if (native != nullptr) {
            click.SetFromEvent(record, native);
        } else {
            // Without a native window the click carries just its position and whether the button
            // went up.
            click.x = event.mouseX;
            click.y = event.mouseY;
            click.SetUp(event.code == 2);
        }
        HideTips();
        // Set before the dispatch, so that code run by the click sees the button's state. After a
        // release it is read again from the system.
        fButtonDown = event.code == 1;
        // Window coordinates become the pane's: a click at 150 in a pane at 100 is 50.
        click.x -= GetX();
        click.y -= GetY();
        DispatchClick(click);
        if (event.code == 2)
            fButtonDown = VSystem::IsMouseButtonDown();
        AfterEvent();
        // Only a press reports itself as handled, and reply modes 2 and 3 hold that back; a
        // release leaves the result alone.
        if (event.code == 1 && fReplyMode != 2 && fReplyMode != 3) {
            *event.result = kAreaResultHandled;
            fReplyMode = fSavedReplyMode;
        }
        return;
    }
    case 3:
    case 5:
        if (DispatchKey(event) && *event.result != 0)
            AfterEvent();
        return;
    case 39: {
        VClic click;
        click.x = event.mouseX - GetX();
        click.y = event.mouseY - GetY();
        click.SetUp(false);
        HideTips();
        DispatchSecondClick(click);
        AfterEvent();
        return;
    }
    case 80:
    case 82:
    case 83: HandleDragEvent(event); return;
    case 4: fKeyHeld = false; return;
    case 16: // init
        if (event.pane != nullptr)
            *event.pane = this;
        SetShown(true);
        AfterEvent();
        return;
    case 17: // close
        HideTips();
        // The focus is released before CanClose is asked, so the question meets a pane with no
        // active field.
        if (fFocusMgr != nullptr)
            fFocusMgr->ReleaseFocus();
        // A result that already says force close skips the question. Closing only sets a flag
        // here; the pane is not deleted.
        if (*event.result == kAreaResultForceClose || CanClose())
            fClosed = true;
        else
            *event.result = kAreaResultRefuseClose;
        return;
    case 20:
        *event.result = 0;
        if (IsFocusable())
            *event.result = (*event.result & ~0xFF) | kAreaResultFocusable;
        return;
    case 21: // activate
        HideTips();
        if (event.flag == 1)
            SetShown(true);
        if (!IsFocused()) {
            if (IsFocusable())
                SetFocused();
            else
                *event.result = kAreaResultNotHandled;
        }
        return;
    case 22: // deactivate
        HideTips();
        // With flag 1 the pane is hidden even if it then refuses to give up the focus.
        if (event.flag == 1)
            SetShown(false);
        if (!CanLoseFocus())
            *event.result = kAreaResultKeepFocus;
        else
            LoseFocus(nullptr);
        return;
    case 6: UpdateEvent(event, fSavedPort, fSavedDevice); return;
    case 25: applyRect(); return;
    case 71:
        // Panes with both ids set are shown or hidden by the low word of the flag: 0x00010080
        // shows the one with resource id 128. Other panes ignore the event.
        if (fPlugInId != 0 && fResourceId != 0)
            SetShown(fResourceId == int16_t(event.flag & 0xFFFF));
        return;
    case 18: { // mouse moved
        const VPoint point(event.mouseX - GetX(), event.mouseY - GetY());
        if (point.x == fLastMouse.x && point.y == fLastMouse.y)
            return;
        fLastMouse = point;
        VFrame* under = FindEnabledFrameAt(point, false);
        // The pane's own surface counts as no frame, so only children are hovered.
        if (under == this)
            under = nullptr;
        auto relative = [&](VFrame* f) {
            int32_t fx, fy, px, py;
            f->GetWindowOrigin(&fx, &fy);
            GetWindowOrigin(&px, &py);
            // The child's offset inside the pane is taken off: with the pane at 100, the child at
            // 130 and the point at 50, the child gets 20.
            return VPoint(point.x - (fx - px), point.y - (fy - py));
        };
        if (under != nullptr && under == fHover) {
            under->MouseMoved(relative(under), false);
        } else {
            // The old frame is told before the new one is stored and entered, so two frames are
            // never hovered at once.
            if (fHover != nullptr)
                fHover->MouseLeft();
            fHover = under;
            if (under != nullptr)
                under->MouseMoved(relative(under), true);
        }
        if (fReplyMode == 1) {
            *event.result = kAreaResultHandled;
            fReplyMode = fSavedReplyMode;
        }
        return;
    }
    case 30: { // undo
        VCommand* undo = fCommands.GetCommand(1);
        // A command that is present and disabled blocks the event; one missing from the list does
        // not.
        if (undo != nullptr && !undo->IsEnabled())
            return;
        VFrame* focus = fFocusMgr != nullptr ? fFocusMgr->GetFocus() : nullptr;
        if (focus != nullptr && focus->CanUndo())
            focus->Notify(this, 1, 0);
        else if (CanUndo())
            Notify(this, 1, 0);
        else
            return;
        AfterEvent();
        return;
    }
    case 31:
    case 32:
    case 33:
    case 34:
    case 35: { // cut, copy, paste, clear, select all
        // Codes 31 to 35 become commands 3 to 7, the numbers that Notify passes to the focused
        // frame.
        const int32_t command = event.code - 28;
        VCommand* c = fCommands.GetCommand(command);
        if (c != nullptr && !c->IsEnabled())
            return;
        if (VFrame* focus = fFocusMgr != nullptr ? fFocusMgr->GetFocus() : nullptr)
            focus->Notify(this, command, 0);
        AfterEvent();
        return;
    }
    case 38:
        if (event.reply == 1) {
            SetFocused();
            return;
        }
        if (!CanLoseFocus())
            *event.result = kAreaResultKeepFocus;
        else
            LoseFocus(nullptr);
        return;
    case 43:
        if (IsFocused() && fFocusMgr != nullptr)
            fFocusMgr->UpdateFocusCaret();
        return;
    case 72:
    case 81: return;
    default: *event.result = kAreaResultNotHandled; return;
    }
}

std::vector<uint8_t> VPlugIn::BuildResourceBundle(VResourceFile* file, const VString& name, int16_t id)
{
    std::vector<uint8_t> out;
    if (file == nullptr)
        return out;
    // A bundle stored in the file under this name is used whole, without looking at 'XPRF'.
    if (Handle dock = file->GetNamedResource("DOCK"_os, name, nullptr)) {
        const int32_t size = file->GetHandleSize(dock);
        out.assign(reinterpret_cast<const uint8_t*>(*dock), reinterpret_cast<const uint8_t*>(*dock) + size);
        file->ReleaseHandle(dock);
        return out;
    }
    const std::vector<uint8_t> prf = ReadControlDescription(file, "XPRF"_os, id, 6);
    // The list is a stamp (4 bytes), a count (2) and entries of 8 bytes: type, lowest id, highest
    // id. The count is read unsigned, so it cannot be negative; 3 entries need 6 + 24 = 30 bytes,
    // and fewer give no bundle.
    const int32_t n = prf.empty() ? 0 : uint16_t(DescriptionWord(&prf[4]));
    if (!prf.empty() && prf.size() < 6 + size_t(n) * 8)
        return out; // malformed: no bundle
    Handle image = gMemoryMgr->NewHandle(0, 0);
    if (image == nullptr)
        return out;
    const int32_t stamp = prf.empty() ? 0 : DescriptionLong(&prf[0]);
    {
        // The resource file works on the image handle and is closed by the end of the block,
        // before the image's size and bytes are read below.
        VMemResFile bundle(image, true);
        if (!prf.empty()) {
            for (int32_t i = n - 1; i >= 0; --i) {
                const uint8_t* e = &prf[6 + size_t(i) * 8];
                CopyAllOfType(*file, bundle, OSType(uint32_t(DescriptionLong(e))), DescriptionWord(e + 4),
                    DescriptionWord(e + 6));
            }
        } else {
            for (OSType type : kDefaultBundleTypes)
                CopyAllOfType(*file, bundle, type, -1, -1);
        }
        // Written high byte first, as BundleStamp reads it. Without a list the stamp is 0, the
        // value LoadResourceBundle then expects.
        const uint8_t bytes[4] = { uint8_t(uint32_t(stamp) >> 24), uint8_t(uint32_t(stamp) >> 16),
            uint8_t(uint32_t(stamp) >> 8), uint8_t(stamp) };
        bundle.AddResource("XDVE"_os, 0, nullptr, bytes, 4);
        bundle.Save();
    }
    const int32_t size = TbHandleGetSize(image);
    out.assign(reinterpret_cast<const uint8_t*>(*image), reinterpret_cast<const uint8_t*>(*image) + size);
    gMemoryMgr->DisposeHandle(image);
    return out;
}

bool VPlugIn::SaveDockLayout(VResourceFile* structure, const VString& name)
{
    if (fNoLayoutSave || structure == nullptr || fBundle.empty())
        return false;
    Handle image = gMemoryMgr->NewHandle(int32_t(fBundle.size()), 0);
    if (image == nullptr)
        return false;
    // The changes are made on a copy, so a failure before the bundle is saved leaves fBundle as it
    // was.
    std::memcpy(*image, fBundle.data(), fBundle.size());
    {
        VMemResFile bundle(image, false);
        if (!bundle.IsValid()) {
            gMemoryMgr->DisposeHandle(image);
            return false;
        }
        std::vector<uint8_t> layout;
        // The layout is a row of words: menu bar, status bar, count, then the other tool bars side
        // by side. With no menu or status bar and bars 130 and 131 it is 0, 0, 2, 130, 131. The
        // menu bar is left out of the list because the first word already names it.
        PutWord(layout, MenuToolBar() != nullptr ? MenuToolBar()->ResourceNumber() : 0);
        PutWord(layout, GetStatusBar() != nullptr ? GetStatusBar()->ResourceNumber() : 0);
        std::vector<int16_t> numbers;
        for (uint8_t side : { kSideTop, kSideBottom, kSideLeft, kSideRight, kSideFloating })
            for (VToolBar* bar : Bars(side))
                if (bar != MenuToolBar())
                    numbers.push_back(bar->ResourceNumber());
        PutWord(layout, int16_t(numbers.size()));
        for (int16_t n : numbers)
            PutWord(layout, n);
        const int16_t id = GetLayoutNumber() != 0 ? GetLayoutNumber() : fResourceId;
        // The old layout is removed first, so just one stays under this id.
        bundle.RemoveResource("XDOK"_os, id);
        bundle.AddResource("XDOK"_os, id, nullptr, layout.data(), int32_t(layout.size()));
        SaveSettings(&bundle);
        if (bundle.Save() != 0) {
            gMemoryMgr->DisposeHandle(image);
            return false;
        }
    }
    // The size is taken from the handle, since saving may have changed it. From here on the pane
    // holds the new layout, even if writing it to the structure file fails.
    fBundle.assign(reinterpret_cast<const uint8_t*>(*image), reinterpret_cast<const uint8_t*>(*image) + TbHandleGetSize(image));
    gMemoryMgr->DisposeHandle(image);
    structure->RemoveNamedResource("DOCK"_os, name);
    const int16_t made = structure->AddResource("DOCK"_os, structure->GetUniqueID("DOCK"_os), &name, fBundle.data(),
        int32_t(fBundle.size()));
    if (made == -1)
        return false;
    return structure->Save() == 0;
}

bool VPlugIn::LoadResourceBundle(VResourceFile* structure, VResourceFile* application, const VString& name)
{
    if (application == nullptr)
        return false;
    std::vector<uint8_t> stored;
    if (structure != nullptr)
        if (Handle dock = structure->GetNamedResource("DOCK"_os, name, nullptr)) {
            const int32_t size = structure->GetHandleSize(dock);
            stored.assign(reinterpret_cast<const uint8_t*>(*dock), reinterpret_cast<const uint8_t*>(*dock) + size);
            structure->ReleaseHandle(dock);
        }
    const std::vector<uint8_t> prf = ReadControlDescription(application, "XPRF"_os, fResourceId, 4);
    const int32_t wanted = prf.empty() ? 0 : DescriptionLong(&prf[0]);
    int32_t stamp = 0;
    // A stored bundle is used only while its stamp equals the application's: stored 3 against 4
    // means a rebuild, which also replaces a layout saved in it.
    if (!stored.empty() && BundleStamp(stored, &stamp) && stamp == wanted) {
        fBundle = std::move(stored);
    } else {
        fBundle = BuildResourceBundle(application, name, fResourceId);
        if (fBundle.empty())
            return false;
        // The new bundle replaces the stored one, so the next load finds a matching stamp; without
        // a structure file it is rebuilt on each load.
        if (structure != nullptr) {
            structure->RemoveNamedResource("DOCK"_os, name);
            structure->AddResource("DOCK"_os, structure->GetUniqueID("DOCK"_os), &name, fBundle.data(),
                int32_t(fBundle.size()));
            structure->Save();
        }
    }
    VMemResFile bundle(fBundle.data(), int32_t(fBundle.size()));
    // A bundle without commands for this pane leaves the current ones in place and still counts as
    // loaded.
    if (bundle.HasResource("XCOM"_os, fResourceId))
        LoadCommands(&bundle, fResourceId);
    Invalidate(kInvalDeferred);
    return true;
}
