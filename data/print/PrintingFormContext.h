// The form context an output form prints through: no window; form coordinates go to
// the printing port by a print offset set before each band. It keeps the vertical
// shifts applied to the form's objects while it prints, so that a form read again for
// the next record gets them again.
#pragma once

#include "forms/runtime/VFormContext.h"

#include <cstdint>

class VPrintingFormContext : public VFormContext {
public:
    // The printing code passes list mode (the output form's markers are read).
    VPrintingFormContext(Handle table, bool listMode);
    ~VPrintingFormContext() override;

    TbRect FormRectToPort(const TbRect& rect) const override;
    // The markers are left as read; every recorded shift is applied again.
    void AdjustMarkers(ListLines& lines) override;

    void SetPrintOffset(int16_t horizontal, int16_t vertical)
    {
        horizontal_ = horizontal;
        vertical_ = vertical;
    }
    void SetHorizontalPrintOffset(int16_t horizontal) { horizontal_ = horizontal; }
    void GetPrintOffset(int16_t* horizontal, int16_t* vertical) const
    {
        *horizontal = horizontal_;
        *vertical = vertical_;
    }

    // Moves the loaded form's objects at or below `position` by `distance`; an object
    // spanning the position moves (move bit) or grows (grow bit). With `record` the
    // shift is appended to the list first.
    void ShiftFormObjects(int16_t position, int16_t distance, bool record);
    // Appends one entry; a failed growth leaves the list as it was (the memory error
    // stays in the last-error word).
    void RecordObjectShift(int16_t position, int16_t distance);
    void ReplayObjectShifts();
    // The recorded entries (two words each).
    int32_t ObjectShiftCount() const;

    // The form's record handle installed directly (tests, and forms not in a list).
    bool InstallFormRecord(Handle form)
    {
        const bool installed = InstallForm(form);
        SelectPage();
        return installed && CurrentPageChain() != nullptr;
    }

private:
    int16_t horizontal_ = 0;
    int16_t vertical_ = 0;
    Handle shifts_ = nullptr;
};

// The context a command finds while a form prints (null outside form printing).
VPrintingFormContext* CurrentPrintingFormContext();
void SetCurrentPrintingFormContext(VPrintingFormContext* context);
