/*
 * Decides which frame of a window gets the keyboard and hands it from one frame to another. Frames
 * reach it through notification codes that end in Notify, which edits the lists and fFocus; keys,
 * Tab moves and window activation come in through the other public methods. A change tells the
 * listeners first, then the old frame through LoseFocus, then the new one through SetFocused. Both
 * of those calls notify back into Notify while the change is still running, so the points at which
 * fFocus is cleared and set matter and must keep their order.
 */
#include "framework/windows/VFocusMgr.h"

#include "framework/windows/VFrame.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>

namespace {

bool Contains(const std::vector<VFrame*>& list, const VFrame* frame)
{
    return std::find(list.begin(), list.end(), frame) != list.end();
}

void Remove(std::vector<VFrame*>& list, const VFrame* frame)
{
    auto it = std::find(list.begin(), list.end(), frame);
    if (it != list.end())
        list.erase(it);
}

// Null and frames already listed are ignored, so registering twice keeps the first place in the
// list, and with it the place in the Tab order.
void Append(std::vector<VFrame*>& list, VFrame* frame)
{
    if (frame != nullptr && !Contains(list, frame))
        list.push_back(frame);
}

// Makes the frame's window port current, clipped to its rectangle, for a call.
class FocusPort {
public:
    // Without a frame or a toolbox window the current port stays as it is, and fSet remains false
    // so that the destructor restores nothing.
    explicit FocusPort(VFrame* frame)
    {
        TbPortGetCurrent(&fSaved);
        if (TbWindow* window = frame != nullptr ? frame->GetToolboxWindow() : nullptr) {
            TbPortSetCurrent(&window->port);
            TbClipSetRect(window->port.portRect);
            fSet = true;
        }
    }
    ~FocusPort()
    {
        if (fSet)
            TbPortSetCurrent(fSaved);
    }

private:
    TbPort* fSaved = nullptr;
    bool fSet = false;
};

} // namespace

VFocusMgr::~VFocusMgr()
{
    // Keeps Current() from handing out a destroyed manager.
    if (sCurrent == this)
        sCurrent = nullptr;
}

void VFocusMgr::RemoveListener(VFrame* frame)
{
    // While a broadcast walks the list by index, erasing an entry would make it skip the next
    // listener. The frame is noted instead and erased when the outermost broadcast ends.
    if (fBroadcastDepth > 0)
        Append(fPendingRemovals, frame);
    else
        Remove(fListeners, frame);
}

void VFocusMgr::BroadcastFocusChange(VFrame* oldFocus, VFrame* newFocus)
{
    ++fBroadcastDepth;
    // A listener may register others while it is told: walk by index.
    for (size_t i = 0; i < fListeners.size(); ++i) {
        VFrame* listener = fListeners[i];
        // Compares pointers without following them, so a listener deleted during the broadcast,
        // which is still in the list, is not called.
        if (!Contains(fPendingRemovals, listener))
            listener->FocusChanged(oldFocus, newFocus);
    }
    // A listener may start a nested broadcast. At depth 2 the inner one leaves the list alone; the
    // outer one, back at 0, erases the pending frames.
    if (--fBroadcastDepth == 0) {
        for (VFrame* pending : fPendingRemovals)
            Remove(fListeners, pending);
        fPendingRemovals.clear();
    }
}

void VFocusMgr::ChangeFocus(VFrame* oldFocus, VFrame* newFocus)
{
    BroadcastFocusChange(oldFocus, newFocus);
    // LoseFocus notifies -1989, which clears fFocus only while it still names oldFocus.
    fFocus = nullptr;
    if (oldFocus != nullptr)
        oldFocus->LoseFocus(newFocus);
    fFocus = newFocus;
    if (newFocus != nullptr)
        newFocus->SetFocused();
}

bool VFocusMgr::Notify(VFrame* sender, int32_t code, intptr_t data)
{
    switch (code) {
    case kNotifyGetFocusMgr:
        if (data != 0)
            *reinterpret_cast<VFocusMgr**>(data) = this;
        return true;
    case kNotifyTakeOverLists: {
        // For this code sender carries a manager, not a frame. Its frames come after this
        // manager's own in the Tab order; its focus and default frame are not taken over.
        VFocusMgr* other = reinterpret_cast<VFocusMgr*>(sender);
        if (other != nullptr && other != this) {
            for (VFrame* f : other->fFocusables)
                Append(fFocusables, f);
            for (VFrame* f : other->fListeners)
                Append(fListeners, f);
            other->fFocusables.clear();
            other->fListeners.clear();
        }
        return true;
    }
    case kNotifyRetainFocusMgr:
        fRefCount += data != 0 ? 1 : -1;
        return true;
    case kNotifyFocusMgrCount:
        if (data != 0)
            *reinterpret_cast<int32_t*>(data) = fRefCount;
        return true;
    case kNotifyFocusable:
        if (data != 0)
            Append(fFocusables, sender);
        else
            Remove(fFocusables, sender);
        return true;
    case kNotifyFocusListener:
        if (data != 0) {
            // A frame that signs off and on again within one broadcast has to leave the pending
            // list, or the end of the broadcast would erase it.
            Remove(fPendingRemovals, sender);
            Append(fListeners, sender);
        } else {
            RemoveListener(sender);
        }
        return true;
    case kNotifyMakeDefault:
        fDefault = sender;
        return true;
    case kNotifyGetDefault:
        if (data != 0)
            *reinterpret_cast<VFrame**>(data) = fDefault;
        return true;
    case kNotifyRequestFocus:
        // Tested before anyone is told, so a refusal leaves the focus and the listeners untouched.
        if (sender == fFocus || (fFocus != nullptr && !fFocus->CanLoseFocus()))
            return false;
        {
            VFrame* old = fFocus;
            BroadcastFocusChange(old, sender);
            fFocus = nullptr;
            if (old != nullptr)
                old->LoseFocus(sender);
            fFocus = sender;
            // The sender stores its own flag from the answer; SetFocused would notify
            // -1990 back here, which finds the focus already set.
            if (sender != nullptr)
                sender->SetFocused();
        }
        return true;
    case kNotifyGetFocus:
        if (data != 0)
            *reinterpret_cast<VFrame**>(data) = fFocus;
        return true;
    case kNotifyFocusTaken:
        if (fFocus != nullptr && fFocus != sender) {
            VFrame* old = fFocus;
            BroadcastFocusChange(old, sender);
            // Cleared before LoseFocus, so that the kNotifyFocusLost it sends no longer matches
            // fFocus and causes no second broadcast.
            fFocus = nullptr;
            old->LoseFocus(sender);
        }
        sCurrent = this;
        fFocus = sender;
        return true;
    case kNotifyFocusLost:
        if (sender != nullptr && sender == fFocus) {
            BroadcastFocusChange(sender, nullptr);
            fFocus = nullptr;
        }
        return true;
    case kNotifyGoingAway:
        if (sender == nullptr)
            return false;
        // A frame's destructor sends this code, so the focus, the default and both lists have to
        // let go of the pointer here.
        if (sender == fFocus) {
            BroadcastFocusChange(sender, nullptr);
            fFocus = nullptr;
        }
        if (sender == fDefault)
            fDefault = nullptr;
        Remove(fFocusables, sender);
        RemoveListener(sender);
        return true;
    default:
        return false;
    }
}

