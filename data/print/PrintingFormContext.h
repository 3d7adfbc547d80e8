// The form context an output form prints through: no window; form coordinates go to
// the printing port by a print offset set before each band. It keeps the vertical
// shifts applied to the form's objects while it prints, so that a form read again for
// the next record gets them again.
#pragma once

#include "forms/runtime/VFormContext.h"

#include <cstdint>
#include <vector>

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

    // The output form's marker table: B break areas, H header levels and the marker
    // positions in slots 0 to 22 (the form list entry's block, read with the form).
    // A marker number of the language selects a slot (-1: none); from top to bottom
    // the slots run 1, 13 .. 12 + H, 2, 3 .. 2 + B, 0.
    int16_t MarkerBreakCount() const;
    int16_t MarkerHeaderCount() const;
    int16_t MarkerSlot(int32_t number) const;
    int16_t MarkerPosition(int16_t slot) const;
    void SetMarkerPosition(int16_t slot, int16_t position);
    // The slots of the markers in their top-to-bottom order.
    std::vector<int16_t> MarkerOrder() const;
    // Sets the counts and positions directly (forms not read from a list).
    void SetMarkerTable(int16_t breaks, int16_t headers, const int16_t positions[23]);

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
