// The window a top-level form context is shown in, and the walk over every object of a
// loaded form, page by page.
#pragma once

#include "framework/windows/VWindow.h"
#include "toolbox/Types.h"

#include <cstdint>

class VFormContext;

class VFormWindow : public VWindow {
public:
    VFormWindow(VObject* ownerData, TbWindow* window) : VWindow(ownerData, window) { }
    VFormWindow(VObject* ownerData, int32_t kind, bool growBox, bool zoomBox, bool closeBox, int16_t definition = 0)
        : VWindow(ownerData, kind, growBox, zoomBox, closeBox, definition) { }

    // The context shown (not owned; the context owns the window and sets it).
    VFormContext* GetFormContext() const { return fContext; }
    void SetFormContext(VFormContext* context) { fContext = context; }
    // The window's region, with the context's unclipped content rectangle added.
    void GetVisibleRegion(VRegion& region) const override;
    // A wheel that no child takes goes to the window's owner as an event (the
    // operating-system wheel message), for the form's own scrolling.
    void DispatchWheel(VWheelEvent& event) override;

private:
    VFormContext* fContext = nullptr;
};

// Walks every object record of a form: the background page first, then pages 1..n,
// each in its own chain's order; pages without objects are passed over.
class VFormObjectIterator : public VObject {
public:
    explicit VFormObjectIterator(const VFormContext* context);
    explicit VFormObjectIterator(Handle form);

    void Next();
    Handle Current() const { return fCurrent; }
    int32_t Page() const { return fPage; }
    // The current record's runtime object (null when none or at the end).
    class VFormObject* CurrentObject() const;

private:
    Handle fForm = nullptr;
    Handle fCurrent = nullptr;
    Handle fEnd = nullptr;
    int32_t fPage = -1;
};
