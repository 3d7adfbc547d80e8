/*
 * Adds the form context's content to the window's region, passes on wheel turns no child wants,
 * and walks a form's object records across its pages.
 */
#include "forms/runtime/VFormWindow.h"

#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "framework/graphics/VShape.h"
#include "toolbox/Events.h"

void VFormWindow::GetVisibleRegion(VRegion& region) const
{
    VWindow::GetVisibleRegion(region);
    if (fContext == nullptr)
        return;
    const TbRect r = fContext->GetContentRect(false, false);
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    region.Union(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

VFormObjectIterator::VFormObjectIterator(const VFormContext* context)
    : VFormObjectIterator(context ? context->Form() : nullptr)
{
}

VFormObjectIterator::VFormObjectIterator(Handle form) : fForm(form)
{
    Next();
}

// Pages run from 0 to the page count inclusive: a count of 2 visits 0, 1 and 2. The constructor's
// call starts with current and end both null, which opens the first page.
void VFormObjectIterator::Next()
{
    if (fCurrent != nullptr)
        fCurrent = formrec::Next(fCurrent);
    if (fCurrent == fEnd && fForm != nullptr) {
        const int16_t count = formrec::PageCount(fForm);
        while (fPage < count) {
            ++fPage;
            fCurrent = formrec::PageFirst(fForm, fPage);
            Handle last = formrec::PageLast(fForm, fPage);
            // The end is the record after the page's last one, so the walk stops there even if the
            // chain goes on.
            fEnd = last ? formrec::Next(last) : nullptr;
            if (fCurrent != fEnd)
                break;
        }
    }
    if (fCurrent == fEnd)
        fCurrent = nullptr;
}

VFormObject* VFormObjectIterator::CurrentObject() const
{
    return fCurrent ? RuntimeObjectOf(fCurrent) : nullptr;
}

void VFormWindow::DispatchWheel(VWheelEvent& event)
{
    if (DispatchWheelToChild(event) || event.horizontal)
        return;
    // At the pointer, where the wheel turned.
    TbEventPost(kEventOperatingSystem, kOsWheelMessage | uint16_t(event.click.GetWheelCount()));
}