void VFocusMgr::ReleaseFocus()
{
    if (sCurrent == this)
        sCurrent = nullptr;
    if (fFocus != nullptr) {
        VFrame* focus = fFocus;
        BroadcastFocusChange(focus, nullptr);
        // The kNotifyFocusLost sent from here clears fFocus, which is why the frame is kept in a
        // local.
        focus->LoseFocus(nullptr);
        // The frame is given its focus back when the window is activated again.
        fFocus = focus;
    }
}

void VFocusMgr::ActivateFocus()
{
    sCurrent = this;
    if (fFocus == nullptr && fDefault != nullptr) {
        BroadcastFocusChange(nullptr, fDefault);
        // fFocus is not set here: the kNotifyFocusTaken that SetFocused sends back does it.
        fDefault->SetFocused();
    } else if (fFocus != nullptr && !fFocus->IsFocused()) {
        fFocus->SetFocused();
    }
}

void VFocusMgr::EnsureFocus()
{
    if (fFocus != nullptr)
        return;
    if (fDefault != nullptr)
        ActivateFocus();
    else
        MoveFocus(false);
}

void VFocusMgr::MoveFocus(bool backwards)
{
    if (fFocus != nullptr && !fFocus->CanLoseFocus())
        return;
    if (fFocus != nullptr) {
        // The focused frame may answer with a manager of its own; the move then happens among that
        // manager's frames and this one's focus stays.
        VFocusMgr* inner = nullptr;
        fFocus->Notify(fFocus, kNotifyGetFocusMgr, reinterpret_cast<intptr_t>(&inner));
        if (inner != nullptr && inner != this) {
            inner->MoveFocus(backwards);
            return;
        }
    }
    const size_t n = fFocusables.size();
    if (n == 0)
        return;
    auto at = std::find(fFocusables.begin(), fFocusables.end(), fFocus);
    const bool hasFocus = fFocus != nullptr && at != fFocusables.end();
    // Without a listed focus the start is chosen so that the first step lands on the first frame,
    // or on the last when going backwards. With 4 frames and the focus at 1, backwards tries 0, 3,
    // 2 and then 1 itself.
    const size_t start = hasFocus ? size_t(at - fFocusables.begin()) : (backwards ? 0 : n - 1);
    VFrame* next = nullptr;
    // One full turn from the frame after (or before) the focus, wrapping around.
    for (size_t step = 1; step <= n && next == nullptr; ++step) {
        const size_t i = backwards ? (start + n - step % n) % n : (start + step) % n;
        if (fFocusables[i]->CanTakeFocus())
            next = fFocusables[i];
    }
    if (next != nullptr && next != fFocus)
        ChangeFocus(fFocus, next);
}

int32_t VFocusMgr::HandleKey(const TbEventRecord& key, bool inWindow)
{
    if (fFocus != nullptr) {
        FocusPort port(fFocus);
        int32_t answer = 1;
        // An answer of 1 means not used, and passes the key on to the next handler in the chain.
        for (VFrame* handler = fFocus; handler != nullptr && answer == 1; handler = handler->GetNextKeyHandler())
            answer = handler->KeyDown(key);
        if (answer != 1)
            return answer;
    }
    if ((key.message & 0xFF) != 9)
        return 1;
    const bool shift = (key.modifiers & kModifierShift) != 0;
    if (inWindow) {
        VFrame* before = fFocus;
        MoveFocus(shift);
        // Tab counts as used only if the focus really moved; a lone focusable frame gives 1.
        return fFocus != before ? 0 : 1;
    }
    if (!CanFocusLeave())
        return 1;
    ReleaseFocus();
    return shift ? 3 : 2;
}

bool VFocusMgr::CanFocusLeave() const { return fFocus == nullptr || fFocus->CanLoseFocus(); }

void VFocusMgr::UpdateFocusCaret()
{
    if (fFocus == nullptr || fFocus->GetToolboxWindow() == nullptr)
        return;
    FocusPort port(fFocus);
    fFocus->UpdateCaret();
}
