// VFocusMgr: which frame of a window takes the keyboard. It keeps the frames that can
// take the focus in registration order (the Tab order), the frames told of focus
// changes, the focused frame and the default frame. Frames reach it only through
// notifications to their parent, which the window passes on.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Events.h"

#include <cstdint>
#include <vector>

class VFrame;

class VFocusMgr : public VObject {
public:
    explicit VFocusMgr(VObject* owner) : fOwner(owner) { }
    VFocusMgr(const VFocusMgr&) = delete;
    VFocusMgr& operator=(const VFocusMgr&) = delete;
    ~VFocusMgr() override;

    // The codes -2000 to -1989 and -999; false for the others.
    bool Notify(VFrame* sender, int32_t code, intptr_t data);

    void BroadcastFocusChange(VFrame* oldFocus, VFrame* newFocus);
    void ReleaseFocus();
    void ActivateFocus();
    void EnsureFocus();
    void MoveFocus() { MoveFocus(false); }
    // Backwards goes to the previous focusable frame (Shift+Tab).
    void MoveFocus(bool backwards);
    // 1 not used; 2 the key leaves to the next, 3 to the previous; other values used.
    int32_t HandleKey(const TbEventRecord& key, bool inWindow);
    bool CanFocusLeave() const;
    void UpdateFocusCaret();

    VFrame* GetFocus() const { return fFocus; }
    VFrame* GetDefault() const { return fDefault; }
    int32_t GetRefCount() const { return fRefCount; }
    const std::vector<VFrame*>& Focusables() const { return fFocusables; }
    const std::vector<VFrame*>& Listeners() const { return fListeners; }

    // The manager of the window that last took or announced the focus.
    static VFocusMgr* Current() { return sCurrent; }

private:
    void RemoveListener(VFrame* frame);
    void ChangeFocus(VFrame* oldFocus, VFrame* newFocus);

    VObject* fOwner;
    int32_t fRefCount = 1;
    int32_t fBroadcastDepth = 0;
    VFrame* fFocus = nullptr;
    VFrame* fDefault = nullptr;
    std::vector<VFrame*> fFocusables;
    std::vector<VFrame*> fListeners;
    std::vector<VFrame*> fPendingRemovals;

    static inline VFocusMgr* sCurrent = nullptr;
};
