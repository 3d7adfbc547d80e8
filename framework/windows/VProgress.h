// Three small controls: the progress indicator (a 158-pixel bar with a caption,
// advanced by steps and redrawn only when the bar grows by a pixel), the icon control
// (the picture paired with its command's current value, with an optional title) and
// the drag area (a gripper that asks its parent to start a drag, code -992).
//
// 'XICO' (big-endian): 0 command id (4), 4 x, 8 y, 12 minimum width, 16 minimum
// height (4 each), 22 the title (a resource text reference), 54 the number of pairs n
// (2), from 56 n pairs of a value and the 'cicn' id shown for it (2 each). A count
// that runs past the resource makes it taken as missing.
#pragma once

#include "framework/windows/VControl.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class VIcon;
class VPainter;
class VResourceFile;

enum : int32_t { kNotifyDragFromGrip = -992 };

// The bar's length when complete.
inline constexpr int32_t kProgressBarLength = 158;

class VProgressIndicator : public VControl {
public:
    // The caption is item `item` of 'STR#' `list`. A total of 0 or less shows no bar.
    VProgressIndicator(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t list, int16_t item,
        int32_t total);

    void Draw(VPainter& painter) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    void Advance(int32_t delta);
    void Complete();
    int32_t GetCurrent() const { return fCurrent; }
    int32_t GetNextRedraw() const { return fNextRedraw; }
    int32_t GetBarLength() const { return fBar; }
    int32_t GetTotal() const { return fTotal; }

private:
    void RedrawNow();

    int32_t fCurrent = 0, fNextRedraw = 0, fBar = 0, fTotal = 0;
};

class VIconControl : public VControl {
public:
    VIconControl(VFrame* parent, VPainter* painter, VResourceFile* file, int16_t resourceId, int32_t commandId);
    ~VIconControl() override;

    void Draw(VPainter& painter) override;
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
    void CopyFrom(VFrame* newParent, const VFrame& source, intptr_t arg) override;

    // The picture id paired with the command's value; 0 when unbound, without value
    // or not paired.
    int16_t GetPictureIdForValue() const;
    VIcon* GetPicture() const { return fPicture; }
    int16_t GetPictureId() const { return fPictureId; }
    size_t CountPairs() const { return fPairs != nullptr ? fPairs->size() : 0; }

private:
    explicit VIconControl(VFrame* parent);
    void LoadPicture(VResourceFile* file, int16_t id);

    // (value, picture id) pairs, shared by clones.
    std::shared_ptr<std::vector<std::pair<int16_t, int16_t>>> fPairs;
    VIcon* fPicture = nullptr;
    int16_t fPictureId = 0;
    bool fOwns = true;
};

class VDragArea : public VControl {
public:
    explicit VDragArea(VFrame* parent);

    void Draw(VPainter& painter) override;
    bool MouseDown(VClic& click) override;
    int32_t GetCursorAt(const VPoint&) const override { return 9001; }
    VFrame* Clone(VFrame* newParent, intptr_t arg) const override;
};
